// Replays the fuzz seed corpus and every input the fuzzer ever found harmful
// through the same exercise the fuzz target runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/xbase_exercise.h"

TEST(TableFuzzReplay, SeedsAndKeptRegressionsRunCleanly) {
    size_t replayed = 0;
    for (const char* folder : {"/fuzz/corpus", "/fuzz/regressions"}) {
        const std::filesystem::path path = std::string(TALLISK_SOURCE_DIR) + folder;
        if (!std::filesystem::exists(path)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.path().extension() == ".md") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
            SCOPED_TRACE(entry.path().string());
            xbase_fuzz::exercise(input.data(), input.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
    std::filesystem::remove_all(xbase_fuzz::scratchFolder());
}
