#include "tui/console_reporter.h"

#include "console/console.h"
#include "console/message_console.h"

void ConsoleReporter::engineReport(std::string_view message) {
    writeText("\r\n");
    writeText(message);
    writeText("\r\n");
    readRawKey();
}

void ConsoleReporter::complaint(std::string_view message) {
    console.newLine().write(message);
}

ConsoleReporter& consoleReporter() {
    static auto* reporter = new ConsoleReporter();
    return *reporter;
}
