#include "platform/line_display.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/codepage.h"
#include "platform/stop_signals.h"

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

namespace {

// The terminal's settings while a key is awaited in single-key mode, for the handlers
// below: Ctrl-\ and Ctrl-Z still reach us as signals, and neither may leave the shell a
// terminal without echo. (Ctrl-C and a polite kill end the wait; see stop_signals.h.)
termios userSettings{};
termios keySettings{};

// The signal's default action, at once: inside its handler the signal is blocked.
void takeDefaultAction(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
}

void onQuitSignal(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &userSettings);
    takeDefaultAction(signal);
}

void onSuspendSignal(int signal) {
    const int saved = errno;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &userSettings);
    takeDefaultAction(signal);  // stopped here until continued
    std::signal(signal, onSuspendSignal);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keySettings);
    errno = saved;
}

// Installs `handler` for `signal` unless the signal is ignored; the disposition before.
void (*catchUnlessIgnored(int signal, void (*handler)(int)))(int) {
    auto before = std::signal(signal, handler);
    if (before == SIG_IGN) std::signal(signal, SIG_IGN);
    return before;
}

// The signal a terminal would have sent for this key, 0 for a plain key.
int keySignal(unsigned char byte, const termios& user) {
    if (!(user.c_lflag & ISIG) || byte == _POSIX_VDISABLE) return 0;
    if (byte == user.c_cc[VINTR]) return SIGINT;
    if (byte == user.c_cc[VQUIT]) return SIGQUIT;
    if (byte == user.c_cc[VSUSP]) return SIGTSTP;
    return 0;
}

}  // namespace

int LineKeyboard::readKey() {
    if (!::isatty(STDIN_FILENO)) return 0;
    for (;;) {
        if (::tcgetattr(STDIN_FILENO, &userSettings) != 0) return 0;
        // The interrupt keys arrive as bytes and are turned into their signals only once
        // the terminal is back as it was: a shell around us that dies of the signal at
        // once cannot take the terminal back before it is repaired.
        keySettings = userSettings;
        keySettings.c_lflag &= ~(ICANON | ECHO | ISIG);
        keySettings.c_cc[VMIN] = 1;
        keySettings.c_cc[VTIME] = 0;
        auto quit = catchUnlessIgnored(SIGQUIT, onQuitSignal);
        auto suspend = catchUnlessIgnored(SIGTSTP, onSuspendSignal);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &keySettings);
        unsigned char byte = 0;
        // A stop asked for just before the wait would not interrupt it.
        const ssize_t got = stopSignal() != 0 ? 0 : ::read(STDIN_FILENO, &byte, 1);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &userSettings);
        std::signal(SIGQUIT, quit);
        std::signal(SIGTSTP, suspend);
        if (got != 1) return 0;
        if (const int signal = keySignal(byte, userSettings)) {
            ::kill(0, signal);                // to our process group, as the terminal would
            if (signal == SIGTSTP) continue;  // continued: wait for the key again
            return 0;
        }
        return byte == 0x7F ? 8 : (byte == '\n' ? 13 : byte);
    }
}

}  // namespace platform
