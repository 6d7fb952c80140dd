/*
 * Collects power readings in quarter-hour slots and draws them as load curves, quantiles, class
 * frequencies or heat maps, one band per chosen power with a scale of its own. SetTime and
 * SetPowerSet create the slots; then, for each station, ResetLoadFlow, AddVals and PrepareStation
 * fill them, average them and add them to a running sum. After another ResetLoadFlow, PrepareSum
 * puts that sum in place of the station's values, so all views work on FPwrStatLst in both cases.
 * Both Prepare methods also derive the extremes, the statistics and the sorted load curve that the
 * painters read. The energy history class at the end only begins a picture.
 */
#include "MviGraphMoniPower.h"

#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_graphmonipower_detail {
// As QRect::right() gives the last pixel inside, one less than this sum, the layout code uses its
// own helper for the outer edge.
int PowerRight(const QRect& r) { return r.left() + r.width(); }
int PowerBottom(const QRect& r) { return r.top() + r.height(); }
constexpr int64_t CPowerNsDay = 86400LL * 1000000000LL;
// Start value for the minimum and maximum searches. It is held as a double but is the largest
// float, so the later casts to float stay finite.
constexpr double CPowerFltMax = std::numeric_limits<float>::max();

} // namespace mv_graphmonipower_detail
using namespace mv_graphmonipower_detail;

// Symbols, units and names are preset from pwActive to pwApparent only; powers outside this range
// keep the empty defaults.
TMviGraphPower::TMviGraphPower(QWidget* AOwner) : TMviGraphDetail(AOwner)
{
    for (TPower pw : TRange<TPower>{pwActive, pwApparent})
        FPwrSymUnt[pw] = TSymUnit{std::string(CPwrSymbol[pw]), std::string(CPwrUnit[pw]), std::string(CPwrDesign[pw]), {}};
    FHeatCol = scBluGreRed;
}

TMviGraphPower::~TMviGraphPower() = default;

void TMviGraphPower::SetTime(TDateTime DT1, TDateTime DT2)
{
    FTSStart = GraphDateTimeToTS(DT1);
    FTSStop = GraphDateTimeToTS(DT2);
}

// Needs the range from SetTime. With Init the slots and the running sum start afresh; without it
// both lists stay as they are, and only options and day arrays are renewed.
void TMviGraphPower::SetPowerSet(TPowerSet PwrSet, TUInt16BitSet PwrOpt, bool Init, bool m15)
{
    Fm15 = m15;
    FPwrSet = PwrSet;
    FShowGangLn = PwrOpt.Contains(5);
    FShowMaxLn = PwrOpt.Contains(6);
    // Whole slots of 900 s: 30 days give 2880 slots, and 2880 / 96 gives 30 days. A last day that
    // is not complete gets no entry in the day arrays.
    const int64_t n = TMvTimeProgs::SecondsBetween(GetTSStart(), GetTSStop()) / 900;
    FLoadFlowDayInt = static_cast<int32_t>(n / 96);
    // From 93 days on the curve view shows daily extremes instead of single slots, unless details
    // are asked for.
    FPaintLoadFlow = FLoadFlowDayInt < 93;
    // The day arrays hold zeros until ResetLoadFlow sets their start values. Without that call a
    // day whose powers are all positive would keep a minimum of 0.
    FPwrDayMin.assign(static_cast<size_t>(FLoadFlowDayInt), TPowerVals{});
    FPwrDayMax.assign(static_cast<size_t>(FLoadFlowDayInt), TPowerVals{});
    if (Init) {
        // a new series of slots; appending to the old one would shift every slot index
        FPwrStatLst.clear();
        FPwrSumLst.clear();
        for (int64_t j = 0; j < n; ++j) {
            TPowerRec r;
            r.TS = TMvTimeProgs::IncSecs(GetTSStart(), static_cast<int32_t>(j * 900));
            FPwrStatLst.push_back(r);
            FPwrSumLst.push_back(r);
        }
    }
}

