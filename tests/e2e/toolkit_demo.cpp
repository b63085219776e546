// The toolkit on a real terminal, for the end-to-end check: the backdrop, a
// record browser over a table of 30 records in a scratch folder, and E opening a
// dialog with a two-field form over the current record. Esc leaves the form,
// Esc or Q the browser.

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "console/message_console.h"
#include "data/table_handle.h"
#include "platform/terminal_display.h"
#include "platform/text_service.h"
#include "tui/backdrop.h"
#include "tui/console_reporter.h"
#include "tui/input_field.h"
#include "tui/key_dispatcher.h"
#include "tui/record_browser.h"
#include "tui/text_window.h"

namespace {

// Drops leading and trailing blanks. A text of all blanks gives an empty string. For example, "
// DISC 07 " becomes "DISC 07".
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class DemoBrowser : public RecordBrowser {
  public:
    using RecordBrowser::RecordBrowser;

  protected:
    // Writes the fields' stored text at the current cursor, so NAME keeps its blank padding and
    // the NUMBER column stays aligned.
    void drawRecord() override {
        console::writeText("  ");
        console::writeText(table.field("NAME").text());
        console::writeText(" ");
        console::writeText(table.field("NUMBER").text());
    }
    // Returning 1 ends the browser, on Esc, q or Q. E edits the row and returns 0, so browsing
    // carries on.
    uint8_t handleKey(int key) override {
        if (key == 'e' || key == 'E') editRecord();
        return key == platform::Key::Esc || key == 'q' || key == 'Q' ? 1 : 0;
    }

  private:
    void editRecord() {
        // The engine table is positioned on the row under the marker first, so the field reads and
        // the writes after the form both use that record.
        data::goTo(table.engineTable, currentRecord);
        std::string name = trimmed(table.field("NAME").text());
        int32_t number = static_cast<int32_t>(table.field("NUMBER").asLong());

        DialogWindow dialog(30, 8, 66, 15);
        dialog.setTitle(windowCaption("Edit Record"));
        dialog.show();
        // The text area is one cell inside the dialog's frame on every side, 30,8 to 66,15.
        dialog.console().setArea(31, 9, 65, 14);
        dialog.activate();
        dialog.console().clear().newLine().write(" Change the name and the number:");
        // The input widths, 8 and 3, match NAME C(8) and NUMBER N(3). The form writes its results
        // back into name and number.
        InputForm form(4, 7);
        form.addStringField("   Name:", name, 31, 11, 8);
        form.addIntegerField(" Number:", number, 31, 12, 3);
        form.run();
        // The text state is restored before the dialog is hidden, so the browser's colours and
        // window come back for the redraw.
        dialog.restoreTextState();
        dialog.hide();

        table.field("NAME").assign(name.c_str());
        table.field("NUMBER").assignLong(number);
        // Only the edited row and its marker are redrawn, not the whole browser.
        console::moveCursor(left + 1, top + 3 + currentRow);
        drawRecord();
        drawMarker();
    }
};

// If create fails, the table is left without records. Each name takes the last two digits of 100 +
// i, so i = 7 gives "DISC 07". NUMBER is i*3, at most 90, which fits N(3).
void makeTable(data::TableHandle& table) {
    table.addField("NAME", 'C', 8, 0);
    table.addField("NUMBER", 'N', 3, 0);
    if (table.create() != 0) return;
    for (int i = 1; i <= 30; ++i) {
        data::appendStart(table.engineTable);
        table.field("NAME").assign(("DISC " + std::to_string(100 + i).substr(1)).c_str());
        table.field("NUMBER").assignLong(i * 3);
        data::append(table.engineTable);
    }
}

}  // namespace

int main() {
    // unsuitable returns a reason when stdin or stdout cannot serve as the display. The reason is
    // printed and the demo stops before touching the terminal.
    if (auto why = platform::TerminalDisplay::unsuitable(0, 1)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return 1;
    }
    std::string scratch = (std::filesystem::temp_directory_path() / "toolkit-demo-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in scratch's own buffer. The chdir makes DEMO.DBF land in that
    // folder.
    if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) return 1;

    auto& text = platform::textService();
    platform::TerminalDisplay terminal(stdout, stdin);
    text.setDisplay(&terminal);
    platform::installKeyboard(std::make_unique<platform::TerminalKeyboard>(terminal));
    data::installReporter(&consoleReporter());
    console::setTextColour(15);
    console::setBackground(0);
    console::setCursorShape(platform::CursorHidden);

    {
        data::TableHandle table("DEMO.DBF");
        makeTable(table);
        paintBackdrop("Toolkit demo");
        keyDispatcher->upperCase = true;
        keyDispatcher->registerKey(keyCode(platform::Key::Esc));
        DemoBrowser browser(table);
        browser.setLayout(5, 3, 25, 12);
        browser.window.setTitle(windowCaption("Toolkit Demo"));
        browser.menu.setColours(15, 1, 14);
        browser.menu.addEntry("E", "dit");
        browser.menu.addEntry("Q", "uit");
        browser.run();
        table.close();
    }

    // Default colours, an underline cursor and a full 80x25 window are set and presented first.
    // Only then are the display and keyboard detached and the terminal closed.
    console::setTextColour(7);
    console::setBackground(0);
    console::setCursorShape(platform::CursorUnderline);
    console::setTextWindow(1, 1, 80, 25);
    console::clearWindow();
    text.present();
    text.setDisplay(nullptr);
    platform::installKeyboard(nullptr);
    terminal.close();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
