// Looking a disc up in a registry of 10,000 discs with 2 KB root listings, beside a
// plain sequential read of the registry's memo file: the lookup reads every listing
// once, so it should stay within a small factor of reading the file.
// Run: registry_bench [DISCS [ROUNDS]]   (the registry is made in a temporary folder)

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/disc_indexer.h"
#include "data/xbase_engine.h"
#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Seconds elapsed on the steady clock since start, as a fraction, so short lookups still show.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// About 2 KB: 60 root entries, each line unique to its disc.
std::string listingFor(int disc) {
    std::string listing;
    char line[64];
    for (int entry = 0; entry < 60; ++entry) {
        // Each line is 34 bytes for discs up to 8999 (35 once 1000 + disc has five digits), so 60
        // lines make about 2,040 bytes; the 64-byte buffer holds either, and 1000 + disc keeps
        // lines distinct even where disc % 10000 repeats.
        std::snprintf(line, sizeof line, "F%03d%04d.DAT%d03/15/9514:30:08\r\n", entry, disc % 10000,
                      1000 + disc);
        listing += line;
    }
    return listing;
}

// Writes the settings table first, then one registry record per disc numbered 1 to discs, so disc
// N's catalogue name and root listing sit in record N.
void makeRegistry(int discs) {
    data::TableHandle settings("CTL\\_GSET.DBF");
    settings.addField("XDISK_CMD", 'C', 120, 0);
    settings.addField("HIGHNDX", 'N', 6, 0);
    settings.create();
    data::appendStart(settings.engineTable);
    // One past the highest disc number appended below, e.g. 10001 for the default 10,000 discs.
    data::writeNumber(settings.field("HIGHNDX"), discs + 1);
    data::append(settings.engineTable);
    settings.close();

    data::TableHandle registry("CTL\\_CDNDX.DBF");
    registry.addField("ROOTDIR", 'M', 10, 0);
    registry.addField("NDXFILE", 'C', 12, 0);
    registry.create();
    for (int disc = 1; disc <= discs; ++disc) {
        // Each record is begun, filled through the field handles and then appended; the
        // assignments land in the record opened by appendStart.
        data::appendStart(registry.engineTable);
        registry.field("NDXFILE").assign(catalogueNameFor(disc).c_str());
        registry.memoField("ROOTDIR").assign(listingFor(disc).c_str());
        data::append(registry.engineTable);
    }
    registry.close();
}

// Every byte of the memo file, in 64 KiB reads.
long long readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    // An unopenable file yields -1 in place of a byte count.
    if (fd < 0) return -1;
    static char buffer[65536];
    long long total = 0;
    // Stops at end of file (0) or on a read error (-1); the static buffer is reused by every call.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) total += got;
    ::close(fd);
    return total;
}

template <typename Work>
double best(int rounds, Work work) {
    // The start value is returned unchanged when rounds is 0 or less.
    double fastest = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        fastest = std::min(fastest, secondsSince(start));
    }
    return fastest;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument makes atoi return 0.
    const int discs = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string pattern = (fs::temp_directory_path() / "registry-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in pattern's own buffer, which is why pattern is a
    // mutable string.
    const fs::path work = ::mkdtemp(pattern.data());
    fs::create_directory(work / "CTL");
    // The tables are named by relative DOS-style paths, so they are created under the temporary
    // folder.
    fs::current_path(work);

    auto start = Clock::now();
    makeRegistry(discs);
    const std::string memoPath = platform::dos::services().hostPath("CTL\\_CDNDX.FPT");
    std::printf("registry of %d discs made in %.2f s; memo file %lld bytes\n", discs,
                secondsSince(start), static_cast<long long>(fs::file_size(memoPath)));

    DiscIndexer indexer{data::TableHandle("CTL\\_MDC.DBF")};
    // The listing of the last disc appended, looked up below; it matches only that disc's record.
    const std::string last = listingFor(discs);
    std::string name;
    const double lookup = best(rounds, [&] { indexer.findCatalogue(last, name); });
    // The lookup counts as found only when it yields the name registered for that last disc.
    const bool found = name == catalogueNameFor(discs);
    const double plain = best(rounds, [&] { readWhole(memoPath); });

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  findCatalogue, last of %d      %8.4f s  (%s)\n", discs, lookup,
                found ? name.c_str() : "NOT FOUND");
    std::printf("  sequential read of the memo file %8.4f s\n", plain);
    // On Linux ru_maxrss is reported in KiB.
    std::printf("  ratio %.2f (target within 3)   peak %ld KiB\n", lookup / plain, usage.ru_maxrss);

    // Steps out of the folder before removing it.
    fs::current_path(work.parent_path());
    fs::remove_all(work);
    return found ? 0 : 1;
}
