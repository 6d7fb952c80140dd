/*
 * Turns fractions into integer ranks and uses those ranks to pick percentiles in two ways. The
 * list stores the accepted values, needs SortValue after the last addition and then reads
 * percentiles by index. The one-pass summary stores no series: SetBasic fixes the positions from
 * the announced count, and NxtValue, fed in ascending value order, keeps the value that arrives at
 * each position and adds to the sums behind average, deviation and regression.
 */
#include "MvStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace {
constexpr double CNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr double CValueLimit = 1e12;

// trunc(n * p) limited to 0..n-1
int32_t PercPos(int32_t n, double p)
{
    return int32_t(PercRank(n, PercPerTenK(p)));
}
} // namespace

int32_t PercPerTenK(double Frac)
{
    if (std::isnan(Frac))
        return 0;
    // Rounding removes the binary error: 0.95f is slightly below 0.95 and scales to about
    // 9499.9999, which truncation would turn into 9499 instead of 9500.
    return int32_t(std::clamp<long long>(std::llround(Frac * CPercScale), 0, CPercScale));
}

int64_t PercRank(int64_t n, int32_t PerTenK)
{
    if (n <= 0)
        return 0;
    const int64_t p = std::clamp<int64_t>(PerTenK, 0, CPercScale);
    // The cap matters at the top end: for n = 100 and 10000 the quotient is 100, one past the last
    // index 99.
    return std::min(n * p / CPercScale, n - 1);
}

int64_t PercRankCeil(int64_t n, int32_t PerTenK)
{
    if (n <= 0)
        return 0;
    const int64_t p = std::clamp<int64_t>(PerTenK, 0, CPercScale);
    // Adding CPercScale - 1 makes the division round up: n = 100 at 9500 gives 95 - 1 = 94, where
    // PercRank gives 95. A fraction of 0 yields -1, which the clamp lifts to 0.
    return std::clamp<int64_t>((n * p + CPercScale - 1) / CPercScale - 1, 0, n - 1);
}

void TSortFltList::AddSorValue(float Val)
{
    // A NaN would also break the ordering std::sort relies on.
    if (std::isnan(Val) || Val < -CValueLimit || Val > CValueLimit)
        return;
    FVals.push_back(Val);
    FSum += Val;
}

void TSortFltList::SortValue()
{
    std::sort(FVals.begin(), FVals.end());
}

float TSortFltList::GetValue(int32_t Idx) const
{
    return (Idx >= 0 && size_t(Idx) < FVals.size()) ? FVals[size_t(Idx)] : 0.0f;
}

void TSortFltList::ClearList()
{
    FVals.clear();
    FSum = 0.0;
}

float TSortFltList::GetMin() const
{
    return FVals.empty() ? 0.0f : FVals.front();
}

float TSortFltList::GetMax() const
{
    return FVals.empty() ? 0.0f : FVals.back();
}

float TSortFltList::GetPerc(double p) const
{
    if (FVals.empty())
        return 0.0f;
    return FVals[size_t(PercPos(int32_t(FVals.size()), p))];
}

double TSortFltList::GetAvg() const
{
    return FVals.empty() ? CNoValue : FSum / double(FVals.size());
}

double TSortFltList::StdDevi() const
{
    if (FVals.size() < 6)
        return CNoValue;
    const double mean = GetAvg();
    double sq = 0.0;
    for (float v : FVals)
        sq += (mean - v) * (mean - v);
    return std::sqrt(sq / double(FVals.size() - 1));
}

void TSimpleStatistic::SetBasic(const std::string& Sym, TDateTime DTStart, int32_t Numb, bool UseNS,
                                TNrmStatThresh NrmThresh)
{
    FPicked.fill(0.0f);
    FPos.fill(0);
    FSumY = FSumX = FSumX2 = FSumXY = FSumY2 = 0.0;
    FDTMax = 0.0;
    FDTFirst = FDTLast = 0.0;
    FCount = 0;
    FStat = Numb;
    FDTStart = DTStart;
    FSym = Sym;
    for (size_t sd = 0; sd < CLongStatNum; ++sd)
        FPos[sd] = PercPos(Numb, double(CLongStatFrac[sd]));
    const size_t col = size_t(NrmThresh);
    // A threshold kind outside the columns keeps the fixed fractions. Otherwise a row 0 value of
    // 0.975 with Numb = 1000 moves sdp05 to 25 and sdp95 to 975.
    if (UseNS && col < FNormThresh[0].size()) {
        const int32_t row0 = PercPerTenK(FNormThresh[0][col]);
        const int32_t row1 = PercPerTenK(FNormThresh[1][col]);
        FPos[sdp05] = int32_t(PercRank(Numb, CPercScale - row0));
        FPos[sdp95] = int32_t(PercRank(Numb, row0));
        FPos[sdMin] = int32_t(PercRank(Numb, CPercScale - row1));
        FPos[sdMax] = int32_t(PercRank(Numb, row1));
    }
}

void TSimpleStatistic::NxtValue(TDateTime DT, float VY)
{
    // a value that is not a number is missing, as a NULL of the query is
    if (std::isnan(VY))
        return;
    const double x = DT - FDTStart;
    const double y = VY;
    FSumY += y;
    FSumX += x;
    FSumX2 += x * x;
    FSumXY += y * x;
    FSumY2 += y * y;
    // Values arrive by size, not by time, so the latest time needs its own maximum.
    FDTMax = std::max(FDTMax, DT);
    for (size_t sd = 0; sd < CLongStatNum; ++sd) {
        // The loop goes on after a match because positions coincide in short series; with Numb = 1
        // all of them are 0.
        if (FPos[sd] != FCount)
            continue;
        FPicked[sd] = VY;
        if (sd == sdMin)
            FDTFirst = DT;
        else if (sd == sdMax)
            FDTLast = DT;
    }
    ++FCount;
}

double TSimpleStatistic::GetAverage() const
{
    return FCount > 0 ? FSumY / FCount : CNoValue;
}

double TSimpleStatistic::GetStdDev() const
{
    if (FCount <= 0)
        return CNoValue;
    const double mean = FSumY / FCount;
    // Rounding can leave a tiny negative variance for nearly equal values, and its root would be
    // NaN.
    return std::sqrt(std::max(0.0, FSumY2 / FCount - mean * mean));
}

void TSimpleStatistic::RegressionCalc(double& BB, double& aa, double& aa1, double& aa2, double& Coef) const
{
    const double n = FStat;
    BB = aa = aa1 = aa2 = Coef = 0.0;
    if (FStat <= 0)
        return;
    const double den = n * FSumX2 - FSumX * FSumX;
    BB = den != 0.0 ? (n * FSumXY - FSumY * FSumX) / den : 0.0;
    aa = (FSumY - BB * FSumX) / n;
    const double cden = std::sqrt(FSumX2 * FSumY2);
    Coef = cden != 0.0 ? FSumXY / cden : 0.0;
    aa1 = aa;
    // aa1 is the line's value at FDTStart, aa2 its value at the latest time seen.
    aa2 = aa1 + BB * (FDTMax - FDTStart);
}

} // namespace mv
