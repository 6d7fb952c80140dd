/*
 * Converts between a floating-point day count, calendar parts, Unix times and text. The decoding
 * routines first round the value to whole milliseconds and then split day from time by floor
 * division, so date, time of day and weekday of one value agree even a hair before midnight.
 * Formatting decodes the value once and walks the format string, calling itself for the formats
 * held in the settings. Parsing moves a small cursor over the text, tries a bare time first, then
 * a date with an optional time, and writes its result on success alone.
 */
#include "MvDateTime.h"

#include <date/date.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace mv {

namespace {

using namespace std::chrono;

// Day 0 of TDateTime is 1899-12-30.
constexpr int64_t CUnixDay = 25569;

// Rounds towards minus infinity where C++ division rounds towards zero, so the rest a - q * b
// stays at 0 or above for a positive b. With b = 86400000, a = -1 gives q = -1 and a rest of
// 86399999, the last millisecond of the day before.
int64_t DateTimeFloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Does no checking of its own: TryEncodeDate has to vouch for the three numbers first. 1970-01-01
// is 0 in the date library and becomes 25569 here.
int64_t DaysFromCivil(int y, int m, int d)
{
    const date::sys_days sd = date::year{y} / date::month{static_cast<unsigned>(m)} / date::day{static_cast<unsigned>(d)};
    return sd.time_since_epoch().count() + CUnixDay;
}

// Milliseconds since day 0 of a date-time. Beyond the calendar of the years 1 to 9999 a value
// is taken at the nearer end, and NaN as day 0, so that no conversion overflows.
constexpr double CMinDT = -693593.0;         // 0001-01-01
// The fraction stops 0.864 ms short of midnight, so DayMSec rounds it to 86399999 ms and not up
// into the year 10000.
constexpr double CMaxDT = 2958465.99999999;  // 9999-12-31 23:59:59.999

// NaN fails both comparisons and so counts as outside.
bool InCalendar(TDateTime dt)
{
    return dt >= CMinDT && dt <= CMaxDT;
}

int64_t DayMSec(TDateTime dt)
{
    // NaN has to go before the clamp, whose comparisons would let it through to llround, where the
    // result is unspecified.
    if (std::isnan(dt)) dt = 0;
    dt = std::clamp(dt, CMinDT, CMaxDT);
    return std::llround(dt * static_cast<double>(MSecsPerDay));
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before the table is indexed. The 0 also makes a day check against this
    // result fail for a bad month.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Leaves out untouched when it returns false. The day is compared with the length of that very
// month, so 2023-02-29 is refused and 2024-02-29 accepted.
bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    out = static_cast<double>(DaysFromCivil(year, month, day));
    return true;
}

// Yields the time as a fraction of a day and leaves out untouched on failure; 24:00 and a second
// of 60 are refused. 12:00 is 43200000 ms, hence 0.5. The largest sum, 86399999, fits an int.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    out = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime dt;
    // dt has no value until TryEncodeDate succeeds, so the throw must come before it is read.
    if (!TryEncodeDate(year, month, day, dt))
        throw EConvertError(fmt::format("Invalid date {:04d}-{:02d}-{:02d}", year, month, day));
    return dt;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime dt;
    if (!TryEncodeTime(hour, min, sec, msec, dt))
        throw EConvertError(fmt::format("Invalid time {:02d}:{:02d}:{:02d}.{:03d}", hour, min, sec, msec));
    return dt;
}

// A whole day number plus a fraction in [0, 1). An exception from either part passes on to the
// caller.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return EncodeDate(year, month, day) + EncodeTime(hour, min, sec, msec);
}

int64_t DateTimeToUnixMSec(TDateTime dt)
{
    // Values outside the calendar, and NaN, take the clamped route, so the result is that of the
    // nearer end or of day 0.
    if (!InCalendar(dt)) return DayMSec(dt) - CUnixDay * MSecsPerDay;
    // Taking off the epoch before scaling leaves a smaller number to round for present-day dates:
    // 25569.5 becomes 0.5 and then 43200000.
    return std::llround((dt - UnixDateDelta) * static_cast<double>(MSecsPerDay));
}

