/*
 * Turns the zones of the time-zone database into a bias and two switch-over rules for one year,
 * and encodes such a zone as the device's numbers. TimeZoneOf walks the offset changes of the
 * year, RuleAt puts a change into rule form, and ReadTimeZoneList gathers the sorted list.
 * DeviceTimeZoneParams encodes a chosen zone; what is read back goes to SelectTimeZone, which
 * looks for the matching entry. The index it returns holds only for the list passed in.
 */
#include "ParaTimeZone.h"

#include "LuaText.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace mv {

namespace mv_paratimezone_detail {

using namespace std::chrono;

// The switch-over at `when` (UTC) as a rule in the local time that was in force before it.
TTzRule RuleAt(date::sys_seconds when, seconds offsetBefore)
{
    // A rule names the clock time at which the old offset still held: 01:00 UTC with two hours
    // before the change gives 03:00, not 02:00. Day and weekday come from the shifted time too, as
    // they can differ from those in UTC.
    const auto local = when + offsetBefore;
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<seconds> hms{local - day};
    TTzRule r;
    r.Month = static_cast<uint16_t>(static_cast<unsigned>(ymd.month()));
    const unsigned d = static_cast<unsigned>(ymd.day());
    const unsigned last = static_cast<unsigned>(date::year_month_day_last{ymd.year(), date::month_day_last{ymd.month()}}.day());
    // A day among the last seven of its month counts as week 5, even when it is only the fourth of
    // its weekday: with 31 days, the 25th gives 5 (32 > 31) and the 24th gives 4.
    r.Week = static_cast<uint16_t>(d + 7 > last ? 5 : (d - 1) / 7 + 1);
    r.DayOfWeek = static_cast<uint16_t>(date::weekday{day}.c_encoding());
    r.Hour = static_cast<uint16_t>(hms.hours().count());
    r.Minute = static_cast<uint16_t>(hms.minutes().count());
    return r;
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    // std::tolower is undefined for negative values, so the bytes are taken as unsigned.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

std::string LocalStamp(std::time_t t, const char* pattern)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    // Room for 31 characters and the terminator; the longest pattern passed here yields 19.
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, &tm);
    return buf;
}

} // namespace mv_paratimezone_detail

using namespace mv_paratimezone_detail;

bool TimeZoneOf(const std::string& name, int year, TTimeZoneSettings& out)
{
    const date::time_zone* tz = nullptr;
    try {
        tz = date::locate_zone(name);
    } catch (const std::exception&) {
        return false;
    }
    // Cleared only once the name is known: on false the caller's object stays as it was, and on
    // success no old rule survives in it.
    out = TTimeZoneSettings{};
    out.Name = name;
    const auto begin = date::sys_days{date::year{year} / 1 / 1};
    const auto end = date::sys_days{date::year{year + 1} / 1 / 1};
    date::sys_info info = tz->get_info(begin);
    // Standard time: the offset of a period without saving in the year (the first one's, else).
    seconds standard = info.offset - duration_cast<seconds>(info.save);
    // Goes from one offset period to the next; a change exactly at the start of the following year
    // no longer counts.
    for (auto t = date::sys_seconds{begin}; t < end && info.end < end;) {
        const date::sys_info next = tz->get_info(info.end);
        const seconds before = info.offset;
        // Only a change into or out of saving makes a rule, and a later one of the same kind
        // replaces the earlier. Where the year begins within saving, as in the south, the end is
        // met first.
        if (next.save != minutes{0} && info.save == minutes{0}) {
            out.Settings.daylightDate = RuleAt(info.end, before);
            standard = info.offset;
        } else if (next.save == minutes{0} && info.save != minutes{0}) {
            out.Settings.Standarddate = RuleAt(info.end, before);
            standard = next.offset;
        }
        t = info.end;
        info = next;
    }
    // Only a rule with both switch-overs counts; a zone that changed its offset once has none.
    if (out.Settings.daylightDate.Month == 0 || out.Settings.Standarddate.Month == 0)
        out.Settings.daylightDate = out.Settings.Standarddate = TTzRule{};
    out.Settings.Bias = static_cast<int32_t>(-standard.count() / 60);
    out.Settings.Daylightbias = out.Settings.daylightDate.Month ? -60 : 0;
    const int32_t m = -out.Settings.Bias;
    // The sign is written apart because quotient and remainder both carry it: m = -210 gives -3
    // and -30, shown as -03:30.
    out.Display = fmt::format("(UTC{}{:02}:{:02}) {}", m < 0 ? '-' : '+', std::abs(m) / 60, std::abs(m) % 60, name);
    return true;
}

std::vector<TTimeZoneSettings> ReadTimeZoneList(int year)
{
    std::vector<TTimeZoneSettings> list;
    for (const date::time_zone& z : date::get_tzdb().zones) {
        TTimeZoneSettings s;
        if (TimeZoneOf(std::string(z.name()), year, s)) list.push_back(std::move(s));
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const TTimeZoneSettings& a, const TTimeZoneSettings& b) { return LessNoCase(a.Display, b.Display); });
    return list;
}

uint16_t DeviceWeekCode(uint16_t week, uint16_t month)
{
    switch (week) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 7;
    case 3: return 14;
    case 4: return 21;
    default: {
        // Checked first, as a month outside 1..12 has no last day. The fixed year is not a leap
        // year, so February gives 28 - 6 = 22; October gives 25.
        if (month < 1 || month > 12) return 0;
        const date::year_month_day_last last{date::year{2018}, date::month_day_last{date::month{month}}};
        return static_cast<uint16_t>(static_cast<unsigned>(last.day()) - 6);
    }
    }
}

