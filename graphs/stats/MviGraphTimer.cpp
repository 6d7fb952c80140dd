/*
 * Reads the setup of a value from a separated text and writes it back, and holds time-stamped rows
 * with a minimum and maximum per column. SetFieldCnt must come before rows are added, because it
 * sizes both the new rows and the extremes. AddItem adds a row and, above the limit, drops rows
 * from the front and then rescales. NewTmScaling takes the first and last rows as the ends of the
 * time axis, so rows belong in time order. Most readers answer a bad index with a fallback value,
 * but GetXXValue throws.
 */
#include "MviGraphTimer.h"

#include "MvEnumNames.h"
#include "MvEnumWords.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mv {

namespace mv_graphtimer_detail {

// The general format with at most 5 significant digits and the user's decimal separator.
std::string SetupFlt5(double v)
{
    // rounded through a text of its own, with the point whatever the locale
    const std::string rounded = fmt::format("{:.5g}", v);
    // Starts as v, so the unrounded value remains if the text cannot be parsed. 123.456 becomes
    // 123.46 and 1234567 becomes 1234600.
    double r = v;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), r);
    return FloatToStr(r, UserFormatSettings());
}

bool SetupFltEqual(float a, float b)
{
    // The tolerance is a ten-thousandth of the smaller magnitude, but at least 1e-4, so limits
    // near 0 can still match. 1000 and 1000.05 are equal within 0.1; NaN equals nothing.
    const double tol = std::max(std::min(std::fabs(double(a)), std::fabs(double(b))) * 1e-4, 1e-4);
    return std::fabs(double(a) - double(b)) <= tol;
}

} // namespace mv_graphtimer_detail

// --- TValSetupCls ---

void TValSetupCls::ReadSetupHead(std::string& Txt)
{
    // The fields are taken in the order GetSetupStr writes them. The symbol comes first because it
    // is the fallback for the display name and the group.
    Symb = TxtFromStr(Txt, "");
    Disp = TxtFromStr(Txt, Symb);
    Grp = TxtFromStr(Txt, Symb);
    AutBas = TxtFromStr(Txt, "");
    Unt = TxtFromStr(Txt, "");
    LogScl = BoolFromStr(Txt, false);
    // Clamped before the cast, so the enum gets a valid value: 99 becomes the last one and -3
    // becomes 0.
    DecPnt = TAftPoint(std::clamp(IntFromStr(Txt, 1), 0, int32_t(EnumCount<TAftPoint>) - 1));
    ColNum = IntFromStr(Txt, 1);
    ColSpc = TColor(IntFromStr(Txt, 0));
    LowLim = float(WinFltFromStr(Txt, 0));
    UppLim = float(WinFltFromStr(Txt, 100));
}

void TValSetupCls::SetSetupStr(std::string& Txt)
{
    ReadSetupHead(Txt);
    VirTbl = TxtFromStr(Txt, "");
    // Runs last because it works from AutBas, which ReadSetupHead has just set.
    CalcBaseUnit();
}

std::string TValSetupCls::GetSetupStr() const
{
    using mv_graphtimer_detail::SetupFlt5;
    // The limits keep five significant digits, so 123456 comes back as 123460 after writing and
    // reading.
    return fmt::sprintf("%s;%s;%s;%s;%s;%d;%d;%d;%d;%s;%s;%s", Symb, Disp, Grp, AutBas, Unt, LogScl ? 1 : 0,
                        int(DecPnt), ColNum, int32_t(ColSpc), SetupFlt5(LowLim), SetupFlt5(UppLim), VirTbl);
}

TColor TValSetupCls::GetColor() const { return FGlobal.GetColorCurve(ColNum, ColSpc); }

std::string TValSetupCls::ValToStr(float Val)
{
    // With an automatic prefix each call stores the one it picked. Later texts such as StatusLine
    // then use the prefix of the value formatted last.
    if (BaseAuto) BasUnt = AutoBaseUnit(Val);
    return FltToStrShrt(Val, DecPnt, BasUnt, Unt);
}

std::string TValSetupCls::SymbolAsStr() const { return Formula.size() >= 3 ? Formula : Symb; }

