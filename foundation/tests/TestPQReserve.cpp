/*
 * Checks how measured values, thresholds and event counts become percentages of what is
 * admissible, and how these become reserves per region and in total. A TCalcMvCoeff is fed in a
 * fixed order: thresholds first, then one or more sets of values or events, then Calculate. The
 * reserve of a region is 100 minus its largest judged percentage, and -1 stands for no data.
 * Settings in FGlobal influence the results, so the fixture saves, clears and restores them around
 * each test.
 */
#include <gtest/gtest.h>

#include "MvGlobalInfo.h"
#include "MvPQReserve.h"

#include <array>
#include <vector>

using namespace mv;

namespace {
// Restores the global settings this file changes.
class PQReserve : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedAdm = FGlobal.ENAdmissible;
        savedWicht = FGlobal.mvWicht;
        // Zero entries select the built-in admissible counts, which the expected numbers below
        // rely on.
        FGlobal.ENAdmissible.fill(0);
    }
    // This also runs after a failed assertion, so changed settings do not reach other tests.
    void TearDown() override
    {
        FGlobal.ENAdmissible = savedAdm;
        FGlobal.mvWicht = savedWicht;
    }
    decltype(FGlobal.ENAdmissible) savedAdm{};
    decltype(FGlobal.mvWicht) savedWicht{};
};

// The order is lower limit, upper limit, nominal value. The frequency limits are absolute, while
// the voltage limits are percentages that become absolute through the nominal value.
const std::array<float, 5> CFrqThresh = {49.5f, 50.5f, 50.0f, 0.0f, 0.0f};
const std::array<float, 5> CVoltThresh = {90.0f, 110.0f, 230.0f, 0.0f, 0.0f};   // percent of nominal
} // namespace

TEST_F(PQReserve, CalcCoeff)
{
    struct Case { float diff, adm; int32_t want; };
    // The result is 100 * diff / adm, held between 0 and 150. Halves go to the even number: 1/8
    // gives 12.5 and becomes 12, 3/8 gives 37.5 and becomes 38. With nothing admissible, a
    // positive difference counts as 150 and none as 0.
    for (Case c : {Case{3, 4, 75}, Case{10, 4, 150}, Case{0, 4, 0}, Case{-2, 4, 0}, Case{1, 8, 12},
                   Case{3, 8, 38}, Case{6, 4, 150}, Case{0.2f, 0.5f, 40}, Case{1, 0, 150}, Case{0, 0, 0}})
        EXPECT_EQ(TCalcMvCoeff::CalcCoeff(c.diff, c.adm), c.want) << c.diff << "/" << c.adm;
}

TEST_F(PQReserve, AdmissibleCounts)
{
    struct Case { TEN50160Grp g; int32_t days, want; };
    // Yearly counts are scaled to the days and rounded, with 1 as the lowest result: 50 * 7 / 365
    // = 0.96 gives 1. Zero or negative days also end at 1.
    for (Case c : {Case{evINT, 7, 1}, Case{evRVC, 7, 70}, Case{evUS, 7, 1}, Case{evPLT, 7, 4},
                   Case{evINT, 365, 50}, Case{evOther, 365, 1}, Case{evOther, 7, 1}, Case{evUU, 14, 38},
                   Case{evFC, 0, 1}, Case{evFC, -30, 1}})
        EXPECT_EQ(CalcENAdmissible(c.g, c.days), c.want) << int(c.g) << " " << c.days;
    FGlobal.ENAdmissible[evINT] = 20;
    EXPECT_EQ(CalcENAdmissible(evINT, 365), 20);
    EXPECT_EQ(CalcENAdmissible(evVS, 365), 100);   // other groups keep the constant

    FGlobal.ENAdmissible.fill(0);
    // 25 of 50 admissible events use up half, one event uses 2 %. Counts beyond the limit or below
    // zero end at 0 and 100.
    EXPECT_EQ(CalcENEvtReserve(evINT, 365, 25), 50);
    EXPECT_EQ(CalcENEvtReserve(evINT, 365, 1), 98);
    EXPECT_EQ(CalcENEvtReserve(evINT, 365, 500), 0);
    EXPECT_EQ(CalcENEvtReserve(evINT, 365, -5), 100);
}

