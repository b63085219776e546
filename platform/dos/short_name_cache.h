#pragma once
// Host names and their short names per directory, kept while the directory is unchanged:
// a walk resolves the same ancestors at every search, and making short names means
// reading and comparing every name of a directory.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/short_names.h"

namespace platform::dos {

struct DirectoryNames {
    std::vector<std::string> hostNames;   // byte order
    std::vector<std::string> shortNames;  // same positions
    std::vector<PaddedName> padded;       // the short names padded, same positions
    std::vector<size_t> dosOrder;         // positions sorted by short name, as DOS lists them
    // The position of a short name; -1 when there is none.
    ptrdiff_t find(const std::string& shortName) const;
};

class ShortNameCache {
  public:
    // The names of the directory open for reading as `directory` (read from its start when
    // they are not kept); null when it cannot be read. `status` gets the directory's own.
    std::shared_ptr<const DirectoryNames> lookup(int directory, struct stat& status);

  private:
    struct Key {
        dev_t device;
        ino_t inode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<ino_t>()(key.inode) * 31 + std::hash<dev_t>()(key.device);
        }
    };
    struct Cached {
        timespec modified;
        std::shared_ptr<const DirectoryNames> names;
    };
    static constexpr size_t kLimit = 512;
    std::unordered_map<Key, Cached, KeyHash> entries_;
};

}  // namespace platform::dos
