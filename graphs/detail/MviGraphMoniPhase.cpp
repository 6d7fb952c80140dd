/*
 * Turns a list of timestamped per-conductor readings into one picture with a horizontal band per
 * chosen conductor, all on one common value scale. SetTime empties the list and seeds that scale,
 * AddVals widens it, and CalcuExtreme gives it its final limits, so they have to run in this
 * order. SetDispMode computes quantiles and class frequencies in advance, because their painters
 * read only the stored results; curves and heat map work from the records at paint time.
 * ZeichneBild lays out title and plot area and passes control to the painter of the current mode.
 * The painters share FYYNorm and FTmNorm, which hold whatever scale was set last.
 */
#include "MviGraphMoniPhase.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvTblName.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_graphmoniphase_detail {
// QRect::right() is left + width - 1. The painters need the edge just past the last pixel, so that
// neighbouring rectangles meet without a gap.
int PhaseRight(const QRect& r) { return r.left() + r.width(); }
int PhaseBottom(const QRect& r) { return r.top() + r.height(); }
constexpr int64_t CPhaseNsSec = 1000000000;
} // namespace mv_graphmoniphase_detail
using namespace mv_graphmoniphase_detail;

// SetDispMode hands FFrqNum to FillFrequency, so a change here takes effect only at the next
// switch to dmFrequency.
TMviGraphPhase::TMviGraphPhase(QWidget* AOwner) : TMviGraphDetail(AOwner) { FFrqNum = 40; }

TMviGraphPhase::~TMviGraphPhase() = default;

// Starts a new series and goes back to the curve view. The phase set is filtered because PhI(ph)
// indexes arrays of four without a range check; a member beyond N would read and write past their
// end.
void TMviGraphPhase::SetTime(bool Frq, TDateTime DT1, TDateTime DT2, TGridPhaseSet PhaseSet, float Nomi,
                             float MinThresh, float MaxThresh)
{
    FPhaseLst.clear();
    FDispMode = dmCurve;
    FPhaseSet = {};
    for (TGridPhase ph : PhaseSet)
        if (ph >= phL1 && ph <= phN) FPhaseSet.Include(ph);  // the per-conductor arrays end at N
    FTSStart = GraphDateTimeToTS(DT1);
    FTSStop = GraphDateTimeToTS(DT2);
    FNomin = Nomi;
    FFreq = Frq;
    FMinThresh = MinThresh;
    FMaxThresh = MaxThresh;
    // The scale starts inverted where the data are to decide, so that the first value replaces the
    // seed. A lower threshold of zero pins the scale to 0, and a non-zero upper threshold is
    // always inside it: thresholds 0 and 8 start at 0..8, and values can only widen that.
    FMinScl = std::abs(MinThresh) <= 0.00001F ? 0.0 : static_cast<double>(std::numeric_limits<float>::max());
    FMaxScl = std::abs(MaxThresh) > 0.00001F ? static_cast<double>(MaxThresh)
                                              : static_cast<double>(std::numeric_limits<float>::lowest());
}

// Only the chosen conductors widen the scale, though the record keeps all four values. A NaN
// leaves the scale alone, since both std::min and std::max return their first argument when the
// comparison fails.
void TMviGraphPhase::AddVals(const T4PhaseRec& VV)
{
    FPhaseLst.push_back(VV);
    for (TGridPhase ph : FPhaseSet) {
        FMinScl = std::min<double>(FMinScl, VV.VV[PhI(ph)]);
        FMaxScl = std::max<double>(FMaxScl, VV.VV[PhI(ph)]);
    }
}

// Call it after the last AddVals and before any painting or SetDispMode, which read the scale as
// final.
void TMviGraphPhase::CalcuExtreme()
{
    // A frequency with usable thresholds gets a fixed window and ignores the measured extremes:
    // thresholds of 49.5 and 50.5 give 49.4..50.6, which keeps both limit lines just inside the
    // band.
    if (FFreq && FMaxThresh > FMinThresh) {
        FMinScl = FMinThresh - 0.1;
        FMaxScl = FMaxThresh + 0.1;
    } else {
        if (FMinScl > FMaxScl) {  // no value widened the range: the thresholds (or 0..1) give it
            // Without values and with thresholds 207 and 253 the scale becomes 0..253; with both
            // thresholds zero it becomes 0..1. Either way the span stays above zero before
            // rounding.
            FMinScl = std::min(0.0, FMinThresh);
            FMaxScl = FMaxThresh > FMinScl ? FMaxThresh : FMinScl + 1;
        }
        RoundMinMax(FMinScl, FMaxScl, FMinScl, FMaxScl);
    }
}

