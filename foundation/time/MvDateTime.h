// The class library's floating-point date-time (days since 1899-12-30, the fraction being the
// time of day) with its calendar and text routines. Texts follow an explicit TFormatSettings.
#pragma once

#include "MvFormatSettings.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mv {

using TDateTime = double;

constexpr double UnixDateDelta = 25569.0;  // 1970-01-01 as TDateTime
constexpr int64_t SecsPerDay = 86400;
constexpr int64_t MSecsPerDay = 86400000;

// Raised where a date conversion reports an impossible date or time to its caller.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);                 // EConvertError when impossible
TDateTime EncodeTime(int hour, int min, int sec, int msec);         // EConvertError when impossible
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

struct TDateTimeParts {
    int Year, Month, Day, Hour, Min, Sec, MSec;
};
// Split to the nearest millisecond (as the class library does).
TDateTimeParts DecodeDateTime(TDateTime dt);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);

// Milliseconds since 1970-01-01 00:00:00, rounded to the nearest millisecond.
int64_t DateTimeToUnixMSec(TDateTime dt);
TDateTime UnixMSecToDateTime(int64_t ms);
TDateTime UnixToDateTime(int64_t secs);

TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
int DayOfWeek(TDateTime dt);     // 1 = Sunday .. 7 = Saturday
int DayOfTheWeek(TDateTime dt);  // ISO: 1 = Monday .. 7 = Sunday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
TDateTime StartOfTheWeek(TDateTime dt);  // Monday 00:00

// Current UTC time of the system clock.
TDateTime NowUTC();

// Texts in the class library's notation (see TFormatSettings); "c" is the short date followed by
// the long time, the time left out at midnight exactly.
std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs);
std::string DateToStr(TDateTime dt, const TFormatSettings& fs);
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs);
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

// Reads a date (in the order of ShortDateFormat, with DateSeparator), optionally followed by a
// time (TimeSeparator, seconds and milliseconds optional), or a time alone.
bool TryStrToDateTime(std::string_view text, const TFormatSettings& fs, TDateTime& out);

} // namespace mv
