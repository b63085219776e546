// Records and memos are read ahead a window at a time: every change made through the
// table, or through another opening of it in the process, is seen by later reads.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xbase/file_system.h"
#include "platform/xbase/table.h"
#include "table_test_support.h"

using namespace platform::xbase;
using namespace table_test;

namespace {

// Sizes vary so memos straddle windows; every 500th is longer than a window.
std::string memoFor(uint32_t n) {
    // The memo size depends on n. Every 500th memo is 100000 characters; the rest are 50 + (n·37
    // mod 3000), so n = 601 gives 50 + 1237 = 1287. The appended number makes every memo unique.
    const size_t size = n % 500 == 0 ? 100000 : 50 + (n * 37) % 3000;
    return std::string(size, static_cast<char>('a' + n % 26)) + std::to_string(n);
}

// Takes field 0 up to its first space, so it returns a name only when the name has no blanks, as
// all names here do.
std::string nameOf(const Table& table, const std::vector<uint8_t>& r) {
    const FieldLayout& f = table.fields()[0];
    std::string text(r.begin() + f.offset, r.begin() + f.offset + f.length);
    return text.substr(0, text.find(' '));
}

// Blanks the whole field before copying, so a shorter name leaves no tail of the old one. The name
// is not truncated and must fit the field's 20 characters.
void setName(const Table& table, std::vector<uint8_t>& r, const std::string& name) {
    const FieldLayout& f = table.fields()[0];
    std::fill_n(r.begin() + f.offset, f.length, ' ');
    std::copy(name.begin(), name.end(), r.begin() + f.offset);
}

// The reads of every DBF file opened through it, by descriptor, in order.
class DataReads final : public FileSystem {
  public:
    // One logged read: which descriptor, where it started and how many bytes were asked for, which
    // is not necessarily how many came back.
    struct Read {
        int fd;
        off_t offset;
        size_t length;
    };
    // Only paths ending in ".DBF", in upper case, are tracked, so reads of the FPT memo file never
    // reach the log.
    int open(const std::string& path, int flags, mode_t mode) override {
        const int fd = real_.open(path, flags, mode);
        if (fd >= 0 && path.ends_with(".DBF")) tables.push_back(fd);
        return fd;
    }
    // Logged before the call is forwarded, so failed reads are logged too.
    ssize_t read(int fd, void* buffer, size_t length, off_t offset) override {
        if (std::find(tables.begin(), tables.end(), fd) != tables.end())
            reads.push_back({fd, offset, length});
        return real_.read(fd, buffer, length, offset);
    }
    ssize_t write(int fd, const void* buffer, size_t length, off_t offset) override {
        return real_.write(fd, buffer, length, offset);
    }
    int truncate(int fd, off_t length) override { return real_.truncate(fd, length); }
    int sync(int fd) override { return real_.sync(fd); }
    int close(int fd) override { return real_.close(fd); }
    int rename(const std::string& from, const std::string& to) override {
        return real_.rename(from, to);
    }
    int unlink(const std::string& path) override { return real_.unlink(path); }
    int syncFolder(const std::string& folder) override { return real_.syncFolder(folder); }

    std::vector<int> tables;  // DBF descriptors in the order they were opened
    // Every read of a tracked descriptor, in call order; the test clears it between checks.
    std::vector<Read> reads;

  private:
    // Each call, logged or not, is passed to the real POSIX file system, so tables behave exactly
    // as they would without the log.
    PosixFileSystem real_;
};

std::unique_ptr<Table> openTable(const std::string& path) {
    std::string error;
    auto table = Table::open(path, {}, error);
    if (!table) throw std::runtime_error(error.empty() ? "cannot open " + path : error);
    return table;
}

class TableReadAhead : public ::testing::Test {
  protected:
    static constexpr uint32_t kRecords = 3000;  // several windows of records

    // Builds SCAN.DBF with a NAME field and a NOTE memo, holding records R1 to R3000 with
    // memoFor(n). It is closed so that each test opens it fresh.
    void SetUp() override {
        std::string error;
        auto table = Table::create(path_, {def("NAME", 'C', 20), def("NOTE", 'M', 10)}, {}, error);
        ASSERT_TRUE(table) << error;
        std::vector<uint8_t> r(table->recordLength());
        for (uint32_t n = 1; n <= kRecords; ++n) {
            table->blankRecord(r.data());
            setName(*table, r, "R" + std::to_string(n));
            ASSERT_TRUE(table->writeMemo(table->fields()[1], r.data(), memoFor(n), error));
            ASSERT_TRUE(table->append(r.data(), error)) << error;
        }
        ASSERT_TRUE(table->close(error)) << error;
    }

