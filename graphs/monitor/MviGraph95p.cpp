/*
 * Paints a bar chart of harmonics, interharmonics or frequency bands, where each phase has its 95
 * % value and its maximum in front of the limit of that order. SetDefDisp has to come first,
 * because it clears limits, values and phases and fixes the order range that the other methods
 * loop over. The setters for limits, values and fundamentals only store. HrmCalculate then derives
 * the shown values and the axis end from them, and SetHarmVolt, SetHarmCurr and SetNormalization
 * run it before they repaint. ZeichneBild leaves behind the column rectangles in which MouseUpPnt
 * looks up a click.
 */
#include "MviGraph95p.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"
#include "MyItemList.h"
#include "SysVisuTable.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

TMviGraph95p::TMviGraph95p(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
}

// Starts a display from nothing: limits, values, fundamentals and the phase set of the previous
// one are dropped, so callers must set them again afterwards. The limit setters test FDefDisp,
// hence limits handed over before this call are lost or refused.
void TMviGraph95p::SetDefDisp(TDefDisp95p Disp)
{
    FLimitMax = 0;
    FNormalize = false;
    FLimit.fill(0);
    FBaseOszi.fill(0);
    for (auto* a : {&FHrmMax, &FHrm95p, &FHrm50p})
        for (THrm& h : *a) h.fill(0);
    FPhaseSet = {};
    FDefDisp = Disp;
    const bool curr = CDefDispCurrHrm.Contains(Disp);
    FYSymb = curr ? "I" : "U";
    FYYNorm.FUnit = Disp == p95UFB ? "V" : std::string(1, CCurHrmUnt[curr ? 1 : 0]);
    // Sets the order range together with one limit for all of it. Orders outside the range keep
    // the 0 from the fill above.
    const auto constLimit = [&](int first, int last, float v) {
        FHrmStartIdx = first;
        FHrmStopIdx = last;
        for (int j = first; j <= last; ++j) FLimit[static_cast<size_t>(j)] = v;
        FLimitMax = v;
        FLimitDesign = "Const=" + FltToStrShrt(v, "%");
    };
    switch (Disp) {
    case p95UHrm:
        FHrmStartIdx = 0;
        FHrmStopIdx = 50;
        FLimit = CDefHrms;
        FLimitDesign = "TEMPLATE";
        FLimitMax = *std::max_element(FLimit.begin(), FLimit.end());
        for (int j = 0; j <= 50; ++j) FHrmTxt[static_cast<size_t>(j)] = fmt::sprintf("H%d", j);
        break;
    case p95IHrm:
        constLimit(0, 50, 1);
        for (int j = 0; j <= 50; ++j) FHrmTxt[static_cast<size_t>(j)] = fmt::sprintf("H%d", j);
        break;
    case p95UIHrm:
    case p95IIHrm:
        constLimit(0, 49, 0.2F);
        // The index is the lower neighbouring order, so index 3 is labelled IH3.5. This is why the
        // range ends at 49.
        for (int j = 0; j <= 49; ++j) FHrmTxt[static_cast<size_t>(j)] = fmt::sprintf("IH%d.5", j);
        break;
    case p95UFB:
    case p95IFB:
        constLimit(1, 35, 0.8F);
        for (int j = 1; j <= 35; ++j) FHrmTxt[static_cast<size_t>(j)] = FltToStrShrt(CalcFBFrequency(j), ap1, baKilo, "Hz");
        break;
    }
    // Order 5 is preselected for the legend; it lies inside each of the ranges 0..50, 0..49 and
    // 1..35.
    FHrmActIdx = std::clamp(5, FHrmStartIdx, FHrmStopIdx);
}

void TMviGraph95p::SetHarmTxt(int32_t Order, const std::string& Txt)
{
    if (ValidOrder(Order)) FHrmTxt[static_cast<size_t>(Order)] = Txt;
}

// Accepted only for the two displays of whole harmonics. Entries 0 and 1 of Limits are ignored and
// set to 0, since a limit applies from order 2 on; FLimitMax is rebuilt from the rest because the
// axis depends on it.
void TMviGraph95p::SetHrmLimit(const std::string& Design, const THrm& Limits)
{
    if (FDefDisp != p95UHrm && FDefDisp != p95IHrm) return;
    FLimitDesign = Design;
    FLimit[0] = FLimit[1] = 0;
    FLimitMax = 0;
    for (size_t j = 2; j <= 50; ++j) {
        FLimit[j] = Limits[j];
        FLimitMax = std::max(FLimitMax, Limits[j]);
    }
}

