#pragma once
// Framed windows: a double-line frame with an optional title cut into the top
// border and a drop shadow, composed in memory and put on the screen in one
// rectangle copy. A dialog window also keeps what it covers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/message_console.h"

// Code page 437 box and shade characters used by the toolkit.
namespace glyph {
constexpr uint8_t TopLeft = 201;      // ╔
constexpr uint8_t TopRight = 187;     // ╗
constexpr uint8_t BottomLeft = 200;   // ╚
constexpr uint8_t BottomRight = 188;  // ╝
constexpr uint8_t Horizontal = 205;   // ═
constexpr uint8_t Vertical = 186;     // ║
constexpr uint8_t TitleOpen = 181;    // ╡
constexpr uint8_t TitleClose = 198;   // ╞
constexpr uint8_t TeeLeft = 199;      // ╟
constexpr uint8_t TeeRight = 182;     // ╢
constexpr uint8_t Line = 196;         // ─
constexpr uint8_t Marker = 175;       // »
constexpr uint8_t Shade = 176;        // ░
}  // namespace glyph

// A caption as the screens show it in a top border: ╡ caption ╞.
std::string windowCaption(std::string_view text);

class TextWindow {
  public:
    TextWindow();
    TextWindow(int left, int top, int right, int bottom);
    virtual ~TextWindow() = default;

    void setColours(int foreground, int background);
    void setGeometry(int left, int top, int right, int bottom);
    void setTitle(std::string_view title);
    // Frame, title, blank interior and shadow, in one rectangle write.
    void draw();

    int left() const { return left_; }
    int top() const { return top_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    int frameAttribute() const { return frameAttribute_; }
    int shadowAttribute() const { return shadowAttribute_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int shadowWidth() const { return shadowWidth_; }
    int bottomShadow() const { return bottomShadow_; }
    int imageSize() const { return imageSize_; }
    const std::string& title() const { return title_; }
    int titleColumn() const { return titleColumn_; }

  protected:
    // The frame plus its shadow: what draw writes and a dialog saves.
    int outerRight() const { return right_ + shadowWidth_; }
    int outerBottom() const { return bottom_ + bottomShadow_; }
    // A frame needs two columns and two rows on the screen.
    bool drawable() const;

  private:
    void placeTitle();
    bool titleFits() const;

    int16_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    uint8_t foreground_ = console::colour::Yellow;
    uint8_t background_ = console::colour::Blue;
    uint8_t shadowAttribute_ = console::colour::DarkGrey;
    uint8_t frameAttribute_ = console::colour::Blue * 16 + console::colour::Yellow;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t imageSize_ = 0;
    int32_t shadowWidth_ = 0;
    int32_t bottomShadow_ = 0;
    std::vector<uint8_t> image_;
    std::string title_;
    int32_t titleColumn_ = -1;
};

class DialogWindow : public TextWindow {
  public:
    DialogWindow() = default;
    DialogWindow(int left, int top, int right, int bottom) : TextWindow(left, top, right, bottom) {}

    // Saves the cells under frame and shadow, then draws.
    void show();
    // Puts the saved cells back; nothing when the window was never shown.
    void hide();
    // Saves the caller's text state and selects the window's colours; the owner
    // ends with restoreTextState.
    void activate();
    void restoreTextState() { textSlot_.restoreTextState(); }

    console::MessageConsole& console() { return console_; }

  private:
    std::vector<uint8_t> savedUnder_;
    int16_t savedLeft_ = 0, savedTop_ = 0, savedRight_ = 0, savedBottom_ = 0;
    console::ScreenObject textSlot_;
    console::MessageConsole console_;
};
