/*
 * Draws pairs of limit-related values as bars, with the set of columns chosen by FDisp.
 * ZeichneBild works out the frame, the height of the limit line and the column width, and passes
 * them to the column painters in a TENOverPaint. Each painter gets its pixels from CalBackRect and
 * lets PaintPair fill the bars, whose heights come from BarHeight. The column width P.W must
 * therefore be set before the first painter of a mode is called. The limit line is drawn last, so
 * that it stays visible across the bars.
 */
#include "MviGraphENOver.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvValueFormat.h"
#include "MviDiagramsCommon.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphenover_detail {
constexpr TColor CENRed = RGB(255, 0, 0), CENBlue = RGB(0, 0, 255), CENSalmon = RGB(250, 128, 114),
                 CENAqua = RGB(0, 255, 255);
// The table holds three characters per conductor system, so p must be 0 to 2. System value 1 with
// p = 2 reads entry 5.
QString ENOverPhase(TLeiterSys ls, int p)
{
    return QStringLiteral("L") + ToQ(CLeiterSysPhase[3 * static_cast<size_t>(ls) + static_cast<size_t>(p)]);
}
} // namespace mv_graphenover_detail
using namespace mv_graphenover_detail;

struct TMviGraphENOver::TENOverPaint {
    TDiagCell C;
    TDiagEdges R;
    int h = 0;       // height of the limit line above the bottom
    // Kept as a fraction, so that the rounding errors of many narrow columns do not add up.
    double W = 1;    // column width
};

TMviGraphENOver::TMviGraphENOver(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    FThreshold = tr("Grenzwert");
}

TMviGraphENOver::~TMviGraphENOver() = default;

void TMviGraphENOver::ResetVals()
{
    for (auto& row : FHrm) row.fill(0);
    for (auto& row : FFB) row.fill(0);
    for (auto& row : FIHrm) row.fill(0);
}

// H is the height of the limit line, not of the frame. With H = 80 a value of 0.5 gives 40 pixels,
// while 2.0 is capped at 1.25 and gives 100. NaN fails the comparison and ends as 0.
int32_t TMviGraphENOver::BarHeight(double V, int32_t H)
{
    // negative and missing values give no bar
    return V > 0 ? RoundHalfEven(std::min(V, 1.25) * H) : 0;
}

QRect TMviGraphENOver::CalBackRect(const TENOverPaint& P, int Col) const
{
    const int l = P.R.L + DiagTrunc(Col * P.W), r = P.R.L + DiagTrunc((Col + 1) * P.W);
    return QRect(QPoint(l, P.R.T), QPoint(r - 1, P.R.B - 1));
}

// Both heights are measured from B, so V2 is not added to V1. With heights 30 and 50 the first
// colour fills 0 to 30 and the second 30 to 50; with 50 and 30 the second colour covers the part
// from 30 to 50. With FIEC6100 set, V1 is left out and the second bar starts at the bottom.
void TMviGraphENOver::PaintPair(TMvCanvas& Can, const TENOverPaint& P, int x1, int x2, int B, double V1, double V2,
                                TColor C1, TColor C2)
{
    const auto fill = [&](int yA, int yB, TColor col) {
        // Equal heights or a column too narrow for a bar draw nothing; the inclusive corners would
        // otherwise give a rectangle with its edges swapped.
        if (yA == yB || x2 <= x1) return;
        Can.Brush = TMvBrush{col, bsSolid};
        Can.FillRect(QRect(QPoint(x1, std::min(yA, yB)), QPoint(x2 - 1, std::max(yA, yB) - 1)));
    };
    int base = B;
    if (!FIEC6100) {
        const int h1 = BarHeight(V1, P.h);
        fill(B, B - h1, C1);
        base = B - h1;
    }
    fill(base, B - BarHeight(V2, P.h), C2);
    Can.Brush.Style = bsClear;
}

// One pair of bars, 30 percent of the column wide and centred: in a column of 100 pixels it covers
// 35 to 65. Turned writes only T1, vertically, for columns too narrow for level text; T2 appears
// in the level form alone.
void TMviGraphENOver::Paint1Phase(TMvCanvas& Can, const TENOverPaint& P, int Col, double V1, double V2, TColor C1,
                                  TColor C2, const QString& T1, const QString& T2, bool ShowText, bool Turned)
{
    const TDiagEdges C = TDiagEdges::Of(CalBackRect(P, Col));
    const double bw = 0.3 * C.W();
    const int xm = C.L + RoundHalfEven(C.W() / 2.0);
    PaintPair(Can, P, xm - RoundHalfEven(bw / 2), xm + RoundHalfEven(bw / 2), C.B, V1, V2, C1, C2);
    if (!ShowText) return;
    const int fs = P.C.fs;
    if (Turned) {
        TextOutput(Can, C.L + 1, C.B + DiagTrunc(1.8 * P.C.ch), T1, fs - 1, FColPen, alLeft, true, false);
        return;
    }
    Can.Font.Size = fs;
    TextOutput(Can, CenterOfTwo(C.L, C.R, Can.TextWidth(T1)), C.B + P.C.ch, T1, fs, FColPen, alLeft, false, false);
    TextOutput(Can, CenterOfTwo(C.L, C.R, Can.TextWidth(T2)), C.B + 2 * P.C.ch, T2, fs, FColPen, alLeft, false, false);
}

