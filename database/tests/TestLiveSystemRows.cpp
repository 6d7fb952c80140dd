// The statements on the system tables run on live MariaDB and PostgreSQL servers, on the tables
// the system-table maintenance makes: values with quotes, backslashes, line breaks and letters
// beyond ASCII come back as they went in.
#include "support/MvSQLServers.h"
#include "SQLRecords.h"
#include "SQLunit.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <fmt/format.h>
#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace mv;
using namespace mv::test;

namespace {

constexpr int64_t CSec = 1000000000LL;

// MariaDB keeps the system tables in latin1 (the configuration table in utf8mb4); PostgreSQL in
// UTF-8. Each text holds what its column can hold on that server.
std::string Nasty(bool pg) { return pg ? "O'Br\\ien\nZ2 äöß Ελλάδα 東京" : "O'Br\\ien\nZ2 äöß"; }
// Quote, backslash and a letter beyond ASCII in one name. Lowering changes just the S, because the
// t and the ä are lower case already; stored stations are compared with CStatLow.
const std::string CStat = "St'\\ä";  // stored in lower case: "st'\\ä"
const std::string CStatLow = "st'\\ä";

// CHAR columns come back padded from PostgreSQL.
std::string Str(const QVariant& v) { return v.toString().trimmed().toStdString(); }
std::string DT(const QVariant& v) { return v.toDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString(); }

// The builders read names and switches from FGlobal while they make a statement, so a test needs
// them set to known values first; Open then gives the helpers below a connection and a prepared
// dialect object.
class LiveSystemRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the first change, so that TearDown can put back the whole structure,
        // including what a test body changes later, such as AppNam or InnoDB.
        FSaved = FGlobal;
        TM.SetZoneName("Europe/Berlin");
        FGlobal.HostNam = "pc'ä";
        // Fifteen characters, three more than the log and file-store rows keep: it reads back
        // there as "LiveProgram1".
        FGlobal.AppNam = "LiveProgram15ch";
        FGlobal.WinUsr = "Jö'rg\\";
        FGlobal.UsrSelSetup = true;
        FGlobal.MessageFile = true;
        FGlobal.TrendLn = false;
        FGlobal.InnoDB = false;
        FGlobal.UniLoad = false;
    }
    void TearDown() override
    {
        FGlobal = FSaved;
        TM.SetZoneName("");
    }

    // A connection whose database holds the system tables of the maintenance.
    bool Open(const TSQLServer& srv, std::unique_ptr<TSQLTestConn>& c, TSQLMySQL& d)
    {
        // The connection is made here and handed to the caller, who owns it. The dialect in d has
        // to fit srv already, as nothing here checks that.
        c = std::make_unique<TSQLTestConn>(srv);
        if (!c->IsOpen()) {
            ADD_FAILURE() << c->LastError;
            return false;
        }
        // The version goes in before the tables are made, since the dialect's texts depend on it:
        // with a MariaDB version the table head gains IF NOT EXISTS and the engine clause a
        // character set.
        d.SetSQLVer(c->Value(srv.Kind == "mariadb" ? "SELECT VERSION()" : "SHOW server_version"));
        TQtQuery q(c->Db());
        d.GetTblNames(q);
        std::string err;
        if (!d.GeneSysTbls(q, err)) {
            ADD_FAILURE() << err;
            return false;
        }
        return true;
    }

private:
    TGlobalInfo FSaved;
};

// A failed statement is noted with the server's message but does not stop the helper. Where a read
// is followed by ASSERT_EQ on its size, that stops it before r[0] is touched.
void Exec(TSQLTestConn& c, const std::string& sql) { EXPECT_TRUE(c.Exec(sql)) << c.LastError; }

// --- data-table directory and station rows ---

