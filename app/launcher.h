#pragma once
#include "app/program.h"

// Picks the screen and keyboard for the run mode (plain lines for the
// check-and-index run, the full-screen terminal otherwise), runs the program and
// gives the terminal back. Returns the exit status.
int launch(RunMode mode, const RunBodies& bodies);

// Exit status of a run refused because another run holds the working folder.
inline constexpr int kExitLockBusy = 75;

// Takes the working folder's run lock (CTL/TALLISK.LCK) for the rest of the process.
// 0 when held, or when there is no CTL folder and so nothing to guard; otherwise the
// reason goes to standard error and the exit status comes back: kExitLockBusy when
// another run holds it, 1 when it cannot be taken.
int lockWorkingFolder();
