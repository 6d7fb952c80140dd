// Event classification of a recorded voltage event: from the samples of voltages, currents and
// reactive power around a trigger it finds the cause (short circuit phase-earth, phase-phase or
// three-phase, overvoltage; before or behind the measuring point), how long and how deep the
// disturbance went, and a text that explains the result or why there is none.
#pragma once

#include "MvEnumNames.h"
#include "MvEnumWords.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvStrLists.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace mv {

// The quantities of one sample.
MV_ENUM(TTransFlds, uint8_t,
        adF, adu1e, adu2e, adu3e, adune, adu12, adu23, adu31, adi1, adi2, adi3, adi0, adP, adQ1, adIR);
using TTransFldSet = TSet<TTransFlds>;
static_assert(sizeof(TTransFldSet) == 2);
using TTransFldArr = std::array<float, EnumCount<TTransFlds>>;
using TTransIdxArr = std::array<int32_t, EnumCount<TTransFlds>>;

// One sample: linear time stamp (ns) and the values.
struct TTransRec {
    int64_t TS = 0;
    TTransFldArr VV{};
};

class TTransCalc;
using TOnGetTransRec = std::function<void(TTransCalc* Sender, int32_t Idx, TTransRec& VV)>;

// Cause texts by diagnosis code; a device-reported cause number is stored as this text too.
extern const std::array<std::string_view, EnumCount<TKelvano>> CTransTxt;
// Why there is no result, by error code.
extern const std::array<std::string_view, EnumCount<TKelvanoErr>> CTransErrTxt;
// Label of the load current that the significance test used.
inline constexpr std::string_view CTransILoadTxt = "verwendeter Dauerlaststrom";

// Side of the measuring point of a diagnosis code: "1" behind it (and a switch-off), "2" before
// it, "0" without a result.
std::string TransDirection(TKelvano Trans);

class TTransCalc {
public:
    // Indexes of the arrays per voltage type.
    static constexpr size_t VT(TVoltType t) { return t == valull ? 1 : 0; }

    TOnGetTransRec FOnGetTransRec;
    TKelvanoEvtSet FTraEvtSet;
    std::array<double, 2> FLowLim{};
    std::array<double, 2> FUppLim{};
    std::array<uint32_t, 2> FDuraMS{};
    std::array<int64_t, 2> FTraTS{};
    std::array<TTransFldSet, 2> FTraSet{};
    TMvRecTyp FRecTyp = reNone;
    TLeiterSys FLtrSys = ls4Ltr;
    std::array<double, 2> FUC{};
    float FI95p = 0;
    float FIAvgPreTrg = 0;
    TTransFldArr FMin{}, FMax{}, FAvg{};
    TTransFldSet FTraFldSet;
    int32_t FTrgIdx = 0;
    int32_t FTransIdx = 0;
    int32_t FDuraIdx = 0;
    int32_t FSampleNum = 0;
    float FThreshNE = 0;
    float FThreshDipLE_90p = 0.9f;
    float FThreshDipLE_50p = 0.5f;
    float FThreshSwellLE_110p = 1.1f;
    float FThreshSwellLE_150p = 1.5f;
    float FThreshUNE_30p = 0.3f;
    float FThreshCurr_200p = 2.5f;
    float FS_20p = 0;
    float FQ1 = 0;
    float FTUsig = 0.05f;
    float FOCf = 5.0f;
    TKelvano FTransRes = trUnDef;
    TKelvanoErr FTransErr = teNoErr;

    void SetOnGetTransRec(TOnGetTransRec cb) { FOnGetTransRec = std::move(cb); }

    static std::string GetSymb(TTransFlds f);
    static std::string GetUnit(TTransFlds f);
    static std::string GetSymUnt(TTransFlds f);
    std::string GetPrefixSym(TTransFlds f) const;
    // The query's column list of the quantities in `FldLst` (names with the recorder's prefix);
    // sets FRecTyp and FTraFldSet.
    std::string GetSymStr(const TStringList& FldLst, TMvRecTyp RecTyp);

    TVoltType VoltTypFromLtrSys() const { return FLtrSys == ls3Ltr ? valull : valule; }
    static TVoltType GetVoltType(TTransFlds f);
    double GetUC() const { return FUC[VT(VoltTypFromLtrSys())]; }
    uint32_t GetDura() const { return FDuraMS[VT(VoltTypFromLtrSys())]; }
    double GetDepth() const;
    std::string Direction() const { return TransDirection(FTransRes); }
    std::string TransExplain() const;

    // Thresholds in percent; UCLL the line-to-line nominal voltage; I_95 the 95 % load current
    // (INomi when 0).
    void InitCalcu(TLeiterSys LtrSys, int32_t SampleNum, int32_t TrgIdx, float TDipLE, float TSwellLE, float TNE,
                   float UCLL, float INomi, float I_95);
    void CalcuKelvano();

private:
    void ReadRec(int32_t Idx, TTransRec& R);
    TKelvanoEvtSet EventsOf(const TTransRec& R) const;
    TKelvano ShortCircuitCode(const TKelvanoEvtSet& E, bool C) const;
    TKelvano OverVoltageCode(const TKelvanoEvtSet& E, bool QNeg) const;
};

} // namespace mv
