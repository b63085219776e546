#pragma once
// On-disk layout of a FoxPro compact compound index (CDX). Every structure is a
// whole number of 512-byte pages; pointers are byte offsets from the file start.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

namespace platform::xbase::cdx {

constexpr uint32_t kPageSize = 512;
// A damaged tag can give a note for every entry: the lists of notes stop at this many.
constexpr size_t kMostNotes = 200;
constexpr uint32_t kHeaderSize = 1024;   // index header: fields page + expression pool
constexpr uint32_t kNone = 0xFFFFFFFFu;  // "no sibling"
constexpr uint32_t kMaxKeyLength = 240;

// Index header (file header at 0 and one per tag), first page.
namespace header {
constexpr uint32_t kRoot = 0;         // 4 LE: root node offset
constexpr uint32_t kFreeList = 4;     // 4 LE: free page list, 0 when none
constexpr uint32_t kCounter = 8;      // 4 BE: change counter
constexpr uint32_t kKeyLength = 12;   // 2 LE
constexpr uint32_t kOptions = 14;     // 1
constexpr uint32_t kSignature = 15;   // 1: 1 machine order, 2 collated
constexpr uint32_t kCollation = 494;  // 8: collation name, zero for MACHINE
constexpr uint32_t kCollationSize = 8;
constexpr uint32_t kDescending = 502;     // 2 LE
constexpr uint32_t kForOffset = 504;      // 2 LE: FOR expression offset in the pool
constexpr uint32_t kForLength = 506;      // 2 LE: including its NUL
constexpr uint32_t kKeyOffset = 508;      // 2 LE: key expression offset in the pool
constexpr uint32_t kKeyExprLength = 510;  // 2 LE: including its NUL
constexpr uint32_t kPool = 512;           // expression pool, 512 bytes
constexpr uint32_t kPoolSize = 512;
}  // namespace header

// Option bits (header byte 14).
enum Option : uint8_t {
    kUnique = 0x01,
    kNullable = 0x02,
    kCandidate = 0x04,
    kHasFor = 0x08,
    kCompact = 0x20,
    kCompound = 0x40,
    kDirectory = 0x80,
};

// Node header, first 12 bytes of every node.
namespace node {
constexpr uint32_t kAttributes = 0;  // 2 LE: 0x01 root, 0x02 leaf
constexpr uint32_t kCount = 2;       // 2 LE
constexpr uint32_t kLeft = 4;        // 4 LE
constexpr uint32_t kRight = 8;       // 4 LE
constexpr uint32_t kHeaderSize = 12;
constexpr uint16_t kRootBit = 0x01;
constexpr uint16_t kLeafBit = 0x02;
constexpr uint32_t kInteriorArea = 500;  // entries: key + BE recno + BE child
}  // namespace node

// Leaf node fields after the node header.
namespace leaf {
constexpr uint32_t kFree = 12;        // 2 LE: free bytes of the 488-byte area
constexpr uint32_t kRecordMask = 14;  // 4 LE
constexpr uint32_t kDupMask = 18;     // 1
constexpr uint32_t kTrailMask = 19;   // 1
constexpr uint32_t kRecordBits = 20;  // 1
constexpr uint32_t kDupBits = 21;     // 1
constexpr uint32_t kTrailBits = 22;   // 1
constexpr uint32_t kEntryBytes = 23;  // 1
constexpr uint32_t kEntries = 24;     // entries grow up, key bytes grow down from 512
constexpr uint32_t kArea = 488;
}  // namespace leaf

using byte_order::get16;
using byte_order::get32;
using byte_order::get32be;
using byte_order::put16;
using byte_order::put32;
using byte_order::put32be;

inline uint8_t bitsFor(uint32_t n) {
    uint8_t b = 0;
    while (n) {
        ++b;
        n >>= 1;
    }
    return b;
}

// Bit packing of leaf entries: record number in the low bits, then the duplicate
// count, then the trailing count, `entryBytes` bytes little-endian.
struct LeafLayout {
    uint8_t recordBits = 0, dupBits = 0, trailBits = 0, entryBytes = 0;
    uint32_t recordMask = 0;
    uint8_t dupMask = 0, trailMask = 0;
};

// FoxPro 2 style: three bytes per entry, wider only when record numbers need it.
inline LeafLayout layoutFor(uint32_t keyLength, uint32_t maxRecord) {
    LeafLayout l;
    l.dupBits = l.trailBits = bitsFor(keyLength);
    for (uint8_t n = 3; n <= 8; ++n) {
        int rb = 8 * n - 2 * l.dupBits;
        if (rb >= 32 || (rb > 0 && maxRecord <= ((1u << rb) - 1))) {
            l.entryBytes = n;
            // Record numbers are 32-bit; any spare high bits of a wide entry stay zero.
            l.recordBits = static_cast<uint8_t>(rb > 32 ? 32 : rb);
            break;
        }
    }
    l.recordMask = l.recordBits >= 32 ? 0xFFFFFFFFu : ((1u << l.recordBits) - 1);
    l.dupMask = static_cast<uint8_t>((1u << l.dupBits) - 1);
    l.trailMask = l.dupMask;
    return l;
}

}  // namespace platform::xbase::cdx
