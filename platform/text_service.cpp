/*
 * Keeps the 80 x 25 cell array current as text is written, wrapped, scrolled and cleared inside
 * the text window, and reports each change to the attached Display. put() gathers glyphs on one
 * row into a run, and flushRun() hands that run to textWritten() before the cursor leaves the row,
 * at a wrap, and at the end of every write. The cursor is stored in screen coordinates, while
 * moveCursor takes window-relative ones. The whole array goes to the display only through
 * present().
 */
#include "platform/text_service.h"

#include <algorithm>
#include <cstring>

namespace platform {

TextService::TextService() {
    for (int i = 0; i < kScreenBytes; i += 2) {
        cells_[i] = ' ';
        cells_[i + 1] = 0x07;
    }
}

uint8_t TextService::attribute() const {
    // Bit 4 of the colour becomes the blink bit, so colour 20 on background 1 gives 0x80 | 0x10 |
    // 4 = 0x94.
    const int blink = (textColour_ & 16) ? 0x80 : 0;
    return static_cast<uint8_t>(blink | ((background_ & 7) << 4) | (textColour_ & 15));
}

void TextService::writeText(std::string_view text) {
    for (char c : text) {
        const auto ch = static_cast<uint8_t>(c);
        // Both controls flush the pending run first, so text already drawn is reported at its own
        // place before the cursor jumps.
        if (ch == '\n') {
            flushRun();
            lineFeed();
            cursorX_ = left_;
        } else if (ch == '\r') {
            flushRun();
            cursorX_ = left_;
        } else {
            put(ch);
        }
    }
    flushRun();
    if (display_) display_->cursorMoved(cursorX_, cursorY_);
}

void TextService::writeRaw(std::string_view text) {
    for (char c : text) put(static_cast<uint8_t>(c));
    flushRun();
    if (display_) display_->cursorMoved(cursorX_, cursorY_);
}

// Draws one glyph at the cursor; past the window's right edge the cursor goes to
// the next line at once, scrolling on the bottom row, as the DOS console did.
void TextService::put(uint8_t ch) {
    // A run covers only adjacent cells of one row, so a cursor moved elsewhere closes the old run
    // before a new one starts.
    if (runLength_ > 0 && (runRow_ != cursorY_ || runColumn_ + int(runLength_) != cursorX_))
        flushRun();
    if (runLength_ == 0) {
        runColumn_ = cursorX_;
        runRow_ = cursorY_;
    }
    const int offset = ((cursorY_ - 1) * kScreenColumns + (cursorX_ - 1)) * 2;
    cells_[offset] = ch;
    cells_[offset + 1] = attribute();
    run_[runLength_++] = static_cast<char>(ch);
    if (++cursorX_ > right_) {
        // Flushing before lineWrapped lets the display see the text on the old row, then the wrap,
        // then any scroll.
        flushRun();
        cursorX_ = left_;
        if (display_) display_->lineWrapped();
        lineFeed();
    }
}

void TextService::lineFeed() {
    if (cursorY_ < bottom_) {
        ++cursorY_;
    } else {
        scrollWindowUp();
    }
}

void TextService::scrollWindowUp() {
    // This is the window row's width in bytes: each row takes the cells of the row below, and only
    // the window's columns move.
    const int width = (right_ - left_ + 1) * 2;
    for (int row = top_; row < bottom_; ++row) {
        uint8_t* to = &cells_[((row - 1) * kScreenColumns + (left_ - 1)) * 2];
        std::memmove(to, to + kScreenColumns * 2, width);
    }
    uint8_t* last = &cells_[((bottom_ - 1) * kScreenColumns + (left_ - 1)) * 2];
    for (int i = 0; i < width; i += 2) {
        last[i] = ' ';
        last[i + 1] = attribute();
    }
    if (display_) display_->scrolled(top_, bottom_);
}

void TextService::flushRun() {
    if (runLength_ == 0) return;
    if (display_)
        display_->textWritten(runColumn_, runRow_, std::string_view(run_.data(), runLength_));
    runLength_ = 0;
}

void TextService::clearWindow() {
    for (int row = top_; row <= bottom_; ++row) {
        for (int column = left_; column <= right_; ++column) {
            const int offset = ((row - 1) * kScreenColumns + (column - 1)) * 2;
            cells_[offset] = ' ';
            cells_[offset + 1] = attribute();
        }
    }
    moveCursor(1, 1);
}

void TextService::moveCursor(int column, int row) {
    // In a window starting at column 10, moveCursor(5, 1) gives cursorX_ 14; positions outside the
    // window clamp to its edges.
    cursorX_ = std::clamp(left_ + column - 1, left_, right_);
    cursorY_ = std::clamp(top_ + row - 1, top_, bottom_);
    if (display_) display_->cursorMoved(cursorX_, cursorY_);
}

void TextService::setTextColour(int colour) {
    textColour_ = colour & 31;
}

void TextService::setBackground(int colour) {
    background_ = colour;
}

void TextService::setTextWindow(int left, int top, int right, int bottom) {
    // Reversed corners are swapped before clamping, so (90, 30, 5, 0) becomes left 5, top 1, right
    // 80, bottom 25.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left_ = std::clamp(left, 1, kScreenColumns);
    right_ = std::clamp(right, 1, kScreenColumns);
    top_ = std::clamp(top, 1, kScreenRows);
    bottom_ = std::clamp(bottom, 1, kScreenRows);
    moveCursor(1, 1);
}

void TextService::setCursorShape(uint16_t shape) {
    cursorShape_ = shape;
}

void TextService::present() {
    if (display_) display_->present(cells_, cursorX_, cursorY_, cursorShape_);
}

TextService& textService() {
    // A function-local static is built on the first call and shared by every later caller.
    static TextService service;
    return service;
}

}  // namespace platform
