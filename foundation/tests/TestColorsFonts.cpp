/*
 * Checks colour and font texts, colour scales, HTML escaping and the period and daylight-saving
 * helpers against fixed expected values. The font texts go both ways: a record is written, read
 * back and compared. Both scale functions run over the same end colours, which shows that they
 * round differently. The daylight-saving test changes shared state, the zone held by TM, and does
 * so through ZonePin scopes.
 */
#include "MvColorsFonts.h"

#include "MvTimeProgs.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Formats a date, not a colour; the invariant settings keep the text independent of the user's
// regional settings.
std::string ShowColor(TDateTime dt)
{
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", dt, TFormatSettings::Invariant());
}

TColor Gray(int v)
{
    return RGB(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
}

// GetSoWiOfAYear reads the zone of TM; each test pins one and puts the old one back.
class ZonePin {
public:
    // The old zone is read in the initialiser, before the body changes TM. A refused name is
    // reported by EXPECT_TRUE, but the test runs on.
    explicit ZonePin(const char* name) : FSaved(TM.Zone()) { EXPECT_TRUE(TM.SetZoneName(name)); }
    // Runs at the end of the scope, also when a failed ASSERT leaves the test early.
    ~ZonePin() { TM.SetZone(FSaved); }

private:
    const date::time_zone* FSaved;
};

} // namespace

TEST(ColorsFonts, ColourTexts)
{
    struct Case { const char* text; TColor def; TColor expected; };
    // A negative number is taken as a 32-bit pattern: 2^32 - 16777201 = 0xFF00000F. Text that is
    // neither a known name nor a whole number, such as "12x", gives the default.
    const Case cases[] = {
        {"", clRed, clRed}, {"clRed", 0, clRed}, {"CLRED", 0, clRed}, {"clWindowText", 0, clWindowText},
        {"$00FF8040", 0, 0x00FF8040}, {"255", 0, 255}, {"-16777201", 0, 0xFF00000F}, {"red", clBlue, clBlue},
        {"12x", clBlue, clBlue}, {"$FF000008", 0, clWindowText},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToColDef(c.text, c.def), c.expected) << c.text;
    EXPECT_EQ(ColorToString(clBlack), "clBlack");
    EXPECT_EQ(ColorToString(clWindowText), "clWindowText");
    EXPECT_EQ(ColorToString(0x00FF8040), "$00FF8040");
    // Each call cuts one field off the front of s: clLime, then an empty field, then x. The last
    // two give the default.
    std::string s = "clLime;;x;";
    EXPECT_EQ(ColorFromStr(s, clNone), clLime);
    EXPECT_EQ(ColorFromStr(s, clNone), clNone);
    EXPECT_EQ(ColorFromStr(s, clNone), clNone);
    EXPECT_EQ(s, "");
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clRed), clRed);
}

TEST(ColorsFonts, FontTexts)
{
    TFontRec f{"Arial", 10, clBlack, TFontStyles{fsBold, fsItalic}};
    EXPECT_EQ(FontToStr(f), "Arial;10;clBlack;bold;italic");
    EXPECT_EQ(StrToFontRec(FontToStr(f)), f);
    TFontRec all{"X", 12, 0x123456, TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut}};
    EXPECT_EQ(FontToStr(all), "X;12;$00123456;bold;italic;under;strike");
    EXPECT_EQ(StrToFontRec(FontToStr(all)), all);

    const TFontRec empty = StrToFontRec("");
    EXPECT_EQ(empty.Name, "Segoe UI");
    EXPECT_EQ(empty.Size, 8);
    EXPECT_EQ(empty.Color, clWindowText);
    EXPECT_TRUE(empty.Style.Empty());
    // Sizes are limited to 6 to 20, while an unreadable size falls back to 8.
    EXPECT_EQ(StrToFontRec("X;50").Size, 20);
    EXPECT_EQ(StrToFontRec("X;2").Size, 6);
    EXPECT_EQ(StrToFontRec("X;x").Size, 8);
    EXPECT_EQ(StrToFontRec("X;9;clRed;STRIKEOUT;Underline;nonsense").Style, (TFontStyles{fsStrikeOut, fsUnderline}));

    TFontRec target;
    AssignFontRec(target, f);
    EXPECT_EQ(target, f);
}

