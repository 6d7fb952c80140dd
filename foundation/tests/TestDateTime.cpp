/*
 * Checks the date type, a count of days with the time of day as fraction, from encoding and
 * decoding through formatting to reading regional texts. Most comparisons go through whole Unix
 * milliseconds, because the fraction of a double need not match to the last bit. Format settings
 * are passed explicitly, so results do not depend on the machine. The last test replaces the
 * user's settings, which the whole process shares, and puts them back.
 */
#include "MvDateTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mv;

TEST(DateTime, CalendarRoundTrip)
{
    // Day 0 of the count; dates before it are negative.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    TDateTime dt;
    // The Try variants report a bad part by returning false where the plain ones throw.
    EXPECT_FALSE(TryEncodeDate(2023, 13, 1, dt));
    EXPECT_FALSE(TryEncodeTime(1, 60, 0, 0, dt));

    // Every millisecond of a day survives encoding and decoding.
    for (int ms = 0; ms < 86400000; ms += 999) {
        // Steps of 999 move the millisecond part back by one each second (999, 998, 997), so
        // rounding is tried on many fractions. Berlin clocks skip an hour on this day; the
        // calendar functions know no zone and must not.
        const TDateTime t = EncodeDateTime(2026, 3, 29, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        const TDateTimeParts p = DecodeDateTime(t);
        ASSERT_EQ(((p.Hour * 60 + p.Min) * 60 + p.Sec) * 1000 + p.MSec, ms);
        ASSERT_EQ(p.Day, 29);
        ASSERT_EQ(DateTimeToUnixMSec(t) % 86400000, ms);
    }
    EXPECT_EQ(DateTimeToUnixMSec(UnixMSecToDateTime(-1)), -1);
    // The value is negative here, yet the time must still count forward from midnight: 18:00 on
    // the 29th, not 06:00.
    const TDateTimeParts before = DecodeDateTime(EncodeDateTime(1899, 12, 29, 18, 0, 0, 0));
    EXPECT_EQ(before.Day, 29);
    EXPECT_EQ(before.Hour, 18);
    // DayOfWeek counts from Sunday = 1, DayOfTheWeek from Monday = 1, so the same Sunday is 1 and
    // 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 13)), 1);     // Sunday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2026, 12, 13)), 7);
    EXPECT_EQ(StartOfTheWeek(EncodeDateTime(2026, 12, 13, 23, 0, 0, 0)), EncodeDate(2026, 12, 7));
}

TEST(DateTime, ValuesBeyondTheCalendar)
{
    // NaN counts as day 0, values beyond the years 1..9999 as the nearer end: no overflow.
    const TFormatSettings de = TFormatSettings::German();
    struct Case { TDateTime dt; int year; int month; int day; };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 1899, 12, 30},
        {1e300, 9999, 12, 31},
        {std::numeric_limits<double>::infinity(), 9999, 12, 31},
        {-1e300, 1, 1, 1},
        {-std::numeric_limits<double>::infinity(), 1, 1, 1},
    };
    for (const Case& c : cases) {
        const TDateTimeParts p = DecodeDateTime(c.dt);
        EXPECT_EQ(p.Year, c.year) << c.dt;
        EXPECT_EQ(p.Month, c.month) << c.dt;
        EXPECT_EQ(p.Day, c.day) << c.dt;
        EXPECT_FALSE(FormatDateTime("dddd c mmm", c.dt, de).empty()) << c.dt;
        // At the upper end the value is the last millisecond of 31 December 9999, not its
        // midnight, hence the extra MSecsPerDay - 1.
        EXPECT_EQ(DateTimeToUnixMSec(c.dt), DateTimeToUnixMSec(EncodeDate(c.year, c.month, c.day)) +
                                                (c.year == 9999 ? MSecsPerDay - 1 : 0)) << c.dt;
        EXPECT_GE(DayOfWeek(c.dt), 1);
        EXPECT_LE(DayOfWeek(c.dt), 7);
    }
}

