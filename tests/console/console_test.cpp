/*
 * Covers the console layer's text window: scrolling, wrapping, clipping, colour attributes, saving
 * and restoring text state, copying screen rectangles, reading keys, and ScreenObject's number
 * conversions. Cursor coordinates are read relative to the current text window, while region,
 * charAt and attributeAt use whole-screen coordinates, so the two kinds of expectation are checked
 * together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "support/screen_fixture.h"

using platform::Key;

using ConsoleLayer = ScreenTest;

// The window spans columns 11 to 20 and rows 5 to 7, so it is 10 by 3. The cursor starts on window
// row 3, its bottom row, so the line feed in "ab\nc" scrolls the window up by one line and pushes
// "top" off its first row.
TEST_F(ConsoleLayer, ShouldScrollWindowWhenLineFeedOnBottomRow) {
    console::setTextWindow(11, 5, 20, 7);
    console::setTextColour(14);
    console::setBackground(1);
    console::writeText("top");
    console::moveCursor(1, 3);
    console::writeText("ab\nc");
    EXPECT_EQ(region(11, 5, 20, 7), (std::vector<std::string>{
                                        "          ",  // "top" scrolled out
                                        "ab        ",
                                        "c         ",
                                    }));
    // 0x1E is background 1 in the high nibble and text colour 14 (0xE) in the low nibble, which
    // shows that the new row is cleared with the current colours and not with a fixed default.
    EXPECT_EQ(attributeAt(20, 7), 0x1E) << "new bottom row blanked in the current colours";
    EXPECT_EQ(charAt(10, 6), ' ') << "nothing outside the window moves";
    // After "c" the cursor stands on window column 2 of the bottom row, because scrolling keeps it
    // on the last row.
    EXPECT_EQ(console::cursorColumn(), 2);
    EXPECT_EQ(console::cursorRow(), 3);
}

// The window is five columns wide, so "abcdefg" wraps after "e". The "\r" returns only to column 1
// of the current row, so "X" overwrites "f" and leaves "g" in place.
TEST_F(ConsoleLayer, ShouldWrapAtWindowEdgeAndObeyCarriageReturn) {
    console::setTextWindow(1, 1, 5, 3);
    console::writeText("abcdefg");
    EXPECT_EQ(region(1, 1, 5, 2), (std::vector<std::string>{"abcde", "fg   "}));
    console::writeText("\rX");
    EXPECT_EQ(textAt(1, 2, 2), "Xg");
}

// writeChar returns the code it wrote. It stores code 13 as a visible cell instead of treating it
// as a carriage return, unlike writeText.
TEST_F(ConsoleLayer, ShouldShowControlCodesAsGlyphsInWriteChar) {
    console::moveCursor(5, 2);
    EXPECT_EQ(console::writeChar(13), 13);
    EXPECT_EQ(charAt(5, 2), 13);
    EXPECT_EQ(console::cursorColumn(), 6) << "the cursor advances and does not return to the edge";
    EXPECT_EQ(console::cursorRow(), 2);
}

// Window coordinates are clamped to the window. In a 20-by-8 window, column 100 becomes 20, column
// -4 becomes 1 and row 99 becomes 8.
TEST_F(ConsoleLayer, ShouldClipCursorAndWindow) {
    console::setTextWindow(61, 3, 80, 10);
    console::moveCursor(100, 1);
    EXPECT_EQ(console::cursorColumn(), 20);
    console::moveCursor(-4, 99);
    EXPECT_EQ(console::cursorColumn(), 1);
    EXPECT_EQ(console::cursorRow(), 8);
    // Reversed corners are put back in order and clipped to the 80-by-25 screen: (90,30,70,20)
    // becomes left 70, top 20, right 80, bottom 25.
    console::setTextWindow(90, 30, 70, 20);  // reversed and off the screen
    const console::TextState s = state();
    EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}),
              (std::vector<int>{70, 20, 80, 25}));
}

// The attribute is background << 4 | text, and a text colour above 15 also sets the 0x80 bit. For
// example, 16+4 on 7 gives 0x80|0x70|0x04 = 0xF4, and 31 on 0 gives 0x80|0x0F = 0x8F.
TEST_F(ConsoleLayer, ShouldEncodeColoursInAttribute) {
    const struct {
        int text, background;
        uint8_t attribute;
    } cases[] = {{7, 0, 0x07}, {14, 1, 0x1E}, {15, 4, 0x4F}, {16 + 4, 7, 0xF4}, {31, 0, 0x8F}};
    for (const auto& c : cases) {
        console::setTextColour(c.text);
        console::setBackground(c.background);
        console::clearWindow();
        EXPECT_EQ(attributeAt(40, 12), c.attribute) << c.text << " on " << c.background;
    }
}

TEST_F(ConsoleLayer, ShouldRestoreCapturedStateIncludingCursorPosition) {
    console::setTextWindow(10, 5, 30, 15);
    console::setTextColour(20);
    console::setBackground(3);
    console::setCursorShape(platform::CursorBlock);
    console::moveCursor(7, 4);
    console::TextState captured;
    // The captured state is checked against every field that is changed afterwards: window, both
    // colours, cursor shape, and the cursor position that writeText moves.
    console::captureTextState(captured);

    console::setTextWindow(1, 1, 80, 25);
    console::setTextColour(2);
    console::setBackground(5);
    console::setCursorShape(platform::CursorHidden);
    console::writeText("noise\nmore");
    console::applyTextState(captured);

    EXPECT_TRUE(state() == captured);
    EXPECT_EQ(console::cursorColumn(), 7);
    EXPECT_EQ(console::cursorRow(), 4);
}

TEST_F(ConsoleLayer, ShouldCopyRectanglesOnlyWhenOnScreen) {
    console::setBackground(2);
    console::setTextColour(12);
    console::writeText("hello");
    // The full screen is 80 × 25 cells of two bytes each, a character then an attribute, which
    // makes 4000 bytes.
    std::vector<uint8_t> whole(4000);
    console::readScreenRect(1, 1, 80, 25, whole.data());
    const auto before = platform::textService().cells();
    console::writeScreenRect(1, 1, 80, 25, whole.data());
    EXPECT_EQ(platform::textService().cells(), before);

    std::vector<uint8_t> last(2, 0xAA);
    // A one-cell rectangle at the bottom-right corner reads the last two bytes of the cell array,
    // at offsets 3998 and 3999.
    console::readScreenRect(80, 25, 80, 25, last.data());
    EXPECT_EQ(last[0], before[3998]);
    EXPECT_EQ(last[1], before[3999]);

    // Each rectangle breaks one rule: reversed columns, column 0, column 81, row 0, or row 26. For
    // each one, isScreenRect is false and neither copy touches its buffer or the screen.
    const int bad[][4] = {{5, 3, 4, 3}, {0, 1, 10, 1}, {1, 1, 81, 1}, {1, 0, 1, 1}, {1, 1, 1, 26}};
    for (const auto& r : bad) {
        EXPECT_FALSE(console::isScreenRect(r[0], r[1], r[2], r[3]));
        std::vector<uint8_t> buffer(200, 0x55);
        console::readScreenRect(r[0], r[1], r[2], r[3], buffer.data());
        EXPECT_EQ(buffer, std::vector<uint8_t>(200, 0x55)) << "read copied from " << r[0];
        console::writeScreenRect(r[0], r[1], r[2], r[3], buffer.data());
        EXPECT_EQ(platform::textService().cells(), before) << "write copied to " << r[0];
    }
}

TEST_F(ConsoleLayer, ShouldCopyRectangleRowsInCellOrder) {
    const uint8_t cells[] = {'a', 1, 'b', 2, 'c', 3, 'd', 4};
    // The buffer fills rows top to bottom, left to right, as character-attribute pairs: "ab" goes
    // on row 24, "cd" on row 25, and the last cell gets attribute 4.
    console::writeScreenRect(79, 24, 80, 25, cells);
    EXPECT_EQ(region(79, 24, 80, 25), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(attributeAt(80, 25), 4);
}

TEST_F(ConsoleLayer, ShouldReadKeysAmongAcceptedCharacters) {
    pressKeys({keyCode(Key::F1), keyCode(Key::Up), 'x', 'n', 'y'});
    // With an accepted set, readKey throws away every key outside it, extended keys included. It
    // takes four reads to reach "n".
    EXPECT_EQ(console::readKey("YyNn"), 'n');
    EXPECT_EQ(keys().reads(), 4) << "F1, Up and x are swallowed";
    pressKeys({keyCode(Key::Up)});
    // The leftover "y" is queued ahead of the newly pressed Up. Without a set, readKey returns any
    // key, Up included.
    EXPECT_EQ(console::readKey(), 'y');
    EXPECT_EQ(console::readKey(), keyCode(Key::Up));
}

TEST_F(ConsoleLayer, ShouldNotWaitWhenNoKeyCanArrive) {
    // When the key queue is empty, both readers return Key::None instead of blocking.
    EXPECT_EQ(console::readKey("YyNn"), keyCode(Key::None));
    EXPECT_EQ(console::readRawKey(), keyCode(Key::None));
}

TEST(ScreenObjectNumbers, ShouldFormatAndParsePlainDecimal) {
    console::ScreenObject object;
    EXPECT_EQ(object.formatNumber(1234567), "1234567");
    EXPECT_EQ(object.formatNumber(-42), "-42");
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"   123", 123}, {"  -17x", -17}, {"12 3", 12}, {"abc", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(object.parseNumber(c.text), c.value) << c.text;
}
