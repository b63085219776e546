/*
 * Each drawing call is bracketed by enter and leave: the caller's text state is saved, the area
 * becomes the text window with the cursor at the console's own position, and the saved state is
 * put back afterwards. After each write the console reads its cursor back from the console layer,
 * so wrapping and scrolling done there are followed. newLine ends a line, then prints the notes
 * queued while that line was open.
 */
#include "console/message_console.h"

#include <utility>

namespace console {

MessageConsole messages(1, 1, 80, 25);

MessageConsole::MessageConsole(int left, int top, int right, int bottom) {
    setArea(left, top, right, bottom);
}

void MessageConsole::setArea(int left, int top, int right, int bottom) {
    left_ = static_cast<int16_t>(left);
    top_ = static_cast<int16_t>(top);
    right_ = static_cast<int16_t>(right);
    bottom_ = static_cast<int16_t>(bottom);
}

void MessageConsole::setCursor(int column, int row) {
    cursorX_ = static_cast<int16_t>(column);
    cursorY_ = static_cast<int16_t>(row);
}

// The state is captured before the window changes, so leave restores the caller's window and
// cursor exactly.
void MessageConsole::enter() {
    saveTextState();
    setTextWindow(left_, top_, right_, bottom_);
    moveCursor(cursorX_, cursorY_);
}

void MessageConsole::leave() {
    restoreTextState();
}

MessageConsole& MessageConsole::clear() {
    enter();
    clearWindow();
    cursorX_ = 1;
    cursorY_ = 1;
    leave();
    return *this;
}

MessageConsole& MessageConsole::newLine() {
    // std::exchange empties the queue first, so each note shows once; each note then gets its own
    // indented line, and the last advance ends the final note.
    for (const std::string& note : std::exchange(notes_, {})) {
        advanceLine();
        write("  ").write(std::string_view(note));
    }
    advanceLine();
    return *this;
}

void MessageConsole::advanceLine() {
    // True on the area's last row: with top 1 and bottom 25, cursorY_ 25 gives 26 > 25, so a
    // newline is written there to scroll and the row stays.
    if (cursorY_ + top_ > bottom_) {
        enter();
        writeText("\n");
        leave();
    } else {
        ++cursorY_;
    }
    cursorX_ = 1;
}

void MessageConsole::noteAfterLine(std::string text) {
    notes_.push_back(std::move(text));
}

// Each tab becomes the blanks up to the next column that is a multiple of 8,
// counted from the console cursor.
std::string MessageConsole::expandTabs(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t') {
            // From column 3, after "ab" the next column is 5, so 3 blanks reach column 8; from
            // column 8 a full 8 are added.
            out.append(8 - ((cursorX_ + out.size()) % 8), ' ');
        } else {
            out += c;
        }
    }
    return out;
}

void MessageConsole::draw(std::string_view text) {
    enter();
    writeText(text);
    cursorX_ = static_cast<int16_t>(cursorColumn());
    cursorY_ = static_cast<int16_t>(cursorRow());
    leave();
}

MessageConsole& MessageConsole::write(const char* text) {
    return write(std::string_view(text ? text : ""));
}

MessageConsole& MessageConsole::write(std::string& text) {
    text = expandTabs(text);
    draw(text);
    return *this;
}

MessageConsole& MessageConsole::write(std::string_view text) {
    draw(expandTabs(text));
    return *this;
}

MessageConsole& MessageConsole::write(char ch) {
    return write(std::string_view(&ch, 1));
}

MessageConsole& MessageConsole::write(int32_t number) {
    return write(std::string_view(formatNumber(number)));
}

int MessageConsole::prompt(std::string_view accepted) {
    enter();
    setCursorShape(CursorUnderline);
    const int key = readKey(accepted);
    // No key will ever come (no terminal, input ended): there is nothing to echo.
    if (key != Key::None) writeChar(static_cast<char>(key & 0xFF));
    setCursorShape(CursorHidden);
    leave();
    return key;
}

void MessageConsole::pressAnyKey() {
    newLine();
    write("Press any key...");
    readKey();
}

}  // namespace console
