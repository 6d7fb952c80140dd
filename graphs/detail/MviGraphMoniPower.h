// The power graph: up to six powers of one station, or their sum over several stations, in
// 15-minute slots, one band per power, with load-flow statistics per power (energies, averages,
// extremes, limit violations), the sorted duration curve, daily extremes, quantiles, class
// frequencies and a heat map. Also the energy-history graph, which only keeps its records.
// Accumulating hosts call SetTime, SetPowerSet(Init), ResetLoadFlow, AddVals(TS, values),
// PrepareStation (again per station after ResetLoadFlow), optionally PrepareSum, then SetDispMode.
#pragma once

#include "MvDefSymbols.h"
#include "MviGraphMSCDN.h"
#include "MviGraphMoni.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

using TPowerVals = std::array<double, EnumCount<TPower>>;
using TPowerSymUnt = std::array<TSymUnit, EnumCount<TPower>>;

struct TPowerRec {
    int64_t TS = 0;   // slot start
    int32_t xx = 0;   // x pixel, written by the curve view
    int32_t Num = 0;  // values summed into the slot, or stations summed
    TPowerVals PV{};
};

struct TLoadFlowStat {
    double EngPos = 0, EngNeg = 0, AvgPos = 0, AvgNeg = 0, MaxPos = 0, MaxNeg = 0;
    int32_t NumPos = 0, NumNeg = 0;
    std::array<double, 2> Limit{};  // lower, upper
    std::array<int32_t, 2> Numb{};  // below the lower, above the upper limit
};

struct TEnergyHistRec {
    TDateTime DT = 0;
    std::array<uint8_t, 40> Energy{};
    float P95 = 0, pMax = 0;
};

inline constexpr std::array<std::string_view, EnumCount<TPower>> CPwrSymbol = {"P", "P1", "Q", "Q1", "D", "S"};
inline constexpr std::array<std::string_view, EnumCount<TPower>> CPwrUnit = {"W", "W", "Var", "Var", "Var", "VA"};
inline constexpr std::array<std::string_view, EnumCount<TPower>> CPwrDesign = {
    "Wirkleistung",      "Grundschwingungs-Wirkleistung", "Blindleistung", "Grundschwingungs-Blindleistung",
    "Verzerrungs-Blindleistung", "Scheinleistung"};
inline constexpr std::array<int32_t, EnumCount<TPower>> CDefPwrCol = {2, 5, 9, 12, 14, 16};

class TMviGraphPower : public TMviGraphDetail {
    Q_OBJECT
public:
    explicit TMviGraphPower(QWidget* AOwner = nullptr);
    ~TMviGraphPower() override;

    void SetTime(TDateTime DT1, TDateTime DT2);
    void SetPowerSet(TPowerSet PwrSet, TUInt16BitSet PwrOpt, bool Init, bool m15);
    void ResetLoadFlow(const TPowerVals& LLow, const TPowerVals& LUpp);
    // "P upper;P lower;Q upper;Q lower" in kilo units.
    void SetLimitSum(std::string Val);
    void SetSymbol(TPower pw, const std::string& Sym) { FPwrSymUnt[pw].FSym = Sym; }
    TPower NextPower(int32_t Num) const;
    int32_t LstCount() const { return static_cast<int32_t>(FPwrStatLst.size()); }
    void AddVals(const TPowerRec& VV) { FPwrStatLst.push_back(VV); }
    void AddVals(int64_t TS, const TPowerVals& VV);
    void PrepareStation(bool PwrDetail);
    void PrepareSum();
    void RoundExtreme();
    void CalcGangline();
    bool GetMaxLine() const { return FShowMaxLn || !FPaintLoadFlow; }
    void SetDispMode(TDisplayMode Mode) override;
    void CopyData() override;
    // The lines CopyData puts on the clipboard.
    std::vector<std::string> CopyDataLines() const;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;

    TPowerVals FMinVals{}, FMaxVals{};
    bool FPwrDetail = false;
    bool FShowGangLn = false;
    bool FShowMaxLn = false;
    bool FSumDisp = false;
    bool FPaintLoadFlow = false;
    int32_t FLoadFlowDayInt = 0;
    TPowerSet FPwrSet;
    bool Fm15 = false;
    TPowerSymUnt FPwrSymUnt;
    std::array<double, 12> FLimit{};  // 0..5 lower, 6..11 upper limits per power
    TPowerVals FAvgVal{}, FStdDev{};
    std::vector<TPowerRec> FPwrStatLst, FPwrSumLst;
    std::vector<TPowerVals> FPwrGang, FPwrDayMin, FPwrDayMax;
    std::array<TOnePercQuant, EnumCount<TPower>> FPwrQuant{};
    std::array<TFrequency, EnumCount<TPower>> FFrequency{};
    std::array<TLoadFlowStat, EnumCount<TPower>> FStatistVals{};

private:
    int32_t PowerCount() const;
    void WidenExtremes(const TPowerRec& r);
    void SetValueNorm(TPower pw, const QRect& band);
    void PaintCurves(TMvCanvas& Can, const QRect& P, int fz);
    void PaintStepLine(TMvCanvas& Can, const QRect& P, const std::vector<TPowerVals>& Arr, TPower pw);
    void PaintQuantiles(TMvCanvas& Can, const QRect& P);
    void PaintFrequencies(TMvCanvas& Can, const QRect& P);
    void PaintHeatMap(TMvCanvas& Can, const QRect& P, QSize Sz, int fz);
};

class TMviGraphEnergyHist : public TMviGraphDetail {
    Q_OBJECT
public:
    explicit TMviGraphEnergyHist(QWidget* AOwner = nullptr);
    ~TMviGraphEnergyHist() override;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void CopyData() override {}
    void SetDispMode(TDisplayMode Mode) override { FDispMode = Mode; }

    std::vector<TEnergyHistRec> TEneHistLst;
};

} // namespace mv
