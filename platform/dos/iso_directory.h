#pragma once
// One ISO 9660 directory's records turned into the entries the DOS search returns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/volume.h"

namespace platform::dos::iso {

struct Extent {
    uint32_t sector = 0;
    uint32_t length = 0;
};

struct DirectoryEntry {
    FindEntry entry;
    Extent extent;  // where a subdirectory's records are
};

// Parses the `length` bytes of a directory's data. `where` names the directory in notices
// ("E:\DATA"). The root gets no "." and ".." entries; subdirectories start with them.
// Hidden entries are kept (with the Hidden bit); associated files are left out; the pieces
// of a multi-extent file become one entry; of several versions the first is kept.
// Nothing when a record breaks the format: the directory is then unreadable.
std::optional<std::vector<DirectoryEntry>> parseDirectory(const uint8_t* data, uint32_t length,
                                                          bool isRoot, const std::string& where,
                                                          NoticeLog& notices);

}  // namespace platform::dos::iso
