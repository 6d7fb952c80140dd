/*
 * Plots the three phase currents of recorded switch-on events as coloured dots, with lines for a
 * trip and a warning threshold. AddKey puts the events into the list; ScaleMax derives the top of
 * the value axis from them and the trip threshold. ZeichneBild splits the picture into value
 * scale, time strip, main field and legend corner, then maps currents to heights through one
 * shared function. Events are spaced evenly in list order, not by time: their times, FDTMin and
 * FDTMax appear only as labels.
 */
#include "MviGraphMSCDN.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvValueFormat.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphmscdn_detail {
// A rectangle given by its edges, the right and bottom ones outside.
QRect MscdnEdges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }
// QRect::right() is one less than left plus width; this gives the outside edge that MscdnEdges
// expects.
int MscdnRight(const QRect& r) { return r.left() + r.width(); }
int MscdnBottom(const QRect& r) { return r.top() + r.height(); }
} // namespace mv_graphmscdn_detail
using namespace mv_graphmscdn_detail;

// Symbol I, prefix m and unit A give "I [mA]".
std::string TSymUnit::SymbUnit(TBaseUnit bu) const { return fmt::sprintf("%s [%s%s]", FSym, CBasUntPre[bu], FUnt); }

// Ownership passes to the list; the returned pointer is for access only. Currents are in amperes,
// as the drawing multiplies them by 1000 for its mA labels.
TMSCDNCls* TMSCDNLst::AddKey(TDateTime DT, double I1, double I2, double I3)
{
    auto ev = std::make_unique<TMSCDNCls>();
    ev->DT = DT;
    ev->II = {I1, I2, I3};
    return Add(std::move(ev));
}

TMviGraphMSCDN::TMviGraphMSCDN(QWidget* AOwner) : TMviGraphControl(AOwner) {}

double TMviGraphMSCDN::ScaleMax() const
{
    // Starting from the trip threshold makes it count towards the scale even when the currents are
    // small. The warning threshold does not take part.
    double m = FTrgThresh;
    for (int j = 0; j < FMSCDNLst.Count(); ++j)
        for (double i : FMSCDNLst[j]->II) m = std::max(m, i);
    // no event and no trip threshold: a scale of 1 A, so that positions stay defined
    return m > 0 ? RoundUp(m) : 1.0;
}