std::string TValSetupCls::DispValToStr(float Val) { return Disp + "=" + ValToStr(Val); }

void TValSetupCls::CalcBaseUnit()
{
    const auto pos = uint8_t(GetAutoBaseUnit(AutBas));
    // When this is set, the BasUnt chosen below is only a starting value until ValToStr picks one
    // per value.
    BaseAuto = pos == uint8_t(buAuto);
    // An empty or unknown prefix name means no prefix, not mega.
    BasUnt = pos <= uint8_t(buAuto) ? TBaseUnit(std::min<uint8_t>(pos, uint8_t(baMega))) : ba_;
}

std::string TValSetupCls::CompleteUnit() const
{
    // An automatic prefix changes with the value, so there is no fixed unit to name.
    if (BaseAuto) return "-";
    return std::string(CBasUntPre[BasUnt]) + Unt;
}

std::string TValSetupCls::SymDispGroup() const { return fmt::sprintf("%s [%s %s]", Symb, Disp, Grp); }

std::string TValSetupCls::CompleteDispUnit() const { return fmt::sprintf("%s [%s]", Disp, CompleteUnit()); }

std::string TValSetupCls::CompleteStatGrp() const { return StatID.empty() ? Grp : fmt::sprintf("%s:%s", StatID, Grp); }

std::string TValSetupCls::VirtualTblName() const
{
    return fmt::sprintf("%s:%s [%s - %s];%s", StatID, Symb, FltToStrShrt(LowLim, ap2, BasUnt, Unt),
                        FltToStrShrt(UppLim, ap2, BasUnt, Unt), ArcTbl);
}

std::string TValSetupCls::StatusLine(float Low, float High) const
{
    return fmt::sprintf("%s:%s%s Min=%s Max=%s]", CompleteStatGrp(), Symb, CompleteDispUnit(),
                        FltToStrShrt(Low, ap2, BasUnt, Unt), FltToStrShrt(High, ap2, BasUnt, Unt));
}

bool TArchSetupLst::FindGroup(const std::string& AGrp, const std::string& AUnt, float Min, float Max) const
{
    using mv_graphtimer_detail::SetupFltEqual;
    // One match is enough: the same group, or the same unit with both limits equal within the
    // tolerance. Null entries are skipped.
    for (const TValSetupCls* s : *this) {
        if (!s) continue;
        if (SameTextAZ(s->Grp, AGrp)) return true;
        if (SameTextAZ(s->Unt, AUnt) && SetupFltEqual(s->LowLim, Min) && SetupFltEqual(s->UppLim, Max)) return true;
    }
    return false;
}

// --- TValItmLst ---

void TValItmLst::TakeExtremes(const TValItm& Itm)
{
    // The shortest of the three lengths is used, since a row or the extremes may be narrower than
    // the field count.
    const size_t n = std::min({size_t(FFldCnt), Itm.vvv.size(), FMinVal.size()});
    for (size_t i = 0; i < n; ++i) {
        const float v = Itm.vvv[i];
        if (std::isnan(v)) continue;
        // The strict comparison keeps the stamp of the row seen first when several hold the same
        // extreme.
        if (FMinVal[i].Dbl > v) FMinVal[i] = {Itm.TS, v};
        if (FMaxVal[i].Dbl < v) FMaxVal[i] = {Itm.TS, v};
    }
}

void TValItmLst::RenewExtremes()
{
    std::fill(FMinVal.begin(), FMinVal.end(), CEmptyExtremMin);
    std::fill(FMaxVal.begin(), FMaxVal.end(), CEmptyExtremMax);
    for (const auto& it : FItems) TakeExtremes(*it);
}

