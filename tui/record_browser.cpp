/*
 * Shows a table's records as a scrolling list inside a framed window, with a key legend on the
 * first inner row and a separator below it. A marker in the second column points at currentRecord,
 * and currentRow is its list row. Each move either moves only the marker or redraws the whole page
 * from firstShown. The record count is read again on every move. run draws everything through open
 * and reads keys until Key::None or until handleKey returns 1, restoring the caller's text state
 * on both exits.
 */
#include "tui/record_browser.h"

#include <algorithm>
#include <vector>

#include "console/message_console.h"

using platform::Key;

void RecordBrowser::setLayout(int frameLeft, int frameTop, int textWidth, int listRows) {
    left = static_cast<int16_t>(frameLeft);
    top = static_cast<int16_t>(frameTop);
    width = static_cast<int16_t>(textWidth);
    rows = static_cast<int16_t>(listRows);
    // Written over list rows that have no record, across the whole text width.
    blankLine.assign(static_cast<size_t>(std::max(textWidth, 0)), ' ');
    // The frame is the text width plus one side line each way; the rows are the top line, the
    // menu, the separator, the list rows and the bottom line. Width 30 from column 5 gives columns
    // 5 to 36.
    window.setGeometry(frameLeft, frameTop, frameLeft + textWidth + 1, frameTop + listRows + 3);
}

// Asked anew at every step: the owner may have appended records.
long RecordBrowser::count() {
    return data::recordCount(table.engineTable);
}

void RecordBrowser::run() {
    // An empty table gets a message and a key wait instead of the window.
    if (count() <= 0) {
        console::messages.newLine();
        console::messages.write("No records in database.");
        console::messages.pressAnyKey();
        return;
    }
    // The marker needs a list row and the second column of the line.
    if (rows < 1 || width < 2) return;
    saveTextState();
    open();
    for (;;) {
        const int key = console::readKey();
        // No key can come any more: leave as the user would, without a command.
        if (key == Key::None) break;
        switch (key) {
            case keyCode(Key::Home):
                goFirst();
                break;
            case keyCode(Key::Up):
                moveUp();
                break;
            case keyCode(Key::PgUp):
                pageUp();
                break;
            case keyCode(Key::End):
                goLast();
                break;
            case keyCode(Key::Down):
                moveDown();
                break;
            case keyCode(Key::PgDn):
                pageDown();
                break;
            default:
                // Any other key goes to handleKey, and a result of 1 ends the browse with the text
                // state restored.
                if (handleKey(key) == 1) {
                    restoreTextState();
                    return;
                }
        }
    }
    restoreTextState();
}

void RecordBrowser::open() {
    console::setCursorShape(platform::CursorHidden);
    // Every run starts on the first record with the marker on the top row.
    currentRecord = 1;
    currentRow = 0;
    // The layout is in screen coordinates.
    console::setTextWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
    console::setTextColour(textColour);
    console::setBackground(background);
    window.draw();
    console::moveCursor(left + 2, top + 1);
    // The menu is drawn at the cursor, the first inner row just inside the frame.
    menu.draw();
    drawSeparator();
    drawPage();
}

// Joins the window's double side lines: ╟───╢.
void RecordBrowser::drawSeparator() {
    // A text-mode attribute byte: background in the high nibble, marker colour in the low one.
    const uint8_t attribute = static_cast<uint8_t>(background * 16 + markerColour);
    std::vector<uint8_t> line(static_cast<size_t>(width + 2) * 2);
    for (size_t cell = 0; cell < line.size() / 2; ++cell) {
        line[cell * 2] = glyph::Line;
        line[cell * 2 + 1] = attribute;
    }
    line.front() = glyph::TeeLeft;
    // The last cell's character byte is second from the end; both tees sit on the frame's side
    // columns.
    line[line.size() - 2] = glyph::TeeRight;
    // Written as raw cells, so the current text colour does not affect it.
    console::writeScreenRect(left, top + 2, left + width + 1, top + 2, line.data());
}