TDateTime UnixMSecToDateTime(int64_t ms)
{
    // Whole days and the rest apart, so that the fraction keeps its precision.
    const int64_t days = DateTimeFloorDiv(ms, MSecsPerDay);
    // Lies in 0..86399999 for negative ms too: -1 gives day -1 and 86399999, which is 1969-12-31
    // 23:59:59.999.
    const int64_t rest = ms - days * MSecsPerDay;
    return static_cast<double>(days + CUnixDay) + static_cast<double>(rest) / MSecsPerDay;
}

// Splits like UnixMSecToDateTime, but in seconds, so secs is never multiplied up and cannot
// overflow that way.
TDateTime UnixToDateTime(int64_t secs)
{
    const int64_t days = DateTimeFloorDiv(secs, SecsPerDay);
    const int64_t rest = secs - days * SecsPerDay;
    return static_cast<double>(days + CUnixDay) + static_cast<double>(rest) / SecsPerDay;
}

TDateTimeParts DecodeDateTime(TDateTime dt)
{
    // Rounding comes before the split so that a carry reaches every part: 0.999999999 rounds to
    // 86400000 ms and decodes as 1899-12-31 00:00:00.000, never as a second of 60.
    const int64_t ms = DayMSec(dt);
    const int64_t days = DateTimeFloorDiv(ms, MSecsPerDay);
    // The rest of the day is peeled from the small end: 64800000 ms leaves 64800 s, then 1080 min,
    // then hour 18 with minute 0.
    int64_t rest = ms - days * MSecsPerDay;
    const date::year_month_day ymd{date::sys_days{date::days{days - CUnixDay}}};
    TDateTimeParts p{};
    p.Year = static_cast<int>(ymd.year());
    p.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    p.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    p.MSec = static_cast<int>(rest % 1000);
    rest /= 1000;
    p.Sec = static_cast<int>(rest % 60);
    rest /= 60;
    p.Min = static_cast<int>(rest % 60);
    p.Hour = static_cast<int>(rest / 60);
    return p;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    hour = p.Hour;
    min = p.Min;
    sec = p.Sec;
    msec = p.MSec;
}

// Not a plain floor of dt: a value less than half a millisecond short of midnight already belongs
// to the next day, just as DecodeDateTime sees it.
TDateTime DateOf(TDateTime dt)
{
    const int64_t ms = DayMSec(dt);
    return static_cast<double>(DateTimeFloorDiv(ms, MSecsPerDay));
}

// Counterpart of DateOf with the same rounding, so the result is at least 0 and below 1, and the
// two add up to the rounded value.
TDateTime TimeOf(TDateTime dt)
{
    const int64_t ms = DayMSec(dt);
    return static_cast<double>(ms - DateTimeFloorDiv(ms, MSecsPerDay) * MSecsPerDay) / MSecsPerDay;
}

int DayOfWeek(TDateTime dt)
{
    // 1899-12-30 was a Saturday (7).
    const int64_t d = static_cast<int64_t>(DateOf(dt));
    // The 7 lifts the negative remainder of days before day 0, the 6 places Saturday. Day 0 gives
    // 13 % 7 + 1 = 7, day 1 gives 1 (Sunday), day -1 gives 12 % 7 + 1 = 6 (Friday).
    return static_cast<int>(((d % 7) + 7 + 6) % 7) + 1;
}

int DayOfTheWeek(TDateTime dt)
{
    const int w = DayOfWeek(dt);  // 1 = Sunday
    return w == 1 ? 7 : w - 1;
}

// Steps back by the ISO weekday less one. 2000-01-01 is day 36526, a Saturday (6), and gives
// 36521, Monday 1999-12-27.
TDateTime StartOfTheWeek(TDateTime dt)
{
    return DateOf(dt) - (DayOfTheWeek(dt) - 1);
}

TDateTime NowUTC()
{
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return UnixMSecToDateTime(ms);
}

