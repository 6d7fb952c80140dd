// Power-quality reserve of a station against the EN 50160 limits, and the number of events that
// EN 50160 admits in a period.
#pragma once

#include "MvEnumNames.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace mv {

// Statistics (ssMin..ssMax) and thresholds (ssTLow..ss100p) of a 10-minute quantity, in this order.
enum TShortStat : uint8_t { ssMin, ss05p, ssAvg, ss95p, ssMax, ssTLow, ssTUpp, ssNom, ssXp, ss100p };
inline constexpr TRange<TShortStat> TShortStatVV{ssMin, ssMax};
inline constexpr TRange<TShortStat> TShortStatTT{ssTLow, ss100p};
// The three regions of the reserve.
enum TMvCoef : uint8_t { mvEvt, mvVolt, mvHrm };
// The eight event groups of the reserve: evFC..evUS of TEN50160Grp.
using TMvCoefEvt = TEN50160Grp;
constexpr TEN50160Grp CMvCoefEvtFirst = evFC;
constexpr TEN50160Grp CMvCoefEvtLast = evUS;
inline constexpr TRange<TEN50160Grp> TMvCoefEvtRng{evFC, evUS};

// Admissible events per year per EN 50160 group.
inline constexpr std::array<int32_t, 14> CEN50160LimitYear = {0, 5, 100, 100, 3650, 50, 10, 100, 1, 100,
                                                              1000, 100, 100, 219};

// An array indexed by the numbers Lo..Hi (harmonic orders 2..50, bands 1..35, event groups).
template <class T, int Lo, int Hi>
struct TRangeArr
{
    std::array<T, size_t(Hi - Lo + 1)> Items{};
    T& operator[](int i) { return Items.at(size_t(i - Lo)); }
    const T& operator[](int i) const { return Items.at(size_t(i - Lo)); }
    void Fill(const T& v) { Items.fill(v); }
};

// Admissible events of a group in that many days, at least 1 (a non-zero FGlobal.ENAdmissible
// entry replaces the yearly constant).
int32_t CalcENAdmissible(TEN50160Grp Grp, int32_t Days);
// 100 - 100 * events / admissible, rounded and limited to 0..100.
int32_t CalcENEvtReserve(TEN50160Grp Grp, int32_t Days, int32_t Events);

struct TCalcMvCoeff
{
    static constexpr int CHrmFirst = 2, CHrmLast = 50, CFBFirst = 1, CFBLast = 35;

    TMvCoef10m FCoef10m = mvIntFRQ;
    int32_t FCoefHrm = 0;                 // harmonic order 2..50, 0 before any
    TMvCoefEvt FCoefEvt = evFC;
    std::array<int32_t, 5> FCo10mNum{};   // per TMvCoef10m
    TRangeArr<int32_t, evFC, evUS> FCoEvtNum;
    TRangeArr<int32_t, evFC, evUS> FCoEvtPerc;
    std::array<int32_t, 5> FCo10m95p{};
    std::array<int32_t, 5> FCo10mMax{};
    TRangeArr<float, CHrmFirst, CHrmLast> FCoHrmThres;
    TRangeArr<int32_t, CHrmFirst, CHrmLast> FCoHrmNum, FCoHrm95p, FCoHrmMax;
    TRangeArr<float, CFBFirst, CFBLast> FCoFBThres;
    TRangeArr<int32_t, CFBFirst, CFBLast> FCoFBNum, FCoFB95p, FCoFBMax;
    bool FAvgMothod = false;
    bool MvReserveMethod = false;
    std::array<int32_t, 3> MvReserveRegi{};   // per TMvCoef
    int32_t MvReserveSum = 0;
    int32_t FMaxHrm = 0;                  // highest order with a value, 0 before any
    int32_t Num10mInt = 0;
    int32_t KWNumb = 0;
    int32_t KWEval = 0;
    float Low = 0, Upp = 0, Nom = 0;

    // 0 for a difference not above 0; else diff / admissible * 100 rounded, limited to 0..150.
    static int32_t CalcCoeff(float Diff, float AdmDiff);
    // Thresholds in the order ssTLow, ssTUpp, ssNom, ssXp, ss100p; the voltage limits are in
    // percent of the nominal.
    void FillThresh(TMvCoef10m Q, std::span<const float> Thresh);
    // One value set in the order ssMin, ss05p, ssAvg, ss95p, ssMax.
    void FillValues(TMvCoef10m Q, std::span<const float> Stat);
    void SetHrmValues(std::span<const float> Val95p, std::span<const float> ValMax);   // orders 2..50
    void SetFBValues(std::span<const float> Val95p, std::span<const float> ValMax);    // bands 1..35
    void TransEvt(std::span<const int32_t> EvtNum);                                     // evFC..evUS
    void SetInvalid();
    int32_t Calculate();

private:
    void Take(int32_t& Sum, int32_t Coef) const;
};

} // namespace mv
