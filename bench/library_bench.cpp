// tallisk-tool find and discs over a library of 1,000 catalogues of 2,000 files each,
// made through the engine, beside what reading the same files costs at least:
//   find *.DOC (reads every row)       against grep -c for a fixed string over the DBFs
//                                      (and find *.XYZ, which finds nothing, for the
//                                      reading alone);
//   find README* (through the tag)     against that scan, and against the floor that
//                                      separate files set: open each catalogue's index
//                                      and read one page of it;
//   discs (reads every row)            against the scan.
// Every side runs as a whole program, in turns, caches warm; the best of the rounds
// counts. Peak memory is each program's maximum resident size.
// Run: library_bench [CATALOGUES [FILES [ROUNDS]]]   (made in a temporary folder)
//      library_bench --floor DIR                    (the floor program itself)
//      library_bench --make DIR CATALOGUES FILES    (only makes the library, and keeps it)

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/disc_indexer.h"
#include "data/xbase_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 1e9;
    long peakKiB = 0;
    int status = -1;
};

// One program, its output thrown away; time from fork to exit, peak memory from wait4.
Run runProgram(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Opens each catalogue's index and reads its first page: what any search of separate
// catalogue files pays at least.
int floorProgram(const std::string& dir) {
    const std::string folder = dir + "/DISKINFO/";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 1;
    std::vector<std::string> indexes;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.ends_with(".CDX")) indexes.push_back(folder + name);
    }
    ::closedir(d);
    std::sort(indexes.begin(), indexes.end());
    char page[512];
    long total = 0;
    for (const std::string& path : indexes) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return 1;
        total += ::pread(fd, page, sizeof page, 0);
        ::close(fd);
    }
    std::printf("%ld\n", total);
    return 0;
}

