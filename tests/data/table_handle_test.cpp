// The table handle: opening on demand, the fixed complaint for unopened tables,
// shared copies and creation from collected definitions.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/table_handle.h"
#include "engine_test_support.h"

namespace {

// This is the complaint text that each field or memo access through a handle whose table is not
// open produces, once per access.
const char* kComplaint = "Attempt to access invalid database.";

// Builds CTL\_MDC.DBF with drives D, E and F, all with disc number 0, then closes it so each test
// opens it fresh. The ASSERT returns from this helper early if creation fails.
void makeChangerTable() {
    data::TableHandle changers("CTL\\_MDC.DBF");
    changers.addField("DRIVELTR", 'C', 1, 0);
    changers.addField("DISKNUM", 'N', 3, 0);
    changers.addField("NDXFILE", 'C', 12, 0);
    ASSERT_EQ(changers.create(), 0);
    for (const char* letter : {"D", "E", "F"}) {
        data::appendStart(changers.engineTable);
        changers.field("DRIVELTR").assign(letter);
        changers.field("DISKNUM").assignLong(0);
        data::append(changers.engineTable);
    }
    changers.close();
}

}  // namespace

class TableHandleTest : public EngineTest {
  protected:
    // Every table in these tests is named under the CTL subfolder, which must exist before the
    // engine can create or open files there.
    void SetUp() override {
        EngineTest::SetUp();
        std::filesystem::create_directory(file("CTL"));
    }
};

TEST_F(TableHandleTest, EachFieldOfAMissingTableComplainsOnce) {
    data::TableHandle missing("CTL\\_GSET.DBF");
    // A missing file makes openAtTop return 1 and leaves engineTable null.
    EXPECT_EQ(missing.openAtTop(), 1);
    EXPECT_EQ(missing.engineTable, nullptr);
    EXPECT_EQ(std::string(missing.field("XDISK_CMD").text()), "");
    EXPECT_EQ(missing.memoField("HIGHNDX").asLong(), 0);
    // Two accesses produce two identical complaints, and the failed open produces no engine
    // report.
    EXPECT_EQ(kept().complaints, (std::vector<std::string>{kComplaint, kComplaint}));
    EXPECT_TRUE(kept().reports.empty()) << "a missing file is no engine report";
    EXPECT_EQ(missing.openAtTop(), 1) << "still missing, still 1";
}

TEST_F(TableHandleTest, OpenAtTopOnAnOpenHandleOnlyGoesToRecordOne) {
    makeChangerTable();
    data::TableHandle changers("CTL\\_MDC.DBF");
    ASSERT_EQ(changers.openAtTop(), 0);
    data::XbaseTable* table = changers.engineTable;
    data::skip(table, 1);
    data::skip(table, 1);
    EXPECT_EQ(changers.field("DRIVELTR").firstChar(), 'F');
    // On an already open handle, openAtTop keeps the same table pointer and only moves back to
    // record 1, away from record 3.
    ASSERT_EQ(changers.openAtTop(), 0);
    EXPECT_EQ(changers.engineTable, table) << "not reopened";
    EXPECT_EQ(data::recordNumber(table), 1);
    EXPECT_EQ(changers.field("DRIVELTR").firstChar(), 'D');
    changers.close();
    EXPECT_EQ(changers.engineTable, nullptr);
}

TEST_F(TableHandleTest, ACopySharesTheTableAndItsDestructionLeavesItOpen) {
    makeChangerTable();
    data::TableHandle changers("CTL\\_MDC.DBF");
    ASSERT_EQ(changers.openAtTop(), 0);
    {
        // The copy points at the same engine table and has the same name. A field change made
        // through the copy stays in the shared record buffer after the copy is destroyed.
        data::TableHandle copy(changers);
        EXPECT_EQ(copy.engineTable, changers.engineTable);
        EXPECT_EQ(copy.name(), "CTL\\_MDC.DBF");
        copy.field("NDXFILE").assign("CD000007.DBF");
        EXPECT_EQ(copy.addField("X", 'C', 1, 0), 0);
    }
    data::skip(changers.engineTable, 1);
    // The table is still open after the copy's destructor runs. Moving it away from record 1 and
    // back shows that the NDXFILE change made through the copy was kept.
    EXPECT_EQ(changers.field("DRIVELTR").firstChar(), 'E');
    data::goTop(changers.engineTable);
    EXPECT_EQ(std::string(changers.field("NDXFILE").text()), "CD000007.DBF");
    changers.close();
}

TEST_F(TableHandleTest, CreateWithoutFieldsFailsAndLeavesNoFile) {
    data::TableHandle nothing("DISKINFO\\CD000001.DBF");
    // create returns 1 when no field definitions were collected, and it does not even create the
    // DISKINFO folder.
    EXPECT_EQ(nothing.create(), 1);
    EXPECT_EQ(nothing.engineTable, nullptr);
    EXPECT_FALSE(std::filesystem::exists(file("DISKINFO")));
    data::TableHandle tagsOnly("EMPTY.DBF");
    tagsOnly.addTag("FILENAME", "FILENAME", nullptr, 0, 0);
    // Tag definitions alone do not count as fields, so no EMPTY.DBF file appears either.
    EXPECT_EQ(tagsOnly.create(), 1);
    EXPECT_FALSE(std::filesystem::exists(file("EMPTY.DBF")));
}

