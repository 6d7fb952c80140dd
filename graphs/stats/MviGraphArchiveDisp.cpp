/*
 * Paints archive curves over a time window, either one strip per symbol, one axis per group with
 * its member curves, or one sum or average curve per group, and exports the same data as
 * tab-separated text. ZeichneBild fixes the window and the time scale, then hands over to
 * PaintStacked or PaintGroup. Both set the value scale through YY_HilfsLinien before DrawCurve
 * maps points with it, so that order must hold. Sums live in a slot grid that is refilled only
 * while FNewSumme is set: the mode setters set it and a completed paint clears it.
 */
#include "MviGraphArchiveDisp.h"

#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "SysVisuUtils.h"

#include <fmt/printf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace mv {

namespace mv_archdisp_detail {
// Time stamps count nanoseconds while intervals are kept in seconds, so an interval is multiplied
// by this before it meets a stamp.
constexpr int64_t CArchNanoSec = 1000000000LL;
// Start value of a group's minimum, negated for its maximum. While no value has come in, the
// minimum stays above the maximum, which PaintGroup takes as the sign of an empty group.
constexpr double CArchEmptyMin = 3.4028235e38;
constexpr size_t CArchDotSeen = 1024;  // points of a curve remembered to leave repeats out (a power of 2)
const char* ArchModeText(TShowSumAvg m) { return m == shSum ? "Summe" : m == shAvg ? "Mittelwert" : ""; }
}  // namespace mv_archdisp_detail
using namespace mv_archdisp_detail;

// One curve: a row list, the field to read and how.
struct TMviGraphArchiveDisp::TCurveSrc {
    // One of the three sources has to be set. DrawCurve looks at Add first, then at Slots, and
    // otherwise reads Val, which must then not be null.
    const TValItmLst* Val = nullptr;  // base rows
    const TSumItmLst* Add = nullptr;
    const TArchSlots* Slots = nullptr;
    int32_t Fld = 0;
    // Matters for Slots alone: divides each slot's sum by its count.
    bool Avg = false;
};

// --- TArchSlots ---

void TArchSlots::Clear(int32_t Fields)
{
    // A negative count becomes 0, since the cast to size_t below would turn it into a huge size.
    FFldCnt = std::max(Fields, 0);
    FTS.clear();
    FXX.clear();
    FSum.clear();
    FNum.clear();
    FMinVal.assign(size_t(FFldCnt), CEmptyExtremMin);
    FMaxVal.assign(size_t(FFldCnt), CEmptyExtremMax);
}

// Lays out the slots, each stamped with the end of its step: start 0, stop 10 and step 4 give 4, 8
// and 12. The last slot thus lies past Stop unless MaxCnt ends the grid earlier. Step must be
// positive, and even an empty window gets one slot.
void TArchSlots::Build(int64_t Start, int64_t Stop, int64_t Step, int32_t Fields, int32_t MaxCnt)
{
    Clear(Fields);
    int64_t ts = Start;
    do {
        ts += Step;
        FTS.push_back(ts);
    } while (ts <= Stop && Count() < MaxCnt);
    FXX.assign(FTS.size(), 0);
    // Sums and counts lie field by field, one block of slots after the other: with 3 slots, field
    // 1 starts at index 3. CaluExtrem and the pointer loops in DrawCurve and AddToSlots rely on
    // the blocks being contiguous.
    FSum.assign(FTS.size() * size_t(FFldCnt), 0.0f);
    FNum.assign(FSum.size(), 0);
    // the extremes of slots that all hold 0, as new rows set them
    for (size_t i = 0; i < size_t(FFldCnt); ++i) FMinVal[i] = FMaxVal[i] = {FTS.front(), 0};
}

float TArchSlots::GetAvgVal(int32_t Idx, int32_t Row) const
{
    if (!ValidCell(Idx, Row)) return 0;
    const size_t c = Cell(Idx, Row);
    // A count of 0 or 1 needs no division, so an empty slot gives its sum of 0 instead of dividing
    // by zero.
    return FNum[c] > 1 ? float(double(FSum[c]) / FNum[c]) : FSum[c];
}

// Finds the lowest and highest slot of one field with their times. The comparisons are strict, so
// of equal values the earliest slot keeps its time.
void TArchSlots::CaluExtrem(int32_t Idx, bool Avg)
{
    if (Idx < 0 || Idx >= FFldCnt) return;
    const auto i = size_t(Idx);
    FMinVal[i] = CEmptyExtremMin;
    FMaxVal[i] = CEmptyExtremMax;
    const size_t n = FTS.size();
    const float* sum = FSum.data() + i * n;
    const int32_t* num = FNum.data() + i * n;
    for (size_t r = 0; r < n; ++r) {
        // Slots without values are left out, otherwise their 0 would pull the scale down. If none
        // holds a value, the minimum stays above the maximum and PaintGroup falls back to 0 to 1.
        if (num[r] <= 0) continue;
        double v = sum[r];
        // Rounded to float as GetAvgVal does, so the extremes match the averages that are drawn
        // and exported.
        if (Avg && num[r] > 1) v = float(v / num[r]);
        if (FMinVal[i].Dbl > v) FMinVal[i] = {FTS[r], v};
        if (FMaxVal[i].Dbl < v) FMaxVal[i] = {FTS[r], v};
    }
}

float TArchSlots::GetMinVal(int32_t Idx) const
{
    // An unknown field reports a minimum above the maximum that GetMaxVal gives for it, the same
    // sign as a field without values.
    return Idx >= 0 && Idx < FFldCnt ? float(FMinVal[size_t(Idx)].Dbl) : float(CEmptyExtremVal);
}

float TArchSlots::GetMaxVal(int32_t Idx) const
{
    return Idx >= 0 && Idx < FFldCnt ? float(FMaxVal[size_t(Idx)].Dbl) : -float(CEmptyExtremVal);
}

TMviGraphArchiveDisp::TMviGraphArchiveDisp(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    OnMouseUpRect = [this](TSender s, const TRect& r) { MouseUpRect(s, r); };
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    OnMouseReset = [this](TSender s, const TPoint& p) { MouseReset(s, p); };
}

