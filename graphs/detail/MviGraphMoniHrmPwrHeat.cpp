/*
 * Draws the active power of the orders 1 to 50 over time as coloured cells, with separate colour
 * scales for negative and positive power. FHrmLst must be filled in time order, then CalcPwrSum
 * has to run, because the map, the cell legend and the clipboard lines read the phase sums it
 * stores. HeatColor turns a power into a colour for both map and cell legend. ZeichneBild leaves
 * the areas of map and colour bar in FRRHrm and FRRLeg, and MouseUpPnt reads clicks against them
 * to choose a cell or move a colour split.
 */
#include "MviGraphMoniHrmPwrHeat.h"

#include "MvDisplayText.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"
#include "MyItemList.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphmonihrmpwrheat_detail {
// QRect::right() and bottom() give the last pixel inside the rectangle; these give the edge one
// past it, so neighbouring areas can share an edge.
int PwrHeatRight(const QRect& r) { return r.left() + r.width(); }
int PwrHeatBottom(const QRect& r) { return r.top() + r.height(); }
constexpr TColor CPwrHeatPurple = 0x800080, CPwrHeatRed = 0x0000FF;
} // namespace mv_graphmonihrmpwrheat_detail
using namespace mv_graphmonihrmpwrheat_detail;

TMviGraphHrmPwrHeat::TMviGraphHrmPwrHeat(QWidget* AOwner) : TMviGraphHrmHeat(AOwner)
{
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    OnMouseUpRect = [this](TSender s, const TRect& r) { MouseUpRect(s, r); };
    OnMouseReset = [this](TSender s, const TPoint& p) { MouseReset(s, p); };
    FUnt = CWatt;
    // Gives FSchemeLimit values that match FScale even before CalcPwrSum has run.
    SetExtreme(-1, 1);
}

TMviGraphHrmPwrHeat::~TMviGraphHrmPwrHeat() = default;

// The sign of NegMax is ignored. Each side reaches at least 1 from zero, so no later division by
// FScale meets zero. The limits must follow each change of FScale or FSchemePerc; the negative one
// comes out negative.
void TMviGraphHrmPwrHeat::SetExtreme(float NegMax, float PosMax)
{
    FScale[hpdNeg] = std::min(-1.0F, -std::abs(NegMax));
    FScale[hpdPos] = std::max(1.0F, PosMax);
    for (size_t d = 0; d < 2; ++d) FSchemeLimit[d] = FScale[d] * FSchemePerc[d];
}

// Share display and direct display exclude each other: either setter clears the other's flag, even
// when called with false.
void TMviGraphHrmPwrHeat::SetNormalize(bool Val)
{
    FNormBaseOsci = Val;
    FNormDirect = false;
    BildToMonitor();
}

void TMviGraphHrmPwrHeat::SetPwrDirect(bool Val)
{
    FNormDirect = Val;
    FNormBaseOsci = false;
    BildToMonitor();
}

// Stores the sum of the three phases at index 3 and takes both scales from these sums. Order 1 is
// left out, so a fundamental beyond FScale is held at the end colour. It does not repaint.
void TMviGraphHrmPwrHeat::CalcPwrSum()
{
    FScale = {-1, 1};
    FScaleNrm = {-1, 1};
    for (TActPwrHrmRec& r : FHrmLst) {
        for (int h = 2; h <= 50; ++h) {
            const float s = r.At(h, 0) + r.At(h, 1) + r.At(h, 2);
            r.At(h, 3) = s;
            FScale[hpdNeg] = std::min(FScale[hpdNeg], s);
            FScale[hpdPos] = std::max(FScale[hpdPos], s);
            if (r.PwrBO != 0) {  // no share of a fundamental without power
                // Example: a sum of 30 at a fundamental of 2000 gives 1.5 percent.
                const float n = s / r.PwrBO * 100;
                FScaleNrm[hpdNeg] = std::min(FScaleNrm[hpdNeg], n);
                FScaleNrm[hpdPos] = std::max(FScaleNrm[hpdPos], n);
            }
        }
    }
    SetExtreme(static_cast<float>(-RoundUp(std::abs(FScale[hpdNeg]))), static_cast<float>(RoundUp(FScale[hpdPos])));
}

