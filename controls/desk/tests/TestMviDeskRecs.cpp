// Desk names, the online bar record, the value-setup lists and their setting texts.
#include "MviDeskRecs.h"

#include "MvFormatSettings.h"
#include "MvGermanUser.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvStrLists.h"
#include "MvTestSupport.h"
#include "MviGraphStatistics.h"

#include <gtest/gtest.h>

using namespace mv;

// The number format and the monitor scale are global and some tests change them, so both are set
// again before each test. Texts with decimals and scaled positions depend on them.
struct DeskRecsStyle : ::testing::Test {
    void SetUp() override
    {
        SetUserFormatSettings(TFormatSettings::Invariant());
        FGlobal.MoniScale = 1.0;
    }
};

TEST(DeskNames, KeysAndWords)
{
    EXPECT_EQ(GetPropStatNam(prCaption), "CAPTION");
    EXPECT_EQ(GetPropStatNam(prNovaOper), "NOVAOPER");
    EXPECT_EQ(GetPropStatNam(prTOut10min), "TOUT10MIN");
    // Colour keys get the prefix COL and keep the case of the name, unlike the property keys
    // above, which are all capitals.
    EXPECT_EQ(GetAlertColNam(alViolBG), "COLViolBG");
    EXPECT_EQ(GetCompaProp(prOffVirtTbl), "OffVirtTbl");
    EXPECT_EQ(GetDeskItemNam(diStation), "Station");
    // The lookup ignores case but knows only the English key: the German word falls to diDummy.
    for (const char* w : {"group", "GROUP", "Group"}) EXPECT_EQ(GetDeskItemTyp(w), diGroup) << w;
    EXPECT_EQ(GetDeskItemTyp("Gruppe"), diDummy);
    EXPECT_EQ(GetOnlAlertTyp(""), alOff);
    EXPECT_EQ(GetOnlAlertTyp("both"), alBoth);
    EXPECT_EQ(GetOnlAlertNam(alUpper), "Upper");
}

TEST_F(DeskRecsStyle, OnlineBarTextClampsAndRoundTrips)
{
    TOnline3DRec r;
    // The last three numbers are brought into order on reading: in 20;10;30 the middle one lies
    // below the first and is raised to it, so the text comes back with 20;20;30.
    r.StrToRec("U;1;Spannung;Kilo;V;2;20;10;30");
    EXPECT_TRUE(r.Act);
    EXPECT_EQ(r.ba, baKilo);
    EXPECT_FLOAT_EQ(r.Nomi, 20);
    EXPECT_TRUE(r.MinMax);
    EXPECT_EQ(r.BarCols, CSchemeColor[2]);
    EXPECT_EQ(r.RecToStr(), "U;1;Spannung;Kilo;V;2;20;20;30");

    TOnline3DRec q;
    // The limits are reversed here: in 50;60;40 the last number is raised to 50 and the middle one
    // is brought down to it. The empty prefix field reads as baMilli.
    q.StrToRec("P;0;Leistung;;W;99;50;60;40");
    EXPECT_EQ(q.ba, baMilli);
    EXPECT_FLOAT_EQ(q.Upp, 50);
    EXPECT_FLOAT_EQ(q.Nomi, 50);
    EXPECT_EQ(q.SchemeCol, 0);  // no scheme 99
    EXPECT_TRUE(q.MinMax);      // zero span: compared within the single resolution
}

TEST_F(DeskRecsStyle, OnlineSetupTextDefaultsAndRoundTrip)
{
    TOnlSetupCls s;
    // Only the first two fields are given, so the rest must come from the defaults, among them the
    // limits 0 to 100 and no alert.
    std::string t = "U1;Spannung L1";
    s.SetSetupStr(t);
    EXPECT_EQ(s.Grp, "U1");
    EXPECT_EQ(s.DecPnt, ap1);
    EXPECT_EQ(s.ColNum, 1);
    EXPECT_FLOAT_EQ(s.LowLim, 0);
    EXPECT_FLOAT_EQ(s.UppLim, 100);
    EXPECT_EQ(s.Alert, alOff);
    EXPECT_EQ(s.OutXY, (TPoint{0, 0}));

    FGlobal.MoniScale = 1.5;
    const std::string full = "I1;Strom;I;Kilo;A;1;2;5;255;-1.5;1234.5;Both;0.25;1;1;TabA,TabB;I1*2;20;40";
    // The parser gets a copy, so full stays as it is for the comparison after the round trip.
    std::string in = full;
    TOnlSetupCls r;
    r.SetSetupStr(in);
    EXPECT_EQ(r.Alert, alBoth);
    EXPECT_TRUE(r.ShowPan && r.VirOnl && r.LogScl);
    EXPECT_EQ(r.OutXY, (TPoint{30, 60}));  // stored unscaled, held scaled
    // The position is divided by the scale again on writing: 30 / 1.5 = 20 and 60 / 1.5 = 40.
    // Comparing the whole text also checks how the decimals are written.
    EXPECT_EQ(r.GetSetupStr(), full);

    // An unset monitor scale divides by nothing.
    FGlobal.MoniScale = 0;
    std::string in2 = full;
    TOnlSetupCls z;
    z.SetSetupStr(in2);
    // The scale of 0 must not wipe the position on reading either: 20;40 has to come back.
    EXPECT_EQ(z.GetSetupStr(), full);
}