void DirectoryRoundTrip(TSQLTestConn& c, TSQLMySQL& d, bool pg)
{
    // longText has 45 characters on MariaDB and 55 on PostgreSQL, so it overruns the 40 characters
    // that the PLANT column gives back.
    const std::string q = Nasty(pg), longText = q + std::string(30, 'x');
    // Each stamp pairs local time with UTC, one hour apart as in Berlin's winter; ts1 to ts3 are
    // 22:13:20, 23:13:20 and 00:13:20 of the next day, local.
    const TMvTimeStamp ts1{1700000000 * CSec, 1699996400 * CSec}, ts2{1700003600 * CSec, 1700000000 * CSec},
        ts3{1700007200 * CSec, 1700003600 * CSec};
    // A leading true inserts, false updates. The name is written as PA_Live_1 and read as
    // pa_live_1, which PostgreSQL's case-sensitive comparison finds because the row is stored in
    // lower case.
    Exec(c, d.MviDataUpdate(true, "PA_Live_1", CStat, q, longText, q, q, 230.456f, ls4Ltr, 10, 600, ts1, ts2, q, q));
    Exec(c, d.MviDataUpdate(true, "pa_live_2", CStat, "g", "p", "f", "b", 400, ls4Ltr, 1, 1, ts1, ts1, "a", "p"));
    Exec(c, d.MviDataUpdate(true, "pb_other", CStat, "g", "p", "f", "b", 400, ls4Ltr, 1, 1, ts1, ts1, "a", "p"));
    const std::string sel = "SELECT STAT,GROUPING,PLANT,FIELD,BUSBAR,UC,ROWNUMS,INTESEC,STARTDT,STOPDT,TSUTC,STOPTSUTC,"
                            "ADMIN,PLACE,LTRSYS FROM mvidata WHERE TABNAME=";
    auto r = c.Rows(sel + "'pa_live_1'");
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(Str(r[0][0]), CStatLow);
    EXPECT_EQ(Str(r[0][1]), q);
    EXPECT_EQ(QString::fromStdString(Str(r[0][2])).size(), 40);
    EXPECT_NEAR(r[0][5].toDouble(), 230.46, 1e-4);
    EXPECT_EQ(DT(r[0][8]), "2023-11-14 22:13:20");
    EXPECT_EQ(r[0][11].toLongLong(), 1700000000 * CSec);
    EXPECT_EQ(Str(r[0][12]), Utf8Left(q, 20));
    EXPECT_EQ(r[0][14].toInt(), 1);

    // the same long text finds the row; the start, admin and place stay
    Exec(c, d.MviDataUpdate(false, "PA_LIVE_1", CStat, q + "2", longText, q, q, 20000, ls3Ltr, 20, 60, ts2, ts3, "n",
                            "n"));
    r = c.Rows(sel + "'pa_live_1'");
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(Str(r[0][1]), q + "2");
    EXPECT_EQ(r[0][6].toInt(), 20);
    // ts2 was passed as the new start, 23:13:20, yet the stored start stays at ts1, while the stop
    // moves to ts3: 1700007200 s is 00:13:20 on the next day.
    EXPECT_EQ(DT(r[0][8]), "2023-11-14 22:13:20");
    EXPECT_EQ(DT(r[0][9]), "2023-11-15 00:13:20");
    EXPECT_EQ(Str(r[0][12]), Utf8Left(q, 20));
    EXPECT_EQ(r[0][14].toInt(), 0);

    // This overload is given table name and station to find the row, then the row count, both
    // times and both UTC stamps; unlike the update above it does move the start. 11 and 12 are
    // bare stamps that make TSUTC and STOPTSUTC easy to tell apart.
    Exec(c, d.MviDataUpdate("pa_live_1", CStat, 99, EncodeDateTime(2024, 1, 1, 0, 0, 0, 0),
                            EncodeDateTime(2024, 2, 1, 0, 0, 0, 0), 11, 12));
    r = c.Rows(sel + "'pa_live_1'");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][6].toInt(), 99);
    EXPECT_EQ(DT(r[0][8]), "2024-01-01 00:00:00");
    EXPECT_EQ(r[0][11].toLongLong(), 12);

    // a prefix of three characters reaches every table that begins with it, nothing else
    Exec(c, d.MviDataUpdLike("pa_", CStat, q, "P", "F", "B", 110, ls4L3x1p, true));
    // LTRSYS 2 is ls4L3x1p, which none of the rows had before, so the count of 2 is pa_live_1 and
    // pa_live_2; pb_other keeps its grouping "g".
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvidata WHERE LTRSYS=2"), "2");
    EXPECT_EQ(c.Value("SELECT GROUPING FROM mvidata WHERE TABNAME='pb_other'"), "g");
    Exec(c, d.MviDataUpdLike("PB_OTHER", CStat, "x", "P", "F", "B", 110, ls4L3x1p, false));
    EXPECT_EQ(c.Value("SELECT GROUPING FROM mvidata WHERE TABNAME='pb_other'"), "x");

    Exec(c, d.MviMsgSetupUpdate(true, CStat, 3, true, false, 255, "sym", q.substr(0, 11), "p'", "a\\"));
    Exec(c, d.MviMsgSetupUpdate(false, CStat, 3, false, true, 7, "sym2", q.substr(0, 11), "p'", "a\\"));
    r = c.Rows("SELECT STAT,MSGVISI,MSGONLN,MSGCOL,MSGSYM,MSGTXT,MSGPAS,MSGACT FROM mvmsgsetup");
    // One row after two calls shows that the second updated the first. The flags went from true,
    // false to false, true, so MSGVISI and MSGONLN joined read "01".
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(Str(r[0][0]), CStatLow);
    EXPECT_EQ(Str(r[0][1]) + Str(r[0][2]), "01");
    EXPECT_EQ(r[0][3].toInt(), 7);
    EXPECT_EQ(Str(r[0][4]), "sym2");
    EXPECT_EQ(Str(r[0][5]), q.substr(0, 11));
    EXPECT_EQ(Str(r[0][6]) + Str(r[0][7]), "p'a\\");
}