void TMviGraph95p::SetFBLimit(const std::array<float, 35>& Limits)
{
    if (FDefDisp != p95UFB) return;
    FLimitMax = 0;
    // Bands count from 1 while the given array counts from 0, so band 1 takes Limits[0] and band
    // 35 takes Limits[34].
    for (size_t b = 1; b <= 35; ++b) {
        FLimit[b] = Limits[b - 1];
        FLimitMax = std::max(FLimitMax, Limits[b - 1]);
    }
}

// Like its two siblings below, it silently ignores an invalid phase or order and does not repaint.
// The value shows up only after the next HrmCalculate.
void TMviGraph95p::SetHrmVal100p(TGridPhase Ph, int32_t Order, float Val)
{
    if (ValidPhase(Ph) && ValidOrder(Order)) FHrmMax[PhIdx(Ph)][static_cast<size_t>(Order)] = Val;
}
void TMviGraph95p::SetHrmVal95p(TGridPhase Ph, int32_t Order, float Val)
{
    if (ValidPhase(Ph) && ValidOrder(Order)) FHrm95p[PhIdx(Ph)][static_cast<size_t>(Order)] = Val;
}
void TMviGraph95p::SetHrmVal50p(TGridPhase Ph, int32_t Order, float Val)
{
    if (ValidPhase(Ph) && ValidOrder(Order)) FHrm50p[PhIdx(Ph)][static_cast<size_t>(Order)] = Val;
}

// Also registers the phase: calculation, painting, legend and clipboard text loop over FPhaseSet,
// so a phase without this call stays invisible even if it has harmonic values. A fundamental of 0
// still registers it.
void TMviGraph95p::SetBaseOszi(TGridPhase Ph, float Val)
{
    if (!ValidPhase(Ph)) return;
    FBaseOszi[PhIdx(Ph)] = Val;
    FPhaseSet.Include(Ph);
}

void TMviGraph95p::SetHarmVolt(THrmVoltDisp Disp)
{
    // Choosing a voltage unit leaves the normalised view; SetHarmCurr keeps it as it is.
    FNormalize = false;
    FHrmVoltDisp = Disp;
    HrmCalculate();
    BildToMonitor();
}

void TMviGraph95p::SetHarmCurr(THrmCurrDisp Disp)
{
    FHrmCurrDisp = Disp;
    HrmCalculate();
    BildToMonitor();
}

void TMviGraph95p::SetNormalization(bool Norm)
{
    // A request for normalising is dropped for display kinds outside CDefDispNormal, so the flag
    // can be true only where the view is permitted.
    FNormalize = Norm && CDefDispNormal.Contains(FDefDisp);
    HrmCalculate();
    BildToMonitor();
}

