/*
 * Rates measured statistics as a percentage of their admissible band and turns that into a reserve
 * of 0 to 100 for events, 10-minute quantities and harmonics. Thresholds are set first, then value
 * sets are fed in; Take gathers their coefficients as a maximum or as a sum, with a counter beside
 * them. Calculate comes last, because in averaging mode it replaces the sums by means in place and
 * a second call would divide them again. A region with nothing to judge is marked -1.
 */
#include "MvPQReserve.h"

#include "MvGlobalInfo.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Nearest integer, halves to the even neighbour.
int32_t RoundEven(double v)
{
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    // the default rounding mode rounds halves to the even neighbour
    return int32_t(std::nearbyint(v));
}

} // namespace

int32_t CalcENAdmissible(TEN50160Grp Grp, int32_t Days)
{
    const size_t g = size_t(Grp);
    if (g >= CEN50160LimitYear.size())
        return 1;
    int32_t limit = FGlobal.ENAdmissible[g];
    if (limit == 0)
        limit = CEN50160LimitYear[g];
    // 100 events a year over 7 days give 700 / 365 = 1.92, so 2; 10 a year give 0.19, which the
    // lower bound lifts to 1. The result is used as a divisor, so it must not reach 0. The product
    // is 64-bit because days times limit can exceed int32_t.
    const int64_t product = int64_t(Days) * limit;
    return std::max(1, RoundEven(double(product) / 365.0));
}

int32_t CalcENEvtReserve(TEN50160Grp Grp, int32_t Days, int32_t Events)
{
    const int32_t adm = CalcENAdmissible(Grp, Days);
    return std::clamp(RoundEven(100.0 - 100.0 * double(Events) / double(adm)), 0, 100);
}

int32_t TCalcMvCoeff::CalcCoeff(float Diff, float AdmDiff)
{
    // The negated comparison also catches NaN, which then counts as no deviation.
    if (!(Diff > 0.0f))
        return 0;
    // a positive difference against no admissible band uses the whole band and more
    if (!(AdmDiff > 0.0f))
        return 150;
    return std::clamp(RoundEven(double(Diff) / double(AdmDiff) * 100.0), 0, 150);
}

void TCalcMvCoeff::Take(int32_t& Sum, int32_t Coef) const
{
    // Calculate divides this sum by the matching counter, so whoever takes a coefficient must also
    // count it.
    if (FAvgMothod)
        Sum += Coef;
    else
        Sum = std::max(Sum, Coef);
}

void TCalcMvCoeff::FillThresh(TMvCoef10m Q, std::span<const float> Thresh)
{
    if (Thresh.size() < 3)
        return;
    Low = Thresh[0];
    Upp = Thresh[1];
    Nom = Thresh[2];
    // Limits of 90 and 110 percent around 230 become 207 and 253, the scale in which FillValues
    // compares.
    if (Q == mvIntU) {
        Low = Low / 100.0f * Nom;
        Upp = Upp / 100.0f * Nom;
    }
}

void TCalcMvCoeff::FillValues(TMvCoef10m Q, std::span<const float> Stat)
{
    const size_t q = size_t(Q);
    // A set without a positive average is not counted either, so it cannot dilute the mean. Low,
    // Upp and Nom come from the last FillThresh, which must have been for the same quantity.
    if (Stat.size() < 5 || q >= FCo10mNum.size() || !(Stat[ssAvg] > 0.0f))
        return;
    ++FCo10mNum[q];
    const float dLow = Nom - Low;
    const float dUpp = Upp - Nom;
    int32_t c95 = 0;
    int32_t cMax = 0;
    // These two can leave the band on either side, and the worse side counts. With 207, 230 and
    // 253, a 5 percent value of 218.5 gives 50 and a 95 percent value of 234.6 gives 20, so c95 is
    // 50.
    if (Q == mvIntFRQ || Q == mvIntU) {
        c95 = std::max(CalcCoeff(Nom - Stat[ss05p], dLow), CalcCoeff(Stat[ss95p] - Nom, dUpp));
        cMax = std::max(CalcCoeff(Nom - Stat[ssMin], dLow), CalcCoeff(Stat[ssMax] - Nom, dUpp));
    } else {
        c95 = CalcCoeff(Stat[ss95p] - Nom, dUpp);
        cMax = CalcCoeff(Stat[ssMax] - Nom, dUpp);
    }
    Take(FCo10m95p[q], c95);
    Take(FCo10mMax[q], cMax);
}

void TCalcMvCoeff::SetHrmValues(std::span<const float> Val95p, std::span<const float> ValMax)
{
    const size_t n = size_t(CHrmLast - CHrmFirst + 1);
    if (Val95p.size() < n || ValMax.size() < n)
        return;
    for (int h = CHrmFirst; h <= CHrmLast; ++h) {
        const float v95 = Val95p[size_t(h - CHrmFirst)];
        // The maximum of a skipped order is dropped too, which keeps sums and counter in step.
        if (!(v95 > 0.0f))
            continue;
        FMaxHrm = std::max(FMaxHrm, h);
        Take(FCoHrm95p[h], CalcCoeff(v95, FCoHrmThres[h]));
        Take(FCoHrmMax[h], CalcCoeff(ValMax[size_t(h - CHrmFirst)], FCoHrmThres[h]));
        ++FCoHrmNum[h];
    }
}

