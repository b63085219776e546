#pragma once
// An ISO 9660 image file or CD-ROM device, read the way the DOS CD-ROM extensions read it:
// the primary volume descriptor's tree, records parsed by us from libiso9660's sector reads
// (its own listing shows Rock Ridge or Joliet names, converted times and no hidden flag).

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/dos/iso_directory.h"
#include "platform/dos/volume.h"

extern "C" {
struct _iso9660_s;
}

namespace platform::dos {

class IsoDisc : public Volume {
  public:
    // Null, with a notice, when no ISO 9660 volume can be read there (no disc, not ISO 9660).
    static std::unique_ptr<IsoDisc> open(const std::string& path, char drive, NoticeLog& notices);
    ~IsoDisc() override;
    IsoDisc(const IsoDisc&) = delete;
    IsoDisc& operator=(const IsoDisc&) = delete;

    std::optional<std::vector<FindEntry>> listDirectory(
        const std::vector<std::string>& directories) override;

  private:
    IsoDisc(_iso9660_s* iso, char drive, NoticeLog& notices);
    bool readPrimaryDescriptor();
    bool readSectors(uint32_t first, uint32_t count, uint8_t* into);
    std::optional<std::vector<iso::DirectoryEntry>> readDirectory(iso::Extent extent, bool isRoot,
                                                                  const std::string& where,
                                                                  NoticeLog& notices);
    void rememberSubdirectories(const std::string& path,
                                const std::vector<iso::DirectoryEntry>& entries);

    _iso9660_s* iso_;
    char drive_;
    NoticeLog& notices_;
    iso::Extent root_;
    uint32_t volumeSectors_ = 0;
    // A walk lists every directory once but passes its ancestors at each search: their
    // extents ("DATA\\OLD" -> extent) and the sectors around them are kept while the
    // disc stays open.
    std::unordered_map<std::string, iso::Extent> subdirectories_;
    std::unordered_map<uint32_t, std::string> owners_;           // extent -> first path reaching it
    std::unordered_map<uint32_t, std::vector<uint8_t>> chunks_;  // chunk number -> sectors
};

}  // namespace platform::dos
