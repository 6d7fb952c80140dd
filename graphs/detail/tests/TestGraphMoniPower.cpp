// The power graph: 15-minute slots, load-flow statistics with their dead band and limits, the
// duration curve, station sums, quantiles, the copied table and pictures of each view.
#include "MviGraphMoniPower.h"

#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MoniTestStyle.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

// A quarter of an hour in nanoseconds, the unit of the time stamps.
constexpr int64_t CPowerTestSlot = 900LL * 1000000000LL;

// Fixture with one graph, a child of host, which deletes it. For slot values the order is fixed:
// Prepare lays out the slots of a range, AddVals collects values in them, and PrepareStation turns
// the sums into means, fills the statistics and builds the duration values.
class GraphMoniPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::PlainMoniStyle();
        host = std::make_unique<QWidget>();
        host->resize(1000, 640);
        g = new TMviGraphPower(host.get());
        g->setGeometry(0, 0, 1000, 640);
    }
    // A range of `days` from d with its slots and no limits.
    void Prepare(TDateTime d, double days, TPowerSet set, TUInt16BitSet opt = {})
    {
        g->SetTime(d, d + days);
        g->SetPowerSet(set, opt, true, true);
        g->ResetLoadFlow(TPowerVals{}, TPowerVals{});
    }
    // One value per slot (twice, so that the slot means are taken) for P, Q and S.
    template <class F>
    void FillSlots(F Val)
    {
        for (int j = 0; j < g->LstCount(); ++j) {
            const int64_t ts = g->GetTSStart() + j * CPowerTestSlot;
            const double p = Val(j);
            // Positions 0, 2 and 5 are active, reactive and apparent power, as the tests below
            // read them. Apparent power uses the absolute value, so it stays positive for a
            // negative P.
            const TPowerVals v{p, p * 0.98, p * 0.3, p * 0.29, std::abs(p) * 0.05, std::abs(p) * 1.05};
            g->AddVals(ts, v);
            g->AddVals(ts + CPowerTestSlot / 2, v);
        }
    }
    std::unique_ptr<QWidget> host;
    TMviGraphPower* g = nullptr;
};

TEST_F(GraphMoniPower, SlotsDaysAndDurationValues)
{
    const TDateTime d = EncodeDate(2026, 1, 5);
    struct Case {
        double days;
        int nSlots, dayInt;
        bool paint;
        size_t gang;
    };
    // 92 days is the longest range here that is drawn by slots, and each slot gives a duration
    // value: 92 * 96. At 93 days each day gives two values, its extremes, so 93 * 2 = 186.
    for (const Case c : {Case{1, 96, 1, true, 96}, Case{92, 92 * 96, 92, true, 92 * 96}, Case{93, 93 * 96, 93, false, 186}}) {
        SCOPED_TRACE(c.days);
        Prepare(d, c.days, {pwActive});
        EXPECT_EQ(g->LstCount(), c.nSlots);
        EXPECT_EQ(g->FLoadFlowDayInt, c.dayInt);
        EXPECT_EQ(g->FPaintLoadFlow, c.paint);
        EXPECT_EQ(g->FPwrStatLst[1].TS - g->FPwrStatLst[0].TS, CPowerTestSlot);
        FillSlots([](int j) { return 1000.0 + j % 96; });
        g->PrepareStation(false);
        EXPECT_EQ(g->FPwrGang.size(), c.gang);
        EXPECT_LE(g->FPwrGang.front()[pwActive], g->FPwrGang.back()[pwActive]);
        EXPECT_EQ(g->FPwrGang.back()[pwActive], 1095.0);
    }
    // whole records for 92 of 93 days: the day without records adds no extremes to the duration values
    g->SetTime(d, d + 93);
    g->SetPowerSet({pwActive}, {}, false, true);
    // The slots laid out for the range are removed first, so that the whole records fill the list
    // alone. 92 days with records give 92 * 2 = 184 values, not 186.
    g->FPwrStatLst.clear();
    g->ResetLoadFlow(TPowerVals{}, TPowerVals{});
    for (int j = 0; j < 92 * 96; ++j) g->AddVals(TPowerRec{g->GetTSStart() + j * CPowerTestSlot, 0, 1, {500, 0, 0, 0, 0, 0}});
    g->PrepareStation(false);
    ASSERT_EQ(g->FPwrGang.size(), 184u);
    EXPECT_EQ(g->FPwrGang.back()[pwActive], 500);
    // a value before the first or after the last slot is dropped
    Prepare(d, 1, {pwActive});
    g->AddVals(g->GetTSStart() + 96 * CPowerTestSlot, TPowerVals{5, 5, 5, 5, 5, 5});
    g->AddVals(g->GetTSStart() + 95 * CPowerTestSlot, TPowerVals{7, 7, 7, 7, 7, 7});
    // One day has the slots 0 to 95. Had the value at slot 96 been pushed into the last slot, the
    // count would be 2 and the sum 12.
    EXPECT_EQ(g->FPwrStatLst[95].Num, 1);
    EXPECT_EQ(g->FPwrStatLst[95].PV[pwActive], 7);
}

