// Axis norms: the grid each range gets, pixels of values and time stamps (halves to the even
// neighbour), labels, and what empty, inverted and broken ranges give.
#include "MviGraphNorms.h"

#include "MvDisplayText.h"
#include "MvValueFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace mv;

namespace {

constexpr int64_t normMs = 1000000, normSec = 1000 * normMs, normDay = 86400 * normSec;
// 2024-03-04 (a Monday) 00:00:00 UTC
constexpr int64_t normMonday = 1709510400 * normSec;

TEST(TimeNorm, GridFollowsTheRange)
{
    struct Case {
        int64_t range;
        TTimeGrid grid;
    } cases[] = {
        {10 * normMs, gr5ms},            // 10 ms is not less than 10 x 1 ms
        {10 * normMs - 1000, gr1ms},     // 9.999 ms
        {1 * normSec, gr200ms},
        {6 * normSec, gr1Sec},
        {10 * 60 * normSec, gr2Min},
        {normDay, gr6Hour},
        {200 * normDay, gr20day},
        {-5 * normSec, gr1ms},           // a negative range takes the first grid
        {3000 * normDay, gr20day},       // beyond every grid
    };
    for (const auto& c : cases) {
        TTimeNorm n;
        n.SetSclMinMax(normMonday, normMonday + c.range, 0, 500);
        EXPECT_EQ(n.TimeGrid(), c.grid) << c.range;
        EXPECT_EQ(n.TimeForm(), CTimeGrid[c.grid].Frm);
    }
}

TEST(TimeNorm, GridLinesAreAnchoredAtMidnightOrAtTheTrigger)
{
    TTimeNorm n;
    n.SetSclMinMax(normMonday + 300 * normMs, normMonday + 6 * normSec + 300 * normMs, 0, 600);
    ASSERT_EQ(n.TimeGrid(), gr1Sec);
    EXPECT_EQ(n.ScaleTmAt(0), normMonday + normSec);  // first line after 00:00:00.3
    EXPECT_EQ(n.SclCnt(), 6);                 // 1..6 s; 7 s lies after the end
    EXPECT_EQ(n.ScaleTmAt(5), normMonday + 6 * normSec);

    // trigger after the start: steps back to the first line after the start
    n.SetTrigger(normMonday + 3 * normSec + 100 * normMs);
    n.SetSclMinMax(normMonday, normMonday + 6 * normSec, 0, 600);
    EXPECT_EQ(n.ScaleTmAt(0), normMonday + 100 * normMs);
    // trigger before the start: the last line before the start
    n.SetTrigger(normMonday - 10 * normSec + 500 * normMs);
    n.SetSclMinMax(normMonday, normMonday + 6 * normSec, 0, 600);
    EXPECT_EQ(n.ScaleTmAt(0), normMonday - 500 * normMs);
    EXPECT_EQ(n.SclCnt(), 6);
}

TEST(TimeNorm, WeeklyAndMonthlyLines)
{
    TTimeNorm n;
    n.SetSclMinMax(normMonday + 2 * normDay + 5 * normSec, normMonday + 32 * normDay, 0, 800);  // a Wednesday, 30 days
    ASSERT_EQ(n.TimeGrid(), gr7day);
    EXPECT_EQ(n.ScaleTmAt(0), normMonday + 7 * normDay);  // the Monday of the next week
    EXPECT_EQ(n.ScaleTmAt(1), normMonday + 14 * normDay);
    EXPECT_EQ(n.SclCnt(), 4);

    // 200 days from 2024-03-04: monthly lines from April 1st
    n.SetSclMinMax(normMonday, normMonday + 200 * normDay, 0, 800);
    ASSERT_EQ(n.TimeGrid(), gr20day);
    EXPECT_EQ(n.ScaleTmAt(0), 1711929600 * normSec);  // 2024-04-01
    EXPECT_EQ(n.ScaleTmAt(1), 1714521600 * normSec);  // 2024-05-01
    EXPECT_EQ(n.SclCnt(), 6);
}

TEST(TimeNorm, PixelsAndBack)
{
    TTimeNorm n;
    n.SetSclMinMax(normMonday, normMonday + 10 * normSec, 50, 1000);
    EXPECT_EQ(n.TmNorm(normMonday - 1), 50);
    EXPECT_EQ(n.TmNorm(normMonday + 10 * normSec + 1), 1050);
    EXPECT_EQ(n.TmNorm(normMonday + 5 * normSec), 550);
    EXPECT_EQ(n.TmNorm(normMonday + 5 * normMs), 50 + 0);  // 0.5 pixel: halves to the even neighbour
    EXPECT_EQ(n.TmNorm(normMonday + 15 * normMs), 52);     // 1.5 pixel
    EXPECT_EQ(n.InversVal(550), normMonday + 5 * normSec);
    // an hour's axis maps on whole seconds
    n.SetSclMinMax(normMonday, normMonday + 3600 * normSec, 0, 3600);
    EXPECT_EQ(n.TmNorm(normMonday + 1999 * normMs), 1);
    // empty range and zero width
    n.SetSclMinMax(normMonday, normMonday, 0, 100);
    EXPECT_EQ(n.InversVal(10), 0);
    n.SetSclMinMax(normMonday + 5 * normSec, normMonday, 0, 100);  // inverted
    EXPECT_EQ(n.InversVal(10), 0);
    n.SetSclMinMax(normMonday, normMonday + normSec, 0, 0);
    EXPECT_EQ(n.InversVal(10), 0);
}

TEST(TimeNorm, Texts)
{
    TTimeNorm n;
    EXPECT_FALSE(n.ShowSS());  // never scaled
    n.SetSclMinMax(normMonday, normMonday + 3 * normSec, 0, 500);
    ASSERT_EQ(n.TimeGrid(), gr500ms);
    EXPECT_EQ(n.TextAt(normMonday + 12 * 3600 * normSec + 250 * normMs), "12:00:00.250000");
    EXPECT_TRUE(n.ShowSS());
    n.SetSclMinMax(normMonday, normMonday + 6 * normSec, 0, 500);
    EXPECT_EQ(n.TextAt(normMonday + 12 * 3600 * normSec + 250 * normMs), "12:00:00");
    EXPECT_EQ(n.TDDifAsMicSecStr(0, 4999999 * 1000ll), "4s 999ms 999μs");
    EXPECT_EQ(n.TDDifAsMicSecStr(5000000 * 1000ll, 0), MilliSecToDuration(5000));
    EXPECT_EQ(n.TDDifAsmsSecStr(0, 2345678 * 1000ll), "2.345s");
    // with a trigger: signed durations and the trigger point itself
    n.SetTrigger(normMonday + normSec);
    EXPECT_EQ(n.TSasTimeStr(normMonday + 3 * normSec, false), "+" + MilliSecToDuration(2000));
    EXPECT_EQ(n.TSasTimeStr(normMonday, false), "-" + MilliSecToDuration(1000));
    EXPECT_FALSE(n.FTrgPnt);
    n.TSasTimeStr(normMonday + normSec, false);
    EXPECT_TRUE(n.FTrgPnt);
    int64_t ts = 0;
    n.SetSclMinMax(normMonday + 3600 * normSec, normMonday + 3 * normDay, 0, 500);
    EXPECT_EQ(n.DayNumber(ts), 2);
    EXPECT_EQ(ts, normMonday);
    int days = 0;
    while (n.NextDay(ts) && days < 10) ++days;
    EXPECT_EQ(days, 2);
}

TEST(ValueNorm, LinearGrids)
{
    struct Case {
        double min, max;
        int fixed;
        double step, start;
        int count;
    } cases[] = {
        {0, 230, 0, 40, 0, 6},       // lines 0 to 200
        {0, 100, 4, 20, 20, 4},      // 20, 40, 60, 80
        {-1, 1, 0, 0.5, -0.5, 3},
        {0, 1, 0, 0.25, 0, 4},
        {5, 5, 0, 0, 0, 0},          // empty
        {100, 0, 0, 0, 0, 0},        // inverted
    };
    for (const auto& c : cases) {
        TYLinNorm n;
        n.SetFixed(c.fixed);
        n.SetSclMinMax(c.min, c.max, 400, 400);
        EXPECT_DOUBLE_EQ(n.SclDiff(), c.step) << c.min << ".." << c.max;
        EXPECT_EQ(n.SclCnt(), c.count) << c.min << ".." << c.max;
        if (c.count > 0) { EXPECT_NEAR(n.ScaleAt(0), c.start, 1e-12); }
    }
    TYLinNorm inv;
    inv.SetSclMinMax(100, 0, 400, 400);
    EXPECT_EQ(inv.AftPnt(), ap0);
    EXPECT_EQ(inv.YNorm(50), 400);  // everything at the origin
    TXLinNorm xinv;
    xinv.SetSclMinMax(100, 0, 30, 400);
    EXPECT_EQ(xinv.YNorm(50), 0);   // the x axis gives 0, not its origin
}

TEST(ValueNorm, PixelsRoundHalvesToEven)
{
    TYLinNorm y;
    y.SetSclMinMax(0, 2, 100, 3);
    EXPECT_EQ(y.YNorm(1), 98);  // 1.5 -> 2
    y.SetSclMinMax(0, 2, 100, 5);
    EXPECT_EQ(y.YNorm(1), 98);  // 2.5 -> 2
    EXPECT_EQ(y.YNorm(-7), 100);
    EXPECT_EQ(y.YNorm(9), 95);
    EXPECT_DOUBLE_EQ(y.InversVal(95), 2);
    EXPECT_EQ(y.YNormMinMax(5, 0, 10), 98);  // 2.5 -> 2 over its own range
    TXLinNorm x;
    x.SetSclMinMax(0, 2, 10, 7);
    EXPECT_EQ(x.YNorm(1), 14);  // 10 + round(3.5)
    EXPECT_DOUBLE_EQ(x.InversVal(17), 2);
    // values are clamped to +-1e12
    x.SetSclMinMax(-1e20, 1e20, 0, 100);
    EXPECT_EQ(x.SclMin(), -1e12);
    EXPECT_EQ(x.SclMax(), 1e12);
}

// Rounding of pixels: halves to the even neighbour, as nearbyint rounds, also near the limits of
// the fast way and beyond them, held to the range of an int.
TEST(ValueNorm, RoundHalfEvenAsNearbyint)
{
    const double two51 = 2251799813685248.0;
    const std::vector<std::pair<double, int32_t>> cases = {
        {0.5, 0},           {1.5, 2},           {2.5, 2},         {-0.5, 0},         {-1.5, -2},
        {-2.5, -2},         {0.49999999999999994, 0}, {123456.5, 123456}, {123457.5, 123458}, {-0.3, 0},
        {1e-300, 0},        {2147483646.5, 2147483646}, {2147483647.5, 2147483647}, {-2147483648.5, -2147483648},
        {two51 - 0.5, 2147483647}, {-(two51 - 0.5), -2147483647 - 1}, {two51, 2147483647}, {1e300, 2147483647},
        {-1e300, -2147483647 - 1},
    };
    for (const auto& [v, want] : cases) {
        EXPECT_EQ(RoundHalfEven(v), want) << v;
        EXPECT_EQ(RoundHalfEven(v), int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0))) << v;
    }
    // every half and quarter over a wide range, against the library
    for (double v = -70000.25; v < 70000; v += 0.25)
        ASSERT_EQ(RoundHalfEven(v), int32_t(std::nearbyint(v))) << v;
}

