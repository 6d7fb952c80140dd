/*
 * Collects summation rows, tracks the extremes of their fields and turns the list into CSV and
 * clipboard text. SetFldCnt sets the number of fields and clears the extremes, so it has to run
 * before AddSumRecs, which updates them as rows arrive. InsSumRec leaves the extremes alone and
 * stores the row's total instead. SetSumCount describes the quantities; quantity j and field j
 * share an index, which is how AsClipStr pairs a symbol with its extremes.
 */
#include "MviGraphTimer.h"

#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "SysVisuUtils.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mv {

// Widening shows the binary rounding of a single: 0.1 comes out as 0.100000001490116 with a
// decimal point.
std::string SumValToStr(double Val) { return FloatToStr(Val, UserFormatSettings()); }

void TSumItmLst::SetFldCnt(int32_t Cnt)
{
    FFieldCnt = std::max(Cnt, 0);
    FMinVal.assign(size_t(FFieldCnt), CEmptyExtremMin);
    FMaxVal.assign(size_t(FFieldCnt), CEmptyExtremMax);
}

TSumItm* TSumItmLst::AddSumRecs(int64_t TS, const std::vector<float>& Vals)
{
    auto itm = std::make_unique<TSumItm>();
    itm->TS = TS;
    itm->VV = Vals;
    // Values beyond the field count stay in the row but get no extreme.
    const size_t n = std::min({Vals.size(), FMinVal.size(), FMaxVal.size()});
    for (size_t i = 0; i < n; ++i) {
        const float v = Vals[i];
        if (std::isnan(v)) continue;
        // Strict comparison keeps the time of the earlier row when values are equal. Both tests
        // run because a field's first value is minimum and maximum at once.
        if (v < FMinVal[i].Dbl) FMinVal[i] = {TS, v};
        if (v > FMaxVal[i].Dbl) FMaxVal[i] = {TS, v};
    }
    return Add(std::move(itm));
}

TSumItm* TSumItmLst::InsSumRec(int64_t TS, const std::vector<float>& Vals)
{
    auto itm = std::make_unique<TSumItm>();
    itm->TS = TS;
    itm->VV = Vals;
    float s = 0;
    for (float v : Vals) s = float(s + v);
    itm->Sum = s;
    return Insert(0, std::move(itm));
}

int32_t TSumItmLst::FindDTFromIdx(int64_t TS, int32_t Start) const
{
    // The search begins after Start: with times 10, 20, 30, 40, Start 0 and TS 25 it returns 2. If
    // no later row reaches TS, the last index comes back.
    int32_t i = Start + 1;
    if (i < 0 || i >= Count()) throw std::out_of_range("TSumItmLst: list index out of bounds");
    while (i < Count() - 1 && FItems[size_t(i)]->TS < TS) ++i;
    return i;
}

std::string TSumItmLst::AsCSVStr() const
{
    if (FItems.empty()) return {};
    const TSumItm& r = *FItems.front();
    std::string s = TMvTimeProgs::NovaTS_to_Str(r.TS);
    for (float v : r.VV) s += CSepa + SumValToStr(v);
    return s;
}

std::string TSumItmLst::AsClipStr() const
{
    // Two tabs between the headings, because a time column precedes the value column of each
    // extreme.
    std::string s = "Symbol\t\tMinimum\t\tMaximum";
    for (int32_t j = 0; j < SumCount(); ++j) {
        const TExtremDbl mn = GetMinVal(j), mx = GetMaxVal(j);
        s += "\r\n" + FSumAlloc[size_t(j)].Symb + CTab + TMvTimeProgs::NovaTS_to_Str(mn.TS) + CTab + SumValToStr(mn.Dbl) +
             CTab + TMvTimeProgs::NovaTS_to_Str(mx.TS) + CTab + SumValToStr(mx.Dbl);
    }
    s += "\r\n\r\nDT";
    for (const TSumAlloc& a : FSumAlloc) s += CTab + a.Symb;
    for (const auto& r : FItems) {
        s += "\r\n" + TMvTimeProgs::NovaTS_to_Str(r->TS);
        for (float v : r->VV) s += CTab + SumValToStr(v);
    }
    return s;
}

