/*
 * Tests TextWindow and DialogWindow on the 80x25 text screen. Geometry is derived from the frame
 * corners, and the shadow shrinks where the frame reaches the right or bottom edge. Other cases
 * check the double frame and its shadow cell for cell, title centring, custom frame colours, and
 * how show and hide save and put back the cells they cover. Each case draws on a filled screen and
 * compares characters and colours through the fixture's picture and colours helpers.
 */
#include "tui/text_window.h"

#include "toolkit_fixture.h"

namespace {

using TextWindowTest = ToolkitTest;

// Letters for colour pictures: 0x07 is the background screen, 0x1E the default frame, 0x08 the
// shadow, and 0x4F the frame after setColours(15, 4).
const std::map<uint8_t, char> kFrameKey = {{0x07, '.'}, {0x1E, 'F'}, {0x08, 's'}, {0x4F, 'R'}};

TEST_F(TextWindowTest, GeometryFollowsTheCornersAndTheScreenEdges) {
    struct Case {
        int left, top, right, bottom;
        int shadowWidth, bottomShadow, width, height, imageSize;
    };
    // In the first case, the frame 20-60 by 8-13 is 41 by 6, and the saved image covers the frame
    // plus its two shadow columns and one shadow row at two bytes per cell: 43 * 7 * 2 = 602.
    // Ending at column 79 leaves room for one shadow column, column 80 leaves none, and a bottom
    // on row 24 or 25 leaves no shadow row.
    const Case cases[] = {
        {20, 8, 60, 13, 2, 1, 41, 6, 602},
        {70, 8, 78, 13, 2, 1, 9, 6, (9 + 2) * 7 * 2},
        {70, 8, 79, 13, 1, 1, 10, 6, (10 + 1) * 7 * 2},
        {70, 8, 80, 13, 0, 1, 11, 6, 11 * 7 * 2},
        {1, 20, 10, 23, 2, 1, 10, 4, 12 * 5 * 2},
        {1, 20, 10, 24, 2, 0, 10, 5, 12 * 5 * 2},
        {1, 20, 10, 25, 2, 0, 10, 6, 12 * 6 * 2},
    };
    for (const auto& c : cases) {
        TextWindow window(c.left, c.top, c.right, c.bottom);
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << "-" << c.right << "," << c.bottom);
        EXPECT_EQ(window.shadowWidth(), c.shadowWidth);
        EXPECT_EQ(window.bottomShadow(), c.bottomShadow);
        EXPECT_EQ(window.width(), c.width);
        EXPECT_EQ(window.height(), c.height);
        EXPECT_EQ(window.imageSize(), c.imageSize);
    }
    // The default window has the first case's corners, the standard frame and shadow colours, and
    // titleColumn -1 because it has no title.
    TextWindow standard;
    EXPECT_EQ(standard.left(), 20);
    EXPECT_EQ(standard.bottom(), 13);
    EXPECT_EQ(standard.frameAttribute(), 0x1E);
    EXPECT_EQ(standard.shadowAttribute(), 8);
    EXPECT_EQ(standard.titleColumn(), -1);
}

// The shadow keeps the covered letters and darkens them; its top cells and the
// first cell under the frame keep their colours too.
TEST_F(TextWindowTest, DrawsFrameAndShadowCellForCell) {
    struct Case {
        int left, top, right, bottom;
        int viewLeft, viewTop, viewRight, viewBottom;
        Picture characters, attributes;
    };
    // In the first case the frame covers columns 3-8 and rows 2-5. Its shadow is columns 9-10 of
    // rows 3-5 plus row 6 from column 4 to 10, and the letters beneath it stay as they were.
    const Case cases[] = {
        {3,
         2,
         8,
         5,
         1,
         1,
         11,
         7,
         {"abcdefghijk", "ab╔════╗ijk", "ab║    ║ijk", "ab║    ║ijk", "ab╚════╝ijk", "abcdefghijk",
          "abcdefghijk"},
         {"...........", "..FFFFFF...", "..FFFFFFss.", "..FFFFFFss.", "..FFFFFFss.", "...sssssss.",
          "..........."}},
        // Frame ending in column 79, bottom on row 24: one shadow column, no
        // shadow row, row 25 untouched.
        {75,
         21,
         79,
         24,
         73,
         20,
         80,
         25,
         {"uvwxyzab", "uv╔═══╗b", "uv║   ║b", "uv║   ║b", "uv╚═══╝b", "uvwxyzab"},
         {"........", "..FFFFF.", "..FFFFFs", "..FFFFFs", "..FFFFFs", "........"}},
        // Frame ending in column 80: no shadow column, the shadow row stops at 80.
        {76,
         2,
         80,
         4,
         75,
         1,
         80,
         6,
         {"wxyzab", "w╔═══╗", "w║   ║", "w╚═══╝", "wxyzab", "wxyzab"},
         {"......", ".FFFFF", ".FFFFF", ".FFFFF", "..ssss", "......"}},
    };
    for (const auto& c : cases) {
        fillLetters(0x07);
        TextWindow window(c.left, c.top, c.right, c.bottom);
        window.draw();
        SCOPED_TRACE(testing::Message() << "frame at column " << c.left);
        EXPECT_EQ(picture(c.viewLeft, c.viewTop, c.viewRight, c.viewBottom), c.characters);
        EXPECT_EQ(colours(c.viewLeft, c.viewTop, c.viewRight, c.viewBottom, kFrameKey),
                  c.attributes);
    }
}

