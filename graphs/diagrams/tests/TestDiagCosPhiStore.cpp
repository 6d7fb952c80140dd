// The cos phi sample store: the plausibility test of each sample with its counts of refused
// samples, the running extremes and regression sums, the setting texts of the target
// characteristic and of the target power factor lines, and the sections of the characteristic.
#include "MviGraphCosPhi.h"

#include "MvGermanUser.h"

#include "DiagTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mv;

namespace {

// Works on the real diagram object without painting it. With Uc = 100 the expected voltages read
// as percentages: the band edges are 90 and 110, the default corners 98 and 102.
class DiagCosPhiStore : public ::testing::Test {
protected:
    // Must be declared before g, which binds to the diagram that h creates; members are
    // initialised in the order of declaration.
    test::TDiagHost<TMviGraphCosPhi> h{300, 200};
    TMviGraphCosPhi& g = *h.g;
    void SetUp() override
    {
        g.SetUC(100);
        g.SetINom(1000);  // current limit 2 A
        g.SetPSign(50);
        g.ResetList();
    }
    // Only the second conductor takes the tested current, the others carry 10 A. A low current on
    // that one conductor must therefore be enough to refuse a sample.
    static TCosPhiItm Sample(float u, float i, float p, float q = 0.1f)
    {
        TCosPhiItm v;
        v.U1 = u;
        v.I1 = v.I2 = v.I3 = 10;
        v.I2 = i;
        v.P = p;
        v.QSmax = q;
        v.CosPhi = 0.99f;
        v.UVio = v.IVio = true;  // recomputed whatever the caller set
        return v;
    }
};

TEST_F(DiagCosPhiStore, AddItemKeepsPlausibleSamplesAndCountsTheOthers)
{
    struct Case {
        const char* what;
        float u, i, p;
        bool stored, uVio, iVio;
    };
    // Kept as a float so that nextafter in the table yields the very next float above the limit.
    const float iLim = static_cast<float>(1000 * 0.002);
    // The edges of the band belong to it, and a missing voltage counts as a voltage violation. A
    // current at the limit is refused only while the power stays below 50 in size, whatever its
    // sign. The "both flags" case adds one refusal but raises both violation counts, whereas a
    // power that is not a number is refused without raising either. The invalid count is thus not
    // defined as the sum of the other two.
    const Case cases[] = {
        {"band low edge", 90, 10, 0, true, false, false},
        {"band high edge", 110, 10, 0, true, false, false},
        {"just below", std::nextafter(90.0f, 0.0f), 10, 500, false, true, false},
        {"just above", std::nextafter(110.0f, 200.0f), 10, 500, false, true, false},
        {"no voltage", NAN, 10, 500, false, true, false},
        {"low current, small power", 100, iLim, 49.9f, false, false, true},
        {"low current, power at the limit", 100, iLim, 50, true, false, false},
        {"low current, negative power at the limit", 100, iLim, -50, true, false, false},
        {"current just above the limit", 100, std::nextafter(iLim, 10.0f), 0, true, false, false},
        {"both flags", 50, 0, 0, false, true, true},
        {"power not a number", 100, 10, NAN, false, false, false},
    };
    // Running totals: the store is not reset between cases, so each check also covers the cases
    // before it.
    int stored = 0, invalid = 0, uVio = 0, iVio = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies taken before the call, so that a refused sample can be shown to have left the
        // sums and extremes alone.
        const TRegression before = g.FRegLn;
        const TCosPhiItm mn = g.FMin, mx = g.FMax;
        g.AddItem(Sample(c.u, c.i, c.p));
        stored += c.stored;
        invalid += !c.stored;
        uVio += c.uVio;
        iVio += c.iVio;
        // An assertion that stops the test, because back() below would be undefined on an empty
        // list.
        ASSERT_EQ(g.GetLstNum(), stored);
        EXPECT_EQ(g.FInvalidNum, invalid);
        EXPECT_EQ(g.FUVioNum, uVio);
        EXPECT_EQ(g.FIVioNum, iVio);
        if (c.stored) {
            EXPECT_FALSE(g.FCosPhiItmLst.back().UVio);
            EXPECT_FALSE(g.FCosPhiItmLst.back().IVio);
            EXPECT_EQ(g.FRegLn.Number, before.Number + 1);
        } else {  // a refused sample changes neither the extremes nor the sums
            EXPECT_EQ(g.FRegLn.Number, before.Number);
            EXPECT_EQ(g.FRegLn.SumX, before.SumX);
            EXPECT_EQ(g.FMin.U1, mn.U1);
            EXPECT_EQ(g.FMax.P, mx.P);
        }
    }
    // Five samples were stored, with powers 0, 0, 50, -50 and 0. The refused ones carried up to
    // 500, which would show here had they reached the extremes.
    EXPECT_EQ(g.FMin.U1, 90);
    EXPECT_EQ(g.FMax.U1, 110);
    EXPECT_EQ(g.FMin.P, -50);
    EXPECT_EQ(g.FMax.P, 50);
    // SumX adds up the voltages of the five stored samples.
    EXPECT_DOUBLE_EQ(g.FRegLn.SumX, 90 + 110 + 100 + 100 + 100.0);

