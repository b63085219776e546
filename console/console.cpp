/*
 * Thin functions over the shared text service: writing, cursor and window control, and the colour
 * and cursor-shape settings all go straight to textService. TextState captures the window,
 * colours, cursor shape and position so a caller can save them and later apply them back. Screen
 * rectangles are copied between a caller's buffer and the service's cell array at two bytes per
 * cell, and reading a key first presents pending output. ScreenObject formats numbers through its
 * own locale and parses them leniently.
 */
#include "console/console.h"

#include <cstring>
#include <sstream>

namespace console {

using platform::textService;

void writeText(const char* text) {
    textService().writeText(text);
}
void writeText(std::string_view text) {
    textService().writeText(text);
}

char writeChar(char ch) {
    // The single byte is sent through writeRaw; the returned value is the same character.
    textService().writeRaw(std::string_view(&ch, 1));
    return ch;
}

void clearWindow() {
    textService().clearWindow();
}
void moveCursor(int column, int row) {
    textService().moveCursor(column, row);
}
void setTextColour(int colour) {
    textService().setTextColour(colour);
}
void setBackground(int colour) {
    textService().setBackground(colour);
}
void setTextWindow(int left, int top, int right, int bottom) {
    textService().setTextWindow(left, top, right, bottom);
}
void setCursorShape(uint16_t shape) {
    textService().setCursorShape(shape);
}
int cursorColumn() {
    return textService().cursorColumn();
}
int cursorRow() {
    return textService().cursorRow();
}

void captureTextState(TextState& state) {
    const auto& text = textService();
    state.left = static_cast<int16_t>(text.windowLeft());
    state.top = static_cast<int16_t>(text.windowTop());
    state.right = static_cast<int16_t>(text.windowRight());
    state.bottom = static_cast<int16_t>(text.windowBottom());
    state.textColour = static_cast<int16_t>(text.textColour());
    state.background = text.background();
    state.cursorShape = static_cast<int16_t>(text.cursorShape());
    state.column = static_cast<int16_t>(text.cursorColumn());
    state.row = static_cast<int16_t>(text.cursorRow());
}

// The window goes before the position: setting the window homes the cursor.
void applyTextState(const TextState& state) {
    setTextColour(state.textColour);
    setBackground(state.background);
    setCursorShape(static_cast<uint16_t>(state.cursorShape));
    setTextWindow(state.left, state.top, state.right, state.bottom);
    moveCursor(state.column, state.row);
}

bool isScreenRect(int left, int top, int right, int bottom) {
    // Coordinates are 1-based and inclusive, and the rectangle must lie wholly on the screen.
    return 1 <= left && left <= right && right <= platform::kScreenColumns && 1 <= top &&
           top <= bottom && bottom <= platform::kScreenRows;
}

void readScreenRect(int left, int top, int right, int bottom, uint8_t* buffer) {
    // An off-screen or inverted rectangle copies nothing and leaves the buffer as it was.
    if (!isScreenRect(left, top, right, bottom)) return;
    const auto& cells = textService().cells();
    // Bytes per row: two per cell, e.g. 160 for a full 80-column row, so the full screen fills
    // 4,000 bytes.
    const size_t run = static_cast<size_t>(right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row) {
        // Cell (left, row) starts at ((row - 1) * columns + left - 1) * 2; with 80 columns, row 2,
        // column 1 is byte 160.
        std::memcpy(buffer, &cells[((row - 1) * platform::kScreenColumns + left - 1) * 2], run);
        buffer += run;
    }
}

void writeScreenRect(int left, int top, int right, int bottom, const uint8_t* buffer) {
    if (!isScreenRect(left, top, right, bottom)) return;
    auto& cells = textService().cells();
    const size_t run = static_cast<size_t>(right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row) {
        std::memcpy(&cells[((row - 1) * platform::kScreenColumns + left - 1) * 2], buffer, run);
        buffer += run;
    }
}

int readRawKey() {
    // Presents first so the screen shows everything written before the wait for a key.
    textService().present();
    return platform::keyboard().readKey();
}

int readKey(std::string_view accepted) {
    for (;;) {
        const int key = readRawKey();
        // Key::None is always passed back, and with no accepted list any key is.
        if (key == Key::None || accepted.empty()) return key;
        const int low = key & 0xFF;
        // Matching is on the key's low byte and case-sensitive; keys whose low byte is 0 never
        // match a list and are read past.
        if (low != 0 && accepted.find(static_cast<char>(low)) != std::string_view::npos) return key;
    }
}

std::string ScreenObject::formatNumber(int32_t value) const {
    std::ostringstream out;
    // Grouping and other digit formatting come from the object's numberFormat_ locale.
    out.imbue(numberFormat_);
    out << value;
    return out.str();
}

int32_t ScreenObject::parseNumber(std::string_view text) const {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // Only one sign is taken, and only after leading spaces; e.g. "  -42x" gives -42, while empty
    // or non-numeric text gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops reading digits as soon as the value passes INT32_MAX, so the 64-bit total cannot
        // overflow.
        if (value > INT32_MAX) break;
    }
    // Clamped, so "-99999999999" gives -INT32_MAX.
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace console