// The inner width is 8 for a right edge of 10. An eight-letter title fills it, while a nine-letter
// title is left out and the border stays plain. With "abc", five spare cells split 3 on the left
// and 2 on the right.
TEST_F(TextWindowTest, CentresTitlesThatFitAndLeavesOutTitlesThatDoNot) {
    struct Case {
        int right;
        const char* title;
        std::string topBorder;
    };
    const Case cases[] = {
        {10, "12345678", "╔12345678╗"},
        {10, "123456789", "╔════════╗"},
        {10, "", "╔════════╗"},
        {10, "ab", "╔═══ab═══╗"},
        {10, "abc", "╔═══abc══╗"},
        {41, "0123456789", "╔══════════════0123456789═══════════════╗"},
    };
    for (const auto& c : cases) {
        fill(' ', 0x07);
        TextWindow window(1, 1, c.right, 3);
        window.setTitle(c.title);
        window.draw();
        EXPECT_EQ(picture(1, 1, c.right, 1), Picture{c.topBorder}) << '"' << c.title << '"';
    }
}

// Twelve letters do not fit the first width, but setGeometry recomputes the title position: in 14
// inner cells one border cell remains on each side, so titleColumn is 1.
TEST_F(TextWindowTest, NewGeometryRecentresTheTitle) {
    fill(' ', 0x07);
    TextWindow window(1, 1, 10, 3);
    window.setTitle("abcdefghijkl");
    window.setGeometry(1, 1, 16, 3);
    window.draw();
    EXPECT_EQ(window.titleColumn(), 1);
    EXPECT_EQ(picture(1, 1, 16, 1), Picture{"╔═abcdefghijkl═╗"});
}

// Foreground 15 on background 4 gives 4 * 16 + 15 = 79 for the frame, while the shadow keeps
// attribute 8.
TEST_F(TextWindowTest, OwnColoursGoToTheFrameButNotTheShadow) {
    fill(' ', 0x07);
    TextWindow window(1, 1, 4, 3);
    window.setColours(15, 4);
    EXPECT_EQ(window.frameAttribute(), 79);
    EXPECT_EQ(window.shadowAttribute(), 8);
    window.draw();
    EXPECT_EQ(colours(1, 1, 6, 4, kFrameKey), (Picture{"RRRR..", "RRRRss", "RRRRss", ".sssss"}));
}

// The bytes vary from cell to cell, in characters and attributes alike, so restoring any cell
// wrongly changes the snapshot.
TEST_F(TextWindowTest, HideRestoresEveryCellShowCovered) {
    // Every cell different, attributes included.
    auto& cells = platform::textService().cells();
    for (size_t at = 0; at < cells.size(); ++at) cells[at] = static_cast<uint8_t>(at * 7 + 3);
    const auto before = snapshot();
    DialogWindow lower(15, 6, 65, 16);
    DialogWindow upper(60, 20, 79, 24);
    lower.setTitle(windowCaption("Lower"));
    lower.show();
    upper.show();
    EXPECT_NE(snapshot(), before);
    // The windows are hidden in the reverse order of showing, which must return the screen to its
    // first snapshot.
    upper.hide();
    lower.hide();
    EXPECT_EQ(snapshot(), before);
}

// Each rectangle either reaches past the 80x25 screen or has no width, as with left equal to
// right; showing and hiding it must change no cell.
TEST_F(TextWindowTest, RectanglesOffTheScreenDrawAndSaveNothing) {
    fill('x', 0x07);
    const auto before = snapshot();
    for (auto [left, top, right, bottom] : {std::array{0, 1, 10, 5}, std::array{70, 20, 81, 22},
                                            std::array{5, 5, 5, 9}, std::array{5, 24, 20, 26}}) {
        DialogWindow window(left, top, right, bottom);
        window.show();
        window.hide();
        EXPECT_EQ(snapshot(), before) << left << "," << top << "-" << right << "," << bottom;
    }
}

}  // namespace
