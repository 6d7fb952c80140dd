/*
 * Checks the small records a curve is described with: the norm text, the phase read from a symbol,
 * the scale texts, the extremes, the running average with its half-period RMS, and the default
 * limit curves. Most tests fill a record, call one method and compare the text or number. The
 * averaging record is different: it keeps state between calls, and its order of calls decides the
 * result.
 */
#include "MviCurveRecords.h"

#include "MvGermanUser.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

TEST(CurveNormText, DefaultRoundTripsAndReadsFieldByField)
{
    EXPECT_EQ(CNormDef.ToString(), "0;100;0;0;1;0;clBlack;0;1;0;2;1");
    TNormRec n;
    // 0.1f is not exactly 0.1; written as a double with 15 digits it reads 0.100000001490116,
    // which is why the expected text looks odd.
    n.Scale.MinMax = {-1.5f, 0.1f, baKilo};
    n.ColSpc = 0x123456;
    n.ColNum = 20;
    n.CrvSty = stPoly;
    n.LinSty = wiDashDotDotOne;
    n.Scale.AftPnt = ap4;
    n.Scale.Show = false;
    n.Scale.YScl = scBin;
    const std::string s = n.ToString();
    EXPECT_EQ(s, test::Shown("-1.5;0.100000001490116;0;0;0;4;$00123456;20;3;8;4;2"));  // the user's format
    TNormRec r;
    // CNormDef supplies the fields the text does not; here all twelve are present.
    r.FromString(s, CNormDef);
    EXPECT_EQ(r.ToString(), s);

    struct Case {
        const char* txt;
        bool show;
        TYAxiScl scl;
        int colNum;
    };
    // Fields count by position, and values out of range are clamped. The fifth hides the curve, a
    // 9 in the sixth becomes scBin, and 25 or -3 in the eighth becomes 20 or 0. Empty or
    // unreadable fields take the default.
    for (const Case c : {Case{"1;2;3;4;0;9", false, scBin, 0}, Case{";;;;;;;25", true, scLin, 20},
                         Case{"x;y;;;;;;-3", true, scLin, 0}}) {
        TNormRec t;
        t.ColSpc = 0x00FF00;
        t.FromString(c.txt, CNormDef);
        EXPECT_EQ(t.Scale.Show, c.show) << c.txt;
        EXPECT_EQ(t.Scale.YScl, c.scl) << c.txt;
        EXPECT_EQ(t.ColNum, c.colNum) << c.txt;
        EXPECT_EQ(t.ColSpc, TColor(0x00FF00)) << c.txt;  // no readable colour: its own stays
        EXPECT_EQ(t.CrvSty, stLinDir);
        EXPECT_EQ(t.Scale.AftPnt, ap2);
    }
    TNormRec e;
    e.FromString("", CNormDef);
    EXPECT_EQ(e.Scale.MinMax.MaxVV, 100.0f);
    EXPECT_TRUE(e.Scale.Show);
}

TEST(CurveNorm, PhaseFromNameAndKinds)
{
    struct Case {
        const char* sym;
        TGridPhase ph;
    };
    // Case does not matter, and both digits count: u31 is ph31. A 0 or an N means the neutral, and
    // a symbol without a usable digit, such as p or u4, stands for all three phases.
    for (const Case c : {Case{"UNE", phN}, Case{"I0", phN}, Case{"in", phN}, Case{"u31", ph31}, Case{"u4", ph123},
                         Case{"u12", ph12}, Case{"p", ph123}, Case{"i2", phL2}, Case{"u0", phN}}) {
        TNormRec n;
        n.SymSyno = c.sym;
        EXPECT_EQ(n.GetPhase(), c.ph) << c.sym;
    }
    TNormRec n;
    // A phase that is set wins over the one in the symbol, u1 here.
    n.Phase = phL3;
    n.SymSyno = "u1";
    EXPECT_EQ(n.GetPhase(), phL3);
    n.SymSQL = "u1m";
    EXPECT_TRUE(n.IsMagniPhase());
    n.SymSQL = "";
    EXPECT_FALSE(n.IsMagniPhase());
}

TEST(CurveScale, ValueTexts)
{
    TScaleRec s;
    s.Unt = "V";
    s.AftPnt = ap1;
    s.ValGrp = valule;
    // A phase-to-earth value is related to the reference divided by the root of 3: 230.1 / 230.94
    // = 99.64 %. The phase-to-phase group below is related to 400 V itself.
    EXPECT_EQ(s.ValAsStr(230.1, 400, ba_), test::Shown("230.1 V = 99.64%"));
    // A reference of 0 leaves the percentage out.
    EXPECT_EQ(s.ValAsStr(230.1, 0, baKilo), s.ValAsStr(230.1));
    s.ValGrp = valull;
    EXPECT_EQ(s.ValAsStr(400, 400, ba_), "400 V = 100%");
    // The limits are held in volts; the prefix affects just the text, so 10000 reads 10 kV.
    s.MinMax = {0, 10000, baKilo};
    EXPECT_EQ(s.GetCmpUnt(), "kV");
    EXPECT_EQ(s.GetSclStr(), "0 kV - 10 kV");
    EXPECT_EQ(s.GetValGrpNam(), "ull");
    EXPECT_EQ(s.AutoValAsStr(std::nan("")), "NaN");
}

