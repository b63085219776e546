// The hits of tallisk-tool find: put in order by path, then name, then record, whether
// the catalogue's rows came in that order or not, and printed as aligned text or JSON.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tool/hit_lines.h"
#include "app/tool/library.h"
#include "platform/table_test_support.h"
#include "platform/xbase/table_reader.h"

namespace {

using table_test::TempDir;

struct Row {
    std::string name, path, size, date;
};

// A catalogue CD000001.DBF holding `rows` in that record order, and the library
// around it.
class CatalogueFixture {
  public:
    explicit CatalogueFixture(const std::vector<Row>& rows) {
        library_.folder = dir_.path();
        library_.files["CD000001.DBF"] = "CD000001.DBF";
        const std::string path = dir_.file("CD000001.DBF");
        std::string error;
        EXPECT_TRUE(platform::xbase::createTable(
            path, {{"FILENAME", 'C', 12}, {"PATH", 'C', 45}, {"SIZE", 'N', 8}, {"DATE", 'D', 8}},
            error))
            << error;
        for (const Row& row : rows)
            EXPECT_TRUE(platform::xbase::appendRecord(path,
                                                      {{"FILENAME", row.name},
                                                       {"PATH", row.path},
                                                       {"SIZE", row.size},
                                                       {"DATE", row.date}},
                                                      error))
                << error;
        catalogue_ = tool::Catalogue::open(library_, "CD000001.DBF", error);
        EXPECT_TRUE(catalogue_) << error;
    }
    const tool::Catalogue& catalogue() const { return *catalogue_; }

    // Every row, as the hits of the catalogue.
    void collect(tool::CatalogueHits& hits) const {
        std::string error;
        hits.clear(*catalogue_);
        EXPECT_TRUE(catalogue_->forEachRecord(
            nullptr, [&](const uint8_t* record) { hits.add(record); }, error))
            << error;
    }

  private:
    TempDir dir_;
    tool::Library library_;
    std::unique_ptr<tool::Catalogue> catalogue_;
};

bool byPathThenName(const Row& a, const Row& b) {
    return a.path != b.path ? a.path < b.path : a.name < b.name;
}

// "path|name" of each hit in the order given.
std::vector<std::string> listed(const tool::CatalogueHits& hits) {
    std::vector<std::string> out;
    for (size_t i = 0; i < hits.size(); ++i)
        out.push_back(std::string(hits.path(i)) + "|" + std::string(hits.name(i)));
    return out;
}

TEST(ToolHits, RowsComeOutByPathThenNameThenRecordOrder) {
    // Paths sharing their first 16 bytes and more, a path that is a prefix of
    // another, bytes above 127 (after Z), and rows with the same path and name.
    const std::vector<std::string> paths = {
        "\\",
        "\\DATA\\",
        "\\DATA\\SUB\\",
        "\\DATA\\SUBDIRECTORY\\ONE\\",
        "\\DATA\\SUBDIRECTORY\\TWO\\",
        "\\DATA\\SUBDIRECTORY\\",
        "\\DATA\\SUBDIRECTORZ\\",
        "\\\xC7T\xC9\\",
        "\\ZZ\\",
        "\\N\\",
        std::string("\\N\\\0", 4),  // longer only by a zero byte
    };
    const std::vector<std::string> names = {"A.DOC", "B.DOC", "AA.DOC", "\x80.DOC", "A"};
    uint32_t seed = 7;
    for (int round = 0; round < 20; ++round) {
        std::vector<Row> rows;
        const int count = 1 + round * 3;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            rows.push_back({names[(seed >> 8) % names.size()], paths[(seed >> 16) % paths.size()],
                            std::to_string(i), "19990101"});
        }
        // Every other round in order already, so the check alone must keep it.
        if (round % 2 == 1) std::stable_sort(rows.begin(), rows.end(), byPathThenName);
        std::vector<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), byPathThenName);
        CatalogueFixture fixture(rows);
        tool::CatalogueHits hits;
        fixture.collect(hits);
        const bool sorted = hits.order();
        ASSERT_EQ(hits.size(), rows.size());
        std::vector<std::string> want;
        for (const Row& row : expected) want.push_back(row.path + "|" + row.name);
        EXPECT_EQ(listed(hits), want) << "round " << round;
        // Equal paths and names keep their record order: the sizes count up.
        for (size_t i = 1; i < hits.size(); ++i) {
            if (hits.path(i) != hits.path(i - 1) || hits.name(i) != hits.name(i - 1)) continue;
            EXPECT_LT(std::stoi(std::string(fixture.catalogue().size(hits.record(i - 1)))),
                      std::stoi(std::string(fixture.catalogue().size(hits.record(i)))));
        }
        const bool inOrder = std::is_sorted(rows.begin(), rows.end(), byPathThenName);
        EXPECT_EQ(sorted, !inOrder) << "round " << round;
    }
}

