/*
 * Turns numbers into big-endian key bytes whose unsigned byte order matches numeric order, and
 * turns doubles back.
 */
#include "platform/xbase/key_encoding.h"

#include <cstring>

namespace platform::xbase {

void encodeNumericKey(double value, uint8_t out[8]) {
    if (value == 0) value = 0;  // -0 sorts with +0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Negatives are fully flipped so larger magnitudes sort lower; positives get the sign bit set
    // to sort above them. 1.0 becomes 0xBFF0..., and -1.0 becomes 0x400F...
    bits = (bits >> 63) ? ~bits : (bits | (uint64_t{1} << 63));
    for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = static_cast<uint8_t>(bits);
}

double decodeNumericKey(const uint8_t in[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
    // A set top bit marks a non-negative value.
    bits = (bits >> 63) ? (bits & ~(uint64_t{1} << 63)) : ~bits;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void encodeIntegerKey(int32_t value, uint8_t out[4]) {
    // -1 becomes 0x7FFFFFFF, just below 0 at 0x80000000.
    uint32_t u = static_cast<uint32_t>(value) ^ 0x80000000u;
    for (int i = 3; i >= 0; --i, u >>= 8) out[i] = static_cast<uint8_t>(u);
}

}  // namespace platform::xbase
