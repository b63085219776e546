#include "app/launcher.h"

#include <csignal>
#include <cstdio>
#include <memory>

#include "data/xbase_engine.h"
#include "platform/dos/dos.h"
#include "platform/keyboard.h"
#include "platform/line_display.h"
#include "platform/process_start.h"
#include "platform/stop_signals.h"
#include "platform/terminal_display.h"
#include "platform/text_service.h"

int lockWorkingFolder() {
    const platform::RunLock lock =
        platform::lockForRun(platform::dos::services().hostPath("CTL\\TALLISK.LCK"));
    switch (lock.state) {
        case platform::RunLockState::Held:
        case platform::RunLockState::NoFolder:
            return 0;
        case platform::RunLockState::Busy:
            std::fprintf(stderr,
                         "Another Tallisk run is using this working folder (CTL/TALLISK.LCK is "
                         "locked); try again when it has finished.\n");
            return kExitLockBusy;
        case platform::RunLockState::Failed:
            break;
    }
    // Without the lock another run could write the same tables: better not to start.
    std::fprintf(stderr, "Cannot lock this working folder (CTL/TALLISK.LCK): %s.\n",
                 lock.detail.c_str());
    return 1;
}

int launch(RunMode mode, const RunBodies& bodies) {
    auto& text = platform::textService();
    if (mode == RunMode::CheckAndIndex) {
        // A log reader that goes away (`| head`) must not stop the cataloguing: the
        // lines are then lost, the work is not. Commands get the default back.
        std::signal(SIGPIPE, SIG_IGN);
        platform::catchStopSignals();
        platform::LineDisplay lines(stdout);
        text.setDisplay(&lines);
        platform::installKeyboard(std::make_unique<platform::LineKeyboard>());
        const int status = runProgram(mode, bodies);
        text.present();
        text.setDisplay(nullptr);
        lines.endLine();
        if (const int signal = platform::stopSignal()) {
            // Stopped politely: every change is written, then the end the signal asked
            // for, so whoever sent it sees it was obeyed.
            data::closeAllTables();
            std::fflush(stdout);
            platform::releaseStopSignals();
            std::raise(signal);
        }
        return status;
    }

    // Refused before anything is drawn, and said where a script or a user sees it.
    if (auto why = platform::TerminalDisplay::unsuitable(0, 1)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        return 1;
    }
    platform::TerminalDisplay terminal(stdout, stdin);
    text.setDisplay(&terminal);
    platform::installKeyboard(std::make_unique<platform::TerminalKeyboard>(terminal));
    const int status = runProgram(mode, bodies);
    text.present();
    text.setDisplay(nullptr);
    platform::installKeyboard(nullptr);
    terminal.close();
    return status;
}
