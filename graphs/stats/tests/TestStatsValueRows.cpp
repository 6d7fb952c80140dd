// Value setups with their setting text, the setup list's lookup, and the value rows with their
// extremes, length limit and pixel scaling.
#include <gtest/gtest.h>

#include "MvFormatSettings.h"
#include "StatsPointFormat.h"
#include "MvGlobalInfo.h"
#include "MviGraphTimer.h"

#include <cmath>
#include <limits>

using namespace mv;

namespace {

// Covers the path from a setting text to scaled value rows. TValSetupCls reads a
// semicolon-separated text into names, unit, prefix, colour and limits, and formats values with
// them; TArchSetupLst searches such setups. TValItmLst holds time-stamped rows with the extremes
// of each field and a pixel column per row. The setup tests use the point-format fixture because
// their texts depend on the global decimal separator, whereas the row tests compare plain numbers.
class StatsValSetup : public stats_test::TStatsPointFormat {};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Row stamps are in nanoseconds; this is one second.
constexpr int64_t kSec = 1000000000;

}  // namespace

TEST_F(StatsValSetup, SymbolAloneGivesTheDefaults)
{
    TValSetupCls s;
    std::string txt = "U1";
    // The text is passed by reference and the fields read are removed from it, so it has to be a
    // variable and ends up empty here.
    s.SetSetupStr(txt);
    EXPECT_EQ(s.Symb, "U1");
    EXPECT_EQ(s.Disp, "U1");
    EXPECT_EQ(s.Grp, "U1");
    EXPECT_EQ(s.DecPnt, ap1);
    EXPECT_EQ(s.ColNum, 1);
    EXPECT_EQ(s.LowLim, 0.0f);
    EXPECT_EQ(s.UppLim, 100.0f);
    EXPECT_FALSE(s.BaseAuto);
    EXPECT_FALSE(s.LogScl);
    // no prefix name means no prefix: 230 V stays 230 V (not "0 MV")
    EXPECT_EQ(s.BasUnt, ba_);
    EXPECT_TRUE(txt.empty());
    std::string withUnit = "U1;;;;V";
    s.SetSetupStr(withUnit);
    EXPECT_EQ(s.ValToStr(230), "230 V");
    EXPECT_EQ(s.CompleteUnit(), "V");
}

TEST_F(StatsValSetup, TextRoundTripsAndLeavesTheRest)
{
    TValSetupCls a;
    a.Symb = "P1";
    a.Disp = "Wirkleistung L1";
    a.Grp = "Leistung";
    a.AutBas = "Kilo";
    a.Unt = "W";
    a.LogScl = true;
    a.DecPnt = ap3;
    a.ColNum = 20;
    a.ColSpc = 0x123456;
    a.LowLim = -12.5f;
    a.UppLim = 1234.5f;
    a.VirTbl = "virt_P";
    const std::string txt = a.GetSetupStr();
    // Twelve fields in fixed order: the flag is written as 1, the enumeration as its ordinal and
    // the colour as a decimal number, 0x123456 being 1193046.
    EXPECT_EQ(txt, "P1;Wirkleistung L1;Leistung;Kilo;W;1;3;20;1193046;-12.5;1234.5;virt_P");

    TValSetupCls b;
    // These four members have no field in the setting text, so reading one must leave them as they
    // are.
    b.StatID = "ST1";
    b.ArcTbl = "arc";
    b.Formula = "P1+P2";
    b.OutXY = {3, 4};
    std::string in = txt + ";x;y";
    b.SetSetupStr(in);
    EXPECT_EQ(in, "x;y");  // the fields behind the twelfth stay for a descendant
    EXPECT_EQ(b.GetSetupStr(), txt);
    EXPECT_EQ(b.BasUnt, baKilo);
    EXPECT_EQ(b.StatID, "ST1");
    EXPECT_EQ(b.ArcTbl, "arc");
    EXPECT_EQ(b.Formula, "P1+P2");
    EXPECT_EQ(b.OutXY, (TPoint{3, 4}));

    // floats go with the user's decimal separator
    SetUserFormatSettings(TFormatSettings::German());
    EXPECT_EQ(b.GetSetupStr(), "P1;Wirkleistung L1;Leistung;Kilo;W;1;3;20;1193046;-12,5;1234,5;virt_P");
    // Writing and reading use the same separator, so -12,5 comes back as -12.5.
    std::string de = b.GetSetupStr();
    TValSetupCls c;
    c.SetSetupStr(de);
    EXPECT_EQ(c.LowLim, -12.5f);
    EXPECT_EQ(c.UppLim, 1234.5f);
}

