#pragma once
// The words of an expression: names, numbers, strings, operators and .T. .AND. ...

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::xbase::expr {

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

class Lexer {
  public:
    explicit Lexer(std::string_view text) : text_(text) {}
    // The next token (Tok::End at the end); false with `problem` named when the text
    // there is no token, `token.position` then pointing at it.
    bool next(Token& token, std::string& problem);

  private:
    void readName(Token& token);
    bool readDottedWord(Token& token);
    void readNumber(Token& token);
    bool readString(Token& token);
    bool readOperator(Token& token);

    std::string_view text_;
    size_t position_ = 0;
};

}  // namespace platform::xbase::expr
