#include "platform/dos/iso_disc.h"
#include "platform/byte_order.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/dos/code_page.h"
#include "platform/dos/iso_layout.h"

namespace platform::dos {
namespace {

// Larger than any real directory (a 2048-byte sector holds 40-odd records); a bigger
// length is a damaged record and would only make us read the whole disc.
constexpr uint32_t kMaxDirectoryLength = 64u << 20;

// Directories are mastered side by side: one read of 64 KB serves a run of them. The
// cache is dropped whole when full; a walk seldom comes back far.
constexpr uint32_t kChunkSectors = 32;
constexpr size_t kMaxChunks = 64;

// A disc with more directories than this forgets the extents it has seen and finds them
// again from the root.
constexpr size_t kMaxRememberedDirectories = 200000;

// libcdio prints "++ WARN" lines to stderr by default, over the text screen; our own checks
// say what went wrong instead.
void quietLog(cdio_log_level_t, const char[]) {}

void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(quietLog); });
}

std::string drivePrefix(char drive) {
    return std::string(1, drive) + ":";
}

}  // namespace

IsoDisc::IsoDisc(_iso9660_s* iso, char drive, NoticeLog& notices)
    : iso_(iso), drive_(drive), notices_(notices) {}

IsoDisc::~IsoDisc() {
    iso9660_close(iso_);
}

std::unique_ptr<IsoDisc> IsoDisc::open(const std::string& path, char drive, NoticeLog& notices) {
    silenceLibraryLog();
    iso9660_t* iso = iso9660_open(path.c_str());
    if (iso == nullptr) {
        // There is an image or a disc, but nothing on it can be read.
        notices.addReadError(drivePrefix(drive) + " no ISO 9660 disc readable in " +
                             readableHostText(path));
        return nullptr;
    }
    std::unique_ptr<IsoDisc> disc(new IsoDisc(iso, drive, notices));
    if (!disc->readPrimaryDescriptor()) {
        notices.addReadError(drivePrefix(drive) + " primary volume descriptor unreadable in " +
                             readableHostText(path));
        return nullptr;
    }
    return disc;
}

bool IsoDisc::readPrimaryDescriptor() {
    uint8_t sector[iso::kSectorSize];
    if (iso9660_iso_seek_read(iso_, sector, iso::kPrimaryDescriptorSector, 1) !=
        long{iso::kSectorSize})
        return false;
    if (sector[iso::kDescriptorType] != iso::kPrimaryDescriptor ||
        std::memcmp(sector + iso::kDescriptorId, "CD001", 5) != 0)
        return false;
    const uint8_t* root = sector + iso::kRootDirectoryRecord;
    root_ = {byte_order::get32(root + iso::kExtent), byte_order::get32(root + iso::kDataLength)};
    volumeSectors_ = byte_order::get32(sector + iso::kVolumeSpaceSize);
    return true;
}

std::optional<std::vector<iso::DirectoryEntry>> IsoDisc::readDirectory(iso::Extent extent,
                                                                       bool isRoot,
                                                                       const std::string& where,
                                                                       NoticeLog& notices) {
    auto unreadable = [&](const std::string& why) {
        notices.add("Corrupt disc: directory " + where + ": " + why);
        return std::nullopt;
    };
    if (extent.length == 0 || extent.length > kMaxDirectoryLength)
        return unreadable("length " + std::to_string(extent.length));
    uint32_t sectors = (extent.length + iso::kSectorSize - 1) / iso::kSectorSize;
    if (volumeSectors_ != 0 &&
        (extent.sector >= volumeSectors_ || sectors > volumeSectors_ - extent.sector))
        return unreadable("extent beyond the end of the volume");
    std::vector<uint8_t> data(size_t{sectors} * iso::kSectorSize);
    if (!readSectors(extent.sector, sectors, data.data())) {
        // Told on the disc's own log even for an ancestor: this is no old news.
        notices_.addReadError("Read error: directory " + where + ": cannot read sector " +
                              std::to_string(extent.sector));
        return std::nullopt;
    }
    return iso::parseDirectory(data.data(), extent.length, isRoot, where, notices);
}

