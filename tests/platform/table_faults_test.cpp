// Every file call of a pack failed in turn, once and for good (a full disc): the pack
// says why, and the table, read back by python3-dbf and index_dump, is the one before
// the pack or the packed one, whole.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/xbase/file_system.h"
#include "platform/xbase/table.h"
#include "support/failing_file_system.h"
#include "table_test_support.h"

using namespace platform::xbase;
using namespace table_test;

namespace {

// What one run with a failing call did.
struct Attempt {
    std::string label;  // "call N" or "calls from N"
    std::string folder;
    bool ok = false;
    std::string error;
};

// Runs `operation` on a fresh copy of the starting files with call 1, 2, ... failing,
// once and then for good, until it runs with no call failing. Each attempt keeps its
// folder for reading back.
template <class Prepare, class Operation>
std::vector<Attempt> failEveryCall(const TempDir& work, Prepare prepare, Operation operation) {
    std::vector<Attempt> attempts;
    for (const bool persistent : {false, true}) {
        for (unsigned n = 1; n < 5000; ++n) {
            Attempt attempt;
            attempt.label = (persistent ? "calls from " : "call ") + std::to_string(n);
            attempt.folder = work.file((persistent ? "p" : "t") + std::to_string(n));
            std::filesystem::create_directory(attempt.folder);
            prepare(attempt.folder);
            test_support::FailingFileSystem files;
            files.failAt(n, persistent);
            {
                FileSystemOverride use(files);
                attempt.ok = operation(attempt.folder, attempt.error);
            }
            if (!files.failed()) {
                EXPECT_TRUE(attempt.ok) << attempt.label << ": " << attempt.error;
                EXPECT_GT(n, 10u) << "the operation made fewer calls than expected";
                break;
            }
            attempts.push_back(attempt);
        }
    }
    return attempts;
}

std::vector<uint8_t> namedRecord(const Table& table, const std::string& name, bool deleted) {
    std::vector<uint8_t> r(table.recordLength());
    table.blankRecord(r.data());
    r[0] = deleted ? '*' : ' ';
    std::copy(name.begin(), name.end(), r.begin() + table.fields()[0].offset);
    return r;
}

// T.DBF with a memo and a NAME tag: R1..R5, R2 and R4 marked deleted.
void makePackableTable(const std::string& folder) {
    std::string error;
    auto table = Table::create(folder + "/T.DBF", {def("NAME", 'C', 8), def("NOTE", 'M', 10)},
                               {{"NAME", "NAME", "", false, false}}, error);
    ASSERT_TRUE(table) << error;
    for (int i = 1; i <= 5; ++i) {
        auto r = namedRecord(*table, "R" + std::to_string(i), i % 2 == 0);
        ASSERT_TRUE(
            table->writeMemo(table->fields()[1], r.data(), "memo " + std::to_string(i), error));
        ASSERT_TRUE(table->append(r.data(), error)) << error;
    }
    ASSERT_TRUE(table->close(error)) << error;
}

// Each folder's T.DBF as python3-dbf reads it: "name:memo:deleted" records, space apart.
std::map<std::string, std::string> readTables(const std::vector<Attempt>& attempts) {
    std::string script =
        "import dbf\n"
        "for folder in [";
    for (const Attempt& a : attempts) script += "'" + a.folder + "',";
    script +=
        "]:\n"
        "    t = dbf.Table(folder + '/T.DBF'); t.open()\n"
        "    print(folder, ' '.join('%s:%s:%d' % (r.name.rstrip(), r.note, dbf.is_deleted(r))"
        " for r in t))\n"
        "    t.close()\n";
    int status = 0;
    const std::string out = python(script, &status);
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::string> tables;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        const size_t space = line.find(' ');
        tables[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return tables;
}

// Each folder's NAME tag as index_dump lists it, keys and records on one line.
std::map<std::string, std::string> readIndexes(const std::vector<Attempt>& attempts) {
    std::string script;
    for (const Attempt& a : attempts)
        script += "printf '%s ' " + quote(a.folder) + "; index_dump --type=char " +
                  quote(a.folder + "/T.CDX") + " NAME | tr '\\n' ' '; echo; ";
    const std::string out = run(script);
    std::map<std::string, std::string> indexes;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        const size_t space = line.find(' ');
        indexes[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return indexes;
}

}  // namespace

TEST(TableFaults, PackFailingAtAnyCallLeavesTheOldTableOrThePackedOneWhole) {
    TempDir work;
    const std::vector<Attempt> attempts =
        failEveryCall(work, makePackableTable, [](const std::string& folder, std::string& error) {
            auto table = Table::open(folder + "/T.DBF", OpenOptions{}, error);
            if (!table) return false;
            const bool packed = table->pack(error);
            std::string closing;
            const bool closed = table->close(closing);
            if (packed && !closed) error = closing;
            return packed && closed;
        });
    ASSERT_GT(attempts.size(), 20u);
    for (const Attempt& a : attempts) {
        EXPECT_TRUE(a.ok || !a.error.empty()) << a.label << " failed without a reason";
        // The next open, with nothing failing, finishes or discards the pack.
        std::string error;
        auto table = Table::open(a.folder + "/T.DBF", OpenOptions{}, error);
        ASSERT_TRUE(table) << a.label << ": " << error;
        std::vector<std::string> problems;
        EXPECT_TRUE(table->check(problems))
            << a.label << ": " << problems.front() << " after " << (a.ok ? "success" : a.error);
        ASSERT_TRUE(table->close(error)) << a.label << ": " << error;
        for (const char* leftover : {"/T.DBF~new", "/T.FPT~new", "/T.CDX~new", "/T.DBF~pack"})
            EXPECT_FALSE(fileExists(a.folder + leftover)) << a.label << leftover;
    }
    const std::string before = "R1:memo 1:0 R2:memo 2:1 R3:memo 3:0 R4:memo 4:1 R5:memo 5:0";
    const std::string after = "R1:memo 1:0 R3:memo 3:0 R5:memo 5:0";
    const std::map<std::string, std::string> tables = readTables(attempts);
    const std::map<std::string, std::string> indexes = readIndexes(attempts);
    for (const Attempt& a : attempts) {
        const std::string& records = tables.at(a.folder);
        EXPECT_TRUE(records == before || records == after) << a.label << ": " << records;
        // A pack that reported success is done; one that failed may still have passed
        // its commit point, and the next open finished it.
        EXPECT_TRUE(!a.ok || records == after) << a.label << ": " << records;
        const std::string expectedIndex =
            records == before ? "R1 1 R2 2 R3 3 R4 4 R5 5 " : "R1 1 R3 2 R5 3 ";
        EXPECT_EQ(indexes.at(a.folder), expectedIndex) << a.label;
    }
}