// Three pairs, one per conductor, with the values taken as V[value][conductor]. T1 and a non-empty
// T2 are written centred below the conductor names.
void TMviGraphENOver::Paint3Phase(TMvCanvas& Can, const TENOverPaint& P, int Col, const TENPhases& V, TLeiterSys LS,
                                  const QString& T1, const QString& T2)
{
    const TDiagEdges C = TDiagEdges::Of(CalBackRect(P, Col));
    const int fs = P.C.fs;
    for (int p = 1; p <= 3; ++p) {
        const double bw = 0.22 * C.W();
        // The centres lie at one, three and five sixths of the column: 20, 60 and 100 pixels for a
        // width of 120.
        const int xm = C.L + RoundHalfEven(C.W() / 3.0 * (p - 0.5));
        const int x1 = xm - RoundHalfEven(bw / 2), x2 = xm + RoundHalfEven(bw / 2);
        Can.Font.Size = fs - 1;
        // The events column is recognised by its position alone. ZeichneBild passes it as column 1
        // and the other three-phase criteria from 2 upwards, so a change to the column order must
        // change this test too.
        if (Col > 1) {
            PaintPair(Can, P, x1, x2, C.B, V[0][p - 1], V[1][p - 1], CENRed, CENBlue);
        } else {
            // the events column: the bar of the second value, the count written above it
            const int hb = BarHeight(V[1][p - 1], P.h);
            if (hb > 0 && x2 > x1) {
                Can.Brush = TMvBrush{CENRed, bsSolid};
                Can.FillRect(QRect(QPoint(x1, C.B - hb), QPoint(x2 - 1, C.B - 1)));
            }
            Can.Brush.Style = bsClear;
            // The count depends only on its own value: it is written even where the bar has no
            // height, and left out if it is not finite.
            if (std::isfinite(V[0][p - 1])) {
                const QString n = QString::number(RoundHalfEven(V[0][p - 1]));
                TextOutput(Can, CenterOfTwo(x1, x2, Can.TextWidth(n)), C.B - DiagTrunc(1.3 * P.C.ch), n, fs - 1, CENBlue,
                           alLeft, false, false);
            }
        }
        const QString lab = ENOverPhase(LS, p - 1);
        TextOutput(Can, CenterOfTwo(x1, x2, Can.TextWidth(lab)), C.B + 1, lab, fs - 1, FColPen, alLeft, false, false);
    }
    Can.Font.Size = fs;
    TextOutput(Can, CenterOfTwo(C.L, C.R, Can.TextWidth(T1)), C.B + P.C.ch, T1, fs, FColPen, alLeft, false, false);
    if (!T2.isEmpty())
        TextOutput(Can, CenterOfTwo(C.L, C.R, Can.TextWidth(T2)), C.B + 2 * P.C.ch, T2, fs, FColPen, alLeft, false,
                   false);
}

// F stands at a quarter of the column's width above "eng", EneF at three quarters above "weit".
void TMviGraphENOver::PaintEneFrq(TMvCanvas& Can, const TENOverPaint& P, int Col, const TENPair& F,
                                  const TENPair& EneF)
{
    const TDiagEdges C = TDiagEdges::Of(CalBackRect(P, Col));
    const double bw = 0.3 * C.W();
    for (int p = 1; p <= 2; ++p) {
        const int xm = C.L + RoundHalfEven(C.W() / 2.0 * (p - 0.5));
        const TENPair& v = p == 1 ? F : EneF;
        PaintPair(Can, P, xm - RoundHalfEven(bw / 2), xm + RoundHalfEven(bw / 2), C.B, v[0], v[1], CENRed, CENBlue);
    }
    const int fs = P.C.fs;
    TextOutput(Can, C.L, C.B + 1, QStringLiteral("eng"), fs - 1, FColPen, alLeft, false, true);
    TextOutput(Can, C.R, C.B + 1, QStringLiteral("weit"), fs - 1, FColPen, alRight, false, true);
    Can.Font.Size = fs;
    const QString frq = QStringLiteral("Frequenz");
    TextOutput(Can, CenterOfTwo(C.L, C.R, Can.TextWidth(frq)), C.B + P.C.ch, frq, fs, FColPen, alLeft, false, true);
}

