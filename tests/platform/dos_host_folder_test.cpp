// Host folders as DOS drives: short names, hidden dot-files, links, sizes, times, order.

#include <sys/stat.h>

#include <set>

#include "dos_test_support.h"
#include "platform/dos/short_names.h"

namespace {

using namespace dos_test;
using platform::dos::services;

// The folder holds every kind of entry the mapping must handle: long and lower-case names,
// dot-files, links to a directory, to a file and to nothing, a FIFO, a read-only file, files of
// 100 MB and past 4 GiB, and times before 1980, after 2107 and on odd seconds.
class HostFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        services().takeNotices();
        std::string root = quote(folder_.path().string());
        ASSERT_EQ(
            shell("cd " + root +
                  " && printf 'hello world\\n' > README.TXT && echo x > 'lower case.txt'"
                  " && echo h > .hidden && mkdir -p .git SUB && echo g > .git/config"
                  " && echo a > SUB/a.txt && ln -s SUB dirlink && ln -s README.TXT "
                  "filelink.txt && ln -s missing dangling && mkfifo fifo"
                  " && echo r > readonly.txt && chmod 444 readonly.txt"
                  " && truncate -s 100000000 sparse.bin && truncate -s 4294967301 big.bin"
                  " && touch old.txt future.txt"
                  " && touch -h -d '2002-02-02 02:02:02' * .hidden SUB/a.txt"
                  " && touch -d '1995-06-15 14:30:45' README.TXT"
                  " && touch -d '1970-01-02 00:00:00' old.txt"
                  " && touch -d '2108-01-01 00:00:00' future.txt"
                  " && touch -d '2000-02-29 12:00:01' SUB && touch -d '2001-01-02 10:00:00' ."),
            0);
    }

    // TZ stays pinned for the whole test, including the touch commands that SetUp runs through the
    // shell, so the local times written there read back as given.
    ScopedTimeZone zone_{"America/New_York"};
    TempDir folder_;
    ScopedEnv drives_{"TALLISK_DRIVES", "G=" + folder_.path().string()};
};

TEST_F(HostFolderTest, ShouldListFolderAsDosDirectory) {
    EXPECT_EQ(rows("G:\\*.*"), (std::vector<std::string>{
                                   "BIG.BIN|32|4294967301|2002-02-02 02:02:02",
                                   "FILELINK.TXT|32|12|1995-06-15 14:30:44",
                                   "FUTURE.TXT|32|0|2107-12-31 23:59:58",
                                   "LOWERC~1.TXT|32|2|2002-02-02 02:02:02",
                                   "OLD.TXT|32|0|1980-01-01 00:00:00",
                                   "README.TXT|32|12|1995-06-15 14:30:44",
                                   "READONLY.TXT|33|2|2002-02-02 02:02:02",
                                   "SPARSE.BIN|32|100000000|2002-02-02 02:02:02",
                                   "SUB|16|0|2000-02-29 12:00:00",
                               }));
    std::vector<std::string> notices = services().takeNotices();
    // The notices are sorted because the order in which they are raised is not part of what is
    // checked.
    std::sort(notices.begin(), notices.end());
    EXPECT_EQ(notices,
              (std::vector<std::string>{"G:\\dangling: link to nothing; left out",
                                        "G:\\dirlink: link to a directory; not followed"}));
}

// Mask 0x37 admits entries that the default 0x31 leaves out: the 9 rows above plus HIDDEN~1, GIT~1
// and FIFO make 12. The dangling link and dirlink stay out even so.
TEST_F(HostFolderTest, ShouldMarkDotFilesHiddenAndOtherNodesSystem) {
    std::vector<std::string> all = names("G:\\*.*", 0x37);
    EXPECT_EQ(std::count(all.begin(), all.end(), "HIDDEN~1"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "GIT~1"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "FIFO"), 1);
    EXPECT_EQ(all.size(), 12u);
    // A hidden directory can still be entered by its short name, and it lists . and .. like any
    // subdirectory.
    EXPECT_EQ(names("G:\\GIT~1\\*.*", 0x37), (std::vector<std::string>{".", "..", "CONFIG"}));
}

