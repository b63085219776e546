// Appends catalogue-shaped records through the engine interface and compares the
// time with writing the same bytes (table and index) to plain files; prints peak
// memory and verifies the result with the table checker. Each side runs ROUNDS
// times, taken in turns, and its best time counts: a shared machine's stalls fall
// on single runs.
//
//   table_bench [COUNT] [--rounds ROUNDS] [--keep]

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/xbase_engine.h"
#include "platform/xbase/table.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The resident size (VmRSS) or its peak since the last reset (VmHWM), in KiB.
long residentKilobytes(const char* which) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(which, 0) == 0) return std::atol(line.c_str() + std::strlen(which) + 1);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Starts the peak afresh, so that it counts the engine and not the test data.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A file name like a CD's: eight characters from a scrambled counter.
void makeName(long i, char* name) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 8; ++k, x >>= 5) name[k] = letters[x % 36];
    std::memcpy(name + 8, ".DAT", 5);
}

// The values of the records, made before the clock starts: the bench times the
// engine, not the making of test data.
struct Values {
    std::vector<char> names;  // 13 bytes each, terminated
    std::vector<long> sizes;
};

Values makeValues(long count) {
    Values values;
    values.names.resize(static_cast<size_t>(count) * 13);
    values.sizes.resize(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        makeName(i, &values.names[static_cast<size_t>(i) * 13]);
        values.sizes[static_cast<size_t>(i)] = i * 37 % 9999999;
    }
    return values;
}

struct EngineTime {
    double appends = 0;  // the loop: four fields and an append per record
    double close = 0;    // remaining records, index sorted, written and synced
    double total() const { return appends + close; }
};

EngineTime engineAppend(const Values& values) {
    data::XbaseEngine& engine = data::xbaseEngine();
    data::FieldDefList fields(engine);
    fields.add("FILENAME", 'C', 12, 0);
    fields.add("PATH", 'C', 45, 0);
    fields.add("SIZE", 'N', 8, 0);
    fields.add("DATE", 'D', 1, 0);
    data::TagDefList tags(engine);
    tags.add("FILENAME", "FILENAME", nullptr, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    data::XbaseTable* table = data::createTable(engine, "BENCH.DBF", fields, &tags);
    if (!table) {
        std::fprintf(stderr, "cannot create the table\n");
        std::exit(1);
    }
    data::bufferAppends(table);  // as the check run fills a catalogue
    data::FieldValue name(data::fieldByName(table, "FILENAME")),
        path(data::fieldByName(table, "PATH")), size(data::fieldByName(table, "SIZE")),
        date(data::fieldByName(table, "DATE"));
    const size_t count = values.sizes.size();
    for (size_t i = 0; i < count; ++i) {
        data::appendStart(table);
        name.assign(&values.names[i * 13]);
        path.assign(i % 3 ? "\\SOFTWARE\\DRIVERS\\VIDEO" : "\\DOCS");
        size.assignLong(values.sizes[i]);
        date.assign("19960412");
        data::append(table);
    }
    EngineTime time;
    time.appends = seconds(start);
    data::closeTable(table);
    time.close = seconds(start) - time.appends;
    return time;
}

// The same bytes the engine left, written the way it writes them: the table a
// record at a time and the index a page at a time, each through a 1 MB buffer,
// the index synced before it is closed (as the engine syncs its index).
double plainWrite(uint64_t tableBytes, uint64_t indexBytes, uint32_t recordLength) {
    const auto start = std::chrono::steady_clock::now();
    auto put = [](const char* name, uint64_t bytes, size_t piece, bool sync) {
        FILE* out = std::fopen(name, "wb");
        if (!out) {
            std::fprintf(stderr, "cannot create %s\n", name);
            std::exit(1);
        }
        std::vector<char> buffer(1 << 20);
        std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
        std::vector<char> chunk(piece, 'x');
        for (uint64_t written = 0; written < bytes; written += piece)
            std::fwrite(chunk.data(), 1, std::min<uint64_t>(piece, bytes - written), out);
        std::fflush(out);
        if (sync) fsync(fileno(out));
        std::fclose(out);
    };
    put("PLAIN.DBF", tableBytes, recordLength, false);
    put("PLAIN.CDX", indexBytes, 512, true);
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    long count = 1000000;
    int rounds = 3;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            count = std::max(1L, std::atol(argv[i]));
    }
    char pattern[] = "/tmp/tallisk-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    if (chdir(dir.c_str()) != 0) return 1;

    const Values values = makeValues(count);
    EngineTime engineTime;
    double plainTime = 0;
    uint64_t tableBytes = 0, indexBytes = 0;
    long before = 0, peak = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const char* name : {"BENCH.DBF", "BENCH.CDX"}) std::filesystem::remove(name);
        if (round == 0) {
            resetPeak();
            before = residentKilobytes("VmRSS:");
        }
        const EngineTime engine = engineAppend(values);
        if (round == 0) peak = residentKilobytes("VmHWM:") - before;
        tableBytes = std::filesystem::file_size("BENCH.DBF");
        indexBytes = std::filesystem::file_size("BENCH.CDX");
        const double plain = plainWrite(tableBytes, indexBytes, 74);
        for (const char* name : {"PLAIN.DBF", "PLAIN.CDX"}) std::filesystem::remove(name);
        if (round == 0 || engine.total() < engineTime.total()) engineTime = engine;
        plainTime = round == 0 ? plain : std::min(plainTime, plain);
    }
    std::printf("records appended:        %ld (best of %d rounds)\n", count, rounds);
    std::printf("engine append + close:   %.3f s (%.0f records/s; appends %.3f s, close %.3f s)\n",
                engineTime.total(), count / engineTime.total(), engineTime.appends,
                engineTime.close);
    std::printf("plain write, same bytes: %.3f s (table %llu + index %llu bytes)\n", plainTime,
                static_cast<unsigned long long>(tableBytes),
                static_cast<unsigned long long>(indexBytes));
    std::printf("ratio engine / plain:    %.2f (target <= 2)\n", engineTime.total() / plainTime);
    std::printf(
        "peak memory:             %.1f MB (target < 100; over the %.1f MB resident before)\n",
        peak / 1024.0, before / 1024.0);

    std::string error;
    platform::xbase::OpenOptions options;
    options.writable = false;
    auto table = platform::xbase::Table::open(dir + "/BENCH.DBF", options, error);
    std::vector<std::string> problems;
    const bool ok = table && table->check(problems) && table->recordCount() == count;
    std::printf("check of the result:     %s\n", ok ? "OK" : "FAILED");
    for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
    if (!table) std::printf("  %s\n", error.c_str());
    if (keep) {
        std::printf("kept in %s (tallisk-tool check %s/BENCH.DBF)\n", dir.c_str(), dir.c_str());
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return ok ? 0 : 1;
}
