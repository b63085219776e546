// DOS names: short names for host files, DOS names of ISO identifiers, wildcards, order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/code_page.h"
#include "platform/dos/short_names.h"

namespace {

using namespace platform::dos;

// A name that already fits 8.3 once upper-cased is kept. Otherwise the basis is what precedes the
// last dot, with dots, spaces and leading dots removed and +=;,[] turned into '_', cut to six
// characters plus ~1, and the extension is what follows the last dot, cut to three.
// MiXeD.Case.Name.tar.gz gives MIXEDCASENAMETAR, hence MIXEDC~1.GZ, and A.B.C.D.E still gets ~1
// because dots were lost.
TEST(ShortNames, ShouldFollowTheVfatRuleForSingleNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"This is a long file name.txt", "THISIS~1.TXT"},
        {"another long file name.text", "ANOTHE~1.TEX"},
        {"MiXeD.Case.Name.tar.gz", "MIXEDC~1.GZ"},
        {"A.B.C.D.E", "ABCD~1.E"},
        {"a+b=c;d,e[1].txt", "A_B_C_~1.TXT"},
        {"file-with-dash.c", "FILE-W~1.C"},
        {".dotfile", "DOTFIL~1"},
        {"very.long.extension.jpeg", "VERYLO~1.JPE"},
        {"Readme2.txt", "README2.TXT"},
        {"README.TXT", "README.TXT"},
        {"lower.txt", "LOWER.TXT"},
        {"Makefile", "MAKEFILE"},
        {"abcdefgh.ijk", "ABCDEFGH.IJK"},
        {"abcdefghi.jk", "ABCDEF~1.JK"},
        {"x.y.z", "XY~1.Z"},
        {"ab cd.e f", "ABCD~1.EF"},
        {"ends with dot.", "ENDSWI~1"},
        {"name with spaces", "NAMEWI~1"},
        {"..leading", "LEADIN~1"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"caf\xC3\xA9.txt", "CAF\x90.TXT"},            // é is in code page 437: É
        {"na\xC3\xAFve.txt", "NA\x8BVE.TXT"},          // ï has no capital there
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__~1.TXT"},  // not in the code page
        {"bad\xFF.txt", "BAD_~1.TXT"},                 // not UTF-8
        {"...", "_~1"},
    };
    // Each character outside code page 437, and each byte that is not UTF-8, becomes '_', which
    // also forces a ~1 tail; a name with nothing left, such as "...", becomes _~1.
    for (const auto& [host, expected] : cases)
        EXPECT_EQ(shortNames({host}), std::vector<std::string>{expected}) << host;
}

