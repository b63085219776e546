#pragma once
// The DOS command interpreter on Linux: $COMSPEC (a shell taking "-c"), else /bin/sh.

#include <string>
#include <string_view>

namespace platform::dos {

// The line with every redirection to the DOS null device ("> NUL", ">>nul:", "2>NUL",
// "<NUL") pointed at /dev/null instead.
std::string translateNullDevice(std::string_view commandLine);

// Runs the line through the interpreter with standard input from /dev/null and no
// controlling terminal (so no keyboard), and waits for it. Returns the exit status,
// 128 + signal number when a signal ended it, -1 when it could not be started.
int runInterpreter(std::string_view commandLine);

}  // namespace platform::dos
