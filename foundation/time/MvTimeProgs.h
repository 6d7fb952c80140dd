// Device time stamps to linear nanosecond stamps (local and UTC), date-times and texts.
// Every caller goes through the one instance TM.
//
// Local time means the PC's time zone, taken from the OS time-zone database. A program or a
// test may pin another zone by name (SetZoneName) instead of the system's current one; the
// process's TZ is never touched.
#pragma once

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvNovaStructEnums.h"
#include "MvNovaStructTime.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace mv {

// How the PC's time zone classifies a local date-time.
enum TLocalTimeType : uint8_t { lttStandard, lttDaylight, lttAmbiguous, lttInvalid };

constexpr int64_t CNanoPerSec = 1000000000;
constexpr int64_t CNanoPerDay = 86400 * CNanoPerSec;

class TMvTimeProgs {
public:
    float UTCTZ = 0;  // kept for the record's layout; no operation reads it

    TMvTimeProgs() = default;
    explicit TMvTimeProgs(std::string_view zoneName) { SetZoneName(zoneName); }
    TMvTimeProgs(const TMvTimeProgs& o) : UTCTZ(o.UTCTZ), FZone(o.FZone.load()) {}
    TMvTimeProgs& operator=(const TMvTimeProgs& o)
    {
        UTCTZ = o.UTCTZ;
        FZone = o.FZone.load();
        return *this;
    }

    // The local zone: the pinned one, else the system's current zone (UTC when it has none).
    const date::time_zone* Zone() const;
    // Pins a zone by its database name; false (and nothing changed) for an unknown name.
    // The empty name returns to the system's zone.
    bool SetZoneName(std::string_view name);
    void SetZone(const date::time_zone* zone) { FZone = zone; }
    std::string ZoneName() const;

    // Present local date-time of the PC.
    TDateTime Now() const;

    // --- conversions between forms ---
    static int64_t TStoLinear(const tmStamp_t& ts)
    {
        return static_cast<int64_t>(ts.soc) * CNanoPerSec + ts.fracsec;
    }
    static tmStamp_t LinearToTS(int64_t v)
    {
        return tmStamp_t{static_cast<uint32_t>(v / CNanoPerSec), static_cast<uint32_t>(v % CNanoPerSec)};
    }
    static tmStamp_t TSUTC_toTS_t(int64_t v) { return LinearToTS(v); }
    static int64_t TSUTC_GetSubSecs(int64_t v) { return v % CNanoPerSec; }
    static tmStamp_t TSNormalizeUTC(const tmStamp_t& ts)
    {
        return tmStamp_t{ts.soc, (ts.fracsec & CSubSecMask) * 100};
    }
    static tmStamp_t TSNormalizeLocal(const tmStamp_t& ts, const time_tz_t& tz)
    {
        const bool dst = (ts.fracsec & CDSTMask) == CDSTMask;
        return tmStamp_t{ts.soc + static_cast<uint32_t>(UTCTimeShiftSoc(tz, dst)), (ts.fracsec & CSubSecMask) * 100};
    }
    static int32_t UTCTimeShiftSoc(const time_tz_t& tz, bool dst)
    {
        const int32_t mag = static_cast<int32_t>(tz.sngHour >> 1) * 3600 + static_cast<int32_t>(tz.min) * 60;
        return ((tz.sngHour & 1) ? -mag : mag) + (dst ? 3600 : 0);
    }
    static int32_t UTCTimeShiftSoc(const TMvTimeStamp& ts)
    {
        return static_cast<int32_t>(LinearToTS(ts.TSLoc).soc - LinearToTS(ts.TSUTC).soc);
    }
    // The path of every record read from a device file.
    static TMvTimeStamp TSFromFile(const tmStamp_t& ts, const time_tz_t& tz)
    {
        return TMvTimeStamp{static_cast<int64_t>(static_cast<uint64_t>(TStoLinear(TSNormalizeLocal(ts, tz))) &
                                                 CSoWiBitUInt64),
                            TStoLinear(TSNormalizeUTC(ts))};
    }
    int64_t TSLocal_toUTC(int64_t local) const;
    TMvTimeStamp DT_To_MvTimeStamp(TDateTime dt) const;
    static TMvTimeStamp Tornet_To_MvTimeStamp(const TTornet100Time& t);
    static tmStamp_t DT_to_MvTimStamp_t(TDateTime dt);
    static int64_t DT_to_MvTimStamp_l(TDateTime dt) { return TStoLinear(DT_to_MvTimStamp_t(dt)); }
    int64_t DT_to_NovaTS_l(TDateTime dt) const;
    static TDateTime NovaTS_to_DateTime(const tmStamp_t& ts);
    static TDateTime NovaTS_to_DateTime(int64_t v) { return NovaTS_to_DateTime(LinearToTS(v)); }
    static int64_t AddNSToDT(TDateTime dt, uint64_t ns);
    static int64_t AddMicSecToDT(TDateTime dt, uint32_t us) { return AddNSToDT(dt, static_cast<uint64_t>(us) * 1000); }
    TDateTime LocalDTToUTC(TDateTime dt) const;
    TDateTime LocalDTToUTC(TDateTime dt, bool dst) const;
    static TDateTime LocalDTToUTC(TDateTime dt, int32_t minutes, bool dst);
    TLocalTimeType LocalTimeType(TDateTime dt) const;
    void TS_Valid(tmStamp_t& minTS, tmStamp_t& maxTS) const;

