/*
 * Paints harmonics or interharmonics and 35 frequency bands as a heat map over time, with the
 * bands in the upper half and the harmonics in the lower. CalcMaxValue derives the colour scale
 * from FHrmLst, and each paint then sets the rectangles, the time axis and the pixel column of
 * each record before it fills the cells. Mouse handling turns pixels back into times, rows or a
 * new colour threshold using the rectangles and FTmNorm of the latest paint, so it depends on a
 * paint having run. The records must be in time order, because the axis and the cell widths rely
 * on it.
 */
#include "MviGraphMoniHrmHeat.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "MyItemList.h"

#include <fmt/format.h>

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_graphmonihrmheat_detail {
// Like HeatBottom, this gives the first pixel past the rect, one more than QRect::right().
int HeatRight(const QRect& r) { return r.left() + r.width(); }
int HeatBottom(const QRect& r) { return r.top() + r.height(); }
constexpr int64_t CHeatNsDay = 86400LL * 1000000000LL;
// A share of a limit in percent; 0 where there is no limit.
float HeatPercentOf(double v, double limit) { return limit > 0 ? static_cast<float>(v / limit * 100) : 0.0F; }
} // namespace mv_graphmonihrmheat_detail
using namespace mv_graphmonihrmheat_detail;

// ---------------------------------------------------------------------------------------------
// Base

TMviGraphHrmHeat::TMviGraphHrmHeat(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    FLegColNum = 100;
    FDS.Basic = CBasicSetup;
    // Needed for the hand cursor over the colour bar, which must change while no button is
    // pressed.
    setMouseTracking(true);
}

TMviGraphHrmHeat::~TMviGraphHrmHeat() = default;

// Right and bottom are exclusive: the edges 0, 0, 10, 5 give a rect of 10 by 5 pixels. Rects that
// share an edge value therefore touch without overlapping.
QRect TMviGraphHrmHeat::HeatEdges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