TMviGraphArchiveDisp::~TMviGraphArchiveDisp() = default;

// Prepares for a new selection with Count empty extra lists. The interval goes back to 0 because
// SetInterval can only raise it. Pointers got earlier from AddItm or FindAddItem are dangling
// after this call.
void TMviGraphArchiveDisp::SetAddAxisNum(int32_t Count)
{
    FTmBaseSec = 0;
    ResetID();
    FCrvSet.reset();
    ClearAllLists();
    FAddItmLst.clear();
    for (int32_t i = 0; i < Count; ++i) FAddItmLst.push_back(std::make_unique<TSumItmLst>());
}

TSumItmLst* TMviGraphArchiveDisp::AddItm(int32_t Idx) const
{
    return Idx >= 0 && size_t(Idx) < FAddItmLst.size() ? FAddItmLst[size_t(Idx)].get() : nullptr;
}

void TMviGraphArchiveDisp::AddCrvSet(int32_t Idx, const std::bitset<256>& Set)
{
    if (TSumItmLst* l = AddItm(Idx)) {
        l->FCrvSet = Set;
        // The list gets one field for each symbol in its set, which is the layout FindAddItem
        // counts on when it turns a symbol into a field number.
        l->SetFldCnt(int32_t(Set.count()));
    }
}

void TMviGraphArchiveDisp::AddValues(int32_t Idx, int64_t TS, const std::vector<float>& Vals)
{
    // Vals must follow the ascending order of the symbols in the list's set. Values for an index
    // without a list are dropped.
    if (TSumItmLst* l = AddItm(Idx)) l->AddSumRecs(TS, Vals);
}

// Drops the zoom, the base rows and the symbol and group selection. The extra lists keep their
// rows; SetAddAxisNum is what replaces them.
void TMviGraphArchiveDisp::ClearAllLists()
{
    FZoomDT = {};
    FZoomYY = {};
    FValItmLst.FreeItems();
    FArcGrpLst.clear();
    FArcSymLst.clear();
}

void TMviGraphArchiveDisp::ResetAddCounter()
{
    for (auto& l : FAddItmLst) l->FCrvNum = 0;
}

void TMviGraphArchiveDisp::SetInterval(int32_t Secs)
{
    // The slot width takes the largest interval reported, while the gap limit follows the latest
    // call: 60 seconds give 180, and DrawCurve leaves points that are further apart unjoined.
    FTmBaseSec = std::max(FTmBaseSec, Secs);
    FAdmInter = 3 * Secs;
}

void TMviGraphArchiveDisp::SetNewID(int32_t ID)
{
    FMinID = std::min(FMinID, ID);
    FMaxID = std::max(FMaxID, ID);
}

void TMviGraphArchiveDisp::ResetID()
{
    FMinID = 2147483647;
    // Minimum above maximum is the empty range, so the first ID sets both ends. The lowest int is
    // written as a difference because the literal 2147483648 does not fit into an int.
    FMaxID = -2147483647 - 1;
}

void TMviGraphArchiveDisp::SetNewDT(int64_t TS)
{
    // An unset window (0) takes the first stamp; 0 would stretch it back to 1970.
    FTSStart = FTSStart == 0 ? TS : std::min(FTSStart, TS);
    FTSStop = FTSStop == 0 ? TS : std::max(FTSStop, TS);
}

void TMviGraphArchiveDisp::SetShowStack(bool Val)
{
    FShowSumAvg = shOff;
    FForceStack = Val;
    FNewSumme = true;
    BildToMonitor();
}

// Stacking and sums exclude each other, so each setter switches the other mode off. FNewSumme is
// needed even between sum and average: the slot totals are the same, but PaintGroup works out
// their extremes only while it is set.
void TMviGraphArchiveDisp::SetShowSumAvg(TShowSumAvg Val)
{
    FShowSumAvg = Val;
    FNewSumme = true;
    FForceStack = false;
    BildToMonitor();
}

void TMviGraphArchiveDisp::SetShowDefault(bool)
{
    FShowSumAvg = shOff;
    FForceStack = false;
    FNewSumme = true;
    BildToMonitor();
}

const TValItm* TMviGraphArchiveDisp::GetValItm(int32_t Row) const
{
    return Row >= 0 && Row < FValItmLst.Count() ? FValItmLst.Items(Row) : nullptr;
}

// Gives the lower scale limit from the last grouped paint. Stacked painting does not touch these
// limits, and an unknown group gives 0.
double TMviGraphArchiveDisp::GetSclMin(int32_t Grp) const
{
    return Grp >= 0 && size_t(Grp) < FSclMin.size() ? FSclMin[size_t(Grp)] : 0;
}

double TMviGraphArchiveDisp::GetSclMax(int32_t Grp) const
{
    return Grp >= 0 && size_t(Grp) < FSclMax.size() ? FSclMax[size_t(Grp)] : 0;
}

TSumItmLst* TMviGraphArchiveDisp::FindAddItem(int32_t Sym, int32_t* Fld) const
{
    // test() throws for a position outside the 256 bits, so such symbols are turned away first.
    if (Sym < 0 || Sym >= 256) return nullptr;
    for (const auto& l : FAddItmLst) {
        if (!l->FCrvSet.test(size_t(Sym))) continue;
        // the list's fields follow the members of its set in ascending order
        if (Fld) {
            *Fld = 0;
            // Counts the set's members below Sym: in a set of 3, 7 and 9, symbol 7 has one member
            // before it and is field 1.
            for (int32_t i = 0; i < Sym; ++i) *Fld += l->FCrvSet.test(size_t(i)) ? 1 : 0;
        }
        return l.get();
    }
    return nullptr;
}

// Puts the group alone into a list so that FindGroup decides the match by group, unit and limits,
// and the rule stays in one place. The cast is needed because the list holds non-const pointers.
bool TMviGraphArchiveDisp::InGroup(const TValSetupCls& Grp, const TValSetupCls& Sym) const
{
    TArchSetupLst one;
    one.push_back(const_cast<TValSetupCls*>(&Grp));
    return one.FindGroup(Sym.Grp, Sym.Unt, Sym.LowLim, Sym.UppLim);
}

