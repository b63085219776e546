#include "app/program.h"

#include <exception>
#include <string_view>

#include "console/console.h"
#include "console/message_console.h"
#include "data/run_abort.h"
#include "platform/text.h"
#include "tui/console_reporter.h"

RunMode chooseRunMode(int argc, const char* const* argv) {
    const std::string first = platform::upperAscii(argc > 1 && argv[1] ? argv[1] : "");
    return first == "/C" ? RunMode::CheckAndIndex : RunMode::Configuration;
}

void prepareScreen() {
    console::setTextColour(console::colour::White);
    console::setBackground(console::colour::Black);
    console::setCursorShape(platform::CursorHidden);
    console::messages.clear();
}

void restoreScreen(uint8_t mode) {
    console::setTextColour(console::colour::LightGrey);
    console::setBackground(console::colour::Black);
    console::setCursorShape(platform::CursorUnderline);
    if (mode == 1) {
        console::clearWindow();
        return;
    }
    console::messages.newLine();
    console::moveCursor(console::messages.cursorX(), console::messages.cursorY());
}

int runProgram(RunMode mode, const RunBodies& bodies) {
    // Left installed: the engine closes the tables still open after the run.
    data::installReporter(&consoleReporter());
    try {
        prepareScreen();
        if (mode == RunMode::CheckAndIndex) {
            bodies.checkAndIndex();
            restoreScreen(0);
        } else {
            bodies.configuration();
            restoreScreen(1);
        }
    } catch (const data::RunAbort& abort) {
        restoreScreen(abort.screenMode);
        return abort.exitStatus;
    } catch (const std::exception& failure) {
        // Not a way out the run chose: the terminal still comes back, the tables are
        // still closed on the way out of the program, and the status says it failed.
        console::messages.newLine().write("Aborting: ").write(std::string_view(failure.what()));
        restoreScreen(0);
        return 1;
    }
    return 0;
}