// --- events, GPS, recorder links ---

void EventRoundTrip(TSQLTestConn& c, TSQLMySQL& d, bool pg)
{
    const std::string q = Nasty(pg);
    const int64_t t0 = 1700000000 * CSec;
    // Event times are written as whole seconds after t0: ts(4) is 22:13:24 local and one hour less
    // in UTC.
    auto ts = [&](int s) { return TMvTimeStamp{t0 + s * CSec, t0 - 3600 * CSec + s * CSec}; };
    Exec(c, d.GetInsAllEvt(ts(0), ts(1), CStat, "Dip_L1", mviU2, 7, 230.456f, 0.5f, -1.25f, reaU1));
    Exec(c, d.GetInsAllEvt(ts(2), ts(3), CStat, "Swell_L1", mviU2, 8, 230, 1, 2, reaDT));
    // Two rows in one INSERT: the head takes the table name, LineStop(false) closes a row that
    // another follows, LineStop(true) closes the last. The dump form also carries a stop ID, a
    // status and the RECAB flag, which the single inserts above are not given.
    const std::string dump = fmt::sprintf(std::string(CInsDumpHead), "dazudez") + d.LineStart() +
                             d.GetInsAllEvtDump(ts(4), ts(5), CStat, "Int", mviU2, 9, 10, 0xFFFFFFFFu, 230, 1, 2, true, reaPL) +
                             d.LineStop(false) + d.LineSepa() + d.LineStart() +
                             d.GetInsAllEvtDump(ts(6), ts(7), "other", "Int", mviI4, 9, 10, 0, 230, 1, 2, false, reaTP) +
                             d.LineStop(true);
    Exec(c, dump);
    auto r = c.Rows("SELECT STAT,VERS,EvID,STOPEvID,EvSYM,UC,EvVAL,EvVAL1,TAGGED,CAUSE,CMT,RECAB,STATUS,TIME,STOPTSUTC "
                    "FROM dazudez ORDER BY TSUTC");
    // Sorted by UTC start, r[0] to r[3] are the events at seconds 0, 2, 4 and 6: the two single
    // inserts, then the two dump rows.
    ASSERT_EQ(r.size(), 4u) << c.LastError;
    EXPECT_EQ(Str(r[0][0]), CStatLow);
    EXPECT_EQ(Str(r[0][1]), "U2");
    EXPECT_EQ(r[0][3].toInt(), 0);
    EXPECT_EQ(Str(r[0][4]), "dip_l1");
    EXPECT_NEAR(r[0][5].toDouble(), 230.46, 1e-4);
    EXPECT_EQ(r[0][7].toDouble(), -1.25);
    EXPECT_EQ(Str(r[0][9]) + Str(r[0][10]) + Str(r[0][11]), "U1-N");
    EXPECT_EQ(DT(r[0][13]), "2023-11-14 22:13:20");
    EXPECT_EQ(r[0][14].toLongLong(), t0 - 3599 * CSec);
    EXPECT_EQ(r[2][3].toInt(), 10);
    EXPECT_EQ(Str(r[2][11]) + Str(r[2][12]), "Y4294967295");
    EXPECT_EQ(Str(r[3][1]), "I4");

    // The fragment begins with its own AND, so a condition has to stand before it, here 1=1. Two
    // of the four causes U1, DT, PL and TP pass.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM dazudez WHERE 1=1 " + d.GetAndInreleCause()), "2");
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM dazudez WHERE 1=1 " + d.GetStatSelCommand(TStringList{"OTHER", CStat}, true)),
              "4");
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM dazudez WHERE" + d.GetStatSelCommand(TStringList{"Other"}, false) + " 1=1"),
              "1");
    // TDateTime counts days, so 6.0 / 86400 is six seconds and the range runs from the first event
    // to the last. Without the event at second 4, whose status is excluded, three are left; the
    // expected 2 means that one end of the range is open.
    const TDateTime from = EncodeDateTime(2023, 11, 14, 22, 13, 20, 0), to = from + 6.0 / 86400;
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM dazudez " + d.GetWhereStatusEval(from, to, ls4Ltr, feIntErr)), "2");
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM dazudez t1 " + d.GetWhereStatusEval("t1.", from, to, ls4Ltr, feIntErr)),
              "2");

    // the flag test leaves out the event whose status has every bit set
    // tags and comments on two of the events by their IDs
    std::vector<int64_t> ids;
    for (const auto& row : c.Rows("SELECT ID FROM dazudez ORDER BY TSUTC")) ids.push_back(row[0].toLongLong());
    ASSERT_EQ(ids.size(), 4u);
    Exec(c, d.UpdateUsrCmt(tyAllEvt, std::vector<int64_t>{ids[1], ids[3]}, 3, reaOM, q.substr(0, 11)));
    r = c.Rows("SELECT TAGGED,CAUSE,CMT FROM dazudez ORDER BY TSUTC");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0][0].toInt(), 0);
    EXPECT_EQ(r[1][0].toInt(), 3);
    EXPECT_EQ(Str(r[3][1]), "OM");
    EXPECT_EQ(Str(r[3][2]), q.substr(0, 11));

    // recorder links: the RMS recorder's rate from the frequency; the diagnosis window
    for (int s : {-1, 0, 3, 4})
        Exec(c, d.GetInsMviRecLink(ts(s), reRECB, CStat, "PA_Rec", "sym'", 1, 100 + s, 10, 9999, 230, 50, 0, reaTP,
                                   q.substr(0, 11)));
    Exec(c, d.GetInsMviRecLink(ts(1), reRECA, CStat, "PA_Rec", "a", 1, 200, 10, 9999, 230, 50, 0, reaTP, ""));
    Exec(c, d.GetInsMviRecLink(ts(1), reRECC, CStat, "PA_Rec", "c", 1, 300, 10, 9999, 230, 50, 0, reaTP, ""));
    r = c.Rows("SELECT RECID,SAMPLERATE,RECTYP,TABNAME,EvSYM,CMT FROM mvirecord ORDER BY RECID");
    ASSERT_EQ(r.size(), 6u) << c.LastError;
    // Sorted by RECID the rows are 99, 100, 103, 104, 200 and 300. 9999 was passed as the rate;
    // the RECB row r[0] stores 100 instead, twice the frequency of 50, while the RECA row r[4]
    // keeps 9999.
    EXPECT_EQ(r[0][1].toInt(), 100);
    EXPECT_EQ(Str(r[0][3]) + Str(r[0][4]), "pa_recsym'");
    EXPECT_EQ(Str(r[0][5]), q.substr(0, 11));
    EXPECT_EQ(r[4][1].toInt(), 9999);
    // The window is anchored at from, which is second 0. Recordings 100, 200 and 103 start 0, 1
    // and 3 seconds after it and are marked; 99 at -1 and 104 at 4 lie outside, and 300 is of type
    // RECC.
    Exec(c, d.UpdateKelvano(CStat, from, trOV12_EX, 12.345f, 40));
    std::vector<int> hit;
    for (const auto& row : c.Rows("SELECT RECID FROM mvirecord WHERE KELVANO=11 AND DURATION=40 ORDER BY RECID"))
        hit.push_back(row[0].toInt());
    EXPECT_EQ(hit, (std::vector<int>{100, 103, 200})) << c.LastError;  // C recordings and the edges stay
    EXPECT_NEAR(c.Rows("SELECT DEPTH FROM mvirecord WHERE RECID=100")[0][0].toDouble(), 12.35, 1e-4);

    // GPS positions joined to the report rows
    Exec(c, d.MviGPSUpdate(true, CStat, q, 11.5, 48.25));
    // The station is written in another case than in the insert, and the update still reaches the
    // row. Both coordinates are binary fractions, so they can be compared exactly.
    Exec(c, d.MviGPSUpdate(false, "ST'\\ä", q + "!", 12.5, -48.125));
    Exec(c, "INSERT INTO mvenreport(STAT,KW,STATTYPE) VALUES(" + d.QuotedStr(CStatLow) + ",45,'x')");
    r = c.Rows(d.GetReportGPSJoin(45));
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(Str(r[0][8]), CStatLow);
    EXPECT_EQ(r[0][9].toDouble(), 12.5);
    EXPECT_EQ(r[0][10].toDouble(), -48.125);
    EXPECT_EQ(Str(r[0][11]), q + "!");
    EXPECT_TRUE(c.Rows(d.GetReportGPSJoin(46)).empty());
}

