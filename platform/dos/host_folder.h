#pragma once
// A host folder as a DOS drive or directory: long and lower-case names shown as 8.3 short
// names, dot-files hidden, links to directories not followed, a stable order.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/short_name_cache.h"
#include "platform/dos/volume.h"

namespace platform::dos {

class HostFolder : public Volume {
  public:
    // `root` is the folder a drive letter maps to ("G:" as `label`), or "." for paths without
    // a drive. DOS lists "." and ".." in every directory but a drive's root.
    HostFolder(std::string root, std::string label, bool isDriveRoot, ShortNameCache& cache,
               NoticeLog& notices);

    std::optional<std::vector<FindEntry>> listDirectory(
        const std::vector<std::string>& directories) override;

  private:
    FindEntry dotEntry(const std::string& path, const char* name);
    bool describe(const std::string& directory, const std::string& hostName,
                  const std::string& where, FindEntry& entry);

    std::string root_;
    std::string label_;
    bool isDriveRoot_;
    ShortNameCache& cache_;
    NoticeLog& notices_;
};

// The names in a host directory ("." and ".." left out), in byte order; false when the
// directory cannot be read.
bool readHostNames(const std::string& directory, std::vector<std::string>& names);

// The host name in `directory` that a DOS path component stands for: the same spelling,
// else the same name in other letter case (first in byte order), else the entry whose
// short name it is. Empty when there is none.
std::string findHostName(const std::string& directory, std::string_view component);

}  // namespace platform::dos
