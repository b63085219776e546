// Compound index: foreign FoxPro/VFP/Harbour files read and checked, our own files
// cross-checked with Perl XBase's index_dump, maintenance, refusal, damage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/expression.h"
#include "support/foreign_samples.h"

namespace fs = std::filesystem;
using platform::xbase::CompoundIndex;
using platform::xbase::FieldLayout;
using platform::xbase::RecordSource;
using platform::xbase::TagDefinition;

namespace {

// Root of the foreign sample sets. Every test that reads from it calls REQUIRE_FOREIGN_SAMPLES
// first.
const fs::path kForeign = test_support::foreignSamples();

// A unique directory made by mkdtemp. Its destructor removes the directory and everything in it,
// and ignores any error.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "cdxtest.XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A file the test needs that cannot be read stops the test with its name.
std::vector<uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    // Reads the whole file as bytes.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Just enough of a DBF reader for the tests: the real one lives in the table engine.
struct Dbf {
    std::vector<FieldLayout> fields;
    uint32_t recordLength = 0;
    std::vector<std::vector<uint8_t>> records;

    // Each call starts a fresh counter, so every check or rebuild gets a full pass. Records are
    // numbered from 1, and false comes back after the last one. The counter sits in a shared_ptr
    // so copies of the closure share one position. The closure captures this, so the Dbf must
    // outlive it.
    RecordSource source() const {
        auto next = std::make_shared<uint32_t>(0);
        return [this, next](uint32_t& number, const uint8_t*& record) {
            if (*next >= records.size()) return false;
            record = records[*next].data();
            number = ++*next;
            return true;
        };
    }
};

Dbf readDbf(const fs::path& p) {
    std::vector<uint8_t> b = readBytes(p);
    if (b.size() < 32) throw std::runtime_error(p.string() + " is too short for a table header");
    Dbf dbf;
    // The record count, header length and record length are little-endian.
    uint32_t count = b[4] | (b[5] << 8) | (b[6] << 16) | (uint32_t{b[7]} << 24);
    uint32_t headerLength = b[8] | (b[9] << 8);
    dbf.recordLength = b[10] | (b[11] << 8);
    if (headerLength < 33 || headerLength > b.size() || dbf.recordLength == 0)
        throw std::runtime_error(p.string() + " has a header this reader cannot follow");
    uint32_t offset = 1;
    // Field descriptors are 32 bytes each, read until the 0x0D terminator or the header's end. The
    // bound leaves room for that terminator byte.
    for (size_t at = 32; at + 32 <= headerLength - 1 && b[at] != 0x0D; at += 32) {
        FieldLayout f;
        f.name = std::string(reinterpret_cast<const char*>(&b[at]),
                             strnlen(reinterpret_cast<const char*>(&b[at]), 11));
        f.type = static_cast<char>(b[at + 11]);
        f.length = b[at + 16];
        // For 'C' fields byte 17 is the high byte of the length, which allows character fields
        // longer than 255. For other types it holds the decimals.
        if (f.type == 'C')
            f.length += b[at + 17] << 8;
        else
            f.decimals = b[at + 17];
        // Offsets start at 1 because byte 0 of each record is the deletion flag.
        f.offset = offset;
        offset += f.length;
        dbf.fields.push_back(f);
    }
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = headerLength + size_t{i} * dbf.recordLength;
        // A file cut short yields only the records that are wholly present.
        if (at + dbf.recordLength > b.size()) break;
        dbf.records.emplace_back(b.begin() + static_cast<long>(at),
                                 b.begin() + static_cast<long>(at + dbf.recordLength));
    }
    return dbf;
}

// A dBASE III table file so index_dump and python3-dbf have something beside the CDX.
void writeDbf(const fs::path& p, const Dbf& dbf) {
    // The header is 32 bytes, plus 32 per field, plus the terminator.
    std::vector<uint8_t> b(32 + 32 * dbf.fields.size() + 1, 0);
    b[0] = 0x03;
    b[1] = 124;
    b[2] = 1;
    b[3] = 1;
    uint32_t n = static_cast<uint32_t>(dbf.records.size());
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(n >> (8 * i));
    b[8] = static_cast<uint8_t>(b.size());
    b[9] = static_cast<uint8_t>(b.size() >> 8);
    b[10] = static_cast<uint8_t>(dbf.recordLength);
    b[11] = static_cast<uint8_t>(dbf.recordLength >> 8);
    b[28] = 0x01;
    for (size_t i = 0; i < dbf.fields.size(); ++i) {
        const FieldLayout& f = dbf.fields[i];
        uint8_t* d = &b[32 + 32 * i];
        std::memcpy(d, f.name.data(), f.name.size());
        d[11] = static_cast<uint8_t>(f.type);
        d[12] = static_cast<uint8_t>(f.offset);
        // Only the low byte of the offset and the length is written, which the sample table's
        // short fields fit.
        d[16] = static_cast<uint8_t>(f.length);
        d[17] = f.decimals;
    }
    b.back() = 0x0D;
    for (const auto& r : dbf.records) b.insert(b.end(), r.begin(), r.end());
    // 0x1A marks the end of the file after the last record.
    b.push_back(0x1A);
    writeBytes(p, b);
}

