// Tables with their production index: what we write reads back in tag order in
// Perl XBase's index_dump and in python3-dbf; foreign indexes stay valid through
// appends and packs; indexes we cannot maintain make the table read-only.

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xbase/table.h"
#include "table_test_support.h"

using namespace platform::xbase;
using namespace table_test;

namespace {

// Returns the named field's raw bytes from record r, with the blank padding kept; callers trim it
// where they need to.
std::string text(const Table& table, const std::vector<uint8_t>& r, const char* name) {
    const FieldLayout& f = table.fields()[static_cast<size_t>(table.findField(name))];
    return std::string(r.begin() + f.offset, r.begin() + f.offset + f.length);
}

// Cuts value to the field's length, then pads it with spaces to that length before copying it in.
// For example, "Zulu" in a ten-character field is stored as "Zulu" followed by six blanks, and ""
// fills the field with blanks.
void set(const Table& table, std::vector<uint8_t>& r, const char* name, const std::string& value) {
    const FieldLayout& f = table.fields()[static_cast<size_t>(table.findField(name))];
    std::string padded = value.substr(0, f.length);
    padded.resize(f.length, ' ');
    std::copy(padded.begin(), padded.end(), r.begin() + f.offset);
}

// Strips trailing spaces only, so leading blanks and embedded runs such as "Bay  1" survive, as
// index_dump prints them.
std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// index_dump's listing ("key recno" per line) expected for a tag keyed on one
// character field, optionally limited by a filter on the record.
std::string expectedListing(const Table& table, const char* field,
                            bool (*filter)(const Table&, const std::vector<uint8_t>&) = nullptr) {
    // Reads every record from 1 to recordCount without looking at the deletion flag, so records
    // marked '*' are listed like live ones.
    std::vector<std::pair<std::string, uint32_t>> entries;
    std::vector<uint8_t> r(table.recordLength());
    std::string error;
    for (uint32_t n = 1; n <= table.recordCount(); ++n) {
        EXPECT_TRUE(table.read(n, r.data(), error)) << error;
        if (!filter || filter(table, r)) entries.emplace_back(text(table, r, field), n);
    }
    // Pairs sort by the padded key bytes first and then by record number. Byte order puts upper
    // case before lower, and duplicate keys come out in ascending record order. Keys are trimmed
    // only when the listing is printed.
    std::sort(entries.begin(), entries.end());
    std::string listing;
    for (const auto& [key, number] : entries)
        listing += trimRight(key) + " " + std::to_string(number) + "\n";
    return listing;
}

// A failing index_dump is recorded, but its output is still returned so that the comparison shows
// what it printed.
std::string indexDump(const std::string& cdx, const std::string& tag) {
    int status = 0;
    std::string out = run("index_dump --type=char " + quote(cdx) + " " + tag, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

// Compares listings line by line and shows only the first difference.
void expectSameListing(const std::string& actual, const std::string& expected) {
    // Reads both listings in step. An early end on either side counts as a difference and is shown
    // as "<end>".
    std::istringstream a(actual), e(expected);
    std::string lineA, lineE;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        // Both listings ended together with no line differing, so they match.
        if (!moreA && !moreE) return;
        if (moreA != moreE || lineA != lineE) {
            ADD_FAILURE() << "line " << line << ": index_dump gives '" << (moreA ? lineA : "<end>")
                          << "', expected '" << (moreE ? lineE : "<end>") << "'";
            return;
        }
    }
}

// Besides the overall result, each problem check reports becomes its own failure message.
void expectChecked(Table& table) {
    std::vector<std::string> problems;
    EXPECT_TRUE(table.check(problems));
    for (const std::string& p : problems) ADD_FAILURE() << p;
}

// Throws instead of returning null, so a table that fails to open stops the test with the open
// error, or with a fallback message when the error is empty.
std::unique_ptr<Table> openWritable(const std::string& path) {
    std::string error;
    auto table = Table::open(path, {}, error);
    if (!table) throw std::runtime_error(error.empty() ? "cannot open " + path : error);
    return table;
}

}  // namespace

// 3000 records are written with pseudo-random names drawn from 1500 values, so keys repeat, and
// half the extensions are upper case. Every 97th record is deleted, which happens for i = 0, 97, …
// 2910, 31 records in all. This is why 2969 remain after the pack.
TEST(TableIndex, CatalogueTagReadsBackInKeyOrderInIndexDumpAndPythonDbf) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("CD000001.DBF");
    auto table = createCatalogue(path, error);
    ASSERT_TRUE(table) << error;
    std::vector<uint8_t> r(table->recordLength());
    uint32_t seed = 7;
    for (int i = 0; i < 3000; ++i) {
        // A linear congruential step that wraps modulo 2^32 as unsigned arithmetic. It makes the
        // same names on every run.
        seed = seed * 1103515245u + 12345u;
        table->blankRecord(r.data());
        r[0] = i % 97 == 0 ? '*' : ' ';
        // Bit 0x100 of the seed chooses ".TXT" or ".dat", so the tag has to order mixed-case keys
        // the way the byte-wise sort does.
        std::string name = "F" + std::to_string(seed % 1500) + (seed & 0x100 ? ".TXT" : ".dat");
        set(*table, r, "FILENAME", name);
        set(*table, r, "PATH", "\\DIR" + std::to_string(i % 10));
        set(*table, r, "SIZE", "      42");
        set(*table, r, "DATE", "20240131");
        ASSERT_TRUE(table->append(r.data(), error)) << error;
    }
    // Closing and reopening makes index_dump read what reached the files, not what the table still
    // holds.
    ASSERT_TRUE(table->close(error)) << error;
    table = openWritable(path);
    expectSameListing(indexDump(dir.file("CD000001.CDX"), "FILENAME"),
                      expectedListing(*table, "FILENAME"));
    expectChecked(*table);

