/*
 * Shows a frequency curve and, below it, the difference between the largest and smallest sample
 * within a sliding window. DoScaling derives the extremes, the list of differences and the number
 * of violations from FFrqLst; ZeichneBild only draws these results, so DoScaling must run again
 * when the samples, FTimeWindow or FAdmisRange change. Both panels share the time axis in FTmNorm.
 * They also share FYYNorm, which YYGrid rescales at each call, so the order of the calls matters.
 */
#include "MviGraphFrequency.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvValueFormat.h"
#include "MviDiagramsCommon.h"

#include <fmt/printf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace mv {

struct TMviGraphFrequency::TFrqPaint {
    TDiagCell C;
};

TMviGraphFrequency::TMviGraphFrequency(QWidget* AOwner) : TMviGraphControl(AOwner) {}

TMviGraphFrequency::~TMviGraphFrequency() = default;

void TMviGraphFrequency::DoScaling()
{
    FViolNum = 0;
    // The start values are the wrong way round on purpose. NaN fails both comparisons, so without
    // any number the maximum stays below the minimum, which ZeichneBild takes as having no curve
    // to scale.
    float frqMax = std::numeric_limits<float>::lowest(), frqMin = std::numeric_limits<float>::max();
    for (const TFrqRec& r : FFrqLst) {
        if (r.Frq > frqMax) frqMax = r.Frq;
        if (r.Frq < frqMin) frqMin = r.Frq;
    }
    FFrqMax = frqMax;
    FFrqMin = frqMin;
    // Starting from the admissible range keeps FDeviMax at or above the limit, so the limit line
    // fits on the lower scale. FDeviTS stays 0 if no window exceeds it.
    FDeviMax = FAdmisRange;
    FDeviTS = 0;
    const size_t n = FFrqLst.size();
    const size_t w = static_cast<size_t>(std::max(FTimeWindow, 0));
    // A window covers w + 1 samples, so n samples give n - w windows: 10 samples with w = 3 give 7
    // windows of 4. Without one full window the list stays empty.
    if (n <= w) {
        FDeviLst.clear();
        return;
    }
    FDeviLst.resize(n - w);  // every record is written below
    // Sliding extremes by two monotonic queues of sample indexes (front: the window's largest or
    // smallest sample), each a ring of a power of two that holds a whole window and one more.
    const size_t cap = std::bit_ceil(w + 2);
    // Head and tail only count upwards, and the mask maps them into the ring: w = 3 gives cap 8
    // and mask 7.
    const size_t mask = cap - 1;
    std::vector<uint32_t> qMax(cap), qMin(cap);
    size_t maxHead = 0, maxTail = 0, minHead = 0, minTail = 0;
    const TFrqRec* s = FFrqLst.data();
    TFrqRec* out = FDeviLst.data();
    // kept in locals, so that the loop does not store them at every window
    const float range = FAdmisRange;
    int32_t viol = 0;
    float deviMax = range;
    int64_t deviTS = 0;
    for (size_t i = 0; i < n; ++i) {
        const float f = s[i].Frq;
        // A new sample first removes those at the back that it equals or exceeds, since they leave
        // the window earlier and can no longer be its maximum. After 50.01 and 49.99, a 50.00
        // drops the 49.99 and the queue holds 50.01 and 50.00. The queue for the minimum works the
        // other way round.
        if (!std::isnan(f)) {  // a missing value is no extreme
            while (maxTail > maxHead && s[qMax[(maxTail - 1) & mask]].Frq <= f) --maxTail;
            qMax[maxTail++ & mask] = static_cast<uint32_t>(i);
            while (minTail > minHead && s[qMin[(minTail - 1) & mask]].Frq >= f) --minTail;
            qMin[minTail++ & mask] = static_cast<uint32_t>(i);
        }
        if (i < w) continue;
        // Oldest sample of the window that ends at i, and also the index of its result.
        const size_t first = i - w;
        // one index at most leaves each queue per step
        if (maxHead < maxTail && qMax[maxHead & mask] < first) ++maxHead;
        if (minHead < minTail && qMin[minHead & mask] < first) ++minHead;
        // Both queues take in the same samples and drop them by the same window, so they are empty
        // together and one test is enough. A window of missing values only counts as spread 0.
        const float spread = maxHead < maxTail ? s[qMax[maxHead & mask]].Frq - s[qMin[minHead & mask]].Frq : 0.0f;
        // The comparison adds 0 or 1; a spread equal to the limit is not a violation.
        viol += spread > range;
        // The result carries the time of the window's last sample.
        out[first] = TFrqRec{s[i].TS, spread};
        // Being strict, the comparison keeps the time of the first window among equal largest
        // ones.
        if (spread > deviMax) {
            deviMax = spread;
            deviTS = s[i].TS;
        }
    }
    FViolNum = viol;
    FDeviMax = deviMax;
    FDeviTS = deviTS;
}

