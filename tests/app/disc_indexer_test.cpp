/*
 * Tests the disc indexer's helpers: the disc-switch command built from a template, catalogue file
 * names, root listing lines and catalogue dates. SwitchingCommand installs RecordingDos before
 * each test and removes it afterwards, so switchDisc's command line is recorded instead of run.
 * The remaining tests call the free functions directly, with DOS date and time words built by
 * dosDate and dosTime.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/disc_indexer.h"
#include "support/screen_fixture.h"

using platform::dos::FindEntry;

namespace {

// Records the command lines the indexer runs; drives are empty.
class RecordingDos : public platform::dos::DosServices {
  public:
    explicit RecordingDos(std::vector<std::string>& commands) : commands_(commands) {}
    std::unique_ptr<platform::dos::Search> findFirst(std::string_view, uint8_t) override {
        return nullptr;
    }
    std::string hostPath(std::string_view path) override { return std::string(path); }
    bool fileExists(std::string_view) override { return false; }
    bool makeDirectory(std::string_view) override { return false; }
    // Writes to the screen before recording so that a test can see whether the indexer puts every
    // cell back after a command; it always reports success (0).
    int runCommand(std::string_view line) override {
        // The command may draw on the screen; the indexer must put it back.
        platform::textService().writeText("command output");
        commands_.emplace_back(line);
        return 0;
    }

  private:
    std::vector<std::string>& commands_;
};

// DOS date word: years since 1980 in bits 9–15, month in bits 5–8, day in bits 0–4. For example,
// 2001-01-02 gives 21<<9 | 1<<5 | 2 = 10752 + 32 + 2 = 10786.
uint16_t dosDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
// DOS time word: hours in bits 11–15, minutes in bits 5–10, seconds halved in bits 0–4, so an odd
// second is lost. For example, 14:30:08 gives 28672 + 960 + 4 = 29636.
uint16_t dosTime(int hours, int minutes, int seconds) {
    return static_cast<uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}

class SwitchingCommand : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::dos::installServices(std::make_unique<RecordingDos>(commands));
    }
    void TearDown() override {
        platform::dos::installServices(nullptr);
        ScreenTest::TearDown();
    }
    std::string run(const std::string& templ, char drive, int disc) {
        DiscIndexer indexer{data::TableHandle("CTL\\_MDC.DBF")};
        indexer.setSwitchCommand(templ);
        commands.clear();
        indexer.switchDisc(drive, disc);
        return commands.empty() ? "<none>" : commands.front();
    }
    std::vector<std::string> commands;
};

}  // namespace

// Each placeholder is filled at its first, upper-case occurrence only. " > NUL" is appended unless
// the template already redirects with '>'. A drive that is not a letter, such as ';', a quote, a
// blank or a byte above 127, runs no command.
TEST_F(SwitchingCommand, ShouldFillPlaceholdersOnceAndDiscardOutput) {
    const struct {
        const char* templ;
        char drive;
        int disc;
        const char* expected;
    } cases[] = {
        {"CHANGER %DRIVE% %DISKNUM%", 'D', 12, "CHANGER D 12 > NUL"},
        {"CHG %DISKNUM% ON %DRIVE%:", 'E', 3, "CHG 3 ON E: > NUL"},
        {"X %DRIVE% %DRIVE% %DISKNUM% %DISKNUM%", 'F', 1, "X F %DRIVE% 1 %DISKNUM% > NUL"},
        {"CHG %DRIVE% %DISKNUM% >C:\\CHG.LOG", 'E', 3, "CHG E 3 >C:\\CHG.LOG"},
        {"log %DRIVE% >> out", 'e', 2, "log e >> out"},
        {"chg %drive% %disknum%", 'E', 2, "chg %drive% %disknum% > NUL"},
        {"", 'E', 2, " > NUL"},
        // Only letters reach the shell, whatever quoting the template does.
        {"chg %DRIVE% %DISKNUM%", ';', 4, "<none>"},
        {"chg '%DRIVE%' %DISKNUM%", '\'', 4, "<none>"},
        {"chg %DRIVE% %DISKNUM%", ' ', 4, "<none>"},
        {"chg %DRIVE% %DISKNUM%", '\x82', 4, "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.templ, c.drive, c.disc), c.expected) << c.templ;
}

// The screen as it was before switchDisc is compared cell by cell with the screen afterwards,
// although RecordingDos wrote text in between.
TEST_F(SwitchingCommand, ShouldRestoreEveryScreenCellAfterCommand) {
    console::writeText("progress line");
    const auto before = platform::textService().cells();
    run("CHG %DRIVE% %DISKNUM%", 'E', 1);
    EXPECT_EQ(platform::textService().cells(), before);
}

// The number is zero-padded to six digits; seven digits or a negative number give an empty name.
TEST(CatalogueNames, ShouldPadNumberToSixDigits) {
    EXPECT_EQ(catalogueNameFor(7), "CD000007.DBF");
    EXPECT_EQ(catalogueNameFor(41), "CD000041.DBF");
    EXPECT_EQ(catalogueNameFor(999999), "CD999999.DBF");
    EXPECT_EQ(catalogueNameFor(1000000), "") << "seven digits do not fit the name";
    EXPECT_EQ(catalogueNameFor(-1), "");
}

// Accepted names have an 8.3 base with the DBF extension in either case, no path, drive or blank,
// and are not device names such as CON or COM1.
TEST(CatalogueNames, ShouldAcceptOnlyPlainFileNames) {
    const struct {
        const char* name;
        bool plain;
    } cases[] = {{"CD000003.DBF", true},
                 {"MYDISC.DBF", true},
                 {"", false},
                 {"..\\CTL\\_MDC.DBF", false},
                 {"../x.dbf", false},
                 {"C:X.DBF", false},
                 {"SUB\\X.DBF", false},
                 {"..", false},
                 {"A..B", false},
                 {"/etc/passwd", false},
                 {"cd000003.dbf", true},
                 {"CON", false},
                 {"CON.DBF", false},
                 {"COM1.DBF", false},
                 {"CD000001", false},
                 {"CD000001.D", false},
                 {"CD000001.CDX", false},
                 {"LONGNAME1.DBF", false},
                 {".DBF", false},
                 {"A B.DBF", false},
                 {"$~_-!.DBF", true}};
    for (const auto& c : cases) EXPECT_EQ(isPlainCatalogueName(c.name), c.plain) << c.name;
}

// A line joins name, size (left out for the 0x10 entry), date, time and CRLF. Years before 2000
// show two digits, later ones four, and a zero date word leaves out the date.
TEST(RootListing, ShouldFormatEntryLines) {
    console::ScreenObject numbers;
    const struct {
        FindEntry entry;
        const char* line;
    } cases[] = {
        {{"README.TXT", 0x20, 1234, dosDate(1995, 3, 15), dosTime(14, 30, 8)},
         "README.TXT123403/15/9514:30:08\r\n"},
        {{"DATA", 0x10, 0, dosDate(2001, 1, 2), dosTime(10, 0, 0)}, "DATA01/02/200110:00:00\r\n"},
        {{"EMPTY", 0x01, 0, dosDate(1980, 1, 1), dosTime(0, 0, 0)}, "EMPTY001/01/8000:00:00\r\n"},
        {{"BIG.ISO", 0x20, 5000000000ULL, dosDate(2107, 12, 31), dosTime(23, 59, 58)},
         "BIG.ISO500000000012/31/210723:59:58\r\n"},
        {{"BAD", 0x20, 1, 0, dosTime(1, 2, 4)}, "BAD101:02:04\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(rootListingLine(c.entry, numbers), c.line) << c.line;
}

// Impossible dates such as 2001-02-29 or month 13, and a zero word, give eight blanks.
TEST(CatalogueDates, ShouldGiveEightDigitsOrBlank) {
    EXPECT_EQ(catalogueDate(dosDate(2001, 1, 2)), "20010102");
    EXPECT_EQ(catalogueDate(dosDate(1995, 3, 15)), "19950315");
    EXPECT_EQ(catalogueDate(dosDate(2000, 2, 29)), "20000229");
    EXPECT_EQ(catalogueDate(dosDate(2001, 2, 29)), "        ");
    EXPECT_EQ(catalogueDate(dosDate(1999, 13, 1)), "        ");
    EXPECT_EQ(catalogueDate(0), "        ");
}
