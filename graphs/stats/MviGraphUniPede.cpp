/*
 * Draws the voltage events of one or more stations as depth over duration, depth over calendar
 * time, or time of day over calendar time. ZeichneBild first scales the axes from FZoomCurr, then
 * paints grids, symbols and legend, so the helpers that convert values to pixels depend on that
 * scaling. The mouse handlers use the same axes backwards to turn a dragged rectangle into a new
 * zoom. The view setters change state and then ask for a repaint. Station colours and group counts
 * are rebuilt during a drawing and read by the legend.
 */
#include "MviGraphUniPede.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvEnumWords.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "MviGraphENMoni.h"
#include "MviGraphStatistics.h"
#include "MyItemList.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphunipede_detail {
// The groups of the group legend.
constexpr std::array<TEN50160Grp, 4> CUniPedeLegendGrps = {evVS, evVD, evINT, evOV};
// Works for falling ranges too and rounds towards a: (90, 30) gives 60, (90, 35) gives 63.
int32_t UniPedeMid(int32_t a, int32_t b) { return a + (b - a) / 2; }
} // namespace mv_graphunipede_detail

TMviGraphUniPede::TMviGraphUniPede(QWidget* AOwner)
    : TMviGraphITICSetup(AOwner), FUniPedeLst(std::make_unique<TUniPedeClsLst>())
{
    // The base class reports mouse actions through these callbacks; they capture this and so must
    // not be called after the graph is gone.
    OnMouseUpRect = [this](TSender s, const TRect& r) { MouseUpRect(s, r); };
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    OnMouseReset = [this](TSender s, const TPoint& p) { MouseReset(s, p); };
    SetDefaultITIC();
    SetDefaultVals();
}

TMviGraphUniPede::~TMviGraphUniPede() = default;

// Returns to the unzoomed state over the whole period FTSStart to FTSStop. Besides the
// constructor, a change of view and the mouse reset come through here.
void TMviGraphUniPede::SetDefaultVals()
{
    FZoomCurr = TZoomRegion{};
    FZoomCurr.tsLeft = FTSStart;
    FZoomCurr.tsRight = FTSStop;
    FYYLinNrm.SetFixed(7);
    BildToMonitor();
}

// The depth bounds become the matrix rows, the duration bounds its columns, and the overvoltage
// row gets one cell per duration. Resizing keeps counts already present and sets added cells to 0;
// CountUniPede is what clears them. No repaint is requested here.
void TMviGraphUniPede::SetDepthDuraGrid(const std::vector<uint32_t>& UPDepth, const std::vector<uint32_t>& UPDura)
{
    FUPDepth = UPDepth;
    FUPDura = UPDura;
    FOVVals.resize(FUPDura.size(), 0);
    FDepthDuraMatrix.resize(FUPDepth.size());
    for (auto& row : FDepthDuraMatrix) row.resize(FUPDura.size(), 0);
}

// An index outside the grid is ignored. PaintUniPedeTable recounts from the event list before it
// paints, so a value set here holds until then.
void TMviGraphUniPede::SetOVVal(uint8_t DuraIdx, uint32_t Val)
{
    if (DuraIdx < FOVVals.size()) FOVVals[DuraIdx] = Val;
}

uint32_t TMviGraphUniPede::GetOVVal(uint8_t DuraIdx) const { return DuraIdx < FOVVals.size() ? FOVVals[DuraIdx] : 0; }

void TMviGraphUniPede::SetUPVal(uint8_t DepthIdx, uint8_t DuraIdx, uint32_t Val)
{
    if (DepthIdx < FDepthDuraMatrix.size() && DuraIdx < FDepthDuraMatrix[DepthIdx].size())
        FDepthDuraMatrix[DepthIdx][DuraIdx] = Val;
}

uint32_t TMviGraphUniPede::GetUPVal(uint8_t DepthIdx, uint8_t DuraIdx) const
{
    if (DepthIdx < FDepthDuraMatrix.size() && DuraIdx < FDepthDuraMatrix[DepthIdx].size())
        return FDepthDuraMatrix[DepthIdx][DuraIdx];
    return 0;
}

