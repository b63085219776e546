// The parser of key and FOR expressions: types every node as FoxPro would, so that
// a tag's key length is known before any record is read.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/xbase/expression.h"
#include "platform/xbase/expression_functions.h"
#include "platform/xbase/expression_lexer.h"
#include "platform/xbase/expression_tree.h"

namespace platform::xbase {

namespace expr {
namespace {

// Parentheses, signs, NOT and calls nested deeper than this are refused: the parser
// recurses once per level and must not run out of stack on a hostile index.
constexpr int kDeepestNesting = 200;

// Recursive descent over the lexer's tokens, where current_ always holds the next unconsumed
// token. Precedence from loosest to tightest: OR, AND, NOT, a single comparison, + and -, then *,
// / and %, then signs, then values. Every level returns null on failure. Only the first error text
// is kept in error_, so callers simply pass null upward.
class Parser {
  public:
    Parser(std::string_view text, const std::vector<FieldLayout>& fields)
        : text_(text), fields_(fields), lexer_(text) {}

    // Reads the first token and then the whole expression. Leftover tokens, as in "A B", are an
    // error. The parse fails whenever an error was recorded, even if a node came back.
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
    // Positions in messages are 1-based. Only the first message is kept; later calls made while
    // unwinding leave it unchanged.
    NodePtr setError(const std::string& what) {
        if (error_.empty())
            error_ = what + " at position " + std::to_string(current_.position + 1) + " of \"" +
                     std::string(text_) + "\"";
        return nullptr;
    }

    bool advance() {
        std::string problem;
        if (lexer_.next(current_, problem)) return true;
        setError(problem);
        return false;
    }

    bool isOp(const char* op) const { return current_.kind == Tok::Op && current_.text == op; }

    // Checks that the operand types suit the operator, then gives the node its result type and
    // width. A null operand means an error has already been recorded, so nothing is added.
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
                    // Joined text is as wide as both parts together, capped at four times
                    // kMaxWidth: C(10) + C(5) is 15 wide.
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
                // A comparison needs both sides of the same type, so "1" = 1 is refused.
                ok = lt == rt;
                node->type = ValueType::Logical;
                break;
        }
        if (!ok) return setError("operands of different or unsuitable types");
        // The result keeps the larger decimal count: 1.5 * 2.25 shows two decimals.
        node->decimals = std::max(l->decimals, r->decimals);
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }

    NodePtr parseOr() {
        NodePtr left = parseAnd();
        // The loops make OR and AND left-associative: a .OR. b .OR. c becomes (a .OR. b) .OR. c.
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

    // NOT binds more loosely than comparisons, so .NOT. a = b negates the comparison. Each NOT
    // recurses, so each one counts a level of depth.
    NodePtr parseNot() {
        if (current_.kind != Tok::Not) return parseComparison();
        if (++depth_ > kDeepestNesting) return setError("expression nested too deeply");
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

    // Reads at most one comparison. In a = b = c, parsing stops after a = b, and parse then
    // reports the second = as unexpected text.
    NodePtr parseComparison() {
        NodePtr left = parseAdditive();
        if (!left || current_.kind != Tok::Op) return left;
        static const std::pair<const char*, BinaryOp> ops[] = {
            {"==", BinaryOp::Exact},    {"=", BinaryOp::Equal},      {"!=", BinaryOp::NotEqual},
            {"<>", BinaryOp::NotEqual}, {"#", BinaryOp::NotEqual},   {"<", BinaryOp::Less},
            {">", BinaryOp::Greater},   {"<=", BinaryOp::LessEqual}, {">=", BinaryOp::GreaterEqual},
            {"$", BinaryOp::Contains}};
        // The whole operator text from the lexer is compared, so the order of the table does not
        // matter. An Op that is not a comparison returns left unchanged, for an outer level to
        // handle or to refuse.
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

    // A sign needs a numeric operand. Unary plus returns the operand itself, while minus wraps it
    // in a UnaryNode that keeps the operand's decimals.
    NodePtr parseUnary() {
        if (isOp("-") || isOp("+")) {
            bool negate = isOp("-");
            if (++depth_ > kDeepestNesting) return setError("expression nested too deeply");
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
        // The token is copied because advance overwrites current_ with the next token.
        Token t = current_;
        switch (t.kind) {
            case Tok::Number: {
                if (!advance()) return nullptr;
                auto node = std::make_unique<LiteralNode>();
                node->type = node->value.type = ValueType::Numeric;
                node->value.number = t.number;
                // A literal's decimals come from how it was written, capped at 18: 2.50 keeps 2.
                node->decimals = node->value.decimals =
                    static_cast<uint8_t>(std::min(t.decimals, 18));
                return node;
            }
            case Tok::String: {
                if (!advance()) return nullptr;
                auto node = std::make_unique<LiteralNode>();
                node->type = ValueType::Character;
                node->value.text = t.text;
                // A string literal is exactly as wide as its contents.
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
                if (++depth_ > kDeepestNesting) return setError("expression nested too deeply");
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
                // The alias is dropped, and FIELD is resolved against this table's fields.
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

    // If several fields match the upper-cased name, the last one wins. A name longer than 10
    // characters is retried with its first 10, so CUSTOMERNAME finds a field stored as CUSTOMERNA.
    NodePtr fieldNode(const Token& t) {
        const FieldLayout* found = nullptr;
        for (const FieldLayout& f : fields_)
            if (upperAscii(f.name) == t.text) found = &f;
        if (!found && t.text.size() > 10)  // long DBC name: the table holds its first 10 characters
            for (const FieldLayout& f : fields_)
                if (upperAscii(f.name) == t.text.substr(0, 10)) found = &f;
        if (!found) {
            // The error points at the field name rather than at the token after it.
            current_.position = t.position;
            return setError("unknown field " + t.text);
        }
        auto node = std::make_unique<FieldNode>();
        node->field = *found;
        node->fieldType = found->type;
        // expected is the byte width a fixed-size type must have. 0 leaves the width free, as for
        // C, N and F.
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
        // A zero-width field is refused for every type, which also keeps a direct character key
        // from having length 0.
        if (found->length == 0 || (expected && found->length != expected)) {
            current_.position = t.position;
            return setError("field " + t.text + " has an unexpected width");
        }
        return node;
    }

    // Looks the function up before reading its arguments, so an unknown name fails at its own
    // position. Arguments are full expressions separated by commas. Their count and types are
    // checked only after the closing parenthesis.
    NodePtr parseCall(const Token& name) {
        const FunctionInfo* info = findFunction(name.text);
        if (!info) {
            current_.position = name.position;
            return setError("unsupported function " + name.text + "()");
        }
        if (++depth_ > kDeepestNesting) return setError("expression nested too deeply");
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
        // Depth is restored only after all the arguments are read, so nested calls add up.
        --depth_;
        if (current_.kind != Tok::RParen) return setError("expected ) after arguments");
        if (!advance()) return nullptr;
        int n = static_cast<int>(node->args.size());
        if (n < info->minArgs || n > info->maxArgs) {
            current_.position = name.position;
            return setError(std::string("wrong number of arguments to ") + info->name + "()");
        }
        // If typeCall has already recorded a more specific error, such as a missing constant
        // width, that error is kept.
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
        // Checks the arguments from `from` up to before `to`, where present. They must be numeric
        // literals in 0..kMaxWidth and are truncated to int. A leading minus makes a UnaryNode and
        // 2+1 makes a BinaryNode, so LEFT(name, -1) and LEFT(name, 2+1) both fail. Unary plus
        // returns the literal itself, so +3 passes.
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

    // Sets the node's type, width and decimals from its arguments and checks the argument types.
    // Returning false without recording an error lets parseCall report unsuitable arguments.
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
                // The width is the constant or the argument's width, whichever is smaller: LEFT
                // over a C(5) field with 8 is 5 wide.
                node.width = std::min<uint32_t>(node.constants[0], node.args[0]->width);
                return true;
            case Function::Substr: {
                if (!isChar(0) || !takeConstants(node, 1, 3) || node.constants[0] < 1) return false;
                uint32_t start = node.constants[0], w = node.args[0]->width;
                // SUBSTR over a C(10) field from 4 is 7 wide, SUBSTR(..., 4, 3) is 3 wide, and a
                // start past the width gives width 0.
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
                // STR without a width argument defaults to width 10.
                if (node.constants.empty()) node.constants.push_back(10);
                if (node.constants[0] < 1) return false;
                node.width = node.constants[0];
                return true;
            case Function::Val:
                node.type = ValueType::Numeric;
                // VAL's result always carries two decimals for display.
                node.decimals = 2;
                return isChar(0);
            case Function::Dtos:
            case Function::Dtoc:
                node.width = 8;
                return argType(0) == ValueType::Date;
            case Function::Deleted:
                node.type = ValueType::Logical;
                // Any DELETED() call marks the whole expression as reading the deletion flag.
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
                // Both branches must share one type. The result takes the wider width and the
                // larger decimals of the two.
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
    Lexer lexer_;
    int depth_ = 0;
    Token current_;
    std::string error_;
    bool usesDeleted_ = false;
};
}  // namespace
}  // namespace expr

std::unique_ptr<Expression> Expression::compile(std::string_view text,
                                                const std::vector<FieldLayout>& fields,
                                                std::string& error) {
    // Text longer than 4096 characters is refused before parsing.
    if (text.size() > 4096) {
        error = "expression too long";
        return nullptr;
    }
    expr::Parser parser(text, fields);
    expr::NodePtr root = parser.parse(error);
    if (!root) {
        // A parse that fails without a message gets a general one that names the text.
        if (error.empty()) error = "cannot parse \"" + std::string(text) + "\"";
        return nullptr;
    }
    return std::unique_ptr<Expression>(new Expression(std::move(root), parser.usesDeleted()));
}

}  // namespace platform::xbase