    // Name and memo of record `n` as `table` reads them.
    std::pair<std::string, std::string> at(const Table& table, uint32_t n) {
        // Reads the record and then its memo, so both the record window and the memo window are
        // exercised.
        std::vector<uint8_t> r(table.recordLength());
        std::string memo, error;
        EXPECT_TRUE(table.read(n, r.data(), error)) << error;
        EXPECT_TRUE(table.readMemo(table.fields()[1], r.data(), memo, error)) << error;
        return {nameOf(table, r), memo};
    }

    // dir_ is declared before path_, so it is built first and path_ can ask it for a file name.
    TempDir dir_;
    std::string path_ = dir_.file("SCAN.DBF");
};

}  // namespace

// One opening scans every record while changes are made just ahead of it, through itself at 601
// and through a second opening at 1501. Each read must show the change. After that, an append that
// replaces the end mark must read back correctly, both before and after a reopen.
TEST_F(TableReadAhead, ScanSeesChangesThroughTheTableAndAnotherOpeningOfIt) {
    auto table = openTable(path_);
    auto other = openTable(path_);
    ASSERT_TRUE(table && other);
    std::string error;
    std::vector<uint8_t> r(table->recordLength());
    for (uint32_t n = 1; n <= kRecords; ++n) {
        // Just ahead of the scan, inside what it has read ahead.
        if (n == 600) {
            // When the scan reaches 600, record 601 is inside the window already read ahead; the
            // following read of it must not come from that stale copy.
            ASSERT_TRUE(table->read(601, r.data(), error));
            setName(*table, r, "OWN");
            ASSERT_TRUE(table->writeMemo(table->fields()[1], r.data(), "own memo", error));
            ASSERT_TRUE(table->write(601, r.data(), error)) << error;
        }
        if (n == 1500) {
            // Written through the other opening, which the scanning table's read-ahead knows
            // nothing of.
            ASSERT_TRUE(other->read(1501, r.data(), error));
            setName(*other, r, "OTHER");
            ASSERT_TRUE(other->write(1501, r.data(), error)) << error;
        }
        const auto [name, memo] = at(*table, n);
        const std::string wanted = n == 601 ? "OWN" : n == 1501 ? "OTHER" : "R" + std::to_string(n);
        ASSERT_EQ(name, wanted) << n;
        // Compares with ASSERT_TRUE, so a failure prints only n and not memos of up to 100000
        // characters.
        ASSERT_TRUE(memo == (n == 601 ? "own memo" : memoFor(n))) << n;
    }
    EXPECT_EQ(at(*table, 601).first, "OWN");  // back again, after the windows moved on
    // Closing the other opening leaves a single writer for the append that follows.
    other.reset();

    // Appended records overwrite the end mark the last window holds.
    table->blankRecord(r.data());
    setName(*table, r, "APPENDED");
    ASSERT_TRUE(table->writeMemo(table->fields()[1], r.data(), "new memo", error));
    ASSERT_TRUE(table->append(r.data(), error));
    // Read back before the flush, from the table's own state.
    EXPECT_EQ(at(*table, kRecords + 1).first, "APPENDED");
    ASSERT_TRUE(table->flush(error)) << error;
    // The last original record must be intact after the append took over the end-mark position.
    EXPECT_EQ(at(*table, kRecords).first, "R" + std::to_string(kRecords));
    EXPECT_EQ(at(*table, kRecords + 1),
              std::make_pair(std::string("APPENDED"), std::string("new memo")));
    ASSERT_TRUE(table->close(error)) << error;
    table = openTable(path_);
    // Both the other opening's change and the appended memo have reached the files.
    EXPECT_EQ(at(*table, 1501).first, "OTHER");
    EXPECT_EQ(at(*table, kRecords + 1).second, "new memo");
}

// Deleting the odd records (1, 3, … 2999) leaves 1500. After the pack, record n is the old record
// 2n, and its memo must move with it.
TEST_F(TableReadAhead, PackedTableReadsItsNewRecordsAndMemos) {
    auto table = openTable(path_);
    ASSERT_TRUE(table);
    std::string error;
    std::vector<uint8_t> r(table->recordLength());
    for (uint32_t n = 1; n <= kRecords; n += 2) {
        ASSERT_TRUE(table->read(n, r.data(), error));
        r[0] = '*';
        ASSERT_TRUE(table->write(n, r.data(), error));
    }
    ASSERT_TRUE(table->pack(error)) << error;
    ASSERT_EQ(table->recordCount(), kRecords / 2);
    for (uint32_t n = 1; n <= kRecords / 2; ++n)
        ASSERT_EQ(at(*table, n), std::make_pair("R" + std::to_string(2 * n), memoFor(2 * n))) << n;
}

