#pragma once
// Program start: screen set-up, the run-mode choice and the outermost handler.

#include <cstdint>

enum class RunMode { CheckAndIndex, Configuration };

// "/C" as the first argument, in either case, selects the check-and-index run.
RunMode chooseRunMode(int argc, const char* const* argv);

void prepareScreen();
void restoreScreen(uint8_t mode);

struct RunBodies {
    void (*checkAndIndex)();
    void (*configuration)();
};

// Runs the chosen body between prepareScreen and restoreScreen; returns the exit status:
// 0, or the status RunAbort carries; 1 when the run failed in a way it cannot describe otherwise
// (out of memory), after saying so and putting the screen back.
int runProgram(RunMode mode, const RunBodies& bodies);
