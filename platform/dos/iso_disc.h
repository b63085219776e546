#pragma once
// An ISO 9660 image file or CD-ROM device, read the way the DOS CD-ROM extensions read it:
// the primary volume descriptor's tree, records parsed by us from libiso9660's sector reads
// (its own listing shows Rock Ridge or Joliet names, converted times and no hidden flag).

#include <memory>
#include <string>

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
    std::optional<std::vector<iso::DirectoryEntry>> readDirectory(iso::Extent extent, bool isRoot,
                                                                  const std::string& where,
                                                                  NoticeLog& notices);

    _iso9660_s* iso_;
    char drive_;
    NoticeLog& notices_;
    iso::Extent root_;
    uint32_t volumeSectors_ = 0;
};

}  // namespace platform::dos