// Prepares for the next station: the slots keep their timestamps and lose their values, while
// FPwrSumLst is left alone, as it adds up across stations. Lower limits occupy the first six
// places of FLimit, and the upper limit of a power lies six places further on.
void TMviGraphPower::ResetLoadFlow(const TPowerVals& LLow, const TPowerVals& LUpp)
{
    for (size_t pw = 0; pw < LLow.size(); ++pw) {
        FLimit[pw] = LLow[pw];
        FLimit[pw + 6] = LUpp[pw];
    }
    FMinVals.fill(CPowerFltMax);
    FMaxVals.fill(-CPowerFltMax);
    for (TPowerVals& d : FPwrDayMin) d.fill(CPowerFltMax);
    for (TPowerVals& d : FPwrDayMax) d.fill(-CPowerFltMax);
    for (TPowerRec& r : FPwrStatLst) r = TPowerRec{r.TS, 0, 0, {}};
}

// Sets the limits of active and reactive power, the upper before the lower one, and scales them by
// 1000, so 25 in the text becomes 25000. Call it after ResetLoadFlow, which overwrites FLimit, and
// before PrepareSum, which counts the violations.
void TMviGraphPower::SetLimitSum(std::string Val)
{
    std::array<double, 4> v{};
    for (double& x : v) {
        x = WinFltFromStr(Val, 0) * 1000;
    }
    FLimit[6 + pwActive] = v[0];
    FLimit[pwActive] = v[1];
    FLimit[6 + pwReactive] = v[2];
    FLimit[pwReactive] = v[3];
}

// Num counts from 0 in the order of the set. A number outside the set, or an empty set, gives
// pwActive.
TPower TMviGraphPower::NextPower(int32_t Num) const
{
    int32_t k = 0;
    for (TPower pw : FPwrSet)
        if (k++ == Num) return pw;
    return pwActive;
}

// Adds the reading to the slot that contains its time: 2000 s after the start is slot 2, as 2000 /
// 900 is cut to 2. Readings outside the slots are dropped. The slot holds a sum until
// PrepareStation divides it by Num.
void TMviGraphPower::AddVals(int64_t TS, const TPowerVals& VV)
{
    const int64_t idx = TMvTimeProgs::SecondsBetween(GetTSStart(), TS) / 900;
    if (idx < 0 || idx >= LstCount()) return;
    TPowerRec& r = FPwrStatLst[static_cast<size_t>(idx)];
    for (size_t pw = 0; pw < VV.size(); ++pw) r.PV[pw] += VV[pw];
    ++r.Num;
}

void TMviGraphPower::WidenExtremes(const TPowerRec& r)
{
    // Days are blocks of 24 hours counted from FTSStart, so they match calendar days only when the
    // range starts at midnight.
    const int64_t d = TMvTimeProgs::NanoSecsBetween(FTSStart, r.TS) / CPowerNsDay;
    // Slots after the last whole day still widen the overall extremes, though they have no day
    // entry.
    const bool inDays = d >= 0 && d < static_cast<int64_t>(FPwrDayMin.size());
    for (size_t pw = 0; pw < r.PV.size(); ++pw) {
        const double v = r.PV[pw];
        FMinVals[pw] = std::min(FMinVals[pw], v);
        FMaxVals[pw] = std::max(FMaxVals[pw], v);
        if (inDays) {
            FPwrDayMin[static_cast<size_t>(d)][pw] = std::min(FPwrDayMin[static_cast<size_t>(d)][pw], v);
            FPwrDayMax[static_cast<size_t>(d)][pw] = std::max(FPwrDayMax[static_cast<size_t>(d)][pw], v);
        }
    }
}

// Call it exactly once per station, after its readings. Num is not reset here, so a second call
// would divide the averages again and add the station to the sum twice.
void TMviGraphPower::PrepareStation(bool PwrDetail)
{
    FSumDisp = false;
    FPwrDetail = PwrDetail;
    for (TPowerRec& r : FPwrStatLst) {
        // Readings of 300, 600 and 900 in one slot arrive as 1800 with Num 3 and become 600. With
        // Num 0 or 1 the value is already right, and a division by zero is avoided.
        if (r.Num > 1)
            for (double& v : r.PV) v /= r.Num;
        WidenExtremes(r);
    }
    const size_t n = std::min(FPwrSumLst.size(), FPwrStatLst.size());
    for (size_t j = 0; j < n; ++j) {
        for (size_t pw = 0; pw < FPwrSumLst[j].PV.size(); ++pw) FPwrSumLst[j].PV[pw] += FPwrStatLst[j].PV[pw];
        // In the sum list Num counts stations, not readings. It is not used as a divisor there;
        // the curve view takes it as a sign that the slot is filled.
        ++FPwrSumLst[j].Num;
    }
    RoundExtreme();
    CalcGangline();
}

