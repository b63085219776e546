#pragma once
// Host names and their short names per directory, kept while the directory is unchanged:
// a walk resolves the same ancestors at every search, and making short names means
// reading and comparing every name of a directory.

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::dos {

struct DirectoryNames {
    std::vector<std::string> hostNames;   // byte order
    std::vector<std::string> shortNames;  // same positions
};

class ShortNameCache {
  public:
    // Null when the directory cannot be read.
    std::shared_ptr<const DirectoryNames> lookup(const std::string& directory);

  private:
    struct Cached {
        dev_t device;
        ino_t inode;
        timespec modified;
        std::shared_ptr<const DirectoryNames> names;
    };
    static constexpr size_t kLimit = 512;
    std::unordered_map<std::string, Cached> entries_;
};

}  // namespace platform::dos
