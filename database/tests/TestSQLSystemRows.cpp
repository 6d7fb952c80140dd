// The statements on the system tables: data-table directory and station rows, events, GPS and
// recorder links, status log and acknowledgements, operator setup, file store and configuration
// rows, in the MySQL form and where the server dialects differ.
#include "SQLRecords.h"
#include "SQLunit.h"
#include "support/MvSQLCases.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace mv;
using mv::test::ExpectCases;

namespace {

// Stamps count nanoseconds, so this is one second. The odd 5 and 7 nanoseconds in the UTC parts
// show that all 19 digits reach the statement: a double, exact to about 9.007e15, would lose them.
constexpr int64_t CSec = 1000000000LL;
// 2023-11-14 22:13:20 and 23:13:20 as local stamps, with UTC an hour earlier
const TMvTimeStamp CTS1{1700000000 * CSec, 1699996400 * CSec + 5};
const TMvTimeStamp CTS2{1700003600 * CSec, 1700000000 * CSec + 7};

// Fixes the global values that the statements pick up by themselves (host, program, user, time
// zone), so the expected texts do not depend on the machine that runs the tests.
class SQLSystemRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = FGlobal;
        // Local times are turned into UTC by this zone; the status log test expects two hours'
        // difference in summer.
        TM.SetZoneName("Europe/Berlin");
        // The quote shows up doubled wherever the host name is written, as 'host''1'.
        FGlobal.HostNam = "host'1";
        FGlobal.AppNam = "ProgramName15c";  // stored and matched as its first 12 characters
        // A letter outside ASCII: it is stored unchanged as a user name, whereas CheckEntry drops
        // such letters from log entries.
        FGlobal.WinUsr = "Jörg";
        FGlobal.UsrSelSetup = true;
        FGlobal.UniLoad = false;
    }
    void TearDown() override
    {
        // Field by field, not the whole record. A test that changes another global field has to
        // restore it here too.
        FGlobal.HostNam = FSaved.HostNam;
        FGlobal.AppNam = FSaved.AppNam;
        FGlobal.WinUsr = FSaved.WinUsr;
        FGlobal.UsrSelSetup = FSaved.UsrSelSetup;
        FGlobal.UniLoad = FSaved.UniLoad;
        TM.SetZoneName("");
    }
    // The statement with the present time's literal replaced by "NOW" (read before and after,
    // so a second that turns during the call does not matter).
    template <class F>
    std::string WithNow(const TSQLMySQL& d, F build)
    {
        // The literal is taken from the same dialect that builds the statement, as its form has to
        // match exactly. It includes the quotes, so Time='2023-...' turns into Time=NOW.
        const std::string before = d.DTToSQLStr(TM.Now());
        // Called exactly once, between the two readings of the clock.
        std::string s = build();
        const std::string after = d.DTToSQLStr(TM.Now());
        // Usually both literals are equal and the second pass finds nothing. The inner loop ends
        // because NOW does not contain the literal it replaces.
        for (const std::string& t : {before, after})
            for (size_t p; (p = s.find(t)) != std::string::npos;) s.replace(p, t.size(), "NOW");
        return s;
    }
    TSQLMySQL my;
    TSQLPostgre pg;
    TSQLCSV csv;

private:
    TGlobalInfo FSaved;
};

// Exactly as long as the hierarchy texts may be; the tests append one more character, which has to
// disappear.
const std::string C40(40, 'h');

} // namespace

// --- data-table directory and station updates ---

