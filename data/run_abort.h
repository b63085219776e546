#pragma once
#include <cstdint>

namespace data {

// Ends a run early; the program start catches it, restores the screen in the
// given mode (1 clears it, 0 leaves the messages) and exits with `exitStatus`.
struct RunAbort {
    uint8_t screenMode = 0;
    // 0 normally; the check-and-index run ends with 3 when its pass did not finish.
    uint8_t exitStatus = 0;
};

}  // namespace data