// Fills FVVMax and FVV95p in the chosen unit and sets FMaxScale. Voltage harmonics are stored in
// percent and converted for volts; voltage bands are stored in volts and currents in amperes, and
// those are converted for percent.
void TMviGraph95p::HrmCalculate()
{
    float mx = FLimitMax;
    float sum = 0;
    int cnt = 0;
    // Only positive fundamentals enter the mean: 230, 232 and 0 give 231, not 154. Without any,
    // the mean is 0 and no division takes place.
    for (TGridPhase p : FPhaseSet)
        if (FBaseOszi[PhIdx(p)] > 0) sum += FBaseOszi[PhIdx(p)], ++cnt;
    FBaseOsziAvg = cnt ? sum / cnt : 0;
    // every display starts from the values as given; phases without a fundamental keep them
    FVVMax = FHrmMax;
    FVV95p = FHrm95p;
    // Reads the stored values and writes the shown ones, so switching units back and forth never
    // converts a value twice. Only the maxima raise mx, not the 95 % values.
    const auto convert = [&](TGridPhase p, int from, int to, float ref, bool toPerc) {
        const size_t i = PhIdx(p);
        for (int j = from; j <= to; ++j) {
            const auto u = static_cast<size_t>(j);
            FVVMax[i][u] = toPerc ? ValToPerc(FHrmMax[i][u], ref) : PercToVal(FHrmMax[i][u], ref);
            FVV95p[i][u] = toPerc ? ValToPerc(FHrm95p[i][u], ref) : PercToVal(FHrm95p[i][u], ref);
            mx = std::max(mx, FVVMax[i][u]);
        }
    };
    const auto maxOver = [&](int from, int to) {
        for (TGridPhase p : FPhaseSet)
            for (int j = from; j <= to; ++j) mx = std::max(mx, FVVMax[PhIdx(p)][static_cast<size_t>(j)]);
    };
    switch (FDefDisp) {
    case p95UHrm:
    case p95UIHrm:
        if (FHrmVoltDisp == hvVolt) {
            FYYNorm.FUnit = "V";
            // The axis must at least reach the largest limit, expressed in volts: 6 % at a mean of
            // 230 V gives 13.8 V. For whole harmonics the conversion starts at order 2, so that
            // orders 0 and 1 do not stretch the axis.
            mx = PercToVal(FLimitMax, FBaseOsziAvg);
            for (TGridPhase p : FPhaseSet)
                if (FBaseOszi[PhIdx(p)] > 0) convert(p, FDefDisp == p95UHrm ? 2 : 0, 50, FBaseOszi[PhIdx(p)], false);
        } else {
            FYYNorm.FUnit = "%";
            mx = FDefDisp == p95UHrm ? 10.0F : FLimitMax;
            maxOver(2, 50);
        }
        break;
    case p95UFB:
        if (FHrmVoltDisp == hvVolt) {
            FYYNorm.FUnit = "V";
            // Begins 10 % above the limit of band 1: a mean of 230 V and 0.8 % give 2.3 * 0.8 *
            // 1.1 = 2.024 V. Larger values in the bands raise it further.
            mx = FBaseOsziAvg / 100 * FLimit[1] * 1.1F;
            maxOver(1, 35);
        } else {
            FYYNorm.FUnit = "%";
            mx = FLimit[1] * 1.1F;
            for (TGridPhase p : FPhaseSet)
                if (FBaseOszi[PhIdx(p)] > 0) convert(p, 1, 35, FBaseOszi[PhIdx(p)], true);
        }
        break;
    case p95IHrm:
    case p95IIHrm:
    case p95IFB:
        if (FHrmCurrDisp == hcAmpere) {
            FYYNorm.FUnit = "A";
            maxOver(2, 50);
        } else if (FHrmCurrDisp == hcPercBasic) {
            FYYNorm.FUnit = "%";
            for (TGridPhase p : FPhaseSet)
                if (FBaseOszi[PhIdx(p)] > 0) convert(p, 0, 50, FBaseOszi[PhIdx(p)], true);
        } else {
            FYYNorm.FUnit = "%";
            const auto inom = static_cast<float>(FDS.GetINom());
            // Without a nominal current there is no reference, so the values stay as given and the
            // axis end comes from the limit alone.
            if (inom > 0)
                for (TGridPhase p : FPhaseSet) convert(p, 0, 50, inom, true);
        }
        break;
    // An unknown display kind beeps and leaves the previous axis end in place.
    default:
        MyBeepCond(1000, 100, true);
        return;
    }
    // an axis without any positive value (no fundamental, no values) keeps a range of 1
    FMaxScale = mx > 0 ? static_cast<float>(RoundUp(mx)) : 1.0F;
}

bool TMviGraph95p::InPercent() const
{
    return VoltDisp() ? FHrmVoltDisp == hvPercBaseOszi : FHrmCurrDisp != hcAmpere;
}