TEST_F(SQLSystemRows, DirectoryRowsInsertAndUpdate)
{
    // The same local times as in CTS1 and CTS2, for the overload that takes dates and passes its
    // UTC values separately.
    const TDateTime d1 = EncodeDateTime(2023, 11, 14, 22, 13, 20, 0), d2 = EncodeDateTime(2023, 11, 14, 23, 13, 20, 0);
    // The leading bool chooses between INSERT and UPDATE. Rounding is half away from zero: -0.125,
    // exact as a float, becomes -0.13 and not -0.12. MySQL starts with 0 for the ID, which its
    // auto_increment replaces by the next number; PostgreSQL would store a 0 as it is and so needs
    // DEFAULT. A backslash is an escape character in MySQL texts and is doubled there, while
    // PostgreSQL gets it single. In MviDataUpdLike the last bool selects LIKE with a trailing % or
    // an exact name.
    ExpectCases({
        // station and table in lower case, hierarchy cut to 40, UC to two decimals
        {my.MviDataUpdate(true, "PA_Tbl", "StatX", "G'1", C40 + "x", "F\\", "B", 230.456f, ls4Ltr, 10, 600, CTS1, CTS2,
                          "Adm", "Place with more than twenty"),
         "INSERT INTO mvidata VALUES(0, 'pa_tbl','statx','G''1','" + C40 +
             "','F\\\\','B',230.46,10,600,'2023-11-14 22:13:20','2023-11-14 23:13:20',1699996400000000005,"
             "1700000000000000007,'Adm','Place with more than',1)"},
        // the start, admin and place stay; the long text matches what the insert stored
        {my.MviDataUpdate(false, "PA_Tbl", "StatX", "G'1", C40 + "x", "F\\", "B", -0.125f, ls3Ltr, 11, 600, CTS1, CTS2,
                          "Adm", "Place"),
         "UPDATE mvidata SET Stat='statx',Grouping='G''1',Plant='" + C40 +
             "',Field='F\\\\',BusBar='B',UC=-0.13,StopDT='2023-11-14 23:13:20',StopTSUTC=1700000000000000007,"
             "RowNums=11,InteSec=600,LtrSys=0 WHERE TabName='pa_tbl'"},
        {my.MviDataUpdate("PA_Tbl", "StatX", 5, d1, d2, 17, 18),
         "UPDATE mvidata SET Stat='statx',RowNums=5,StartDT='2023-11-14 22:13:20',StopDT='2023-11-14 23:13:20',"
         "TSUTC=17,StopTSUTC=18 WHERE TabName='pa_tbl'"},
        {my.MviDataUpdLike("pa_", "S", "G", "P", "F", "B", 20000, ls3Ltr, true),
         "UPDATE mvidata SET Stat='s',Grouping='G',Plant='P',Field='F',BusBar='B',UC=20000,LtrSys=0 "
         "WHERE TabName LIKE 'pa_%'"},
        {my.MviDataUpdLike("PA_X", "S", "G", "P", "F", "B", 20000, ls3Ltr, false),
         "UPDATE mvidata SET Stat='s',Grouping='G',Plant='P',Field='F',BusBar='B',UC=20000,LtrSys=0 "
         "WHERE TabName='pa_x'"},
        {pg.MviDataUpdate(true, "T", "S", "G", "P", "F\\", "B", 1, ls3Ltr, 0, 0, CTS1, CTS2, "", "").substr(0, 63),
         "INSERT INTO mvidata VALUES(DEFAULT, 't','s','G','P','F\\','B',1,"},
    });
}

TEST_F(SQLSystemRows, MessageSetupKelvanoAndUserComments)
{
    // The two flags are written as the texts '1' and '0', and the symbol is cut to 10 characters.
    // The time window is open below and closed above: for 12:00:00, a recording at 11:59:59 is out
    // and one at 12:00:03 is in. UpdateUsrCmt gives an empty text for an empty list, because IN()
    // without a value is no valid SQL; callers must expect that and send nothing.
    ExpectCases({
        {my.MviMsgSetupUpdate(true, "StatX", 3, true, false, 255, "SymbolTooLong", "Txt'", "Pas", "Act"),
         "INSERT INTO mvmsgsetup VALUES(0, 'statx',3,'1','0',255,'SymbolTooL','Txt''','Pas','Act')"},
        {my.MviMsgSetupUpdate(false, "StatX", 3, false, true, -1, "SymbolTooLong", "Txt'", "Pas", "Act"),
         "UPDATE mvmsgsetup SET MsgVisi='0',MsgOnLn='1',MsgCol=-1, MsgSym='SymbolTooL',MsgTxt='Txt''',MsgPas='Pas',"
         "MsgAct='Act' WHERE Stat='statx' && BinNum=3"},
        // after DT - 1 s, at most DT + 3 s, A and B recordings only
        {my.UpdateKelvano("StatX", EncodeDateTime(2023, 11, 14, 12, 0, 0, 0), trKS1E_EX, 12.345f, 40),
         "UPDATE mvirecord SET Duration=40,Kelvano=1,Depth=12.35 WHERE Stat='statx' && Time>'2023-11-14 11:59:59' "
         "&& Time<='2023-11-14 12:00:03' && (RecTyp='RECA' || RecTyp='RECB')"},
        {pg.UpdateKelvano("S", EncodeDateTime(2023, 11, 14, 12, 0, 0, 0), trUnDef, 0, 0).substr(65),
         "AND Time>'2023-11-14 11:59:59' AND Time<='2023-11-14 12:00:03' AND (RecTyp='RECA' OR RecTyp='RECB')"},
        {my.UpdateUsrCmt(tyAllEvt, std::vector<int64_t>{1, 2, 3}, 2, reaPL, "it's"),
         "UPDATE dazudez SET Tagged=2,Cause='PL',Cmt='it''s' WHERE ID in(1,2,3)"},
        {my.UpdateUsrCmt(tyRecord, std::vector<int64_t>{9}, 0, rea__, ""),
         "UPDATE mvirecord SET Tagged=0,Cause='__',Cmt='' WHERE ID in(9)"},
        {my.UpdateUsrCmt(tyAllEvt, {}, 2, reaPL, "x"), ""},
    });
}