void TMviGraphHrmHeat::mouseMoveEvent(QMouseEvent* e)
{
    // With a button held the move goes to the base class, and the cursor is left alone.
    if (e->buttons() != Qt::NoButton) {
        TMviGraphControl::mouseMoveEvent(e);
        return;
    }
    if (FRRLeg.contains(e->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TMviGraphHrmHeat::MouseUpRect(TSender, const TRect& Zoom)
{
    // A drag of fewer than 21 pixels, or one whose right end lies left of its start, clears the
    // zoom. From 100 to 120 clears it, from 100 to 121 zooms. The times come from the axis still
    // in force, so they must be read before the repaint rescales it.
    if (Zoom.Right - Zoom.Left < 21)
        FZoomDT = {};
    else
        FZoomDT = {FTmNorm.InversVal(Zoom.Left), FTmNorm.InversVal(Zoom.Right)};
    BildToMonitor();
}

void TMviGraphHrmHeat::MouseReset(TSender, const TPoint&)
{
    FZoomDT = {};
    BildToMonitor();
}

bool TMviGraphHrmHeat::SetTimeAxis(int64_t First, int64_t Last, const QRect& P)
{
    // A valid zoom takes precedence over the range of the data.
    if (FZoomDT.ChkValid())
        FTmNorm.SetSclMinMax(FZoomDT.TS1, FZoomDT.TS2, P.left(), P.width());
    else
        FTmNorm.SetSclMinMax(First, Last, P.left(), P.width());
    return true;
}

bool TMviGraphHrmHeat::InZoom(int64_t TS) const
{
    // Both ends of the zoom belong to it, and without a valid zoom each time passes.
    return !FZoomDT.ChkValid() || (FZoomDT.TS1 <= TS && TS <= FZoomDT.TS2);
}

void TMviGraphHrmHeat::KeepSelInAxis()
{
    // A zoom or new data can leave the selected time outside the axis; it then moves to the
    // middle. The middle is formed from the difference, so the two time stamps are not added
    // together.
    if (!FTmNorm.InScale(FSelTS)) FSelTS = FTmNorm.SclMin() + (FTmNorm.SclMax() - FTmNorm.SclMin()) / 2;
}

void TMviGraphHrmHeat::VerticalGrid(TMvCanvas& Can, int32_t Fz, const QRect& tt)
{
    Can.Pen = TMvPen{FColBG, 1, psSolid};
    int64_t day = 0;
    const int32_t days = FTmNorm.DayNumber(day);
    // Day lines are drawn only for 2 to 92 days; DayNumber has also set day to the starting point
    // of the loop.
    if (days < 2 || days > 92) return;
    Can.Brush = TMvBrush{FGlobal.GetColorNightMode(false), bsClear};
    // The guard ends the loop even if NextDay kept returning true.
    for (int guard = 0; guard <= 93; ++guard) {
        const int x = FTmNorm.TmNorm(day);
        if (x >= tt.left() && x <= HeatRight(tt)) {
            const int wd = TMvTimeProgs::WeekDay(day);
            Can.Pen = wd == 1 || wd >= 6 ? TMvPen{FColBG, 1, psDot} : LightDotLine();
            Can.Line(x, tt.top(), x, HeatBottom(tt));
            // Up to 14 days each line has its label; from 15 days on only those with weekday
            // number 1 do, which keeps the labels apart.
            if (wd == 1 || days < 15) {
                const QString lab = ToQ(FTmNorm.TextAt(day));
                TextOutput(Can, CenterOfOne(x, Can.TextWidth(lab), tt.left(), HeatRight(tt)), HeatBottom(tt) + 1, lab, Fz,
                           FColFont, alLeft, false, false);
            }
        }
        if (!FTmNorm.NextDay(day)) break;
    }
    Can.Pen = TMvPen{FColPen, 1, psSolid};
}

void TMviGraphHrmHeat::PaintRowScale(TMvCanvas& Can, const QRect& RR, const QRect& R, int a, int b,
                                     const std::string& Caption, THarmHeatTyp Kind, QSize Sz, int Fz)
{
    const int n = b - a + 1;
    // An empty row range would otherwise divide by zero in the next line.
    if (n <= 0) return;
    const double H = static_cast<double>(R.height()) / n;
    Can.Brush.Style = bsClear;
    TextOutput(Can, RR.left() + Sz.width(), R.top() + RoundHalfEven(0.3 * Sz.width()), ToQ(Caption), Fz, FColFont, alLeft,
               false, false);
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    for (int k = a; k <= b; ++k) {
        // Rows are counted from the bottom, and y is the upper edge of row k. For rows 2 to 50 on
        // a height of 196 each row takes 4 pixels: k = 2 lies 4 above the bottom, k = 50 lies 196
        // above it, which is the top.
        const int y = HeatBottom(R) - RoundHalfEven((k - a + 1) * H);
        const std::string lab = Kind == shFrqBand ? TDevSetup::GetFBFrqAsStr(k) : FDS.GetHrmFrqAsStr(k, Kind == shInterHarm);
        TextOutput(Can, R.left() - Sz.width(), y, ToQ(lab), Fz, FColFont, alRight, false, false);
        Can.Line(R.left(), y, R.left() - RoundHalfEven(0.3 * Sz.width()), y);
    }
}

void TMviGraphHrmHeat::DrawTitle(TMvCanvas& Can, const QRect& RR, QSize Sz, int Fz)
{
    Can.Brush.Style = bsClear;
    TextOutput(Can, RR.left() + Sz.width(), RR.top() + Sz.width(), windowTitle(), Fz + 1, FColFont, alLeft, false, false);
    TextOutput(Can, RR.left() + Sz.width(), RR.top() + Sz.width() + Sz.height(), ToQ(FSubTitle), Fz + 1, FColFont, alLeft,
               false, false);
}

bool TMviGraphHrmHeat::BeginHeatFrame(TMvCanvas& Can, const QRect& RR, bool Print, THeatFrame& F)
{
    if (!GraphBasics(Can, Print)) return false;
    F.Fz = Can.Font.Size - 1;
    F.Sz = Can.TextExtent(QStringLiteral("#"));
    Can.Rectangle(RR);
    // The margins hold the row labels on the left, the title and colour bar on top and the day
    // labels below. With a character of 8 by 16, a print factor of 1 and an RR of 600 by 400 at
    // the origin, P runs from 96, 48 to 592, 376.
    F.P = HeatEdges(RR.left() + static_cast<int>(std::trunc(12 * F.Sz.width() * GetPrintFac(Print))),
                    RR.top() + F.Sz.width() + static_cast<int>(std::trunc(2.5 * F.Sz.height())),
                    HeatRight(RR) - F.Sz.width(), HeatBottom(RR) - static_cast<int>(std::trunc(1.5 * F.Sz.height())));
    // Below this size there is no room for rows and scales, and the caller draws just the title
    // and the frame.
    F.Big = F.P.width() > 20 * F.Sz.width() && F.P.height() > 10 * F.Sz.height();
    return true;
}

QRect TMviGraphHrmHeat::LegendArea(const QRect& P, QSize Sz)
{
    // The bar lies in the margin above P, from a quarter of its width almost to its right end. For
    // P from 96, 48 to 592, 376 and a character of 8 by 16 it runs from 220, 24 to 576, 42.
    const int cx = P.left() + P.width() / 2;
    return HeatEdges(cx - P.width() / 4, P.top() - static_cast<int>(std::trunc(1.5 * Sz.height())),
                     HeatRight(P) - Sz.height(), P.top() - static_cast<int>(std::trunc(0.8 * Sz.width())));
}

void TMviGraphHrmHeat::ShowCellLegend(TMvCanvas& Can, bool Print, QPoint TopRight)
{
    std::vector<std::pair<QString, TColor>> itms;
    for (const auto& [t, c] : FLegendLst) itms.emplace_back(ToQ(t), c);
    ShowColLegend(Can, Print, QPoint(0, 0), TopRight, ToQ(FLegendTitle), {}, itms, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Voltage and current harmonics with frequency bands

TMviGraphHrmUIHeat::TMviGraphHrmUIHeat(QWidget* AOwner) : TMviGraphHrmHeat(AOwner)
{
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    OnMouseUpRect = [this](TSender s, const TRect& r) { MouseUpRect(s, r); };
    OnMouseReset = [this](TSender s, const TPoint& p) { MouseReset(s, p); };
    FUnt = FVoltCurrUnt[vcVolt];
}

TMviGraphHrmUIHeat::~TMviGraphHrmUIHeat() = default;

int32_t TMviGraphHrmUIHeat::IndexByTime(int64_t TS) const { return IndexOfTime(FHrmLst, TS); }

void TMviGraphHrmUIHeat::SetMaxVal(float Val)
{
    // Replaces the scale found by CalcMaxValue until that runs again. FSchemeLimit must follow
    // each change of FScaleMax or FSchemePerc, as HeatColor reads it directly. No repaint happens
    // here.
    FScaleMax = Val;
    FSchemeLimit = Val * FSchemePerc;
}

void TMviGraphHrmUIHeat::SetNormalize(bool Val)
{
    // The request holds only where CanNormalize agrees, so the unit is chosen from FNormLimit and
    // not from Val. CalcMaxValue also drops the zoom.
    FNormLimit = Val && CanNormalize();
    FUnt = FNormLimit ? std::string(CPercent) : FVoltCurrUnt[FVoltCurr];
    CalcMaxValue(FHrmSet, FIHrmSet, FFBSet);
    BildToMonitor();
}

void TMviGraphHrmUIHeat::SetDispTyp(TVoltCurr Val)
{
    FVoltCurr = Val;
    // Currents are not shown in percent of a limit, so normalising is switched off before the unit
    // is chosen.
    if (Val == vcCurr) FNormLimit = false;
    FUnt = FNormLimit ? std::string(CPercent) : FVoltCurrUnt[FVoltCurr];
    CalcMaxValue(FHrmSet, FIHrmSet, FFBSet);
    BildToMonitor();
}

void TMviGraphHrmUIHeat::SetInterHarm(bool Val)
{
    // Without selected interharmonics the view stays with the harmonics.
    FInterHarm = Val && !FIHrmSet.Empty();
    SetNormalize(FNormLimit && FInterHarm);
    // Interharmonics start with row 1, harmonics with row 2, because the fundamental has no row of
    // its own.
    FHrm1 = FInterHarm ? 1 : 2;
    CalcMaxValue(FHrmSet, FIHrmSet, FFBSet);
    BildToMonitor();
}

void TMviGraphHrmUIHeat::CalcMaxValue(const TByteSet& HrmSet, const TByteSet& IHrmSet, const TByteSet& FBSet)
{
    FScaleMax = 0;
    FZoomDT = {};
    FHrmSet = HrmSet;
    FIHrmSet = IHrmSet;
    FFBSet = FBSet;
    const bool volts = FVoltCurr == vcVolt && FHrmSet.Contains(1);
    for (const THrmHeatRec& r : FHrmLst) {
        // Voltage harmonics are stored in percent of the fundamental in Hrm[1], and the factor
        // turns them into volts: 4 percent of 230 gives 9.2. Currents are taken as stored.
        const double f = volts ? r.Hrm[1] / 100.0 : 1.0;
        for (uint8_t h : FHrmSet)
            if (h >= 2 && h <= 50) FScaleMax = std::max(FScaleMax, static_cast<float>(r.Hrm[h] * f));
        for (uint8_t i : FIHrmSet)
            if (i <= 49) FScaleMax = std::max(FScaleMax, static_cast<float>(r.IHrm[i] * f));
        // Bands count from 1 while FB counts from 0, and they enter the scale without the factor.
        // The range tests keep set members outside the arrays from being used as an index.
        for (uint8_t b : FFBSet)
            if (b >= 1 && b <= 35) FScaleMax = std::max(FScaleMax, r.FB[b - 1U]);
    }
    FSchemeLimit = FScaleMax * FSchemePerc;
}

TColor TMviGraphHrmUIHeat::HeatColor(float v, float M) const
{
    int step;
    TSchemeColor sc;
    // Each scheme spreads its full colour range over its own side of the limit. With limit 4, M 8
    // and 100 steps, a value of 3 gets step 75 of the first scheme and 5 gets step 25 of the
    // second. The tests for a positive divisor cover an empty scale, where both limit and maximum
    // are 0.
    if (v <= FSchemeLimit) {
        sc = FSchemeCol[0];
        step = FSchemeLimit > 0 ? RoundHalfEven(v / FSchemeLimit * FLegColNum) : 0;
    } else {
        sc = FSchemeCol[1];
        const float d = M - FSchemeLimit;
        step = d > 0 ? RoundHalfEven((v - FSchemeLimit) / d * FLegColNum) : FLegColNum;
    }
    step = std::clamp(step, 0, FLegColNum);  // values beyond the scale keep its end colours
    return HeatBiColor(sc, static_cast<float>(step), static_cast<float>(FLegColNum));
}

float TMviGraphHrmUIHeat::HrmValue(const THrmHeatRec& r, int h, float& M) const
{
    // M returns the top of the scale that belongs to the value, so the caller must pass both on to
    // HeatColor together.
    M = FScaleMax;
    if (FVoltCurr == vcCurr) return r.Hrm[static_cast<size_t>(h)];
    // Without a fundamental there is nothing to convert to volts, so the share of the limit is
    // used as in the normalised view. A stored 3 against a limit of 6 gives 50 on a scale of 100.
    if (FNormLimit || r.Hrm[1] == 0) {
        M = 100;
        return HeatPercentOf(r.Hrm[static_cast<size_t>(h)], FDS.GetHrmNum(vcVolt, h));
    }
    return r.Hrm[static_cast<size_t>(h)] / 100 * r.Hrm[1];
}

float TMviGraphHrmUIHeat::BandValue(const THrmHeatRec& r, int b, float& M) const
{
    const float raw = r.FB[static_cast<size_t>(b - 1)];
    // The band is first expressed in percent of the fundamental and then in percent of its limit:
    // 2.3 at 230 is 1 percent, which against a limit of 2 gives 50. FB is indexed from 0, TFB by
    // the band number itself.
    if (FNormLimit && r.Hrm[1] > 0) {
        M = 100;
        return HeatPercentOf(raw / r.Hrm[1] * 100.0, FDS.TFB[static_cast<size_t>(b)]);
    }
    M = FScaleMax;
    return raw;
}

void TMviGraphHrmUIHeat::PaintRows(TMvCanvas& Can)
{
    const int hn = std::max(1, FHrm2 - FHrm1 + 1);
    const double hH = static_cast<double>(FRRHrm.height()) / hn, hB = static_cast<double>(FRRFB.height()) / 35;
    const int botH = HeatBottom(FRRHrm), botB = HeatBottom(FRRFB);
    const auto cell = [&](int x0, int x1, int yA, int yB, TColor c) {
        Can.Brush = TMvBrush{c, bsSolid};
        // The edges come from rounded positions counted up from the bottom, so they are put in
        // order first, and a cell less than a pixel high is skipped.
        const int t = std::min(yA, yB), b = std::max(yA, yB);
        if (b > t) Can.FillRect(HeatEdges(x0, t, x1, b));
    };
    int x0 = FRRHrm.left();
    for (const THrmHeatRec& r : FHrmLst) {
        // A record fills the span from the previously painted column up to its own. Records that
        // do not get past x0 are skipped, so of several in one pixel column only the first one
        // painted shows, and a first record on the left edge paints nothing.
        if (!InZoom(r.TS) || r.xxx <= x0) continue;
        float M = 0;
        if (FInterHarm) {
            for (uint8_t i : FIHrmSet)
                if (i >= 1 && i <= std::min<int>(FHrm2, 49))
                    cell(x0, r.xxx, botH - RoundHalfEven((i - 1) * hH), botH - RoundHalfEven(i * hH),
                         HeatColor(r.IHrm[i], FScaleMax));
        } else {
            // Harmonic h lies between h - 2 and h - 1 row heights above the bottom, which matches
            // PaintRowScale as long as the rows start at 2. With rows of 4 pixels, harmonic 5
            // covers 12 to 16.
            for (uint8_t h : FHrmSet) {
                if (h == 1 || h < FHrm1 || h > FHrm2) continue;  // the fundamental only converts
                const float v = HrmValue(r, h, M);
                cell(x0, r.xxx, botH - RoundHalfEven((h - 1) * hH), botH - RoundHalfEven((h - 2) * hH), HeatColor(v, M));
            }
        }
        for (uint8_t b : FFBSet) {
            if (b < 1 || b > 35) continue;
            const float v = BandValue(r, b, M);
            cell(x0, r.xxx, botB - RoundHalfEven((b - 1) * hB), botB - RoundHalfEven(b * hB), HeatColor(v, M));
        }
        x0 = r.xxx;
    }
}

void TMviGraphHrmUIHeat::PaintColourBar(TMvCanvas& Can, QSize Sz, int Fz)
{
    const QRect& L = FRRLeg;
    if (L.width() <= 0) return;
    // The two schemes meet at this share of the width, and each part runs through its complete
    // range of colours, however narrow it is.
    const int off = RoundHalfEven(L.width() * static_cast<double>(FSchemePerc));
    const auto part = [&](int l, int r, TSchemeColor sc) {
        const double w = static_cast<double>(r - l) / (FLegColNum + 1);
        for (int k = 0; k <= FLegColNum; ++k) {
            const int a = l + RoundHalfEven(k * w), b = l + RoundHalfEven((k + 1) * w);
            Can.Brush = TMvBrush{HeatBiColor(sc, static_cast<float>(k), static_cast<float>(FLegColNum)), bsSolid};
            if (b > a) Can.FillRect(HeatEdges(a, L.top() + 1, b, HeatBottom(L) - 1));
        }
    };
    part(L.left(), L.left() + off, FSchemeCol[0]);
    part(L.left() + off, HeatRight(L), FSchemeCol[1]);
    Can.Pen = TMvPen{clWhite, 1, psSolid};
    Can.Line(L.left() + off, L.top(), L.left() + off, HeatBottom(L));
    Can.Brush.Style = bsClear;
    const auto shown = [&](float v) {
        // In the normalised view the labels are shares of the scale maximum: with a maximum of 8,
        // a value of 4 is labelled 50.
        return FNormLimit ? (FScaleMax > 0 ? v / FScaleMax * 100 : 0.0F) : v;
    };
    const auto label = [&](float v) { return ToQ(FltToStrShrt(shown(v), ap2, FUnt)); };
    const int y = L.top() - Sz.height();
    TextOutput(Can, L.left(), y, ToQ(FltToStrShrt(0.0, ap2, FUnt)), Fz, FColFont, alLeft, false, true);
    const auto centred = [&](int x, const QString& t) {
        TextOutput(Can, x - Can.TextWidth(t) / 2, y, t, Fz, FColFont, alLeft, false, false);
    };
    // With an empty scale the threshold label is left out, as its position would need a division
    // by zero.
    if (FScaleMax > 0) centred(L.left() + RoundHalfEven(FSchemeLimit / FScaleMax * L.width()), label(FSchemeLimit));
    centred(L.left() + L.width() / 2, label(FScaleMax / 2));
    TextOutput(Can, HeatRight(L), y, label(FScaleMax), Fz, FColFont, alRight, false, true);
}

void TMviGraphHrmUIHeat::PaintCellLegend(TMvCanvas& Can, bool Print, QSize Sz)
{
    // The selected time must lie on the axis before the record is looked up by it.
    KeepSelInAxis();
    FLegendLst.clear();
    if (FHrmLst.empty()) return;
    // The index is clamped to the list, so a time before the first or after the last record still
    // finds one.
    const THrmHeatRec& r =
        FHrmLst[static_cast<size_t>(std::clamp(IndexByTime(FSelTS), 0, static_cast<int32_t>(FHrmLst.size()) - 1))];
    float v = 0, M = 0;
    const std::string when = TMvTimeProgs::NovaTS_to_Str(FSelTS);
    switch (FHarmHeatTyp) {
    case shHarmonics:
        FLegendTitle = fmt::format("HARM: {} - {}", when, FDS.GetHrmFrqAsStr(FSelHrm, false));
        v = FSelHrm <= 50 ? HrmValue(r, FSelHrm, M) : 0;
        break;
    case shInterHarm:
        FLegendTitle = fmt::format("IHARM: {} - {}", when, FDS.GetHrmFrqAsStr(FSelHrm, true));
        v = FSelHrm <= 49 ? r.IHrm[FSelHrm] : 0;
        break;
    case shFrqBand:
        FLegendTitle = fmt::format("FB: {} - {}", when, TDevSetup::GetFBFrqAsStr(FSelFB));
        v = FSelFB >= 1 && FSelFB <= 35 ? BandValue(r, FSelFB, M) : 0;
        break;
    }
    FLegendLst.emplace_back(fmt::format("{} [{}]={}", FVoltCurr == vcVolt ? "U" : "I", FUnt, FltToStrShrt(v, FUnt)),
                            HeatColor(v, FScaleMax));
    ShowCellLegend(Can, Print, QPoint(HeatRight(FRRFB) - Sz.width(), FRRFB.top() + Sz.width()));
}

bool TMviGraphHrmUIHeat::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    THeatFrame F;
    if (!BeginHeatFrame(Can, RR, Print, F)) return false;
    const int fz = F.Fz;
    const QSize sz = F.Sz;
    const QRect P = F.P;
    if (F.Big) {
        // Both halves share the edge cy. The rectangles must be set before the painting below,
        // which reads them as members, and the mouse handlers use them later.
        const int cy = P.top() + P.height() / 2;
        FRRHrm = HeatEdges(P.left(), cy, HeatRight(P), HeatBottom(P));
        FRRFB = HeatEdges(P.left(), P.top(), HeatRight(P), cy);
        FRRLeg = LegendArea(P, sz);
        const std::string ui = FVoltCurr == vcVolt ? "U" : "I";
        PaintRowScale(Can, RR, FRRHrm, FHrm1, FHrm2, fmt::format("{}{}Hx [{}]", ui, FInterHarm ? "I" : "", FUnt),
                      FInterHarm ? shInterHarm : shHarmonics, sz, fz);
        PaintRowScale(Can, RR, FRRFB, 1, 35, fmt::format("{}FBx [{}]", ui, FUnt), shFrqBand, sz, fz);
        if (!FHrmLst.empty()) {
            SetTimeAxis(FHrmLst.front().TS, FHrmLst.back().TS, P);
            // The columns depend on the axis just set, so they are worked out anew for each paint
            // before PaintRows uses them.
            for (THrmHeatRec& r : FHrmLst) r.xxx = FTmNorm.TmNorm(r.TS);
            PaintRows(Can);
        }
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        Can.Line(P.left(), cy, HeatRight(P), cy);
        PaintColourBar(Can, sz, fz);
        // Separator, colour bar and grid come after the cells, which would otherwise cover the
        // lines.
        VerticalGrid(Can, fz, P);
        if (FLegShow) PaintCellLegend(Can, Print, sz);
    }
    DrawTitle(Can, RR, sz, fz);
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Brush.Style = bsClear;
    Can.FrameRect(P);
    return true;
}

void TMviGraphHrmUIHeat::MouseUpPnt(TSender, const TPoint& Pnt)
{
    const QPoint p(Pnt.X, Pnt.Y);
    if (FRRFB.contains(p)) {
        const double f = static_cast<double>(HeatBottom(FRRFB) - Pnt.Y) / FRRFB.height();
        // A click 95 pixels above the bottom of a 350 pixel area gives 9.5 rows and so band 10. On
        // the topmost pixel the share is 1 and the sum 36, which the clamp brings back to 35.
        FSelFB = static_cast<TFB_1_35>(std::clamp(static_cast<int>(std::trunc(f * 35)) + 1, 1, 35));
        FSelTS = FTmNorm.InversVal(Pnt.X);
        FHarmHeatTyp = shFrqBand;
        if (FOnInfoEvent) FOnInfoEvent(this, TDevSetup::GetFBFrqAsStr(FSelFB));
        // With the cell legend on, the repaint shows the new selection. Otherwise OnNotifyEvt is
        // raised, but only for a band that is in the selected set.
        if (FLegShow)
            BildToMonitor();
        else if (FFBSet.Contains(FSelFB) && OnNotifyEvt)
            OnNotifyEvt(this);
    } else if (FRRHrm.contains(p)) {
        const int n = FHrm2 - FHrm1 + 1;
        const double f = static_cast<double>(HeatBottom(FRRHrm) - Pnt.Y) / FRRHrm.height();
        // The same count from the bottom, shifted by the first row: 14 pixels up in a 196 pixel
        // area with 49 rows gives 3.5 rows and so harmonic 5. FHrm2 must not be less than FHrm1,
        // as std::clamp requires ordered bounds.
        FSelHrm = static_cast<THarmonic>(std::clamp(static_cast<int>(std::trunc(f * n)) + FHrm1, int(FHrm1), int(FHrm2)));
        FSelTS = FTmNorm.InversVal(Pnt.X);
        FHarmHeatTyp = FInterHarm ? shInterHarm : shHarmonics;
        if (FOnInfoEvent)
            FOnInfoEvent(this, fmt::format("{}{} [{}]", FInterHarm ? "IH" : "H", int(FSelHrm),
                                           FDS.GetHrmFrqAsStr(FSelHrm, FInterHarm)));
        if (FLegShow)
            BildToMonitor();
        else if ((FInterHarm ? FIHrmSet : FHrmSet).Contains(FSelHrm) && OnNotifyEvt)
            OnNotifyEvt(this);
    } else if (FRRLeg.contains(p)) {
        // This is the distance from the left end as a share of the bar. A click at a quarter of
        // the width gives 0.25, and with a scale maximum of 8 the limit becomes 2. The bounds 0.1
        // and 0.9 leave each scheme a visible part.
        const double pc = 1 - static_cast<double>(HeatRight(FRRLeg) - Pnt.X) / FRRLeg.width();
        FSchemePerc = static_cast<float>(std::clamp(pc, 0.1, 0.9));
        FSchemeLimit = FScaleMax * FSchemePerc;
        BildToMonitor();
    }
}

std::vector<std::string> TMviGraphHrmUIHeat::DataToClipLines() const
{
    std::vector<std::string> sl;
    const std::string unt = FVoltCurrUnt[FVoltCurr];
    sl.push_back(windowTitle().toStdString());
    sl.push_back(fmt::format("{}\t{} [{}]\t{} [{}]", "Bezeichnung", "Mittel", unt, "Maximum", unt));
    if (FHrmLst.empty()) return sl;  // no mean of nothing
    const double cnt = static_cast<double>(FHrmLst.size());
    const auto line = [&](const std::string& name, auto value) {
        // The maximum starts at the lowest double, so the first record replaces it. The values 1,
        // 2 and 6 give the mean 3 and the maximum 6. The whole list is evaluated, whatever the
        // zoom shows.
        double sum = 0, mx = -std::numeric_limits<double>::max();
        for (const THrmHeatRec& r : FHrmLst) {
            const double v = value(r);
            sum += v;
            mx = std::max(mx, v);
        }
        sl.push_back(fmt::format("{}\t{}\t{}", name, FltToStrShrt(sum / cnt, ap2), FltToStrShrt(mx, ap2)));
    };
    for (uint8_t h : FHrmSet)
        if (h >= 2 && h <= 50) line(FDS.GetHrmFrqAsStr(h, false), [h](const THrmHeatRec& r) { return double(r.Hrm[h]); });
    for (uint8_t b : FFBSet)
        if (b >= 1 && b <= 35)
            line(TDevSetup::GetFBFrqAsStr(b), [b](const THrmHeatRec& r) { return double(r.FB[b - 1U]); });
    return sl;
}

void TMviGraphHrmUIHeat::DataToClip()
{
    TClipLst cl;
    for (const std::string& s : DataToClipLines()) cl.Add(s);
    cl.CopyToClip();
}

} // namespace mv

#include "moc_MviGraphMoniHrmHeat.cpp"