TEST_F(DeskRecsStyle, OnlineValueColoursAndTexts)
{
    TOnlSetupCls s;
    s.Alert = alBoth;
    s.LowLim = 10;
    s.UppLim = 20;
    // The limits themselves still count as normal: with 10 to 20, the values 10 and 20 take the
    // first colour, 5 the second and 25 the third.
    const struct { float v; TColor c; } cases[] = {{5, 1}, {25, 2}, {20, 0}, {10, 0}};
    for (const auto& c : cases) {
        s.CurVal = c.v;
        EXPECT_EQ(s.ValColor(0, 1, 2), c.c) << c.v;
    }
    s.Alert = alOff;
    s.CurVal = 5;
    EXPECT_EQ(s.ValColor(0, 1, 2), 0u);

    s.Disp = "U";
    s.Unt = "V";
    // A value whose amount is below SigVal is shown as "_". The sign does not count and the bound
    // itself is shown: 0.2 < 0.5 is hidden, 0.5 is not. With SigVal 0 nothing lies below it, so
    // even 0 is shown.
    s.SigVal = 0.5f;
    s.CurVal = -0.2f;
    EXPECT_EQ(s.ValueAsStr(), "_");
    s.CurVal = -0.5f;
    EXPECT_NE(s.ValueAsStr(), "_");
    s.SigVal = 0;
    s.CurVal = 0;
    EXPECT_NE(s.ValueAsStr(), "_");
}

TEST_F(DeskRecsStyle, ValueSetupListKeysAndGaps)
{
    TValSetupLst l;
    ASSERT_NE(l.AddValSetup("U1", "Spannung", "U", "V", "", {}, false, ba_, false, ap1, 1, 0, 0, 100, "", "a_c10m_0"),
              nullptr);
    // This entry differs from the first only in the case of its texts, so it is a duplicate:
    // nothing is added and the result is null.
    EXPECT_EQ(l.AddValSetup("U1", "SPANNUNG", "u", "V", "", {}, false, ba_, false, ap1, 1, 0, 0, 100, "", "a_c10m_0"),
              nullptr);
    EXPECT_NE(l.AddValSetup("U2", "Abc", "U", "V", "", {}, false, ba_, false, ap1, 1, 0, 0, 100, "", "a_c10m_0"),
              nullptr);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Items(0)->Disp, "Abc");  // kept sorted

    TValSetupLst g;
    // An index beyond the end fills the gap with empty setups: index 5 in an empty list makes 6
    // entries, so the setup stands where it was asked for.
    g.SetSetupStr(5, "P;Wirk");
    ASSERT_EQ(g.Count(), 6);
    EXPECT_TRUE(g.Items(0)->Symb.empty());
    EXPECT_EQ(g.Items(5)->Disp, "Wirk");
}

