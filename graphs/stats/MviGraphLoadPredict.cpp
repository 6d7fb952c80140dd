/*
 * Follows the energy of a running metering interval in slots of 3 seconds, compares it with a
 * warning and an alert limit, and extrapolates it to the end of the interval. NewEnergyValue fills
 * the slots up to FaktIndex, and NewInterval hands the finished curve to FLastInter and starts
 * again. Readings and limits are kept as energy; FPwrFact turns them into the displayed quantity
 * only when they are drawn. ZeichneBild computes the trend and the threshold state while painting,
 * and it also leaves behind the button areas that MouseUpPnt tests. Until FaktIndex has passed
 * FLockIndex there is neither a trend nor a threshold violation.
 */
#include "MviGraphLoadPredict.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"
#include "MviGraphSumDisp.h"

#include <fmt/printf.h>

#include <cfloat>
#include <cmath>
#include <optional>

namespace mv {

namespace mv_loadpredict_detail {
constexpr const char* CLoadOffOn[2] = {"OFF", "ON"};
// An information figure that has no value (no margin left) is shown as missing.
constexpr const char* CLoadNoFigure = "--";
// Converting a double outside the float range is undefined, so such values are sorted out before
// any cast.
bool LoadFitsSingle(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }
std::string LoadTimeText(TDateTime dt) { return TimeToStr(dt, UserFormatSettings()); }
}  // namespace mv_loadpredict_detail
using namespace mv_loadpredict_detail;

TMviGraphLoadPredict::TMviGraphLoadPredict(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    FYYNorm.SetSclMinMax(0, 2000, 0, 100);
    FYYNorm.FUnit = std::string(CWatt);
    FYYNorm.SetBaseUnit(baKilo);
    FXXNorm.SetSclMinMax(0, FInterPoints, 0, 100);
    // If 900 s is one of the lengths in CLoadInter, this gives 300 slots and sizes both curves.
    SetInterPoints(900);
    // The warning below the alert (0.7 of the axis maximum); a new graph shows no curves.
    FLimEngWarni = 0.7 * FYMax;
    FLimEngAlert = 0.8 * FYMax;
    // Seconds and slot index belong together: 60 s at 3 s per slot is index 20. SetLockTime keeps
    // the same relation.
    FLockTime = 60;
    FLockIndex = 20;
}

TMviGraphLoadPredict::~TMviGraphLoadPredict() = default;

void TMviGraphLoadPredict::DerivedOfInterval()
{
    // Turns the energy of one interval into its mean power: at 900 s the factor is 3600 / 900 = 4,
    // so an energy of 250 is shown as a power of 1000. It depends on both the interval length and
    // the display mode, so it has to be derived again after either changes.
    FPwrFact = FDispPwrEng == diEnergy ? 1.0 : 3600.0 / CLoadInter[FLoadInter];
    FYYNorm.FUnit = CUnitPwrEng[FDispPwrEng];
    FDesign = FlegDesi[FDispPwrEng == diEnergy ? desEng : desPwr];
}

void TMviGraphLoadPredict::SetInterPoints(int32_t Secs)
{
    // A length that is not in the table leaves FLoadInter alone, and the rest of the method then
    // applies the previous length again.
    for (size_t i = 0; i < CLoadInter.size(); ++i)
        if (CLoadInter[i] == Secs) FLoadInter = TLoadInter(i);
    DerivedOfInterval();
    FInterPoints = CLoadInter[FLoadInter] / 3;
    // Both curves must have FInterPoints slots, because other methods index them with the same
    // counter. Resizing keeps the readings that still fit and fills new slots with 0.
    FCurrInter.resize(size_t(FInterPoints), 0.0f);
    FLastInter.resize(size_t(FInterPoints), 0.0f);
    // A shorter interval keeps the newest slot inside it: no slots left would leave no trend and no allowance.
    FaktIndex = std::min(FaktIndex, FInterPoints - 1);
}

void TMviGraphLoadPredict::SetDispPwrEng(TDispPwrEng Val)
{
    FDispPwrEng = Val;
    DerivedOfInterval();
    BildToMonitor();
}

void TMviGraphLoadPredict::SetLockTime(int32_t Secs)
{
    // Between one minute and half the interval: at 900 s a request for 600 becomes 450, which is
    // slot index 150. The inner max keeps the bounds in order when half the interval is shorter
    // than 60 s.
    FLockTime = std::clamp(Secs, 60, std::max(60, CLoadInter[FLoadInter] / 2));
    FLockIndex = FLockTime / 3;
}

void TMviGraphLoadPredict::SetEnergyWarning(double Val)
{
    // Written as a negated condition so that NaN is refused too, since each comparison with it is
    // false. The upper bound matters because NewInterval passes the limits on as floats.
    if (!(Val >= 1 && Val <= FLT_MAX)) return;
    FLimEngWarni = Val;
    BildToMonitor();
}

void TMviGraphLoadPredict::SetEnergyAlert(double Val)
{
    if (!(Val >= 1 && Val <= FLT_MAX)) return;
    FLimEngAlert = Val;
    // The axis maximum follows the alert limit in display units. A warning limit does not move the
    // axis.
    SetYMax(RoundUp(Val * FPwrFact));
    BildToMonitor();
}

void TMviGraphLoadPredict::SetYMin(double v)
{
    FYMin = v;
    BildToMonitor();
}

void TMviGraphLoadPredict::SetYMax(double v)
{
    FYMax = v;
    BildToMonitor();
}

void TMviGraphLoadPredict::SetBGDrei(TColor c)
{
    FColBGDrei = c;
    BildToMonitor();
}

void TMviGraphLoadPredict::SetBGInfo(TColor c)
{
    FColBGInfo = c;
    BildToMonitor();
}

void TMviGraphLoadPredict::NewInterval(bool Clear)
{
    // The handler is called before anything is reset, so at that moment the object still holds the
    // finished interval.
    if (OnInterChangeEvt) OnInterChangeEvt(this, float(FLimEngWarni), float(FLimEngAlert));
    // -1 means that no slot is filled yet; NewEnergyValue then starts filling at slot 0.
    FaktIndex = -1;
    for (size_t j = 0; j < FCurrInter.size(); ++j) {
        // With Clear the finished interval is discarded and not kept as the comparison curve.
        FLastInter[j] = Clear ? 0.0f : FCurrInter[j];
        FCurrInter[j] = 0;
    }
    BildToMonitor();
}

void TMviGraphLoadPredict::NewEnergyValue(TDateTime DT, TDateTime MaxDT, int32_t Idx, bool First, double EngCurr,
                                          double EngTrend, double EngMonthMax, bool RelWar, bool RelAlt)
{
    // Both checks come before the first assignment, so a refused reading leaves the previous state
    // complete.
    if (Idx < 0 || Idx >= FInterPoints) return;
    // Slots and the threshold state hold 32-bit floats; a value they cannot hold would turn the trend and
    // the figures into NaN.
    if (!LoadFitsSingle(EngCurr) || !LoadFitsSingle(EngTrend) || !std::isfinite(EngMonthMax)) return;
    FStartInter = DT;
    FMaxDT = MaxDT;
    FEngCurrent = EngCurr;
    FEngTrendMvi = EngTrend;
    FEngMonthMax = EngMonthMax;
    FRelStatWar = RelWar;
    FRelStatAlt = RelAlt;
    const double top = std::max(EngCurr * FPwrFact, EngTrend * FPwrFact);
    // Readings only raise the axis here, never lower it. The field is set directly because the
    // redraw follows at the end of the method.
    if (top > FYMax) FYMax = RoundUp(top);
    // The first reading is written to its own slot only, without filling the slots before it, and
    // the comparison curve is emptied.
    if (First) {
        FCurrInter[size_t(Idx)] = float(EngCurr);
        std::fill(FLastInter.begin(), FLastInter.end(), 0.0f);
    } else {
        // Slots skipped since the last reading take the new value: with FaktIndex 10 and Idx 13,
        // slots 11 to 13 are all written. Without this the curve would drop to zero in the gap.
        for (int32_t j = FaktIndex + 1; j <= Idx; ++j) FCurrInter[size_t(j)] = float(EngCurr);
    }
    FaktIndex = Idx;
    BildToMonitor();
}

void TMviGraphLoadPredict::ResetDreieck()
{
    // FaktIndex and the current figures stay as they are. The zeroed curves vanish from the
    // picture because DrawCurve skips a curve without a positive value.
    std::fill(FCurrInter.begin(), FCurrInter.end(), 0.0f);
    std::fill(FLastInter.begin(), FLastInter.end(), 0.0f);
    BildToMonitor();
}

std::string TMviGraphLoadPredict::GetCorrPwr(float Val) const
{
    // Undoes the display factor; in power mode the result is also multiplied by 1000. At 900 s a
    // displayed 1000 becomes 1000 / 4 * 1000 = 250000. ConvertToEnergy goes the opposite way.
    double v = Val / FPwrFact;
    if (FDispPwrEng == diPower) v *= 1000;
    // device program text: a "," would split the program's token list
    return FloatToStr(v, FGlobal.FS);
}

float TMviGraphLoadPredict::ConvertToEnergy(const std::string& Txt) const
{
    // The reverse of GetCorrPwr, so despite its name it returns the displayed quantity: in power
    // mode at 900 s, "250000" gives 250 * 4 = 1000.
    double v = PasStrToFlt(Txt, 10);
    if (FDispPwrEng == diPower) v /= 1000;
    return float(v * FPwrFact);
}

// Classifies the state, plays the sound, stores the state in FThreshViola and returns the curve
// colour. ZeichneBild calls it while painting, so all of this happens with the repaint and not
// when a reading arrives.
TColor TMviGraphLoadPredict::ProtokollBySound()
{
    TExeedThresh st = exNo;
    if (FaktIndex > FLockIndex) {
        // Magnitudes are compared, so negative energy counts as well. The order sets the priority:
        // a value already exceeded outranks a trend, and within each the alert outranks the
        // warning.
        const float a = float(std::fabs(FEngCurrent)), b = float(std::fabs(FEngTrendMvi));
        if (a > FLimEngAlert) st = exValExStage2;
        else if (a > FLimEngWarni) st = exValExStage1;
        else if (b > FLimEngAlert) st = exTrendExStage2;
        else if (b > FLimEngWarni) st = exTrendExStage1;
    }
    // Only the two alert states have a sound; a crossed warning limit shows in the colour alone.
    if (FWarnton && FPlayer) {
        if (st == exTrendExStage2) FPlayer->Play(FTrendSound);
        else if (st == exValExStage2) FPlayer->Play(FBezugSound);
    }
    FThreshViola = st;
    return CSectCol[3 + size_t(st)];
}

// Fits a least-squares slope through the newest FLockIndex + 1 slots and continues from the newest
// reading, not from the fitted line. For readings 10, 12, 14 in slots 0 to 2 the slope is (3 * 40
// - 36 * 3) / 6 = 2, and with 300 slots the result is 14 + 2 * 298 = 610.
double TMviGraphLoadPredict::RechneRegression() const
{
    const int32_t n = FaktIndex, L = FLockIndex, N = FInterPoints;
    if (n < 0 || n >= N) return 0;
    double k = 0, Sx = 0, Sy = 0, Sxy = 0, Sxx = 0;
    // Early in the interval the window is cut off at slot 0 and holds fewer points.
    for (int32_t j = std::max(0, n - L); j <= n; ++j) {
        const double c = FCurrInter[size_t(j)];
        k += 1;
        Sx += j;
        Sy += c;
        Sxy += j * c;
        Sxx += double(j) * j;
    }
    const float den = float(k * Sxx - Sx * Sx);
    // a single point has no slope
    const double slope = den != 0 ? (k * Sxy - Sy * Sx) / den : 0;
    return FCurrInter[size_t(n)] + slope * (N - n);
}

double TMviGraphLoadPredict::CalcFloatAvg() const
{
    const int32_t n = FaktIndex, L = FLockIndex, N = FInterPoints;
    // When the window does not reach back far enough, the newest reading stands as the forecast;
    // without a filled slot the result is 0.
    if (n < 0 || n >= N || L <= 0 || n - L < 0) return n >= 0 && n < N ? FCurrInter[size_t(n)] : 0;
    const double c = FCurrInter[size_t(n)];
    // The slope comes from the two ends of the window alone. With 50 in slot 100, 40 in slot 80
    // and 300 slots: 50 + 10 / 20 * 200 = 150.
    return c + (c - FCurrInter[size_t(n - L)]) / L * (N - n);
}

double TMviGraphLoadPredict::CalcTrend() const
{
    switch (FTrendCalc) {
    case reLinear:
        // Assumes the average rise per slot so far goes on: 50 at slot 100 of 300 gives 50 + 0.5 *
        // 200 = 150. At slot 0 there is nothing to divide by, so the reading itself is returned.
        return FaktIndex > 0 ? FEngCurrent + FEngCurrent / FaktIndex * (FInterPoints - FaktIndex) : FEngCurrent;
    case reFltAvg: return CalcFloatAvg();
    case reRegression: return RechneRegression();
    default: return FEngTrendMvi;
    }
}

std::string TMviGraphLoadPredict::ClipText() const
{
    TClipLst SL;
    // One line per slot with the last interval on the left and the current one on the right, as
    // stored energy and not in display units. Slots not reached yet are included.
    for (int32_t j = 0; j < FInterPoints; ++j) {
        std::string a = FloatToStr(FLastInter[size_t(j)], UserFormatSettings());
        std::string b = FloatToStr(FCurrInter[size_t(j)], UserFormatSettings());
        SL.Add(a + CTab + b);
    }
    return SL.CopyToStr();
}

void TMviGraphLoadPredict::DataToClip()
{
    TClipLst SL;
    SL.Add(ClipText());
    SL.CopyToClip();
}

void TMviGraphLoadPredict::MouseUpPnt(TSender, const TPoint& P)
{
    const QPoint q(P.X, P.Y);
    // Each click moves the maximum by a tenth of the axis span before rounding: an axis of 0 to
    // 2000 goes to 2200 or 1800. The areas are those of the last drawing that got as far as the
    // buttons.
    if (FUpRegi.contains(q)) SetYMax(RoundUp(FYMax + 0.1 * (FYMax - FYMin)));
    else if (FDownRegi.contains(q)) SetYMax(RoundDown(FYMax - 0.1 * (FYMax - FYMin)));
}

void TMviGraphLoadPredict::DrawCurve(TMvCanvas& Can, const std::vector<float>& Vals, int32_t Last, TColor Col,
                                     const QRect& P)
{
    Last = std::min(Last, int32_t(Vals.size()) - 1);
    if (Last < 0) return;
    bool any = false;
    // A curve without a positive reading is left out altogether.
    for (int32_t j = 0; j <= Last; ++j) any = any || Vals[size_t(j)] > 0;
    if (!any) return;
    std::vector<QPoint> pts;
    pts.emplace_back(P.left(), P.bottom());
    // A reading is plotted at the end of its 3 seconds, so slot 0 stands at 3 s; the polygon
    // starts and ends on the base line.
    for (int32_t j = 0; j < Last; ++j)
        pts.emplace_back(FXXNorm.YNorm(3.0 * (j + 1)), FYYNorm.YNorm(Vals[size_t(j)] * FPwrFact));
    pts.emplace_back(FXXNorm.YNorm(3.0 * Last), P.bottom());
    Can.Pen = TMvPen{Col, 1, psSolid};
    Can.Brush = TMvBrush{Col, bsSolid};
    Can.Polygon(pts);
}

bool TMviGraphLoadPredict::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    GraphBasics(Can, Print);
    Can.FillRect(RR);
    const int Fz = Can.Font.Size;
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cx = ext.width(), cy = ext.height();
    Can.Font.Size = Fz - 1;
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush = TMvBrush{FColBGInfo, bsSolid};
    const QRect G(QPoint(cx, cy), QPoint(RR.right() + 1 - 2 * cx - 1, RR.bottom() + 1 - cy - 1));
    Can.Rectangle(G);
    // Leaves ten character widths on the right for the scale, and six text lines below for the
    // times and the rows of figures.
    const QRect P = QRect(QPoint(G.left(), G.top()), QPoint(G.right() - 10 * cx, G.bottom() - 6 * cy)).adjusted(1, 1, -1, -1);
    if (P.width() < 4 || P.height() < 4) return true;
    Can.Brush = TMvBrush{FColBGDrei, bsSolid};
    // The axis runs in seconds, not slots, which is why slot numbers are multiplied by 3
    // elsewhere. Both norms must be set before the first YNorm call below.
    FXXNorm.SetSclMinMax(0, FInterPoints * 3.0, P.left(), P.width());
    FYYNorm.SetSclMinMax(FYMin, FYMax, P.bottom(), P.height());
    const int yWarn = FYYNorm.YNorm(FLimEngWarni * FPwrFact), yAlert = FYYNorm.YNorm(FLimEngAlert * FPwrFact);
    const TColor cWarn = RGB(173, 255, 47), cMid = RGB(152, 251, 152), cAlert = RGB(250, 128, 114);
    Can.Brush = TMvBrush{cWarn, bsSolid};
    // Three bands from the bottom up: below the warning, between the limits, above the alert. The
    // smaller y is the higher value.
    Can.FillRect(QRect(QPoint(P.left(), yWarn), QPoint(P.right(), P.bottom())));
    Can.Brush = TMvBrush{cMid, bsSolid};
    Can.FillRect(QRect(QPoint(P.left(), yAlert), QPoint(P.right(), yWarn)));
    Can.Brush = TMvBrush{cAlert, bsSolid};
    Can.FillRect(QRect(QPoint(P.left(), P.top()), QPoint(P.right(), yAlert)));
    Can.Line(P.left(), P.bottom() + 1, P.right(), P.bottom() + 1);
    const std::string warnTxt = FYYNorm.TextUntAt(FLimEngWarni * FPwrFact);
    const std::string alertTxt = FYYNorm.TextUntAt(FLimEngAlert * FPwrFact);
    // The warning label hangs below its line and the alert label stands above its own, so they
    // stay apart even when the limits are close.
    TextOutput(Can, P.left() + cx, yWarn + 1, ToQ(fmt::sprintf(" %s=%s ", FlegDesi[desWarn], warnTxt)), Fz - 1, clBlack,
               alLeft, false, true);
    TextOutput(Can, P.left() + cx, yAlert - cy, ToQ(fmt::sprintf(" %s=%s ", FlegDesi[desAlert], alertTxt)), Fz - 1,
               clBlack, alLeft, false, true);
    Can.Font.Size = Fz;
    // Besides skipping an empty curve, this guarantees FaktIndex > 0 for the average in the
    // figures, which divides by it.
    if (FLockDisp || FaktIndex <= 0) return true;

