// The painters of the online display panel: the value table, the vector diagram, the harmonic
// and interharmonic bars and the harmonic load flow.
#include "MviGraphPanel.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvValueFormat.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mv {

namespace mv_graphpanelpaint_detail {
int32_t PanelRound(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The point at F unit radii (held to 0..2) and A degrees counter-clockwise from P.
QPoint PanelPointAt(QPoint P, int32_t R, double F, double A)
{
    F = std::clamp(F, 0.0, 2.0);
    const double rad = A * std::numbers::pi / 180.0;
    // The sine part is subtracted because canvas y grows downwards while the angle turns
    // counter-clockwise. With R = 100, F = 1 and A = 90 the point lies 100 pixels straight above
    // P.
    return {P.x() + PanelRound(R * F * std::cos(rad)), P.y() - PanelRound(R * F * std::sin(rad))};
}

void PanelWedge(TMvCanvas& Can, QPoint P, int32_t R, double F, double A)
{
    // A + 340 is the same direction as A - 20, so the triangle opens by 20 degrees to either side
    // of A with its tip at P. Its sides are a twelfth of F radii long: with R = 240 and F = 1 they
    // measure 20 pixels.
    const QPoint pts[3] = {P, PanelPointAt(P, R, F / 12, A + 20), PanelPointAt(P, R, F / 12, A + 340)};
    Can.Polygon(pts);
}

QString PanelQ(const std::string& s) { return ToQ(s); }

TMvPen PanelPen(TColor col, int width, TPenStyle style)
{
    TMvPen pen;
    pen.Color = col;
    pen.Width = width;
    pen.Style = style;
    return pen;
}

// Limits where the lower bound may exceed the upper one on a small font: the upper one wins.
int32_t PanelClamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, std::min(lo, hi), hi); }
} // namespace mv_graphpanelpaint_detail
using namespace mv_graphpanelpaint_detail;

// With Ref = 230 a rounded scale s from 172.5 to 287.5 is replaced by 230, so diagrams near the
// reference share one scale. ZeroToRef covers the case without measured magnitudes; a caller that
// passes false must handle a result of zero itself before dividing by it.
double TMviGraphPanel::VecScale(double Largest, double Ref, bool ZeroToRef)
{
    double s = RoundUp(1.1 * Largest);
    if ((s >= 0.75 * Ref && s <= 1.25 * Ref) || (ZeroToRef && s <= 0)) s = Ref;
    return s;
}

bool TMviGraphPanel::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // While FInZeichnen is set the call returns false and leaves the canvas untouched; a completed
    // painting returns true.
    if (FInZeichnen) return false;
    GraphBasics(Can, Print);
    TZeichneEnd end{FInZeichnen};
    // The size of one "#" is the unit from which the painters derive margins, column widths and
    // row heights. It is measured once here, so later changes of the font size inside a painter do
    // not move its layout.
    const QSize Sz = Can.TextExtent(QStringLiteral("#"));
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(RR);
    // The last argument of PaintVectors picks the entry of FRefVol that serves as voltage
    // reference. The harmonic and interharmonic kinds share the default branch, and PaintHarmBars
    // reads FShowKind again to tell them apart.
    switch (FShowKind) {
    case shDefault: PaintValueTable(Can, RR, Sz); break;
    case shVecUI: PaintVectors(Can, RR, Sz, 0); break;
    case shVec_U2: PaintVectors(Can, RR, Sz, 1); break;
    case shLoadFlow: PaintLoadFlow(Can, RR, Sz); break;
    default: PaintHarmBars(Can, RR, Sz); break;
    }
    return true;
}

void TMviGraphPanel::Frame3DRaised(TMvCanvas& Can, const QRect& R, int32_t Width)
{
    // The last column and row are left + width - 1 and top + height - 1, so the frame stays inside
    // R. Each pass moves one pixel inwards, with the highlight on the left and top edges and the
    // shadow on the right and bottom edges.
    const int l = R.left(), t = R.top(), r = R.left() + R.width() - 1, b = R.top() + R.height() - 1;
    for (int i = 0; i < Width; ++i) {
        Can.Pen = PanelPen(clBtnHighlight, 1, psSolid);
        Can.Line(l + i, b - i, l + i, t + i);
        Can.Line(l + i, t + i, r - i, t + i);
        Can.Pen = PanelPen(clBtnShadow, 1, psSolid);
        Can.Line(r - i, t + i, r - i, b - i);
        Can.Line(r - i, b - i, l + i, b - i);
    }
}

