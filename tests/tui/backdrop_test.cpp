/*
 * Checks the backdrop and the key legend on the in-memory screen. The backdrop fills rows 1 to 24
 * with byte 0xB0 in attribute 0x79 and writes a status line of title and rights notice on row 25
 * in 0x74. Neither painting nor drawing a legend may change the console's window, colour or
 * cursor.
 */
#include "tui/backdrop.h"

#include "toolkit_fixture.h"

namespace {

using BackdropTest = ToolkitTest;

TEST_F(BackdropTest, ShadesTheScreenAndWritesTheStatusLine) {
    struct Case {
        std::string title;
        std::string statusStart;  // the blank and the title as they fit
    };
    const Case cases[] = {
        {"Tallisk", " Tallisk"},
        {"ABCDEFGHIJKLM", " ABCDEFGHIJKLM"},
        {"0123456789012345678901234567890123456789", " 012345678901234567890123456"},
    };
    for (const auto& c : cases) {
        paintBackdrop(c.title);
        std::string status = c.statusStart + std::string(kRightsNotice);
        // Padding, or cutting, to 80 makes the comparison cover the whole row, so text left over
        // from a longer earlier case would show.
        status.resize(80, ' ');
        EXPECT_EQ(textAt(1, 25, 80), status) << c.title;
        EXPECT_EQ(backdropStatus(), status);
        EXPECT_EQ(colours(1, 25, 80, 25, {{0x74, 's'}}), Picture{std::string(80, 's')});
        EXPECT_EQ(colours(1, 1, 80, 24, {{0x79, 'b'}}), Picture(24, std::string(80, 'b')));
        EXPECT_EQ(region(1, 1, 80, 24), Picture(24, std::string(80, '\xB0')));
    }
    EXPECT_NE(kRightsNotice.find("the Tallisk authors"), std::string_view::npos);
}

TEST_F(BackdropTest, PaintingTouchesNoTextState) {
    console::setTextWindow(3, 3, 40, 10);
    console::setTextColour(12);
    console::moveCursor(5, 6);
    const console::TextState before = state();
    paintBackdrop("Tallisk");
    EXPECT_EQ(state(), before);
}

TEST_F(BackdropTest, LegendShowsHotLettersInBracketsWithoutExtraBlanks) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> entries;
        Picture characters, attributes;
    };
    const Case cases[] = {
        {{{"A", "dd"}, {"E", "dit"}, {"D", "elete"}},
         {"<A>dd, <E>dit, <D>elete."},
         {"whwwwwwwhwwwwwwwhwwwwww."}},
        {{{"Q", "uit"}}, {"<Q>uit.................."}, {"whwwww.................."}},
        {{}, {"........................"}, {"........................"}},
    };
    for (const auto& c : cases) {
        fill('.', 0x07);
        KeyLegend legend;
        legend.setColours(15, 1, 14);
        for (auto [hot, rest] : c.entries) legend.addEntry(hot, rest);
        console::moveCursor(3, 4);
        console::setTextColour(2);
        const console::TextState before = state();
        legend.draw();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(picture(3, 4, 26, 4), c.characters);
        EXPECT_EQ(colours(3, 4, 26, 4, {{0x07, '.'}, {0x1F, 'w'}, {0x1E, 'h'}}), c.attributes);
    }
}

}  // namespace
