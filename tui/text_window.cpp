/*
 * Builds a framed window with a title in its top border and a shadow to the right and below. The
 * window is first built in memory as character and attribute byte pairs, then written to the
 * screen in one rectangle copy. setGeometry sizes the buffer and shadow against the screen edges.
 * draw reads the screen cells the shadow will cover, then builds and writes the image. A dialog
 * window first saves the rectangle it covers, so hide can restore it.
 */
#include "tui/text_window.h"

#include <algorithm>

namespace {

// Shadow columns stop at this edge: a window whose right is kScreenRight - 1 gets a one-column
// shadow, and one whose right is kScreenRight gets none.
constexpr int kScreenRight = platform::kScreenColumns;
// Row 25 is the status line: shadows never fall on it.
constexpr int kLastShadowRow = platform::kScreenRows - 1;

}  // namespace

std::string windowCaption(std::string_view text) {
    std::string caption;
    caption += static_cast<char>(glyph::TitleOpen);
    caption += ' ';
    caption += text;
    caption += ' ';
    caption += static_cast<char>(glyph::TitleClose);
    return caption;
}

TextWindow::TextWindow() : TextWindow(20, 8, 60, 13) {}

TextWindow::TextWindow(int left, int top, int right, int bottom) {
    setColours(console::colour::Yellow, console::colour::Blue);
    setGeometry(left, top, right, bottom);
}

void TextWindow::setColours(int foreground, int background) {
    foreground_ = static_cast<uint8_t>(foreground);
    background_ = static_cast<uint8_t>(background);
    // High nibble is the background and low nibble the foreground: background 1 with foreground 14
    // gives 30.
    frameAttribute_ = static_cast<uint8_t>(background * 16 + foreground);
}

void TextWindow::setGeometry(int left, int top, int right, int bottom) {
    left_ = static_cast<int16_t>(left);
    top_ = static_cast<int16_t>(top);
    right_ = static_cast<int16_t>(right);
    bottom_ = static_cast<int16_t>(bottom);
    // Clamped at 0 so a frame reaching past the screen cannot ask for a
    // negative image; such a frame is not drawn anyway.
    shadowWidth_ = std::max(0, right + 2 <= kScreenRight ? 2 : kScreenRight - right);
    bottomShadow_ = bottom + 1 <= kLastShadowRow ? 1 : 0;
    width_ = right - left + 1;
    height_ = bottom - top + 1;
    // Two bytes per cell over frame plus shadow: a 41 by 6 frame with a 2-column, 1-row shadow
    // needs 43 × 7 × 2 = 602 bytes.
    imageSize_ = std::max(0, (width_ + shadowWidth_) * (height_ + bottomShadow_) * 2);
    image_.assign(static_cast<size_t>(imageSize_), 0);
    // The title column depends on the width, so a geometry change must recompute it.
    if (!title_.empty()) placeTitle();
}

void TextWindow::setTitle(std::string_view title) {
    title_ = title;
    if (!title_.empty()) placeTitle();
}

void TextWindow::placeTitle() {
    // Index into the interior, 0 being the cell after the corner: interior 39 and a 9-character
    // title give 19 − 4 = 15; an over-long title makes it negative.
    titleColumn_ = (width_ - 2) / 2 - static_cast<int32_t>(title_.size()) / 2;
}

// A title longer than the interior is left out rather than cut.
bool TextWindow::titleFits() const {
    return !title_.empty() && static_cast<int32_t>(title_.size()) <= width_ - 2 &&
           titleColumn_ >= 0;
}

bool TextWindow::drawable() const {
    return width_ >= 2 && height_ >= 2 &&
           console::isScreenRect(left_, top_, outerRight(), outerBottom());
}

