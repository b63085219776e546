#pragma once
// A drive's directory tree as DOS shows it, whatever holds it (disc image, CD-ROM, folder).

#include <cstdint>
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
    // A read that failed (an I/O error, a disc or folder gone) rather than something the
    // disc holds: what was listed is incomplete, and reading again may give the rest.
    void addReadError(std::string notice);
    // Counts a read error whose notice was already added.
    void countReadError() { ++readErrors_; }
    std::vector<std::string> take();
    uint64_t readErrors() const { return readErrors_; }

  private:
    static constexpr size_t kLimit = 1000;
    std::vector<std::string> notices_;
    uint64_t readErrors_ = 0;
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
