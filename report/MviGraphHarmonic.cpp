/*
 * Draws ratios as bars against a common limit line, with labels below the frame. ZeichneBild
 * measures the frame, stores scale and slot width in a TENPaint, and chooses by FDisp which value
 * arrays go into which slot. The section painters turn a slot index into a rectangle through
 * CalBackRect and leave the pixel heights to PaintBars, except for the event bars, which
 * Paint3Phase scales itself. I100 and BWid must therefore be set before a section is painted. The
 * limit line comes last, so that it lies over the bars.
 */
#include "MviGraphHarmonic.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"
#include "MvQtText.h"

#include <algorithm>
#include <cmath>

namespace mv::rep {

namespace mv_engraph_detail {
// Clears the paint flag however the paint ends, so that a failed paint does not block the next.
struct TENPaintFlag {
    bool& flag;
    ~TENPaintFlag() { flag = false; }
};
// The corners may come in either order, as PaintBars gives the lower edge first when the maximum
// is the larger value. (10, 50, 20, 30) becomes x 10..19 and y 30..49, since QRect counts its
// right and bottom pixel as inside.
QRect ENEdges(int l, int t, int r, int b)
{
    // a bar from its two corners, edges as given (right and bottom excluded)
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}
// The table holds three entries per wire system, and ne counts from 1 to 3. An ne of 0 would reach
// before the system's own entries.
QString ENPhaseLabel(TLeiterSys ls, int ne)
{
    return QStringLiteral("L") + ToQ(CLeiterSysPhase[3 * static_cast<size_t>(ls) + static_cast<size_t>(ne - 1)]);
}
} // namespace mv_engraph_detail
using namespace mv_engraph_detail;

TMviGraphENOver::TMviGraphENOver(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    FThreshold = QStringLiteral("Grenzwert");
    FHrmMax = 50;
}

TMviGraphENOver::~TMviGraphENOver() = default;

// Zeroes the three spectra alone; the values of the overview, such as FU, FTHD and FUU, stay as
// last set.
void TMviGraphENOver::ResetVals()
{
    for (auto& row : FHrm) std::fill(row.begin(), row.end(), 0.0);
    for (auto& row : FFB) std::fill(row.begin(), row.end(), 0.0);
    for (auto& row : FIHrm) std::fill(row.begin(), row.end(), 0.0);
}

// Both edges are truncated from a multiple of BWid, so neighbouring slots meet without gap or
// overlap. With BWid 10.5 and left 0, slot 0 covers 0..9 and slot 1 covers 10..20; adding up a
// rounded width would drift instead.
QRect TMviGraphENOver::CalBackRect(const TENPaint& P, int Idx) const
{
    const int l = P.RR.left() + static_cast<int>(std::trunc(Idx * P.BWid));
    const int r = P.RR.left() + static_cast<int>(std::trunc((Idx + 1) * P.BWid));
    return QRect(QPoint(l, P.RR.top()), QPoint(r - 1, P.RR.bottom()));
}

// Stacks the maximum on the 95 % bar. With I100 = 200, V95 0.8 and VMax 1.1 give heights of 160
// and 220: c1 fills the lower 160 pixels and c2 the 60 above. Ratios are clamped to 0..1.25, the
// range the frame can show.
void TMviGraphENOver::PaintBars(TMvCanvas& Can, const TENPaint& P, const QRect& S, int mm, double bb, double V95,
                                double VMax, TColor c1, TColor c2)
{
    const int half = RoundHalfEven(bb / 2);
    const int xx1 = mm - half, xx2 = mm + half;
    const int bottom = S.bottom() + 1;  // the frame's bottom line, as the limit line is measured from it
    const int i95p = RoundHalfEven(std::clamp(V95, 0.0, 1.25) * P.I100);
    const int iMax = RoundHalfEven(std::clamp(VMax, 0.0, 1.25) * P.I100);
    Can.Brush.Style = bsSolid;
    int yy = bottom;
    // With FIEC6100 set there is no 95 % bar and yy stays at the bottom, so the maximum bar shows
    // its full height.
    if (!FIEC6100) {
        Can.Brush.Color = c1;
        if (i95p > 0) Can.FillRect(ENEdges(xx1, bottom - i95p, xx2, bottom));
        yy = bottom - i95p;
    }
    Can.Brush.Color = c2;
    // Equal heights leave nothing to fill. A maximum below the 95 % value is painted downwards
    // from the top of the first bar and covers that part of it.
    if (yy != bottom - iMax) Can.FillRect(ENEdges(xx1, yy, xx2, bottom - iMax));
}

// The lines start one text row below the frame, because the row directly under it belongs to the
// phase labels or to "eng" and "weit". The font size is set first, since the centring relies on
// the width the canvas measures.
void TMviGraphENOver::PaintSectionLines(TMvCanvas& Can, const TENPaint& P, const QRect& S, const QString& Ln1,
                                        const QString& Ln2)
{
    const int bottom = S.bottom() + 1;
    Can.Font.Size = P.fs;
    TextOutput(Can, CenterOfTwo(S.left(), S.left() + S.width(), Can.TextWidth(Ln1)), bottom + P.cy, Ln1, P.fs, FColPen,
               alLeft, false, false);
    if (!Ln2.isEmpty())
        TextOutput(Can, CenterOfTwo(S.left(), S.left() + S.width(), Can.TextWidth(Ln2)), bottom + 2 * P.cy, Ln2, P.fs,
                   FColPen, alLeft, false, false);
}

// One pair of bars in the middle of the slot, together 0.3 of its width. PrtLeg false draws the
// bars without a label, and a rotated label uses Ln1 only.
void TMviGraphENOver::Paint1Phase(TMvCanvas& Can, const TENPaint& P, int Idx, double V95, double VMax, TColor c1,
                                  TColor c2, const QString& Ln1, const QString& Ln2, bool PrtLeg, bool Rotation)
{
    const QRect S = CalBackRect(P, Idx);
    const int w = S.width();
    const double bb = 0.3 * w;
    const int mm = S.left() + RoundHalfEven(w / 2.0);
    PaintBars(Can, P, S, mm, bb, V95, VMax, c1, c2);
    Can.Brush.Style = bsClear;
    if (!PrtLeg) return;
    const int bottom = S.bottom() + 1;
    if (Rotation) {
        TextOutput(Can, S.left() + 1, bottom + static_cast<int>(std::trunc(P.cy * 1.8)), Ln1, P.fs - 1, FColPen, alLeft,
                   true, false);
        return;
    }
    PaintSectionLines(Can, P, S, Ln1, Ln2);
}

// Three bars per slot, centred at 1/6, 1/2 and 5/6 of its width: in a slot 90 wide at 15, 45 and
// 75. The arrays are read at 1..3; entry 0 is not used.
void TMviGraphENOver::Paint3Phase(TMvCanvas& Can, const TENPaint& P, int Idx, const TPhase3& V95, const TPhase3& VMax,
                                  TLeiterSys LS, const QString& Ln1, const QString& Ln2)
{
    const QRect S = CalBackRect(P, Idx);
    const int w = S.width();
    const int bottom = S.bottom() + 1;
    const double bb = 0.22 * w;
    for (int ne = 1; ne <= 3; ++ne) {
        const int mm = S.left() + RoundHalfEven(w / 3.0 * (ne - 0.5));
        const int half = RoundHalfEven(bb / 2);
        const int xx1 = mm - half, xx2 = mm + half;
        // Slot 1 is the event section, where V95 holds counts and VMax the ratio for the bar
        // height. The count is printed as a number at the foot of the bar, so 2.5 shows as 2. A
        // section moved to slot 0 or 1 would be drawn this way too.
        if (Idx <= 1) {
            const int iMax = RoundHalfEven(std::clamp(VMax[ne], 0.0, 1.25) * P.I100);
            Can.Brush.Style = bsSolid;
            Can.Brush.Color = CBarCol[0];
            if (iMax > 0) Can.FillRect(ENEdges(xx1, bottom - iMax, xx2, bottom));
            Can.Font.Size = P.fs - 1;
            const QString cnt = QString::number(RoundHalfEven(V95[ne]));
            TextOutput(Can, CenterOfTwo(xx1, xx2, Can.TextWidth(cnt)), bottom - static_cast<int>(std::trunc(P.cy * 1.3)),
                       cnt, P.fs - 1, 0xFF0000, alLeft, false, false);
        } else {
            PaintBars(Can, P, S, mm, bb, V95[ne], VMax[ne], CBarCol[0], CBarCol[1]);
        }
        Can.Brush.Style = bsClear;
        Can.Font.Size = P.fs - 1;
        const QString lab = ENPhaseLabel(LS, ne);
        TextOutput(Can, CenterOfTwo(xx1, xx2, Can.TextWidth(lab)), bottom + 1, lab, P.fs - 1, FColPen, alLeft, false,
                   false);
    }
    PaintSectionLines(Can, P, S, Ln1, Ln2);
}

// Two pairs share the slot, centred at a quarter and three quarters: the first pair over "eng",
// the Ene values over "weit". In a slot 100 wide the bars cover 10..39 and 60..89.
void TMviGraphENOver::PaintEneFrq(TMvCanvas& Can, const TENPaint& P, int Idx, double V95, double VMax, double Enev95,
                                  double EneVMax, TColor c1, TColor c2)
{
    const QRect S = CalBackRect(P, Idx);
    const int w = S.width();
    const int bottom = S.bottom() + 1;
    const double bb = 0.3 * w;
    for (int j = 1; j <= 2; ++j) {
        const int mm = S.left() + RoundHalfEven(w / 2.0 * (j - 0.5));
        PaintBars(Can, P, S, mm, bb, j == 1 ? V95 : Enev95, j == 1 ? VMax : EneVMax, c1, c2);
    }
    Can.Brush.Style = bsClear;
    TextOutput(Can, S.left(), bottom + 1, QStringLiteral("eng"), P.fs - 1, FColPen, alLeft, false, true);
    TextOutput(Can, S.left() + w, bottom + 1, QStringLiteral("weit"), P.fs - 1, FColPen, alRight, false, true);
    Can.Font.Size = P.fs;
    const QString frq = QStringLiteral("Frequenz");
    TextOutput(Can, CenterOfTwo(S.left(), S.left() + w, Can.TextWidth(frq)), bottom + P.cy, frq, P.fs, FColPen, alLeft,
               false, true);
}

// False means only that another paint is running; a rectangle too small for the frame still gives
// true, with no frame or bars drawn.
bool TMviGraphENOver::ZeichneBild(TMvCanvas& Can, const QRect& BaseRect, bool Print)
{
    // This test stands before the guard: a refused call must not clear the flag of the paint still
    // running.
    if (FInZeichnen) return false;
    TENPaintFlag release{FInZeichnen};
    GraphBasics(Can, Print);
    TENPaint P;
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    P.cx = std::max(1, ext.width());
    P.cy = std::max(1, ext.height());
    P.fs = Can.Font.Size;
    const int k = CBoolValue[FDisp == enDef];
    // edges as the layout measures them: right and bottom are the frame's lines
    const int left = BaseRect.left() + P.cx;
    const int top = BaseRect.top() + static_cast<int>(std::trunc(0.9 * P.cy));
    const int right = BaseRect.left() + BaseRect.width() - P.cx;
    // Room for the text under the frame: two rows for the spectra, three for the overview with its
    // phase labels and two name lines.
    const int bottom = BaseRect.top() + BaseRect.height() - static_cast<int>(std::trunc(P.cy * (k + 2.0)));
    if (right <= left || bottom <= top) return true;
    // RR leaves out the right and bottom frame lines, which is why the section painters use
    // S.bottom() + 1 to get back to this bottom.
    P.RR = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid, pmCopy, {}};
    const QPoint frame[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    Can.Polyline(frame);
    Can.Pen = LightDotLine();
    // The frame's height stands for ratio 1.25: at 250 pixels I100 is 200, and the limit line runs
    // 50 below the top.
    P.I100 = RoundHalfEven((bottom - top) / 1.25);
    const int width = right - left;
    // Draws the inner borders only, secNum - 1 lines, and puts the solid pen back for what
    // follows.
    const auto dotted = [&](int secNum) {
        Can.Pen = LightDotLine();
        const double bw = width / static_cast<double>(secNum);
        for (int j = 1; j < secNum; ++j) {
            const int x = left + static_cast<int>(std::trunc(bw * j));
            Can.Line(x, top, x, bottom);
        }
        Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid, pmCopy, {}};
    };
    if (FDisp == enDef) {
        // FENE adds a second voltage section at slot 3, and SecOff moves THD, flicker and
        // unbalance from slots 3..5 to 4..6.
        const int SecOff = CBoolValue[FENE];
        const int SecNum = SecOff + 6;
        P.BWid = width / static_cast<double>(SecNum);
        dotted(SecNum);
        if (FENE)
            PaintEneFrq(Can, P, 0, FFrq[0], FFrq[1], FEne_Frq[0], FEne_Frq[1], CBarCol[0], CBarCol[1]);
        else
            Paint1Phase(Can, P, 0, FFrq[0], FFrq[1], CBarCol[0], CBarCol[1], QStringLiteral("Frequenz"), {}, true, false);
        // Skipped events leave slot 1 empty; the sections after it keep their places.
        if (!FSkipEvt) Paint3Phase(Can, P, 1, FEvt[0], FEvt[1], FLtrSys, QStringLiteral("Ereignisse"), {});
        Paint3Phase(Can, P, 2, FU[0], FU[1], FLtrSys, QStringLiteral("Spannung"), {});
        // The second voltage section carries the other label set: L1 to L3 beside a first section
        // with L12, L23 and L31, and the reverse.
        if (FENE)
            Paint3Phase(Can, P, 3, FEne_U[0], FEne_U[1], static_cast<TLeiterSys>(CLeiterSys[FLtrSys == ls3Ltr]),
                        QStringLiteral("Spannung"), {});
        Paint3Phase(Can, P, SecOff + 3, FTHD[0], FTHD[1], FLtrSys, QStringLiteral("THD"), {});
        Paint3Phase(Can, P, SecOff + 4, FPLT[0], FPLT[1], FLtrSys, QStringLiteral("Flicker"), {});
        Paint1Phase(Can, P, SecOff + 5, FUU[0], FUU[1], CBarCol[0], CBarCol[1], QStringLiteral("Spannung"),
                    QStringLiteral("Unsymmetrie"), true, false);
    } else {
        P.BWid = width / 5.0;
        dotted(5);
        if (FDisp == ENHrm) {
            // The upper bound keeps h inside the 51 entries of a FHrm row.
            const int hmax = std::clamp(FHrmMax, 2, 50);
            const int b = CBoolValue[FTHDDisp];
            // Orders 2..hmax need hmax - 1 slots, and the THD bar one more in front: 49 or 50 for
            // hmax 50. Order h goes to slot h + b - 2, so order 2 lands in slot 0, or in slot 1
            // behind THD.
            P.BWid = width / static_cast<double>(hmax + b - 1);
            // Reads entry 1 of FTHD only, in colours of its own that set it apart from the orders.
            if (FTHDDisp) Paint1Phase(Can, P, 0, FTHD[0][1], FTHD[1][1], 0x7280FA, 0xFFFF00, FTHDSym, {}, true, false);
            for (int h = 2; h <= hmax; ++h)
                Paint1Phase(Can, P, h + b - 2, FHrm[0][h], FHrm[1][h], CBarCol[0], CBarCol[1], QString::number(h), {},
                            h % 2 == 1, false);
        } else if (FDisp == ENIHrm) {
            P.BWid = width / 50.0;
            for (int j = 0; j < 50; ++j)
                Paint1Phase(Can, P, j, FIHrm[0][j], FIHrm[1][j], CBarCol[0], CBarCol[1],
                            QString::number(j) + QStringLiteral(".5"), {}, true, true);
        } else {
            // Bands count from 1 and slots from 0, hence j - 1 for the slot; the label is the
            // band's frequency, not its number.
            P.BWid = width / 35.0;
            for (int j = 1; j <= 35; ++j)
                Paint1Phase(Can, P, j - 1, FFB[0][j], FFB[1][j], CBarCol[0], CBarCol[1],
                            ToQ(FltToStrShrt(CalcFBFrequency(j), ap1, ba_)), {}, true, true);
        }
    }
    const TColor LimCol = FGlobal.GetColorRed();
    Can.Pen = TMvPen{LimCol, FLnWidFac, psSolid, pmCopy, {}};
    Can.Brush.Style = bsClear;
    Can.Line(left, bottom - P.I100, right, bottom - P.I100);
    TextOutput(Can, left + P.cy, bottom - P.I100 - P.cy - 1, FThreshold, P.fs, LimCol, alLeft, false, false);
    return true;
}

} // namespace mv::rep

#include "moc_MviGraphHarmonic.cpp"
