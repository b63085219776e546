#pragma once
// The text-output service over an 80 x 25 array of character-and-attribute cells
// that stands for the colour text screen's video memory. It keeps the text window,
// colours, cursor shape and position, and tells a Display what changed.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

// Cell (column, row), 1-based, lies at byte ((row-1)*80 + column-1)*2: character
// (code page 437), then attribute (blink<<7 | background<<4 | foreground).
using VideoMemory = std::array<uint8_t, kScreenBytes>;

enum CursorShape : uint16_t {
    CursorUnderline = 0x0607,
    CursorBlock = 0x0007,
    CursorHidden = 0x2000,
};

// How the cells reach the user. Notifications come as output happens; present()
// comes before every wait for a key and at the end of the run.
class Display {
  public:
    virtual ~Display() = default;
    // Text was drawn on one row starting at (column, row), screen coordinates.
    virtual void textWritten(int column, int row, std::string_view cp437) {
        (void)column, (void)row, (void)cp437;
    }
    // The rows top..bottom of some window scrolled up by one line.
    virtual void scrolled(int top, int bottom) { (void)top, (void)bottom; }
    // The cursor moved to (column, row), screen coordinates.
    virtual void cursorMoved(int column, int row) { (void)column, (void)row; }
    // Text reached the window's right edge and goes on at the start of the next line.
    virtual void lineWrapped() {}
    // Bring what the user sees up to date.
    virtual void present(const VideoMemory& cells, int cursorColumn, int cursorRow,
                         uint16_t cursorShape) {
        (void)cells, (void)cursorColumn, (void)cursorRow, (void)cursorShape;
    }
};

// The text service's state: one per process, reached through textService().
class TextService {
  public:
    TextService();

    // Output with line feed and carriage return obeyed, wrapping and scrolling
    // inside the text window.
    void writeText(std::string_view cp437);
    // Output of raw glyphs: control codes are shown, not obeyed.
    void writeRaw(std::string_view cp437);
    void clearWindow();
    void moveCursor(int column, int row);  // relative to the window, clipped to it
    void setTextColour(int colour);        // 0..31, 16..31 blinking
    void setBackground(int colour);        // 0..7
    void setTextWindow(int left, int top, int right, int bottom);
    void setCursorShape(uint16_t shape);

    int cursorColumn() const { return cursorX_ - left_ + 1; }
    int cursorRow() const { return cursorY_ - top_ + 1; }
    int windowLeft() const { return left_; }
    int windowTop() const { return top_; }
    int windowRight() const { return right_; }
    int windowBottom() const { return bottom_; }
    int textColour() const { return textColour_; }
    int background() const { return background_; }
    uint16_t cursorShape() const { return cursorShape_; }
    uint8_t attribute() const;

    VideoMemory& cells() { return cells_; }
    const VideoMemory& cells() const { return cells_; }

    void setDisplay(Display* display) { display_ = display; }
    Display* display() const { return display_; }
    // Hands the current cells and cursor to the display.
    void present();

  private:
    void put(uint8_t ch);
    void lineFeed();
    void scrollWindowUp();
    void flushRun();

    VideoMemory cells_{};
    int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
    int cursorX_ = 1, cursorY_ = 1;  // screen coordinates
    int textColour_ = 7;
    int background_ = 0;
    uint16_t cursorShape_ = CursorUnderline;
    Display* display_ = nullptr;
    // Characters drawn on one row and not yet reported to the display.
    int runColumn_ = 0, runRow_ = 0;
    std::string_view::size_type runLength_ = 0;
    std::array<char, kScreenColumns> run_{};
};

TextService& textService();

}  // namespace platform