// The passes over whole curves give what the single calls give: stamps inside, outside and at
// the ends of the scale, fine and coarse time grids, values beyond the scale and no numbers.
TEST(ValueNorm, WholeCurvesAsSinglePoints)
{
    const int64_t s = 1000000000;
    for (auto [from, to, rec] : {std::tuple{int64_t(0), 90 * s, false}, {7 * s, 7 * s + 86399 * s, false},
                                 {5 * s, 5 * s + 30 * 86400 * s, false}, {5 * s, 5 * s + 30 * 86400 * s, true},
                                 {3 * s, 3 * s, false}}) {
        TTimeNorm t;
        t.FRecTyp = rec;
        t.SetSclMinMax(from, to, 37, 1451);
        std::vector<int64_t> stamps = {from - 1, from, to, to + 1};
        for (int64_t k = 0; k < 500; ++k) stamps.push_back(from + (to - from) / 499 * k + k % 7);
        std::vector<int32_t> out(stamps.size());
        t.TmNormEach(stamps.data(), stamps.size(), out.data());
        for (size_t i = 0; i < stamps.size(); ++i) ASSERT_EQ(out[i], t.TmNorm(stamps[i])) << stamps[i];
        // Dense stamps, many to a column: at every second, with steps back, repeats and stamps
        // outside the scale in between.
        stamps.clear();
        for (int64_t k = 0; from + k * s <= to + 2 * s; ++k) {
            stamps.push_back(from - s + k * s);
            if (k % 97 == 0) stamps.push_back(from - s + (k - 30) * s);
            if (k % 89 == 0) stamps.push_back(stamps.back());
            if (k % 401 == 0) stamps.push_back(to + 5 * s);
        }
        out.assign(stamps.size(), -7);
        t.TmNormEach(stamps.data(), stamps.size(), out.data());
        for (size_t i = 0; i < stamps.size(); ++i) ASSERT_EQ(out[i], t.TmNorm(stamps[i])) << i << " " << stamps[i];
    }
    for (auto [lo, hi] : {std::pair{410.0, 960.0}, {-3.5, 2.25}, {5.0, 5.0}}) {
        TYLinNorm y;
        y.SetSclMinMax(lo, hi, 560, 537);
        std::vector<float> vals = {std::nanf(""), -1e30f, 1e30f, float(lo), float(hi)};
        for (int k = 0; k < 500; ++k) vals.push_back(float(lo - 20 + (hi - lo + 40) * k / 499.0));
        std::vector<int32_t> out(vals.size());
        y.YNormEach(vals.data(), vals.size(), out.data());
        EXPECT_EQ(out[0], CNoPixel) << "no number";
        for (size_t i = 1; i < vals.size(); ++i) ASSERT_EQ(out[i], y.YNorm(vals[i])) << vals[i];
    }
    // exact halves of a pixel round to even, also in a whole curve
    for (auto [lo, hi, ber] : {std::tuple{0.0, 8.0, 4}, {-8.0, 8.0, 4}, {0.0, 8.0, -4}, {1e6, 1e6 + 8, 4}}) {
        TYLinNorm y;
        y.SetSclMinMax(lo, hi, 100, ber);
        std::vector<float> vals;
        for (int k = -4; k <= 36; ++k) vals.push_back(float(lo + (hi - lo) * k / 32));
        std::vector<int32_t> out(vals.size());
        y.YNormEach(vals.data(), vals.size(), out.data());
        for (size_t i = 0; i < vals.size(); ++i) ASSERT_EQ(out[i], y.YNorm(vals[i])) << vals[i] << " over " << hi;
    }
}