    // The pack drops the 31 deleted records and renumbers the rest, so the expected listing is
    // built again from the new numbers.
    ASSERT_TRUE(table->pack(error)) << error;
    EXPECT_EQ(table->recordCount(), 3000u - 31u);
    expectSameListing(indexDump(dir.file("CD000001.CDX"), "FILENAME"),
                      expectedListing(*table, "FILENAME"));
    expectChecked(*table);
    // Closed so python3-dbf reads the finished files.
    ASSERT_TRUE(table->close(error));

    int status = 0;
    // Prints the count, the first record's filename and date, and the last record's path, as
    // python3-dbf formats them.
    const std::string py = python(
        "import dbf\n"
        "t = dbf.Table('" +
            path +
            "'); t.open()\n"
            "print(len(t), t[0].filename.rstrip(), t[0].date, t[-1].path.rstrip())\n",
        &status);
    EXPECT_EQ(status, 0) << py;
    table = openWritable(path);
    ASSERT_TRUE(table->read(1, r.data(), error));
    std::vector<uint8_t> last(table->recordLength());
    ASSERT_TRUE(table->read(table->recordCount(), last.data(), error));
    // python3-dbf prints the stored "20240131" as a date, 2024-01-31, so that string is written in
    // literally.
    EXPECT_EQ(py, std::to_string(table->recordCount()) + " " +
                      trimRight(text(*table, r, "FILENAME")) + " 2024-01-31 " +
                      trimRight(text(*table, last, "PATH")) + "\n");
}

