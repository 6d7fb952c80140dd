/*
 * Keeps a bounded time series of rows with one value vector per order, plus cursor, selected bar
 * and per-order scales, and derives statistics, class counts and automatic scales from them. New
 * rows are laid out by the conductor counts valid at that moment. FBarVals links a rectangle on
 * the canvas to order and conductor; a hit test turns a point into the selection that the value,
 * text and frequency methods read. RechneStatistik has to run before the automatic scaling, which
 * reads FStati and not the rows, and class counting needs LevMin and LevMax of the scales.
 */
#include "MviGraphHarmonicList.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvStatistics.h"
#include "MvValueFormat.h"
#include "MviGraphNorms.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_hrmlist_detail {

// Relies on the order of the TMvValGrp enum: a group inserted between these two bounds counts as
// one of this kind without further change. The test below names its groups one by one, so a new
// one has to be added there by hand.
bool IsHrmUGrp(TMvValGrp g) { return g >= valhrmuo && g <= valphrmu; }
bool IsHrmIGrp(TMvValGrp g)
{
    return g == valhrmio || g == valhrmie || g == valhrmircme || g == valhrmircmo || g == valmhrmi || g == valihrmi ||
           g == valphrmi || g == valhrmui;
}
bool IsBandGrp(TMvValGrp g) { return g == valfbandu || g == valfbandi; }

} // namespace mv_hrmlist_detail

// The list takes over the record; the returned pointer does not own it and is valid only while the
// list keeps the entry.
TCorRec* TCorList::AddCor(const TMvRect& RR, int32_t SelIdx, int32_t hx, int32_t lx, int32_t hy, int32_t ly)
{
    auto r = std::make_unique<TCorRec>();
    *r = TCorRec{RR, SelIdx, hx, lx, hy, ly};
    return Add(std::move(r));
}

// Gives each order one conductor and a default scale, so the list is usable before the host sets
// anything. The order colours repeat after 21: order 21 gets the colour of order 0.
THrmList::THrmList()
{
    for (int32_t h = 0; h < CHarmCount; ++h) {
        FLtrCnt[size_t(h)] = 1;
        FHrmSym[size_t(h)] = "H" + std::to_string(h);
        FHrmCol[size_t(h)] = FGlobal.GetColorList(h % 21);
        FScale[size_t(h)] = CNormDef.Scale;
    }
    for (int32_t l = 0; l < CLeiterCount; ++l) FLtrCol[size_t(l)] = FGlobal.GetColorList(l);
}

// The qualified name says which version runs: in a destructor a virtual call reaches no further
// than this class anyway.
THrmList::~THrmList() { THrmList::FreeItems(); }

// Cursor and selected order and conductor go back to 0 together with the rows, so the cursor does
// not keep an index from the old, longer list.
void THrmList::FreeItems()
{
    FSelHrm = 0;
    FSelLtr = 0;
    FCursPtr = 0;
    TMyItemList<THrmCls>::FreeItems();
}

void THrmList::AtFree(int Idx) { TMyItemList<THrmCls>::AtFree(Idx); }

// Binary search, so the rows must be in ascending FTim order. Without a match Idx is the place
// where TS would belong: with times 10, 20 and 30, TS 20 gives true and 1, TS 25 gives false and
// 2, TS 40 gives false and 3.
bool THrmList::FindKey(int64_t TS, int& Idx) const
{
    const auto it = std::lower_bound(FItems.begin(), FItems.end(), TS,
                                     [](const std::unique_ptr<THrmCls>& r, int64_t t) { return r->FTim < t; });
    Idx = int(it - FItems.begin());
    return it != FItems.end() && (*it)->FTim == TS;
}

// Deals the flat list VV out order by order, conductor by conductor: with counts 3 and 1, values 0
// to 2 go to order 0 and value 3 to order 1. The host must deliver them in that sequence. Missing
// values stay 0, surplus ones are ignored.
std::unique_ptr<THrmCls> THrmList::NewRow(int64_t TS, const std::string& Sym, const std::vector<float>& VV) const
{
    auto r = std::make_unique<THrmCls>();
    r->FTim = TS;
    r->FTerm = Sym;
    size_t j = 0;
    for (int32_t h = 0; h <= FMaxHrm; ++h) {
        const int32_t c = FLtrCnt[size_t(h)];
        // An order without conductors takes no value from VV and keeps an empty vector, for which
        // ValueOf returns CHrmNoValue.
        if (c < 1) continue;
        auto& a = r->FHarm[size_t(h)];
        a.assign(size_t(c), 0.0f);
        for (int32_t k = 0; k < c && j < VV.size(); ++k) a[size_t(k)] = VV[j++];
    }
    return r;
}