TColor TMviGraphArchiveDisp::SymColor(int32_t k) const
{
    // The automatic palette repeats after 20 curves, so symbol 20 has the colour of symbol 0.
    if (FAutoColor) return FGlobal.GetColorCurve(k % 20, clBlack);
    const TValSetupCls* s = size_t(k) < FArcSymLst.size() ? FArcSymLst[size_t(k)] : nullptr;
    return s ? s->GetColor() : clBlack;
}

// Reads a symbol's value range from the base rows or from its extra list. Lo and Hi may be written
// even when the result is false, so a caller must use them only after true.
bool TMviGraphArchiveDisp::SymRange(int32_t k, double& Lo, double& Hi) const
{
    if (IsBaseSym(k)) {
        Lo = FValItmLst.GetMinVal(k);
        Hi = FValItmLst.GetMaxVal(k);
        return Lo <= Hi;
    }
    int32_t fld = 0;
    if (const TSumItmLst* l = FindAddItem(k, &fld)) {
        Lo = l->GetMinVal(fld).Dbl;
        Hi = l->GetMaxVal(fld).Dbl;
        return Lo <= Hi;
    }
    return false;
}

void TMviGraphArchiveDisp::YY_HilfsLinien(TMvCanvas& Can, const QRect& S, double VMin, double VMax, bool AutoBase,
                                          TBaseUnit BasUnt, const std::string& Unt, bool BottomLine)
{
    Can.Brush.Style = bsClear;
    Can.Pen = LightDotLine();
    // A low start under a large range is drawn from 0, so 5 to 2000 becomes 0 to 2000. Equal or
    // reversed limits get a span of 1, so 7 to 7 becomes 7 to 8 and the scale never has zero
    // height.
    const double lower = (VMin >= 0 && VMin <= 10 && VMax > 1000) ? 0 : VMin;
    const double upper = VMin >= VMax ? VMin + 1 : VMax;
    // This scale stays in force after the return: DrawCurve places its points with it, and
    // MouseUpRect later turns pixels back into values with it.
    FYYNorm.SetSclMinMax(lower, upper, S.bottom(), S.height());
    FYYNorm.FUnit = Unt;
    FYYNorm.SetBaseUnit(AutoBase ? AutoBaseUnit(FYYNorm.SclMax()) : BasUnt);
    const TColor c0 = FGlobal.GetColorCurve(0, clBlack);
    TextOutput(Can, S.left() - Fcw, S.top(), ToQ(FYYNorm.TextUntAt(FYYNorm.SclMax())), FFz, c0, alRight, false, false);
    TextOutput(Can, S.left() - Fcw, S.bottom() - Fch, ToQ(FYYNorm.TextUntAt(FYYNorm.SclMin())), FFz, c0, alRight,
               false, false);
    for (int32_t i = 0; i < FYYNorm.SclCnt(); ++i) {
        const double v = FYYNorm.ScaleAt(i);
        const int y = FYYNorm.YNorm(v);
        Can.Line(S.left(), y, S.right(), y);
        TextOutput(Can, S.left() - Fcw, y - Fch / 2, ToQ(FYYNorm.TextUntAt(v) + "/" + std::to_string(i)), FFz, FColPen,
                   alRight, false, false);
    }
    Can.Pen.Style = psSolid;
    Can.Pen.Dashes.clear();
    if (BottomLine) Can.Line(S.left(), S.bottom(), S.right(), S.bottom());
}