    const int32_t R = FInterPoints - FaktIndex;
    // What is left up to each limit is spread over the remaining slots: with a limit of 1400, a
    // reading of 1000 and 200 slots left, the allowance is 400 / 200 = 2 per slot.
    const double restWarn = FLimEngWarni - FEngCurrent, restAlert = FLimEngAlert - FEngCurrent;
    // no margin or no slot left: no allowance (shown as missing)
    const double allowWarn = restWarn > 0 && R > 0 ? restWarn / R : std::nan("");
    const double allowAlert = restAlert > 0 && R > 0 ? restAlert / R : std::nan("");
    // The last interval goes first, so the current one is painted over it.
    DrawCurve(Can, FLastInter, FInterPoints - 1, clSilver, P);
    DrawCurve(Can, FCurrInter, FaktIndex, ProtokollBySound(), P);

    // grid and scale
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Font.Color = clBlack;
    const int y0 = P.bottom() + cy / 4;
    Can.TextOut(P.left(), y0, ToQ(LoadTimeText(FStartInter)));
    // A TDateTime counts days, so the seconds are divided by SecsPerDay.
    const QString endTxt = ToQ(LoadTimeText(FStartInter + FInterPoints * 3.0 / SecsPerDay));
    Can.TextOut(P.right() - Can.TextWidth(endTxt), y0, endTxt);
    Can.Pen = LightDotLine();
    const int32_t d = CXXGridNum[FLoadInter];
    // Whole seconds between the lines: 900 s in three parts gives lines at 300 and 600 s. The
    // interval's ends already have their time labels.
    const int32_t step = RoundHalfEven(FInterPoints * 3.0 / d);
    for (int32_t i = 1; i < d; ++i) {
        const int x = FXXNorm.YNorm(double(i) * step);
        Can.Line(x, P.top(), x, P.bottom());
        Can.TextOut(x - cy / 2, y0, ToQ(LoadTimeText(FStartInter + double(i) * step / SecsPerDay)));
    }
    for (int32_t i = 0; i < FYYNorm.SclCnt(); ++i) {
        const double v = FYYNorm.ScaleAt(i);
        const int y = FYYNorm.YNorm(v);
        Can.Line(P.left(), y, P.right(), y);
        Can.TextOut(P.right() + cx, y - cy / 2, ToQ(FYYNorm.TextUntAt(v)));
    }
    const QString unit = ToQ(FYYNorm.CompleteUnit());
    Can.TextOut(G.right() - cx - Can.TextWidth(unit), P.top(), unit);
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    const int xLock = FXXNorm.YNorm(FLockTime);
    Can.Line(xLock, P.top(), xLock, P.bottom());
    // the lock label in the pen colour: in the background colour it would not show
    TextOutput(Can, xLock - cy / 2, P.top() + 1, ToQ(fmt::sprintf(" Lock=%d%s ", FLockTime, CSec)), Fz - 1, FColPen,
               alLeft, false, true);
    const int h = int(std::trunc(1.2 * cy));
    // The areas are stored for the mouse handler, with the up button directly above the down
    // button. The visible button is drawn one pixel smaller on each side.
    FUpRegi = QRect(QPoint(G.right() - 2 * cx, G.top() + h), QPoint(G.right() - cx / 3, G.top() + 2 * h));
    FDownRegi = QRect(QPoint(G.right() - 2 * cx, G.top() + 2 * h), QPoint(G.right() - cx / 3, G.top() + 3 * h));
    for (bool up : {true, false}) {
        const QRect b = (up ? FUpRegi : FDownRegi).adjusted(1, 1, -1, -1);
        Can.Pen = TMvPen{CheckSysCol(clBtnShadow), 1, psSolid};
        Can.Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
        Can.Rectangle(b);
        const QRect t = b.adjusted(2, 2, -2, -2);
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        Can.Brush = TMvBrush{FColPen, bsSolid};
        if (up) {
            const QPoint tri[] = {t.bottomLeft(), {t.center().x(), t.top()}, t.bottomRight()};
            Can.Polygon(tri);
        } else {
            const QPoint tri[] = {t.topLeft(), t.topRight(), {t.center().x(), t.bottom()}};
            Can.Polygon(tri);
        }
    }

