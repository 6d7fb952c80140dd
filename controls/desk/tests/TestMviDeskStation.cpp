// A station tile's data side: the device INI section, the setups asked from the host, the SQL
// texts, online values and the bar, alerts, binary inputs and supervision on a driven clock.
#include "MviDeskStation.h"

#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvStrLists.h"
#include "MvTestSupport.h"
#include "MvTimeProgs.h"
#include "MviClassRecords.h"
#include "SQLunit.h"
#include "SysVisuUtils.h"

#include <gtest/gtest.h>

using namespace mv;

// Every test gets a fresh station whose clock is the member now, in nanoseconds. Tests build time
// stamps from now and shift it themselves, so no result depends on how long the run takes.
struct DeskStation : ::testing::Test {
    // The LL suffix keeps the product in 64 bits; 1.7e18 is far beyond a 32-bit integer.
    int64_t now = 1700000000LL * CNanoPerSec;
    std::unique_ptr<TMvGraphStationData> gs;
    void SetUp() override
    {
        // Format settings, monitor scale and SQL syntax are process-wide and outlive a test, so
        // each SetUp puts them back to known values before the station is built.
        SetUserFormatSettings(TFormatSettings::Invariant());
        FGlobal.MoniScale = 1.0;
        CreateSQLSyntax("MySQL");
        gs = std::make_unique<TMvGraphStationData>();
        // The lambda captures the fixture, not the value, so a test that changes now moves the
        // station's clock without installing it again.
        gs->NowNovaTS = [this] { return now; };
    }
    // A connected MviK station with a 10-minute table and TOut10min minutes of time-out.
    void Connected(TSupDevice dev, int32_t tout = 15)
    {
        // The default record is taken first and only the fields the tests need are replaced.
        // AlertMsk and the port keep their defaults, alRecB and 1701, and later tests rely on
        // both.
        TOtherRec o = MakeCOtherRec();
        o.DeviceTyp = dev;
        o.IDName = "a";
        o.OnlDisp = diAlphaLtg1;
        gs->SetOtherRec(o);
        TBasicRec b;
        b.TOut10min = tout;
        gs->SetBasicRec(b);
        // The order matters: with the new-structure flag set first, connecting asks the host for
        // no setups. Connecting also leaves the station without table names, so tests call
        // Set3SecBasic and Set10mBasic after Connected, never before it.
        gs->SetNewStruc(true);
        gs->SetSQLAppConn("db", true);
    }
};

namespace {
// The lists differ in length on purpose: three online symbols but two display texts, and an alert
// list with an empty middle entry. They show that values are matched by position and what fills a
// gap.
const char* const CSectionFixture =
    "[SECTION3]\n"
    "DEVICE=MviK_UI\nKENNUNG=b1\nVERSION=0\nCAPTION=Umspannwerk Nord\nBUT1=Ltg A\nBUT2=Ltg B\n"
    "HOST=10.0.0.7\nPORT=1702\nSOUNDQUIT=130\nRUNREC=5\nTOUT10MIN=15\nDIALMODEM=1\nDIALNUMBER=0815\n"
    "DIALCOMMAND=ATX\nONLENABLE=1\n"
    "OnlSym=U1,U2,U3\nOnlDisp=Spannung 1,Spannung 2\nOnlLimUpp=240,250,260\nOnlAlert=Both,,Upper\n"
    "OFFENABLE1=1\nONLSEPA1=2\nOFFENABLE2=0\nONLSEPA2=4\n"
    "OffSym1=P,Q\nOffDisp1=Wirk,Blind\nOffSym2=S\n";

}  // namespace

// Reading a station from its INI section happens inside SetBasicRec, when SetFromDev was called
// before it. The record's Idx picks the section, here SECTION3.
TEST_F(DeskStation, SectionFixtureLoadsOnce)
{
    mv::test::TempDir tmp;
    const std::string fn = tmp / "desk.ini";
    mv::test::WriteFile(fn, CSectionFixture);
    // The style's colour and the colour in the passed record differ, so the later check can tell
    // which of them was used when the section has no BGCOLOR.
    FGlobal.StyleBackCol = 0x00ABCDEF;
    int asked = 0;
    gs->OnDevIniNam = [&](TMvGraphStationData&) { ++asked; return fn; };
    gs->SetFromDev(true);
    TBasicRec rec;
    rec.Idx = 3;
    rec.BGCol = 0x111111;
    gs->SetBasicRec(rec);

    const auto& o = gs->OtherRec();
    EXPECT_EQ(o.DeviceTyp, sdMviK_UU);  // VERSION=0
    // VERSION is consumed by the read: it turns DEVICE=MviK_UI into the UU device and is then gone
    // from the file. A fresh reader is used so that the file itself is checked.
    EXPECT_EQ(TMvIniFile(fn).ReadString("SECTION3", "VERSION", "gone"), "gone");
    EXPECT_EQ(o.IDName, "b1");
    EXPECT_EQ(gs->GetBasicRec().Caption, "Umspannwerk Nord");
    EXPECT_EQ(gs->GetBasicRec().BGCol, 0x00ABCDEFu);  // no BGCOLOR: the style's colour
    EXPECT_EQ(o.Port, 1702);
    // SOUNDQUIT=130 is 128 + 2, so two bits are set, and the mask holds exactly two alerts.
    EXPECT_EQ(o.AlertMsk, AlertBit(alRecB) | AlertBit(alSound));
    EXPECT_TRUE(gs->RunRec().ClsMsk.Contains(mv_Evt_2));
    EXPECT_FALSE(gs->RunRec().ClsMsk.Contains(mv_RecB_1));
    EXPECT_FALSE(gs->RunRec().EvlMsk);
    EXPECT_TRUE(gs->DialRec().Use);
    EXPECT_EQ(gs->DialRec().PreCmd, "ATX");
    EXPECT_EQ(o.OnlSepa[ltg2], 4);  // a UU station reads bus bar 2's keys
    EXPECT_TRUE(o.ArchLink[ltg1]);
    EXPECT_EQ(gs->MvVirtuVer(), mviU2);

    auto& onl = gs->GetArch3secLst(ltg1);
    ASSERT_EQ(onl.Count(), 3);
    // OnlDisp ends after two texts, so the third setup shows its own symbol, U3.
    EXPECT_EQ(onl.Items(2)->Disp, "U3");
    EXPECT_FLOAT_EQ(onl.Items(2)->UppLim, 260);
    // In OnlAlert=Both,,Upper the empty entry keeps its place. If it were skipped, Upper would
    // land on the second setup instead of the third.
    EXPECT_EQ(onl.Items(0)->Alert, alBoth);
    EXPECT_EQ(onl.Items(2)->Alert, alUpper);
    EXPECT_FALSE(onl.Items(0)->LogScl);
    // Each bus bar has its own archive list: OffSym1=P,Q gives two setups for the first, OffSym2=S
    // gives one for the second.
    EXPECT_EQ(gs->GetArch10mLst(ltg1).Count(), 2);
    EXPECT_EQ(gs->GetArch10mLst(ltg1).Items(1)->Disp, "Blind");
    EXPECT_EQ(gs->GetArch10mLst(ltg2).Count(), 1);

    // One-shot, and a second read (FromDev again) does not double the online setups.
    gs->SetBasicRec(rec);
    EXPECT_EQ(asked, 1);
    gs->SetFromDev(true);
    gs->SetBasicRec(rec);
    EXPECT_EQ(gs->GetArch3secLst(ltg1).Count(), 3);

    // Without the host's file-name callback the INI file is not read (and nothing crashes).
    TMvGraphStationData bare;
    bare.SetFromDev(true);
    bare.SetBasicRec(rec);
    EXPECT_EQ(bare.GetArch3secLst(ltg1).Count(), 0);
}