// --- events, GPS, recorder links ---

TEST_F(SQLSystemRows, EventRowsAndRecorderLinks)
{
    // Start and stop, each as local text followed by UTC nanoseconds, the order in which the event
    // rows hold them.
    const std::string ts = "'2023-11-14 22:13:20',1699996400000000005,'2023-11-14 23:13:20',1700000000000000007";
    // The station is cut to 20 characters and the symbol to 12. The dump variants give the bare
    // value list without INSERT, and the CSV dialect separates it by semicolons. For RECB the rate
    // is twice the frequency, rounded: 59.75 gives 119.5 and so 120, and -50 or 0 gives 0; RECA
    // keeps the 9999 handed in. The value 4000000000 lies above the signed 32-bit range and must
    // not turn negative. GetStatSelCommand puts the operator before or after the list, and gives
    // an empty text for no stations, so no operator is left dangling.
    ExpectCases({
        // whatever the arguments: 0 for STOPEvID, TAGGED and STATUS, "-" and "N"
        {my.GetInsAllEvt(CTS1, CTS2, "STAT_LONG_NAME_ABCDEFGH", "Dip_L1_Long_Sym", mviU2, 7, 230.456f, 0.5f, -1.25f,
                         reaU1),
         "INSERT INTO dazudez VALUES(0, " + ts +
             ",'stat_long_name_abcde','U2',7,0,'dip_l1_long_',230.46,0.5,-1.25,0,'U1','-','N',0)"},
        {my.GetInsAllEvtDump(CTS1, CTS2, "O'S", "Sym", mviU2, 7, 8, 9, 1, 2, 3, true, reaTP),
         "0, " + ts + ",'o''s','U2',7,8,'sym',1,2,3,0,'TP','-','Y',9"},
        {csv.GetInsAllEvtDump(CTS1, CTS2, "S", "Sym", mviU2, 7, 8, 9, 1, 2, 3, false, reaTP),
         "0; '2023-11-14 22:13:20';1699996400000000005;'2023-11-14 23:13:20';1700000000000000007;'s';'U2';7;8;'sym';"
         "1;2;3;0;'TP';'-';'N';9"},
        // the RMS recorder's rate is twice the frequency whatever was handed in
        {my.GetInsMviRecLink(CTS1, reRECB, "StatX", "PA_TBL", "Sym'", 12, 4000000000u, 1024, 9999, 230.456f, 50.0f, 0,
                             reaTP, "c'"),
         "INSERT INTO mvirecord VALUES(0, '2023-11-14 22:13:20',1699996400000000005,'RECB','statx',12,'Sym''',"
         "'pa_tbl',4000000000,1024,100,230.46,50,0,'TP','c''',0,0,0)"},
        // a frequency that is none gives no rate, not the rate of its opposite
        {my.GetInsMviRecLink(CTS1, reRECB, "S", "T", "a", 1, 2, 3, 9999, 0, -50.0f, 0, rea__, ""),
         "INSERT INTO mvirecord VALUES(0, '2023-11-14 22:13:20',1699996400000000005,'RECB','s',1,'a','t',2,3,0,0,-50,"
         "0,'__','',0,0,0)"},
        {my.GetInsMviRecLink(CTS1, reRECB, "S", "T", "a", 1, 2, 3, 9999, 0, 0.0f, 0, rea__, ""),
         "INSERT INTO mvirecord VALUES(0, '2023-11-14 22:13:20',1699996400000000005,'RECB','s',1,'a','t',2,3,0,0,0,"
         "0,'__','',0,0,0)"},
        {my.GetInsMviRecLink(CTS1, reRECB, "S", "T", "a", 1, 2, 3, 9999, 0, 59.75f, 0, rea__, ""),
         "INSERT INTO mvirecord VALUES(0, '2023-11-14 22:13:20',1699996400000000005,'RECB','s',1,'a','t',2,3,120,0,"
         "59.75,0,'__','',0,0,0)"},
        {my.GetInsMviRecLink(CTS1, reRECA, "S", "T", std::string(70, 's'), 1, 2, 3, 9999, 0, 50.0f, 0, rea__, ""),
         "INSERT INTO mvirecord VALUES(0, '2023-11-14 22:13:20',1699996400000000005,'RECA','s',1,'" +
             std::string(64, 's') + "','t',2,3,9999,0,50,0,'__','',0,0,0)"},
        {my.MviGPSUpdate(true, "StatX", "Straße 1'", 11.5, 48.25),
         "INSERT INTO mvgps VALUES(0, 'statx',11.5,48.25,'Straße 1''')"},
        // the station column is only compared
        {my.MviGPSUpdate(false, "StatX", "Straße 1'", 11.5, 48.25),
         "UPDATE mvgps SET Longi=11.5,Lati=48.25,Address='Straße 1''' WHERE Stat='statx'"},
        {my.GetReportGPSJoin(45),
         "SELECT t1.stat,t1.kw,t1.statType,t1.uc,t1.grouping,t1.plant,t1.field,t1.busbar,t2.stat,t2.longi,t2.lati,"
         "t2.address from mvenreport t1 inner join mvgps t2 on t1.stat=t2.stat where KW=45"},
        {my.GetAndInreleCause(), "&& Cause NOT IN('DT','PL')"},
        {pg.GetAndInreleCause(), "AND Cause NOT IN('DT','PL')"},
        {my.GetStatSelCommand(TStringList{"A'b", "CD"}, true), "&& LCase(Stat) in('a''b','cd') "},
        {my.GetStatSelCommand(TStringList{"A'b", "CD"}, false), " LCase(Stat) in('a''b','cd') &&"},
        {my.GetStatSelCommand(TStringList{}, true), ""},
    });
}