void RecordBrowser::drawPage() {
    data::goTo(table.engineTable, firstShown());
    for (int i = 0; i < rows; ++i) {
        console::moveCursor(left + 1, top + 3 + i);
        // Rows past the end of the table are blanked, so a short page leaves no lines from the
        // previous page.
        if (data::isEof(table.engineTable)) {
            console::writeText(blankLine);
        } else {
            drawRecord();
            data::skip(table.engineTable, 1);
        }
    }
    // The record lines start at left + 1 and cover the marker column, so the marker is drawn again
    // after them.
    drawMarker();
}

void RecordBrowser::drawMarker() {
    console::setTextColour(markerColour);
    console::moveCursor(left + 2, markerRow());
    console::writeChar(static_cast<char>(glyph::Marker));
    // Restores the list colour so the next record line is not drawn in the marker colour.
    console::setTextColour(textColour);
}

void RecordBrowser::eraseMarker() {
    console::moveCursor(left + 2, markerRow());
    console::writeChar(' ');
}

void RecordBrowser::moveUp() {
    if (currentRecord <= 1) return;
    --currentRecord;
    // Above the top row the page scrolls: the row stays 0 and the page is redrawn.
    if (currentRow > 0) {
        eraseMarker();
        --currentRow;
        drawMarker();
    } else {
        drawPage();
    }
}

void RecordBrowser::moveDown() {
    if (currentRecord >= count()) return;
    ++currentRecord;
    // Past the bottom row the page is redrawn with the marker still on the last row.
    if (currentRow + 1 < rows) {
        eraseMarker();
        ++currentRow;
        drawMarker();
    } else {
        drawPage();
    }
}

void RecordBrowser::goFirst() {
    if (currentRecord <= 1) return;
    eraseMarker();
    // Read before currentRecord and currentRow are reset, so it reflects the page on screen.
    const bool onFirstPage = firstShown() == 1;
    currentRecord = 1;
    currentRow = 0;
    if (onFirstPage) {
        drawMarker();
    } else {
        drawPage();
    }
}

void RecordBrowser::goLast() {
    const long last = count();
    if (currentRecord >= last) return;
    eraseMarker();
    // When the last record is already on the screen, only the marker moves down by the remaining
    // count: row 2 on record 5 with last 8 becomes row 5.
    if (firstShown() + rows - 1 >= last) {
        currentRow = static_cast<int16_t>(currentRow + last - currentRecord);
        currentRecord = static_cast<int32_t>(last);
        drawMarker();
    } else {
        currentRow = static_cast<int16_t>(rows - 1);
        currentRecord = static_cast<int32_t>(last);
        drawPage();
    }
}

void RecordBrowser::pageUp() {
    if (currentRecord <= 1) return;
    if (firstShown() == 1) {
        eraseMarker();
        currentRecord = 1;
        currentRow = 0;
        drawMarker();
        return;
    }
    // Moves back one page of records but not past the first record.
    currentRecord = currentRecord > rows ? currentRecord - rows : 1;
    // The marker's row cannot exceed the new record number minus one: with 10 rows, going from
    // record 15 on row 7 lands on record 5, so the row drops to 4.
    if (currentRow + 1 > currentRecord) {
        eraseMarker();
        currentRow = static_cast<int16_t>(currentRecord - 1);
        drawMarker();
    }
    drawPage();
}

void RecordBrowser::pageDown() {
    const long last = count();
    if (currentRecord >= last) return;
    // The last record is already on the screen: jump the marker to it instead of scrolling.
    if (firstShown() + rows - 1 >= last) {
        eraseMarker();
        currentRow = static_cast<int16_t>(currentRow + last - currentRecord);
        currentRecord = static_cast<int32_t>(last);
        drawMarker();
        return;
    }
    currentRecord = static_cast<int32_t>(currentRecord + rows > last ? last : currentRecord + rows);
    // If the rows below the marker would run past the last record, the marker moves down so the
    // last record lands on the bottom row. With 10 rows and 25 records, record 12 on row 3 becomes
    // record 22; 22 + 6 > 25 gives row 6, and 6 + 3 = 9 is the bottom row.
    if (currentRecord + (rows - 1 - currentRow) > last) {
        eraseMarker();
        currentRow = static_cast<int16_t>(rows - 1 - (last - currentRecord));
        drawMarker();
    }
    drawPage();
}