// The sample starts with 42 records. Four appends bring it to 46, and three deletions leave 43
// after the pack. Each tag, including the filtered AUDIO tag, must still list what the records
// hold.
TEST(TableIndex, ForeignFoxProIndexStaysValidThroughAppendDeleteAndPack) {
    REQUIRE_FOREIGN_SAMPLES();
    TempDir dir;
    copySet("fox-rooms", dir);
    const std::string path = dir.file("rooms.dbf");
    auto table = openWritable(path);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->readOnlyReason().empty()) << table->readOnlyReason();
    std::string error;
    std::vector<uint8_t> r(table->recordLength());
    const std::vector<std::pair<const char*, const char*>> added = {
        {"AAA first", "Main"}, {"Zulu", "Audio"}, {"Bay  1", "FILM"}, {"", ""}};
    for (const auto& [name, facility] : added) {
        table->blankRecord(r.data());
        set(*table, r, "ROOMNAME", name);
        set(*table, r, "FACILITY", facility);
        ASSERT_TRUE(table->append(r.data(), error)) << error;
    }
    // Deletion only sets the flag byte and rewrites the record; the record stays in the file until
    // the pack.
    for (uint32_t n : {2u, 17u, 43u}) {
        ASSERT_TRUE(table->read(n, r.data(), error));
        r[0] = '*';
        ASSERT_TRUE(table->write(n, r.data(), error)) << error;
    }
    ASSERT_TRUE(table->read(5, r.data(), error));
    set(*table, r, "FACILITY", "Audio");  // moves record 5 between filtered tags
    ASSERT_TRUE(table->write(5, r.data(), error)) << error;
    // Flushed so the separate index_dump process sees the appends and rewrites.
    ASSERT_TRUE(table->flush(error)) << error;
    EXPECT_EQ(table->recordCount(), 46u);
    expectChecked(*table);
    expectSameListing(indexDump(dir.file("rooms.cdx"), "ROOMNAME"),
                      expectedListing(*table, "ROOMNAME"));

    ASSERT_TRUE(table->pack(error)) << error;
    EXPECT_EQ(table->recordCount(), 43u);
    expectChecked(*table);
    expectSameListing(indexDump(dir.file("rooms.cdx"), "ROOMNAME"),
                      expectedListing(*table, "ROOMNAME"));
    expectSameListing(indexDump(dir.file("rooms.cdx"), "FACILITY"),
                      expectedListing(*table, "FACILITY"));
    // The AUDIO tag holds ROOMNAME keys for records whose FACILITY is Audio in any case. The
    // filter trims and upper-cases FACILITY to rebuild that set, which also takes in record 5 and
    // the appended "Zulu".
    expectSameListing(
        indexDump(dir.file("rooms.cdx"), "AUDIO"),
        expectedListing(*table, "ROOMNAME", [](const Table& t, const std::vector<uint8_t>& rec) {
            std::string f = trimRight(text(t, rec, "FACILITY"));
            std::transform(f.begin(), f.end(), f.begin(), ::toupper);
            return f == "AUDIO";
        }));
}