// The root of a mapped folder has no . or .., but a subdirectory does, and its .. carries the
// root's own time; a lower-case path still finds SUB.
TEST_F(HostFolderTest, ShouldListDotEntriesInSubdirectoriesOnly) {
    EXPECT_EQ(rows("g:\\sub\\*.*"),
              (std::vector<std::string>{".|16|0|2000-02-29 12:00:00", "..|16|0|2001-01-02 10:00:00",
                                        "A.TXT|32|2|2002-02-02 02:02:02"}));
    EXPECT_EQ(names("G:\\LOWERC~1.TXT"), std::vector<std::string>{"LOWERC~1.TXT"});
    // A linked directory is not entered, and a file used as a directory yields nothing.
    EXPECT_TRUE(search("G:\\DIRLINK\\*.*").empty());
    EXPECT_TRUE(search("G:\\README.TXT\\*.*").empty());
}

// Each component is eight letters, so each level adds 9 characters: seven levels make 63, and the
// eighth (H) makes 72, so that search is refused.
TEST_F(HostFolderTest, ShouldFindNothingOnPathsDosCannotHold) {
    std::string deep = folder_.path().string();
    std::string dosPath = "G:";
    for (char letter = 'A'; letter <= 'H'; ++letter) {
        std::string component(8, letter);
        deep += "/" + component;
        dosPath += "\\" + component;
        ASSERT_EQ(shell("mkdir " + quote(deep) + " && touch " + quote(deep + "/F")), 0);
        // "\AAAAAAAA\...\GGGGGGGG" is 63 characters; one level more is beyond DOS.
        EXPECT_EQ(search(dosPath + "\\*.*").empty(), letter == 'H') << dosPath;
    }
    // Also refused: a directory name over eight characters, an empty component, .. above the root,
    // an extension over three characters, and an empty pattern.
    const char* refused[] = {"G:\\LONGDIRNAME\\*.*", "G:\\SUB\\\\*.*", "G:\\..\\*.*",
                             "G:\\SUB\\*.LONG", ""};
    for (const char* pattern : refused) EXPECT_TRUE(search(pattern).empty()) << pattern;
}

