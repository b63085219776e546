// The program start on a real terminal with bodies a test can watch: the
// configuration body waits for a key; with the argument "abort" it writes two
// console lines and ends the run with RunAbort keeping the text.

#include <cstring>

#include "app/launcher.h"
#include "data/message_console.h"
#include "data/run_abort.h"
#include "tui/console.h"

namespace {
bool abortRun = false;

void waitForKey() {
    if (abortRun) {
        console.write("first message").newLine().write("Aborting: probe");
        throw RunAbort{0};
    }
    readKey();
}
void nothing() {}
}  // namespace

int main(int argc, char** argv) {
    abortRun = argc > 1 && std::strcmp(argv[1], "abort") == 0;
    return launch(RunMode::Configuration, {nothing, waitForKey});
}
