/*
 * Checks how a set of measures is turned into an ordered list of column symbols, how that list is
 * matched against the columns of a table, and how a series of values is evaluated. GetSymbols
 * builds FSymLst from the conductor system, the measures and the public fields for orders and
 * percent mode, so these are set before the call. GetValidSyms and ChkSymbol then work on that
 * list. The value series in FStatLst is separate from it and is filled directly by the test.
 */
#include <gtest/gtest.h>

#include "MvDefSymbols.h"

#include <cmath>
#include <string>
#include <vector>

using namespace mv;

namespace {
// Keeps the order of the rows, so comparing with it checks order as well as content.
std::vector<std::string> Syms(const TMvDefSymbols& d)
{
    std::vector<std::string> s;
    for (const TRepVari& rv : d.FSymLst)
        s.push_back(rv.Sym);
    return s;
}
using Strs = std::vector<std::string>;
} // namespace

TEST(DefSymbols, RowsAndOrders)
{
    TMvDefSymbols d;
    d.Init();
    d.FHrmSet = {3, 5};
    d.GetSymbols(ls4Ltr, {repU1, repHrmU1});
    EXPECT_EQ(Syms(d), (Strs{"u1", "u1h3", "u1h5"}));
    EXPECT_EQ(d.FSymLst[2].hh, 5);
    EXPECT_EQ(d.FSymLst[2].rm, repHrmU1);
    EXPECT_EQ(d.FSymLst[2].Syno, "u1h5");
    d.GetSymbols(ls3Ltr, {repU1, repHrmU1});
    // The same measure repU1 means u1 with four conductors and u12 with three.
    EXPECT_EQ(Syms(d), (Strs{"u12", "u12h3", "u12h5"}));
    d.GetSymbols(ls3Ltr, {repCosPhi, repUS3});
    EXPECT_EQ(Syms(d), (Strs{"us31", "CosPhi"}));   // ordinal order, the row's own case
    d.GetSymbols(ls4L3x1p, {repCosPhi, repUS3});
    EXPECT_EQ(Syms(d), (Strs{"uS3", "COSphi"}));

    // voltage harmonics order by order; interharmonics quantity by quantity
    d.FHrmSet = {2, 3};
    d.FIHrmSet = {7, 9};
    d.GetSymbols(ls4Ltr, {repHrmU2, repHrmUN, repIHrmU1, repIHrmI1});
    // Voltage harmonics run through the quantities within each order, interharmonics through the
    // orders within each quantity.
    EXPECT_EQ(Syms(d), (Strs{"u2h2", "u0h2", "u2h3", "u0h3", "u1ih7", "u1ih9", "i1ih7", "i1ih9"}));
}

TEST(DefSymbols, CurrentHarmonicsAsPercent)
{
    TMvDefSymbols d;
    d.Init();
    d.FCurHrmCalc = hcPercBO;
    d.FHrmSet = {1, 5};
    d.GetSymbols(ls4Ltr, {repHrmI2, repThdI1});
    ASSERT_EQ(d.FSymLst.size(), 3u);
    // In percent mode the symbol is an expression with an alias, and Syno holds the alias, which
    // is the name of the resulting column.
    EXPECT_EQ(d.FSymLst[0].Sym, "i1_thd/i1h1*100 as i1_thd");
    EXPECT_EQ(d.FSymLst[0].Syno, "i1_thd");
    EXPECT_EQ(d.FSymLst[0].hh, 1);
    // The fundamental is the divisor for the other orders and therefore stays absolute; as a
    // percentage it would be a constant 100.
    EXPECT_EQ(d.FSymLst[1].Sym, "i2h1");
    EXPECT_EQ(d.FSymLst[1].hh, 1);
    EXPECT_EQ(d.FSymLst[2].Sym, "i2h5/i2h1*100 as i2h5");
    EXPECT_EQ(d.FSymLst[2].Syno, "i2h5");
    EXPECT_EQ(d.FSymLst[2].hh, 5);
    // Returns the row of a measure whose hh is 1. The THD row is entered with order 1 and is found
    // the same way; -1 means that there is no such row.
    EXPECT_EQ(d.IndexOfBaseOsci(repThdI1), 0);
    EXPECT_EQ(d.IndexOfBaseOsci(repHrmI2), 1);
    EXPECT_EQ(d.IndexOfBaseOsci(repU1), -1);

    // orders 0 and 1 of all currents first, then the others
    d.FHrmSet = {0, 1, 3};
    d.GetSymbols(ls4Ltr, {repHrmI1, repHrmI3});
    EXPECT_EQ(Syms(d), (Strs{"i1h0", "i3h0", "i1h1", "i3h1", "i1h3/i1h1*100 as i1h3", "i3h3/i3h1*100 as i3h3"}));
}

