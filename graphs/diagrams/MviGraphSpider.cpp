/*
 * Draws rows of statistics as a radar chart with one spoke per row. SetStatNum sizes the row store
 * and SetStatVal fills it without ever resizing it, so the number has to be set first. While
 * painting, CalcMeasure turns a value into a distance along its spoke and CalcPoint turns that
 * distance into a pixel. A value that cannot be placed travels on as the point (-1, -1), which
 * PaintLine treats as a gap.
 */
#include "MviGraphSpider.h"

#include "MvGlobalInfo.h"
#include "MvPQReserve.h"
#include "MviDiagramsCommon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mv {

namespace mv_graphspider_detail {
constexpr TColor CSpiderAvgCol = RGB(0, 0, 255), CSpider95Col = RGB(255, 215, 0), CSpiderMaxCol = RGB(255, 69, 0);
// Spokes are 2π / N apart and turned by half a step: for N = 4 they stand at 45, 135, 225 and 315
// degrees, between the dotted axes. N must not be 0; callers here use it only inside loops over
// the rows.
double SpiderAngle(int32_t j, int32_t N) { return j * 2 * std::numbers::pi / N + std::numbers::pi / N; }
} // namespace mv_graphspider_detail
using namespace mv_graphspider_detail;

TMviGraphSpider::TMviGraphSpider(QWidget* AOwner) : TMviGraphControl(AOwner) {}

TMviGraphSpider::~TMviGraphSpider() = default;

void TMviGraphSpider::SetStatNum(int32_t Val)
{
    // A negative number becomes 0. Shrinking drops the last rows; growing keeps the existing ones
    // and appends value-initialised rows.
    FStatNum = std::max(Val, 0);
    FStatVal.resize(static_cast<size_t>(FStatNum), TShortStatArr{});
}

void TMviGraphSpider::SetStatVal(const TSimpleStatArr& Val)
{
    // If Val has fewer rows than the store, the remaining rows keep their earlier content.
    const size_t n = std::min(FStatVal.size(), Val.size());
    std::copy_n(Val.begin(), n, FStatVal.begin());
}

QPoint TMviGraphSpider::CalcPoint(QPoint cp, int32_t j, int32_t N, double r)
{
    const double a = SpiderAngle(j, N);
    // The sine is subtracted because pixel rows grow downwards, so angles run counterclockwise.
    // For N = 4, j = 0, r = 100 the point lies 71 right of and 71 above cp.
    return QPoint(cp.x() + RoundHalfEven(r * std::cos(a)), cp.y() - RoundHalfEven(r * std::sin(a)));
}

QPoint TMviGraphSpider::CalcMeasure(QPoint cp, int32_t j, int32_t N, int32_t Len, const TShortStatArr& Row, float Value)
{
    const float low = Row[ssTLow], upp = Row[ssTUpp];
    double margin, mn;
    // Without a lower threshold the scale runs from 0 to 1.1 * upp. With both, a fifth of their
    // distance is added at each end: 90 and 110 give 86 to 114, so the value 100 lands at half of
    // Len.
    if (std::isnan(low)) {
        margin = upp / 10.0;
        mn = 0;
    } else {
        margin = (static_cast<double>(upp) - low) / 5;
        mn = low - margin;
    }
    // The test below is written as !(mx > mn) because a comparison with NaN is false: a missing
    // upper threshold makes mx NaN and is caught too.
    const double mx = upp + margin;
    // Without a value, or a scale of no width (equal or missing thresholds), there is no point.
    if (std::isnan(Value) || !(mx > mn)) return QPoint(-1, -1);
    // Values outside the scale are pinned to the centre or the tip of the spoke. The check above
    // guarantees mn < mx, which both the clamp and the division need.
    const double r = (std::clamp<double>(Value, mn, mx) - mn) / (mx - mn) * Len;
    return CalcPoint(cp, j, N, r);
}

void TMviGraphSpider::PaintLine(TMvCanvas& Can, TColor Col, const std::vector<QPoint>& Pts)
{
    Can.Pen = DiagPen(Col, FLnWidFac, psSolid);
    Can.Brush = TMvBrush{Col, bsSolid};
    const QPoint invalid(-1, -1);
    QPoint prev = invalid;
    for (size_t j = 0; j < Pts.size(); ++j) {
        const QPoint& p = Pts[j];
        if (p != invalid) {
            // QRect built from two points includes both corners, so the marker is 4 by 4 pixels. A
            // value between two gaps is still visible through it.
            Can.FillRect(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 1, p.y() + 1)));
            if (prev != invalid) Can.Line(prev.x(), prev.y(), p.x(), p.y());
            // Closes the polygon from the last spoke to the first, only if both have a point.
            if (j + 1 == Pts.size() && Pts[0] != invalid) Can.Line(p.x(), p.y(), Pts[0].x(), Pts[0].y());
        }
        // An invalid point is remembered as well, so the next valid one starts afresh instead of
        // bridging the gap.
        prev = p;
    }
}

