// The command interpreter: $COMSPEC or /bin/sh, "> NUL", no keyboard, the exit status.

#include <fstream>
#include <sstream>

#include "dos_test_support.h"
#include "platform/dos/command.h"

namespace {

using namespace dos_test;
using platform::dos::services;

// Reads the whole file into a string; a file that cannot be opened gives an empty string, because
// the copy then reads nothing.
std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test runs inside its own temporary folder with COMSPEC unset, so relative files such as
// out.txt land in that folder and the default interpreter is used unless a test sets COMSPEC
// itself.
class CommandTest : public ::testing::Test {
  protected:
    TempDir dir_;
    ScopedWorkingDirectory cwd_{dir_.path()};
    ScopedEnv comspec_{"COMSPEC", std::nullopt};
};

// A command ended by a signal reports 128 plus the signal number, so SIGTERM (15) gives 143; a
// command the shell cannot find gives 127.
TEST_F(CommandTest, ShouldReturnTheExitStatus) {
    const std::pair<const char*, int> cases[] = {
        {"true", 0},
        {"exit 3", 3},
        {"kill -TERM $$", 128 + 15},
        {"no-such-command-anywhere 2>/dev/null", 127},
    };
    for (const auto& [line, status] : cases) EXPECT_EQ(services().runCommand(line), status) << line;
}

// NUL, nul and nul: must all be swallowed without leaving a file of that name in the folder; the
// && means "kept" reaches out.txt only if the redirection to nul: succeeded.
TEST_F(CommandTest, ShouldSendOutputToNulIntoNothing) {
    EXPECT_EQ(services().runCommand("echo discarded > NUL"), 0);
    EXPECT_EQ(services().runCommand("echo discarded >nul: && echo kept >> out.txt"), 0);
    EXPECT_FALSE(fs::exists(dir_.path() / "NUL"));
    EXPECT_FALSE(fs::exists(dir_.path() / "nul"));
    EXPECT_FALSE(fs::exists(dir_.path() / "nul:"));
    EXPECT_EQ(contents(dir_.path() / "out.txt"), "kept\n");
}

// Exit status 1 means standard input was a terminal, and 2 means /dev/tty could be opened; only 0
// shows that both are absent.
TEST_F(CommandTest, ShouldGiveTheCommandNoKeyboard) {
    // Standard input at end of file at once, and no terminal to open either.
    EXPECT_EQ(services().runCommand("cat > in.txt; test -t 0 && exit 1; "
                                    "(: < /dev/tty) 2>/dev/null && exit 2; exit 0"),
              0);
    // An empty in.txt shows that cat met end of file at once instead of receiving any inherited
    // input.
    EXPECT_EQ(contents(dir_.path() / "in.txt"), "");
}

TEST_F(CommandTest, ShouldRunThroughComspecWhenSet) {
    // The fake interpreter writes its arguments to args.txt, each followed by '|', and exits 7, so
    // the test sees how the line is passed and that its status comes back.
    std::string fake = dir_ / "fakeshell";
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 7\n";
    // owner_all replaces the permissions by default, which makes the script executable by its
    // owner.
    fs::permissions(fake, fs::perms::owner_all);
    comspec_.set(fake);
    EXPECT_EQ(services().runCommand("CHG E: 3 > NUL"), 7);
    // The interpreter receives "-c" and then the whole line as one argument, with NUL already
    // rewritten to /dev/null.
    EXPECT_EQ(contents(dir_.path() / "args.txt"), "-c|CHG E: 3 > /dev/null|");
    // A COMSPEC naming a file that does not exist makes runCommand report 127.
    comspec_.set(dir_ / "missing-shell");
    EXPECT_EQ(services().runCommand("true"), 127);
}

// What the command writes never reaches our own output: it is kept, in the order
// written, as readable lines for the caller to show.
TEST_F(CommandTest, ShouldKeepWhatTheCommandWritesApartFromOurs) {
    // Standard output and standard error arrive merged in the order written, a last line without a
    // newline is still kept, CR before LF is dropped, and a control byte comes back as a \x
    // escape.
    const struct {
        const char* line;
        std::vector<std::string> output;
    } cases[] = {
        {"echo out; echo err >&2; printf 'no end'", {"out", "err", "no end"}},
        {"echo discarded > NUL; echo shown >&2", {"shown"}},
        {"printf 'dos\\r\\nbell\\007\\n'", {"dos", "bell\\x07"}},
        {"true", {}},
        // Something left running in the background that holds the output open: the
        // command's own end is what is waited for.
        {"(sleep 2; echo late) & echo started", {"started"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(services().runCommand(c.line), 0) << c.line;
        EXPECT_EQ(services().takeCommandOutput(), c.output) << c.line;
    }
    // Output is handed over only once; a second take, with no command run in between, is empty.
    EXPECT_TRUE(services().takeCommandOutput().empty()) << "taken once";
}

// yes writes lines of 11 bytes (ten digits and a newline); the command must still end with status
// 0 after writing far past the limit.
TEST_F(CommandTest, ShouldCutOutputAtItsLimitWithoutBlockingTheCommand) {
    EXPECT_EQ(services().runCommand("yes 0123456789 | head -c 1000000; echo done >&2"), 0);
    const std::vector<std::string> lines = services().takeCommandOutput();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "(output cut after 65536 bytes)");
    // 65536 / 11 = 5957 whole lines (65527 bytes), then the 9 bytes left over as a cut line, then
    // the note, for 5959 lines; "done", written after the cut, does not appear because the note
    // comes last.
    EXPECT_EQ(lines.size(), 65536 / 11 + 2) << "whole lines kept, the cut one, the note";
}

// Only a redirection target that is NUL, in any letter case and with or without a colon, is
// rewritten, and its spacing is kept. NULL.TXT and a plain NUL argument are left alone, ';' ends
// the target word, and a bare '>' stays unchanged.
TEST(CommandText, ShouldPointNulRedirectionsAtTheNullDevice) {
    const std::pair<const char*, const char*> cases[] = {
        {"CHG E 3 > NUL", "CHG E 3 > /dev/null"},
        {"CHG E 3 >nul", "CHG E 3 >/dev/null"},
        {"CHG >> Nul: 2>NUL", "CHG >> /dev/null 2>/dev/null"},
        {"CHG < NUL > C:\\LOG", "CHG < /dev/null > C:\\LOG"},
        {"CHG > NULL.TXT", "CHG > NULL.TXT"},
        {"ECHO NUL", "ECHO NUL"},
        {"CHG >NUL;echo", "CHG >/dev/null;echo"},
        {"CHG >", "CHG >"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(platform::dos::translateNullDevice(line), expected) << line;
}

// Letters and digits pass bare, the empty string becomes '', and anything else is wrapped in
// single quotes with each ' written as '\''; E: is quoted, so ':' is not among the bare
// characters.
TEST(CommandText, ShouldQuoteForTheShell) {
    const std::pair<const char*, const char*> cases[] = {
        {"E", "E"},       {"12", "12"},           {"", "''"},
        {"a b", "'a b'"}, {"it's", "'it'\\''s'"}, {"$(rm -rf x);`x`", "'$(rm -rf x);`x`'"},
        {"E:", "'E:'"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::dos::shellQuote(text), expected) << text;
    // This is a round trip through the real shell: the quoted text must equal the double-quoted
    // original, and status 0 shows that the embedded "exit 9" never ran.
    EXPECT_EQ(services().runCommand("test " + platform::dos::shellQuote("a 'b'; exit 9") +
                                    " = \"a 'b'; exit 9\""),
              0);
}

}  // namespace
