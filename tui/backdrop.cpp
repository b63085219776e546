/*
 * Builds the whole backdrop as one screen image in memory and writes it with a single rectangle
 * copy, so the text window, colours and cursor stay untouched; the status text is also kept for
 * backdropStatus to return. KeyLegend collects entries in the order they are added and draws them
 * at the cursor, bracketed by a save and restore of the text state.
 */
#include "tui/backdrop.h"

#include <vector>

#include "tui/text_window.h"

namespace {

constexpr uint8_t kShadeAttribute = 0x79;   // light blue on light grey
constexpr uint8_t kStatusAttribute = 0x74;  // red on light grey
constexpr size_t kStatusTitleLength = 28;   // the blank and the title

// A function-local static is built on first use, so backdropStatus returns an empty string until
// paintBackdrop has run.
std::string& statusText() {
    static std::string text;
    return text;
}

}  // namespace

const std::string& backdropStatus() {
    return statusText();
}

void paintBackdrop(std::string_view title) {
    std::string status(platform::kScreenColumns, ' ');
    // The blank plus at most 27 title characters take 28 columns, and 1 + 27 + 51 = 79 keeps the
    // notice inside the 80-column line; the notice follows the title directly, so a 10-character
    // title puts it at index 11.
    const std::string_view cut = title.substr(0, kStatusTitleLength - 1);
    status.replace(1, cut.size(), cut);
    status.replace(1 + cut.size(), kRightsNotice.size(), kRightsNotice);
    statusText() = status;

    std::vector<uint8_t> image(platform::kScreenBytes);
    // Byte offset of the last row, two bytes (character, attribute) per cell.
    const size_t statusStart = (platform::kScreenRows - 1) * platform::kScreenColumns * 2;
    for (size_t at = 0; at < statusStart; at += 2) {
        image[at] = glyph::Shade;
        image[at + 1] = kShadeAttribute;
    }
    for (size_t i = 0; i < platform::kScreenColumns; ++i) {
        image[statusStart + i * 2] = static_cast<uint8_t>(status[i]);
        image[statusStart + i * 2 + 1] = kStatusAttribute;
    }
    console::writeScreenRect(1, 1, platform::kScreenColumns, platform::kScreenRows, image.data());
}

void KeyLegend::addEntry(std::string_view hotText, std::string_view restText) {
    entries_.push_back(Entry{std::string(hotText), std::string(restText)});
}

void KeyLegend::setColours(int legendColour, int legendBackground, int hotColour) {
    legendColour_ = static_cast<uint8_t>(legendColour);
    legendBackground_ = static_cast<uint8_t>(legendBackground);
    hotColour_ = static_cast<uint8_t>(hotColour);
}

void KeyLegend::draw() {
    // An empty legend draws nothing, not even the opening bracket.
    if (entries_.empty()) return;
    saveTextState();
    console::setTextColour(legendColour_);
    console::setBackground(legendBackground_);
    console::writeChar('<');
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        console::setTextColour(hotColour_);
        console::writeText(entry->hotText);
        console::setTextColour(legendColour_);
        console::writeChar('>');
        console::writeText(entry->restText);
        // The separator goes only between entries, giving <A>dd, <E>dit with no trailing comma.
        if (std::next(entry) != entries_.end()) console::writeText(", <");
    }
    restoreTextState();
}