namespace {

// Folds ASCII letters alone and ignores the locale; the bytes of multi-byte characters pass
// unchanged.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// pos must not exceed s.size(), or the unsigned subtraction wraps. An empty what matches anywhere,
// so callers with configurable texts test for that first.
bool StartsNoCase(std::string_view s, size_t pos, std::string_view what)
{
    if (s.size() - pos < what.size()) return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (Lower(s[pos + i]) != Lower(what[i])) return false;
    return true;
}

// Tells in advance whether hours run to 12, since the hour usually stands before its marker in the
// format. Quoted stretches are skipped, so a literal "am/pm" in quotes does not count.
bool HasAmPm(std::string_view f)
{
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '"' || f[i] == '\'') {
            const char q = f[i];
            // Stops on the closing quote, which the loop's own increment then passes; without one
            // the scan ends with the string.
            while (++i < f.size() && f[i] != q) {}
            continue;
        }
        if (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") || StartsNoCase(f, i, "ampm")) return true;
    }
    return false;
}

// A whole number as fmt writes it with "{}" or, given a width, "{:0<width>d}" (dates are
// written by the thousand when a list of files is shown).
void AppendNumber(std::string& out, int v, int width = 0)
{
    // The sign has to stand before the padding zeros: -5 at width 3 is "-05".
    if (v < 0) {
        out += width > 0 ? fmt::format("{:0{}d}", v, width) : fmt::format("{}", v);
        return;
    }
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    for (auto len = end - digits; len < width; ++len) out += '0';
    out.append(digits, static_cast<size_t>(end - digits));
}

