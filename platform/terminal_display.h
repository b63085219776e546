#pragma once
// The full-screen view on a real terminal through ncursesw: the 80 x 25 cells at
// the terminal's top-left, only changed cells sent, and keys decoded to DOS codes.

#include <cstdio>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "platform/text_service.h"

namespace platform {

class TerminalDisplay : public Display {
  public:
    // Why the terminal cannot show the screen (no terminal, too small, a type $TERM
    // names that is unknown or cannot place the cursor), or nothing.
    static std::optional<std::string> unsuitable(int inputFd, int outputFd);

    // Takes over the terminal on `out` / `in` (termType null: $TERM).
    TerminalDisplay(std::FILE* out, std::FILE* in, const char* termType = nullptr);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void present(const VideoMemory& cells, int cursorColumn, int cursorRow,
                 uint16_t cursorShape) override;
    // Gives the terminal back. Text left on the screen is written again on the
    // normal screen so it stays readable above the shell prompt.
    void close();

    // Waits for a key and returns its DOS code; 0 when input has ended.
    int readKey();

  private:
    static std::optional<std::string> unsuitableType(int outputFd);
    void drawCell(int index, uint8_t ch, uint8_t attribute);
    short colourPair(uint8_t attribute, bool& bold) const;
    void setCursorStyle(int style);

    struct Screen;
    Screen* screen_ = nullptr;
    VideoMemory shown_{};
    bool everShown_ = false;
    bool sixteenColours_ = false;
    VideoMemory last_{};
    int lastColumn_ = 1, lastRow_ = 1;
    uint16_t lastShape_ = CursorHidden;
    // The terminal's cursor-style strings (DECSCUSR), when its description has them:
    // curses can only show or hide the cursor, and insert mode is told by its shape.
    const char* setStyle_ = nullptr;
    int style_ = 0;  // the style last sent; 0 for none
};

class TerminalKeyboard : public Keyboard {
  public:
    explicit TerminalKeyboard(TerminalDisplay& display) : display_(display) {}
    int readKey() override;

  private:
    TerminalDisplay& display_;
};

// A curses key (from wget_wch) as a DOS key code; 0 for keys DOS had no code for.
int dosKeyFromCurses(bool functionKey, unsigned code);
// The DOS code of Alt with a curses key (a letter or digit: its scan code * 256);
// 0 for Alt keys DOS had no code for.
int dosAltKey(bool functionKey, unsigned code);

}  // namespace platform
