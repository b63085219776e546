#pragma once
// The DOS command interpreter on Linux: $COMSPEC (a shell taking "-c"), else /bin/sh.

#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// The line with every redirection to the DOS null device ("> NUL", ">>nul:", "2>NUL",
// "<NUL") pointed at /dev/null instead.
std::string translateNullDevice(std::string_view commandLine);

struct CommandResult {
    // The exit status, 128 + signal number when a signal ended it, -1 when it could not
    // be started (or was not, because the run is stopping).
    int status = -1;
    // What it wrote on standard output and error, in the order written, up to a limit.
    std::string output;
    bool outputCut = false;  // more was written than kept
};

// Runs the line through the interpreter with standard input from /dev/null, no
// controlling terminal (so no keyboard) and its output captured, and waits for it. A
// stop request (platform/stop_signals.h) ends the command's whole process group: it is
// asked to end, and killed if it has not after a grace period.
CommandResult runInterpreter(std::string_view commandLine);

// The output as readable lines (readableHostText), one per line written, and a last line
// saying so when it was cut.
std::vector<std::string> readableLines(const CommandResult& result);

}  // namespace platform::dos
