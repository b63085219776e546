#pragma once
// The syntax tree of a compiled expression: built by the parser, evaluated on records.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/xbase/expression.h"

namespace platform::xbase {

struct Expression::Node {
    ValueType type = ValueType::Character;
    uint32_t width = 0;    // Character: width as FoxPro sizes it
    uint8_t decimals = 0;  // Numeric: decimals when shown as text
    char fieldType = 0;    // set on bare field references
    virtual ~Node() = default;
    virtual Value eval(const EvalContext& context) const = 0;
};

namespace expr {

// Widths taken from literals (LEFT(x, n), STR(x, w) ...) are bounded so a hostile
// expression stored in an index cannot make every evaluation allocate gigabytes.
constexpr uint32_t kMaxWidth = 65535;

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

// A number field or VAL() argument: blanks around, 0 when no number starts it.
double parseNumber(std::string_view text);

template <typename T>
T readLittle(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // the host is little-endian like the file
    return v;
}

struct FieldNode : Node {
    FieldLayout field;
    Value eval(const EvalContext& c) const override;
};

struct LiteralNode : Node {
    Value value;
    Value eval(const EvalContext&) const override { return value; }
};

struct UnaryNode : Node {
    char op = '!';  // '!' logical not, '-' negation
    NodePtr operand;
    Value eval(const EvalContext& c) const override;
};

enum class BinaryOp {
    Add,
    Subtract,
    Multiply,
    Divide,
    Modulo,
    Equal,
    Exact,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Contains,
    And,
    Or
};

int compareValues(const Value& a, const Value& b);

struct BinaryNode : Node {
    BinaryOp op = BinaryOp::Add;
    NodePtr left, right;
    Value eval(const EvalContext& c) const override;
};

}  // namespace expr
}  // namespace platform::xbase
