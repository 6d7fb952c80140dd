/*
 * Checks the value and text helpers of the device link (durations, name lookups, list splitting,
 * colours, object ids, time conversion) and two behaviours of a unit: its login and its local
 * time. The helpers are called directly, often with inputs on both sides of the point where the
 * result switches. The unit tests drive a TFakeComUnit on a TMvManualLoop. Tests that change
 * shared state (main loop, default password, the zone in TM) reset it at their end.
 */
#include "FakeComUnit.h"
#include "NovaComTypes.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;

TEST(NovaComTypes, NanoSecToDuration)
{
    // The unit is chosen first and the number rounded afterwards: 2999 ns stays in ns and 3000 ns
    // becomes 3 μs, but 2999999 ns reads 3000 μs, not 3 ms.
    struct TCase {
        uint64_t Ns;
        const char* Text;
    } cases[] = {
        {0, "-"},
        {2999, "2999 ns"},
        {3000, "3 \xCE\xBCs"},
        {2999999, "3000 \xCE\xBCs"},
        {3000000, "3 ms"},
        {1500000000, "1500 ms"},
        {59000000000ull, "59 Sek"},
        {60000000000ull, "1 Min"},
        {90000000000ull, "1.5 Min"},
        {5400000000000ull, "1.5 Std"},
        {86400000000000ull * 3, "3 Tage"},
    };
    for (const auto& tc : cases) EXPECT_EQ(NanoSecToDuration(tc.Ns), tc.Text) << tc.Ns;
    EXPECT_EQ(NanoSecToDuration(90000000000ull, ','), "1,5 Min");
}

TEST(NovaComTypes, LocalExtractToChar)
{
    std::string s = "ab ; cd ";
    // With a separator, the part before it keeps its trailing blank and the rest is trimmed;
    // without one, the whole text comes back trimmed and s ends up empty.
    EXPECT_EQ(LocalExtractToChar(s, ';'), "ab ");
    EXPECT_EQ(s, "cd");
    s = " x ";
    EXPECT_EQ(LocalExtractToChar(s, ';'), "x");
    EXPECT_EQ(s, "");
}

TEST(NovaComTypes, DirectKindAndNames)
{
    EXPECT_EQ(GetDirectKind("visu"), dkvisu);
    EXPECT_EQ(GetDirectKind("VISU"), dkvisu);
    EXPECT_EQ(GetDirectKind("InitSSH"), dkInitSSH);
    // Empty and unknown names both fall back to dkpara, so that result does not prove the name was
    // known.
    EXPECT_EQ(GetDirectKind(""), dkpara);
    EXPECT_EQ(GetDirectKind("xyz"), dkpara);
    EXPECT_EQ(GetDevTypeNam(devtypNovaKE), "NovaKE");
    EXPECT_EQ(GetDevTypeTyp("veltris"), devtypVeltris);
    EXPECT_EQ(GetConTypeTyp("SSH"), ctSSH);
    EXPECT_EQ(GetIpVerNam(ipverV6), "V6");
}

TEST(NovaComTypes, AddListe)
{
    TXMLRec r;
    // A trailing comma adds no empty entry, a leading one does, and blanks around an entry stay.
    r.AddListe("a,b,");
    EXPECT_EQ(r.Lst, (std::vector<std::string>{"a", "b"}));
    r.Lst.clear();
    r.AddListe(",a");
    EXPECT_EQ(r.Lst, (std::vector<std::string>{"", "a"}));
    r.Lst.clear();
    r.AddListe(" x , y");
    EXPECT_EQ(r.Lst, (std::vector<std::string>{" x ", " y"}));
}

TEST(NovaComTypes, ColourWheels)
{
    EXPECT_EQ(AlphaColVerlauf(300, 0), 0xFFFF0000u);
    EXPECT_EQ(AlphaColVerlauf(300, 300), 0xFFFF0000u);
    EXPECT_EQ(AlphaColVerlauf(300, 50), 0xFFFFFF00u);
    // 10 is a fifth of the first sixth (50 of 300), so green has climbed to 255 / 5 = 51 = 0x33.
    EXPECT_EQ(AlphaColVerlauf(300, 10), 0xFFFF3300u);
    EXPECT_EQ(AlphaColVerlauf(300, 150), 0xFF00FFFFu);
    EXPECT_EQ(GenerateAlphaColor(0), 0xFFFF0000u);
    EXPECT_EQ(GenerateAlphaColor(255), 0xFFFFFF00u);
    EXPECT_EQ(GenerateAlphaColor(510), 0xFF00FF00u);
    EXPECT_EQ(GenerateAlphaColor(1020), 0xFF0000FFu);
    // Six ramps of 255 steps end at 1530, where blue is still 2: unlike AlphaColVerlauf, this
    // wheel does not close on pure red. Beyond either end the result is opaque black.
    EXPECT_EQ(GenerateAlphaColor(1530), 0xFFFF0002u);
    EXPECT_EQ(GenerateAlphaColor(-1), 0xFF000000u);
    EXPECT_EQ(GenerateAlphaColor(1531), 0xFF000000u);
}

