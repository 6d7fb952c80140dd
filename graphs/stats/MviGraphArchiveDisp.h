// Archived time series of many quantities over one time axis: one band per quantity (stacked), or
// one band per group with its members on a shared value axis, or per group their sum or average
// on a time grid of fixed interval. A quantity's values come from the base rows (one field per
// quantity) or from one of the additional row lists with their own time stamps. Status lines,
// zoom in time and value, and the data as tab-separated text. User-interface thread only.
#pragma once

#include "MviGraphControl.h"
#include "MviGraphTimer.h"

#include <bitset>
#include <memory>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TShowSumAvg, uint8_t, shOff, shSum, shAvg);

struct TValRec {
    TDateTime DT = 0;
    std::vector<float> VV;
};


// The time grid of the sum and average view: per slot its time and pixel column, and per group
// the sum of the values that fell into the slot and their count. Each group's sums and counts lie
// in one array of the slots, made anew in place for each build.
class TArchSlots {
public:
    // Slots at Start + Step, + 2 Step .. up to the first at or after Stop, at most MaxCnt (at
    // least one); every sum and count 0.
    void Build(int64_t Start, int64_t Stop, int64_t Step, int32_t Fields, int32_t MaxCnt);
    void Clear(int32_t Fields);
    int32_t Count() const { return int32_t(FTS.size()); }
    int32_t FldCnt() const { return FFldCnt; }
    int64_t GetOrgDT(int32_t Row) const { return ValidRow(Row) ? FTS[size_t(Row)] : 0; }
    int32_t XX(int32_t Row) const { return FXX[size_t(Row)]; }
    // The slots' times, and their pixel columns to set.
    const int64_t* Times() const { return FTS.data(); }
    int32_t* Columns() { return FXX.data(); }
    // How many values were summed into the cell; 0 outside the grid.
    int32_t Num(int32_t Idx, int32_t Row) const { return ValidCell(Idx, Row) ? FNum[Cell(Idx, Row)] : 0; }
    // The sum; 0 outside the grid.
    float GetOrgVal(int32_t Idx, int32_t Row) const { return ValidCell(Idx, Row) ? FSum[Cell(Idx, Row)] : 0; }
    // The sum divided by its count when more than one value was summed into it.
    float GetAvgVal(int32_t Idx, int32_t Row) const;
    // One group's sums and counts, by slot.
    float* Sums(int32_t Idx) { return FSum.data() + size_t(Idx) * FTS.size(); }
    int32_t* Nums(int32_t Idx) { return FNum.data() + size_t(Idx) * FTS.size(); }
    const int32_t* NumsOf(int32_t Idx) const { return FNum.data() + size_t(Idx) * FTS.size(); }
    const float* SumsOf(int32_t Idx) const { return FSum.data() + size_t(Idx) * FTS.size(); }
    const int32_t* ColumnsOf() const { return FXX.data(); }
    // One group's extremes over the slots that hold a value; with Avg of the averages.
    void CaluExtrem(int32_t Idx, bool Avg);
    float GetMinVal(int32_t Idx) const;
    float GetMaxVal(int32_t Idx) const;

    std::vector<TExtremDbl> FMinVal, FMaxVal;

private:
    bool ValidRow(int32_t Row) const { return Row >= 0 && Row < Count(); }
    bool ValidCell(int32_t Idx, int32_t Row) const { return ValidRow(Row) && Idx >= 0 && Idx < FFldCnt; }
    size_t Cell(int32_t Idx, int32_t Row) const { return size_t(Idx) * FTS.size() + size_t(Row); }
    int32_t FFldCnt = 0;
    std::vector<int64_t> FTS;
    std::vector<int32_t> FXX;
    std::vector<float> FSum;
    std::vector<int32_t> FNum;
};

class TMviGraphArchiveDisp : public TMviGraphControl {
    Q_OBJECT
public:
    static constexpr int32_t CMaxSlots = 86399;

    explicit TMviGraphArchiveDisp(QWidget* AOwner = nullptr);
    ~TMviGraphArchiveDisp() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void DataToClip() override;
    std::string ClipText();