using Entries = std::vector<std::pair<std::string, uint32_t>>;

std::string trimBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Keys as index_dump prints them: character keys without trailing blanks, numbers decoded.
std::string shown(std::string_view key, char type) {
    const auto* p = reinterpret_cast<const uint8_t*>(key.data());
    char buffer[64];
    if (type == 'I') {
        // 'I' keys are 4 big-endian bytes with the sign bit flipped. Bytes 80 00 00 01 give
        // 0x80000001 ^ 0x80000000 = 1.
        uint32_t u = (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(u ^ 0x80000000u));
        return buffer;
    }
    if (type == 'N') {
        // Numbers print with %.15g, the same format indexDump and expectedEntries use, so equal
        // values compare as equal text.
        std::snprintf(buffer, sizeof buffer, "%.15g", platform::xbase::decodeNumericKey(p));
        return buffer;
    }
    if (type == 'D') {
        int y, m, d;
        // A date key decodes to a Julian day, which is shown as YYYYMMDD. Any other type,
        // including the 'X' used later, falls through to trimmed raw bytes.
        platform::xbase::civilFromJulian(static_cast<int64_t>(platform::xbase::decodeNumericKey(p)),
                                         y, m, d);
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", y, m, d);
        return buffer;
    }
    return trimBlanks(std::string(key));
}

Entries scanTag(const CompoundIndex& index, const std::string& tag, char type = 'C') {
    Entries out;
    std::string error;
    // The callback returns true to keep scanning. A failed scan is recorded through EXPECT, and
    // the entries gathered so far are still returned.
    bool ok = index.scan(
        tag,
        [&](std::string_view key, uint32_t record) {
            out.emplace_back(shown(key, type), record);
            return true;
        },
        error);
    EXPECT_TRUE(ok) << error;
    return out;
}

// Runs Debian's Perl XBase index_dump on a copy (it wants a lower-case .cdx name).
Entries indexDump(const fs::path& cdx, const std::string& tag, char type) {
    TempDir dir;
    fs::path copy = dir.path / "t.cdx";
    fs::copy_file(cdx, copy);
    const char* option = type == 'C' ? "char" : type == 'D' ? "date" : "num";
    std::string command =
        std::string("index_dump --type=") + option + " '" + copy.string() + "' " + tag;
    Entries out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If the command cannot start, the empty list makes the comparison fail.
    if (!pipe) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // The last blank on each line separates the key from the record number. Lines without a
        // blank are skipped.
        size_t space = s.rfind(' ');
        if (space == std::string::npos) continue;
        std::string key = trimBlanks(s.substr(0, space));
        out.emplace_back(key, static_cast<uint32_t>(std::stoul(s.substr(space + 1))));
    }
    ::pclose(pipe);
    if (type == 'N')
        for (auto& [k, r] : out) {
            char buffer[64];
            // Numeric keys are reprinted with %.15g, so "12.50" becomes "12.5", the same text
            // shown() gives.
            std::snprintf(buffer, sizeof buffer, "%.15g", std::stod(k));
            k = buffer;
        }
    return out;
}

std::unique_ptr<CompoundIndex> openFixture(const fs::path& dbfPath, const fs::path& cdxPath,
                                           Dbf& dbf) {
    // The caller's dbf is filled in, so the index and the record source share one field layout.
    dbf = readDbf(dbfPath);
    std::string error;
    auto index = CompoundIndex::open(cdxPath.string(), dbf.fields, dbf.recordLength, error);
    // Throws with the index's own message, so a bad fixture stops the test with its reason.
    if (!index) throw std::runtime_error(error.empty() ? "cannot open " + cdxPath.string() : error);
    return index;
}

// ---------------------------------------------------------------------------

struct FixtureTag {
    const char* set;
    const char* dbf;
    const char* cdx;
    const char* tag;
    char type;  // how index_dump decodes keys
    size_t keys;
    const char* firstKey;
    uint32_t firstRecord;
};