// Names that reduce to the same basis are numbered in byte order of the host names, not in listing
// order. Reversing the input only reverses the output, so each host file keeps its short name.
TEST(ShortNames, ShouldNumberCollisionsInByteOrderOfHostNames) {
    struct Case {
        std::vector<std::string> host, expected;
    };
    std::vector<std::string> collisions, numbered;
    for (int n : {9, 1, 10, 2, 3, 4, 5, 6, 7, 8})
        collisions.push_back("collision_aaaa" + std::to_string(n) + ".txt");
    // Byte order: ...1, ...10, ...2, ..., ...9.
    numbered = {"COLLI~10.TXT", "COLLIS~1.TXT", "COLLIS~2.TXT", "COLLIS~3.TXT", "COLLIS~4.TXT",
                "COLLIS~5.TXT", "COLLIS~6.TXT", "COLLIS~7.TXT", "COLLIS~8.TXT", "COLLIS~9.TXT"};
    // Byte order puts aaaa1, aaaa10, aaaa2, ..., aaaa9, so aaaa9 comes tenth and its basis shrinks
    // to COLLI~10. README.TXT already owns its name, so readme.txt gets ~1, and a host name
    // LONGNA~1 pushes Long Name One to ~2. Different bases are numbered apart, so both get ~1.
    const Case cases[] = {
        {collisions, numbered},
        {{"readme.txt", "README.TXT"}, {"README~1.TXT", "README.TXT"}},
        {{"Long Name One", "LONGNA~1"}, {"LONGNA~2", "LONGNA~1"}},
        {{"b c", "a b"}, {"BC~1", "AB~1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortNames(c.host), c.expected) << c.host[0];
        std::vector<std::string> reversed(c.host.rbegin(), c.host.rend());
        std::vector<std::string> expectedReversed(c.expected.rbegin(), c.expected.rend());
        EXPECT_EQ(shortNames(reversed), expectedReversed) << "order of the listing matters";
    }
}

// The basis loses one character each time the number gains a digit (LONGFI~1, LONGF~10, LONG~100,
// LON~1200), and all 1200 names stay distinct.
TEST(ShortNames, ShouldShortenTheNameAsTheNumberGrows) {
    std::vector<std::string> host;
    for (int n = 0; n < 1200; ++n)
        host.push_back("Long file name " + std::to_string(100000 + n) + ".txt");
    std::vector<std::string> shorts = shortNames(host);
    EXPECT_EQ(shorts[0], "LONGFI~1.TXT");
    EXPECT_EQ(shorts[9], "LONGF~10.TXT");
    EXPECT_EQ(shorts[99], "LONG~100.TXT");
    EXPECT_EQ(shorts[1199], "LON~1200.TXT");
    std::sort(shorts.begin(), shorts.end());
    EXPECT_EQ(std::unique(shorts.begin(), shorts.end()), shorts.end());
}

// An identifier loses ;version, a trailing dot and a leading dot, splits at its first dot, and is
// upper-cased and cut to eight and three. "This is a long file name" keeps its inner space but
// drops the one that ends the cut; ";1" leaves nothing.
TEST(IsoDosName, ShouldDropVersionsAndCutToEightDotThree) {
    const std::pair<const char*, const char*> cases[] = {
        {"README.TXT;1", "README.TXT"},
        {"NOEXT.;1", "NOEXT"},
        {"DIR1", "DIR1"},
        {"NOVERSION.TXT", "NOVERSIO.TXT"},
        {"TRAIL.", "TRAIL"},
        {"THIS_IS_A_LONG_FILE_NAME.TXT;1", "THIS_IS_.TXT"},
        {"COLLISION_AAAA2.TXT;1", "COLLISIO.TXT"},
        {"MiXeD.Case.Name.tar.gz", "MIXED.CAS"},
        {"This is a long file name.txt", "THIS IS.TXT"},
        {".dotfile", "DOTFILE"},
        {"very.long.extension.jpeg", "VERY.LON"},
        {"A.TXT;2", "A.TXT"},
        {";1", ""},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(isoDosName(identifier), expected) << identifier;
}

// '?' also matches nothing at the end of a part (A.C matches A?.C), and '*' takes the rest of its
// part. A pattern without a dot needs a name without an extension, so READ* misses README.TXT.
// Letter case does not matter.
TEST(DosWildcards, ShouldMatchLikeDos) {
    struct Case {
        const char *name, *pattern;
        bool matches;
    };
    const Case cases[] = {
        {"README.TXT", "*.*", true},
        {"NOEXT", "*.*", true},
        {".", "*.*", true},
        {"..", "*.*", true},
        {"README.TXT", "*.TXT", true},
        {"README.DOC", "*.TXT", false},
        {"README.TXT", "readme.txt", true},
        {"README.TXT", "R?ADME.*", true},
        {"README.TXT", "READ*", false},
        {"NOEXT", "NO*", true},
        {"NOEXT", "NOEXT.", true},
        {"AB.C", "A?.C", true},
        {"A.C", "A?.C", true},
        {"ABC.C", "A?.C", false},
        {"A.TXT", "A*X.*", true},  // DOS ignores what follows '*' in a part
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(DosOrder, ShouldSortByPaddedNameThenExtension) {
    std::vector<std::string> names = {"A_.TXT", "AB.TXT", "A-B.TXT", "A!.TXT",
                                      "A.TXT",  "A.B",    "A0",      "A"};
    std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return dosOrderLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A.B", "A.TXT", "A!.TXT", "A-B.TXT", "A0",
                                               "AB.TXT", "A_.TXT"}));
}

}  // namespace

// Host text in a notice line: code page 437 where it can be, escapes where it cannot,
// never a line break or a byte that shows as garbage.
TEST(ReadableHostText, ShouldEscapeWhatCannotStandOnOneLine) {
    const struct {
        std::string_view host;
        std::string_view shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"two\nlines", "two\\nlines"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"bell\a esc\x1b del\x7f", "bell\\x07 esc\\x1B del\\x7F"},
        {"\xC3\xA9t\xC3\xA9", "\x82t\x82"},   // é is in code page 437
        {"\xE4\xB8\xAD", "\\u4E2D"},          // 中 is not
        {"\xF0\x9F\x98\x80", "\\U0001F600"},  // nor anything past the BMP
        {"\xC2\x85", "\\u0085"},              // a C1 control
        {"bad\xFF"
         "byte",
         "bad\\xFFbyte"},           // not UTF-8
        {"cut \xC3", "cut \\xC3"},  // a sequence cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::dos::readableHostText(c.host), c.shown) << c.host;
}
