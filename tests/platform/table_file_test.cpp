// DBF and memo files: exact layout of created tables, round trips through the
// independent readers, foreign tables, damaged files and packing.

#include <sys/resource.h>

#include <csignal>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xbase/layout.h"
#include "platform/xbase/table.h"
#include "table_test_support.h"

using namespace platform::xbase;
using namespace table_test;

namespace {

// DATE is requested with width 1, yet the layout test expects 8 in its descriptor, so a D field is
// written 8 wide whatever width is asked for. That gives a record length of 1 + 12 + 45 + 8 + 8 =
// 74.
std::vector<FieldLayout> catalogueFields() {
    return {def("FILENAME", 'C', 12), def("PATH", 'C', 45), def("SIZE", 'N', 8),
            def("DATE", 'D', 1)};
}

// Fills a record from field texts given in field order (blank-padded).
std::vector<uint8_t> record(const Table& table, const std::vector<std::string>& values,
                            bool deleted = false) {
    // blankRecord fills every field first, so fields past the end of values, and the tail of each
    // shorter text, stay blank. Byte 0 is the deletion flag, '*' or ' '. values must not outnumber
    // the table's fields, since each index is used on fields() directly.
    std::vector<uint8_t> r(table.recordLength());
    table.blankRecord(r.data());
    r[0] = deleted ? '*' : ' ';
    for (size_t i = 0; i < values.size(); ++i) {
        const FieldLayout& f = table.fields()[i];
        // Texts longer than the field are cut to its width. For example, "R1" in an 8-wide NAME
        // becomes "R1" followed by six blanks from blankRecord.
        std::copy_n(values[i].begin(), std::min<size_t>(values[i].size(), f.length),
                    r.begin() + f.offset);
    }
    return r;
}

std::string fieldText(const Table& table, const std::vector<uint8_t>& r, const char* name) {
    // findField's index is used unchecked, so the name must exist in the table.
    const FieldLayout& f = table.fields()[static_cast<size_t>(table.findField(name))];
    std::string text(r.begin() + f.offset, r.begin() + f.offset + f.length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Throws instead of returning null, so a failed open ends the test with the table's own reason, or
// with the path when no reason was given. Tables open writable unless asked otherwise.
std::unique_ptr<Table> openOrFail(const std::string& path, bool writable = true) {
    OpenOptions options;
    options.writable = writable;
    std::string error;
    auto table = Table::open(path, options, error);
    if (!table) throw std::runtime_error(error.empty() ? "cannot open " + path : error);
    return table;
}

}  // namespace

TEST(TableCreate, CatalogueTableHasTheDbase3LayoutByteForByte) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("CD000001.DBF");
    // The field list is empty, so no index tags are requested.
    ASSERT_TRUE(Table::create(path, catalogueFields(), {}, error)) << error;
    const std::vector<uint8_t> bytes = readBytes(path);
    // 162 = 32 header bytes + 4 descriptors of 32 bytes + the 0x0D terminator + the 0x1A
    // end-of-file mark.
    ASSERT_EQ(bytes.size(), 162u);  // header, no records, end mark
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    EXPECT_EQ(bytes[0], 0x03);
    // tm_year already counts from 1900, so a year such as 2024 is stored as 124, which fits the
    // byte.
    EXPECT_EQ(bytes[1], today.tm_year);  // years since 1900
    EXPECT_EQ(bytes[2], today.tm_mon + 1);
    EXPECT_EQ(bytes[3], today.tm_mday);
    EXPECT_EQ(layout::get32(&bytes[4]), 0u);
    // The header length of 161 is the 160 bytes of header and descriptors plus the terminator.
    // Record length 74 is the deletion flag plus the four field widths.
    EXPECT_EQ(layout::get16(&bytes[8]), 161u);
    EXPECT_EQ(layout::get16(&bytes[10]), 74u);
    // Bytes 12 to 27 must be zero, and byte 28 must be zero for a table created without tags.
    for (int i = 12; i < 28; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
    EXPECT_EQ(bytes[28], 0);
    struct Expected {
        const char* name;
        char type;
        uint32_t offset;
        uint8_t width;
    } expected[] = {{"FILENAME", 'C', 1, 12},
                    {"PATH", 'C', 13, 45},
                    {"SIZE", 'N', 58, 8},
                    {"DATE", 'D', 66, 8}};
    for (size_t i = 0; i < 4; ++i) {
        // Descriptors start at byte 32 and each takes 32 bytes. The name is NUL-terminated and
        // zero-padded to 11 bytes, then come the type at 11, the field's offset within the record
        // at 12, the width at 16 and the decimals at 17.
        const uint8_t* d = &bytes[32 + 32 * i];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d)), expected[i].name);
        // Every byte after the name, up to byte 10, must be zero, not only the first one.
        for (size_t k = std::string(expected[i].name).size(); k < 11; ++k) EXPECT_EQ(d[k], 0);
        EXPECT_EQ(d[11], expected[i].type);
        EXPECT_EQ(layout::get32(d + 12), expected[i].offset);
        EXPECT_EQ(d[16], expected[i].width);
        EXPECT_EQ(d[17], 0);
    }
    EXPECT_EQ(bytes[160], 0x0D);
    EXPECT_EQ(bytes[161], 0x1A);
}

