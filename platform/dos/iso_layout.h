#pragma once
// ISO 9660 (ECMA-119) structures as the DOS CD-ROM extensions read them. Numbers are stored
// both-byte (little-endian, then big-endian); we read the little-endian half.

#include <cstddef>
#include <cstdint>

namespace platform::dos::iso {

constexpr uint32_t kSectorSize = 2048;

// Primary volume descriptor, sector 16.
constexpr uint32_t kPrimaryDescriptorSector = 16;
constexpr size_t kDescriptorType = 0;         // 1 byte: 1 = primary
constexpr size_t kDescriptorId = 1;           // 5 bytes: "CD001"
constexpr size_t kVolumeSpaceSize = 80;       // 4+4 bytes: sectors in the volume
constexpr size_t kRootDirectoryRecord = 156;  // 34 bytes: a directory record
constexpr uint8_t kPrimaryDescriptor = 1;

// Directory record.
constexpr size_t kRecordLength = 0;       // 1 byte; 0 = no more records in this sector
constexpr size_t kExtent = 2;             // 4+4 bytes: first sector of the data
constexpr size_t kDataLength = 10;        // 4+4 bytes: bytes of data in this extent
constexpr size_t kRecordingTime = 18;     // 7 bytes: years since 1900, month, day, hour,
                                          // minute, second, GMT offset (DOS ignores it)
constexpr size_t kFileFlags = 25;         // 1 byte, FileFlag bits
constexpr size_t kIdentifierLength = 32;  // 1 byte
constexpr size_t kIdentifier = 33;        // identifier bytes, then padding and system use
constexpr size_t kMinimumRecordLength = kIdentifier + 1;

enum FileFlag : uint8_t {
    Existence = 0x01,  // "hidden"
    IsDirectory = 0x02,
    Associated = 0x04,
    MultiExtent = 0x80,  // more records of this file follow
};

// Identifiers of a directory's first two records.
constexpr uint8_t kSelfIdentifier = 0x00;
constexpr uint8_t kParentIdentifier = 0x01;

}  // namespace platform::dos::iso
