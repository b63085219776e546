/*
 * Shows a host folder as a DOS volume. listDirectory walks down from the root one DOS name at a
 * time through the shared ShortNameCache, which supplies host names, short names and DOS order,
 * then turns each host entry into a FindEntry. Unreadable directories become read errors in the
 * shared NoticeLog. findHostName and readHostNames serve path mapping: an exact name first, then a
 * case-blind match, then a short name.
 */
#include "platform/dos/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos/code_page.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/short_names.h"
#include "platform/text.h"

namespace platform::dos {
namespace {

std::string joinPath(const std::string& directory, const std::string& name) {
    // An empty directory gives the bare name, relative to the current directory.
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

void setStamp(FindEntry& entry, const struct stat& status) {
    DosStamp stamp = dosStampFromHost(status.st_mtime);
    entry.date = stamp.date;
    entry.time = stamp.time;
}

}  // namespace

UniqueFd::~UniqueFd() {
    // A negative value means no descriptor is owned.
    if (fd_ >= 0) ::close(fd_);
}

bool readHostNames(int directory, std::vector<std::string>& names) {
    names.clear();
    // Straight from the kernel's records: no stream to set up for each directory of a walk.
    if (::lseek(directory, 0, SEEK_SET) != 0) return false;
    // The records hold 8-byte fields and are read at fixed offsets inside this buffer; 32 KiB
    // takes many records per call.
    alignas(8) char buffer[32768];
    for (;;) {
        ssize_t length = ::getdents64(directory, buffer, sizeof buffer);
        if (length < 0) return false;
        if (length == 0) break;
        for (ssize_t offset = 0; offset < length;) {
            // linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            uint16_t recordLength = 0;
            // memcpy reads the 16-bit record length at offset 16 without an unaligned access.
            std::memcpy(&recordLength, buffer + offset + 16, sizeof recordLength);
            // A zero length would revisit the same record forever, so it counts as a failed read.
            if (recordLength == 0) return false;
            // The name starts at offset 19 and is NUL-terminated within its record.
            std::string_view name(buffer + offset + 19);
            if (name != "." && name != "..") names.emplace_back(name);
            offset += recordLength;
        }
    }
    // Sorting makes the result independent of the order the kernel returns.
    std::sort(names.begin(), names.end());
    return true;
}

bool readHostNames(const std::string& directory, std::vector<std::string>& names) {
    names.clear();
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && readHostNames(fd.get(), names);
}

std::string findHostName(const std::string& directory, std::string_view component) {
    std::string exact(component);
    struct stat status {};
    // lstat lets an exact name match even when it is a link to nothing.
    if (::lstat(joinPath(directory, exact).c_str(), &status) == 0) return exact;
    std::vector<std::string> names;
    // An unreadable directory gives "", which hostPath treats as missing, keeping the case it was
    // given.
    if (!readHostNames(directory, names)) return {};
    std::string upper = upperAscii(component);
    // When two host names differ only in case, the first in sorted order wins.
    for (const std::string& name : names)
        if (upperAscii(name) == upper) return name;
    std::string dosName = dosUpper(component);
    std::vector<std::string> shorts = shortNames(names);
    // shortNames returns one name per host name at the same index.
    for (size_t i = 0; i < names.size(); ++i)
        if (shorts[i] == dosName) return names[i];
    return {};
}

HostFolder::HostFolder(std::string root, std::string label, bool isDriveRoot, ShortNameCache& cache,
                       NoticeLog& notices, int openRoot)
    : root_(std::move(root)),
      label_(std::move(label)),
      isDriveRoot_(isDriveRoot),
      cache_(cache),
      notices_(notices),
      openRoot_(openRoot) {}

HostFolder::~HostFolder() {
    if (openRoot_ >= 0) ::close(openRoot_);
}

std::optional<std::vector<FindEntry>> HostFolder::listDirectory(
    const std::vector<std::string>& directories) {
    // Each step opens the next directory relative to the last, so no path is looked up from
    // the root again, and a link on the way is refused by the kernel (O_NOFOLLOW).
    std::string path = root_;
    std::string where = label_;
    // A directory that was listed but cannot be read now: the walk would miss what it holds.
    auto readError = [&] {
        const char* why = std::strerror(errno);
        notices_.addReadError("Read error: " + (where.empty() ? readableHostText(path) : where) +
                              ": " + why);
        return std::nullopt;
    };
    // The descriptor given to the constructor is taken over by the first listing and openRoot_
    // becomes -1, so later listings reopen root_ by path.
    UniqueFd directory(std::exchange(openRoot_, -1));
    if (directory.get() < 0)
        directory = UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) return readError();
    struct stat status {};
    for (const std::string& wanted : directories) {
        auto names = cache_.lookup(path, directory.get(), status);
        if (!names) return readError();
        ptrdiff_t found = names->find(wanted);
        // A missing name is no read error: the search simply finds nothing and no notice is added.
        if (found < 0) return std::nullopt;
        const std::string& hostName = names->hostNames[found];
        directory = UniqueFd(::openat(directory.get(), hostName.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // `where` is extended before the notice, so it names the directory that could not be
        // opened.
        if (directory.get() < 0) {
            where += '\\' + wanted;
            return readError();
        }
        // `path` follows the descent so the cache lookup and notices name the host directory.
        if (path.back() != '/') path += '/';
        path += hostName;
        where += '\\';
        where += wanted;
    }
    // ".." of a directory opened from its parent is that parent, just looked at.
    struct stat parent = status;
    bool parentKnown = !directories.empty();
    auto names = cache_.lookup(path, directory.get(), status);
    if (!names) return readError();
    HostStampMemo stamps;
    std::vector<FindEntry> entries;
    entries.reserve(names->hostNames.size() + 2);
    // Only a drive's root leaves out "." and ".."; a folder opened as the current directory lists
    // them even at its top.
    if (!directories.empty() || !isDriveRoot_) {
        entries.push_back(dotEntry(".", &status));
        // At the top the parent was never opened; if ".." cannot be read, that entry gets date and
        // time 0.
        if (!parentKnown) parentKnown = ::fstatat(directory.get(), "..", &parent, 0) == 0;
        entries.push_back(dotEntry("..", parentKnown ? &parent : nullptr));
    }
    // Entries go in DOS order; one that describe rejects is removed again, so no half-filled entry
    // stays.
    for (size_t i : names->dosOrder) {
        FindEntry& entry = entries.emplace_back();
        if (describe(directory.get(), names->hostNames[i], where, stamps, entry))
            entry.name = names->shortNames[i];
        else
            entries.pop_back();
    }
    return entries;
}

FindEntry HostFolder::dotEntry(const char* name, const struct stat* status) {
    FindEntry entry;
    entry.name = name;
    entry.attributes = Directory;
    if (status != nullptr) setStamp(entry, *status);
    return entry;
}

// Fills in one entry from the host's status; false when DOS would not see it at all.
bool HostFolder::describe(int directory, const std::string& hostName, const std::string& where,
                          HostStampMemo& stamps, FindEntry& entry) {
    struct stat status {};
    const char* name = hostName.c_str();
    // An entry removed since the names were read is skipped without a notice.
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;  // gone since the listing
    if (S_ISLNK(status.st_mode)) {
        // A copy of the folder would hold the target file; directories could loop.
        if (::fstatat(directory, name, &status, 0) != 0) {
            notices_.add(where + "\\" + readableHostText(hostName) + ": link to nothing; left out");
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            notices_.add(where + "\\" + readableHostText(hostName) +
                         ": link to a directory; not followed");
            return false;
        }
    }
    if (S_ISDIR(status.st_mode)) {
        entry.attributes = Directory;
    } else if (S_ISREG(status.st_mode)) {
        entry.attributes = Archive;
        // Without the owner's write bit the file is read-only: mode 0444 gives Archive|ReadOnly,
        // 0x21.
        if (!(status.st_mode & S_IWUSR)) entry.attributes |= ReadOnly;
        entry.size = static_cast<uint64_t>(status.st_size);
    } else {
        entry.attributes = System;  // FIFOs, sockets and devices are not files to catalogue
    }
    // A dot-name such as ".cache" becomes Directory|Hidden, 0x12, and passesMask leaves it out
    // unless the mask asks for Hidden.
    if (hostName[0] == '.') entry.attributes |= Hidden;
    // The memo converts only when the modification time differs from the previous entry's.
    DosStamp stamp = stamps.convert(status.st_mtime);
    entry.date = stamp.date;
    entry.time = stamp.time;
    return true;
}

}  // namespace platform::dos
