/*
 * Tests the program's start. chooseRunMode picks the check run only when the first argument is
 * exactly /C in either case. runProgram runs the first body of its pair in the check run and the
 * second in the configuration run, then settles the screen. RunAbort carries whether the text
 * stays, and any other exception makes runProgram write a reason and return 1.
 */
#include <gtest/gtest.h>

#include <new>

#include "app/program.h"
#include "console/message_console.h"
#include "data/run_abort.h"
#include "support/screen_fixture.h"

TEST(RunModeChoice, ShouldSelectCheckRunOnlyForFirstArgumentSlashC) {
    const struct {
        std::vector<const char*> args;
        RunMode mode;
    } cases[] = {
        {{"tallisk"}, RunMode::Configuration},
        {{"tallisk", "/C"}, RunMode::CheckAndIndex},
        {{"tallisk", "/c"}, RunMode::CheckAndIndex},
        {{"tallisk", "/CX"}, RunMode::Configuration},
        {{"tallisk", "X", "/C"}, RunMode::Configuration},
        {{"tallisk", ""}, RunMode::Configuration},
        {{"tallisk", "C"}, RunMode::Configuration},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(chooseRunMode(static_cast<int>(c.args.size()), c.args.data()), c.mode) << shown;
    }
}

namespace {
// Counts writeTwoLines calls; SetUp resets it, so a test can see that the body ran once.
int bodyCalls = 0;
void writeTwoLines() {
    ++bodyCalls;
    console::messages.write("first").newLine().write("second");
}
void abortKeepingText() {
    console::messages.write("Aborting");
    throw data::RunAbort{0};
}
void abortClearing() {
    console::messages.write("bye");
    throw data::RunAbort{1};
}
void nothing() {}
}  // namespace

class ProgramStart : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        console::messages.setCursor(1, 1);
        bodyCalls = 0;
    }
    // After every kind of ending, runProgram must leave text colour 7 on background 0 with an
    // underline cursor.
    static void expectNormalScreenSettings() {
        const console::TextState s = state();
        EXPECT_EQ(s.textColour, 7);
        EXPECT_EQ(s.background, 0);
        EXPECT_EQ(s.cursorShape, static_cast<int16_t>(platform::CursorUnderline));
    }
};

TEST_F(ProgramStart, ShouldLeaveCursorUnderLastLineAfterCheckRun) {
    EXPECT_EQ(runProgram(RunMode::CheckAndIndex, {writeTwoLines, nothing}), 0);
    EXPECT_EQ(bodyCalls, 1);
    EXPECT_EQ(textAt(1, 2, 6), "second");
    EXPECT_EQ(attributeAt(1, 1), 0x0F) << "messages in bright white on black";
    EXPECT_EQ(console::cursorColumn(), 1);
    EXPECT_EQ(console::cursorRow(), 3);
    expectNormalScreenSettings();
}

TEST_F(ProgramStart, ShouldClearScreenAfterConfigurationRun) {
    EXPECT_EQ(runProgram(RunMode::Configuration, {nothing, writeTwoLines}), 0);
    EXPECT_EQ(textAt(1, 2, 6), "      ");
    expectNormalScreenSettings();
}

// RunAbort{0} keeps the text and puts the cursor on the line below it, while RunAbort{1} clears
// the screen. SetUp is called again so the second run starts from the top left.
TEST_F(ProgramStart, ShouldRestoreScreenInModeCarriedByRunAbort) {
    EXPECT_EQ(runProgram(RunMode::Configuration, {nothing, abortKeepingText}), 0);
    EXPECT_EQ(textAt(1, 1, 8), "Aborting");
    EXPECT_EQ(console::cursorRow(), 2);
    expectNormalScreenSettings();

    SetUp();
    EXPECT_EQ(runProgram(RunMode::CheckAndIndex, {abortClearing, nothing}), 0);
    EXPECT_EQ(textAt(1, 1, 3), "   ");
    expectNormalScreenSettings();
}

// An exception other than RunAbort is reported on the line after the body's text, with "Aborting:
// " followed by a reason, and the exit value is 1.
TEST_F(ProgramStart, ShouldSayWhyAndFailWhenTheRunBreaksDown) {
    EXPECT_EQ(runProgram(RunMode::CheckAndIndex, {[] { throw std::bad_alloc(); }, nothing}), 1);
    EXPECT_EQ(textAt(1, 2, 10), "Aborting: ");
    EXPECT_EQ(console::cursorRow(), 3);
    expectNormalScreenSettings();
}

// prepareScreen blanks leftover text, hides the cursor and sets the bright white on black
// attribute 0x0F.
TEST_F(ProgramStart, ShouldPrepareBlankScreenWithHiddenCursor) {
    console::writeText("leftover");
    prepareScreen();
    EXPECT_EQ(textAt(1, 1, 8), "        ");
    EXPECT_EQ(state().cursorShape, static_cast<int16_t>(platform::CursorHidden));
    EXPECT_EQ(attributeAt(1, 1), 0x0F);
}