// Picks the side by the sign of v, then a scheme for inside or outside the limits, and a position
// from 0 to 1 in it. Example with FScale 1000 and limit 200: 100 lies inside at 0.5, and 600 lies
// outside at (600 - 200) / 800 = 0.5. On the negative side the two minus signs cancel.
TColor TMviGraphHrmPwrHeat::HeatColor(float v, float PwrBO) const
{
    const THrmPwrDirect d = v >= 0 ? hpdPos : hpdNeg;
    const bool noise = FSchemeLimit[hpdNeg] <= v && v <= FSchemeLimit[hpdPos];
    double x;
    if (FNormBaseOsci) {
        // the share of the fundamental's power against the shares' scale
        const double n = PwrBO != 0 ? static_cast<double>(v) / PwrBO * 100 : 0.0;
        x = n / FScaleNrm[d];
    } else if (noise) {
        x = v / FSchemeLimit[d];
    } else if (FNormDirect) {
        // Direct display has one flat colour per sign outside the limits; values inside still get
        // graded colours.
        return d == hpdNeg ? CPwrHeatPurple : CPwrHeatRed;
    } else {
        x = (v - FSchemeLimit[d]) / (FScale[d] - FSchemeLimit[d]);
    }
    // std::clamp would pass a NaN through, so it is replaced first.
    if (!std::isfinite(x)) x = 0;
    return HeatBiColor(FSchemeCol[d][noise ? hphNoice : hphSignal], static_cast<float>(std::clamp(x, 0.0, 1.0)), 1);
}

bool TMviGraphHrmPwrHeat::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // A nested call while a drawing is running paints nothing.
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    THeatFrame F;
    if (!BeginHeatFrame(Can, RR, Print, F)) return false;
    const int fz = F.Fz;
    const QSize sz = F.Sz;
    const QRect P = F.P;
    if (F.Big) {
        FRRLeg = LegendArea(P, sz);
        FRRHrm = HeatEdges(P.left(), PwrHeatBottom(FRRLeg) + sz.height(), PwrHeatRight(P), PwrHeatBottom(P));
        PaintRowScale(Can, RR, FRRHrm, 1, 50, fmt::format("{}Hx [{}]", "P", FUnt), shHarmonics, sz, fz);
        if (!FHrmLst.empty()) {
            // The axis must be set before the loop, as TmNorm and InZoom depend on it.
            SetTimeAxis(FHrmLst.front().TS, FHrmLst.back().TS, FRRHrm);
            const double H = static_cast<double>(FRRHrm.height()) / 50;
            const int bottom = PwrHeatBottom(FRRHrm);
            int x0 = FRRHrm.left();
            for (const TActPwrHrmRec& r : FHrmLst) {
                const int x = FTmNorm.TmNorm(r.TS);
                // A record fills the strip from the last drawn x up to its own time, so a gap
                // takes the colour of the record after it. Of several records on the same pixel
                // only the first is drawn.
                if (!InZoom(r.TS) || x <= x0) continue;
                int prevTop = bottom - RoundHalfEven(H);
                // Order 1 comes from PwrBO, since CalcPwrSum fills index 3 from order 2 on.
                Can.Brush = TMvBrush{HeatColor(r.PwrBO, r.PwrBO), bsSolid};
                Can.FillRect(HeatEdges(x0, prevTop, x, bottom));
                for (int h = 2; h <= 50; ++h) {
                    // Each row starts at the rounded top of the one below, so rounding leaves no
                    // gaps. With a height of 120, H is 2.4 and the tops lie 2, 5, 7 and 10 pixels
                    // up.
                    const int top = bottom - RoundHalfEven(h * H);
                    Can.Brush = TMvBrush{HeatColor(r.At(h, 3), r.PwrBO), bsSolid};
                    if (prevTop > top) Can.FillRect(HeatEdges(x0, top, x, prevTop));
                    prevTop = top;
                }
                x0 = x;
            }
        }
        PaintColourBar(Can, sz, fz);
        VerticalGrid(Can, fz, P);
        if (FLegShow) PaintCellLegend(Can, Print, sz);
    }
    DrawTitle(Can, RR, sz, fz);
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Brush.Style = bsClear;
    Can.FrameRect(P);
    return true;
}