void TMviGraphPanel::PaintValueTable(TMvCanvas& Can, const QRect& BaseRect, QSize Sz)
{
    FAlign = alNone;
    const int32_t visLen = (!FSelMode && FSelCnt > 0) ? FSelCnt : GetRecLen();
    std::array<int32_t, EnumCount<TShwPanel>> mtrCol{}, mtrRow{};
    // The comparison has to come before FVisLen is overwritten, because FVisLen still holds the
    // count of the previous painting here.
    FVisChange = FVisLen != visLen;
    FVisLen = visLen;
    int32_t rowCnt = 0;
    if (FMeterMode) {
        // In meter mode the layout follows the panels in use: one column for each member of
        // FShwPanSet, and rows for the fullest panel plus the heading row and one spare row.
        FColCnt = static_cast<int32_t>(FShwPanSet.Count());
        rowCnt = FShwPanMax + 2;
    } else {
        FColCnt = std::max(1, FColCnt);  // a meter layout without records leaves no column
        // Rounds up, so a partly filled column still gets its rows: 10 records in 3 columns need 4
        // rows.
        rowCnt = visLen / FColCnt + (visLen % FColCnt ? 1 : 0);
    }
    FRowCnt = static_cast<uint16_t>(std::clamp(rowCnt, 0, 65535));
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(BaseRect);
    FColWid = Sz.width() * FColWidth;
    FRowHei = static_cast<int32_t>(Sz.height() * 1.25);
    FMinWidth = std::clamp(FColCnt * FColWid, 300, 2000);
    FMinHeight = std::clamp(int32_t(FRowCnt) * FRowHei, 120, 1200);
    Can.Brush = TMvBrush{CMeterBrushCol[FMeterMode], bsSolid};
    Can.Font.Color = CMeterFontCol[FMeterMode];
    // In selection mode the text starts further right, because the tick box takes the space from
    // one to two character widths after the column's left edge.
    const int32_t offS = static_cast<int32_t>((FSelMode ? 2.2 : 1.2) * Sz.width());
    const int32_t L = BaseRect.left(), T = BaseRect.top();
    const auto cellText = [&](int32_t x, int32_t y, const QString& text) {
        Can.SetClipRect(QRect(QPoint(x, y), QPoint(x + (FColWidth - 1) * Sz.width() - 1, y + FRowHei - 1)));
        Can.TextOut(x + Sz.width(), y + Sz.height() / 4, text);
        Can.ClearClip();
    };
    if (FMeterMode) {
        int32_t colNum = 0;
        // The walk in enum order fixes the column order from left to right. mtrCol keeps the
        // column given to each panel, and the record loop below uses it to place the values under
        // their heading.
        for (size_t c = colMain; c <= colAngle; ++c) {
            if (!FShwPanSet.Contains(TShwPanel(c))) continue;
            const int32_t x = L + colNum * FColWidth * Sz.width() + offS;
            cellText(x, T, QString::fromUtf8(CPanalDisp[c]));
            mtrCol[c] = colNum++;
        }
    }
    int32_t k = 0;
    const bool all = FSelCnt == 0 || FSelCnt == GetRecLen();
    for (const TValRec& r : FPanVal) {
        int32_t offX = 0, offY = 0;
        if (FMeterMode) {
            if (r.ColNum == colDum) continue;
            offX = mtrCol[r.ColNum] * FColWid;
            // The + 1 leaves the heading row free. mtrRow counts the records already placed in
            // this panel, so they stack downwards in the order of FPanVal.
            offY = FRowHei * (mtrRow[r.ColNum] + 1);
            ++mtrRow[r.ColNum];
        } else {
            if (!all && !r.Tag) continue;
            // Cells fill column by column from the top: with 4 rows, k = 5 lands in column 1, row
            // 1. The max keeps the division valid when the table has no rows.
            offX = (k / std::max<int32_t>(1, FRowCnt)) * FColWid;
            offY = (k % std::max<int32_t>(1, FRowCnt)) * FRowHei + 1;
            ++k;  // counts the shown records, drawn or not: cell k holds the k-th (MouseUpPnt too)
        }
        // A record that would touch the lower edge is not drawn, but its row counter has already
        // advanced, so the records after it keep their positions.
        if (offY + Sz.height() >= BaseRect.height()) continue;
        if (!FMeterMode && FSelMode) {
            const TMvBrush keep = Can.Brush;
            Can.Brush.Style = bsClear;
            Can.Pen = PanelPen(CMeterFontCol[FMeterMode], 1, psSolid);
            const int x1 = L + offX + Sz.width(), y1 = T + offY + 1;
            const int x2 = L + offX + 2 * Sz.width(), y2 = T + offY + Sz.height();
            Can.Rectangle(x1, y1, x2, y2);
            if (r.Tag) {
                Can.Line(x1, y1, x2, y2);
                Can.Line(x1, y2, x2, y1);
            }
            Can.Brush = keep;
        }
        cellText(L + offX + offS, T + offY, PanelQ(r.Sym + "=" + r.GetFullLine()));
    }
    Frame3DRaised(Can, BaseRect, 2);
}