// Covers how a station is recognised by its identifier, which setup lists it requests on
// connecting, and how SetOtherRec corrects a record that does not fit the device.
TEST_F(DeskStation, IdentityAndSetupRequests)
{
    TOtherRec o = MakeCOtherRec();
    o.DeviceTyp = sdMviK_UU;
    o.IDName = "A1";
    gs->SetOtherRec(o);
    // The bus bar identifier is the station's in lower case with the bus bar's number added: A1
    // becomes a1_2.
    EXPECT_EQ(gs->GetIDNameBB(ltg2), "a1_2");
    // A part of the identifier is enough here, while IsThisYou, used further down, is asked with
    // the whole one.
    EXPECT_TRUE(gs->IsThisLikeYou("1"));
    EXPECT_FALSE(gs->IsThisLikeYou(""));
    o.IDName = "a1";
    gs->SetOtherRec(o);
    // The identifier changed from A1 to a1 only, and a difference in case does not count as a new
    // start.
    EXPECT_FALSE(gs->NewStart());

    // Records each request as identifier and program, so that their order can be compared as well
    // as their number.
    std::vector<std::string> asked;
    gs->OnSetupFromAck = [&](TMvGraphStationData&, TStringList& SL, const std::string& id, const std::string& prg,
                             const std::string&, const std::string&) {
        asked.push_back(id + " " + prg);
        SL.Clear();
        // Only ONLINE requests get a setup; ARCHIVE and VIRTUAL requests go back with the cleared
        // list.
        if (prg == "ONLINE") SL.Add("U1;Spannung");
    };
    gs->SetSQLAppConn("db", true);
    gs->SetSQLAppConn("db", true);  // asked again: replaced, not doubled
    // One connect of a two-bus-bar station asks for the station's online setups first, then online
    // and archive for each bus bar, then the virtual ones. That makes six requests, and twelve for
    // the two connects.
    const std::vector<std::string> want = {"a1 ONLINE", "a1_1 ONLINE", "a1_1 ARCHIVE", "a1_2 ONLINE", "a1_2 ARCHIVE",
                                           "a1 VIRTUAL"};
    ASSERT_EQ(asked.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 6), want);
    // Several ONLINE requests were answered with the same U1 text, yet bus bar 1 holds it once.
    EXPECT_EQ(gs->GetArch3secLst(ltg1).Count(), 1);

    TOtherRec csv = MakeCOtherRec();
    csv.DeviceTyp = sdCSV;
    csv.OnlDisp = diCurve;
    csv.MviKOfflBtn = true;
    gs->SetOtherRec(csv);
    // A CSV station cannot keep the curve display or the offline button: SetOtherRec switches both
    // off in the stored record, whatever the caller passed.
    EXPECT_EQ(gs->OtherRec().OnlDisp, diOff);
    EXPECT_FALSE(gs->OtherRec().MviKOfflBtn);

    // A Tornet station answers to its fixed identifier whatever its record holds.
    TOtherRec mob = MakeCOtherRec();
    mob.DeviceTyp = sdTornet;
    mob.IDName = "x7";
    gs->SetOtherRec(mob);
    EXPECT_TRUE(gs->IsThisYou("MM"));
    EXPECT_FALSE(gs->IsThisYou("x7"));
    EXPECT_TRUE(gs->IsThisLikeYou("m"));
}

// Follows the two forms of the online query. The first fetches the latest rows, the later one only
// rows above the last ID, and errors lead either to switching off or back to the first form.
TEST_F(DeskStation, OnlineQueriesFirstLaterAndAfterErrors)
{
    Connected(sdMviK_UI);
    gs->GetArch3secLst(ltg1).SetSetupStr(0, "U1;Spannung");
    // Both calls pass 0 and still leave two setups, in call order: U1 becomes O1 and U2 becomes O2
    // in the query. The 0 is therefore no position to overwrite.
    gs->GetArch3secLst(ltg1).SetSetupStr(0, "U2;Spannung");
    gs->Set3SecBasic("a_c3s_0");
    const std::string first = gs->GetSQLOnlineCmd();
    // The inner query sorts descending so that LIMIT 30 keeps the newest rows, and the outer one
    // turns them round so that they arrive oldest first. The two blanks before ORDER BY belong to
    // the expected text.
    EXPECT_EQ(first, "SELECT * FROM (SELECT ID,Time,U1 as O1,U2 as O2 FROM a_c3s_0  ORDER BY ID DESC LIMIT 30) "
                     "as MyData ORDER BY Time asc");
    gs->SetOnlVal(0, 230);
    // SetOnlDT closes the row with its ID. From then on the query asks for ID>77 instead of the
    // last 30 rows.
    gs->SetOnlDT(77, now);
    EXPECT_EQ(gs->GetSQLOnlineCmd(), "SELECT ID,Time,U1 as O1,U2 as O2 FROM a_c3s_0 WHERE ID>77 ORDER BY ID");
    gs->IncOnlineError(true);  // an SQL error before any counted one switches the display off
    EXPECT_EQ(gs->OtherRec().OnlDisp, diOff);

    // Errors after the first: 40 keep the later query, the 41st brings the first one again.
    Connected(sdMviK_UI);
    gs->GetArch3secLst(ltg1).SetSetupStr(0, "U1;Spannung");
    gs->Set3SecBasic("a_c3s_0");
    // The text is dropped; the call is made so that the station has already issued its first query
    // before a row arrives.
    gs->GetSQLOnlineCmd();
    gs->SetOnlDT(5, now);
    // Unlike the SQL error above, these calls pass false and are only counted, so the display
    // stays on for all 40.
    for (int i = 0; i < 40; ++i) gs->IncOnlineError(false);
    EXPECT_NE(gs->GetSQLOnlineCmd().find("ID>5"), std::string::npos);
    gs->IncOnlineError(false);
    EXPECT_NE(gs->GetSQLOnlineCmd().find("LIMIT 30"), std::string::npos);
    // The restart also cleared the counter, so another 41 errors are needed before the next one.
    EXPECT_EQ(gs->OnlErrCount(), 0);

    // A table name that is no identifier gives no query.
    gs->Set3SecBasic("a_c3s_0; DROP TABLE x");
    // The table name stands unquoted in the SQL text, so it has to be a plain identifier before a
    // query is built from it.
    EXPECT_EQ(gs->GetSQLOnlineCmd(), "");
}

