/*
 * Drives the disk changer list over CTL\_MDC.DBF with scripted keys and checks what it draws and
 * what it leaves in the table. runList builds a fresh ChangerListScreen on each call, so only the
 * table carries state from one run to the next, such as the deletion marks that D toggles and Esc
 * packs away. Records are checked two ways: contents reads them through the engine with marks and
 * raw field text, while readBack sees the file as python3-dbf does. The edit cases cover trimmed
 * display, moving between fields and logical DISKNUM values.
 */
#include "config/changer_list_screen.h"

#include "config_fixture.h"

using platform::Key;

namespace {

class ChangerListScreenTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Command and edit keys reach the screen in capitals, as in the dialog tests.
        keyDispatcher->upperCase = true;
    }
    // Runs the list over CTL\_MDC.DBF until the keys run out or Esc closes it.
    void runList(data::TableHandle& changers) {
        // A new screen on each call, so the marker starts again on the first record; only the
        // table itself carries over.
        ChangerListScreen screen(changers);
        screen.setup();
        screen.run();
    }
    // Every record through the engine: deletion mark, DRIVELTR, "|", DISKNUM.
    static std::string contents(data::TableHandle& changers) {
        std::string out;
        // Records are numbered from 1. Each line holds the mark, 'D' or blank, then both fields
        // untrimmed, so " 12" keeps its leading blank.
        for (long n = 1; n <= data::recordCount(changers.engineTable); ++n) {
            data::goTo(changers.engineTable, n);
            out += data::isDeleted(changers.engineTable) == 1 ? 'D' : ' ';
            out += changers.field("DRIVELTR").text();
            out += '|';
            out += changers.field("DISKNUM").text();
            out += '\n';
        }
        return out;
    }
    static data::TableHandle openChangers() {
        data::TableHandle changers("CTL\\_MDC.DBF");
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning
        // void.
        EXPECT_EQ(changers.openAtTop(), 0);
        return changers;
    }
};

// Disc numbers as the 3-wide numeric field holds them, right-aligned.
const std::vector<Changer> kThree = {{"D", "  0"}, {"E", " 12"}, {"F", "  3"}};

// Down then D marks the second record in the table, and the list draws a red D beside its marker.
// The next run starts again at the top, so Down is needed to reach E, and D there clears both.
TEST_F(ChangerListScreenTest, DTwiceMarksAndUnmarksTheLineInRed) {
    makeChangers(kThree);
    data::TableHandle changers = openChangers();
    press({keyCode(Key::Down), 'd'});
    runList(changers);
    EXPECT_EQ(picture(5, 3, 33, 10), (Picture{
                                         "╔═╡ Disk Changer Config ╞═╗..",
                                         "║ <A>dd, <E>dit, <D>elete ║..",
                                         "╟─────────────────────────╢..",
                                         "║  D   0                  ║..",
                                         "║D»E  12                  ║..",
                                         "║  F   3                  ║..",
                                         "║                         ║..",
                                         "║                         ║..",
                                     }));
    // On the marked line the mark is red and the marker yellow, and the rest of the line is white.
    EXPECT_EQ(colours(5, 3, 33, 7, kConfigColours), (Picture{
                                                        "yyyyyyyyyyyyyyyyyyyyyyyyyyy..",
                                                        "yywywwwwwwywwwwwwwywwwwwwyyss",
                                                        "yyyyyyyyyyyyyyyyyyyyyyyyyyyss",
                                                        "ywwwwwwwyyyyyyyyyyyyyyyyyyyss",
                                                        "yrywwwwwwwwwwwwwwwwwwwwwwwyss",
                                                    }));
    EXPECT_EQ(contents(changers), " D|  0\nDE| 12\n F|  3\n");

    press({keyCode(Key::Down), 'D'});
    runList(changers);
    // The mark cell is blank again and white, no longer red.
    EXPECT_EQ(picture(5, 7, 31, 7), Picture{"║ »E  12                  ║"});
    EXPECT_EQ(colours(5, 7, 8, 7, kConfigColours), Picture{"ywyw"});
    EXPECT_EQ(contents(changers), " D|  0\n E| 12\n F|  3\n");
}

