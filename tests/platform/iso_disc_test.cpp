// ISO 9660 discs as the DOS search shows them, on real images made by genisoimage and
// xorriso, and on copies patched into states no tool writes.

#include <cdio/iso9660.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "dos_test_support.h"

namespace {

using namespace dos_test;
using platform::dos::services;

// The discs take seconds to master: under ctest one setup test makes them for the whole
// run and names their folder in TALLISK_ISO_DISCS; run alone, the suite makes its own.
class IsoDiscTest : public ::testing::Test {
  protected:
    // A named folder is taken only if xm.iso is found in it. Otherwise the suite masters its own
    // discs into a temporary folder owned here, and a failing script stops the setup.
    static void SetUpTestSuite() {
        if (const char* made = std::getenv("TALLISK_ISO_DISCS"); made && *made) {
            folder_ = made;
            ASSERT_TRUE(fs::exists(folder_ / "xm.iso"))
                << "TALLISK_ISO_DISCS names " << folder_ << ", which holds no test discs";
            return;
        }
        owned_ = new TempDir;
        folder_ = owned_->path();
        ASSERT_EQ(
            shell("bash " +
                  quote(std::string(TALLISK_SOURCE_DIR) + "/tests/platform/iso_make_discs.sh") +
                  " " + quote(folder_.string())),
            0);
    }
    // owned_ stays null when the discs came from TALLISK_ISO_DISCS, so only a folder made by
    // SetUpTestSuite is deleted; resetting it keeps a later run of the suite from deleting twice.
    static void TearDownTestSuite() {
        delete owned_;
        owned_ = nullptr;
    }
    // Drops notices left by earlier tests, so each test sees only the notices its own searches
    // raise.
    void SetUp() override { services().takeNotices(); }

    static std::string disc(const std::string& name) { return (folder_ / name).string(); }
    // Maps drive X to one disc image for the rest of the test.
    void useDisc(const std::string& image) { drives_.set("X=" + image); }