// The same message update is produced in two ways: as one text with literals, and as a text with
// its values handed over separately. Both must carry special characters unchanged.
TEST_F(DeskStation, MessageUpdateUsesLiteralsAndBoundValues)
{
    Connected(sdMviK_UI);
    TMsgExchange m;
    m.Short.BitNum = 5;
    m.Short.InUse = true;
    m.Short.ColNum = 3;
    // The text is spelled as UTF-8 bytes, so it does not depend on the source file's encoding. The
    // hex escape ends at r because r is no hex digit.
    m.Short.Design = "T\xC3\xBCr";
    m.MsgState = {"zu", "offen"};
    EXPECT_GE(gs->SetMsgExchange(m), 0);
    m.Short.Design = "T\xC3\xBCr";
    // The result is an index of 0 or more when the message was taken and -1 when an equal one is
    // already stored. The list keeps one entry either way.
    EXPECT_EQ(gs->SetMsgExchange(m), -1);
    ASSERT_EQ(gs->MsgLst().Count(), 1);
    // BitNum goes into the WHERE part with the station's identifier and is not written as a
    // column. The two state texts go to MsgPas and MsgAct in their order.
    EXPECT_EQ(gs->GetSqlMsgCmd(0, *SQLSyntax),
              "UPDATE mvmsgsetup SET MsgVisi='1',MsgOnLn='0',MsgCol=3,MsgTxt='T\xC3\xBCr',MsgPas='zu',"
              "MsgAct='offen' WHERE Stat='a' && BinNum=5");
    m.Short.Design = "it's";
    gs->SetMsgExchange(m);
    // A bare 'it's' would end the literal after "it". The expected form comes from the syntax
    // object itself, because escaping depends on the database.
    EXPECT_NE(gs->GetSqlMsgCmd(0, *SQLSyntax).find("MsgTxt=" + SQLSyntax->QuotedStr("it's")), std::string::npos);
    EXPECT_EQ(gs->GetSqlMsgCmd(0, *SQLSyntax).find("'it's'"), std::string::npos);
    std::vector<std::string> vals;
    EXPECT_EQ(gs->GetSqlMsgBound(0, *SQLSyntax, vals).find("it's"), std::string::npos);
    // The values follow the column order of the update: MsgVisi, MsgOnLn, MsgCol, then MsgTxt at
    // index 3. Here the apostrophe needs no escaping.
    EXPECT_EQ(vals[3], "it's");
    EXPECT_EQ(gs->GetSqlMsgCmd(7, *SQLSyntax), "");
}

// Checks both edges of the time-out, its colour and counter, and a station without a table to
// supervise.
TEST_F(DeskStation, TimeOutAtTheMinuteLimit)
{
    Connected(sdMviK_UI, 15);
    gs->Set10mBasic("a_c10m_0", mv_10m_1, mviI2);
    // 15 minutes are 900 seconds: an age of 900 is still in time and 901 is not. At -901 the table
    // is ahead of the clock by more than the limit, which counts as a time-out too.
    const struct { int64_t age; bool out; } cases[] = {{900, false}, {901, true}, {-901, true}, {0, false}};
    for (const auto& c : cases) {
        gs->SetLast10mAccess(now - c.age * CNanoPerSec);
        EXPECT_EQ(gs->IsTimeOut(), c.out) << c.age;
        EXPECT_EQ(gs->OSMColor(), c.out ? TColor(139) : clLime) << c.age;
    }
    gs->SetLast10mAccess(now - 1000 * CNanoPerSec);
    gs->SetLast10mAccess(now - 1000 * CNanoPerSec);
    // The loop ended on age 0, which is in time and clears the counter. The two late times after
    // it therefore give 2, not 4.
    EXPECT_EQ(gs->TimeOutCount(), 2);
    EXPECT_EQ(gs->Last10mAccess(), now - 1000 * CNanoPerSec);
    EXPECT_EQ(gs->GetAccessSign(), '-');

    TMvGraphStationData none;
    none.NowNovaTS = [this] { return now; };
    TOtherRec o = MakeCOtherRec();
    o.DeviceTyp = sdCSV;
    none.SetOtherRec(o);
    TBasicRec b;
    b.TOut10min = 15;
    none.SetBasicRec(b);
    none.SetNewStruc(true);
    none.SetSQLAppConn("db", true);
    // The access time equals the clock, so age cannot be the cause of the time-out expected next.
    none.SetLast10mAccess(now);
    EXPECT_TRUE(none.IsTimeOut());  // no 10-minute table
}

// The event table's name is derived from the 10-minute table's, and the virtual tables of a setup
// are edited as a comma list.
TEST_F(DeskStation, EventTableAndVirtualTables)
{
    Connected(sdMviK_UI);
    gs->Set10mBasic("A_C10M_0", mv_10m_1, mviI2);
    EXPECT_NE(gs->GetSQLEvtTbl(ltg1), "");
    // The 10-minute name was given in capitals, but the derived one is in lower case. Station
    // prefix and trailing number are kept, and only the class part between them changes.
    EXPECT_EQ(gs->GetSQLEvtTbl(ltg1).substr(0, 2), "a_");
    EXPECT_EQ(gs->GetSQLEvtTbl(ltg1).substr(gs->GetSQLEvtTbl(ltg1).size() - 2), "_0");
    // The part between prefix and number is no known class here, so no event table can be derived.
    gs->Set10mBasic("a_x_0", mv_10m_1, mviI2);
    EXPECT_EQ(gs->GetSQLEvtTbl(ltg1), "");

    // The last field is the list of virtual tables; the OFF in it is not a table and disappears at
    // the first edit.
    gs->GetArch3secLst(ltg1).SetSetupStr(0, "U1;;;;;0;1;1;0;0;100;Off;0;0;0;TabA,OFF,TabB");
    EXPECT_FALSE(gs->ExtendOnlVirtuSetup("U1", "TabB", ltg1, true));  // no online table yet
    gs->Set3SecBasic("a_c3s_0");
    EXPECT_TRUE(gs->ExtendOnlVirtuSetup("u1", "TabB", ltg1, true));
    // An added table goes to the front and is removed from its old place: TabA,OFF,TabB with TabB
    // added becomes TabB,TabA. The symbol is found regardless of case.
    EXPECT_EQ(gs->GetArch3secLst(ltg1).Items(0)->VirTbl, "TabB,TabA");
    EXPECT_TRUE(gs->ExtendOnlVirtuSetup("U1", "TabB", ltg1, false));
    EXPECT_EQ(gs->GetArch3secLst(ltg1).Items(0)->VirTbl, "TabA");
}