bool TMviGraph95p::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // A call that arrives while a picture is still being drawn is turned away, since both would
    // work on the same legend list, rectangles and axis.
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    if (!BeginPicture(Can, RR, Print)) return false;
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cx = ext.width(), cy = ext.height();
    FLegendLst.clear();
    const int gl = RR.left() + cx + 10 * cx, gt = RR.top() + static_cast<int>(std::trunc(1.6 * cy));
    const int gr = RR.left() + RR.width() - cx, gb = RR.top() + RR.height() - static_cast<int>(std::trunc(1.6 * cy));
    // QRect corners are inclusive, hence the -1. The paint methods get gr and gb back as left +
    // width and top + height.
    FGraphRect = QRect(QPoint(gl, gt), QPoint(gr - 1, gb - 1));
    const int n = FHrmStopIdx - FHrmStartIdx + 1;
    // Each order gets a slot w; its column is 2 * d wide and holds four phase places of width s,
    // in each of which a bar extends e to both sides. With 51 orders on 1020 pixels, w is 20, d
    // 9.2, s 4.6 and e 1.955.
    const double w = static_cast<double>(gr - gl) / n, d = 0.46 * w, s = d / 2, e = 0.425 * s;
    if (FHrmStopIdx <= 2 || gr <= gl || gb <= gt) return true;
    FYYNorm.SetSclMinMax(0, FMaxScale, gb, gb - gt);
    const int fs = Can.Font.Size;
    float maxFund = 0;
    for (TGridPhase p : FPhaseSet) maxFund = std::max(maxFund, FBaseOszi[PhIdx(p)]);
    for (int j = FHrmStartIdx, k = 0; j <= FHrmStopIdx; ++j, ++k) {
        const auto u = static_cast<size_t>(j);
        const double m = gl + k * w + w / 2;
        // Every second order is labelled to leave room for the text: 1, 3, 5 when the range starts
        // at 0, and 2, 4, 6 when it starts at 1.
        if (k % 2 == 1) {
            const QString lab = ToQ(FHrmTxt[u]);
            TextOutput(Can, RoundHalfEven(m) - Can.TextWidth(lab) / 2, gb, lab, fs, FColPen, alLeft, false, true);
        }
        const QRect R(QPoint(static_cast<int>(std::trunc(m - d)), gt + 1), QPoint(static_cast<int>(std::trunc(m + d)), gb - 1));
        // Kept for MouseUpPnt. The rectangle spans the full height, so a click above a short bar
        // still selects its order, while the gaps between columns select nothing.
        FHrmRect[u] = R;
        if (!FNormalize) {
            // Limits are stored in percent. For volts or amperes they are taken from the largest
            // fundamental of the phases: 5 % of 230 gives 11.5.
            const float lim = InPercent() ? FLimit[u] : FLimit[u] / 100 * maxFund;
            const int top = FYYNorm.YNorm(std::clamp(lim, 0.0F, FMaxScale));
            Can.Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
            if (top < R.bottom()) Can.FillRect(QRect(QPoint(R.left(), top), R.bottomRight()));
        }
        for (TGridPhase p : FPhaseSet) {
            const size_t i = PhIdx(p);
            // The negated comparison also skips NaN, which would pass a test for <= 0.
            if (!(FVVMax[i][u] > 0)) continue;
            const double x = R.left() + (p - 1) * s + s / 2;
            const int l = static_cast<int>(std::trunc(x - e)), r = static_cast<int>(std::trunc(x + e));
            const auto yOf = [&](float v) {
                // In the normalised view the full height is 1.5 times the order's own limit,
                // matching the lines of PaintThresholds. A value of 4 at a limit of 5 reaches 4 /
                // 7.5 = 53.3 % of the height, just where the 80 % line lies (80 / 150).
                return FNormalize ? FYYNorm.YNormMinMax(v, 0, 1.5 * FLimit[u]) : FYYNorm.YNorm(v);
            };
            const int y95 = yOf(FVV95p[i][u]), yMax = yOf(FVVMax[i][u]);
            Can.Brush = TMvBrush{FGlobal.GetColorRed(), bsSolid};
            if (y95 < gb - 1 && r > l) Can.FillRect(QRect(QPoint(l, y95), QPoint(r - 1, gb - 2)));
            Can.Brush.Color = FGlobal.GetColorList(0);
            // The maximum is drawn only as the part standing out above the 95 % bar, so the two
            // colours stack without overlapping.
            if (yMax < y95 && r > l) Can.FillRect(QRect(QPoint(l, yMax), QPoint(r - 1, y95 - 1)));
        }
        Can.Pen = TMvPen{clSilver, 1, psDot};
        const int xs = R.left() + static_cast<int>(std::trunc(w));
        Can.Line(xs, gt, xs, gb);
    }
    if (FNormalize)
        PaintThresholds(Can, cx, cy);
    else
        PaintGrid(Can, RR, cx, cy);
    if (FLegShow) {
        BuildLegend();
        ShowColLegend(Can, Print, QPoint(0, 0), QPoint(gr - cx, gt + cx), tr("Legende"), QString(), FLegendLst, nullptr,
                      nullptr);
    }
    // The frame comes last so that bars and grid lines do not cover it.
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush.Style = bsClear;
    Can.Rectangle(gl, gt, gr, gb);
    return true;
}