TEST(TableCreate, WideCharacterFieldKeepsItsHighByteInTheDecimals) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("WIDE.DBF");
    ASSERT_TRUE(Table::create(path, {def("XDISK_CMD", 'C', 300), def("N", 'N', 6, 2)}, {}, error));
    const std::vector<uint8_t> bytes = readBytes(path);
    // 300 does not fit the width byte, so it is split as 300 = 1 × 256 + 44: the low byte 44 goes
    // in the width and the high byte 1 goes in the decimals byte.
    EXPECT_EQ(bytes[32 + 16], 300 % 256);
    EXPECT_EQ(bytes[32 + 17], 1);
    // The high-byte trick applies only to C fields; N keeps its real decimal count.
    EXPECT_EQ(bytes[64 + 17], 2);  // decimals of N stay decimals
    auto table = openOrFail(path);
    EXPECT_EQ(table->fields()[0].length, 300u);
    // After reopening, the width is rebuilt as 300, and the record length is 1 + 300 + 6 = 307.
    EXPECT_EQ(table->recordLength(), 307u);
}

TEST(TableCreate, RefusesDefinitionsItCannotWrite) {
    TempDir dir;
    // In order, the cases are: no fields, width 0, an N field wider than 20, an unknown type, two
    // names that differ only in case, and an empty name.
    const std::vector<std::vector<FieldLayout>> cases = {
        {},
        {def("A", 'C', 0)},
        {def("A", 'N', 21)},
        {def("A", 'X', 4)},
        {def("A", 'C', 4), def("a", 'C', 4)},
        {def("", 'C', 4)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string error;
        EXPECT_FALSE(Table::create(dir.file("BAD.DBF"), cases[i], {}, error)) << "case " << i;
        EXPECT_FALSE(error.empty());
        // A refused definition must leave no file behind, so each case starts from a missing
        // BAD.DBF.
        EXPECT_FALSE(fileExists(dir.file("BAD.DBF"))) << "case " << i;
    }
}

TEST(TableMemo, FoxPro2MemoTableRoundTripsAndGrownMemoMovesToNewBlocks) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("_CDNDX.DBF");
    auto table = Table::create(path, {def("ROOTDIR", 'M', 1), def("NDXFILE", 'C', 12)}, {}, error);
    ASSERT_TRUE(table) << error;
    // A table with an M field gets version byte 0xF5, and its memo field is stored 10 wide even
    // though width 1 was asked for.
    EXPECT_EQ(table->version(), 0xF5);
    EXPECT_EQ(table->fields()[0].length, 10u);
    // The long one spans several read-ahead windows.
    const std::vector<std::string> memos = {"SHORT", std::string(200, 'x') + "\r\nEND", "",
                                            std::string(70000, 'L') + "TAIL"};
    for (size_t i = 0; i < memos.size(); ++i) {
        auto r = record(*table, {"", "CD00000" + std::to_string(i + 1) + ".DBF"});
        // writeMemo stores the text in the memo file and puts the block pointer into the record
        // buffer, so it must run before append copies that buffer.
        ASSERT_TRUE(table->writeMemo(table->fields()[0], r.data(), memos[i], error)) << error;
        ASSERT_TRUE(table->append(r.data(), error)) << error;
    }
    ASSERT_TRUE(table->close(error)) << error;

    const std::vector<uint8_t> fpt = readBytes(dir.file("_CDNDX.FPT"));
    ASSERT_GE(fpt.size(), 512u);
    // The memo header holds big-endian values. The block size is 64 at offset 6, and the next free
    // block is at offset 0. Because the next free block × 64 equals the file size, the file ends
    // exactly where the next memo would go.
    EXPECT_EQ(layout::get16be(&fpt[6]), 64u);
    EXPECT_EQ(layout::get32be(&fpt[0]) * 64, fpt.size());

    table = openOrFail(path);
    std::vector<uint8_t> r(table->recordLength());
    std::string text;
    for (uint32_t n = 1; n <= memos.size(); ++n) {
        ASSERT_TRUE(table->read(n, r.data(), error));
        ASSERT_TRUE(table->readMemo(table->fields()[0], r.data(), text, error)) << error;
        EXPECT_EQ(text, memos[n - 1]);
        // Compared in place: the same text, and texts that differ in length or late on.
        std::string changedLast = memos[n - 1];
        // For the empty memo, changedLast stays empty and so equal to the memo, which the
        // expectation below allows for.
        if (!changedLast.empty()) changedLast.back() = '?';
        for (const std::string& other :
             {memos[n - 1], memos[n - 1] + "x", changedLast, std::string(), std::string("SHORT")}) {
            bool equal = false;
            ASSERT_TRUE(table->memoEquals(table->fields()[0], r.data(), other, equal, error))
                << error;
            EXPECT_EQ(equal, other == memos[n - 1])
                << "memo " << n << " against " << other.size() << " bytes";
        }
    }
    ASSERT_TRUE(table->read(1, r.data(), error));
    // The first memo starts at block 8, which is 8 × 64 = 512, the first byte after the memo
    // header. The pointer is stored as 10 right-aligned digits.
    EXPECT_EQ(fieldText(*table, r, "ROOTDIR"), "         8");
    const std::string grown(500, 'g');
    ASSERT_TRUE(table->writeMemo(table->fields()[0], r.data(), grown, error));
    // 500 bytes no longer fit the blocks "SHORT" used, so the text is written to blocks past block
    // 8 and the pointer in the buffer changes. write then stores that buffer as record 1.
    EXPECT_GT(std::stoul(fieldText(*table, r, "ROOTDIR")), 8u);
    ASSERT_TRUE(table->write(1, r.data(), error));
    ASSERT_TRUE(table->close(error));
    table = openOrFail(path);
    ASSERT_TRUE(table->read(1, r.data(), error));
    ASSERT_TRUE(table->readMemo(table->fields()[0], r.data(), text, error));
    EXPECT_EQ(text, grown);
    // A record rebuilt by hand with the old pointer shows that the earlier blocks were neither
    // reused nor cleared.
    std::vector<uint8_t> old = record(*table, {"         8"});
    ASSERT_TRUE(table->readMemo(table->fields()[0], old.data(), text, error));
    EXPECT_EQ(text, "SHORT");  // the old blocks were left alone
}

