// Value setups and value rows of the statistics graphs and of the station desk: the setup of one
// displayed value with its twelve-field setting text, a list of setups found by group or by unit
// and limits, the time-stamped rows of several values with their extremes and pixel scaling, and
// the summation rows with their CSV line and clipboard text. Plain C++ on the graph base's norms;
// user-interface thread only.
#pragma once

#include "MvColorsFonts.h"
#include "MvFileNames.h"
#include "MvNovaStructEnums.h"
#include "MvSettingRecs.h"
#include "MviGraphNorms.h"
#include "MyItemList.h"
#include "SysFktsTypes.h"

#include <bitset>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace mv {

class TObjStrList;

// TDblPoint (foundation): a zoomed range here, x the upper and y the lower value.

// An extreme without a value: the largest finite single as minimum, its negative as maximum.
inline constexpr double CEmptyExtremVal = std::numeric_limits<float>::max();
inline constexpr TExtremDbl CEmptyExtremMin{0, CEmptyExtremVal};
inline constexpr TExtremDbl CEmptyExtremMax{0, -CEmptyExtremVal};

// The setup of one displayed value. The station desk's online and virtual value setups derive
// from it and override the two text operations.
class TValSetupCls {
public:
    virtual ~TValSetupCls() = default;

    std::string StatID;
    std::string Symb, Disp, Grp, Unt;
    std::string AutBas;  // "Milli", "_", "Kilo", "Mega" or "Auto"
    bool LogScl = false;
    TAftPoint DecPnt = ap1;
    int32_t ColNum = 1;  // 0..19 the style's curve colours, 20 ColSpc
    TColor ColSpc = 0;
    float LowLim = 0, UppLim = 100;
    std::string VirTbl, ArcTbl, Formula;
    TPoint OutXY;
    bool BaseAuto = false;
    TBaseUnit BasUnt = ba_;

    // Reads the twelve fields off the front of Txt; Txt keeps what follows them.
    virtual void SetSetupStr(std::string& Txt);
    // The eleven fields every setup text starts with (symbol .. upper limit); derived setups read theirs after.
    void ReadSetupHead(std::string& Txt);
    virtual std::string GetSetupStr() const;

    TColor GetColor() const;
    // With BaseAuto the prefix follows the value (and stays in BasUnt).
    std::string ValToStr(float Val);
    std::string SymbolAsStr() const;
    std::string DispValToStr(float Val);
    void CalcBaseUnit();
    std::string CompleteUnit() const;
    std::string SymDispGroup() const;
    std::string CompleteDispUnit() const;
    std::string CompleteStatGrp() const;
    std::string VirtualTblName() const;
    std::string StatusLine(float Low, float High) const;
};

// References to setups; the list does not own them.
class TArchSetupLst : public std::vector<TValSetupCls*> {
public:
    // A setup of that group, or of that unit with the same limits (to a relative 1e-4).
    bool FindGroup(const std::string& AGrp, const std::string& AUnt, float Min, float Max) const;
};

// One row: a time, its pixel column, the caller's flag and one value (NaN: none) per field.
struct TValItm {
    int64_t TS = 0;
    int32_t xx = 0;
    bool Flag = false;
    std::vector<int32_t> Num;  // values summed into vvv (set by the archive display)
    std::vector<float> vvv;
};

// Rows in arrival order with each field's extremes, optionally limited in length.
class TValItmLst : public TMyItemList<TValItm> {
public:
    int32_t CompareKey(int, std::string_view) const override { return -1; }

    // Vals holds at least FldCnt values.
    TValItm* AddItem(int64_t TS, const std::vector<float>& Vals, bool Flag);
    // Row `Row` made anew as AddItem makes it, in place where it exists (no allocation), else
    // added at the end; Row is at most Count().
    TValItm* RefillItem(int32_t Row, int64_t TS, const std::vector<float>& Vals, bool Flag);
    // The rows from `Cnt` on freed.
    void Truncate(int32_t Cnt);
    void AddSyms(const std::string& Txt);
    void SetFieldCnt(int32_t Cnt);
    void SetRecWidth(int32_t Wid);
    void NewTmScaling();
    // Every field's extremes from the rows; zeros and NaN are passed over.
    void CalculateExtrem();
    // One field's extremes from the rows that hold a value; with Avg the sum is divided by its
    // count first (on a copy: the rows keep their sums).
    void CaluExtrem(int32_t Idx, bool Avg);

