/*
 * Converts between proleptic Gregorian dates and Julian day numbers with integer arithmetic. It
 * also converts between those numbers and the YYYYMMDD digits of D fields, where 0 and eight
 * blanks each mean no date.
 */
#include "platform/xbase/calendar.h"

#include <cmath>
#include <cstdio>

namespace platform::xbase {

int64_t julianDay(int year, int month, int day) {
    // January and February count as months 13 and 14 of the year before, so m runs from 0 (March)
    // to 11 and any leap day ends the year.
    int64_t a = (14 - month) / 12;
    int64_t y = year + 4800 - a;
    int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void civilFromJulian(int64_t jd, int& year, int& month, int& day) {
    int64_t a = jd + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

double julianFromDigits(std::string_view s) {
    if (s.size() != 8) return 0;
    for (char c : s)
        if (c < '0' || c > '9') return 0;
    int y = std::stoi(std::string(s.substr(0, 4)));
    int m = std::stoi(std::string(s.substr(4, 2)));
    int d = std::stoi(std::string(s.substr(6, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
    return static_cast<double>(julianDay(y, m, d));
}

std::string dateToDigits(double jd) {
    // The negated test also rejects NaN, and floor drops any fraction of a day.
    if (!(jd >= 1 && jd < 1e8)) return std::string(8, ' ');
    int y, m, d;
    civilFromJulian(static_cast<int64_t>(std::floor(jd)), y, m, d);
    if (y < 0 || y > 9999) return std::string(8, ' ');
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", y, m, d);
    return buffer;
}

}  // namespace platform::xbase