// The extremes are only ever widened, so ResetLoadFlow has to run before this; otherwise the range
// of the last station would remain in the scale of the sum. The station's slots are overwritten.
void TMviGraphPower::PrepareSum()
{
    FSumDisp = true;
    const size_t n = std::min(FPwrSumLst.size(), FPwrStatLst.size());
    for (size_t j = 0; j < n; ++j) {
        FPwrStatLst[j] = FPwrSumLst[j];
        WidenExtremes(FPwrStatLst[j]);
    }
    RoundExtreme();
    CalcGangline();
}

void TMviGraphPower::RoundExtreme()
{
    for (size_t pw = 0; pw < FMinVals.size(); ++pw) {
        if (FMinVals[pw] > FMaxVals[pw]) {  // nothing widened the range
            FMinVals[pw] = 0;
            FMaxVals[pw] = 1;
        }
        RoundMinMax(FMinVals[pw], FMaxVals[pw], FMinVals[pw], FMaxVals[pw]);
    }
}

// Derives the statistics and the load curve sorted by size. Each power is sorted on its own, so
// one entry of FPwrGang combines values from different times, and its index is a rank and not a
// slot.
void TMviGraphPower::CalcGangline()
{
    constexpr size_t pwN = EnumCount<TPower>;
    std::array<std::vector<float>, pwN> gang;
    for (size_t pw = 0; pw < pwN; ++pw) {
        TLoadFlowStat& st = FStatistVals[pw];
        st = {};
        const float lLow = static_cast<float>(FLimit[pw]), lUpp = static_cast<float>(FLimit[pw + 6]);
        st.Limit = {lLow, lUpp};
        // A limit within +/-50 counts as not set, so a limit of 0 does not report every slot as a
        // violation.
        const bool lowActive = lLow < -50, uppActive = lUpp > 50;
        gang[pw].reserve(FPwrStatLst.size());
        for (const TPowerRec& r : FPwrStatLst) {
            const float v = static_cast<float>(r.PV[pw]);
            if (std::abs(v) > 50) {  // within +/-50 counts as zero
                if (v > 0) {
                    st.MaxPos = std::max<double>(st.MaxPos, v);
                    st.AvgPos += v;
                    // A slot lasts a quarter of an hour, so its energy is a quarter of its power:
                    // 2000 W add 500 Wh.
                    st.EngPos += v * 0.25;
                    ++st.NumPos;
                } else {
                    st.MaxNeg = std::min<double>(st.MaxNeg, v);
                    st.AvgNeg += v;
                    st.EngNeg += v * 0.25;
                    ++st.NumNeg;
                }
            }
            if (lowActive && v < lLow) ++st.Numb[0];
            if (uppActive && v > lUpp) ++st.Numb[1];
            gang[pw].push_back(v);
        }
        // The averages cover only the slots with that sign, not the whole period. The test keeps a
        // power that never had this sign at zero instead of dividing by zero.
        if (st.NumPos > 0) st.AvgPos /= st.NumPos;
        if (st.NumNeg > 0) st.AvgNeg /= st.NumNeg;
        // For long ranges the daily extremes replace the slots in the sorted curve: 100 days give
        // at most 200 values instead of 9600. The statistics above still rest on the slots.
        if (!FPaintLoadFlow) {
            gang[pw].clear();
            for (size_t d = 0; d < FPwrDayMin.size(); ++d) {
                if (FPwrDayMin[d][pw] > FPwrDayMax[d][pw]) continue;  // a day without records
                gang[pw].push_back(static_cast<float>(FPwrDayMin[d][pw]));
                gang[pw].push_back(static_cast<float>(FPwrDayMax[d][pw]));
            }
        }
        std::sort(gang[pw].begin(), gang[pw].end());
    }
    FPwrGang.assign(gang[0].size(), TPowerVals{});
    for (size_t pw = 0; pw < pwN; ++pw)
        for (size_t j = 0; j < gang[pw].size() && j < FPwrGang.size(); ++j) FPwrGang[j][pw] = gang[pw][j];
}

int32_t TMviGraphPower::PowerCount() const
{
    int32_t n = 0;
    for (TPower pw : FPwrSet) (void)pw, ++n;
    return n;
}

