/*
 * Tests RecordBrowser through the ListBrowser of the table fixture. The browser shows a framed
 * window with a key-legend menu row, a separator, one list row per record and a » marker on the
 * current row. run reads keys, handles navigation keys itself and passes the other keys to
 * handleKey, stopping once that returns nonzero. A table with no records shows only a message. The
 * navigation test sets currentRecord and currentRow directly, applies one step, then checks the
 * marker, the top record and whether any lines were drawn again.
 */
#include "tui/record_browser.h"

#include "console/message_console.h"
#include "table_fixture.h"

using platform::Key;

namespace {

using RecordBrowserTest = TableToolkitTest;

TEST_F(RecordBrowserTest, DrawsFrameMenuSeparatorListAndMarker) {
    ListBrowser browser(makeTable(3));
    // The arguments are column 2, row 2, eight inner columns and four list rows. The frame
    // therefore spans columns 2-11 and rows 2-9: title border, menu, separator, four list rows and
    // the bottom border.
    browser.setLayout(2, 2, 8, 4);
    browser.window.setTitle(windowCaption("T"));
    browser.menu.addEntry("A", "dd");
    // Marking record 2 deleted makes its line start with "D".
    data::goTo(browser.table.engineTable, 2);
    data::markDeleted(browser.table.engineTable);
    pressKeys({'q'});
    browser.run();
    // The marker stands on the first record, and the fourth list row stays blank because the table
    // holds three records.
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
    // y is 0x1E and w is 0x1F. The marker and the menu's hot letter appear in 0x1E, while record
    // text, the rest of the entry and the whole empty row appear in 0x1F. The shadow is two
    // columns on the right from row 3 and one row below from column 3.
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

// With the changer layout the frame spans (5,3)-(31,18). The title is on row 3, the menu on 4 and
// the separator on 5, and the twelve list rows fill rows 6-17, the last of them showing R12.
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
    // The page holds 12 rows. In the first case, record 20 sits on row 5, so the top record is 15.
    // A page down would reach 32 and is held at 30, and the last page starts at 19, which puts 30
    // on row 11. If 25 is on the top row, 30 is already shown, so only the marker moves.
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
        // drawPage draws the starting page for the case's record and row. linesDrawn is zeroed
        // afterwards so that it counts only what the step itself draws.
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
        // Columns 8-10 of row 6 hold the name on the top list row.
        EXPECT_EQ(textAt(8, 6, 3), recordName(c.endFirst));
        // Exactly one » is expected, on endRow among the twelve marker cells, so a marker left on
        // the old row would fail this check.
        EXPECT_EQ(markerColumn(),
                  std::string(c.endRow, ' ') + "»" + std::string(11 - c.endRow, ' '));
        // Closes the tables opened in this case before the next case creates its own.
        data::closeAllTables();
    }
}

// Navigation keys never reach handleKey, but 'x', Enter and Esc do. 'q' ends the run, so the
// trailing Down is never read: 10 reads out of 11 keys. Home leaves the marker on record 1, and
// colour and cursor are restored.
TEST_F(RecordBrowserTest, KeysMoveOrGoToTheOwnerUntilItCloses) {
    ListBrowser browser(makeTable(30));
    changerLayout(browser);
    pressKeys({keyCode(Key::PgDn), keyCode(Key::Down), 'x', keyCode(Key::Enter), keyCode(Key::Esc),
               keyCode(Key::End), keyCode(Key::Up), keyCode(Key::PgUp), keyCode(Key::Home), 'q',
               keyCode(Key::Down)});
    console::setTextColour(3);
    console::moveCursor(40, 20);
    const console::TextState before = state();
    browser.run();
    EXPECT_EQ(browser.handled,
              (std::vector<int>{'x', keyCode(Key::Enter), keyCode(Key::Esc), 'q'}));
    EXPECT_EQ(browser.currentRecord, 1);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(keys().reads(), 10);
    EXPECT_EQ(textAt(8, 6, 3), "R01");
}

// Down moves to record 2, and then the empty queue ends the run without any key going to
// handleKey.
TEST_F(RecordBrowserTest, EndOfInputLeavesTheList) {
    ListBrowser browser(makeTable(3));
    changerLayout(browser);
    pressKeys({keyCode(Key::Down)});
    browser.run();
    EXPECT_TRUE(browser.handled.empty());
    EXPECT_EQ(browser.currentRecord, 2);
}

// The message is written below the message console's cursor at (1,1). One read of 'x' dismisses
// it, so 'q' stays unread, and rows 4-18 of the frame area keep their dots.
TEST_F(RecordBrowserTest, EmptyTableShowsOnlyTheMessage) {
    console::messages.setCursor(1, 1);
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
