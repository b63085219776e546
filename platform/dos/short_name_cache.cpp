#include "platform/dos/short_name_cache.h"

#include <sys/stat.h>

#include "platform/dos/host_folder.h"
#include "platform/dos/short_names.h"

namespace platform::dos {
namespace {

// File systems stamp directories with a coarse clock: a change made in the same tick as
// the listing would leave the stamp as it was. A directory changed this recently is read
// again each time.
constexpr time_t kSettledSeconds = 2;

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::shared_ptr<const DirectoryNames> ShortNameCache::lookup(const std::string& directory) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) return nullptr;
    auto found = entries_.find(directory);
    if (found != entries_.end() && found->second.device == status.st_dev &&
        found->second.inode == status.st_ino && sameTime(found->second.modified, status.st_mtim))
        return found->second.names;

    auto names = std::make_shared<DirectoryNames>();
    if (!readHostNames(directory, names->hostNames)) return nullptr;
    names->shortNames = shortNames(names->hostNames);
    if (status.st_mtim.tv_sec + kSettledSeconds < std::time(nullptr)) {
        if (entries_.size() >= kLimit) entries_.clear();
        entries_[directory] = {status.st_dev, status.st_ino, status.st_mtim, names};
    } else if (found != entries_.end()) {
        entries_.erase(found);
    }
    return names;
}

}  // namespace platform::dos
