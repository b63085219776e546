#include "platform/dos/dos_time.h"

namespace platform::dos {
namespace {

constexpr int kFirstYear = 1980;  // the 7-bit year field counts from here
constexpr int kLastYear = 2107;

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

DosStamp pack(int year, int month, int day, int hour, int minute, int second) {
    DosStamp stamp;
    stamp.date = static_cast<uint16_t>((year - kFirstYear) << 9 | month << 5 | day);
    stamp.time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
    return stamp;
}

}  // namespace

DosStamp dosStamp(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return {};
    // A recorded time that is no time of day (hour 25, say) does not make the date
    // wrong: the date stands, the time becomes midnight.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        hour = minute = second = 0;
    DosStamp stamp;
    if (year < kFirstYear) {
        stamp = pack(kFirstYear, 1, 1, 0, 0, 0);
        stamp.clamped = true;
    } else if (year > kLastYear) {
        stamp = pack(kLastYear, 12, 31, 23, 59, 58);
        stamp.clamped = true;
    } else {
        stamp = pack(year, month, day, hour, minute, second);
    }
    return stamp;
}

DosStamp dosStampFromHost(time_t when) {
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) return {};
    return dosStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec);
}

}  // namespace platform::dos