// The bar's value has no setup of its own: it comes in at the index after the last setup. Three
// setups use 0 to 2, so the bar is index 3.
TEST_F(DeskStation, OnlineBarAndLimits)
{
    Connected(sdMviK_UI);
    for (const char* s : {"U1;;;;;0;1;1;0;0;100;Both", "U2", "U3"}) gs->GetArch3secLst(ltg1).SetSetupStr(0, s);
    gs->Set3SecBasic("a_c3s_0");
    gs->SetOnline3D("U;1;Spannung;_;V;2;0;230;260");
    EXPECT_NE(gs->GetSQLOnlineCmd().find(",U as a3D"), std::string::npos);
    const auto& r = gs->Online3DRec();
    // The bounds are 0, 230 and 260, and the bar is longest at the middle one. 115 is half of 230
    // and gives 50; 245 is halfway from 230 to 260 and gives 50 again. From the upper bound on
    // nothing is left, so 300 gives 0.
    const struct { float v; int len; } cases[] = {{115, 50}, {245, 50}, {300, 0}, {0, 0}, {230, 100}};
    for (const auto& c : cases) {
        gs->SetOnlVal(3, c.v);
        EXPECT_EQ(r.BarLen, c.len) << c.v;
    }
    gs->SetOnlVal(3, 115);
    // At length 50 of 100 the colour lies halfway between the first two bar colours.
    EXPECT_EQ(r.BarCol, ColFromSteps(r.BarCols[0], r.BarCols[1], 100, 50));

    gs->SetOnlVal(0, 150);
    // 150 is above U1's upper limit of 100 and its alert is Both. The flag holds until
    // ResetExceedFlag is called.
    EXPECT_TRUE(gs->IsOnlineExceed());
    gs->ResetExceedFlag();
    EXPECT_FALSE(gs->IsOnlineExceed());

    // Equal bounds: a full bar instead of a division by zero.
    gs->SetOnline3D("U;1;Spannung;_;V;2;50;50;50");
    gs->SetOnlVal(3, 50);
    EXPECT_EQ(r.BarLen, 100);

    // A CSV station takes no bar value.
    Connected(sdCSV);
    gs->SetOnline3D("U;1;Spannung;_;V;2;0;230;260");
    gs->SetOnlVal(3, 115);
    EXPECT_EQ(gs->Online3DRec().BarLen, 0);
}

// Recorder alerts depend on the alert mask and the last acknowledged record, binary inputs on the
// difference between two states.
TEST_F(DeskStation, AlertsAndBinaryInputs)
{
    Connected(sdMviK_UI);
    gs->SetAltRecQuit(10);
    // The default mask holds alRecB only, so a reRECC record raises no alert. Its number is stored
    // all the same, as GetAltRecID shows.
    EXPECT_FALSE(gs->SetAlertRec(12, reRECC));  // not in the mask: nothing raised
    EXPECT_FALSE(gs->IsOneAlerted());
    EXPECT_EQ(gs->GetAltRecID(), 12);
    // False does not mean that nothing happened, since the station is alerted afterwards. The
    // result turns true further down, once alSound is in the mask.
    EXPECT_FALSE(gs->SetAlertRec(12, reRECB));
    EXPECT_TRUE(gs->IsOneAlerted());
    EXPECT_EQ(gs->OSMColor(), TColor(0x7280FA));
    gs->SetAltRecQuit(12);
    // Acknowledging record 12 leaves no open record, but the alert itself stays until
    // ResetAlertStatus.
    EXPECT_EQ(gs->GetAltRecID(), 0);
    EXPECT_TRUE(gs->IsOneAlerted());
    gs->ResetAlertStatus();
    EXPECT_FALSE(gs->IsOneAlerted());

    TOtherRec o = gs->OtherRec();
    o.AlertMsk |= AlertBit(alSound);
    gs->SetOtherRec(o);
    EXPECT_TRUE(gs->SetAlertRec(13, reRECB));

    // The first state is only the reference and reports no change.
    gs->SetBinMsgState({100, 0x0});
    gs->SetBinMsgState({100, 0x9});  // same time stamp: ignored
    EXPECT_EQ(gs->BinMsgChange(), 0u);
    EXPECT_EQ(gs->BinMsgState().State, 0u);
    gs->SetBinMsgState({200, 0x9});
    // 0x0 to 0x9 changes bits 0 and 3, and the message alert is raised.
    EXPECT_EQ(gs->BinMsgChange(), 0x9u);
    EXPECT_TRUE(gs->AlertViaAct() & AlertBit(alMsg));
    gs->SetBinMsgState({300, 0x0});
    // Going back from 0x9 to 0x0 reports the same two bits, so a falling input counts as a change
    // like a rising one.
    EXPECT_EQ(gs->BinMsgChange(), 0x9u);
}

// Covers the paced run-state query and the translation of its answer into stopped classes.
TEST_F(DeskStation, RunStateAlternatesAndMarksStoppedClasses)
{
    TOtherRec o = MakeCOtherRec();
    o.RunRecMsk = 1;
    gs->SetOtherRec(o);
    gs->SetBasicRec({});
    // Set after SetBasicRec, because that call chooses the variant by device and would replace
    // this one.
    gs->SetMvVirtuVer(mviU3);
    std::vector<bool> got;
    for (int i = 0; i < 4; ++i) got.push_back(gs->CheckRunRec());
    // With mviU3 every second call is due, starting with the first; with mviU2 below none of the
    // three is.
    EXPECT_EQ(got, (std::vector<bool>{true, false, true, false}));
    gs->SetMvVirtuVer(mviU2);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(gs->CheckRunRec());

    gs->SetMvVirtuVer(mviI2);
    // A clear bit means a stopped class, so a state of 0 marks every class of the variant. With
    // mviI2 those are bus bar 1's classes only; all bits set further down leave none.
    gs->SetLastRunRec(now, 0, false);
    const auto& st = gs->RunRec().ClsState;
    EXPECT_TRUE(st.Contains(mv_RecA_1) && st.Contains(mv_RecB_1) && st.Contains(mv_Evt_1));
    EXPECT_FALSE(st.Contains(mv_RecA_2) || st.Contains(mv_RecB_2) || st.Contains(mv_Evt_2));
    gs->SetLastRunRec(now, 0xFFFFFFFFu, false);
    EXPECT_TRUE(gs->RunRec().ClsState.Empty());
}

// Rows are told apart by their ID, not by their time: two rows with one time stamp are both kept.
TEST_F(DeskStation, RepeatedTimeStampKeepsOneHistoryRowEach)
{
    Connected(sdMviK_UI);
    gs->GetArch3secLst(ltg1).SetSetupStr(0, "U1");
    gs->Set3SecBasic("a_c3s_0");
    gs->GetSQLOnlineCmd();
    int popups = 0;
    // The callback refuses the pop-up, yet it is asked once for each row, and the refusal does not
    // keep the row out of the history.
    gs->OnMiniDispPopUp = [&](TMvGraphStationData&, bool) { ++popups; return false; };
    gs->SetOnlVal(0, 1);
    gs->SetOnlDT(1, now);
    gs->SetOnlVal(0, 2);
    gs->SetOnlDT(2, now);  // the same binary time stamp again
    EXPECT_EQ(gs->OnlNumber(), 2);
    EXPECT_EQ(gs->SQL3SecLst().Count(), 2);
    EXPECT_EQ(gs->SQL3secID(), 2);
    EXPECT_EQ(popups, 2);
    // Without the host's pop-up callback a row is still taken.
    gs->OnMiniDispPopUp = nullptr;
    gs->SetOnlDT(3, now);
    EXPECT_EQ(gs->OnlNumber(), 3);
}

