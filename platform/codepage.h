#pragma once
// Code page 437, the character set of the DOS text screen, and UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The glyph of a screen byte; control codes map to their pictures (1 is a smiling face).
char32_t cp437ToUnicode(uint8_t byte);
// The screen byte for a typed character, if code page 437 has it.
std::optional<uint8_t> unicodeToCp437(char32_t character);

void appendUtf8(std::string& out, char32_t character);
// Screen bytes as UTF-8 text; byte 0 shows as a blank.
std::string cp437ToUtf8(std::string_view cp437);

}  // namespace platform