TEST(TableReaders, TablesWeWriteReadTheSameInPerlXBaseAndPythonDbf) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("MIXED.DBF");
    auto table = Table::create(path,
                               {def("NAME", 'C', 10), def("QTY", 'N', 6, 2), def("BORN", 'D', 8),
                                def("OK", 'L', 1), def("NOTES", 'M', 10)},
                               {}, error);
    ASSERT_TRUE(table) << error;
    const std::vector<std::vector<std::string>> rows = {{"ALPHA", "  1.50", "19991231", "T"},
                                                        {"BETA", "-12.25", "20240229", "F"}};
    const std::vector<std::string> notes = {"first memo", "second\r\nline"};
    for (size_t i = 0; i < rows.size(); ++i) {
        // The second row (i == 1) is written with the deletion flag set.
        auto r = record(*table, rows[i], i == 1);
        ASSERT_TRUE(table->writeMemo(table->fields()[4], r.data(), notes[i], error));
        ASSERT_TRUE(table->append(r.data(), error)) << error;
    }
    ASSERT_TRUE(table->close(error));

    int status = 0;
    const std::string perl = run("dbf_dump --fs '|' " + quote(path), &status);
    EXPECT_EQ(status, 0) << perl;
    // dbf_dump leaves deleted records out.
    EXPECT_EQ(perl, "ALPHA|1.5|19991231|1|first memo\n");

    const std::string py = python(
        "import dbf\n"
        "t = dbf.Table('" +
            path +
            "'); t.open()\n"
            "print(len(t), t.field_names)\n"
            "for r in t:\n"
            "    print(repr(r.name.rstrip()), r.qty, r.born, r.ok, repr(r.notes), "
            "dbf.is_deleted(r))\n",
        &status);
    EXPECT_EQ(status, 0) << py;
    // The dbf module counts the deleted row, reports field names in lower case and flags BETA as
    // deleted. 2024-02-29 checks that a leap day survives.
    EXPECT_EQ(py,
              "2 ['name', 'qty', 'born', 'ok', 'notes']\n"
              "'ALPHA' 1.5 1999-12-31 True 'first memo' False\n"
              "'BETA' -12.25 2024-02-29 False 'second\\r\\nline' True\n");
}

TEST(TableReaders, TablesWrittenByPythonDbfOpen) {
    struct Case {
        const char* type;
        uint8_t version;
    } cases[] = {{"db3", 0x83}, {"fp", 0xF5}, {"vfp", 0x30}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("PY.DBF");
        int status = 0;
        const std::string out = python(
            "import dbf, datetime\n"
            "t = dbf.Table('" +
                path +
                "', 'name C(10); qty N(5,0); born D; ok L; notes M', "
                "dbf_type='" +
                c.type +
                "'); t.open(dbf.READ_WRITE)\n"
                "t.append(('ONE', 12, datetime.date(2001, 2, 3), True, 'memo one'))\n"
                "t.append(('TWO', -7, None, False, 'memo two is a little longer'))\n"
                "t.close()\n",
            &status);
        ASSERT_EQ(status, 0) << c.type << ": " << out;
        // Tables open writable by default, so a foreign table must also be accepted for writing.
        auto table = openOrFail(path);
        ASSERT_TRUE(table) << c.type;
        EXPECT_EQ(table->version(), c.version) << c.type;
        ASSERT_EQ(table->recordCount(), 2u) << c.type;
        std::vector<uint8_t> r(table->recordLength());
        std::string error, memo;
        ASSERT_TRUE(table->read(2, r.data(), error)) << error;
        EXPECT_EQ(fieldText(*table, r, "NAME"), "TWO") << c.type;
        // QTY is N(5,0), so -7 is stored right-aligned in five characters.
        EXPECT_EQ(fieldText(*table, r, "QTY"), "   -7") << c.type;
        // The field is looked up as "notes" in lower case, and findField must resolve it whatever
        // case the writer stored.
        const FieldLayout& notes = table->fields()[static_cast<size_t>(table->findField("notes"))];
        ASSERT_TRUE(table->readMemo(notes, r.data(), memo, error)) << c.type << ": " << error;
        EXPECT_EQ(memo, "memo two is a little longer") << c.type;
    }
}

