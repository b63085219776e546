// Drive letters mapped by TALLISK_DRIVES, looked up afresh at every search.

#include "dos_test_support.h"

namespace {

using namespace dos_test;
using platform::dos::services;

// SetUp fails at once if any shell step fails, including genisoimage not being installed.
class DrivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Discards notices left by earlier calls, so they cannot be mistaken for ones raised in
        // this test.
        services().takeNotices();
        std::string root = quote(dir_.path().string());
        // Two one-file discs and a folder, as a changer's slots would show them.
        ASSERT_EQ(shell("cd " + root +
                        " && mkdir one two folder && echo 1 > one/ONE.TXT && echo 2 > two/TWO.TXT"
                        " && echo f > folder/f.txt && echo junk > junk.iso"
                        " && genisoimage -quiet -o one.iso one && genisoimage -quiet -o two.iso two"
                        " && ln -s one.iso current.iso && mkfifo fifo"),
                  0);
    }
    // Gives the absolute host path of an entry in the test folder, ready to place in a mapping.
    std::string at(const std::string& name) const { return dir_ / name; }

    TempDir dir_;
    ScopedEnv drives_{"TALLISK_DRIVES", std::nullopt};
};

// Missing, non-image, /dev/null and FIFO targets all list as empty. The letter matches in either
// case on both sides and spaces around entries are trimmed. A later E= replaces an earlier one,
// and a link to an image is followed.
TEST_F(DrivesTest, ShouldTreatUnmappedAndUnreadableDrivesAsNotReady) {
    struct Case {
        std::optional<std::string> mapping;
        const char* pattern;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, "E:\\*.*", {}},
        {"F=" + at("one.iso"), "E:\\*.*", {}},
        {"E=" + at("missing.iso"), "E:\\*.*", {}},
        {"E=" + at("junk.iso"), "E:\\*.*", {}},
        {"E=/dev/null", "E:\\*.*", {}},
        {"E=" + at("fifo"), "E:\\*.*", {}},
        {"e=" + at("one.iso"), "E:\\*.*", {"ONE.TXT"}},
        {"E=" + at("one.iso"), "e:\\*.*", {"ONE.TXT"}},
        {"E=" + at("two.iso") + ", G = " + at("folder") + " ,E=" + at("one.iso"),
         "E:\\*.*",
         {"ONE.TXT"}},
        {"E=" + at("two.iso") + ", G = " + at("folder") + " ,E=" + at("one.iso"),
         "G:\\*.*",
         {"F.TXT"}},
        {"E=" + at("current.iso"), "E:\\*.*", {"ONE.TXT"}},
    };
    for (const Case& c : cases) {
        drives_.set(c.mapping);
        EXPECT_EQ(names(c.pattern), c.expected) << c.mapping.value_or("(unset)");
    }
}

// 16 * 2048 + 166 is the length field of the root directory record in the ISO 9660 primary volume
// descriptor, and the eight zero bytes clear both byte orders of it. 36864 is 18 sectors of 2048
// bytes.
TEST_F(DrivesTest, ShouldCountADiscWhoseRootCannotBeReadAsAReadErrorButNotAnEmptyDrive) {
    // An image cut before its root directory, and one whose root record says length 0.
    ASSERT_EQ(shell("cd " + quote(dir_.path().string()) +
                    " && head -c 36864 one.iso > cut.iso && cp one.iso badroot.iso"
                    " && printf '\\0\\0\\0\\0\\0\\0\\0\\0' | dd of=badroot.iso bs=1"
                    " seek=$((16 * 2048 + 166)) conv=notrunc status=none && : > empty.iso"),
              0);
    const struct {
        std::optional<std::string> mapping;
        bool unreadable;
    } cases[] = {
        {std::nullopt, false},         {"E=" + at("missing.iso"), false},
        {"E=/dev/null", false},        {"E=" + at("fifo"), false},
        {"E=" + at("one.iso"), false}, {"E=" + at("folder"), false},
        {"E=" + at("junk.iso"), true}, {"E=" + at("empty.iso"), true},
        {"E=" + at("cut.iso"), true},  {"E=" + at("badroot.iso"), true},
    };
    // Read errors are a running count, so each case compares with the value just before its own
    // search. Unmapped, missing, /dev/null and FIFO targets count as not ready and leave it
    // unchanged; an image that exists but cannot be read raises it.
    for (const auto& c : cases) {
        drives_.set(c.mapping);
        const uint64_t before = services().readErrors();
        names("E:\\*.*");
        EXPECT_EQ(services().readErrors() != before, c.unreadable) << c.mapping.value_or("(unset)");
        // Clears the notices from this case so they do not carry into the next one.
        services().takeNotices();
    }
}

// The mapping, and any link it names, is read again at each search: repointing current.iso or
// remapping E to a folder changes the next listing without any other call.
TEST_F(DrivesTest, ShouldFollowTheMappingAsItIsAtEachSearch) {
    drives_.set("E=" + at("current.iso"));
    EXPECT_EQ(names("E:\\*.*"), std::vector<std::string>{"ONE.TXT"});
    ASSERT_EQ(shell("ln -sfn two.iso " + quote(at("current.iso"))), 0);  // the changer switched
    EXPECT_EQ(names("E:\\*.*"), std::vector<std::string>{"TWO.TXT"});
    drives_.set("E=" + at("folder"));
    EXPECT_EQ(names("E:\\*.*"), std::vector<std::string>{"F.TXT"});
}

// Two searches on different drives stay open at once, and each keeps what it found even after the
// mapping is removed.
TEST_F(DrivesTest, ShouldNestSearchesAcrossDrives) {
    drives_.set("E=" + at("one.iso") + ",F=" + at("folder"));
    // 0x31 is also the default mask of the support helpers.
    auto outer = services().findFirst("E:\\*.*", 0x31);
    auto inner = services().findFirst("F:\\*.*", 0x31);
    ASSERT_TRUE(outer && inner);
    drives_.set(std::nullopt);  // a search in progress keeps what it found
    FindEntry entry;
    ASSERT_TRUE(inner->next(entry));
    EXPECT_EQ(entry.name, "F.TXT");
    ASSERT_TRUE(outer->next(entry));
    EXPECT_EQ(entry.name, "ONE.TXT");
    // Both drives are listed at their roots, so neither search yields . or ..; each ends after its
    // single file.
    EXPECT_FALSE(outer->next(entry));
    EXPECT_FALSE(inner->next(entry));
}

}  // namespace