void TMviGraphPanel::PaintVectors(TMvCanvas& Can, const QRect& BaseRect, QSize Sz, int32_t RefIdx)
{
    std::vector<std::pair<QString, TColor>> leg;
    FAlign = alClient;
    double IScale = 1;
    FMinWidth = PanelClamp(ParentWidth(), 50 * Sz.width(), 100 * Sz.width());
    FMinHeight = PanelClamp(ParentHeight(), 50 * Sz.height(), 100 * Sz.width());
    const double Uref = FRefVol[size_t(RefIdx)], Iref = FRefCur;
    // Both references are divisors or fallbacks for the scales below, so nothing is drawn until
    // both are positive; the negated test also stops on NaN. The alignment and minimum size are
    // set before this return, so the host gets them in either case.
    if (!(Uref > 0 && Iref > 0)) return;
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Pen = PanelPen(FColPen, 1, psDot);
    QRect sq = BaseRect;
    const QPoint C = BaseRect.center();
    // Cuts the drawing area down to a square around the centre, with the shorter side of BaseRect
    // as its side length, so that the circles stay round.
    if (sq.width() < sq.height()) {
        sq.setTop(C.y() - sq.width() / 2);
        sq.setBottom(C.y() + sq.width() / 2);
    } else {
        sq.setLeft(C.x() - sq.height() / 2);
        sq.setRight(C.x() + sq.height() / 2);
    }
    // R is a third of the square's side, which makes the outer circle 1.5 R: a side of 300 gives R
    // = 100 and an outer radius of 150. The twelve dotted spokes therefore end on the outer
    // circle.
    const int32_t R = PanelRound(sq.width() / 3.0);
    Can.Ellipse(sq);
    Can.Ellipse(QRect(C.x() - R, C.y() - R, 2 * R, 2 * R));
    for (int i = 0; i < 12; ++i) {
        const QPoint p = PanelPointAt(C, R, 1.5, 30.0 * i);
        Can.Line(C.x(), C.y(), p.x(), p.y());
    }
    Can.Pen.Style = psSolid;
    for (int i = 0; i < 3; ++i) {
        // The solid spokes stand at 90, -30 and -150 degrees, the directions of a symmetrical
        // three-phase star with phase 1 pointing up.
        const QPoint p = PanelPointAt(C, R, 1, 90.0 - 120.0 * i);
        Can.Line(C.x(), C.y(), p.x(), p.y());
    }
    Can.TextOut(C.x() + Sz.width(), C.y(), QStringLiteral("N"));
    // The indexes follow CVecSym: 0..2 are the phase voltages to E, 3 is UNE, 4..6 are the
    // voltages between phases and 7..9 are the currents.
    const auto mag = [this](size_t i) { return double(FVectDiag[i].Magn); };
    const auto ang = [this](size_t i) { return double(FVectDiag[i].Angle); };
    std::string iText;
    if (mag(7) > 0) {
        IScale = VecScale(std::max({mag(7), mag(8), mag(9)}), Iref, false);
        // IScale divides the current lengths further down, so a scale that is not positive is
        // replaced by the reference, which the check above has shown to be positive.
        if (!(IScale > 0)) IScale = Iref;
        iText = "/" + FltToStrShrt(IScale, ap1, "A");
    }
    const double UScale = VecScale(std::max({mag(4), mag(5), mag(6)}), Uref, true);
    // UScale is a voltage between phases, while the inner circle stands for a phase voltage, hence
    // the division by the root of 3. With UScale = 400 the label reads about 231 V, and a phase
    // voltage of 231 V is drawn sqrt(3) * 231 / 400 = 1.0 radii long.
    const QString sclText = PanelQ(FltToStrShrt(UScale / std::numbers::sqrt3, ap1, "V") + iText);
    const QPoint p90 = PanelPointAt(C, R, 1, 90);
    Can.TextOut(p90.x() - Can.TextWidth(sclText) - Sz.width(), p90.y() - Sz.height(), sclText);
    // Turns the whole diagram so that U1E points straight up, whatever angle was measured for it.
    const double Rot = 90 - ang(0);
    const double s3 = std::numbers::sqrt3;
    // UNE runs from E to the centre N, so E is found by going from the centre against that
    // direction. The phase voltages start at E and not at the centre, which makes a displaced
    // neutral visible.
    const QPoint E = PanelPointAt(C, R, s3 * mag(3) / UScale, ang(3) + Rot + 180);
    std::array<std::pair<QString, TColor>, 3> uLeg, iLeg;
    std::array<bool, 3> hasI{};
    for (size_t i = 0; i < 3; ++i) {
        const TColor col = CVectCol[i];
        Can.Pen = PanelPen(col, 2, psSolid);
        Can.Brush = TMvBrush{col, bsSolid};
        uLeg[i] = {PanelQ(fmt::sprintf("U%dE=%s <%d°", int(i + 1), FltToStrShrt(mag(i), ap1, "V"),
                                       PanelRound(ang(i) + Rot) % 360)),
                   col};
        const QPoint Ti = PanelPointAt(E, R, s3 * mag(i) / UScale, ang(i) + Rot);
        Can.Line(E.x(), E.y(), Ti.x(), Ti.y());
        Can.Pen.Width = 1;
        PanelWedge(Can, E, R, mag(i) / UScale, ang(i) + Rot);
        Can.Brush.Style = bsClear;
        Can.TextOut(i < 2 ? Ti.x() + Sz.width() : Ti.x() - Sz.width(), Ti.y(), QString::number(i + 1));
        Can.Pen.Color = CVectCol[3];
        // Starting at tip i and going against the voltage between the phases leads to the next
        // tip, since U1E - U12 = U2E. With consistent values the three lines close to a triangle;
        // a gap shows measurements that do not fit together.
        const QPoint Tl = PanelPointAt(Ti, R, s3 * mag(4 + i) / UScale, ang(4 + i) + Rot + 180);
        Can.Line(Ti.x(), Ti.y(), Tl.x(), Tl.y());
        if (mag(7 + i) > 0) {
            Can.Pen.Color = col;
            hasI[i] = true;
            iLeg[i] = {PanelQ(fmt::sprintf("I%d=%s  <%d°", int(i + 1), FltToStrShrt(mag(7 + i), ap1, "A"),
                                           PanelRound(ang(7 + i)))),
                       col};
            // The current angle is counted from the voltage of its own phase, so it is subtracted
            // from that voltage's angle. If U1E points to 90 degrees and the current angle is 30,
            // I1 is drawn at 60 degrees, clockwise from the voltage.
            const QPoint Ii = PanelPointAt(C, R, mag(7 + i) / IScale, ang(i) - ang(7 + i) + Rot);
            Can.Line(C.x(), C.y(), Ii.x(), Ii.y());
        }
    }
    Can.Brush.Style = bsClear;
    Can.TextOut(E.x() + Sz.width(), E.y() - Sz.height(), QStringLiteral("E"));
    Can.Pen = PanelPen(CVectCol[3], 2, psSolid);
    Can.Line(C.x(), C.y(), E.x(), E.y());
    for (size_t i = 0; i < 3; ++i) {
        leg.push_back(uLeg[i]);
        if (hasI[i]) leg.push_back(iLeg[i]);
    }
    leg.emplace_back(PanelQ(fmt::sprintf("UNE=%s  <%d°", FltToStrShrt(mag(3), ap1, "V"), PanelRound(ang(3) + Rot) % 360)),
                     CVectCol[3]);
    Can.Font.Size = std::max(1, Can.Font.Size - 2);
    if (FLegShow)
        ShowColLegend(Can, false, QPoint(0, 0), QPoint(BaseRect.right() + 1 - Sz.width(), sq.top() + Sz.width()),
                      QStringLiteral("Vektor-Diagramm"),
                      PanelQ(fmt::sprintf("UC=%s IN=%s", FltToStrShrt(Uref, ap0, "V"), FltToStrShrt(Iref, ap0, "A"))), leg,
                      nullptr, nullptr);
}

