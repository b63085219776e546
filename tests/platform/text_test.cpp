/*
 * Checks that the text helpers trim only blanks and change only ASCII letters to capitals, leaving
 * tabs, punctuation and code page 437 bytes as they are.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Stripping, RemovesOnlyBlanks) {
    EXPECT_EQ(platform::trimBlanks("  CHG %DRIVE%  "), "CHG %DRIVE%");
    EXPECT_EQ(platform::trimBlanks("   "), "");
    // Tabs do not count as blanks, so nothing is trimmed.
    EXPECT_EQ(platform::trimBlanks("\tX \t"), "\tX \t");
    EXPECT_EQ(platform::trimRight("  A  "), "  A");
    EXPECT_EQ(platform::trimLeft("  A  "), "A  ");
}

TEST(Capitals, OnlyAsciiLettersChange) {
    // Code page 437 letters (0x81 is u with diaeresis) compare as DOS compares them: unchanged.
    EXPECT_EQ(platform::upperAscii("readme.txt"), "README.TXT");
    const std::string ueber = std::string("\x81") + "ber~1{z}";
    const std::string ueberUpper = std::string("\x81") + "BER~1{Z}";
    EXPECT_EQ(platform::upperAscii(ueber), ueberUpper);
    EXPECT_EQ(platform::upperAscii('q'), 'Q');
    // '[' comes right after 'Z' in ASCII but is not a letter, so it stays.
    EXPECT_EQ(platform::upperAscii('['), '[');
}

}  // namespace