void TMviGraphHrmPwrHeat::PaintColourBar(TMvCanvas& Can, QSize Sz, int Fz)
{
    const QRect& L = FRRLeg;
    if (L.width() <= 0) return;
    const int cx = L.left() + L.width() / 2, W = L.width() / 2;
    // a section from a to b (b may lie left of a), step 0 at a
    const auto section = [&](int a, int b, TSchemeColor sc) {
        // Negative when the section runs to the left, hence the min and max below.
        const double w = static_cast<double>(b - a) / (FLegColNum + 1);
        for (int k = 0; k <= FLegColNum; ++k) {
            const int p = a + RoundHalfEven(k * w), q = a + RoundHalfEven((k + 1) * w);
            Can.Brush = TMvBrush{HeatBiColor(sc, static_cast<float>(k), static_cast<float>(FLegColNum)), bsSolid};
            if (p != q) Can.FillRect(HeatEdges(std::min(p, q), L.top() + 1, std::max(p, q), PwrHeatBottom(L) - 1));
        }
    };
    // The split stands at the same fraction of the half bar as the limit has of FScale: with W 200
    // and 0.2 it lies 40 pixels from the centre.
    const int negSplit = cx - RoundHalfEven(W * static_cast<double>(FSchemePerc[hpdNeg]));
    const int posSplit = cx + RoundHalfEven(W * static_cast<double>(FSchemePerc[hpdPos]));
    section(cx, negSplit, FSchemeCol[hpdNeg][hphNoice]);
    section(negSplit, L.left(), FSchemeCol[hpdNeg][hphSignal]);
    section(cx, posSplit, FSchemeCol[hpdPos][hphNoice]);
    section(posSplit, PwrHeatRight(L), FSchemeCol[hpdPos][hphSignal]);
    Can.Pen = TMvPen{clWhite, 1, psSolid};
    for (int x : {cx, negSplit, posSplit}) Can.Line(x, L.top(), x, PwrHeatBottom(L));
    Can.Brush.Style = bsClear;
    const int y = L.top() - Sz.height();
    const auto lab = [&](float v) { return ToQ(FltToStrShrt(v, ap2, FUnt)); };
    const auto centred = [&](int x, const QString& t) {
        TextOutput(Can, x - Can.TextWidth(t) / 2, y, t, Fz, FColFont, alLeft, false, false);
    };
    centred(cx, ToQ(FltToStrShrt(0.0, ap2, FUnt)));
    TextOutput(Can, L.left(), y, lab(FScale[hpdNeg]), Fz, FColFont, alLeft, false, true);
    TextOutput(Can, PwrHeatRight(L), y, lab(FScale[hpdPos]), Fz, FColFont, alRight, false, true);
    centred(negSplit, lab(FSchemeLimit[hpdNeg]));
    centred(posSplit, lab(FSchemeLimit[hpdPos]));
}

void TMviGraphHrmPwrHeat::PaintCellLegend(TMvCanvas& Can, bool Print, QSize Sz)
{
    FLegendLst.clear();
    if (FHrmLst.empty()) {
        MyBeepCond(1000, 100, true);
        return;
    }
    if (FSelHrm < 1 || FSelHrm > 50) return;  // no order chosen yet
    // May move FSelTS, so it has to come before the record lookup and the title.
    KeepSelInAxis();
    const TActPwrHrmRec& r =
        FHrmLst[static_cast<size_t>(std::clamp(IndexByTime(FSelTS), 0, static_cast<int32_t>(FHrmLst.size()) - 1))];
    FLegendTitle = fmt::format("{} - {}", TMvTimeProgs::NovaTS_to_Str(FSelTS), FDS.GetHrmFrqAsStr(FSelHrm, false));
    const auto line = [&](std::string_view name, float v) {
        FLegendLst.emplace_back(fmt::format("{}={}", name, FltToStrShrt(v, "W")), HeatColor(v, r.PwrBO));
    };
    if (FSelHrm == 1) {
        line("Grundschwingung", r.PwrBO);
    } else {
        for (TGridPhase ph : {phL1, phL2, phL3}) line(CPhaseTxt[ph], r.At(FSelHrm, ph - phL1));
        line("Summe", r.At(FSelHrm, 3));
    }
    ShowCellLegend(Can, Print, QPoint(PwrHeatRight(FRRHrm) - Sz.width(), FRRHrm.top() + Sz.width()));
}

