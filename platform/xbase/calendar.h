#pragma once
// Dates as the xBase formats keep them: Julian day numbers (VFP DateTime fields,
// expression values) and the eight digits YYYYMMDD of D fields.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::xbase {

// Julian day number of a proleptic Gregorian date (1970-01-01 is 2440588).
int64_t julianDay(int year, int month, int day);
void civilFromJulian(int64_t jd, int& year, int& month, int& day);
// The day of eight digits YYYYMMDD; 0 for blanks or anything else that is no date.
double julianFromDigits(std::string_view digits);
// Eight digits YYYYMMDD, or eight blanks for no date (0) or one out of range.
std::string dateToDigits(double jd);

}  // namespace platform::xbase