// --- status log and acknowledgements ---

void StatusLogRules(TSQLTestConn& c, TSQLMySQL& d, bool pg)
{
    const std::string q = Nasty(pg);
    const TDateTime now = TM.Now(), old = now - 40;
    // this program: old rows of every kind, a recent one; another program's old row
    Exec(c, d.InsStatusLog(old, "", CStat, "old 100", lsError, 100));
    Exec(c, d.InsStatusLog(old, "", CStat, "old 500", lsError, 500));
    Exec(c, d.InsStatusLog(old, "", CStat, "old 999", lsError, 999));
    Exec(c, d.InsStatusLog(old, "", CStat, "old 1000", lsError, 1000));
    Exec(c, d.InsStatusLog(old, "", CStat, "old 1001", lsError, 1001));
    Exec(c, d.InsStatusLog(now - 1, "gw'\\", CStat, "C:\\dir 'quoted'\nnext", lsWarning, 100));
    // InsStatusLog is not given a program name and takes it from FGlobal.AppNam. The name must be
    // set back before DelStatusLog, which removes old rows of the current program alone.
    const std::string self = FGlobal.AppNam;
    FGlobal.AppNam = "OtherProgram";
    Exec(c, d.InsStatusLog(old, "", CStat, "other 100", lsError, 100));
    FGlobal.AppNam = self;
    // The old rows are 40 days old. Of this program's, 100, 1000 and 1001 go, while 500 and 999
    // stay, as do the recent row and the other program's. In the recent text the quotes and the
    // line break are gone, the backslash is not.
    Exec(c, d.DelStatusLog());
    std::vector<std::string> left;
    for (const auto& row : c.Rows("SELECT ENTRY FROM mvoperdiary ORDER BY ENTRY")) left.push_back(Str(row[0]));
    EXPECT_EQ(left, (std::vector<std::string>{"C:\\dir quotednext", "old 500", "old 999", "other 100"}))
        << c.LastError;
    auto r = c.Rows("SELECT HOSTNAME,PROGNAME,PROGUSER,STAT,SEVERITY,MSGID,STATUS FROM mvoperdiary WHERE MSGID=100 "
                    "AND PROGNAME='LiveProgram1'");
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(Str(r[0][0]) + "|" + Str(r[0][2]) + "|" + Str(r[0][3]), "gw'\\|Jö'rg\\|" + CStatLow);
    EXPECT_EQ(r[0][4].toInt(), 4);

    // one life-sign row per program, updated after the first
    TQtQuery qq(c.Db());
    // No row yet: the old entry with number 1000 was removed above, and no life sign has been
    // written.
    qq.Open(d.GetLifeSignMaxID());
    EXPECT_TRUE(qq.Eof());
    Exec(c, d.UpdLifeSign(-1, "", "first"));
    qq.Open(d.GetLifeSignMaxID());
    ASSERT_FALSE(qq.Eof());
    // The ID from the database goes into the next call: -1 made a new row, a real ID updates that
    // one, so a single row with message number 1000 remains.
    const int32_t id = static_cast<int32_t>(qq.FieldAsInt64("ID"));
    Exec(c, d.UpdLifeSign(id, "", "second"));
    r = c.Rows("SELECT ID,STAT,SEVERITY,ENTRY,HOSTNAME FROM mvoperdiary WHERE MSGID=1000");
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(r[0][0].toInt(), id);
    EXPECT_EQ(Str(r[0][1]) + Str(r[0][3]) + Str(r[0][4]), "lifesignsecondpc'ä");
    EXPECT_EQ(r[0][2].toInt(), 7);

    // quitting: by the program for its station, then every open row by the user (the life sign
    // and the other program's row)
    Exec(c, d.QuitStatusByProg(0, CStat));
    // Three rows match program and station: the recent one, 500 and 999. The life sign has the
    // station "lifesign" and the other row another program, so these two are still open for the
    // call by user.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvoperdiary WHERE STATUS=1"), "3");
    Exec(c, d.QuitStatusByUser(-1, lgUsr));
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvoperdiary WHERE STATUS=2"), "2");
    // A row's ID in place of -1 limits the call to that row; lqOff sets its status back to 0.
    Exec(c, d.QuitStatusByUser(id, lqOff));
    EXPECT_EQ(c.Value("SELECT STATUS FROM mvoperdiary WHERE MSGID=1000"), "0");

    // acknowledgements: a program name of 15 characters is matched by its stored 12
    const std::string prog = "AckProgram15chr", val = q + std::string(3000, 'v');
    Exec(c, d.SetAcknowledge(true, "pc'ä", prog, "u1", "Ctx'1", val));
    Exec(c, d.SetAcknowledgeUsr(true, "pc'ä", prog, "u2", "Ctx'1", "u2 value"));
    Exec(c, d.SetAcknowledge(true, "pc'ä", prog, "u1", "Ctx'2", "two"));
    EXPECT_EQ(Str(c.Rows(d.GetAckItemVal("pc'ä", prog, "u1", "Ctx'1"))[0][0]), TSQLMySQL::GetItmVal(val));
    // The user form changes u2's value alone, though u1 has the same context; the context is found
    // in lower case too.
    Exec(c, d.SetAcknowledgeUsr(false, "pc'ä", prog, "u2", "ctx'1", q));
    EXPECT_EQ(Str(c.Rows(d.GetAckItemVal("pc'ä", prog, "u2", "Ctx'1"))[0][0]), q);
    EXPECT_EQ(Str(c.Rows(d.GetAckItemVal("pc'ä", prog, "u1", "Ctx'1"))[0][0]), TSQLMySQL::GetItmVal(val));
    EXPECT_EQ(c.Rows(d.GetAckItemVal("pc'ä", prog, "", "Ctx'1")).size(), 2u);
    r = c.Rows(d.GetAckContextVal("", prog, "u1"));
    ASSERT_EQ(r.size(), 2u) << c.LastError;
    EXPECT_EQ(Str(r[1][0]) + Str(r[1][1]), "Ctx'2two");
    EXPECT_EQ(c.Rows(d.GetAckRecords("pc'ä", prog, "u1")).size(), 2u);
    EXPECT_EQ(c.Value(d.GetAckContextCnt("pc'ä", prog, "Ctx'1")), "2");
    EXPECT_EQ(c.Value(d.GetAckContextCnt("pc'ä", prog, "u2", "Ctx'1")), "1");
    // an update without the user reaches every user's value of the context
    Exec(c, d.SetAcknowledge(false, "pc'ä", prog, "", "Ctx'1", "all"));
    EXPECT_EQ(c.Value(d.GetAckContextCnt("pc'ä", prog, "Ctx'1") + " " + d.OpAnd() + " ItemVal='all'"), "2");
    Exec(c, d.DelAck("pc'ä", prog, "u1", "Ctx'2"));
    EXPECT_EQ(c.Rows(d.GetAckRecords("pc'ä", prog, "u1")).size(), 1u);
    Exec(c, d.DelAck("pc'ä", prog, "u1"));
    EXPECT_TRUE(c.Rows(d.GetAckRecords("pc'ä", prog, "u1")).empty());
    Exec(c, d.SetAcknowledge(true, "Morvane", prog, "u", "MESSAGE", "5"));
    Exec(c, d.ResetMessage(prog));
    EXPECT_EQ(Str(c.Rows(d.GetAckItemVal("Morvane", prog, "u", "MESSAGE"))[0][0]), "0");
}

