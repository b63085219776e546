#pragma once
// A rectangle of the screen that behaves like a small scrolling terminal with its
// own cursor. Every write brackets itself, so callers' text state is never touched.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace console {

class MessageConsole : public ScreenObject {
  public:
    // Cursor (1, 1), area (0, 0)-(0, 0): the owner sets the area.
    MessageConsole() = default;
    MessageConsole(int left, int top, int right, int bottom);

    void setArea(int left, int top, int right, int bottom);
    void setCursor(int column, int row);
    int cursorX() const { return cursorX_; }
    int cursorY() const { return cursorY_; }

    MessageConsole& clear();
    MessageConsole& newLine();
    MessageConsole& write(const char* text);
    // Tabs in `text` are expanded in place, as the caller's string is changed.
    MessageConsole& write(std::string& text);
    MessageConsole& write(std::string_view text);
    MessageConsole& write(char ch);
    MessageConsole& write(int32_t number);
    // A line to show under the line now being written, once that line is complete (at
    // the next newLine), indented by two blanks: what a step learned while its line was
    // still open, such as a command's output, without breaking that line.
    void noteAfterLine(std::string text);

    // Shows an underline cursor, takes one key among `accepted`, echoes it.
    int prompt(std::string_view accepted);
    void pressAnyKey();

  private:
    std::string expandTabs(std::string_view text) const;
    void enter();
    void leave();
    void draw(std::string_view text);
    void advanceLine();

    int16_t cursorX_ = 1;
    int16_t cursorY_ = 1;
    int16_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    std::vector<std::string> notes_;
};

// Progress lines and failure messages: the whole screen.
extern MessageConsole messages;

}  // namespace console