TEST(ValueNorm, LogarithmicAxes)
{
    TYLogNorm y;
    y.SetSclMinMax(1, 1000, 300, 300);
    EXPECT_EQ(y.YNorm(10), 200);
    EXPECT_EQ(y.YNorm(1000), 0);
    EXPECT_EQ(y.YNorm(0.1), 400);  // below the minimum: below the origin, not clamped to it
    EXPECT_EQ(y.SclCnt(), 5);      // 3 decades in steps of 0.5: q = 6 whole -> 5
    EXPECT_DOUBLE_EQ(y.ScaleAt(2), 10);
    TXLogNorm x;
    x.SetSclMinMax(1, 1000, 20, 300);
    EXPECT_EQ(x.YNorm(10), 120);
    EXPECT_NEAR(x.InversVal(120), 10, 1e-9);
    EXPECT_EQ(x.SclCnt(), 3);
    // a range below the log clamp: both logarithms equal, the mapping divides 0 by 0 and
    // falls back to the origin
    x.SetSclMinMax(-5, -1, 20, 300);
    EXPECT_EQ(x.YNorm(-3), 20);
    EXPECT_EQ(x.SclCnt(), 0);
    y.SetSclMinMax(-5, -1, 300, 300);
    EXPECT_EQ(y.YNorm(-3), 300);
    // inverted
    x.SetSclMinMax(1000, 1, 20, 300);
    EXPECT_EQ(x.YNorm(10), 20);
}

