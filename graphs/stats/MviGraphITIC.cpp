/*
 * Keeps the lower and the upper tolerance curve as points of duration in ms and voltage in
 * percent, and draws both over a voltage and a duration axis. Setting the number of points resizes
 * a curve and redraws; writing a single point or a text does neither on its own. ZeichneBild first
 * sets both axis norms, because the grids and the curve painter turn values into pixels through
 * XOf and YOf. Voltages reach the axis as fractions, so each percentage is divided by 100 on the
 * way.
 */
#include "MviGraphITIC.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MviCurveRecords.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

TMviGraphITICSetup::TMviGraphITICSetup(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    SetLowNum(4);
    SetUppNum(4);
}

TMviGraphITICSetup::~TMviGraphITICSetup() = default;

void TMviGraphITICSetup::SetLowNum(int32_t Val)
{
    FLowThresh.SetPointLen(Val, 50);
    BildToMonitor();
}

void TMviGraphITICSetup::SetUppNum(int32_t Val)
{
    FUppThresh.SetPointLen(Val, 150);
    BildToMonitor();
}

void TMviGraphITICSetup::SetLowVal(int32_t Idx, TPoint Pt)
{
    // The index is checked against the present point count, so a curve has to be sized before its
    // points are written.
    if (Idx >= 0 && Idx < GetLowNum()) FLowThresh.pp[size_t(Idx)] = Pt;
}

void TMviGraphITICSetup::SetUppVal(int32_t Idx, TPoint Pt)
{
    if (Idx >= 0 && Idx < GetUppNum()) FUppThresh.pp[size_t(Idx)] = Pt;
}

TPoint TMviGraphITICSetup::GetLowVal(int32_t Idx) const
{
    return Idx >= 0 && Idx < GetLowNum() ? FLowThresh.pp[size_t(Idx)] : TPoint{};
}

TPoint TMviGraphITICSetup::GetUppVal(int32_t Idx) const
{
    return Idx >= 0 && Idx < GetUppNum() ? FUppThresh.pp[size_t(Idx)] : TPoint{};
}

void TMviGraphITICSetup::SetLowStr(const std::string& Txt) { FLowThresh.PntFromStr(Txt, CDefITICLow()); }
void TMviGraphITICSetup::SetUppStr(const std::string& Txt) { FUppThresh.PntFromStr(Txt, CDefITICUpp()); }
std::string TMviGraphITICSetup::GetLowStr() { return FLowThresh.PntToStr(); }
std::string TMviGraphITICSetup::GetUppStr() { return FUppThresh.PntToStr(); }

std::string TMviGraphITICSetup::GetITICStr()
{
    // Read into a local first: the evaluation order of function arguments is unspecified, and
    // reading a curve's text can change its points.
    const std::string low = GetLowStr();
    return fmt::sprintf("%s;%s", low, GetUppStr());
}

void TMviGraphITICSetup::SetDefaultITIC()
{
    // The slots must exist before the copy, since the loop is bounded by the size of the default
    // curve and not by that of the target.
    SetLowNum(6);
    for (size_t i = 0; i < CITICLow.pp.size(); ++i) FLowThresh.pp[i] = CITICLow.pp[i];
    SetUppNum(6);
    for (size_t i = 0; i < CITICUpp.pp.size(); ++i) FUppThresh.pp[i] = CITICUpp.pp[i];
}

void TMviGraphITICSetup::FramePlot(TMvCanvas& Can, const TITICPlot& P)
{
    // A polyline does not close itself, so the first corner is repeated as the fifth point.
    const QPoint pts[] = {{P.L, P.T}, {P.R, P.T}, {P.R, P.B}, {P.L, P.B}, {P.L, P.T}};
    Can.Polyline(pts);
}

bool TMviGraphITICSetup::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // A call that arrives while a drawing is still running returns false and paints nothing.
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    GraphBasics(Can, Print);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(RR);
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cx = ext.width(), cy = ext.height();
    // QRect::right() is the last pixel inside, while the plot's right edge lies outside, hence the
    // + 1. For RR from 0 to 399 and cx = 8, L is 80 and R is 392.
    const TITICPlot P{RR.left() + 10 * cx, RR.top() + cy, RR.right() + 1 - cx, RR.bottom() + 1 - cy};
    if (!P.Valid()) return true;
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    FramePlot(Can, P);
    // The origin is the bottom edge, so a higher voltage gets a smaller y.
    FYYLinNrm.SetSclMinMax(0, F100p, P.B, P.B - P.T);
    FXXLogNrm.SetSclMinMax(1, 100000, P.L, P.R - P.L);
    DepthGrid(Can, P, cx, cy);
    DurationGrid(Can, P);
    Can.Pen = TMvPen{FGlobal.GetColorRed(), FLnWidFac, psSolid};
    // Labels of the lower curve start one pixel below their point, those of the upper curve a text
    // height above it.
    DrawThreshold(Can, FLowThresh, P.R, 1, false, 1);
    DrawThreshold(Can, FUppThresh, P.R, -(cy + 1), true, 1);
    return true;
}

