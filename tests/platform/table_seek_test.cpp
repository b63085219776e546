// A lookup in one tag that reads only the pages on its way must find exactly what a
// walk of the whole tag finds, in the same order, in our indexes and foreign ones.

#include <gtest/gtest.h>

#include <set>

#include "platform/xbase/table.h"
#include "platform/xbase/table_reader.h"
#include "support/foreign_samples.h"
#include "table_test_support.h"

namespace {

using namespace platform::xbase;
using table_test::createCatalogue;
using table_test::def;
using table_test::TempDir;

using Entries = std::vector<std::pair<std::string, uint32_t>>;

// Filters a full walk of the tag down to the keys that begin with `prefix`, in the walk's own
// order. The visitor always returns true, so the walk never stops early, and an empty prefix keeps
// every entry, which prefixesOf relies on.
Entries scanned(const TableReader& table, const std::string& tag, const std::string& prefix) {
    Entries out;
    std::string error;
    EXPECT_TRUE(table.scanTag(
        tag,
        [&](std::string_view key, uint32_t record) {
            if (key.starts_with(prefix)) out.emplace_back(std::string(key), record);
            return true;
        },
        error))
        << error;
    return out;
}

// Keeps everything seekTag hands its visitor, unfiltered, so a key outside the prefix or out of
// order shows up as a difference from scanned. The message names file, tag and prefix because one
// test compares many combinations.
Entries sought(const std::string& path, const std::string& tag, const std::string& prefix) {
    Entries out;
    std::string error;
    EXPECT_TRUE(seekTag(
        path, tag, prefix,
        [&](std::string_view key, uint32_t record) {
            out.emplace_back(std::string(key), record);
            return true;
        },
        error))
        << path << " " << tag << " \"" << prefix << "\": " << error;
    return out;
}

// Prefixes of several lengths taken from the tag's own keys, and some that fall
// before, between and after them.
std::set<std::string> prefixesOf(const TableReader& table, const std::string& tag) {
    // The empty prefix must match every key. Blank and '0' sort before letters, while 'ZZZZ', 0x7F
    // and lower-case 'a' sort after ASCII capitals in machine order, so seeks that should return
    // everything or nothing are covered too.
    std::set<std::string> out{"", " ", "0", "A", "ZZZZ", "\x7F", "a"};
    // Only every seventh key (the 1st, 8th, 15th…) contributes its first 1, 2, 3 and 5 characters
    // where it is that long, so a 4-character key gives three prefixes. The set drops duplicates
    // from runs of equal keys.
    size_t n = 0;
    for (const auto& [key, record] : scanned(table, tag, ""))
        if (n++ % 7 == 0)
            for (size_t length : {1, 2, 3, 5})
                if (key.size() >= length) out.insert(key.substr(0, length));
    return out;
}

// How many tags were compared.
size_t expectSeekAgreesWithScan(const std::string& path) {
    std::string error;
    // If the table cannot be opened, the failure is recorded and zero tags count as compared,
    // which the callers' count checks also catch.
    auto table = TableReader::open(path, true, error);
    EXPECT_TRUE(table) << error;
    if (!table) return 0;
    size_t compared = 0;
    for (const TagDefinition& tag : table->tags()) {
        // Probes with the empty prefix and a visitor that stops at once: it succeeds only where
        // seekTag accepts the tag, and otherwise `error` keeps the refusal's text.
        const bool ascending = seekTag(
            path, tag.name, "", [](std::string_view, uint32_t) { return false; }, error);
        if (!ascending) {
            // Only tags in another order may be refused, and they must say so.
            EXPECT_NE(error.find("ascending machine order"), std::string::npos) << error;
            continue;
        }
        // Unique tags are skipped after the probe, so they are neither compared nor counted.
        if (tag.unique) continue;
        for (const std::string& prefix : prefixesOf(*table, tag.name))
            EXPECT_EQ(sought(path, tag.name, prefix), scanned(*table, tag.name, prefix))
                << path << " tag " << tag.name << " prefix \"" << prefix << "\"";
        // Counts tags, not prefixes: one tag with all its prefixes checked adds one.
        ++compared;
    }
    return compared;
}

// Six thousand records in the one FILENAME tag make a tag of many leaves, with long runs of equal
// keys, so a seek has to pass through inner pages and across leaf boundaries.
TEST(TableSeek, CatalogueTagOfManyLeavesAgreesWithAFullWalk) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("CD000001.DBF");
    auto table = createCatalogue(path, error);
    ASSERT_TRUE(table) << error;
    std::vector<uint8_t> r(table->recordLength());
    // A fixed seed and a wrapping 32-bit multiply give the same name sequence on every run, so a
    // failure can be repeated.
    uint32_t seed = 11;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Starting from a blank record leaves PATH, SIZE and DATE empty. In the names chosen next,
        // the fifth test comes first: i=35 gives SAME.DOC, i=14 gives README, i=22 gives
        // README.TXT, and i=77 gives README because the seventh test precedes the eleventh.
        table->blankRecord(r.data());
        // Runs of one name longer than a leaf, names that are prefixes of others.
        std::string name = i % 5 == 0    ? "SAME.DOC"
                           : i % 7 == 0  ? "README"
                           : i % 11 == 0 ? "README.TXT"
                                         : "F" + std::to_string(seed % 3000) + ".DAT";
        // Pads with blanks, or cuts, to the 12-character FILENAME field. The copy starts at offset
        // 1 because byte 0 is the xBase deletion flag set by blankRecord.
        name.resize(12, ' ');
        std::copy(name.begin(), name.end(), r.begin() + 1);
        ASSERT_TRUE(table->append(r.data(), error)) << error;
    }
    ASSERT_TRUE(table->close(error)) << error;
    // The catalogue has a single tag, so 1 proves it was accepted as ascending and compared rather
    // than refused or skipped.
    EXPECT_EQ(expectSeekAgreesWithScan(path), 1u);
}