// Draws one source into the strip S on the scales set before, and records the points it takes in
// the lists at Slot. Symbols use their own index as Slot, groups the indexes after the last
// symbol.
void TMviGraphArchiveDisp::DrawCurve(TMvCanvas& Can, const QRect& S, const TCurveSrc& Src, size_t Slot)
{
    std::vector<QPoint>& Drawn = FDrawn[Slot];
    std::vector<float>& DrawnVal = FDrawnVal[Slot];
    const int64_t win = FWinStop - FWinStart;
    if (win <= 0) return;
    // Gap limit in pixels; the window counted in nanoseconds, so a short one divides nothing by 0.
    const int64_t gap = int64_t(double(FAdmInter) * CArchNanoSec / double(win) * S.width()) + 1;
    const int32_t n = Src.Add ? Src.Add->Count() : Src.Slots ? Src.Slots->Count() : Src.Val->Count();
    bool havePrev = false;
    int prevX = 0;
    // The segments go to the painter in one call: a day at 1 s is 86,398 of them, some sixty to
    // a pixel column, many of them from a point to itself. Such a segment sets that one pixel and
    // leaves nothing behind for the next segments to be drawn by, so one of them for each point is
    // enough (of the points still remembered; one forgotten is drawn again, which changes nothing).
    // Not so for an exclusive-or pen, where a pixel set twice is cleared again.
    std::vector<QLine>& segs = FSegs;
    segs.clear();
    const bool dotOnce = Can.Pen.Mode != pmXor;
    // No curve point lies at INT_MIN, so this value marks a free place.
    FDotSeen.assign(CArchDotSeen, QPoint(INT_MIN, INT_MIN));
    // Most of those segments run up or down within one pixel column, over rows that the
    // segments before them in that column have set already. A thin pen sets every row between a
    // vertical segment's ends (its end rows not always), so the rows inside a run of such
    // segments that overlap are set, and a segment with both ends among them sets nothing new.
    // Only where a pixel set twice stays as set once (no exclusive-or pen).
    const bool columnOnce = dotOnce && Can.Pen.Width <= 1;
    // Low above high is an empty run, so the first segment in a column is never dropped.
    int colX = INT_MIN, colLo = 0, colHi = -1;  // the rows of column colX set for sure
    const auto addSeg = [&](const QPoint& a, const QPoint& b) {
        if (a == b && dotOnce) {
            const auto h = (uint32_t(a.x()) * 0x9E3779B1u) ^ (uint32_t(a.y()) * 0x85EBCA77u);
            // The upper half of the hash is folded into the lower because the mask keeps just the
            // low ten bits. Two points may share a place; the later one then replaces the earlier.
            QPoint& seen = FDotSeen[(h ^ (h >> 16)) & (CArchDotSeen - 1)];
            if (seen == a) return;
            seen = a;
        }
        if (columnOnce && a.x() == b.x()) {
            if (a.x() == colX && a.y() >= colLo && a.y() <= colHi && b.y() >= colLo && b.y() <= colHi) return;
            // the rows this one sets for sure: those between its ends
            const int lo = std::min(a.y(), b.y()) + 1, hi = std::max(a.y(), b.y()) - 1;
            // Runs that overlap or touch are merged. A segment from row 10 to 20 surely sets 11 to
            // 19; one from 20 to 15 adds 16 to 19, which changes nothing, and one from 15 to 12
            // then has both ends inside and is left out.
            if (a.x() == colX && lo <= colHi + 1 && hi >= colLo - 1) {
                colLo = std::min(colLo, lo);
                colHi = std::max(colHi, hi);
            } else if (lo <= hi || a.x() != colX) {
                // A run apart from the known one replaces it, since just one run is remembered. A
                // segment too short to have inner rows does so only in a new column, where the old
                // run no longer counts.
                colX = a.x();
                colLo = lo;
                colHi = hi;
            }
        }
        segs.emplace_back(a, b);
    };
    QPoint pen = Can.PenPos();
    // the slots' times, columns and counts as arrays; a field outside the slots has no count
    const int64_t* slotTS = nullptr;
    const int32_t* slotXX = nullptr;
    const int32_t* slotNum = nullptr;
    if (Src.Slots) {
        if (Src.Fld < 0 || Src.Fld >= Src.Slots->FldCnt()) return;
        slotTS = Src.Slots->Times();
        slotXX = Src.Slots->ColumnsOf();
        slotNum = Src.Slots->NumsOf(Src.Fld);
        // the slots' values and their rows in one pass first
        FSlotVal.resize(size_t(n));
        FSlotY.resize(size_t(n));
        const float* const sums = Src.Slots->SumsOf(Src.Fld);
        if (Src.Avg)
            for (int32_t r = 0; r < n; ++r)  // as GetAvgVal
                FSlotVal[size_t(r)] = slotNum[r] > 1 ? float(double(sums[r]) / slotNum[r]) : sums[r];
        else
            std::copy(sums, sums + n, FSlotVal.begin());
        // Slots without values are scaled here too, which keeps the pass free of branches; the
        // loop below skips them by their count.
        FYYNorm.YNormEach(FSlotVal.data(), size_t(n), FSlotY.data());
    }
    Drawn.reserve(size_t(n));
    DrawnVal.reserve(size_t(n));
    for (int32_t r = 0; r < n; ++r) {
        int64_t ts;
        int x;
        float v;
        if (Src.Add) {
            const TSumItm& it = Src.Add->GetSumItm(r);
            ts = it.TS;
            x = it.xx;
            // A row too short for the field counts as a missing value and breaks the curve.
            v = size_t(Src.Fld) < it.VV.size() ? it.VV[size_t(Src.Fld)] : std::nanf("");
        } else if (slotNum) {
            // An empty slot is passed over without touching havePrev or prevX, so unlike a missing
            // value it does not break the curve: the next filled slot is still joined if it lies
            // within the gap limit.
            if (slotNum[r] == 0) continue;
            ts = slotTS[r];
            x = slotXX[r];
            v = FSlotVal[size_t(r)];
        } else {
            const TValItm& it = *Src.Val->Items(r);
            ts = it.TS;
            x = it.xx;
            v = Src.Val->GetOrgVal(Src.Fld, r);
        }
        // a missing value breaks the curve
        const bool valid = !std::isnan(v);
        const QPoint p(x, !valid ? 0 : Src.Slots ? FSlotY[size_t(r)] : FYYNorm.YNorm(v));
        if (r == 0 || (ts >= FWinStart && ts <= FWinStop)) {
            // A segment needs two valid points, no step backwards and no gap. With a limit of 180
            // seconds, a one-day window and 1000 pixels, gap is 2 + 1, so points up to 3 columns
            // apart are joined.
            if (valid && havePrev && r > 0 && x >= prevX && x <= prevX + gap) addSeg(pen, p);
            if (valid) pen = p;
            if (valid) {
                // Both lists grow together, so the same index gives a point and its value.
                Drawn.push_back(p);
                DrawnVal.push_back(v);
            }
            havePrev = valid;
        }
        prevX = x;
    }
    Can.Lines(segs);
    Can.MoveTo(pen.x(), pen.y());
}

// Lays the grid over the current window with one field per group. CMaxSlots bounds it when a short
// interval meets a long window.
void TMviGraphArchiveDisp::BuildSlots()
{
    const int32_t G = int32_t(FArcGrpLst.size());
    // no grid without an interval
    if (FTmBaseSec > 0)
        FSumAvgLst.Build(FWinStart, FWinStop, int64_t(FTmBaseSec) * CArchNanoSec, G, CMaxSlots);
    else
        FSumAvgLst.Clear(G);
}

