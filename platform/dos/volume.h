#pragma once
// A drive's directory tree as DOS shows it, whatever holds it (disc image, CD-ROM, folder).

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace platform::dos {

// Problems met while reading (corrupt disc, skipped link, names DOS cannot tell apart);
// kept for whoever reports them, the oldest dropped when nobody collects them.
class NoticeLog {
  public:
    void add(std::string notice);
    std::vector<std::string> take();

  private:
    static constexpr size_t kLimit = 1000;
    std::vector<std::string> notices_;
};

class Volume {
  public:
    virtual ~Volume() = default;
    // All entries of the directory reached through `directories` (upper-case DOS names from
    // the root), in DOS order; nothing when there is no such directory or it cannot be read.
    virtual std::optional<std::vector<FindEntry>> listDirectory(
        const std::vector<std::string>& directories) = 0;
};

}  // namespace platform::dos