    // --- arithmetic on linear stamps ---
    static int64_t NanoSecsBetween(int64_t a, int64_t b) { return a > b ? a - b : b - a; }
    static int64_t MicSecsBetween(int64_t a, int64_t b) { return NanoSecsBetween(a, b) / 1000; }
    static int64_t MilliSecsBetween(int64_t a, int64_t b) { return NanoSecsBetween(a, b) / 1000000; }
    static int64_t SecondsBetween(int64_t a, int64_t b) { return NanoSecsBetween(a, b) / CNanoPerSec; }
    static double DateTimeBetween(int64_t a, int64_t b)
    {
        return static_cast<double>(MicSecsBetween(a, b)) / 86400000000.0;
    }
    static int64_t IncNSecs(int64_t ts, int64_t ns) { return ts + ns; }
    static int64_t IncSecs(int64_t ts, int32_t s) { return ts + static_cast<int64_t>(s) * CNanoPerSec; }
    static int64_t StartOfTheDay(int64_t ts) { return ts / CNanoPerDay * CNanoPerDay; }
    static int64_t EndOfTheDay(int64_t ts) { return StartOfTheDay(ts) + CNanoPerDay - 1; }
    static int64_t SecondOfTheDay(int64_t ts) { return (ts / CNanoPerSec) % 86400; }
    static int64_t DayNum(int64_t ts) { return (ts / CNanoPerSec) / 86400; }
    static int WeekDay(int64_t ts);

    // --- comparisons of normalised device stamps ---
    static int CompareTS_t(const tmStamp_t& a, const tmStamp_t& b)
    {
        if (a.soc != b.soc) return a.soc < b.soc ? -1 : 1;
        if (a.fracsec != b.fracsec) return a.fracsec < b.fracsec ? -1 : 1;
        return 0;
    }
    static tmStamp_t MaxTS_t(const tmStamp_t& a, const tmStamp_t& b) { return CompareTS_t(a, b) == 1 ? a : b; }
    static tmStamp_t EnsureRangeTS_t(const tmStamp_t& ts, const tmStamp_t& lo, const tmStamp_t& hi)
    {
        if (CompareTS_t(ts, lo) < 0) return lo;
        if (CompareTS_t(ts, hi) > 0) return hi;
        return ts;
    }

    // --- months (January 2000 = 0) and weeks ---
    static uint16_t DTtoMonth(TDateTime dt);
    static TDateTime MonthToDT(uint16_t n);
    static uint16_t DT_to_OffsetMonth(TDateTime dt);
    static uint16_t NovaTS_to_OffsetMonth(const tmStamp_t& ts) { return DT_to_OffsetMonth(NovaTS_to_DateTime(ts)); }
    static uint16_t CalcKWfromDT(TDateTime dt);
    static TDateTime CalcDTFromKW(uint16_t w);

    // --- texts ---
    static std::string NovaTS_to_Str(const tmStamp_t& ts);
    static std::string NovaTS_to_Str(int64_t v) { return NovaTS_to_Str(LinearToTS(v)); }
    static std::string NovaTS_to_StrMilSec(const tmStamp_t& ts);
    static std::string NovaTS_to_StrMilSec(int64_t v) { return NovaTS_to_StrMilSec(LinearToTS(v)); }
    static std::string NovaTS_to_StrMicSec(const tmStamp_t& ts);
    static std::string NovaTS_to_StrMicSec(int64_t v) { return NovaTS_to_StrMicSec(LinearToTS(v)); }
    static std::string NovaTS_to_StrMicSec(int64_t v, std::string_view format,
                                           const TFormatSettings& fs = UserFormatSettings());
    static std::string NovaTS_to_StrNanSec(const tmStamp_t& ts);
    static std::string NovaTS_to_StrNanSec(int64_t v) { return NovaTS_to_StrNanSec(LinearToTS(v)); }
    static std::string NovaTS_to_Str(int64_t a, int64_t b, const TFormatSettings& fs = UserFormatSettings());
    static std::string TSUTC_toStr(int64_t v, const TFormatSettings& fs = UserFormatSettings());
    static std::string DT_to_StrMS(TDateTime dt, int64_t v, const TFormatSettings& fs = UserFormatSettings());
    static std::string DT_to_FormStrMS(TDateTime dt, int64_t v);
    static std::string TwoDateAsString(TDateTime a, TDateTime b, const TFormatSettings& fs = UserFormatSettings());
    static std::string TwoDTAsString(TDateTime a, TDateTime b, const TFormatSettings& fs = UserFormatSettings());
    static std::string FileNameDatTim(int32_t id, TDateTime dt, bool sec = false, bool back = false);
    static std::string FileNameDatTim(int32_t id, int64_t v, bool sec = false, bool back = false);

private:
    // Seconds east of UTC in force at a local wall-clock second, with the choice for ambiguous
    // times; a time inside a gap takes the offset in force before the gap.
    int64_t LocalOffsetSec(int64_t localSec, bool dst) const;

    std::atomic<const date::time_zone*> FZone{nullptr};
};

extern TMvTimeProgs TM;

} // namespace mv