void makeLibrary(int catalogues, int files) {
    data::TableHandle settings("CTL\\_GSET.DBF");
    settings.addField("XDISK_CMD", 'C', 120, 0);
    settings.addField("HIGHNDX", 'N', 6, 0);
    settings.create();
    data::appendStart(settings.engineTable);
    data::writeNumber(settings.field("HIGHNDX"), catalogues + 1);
    data::append(settings.engineTable);
    settings.close();

    data::TableHandle registry("CTL\\_CDNDX.DBF");
    registry.addField("ROOTDIR", 'M', 10, 0);
    registry.addField("NDXFILE", 'C', 12, 0);
    registry.create();
    data::TableHandle changers("CTL\\_MDC.DBF");
    changers.addField("DRIVELTR", 'C', 1, 0);
    changers.addField("DISKNUM", 'N', 3, 0);
    changers.addField("NDXFILE", 'C', 12, 0);
    changers.create();
    platform::dos::services().makeDirectory("DISKINFO");

    uint32_t seed = 1;
    char text[64];
    for (int c = 1; c <= catalogues; ++c) {
        const std::string name = catalogueNameFor(c);
        data::appendStart(registry.engineTable);
        registry.field("NDXFILE").assign(name.c_str());
        registry.memoField("ROOTDIR").assign(("DISC" + std::to_string(c) + "\r\n").c_str());
        data::append(registry.engineTable);
        // Nine discs in ten are in the changer.
        if (c % 10 != 0) {
            data::appendStart(changers.engineTable);
            changers.field("DRIVELTR").assign(c % 2 ? "E" : "F");
            data::writeNumber(changers.field("DISKNUM"), c % 999 + 1);
            changers.field("NDXFILE").assign(name.c_str());
            data::append(changers.engineTable);
        }

        data::TableHandle catalogue("DISKINFO\\" + name);
        catalogue.addField("FILENAME", 'C', 12, 0);
        catalogue.addField("PATH", 'C', 45, 0);
        catalogue.addField("SIZE", 'N', 8, 0);
        catalogue.addField("DATE", 'D', 1, 0);
        catalogue.addTag("FILENAME", "FILENAME", nullptr, 0, 0);
        catalogue.create();
        data::bufferAppends(catalogue.engineTable);
        data::FieldValue fileName(data::fieldByName(catalogue.engineTable, "FILENAME"));
        data::FieldValue path(data::fieldByName(catalogue.engineTable, "PATH"));
        data::FieldValue size(data::fieldByName(catalogue.engineTable, "SIZE"));
        data::FieldValue date(data::fieldByName(catalogue.engineTable, "DATE"));
        for (int f = 0; f < files; ++f) {
            seed = seed * 1103515245u + 12345u;
            // A few READMEs per disc, one file in twenty a document, the rest data.
            if (f % 500 == 7)
                std::snprintf(text, sizeof text, "README.%s", f % 1000 == 7 ? "TXT" : "1ST");
            else if (seed % 20 == 0)
                std::snprintf(text, sizeof text, "R%06u.DOC", seed % 1000000);
            else
                std::snprintf(text, sizeof text, "F%06u.DAT", seed % 1000000);
            data::appendStart(catalogue.engineTable);
            fileName.assign(text);
            std::snprintf(text, sizeof text, "\\DIR%02d\\SUB%03d\\", f / 100, f % 37);
            path.assign(text);
            data::writeNumber(size, seed % 5000000);
            std::snprintf(text, sizeof text, "19%02u%02u%02u", 90 + seed % 10, 1 + seed % 12,
                          1 + seed % 28);
            date.assign(text);
            data::append(catalogue.engineTable);
        }
        catalogue.close();
    }
    registry.close();
    changers.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--floor") return floorProgram(argv[2]);
    if (argc == 5 && std::string(argv[1]) == "--make") {
        fs::create_directories(fs::path(argv[2]) / "CTL");
        fs::current_path(argv[2]);
        makeLibrary(std::atoi(argv[3]), std::atoi(argv[4]));
        data::closeAllTables();
        return 0;
    }
    const int catalogues = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string tool = (fs::path(self).parent_path().parent_path() / "app" / "tallisk-tool");
    if (!fs::exists(tool)) {
        std::fprintf(stderr, "no %s\n", tool.c_str());
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "library-bench-XXXXXX").string();
    const fs::path work = ::mkdtemp(pattern.data());
    fs::create_directory(work / "CTL");
    fs::current_path(work);
    const auto start = Clock::now();
    makeLibrary(catalogues, files);
    data::closeAllTables();
    uintmax_t bytes = 0;
    std::vector<std::string> dbfs;
    for (const auto& e : fs::directory_iterator(work / "DISKINFO"))
        if (e.path().extension() == ".DBF") {
            bytes += e.file_size();
            dbfs.push_back(e.path().string());
        }
    std::sort(dbfs.begin(), dbfs.end());
    std::printf("library of %d catalogues x %d files made in %.1f s; %.1f MB of tables\n",
                catalogues, files, std::chrono::duration<double>(Clock::now() - start).count(),
                static_cast<double>(bytes) / 1e6);

    std::vector<std::string> grep{"/usr/bin/grep", "-c", "-F", ".DOC"};
    grep.insert(grep.end(), dbfs.begin(), dbfs.end());
    struct Side {
        const char* label;
        std::vector<std::string> args;
        Run best;
    };
    std::vector<Side> sides{
        {"grep -c -F .DOC over the DBFs", grep, {}},
        {"find *.DOC (scan)", {tool, "find", "*.DOC"}, {}},
        {"find *.XYZ (scan, no hits)", {tool, "find", "*.XYZ"}, {}},
        {"find README* (tag)", {tool, "find", "README*"}, {}},
        {"floor: open each index, read a page", {self, "--floor", work.string()}, {}},
        {"discs", {tool, "discs"}, {}},
    };
    // Warm the caches, then take turns.
    for (Side& side : sides) runProgram(side.args, work.string());
    for (int round = 0; round < rounds; ++round)
        for (Side& side : sides) {
            const Run run = runProgram(side.args, work.string());
            if (run.seconds < side.best.seconds) side.best.seconds = run.seconds;
            side.best.peakKiB = std::max(side.best.peakKiB, run.peakKiB);
            side.best.status = run.status;
        }
    for (const Side& side : sides)
        std::printf("  %-38s %8.4f s  peak %6ld KiB  exit %d\n", side.label, side.best.seconds,
                    side.best.peakKiB, side.best.status);
    const double grepTime = sides[0].best.seconds, scan = sides[1].best.seconds,
                 bare = sides[2].best.seconds, tag = sides[3].best.seconds,
                 floor = sides[4].best.seconds, discs = sides[5].best.seconds;
    long peak = 0;
    for (size_t i = 1; i < sides.size(); ++i)
        if (i != 4) peak = std::max(peak, sides[i].best.peakKiB);
    std::printf("  find *.DOC / grep -c       %5.2f  (target at most 1.5)\n", scan / grepTime);
    std::printf("  find *.XYZ / grep -c       %5.2f  (the reading alone, no lines to print)\n",
                bare / grepTime);
    std::printf("  find *.DOC / find README*  %5.2f  (target at least 2)\n", scan / tag);
    std::printf("  find README* / floor       %5.2f  (target at most 2)\n", tag / floor);
    std::printf("  discs / find *.DOC         %5.2f  (target at most 2)\n", discs / scan);
    std::printf("  largest peak of the tool   %ld KiB (target under 50 MB)\n", peak);

    fs::current_path(work.parent_path());
    fs::remove_all(work);
    return 0;
}
