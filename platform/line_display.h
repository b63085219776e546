#pragma once
// Shows the screen as plain UTF-8 lines on a stream, for unattended runs: text
// appears as it is written, a scroll or a move to a later row ends the line.

#include <cstdio>

#include "platform/keyboard.h"
#include "platform/text_service.h"

namespace platform {

class LineDisplay : public Display {
  public:
    explicit LineDisplay(std::FILE* out) : out_(out) {}
    ~LineDisplay() override { endLine(); }

    void textWritten(int column, int row, std::string_view cp437) override;
    void scrolled(int top, int bottom) override;
    void cursorMoved(int column, int row) override;
    void lineWrapped() override;
    // Ends an unfinished line so the shell prompt starts on a line of its own.
    void endLine();

  private:
    std::FILE* out_;
    bool lineOpen_ = false;
    int lineRow_ = 0;  // row of the last line printed, open or ended
    // The open line ran past the window's edge: its rest on the next row is the same line.
    bool wrapping_ = false;
};

// Reads keys from standard input when it is a terminal; otherwise has none.
class LineKeyboard : public Keyboard {
  public:
    int readKey() override;
};

}  // namespace platform