// The bands are laid out by this count and by the running index k of the painters, not by the
// conductor number: with L1 and N chosen, N is band 1 of 2.
int32_t TMviGraphPhase::PhaseCount() const
{
    int32_t n = 0;
    for (TGridPhase ph : FPhaseSet) (void)ph, ++n;
    return n;
}

// Quantiles and frequencies are snapshots of the records at this moment. Records added later show
// up in those two views only after another call.
void TMviGraphPhase::SetDispMode(TDisplayMode Mode)
{
    FDispMode = Mode;
    if (Mode == dmQuantile || Mode == dmFrequency) {
        for (TGridPhase ph : FPhaseSet) {
            const size_t i = PhI(ph);
            std::vector<float> vals;
            vals.reserve(FPhaseLst.size());
            for (const T4PhaseRec& r : FPhaseLst) vals.push_back(r.VV[i]);
            if (Mode == dmQuantile) {
                TOnePercQuant& q = FQuant[i];
                q.QuaLen = FQuaNum;
                q.Sym = FPhaseSymUnt[i].FSym;
                q.Unt = FPhaseSymUnt[i].FUnt;
                q.Col = CPhaseCol[ph];
                FillQuantiles(q, std::move(vals));
            } else {
                TFrequency& f = FFrequency[i];
                f.Sym = FPhaseSymUnt[i].FSym;
                f.Unt = FPhaseSymUnt[i].FUnt;
                f.Col = CPhaseCol[ph];
                // The classes span the common scale, not the range of this conductor, so that the
                // bands can be compared. CalcuExtreme must therefore have run.
                f.SclMin = static_cast<float>(FMinScl);
                f.SclMax = static_cast<float>(FMaxScl);
                FillFrequency(f, FFrqNum, vals, FAvgVal[i], FStdDev[i]);
            }
        }
    }
    BildToMonitor();
}

// Column titles and row values walk the same FPhaseSet, which keeps them aligned. Cells are
// separated by tabs, and the time is put in single quotes.
std::vector<std::string> TMviGraphPhase::CopyDataLines() const
{
    std::vector<std::string> cols;
    for (TGridPhase ph : FPhaseSet) cols.push_back(GetGridPhaseNam(ph));
    return CopyLines(cols, FYYNorm->CompleteUnit(), [this](std::vector<std::string>& sl) {
        for (const T4PhaseRec& r : FPhaseLst) {  // every record, the first included
            std::string s = "'" + TMvTimeProgs::NovaTS_to_Str(r.TS) + "'";
            for (TGridPhase ph : FPhaseSet) s += "\t" + FloatToStr(r.VV[PhI(ph)]);
            sl.push_back(std::move(s));
        }
    });
}

void TMviGraphPhase::CopyData() { LinesToClip(CopyDataLines()); }

// A call that arrives while FInZeichnen is set draws nothing and returns false. The margins are
// multiples of the size of one character, so the layout follows the font.
bool TMviGraphPhase::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    if (!GraphBasics(Can, Print)) return false;
    const int fs = Can.Font.Size;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    Can.Rectangle(RR);
    const QRect P = EdgeRect(RR.left() + 14 * sz.width(),
                               RR.top() + sz.width() + static_cast<int>(std::trunc(1.6 * sz.height())),
                               PhaseRight(RR) - sz.width(),
                               PhaseBottom(RR) - static_cast<int>(std::trunc(1.5 * sz.height())));
    Can.Brush.Style = bsClear;
    TextOutput(Can, RR.left() + sz.width(), RR.top() + static_cast<int>(std::trunc(0.3 * sz.width())),
               ToQ(FSubTitle + fmt::format(" {}={}", "Elemente", LstCount())), fs, FGlobal.GetColorList(0), alLeft,
               false, false);
    // In a small window the margins can use up all the space. The view is then skipped, but title
    // and frame are still drawn and the result is true.
    if (P.width() > 0 && P.height() > 0) {
        switch (FDispMode) {
        case dmCurve: PaintCurves(Can, P, sz, fs); break;
        case dmQuantile: PaintQuantiles(Can, P); break;
        case dmFrequency:
            PaintButtons(Can, RR);
            PaintFrequencies(Can, P);
            break;
        case dmHeatmap: PaintHeatMap(Can, P, sz, fs); break;
        default: break;
        }
    }
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.FrameRect(P);
    // The view painters work on the same canvas, so the size read at the start is put back for the
    // caller.
    Can.Font.Size = fs;
    return true;
}

