#pragma once
// A scrolling list of a table's records inside a framed window, one line per
// record in record-number order, with a menu line, a separator and a selection
// marker. The owner class draws each line and handles every key the browser
// does not use for moving.
//
// Layout (screen rows): top frame with title; menu from column left + 2;
// separator; `rows` list rows (a line starts at column left + 1, the marker
// sits in column left + 2); bottom frame.

#include <cstdint>
#include <string>

#include "console/console.h"
#include "data/table_handle.h"
#include "tui/backdrop.h"
#include "tui/text_window.h"

class RecordBrowser : public console::ScreenObject {
  public:
    explicit RecordBrowser(const data::TableHandle& handle) : table(handle) {}

    // Sets the geometry, a blank line of `width` and the window rectangle
    // (left, top) - (left + width + 1, top + rows + 3).
    void setLayout(int frameLeft, int frameTop, int textWidth, int listRows);

    // Shows the list and moves through it until handleKey returns 1. The window
    // stays on the screen; the caller's text state is put back.
    void run();
    // Record 1 on row 0; window, menu, separator and first page.
    void open();
    void drawPage();

    void moveUp();
    void moveDown();
    void goFirst();
    void goLast();
    void pageUp();
    void pageDown();

    void drawMarker();
    void eraseMarker();

    data::TableHandle table;
    TextWindow window;
    int16_t left = 0, top = 0;
    int16_t width = 0;  // text columns inside the frame
    int16_t rows = 0;   // list rows
    uint8_t textColour = console::colour::White, background = console::colour::Blue;
    uint8_t markerColour = console::colour::Yellow;
    std::string blankLine;
    int16_t currentRow = 0;
    int32_t currentRecord = 1;
    KeyLegend menu;

  protected:
    // Every key the browser does not use; 1 closes it.
    virtual uint8_t handleKey(int key) = 0;
    // The line of the record the table stands on, at the cursor, in the current
    // colours, within `width` columns; its second character must be a blank.
    virtual void drawRecord() = 0;

  private:
    long count();
    int32_t firstShown() const { return currentRecord - currentRow; }
    int markerRow() const { return top + 3 + currentRow; }
    void drawSeparator();
};