void TMviGraph95p::PaintGrid(TMvCanvas& Can, const QRect& RR, int cx, int cy)
{
    const int gl = FGraphRect.left(), gt = FGraphRect.top();
    const int gr = gl + FGraphRect.width(), gb = gt + FGraphRect.height();
    const int fs = Can.Font.Size;
    Can.Brush.Style = bsClear;
    const QString title = ToQ(fmt::sprintf("%s - %s", windowTitle().toStdString(), FSubTitle));
    Can.Font.Size = fs + 1;
    TextOutput(Can, gl + (gr - gl - Can.TextWidth(title)) / 2, RR.top(), title, fs + 1, FColPen, alLeft, false, true);
    Can.Font.Size = fs;
    TextOutput(Can, RR.left() + cx, gt, ToQ(fmt::sprintf("%s [%s]", FYSymb, FYYNorm.CompleteUnit())), fs, FColPen,
               alLeft, false, true);
    TextOutput(Can, gl - cx, gt, ToQ(FYYNorm.TextUntAt(FYYNorm.SclMax())), fs, FColPen, alRight, false, true);
    TextOutput(Can, gl - cx, gb - cy, ToQ(FYYNorm.TextUntAt(FYYNorm.SclMin())), fs, FColPen, alRight, false, true);
    FYYNorm.SetFixed(3);
    Can.Pen = TMvPen{FColPen, FLnWidFac, psDot};
    for (int i = 0; i < FYYNorm.SclCnt(); ++i) {
        const double v = FYYNorm.ScaleAt(i);
        const int y = FYYNorm.YNorm(v);
        Can.Line(gl, y, gr, y);
        TextOutput(Can, gl - cx, y - cy / 2, ToQ(FYYNorm.TextUntAt(v)), fs, FColPen, alRight, false, false);
    }
}

void TMviGraph95p::PaintThresholds(TMvCanvas& Can, int cx, int cy)
{
    const int gl = FGraphRect.left(), gt = FGraphRect.top();
    const int gr = gl + FGraphRect.width(), gb = gt + FGraphRect.height();
    const int H = gb - gt, fs = Can.Font.Size;
    Can.Brush.Style = bsClear;
    // Multiplying before dividing matters in integers, as 100 / 150 alone would be 0. With H = 300
    // the limit line lies 200 pixels above the base. The loop below leaves out 100 because this
    // line already stands for it.
    const int y100 = gb - H * 100 / 150;
    Can.Pen = TMvPen{FGlobal.GetColorRed(), FLnWidFac, psSolid};
    Can.Line(gl, y100, gr, y100);
    TextOutput(Can, gr - cx, y100 + 1,
               ToQ(fmt::sprintf("%s=%s", tr("Grenzwert").toStdString(), FltToStrShrt(100, ap1, "%"))), fs,
               FGlobal.GetColorRed(), alRight, false, true);
    for (int v : {20, 40, 60, 80, 120, 140}) {
        const int y = gb - H * v / 150;
        Can.Pen = TMvPen{FGlobal.GetColorList(0), FLnWidFac, psDot};
        Can.Line(gl, y, gr, y);
        TextOutput(Can, gl - cx, y - cy / 2, ToQ(fmt::sprintf("%.1f %%", static_cast<double>(v))), fs, FColPen, alRight,
                   false, true);
    }
}