// Needs two records, because the first and last timestamps span the time axis; the records must be
// in time order. Shading comes first, then the grid, then the curves, so that later layers stay
// visible.
void TMviGraphPhase::PaintCurves(TMvCanvas& Can, const QRect& P, QSize Sz, int fs)
{
    const int cnt = LstCount();
    if (cnt < 2) return;
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Brush = TMvBrush{FColBG, bsClear};
    FTmNorm.SetSclMinMax(FPhaseLst.front().TS, FPhaseLst.back().TS, P.left(), P.width());
    // The pixel column is kept in the record because the gap test and the flag marks below use it
    // again.
    for (T4PhaseRec& r : FPhaseLst) r.xxx = FTmNorm.TmNorm(r.TS);

    int64_t day = 0;
    const int32_t days = FTmNorm.DayNumber(day);
    if (days >= 2 && days <= 92) {
        Can.SetClipRect(P);
        for (int guard = 0; guard <= 93; ++guard) {
            // 21600 s are six hours, so each night runs from 18:00 to 06:00 around the midnight in
            // day. The nights at both ends can reach past the time range, hence the clip
            // rectangle.
            const int l = FTmNorm.TmNorm(day - 21600 * CPhaseNsSec), r = FTmNorm.TmNorm(day + 21600 * CPhaseNsSec);
            Can.Brush = TMvBrush{FGlobal.GetColorNightMode(false), bsSolid};
            if (r > l) Can.FillRect(EdgeRect(l, P.top(), r, PhaseBottom(P)));
            const int wd = TMvTimeProgs::WeekDay(day);
            if (wd == 1 || wd == 6) {  // the weekend starts or ends at this midnight
                Can.Pen = TMvPen{FColPen, 1, psDot};
                const int x = FTmNorm.TmNorm(day);
                Can.Line(x, P.top(), x, PhaseBottom(P));
            }
            if (!FTmNorm.NextDay(day)) break;
        }
        Can.ClearClip();
    }
    PaintTimeGrid(Can, P, fs, FColPen, false);

    // Twice counted on would be too strict: the limit is the average column distance plus 2
    // pixels. With 100 records on 1000 pixels, neighbours 12 or more pixels apart are not joined.
    const int gap = RoundHalfEven(static_cast<double>(P.width()) / cnt) + 2;
    const int n = PhaseCount();
    const TColor trendCol = FGlobal.GetColorList(6);
    // Cleared first, so that conductors outside the set do not keep the trend of an earlier
    // picture.
    FTrends = {};
    int k = 0;
    for (TGridPhase ph : FPhaseSet) {
        const size_t i = PhI(ph);
        const QRect band = CalcPaintRect(P, k, n);
        PaintYYGrid(Can, band, FPhaseSymUnt[i].FSym, FPhaseSymUnt[i].FUnt, CPhaseCol[ph], 0, static_cast<float>(FMinScl),
                    static_cast<float>(FMaxScl), static_cast<float>(FMinThresh), static_cast<float>(FMaxThresh));
        FYYNorm->SetSclMinMax(FMinScl, FMaxScl, PhaseBottom(band), band.height());
        FYYNorm->FUnit = FPhaseSymUnt[i].FUnt;
        FYYNorm->SetBaseUnit(AutoBaseUnit((FMaxScl - FMinScl) / 2));

        Can.Pen = TMvPen{CPhaseCol[ph], 1, psSolid};
        TRegression reg;
        const int64_t t0 = FPhaseLst.front().TS;
        int prevX = FPhaseLst.front().xxx;
        std::vector<QPoint> pts;
        size_t run = 0;
        AddColumnPoint(pts, run, QPoint(prevX, FYYNorm->YNorm(FPhaseLst.front().VV[i])));
        reg.RegressionAdd(0, FPhaseLst.front().VV[i]);
        for (size_t j = 1; j < FPhaseLst.size(); ++j) {
            const T4PhaseRec& r = FPhaseLst[j];
            const int y = FYYNorm->YNorm(r.VV[i]);
            if (r.xxx >= prevX + gap) {  // a gap in the data breaks the curve
                if (pts.size() > 1) Can.Polyline(pts);
                pts.clear();
            }
            AddColumnPoint(pts, run, QPoint(r.xxx, y));
            prevX = r.xxx;
            // The regression runs on whole seconds since the first record; raw nanosecond
            // timestamps would be far too large to square without losing precision. The first
            // record went in above with x = 0.
            reg.RegressionAdd(static_cast<double>((r.TS - t0) / CPhaseNsSec), r.VV[i]);
        }
        if (pts.size() > 1) Can.Polyline(pts);
        reg.RegressionCalc();
        reg.Intersection(static_cast<int32_t>((FPhaseLst.back().TS - t0) / CPhaseNsSec));
        const int y1 = FYYNorm->YNorm(reg.aa1), y2 = FYYNorm->YNorm(reg.aa2);
        Can.Pen = TMvPen{trendCol, 1, psSolid};
        Can.Line(band.left(), y1, PhaseRight(band), y2);
        const double span = FMaxScl - FMinScl;
        const bool flat = !(span != 0) || std::abs((y2 - y1) / span) <= 0.01;
        TTrendInfo& ti = FTrends[i];
        ti.aa1 = reg.aa1;
        ti.aa2 = reg.aa2;
        // Pixel rows count downwards, so a rising line has its start below its end: y1 = 200 and
        // y2 = 150 make the index true, which selects the text for rising.
        ti.Dir = flat ? std::string(1, CMinus) : std::string(CTrendDirection[y1 > y2]);
        Can.Brush.Style = bsClear;
        TextOutput(Can, P.left() + Sz.width(), y1 + 1, ToQ(fmt::format("{} ({})", "Trendgerade", ti.Dir)), fs, trendCol,
                   alLeft, false, true);
        if (k < n - 1) {
            Can.Pen = TMvPen{FColPen, 2, psSolid};
            Can.Line(band.left(), PhaseBottom(band), PhaseRight(band), PhaseBottom(band));
        }
        ++k;
    }

    const TColor c0 = FGlobal.GetColorList(0);
    const int y = P.top() - Sz.width() / 2;
    Can.Pen = TMvPen{c0, 1, psSolid};
    Can.Brush = TMvBrush{c0, bsSolid};
    int flagged = 0;
    // Flag marks sit above the plot and belong to the record as a whole, so they are drawn once
    // and not per band. They rely on the xxx values set earlier in this method.
    for (const T4PhaseRec& r : FPhaseLst) {
        if (r.Status == 0) continue;
        Can.Rectangle(r.xxx - 1, y - 1, r.xxx + 1, y + 1);
        ++flagged;
    }
    Can.Brush.Style = bsClear;
    TextOutput(Can, P.left() - Sz.width(), y - static_cast<int>(std::trunc(0.8 * Sz.height())),
               ToQ(fmt::format("{}={}", "Flagging:", flagged)), fs, c0, alRight, false, true);
}

