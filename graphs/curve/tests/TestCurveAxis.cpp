/*
 * Feeds curve axes with made-up rows and checks what they make of them: stored rows, derived
 * curves, scales, layout, cursors, diagnosis, export and spectra. Each test builds its own axes,
 * so no rows or settings pass from one test to the next. Within a test the order counts: the
 * number of curves is set before rows are added, and spectra need their basics, the curve
 * rectangle and the band layout before they are calculated. The export test also works outside the
 * axis, with a temporary directory and a changed FGlobal.ProgDir that it puts back.
 */
#include "MviCurveAxis.h"

#include "MvGermanUser.h"
#include "MvGlobalInfo.h"
#include "MvTestSupport.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace mv;

namespace {
// A whole second, 2023-11-14 22:13:20 in UTC, so exported times have zero fractions.
constexpr int64_t kAxT0 = 1700000000000000000;  // ns
constexpr int64_t kAxMs = 1000000;

// An axis with the curves named; each curve a line-to-earth voltage unless said.
std::unique_ptr<TXAxis> MakeAxis(int curves)
{
    auto a = std::make_unique<TXAxis>();
    a->SetCurveCnt(curves);
    return a;
}

// Gives a curve the symbol, unit and value group by which the axis stacks, scales and selects.
// Style and scale are fixed to linear here, so tests with binary or spectrum curves call
// SetStaSymUntGrp themselves.
void Name(TXAxis& a, int c, const char* sym, TMvValGrp g, const char* unt, TGridPhase ph = phNone)
{
    a.SetStaSymUntGrp(c, "ST", sym, sym, unt, g, ph, 0, stLinDir, scLin);
}
} // namespace