TEST_F(ChangerListScreenTest, EscPacksTheMarkedRecordsAwayForGood) {
    makeChangers({{"D", "  0"}, {"E", " 12"}, {"F", "  3"}, {"G", "  7"}});
    data::TableHandle changers = openChangers();
    // D on D, Down twice, D on F, then Esc. The two marked records are packed out of the file, so
    // python3-dbf sees only E and G, and the x after Esc is never read.
    press({'d', keyCode(Key::Down), keyCode(Key::Down), 'd', keyCode(Key::Down), keyCode(Key::Esc),
           'x'});
    runList(changers);
    EXPECT_TRUE(keysLeft()) << "Esc closes the list";
    changers.close();
    EXPECT_EQ(readBack(), " |E|12\n |G|7\n");

    // Reopened, the list starts from E, the first record left.
    data::TableHandle again = openChangers();
    runList(again);
    EXPECT_EQ(picture(5, 6, 31, 8), (Picture{
                                        "║ »E  12                  ║",
                                        "║  G   7                  ║",
                                        "║                         ║",
                                    }));
}

TEST_F(ChangerListScreenTest, CommandKeysActInEitherCaseAndOtherKeysDoNothing) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* contents;
    };
    // A and E each open an edit line: q or z is typed, and Esc ends the edit. A appends Q with
    // disc 0, and E overwrites D on the first record. D marks the current record, and every other
    // key changes neither the table nor the screen.
    const Case cases[] = {
        {"A", {'A', 'q', keyCode(Key::Esc)}, " D|  0\n E| 12\n F|  3\n Q|  0\n"},
        {"a", {'a', 'q', keyCode(Key::Esc)}, " D|  0\n E| 12\n F|  3\n Q|  0\n"},
        {"E", {'E', 'z', keyCode(Key::Esc)}, " Z|  0\n E| 12\n F|  3\n"},
        {"e", {'e', 'z', keyCode(Key::Esc)}, " Z|  0\n E| 12\n F|  3\n"},
        {"D", {'D'}, "DD|  0\n E| 12\n F|  3\n"},
        {"d", {'d'}, "DD|  0\n E| 12\n F|  3\n"},
        {"others",
         {'x', 'B', 'Q', '1', ' ', keyCode(Key::Enter), keyCode(Key::Backspace), keyCode(Key::F1),
          keyCode(Key::Insert), keyCode(Key::Delete), keyCode(Key::Left)},
         " D|  0\n E| 12\n F|  3\n"},
    };
    makeChangers(kThree);
    data::TableHandle untouched = openChangers();
    runList(untouched);
    // The screen drawn by a run with no keys, to compare against the run of ignored keys.
    const auto listShown = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh three-record table.
        makeChangers(kThree);
        data::TableHandle changers = openChangers();
        for (int key : c.keys) press({key});
        runList(changers);
        EXPECT_FALSE(keysLeft());
        EXPECT_EQ(contents(changers), c.contents);
        if (std::string(c.name) == "others") {
            EXPECT_EQ(snapshot(), listShown);
        }
    }
}

