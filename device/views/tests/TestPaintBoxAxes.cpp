// The axes of the paint boxes: value grids (automatic and fixed), pixel mapping with its empty
// ranges, time grids with their labels and durations, and the clipboard row of a sample.
#include "MvFMPaintBox.h"

#include "MvGermanUser.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::MvFMPaintBox;

namespace {

constexpr int64_t CAxSecNs = 1000000000;
// About 1.7e18, which leaves room in 64 bits for the longest range added below, 400 days or about
// 3.5e16.
constexpr int64_t CAxT0 = 1700000000 * CAxSecNs;  // 2023-11-14 22:13:20 UTC

// The axis starts at pixel 300 and is 200 long, with values growing upward: mn maps to 300 and mx
// to 100. A fixed of 0 lets the axis choose its step, another value gives the number of lines.
TYLinNorm AxAxis(double mn, double mx, int fixed = 0)
{
    TYLinNorm n;
    n.SetSclMin(mn);
    n.SetSclMax(mx);
    n.SetFixed(fixed);
    n.SetSclMinMax(300, 200);
    return n;
}

} // namespace

TEST(PaintBoxAxes, ValueGridStepsCountsAndFirstLines)
{
    struct Case {
        double mn, mx;
        int fixed;
        double step;
        int count;
        std::vector<double> lines;  // the first ones
    };
    // Three fixed lines cut 0..100 into four parts of 25. The start of the range gets no line, but
    // its end may: seven lines from -20 in steps of 20 reach 100, while nine steps of 10 from 0
    // stop at 90.
    const std::vector<Case> cases = {
        {0, 230, 0, 20, 11, {20, 40}},
        {0, 100, 3, 25, 3, {25, 50, 75}},
        {0, 100, 0, 10, 9, {10, 20}},
        {0, 700, 0, 80, 8, {80, 160}},       // 35 lines halved twice
        {-50, 100, 0, 20, 7, {-20, 0, 20}},  // the first line rounded toward zero
        {0, 5, 0, 1, 4, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << ".." << c.mx << " fixed " << c.fixed);
        const TYLinNorm n = AxAxis(c.mn, c.mx, c.fixed);
        EXPECT_DOUBLE_EQ(n.SclDiff(), c.step);
        EXPECT_EQ(n.SclCnt(), c.count);
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_DOUBLE_EQ(n.ScaleAt(int(i)), c.lines[i]);
    }
}

TEST(PaintBoxAxes, EmptyRangesHaveNoGridAndMapToTheStart)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the first element names std::pair; the element type is deduced from it and the other
    // braces are converted to it.
    for (auto [mn, mx] : {std::pair{5.0, 5.0}, {10.0, 0.0}, {0.0, nan}, {0.0, std::numeric_limits<double>::infinity()}}) {
        SCOPED_TRACE(testing::Message() << mn << ".." << mx);
        const TYLinNorm y = AxAxis(mn, mx);
        EXPECT_EQ(y.SclCnt(), 0);
        EXPECT_EQ(y.SclDiff(), 0);
        EXPECT_EQ(y.AftPnt(), ap0);
        // Written as a negation so that NaN counts as empty: each comparison with NaN is false,
        // and mx <= mn would miss it. The infinite range does not count as empty here, so no pixel
        // is expected for it.
        if (!(mx > mn)) { EXPECT_EQ(y.YNorm(7), 300) << "the bottom"; }
        TXLinNorm x;
        x.SetSclMin(mn);
        x.SetSclMax(mx);
        x.SetSclMinMax(40, 500);
        // Unlike the value axis, which gives its start pixel 300, this one gives 0 and not its
        // start pixel 40.
        if (!(mx > mn)) { EXPECT_EQ(x.YNorm(7), 0); }
        EXPECT_TRUE(std::isfinite(x.InversVal(100)));
    }
    // An axis of no length maps pixels back to its start instead of dividing by 0.
    TYLinNorm flat;
    flat.SetSclMin(0);
    flat.SetSclMax(10);
    flat.SetSclMinMax(100, 0);
    EXPECT_EQ(flat.InversVal(50), 0);
}

