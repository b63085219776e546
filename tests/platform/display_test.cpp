/*
 * Tests the platform text layer: a TextService feeding a LineDisplay that prints rows as plain
 * lines, the two-way CP437 glyph mapping, curses key decoding into DOS key codes, and cursor-shape
 * escape sequences from a TerminalDisplay. LineCapture wires a TextService to a LineDisplay that
 * writes into an in-memory stream, so each test reads back exactly what was printed.
 */
#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/line_display.h"
#include "platform/terminal_display.h"
#include "platform/text_service.h"

namespace {

// Captures what a LineDisplay prints while text goes through a text service.
struct LineCapture {
    char* data = nullptr;
    size_t size = 0;
    // Members are initialised in declaration order, so data and size exist before open_memstream
    // takes their addresses, and out exists before display is built from it.
    std::FILE* out = open_memstream(&data, &size);
    platform::TextService text;
    platform::LineDisplay display{out};
    // Attaching in the constructor means every write made through text reaches the display.
    LineCapture() { text.setDisplay(&display); }
    ~LineCapture() {
        // The stream is closed before its buffer is freed, because the buffer is only final once
        // the stream is closed.
        std::fclose(out);
        std::free(data);
    }
    std::string printed() {
        // data and size reflect earlier writes only after a flush.
        std::fflush(out);
        return std::string(data, size);
    }
};

}  // namespace

TEST(LineDisplay, ShouldPrintTextAsSoonAsWrittenAndAppendToSameRow) {
    LineCapture capture;
    // Moving to row 2 first prints one newline for the empty row 1, which is why the expected text
    // starts with "\n".
    capture.text.moveCursor(1, 2);
    capture.text.writeText("Checking drive E:");
    EXPECT_EQ(capture.printed(), "\nChecking drive E:") << "seen before the disc is read";
    capture.text.moveCursor(1, 1);  // a caller's state put back: not a new line
    // "Checking drive E:" is 17 characters, so column 18 on row 2 is right after it and the text
    // is appended to the same printed line.
    capture.text.moveCursor(18, 2);
    capture.text.writeText(" - verified.");
    capture.text.moveCursor(1, 3);
    capture.text.writeText("Indexing E:\\");
    // Ends the open row so the last text gets its trailing newline.
    capture.display.endLine();
    EXPECT_EQ(capture.printed(), "\nChecking drive E: - verified.\nIndexing E:\\\n")
        << "the empty first row stays an empty line";
}

TEST(LineDisplay, ShouldEndLineOnScrollAndConvertGlyphs) {
    LineCapture capture;
    // Starting on row 24 prints 23 newlines for the empty rows above it.
    capture.text.moveCursor(1, 24);
    capture.text.writeText("one\ntwo");
    capture.text.writeText("\n");
    // Raw bytes are CP437 and come out as Unicode glyphs: 0x01, 0xC9 and 0xCD become ☺, ╔ and ═ in
    // the expected string.
    capture.text.writeRaw("\x01\xC9\xCD");
    capture.display.endLine();
    EXPECT_EQ(capture.printed(), std::string(23, '\n') + "one\ntwo\n☺╔═\n");
}

TEST(LineDisplay, ShouldKeepTextWrappedAtTheEdgeOnOneLine) {
    const std::string longText(100, 'x');
    // Row 3 wraps inside the screen, while row 25 makes the wrap scroll it.
    for (int row : {3, 25}) {  // 25: the wrap scrolls the screen
        LineCapture capture;
        capture.text.moveCursor(1, row);
        capture.text.writeText(longText);
        capture.text.writeText(" end");
        capture.text.writeText("\r\nnext");
        capture.display.endLine();
        const std::string printed = capture.printed();
        // Searching for the first 'x' skips the leading newlines, whose count differs by row.
        EXPECT_EQ(printed.substr(printed.find('x')), longText + " end\nnext\n") << "row " << row;
    }
}

TEST(CodePage, ShouldMapGlyphsBothWays) {
    const struct {
        uint8_t byte;
        char32_t unicode;
    } cases[] = {{0x01, U'☺'}, {0x0D, U'♪'}, {'A', U'A'},  {0x7F, U'⌂'}, {0x81, U'ü'},
                 {0xB0, U'░'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::cp437ToUnicode(c.byte), c.unicode) << int(c.byte);
        // Bytes below 32 are checked only from byte to glyph.
        if (c.byte >= 32) {
            EXPECT_EQ(platform::unicodeToCp437(c.unicode), c.byte) << int(c.byte);
        }
    }
    EXPECT_EQ(platform::unicodeToCp437(U'€'), std::nullopt);
    // Every upper-half byte must round-trip, so no two of those bytes share a glyph.
    for (int byte = 128; byte < 256; ++byte)
        EXPECT_EQ(platform::unicodeToCp437(platform::cp437ToUnicode(uint8_t(byte))), byte);
}