TEST_F(GraphMoniPower, LoadFlowDeadBandAndLimits)
{
    const TDateTime d = EncodeDate(2026, 1, 5);
    struct Case {
        double value, low, upp;
        double engPos, engNeg;
        int numPos, numNeg, below, above;
    };
    // Energy is power times a quarter hour: 4000 W give 1000 Wh and -60 W give -15 Wh. 40 W lies
    // inside the dead band and 60 W outside. Limits of 50 count nothing, while with limits of 51 a
    // value of -60 counts as below and 60 as above.
    const Case cases[] = {
        {40, 0, 0, 0, 0, 0, 0, 0, 0},          // within the dead band
        {-40, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {4000, 0, 0, 1000, 0, 1, 0, 0, 0},     // a quarter hour of 4 kW: 1 kWh
        {-60, -50, 50, 0, -15, 0, 1, 0, 0},    // limits of +/-50 are not active
        {-60, -51, 51, 0, -15, 0, 1, 1, 0},
        {60, -51, 51, 15, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        g->SetTime(d, d + 1);
        g->SetPowerSet({pwActive}, {}, true, true);
        TPowerVals lo{}, up{};
        lo[pwActive] = c.low;
        up[pwActive] = c.upp;
        g->ResetLoadFlow(lo, up);
        TPowerVals v{};
        v[pwActive] = c.value;
        // Only the first of the 96 slots gets a value; the other 95 stay empty and must not count
        // in the results.
        g->AddVals(g->GetTSStart(), v);
        g->PrepareStation(false);
        const TLoadFlowStat& st = g->FStatistVals[pwActive];
        EXPECT_EQ(st.EngPos, c.engPos);
        EXPECT_EQ(st.EngNeg, c.engNeg);
        EXPECT_EQ(st.NumPos, c.numPos);
        EXPECT_EQ(st.NumNeg, c.numNeg);
        EXPECT_EQ(st.Numb[0], c.below);
        EXPECT_EQ(st.Numb[1], c.above);
        // With a single slot counted, mean and extreme both equal its value, and MaxNeg keeps the
        // minus sign.
        EXPECT_EQ(st.AvgPos, c.numPos ? c.value : 0);
        EXPECT_EQ(st.MaxPos, c.numPos ? c.value : 0);
        EXPECT_EQ(st.MaxNeg, c.numNeg ? c.value : 0);
    }
}

TEST_F(GraphMoniPower, LimitTextPowerOrderAndQuantiles)
{
    // The 7 shows which entries SetLimitSum leaves alone, here apparent power. The text gives the
    // upper and lower limit of active, then of reactive power, in thousands: 100 becomes 100000.
    // Upper limits sit 6 places behind the lower ones.
    g->FLimit.fill(7);
    g->SetLimitSum("100;-20;30;-10");
    EXPECT_EQ(g->FLimit[6 + pwActive], 100000);
    EXPECT_EQ(g->FLimit[pwActive], -20000);
    EXPECT_EQ(g->FLimit[6 + pwReactive], 30000);
    EXPECT_EQ(g->FLimit[pwReactive], -10000);
    EXPECT_EQ(g->FLimit[pwApparent], 7);
    g->SetLimitSum("5");  // missing fields read as 0
    EXPECT_EQ(g->FLimit[6 + pwActive], 5000);
    EXPECT_EQ(g->FLimit[pwReactive], 0);

    g->FPwrSet = {pwReactive, pwApparent};
    EXPECT_EQ(g->NextPower(0), pwReactive);
    EXPECT_EQ(g->NextPower(1), pwApparent);
    // The set holds two powers, so position 2 is past its end and the answer falls back to active
    // power.
    EXPECT_EQ(g->NextPower(2), pwActive);

    // ten values 10, 20, .. 100 in a shuffled order
    g->FPwrSet = {pwActive};
    for (int v : {50, 10, 90, 30, 70, 100, 20, 80, 40, 60}) {
        TPowerRec r;
        r.PV[pwActive] = v;
        g->AddVals(r);
    }
    g->SetDispMode(dmQuantile);
    // The expected entries fit the rank j * 10 / 100, rounded down but at least 1, in the sorted
    // values: j = 19 gives rank 1 and the value 10, j = 20 gives rank 2 and 20. QuaRec runs from 0
    // to 100, one entry more than QuaLen.
    const TOnePercQuant& q = g->FPwrQuant[pwActive];
    ASSERT_EQ(q.QuaLen, 100);
    EXPECT_EQ(q.QuaRec[0], 10);
    for (int j = 1; j <= 19; ++j) EXPECT_EQ(q.QuaRec[size_t(j)], 10) << j;
    EXPECT_EQ(q.QuaRec[20], 20);
    EXPECT_EQ(q.QuaRec[50], 50);
    EXPECT_EQ(q.QuaRec[100], 100);
}

TEST_F(GraphMoniPower, StationsSummedAndPreparedTwice)
{
    const TDateTime d = EncodeDate(2026, 1, 5);
    Prepare(d, 1, {pwActive, pwReactive});
    const auto two = [&](double a, double b) {
        g->AddVals(g->GetTSStart(), TPowerVals{a, 0, 10, 0, 0, 0});
        g->AddVals(g->GetTSStart() + 60LL * 1000000000, TPowerVals{b, 0, 30, 0, 0, 0});
    };
    two(100, 300);
    g->PrepareStation(false);
    EXPECT_EQ(g->FPwrStatLst[0].PV[pwActive], 200);  // the slot mean
    // The count is still 2, so 200 / 2 = 100. PrepareStation therefore has to run just once for
    // each ResetLoadFlow.
    g->PrepareStation(false);                         // no reset: the mean is divided again
    EXPECT_EQ(g->FPwrStatLst[0].PV[pwActive], 100);

    Prepare(d, 1, {pwActive, pwReactive});
    two(100, 300);
    g->PrepareStation(false);
    // Starts the next station; the means of the first have to outlive this reset for PrepareSum.
    g->ResetLoadFlow(TPowerVals{}, TPowerVals{});
    two(1000, 3000);
    g->PrepareStation(true);
    EXPECT_EQ(g->FPwrStatLst[0].PV[pwActive], 2000);
    // Until here the slots show the second station alone. The sums are 200 + 2000 = 2200 for
    // active and 20 + 20 = 40 for reactive power, and Num now counts stations instead of values.
    g->PrepareSum();
    EXPECT_TRUE(g->FSumDisp);
    EXPECT_EQ(g->FPwrStatLst[0].PV[pwActive], 2200);
    EXPECT_EQ(g->FPwrStatLst[0].PV[pwReactive], 40);
    EXPECT_EQ(g->FPwrStatLst[0].Num, 2);
    EXPECT_EQ(g->FPwrStatLst[1].Num, 2);  // every slot counts its stations
}

TEST_F(GraphMoniPower, CopiedTableAndOneValueStatistics)
{
    const TDateTime d = EncodeDate(2026, 1, 5);
    g->FStatID = "S7";
    Prepare(d, 1, {pwActive, pwApparent});
    g->AddVals(g->GetTSStart(), TPowerVals{1500, 0, 0, 0, 0, 1600});
    g->PrepareStation(false);
    const std::vector<std::string> sl = g->CopyDataLines();
    // Three head lines and a row for each of the 96 slots, with or without a value.
    ASSERT_EQ(sl.size(), 3u + 96u);
    EXPECT_EQ(sl[2], "Zeit\tP [W]\tS [VA]");
    EXPECT_NE(sl[3].find("\t1500\t1600"), std::string::npos);  // the first slot is there

    g->FPwrStatLst.clear();  // one whole record
    g->FPwrSet = {pwActive};
    g->AddVals(TPowerRec{g->GetTSStart(), 0, 1, {1500, 0, 0, 0, 0, 0}});
    // No PrepareStation runs after this record, so the test itself sets the range of 0 to 2000
    // before it turns to the frequency view.
    g->FMinVals[pwActive] = 0;
    g->FMaxVals[pwActive] = 2000;
    g->SetDispMode(dmFrequency);
    EXPECT_EQ(g->FAvgVal[pwActive], 1500);
    EXPECT_EQ(g->FStdDev[pwActive], 0);
    EXPECT_EQ(g->CopyDataLines()[1], "Häufigkeiten\tP [W]");
}

TEST_F(GraphMoniPower, PicturesOfAWeekAndOfASeasonSum)
{
    const TDateTime d = EncodeDate(2026, 1, 5);
    g->FSubTitle = "Leistungen 15 min";
    Prepare(d, 7, {pwActive, pwReactive, pwApparent});
    // Day 0 is a Monday, so days 5 and 6 are the weekend. Weekdays peak at 120 + 60 = 180 kW at 11
    // o'clock, weekends at 40 + 18 = 58 kW. (j * 13) % 7 is 0 for every seventh slot, which drops
    // by 25 kW.
    const auto load = [](int j) {
        const double h = (j % 96) / 4.0;
        const bool weekend = (j / 96) % 7 >= 5;
        const double base = weekend ? 40e3 : 120e3;
        return base + 60e3 * std::exp(-std::pow((h - 11) / 3.5, 2)) * (weekend ? 0.3 : 1) - 25e3 * ((j * 13) % 7 == 0);
    };
    FillSlots(load);
    g->PrepareStation(false);
    host->show();
    for (const auto& [mode, name] : {std::pair{dmCurve, "graph_power_curve"}, std::pair{dmQuantile, "graph_power_quantile"},
                                     std::pair{dmFrequency, "graph_power_frequency"},
                                     std::pair{dmHeatmap, "graph_power_heatmap"}}) {
        g->SetDispMode(mode);
        EXPECT_TRUE(mv::test::SaveScreenshot(*g, name));
    }

    // 100 days summed over two stations: daily extremes and the duration curve instead of slots
    TUInt16BitSet opt;
    opt.Include(5);
    Prepare(d, 100, {pwActive, pwReactive}, opt);
    FillSlots(load);
    g->PrepareStation(false);
    g->ResetLoadFlow(TPowerVals{}, TPowerVals{});
    // The second station has the opposite sign and 0.4 of the load, 30 slots or 7.5 hours ahead.
    FillSlots([&](int j) { return -0.4 * load(j + 30); });
    g->PrepareStation(false);
    g->PrepareSum();
    EXPECT_FALSE(g->FPaintLoadFlow);
    EXPECT_EQ(g->FPwrGang.size(), 200u);
    g->SetDispMode(dmCurve);
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_power_sum_season"));

    auto* hist = new TMviGraphEnergyHist(host.get());
    hist->TEneHistLst.push_back({d, {}, 95, 120});
    EXPECT_EQ(hist->TEneHistLst.size(), 1u);
}

} // namespace