uint32_t TMviGraphUniPede::GetDura(int32_t Idx) const
{
    return Idx >= 0 && size_t(Idx) < FUPDura.size() ? FUPDura[size_t(Idx)] : 0;
}

uint32_t TMviGraphUniPede::GetDepth(int32_t Idx) const
{
    return Idx >= 0 && size_t(Idx) < FUPDepth.size() ? FUPDepth[size_t(Idx)] : 0;
}

void TMviGraphUniPede::SetDepthDura(TDepthDuraDisp View)
{
    // Set before the defaults are restored, because SetDefaultVals already requests a repaint and
    // that has to see the new view. A zoom made in the former view is dropped.
    FDepthDuraDisp = View;
    SetDefaultVals();
    BildToMonitor();
}

void TMviGraphUniPede::SetNequalGrid(bool b)
{
    FNEQUALGrid = b;
    BildToMonitor();
}

void TMviGraphUniPede::SetKnickDesign(bool b)
{
    FKnickDesign = b;
    BildToMonitor();
}

void TMviGraphUniPede::SetInsideITIC(bool b)
{
    FInsideITIC = b;
    ChkInsideITICLst();
    BildToMonitor();
}

// Judges each event against the threshold curves and stores the result in FViolate. Drawing merely
// reads that flag through SymbolColor, so new events or changed curves need another call.
void TMviGraphUniPede::ChkInsideITICLst()
{
    for (int i = 0; i < FUniPedeLst->Count(); ++i) {
        TUniPedeCls& u = *FUniPedeLst->Items(i);
        if (u.FUC == 0) {  // no declared voltage: no depth to judge
            u.FViolate = false;
            continue;
        }
        // The curves are in percent of the declared voltage: 161 of 230 gives 70.
        const auto p = float(double(u.FVal) / double(u.FUC) * 100.0);
        // A duration beyond the 32-bit range saturates at 2147483647 ms, about 24.8 days, instead
        // of wrapping to a negative number.
        const auto dura = int32_t(std::clamp<int64_t>(u.FDuraMs, INT32_MIN, INT32_MAX));
        // An event at or above the declared voltage is held against the upper curve, one below it
        // against the lower curve; the sign passes the direction.
        u.FViolate = u.FVal >= u.FUC ? FUppThresh.Violation(dura, p, 1) : FLowThresh.Violation(dura, p, -1);
    }
    BildToMonitor();
}

// Rebuilds both tables from the event list, starting at zero so that repeated painting does not
// add up. Events without a declared voltage are left out.
void TMviGraphUniPede::CountUniPede()
{
    for (auto& row : FDepthDuraMatrix) std::fill(row.begin(), row.end(), 0);
    std::fill(FOVVals.begin(), FOVVals.end(), 0);
    for (int i = 0; i < FUniPedeLst->Count(); ++i) {
        const TUniPedeCls& u = *FUniPedeLst->Items(i);
        if (u.FUC == 0) continue;
        const double p = double(u.FVal) / double(u.FUC) * 100.0;
        uint8_t j = 0, k = 0;
        // From 110 percent on, an event belongs to the overvoltage row, at or below the last depth
        // bound to the matrix. What lies between is counted nowhere: with a last bound of 90, an
        // event of 276 on 230 (120 percent) goes to the overvoltage row and one of 230 on 230 to
        // neither.
        if (p >= 110) {
            if (TUniPedeClsLst::CalcDuraIdx(u.FDuraMs, FUPDura, k) && k < FOVVals.size()) ++FOVVals[k];
        } else if (!FUPDepth.empty() && p <= FUPDepth.back() && TUniPedeClsLst::CalcDepthIdx(p, FUPDepth, j) &&
                   TUniPedeClsLst::CalcDuraIdx(u.FDuraMs, FUPDura, k) && j < FDepthDuraMatrix.size() &&
                   k < FDepthDuraMatrix[j].size()) {
            ++FDepthDuraMatrix[j][k];
        }
    }
}

