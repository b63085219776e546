#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/code_page.h"
#include "platform/dos/command.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/host_folder.h"
#include "platform/dos/iso_disc.h"
#include "platform/dos/short_names.h"
#include "platform/dos/volume.h"

namespace platform::dos {
namespace {

// DOS leaves an entry out when it has a hidden, system, label or directory bit the caller
// did not ask for; read-only and archive never exclude anything.
bool passesMask(uint8_t attributes, uint8_t mask) {
    constexpr uint8_t kSelective = Hidden | System | VolumeLabel | Directory;
    return (attributes & kSelective & ~mask) == 0;
}

// The whole result is taken when the search starts, so searches never disturb each other.
class ListedSearch : public Search {
  public:
    explicit ListedSearch(std::vector<FindEntry> entries) : entries_(std::move(entries)) {}

    bool next(FindEntry& entry) override {
        if (position_ >= entries_.size()) return false;
        entry = std::move(entries_[position_++]);
        return true;
    }

  private:
    std::vector<FindEntry> entries_;
    size_t position_ = 0;
};

std::string joinHostPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

class HostServices : public DosServices {
  public:
    std::unique_ptr<Search> findFirst(std::string_view search, uint8_t attributeMask) override {
        std::optional<SearchPath> path = parseSearchPath(search);
        if (!path) return nullptr;
        std::unique_ptr<Volume> opened;
        Volume* volume = openVolume(path->drive, path->directories.empty(), opened);
        if (volume == nullptr) {
            // Below the root the disc was readable a moment ago: it went away mid-walk.
            // A drive not ready at its root is an empty drive, as DOS saw it.
            if (!path->directories.empty())
                notices_.addReadError("Read error: drive " + std::string(1, path->drive) +
                                      ": no longer ready");
            return nullptr;
        }
        const uint64_t readErrorsBefore = notices_.readErrors();
        std::optional<std::vector<FindEntry>> entries = volume->listDirectory(path->directories);
        if (!entries) {
            // A disc whose root cannot be listed (damaged) cannot be told from an empty one
            // by what a search returns: it counts as unreadable.
            if (path->drive != 0 && path->directories.empty() &&
                notices_.readErrors() == readErrorsBefore)
                notices_.countReadError();
            return nullptr;
        }
        const DosPattern pattern(path->filePattern);
        std::erase_if(*entries, [&](const FindEntry& entry) {
            return !passesMask(entry.attributes, attributeMask) ||
                   (!pattern.matchesEverything() && !pattern.matches(paddedName(entry.name)));
        });
        if (entries->empty()) return nullptr;
        return std::make_unique<ListedSearch>(std::move(*entries));
    }

