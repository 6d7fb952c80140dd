// The phasor diagram of the phase voltages: computation, ring of past moments, painting and clicks.
#include "MviGraphPointer.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MviTopologyDraw.h"
#include "MvNovaStructEnums.h"
#include "MvQtText.h"
#include "MvValueFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace mv {

namespace mv_graphpointer_detail {

// Turns voltage magnitudes into phasors and shows them as a diagram that answers to clicks.
// RechneZeiger takes in each new moment: ShowMoment puts it on display unless a picked one is
// held, the ring records it on request, and a repaint follows. ZeichneBild scales the phasors to
// pixels and stores the rectangles of strip, component areas and line-width box, which
// MouseUpPoint tests, so clicks refer to the last painting. A click on the strip sends a ring
// entry back through ShowMoment and starts the hold time.
constexpr double CPtrPi = std::numbers::pi;

int32_t PtrRound(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The arc cosine of num / den; a zero side (den not above 0) gives the fallback, and sides that
// form no triangle give a flat one.
double PtrAcos(double num, double den, double fallback)
{
    // Written as a negation so that a NaN takes the fallback too.
    if (!(den > 0)) return fallback;
    const double c = num / den;
    if (!std::isfinite(c)) return fallback;
    // Outside -1 to 1 acos would give NaN. Sides 100, 100 and 210 give (10000 + 10000 - 44100) /
    // 20000 = -1.205, which becomes -1 and so a flat angle.
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// NaN, infinite and negative readings count as 0, so CalcPhasors works on finite sides only.
double PtrMagnitude(float v) { return std::isfinite(v) && v > 0 ? static_cast<double>(v) : 0.0; }

// A frame of width w, top and left edges in tl, bottom and right in br; the rectangle inset by w.
TPtrRgn PtrFrame3D(TMvCanvas& Can, TPtrRgn r, TColor tl, TColor br, int w)
{
    for (int i = 0; i < w; ++i) {
        // Right and bottom are excluded edges, hence the 1 taken off; each turn draws one pixel
        // further in.
        const int l = r.L + i, t = r.T + i, rr = r.R - 1 - i, b = r.B - 1 - i;
        Can.Pen = TopoPen(tl, 1, psSolid);
        Can.Line(l, b, l, t);
        Can.Line(l, t, rr, t);
        Can.Pen = TopoPen(br, 1, psSolid);
        Can.Line(rr, t, rr, b);
        Can.Line(rr, b, l, b);
    }
    return TPtrRgn{r.L + w, r.T + w, r.R - w, r.B - w};
}

// QRect built from two points includes both corners, while TPtrRgn excludes right and bottom.
QRect PtrQRect(const TPtrRgn& r) { return QRect(QPoint(r.L, r.T), QPoint(r.R - 1, r.B - 1)); }

// Filled triangle at P pointing in the direction theta, for a phasor of magnitude m above 15.
void PtrArrowPeek(TMvCanvas& Can, QPoint P, double m, double theta)
{
    // m is the unscaled value, not its length in pixels; the head itself is 15 pixels long
    // whatever the scale.
    if (!(m > 15)) return;
    auto corner = [&](double phi) {
        return QPoint(P.x() + PtrRound(15 * std::cos(phi)), P.y() - PtrRound(15 * std::sin(phi)));
    };
    // The two rear corners lie opposite to theta, 0.1256 rad (about 7.2 degrees) to either side.
    // The sine is subtracted because screen y grows downwards.
    const QPoint pts[3] = {P, corner(theta + CPtrPi + 0.1256), corner(theta + CPtrPi - 0.1256)};
    Can.Polygon(pts);
}

double PtrAngle0To2Pi(std::complex<double> z)
{
    double a = std::arg(z);
    // arg gives -pi to pi; -pi/2 becomes 3 pi/2.
    if (a < 0) a += 2 * CPtrPi;
    return a;
}

} // namespace mv_graphpointer_detail

using namespace mv_graphpointer_detail;

TMviGraphPointer::TMviGraphPointer(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    setWindowTitle(QStringLiteral("Zeiger"));
    FColLtN = FGlobal.GetColorList(0);
    FColLtLt = FGlobal.GetColorList(1);
    FColKompo = {0xC0DCC0, 0x808000, 0xF0CAA6};  // light green, teal, sky blue
    FHistory.resize(20);
    op120 = std::polar(1.0, 2 * CPtrPi / 3);
    op240 = op120 * op120;
    const double a[3] = {0, 240, 120};
    // Difference of two neighbouring phasors in a balanced star: 100 at 240 degrees minus 100 at 0
    // degrees is 173.2 at -150 degrees, the same direction CalcPhasors gives.
    const std::complex<double> toLL = std::polar(std::sqrt(3.0), -150 * CPtrPi / 180);
    for (int k = 0; k < 3; ++k) {
        FNominal[k].Cmpl = std::polar(100.0, a[k] * CPtrPi / 180);
        ULN[k].Cmpl = FNominal[k].Cmpl;
        ULL[k].Cmpl = FNominal[k].Cmpl * toLL;
    }
    OnMouseUpPnt = [this](TSender Sender, const TPoint& Pnt) { MouseUpPoint(Sender, Pnt); };
}

TMviGraphPointer::~TMviGraphPointer() = default;

uint32_t TMviGraphPointer::Tick() const
{
    if (FTickFunc) return FTickFunc();
    // Cut to 32 bits, so the count wraps after about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The unsigned difference stays right across a wrap: from 4294967290 to 10 is 16 ms. FHeld is
// needed because a FHistTime of 0 could otherwise pass for a recent pick.
bool TMviGraphPointer::Holding() const { return FHeld && Tick() - FHistTime <= CHoldMs; }

// Phase 1 lies at PBA; the law of cosines then places phase 2 behind it and phase 3 ahead of it.
// The caller's arrays are overwritten completely and no member is touched, so it serves both the
// display and the ring.
void TMviGraphPointer::CalcPhasors(double PBA, const TLeiter& BULN, const TLeiter& BULL,
                                   std::array<std::complex<double>, 3>& Ln, std::array<std::complex<double>, 3>& Ll,
                                   std::array<std::complex<double>, 3>& Sy)
{
    const double u1 = PtrMagnitude(BULN[0]), u2 = PtrMagnitude(BULN[1]), u3 = PtrMagnitude(BULN[2]);
    const double u12 = PtrMagnitude(BULL[0]), u23 = PtrMagnitude(BULL[1]), u31 = PtrMagnitude(BULL[2]);
    // Angles are kept as computed: a phasor of magnitude 0 has no principal angle of its own.
    const double ang0 = PBA;
    // The angle between two phase voltages is opposite their phase-to-phase voltage: 100, 100 and
    // 173.2 give a cosine of -0.5, so 120 degrees, which is also the fallback for a zero side. u23
    // has no influence on the star, only on b2.
    const double ang2 = PBA + PtrAcos(u1 * u1 + u3 * u3 - u31 * u31, 2 * u1 * u3, 2 * CPtrPi / 3);
    const double ang1 = PBA - PtrAcos(u1 * u1 + u2 * u2 - u12 * u12, 2 * u1 * u2, 2 * CPtrPi / 3);
    Ln = {std::polar(u1, ang0), std::polar(u2, ang1), std::polar(u3, ang2)};
    // The triangle's angle at the tip of each phase voltage, from which the phase-to-phase
    // direction follows. In the balanced case 30000 / 34641 = 0.866 gives 30 degrees, and 0 + 30 -
    // 180 = -150 degrees.
    const double b1 = PtrAcos(u1 * u1 + u12 * u12 - u2 * u2, 2 * u1 * u12, CPtrPi / 6);
    const double b2 = PtrAcos(u2 * u2 + u23 * u23 - u3 * u3, 2 * u2 * u23, CPtrPi / 6);
    const double b3 = PtrAcos(u3 * u3 + u31 * u31 - u1 * u1, 2 * u3 * u31, CPtrPi / 6);
    Ll = {std::polar(u12, ang0 + b1 - CPtrPi), std::polar(u23, ang1 + b2 - CPtrPi), std::polar(u31, ang2 + b3 - CPtrPi)};
    const std::complex<double> a = std::polar(1.0, 2 * CPtrPi / 3), a2 = a * a;
    // a turns by 120 degrees. For a balanced star at 0, -120 and 120 degrees the koMit sum lines
    // up all three phasors and gives the full magnitude, while the other two sums cancel to 0.
    Sy[koNull] = (Ln[0] + Ln[1] + Ln[2]) / 3.0;
    Sy[koMit] = (Ln[0] + a * Ln[1] + a2 * Ln[2]) / 3.0;
    Sy[koGegen] = (Ln[0] + a2 * Ln[1] + a * Ln[2]) / 3.0;
}

// Replaces the displayed state only; ring, hold time and repaint are left to the callers.
void TMviGraphPointer::ShowMoment(TDateTime DT, const TLeiter& BULN, const TLeiter& BULL)
{
    FZeit = DT;
    std::array<std::complex<double>, 3> ln, ll, sy;
    CalcPhasors(FPBA, BULN, BULL, ln, ll, sy);
    for (int k = 0; k < 3; ++k) {
        ULN[k].Cmpl = ln[k];
        ULL[k].Cmpl = ll[k];
        Sym[k].Cmpl = sy[k];
    }
}

void TMviGraphPointer::RechneZeiger(TDateTime DT, const TLeiter& BULN, const TLeiter& BULL, bool ToHist)
{
    // A held moment stays on display, but the new one still goes into the ring below.
    if (!Holding()) ShowMoment(DT, BULN, BULL);
    if (ToHist) {
        // The entry's components are those of its own voltages, also while a picked moment is shown.
        std::array<std::complex<double>, 3> ln, ll, sy;
        CalcPhasors(FPBA, BULN, BULL, ln, ll, sy);
        // FHistPtr is the slot to write next, so in a full ring it is also the oldest entry.
        THistory& h = FHistory[static_cast<size_t>(FHistPtr)];
        h.DT = DT;
        h.BULN = BULN;
        h.BULL = BULL;
        // Only magnitudes are kept for the strip; a picked entry has its phasors computed anew
        // from its voltages.
        for (int k = 0; k < 3; ++k) h.BSym[k] = static_cast<float>(std::abs(sy[k]));
        FHistPtr = (FHistPtr + 1) % GetHistLen();
    }
    BildToMonitor();
}

void TMviGraphPointer::ChangeBool(bool& Itm, bool Val)
{
    if (Itm == Val) return;
    Itm = Val;
    BildToMonitor();
}

void TMviGraphPointer::SetPBA(double v)
{
    // The negated range check refuses NaN as well. The new base angle enters the phasors with the
    // next CalcPhasors.
    if (v == FPBA || !(v >= 0 && v <= 2 * CPtrPi)) return;
    FPBA = v;
    BildToMonitor();
}

void TMviGraphPointer::SetNominal(double v)
{
    // The nominal value sets the scale: zero, negative or no number would divide by zero.
    if (static_cast<float>(v) == FNomiBetrag || !std::isfinite(v) || v <= 0) return;
    FNomiBetrag = static_cast<float>(v);
    // Headroom of 10 percent: a component of nominal size is marked at 100 / 110, about 0.91 of
    // the strip's height.
    FMaxVal = 1.1f * FNomiBetrag;
    for (int k = 0; k < 3; ++k) FNominal[k].Cmpl = std::polar(v, FPBA + k * 2 * CPtrPi / 3);
    BildToMonitor();
}

void TMviGraphPointer::SetHistLen(int32_t n)
{
    FHistory.resize(static_cast<size_t>(std::max(n, 1)));
    // The old write position could lie beyond a shortened ring, so writing starts over at slot 0;
    // FHistUser is checked for the same reason.
    FHistPtr = 0;
    if (FHistUser >= GetHistLen()) FHistUser = 0;
    for (THistory& h : FHistory) h.BULN = h.BULL = TLeiter{};
}

bool TMviGraphPointer::ZeichneBild(TMvCanvas& Can, const QRect&, bool Print)
{
    if (FInZeichnen) return false;
    GraphBasics(Can, Print);
    TZeichneEnd end{FInZeichnen};
    const int32_t W = width(), H = height();
    // Too small to lay out; this still counts as painted.
    if (H <= 30 || W <= 30) return true;

    // Pixels per unit: a side of 500 and a nominal value of 100 give 2, so the nominal phasor
    // takes 200 of the 250 pixels from centre to edge.
    OpStreck = std::min(H, W) / static_cast<double>(FNomiBetrag) / 2.5;
    const int32_t shownIdx = Holding() ? FHistUser : FHistPtr;

    // Layout: the phase-to-neutral arrows start at the zero-sequence point.
    FMx = W / 2;
    FMy = H / 2;
    auto assignVals = [&](TZeiger& Z, std::complex<double> N) {
        const std::complex<double> n = N * OpStreck, z = Z.Cmpl * OpStreck;
        Z.P1 = QPoint(FMx + PtrRound(n.real()), FMy - PtrRound(n.imag()));
        Z.P2 = QPoint(FMx + PtrRound(z.real() + n.real()), FMy - PtrRound(z.imag() + n.imag()));
    };
    for (int k = 0; k < 3; ++k) assignVals(ULN[k], Sym[koNull].Cmpl);
    // A loop of its own, because each side needs the tip of the next phase, which must already be
    // placed. The triangle is closed through the tips; the ULL values only give the direction of
    // the heads.
    for (int k = 0; k < 3; ++k) {
        ULL[k].P1 = ULN[k].P2;
        ULL[k].P2 = ULN[(k + 1) % 3].P2;
    }

    // Background and frame.
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Pen = TopoPen(FColPen, 1, psSolid);
    Can.FillRect(QRect(0, 0, W, H));
    PtrFrame3D(Can, TPtrRgn{0, 0, W, H}, FColBG, FColPen, 3);
    Can.Pen = TopoPen(FColPen, 1, psSolid);
    Can.Line(0, H, 0, 0);
    Can.Line(0, 0, W, 0);

    // The size of one character is the unit of the layout below, and MouseUpPoint needs it for the
    // width of the check boxes.
    FSz = Can.TextExtent(QStringLiteral("#"));
    const int cx = FSz.width(), cy = FSz.height();

    // History strip.
    TPtrRgn strip{cx, 3 * PtrRound(H / 4.0) - cx, W - cx, H - cx};
    Can.Brush = TMvBrush{FColHistBG, bsSolid};
    Can.FillRect(PtrQRect(strip));
    // The inner rectangle is kept, so clicks on the frame don't count as clicks on the strip.
    FRgnHist = PtrFrame3D(Can, strip, FColHistBG, FColPen, 2);

    // Component areas.
    for (int k = 0; k < 3; ++k) {
        // Rows are 1.7 character heights apart and 1.5 high: with cy 10 the areas start at 17, 34
        // and 51 and leave 2 pixels between them.
        const int top = static_cast<int>((k + 1) * cy * 1.7);
        TPtrRgn r{cx, top, cx * CRgnWidth[FShowKompo[k] ? 1 : 0], top + static_cast<int>(1.5 * cy)};
        Can.Brush = TMvBrush{FColKompo[k], bsSolid};
        Can.FillRect(PtrQRect(r));
        const TPtrRgn in = PtrFrame3D(Can, r, FColKompo[k], FColPen, 2);
        (k == koNull ? FRgnNull : k == koMit ? FRgnMit : FRgnGegen) = in;
    }

    // Line-width box.
    FRgnPen = TPtrRgn{cx, static_cast<int>(4 * cy * 1.7), 5 * cx, static_cast<int>(4 * cy * 1.7 + cy)};
    Can.Pen = TopoPen(FColPen, 1, psSolid);
    Can.FrameRect(PtrQRect(FRgnPen));
    Can.Pen = TopoPen(FColPen, FPenWidth, psSolid);
    const int penY = FRgnPen.T + cy / 2;
    Can.Line(FRgnPen.L + cx, penY, FRgnPen.R - cx, penY);
    Can.Pen.Width = 1;

    // Title.
    const QString title = ToQ(MyFormat("%s %s (%d/%d/%d)", windowTitle().toStdString(),
                                       DateTimeToStr(FZeit, UserFormatSettings()), shownIdx, FHistPtr, FHistUser));
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Font.Color = FColFont;
    Can.TextOut(FMx - Can.TextWidth(title) / 2, cy / 2, title);

    // Nominal star, dashed.
    Can.Pen = TopoPen(FColPen, 1, psDash);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    for (int k = 0; k < 3; ++k) {
        // Offset 0 puts the nominal star at the centre, while the measured one starts at its
        // zero-sequence point.
        assignVals(FNominal[k], 0);
        Can.Line(FMx, FMy, FNominal[k].P2.x(), FNominal[k].P2.y());
    }
    for (int k = 0; k < 3; ++k)
        Can.Line(FNominal[k].P2.x(), FNominal[k].P2.y(), FNominal[(k + 1) % 3].P2.x(), FNominal[(k + 1) % 3].P2.y());

    // An arrow from the centre to z with its head at the tip.
    auto arrowFromCentre = [&](std::complex<double> z, TColor col) {
        const std::complex<double> s = z * OpStreck;
        const QPoint tip(FMx + PtrRound(s.real()), FMy - PtrRound(s.imag()));
        Can.Pen = TopoPen(col, Can.Pen.Width, psSolid);
        Can.Brush = TMvBrush{col, bsSolid};
        Can.Line(FMx, FMy, tip.x(), tip.y());
        PtrArrowPeek(Can, tip, std::abs(z), PtrAngle0To2Pi(z));
    };

    // Components: zero, positive, negative.
    Can.Pen = TopoPen(FColPen, 1, psSolid);
    // Same order as TKompo, so k also indexes names, colours, values and show flags.
    const std::array<const TPtrRgn*, 3> rgns = {&FRgnNull, &FRgnMit, &FRgnGegen};
    for (int k = 0; k < 3; ++k) {
        const TPtrRgn& r = *rgns[k];
        Can.Brush = TMvBrush{FColKompo[k], bsSolid};
        Can.Pen = TopoPen(FColPen, 1, psSolid);
        std::string txt = CKompoName[k];
        if (FShowKompo[k])
            txt = MyFormat("%s -> %s exp(j %s)", CKompoName[k], FltToStrShrt(std::abs(Sym[k].Cmpl), ap2),
                           FltToStrShrt(std::arg(Sym[k].Cmpl) * 180 / CPtrPi, ap2, CGrad));
        Can.TextOut(r.L + static_cast<int>(1.2 * cx), r.T, ToQ(txt));
        Can.Rectangle(r.L, r.T, r.L + cx, r.T + cy);
        if (FShowKompo[k]) {
            Can.Line(r.L, r.T, r.L + cx, r.T + cy);
            Can.Line(r.L + cx, r.T, r.L, r.T + cy);
            // Rotated copies; the stored component keeps its value.
            const std::complex<double> z = Sym[k].Cmpl;
            arrowFromCentre(z, FColKompo[k]);
            // The zero-sequence component is equal in all three phases, so one arrow stands for
            // it; the other two form stars of three arrows 120 degrees apart.
            if (k != koNull) {
                arrowFromCentre(z * op120, FColKompo[k]);
                arrowFromCentre(z * op240, FColKompo[k]);
            }
            Can.Pen.Width = 1;
        }
    }

    // Phase-to-neutral arrows, heads at the star point; phase-to-phase arrows, heads at the tip.
    for (int k = 0; k < 3; ++k) {
        Can.Pen = TopoPen(FColLtN, FPenWidth, psSolid);
        Can.Brush = TMvBrush{FColLtN, bsSolid};
        Can.Line(ULN[k].P1.x(), ULN[k].P1.y(), ULN[k].P2.x(), ULN[k].P2.y());
        // The head sits at the start of the line, so its direction is turned by pi to point
        // inwards.
        PtrArrowPeek(Can, ULN[k].P1, std::abs(ULN[k].Cmpl), PtrAngle0To2Pi(ULN[k].Cmpl) + CPtrPi);
    }
    for (int k = 0; k < 3; ++k) {
        Can.Pen = TopoPen(FColLtLt, FPenWidth, psSolid);
        Can.Brush = TMvBrush{FColLtLt, bsSolid};
        Can.Line(ULL[k].P1.x(), ULL[k].P1.y(), ULL[k].P2.x(), ULL[k].P2.y());
        PtrArrowPeek(Can, ULL[k].P2, std::abs(ULL[k].Cmpl), PtrAngle0To2Pi(ULL[k].Cmpl));
    }

    // History marks: the oldest at the left.
    const int len = GetHistLen();
    const double dx = (FRgnHist.R - FRgnHist.L) / static_cast<double>(len);
    const int ho = FRgnHist.B - FRgnHist.T;
    Can.Pen = TopoPen(FColPen, FPenWidth, psSolid);
    Can.Brush = TMvBrush{FColHistBG, bsSolid};
    for (int j = len - 1; j >= 0; --j) {
        // FHistPtr is the oldest slot: with 20 entries and FHistPtr 5, j = 0 is slot 5 at the left
        // and j = 19 is slot 4, the newest.
        const int nr = (FHistPtr + j) % len;
        const THistory& h = FHistory[static_cast<size_t>(nr)];
        if (!(h.DT > 0)) continue;
        const int x = PtrRound(dx * j + dx / 2) + cx;
        for (int k = 0; k < 3; ++k) {
            if (!FShowKompo[k]) continue;
            const double frac = FMaxVal > 0 ? h.BSym[k] / FMaxVal : 0;
            // Limiting the fraction keeps the conversion to int in range for extreme values; marks
            // above 1 land above the strip.
            const int y = FRgnHist.T + ho - static_cast<int>(std::clamp(frac, -10.0, 10.0) * ho);
            Can.Pen.Color = FColKompo[k];
            Can.Rectangle(x - 2, y - 2, x + 2, y + 2);
            Can.TextOut(x, y, QString::number(nr));
        }
    }
    return true;
}

void TMviGraphPointer::MouseUpPoint(TSender, const TPoint& Pnt)
{
    const int x = Pnt.X, y = Pnt.Y;
    if (FRgnHist.Contains(x, y) && FRgnHist.R > FRgnHist.L) {
        const int len = GetHistLen();
        // Reverses the placing of the marks: 55 pixels into a strip 200 wide with 20 entries is j
        // = 5, and with FHistPtr 5 that is slot 10.
        const int j = static_cast<int>((x - FRgnHist.L) / static_cast<double>(FRgnHist.R - FRgnHist.L) * len);
        FHistUser = (std::clamp(j, 0, len - 1) + FHistPtr) % len;
        const THistory& h = FHistory[static_cast<size_t>(FHistUser)];
        // An empty slot changes the picked index only; display and hold time stay as they are.
        if (h.DT > 0) {
            ShowMoment(h.DT, h.BULN, h.BULL);
            FHistTime = Tick();
            // The hold has to be set before the repaint, so that the title shows the picked index.
            FHeld = true;
            BildToMonitor();
        }
        return;
    }
    const std::array<const TPtrRgn*, 3> rgns = {&FRgnNull, &FRgnMit, &FRgnGegen};
    for (int k = 0; k < 3; ++k) {
        if (!rgns[k]->Contains(x, y)) continue;
        // Only the check box at the left, one character wide, switches the component; a click
        // elsewhere in the area just repaints.
        if (x - rgns[k]->L <= FSz.width()) FShowKompo[k] = !FShowKompo[k];
        BildToMonitor();
        return;
    }
    if (FRgnPen.Contains(x, y)) {
        // Steps 1, 2, 3 and back to 1.
        FPenWidth = FPenWidth % 3 + 1;
        BildToMonitor();
    }
}

} // namespace mv

#include "moc_MviGraphPointer.cpp"