// What `lines` writes to standard output.
std::string printed(tool::HitLines& lines) {
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(capture), STDOUT_FILENO);
    std::string error;
    const bool flushed = lines.flush(error);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(flushed) << error;
    std::string out;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) out += static_cast<char>(c);
    std::fclose(capture);
    return out;
}

// One aligned line: where the disc is, the catalogue, size, date, path and name.
std::string plainLine(std::string where, const std::string& size, std::string date,
                      const std::string& pathAndName) {
    where.resize(19, ' ');
    date.resize(10, ' ');
    return where + "CD000001.DBF " + std::string(10 - size.size(), ' ') + size + "  " + date +
           "  " + pathAndName + "\n";
}

TEST(ToolHits, LinesAsTextAndJson) {
    const std::vector<Row> rows = {
        {"README.TXT", "\\", "1234", "19950315"},
        {"A\"B\\.DOC", "\\Q\"\\", "007", ""},         // quotes, backslashes, leading zeros
        {"\x80X\x1B.TXT", "\\D\xE9J\\", "", "2001"},  // code page 437, a control, no size
        {"BIG.DAT", "\\", "********", "99/01/01"},    // too large to store; not a date
        // Past the first eight bytes and within them.
        {"ABCDEFG\x1F.TX", "\\LONGDIRECTORY\xFFNAME\\", "5", "20000229"},
    };
    CatalogueFixture fixture(rows);
    tool::CatalogueHits hits;
    fixture.collect(hits);
    hits.order();
    tool::ChangerRecord changer;
    changer.drive = 'E';
    changer.disc = 12;
    struct Case {
        bool json;
        const tool::ChangerRecord* where;
        std::string expected;
    };
    const std::string e = "{\"catalogue\":\"CD000001.DBF\",\"drive\":\"E\",\"disc\":12,";
    const std::string away = "{\"catalogue\":\"CD000001.DBF\",\"drive\":null,\"disc\":null,";
    const std::string jsonHits[] = {
        "\"path\":\"\\\\\",\"name\":\"BIG.DAT\",\"size\":null,\"date\":null}\n",
        "\"path\":\"\\\\\",\"name\":\"README.TXT\",\"size\":1234,\"date\":\"1995-03-15\"}\n",
        "\"path\":\"\\\\D\xCE\x98J\\\\\",\"name\":\"\xC3\x87X\\u001b.TXT\",\"size\":null,"
        "\"date\":null}\n",
        "\"path\":\"\\\\LONGDIRECTORY\xC2\xA0NAME\\\\\",\"name\":\"ABCDEFG\\u001f.TX\",\"size\":5,"
        "\"date\":\"2000-02-29\"}\n",
        "\"path\":\"\\\\Q\\\"\\\\\",\"name\":\"A\\\"B\\\\.DOC\",\"size\":7,\"date\":null}\n",
    };
    const struct {
        const char *size, *date, *pathAndName;
    } plainHits[] = {
        {"********", "", "\\BIG.DAT"},
        {"1234", "1995-03-15", "\\README.TXT"},
        {"", "", "\\D\xCE\x98J\\\xC3\x87X\\x1B.TXT"},
        {"5", "2000-02-29", "\\LONGDIRECTORY\xC2\xA0NAME\\ABCDEFG\\x1F.TX"},
        {"007", "", "\\Q\"\\A\"B\\.DOC"},
    };
    std::string jsonHere, jsonAway, plainHere, plainAway;
    for (const std::string& hit : jsonHits) {
        jsonHere += e + hit;
        jsonAway += away + hit;
    }
    for (const auto& hit : plainHits) {
        plainHere += plainLine("E: disc 12", hit.size, hit.date, hit.pathAndName);
        plainAway += plainLine("not in the changer", hit.size, hit.date, hit.pathAndName);
    }
    const Case cases[] = {{true, &changer, jsonHere},
                          {true, nullptr, jsonAway},
                          {false, &changer, plainHere},
                          {false, nullptr, plainAway}};
    for (const Case& c : cases) {
        tool::HitLines lines(c.json);
        lines.startCatalogue(fixture.catalogue(), c.where);
        for (size_t i = 0; i < hits.size(); ++i)
            lines.add(hits.record(i), hits.path(i), hits.name(i));
        EXPECT_EQ(printed(lines), c.expected)
            << (c.json ? "json" : "text") << (c.where ? " in the changer" : " away");
    }
}

}  // namespace