// FStatCol is filled by ZeichneBild; before that, or for an index outside it, the first list
// colour stands in.
TColor TMviGraphUniPede::StationColor(int32_t Idx) const
{
    return Idx >= 0 && size_t(Idx) < FStatCol.size() ? FStatCol[size_t(Idx)] : FGlobal.GetColorList(0);
}

// The threshold result takes precedence over the other colourings. Otherwise a single station
// leaves colour free to show the event group, while with several stations it tells the stations
// apart and the symbol's shape shows the group.
TColor TMviGraphUniPede::SymbolColor(const TUniPedeCls& U, bool Single) const
{
    if (FInsideITIC) return U.FViolate ? FGlobal.GetColorRed() : FGlobal.GetColorList(0);
    if (Single) return FGlobal.GetColorList(U.FENGrp);
    return StationColor(FUniPedeLst->StationIndex(U.FStatID));
}

void TMviGraphUniPede::DrawSymbol(TMvCanvas& Can, int32_t x, int32_t y, int32_t s, TColor Col, TEN50160Grp G)
{
    Can.Pen = TMvPen{Col, 1, psSolid};
    Can.Brush = TMvBrush{Col, bsSolid};
    switch (G) {
    case evVS: {
        const QPoint pts[] = {{x, y - s}, {x - s, y + s}, {x + s, y + s}};
        Can.Polygon(pts);
        break;
    }
    case evVD: {
        const QPoint pts[] = {{x - s, y - s}, {x + s, y - s}, {x, y + s}};
        Can.Polygon(pts);
        break;
    }
    case evRVC: {
        const QPoint pts[] = {{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}};
        Can.Polygon(pts);
        break;
    }
    case evINT:
    case evLI:
    // QRect built from two points includes the second one, hence the -1: x 100 and s 4 span 96 to
    // 103, which is 8 pixels.
    case evOV: Can.Ellipse(QRect(QPoint(x - s, y - s), QPoint(x + s - 1, y + s - 1))); break;
    default: Can.Rectangle(x - s, y - s, x + s, y + s); break;
    }
}