TEST_F(StatsValSetup, FieldsThatDoNotParseTakeTheirDefaults)
{
    TValSetupCls s;
    // An empty display name and a blank group both fall back to the symbol I. Of the numbers, 9 is
    // readable but too large and becomes ap5, while y, z and abc give 1, 0 and 0. The empty upper
    // limit gives 100.
    std::string txt = "I;;  ;;A;x;9;y;z;abc;;T";
    s.SetSetupStr(txt);
    EXPECT_EQ(s.Disp, "I");
    EXPECT_EQ(s.Grp, "I");
    EXPECT_FALSE(s.LogScl);
    EXPECT_EQ(s.DecPnt, ap5);  // ordinals are kept within the enumeration
    EXPECT_EQ(s.ColNum, 1);
    EXPECT_EQ(s.ColSpc, 0u);
    EXPECT_EQ(s.LowLim, 0.0f);
    EXPECT_EQ(s.UppLim, 100.0f);
    EXPECT_EQ(s.VirTbl, "T");
}

TEST_F(StatsValSetup, PrefixNames)
{
    struct Case {
        const char* name;
        TBaseUnit unit;
        bool automatic;
    };
    // Case and surrounding blanks do not matter. Auto starts at baMega and sets the automatic
    // flag, and a name that is not accepted, Giga included, gives no prefix.
    for (const Case& c : {Case{"Milli", baMilli, false}, Case{"_", ba_, false}, Case{" kilo ", baKilo, false},
                          Case{"MEGA", baMega, false}, Case{"Auto", baMega, true}, Case{"aUTo", baMega, true},
                          Case{"", ba_, false}, Case{"Giga", ba_, false}, Case{"xyz", ba_, false}}) {
        TValSetupCls s;
        s.AutBas = c.name;
        s.CalcBaseUnit();
        EXPECT_EQ(s.BasUnt, c.unit) << c.name;
        EXPECT_EQ(s.BaseAuto, c.automatic) << c.name;
    }
    TValSetupCls s;
    std::string txt = "U;U;U;auto;V";
    s.SetSetupStr(txt);
    EXPECT_EQ(s.CompleteUnit(), "-");
    // With an automatic prefix, formatting changes the setup: BasUnt belongs to the value
    // formatted last, baKilo after 1500 and baMilli after 0.0025. Before the first value the unit
    // reads "-".
    EXPECT_EQ(s.ValToStr(1500), "1.5 kV");
    EXPECT_EQ(s.BasUnt, baKilo);
    EXPECT_EQ(s.ValToStr(0.0025f), "2.5 mV");
    EXPECT_EQ(s.BasUnt, baMilli);
}

TEST_F(StatsValSetup, ColourNumberAndTexts)
{
    TValSetupCls s;
    std::string txt = "U1;Spannung L1;Spannung;Kilo;V;0;2;25;255;0;400;VT";
    s.SetSetupStr(txt);
    EXPECT_EQ(s.ColNum, 25);
    EXPECT_EQ(s.GetColor(), TColor(255));  // colours as number 20: its own colour
    s.ColNum = 3;
    EXPECT_EQ(s.GetColor(), FGlobal.GetColorList(3));

    s.StatID = "ST7";
    s.ArcTbl = "arc_u";
    EXPECT_EQ(s.SymbolAsStr(), "U1");
    s.Formula = "U1*2";
    EXPECT_EQ(s.SymbolAsStr(), "U1*2");
    // A formula of two characters is passed over and the symbol is shown instead.
    s.Formula = "ab";
    EXPECT_EQ(s.SymbolAsStr(), "U1");
    EXPECT_EQ(s.CompleteUnit(), "kV");
    EXPECT_EQ(s.SymDispGroup(), "U1 [Spannung L1 Spannung]");
    EXPECT_EQ(s.CompleteDispUnit(), "Spannung L1 [kV]");
    EXPECT_EQ(s.CompleteStatGrp(), "ST7:Spannung");
    EXPECT_EQ(s.DispValToStr(23100), "Spannung L1=23.1 kV");
    // The limits are printed with the setup's prefix, so 400 V reads 0.4 kV.
    EXPECT_EQ(s.VirtualTblName(), "ST7:U1 [0 kV - 0.4 kV];arc_u");
    EXPECT_EQ(s.StatusLine(22000, 24000), "ST7:Spannung:U1Spannung L1 [kV] Min=22 kV Max=24 kV]");
    s.StatID.clear();
    EXPECT_EQ(s.CompleteStatGrp(), "Spannung");
}