TEST(PaintBoxAxes, PixelMappingClampsAndRounds)
{
    // 100 units over 200 pixels make 2 pixels a unit, so 50 lies at 300 - 100 = 200, and pixel 200
    // maps back to 50.
    const TYLinNorm y = AxAxis(0, 100);
    EXPECT_DOUBLE_EQ(y.YNorm(0), 300);
    EXPECT_DOUBLE_EQ(y.YNorm(100), 100);
    EXPECT_DOUBLE_EQ(y.YNorm(50), 200);
    EXPECT_DOUBLE_EQ(y.YNorm(250), 100) << "clamped to the top";
    EXPECT_DOUBLE_EQ(y.YNorm(-20), 300) << "clamped to the bottom";
    EXPECT_DOUBLE_EQ(y.InversVal(200), 50);

    TXLinNorm x;
    x.SetSclMin(0);
    x.SetSclMax(100);
    // Five pixels from 10 on for 100 units put 50 and 70 exactly on halves. Rounding halves up
    // would give 13 and 14; 12 and 14 show that they go to the even number.
    x.SetSclMinMax(10, 5);
    EXPECT_EQ(x.YNorm(50), 12) << "2.5 rounds to the even 2";
    EXPECT_EQ(x.YNorm(70), 14) << "3.5 rounds to the even 4";
    EXPECT_DOUBLE_EQ(x.InversVal(15), 100);
}

TEST(PaintBoxAxes, NullLineOnlyInsideTheRange)
{
    // Zero as the lower or upper limit is not inside: the axis needs a negative and a positive
    // end.
    EXPECT_FALSE(AxAxis(0, 10).GetNullLine());
    EXPECT_TRUE(AxAxis(-5, 10).GetNullLine());
    EXPECT_FALSE(AxAxis(-10, 0).GetNullLine());
}

TEST(PaintBoxAxes, ValueTextsWithPrefixAndUnit)
{
    TYLinNorm y = AxAxis(0, 20000);
    y.FBaseRec = TYBaseRec::BaseRect("U12", "ULL", "V", baKilo);
    // 12345 V is 12.345 kV; TextAt keeps two decimals of it and TextUntAt one.
    EXPECT_EQ(y.TextAt(12345), test::Shown("12.35 kV"));
    EXPECT_EQ(y.TextUntAt(12345), test::Shown("12.3 kV"));
}