TValItm* TValItmLst::AddItem(int64_t TS, const std::vector<float>& Vals, bool Flag)
{
    auto itm = std::make_unique<TValItm>();
    itm->TS = TS;
    itm->Flag = Flag;
    const size_t n = size_t(std::max(FFldCnt, 0));
    itm->Num.assign(n, 0);
    // Cells start as NaN, meaning no value, so a short Vals leaves the rest missing; surplus
    // values are ignored.
    itm->vvv.assign(n, std::nanf(""));
    std::copy_n(Vals.begin(), std::min(n, Vals.size()), itm->vvv.begin());
    TakeExtremes(*itm);
    TValItm* res = Add(std::move(itm));
    // A limit of 0 or less means no limit. Otherwise at least one row remains after the trimming.
    if (FMaxLstNum > 0 && Count() > FMaxLstNum) {
        bool stale = false;
        while (Count() > FMaxLstNum) {
            // Read before AtFree destroys the row; the stamp tells whether an extreme came from
            // it.
            const int64_t ts = FItems.front()->TS;
            for (size_t i = 0; i < FMinVal.size(); ++i)
                stale = stale || FMinVal[i].TS == ts || FMaxVal[i].TS == ts;
            AtFree(0);
        }
        // An extreme of a dropped row would name data that is no longer there.
        if (stale) RenewExtremes();
        // Dropping rows moves the start of the time axis, so every x position must be worked out
        // again.
        NewTmScaling();
    }
    return res;
}

TValItm* TValItmLst::RefillItem(int32_t Row, int64_t TS, const std::vector<float>& Vals, bool Flag)
{
    TValItm* itm = Items(Row);
    // A row that does not exist yet is added, so a caller can refill a list and let it grow in one
    // loop.
    if (!itm) return AddItem(TS, Vals, Flag);
    itm->TS = TS;
    itm->xx = 0;
    itm->Flag = Flag;
    const size_t n = size_t(std::max(FFldCnt, 0));
    itm->Num.assign(n, 0);
    itm->vvv.assign(n, std::nanf(""));
    std::copy_n(Vals.begin(), std::min(n, Vals.size()), itm->vvv.begin());
    // This can only widen the extremes. Those from the overwritten values remain until
    // RenewExtremes or CalculateExtrem runs.
    TakeExtremes(*itm);
    return itm;
}

void TValItmLst::Truncate(int32_t Cnt)
{
    // Goes from the end so the indexes still to be visited stay valid. A negative count empties
    // the list.
    for (int32_t i = Count() - 1; i >= std::max(Cnt, 0); --i) AtFree(i);
}

void TValItmLst::AddSyms(const std::string& Txt)
{
    FSymLst.Clear();
    std::string rest = Txt;
    while (!rest.empty()) FSymLst.Add(ExtractToChar(rest, CSepa));
}

void TValItmLst::SetFieldCnt(int32_t Cnt)
{
    // Existing rows keep their old width, which is why the readers also check the size of the row
    // itself. All extremes start again as empty.
    FFldCnt = std::max(Cnt, 0);
    FMinVal.assign(size_t(FFldCnt), CEmptyExtremMin);
    FMaxVal.assign(size_t(FFldCnt), CEmptyExtremMax);
}

void TValItmLst::SetRecWidth(int32_t Wid)
{
    if (Wid == FWidth) return;
    FWidth = Wid;
    NewTmScaling();
}

void TValItmLst::NewTmScaling()
{
    // Without a width or rows there is no axis to scale, and the x positions stay as they are.
    if (FWidth <= 0 || FItems.empty()) return;
    FTmNorm.SetSclMinMax(FItems.front()->TS, FItems.back()->TS, 0, FWidth);
    for (auto& it : FItems) it->xx = FTmNorm.TmNorm(it->TS) + 1;
}

void TValItmLst::CalculateExtrem()
{
    // Stamps go with the values: an emptied extreme names no row.
    std::fill(FMinVal.begin(), FMinVal.end(), CEmptyExtremMin);
    std::fill(FMaxVal.begin(), FMaxVal.end(), CEmptyExtremMax);
    for (const auto& it : FItems) {
        const size_t n = std::min({size_t(FFldCnt), it->vvv.size(), FMinVal.size()});
        for (size_t i = 0; i < n; ++i) {
            const float v = it->vvv[i];
            // Zero is skipped here as well as NaN, unlike in TakeExtremes, so a column holding
            // only zeros keeps its empty extremes.
            if (std::isnan(v) || v == 0) continue;
            const TExtremDbl e{it->TS, v};
            FMaxVal[i] = CheckMax(FMaxVal[i], e);
            FMinVal[i] = CheckMin(FMinVal[i], e);
        }
    }
}