// FTmNorm must be set beforehand. FYYNorm keeps the scale of this call afterwards, and the limit
// line in ZeichneBild relies on that.
void TMviGraphFrequency::YYGrid(TMvCanvas& Can, const TFrqPaint& P, const QRect& R, double Min, double Max,
                                const std::vector<TFrqRec>& Lst)
{
    const TDiagEdges E = TDiagEdges::Of(R);
    FYYNorm.SetSclMinMax(Min, Max, E.B, E.H());
    FYYNorm.SetAftPnt(ap3);
    Can.Pen = LightDotLine();
    DiagForGrid(FYYNorm, [&](double v) {
        const int y = FYYNorm.YNorm(v);
        Can.Line(E.L, y, E.R, y);
        TextOutput(Can, E.L - P.C.cw, y - P.C.ch / 2, ToQ(FYYNorm.TextUntAt(v)), P.C.fs, FColFont, alRight, false,
                   false);
    });
    Can.Pen = DiagPen(FGlobal.GetColorList(0), FLnWidFac, psSolid);
    // a missing value breaks the curve
    bool down = false;
    for (const TFrqRec& r : Lst) {
        if (std::isnan(r.Frq)) {
            down = false;
            continue;
        }
        const int x = FTmNorm.TmNorm(r.TS), y = FYYNorm.YNorm(r.Frq);
        if (down) Can.LineTo(x, y);
        else Can.MoveTo(x, y);
        down = true;
    }
}

bool TMviGraphFrequency::ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd release{FInZeichnen};
    GraphBasics(Can, Print);
    TFrqPaint P{TDiagCell::Of(Can)};
    const TDiagCell& C = P.C;
    const TDiagEdges R = TDiagEdges::Of(Rect);
    TDiagEdges U{R.L + 20 * C.cw, R.T + DiagTrunc(0.9 * C.cw), R.R - C.ch, R.B - DiagTrunc(3.35 * C.ch)};
    if (!U.Valid()) return true;
    TDiagEdges L = U;
    // Of 400 pixels the upper panel takes 240, then follows a gap of 10 and the lower panel gets
    // 150. L was copied before U.B changes, so it keeps the original bottom edge.
    const int h = DiagTrunc(0.6 * U.H());
    U.B = U.T + h;
    L.T = U.T + h + 10;
    const auto panel = [&](const TDiagEdges& E, const QString& title) {
        Can.Pen = DiagPen(FColPen, FLnWidFac, psSolid);
        Can.Brush.Style = bsClear;
        DiagFrame(Can, E);
        Can.Font.Size = C.fs + 2;
        TextOutput(Can, CenterOfTwo(E.L, E.R, Can.TextWidth(title)), E.T + 1, title, C.fs + 2, FGlobal.GetColorList(0),
                   alLeft, false, false);
        Can.Font.Size = C.fs;
    };
    panel(U, QStringLiteral("Verlauf der Frequenz in Hz"));
    panel(L, QStringLiteral("Min-/Max-Differenz im Zeitfenster [Hz]"));
    // Without samples only the frames and titles.
    if (!FFrqLst.empty() && L.Valid()) {
        // The axis runs from the first to the last record, so the list must be in order of time.
        const int64_t t0 = FFrqLst.front().TS;
        // one sample: a second of time axis, so that the norm has a range
        const int64_t t1 = std::max(FFrqLst.back().TS, t0 + 1000000000);
        FTmNorm.SetSclMinMax(t0, t1, U.L, U.W());
        Can.Pen = LightDotLine();
        for (int32_t i = 0; i < FTmNorm.SclCnt(); ++i) {
            const int64_t t = FTmNorm.ScaleTmAt(i);
            if (!FTmNorm.InScale(t)) continue;
            const int x = FTmNorm.TmNorm(t);
            const QString lab = ToQ(FTmNorm.TSasTimeStr(t, false));
            Can.Line(x, U.T, x, L.B);
            TextOutput(Can, x - Can.TextWidth(lab) / 2, L.B + 2, lab, C.fs, FColPen, alLeft, false, false);
        }
        const QRect uq(QPoint(U.L, U.T), QPoint(U.R - 1, U.B - 1)), lq(QPoint(L.L, L.T), QPoint(L.R - 1, L.B - 1));
        if (FFrqMax >= FFrqMin)  // extremes of numbers (DoScaling has run and not all values are missing)
            YYGrid(Can, P, uq, RoundDown(FFrqMin, -2), RoundUp(FFrqMax, -2), FFrqLst);
        const double deviMax = std::isfinite(FDeviMax) ? FDeviMax : 0.0;
        YYGrid(Can, P, lq, 0, RoundUp(deviMax, -2), FDeviLst);
        // the limit line on the lower panel's scale
        const TColor red = FGlobal.GetColorRed();
        // This has to follow the YYGrid call for the lower panel; after the upper one the line
        // would be placed by the frequency scale.
        const int y = FYYNorm.YNorm(std::isfinite(FAdmisRange) ? FAdmisRange : 0.0);
        Can.Pen = DiagPen(red, FLnWidFac, psSolid);
        Can.Line(U.L, y, U.R, y);
        const std::string txt =
            fmt::sprintf("%s=%s", tr("Grenzwert").toStdString(), FltToStrShrt(FAdmisRange, ap3, ba_, "Hz"));
        TextOutput(Can, L.L + C.ch, y - DiagTrunc(1.2 * C.ch), ToQ(txt), C.fs + 2, red, alLeft, false, false);
    }
    Can.Pen = LightDotLine();
    return true;
}

} // namespace mv

#include "moc_MviGraphFrequency.cpp"
