#include "platform/line_display.h"

#include <termios.h>
#include <unistd.h>

#include "platform/codepage.h"

namespace platform {

void LineDisplay::textWritten(int, int row, std::string_view cp437) {
    if (wrapping_ && row == lineRow_ + 1) lineRow_ = row;
    wrapping_ = false;
    if (lineOpen_ && row != lineRow_) endLine();
    // Rows left empty on the screen stay empty lines in the log.
    if (!lineOpen_)
        for (int blank = lineRow_ + 1; blank < row; ++blank) std::fputc('\n', out_);
    const std::string text = cp437ToUtf8(cp437);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    lineOpen_ = true;
    lineRow_ = row;
}

void LineDisplay::scrolled(int top, int bottom) {
    if (!wrapping_) endLine();
    if (lineRow_ >= top && lineRow_ <= bottom) --lineRow_;
}

void LineDisplay::cursorMoved(int, int row) {
    if (wrapping_ && row == lineRow_ + 1) return;
    wrapping_ = false;
    if (lineOpen_ && row > lineRow_) endLine();
}

void LineDisplay::lineWrapped() {
    wrapping_ = lineOpen_;
}

void LineDisplay::endLine() {
    if (!lineOpen_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    lineOpen_ = false;
}

int LineKeyboard::readKey() {
    if (!::isatty(STDIN_FILENO)) return 0;
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 0;
    termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char byte = 0;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (got != 1) return 0;
    return byte == 0x7F ? 8 : (byte == '\n' ? 13 : byte);
}

}  // namespace platform