TEST_F(StatsValSetup, SetupListFindsGroupOrUnitWithLimits)
{
    TArchSetupLst lst;
    EXPECT_FALSE(lst.FindGroup("Spannung", "V", 0, 100));
    TValSetupCls a, b;
    a.Grp = "Strom";
    a.Unt = "A";
    b.Grp = "Leistung";
    b.Unt = "W";
    b.LowLim = 0;
    b.UppLim = 100;
    // The list holds plain pointers to these local objects and must not delete them.
    lst.push_back(&a);
    lst.push_back(&b);
    // A matching group is enough, whatever the unit and limits. Without one, the unit and both
    // limits must match; a difference of 0.0001 still passes, 0.1 does not.
    EXPECT_TRUE(lst.FindGroup("strom", "x", 1, 2));
    EXPECT_TRUE(lst.FindGroup("Spannung", "w", 0, 100.0001f));
    EXPECT_TRUE(lst.FindGroup("Spannung", "W", 0.00005f, 100));
    EXPECT_FALSE(lst.FindGroup("Spannung", "W", 0, 100.1f));
    EXPECT_FALSE(lst.FindGroup("Spannung", "V", 0, 100));
    lst.clear();  // the setups stay alive
    EXPECT_EQ(a.Grp, "Strom");
}

TEST(StatsValRows, RowsKeepTheirExtremesAndSymbols)
{
    TValItmLst l;
    l.SetFieldCnt(3);
    // The empty middle field keeps its place so that U3 stays at index 2, and the closing
    // semicolon opens no fourth field.
    l.AddSyms("U1;;U3;");
    ASSERT_EQ(l.FSymLst.Count(), 3);
    EXPECT_EQ(l.FSymLst[1], "");
    EXPECT_EQ(l.FSymLst[2], "U3");

    l.AddItem(1 * kSec, {5, kNaN, 0}, false);
    l.AddItem(2 * kSec, {7, 3, 0}, true);
    l.AddItem(3 * kSec, {7, 1, -2}, false);
    EXPECT_EQ(l.GetMaxVal(0), 7.0f);
    EXPECT_EQ(l.FMaxVal[0].TS, 2 * kSec);  // a tie keeps the earlier row
    EXPECT_EQ(l.GetMinVal(1), 1.0f);
    EXPECT_EQ(l.FMinVal[1].TS, 3 * kSec);
    EXPECT_EQ(l.GetMaxVal(2), 0.0f);  // a zero counts as a value
    EXPECT_EQ(l.FMaxVal[2].TS, 1 * kSec);
    EXPECT_TRUE(l.Items(1)->Flag);

    // indexes outside give the empty value or 0
    EXPECT_EQ(l.GetMinVal(3), std::numeric_limits<float>::max());
    EXPECT_EQ(l.GetMaxVal(3), -std::numeric_limits<float>::max());
    EXPECT_EQ(l.GetMinVal(-1), std::numeric_limits<float>::max());
    // The field comes first and the row second: (0, 1) is the 7 of the second row.
    EXPECT_EQ(l.GetOrgVal(0, 3), 0.0f);
    EXPECT_EQ(l.GetOrgVal(3, 0), 0.0f);
    EXPECT_EQ(l.GetOrgVal(0, 1), 7.0f);
    EXPECT_EQ(l.GetOrgDT(-1), 0);
    EXPECT_EQ(l.GetOrgDT(2), 3 * kSec);
    EXPECT_EQ(l.GetSclVal(0, 9), 0);
    // A bad row index throws as long as there are rows; on an empty list the same getter returns
    // 0.
    EXPECT_THROW(l.GetXXValue(3), std::out_of_range);
    EXPECT_EQ(l.GetFirstDT(), 1 * kSec);
    EXPECT_EQ(l.GetLastDT(), 3 * kSec);

    TValItmLst empty;
    EXPECT_EQ(empty.GetXXValue(4), 0);
    EXPECT_EQ(empty.GetFirstDT(), 0);
    EXPECT_EQ(empty.GetLastDT(), 0);

    // the value norm maps a stored value to its pixel row
    l.FYYNorm.SetSclMinMax(0, 10, 110, 100);
    EXPECT_EQ(l.GetSclVal(0, 0), 60);
}

