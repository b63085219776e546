#pragma once
#include "app/program.h"

// Picks the screen and keyboard for the run mode (plain lines for the
// check-and-index run, the full-screen terminal otherwise), runs the program and
// gives the terminal back. Returns the exit status.
int launch(RunMode mode, const RunBodies& bodies);