// Virtual setups come from parallel comma lists, one key for each property. Each list has to reach
// its own property even when a key is missing or an entry is empty.
TEST_F(DeskStation, VirtualColumnsByNameAndNoDoubledSetups)
{
    mv::test::TempDir tmp;
    const std::string fn = tmp / "virt.ini";
    mv::test::WriteFile(fn, "[SECTION0]\nDEVICE=VirtuOnline\nVIRTENABLE=3\n"
                            "VirtStaSym=a:U1,b:U2\nVirtDisp=Nord,Sued\nVirtBasUnt=Kilo,\nVirtUnt=V,V\n"
                            "VirtAftPnt=2,3\nVirtColor=4,5\nVirtLimLow=1,2\nVirtLimUpp=300,400\n"
                            "OnlSym=U1\n");
    gs->OnDevIniNam = [&](TMvGraphStationData&) { return fn; };
    // Read twice, because the second read must replace the setups of the first and not append to
    // them.
    for (int i = 0; i < 2; ++i) {
        gs->SetFromDev(true);
        gs->SetBasicRec({});
    }
    EXPECT_EQ(gs->OtherRec().VirDisp, diCurve);
    auto& v = gs->VirSetupLst();
    ASSERT_EQ(v.Count(), 2);
    const auto* s = v.Items(0);
    EXPECT_EQ(s->Symb, "a:U1");
    EXPECT_EQ(s->Disp, "Nord");
    // The section has no key for the group, so the group falls back to the symbol.
    EXPECT_EQ(s->Grp, "a:U1");   // the base unit does not shift into the group
    EXPECT_EQ(s->AutBas, "Kilo");
    EXPECT_EQ(s->Unt, "V");
    EXPECT_EQ(s->DecPnt, ap2);
    EXPECT_EQ(s->ColNum, 4);
    EXPECT_FLOAT_EQ(s->UppLim, 300);
    EXPECT_EQ(gs->GetArch3secLst(ltg1).Count(), 1);  // read twice, held once
}

// A setup can belong to several virtual tables. Get10mVirtuSetup collects the setups of one table
// into a list owned by the caller.
TEST_F(DeskStation, VirtualSetupsOfOneTable)
{
    Connected(sdMviK_UI);
    auto& l = gs->GetArch10mLst(ltg1);
    // P belongs to TabA and TabB, Q to TabB alone, so asking for TabB must find both. The request
    // spells it tabb, as names are compared without case.
    l.SetSetupStr(0, "P;Wirk;;;;0;1;1;0;0;100;TabA,TabB");
    l.SetSetupStr(1, "Q;Blind;;;;0;1;1;0;0;100;TabB");
    TValSetupLst out;
    gs->Get10mVirtuSetup(out, "tabb", ltg1);
    EXPECT_EQ(out.Count(), 0);  // no 10-minute table yet
    gs->Set10mBasic("a_c10m_0", mv_10m_1, mviI2);
    gs->Get10mVirtuSetup(out, "tabb", ltg1);
    EXPECT_EQ(out.Count(), 2);
    gs->Get10mVirtuSetup(out, "tabb", ltg1);
    EXPECT_EQ(out.Count(), 2);  // keys already there are not added twice
    TValSetupLst all;
    gs->Get10mVirtuSetup(all, "", ltg1);
    EXPECT_EQ(all.Count(), 2);
    EXPECT_TRUE(gs->Extend10mVirtuSetup("q", "TabC", ltg1, true));
    // As with the online setups, the new table is put in front: TabB becomes TabC,TabB.
    EXPECT_EQ(l.Items(1)->VirTbl, "TabC,TabB");
}

// Indexes past the end give defaults instead of failing, so callers can ask without checking the
// count first.
TEST_F(DeskStation, SetupCountsAndOutOfRangeDefaults)
{
    Connected(sdMviK_UI);
    auto& l = gs->GetArch3secLst(ltg1);
    l.SetSetupStr(0, "S;Summe");
    l.SetSetupStr(0, "U1");
    gs->Set3SecBasic("a_c3s_0");
    gs->GetSQLOnlineCmd();
    gs->SetOnlVal(0, 42);
    // The setup is found by its display text Summe, regardless of case, and not by its symbol S.
    EXPECT_FLOAT_EQ(gs->GetSumValue("SUMME"), 42);
    EXPECT_FLOAT_EQ(gs->GetSumValue("U1"), 0);
    // Two setups use the indexes 0 and 1, so 2 is the first one outside and gets the fallback
    // colour.
    EXPECT_EQ(gs->GetOnlSetupCol(2), TColor(0x7280FA));
    EXPECT_EQ(gs->GetMsgSetup(0), nullptr);
    EXPECT_EQ(gs->GetMsgExchange(3).Short.BitNum, 0);
    gs->SetQuitRec(9);
    EXPECT_FALSE(gs->IsOneAlerted());
    EXPECT_EQ(gs->GetAltRecID(), 9);  // raised without an alert
    gs->SetOnlCount(5);
    // After SetOnlCount(5) the earlier setups are gone, and the station no longer counts as
    // online.
    EXPECT_EQ(gs->GetOnlSetupCnt(), 0);
    EXPECT_FALSE(gs->AreYouOnline());
}

namespace {
// Counts the summary repaints the painted tile would make.
struct DeskStationSummaryProbe : TMvGraphStationData {
    int summaries = 0;
    // Set freely by a test and returned as the paint generation, so the repaint count in the
    // diagnostic text is predictable.
    int32_t gen = 0;
    void GroupSummaryChanged() override { ++summaries; }
    int32_t PaintGeneration() const override { return gen; }
};
}  // namespace