    static fs::path folder_;
    static TempDir* owned_;
    // Each test starts with TALLISK_DRIVES unset; useDisc gives it a value mapping drive X.
    ScopedEnv drives_{"TALLISK_DRIVES", std::nullopt};
};
fs::path IsoDiscTest::folder_;
TempDir* IsoDiscTest::owned_ = nullptr;

// Each row reads name|attribute|size|date, with 16 for a directory and 1 for a read-only file. DOS
// keeps seconds in two-second steps, so every time is even, and 2107-12-31 23:59:58 is the latest
// time it can hold.
TEST_F(IsoDiscTest, ShouldListRootAsDosDoes) {
    const std::vector<std::string> expected = {
        "DIR1|16|0|2002-02-02 02:02:02",       "EMPTY.DAT|1|0|2001-01-01 00:00:00",
        "EMPTYDIR|16|0|1998-08-08 08:08:08",   "FUTURE.TXT|1|1|2107-12-31 23:59:58",
        "LONG|16|0|2002-02-02 02:02:02",       "MANY|16|0|2002-02-02 02:02:02",
        "NOEXT|1|1|1999-12-31 23:59:58",       "OLD.TXT|1|1|1980-01-01 00:00:00",
        "README.TXT|1|12|1995-06-15 14:30:44", "Y2038.TXT|1|1|2040-07-04 06:07:08",
    };
    useDisc(disc("plain.iso"));
    // The reader's time zone plays no part: DOS shows the recorded local time.
    for (const char* zone : {"UTC", "Asia/Tokyo"}) {
        ScopedTimeZone tz(zone);
        EXPECT_EQ(rows("X:\\*.*"), expected) << zone;
    }
}

// 0x37 adds the hidden (0x02) and system (0x04) bits to the search, bringing the root to 12
// entries. HIDDIR shows 18 = 16 + 2 and SECRET.TXT 3 = 1 + 2, each at its place in disc order.
TEST_F(IsoDiscTest, ShouldShowHiddenEntriesOnlyWhenAskedFor) {
    useDisc(disc("plain.iso"));
    std::vector<std::string> all = rows("X:\\*.*", 0x37);
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(all[4], "HIDDIR|18|0|2002-02-02 02:02:02");
    EXPECT_EQ(all[10], "SECRET.TXT|3|3|2000-02-29 12:00:00");
}

TEST_F(IsoDiscTest, ShouldListSubdirectoriesWithDotEntries) {
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // Dot entries carry their own directory's date and ".." its parent's, so EMPTYDIR's ".." shows
    // the root's 2002 date. Lower case and a ".." step inside the path are resolved. A file used
    // as a folder gives nothing, and so does a path ending in a backslash.
    const Case cases[] = {
        {"X:\\DIR1\\*.*",
         {".|16|0|2002-02-02 02:02:02", "..|16|0|2002-02-02 02:02:02",
          "A.TXT|1|1|1996-01-01 10:00:00", "DIR2|16|0|2002-02-02 02:02:02"}},
        {"x:\\dir1\\dir2\\..\\*.txt", {"A.TXT|1|1|1996-01-01 10:00:00"}},
        {"X:\\EMPTYDIR\\*.*", {".|16|0|1998-08-08 08:08:08", "..|16|0|2002-02-02 02:02:02"}},
        {"X:\\EMPTYDIR\\*.TXT", {}},
        {"X:\\HIDDIR\\*.*",  // DOS may enter a hidden directory it is told about
         {".|16|0|2002-02-02 02:02:02", "..|16|0|2002-02-02 02:02:02",
          "INSIDE.TXT|1|1|2002-02-02 02:02:02"}},
        {"X:\\NOSUCH\\*.*", {}},
        {"X:\\README.TXT\\*.*", {}},
        {"X:\\READ*.*", {"README.TXT|1|12|1995-06-15 14:30:44"}},
        {"X:\\NOEXT", {"NOEXT|1|1|1999-12-31 23:59:58"}},
        {"X:\\DIR1\\", {}},
    };
    useDisc(disc("plain.iso"));
    for (const Case& c : cases) EXPECT_EQ(rows(c.pattern), c.expected) << c.pattern;
}

TEST_F(IsoDiscTest, ShouldReadPrimaryNamesWhateverExtensionsTheDiscCarries) {
    useDisc(disc("plain.iso"));
    std::vector<std::string> plainLong = rows("X:\\LONG\\*.*");
    std::vector<std::string> plainRoot = rows("X:\\*.*", 0x37);
    // These are the primary identifiers as recorded; the Rock Ridge and Joliet disc must give the
    // very same rows, its long names never used.
    EXPECT_EQ(names("X:\\LONG\\*.*"),
              (std::vector<std::string>{".", "..", "ANOTHER_.TEX", "COLLI000.TXT", "COLLISIO.TXT",
                                        "FILE_WIT.C", "LOWER.TXT", "LOWER_DI", "MIXED_CA.TGZ",
                                        "NAME_WIT", "THIS_IS_.TXT", "VERY_LON.JPE", "_DOTFILE"}));

    useDisc(disc("rrj.iso"));  // Rock Ridge and Joliet on top of the same tree
    EXPECT_EQ(rows("X:\\LONG\\*.*"), plainLong);
    std::vector<std::string> rrjRoot = rows("X:\\*.*", 0x37);
    // The RR_MOVED row is the one root entry left out of the comparison with the plain disc.
    std::erase_if(rrjRoot, [](const std::string& r) { return r.starts_with("RR_MOVED|"); });
    EXPECT_EQ(rrjRoot, plainRoot);
}

// Level 2 identifiers longer than eight and three are cut by the reader. Two distinct long names
// cut to COLLISIO.TXT are both listed, and a single notice names the clash.
TEST_F(IsoDiscTest, ShouldCutLongIdentifiersToEightDotThree) {
    useDisc(disc("level2.iso"));
    EXPECT_EQ(names("X:\\*.*"),
              (std::vector<std::string>{"ANOTHER_.TEX", "COLLISIO.TXT", "COLLISIO.TXT",
                                        "FILE_WIT.C", "LOWER.TXT", "LOWER_DI", "MIXED_CA.TGZ",
                                        "NAME_WIT", "THIS_IS_.TXT", "VERY_LON.JPE", "_DOTFILE"}));
    std::vector<std::string> notices = services().takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "X:\\COLLISIO.TXT: two entries have this DOS name");
}