    std::string hostPath(std::string_view dosPath) override {
        std::string_view rest;
        std::string path;
        if (char drive = splitDrive(dosPath, rest)) {
            std::optional<std::string> folder = mappedDrive(drive);
            struct stat status {};
            if (!folder || ::stat(folder->c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                return {};
            path = *folder;
        }
        bool resolving = true;  // once a component is missing, the rest is new as well
        for (const std::string& component : splitComponents(rest)) {
            std::string name;
            if (resolving) name = findHostName(path.empty() ? "." : path, component);
            if (name.empty()) {
                resolving = false;
                name = component;
            }
            path = joinHostPath(path, name);
        }
        return path.empty() ? "." : path;
    }

    bool fileExists(std::string_view dosPath) override {
        std::string path = hostPath(dosPath);
        struct stat status {};
        return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    }

    bool makeDirectory(std::string_view dosPath) override {
        std::string path = hostPath(dosPath);
        return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
    }

    int runCommand(std::string_view commandLine) override {
        image_ = {};  // a switching command may rewrite an image in place
        const CommandResult result = runInterpreter(commandLine);
        commandOutput_ = readableLines(result);
        return result.status;
    }
    std::vector<std::string> takeCommandOutput() override {
        return std::exchange(commandOutput_, {});
    }

    std::vector<std::string> takeNotices() override { return notices_.take(); }
    uint64_t readErrors() override { return notices_.readErrors(); }

  private:
    // An image file stays open between searches while it is the same file, unchanged:
    // a walk makes thousands of searches on one disc. A search of the root opens it
    // afresh (a disc is first looked at there; file times may be too coarse to show a
    // rewrite), and a device is opened every time, as its disc may have changed.
    struct OpenImage {
        char drive = 0;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{}, changed{};
        std::unique_ptr<IsoDisc> disc;

        bool same(char letter, const struct stat& status) const {
            return disc && drive == letter && device == status.st_dev && inode == status.st_ino &&
                   size == status.st_size && modified.tv_sec == status.st_mtim.tv_sec &&
                   modified.tv_nsec == status.st_mtim.tv_nsec &&
                   changed.tv_sec == status.st_ctim.tv_sec &&
                   changed.tv_nsec == status.st_ctim.tv_nsec;
        }
    };

    Volume* openImage(char drive, const std::string& target, const struct stat& status, bool atRoot,
                      std::unique_ptr<Volume>& opened) {
        if (!S_ISREG(status.st_mode)) {
            opened = IsoDisc::open(target, drive, notices_);
            return opened.get();
        }
        if (!atRoot && image_.same(drive, status)) return image_.disc.get();
        image_ = {};
        image_.disc = IsoDisc::open(target, drive, notices_);
        if (!image_.disc) return nullptr;
        image_.drive = drive;
        image_.device = status.st_dev;
        image_.inode = status.st_ino;
        image_.size = status.st_size;
        image_.modified = status.st_mtim;
        image_.changed = status.st_ctim;
        return image_.disc.get();
    }

    // Looked up afresh each time: a switching command may have re-pointed the mapping.
    Volume* openVolume(char drive, bool atRoot, std::unique_ptr<Volume>& opened) {
        if (drive == 0) {
            opened = std::make_unique<HostFolder>(".", "", false, names_, notices_);
            return opened.get();
        }
        std::optional<std::string> target = mappedDrive(drive);
        if (!target) return nullptr;
        std::string label = std::string(1, drive) + ":";
        // Most drives of a walk are folders: opened at once, the search starts from here.
        UniqueFd folder(::open(target->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() >= 0) {
            opened = std::make_unique<HostFolder>(*target, label, true, names_, notices_,
                                                  folder.release());
            return opened.get();
        }
        struct stat status {};
        if (::stat(target->c_str(), &status) != 0) {
            const char* why = std::strerror(errno);
            notices_.add(label + " not ready: " + readableHostText(*target) + ": " + why);
            return nullptr;
        }
        if (S_ISDIR(status.st_mode)) {
            opened = std::make_unique<HostFolder>(*target, label, true, names_, notices_);
            return opened.get();
        }
        // Opening a FIFO waits for a writer that never comes: only images and devices.
        if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode)) {
            notices_.add(label + " not ready: " + readableHostText(*target) +
                         ": not a disc image or device");
            return nullptr;
        }
        // A drive with no disc in it is not ready; a disc it cannot read is a read error.
        if (S_ISBLK(status.st_mode)) {
            UniqueFd probe(::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            if (probe.get() < 0 && (errno == ENOMEDIUM || errno == ENXIO || errno == ENODEV)) {
                notices_.add(label + " not ready: " + *target + ": " + std::strerror(errno));
                return nullptr;
            }
        }
        return openImage(drive, *target, status, atRoot, opened);
    }

    NoticeLog notices_;
    std::vector<std::string> commandOutput_;
    ShortNameCache names_;
    OpenImage image_;
};

std::unique_ptr<DosServices>& installed() {
    static std::unique_ptr<DosServices> services = std::make_unique<HostServices>();
    return services;
}

}  // namespace

void NoticeLog::add(std::string notice) {
    if (notices_.size() >= kLimit) notices_.erase(notices_.begin());
    notices_.push_back(std::move(notice));
}

void NoticeLog::addReadError(std::string notice) {
    ++readErrors_;
    add(std::move(notice));
}

std::vector<std::string> NoticeLog::take() {
    return std::exchange(notices_, {});
}

DosServices& services() {
    return *installed();
}

void installServices(std::unique_ptr<DosServices> replacement) {
    installed() = replacement ? std::move(replacement) : std::make_unique<HostServices>();
}

}  // namespace platform::dos
