// The harmonic statistics list: rows kept in time order within their limit, values per order
// and conductor, percentiles, classes, clusters, the fitted scales and the cursor texts.
#include "MviGraphHarmonicList.h"

#include "MvGermanUser.h"

#include "MvStatistics.h"
#include "MviGraphNorms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mv;

namespace {

constexpr int64_t CHrmListSec = 1000000000;

std::vector<float> HrmListVals(std::initializer_list<float> v) { return std::vector<float>(v); }

// Orders 0..2 with 3, 1 and 2 conductors: 6 bars (0,0) (0,1) (0,2) (1,0) (2,0) (2,1).
void HrmListLayout(THrmList& L)
{
    L.SetMaxHrm(2);
    L.SetLtrCnt(0, 3);
    L.SetLtrCnt(1, 1);
    L.SetLtrCnt(2, 2);
    L.FBarVals.resize(6);
    const int hl[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {2, 1}};
    for (int b = 0; b < 6; ++b) {
        L.FBarVals[size_t(b)].Hrm = uint8_t(hl[b][0]);
        L.FBarVals[size_t(b)].Ltr = uint8_t(hl[b][1]);
        L.FBarVals[size_t(b)].Symb = "B" + std::to_string(b);
        L.FBarVals[size_t(b)].Unt = "V";
        L.FBarVals[size_t(b)].RBar = TMvRect{10 * b, 0, 10 * b + 8, 100};
    }
}

} // namespace

TEST(HrmList, RowsKeptInOrderWithinTheirLimit)
{
    THrmList L;
    HrmListLayout(L);
    L.SetMaxLstCnt(3);
    for (int t : {10, 20, 30}) L.AddNewHrm(t, "", HrmListVals({float(t)}));
    L.AddNewHrm(40, "", {});
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L[0]->FTim, 20);  // the oldest went
    EXPECT_EQ(L[2]->FTim, 40);
    L.InsNewHrm(5, "", {});
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L[0]->FTim, 5);  // the newest went
    EXPECT_EQ(L[2]->FTim, 30);

    // Values fill the conductors of all orders in turn; missing ones are 0, extra ones ignored.
    const THrmCls* r = L.AddNewHrm(50, "x", HrmListVals({1, 2, 3, 4, 5}));
    EXPECT_EQ(r->FHarm[0], HrmListVals({1, 2, 3}));
    EXPECT_EQ(r->FHarm[1], HrmListVals({4}));
    EXPECT_EQ(r->FHarm[2], HrmListVals({5, 0}));
    r = L.AddNewHrm(60, "", HrmListVals({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(r->FHarm[2], HrmListVals({5, 6}));
    EXPECT_TRUE(r->FHarm[3].empty());

    // A limit of 0 or less would have freed rows for ever: the list keeps one.
    L.SetMaxLstCnt(0);
    EXPECT_EQ(L.MaxLstCnt(), 1);
    L.AddNewHrm(70, "", {});
    L.InsNewHrm(1, "", {});
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L[0]->FTim, 1);

    // Setting the highest order to its value keeps the rows, any other frees them.
    L.SetMaxHrm(2);
    EXPECT_EQ(L.Count(), 1);
    L.FCursPtr = 0;
    L.SetMaxHrm(60);
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.MaxHrm(), 50);
}

TEST(HrmList, FindKeyAndCursor)
{
    THrmList L;
    for (int t : {10, 20, 30}) L.AddNewHrm(t, "", {});
    struct {
        int64_t ts;
        int idx;
        bool found;
    } const cases[] = {{20, 1, true}, {15, 1, false}, {35, 3, false}, {5, 0, false}, {10, 0, true}};
    for (const auto& c : cases) {
        int idx = -1;
        EXPECT_EQ(L.FindKey(c.ts, idx), c.found) << c.ts;
        EXPECT_EQ(idx, c.idx) << c.ts;
    }
    L.BrowseLeft();
    EXPECT_EQ(L.FCursPtr, 0);
    L.BrowseRight();
    L.BrowseRight();
    L.BrowseRight();
    EXPECT_EQ(L.FCursPtr, 2);
    L.FCursPtr = 3;  // past the last row: none under the cursor
    EXPECT_EQ(L.AtCursPos(), nullptr);
}