// Names come in the order the records lie on the disc, not sorted again.
TEST_F(IsoDiscTest, ShouldKeepDiscOrder) {
    useDisc(disc("sort.iso"));
    EXPECT_EQ(names("X:\\*.*"),
              (std::vector<std::string>{"A.B", "A.TXT", "A!.TXT", "A-B.TXT", "AB.TXT", "A_.TXT"}));
    useDisc(disc("plain.iso"));
    std::vector<std::string> many = names("X:\\MANY\\*.*");
    ASSERT_EQ(many.size(), 202u);  // a directory spread over several sectors
    // After the dot entries at 0 and 1, the first and last of the 200 files must sit at indexes 2
    // and 201.
    EXPECT_EQ(many[2], "F001.TXT");
    EXPECT_EQ(many[201], "F200.TXT");
}

TEST_F(IsoDiscTest, ShouldFollowDeepPathsWithinTheDosLimit) {
    useDisc(disc("xm.iso"));  // xorriso keeps all nine levels, records UTC
    // The times are five hours on from the plain disc's, and four for README.TXT in June. They are
    // the UTC times as recorded, not shifted into any zone.
    EXPECT_EQ(rows("X:\\DIR1\\DIR2\\DIR3\\DIR4\\DIR5\\DIR6\\DIR7\\DIR8\\*.*"),
              (std::vector<std::string>{".|16|0|2002-02-02 07:02:02", "..|16|0|2002-02-02 07:02:02",
                                        "DEEP.TXT|1|6|2002-02-02 07:02:02"}));
    EXPECT_EQ(rows("X:\\README.TXT"),
              (std::vector<std::string>{"README.TXT|1|12|1995-06-15 18:30:44"}));
}

// Checks order and sizes against libcdio's own reading of MANY. Its names lose the ";1" version
// suffix, and substr up to npos keeps a name that has none. Its first two entries are dropped, and
// ours skip names starting with a dot.
TEST_F(IsoDiscTest, ShouldMatchLibraryListingInOrderAndSize) {
    useDisc(disc("plain.iso"));
    iso9660_t* iso = iso9660_open(disc("plain.iso").c_str());
    ASSERT_NE(iso, nullptr);
    CdioISO9660FileList_t* list = iso9660_ifs_readdir(iso, "/MANY");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> library;
    CdioListNode_t* node;
    _CDIO_LIST_FOREACH(node, list) {
        auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
        std::string name = stat->filename;
        name = name.substr(0, name.find(';'));
        library.push_back(name + "|" + std::to_string(stat->size));
    }
    iso9660_filelist_free(list);
    iso9660_close(iso);
    std::vector<std::string> ours;
    for (const FindEntry& entry : search("X:\\MANY\\*.*"))
        if (entry.name[0] != '.') ours.push_back(entry.name + "|" + std::to_string(entry.size));
    library.erase(library.begin(), library.begin() + 2);  // its "." and ".."
    EXPECT_EQ(ours, library);
}