TEST(StatsValRows, LengthLimitDropsTheOldestRowsAndRescales)
{
    TValItmLst l;
    l.SetFieldCnt(1);
    l.SetRecWidth(100);
    l.SetMaxLstNum(3);
    // The fourth row pushes out the one at 1 s, and the columns are then spread anew from 2 s to 4
    // s: 1, 1 + 50 and 1 + 100.
    for (int i = 1; i <= 4; ++i) l.AddItem(i * kSec, {float(i)}, false);
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.GetFirstDT(), 2 * kSec);
    EXPECT_EQ(l.GetXXValue(0), 1);
    EXPECT_EQ(l.GetXXValue(1), 51);
    EXPECT_EQ(l.GetXXValue(2), 101);
    // the dropped row held the minimum: the extremes name rows that are still there
    EXPECT_EQ(l.GetMinVal(0), 2.0f);
    EXPECT_EQ(l.FMinVal[0].TS, 2 * kSec);

    TValItmLst all;
    all.SetFieldCnt(1);
    for (int i = 1; i <= 4; ++i) all.AddItem(i * kSec, {float(i)}, false);
    EXPECT_EQ(all.Count(), 4);
    EXPECT_EQ(all.GetXXValue(3), 0);  // no scaling before a width is given
    // Setting the width also scales the rows already in the list.
    all.SetRecWidth(30);
    EXPECT_EQ(all.GetXXValue(0), 1);
    EXPECT_EQ(all.GetXXValue(3), 31);
}

TEST(StatsValRows, RecomputedExtremesClearStaleValuesAndAverageOnACopy)
{
    TValItmLst l;
    l.SetFieldCnt(2);
    l.AddItem(1 * kSec, {0, 4}, false);
    l.AddItem(2 * kSec, {kNaN, 9}, false);
    l.AddItem(3 * kSec, {0, 9}, false);
    // Unlike AddItem, this pass skips zeros. Field 0 had its extremes at 0 from the rows added
    // above, and they must be cleared, not left standing.
    l.CalculateExtrem();
    // only zeros and NaN: empty, the stamps too
    EXPECT_EQ(l.GetMinVal(0), std::numeric_limits<float>::max());
    EXPECT_EQ(l.FMinVal[0].TS, 0);
    EXPECT_EQ(l.FMaxVal[0].TS, 0);
    EXPECT_EQ(l.GetMaxVal(1), 9.0f);
    EXPECT_EQ(l.FMaxVal[1].TS, 3 * kSec);  // here a tie goes to the later row

    // the archive display sums values into rows and counts them
    TValItmLst s;
    s.SetFieldCnt(1);
    // AddItem returns the new row, so the counter can be set on it: a sum of 10 over 4 values
    // averages 2.5, and 6 over 1 stays 6.
    s.AddItem(1 * kSec, {10}, false)->Num[0] = 4;
    s.AddItem(2 * kSec, {6}, false)->Num[0] = 1;
    s.AddItem(3 * kSec, {99}, false);  // counter 0: not part of the summation
    // The second pass would differ if averaging wrote back into the rows, since 2.5 would be
    // divided by 4 again.
    for (int pass = 0; pass < 2; ++pass) {
        s.CaluExtrem(0, true);
        EXPECT_EQ(s.GetMinVal(0), 2.5f) << "pass " << pass;
        EXPECT_EQ(s.FMinVal[0].TS, 1 * kSec);
        EXPECT_EQ(s.GetMaxVal(0), 6.0f);
    }
    EXPECT_EQ(s.GetOrgVal(0, 0), 10.0f);  // the row keeps its sum
    EXPECT_EQ(s.GetAvgVal(0, 0), 2.5f);
    s.CaluExtrem(0, false);
    // Without averaging the sums themselves are compared, and the 99 with counter 0 is still left
    // out.
    EXPECT_EQ(s.GetMaxVal(0), 10.0f);
    s.CaluExtrem(5, true);  // no such field: nothing happens
    s.CaluExtrem(-1, true);
}

TEST(StatsValRows, FieldCountEmptiesTheExtremes)
{
    TValItmLst l;
    l.SetFieldCnt(1);
    l.AddItem(kSec, {3}, false);
    // A new field count empties the extremes but keeps the rows, which may then be shorter than
    // the count.
    l.SetFieldCnt(2);
    EXPECT_EQ(l.GetMaxVal(0), -std::numeric_limits<float>::max());
    EXPECT_EQ(l.FldCnt(), 2);
    EXPECT_EQ(l.GetOrgVal(1, 0), 0.0f);  // the old row has one value only
    l.AddItem(2 * kSec, {1, 2}, false);
    // Recomputing brings the old row back in: 3 comes from it, while field 1 has only the new
    // row's 2.
    l.CalculateExtrem();
    EXPECT_EQ(l.GetMaxVal(0), 3.0f);
    EXPECT_EQ(l.GetMaxVal(1), 2.0f);
}
