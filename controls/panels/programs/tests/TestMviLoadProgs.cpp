// The load-management programs: the texts of a send byte for byte, the chain of time classes,
// weekday presets and minutes, "." decimals in a "," locale, and reading a program list back.
#include "MviLoadProgs.h"

#include "MviGraphLoadPredict.h"
#include "MviGridStrings.h"

#include "MvFormatSettings.h"
#include "MvDisplayText.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

// The limit table with its DEFAULT row and one row per {weekday, start, stop, warn, alert}.
void FillLoadGrid(TMviGridStrColsModel& g, const std::string& defWarn, const std::string& defAlert,
                  const std::vector<std::array<std::string, 5>>& rows)
{
    g.SetTabItmCnt(5);
    const auto st = CGridPwrTarget();
    for (int32_t i = 0; i < 5; ++i) g.SetTabItem(i, st[size_t(i)]);
    // The count covers row 0, the DEFAULT row 1 and the classes from row 2 on, so two classes make
    // four rows.
    g.SetRowCount(int32_t(rows.size()) + 2);
    g.SetCells(0, 1, "DEFAULT");
    g.SetCells(4, 1, defWarn);
    g.SetCells(5, 1, defAlert);
    // Field c of a class goes to column c + 1, which puts its thresholds in columns 4 and 5, under
    // those of the DEFAULT row.
    for (size_t r = 0; r < rows.size(); ++r)
        for (int32_t c = 0; c < 5; ++c) g.SetCells(c + 1, int32_t(r) + 2, rows[r][size_t(c)]);
}

// The stations cover a ticked one, a ticked header that must not reach the station text, and an
// unticked one, so the expected selection is "A1C3". The four LED and relay numbers all differ, so
// a swapped position shows up in the texts of P3 and P4.
TLoadSendSetup LoadSetup()
{
    TLoadSendSetup s;
    s.QtyItem = 0;
    s.InterItem = 1;
    s.Stations = {{"A1: Nord", false, true}, {"Gruppe Ost", true, true}, {"B: Süd", false, false},
                  {"C3: West", false, true}};
    s.LedWarn = 1;
    s.LedAlert = 2;
    s.RelWarn = 3;
    s.RelAlert = 4;
    s.LockTime = 120;
    return s;
}

// Stands in for the device's answer to "PList*": one lower-cased definition per entry. The
// clearing texts "P 0..5=''" and "H 0..5=''" fall out by the blank after the letter, "B 0..13=0"
// by its letter, and the closing call "P0" by its length.
std::vector<std::string> AsProgList(const std::vector<std::string>& sent)
{
    std::vector<std::string> sl;
    for (const std::string& t : sent)
        if (t.size() > 2 && (t[0] == 'P' || t[0] == 'H') && t.find('=') != std::string::npos && t[1] != ' ')
            sl.push_back(LowerCaseAZ(t));
    return sl;
}

// Swaps the user's format settings for one test. The old ones are saved before the constructor
// body replaces them, and the destructor puts them back even when a failed ASSERT leaves the test
// early.
struct LoadLocale {
    explicit LoadLocale(const TFormatSettings& fs) : old(UserFormatSettings()) { SetUserFormatSettings(fs); }
    ~LoadLocale() { SetUserFormatSettings(old); }
    TFormatSettings old;
};

} // namespace

