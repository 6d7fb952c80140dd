// Time zones for the device's clock: the zones of the system's time-zone database with their
// daylight-saving rule of a year in the form the device keeps (bias, month, week of the month,
// weekday, hour), the device's codes for weeks and weekdays, and the Lua commands that set the
// device's clock. Plain C++; no user interface.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// One switch-over: month 1..12 (0: none), week of the month 1..5 (5: the last), weekday 0 Sunday
// .. 6 Saturday, local hour and minute.
struct TTzRule {
    uint16_t Month = 0, Week = 0, DayOfWeek = 0, Hour = 0, Minute = 0;
    bool operator==(const TTzRule&) const = default;
};

// A zone: bias in minutes (local time = UTC - bias); Standarddate ends daylight saving,
// daylightDate starts it.
struct TTZI {
    int32_t Bias = 0, Standardbias = 0, Daylightbias = 0;
    TTzRule Standarddate, daylightDate;
};

struct TTimeZoneSettings {
    std::string Name, Display;
    TTZI Settings;
};

// The zone of that name in the year; false for a name the database does not know.
bool TimeZoneOf(const std::string& name, int year, TTimeZoneSettings& out);
// Every zone of the database in that year, sorted by Display without regard to case.
std::vector<TTimeZoneSettings> ReadTimeZoneList(int year);

// Device codes.
uint16_t DeviceWeekCode(uint16_t week, uint16_t month);  // 1, 7, 14, 21; 5: days of the month in 2018 - 6
uint16_t WeekFromDeviceCode(uint16_t code);
uint16_t DeviceWeekdayCode(uint16_t dayOfWeek);  // Monday 1 .. Saturday 6, Sunday 7
uint16_t WeekdayFromDeviceCode(uint16_t code);

// The device's time-zone parameters (ID, value) of a zone, in the order they are written.
std::vector<std::pair<uint32_t, int32_t>> DeviceTimeZoneParams(const TTZI& z);
// The device's zone read back from those parameters (`get` answers a parameter's value).
template <class Get>
TTZI DeviceTimeZone(Get get)
{
    TTZI z;
    z.Bias = get(4261413640u) + get(4261413639u) * 60;
    if (get(4261413638u) != 1) z.Bias = -z.Bias;
    auto rule = [&](uint32_t month, uint32_t week, uint32_t hour, uint32_t dow) {
        TTzRule r;
        r.Month = static_cast<uint16_t>(get(month));
        r.Week = WeekFromDeviceCode(static_cast<uint16_t>(get(week)));
        r.Hour = static_cast<uint16_t>(get(hour));
        r.DayOfWeek = WeekdayFromDeviceCode(static_cast<uint16_t>(get(dow)));
        return r;
    };
    z.daylightDate = rule(4261413642u, 4261413643u, 4261413644u, 4261413645u);
    z.Standarddate = rule(4261413646u, 4261413647u, 4261413648u, 4261413649u);
    return z;
}
// A zone with the device's bias and, when switch-over is on, its rules; else the last with its
// bias; -1 when none has it. With switch-over off, a zone without daylight saving comes before
// one with it. Among the zones that fit as well, `preferred` (the PC's zone) wins: the device
// tells only offset and rules. Without it the name a user recognises: "Etc/UTC" or the
// "Etc/GMT-1" form of a fixed offset, then the name of a rule ("CET", "EST5EDT"), then the first
// in list order (a city that shares offset and rules by chance, "Africa/Ceuta", only last).
int SelectTimeZone(const std::vector<TTimeZoneSettings>& list, const TTZI& device, bool switchOver,
                   const std::string& preferred = {});

// Lua commands that set the device's clock to the local time `t`: one command from firmware
// 2.2 on, else the date and then the time, both from the same time stamp.
std::string LuaSetDateTime(std::time_t t);
std::pair<std::string, std::string> LuaSetDateAndTime(std::time_t t);

} // namespace mv