TEST_F(SQLSystemRows, StatusEvaluationConditions)
{
    // The lower bound is excluded and the upper one included, so evaluations of successive days
    // neither count an event at midnight twice nor miss it.
    const TDateTime d1 = EncodeDateTime(2023, 1, 1, 0, 0, 0, 0), d2 = EncodeDateTime(2023, 1, 2, 0, 0, 0, 0);
    // The casts give the list one pointer type; both dialects are used through TSQLMySQL.
    for (const TSQLMySQL* d : {static_cast<const TSQLMySQL*>(&my), static_cast<const TSQLMySQL*>(&pg)}) {
        // The mask text is taken from the dialect itself, so this test checks where it is placed
        // and not its number.
        const std::string flag = d->GetFlagMaskAnd(ls4Ltr, feDipSwell), a = d->OpAnd();
        // The alias case below drops the first character of flag and writes "(t1." in its place,
        // which works only if the text begins with the parenthesis and the column.
        ASSERT_TRUE(flag.starts_with("(Status & ")) << flag;
        ExpectCases({
            {d->GetWhereStatusEval(d1, d2, ls4Ltr, feDipSwell),
             "WHERE Time>'2023-01-01 00:00:00' " + a + " Time<='2023-01-02 00:00:00' " + a + " " + flag},
            {d->GetWhereStatusEval("t1.", d1, d2, ls4Ltr, feDipSwell),
             "WHERE t1.Time>'2023-01-01 00:00:00' " + a + " t1.Time<='2023-01-02 00:00:00' " + a + " (t1." +
                 flag.substr(1)},
        });
    }
}

