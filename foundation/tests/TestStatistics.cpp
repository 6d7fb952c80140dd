#include <gtest/gtest.h>

#include "MvStatistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace mv;

TEST(SortFltList, PercentilesOfOneToHundred)
{
    std::vector<float> v(100);
    std::iota(v.begin(), v.end(), 1.0f);
    std::shuffle(v.begin(), v.end(), std::mt19937(5));
    TSortFltList l;
    for (float x : v)
        l.AddSorValue(x);
    l.SortValue();
    EXPECT_EQ(l.GetLstCnt(), 100);
    EXPECT_EQ(l.Get95p(), 96.0f);
    EXPECT_EQ(l.Get50p(), 51.0f);
    EXPECT_EQ(l.Get01p(), 2.0f);
    EXPECT_EQ(l.Get05p(), 6.0f);
    EXPECT_EQ(l.Get99p(), 100.0f);
    EXPECT_EQ(l.GetMin(), 1.0f);
    EXPECT_EQ(l.GetMax(), 100.0f);
    EXPECT_EQ(l.GetRange(), 99.0f);
    EXPECT_DOUBLE_EQ(l.GetAvg(), 50.5);
}

TEST(SortFltList, DeviationAndRejectedValues)
{
    TSortFltList l;
    EXPECT_TRUE(std::isnan(l.GetAvg()));
    EXPECT_EQ(l.GetMin(), 0.0f);
    EXPECT_EQ(l.Get95p(), 0.0f);
    EXPECT_EQ(l.GetValue(3), 0.0f);
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        l.AddSorValue(x);
    EXPECT_TRUE(std::isnan(l.StdDevi()));   // too few values
    for (float bad : {std::nanf(""), 2e12f, -2e12f, INFINITY})
        l.AddSorValue(bad);
    EXPECT_EQ(l.GetLstCnt(), 5);
    EXPECT_DOUBLE_EQ(l.GetAvg(), 3.0);      // the sum was not touched either
    l.AddSorValue(6.0f);
    // hand-computed: mean 3.5, squares 17.5, / 5 = 3.5, sqrt = 1.870829
    EXPECT_NEAR(l.StdDevi(), 1.8708287, 1e-6);
    l.ClearList();
    EXPECT_EQ(l.GetLstCnt(), 0);
    l.AddSorValue(7.0f);
    EXPECT_DOUBLE_EQ(l.GetAvg(), 7.0);
}

namespace {
TSimpleStatistic FeedZeroTo99(bool useNS, const TNormStatThreshRows& rows = {})
{
    TSimpleStatistic s;
    s.SetNormStatArr(rows);
    s.SetBasic("u1", 45000.0, 100, useNS, nsVolt4W);
    for (int i = 0; i < 100; ++i)
        s.NxtValue(45000.0 + i / 144.0, float(i));
    return s;
}
} // namespace

TEST(SimpleStatistic, PicksTheDecimalPositions)
{
    const TSimpleStatistic s = FeedZeroTo99(false);
    // 95 % of 100 is rank 95, although the single 0.95 is 0.949999988; 5 % is rank 5
    EXPECT_EQ(s.GetPerc(sdp95), 95.0f);
    EXPECT_EQ(s.GetPerc(sdp05), 5.0f);
    EXPECT_EQ(s.GetPerc(sdMax), 99.0f);
    EXPECT_EQ(s.GetPerc(sdMin), 0.0f);
    EXPECT_EQ(s.GetPerc(sdp50), 50.0f);
    EXPECT_EQ(s.GetRange95p(), 90.0f);
    EXPECT_EQ(s.GetRange(), 99.0f);
    EXPECT_DOUBLE_EQ(s.GetAverage(), 49.5);
    // population deviation of 0..99: sqrt((100^2 - 1) / 12)
    EXPECT_NEAR(s.GetStdDev(), std::sqrt(9999.0 / 12.0), 1e-9);
    EXPECT_DOUBLE_EQ(s.FirstPickDT(), 45000.0);
    EXPECT_DOUBLE_EQ(s.LastPickDT(), 45000.0 + 99 / 144.0);
}