void TMviGraphPanel::PaintHarmBars(TMvCanvas& Can, const QRect& BaseRect, QSize Sz)
{
    const bool ih = IsInterHarm(FShowKind);
    const std::string unt(1, CCurHrmUnt[IsCurrentBars(FShowKind) ? 1 : 0]);
    const int32_t L = BaseRect.left() + Sz.height() + 8 * Sz.width();
    const int32_t T = BaseRect.top() + Sz.height();
    const int32_t Rt = BaseRect.left() + BaseRect.width() - Sz.height();
    const int32_t B = BaseRect.top() + BaseRect.height() - 2 * Sz.height();
    const int32_t W = Rt - L, H = B - T;
    if (W <= 0 || H <= 0) return;
    const auto barHeight = [this, H](float v) {
        // Values are held to 0..FMaxHrm, so a bar cannot leave the frame: with H = 200 and FMaxHrm
        // = 5 a value of 2 is 80 pixels high and a value of 9 fills all 200. Without a positive
        // full scale the height is 0, which avoids a division by zero.
        if (!(FMaxHrm > 0)) return 0;
        return static_cast<int32_t>(H * std::clamp(v, 0.0F, FMaxHrm) / FMaxHrm);
    };
    // Each of the 50 positions is W / 50 wide, and step is half of that. With W = 1000 the half
    // width barHalf is 9 and phaseWid is 5; the phase bars then cover x - 7 to x + 8, inside the
    // limit bar from x - 9 to x + 9.
    const int32_t step = W / 100;
    const int32_t barHalf = static_cast<int32_t>(step * 0.95);
    const int32_t phaseWid = static_cast<int32_t>(barHalf * 0.6);
    const QPoint outline[5] = {{L, T}, {Rt, T}, {Rt, B}, {L, B}, {L, T}};
    Can.Polyline(outline);
    Can.Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
    Can.Pen.Style = psSolid;
    for (int j = 1; j <= 50; ++j) {
        const int32_t x = PanelRound(double(W) / 50 * j) + L - step;
        // For interharmonics position 1 reads entry 0, which holds 0.5. For harmonics position 1
        // reads order 1, so order 0 is not drawn.
        const size_t idx = ih ? size_t(j - 1) : size_t(j);
        if (j % 2) {
            const QString lab = ih ? QStringLiteral("%1.5").arg(j - 1) : QString::number(j);
            const TMvBrush keep = Can.Brush;
            Can.Brush.Style = bsClear;
            Can.TextOut(x - Can.TextWidth(lab) / 2, B, lab);
            Can.Brush = keep;
        }
        Can.Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
        // The limit is drawn before the phase bars, which are then painted over it; in the other
        // order it would hide them.
        Can.Rectangle(x - barHalf, B - barHeight(FHrmLim[0][idx]), x + barHalf, B);
        for (size_t k = 0; k < 3; ++k) {
            const int32_t h = barHeight(FHrmVal[k][idx]);
            if (h <= 0 || phaseWid <= 0) continue;
            Can.Brush = TMvBrush{CVectCol[k], bsSolid};
            Can.FillRect(QRect(x - barHalf + phaseWid / 2 + int32_t(k) * phaseWid, B - h, phaseWid, h));
        }
    }
    Can.Brush.Style = bsClear;
    Can.Pen = PanelPen(FColPen, 1, psDot);
    for (int k = 1; k <= 3; ++k) {
        const int32_t y = T + PanelRound(double(H) / 4 * k);
        Can.Line(L, y, Rt, y);
        // The lines run from the top downwards while the values fall: with FMaxHrm = 8 they are
        // labelled 6, 4 and 2.
        const QString lab = PanelQ(FltToStrShrt(double(FMaxHrm) / 4 * (4 - k), ap2, unt));
        Can.TextOut(L - Sz.width() - Can.TextWidth(lab), y - Sz.height() / 2, lab);
    }
}