// --- status log, life sign, acknowledgements ---

TEST_F(SQLSystemRows, StatusLogLinesAndEntryFilter)
{
    // 12:00 in Berlin is 10:00 UTC, which is the 1688205600 seconds in the expected rows.
    const TDateTime dt = EncodeDateTime(2023, 7, 1, 12, 0, 0, 0);  // summer: UTC two hours earlier
    // Longer than an entry may be, and made of a permitted letter, so the cut to 200 characters is
    // the one thing that shortens it.
    const std::string permitted300(300, 'a');
    // InsStatusLog passes its text through the entry filter first and the literal function
    // afterwards: a'b\c, a line break and d become ab\cd, and MySQL then doubles the backslash. An
    // empty or blank host name is replaced by the global one. QuitStatusByUser takes -1 for the
    // rows whose status is still 0 and another number for that single row; lgUsr writes status 2
    // and lgProg 1.
    ExpectCases({
        {TSQLMySQL::CheckEntry("it's \"quoted\"\r\nline"), "its quotedline"},
        // the literal function escapes the backslash; the entry keeps it single
        {TSQLMySQL::CheckEntry("C:\\dir [x]=1; a@b, (c)/d."), "C:\\dir [x]=1; a@b, (c)/d."},
        {TSQLMySQL::CheckEntry(permitted300), std::string(200, 'a')},
        {TSQLMySQL::CheckEntry("Größe"), "Gre"},
        {my.InsStatusLog(dt, "", "Station'X", "a'b\\c\nd", lsWarning, 123),
         "INSERT INTO mvoperdiary VALUES(0, '2023-07-01 12:00:00',1688205600000000000,0,'host''1','ProgramName1',"
         "'Jörg','station''x',4,123,'ab\\\\cd')"},
        {my.InsStatusLog(dt, "gateway", "S", "", lsDebug, 0),
         "INSERT INTO mvoperdiary VALUES(0, '2023-07-01 12:00:00',1688205600000000000,0,'gateway','ProgramName1',"
         "'Jörg','s',7,0,'')"},
        {pg.InsStatusLog(dt, " ", "S", "a\\b", lsDebug, 0),
         "INSERT INTO mvoperdiary VALUES(DEFAULT, '2023-07-01 12:00:00',1688205600000000000,0,'host''1',"
         "'ProgramName1','Jörg','s',7,0,'a\\b')"},
        {my.GetLifeSignMaxID(),
         "SELECT ID FROM mvoperdiary WHERE LCase(ProgName)='programname1' && MsgID=1000 ORDER BY ID DESC LIMIT 1"},
        {pg.GetLifeSignMaxID(),
         "SELECT ID FROM mvoperdiary WHERE LOWER(ProgName)='programname1' AND MsgID=1000 ORDER BY ID DESC LIMIT 1"},
        {my.QuitStatusByUser(-1, lgUsr), "UPDATE mvoperdiary SET ProgUser='Jörg',Status=2 WHERE Status=0"},
        {my.QuitStatusByUser(5, lgProg), "UPDATE mvoperdiary SET ProgUser='Jörg',Status=1 WHERE ID=5"},
        {my.QuitStatusByProg(99, "StatX"),
         "UPDATE mvoperdiary SET ProgUser='Jörg',Status=1 WHERE LCase(ProgName)='programname1' && Stat='statx'"},
    });
}