void FormatInto(std::string& out, std::string_view f, const TDateTimeParts& p, TDateTime dt,
                const TFormatSettings& fs, int depth)
{
    // The formats in the settings may name themselves, such as a "c" inside ShortDateFormat; the
    // limit ends that recursion.
    if (depth > 2) return;
    // Decided per format string, so a nested time format chooses its own 12 or 24 hours.
    const bool twelve = HasAmPm(f);
    // Lets "m" mean minutes after an hour. Separators leave it set, so the "mm" of "hh:mm" is the
    // minute while that of "mm/yyyy" is the month.
    bool lastWasHour = false;
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        const char lc = Lower(c);
        size_t n = 1;
        while (i + n < f.size() && Lower(f[i + n]) == lc) ++n;
        switch (lc) {
        case '"':
        case '\'': {
            // Quoted text is copied as it stands; without a closing quote it runs to the end of
            // the format.
            size_t j = i + 1;
            while (j < f.size() && f[j] != c) out += f[j++];
            i = j < f.size() ? j + 1 : j;
            continue;
        }
        case '/': out += fs.DateSeparator; i += 1; continue;
        case ':': out += fs.TimeSeparator; i += 1; continue;
        case 'c':
            FormatInto(out, fs.ShortDateFormat, p, dt, fs, depth + 1);
            // Tests the rounded parts, so a value under half a millisecond past midnight still
            // counts as midnight.
            if (p.Hour || p.Min || p.Sec || p.MSec) {
                out += ' ';
                FormatInto(out, fs.LongTimeFormat, p, dt, fs, depth + 1);
            }
            i += 1;
            continue;
        case 'd': {
            // Turns 1..7 into an index with Sunday at 0. DayOfWeek rounds as DecodeDateTime does,
            // so the name fits p.Day.
            const int dow = DayOfWeek(dt) - 1;
            if (n == 1) AppendNumber(out, p.Day);
            else if (n == 2) AppendNumber(out, p.Day, 2);
            else if (n == 3) out += fs.ShortDayNames[dow];
            else if (n == 4) out += fs.LongDayNames[dow];
            else if (n == 5) FormatInto(out, fs.ShortDateFormat, p, dt, fs, depth + 1);
            else FormatInto(out, fs.LongDateFormat, p, dt, fs, depth + 1);
            i += n;
            lastWasHour = false;
            continue;
        }
        case 'm':
            // Three or more letters remain a month name even right after an hour.
            if (lastWasHour && n <= 2) {
                AppendNumber(out, p.Min, n == 1 ? 0 : 2);
            } else if (n == 1) AppendNumber(out, p.Month);
            else if (n == 2) AppendNumber(out, p.Month, 2);
            else if (n == 3) out += fs.ShortMonthNames[p.Month - 1];
            else out += fs.LongMonthNames[p.Month - 1];
            i += n;
            lastWasHour = false;
            continue;
        case 'y':
            // One or two letters give two digits, 2005 as "05"; longer runs give four.
            if (n <= 2) AppendNumber(out, p.Year % 100, 2);
            else AppendNumber(out, p.Year, 4);
            i += n;
            continue;
        case 'h': {
            int h = p.Hour;
            if (twelve) {
                // Hour 0 shows as 12 and hour 13 as 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            AppendNumber(out, h, n == 1 ? 0 : 2);
            // At most two letters are used up; a longer run goes round the loop again as a new
            // field, whereas day, month and year take their whole run.
            i += std::min<size_t>(n, 2);
            lastWasHour = true;
            continue;
        }
        case 'n':
            AppendNumber(out, p.Min, n == 1 ? 0 : 2);
            i += std::min<size_t>(n, 2);
            lastWasHour = false;
            continue;
        case 's':
            AppendNumber(out, p.Sec, n == 1 ? 0 : 2);
            i += std::min<size_t>(n, 2);
            continue;
        case 'z':
            AppendNumber(out, p.MSec, n < 3 ? 0 : 3);
            i += std::min<size_t>(n, 3);
            continue;
        case 't':
            FormatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, dt, fs, depth + 1);
            i += std::min<size_t>(n, 2);
            continue;
        case 'a':
            // These markers must stay the same set as in HasAmPm, or a marker would be printed
            // beside a 24-hour value. Any other "a" is a literal.
            if (StartsNoCase(f, i, "am/pm")) {
                out += p.Hour < 12 ? "am" : "pm";
                i += 5;
            } else if (StartsNoCase(f, i, "ampm")) {
                out += p.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else if (StartsNoCase(f, i, "a/p")) {
                out += p.Hour < 12 ? 'a' : 'p';
                i += 3;
            } else {
                out += c;
                i += 1;
            }
            continue;
        default:
            out += c;
            i += 1;
            continue;
        }
    }
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs)
{
    std::string out;
    const TDateTimeParts p = DecodeDateTime(dt);
    // The parts are decoded once and handed to nested formats, so every field describes the same
    // rounded instant.
    FormatInto(out, format.empty() ? std::string_view("c") : format, p, dt, fs, 0);
    return out;
}

std::string DateToStr(TDateTime dt, const TFormatSettings& fs)
{
    return FormatDateTime(fs.ShortDateFormat, dt, fs);
}

std::string TimeToStr(TDateTime dt, const TFormatSettings& fs)
{
    return FormatDateTime(fs.LongTimeFormat, dt, fs);
}

std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs)
{
    return FormatDateTime("c", dt, fs);
}

