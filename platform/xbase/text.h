#pragma once
// Names and field texts as the xBase formats compare them: ASCII letter case, blank
// padding.

#include <cctype>
#include <string>
#include <string_view>

namespace platform::xbase {

inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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

}  // namespace platform::xbase