TEST_F(SQLSystemRows, LifeSignAndCleanUp)
{
    // the first life sign is a new row; later ones update it
    const std::string first = WithNow(my, [&] { return my.UpdLifeSign(-1, "", "alive"); });
    // The UTC value that follows NOW changes from run to run, so the statement is compared at its
    // beginning and its end.
    EXPECT_TRUE(first.starts_with("INSERT INTO mvoperdiary VALUES(0, NOW,")) << first;
    EXPECT_TRUE(first.ends_with(",0,'host''1','ProgramName1','Jörg','lifesign',7,1000,'alive')")) << first;
    // The update names the host anew and filters the entry like an insert, so the quotes around
    // alive are gone.
    const std::string next = WithNow(my, [&] { return my.UpdLifeSign(17, "gw", "still 'alive'"); });
    EXPECT_TRUE(next.starts_with("UPDATE mvoperdiary SET Time=NOW,TSUTC=")) << next;
    EXPECT_TRUE(next.ends_with(",HostName='gw',ProgUser='Jörg',Entry='still alive' WHERE ID=17")) << next;

    // A date counts in days, so this is midnight 30 days ago.
    const std::string cut = my.DTToSQLStr(DateOf(TM.Now()) - 30);
    // Messages 500 to 999 are kept whatever their age. The life sign with its 1000 falls under the
    // clean-up, but UpdLifeSign renews its time, so the row of a running program does not grow
    // old.
    EXPECT_EQ(my.DelStatusLog(), "DELETE FROM mvoperdiary WHERE LCase(ProgName)='programname1' && Time<" + cut +
                                     " &&(MsgID<500 || MsgID>=1000)");
    EXPECT_EQ(pg.DelStatusLog(), "DELETE FROM mvoperdiary WHERE LOWER(ProgName)='programname1' AND Time<" + cut +
                                     " AND(MsgID<500 OR MsgID>=1000)");
}

TEST_F(SQLSystemRows, AcknowledgementQueries)
{
    // The common beginning of most conditions. Column and value are both put in lower case, and
    // the program name is cut to 12 characters as it was when stored; without the cut,
    // ProgramName15c would find no row.
    const std::string hp = "LCase(HostName)='h' && LCase(ProgName)='programname1' && ";
    // An empty user or host drops its condition instead of comparing with an empty text. Without a
    // user several rows can match, so GetAckItemVal sorts the newest first. The number of
    // arguments decides how far DelAck reaches: three delete the user's rows in every context,
    // four those of a single context. ResetMessage does not use the global host name but always
    // 'morvane'.
    ExpectCases({
        {my.GetAckItemVal("H", "ProgramName15c", "", "Ctx"),
         "SELECT ItemVal FROM mvacknowledge WHERE " + hp + "LCase(Context)='ctx' ORDER BY Time DESC"},
        {my.GetAckItemVal("H", "ProgramName15c", "U'", "Ctx"),
         "SELECT ItemVal FROM mvacknowledge WHERE " + hp + "LCase(ProgUser)='u''' && LCase(Context)='ctx'"},
        {my.GetAckContextVal("", "P", "U"),
         "SELECT Context,ItemVal FROM mvacknowledge WHERE LCase(ProgName)='p' && LCase(ProgUser)='u' ORDER BY Context"},
        {my.GetAckContextVal("H", "P", "U"),
         "SELECT Context,ItemVal FROM mvacknowledge WHERE LCase(HostName)='h' && LCase(ProgName)='p' && "
         "LCase(ProgUser)='u' ORDER BY Context"},
        {my.GetAckRecords("H", "ProgramName15c", "U"),
         "SELECT * FROM mvacknowledge WHERE " + hp + "LCase(ProgUser)='u' ORDER BY Time"},
        {my.GetAckContextCnt("H", "ProgramName15c", "C"),
         "SELECT COUNT(*) FROM mvacknowledge WHERE " + hp + "LCase(Context)='c'"},
        {my.GetAckContextCnt("H", "ProgramName15c", "U", "C"),
         "SELECT COUNT(*) FROM mvacknowledge WHERE " + hp + "LCase(ProgUser)='u' && LCase(Context)='c'"},
        {my.DelAck("H", "ProgramName15c", "U"), "DELETE FROM mvacknowledge WHERE " + hp + "LCase(ProgUser)='u'"},
        {my.DelAck("H", "ProgramName15c", "U", "C"),
         "DELETE FROM mvacknowledge WHERE " + hp + "LCase(ProgUser)='u' && LCase(Context)='c'"},
        {WithNow(my, [&] { return my.ResetMessage("ProgramName15c"); }),
         "UPDATE mvacknowledge SET Time=NOW,ItemVal='0' WHERE LCase(HostName)='morvane' && "
         "LCase(ProgName)='programname1' && LCase(Context)='message'"},
        {pg.DelAck("H", "P", "U", "C"),
         "DELETE FROM mvacknowledge WHERE LOWER(HostName)='h' AND LOWER(ProgName)='p' AND LOWER(ProgUser)='u' AND "
         "LOWER(Context)='c'"},
    });
}