TEST(TableReaders, EveryForeignSampleTableOpensAndReads) {
    REQUIRE_FOREIGN_SAMPLES();
    struct Case {
        const char* set;
        const char* file;
        uint32_t records;
        uint32_t deleted;
        size_t fields;
        const char* firstValue;  // first field of record 1, trailing blanks dropped
    } cases[] = {
        {"fox-rooms", "rooms.dbf", 42, 0, 2, " None"},
        {"harbour-cotacao", "cotacao.dbf", 2080, 0, 3, "01"},
        {"vfp-dbc-calls", "calls.dbf", 16, 0, 6, "\x01\x00\x00\x00"},
        {"vfp-dbc-calls", "contacts.dbf", 5, 0, 29, "\x01\x00\x00\x00"},
        {"vfp-dbc-calls", "setup.dbf", 3, 0, 2, "CALLS"},
        {"vfp-dbc-calls", "types.dbf", 2, 0, 2, "\x01\x00\x00\x00"},
        {"vfp-dbc-calls", "FOXPRO-DB-TEST.DBC", 58, 2, 8, "\x01\x00\x00\x00"},
        {"vfp-cp936-app", "DEFAPATH.DBF", 1, 0, 8, "BXYZ"},
        {"vfp-cp936-app", "Mast.DBF", 9, 0, 3, "SO001"},
        {"vfp-cp936-app", "TmpPackBom.DBF", 0, 0, 39, nullptr},
        {"vfp-cp936-app", "dtl.DBF", 9, 1, 8, "001"},
        {"vfp-cp936-app", "setpath.DBF", 90, 70, 8, "T"},
        {"vfp-cp936-app", "tblAddress.DBF", 16, 1, 7, "TEXT2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + "/" + c.file);
        // Sample tables are opened read-only, so the fixtures are never changed.
        auto table = openOrFail(fixture(c.set, c.file), false);
        EXPECT_EQ(table->recordCount(), c.records);
        EXPECT_EQ(table->fields().size(), c.fields);
        std::vector<uint8_t> r(table->recordLength());
        std::string error, memo;
        uint32_t deleted = 0;
        for (uint32_t n = 1; n <= table->recordCount(); ++n) {
            ASSERT_TRUE(table->read(n, r.data(), error)) << error;
            // A record counts as deleted when its first byte is '*'.
            deleted += r[0] == '*';
            for (const FieldLayout& f : table->fields()) {
                // Every memo of every record is read, so any pointer that cannot be followed fails
                // the test at its record number.
                if (Table::isMemoField(f)) {
                    EXPECT_TRUE(table->readMemo(f, r.data(), memo, error)) << n << ": " << error;
                }
            }
        }
        EXPECT_EQ(deleted, c.deleted);
        if (c.firstValue) {
            ASSERT_TRUE(table->read(1, r.data(), error));
            const FieldLayout& f = table->fields()[0];
            std::string text(r.begin() + f.offset, r.begin() + f.offset + f.length);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            // For an 'I' field the expected bytes contain zeros, and building a string from the
            // char pointer alone would stop at the first zero. The length is therefore given as 4
            // explicitly.
            EXPECT_EQ(text, std::string(c.firstValue,
                                        f.type == 'I' ? 4 : std::string(c.firstValue).size()));
        }
    }
}

TEST(TableReaders, ForeignMemosReadWithTheirBinaryPointersAndCompanionCase) {
    REQUIRE_FOREIGN_SAMPLES();
    struct Case {
        const char* set;
        const char* file;
        const char* field;
        uint32_t record;
        const char* prefix;
    } cases[] = {
        {"vfp-dbc-calls", "calls.dbf", "NOTES", 1, "Nancy told me about their blends. Thin"},
        {"vfp-dbc-calls", "calls.dbf", "NOTES", 2, "Usual monthly order."},
        {"vfp-cp936-app", "dtl.DBF", "MEMO", 1, "This is just for test."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " record " + std::to_string(c.record));
        auto table = openOrFail(fixture(c.set, c.file), false);
        ASSERT_TRUE(table);
        std::vector<uint8_t> r(table->recordLength());
        std::string error, memo;
        ASSERT_TRUE(table->read(c.record, r.data(), error));
        const FieldLayout& f = table->fields()[static_cast<size_t>(table->findField(c.field))];
        ASSERT_TRUE(table->readMemo(f, r.data(), memo, error)) << error;
        // Only the opening text of each memo is compared.
        EXPECT_EQ(memo.substr(0, std::string(c.prefix).size()), c.prefix);
    }
}

TEST(TableDamage, DamagedHeadersFailWithAReasonOrOpenWithAWarning) {
    TempDir dir;
    std::string error;
    const std::string good = dir.file("GOOD.DBF");
    {
        // The tables are built in an inner scope so they are closed, and both GOOD.DBF and
        // GOOD.FPT are on disk, before their bytes are read.
        auto table = Table::create(good, {def("NAME", 'C', 10), def("NOTE", 'M', 10)}, {}, error);
        ASSERT_TRUE(table);
        for (const char* name : {"ONE", "TWO"}) {
            auto r = record(*table, {name});
            ASSERT_TRUE(table->writeMemo(table->fields()[1], r.data(), name, error));
            ASSERT_TRUE(table->append(r.data(), error));
        }
    }
    // The header offsets used below are: 4 for the record count, 8 for the header length, 10 for
    // the record length, 32 for the first descriptor and 32 + 16 for its width. Records here are 1
    // + 10 + 10 = 21 bytes, so a width of 200 cannot fit.
    const std::vector<uint8_t> image = readBytes(good);
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        // A failing case must name the reason and the file. A null failure means the table must
        // still open, report a warning, claim no more than the two records written and read every
        // record it claims.
        const char* failure;  // null: opens, with a warning
    } cases[] = {
        {"truncated header", [](std::vector<uint8_t>& b) { b.resize(20); }, "shorter than"},
        {"header longer than file", [](std::vector<uint8_t>& b) { layout::put16(&b[8], 9999); },
         "header length"},
        {"header length below minimum", [](std::vector<uint8_t>& b) { layout::put16(&b[8], 10); },
         "header length"},
        {"unknown version", [](std::vector<uint8_t>& b) { b[0] = 0x44; }, "unsupported"},
        {"record length 0", [](std::vector<uint8_t>& b) { layout::put16(&b[10], 0); },
         "record length"},
        {"field wider than record", [](std::vector<uint8_t>& b) { b[32 + 16] = 200; },
         "fields need"},
        {"field width 0", [](std::vector<uint8_t>& b) { b[32 + 16] = 0; }, "width 0"},
        {"no fields", [](std::vector<uint8_t>& b) { b[32] = 0x0D; }, "no field"},
        {"impossible count", [](std::vector<uint8_t>& b) { layout::put32(&b[4], 0xFFFFFFF0u); },
         nullptr},
        {"last record cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = image;
        c.damage(bytes);
        const std::string path = dir.file("BAD.DBF");
        writeBytes(path, bytes);
        std::error_code ignored;
        // Each damaged table gets an intact copy of the memo file under its own name. A copy error
        // is ignored, so a failure is put down to the damaged header only.
        std::filesystem::copy_file(dir.file("GOOD.FPT"), dir.file("BAD.FPT"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        auto table = Table::open(path, {}, error);
        if (c.failure) {
            EXPECT_FALSE(table);
            EXPECT_NE(error.find(c.failure), std::string::npos) << error;
            EXPECT_NE(error.find("BAD.DBF"), std::string::npos) << error;
        } else {
            ASSERT_TRUE(table) << error;
            EXPECT_FALSE(table->warnings().empty());
            EXPECT_LE(table->recordCount(), 2u);
            std::vector<uint8_t> r(table->recordLength());
            // With the count forced huge, or the last record cut by 5 bytes, the table must reduce
            // the count to the records actually present.
            for (uint32_t n = 1; n <= table->recordCount(); ++n)
                EXPECT_TRUE(table->read(n, r.data(), error)) << error;
        }
    }
}

TEST(TableDamage, BadMemoPointersAndMemoHeadersGiveReadErrors) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("M.DBF");
    {
        auto table = Table::create(path, {def("NOTE", 'M', 10)}, {}, error);
        // Nothing is closed explicitly; the table is destroyed at the end of the scope before the
        // file is reopened.
        auto r = record(*table, {});
        ASSERT_TRUE(table->writeMemo(table->fields()[0], r.data(), "text", error));
        ASSERT_TRUE(table->append(r.data(), error));
    }
    struct Case {
        const char* pointer;
        const char* failure;
    } pointers[] = {{"    999999", "outside"},
                    {"         1", "outside"},
                    {"  12ab    ", "pointer"},
                    {"4294967299", "pointer"}};
    auto table = openOrFail(path);
    std::vector<uint8_t> r(table->recordLength());
    std::string memo;
    bool equal = false;
    for (const Case& c : pointers) {
        // Bytes 1 to 10 of the record are the NOTE field, directly after the deletion flag.
        std::copy_n(c.pointer, 10, r.begin() + 1);
        EXPECT_FALSE(table->readMemo(table->fields()[0], r.data(), memo, error)) << c.pointer;
        EXPECT_NE(error.find(c.failure), std::string::npos) << error;
        error.clear();
        // memoEquals must refuse the same pointers, and give the same reason, as readMemo.
        EXPECT_FALSE(table->memoEquals(table->fields()[0], r.data(), "text", equal, error));
        EXPECT_NE(error.find(c.failure), std::string::npos) << error;
    }
    // The table is released before the memo file is rewritten under it.
    table.reset();
    std::vector<uint8_t> fpt = readBytes(dir.file("M.FPT"));
    // Offset 512 is block 8, the first memo. Its big-endian length is at +4, after the 4-byte
    // type, and is set far beyond the end of the file.
    layout::put32be(&fpt[512 + 4], 0x7FFFFFFF);  // memo length past the end
    writeBytes(dir.file("M.FPT"), fpt);
    table = openOrFail(path);
    ASSERT_TRUE(table->read(1, r.data(), error));
    EXPECT_FALSE(table->readMemo(table->fields()[0], r.data(), memo, error));
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
    EXPECT_FALSE(table->memoEquals(table->fields()[0], r.data(), "text", equal, error));
    table.reset();
    // With a block size of 0, no block pointer can be turned into an offset. The table must still
    // open, but it says why it will not write, and memo reads fail.
    layout::put16be(&fpt[6], 0);  // block size 0
    writeBytes(dir.file("M.FPT"), fpt);
    table = openOrFail(path);
    EXPECT_FALSE(table->readOnlyReason().empty());
    EXPECT_FALSE(table->readMemo(table->fields()[0], r.data(), memo, error));
}

TEST(TablePack, PackRemovesMarkedRecordsAndCompactsTheMemoFile) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("P.DBF");
    auto table = Table::create(path, {def("NAME", 'C', 8), def("NOTE", 'M', 10)}, {}, error);
    for (int i = 1; i <= 5; ++i) {
        // Even-numbered records, 2 and 4, are marked deleted, and each memo is 100 copies of a
        // different letter: 'b' for record 1, and so on.
        auto r = record(*table, {"R" + std::to_string(i)}, i % 2 == 0);
        ASSERT_TRUE(
            table->writeMemo(table->fields()[1], r.data(), std::string(100, 'a' + i), error));
        ASSERT_TRUE(table->append(r.data(), error));
    }
    // flush makes the memo file size on disk current before it is measured.
    ASSERT_TRUE(table->flush(error));
    const size_t memoBefore = readBytes(dir.file("P.FPT")).size();
    ASSERT_TRUE(table->pack(error)) << error;
    EXPECT_EQ(table->recordCount(), 3u);
    std::vector<uint8_t> r(table->recordLength());
    std::string memo;
    const int kept[] = {1, 3, 5};
    for (uint32_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(table->read(n, r.data(), error));
        EXPECT_EQ(fieldText(*table, r, "NAME"), "R" + std::to_string(kept[n - 1]));
        ASSERT_TRUE(table->readMemo(table->fields()[1], r.data(), memo, error));
        EXPECT_EQ(memo, std::string(100, 'a' + kept[n - 1]));
    }
    EXPECT_LT(readBytes(dir.file("P.FPT")).size(), memoBefore);
    // After a completed pack, neither the journal file "~pack" nor the staged "~new" copy remains.
    EXPECT_FALSE(fileExists(path + "~pack"));
    EXPECT_FALSE(fileExists(path + "~new"));
    // The result is 32 header bytes + 2 × 32 descriptor bytes + the terminator (97 in all), + 3
    // records of 1 + 8 + 10 = 19 bytes, + the end mark, making 155.
    EXPECT_EQ(readBytes(path).size(), 32u * 2 + 33 + 3 * 19 + 1);
}

TEST(TablePack, InterruptedPackLeavesTheOldOrTheNewTableWhole) {
    TempDir dir;
    std::string error;
    // Each table built here is destroyed when the lambda returns, so its files are complete on
    // disk.
    auto make = [&](const std::string& path, int records) {
        auto table = Table::create(path, {def("NAME", 'C', 8), def("NOTE", 'M', 10)}, {}, error);
        for (int i = 1; i <= records; ++i) {
            auto r = record(*table, {"R" + std::to_string(i)});
            EXPECT_TRUE(
                table->writeMemo(table->fields()[1], r.data(), "memo " + std::to_string(i), error));
            EXPECT_TRUE(table->append(r.data(), error));
        }
    };
    make(dir.file("OLD.DBF"), 3);
    make(dir.file("NEW.DBF"), 1);
    // The one-record NEW files are copied in as the "~new" files a pack of OLD would leave behind.
    auto stage = [&] {
        std::filesystem::copy_file(dir.file("NEW.DBF"), dir.file("OLD.DBF~new"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(dir.file("NEW.FPT"), dir.file("OLD.FPT~new"),
                                   std::filesystem::copy_options::overwrite_existing);
    };
    // Before the commit point: the new files are discarded, the old table stays.
    stage();
    // With no "~pack" journal present, the open discards the staged files and keeps the
    // three-record table.
    auto table = openOrFail(dir.file("OLD.DBF"));
    EXPECT_EQ(table->recordCount(), 3u);
    EXPECT_FALSE(fileExists(dir.file("OLD.DBF~new")));
    EXPECT_FALSE(fileExists(dir.file("OLD.FPT~new")));
    table.reset();
    // After it, even with one file already renamed: the next open finishes the pack.
    stage();
    // The journal lists one "source<TAB>target" rename per line. The final - 1 drops the literal's
    // terminating NUL, so only the text is written.
    writeBytes(dir.file("OLD.DBF~pack"),
               {std::begin("OLD.DBF~new\tOLD.DBF\nOLD.FPT~new\tOLD.FPT\n"),
                std::end("OLD.DBF~new\tOLD.DBF\nOLD.FPT~new\tOLD.FPT\n") - 1});
    // The DBF rename has already happened and the FPT rename has not, so the open has to carry out
    // the rest of the journal. It then deletes the journal.
    std::filesystem::rename(dir.file("OLD.DBF~new"), dir.file("OLD.DBF"));
    table = openOrFail(dir.file("OLD.DBF"));
    ASSERT_EQ(table->recordCount(), 1u);
    std::vector<uint8_t> r(table->recordLength());
    std::string memo;
    ASSERT_TRUE(table->read(1, r.data(), error));
    ASSERT_TRUE(table->readMemo(table->fields()[1], r.data(), memo, error)) << error;
    EXPECT_EQ(memo, "memo 1");
    EXPECT_FALSE(fileExists(dir.file("OLD.DBF~pack")));
}

// The file size limit stands in for a full disk; SIGXFSZ is ignored so that writes
// past it fail with EFBIG.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ is ignored before the limit is lowered. Otherwise the first write past the limit
        // would kill the process instead of failing. The previous handler and limit are saved, and
        // only the soft limit is changed.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is restored first and the handler second, the reverse of the setup, so no
        // write sees the old handler together with the lowered limit.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Copying is refused, so the saved state is restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Another reader (or the table after a crash) sees an appended record at once, unless
// the table was told to collect its appends.
TEST(TableAppend, AnAppendedRecordIsInTheFileAtOnceUnlessAppendsAreBuffered) {
    TempDir dir;
    std::string error;
    for (bool buffered : {false, true}) {
        const std::string path = dir.file(buffered ? "BUFFERED.DBF" : "DIRECT.DBF");
        auto table = Table::create(path, catalogueFields(), {}, error);
        ASSERT_TRUE(table) << error;
        // Buffering must be switched on before the first append for it to cover all of them.
        if (buffered) table->bufferAppends();
        ASSERT_TRUE(table->append(record(*table, {"ONE"}).data(), error)) << error;
        ASSERT_TRUE(table->append(record(*table, {"TWO"}).data(), error)) << error;

        auto reader = openOrFail(path, false);
        ASSERT_TRUE(reader);
        // While appends are buffered, the header on disk still says 0 records. Without buffering,
        // each append updates the count, so a second reader sees both records.
        EXPECT_EQ(reader->recordCount(), buffered ? 0u : 2u) << path;
        if (!buffered) {
            std::vector<uint8_t> r(reader->recordLength());
            ASSERT_TRUE(reader->read(2, r.data(), error)) << error;
            EXPECT_EQ(fieldText(*reader, r, "FILENAME"), "TWO");
            std::vector<std::string> problems;
            // The record check passes while the writer is still open.
            EXPECT_TRUE(reader->check(problems)) << problems.front();
        }
        ASSERT_TRUE(table->close(error)) << error;
        // Closing writes out the buffered records and the count, so both tables end with 2
        // records.
        EXPECT_EQ(openOrFail(path, false)->recordCount(), 2u) << path;
    }
}

TEST(TableAppend, RecordsWrittenBehindTheCallerReadBackAndAFailedWriteStopsTheTable) {
    TempDir dir;
    std::string error;
    // Megabytes of records: full buffers are written, and their keys indexed, while
    // the next ones fill; an index this large is packed in two halves, which UNIQUE
    // tags must not see as two keys.
    constexpr uint32_t kRecords = 70000;
    auto name = [](uint32_t n) { return "F" + std::to_string(n); };
    // Going by the counts checked below, the fourth member set to true keeps one entry per
    // distinct key in PREFIX and PATHS. LIVE also carries a filter that leaves out deleted
    // records.
    const std::vector<TagDefinition> tags = {{"FILENAME", "FILENAME", "", false, false},
                                             {"LIVE", "UPPER(PATH)", "!DELETED()", false, true},
                                             {"PREFIX", "LEFT(FILENAME,3)", "", true, false},
                                             {"PATHS", "PATH", "", true, false}};
    {
        auto table = Table::create(dir.file("BIG.DBF"), catalogueFields(), tags, error);
        ASSERT_TRUE(table) << error;
        table->bufferAppends();
        for (uint32_t n = 1; n <= kRecords; ++n)
            ASSERT_TRUE(table->append(record(*table, {name(n)}).data(), error)) << error;
        // Still in the buffer, its key not yet indexed.
        ASSERT_TRUE(table->write(kRecords, record(*table, {"LAST"}).data(), error)) << error;
        std::vector<uint8_t> r(table->recordLength());
        // These records are spread from the start to nearly the end of the table. Each must still
        // read back its own name after the buffer was written out in parts.
        for (uint32_t n : {1u, 14170u, 14171u, 28342u, kRecords - 1}) {
            ASSERT_TRUE(table->read(n, r.data(), error)) << error;
            EXPECT_EQ(fieldText(*table, r, "FILENAME"), name(n));
        }
        // write also changes a record that has already been written out; both changes must reach
        // disk and the FILENAME tag.
        ASSERT_TRUE(table->write(2, record(*table, {"CHANGED"}).data(), error)) << error;
        ASSERT_TRUE(table->close(error)) << error;
    }
    auto reopened = openOrFail(dir.file("BIG.DBF"), false);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->recordCount(), kRecords);
    std::vector<uint8_t> r(reopened->recordLength());
    ASSERT_TRUE(reopened->read(2, r.data(), error)) << error;
    EXPECT_EQ(fieldText(*reopened, r, "FILENAME"), "CHANGED");
    ASSERT_TRUE(reopened->read(kRecords, r.data(), error)) << error;
    EXPECT_EQ(fieldText(*reopened, r, "FILENAME"), "LAST");
    std::vector<std::string> problems;
    EXPECT_TRUE(reopened->check(problems)) << problems.front();
    // The changed keys are where a reader looks for them.
    uint32_t changed = 0, last = 0;
    ASSERT_TRUE(reopened->index());
    ASSERT_TRUE(reopened->index()->scan(
        "FILENAME",
        [&](std::string_view key, uint32_t record) {
            if (key.starts_with("CHANGED")) changed = record;
            // The trailing blank in "LAST " anchors the match to the blank-padded key, so no other
            // name that merely starts with "LAST" can match.
            if (key.starts_with("LAST ")) last = record;
            return true;
        },
        error));
    EXPECT_EQ(changed, 2u);
    EXPECT_EQ(last, kRecords);
    std::set<std::string> prefixes = {"CHA", "LAS"};
    for (uint32_t n = 1; n < kRecords; ++n)
        if (n != 2) prefixes.insert(name(n).substr(0, 3));
    for (const auto& [tag, keys] :
         {std::pair{"PREFIX", prefixes.size()}, std::pair{"PATHS", 1ul}}) {
        size_t seen = 0;
        ASSERT_TRUE(reopened->index()->scan(
            tag, [&](std::string_view, uint32_t) { return ++seen, true; }, error));
        EXPECT_EQ(seen, keys) << tag;
    }

    {
        // 256 << 10 = 262144 bytes caps each file, which ends the appends long before all 70000
        // records are written.
        FileSizeLimit limit(256 << 10);
        auto table = Table::create(dir.file("FULL.DBF"), catalogueFields(), tags, error);
        ASSERT_TRUE(table) << error;
        table->bufferAppends();
        uint32_t refused = 0;
        // The loop stops at the first refused append. Because writes are buffered, that may be
        // some appends after the write that actually failed.
        for (uint32_t n = 1; n <= kRecords && refused == 0; ++n)
            if (!table->append(record(*table, {name(n)}).data(), error)) refused = n;
        EXPECT_GT(refused, 0u) << "no append reported the failed write";
        // The error must name the table file.
        EXPECT_NE(error.find("FULL.DBF"), std::string::npos) << error;
        // Nothing more is taken, and closing says so too.
        EXPECT_FALSE(table->append(record(*table, {"MORE"}).data(), error));
        // After a failed write, every later append is refused and close reports failure as well.
        EXPECT_FALSE(table->close(error));
    }
    // The count on disk still describes whole records.
    auto full = openOrFail(dir.file("FULL.DBF"), false);
    ASSERT_TRUE(full);
    // The count on disk stays 0, so it never claims records that were not fully written.
    EXPECT_EQ(full->recordCount(), 0u);
}

TEST(TableReadOnly, ATableOpenedForReadingRefusesEveryWriteAndChangesNothing) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("RO.DBF");
    {
        auto table = Table::create(path, {def("NAME", 'C', 8), def("NOTE", 'M', 10)}, {}, error);
        // The record is stored with the deletion flag set, so clearing it would be a visible
        // change.
        auto r = record(*table, {"KEEP"}, true);
        ASSERT_TRUE(table->append(r.data(), error));
    }
    const std::vector<uint8_t> before = readBytes(path);
    auto table = openOrFail(path, false);
    std::vector<uint8_t> r(table->recordLength());
    ASSERT_TRUE(table->read(1, r.data(), error));
    // The flag is cleared only in the buffer, so the write attempted next would change the file if
    // it were allowed.
    r[0] = ' ';
    EXPECT_FALSE(table->write(1, r.data(), error));
    EXPECT_FALSE(table->append(r.data(), error));
    EXPECT_FALSE(table->writeMemo(table->fields()[1], r.data(), "x", error));
    EXPECT_FALSE(table->pack(error));
    // Only the last error, from pack, is checked for the reason.
    EXPECT_NE(error.find("reading only"), std::string::npos) << error;
    table.reset();
    // The file must be identical byte for byte after the read-only table is released.
    EXPECT_EQ(readBytes(path), before);
}
