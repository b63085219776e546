#include <gtest/gtest.h>

#include "platform/dos/dos_time.h"

namespace {

using platform::dos::dosStamp;

// Packed as DOS does: the date only when it is a calendar date; a time of day that
// cannot be (hour 25) costs the time, never the date.
TEST(DosStamp, ShouldKeepTheDateWhateverTheRecordedTime) {
    const struct {
        const char* what;
        int year, month, day, hour, minute, second;
        uint16_t date, time;
    } cases[] = {
        {"ordinary", 1995, 3, 15, 14, 30, 9, 0x1E6F, 0x73C4},
        {"hour 25", 1995, 3, 15, 25, 30, 8, 0x1E6F, 0},
        {"minute 60", 1995, 3, 15, 14, 60, 8, 0x1E6F, 0},
        {"second 61", 1995, 3, 15, 14, 30, 61, 0x1E6F, 0},
        {"negative hour", 1995, 3, 15, -1, 0, 0, 0x1E6F, 0},
        {"month 13", 1995, 13, 15, 14, 30, 8, 0, 0},
        {"30 February", 2000, 2, 30, 14, 30, 8, 0, 0},
        {"29 February of a leap year", 2000, 2, 29, 0, 0, 0, 0x285D, 0},
    };
    for (const auto& c : cases) {
        const auto stamp = dosStamp(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(stamp.date, c.date) << c.what;
        EXPECT_EQ(stamp.time, c.time) << c.what;
    }
}

}  // namespace
