/*
 * Splits expression text into tokens, one token per call to next, and keeps only the current
 * position in the text. next skips blanks and then picks a reader by the first character: names,
 * dotted words such as .T. and .AND., numbers, quoted strings, and finally operators. Names come
 * back in upper case, so later lookups need no case handling.
 */
#include "platform/xbase/expression_lexer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/xbase/expression_tree.h"

namespace platform::xbase::expr {

namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

bool Lexer::next(Token& token, std::string& problem) {
    while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_])))
        ++position_;
    token = Token{};
    token.position = position_;
    if (position_ >= text_.size()) return true;
    const char ch = text_[position_];
    if (isNameStart(ch)) {
        readName(token);
        return true;
    }
    // A dot followed by a letter starts a dotted word. A dot before a digit, as in .5, falls
    // through to the number reader.
    if (ch == '.' && position_ + 1 < text_.size() &&
        std::isalpha(static_cast<unsigned char>(text_[position_ + 1]))) {
        if (readDottedWord(token)) return true;
        problem = "unknown word";
        return false;
    }
    if (isDigit(ch) || ch == '.') {
        readNumber(token);
        return true;
    }
    if (ch == '"' || ch == '\'' || ch == '[') {
        if (readString(token)) return true;
        problem = "unterminated string";
        return false;
    }
    if (readOperator(token)) return true;
    problem = "unexpected character";
    return false;
}

void Lexer::readName(Token& token) {
    const size_t start = position_;
    while (position_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[position_])) || text_[position_] == '_'))
        ++position_;
    token.kind = Tok::Name;
    token.text = upperAscii(text_.substr(start, position_ - start));
}

// .T. .F. .Y. .N. .AND. .OR. .NOT.
bool Lexer::readDottedWord(Token& token) {
    // The word runs to the next dot. A missing closing dot, or an unknown word such as .X.,
    // returns false, and next reports it.
    const size_t end = text_.find('.', position_ + 1);
    if (end == std::string_view::npos) return false;
    const std::string word = upperAscii(text_.substr(position_ + 1, end - position_ - 1));
    static const std::pair<const char*, Tok> words[] = {
        {"T", Tok::True},  {"Y", Tok::True}, {"F", Tok::False}, {"N", Tok::False},
        {"AND", Tok::And}, {"OR", Tok::Or},  {"NOT", Tok::Not}};
    for (const auto& [w, kind] : words)
        if (word == w) {
            token.kind = kind;
            position_ = end + 1;
            return true;
        }
    return false;
}

// Reads digits, an optional dot and more digits, and counts the decimals as written. "3.50" gives
// 3.5 with 2 decimals and integral false. No exponent is read, so 1E5 becomes the number 1
// followed by the name E5.
void Lexer::readNumber(Token& token) {
    const size_t start = position_;
    while (position_ < text_.size() && isDigit(text_[position_])) ++position_;
    if (position_ < text_.size() && text_[position_] == '.') {
        const size_t dot = ++position_;
        while (position_ < text_.size() && isDigit(text_[position_])) ++position_;
        token.decimals = static_cast<int>(position_ - dot);
        token.integral = false;
    }
    token.kind = Tok::Number;
    token.number =
        std::strtod(std::string(text_.substr(start, position_ - start)).c_str(), nullptr);
}

// "text", 'text' or [text], without escapes.
bool Lexer::readString(Token& token) {
    const char open = text_[position_];
    // A bracket closes with ], and a quote closes with the same quote. The closing character
    // therefore cannot appear inside the string.
    const size_t end = text_.find(open == '[' ? ']' : open, position_ + 1);
    if (end == std::string_view::npos) return false;
    token.kind = Tok::String;
    token.text.assign(text_.substr(position_ + 1, end - position_ - 1));
    position_ = end + 1;
    return true;
}

bool Lexer::readOperator(Token& token) {
    // Longer operators first, so "<=" is not read as "<".
    static const char* ops[] = {"->", "==", "!=", "<>", "<=", ">=", "**", "+", "-", "*", "/",
                                "%",  "=",  "#",  "<",  ">",  "!",  "$",  "(", ")", ","};
    for (const char* op : ops) {
        const size_t n = std::strlen(op);
        if (text_.substr(position_, n) != op) continue;
        position_ += n;
        token.text = op;
        // Only a lone "!" becomes Not; "!=" stays an Op for comparisons. "->" becomes Arrow, which
        // marks an alias qualifier.
        token.kind = op[0] == '('                     ? Tok::LParen
                     : op[0] == ')'                   ? Tok::RParen
                     : op[0] == ','                   ? Tok::Comma
                     : (op[0] == '-' && op[1] == '>') ? Tok::Arrow
                     : (op[0] == '!' && op[1] == 0)   ? Tok::Not
                                                      : Tok::Op;
        return true;
    }
    return false;
}

}  // namespace platform::xbase::expr