// TmpPackBom's INV_KEY holds no keys, so its first key and record are never compared.
const FixtureTag kFixtureTags[] = {
    {"fox-rooms", "rooms.dbf", "rooms.cdx", "AUDIO", 'C', 13, "ADR-Foley", 23},
    {"fox-rooms", "rooms.dbf", "rooms.cdx", "FACILITY", 'C', 42, "", 1},
    {"fox-rooms", "rooms.dbf", "rooms.cdx", "FILM", 'C', 6, "BullPen", 36},
    {"fox-rooms", "rooms.dbf", "rooms.cdx", "MAIN", 'C', 21, "AVID", 40},
    {"fox-rooms", "rooms.dbf", "rooms.cdx", "ROOMNAME", 'C', 42, "", 42},
    {"harbour-cotacao", "cotacao.dbf", "cotacao.cdx", "COTACAO1", 'C', 2080, "0119930131", 1},
    {"vfp-dbc-calls", "calls.dbf", "calls.CDX", "CALL_ID", 'I', 16, "1", 1},
    {"vfp-dbc-calls", "calls.dbf", "calls.CDX", "CONTACT_ID", 'I', 16, "1", 1},
    {"vfp-dbc-calls", "contacts.dbf", "contacts.CDX", "TYPE_ID", 'I', 5, "1", 2},
    {"vfp-dbc-calls", "setup.dbf", "setup.CDX", "KEY_NAME", 'C', 3, "CALLS", 1},
    {"vfp-dbc-calls", "types.dbf", "types.CDX", "TYPE_ID", 'I', 2, "1", 1},
    {"vfp-dbc-calls", "FOXPRO-DB-TEST.DBC", "FOXPRO-DB-TEST.DCX", "OBJECTNAME", 'C', 56,
     "         1Database  database", 1},
    {"vfp-dbc-calls", "FOXPRO-DB-TEST.DBC", "FOXPRO-DB-TEST.DCX", "OBJECTTYPE", 'C', 56,
     "         1Database", 1},
    {"vfp-cp936-app", "Mast.DBF", "Mast.CDX", "CUST_ID", 'C', 9, "CUST-A", 1},
    {"vfp-cp936-app", "Mast.DBF", "Mast.CDX", "SO_ID", 'C', 10, "", 5},
    {"vfp-cp936-app", "dtl.DBF", "dtl.CDX", "ID", 'C', 9, "001", 1},
    {"vfp-cp936-app", "dtl.DBF", "dtl.CDX", "NAME", 'C', 9, "\xba\xce\xbe\xc5", 8},
    {"vfp-cp936-app", "setpath.DBF", "setpath.CDX", "COMPANY_ID", 'C', 90, "", 45},
    {"vfp-cp936-app", "setpath.DBF", "setpath.CDX", "VERSION", 'C', 90, "", 1},
    {"vfp-cp936-app", "tblAddress.DBF", "tblAddress.CDX", "DATA", 'C', 15,
     "ABCD                A                                    1", 11},
    {"vfp-cp936-app", "TmpPackBom.DBF", "TmpPackBom.CDX", "INV_KEY", 'C', 0, "", 0},
};

TEST(CompoundIndexFixtures, ShouldReadEveryTagAsIndexDumpDoes) {
    REQUIRE_FOREIGN_SAMPLES();
    for (const FixtureTag& f : kFixtureTags) {
        SCOPED_TRACE(std::string(f.cdx) + " " + f.tag);
        Dbf dbf;
        auto index = openFixture(kForeign / f.set / f.dbf, kForeign / f.set / f.cdx, dbf);
        ASSERT_TRUE(index);
        Entries ours = scanTag(*index, f.tag, f.type);
        // ASSERT on the count keeps front() from reading an empty list.
        ASSERT_EQ(ours.size(), f.keys);
        if (f.keys) {
            EXPECT_EQ(ours.front().first, f.firstKey);
            EXPECT_EQ(ours.front().second, f.firstRecord);
        }
        EXPECT_EQ(ours, indexDump(kForeign / f.set / f.cdx, f.tag, f.type));
    }
}