// The list keeps at least one row (SetMaxLstCnt), so the loops below end.
THrmCls* THrmList::AddNewHrm(int64_t TS, const std::string& Sym, const std::vector<float>& VV)
{
    while (Count() > 0 && Count() >= FMaxLstCnt) AtFree(0);
    // Room is made before adding: at a limit of 3 with 3 rows, one goes and the new one makes 3
    // again. After the limit was lowered, the loop also removes the surplus.
    return Add(NewRow(TS, Sym, VV));
}

// Mirror of AddNewHrm: the row goes to the front, and a full list gives up its last row. Neither
// method looks at TS, so the caller keeps the time order that FindKey needs.
THrmCls* THrmList::InsNewHrm(int64_t TS, const std::string& Sym, const std::vector<float>& VV)
{
    while (Count() > 0 && Count() >= FMaxLstCnt) AtFree(Count() - 1);
    return Insert(0, NewRow(TS, Sym, VV));
}

// Only stores the limit; surplus rows go with the next added or inserted row.
void THrmList::SetMaxLstCnt(int32_t Val) { FMaxLstCnt = std::max(1, Val); }

// The counts start again at 0, so RechneHaeufigkeit has to run before GetClsFrq gives figures for
// the new classes.
void THrmList::SetClsCnt(int32_t Val) { FClsFrq.assign(size_t(std::max(0, Val)), 0); }

// The rows go because NewRow filled them up to the old highest order; after a raise the additional
// orders would have no values in them.
void THrmList::SetMaxHrm(int32_t H)
{
    if (H == FMaxHrm) return;
    FMaxHrm = uint8_t(std::clamp(H, 0, CHarmCount - 1));
    FreeItems();
    FCursPtr = 0;
}

// The statistics keep 15 conductors per order; a larger count would walk past them.
void THrmList::SetLtrCnt(int32_t H, int32_t L)
{
    // Rows already stored keep their vector lengths. Readers therefore check the length in the row
    // as well as this count, as ValueOf and RechneStatistik do.
    if (H >= 0 && H < CHarmCount) FLtrCnt[size_t(H)] = std::clamp(L, 0, CLeiterCount);
}

int32_t THrmList::GetLtrCnt(int32_t H) const { return H >= 0 && H < CHarmCount ? FLtrCnt[size_t(H)] : 0; }

// Adds up the conductors of the lower orders: with counts 3, 1 and 3, order 2 and conductor 1 give
// 3 + 1 + 1 = 5. Orders whose scale is not shown count too, and L is not checked.
int32_t THrmList::BarIndex(int32_t H, int32_t L) const
{
    int32_t b = 0;
    for (int32_t h = 0; h < H && h < CHarmCount; ++h) b += FLtrCnt[size_t(h)];
    return b + L;
}

void THrmList::SetSelIdx(int32_t Idx)
{
    // An invalid index leaves the present selection as it is.
    if (Idx < 0 || Idx >= GetBarCnt()) return;
    FSelIdx = Idx;
    FSelHrm = FBarVals[size_t(Idx)].Hrm;
    FSelLtr = FBarVals[size_t(Idx)].Ltr;
}

std::string THrmList::GetSelSymb() const
{
    return FSelIdx >= 0 && FSelIdx < GetBarCnt() ? FBarVals[size_t(FSelIdx)].Symb : std::string("-");
}

THrmCls* THrmList::AtCursPos() const { return Items(FCursPtr); }

void THrmList::BrowseLeft()
{
    if (FCursPtr != 0) --FCursPtr;
}

void THrmList::BrowseRight()
{
    if (FCursPtr != Count() - 1) ++FCursPtr;
}

// Checks against the row's own vector, as rows can differ in length. Callers here test the result
// with !(v > CHrmDrawLimit), a form that rejects NaN as well.
float THrmList::ValueOf(const THrmCls& Row, int32_t H, int32_t L)
{
    if (H < 0 || H >= CHarmCount || L < 0) return CHrmNoValue;
    const auto& a = Row.FHarm[size_t(H)];
    return size_t(L) < a.size() ? a[size_t(L)] : CHrmNoValue;
}

float THrmList::GetSelValue(const THrmCls& Row) const
{
    if (FSelHrm > FMaxHrm || FSelLtr >= GetLtrCnt(FSelHrm)) return CHrmNoValue;
    return ValueOf(Row, FSelHrm, FSelLtr);
}

