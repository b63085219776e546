#pragma once
// DOS packed date and time words from calendar fields, as the DOS directory entry holds them.

#include <cstdint>
#include <ctime>

namespace platform::dos {

struct DosStamp {
    uint16_t date = 0;  // 0 when the recorded date is not a calendar date
    uint16_t time = 0;
    bool clamped = false;  // year outside 1980..2107, moved to the nearest end
};

// Fields exactly as recorded (full year, month 1-12, ...). Seconds go down to even. An
// impossible time of day on a calendar date gives that date at 00:00:00.
DosStamp dosStamp(int year, int month, int day, int hour, int minute, int second);
// A host time, in the local zone of this process, as a DOS clock would show it.
DosStamp dosStampFromHost(time_t when);

// dosStampFromHost, remembering the last time converted: the files of one directory mostly
// share a handful of times, and the zone does not change within a listing.
class HostStampMemo {
  public:
    DosStamp convert(time_t when) {
        if (!known_ || when != last_) {
            stamp_ = dosStampFromHost(when);
            last_ = when;
            known_ = true;
        }
        return stamp_;
    }

  private:
    bool known_ = false;
    time_t last_ = 0;
    DosStamp stamp_;
};

}  // namespace platform::dos
