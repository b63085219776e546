#pragma once
// Byte layout of dBASE tables (DBF) and their memo files (FPT, DBT). Every offset
// the engine uses on disk is named here; the code never spells bare offsets.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

namespace platform::xbase::layout {

// Table header: 32 bytes at offset 0, little-endian numbers.
//   0  1  version / file type
//   1  3  last update: year, month, day
//   4  4  record count (deleted records included)
//   8  2  header length = offset of record 1
//  10  2  record length, deletion flag included
//  28  1  table flags
//  29  1  code page mark
constexpr size_t kHeaderSize = 32;
constexpr size_t kVersion = 0;
constexpr size_t kUpdateYear = 1;
constexpr size_t kUpdateMonth = 2;
constexpr size_t kUpdateDay = 3;
constexpr size_t kRecordCount = 4;
constexpr size_t kHeaderLength = 8;
constexpr size_t kRecordLength = 10;
constexpr size_t kTableFlags = 28;
constexpr size_t kCodePage = 29;

// Field descriptor: 32 bytes each from offset 32, ended by 0x0D.
//   0 11  name, cut at the first NUL
//  11  1  type letter
//  12  4  displacement in the record (FoxPro; junk from other writers)
//  16  1  width (low byte for C)
//  17  1  decimals; high byte of the width for C
//  18  1  VFP field flags
constexpr size_t kDescriptorSize = 32;
constexpr size_t kFieldName = 0;
constexpr size_t kFieldNameSize = 11;
constexpr size_t kFieldType = 11;
constexpr size_t kFieldDisplacement = 12;
constexpr size_t kFieldWidth = 16;
constexpr size_t kFieldDecimals = 17;

constexpr uint8_t kHeaderTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kLiveMark = ' ';
constexpr uint8_t kDeletedMark = '*';
// Visual FoxPro tables carry the owning database's path after the terminator.
constexpr size_t kBacklinkSize = 263;

enum Version : uint8_t {
    kDbase3 = 0x03,
    kDbase3Memo = 0x83,
    kDbase4Memo = 0x8B,
    kFoxProMemo = 0xF5,
    kVisualFoxPro = 0x30,
    kVisualFoxProAuto = 0x31,
    kVisualFoxProVar = 0x32,
};

enum TableFlag : uint8_t {
    kProductionIndex = 0x01,
    kHasMemo = 0x02,
    kContainer = 0x04,
};

// Code page 437, the DOS code page the tables are written in.
constexpr uint8_t kCodePage437 = 0x01;

// FPT memo file: 512-byte header of big-endian numbers, then blocks.
//   0  4  next free block
//   6  2  block size
// Each memo: 4 type (1 = text), 4 length, then the bytes.
constexpr size_t kFptHeaderSize = 512;
constexpr size_t kFptNextFree = 0;
constexpr size_t kFptBlockSize = 6;
constexpr size_t kFptBlockHeaderSize = 8;
constexpr uint32_t kFptTextType = 1;
constexpr uint16_t kFptDefaultBlockSize = 64;

// DBT memo file (dBASE): little-endian next free block at 0; dBASE IV keeps its
// block size at 20 and starts each memo with FF FF 08 00 and a length that counts
// those 8 bytes.
constexpr size_t kDbtNextFree = 0;
constexpr size_t kDbt4BlockSize = 20;
constexpr uint32_t kDbtBlockSize = 512;
constexpr size_t kDbt4MemoHeaderSize = 8;

// Logical fields: T, t, Y and y read as true, anything else (F, N, ?, a blank) as
// false; true is written as T and false as F.
inline bool logicalIsTrue(uint8_t byte) {
    return byte == 'T' || byte == 't' || byte == 'Y' || byte == 'y';
}
inline uint8_t logicalByte(bool value) {
    return value ? 'T' : 'F';
}

using byte_order::get16;
using byte_order::get16be;
using byte_order::get32;
using byte_order::get32be;
using byte_order::put16;
using byte_order::put16be;
using byte_order::put32;
using byte_order::put32be;

}  // namespace platform::xbase::layout