// Counts shown orders, not bars: an order with three conductors adds 1.
int32_t THrmList::GetSelValCnt() const
{
    int32_t n = 0;
    for (int32_t h = 0; h <= FMaxHrm; ++h) n += FScale[size_t(h)].Show ? 1 : 0;
    return n;
}

bool THrmList::GetHarmLtr(int32_t X, int32_t Y)
{
    FSelHrm = 0;
    FSelLtr = 0;
    bool any = false;
    // Runs on after a hit because Sel has to be renewed in every bar, which clears the old mark.
    // If rectangles overlap, the last one hit is selected.
    for (int32_t k = 0; k < GetBarCnt(); ++k) {
        TBarVals& b = FBarVals[size_t(k)];
        b.Sel = PtInMvRect(b.RBar, X, Y);
        if (b.Sel) {
            SetSelIdx(k);
            any = true;
        }
    }
    return any;
}

std::string THrmList::SelAsValStr(const THrmCls& Row) const
{
    const TScaleRec& s = FScale[FSelHrm];
    const std::string unt = FSelIdx >= 0 && FSelIdx < GetBarCnt() ? FBarVals[size_t(FSelIdx)].Unt : std::string();
    return fmt::sprintf("%s=%s", GetSelSymb(), FltToStrShrt(GetSelValue(Row), s.AftPnt, s.MinMax.BasUnt, unt));
}

std::string THrmList::GetPosiText(TStringList& Lst) const
{
    Lst.Clear();
    const THrmCls* row = AtCursPos();
    if (!row) return {};
    const std::string dt = FormatDateTime("dddd dd.mm. hh:nn", GraphTSToDateTime(row->FTim), UserFormatSettings());
    Lst.Add(dt);
    // Counts on across the orders, so FBarVals must hold the bars in the same sequence as these
    // loops: by order, then by conductor.
    int32_t b = 0;
    for (int32_t h = 0; h <= FMaxHrm; ++h)
        for (int32_t l = 0; l < GetLtrCnt(h) && b < GetBarCnt(); ++l, ++b)
            Lst.Add(FBarVals[size_t(b)].Symb + "=" +
                    FltToStrShrt(ValueOf(*row, h, l), std::string_view(FScale[size_t(h)].Unt)));
    const float v = GetSelValue(*row);
    // Without a drawable selected value the returned text is empty, but Lst already holds the time
    // and the values of the row.
    if (!(v > CHrmDrawLimit)) return {};
    const TScaleRec& s = FScale[FSelHrm];
    const bool blank = row->FTerm.find_first_not_of(" \t") == std::string::npos;
    return fmt::sprintf("%s -> %s=%s [%d/%d]", blank ? dt : row->FTerm, FHrmSym[FSelHrm],
                        FltToStrShrt(v, s.AftPnt, std::string_view(s.Unt)), FCursPtr + 1, Count());
}

// Gives the plain count or the share of rows in percent, depending on FFrqAsNum: 5 of 20 rows give
// 25. After a cumulative count the result is cumulative too.
double THrmList::GetClsFrq(int32_t Num) const
{
    if (Num < 0 || Num >= ClsCnt()) return 0;
    const double n = FClsFrq[size_t(Num)];
    if (FFrqAsNum) return n;
    return Count() > 0 ? n / Count() * 100 : 0;
}

// Values outside the level range fall to its ends. With levels 0 to 10 and CC 5, 3.9 gives class
// 1, but 10 gives 5, one past the last class, so callers clamp to CC - 1. NaN is sorted out first
// because its conversion to an integer is undefined.
int32_t THrmList::ToFrqClass(int32_t H, int32_t CC, float V) const
{
    if (H < 0 || H >= CHarmCount || std::isnan(V)) return 0;
    const TScaleRec& s = FScale[size_t(H)];
    // Written as a negation so that NaN limits are caught along with an empty range, which would
    // divide by zero.
    if (!(s.LevMax > s.LevMin)) return 0;
    const double v = std::clamp<double>(V, s.LevMin, s.LevMax);
    return int32_t((v - s.LevMin) / (double(s.LevMax) - s.LevMin) * CC);
}

void THrmList::RechneHaeufigkeit(bool Sum)
{
    const int32_t cc = ClsCnt();
    std::fill(FClsFrq.begin(), FClsFrq.end(), 0);
    if (cc < 1) return;
    for (const auto& r : FItems) {
        const float v = GetSelValue(*r);
        // A row without a drawable value counts in class 0, so the counts add up to the number of
        // rows.
        const int32_t c = v > CHrmDrawLimit ? std::clamp(ToFrqClass(FSelHrm, cc, v), 0, cc - 1) : 0;
        ++FClsFrq[size_t(c)];
    }
    // Turns the counts into running totals: 2, 3, 1 become 2, 5, 6, and the last class holds the
    // number of rows.
    if (Sum)
        for (int32_t k = 1; k < cc; ++k) FClsFrq[size_t(k)] += FClsFrq[size_t(k - 1)];
}