TEST(SimpleStatistic, NormThresholdPositions)
{
    TNormStatThreshRows rows{};
    rows[0][nsVolt4W] = 0.95f;
    rows[1][nsVolt4W] = 1.0f;
    const TSimpleStatistic s = FeedZeroTo99(true, rows);
    EXPECT_EQ(s.Position(sdMin), 0);
    EXPECT_EQ(s.Position(sdMax), 99);   // limited to n - 1
    EXPECT_EQ(s.Position(sdp95), 95);
    EXPECT_EQ(s.Position(sdp05), 5);
    // single 0.9 is 0.899999976, yet 90 % of 100 is rank 90 and 10 % rank 10
    rows[1][nsVolt4W] = 0.9f;
    const TSimpleStatistic t = FeedZeroTo99(true, rows);
    EXPECT_EQ(t.GetPerc(sdMax), 90.0f);
    EXPECT_EQ(t.GetPerc(sdMin), 10.0f);
    EXPECT_EQ(t.GetPerc(sdp50), 50.0f);   // the other positions keep the table
}

TEST(SimpleStatistic, Regression)
{
    // y = 3 + 2 x (x in days) exactly; the line and a correlation of the raw sums
    TSimpleStatistic s;
    s.SetBasic("p", 100.0, 4, false, nsFrq);
    const double xs[] = {0.0, 1.0, 2.0, 3.0};
    for (double x : xs)
        s.NxtValue(100.0 + x, float(3.0 + 2.0 * x));
    double bb, aa, aa1, aa2, coef;
    s.RegressionCalc(bb, aa, aa1, aa2, coef);
    EXPECT_NEAR(bb, 2.0, 1e-12);
    EXPECT_NEAR(aa, 3.0, 1e-12);
    EXPECT_NEAR(aa1, 3.0, 1e-12);
    EXPECT_NEAR(aa2, 9.0, 1e-12);
    // sums: X2 = 14, Y2 = 9+25+49+81 = 164, XY = 0+5+14+27 = 46
    EXPECT_NEAR(coef, 46.0 / std::sqrt(14.0 * 164.0), 1e-12);

    // fewer values than announced: the announced number is used
    TSimpleStatistic u;
    u.SetBasic("p", 0.0, 4, false, nsFrq);
    u.NxtValue(1.0, 2.0f);
    u.NxtValue(2.0, 4.0f);
    u.RegressionCalc(bb, aa, aa1, aa2, coef);
    // n=4, SX=3, SY=6, SX2=5, SXY=10: BB = (40-18)/(20-9) = 2, aa = (6-6)/4 = 0
    EXPECT_NEAR(bb, 2.0, 1e-12);
    EXPECT_NEAR(aa, 0.0, 1e-12);
    EXPECT_NEAR(aa2, 4.0, 1e-12);
}

TEST(SimpleStatistic, DegenerateSeries)
{
    double bb, aa, aa1, aa2, coef;
    TSimpleStatistic s;
    s.SetBasic("x", 10.0, 0, false, nsFrq);   // nothing announced
    s.RegressionCalc(bb, aa, aa1, aa2, coef);
    EXPECT_EQ(bb, 0.0);
    EXPECT_EQ(aa, 0.0);
    EXPECT_TRUE(std::isnan(s.GetAverage()));
    s.NxtValue(10.0, 5.0f);                   // a value beyond the announcement is summed, not picked
    EXPECT_EQ(s.GetPerc(sdMin), 5.0f);        // position 0 limited
    s.SetBasic("x", 10.0, 3, false, nsFrq);   // all at one instant
    for (float v : {1.0f, 2.0f, 3.0f})
        s.NxtValue(10.0, v);
    s.RegressionCalc(bb, aa, aa1, aa2, coef);
    EXPECT_EQ(bb, 0.0);
    EXPECT_DOUBLE_EQ(aa, 2.0);
    EXPECT_DOUBLE_EQ(aa2, 2.0);
    EXPECT_FALSE(std::isnan(coef));
}