// A search opened on DIR1 while the root search is mid-walk must not disturb it. With 0x31 hidden
// entries stay out, so the walk is 10 root entries plus DIR1's four. DIR1 comes first, its
// children fill indexes 1 to 4, and EMPTY.DAT follows at 5.
TEST_F(IsoDiscTest, ShouldKeepSearchesIndependentWhenNested) {
    useDisc(disc("plain.iso"));
    auto outer = services().findFirst("X:\\*.*", 0x31);
    ASSERT_TRUE(outer);
    std::vector<std::string> walk;
    FindEntry entry;
    while (outer->next(entry)) {
        walk.push_back(entry.name);
        if (entry.name == "DIR1") {
            auto inner = services().findFirst("X:\\DIR1\\*.*", 0x31);
            ASSERT_TRUE(inner);
            FindEntry child;
            while (inner->next(child)) walk.push_back("DIR1\\" + child.name);
        }
    }
    EXPECT_EQ(walk.size(), 14u);
    EXPECT_EQ(walk[1], "DIR1\\.");
    EXPECT_EQ(walk[5], "EMPTY.DAT");
}

TEST_F(IsoDiscTest, ShouldReadABlockDeviceLikeItsImage) {
    TempDir dir;
    std::string device = dir / "device";
    // losetup -r attaches the image read-only to a free loop device and writes the device's path
    // into the file read below; where that fails the test is skipped.
    if (shell("losetup -f --show -r " + quote(disc("plain.iso")) + " > " + quote(device) +
              " 2>/dev/null") != 0)
        GTEST_SKIP() << "no loop device here (needs root)";
    std::string node;
    std::ifstream(device) >> node;
    useDisc(disc("plain.iso"));
    std::vector<std::string> fromImage = rows("X:\\DIR1\\*.*");
    useDisc(node);
    std::vector<std::string> fromDevice = rows("X:\\DIR1\\*.*");
    shell("losetup -d " + quote(node));
    EXPECT_EQ(fromDevice, fromImage);
    EXPECT_EQ(fromDevice.size(), 4u);
}

// --- Patched copies: states no mastering tool writes ---------------------------------------

