/*
 * Converts device time stamps between seconds with a fraction, linear nanoseconds since 1970,
 * date-times and text, and between local time and UTC. Zone-dependent methods take the pinned zone
 * or else the system's, and work with an offset of zero when neither exists. Local values are
 * wall-clock readings counted as if they were UTC, so moving between the two means adding or
 * subtracting an offset in seconds. Date-times are clamped to a range of years before they become
 * device stamps, which keeps the unsigned seconds valid.
 */
#include "MvTimeProgs.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mv {

// Starts with no pinned zone and so follows the system's until SetZoneName or SetZone is called.
TMvTimeProgs TM;

namespace {

using namespace std::chrono;

// The static is initialised once even with several threads calling, so a later change of the
// system's zone goes unnoticed by the running process. May return null; callers then treat local
// time as UTC.
const date::time_zone* SystemZone()
{
    // Looked up once: the OS database reads /etc/localtime on every call otherwise.
    static const date::time_zone* zone = []() -> const date::time_zone* {
        try {
            return date::current_zone();
        } catch (const std::exception&) {
            // Caught within the initialiser so that it completes; an exception leaving it would
            // make the next call start the lookup again.
            try {
                return date::locate_zone("Etc/UTC");
            } catch (const std::exception&) {
                return nullptr;
            }
        }
    }();
    return zone;
}

// Rounds towards minus infinity, so that -1 ms belongs to second -1 and not to second 0.
int64_t TimeProgsFloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// "yyyy-mm-dd hh:nn:ss" of seconds since 1970 taken as they are.
char* PutDateTime(char* p, uint32_t soc)
{
    // Writes 19 characters without a terminating zero and returns the position behind them, so the
    // caller can go on writing there. An input of 86400 gives "1970-01-02 00:00:00".
    const int64_t days = soc / 86400;
    uint32_t rest = soc % 86400;
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    const int y = static_cast<int>(ymd.year());
    const unsigned m = static_cast<unsigned>(ymd.month());
    const unsigned d = static_cast<unsigned>(ymd.day());
    const unsigned hh = rest / 3600;
    rest %= 3600;
    const unsigned nn = rest / 60;
    const unsigned ss = rest % 60;
    auto put2 = [&](unsigned v) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    *p++ = static_cast<char>('0' + (y / 1000) % 10);
    *p++ = static_cast<char>('0' + (y / 100) % 10);
    *p++ = static_cast<char>('0' + (y / 10) % 10);
    *p++ = static_cast<char>('0' + y % 10);
    *p++ = '-';
    put2(m);
    *p++ = '-';
    put2(d);
    *p++ = ' ';
    put2(hh);
    *p++ = ':';
    put2(nn);
    *p++ = ':';
    put2(ss);
    return p;
}

// "." and `digits` digits of v, a "." before every group of three counted from the right when
// `grouped` is set.
char* PutFraction(char* p, uint32_t v, int digits, bool grouped)
{
    // Bounds digits at 12. Filling from the right keeps leading zeros: 5 with three digits is
    // ".005".
    char tmp[12];
    for (int i = digits - 1; i >= 0; --i) {
        tmp[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    *p++ = '.';
    for (int i = 0; i < digits; ++i) {
        // Grouping 123456789 over nine digits gives ".123.456.789"; i > 0 prevents a second point
        // at the start.
        if (grouped && i > 0 && (digits - i) % 3 == 0) *p++ = '.';
        *p++ = tmp[i];
    }
    return p;
}

// Milliseconds within the second, cut and not rounded: 1234567890 gives 234. Expects a stamp that
// is not negative.
uint32_t MilliOf(int64_t v)
{
    return static_cast<uint32_t>((v % CNanoPerSec) / 1000000);
}

} // namespace

const date::time_zone* TMvTimeProgs::Zone() const
{
    // Read once into z, so a zone set by another thread cannot slip in between the test and the
    // return.
    const date::time_zone* z = FZone.load(std::memory_order_relaxed);
    return z ? z : SystemZone();
}

bool TMvTimeProgs::SetZoneName(std::string_view name)
{
    if (name.empty()) {
        FZone = nullptr;
        return true;
    }
    try {
        // locate_zone throws for an unknown name before the assignment happens, which is what
        // preserves the previous zone.
        FZone = date::locate_zone(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TMvTimeProgs::ZoneName() const
{
    const date::time_zone* z = Zone();
    return z ? std::string(z->name()) : std::string("UTC");
}

TDateTime TMvTimeProgs::Now() const
{
    const auto now = floor<milliseconds>(system_clock::now());
    int64_t ms = now.time_since_epoch().count();
    // The offset is looked up for the very instant being shifted, so daylight saving is right at
    // the change itself. An offset of 3600 s adds 3600000 ms.
    if (const date::time_zone* z = Zone()) ms += z->get_info(now).offset.count() * 1000;
    return UnixMSecToDateTime(ms);
}

int64_t TMvTimeProgs::LocalOffsetSec(int64_t localSec, bool dst) const
{
    const date::time_zone* z = Zone();
    if (!z) return 0;
    const date::local_seconds ls{seconds{localSec}};
    const date::local_info li = z->get_info(ls);
    switch (li.result) {
    case date::local_info::unique:
    case date::local_info::nonexistent:
        // For a gap, first is the offset before it. In Berlin 02:30 on the spring change takes
        // 3600 s and becomes 01:30 UTC.
        return li.first.offset.count();
    case date::local_info::ambiguous: {
        // The caller chooses between the daylight and the standard reading.
        const bool firstIsDst = li.first.save != minutes{0};
        const bool secondIsDst = li.second.save != minutes{0};
        // When just one reading is daylight time, dst selects it by kind. In Berlin's repeated
        // autumn hour, false gives 3600 s and true gives 7200 s.
        if (firstIsDst != secondIsDst)
            return ((firstIsDst == dst) ? li.first : li.second).offset.count();
        // Both readings are of the same kind, as when a zone shifts its standard time; dst then
        // means the earlier one.
        return (dst ? li.first : li.second).offset.count();
    }
    }
    return li.first.offset.count();
}

// Shifts the seconds and leaves the fraction alone, since offsets are whole seconds. A repeated
// hour is read as standard time.
int64_t TMvTimeProgs::TSLocal_toUTC(int64_t local) const
{
    tmStamp_t ts = LinearToTS(local);
    ts.soc = static_cast<uint32_t>(static_cast<int64_t>(ts.soc) - LocalOffsetSec(ts.soc, false));
    return TStoLinear(ts);
}

// Takes dt as local time. The clamp to 2000..2030 is applied to the local stamp, and UTC follows
// from the clamped value.
TMvTimeStamp TMvTimeProgs::DT_To_MvTimeStamp(TDateTime dt) const
{
    TMvTimeStamp r;
    r.TSLoc = DT_to_MvTimStamp_l(dt);
    r.TSUTC = TSLocal_toUTC(r.TSLoc);
    return r;
}

TMvTimeStamp TMvTimeProgs::Tornet_To_MvTimeStamp(const TTornet100Time& t)
{
    const uint32_t s = t.secs + 631152000u;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(t.subsec_100u) * 100, 999999);
    TMvTimeStamp r;
    r.TSUTC = static_cast<int64_t>(s) * CNanoPerSec + n;
    // Local time comes from the device's own offset and not from the PC's zone: tz_dev counts
    // quarter hours, and bit 0 of dst_dev adds one hour. A tz_dev of 4 with that bit set gives
    // 7200 s.
    const int64_t locSec = static_cast<int64_t>(s) + t.tz_dev * 900 + (t.dst_dev & 1) * 3600;
    r.TSLoc = TStoLinear(tmStamp_t{static_cast<uint32_t>(locSec), n});
    return r;
}

tmStamp_t TMvTimeProgs::DT_to_MvTimStamp_t(TDateTime dt)
{
    // The lower bound lies after 1970, so ms is positive and both the division and the unsigned
    // casts below hold. NaN is replaced first because clamp would pass it on.
    dt = std::isnan(dt) ? EncodeDate(2000, 1, 1) : std::clamp(dt, EncodeDate(2000, 1, 1), EncodeDate(2030, 1, 1));
    const int64_t ms = DateTimeToUnixMSec(dt);
    return tmStamp_t{static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 1000000u};
}

int64_t TMvTimeProgs::DT_to_NovaTS_l(TDateTime dt) const
{
    // The upper limit is the coming local midnight, so this depends on the clock and the zone,
    // unlike DT_to_MvTimStamp_t with its fixed limit.
    const TDateTime tomorrow = DateOf(Now()) + 1;
    dt = std::isnan(dt) ? EncodeDate(2000, 1, 1) : std::clamp(dt, EncodeDate(2000, 1, 1), tomorrow);
    const int64_t ms = DateTimeToUnixMSec(dt);
    return TStoLinear(tmStamp_t{static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 1000000u});
}

TDateTime TMvTimeProgs::NovaTS_to_DateTime(const tmStamp_t& ts)
{
    // Widened before the multiplication, which would overflow 32 bits. The fraction is cut to
    // milliseconds: 999999999 ns becomes 999 ms.
    return UnixMSecToDateTime(static_cast<int64_t>(ts.soc) * 1000 + ts.fracsec / 1000000);
}

// The result is a linear stamp, not a date-time. With dt at 1.7 s after 1970 and 300 ns, it is
// 1000000300.
int64_t TMvTimeProgs::AddNSToDT(TDateTime dt, uint64_t ns)
{
    // The date-time's own sub-second part is dropped; the nanoseconds are added whole.
    const int64_t secs = TimeProgsFloorDiv(DateTimeToUnixMSec(dt), 1000);
    return secs * CNanoPerSec + static_cast<int64_t>(ns);
}

TDateTime TMvTimeProgs::LocalDTToUTC(TDateTime dt) const
{
    // Reads a repeated hour as standard time.
    return LocalDTToUTC(dt, false);
}

TDateTime TMvTimeProgs::LocalDTToUTC(TDateTime dt, bool dst) const
{
    const int64_t ms = DateTimeToUnixMSec(dt);
    // Whole seconds serve for the lookup alone; the subtraction works on ms, so the milliseconds
    // survive.
    return UnixMSecToDateTime(ms - LocalOffsetSec(TimeProgsFloorDiv(ms, 1000), dst) * 1000);
}

// Uses a fixed offset east of UTC and no zone at all. With 60 minutes and dst set, two hours are
// taken off.
TDateTime TMvTimeProgs::LocalDTToUTC(TDateTime dt, int32_t minutes, bool dst)
{
    return dt - minutes / 1440.0 - (dst ? 1.0 / 24.0 : 0.0);
}

// In Berlin 02:30 is invalid on the day of the spring change and ambiguous on that of the autumn
// one. Without a zone every time is standard.
TLocalTimeType TMvTimeProgs::LocalTimeType(TDateTime dt) const
{
    const date::time_zone* z = Zone();
    if (!z) return lttStandard;
    const date::local_seconds ls{seconds{TimeProgsFloorDiv(DateTimeToUnixMSec(dt), 1000)}};
    const date::local_info li = z->get_info(ls);
    switch (li.result) {
    case date::local_info::unique: return li.first.save != minutes{0} ? lttDaylight : lttStandard;
    case date::local_info::ambiguous: return lttAmbiguous;
    case date::local_info::nonexistent: return lttInvalid;
    }
    return lttStandard;
}

void TMvTimeProgs::TS_Valid(tmStamp_t& minTS, tmStamp_t& maxTS) const
{
    minTS = tmStamp_t{1420070400u, 0};  // 2015-01-01 00:00:00
    // Midnight after the present local day, in wall-clock seconds, so the bounds fit local stamps
    // rather than UTC ones.
    const int64_t tomorrow = DateTimeToUnixMSec(DateOf(Now()) + 1) / 1000;
    maxTS = tmStamp_t{static_cast<uint32_t>(tomorrow), 0};
}

int TMvTimeProgs::WeekDay(int64_t ts)
{
    return DayOfTheWeek(NovaTS_to_DateTime(ts));
}

// Inverse of MonthToDT for the first of a month: March 2024 is 24 * 12 + 2 = 290.
uint16_t TMvTimeProgs::DTtoMonth(TDateTime dt)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    return static_cast<uint16_t>((p.Year - 2000) * 12 + (p.Month - 1));
}

TDateTime TMvTimeProgs::MonthToDT(uint16_t n)
{
    // 290 gives year 2024 and month 3. The largest uint16_t leads to the year 7461, so EncodeDate
    // does not throw.
    return EncodeDate(2000 + n / 12, n % 12 + 1, 1);
}

uint16_t TMvTimeProgs::DT_to_OffsetMonth(TDateTime dt)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    // Years up to 2015 all count as 2015: May 2010 and May 2015 both give 16, March 2016 gives 26.
    return static_cast<uint16_t>(std::max(p.Year - 2014, 1) * 12 + (p.Month - 1));
}

uint16_t TMvTimeProgs::CalcKWfromDT(TDateTime dt)
{
    const TDateTime base = StartOfTheWeek(EncodeDate(2000, 1, 1));
    // Whole weeks between the two, counted on milliseconds so that a date-time a hair short of
    // a week boundary is not cut a week short.
    const int64_t ms = DateTimeToUnixMSec(dt) - DateTimeToUnixMSec(base);
    const int64_t weeks = (ms < 0 ? -ms : ms) / (7 * MSecsPerDay);
    // The base is Monday 1999-12-27, and the 1 makes the week of 2000-01-03 number 0. 2000-01-10
    // lies two weeks after the base and gives 1.
    return static_cast<uint16_t>(weeks - 1);
}

// Returns the Monday of week w. The added 7 answers the 1 taken off in CalcKWfromDT: week 1 is the
// base plus 14 days, 2000-01-10. Change both together.
TDateTime TMvTimeProgs::CalcDTFromKW(uint16_t w)
{
    const TDateTime base = StartOfTheWeek(EncodeDate(2000, 1, 1));
    return StartOfTheWeek(base + 7.0 * w) + 7;
}

std::string TMvTimeProgs::NovaTS_to_Str(const tmStamp_t& ts)
{
    char buf[32];
    char* e = PutDateTime(buf, ts.soc);
    return std::string(buf, e);
}

std::string TMvTimeProgs::NovaTS_to_StrMilSec(const tmStamp_t& ts)
{
    char buf[48];
    char* e = PutDateTime(buf, ts.soc);
    // The remainder keeps the value within three digits even for a fraction of a second or more.
    e = PutFraction(e, (ts.fracsec / 1000000) % 1000, 3, false);
    return std::string(buf, e);
}

std::string TMvTimeProgs::NovaTS_to_StrMicSec(const tmStamp_t& ts)
{
    char buf[48];
    char* e = PutDateTime(buf, ts.soc);
    e = PutFraction(e, (ts.fracsec / 1000) % 1000000, 6, true);
    return std::string(buf, e);
}

std::string TMvTimeProgs::NovaTS_to_StrMicSec(int64_t v, std::string_view format, const TFormatSettings& fs)
{
    const tmStamp_t ts = LinearToTS(v);
    // Formats whole seconds, so the date-time cannot round up into the next second, and appends
    // the cut microseconds. The format should therefore end with the seconds.
    return FormatDateTime(format, UnixToDateTime(ts.soc), fs) + fmt::format(".{:06d}", (ts.fracsec / 1000) % 1000000);
}

std::string TMvTimeProgs::NovaTS_to_StrNanSec(const tmStamp_t& ts)
{
    char buf[48];
    char* e = PutDateTime(buf, ts.soc);
    e = PutFraction(e, ts.fracsec % 1000000000, 9, true);
    return std::string(buf, e);
}

std::string TMvTimeProgs::NovaTS_to_Str(int64_t a, int64_t b, const TFormatSettings& fs)
{
    return fmt::format("[{} - {}]", DateTimeToStr(NovaTS_to_DateTime(a), fs), DateTimeToStr(NovaTS_to_DateTime(b), fs));
}

std::string TMvTimeProgs::TSUTC_toStr(int64_t v, const TFormatSettings& fs)
{
    const TDateTime dt = UnixToDateTime(LinearToTS(v).soc);
    // The milliseconds come from v itself, because dt was made from whole seconds.
    return FormatDateTime("dddd ", dt, fs) + DateTimeToStr(dt, fs) + fmt::format(".{:03d}", MilliOf(v));
}

// Date and time come from dt and the milliseconds from v, so both should describe the same second;
// the milliseconds of dt are not shown.
std::string TMvTimeProgs::DT_to_StrMS(TDateTime dt, int64_t v, const TFormatSettings& fs)
{
    return fmt::format("{} {}.{:03d}", DateToStr(dt, fs), TimeToStr(dt, fs), MilliOf(v));
}

// Fixed layout, independent of the user's settings, with the same division of work between dt and
// v as DT_to_StrMS.
std::string TMvTimeProgs::DT_to_FormStrMS(TDateTime dt, int64_t v)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}", p.Year, p.Month, p.Day, p.Hour, p.Min,
                       p.Sec, MilliOf(v));
}

std::string TMvTimeProgs::TwoDateAsString(TDateTime a, TDateTime b, const TFormatSettings& fs)
{
    return fmt::format("[{}-{}]", DateToStr(a, fs), DateToStr(b, fs));
}

std::string TMvTimeProgs::TwoDTAsString(TDateTime a, TDateTime b, const TFormatSettings& fs)
{
    return fmt::format("[{}-{}]", DateTimeToStr(a, fs), DateTimeToStr(b, fs));
}

// The name depends on dt alone, down to the second, so two calls within one second give the same
// name. 2024-03-05 07:08:09 gives "20240305_070809".
std::string TMvTimeProgs::FileNameDatTim(int32_t, TDateTime dt, bool, bool)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    return fmt::format("{:04d}{:02d}{:02d}_{:02d}{:02d}{:02d}", p.Year, p.Month, p.Day, p.Hour, p.Min, p.Sec);
}

std::string TMvTimeProgs::FileNameDatTim(int32_t id, int64_t v, bool sec, bool back)
{
    return FileNameDatTim(id, NovaTS_to_DateTime(v), sec, back);
}

} // namespace mv
