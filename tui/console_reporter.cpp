#include "tui/console_reporter.h"

#include "console/console.h"
#include "console/message_console.h"

void ConsoleReporter::engineReport(std::string_view message) {
    // The cursor goes back where it was, as every routine that moves it does: the
    // message console's lines go on from there, and a plain-line log keeps them whole.
    const int column = console::cursorColumn(), row = console::cursorRow();
    console::writeText("\r\n");
    console::writeText(message);
    console::writeText("\r\n");
    console::readRawKey();
    console::moveCursor(column, row);
}

void ConsoleReporter::complaint(std::string_view message) {
    console::messages.newLine().write(message);
}

ConsoleReporter& consoleReporter() {
    static auto* reporter = new ConsoleReporter();
    return *reporter;
}