void TValItmLst::CaluExtrem(int32_t Idx, bool Avg)
{
    if (Idx < 0 || Idx >= FFldCnt || size_t(Idx) >= FMinVal.size()) return;
    const auto i = size_t(Idx);
    FMinVal[i] = CEmptyExtremMin;
    FMaxVal[i] = CEmptyExtremMax;
    for (const auto& it : FItems) {
        // Only cells with a positive count take part. AddItem and RefillItem set the counts to 0,
        // so their rows are passed over until a count is raised.
        if (i >= it->Num.size() || i >= it->vvv.size() || it->Num[i] <= 0) continue;
        double v = it->vvv[i];
        // With Avg the cell is taken as a sum of Num values: 12 with a count of 4 gives 3.
        // Narrowing to float matches the result of GetAvgVal.
        if (Avg && it->Num[i] > 1) v = float(v / it->Num[i]);
        if (FMinVal[i].Dbl > v) FMinVal[i] = {it->TS, v};
        if (FMaxVal[i].Dbl < v) FMaxVal[i] = {it->TS, v};
    }
}

float TValItmLst::GetMinVal(int32_t Idx) const
{
    // A bad index gives the same number as in GetMaxVal, but with the opposite sign.
    if (Idx < 0 || Idx >= FFldCnt || size_t(Idx) >= FMinVal.size()) return float(CEmptyExtremVal);
    return float(FMinVal[size_t(Idx)].Dbl);
}

float TValItmLst::GetMaxVal(int32_t Idx) const
{
    if (Idx < 0 || Idx >= FFldCnt || size_t(Idx) >= FMaxVal.size()) return -float(CEmptyExtremVal);
    return float(FMaxVal[size_t(Idx)].Dbl);
}

bool TValItmLst::ValidCell(int32_t Idx, int32_t Row) const
{
    // The row is checked before FItems is indexed, and the column also against that row's own
    // width.
    return Row >= 0 && Row < Count() && Idx >= 0 && Idx < FFldCnt && size_t(Idx) < FItems[size_t(Row)]->vvv.size();
}

int32_t TValItmLst::GetSclVal(int32_t Idx, int32_t Row) const
{
    return ValidCell(Idx, Row) ? FYYNorm.YNorm(FItems[size_t(Row)]->vvv[size_t(Idx)]) : 0;
}

float TValItmLst::GetOrgVal(int32_t Idx, int32_t Row) const
{
    // The 0 for an invalid cell looks like a real zero, while a missing value in a valid cell
    // comes back as NaN.
    return ValidCell(Idx, Row) ? FItems[size_t(Row)]->vvv[size_t(Idx)] : 0;
}

float TValItmLst::GetAvgVal(int32_t Idx, int32_t Row) const
{
    if (!ValidCell(Idx, Row)) return 0;
    const TValItm& r = *FItems[size_t(Row)];
    const int32_t n = size_t(Idx) < r.Num.size() ? r.Num[size_t(Idx)] : 0;
    // A count of 0 or 1 returns the value itself, which also avoids dividing by zero.
    return n > 1 ? float(double(r.vvv[size_t(Idx)]) / n) : r.vvv[size_t(Idx)];
}

int64_t TValItmLst::GetOrgDT(int32_t Row) const { return Row >= 0 && Row < Count() ? FItems[size_t(Row)]->TS : 0; }

int32_t TValItmLst::GetXXValue(int32_t Row) const
{
    if (FItems.empty()) return 0;
    // The empty list has already returned 0, so this throws only for a wrong row in a filled list.
    if (Row < 0 || Row >= Count()) throw std::out_of_range("TValItmLst: list index out of bounds");
    return FItems[size_t(Row)]->xx;
}

int64_t TValItmLst::GetFirstDT() const { return FItems.empty() ? 0 : FItems.front()->TS; }

int64_t TValItmLst::GetLastDT() const { return FItems.empty() ? 0 : FItems.back()->TS; }

} // namespace mv
