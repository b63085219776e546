#pragma once
// Letter case and blank padding as DOS names and xBase fields have them: ASCII
// letters only (code page letters keep their case), blanks only (a tab is text).

#include <string>
#include <string_view>

namespace platform {

inline char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

// Without the blanks that pad it on the right.
inline std::string_view trimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

inline std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

inline std::string_view trimBlanks(std::string_view text) {
    return trimLeft(trimRight(text));
}

}  // namespace platform