TEST(CompoundIndexFixtures, CheckShouldAgreeWithTablesAndReportTheStaleTag) {
    REQUIRE_FOREIGN_SAMPLES();
    struct Case {
        const char* set;
        const char* dbf;
        const char* cdx;
        const char* problemMention;  // null: the index must check clean
    };
    const Case cases[] = {
        {"fox-rooms", "rooms.dbf", "rooms.cdx", nullptr},
        {"harbour-cotacao", "cotacao.dbf", "cotacao.cdx", nullptr},
        {"vfp-dbc-calls", "calls.dbf", "calls.CDX", nullptr},
        {"vfp-dbc-calls", "contacts.dbf", "contacts.CDX", nullptr},
        {"vfp-dbc-calls", "setup.dbf", "setup.CDX", nullptr},
        {"vfp-dbc-calls", "FOXPRO-DB-TEST.DBC", "FOXPRO-DB-TEST.DCX", nullptr},
        {"vfp-cp936-app", "dtl.DBF", "dtl.CDX", nullptr},
        {"vfp-cp936-app", "setpath.DBF", "setpath.CDX", nullptr},
        {"vfp-cp936-app", "tblAddress.DBF", "tblAddress.CDX", nullptr},
        {"vfp-cp936-app", "TmpPackBom.DBF", "TmpPackBom.CDX", nullptr},
        {"vfp-cp936-app", "DEFAPATH.DBF", "defapath.CDX", nullptr},
        {"vfp-cp936-app", "Mast.DBF", "Mast.CDX", "record 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cdx);
        Dbf dbf;
        auto index = openFixture(kForeign / c.set / c.dbf, kForeign / c.set / c.cdx, dbf);
        ASSERT_TRUE(index);
        std::vector<std::string> problems;
        // check walks the table through the source and collects one text per disagreement.
        bool clean = index->check(dbf.source(), problems);
        std::string all;
        for (const auto& p : problems) all += p + "\n";
        if (!c.problemMention) {
            EXPECT_TRUE(clean) << all;
            continue;
        }
        EXPECT_FALSE(clean);
        // Only SO_ID is stale, and it is its record 5 that is reported.
        for (const auto& p : problems) EXPECT_EQ(p.rfind("tag SO_ID: ", 0), 0u) << p;
        EXPECT_NE(all.find(c.problemMention), std::string::npos) << all;
        EXPECT_NE(all.find("SO005"), std::string::npos) << all;
    }
}

TEST(CompoundIndexFixtures, CollatedTagsShouldScanButRefuseChanges) {
    REQUIRE_FOREIGN_SAMPLES();
    TempDir dir;
    const fs::path set = kForeign / "vfp-cp936-app";
    fs::copy_file(set / "setpath.DBF", dir.path / "setpath.DBF");
    fs::copy_file(set / "setpath.CDX", dir.path / "setpath.CDX");
    const std::vector<uint8_t> original = readBytes(dir.path / "setpath.CDX");
    Dbf dbf;
    auto index = openFixture(dir.path / "setpath.DBF", dir.path / "setpath.CDX", dbf);
    ASSERT_TRUE(index);
    std::string reason = index->readOnlyReason();
    // "COMPANY" is also a prefix of "COMPANY_ID". The third check makes sure only the collated tag
    // is named, not the id tag.
    EXPECT_NE(reason.find("COMPANY"), std::string::npos) << reason;
    EXPECT_NE(reason.find("PINYIN"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("COMPANY_ID"), std::string::npos) << reason;

    // Type 'X' makes shown() pass the collated keys through as raw bytes.
    Entries company = scanTag(*index, "COMPANY", 'X');
    ASSERT_EQ(company.size(), 90u);
    EXPECT_EQ(company.front().second, 28u);

    std::string error;
    std::vector<uint8_t> record = dbf.records[0];
    // 91 is one past the table's 90 records.
    EXPECT_FALSE(index->insert(record.data(), 91, error));
    EXPECT_NE(error.find("PINYIN"), std::string::npos) << error;
    record[2] = 'X';
    EXPECT_FALSE(index->update(dbf.records[0].data(), record.data(), 1, error));
    EXPECT_FALSE(index->rebuild(dbf.source(), error));
    // Flushing after the refused changes must succeed and leave the file byte for byte as it was.
    // COMPANY_ID still holds all 90 keys.
    EXPECT_TRUE(index->flush(error)) << error;
    EXPECT_EQ(scanTag(*index, "COMPANY_ID").size(), 90u);
    EXPECT_EQ(readBytes(dir.path / "setpath.CDX"), original);
}

// ---------------------------------------------------------------------------
// Files we write.

// NAME C(12), QTY N(6,1), WHEN D, plus a deletion flag: the catalogue-like table.
Dbf sampleTable(uint32_t count, uint32_t seed) {
    Dbf dbf;
    // Each record is 27 bytes: the deletion flag at 0, NAME at 1 to 12, QTY at 13 to 18 and WHEN
    // at 19 to 26.
    dbf.fields = {{"NAME", 'C', 1, 12, 0}, {"QTY", 'N', 13, 6, 1}, {"WHEN", 'D', 19, 8, 0}};
    dbf.recordLength = 27;
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < count; ++i) {
        std::string r(27, ' ');
        // Names are drawn from count/2 + 1 values, so duplicates are common. Every 7th record gets
        // a lower-case name, and every 11th an empty one, which wins when both apply (i = 0, 77).
        std::string name = "F" + std::to_string(random() % (count / 2 + 1));
        if (i % 7 == 0) name = "lower" + std::to_string(i % 5);
        if (i % 11 == 0) name.clear();
        r.replace(1, name.size(), name);
        char qty[8];
        // QTY runs from -999.9 to 999.9. A draw of 0 gives -9999 / 10 = "-999.9", filling all six
        // places.
        std::snprintf(qty, sizeof qty, "%6.1f", (static_cast<int>(random() % 19999) - 9999) / 10.0);
        r.replace(13, 6, qty);
        // Every 13th record keeps a blank date. Records with i % 9 == 4 are marked deleted.
        if (i % 13 != 0) {
            char date[16];
            std::snprintf(date, sizeof date, "%04u%02u%02u", unsigned(1980 + random() % 40),
                          unsigned(1 + random() % 12), unsigned(1 + random() % 28));
            r.replace(19, 8, date);
        }
        if (i % 9 == 4) r[0] = '*';
        dbf.records.emplace_back(r.begin(), r.end());
    }
    return dbf;
}

// UNAME keeps only records that are not deleted. FIRST is the tag whose fourth flag is set, and it
// keeps one record per key. BACK's fifth flag makes it come out reversed.
const std::vector<TagDefinition> kSampleTags = {
    {"NAME", "NAME", "", false, false},
    {"UNAME", "UPPER(name)", "!DELETED()", false, false},
    {"QTY", "QTY", "", false, false},
    {"WHEN", "WHEN", "", false, false},
    {"FIRST", "LEFT(NAME,3)+DTOS(when)", "", true, false},
    {"BACK", "NAME", "", false, true},
};

// What each sample tag must hold, computed independently of the index code.
Entries expectedEntries(const Dbf& dbf, const std::string& tag) {
    Entries out;
    std::map<std::string, uint32_t> firstOf;
    for (uint32_t i = 0; i < dbf.records.size(); ++i) {
        const auto& r = dbf.records[i];
        std::string name(r.begin() + 1, r.begin() + 13);
        std::string when(r.begin() + 19, r.begin() + 27);
        // NAME and BACK take every record, deleted ones included.
        if (tag == "NAME" || tag == "BACK") out.emplace_back(trimBlanks(name), i + 1);
        if (tag == "UNAME" && r[0] != '*') {
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            out.emplace_back(trimBlanks(name), i + 1);
        }
        if (tag == "QTY") {
            char b[64];
            std::snprintf(b, sizeof b, "%.15g",
                          std::stod(std::string(r.begin() + 13, r.begin() + 19)));
            out.emplace_back(b, i + 1);
        }
        // An empty date is key 0, which reads back as Julian day 0.
        if (tag == "WHEN") out.emplace_back(when == "        " ? "-47131124" : when, i + 1);
        if (tag == "FIRST") {
            std::string key = trimBlanks(name.substr(0, 3) + when);
            // Records are visited in rising order, so the map keeps each key's lowest record. For
            // INITIAL, emplace likewise keeps the first record seen.
            if (!firstOf.count(key)) firstOf[key] = i + 1;
        }
        if (tag == "INITIAL") firstOf.emplace(trimBlanks(name.substr(0, 1)), i + 1);
    }
    for (auto& [k, r] : firstOf) out.emplace_back(k, r);
    auto numeric = [&](const std::string& s) { return std::stod(s); };
    // QTY sorts by value and then by record; the others sort by key text and then by record. BACK
    // reverses the whole list, so its ties come out with the highest record first.
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        if (tag == "QTY")
            return std::make_pair(numeric(a.first), a.second) <
                   std::make_pair(numeric(b.first), b.second);
        return a < b;
    });
    if (tag == "BACK") std::reverse(out.begin(), out.end());
    return out;
}