TEST(DefSymbols, NominalOperandOnlyKnownTexts)
{
    TMvDefSymbols d;
    d.Init();
    // The operand becomes part of a column expression, so a text passes as a whole or not at all:
    // a plain number or a known symbol, in either case. Order 256, a leading zero, a sign or
    // anything after the symbol is refused.
    struct Case { const char* text; bool ok; };
    for (Case c : {Case{"100", true}, Case{"12.5", true}, Case{"i1h1", true}, Case{"U12H3", true},
                   Case{"f", true}, Case{"", false}, Case{".5", false}, Case{"1.2.3", false},
                   Case{"i1h256", false}, Case{"i1h01", false}, Case{"inom", false},
                   Case{"1; drop table mvidata", false}, Case{"i1h1)--", false}, Case{"(select 1)", false},
                   Case{"u1 as x", false}, Case{"-5", false}})
        EXPECT_EQ(d.SetCurHrmNomi(c.text), c.ok) << c.text;

    d.FCurHrmCalc = hcPercNom;
    d.FHrmSet = {1, 5};
    ASSERT_TRUE(d.SetCurHrmNomi("250"));
    EXPECT_FALSE(d.SetCurHrmNomi("250 or 1=1"));   // refused, the known one stays
    EXPECT_EQ(d.CurHrmNomi(), "250");
    d.GetSymbols(ls4Ltr, {repHrmI1, repThdI2});
    // The nominal value replaces i1h1 as divisor, but order 1 itself stays absolute here too.
    EXPECT_EQ(Syms(d), (Strs{"i2_thd/250*100 as i2_thd", "i1h1", "i1h5/250*100 as i1h5"}));

    // without a known operand the currents stay absolute
    TMvDefSymbols e;
    e.Init();
    e.FCurHrmCalc = hcPercNom;
    e.FHrmSet = {5};
    e.GetSymbols(ls4Ltr, {repHrmI1, repThdI2});
    EXPECT_EQ(Syms(e), (Strs{"i2_thd", "i1h5"}));
}

TEST(DefSymbols, DefaultSetsAndCount)
{
    TMvDefSymbols d;
    d.Init();
    d.GetSymbols(ls4Ltr, {repHrmU1, repIHrmI2, repFBU1, repFBUN});
    // Sets left empty are filled by GetSymbols with their default orders, which is why they can be
    // counted afterwards.
    EXPECT_EQ(d.FHrmSet.Count(), 51u);
    EXPECT_EQ(d.FIHrmSet.Count(), 50u);
    EXPECT_EQ(d.FFBSet.Count(), 35u);
    EXPECT_FALSE(d.FFBSet.Contains(0));
    EXPECT_EQ(d.FSymLst.size(), 51u + 50u + 35u);   // no bands of the neutral conductor
    EXPECT_EQ(d.FSymLst.back().Sym, "u1_fb35");

    for (TLeiterSys ls : {ls3Ltr, ls4Ltr}) {
        for (THrmCalcu hc : {hcDef, hcPercBO}) {
            TMvDefSymbols e;
            e.Init();
            e.FCurHrmCalc = hc;
            const TRepMeasureSet all = TRepMeasureSet::All();
            // Called before GetSymbols, while the order sets are still empty, so the count has to
            // allow for the defaults itself. It is not told the conductor system, so both systems
            // must give the same number of rows.
            const int32_t n = e.SymCount(all);
            e.GetSymbols(ls, all);
            EXPECT_EQ(n, int32_t(e.FSymLst.size()));
        }
    }
}

