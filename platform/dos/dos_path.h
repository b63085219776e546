#pragma once
// DOS path text: "E:\DATA\2001\*.*", "DISKINFO\CD000001.DBF".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// The longest directory path DOS keeps for a drive ("\DATA\2001", without the drive).
constexpr size_t kMaxDirectoryPath = 64;

struct SearchPath {
    char drive = 0;                        // upper-case letter; 0 for the current directory
    std::vector<std::string> directories;  // upper-cased, "." and ".." already applied
    std::string filePattern;               // the last component, "*.*"
};

// Splits a search pattern; nothing when DOS would refuse it (empty file part, a component
// that is not 8.3, ".." above the root, a directory path longer than DOS allows).
std::optional<SearchPath> parseSearchPath(std::string_view pattern);

// The drive letter ("E:...") of a DOS path, upper-cased, or 0; `rest` gets what follows.
char splitDrive(std::string_view path, std::string_view& rest);

// Components between backslashes (forward slashes count too); empty ones dropped.
std::vector<std::string> splitComponents(std::string_view path);

}  // namespace platform::dos