void TextWindow::draw() {
    if (!drawable()) return;
    const int rowCells = width_ + shadowWidth_;
    // The shadow shows the characters beneath it, so they are read before the image is written
    // over them.
    std::vector<uint8_t> rightStrip(static_cast<size_t>(shadowWidth_ * height_ * 2));
    std::vector<uint8_t> bottomStrip(static_cast<size_t>(bottomShadow_ * rowCells * 2));
    if (shadowWidth_ > 0)
        console::readScreenRect(right_ + 1, top_, outerRight(), bottom_, rightStrip.data());
    if (bottomShadow_ == 1)
        console::readScreenRect(left_, bottom_ + 1, outerRight(), bottom_ + 1, bottomStrip.data());

    auto cell = [&](int row, int column, uint8_t ch, uint8_t attribute) {
        // Row stride is rowCells, so the buffer matches the outer rectangle that writeScreenRect
        // covers.
        uint8_t* at = &image_[static_cast<size_t>(row * rowCells + column) * 2];
        at[0] = ch;
        at[1] = attribute;
    };
    // The shadow keeps the covered characters; only row 0 keeps their colours
    // too, so the shadow seems to start one row below the top edge.
    auto shadowCells = [&](int row) {
        for (int c = 0; c < shadowWidth_; ++c) {
            const uint8_t* from = &rightStrip[static_cast<size_t>(row * shadowWidth_ + c) * 2];
            cell(row, width_ + c, from[0], row == 0 ? from[1] : shadowAttribute_);
        }
    };

    const uint8_t frame = frameAttribute_;
    const bool withTitle = titleFits();
    cell(0, 0, glyph::TopLeft, frame);
    for (int p = 0; p < width_ - 2; ++p) {
        const bool inTitle =
            withTitle && p >= titleColumn_ && p < titleColumn_ + static_cast<int>(title_.size());
        const auto ch = inTitle
                            ? static_cast<uint8_t>(title_[static_cast<size_t>(p - titleColumn_)])
                            : glyph::Horizontal;
        cell(0, p + 1, ch, frame);
    }
    cell(0, width_ - 1, glyph::TopRight, frame);
    shadowCells(0);

    for (int r = 1; r < height_ - 1; ++r) {
        cell(r, 0, glyph::Vertical, frame);
        for (int c = 1; c < width_ - 1; ++c) cell(r, c, ' ', frame);
        cell(r, width_ - 1, glyph::Vertical, frame);
        shadowCells(r);
    }

    const int last = height_ - 1;
    cell(last, 0, glyph::BottomLeft, frame);
    for (int c = 1; c < width_ - 1; ++c) cell(last, c, glyph::Horizontal, frame);
    cell(last, width_ - 1, glyph::BottomRight, frame);
    shadowCells(last);

    if (bottomShadow_ == 1) {
        for (int c = 0; c < rowCells; ++c) {
            const uint8_t* from = &bottomStrip[static_cast<size_t>(c) * 2];
            // Column 0 keeps its own colour, so the bottom shadow seems to start one column in
            // from the left edge.
            cell(height_, c, from[0], c == 0 ? from[1] : shadowAttribute_);
        }
    }
    console::writeScreenRect(left_, top_, outerRight(), outerBottom(), image_.data());
}

void DialogWindow::show() {
    // Cleared first so that hide writes nothing if this window cannot be drawn.
    savedUnder_.clear();
    if (drawable()) {
        savedLeft_ = static_cast<int16_t>(left());
        savedTop_ = static_cast<int16_t>(top());
        // The outer corners are stored so hide restores this rectangle even after setGeometry
        // moves the window.
        savedRight_ = static_cast<int16_t>(outerRight());
        savedBottom_ = static_cast<int16_t>(outerBottom());
        savedUnder_.assign(static_cast<size_t>(imageSize()), 0);
        console::readScreenRect(savedLeft_, savedTop_, savedRight_, savedBottom_,
                                savedUnder_.data());
    }
    draw();
}

// The rectangle saved by show, even if the geometry changed since.
void DialogWindow::hide() {
    if (savedUnder_.empty()) return;
    console::writeScreenRect(savedLeft_, savedTop_, savedRight_, savedBottom_, savedUnder_.data());
}

void DialogWindow::activate() {
    // Saved before the colours change; otherwise restoreTextState would bring back the window's
    // colours.
    textSlot_.saveTextState();
    console::setTextColour(foreground());
    console::setBackground(background());
}
