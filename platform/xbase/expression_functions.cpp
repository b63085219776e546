/*
 * Evaluates the built-in functions an expression may call, and looks their names up. findFunction
 * maps a full or abbreviated name to a table entry, which the parser uses for argument counts.
 * FunctionNode::eval handles DELETED, RECNO, SPACE and IIF directly. For the other functions it
 * evaluates the first argument once and either formats it itself or passes it to textOf. The
 * parser fixes widths and literal arguments in width and constants before any evaluation, so every
 * result has a known size.
 */
#include "platform/xbase/expression_functions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/xbase/calendar.h"

namespace platform::xbase::expr {

namespace {

// FoxPro STR(): right-justified in `width`; fewer decimals when the number does not
// fit, asterisks when even the integer part does not.
std::string formatStr(double value, int width, int decimals) {
    // Tries the requested decimals, then fewer, down to none, and returns the first text that fits
    // the width. 3.14159 with 2 decimals in width 4 gives "3.14". In width 3 it drops to "3.1".
    // 12345 in width 3 fits at no count of decimals and gives "***".
    if (!std::isfinite(value)) return std::string(width, '*');
    char buffer[400];  // holds any double with up to 18 decimals
    for (int d = std::min(decimals, 18); d >= 0; --d) {
        // FoxPro rounds halves away from zero; printf would round them to even.
        double scale = std::pow(10.0, d);
        // Only values below 1e15 in magnitude are rounded here; larger ones go to printf as they
        // are.
        double rounded = std::fabs(value) < 1e15 ? std::round(value * scale) / scale : value;
        int n = std::snprintf(buffer, sizeof buffer, "%.*f", d, rounded);
        // An encoding error, or text too long for the buffer, stops the search and yields
        // asterisks.
        if (n <= 0 || n >= static_cast<int>(sizeof buffer)) break;
        if (n <= width) return std::string(width - n, ' ') + std::string(buffer, n);
    }
    return std::string(width, '*');
}

// Number to text the way PADL()/PADR() see it: no leading blanks.
std::string numberText(double value, int decimals) {
    if (!std::isfinite(value)) return "*";
    char buffer[400];
    // Decimals are capped at 18, as in STR(). The length is clamped to the buffer in case printf
    // had to truncate.
    int n = std::snprintf(buffer, sizeof buffer, "%.*f", std::min(decimals, 18), value);
    return n > 0 ? std::string(buffer, std::min<int>(n, sizeof buffer - 1)) : std::string();
}

// Each entry is a name, its id, and the fewest and most arguments accepted.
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

}  // namespace

// An exact name wins first. Otherwise a name of four or more letters matches every entry that
// begins with it, and a second match makes the name ambiguous. "SUBS" finds SUBSTR, while the
// three-letter "UPP" finds nothing.
const FunctionInfo* findFunction(const std::string& name) {
    for (const FunctionInfo& f : kFunctions)
        if (name == f.name) return &f;
    const FunctionInfo* match = nullptr;
    if (name.size() >= 4)
        for (const FunctionInfo& f : kFunctions)
            if (std::string_view(f.name).substr(0, name.size()) == name) {
                if (match) return nullptr;
                match = &f;
            }
    return match;
}

namespace {

// DTOC() as SET DATE AMERICAN shows it: MM/DD/YY.
std::string americanDate(double jd) {
    // Takes the 8 digits as year, month and day. The month comes from positions 4-5, the day from
    // 6-7, and the last two year digits from 2-3. A blank first digit is taken as an empty date.
    const std::string d = dateToDigits(jd);
    return d[0] == ' ' ? std::string("  /  /  ")
                       : d.substr(4, 2) + "/" + d.substr(6, 2) + "/" + d.substr(2, 2);
}

}  // namespace

// PADL(), PADR() and PADC(): `s` cut or filled to the node's width.
std::string FunctionNode::pad(const std::string& s, const EvalContext& c) const {
    // The optional third argument supplies the fill character as its first letter. An empty third
    // argument keeps the blank.
    char fill = ' ';
    if (args.size() > 2) {
        Value f = args[2]->eval(c);
        if (!f.text.empty()) fill = f.text[0];
    }
    const size_t n = width;
    // Text as long as the width or longer is cut from its start: PADL("ABCDEF", 4) gives "ABCD".
    if (s.size() >= n) return s.substr(0, n);
    std::string t;
    if (id == Function::PadL) {
        t.assign(n - s.size(), fill);
        t += s;
    } else if (id == Function::PadR) {
        t = s;
        t.append(n - s.size(), fill);
    } else {
        // PADC puts the odd extra fill on the right: "AB" in width 5 gets one fill before it and
        // two after it.
        const size_t left = (n - s.size()) / 2;
        t.assign(left, fill);
        t += s;
        t.append(n - s.size() - left, fill);
    }
    return t;
}

// Padding accepts any type, so values become text here: dates as their 8 digits, numbers without
// leading blanks, logicals as .T. or .F.
std::string FunctionNode::toText(const Value& v) {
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

Value FunctionNode::eval(const EvalContext& c) const {
    Value out;
    out.type = type;
    out.decimals = decimals;
    switch (id) {
        case Function::Deleted:
            // The deletion flag is byte 0 of the record, and '*' marks a deleted record.
            out.logical = c.record[0] == '*';
            return out;
        case Function::Recno:
            out.number = c.recordNumber;
            return out;
        case Function::Space:
            out.text.assign(width, ' ');
            return out;
        case Function::Iif:
            // Only the chosen branch is evaluated. Its Value is returned as is, with the branch's
            // own type and decimals.
            return args[0]->eval(c).logical ? args[1]->eval(c) : args[2]->eval(c);
        default:
            break;
    }
    Value a = args[0]->eval(c);
    switch (id) {
        case Function::Str:
            out.text = formatStr(a.number, static_cast<int>(width),
                                 constants.size() > 1 ? constants[1] : 0);
            break;
        case Function::Val:
            out.number = parseNumber(a.text);
            break;
        case Function::Dtos:
            out.text = dateToDigits(a.number);
            break;
        case Function::Dtoc:
            out.text = americanDate(a.number);
            break;
        default:
            out.text = textOf(std::move(a), c);
            break;
    }
    return out;
}

// Takes the argument by value so that UPPER and LOWER can reuse its text without copying.
std::string FunctionNode::textOf(Value a, const EvalContext& c) const {
    std::string t;
    switch (id) {
        case Function::Upper:
            t = std::move(a.text);
            for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            break;
        case Function::Lower:
            t = std::move(a.text);
            for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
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
            // substr clamps the count, so LEFT of text shorter than the constant returns the whole
            // text.
            t = a.text.substr(0, static_cast<size_t>(constants[0]));
            break;
        case Function::Right: {
            size_t n = std::min(a.text.size(), static_cast<size_t>(constants[0]));
            t = a.text.substr(a.text.size() - n);
            break;
        }
        case Function::Substr: {
            // constants[0] is 1-based, and the parser makes it at least 1. A start past the end
            // leaves the result empty: SUBSTR("ABC", 5) gives "".
            size_t start = static_cast<size_t>(constants[0] - 1);
            if (start < a.text.size())
                t = constants.size() > 1 ? a.text.substr(start, static_cast<size_t>(constants[1]))
                                         : a.text.substr(start);
            break;
        }
        case Function::PadL:
        case Function::PadR:
        case Function::PadC:
            t = pad(toText(a), c);
            break;
        default:
            break;
    }
    return t;
}

}  // namespace platform::xbase::expr