// --- operator setup, file store, configuration rows ---

TEST_F(SQLSystemRows, OperatorSetup)
{
    // The bool chooses between a new row and a change. The row is found by message number and
    // station, not by user, so an update hands it over to the present user; DelOperSetup also asks
    // for the user and leaves rows of others alone.
    ExpectCases({
        {WithNow(my, [&] { return my.SetOperSetup(true, 7, "StatX"); }),
         "INSERT INTO mvopersetup VALUES(0, NOW,'Jörg','statx',7)"},
        // an existing row changes time and user, the message number stays
        {WithNow(my, [&] { return my.SetOperSetup(false, 7, "StatX"); }),
         "UPDATE mvopersetup SET Time=NOW,ProgUser='Jörg',MsgID=7 WHERE MsgID=7 && Stat='statx'"},
        {my.DelOperSetup(7, "StatX"), "DELETE FROM mvopersetup WHERE MsgID=7 && LCase(ProgUser)='jörg' && Stat='statx'"},
    });
}

TEST_F(SQLSystemRows, FileStoreStatements)
{
    // a name of 25 characters is written, compared and deleted by its first 20
    const std::string n25 = "A25charactersLongName_xyz", n20 = "a25characterslongnam";
    // The number is appended before the cut, so for a long name it falls away again and the same
    // 20 characters stand in the list 101 times.
    std::string pieces = "'" + n20 + "'";
    for (int i = 0; i < 100; ++i) pieces += ",'" + n20 + "'";  // its pieces cut to the same 20
    std::string abc = "'abc'";
    // Two digits with a leading zero, abc00 to abc99, which with the bare name makes 101 entries.
    for (int i = 0; i < 100; ++i) abc += fmt::format(",'abc{:02}'", i);
    // Names are stored as written but compared in lower case, so the insert shows capitals where
    // the conditions have none. The content goes in through the parameter :Context and never
    // stands in the text; the caller has to bind it before running the statement. The short form
    // of GetBlobUpdate has no such parameter.
    ExpectCases({
        {WithNow(my, [&] { return my.GetBlobInsert(n25, "ProgramName15c", "user'", blXML); }),
         "INSERT INTO mvdesktop VALUES (0, NOW,'A25charactersLongNam','XML','host''1','ProgramName1','user''',"
         ":Context)"},
        {WithNow(my, [&] { return my.GetBlobUpdate(n25, "ProgramName15c", "user", blMvS); }),
         "UPDATE mvdesktop SET Time=NOW,ProgName='ProgramName1',ProgUser='user',Context=:Context WHERE "
         "LCase(FileName)='" + n20 + "' && LCase(FileType)='mvs'"},
        // only the metadata of an INI file
        {WithNow(my, [&] { return my.GetBlobUpdate("Setup", "Prog"); }),
         "UPDATE mvdesktop SET Time=NOW,HostName='host''1',ProgName='Prog',ProgUser='Jörg' WHERE "
         "LCase(FileName)='setup' && LCase(FileType)='ini'"},
        // the name and its numbered pieces, never an other name that begins alike
        {my.GetBlobFileDelete("ABC", blGZ),
         "DELETE FROM mvdesktop WHERE LCase(FileName) IN(" + abc + ") && LCase(FileType)='gz'"},
        {my.GetBlobFileDelete(n25, blGZ),
         "DELETE FROM mvdesktop WHERE LCase(FileName) IN(" + pieces + ") && LCase(FileType)='gz'"},
        {my.GetBlobFileDelete("o'", blGZ).substr(0, 69),
         "DELETE FROM mvdesktop WHERE LCase(FileName) IN('o''','o''00','o''01',"},
        {my.GetBlobByFilNam("ID,Context", "abc", blCFG),
         "SELECT ID,Context FROM mvdesktop WHERE LCase(FileName)='abc' && LCase(FileType)='cfg'"},
        {my.GetBlobCountByFilNam("abc", blCFG),
         "SELECT COUNT(*) FROM mvdesktop WHERE LCase(FileName)='abc' && LCase(FileType)='cfg'"},
        {my.GetBlobSelect("Prog", blINI),
         "SELECT FileName FROM mvdesktop WHERE LCase(ProgName)='prog' && LCase(FileType)='ini'"},
        {my.GetBlobSelectProg("abc"),
         "SELECT ProgName FROM mvdesktop WHERE LCase(FileName)='abc' && LCase(FileType)='ini'"},
        {my.GetBlobPictFil("abc"),
         "SELECT * FROM mvdesktop WHERE LCase(FileName)='abc' && (LCase(FileType)='bmp' || LCase(FileType)='jpg' || "
         "LCase(FileType)='png')"},
        {my.GetBlobStartFiles(),
         "SELECT FileName,Time,ProgUser,HostName FROM mvdesktop WHERE LCase(ProgName)='vuzazez' && "
         "LCase(FileType)='xml' ORDER BY Time"},
        {pg.GetBlobFileDelete("abc", blGZ),
         "DELETE FROM mvdesktop WHERE LOWER(FileName) IN(" + abc + ") AND LOWER(FileType)='gz'"},
    });
}

