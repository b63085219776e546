#pragma once
// The screen furniture of the interactive run: the shaded backdrop with its
// status line, and the hot-letter legend of a list screen.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "console/console.h"

// Covers rows 1-24 with a light shade and writes the status line on row 25:
// a blank, the title (cut to 27 characters), the rights notice. Touches no
// text state.
void paintBackdrop(std::string_view title);
// The status line as last painted (80 characters), empty before the first paint.
const std::string& backdropStatus();

// The rights notice of the status line.
inline constexpr std::string_view kRightsNotice =
    " Copyright by the Tallisk authors. Rights reserved.";
static_assert(kRightsNotice.size() == 51, "the status line has room for 51 characters");

// A one-line menu such as <A>dd, <E>dit, <D>elete, drawn at the cursor.
class KeyLegend : public console::ScreenObject {
  public:
    void addEntry(std::string_view hotText, std::string_view restText);
    void setColours(int legendColour, int legendBackground, int hotColour);
    // Leaves the caller's text state as it was.
    void draw();

    bool empty() const { return entries_.empty(); }

  private:
    struct Entry {
        std::string hotText;
        std::string restText;
    };

    std::list<Entry> entries_;  // oldest first
    uint8_t legendColour_ = 15;
    uint8_t legendBackground_ = 1;
    uint8_t hotColour_ = 14;
};
