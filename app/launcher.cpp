#include "app/launcher.h"

#include <cstdio>
#include <memory>

#include "platform/line_display.h"
#include "platform/terminal_display.h"
#include "platform/text_service.h"

int launch(RunMode mode, const RunBodies& bodies) {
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