bool TMviGraphUniPede::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // A nested call while a drawing is running paints nothing and reports false.
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    GraphBasics(Can, Print);
    const int Fs = Can.Font.Size;
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cx = ext.width(), cy = ext.height();
    // Integer division first: a character width of 10 gives a half size of 3, and 6 when zoomed.
    const int s = (cx / 3) * (FZoomCurr.Zoom ? 2 : 1);

    const TStringList& stations = FUniPedeLst->StatLst();
    const int nStat = stations.Count();
    // Refilled in the order of the station list, so that the index from StationIndex and the
    // legend's row number lead to the same colour. Up to 20 stations use the list colours, more
    // get graded steps.
    FStatCol.clear();
    const auto& rgb = CSchemeColor[scRedGreBlu];
    for (int i = 0; i < nStat; ++i)
        FStatCol.push_back(nStat < 21 ? FGlobal.GetColorList(i) : ColFromSteps(rgb[0], rgb[1], rgb[2], nStat, i));

    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(RR);
    const double f = GetPrintFac(Print);
    // The left margin of ten character widths, scaled for print, holds the axis labels. QRect's
    // right() and bottom() name the last pixel inside, so 1 is added to get the outer edge.
    const TITICPlot P{RR.left() + int(std::trunc(10 * cx * f)), RR.top() + int(std::trunc(0.6 * cy)),
                      RR.right() + 1 - cx, RR.bottom() + 1 - int(std::trunc(1.4 * cy))};
    // Cleared before the size test, so a plot too small to draw leaves no counts from an earlier
    // drawing.
    FGrpCnt.fill(0);
    if (!P.Valid()) return true;
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    FramePlot(Can, P);
    const bool single = nStat <= 1;

    const auto drawEvent = [&](TUniPedeCls& u, int32_t x, int32_t y) {
        DrawSymbol(Can, x, y, s, SymbolColor(u, single), u.FENGrp);
        u.FRect = QRect(QPoint(x - s, y - s), QPoint(x + s - 1, y + s - 1));
    };
    const int n = FUniPedeLst->Count();
    switch (FDepthDuraDisp) {
    case uniDepthDura:
        // BotRig.y is the lower depth value and lies on the plot's bottom; TopLef.y is the upper
        // one. The grids and symbols below convert through these scales, so both are set first.
        FYYLinNrm.SetSclMinMax(FZoomCurr.BotRig.y, FZoomCurr.TopLef.y, P.B, P.B - P.T);
        FXXLogNrm.SetSclMinMax(FZoomCurr.TopLef.x, FZoomCurr.BotRig.x, P.L, P.R - P.L);
        DepthGrid(Can, P, cx, cy);
        if (FNEQUALGrid) PaintUniPedeTable(Can, P, cx, cy, Fs);
        else PaintITICMarkers(Can, cx, Fs);
        DurationGrid(Can, P);
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        if (!FNEQUALGrid) {
            for (int i = 0; i < n; ++i) {
                TUniPedeCls& u = *FUniPedeLst->Items(i);
                // Counted ahead of the tests below, so in this view the legend's numbers include
                // events outside the zoomed range. The two calendar views count what they draw.
                ++FGrpCnt[u.FENGrp];
                if (u.FUC == 0) continue;
                // Ratios above 2 are held at 200 percent: 690 on 230 is drawn at 2.0 instead of
                // 3.0.
                const double d = std::clamp(double(u.FVal) / double(u.FUC), 0.0, 2.0);
                // A logarithmic axis has no place for a duration of zero or less.
                if (u.FDuraMs > 0 && FYYLinNrm.InScale(d) && FXXLogNrm.InScale(double(u.FDuraMs)))
                    drawEvent(u, XOf(double(u.FDuraMs)), YOf(d));
            }
            PaintITICCurves(Can, P, cx, cy, Fs);
        }
        break;
    case uniDepthCale:
        FYYLinNrm.SetSclMinMax(FZoomCurr.BotRig.y, FZoomCurr.TopLef.y, P.B, P.B - P.T);
        FTmNorm.SetSclMinMax(FZoomCurr.tsLeft, FZoomCurr.tsRight, P.L, P.R - P.L);
        DepthGrid(Can, P, cx, cy);
        CalendarGrid(Can, P, cx, cy, Fs);
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        for (int i = 0; i < n; ++i) {
            TUniPedeCls& u = *FUniPedeLst->Items(i);
            if (u.FUC == 0) continue;
            const double d = std::clamp(double(u.FVal) / double(u.FUC), 0.0, 2.0);
            if (!FYYLinNrm.InScale(d) || !FTmNorm.InScale(u.FTS)) continue;
            drawEvent(u, FTmNorm.TmNorm(u.FTS), YOf(d));
            ++FGrpCnt[u.FENGrp];
        }
        break;
    case uniDayTmCale:
        // The vertical axis is one day as a fraction from 0 to 1 and does not follow the zoom.
        FYYLinNrm.SetSclMinMax(0, 1, P.B, P.B - P.T);
        FTmNorm.SetSclMinMax(FZoomCurr.tsLeft, FZoomCurr.tsRight, P.L, P.R - P.L);
        DayTimeGrid(Can, P, cx, cy, Fs);
        CalendarGrid(Can, P, cx, cy, Fs);
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        for (int i = 0; i < n; ++i) {
            TUniPedeCls& u = *FUniPedeLst->Items(i);
            const TDateTime dt = TMvTimeProgs::NovaTS_to_DateTime(u.FTS);
            // The fraction of the date is the time of day: 45000.75 gives 0.75, which is 18:00.
            const double d = dt - std::floor(dt);
            if (u.FDuraMs <= 0 || !FYYLinNrm.InScale(d) || !FTmNorm.InScale(u.FTS)) continue;
            drawEvent(u, FTmNorm.TmNorm(u.FTS), YOf(d));
            ++FGrpCnt[u.FENGrp];
        }
        break;
    }
    // PaintLegend measures and draws with the font size it finds on the canvas, so the smaller
    // size is set before the call and put back afterwards.
    Can.Font.Size = Fs - 1;
    PaintLegend(Can, P, Print, cx, cy, s, Fs);
    Can.Font.Size = Fs;
    return true;
}

