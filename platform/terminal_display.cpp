#include "platform/terminal_display.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

namespace platform {

struct TerminalDisplay::Screen {
    SCREEN* curses = nullptr;
    std::FILE* out = nullptr;
};

namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGABRT};
constexpr int kStopSignals[] = {SIGHUP, SIGTERM};

// What puts the cursor back to the terminal's own style, made before any signal can
// need it (a handler cannot format it), and whether a style of ours is showing.
char styleReset[32] = {};
int styleResetFd = -1;
volatile std::sig_atomic_t styleChanged = 0;

// On a fatal signal the terminal still comes back to normal before we die.
void onFatalSignal(int signal) {
    if (styleChanged && styleResetFd >= 0)
        (void)!::write(styleResetFd, styleReset, std::strlen(styleReset));
    endwin();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A closed terminal or a polite kill ends the run as if no key could ever come again:
// the screens finish their own way and the tables are closed with every change written.
volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    stopRequested = 1;
}

void catchSignals() {
    for (int signal : kFatalSignals) std::signal(signal, onFatalSignal);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a key wait must return to look at the flag
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

void releaseSignals() {
    for (int signal : kFatalSignals) std::signal(signal, SIG_DFL);
    for (int signal : kStopSignals) std::signal(signal, SIG_DFL);
}

constexpr wint_t kEscape = 27;

// Cursor styles as DECSCUSR numbers them; the DOS cursor blinks. 0 is the style the
// user set up for the terminal (the terminfo reset string may name another).
constexpr int kTerminalDefault = 0;
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;

// DOS colour numbers in curses order: DOS 1 is blue, curses 1 is red.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

std::optional<std::string> TerminalDisplay::unsuitable(int inputFd, int outputFd) {
    if (!::isatty(inputFd) || !::isatty(outputFd))
        return "tallisk: the configuration screens need a terminal; use 'tallisk /C' for the "
               "check-and-index run.";
    winsize size{};
    if (::ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        (size.ws_col < kScreenColumns || size.ws_row < kScreenRows))
        return "tallisk: the terminal is " + std::to_string(size.ws_col) + " x " +
               std::to_string(size.ws_row) + "; the configuration screens need at least 80 x 25.";
    return unsuitableType(outputFd);
}

// A type without a description, or one that cannot put the cursor on a cell, would
// get a blank or garbled screen: curses fails on it, or draws only the last line.
std::optional<std::string> TerminalDisplay::unsuitableType(int outputFd) {
    const char* type = std::getenv("TERM");
    const std::string name = type != nullptr && *type != '\0' ? type : "unknown";
    int found = 0;
    if (setupterm(name.c_str(), outputFd, &found) != OK || found != 1)
        return "tallisk: the terminal type '" + name +
               "' (TERM) is not known here; set TERM to the type of your terminal.";
    const char* cursorAddress = tigetstr("cup");
    const bool addressable =
        cursorAddress != nullptr && cursorAddress != reinterpret_cast<const char*>(-1);
    const bool generic = tigetflag("gn") > 0 || tigetflag("hc") > 0;
    del_curterm(cur_term);
    if (!addressable || generic)
        return "tallisk: the terminal type '" + name +
               "' (TERM) cannot place the cursor; the configuration screens need one that can.";
    return std::nullopt;
}

TerminalDisplay::TerminalDisplay(std::FILE* out, std::FILE* in, const char* termType)
    : screen_(new Screen) {
    screen_->out = out;
    // Wide characters need the user's character set; numbers keep the C conventions.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    set_escdelay(25);
    // Ours before curses starts: curses puts its own handler (which exits with 1) on a
    // SIGINT or SIGTERM still at its default, and a polite kill during start-up must
    // end the run the same way as one during a key wait.
    catchSignals();
    screen_->curses = newterm(termType, out, in);
    set_term(screen_->curses);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // No meta(): it would switch the terminal's meta mode on (smm) and nothing turns it
    // off again, so the user's shell would get 8-bit Alt keys. Input stays 8-bit as the
    // tty driver gives it, which UTF-8 needs.
    // Home and End arrive in several encodings whatever $TERM says (tmux, screen,
    // rxvt, the Linux console); accept them all.
    const struct {
        const char* sequence;
        int key;
    } alternatives[] = {{"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME},
                        {"\033OH", KEY_HOME},  {"\033[4~", KEY_END},  {"\033[8~", KEY_END},
                        {"\033[F", KEY_END},   {"\033OF", KEY_END}};
    for (const auto& alternative : alternatives) define_key(alternative.sequence, alternative.key);
    if (has_colors()) {
        start_color();
        sixteenColours_ = COLORS >= 16 && COLOR_PAIRS > 128;
        const int foregrounds = sixteenColours_ ? 16 : 8;
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < foregrounds; ++foreground) {
                const short fg =
                    static_cast<short>(kCursesColour[foreground & 7] + (foreground >= 8 ? 8 : 0));
                init_pair(static_cast<short>(background * foregrounds + foreground + 1), fg,
                          kCursesColour[background]);
            }
        }
    }
    curs_set(0);
    auto capability = [](const char* name) -> const char* {
        const char* value = tigetstr(name);
        return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
    };
    setStyle_ = capability("Ss");
    styleReset[0] = '\0';
    if (setStyle_ != nullptr) {
        const char* reset = tiparm(setStyle_, kTerminalDefault);
        if (reset != nullptr && std::strlen(reset) < sizeof styleReset) {
            std::strcpy(styleReset, reset);
            styleResetFd = ::fileno(out);  // -1 for a stream without a descriptor
        }
    }
    for (int i = 0; i < kScreenBytes; i += 2) {
        last_[i] = ' ';
        last_[i + 1] = 0x07;
    }
}

