/*
 * Drives the first-run dialog over an empty changer table: askAddNow prints a warning and takes a
 * Y or N, then runAddDiskDialog reads a drive letter and a disc number through input fields and
 * appends them as one changer record. Each console operation of AddDiskDialog activates the
 * window, acts and restores the text state, so callers must call activate and restoreTextState
 * themselves around any other console use, as askAddNow does around prompt. Declining, or running
 * out of keys before a letter is given, throws RunAbort before anything is appended.
 */
#include "config/add_disk_dialog.h"

#include <string>

#include "data/field_conventions.h"
#include "data/run_abort.h"
#include "tui/input_field.h"

namespace {

constexpr int kDialogColour = console::colour::Yellow;
constexpr int kDialogBackground = console::colour::Blue;
constexpr int kValueColour = console::colour::Red;
constexpr int kValueBackground = console::colour::LightGrey;

void placeField(InputField& field, const char* label, int row, int width) {
    field.label = label;
    // Every field's value starts at column 17, in red on light grey, whatever its label.
    field.column = 17;
    field.row = static_cast<int16_t>(row);
    field.width = width;
    field.textColour = kValueColour;
    field.background = kValueBackground;
}

}  // namespace

AddDiskDialog::AddDiskDialog() {
    setColours(kDialogColour, kDialogBackground);
    setGeometry(15, 6, 65, 16);
    setTitle(windowCaption("Multi-Disk Changer Configuration"));
    // The console area is one cell inside the frame on every side: (16, 7) to (64, 15) inside (15,
    // 6) to (65, 16).
    console().setArea(16, 7, 64, 15);
    console().setCursor(1, 1);
}

void AddDiskDialog::clearText() {
    activate();
    console().clear();
    restoreTextState();
}

void AddDiskDialog::newLine() {
    activate();
    console().newLine();
    restoreTextState();
}

void AddDiskDialog::write(std::string_view text) {
    activate();
    console().write(text);
    restoreTextState();
}

char askAddNow(AddDiskDialog& dialog) {
    for (const char* line :
         {" If you do not wish to index CDROMs at this", " time, you should abort now.",
          " If you have multi-disk changers, you", " should define each disk using this program",
          " before using Vantorix.", " Add disk now (Y/N)? "}) {
        // Each line starts on a fresh line, so the question ends the text with the cursor after
        // it.
        dialog.newLine();
        dialog.write(line);
    }
    dialog.activate();
    // Only Y, y, N or n ends the prompt; any other key is read and ignored.
    const int key = dialog.console().prompt("YyNn");
    dialog.restoreTextState();
    // No key can come any more (Key::None): as good as no.
    return key == 'Y' || key == 'y' ? 'Y' : 'N';
}

void runAddDiskDialog(data::TableHandle& changers) {
    console::setTextColour(kDialogColour);
    console::setBackground(kDialogBackground);
    AddDiskDialog dialog;
    dialog.show();
    dialog.clearText();
    if (askAddNow(dialog) == 'N') throw data::RunAbort{1};

    dialog.clearText();
    dialog.newLine();
    dialog.write(" Enter the drive letter of the first CDROM: ");
    std::string driveLetter;
    StringField driveField;
    // A one-character field on row 9 for the drive letter.
    placeField(driveField, "Drive Letter: ", 9, 1);
    driveField.value = &driveLetter;
    driveField.draw();
    // Only Enter ends the edit here; an empty letter is asked for again. With no
    // key left to read the first disc cannot be given: end as if declined.
    while (driveField.edit() != platform::Key::None && driveLetter.empty()) {
    }
    // Reached with an empty letter only when the keys ran out.
    if (driveLetter.empty()) throw data::RunAbort{1};

    dialog.newLine();
    dialog.newLine();
    dialog.newLine();
    dialog.write(" If this drive letter corresponds to more");
    dialog.newLine();
    dialog.write(" than one disk, enter the disk number;");
    dialog.newLine();
    dialog.write(" otherwise, enter zero.");
    // Zero unless the edit changes it; the key that ends the edit is not checked, so whatever
    // value is left is written.
    int32_t discNumber = 0;
    IntegerField discField;
    placeField(discField, " Disk Number: ", 14, 3);
    discField.value = &discNumber;
    discField.draw();
    discField.edit();

    // The record is appended only after both values are in, with the disc number written as a
    // number.
    data::appendStart(changers.engineTable);
    changers.field("DRIVELTR").assign(driveLetter.c_str());
    data::writeNumber(changers.field("DISKNUM"), discNumber);
    data::append(changers.engineTable);
    dialog.hide();
}