TEST(MviLoadProgs, SendWithOnlyTheDefaultRowIsByteExact)
{
    mv::test::TestApp();
    LoadLocale loc(TFormatSettings::Invariant());
    TMviGraphLoadPredict g;
    TMviGridStrColsModel grid;
    FillLoadGrid(grid, "10", "20", {});
    TTimeClsList lst;
    GridToTimeLst(grid, lst);
    const TLoadSendResult r = GeneLoadProgSet(LoadSetup(), lst, g);
    ASSERT_TRUE(r.Sent);
    EXPECT_EQ(r.SelStats, "A1C3");
    EXPECT_EQ(r.QtyID, 8707);
    // The order matters: old programs and variables are cleared first, and the bare "P0" comes
    // last because it runs a program that calls P3 and P5. H0 runs P0 and P1 when the time within
    // the interval (B8) falls below its previous value, that is, when a new interval begins. P2
    // projects the interval's end as B4 + B4 / B2 * (B7 - B8) / 3, and P4 compares that with B11
    // and B12 once B8 exceeds the lock time in B10. The quantity 8707 appears as "4 136": 8707 div
    // 64 = 136, 8707 mod 64 + 1 = 4.
    const std::vector<std::string> want = {
        "P 0..5=''",
        "H 0..5=''",
        "B 0..13=0",
        "P3='B21,B4,<,if,tm,B20=.,B4,B21=.,eif,MviLedM 1+2=0,MviRelM 3+4=0,MviLed 1+2=0,MviRel 3+4=0'",
        "P4='B8,B10,>,if,B5,B11,>,du,mviled 1=.,mvirel 3=.,B5,B12,>,du,mviled 2=.,mvirel 4=.,eif'",
        "P0='P3,b 0..5=0,B7=900,B10=120,hh,60,*,mm,+,b0=.,mon,B22,!=,if,B20=0,B21=0,mon,B22=.,eif,P5'",
        "P1='0,als A1C3,mviQtyVal-4 136,+,na,1000,*,B3=.'",
        "P2='0,als A1C3,mviQtyVal-4 136,+,na,1200,/,B4,+,du,B4=.,du,B2,/,B7,B8,-,3,/,*,+,B5=.,P4'",
        "H0='tm,B7,mod,int,du,B8,<,if,P0,P1,tm,B9=.,eif,B8=.'",
        "H1='mviabsindex-2,dup,b1,>,if,b1=.,B2,1,+,B2=.,P2,else,drop,eif'",
        "P5='B11=2500,B12=5000'",
        "P0"};
    // Thresholds in device energy of a 900 s interval: 10 kW -> 2500 Wh.
    EXPECT_EQ(r.Programs, want);
    // 900 s divided by 3, the same step by which P2 divides the remaining time.
    EXPECT_EQ(g.InterPoints(), 300);
    EXPECT_EQ(g.LockTime(), 120);
    EXPECT_FALSE(g.FLockDisp);

    // Energy quantity: the energy form of P2; no station ticked takes every station but headers.
    TLoadSendSetup s = LoadSetup();
    // Item 3 is 8734, hence "31 136" in the text (8734 - 136 * 64 + 1 = 31). As an energy quantity
    // it is not summed up: P2 subtracts B3, the reading P1 stored at the start of the interval.
    s.QtyItem = 3;
    for (auto& it : s.Stations) it.Ticked = false;
    const TLoadSendResult e = GeneLoadProgSet(s, lst, g);
    EXPECT_EQ(e.SelStats, "A1BC3");
    EXPECT_EQ(e.Programs[7], "P2='0,als A1BC3,mviQtyVal-31 136,+,na,1000,*,B3,-,du,B4=.,du,B2,/,B7,B8,-,3,/,*,+,B5=.,P4'");

    // Nothing chosen: nothing sent.
    s.InterItem = -1;
    EXPECT_FALSE(GeneLoadProgSet(s, lst, g).Sent);
    // An index without an interval behind it counts as no choice, just like -1.
    s.InterItem = 7;
    EXPECT_TRUE(GeneLoadProgSet(s, lst, g).Programs.empty());
}

TEST(MviLoadProgs, TimeClassesFormASortedChain)
{
    mv::test::TestApp();
    LoadLocale loc(TFormatSettings::Invariant());
    TMviGraphLoadPredict g;
    TMviGridStrColsModel grid;
    // Given out of order; a weekday 7 is preset 4, a letter preset 0.
    FillLoadGrid(grid, "10", "20",
                 {{"4", "08:00", "12:00", "5", "6"}, {"2", "06:00", "18:00", "30", "40.5"},
                  {"7", "00:00", "23:59", "1", "2"}, {"x", "01:00", "02:00", "3", "4"}});
    TTimeClsList lst;
    GridToTimeLst(grid, lst);
    ASSERT_EQ(lst.Count(), 4);
    const TLoadSendResult r = GeneLoadProgSet(LoadSetup(), lst, g);
    // The four classes and the closing "P0"; the texts before them do not depend on the limit
    // table.
    const std::vector<std::string> tail(r.Programs.end() - 5, r.Programs.end());
    // Sorting goes by the weekday text, not by the preset it maps to: "7" follows "4" although
    // both end up as Sunday, and "x" comes last although it becomes preset 0, Monday to Sunday.
    // Each else branch names the next program, so the first matching class wins, and the last one
    // holds the DEFAULT thresholds. Times are minutes of the day as P0 computes them into b0:
    // 23:59 gives 23 * 60 + 59 = 1439.
    const std::vector<std::string> want = {
        "P5='wday,1,>=,wday,5,<=,b0,360,>=,b0,1080,<=,&,&,&,if,B11=7500,B12=10125,else,P6,eif'",
        "P6='wday,7,>=,wday,7,<=,b0,480,>=,b0,720,<=,&,&,&,if,B11=1250,B12=1500,else,P7,eif'",
        "P7='wday,7,>=,wday,7,<=,b0,0,>=,b0,1439,<=,&,&,&,if,B11=250,B12=500,else,P8,eif'",
        "P8='wday,1,>=,wday,7,<=,b0,60,>=,b0,120,<=,&,&,&,if,B11=750,B12=1000,else,B11=2500,B12=5000,eif'",
        "P0"};
    EXPECT_EQ(tail, want);
}