// Each case edits the first line: what the two fields show when the edit
// starts (columns 6-12), the keys typed before Esc, and the record afterwards.
TEST_F(ChangerListScreenTest, InPlaceEditShowsTrimmedValuesAndWritesThemBack) {
    struct Case {
        const char* name;
        int driveWidth;
        char diskType;
        Changer stored;
        const char* shown;
        std::vector<int> keys;
        const char* contents;
    };
    // The first case stores " E" in a 2-wide drive field and shows it trimmed. The second passes
    // through both fields twice by Enter and ends as F and 82. A logical DISKNUM shows 1 for T, t,
    // y or Y and 0 otherwise, and is written back as Y or N; a digit other than 0 sets it to Y.
    const Case cases[] = {
        {"blanks around the letter are not shown",
         2,
         'N',
         {" E", "  5"},
         "  E 5  ",
         {},
         " E |  5\n"},
        {"typed letters in capitals; Enter on the number wraps, only Esc ends",
         1,
         'N',
         {"E", " 12"},
         "  E 12 ",
         {'d', keyCode(Key::Enter), '7', keyCode(Key::Enter), 'f', keyCode(Key::Enter), '8'},
         " F| 82\n"},
        {"logical T", 1, 'L', {"E", "T"}, "  E 1  ", {}, " E|Y\n"},
        {"logical t", 1, 'L', {"E", "t"}, "  E 1  ", {}, " E|Y\n"},
        {"logical y", 1, 'L', {"E", "y"}, "  E 1  ", {}, " E|Y\n"},
        {"logical Y", 1, 'L', {"E", "Y"}, "  E 1  ", {}, " E|Y\n"},
        {"logical F", 1, 'L', {"E", "F"}, "  E 0  ", {}, " E|N\n"},
        {"logical ?", 1, 'L', {"E", "?"}, "  E 0  ", {}, " E|N\n"},
        {"logical T set to 0", 1, 'L', {"E", "T"}, "  E 1  ", {keyCode(Key::Down), '0'}, " E|N\n"},
        {"logical F set to 4", 1, 'L', {"E", "F"}, "  E 0  ", {keyCode(Key::Down), '4'}, " E|Y\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes its own one-record table with the DISKNUM type and drive width it names.
        makeChangers({c.stored}, c.diskType, c.driveWidth);
        data::TableHandle changers = openChangers();
        // As the edit starts, columns 6 to 12 hold the trimmed letter and number, the value areas
        // are red on grey, and the cursor sits on the letter at column 8.
        press({'e', look([&] {
                   EXPECT_EQ(textAt(6, 6, 7), c.shown);
                   EXPECT_EQ(colours(6, 6, 12, 6, kConfigColours), Picture{"wwvwvvv"});
                   EXPECT_EQ(state().column, 8);
                   EXPECT_EQ(state().row, 6);
               })});
        for (int key : c.keys) press({key});
        press({keyCode(Key::Esc)});
        runList(changers);
        EXPECT_FALSE(keysLeft());
        EXPECT_EQ(contents(changers), c.contents);
        // The line is drawn again in the list's colours, with the marker.
        EXPECT_EQ(colours(6, 6, 12, 6, kConfigColours), Picture{"wywwwww"});
        EXPECT_EQ(textAt(7, 6, 1), "\xAF");
    }
}

TEST_F(ChangerListScreenTest, AddingToAFullPageScrollsTheNewRecordToTheBottomRow) {
    std::vector<Changer> twelve;
    // Twelve records fill the page, with C on its first row.
    const char* letters[] = {"C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N"};
    for (const char* letter : letters) twelve.push_back({letter, "  1"});
    makeChangers(twelve);
    data::TableHandle changers = openChangers();
    press({'a', look([&] {
               // During the add the page has scrolled one line: C has gone off the top, and the
               // new blank record, disc 0, sits on the bottom row with red-on-grey value areas.
               EXPECT_EQ(picture(5, 5, 31, 18), (Picture{
                                                    "╟─────────────────────────╢",
                                                    "║  D   1                  ║",
                                                    "║  E   1                  ║",
                                                    "║  F   1                  ║",
                                                    "║  G   1                  ║",
                                                    "║  H   1                  ║",
                                                    "║  I   1                  ║",
                                                    "║  J   1                  ║",
                                                    "║  K   1                  ║",
                                                    "║  L   1                  ║",
                                                    "║  M   1                  ║",
                                                    "║  N   1                  ║",
                                                    "║    0                    ║",
                                                    "╚═════════════════════════╝",
                                                }));
               EXPECT_EQ(colours(5, 17, 13, 17, kConfigColours), Picture{"ywwvwvvvy"});
           }),
           'g', keyCode(Key::Esc)});
    runList(changers);
    EXPECT_FALSE(keysLeft());
    // After Esc the new record G, disc 0, stays on the bottom row with the marker.
    EXPECT_EQ(picture(5, 16, 31, 17),
              (Picture{"║  N   1                  ║", "║ »G   0                  ║"}));
    changers.close();
    // Only the tail from N on is checked: N, then the appended G with no mark.
    EXPECT_EQ(readBack().substr(readBack().rfind("N|")), "N|1\n |G|0\n");
}

}  // namespace