// Adds the values of a group's members to the slots of field g. It adds to what is there, so the
// grid must have been rebuilt since the last call for this group, or values would count twice.
void TMviGraphArchiveDisp::AddToSlots(const std::vector<int32_t>& Members, int32_t g)
{
    const int32_t n = FSumAvgLst.Count();
    if (n == 0 || g < 0 || g >= FSumAvgLst.FldCnt()) return;
    const int64_t step = int64_t(FTmBaseSec) * CArchNanoSec;
    float* const sum = FSumAvgLst.Sums(g);
    int32_t* const num = FSumAvgLst.Nums(g);
    // Rows come mostly in time order: the slot of the last row is taken again while a row falls
    // into its step, without a division.
    int64_t lastLo = 0, lastHi = -1;
    int32_t last = -1;
    const auto slotOf = [&](int64_t ts) __attribute__((always_inline)) {
        // the first slot not before the row: slot i stands at start + (i + 1) steps
        const int64_t d = ts - FWinStart;
        // a row in the step after the last (one row a slot) takes the next slot, also undivided
        if (last >= 0 && last + 1 < n && d > lastHi && d <= lastHi + step && lastHi >= 0) {
            // The step after the remembered one needs just a shift of the bounds by one step,
            // which covers data with one row per slot.
            ++last;
            lastLo = lastHi;
            lastHi += step;
        } else if (!(last >= 0 && d > lastLo && d <= lastHi)) {
            // Division rounded up, less one: with a step of 60, offsets 1 to 60 give slot 0 and 61
            // gives slot 1. Offsets at or before the window start give slot 0.
            int64_t i = d <= 0 ? 0 : (d + step - 1) / step - 1;
            // Rows beyond the grid are counted in its first or last slot; without the clamp they
            // would write outside the arrays.
            i = std::clamp<int64_t>(i, 0, n - 1);
            last = int32_t(i);
            // the rows of that slot only where the clamp did not put the row there
            const bool inner = d > 0 && i == (d + step - 1) / step - 1;
            // A clamped row leaves an empty range behind, so the next row is divided afresh
            // instead of trusting bounds that do not belong to the slot.
            lastLo = inner ? i * step : 0;
            lastHi = inner ? (i + 1) * step : -1;
        }
        return last;
    };
    // The base rows are read once for the whole group (each row's slot and its members' values),
    // then summed member by member in row order, as each member's values were always summed.
    std::vector<int32_t> base;
    for (int32_t k : Members)
        if (IsBaseSym(k)) base.push_back(k);
    const size_t rows = size_t(FValItmLst.Count());
    if (!base.empty()) {
        FRowSlot.resize(rows);
        // One block of row values for each base member, so that the summing below runs through
        // contiguous memory.
        FRowVal.resize(rows * base.size());
        int32_t* const rowSlot = FRowSlot.data();
        float* const rowVal = FRowVal.data();
        const int32_t fldCnt = FValItmLst.FldCnt();
        for (size_t r = 0; r < rows; ++r) {
            const TValItm& it = *FValItmLst.Items(int32_t(r));
            rowSlot[r] = slotOf(it.TS);
            const size_t have = it.vvv.size();
            const float* const vvv = it.vvv.data();
            for (size_t j = 0; j < base.size(); ++j) {
                // a field the rows do not hold counts as 0, as GetOrgVal reads it
                const auto k = size_t(base[j]);
                rowVal[j * rows + r] = int32_t(k) < fldCnt && k < have ? vvv[k] : 0.0f;
            }
        }
    }
    size_t j = 0;
    const int32_t* const rowSlot = FRowSlot.data();
    for (int32_t k : Members) {
        if (IsBaseSym(k)) {
            // j counts base members only. It stays in step with base because both loops walk
            // Members in the same order.
            const float* const val = FRowVal.data() + j++ * rows;
            for (size_t r = 0; r < rows; ++r) {
                // A single missing value would turn the whole slot's sum into NaN, so it is left
                // out of both sum and count.
                if (std::isnan(val[r])) continue;
                sum[rowSlot[r]] += val[r];
                // Counts values, not rows: two members with 10 and 20 in the same slot give sum
                // 30, count 2 and an average of 15 over the group.
                ++num[rowSlot[r]];
            }
            continue;
        }
        int32_t fld = 0;
        if (const TSumItmLst* l = FindAddItem(k, &fld))
            for (int32_t r = 0; r < l->Count(); ++r) {
                const TSumItm& it = l->GetSumItm(r);
                if (size_t(fld) >= it.VV.size() || std::isnan(it.VV[size_t(fld)])) continue;
                // The remembered slot may still be from the end of the previous list. The range
                // test in slotOf notices that and divides again.
                const int32_t i = slotOf(it.TS);
                sum[i] += it.VV[size_t(fld)];
                ++num[i];
            }
    }
}

void TMviGraphArchiveDisp::PaintStacked(TMvCanvas& Can, const QRect& C, int32_t k)
{
    const int32_t m = int32_t(FArcSymLst.size());
    const TValSetupCls& s = *FArcSymLst[size_t(k)];
    // Both edges are cut from the full product, so neighbouring strips share an edge and rounding
    // does not add up: 101 pixels in 4 strips give 0, 25, 50, 75 and 101.
    const QRect S(QPoint(C.left(), C.top() + int(std::trunc(double(C.height()) / m * k))),
                  QPoint(C.right(), C.top() + int(std::trunc(double(C.height()) / m * (k + 1)))));
    double lo = s.LowLim, hi = s.UppLim;
    double dlo, dhi;
    // The configured limits remain when the symbol has no values to scale by.
    if (FAutoScale && SymRange(k, dlo, dhi)) RoundMinMax(dlo, dhi, lo, hi);
    const TColor col = SymColor(k);
    TextOutput(Can, C.left() - Fcw, S.top() + Fch, ToQ(s.CompleteStatGrp()), FFz, col, alRight, false, false);
    // The last strip gets no line of its own because the frame already closes it there.
    YY_HilfsLinien(Can, S, lo, hi, true, s.BasUnt, s.Unt, k < m - 1);
    Can.Pen = TMvPen{col, FLnWidFac, psSolid};
    TCurveSrc src;
    if (IsBaseSym(k)) {
        FClpLst.Add(s.StatusLine(float(lo), float(hi)));
        src.Val = &FValItmLst;
        src.Fld = k;
    } else if (!(src.Add = FindAddItem(k, &src.Fld))) {
        // Without a list for the symbol the strip keeps its label and axis but has no curve.
        return;
    }
    DrawCurve(Can, S, src, size_t(k));
}

