/*
 * Evaluates a compiled expression tree against a raw record and turns the result into index key
 * bytes. Each node's eval first evaluates its children, then builds a Value of the type the parser
 * gave the node. Field nodes decode their bytes straight from the record at the field's offset.
 * Expression owns the root node. When the root is a bare character field, the constructor keeps
 * that field's offset and length, so computeKey can copy record bytes without evaluating anything.
 * Otherwise computeKey evaluates once, zeroes the key buffer and writes the value according to its
 * KeyKind.
 */
#include "platform/xbase/expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/xbase/calendar.h"
#include "platform/xbase/expression_tree.h"
#include "platform/xbase/layout.h"

namespace platform::xbase {

namespace expr {

// Trims both ends and reads the text with strtod. Blank text, or text that strtod cannot start on,
// gives 0. Anything after the leading number is ignored, so "12.5abc" gives 12.5. The std::string
// copy gives strtod a terminated string, which a string_view need not be.
double parseNumber(std::string_view text) {
    text = trimLeft(trimRight(text));
    if (text.empty()) return 0;
    std::string copy(text);
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() ? 0 : v;
}

// Orders two values by the left value's type alone; the parser makes both sides of a comparison
// the same type. Character text compares byte by byte with no padding, so "AB" sorts before "AB ".
// Logical ranks false below true. Numbers and dates compare as doubles.
int compareValues(const Value& a, const Value& b) {
    if (a.type == ValueType::Character) return a.text.compare(b.text);
    if (a.type == ValueType::Logical) return int(a.logical) - int(b.logical);
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

// Decodes the field from record bytes at field.offset, choosing by its dBase type letter. The
// parser has already checked the length of each fixed-width type, so these reads stay within the
// field. A type letter not listed here leaves the Value at its defaults.
Value FieldNode::eval(const EvalContext& c) const {
    const uint8_t* p = c.record + field.offset;
    Value v;
    v.type = type;
    v.decimals = decimals;
    std::string_view raw(reinterpret_cast<const char*>(p), field.length);
    switch (field.type) {
        case 'C':
            v.text.assign(raw);
            break;
        case 'N':
        case 'F':
            v.number = parseNumber(raw);
            break;
        case 'D':
            // A date field holds its date as digit text, and the Value keeps the Julian day number
            // instead.
            v.number = julianFromDigits(raw);
            break;
        case 'L':
            // Only the first byte of a logical field decides its value.
            v.logical = layout::logicalIsTrue(static_cast<uint8_t>(raw[0]));
            break;
        case 'I':
            v.number = readLittle<int32_t>(p);
            break;
        case 'B':
            v.number = readLittle<double>(p);
            break;
        case 'Y':
            // Currency is a 64-bit count of ten-thousandths: a stored 123450000 reads as 12345.0.
            v.number = static_cast<double>(readLittle<int64_t>(p)) / 10000.0;
            break;
        case 'T': {
            int32_t day = readLittle<int32_t>(p);
            int32_t ms = readLittle<int32_t>(p + 4);
            // A datetime is a day number followed by milliseconds since midnight. Half a day,
            // 43200000 ms, adds 0.5 to the day. When both parts are zero the datetime is empty and
            // stays 0.
            v.number = day == 0 && ms == 0 ? 0 : day + ms / 86400000.0;
            break;
        }
    }
    return v;
}

// The parser builds only two unary forms: '!' over a logical and '-' over a number. So any op
// other than '!' negates the number. The operand's Value is reused, which keeps its type and
// decimals.
Value UnaryNode::eval(const EvalContext& c) const {
    Value v = operand->eval(c);
    if (op == '!')
        v.logical = !v.logical;
    else
        v.number = -v.number;
    return v;
}

namespace {

// The comparison operators and $.
bool holds(BinaryOp op, const Value& l, const Value& r) {
    // Gives the truth of a comparison or of $ between two values that are already evaluated.
    switch (op) {
        case BinaryOp::Equal:
        case BinaryOp::NotEqual: {
            bool equal;
            // Example of the prefix rule: "ABC" = "AB" holds, "AB" = "ABC" does not, and any text
            // = "" holds.
            if (l.type == ValueType::Character) {
                // SET EXACT OFF: the right side compares as a prefix.
                equal =
                    l.text.size() >= r.text.size() && l.text.compare(0, r.text.size(), r.text) == 0;
            } else {
                equal = compareValues(l, r) == 0;
            }
            return op == BinaryOp::NotEqual ? !equal : equal;
        }
        // == compares the whole text, so "AB " == "AB" is false.
        case BinaryOp::Exact:
            return compareValues(l, r) == 0;
        case BinaryOp::Less:
            return compareValues(l, r) < 0;
        case BinaryOp::Greater:
            return compareValues(l, r) > 0;
        case BinaryOp::LessEqual:
            return compareValues(l, r) <= 0;
        case BinaryOp::GreaterEqual:
            return compareValues(l, r) >= 0;
        case BinaryOp::Contains:
            // l $ r asks whether the left text occurs inside the right text: "B" $ "ABC" holds.
            return r.text.find(l.text) != std::string::npos;
        default:
            return false;
    }
}

}  // namespace

Value BinaryNode::eval(const EvalContext& c) const {
    if (op == BinaryOp::And || op == BinaryOp::Or) {
        // Short-circuit as FoxPro does.
        Value l = left->eval(c);
        // And stops on a false left side and Or on a true one, and that left Value becomes the
        // result; otherwise the right side's Value is the result. Trace for .F. .AND. x: (op ==
        // And) is true and l.logical is false, so the two differ and the left .F. is returned.
        if ((op == BinaryOp::And) != l.logical) return l;
        return right->eval(c);
    }
    Value l = left->eval(c);
    Value r = right->eval(c);
    Value out;
    // Type and decimals come from the parser. Add and Subtract use the node's type to choose
    // between joining text and doing arithmetic, which also covers dates moved by days.
    out.type = type;
    out.decimals = decimals;
    switch (op) {
        case BinaryOp::Add:
            if (type == ValueType::Character)
                out.text = l.text + r.text;
            else
                out.number = l.number + r.number;
            break;
        case BinaryOp::Subtract:
            if (type == ValueType::Character) {
                // a - b: a's trailing blanks move to the end of the result.
                std::string_view lt = trimRight(l.text);
                out.text.assign(lt);
                out.text += r.text;
                // Example: "AB  " - "CD" gives "ABCD  ", the same length that plain concatenation
                // would give.
                out.text.append(l.text.size() - lt.size(), ' ');
            } else {
                out.number = l.number - r.number;
            }
            break;
        case BinaryOp::Multiply:
            out.number = l.number * r.number;
            break;
        case BinaryOp::Divide:
            // Dividing by zero gives 0 instead of an infinity or NaN.
            out.number = r.number == 0 ? 0 : l.number / r.number;
            break;
        case BinaryOp::Modulo:
            // The remainder takes the divisor's sign through floor. For -7 % 3: -7 -
            // 3*floor(-2.33) = -7 + 9 = 2. For 7 % -3 the result is -2.
            out.number = r.number == 0 ? 0 : l.number - r.number * std::floor(l.number / r.number);
            break;
        default:
            // Every remaining op is a comparison or $, and its result is a logical.
            out.logical = holds(op, l, r);
            break;
    }
    return out;
}

}  // namespace expr

using expr::FieldNode;
using expr::Node;

// Only a root that is a bare character field records its offset and length. directLength_ left at
// 0 means there is no shortcut; the parser refuses zero-width fields, so 0 never names a real
// field.
Expression::Expression(std::unique_ptr<Node> root, bool usesDeleted)
    : root_(std::move(root)), usesDeleted_(usesDeleted) {
    if (const auto* f = dynamic_cast<const FieldNode*>(root_.get()); f && f->field.type == 'C') {
        directOffset_ = f->field.offset;
        directLength_ = f->field.length;
    }
}
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

ValueType Expression::type() const {
    return root_->type;
}
uint32_t Expression::width() const {
    return root_->width;
}
bool Expression::usesDeleted() const {
    return usesDeleted_;
}

KeyKind Expression::keyKind() const {
    switch (root_->type) {
        case ValueType::Character:
            return KeyKind::Character;
        case ValueType::Logical:
            return KeyKind::Logical;
        default:
            // For numeric and date roots, only a root whose fieldType is 'I' gets a 4-byte integer
            // key. Every other numeric or date root gets the 8-byte numeric key.
            return root_->fieldType == 'I' ? KeyKind::Integer : KeyKind::Numeric;
    }
}

// A character key is as wide as the parser sized the result: UPPER(name) over a C(20) field gives
// 20.
uint32_t Expression::keyLength() const {
    switch (keyKind()) {
        case KeyKind::Character:
            return width();
        case KeyKind::Numeric:
            return 8;
        case KeyKind::Integer:
            return 4;
        case KeyKind::Logical:
            return 1;
    }
    return 0;
}

Value Expression::evaluate(const EvalContext& context) const {
    return root_->eval(context);
}

bool Expression::test(const EvalContext& context) const {
    // test reads only the logical member of the evaluated result.
    return root_->eval(context).logical;
}

// Sizes the string first, so the byte overload writes exactly keyLength bytes into its buffer.
void Expression::key(const EvalContext& context, uint32_t keyLength, std::string& out) const {
    out.resize(keyLength);
    key(context, keyLength, reinterpret_cast<uint8_t*>(out.data()));
}

// On the direct path, a keyLength shorter than the field cuts the field and a longer one pads with
// blanks. A C(5) field under a 10-byte key is followed by five blanks.
void Expression::computeKey(const EvalContext& context, uint32_t keyLength, uint8_t* p) const {
    if (directLength_ != 0) {
        const uint32_t n = std::min(keyLength, directLength_);
        std::memcpy(p, context.record + directOffset_, n);
        if (n < keyLength) std::memset(p + n, ' ', keyLength - n);
        return;
    }
    Value v = root_->eval(context);
    // Zeroing first leaves at 0 any byte a kind does not write. For example, a numeric value under
    // a key shorter than 8 bytes stays all zeros.
    std::memset(p, 0, keyLength);
    switch (keyKind()) {
        case KeyKind::Character:
            // Character values are cut or blank-padded to keyLength, the same as on the direct
            // path.
            std::memcpy(p, v.text.data(), std::min<size_t>(keyLength, v.text.size()));
            if (v.text.size() < keyLength)
                std::memset(p + v.text.size(), ' ', keyLength - v.text.size());
            break;
        case KeyKind::Numeric:
            if (keyLength >= 8) encodeNumericKey(v.number, p);
            break;
        case KeyKind::Integer:
            if (keyLength >= 4) encodeIntegerKey(static_cast<int32_t>(v.number), p);
            break;
        case KeyKind::Logical:
            if (keyLength >= 1) p[0] = layout::logicalByte(v.logical);
            break;
    }
}

}  // namespace platform::xbase