// Appends to FLegendLst, which ZeichneBild has emptied beforehand. The limit is given in percent,
// whereas the 95 % and MAX entries use the current unit of the axis.
void TMviGraph95p::BuildLegend()
{
    const auto act = static_cast<size_t>(FHrmActIdx);
    FLegendLst.emplace_back(ToQ("TEMPLATE=" + FLimitDesign), FColBG);
    std::string head = VoltDisp() ? tr(std::string(CHarmVoltTxt[FHrmVoltDisp]).c_str()).toStdString()
                                  : tr(std::string(CHarmCurrTxt[FHrmCurrDisp]).c_str()).toStdString();
    // The replacement follows the translation, because the text with the placeholder is the key
    // for tr. A text without Hx stays unchanged.
    if (const size_t p = head.find("Hx"); p != std::string::npos) head.replace(p, 2, fmt::sprintf("H%d", FHrmActIdx));
    const std::string frq = CDefDispFrqBand.Contains(FDefDisp)
                                ? TDevSetup::GetFBFrqAsStr(FHrmActIdx)
                                : FDS.GetHrmFrqAsStr(FHrmActIdx, CDefDispInterHrm.Contains(FDefDisp));
    FLegendLst.emplace_back(ToQ(fmt::sprintf("%s - %s", head, frq)), FColBG);
    if (VoltDisp())
        FLegendLst.emplace_back(ToQ(fmt::sprintf("%s=%s", tr("Grundschwingung").toStdString(),
                                                 FltToStrShrt(FBaseOsziAvg, ap2, "V"))),
                                clBlack);
    else
        FLegendLst.emplace_back(
            ToQ(fmt::sprintf("%s=%s", tr("Nominal").toStdString(), FltToStrShrt(FDS.GetINom(), ap2, "A"))), FColBG);
    FLegendLst.emplace_back(
        ToQ(fmt::sprintf("%s=%s", tr("Grenzwert").toStdString(), FltToStrShrt(FLimit[act], ap2, "%"))),
        FGlobal.StyleBtnCol);
    const std::string wert = tr("Wert").toStdString();
    for (TGridPhase p : FPhaseSet) {
        const std::string ph(CPhaseTxt[p]);
        FLegendLst.emplace_back(
            ToQ(fmt::sprintf("95%%-%s-%s=%s", wert, ph, FYYNorm.TextUntAt(FVV95p[PhIdx(p)][act]))), FGlobal.GetColorRed());
        FLegendLst.emplace_back(ToQ(fmt::sprintf("MAX-%s-%s=%s", wert, ph, FYYNorm.TextUntAt(FVVMax[PhIdx(p)][act]))),
                                FGlobal.GetColorList(0));
    }
}

// Uses the rectangles of the last painting. The new order is set before repainting, since the
// legend shows its values, and the listener is told last; a click outside the columns changes
// nothing.
void TMviGraph95p::MouseUpPnt(TSender, const TPoint& Pnt)
{
    const QPoint pt(Pnt.X, Pnt.Y);
    for (int j = FHrmStartIdx; j <= FHrmStopIdx; ++j) {
        if (!FHrmRect[static_cast<size_t>(j)].contains(pt)) continue;
        FHrmActIdx = j;
        BildToMonitor();
        if (FShowDetails && OnNotifyEvt) OnNotifyEvt(this);
        return;
    }
}

// Builds a tab-separated table with one row per order. Header and rows loop over the same phase
// set, which keeps the columns aligned; the numbers are those of the last HrmCalculate, in the
// unit then chosen.
std::string TMviGraph95p::DataToClipText() const
{
    TClipLst sl;
    sl.Add(windowTitle().toStdString());
    std::string head = tr("Meßgröße(n)").toStdString();
    for (TGridPhase p : FPhaseSet) head += fmt::sprintf("\t%s-95%%\t%s-MAX", CPhaseTxt[p], CPhaseTxt[p]);
    sl.Add(head);
    for (int j = FHrmStartIdx; j <= FHrmStopIdx; ++j) {
        const auto u = static_cast<size_t>(j);
        std::string line = FHrmTxt[u];
        for (TGridPhase p : FPhaseSet)
            line += fmt::sprintf("\t%.2f\t%.2f", FVV95p[PhIdx(p)][u], FVVMax[PhIdx(p)][u]);
        sl.Add(line);
    }
    return sl.CopyToStr();
}

void TMviGraph95p::DataToClip()
{
    SetClipboardText(DataToClipText());
}

} // namespace mv

#include "moc_MviGraph95p.cpp"