// Draws two buttons one below the other and leaves their inner rectangles in FMinusPlus. With a
// text height of 18, t becomes 20 high and a button 18; the first starts 30 below the top of RR
// and the second 51, as top has moved by the one-pixel border as well.
void TMviGraphPhase::PaintButtons(TMvCanvas& Can, const QRect& RR)
{
    Can.Pen = TMvPen{FGlobal.StylePenCol, 1, psSolid};
    Can.Font.Color = FGlobal.StylePenCol;
    Can.Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
    QSize t = Can.TextExtent(QStringLiteral("#"));
    t.setHeight(t.height() + 2);
    int l = RR.left() + t.width() / 2, top = RR.top() + t.height() / 2;
    const int r = l + RoundHalfEven(2.8 * t.width());
    for (int b = 0; b < 2; ++b) {
        top += t.height();
        int bottom = top + RoundHalfEven(0.9 * t.height());
        Can.Brush.Style = bsSolid;
        Can.Rectangle(l, top, r, bottom);
        ++top;
        --bottom;
        const QString cap = ToQ(fmt::format("{}{}", CEnum_M_P[static_cast<size_t>(b)], 5));
        const QSize ext = Can.TextExtent(cap);
        Can.Brush.Style = bsClear;
        Can.TextOut(l + (r - l - ext.width()) / 2, top + (bottom - top - ext.height()) / 2, cap);
        FMinusPlus[static_cast<size_t>(b)] = EdgeRect(l, top, r, bottom);
    }
    Can.Font.Color = FColFont;
}

