// The power quadrant diagram: every valid sample as a point in the P/Q plane coloured by the
// quarter of the day, each quadrant labelled with its number of points and mean power factor,
// the four target power factor lines and a legend of the time colours and violation counts.
#include "MviGraphCosPhi.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvQtText.h"
#include "MviDiagramsCommon.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

TMviGraphPwrDiag::TMviGraphPwrDiag(QWidget* AOwner) : TMviGraphCosPhi(AOwner) {}

TMviGraphPwrDiag::~TMviGraphPwrDiag() = default;

int TMviGraphPwrDiag::QuadrantIdx(double P, double Q)
{
    if (P >= 0) return Q >= 0 ? 0 : 3;
    return Q >= 0 ? 1 : 2;
}

// 21600 seconds are six hours: second 50000 gives index 2, the third colour. The legend calls this
// with i * 21600, so its entries and the points share one mapping.
TColor TMviGraphPwrDiag::TimeColor(int32_t SecOfDay)
{
    static constexpr TColor cols[4] = {RGB(0, 255, 255), RGB(0, 255, 0), RGB(0, 128, 0), RGB(0, 0, 255)};
    // a second beyond the day keeps the last quarter's colour
    return cols[std::clamp(SecOfDay / 21600, 0, 3)];
}

namespace mv_graphpwrdiag_detail {
// Half the span of an axis: a scale of no width (all values zero) gets one unit.
double PwrDiagAxisMax(float Min, float Max)
{
    // The larger of |Min| and Max is used because the axis runs the same distance both ways: with
    // -200 and 100 the value handed to the rounding is 1.3 * 200 = 260.
    const double m = RoundMaxValue(static_cast<float>(1.3 * std::max(std::abs(Min), Max)), Max);
    return m > 0 ? m : 1.0;
}
} // namespace mv_graphpwrdiag_detail
using namespace mv_graphpwrdiag_detail;

