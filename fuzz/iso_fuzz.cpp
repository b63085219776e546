// libFuzzer entry: an ISO 9660 disc made from one input, walked as the check run walks it.
// The input is the disc from its volume descriptors on; the system area before them is
// blank on every disc, so the fuzzer does not spend its bytes there.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/iso_disc.h"

namespace {

constexpr size_t kSystemArea = 16 * 2048;
// A walk lists each directory once; a damaged disc must not list more than it has sectors.
constexpr size_t kMaxListings = 4096;

size_t walk(platform::dos::IsoDisc& disc, std::vector<std::string>& path, size_t listings) {
    auto entries = disc.listDirectory(path);
    if (!entries || ++listings > kMaxListings) return listings;
    for (const platform::dos::FindEntry& entry : *entries) {
        if (!(entry.attributes & platform::dos::Directory) || entry.name[0] == '.') continue;
        path.push_back(entry.name);
        listings = walk(disc, path, listings);
        path.pop_back();
    }
    return listings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("disc", 0);
    if (fd < 0) return 0;
    std::vector<uint8_t> image(kSystemArea + size);
    std::copy(data, data + size, image.begin() + kSystemArea);
    if (write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size())) {
        platform::dos::NoticeLog notices;
        if (auto disc =
                platform::dos::IsoDisc::open("/proc/self/fd/" + std::to_string(fd), 'X', notices)) {
            std::vector<std::string> path;
            if (walk(*disc, path, 0) > kMaxListings) __builtin_trap();
        }
    }
    close(fd);
    return 0;
}