bool TMviGraphENOver::ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd release{FInZeichnen};
    GraphBasics(Can, Print);
    TENOverPaint P;
    P.C = TDiagCell::Of(Can);
    const int ch = P.C.ch, cw = P.C.cw;
    const TDiagEdges E = TDiagEdges::Of(Rect);
    // The default display needs three text lines below the frame, for conductor names and up to
    // two lines of captions; the other displays need two.
    P.R = {E.L + cw, E.T + DiagTrunc(0.9 * ch), E.R - cw, E.B - DiagTrunc((FDisp == enDef ? 3 : 2) * ch)};
    const TDiagEdges& R = P.R;
    if (!R.Valid()) return true;
    Can.Pen = DiagPen(FColPen, FLnWidFac, psSolid);
    Can.Brush.Style = bsClear;
    DiagFrame(Can, R);
    // The frame reaches up to 1.25 times the limit: 250 pixels of height put the limit at 200, and
    // a bar capped at 1.25 just fills the frame.
    P.h = RoundHalfEven(R.H() / 1.25);
    const auto separators = [&](int cols, double w) {
        Can.Pen = LightDotLine();
        for (int i = 1; i < cols; ++i) {
            const int x = R.L + DiagTrunc(i * w);
            Can.Line(x, R.T, x, R.B);
        }
        Can.Pen = DiagPen(FColPen, FLnWidFac, psSolid);
    };
    if (FDisp == enDef) {
        // With FENE a second voltage column is put in at index 3, so the columns after it move on
        // by n; the last index n + 5 matches the 6 + n columns.
        const int n = FENE ? 1 : 0;
        P.W = R.W() / static_cast<double>(6 + n);
        separators(6 + n, P.W);
        if (FENE) PaintEneFrq(Can, P, 0, FFrq, FEne_Frq);
        else Paint1Phase(Can, P, 0, FFrq[0], FFrq[1], CENRed, CENBlue, QStringLiteral("Frequenz"), {}, true, false);
        // Skipped events leave their column empty, and the other columns keep their places.
        if (!FSkipEvt) Paint3Phase(Can, P, 1, FEvt, FLtrSys, QStringLiteral("Ereignisse"), {});
        Paint3Phase(Can, P, 2, FU, FLtrSys, QStringLiteral("Spannung"), {});
        // This column shows the voltages of the other conductor system, so its conductor names
        // change over as well.
        if (FENE) Paint3Phase(Can, P, 3, FEne_U, FLtrSys == ls3Ltr ? ls4Ltr : ls3Ltr, QStringLiteral("Spannung"), {});
        Paint3Phase(Can, P, n + 3, FTHD, FLtrSys, QStringLiteral("THD"), {});
        Paint3Phase(Can, P, n + 4, FPLT, FLtrSys, QStringLiteral("Flicker"), {});
        Paint1Phase(Can, P, n + 5, FUU[0], FUU[1], CENRed, CENBlue, QStringLiteral("Spannung"),
                    QStringLiteral("Unsymmetrie"), true, false);
    } else {
        // These lines only divide the frame into fifths as a guide and do not follow the bar
        // columns set below.
        separators(5, R.W() / 5.0);
        if (FDisp == ENHrm) {
            // The clamp keeps the order within the 51 entries of FHrm and leaves at least one
            // column, so the width is never divided by zero.
            const int hMax = std::clamp(FHrmMax, 2, 50);
            const int t = FTHDDisp ? 1 : 0;
            P.W = R.W() / static_cast<double>(hMax + t - 1);
            if (FTHDDisp) Paint1Phase(Can, P, 0, FTHD[0][0], FTHD[1][0], CENSalmon, CENAqua, FTHDSym, {}, true, false);
            // Order 2 goes to column 0, or to column 1 if the THD takes the first one. Only odd
            // orders get a number.
            for (int i = 2; i <= hMax; ++i)
                Paint1Phase(Can, P, i + t - 2, FHrm[0][i], FHrm[1][i], CENRed, CENBlue, QString::number(i), {},
                            i % 2 == 1, false);
        } else if (FDisp == ENIHrm) {
            P.W = R.W() / 50.0;
            for (int i = 0; i < 50; ++i)
                Paint1Phase(Can, P, i, FIHrm[0][i], FIHrm[1][i], CENRed, CENBlue,
                            QString::number(i) + QStringLiteral(".5"), {}, true, true);
        } else {
            P.W = R.W() / 35.0;
            // Bands count from 1 and columns from 0, hence b - 1 for the column and b for the
            // values.
            for (int b = 1; b <= 35; ++b)
                Paint1Phase(Can, P, b - 1, FFB[0][b], FFB[1][b], CENRed, CENBlue,
                            ToQ(FltToStrShrt(CalcFBFrequency(b), ap1, ba_)), {}, true, true);
        }
    }
    const TColor red = FGlobal.GetColorRed();
    Can.Pen = DiagPen(red, FLnWidFac, psSolid);
    Can.Brush.Style = bsClear;
    Can.Line(R.L, R.B - P.h, R.R, R.B - P.h);
    TextOutput(Can, R.L + ch, R.B - P.h - ch - 1, FThreshold, P.C.fs, red, alLeft, false, false);
    return true;
}

} // namespace mv

#include "moc_MviGraphENOver.cpp"