// Narrow ranges (small currents, a spectrum zoomed in) get the decimals their steps need: no two
// grid labels read alike; wide ranges keep their texts.
TEST(PaintBoxAxes, GridLabelsOfEveryRangeDiffer)
{
    struct Case {
        double mn, mx;
        std::string first, second;
    };
    // Fixed two decimals would not do: 0.0001 and 0.0002 would both read 0.00. The last range
    // starts below zero, and its first line is one step of 0.005 after the lower limit.
    const std::vector<Case> cases = {
        {0, 0.01, "0.005 A", "0.01 A"},
        {0, 0.0008, "0.0001 A", "0.0002 A"},
        {0, 0.05, "0.01 A", "0.02 A"},
        {0, 0.8, "0.1 A", "0.2 A"},
        {0, 230, "20 A", "40 A"},
        {-0.02, 0.02, "-0.015 A", "-0.01 A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << ".." << c.mx);
        TYLinNorm n = AxAxis(c.mn, c.mx);
        n.FBaseRec = TYBaseRec::BaseRect("i1", "IL", "A", ba_);
        // An assertion because the label of the second line is read below; a failure ends the test
        // with the remaining ranges unchecked.
        ASSERT_GT(n.SclCnt(), 1);
        EXPECT_EQ(n.TextAt(n.ScaleAt(0)), test::Shown(c.first));
        EXPECT_EQ(n.TextAt(n.ScaleAt(1)), test::Shown(c.second));
        std::set<std::string> texts;
        for (int i = 0; i < n.SclCnt(); ++i) texts.insert(n.TextAt(n.ScaleAt(i)));
        // A set keeps equal texts once, so it is as large as the number of lines only if no two
        // labels are alike.
        EXPECT_EQ(texts.size(), size_t(n.SclCnt()));
    }
}

// The labels of an axis over single-precision values show what the values hold: the band of a
// flat curve (235.1 V as a float, 235.100006) and its steps read "235,1 V", never "235,10001 V";
// each grid label has the places of its step.
TEST(PaintBoxAxes, LabelsShowNoDigitsBeyondTheValues)
{
    struct Case {
        double mn, mx;
        int fixed;
        double at;
        std::string label;
    };
    const float flat = 235.1f;
    // Floats near 235 lie about 0.000015 apart. The second range is one such gap wide, and three
    // fixed lines cut the third into steps of 0.000005, finer than a float can tell apart, so
    // their digits must not reach the label.
    const std::vector<Case> cases = {
        {double(flat) - 0.0001, double(flat) + 0.0001, 0, double(flat), "235.1 V"},
        {double(flat), double(std::nextafter(flat, 300.0f)), 0, double(flat), "235.1 V"},
        {double(flat), double(flat) + 0.00002, 3, double(flat), "235.1 V"},
        {229.1f, 231.3f, 0, 229.1f, "229.1 V"},
        {229.1f, 231.3f, 3, 229.1f, "229.1 V"},
        {0, 0.0008, 0, 0.0003, "0.0003 V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << ".." << c.mx << " fixed " << c.fixed);
        TYLinNorm n = AxAxis(c.mn, c.mx, c.fixed);
        n.FBaseRec = TYBaseRec::BaseRect("u1", "ULE", "V", ba_);
        EXPECT_EQ(n.TextAt(c.at), test::Shown(c.label));
        for (int i = 0; i < n.SclCnt(); ++i) {
            const std::string t = n.TextAt(n.ScaleAt(i));
            const size_t mark = t.find_first_of(".,");
            // Counts the characters between the decimal mark, point or comma, and the blank before
            // the unit: in "235.1 V" the mark is at 3 and the blank at 5, which gives 1. Four is
            // the limit because steps of 0.0001 need that many.
            const size_t places = mark == std::string::npos ? 0 : t.find(' ') - mark - 1;
            EXPECT_LE(places, 4u) << t;
        }
    }
}

TEST(PaintBoxAxes, TimeGridChoiceLabelsAndCount)
{
    struct Case {
        int64_t range;
        TTimeGrid grid;
        bool ms;
    };
    // The expected grid is the first whose tenfold exceeds the range: 5 s for 3 s, 50 ms for 40
    // ms, 100 min for an hour. 20 days is the coarsest here and stays even for 400 days, though
    // ten of them make only 200.
    const std::vector<Case> cases = {
        {6 * CAxSecNs, gr1Sec, false},
        {3 * CAxSecNs, gr500ms, true},
        {5 * CAxSecNs, gr1Sec, false},  // the tenfold of 500 ms does not exceed 5 s
        {40 * 1000000, gr5ms, true},
        {3600 * CAxSecNs, gr10Min, false},
        {70 * 86400 * CAxSecNs, gr20day, false},
        {400 * 86400 * CAxSecNs, gr20day, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        TTimeNorm t;
        t.SetSclMinMax(CAxT0, CAxT0 + c.range, 50, 600);
        EXPECT_EQ(t.TimeGrid(), c.grid) << EnumName(t.TimeGrid());
        ASSERT_GT(t.SclCnt(), 0);
        const std::string label = t.TextAt(t.ScaleAt(0));
        // Labels with milliseconds end in a point and three digits, as in "22:13:20.500". The size
        // is tested first because the unsigned subtraction would wrap for a shorter text.
        EXPECT_EQ(label.size() > 4 && label[label.size() - 4] == '.', c.ms) << label;
        // Every grid line lies inside the range, after its start.
        for (int i = 0; i < t.SclCnt(); ++i) {
            EXPECT_GT(t.ScaleAt(i), CAxT0);
            EXPECT_LE(t.ScaleAt(i), CAxT0 + c.range);
        }
    }
    TTimeNorm t;
    t.SetSclMinMax(CAxT0, CAxT0 + 6 * CAxSecNs, 50, 600);
    // The lines lie at one to six seconds after the start; the one on the end of the range counts,
    // the start itself does not.
    EXPECT_EQ(t.SclCnt(), 6);
    EXPECT_EQ(t.TextAt(t.ScaleAt(0)), "22:13:21");
    // The range starts at 20.250 s and its first line is at 20.500: lines fall on round times, not
    // at whole steps from the start.
    t.SetSclMinMax(CAxT0 + 250000000, CAxT0 + 3 * CAxSecNs + 250000000, 50, 600);
    EXPECT_EQ(t.TextAt(t.ScaleAt(0)), "22:13:20.500");
    t.SetSclMinMax(CAxT0, CAxT0 + 100 * 86400 * CAxSecNs, 50, 600);
    EXPECT_EQ(t.TextAt(t.ScaleAt(0)), "04.12.23") << "day start plus 20 days";
}

TEST(PaintBoxAxes, TimeMappingEdgesAndEmptyRange)
{
    TTimeNorm t;
    // The last two arguments are the left edge and the width, so ten seconds spread from 50 to 650
    // and the middle is at 350.
    t.SetSclMinMax(CAxT0, CAxT0 + 10 * CAxSecNs, 50, 600);
    EXPECT_FLOAT_EQ(t.TmNorm(CAxT0), 50);
    EXPECT_FLOAT_EQ(t.TmNorm(CAxT0 + 10 * CAxSecNs), 650);
    EXPECT_FLOAT_EQ(t.TmNorm(CAxT0 + 5 * CAxSecNs), 350);
    EXPECT_FLOAT_EQ(t.TmNorm(CAxT0 - 1), 50) << "before the range: the left edge";
    // A value axis clamps to the nearer end, but a stamp after the range goes to the left edge and
    // not to 650.
    EXPECT_FLOAT_EQ(t.TmNorm(CAxT0 + 11 * CAxSecNs), 50) << "after the range: the left edge";

    // A range of no length: no grid, every stamp on the left edge.
    t.SetSclMinMax(CAxT0, CAxT0, 50, 600);
    EXPECT_EQ(t.SclCnt(), 0);
    EXPECT_FLOAT_EQ(t.TmNorm(CAxT0), 50);
    EXPECT_EQ(t.GetDuration(), "0ms");
}

TEST(PaintBoxAxes, Durations)
{
    struct Case {
        int64_t ms;
        const char* text;
    };
    // Each duration is given in one unit with a decimal where needed. 9999 ms still reads in
    // milliseconds, while 12500 ms is already in seconds.
    for (const Case& c : {Case{9999, "9999ms"}, Case{90000, "1.5min"}, Case{12500, "12.5sec"},
                          Case{5400000, "1.5hour"}, Case{86400000 * 3, "3days"}}) {
        TTimeNorm t;
        t.SetSclMinMax(CAxT0, CAxT0 + c.ms * 1000000, 0, 100);
        EXPECT_EQ(t.GetDuration(), test::Shown(c.text));
    }
}

TEST(PaintBoxAxes, SampleRowOnTheClipboard)
{
    MvFMPaintBox::TMessRec r;
    // 123456000 ns after the full second are 123.456 ms, the digits looked for at the end of this
    // test.
    r.tsl = CAxT0 + 123456000;
    r.mv = {1.5f, -2.25f};
    const TFormatSettings& fs = UserFormatSettings();
    const std::string date = FormatDateTime(fs.ShortDateFormat, UnixToDateTime(1700000000), fs);
    EXPECT_EQ(r.ClipString(), date + " " + TMvTimeProgs::NovaTS_to_StrMicSec(r.tsl) + test::Shown("\t1.5\t-2.25"));
    // The expected row above is itself built with NovaTS_to_StrMicSec, so the digits are checked
    // once more against a fixed text.
    EXPECT_NE(r.ClipString().find("123.456"), std::string::npos) << r.ClipString();
}

TEST(PaintBoxAxes, SmallRecords)
{
    // The upper limit belongs to the range. The extra parentheses keep the macro from splitting
    // the braces at their commas.
    EXPECT_TRUE((TMinMaxRec{1, 2, ba_}.ValInside(2)));
    EXPECT_FALSE((TMinMaxRec{1, 2, ba_}.ValInside(2.5f)));
    const TYBaseRec b = TYBaseRec::BaseRect("u1", "ULE", "V", ba_);
    EXPECT_EQ(b.FSym + b.FGrpSym + b.FUnt, "u1ULEV");
    EXPECT_EQ(NovaDispName(sdVecDiag), "Zeiger-Diagramm");
    EXPECT_EQ(NovaDispName(sdFrqBandIL), "Frequenz-Bänder 2..9 kHz IL");
}
