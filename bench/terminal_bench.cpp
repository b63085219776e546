// Bytes the full-screen backend sends to the terminal: the first paint, a one-cell
// change, and a repaint of every cell. Run: terminal_bench [TERM]

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/terminal_display.h"
#include "platform/text_service.h"

namespace {

// Flushes first so bytes still held in the stdio buffer are counted; the difference of two calls
// is what the display wrote between them.
long fileSize(std::FILE* file) {
    std::fflush(file);
    struct stat st {};
    fstat(fileno(file), &st);
    return static_cast<long>(st.st_size);
}

}  // namespace

int main(int argc, char** argv) {
    const char* term = argc > 1 ? argv[1] : "xterm-256color";
    // The screen size given to the backend, matching the 80 by 25 cells the repaint loop counts.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::FILE* out = std::tmpfile();
    // Input comes from /dev/null, so no keys ever arrive during the run.
    std::FILE* in = std::fopen("/dev/null", "r");
    platform::TextService text;
    long first = 0, oneCell = 0, repaint = 0, cursorOnly = 0;
    {
        platform::TerminalDisplay display(out, in, term);
        text.setDisplay(&display);
        text.setTextColour(14);
        text.setBackground(1);
        text.clearWindow();
        long before = fileSize(out);
        // The first present sends a screen nothing has been sent for yet; the counts after it are
        // for changes only.
        text.present();
        first = fileSize(out) - before;

        before = fileSize(out);
        text.moveCursor(40, 12);
        text.writeText("X");
        text.present();
        oneCell = fileSize(out) - before;

        before = fileSize(out);
        text.moveCursor(10, 3);
        text.present();
        cursorOnly = fileSize(out) - before;

        before = fileSize(out);
        text.setTextColour(15);
        text.setBackground(4);
        // Writes 80 * 25 - 1 raw bytes in new colours from the cursor's position, so nearly every
        // cell differs from what was sent.
        for (int i = 0; i < 80 * 25 - 1; ++i) text.writeRaw("\xB1");
        text.present();
        repaint = fileSize(out) - before;
        // The service lets go of the display before it is closed and then destroyed at the end of
        // the block.
        text.setDisplay(nullptr);
        display.close();
    }
    std::printf("terminal %s\n", term);
    std::printf("first paint           %6ld bytes\n", first);
    std::printf("one-cell change       %6ld bytes\n", oneCell);
    std::printf("cursor move only      %6ld bytes\n", cursorOnly);
    std::printf("full repaint          %6ld bytes\n", repaint);
    // Succeeds only if the one-cell change cost under 64 bytes.
    return oneCell < 64 ? 0 : 1;
}
