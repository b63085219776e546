// DOS paths on the host file system: backslashes, letter case, new files as named.

#include <fstream>

#include "dos_test_support.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drive_map.h"

namespace {

using namespace dos_test;
using platform::dos::services;

// The working folder mixes letter cases, a space and a long name, so lookups must match
// case-insensitively and through short names.
class DosPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "ctl");
        fs::create_directories(dir_.path() / "DiskInfo" / "Sub Dir");
        std::ofstream(dir_.path() / "ctl" / "_mdc.dbf") << "x";
        std::ofstream(dir_.path() / "ctl" / "_GSET.DBF") << "x";
        std::ofstream(dir_.path() / "DiskInfo" / "Long Catalogue Name.dbf") << "x";
    }
    TempDir dir_;
    ScopedWorkingDirectory cwd_{dir_.path()};
};

// Existing components come back with their host spelling, and components not yet present keep the
// case given. A leading backslash still resolves from the working folder, short names such as
// SUBDIR~1 reach the long names, and an empty path gives ".".
TEST_F(DosPathTest, ShouldFindExistingNamesWhateverTheirCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"CTL\\_MDC.DBF", "ctl/_mdc.dbf"},
        {"ctl\\_gset.dbf", "ctl/_GSET.DBF"},
        {"\\CTL\\_CDNDX.DBF", "ctl/_CDNDX.DBF"},
        {"DISKINFO\\CD000001.DBF", "DiskInfo/CD000001.DBF"},
        {"DISKINFO\\SUBDIR~1\\NEW\\X.DBF", "DiskInfo/Sub Dir/NEW/X.DBF"},
        {"DISKINFO\\LONGCA~1.DBF", "DiskInfo/Long Catalogue Name.dbf"},
        {"NEWDIR\\CTL", "NEWDIR/CTL"},
        {"CTL", "ctl"},
        {"", "."},
    };
    for (const auto& [dosPath, expected] : cases)
        EXPECT_EQ(services().hostPath(dosPath), expected) << dosPath;
}

// fileExists is false for a directory; makeDirectory fails when the name exists in any case, and
// it does not create a missing parent.
TEST_F(DosPathTest, ShouldTellFilesFromDirectoriesAndMakeDirectoriesOnce) {
    EXPECT_TRUE(services().fileExists("CTL\\_MDC.DBF"));
    EXPECT_FALSE(services().fileExists("CTL"));
    EXPECT_FALSE(services().fileExists("CTL\\_NONE.DBF"));
    EXPECT_FALSE(services().makeDirectory("diskinfo"));
    EXPECT_TRUE(services().makeDirectory("CATALOG"));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "CATALOG"));
    EXPECT_FALSE(services().makeDirectory("catalog"));
    EXPECT_FALSE(services().makeDirectory("NOPARENT\\CHILD"));
}

// A letter mapped to a folder resolves to a full host path inside it; a letter mapped to something
// that is not a folder, or not mapped at all, gives an empty string.
TEST_F(DosPathTest, ShouldResolveDrivesMappedToFolders) {
    ScopedEnv drives("TALLISK_DRIVES", "H=" + dir_.path().string() + ",I=/dev/null");
    EXPECT_EQ(services().hostPath("h:\\Ctl\\_Mdc.Dbf"), dir_ / "ctl/_mdc.dbf");
    EXPECT_TRUE(services().fileExists("H:\\CTL\\_MDC.DBF"));
    EXPECT_EQ(services().hostPath("I:\\X"), "");  // not a folder
    EXPECT_EQ(services().hostPath("J:\\X"), "");  // not mapped
    EXPECT_FALSE(services().fileExists("J:\\X"));
}

// "." components vanish and ".." removes the one before, so data\.\2001\..\2002 becomes DATA and
// 2002. Refused are: no file part, empty components, .. above the root, wildcards in directories,
// names over eight characters, extensions over three, and two dots.
TEST(DosPathText, ShouldSplitSearchPatterns) {
    using platform::dos::parseSearchPath;
    auto path = parseSearchPath("e:\\data\\.\\2001\\..\\2002\\*.txt");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->drive, 'E');
    EXPECT_EQ(path->directories, (std::vector<std::string>{"DATA", "2002"}));
    EXPECT_EQ(path->filePattern, "*.TXT");
    for (const char* refused : {"E:\\", "E:", "E:\\DATA\\\\*.*", "E:\\..\\*.*", "E:\\A*\\*.*",
                                "E:\\TOOLONGNAME\\*.*", "E:\\*.TEXT", "E:\\A.B.C"})
        EXPECT_FALSE(parseSearchPath(refused)) << refused;
}

// Letters match in either case and spaces around entries are trimmed. A later entry for the same
// letter wins unless its path is empty, and entries with no '=' or with more than one letter are
// skipped.
TEST(DosPathText, ShouldReadDriveMappings) {
    using platform::dos::drivePath;
    struct Case {
        const char* mapping;
        char letter;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"E=/dev/sr0,F=/srv/discs/current.iso,G=/mnt/cdrom", 'F', "/srv/discs/current.iso"},
        {"E=/dev/sr0,F=/srv/discs/current.iso,G=/mnt/cdrom", 'g', "/mnt/cdrom"},
        {"e=/dev/sr0", 'E', "/dev/sr0"},
        {" E = /a b ,E=/c", 'E', "/c"},
        {"E=/a,E=", 'E', "/a"},
        {"E/dev/sr0,EF=/x", 'E', std::nullopt},
        {"", 'E', std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drivePath(c.mapping, c.letter), c.expected) << c.mapping << " " << c.letter;
}

}  // namespace