namespace {
// A percentage written as a decimal text ("99.5") as the exact fraction Num / Den of the whole.
void StatPercentText(const char* text, int64_t& Num, int64_t& Den)
{
    Num = 0;
    Den = 100;
    bool frac = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '.') {
            frac = true;
            continue;
        }
        Num = Num * 10 + (*c - '0');
        if (frac) Den *= 10;
    }
}
} // namespace

TEST(PercentileRank, ExactForEveryCountAgainstRationalArithmetic)
{
    // the fractions of the reports and statistics lists, as a single (the reports) and as a double
    for (const char* text : {"0.5", "1", "5", "10", "50", "90", "95", "99", "99.5", "99.9", "100"}) {
        int64_t num = 0, den = 1;
        StatPercentText(text, num, den);
        double pct = 0;
        std::from_chars(text, text + std::strlen(text), pct);
        const int32_t pt = PercPerTenK(float(pct / 100));
        ASSERT_EQ(int64_t(pt) * den, num * CPercScale) << text << ": the decimal value is recovered";
        ASSERT_EQ(PercPerTenK(pct / 100), pt) << text;
        ASSERT_EQ(PercPerTenK(1.0 - double(float(pct / 100))), CPercScale - pt) << text << ": its complement";
        for (int64_t n = 1; n <= 200000; ++n) {
            // trunc: k den <= n num < (k + 1) den, at most n - 1
            const int64_t k = PercRank(n, pt);
            const int64_t kt = std::min(n * num / den, n - 1);
            if (k != kt || !(k * den <= n * num && (n * num < (k + 1) * den || k == n - 1)))
                FAIL() << text << " % of " << n << ": rank " << k << ", exactly " << kt;
            // ceil - 1: (c - 1) den < n num <= c den with c = rank + 1, at least 0
            const int64_t c = PercRankCeil(n, pt) + 1;
            const int64_t ce = std::max<int64_t>(1, std::min(n, (n * num + den - 1) / den));
            if (c != ce) FAIL() << text << " % of " << n << ": ceil rank " << c - 1 << ", exactly " << ce - 1;
        }
    }
    EXPECT_EQ(PercRank(0, 9500), 0);
    EXPECT_EQ(PercRankCeil(0, 9500), 0);
    EXPECT_EQ(PercPerTenK(std::nan("")), 0);
}

TEST(PercentileRank, ListsAndPickersOfTheReportCounts)
{
    // a day, a week, a year of 10-minute values and 100 values: the decimal rank, for the single
    // fractions as for the double ones
    for (int32_t n : {100, 144, 200, 1000, 1008, 1440, 52560}) {
        TSortFltList l;
        for (int32_t i = n - 1; i >= 0; --i) l.AddSorValue(float(i));
        l.AddSorValue(std::nanf(""));  // missing: not counted
        l.SortValue();
        ASSERT_EQ(l.GetLstCnt(), n);
        EXPECT_EQ(l.Get95p(), float(int64_t(n) * 95 / 100)) << n;
        EXPECT_EQ(l.Get99p(), float(std::min<int64_t>(int64_t(n) * 99 / 100, n - 1))) << n;
        EXPECT_EQ(l.Get05p(), float(int64_t(n) * 5 / 100)) << n;

        // the singles of "99,5" and "95,0" %: one above, one below their decimal
        for (const auto& [frac, perMille] : {std::pair{0.995f, 995}, std::pair{0.95f, 950}}) {
            TNormStatThreshRows rows{};
            rows[0][nsFrq] = frac;
            rows[1][nsFrq] = 1.0f;
            TSimpleStatistic s;
            s.SetNormStatArr(rows);
            s.SetBasic("f", 0.0, n, true, nsFrq);
            EXPECT_EQ(s.Position(sdp95), int64_t(n) * perMille / 1000) << n << " " << perMille;
            EXPECT_EQ(s.Position(sdp05), int64_t(n) * (1000 - perMille) / 1000) << n << " " << perMille;
        }
    }
}
