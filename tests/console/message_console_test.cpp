/*
 * Covers MessageConsole, a writer bound to one screen rectangle with its own cursor: tab
 * expansion, scrolling limited to its area, prompts, deferred notes, and how it leaves the
 * caller's console state. The shared console::messages instance is used alongside a local dialog,
 * which shows that the two cursors advance separately.
 */
#include <gtest/gtest.h>

#include "console/message_console.h"
#include "support/screen_fixture.h"

using MessageConsoleTest = ScreenTest;

TEST_F(MessageConsoleTest, ShouldExpandTabsToMultiplesOfEight) {
    console::MessageConsole area(1, 1, 80, 25);
    // "b" lands in column 8.
    area.write("a\tb");
    EXPECT_EQ(textAt(1, 1, 9), "a      b ");
    std::string text = "\tx";
    // write takes the caller's string by reference and rewrites it with the tab expanded, so "\tx"
    // becomes seven spaces and "x".
    area.newLine().write(text);
    EXPECT_EQ(text, "       x") << "the caller's string is expanded in place";
}

TEST_F(MessageConsoleTest, ShouldScrollOnlyItsAreaOnLastRow) {
    console::writeText("outside");
    // The area is 10 columns by 2 rows. A newLine on its second row scrolls only those two rows,
    // so "one" leaves, "two" moves up, and the cursor stays on row 2 in column 1.
    console::MessageConsole area(11, 3, 20, 4);
    area.write("one").newLine().write("two");
    EXPECT_EQ(area.cursorY(), 2);
    area.newLine();
    EXPECT_EQ(area.cursorX(), 1);
    EXPECT_EQ(area.cursorY(), 2);
    EXPECT_EQ(region(11, 3, 20, 4), (std::vector<std::string>{"two       ", "          "}));
    EXPECT_EQ(textAt(1, 1, 7), "outside");
}

TEST_F(MessageConsoleTest, ShouldMoveDownWithoutDrawingElsewhere) {
    console::MessageConsole area(1, 1, 80, 25);
    const auto before = platform::textService().cells();
    // Moving to the next line changes only the cursor. No cell on the screen is written.
    area.newLine();
    EXPECT_EQ(platform::textService().cells(), before);
    EXPECT_EQ(area.cursorY(), 2);
}

TEST_F(MessageConsoleTest, ShouldKeepCallersStateAndIndependentCursors) {
    console::setTextWindow(30, 10, 50, 20);
    console::setTextColour(13);
    console::setBackground(2);
    console::setCursorShape(platform::CursorBlock);
    console::moveCursor(4, 5);
    const console::TextState caller = state();

    console::MessageConsole dialog(5, 5, 25, 8);
    console::messages.clear();
    // write chains and formats the integer 42 as decimal text, continuing the same line as "global
    // ".
    console::messages.write("global ").write(42);
    dialog.write("inner");
    console::messages.write("!").newLine().newLine();
    pressKeys({'x', 'Y'});
    // prompt discards "x" because it is not in the accepted set, then returns "Y" and echoes it at
    // column 6 without moving the cursor.
    EXPECT_EQ(dialog.prompt("Yy"), 'Y');
    console::messages.pressAnyKey();

    EXPECT_TRUE(state() == caller);
    EXPECT_EQ(textAt(1, 1, 10), "global 42!");
    EXPECT_EQ(textAt(5, 5, 6), "innerY");
    EXPECT_EQ(textAt(1, 4, 16), "Press any key...");
    EXPECT_EQ(dialog.cursorX(), 6) << "prompt echoes without advancing";
    // 0x2D is background 2 and text colour 13, the colours the caller set before the
    // MessageConsole was made.
    EXPECT_EQ(attributeAt(1, 1), 0x2D) << "written in the caller's colours";
}

TEST_F(MessageConsoleTest, ShouldEchoNothingWhenNoKeyCanCome) {
    console::MessageConsole dialog(5, 5, 25, 8);
    dialog.write("Add (Y/N)? ");
    pressKeys({});
    // With no key available, prompt returns Key::None and writes nothing, so the cell after "Add
    // (Y/N)? ", the twelfth column, stays blank.
    EXPECT_EQ(dialog.prompt("YyNn"), keyCode(platform::Key::None));
    EXPECT_EQ(textAt(5, 5, 12), "Add (Y/N)?  ");
}

// A note taken while a line is being written comes under that line, indented, once
// the line is complete; the line itself stays whole.
TEST_F(MessageConsoleTest, ShouldShowNotesUnderTheLineOnceItIsComplete) {
    console::MessageConsole area(1, 1, 40, 6);
    area.write("Checking drive E: Disk 3");
    // Notes are only queued here. They appear, in the order taken, on the rows after the line once
    // newLine ends it, each indented by two spaces.
    area.noteAfterLine("switched");
    area.noteAfterLine("slow");
    area.write(" - verified.");
    EXPECT_EQ(textAt(1, 2, 8), "        ") << "nothing shown before the line ends";
    area.newLine().write("next");
    EXPECT_EQ(region(1, 1, 36, 4), (std::vector<std::string>{
                                       "Checking drive E: Disk 3 - verified.",
                                       "  switched                          ",
                                       "  slow                              ",
                                       "next                                ",
                                   }));
    // After the two note rows and "next", one more newLine reaches row 5, which shows that the
    // notes were not drawn a second time.
    area.newLine();
    EXPECT_EQ(area.cursorY(), 5) << "each note is shown once";
}
