/*
 * Reads and writes 16- and 32-bit unsigned integers at a byte pointer, low byte first or, in the
 * "be" forms, high byte first, so the result never depends on the host's own byte order. The
 * getters build the value with shifts, and the 32-bit putters fill a local four-byte array and
 * copy it into place.
 */
#pragma once
// Integers in the byte orders of the files we read: little-endian DBF, FPT and ISO
// fields, big-endian CDX keys and record numbers.

#include <cstdint>
#include <cstring>

namespace platform::byte_order {

// Bytes 0x34, 0x12 give 0x1234.
inline uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Each byte is widened to uint32_t before shifting, so p[3] << 24 cannot reach the sign bit of an
// int; bytes 78 56 34 12 give 0x12345678.
inline uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The same bytes read this way give 0x78563412.
inline uint32_t get32be(const uint8_t* p) {
    return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[0]) << 24;
}
inline uint16_t get16be(const uint8_t* p) {
    return static_cast<uint16_t>(p[1] | p[0] << 8);
}
// Bits of v above 16 are dropped: 0x12345 is written as 45 23.
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::memcpy(p, bytes, 4);
}
inline void put32be(uint8_t* p, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    std::memcpy(p, bytes, 4);
}
inline void put16be(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

}  // namespace platform::byte_order