// Fills FPwrQuant or FFrequency from the slots as they are now, so run it after PrepareStation or
// PrepareSum, and again when the slots change. The class limits are the rounded extremes of each
// power.
void TMviGraphPower::SetDispMode(TDisplayMode Mode)
{
    FDispMode = Mode;
    if (Mode == dmQuantile || Mode == dmFrequency) {
        for (TPower pw : FPwrSet) {
            std::vector<float> vals;
            vals.reserve(FPwrStatLst.size());
            for (const TPowerRec& r : FPwrStatLst) vals.push_back(static_cast<float>(r.PV[pw]));
            if (Mode == dmQuantile) {
                TOnePercQuant& q = FPwrQuant[pw];
                q.Sym = FPwrSymUnt[pw].FSym;
                q.Unt = FPwrSymUnt[pw].FUnt;
                q.Col = FGlobal.GetColorList(CDefPwrCol[pw]);
                q.QuaLen = FQuaNum;
                FillQuantiles(q, std::move(vals));
            } else {
                TFrequency& f = FFrequency[pw];
                f.Sym = FPwrSymUnt[pw].FSym;
                f.Unt = FPwrSymUnt[pw].FUnt;
                f.Col = FGlobal.GetColorList(CDefPwrCol[pw]);
                f.SclMin = static_cast<float>(FMinVals[pw]);
                f.SclMax = static_cast<float>(FMaxVals[pw]);
                float avg = 0, sd = 0;
                FillFrequency(f, FFrqNum, vals, avg, sd);
                FAvgVal[pw] = avg;
                FStdDev[pw] = sd;
            }
        }
    }
    BildToMonitor();
}

// Titles and values follow the order of FPwrSet, which keeps the tab-separated columns aligned.
// Slots without readings are written too, so the rows stay 900 s apart.
std::vector<std::string> TMviGraphPower::CopyDataLines() const
{
    std::vector<std::string> cols;
    for (TPower pw : FPwrSet) cols.push_back(fmt::format("{} [{}]", FPwrSymUnt[pw].FSym, FPwrSymUnt[pw].FUnt));
    return CopyLines(cols, FYYNorm->FUnit, [this](std::vector<std::string>& sl) {
        for (const TPowerRec& r : FPwrStatLst) {  // every slot, the first included
            std::string s = "'" + TMvTimeProgs::NovaTS_to_Str(r.TS) + "'";
            for (TPower pw : FPwrSet) s += "\t" + FloatToStr(r.PV[pw]);
            sl.push_back(std::move(s));
        }
    });
}

void TMviGraphPower::CopyData() { LinesToClip(CopyDataLines()); }

// Returns false without drawing when a picture is already in progress. An empty power set or a
// plot area used up by the margins still gives title and frame.
bool TMviGraphPower::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    if (!GraphBasics(Can, Print)) return false;
    const int fz = Can.Font.Size;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    Can.Rectangle(RR);
    const QRect P = EdgeRect(RR.left() + static_cast<int>(std::trunc(12 * sz.width() * GetPrintFac(Print))),
                               RR.top() + sz.width() + static_cast<int>(std::trunc(1.5 * sz.height())),
                               PowerRight(RR) - sz.width(),
                               PowerBottom(RR) - static_cast<int>(std::trunc(1.5 * sz.height())));
    Can.Brush.Style = bsClear;
    TextOutput(Can, RR.left() + sz.width(), P.top() - static_cast<int>(std::trunc(1.5 * sz.height())),
               ToQ(FSubTitle + fmt::format(" {}={}", "Elemente", LstCount())), fz, FGlobal.GetColorList(0), alLeft,
               false, false);
    if (P.width() > 0 && P.height() > 0 && PowerCount() > 0) {
        switch (FDispMode) {
        case dmCurve: PaintCurves(Can, P, fz); break;
        case dmQuantile: PaintQuantiles(Can, P); break;
        case dmFrequency: PaintFrequencies(Can, P); break;
        case dmHeatmap: PaintHeatMap(Can, P, sz, fz); break;
        default: break;
        }
    }
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.FrameRect(P);
    Can.Font.Size = fz;
    return true;
}