    // Switched on first so that the check after ResetList proves the display mode is reset along
    // with the data.
    g.SetCosPhiPDisp(true);
    g.ResetList();
    EXPECT_FALSE(g.FCosPhiPDisp);
    EXPECT_EQ(g.GetLstNum(), 0);
    EXPECT_EQ(g.FInvalidNum + g.FUVioNum + g.FIVioNum + g.FRegLn.Number, 0);
    // The extremes start at the opposite ends of the float range, so the first stored sample
    // replaces both. It has to be lowest(), as min() is the smallest positive normal float.
    EXPECT_EQ(g.FMax.QSmax, std::numeric_limits<float>::lowest());
    EXPECT_EQ(g.FMin.CosPhi, std::numeric_limits<float>::max());
}

TEST_F(DiagCosPhiStore, SollKLSettingText)
{
    struct Case {
        const char* text;
        TCosPhiPoint p1, p2;
        double low, upp;
    };
    // The fields are voltage and Q of the first corner, the same for the second, then the lower
    // and upper power factor limit. Absent fields fall back to 0.98 and 1.02 times Uc, 0.1 and
    // 0.2, and 0.995 and 1. The words nan and inf must count as unreadable although common number
    // parsers accept them.
    const Case cases[] = {
        {"", {98, 0.1f}, {102, 0.2f}, 0.995, 1},
        {"95;-0.2;105;0.3;0.9;0.98", {95, -0.2f}, {105, 0.3f}, 0.9, 0.98},
        {"96;;x;0.25", {96, 0.1f}, {102, 0.25f}, 0.995, 1},   // empty and unreadable fields take defaults
        {"nan;inf", {98, 0.1f}, {102, 0.2f}, 0.995, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g.SetSollKL(test::Shown(c.text));  // a setting text in the user's format
        EXPECT_FLOAT_EQ(g.FSollP1.X, c.p1.X);
        EXPECT_FLOAT_EQ(g.FSollP1.Y, c.p1.Y);
        EXPECT_FLOAT_EQ(g.FSollP2.X, c.p2.X);
        EXPECT_FLOAT_EQ(g.FSollP2.Y, c.p2.Y);
        EXPECT_DOUBLE_EQ(g.FCosPhiLowLim, c.low);
        EXPECT_DOUBLE_EQ(g.FCosPhiUppLim, c.upp);
    }
    g.SetUC(230);  // the voltage defaults follow the Uc set before
    g.SetSollKL("");
    // Expected are 225.4 V and 234.6 V, which shows that the empty text is worked out anew and
    // does not keep the corners of the earlier Uc.
    EXPECT_FLOAT_EQ(g.FSollP1.X, 230 * 0.98f);
    EXPECT_FLOAT_EQ(g.FSollP2.X, 230 * 1.02f);
}

TEST_F(DiagCosPhiStore, CosPhiLinesSettingText)
{
    EXPECT_EQ(g.FCosPhiLine[0].Quadrant, 0);  // none until set
    struct Line {
        int quad;
        float soll;
        TColor col;
    };
    // Taken from the global colour list rather than written out, so the test does not depend on
    // its actual colours.
    const TColor list0 = FGlobal.GetColorList(0), list5 = FGlobal.GetColorList(5);
    // What a line gets when its group is absent from the text: quadrant i + 1, power factor 0.9
    // and a colour of its own.
    const Line def[4] = {{1, 0.9f, clRed}, {2, 0.9f, clLime}, {3, 0.9f, clPurple}, {4, 0.9f, clBlue}};
    struct Case {
        const char* text;
        Line l[4];
    };
    // Each line takes four fields: quadrant, power factor, colour index, colour name. Index 0 or 5
    // picks from the list and the name is ignored, while 20 and 99 let the name decide. Numbers
    // out of range are limited: quadrant 7 becomes 4, power factor 1.5 becomes 1 and -3 becomes
    // -1. An unreadable power factor gives 0.95, unlike the 0.9 of an absent group.
    const Case cases[] = {
        {"", {def[0], def[1], def[2], def[3]}},
        {"2;0.8;0;clRed", {{2, 0.8f, list0}, def[1], def[2], def[3]}},
        {"2;0.8;20;clFuchsia", {{2, 0.8f, clFuchsia}, def[1], def[2], def[3]}},
        {"7;1.5;5;0;0;-3;99;clRed", {{4, 1, list5}, {0, -1, clRed}, def[2], def[3]}},  // limited, not refused
        {"x;y;z;w", {{1, 0.95f, list0}, def[1], def[2], def[3]}},                     // unreadable: defaults
        {"1;0.9;20;clAqua;2;0.85;20;clAqua;3;0.8;20;clAqua;4;0.75;20;clAqua",
         {{1, 0.9f, clAqua}, {2, 0.85f, clAqua}, {3, 0.8f, clAqua}, {4, 0.75f, clAqua}}},
    };
    // All cases run on the same diagram, so an absent group must restore the default: the second
    // line is changed by the fourth case and expected back in the fifth.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g.SetCosPhi(test::Shown(c.text));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g.FCosPhiLine[i].Quadrant, c.l[i].quad);
            EXPECT_FLOAT_EQ(g.FCosPhiLine[i].CosPhiSoll, c.l[i].soll);
            EXPECT_EQ(g.FCosPhiLine[i].Color, c.l[i].col);
        }
    }
}

