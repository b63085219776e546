// Damage another program (or a crash) leaves in a table's headers: a memo file
// whose next-free block lies far past its end, and a record count below the records
// the file holds. Neither may cost a memo or a record, nor grow a file by more than
// what is written; read back by our reader and by python3-dbf.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/xbase/layout.h"
#include "platform/xbase/table.h"
#include "table_test_support.h"

using namespace platform::xbase;
using namespace table_test;

namespace {

// A registry as the check run keeps it: a name and the root listing as a memo.
std::unique_ptr<Table> makeRegistry(const std::string& path,
                                    const std::vector<std::string>& listings, bool indexed) {
    std::string error;
    std::vector<TagDefinition> tags;
    // One tag named NDXFILE, on the NDXFILE field; without it the table has no index.
    if (indexed) tags.push_back({"NDXFILE", "NDXFILE", "", false, false});
    auto table =
        Table::create(path, {def("NDXFILE", 'C', 12), def("ROOTDIR", 'M', 10)}, tags, error);
    EXPECT_TRUE(table) << error;
    for (size_t i = 0; i < listings.size(); ++i) {
        std::vector<uint8_t> r(table->recordLength());
        table->blankRecord(r.data());
        // Names run CD000001.DBF, CD000002.DBF and so on. They are copied at byte 1, right after
        // the deletion flag, where the first field starts.
        const std::string name = "CD00000" + std::to_string(i + 1) + ".DBF";
        std::copy(name.begin(), name.end(), r.begin() + 1);
        // The memo is written first, so each appended record carries its memo's reference.
        EXPECT_TRUE(table->writeMemo(table->fields()[1], r.data(), listings[i], error)) << error;
        EXPECT_TRUE(table->append(r.data(), error)) << error;
    }
    return table;
}

std::unique_ptr<Table> openTable(const std::string& path, bool writable) {
    OpenOptions options;
    options.writable = writable;
    std::string error;
    auto table = Table::open(path, options, error);
    // Only records a failure, so a table that cannot be opened comes back null.
    EXPECT_TRUE(table) << path << ": " << error;
    return table;
}

// Returns 0 when stat fails.
uint64_t fileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Every record as "NAME|memo" by python3-dbf, which trusts the header's count.
std::string readByPythonDbf(const std::string& path) {
    // The codepage is given so python3-dbf decodes the bytes. Each CRLF is turned into '/' as
    // readByUs does, so the two outputs can be compared as strings.
    int status = 0;
    const std::string out = python(
        "import dbf\n"
        "t = dbf.Table(" +
            quote(path) +
            ", codepage='cp437'); t.open()\n"
            "for r in t:\n"
            "    print(r.ndxfile.rstrip() + '|' + r.rootdir.replace('\\r\\n', '/'))\n",
        &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

std::string readByUs(const std::string& path) {
    auto table = openTable(path, false);
    std::string text, error, memo;
    std::vector<uint8_t> r(table->recordLength());
    for (uint32_t n = 1; n <= table->recordCount(); ++n) {
        EXPECT_TRUE(table->read(n, r.data(), error)) << error;
        EXPECT_TRUE(table->readMemo(table->fields()[1], r.data(), memo, error)) << error;
        // The name is the 12 bytes after the deletion flag. If all of them are blank,
        // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole name is erased.
        std::string name(r.begin() + 1, r.begin() + 13);
        name.erase(name.find_last_not_of(' ') + 1);
        for (size_t at; (at = memo.find("\r\n")) != std::string::npos;) memo.replace(at, 2, "/");
        text += name + "|" + memo + "\n";
    }
    return text;
}

// The name is copied unpadded over the blanks blankRecord wrote, and the memo is written before
// the append.
void appendRegistration(Table& table, const std::string& name, const std::string& listing) {
    std::string error;
    std::vector<uint8_t> r(table.recordLength());
    table.blankRecord(r.data());
    std::copy(name.begin(), name.end(), r.begin() + 1);
    ASSERT_TRUE(table.writeMemo(table.fields()[1], r.data(), listing, error)) << error;
    ASSERT_TRUE(table.append(r.data(), error)) << error;
}

// Rewrites the whole file with one 32-bit word changed. Memo headers take it big-endian; the DBF
// record count takes it little-endian.
void putWord(const std::string& path, size_t at, uint32_t value, bool bigEndian) {
    std::vector<uint8_t> bytes = readBytes(path);
    if (bigEndian)
        layout::put32be(&bytes[at], value);
    else
        layout::put32(&bytes[at], value);
    writeBytes(path, bytes);
}

// Two listings whose lines end in CRLF; readers show each CRLF as '/'.
const std::vector<std::string> kListings = {"README.TXT6\r\n", "DATA0\r\nSETUP.EXE12345\r\n"};
const std::string kNewListing(300, 'L');

}  // namespace

// A next-free block pointer past the memo file's end must bring a warning on any open. Only a
// writable open repairs it, and only when it lies past the end. In every case the new memo goes at
// the true end, and the file grows by that memo alone.
TEST(TableRepair, MemoNextFreePastTheEndIsRepairedAndNewMemosGoAtTheEnd) {
    struct Case {
        const char* what;
        uint32_t nextFree;  // 0 stands for the file's own end
        int pastEnd;        // blocks past the end, added to the end; -1: the given value
        bool damaged;
    } cases[] = {
        {"huge", 0xFFFFFFF0u, -1, true},
        {"one block past the end", 0, 1, true},
        {"the end itself", 0, 0, false},
        {"back into the header", 1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("_CDNDX.DBF"), memo = dir.file("_CDNDX.FPT");
        makeRegistry(path, kListings, false).reset();
        const uint64_t sizeBefore = fileSize(memo);
        // The file's end in 64-byte blocks, rounded up: a 700-byte file gives (700 + 63) / 64 =
        // 11.
        const uint32_t end = static_cast<uint32_t>((sizeBefore + 63) / 64);
        const uint32_t nextFree =
            c.pastEnd < 0 ? c.nextFree : end + static_cast<uint32_t>(c.pastEnd);
        putWord(memo, layout::kFptNextFree, nextFree, true);

        // Reading only: said, nothing changed.
        const std::vector<uint8_t> damagedBytes = readBytes(memo);
        {
            auto table = openTable(path, false);
            const std::string warnings = joined(table->warnings());
            EXPECT_EQ(warnings.find("past the end of the file") != std::string::npos, c.damaged)
                << warnings;
        }
        // Opening read-only warned but wrote nothing.
        EXPECT_EQ(readBytes(memo), damagedBytes);

        auto table = openTable(path, true);
        const std::string warnings = joined(table->warnings());
        if (c.damaged) {
            EXPECT_NE(
                warnings.find("memo header gives block " + std::to_string(nextFree) +
                              " as the next free one, past the end of the file (" +
                              std::to_string(end) + " blocks); repaired to " + std::to_string(end)),
                std::string::npos)
                << warnings;
            EXPECT_TRUE(table->readOnlyReason().empty()) << table->readOnlyReason();
            // The writable open already rewrote the header, before any memo is added.
            EXPECT_EQ(layout::get32be(readBytes(memo).data()), end) << "header repaired at once";
        } else {
            EXPECT_EQ(warnings, "");
        }
        appendRegistration(*table, "CD000003.DBF", kNewListing);
        std::string error;
        ASSERT_TRUE(table->close(error)) << error;

        // Grown by the new memo alone (its 8-byte block header, padded to whole blocks).
        EXPECT_LE(fileSize(memo), uint64_t{end} * 64 + (8 + kNewListing.size() + 63) / 64 * 64);
        // After close, the header's next free block is the file's own end again.
        EXPECT_EQ(layout::get32be(readBytes(memo).data()), (fileSize(memo) + 63) / 64);
        const std::string expected =
            "CD000001.DBF|README.TXT6/\nCD000002.DBF|DATA0/SETUP.EXE12345/\n"
            "CD000003.DBF|" +
            kNewListing + "\n";
        EXPECT_EQ(readByUs(path), expected);
        EXPECT_EQ(readByPythonDbf(path), expected);
    }
}

// The header count is set below the records the file holds, or the end mark is replaced. Records
// after the stated count, before any end mark and not all zeros, are counted. A writable open also
// corrects the header. The appended record then follows them rather than overwriting them.
TEST(TableRepair, RecordsAfterTheHeadersCountAreCountedAndNeverOverwritten) {
    struct Case {
        const char* what;
        uint32_t stated;
        std::vector<uint8_t> tail;  // bytes put after the records (the end mark replaced)
        uint32_t counted;
        bool hidden;
    } cases[] = {
        {"one record hidden", 1, {0x1A}, 2, true},
        {"every record hidden", 0, {0x1A}, 2, true},
        {"count intact", 2, {0x1A}, 2, false},
        // After the end mark or as zeros, the bytes are no records.
        {"a record's length of bytes after the end mark", 2, std::vector<uint8_t>(1, 0x1A), 2,
         false},
        {"zeros after the records", 2, std::vector<uint8_t>(64, 0), 2, false},
    };
    // Case 3 becomes an end mark followed by 64 'x' bytes; they lie after the mark, so they are no
    // records.
    cases[3].tail.resize(1 + 64, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("_CDNDX.DBF");
        makeRegistry(path, kListings, false).reset();
        std::vector<uint8_t> bytes = readBytes(path);
        // A finished table ends with its 0x1A mark, which is removed here so the case's tail takes
        // its place.
        ASSERT_EQ(bytes.back(), 0x1A);
        bytes.pop_back();
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        layout::put32(&bytes[layout::kRecordCount], c.stated);
        writeBytes(path, bytes);

        {
            auto reader = openTable(path, false);
            EXPECT_EQ(reader->recordCount(), c.counted);
        }
        EXPECT_EQ(readBytes(path), bytes) << "a reader changes nothing";

        auto table = openTable(path, true);
        EXPECT_EQ(table->recordCount(), c.counted);
        const std::string warnings = joined(table->warnings());
        if (c.hidden) {
            // The warning names how many records were hidden: 2 − stated, so a stated count of 1
            // gives "1 more".
            EXPECT_NE(warnings.find("header says " + std::to_string(c.stated) +
                                    " records but the file holds " + std::to_string(2 - c.stated) +
                                    " more after them; counted, and the header's count repaired"),
                      std::string::npos)
                << warnings;
            // The header's count now matches the two records the file holds.
            EXPECT_EQ(layout::get32(readBytes(path).data() + layout::kRecordCount), 2u);
        } else {
            EXPECT_EQ(warnings, "");
        }
        // The new record must become record 3, after both original records, rather than land where
        // the header's count pointed.
        appendRegistration(*table, "CD000003.DBF", "NEW.TXT1\r\n");
        std::string error;
        ASSERT_TRUE(table->close(error)) << error;

        const std::string expected =
            "CD000001.DBF|README.TXT6/\nCD000002.DBF|DATA0/SETUP.EXE12345/\n"
            "CD000003.DBF|NEW.TXT1/\n";
        EXPECT_EQ(readByUs(path), expected);
        EXPECT_EQ(readByPythonDbf(path), expected);
    }
}

// With an index the hidden record is not counted, and the table opens read-only with a reason that
// gives the header's count. An append is refused, and after close neither the DBF nor its memo
// file has changed.
TEST(TableRepair, HiddenRecordsOfAnIndexedTableAreNotCountedAndNothingIsWritten) {
    TempDir dir;
    const std::string path = dir.file("_CDNDX.DBF");
    makeRegistry(path, kListings, true).reset();
    // The header now says one record, while the file still holds two.
    putWord(path, layout::kRecordCount, 1, false);
    const std::vector<uint8_t> data = readBytes(path), memo = readBytes(dir.file("_CDNDX.FPT"));

    auto table = openTable(path, true);
    EXPECT_EQ(table->recordCount(), 1u);
    EXPECT_NE(joined(table->warnings()).find("the file holds 1 more after them; not counted"),
              std::string::npos)
        << joined(table->warnings());
    EXPECT_NE(table->readOnlyReason().find("header says 1 records"), std::string::npos)
        << table->readOnlyReason();
    std::string error;
    std::vector<uint8_t> r(table->recordLength());
    table->blankRecord(r.data());
    EXPECT_FALSE(table->append(r.data(), error));
    EXPECT_NE(error.find("more after them"), std::string::npos) << error;
    // The close result is not checked; only the files' bytes, compared below, matter here.
    table->close(error);
    EXPECT_EQ(readBytes(path), data);
    EXPECT_EQ(readBytes(dir.file("_CDNDX.FPT")), memo);
}