// Points the shared FYYNorm at one power in one band. It must be called again for each power,
// because YNorm would otherwise map with the range and position of the band before.
void TMviGraphPower::SetValueNorm(TPower pw, const QRect& band)
{
    FYYNorm->SetSclMinMax(FMinVals[pw], FMaxVals[pw], PowerBottom(band), band.height());
    FYYNorm->FUnit = FPwrSymUnt[pw].FUnt;
    FYYNorm->SetBaseUnit(AutoBaseUnit((FMaxVals[pw] - FMinVals[pw]) / 2));
}

// Spreads the values evenly over the full width as steps, whatever their number; the caller sets
// FYYNorm and the pen beforehand.
void TMviGraphPower::PaintStepLine(TMvCanvas& Can, const QRect& P, const std::vector<TPowerVals>& Arr, TPower pw)
{
    if (Arr.empty()) return;
    const size_t n = Arr.size();
    std::vector<QPoint> pts;
    pts.reserve(std::min<size_t>(2 * n + 1, 8 * static_cast<size_t>(P.width()) + 8));
    size_t run = 0;
    int prevX = P.left();
    AddColumnPoint(pts, run, QPoint(prevX, FYYNorm->YNorm(Arr[0][pw])));
    for (size_t j = 0; j < n; ++j) {
        // Each edge is computed from the left border, so rounding does not add up: three values on
        // 300 pixels end at 100, 200 and 300, and the last step always reaches the right edge.
        const int x = P.left() + static_cast<int>(std::trunc(static_cast<double>(P.width()) / n * (j + 1)));
        const int y = FYYNorm->YNorm(Arr[j][pw]);
        AddColumnPoint(pts, run, QPoint(prevX, y));
        AddColumnPoint(pts, run, QPoint(x, y));
        prevX = x;
    }
    Can.Polyline(pts);
}

void TMviGraphPower::PaintCurves(TMvCanvas& Can, const QRect& P, int fz)
{
    if (FPwrStatLst.empty()) return;
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    FTmNorm.SetSclMinMax(FPwrStatLst.front().TS, FPwrStatLst.back().TS, P.left(), P.width());
    // The pixel columns are stored in the slots for the loop over the powers, so the time
    // conversion runs once per slot and not once per band.
    for (TPowerRec& r : FPwrStatLst) r.xx = FTmNorm.TmNorm(r.TS);
    PaintTimeGrid(Can, P, fz, FColFont, true);

    const int n = PowerCount();
    int k = 0;
    for (TPower pw : FPwrSet) {
        const QRect band = CalcPaintRect(P, k, n);
        const TColor col = FGlobal.GetColorList(CDefPwrCol[pw]);
        PaintYYGrid(Can, band, FPwrSymUnt[pw].FSym, FPwrSymUnt[pw].FUnt, col, 0, static_cast<float>(FMinVals[pw]),
                    static_cast<float>(FMaxVals[pw]), 0, 0);
        SetValueNorm(pw, band);
        if (FPaintLoadFlow || FPwrDetail) {
            Can.Pen = TMvPen{col, 1, psSolid};
            std::vector<QPoint> pts;
            pts.reserve(std::min<size_t>(2 * FPwrStatLst.size() + 1, 8 * static_cast<size_t>(P.width()) + 8));
            size_t run = 0;
            int prevX = P.left();
            AddColumnPoint(pts, run, QPoint(prevX, FYYNorm->YNorm(FPwrStatLst.front().PV[pw])));
            for (size_t j = 1; j < FPwrStatLst.size(); ++j) {
                const TPowerRec& r = FPwrStatLst[j];
                // As prevX stays put, the next filled slot draws its level back across the gap:
                // with slots at x = 10, 11 and 12 and the middle one empty, the line runs from 10
                // to 12 at the value of the third.
                if (r.Num <= 0) continue;  // the curve bridges empty slots
                const int y = FYYNorm->YNorm(r.PV[pw]);
                AddColumnPoint(pts, run, QPoint(prevX, y));
                AddColumnPoint(pts, run, QPoint(r.xx, y));
                prevX = r.xx;
            }
            Can.Polyline(pts);
        }
        if (FShowGangLn) {
            Can.Pen = TMvPen{FGlobal.GetColorRed(), 1, psSolid};
            // The sorted curve lies over the load curve on the same value scale, but its
            // horizontal axis is the rank, from the smallest value on the left to the largest on
            // the right.
            PaintStepLine(Can, P, FPwrGang, pw);
        }
        // The daily extremes appear on request, and also whenever the range is too long for the
        // slot curve, as the band would otherwise be empty. In the detail view they are left out.
        if ((FShowMaxLn || !FPaintLoadFlow) && !FPwrDetail) {
            Can.Pen = TMvPen{FGlobal.GetColorList(0), 1, psSolid};
            PaintStepLine(Can, P, FPwrDayMin, pw);
            PaintStepLine(Can, P, FPwrDayMax, pw);
        }
        if (k < n - 1) {
            Can.Pen = TMvPen{FColPen, 2, psSolid};
            Can.Line(band.left(), PowerBottom(band), PowerRight(band), PowerBottom(band));
            Can.Pen.Width = 1;
        }
        ++k;
    }
}