void TMviGraphHrmPwrHeat::MouseUpPnt(TSender, const TPoint& Pnt)
{
    if (FHrmLst.empty()) {
        MyBeepCond(1000, 100, true);
        return;
    }
    const QPoint p(Pnt.X, Pnt.Y);
    if (FRRHrm.contains(p)) {
        // Inverse of the row layout in ZeichneBild: 95 pixels above the bottom of a 500 pixel map
        // gives 9.5, so order 10. The topmost pixel would give 51 and is clamped to 50.
        const double f = static_cast<double>(PwrHeatBottom(FRRHrm) - Pnt.Y) / FRRHrm.height();
        FSelHrm = static_cast<THarmonic>(std::clamp(static_cast<int>(std::trunc(f * 50)) + 1, 1, 50));
        FSelTS = FTmNorm.InversVal(Pnt.X);
        if (FOnInfoEvent) FOnInfoEvent(this, FDS.GetHrmFrqAsStr(FSelHrm, false));
        // The cell legend is rebuilt only while painting, so a visible one needs a redraw.
        if (FLegShow)
            BildToMonitor();
        else if (OnNotifyEvt)
            OnNotifyEvt(this);
    } else if (FRRLeg.contains(p)) {
        const int cx = FRRLeg.left() + FRRLeg.width() / 2, half = FRRLeg.width() / 2;
        const THrmPwrDirect d = Pnt.X > cx ? hpdPos : hpdNeg;
        // Staying within 0.1 to 0.9 keeps the limit away from both zero and FScale, the two cases
        // where HeatColor would divide by zero. A click 50 pixels left of the centre with half 200
        // sets the negative split to 0.25.
        FSchemePerc[d] = static_cast<float>(std::clamp(half > 0 ? std::abs(cx - Pnt.X) / static_cast<double>(half) : 0.0, 0.1, 0.9));
        FSchemeLimit[d] = FScale[d] * FSchemePerc[d];
        BildToMonitor();
    }
}

// Exports all records regardless of the zoom. In share display the orders from 2 on are
// percentages, while the fundamental's column keeps its power.
std::vector<std::string> TMviGraphHrmPwrHeat::DataToClipLines() const
{
    std::vector<std::string> sl;
    if (FHrmLst.empty()) return sl;
    std::string head = windowTitle().toStdString();
    if (FNormBaseOsci) head += fmt::sprintf(" - %s [%%]", "Grundschwingung");
    sl.push_back(head);
    std::string cols = fmt::format("{}\t{}", "Zeit", "Grundschwingung");
    for (int h = 2; h <= 50; ++h) cols += fmt::sprintf("\tH%u", h);
    sl.push_back(cols);
    for (const TActPwrHrmRec& r : FHrmLst) {
        std::string s = fmt::sprintf("%s\t%g", TMvTimeProgs::NovaTS_to_Str(r.TS), r.PwrBO);
        for (int h = 2; h <= 50; ++h) {
            const float v = r.At(h, 3);
            if (!FNormBaseOsci)
                s += fmt::sprintf("\t%g", v);
            else if (r.PwrBO != 0)
                s += fmt::sprintf("\t%g", v / r.PwrBO * 100);
            else
                s += "\t";  // no share of a fundamental without power
        }
        sl.push_back(std::move(s));
    }
    return sl;
}

void TMviGraphHrmPwrHeat::DataToClip()
{
    if (FHrmLst.empty()) {
        MyBeepCond(1000, 100, true);
        return;
    }
    TClipLst cl;
    for (const std::string& s : DataToClipLines()) cl.Add(s);
    cl.CopyToClip();
}

} // namespace mv

#include "moc_MviGraphMoniHrmPwrHeat.cpp"
