// Time zones from the system's database in the device's form, the device's codes, the choice of
// the device's zone, and the clock commands as Lua reads them.
#include "ParaTimeZone.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>

using namespace mv;

namespace {

std::map<uint32_t, int32_t> Params(const std::string& zone)
{
    TTimeZoneSettings z;
    EXPECT_TRUE(TimeZoneOf(zone, 2026, z)) << zone;
    std::map<uint32_t, int32_t> m;
    for (const auto& [id, v] : DeviceTimeZoneParams(z.Settings)) m[id] = v;
    return m;
}

bool LuaLoads(const std::string& chunk)
{
    lua_State* L = luaL_newstate();
    const bool ok = luaL_loadstring(L, chunk.c_str()) == LUA_OK;
    lua_close(L);
    return ok;
}

} // namespace

TEST(ParaTimeZone, ZonesInTheDeviceForm)
{
    struct {
        const char* zone;
        std::vector<int32_t> want;  // sign, hours, minutes, switch, start m/w/d/h, end m/w/d/h
    } cases[] = {
        {"Europe/Berlin", {0, 1, 0, 1, 3, 25, 7, 2, 10, 25, 7, 3}},
        {"Asia/Tokyo", {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"America/New_York", {1, 5, 0, 1, 3, 7, 7, 2, 11, 1, 7, 2}},
        {"Asia/Kolkata", {0, 5, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Australia/Sydney", {0, 10, 0, 1, 10, 1, 7, 2, 4, 1, 7, 3}},
    };
    const uint32_t ids[] = {4261413638u, 4261413639u, 4261413640u, 4261413641u, 4261413642u, 4261413643u,
                            4261413645u, 4261413644u, 4261413646u, 4261413647u, 4261413649u, 4261413648u};
    for (const auto& c : cases) {
        const auto m = Params(c.zone);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(m.at(ids[i]), c.want[i]) << c.zone << " parameter " << ids[i];
    }
    TTimeZoneSettings z;
    EXPECT_FALSE(TimeZoneOf("Nowhere/Atlantis", 2026, z));
}

TEST(ParaTimeZone, DeviceCodesAndTheChosenZone)
{
    EXPECT_EQ(DeviceWeekCode(5, 3), 25);
    EXPECT_EQ(DeviceWeekCode(5, 2), 22);
    EXPECT_EQ(DeviceWeekCode(2, 3), 7);
    EXPECT_EQ(DeviceWeekCode(0, 3), 0);
    EXPECT_EQ(WeekFromDeviceCode(25), 5);
    EXPECT_EQ(WeekFromDeviceCode(13), 5);
    EXPECT_EQ(WeekFromDeviceCode(14), 3);
    EXPECT_EQ(DeviceWeekdayCode(0), 7);
    EXPECT_EQ(WeekdayFromDeviceCode(9), 0);

    const auto list = ReadTimeZoneList(2026);
    ASSERT_GT(list.size(), 100u);
    // The device's zone read back from its parameters selects a zone with the same rule.
    const auto berlin = Params("Europe/Berlin");
    const TTZI dev = DeviceTimeZone([&](uint32_t id) { return berlin.count(id) ? berlin.at(id) : 0; });
    const int i = SelectTimeZone(list, dev, true);
    ASSERT_GE(i, 0);
    EXPECT_EQ(list[size_t(i)].Settings.Bias, -60);
    EXPECT_EQ(list[size_t(i)].Settings.daylightDate.Month, 3);
    // The PC's zone where it fits the device, not the first fitting name ("Africa/Ceuta"); a PC
    // zone that does not fit leaves the first.
    const int own = SelectTimeZone(list, dev, true, "Europe/Berlin");
    ASSERT_GE(own, 0);
    EXPECT_EQ(list[size_t(own)].Name, "Europe/Berlin");
    EXPECT_EQ(SelectTimeZone(list, dev, true, "Asia/Tokyo"), i);
    EXPECT_EQ(SelectTimeZone(list, dev, true, "Etc/UTC"), i);
    // A PC whose zone does not fit: the name of the rule, not a city that shares it by chance.
    EXPECT_EQ(list[size_t(i)].Name, "CET");
    // A fixed offset: its neutral name ("Etc/GMT-1" is UTC+1), or "Etc/UTC" for no offset.
    const auto fixed = [&](int32_t bias) {
        TTZI z;
        z.Bias = bias;
        const int k = SelectTimeZone(list, z, false, "Asia/Kolkata");
        return k < 0 ? std::string() : list[size_t(k)].Name;
    };
    EXPECT_EQ(fixed(-60), "Etc/GMT-1");
    EXPECT_EQ(fixed(300), "Etc/GMT+5");
    EXPECT_EQ(fixed(0), "Etc/UTC");
    const auto us = Params("America/New_York");
    const TTZI east = DeviceTimeZone([&](uint32_t id) { return us.count(id) ? us.at(id) : 0; });
    EXPECT_EQ(list[size_t(SelectTimeZone(list, east, true, "Etc/UTC"))].Name, "EST5EDT");
    // Bias -330 without switch-over: the first zone in display order with that bias.
    TTZI india;
    india.Bias = -330;
    const int j = SelectTimeZone(list, india, false);
    ASSERT_GE(j, 0);
    for (int k = 0; k < j; ++k) EXPECT_NE(list[size_t(k)].Settings.Bias, -330);
    india.Bias = 7;
    EXPECT_EQ(SelectTimeZone(list, india, false), -1);
    // +09:30 without switch-over: Darwin, which keeps its offset, not Adelaide, which switches
    // (first in display order), not even when Adelaide is the PC's zone; with the switch-over
    // and Adelaide's rules, Adelaide.
    TTZI darwin;
    darwin.Bias = -570;
    for (const char* pc : {"", "Australia/Adelaide", "Australia/Darwin"}) {
        SCOPED_TRACE(pc);
        const int d = SelectTimeZone(list, darwin, false, pc);
        ASSERT_GE(d, 0);
        EXPECT_EQ(list[size_t(d)].Name, "Australia/Darwin");
    }
    const auto adelaide = Params("Australia/Adelaide");
    const TTZI south = DeviceTimeZone([&](uint32_t id) { return adelaide.count(id) ? adelaide.at(id) : 0; });
    const int a = SelectTimeZone(list, south, true, "Australia/Adelaide");
    ASSERT_GE(a, 0);
    EXPECT_EQ(list[size_t(a)].Name, "Australia/Adelaide");
}

TEST(ParaTimeZone, ClockCommandsLoadInLuaAndShareOneStamp)
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900, tm.tm_mon = 11, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 58;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(LuaSetDateTime(t), "uti.setDateTime(\"31.12.2026 23:59:58\")");
    EXPECT_TRUE(LuaLoads(LuaSetDateTime(t)));
    const auto [date, time] = LuaSetDateAndTime(t);
    EXPECT_EQ(date, "uti.setDate(\"31.12.2026\")");
    EXPECT_EQ(time, "uti.setTime(\"23:59:58\")");
    EXPECT_TRUE(LuaLoads(date));
    EXPECT_TRUE(LuaLoads(time));
}
