#include "platform/dos/code_page.h"

#include <cstdint>

namespace platform::dos {
namespace {

// Unicode code points of the bytes 0x80..0xFF of code page 437.
constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
    if (extra < 0 || pos + extra >= text.size()) {
        ++pos;
        return false;
    }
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

}  // namespace

char dosUpperChar(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    for (const CasePair& pair : kCasePairs)
        if (static_cast<uint8_t>(c) == pair.lower) return static_cast<char>(pair.upper);
    return c;
}

std::string dosUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = dosUpperChar(c);
    return upper;
}

std::string toDosCharacters(std::string_view hostName, bool& lossy) {
    std::string out;
    lossy = false;
    for (size_t pos = 0; pos < hostName.size();) {
        char32_t point = 0;
        if (!decodeUtf8(hostName, pos, point)) {
            out += '_';
            lossy = true;
        } else if (point < 0x80) {
            out += dosUpperChar(static_cast<char>(point));
        } else {
            char mapped = '_';
            for (int i = 0; i < 128; ++i)
                if (kUpperHalf[i] == point) mapped = static_cast<char>(0x80 + i);
            if (mapped == '_') lossy = true;
            out += dosUpperChar(mapped);
        }
    }
    return out;
}

}  // namespace platform::dos