    void SetAddAxisNum(int32_t Count);
    void AddCrvSet(int32_t Idx, const std::bitset<256>& Set);
    void AddValues(int32_t Idx, int64_t TS, const std::vector<float>& Vals);
    void ClearAllLists();
    void ReleaseAddAxis() { FAddItmLst.clear(); }
    void ResetAddCounter();
    void SetInterval(int32_t Secs);
    int32_t InterSec() const { return FTmBaseSec; }
    int32_t AdmInter() const { return FAdmInter; }
    void SetNewID(int32_t ID);
    void ResetID();
    int32_t MinID() const { return FMinID; }
    int32_t MaxID() const { return FMaxID; }
    void SetNewDT(int64_t TS);
    void ResetSumme() { FNewSumme = true; }
    void SetShowStack(bool Val);
    void SetShowSumAvg(TShowSumAvg Val);
    void SetShowDefault(bool);
    TShowSumAvg ShowSumAvg() const { return FShowSumAvg; }
    const TValItm* GetValItm(int32_t Row) const;
    std::string GetStatus() const { return FClpLst.CopyToStr(); }
    double GetSclMin(int32_t Grp) const;
    double GetSclMax(int32_t Grp) const;
    bool GetStatLst(TStringList& SL) const;
    void MouseUpRect(TSender, const TRect& R);
    void MouseUpPnt(TSender, const TPoint&) {}
    void MouseReset(TSender, const TPoint&);

    TValItmLst& ValItmLst() { return FValItmLst; }
    int32_t ValItmCnt() const { return FValItmLst.Count(); }
    const TArchSlots& SumAvgLst() const { return FSumAvgLst; }
    TArchSetupLst& GrpLst() { return FArcGrpLst; }
    TArchSetupLst& SymLst() { return FArcSymLst; }
    void SetCrvSet(const std::bitset<256>& Set) { FCrvSet = Set; }
    void SetAutoColor(bool v) { FAutoColor = v; }
    void SetAutoScale(bool v) { FAutoScale = v; }
    const TTSPoint& ZoomDT() const { return FZoomDT; }
    const TDblPoint& ZoomYY() const { return FZoomYY; }
    const TTimeNorm& TmNorm() const { return FTmNorm; }
    int32_t AddAxisNum() const { return int32_t(FAddItmLst.size()); }
    TSumItmLst* AddItm(int32_t Idx) const;
    // The additional list that holds the symbol, and the symbol's field in it.
    TSumItmLst* FindAddItem(int32_t Sym, int32_t* Fld = nullptr) const;
    bool IsBaseSym(int32_t Sym) const { return Sym >= 0 && Sym < 256 && FCrvSet.test(size_t(Sym)); }
    bool InGroup(const TValSetupCls& Grp, const TValSetupCls& Sym) const;
    // Where the curve of that row list was drawn in the last paint, by symbol (the slots: by group).
    const std::vector<std::vector<QPoint>>& DrawnPoints() const { return FDrawn; }
    const std::vector<std::vector<float>>& DrawnValues() const { return FDrawnVal; }

    TClipLst FClpLst;

private:
    struct TCurveSrc;
    TColor SymColor(int32_t k) const;
    void YY_HilfsLinien(TMvCanvas& Can, const QRect& S, double VMin, double VMax, bool AutoBase, TBaseUnit BasUnt,
                        const std::string& Unt, bool BottomLine);
    void DrawCurve(TMvCanvas& Can, const QRect& S, const TCurveSrc& Src, size_t Slot);
    bool SymRange(int32_t k, double& Lo, double& Hi) const;
    void BuildSlots();
    // The values of a group's members summed into its slots, member by member.
    void AddToSlots(const std::vector<int32_t>& Members, int32_t g);
    void PaintGroup(TMvCanvas& Can, const QRect& C, const QRect& R, int32_t g);
    void PaintStacked(TMvCanvas& Can, const QRect& C, int32_t k);

    TValItmLst FValItmLst;
    TArchSlots FSumAvgLst;
    std::vector<std::unique_ptr<TSumItmLst>> FAddItmLst;
    std::vector<double> FSclMin, FSclMax;
    TArchSetupLst FArcGrpLst, FArcSymLst;
    TYLinNorm FYYNorm;
    TTimeNorm FTmNorm;
    std::bitset<256> FCrvSet;
    TTSPoint FZoomDT;
    TDblPoint FZoomYY;
    int32_t FMinID = 0, FMaxID = 0;
    bool FNewSumme = false;
    bool FForceStack = false;
    bool FAutoColor = false;
    bool FAutoScale = true;
    TShowSumAvg FShowSumAvg = shOff;
    int32_t FTmBaseSec = 0;
    int32_t FAdmInter = 0;
    int64_t FWinStart = 0, FWinStop = 0;
    int32_t Fcw = 8, Fch = 12, FFz = 8;
    std::vector<std::vector<QPoint>> FDrawn;
    std::vector<std::vector<float>> FDrawnVal;
    std::vector<QLine> FSegs;  // the curve's segments, gathered for one call
    std::vector<QPoint> FDotSeen;  // segments from a point to itself drawn lately, by a hash
    std::vector<int32_t> FRowSlot;  // per base row its slot, for the group being summed
    std::vector<float> FRowVal;     // per base member of that group its values by row
    std::vector<float> FSlotVal;    // the drawn group's sum or average by slot
    std::vector<int32_t> FSlotY;    // and its pixel row
};

} // namespace mv