TEST(MviLoadProgs, ThresholdsKeepDotDecimalsInACommaLocale)
{
    mv::test::TestApp();
    LoadLocale loc(TFormatSettings::German());
    TMviGraphLoadPredict g;
    TMviGridStrColsModel grid;
    FillLoadGrid(grid, "2,5", "20", {{"2", "06:00", "18:00", "1,25", "7"}});
    TTimeClsList lst;
    GridToTimeLst(grid, lst);
    EXPECT_FLOAT_EQ(lst.DefWarni, 2.5f);
    const TLoadSendResult r = GeneLoadProgSet(LoadSetup(), lst, g);
    // The comma separates fields in a program, so a threshold written as "312,5" would split in
    // two. 1.25 at 900 s gives 1.25 * 250 = 312.5. The last entry is the call "P0", so the class
    // is the one before it.
    EXPECT_EQ(r.Programs[r.Programs.size() - 2],
              "P5='wday,1,>=,wday,5,<=,b0,360,>=,b0,1080,<=,&,&,&,if,B11=312.5,B12=1750,else,B11=625,B12=5000,eif'");

    // Read back into the table, written in the user's format again.
    TTimeClsList back;
    TLoadReadBack rb;
    TMviGridStrColsModel g2;
    FillLoadGrid(g2, "", "", {});
    EXPECT_TRUE(AnalysePProgs(AsProgList(r.Programs), g, back, g2, rb));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_FLOAT_EQ(back[0]->Warn, 1.25f);
    // The German settings are still in force here, so the table shows a comma although the program
    // text had a point.
    EXPECT_EQ(g2.Cells(4, 2), "1,25");
    EXPECT_EQ(g2.Cells(2, 2), "06:00");
}

TEST(MviLoadProgs, ReadingASentSetBack)
{
    mv::test::TestApp();
    LoadLocale loc(TFormatSettings::Invariant());
    TMviGraphLoadPredict g;
    TMviGridStrColsModel grid;
    FillLoadGrid(grid, "10", "20", {{"2", "06:00", "18:00", "30", "40"}, {"4", "08:00", "12:00", "5", "6"}});
    TTimeClsList lst;
    GridToTimeLst(grid, lst);
    TLoadSendSetup s = LoadSetup();
    s.InterItem = 4;
    s.LockTime = 400;
    const TLoadSendResult r = GeneLoadProgSet(s, lst, g);

    // A fresh graph and an empty table: whatever matches below must have come from the program
    // texts, not from the state the send left behind.
    TMviGraphLoadPredict g2;
    TTimeClsList back;
    TMviGridStrColsModel grid2;
    FillLoadGrid(grid2, "", "", {});
    TLoadReadBack rb;
    ASSERT_TRUE(AnalysePProgs(AsProgList(r.Programs), g2, back, grid2, rb));
    EXPECT_TRUE(rb.HasLedRel);
    // Joined in the order LED warn, relay warn, LED alert, relay alert, so 1, 3, 2, 4 from
    // LoadSetup.
    EXPECT_EQ(rb.LedWarn + rb.RelWarn + rb.LedAlert + rb.RelAlert, "1324");
    EXPECT_EQ(rb.InterIdx, 4);
    // Compared with what the sending graph holds rather than with the 400 put in, since the
    // graph's value is the one that counts.
    EXPECT_EQ(rb.LockText, std::to_string(g.LockTime()));
    EXPECT_EQ(g2.LockTime(), g.LockTime());
    EXPECT_TRUE(rb.StatKenn.Test(KennToNr("A1")));
    EXPECT_TRUE(rb.StatKenn.Test(KennToNr("C3")));
    EXPECT_FALSE(rb.StatKenn.Test(KennToNr("B")));
    EXPECT_EQ(rb.QtyItem, 0);
    EXPECT_EQ(g2.DispUnit(), "W");
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0]->WDSet, "2");
    EXPECT_EQ(back[1]->WDSet, "4");
    // Times are fractions of a day: minute 720 of 1440 is 0.5.
    EXPECT_NEAR(back[1]->TimTo, 0.5, 1e-9);
    EXPECT_FLOAT_EQ(back[1]->Alert, 6);
    // The last class's thresholds become the DEFAULT row; two rows plus DEFAULT.
    EXPECT_FLOAT_EQ(rb.Warn, 5);
    EXPECT_EQ(rb.LineCount, 3);
    EXPECT_EQ(grid2.RowCount(), 4);
    EXPECT_EQ(grid2.Cells(1, 2), "2");
    EXPECT_EQ(grid2.Cells(3, 3), "12:00");
}