TEST(TerminalKeys, ShouldDecodeToDosKeyCodes) {
    const struct {
        bool function;
        unsigned code;
        int dos;
    } cases[] = {
        {true, KEY_UP, 0x4800},   {true, KEY_HOME, 0x4700},  {true, KEY_PPAGE, 0x4900},
        {true, KEY_LEFT, 0x4B00}, {true, KEY_RIGHT, 0x4D00}, {true, KEY_END, 0x4F00},
        {true, KEY_DOWN, 0x5000}, {true, KEY_NPAGE, 0x5100}, {true, KEY_IC, 0x5200},
        {true, KEY_DC, 0x5300},   {true, KEY_F(1), 0x3B00},  {true, KEY_F(10), 0x4400},
        {true, KEY_BACKSPACE, 8}, {false, 0x7F, 8},          {false, 8, 8},
        {false, '\r', 13},        {false, 27, 27},           {false, 1, 1},
        {false, 'a', 97},         {false, U'é', 0x82},       {false, U'€', 0},
    };
    // Extended keys give the scan code in the high byte and zero in the low byte, é becomes its
    // CP437 byte 0x82, and € has no CP437 byte, so it yields 0.
    for (const auto& c : cases)
        EXPECT_EQ(platform::dosKeyFromCurses(c.function, c.code), c.dos) << c.code;
}

// Alt with a letter or digit has its DOS code (0 and the scan code), which no
// screen uses; other Alt keys have none and are dropped.
TEST(TerminalKeys, ShouldDecodeAltKeysToDosExtendedCodes) {
    const struct {
        bool function;
        unsigned code;
        int dos;
    } cases[] = {
        {false, 'x', 0x2D00}, {false, 'X', 0x2D00}, {false, 'a', 0x1E00}, {false, 'd', 0x2000},
        {false, 'q', 0x1000}, {false, 'm', 0x3200}, {false, '1', 0x7800}, {false, '0', 0x8100},
        {false, 27, 0},       {false, '[', 0},      {false, U'é', 0},     {true, KEY_UP, 0},
    };
    // 'x' and 'X' both give 0x2D00, so letter case does not change the Alt code.
    for (const auto& c : cases) EXPECT_EQ(platform::dosAltKey(c.function, c.code), c.dos) << c.code;
}

// Insert mode is told only by the cursor's shape: underline for overwrite, block for
// insert, sent where the terminal's description says how, and put back at the end.
TEST(TerminalCursor, ShouldSendTheShapeWhereTheTerminalCanShowIt) {
    // LINES and COLUMNS fix the screen size that curses reads, at 25 by 80.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    for (const char* term : {"xterm-256color", "linux"}) {
        char* data = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&data, &size);
        // Input comes from /dev/null, so no keys are read during the test.
        std::FILE* in = std::fopen("/dev/null", "r");
        std::string sent[3];
        {
            platform::TerminalDisplay display(out, in, term);
            platform::TextService text;
            text.setDisplay(&display);
            size_t before = 0;
            int step = 0;
            for (uint16_t shape : {platform::CursorUnderline, platform::CursorBlock}) {
                text.setCursorShape(shape);
                text.present();
                std::fflush(out);
                // Only the output added since the last flush is kept, which isolates the bytes
                // sent by one present.
                sent[step++] = std::string(data + before, size - before);
                before = size;
            }
            // The display is detached before it is closed, so the text service holds no pointer to
            // a closed display.
            text.setDisplay(nullptr);
            display.close();
            std::fflush(out);
            sent[2] = std::string(data + before, size - before);
        }
        const bool styles = std::string(term) != "linux";  // no style strings there
        EXPECT_EQ(sent[0].find("\x1b[3 q") != std::string::npos, styles) << term;
        EXPECT_EQ(sent[1].find("\x1b[1 q") != std::string::npos, styles) << term;
        EXPECT_EQ(sent[2].find("\x1b[0 q") != std::string::npos, styles)
            << term << ": the terminal's own style back, not the reset string's block";
        std::fclose(out);
        std::fclose(in);
        std::free(data);
    }
}