    if (FaktIndex > FLockIndex) {
        FEngTrendInt = CalcTrend();
        // The device's trend decides the colour of both trend labels, also of the one calculated
        // here.
        const TColor tc = std::fabs(FEngTrendMvi) < std::fabs(FLimEngWarni)   ? FGlobal.GetColorList(2)
                          : std::fabs(FEngTrendMvi) < std::fabs(FLimEngAlert) ? FGlobal.GetColorList(1)
                                                                               : FGlobal.GetColorRed();
        std::optional<int> mviY;
        // A trend of no more than a tenth of the alert limit gets no line or label; the same holds
        // for the calculated trend below.
        if (FEngTrendMvi > FLimEngAlert / 10) {
            const int y = FYYNorm.YNorm(FEngTrendMvi * FPwrFact);
            mviY = y;
            Can.Pen = TMvPen{clWhite, FLnWidFac, psSolid};
            Can.Line(P.left(), y, P.right(), y);
            TextOutput(Can, P.right() - cx, y,
                       ToQ(fmt::sprintf(" %s [Mvi]=%s", FDesign, FYYNorm.TextUntAt(FEngTrendMvi * FPwrFact))), Fz - 1,
                       tc, alRight, false, true);
        }
        if (FEngTrendInt > FLimEngAlert / 10) {
            const int y = FYYNorm.YNorm(FEngTrendInt * FPwrFact);
            Can.Pen = TMvPen{tc, FLnWidFac, psSolid};
            Can.Line(P.left(), y, P.right(), y);
            // beside the device's trend at (nearly) the same height, this label stands above its line
            int top = y;
            // The text height is measured in the label's smaller font. With a height of 12, the
            // device line at y = 100 and this one at 105, the label moves up to 93.
            if (mviY) {
                const int keep = Can.Font.Size;
                Can.Font.Size = Fz - 1;
                const int th = Can.TextHeight(QStringLiteral("#"));
                Can.Font.Size = keep;
                if (std::abs(*mviY - y) < th) top = y - th;
            }
            TextOutput(Can, P.right() + cx, top,
                       ToQ(fmt::sprintf(" %s [%s]=%s", FDesign, CTrendCalc[FTrendCalc],
                                        FYYNorm.TextUntAt(FEngTrendInt * FPwrFact))),
                       Fz - 1, tc, alRight, false, true);
        }
    }