// Draws one group's strip: it collects the member symbols, joins their ranges into one scale and
// paints either the member curves or the single sum or average curve.
void TMviGraphArchiveDisp::PaintGroup(TMvCanvas& Can, const QRect& C, const QRect& R, int32_t g)
{
    const int32_t G = int32_t(FArcGrpLst.size());
    const QRect S(QPoint(C.left(), C.top() + int(std::trunc(double(C.height()) / G * g))),
                  QPoint(C.right(), C.top() + int(std::trunc(double(C.height()) / G * (g + 1)))));
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush.Style = bsClear;
    if (g < G - 1) Can.Line(S.left(), S.bottom(), S.right(), S.bottom());
    std::vector<int32_t> members;
    for (int32_t k = 0; k < int32_t(FArcSymLst.size()); ++k)
        if (FArcSymLst[size_t(k)] && InGroup(*FArcGrpLst[size_t(g)], *FArcSymLst[size_t(k)])) members.push_back(k);
    double mn = CArchEmptyMin, mx = -CArchEmptyMin;
    bool autoBase = false;
    TBaseUnit basUnt = ba_;
    std::string unt;
    for (int32_t k : members) {
        const TValSetupCls& s = *FArcSymLst[size_t(k)];
        double lo, hi;
        if (!FAutoScale) {
            mn = std::min(mn, double(s.LowLim));
            mx = std::max(mx, double(s.UppLim));
        } else if (SymRange(k, lo, hi)) {
            mn = std::min(mn, lo);
            mx = std::max(mx, hi);
        }
        FClpLst.Add(s.StatusLine(float(mn), float(mx)));
        autoBase = autoBase || s.BaseAuto;
        basUnt = s.BasUnt;
        unt = s.Unt;
    }
    // Four lines at most: three names, then the total, so a group of 5 shows three names and ".. 5
    // Items".
    for (size_t j = 0; j < members.size() && j < 4; ++j) {
        const int32_t k = members[j];
        const std::string txt = j < 3 ? FArcSymLst[size_t(k)]->CompleteStatGrp()
                                      : fmt::sprintf(".. %d Items", int32_t(members.size()));
        TextOutput(Can, R.left() + Fcw, S.top() + int(j + 1) * Fch, ToQ(txt), FFz, SymColor(k), alLeft, false, false);
    }
    // a group without values shows an empty axis
    if (mn > mx) {
        mn = 0;
        mx = 1;
    }
    double lo = mn, hi = mx;
    // MouseUpRect stores the upper value in x and the lower in y. Both must be above 0 to count,
    // as 0 means no zoom, and they then win over the automatic and the configured scale.
    if (FZoomYY.x > 0 && FZoomYY.y > 0) {
        lo = FZoomYY.y;
        hi = FZoomYY.x;
    } else if (FAutoScale) {
        RoundMinMax(mn, mx, lo, hi);
    }
    if (FShowSumAvg == shOff) {
        FSclMin[size_t(g)] = lo;
        FSclMax[size_t(g)] = hi;
        // When one whole base unit is larger than the top of the scale, the unit is chosen
        // automatically: a factor of 0.001 gives 1000, so a scale up to 500 switches over.
        if (1.0 / CBasUntFac[basUnt] > hi) autoBase = true;
        YY_HilfsLinien(Can, S, lo, hi, autoBase, basUnt, unt, false);
        for (int32_t k : members) {
            Can.Pen = TMvPen{SymColor(k), FLnWidFac, psSolid};
            TCurveSrc src;
            if (IsBaseSym(k)) {
                src.Val = &FValItmLst;
                src.Fld = k;
            } else if (!(src.Add = FindAddItem(k, &src.Fld))) {
                continue;
            }
            DrawCurve(Can, S, src, size_t(k));
        }
        return;
    }
    const bool avg = FShowSumAvg == shAvg;
    // ZeichneBild has emptied the grid in this same paint when the flag is set. Filling it without
    // the flag would add the values a second time.
    if (FNewSumme) {
        AddToSlots(members, g);
        FSumAvgLst.CaluExtrem(g, avg);
    }
    // The columns are worked out at every paint, as a zoom or a new size moves them while the sums
    // stay the same.
    FTmNorm.TmNormEach(FSumAvgLst.Times(), size_t(FSumAvgLst.Count()), FSumAvgLst.Columns());
    double smn = FSumAvgLst.GetMinVal(g), smx = FSumAvgLst.GetMaxVal(g);
    if (smn > smx) {
        smn = 0;
        smx = 1;
    }
    // The curve's scale comes from the slots alone, because a sum can lie far outside the members'
    // own limits. It replaces the lo and hi found above.
    RoundMinMax(smn, smx, lo, hi);
    FSclMin[size_t(g)] = lo;
    FSclMax[size_t(g)] = hi;
    if (1.0 / CBasUntFac[basUnt] > hi) autoBase = true;
    YY_HilfsLinien(Can, S, lo, hi, autoBase, basUnt, unt, false);
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    TCurveSrc src;
    src.Slots = &FSumAvgLst;
    src.Fld = g;
    src.Avg = avg;
    DrawCurve(Can, S, src, FArcSymLst.size() + size_t(g));
}