namespace {

// Cursor over a text that must outlive it. Copying it is cheap and gives a trial read that leaves
// the original position alone.
struct TScan {
    std::string_view s;
    size_t pos = 0;
    void SkipBlanks()
    {
        while (pos < s.size() && s[pos] == ' ') ++pos;
    }
    // Reads at most maxDigits digits and leaves further ones in place, where the next step
    // stumbles on them. The cap also keeps r from overflowing. v is unchanged when no digit is
    // found.
    bool Number(int& v, int maxDigits = 4)
    {
        SkipBlanks();
        size_t n = 0;
        int r = 0;
        while (pos < s.size() && n < static_cast<size_t>(maxDigits) && s[pos] >= '0' && s[pos] <= '9') {
            r = r * 10 + (s[pos] - '0');
            ++pos;
            ++n;
        }
        if (n == 0) return false;
        v = r;
        return true;
    }
    bool Char(char c)
    {
        SkipBlanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return pos == s.size();
    }
};

// Hours and minutes are required. The cursor may have moved when this fails, so a caller that
// wants to go on must pass a copy.
bool ScanTime(TScan& sc, const TFormatSettings& fs, TDateTime& out)
{
    int h = 0, n = 0, s = 0, z = 0;
    if (!sc.Number(h, 2) || !sc.Char(fs.TimeSeparator) || !sc.Number(n, 2)) return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(s, 2)) return false;
        if (sc.Char(fs.DecimalSeparator) || sc.Char('.')) {
            // The digits are a count of milliseconds, not a decimal fraction: ".5" is 5 ms.
            if (!sc.Number(z, 3)) return false;
        }
    }
    sc.SkipBlanks();
    // An empty marker would match at any position, hence the test before the comparison.
    if (!fs.TimeAMString.empty() && StartsNoCase(sc.s, sc.pos, fs.TimeAMString)) {
        if (h > 12) return false;
        // 12 AM is hour 0 and 12 PM stays 12, while 1 PM becomes 13; hours above 12 are refused
        // beside a marker.
        if (h == 12) h = 0;
        sc.pos += fs.TimeAMString.size();
    } else if (!fs.TimePMString.empty() && StartsNoCase(sc.s, sc.pos, fs.TimePMString)) {
        if (h > 12) return false;
        if (h < 12) h += 12;
        sc.pos += fs.TimePMString.size();
    }
    return TryEncodeTime(h, n, s, z, out);
}

} // namespace

bool TryStrToDateTime(std::string_view text, const TFormatSettings& fs, TDateTime& out)
{
    TScan sc{text};
    // Order of day, month and year as the short date format has them.
    std::string order;
    // The first appearance of a letter counts, so "yyyy-mm-dd" gives "ymd".
    for (char c : fs.ShortDateFormat) {
        const char l = Lower(c);
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
    }
    if (order.size() != 3) order = "dmy";

    // A time alone?
    {
        // Tried on a copy, so a date such as "1.2.2024" is still read from its start afterwards.
        TScan t = sc;
        TDateTime tm;
        if (ScanTime(t, fs, tm) && t.AtEnd()) {
            out = tm;
            return true;
        }
    }
    int v[3] = {0, 0, 0};
    int count = 0;
    if (!sc.Number(v[0])) return false;
    count = 1;
    while (count < 3 && sc.Char(fs.DateSeparator)) {
        if (!sc.Number(v[count])) return false;
        ++count;
    }
    if (count < 2) return false;
    int y = 0, m = 0, d = 0;
    if (count == 3) {
        for (int i = 0; i < 3; ++i) {
            if (order[i] == 'd') d = v[i];
            else if (order[i] == 'm') m = v[i];
            else y = v[i];
        }
    } else {
        // Day and month without a year: the current year.
        const std::string dm = order.find('d') < order.find('m') ? "dm" : "md";
        // Both letters are known to be in order here, so comparing their positions settles which
        // number is the day.
        d = dm[0] == 'd' ? v[0] : v[1];
        m = dm[0] == 'd' ? v[1] : v[0];
        y = DecodeDateTime(NowUTC()).Year;
    }
    // Puts a short year into the hundred years that start at base. With a window of 50 in 2025,
    // base is 1975: 80 becomes 1980, while 30 becomes 1930 and then 2030. A window of 0 picks the
    // current century, a negative one keeps the year as typed.
    if (count == 3 && y < 100 && fs.TwoDigitYearCenturyWindow >= 0) {
        const int current = DecodeDateTime(NowUTC()).Year;
        const int base = current - fs.TwoDigitYearCenturyWindow;
        y += base / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
    }
    TDateTime date;
    // The numbers are unchecked up to here; this refuses month 13 or day 0 in either form of the
    // date.
    if (!TryEncodeDate(y, m, d, date)) return false;
    if (sc.AtEnd()) {
        out = date;
        return true;
    }
    TDateTime tm;
    // Text left over after the time fails the whole conversion, with out still untouched.
    if (!ScanTime(sc, fs, tm) || !sc.AtEnd()) return false;
    out = date + tm;
    return true;
}

} // namespace mv
