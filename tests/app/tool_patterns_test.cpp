// DOS wildcards as tallisk-tool find reads them.

#include <gtest/gtest.h>

#include "app/tool/library.h"

namespace {

// One check: whether `pattern` should accept `text`. Both the name and path tests use this table
// shape.
struct Case {
    const char* pattern;
    const char* text;
    bool matches;
};

// The cases show the rules: "*." accepts only names with no dot, and "README.*" also accepts
// "README" with no extension. Letter case is ignored. Blanks left after the name by a fixed-width
// catalogue field do not stop a match.
TEST(ToolPatterns, NamesMatchAsADosUserExpects) {
    const Case cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "README", true},
        {"*", "README", true},
        {"*.", "README", true},
        {"*.", "README.TXT", false},
        {"README.*", "README", true},
        {"README.*", "README.TXT", true},
        {"README.*", "READMEX.TXT", false},
        {"*.DOC", "REPORT.DOC", true},
        {"*.doc", "report.DOC", true},
        {"*.DOC", "REPORT.DOCX", false},
        {"*.DOC", "REPORT.DAC", false},  // the last character alike, one before it not
        {"*.doc", "report.DoC", true},
        {"*.DOC", "DOC", false},
        {"?EPORT.DOC", "REPORT.DOC", true},
        {"?EPORT.DOC", "EPORT.DOC", false},
        {"R*T.*", "REPORT.DOC", true},
        {"R*T.*", "READ.ME", false},
        {"SETUP.EXE", "setup.exe", true},
        {"SETUP.EXE", "SETUP.EX", false},
        {"A*B*C", "AXXBYYC", true},
        {"A*B*C", "AXXBYY", false},
        {"*.DOC", "REPORT.DOC  ", true},  // as stored: blanks after the name
        {"*.", "README      ", true},
        {"*E", "README", true},
        {"*E", "READ.ME", true},
        {"*E.", "README", true},
        {"*.TXT", "TXT", false},
    };
    // Each case runs through both the one-off matcher and a NamePattern built once, so the two
    // forms must give the same answer.
    for (const Case& c : cases) {
        EXPECT_EQ(tool::matchesName(c.pattern, c.text), c.matches)
            << c.pattern << " against " << c.text;
        // The prepared form find uses on every row must agree.
        EXPECT_EQ(tool::NamePattern(c.pattern).matches(c.text), c.matches)
            << "prepared " << c.pattern << " against " << c.text;
    }
}

// A path pattern without its closing backslash still matches that folder, so "\\DATA" matches
// "\\DATA\\". It does not match a folder below it; reaching subfolders takes a "*".
TEST(ToolPatterns, PathsMayLeaveOutTheLastBackslash) {
    const Case cases[] = {
        {"\\DATA\\*", "\\DATA\\", true},    {"\\DATA\\*", "\\DATA\\SUB\\", true},
        {"\\DATA", "\\DATA\\", true},       {"\\data", "\\DATA\\", true},
        {"\\DATA", "\\DATA\\SUB\\", false}, {"\\", "\\", true},
        {"\\", "\\DATA\\", false},          {"*\\SUB\\", "\\DATA\\SUB\\", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool::matchesPath(c.pattern, c.text), c.matches)
            << c.pattern << " against " << c.text;
}

// literalStart stops at the first wildcard or dot and returns capitals. "readme.*" gives "README",
// "AB?D" gives "AB", and a pattern that opens with a wildcard gives an empty start.
TEST(ToolPatterns, LiteralStartIsWhatEveryMatchBeginsWith) {
    const std::pair<const char*, const char*> cases[] = {
        {"README*", "README"}, {"readme.*", "README"}, {"SETUP.EXE", "SETUP"},
        {"*.DOC", ""},         {"?EPORT", ""},         {"AB?D", "AB"},
    };
    for (const auto& [pattern, start] : cases) EXPECT_EQ(tool::literalStart(pattern), start);
}

}  // namespace