// --- operator setup and file store ---

void FileStoreRoundTrip(TSQLTestConn& c, TSQLMySQL& d, bool pg)
{
    Exec(c, d.SetOperSetup(true, 7, CStat));
    Exec(c, d.SetOperSetup(false, 7, CStat));
    auto r = c.Rows("SELECT PROGUSER,STAT,MSGID FROM mvopersetup");
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(Str(r[0][0]) + "|" + Str(r[0][1]) + "|" + Str(r[0][2]), "Jö'rg\\|" + CStatLow + "|7");
    Exec(c, d.DelOperSetup(7, CStat));
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvopersetup"), "0");

    // The bytes are bound and not written into the statement; the placeholder is named after the
    // column. ASSERT returns from the lambda only, so the helper goes on after a failed store and
    // the later reads report it.
    auto store = [&](const std::string& sql, const QByteArray& bytes) {
        QSqlQuery qs(c.Db());
        ASSERT_TRUE(qs.prepare(QString::fromStdString(sql))) << qs.lastError().text().toStdString() << sql;
        qs.bindValue(":" + QString::fromStdString(GetStdFldNam(flContext)), bytes);
        ASSERT_TRUE(qs.exec()) << qs.lastError().text().toStdString() << sql;
    };
    auto bytesOf = [&](const std::string& name, TBlobType t) {
        const auto rows = c.Rows(d.GetBlobByFilNam("Context", name, t));
        EXPECT_EQ(rows.size(), 1u) << c.LastError;
        return rows.empty() ? QByteArray() : rows[0][0].toByteArray();
    };

    // 1.7 MB of every byte value, under a name of more than 20 characters with a quote
    QByteArray big(1700000, '\0');
    QRandomGenerator rnd(17);
    for (auto& b : big) b = static_cast<char>(rnd.bounded(256));
    big[0] = '\'';
    big[1] = '\\';
    const std::string name = "Fi'le\\ä_more_than_twenty";
    store(d.GetBlobInsert(name, "LiveProgram15ch", "Jö'rg\\", blGZ), big);
    // The full 24-character name finds the row stored under its first 20, so the lookup cuts as
    // the insert does. Comparing inside EXPECT_TRUE keeps gtest from printing 1.7 MB on a
    // mismatch.
    EXPECT_TRUE(bytesOf(name, blGZ) == big);
    EXPECT_EQ(c.Value(d.GetBlobCountByFilNam(name, blGZ)), "1");
    r = c.Rows("SELECT FILENAME,FILETYPE,HOSTNAME,PROGNAME,PROGUSER FROM mvdesktop");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Str(r[0][0]), Utf8Left(name, 20));
    EXPECT_EQ(Str(r[0][1]) + Str(r[0][2]) + Str(r[0][3]) + Str(r[0][4]), "GZpc'äLiveProgram1Jö'rg\\");

    // an INI file: new bytes by the full update, metadata only by the short one
    store(d.GetBlobInsert("setup", "Prog", "u", blINI), QByteArray("[A]\r\nx=1\r\n"));
    store(d.GetBlobUpdate("SETUP", "Prog2", "u2", blINI), QByteArray("[B]\r\n"));
    // This overload takes no type and no bytes, so it goes through Exec without a binding, and the
    // bytes stay as the update before left them.
    Exec(c, d.GetBlobUpdate("setup", "Prog3"));
    EXPECT_TRUE(bytesOf("setup", blINI) == QByteArray("[B]\r\n"));
    EXPECT_EQ(Str(c.Rows(d.GetBlobSelectProg("Setup"))[0][0]), "Prog3");
    EXPECT_EQ(Str(c.Rows(d.GetBlobSelect("prog3", blINI))[0][0]), "setup");

    // pictures and the start program's XML files
    store(d.GetBlobInsert("logo", "Prog", "u", blPNG), QByteArray("png"));
    store(d.GetBlobInsert("logo", "Prog", "u", blXML), QByteArray("xml"));
    store(d.GetBlobInsert("start1", "VuZazez", "u", blXML), QByteArray("<a/>"));
    // The XML file of the same name is not counted, so the type matters. For the start files the
    // program matters as well: "logo" is XML too but belongs to "Prog", which leaves start1.
    EXPECT_EQ(c.Rows(d.GetBlobPictFil("LOGO")).size(), 1u);
    r = c.Rows(d.GetBlobStartFiles());
    ASSERT_EQ(r.size(), 1u) << c.LastError;
    EXPECT_EQ(Str(r[0][0]), "start1");

    // deleting a file takes its numbered pieces, not another name that begins alike nor another type
    for (const char* n : {"abc", "abc00", "ABC01", "abc99", "abcdef", "abc1", "abc001"})
        store(d.GetBlobInsert(n, "Prog", "u", blGZ), QByteArray(n));
    store(d.GetBlobInsert("abc", "Prog", "u", blXML), QByteArray("x"));
    // A piece is the name followed by exactly two digits: abc00 and abc99 go with abc, while abc1
    // with one digit, abc001 with three and abcdef stay, as does the XML file abc.
    Exec(c, d.GetBlobFileDelete("abc", blGZ));
    std::vector<std::string> left;
    for (const auto& row : c.Rows("SELECT FILENAME,FILETYPE FROM mvdesktop WHERE FILENAME LIKE '%bc%' ORDER BY 1,2"))
        left.push_back(Str(row[0]) + "." + Str(row[1]));
    EXPECT_EQ(left, (std::vector<std::string>{"abc.XML", "abc001.GZ", "abc1.GZ", "abcdef.GZ"})) << c.LastError;
    Exec(c, d.GetBlobFileDelete(name, blGZ));
    EXPECT_EQ(c.Value(d.GetBlobCountByFilNam(name, blGZ)), "0");
    (void)pg;
}

