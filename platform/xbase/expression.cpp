#include "platform/xbase/expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace platform::xbase {

namespace {

// Widths taken from literals (LEFT(x, n), STR(x, w) ...) are bounded so a hostile
// expression stored in an index cannot make every evaluation allocate gigabytes.
constexpr uint32_t kMaxWidth = 65535;

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// FoxPro STR(): right-justified in `width`; fewer decimals when the number does not
// fit, asterisks when even the integer part does not.
std::string formatStr(double value, int width, int decimals) {
    if (!std::isfinite(value)) return std::string(width, '*');
    char buffer[400];  // holds any double with up to 18 decimals
    for (int d = std::min(decimals, 18); d >= 0; --d) {
        // FoxPro rounds halves away from zero; printf would round them to even.
        double scale = std::pow(10.0, d);
        double rounded = std::fabs(value) < 1e15 ? std::round(value * scale) / scale : value;
        int n = std::snprintf(buffer, sizeof buffer, "%.*f", d, rounded);
        if (n <= 0 || n >= static_cast<int>(sizeof buffer)) break;
        if (n <= width) return std::string(width - n, ' ') + std::string(buffer, n);
    }
    return std::string(width, '*');
}

// Number to text the way PADL()/PADR() see it: no leading blanks.
std::string numberText(double value, int decimals) {
    if (!std::isfinite(value)) return "*";
    char buffer[400];
    int n = std::snprintf(buffer, sizeof buffer, "%.*f", std::min(decimals, 18), value);
    return n > 0 ? std::string(buffer, std::min<int>(n, sizeof buffer - 1)) : std::string();
}

double parseNumber(std::string_view text) {
    text = trimLeft(trimRight(text));
    if (text.empty()) return 0;
    std::string copy(text);
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() ? 0 : v;
}

double julianFromDigits(std::string_view s) {
    if (s.size() != 8) return 0;
    for (char c : s)
        if (c < '0' || c > '9') return 0;
    int y = std::stoi(std::string(s.substr(0, 4)));
    int m = std::stoi(std::string(s.substr(4, 2)));
    int d = std::stoi(std::string(s.substr(6, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
    return static_cast<double>(julianDay(y, m, d));
}

std::string dateToDigits(double jd) {
    if (!(jd >= 1 && jd < 1e8)) return std::string(8, ' ');
    int y, m, d;
    civilFromJulian(static_cast<int64_t>(std::floor(jd)), y, m, d);
    if (y < 0 || y > 9999) return std::string(8, ' ');
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", y, m, d);
    return buffer;
}

template <typename T>
T readLittle(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // the host is little-endian like the file
    return v;
}

}  // namespace

int64_t julianDay(int year, int month, int day) {
    int64_t a = (14 - month) / 12;
    int64_t y = year + 4800 - a;
    int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void civilFromJulian(int64_t jd, int& year, int& month, int& day) {
    int64_t a = jd + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

void encodeNumericKey(double value, uint8_t out[8]) {
    if (value == 0) value = 0;  // -0 sorts with +0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 63) ? ~bits : (bits | (uint64_t{1} << 63));
    for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = static_cast<uint8_t>(bits);
}

double decodeNumericKey(const uint8_t in[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
    bits = (bits >> 63) ? (bits & ~(uint64_t{1} << 63)) : ~bits;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void encodeIntegerKey(int32_t value, uint8_t out[4]) {
    uint32_t u = static_cast<uint32_t>(value) ^ 0x80000000u;
    for (int i = 3; i >= 0; --i, u >>= 8) out[i] = static_cast<uint8_t>(u);
}

// ---------------------------------------------------------------------------
// Syntax tree

struct Expression::Node {
    ValueType type = ValueType::Character;
    uint32_t width = 0;    // Character: width as FoxPro sizes it
    uint8_t decimals = 0;  // Numeric: decimals when shown as text
    char fieldType = 0;    // set on bare field references
    virtual ~Node() = default;
    virtual Value eval(const EvalContext& context) const = 0;
};

namespace {

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

struct FieldNode : Node {
    FieldLayout field;
    Value eval(const EvalContext& c) const override {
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
                v.number = julianFromDigits(raw);
                break;
            case 'L':
                v.logical = raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y';
                break;
            case 'I':
                v.number = readLittle<int32_t>(p);
                break;
            case 'B':
                v.number = readLittle<double>(p);
                break;
            case 'Y':
                v.number = static_cast<double>(readLittle<int64_t>(p)) / 10000.0;
                break;
            case 'T': {
                int32_t day = readLittle<int32_t>(p);
                int32_t ms = readLittle<int32_t>(p + 4);
                v.number = day == 0 && ms == 0 ? 0 : day + ms / 86400000.0;
                break;
            }
        }
        return v;
    }
};

struct LiteralNode : Node {
    Value value;
    Value eval(const EvalContext&) const override { return value; }
};

struct UnaryNode : Node {
    char op = '!';  // '!' logical not, '-' negation
    NodePtr operand;
    Value eval(const EvalContext& c) const override {
        Value v = operand->eval(c);
        if (op == '!')
            v.logical = !v.logical;
        else
            v.number = -v.number;
        return v;
    }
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

int compareValues(const Value& a, const Value& b) {
    if (a.type == ValueType::Character) return a.text.compare(b.text);
    if (a.type == ValueType::Logical) return int(a.logical) - int(b.logical);
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

struct BinaryNode : Node {
    BinaryOp op = BinaryOp::Add;
    NodePtr left, right;
    Value eval(const EvalContext& c) const override {
        if (op == BinaryOp::And || op == BinaryOp::Or) {
            // Short-circuit as FoxPro does.
            Value l = left->eval(c);
            if ((op == BinaryOp::And) != l.logical) return l;
            return right->eval(c);
        }
        Value l = left->eval(c);
        Value r = right->eval(c);
        Value out;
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
                    out.text.append(l.text.size() - lt.size(), ' ');
                } else {
                    out.number = l.number - r.number;
                }
                break;
            case BinaryOp::Multiply:
                out.number = l.number * r.number;
                break;
            case BinaryOp::Divide:
                out.number = r.number == 0 ? 0 : l.number / r.number;
                break;
            case BinaryOp::Modulo:
                out.number =
                    r.number == 0 ? 0 : l.number - r.number * std::floor(l.number / r.number);
                break;
            case BinaryOp::Equal:
            case BinaryOp::NotEqual:
                if (l.type == ValueType::Character) {
                    // SET EXACT OFF: the right side compares as a prefix.
                    out.logical = l.text.size() >= r.text.size() &&
                                  l.text.compare(0, r.text.size(), r.text) == 0;
                } else {
                    out.logical = compareValues(l, r) == 0;
                }
                if (op == BinaryOp::NotEqual) out.logical = !out.logical;
                break;
            case BinaryOp::Exact:
                out.logical = compareValues(l, r) == 0;
                break;
            case BinaryOp::Less:
                out.logical = compareValues(l, r) < 0;
                break;
            case BinaryOp::Greater:
                out.logical = compareValues(l, r) > 0;
                break;
            case BinaryOp::LessEqual:
                out.logical = compareValues(l, r) <= 0;
                break;
            case BinaryOp::GreaterEqual:
                out.logical = compareValues(l, r) >= 0;
                break;
            case BinaryOp::Contains:
                out.logical = r.text.find(l.text) != std::string::npos;
                break;
            default:
                break;
        }
        return out;
    }
};

enum class Function {
    Upper,
    Lower,
    Trim,
    RTrim,
    LTrim,
    AllTrim,
    Left,
    Right,
    Substr,
    PadL,
    PadR,
    PadC,
    Str,
    Val,
    Dtos,
    Dtoc,
    Deleted,
    Recno,
    Iif,
    Space
};

struct FunctionInfo {
    const char* name;
    Function id;
    int minArgs, maxArgs;
};

constexpr FunctionInfo kFunctions[] = {
    {"UPPER", Function::Upper, 1, 1},     {"LOWER", Function::Lower, 1, 1},
    {"TRIM", Function::Trim, 1, 1},       {"RTRIM", Function::RTrim, 1, 1},
    {"LTRIM", Function::LTrim, 1, 1},     {"ALLTRIM", Function::AllTrim, 1, 1},
    {"LEFT", Function::Left, 2, 2},       {"RIGHT", Function::Right, 2, 2},
    {"SUBSTR", Function::Substr, 2, 3},   {"PADL", Function::PadL, 2, 3},
    {"PADR", Function::PadR, 2, 3},       {"PADC", Function::PadC, 2, 3},
    {"STR", Function::Str, 1, 3},         {"VAL", Function::Val, 1, 1},
    {"DTOS", Function::Dtos, 1, 1},       {"DTOC", Function::Dtoc, 1, 1},
    {"DELETED", Function::Deleted, 0, 0}, {"RECNO", Function::Recno, 0, 0},
    {"IIF", Function::Iif, 3, 3},         {"SPACE", Function::Space, 1, 1},
};

struct FunctionNode : Node {
    Function id = Function::Upper;
    std::vector<NodePtr> args;
    std::vector<int> constants;  // literal numeric arguments after the first

    static std::string toText(const Value& v) {
        switch (v.type) {
            case ValueType::Character:
                return v.text;
            case ValueType::Numeric:
                return numberText(v.number, v.decimals);
            case ValueType::Date:
                return dateToDigits(v.number);
            case ValueType::Logical:
                return v.logical ? ".T." : ".F.";
        }
        return {};
    }

    Value eval(const EvalContext& c) const override {
        Value out;
        out.type = type;
        out.decimals = decimals;
        if (id == Function::Deleted) {
            out.logical = c.record[0] == '*';
            return out;
        }
        if (id == Function::Recno) {
            out.number = c.recordNumber;
            return out;
        }
        if (id == Function::Space) {
            out.text.assign(width, ' ');
            return out;
        }
        if (id == Function::Iif)
            return args[0]->eval(c).logical ? args[1]->eval(c) : args[2]->eval(c);
        Value a = args[0]->eval(c);
        std::string& t = out.text;
        switch (id) {
            case Function::Upper:
                t = std::move(a.text);
                for (char& ch : t)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                break;
            case Function::Lower:
                t = std::move(a.text);
                for (char& ch : t)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                break;
            case Function::Trim:
            case Function::RTrim:
                t.assign(trimRight(a.text));
                break;
            case Function::LTrim:
                t.assign(trimLeft(a.text));
                break;
            case Function::AllTrim:
                t.assign(trimLeft(trimRight(a.text)));
                break;
            case Function::Left:
                t = a.text.substr(0, static_cast<size_t>(constants[0]));
                break;
            case Function::Right: {
                size_t n = std::min(a.text.size(), static_cast<size_t>(constants[0]));
                t = a.text.substr(a.text.size() - n);
                break;
            }
            case Function::Substr: {
                size_t start = static_cast<size_t>(constants[0] - 1);
                if (start < a.text.size())
                    t = constants.size() > 1
                            ? a.text.substr(start, static_cast<size_t>(constants[1]))
                            : a.text.substr(start);
                break;
            }
            case Function::PadL:
            case Function::PadR:
            case Function::PadC: {
                std::string s = toText(a);
                char fill = ' ';
                if (args.size() > 2) {
                    Value f = args[2]->eval(c);
                    if (!f.text.empty()) fill = f.text[0];
                }
                size_t n = width;
                if (s.size() >= n) {
                    t = s.substr(0, n);
                } else if (id == Function::PadL) {
                    t.assign(n - s.size(), fill);
                    t += s;
                } else if (id == Function::PadR) {
                    t = s;
                    t.append(n - s.size(), fill);
                } else {
                    size_t left = (n - s.size()) / 2;
                    t.assign(left, fill);
                    t += s;
                    t.append(n - s.size() - left, fill);
                }
                break;
            }
            case Function::Str:
                t = formatStr(a.number, static_cast<int>(width),
                              constants.size() > 1 ? constants[1] : 0);
                break;
            case Function::Val:
                out.number = parseNumber(a.text);
                break;
            case Function::Dtos:
                t = dateToDigits(a.number);
                break;
            case Function::Dtoc: {
                std::string d = dateToDigits(a.number);
                t = d[0] == ' ' ? std::string("  /  /  ")
                                : d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(2, 2);
                break;
            }
            default:
                break;
        }
        return out;
    }
};

// ---------------------------------------------------------------------------
// Tokens and parser

enum class Tok {
    End,
    Name,
    Number,
    String,
    LParen,
    RParen,
    Comma,
    Arrow,
    Op,
    True,
    False,
    And,
    Or,
    Not
};

struct Token {
    Tok kind = Tok::End;
    std::string text;  // name (upper case), string contents, operator
    double number = 0;
    int decimals = 0;
    bool integral = true;
    size_t position = 0;
};

class Parser {
  public:
    Parser(std::string_view text, const std::vector<FieldLayout>& fields)
        : text_(text), fields_(fields) {}

    NodePtr parse(std::string& error) {
        if (!advance()) return fail(error);
        NodePtr root = parseOr();
        if (root && current_.kind != Tok::End) setError("unexpected text");
        if (!error_.empty()) return fail(error);
        return root;
    }
    bool usesDeleted() const { return usesDeleted_; }

  private:
    NodePtr fail(std::string& error) {
        error = error_;
        return nullptr;
    }
    NodePtr setError(const std::string& what) {
        if (error_.empty())
            error_ = what + " at position " + std::to_string(current_.position + 1) + " of \"" +
                     std::string(text_) + "\"";
        return nullptr;
    }

    bool advance() {
        size_t& i = pos_;
        while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i]))) ++i;
        current_ = Token{};
        current_.position = i;
        if (i >= text_.size()) return true;
        char ch = text_[i];
        auto isNameChar = [](char x) {
            return std::isalnum(static_cast<unsigned char>(x)) || x == '_';
        };
        if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '_') {
            size_t start = i;
            while (i < text_.size() && isNameChar(text_[i])) ++i;
            current_.kind = Tok::Name;
            current_.text = upperAscii(text_.substr(start, i - start));
            return true;
        }
        if (ch == '.' && i + 1 < text_.size() &&
            std::isalpha(static_cast<unsigned char>(text_[i + 1]))) {
            size_t end = text_.find('.', i + 1);
            if (end != std::string_view::npos) {
                std::string word = upperAscii(text_.substr(i + 1, end - i - 1));
                static const std::pair<const char*, Tok> words[] = {
                    {"T", Tok::True},  {"Y", Tok::True}, {"F", Tok::False}, {"N", Tok::False},
                    {"AND", Tok::And}, {"OR", Tok::Or},  {"NOT", Tok::Not}};
                for (const auto& [w, kind] : words)
                    if (word == w) {
                        current_.kind = kind;
                        i = end + 1;
                        return true;
                    }
            }
            setError("unknown word");
            return false;
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.') {
            size_t start = i;
            while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i;
            if (i < text_.size() && text_[i] == '.') {
                size_t dot = ++i;
                while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i;
                current_.decimals = static_cast<int>(i - dot);
                current_.integral = false;
            }
            current_.kind = Tok::Number;
            current_.number =
                std::strtod(std::string(text_.substr(start, i - start)).c_str(), nullptr);
            return true;
        }
        if (ch == '"' || ch == '\'' || ch == '[') {
            char close = ch == '[' ? ']' : ch;
            size_t end = text_.find(close, i + 1);
            if (end == std::string_view::npos) {
                setError("unterminated string");
                return false;
            }
            current_.kind = Tok::String;
            current_.text.assign(text_.substr(i + 1, end - i - 1));
            i = end + 1;
            return true;
        }
        static const char* ops[] = {"->", "==", "!=", "<>", "<=", ">=", "**", "+", "-", "*", "/",
                                    "%",  "=",  "#",  "<",  ">",  "!",  "$",  "(", ")", ","};
        for (const char* op : ops) {
            size_t n = std::strlen(op);
            if (text_.substr(i, n) == op) {
                i += n;
                current_.text = op;
                current_.kind = op[0] == '('                     ? Tok::LParen
                                : op[0] == ')'                   ? Tok::RParen
                                : op[0] == ','                   ? Tok::Comma
                                : (op[0] == '-' && op[1] == '>') ? Tok::Arrow
                                : (op[0] == '!' && op[1] == 0)   ? Tok::Not
                                                                 : Tok::Op;
                return true;
            }
        }
        setError("unexpected character");
        return false;
    }

    bool isOp(const char* op) const { return current_.kind == Tok::Op && current_.text == op; }

    NodePtr makeBinary(BinaryOp op, NodePtr l, NodePtr r) {
        if (!l || !r) return nullptr;
        auto node = std::make_unique<BinaryNode>();
        node->op = op;
        ValueType lt = l->type, rt = r->type;
        bool ok = false;
        switch (op) {
            case BinaryOp::And:
            case BinaryOp::Or:
                ok = lt == ValueType::Logical && rt == ValueType::Logical;
                node->type = ValueType::Logical;
                break;
            case BinaryOp::Add:
            case BinaryOp::Subtract:
                // Numbers give a number, as does the distance of two dates; a date moved
                // by days stays a date.
                if (lt == ValueType::Character && rt == ValueType::Character) {
                    ok = true;
                    node->type = ValueType::Character;
                    node->width = std::min<uint32_t>(kMaxWidth * 4, l->width + r->width);
                } else if ((lt == ValueType::Numeric && rt == ValueType::Numeric) ||
                           (lt == ValueType::Date && rt == ValueType::Date &&
                            op == BinaryOp::Subtract)) {
                    ok = true;
                    node->type = ValueType::Numeric;
                } else if ((lt == ValueType::Date && rt == ValueType::Numeric) ||
                           (lt == ValueType::Numeric && rt == ValueType::Date &&
                            op == BinaryOp::Add)) {
                    ok = true;
                    node->type = ValueType::Date;
                }
                break;
            case BinaryOp::Multiply:
            case BinaryOp::Divide:
            case BinaryOp::Modulo:
                ok = lt == ValueType::Numeric && rt == ValueType::Numeric;
                node->type = ValueType::Numeric;
                break;
            case BinaryOp::Contains:
                ok = lt == ValueType::Character && rt == ValueType::Character;
                node->type = ValueType::Logical;
                break;
            default:  // comparisons
                ok = lt == rt;
                node->type = ValueType::Logical;
                break;
        }
        if (!ok) return setError("operands of different or unsuitable types");
        node->decimals = std::max(l->decimals, r->decimals);
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }

    NodePtr parseOr() {
        NodePtr left = parseAnd();
        while (left && current_.kind == Tok::Or) {
            if (!advance()) return nullptr;
            left = makeBinary(BinaryOp::Or, std::move(left), parseAnd());
        }
        return left;
    }

    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (left && current_.kind == Tok::And) {
            if (!advance()) return nullptr;
            left = makeBinary(BinaryOp::And, std::move(left), parseNot());
        }
        return left;
    }

    NodePtr parseNot() {
        if (current_.kind != Tok::Not) return parseComparison();
        if (++depth_ > 200) return setError("expression nested too deeply");
        if (!advance()) return nullptr;
        NodePtr operand = parseNot();
        --depth_;
        if (!operand) return nullptr;
        if (operand->type != ValueType::Logical) return setError("NOT needs a logical operand");
        auto node = std::make_unique<UnaryNode>();
        node->type = ValueType::Logical;
        node->op = '!';
        node->operand = std::move(operand);
        return node;
    }

    NodePtr parseComparison() {
        NodePtr left = parseAdditive();
        if (!left || current_.kind != Tok::Op) return left;
        static const std::pair<const char*, BinaryOp> ops[] = {
            {"==", BinaryOp::Exact},    {"=", BinaryOp::Equal},      {"!=", BinaryOp::NotEqual},
            {"<>", BinaryOp::NotEqual}, {"#", BinaryOp::NotEqual},   {"<", BinaryOp::Less},
            {">", BinaryOp::Greater},   {"<=", BinaryOp::LessEqual}, {">=", BinaryOp::GreaterEqual},
            {"$", BinaryOp::Contains}};
        for (const auto& [text, op] : ops)
            if (current_.text == text) {
                if (!advance()) return nullptr;
                return makeBinary(op, std::move(left), parseAdditive());
            }
        return left;
    }

    NodePtr parseAdditive() {
        NodePtr left = parseMultiplicative();
        while (left && (isOp("+") || isOp("-"))) {
            BinaryOp op = isOp("+") ? BinaryOp::Add : BinaryOp::Subtract;
            if (!advance()) return nullptr;
            left = makeBinary(op, std::move(left), parseMultiplicative());
        }
        return left;
    }

    NodePtr parseMultiplicative() {
        NodePtr left = parseUnary();
        while (left && (isOp("*") || isOp("/") || isOp("%"))) {
            BinaryOp op = isOp("*")   ? BinaryOp::Multiply
                          : isOp("/") ? BinaryOp::Divide
                                      : BinaryOp::Modulo;
            if (!advance()) return nullptr;
            left = makeBinary(op, std::move(left), parseUnary());
        }
        return left;
    }

    NodePtr parseUnary() {
        if (isOp("-") || isOp("+")) {
            bool negate = isOp("-");
            if (++depth_ > 200) return setError("expression nested too deeply");
            if (!advance()) return nullptr;
            NodePtr operand = parseUnary();
            --depth_;
            if (!operand) return nullptr;
            if (operand->type != ValueType::Numeric) return setError("sign needs a number");
            if (!negate) return operand;
            auto node = std::make_unique<UnaryNode>();
            node->type = ValueType::Numeric;
            node->decimals = operand->decimals;
            node->op = '-';
            node->operand = std::move(operand);
            return node;
        }
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        Token t = current_;
        switch (t.kind) {
            case Tok::Number: {
                if (!advance()) return nullptr;
                auto node = std::make_unique<LiteralNode>();
                node->type = node->value.type = ValueType::Numeric;
                node->value.number = t.number;
                node->decimals = node->value.decimals =
                    static_cast<uint8_t>(std::min(t.decimals, 18));
                return node;
            }
            case Tok::String: {
                if (!advance()) return nullptr;
                auto node = std::make_unique<LiteralNode>();
                node->type = ValueType::Character;
                node->value.text = t.text;
                node->width = static_cast<uint32_t>(t.text.size());
                return node;
            }
            case Tok::True:
            case Tok::False: {
                if (!advance()) return nullptr;
                auto node = std::make_unique<LiteralNode>();
                node->type = node->value.type = ValueType::Logical;
                node->value.logical = t.kind == Tok::True;
                return node;
            }
            case Tok::LParen: {
                if (++depth_ > 200) return setError("expression nested too deeply");
                if (!advance()) return nullptr;
                NodePtr inner = parseOr();
                --depth_;
                if (!inner) return nullptr;
                if (current_.kind != Tok::RParen) return setError("expected )");
                if (!advance()) return nullptr;
                return inner;
            }
            case Tok::Name: {
                if (!advance()) return nullptr;
                if (current_.kind == Tok::LParen) return parseCall(t);
                if (current_.kind == Tok::Arrow) {  // ALIAS->FIELD names this table
                    if (!advance()) return nullptr;
                    if (current_.kind != Tok::Name)
                        return setError("expected a field name after ->");
                    t = current_;
                    if (!advance()) return nullptr;
                }
                return fieldNode(t);
            }
            default:
                return setError("expected a value");
        }
    }

    NodePtr fieldNode(const Token& t) {
        const FieldLayout* found = nullptr;
        for (const FieldLayout& f : fields_)
            if (upperAscii(f.name) == t.text) found = &f;
        if (!found && t.text.size() > 10)  // long DBC name: the table holds its first 10 characters
            for (const FieldLayout& f : fields_)
                if (upperAscii(f.name) == t.text.substr(0, 10)) found = &f;
        if (!found) {
            current_.position = t.position;
            return setError("unknown field " + t.text);
        }
        auto node = std::make_unique<FieldNode>();
        node->field = *found;
        node->fieldType = found->type;
        uint32_t expected = 0;
        switch (found->type) {
            case 'C':
                node->type = ValueType::Character;
                node->width = found->length;
                break;
            case 'N':
            case 'F':
                node->type = ValueType::Numeric;
                node->decimals = found->decimals;
                break;
            case 'D':
                node->type = ValueType::Date;
                expected = 8;
                break;
            case 'L':
                node->type = ValueType::Logical;
                expected = 1;
                break;
            case 'I':
                node->type = ValueType::Numeric;
                expected = 4;
                break;
            case 'B':
                node->type = ValueType::Numeric;
                node->decimals = found->decimals;
                expected = 8;
                break;
            case 'Y':
                node->type = ValueType::Numeric;
                node->decimals = 4;
                expected = 8;
                break;
            case 'T':
                node->type = ValueType::Date;
                expected = 8;
                break;
            default:
                current_.position = t.position;
                return setError(std::string("field ") + t.text + " of type " + found->type +
                                " cannot be used in an index expression");
        }
        if (found->length == 0 || (expected && found->length != expected)) {
            current_.position = t.position;
            return setError("field " + t.text + " has an unexpected width");
        }
        return node;
    }

    const FunctionInfo* lookup(const std::string& name) {
        for (const FunctionInfo& f : kFunctions)
            if (name == f.name) return &f;
        // FoxPro accepts any abbreviation of four or more letters.
        const FunctionInfo* match = nullptr;
        if (name.size() >= 4)
            for (const FunctionInfo& f : kFunctions)
                if (std::string_view(f.name).substr(0, name.size()) == name) {
                    if (match) return nullptr;
                    match = &f;
                }
        return match;
    }

    NodePtr parseCall(const Token& name) {
        const FunctionInfo* info = lookup(name.text);
        if (!info) {
            current_.position = name.position;
            return setError("unsupported function " + name.text + "()");
        }
        if (++depth_ > 200) return setError("expression nested too deeply");
        if (!advance()) return nullptr;
        auto node = std::make_unique<FunctionNode>();
        node->id = info->id;
        if (current_.kind != Tok::RParen) {
            for (;;) {
                NodePtr arg = parseOr();
                if (!arg) return nullptr;
                node->args.push_back(std::move(arg));
                if (current_.kind == Tok::Comma) {
                    if (!advance()) return nullptr;
                    continue;
                }
                break;
            }
        }
        --depth_;
        if (current_.kind != Tok::RParen) return setError("expected ) after arguments");
        if (!advance()) return nullptr;
        int n = static_cast<int>(node->args.size());
        if (n < info->minArgs || n > info->maxArgs) {
            current_.position = name.position;
            return setError(std::string("wrong number of arguments to ") + info->name + "()");
        }
        if (!typeCall(*node)) {
            if (error_.empty()) {
                current_.position = name.position;
                setError(std::string("unsuitable arguments to ") + info->name + "()");
            }
            return nullptr;
        }
        return node;
    }

    // Arguments that size the result must be numeric literals so the key width is fixed.
    bool takeConstants(FunctionNode& node, size_t from, size_t to) {
        for (size_t i = from; i < std::min(to, node.args.size()); ++i) {
            auto* lit = dynamic_cast<LiteralNode*>(node.args[i].get());
            if (!lit || lit->type != ValueType::Numeric || lit->value.number < 0 ||
                lit->value.number > kMaxWidth) {
                setError("a constant width is needed");
                return false;
            }
            node.constants.push_back(static_cast<int>(lit->value.number));
        }
        return true;
    }

    bool typeCall(FunctionNode& node) {
        auto argType = [&](size_t i) { return node.args[i]->type; };
        auto isChar = [&](size_t i) { return argType(i) == ValueType::Character; };
        node.type = ValueType::Character;
        switch (node.id) {
            case Function::Upper:
            case Function::Lower:
            case Function::Trim:
            case Function::RTrim:
            case Function::LTrim:
            case Function::AllTrim:
                node.width = node.args[0]->width;
                return isChar(0);
            case Function::Left:
            case Function::Right:
                if (!isChar(0) || !takeConstants(node, 1, 2)) return false;
                node.width = std::min<uint32_t>(node.constants[0], node.args[0]->width);
                return true;
            case Function::Substr: {
                if (!isChar(0) || !takeConstants(node, 1, 3) || node.constants[0] < 1) return false;
                uint32_t start = node.constants[0], w = node.args[0]->width;
                uint32_t rest = start <= w ? w - start + 1 : 0;
                node.width =
                    node.constants.size() > 1 ? std::min<uint32_t>(node.constants[1], rest) : rest;
                return true;
            }
            case Function::PadL:
            case Function::PadR:
            case Function::PadC:
                if (!takeConstants(node, 1, 2)) return false;
                node.width = node.constants[0];
                return node.args.size() < 3 || isChar(2);
            case Function::Str:
                if (argType(0) != ValueType::Numeric || !takeConstants(node, 1, 3)) return false;
                if (node.constants.empty()) node.constants.push_back(10);
                if (node.constants[0] < 1) return false;
                node.width = node.constants[0];
                return true;
            case Function::Val:
                node.type = ValueType::Numeric;
                node.decimals = 2;
                return isChar(0);
            case Function::Dtos:
            case Function::Dtoc:
                node.width = 8;
                return argType(0) == ValueType::Date;
            case Function::Deleted:
                node.type = ValueType::Logical;
                usesDeleted_ = true;
                return true;
            case Function::Recno:
                node.type = ValueType::Numeric;
                return true;
            case Function::Space:
                if (!takeConstants(node, 0, 1)) return false;
                node.width = node.constants[0];
                return true;
            case Function::Iif:
                if (argType(0) != ValueType::Logical || argType(1) != argType(2)) return false;
                node.type = argType(1);
                node.width = std::max(node.args[1]->width, node.args[2]->width);
                node.decimals = std::max(node.args[1]->decimals, node.args[2]->decimals);
                return true;
        }
        return false;
    }

    std::string_view text_;
    const std::vector<FieldLayout>& fields_;
    size_t pos_ = 0;
    int depth_ = 0;
    Token current_;
    std::string error_;
    bool usesDeleted_ = false;
};

}  // namespace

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