// Record 3000 is read first so its window is the last one loaded. The DBF is then cut to 100
// records and the memo file to 600 bytes. Record 2000 lies in another window past the new end, so
// it must be fetched again and fail. Record 60 is still present, but its memo is gone.
TEST_F(TableReadAhead, FilesCutShortUnderAnOpenTableGiveReadErrors) {
    auto table = openTable(path_);
    ASSERT_TRUE(table);
    std::string error, memo;
    std::vector<uint8_t> r(table->recordLength());
    ASSERT_TRUE(table->read(kRecords, r.data(), error));
    std::filesystem::resize_file(path_, table->headerLength() + 100 * table->recordLength());
    std::filesystem::resize_file(dir_.file("SCAN.FPT"), 600);  // the first memo only
    EXPECT_FALSE(table->read(kRecords - 1000, r.data(), error));
    EXPECT_NE(error.find("end of file"), std::string::npos) << error;
    ASSERT_TRUE(table->read(60, r.data(), error)) << error;
    EXPECT_FALSE(table->readMemo(table->fields()[1], r.data(), memo, error));
    EXPECT_NE(error.find("end of file"), std::string::npos) << error;
}

TEST_F(TableReadAhead, WithoutReadAheadOnlyTheFirstBlockIsKeptAndItStaysCurrent) {
    DataReads files;
    // Installs the logging file system for both openings below, so both DBF descriptors get
    // tracked.
    FileSystemOverride use(files);
    OpenOptions scattered;
    scattered.readAhead = false;
    std::string error;
    auto table = Table::open(path_, scattered, error);
    ASSERT_TRUE(table) << error;
    auto other = openTable(path_);
    // tables[0] is the opening with read-ahead off, since it was opened first.
    ASSERT_EQ(files.tables.size(), 2u);
    const int fd = files.tables[0];
    // Returns that descriptor's reads and clears the whole log, the other opening's entries
    // included.
    auto readsOfTable = [&] {
        std::vector<std::pair<off_t, size_t>> out;
        for (const DataReads::Read& read : files.reads)
            if (read.fd == fd) out.emplace_back(read.offset, read.length);
        files.reads.clear();
        return out;
    };
    // The header came in one read of the first 4 KB.
    EXPECT_EQ(readsOfTable(), (std::vector<std::pair<off_t, size_t>>{{0, 4096}}));
    const uint32_t length = table->recordLength();
    // The number of whole records after the header in the first 4096 bytes. A 97-byte header with
    // 31-byte records, for example, would give (4096 − 97) / 31 = 128.
    const uint32_t inFirst = (4096 - table->headerLength()) / length;  // whole in the first 4 KB
    auto name = [&](uint32_t n) {
        std::vector<uint8_t> r(length);
        EXPECT_TRUE(table->read(n, r.data(), error)) << error;
        return nameOf(*table, r);
    };
    // Records inside the first block come from the copy kept at open, so no reads are made.
    for (const uint32_t n : {1u, 2u, inFirst}) EXPECT_EQ(name(n), "R" + std::to_string(n));
    EXPECT_TRUE(readsOfTable().empty());
    // Past it, every record is read by itself, exactly.
    for (const uint32_t n : {inFirst + 1, 2000u}) {
        EXPECT_EQ(name(n), "R" + std::to_string(n));
        // Each record past the first block is read by itself at headerLength + (n − 1)·length, for
        // exactly its length; record 2000, for example, starts 1999 records past the header.
        EXPECT_EQ(readsOfTable(), (std::vector<std::pair<off_t, size_t>>{
                                      {table->headerLength() + off_t{n - 1} * length, length}}));
    }

    // A change through another opening is seen; one through the table itself too.
    std::vector<uint8_t> r(length);
    ASSERT_TRUE(other->read(2, r.data(), error));
    setName(*other, r, "OTHER");
    ASSERT_TRUE(other->write(2, r.data(), error)) << error;
    // Record 2 lies in the kept first block, yet the change written by the other opening must
    // show.
    EXPECT_EQ(name(2), "OTHER");
    ASSERT_TRUE(table->read(3, r.data(), error));
    setName(*table, r, "OWN");
    ASSERT_TRUE(table->write(3, r.data(), error)) << error;
    // Drops the reads made so far, so only the two reads below are checked for going to the file.
    files.reads.clear();
    EXPECT_EQ(name(3), "OWN");
    EXPECT_EQ(name(2), "OTHER");
    // The kept block already holds both changes, the table's own write included, so neither read
    // touches the file.
    EXPECT_TRUE(readsOfTable().empty());
    ASSERT_TRUE(table->close(error)) << error;
    ASSERT_TRUE(other->close(error)) << error;
}