// Rows of the table of all events whose key (start, station, symbol) is stored go in as the program
// gives them, several rows a statement and one, on a table of the given engine (MariaDB): a stored
// row stays as it is, the others go in, and any other failure still fails the statement.
void AllEventsAlreadyStored(TSQLTestConn& c, TSQLMySQL& d, bool InnoDB)
{
    // Set before the table is made, since the engine clause is written from this switch. Open has
    // already made dazudez with the switch off, so it is dropped and made again.
    FGlobal.InnoDB = InnoDB;
    ASSERT_TRUE(c.Exec("DROP TABLE IF EXISTS dazudez")) << c.LastError;
    TQtQuery q(c.Db());
    d.GetTblNames(q);
    std::string err;
    ASSERT_TRUE(d.GeneSysTbls(q, err)) << err;
    const int64_t t0 = 1700000000 * CSec;
    auto ts = [&](int s) { return TMvTimeStamp{t0 + s * CSec, t0 - 3600 * CSec + s * CSec}; };
    // val marks which statement wrote the row: the stored value tells whether a later one changed
    // it. The text has no closing bracket; several and one add it.
    auto row = [&](int s, const char* sym, float val) {
        return d.GetInsAllEvtDump(ts(s), ts(s + 1), CStat, sym, mviU2, 9, 10, 0, 230, val, 2, false, reaPL);
    };
    // The last row ends with a bracket and the tail rather than with LineStop(true), whose
    // semicolon would end the statement before the tail.
    auto several = [&](const std::vector<std::string>& rows) {
        std::string r = d.GetInsAllEvtHead() + d.LineSepa();
        for (size_t k = 0; k < rows.size(); ++k)
            r += d.LineStart() + rows[k] + (k + 1 < rows.size() ? d.LineStop(false) + d.LineSepa() : ")" + d.GetInsAllEvtTail());
        return r;
    };
    // The head for one row gets the key itself (UTC start, station, symbol) and opens the row, so
    // no LineStart is added.
    auto one = [&](int s, const char* sym, float val) {
        return d.GetInsAllEvtRowHead(ts(s).TSUTC, CStat, sym) + row(s, sym, val) + ")" + d.GetInsAllEvtTail();
    };
    auto values = [&] {
        std::string r;
        for (const auto& v : c.Rows("SELECT TSUTC,EVSYM,EvVAL FROM dazudez ORDER BY TSUTC,EVSYM"))
            r += fmt::format("{}/{}/{} ", (v[0].toLongLong() - ts(0).TSUTC) / CSec, Str(v[1]), v[2].toDouble());
        return r;
    };
    Exec(c, several({row(0, "Dip_L1", 1)}));
    // the stored row amid new ones (one of the same start and another symbol), then alone
    Exec(c, several({row(1, "Dip_L1", 2), row(0, "Dip_L1", 3), row(0, "Dip_L2", 4)}));
    Exec(c, several({row(0, "Dip_L1", 5)}));
    Exec(c, one(0, "Dip_L1", 6));
    Exec(c, one(2, "Dip_L1", 7));
    EXPECT_EQ(values(), "0/dip_l1/1 0/dip_l2/4 1/dip_l1/2 2/dip_l1/7 ");
    // a value the column cannot hold still fails its statement: nothing is passed over but the key
    std::string bad = row(3, "Dip_L1", 8);
    // Three letters where the other rows have two. The key at second 3 is new, so the failure
    // cannot come from a stored row.
    bad.replace(bad.find("'U2'"), 4, "'U2x'");
    EXPECT_FALSE(c.Exec(several({bad}))) << "several rows";
    EXPECT_FALSE(c.Exec(d.GetInsAllEvtRowHead(ts(3).TSUTC, CStat, "Dip_L1") + bad + ")" + d.GetInsAllEvtTail()))
        << "one row";
    EXPECT_EQ(values(), "0/dip_l1/1 0/dip_l2/4 1/dip_l1/2 2/dip_l1/7 ");
    // the next case's table is made as it makes it
    Exec(c, "DROP TABLE dazudez");
}

} // namespace

