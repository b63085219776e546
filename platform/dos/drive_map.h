#pragma once
// Drive letters on Linux: TALLISK_DRIVES="E=/dev/sr0,F=/srv/discs/current.iso,G=/mnt/cdrom".

#include <optional>
#include <string>
#include <string_view>

namespace platform::dos {

// The host path a drive letter (either case) is mapped to in `mapping`; the last entry for
// a letter counts. Entries without "=" or with a blank path are ignored.
std::optional<std::string> drivePath(std::string_view mapping, char letter);

// The same, read from the environment now: a switching command may re-point the mapping's
// target between two searches, so nothing is remembered.
std::optional<std::string> mappedDrive(char letter);

}  // namespace platform::dos