bool TMviGraphArchiveDisp::ZeichneBild(TMvCanvas& Can, const QRect& R, bool Print)
{
    // A paint requested while another one is running is refused, since both would use the same
    // scales and buffers.
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    GraphBasics(Can, Print);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(R);
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    Fcw = ext.width();
    Fch = ext.height();
    FFz = font().pointSize() > 0 ? font().pointSize() : Can.Font.Size;
    // Leaves 15 characters on the left for the value labels and two text lines below for the time
    // labels and the footer. The + 1 is there because a QRect's right() and bottom() name its last
    // pixel.
    const QRect C(QPoint(R.left() + 15 * Fcw, R.top() + Fcw), QPoint(R.right() + 1 - Fcw, R.bottom() + 1 - 2 * Fch));
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    const QPoint frame[] = {C.topLeft(), {C.right(), C.top()}, C.bottomRight(), {C.left(), C.bottom()}, C.topLeft()};
    Can.Polyline(frame);
    // A stamp of 0 means no zoom, and each end falls back to the archive's own limit by itself.
    FWinStart = FZoomDT.TS1 != 0 ? FZoomDT.TS1 : FTSStart;
    FWinStop = FZoomDT.TS2 != 0 ? FZoomDT.TS2 : FTSStop;
    FTmNorm.SetSclMinMax(FWinStart, FWinStop, C.left(), C.width());
    // emptied, not freed: a day at 1 s puts 86,398 points into a curve's list at every paint
    FDrawn.resize(FArcSymLst.size() + FArcGrpLst.size());
    FDrawnVal.resize(FDrawn.size());
    for (auto& d : FDrawn) d.clear();
    for (auto& d : FDrawnVal) d.clear();
    if (FArcGrpLst.empty()) {
        const QString t = QStringLiteral("Es sind keine Daten verfügbar!");
        Can.Font.Size = 20;
        const QSize te = Can.TextExtent(t);
        TextOutput(Can, C.center().x() - te.width() / 2, C.center().y() - te.height() / 2, t, 20, FColFont, alLeft,
                   false, true);
        // Leaves before FNewSumme is cleared, so a requested rebuild of the slots is still done
        // once groups exist.
        return true;
    }
    FClpLst.Clear();
    // The rows' columns where the rows are drawn; the sum and average grid has its own.
    if (FForceStack || FShowSumAvg == shOff) {
        // DrawCurve takes the column from xx and does not scale times itself, so this has to run
        // before the strips are painted.
        for (int32_t r = 0; r < FValItmLst.Count(); ++r) FValItmLst.Items(r)->xx = FTmNorm.TmNorm(FValItmLst.Items(r)->TS);
        for (auto& l : FAddItmLst)
            for (int32_t r = 0; r < l->Count(); ++r) l->Items(r)->xx = FTmNorm.TmNorm(l->Items(r)->TS);
    }
    Can.Pen = LightDotLine();
    Can.Brush.Style = bsClear;
    for (int32_t i = 0; i < FTmNorm.SclCnt(); ++i) {
        const int64_t t = FTmNorm.ScaleTmAt(i);
        const int x = FTmNorm.TmNorm(t);
        Can.Line(x, C.top(), x, C.bottom());
        const QString label = ToQ(FTmNorm.TextAt(t));
        // a label at the window's end is moved left until it is whole
        const int keep = Can.Font.Size;
        // The width is measured at the size TextOutput will use, and the canvas gets its own size
        // back afterwards.
        Can.Font.Size = FFz;
        const int w = Can.TextExtent(label).width();
        Can.Font.Size = keep;
        // std::clamp needs its lower bound not above the upper one; the inner max ensures that
        // even when a label is wider than the space.
        TextOutput(Can, std::clamp(x - Fch / 2, C.left(), std::max(C.left(), R.right() + 1 - w)), C.bottom() + 1, label,
                   FFz, FColPen, alLeft, false, false);
    }
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    ResetAddCounter();
    if (FForceStack) {
        for (int32_t k = 0; k < int32_t(FArcSymLst.size()); ++k)
            if (FArcSymLst[size_t(k)]) PaintStacked(Can, C, k);
    } else {
        // Must come before the group loop, because the groups fill their fields of this one grid
        // in turn.
        if (FShowSumAvg != shOff && FNewSumme) BuildSlots();
        FSclMin.assign(FArcGrpLst.size(), 0);
        FSclMax.assign(FArcGrpLst.size(), 0);
        for (int32_t g = 0; g < int32_t(FArcGrpLst.size()); ++g)
            if (FArcGrpLst[size_t(g)]) PaintGroup(Can, C, R, g);
    }
    const std::string foot = fmt::sprintf("%s %s %s [CNT=%d/INT=%d]", ArchModeText(FShowSumAvg),
                                          windowTitle().toStdString(), TMvTimeProgs::NovaTS_to_Str(FWinStart, FWinStop),
                                          FValItmLst.Count(), FTmBaseSec);
    TextOutput(Can, R.right() + 1 - Fcw, R.bottom() - Fch, ToQ(foot), FFz, FGlobal.GetColorCurve(0, clBlack), alRight,
               false, true);
    // Cleared after the loop, since every group tests the flag.
    FNewSumme = false;
    return true;
}

void TMviGraphArchiveDisp::MouseUpRect(TSender, const TRect& R)
{
    // The pixels are turned back with the scales of the last paint. FNewSumme is left alone, so
    // slots already summed are kept and just move to new columns.
    FZoomDT = {FTmNorm.InversVal(R.Left), FTmNorm.InversVal(R.Right)};
    // FYYNorm holds only the axis drawn last, so with several groups the rectangle's rows could
    // not be matched to the right one.
    if (FArcGrpLst.size() == 1) FZoomYY = {FYYNorm.InversVal(R.Top), FYYNorm.InversVal(R.Bottom)};
    BildToMonitor();
}

void TMviGraphArchiveDisp::MouseReset(TSender, const TPoint&)
{
    FZoomDT = {};
    FZoomYY = {};
    BildToMonitor();
}

// Collects the station names, the part of Disp before the first colon, so "A:1" gives "A". The
// first repeated name ends the search with false and leaves SL partly filled; true means that no
// two symbols share a station.
bool TMviGraphArchiveDisp::GetStatLst(TStringList& SL) const
{
    SL.Clear();
    for (const TValSetupCls* s : FArcSymLst) {
        if (!s) continue;
        const size_t p = s->Disp.find(':');
        const std::string stat = p == std::string::npos ? s->Disp : s->Disp.substr(0, p);
        for (int32_t i = 0; i < SL.Count(); ++i)
            if (SL[i] == stat) return false;
        SL.Add(stat);
    }
    return true;
}