TEST_F(LiveSystemRows, AStoredRowOfAllEventsIsPassedOverOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLMySQL d;
    ASSERT_TRUE(Open(MariaDBServer(), c, d));
    for (const bool innoDB : {false, true}) {
        SCOPED_TRACE(innoDB ? "InnoDB" : "MyISAM");
        AllEventsAlreadyStored(*c, d, innoDB);
    }
}

TEST_F(LiveSystemRows, AStoredRowOfAllEventsIsPassedOverOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLPostgre d;
    ASSERT_TRUE(Open(PostgreSQLServer(), c, d));
    AllEventsAlreadyStored(*c, d, true);
}

TEST_F(LiveSystemRows, DirectoryAndStationRowsOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLMySQL d;
    ASSERT_TRUE(Open(MariaDBServer(), c, d));
    // The flag has to agree with the server: true would send Greek and Japanese letters, which
    // latin1 tables cannot hold.
    DirectoryRoundTrip(*c, d, false);
}

TEST_F(LiveSystemRows, DirectoryAndStationRowsOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLPostgre d;
    ASSERT_TRUE(Open(PostgreSQLServer(), c, d));
    DirectoryRoundTrip(*c, d, true);
}

TEST_F(LiveSystemRows, EventsGPSAndRecorderLinksOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLMySQL d;
    ASSERT_TRUE(Open(MariaDBServer(), c, d));
    EventRoundTrip(*c, d, false);
}

TEST_F(LiveSystemRows, EventsGPSAndRecorderLinksOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLPostgre d;
    ASSERT_TRUE(Open(PostgreSQLServer(), c, d));
    EventRoundTrip(*c, d, true);
}

TEST_F(LiveSystemRows, StatusLogAndAcknowledgementsOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLMySQL d;
    ASSERT_TRUE(Open(MariaDBServer(), c, d));
    StatusLogRules(*c, d, false);
}

TEST_F(LiveSystemRows, StatusLogAndAcknowledgementsOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLPostgre d;
    ASSERT_TRUE(Open(PostgreSQLServer(), c, d));
    StatusLogRules(*c, d, true);
}

TEST_F(LiveSystemRows, OperatorSetupAndFileStoreOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLMySQL d;
    ASSERT_TRUE(Open(MariaDBServer(), c, d));
    FileStoreRoundTrip(*c, d, false);
}

TEST_F(LiveSystemRows, OperatorSetupAndFileStoreOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    std::unique_ptr<TSQLTestConn> c;
    TSQLPostgre d;
    ASSERT_TRUE(Open(PostgreSQLServer(), c, d));
    FileStoreRoundTrip(*c, d, true);
}
