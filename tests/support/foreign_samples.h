#pragma once
// Where the tables made by other xBase software are found, and what a test that reads
// them does when they are not there: skip with one line saying how to provide them, or
// fail under CI (CI=true), which always has them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// TALLISK_FOREIGN_SAMPLES, else ../shared/fixtures/foreign beside the clone; a relative
// setting is taken from the top of the clone, as the default is.
inline std::filesystem::path foreignSamples() {
    const char* setting = std::getenv("TALLISK_FOREIGN_SAMPLES");
    const std::filesystem::path chosen =
        setting && *setting ? setting : "../shared/fixtures/foreign";
    return chosen.is_absolute() ? chosen : std::filesystem::path(TALLISK_SOURCE_DIR) / chosen;
}

// Empty when the samples are there; otherwise the line that says what is missing.
inline std::string foreignSamplesMissing() {
    const std::filesystem::path folder = foreignSamples();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return {};
    return "foreign sample tables not found at " + folder.string() +
           ": set TALLISK_FOREIGN_SAMPLES to their folder to run this test";
}

inline bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace test_support

// First statement of a test that reads the foreign samples.
#define REQUIRE_FOREIGN_SAMPLES()                                           \
    do {                                                                    \
        const std::string missing_ = test_support::foreignSamplesMissing(); \
        if (!missing_.empty()) {                                            \
            if (test_support::inCi()) FAIL() << missing_ << " (CI=true)";   \
            GTEST_SKIP() << missing_;                                       \
        }                                                                   \
    } while (0)
