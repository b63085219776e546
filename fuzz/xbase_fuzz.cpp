// libFuzzer entry: DBF, FPT and CDX files made from one input.

#include <cstddef>
#include <cstdint>

#include "fuzz/xbase_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xbase_fuzz::exercise(data, size);
    return 0;
}
