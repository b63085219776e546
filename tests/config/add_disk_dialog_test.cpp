/*
 * Drives the multi-disk changer dialog from a scripted keyboard and checks the screen, the cursor
 * and the changer table CTL\_MDC.DBF. Each test queues keys with press; a look entry in that queue
 * runs its checks when the dialog next asks for a key, so the screen can be checked mid-run.
 * Answering N must throw data::RunAbort and leave the table file byte for byte as it was. Y leads
 * through the drive letter and disc number prompts, stores one record and puts back every cell the
 * dialog covered.
 */
#include "config/add_disk_dialog.h"

#include "config_fixture.h"
#include "data/run_abort.h"

using platform::Key;

namespace {

class AddDiskDialogTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Keys reach the dialog in capitals, and every test starts with an empty changer table
        // open at its top.
        keyDispatcher->upperCase = true;
        makeChangers({});
        ASSERT_EQ(changers.openAtTop(), 0);
    }
    // The dialog's colours, (15, 6) - (67, 17): frame and text yellow on blue,
    // value areas (given as row, first column, cells) red on grey, the shadow.
    static Picture dialogColours(std::initializer_list<std::array<int, 3>> valueAreas) {
        // Twelve rows of 53 cells: the 51-cell dialog in yellow on blue plus two shadow cells. The
        // top row's two cells past the frame keep the background, and the last row is the shadow,
        // shifted one column right.
        Picture rows(12, std::string(51, 'y') + "ss");
        rows[0] = std::string(51, 'y') + "..";
        rows[11] = "." + std::string(52, 's');
        // Value areas come in screen coordinates, so the row is offset by the dialog's top row 6
        // and the column by its left column 15. For example, {9, 31, 1} marks picture row 3, cell
        // 16.
        for (auto [row, column, cells] : valueAreas)
            rows[static_cast<size_t>(row - 6)].replace(static_cast<size_t>(column - 15),
                                                       static_cast<size_t>(cells),
                                                       static_cast<size_t>(cells), 'v');
        return rows;
    }

    // The cursor in screen coordinates, whatever text window is selected.
    static std::pair<int, int> cursorAt() {
        const console::TextState s = state();
        // The text state holds the window origin and a 1-based cursor within it. A window at left
        // 16 with the cursor in column 22 gives screen column 16 + 22 - 1 = 37.
        return {s.left + s.column - 1, s.top + s.row - 1};
    }

    data::TableHandle changers{"CTL\\_MDC.DBF"};
};

// The dots on the right and bottom are shadow cells: the shadow changes their colour, not their
// characters.
const Picture kQuestion = {
    "╔══════╡ Multi-Disk Changer Configuration ╞═══════╗..",
    "║                                                 ║..",
    "║ If you do not wish to index CDROMs at this      ║..",
    "║ time, you should abort now.                     ║..",
    "║ If you have multi-disk changers, you            ║..",
    "║ should define each disk using this program      ║..",
    "║ before using Vantorix.                          ║..",
    "║ Add disk now (Y/N)?                             ║..",
    "║                                                 ║..",
    "║                                                 ║..",
    "╚═════════════════════════════════════════════════╝..",
    ".....................................................",
};

TEST_F(AddDiskDialogTest, QuestionTakesOnlyYOrNAndEchoesItAsTyped) {
    struct Case {
        int key;
        char answer;
    };
    // Lower and upper case y and n give the answer in capitals, while the echo on screen keeps the
    // key as typed.
    for (const Case c : {Case{'y', 'Y'}, {'Y', 'Y'}, {'n', 'N'}, {'N', 'N'}}) {
        SCOPED_TRACE(static_cast<char>(c.key));
        fill('.', 0x07);
        AddDiskDialog dialog;
        dialog.show();
        dialog.clearText();
        platform::VideoMemory waiting;
        // Before any key, the question shows with an underline cursor after it. The six keys that
        // follow are neither Y nor N, so they must leave every cell as the snapshot found it.
        press({look([&] {
                   EXPECT_EQ(picture(15, 6, 67, 17), kQuestion);
                   EXPECT_EQ(colours(15, 6, 67, 17, kConfigColours), dialogColours({}));
                   EXPECT_EQ(cursorAt(), (std::pair{37, 13}));
                   EXPECT_EQ(state().cursorShape, static_cast<int16_t>(platform::CursorUnderline));
                   waiting = snapshot();
               }),
               keyCode(Key::Esc), keyCode(Key::Enter), '5', keyCode(Key::Up), keyCode(Key::F1), 'x',
               look([&] { EXPECT_EQ(snapshot(), waiting) << "ignored keys change nothing"; }),
               c.key});
        // askAddNow must hand back the text state unchanged, and the echoed key must stay yellow
        // on blue.
        const console::TextState before = state();
        EXPECT_EQ(askAddNow(dialog), c.answer);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(textAt(16, 13, 22), std::string(" Add disk now (Y/N)? ") + char(c.key));
        EXPECT_EQ(attributeAt(37, 13), 0x1E);
    }
}