void TSumItmLst::SetSumCount(const TObjStrList& SL, int32_t Axi)
{
    FSumAlloc.clear();
    for (int32_t j = 0; j < SL.Count(); ++j) {
        TSumAlloc a;
        a.Symb = SL.Names(j);
        std::string v = SL.ValueFromIndex(j);
        // The three reads consume v from the front, so their order is that of the text. The clamps
        // keep a number outside the enumeration from being cast into it.
        a.Unt = TxtFromStr(v, "");
        a.DecPnt = TAftPoint(std::clamp(IntFromStr(v, 1), 0, int32_t(EnumCount<TAftPoint>) - 1));
        a.BasUnt = TBaseUnit(std::clamp(IntFromStr(v, 1), 0, int32_t(EnumCount<TBaseUnit>) - 1));
        a.Col = TColor(SL.Objects(j));
        a.Chn.assign(size_t(std::max(Axi, 0)), -1);
        FSumAlloc.push_back(std::move(a));
    }
}

const TSumAlloc* TSumItmLst::Alloc(int32_t Qty) const
{
    return Qty >= 0 && Qty < SumCount() ? &FSumAlloc[size_t(Qty)] : nullptr;
}

void TSumItmLst::SetSumIdx(int32_t Qty, int32_t Axi, int32_t Crv)
{
    if (Qty < 0 || Qty >= SumCount()) return;
    auto& chn = FSumAlloc[size_t(Qty)].Chn;
    if (Axi >= 0 && size_t(Axi) < chn.size()) chn[size_t(Axi)] = Crv;
}

int32_t TSumItmLst::GetSumIdx(int32_t Qty, int32_t Axi) const
{
    const TSumAlloc* a = Alloc(Qty);
    return a && Axi >= 0 && size_t(Axi) < a->Chn.size() ? a->Chn[size_t(Axi)] : -1;
}

std::string TSumItmLst::GetSumSym(int32_t Qty) const { return Alloc(Qty) ? Alloc(Qty)->Symb : std::string(); }
std::string TSumItmLst::GetSumUnt(int32_t Qty) const { return Alloc(Qty) ? Alloc(Qty)->Unt : std::string(); }
TBaseUnit TSumItmLst::GetBaseUnit(int32_t Qty) const { return Alloc(Qty) ? Alloc(Qty)->BasUnt : ba_; }
TColor TSumItmLst::GetSumCol(int32_t Qty) const { return Alloc(Qty) ? Alloc(Qty)->Col : clBlack; }

const TSumItm& TSumItmLst::GetSumItm(int32_t Row) const
{
    // Tested first because std::clamp needs an upper bound not below the lower one, and an empty
    // list would give -1.
    if (FItems.empty()) throw std::out_of_range("TSumItmLst: list index out of bounds");
    return *FItems[size_t(std::clamp(Row, 0, Count() - 1))];
}

int64_t TSumItmLst::GetTimeStamp(int32_t Row) const { return GetSumItm(Row).TS; }

TDateTime TSumItmLst::GetDateTime(int32_t Row) const { return TMvTimeProgs::NovaTS_to_DateTime(GetTimeStamp(Row)); }

TExtremDbl TSumItmLst::GetMinVal(int32_t Idx) const
{
    return Idx >= 0 && Idx < FFieldCnt && size_t(Idx) < FMinVal.size() ? FMinVal[size_t(Idx)] : CEmptyExtremMin;
}

TExtremDbl TSumItmLst::GetMaxVal(int32_t Idx) const
{
    return Idx >= 0 && Idx < FFieldCnt && size_t(Idx) < FMaxVal.size() ? FMaxVal[size_t(Idx)] : CEmptyExtremMax;
}

} // namespace mv