void TMviGraphUniPede::PaintITICCurves(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs)
{
    using mv_graphunipede_detail::UniPedeMid;
    const TColor red = FGlobal.GetColorRed();
    Can.Pen = TMvPen{red, FLnWidFac, psSolid};
    Can.Brush.Style = bsClear;
    const auto& up = FUppThresh.pp;
    const auto& lo = FLowThresh.pp;
    if (!up.empty()) {
        // The caption stands at the curve's second point, or at its single point if there is no
        // second.
        const TPoint& p1 = up[std::min<size_t>(1, up.size() - 1)];
        const QString cap = SameTextAZ(FKey, "ITIC") ? QStringLiteral("Hüllkurve ITIC (Information Technology Industry Council)")
                                                     : ToQ(FKey);
        TextOutput(Can, XOf(p1.X) + cx, YOf(p1.Y / 100.0) + cx, cap, Fs - 1, red, alLeft, false, false);
    }
    const int design = FKnickDesign ? 2 : 0;
    DrawThreshold(Can, FLowThresh, P.R, 1, false, design);
    DrawThreshold(Can, FUppThresh, P.R, -(cy + 1), true, design);
    // the region labels stand at a point both curves have
    const size_t cnt = std::min(up.size(), lo.size());
    // The region labels are laid out for the full range, so a zoomed view goes without them, as
    // does a plot with an empty curve.
    if (FZoomCurr.Zoom || cnt == 0) return;
    const size_t i = cnt - 1;
    const int32_t x = lo[i].X;
    // Each label sits midway in its band: with curve ends at 110 and 90 percent the three stand at
    // 100, 60 and 120.
    OutRegion(Can, x, UniPedeMid(up[i].Y, lo[i].Y), FGlobal.GetColorList(2), QStringLiteral("Stationärer Bereich"), Fs);
    OutRegion(Can, x, UniPedeMid(lo[i].Y, 30), FGlobal.GetColorList(1), QStringLiteral("Funktions-Störung"), Fs);
    OutRegion(Can, x, UniPedeMid(130, up[i].Y), FGlobal.GetColorList(6), QStringLiteral("Geräte-Schaden"), Fs);
}

void TMviGraphUniPede::OutRegion(TMvCanvas& Can, int32_t XMs, int32_t YPerc, TColor Col, const QString& Txt,
                                 int32_t Fs)
{
    Can.Font.Size = Fs;
    const QSize te = Can.TextExtent(Txt);
    // The text ends at XMs, since its width is taken off the position; the filled box reaches a
    // few pixels beyond it on both sides.
    const int xx = XOf(XMs) - te.width(), yy = YOf(YPerc / 100.0);
    Can.Brush = TMvBrush{Col, bsSolid};
    Can.FillRect(QRect(QPoint(xx - 3, yy - 4), QPoint(xx + te.width() + 2, yy + te.height() / 2 + 3)));
    TextOutput(Can, xx, yy - 3, Txt, Fs, FColFont, alLeft, false, true);
    // The caller paints with a clear brush, so the fill must not outlast the label.
    Can.Brush.Style = bsClear;
}

