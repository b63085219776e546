#pragma once
// Key bytes of numbers in an index: they sort as unsigned bytes in the numbers' order.

#include <cstdint>

namespace platform::xbase {

// 8-byte transformed IEEE double (N, F, B, D, T fields and arithmetic).
void encodeNumericKey(double value, uint8_t out[8]);
double decodeNumericKey(const uint8_t in[8]);
// 4-byte sign-flipped big-endian (a bare VFP I field).
void encodeIntegerKey(int32_t value, uint8_t out[4]);

}  // namespace platform::xbase