TEST_F(DeskStation, SummaryPointsTakeOneCoordinatePerCall)
{
    DeskStationSummaryProbe p;
    TOtherRec o = MakeCOtherRec();
    o.IDName = "a";
    p.SetOtherRec(o);
    p.GetArch3secLst(ltg1).SetSetupStr(0, "U1");
    EXPECT_FALSE(p.SetOnlPoint(ltg1, 0, {0, 40}));  // no online table yet
    p.Set3SecBasic("a_c3s_0");
    // A positive X is taken and Y ignored; Y counts only when X is 0. So {25, 60} after {0, 40}
    // gives {25, 40}. Negative values change nothing, but the call still succeeds.
    const struct { TPoint xy; TPoint want; } cases[] = {
        {{0, 40}, {0, 40}}, {{25, 60}, {25, 40}}, {{-3, 0}, {25, 40}}, {{0, -1}, {25, 40}}};
    for (const auto& c : cases) {
        EXPECT_TRUE(p.SetOnlPoint(ltg1, 0, c.xy));
        EXPECT_EQ(p.GetArch3secLst(ltg1).Items(0)->OutXY.X, c.want.X) << c.xy.X << "," << c.xy.Y;
        EXPECT_EQ(p.GetArch3secLst(ltg1).Items(0)->OutXY.Y, c.want.Y) << c.xy.X << "," << c.xy.Y;
    }
    // All four calls asked for a repaint, including the two that moved nothing. The rejected calls
    // below add none.
    EXPECT_EQ(p.summaries, 4);
    EXPECT_FALSE(p.SetOnlPoint(ltg1, 1, {5, 5}));   // index = count
    EXPECT_FALSE(p.SetOnlPoint(ltg1, -1, {5, 5}));
    EXPECT_FALSE(p.SetOnlPoint(ltg2, 0, {5, 5}));   // bus bar 2 has no table
    EXPECT_EQ(p.summaries, 4);

    TMsgExchange m;
    m.Short.BitNum = 2;
    p.SetMsgExchange(m);
    EXPECT_TRUE(p.SetMsgPoint(0, {0, 12}));
    EXPECT_EQ(p.GetMsgSetup(0)->OutXY.Y, 12);
    EXPECT_EQ(p.GetMsgSetup(0)->OutXY.X, 0);
    EXPECT_FALSE(p.SetMsgPoint(1, {3, 3}));
    // Only the one successful SetMsgPoint was added; neither SetMsgExchange nor the rejected index
    // asks for a repaint.
    EXPECT_EQ(p.summaries, 5);
}

// StatusToGrid fills twelve fixed lines for a station. Some depend on the device and some are left
// as they were, so lines are filled beforehand to show which ones it does not touch.
TEST_F(DeskStation, StatusGridRowsByDevice)
{
    FGlobal.HostNam = "pc1";
    TOtherRec o = MakeCOtherRec();
    o.DeviceTyp = sdMviK_UU;
    o.IDName = "a";
    o.Host = "router";
    o.Port = 1702;
    gs->SetOtherRec(o);
    TBasicRec b;
    b.Idx = 3;
    b.Caption = "Nord";
    b.Comment = "Trafo 2";
    b.Posi = {-5, 10, 95, 60};
    gs->SetBasicRec(b);
    gs->SetDialRec({true, "0815", "ATX"});
    gs->SetNewStruc(true);
    gs->SetSQLAppConn("db", true);
    // The names are built from the class short names so that each table is assigned to its own bus
    // bar by its class.
    gs->Set3SecBasic("pa_u2" + GeneClsShortName(mv_3s_1, hwMvUU) + "_00001");
    gs->Set3SecBasic("pa_u2" + GeneClsShortName(mv_3s_2, hwMvUU) + "_00001");
    ASSERT_NE(gs->GetSQL3secTbl(ltg1), "");
    ASSERT_NE(gs->GetSQL3secTbl(ltg2), "");
    gs->Set10mBasic("a_c10m_0", mv_10m_1, mviU2);

    std::vector<TDeskGridLine> rr(12);
    rr[9].Text = "kept";
    // An entry is a text of name, address and optional destination port, paired with the local
    // port. The station uses port 1702, so the second entry applies.
    const std::vector<TDeskConnEntry> pl = {{"x;10.1.1.1", 1701}, {"gw;10.2.2.2;8100", 1702}};
    gs->StatusToGrid(4, rr, pl);
    EXPECT_EQ(rr[0].Text, "No=4 [ID=3]");
    EXPECT_EQ(rr[1].Text, "MviK_UU");
    EXPECT_EQ(rr[1].Col, *FGlobal.GetColAsPtr(int32_t(sdMviK_UU)));
    EXPECT_EQ(rr[3].Text, "a:Nord");
    EXPECT_EQ(rr[4].Text, "Trafo 2");
    EXPECT_EQ(rr[5].Text, ForwardMviK(1702, 8100, "router", "10.2.2.2"));
    EXPECT_EQ(rr[5].Col, *FGlobal.GetColAsPtr(0));
    EXPECT_EQ(rr[6].Text, "0815");
    EXPECT_EQ(rr[7].Text, gs->GetSQL3secTbl(ltg1) + "/" + gs->GetSQL3secTbl(ltg2));
    EXPECT_EQ(rr[8].Text, "a_c10m_0");
    EXPECT_EQ(rr[9].Text, "kept");
    // Left and top, then width and height: 95 - (-5) = 100 and 60 - 10 = 50. The grid shows the
    // record's own -5, although GetBasicRec gives the position clamped to 0.
    EXPECT_EQ(rr[10].Text, "-5;10 - 100;50");
    EXPECT_EQ(rr[11].Text, GetAlignNam(alNone));

    // No entry of the port: the host itself; a missing destination port takes 8000.
    gs->StatusToGrid(4, rr, {{"x;10.1.1.1", 1701}});
    EXPECT_EQ(rr[5].Text, "router");
    gs->StatusToGrid(4, rr, {{"x;10.1.1.1", 1702}});
    EXPECT_EQ(rr[5].Text, ForwardMviK(1702, 8000, "router", "10.1.1.1"));

    // Nova: its own path and the table of the current query, line 6 kept; CSV: "-" and 7, 8 kept.
    o.DeviceTyp = sdMvNova;
    gs->SetOtherRec(o);
    std::vector<TDeskGridLine> nv(3);  // too short: the lines are added
    nv[2].Text = "fw";
    gs->StatusToGrid(1, nv, {});
    // Checked with ASSERT because the lines below index up to 6 in a list that started with three.
    ASSERT_EQ(nv.size(), 12u);
    EXPECT_EQ(nv[5].Text, ForwardNova(1702, GetIPCommuNam(o.TcpMode), "router"));
    EXPECT_EQ(nv[6].Text, "");
    o.DeviceTyp = sdCSV;
    gs->SetOtherRec(o);
    std::vector<TDeskGridLine> cs(12);
    cs[7].Text = cs[8].Text = "prev";
    gs->StatusToGrid(1, cs, pl);
    EXPECT_EQ(cs[5].Text, "-");
    EXPECT_EQ(cs[6].Text, "-");
    EXPECT_EQ(cs[7].Text, "prev");
    EXPECT_EQ(cs[8].Text, "prev");
}

