// The line editors of the key dispatcher: one value edited in place at the
// cursor, in insert or overwrite mode.

#include <algorithm>

#include "tui/key_dispatcher.h"

namespace {

bool isPrintable(int key) {
    return key >= 32 && key <= 126;
}

char capital(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

}  // namespace

void KeyDispatcher::beginEdit() {
    startColumn_ = static_cast<int16_t>(cursorColumn());
    startRow_ = static_cast<int16_t>(cursorRow());
    position_ = 0;
}

bool KeyDispatcher::endsEdit(int key) {
    return key == Key::None || key == Key::Enter || dispatchKey(key);
}

void KeyDispatcher::moveToPosition() {
    moveCursor(startColumn_ + position_, startRow_);
}

void KeyDispatcher::typeChar(char ch, int maxLength) {
    if (position_ >= maxLength) return;
    if (upperCase) ch = capital(ch);
    const auto at = static_cast<size_t>(position_);
    if (at == workText_.size()) {
        workText_ += ch;
    } else if (insertMode) {
        // A full field pushes its last character out.
        if (workText_.size() >= static_cast<size_t>(maxLength)) workText_.pop_back();
        workText_.insert(at, 1, ch);
        writeText(std::string_view(workText_).substr(at));
        moveToPosition();
    } else {
        workText_[at] = ch;
    }
    writeChar(ch);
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
            workText_.erase(static_cast<size_t>(position_), 1);
            moveToPosition();
            writeText(std::string_view(workText_).substr(static_cast<size_t>(position_)));
            writeChar(' ');
            moveToPosition();
            break;
        case keyCode(Key::Delete):
            if (position_ >= length) break;
            workText_.erase(static_cast<size_t>(position_), 1);
            writeText(std::string_view(workText_).substr(static_cast<size_t>(position_)));
            writeChar(' ');
            moveToPosition();
            break;
        case keyCode(Key::Left):
            if (position_ == 0) break;
            --position_;
            moveToPosition();
            break;
        case keyCode(Key::Right):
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
            insertMode = !insertMode;
            setCursorShape(insertMode ? CursorBlock : CursorUnderline);
            break;
        default:
            break;
    }
}

void KeyDispatcher::wipe() {
    moveToPosition();
    writeText(std::string(workText_.size(), ' '));
    workText_.clear();
    moveToPosition();
}

int KeyDispatcher::editText(std::string& text, int maxLength) {
    maxLength = std::max(maxLength, 1);
    beginEdit();
    workText_ = text;
    writeText(workText_);
    moveToPosition();
    setCursorShape(insertMode ? CursorBlock : CursorUnderline);
    bool first = true;
    int key;
    for (;;) {
        key = readRawKey();
        // Typing replaces the old value; an editing key first keeps it.
        if (first && isPrintable(key)) wipe();
        first = false;
        if (endsEdit(key)) break;
        if (isPrintable(key)) {
            typeChar(static_cast<char>(key), maxLength);
        } else {
            applyEditKey(key, maxLength);
        }
    }
    text = workText_;
    setCursorShape(CursorHidden);
    return key;
}

int KeyDispatcher::editInteger(int32_t& value, int maxLength) {
    maxLength = std::max(maxLength, 1);
    beginEdit();
    workText_ = formatNumber(value);
    writeText(workText_);
    moveToPosition();
    setCursorShape(insertMode ? CursorBlock : CursorUnderline);
    int key;
    for (;;) {
        key = readRawKey();
        if (endsEdit(key)) break;
        if ((key >= '0' && key <= '9') || (key == '-' && position_ == 0)) {
            typeChar(static_cast<char>(key), maxLength);
        } else {
            applyEditKey(key, maxLength);
        }
    }
    value = parseNumber(workText_);
    setCursorShape(CursorHidden);
    return key;
}