// Counts one class distribution per placed bar, skipping values that cannot be drawn. The bar
// rectangles must be up to date, as they decide which bars take part.
void THrmList::RechneHaufenColor()
{
    const int32_t nb = GetBarCnt(), cc = ClsCnt();
    FFngSym.assign(size_t(nb), 0);
    FFngMax.assign(size_t(nb), 0);
    FFngPrt.assign(size_t(nb), std::vector<int32_t>(size_t(std::max(0, cc)), 0));
    if (cc < 1) return;
    size_t j = 0;
    for (int32_t k = 0; k < nb; ++k) {
        const TBarVals& b = FBarVals[size_t(k)];
        // Skipped bars do not advance j, so the results are packed at the front and j differs from
        // the bar index k. Unused slots at the end stay 0.
        if (b.RBar.Left < 0) continue;
        // Order in the low 16 bits, bar index in the high 16: order 5 at bar 7 gives 7 x 65536 + 5
        // = 458757. The bar index is needed because the slot number no longer tells it.
        FFngSym[j] = int32_t(uint32_t(b.Hrm) | (uint32_t(k) << 16));
        FFngMax[j] = 0;
        auto& prt = FFngPrt[j];
        for (const auto& r : FItems) {
            const float v = ValueOf(*r, b.Hrm, b.Ltr);
            if (!(v > CHrmDrawLimit)) continue;
            const int32_t c = std::clamp(ToFrqClass(b.Hrm, cc, v), 0, cc - 1);
            FFngMax[j] = std::max(FFngMax[j], ++prt[size_t(c)]);
        }
        ++j;
    }
}

namespace mv_hrmlist_detail {

// The statistics of one series as the sorted float list gives them (the p % value at index
// trunc(n x p), mean, deviation with n - 1 and NaN below 6 values), picked with partial selections
// instead of a full sort; the series is reordered.
void HrmSeriesStatistics(std::vector<float>& v, double sum, TStatisticRec& st)
{
    const int32_t n = int32_t(v.size());
    auto pos = [n](double p) { return int32_t(PercRank(n, PercPerTenK(p))); };
    st.Sym.clear();
    st.Unt.clear();
    st.Cnt = n;
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    st.Statist[stMin] = *mn;
    st.Statist[stMax] = *mx;
    // The shares must rise: each selection starts where the one before ended and could not find a
    // smaller rank.
    const std::pair<TStatistic, double> picks[] = {{st01p, 0.01}, {st05p, 0.05}, {stMed, 0.5}, {st95p, 0.95}, {st99p, 0.99}};
    auto from = v.begin();
    for (const auto& [which, p] : picks) {
        const auto at = v.begin() + pos(p);
        // Afterwards nothing before this position is larger than its value, so the next pick needs
        // to order only the rest. In short series several picks can share a position, which still
        // works.
        std::nth_element(from, at, v.end());
        st.Statist[which] = *at;
        from = at;
    }
    const double mean = sum / n;
    st.Statist[stAvg] = float(mean);
    double sq = 0;
    for (float x : v) sq += (mean - x) * (mean - x);
    st.Statist[stStd] = n < 6 ? std::numeric_limits<float>::quiet_NaN() : float(std::sqrt(sq / (n - 1)));
    st.Statist[stRange] = st.Statist[stMax] - st.Statist[stMin];
}

} // namespace mv_hrmlist_detail

void THrmList::RechneStatistik()
{
    using namespace mv_hrmlist_detail;
    std::array<std::vector<float>, CLeiterCount> ser;
    std::array<double, CLeiterCount> sum{};
    // The buffers are reused for each order; clear keeps their capacity, so the reservation is
    // made once.
    for (auto& s : ser) s.reserve(size_t(Count()));
    for (int32_t h = 0; h <= FMaxHrm; ++h) {
        const int32_t c = GetLtrCnt(h);
        for (int32_t l = 0; l < c; ++l) {
            ser[size_t(l)].clear();
            sum[size_t(l)] = 0;
        }
        // One pass over the rows per order: the values that the sorted list would keep.
        for (const auto& r : FItems) {
            if (r->FTim == 0) continue;
            const auto& a = r->FHarm[size_t(h)];
            // A row stored under another conductor count can be shorter than c.
            const int32_t m = std::min<int32_t>(c, int32_t(a.size()));
            for (int32_t l = 0; l < m; ++l) {
                const float x = a[size_t(l)];
                if (std::isnan(x) || double(x) < -1e12 || double(x) > 1e12) continue;
                ser[size_t(l)].push_back(x);
                sum[size_t(l)] += x;
            }
        }
        // The helper reads the minimum through an iterator, so an empty series must not reach it.
        for (int32_t l = 0; l < c; ++l)
            if (!ser[size_t(l)].empty()) HrmSeriesStatistics(ser[size_t(l)], sum[size_t(l)], FStati[size_t(h)][size_t(l)]);
    }
}