TEST(DefSymbols, VSEList)
{
    TMvDefSymbols d;
    d.Init();
    d.FVSESort = true;
    d.FHrmSet = {3};   // not used in this mode
    d.GetSymbols(ls4Ltr, {repF});
    // 16 fixed rows, then four blocks of 40 orders for 3 conductors, then 3 closing rows: 16 + 480
    // + 3 = 499. Neither FHrmSet nor the passed measure set shortens this list.
    ASSERT_EQ(d.FSymLst.size(), 16u + 4u * 40u * 3u + 3u);
    const Strs s = Syms(d);
    EXPECT_EQ(s[0], "u1");
    EXPECT_EQ(s[3], "i1");
    EXPECT_EQ(s[9], "i1_thd");
    EXPECT_EQ(s[15], "u_u2");
    EXPECT_EQ(s[16], "u1h1");
    EXPECT_EQ(s[19], "u1h2");
    // Each block takes 40 * 3 = 120 rows, so the next quantity starts 120 further on.
    EXPECT_EQ(s[16 + 120], "i1h1");
    EXPECT_EQ(s[16 + 240], "u1ih1");
    EXPECT_EQ(s[16 + 360], "i1ih1");
    EXPECT_EQ(s.back(), "uS3");
    EXPECT_EQ(d.FSymLst[16 + 119].hh, 40);
    d.GetSymbols(ls3Ltr, {});
    EXPECT_EQ(Syms(d).back(), "us31");
}

TEST(DefSymbols, TableChecks)
{
    TMvDefSymbols d;
    d.Init();
    d.FHrmSet = {3};
    d.GetSymbols(ls4Ltr, {repU1, repU2, repHrmU1, repP});
    const std::vector<std::string> cols = {"ID", "U1", "u1h3", "p", "TS"};
    TObjStrVec valid;
    // Columns are matched without regard to case, but the result carries the symbol's own
    // spelling. The missing u2 is dropped from the result and from FMeasSet without making the
    // call fail.
    EXPECT_TRUE(d.GetValidSyms(cols, valid));
    ASSERT_EQ(valid.size(), 3u);
    EXPECT_EQ(valid[0].Str, "u1");
    EXPECT_EQ(valid[0].Obj, repU1);
    EXPECT_TRUE(d.FMeasSet.Contains(repHrmU1));
    EXPECT_FALSE(d.FMeasSet.Contains(repU2));
    EXPECT_EQ(TMvDefSymbols::GetSym(repU1, valid), "u1");   // first line
    EXPECT_EQ(TMvDefSymbols::GetSym(repP, valid), "p");
    EXPECT_EQ(TMvDefSymbols::GetSym(repQ, valid), "");
    // Removes the measure from the list and from FMeasSet, which have to stay in step.
    d.ExcludeMeasFromLst(valid, repHrmU1);
    EXPECT_EQ(valid.size(), 2u);
    EXPECT_FALSE(d.FMeasSet.Contains(repHrmU1));

    TRepVari rv;
    EXPECT_TRUE(d.ChkSymbol(cols, 0, rv));
    EXPECT_EQ(rv.Sym, "u1");
    // The index refers to FSymLst, where row 1 is u2. A missing column is noted in FErrLst.
    EXPECT_FALSE(d.ChkSymbol(cols, 1, rv));   // u2 missing
    EXPECT_EQ(d.FErrLst, (Strs{"u2"}));
    EXPECT_FALSE(d.ChkSymbol(cols, 99, rv));
    // Without columns the old content of valid is cleared as well, so no stale symbols remain.
    EXPECT_FALSE(d.GetValidSyms({}, valid));
    EXPECT_TRUE(valid.empty());
}