// A record with ID "011" and a memo is appended to a Visual FoxPro sample. Every live record's ID
// must keep its own memo through the pack, and dbf_dump must read the new memo back.
TEST(TableIndex, ForeignVisualFoxProTableKeepsMemosAndIndexThroughPack) {
    REQUIRE_FOREIGN_SAMPLES();
    TempDir dir;
    copySet("vfp-cp936-app", dir);
    const std::string path = dir.file("dtl.DBF");
    auto table = openWritable(path);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->readOnlyReason().empty()) << table->readOnlyReason();
    const FieldLayout& memoField = table->fields()[static_cast<size_t>(table->findField("MEMO"))];
    std::string error, memo;
    std::vector<uint8_t> r(table->recordLength());
    table->blankRecord(r.data());
    set(*table, r, "ID", "011");
    set(*table, r, "NAME", "NEW");
    // The memo is written before the append, so the record that is appended already carries its
    // memo reference.
    ASSERT_TRUE(table->writeMemo(memoField, r.data(), "appended memo", error)) << error;
    ASSERT_TRUE(table->append(r.data(), error)) << error;
    // What must survive the pack: each live record's ID with its memo.
    std::map<std::string, std::string> live;
    for (uint32_t n = 1; n <= table->recordCount(); ++n) {
        ASSERT_TRUE(table->read(n, r.data(), error));
        ASSERT_TRUE(table->readMemo(memoField, r.data(), memo, error)) << error;
        // The map is keyed by the padded ID. Deleted records are read, and their memos too, but
        // they are left out.
        if (r[0] != '*') live[text(*table, r, "ID")] = memo;
    }
    ASSERT_EQ(live.size(), 9u);
    ASSERT_TRUE(table->pack(error)) << error;
    ASSERT_EQ(table->recordCount(), 9u);
    std::map<std::string, std::string> after;
    for (uint32_t n = 1; n <= table->recordCount(); ++n) {
        ASSERT_TRUE(table->read(n, r.data(), error));
        ASSERT_TRUE(table->readMemo(memoField, r.data(), memo, error)) << error;
        after[text(*table, r, "ID")] = memo;
    }
    // Equal maps show that the pack dropped the deleted records and kept each remaining ID with
    // the memo it had before.
    EXPECT_EQ(after, live);
    EXPECT_EQ(after["011"], "appended memo");
    expectChecked(*table);
    expectSameListing(indexDump(dir.file("dtl.CDX"), "ID"), expectedListing(*table, "ID"));
    ASSERT_TRUE(table->close(error));
    int status = 0;
    const std::string out = run("dbf_dump --fields ID,MEMO " + quote(path), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("011:appended memo"), std::string::npos) << out;
}

// The setpath tag that mentions PINYIN cannot be kept up to date, so the table opens read-only.
// Reading still works, but write, append, pack and writeMemo are all refused. After close, all
// three files must match their bytes from before the open.
TEST(TableIndex, TagsWeCannotMaintainMakeTheTableReadOnly) {
    REQUIRE_FOREIGN_SAMPLES();
    TempDir dir;
    copySet("vfp-cp936-app", dir);
    const std::vector<std::string> files = {"setpath.DBF", "setpath.CDX", "setpath.FPT"};
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& f : files) before.push_back(readBytes(dir.file(f)));
    auto table = openWritable(dir.file("setpath.DBF"));
    ASSERT_TRUE(table);
    EXPECT_NE(table->readOnlyReason().find("PINYIN"), std::string::npos) << table->readOnlyReason();
    std::string error;
    std::vector<uint8_t> r(table->recordLength());
    ASSERT_TRUE(table->read(1, r.data(), error)) << "reading still works";
    r[0] = ' ';
    EXPECT_FALSE(table->write(1, r.data(), error));
    EXPECT_NE(error.find("PINYIN"), std::string::npos) << error;
    EXPECT_FALSE(table->append(r.data(), error));
    EXPECT_FALSE(table->pack(error));
    EXPECT_FALSE(table->writeMemo(table->fields()[7], r.data(), "x", error));
    ASSERT_TRUE(table->close(error));
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(readBytes(dir.file(files[i])), before[i]) << files[i];
}

// Without its CDX, DEFAPATH opens read-only with a reason containing "missing". Mast's index
// disagrees with its records, so check fails and its first problem names SO_ID.
TEST(TableIndex, MissingProductionIndexMakesTheTableReadOnlyAndStaleIndexIsReported) {
    REQUIRE_FOREIGN_SAMPLES();
    TempDir dir;
    copySet("vfp-cp936-app", dir);
    std::filesystem::remove(dir.file("defapath.CDX"));
    auto table = openWritable(dir.file("DEFAPATH.DBF"));
    ASSERT_TRUE(table);
    EXPECT_NE(table->readOnlyReason().find("missing"), std::string::npos);
    table = openWritable(dir.file("Mast.DBF"));
    std::vector<std::string> problems;
    EXPECT_FALSE(table->check(problems));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("SO_ID"), std::string::npos) << problems[0];
}
