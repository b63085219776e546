// The one place that picks the concrete screen and keyboard for the run mode.

#include <cstdio>
#include <memory>

#include "app/check_run.h"
#include "app/program.h"
#include "config/config_run.h"
#include "platform/line_display.h"
#include "platform/terminal_display.h"
#include "platform/text_service.h"

int main(int argc, char** argv) {
    const RunMode mode = chooseRunMode(argc, argv);
    const RunBodies bodies{runCheckAndIndex, runConfiguration};
    auto& text = platform::textService();

    if (mode == RunMode::CheckAndIndex) {
        platform::LineDisplay lines(stdout);
        text.setDisplay(&lines);
        platform::installKeyboard(std::make_unique<platform::LineKeyboard>());
        runProgram(mode, bodies);
        text.present();
        text.setDisplay(nullptr);
        return 0;
    }

    if (auto why = platform::TerminalDisplay::unsuitable(0, 1)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return 0;
    }
    platform::TerminalDisplay terminal(stdout, stdin);
    text.setDisplay(&terminal);
    platform::installKeyboard(std::make_unique<platform::TerminalKeyboard>(terminal));
    runProgram(mode, bodies);
    text.present();
    text.setDisplay(nullptr);
    platform::installKeyboard(nullptr);
    terminal.close();
    return 0;
}