void TMviGraphPanel::PaintLoadFlow(TMvCanvas& Can, const QRect& BaseRect, QSize Sz)
{
    std::vector<std::pair<QString, TColor>> leg;
    FAlign = alClient;
    Can.Brush.Style = bsClear;
    Can.Font.Style.Exclude(fsBold);
    FMinWidth = PanelClamp(ParentWidth(), 50 * Sz.width(), 100 * Sz.width());
    FMinHeight = PanelClamp(ParentHeight(), 50 * Sz.height(), 100 * Sz.width());
    const int32_t L = BaseRect.left() + Sz.height() + 8 * Sz.width();
    const int32_t T = BaseRect.top() + Sz.height();
    const int32_t Rt = BaseRect.left() + BaseRect.width() - Sz.height();
    const int32_t B = BaseRect.top() + BaseRect.height() - 5 * Sz.height();
    if (Rt - L <= 0 || B - T <= 0) return;
    const QPoint outline[5] = {{L, T}, {Rt, T}, {Rt, B}, {L, B}, {L, T}};
    Can.Polyline(outline);
    const int32_t half = (B - T) / 2;
    const int32_t xAxi = B + (T - B) / 2;
    Can.Line(L, xAxi, Rt, xAxi);
    const size_t n = FLoadFlow.size();
    const double vol100 = RoundMaxValue(FMaxVol, FMaxVol);
    const double cur100 = RoundMaxValue(FMaxCur, FMaxCur);
    if (n > 0 && FMaxVol > 0 && FMaxCur > 0) {
        const double colStep = double(Rt - L) / double(n);
        // An order's slot is divided into seven bar widths: three pairs of voltage and current
        // bars take six, and the seventh separates neighbouring orders.
        const double barWid = colStep / 7;
        for (int k = 0; k < 3; ++k) {
            const QString cap = PanelQ(fmt::sprintf("U%dEH1 - I%dHn", k + 1, k + 1));
            Can.TextOut(L - Can.TextWidth(cap), B + (k + 1) * Sz.height(), cap);
        }
        Can.Font.Size = std::max(1, Can.Font.Size - 2);
        for (size_t j = 1; j <= n; ++j) {
            const TLoadFlow& e = FLoadFlow[j - 1];
            const int32_t x = L + PanelRound(colStep * double(j) - colStep / 2);
            const int32_t y = B + 2;
            Can.Brush.Style = bsClear;
            Can.Pen = PanelPen(FColPen, 1, psDot);
            Can.Line(x, T, x, y);
            Can.Font.Style.Include(fsBold);
            const QString ord = QString::number(j);
            Can.TextOut(x - Can.TextWidth(ord) / 2, y, ord);
            Can.Font.Style.Exclude(fsBold);
            if (j >= 2)
                for (int k = 0; k < 3; ++k) {
                    const QString a = PanelQ(FltToStrShrt(e.Angle[size_t(k)], ap1, "°"));
                    TextOutput(Can, x - Can.TextWidth(a) / 2, y + (k + 1) * (Sz.height() + 1), a, Can.Font.Size, FColPen,
                               alLeft, false, false);
                }
            Can.Pen.Style = psSolid;
            for (size_t k = 0; k < 3; ++k) {
                // Bit j - 1 of the phase's mask gives the direction for order j; a set bit puts
                // both bars of that phase below the axis. The 32-bit mask is wide enough for the
                // 30 orders of CLoadFlowOrders.
                const bool down = (FLoadDire[k] >> (j - 1)) & 1u;
                const auto bar = [&](int32_t xr, double r) {
                    const int32_t h = PanelRound(std::clamp(r, 0.0, 1.0) * half);
                    const int32_t x0 = xr - static_cast<int32_t>(barWid);
                    // Both corners belong to the QRect, so a bar of h = 0 yields a height of 0 and
                    // is skipped by the tests below. The clamp on r keeps a bar within its half of
                    // the frame.
                    return down ? QRect(QPoint(x0, xAxi), QPoint(xr - 1, xAxi + h - 1))
                                : QRect(QPoint(x0, xAxi - h), QPoint(xr - 1, xAxi - 1));
                };
                // xv and xc are right edges. In bar widths from x, the pairs cover -3 to -1, -1 to
                // 1 and 1 to 3, so the group is centred on the order's dotted line.
                const int32_t xv = x + PanelRound((2.0 * double(k) - 2) * barWid);
                const int32_t xc = x + PanelRound((2.0 * double(k) - 1) * barWid);
                Can.Brush = TMvBrush{CVectCol[k], bsSolid};
                const QRect vr = bar(xv, vol100 > 0 ? e.Volt[k] / vol100 : 0);
                if (vr.height() > 0) Can.FillRect(vr);
                Can.Brush = TMvBrush{CVectCol[k + 4], bsSolid};
                Can.Pen = PanelPen(FColPen, 1, psSolid);
                const QRect cr = bar(xc, cur100 > 0 ? e.Curr[k] / cur100 : 0);
                if (cr.height() > 0) Can.Rectangle(cr);
            }
        }
        Can.Font.Size += 2;
    }
    Can.Brush.Style = bsClear;
    Can.Pen = PanelPen(FColPen, 1, psDot);
    const int32_t H = B - T;
    for (int k = 1; k <= 3; ++k) {
        for (int neg = 0; neg < 2; ++neg) {
            // The frame is divided into eighths, and the fourth line is left out because it is the
            // axis. With H = 800 the lines lie at 100, 200, 300 and 500, 600, 700, labelled from
            // 3/4 down to 1/4 and then from -1/4 to -3/4 of full scale.
            const int32_t y = T + PanelRound(double(H) / 8 * (neg ? k + 4 : k));
            Can.Line(L, y, Rt, y);
            const double fv = neg ? -vol100 / 4 * k : vol100 / 4 * (4 - k);
            const double fc = neg ? -cur100 / 4 * k : cur100 / 4 * (4 - k);
            const QString lv = PanelQ(FltToStrShrt(fv, ap2, "%"));
            const QString lc = PanelQ(FltToStrShrt(fc, ap2, "A"));
            Can.TextOut(L - Sz.width() - Can.TextWidth(lv), y - Sz.height(), lv);
            Can.TextOut(L - Sz.width() - Can.TextWidth(lc), y, lc);
        }
    }
    if (FLegShow) {
        Can.Font.Size = std::max(1, Can.Font.Size - 1);
        for (int k = 0; k < 3; ++k) leg.emplace_back(PanelQ(fmt::sprintf("U%d/I%d", k + 1, k + 1)), CVectCol[size_t(k)]);
        ShowColLegend(Can, false, QPoint(0, 0), QPoint(Rt - Sz.width(), T + Sz.width()), QStringLiteral("Fluss-Richtung"),
                      QString(), leg, nullptr, nullptr);
    }
}

} // namespace mv
