#pragma once
// The console layer: the only way the rest of the program writes to the text
// screen, copies screen rectangles and reads keys.

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/text_service.h"

namespace console {

using platform::CursorBlock;
using platform::CursorHidden;
using platform::CursorUnderline;
using platform::Key;

// The sixteen text colours of the PC screen, as the attribute's nibbles take them.
namespace colour {
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
              LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
              LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
}  // namespace colour

// Everything the console operations change, captured so it can be put back.
struct TextState {
    int16_t left = 1;
    int16_t top = 1;
    int16_t right = 80;
    int16_t bottom = 25;
    int16_t textColour = colour::LightGrey;
    int32_t background = colour::Black;
    int16_t cursorShape = static_cast<int16_t>(CursorUnderline);
    int16_t column = 1;
    int16_t row = 1;

    bool operator==(const TextState&) const = default;
};

void writeText(const char* text);
void writeText(std::string_view text);
char writeChar(char ch);
void clearWindow();
void moveCursor(int column, int row);
void setTextColour(int colour);
void setBackground(int colour);
void setTextWindow(int left, int top, int right, int bottom);
void setCursorShape(uint16_t shape);
int cursorColumn();
int cursorRow();
void captureTextState(TextState& state);
void applyTextState(const TextState& state);

bool isScreenRect(int left, int top, int right, int bottom);
void readScreenRect(int left, int top, int right, int bottom, uint8_t* buffer);
void writeScreenRect(int left, int top, int right, int bottom, const uint8_t* buffer);

// Waits for a key; Key::None when none can ever come.
int readRawKey();
// Waits for a key among `accepted` (byte for byte; extended keys refused), or any
// key when `accepted` is empty; Key::None when none can ever come.
int readKey(std::string_view accepted = {});

// Common base of the toolkit objects: one text-state slot and the number
// conventions captured when the object was built.
class ScreenObject {
  public:
    ScreenObject() = default;
    ScreenObject(const ScreenObject&) : ScreenObject() {}
    // Saved screen state belongs to the object it was saved for: nothing is copied.
    ScreenObject& operator=(const ScreenObject&) {  // NOLINT(bugprone-unhandled-self-assignment)
        return *this;
    }
    virtual ~ScreenObject() = default;

    void saveTextState() { captureTextState(savedState_); }
    void restoreTextState() { applyTextState(savedState_); }

    std::string formatNumber(int32_t value) const;
    // Leading blanks and sign, then digits up to the first non-digit.
    int32_t parseNumber(std::string_view text) const;

  protected:
    const TextState& savedState() const { return savedState_; }
    TextState& savedState() { return savedState_; }

  private:
    std::locale numberFormat_;
    TextState savedState_{};
};

// The whole screen, kept while an outside program draws on it and put back after.
class ScreenImage {
  public:
    void save() {
        readScreenRect(1, 1, platform::kScreenColumns, platform::kScreenRows, cells_.data());
    }
    void restore() const {
        writeScreenRect(1, 1, platform::kScreenColumns, platform::kScreenRows, cells_.data());
    }

  private:
    platform::VideoMemory cells_{};
};

}  // namespace console