TEST(DateTime, FormatPatterns)
{
    const TFormatSettings de = TFormatSettings::German();
    const TFormatSettings inv = TFormatSettings::Invariant();
    // Single digits and 45 milliseconds make padding visible: "zzz" gives 045, "z" gives 45.
    const TDateTime t = EncodeDateTime(2023, 5, 4, 14, 7, 9, 45);
    struct Case { const char* pattern; const TFormatSettings* fs; const char* text; };
    // A "/" in the pattern stands for the date separator of the settings, so German gives
    // "4.5.23". Quoted parts are copied as they are, and "am/pm" switches the hour to twelve-hour
    // counting.
    const Case cases[] = {
        {"dd.mm.yyyy hh:nn:ss.zzz", &de, "04.05.2023 14:07:09.045"},
        {"d/m/yy h:n:s.z", &de, "4.5.23 14:7:9.45"},
        {"yyyy-mm-dd hh:mm", &inv, "2023-05-04 14:07"},  // "mm" behind the hour is minutes
        {"ddd dddd mmm mmmm", &de, "Do Donnerstag Mai Mai"},
        {"ddd dddd mmm mmmm", &inv, "Thu Thursday May May"},
        {"ddddd", &de, "04.05.2023"},
        {"c", &de, "04.05.2023 14:07:09"},
        {"t tt", &inv, "14:07 14:07:09"},
        {"h:nn am/pm", &inv, "2:07 pm"},
        {"'dd' \"at\" hh", &inv, "dd at 14"},
        {"yyyymmdd_hhnnss", &inv, "20230504_140709"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t, *c.fs), c.text) << c.pattern;
    EXPECT_EQ(FormatDateTime("yyyy-yy-d-m-dd", EncodeDate(7, 1, 2), inv), "0007-07-2-1-02");  // padded years
    EXPECT_EQ(DateTimeToStr(EncodeDate(2023, 5, 4), de), "04.05.2023");  // midnight: no time
    EXPECT_EQ(DateToStr(t, inv), "2023-05-04");
    EXPECT_EQ(TimeToStr(t, de), "14:07:09");
}

TEST(DateTime, RegionalTextsRead)
{
    const TFormatSettings de = TFormatSettings::German();
    const TFormatSettings inv = TFormatSettings::Invariant();
    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDateTime("04.05.2023 14:07:09", de, v));
    EXPECT_EQ(DateTimeToUnixMSec(v), DateTimeToUnixMSec(EncodeDateTime(2023, 5, 4, 14, 7, 9, 0)));
    ASSERT_TRUE(TryStrToDateTime("2023-05-04 14:07", inv, v));
    EXPECT_EQ(DateTimeToUnixMSec(v), DateTimeToUnixMSec(EncodeDateTime(2023, 5, 4, 14, 7, 0, 0)));
    ASSERT_TRUE(TryStrToDateTime("04.05.23", de, v));
    // An exact comparison works because a date without time is a whole number.
    EXPECT_EQ(v, EncodeDate(2023, 5, 4));
    ASSERT_TRUE(TryStrToDateTime("14:07:09,5", de, v));
    // The digits after the separator are a count of milliseconds: ",5" means 5, not 500.
    EXPECT_EQ(DecodeDateTime(v).MSec, 5);
    // Covers an hour and a day out of range, a foreign separator, trailing text and a lone number;
    // reading must fail as a whole rather than return the valid part.
    for (const char* bad : {"", "x", "04.05.2023 25:00", "31.04.2023", "04-05-2023", "04.05.2023 14:07 x", "4"})
        EXPECT_FALSE(TryStrToDateTime(bad, de, v)) << bad;
    // What the regional writer writes, the reader reads.
    const TDateTime t = EncodeDateTime(2026, 10, 25, 2, 30, 0, 0);
    for (const TFormatSettings* fs : {&de, &inv}) {
        ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(t, *fs), *fs, v));
        EXPECT_EQ(DateTimeToUnixMSec(v), DateTimeToUnixMSec(t));
    }
}

TEST(DateTime, SettingsOfNamedLocales)
{
    // Names without regional conventions of their own give no settings, so the caller can choose a
    // fallback.
    EXPECT_FALSE(TFormatSettings::FromLocale("C").has_value());
    EXPECT_FALSE(TFormatSettings::FromLocale("POSIX").has_value());
    EXPECT_FALSE(TFormatSettings::FromLocale("xx_NOWHERE.UTF-8").has_value());
    const TFormatSettings de = TFormatSettings::German();
    EXPECT_EQ(de.DecimalSeparator, ',');
    EXPECT_EQ(de.ThousandSeparator, '.');
    // Index 0 is Sunday ("So"), one less than DayOfWeek returns.
    EXPECT_EQ(de.ShortDayNames[0], "So");
    // The user's settings can be replaced at start-up and are then what the readers see.
    const TFormatSettings saved = UserFormatSettings();
    SetUserFormatSettings(de);
    EXPECT_EQ(UserFormatSettings().DecimalSeparator, ',');
    SetUserFormatSettings(saved);
}