TEST(DiagCosPhiSection, SamplesBySectionAndDeviation)
{
    const TCosPhiPoint p1{98, 0.1f}, p2{102, 0.3f};
    struct Case {
        double u, q;
        int sect;
        double dev;
    };
    // Sections count from 0: below the first corner, between the corners with both included, above
    // the second. Outside the corners the characteristic stays flat at 0.1 or 0.3. Between them it
    // is interpolated: at 100 it is 0.1 + 2 / 4 * 0.2 = 0.2, so q = 0.25 deviates by 0.05. The
    // deviation has no sign, as q = 0.1 at 103 gives 0.2.
    const Case cases[] = {
        {97, 0.5, 0, 0.4},   {98, 0.1, 1, 0},   {100, 0.2, 1, 0},  {100, 0.25, 1, 0.05},
        {102, 0.3, 1, 0},    {103, 0.3, 2, 0},  {103, 0.1, 2, 0.2}, {97.5, 0.1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        // Starts at a value no case expects, so a deviation that was not written is noticed.
        double dev = -1;
        EXPECT_EQ(CosPhiSollSection(c.u, c.q, p1, p2, dev), c.sect);
        EXPECT_NEAR(dev, c.dev, 1e-6);
    }
    // corners at one voltage: only that voltage is section 2, measured against the first corner
    double dev = -1;
    // Interpolating between equal voltages would divide by zero; the expected result is 0.5 - 0.1
    // = 0.4.
    EXPECT_EQ(CosPhiSollSection(100, 0.5, {100, 0.1f}, {100, 0.3f}, dev), 1);
    EXPECT_NEAR(dev, 0.4, 1e-6);
    EXPECT_FALSE(std::isnan(dev));
}

} // namespace
