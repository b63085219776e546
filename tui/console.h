#pragma once
// The console layer: the only way the rest of the program writes to the text
// screen, copies screen rectangles and reads keys.

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

#include "platform/text_service.h"

using platform::CursorBlock;
using platform::CursorHidden;
using platform::CursorUnderline;

// Extended keys: scan code * 256.
enum Key : int {
    KeyHome = 0x4700,
    KeyUp = 0x4800,
    KeyPgUp = 0x4900,
    KeyLeft = 0x4B00,
    KeyRight = 0x4D00,
    KeyEnd = 0x4F00,
    KeyDown = 0x5000,
    KeyPgDn = 0x5100,
    KeyInsert = 0x5200,
    KeyDelete = 0x5300,
    KeyF1 = 0x3B00,
    KeyEnter = 13,
    KeyEsc = 27,
    KeyBackspace = 8,
    // No key can arrive any more (no terminal, end of input).
    KeyNone = 0,
};

// Everything the console operations change, captured so it can be put back.
struct TextState {
    int16_t left = 1;
    int16_t top = 1;
    int16_t right = 80;
    int16_t bottom = 25;
    int16_t textColour = 7;
    int32_t background = 0;
    int16_t cursorShape = static_cast<int16_t>(CursorUnderline);
    int16_t column = 1;
    int16_t row = 1;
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

// Waits for a key; KeyNone when none can ever come.
int readRawKey();
// Waits for a key among `accepted` (byte for byte; extended keys refused), or any
// key when `accepted` is empty; KeyNone when none can ever come.
int readKey(std::string_view accepted = {});

// Common base of the toolkit objects: one text-state slot, a whole-screen image and
// the number conventions captured when the object was built.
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
    void saveWholeScreen() { readScreenRect(1, 1, 80, 25, screen_); }
    void restoreWholeScreen() { writeScreenRect(1, 1, 80, 25, screen_); }

    std::string formatNumber(int32_t value) const;
    // Leading blanks and sign, then digits up to the first non-digit.
    int32_t parseNumber(std::string_view text) const;

  protected:
    const TextState& savedState() const { return savedState_; }
    TextState& savedState() { return savedState_; }

  private:
    std::locale numberFormat_;
    TextState savedState_{};
    uint8_t screen_[platform::kScreenBytes]{};
};