class PatchedDisc {
  public:
    explicit PatchedDisc(const std::string& source) {
        std::ifstream in(source, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Start of the directory record with this identifier (not its path table entry).
    size_t record(const std::string& identifier) const {
        // A hit counts only when the byte before it equals the identifier's length (record offset
        // 32) and the byte 33 before it leaves room for the identifier, since that byte is the
        // record length at offset 0. Path table entries fail this check. A missing record fails
        // the test and yields 0.
        for (size_t at = bytes_.find(identifier); at != std::string::npos;
             at = bytes_.find(identifier, at + 1))
            if (at >= 33 && static_cast<uint8_t>(bytes_[at - 1]) == identifier.size() &&
                static_cast<uint8_t>(bytes_[at - 33]) >= 33 + identifier.size())
                return at - 33;
        ADD_FAILURE() << "no record " << identifier;
        return 0;
    }
    void set(size_t at, std::initializer_list<uint8_t> values) {
        for (uint8_t value : values) bytes_[at++] = static_cast<char>(value);
    }
    void setOr(size_t at, uint8_t bits) { bytes_[at] = static_cast<char>(bytes_[at] | bits); }
    // The tests copy 16 bytes from record offset 2: a directory's extent location and data length,
    // each stored little- then big-endian.
    void copy(size_t to, size_t from, size_t length) {
        bytes_.replace(to, length, bytes_, from, length);
    }
    void truncate(size_t length) { bytes_.resize(length); }
    // Where the root directory's records end, from the primary volume descriptor.
    size_t rootEnd() const {
        size_t sector = 0;
        // The primary volume descriptor is sector 16, and its root record starts at byte 156. The
        // extent location at offset 2 is read little-endian, from byte 3 down. A root at sector 20
        // gives 21 * 2048 = 43008, the end of the root's first sector.
        for (int i = 3; i >= 0; --i)
            sector = sector * 256 + static_cast<uint8_t>(bytes_[16 * 2048 + 156 + 2 + i]);
        return (sector + 1) * 2048;
    }
    void save(const std::string& path) const { std::ofstream(path, std::ios::binary) << bytes_; }

  private:
    std::string bytes_;
};

// Record offset 25 holds the file flags: 0x04 associated file, 0x01 hidden, 0x80 more extents
// follow. The search asks for attribute 0x01 only, so SUB is not listed.
TEST_F(IsoDiscTest, ShouldApplyDosRulesToUnusualRecords) {
    struct Case {
        const char* what;
        void (*patch)(PatchedDisc&);
        std::vector<std::string> expected;  // names and sizes of X:\*.* (files only)
    };
    const Case cases[] = {
        {"unchanged", [](PatchedDisc&) {}, {"A.TXT 3", "B.TXT 5", "C.TXT 7"}},
        {"associated file left out",
         [](PatchedDisc& d) { d.setOr(d.record("A.TXT;1") + 25, 0x04); },
         {"B.TXT 5", "C.TXT 7"}},
        {"hidden file left out",
         [](PatchedDisc& d) { d.setOr(d.record("B.TXT;1") + 25, 0x01); },
         {"A.TXT 3", "C.TXT 7"}},
        {"multi-extent pieces merged",
         [](PatchedDisc& d) {
             // B's record is renamed A.TXT;1 and A is marked as continued, so the two read as one
             // file of 3 + 5 = 8 bytes. Without the flag, as in the last case, only the first
             // record of the name is kept.
             size_t b = d.record("B.TXT;1");
             d.setOr(d.record("A.TXT;1") + 25, 0x80);
             d.set(b + 33, {'A'});
         },
         {"A.TXT 8", "C.TXT 7"}},
        {"multi-extent file without its last piece",
         [](PatchedDisc& d) { d.setOr(d.record("C.TXT;1") + 25, 0x80); },
         {"A.TXT 3", "B.TXT 5", "C.TXT 7"}},
        {"second version dropped",
         [](PatchedDisc& d) { d.set(d.record("B.TXT;1") + 33, {'A'}); },
         {"A.TXT 3", "C.TXT 7"}},
    };
    for (const Case& c : cases) {
        PatchedDisc patched(disc("patch.iso"));
        c.patch(patched);
        TempDir dir;
        patched.save(dir / "p.iso");
        useDisc(dir / "p.iso");
        std::vector<std::string> files;
        for (const FindEntry& entry : search("X:\\*.*", 0x01))
            files.push_back(entry.name + " " + std::to_string(entry.size));
        EXPECT_EQ(files, c.expected) << c.what;
    }
}

TEST_F(IsoDiscTest, ShouldBlankDatesThatAreNotCalendarDates) {
    struct Case {
        std::initializer_list<uint8_t> recorded;  // years since 1900, month, day, h, m, s, offset
        const char* expected;
    };
    // Seconds 7 show as 6. All zeros, month 13 and 29 February 1997 blank the date, and the zone
    // offset, even 200, is not applied. 1979 rises to 1980-01-01 00:00:00 and 2155 falls to
    // 2107-12-31 23:59:58, the ends of the DOS range.
    const Case cases[] = {
        {{97, 7, 7, 7, 7, 7, 0}, "A.TXT|1|3|1997-07-07 07:07:06"},
        {{0, 0, 0, 0, 0, 0, 0}, "A.TXT|1|3|"},
        {{97, 13, 1, 0, 0, 0, 0}, "A.TXT|1|3|"},
        {{97, 2, 29, 0, 0, 0, 0}, "A.TXT|1|3|"},
        {{100, 2, 29, 23, 59, 59, 200}, "A.TXT|1|3|2000-02-29 23:59:58"},
        // No time of day, but a calendar date: the date stays, the time is midnight.
        {{97, 1, 1, 24, 0, 0, 0}, "A.TXT|1|3|1997-01-01 00:00:00"},
        {{79, 12, 31, 23, 59, 59, 0}, "A.TXT|1|3|1980-01-01 00:00:00"},
        {{255, 12, 31, 23, 59, 59, 0}, "A.TXT|1|3|2107-12-31 23:59:58"},
    };
    for (const Case& c : cases) {
        PatchedDisc patched(disc("patch.iso"));
        // Overwrites A.TXT's recording date, which starts at record offset 18.
        patched.set(patched.record("A.TXT;1") + 18, c.recorded);
        TempDir dir;
        patched.save(dir / "p.iso");
        useDisc(dir / "p.iso");
        std::vector<std::string> found = rows("X:\\A.TXT");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], c.expected);
    }
}