void TMviGraphUniPede::PaintITICMarkers(TMvCanvas& Can, int32_t cx, int32_t Fs)
{
    const TColor red = FGlobal.GetColorRed();
    Can.Brush.Style = bsClear;
    for (int ms : {20, 500}) {
        if (!FXXLogNrm.InScale(ms)) continue;
        const int x = XOf(ms);
        Can.Pen = TMvPen{red, FLnWidFac, psSolid};
        Can.Line(x, YOf(0), x, YOf(2));
        const QString lab = ToQ(MilliSecToDuration(uint64_t(ms)));
        // TextWidth measures with the canvas font, so it is set to the size TextOutput will draw
        // with and then restored.
        Can.Font.Size = Fs - 1;
        const int tw = Can.TextWidth(lab);
        Can.Font.Size = Fs;
        TextOutput(Can, x - tw / 2, YOf(0) + 1, lab, Fs - 1, red, alRight, false, false);
    }
    const int left = XOf(FXXLogNrm.SclMin());
    for (const TPointChara* c : {&FUppThresh, &FLowThresh}) {
        // The first three points of a curve, or fewer if it is shorter, get a line from the left
        // edge to the point, labelled with its percentage.
        for (size_t i = 0; i < std::min<size_t>(3, c->pp.size()); ++i) {
            const TPoint& p = c->pp[i];
            if (!FYYLinNrm.InScale(p.Y / 100.0)) continue;
            const int y = YOf(p.Y / 100.0);
            Can.Pen = TMvPen{red, FLnWidFac, psSolid};
            Can.Line(left, y, XOf(p.X), y);
            // A value below 10 lies close to the bottom of the plot, so its label is raised by two
            // character widths.
            TextOutput(Can, left + cx, y - (p.Y < 10 ? 2 * cx : 0), QString::number(p.Y), Fs - 1, red, alLeft, false,
                       false);
        }
    }
}

void TMviGraphUniPede::PaintUniPedeTable(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs)
{
    const TColor c0 = FGlobal.GetColorList(0);
    Can.Pen = TMvPen{c0, 1, psDot};
    Can.Brush.Style = bsClear;
    // Must precede the cell output below, which prints the counts from this call.
    CountUniPede();
    for (uint32_t b : FUPDura) {
        const int x = XOf(b);
        Can.Line(x, P.T, x, P.B);
        const QString lab = ToQ(MilliSecToDuration(b));
        Can.Font.Size = Fs;
        const int tw = Can.TextWidth(lab);
        // Keeps the outermost labels within the plot. The inner max stops the upper limit from
        // falling below P.L when a label is wider than the plot, which std::clamp does not allow.
        TextOutput(Can, std::clamp(x - tw / 2, P.L, std::max(P.L, P.R - tw)), P.B + 1, lab, Fs, c0, alLeft, false,
                   false);
    }
    std::vector<double> rows;
    for (uint32_t d : FUPDepth) rows.push_back(d / 100.0);
    // The line at 110 percent is the lower edge of the overvoltage row and has to match the limit
    // in CountUniPede.
    rows.push_back(1.1);
    for (double v : rows) {
        const int y = YOf(v);
        Can.Line(P.L, y, P.R, y);
        TextOutput(Can, P.L - cx, y - cy / 2, ToQ(FltToStrShrt(v * 100, FYYLinNrm.AftPnt(), "%")), Fs, c0, alRight,
                   false, false);
    }
    // Prints one row of counts. Cell k reaches from the previous duration bound to bound k, the
    // first one from the left end of the axis, so the bounds must ascend.
    const auto cellRow = [&](const std::vector<uint32_t>& counts, int lower, int upper) {
        int left = XOf(FZoomCurr.TopLef.x);
        for (size_t k = 0; k < FUPDura.size() && k < counts.size(); ++k) {
            const int right = XOf(FUPDura[k]);
            const QString t = QString::number(counts[k]);
            Can.Font.Size = Fs + 1;
            const int tw = Can.TextWidth(t);
            Can.Font.Size = Fs;
            // Centres the number in its cell. Pixels grow downwards, so upper is the smaller
            // value: lower 400, upper 360 and a text height of 16 give 372.
            TextOutput(Can, left + (right - left - tw) / 2, lower + (upper - lower - cy) / 2, t, Fs + 1,
                       counts[k] > 0 ? c0 : FGlobal.GetColorPenBlue(false), alLeft, false, false);
            left = right;
        }
    };
    // Each depth bound closes one row and opens the next, beginning at the lower end of the axis.
    int lower = YOf(FZoomCurr.BotRig.y);
    for (size_t j = 0; j < FUPDepth.size() && j < FDepthDuraMatrix.size(); ++j) {
        const int upper = YOf(FUPDepth[j] / 100.0);
        cellRow(FDepthDuraMatrix[j], lower, upper);
        lower = upper;
    }
    // The row is placed between 110 and 120 percent but holds all counted overvoltages, however
    // high.
    cellRow(FOVVals, YOf(1.1), YOf(1.2));
}

