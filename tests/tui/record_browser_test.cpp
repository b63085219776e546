#include "tui/record_browser.h"

#include <unistd.h>

#include "data/message_console.h"
#include "platform/table_test_support.h"
#include "toolkit_fixture.h"

namespace {

// Lines are "D " for a deleted record (else two blanks) and the NAME field.
class ListBrowser : public RecordBrowser {
  public:
    using RecordBrowser::RecordBrowser;
    std::vector<int> handled;
    int linesDrawn = 0;

  protected:
    uint8_t handleKey(int key) override {
        handled.push_back(key);
        return key == 'q' ? 1 : 0;
    }
    void drawRecord() override {
        ++linesDrawn;
        writeText(isDeleted(table.engineTable) ? "D " : "  ");
        writeText(table.field("NAME").text());
    }
};

class RecordBrowserTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        fill('.', 0x07);
        char* cwd = getcwd(nullptr, 0);
        previous_ = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        xbaseEngine().errorCode = 0;
    }
    void TearDown() override {
        closeAllTables();
        xbaseEngine().errorCode = 0;
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        ToolkitTest::TearDown();
    }

    static std::string recordName(int number) {
        return std::string("R") + static_cast<char>('0' + number / 10) +
               static_cast<char>('0' + number % 10);
    }
    // A table LISTn.DBF of n records named R01, R02, ...
    static TableHandle makeTable(int records) {
        TableHandle handle("LIST" + std::to_string(records) + ".DBF");
        handle.addField("NAME", 'C', 3, 0);
        EXPECT_EQ(handle.create(), 0);
        for (int i = 1; i <= records; ++i) {
            appendStart(handle.engineTable, 0);
            handle.field("NAME").assign(recordName(i).c_str());
            append(handle.engineTable);
        }
        return handle;
    }
    // The changer list's layout: frame (5, 3) - (31, 18), 12 rows.
    static void changerLayout(ListBrowser& browser) {
        browser.setLayout(5, 3, 25, 12);
        browser.window.setTitle(windowCaption("Disk Changer Config"));
        browser.menu.setColours(15, 1, 14);
        for (auto [hot, rest] : {std::pair{"A", "dd"}, {"E", "dit"}, {"D", "elete"}})
            browser.menu.addEntry(hot, rest);
    }
    // The marker column (7) of the 12 list rows, top to bottom.
    static std::string markerColumn() {
        std::string column;
        for (int row = 6; row <= 17; ++row) column += platform::cp437ToUtf8(textAt(7, row, 1));
        return column;
    }

  private:
    table_test::TempDir dir_;
    std::string previous_;
};

TEST_F(RecordBrowserTest, DrawsFrameMenuSeparatorListAndMarker) {
    ListBrowser browser(makeTable(3));
    browser.setLayout(2, 2, 8, 4);
    browser.window.setTitle(windowCaption("T"));
    browser.menu.addEntry("A", "dd");
    goTo(browser.table.engineTable, 2);
    markDeleted(browser.table.engineTable);
    pressKeys({'q'});
    browser.run();
    EXPECT_EQ(picture(2, 2, 12, 10), (Picture{
                                         "╔══╡ T ╞═╗.",
                                         "║ <A>dd  ║.",
                                         "╟────────╢.",
                                         "║ »R01   ║.",
                                         "║D R02   ║.",
                                         "║  R03   ║.",
                                         "║        ║.",
                                         "╚════════╝.",
                                         "...........",
                                     }));
    EXPECT_EQ(colours(2, 2, 13, 10, {{0x07, '.'}, {0x1E, 'y'}, {0x1F, 'w'}, {0x08, 's'}}),
              (Picture{
                  "yyyyyyyyyy..",
                  "yywywwwyyyss",
                  "yyyyyyyyyyss",
                  "ywywwwyyyyss",
                  "ywwwwwyyyyss",
                  "ywwwwwyyyyss",
                  "ywwwwwwwwyss",
                  "yyyyyyyyyyss",
                  ".sssssssssss",
              }));
}

TEST_F(RecordBrowserTest, ChangerLayoutPutsEveryPartInItsRow) {
    ListBrowser browser(makeTable(30));
    changerLayout(browser);
    pressKeys({'q'});
    browser.run();
    EXPECT_EQ(picture(5, 3, 31, 6), (Picture{
                                        "╔═╡ Disk Changer Config ╞═╗",
                                        "║ <A>dd, <E>dit, <D>elete ║",
                                        "╟─────────────────────────╢",
                                        "║ »R01                    ║",
                                    }));
    EXPECT_EQ(picture(5, 17, 31, 18),
              (Picture{"║  R12                    ║", "╚═════════════════════════╝"}));
}