TerminalDisplay::~TerminalDisplay() {
    close();
}

short TerminalDisplay::colourPair(uint8_t attribute, bool& bold) const {
    const int foreground = attribute & 15;
    const int background = (attribute >> 4) & 7;
    if (sixteenColours_) {
        bold = false;
        return static_cast<short>(background * 16 + foreground + 1);
    }
    // Eight colours: bright text is the bold form of its dark colour.
    bold = foreground >= 8;
    return static_cast<short>(background * 8 + (foreground & 7) + 1);
}

void TerminalDisplay::drawCell(int index, uint8_t ch, uint8_t attribute) {
    bool bold = false;
    const short pair = has_colors() ? colourPair(attribute, bold) : 0;
    attr_t attrs = A_NORMAL;
    if (bold) attrs |= A_BOLD;
    if (attribute & 0x80) attrs |= A_BLINK;
    if (!has_colors() && ((attribute >> 4) & 7) != 0) attrs |= A_REVERSE;
    wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(ch)), 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvadd_wch(index / kScreenColumns, index % kScreenColumns, &cell);
}

void TerminalDisplay::present(const VideoMemory& cells, int cursorColumn, int cursorRow,
                              uint16_t cursorShape) {
    if (!screen_) return;
    for (int index = 0; index < kScreenColumns * kScreenRows; ++index) {
        const uint8_t ch = cells[index * 2];
        const uint8_t attribute = cells[index * 2 + 1];
        if (everShown_ && shown_[index * 2] == ch && shown_[index * 2 + 1] == attribute) continue;
        drawCell(index, ch, attribute);
    }
    shown_ = cells;
    last_ = cells;
    lastColumn_ = cursorColumn;
    lastRow_ = cursorRow;
    lastShape_ = cursorShape;
    everShown_ = true;
    // Bit 5 of the start line hides the cursor; a start line at the top is the block.
    if (cursorShape & CursorHidden) {
        curs_set(0);
    } else {
        const bool block = (cursorShape >> 8) <= 1;
        curs_set(block ? 2 : 1);
        setCursorStyle(block ? kBlinkingBlock : kBlinkingUnderline);
        move(cursorRow - 1, cursorColumn - 1);
    }
    refresh();
}

void TerminalDisplay::setCursorStyle(int style) {
    // Only a style that can be taken back again is sent.
    if (setStyle_ == nullptr || styleReset[0] == '\0' || style == style_) return;
    // Straight to our terminal (putp would write to standard output); no padding in it.
    std::fputs(tiparm(setStyle_, style), screen_->out);
    std::fflush(screen_->out);
    style_ = style;
    styleChanged = 1;
}