bool TMviGraphSpider::ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd release{FInZeichnen};
    GraphBasics(Can, Print);
    const TDiagCell C = TDiagCell::Of(Can);
    const TDiagEdges RR = TDiagEdges::Of(Rect).Shrunk(C.ch, C.ch);
    if (!RR.Valid()) return true;
    const QPoint cp((RR.L + RR.R) / 2, (RR.T + RR.B) / 2);
    Can.Pen = DiagPen(FColPen, FLnWidFac, psSolid);
    Can.Ellipse(QRect(QPoint(RR.L, RR.T), QPoint(RR.R - 1, RR.B - 1)));
    const auto legendLn = [&](int y, TColor col, const QString& txt) {
        Can.Font.Color = col;
        Can.TextOut(RR.L + 1, y, txt);
    };
    legendLn(RR.T, CSpiderMaxCol, QStringLiteral("MAX"));
    legendLn(RR.T + C.ch, CSpider95Col, QStringLiteral("95%"));
    legendLn(RR.T + 2 * C.ch, CSpiderAvgCol, QStringLiteral("AVG"));
    Can.Font.Color = FColFont;
    Can.Pen = DiagPen(FColPen, FLnWidFac, psDot);
    Can.Line(RR.L, cp.y(), RR.R, cp.y());
    Can.Line(cp.x(), RR.T, cp.x(), RR.B);

    const int32_t N = static_cast<int32_t>(FStatVal.size());
    const int32_t Len = RR.W() / 2;
    // One row without the lower threshold or the nominal value switches that circle off for the
    // whole chart, since the circles are shared by all spokes.
    bool show5p = true, showNom = true;
    for (int32_t j = 0; j < N; ++j) {
        const TShortStatArr& row = FStatVal[j];
        show5p = show5p && !std::isnan(row[ssTLow]);
        showNom = showNom && !std::isnan(row[ssNom]);
        const QPoint pv = CalcPoint(cp, j, N, Len);
        Can.Pen = DiagPen(FColPen, FLnWidFac, psSolid);
        Can.Line(cp.x(), cp.y(), pv.x(), pv.y());
        const double a = SpiderAngle(j, N);
        constexpr double pi = std::numbers::pi;
        // The number is shifted away from the centre according to the spoke's quarter; in the
        // fourth quarter it stays at the tip.
        QPoint at = pv;
        if (a >= 0 && a <= pi / 2) at = QPoint(pv.x(), pv.y() - C.ch);
        else if (a >= pi / 2 && a <= pi) at = QPoint(pv.x() - C.cw, pv.y() - C.ch);
        else if (a >= pi && a <= 3 * pi / 2) at = QPoint(pv.x() - C.cw, pv.y());
        Can.Brush = TMvBrush{RGB(0, 0, 255), bsSolid};
        Can.Font.Color = clWhite;
        Can.TextOut(at.x(), at.y(), QString::number(j + 1));
    }
    Can.Font.Color = FColFont;
    // The spoke numbers leave a solid blue brush behind; without clearing it the circles would be
    // filled over the spokes.
    Can.Brush.Style = bsClear;
    const auto circle = [&](double f, TColor col) {
        const int r = RoundHalfEven(f * Len);
        Can.Pen = DiagPen(col, FLnWidFac, psDot);
        Can.Ellipse(QRect(QPoint(cp.x() - r, cp.y() - r), QPoint(cp.x() + r - 1, cp.y() + r - 1)));
    };
    if (show5p) circle(0.1, RGB(255, 0, 0));
    circle(0.9, RGB(255, 0, 0));
    if (showNom) circle(0.5, FGlobal.GetColorList(2));

    // One or two spokes cannot enclose an area, so they get no polygon. The maximum is painted
    // last and covers the others where they overlap.
    if (N > 2) {
        std::vector<QPoint> avg(N), p95(N), pMax(N);
        for (int32_t j = 0; j < N; ++j) {
            const TShortStatArr& row = FStatVal[j];
            avg[j] = CalcMeasure(cp, j, N, Len, row, row[ssAvg]);
            p95[j] = CalcMeasure(cp, j, N, Len, row, row[ss95p]);
            pMax[j] = CalcMeasure(cp, j, N, Len, row, row[ssMax]);
        }
        PaintLine(Can, CSpiderAvgCol, avg);
        PaintLine(Can, CSpider95Col, p95);
        PaintLine(Can, CSpiderMaxCol, pMax);
    }
    return true;
}

} // namespace mv

#include "moc_MviGraphSpider.cpp"
