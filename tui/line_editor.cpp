// The line editors of the key dispatcher: one value edited in place at the
// cursor, in insert or overwrite mode.

#include <algorithm>

#include "tui/key_dispatcher.h"

using platform::Key;

namespace {

bool isPrintable(int key) {
    return key >= 32 && key <= 126;
}

char capital(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

}  // namespace

void KeyDispatcher::beginEdit() {
    startColumn_ = static_cast<int16_t>(console::cursorColumn());
    startRow_ = static_cast<int16_t>(console::cursorRow());
    position_ = 0;
}

bool KeyDispatcher::endsEdit(int key) {
    // dispatchKey runs the hot key's handler as a side effect, before the edit returns.
    return key == Key::None || key == Key::Enter || dispatchKey(key);
}

void KeyDispatcher::moveToPosition() {
    console::moveCursor(startColumn_ + position_, startRow_);
}

// A value longer than its field (a wide table field) shows only what fits: nothing
// is drawn past the field's last cell, over a frame or whatever lies beside it.
void KeyDispatcher::writeInField(int from, std::string_view text, int maxLength) {
    // For a maxLength of 10, text drawn from position 7 shows at most 3 characters; at or past the
    // field's end nothing is drawn.
    const int room = std::max(maxLength - from, 0);
    console::writeText(text.substr(0, static_cast<size_t>(room)));
}

void KeyDispatcher::blankInField(int at, int maxLength) {
    // Used after a deletion to clear the cell that held the old last character, unless that cell
    // lies outside the field.
    if (at < maxLength) console::writeChar(' ');
}

void KeyDispatcher::typeChar(char ch, int maxLength) {
    // A position at or past the last cell cannot take another character.
    if (position_ >= maxLength) return;
    if (upperCase) ch = capital(ch);
    const auto at = static_cast<size_t>(position_);
    // At the end of the text the character is appended in either mode.
    if (at == workText_.size()) {
        workText_ += ch;
    } else if (insertMode) {
        // A full field pushes its last character out.
        if (workText_.size() >= static_cast<size_t>(maxLength)) workText_.pop_back();
        workText_.insert(at, 1, ch);
        // The shifted tail is redrawn from the insert position, and the cursor is moved back so
        // writeChar below lands on that position again.
        writeInField(position_, std::string_view(workText_).substr(at), maxLength);
        moveToPosition();
    } else {
        workText_[at] = ch;
    }
    console::writeChar(ch);
    // writeChar has already advanced the screen cursor; on the last cell (position 4 of a 5-wide
    // field) it is moved back to that cell.
    if (position_ + 1 < maxLength) {
        ++position_;
    } else {
        // The cursor stays on the last cell of a full field.
        moveToPosition();
    }
}

void KeyDispatcher::applyEditKey(int key, int maxLength) {
    const auto length = static_cast<int>(workText_.size());
    switch (key) {
        case keyCode(Key::Backspace):
            if (position_ == 0) break;
            --position_;
            // The character before the cursor is removed, and the rest of the line is redrawn one
            // cell to the left.
            workText_.erase(static_cast<size_t>(position_), 1);
            moveToPosition();
            writeInField(position_,
                         std::string_view(workText_).substr(static_cast<size_t>(position_)),
                         maxLength);
            blankInField(static_cast<int>(workText_.size()), maxLength);
            moveToPosition();
            break;
        case keyCode(Key::Delete):
            if (position_ >= length) break;
            workText_.erase(static_cast<size_t>(position_), 1);
            writeInField(position_,
                         std::string_view(workText_).substr(static_cast<size_t>(position_)),
                         maxLength);
            blankInField(static_cast<int>(workText_.size()), maxLength);
            moveToPosition();
            break;
        case keyCode(Key::Left):
            if (position_ == 0) break;
            --position_;
            moveToPosition();
            break;
        case keyCode(Key::Right):
            // Right stops on the last character, so only End reaches the append position after it.
            if (position_ + 1 >= length || position_ + 1 >= maxLength) break;
            ++position_;
            moveToPosition();
            break;
        case keyCode(Key::Home):
            position_ = 0;
            moveToPosition();
            break;
        case keyCode(Key::End):
            // Never behind the last cell of the field, even for an overlong value.
            position_ = static_cast<int16_t>(std::min(length, maxLength - 1));
            moveToPosition();
            break;
        case keyCode(Key::Insert):
            // The mode persists across edits, and the cursor shape shows it: block for insert,
            // underline for overwrite.
            insertMode = !insertMode;
            console::setCursorShape(insertMode ? platform::CursorBlock : platform::CursorUnderline);
            break;
        default:
            break;
    }
}

void KeyDispatcher::wipe(int maxLength) {
    moveToPosition();
    // Only the visible cells of the old value are blanked, because writeInField clips the wipe to
    // the field.
    writeInField(0, std::string(workText_.size(), ' '), maxLength);
    workText_.clear();
    moveToPosition();
}

int KeyDispatcher::editText(std::string& text, int maxLength) {
    // At least one cell, so maxLength - 1 in End never goes below zero.
    maxLength = std::max(maxLength, 1);
    beginEdit();
    workText_ = text;
    writeInField(0, workText_, maxLength);
    moveToPosition();
    console::setCursorShape(insertMode ? platform::CursorBlock : platform::CursorUnderline);
    bool first = true;
    int key;
    for (;;) {
        key = console::readRawKey();
        // Typing replaces the old value; an editing key first keeps it.
        if (first && isPrintable(key)) wipe(maxLength);
        first = false;
        if (endsEdit(key)) break;
        if (isPrintable(key)) {
            typeChar(static_cast<char>(key), maxLength);
        } else {
            applyEditKey(key, maxLength);
        }
    }
    // The result is written back on every exit, including Key::None.
    text = workText_;
    console::setCursorShape(platform::CursorHidden);
    return key;
}

int KeyDispatcher::editInteger(int32_t& value, int maxLength) {
    maxLength = std::max(maxLength, 1);
    beginEdit();
    workText_ = formatNumber(value);
    writeInField(0, workText_, maxLength);
    moveToPosition();
    console::setCursorShape(insertMode ? platform::CursorBlock : platform::CursorUnderline);
    int key;
    for (;;) {
        key = console::readRawKey();
        if (endsEdit(key)) break;
        // Only digits are typed, and a minus sign only at the first position; other printable keys
        // fall through to applyEditKey and are ignored.
        if ((key >= '0' && key <= '9') || (key == '-' && position_ == 0)) {
            typeChar(static_cast<char>(key), maxLength);
        } else {
            applyEditKey(key, maxLength);
        }
    }
    // parseNumber reads leading blanks, a sign, then digits, and ignores anything after the first
    // non-digit.
    value = parseNumber(workText_);
    console::setCursorShape(platform::CursorHidden);
    return key;
}
