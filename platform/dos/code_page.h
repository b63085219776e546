#pragma once
// Host (UTF-8) names in the DOS code page 437, the one the screen and the catalogues use.

#include <string>
#include <string_view>

namespace platform::dos {

// Upper-cases a-z and the accented letters code page 437 has both cases of (é -> É).
char dosUpperChar(char c);
std::string dosUpper(std::string_view text);

// A UTF-8 host name in code page 437 bytes, upper-cased. Characters the code page lacks,
// and bytes that are not UTF-8, become '_' and set `lossy`.
std::string toDosCharacters(std::string_view hostName, bool& lossy);

// Host text (a name, a path, a program's output; UTF-8 or not) for one line of the
// screen: code page 437 where it has the character; line breaks, other control
// characters and the rest shown as escapes ("\n", "\x1B", "\u4E2D", "\xFF" for a byte
// that is not UTF-8), so the text can neither break the line nor turn into garbage.
std::string readableHostText(std::string_view text);

}  // namespace platform::dos
