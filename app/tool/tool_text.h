#pragma once
// Text helpers shared by the tool's commands.

#include <string>
#include <string_view>

namespace tool {

// Exit status of a command that met an error (grep's): 1 is a plain "no".
constexpr int kError = 2;

// Code page 437 text for a terminal: UTF-8, with what would break one record per
// line escaped; DOS paths keep their backslashes.
std::string printable(std::string_view text);
void appendPrintable(std::string& out, std::string_view text);
// A JSON string literal (quotes included) of code page 437 text.
std::string jsonString(std::string_view text);
void appendJsonString(std::string& out, std::string_view text);
// "tallisk-tool: " + message on standard error.
void complain(const std::string& message);

}  // namespace tool