// Guards the match between GetInsertConfig and GetCreateConfig: the INSERT names no columns, so
// one value too many or too few would make the server refuse the row, and two exchanged values
// would go unnoticed there.
TEST_F(SQLSystemRows, ConfigurationRowLinesUpWithItsTable)
{
    // Only a few fields are given values that can be recognised; the quote in sernum checks the
    // escaping and factoryDesig marks the end of the row.
    TMvDBCtxRec ctx;
    ctx.sernum = "SN'1";
    ctx.sngHour = 5;
    ctx.knu = 1.5f;
    ctx.thn[0] = 2;
    ctx.recorr = {1, 2, 3, 4};
    ctx.factoryDesig = "last";
    const std::string ins = my.GetInsertConfig(CTS1, "StatX", "vn", "1.2.3.4.5.6.7", "cfg.xml", ctx);
    const std::string head = "INSERT INTO mvconfig VALUES(0,'2023-11-14 22:13:20',1699996400000000005,'statx','vn',"
                             "'1.2.3.4.5.6.','cfg.xml','SN''1',";
    ASSERT_TRUE(ins.starts_with(head)) << ins;
    EXPECT_TRUE(ins.ends_with(",'last')")) << ins;
    // one value a configuration column
    const std::string cols = my.GetCreateConfig(), vals = ins.substr(ins.find("'cfg.xml'") + 9);
    EXPECT_EQ(std::count(vals.begin(), vals.end(), ','), std::count(cols.begin(), cols.end(), ','));
    // Checks positions, which the count cannot: 5 is sngHour and 1.5 is knu, with five zeros
    // between them.
    EXPECT_NE(ins.find(",'',5,0,0,0,0,0,1.5,0,"), std::string::npos) << ins;
    EXPECT_TRUE(pg.GetInsertConfig(CTS1, "S", "vn", "", "", ctx).starts_with("INSERT INTO mvconfig VALUES(DEFAULT,'"));
    // a station and a file name longer than their columns are cut as the other texts are
    const std::string cut = my.GetInsertConfig(CTS1, "Station_Zwoelf_13", "vn", "1", std::string(35, 'f'), ctx);
    EXPECT_NE(cut.find(",'station_zwoe','vn','1','" + std::string(30, 'f') + "',"), std::string::npos) << cut;
}

TEST_F(SQLSystemRows, LoaderSettings)
{
    TSQLOracle ora;
    // Set explicitly, as the answers follow this global flag at the moment of the call; the same
    // object answers differently once it is changed below.
    FGlobal.UniLoad = false;
    EXPECT_FALSE(my.UniStruct());
    EXPECT_EQ(my.UniDump(), sqlViaUniDumpAbort);
    EXPECT_EQ(my.UniInfo(), "UNIDUMP");
    // For Oracle this is true even with the flag off.
    EXPECT_TRUE(ora.UniStruct());
    FGlobal.UniLoad = true;
    EXPECT_TRUE(my.UniStruct());
    EXPECT_EQ(my.UniDump(), sqlViaUniLoad);
    EXPECT_EQ(my.UniInfo(), "UNILOAD");
}