TEST(ColorsFonts, ColourScales)
{
    // 255 / 10 is cut to 25 per step, so step 3 gives 75. The last step returns the end colour
    // itself, not 10 * 25 = 250.
    EXPECT_EQ(ColFromSteps(clBlack, clWhite, 10, 3), Gray(75));
    EXPECT_EQ(ColFromSteps(clBlack, clWhite, 10, 10), clWhite);
    EXPECT_EQ(ColFromSteps(clBlack, clWhite, 10, 11), clWhite);
    EXPECT_EQ(ColFromSteps(clBlack, clWhite, 10, -1), clBlack);
    EXPECT_EQ(ColFromSteps(clBlack, clWhite, 10, 9), Gray(225));  // 9 * 25: the step is rounded first
    EXPECT_EQ(ColFromSteps(clWhite, clBlack, 3, 1), Gray(170));
    EXPECT_EQ(ColFromSteps(clWindow, clBlack, 3, 1), Gray(170));  // system colours as RGB
    EXPECT_EQ(ColFromSteps(clBlack, clWhite, 0, 0), clBlack);
    EXPECT_EQ(ColFromSteps(clRed, clYellow, clGreen, 4, 2), clYellow);
    EXPECT_EQ(ColFromSteps(clRed, clYellow, clGreen, 4, 0), clRed);
    EXPECT_EQ(ColFromSteps(clRed, clYellow, clGreen, 4, 4), clGreen);
    EXPECT_EQ(ColFromSteps(clRed, clYellow, clGreen, 4, 1), RGB(255, 127, 0));  // 255 div 2 per step
    // Halfway from yellow (255, 255, 0) to green (0, 128, 0) lies 127.5 and 191.5; both are cut
    // down here, whereas ColorsBetween at 0.75 rounds them to 128 and 192.
    EXPECT_EQ(ColFromSteps(clRed, clYellow, clGreen, 4, 3), RGB(127, 191, 0));
    EXPECT_EQ(ColFromSteps(clRed, clYellow, clGreen, 1, 1), clGreen);

    EXPECT_EQ(ColorsBetween({clBlack, clWhite}, 0.5), Gray(128));  // 127.5 to the even 128
    EXPECT_EQ(ColorsBetween({clBlack, clWhite}, -1), clBlack);
    EXPECT_EQ(ColorsBetween({clBlack, clWhite}, 1), clWhite);
    EXPECT_EQ(ColorsBetween({clRed, clYellow, clGreen}, 0.5), clYellow);
    EXPECT_EQ(ColorsBetween({clRed, clYellow, clGreen}, 0.75), RGB(128, 192, 0));
    EXPECT_EQ(ColorsBetween({clBlack, clWhite}, 0.9999999999999999), clWhite);
    EXPECT_THROW(ColorsBetween({clBlack}, 0.5), std::invalid_argument);
    EXPECT_THROW(ColorsBetween({}, 0.5), std::invalid_argument);
}

TEST(ColorsFonts, HtmlAndPeriods)
{
    EXPECT_EQ(EncodeForHTML("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
    EXPECT_EQ(EncodeForHTML("it's >"), "it's &gt;");
    const TDateTime may = EncodeDateTime(2026, 5, 17, 14, 0, 0, 0);
    EXPECT_EQ(ShowColor(StartOfTheQuarter(may)), "2026-04-01 00:00:00");
    EXPECT_EQ(ShowColor(StartOfTheHalfYear(may)), "2026-01-01 00:00:00");
    EXPECT_EQ(ShowColor(StartOfTheQuarter(EncodeDate(2026, 12, 31))), "2026-10-01 00:00:00");
    EXPECT_EQ(ShowColor(StartOfTheHalfYear(EncodeDate(2026, 7, 1))), "2026-07-01 00:00:00");
}

TEST(ColorsFonts, DaylightSavingSwitchDates)
{
    {
        ZonePin pin("Europe/Berlin");
        TDateTime start = 0, stop = 0;
        ASSERT_TRUE(GetSoWiOfAYear(2026, start, stop));
        EXPECT_EQ(ShowColor(start), "2026-03-29 02:00:00");
        EXPECT_EQ(ShowColor(stop), "2026-10-25 03:00:00");
        ASSERT_TRUE(GetSoWiOfAYear(2024, start, stop));
        EXPECT_EQ(ShowColor(start), "2024-03-31 02:00:00");
        EXPECT_EQ(ShowColor(stop), "2024-10-27 03:00:00");
    }
    {
        ZonePin pin("America/St_Johns");
        TDateTime start = 0, stop = 0;
        ASSERT_TRUE(GetSoWiOfAYear(2026, start, stop));
        EXPECT_EQ(ShowColor(start), "2026-03-08 02:00:00");
        EXPECT_EQ(ShowColor(stop), "2026-11-01 02:00:00");
    }
    {
        ZonePin pin("Asia/Tokyo");
        // Arbitrary marks: a zone without daylight saving returns false and must leave both
        // outputs untouched.
        TDateTime start = 42, stop = 43;
        EXPECT_FALSE(GetSoWiOfAYear(2026, start, stop));
        EXPECT_EQ(start, 42);
        EXPECT_EQ(stop, 43);
    }
}