TEST_F(PQReserve, FrequencySetBothSides)
{
    TCalcMvCoeff c;
    c.FillThresh(mvIntFRQ, CFrqThresh);
    // A set holds minimum, 5 % value, average, 95 % value and maximum. Both sides are measured
    // from the nominal value and the larger share wins: 0.2 / 0.5 below beats 0.1 / 0.5 above.
    c.FillValues(mvIntFRQ, std::array<float, 5>{49.7f, 49.8f, 50.0f, 50.1f, 50.2f});
    EXPECT_EQ(c.FCo10mNum[mvIntFRQ], 1);
    EXPECT_EQ(c.FCo10m95p[mvIntFRQ], 40);   // below: 0.2 / 0.5
    EXPECT_EQ(c.FCo10mMax[mvIntFRQ], 60);   // below: 0.3 / 0.5
    // an average not above 0 means no data
    c.FillValues(mvIntFRQ, std::array<float, 5>{0, 0, 0, 0, 0});
    EXPECT_EQ(c.FCo10mNum[mvIntFRQ], 1);
    // THD is judged above only: a low 5 % value does not count
    c.FillThresh(mvIntTHD, std::array<float, 5>{0.0f, 8.0f, 0.0f, 0, 0});
    c.FillValues(mvIntTHD, std::array<float, 5>{0.0f, 0.0f, 2.0f, 2.0f, 10.0f});
    EXPECT_EQ(c.FCo10m95p[mvIntTHD], 25);
    EXPECT_EQ(c.FCo10mMax[mvIntTHD], 125);
    // short arrays are ignored
    c.FillValues(mvIntTHD, std::array<float, 2>{1.0f, 2.0f});
    EXPECT_EQ(c.FCo10mNum[mvIntTHD], 1);
}

TEST_F(PQReserve, VoltageAveragedAndLargestKept)
{
    for (bool avg : {true, false}) {
        TCalcMvCoeff c;
        c.FAvgMothod = avg;
        c.FillThresh(mvIntU, CVoltThresh);
        // 90 % and 110 % of 230 are 207 and 253, so the admissible distance is 23 on either side;
        // 239.2 lies 9.2 above nominal, which is 40 %.
        EXPECT_FLOAT_EQ(c.Low, 207.0f);
        EXPECT_FLOAT_EQ(c.Upp, 253.0f);
        c.FillValues(mvIntU, std::array<float, 5>{228.0f, 229.0f, 230.0f, 239.2f, 240.0f});   // 95 %: 40
        c.FillValues(mvIntU, std::array<float, 5>{228.0f, 229.0f, 230.0f, 243.8f, 244.0f});   // 95 %: 60
        c.Num10mInt = 0;
        c.Calculate();
        // The averaged shares give (40 + 60) / 2 = 50, otherwise the larger 60 counts and leaves
        // 40. The maxima do not enter: 244 alone would be 61 %.
        EXPECT_EQ(c.MvReserveRegi[mvVolt], avg ? 50 : 40) << avg;
        EXPECT_EQ(c.FCoef10m, mvIntU);
        EXPECT_EQ(c.MvReserveRegi[mvHrm], -1);
        EXPECT_EQ(c.MvReserveRegi[mvEvt], -1);
    }
}

TEST_F(PQReserve, NoDataAndTotals)
{
    TCalcMvCoeff none;
    none.MvReserveMethod = true;
    EXPECT_EQ(none.Calculate(), -1);
    EXPECT_EQ(none.MvReserveRegi[mvVolt], -1);

    // weights 30/40/30 with reserves events 80, voltage 50, harmonics none: 24 + 20 = 44
    FGlobal.mvWicht = {30, 40, 30};
    TCalcMvCoeff c;
    c.FillThresh(mvIntFRQ, CFrqThresh);
    c.FillValues(mvIntFRQ, std::array<float, 5>{50.0f, 50.0f, 50.0f, 50.25f, 50.25f});   // 50
    c.KWNumb = 1;
    c.KWEval = 1;
    c.Num10mInt = 1008;
    // The array starts at evFC, so a group is found at its own number minus evFC.
    std::array<int32_t, 8> evts{};
    evts[evRVC - evFC] = 14;   // 14 of 70 admitted in a week: 20 %
    c.TransEvt(evts);
    // The weight of the region without data is not spread over the others; dividing 44 by 0.7
    // would give 63.
    EXPECT_EQ(c.Calculate(), 44);
    EXPECT_EQ(c.MvReserveRegi[mvEvt], 80);
    EXPECT_EQ(c.FCoefEvt, evRVC);
    EXPECT_EQ(c.FCoEvtPerc[evRVC], 20);
    EXPECT_EQ(c.FCoEvtPerc[evFC], 0);
    c.MvReserveMethod = true;
    EXPECT_EQ(c.Calculate(), -1);   // a region without data decides
}