TEST_F(AddDiskDialogTest, NoEndsTheRunAndLeavesTheTableEmpty) {
    changers.close();
    // The bytes are read with the table closed, so nothing is pending in memory; the table is then
    // reopened for the dialog.
    const auto before = table_test::readBytes(file("CTL/_MDC.DBF"));
    ASSERT_EQ(changers.openAtTop(), 0);
    press({'n'});
    try {
        // On N the whole run ends by throwing RunAbort, so returning at all is a failure; the
        // abort carries screen mode 1.
        runAddDiskDialog(changers);
        ADD_FAILURE() << "the dialog returned";
    } catch (const data::RunAbort& abort) {
        EXPECT_EQ(abort.screenMode, 1);
    }
    EXPECT_EQ(textAt(16, 13, 22), " Add disk now (Y/N)? n");
    // No record was appended, and after closing, the file holds exactly the bytes it had before.
    EXPECT_EQ(data::recordCount(changers.engineTable), 0);
    changers.close();
    EXPECT_EQ(table_test::readBytes(file("CTL/_MDC.DBF")), before);
}

TEST_F(AddDiskDialogTest, YesAsksUntilADriveIsGivenThenPutsTheScreenBack) {
    // Letters fill the screen, so the final snapshot catches any cell that the dialog or its
    // shadow fails to restore.
    fillLetters(0x07);
    const auto before = snapshot();
    auto atDriveLetter = [&] {
        EXPECT_EQ(textAt(16, 8, 44), " Enter the drive letter of the first CDROM: ");
        EXPECT_EQ(textAt(16, 9, 16), " Drive Letter:  ");
        EXPECT_EQ(state().column, 31);
        EXPECT_EQ(state().row, 9);
    };
    // Enter on an empty drive letter asks again with the cursor back at column 31, row 9. After D,
    // the disc number prompt shows 0 before anything is typed.
    press({'y', look(atDriveLetter), keyCode(Key::Enter), look(atDriveLetter), 'd',
           keyCode(Key::Enter), look([&] {
               EXPECT_EQ(picture(15, 6, 65, 16),
                         (Picture{
                             "╔══════╡ Multi-Disk Changer Configuration ╞═══════╗",
                             "║                                                 ║",
                             "║ Enter the drive letter of the first CDROM:      ║",
                             "║ Drive Letter: D                                 ║",
                             "║                                                 ║",
                             "║ If this drive letter corresponds to more        ║",
                             "║ than one disk, enter the disk number;           ║",
                             "║ otherwise, enter zero.                          ║",
                             "║  Disk Number: 0                                 ║",
                             "║                                                 ║",
                             "╚═════════════════════════════════════════════════╝",
                         }));
               EXPECT_EQ(colours(15, 6, 67, 17, kConfigColours),
                         dialogColours({{9, 31, 1}, {14, 31, 3}}));
               EXPECT_EQ(state().column, 31);
               EXPECT_EQ(state().row, 14);
           }),
           '3', keyCode(Key::Enter)});
    // Every key is used, and the one record holds D and 3 with no deletion mark.
    runAddDiskDialog(changers);
    EXPECT_FALSE(keysLeft());
    EXPECT_EQ(snapshot(), before) << "every cell under the dialog and its shadow is back";
    changers.close();
    EXPECT_EQ(readBack(), " |D|3\n");
}

// What the disc number field leaves in DISKNUM, read back by python3-dbf.
TEST_F(AddDiskDialogTest, DiscNumberIsStoredAsEntered) {
    struct Case {
        const char* name;
        char diskType;
        std::vector<int> keys;
        const char* stored;
    };
    // Delete on the prefilled 0 leaves the field empty, which reads back as 0. In a logical
    // DISKNUM, 3 reads back as True and 0 as False.
    const Case cases[] = {
        {"0 typed", 'N', {'0'}, " |E|0\n"},
        {"left empty", 'N', {keyCode(Key::Delete)}, " |E|0\n"},
        {"3 typed", 'N', {'3'}, " |E|3\n"},
        {"12 typed", 'N', {'1', '2'}, " |E|12\n"},
        {"3 into a logical field", 'L', {'3'}, " |E|True\n"},
        {"0 into a logical field", 'L', {'0'}, " |E|False\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changers.close();
        // Each case rebuilds the table with its own DISKNUM type before reopening it.
        makeChangers({}, c.diskType);
        ASSERT_EQ(changers.openAtTop(), 0);
        // The lower-case e answers the drive letter prompt and is stored as E.
        press({'Y', 'e', keyCode(Key::Enter)});
        for (int key : c.keys) press({key});
        press({keyCode(Key::Enter)});
        runAddDiskDialog(changers);
        changers.close();
        EXPECT_EQ(readBack(), c.stored);
    }
}

}  // namespace