// Builds the export as five heading lines (names, then time and value of the minimum and of the
// maximum), an empty line and the data rows, with one column per group or symbol.
std::string TMviGraphArchiveDisp::ClipText()
{
    auto ts = [](int64_t t) { return TMvTimeProgs::NovaTS_to_Str(t); };
    auto val = [](double v) { return SumValToStr(v); };
    std::string head = "Zeit", minDT = "Minimum", mn = "Minimum", maxDT = "Maximum", mx = "Maximum";
    TClipLst body;
    // Extends the four extreme lines together, so that they keep the same number of columns.
    auto extremes = [&](int64_t tMin, double vMin, int64_t tMax, double vMax) {
        mn += CTab + val(vMin);
        mx += CTab + val(vMax);
        minDT += CTab + ts(tMin);
        maxDT += CTab + ts(tMax);
    };
    const bool avg = FShowSumAvg == shAvg;
    if (FShowSumAvg != shOff) {
        body.Add(std::string("Zeit") + CTab + (avg ? "Mittel" : "Summe"));
        for (int32_t f = 0; f < FSumAvgLst.FldCnt(); ++f) {
            const TValSetupCls* g = size_t(f) < FArcGrpLst.size() ? FArcGrpLst[size_t(f)] : nullptr;
            head += CTab + (g ? g->CompleteStatGrp() : std::string());
            // Computed again for the mode now chosen, as the stored extremes may be those of the
            // other one.
            FSumAvgLst.CaluExtrem(f, avg);
            extremes(FSumAvgLst.FMinVal[size_t(f)].TS, FSumAvgLst.FMinVal[size_t(f)].Dbl,
                     FSumAvgLst.FMaxVal[size_t(f)].TS, FSumAvgLst.FMaxVal[size_t(f)].Dbl);
        }
        for (int32_t r = 0; r < FSumAvgLst.Count(); ++r) {
            std::string line = ts(FSumAvgLst.GetOrgDT(r));
            for (int32_t f = 0; f < FSumAvgLst.FldCnt(); ++f)
                line += CTab + val(avg ? FSumAvgLst.GetAvgVal(f, r) : FSumAvgLst.GetOrgVal(f, r));
            body.Add(line);
        }
    } else {
        const int32_t m = int32_t(FArcSymLst.size());
        bool baseRows = false;
        std::vector<std::vector<float>> grid;
        int64_t first = 0;
        const int64_t step = int64_t(FTmBaseSec) * CArchNanoSec;
        for (int32_t j = 0; j < m; ++j) {
            const TValSetupCls* s = FArcSymLst[size_t(j)];
            if (!s) continue;
            head += CTab + fmt::sprintf("%s [%s]", s->Disp, s->Unt);
            if (IsBaseSym(j)) {
                extremes(FValItmLst.FMinVal.size() > size_t(j) ? FValItmLst.FMinVal[size_t(j)].TS : 0,
                         FValItmLst.GetMinVal(j),
                         FValItmLst.FMaxVal.size() > size_t(j) ? FValItmLst.FMaxVal[size_t(j)].TS : 0,
                         FValItmLst.GetMaxVal(j));
                // As long as base symbols alone have come up, their rows are written once, just as
                // they stand and with their own times.
                if (!baseRows && grid.empty()) {
                    baseRows = true;
                    for (int32_t r = 0; r < FValItmLst.Count(); ++r) {
                        std::string line = ts(FValItmLst.GetOrgDT(r));
                        for (int32_t f = 0; f < FValItmLst.FldCnt(); ++f) line += CTab + val(FValItmLst.GetOrgVal(f, r));
                        body.Add(line);
                    }
                }
                continue;
            }
            int32_t fld = 0;
            const TSumItmLst* l = FindAddItem(j, &fld);
            // the common grid needs an interval
            if (grid.empty() && step > 0) {
                // The first symbol from an extra list needs rows shared by lists with different
                // times, so the base rows written so far are dropped and a common grid takes their
                // place.
                body.Clear();
                int64_t last = 0;
                bool any = false;
                auto span = [&](int64_t a, int64_t b) {
                    first = any ? std::min(first, a) : a;
                    last = any ? std::max(last, b) : b;
                    any = true;
                };
                for (int32_t i = 0; i < m; ++i) {
                    if (IsBaseSym(i)) {
                        if (FValItmLst.Count() > 0) span(FValItmLst.GetFirstDT(), FValItmLst.GetLastDT());
                    } else if (const TSumItmLst* al = FindAddItem(i); al && al->Count() > 0) {
                        span(al->GetTimeStamp(0), al->GetTimeStamp(al->Count() - 1));
                    }
                }
                if (any) {
                    // One line per step from the first to the last stamp, with a column for each
                    // symbol. Cells no row falls into stay 0.
                    for (int64_t t = first; t <= last; t += step) grid.push_back(std::vector<float>(size_t(m), 0.0f));
                    for (int32_t r = 0; r < FValItmLst.Count(); ++r) {
                        const size_t line = size_t((FValItmLst.GetOrgDT(r) - first) / step);
                        for (int32_t i = 0; i < std::min(m, FValItmLst.FldCnt()); ++i)
                            if (line < grid.size() && IsBaseSym(i)) grid[line][size_t(i)] = FValItmLst.GetOrgVal(i, r);
                    }
                }
            }
            if (!l) continue;
            extremes(l->GetMinVal(fld).TS, l->GetMinVal(fld).Dbl, l->GetMaxVal(fld).TS, l->GetMaxVal(fld).Dbl);
            for (int32_t r = 0; r < l->Count() && !grid.empty(); ++r) {
                const TSumItm& it = l->GetSumItm(r);
                const int64_t d = it.TS - first;
                if (d < 0 || size_t(d / step) >= grid.size() || size_t(fld) >= it.VV.size()) continue;
                grid[size_t(d / step)][size_t(j)] = it.VV[size_t(fld)];
            }
        }
        for (size_t i = 0; i < grid.size(); ++i) {
            std::string line = DateTimeToStr(GraphTSToDateTime(first + int64_t(i) * step), UserFormatSettings());
            for (float v : grid[i]) line += CTab + val(v);
            body.Add(line);
        }
    }
    TClipLst SL;
    for (const std::string& s : {head, minDT, mn, maxDT, mx, std::string()}) SL.Add(s);
    for (int32_t i = 0; i < body.Count(); ++i) SL.Add(body[i]);
    return SL.CopyToStr();
}

void TMviGraphArchiveDisp::DataToClip()
{
    TClipLst SL;
    SL.Add(ClipText());
    SL.CopyToClip();
}

} // namespace mv

#include "moc_MviGraphArchiveDisp.cpp"