void TMviGraphPower::PaintQuantiles(TMvCanvas& Can, const QRect& P)
{
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    FQuantLst.clear();
    const int n = PowerCount();
    int k = 0;
    for (TPower pw : FPwrSet) {
        const QRect band = CalcPaintRect(P, k, n);
        const TOnePercQuant& q = FPwrQuant[pw];
        PaintYYGrid(Can, band, q.Sym, q.Unt, q.Col, 0, static_cast<float>(FMinVals[pw]), static_cast<float>(FMaxVals[pw]),
                    0, 0);
        // Has to come before PaintQuantil, whose scale arguments are read back from FYYNorm.
        SetValueNorm(pw, band);
        PaintQuantil(Can, {}, band, q, static_cast<float>(FYYNorm->SclMin()), static_cast<float>(FYYNorm->SclMax()), 0, 0,
                     k == n - 1);
        ++k;
    }
}

// All bands get the same highest class count, while the value axis of each band stays that of its
// power. The data come from the last SetDispMode call with dmFrequency.
void TMviGraphPower::PaintFrequencies(TMvCanvas& Can, const QRect& P)
{
    FFrequencyLst.clear();
    int32_t m = 0;
    for (TPower pw : FPwrSet) m = std::max(m, FFrequency[pw].MaxNum);
    const int n = PowerCount();
    int k = 0;
    for (TPower pw : FPwrSet) {
        PaintFrequent(Can, {}, CalcPaintRect(P, k, n), FFrequency[pw], m, LstCount(), static_cast<float>(FAvgVal[pw]),
                      static_cast<float>(FStdDev[pw]), 0, 0, 0, true, k < n - 1);
        ++k;
    }
}

// There is no nominal value here, so 0 is passed, and the colours are bounded by the extremes of
// each power. That is why the legend speaks of minimum and maximum and not of limits.
void TMviGraphPower::PaintHeatMap(TMvCanvas& Can, const QRect& P, QSize Sz, int fz)
{
    if (LstCount() < 2) return;
    FHeatPolSet = {};
    const int n = PowerCount();
    int k = 0;
    for (TPower pw : FPwrSet) {
        std::vector<TTSValRec> series;
        series.reserve(FPwrStatLst.size());
        for (const TPowerRec& r : FPwrStatLst) series.push_back({r.TS, static_cast<float>(r.PV[pw])});
        THeatPolari pol = hpUniPol;
        PaintHeatRgn(Can, {}, CalcPaintRect(P, k, n), series, 600,
                     fmt::format("{} [{}]", FPwrSymUnt[pw].FSym, FPwrSymUnt[pw].FUnt), 0,
                     static_cast<float>(FMinVals[pw]), static_cast<float>(FMaxVals[pw]), k < n - 1, pol);
        FHeatPolSet.Include(pol);
        ++k;
    }
    PaintHeatLegend(Can, EdgeRect(P.left(), P.top(), PowerRight(P), P.top() + 2 * Sz.height()), Sz, fz,
                    QStringLiteral("Am Minimum"), QStringLiteral("Am Maximum"));
}

// ---------------------------------------------------------------------------------------------
// Energy history

TMviGraphEnergyHist::TMviGraphEnergyHist(QWidget* AOwner) : TMviGraphDetail(AOwner) {}

TMviGraphEnergyHist::~TMviGraphEnergyHist() = default;

// Has the same guard against nested calls as the other views, and passes on the result of
// BeginPicture unchanged.
bool TMviGraphEnergyHist::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    return BeginPicture(Can, RR, Print);
}

} // namespace mv

#include "moc_MviGraphMoniPower.cpp"