// A scale of five places over single-precision values: 229.1 reads "229,1 V", never "229,10001 V";
// small values keep their places.
TEST(CurveScale, ValuesShowNoDigitsBeyondTheirSinglePrecision)
{
    TScaleRec s;
    s.Unt = "V";
    s.AftPnt = ap5;
    s.ValGrp = valule;
    s.MinMax = {229.1f, 231.3f, ba_};
    EXPECT_EQ(s.ValAsStr(double(229.1f)), test::Shown("229.1 V"));
    EXPECT_EQ(s.GetSclStr(), test::Shown("229.1 V - 231.3 V"));
    EXPECT_EQ(s.ValAsStr(double(229.1f), 400, ba_), test::Shown("229.1 V = 99.2%"));
    // All five places of 0.12345 lie within what a single-precision value can hold, so none is
    // cut.
    EXPECT_EQ(s.ValAsStr(double(0.12345f)), test::Shown("0.12345 V"));
    EXPECT_EQ(s.ValAsStr(0), "0 V");
    s.AftPnt = ap1;
    EXPECT_EQ(s.ValAsStr(double(229.1f)), test::Shown("229.1 V"));
}

TEST(CurveExtremes, TiesKeepTheEarlierIndex)
{
    TValIdxMax mx;
    mx.Init();
    TValIdxMin mn;
    mn.Init();
    const float vals[] = {5, 7, 7, 2, 2};
    // The second 7 and the second 2 must not replace the first ones, so an equal value does not
    // count as a new extreme.
    for (int i = 0; i < 5; ++i) mx.NewValue(i, vals[i]), mn.NewValue(i, vals[i]);
    EXPECT_EQ(mx.Idx, 1);
    EXPECT_EQ(mn.Idx, 3);
    EXPECT_TRUE((TMinMaxRec{1, 2, ba_}.ValInside(2)));
}

TEST(CurveAvgArr, HalfPeriodRmsOfASineIsAmplitudeOverRoot2)
{
    TAvgArr a{};
    a.Init();
    // The average stays 0 until the window is full. The fifth value completes it: (1 + 2 + 3 + 4 +
    // 5) / 5 = 3.
    for (int i = 0; i < 4; ++i) a.SetNxtVal(i + 1);
    EXPECT_EQ(a.AvgVal, 0.0);
    a.SetNxtVal(5);
    EXPECT_DOUBLE_EQ(a.AvgVal, 3.0);
    EXPECT_DOUBLE_EQ(a.AvgVgl, 3.0);

    // A sine of amplitude 10 at 100 samples a period, fed as the diagnosis feeds it.
    const double amp = 10, pi = std::acos(-1.0);
    TAvgArr r{};
    r.Init();
    std::vector<float> rms;
    for (int i = 0; i < 1000; ++i) {
        // The offset of half a sample keeps samples off the exact zero of the sine, so each has a
        // clear sign.
        const double s = amp * std::sin(2 * pi * (i + 0.5) / 100);
        r.SetNxtVal(s);
        if (r.Idx > r.AvgLen) {
            if (r.SignChange()) {
                // The stretch before the first sign change is not a whole half period, so it is
                // dropped. After that the RMS is read before HPRMSInit clears the sums, and the
                // current sample is added afterwards as the first of the new half period.
                if (r.First)
                    r.First = false;
                else
                    rms.push_back(r.RMSCalc());
                r.HPRMSInit();
            }
            r.SetRMSVal(s);
        }
    }
    ASSERT_GE(rms.size(), 10u);
    // The first result is left out; the others must be near 10 / 1.414 = 7.07.
    for (size_t i = 1; i < rms.size(); ++i) EXPECT_NEAR(rms[i], amp / std::sqrt(2.0), 0.05) << i;
    EXPECT_EQ(TAvgArr{}.BackIdx(), 1);
    EXPECT_EQ(r.BackIdx(), 3);
}

TEST(CurveItic, SixPointTexts)
{
    // The numbers are pairs of a time in ms and a percentage. A time that appears twice, such as
    // 20,0 and 20,70, makes a vertical step.
    EXPECT_EQ(CDefITICLow(), "20,0,20,70,500,70,500,80,10000,80,10000,90");
    EXPECT_EQ(CDefITICUpp(), "1,200,10,140,100,140,100,120,500,120,500,110");
    TFFTSclRec f;
    f.ResetIndex(2048);
    // The range ends at half the sample number, 2048 / 2.
    EXPECT_EQ(f.IdxLast, 1024);
}