char typeOf(const std::string& tag) {
    return tag == "QTY" ? 'N' : tag == "WHEN" ? 'D' : 'C';
}

TEST(CompoundIndexWrite, AppendedKeysShouldReadBackAndMatchIndexDump) {
    // The large index is packed in two halves at once: the reader sees one tree, and a
    // UNIQUE key that runs across the cut is kept once.
    const std::vector<TagDefinition> largeTags = {{"NAME", "NAME", "", false, false},
                                                  {"INITIAL", "LEFT(NAME,1)", "", true, false}};
    struct Case {
        uint32_t records, seed;
        const std::vector<TagDefinition>& tags;
    };
    // The 70000-record case uses two tags, NAME and the unique INITIAL.
    for (const Case& c : {Case{6000, 1, kSampleTags}, Case{70000, 2, largeTags}}) {
        SCOPED_TRACE(c.records);
        TempDir dir;
        const fs::path cdx = dir.path / "sample.cdx";
        Dbf dbf = sampleTable(c.records, c.seed);
        std::string error;
        auto index =
            CompoundIndex::create(cdx.string(), dbf.fields, dbf.recordLength, c.tags, error);
        ASSERT_TRUE(index) << error;
        for (uint32_t i = 0; i < dbf.records.size(); ++i)
            ASSERT_TRUE(index->insert(dbf.records[i].data(), i + 1, error)) << error;
        ASSERT_TRUE(index->flush(error)) << error;
        writeDbf(dir.path / "sample.dbf", dbf);

        // Reopening reads the tags from the file, not from the writer's memory. An empty
        // readOnlyReason means the file opens for writing.
        auto reopened = CompoundIndex::open(cdx.string(), dbf.fields, dbf.recordLength, error);
        ASSERT_TRUE(reopened) << error;
        EXPECT_EQ(reopened->readOnlyReason(), "");
        ASSERT_EQ(reopened->tags().size(), c.tags.size());
        for (const TagDefinition& t : c.tags) {
            SCOPED_TRACE(t.name);
            Entries want = expectedEntries(dbf, t.name);
            Entries ours = scanTag(*reopened, t.name, typeOf(t.name));
            EXPECT_EQ(ours, want);
            // index_dump is compared for every tag except WHEN and the descending tag.
            if (t.name != "WHEN" && !t.descending) {
                EXPECT_EQ(indexDump(cdx, t.name, typeOf(t.name)), want);
            }
        }
        std::vector<std::string> problems;
        EXPECT_TRUE(reopened->check(dbf.source(), problems))
            << (problems.empty() ? "" : problems[0]);
    }
}