TEST(MviLoadProgs, ProgramListEdgeCases)
{
    mv::test::TestApp();
    TMviGraphLoadPredict g;
    TMviGridStrColsModel grid;
    FillLoadGrid(grid, "", "", {});

    // Stations and quantity of program 2.
    const TStatKennSet st = AnalyseStations("als a1bc");
    // A digit belongs to the letter before it, and a letter without one is a station of its own.
    // The word "als" adds none, or the count would be higher.
    EXPECT_EQ(st.Count(), 3u);
    EXPECT_TRUE(st.Test(KennToNr("A1")));
    EXPECT_TRUE(st.Test(KennToNr("B")));
    EXPECT_TRUE(st.Test(KennToNr("C")));
    std::vector<std::string> f;
    EXPECT_EQ(GetFieldList(f, "0,als a1b,mviqtyval-4 136,+"), 4);
    EXPECT_EQ(f[2], "mviqtyval-4 136");
    // "p12" must not pass for program 2, and of two definitions the first one counts. The result
    // is the text between the quotes.
    EXPECT_EQ(FindProgByNumber({"p12='x'", "p2='0,als a1b,y'", "p2='z'"}, 2), "0,als a1b,y");
    EXPECT_EQ(FindProgByNumber({"p12='x'"}, 2), "");
    EXPECT_EQ(ExtractKenn("C3: West"), KennToNr("C3"));
    EXPECT_EQ(AllocTDayTypSet(6, 6), 3);
    // Monday to Friday is days 1 to 5; a range that matches no preset, such as 2 to 6, falls back
    // to preset 0.
    EXPECT_EQ(AllocTDayTypSet(2, 6), 0);

    {
        TTimeClsList l;
        TLoadReadBack rb;
        rb.QtyID = 8707;  // the panel's current quantity; without program 2 the answer is False
        EXPECT_FALSE(AnalysePProgs({"p4='b8,b10,>,if'", "p5='b11=3000,b12=4000'"}, g, l, grid, rb));
        EXPECT_EQ(rb.QtyItem, -1);
        EXPECT_FALSE(rb.HasLedRel);  // 15 fields or fewer leave the edits alone
        // exactly two fields: only the DEFAULT row
        EXPECT_FLOAT_EQ(rb.Warn, g.ConvertToEnergy("3000"));
        EXPECT_FLOAT_EQ(rb.Alert, g.ConvertToEnergy("4000"));
        EXPECT_EQ(l.Count(), 0);
    }
    {
        TTimeClsList l;
        TLoadReadBack rb;
        EXPECT_TRUE(AnalysePProgs({"p2='0,als a1bc,mviqtyval-4 136,+'", "p5='a,b,c'"}, g, l, grid, rb));
        // Group and index are turned back into the ID: 136 * 64 + 4 - 1 = 8707.
        EXPECT_EQ(rb.QtyID, 8707);
        EXPECT_EQ(rb.QtyTyp, loPwr);
        EXPECT_EQ(rb.StatKenn.Count(), 3u);
        EXPECT_FLOAT_EQ(rb.Warn, 10);  // 3 to 19 fields: no class, DEFAULT 10 and 15
        EXPECT_FLOAT_EQ(rb.Alert, 15);
        EXPECT_EQ(grid.Cells(5, 1), "15");
    }
    {
        // Bad numbers keep the ID; a quantity that is not in the list makes the result False.
        TTimeClsList l;
        TLoadReadBack rb;
        rb.QtyID = 8707;
        // True because the ID kept from the panel is itself an entry of CQtyList.
        EXPECT_TRUE(AnalysePProgs({"p2='0,als a,mviqtyval-x 136'"}, g, l, grid, rb));
        EXPECT_EQ(rb.QtyID, 8707);
        EXPECT_FALSE(AnalysePProgs({"p2='0,als a,mviqtyval-1 1'"}, g, l, grid, rb));
        // The ID is taken over even though the result is False: 1 * 64 + 1 - 1 = 64.
        EXPECT_EQ(rb.QtyID, 64);
    }
}

TEST(MviLoadProgs, TimeClassListClampsAndSorts)
{
    TTimeClsList l;
    const TTimeCls* a = l.AddKey("3", 0.8, 0.5, 1, 2);
    EXPECT_DOUBLE_EQ(a->TimTo, 0.8);  // stop clamped to the start
    const TTimeCls* b = l.AddKey("1", -0.5, 2, 1, 2);
    // Times are held within one day, 0 to 1, so -0.5 becomes 0 and 2 becomes 1.
    EXPECT_DOUBLE_EQ(b->TimFrom, 0);
    EXPECT_DOUBLE_EQ(b->TimTo, 1);
    l.AddKey("1", 0.25, 0.5, 1, 2);
    l.SortByTypTime();
    // Weekday text first, then the start time: the two "1" classes come before "3", and the one
    // starting at 0.25 stands second.
    EXPECT_EQ(l[0]->WDSet + l[1]->WDSet + l[2]->WDSet, "113");
    EXPECT_DOUBLE_EQ(l[1]->TimFrom, 0.25);
}
