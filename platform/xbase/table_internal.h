#pragma once
// What the parts of the Table share: sizes of its buffers and the names of a pack's
// files beside the table.

#include <cstddef>

namespace platform::xbase {

// Appended records are kept in memory up to this size before they are written.
inline constexpr size_t kAppendBuffer = 1 << 20;
// Records are read ahead up to this size for scans.
inline constexpr size_t kReadAhead = 1 << 16;
// A pack writes each new file under the old name with this suffix ...
inline constexpr const char* kNewSuffix = "~new";
// ... and lists them in the table's name with this one: its commit point.
inline constexpr const char* kPackMarker = "~pack";

}  // namespace platform::xbase