uint16_t WeekFromDeviceCode(uint16_t code)
{
    switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 7: return 2;
    case 14: return 3;
    case 21: return 4;
    // Takes 22, 24 and 25, the last-week codes of months with 28, 30 and 31 days, and also any
    // unknown code.
    default: return 5;
    }
}

// Sunday is 0 in a rule and 7 on the device; numbers outside 1..6 become Sunday in both
// directions.
uint16_t DeviceWeekdayCode(uint16_t dayOfWeek) { return dayOfWeek >= 1 && dayOfWeek <= 6 ? dayOfWeek : 7; }
uint16_t WeekdayFromDeviceCode(uint16_t code) { return code >= 1 && code <= 6 ? code : 0; }

std::vector<std::pair<uint32_t, int32_t>> DeviceTimeZoneParams(const TTZI& z)
{
    std::vector<std::pair<uint32_t, int32_t>> p;
    const TTzRule& e = z.Standarddate;
    const TTzRule& s = z.daylightDate;
    // One month decides for both rules, since TimeZoneOf sets or clears them together. Without
    // this test the weekday 0 of an empty rule would be written as 7.
    const bool dst = e.Month != 0;
    p.emplace_back(4261413641u, dst ? 1 : 0);
    // A zone without daylight saving writes zeros for both rules.
    p.emplace_back(4261413646u, dst ? e.Month : 0);
    p.emplace_back(4261413649u, dst ? DeviceWeekdayCode(e.DayOfWeek) : 0);
    p.emplace_back(4261413647u, dst ? DeviceWeekCode(e.Week, e.Month) : 0);
    p.emplace_back(4261413648u, dst ? e.Hour : 0);
    p.emplace_back(4261413642u, dst ? s.Month : 0);
    p.emplace_back(4261413645u, dst ? DeviceWeekdayCode(s.DayOfWeek) : 0);
    p.emplace_back(4261413643u, dst ? DeviceWeekCode(s.Week, s.Month) : 0);
    p.emplace_back(4261413644u, dst ? s.Hour : 0);
    // Sign and amount go separately: bias -570 is written as 0, 9 and 30, and DeviceTimeZone
    // computes 30 + 9 * 60 and negates it.
    p.emplace_back(4261413638u, z.Bias <= 0 ? 0 : 1);
    p.emplace_back(4261413639u, std::abs(z.Bias / 60));
    p.emplace_back(4261413640u, std::abs(z.Bias % 60));
    return p;
}

namespace mv_paratimezone_detail {

// How well a user recognises a zone's name, lower is better: the neutral form of a fixed offset
// ("Etc/UTC", "Etc/GMT-1"), then the names of a rule ("CET", "EET", "EST5EDT"); a city of some
// place that shares the offset by chance ("Africa/Ceuta") comes last.
int ZoneNameRank(const std::string& name)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name == "Etc/UTC") return 0;
    // The length is tested before name[7] and name[8] are read. "Etc/GMT-14" ranks 0, while
    // "Etc/GMT+0" fails on its zero and ranks 2.
    if (name.size() > 8 && name.rfind("Etc/GMT", 0) == 0 && (name[7] == '+' || name[7] == '-') && name[8] != '0' &&
        std::all_of(name.begin() + 8, name.end(), digit))
        return 0;
    const bool ruleName = name.size() >= 3 && name.size() <= 7 && std::all_of(name.begin(), name.end(), [&](char c) {
        return (c >= 'A' && c <= 'Z') || digit(c);
    });
    return ruleName ? 1 : 2;
}

} // namespace mv_paratimezone_detail

int SelectTimeZone(const std::vector<TTimeZoneSettings>& list, const TTZI& device, bool switchOver,
                   const std::string& preferred)
{
    // A device without switch-over keeps its offset all year: a zone that switches (Adelaide
    // beside Darwin) would say otherwise, so it is taken only when no zone of that offset stays.
    int sel = -1, best = -1, bestRank = 9;
    for (size_t i = 0; i < list.size(); ++i) {
        const TTZI& z = list[i].Settings;
        if (z.Bias != device.Bias) continue;
        // The fallback, which counts only when switch-over is on and no zone of this bias has both
        // rules.
        sel = static_cast<int>(i);
        // Minute is not compared: it is not among the device's parameters, so a zone read back has
        // 0 there.
        auto same = [](const TTzRule& a, const TTzRule& b) {
            return a.Month == b.Month && a.Week == b.Week && a.Hour == b.Hour && a.DayOfWeek == b.DayOfWeek;
        };
        if (!switchOver || (same(z.Standarddate, device.Standarddate) && same(z.daylightDate, device.daylightDate))) {
            const bool switches = !switchOver && z.Standarddate.Month != 0;
            const bool isPreferred = !preferred.empty() && list[i].Name == preferred;
            // Zones that stay get -1 to 2, zones that switch 3 to 6, so even a preferred zone that
            // switches loses to one that stays.
            const int rank = (switches ? 4 : 0) + (isPreferred ? -1 : ZoneNameRank(list[i].Name));
            if (rank < bestRank) {
                best = static_cast<int>(i);
                bestRank = rank;
            }
        }
    }
    return best >= 0 ? best : sel;
}

std::string LuaSetDateTime(std::time_t t)
{
    return "uti.setDateTime(" + LuaStringLiteral(LocalStamp(t, "%d.%m.%Y %H:%M:%S")) + ")";
}

std::pair<std::string, std::string> LuaSetDateAndTime(std::time_t t)
{
    // Two readings of the clock could fall on either side of midnight and pair the old date with
    // the new time.
    return {"uti.setDate(" + LuaStringLiteral(LocalStamp(t, "%d.%m.%Y")) + ")",
            "uti.setTime(" + LuaStringLiteral(LocalStamp(t, "%H:%M:%S")) + ")"};
}

} // namespace mv
