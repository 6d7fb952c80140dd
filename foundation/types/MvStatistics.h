// Simple statistics of a series of measured values: a sorted in-memory list, and a one-pass
// summary of a series that arrives sorted by value (as a query ordered by value delivers it).
#pragma once

#include "MvDateTime.h"
#include "MvNovaStructEnums.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

enum TLongStat : uint8_t { sdMin, sdp0_5, sdp01, sdp05, sdp50, sdp95, sdp99, sdp99_5, sdMax };
constexpr size_t CLongStatNum = 9;
using TLongStatArr = std::array<float, CLongStatNum>;

// Percentile fractions as whole ten-thousandths (9950 for 99.5 %). A fraction is written as a
// decimal text ("99,5", "0.95") and stored as a binary number that misses it by a little; the rank
// is computed in integers from the decimal value, so 95 % of 100 values is rank 95 for every n.
inline constexpr int32_t CPercScale = 10000;
// The ten-thousandths of a fraction that stands for a decimal of at most four places (0.95f,
// 0.995, 1 - 0.995), limited to 0..CPercScale; 0 for NaN.
int32_t PercPerTenK(double Frac);
// Trunc(n x p) of the fraction p = PerTenK / 10000, kept within 0..n-1 (0 for n <= 0).
int64_t PercRank(int64_t n, int32_t PerTenK);
// Ceil(n x p) - 1 of the fraction p = PerTenK / 10000, kept within 0..n-1 (0 for n <= 0).
int64_t PercRankCeil(int64_t n, int32_t PerTenK);

// Fractions of the percentile positions.
inline constexpr TLongStatArr CLongStatFrac = {0.0f, 0.005f, 0.01f, 0.05f, 0.5f, 0.95f, 0.99f, 0.995f, 1.0f};

class TSortFltList
{
public:
    std::string FSym;

    // Values that are NaN or outside -1e12..1e12 are ignored; the list is not kept sorted.
    void AddSorValue(float Val);
    void SortValue();
    float GetValue(int32_t Idx) const;   // 0 outside the list
    int32_t GetLstCnt() const { return int32_t(FVals.size()); }
    void ClearList();
    float GetMin() const;
    float GetMax() const;
    float Get01p() const { return GetPerc(0.01); }
    float Get05p() const { return GetPerc(0.05); }
    float Get50p() const { return GetPerc(0.5); }
    float Get95p() const { return GetPerc(0.95); }
    float Get99p() const { return GetPerc(0.99); }
    float GetRange() const { return GetMax() - GetMin(); }
    double GetAvg() const;     // NaN when empty
    double StdDevi() const;    // sample deviation; NaN below 6 values

private:
    float GetPerc(double p) const;
    std::vector<float> FVals;
    double FSum = 0.0;
};

// Two percentile fractions per threshold kind (row 0: the 95 % pair, row 1: the extremes).
using TNormStatThreshRows = std::array<std::array<float, 5>, 2>;

class TSimpleStatistic
{
public:
    void SetNormStatArr(const TNormStatThreshRows& Thresh) { FNormThresh = Thresh; }
    void SetBasic(const std::string& Sym, TDateTime DTStart, int32_t Numb, bool UseNS, TNrmStatThresh NrmThresh);
    void NxtValue(TDateTime DT, float VY);

    double GetAverage() const;   // NaN before the first value
    double GetStdDev() const;    // population deviation; NaN before the first value
    float GetPerc(TLongStat sd) const { return FPicked[sd]; }
    float GetRange() const { return FPicked[sdMax] - FPicked[sdMin]; }
    float GetRange95p() const { return FPicked[sdp95] - FPicked[sdp05]; }
    float GetRange99p() const { return FPicked[sdp99] - FPicked[sdp01]; }
    // Least-squares line of value over time in days; over the announced number of values.
    // A series without spread in time gives slope 0 and the mean as the line; no announced
    // values give all zeros.
    void RegressionCalc(double& BB, double& aa, double& aa1, double& aa2, double& Coef) const;

    const std::string& Sym() const { return FSym; }
    int32_t Announced() const { return FStat; }
    int32_t Count() const { return FCount; }
    int32_t Position(TLongStat sd) const { return FPos[sd]; }
    TDateTime FirstPickDT() const { return FDTFirst; }
    TDateTime LastPickDT() const { return FDTLast; }
    TDateTime DTMax() const { return FDTMax; }

private:
    std::string FSym;
    TDateTime FDTStart = 0.0;
    TDateTime FDTMax = 0.0;
    double FSumY = 0.0, FSumX = 0.0, FSumX2 = 0.0, FSumXY = 0.0, FSumY2 = 0.0;
    TNormStatThreshRows FNormThresh{};
    std::array<int32_t, CLongStatNum> FPos{};
    int32_t FStat = 0;
    int32_t FCount = 0;
    TLongStatArr FPicked{};
    TDateTime FDTFirst = 0.0;
    TDateTime FDTLast = 0.0;
};

} // namespace mv
