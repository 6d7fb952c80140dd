/*
 * Pins down the time arithmetic of TMvTimeProgs with worked numbers. Times appear in three forms:
 * the device pair tmStamp_t of 32-bit seconds and a fraction, a linear 64-bit count of nanoseconds
 * since 1970, and TDateTime, which counts days. The first tests use the shared object TM for
 * conversions that need no named zone. The TimeZoneTest cases set a zone on an object of their own
 * before they convert local time, so TM keeps its zone.
 */
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

constexpr uint32_t C20230504_101112 = 1683195072;  // 2023-05-04 10:11:12 UTC, a Thursday

// The last argument is milliseconds, the finest step these tests put into a TDateTime.
TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0, int z = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, z);
}

// Comparing text instead of the date-time itself keeps tiny rounding differences in the day
// fraction from failing a check, and a failure prints a readable time. The invariant settings make
// the text independent of the machine's regional format.
std::string Show(TDateTime dt)
{
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt, TFormatSettings::Invariant());
}

} // namespace

TEST(TimeProgs, LinearAndDeviceForms)
{
    EXPECT_EQ(TM.TStoLinear({0, 999999999}), 999999999);
    const tmStamp_t one = TM.LinearToTS(1000000000);
    EXPECT_EQ(one.soc, 1u);
    EXPECT_EQ(one.fracsec, 0u);
    EXPECT_EQ(TM.TSUTC_GetSubSecs(1700000000123456789), 123456789);
    // Seconds beyond 32 bits wrap when turned back.
    EXPECT_EQ(TM.LinearToTS((int64_t{1} << 32) * CNanoPerSec + 7).soc, 0u);
    // The seconds must be widened to 64 bits before the multiplication. The largest product, about
    // 4.29e18, still fits into a signed 64-bit number.
    EXPECT_EQ(TM.TStoLinear({0xFFFFFFFFu, 0}), int64_t{0xFFFFFFFF} * CNanoPerSec);
}

// The device fraction counts steps of 100 ns in its low 24 bits; the bits above must be masked off
// first. 0x80000005 leaves 5, which gives 500 ns. The largest count gives 1677721500 ns, more than
// a second, and this is not carried: soc stays 42 for each case.
TEST(TimeProgs, NormalizeIgnoresFlagAndBits24To30)
{
    struct Case { uint32_t frac; uint32_t ns; };
    const Case cases[] = {
        {0xFF000001, 100},         // all high bits set
        {0x7F000001, 100},         // bits 24-30 only
        {0x80000005, 500},         // daylight flag
        {0x00FFFFFF, 1677721500},  // largest count
        {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TM.TSNormalizeUTC({42, c.frac}).fracsec, c.ns) << std::hex << c.frac;
        EXPECT_EQ(TM.TSNormalizeUTC({42, c.frac}).soc, 42u);
        // Just the fraction is compared, because the daylight flag in some of these cases also
        // moves the local seconds.
        EXPECT_EQ(TM.TSNormalizeLocal({42, c.frac}, {0, 0}).fracsec, c.ns);
    }
}

TEST(TimeProgs, ZoneOffsetOfDeviceSetting)
{
    // The lowest bit of sngHour is the sign, set for west, and the bits above it are the hours. So
    // 5 means west and 5 / 2 = 2 hours; with 30 minutes that is -(7200 + 1800) = -9000 seconds.
    // Daylight saving adds 3600 on either side of UTC, which makes it -5400.
    struct Case { uint16_t sngHour, min; bool dst; int32_t secs; };
    const Case cases[] = {
        {5, 30, false, -9000},   // sign bit set, 2 hours, 30 minutes: west
        {5, 30, true, -5400},
        {2, 0, false, 3600},     // one hour east
        {2, 0, true, 7200},
        {0, 0, false, 0},
        {0, 0, true, 3600},
        {7, 30, false, -12600},  // 3:30 west
        {11, 0, true, -14400},
        {18, 0, false, 32400},   // 9 hours east
    };
    for (const Case& c : cases)
        EXPECT_EQ(TM.UTCTimeShiftSoc(time_tz_t{c.sngHour, c.min}, c.dst), c.secs) << c.sngHour << "/" << c.min;
}

