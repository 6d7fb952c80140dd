// Statistics of the statistical views: classes, heat polarity, the clipped regression line and
// the series as clipboard text.
#include "MviGraphStatistics.h"

#include "MvValueFormat.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

TEST(GraphStatistics, ClassesAreClampedToTheirRange)
{
    struct Case {
        double v;
        int cls;
    } cases[] = {{-5, 0}, {0, 0}, {9.99, 0}, {10, 1}, {99.9, 9}, {100, 9}, {250, 9}};
    for (const auto& c : cases) EXPECT_EQ(CalcClassIdx(c.v, 0, 100, 10), c.cls) << c.v;
    EXPECT_EQ(CalcFrequencyCls(10, 55.f, 50.f, 60.f), 5);
    EXPECT_EQ(CalcClassIdx(5, 3, 3, 10), 9);  // an empty range does not crash
    const std::vector<TColor> cols = {clRed, clYellow, clLime};
    EXPECT_EQ(CalcColor(0.5, 0, 1, cols), clYellow);
    EXPECT_EQ(CorrelationIdx(7, 0, 7, cols), clLime);
    EXPECT_EQ(CalcColor(1, 0, 1, {}), clBlack);
}

TEST(GraphStatistics, HeatPolarityAndColours)
{
    EXPECT_EQ(HeatPolarity(-100, 100), hpBiPol);
    EXPECT_EQ(HeatPolarity(-5, 100), hpUniPol);
    EXPECT_EQ(HeatPolarity(0, 100), hpUniPol);
    EXPECT_EQ(HeatBiColor(scGreYelRed, 0, 10), clLime);
    EXPECT_EQ(HeatBiColor(scGreYelRed, 5, 10), clYellow);
    EXPECT_EQ(HeatBiColor(scGreYelRed, 10, 10), clRed);
    EXPECT_EQ(HeatBiColor(scGreYelRed, 1, 0), clRed);  // infinite share: the top colour, no crash
}

TEST(GraphStatistics, RegressionLineIsClippedToTheBox)
{
    TXLinNorm xn;
    TYLinNorm yn;
    xn.SetSclMinMax(0, 10, 0, 100);
    yn.SetSclMinMax(0, 10, 100, 100);
    TIntersect pp;
    // through the lower-left corner: left and bottom edge give the same point
    EXPECT_EQ(RegressionLine(pp, xn, yn, 0.5, 0, 0, 10, 0, 10), 2);
    EXPECT_EQ(pp.P1, pp.P2);
    EXPECT_EQ(pp.P1, (TPoint{0, 100}));
    // a diagonal from left edge to the top edge
    EXPECT_EQ(RegressionLine(pp, xn, yn, 2, 2, 0, 10, 0, 10), 2);
    EXPECT_EQ(pp.P1, (TPoint{0, 80}));
    EXPECT_EQ(pp.P2, (TPoint{40, 0}));
    // flat slope: no line
    EXPECT_EQ(RegressionLine(pp, xn, yn, 1e-31, 5, 0, 10, 0, 10), 0);
    EXPECT_EQ(pp.P1, (TPoint{0, 0}));
    // outside the box
    EXPECT_EQ(RegressionLine(pp, xn, yn, 1, 50, 0, 10, 0, 10), 0);
}

TEST(GraphStatistics, SeriesAsClipboardText)
{
    std::vector<std::string> sl;
    QuantileToClip({}, sl);
    EXPECT_TRUE(sl.empty());
    TOnePercQuant a, b;
    a.Sym = "U1";
    a.Unt = "V";
    a.QuaLen = b.QuaLen = 100;
    b.Sym = "I1";
    b.Unt = "A";
    for (int j = 0; j <= 100; ++j) {
        a.QuaRec[j] = 220 + j * 0.1f;
        b.QuaRec[j] = j;
    }
    QuantileToClip({a, b}, sl);
    ASSERT_EQ(sl.size(), 102u);
    EXPECT_EQ(sl[0], "1%-Quantil\tU1 [V]\tI1 [A]");
    EXPECT_EQ(sl[1], "0\t" + FloatToStr(220.f) + "\t0");
    EXPECT_EQ(sl[101], "100\t" + FloatToStr(a.QuaRec[100]) + "\t100");

    std::vector<std::string> fl;
    TFrequency f;
    f.Sym = "U";
    f.Unt = "V";
    f.SclMin = 0;
    f.SclMax = 10;
    f.FrqLen = 4;
    f.FrqRec[0] = 3;
    f.FrqRec[3] = 7;
    FrequencyToClip({f}, fl);
    ASSERT_EQ(fl.size(), 5u);
    EXPECT_EQ(fl[0], "U [V]\tU [V]\tAnzahl");
    EXPECT_EQ(fl[1], "0\t" + FloatToStr(2.5) + "\t3");
    EXPECT_EQ(fl[4], FloatToStr(7.5) + "\t10\t7");
}

} // namespace