void TMviGraphITICSetup::DepthGrid(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy)
{
    const int fs = Can.Font.Size;
    const int b = RoundHalfEven(cx * 0.2);
    Can.Brush = TMvBrush{RGB(152, 251, 152), bsSolid};
    // 1.06 gives the top edge because y grows downwards. The fill stays inside the frame lines
    // already drawn.
    Can.FillRect(QRect(QPoint(P.L + 1, YOf(1.06)), QPoint(P.R - 2, YOf(0.94) - 1)));
    Can.Brush.Style = bsClear;
    Can.Pen = LightDotLine();
    TextOutput(Can, P.L - b, P.T + 1, ToQ(FYTitle), fs - 1, FColPen, alRight, false, false);
    // a value stands beside its line, centred on it
    TextOutput(Can, P.L - b, P.B - cy / 2, QString::number(RoundHalfEven(FYYLinNrm.SclMin() * 100)), fs - 1, FColPen,
               alRight, false, false);
    for (int32_t j = 0; j < FYYLinNrm.SclCnt(); ++j) {
        const double v = FYYLinNrm.ScaleAt(j);
        const int y = YOf(v);
        TextOutput(Can, P.L - b, y - cy / 2, QString::number(RoundHalfEven(v * 100)), fs - 1, FColPen, alRight, false,
                   false);
        Can.Line(P.L, y, P.R, y);
    }
    Can.Font.Size = fs;
}

void TMviGraphITICSetup::DurationGrid(TMvCanvas& Can, const TITICPlot& P)
{
    const int fs = Can.Font.Size;
    Can.Brush.Style = bsClear;
    Can.Pen = LightDotLine();
    TextOutput(Can, P.R - 1, P.B + 1, QStringLiteral("Dauer"), fs - 1, FColPen, alRight, false, false);
    for (int32_t i = 1; i < FXXLogNrm.SclCnt(); ++i) {
        const double v = FXXLogNrm.ScaleAt(i);
        const int x = XOf(v);
        Can.Line(x, P.T, x, P.B);
        // The clamp to 0 comes before the cast, as a negative number would wrap to a huge unsigned
        // duration.
        const QString lab = ToQ(MilliSecToDuration(uint64_t(std::max<int64_t>(std::llround(v), 0))));
        // The width is measured in the size the label is drawn with, otherwise the centring would
        // be off.
        Can.Font.Size = fs - 1;
        const int tw = Can.TextWidth(lab);
        Can.Font.Size = fs;
        // Centres the label on its line but keeps it inside the plot: with P.R = 392 and a width
        // of 40, a line at 392 gets its label at 352. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp requires.
        const int lx = std::clamp(x - tw / 2, P.L, std::max(P.L, P.R - tw));
        TextOutput(Can, lx, P.B + 1, lab, fs - 1, FColPen, alLeft, false, false);
    }
    Can.Font.Size = fs;
}

void TMviGraphITICSetup::DrawThreshold(TMvCanvas& Can, const TPointChara& Pnts, int32_t RightMargin, int32_t TextOff,
                                       bool IsITIC, int32_t ShowDesign)
{
    const auto& p = Pnts.pp;
    if (p.empty()) return;  // a curve without points has nothing to draw
    const int fs = Can.Font.Size;
    Can.Brush.Style = bsClear;
    Can.MoveTo(XOf(p[0].X), YOf(p[0].Y / 100.0));
    for (size_t j = 1; j < p.size(); ++j) {
        const double x1 = p[j - 1].X, y1 = p[j - 1].Y, x2 = p[j].X, y2 = p[j].Y;
        // Vertical steps need no intermediate points; the first piece of the upper curve, if it
        // ends by 10 ms, is drawn straight on the screen as well.
        if (x1 == x2 || (IsITIC && j == 1 && x2 <= 10)) {
            Can.LineTo(XOf(x2), YOf(y2 / 100.0));
            continue;
        }
        // linear in milliseconds: bends on the logarithmic axis
        for (int k = 1; k <= 10; ++k)
            Can.LineTo(XOf(x1 + (x2 - x1) / 10 * k), YOf((y1 + (y2 - y1) / 10 * k) / 100.0));
    }
    // The voltage of the last point holds for all longer durations, up to the end of the axis.
    Can.LineTo(XOf(FXXLogNrm.SclMax()), YOf(p.back().Y / 100.0));
    if (ShowDesign != 0) {
        for (size_t j = 1; j < p.size(); ++j) {
            // The first point gets no label. Mode 1 gives "[2]" for the second point; mode 2 gives
            // "2[20ms,70%]" if it lies at 20 ms and 70 %.
            const QString lab = ToQ(ShowDesign == 1 ? fmt::sprintf("[%d]", int(j + 1))
                                                    : fmt::sprintf("%d[%d%s,%d%%]", int(j + 1), p[j].X, "ms", p[j].Y));
            const int x = XOf(p[j].X);
            // A label that would reach the margin is dropped, not moved.
            if (x + Can.TextWidth(lab) >= RightMargin) continue;
            TextOutput(Can, x + 2, YOf(p[j].Y / 100.0) + TextOff, lab, fs, FColFont, alLeft, false, false);
        }
    }
    Can.Font.Size = fs;
}

} // namespace mv

#include "moc_MviGraphITIC.cpp"