void TMviGraphUniPede::CalendarGrid(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs)
{
    Can.Brush.Style = bsClear;
    Can.Pen = LightDotLine();
    for (int32_t i = 0; i < FTmNorm.SclCnt(); ++i) {
        const int64_t t = FTmNorm.ScaleTmAt(i);
        const int x = FTmNorm.TmNorm(t);
        Can.Line(x, P.T, x, P.B);
        // upward from just above the plot's bottom, inside the plot
        const QString lab = ToQ(FTmNorm.TextAt(t));
        Can.Font.Size = Fs;
        // The text runs upwards, so its width is the height it needs: bottom 500, cx 10 and width
        // 60 give 430.
        TextOutput(Can, x - cy, P.B - cx - Can.TextWidth(lab), lab, Fs, FColPen, alTop, true, false);
    }
    TextOutput(Can, P.R, P.B + 1, QStringLiteral("Zeit"), Fs, FColPen, alRight, false, false);
}

void TMviGraphUniPede::DayTimeGrid(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs)
{
    Can.Brush.Style = bsClear;
    Can.Pen = TMvPen{FColPen, 1, psDot};
    TextOutput(Can, P.L - cx, P.T, QStringLiteral("Zeit"), Fs, FColPen, alRight, false, false);
    TextOutput(Can, P.L - cx, P.B - cy, ToQ(FltToStrShrt(FYYLinNrm.SclMin(), FYYLinNrm.AftPnt())), Fs, FColPen,
               alRight, false, false);
    const TFormatSettings& fs = UserFormatSettings();
    for (int32_t j = 0; j < FYYLinNrm.SclCnt(); ++j) {
        const double v = FYYLinNrm.ScaleAt(j);
        const int y = YOf(v);
        Can.Line(P.L, y, P.R, y);
        // The scale value is a fraction of a day and can be formatted as a time directly: 0.25
        // reads as six in the morning.
        TextOutput(Can, P.L - cx, y - cy / 2, ToQ(FormatDateTime(fs.ShortTimeFormat, v, fs)), Fs, FColPen, alRight,
                   false, false);
    }
}