TEST(CompoundIndexWrite, UpdateAndRebuildShouldKeepTagsCurrent) {
    TempDir dir;
    const fs::path cdx = dir.path / "sample.cdx";
    Dbf dbf = sampleTable(800, 2);
    std::string error;
    auto index =
        CompoundIndex::create(cdx.string(), dbf.fields, dbf.recordLength, kSampleTags, error);
    ASSERT_TRUE(index) << error;
    for (uint32_t i = 0; i < dbf.records.size(); ++i)
        ASSERT_TRUE(index->insert(dbf.records[i].data(), i + 1, error));

    // Rename some records, delete and recall others (the FOR !DELETED() tag follows).
    for (uint32_t i = 0; i < dbf.records.size(); i += 3) {
        std::vector<uint8_t> after = dbf.records[i];
        if (i % 2) {
            std::string name = "R" + std::to_string(i * 7919 % 1000);
            std::fill(after.begin() + 1, after.begin() + 13, ' ');
            std::copy(name.begin(), name.end(), after.begin() + 1);
        } else {
            after[0] = after[0] == '*' ? ' ' : '*';
        }
        // The update gets both the old and the new image, and dbf follows along so the expected
        // entries stay current.
        ASSERT_TRUE(index->update(dbf.records[i].data(), after.data(), i + 1, error)) << error;
        dbf.records[i] = after;
    }
    for (const TagDefinition& t : kSampleTags)
        if (t.name != "WHEN") {
            EXPECT_EQ(scanTag(*index, t.name, typeOf(t.name)), expectedEntries(dbf, t.name))
                << t.name;
        }
    std::vector<std::string> problems;
    EXPECT_TRUE(index->check(dbf.source(), problems)) << (problems.empty() ? "" : problems[0]);

    // An update whose old key is not in the tag means the index is stale: refuse.
    std::vector<uint8_t> ghost = dbf.records[1];
    // The old image no longer matches any key record 2 holds in the tags.
    ghost[1] = 'Z';
    EXPECT_FALSE(index->update(ghost.data(), dbf.records[1].data(), 2, error));
    EXPECT_NE(error.find("out of date"), std::string::npos) << error;

    // Pack: drop deleted records, renumber, rebuild.
    Dbf packed = dbf;
    packed.records.clear();
    // source() numbers the surviving records 1, 2, 3 and so on, so the rebuild renumbers them.
    for (const auto& r : dbf.records)
        if (r[0] != '*') packed.records.push_back(r);
    ASSERT_TRUE(index->rebuild(packed.source(), error)) << error;
    ASSERT_TRUE(index->flush(error)) << error;
    auto reopened = CompoundIndex::open(cdx.string(), packed.fields, packed.recordLength, error);
    ASSERT_TRUE(reopened) << error;
    for (const TagDefinition& t : kSampleTags)
        if (t.name != "WHEN") {
            EXPECT_EQ(scanTag(*reopened, t.name, typeOf(t.name)), expectedEntries(packed, t.name))
                << t.name;
        }
    problems.clear();
    EXPECT_TRUE(reopened->check(packed.source(), problems))
        << (problems.empty() ? "" : problems[0]);

    // The checker sees a table that no longer matches.
    packed.records[3][1] = '#';
    problems.clear();
    EXPECT_FALSE(reopened->check(packed.source(), problems));
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    EXPECT_NE(all.find("record 4"), std::string::npos) << all;
}

