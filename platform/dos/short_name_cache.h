#pragma once
// Host names and their short names per directory, kept while the directory is unchanged:
// a walk resolves the same ancestors at every search, and making short names means
// reading and comparing every name of a directory.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::dos {

struct DirectoryNames {
    std::vector<std::string> hostNames;   // byte order
    std::vector<std::string> shortNames;  // same positions
    std::vector<size_t> dosOrder;         // positions sorted by short name, as DOS lists them
    // The position of a short name; -1 when there is none.
    ptrdiff_t find(const std::string& shortName) const;
};

class ShortNameCache {
  public:
    // The names of the directory at host path `path`, open for reading as `directory` (read
    // from its start when the names are not kept); null when it cannot be read. `status`
    // gets the directory's own.
    std::shared_ptr<const DirectoryNames> lookup(const std::string& path, int directory,
                                                 struct stat& status);

  private:
    // Kept while the path still leads to the same directory, unchanged since.
    struct Cached {
        dev_t device;
        ino_t inode;
        timespec modified, changed;
        std::shared_ptr<const DirectoryNames> names;
    };
    static constexpr size_t kLimit = 512;
    std::unordered_map<std::string, Cached> entries_;
};

}  // namespace platform::dos
