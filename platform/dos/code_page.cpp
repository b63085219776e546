/*
 * Upper-cases code page 437 bytes and turns UTF-8 host text into code page 437, either as
 * upper-cased names or as escaped one-line display text. A private UTF-8 decoder feeds both
 * conversions. It moves past a single byte on any malformed sequence, so each caller always makes
 * progress and gives one replacement per bad byte.
 */
#include "platform/dos/code_page.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace platform::dos {
namespace {

// Lower-case letters of code page 437 that have an upper-case partner in it.
struct CasePair {
    uint8_t lower, upper;
};
constexpr CasePair kCasePairs[] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                   {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

// Decodes one UTF-8 sequence at text[pos]; false (and one byte consumed) when malformed.
bool decodeUtf8(std::string_view text, size_t& pos, char32_t& point) {
    auto lead = static_cast<uint8_t>(text[pos]);
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    // A sequence cut off by the end of the text counts as malformed: a lone 0xC3 as the last byte
    // has extra 1 and pos + 1 equal to the size.
    if (extra < 0 || pos + extra >= text.size()) {
        ++pos;
        return false;
    }
    // The mask keeps the lead byte's payload bits (0x1F, 0x0F or 0x07). For example, C3 A9 gives
    // 0x03 << 6 | 0x29 = 0xE9.
    point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        auto next = static_cast<uint8_t>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        point = point << 6 | (next & 0x3F);
    }
    if (extra > 0 && point < 0x80) {  // overlong form of an ASCII character
        ++pos;
        return false;
    }
    pos += 1 + extra;
    return true;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char escape[16];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

}  // namespace

char dosUpperChar(char c) {
    // Every name of every search goes through here: one table look-up per byte.
    static constexpr auto kUpper = [] {
        std::array<uint8_t, 256> table{};
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
        for (int i = 'a'; i <= 'z'; ++i) table[i] = static_cast<uint8_t>(i - 'a' + 'A');
        for (const CasePair& pair : kCasePairs) table[pair.lower] = pair.upper;
        return table;
    }();
    return static_cast<char>(kUpper[static_cast<uint8_t>(c)]);
}

std::string dosUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = dosUpperChar(c);
    return upper;
}

std::string toDosCharacters(std::string_view hostName, bool& lossy) {
    std::string out;
    lossy = false;
    // Pure ASCII needs no decoding and is never lossy.
    if (std::all_of(hostName.begin(), hostName.end(),
                    [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
        out.resize(hostName.size());
        std::transform(hostName.begin(), hostName.end(), out.begin(), dosUpperChar);
        return out;
    }
    out.reserve(hostName.size());
    for (size_t pos = 0; pos < hostName.size();) {
        char32_t point = 0;
        if (!decodeUtf8(hostName, pos, point)) {
            out += '_';
            lossy = true;
        } else if (point < 0x80) {
            out += dosUpperChar(static_cast<char>(point));
        } else {
            // The byte found is upper-cased too: U+00E9 maps to 0x82, which becomes 0x90.
            const auto byte = unicodeToCp437(point);
            if (!byte) lossy = true;
            out += dosUpperChar(byte ? static_cast<char>(*byte) : '_');
        }
    }
    return out;
}

std::string readableHostText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        char32_t point = 0;
        if (!decodeUtf8(text, pos, point)) {
            // Only the first byte is escaped. The decoder moved on by one byte, so the bytes after
            // it are read again as fresh text. A lone 0xFF shows as \xFF.
            appendEscape(out, "\\x%02X", static_cast<uint8_t>(text[start]));
        } else if (point == '\n') {
            out += "\\n";
        } else if (point == '\r') {
            out += "\\r";
        } else if (point == '\t') {
            out += "\\t";
        } else if (point < 0x20 || point == 0x7F) {
            appendEscape(out, "\\x%02X", static_cast<unsigned>(point));
        } else if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (auto byte = point >= 0xA0 ? unicodeToCp437(point) : std::nullopt) {
            out += static_cast<char>(*byte);
        } else {
            // Points beyond the 16-bit range take eight digits: U+1F600 shows as \U0001F600.
            appendEscape(out, point > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(point));
        }
    }
    return out;
}

}  // namespace platform::dos