TEST(CompoundIndexWrite, CandidateAndUniqueTagsShouldHonourFirstRecord) {
    TempDir dir;
    Dbf dbf = sampleTable(0, 3);
    std::string error;
    std::vector<TagDefinition> tags = {{"U", "NAME", "", true, false}};
    auto index = CompoundIndex::create((dir.path / "u.cdx").string(), dbf.fields, dbf.recordLength,
                                       tags, error);
    ASSERT_TRUE(index) << error;
    auto record = [](const char* name) {
        std::vector<uint8_t> r(27, ' ');
        std::memcpy(&r[1], name, std::strlen(name));
        return r;
    };
    auto a = record("A"), b = record("B");
    ASSERT_TRUE(index->insert(a.data(), 1, error));
    // The unique tag keeps only the first record for key A, so record 2's insert adds no entry.
    ASSERT_TRUE(index->insert(a.data(), 2, error));
    ASSERT_TRUE(index->insert(b.data(), 3, error));
    EXPECT_EQ(scanTag(*index, "U"), (Entries{{"A", 1}, {"B", 3}}));
    // Record 3 takes key A: record 1 keeps it. Record 1 leaves A to record 2.
    ASSERT_TRUE(index->update(b.data(), a.data(), 3, error)) << error;
    ASSERT_TRUE(index->update(a.data(), b.data(), 1, error)) << error;
    EXPECT_EQ(scanTag(*index, "U"), (Entries{{"A", 2}, {"B", 1}}));
    Dbf table = dbf;
    // Records 1 to 3 now hold B, A and A, matching the tag's A at 2 and B at 1.
    table.records = {b, a, a};
    std::vector<std::string> problems;
    EXPECT_TRUE(index->check(table.source(), problems)) << (problems.empty() ? "" : problems[0]);

    // Read back, the file only names the first record of each key: who would
    // inherit A from record 2 is unknown until a rebuild.
    ASSERT_TRUE(index->flush(error)) << error;
    index = CompoundIndex::open((dir.path / "u.cdx").string(), dbf.fields, dbf.recordLength, error);
    ASSERT_TRUE(index) << error;
    auto c = record("C");
    // After reopening, moving record 2 off A is refused, and the message points to a rebuild.
    // After the rebuild, A passes to record 3.
    EXPECT_FALSE(index->update(a.data(), c.data(), 2, error));
    EXPECT_NE(error.find("rebuild"), std::string::npos) << error;
    ASSERT_TRUE(index->rebuild(table.source(), error)) << error;
    ASSERT_TRUE(index->update(a.data(), c.data(), 2, error)) << error;
    EXPECT_EQ(scanTag(*index, "U"), (Entries{{"A", 3}, {"B", 1}, {"C", 2}}));
}

TEST(CompoundIndexWrite, CreateShouldRejectWhatItCannotMaintain) {
    TempDir dir;
    Dbf dbf = sampleTable(0, 4);
    struct Case {
        TagDefinition tag;
        const char* mention;
    };
    const Case cases[] = {
        {{"BAD", "SOUNDEX(name)", "", false, false}, "SOUNDEX"},
        {{"BAD", "nosuch", "", false, false}, "NOSUCH"},
        {{"BAD", "name", "qty", false, false}, "not logical"},
        {{"TOOLONGNAME1", "name", "", false, false}, "1 to 10"},
        {{"BAD",
          "name+name+name+name+name+name+name+name+name+name+name+name+name+name+name+name+name+"
          "name+name+name+name",
          "", false, false},
         "240"},
    };
    for (const Case& c : cases) {
        std::string error;
        fs::path p = dir.path / "bad.cdx";
        // Each definition must be refused with a message containing its mention, and no file may
        // be left behind.
        EXPECT_FALSE(
            CompoundIndex::create(p.string(), dbf.fields, dbf.recordLength, {c.tag}, error));
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(p));
    }
}

// ---------------------------------------------------------------------------
// Damage.

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // Reads a little-endian 32-bit word. setBe32 writes the big-endian form that interior child
    // pointers use.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
void setLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void setBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(CompoundIndexDamage, CorruptFilesShouldGiveAnErrorNamingTheOffset) {
    REQUIRE_FOREIGN_SAMPLES();
    // cotacao.cdx: file header 0, directory leaf 1024, tag header 1536, interior root.
    const std::vector<uint8_t> good = readBytes(kForeign / "harbour-cotacao" / "cotacao.cdx");
    const Dbf dbf = readDbf(kForeign / "harbour-cotacao" / "cotacao.dbf");
    // The tag header at 1536 starts with the offset of the tag's root.
    const uint32_t tagRoot = le32(good, 1536);
    // The root node has a 12-byte header; entry 0's 10-byte key and 4-byte record number then come
    // before its child pointer.
    const uint32_t firstChild = tagRoot + 12 + 10 + 4;  // BE child pointer of entry 0
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* mention;
    };
    const Case cases[] = {
        {"truncated", [](auto& b) { b.resize(700); }, "too short"},
        {"tag root past the end", [](auto& b) { setLe32(b, 1536, 1 << 30); }, "past the end"},
        {"misaligned root", [](auto& b) { setLe32(b, 0, 1025); }, "boundary"},
        {"child loops to its parent", [&](auto& b) { setBe32(b, firstChild, tagRoot); },
         "second time"},
        {"child points at a header", [&](auto& b) { setBe32(b, firstChild, 0); }, "second time"},
        {"absurd key length",
         [](auto& b) {
             // 0x7FFF is written into the key-length field of the tag header.
             b[1536 + 12] = 0xFF;
             b[1536 + 13] = 0x7F;
         },
         "key length"},
        {"interior count overflow", [&](auto& b) { b[tagRoot + 2] = 200; }, "at most"},
        {"leaf count overflow", [&](auto& b) { b[le32(b, 0) + 2] = 0xFF; }, "at most"},
        {"leaf masks inconsistent", [&](auto& b) { b[le32(b, 0) + 20] = 40; }, "layout"},
        {"tag header past the end", [](auto& b) { b.resize(13312 - 512 * 20); }, "past the end"},
    };
    TempDir dir;
    const fs::path p = dir.path / "x.cdx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        writeBytes(p, bytes);
        std::string error;
        auto index = CompoundIndex::open(p.string(), dbf.fields, dbf.recordLength, error);
        EXPECT_FALSE(index);
        // Every refusal must name both the file's path and the damaged part.
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
    }

    // Damage that leaves keys readable opens read-only and is reported by check.
    std::vector<uint8_t> bytes = good;
    // The root's right-sibling pointer is set to 0x200. The keys stay readable, so the index opens
    // read-only, check fails, and an insert of record 2081, one past the 2080 keys, is refused.
    setLe32(bytes, tagRoot + 8, 0x200);  // root's right sibling should be none
    writeBytes(p, bytes);
    std::string error;
    auto index = CompoundIndex::open(p.string(), dbf.fields, dbf.recordLength, error);
    ASSERT_TRUE(index) << error;
    EXPECT_NE(index->readOnlyReason().find("sibling"), std::string::npos)
        << index->readOnlyReason();
    std::vector<std::string> problems;
    EXPECT_FALSE(index->check(dbf.source(), problems));
    std::vector<uint8_t> rec = dbf.records[0];
    EXPECT_FALSE(index->insert(rec.data(), 2081, error));
}