TEST(HrmList, StatisticsPercentilesAndInvalidValues)
{
    THrmList L;
    HrmListLayout(L);
    L.SetMaxLstCnt(1000);
    for (int v = 1; v <= 10; ++v) L.AddNewHrm(v * CHrmListSec, "", HrmListVals({float(11 - v), float(v), 1, 2}));
    // Stamp 0 and NaN take no part; conductor (0,2) gets values only from 5 rows.
    L.AddNewHrm(0, "", HrmListVals({1000, 1000}));
    L.AddNewHrm(11 * CHrmListSec, "", HrmListVals({std::nanf(""), std::nanf(""), std::nanf("")}));
    L.RechneStatistik();
    for (int l : {0, 1}) {
        const TStatisticRec& s = L.FStati[0][size_t(l)];
        EXPECT_EQ(s.Cnt, 10) << l;
        EXPECT_EQ(s.Statist[stMin], 1);
        EXPECT_EQ(s.Statist[st01p], 1);
        EXPECT_EQ(s.Statist[st05p], 1);
        EXPECT_EQ(s.Statist[stMed], 6);
        EXPECT_FLOAT_EQ(s.Statist[stAvg], 5.5f);
        EXPECT_NEAR(s.Statist[stStd], 3.02765, 1e-4);
        EXPECT_EQ(s.Statist[st95p], 10);
        EXPECT_EQ(s.Statist[stMax], 10);
        EXPECT_EQ(s.Statist[stRange], 9);
    }

    // Five values give no deviation; a conductor without any valid value keeps its statistics.
    THrmList F;
    F.SetLtrCnt(0, 2);
    F.FStati[0][1].Fld = "kept";
    F.FStati[0][1].Statist[stMax] = 77;
    for (int v = 1; v <= 5; ++v) F.AddNewHrm(v, "", HrmListVals({float(v), std::nanf("")}));
    F.RechneStatistik();
    EXPECT_TRUE(std::isnan(F.FStati[0][0].Statist[stStd]));
    EXPECT_EQ(F.FStati[0][0].Statist[stMed], 3);
    EXPECT_EQ(F.FStati[0][1].Statist[stMax], 77);
    EXPECT_EQ(F.FStati[0][1].Fld, "kept");
}

TEST(HrmList, ClassesFrequenciesAndClusters)
{
    THrmList L;
    HrmListLayout(L);
    L.SetMaxLstCnt(1000);
    L.FScale[0].LevMin = 0;
    L.FScale[0].LevMax = 10;
    struct {
        float v;
        int cc, cls;
    } const cases[] = {{10, 20, 20}, {0, 20, 0}, {5, 20, 10}, {-3, 20, 0}, {99, 20, 20}, {4.99f, 10, 4}};
    for (const auto& c : cases) EXPECT_EQ(L.ToFrqClass(0, c.cc, c.v), c.cls) << c.v;
    EXPECT_EQ(L.ToFrqClass(0, 20, std::nanf("")), 0);
    L.FScale[1].LevMin = L.FScale[1].LevMax = 3;
    EXPECT_EQ(L.ToFrqClass(1, 20, 7), 0);  // empty band

    for (int k = 0; k < 20; ++k) L.AddNewHrm(k + 1, "", HrmListVals({float(k) / 2, 1}));
    L.SetClsCnt(10);
    L.SetSelIdx(0);
    L.RechneHaeufigkeit(false);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(L.FClsFrq[size_t(k)], 2) << k;
    EXPECT_EQ(L.FClsFrq[9], 2);  // 9 and 9.5; 10 would fall in here too
    L.FFrqAsNum = false;
    EXPECT_DOUBLE_EQ(L.GetClsFrq(3), 10.0);
    EXPECT_DOUBLE_EQ(L.GetClsFrq(10), 0.0);
    L.RechneHaeufigkeit(true);
    EXPECT_EQ(L.FClsFrq[9], 20);
    EXPECT_DOUBLE_EQ(L.GetClsFrq(9), 100.0);

    L.RechneHaufenColor();
    ASSERT_EQ(L.FFngPrt.size(), 6u);
    EXPECT_EQ(L.FFngPrt[0][4], 2);
    EXPECT_EQ(L.FFngMax[0], 2);
    EXPECT_EQ(L.FFngPrt[1][1], 20);  // all at 1 of 0..10
    EXPECT_EQ(L.FFngSym[4], int32_t(2 | (4 << 16)));

    // No classes: the counts stay empty instead of counting past them.
    L.SetClsCnt(0);
    L.RechneHaeufigkeit(true);
    L.RechneHaufenColor();
    EXPECT_TRUE(L.FFngPrt[0].empty());
}