TEST_F(TableHandleTest, CatalogueIsCreatedOpenEmptyAndIndexed) {
    std::filesystem::create_directory(file("DISKINFO"));
    data::TableHandle catalogue("DISKINFO\\CD000001.DBF");
    catalogue.addField("FILENAME", 'C', 12, 0);
    catalogue.addField("PATH", 'C', 45, 0);
    catalogue.addField("SIZE", 'N', 8, 0);
    catalogue.addField("DATE", 'D', 1, 0);
    catalogue.addTag("FILENAME", "FILENAME", nullptr, 0, 0);
    // A successful create leaves the table open with zero records and at end of file. It writes
    // both the .DBF file and, because of the tag, the .CDX index.
    ASSERT_EQ(catalogue.create(), 0);
    ASSERT_NE(catalogue.engineTable, nullptr);
    EXPECT_EQ(data::recordCount(catalogue.engineTable), 0);
    EXPECT_NE(data::isEof(catalogue.engineTable), 0);
    // The collected definitions are spent by the first create, so creating again with none left
    // returns 1, like an empty handle.
    EXPECT_EQ(catalogue.create(), 1) << "the definitions were used up";
    catalogue.close();
    EXPECT_TRUE(std::filesystem::exists(file("DISKINFO/CD000001.DBF")));
    EXPECT_TRUE(std::filesystem::exists(file("DISKINFO/CD000001.CDX")));
}

TEST_F(TableHandleTest, ACopyLeftWithAClosedTableFailsInsteadOfTouchingIt) {
    makeChangerTable();
    data::TableHandle changers("CTL\\_MDC.DBF");
    ASSERT_EQ(changers.openAtTop(), 0);
    data::TableHandle copy(changers);
    changers.close();
    // The copy still holds the stale pointer, but the engine rejects it: record count and skip
    // give -1, isEof is nonzero, and closing it again gives -1.
    EXPECT_EQ(data::recordCount(copy.engineTable), -1);
    EXPECT_NE(data::isEof(copy.engineTable), 0);
    EXPECT_EQ(data::skip(copy.engineTable, 1), -1);
    EXPECT_EQ(data::closeTable(copy.engineTable), -1);
}

TEST_F(TableHandleTest, TheLastCopyClosesTheTableAndItsChangeIsKept) {
    makeChangerTable();
    data::XbaseEngine& engine = data::xbaseEngine();
    const size_t openBefore = engine.openCount();
    {
        auto changers = std::make_unique<data::TableHandle>("CTL\\_MDC.DBF");
        ASSERT_EQ(changers->openAtTop(), 0);
        // Destroying the original leaves one more open table than before, because the surviving
        // copy keeps it open.
        data::TableHandle copy(*changers);
        changers.reset();
        EXPECT_EQ(engine.openCount(), openBefore + 1) << "a copy is left";
        copy.field("NDXFILE").assign("CD000009.DBF");
    }
    // The last copy's destructor closes the table and writes the NDXFILE change back, which
    // reopening then confirms.
    EXPECT_EQ(engine.openCount(), openBefore);
    data::TableHandle again("CTL\\_MDC.DBF");
    ASSERT_EQ(again.openAtTop(), 0);
    EXPECT_EQ(std::string(again.field("NDXFILE").text()), "CD000009.DBF");
}

// A table closed early (by close, or by the engine closing everything) may leave its
// address to a later table; the copies still around must not close that one.
TEST_F(TableHandleTest, CopiesOfATableClosedEarlyLeaveLaterTablesOpen) {
    makeChangerTable();
    data::XbaseEngine& engine = data::xbaseEngine();
    struct Case {
        const char* name;
        void (*closeEarly)(data::TableHandle&);
    };
    // Covers both ways the table can close early: through the handle's own close, or through
    // closeAllTables behind the handle's back.
    const Case cases[] = {
        {"close", [](data::TableHandle& handle) { handle.close(); }},
        {"every table", [](data::TableHandle&) { data::closeAllTables(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t openBefore = engine.openCount();
        data::TableHandle later("CTL\\_MDC.DBF");
        {
            data::TableHandle changers("CTL\\_MDC.DBF");
            ASSERT_EQ(changers.openAtTop(), 0);
            data::TableHandle copy(changers);
            c.closeEarly(changers);
            // "later" is opened after "changers" has closed, so the engine may give it the same
            // address. Destroying changers and its copy must not close it.
            ASSERT_EQ(later.openAtTop(), 0);
        }
        EXPECT_NE(data::recordCount(later.engineTable), -1) << "still open";
        // openBefore was taken before "later" opened, so one extra open table means "later"
        // survived.
        EXPECT_EQ(engine.openCount(), openBefore + 1);
        later.close();
    }
}