// The bytes of an index together with the table it was built on.
struct DamageSource {
    std::vector<uint8_t> bytes;
    Dbf dbf;
};

// Opens, scans and checks many randomly damaged copies of each index; none may crash.
void damageRandomly(const std::vector<DamageSource>& sources, const fs::path& p) {
    std::mt19937 random(42);
    std::string error;
    for (const DamageSource& source : sources) {
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> bytes = source.bytes;
            const size_t size = bytes.size();
            // Each round applies 1 to 6 faults. Each fault either writes a random byte or sets an
            // aligned little-endian word.
            for (int f = 1 + static_cast<int>(random() % 6); f > 0; --f) {
                size_t at = random() % (size - 4);
                if (random() % 2) {
                    bytes[at] = static_cast<uint8_t>(random());
                } else {  // a pointer-sized word naming some page, maybe past the end
                    at &= ~size_t{3};
                    // Two times in three the word names a 512-byte page. For a 13312-byte file,
                    // that covers pages 0 to 28, up to 1024 bytes past the end.
                    uint32_t page = static_cast<uint32_t>(random() % (size / 512 + 3)) * 512;
                    setLe32(bytes, at, random() % 3 ? page : static_cast<uint32_t>(random()));
                }
            }
            // Every tenth round the file is also cut to a random shorter length.
            if (round % 10 == 0) bytes.resize(random() % size);
            writeBytes(p, bytes);
            auto index =
                CompoundIndex::open(p.string(), source.dbf.fields, source.dbf.recordLength, error);
            if (!index) {
                // A refused open must leave a message.
                EXPECT_FALSE(error.empty());
                continue;
            }
            // Every tag is scanned and the table checked. Only a crash fails the test, not the
            // results.
            for (const TagDefinition& t : index->tags())
                index->scan(
                    t.name, [](std::string_view, uint32_t) { return true; }, error);
            std::vector<std::string> problems;
            index->check(source.dbf.source(), problems);
        }
    }
}

TEST(CompoundIndexDamage, RandomDamageToOurOwnIndexShouldNeverCrash) {
    TempDir dir;
    const fs::path p = dir.path / "x.cdx";
    Dbf sample = sampleTable(3000, 5);
    std::string error;
    {
        // The index is flushed and goes out of scope before its bytes are read back.
        auto index = CompoundIndex::create(p.string(), sample.fields, sample.recordLength,
                                           kSampleTags, error);
        ASSERT_TRUE(index) << error;
        for (uint32_t i = 0; i < sample.records.size(); ++i)
            ASSERT_TRUE(index->insert(sample.records[i].data(), i + 1, error));
        ASSERT_TRUE(index->flush(error)) << error;
    }
    damageRandomly({{readBytes(p), sample}}, p);
}

TEST(CompoundIndexDamage, RandomDamageToForeignIndexesShouldNeverCrash) {
    REQUIRE_FOREIGN_SAMPLES();
    TempDir dir;
    const fs::path cp936 = kForeign / "vfp-cp936-app";
    // setpath.CDX includes the collated tags that open read-only.
    damageRandomly({{readBytes(cp936 / "setpath.CDX"), readDbf(cp936 / "setpath.DBF")},
                    {readBytes(cp936 / "tblAddress.CDX"), readDbf(cp936 / "tblAddress.DBF")}},
                   dir.path / "x.cdx");
}

}  // namespace
