#include "config/changer_list_screen.h"

#include <algorithm>
#include <limits>

#include "data/field_conventions.h"
#include "platform/text.h"
#include "tui/key_dispatcher.h"

namespace {

constexpr int kListColour = console::colour::White;
constexpr int kDeletedColour = console::colour::Red;

}  // namespace

ChangerListScreen::ChangerListScreen(const data::TableHandle& changers) : RecordBrowser(changers) {
    setLayout(5, 3, 25, 12);
    window.setColours(console::colour::Yellow, console::colour::Blue);
    textColour = kListColour;
    background = 1;
    markerColour = console::colour::Yellow;
    menu.setColours(console::colour::White, console::colour::Blue, console::colour::Yellow);
}

void ChangerListScreen::setup() {
    window.setTitle(windowCaption("Disk Changer Config"));
    menu.addEntry("A", "dd");
    menu.addEntry("E", "dit");
    menu.addEntry("D", "elete");
    // Without a handler: Esc only ends the in-place edit, and stays registered.
    keyDispatcher->registerKey(keyCode(platform::Key::Esc));
    driveField = form.addStringField("", driveLetterText, left + 2, top + 3, 1);
    diskField = form.addIntegerField("", diskNumberValue, left + 2, top + 3, 3);
}

uint8_t ChangerListScreen::handleKey(int key) {
    switch (key) {
        case 'A':
        case 'a':
            addRecord();
            return 0;
        case 'E':
        case 'e':
            editRecord();
            return 0;
        case 'D':
        case 'd':
            toggleDelete();
            return 0;
        case keyCode(platform::Key::Esc):
            // A refused pack is reported by the engine and changes no file: the
            // marked records stay, marked, for the next run.
            data::pack(table.engineTable);
            return 1;
        default:
            return 0;
    }
}

// Cut to the list's width, so a table with wider fields cannot overwrite the frame.
void ChangerListScreen::drawRecord() {
    const bool deleted = data::isDeleted(table.engineTable) == 1;
    if (deleted) {
        console::setTextColour(kDeletedColour);
        console::writeText("D ");
        console::setTextColour(textColour);
    } else {
        console::writeText("  ");
    }
    std::string values = table.field("DRIVELTR").text();
    values += ' ';
    values += table.field("DISKNUM").text();
    const auto room = static_cast<size_t>(std::max(width - 2, 0));
    console::writeText(std::string_view(values).substr(0, room));
}

void ChangerListScreen::addRecord() {
    // The engine has shown why it could not append; there is nothing to edit.
    if (data::appendBlank(table.engineTable) != 0) return;
    goLast();
    editRecord();
}

void ChangerListScreen::editRecord() {
    if (!driveField || !diskField) return;  // setup has not run
    data::goTo(table.engineTable, currentRecord);
    driveLetterText = platform::trimBlanks(table.field("DRIVELTR").text());
    const int64_t number = data::readNumber(table.field("DISKNUM"));
    diskNumberValue = static_cast<int32_t>(std::clamp<int64_t>(
        number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));

    const int row = top + 3 + currentRow;
    driveField->column = static_cast<int16_t>(left + 2);
    driveField->row = static_cast<int16_t>(row);
    diskField->column = static_cast<int16_t>(left + 4);
    diskField->row = static_cast<int16_t>(row);
    // There is no cancelling: whatever key ended the form, the values are kept.
    form.run();

    table.field("DRIVELTR").assign(driveLetterText.c_str());
    data::writeNumber(table.field("DISKNUM"), diskNumberValue);
    redrawLine();
}

void ChangerListScreen::toggleDelete() {
    data::goTo(table.engineTable, currentRecord);
    if (data::isDeleted(table.engineTable) == 1) {
        data::recall(table.engineTable);
    } else {
        data::markDeleted(table.engineTable);
    }
    redrawLine();
}

// Blanked first: the edit's value areas reach past a line with narrower fields.
void ChangerListScreen::redrawLine() {
    console::moveCursor(left + 1, top + 3 + currentRow);
    console::writeText(blankLine);
    console::moveCursor(left + 1, top + 3 + currentRow);
    drawRecord();
    drawMarker();
}