// Has two forms. With several stations, or while events are judged against the curves, it lists
// stations with two counts each; otherwise it lists the event groups with their symbols. The
// second form uses FGrpCnt and therefore has to run after the events are drawn.
void TMviGraphUniPede::PaintLegend(TMvCanvas& Can, const TITICPlot& P, bool Print, int32_t cx, int32_t cy, int32_t s,
                                   int32_t Fs)
{
    if (!Legend()) return;
    const TStringList& st = FUniPedeLst->StatLst();
    if (st.Count() > 1 || FInsideITIC) {
        std::vector<std::pair<QString, TColor>> items;
        std::vector<int32_t> in, out;
        int32_t sumIn = 0, sumOut = 0;
        for (int32_t i = 0; i < st.Count(); ++i) {
            int32_t a = 0, b = 0;
            FUniPedeLst->CountStatItems(st.Names(i), a, b);
            items.emplace_back(ToQ(st.ValueFromIndex(i)), StationColor(i));
            in.push_back(a);
            out.push_back(b);
            sumIn += a;
            sumOut += b;
        }
        ShowColLegend(Can, Print, QPoint(0, 0), QPoint(P.R - cx, P.T + cx), QStringLiteral("Legende"),
                      ToQ(fmt::sprintf("%s=%d/%d", "Summe", sumIn, sumOut)), items, &in, &out);
        return;
    }
    using mv_graphunipede_detail::CUniPedeLegendGrps;
    const double f = GetPrintFac(Print);
    const QString title = st.Count() == 1 ? ToQ(st.ValueFromIndex(0)) : QStringLiteral("Legende");
    std::vector<QString> rows;
    int w = Can.TextWidth(title);
    // The texts are built before the box is drawn because the widest of them determines its width.
    for (TEN50160Grp g : CUniPedeLegendGrps) {
        rows.push_back(ToQ(fmt::sprintf("%d x %s", FGrpCnt[g], CEN50160GrpTxt[g])));
        w = std::max(w, Can.TextWidth(rows.back()));
    }
    w = int(std::trunc(w * f));
    // Two rows more than the groups, for the title and the total. With cy 16 and factor 1 the six
    // rows take 105 pixels.
    const int nRows = int(CUniPedeLegendGrps.size()) + 2;
    const int bl = P.R - 8 * cx - w, bt = P.T + cx, br = P.R - int(std::trunc(cx * 0.5));
    const int bb = P.T + cx + int(std::trunc(cy * nRows * 1.1 * f));
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush = TMvBrush{FColBG, bsSolid};
    const QPoint box[] = {{bl, bt}, {br, bt}, {br, bb}, {bl, bb}, {bl, bt}};
    Can.Polygon(box);
    const int fz = Can.Font.Size;
    TextOutput(Can, bl + cx, bt + 1, title, fz, FColPen, alLeft, false, true);
    int i = 1;
    for (TEN50160Grp g : CUniPedeLegendGrps) {
        const int y = bt + int(std::trunc(i * cy * 1.1 * f));
        DrawSymbol(Can, bl + cx, y + cy / 2, s, FGlobal.GetColorList(g), g);
        TextOutput(Can, bl + int(std::trunc(1.5 * cx)), y, rows[size_t(i - 1)], fz, FColPen, alLeft, false, true);
        ++i;
    }
    const int y = bt + int(std::trunc(i * cy * 1.1 * f));
    // The total is the length of the event list, so it can exceed the sum of the four rows: groups
    // not listed and events not drawn are included.
    TextOutput(Can, bl + int(std::trunc(1.5 * cx)), y, ToQ(fmt::sprintf("%s = %d", "Summe", FUniPedeLst->Count())), fz,
               FColPen, alLeft, false, true);
    (void)Fs;
}

// Exports the whole event list in its own order, whatever the view or zoom.
std::string TMviGraphUniPede::ClipText() const
{
    TClipLst cl;
    cl.Add(TUniPedeCls::HeaderLine());
    for (int i = 0; i < FUniPedeLst->Count(); ++i) cl.Add(FUniPedeLst->Items(i)->RecAsExcel());
    return cl.CopyToStr();
}

void TMviGraphUniPede::DataToClip() { SetClipboardText(ClipText()); }

void TMviGraphUniPede::MouseUpPnt(TSender, const TPoint& Pnt)
{
    if (!FOnInfoEvent || !FUniPedeLst) return;
    // A hit passes this graph as sender with the event's text; a miss passes a null sender with
    // the window title, so the receiver has to accept null.
    if (FUniPedeLst->SearchByPos(QPoint(Pnt.X, Pnt.Y))) FOnInfoEvent(this, FUniPedeLst->UniInfo());
    else FOnInfoEvent(nullptr, windowTitle().toStdString());
}

// Converts the pixels with the scales of the last drawing, so a second drag zooms further into the
// range already shown. The calendar views take over the time range and ignore the rectangle's
// height.
void TMviGraphUniPede::MouseUpRect(TSender, const TRect& Rect)
{
    if (FDepthDuraDisp == uniDepthDura) {
        FZoomCurr.TopLef = {FXXLogNrm.InversVal(Rect.Left), FYYLinNrm.InversVal(Rect.Top)};
        FZoomCurr.BotRig = {FXXLogNrm.InversVal(Rect.Right), FYYLinNrm.InversVal(Rect.Bottom)};
    } else {
        FZoomCurr.tsLeft = FTmNorm.InversVal(Rect.Left);
        FZoomCurr.tsRight = FTmNorm.InversVal(Rect.Right);
    }
    // Also doubles the symbol size and suppresses the region labels in the next drawing.
    FZoomCurr.Zoom = true;
    BildToMonitor();
}

void TMviGraphUniPede::MouseReset(TSender, const TPoint&) { SetDefaultVals(); }

} // namespace mv

#include "moc_MviGraphUniPede.cpp"