TEST_F(DeskRecsStyle, SelectListIsCheckedAndNumbered)
{
    TOnlSetupLst l;
    l.GeneSQLSymbStr();
    EXPECT_TRUE(l.SQLSymb().empty());
    EXPECT_EQ(l.OnlCnt(), 0);

    // The alias number is the position in the list plus one, so the reader of a row can match
    // columns to setups without knowing their symbols.
    l.SetSetupStr(0, "U1;;;;;0;1;1;0;0;100;Off;0;1;0");
    l.SetSetupStr(0, "U2;;;;;0;1;1;0;0;100;Off;0;0;1");
    l.GeneSQLSymbStr();
    EXPECT_EQ(l.SQLSymb(), "U1 as O1,U2 as O2");
    EXPECT_EQ(l.OnlCnt(), 1);
    EXPECT_TRUE(l.OnlVirtu().test(1));

    // Symbols and formulas that are no column or arithmetic of columns are selected as NULL,
    // and with the table's columns known, unknown columns too; the numbering stays in step.
    const struct { const char* sym; const char* formula; const char* expr; } cases[] = {
        {"U1", "", "U1"},
        {"x", "(U1 + U2) / 2", "(U1+U2)/2"},
        {"x", "U1*1.5e3-P", "U1*1.5e3-P"},
        // the user's decimal comma is the number's point; a comma that cannot be one is refused
        {"x", "U1*1,5", "U1*1.5"},
        {"x", "(U1 + U2) * 0,5 - ,25", "(U1+U2)*0.5-.25"},
        {"x", "U1*2,5e3", "U1*2.5e3"},
        {"x", "U1*1.000,5", "NULL"},
        {"x", "U1*1,5,2", "NULL"},
        {"x", "U1,U2", "NULL"},
        {"x", "U1*1, 5", "NULL"},
        {"U1 DROP TABLE t", "", "NULL"},
        {"x", "U1) or (1=1", "NULL"},
        {"x", "sleep(5)", "NULL"},
        {"x", "U1 -- c", "NULL"},
        // a minus and a negative sign keep a blank between them: "--" would comment out the rest
        {"x", "U1 - -U2", "U1- -U2"},
        {"x", "U1--U2", "U1- -U2"},
        {"x", "-U1 - -2.5e-3", "-U1- -2.5e-3"},
        {"x", "U1-(-U2)", "U1-(-U2)"},
        {"U1`", "", "NULL"},
        {"Q9", "", "NULL"},  // not a column of the table
    };
    const auto check = [&] {
        for (const auto& c : cases) {
            TOnlSetupLst one;
            TOnlSetupCls s;
            // A formula, in the 17th field, takes the place of the symbol: "x" is no column of the
            // table and yet does no harm while a formula stands there. With an empty formula the
            // symbol itself is selected.
            one.SetSetupStr(0, std::string(c.sym) + ";;;;;0;1;1;0;0;100;Off;0;0;0;;" + c.formula);
            // Q9 is a well-formed name and is refused only because of this column list.
            one.GeneSQLSymbStr({"ID", "Time", "U1", "U2", "P"});
            EXPECT_EQ(one.SQLSymb(), std::string(c.expr) + " as O1") << c.sym << " " << c.formula;
        }
    };
    check();
    // The formula is SQL text: its numbers take the point for a German user too.
    mv::test::TGermanUser german;
    ASSERT_TRUE(german.Ok);
    // The same expectations hold with the decimal comma as the user's setting, so 1.5 must not
    // turn into 1,5, which SQL would read as two select items.
    check();
}

TEST_F(DeskRecsStyle, VirtualChannels)
{
    TVirSetupCls v;
    // Without "=" the whole text is the station and the setup keeps its defaults. With it, the
    // station stands before the sign and the setup text behind.
    std::string t = "nur-station";
    v.SetSetupStr(t);
    EXPECT_EQ(v.StatID, "nur-station");
    EXPECT_FLOAT_EQ(v.UppLim, 100);
    std::string t2 = "b1=U;Spannung";
    v.SetSetupStr(t2);
    EXPECT_EQ(v.StatID, "b1");
    EXPECT_EQ(v.Disp, "Spannung");
    // Only the 14 characters given are compared, as the written text goes on with the default
    // fields.
    EXPECT_EQ(v.GetSetupStr().substr(0, 14), "b1=U;Spannung;");

    TVirtSetupLst l;
    l.AddVirtuChn(nullptr, "A", "U1", "U", "V", 1, 0, false, ba_, ap1, 0, 1, 0);
    l.AddVirtuChn(nullptr, "b", "U2", "U", "V", 1, 0, false, ba_, ap1, 0, 1, 1);
    l.AddVirtuChn(nullptr, "a", "U3", "U", "V", 1, 0, false, ba_, ap1, 0, 1, 2);
    // The channels stay in the order they were added. Removing "a" takes "A" too, as stations are
    // compared without case, and leaves the one between them.
    EXPECT_EQ(l.GetSymbols(), "A:U1;b:U2;a:U3");
    l.RemoveByStat("a");
    EXPECT_EQ(l.GetSymbols(), "b:U2");
}

TEST_F(DeskRecsStyle, GroupSetupFromTheDeviceFile)
{
    mv::test::TempDir tmp;
    const std::string fn = tmp / "dev.ini";
    // The section name is the prefix with the record's Idx added: GROUPS and 3.
    mv::test::WriteFile(fn, "[GROUPS3]\nCAPTION=Nord\nTOUT10MIN=15\n");
    TBasicRec v;
    v.Idx = 3;
    v.Caption = "alt";
    v.FontStr = "Arial";
    v.BGCol = 0x123456;
    v.Posi = {1, 2, 3, 4};
    const TBasicRec r = LoadMvGroupSetup(fn, "GROUPS", v);
    EXPECT_EQ(r.Caption, "Nord");
    EXPECT_EQ(r.TOut10min, 15);
    EXPECT_EQ(r.FontStr, "Arial");
    EXPECT_EQ(r.Posi, v.Posi);
    // The colour differs from the font and position: with no key in the file it becomes 0 instead
    // of keeping the value handed in. Only without a file name does the record's own colour
    // remain.
    EXPECT_EQ(r.BGCol, 0u);
    EXPECT_EQ(LoadMvGroupSetup("", "GROUPS", v).BGCol, 0x123456u);
}