// Each step from a given page: where the marker ends, which record heads the
// page, and whether the page was drawn again.
TEST_F(RecordBrowserTest, NavigationStepsKeepThePageArithmetic) {
    struct Case {
        int records, record, row;
        void (RecordBrowser::*step)();
        const char* name;
        int endRecord, endRow, endFirst;
        bool redrawn;
    };
    using B = RecordBrowser;
    const Case cases[] = {
        {30, 20, 5, &B::pageDown, "PgDn to the last page", 30, 11, 19, true},
        {30, 30, 11, &B::pageDown, "PgDn on the last record", 30, 11, 19, false},
        {30, 25, 0, &B::pageDown, "PgDn with the last record shown", 30, 5, 25, false},
        {30, 15, 0, &B::pageDown, "PgDn ending with the last record on the bottom row", 27, 8, 19,
         true},
        {30, 5, 4, &B::pageUp, "PgUp on the first page", 1, 0, 1, false},
        {30, 20, 5, &B::pageUp, "PgUp by a page", 8, 5, 3, true},
        {30, 14, 11, &B::pageUp, "PgUp to the first page", 2, 1, 1, true},
        {30, 1, 0, &B::moveUp, "Up on record 1", 1, 0, 1, false},
        {30, 3, 2, &B::moveUp, "Up inside the page", 2, 1, 1, false},
        {30, 13, 0, &B::moveUp, "Up on the top row scrolls", 12, 0, 12, true},
        {30, 3, 2, &B::moveDown, "Down inside the page", 4, 3, 1, false},
        {30, 12, 11, &B::moveDown, "Down on the bottom row scrolls", 13, 11, 2, true},
        {30, 30, 11, &B::moveDown, "Down on the last record", 30, 11, 19, false},
        {30, 5, 4, &B::goFirst, "Home on the first page", 1, 0, 1, false},
        {30, 14, 0, &B::goFirst, "Home after scrolling", 1, 0, 1, true},
        {30, 5, 4, &B::goLast, "End from the first page", 30, 11, 19, true},
        {30, 25, 6, &B::goLast, "End with the last record shown", 30, 11, 19, false},
        {3, 1, 0, &B::goLast, "End on a short table", 3, 2, 1, false},
        {3, 1, 0, &B::pageDown, "PgDn on a short table", 3, 2, 1, false},
        {3, 3, 2, &B::moveDown, "Down on the last of a short table", 3, 2, 1, false},
        {3, 3, 2, &B::pageUp, "PgUp on a short table", 1, 0, 1, false},
        {3, 3, 2, &B::goFirst, "Home on a short table", 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListBrowser browser(makeTable(c.records));
        changerLayout(browser);
        browser.open();
        browser.currentRecord = c.record;
        browser.currentRow = static_cast<int16_t>(c.row);
        browser.eraseMarker();
        browser.drawPage();
        browser.linesDrawn = 0;
        (browser.*c.step)();
        EXPECT_EQ(browser.currentRecord, c.endRecord);
        EXPECT_EQ(browser.currentRow, c.endRow);
        EXPECT_EQ(browser.linesDrawn > 0, c.redrawn);
        EXPECT_EQ(textAt(8, 6, 3), recordName(c.endFirst));
        EXPECT_EQ(markerColumn(),
                  std::string(c.endRow, ' ') + "»" + std::string(11 - c.endRow, ' '));
        closeAllTables();
    }
}

TEST_F(RecordBrowserTest, KeysMoveOrGoToTheOwnerUntilItCloses) {
    ListBrowser browser(makeTable(30));
    changerLayout(browser);
    pressKeys(
        {KeyPgDn, KeyDown, 'x', KeyEnter, KeyEsc, KeyEnd, KeyUp, KeyPgUp, KeyHome, 'q', KeyDown});
    setTextColour(3);
    moveCursor(40, 20);
    const TextState before = state();
    browser.run();
    EXPECT_EQ(browser.handled, (std::vector<int>{'x', KeyEnter, KeyEsc, 'q'}));
    EXPECT_EQ(browser.currentRecord, 1);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(keys().reads(), 10);
    EXPECT_EQ(textAt(8, 6, 3), "R01");
}

TEST_F(RecordBrowserTest, EndOfInputLeavesTheList) {
    ListBrowser browser(makeTable(3));
    changerLayout(browser);
    pressKeys({KeyDown});
    browser.run();
    EXPECT_TRUE(browser.handled.empty());
    EXPECT_EQ(browser.currentRecord, 2);
}

TEST_F(RecordBrowserTest, EmptyTableShowsOnlyTheMessage) {
    console.setCursor(1, 1);
    ListBrowser browser(makeTable(0));
    changerLayout(browser);
    pressKeys({'x', 'q'});
    browser.run();
    EXPECT_EQ(textAt(1, 2, 23), "No records in database.");
    EXPECT_EQ(textAt(1, 3, 16), "Press any key...");
    EXPECT_EQ(keys().reads(), 1);
    EXPECT_TRUE(browser.handled.empty());
    EXPECT_EQ(picture(5, 4, 31, 18), Picture(15, std::string(27, '.')));
}

}  // namespace