bool IsoDisc::readSectors(uint32_t first, uint32_t count, uint8_t* into) {
    auto readDirect = [&] {
        return iso9660_iso_seek_read(iso_, into, first, count) ==
               static_cast<long>(size_t{count} * iso::kSectorSize);
    };
    if (count > kChunkSectors) return readDirect();
    while (count > 0) {
        const uint32_t chunk = first / kChunkSectors;
        auto cached = chunks_.find(chunk);
        if (cached == chunks_.end()) {
            const uint32_t start = chunk * kChunkSectors;
            uint32_t length = kChunkSectors;
            if (volumeSectors_ > start && volumeSectors_ - start < length)
                length = volumeSectors_ - start;
            std::vector<uint8_t> sectors(size_t{length} * iso::kSectorSize);
            // An image shorter than its volume (or a bad sector nearby) gets exact reads.
            if (iso9660_iso_seek_read(iso_, sectors.data(), start, length) !=
                static_cast<long>(sectors.size()))
                return readDirect();
            if (chunks_.size() >= kMaxChunks) chunks_.clear();
            cached = chunks_.emplace(chunk, std::move(sectors)).first;
        }
        const uint32_t offset = first - chunk * kChunkSectors;
        const uint32_t held = static_cast<uint32_t>(cached->second.size() / iso::kSectorSize);
        if (offset >= held) return readDirect();
        const uint32_t taken = std::min(count, held - offset);
        std::memcpy(into, cached->second.data() + size_t{offset} * iso::kSectorSize,
                    size_t{taken} * iso::kSectorSize);
        into += size_t{taken} * iso::kSectorSize;
        first += taken;
        count -= taken;
    }
    return true;
}

void IsoDisc::rememberSubdirectories(const std::string& path,
                                     const std::vector<iso::DirectoryEntry>& entries) {
    if (subdirectories_.size() >= kMaxRememberedDirectories) {
        subdirectories_.clear();
        owners_.clear();
    }
    for (const iso::DirectoryEntry& candidate : entries) {
        if (!(candidate.entry.attributes & Directory) || candidate.entry.name[0] == '.') continue;
        std::string childPath =
            path.empty() ? candidate.entry.name : path + '\\' + candidate.entry.name;
        owners_.emplace(candidate.extent.sector, childPath);
        // The first of two same-named entries is the one a search finds.
        subdirectories_.emplace(std::move(childPath), candidate.extent);
    }
}

std::optional<std::vector<FindEntry>> IsoDisc::listDirectory(
    const std::vector<std::string>& directories) {
    iso::Extent current = root_;
    std::string where = drivePrefix(drive_) + "\\";
    std::string path;                                   // "DATA\\OLD", the key of subdirectories_
    std::unordered_set<uint32_t> onPath{root_.sector};  // a record pointing back loops
    bool isRoot = true;
    // A walk passes through the same ancestors at every search; what is wrong with them is
    // reported when they themselves are listed.
    NoticeLog ancestorNotices;
    for (const std::string& wanted : directories) {
        std::string childPath = path.empty() ? wanted : path + '\\' + wanted;
        auto found = subdirectories_.find(childPath);
        if (found == subdirectories_.end()) {
            auto entries = readDirectory(current, isRoot, where, ancestorNotices);
            if (!entries) return std::nullopt;
            rememberSubdirectories(path, *entries);
            found = subdirectories_.find(childPath);
        }
        if (where.back() != '\\') where += '\\';
        where += wanted;
        if (found == subdirectories_.end()) return std::nullopt;
        if (!onPath.insert(found->second.sector).second) {
            notices_.add("Corrupt disc: directory " + where + " loops back; not followed");
            return std::nullopt;
        }
        // Directories reached by two ways would be walked once per way, and a few levels
        // of them multiply into a walk that never ends.
        if (auto owner = owners_.find(found->second.sector);
            owner != owners_.end() && owner->second != childPath) {
            notices_.add("Corrupt disc: directory " + where + " is also " + drivePrefix(drive_) +
                         "\\" + owner->second + "; not followed");
            return std::nullopt;
        }
        current = found->second;
        path = std::move(childPath);
        isRoot = false;
    }
    auto entries = readDirectory(current, isRoot, where, notices_);
    if (!entries) return std::nullopt;
    rememberSubdirectories(path, *entries);
    std::vector<FindEntry> result;
    result.reserve(entries->size());
    for (iso::DirectoryEntry& item : *entries) result.push_back(std::move(item.entry));
    return result;
}

}  // namespace platform::dos
