#pragma once
// Names and field texts as the xBase formats compare them: ASCII letter case, blank
// padding.

#include <string>
#include <string_view>

namespace platform::xbase {

inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    // Not std::toupper: a locale must not change what a name is.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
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