void TCalcMvCoeff::SetFBValues(std::span<const float> Val95p, std::span<const float> ValMax)
{
    const size_t n = size_t(CFBLast - CFBFirst + 1);
    if (Val95p.size() < n || ValMax.size() < n)
        return;
    for (int b = CFBFirst; b <= CFBLast; ++b) {
        const float v95 = Val95p[size_t(b - CFBFirst)];
        if (!(v95 > 0.0f))
            continue;
        Take(FCoFB95p[b], CalcCoeff(v95, FCoFBThres[b]));
        Take(FCoFBMax[b], CalcCoeff(ValMax[size_t(b - CFBFirst)], FCoFBThres[b]));
        ++FCoFBNum[b];
    }
}

void TCalcMvCoeff::TransEvt(std::span<const int32_t> EvtNum)
{
    if (EvtNum.size() < size_t(CMvCoefEvtLast - CMvCoefEvtFirst + 1))
        return;
    for (int g = CMvCoefEvtFirst; g <= CMvCoefEvtLast; ++g)
        FCoEvtNum[g] += EvtNum[size_t(g - CMvCoefEvtFirst)];
}

void TCalcMvCoeff::SetInvalid()
{
    // The counters, the event counts and MvReserveSum keep their values.
    FCo10m95p.fill(-1);
    FCo10mMax.fill(-1);
    FCoHrm95p.Fill(-1);
    FCoHrmMax.Fill(-1);
    FCoFB95p.Fill(-1);
    FCoFBMax.Fill(-1);
    FCoEvtPerc.Fill(-1);
    MvReserveRegi.fill(-1);
}

int32_t TCalcMvCoeff::Calculate()
{
    MvReserveRegi.fill(100);

    bool any = false;
    for (size_t q = 0; q < FCo10mNum.size(); ++q) {
        if (FCo10mNum[q] <= 0)
            continue;
        any = true;
        if (FAvgMothod) {
            FCo10m95p[q] = RoundEven(double(FCo10m95p[q]) / FCo10mNum[q]);
            FCo10mMax[q] = RoundEven(double(FCo10mMax[q]) / FCo10mNum[q]);
        }
        // Coefficients go up to 150, so this can be as low as -50 before it is limited.
        const int32_t res = 100 - FCo10m95p[q];
        if (res < MvReserveRegi[mvVolt]) {
            MvReserveRegi[mvVolt] = std::clamp(res, 0, 100);
            FCoef10m = TMvCoef10m(q);
        }
    }
    if (!any)
        MvReserveRegi[mvVolt] = -1;

    any = false;
    for (int h = CHrmFirst; h <= CHrmLast; ++h) {
        if (FCoHrmNum[h] <= 0)
            continue;
        any = true;
        if (FAvgMothod) {
            FCoHrm95p[h] = RoundEven(double(FCoHrm95p[h]) / FCoHrmNum[h]);
            FCoHrmMax[h] = RoundEven(double(FCoHrmMax[h]) / FCoHrmNum[h]);
        }
        const int32_t res = 100 - FCoHrm95p[h];
        if (res < MvReserveRegi[mvHrm]) {
            MvReserveRegi[mvHrm] = std::clamp(res, 0, 100);
            FCoefHrm = h;
        }
    }
    if (!any)
        MvReserveRegi[mvHrm] = -1;

    if (FAvgMothod) {
        // The band coefficients are averaged for the reader of the fields; they enter no region of
        // the reserve.
        for (int b = CFBFirst; b <= CFBLast; ++b) {
            if (FCoFBNum[b] <= 0)
                continue;
            FCoFB95p[b] = RoundEven(double(FCoFB95p[b]) / FCoFBNum[b]);
            FCoFBMax[b] = RoundEven(double(FCoFBMax[b]) / FCoFBNum[b]);
        }
    }

    // 1008 ten-minute intervals make a week; events are judged from half the required weeks on
    if (Num10mInt > KWEval * 1008 / 2) {
        // With KWEval at 1 the threshold is 504, so 505 intervals are the first number judged.
        for (int g = CMvCoefEvtFirst; g <= CMvCoefEvtLast; ++g) {
            const int32_t adm = CalcENAdmissible(TEN50160Grp(g), KWNumb * 7);
            const int32_t num = std::clamp(FCoEvtNum[g], 0, adm);
            FCoEvtPerc[g] = RoundEven(double(num) / double(adm) * 100.0);
            const int32_t res = 100 - FCoEvtPerc[g];
            if (res < MvReserveRegi[mvEvt]) {
                MvReserveRegi[mvEvt] = std::clamp(res, 0, 100);
                FCoefEvt = TEN50160Grp(g);
            }
        }
    } else {
        MvReserveRegi[mvEvt] = -1;
    }

    double total = 0.0;
    if (MvReserveMethod) {
        // A region at -1 is the minimum, so the total becomes -1 as well.
        total = *std::min_element(MvReserveRegi.begin(), MvReserveRegi.end());
    } else {
        // Reserves of 80, 60 and 40 with weights of 50, 25 and 25 give 40 + 15 + 10 = 65. The
        // weight of a region at -1 is not spread over the others.
        for (size_t r = 0; r < MvReserveRegi.size(); ++r) {
            if (MvReserveRegi[r] >= 0)
                total += double(MvReserveRegi[r]) * FGlobal.mvWicht[r] / 100.0;
        }
    }
    MvReserveSum = RoundEven(total);
    return MvReserveSum;
}

} // namespace mv