TEST(ValueNorm, PerUnitAndUnits)
{
    TYPerUntNorm p;
    p.SetSclMinMax(0, 230, 300, 300);
    EXPECT_EQ(p.YNorm(345), 0);
    EXPECT_EQ(p.YNorm(1000), 0);
    EXPECT_EQ(p.YNorm(230), 100);
    EXPECT_EQ(p.InversVal(5), 0);
    p.SetSclMinMax(-10, 0, 300, 300);
    EXPECT_EQ(p.YNorm(100), 300);

    TYLinNorm n;
    n.FUnit = "%";
    n.SetBaseUnit(baKilo);
    EXPECT_EQ(n.BasicUnit(), ba_);
    n.FUnit = "V";
    n.SetBaseUnit(baKilo);
    EXPECT_EQ(n.CompleteUnit(), "kV");
    n.SetSclMinMax(-20000, 4000, 0, 100);
    n.CalcAutoBaseUnit();  // mixed signs: a quarter of the larger magnitude
    EXPECT_EQ(n.BasicUnit(), AutoBaseUnit(-5000));
    EXPECT_TRUE(n.NullLine());
    EXPECT_EQ(TYNorm::CorrectDiff(10, 230), 40);
    EXPECT_EQ(TYNorm::CorrectDiff(1, 3), 0.5);
    EXPECT_EQ(TYNorm::CalcDecimalPoint(230), ap3);
    EXPECT_EQ(TYNorm::CalcDecimalPoint(1e7), ap0);
}