// Six lines describe the time-out supervision of one station, first without a 10-minute table and
// then with one.
TEST_F(DeskStation, TimeOutGridRows)
{
    Connected(sdMviK_UI, 15);
    std::vector<TDeskGridLine> rr(6);
    gs->GetTmOutStr(2, rr);
    EXPECT_EQ(rr[0].Text, "2. MviK_UI - a:");
    EXPECT_EQ(rr[1].Text, "1701");
    EXPECT_EQ(rr[2].Text, "");
    EXPECT_EQ(rr[3].Text, "15");
    EXPECT_EQ(rr[4].Text, "-");
    EXPECT_EQ(rr[5].Text, "-");
    // Without a table there is no verdict, so the line gets no colour at all rather than that of a
    // passed check.
    EXPECT_FALSE(rr[5].Col.has_value());

    gs->Set10mBasic("a_c10m_0", mv_10m_1, mviI2);
    gs->SetLast10mAccess(now - 1000 * CNanoPerSec);
    gs->GetTmOutStr(2, rr);
    EXPECT_EQ(rr[2].Text, "a_c10m_0");
    // 1000 seconds are 1000000 milliseconds, and the minus marks a time behind the clock. The
    // limit is 900 seconds, so the next line says True.
    EXPECT_EQ(rr[4].Text, "-" + MilliSecToDuration(1000000));
    EXPECT_EQ(rr[5].Text, "True");
    EXPECT_EQ(rr[5].Col, FGlobal.GetColorChange(true));
    gs->SetLast10mAccess(now + 30 * CNanoPerSec);  // ahead of the clock
    gs->GetTmOutStr(2, rr);
    EXPECT_EQ(rr[4].Text, "+" + MilliSecToDuration(30000));
    EXPECT_EQ(rr[5].Text, "False");
    EXPECT_EQ(rr[5].Col, FGlobal.GetColorChange(false));
}

// Checks texts that combine counters, the clock and the paint generation.
TEST_F(DeskStation, DiagnosticAndDisplayTexts)
{
    DeskStationSummaryProbe p;
    p.NowNovaTS = [this] { return now; };
    TOtherRec o = MakeCOtherRec();
    o.IDName = "a";
    p.SetOtherRec(o);
    p.SetAltRecQuit(10);
    p.SetAlertRec(12, reRECB);
    // The repaint is noted before the clock moves on by 5 seconds, which gives the 5sec in the
    // text.
    p.NoteRepaint();
    p.gen = 7;
    now += 5 * CNanoPerSec;
    // Each pair is the last acknowledged number, the latest one and whether an alert stands: 10<12
    // True for the recorder, 0<0 False for events.
    EXPECT_EQ(p.GetAltInfo(), "RecorderAlert=10<12 True & EventAlert=0<0 False Repaint:7/5sec");

    p.SetOnlDT(1, 1700000000LL * CNanoPerSec + 123 * 1000000);
    // 123 * 1000000 nanoseconds are 123 milliseconds, which form the last three characters.
    EXPECT_EQ(p.GetDTLast3sec().substr(p.GetDTLast3sec().size() - 3), "123");
    p.SetOnline3D("U;1;Spannung;_;V;2;0;230;260");
    // rfind with position 0 tests for a prefix only; what follows the bracket is left open.
    EXPECT_EQ(p.GetOnline3DDisp().rfind("Spannung [", 0), 0u);
}

TEST_F(DeskStation, ServerStatusColoursProgramSetupAndFlagging)
{
    Connected(sdMviK_UI);
    const int before = gs->ChangeCount();
    // Status reports are matched by port. The station has the default 1701, so this one neither
    // changes its state nor counts as a change.
    gs->SetRSSvrStatus(1800, TComStateSet{rsOnRedu});  // another station's port
    EXPECT_TRUE(gs->RunStateSet().Empty());
    EXPECT_EQ(gs->ChangeCount(), before);
    gs->SetRSSvrStatus(1701, TComStateSet{rsOnRedu});
    EXPECT_TRUE(gs->RunStateSet().Contains(rsOnRedu));
    EXPECT_GT(gs->ChangeCount(), before);

    gs->SetAlertColor(alLimLow, 0x010203);
    gs->SetAlertColor(alLimUpp, 0x040506);
    gs->SetAlertColor(alTmOut, 0x070809);
    // Limit colours are passed on to bus bar 1's list; bus bar 2's list does not take the new one.
    EXPECT_EQ(gs->GetArch3secLst(ltg1).FColLow, TColor(0x010203));
    EXPECT_EQ(gs->GetArch3secLst(ltg1).FColUpp, TColor(0x040506));
    EXPECT_NE(gs->GetArch3secLst(ltg2).FColLow, TColor(0x010203));
    EXPECT_EQ(gs->AlertCol(alTmOut), TColor(0x070809));

    // The flag is kept only for devices with archive data: CSV and Tornet stay false even when
    // true is passed. The last row shows that false is taken as well.
    const struct { TSupDevice d; bool val, want; } cases[] = {
        {sdMviK_UI, true, true},      {sdMvNova, true, true},   {sdModBus, true, true},
        {sdVirtuArchive, true, true}, {sdVirtuOnline, true, true}, {sdCSV, true, false},
        {sdTornet, true, false},      {sdMviK_UU, false, false}};
    for (const auto& c : cases) {
        TOtherRec o = MakeCOtherRec();
        o.DeviceTyp = c.d;
        gs->SetOtherRec(o);
        gs->SetProgramSetup(c.val);
        EXPECT_EQ(gs->ArchData(), c.want) << GetSupDeviceNam(c.d);
    }

    TLastFlagInfo f;
    f.DT = 45000.5;
    f.Flag = TMvNovaFlagSet{flNovaErrFrq};
    gs->SetFlagging(ltg2, f);
    EXPECT_EQ(gs->FlagInfo(ltg2).DT, 45000.5);
    EXPECT_TRUE(gs->FlagInfo(ltg2).Flag.Contains(flNovaErrFrq));
    EXPECT_TRUE(gs->FlagInfo(ltg1).Flag.Empty());
}

TEST_F(DeskStation, NewTileDefaultsBoundsAndStationType)
{
    // Built directly rather than through the fixture, so that the constructor's own values are
    // seen before any record is set.
    TMvGraphStationData t;
    EXPECT_EQ(t.OSMColor(), clLime);
    EXPECT_EQ(t.AlertCol(alTmOut), FGlobal.GetColorRed());
    EXPECT_EQ(t.AlertCol(alNoData), clYellow);
    EXPECT_EQ(t.AlertCol(alViolBG), TColor(0x7280FA));
    EXPECT_EQ(t.AlertCol(alLimLow), FGlobal.GetColorList(0));
    EXPECT_EQ(t.AlertCol(alLimUpp), FGlobal.GetColorRed());
    EXPECT_EQ(t.SQL3SecLst().Count(), 0);
    EXPECT_EQ(t.OtherRec().BtnTxt[ltg1], "");  // the captions come with the host's record
    EXPECT_EQ(COtherRec.Host, "LocalHost");
    EXPECT_EQ(COtherRec.Port, 1701);
    EXPECT_EQ(COtherRec.AlertMsk, AlertBit(alRecB));
    EXPECT_EQ(COtherRec.BtnTxt[ltg2], "Menu");

    // The record read back carries the current bounds: clamped at 0, the size kept.
    TBasicRec b;
    b.Posi = {-5, 10, 95, 60};
    t.SetBasicRec(b);
    // Left -5 is clamped to 0 and the width of 100 is kept, so Right becomes 100 instead of 95.
    EXPECT_EQ(t.GetBasicRec().Posi.Left, 0);
    EXPECT_EQ(t.GetBasicRec().Posi.Right, 100);
    EXPECT_EQ(t.GetBasicRec().Posi.Top, 10);
    b.Posi = {20, 30, 20, 30};  // no size: the current one stays
    t.SetBasicRec(b);
    // The rectangle has no size, so the earlier 100 by 50 stays: 20 + 100 = 120 and 30 + 50 = 80.
    EXPECT_EQ(t.GetBasicRec().Posi.Right, 120);
    EXPECT_EQ(t.GetBasicRec().Posi.Bottom, 80);

    // Several devices share a station type: sdMviKE counts as Nova, while off and virtual stations
    // take the default type.
    const struct { TSupDevice d; TStationType st; } cases[] = {
        {sdOff, stMvDef},   {sdMviK_UU, stMvDef}, {sdMviKE, stNova},         {sdRegulon, stRegulon},
        {sdModBus, stModBus}, {sdCSV, stCSV},     {sdTornet, stMobile},      {sdComtrade, stComtrade},
        {sdVirtuArchive, stMvDef}};
    for (const auto& c : cases) {
        TOtherRec o = MakeCOtherRec();
        o.DeviceTyp = c.d;
        t.SetOtherRec(o);
        EXPECT_EQ(t.GetStationType(), c.st) << GetSupDeviceNam(c.d);
    }
}