    float GetMinVal(int32_t Idx) const;
    float GetMaxVal(int32_t Idx) const;
    int32_t GetSclVal(int32_t Idx, int32_t Row) const;
    // The stored value: for a row the archive display summed into, the sum of Num values.
    float GetOrgVal(int32_t Idx, int32_t Row) const;
    // The stored value divided by its count when more than one value was summed into it.
    float GetAvgVal(int32_t Idx, int32_t Row) const;
    int64_t GetOrgDT(int32_t Row) const;
    // Raises std::out_of_range for a row outside a list that is not empty.
    int32_t GetXXValue(int32_t Row) const;
    int64_t GetFirstDT() const;
    int64_t GetLastDT() const;

    int32_t FldCnt() const { return FFldCnt; }
    void SetMaxLstNum(int32_t v) { FMaxLstNum = v; }
    int32_t MaxLstNum() const { return FMaxLstNum; }
    int32_t RectWidth() const { return FWidth; }
    TTimeNorm& TmNorm() { return FTmNorm; }

    std::vector<TExtremDbl> FMinVal, FMaxVal;
    TYLinNorm FYYNorm;
    TStringList FSymLst;

private:
    bool ValidCell(int32_t Idx, int32_t Row) const;
    // Extremes by the rules of AddItem, after rows they named were dropped.
    void RenewExtremes();
    void TakeExtremes(const TValItm& Itm);
    int32_t FMaxLstNum = 0;
    int32_t FFldCnt = 0;
    int32_t FWidth = 0;
    TTimeNorm FTmNorm;
};

// One summation row.
struct TSumItm {
    int64_t TS = 0;
    int32_t xx = 0;
    float Sum = 0;  // only rows inserted at the front carry it
    std::vector<float> VV;
};

// One summed quantity.
struct TSumAlloc {
    std::string Symb, Unt;
    TAftPoint DecPnt = ap1;
    TBaseUnit BasUnt = ba_;
    TColor Col = clBlack;
    std::vector<int32_t> Chn;  // per axis the curve that carries it; -1 none
};

// Summation rows: appended (oldest first) by the archive display, inserted at the front (newest
// first) by the sum display; one list is filled one way only.
class TSumItmLst : public TMyItemList<TSumItm> {
public:
    void SetFldCnt(int32_t Cnt);
    int32_t FldCnt() const { return FFieldCnt; }
    // At most FldCnt values.
    TSumItm* AddSumRecs(int64_t TS, const std::vector<float>& Vals);
    TSumItm* InsSumRec(int64_t TS, const std::vector<float>& Vals);
    void SetScale(float, float) {}
    // Raises std::out_of_range for a start index at or past the last row.
    int32_t FindDTFromIdx(int64_t TS, int32_t Start) const;
    std::string AsCSVStr() const;
    std::string AsClipStr() const;
    // Lines "symbol=unit;decimals;prefix", the colour number as each line's object.
    void SetSumCount(const TObjStrList& SL, int32_t Axi);
    void SetSumIdx(int32_t Qty, int32_t Axi, int32_t Crv);
    int32_t GetSumIdx(int32_t Qty, int32_t Axi) const;
    std::string GetSumSym(int32_t Qty) const;
    std::string GetSumUnt(int32_t Qty) const;
    TBaseUnit GetBaseUnit(int32_t Qty) const;
    TColor GetSumCol(int32_t Qty) const;
    int32_t SumCount() const { return static_cast<int32_t>(FSumAlloc.size()); }
    // The row at the index kept within the list; std::out_of_range on an empty list.
    const TSumItm& GetSumItm(int32_t Row) const;
    int64_t GetTimeStamp(int32_t Row) const;
    TDateTime GetDateTime(int32_t Row) const;
    TExtremDbl GetMinVal(int32_t Idx) const;
    TExtremDbl GetMaxVal(int32_t Idx) const;

    std::bitset<256> FCrvSet;
    int32_t FCrvNum = 0;

private:
    const TSumAlloc* Alloc(int32_t Qty) const;
    int32_t FFieldCnt = 0;
    std::vector<TExtremDbl> FMinVal, FMaxVal;
    std::vector<TSumAlloc> FSumAlloc;
};

// A single widened to double, 15 significant digits, the user's decimal separator.
std::string SumValToStr(double Val);

} // namespace mv