TEST(DefSymbols, Powers)
{
    TPower p = pwApparent;
    EXPECT_FALSE(TMvDefSymbols::TranslatPower(repU1, p));
    EXPECT_TRUE(TMvDefSymbols::TranslatPower(repD, p));
    EXPECT_EQ(p, pwDistorion);

    for (bool normal : {true, false}) {
        TMvDefSymbols d;
        TObjStrVec l = {{"u1", repU1}, {"p", repP}, {"p1", repP1}, {"q1", repQ1}, {"f", repF}, {"s", repS}};
        // Works in place: rows that are not powers disappear, and Obj changes from a measure to a
        // power. From here on it must not be read as a measure.
        const TPowerSet got = d.GetPowerLst(l, normal);
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[0].Str, "p");
        EXPECT_EQ(l[1].Obj, normal ? pwActive : pwActiveBO);
        EXPECT_EQ(l[2].Obj, normal ? pwReactive : pwReactiveBO);
        EXPECT_EQ(l[3].Obj, pwApparent);
        // With normal set, p and p1 both become pwActive, leaving three different powers.
        // Otherwise p1 and q1 turn into the BO kinds while p stays pwActive, which makes four.
        const TPowerSet want = normal ? TPowerSet{pwActive, pwReactive, pwApparent}
                                      : TPowerSet{pwActive, pwActiveBO, pwReactiveBO, pwApparent};
        EXPECT_TRUE(got == want);
    }
}

TEST(DefSymbols, ValueSeries)
{
    TMvDefSymbols d;
    // An empty series must give zeros and false instead of reaching into the list.
    EXPECT_EQ(d.GetPercIdx(0.95f), 0);
    EXPECT_EQ(d.GetPercVal(0.95f), 0.0f);
    EXPECT_EQ(d.GetStatValue(3).VV, 0.0);
    double avg = -1, sd = -1, mx = -1;
    EXPECT_FALSE(d.CalcStatist(avg, sd, mx));

    d.FStatLst.push_back({1.0, -7.0});
    EXPECT_EQ(d.GetPercIdx(0.95f), 0);
    d.FStatLst.clear();
    for (int i = 0; i < 20; ++i)
        d.FStatLst.push_back({45000.0 + i, double(19 - i) * (i % 2 ? -1 : 1)});
    // The signs alternate, so absolute values come first and sorting second; the other way round
    // the list would not be ascending. The result is 0 to 19, where index and value agree.
    d.AbsFloatLst();
    d.SortFloats();
    EXPECT_EQ(d.GetPercIdx(0.95f), 18);   // 20 * 0.949999988 = 18.9999998
    EXPECT_EQ(d.GetPercVal(0.95f), 18.0f);
    // 20 * 1.0 would be one past the end and is limited to 19; a negative share is limited to 0.
    EXPECT_EQ(d.GetPercIdx(1.0f), 19);
    EXPECT_EQ(d.GetPercIdx(-0.5f), 0);
    EXPECT_EQ(d.GetStatValue(-4).VV, 0.0);
    EXPECT_EQ(d.GetStatValue(400).VV, 19.0);

    d.FStatLst.resize(5);
    // Five values are too few for mean and deviation, which come back as 0, but the maximum is
    // still found.
    EXPECT_TRUE(d.CalcStatist(avg, sd, mx));
    EXPECT_EQ(avg, 0.0);
    EXPECT_EQ(sd, 0.0);
    EXPECT_EQ(mx, 4.0);

    // 12 values 1..12 over 12 days: mean 6.5, population deviation sqrt((144 - 1) / 12)
    d.FStatLst.clear();
    // The regression counts days from this start, so the points are (1, 1) to (12, 12) and the
    // slope bb is 1.
    d.FDTStart = 100.0;
    for (int i = 1; i <= 12; ++i)
        d.FStatLst.push_back({100.0 + i, double(i)});
    EXPECT_TRUE(d.CalcStatist(avg, sd, mx));
    EXPECT_NEAR(avg, 6.5, 1e-12);
    EXPECT_NEAR(sd, std::sqrt(143.0 / 12.0), 1e-9);
    EXPECT_EQ(mx, 12.0);
    EXPECT_NEAR(d.FRegln.bb, 1.0, 1e-9);
}