// Shows what SetDispMode stored in FFrequency, FAvgVal and FStdDev. The largest class count of all
// chosen conductors goes to each band, so that equal counts can look equal across the bands.
void TMviGraphPhase::PaintFrequencies(TMvCanvas& Can, const QRect& P)
{
    const int cnt = LstCount();
    if (cnt < 2) return;
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Brush = TMvBrush{FColBG, bsSolid};
    FFrequencyLst.clear();
    int32_t m = 0;
    for (TGridPhase ph : FPhaseSet) m = std::max(m, FFrequency[PhI(ph)].MaxNum);
    const int n = PhaseCount();
    int k = 0;
    for (TGridPhase ph : FPhaseSet) {
        const size_t i = PhI(ph);
        PaintFrequent(Can, {}, CalcPaintRect(P, k, n), FFrequency[i], m, cnt, FAvgVal[i], FStdDev[i],
                      static_cast<float>(FNomin), static_cast<float>(FMinThresh), static_cast<float>(FMaxThresh), k == 0,
                      k < n - 1);
        ++k;
    }
}

void TMviGraphPhase::PaintQuantiles(TMvCanvas& Can, const QRect& P)
{
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Font.Color = FColPen;
    Can.Brush = TMvBrush{FColBG, bsClear};
    // The list is emptied for each picture, so that a repaint does not keep entries of the one
    // before.
    FQuantLst.clear();
    const int n = PhaseCount();
    int k = 0;
    for (TGridPhase ph : FPhaseSet) {
        const size_t i = PhI(ph);
        const QRect band = CalcPaintRect(P, k, n);
        const TOnePercQuant& q = FQuant[i];
        PaintYYGrid(Can, band, q.Sym, q.Unt, q.Col, 0, static_cast<float>(FMinScl), static_cast<float>(FMaxScl),
                    static_cast<float>(FMinThresh), static_cast<float>(FMaxThresh));
        PaintQuantil(Can, {}, band, q, static_cast<float>(FMinScl), static_cast<float>(FMaxScl),
                     static_cast<float>(FMinThresh), static_cast<float>(FMaxThresh), k == n - 1);
        ++k;
    }
    Can.Font.Color = FColFont;
}

// Builds a separate time series per conductor, since a record holds all four side by side. FYYNorm
// is set up here only to format the legend texts, and these use the unit of the last conductor in
// the set.
void TMviGraphPhase::PaintHeatMap(TMvCanvas& Can, const QRect& P, QSize Sz, int fs)
{
    if (LstCount() < 2) return;
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Brush = TMvBrush{FColBG, bsSolid};
    const double minS = CheckItem(FMinThresh, FMinScl), maxS = CheckItem(FMaxThresh, FMaxScl);
    // the value texts of the legend in the unit the curve view would choose
    FYYNorm->SetSclMinMax(FMinScl, FMaxScl, PhaseBottom(P), P.height());
    FYYNorm->SetBaseUnit(AutoBaseUnit((FMaxScl - FMinScl) / 2));
    FHeatPolSet = {};
    const int n = PhaseCount();
    int k = 0;
    for (TGridPhase ph : FPhaseSet) {
        const size_t i = PhI(ph);
        FYYNorm->FUnit = FPhaseSymUnt[i].FUnt;
        std::vector<TTSValRec> series;
        series.reserve(FPhaseLst.size());
        for (const T4PhaseRec& r : FPhaseLst) series.push_back({r.TS, r.VV[i]});
        THeatPolari pol = hpUniPol;
        PaintHeatRgn(Can, {}, CalcPaintRect(P, k, n), series, 600, FPhaseSymUnt[i].SymbUnit(FYYNorm->BasicUnit()),
                     static_cast<float>(FNomin), static_cast<float>(minS), static_cast<float>(maxS), k < n - 1, pol);
        // The polarities of all bands are collected before the legend is painted, because one
        // legend serves the whole picture.
        FHeatPolSet.Include(pol);
        ++k;
    }
    std::string left, right;
    // a row starts at the nominal value only where there is one; a one-sided scale starts at its limit
    if (std::abs(FNomin) > 0.00001) {
        left = fmt::format("Am Nominalwert von {}", FYYNorm->TextUntAt(FNomin));
        right = fmt::format("Am Grenzwert von {}", FYYNorm->TextUntAt(maxS));
    } else {
        left = fmt::format("Am Grenzwert von {}", FYYNorm->TextUntAt(minS));
        right = fmt::format("Am Grenzwert von {}", FYYNorm->TextUntAt(maxS));
    }
    PaintHeatLegend(Can, EdgeRect(P.left(), P.top(), PhaseRight(P), P.top() + 2 * Sz.height()), Sz, fs, ToQ(left),
                    ToQ(right));
}

} // namespace mv

#include "moc_MviGraphMoniPhase.cpp"
