// The DOS directory search walking a whole disc, beside a bare walk of the same disc:
// a host folder of 100,000 files in 5,000 directories against find(1), and an ISO image
// of 20,000 files against libiso9660's own readdir (iso_walk_bench).
// Run: disc_bench [FOLDER [IMAGE]]   (both made in a temporary folder when not given)

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/dos.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Tally {
    long files = 0, directories = 0;
    unsigned long long bytes = 0;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void touchFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, "x", 1);
        (void)ignored;
        ::close(fd);
    }
}

// 50 groups of 99 subdirectories (5,000 directories), 20 files in each: half with long
// names so that short names are made.
void makeFolder(const fs::path& root) {
    for (int group = 0; group < 50; ++group) {
        fs::path groupDir = root / ("Group number " + std::to_string(group));
        fs::create_directories(groupDir);
        for (int sub = 0; sub < 100; ++sub) {
            fs::path dir = sub == 99 ? groupDir : groupDir / ("d" + std::to_string(sub));
            fs::create_directories(dir);
            for (int file = 0; file < 20; ++file)
                touchFile(dir / (file % 2 ? "Long file name " + std::to_string(file) + ".text"
                                          : "F" + std::to_string(file) + ".TXT"));
        }
    }
}

// Directories of a real disc have long stopped changing; ours get a day-old time too.
void ageDirectories(const fs::path& root) {
    auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(root, dayAgo);
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_directory()) fs::last_write_time(item.path(), dayAgo);
}

// 200 directories of 100 files, mastered with genisoimage.
bool makeImage(const fs::path& work, const fs::path& image) {
    fs::path source = work / "isosrc";
    for (int dir = 0; dir < 200; ++dir) {
        fs::path path = source / ("D" + std::to_string(dir / 20)) / ("S" + std::to_string(dir));
        fs::create_directories(path);
        for (int file = 0; file < 100; ++file)
            touchFile(path / ("F" + std::to_string(file) + ".DAT"));
    }
    std::string command =
        "genisoimage -quiet -o '" + image.string() + "' '" + source.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

void dosWalk(const std::string& directory, Tally& tally) {
    auto search = platform::dos::services().findFirst(directory + "*.*", 0x31);
    if (!search) return;
    platform::dos::FindEntry entry;
    while (search->next(entry)) {
        if (entry.name[0] == '.') continue;
        if (entry.attributes & platform::dos::Directory) {
            ++tally.directories;
            dosWalk(directory + entry.name + "\\", tally);
        } else {
            ++tally.files;
            tally.bytes += entry.size;
        }
    }
}

// Lines a bare walk prints, one per entry; -1 when it cannot be run.
long linesOf(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    long lines = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) ++lines;
    ::pclose(pipe);
    return lines;
}

void report(const char* what, double seconds, const Tally& tally) {
    std::printf("  %-28s %8.3f s  %7ld files %6ld dirs  peak %ld KiB\n", what, seconds, tally.files,
                tally.directories, peakKilobytes());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work;
    if (argc < 3) {
        std::string pattern = (fs::temp_directory_path() / "disc-bench-XXXXXX").string();
        work = ::mkdtemp(pattern.data());
    }
    fs::path folder = argc > 1 ? fs::path(argv[1]) : work / "folder";
    fs::path image = argc > 2 ? fs::path(argv[2]) : work / "disc.iso";
    if (argc < 2) {
        auto start = Clock::now();
        makeFolder(folder);
        ageDirectories(folder);
        std::printf("made folder %s in %.1f s\n", folder.c_str(), secondsSince(start));
    }
    if (argc < 3 && !makeImage(work, image)) {
        std::fprintf(stderr, "genisoimage failed\n");
        return 1;
    }
    ::setenv("TALLISK_DRIVES", ("G=" + folder.string() + ",X=" + image.string()).c_str(), 1);

    std::printf("host folder %s\n", folder.c_str());
    Tally dos;
    auto start = Clock::now();
    dosWalk("G:\\", dos);
    report("DOS search walk", secondsSince(start), dos);
    start = Clock::now();
    long entries = linesOf("find '" + folder.string() + "'");
    double seconds = secondsSince(start);
    std::printf("  %-28s %8.3f s  %7ld entries\n", "find", seconds, entries);

    std::printf("ISO image %s\n", image.c_str());
    Tally isoDos;
    start = Clock::now();
    dosWalk("X:\\", isoDos);
    report("DOS search walk", secondsSince(start), isoDos);
    // The bare walk is its own program, beside this one.
    const fs::path walker = fs::absolute(argv[0]).parent_path() / "iso_walk_bench";
    start = Clock::now();
    entries = linesOf("'" + walker.string() + "' '" + image.string() + "'");
    seconds = secondsSince(start);
    std::printf("  %-28s %8.3f s  %7ld entries\n", "libiso9660 readdir walk", seconds, entries);

    if (!work.empty()) fs::remove_all(work);
    return 0;
}
