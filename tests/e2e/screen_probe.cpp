// The program start on a real terminal with bodies a test can watch: the
// configuration body waits for a key; with the argument "abort" it writes two
// console lines and ends the run with RunAbort keeping the text; with "keys" it
// writes the code of every key read until Esc, then ends the same way; with "oom"
// it runs out of memory. "abort" and "oom" show the cursor first, so that its
// shape is one more thing the terminal must get back.

#include <cstring>
#include <new>

#include "app/launcher.h"
#include "console/console.h"
#include "console/message_console.h"
#include "data/run_abort.h"
#include "platform/text_service.h"

namespace {
bool abortRun = false;
bool showKeys = false;
bool runOutOfMemory = false;

void showCursor() {
    console::setCursorShape(platform::CursorBlock);
    platform::textService().present();
}

void waitForKey() {
    if (showKeys) {
        console::messages.write("keys:");
        for (int key = console::readKey(); key != platform::Key::Esc && key != platform::Key::None;
             key = console::readKey())
            console::messages.write(" ").write(key);
        console::messages.write(" esc");
        throw data::RunAbort{0};
    }
    if (runOutOfMemory) {
        showCursor();
        throw std::bad_alloc();
    }
    if (abortRun) {
        showCursor();
        console::messages.write("first message").newLine().write("Aborting: probe");
        throw data::RunAbort{0};
    }
    console::readKey();
}
void nothing() {}
}  // namespace

int main(int argc, char** argv) {
    abortRun = argc > 1 && std::strcmp(argv[1], "abort") == 0;
    showKeys = argc > 1 && std::strcmp(argv[1], "keys") == 0;
    runOutOfMemory = argc > 1 && std::strcmp(argv[1], "oom") == 0;
    return launch(RunMode::Configuration, {nothing, waitForKey});
}