// Spans the conductors of one order: lowest 5 % value, highest 95 % value, and the smallest mean
// as rated value. FStati must be current.
void THrmList::AutoScale(int32_t H)
{
    using namespace mv_hrmlist_detail;
    // Without conductors the start values would become the scale.
    if (GetLtrCnt(H) < 1) return;
    constexpr float big = std::numeric_limits<float>::max();
    // The maxima start at -big because the smallest float of numeric_limits, min(), is a positive
    // number.
    float valMin = big, levMin = big, rated = big, levMax = -big, valMax = -big;
    for (int32_t l = 0; l < GetLtrCnt(H); ++l) {
        const auto& st = FStati[size_t(H)][size_t(l)].Statist;
        valMin = std::min(valMin, st[stMin]);
        levMin = std::min(levMin, st[st05p]);
        levMax = std::max(levMax, st[st95p]);
        valMax = std::max(valMax, st[stMax]);
        rated = std::min(rated, st[stAvg]);
    }
    TScaleRec& s = FScale[size_t(H)];
    const TMvValGrp g = s.ValGrp;
    if (IsHrmUGrp(g) || IsHrmIGrp(g) || IsBandGrp(g)) {
        s.MinMax.MinVV = 0;
        s.LevMin = 0;
        if (IsHrmUGrp(g)) {
            // A provisional limit; AutoScaleAllCurves replaces it for most of these groups with
            // one common maximum, for which the true maximum is collected in FHrmMax.
            s.MinMax.MaxVV = 10;
            FHrmMax = std::max<double>(FHrmMax, valMax);
        } else if (IsBandGrp(g)) {
            s.MinMax.MaxVV = 10;
            FFrqMax = std::max<double>(FFrqMax, valMax);
        } else {
            s.MinMax.MaxVV = RoundMaxValue(valMax, valMax - valMin);
            s.LevMax = levMax;
        }
    } else {
        s.Rated = rated;
        s.MinMax.MinVV = float(RoundDown(valMin));
        s.LevMin = levMin;
        s.MinMax.MaxVV = RoundMaxValue(valMax, valMax - valMin);
        s.LevMax = levMax;
    }
}

// Works in two passes, since a common maximum is known only after AutoScale has seen every order;
// the second pass writes it to the orders that share it.
void THrmList::AutoScaleAllCurves()
{
    using namespace mv_hrmlist_detail;
    // AutoScale only raises these two maxima, so without the reset an old peak would keep the
    // scales large.
    FHrmMax = 0;
    FFrqMax = 0;
    for (int32_t h = 0; h <= FMaxHrm; ++h) AutoScale(h);
    if (FFrqMax > 0) {
        FFrqMax = RoundMaxValue(float(FFrqMax), float(FFrqMax));
        for (int32_t h = 0; h <= FMaxHrm; ++h) {
            TScaleRec& s = FScale[size_t(h)];
            if (!IsBandGrp(s.ValGrp)) continue;
            // The level limit is half the common maximum: 8 gives LevMax 4 and MaxVV 8.
            s.LevMax = float(FFrqMax / 2);
            s.MinMax.MaxVV = float(FFrqMax);
        }
    }
    if (FHrmMax > 0) {
        FHrmMax = RoundMaxValue(float(FHrmMax), float(FHrmMax));
        for (int32_t h = 0; h <= FMaxHrm; ++h) {
            TScaleRec& s = FScale[size_t(h)];
            const TMvValGrp g = s.ValGrp;
            // The groups skipped here keep the limits that AutoScale gave them.
            if (!(IsHrmUGrp(g) || IsHrmIGrp(g)) || g == valhrmuo || g == valhrmue || g == valmhrmu) continue;
            s.LevMax = float(FHrmMax / 2);
            s.MinMax.MaxVV = float(FHrmMax);
        }
    }
}

} // namespace mv