// A Nova online table claims bus bar 1's place. A table already there is moved to bus bar 2 and
// not lost.
TEST_F(DeskStation, NovaOnlineTableMovesTheOldOneToBusBar2)
{
    TOtherRec o = MakeCOtherRec();
    o.DeviceTyp = sdMvNova;
    o.IDName = "a";
    o.OnlDisp = diAlphaLtg2;
    gs->SetOtherRec(o);
    gs->SetNewStruc(true);
    gs->SetSQLAppConn("db", true);
    const std::string nova = "pa_s1" + std::string(CMvClsID[vn_Onl]) + "_00001";
    TTblTypeInfo ty{};
    // Makes sure the composed name is recognised as a Nova online table; otherwise the later
    // checks would fail for another reason.
    ASSERT_EQ(AnalyseTblName(nova, ty).Cls, vn_Onl);
    gs->Set3SecBasic("t1");
    gs->Set3SecBasic(nova);
    EXPECT_EQ(gs->GetSQL3secTbl(ltg1), nova);
    EXPECT_EQ(gs->GetSQL3secTbl(ltg2), "t1");
    // A Nova station shows bus bar 1's setups whichever table it reads.
    EXPECT_EQ(gs->GetOnlineTbl(), "t1");
    o.OnlDisp = diCurve;
    gs->SetOtherRec(o);
    EXPECT_EQ(gs->GetOnlineTbl(), nova);
    o.OnlDisp = diAlphaSum;
    gs->SetOtherRec(o);
    EXPECT_EQ(gs->GetOnlineTbl(), "");
}

// For every closed row the station asks the host whether it may pop up, passing whether a
// violation stands. It enlarges only if both agree.
TEST_F(DeskStation, StatusMiniTileEnlargesOnAViolationWhileAllowed)
{
    TOtherRec o = MakeCOtherRec();
    o.IDName = "a";
    o.OnlDisp = diAlphaLtg1;
    o.MiniDisp = miniStatus;
    gs->SetOtherRec(o);
    TBasicRec b;
    b.Posi = {10, 10, 110, 60};
    gs->SetBasicRec(b);
    gs->SetExtendable(true);
    gs->GetArch3secLst(ltg1).SetSetupStr(0, "U1;;;;;0;1;1;0;0;100;Both");
    gs->Set3SecBasic("a_c3s_0");
    gs->GetSQLOnlineCmd();
    bool allow = true;
    std::vector<bool> asked;
    // Records the violation flag of each question; the answer comes from allow, which the test
    // changes later.
    gs->OnMiniDispPopUp = [&](TMvGraphStationData&, bool IsPopUp) {
        asked.push_back(IsPopUp);
        return allow;
    };
    const auto size = [&] { return std::pair(gs->CurBounds().Right - gs->CurBounds().Left, gs->CurBounds().Bottom - gs->CurBounds().Top); };

    gs->SetOnlVal(0, 50);
    gs->SetOnlDT(1, now);
    EXPECT_FALSE(gs->IsExtended());
    gs->SetOnlVal(0, 150);  // above the upper limit
    gs->SetOnlDT(2, now);
    EXPECT_TRUE(gs->IsExtended());
    // The tile was 100 by 50, so both sides grew by a factor of 2.5.
    EXPECT_EQ(size(), std::pair(250, 125));
    gs->SetOnlVal(0, 50);  // back in range, but the violation stays until reset
    gs->SetOnlDT(3, now);
    EXPECT_TRUE(gs->IsExtended());
    gs->ResetExceedFlag();
    gs->SetOnlDT(4, now);
    EXPECT_FALSE(gs->IsExtended());
    EXPECT_EQ(size(), std::pair(100, 50));
    // One question for each of the four rows. The third is still true because the value was back
    // in range but the flag had not been reset.
    EXPECT_EQ(asked, (std::vector<bool>{false, true, true, false}));

    allow = false;  // the host refuses the pop-up
    gs->SetOnlVal(0, 150);
    gs->SetOnlDT(5, now);
    EXPECT_FALSE(gs->IsExtended());
}

// First the variant chosen by device, then a desk just built, which must not fetch setups or keep
// old table names on connecting.
TEST_F(DeskStation, VariantByDeviceAndANewDeskAsksNoSetups)
{
    const struct { TSupDevice d; TVirtuVer vv; } cases[] = {
        {sdMvNova, mviS1}, {sdMviKE, mviS1}, {sdCSV, mviI2}, {sdMviK_UI, mviI2}, {sdMviK_UU, mviU2}};
    for (const auto& c : cases) {
        TOtherRec o = MakeCOtherRec();
        o.DeviceTyp = c.d;
        gs->SetOtherRec(o);
        gs->SetBasicRec({});
        EXPECT_EQ(gs->MvVirtuVer(), c.vv) << GetSupDeviceNam(c.d);
    }

    int asked = 0;
    gs->OnSetupFromAck = [&](TMvGraphStationData&, TStringList&, const std::string&, const std::string&,
                             const std::string&, const std::string&) { ++asked; };
    // Both tables are named before the connect, so the checks below show that connecting clears
    // them.
    gs->Set3SecBasic("a_c3s_0");
    gs->Set10mBasic("a_c10m_0", mv_10m_1, mviU2);
    gs->SetNewStruc(true);
    gs->SetSQLAppConn("db", true);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(gs->GetSQL3secTbl(ltg1), "");
    EXPECT_EQ(gs->GetSQL10mTbl(ltg1), "");
    EXPECT_EQ(gs->GetSQLEvtTbl(ltg1), "");
    EXPECT_TRUE(gs->IsSQLActive());
}
