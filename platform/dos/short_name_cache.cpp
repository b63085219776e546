#include "platform/dos/short_name_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <numeric>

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

std::shared_ptr<const DirectoryNames> readNames(int directory) {
    auto names = std::make_shared<DirectoryNames>();
    if (!readHostNames(directory, names->hostNames)) return nullptr;
    names->shortNames = shortNames(names->hostNames);
    std::vector<PaddedName> padded;
    padded.reserve(names->shortNames.size());
    for (const std::string& name : names->shortNames) padded.push_back(paddedName(name));
    names->dosOrder.resize(names->shortNames.size());
    std::iota(names->dosOrder.begin(), names->dosOrder.end(), 0);
    // Short names differ in their padded form too, so the order is total. Byte order is
    // unsigned, as memcmp compares.
    std::sort(names->dosOrder.begin(), names->dosOrder.end(), [&](size_t a, size_t b) {
        return std::memcmp(padded[a].data(), padded[b].data(), padded[a].size()) < 0;
    });
    return names;
}

}  // namespace

ptrdiff_t DirectoryNames::find(const std::string& shortName) const {
    auto found = std::find(shortNames.begin(), shortNames.end(), shortName);
    return found == shortNames.end() ? -1 : found - shortNames.begin();
}

std::shared_ptr<const DirectoryNames> ShortNameCache::lookup(const std::string& path, int directory,
                                                             struct stat& status) {
    if (::fstat(directory, &status) != 0) return nullptr;
    auto found = entries_.find(path);
    // The change time too: a folder made again at the same place, its times restored (as
    // archivers do), may get the inode number of the one it replaces.
    if (found != entries_.end() && found->second.device == status.st_dev &&
        found->second.inode == status.st_ino && sameTime(found->second.modified, status.st_mtim) &&
        sameTime(found->second.changed, status.st_ctim))
        return found->second.names;

    std::shared_ptr<const DirectoryNames> names = readNames(directory);
    if (!names) return nullptr;
    if (status.st_mtim.tv_sec + kSettledSeconds < std::time(nullptr)) {
        if (entries_.size() >= kLimit) entries_.clear();
        entries_[path] = {status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, names};
    } else if (found != entries_.end()) {
        entries_.erase(found);
    }
    return names;
}

}  // namespace platform::dos