void TerminalDisplay::close() {
    if (!screen_) return;
    if (styleChanged) {
        std::fputs(styleReset, screen_->out);
        std::fflush(screen_->out);
    }
    style_ = 0;
    styleChanged = 0;
    styleResetFd = -1;
    endwin();
    delscreen(screen_->curses);
    releaseSignals();
    // The alternate screen took the text with it: write again what is left on it.
    int lastRow = -1;
    for (int row = 0; row < kScreenRows; ++row)
        for (int column = 0; column < kScreenColumns; ++column)
            if (last_[(row * kScreenColumns + column) * 2] != ' ') lastRow = row;
    for (int row = 0; row <= lastRow; ++row) {
        std::string line;
        for (int column = 0; column < kScreenColumns; ++column)
            line += static_cast<char>(last_[(row * kScreenColumns + column) * 2]);
        line.erase(line.find_last_not_of(' ') + 1);
        const std::string text = cp437ToUtf8(line) + "\n";
        std::fwrite(text.data(), 1, text.size(), screen_->out);
    }
    std::fflush(screen_->out);
    delete screen_;
    screen_ = nullptr;
}

int dosKeyFromCurses(bool functionKey, unsigned code) {
    if (!functionKey) {
        if (code == 0x7F || code == 8) return keyCode(Key::Backspace);
        if (code == '\n' || code == '\r') return keyCode(Key::Enter);
        if (code < 0x80) return static_cast<int>(code);
        auto byte = unicodeToCp437(static_cast<char32_t>(code));
        return byte ? *byte : 0;
    }
    switch (code) {
        case KEY_HOME:
            return keyCode(Key::Home);
        case KEY_UP:
            return keyCode(Key::Up);
        case KEY_PPAGE:
            return keyCode(Key::PgUp);
        case KEY_LEFT:
            return keyCode(Key::Left);
        case KEY_RIGHT:
            return keyCode(Key::Right);
        case KEY_END:
            return keyCode(Key::End);
        case KEY_DOWN:
            return keyCode(Key::Down);
        case KEY_NPAGE:
            return keyCode(Key::PgDn);
        case KEY_IC:
            return keyCode(Key::Insert);
        case KEY_DC:
            return keyCode(Key::Delete);
        case KEY_BACKSPACE:
            return keyCode(Key::Backspace);
        case KEY_ENTER:
            return keyCode(Key::Enter);
        default:
            break;
    }
    if (code >= static_cast<unsigned>(KEY_F(1)) && code <= static_cast<unsigned>(KEY_F(10)))
        return keyCode(Key::F1) + (static_cast<int>(code - KEY_F(1)) << 8);
    return 0;
}

int dosAltKey(bool functionKey, unsigned code) {
    // Scan codes of the letter keys, a to z, as the PC keyboard numbers them.
    static constexpr uint8_t kLetterScanCodes[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (functionKey) return 0;
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    if (code >= 'a' && code <= 'z') return kLetterScanCodes[code - 'a'] << 8;
    if (code >= '1' && code <= '9') return (0x78 + static_cast<int>(code - '1')) << 8;
    if (code == '0') return 0x81 << 8;
    return 0;
}

int TerminalDisplay::readKey() {
    if (!screen_) return 0;
    for (;;) {
        if (stopRequested) return 0;
        wint_t ch = 0;
        errno = 0;
        const int status = wget_wch(stdscr, &ch);
        if (status == ERR) {
            if (errno == EINTR) continue;
            return 0;  // the terminal has gone away
        }
        if (status == KEY_CODE_YES && ch == KEY_RESIZE) {
            everShown_ = false;
            clear();
            present(last_, lastColumn_, lastRow_, lastShape_);
            continue;
        }
        if (status != KEY_CODE_YES && ch == kEscape) {
            // Terminals send Alt+key as Esc and the key at once; curses has already
            // waited its escape delay, so a key that is there now came with the Esc.
            wint_t next = 0;
            nodelay(stdscr, TRUE);
            const int nextStatus = wget_wch(stdscr, &next);
            nodelay(stdscr, FALSE);
            if (nextStatus != ERR) {
                const int alt = dosAltKey(nextStatus == KEY_CODE_YES, static_cast<unsigned>(next));
                if (alt != 0) return alt;
                continue;  // an Alt key DOS had no code for
            }
        }
        const int key = dosKeyFromCurses(status == KEY_CODE_YES, static_cast<unsigned>(ch));
        if (key != 0) return key;
    }
}

int TerminalKeyboard::readKey() {
    return display_.readKey();
}

}  // namespace platform
