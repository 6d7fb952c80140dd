// The cos phi diagram: Q/Smax against the voltage with the target characteristic, Uc, the mean
// deviation by section and the regression line, or the power factor against the active power
// with its limits; a legend box in the top-right corner.
#include "MviGraphCosPhi.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MviDiagramsCommon.h"
#include "MviGraphStatistics.h"

#include <fmt/printf.h>

#include <array>
#include <cmath>

namespace mv {

namespace mv_graphcosphipaint_detail {
constexpr TColor CCosPhiRed = RGB(255, 0, 0), CCosPhiBlue = RGB(0, 0, 255), CCosPhiGreen = RGB(0, 128, 0);
// With 10 samples ZeichneBild stops at an error text, with 11 it draws the diagram; the check
// comes before the choice of diagram, so it holds for both.
constexpr int32_t CCosPhiMinSamples = 11;
} // namespace mv_graphcosphipaint_detail
using namespace mv_graphcosphipaint_detail;

// Geometry of one paint run: RR is the outer frame and PR the plot area inside it, with the scale
// labels and captions in the margin between them. ZeichneBild fills it, and the helpers only read
// it.
struct TMviGraphCosPhi::TCosPhiPaint {
    TDiagCell C;
    TDiagEdges RR, PR;
};

// FYYNorm must already carry the scale for this paint, because the grid lines and labels are taken
// from it. The labels end one character width left of the plot, so their length grows towards the
// outer frame.
void TMviGraphCosPhi::HorizontaleHilfslinien(TMvCanvas& Can, const TCosPhiPaint& P, const QString& Caption, int fs)
{
    const TDiagEdges& PR = P.PR;
    Can.Brush.Style = bsClear;
    Can.Pen = DiagPen(FColPen, FLnWidFac, psDot);
    TextOutput(Can, PR.L - P.C.cw, PR.T, ToQ(FYYNorm.TextUntAt(FYYNorm.SclMax())), fs, FColPen, alRight, false, false);
    // The label of the lower end is raised by a whole text height to stand on the plot's bottom
    // edge, while the one of the upper end hangs from the top edge. Labels of grid lines are
    // raised by half a height to sit centred on their line.
    TextOutput(Can, PR.L - P.C.cw, PR.B - P.C.ch, ToQ(FYYNorm.TextUntAt(FYYNorm.SclMin())), fs, FColPen, alRight, false,
               false);
    DiagForGrid(FYYNorm, [&](double v) {
        const int y = FYYNorm.YNorm(v);
        Can.Line(PR.L, y, PR.R, y);
        TextOutput(Can, PR.L - P.C.cw, y - P.C.ch / 2, ToQ(FYYNorm.TextUntAt(v)), fs, FColPen, alRight, false, false);
    });
    Can.Font.Size = fs;
    // The caption runs vertically, so its text width is its extent in y; half of it is taken off
    // the plot's middle to centre it.
    const int w = Can.TextWidth(Caption);
    TextOutput(Can, P.RR.L + 1, (PR.T + PR.B) / 2 - w / 2, Caption, fs, FColPen, alTop, true, false);
}

// Pattern must hold exactly one %s, which takes the unit of the x axis. CalcAutoBaseUnit is called
// before CompleteUnit and TextUntAt are asked for texts; keep that order, so that caption and
// labels go by the same unit.
void TMviGraphCosPhi::VertikaleHilfslinien(TMvCanvas& Can, const TCosPhiPaint& P, const std::string& Pattern, int fs)
{
    const TDiagEdges& PR = P.PR;
    Can.Brush.Style = bsClear;
    Can.Pen = DiagPen(FColPen, FLnWidFac, psDot);
    FXXNorm.CalcAutoBaseUnit();
    const int y = PR.B + DiagTrunc(0.2 * P.C.ch);
    TextOutput(Can, PR.R - P.C.cw, y, ToQ(fmt::sprintf(Pattern, FXXNorm.CompleteUnit())), fs, FColPen, alRight, false,
               false);
    // Set before the loop because TextWidth measures with the canvas font, and the labels are
    // centred by that width.
    Can.Font.Size = fs;
    DiagForGrid(FXXNorm, [&](double v) {
        const int x = FXXNorm.YNorm(v);
        Can.Line(x, PR.T, x, PR.B);
        const QString lab = ToQ(FXXNorm.TextUntAt(v));
        TextOutput(Can, CenterOfOne(x, Can.TextWidth(lab)), y, lab, fs, FColPen, alLeft, false, false);
    });
}

// Full gives the long legend with the section means, otherwise only the two limits follow the
// sample count. The long form reads FSection, so it must be called after the samples have been
// sorted into sections.
void TMviGraphCosPhi::PaintLegende(TMvCanvas& Can, const TCosPhiPaint& P, bool Full, TColor PntCol)
{
    const int cw = P.C.cw, ch = P.C.ch, fs = P.C.fs;
    Can.Font.Size = fs;
    const QString line1 = ToQ(fmt::sprintf("Messwerte=%d [ungültig=%d]", GetLstNum(), FInvalidNum));
    std::array<QString, 3> sectTxt;
    for (int s = 1; s <= 3; ++s) {
        const TCosPhiSection& sec = FSection[s - 1];
        std::string t = fmt::sprintf("Abschnitt %d:", s);
        // A section without samples shows its heading only, which avoids dividing by zero. A sum
        // of 0.2 over 4 samples gives a mean of 0.05.
        if (sec.Num > 0) t += fmt::sprintf(" Anzahl=%d Abw.=%s", sec.Num, FltToStrShrt(sec.Sum / sec.Num, ap2));
        sectTxt[s - 1] = ToQ(t);
    }
    // The box holds its texts where they start: the entries behind their samples, the sections
    // from the box's left edge.
    int W = 0;
    // The entries start 2 * ch inside the box, so that indent is added to each measured width; the
    // section lines start at half a ch and get only that.
    for (const QString& t : {line1, QStringLiteral("Soll-Kennlinie"), QStringLiteral("Regressions-Gerade"),
                             QStringLiteral("Mittlere Sollwert-Abweichung:")})
        W = std::max(W, Can.TextWidth(t) + 2 * ch);
    if (Full)
        for (const QString& t : sectTxt) W = std::max(W, Can.TextWidth(t) + DiagTrunc(0.5 * ch));
    W += cw;
    // Box height in text lines. The long form uses rows 0 to 9 and the short one rows 0 to 3; with
    // the half line of space above, they need 10.5 and 4.5 lines, which fit into 11 and 5.
    const int k = Full ? 11 : 5;
    TDiagEdges LR{P.PR.R - W - cw, P.PR.T + cw, P.PR.R - cw, P.PR.T + cw + k * ch};
    Can.Font.Color = FColPen;
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Pen = DiagPen(RGB(119, 136, 153), FLnWidFac, psSolid);
    Can.Rectangle(LR.L, LR.T, LR.R, LR.B);
    // Moved only after the box is drawn: from here on LR.T is the top of row 0, and row n starts
    // at LR.T + n * ch.
    LR.T += ch / 2;
    const auto text = [&](int x, int y, const QString& t) { TextOutput(Can, x, y, t, fs, FColPen, alLeft, false, false); };
    text(LR.L + ch, LR.T, tr("Legende"));
    const int x = LR.L + 2 * ch;
    text(x, LR.T + ch, line1);
    // Three dots in the colour of the plotted samples form the symbol of this entry. With ch = 10
    // they lie 10, 8 and 12 pixels left of the text.
    DiagPixel(Can, x - ch, LR.T + ch + DiagTrunc(0.5 * ch), PntCol);
    DiagPixel(Can, x - DiagTrunc(0.8 * ch), LR.T + ch + DiagTrunc(0.8 * ch), PntCol);
    DiagPixel(Can, x - DiagTrunc(1.2 * ch), LR.T + ch + DiagTrunc(0.8 * ch), PntCol);
    Can.Brush.Style = bsClear;
    if (Full) {
        // The line sample lies at the middle of its text row: for row 2 and ch = 10 that is 25
        // pixels below LR.T.
        const auto entry = [&](int row, const QString& t, TColor col, TPenStyle st) {
            text(x, LR.T + row * ch, t);
            const int y = LR.T + DiagTrunc((row + 0.5) * ch);
            Can.Pen = DiagPen(col, FLnWidFac, st);
            Can.Line(LR.L + cw, y, LR.L + 3 * cw, y);
        };
        entry(2, QStringLiteral("Soll-Kennlinie"), CCosPhiRed, psSolid);
        entry(3, QStringLiteral("Regressions-Gerade"), CCosPhiBlue, psSolid);
        entry(4, QStringLiteral("OG: Obere Grenze"), CCosPhiRed, psDot);
        entry(5, QStringLiteral("UG: Untere Grenze"), CCosPhiRed, psDot);
        const int xs = LR.L + DiagTrunc(0.5 * ch);
        // The underline belongs to the font of the canvas, so it is taken off again before the
        // section lines are written.
        Can.Font.Style.Include(fsUnderline);
        text(xs, LR.T + 6 * ch, QStringLiteral("Mittlere Sollwert-Abweichung:"));
        Can.Font.Style.Exclude(fsUnderline);
        for (int s = 1; s <= 3; ++s) text(xs, LR.T + (s + 6) * ch, sectTxt[s - 1]);
        return;
    }
    Can.Pen = DiagPen(CCosPhiRed, FLnWidFac, psSolid);
    const auto limit = [&](int y, const std::string& t) {
        text(x, y, ToQ(t));
        Can.Line(x - DiagTrunc(1.5 * ch), y + ch / 2, x - DiagTrunc(0.5 * ch), y + ch / 2);
    };
    limit(LR.T + 2 * ch, fmt::sprintf("CosPhi untere Grenze=%s", FltToStrShrt(FCosPhiLowLim, ap3)));
    limit(LR.T + 3 * ch, fmt::sprintf("CosPhi obere Grenze=%s", FltToStrShrt(FCosPhiUppLim, ap3)));
}

// Returns false only if a paint is already running; an area that is too small or too few samples
// still return true. The scales have to be set before the grid and the curves, and the legend
// comes last because its filled box covers what lies beneath.
bool TMviGraphCosPhi::ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd release{FInZeichnen};
    GraphBasics(Can, Print);
    TCosPhiPaint P{TDiagCell::Of(Can), {}, {}};
    const TDiagCell& C = P.C;
    // Puts the font size back on every way out, including the early returns, since the helpers and
    // the section numbers change it.
    struct FontSizeBack {
        TMvCanvas& c;
        int fs;
        ~FontSizeBack() { c.Font.Size = fs; }
    } fontBack{Can, C.fs};
    P.RR = TDiagEdges::Of(Rect).Shrunk(C.cw, C.ch);
    P.PR = P.RR;
    // The left margin takes the y labels and the turned caption and is scaled by the print factor;
    // the bottom margin holds the x labels, which start 0.2 line heights below the plot.
    P.PR.L += DiagTrunc(10 * C.cw * GetPrintFac(Print));
    P.PR.B -= DiagTrunc(1.6 * C.ch);
    const TDiagEdges& RR = P.RR;
    const TDiagEdges& PR = P.PR;
    if (!PR.Valid()) return true;
    Can.Pen = DiagPen(FColPen, FLnWidFac, psSolid);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Rectangle(RR.L, RR.T, RR.R, RR.B);
    Can.Rectangle(PR.L, PR.T, PR.R, PR.B);
    // The sums are built up anew in each paint. Without this reset a repaint would add the same
    // samples again.
    FSection = {};
    if (GetLstNum() < CCosPhiMinSamples) {
        TextOutput(Can, CenterOfTwo(PR.L, PR.R, 40), CenterOfTwo(PR.T, PR.B, 20),
                   ToQ(fmt::sprintf("%s Intervals=%d", "ERROR", GetLstNum())), C.fs + 4, FColPen, alLeft, false, false);
        return true;
    }
    double yMin, yMax, xMin, xMax;
    QString yCap;
    if (!FCosPhiPDisp) {
        RoundMinMax(FMin.QSmax, FMax.QSmax, yMin, yMax);
        RoundMinMax(FMin.U1, FMax.U1, xMin, xMax);
        FYYNorm.FUnit.clear();
        FXXNorm.FUnit = "V";
        yCap = ToQ(fmt::sprintf("%s/Smax", FDescQ));
    } else {
        yMin = FMin.CosPhi;
        yMax = FMax.CosPhi;
        xMin = FMin.P;
        xMax = FMax.P;
        FYYNorm.FUnit = "-";
        FXXNorm.FUnit = "W";
        yCap = ToQ(FDescPF);
    }
    // Both norms turn values into pixels through YNorm, so FXXNorm.YNorm yields an x coordinate. Y
    // counts from the plot's bottom edge, x from its left edge.
    FYYNorm.SetSclMinMax(yMin, yMax, PR.B, PR.H());
    FXXNorm.SetSclMinMax(xMin, xMax, PR.L, PR.W());
    HorizontaleHilfslinien(Can, P, yCap, C.fs);
    VertikaleHilfslinien(Can, P, FCosPhiPDisp ? "Leistung [%s]" : "Spannung [%s]", C.fs);