TEST(TimeProgs, FileStampWorkedExample)
{
    // The fraction word gives 500 ns and the daylight flag. Zone hour word 2 is one hour east, so
    // local time is 3600 + 3600 = 7200 seconds ahead.
    const TMvTimeStamp ts = TM.TSFromFile({1700000000, 0x80000005}, {2, 0});
    EXPECT_EQ(ts.TSUTC, 1700000000000000500);
    EXPECT_EQ(ts.TSLoc, 1700007200000000500);
    // This overload needs no zone setting: it gets the offset back from the distance between the
    // local and the UTC value.
    EXPECT_EQ(TM.UTCTimeShiftSoc(ts), 7200);

    // Without the flag only the zone counts; a west zone takes seconds off.
    const TMvTimeStamp w = TM.TSFromFile({1700000000, 0x00000005}, {5, 30});
    EXPECT_EQ(w.TSLoc, (1700000000 - 9000) * CNanoPerSec + 500);
    // Local seconds wrap in 32 bits as the device word does.
    EXPECT_EQ(TM.TSNormalizeLocal({100, 0}, {3, 0}).soc, static_cast<uint32_t>(100 - 3600));
}

TEST(TimeProgs, CompareIsUnsigned)
{
    // Seconds decide first and the fraction breaks a tie. 0x80000000 would be negative as a signed
    // number and sort before 1, so the comparison has to stay unsigned.
    struct Case { tmStamp_t a, b; int r; };
    const Case cases[] = {
        {{0x80000000u, 0}, {1, 0}, 1},
        {{1, 0}, {0x80000000u, 0}, -1},
        {{5, 10}, {5, 9}, 1},
        {{5, 9}, {5, 10}, -1},
        {{5, 9}, {5, 9}, 0},
        {{4, 999999999}, {5, 0}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(TM.CompareTS_t(c.a, c.b), c.r) << c.a.soc << " " << c.b.soc;
    EXPECT_EQ(TM.MaxTS_t({0x80000000u, 0}, {1, 0}).soc, 0x80000000u);
    EXPECT_EQ(TM.MaxTS_t({1, 0}, {1, 0}).soc, 1u);
    EXPECT_EQ(TM.EnsureRangeTS_t({1, 0}, {2, 0}, {9, 0}).soc, 2u);
    // Read as signed, this value would be below the lower bound and come back as 2; unsigned it
    // lies above the upper bound and is held at 9.
    EXPECT_EQ(TM.EnsureRangeTS_t({0xF0000000u, 0}, {2, 0}, {9, 0}).soc, 9u);
    EXPECT_EQ(TM.EnsureRangeTS_t({5, 0}, {2, 0}, {9, 0}).soc, 5u);
}

TEST(TimeProgs, FixedTexts)
{
    EXPECT_EQ(TM.NovaTS_to_StrNanSec(tmStamp_t{0, 5}), "1970-01-01 00:00:00.000.000.005");
    // The fraction is cut, not rounded, in the shorter texts: 345678901 ns shows as .345.678,
    // where rounding would give .679.
    const tmStamp_t ts{C20230504_101112, 345678901};
    EXPECT_EQ(TM.NovaTS_to_Str(ts), "2023-05-04 10:11:12");
    EXPECT_EQ(TM.NovaTS_to_StrMilSec(ts), "2023-05-04 10:11:12.345");
    EXPECT_EQ(TM.NovaTS_to_StrMicSec(ts), "2023-05-04 10:11:12.345.678");
    EXPECT_EQ(TM.NovaTS_to_StrNanSec(ts), "2023-05-04 10:11:12.345.678.901");
    const int64_t v = TM.TStoLinear(ts);
    EXPECT_EQ(TM.NovaTS_to_StrMilSec(v), "2023-05-04 10:11:12.345");
    EXPECT_EQ(TM.NovaTS_to_Str(TM.TStoLinear({0xFFFFFFFFu, 0})), "2106-02-07 06:28:15");
    EXPECT_EQ(TM.FileNameDatTim(0, v), "20230504_101112");
    // The date and time come from the TDateTime, the milliseconds from the linear value: the first
    // argument has none, yet .345 is shown.
    EXPECT_EQ(TM.DT_to_FormStrMS(DT(2023, 5, 4, 10, 11, 12), v), "2023-05-04 10:11:12.345");
}

TEST(TimeProgs, RegionalTexts)
{
    const TFormatSettings de = TFormatSettings::German();
    const int64_t v = TM.TStoLinear({C20230504_101112, 345678901});
    // Here the six digits follow one dot, unlike the fixed form above, which puts a dot between
    // groups of three.
    EXPECT_EQ(TM.NovaTS_to_StrMicSec(v, "dd.mm.yyyy hh:nn:ss", de), "04.05.2023 10:11:12.345678");
    EXPECT_EQ(TM.TSUTC_toStr(v, de), "Donnerstag 04.05.2023 10:11:12.345");
    EXPECT_EQ(TM.DT_to_StrMS(DT(2023, 5, 4, 10, 11, 12), v, de), "04.05.2023 10:11:12.345");
    EXPECT_EQ(TM.TwoDateAsString(DT(2023, 5, 4, 9), DT(2023, 5, 5), de), "[04.05.2023-05.05.2023]");
    // The date-and-time form leaves out a time of midnight exactly.
    EXPECT_EQ(TM.TwoDTAsString(DT(2023, 5, 4, 9, 1, 2), DT(2023, 5, 5), de), "[04.05.2023 09:01:02-05.05.2023]");
    EXPECT_EQ(TM.NovaTS_to_Str(v, v + 3600 * CNanoPerSec, de), "[04.05.2023 10:11:12 - 04.05.2023 11:11:12]");
}

TEST(TimeProgs, DayArithmetic)
{
    // The end of a day is its last nanosecond, not the start of the next day, so the distance is
    // CNanoPerDay - 1. The values around CNanoPerDay catch a day boundary that is off by one.
    for (int64_t ts : {int64_t{0}, int64_t{1}, CNanoPerDay - 1, CNanoPerDay, int64_t{1700000000123456789}}) {
        EXPECT_EQ(TM.EndOfTheDay(ts) - TM.StartOfTheDay(ts), 86399999999999) << ts;
        EXPECT_LE(TM.StartOfTheDay(ts), ts);
        EXPECT_GE(TM.EndOfTheDay(ts), ts);
    }
    const int64_t v = TM.TStoLinear({C20230504_101112, 5});
    EXPECT_EQ(TM.SecondOfTheDay(v), 10 * 3600 + 11 * 60 + 12);
    EXPECT_EQ(TM.DayNum(v), C20230504_101112 / 86400);
    EXPECT_EQ(TM.WeekDay(v), 4);  // Thursday
    EXPECT_EQ(TM.WeekDay(0), 4);  // 1970-01-01 was a Thursday too
    // Days run from Monday as 1 to Sunday as 7. Three days after the Thursday of 1970-01-01 is a
    // Sunday, which must give 7 and not 0.
    EXPECT_EQ(TM.WeekDay(3 * CNanoPerDay + 5), 7);
    EXPECT_EQ(TM.NanoSecsBetween(5, 2), 3);
    EXPECT_EQ(TM.NanoSecsBetween(2, 5), 3);
    // The distances ignore the order of the arguments and count whole units: 2999999 ns is 2 ms,
    // and one nanosecond short of 10 seconds is 9.
    EXPECT_EQ(TM.MilliSecsBetween(0, 2999999), 2);
    EXPECT_EQ(TM.SecondsBetween(CNanoPerSec * 10, 1), 9);
    EXPECT_DOUBLE_EQ(TM.DateTimeBetween(0, CNanoPerDay / 2), 0.5);
    EXPECT_EQ(TM.IncSecs(0, -2), -2 * CNanoPerSec);
}

TEST(TimeProgs, DateTimeConversions)
{
    // Limited to 2000 .. 2030; milliseconds kept.
    EXPECT_EQ(TM.NovaTS_to_Str(TM.DT_to_MvTimStamp_t(DT(1999, 6, 1))), "2000-01-01 00:00:00");
    // Comparisons with NaN are false, so a limit check by comparison alone would let it through.
    // It has to end at the lower limit.
    EXPECT_EQ(TM.NovaTS_to_Str(TM.DT_to_MvTimStamp_t(std::nan(""))), "2000-01-01 00:00:00");
    EXPECT_EQ(TM.NovaTS_to_Str(TM.DT_to_NovaTS_l(std::nan(""))), "2000-01-01 00:00:00");
    EXPECT_EQ(TM.NovaTS_to_Str(TM.DT_to_MvTimStamp_t(DT(2044, 6, 1))), "2030-01-01 00:00:00");
    const tmStamp_t t = TM.DT_to_MvTimStamp_t(DT(2023, 5, 4, 10, 11, 12, 999));
    EXPECT_EQ(t.soc, C20230504_101112);
    EXPECT_EQ(t.fracsec, 999000000u);
    EXPECT_EQ(TM.NovaTS_to_Str(TM.DT_to_NovaTS_l(DT(1999, 12, 31, 23))), "2000-01-01 00:00:00");
    EXPECT_EQ(TM.DT_to_NovaTS_l(DT(2023, 5, 4, 10, 11, 12, 345)), TM.TStoLinear({C20230504_101112, 345000000}));
    // Far future is held at the start of tomorrow.
    EXPECT_LE(TM.DT_to_NovaTS_l(DT(2200, 1, 1)), TM.DT_to_MvTimStamp_l(TM.Now() + 2) + 2 * CNanoPerDay);

    // The milliseconds are cut: 345999999 ns must not show as .346.
    EXPECT_EQ(Show(TM.NovaTS_to_DateTime(tmStamp_t{C20230504_101112, 345999999})), "2023-05-04 10:11:12.345");
    // The date-time's own milliseconds are dropped, the nanoseconds added whole.
    EXPECT_EQ(TM.AddNSToDT(DT(2023, 5, 4, 10, 11, 12, 500), 250), int64_t{C20230504_101112} * CNanoPerSec + 250);
    EXPECT_EQ(TM.AddMicSecToDT(DT(2023, 5, 4, 10, 11, 12), 1500000), int64_t{C20230504_101112 + 1} * CNanoPerSec + 500000000);
    // The offset is in minutes east of UTC, and true takes off another hour: 12:00 less 60 and 60
    // minutes is 10:00. A west offset of -210 adds 3:30.
    EXPECT_EQ(Show(TM.LocalDTToUTC(DT(2023, 5, 4, 12), 60, true)), "2023-05-04 10:00:00.000");
    EXPECT_EQ(Show(TM.LocalDTToUTC(DT(2023, 5, 4, 12), -210, false)), "2023-05-04 15:30:00.000");

    // Older bus devices: seconds since 1990, zone in quarter hours.
    const TMvTimeStamp tor = TM.Tornet_To_MvTimeStamp(TTornet100Time{0, 12345, 4, 1});
    // The fraction counts 100 ns steps, as the value 7 below gives 700. 12345 steps would be
    // 1234500 ns, but the result is held at 999999.
    EXPECT_EQ(tor.TSUTC, int64_t{631152000} * CNanoPerSec + 999999);
    // Zone 4 is four quarter hours, 3600 seconds, and the flag adds 3600 more. A zone of -2 takes
    // off 1800.
    EXPECT_EQ(tor.TSLoc, int64_t{631152000 + 3600 + 3600} * CNanoPerSec + 999999);
    EXPECT_EQ(TM.Tornet_To_MvTimeStamp(TTornet100Time{10, 7, -2, 0}).TSLoc, int64_t{631152010 - 1800} * CNanoPerSec + 700);
}

TEST(TimeProgs, MonthsAndWeeks)
{
    // The number is twelve times the year's distance from 2014 plus the month counted from 0: May
    // 2023 gives 9 * 12 + 4 = 112. Years before 2015 count as 2015, so July 2010 gives 12 + 6 =
    // 18, and January 2014 and January 2015 share the number 12.
    struct Case { TDateTime dt; uint16_t offsetMonth; };
    const Case cases[] = {
        {DT(2014, 1, 1), 12}, {DT(2015, 1, 1), 12}, {DT(2015, 12, 31), 23},
        {DT(2016, 1, 1), 24}, {DT(2010, 7, 1), 18}, {DT(2023, 5, 4), 9 * 12 + 4},
    };
    for (const Case& c : cases) EXPECT_EQ(TM.DT_to_OffsetMonth(c.dt), c.offsetMonth) << Show(c.dt);
    EXPECT_EQ(TM.NovaTS_to_OffsetMonth({C20230504_101112, 0}), 9 * 12 + 4);

    EXPECT_EQ(TM.DTtoMonth(DT(2000, 1, 31)), 0);
    EXPECT_EQ(TM.DTtoMonth(DT(2023, 5, 4)), 23 * 12 + 4);
    EXPECT_EQ(Show(TM.MonthToDT(23 * 12 + 4)), "2023-05-01 00:00:00.000");
    // Going from number to date to number must lose nothing; 11 and 12 straddle a change of year.
    // The other direction loses the day, since MonthToDT returns the first of the month.
    for (uint16_t n : {0, 1, 11, 12, 287}) EXPECT_EQ(TM.DTtoMonth(TM.MonthToDT(n)), n);

    // Week 0 is the week of Monday 2000-01-03; weeks count whole weeks from 1999-12-27 less one.
    EXPECT_EQ(TM.CalcKWfromDT(DT(2000, 1, 3)), 0);
    EXPECT_EQ(TM.CalcKWfromDT(DT(2000, 1, 9, 23, 59)), 0);
    EXPECT_EQ(TM.CalcKWfromDT(DT(2000, 1, 10)), 1);
    EXPECT_EQ(Show(TM.CalcDTFromKW(0)), "2000-01-03 00:00:00.000");
    EXPECT_EQ(Show(TM.CalcDTFromKW(TM.CalcKWfromDT(DT(2023, 5, 4, 10)))), "2023-05-01 00:00:00.000");
}

// GoogleTest builds a new fixture for each test, so a zone set on tp ends with that test.
class TimeZoneTest : public ::testing::Test {
protected:
    TMvTimeProgs tp;
    // ASSERT_TRUE can stand only in a function returning void, so Pin must stay one. A failure
    // ends Pin itself, not the test that called it.
    void Pin(const char* zone) { ASSERT_TRUE(tp.SetZoneName(zone)) << zone; }
};

TEST_F(TimeZoneTest, PinningByName)
{
    EXPECT_FALSE(tp.SetZoneName("Nowhere/Atlantis"));
    Pin("Europe/Berlin");
    EXPECT_EQ(tp.ZoneName(), "Europe/Berlin");
    EXPECT_FALSE(tp.SetZoneName("Nowhere/Atlantis"));
    EXPECT_EQ(tp.ZoneName(), "Europe/Berlin");  // an unknown name changes nothing
    EXPECT_TRUE(tp.SetZoneName(""));
    EXPECT_NE(tp.Zone(), nullptr);  // the system's zone
}

TEST_F(TimeZoneTest, BerlinChangeoverHours)
{
    Pin("Europe/Berlin");
    // utcStd is expected both without the flag and with false, which fixes false as the default;
    // utcDst is expected with true. The two columns differ just in the ambiguous rows: 02:30 in
    // October less one hour is 01:30 UTC, less two hours 00:30. Outside the repeated hour the flag
    // must change nothing.
    struct Case { TDateTime local; TLocalTimeType type; const char* utcStd; const char* utcDst; };
    const Case cases[] = {
        {DT(2026, 1, 15, 12), lttStandard, "2026-01-15 11:00:00.000", "2026-01-15 11:00:00.000"},
        {DT(2026, 7, 1, 12), lttDaylight, "2026-07-01 10:00:00.000", "2026-07-01 10:00:00.000"},
        // spring: 02:00 to 03:00 does not exist; such a time is read with the offset before the gap
        {DT(2026, 3, 29, 1, 59, 59), lttStandard, "2026-03-29 00:59:59.000", "2026-03-29 00:59:59.000"},
        {DT(2026, 3, 29, 2, 0, 0), lttInvalid, "2026-03-29 01:00:00.000", "2026-03-29 01:00:00.000"},
        {DT(2026, 3, 29, 2, 30, 0), lttInvalid, "2026-03-29 01:30:00.000", "2026-03-29 01:30:00.000"},
        {DT(2026, 3, 29, 3, 0, 0), lttDaylight, "2026-03-29 01:00:00.000", "2026-03-29 01:00:00.000"},
        // autumn: 02:00 to 03:00 happens twice; the caller chooses
        {DT(2026, 10, 25, 1, 59, 59), lttDaylight, "2026-10-24 23:59:59.000", "2026-10-24 23:59:59.000"},
        {DT(2026, 10, 25, 2, 0, 0), lttAmbiguous, "2026-10-25 01:00:00.000", "2026-10-25 00:00:00.000"},
        {DT(2026, 10, 25, 2, 30, 0, 250), lttAmbiguous, "2026-10-25 01:30:00.250", "2026-10-25 00:30:00.250"},
        {DT(2026, 10, 25, 3, 0, 0), lttStandard, "2026-10-25 02:00:00.000", "2026-10-25 02:00:00.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tp.LocalTimeType(c.local), c.type) << Show(c.local);
        EXPECT_EQ(Show(tp.LocalDTToUTC(c.local)), c.utcStd) << Show(c.local);
        EXPECT_EQ(Show(tp.LocalDTToUTC(c.local, false)), c.utcStd) << Show(c.local);
        EXPECT_EQ(Show(tp.LocalDTToUTC(c.local, true)), c.utcDst) << Show(c.local);
    }
}

TEST_F(TimeZoneTest, LinearLocalToUTCKeepsSubSeconds)
{
    Pin("Europe/Berlin");
    // A local linear value is the wall clock counted as if it were UTC. The added 123456789 ns
    // must survive the shift by two hours, although a TDateTime could not carry digits that fine.
    const int64_t local = TM.DT_to_MvTimStamp_l(DT(2026, 7, 1, 12)) + 123456789;
    EXPECT_EQ(tp.TSLocal_toUTC(local), local - 2 * 3600 * CNanoPerSec);
    const TMvTimeStamp s = tp.DT_To_MvTimeStamp(DT(2026, 1, 15, 12, 0, 0, 5));
    EXPECT_EQ(TM.NovaTS_to_StrMilSec(s.TSLoc), "2026-01-15 12:00:00.005");
    EXPECT_EQ(TM.NovaTS_to_StrMilSec(s.TSUTC), "2026-01-15 11:00:00.005");
    EXPECT_EQ(TM.UTCTimeShiftSoc(s), 3600);
}

TEST_F(TimeZoneTest, ZoneWithoutDaylightSaving)
{
    Pin("Asia/Tokyo");
    // The dates include Berlin's missing and repeated hours, which must be plain standard time
    // here. Passing true must not take off another hour, so the result stays nine hours back.
    for (TDateTime dt : {DT(2026, 1, 15, 12), DT(2026, 3, 29, 2, 30), DT(2026, 7, 1, 12), DT(2026, 10, 25, 2, 30)}) {
        EXPECT_EQ(tp.LocalTimeType(dt), lttStandard) << Show(dt);
        EXPECT_EQ(Show(tp.LocalDTToUTC(dt, true)), Show(dt - 9.0 / 24)) << Show(dt);
    }
}

TEST_F(TimeZoneTest, HalfHourZoneWestOfUTC)
{
    Pin("America/St_Johns");
    // The zone is 3:30 behind UTC in winter and 2:30 in summer, so noon becomes 15:30 and 14:30.
    // Minutes of the offset must not be dropped.
    EXPECT_EQ(Show(tp.LocalDTToUTC(DT(2026, 1, 15, 12))), "2026-01-15 15:30:00.000");
    EXPECT_EQ(Show(tp.LocalDTToUTC(DT(2026, 7, 15, 12))), "2026-07-15 14:30:00.000");
    EXPECT_EQ(tp.LocalTimeType(DT(2026, 7, 15, 12)), lttDaylight);
    // 23:45 plus 3:30 passes midnight, so the date has to change too, while the 17 ns stay.
    const int64_t local = TM.DT_to_MvTimStamp_l(DT(2026, 1, 15, 23, 45)) + 17;
    EXPECT_EQ(TM.NovaTS_to_StrNanSec(tp.TSLocal_toUTC(local)), "2026-01-16 03:15:00.000.000.017");
}

TEST_F(TimeZoneTest, ValidWindow)
{
    Pin("America/St_Johns");
    // Both start away from the expected values, so TS_Valid must write both parts of each stamp.
    tmStamp_t lo{1, 1}, hi{1, 1};
    tp.TS_Valid(lo, hi);
    EXPECT_EQ(TM.NovaTS_to_StrMilSec(lo), "2015-01-01 00:00:00.000");
    EXPECT_EQ(hi.fracsec, 0u);
    EXPECT_EQ(hi.soc % 86400, 0u);
    // The start of tomorrow of the PC's date: after now, at most two days ahead.
    const int64_t nowUtc = DateTimeToUnixMSec(NowUTC()) / 1000;
    // The upper end is midnight of a local date counted as UTC, and that date can be a day before
    // or after the UTC date. Hence the limits of one day back and two days ahead instead of an
    // exact value.
    EXPECT_GT(int64_t{hi.soc}, nowUtc - 86400);
    EXPECT_LE(int64_t{hi.soc}, nowUtc + 2 * 86400);
}