TEST_F(HostFolderTest, ShouldReadFoldersAgainWhenChangedWithTheirTimesRestored) {
    // Copies and archivers restore folder times; short names kept between searches must
    // still be those of what the folder holds now.
    const std::string root = quote(folder_.path().string());
    // Puts the same times back on SUB and its subdirectories after each change, so the folder
    // times alone cannot show that DEEP was replaced and NEW added.
    const std::string settle = " && touch -d '2001-01-02 10:00:00' SUB SUB/*/";
    ASSERT_EQ(shell("cd " + root + " && mkdir SUB/DEEP && echo 1 > SUB/DEEP/one.txt" + settle), 0);
    EXPECT_EQ(names("G:\\SUB\\DEEP\\*.*"), (std::vector<std::string>{".", "..", "ONE.TXT"}));
    ASSERT_EQ(
        shell("cd " + root +
              " && rm -r SUB/DEEP && mkdir SUB/DEEP SUB/NEW && echo 2 > SUB/DEEP/two.txt" + settle),
        0);
    // The recreated DEEP lists only two.txt, and SUB shows NEW beside it, with no name from the
    // first listing surviving.
    EXPECT_EQ(names("G:\\SUB\\DEEP\\*.*"), (std::vector<std::string>{".", "..", "TWO.TXT"}));
    EXPECT_EQ(names("G:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "A.TXT", "DEEP", "NEW"}));
}

// A walk lists a directory and searches it a moment later; if it cannot be read then,
// the walk has missed part of the disc and must know it. A drive not ready at its root
// is an empty drive, as DOS saw it.
TEST_F(HostFolderTest, ShouldCountReadsThatFailBelowTheRoot) {
    // The count is shared across tests, so every expectation here is relative to this starting
    // value.
    const uint64_t before = services().readErrors();
    // SUB becomes a plain file, so searching inside it fails below the root; that failure is
    // counted once and gives one notice.
    ASSERT_EQ(shell("cd " + quote(folder_.path().string()) + " && rm -r SUB && echo > SUB"), 0);
    EXPECT_TRUE(search("G:\\SUB\\*.*").empty());
    EXPECT_EQ(services().takeNotices(),
              std::vector<std::string>{"Read error: G:\\SUB: Not a directory"});
    EXPECT_EQ(services().readErrors(), before + 1);

    // H names a folder that does not exist. A search at its root is an empty drive and counts
    // nothing, while a search below its root counts one more error.
    ScopedEnv gone("TALLISK_DRIVES", "H=" + (folder_ / "gone"));
    EXPECT_TRUE(search("H:\\*.*").empty());
    EXPECT_EQ(services().readErrors(), before + 1);
    EXPECT_TRUE(search("H:\\SUB\\*.*").empty());
    EXPECT_EQ(services().takeNotices().back(), "Read error: drive H: no longer ready");
    EXPECT_EQ(services().readErrors(), before + 2);
}

// Both link targets have the same paths and times, so only reading the link again at each search
// can show TWO.TXT.
TEST_F(HostFolderTest, ShouldFollowADriveLinkRepointedBetweenSearches) {
    // A changer's switching command may only move a link: same paths, same times.
    TempDir slots;
    const std::string dir = quote(slots.path().string());
    ASSERT_EQ(shell("cd " + dir + " && mkdir -p one/SUB two/SUB && touch one/SUB/one.txt" +
                    " two/SUB/two.txt && touch -d '2001-01-02 10:00:00' one one/SUB two two/SUB" +
                    " && ln -s one current"),
              0);
    ScopedEnv drives("TALLISK_DRIVES", "H=" + (slots / "current"));
    EXPECT_EQ(names("H:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "ONE.TXT"}));
    ASSERT_EQ(shell("ln -sfn two " + quote(slots / "current")), 0);
    EXPECT_EQ(names("H:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "TWO.TXT"}));
}

// All 1500 names reduce to the basis LONGHO, so their short names run LONGHO~n, LONGH~nn, LONG~nnn
// and LON~nnnn.
TEST_F(HostFolderTest, ShouldListFoldersLongerThanOneReadOfTheKernel) {
    // 1,500 long names fill several reads of the folder's records.
    ASSERT_EQ(shell("cd " + quote(folder_.path().string()) +
                    " && mkdir MANY && cd MANY && seq -f 'long host file name number %05g.text'"
                    " 1 1500 | xargs -d '\\n' touch"),
              0);
    std::vector<std::string> found = names("G:\\MANY\\*.*");
    ASSERT_EQ(found.size(), 1502u);
    // Indexes 0 and 1 hold . and .., and index 2 holds LONGHO~1.TEX. Every LONGH~nn comes after
    // every LONGHO~n because '~' sorts after 'O', and LON~1500 comes last because '~' sorts after
    // 'G'.
    EXPECT_EQ(found[2], "LONGHO~1.TEX");
    EXPECT_EQ(found[1501], "LON~1500.TEX");  // "~" sorts after the letters
    EXPECT_TRUE(std::is_sorted(found.begin() + 2, found.end(),
                               [](auto& a, auto& b) { return platform::dos::dosOrderLess(a, b); }));
    // No two entries share a short name.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), found.size());
}

// Without a drive letter the pattern is read from the process's working folder, which here is the
// mapped folder itself; unlike a mapped root it lists . first. *.TXT finds six entries: README,
// FILELINK, LOWERC~1, READONLY, OLD and FUTURE.
TEST_F(HostFolderTest, ShouldSearchTheCurrentDirectoryWithoutDrive) {
    ScopedWorkingDirectory cwd(folder_.path());
    EXPECT_EQ(names("SUB\\*.*"), (std::vector<std::string>{".", "..", "A.TXT"}));
    EXPECT_EQ(names("*.TXT").size(), 6u);
    EXPECT_EQ(names("*.*")[0], ".");
}

}  // namespace