// A value that is no number has a defined pixel on every axis, its origin, and a whole curve
// gives it no row at all (CNoPixel), on every axis kind; rounding one gives 0.
TEST(ValueNorm, NoNumberMapsToTheOriginAndBreaksACurve)
{
    TYLinNorm lin;
    TXLinNorm xlin;
    TYLogNorm ylog;
    TXLogNorm xlog;
    TYPerUntNorm pu;
    const std::pair<TYNorm*, const char*> norms[] = {{&lin, "lin"}, {&xlin, "x lin"}, {&ylog, "log"}, {&xlog, "x log"}, {&pu, "per unit"}};
    for (auto [n, name] : norms) {
        SCOPED_TRACE(name);
        for (auto [lo, hi] : {std::pair{1.0, 1000.0}, {5.0, 5.0}}) {
            n->SetSclMinMax(lo, hi, 300, 280);
            // an empty range gives every value one pixel (the per-unit axis scales by its top alone)
            const int32_t origin = hi > lo || n == &pu ? 300 : n->YNorm(lo);
            EXPECT_EQ(n->YNorm(std::nan("")), origin);
            EXPECT_EQ(n->YNorm(-std::nan("")), origin);
            const std::vector<float> vals = {std::nanf(""), 10.0f, -std::nanf(""), 100.0f, std::nanf(""), std::nanf(""), 1.0f};
            std::vector<int32_t> out(vals.size(), 7);
            n->YNormEach(vals.data(), vals.size(), out.data());
            for (size_t i = 0; i < vals.size(); ++i)
                EXPECT_EQ(out[i], std::isnan(vals[i]) ? CNoPixel : n->YNorm(vals[i])) << i;
        }
    }
    EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
    EXPECT_EQ(RoundHalfEven(-std::nan("")), 0);
}

// A range too small for a step of single precision (the step power underflows to 0) gets no
// grid lines, as an empty range does, instead of a step count from a division by zero.
TEST(ValueNorm, RangesBelowTheStepsPrecisionGetNoGrid)
{
    for (const double top : {1e-310, 1e-300, 1e-47}) {
        SCOPED_TRACE(top);
        TYLinNorm n;
        n.SetSclMinMax(0, top, 300, 300);
        EXPECT_EQ(n.SclCnt(), 0);
        EXPECT_EQ(n.SclDiff(), 0);
    }
    EXPECT_EQ(TYNorm::CorrectDiff(0, 1e-310), 0);
    TYLinNorm n;
    n.SetSclMinMax(0, 1e-30, 300, 300);  // still within single precision: a grid as ever
    EXPECT_GT(n.SclCnt(), 0);
}

TEST(GraphSizes, PageSizeColoursAndQuantileIndex)
{
    EXPECT_EQ(GetPageSize(false, 1.5), std::make_pair(1020, 1457));
    EXPECT_EQ(GetPageSize(true, 1.5), std::make_pair(1513, 963));
    EXPECT_EQ(GetPageSize(false, 1.0), std::make_pair(680, 971));
    EXPECT_EQ(CheckSysCol(clWindowText), clSilver);
    EXPECT_EQ(CheckSysCol(clRed), clRed);
    TOnePercQuant q;
    q.QuaLen = 100;
    EXPECT_EQ(q.CalcQuantIdx(0, 1000), 0);
    EXPECT_EQ(q.CalcQuantIdx(50, 1000), 499);
    EXPECT_EQ(q.CalcQuantIdx(100, 1000), 999);
    // step 29 of 100 is 29 % of 100 values (0.29 x 100 is 28.999... in binary)
    EXPECT_EQ(q.CalcQuantIdx(29, 100), 28);
    EXPECT_EQ(q.CalcQuantIdx(57, 100), 56);
}

} // namespace