std::unique_ptr<Expression> Expression::compile(std::string_view text,
                                                const std::vector<FieldLayout>& fields,
                                                std::string& error) {
    if (text.size() > 4096) {
        error = "expression too long";
        return nullptr;
    }
    Parser parser(text, fields);
    NodePtr root = parser.parse(error);
    if (!root) {
        if (error.empty()) error = "cannot parse \"" + std::string(text) + "\"";
        return nullptr;
    }
    return std::unique_ptr<Expression>(new Expression(std::move(root), parser.usesDeleted()));
}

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
            return root_->fieldType == 'I' ? KeyKind::Integer : KeyKind::Numeric;
    }
}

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
    return root_->eval(context).logical;
}

void Expression::key(const EvalContext& context, uint32_t keyLength, std::string& out) const {
    out.resize(keyLength);
    key(context, keyLength, reinterpret_cast<uint8_t*>(out.data()));
}

void Expression::computeKey(const EvalContext& context, uint32_t keyLength, uint8_t* p) const {
    if (directLength_ != 0) {
        const uint32_t n = std::min(keyLength, directLength_);
        std::memcpy(p, context.record + directOffset_, n);
        if (n < keyLength) std::memset(p + n, ' ', keyLength - n);
        return;
    }
    Value v = root_->eval(context);
    std::memset(p, 0, keyLength);
    switch (keyKind()) {
        case KeyKind::Character:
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
            if (keyLength >= 1) p[0] = v.logical ? 'T' : 'F';
            break;
    }
}

}  // namespace platform::xbase
