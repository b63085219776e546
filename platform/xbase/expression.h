#pragma once
// xBase key and FOR expressions as FoxPro writes them into index tags, compiled
// against a table's field layout and evaluated on raw records.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/calendar.h"
#include "platform/xbase/compound_index.h"
#include "platform/xbase/key_encoding.h"

namespace platform::xbase {

enum class ValueType : uint8_t { Character, Numeric, Date, Logical };

struct Value {
    ValueType type = ValueType::Character;
    std::string text;      // Character
    double number = 0;     // Numeric; Date as Julian day number, 0 for an empty date
    bool logical = false;  // Logical
    uint8_t decimals = 0;  // Numeric: decimals shown when converted to text
};

// How a key expression's value becomes key bytes.
enum class KeyKind : uint8_t {
    Character,  // text padded with blanks
    Numeric,    // 8-byte transformed IEEE double (N, F, B, D, T and arithmetic)
    Integer,    // 4-byte sign-flipped big-endian (a bare VFP I field)
    Logical,    // one byte T or F
};

struct EvalContext {
    const uint8_t* record = nullptr;  // byte 0 is the deletion flag
    uint32_t recordNumber = 0;
};

class Expression {
  public:
    struct Node;
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Null with `error` set when the text uses something this evaluator lacks.
    static std::unique_ptr<Expression> compile(std::string_view text,
                                               const std::vector<FieldLayout>& fields,
                                               std::string& error);

    ValueType type() const;
    // Width of a character result as FoxPro sizes the key (field widths, LEFT n, ...).
    uint32_t width() const;
    KeyKind keyKind() const;
    // Natural key length for this expression: width, 8, 4 or 1.
    uint32_t keyLength() const;
    bool usesDeleted() const;

    Value evaluate(const EvalContext& context) const;
    // The key bytes, exactly `keyLength` long.
    void key(const EvalContext& context, uint32_t keyLength, std::string& out) const;
    void key(const EvalContext& context, uint32_t keyLength, uint8_t* out) const {
        if (directLength_ == keyLength && keyLength >= 8 && keyLength <= 16) {
            // The common key, a short bare field, as two overlapping word moves.
            const uint8_t* from = context.record + directOffset_;
            uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + keyLength - 8, 8);
            std::memcpy(out, &head, 8);
            std::memcpy(out + keyLength - 8, &tail, 8);
            return;
        }
        computeKey(context, keyLength, out);
    }
    bool test(const EvalContext& context) const;  // for FOR expressions

  private:
    explicit Expression(std::unique_ptr<Node> root, bool usesDeleted);
    void computeKey(const EvalContext& context, uint32_t keyLength, uint8_t* out) const;
    std::unique_ptr<Node> root_;
    bool usesDeleted_ = false;
    // A bare character field: its key is the field's bytes, copied without a Value.
    uint32_t directOffset_ = 0;
    uint32_t directLength_ = 0;
};

}  // namespace platform::xbase