TEST(CurveAxisRows, IndexLimitsAndPadding)
{
    auto a = MakeAxis(5);
    // An empty axis has no nearest row, hence -1 rather than 0.
    EXPECT_EQ(a->IndexByTime(5), -1);
    for (int64_t t : {10, 20, 30}) a->AddItem(t, {1, 2, 3}, 0, 0);
    EXPECT_EQ(a->IndexByTime(20), 1);
    // 15 lies midway between rows 0 and 1 and goes to the later one. Times before the first or
    // after the last row give that end row.
    EXPECT_EQ(a->IndexByTime(15), 1);
    EXPECT_EQ(a->IndexByTime(5), 0);
    EXPECT_EQ(a->IndexByTime(35), 2);
    // Rows are brought to the number of curves: three values are filled up with zeros to five, and
    // the seven below are cut to five.
    EXPECT_EQ(a->GetValsAt(0)->YY, (std::vector<float>{1, 2, 3, 0, 0}));
    a->AddItem(40, {1, 2, 3, 4, 5, 6, 7}, 0, 0);
    EXPECT_EQ(a->GetValsAt(3)->YY, (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(a->GetValsAt(4), nullptr);

    a->ClearData();
    for (int i = 0; i < 20; ++i) a->AddItem(i, {float(i)}, 0, 0);
    // The wish for 5 ends at a limit of 10, and the 20 rows are cut to 9. That leaves room for
    // exactly one more, so time 100 fills the axis and 101 is the first to push a row out.
    a->SetMaxLstCnt(5);
    EXPECT_EQ(a->MaxLstCnt(), 10);
    EXPECT_EQ(a->Count(), 9);
    a->AddItem(100, {100.0f}, 0, 0);
    EXPECT_EQ(a->Count(), 10);
    // A full axis drops its oldest row: the newest always arrives.
    a->AddItem(101, {101.0f}, 0, 0);
    EXPECT_EQ(a->Count(), 10);
    EXPECT_EQ(a->RowTS(9), 101);
    // The cut kept the times 0 to 8, so the row pushed out is that of time 0.
    EXPECT_EQ(a->RowTS(0), 1);
    // A limit of 0 empties the axis and then lets it grow without bound, as the 20000 rows show.
    a->SetMaxLstCnt(0);
    EXPECT_EQ(a->Count(), 0);
    for (int i = 0; i < 20000; ++i) a->AddItem(i, {float(i)}, 0, 0);
    EXPECT_EQ(a->Count(), 20000);
}

TEST(CurveAxisModel, PhasesDerivedCurvesAndBinaryChannels)
{
    auto a = MakeAxis(6);
    a->SetRecTyp(reRECA);
    for (int k = 0; k < 3; ++k) {
        a->SetPhaseVolt(TGridPhase(phL1 + k), k, "u" + std::to_string(k + 1));
        a->SetPhaseCurr(TGridPhase(phL1 + k), 3 + k, "i" + std::to_string(k + 1));
    }
    // The axis has curves 0 to 5, so index 7 is ignored: L1 keeps curve 0 and its old symbol.
    a->SetPhaseVolt(phL1, 7, "x");
    EXPECT_EQ(a->GetPhaseUIdx(phL1), 0);
    EXPECT_EQ(a->FPSUSym[phL1], "u1");
    // Ignored for the same reason. The neutral phase never enters the set, and asking for its
    // index throws instead of returning a default.
    a->SetPhaseCurr(phN, 9, "in");
    EXPECT_FALSE(a->FPSISet.Contains(phN));
    EXPECT_THROW(a->GetPhaseIIdx(phN), std::out_of_range);
    ASSERT_EQ(a->AddFields(), 7);
    // Six measured and seven derived curves. The room must exist before rows are added, because
    // CalcULL_Power writes its results into columns 6 to 12 of each row.
    a->SetCurveCnt(13);
    std::vector<std::string> syms;
    for (int c = 6; c < 13; ++c) syms.push_back(a->GetAddSymbol(c).Short);
    EXPECT_EQ(syms, (std::vector<std::string>{"u12", "u23", "u31", "p1(t)", "p2(t)", "p3(t)", "p(t)"}));
    EXPECT_EQ(a->GetAddSymbol(12).Phase, ph123);
    a->AddItem(kAxT0, {230, 220, 210, 1, 2, 3}, 0, 0);
    a->CalcULL_Power();
    const auto r = a->GetValsAt(0);
    // u12 is 230 - 220 = 10 and u31 is 210 - 230 = -20. The total power adds 230 * 1, 220 * 2 and
    // 210 * 3.
    EXPECT_EQ(r->YY[6], 10);
    EXPECT_EQ(r->YY[8], -20);
    EXPECT_EQ(r->YY[12], 230 + 440 + 630);

    // The empty name between the semicolons keeps its place, so C is channel 2 and not 1. The list
    // has 32 tracks whatever the text names.
    a->SetBinChannel("A;;C");
    ASSERT_EQ(a->GetBinTrackCount(), 32);
    EXPECT_EQ(a->GetBinTrack(0).Symb, "A");
    EXPECT_TRUE(a->GetBinTrack(0).InUse);
    EXPECT_FALSE(a->GetBinTrack(1).InUse);
    EXPECT_EQ(a->GetBinTrack(2).Symb, "C");
    EXPECT_FALSE(a->GetBinTrack(31).InUse);

    // The binary word of the cursor row: channels 0 and 2 of the word 5.
    a->FBinIdx = 1;
    a->ClearData();
    a->AddItem(kAxT0, {}, 0, 5);
    a->FCursorIdx = 0;
    // Channel 1 is unused and gives no digit at all; shown as a zero it would make the text "101".
    EXPECT_EQ(a->GetBinaryStr(), "11");
}

TEST(CurveAxisModel, TextsDisturbanceAndSamples)
{
    auto a = MakeAxis(2);
    a->FTSVisMin = kAxT0;
    a->FTSVisMax = kAxT0 + 1234 * kAxMs;
    // The span of 1234 ms is rounded up in the text.
    EXPECT_NE(a->GetTimeStr().find("1240 ms]"), std::string::npos) << a->GetTimeStr();

    TCrvItm c;
    c.FNorm.Scale.ValGrp = valule;
    // The declared 400 V is line-to-line, so the reference is 400 / √3 = 230.94 V, and 235.6 V
    // lies 2 % above it. Without a declared voltage, or for a current, there is no percentage.
    EXPECT_EQ(c.GetDisturb(235.6, 400), "2 %");
    EXPECT_EQ(c.GetDisturb(235.6, 0), "");
    c.FNorm.Scale.ValGrp = valil;
    EXPECT_EQ(c.GetDisturb(235.6, 400), "");

    for (int i = 0; i < 4; ++i) a->AddItem(kAxT0 + i, {float(10 * i), 0}, 0, 0);
    a->FFFTLst.FfftAxiCrv = 0;
    TComplex v;
    // Four rows hold 0, 10, 20 and 30; index 5 modulo 4 is row 1.
    a->GetFFTData(5, v);  // wraps round
    EXPECT_EQ(v.Real, 10);
    a->FFFTLst.FDoDownSample = true;
    // Positions are now index times 1.5: index 2 hits row 3 exactly, index 1 falls at 1.5 and
    // gives the mean of 10 and 20.
    a->FFFTLst.FFFTSampleFac = 1.5;
    a->GetFFTData(2, v);  // position 3: row 3 itself
    EXPECT_EQ(v.Real, 30);
    a->GetFFTData(1, v);  // between rows 1 and 2
    EXPECT_EQ(v.Real, 15);
    // Resampled reading doesn't wrap as plain reading does: position 150 stays at the last row.
    a->GetFFTData(100, v);  // past the last row: the last row
    EXPECT_EQ(v.Real, 30);
}

TEST(CurveAxisCurves, NormClampsSelectionAndRates)
{
    auto a = MakeAxis(21);
    TNormRec n = a->GetNorm(0);
    // The casts below make values beyond what the axis accepts. SetNorm must bring each into
    // range, and the painter must follow the corrected style, not the one passed in.
    n.Scale.YScl = TYAxiScl(7);
    n.LinSty = TLineStyle(12);
    n.CrvSty = TCrvStyle(6);
    n.ColNum = 25;
    a->SetNorm(0, n);
    EXPECT_EQ(a->GetYAxiScale(0), scPUnt);
    EXPECT_EQ(a->GetNorm(0).LinSty, wiDashOne);
    EXPECT_EQ(a->GetNorm(0).CrvSty, stLinEck);
    EXPECT_EQ(a->Curve(0)->Painter().GetCrvStyle(), stLinEck);
    EXPECT_EQ(a->GetNorm(0).ColNum, 20);
    a->SetNormStr(20, "");
    EXPECT_EQ(a->GetNorm(20).ColNum, 1);
    // An index outside the curves, too high or negative, yields a default record instead of an
    // exception.
    EXPECT_EQ(a->GetNorm(99).Scale.Unt, "-");
    EXPECT_EQ(a->GetMinMax(-1).MaxVV, 100);

    Name(*a, 0, "U1", valule, "V");
    Name(*a, 1, "I1", valil, "A");
    Name(*a, 2, "U2", valule, "V");
    std::vector<int> events;
    a->FOnScaleChangeEvt = [&](TXAxis*, int32_t, int32_t Chn, const TScaleRec&) { events.push_back(Chn); };
    // Shows the curves of the chosen group only, here 0 and 2. The scale event comes once for each
    // of the 21 curves, including those that stay hidden.
    a->SetGroupSelect(TMvValGrpSet{valule});
    EXPECT_EQ(a->GetShownCrvCnt(), 2);
    EXPECT_EQ(events.size(), 21u);
    // An empty set means no selection, so all curves return; it doesn't hide them.
    a->SetGroupSelect({});
    EXPECT_EQ(a->GetShownCrvCnt(), 21);
    // Symbols are matched without regard to case: "u1" finds "U1".
    a->SetMeasSelect(std::vector<std::string>{"u1", "i1"});
    EXPECT_EQ(a->GetShownCrvCnt(), 2);

    a->SetPUnitText("5 .. 150");
    EXPECT_EQ(a->FpUntVal.Min, 5);
    EXPECT_EQ(a->FpUntVal.Max, 150);
    // A reversed pair must not leave Min above Max: Max ends at 100 and Min just below it.
    a->SetPUnitText("120 .. 50");
    EXPECT_EQ(a->FpUntVal.Min, 99);
    EXPECT_EQ(a->FpUntVal.Max, 100);

    auto r = MakeAxis(1);
    // 10000 steps in 977 ms are about 10235 Hz, close enough to 10240 to be taken as that rate.
    for (int i = 0; i <= 10000; ++i) r->AddItem(kAxT0 + int64_t(i) * 977 * kAxMs / 10000, {0.0f}, 0, 0);
    r->SetSampleRate(0);
    EXPECT_EQ(r->FSampleRate, 10240);
    r->ClearData();
    for (int i = 0; i < 100; ++i) r->AddItem(kAxT0 + i * kAxMs, {0.0f}, 0, 0);
    // 0 asks for the rate to be worked out from the row times: steps of 1 ms give 1000 Hz.
    r->SetSampleRate(0);
    EXPECT_DOUBLE_EQ(r->FSampleRate, 1000);

    std::string info, dist;
    // Without markers the call fails but still fills the text with a dash.
    EXPECT_FALSE(r->GetMarkerDistance(0, info, dist));
    EXPECT_EQ(info, "-");
    r->ClearData();
    r->AddItem(kAxT0, {0.0f}, 0, 0);
    r->AddItem(kAxT0 + 2500 * kAxMs, {0.0f}, 0, 0);
    // SetMarker takes the row under the cursor, so the cursor has to be placed before each call.
    r->FCursorIdx = 0, r->SetMarker();
    r->FCursorIdx = 1, r->SetMarker();
    // Index 1 is paired with the marker before it, while the text counts from one.
    EXPECT_TRUE(r->GetMarkerDistance(1, info, dist));
    EXPECT_EQ(info, "M1 -> M2");
}

TEST(CurveAxisLayout, StacksAndBands)
{
    auto a = MakeAxis(4);
    for (int c = 0; c < 3; ++c) Name(*a, c, "u", valule, "V");
    Name(*a, 3, "i", valil, "A");
    // Three voltages share one stack and the current gets the other: 300 / 2 = 150 px each.
    a->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(a->FStackLst.Count(), 2);
    EXPECT_EQ(a->GetCrvRec(0), QRect(0, 0, 400, 150));
    EXPECT_EQ(a->GetCrvRec(3), QRect(0, 150, 400, 150));
    // Each curve gets its own stack of 300 / 4 = 75 px, so curve 2 starts at 150.
    a->SetStack(stForce);
    a->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(a->FStackLst.Count(), 4);
    EXPECT_EQ(a->GetCrvRec(2), QRect(0, 150, 400, 75));
    a->SetStack(stNot);
    a->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(a->GetCrvRec(1), QRect(0, 0, 400, 300));
    // A hidden curve keeps its rectangle.
    TScaleRec s = a->GetScale(1);
    // Hidden while its rectangle is still the full area from stNot. The next layout passes it
    // over, and that full area is what must be found afterwards.
    s.Show = false;
    a->SetScale(1, s);
    a->SetStack(stNorm);
    a->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(a->GetCrvRec(1), QRect(0, 0, 400, 300));

    // Range within 1e-6 joins the stack, 1e-5 opens another.
    auto b = MakeAxis(3);
    for (int c = 0; c < 3; ++c) Name(*b, c, "u", valule, "V");
    TMinMaxRec m = b->GetMinMax(1);
    m.MaxVV = 100.0000005f;
    b->SetMinMax(1, m);
    m.MaxVV = 100.00002f;
    b->SetMinMax(2, m);
    b->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(b->FStackLst.Count(), 2);

    // A binary curve of 3 channels: 36 px at the bottom, two stacks of 132 above.
    auto c = MakeAxis(3);
    Name(*c, 0, "u", valule, "V");
    Name(*c, 1, "i", valil, "A");
    c->SetStaSymUntGrp(2, "ST", "bin", "bin", "-", valbin, phNone, 0, stLinDir, scBin);
    // The channels must be named before the layout, which multiplies their number by the text
    // height of 12 passed to SetCurveRec. The rest, 300 - 36 = 264, is halved.
    c->SetBinChannel("a;b;c");
    c->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(c->GetCrvRec(2), QRect(0, 264, 400, 36));
    EXPECT_EQ(c->GetCrvRec(0), QRect(0, 0, 400, 132));
    EXPECT_EQ(c->GetCrvRec(1), QRect(0, 132, 400, 132));

    // A spectrum curve takes the upper 40 %; recorder entries without entries one text height.
    TScaleRec f = a->GetScale(0);
    f.YScl = scFFT;
    a->SetScale(0, f);
    a->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(a->FFFTLst.FBinFFTRect, QRect(0, 0, 400, 120));
    // The spectrum covers the pixel rows 0 to 119; row 120 stays free between it and the curves.
    EXPECT_EQ(a->FCrvRec.top(), 121);
    // FBinFFTRect serves both the spectrum and the recorder entries, so the curve goes back to
    // linear before the entries are measured.
    f.YScl = scLin;
    a->SetScale(0, f);
    a->SetAddShow(addRec);
    a->SetCurveRec(QRect(0, 0, 400, 300), 12);
    EXPECT_EQ(a->FFFTLst.FBinFFTRect.height(), 12);
}

TEST(CurveAxisScaling, AutoScaleCommonRangesAndLimits)
{
    auto a = MakeAxis(2);
    Name(*a, 0, "u1", valule, "V");
    Name(*a, 1, "u2", valule, "V");
    // The first curve runs from 2.3 to 7.9 and gets some air at both ends, 2.0 to 8.2. The second
    // is constant, and its range must still have a height, hence 0.1 either side of 230.
    for (int i = 0; i < 10; ++i) a->AddItem(kAxT0 + i, {2.3f + 5.6f * i / 9, 230.0f}, 0, 0);
    ASSERT_TRUE(a->AutoScaleOne(0, false, true));
    EXPECT_NEAR(a->GetMinMax(0).MinVV, 2.0, 1e-5);
    EXPECT_NEAR(a->GetMinMax(0).MaxVV, 8.2, 1e-5);
    ASSERT_TRUE(a->AutoScaleOne(1, true, true));
    EXPECT_NEAR(a->GetMinMax(1).MinVV, 229.9, 1e-4);
    EXPECT_NEAR(a->GetMinMax(1).MaxVV, 230.1, 1e-4);
    // No usable value: the range stays.
    auto e = MakeAxis(1);
    e->AddItem(kAxT0, {std::nanf("")}, 0, 0);
    // With nothing but NaN the call reports failure, and the default maximum of 100 remains.
    EXPECT_FALSE(e->AutoScaleOne(0, false, true));
    EXPECT_EQ(e->GetMinMax(0).MaxVV, 100);

    // Two voltages 0..230 and 0..240: one common range with stNorm, their own with stForce.
    auto g = MakeAxis(2);
    Name(*g, 0, "u1", valule, "V");
    Name(*g, 1, "u2", valule, "V");
    g->AddItem(kAxT0, {0, 0}, 0, 0);
    g->AddItem(kAxT0 + 1, {230, 240}, 0, 0);
    EXPECT_TRUE(g->CheckAutoScale(false, true));
    EXPECT_EQ(g->GetMinMax(0).MaxVV, g->GetMinMax(1).MaxVV);
    EXPECT_EQ(g->GetMinMax(0).MinVV, 0);
    g->SetStack(stForce);
    for (int c = 0; c < 2; ++c) {
        TScaleRec s = g->GetScale(c);
        s.AutoScl = true;
        g->SetScale(c, s);
    }
    g->CheckAutoScale(false, true);
    EXPECT_NE(g->GetMinMax(0).MaxVV, g->GetMinMax(1).MaxVV);

    // "V" and "kV" in one group disagree and keep their own ranges.
    auto k = MakeAxis(2);
    Name(*k, 0, "u1", valule, "V");
    Name(*k, 1, "u2", valule, "kV");
    k->AddItem(kAxT0, {0, 0}, 0, 0);
    k->AddItem(kAxT0 + 1, {230, 24}, 0, 0);
    k->CheckAutoScale(false, true);
    EXPECT_NE(k->GetMinMax(0).MaxVV, k->GetMinMax(1).MaxVV);

    // An oscillogram's group is symmetric.
    auto o = MakeAxis(1);
    o->SetRecTyp(reRECA);
    o->SetStack(stNorm);
    Name(*o, 0, "u1", valule, "V");
    o->AddItem(kAxT0, {-300}, 0, 0);
    o->AddItem(kAxT0 + 1, {320}, 0, 0);
    o->CheckAutoScale(true, true);
    // The data reach from -300 to 320, yet both ends must have the same size so that zero lies in
    // the middle.
    EXPECT_EQ(o->GetMinMax(0).MinVV, -o->GetMinMax(0).MaxVV);

    // The first automatic run waits for more rows than its position, and runs once.
    auto p = MakeAxis(1);
    Name(*p, 0, "u1", valule, "V");
    // Five rows are too few for position 10, eleven are enough. FScaled then notes the run, so 39
    // further rows start no other one. This holds for calls with false as second argument; the
    // cases above pass true and scale at once.
    p->SetAutoScalePos(10);
    for (int i = 0; i < 5; ++i) p->AddItem(kAxT0 + i, {float(i)}, 0, 0);
    EXPECT_FALSE(p->CheckAutoScale(false, false));
    EXPECT_EQ(p->FScaled, 0);
    for (int i = 5; i < 11; ++i) p->AddItem(kAxT0 + i, {float(i)}, 0, 0);
    EXPECT_TRUE(p->CheckAutoScale(false, false));
    EXPECT_EQ(p->FScaled, 1);
    for (int i = 11; i < 50; ++i) p->AddItem(kAxT0 + i, {float(i)}, 0, 0);
    EXPECT_FALSE(p->CheckAutoScale(false, false));

    // Limit lines widen a line-to-earth range to the upper limit.
    auto l = MakeAxis(1);
    Name(*l, 0, "u1", valule, "V");
    l->SetMinMax(0, {220, 240, ba_});
    l->FUppLE = 253;
    l->FLowLE = 230;
    // The upper limit 253 lies outside 220 to 240, so the maximum moves to 254, just above it. The
    // lower limit 230 is already inside, and the minimum stays.
    l->SetLimLine(true);
    EXPECT_EQ(l->GetMinMax(0).MaxVV, 254);
    EXPECT_EQ(l->GetMinMax(0).MinVV, 220);

    // Spectra need a whole number of periods in the transform.
    auto s = MakeAxis(1);
    s->SetRecTyp(reRECA);
    Name(*s, 0, "u1", valule, "V");
    // 5 Hz a line at 10240 Hz means 2048 samples, or 0.2 s: ten whole periods of 50 Hz. The same
    // number at 10000 Hz would span 10.24 periods. On refusal the curve must keep its linear
    // scale.
    s->FSampleRate = 10000;
    EXPECT_FALSE(s->SetFFTBasics(true));
    EXPECT_EQ(s->GetYAxiScale(0), scLin);
    s->FSampleRate = 10240;
    EXPECT_TRUE(s->SetFFTBasics(true));
    EXPECT_EQ(s->GetYAxiScale(0), scFFT);
}

TEST(CurveAxisCursors, ZoomAndCursorValues)
{
    auto a = MakeAxis(2);
    Name(*a, 0, "u1", valule, "V");
    Name(*a, 1, "i1", valil, "A");
    for (int i = 0; i < 10; ++i) a->AddItem(kAxT0 + i * kAxMs, {float(i), float(2 * i)}, 0, 0);
    a->FCursorIdx = 5;
    // Only one row lies in this window of 10 ns, too little to zoom. The call still resets the
    // cursor from 5 to 0.
    a->SetZoomTimeRgn(kAxT0 + 3 * kAxMs - 10, kAxT0 + 3 * kAxMs);
    bool zoom = true;
    int fi = 0, li = 0;
    a->GetZoomAndIdx(zoom, fi, li);
    EXPECT_FALSE(zoom);
    EXPECT_EQ(a->FCursorIdx, 0);
    // The click at 9 ms falls outside the next window of 2 to 6 ms, so the clicked point must be
    // forgotten. Both borders of the window count, which gives rows 2 to 6.
    a->FClickTS = kAxT0 + 9 * kAxMs;
    a->FClickCrvPnt = 5;
    a->SetZoomTimeRgn(kAxT0 + 2 * kAxMs, kAxT0 + 6 * kAxMs);
    EXPECT_EQ(a->FClickCrvPnt, -1);
    a->GetZoomAndIdx(zoom, fi, li);
    EXPECT_TRUE(zoom);
    EXPECT_EQ(fi, 2);
    EXPECT_EQ(li, 6);

    a->FCursorIdx = 9;
    a->NextCursValue(diNext);
    EXPECT_EQ(a->FCursorIdx, 9);

    std::vector<TColLine> l;
    // The ten rows end at 9, so position 10 adds nothing.
    a->ShowItmsAtPos(10, l);
    EXPECT_TRUE(l.empty());
    TScaleRec s = a->GetScale(1);
    s.Show = false;
    a->SetScale(1, s);
    a->ShowItmsAtPos(4, l);
    EXPECT_EQ(l.size(), 2u);
    l.clear();
    a->FCursorIdx = 1;
    a->SetMarker();
    a->ShowItmsAtPos(4, l);
    ASSERT_EQ(l.size(), 3u);  // differences of hidden curves too
    // The difference between row 4 and the marker in row 1: 8 - 2 = 6.
    EXPECT_EQ(l[2].Txt, "i1 = 6 A");
    a->AdjustTime(kAxT0 + 100 * kAxMs);
    // Row 1 carries both the cursor and the marker, and takes the new time.
    EXPECT_EQ(a->RowTS(1), kAxT0 + 100 * kAxMs);
}

TEST(CurveAxisDiagnosis, DeclaredVoltageAndEarthFault)
{
    auto a = MakeAxis(1);
    // With three wires the given voltage is line-to-line and is divided by √3 for line-to-earth.
    // With four wires it is line-to-earth, and 230 * √3 gives the 398.37 below.
    a->SetUC(400, 100, ls3Ltr);
    EXPECT_NEAR(a->FUC[0], 230.94, 0.005);
    EXPECT_EQ(a->FUC[1], 400);
    a->SetUC(230, 0, ls4Ltr);
    EXPECT_NEAR(a->FUC[1], 398.37, 0.005);
    // A nominal current of 0 is replaced by 1.
    EXPECT_EQ(a->FDS.Basic.FINom, 1);
    a->SetUC(std::nanf(""), 100, ls3Ltr);
    // A voltage of NaN is not taken over; 230 is used instead.
    EXPECT_EQ(a->FUC[0], 230);
    a->FDura = {1999999, 0};
    // Cut off, not rounded: 1999999 gives 1 and not 2.
    EXPECT_EQ(a->GetDuration(valule), 1);
    EXPECT_THROW(a->GetDuration(valil), std::out_of_range);

    // A decaying 45 Hz oscillation of the displacement voltage after an earth fault.
    const double pi = std::acos(-1.0);
    // With 0.1 s the oscillation dies away within the one second recorded; with 10 s about 90 % of
    // it is left at the end. The frequency must come out the same for both.
    for (double tau : {0.1, 10.0}) {
        auto e = MakeAxis(1);
        e->SetStaSymUntGrp(0, "ST", "une", "une", "V", valule, phN, 0, stLinDir, scLin);
        e->SetPhaseVolt(phN, 0, "une");
        e->SetUC(400, 100, ls3Ltr);
        // Lifts the row limit, so that all 10000 rows are kept.
        e->SetMaxLstCnt(0);
        for (int i = 0; i < 10000; ++i) {
            const double t = i * 1e-4;
            e->AddItem(kAxT0 + int64_t(i) * 100000, {float(300 * std::exp(-t / tau) * std::cos(2 * pi * 45 * t))}, 0, 0);
        }
        e->SetTrigger(kAxT0);
        e->FEarthFault.UCLE = 230.94;
        e->FEarthFault.ISpule = 100;
        e->CalcuEarthFrequency();
        // 45 Hz crosses zero 90 times in the second, so the count of 40 shows that the evaluation
        // stops before the rows end.
        EXPECT_EQ(e->FEarthFault.ZeroCross, 40);
        EXPECT_NEAR(e->FEarthFault.FrequencyNE, 45, 0.05);
        // 1 - (50 / 45)² = -0.2346, from the network's 50 Hz and the 45 Hz found.
        EXPECT_NEAR(e->FEarthFault.Verstimmung, -0.2346, 0.0015) << tau;
        // The third mark is there only when the decay is quick, and only then is Tau compared.
        EXPECT_EQ(e->FEarthFault.Mark, tau < 1 ? 3 : 2);
        EXPECT_EQ(e->GetMarkerCnt(), tau < 1 ? 3 : 2);
        if (tau < 1) { EXPECT_NEAR(e->FEarthFault.Tau, tau, 0.01); }
    }
}

TEST(CurveAxisExport, ClipboardTextsAndFiles)
{
    auto a = MakeAxis(2);
    Name(*a, 0, "u1", valule, "V");
    Name(*a, 1, "i1", valil, "A");
    a->FPlant = "P";
    a->FField = "F";
    a->FDevice = "D";
    a->AddItem(kAxT0, {230.5f, 0.1f}, 0, 0);
    // Before the first paint the time scale has no grid: whole seconds, not microseconds.
    auto lines = a->DataToLines();
    // Three head lines and one line for the single row.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], GetStdFldNam(flTime) + "\tu1 [V]\ti1 [A]");
    // 0.1 isn't exact as a float, and widened to double it shows its further digits; 230.5 is
    // exact and stays short.
    EXPECT_EQ(lines[3], TMvTimeProgs::NovaTS_to_Str(kAxT0) + test::Shown("\t230.5\t0.100000001490116"));
    // A scale of one hour: the texts must equal those from before the first paint.
    a->FTmNorm.SetSclMinMax(kAxT0, kAxT0 + 3600 * 1000 * kAxMs, 0, 600);
    lines = a->DataToLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Data");
    EXPECT_EQ(lines[1], "\tP\tF\tD");
    EXPECT_EQ(lines[2], GetStdFldNam(flTime) + "\tu1 [V]\ti1 [A]");
    EXPECT_EQ(lines[3], TMvTimeProgs::NovaTS_to_Str(kAxT0) + test::Shown("\t230.5\t0.100000001490116"));
    // A recording's scale shows microseconds, between apostrophes.
    a->FTmNorm.SetSclMinMax(kAxT0, kAxT0 + 100 * kAxMs, 0, 600);
    lines = a->DataToLines();
    EXPECT_EQ(lines[2], GetStdFldNam(flTime) + " [µs]\tu1 [V]\ti1 [A]");
    EXPECT_EQ(lines[3], "'2023-11-14 22:13:20.000.000'" + test::Shown("\t230.5\t0.100000001490116"));

    // Spectra of three voltages and the current of L1 only.
    auto s = MakeAxis(4);
    s->SetRecTyp(reRECA);
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 3; ++k) {
        s->SetStaSymUntGrp(k, "ST", "u" + std::to_string(k + 1), "u" + std::to_string(k + 1), "V", valule,
                           TGridPhase(phL1 + k), 0, stLinDir, scFFT);
        s->SetPhaseVolt(TGridPhase(phL1 + k), k, "u");
    }
    s->SetStaSymUntGrp(3, "ST", "i1", "i1", "A", valil, phL1, 0, stLinDir, scFFT);
    s->SetPhaseCurr(phL1, 3, "i1");
    s->FSampleRate = 10240;
    // 4096 rows are 0.4 s at 10240 Hz. The time step is 97656.25 ns, cut to whole nanoseconds.
    for (int i = 0; i < 4096; ++i) {
        const double t = i / 10240.0;
        std::vector<float> v;
        // Peak values: 325 / √2 = 229.81 V and 14.14 / √2 = 10 A. The current lags the voltage of
        // L1 by pi / 6, the -30 degrees expected below.
        for (int k = 0; k < 3; ++k) v.push_back(float(325 * std::cos(2 * pi * 50 * t - k * 2 * pi / 3)));
        v.push_back(float(14.14 * std::cos(2 * pi * 50 * t - pi / 6)));
        s->AddItem(kAxT0 + int64_t(i) * 97656, v, 0, 0);
    }
    s->SetFFTBasics(true);
    s->SetCurveRec(QRect(0, 0, 800, 400), 12);
    s->FFFTLst.FPHVoltSet = s->FPSUSet;
    s->FFFTLst.FPHCurrSet = s->FPSISet;
    s->FFFTLst.FfftSclRec.IdxFirst = 8;
    s->FFFTLst.FfftSclRec.IdxLast = 12;
    s->FFFTLst.LayoutBand();
    s->FFFTLst.CalcFFTCurves(0);
    const auto f = s->FFTDataToLines();
    ASSERT_EQ(f.size(), 6u);
    EXPECT_NE(f[0].find("Frequenz [Hz]\tu1_magni\tu1_angle"), std::string::npos) << f[0];
    EXPECT_NE(f[0].find("\tS1 [VA]\tP1 [W]\tQ1 [Var]"), std::string::npos);
    EXPECT_EQ(f[1].rfind("40\t", 0), 0u) << f[1];  // line 8 at 5 Hz a line
    EXPECT_EQ(f[3].rfind("50\t", 0), 0u) << f[3];
    // For L1, S is about 2297.75, P = S * cos 30° = 1989.91 and Q = S * sin 30° = 1148.88. L2 and
    // L3 have no current and give n.a. but don't spoil the sums at the end, which equal the values
    // of L1.
    EXPECT_EQ(f[3], test::Shown("50\t229.81\t0\t229.81\t-120\t229.81\t120\t10\t-30\t2297.75\t1989.91\t1148.88"
                                "\tn.a.\tn.a.\tn.a.\tn.a.\tn.a.\tn.a.\tn.a.\tn.a.\tn.a.\t1989.91\t1148.88"));
    EXPECT_NE(f[3].find("n.a.\tn.a.\tn.a.\tn.a."), std::string::npos) << f[3];

    // CSV writes the parameter file and starts nothing; PQDIF starts the converter.
    const auto dir = std::filesystem::temp_directory_path() / ("curve44_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string conv = (dir / "PQDIFConverter").string();
    {
        std::ofstream o(conv);
        o << "#!/bin/sh\necho \"$@\" > \"" << (dir / "args.txt").string() << "\"\nexit 3\n";
    }
    // The script needs the right to execute, or it can't be started.
    std::filesystem::permissions(conv, std::filesystem::perms::owner_all);
    const std::string oldProg = FGlobal.ProgDir;
    // Leads the search for the converter to the temporary directory. The setting is global, so it
    // is put back at the end.
    FGlobal.ProgDir = dir.string() + "/";
    // Neither result expected below, so the 0 after the CSV export must have been written by the
    // call.
    uint32_t code = 99;
    a->DataToFile((dir / "x.csv").string(), expCSV, "ST", "", code);
    EXPECT_TRUE(std::filesystem::exists(dir / "x.INI"));
    EXPECT_FALSE(std::filesystem::exists(dir / "args.txt"));
    EXPECT_EQ(code, 0u);
    // An exit code other than 0 makes the export fail, and the code itself is handed on.
    EXPECT_FALSE(a->DataToFile((dir / "y.csv").string(), expPQDif, "ST", "", code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(std::filesystem::exists(dir / "args.txt"));
    FGlobal.ProgDir = oldProg;
    std::filesystem::remove_all(dir);
}

TEST(CurveAxisViews, FlagMasksTilesAndItic)
{
    TXAxis a;
    a.FLtrSys = ls3Ltr;
    // Three wires select bits 15 to 30, four wires bits 0 to 14 and bit 30: the two masks share
    // bit 30 only.
    EXPECT_EQ(a.GetFlagMask(), 0x7FFF8000u);
    a.FLtrSys = ls4Ltr;
    EXPECT_EQ(a.GetFlagMask(), 0x40007FFFu);
    EXPECT_EQ(TXAxis::CorrelationTiles(3), QSize(2, 2));
    EXPECT_EQ(TXAxis::CorrelationTiles(10), QSize(7, 7));
    // Past the largest number it can place, the function returns an empty QSize, which Qt counts
    // as invalid.
    EXPECT_EQ(TXAxis::CorrelationTiles(11), QSize());
    // 50 % for 30 ms lies below the lower limit curve; for 10 ms it does not.
    EXPECT_TRUE(a.ITICViolation(30, 50, true));
    EXPECT_FALSE(a.ITICViolation(10, 50, true));
    EXPECT_FALSE(a.ITICViolation(30, 105, false));
}

// The spectra take each window's samples from the rows in one pass; the lines must be those of the
// transform fed sample by sample as the rows were always read: row (FI + i) mod rows, or between
// two rows where the window is resampled. Exactly, value for value and point for point.
TEST(CurveAxisSpectra, LinesEqualThoseOfTheTransformFedSampleBySample)
{
    // FI is the row where the window begins, Fac the step in rows from sample to sample. First and
    // Last bound the compared lines, both included.
    struct TCase {
        int Rows, FI;
        double Fac;  // 1: no resampling
        int First, Last;
    } cases[] = {
        {4200, 50, 1, 0, 1024},     // the window inside the rows, the whole band
        {3000, 2500, 1, 8, 12},     // the window runs round past the last row
        {1000, 0, 1, 0, 1024},      // fewer rows than samples: round more than once
        {5000, 10, 1.5, 100, 300},  // resampled, between rows
        {2100, 400, 1.5, 0, 1024},  // resampled past the last row: the last row stands
    };
    const double pi = std::acos(-1.0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rows << " rows from " << c.FI << ", factor " << c.Fac);
        auto a = MakeAxis(3);
        a->SetRecTyp(reRECA);
        for (int k = 0; k < 3; ++k)
            a->SetStaSymUntGrp(k, "ST", "u" + std::to_string(k), "u" + std::to_string(k), k < 2 ? "V" : "A",
                               k < 2 ? valule : valil, TGridPhase(phL1 + k), 0, stLinDir, scFFT);
        a->SetMaxLstCnt(0);
        for (int i = 0; i < c.Rows; ++i) {
            std::vector<float> v;
            // The added steps repeat every 13 rows and put content into lines far from 50 Hz. With
            // the sine alone, a sample taken from a wrong row would be harder to notice.
            for (int k = 0; k < 3; ++k) v.push_back(float(300 * std::sin(2 * pi * 50 * i / 10240.0 + k) + (i * 7 + k) % 13));
            a->AddItem(kAxT0 + int64_t(i) * 97656, v, 0, 0);
        }
        a->FSampleRate = 10240;
        a->SetFFTBasics(true);
        a->SetCurveRec(QRect(0, 0, 800, 400), 12);
        TFFTList& l = a->FFFTLst;
        l.FDoDownSample = c.Fac != 1;
        l.FFFTSampleFac = c.Fac;
        // The range of lines must stand before LayoutBand and CalcFFTCurves use it.
        l.FfftSclRec.IdxFirst = c.First;
        l.FfftSclRec.IdxLast = c.Last;
        l.LayoutBand();
        l.CalcFFTCurves(c.FI);
        ASSERT_EQ(l.Count(), 3);

        const int n = l.SampleNum(), rows = a->Count();
        TFFTClass ref;
        ref.SetSampleNum(n);
        TXLinNorm xn;
        // The frequencies of the first and last line are spread over the whole width, as the
        // points are compared in pixels.
        xn.SetSclMinMax(c.First * l.Resolution(), c.Last * l.Resolution(), l.FSpeLinRect.left(), l.FSpeLinRect.width());
        double rms = 0;
        for (int e = 0; e < l.Count(); ++e) {
            const int col = l.Items(e)->Idx;
            // The samples are real: the same real-input transform, its samples worked out one by one.
            const auto sample = [&](int32_t i) {
                // Wraps at the end: with 3000 rows from 2500, sample 500 is row 0. The sum is
                // formed in 64 bits so that it can't overflow.
                if (c.Fac == 1) return double(a->Val(int((int64_t(c.FI) + i) % rows), col));
                const double p = c.Fac * i;
                // With 2100 rows from 400 and factor 1.5, sample 1133 is at 1699.5 and lands on
                // the last row, 2099. Later samples stay there, and the neighbour is limited too,
                // so the last row is blended with itself.
                const int r = std::clamp(int(std::trunc(p)) + c.FI, 0, rows - 1);
                const double f = p - std::trunc(p);
                return (1 - f) * a->Val(r, col) + f * a->Val(std::min(r + 1, rows - 1), col);
            };
            // The transform asks for blocks, so each position counts from first and not from 0.
            // The function must be set before DoFFT, which fetches the samples through it.
            ref.SetOnGetFFTRealSamples([&](int32_t first, int32_t num, double* v) {
                for (int32_t i = 0; i < num; ++i) v[i] = sample(first + i);
            });
            ref.DoFFT();
            TYLinNorm yn;
            // The percentage is held between 1 and 100, so it can't bring the top of the scale
            // down to zero.
            yn.SetSclMinMax(0, l.Items(e)->FfftSclMax * std::clamp(l.FfftSclRec.MaxPerc, 1, 100) / 100.0,
                            l.FSpeLinRect.bottom(), l.FSpeLinRect.height());
            const auto& got = l.Items(e)->FfftOutLst;
            ASSERT_EQ(got.size(), size_t(c.Last - c.First + 1));
            double sum = 0;
            for (int k = c.First; k <= c.Last; ++k) {
                const TComplex want = ref.GetTransformedData(k);
                const double m = TFFTList::Magnitude(l.SpecNormalize(want));
                sum += m * m;
                const TFFTValRec& g = got[size_t(k - c.First)];
                // Compared without tolerance: even another order of the additions could show in
                // the last digit and fail here.
                ASSERT_EQ(g.Cmp.Real, want.Real) << "curve " << e << ", line " << k;
                ASSERT_EQ(g.Cmp.Imag, want.Imag) << "curve " << e << ", line " << k;
                ASSERT_EQ(g.Pnt, QPoint(xn.YNorm(l.LineFreq(k)), yn.YNorm(m))) << "curve " << e << ", line " << k;
            }
            // Overwritten for each curve, so the value compared after the loop belongs to the last
            // one.
            rms = std::sqrt(sum);
        }
        EXPECT_EQ(l.FfftRMSSum, rms);
    }
}