TEST(TableSeek, ForeignIndexesAgreeWithAFullWalk) {
    // Skips, or fails under CI, before any sample path is built if the sample folder is absent.
    REQUIRE_FOREIGN_SAMPLES();
    for (const char* file : {"harbour-cotacao/cotacao.dbf", "fox-rooms/rooms.dbf",
                             "vfp-cp936-app/Mast.DBF", "vfp-dbc-calls/contacts.dbf"}) {
        SCOPED_TRACE(file);
        // Only more than zero is required, because some tags of a file may be refused or unique.
        // At least one tag per file must still be compared.
        EXPECT_GT(expectSeekAgreesWithScan((test_support::foreignSamples() / file).string()), 0u);
    }
}

TEST(TableSeek, MissingOrDamagedIndexIsAnErrorNeverACrash) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("T.DBF");
    TagDefinition tag;
    tag.name = "NAME";
    tag.keyExpression = "NAME";
    auto table = Table::create(path, {def("NAME", 'C', 10)}, {tag}, error);
    ASSERT_TRUE(table) << error;
    std::vector<uint8_t> r(table->recordLength());
    for (int i = 0; i < 2000; ++i) {
        table->blankRecord(r.data());
        const std::string name = "N" + std::to_string(i);
        std::copy(name.begin(), name.end(), r.begin() + 1);
        ASSERT_TRUE(table->append(r.data(), error)) << error;
    }
    ASSERT_TRUE(table->close(error)) << error;
    const auto visit = [](std::string_view, uint32_t) { return true; };
    // With an intact index, an unknown tag name must fail with an error that names the tag.
    EXPECT_FALSE(seekTag(path, "NOTAG", "N1", visit, error));
    EXPECT_NE(error.find("no tag NOTAG"), std::string::npos) << error;

    // The intact bytes are kept so that each round damages a fresh copy instead of adding damage
    // to damage.
    const std::vector<uint8_t> good = table_test::readBytes(dir.file("T.CDX"));
    uint32_t seed = 5;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Each of the four writes picks a position as seed % size and a value from bits 16 to
            // 23 of the seed.
            bytes[seed % bytes.size()] = static_cast<uint8_t>(seed >> 16);
        }
        table_test::writeBytes(dir.file("T.CDX"), bytes);
        error.clear();
        // Damage may go unnoticed, so success is allowed. The loop demands no crash and, on
        // failure, a non-empty message, and `error` is cleared first so text from an earlier round
        // cannot satisfy the check.
        if (!seekTag(path, "NAME", "N1", visit, error)) {
            EXPECT_FALSE(error.empty());
        }
    }
    // Without the index file, the seek must fail and say the index is missing.
    std::filesystem::remove(dir.file("T.CDX"));
    EXPECT_FALSE(seekTag(path, "NAME", "N1", visit, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
