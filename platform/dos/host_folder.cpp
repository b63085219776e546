#include "platform/dos/host_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos/code_page.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/short_names.h"

namespace platform::dos {
namespace {

std::string joinPath(const std::string& directory, const std::string& name) {
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Host names are UTF-8: only ASCII letters may change case when comparing them.
std::string asciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void setStamp(FindEntry& entry, const struct stat& status) {
    DosStamp stamp = dosStampFromHost(status.st_mtime);
    entry.date = stamp.date;
    entry.time = stamp.time;
}

}  // namespace

bool readHostNames(const std::string& directory, std::vector<std::string>& names) {
    names.clear();
    DIR* stream = ::opendir(directory.c_str());
    if (stream == nullptr) return false;
    while (const dirent* item = ::readdir(stream)) {
        std::string_view name = item->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return true;
}

std::string findHostName(const std::string& directory, std::string_view component) {
    std::string exact(component);
    struct stat status {};
    if (::lstat(joinPath(directory, exact).c_str(), &status) == 0) return exact;
    std::vector<std::string> names;
    if (!readHostNames(directory, names)) return {};
    std::string upper = asciiUpper(component);
    for (const std::string& name : names)
        if (asciiUpper(name) == upper) return name;
    std::string dosName = dosUpper(component);
    std::vector<std::string> shorts = shortNames(names);
    for (size_t i = 0; i < names.size(); ++i)
        if (shorts[i] == dosName) return names[i];
    return {};
}

HostFolder::HostFolder(std::string root, std::string label, bool isDriveRoot, ShortNameCache& cache,
                       NoticeLog& notices)
    : root_(std::move(root)),
      label_(std::move(label)),
      isDriveRoot_(isDriveRoot),
      cache_(cache),
      notices_(notices) {}

std::optional<std::vector<FindEntry>> HostFolder::listDirectory(
    const std::vector<std::string>& directories) {
    std::string directory = root_;
    std::string where = label_;
    for (const std::string& wanted : directories) {
        auto names = cache_.lookup(directory);
        if (!names) return std::nullopt;
        const std::vector<std::string>& shorts = names->shortNames;
        auto found = std::find(shorts.begin(), shorts.end(), wanted);
        if (found == shorts.end()) return std::nullopt;
        std::string next = joinPath(directory, names->hostNames[found - shorts.begin()]);
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
        directory = next;
        where += "\\" + wanted;
    }
    auto names = cache_.lookup(directory);
    if (!names) return std::nullopt;
    std::vector<FindEntry> entries;
    for (size_t i = 0; i < names->hostNames.size(); ++i) {
        FindEntry entry;
        entry.name = names->shortNames[i];
        if (describe(directory, names->hostNames[i], where, entry))
            entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FindEntry& a, const FindEntry& b) { return dosOrderLess(a.name, b.name); });
    if (!directories.empty() || !isDriveRoot_) {
        entries.insert(entries.begin(), {dotEntry(directory, "."), dotEntry(directory, "..")});
    }
    return entries;
}

FindEntry HostFolder::dotEntry(const std::string& path, const char* name) {
    FindEntry entry;
    entry.name = name;
    entry.attributes = Directory;
    struct stat status {};
    if (::stat(joinPath(path, name).c_str(), &status) == 0) setStamp(entry, status);
    return entry;
}

// Fills in one entry from the host's status; false when DOS would not see it at all.
bool HostFolder::describe(const std::string& directory, const std::string& hostName,
                          const std::string& where, FindEntry& entry) {
    std::string path = joinPath(directory, hostName);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;  // gone since the listing
    if (S_ISLNK(status.st_mode)) {
        // A copy of the folder would hold the target file; directories could loop.
        if (::stat(path.c_str(), &status) != 0) {
            notices_.add(where + "\\" + hostName + ": link to nothing; left out");
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            notices_.add(where + "\\" + hostName + ": link to a directory; not followed");
            return false;
        }
    }
    if (S_ISDIR(status.st_mode)) {
        entry.attributes = Directory;
    } else if (S_ISREG(status.st_mode)) {
        entry.attributes = Archive;
        if (!(status.st_mode & S_IWUSR)) entry.attributes |= ReadOnly;
        entry.size = static_cast<uint64_t>(status.st_size);
    } else {
        entry.attributes = System;  // FIFOs, sockets and devices are not files to catalogue
    }
    if (hostName[0] == '.') entry.attributes |= Hidden;
    setStamp(entry, status);
    return true;
}

}  // namespace platform::dos