TEST(HrmList, SelectionHitTestAndTexts)
{
    THrmList L;
    HrmListLayout(L);
    TStringList sl;
    sl.Add("old");
    EXPECT_EQ(L.GetPosiText(sl), "");
    EXPECT_EQ(sl.Count(), 0);
    EXPECT_EQ(L.GetSelSymb(), "B0");

    // A click selects bar (h, l) by its rectangle; a click beside all bars selects nothing.
    struct {
        int x;
        bool hit;
        int idx, h, l;
    } const cases[] = {{45, true, 4, 2, 0}, {31, true, 3, 1, 0}, {58, false, 3, 0, 0}, {15, true, 1, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(L.GetHarmLtr(c.x, 50), c.hit) << c.x;
        if (c.hit) {
            EXPECT_EQ(L.SelIdx(), c.idx) << c.x;
        }
        EXPECT_EQ(L.FSelHrm, c.h) << c.x;
        EXPECT_EQ(L.FSelLtr, c.l) << c.x;
        int sel = 0;
        for (const TBarVals& b : L.FBarVals) sel += b.Sel;
        EXPECT_EQ(sel, c.hit ? 1 : 0);
    }
    L.SetSelIdx(99);  // outside: unchanged
    EXPECT_EQ(L.SelIdx(), 1);
    EXPECT_EQ(L.BarIndex(2, 1), 5);

    L.FScale[0].Unt = "V";
    L.FScale[0].AftPnt = ap2;
    L.FScale[0].MinMax.BasUnt = ba_;
    const int64_t t = GraphDateTimeToTS(EncodeDateTime(2026, 3, 2, 14, 5, 0, 0));
    L.AddNewHrm(t, "", HrmListVals({230.5f, 231.25f, 229, 3, 1, 2}));
    L.AddNewHrm(t + 600 * CHrmListSec, "Schaltung", HrmListVals({1, 2, 3}));
    EXPECT_EQ(L.SelAsValStr(*L[0]), test::Shown("B1=231.25 V"));
    const std::string p = L.GetPosiText(sl);
    EXPECT_EQ(sl.Count(), 7);
    EXPECT_NE(sl[0].find("02.03. 14:05"), std::string::npos) << sl[0];
    EXPECT_EQ(sl[2], test::Shown("B1=231.3 V"));
    EXPECT_NE(p.find("02.03. 14:05 -> " + test::Shown("H0=231.25 V [1/2]")), std::string::npos) << p;
    L.FCursPtr = 1;
    EXPECT_EQ(L.GetPosiText(sl).rfind("Schaltung -> H0=", 0), 0u);

    // Conductor counts stay within what the statistics hold.
    L.SetLtrCnt(3, 40);
    EXPECT_EQ(L.GetLtrCnt(3), 15);
    L.SetLtrCnt(51, 2);
    EXPECT_EQ(L.GetLtrCnt(51), 0);
    EXPECT_EQ(L.GetLtrCnt(-1), 0);
}

TEST(HrmList, AutoScaleByValueGroup)
{
    THrmList L;
    L.SetMaxHrm(3);
    L.FScale[0].ValGrp = valule;
    L.FScale[1].ValGrp = valhrmuo;
    L.FScale[2].ValGrp = valihrmu;
    L.FScale[3].ValGrp = valfbandu;
    L.SetMaxLstCnt(1000);
    for (int k = 0; k < 100; ++k)
        L.AddNewHrm(k + 1, "", HrmListVals({float(225 + k / 10.0), float(k) / 25, float(k) / 50, float(k) / 100}));
    L.RechneStatistik();
    L.AutoScaleAllCurves();
    const TScaleRec& u = L.FScale[0];
    EXPECT_NEAR(u.LevMin, 225.5, 1e-4);
    EXPECT_NEAR(u.LevMax, 234.5, 1e-4);
    EXPECT_NEAR(u.Rated, 229.95, 1e-3);
    EXPECT_LE(u.MinMax.MinVV, 225);
    EXPECT_GE(u.MinMax.MaxVV, 234.9);
    EXPECT_EQ(L.FScale[1].MinMax.MaxVV, 10);  // voltage harmonics keep 10
    EXPECT_EQ(L.FScale[1].LevMin, 0);
    EXPECT_GT(L.FHrmMax, 3.96);
    EXPECT_FLOAT_EQ(L.FScale[2].MinMax.MaxVV, float(L.FHrmMax));  // the common maximum
    EXPECT_FLOAT_EQ(L.FScale[2].LevMax, float(L.FHrmMax / 2));
    EXPECT_FLOAT_EQ(L.FScale[3].MinMax.MaxVV, float(L.FFrqMax));
    EXPECT_GT(L.FFrqMax, 0.99);

    // An order without conductors keeps its scale.
    L.SetLtrCnt(0, 0);
    const TScaleRec before = L.FScale[0];
    L.AutoScale(0);
    EXPECT_EQ(L.FScale[0].MinMax.MaxVV, before.MinMax.MaxVV);
}

// The partial selections give what the fully sorted list gives, for every count of values.
TEST(HrmList, StatisticsAsTheSortedList)
{
    for (int n : {1, 2, 5, 6, 7, 19, 100, 101, 1000}) {
        THrmList L;
        L.SetMaxLstCnt(n + 1);
        TSortFltList ref;
        for (int k = 0; k < n; ++k) {
            const float v = float((k * 7919) % 1009) / 7.0f - 50;
            L.AddNewHrm(k + 1, "", HrmListVals({v}));
            ref.AddSorValue(v);
        }
        ref.SortValue();
        L.RechneStatistik();
        const auto& s = L.FStati[0][0].Statist;
        EXPECT_EQ(L.FStati[0][0].Cnt, n);
        EXPECT_EQ(s[stMin], ref.GetMin()) << n;
        EXPECT_EQ(s[st01p], ref.Get01p()) << n;
        EXPECT_EQ(s[st05p], ref.Get05p()) << n;
        EXPECT_EQ(s[stMed], ref.Get50p()) << n;
        EXPECT_EQ(s[st95p], ref.Get95p()) << n;
        EXPECT_EQ(s[st99p], ref.Get99p()) << n;
        EXPECT_EQ(s[stMax], ref.GetMax()) << n;
        EXPECT_FLOAT_EQ(s[stAvg], float(ref.GetAvg())) << n;
        if (n < 6)
            EXPECT_TRUE(std::isnan(s[stStd])) << n;
        else
            EXPECT_NEAR(s[stStd], ref.StdDevi(), 1e-4 * ref.StdDevi()) << n;
    }
}