bool TMviGraphPwrDiag::ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print)
{
    // A call that finds painting under way leaves with false before it touches the canvas or the
    // counts. The other exits return true, also those without room or without samples.
    if (FInZeichnen) return false;
    TZeichneEnd release{FInZeichnen};
    GraphBasics(Can, Print);
    const TDiagCell C = TDiagCell::Of(Can);
    // Each paint counts again from the stored samples, so the totals must restart here or a
    // repaint would add to the last ones. Doing it before the early exits keeps old counts from
    // surviving an empty list.
    FViolU = FViolI = 0;
    FCosPhiQuad = {};
    const TDiagEdges RR = TDiagEdges::Of(Rect).Shrunk(C.ch, C.ch);
    if (!RR.Valid()) return true;
    Can.Pen = DiagPen(FColPen, FLnWidFac, psSolid);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Rectangle(RR.L, RR.T, RR.R, RR.B);
    if (FCosPhiItmLst.empty()) {
        TextOutput(Can, RR.L + RR.W() / 3, RR.T + RR.H() / 2, ToQ(fmt::sprintf("NO DATA: RangeErr=%d", FInvalidNum)),
                   C.fs + 2, FColPen, alLeft, false, false);
        return true;
    }
    const QPoint cp((RR.L + RR.R) / 2, (RR.T + RR.B) / 2);
    Can.Line(RR.L, cp.y(), RR.R, cp.y());
    Can.Line(cp.x(), RR.T, cp.x(), RR.B);
    // FMin and FMax are read only after the empty list has been ruled out. The symmetric ranges
    // below put the value zero in the middle of the frame, where the two axis lines were drawn.
    const double Pmax = PwrDiagAxisMax(FMin.P, FMax.P);
    const double Qmax = PwrDiagAxisMax(FMin.QSmax, FMax.QSmax);
    FXXNorm.FUnit = "W";
    FXXNorm.SetSclMinMax(-Pmax, Pmax, RR.L, RR.W());
    FYYNorm.FUnit = "Var";
    FYYNorm.SetSclMinMax(-Qmax, Qmax, RR.B, RR.H());
    TextOutput(Can, RR.L + C.cw, cp.y() - C.ch, ToQ(fmt::sprintf("Wirkleistung %s", FDescPF)), C.fs + 1, FColPen,
               alLeft, false, false);
    TextOutput(Can, cp.x() + C.cw, RR.T + 1, ToQ(fmt::sprintf("Blindleistung %s", FDescQ)), C.fs + 1, FColPen, alLeft,
               false, false);

    // grid: the zero lines are the axes
    const int gfs = C.fs - 1;
    Can.Font.Size = gfs;
    Can.Brush.Style = bsClear;
    Can.Pen = DiagPen(FColPen, FLnWidFac, psDot);
    FXXNorm.CalcAutoBaseUnit();
    DiagForGrid(FXXNorm, [&](double v) {
        // The tolerance skips values near zero, not just an exact zero, so that no dotted line or
        // label lands on the axis. With a SclDiff of 200, everything from -10 to 10 is left out.
        if (std::abs(v) <= FXXNorm.SclDiff() / 20) return;
        const int x = FXXNorm.YNorm(v);
        Can.Line(x, RR.T, x, RR.B);
        const QString lab = ToQ(FXXNorm.TextUntAt(v));
        TextOutput(Can, CenterOfOne(x, Can.TextWidth(lab)), cp.y() + DiagTrunc(0.2 * C.ch), lab, gfs, FColPen, alLeft,
                   false, false);
    });
    FYYNorm.CalcAutoBaseUnit();
    DiagForGrid(FYYNorm, [&](double v) {
        if (std::abs(v) <= FYYNorm.SclDiff() / 20) return;
        const int y = FYYNorm.YNorm(v);
        Can.Line(RR.L, y, RR.R, y);
        TextOutput(Can, cp.x() + C.cw, y, ToQ(FYYNorm.TextUntAt(v)), gfs, FColPen, alLeft, false, false);
    });
    Can.Font.Size = C.fs;

    for (const TCosPhiItm& v : FCosPhiItmLst) {
        // Violations are added before the validity test, so a sample that is not drawn still shows
        // up in the legend's counts.
        FViolU += v.UVio;
        FViolI += v.IVio;
        if (!v.Valid()) continue;
        const int q = QuadrantIdx(v.P, v.QSmax);
        DiagPixel(Can, FXXNorm.YNorm(v.P), FYYNorm.YNorm(v.QSmax), TimeColor(v.SecOfDay));
        // P = Q = 0 has no power factor: the point is counted, its 0/0 term is left out of the mean
        const double s = std::hypot(static_cast<double>(v.P), static_cast<double>(v.QSmax));
        ++FCosPhiQuad[q].CosPhiNum;
        // P / s is the signed power factor: P = 3, Q = 4 gives 0.6, P = -3 gives -0.6. Signs
        // cannot cancel within a sum, since a quadrant holds only one sign of P.
        if (s > 0) FCosPhiQuad[q].CosPhiSum += v.P / s;
    }
    // the counts of samples AddItem refused
    FViolU += FUVioNum;
    FViolI += FIVioNum;

    Can.Brush.Style = bsClear;
    static constexpr const char* quadName[4] = {"I", "II", "III", "IV"};
    for (int q = 0; q < 4; ++q) {
        // The label goes to the middle of its quadrant. The sign choices must match QuadrantIdx: q
        // = 2 gives (-Pmax / 2, -Qmax / 2).
        const double px = (q == 0 || q == 3 ? 1 : -1) * Pmax / 2, qy = (q <= 1 ? 1 : -1) * Qmax / 2;
        const TCosPhiQuad& cq = FCosPhiQuad[q];
        std::string s;
        // The mean appears from six points on; with fewer, the label shows just the count, which
        // also rules out a division by zero. The sums of II and III are negative, hence the
        // absolute value.
        if (cq.CosPhiNum > 5) s = fmt::sprintf(" CosPhi=%s", FltToStrShrt(std::abs(cq.CosPhiSum / cq.CosPhiNum), ap2));
        TextOutput(Can, FXXNorm.YNorm(px), FYYNorm.YNorm(qy), ToQ(fmt::sprintf("(%s)=%d%s", quadName[q], cq.CosPhiNum, s)),
                   C.fs, RGB(255, 0, 0), alLeft, false, true);
    }

    const int W4 = RR.W() / 4;
    for (const TCosPhiLine& ln : FCosPhiLine) {
        // A line that was never set has quadrant 0 and is skipped here.
        if (ln.Quadrant < 1 || ln.Quadrant > 4) continue;
        // Slope Q / P of the target line: a power factor of 0.8 gives 0.75. The clamp keeps acos
        // inside its domain, outside of which it would return NaN.
        const double t = std::tan(std::acos(std::clamp(static_cast<double>(ln.CosPhiSoll), -1.0, 1.0)));
        double ex, ey;
        // Ends the line at whichever border it meets first. With Pmax = 100, Qmax = 50 and t =
        // 0.75 it would reach Q = 75 at the side, so it stops at P = 66.7, Q = 50. A slope of 0
        // takes the first branch because Qmax is positive, so the division by t is never reached
        // with it.
        if (Qmax > t * Pmax) {
            ex = Pmax;
            ey = t * Pmax;
        } else {
            ex = Qmax / t;
            ey = Qmax;
        }
        const bool posP = ln.Quadrant == 1 || ln.Quadrant == 4, posQ = ln.Quadrant <= 2;
        const QPoint E(FXXNorm.YNorm(posP ? ex : -ex), FYYNorm.YNorm(posQ ? ey : -ey));
        Can.Pen = DiagPen(ln.Color, FLnWidFac, psDot);
        Can.Line(cp.x(), cp.y(), E.x(), E.y());
        TAlign alg;
        // An end point more than a quarter of the width from the centre is close to the side
        // border, so the alignment flips there; the left half mirrors the rule.
        if (posP) alg = E.x() - cp.x() > W4 ? alRight : alLeft;
        else alg = cp.x() - E.x() < W4 ? alRight : alLeft;
        TextOutput(Can, E.x(), E.y() + (posQ ? 2 : -2) * C.ch,
                   ToQ(fmt::sprintf("CosPhi=%s", FltToStrShrt(ln.CosPhiSoll, ap2))), C.fs, ln.Color, alg, false, false);
    }

    std::vector<std::pair<QString, TColor>> items;
    for (int i = 0; i < 4; ++i) {
        // The time is a fraction of a day: k = 1 gives 0.25, shown as 06:00. The modulo turns k =
        // 4 into 0, so the last quarter ends at 00:00.
        const auto tm = [](int k) { return FormatDateTime("hh:mm", (k % 4) * 0.25, UserFormatSettings()); };
        items.emplace_back(ToQ(fmt::sprintf("%s-%s", tm(i), tm(i + 1))), TimeColor(i * 21600));
    }
    items.emplace_back(ToQ(fmt::sprintf("UC=%s (%d violated)", FltToStrShrt(FUC, "V"), FViolU)), clWhite);
    items.emplace_back(ToQ(fmt::sprintf("INom=%s (%d violated)", FltToStrShrt(FINom, "A"), FViolI)), clWhite);
    items.emplace_back(ToQ(fmt::sprintf("%s=%d", "Elemente", GetLstNum())), clWhite);
    const int d = C.cw / 2;
    const bool left = FCosPhiQuad[1].CosPhiNum < FCosPhiQuad[0].CosPhiNum;
    ShowColLegend(Can, Print, QPoint(left ? RR.L + d : 0, 0), QPoint(RR.R - d, RR.T + d), QStringLiteral("Pixelfarbe:"),
                  QString(), items, nullptr, nullptr);
    return true;
}

} // namespace mv