TEST(NovaComTypes, DataObjectIds)
{
    EXPECT_EQ(CDataObj[tc_10min_t], 0x02FFFFFFu);
    EXPECT_EQ(CDataObj[tc_osc_dta_t], 0x08FFFFFFu);
    EXPECT_EQ(CDataObj[tc_mvInputHdl_stream_t], 10000000u);
}

TEST(NovaComTypes, PostponeRunsOnTheMainLoop)
{
    TMvManualLoop loop;
    MvSetMainLoop(&loop);
    int ran = 0;
    Postpone([&] { ++ran; }, 100);
    // RunPending does not move the loop's time, so the job is not due until Advance(100).
    loop.RunPending();
    EXPECT_EQ(ran, 0);
    loop.Advance(100);
    EXPECT_EQ(ran, 1);
    // The loop is a local object; the global pointer must not outlive it.
    MvSetMainLoop(nullptr);
}

TEST(ComUnitLogin, DefaultLoginComesFromTheSetting)
{
    TMvManualLoop loop;
    SetNovaDefPassword("from-settings");
    {
        TFakeComUnit unit(loop);
        EXPECT_EQ(unit.SSHUser(), std::string(CNovaDefUser));
        EXPECT_EQ(unit.SSHPassword(), "from-settings");
        unit.SetSSHUserPass("op", "secret");
        EXPECT_EQ(unit.SSHPassword(), "secret");
    }
    ResetNovaDefPassword();
}

TEST(ComUnitTime, CorrectUTCtoLocalAppliesTheDeviceRule)
{
    TMvManualLoop loop;
    TFakeComUnit unit(loop);
    time_set_t t{};
    // sngHour counts half hours: 2 gives the 3600 s of winter, and summer time adds another 3600
    // s.
    t.tz.sngHour = 2;  // +1 h
    t.ws = {3, 25, 2, 7};   // last Sunday of March, 02:00
    t.sw = {10, 25, 3, 7};  // last Sunday of October, 03:00
    unit.SetTmeSet(t);
    struct TCase {
        uint32_t Soc;
        uint32_t Shift;
    } cases[] = {
        {1679796000, 7200},      // 2023-03-26 02:00: exactly at the start
        {1679796000 - 1, 3600},  // a second before
        {1688212800, 7200},      // July
        {1673308800, 3600},      // January
        {1698548400, 7200},      // 2023-10-29 03:00: the end is included
        {1698548400 + 1, 3600},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Soc);
        // The stamp's fraction counts 100 ns steps, so 5 comes back as 500.
        const tmStamp_t r = unit.CorrectUTCtoLocal(tmStamp_t{tc.Soc, 5});
        EXPECT_EQ(r.soc, tc.Soc + tc.Shift);
        EXPECT_EQ(r.fracsec, 500u);  // nanoseconds, no flag bits
    }
    // Weekday 0: the plain rule dates.
    t.ws.dow = 0;
    unit.SetTmeSet(t);
    // 2023-03-25 02:00, a Saturday: without a weekday the change falls on the 25th itself, not on
    // the Sunday after it.
    EXPECT_EQ(unit.CorrectUTCtoLocal(tmStamp_t{1679709600, 0}).soc, 1679709600u + 7200);
    EXPECT_EQ(unit.CorrectUTCtoLocal(tmStamp_t{1679709600 - 1, 0}).soc, 1679709600u - 1 + 3600);
}

TEST(NovaComTypes, UTCToSystemTimeInThePCZone)
{
    ASSERT_TRUE(TM.SetZoneName("Europe/Berlin"));
    const TDateTime winter = EncodeDateTime(2024, 1, 15, 12, 0, 0, 0);
    const TDateTime summer = EncodeDateTime(2024, 7, 15, 12, 0, 0, 0);
    // Times are fractions of a day in floating point; 1e-9 day allows about 0.1 ms of rounding.
    EXPECT_NEAR(UTCToSystemTime(winter), winter + 1.0 / 24, 1e-9);
    EXPECT_NEAR(UTCToSystemTime(summer), summer + 2.0 / 24, 1e-9);
    EXPECT_NEAR(UTCToSystemTime(uint32_t(1721044800)), summer + 2.0 / 24, 1e-9);  // 2024-07-15 12:00 UTC
    TM.SetZoneName("");
}