bool TMviGraphMSCDN::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    if (!BeginPicture(Can, RR, Print)) return false;
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cx = ext.width(), cy = ext.height();
    const int L = RR.left(), T = RR.top(), R = MscdnRight(RR), B = MscdnBottom(RR);
    // Ten characters wide, but at most an eighth of the picture: with cx = 8 a width of 800 gives
    // 80, a width of 400 gives 50.
    const int b = std::min(10 * cx, RoundHalfEven(RR.width() / 8.0));
    // A height measured in character widths, because the times in this strip are written upwards.
    // At most half the picture goes to it.
    const int h = std::min(18 * cx, RoundHalfEven(RR.height() / 2.0));
    FYScl = MscdnEdges(L, T, L + b, B - h);
    FXScl = MscdnEdges(L + b, B - h, R, B);
    FMain = MscdnEdges(L + b, T, R, B - h);
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush = TMvBrush{0xF5F5F5, bsSolid};
    Can.Rectangle(FYScl);
    Can.Rectangle(FXScl);
    Can.Brush.Style = bsClear;
    const int r = static_cast<int>(std::ceil(0.2 * cx));
    const int fs = Can.Font.Size;

    // legend in the corner below the value scale
    FLeg = MscdnEdges(FYScl.left(), FXScl.top(), MscdnRight(FYScl), MscdnBottom(FXScl));
    TextOutput(Can, FLeg.left() + cx, FLeg.top() + cy, tr("Legende"), fs, FColPen, alLeft, false, true);
    for (int p = phL1; p <= phL3; ++p) {
        const int y = FLeg.top() + 2 * (p + 1) * cy;
        const TColor col = CPhaseCol[static_cast<size_t>(p)];
        Can.Pen = TMvPen{col, 1, psSolid};
        Can.Brush = TMvBrush{col, bsSolid};
        Can.Ellipse(QRect(FLeg.left() + cx - r, y + 3 * r - r, 2 * r, 2 * r));
        TextOutput(Can, FLeg.left() + 3 * cx, y, ToQ(std::string(CPhaseTxt[static_cast<size_t>(p)])), fs, col, alLeft,
                   false, true);
    }

    const double M = ScaleMax();
    const int H = FMain.height();
    // Zero lies on the lower outside edge and M on the upper edge. With M = 0.6 and H = 300, 0.2 A
    // stands 100 pixels above the bottom.
    const auto pos = [&](double v) { return FMain.top() + H - RoundHalfEven(v / M * H); };
    Can.Brush.Style = bsClear;
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Line(FMain.left(), FMain.top(), MscdnRight(FMain), FMain.top());
    Can.Line(MscdnRight(FMain) - 1, FMain.top(), MscdnRight(FMain) - 1, MscdnBottom(FMain));
    const int scaleX = MscdnRight(FYScl) - cx;
    TextOutput(Can, FYScl.left() + cx, FYScl.top() + cy, QStringLiteral("I/mA"), fs, FColPen, alLeft, false, true);
    TextOutput(Can, scaleX, FMain.top(), ToQ(fmt::sprintf("%.0f", M * 1000)), fs, FColPen, alRight, false, true);
    TextOutput(Can, scaleX, MscdnBottom(FMain) - cy, QStringLiteral("0"), fs, FColPen, alRight, false, true);
    // Lines at one and two thirds of the scale; with M = 0.6 they are labelled 200 and 400.
    for (int k = 1; k <= 2; ++k) {
        const double v = M * k / 3;
        const int y = pos(v);
        Can.Pen = TMvPen{FColPen, FLnWidFac, psDot};
        Can.Line(FMain.left(), y, MscdnRight(FMain), y);
        TextOutput(Can, scaleX, y - cy / 2, ToQ(fmt::sprintf("%.0f", v * 1000)), fs, FColPen, alRight, false, true);
    }

    // time strip
    TextOutput(Can, MscdnRight(FXScl) - cx, FXScl.top(), tr("Einschalt-Zeitpunkt"), fs, FColPen, alRight, false, true);
    const TFormatSettings& fmt = UserFormatSettings();
    const int base = MscdnBottom(FXScl) - cx;
    // Starting at the base less the text's length lets every time end on the same base, however
    // long it is.
    const auto turned = [&](int x, TDateTime dt, TColor col) {
        const QString s = ToQ(DateTimeToStr(dt, fmt));
        TextOutput(Can, x, base - Can.TextWidth(s), s, fs, col, alTop, true, true);  // runs upwards from the base
    };
    turned(FXScl.left(), FDTMin, FColPen);
    // Turned text is cy wide, so it starts that far inside the right edge.
    turned(MscdnRight(FXScl) - cy, FDTMax, FColPen);
    const int n = FMSCDNLst.Count();
    for (int j = 0; j < n; ++j) {
        const TMSCDNCls& ev = *FMSCDNLst[j];
        // Dividing by n + 1 leaves a gap at both ends: three events in a strip 400 wide stand at
        // 100, 200 and 300. The strip and the main field share their left edge and width, so the
        // dots stand in line with their labels.
        const int x = FXScl.left() + RoundHalfEven(static_cast<double>(FXScl.width()) / (n + 1) * (j + 1));
        turned(x - cy, ev.DT, FColPen);
        for (int p = phL1; p <= phL3; ++p) {
            const TColor col = CPhaseCol[static_cast<size_t>(p)];
            Can.Pen = TMvPen{col, 1, psSolid};
            Can.Brush = TMvBrush{col, bsSolid};
            // The clamp keeps dots inside the main field; a negative current is drawn on the zero
            // line. The colour table is indexed by the phase itself, II from 0, hence p - phL1.
            const int y = pos(std::clamp(ev.II[static_cast<size_t>(p - phL1)], 0.0, M));
            Can.Ellipse(QRect(x - r, y - r, 2 * r, 2 * r));
        }
    }

    Can.Brush.Style = bsClear;
    const auto threshold = [&](double v, TColor col, const QString& word) {
        // A threshold outside the scale gets neither line nor text. This can happen to the warning
        // threshold, which ScaleMax leaves out, and a negative value hides either one.
        if (v < 0 || v > M) return;
        const int y = pos(v);
        Can.Pen = TMvPen{col, FLnWidFac, psSolid};
        Can.Line(FMain.left(), y, MscdnRight(FMain), y);
        TextOutput(Can, MscdnRight(FMain) - cx, y, word + ToQ(FltToStrShrt(v, ap2, baMilli, "A")), fs, col, alRight,
                   false, true);
    };
    // Drawn last so that the lines cross over the dots.
    threshold(FTrgThresh, FGlobal.GetColorRed(), tr("Auslöseschwelle: "));
    threshold(FWarnThresh, FGlobal.GetColorList(0), tr("Warnschwelle: "));
    return true;
}

} // namespace mv

#include "moc_MviGraphMSCDN.cpp"