TEST_F(IsoDiscTest, ShouldTreatDamagedDirectoriesAsUnreadable) {
    struct Case {
        const char* what;
        void (*patch)(PatchedDisc&);
        bool rootReadable;   // X:\*.*
        bool subReadable;    // X:\SUB\*.*, reached through the root
        bool innerReadable;  // X:\SUB\INNER\*.*
    };
    // A record under the 33-byte minimum, or an identifier running past its record or of length
    // zero, spoils the root itself. Bad extents on SUB spoil it and all below, and a loop spoils
    // only INNER. X:\SUB\INNER\INNER must come back empty in every case, the loop included.
    const Case cases[] = {
        {"record too short", [](PatchedDisc& d) { d.set(d.record("A.TXT;1"), {20}); }, false, false,
         false},
        {"identifier longer than record",
         [](PatchedDisc& d) { d.set(d.record("A.TXT;1") + 32, {200}); }, false, false, false},
        {"empty identifier", [](PatchedDisc& d) { d.set(d.record("A.TXT;1") + 32, {0}); }, false,
         false, false},
        {"directory beyond the volume",
         [](PatchedDisc& d) {
             // Only the little-endian copy of SUB's extent changes, to 0x7FFFFFFF sectors, far
             // beyond the image.
             d.set(d.record("SUB") + 2, {0xff, 0xff, 0xff, 0x7f});
         },
         true, false, false},
        {"directory of length zero",
         [](PatchedDisc& d) {
             d.set(d.record("SUB") + 10, {0, 0, 0, 0});
         },
         true, false, false},
        {"subdirectory looping to its parent",
         [](PatchedDisc& d) {
             size_t inner = d.record("INNER"), sub = d.record("SUB");
             // INNER takes SUB's extent and length, so INNER's records are SUB's own and following
             // them would loop.
             d.copy(inner + 2, sub + 2, 16);
         },
         true, true, false},
        {"unchanged", [](PatchedDisc&) {}, true, true, true},
        {"truncated after the descriptors", [](PatchedDisc& d) { d.truncate(18 * 2048); }, false,
         false, false},
        {"not a disc", [](PatchedDisc& d) { d.truncate(0); }, false, false, false},
        {"random bytes",
         [](PatchedDisc& d) {
             // Overwrites every seventh byte of the first 40 sectors, descriptors included, with
             // the low byte of at * 31.
             for (size_t at = 0; at < 40 * 2048; at += 7)
                 d.set(at, {static_cast<uint8_t>(at * 31)});
         },
         false, false, false},
    };
    for (const Case& c : cases) {
        PatchedDisc patched(disc("patch.iso"));
        c.patch(patched);
        TempDir dir;
        patched.save(dir / "p.iso");
        useDisc(dir / "p.iso");
        EXPECT_EQ(!search("X:\\*.*").empty(), c.rootReadable) << c.what;
        EXPECT_EQ(!search("X:\\SUB\\*.*").empty(), c.subReadable) << c.what;
        EXPECT_EQ(!search("X:\\SUB\\INNER\\*.*").empty(), c.innerReadable) << c.what;
        EXPECT_TRUE(search("X:\\SUB\\INNER\\INNER\\*.*").empty()) << c.what;
        if (!c.innerReadable) {
            EXPECT_FALSE(services().takeNotices().empty()) << c.what;
        }
    }
}

