#include "config/config_run.h"

#include <filesystem>

#include "config_fixture.h"
#include "data/run_abort.h"

using platform::Key;

namespace {

class ConfigRunTest : public ConfigTest {
  protected:
    // -1 when the run returned, else the screen mode of the RunAbort that ended it.
    static int runToEnd() {
        try {
            runConfiguration();
        } catch (const data::RunAbort& abort) {
            return abort.screenMode;
        }
        return -1;
    }
    static bool backdropShown() { return charAt(1, 1) == 176; }
};

TEST_F(ConfigRunTest, MissingControlTableEndsTheRunWithTheInstallMessage) {
    struct Case {
        const char* name;
        bool settings, changers;
    };
    for (const Case c : {Case{"no settings table", false, true},
                         {"no changer table", true, false},
                         {"neither", false, false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file("CTL"));
        fill('.', 0x07);
        console::moveCursor(1, 1);
        if (c.settings) makeSettings();
        if (c.changers) makeChangers({{"E", "  0"}});
        press({'y'});
        EXPECT_EQ(runToEnd(), 0);
        EXPECT_EQ(textAt(1, 2, 43), "Please run VTX-DOS.EXE to install Vantorix.");
        EXPECT_EQ(state().row, 3);
        EXPECT_FALSE(backdropShown());
        EXPECT_TRUE(keysLeft());
        EXPECT_EQ(std::filesystem::exists(file("CTL/_MDC.DBF")), c.changers);
    }
}

// Tables as another system may have named them, and no registry at all.
TEST_F(ConfigRunTest, RunsWithoutTheRegistryAndFindsTablesInAnyLetterCase) {
    makeSettings("ctl\\_gset.dbf");
    makeChangers({{"E", " 12"}}, 'N', 1, "ctl\\_Mdc.Dbf");
    press({look([&] {
               EXPECT_TRUE(backdropShown());
               EXPECT_EQ(textAt(1, 25, 8), " Tallisk");
               EXPECT_EQ(picture(5, 3, 31, 6), (Picture{
                                                   "╔═╡ Disk Changer Config ╞═╗",
                                                   "║ <A>dd, <E>dit, <D>elete ║",
                                                   "╟─────────────────────────╢",
                                                   "║ »E  12                  ║",
                                               }));
           }),
           keyCode(Key::Esc)});
    EXPECT_EQ(runToEnd(), -1);
    EXPECT_FALSE(keysLeft());
    EXPECT_EQ(readBack("ctl/_Mdc.Dbf"), " |E|12\n");
}

TEST_F(ConfigRunTest, FirstRunDeclinedLeavesTheChangerTableEmpty) {
    makeSettings();
    makeChangers({});
    const auto before = table_test::readBytes(file("CTL/_MDC.DBF"));
    press({'n'});
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_TRUE(backdropShown());
    EXPECT_EQ(textAt(16, 13, 22), " Add disk now (Y/N)? n");
    data::closeAllTables();
    EXPECT_EQ(table_test::readBytes(file("CTL/_MDC.DBF")), before);
}

// The first disc given in the dialog is the list's first line; letters typed in
// lower case anywhere in the run are stored as capitals.
TEST_F(ConfigRunTest, FirstRunAddsTheDiscThenShowsTheList) {
    makeSettings();
    makeChangers({});
    press({'y', 'e', keyCode(Key::Enter), '2', keyCode(Key::Enter), look([&] {
               EXPECT_EQ(picture(5, 6, 31, 7),
                         (Picture{"║ »E   2                  ║", "║                         ║"}));
               // The dialog is gone: the backdrop shows where it stood, past the list.
               EXPECT_EQ(region(40, 6, 67, 17), Picture(12, std::string(28, '\xB0')));
           }),
           'a', 'f', keyCode(Key::Down), '3', keyCode(Key::Esc), keyCode(Key::Esc)});
    EXPECT_EQ(runToEnd(), -1);
    EXPECT_EQ(readBack(), " |E|2\n |F|3\n");
}

TEST_F(ConfigRunTest, UnreadableChangerTableEndsTheRunWithAMessage) {
    makeSettings();
    makeChangers({{"E", "  0"}});
    data::closeAllTables();
    table_test::writeBytes(file("CTL/_MDC.DBF"), {0x03, 'n', 'o', 't', ' ', 'a', ' ', 't'});
    press({keyCode(Key::Enter)});  // acknowledges the engine's own report
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_FALSE(backdropShown());
    EXPECT_NE(screenText().find("Cannot open the changer table CTL\\_MDC.DBF."), std::string::npos)
        << screenText();
    EXPECT_EQ(table_test::readBytes(file("CTL/_MDC.DBF")).size(), 8u);
}

// The pack cannot write its new file: the engine says so, every record stays in
// the table as it was (the marks included), and the run still ends normally.
TEST_F(ConfigRunTest, FailedPackKeepsEveryRecord) {
    makeSettings();
    makeChangers({{"D", "  0"}, {"E", " 12"}, {"F", "  3"}});
    std::filesystem::create_directory(file("CTL/_MDC.DBF~new"));
    press({'d', keyCode(Key::Down), 'e', 'g', keyCode(Key::Esc), keyCode(Key::Esc),
           keyCode(Key::Enter)});
    EXPECT_EQ(runToEnd(), -1);
    EXPECT_FALSE(keysLeft());
    EXPECT_NE(screenText().find("Cannot pack"), std::string::npos) << screenText();
    data::closeAllTables();
    EXPECT_EQ(readBack(), "D|D|0\n |G|12\n |F|3\n");
    int status = 0;
    const std::string check = table_test::run(
        std::string(TALLISK_BINARY_DIR) + "/app/tallisk-tool check " + file("CTL/_MDC.DBF"),
        &status);
    EXPECT_EQ(status, 0) << check;
}

}  // namespace
