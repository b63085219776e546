/*
 * Turns code page 437 bytes into text for one terminal line or for a JSON string literal, and
 * writes the tool's error messages. Each returning helper starts an empty string and hands it to
 * its append form, so callers can build a whole line in one buffer. Bytes 0x20 to 0x7E pass
 * through as they are. Control bytes and 0x7F become escapes, and bytes from 0x80 go through the
 * code page table into UTF-8.
 */
#include "app/tool/tool_text.h"

#include <cstdio>
#include <iostream>

#include "platform/codepage.h"

namespace tool {

std::string printable(std::string_view text) {
    std::string out;
    appendPrintable(out, text);
    return out;
}

void appendPrintable(std::string& out, std::string_view text) {
    // Plain ASCII, by far the most common, goes in one piece.
    size_t plain = 0;
    // The scan stops at the first byte outside 0x20..0x7E; for "AB\r" plain is 2, and the loop
    // below handles only "\r".
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) >= 0x20 &&
           static_cast<unsigned char>(text[plain]) < 0x7F)
        ++plain;
    out.append(text.substr(0, plain));
    for (unsigned char c : text.substr(plain)) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            // Five bytes hold "\x", two digits and the terminator; ESC (0x1B) becomes "\x1B".
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            platform::appendUtf8(out, platform::cp437ToUnicode(c));
        }
    }
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        // Quote and backslash are in the printable range but are kept out here so the next branch
        // escapes them.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            platform::appendUtf8(out, platform::cp437ToUnicode(c));
        }
    }
    out += '"';
}

void complain(const std::string& message) {
    std::cerr << "tallisk-tool: " << message << "\n";
}

}  // namespace tool
