#pragma once
#include <cstdint>

// Ends a run early; the program start catches it, restores the screen in the
// given mode (1 clears it, 0 leaves the messages) and exits normally.
struct RunAbort {
    uint8_t screenMode = 0;
};