    if (FLimEngWarni > 0 && FLimEngAlert > 0) {
        Can.Brush = TMvBrush{FColBGInfo, bsSolid};
        Can.Font.Color = clBlack;
        // Takes an energy and shows it in the displayed quantity; a value that is not finite
        // becomes the missing mark.
        auto V = [this](double v) { return std::isfinite(v) ? FYYNorm.TextUntAt(v * FPwrFact) : std::string(CLoadNoFigure); };
        auto A = [this](double v) { return AllowText(v); };
        auto perc = [](double a, double b) {
            return "[" + (b > 0 ? FltToStrShrt(a / b * 100, ap2, "%") : std::string(CLoadNoFigure)) + "]";
        };
        // k counts text lines below the plot. The column width depends on the number of entries:
        // at a width of 600, five entries are 120 pixels apart and six are 100.
        auto line = [&](double k, const std::vector<std::string>& cols) {
            const int w = int(std::trunc(double(P.width()) / cols.size()));
            const int top = P.bottom() + RoundHalfEven(k * cy);
            for (size_t i = 0; i < cols.size(); ++i) Can.TextOut(P.left() + cx + int(i) * w, top, ToQ(cols[i]));
        };
        line(1.65, {FDesign, V(FEngCurrent), fmt::sprintf("[%d/%d]", FaktIndex, FInterPoints),
                    FlegDesi[desTrend] + V(FEngTrendMvi), FlegDesi[desAvg] + V(FEngCurrent / FaktIndex)});
        line(2.75, {FlegDesi[desWarn], V(FLimEngWarni), perc(FEngCurrent, FLimEngWarni), FlegDesi[desRest] + V(restWarn),
                    FlegDesi[desAllow] + A(allowWarn),
                    std::string("RELAY=") + CLoadOffOn[FRelStatWar]});
        line(3.85, {FlegDesi[desAlert], V(FLimEngAlert), perc(FEngCurrent, FLimEngAlert),
                    FlegDesi[desRest] + V(restAlert),
                    FlegDesi[desAllow] + A(allowAlert),
                    std::string("RELAY=") + CLoadOffOn[FRelStatAlt]});
        // The empty entries make up six columns, so this row lines up with the two limit rows
        // above.
        line(4.95, {FlegDesi[desMax], LoadTimeText(FMaxDT), V(FEngMonthMax), "", "", ""});
    }
    return true;
}

std::string TMviGraphLoadPredict::AllowText(double v) const
{
    // ZeichneBild passes NaN when the limit is already reached or no slot is left.
    if (!std::isfinite(v)) return std::string(CLoadNoFigure);
    // an allowance per slot is small beside the axis: in its own unit prefix, so that it never reads 0
    const double x = v * FPwrFact;
    return FltToStrShrt(x, ap2, AutoBaseUnit(x), FYYNorm.FUnit);
}

} // namespace mv

#include "moc_MviGraphLoadPredict.cpp"