    if (FCosPhiPDisp) {
        for (const TCosPhiItm& v : FCosPhiItmLst)
            if (v.Valid()) DiagPixel(Can, FXXNorm.YNorm(v.P), FYYNorm.YNorm(v.CosPhi), CCosPhiBlue);
        Can.Pen = DiagPen(CCosPhiRed, FLnWidFac, psSolid);
        Can.Brush.Style = bsClear;
        Can.Font.Color = CCosPhiRed;
        for (double lim : {FCosPhiLowLim, FCosPhiUppLim}) {
            // A limit that is not finite is drawn at 0, so that no NaN or infinity reaches the
            // pixel conversion.
            const int y = FYYNorm.YNorm(std::isfinite(lim) ? lim : 0.0);
            Can.Line(PR.L, y, PR.R, y);
        }
        PaintLegende(Can, P, false, CCosPhiBlue);
        Can.Font.Color = FColPen;
        return true;
    }

    for (const TCosPhiItm& v : FCosPhiItmLst) {
        DiagPixel(Can, FXXNorm.YNorm(v.U1), FYYNorm.YNorm(v.QSmax), CCosPhiGreen);
        double dev = 0;
        // The returned section is used directly as an index, so it must be 0 to 2; the legend
        // numbers the same sections 1 to 3. The deviation comes back through dev.
        TCosPhiSection& sec = FSection[CosPhiSollSection(v.U1, v.QSmax, FSollP1, FSollP2, dev)];
        sec.Sum += dev;
        ++sec.Num;
    }
    const double X1 = FSollP1.X, Y1 = FSollP1.Y, X2 = FSollP2.X, Y2 = FSollP2.Y;
    // The characteristic, its corner texts, the UC line and the section numbers appear only if
    // both corner points lie on both scales. The regression line and the legend do not depend on
    // this.
    if (FXXNorm.InScale(X1) && FXXNorm.InScale(X2) && FYYNorm.InScale(Y1) && FYYNorm.InScale(Y2)) {
        const int x1 = FXXNorm.YNorm(X1), x2 = FXXNorm.YNorm(X2), y1 = FYYNorm.YNorm(Y1), y2 = FYYNorm.YNorm(Y2);
        Can.Pen = DiagPen(CCosPhiRed, FLnWidFac, psDot);
        Can.Brush.Style = bsClear;
        const int yLow = PR.B - DiagTrunc(1.5 * C.ch);
        const auto corner = [&](const char* name, double v, const char* unt) {
            return ToQ(fmt::sprintf("%s=%s", name, FltToStrShrt(v, unt)));
        };
        Can.Line(x1, PR.T, x1, PR.B);
        TextOutput(Can, x1, yLow, corner("UG", X1, "V"), C.fs, FColPen, alLeft, false, false);
        Can.Line(PR.L, y1, PR.R, y1);
        TextOutput(Can, PR.L + C.cw, y1 - DiagTrunc(1.2 * C.ch), corner("UG", Y1, "-"), C.fs, FColPen, alLeft, false,
                   false);
        Can.Line(x2, PR.T, x2, PR.B);
        TextOutput(Can, x2, yLow, corner("OG", X2, "V"), C.fs, FColPen, alRight, false, false);
        Can.Line(PR.L, y2, PR.R, y2);
        TextOutput(Can, PR.L + C.cw, y2 + DiagTrunc(0.2 * C.ch), corner("OG", Y2, "-"), C.fs, FColPen, alLeft, false,
                   false);
        Can.Pen = DiagPen(CCosPhiRed, FLnWidFac, psSolid);
        // The characteristic is level at Y1 up to X1, runs straight to the second point and stays
        // level at Y2 up to the right edge.
        const QPoint kl[] = {{PR.L, y1}, {x1, y1}, {x2, y2}, {PR.R, y2}};
        Can.Polyline(kl);
        const TColor ucCol = FGlobal.GetColorList(2);
        const int xc = FXXNorm.YNorm(std::isfinite(FUC) ? FUC : 0.0);
        Can.Pen = DiagPen(ucCol, FLnWidFac, psDot);
        Can.Line(xc, PR.T, xc, PR.B);
        TextOutput(Can, xc, PR.T + C.cw, ToQ("UC=" + FltToStrShrt(FUC, "V")), C.fs, ucCol, alLeft, false, false);
        Can.Font.Size = C.fs + 2;
        const int ys = PR.B - DiagTrunc(2.5 * C.ch);
        // Four edges bound three sections: number 1 is centred between PR.L and x1, number 3
        // between x2 and PR.R.
        const int edges[] = {PR.L, x1, x2, PR.R};
        for (int s = 0; s < 3; ++s) {
            const QString n = QString::number(s + 1);
            TextOutput(Can, CenterOfTwo(edges[s], edges[s + 1], Can.TextWidth(n)), ys, n, C.fs + 2, CCosPhiBlue, alLeft,
                       false, false);
        }
        Can.Font.Size = C.fs;
        Can.Font.Color = FColPen;
    }
    FRegLn.RegressionCalc();
    TIntersect pp;
    // RegressionCalc has to run first, as it supplies the coefficients tested here. The line is
    // drawn only if they are finite and RegressionLine returns 2, when both end points are used as
    // pixels.
    if (std::isfinite(FRegLn.bb) && std::isfinite(FRegLn.aa1) &&
        RegressionLine(pp, FXXNorm, FYYNorm, FRegLn.bb, FRegLn.aa1, FXXNorm.SclMin(), FXXNorm.SclMax(),
                       FYYNorm.SclMin(), FYYNorm.SclMax()) == 2) {
        Can.Pen = DiagPen(CCosPhiBlue, FLnWidFac, psSolid);
        Can.Line(pp.P1.X, pp.P1.Y, pp.P2.X, pp.P2.Y);
    }
    PaintLegende(Can, P, true, CCosPhiGreen);
    return true;
}

} // namespace mv