TEST_F(PQReserve, EventIntervalBoundary)
{
    for (int32_t extra : {0, 1}) {
        TCalcMvCoeff c;
        c.KWNumb = 2;
        c.KWEval = 2;
        // Two weeks have 2016 ten-minute intervals. Exactly half of them, 1008, is not enough for
        // a verdict on events; 1009 is.
        c.Num10mInt = 2 * 504 + extra;
        std::array<int32_t, 8> evts{};
        evts[evINT - evFC] = 10;   // 50/365*14 = 1.9 -> 2 admitted: used up
        c.TransEvt(evts);
        c.Calculate();
        EXPECT_EQ(c.MvReserveRegi[mvEvt], extra ? 0 : -1) << extra;
        if (extra) {
            EXPECT_EQ(c.FCoEvtPerc[evINT], 100);   // the count is limited to the admissible
            EXPECT_EQ(c.FCoefEvt, evINT);
        }
    }
}

TEST_F(PQReserve, HarmonicsAndBands)
{
    TCalcMvCoeff c;
    c.FCoHrmThres.Fill(0.0f);
    for (int h = 2; h <= 50; ++h)
        c.FCoHrmThres[h] = 1.0f;
    c.FCoHrmThres[5] = 6.0f;
    // The value arrays begin at order 2 and need 49 entries up to order 50, whereas thresholds and
    // results are indexed by the order itself.
    std::vector<float> v95(49, 0.0f), vMax(49, 0.0f);
    v95[5 - 2] = 3.0f;   // 50 %
    vMax[5 - 2] = 4.5f;  // 75 %
    v95[7 - 2] = 0.8f;   // 80 %
    vMax[7 - 2] = 0.9f;
    c.SetHrmValues(v95, vMax);
    v95[7 - 2] = 0.2f;   // a milder set: the largest stays without averaging
    c.SetHrmValues(v95, vMax);
    EXPECT_EQ(c.FMaxHrm, 7);
    EXPECT_EQ(c.FCoHrmNum[5], 2);
    // Order 2 received only zeros, which do not count as data.
    EXPECT_EQ(c.FCoHrmNum[2], 0);
    EXPECT_EQ(c.FCoHrm95p[7], 80);
    EXPECT_EQ(c.FCoHrmMax[5], 75);

    std::vector<float> b95(35, 0.0f), bMax(35, 0.0f);
    c.FCoFBThres.Fill(2.0f);
    // Band results start at index 1 while the input starts at 0, so entry 0 belongs to band 1.
    b95[0] = 1.0f;
    bMax[0] = 3.0f;
    c.SetFBValues(b95, bMax);
    EXPECT_EQ(c.FCoFB95p[1], 50);
    EXPECT_EQ(c.FCoFBMax[1], 150);
    EXPECT_EQ(c.FCoFBNum[1], 1);

    c.Calculate();
    // Order 7 is the worst with 80 % and leaves 20. The maxima of 150 % in the band and 90 % in
    // order 7 play no part.
    EXPECT_EQ(c.MvReserveRegi[mvHrm], 20);
    EXPECT_EQ(c.FCoefHrm, 7);
    c.SetHrmValues(std::vector<float>(10, 1.0f), vMax);   // too short: ignored
    EXPECT_EQ(c.FCoHrmNum[2], 0);

    // with averaging the bands are averaged but enter no reserve
    TCalcMvCoeff a;
    a.FAvgMothod = true;
    a.FCoFBThres.Fill(2.0f);
    a.SetFBValues(b95, bMax);
    b95[0] = 2.0f;
    a.SetFBValues(b95, bMax);
    a.Calculate();
    EXPECT_EQ(a.FCoFB95p[1], 75);   // (50 + 100) / 2
    EXPECT_EQ(a.MvReserveRegi[mvHrm], -1);
}

TEST_F(PQReserve, SetInvalid)
{
    TCalcMvCoeff c;
    c.SetInvalid();
    // Percentages and regions turn to -1, which keeps them apart from a genuine 0; the indices
    // checked include both ends of the harmonic and band ranges.
    EXPECT_EQ(c.FCo10m95p[mvIntPLT], -1);
    EXPECT_EQ(c.FCo10mMax[mvIntFRQ], -1);
    EXPECT_EQ(c.FCoHrm95p[50], -1);
    EXPECT_EQ(c.FCoHrmMax[2], -1);
    EXPECT_EQ(c.FCoFB95p[35], -1);
    EXPECT_EQ(c.FCoFBMax[1], -1);
    EXPECT_EQ(c.FCoEvtPerc[evUS], -1);
    EXPECT_EQ(c.MvReserveRegi[mvEvt], -1);
    EXPECT_EQ(c.MvReserveRegi[mvHrm], -1);
    EXPECT_EQ(c.FCo10mNum[mvIntU], 0);   // counters untouched
}
