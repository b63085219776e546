#pragma once
// A host folder as a DOS drive or directory: long and lower-case names shown as 8.3 short
// names, dot-files hidden, links to directories not followed, a stable order.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_time.h"
#include "platform/dos/short_name_cache.h"
#include "platform/dos/volume.h"

namespace platform::dos {

class HostFolder : public Volume {
  public:
    // `root` is the folder a drive letter maps to ("G:" as `label`), or "." for paths without
    // a drive. DOS lists "." and ".." in every directory but a drive's root.
    // `openRoot`, when not -1, is `root` already open for reading; the folder closes it.
    HostFolder(std::string root, std::string label, bool isDriveRoot, ShortNameCache& cache,
               NoticeLog& notices, int openRoot = -1);
    ~HostFolder() override;
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    std::optional<std::vector<FindEntry>> listDirectory(
        const std::vector<std::string>& directories) override;

  private:
    static FindEntry dotEntry(const char* name, const struct stat* status);
    bool describe(int directory, const std::string& hostName, const std::string& where,
                  HostStampMemo& stamps, FindEntry& entry);

    std::string root_;
    std::string label_;
    bool isDriveRoot_;
    ShortNameCache& cache_;
    NoticeLog& notices_;
    int openRoot_;
};

// An open descriptor, closed when it goes.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~UniqueFd();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The names in a host directory ("." and ".." left out), in byte order; false when the
// directory cannot be read.
bool readHostNames(const std::string& directory, std::vector<std::string>& names);
// The same for a directory open for reading as `directory`, read from its start.
bool readHostNames(int directory, std::vector<std::string>& names);

// The host name in `directory` that a DOS path component stands for: the same spelling,
// else the same name in other letter case (first in byte order), else the entry whose
// short name it is. Empty when there is none.
std::string findHostName(const std::string& directory, std::string_view component);

}  // namespace platform::dos