// A disc that fails to give a directory (an image cut short, a bad sector) is told apart
// from a damaged one: reading again may give what is missing.
TEST_F(IsoDiscTest, ShouldCountFailedReadsApartFromDamage) {
    PatchedDisc cut(disc("patch.iso"));
    // Cutting the image right after the root's sector keeps the root listable, but SUB's extent
    // now lies past the end. That read failure is counted in readErrors, unlike the loop below,
    // which is damage and leaves the count alone.
    cut.truncate(cut.rootEnd());
    PatchedDisc looped(disc("patch.iso"));
    looped.copy(looped.record("INNER") + 2, looped.record("SUB") + 2, 16);
    TempDir dir;
    cut.save(dir / "cut.iso");
    looped.save(dir / "looped.iso");

    useDisc(dir / "cut.iso");
    uint64_t before = services().readErrors();
    // Listing the root reads nothing past the root's sector, so the count does not move yet.
    EXPECT_EQ(names("X:\\*.*"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "SUB"}));
    EXPECT_EQ(services().readErrors(), before);
    EXPECT_TRUE(search("X:\\SUB\\*.*").empty());
    EXPECT_EQ(services().readErrors(), before + 1);
    std::vector<std::string> notices = services().takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with("Read error: directory X:\\SUB: cannot read sector "))
        << notices[0];

    useDisc(dir / "looped.iso");
    before = services().readErrors();
    EXPECT_TRUE(search("X:\\SUB\\INNER\\*.*").empty());
    EXPECT_FALSE(services().takeNotices().empty());
    EXPECT_EQ(services().readErrors(), before);
}

// Two records sharing one directory's extent: followed both ways, a few levels of
// such records would multiply the walk without end.
TEST_F(IsoDiscTest, ShouldFollowADirectoryReachedTwiceOnlyTheFirstWay) {
    PatchedDisc patched(disc("patch.iso"));
    // OTHER now shares INNER's extent and length. INNER, listed first, is followed; OTHER is
    // refused with a notice naming both paths.
    patched.copy(patched.record("OTHER") + 2, patched.record("INNER") + 2, 16);
    TempDir dir;
    patched.save(dir / "p.iso");
    useDisc(dir / "p.iso");
    EXPECT_EQ(names("X:\\SUB\\*.*"), (std::vector<std::string>{".", "..", "INNER", "OTHER"}));
    EXPECT_EQ(names("X:\\SUB\\INNER\\*.*"), (std::vector<std::string>{".", ".."}));
    // Clears the notices the listings raised, so the check below sees only the one for OTHER.
    services().takeNotices();
    EXPECT_TRUE(search("X:\\SUB\\OTHER\\*.*").empty());
    EXPECT_EQ(services().takeNotices(),
              std::vector<std::string>{
                  "Corrupt disc: directory X:\\SUB\\OTHER is also X:\\SUB\\INNER; not followed"});
}

TEST_F(IsoDiscTest, ShouldSeeTheDiscAsItIsNowWhenTheImageChanges) {
    TempDir dir;
    const std::string image = dir / "d.iso";
    PatchedDisc original(disc("patch.iso"));
    original.save(image);
    useDisc(image);
    ASSERT_FALSE(search("X:\\SUB\\INNER\\*.*").empty());

    // Rewritten in place at the same size, perhaps within one tick of the file times: the
    // next disc is looked at from its root, and that looks again.
    PatchedDisc renamed(disc("patch.iso"));
    // Changing INNER's first identifier byte renames it ONNER while the image keeps its size.
    renamed.set(renamed.record("INNER") + 33, {'O'});
    renamed.save(image);
    EXPECT_FALSE(search("X:\\*.*").empty());
    EXPECT_TRUE(search("X:\\SUB\\INNER\\*.*").empty());
    EXPECT_FALSE(search("X:\\SUB\\ONNER\\*.*").empty());

    // Replaced by another file, as a switching command does: seen even below the root.
    original.save(dir / "next.iso");
    // The rename puts a different file at the same path. The next search below the root must see
    // INNER again and no ONNER.
    std::filesystem::rename(dir / "next.iso", image);
    EXPECT_FALSE(search("X:\\SUB\\INNER\\*.*").empty());
    EXPECT_TRUE(search("X:\\SUB\\ONNER\\*.*").empty());
}

}  // namespace
