#pragma once
// A polite kill of the check-and-index run (SIGINT, SIGTERM, SIGHUP) asks the run to
// stop at its next safe point instead of ending the process where it stands: the
// switching command is ended with it, the last line is ended and the tables are closed.

namespace platform {

// Installs the handlers; waits that a signal interrupts (a key, a command) return early.
void catchStopSignals();
// Puts the default actions back.
void releaseStopSignals();
// The signal that asked the run to stop; 0 while none has.
int stopSignal();
// "SIGTERM" for SIGTERM, and so on for the signals above.
const char* stopSignalName(int signal);

}  // namespace platform
