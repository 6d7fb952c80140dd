// System tables, the table list and the selections on live MariaDB and PostgreSQL servers.
#include "support/MvSQLServers.h"
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

// Runs the statements built by the dialect classes TSQLMySQL and TSQLPostgre on real servers and
// compares the rows and tables that come back. The paging and directory tests share helpers that
// take a TSQLMySQL&, to which TSQLPostgre is passed as a derived class. The set-up tests give the
// dialect its table list, call GeneSysTbls, and repeat this with a new dialect object to see from
// TQtQuery::Executed what a second start runs. Switches in FGlobal decide which optional tables
// belong to a set-up, so they must be set before GeneSysTbls. CBase lies in November 2023, which
// makes the seeded rows old for the delete by time.
constexpr int64_t CBase = 1700000000LL * CNanoPerSec;

class LiveSysTables : public ::testing::Test {
protected:
    void SetUp() override { FSaved = FGlobal; }
    void TearDown() override
    {
        // Only these three fields are put back, although the whole of FGlobal was saved; a test
        // that changes another field needs it added here.
        FGlobal.TrendLn = FSaved.TrendLn;
        FGlobal.MessageFile = FSaved.MessageFile;
        FGlobal.InnoDB = FSaved.InnoDB;
    }

private:
    TGlobalInfo FSaved;
};

std::vector<int> Ids(TSQLTestConn& c, const std::string& sql)
{
    std::vector<int> r;
    for (const auto& row : c.Rows(sql)) r.push_back(row[0].toInt());
    EXPECT_EQ(c.LastError, "") << sql;
    // Cleared after the check, so that a failed statement is not blamed on the next one.
    c.LastError.clear();
    return r;
}

std::vector<int> Range(int a, int b)
{
    // Both ends are included: Range(11, 15) gives five numbers, and a above b gives an empty list.
    std::vector<int> r;
    for (int i = a; i <= b; ++i) r.push_back(i);
    return r;
}

// A data table p<n> with rows 1..count, one a minute, on either server.
void Seed(TSQLTestConn& c, TSQLMySQL& d, const std::string& tbl, int count, bool pg)
{
    ASSERT_TRUE(c.Exec(d.GetDropTable(tbl))) << c.LastError;
    // The dialect's text leaves the column list open, so the closing bracket is added here. The
    // PostgreSQL table is written out with the same columns.
    ASSERT_TRUE(c.Exec(pg ? "CREATE TABLE " + tbl + "(ID INT PRIMARY KEY,Time TIMESTAMP,TSUTC BIGINT,RecID INT)"
                          : d.GetCrtDefaultTable(tbl) + d.GetCreateTimeUTCRecID() + ")"))
        << c.LastError;
    std::string ins = "INSERT INTO " + tbl + " VALUES";
    for (int i = 1; i <= count; ++i) {
        const int64_t loc = CBase + int64_t(i) * 60 * CNanoPerSec;
        // All rows go into one INSERT, and LineStop is told which row is the last. The UTC stamp
        // is one hour before the local one: row 20 has CBase + 1200 s as local time and CBase -
        // 2400 s as UTC. RecID is 1000 + i.
        ins += d.LineStart() + d.GetIdentityVal(uint32_t(i)) + d.MvTStoStrDump({loc, loc - 3600 * CNanoPerSec}) +
               d.FieldSepa() + std::to_string(1000 + i) + d.LineStop(i == count);
    }
    ASSERT_TRUE(c.Exec(ins)) << c.LastError;
}

void PagingFamilies(TSQLTestConn& c, TSQLMySQL& d, bool pg)
{
    // The three tables share their low IDs (1 to 5 are in all of them), which the union checks
    // below depend on.
    Seed(c, d, "p1", 100, pg);
    Seed(c, d, "p2", 20, pg);
    Seed(c, d, "p3", 5, pg);
    EXPECT_EQ(Ids(c, d.GetLimitCmd("", "p1", "WHERE ID>10", "ORDER BY ID", 5)), Range(11, 15));
    // The last ten rows come back in rising order, not from the end backwards.
    EXPECT_EQ(Ids(c, d.GetLastIDCmd("ID,Time", "p1", "", 10, flID)), Range(91, 100));
    // The condition applies before the last ten are taken: 41 to 50, not an empty cut of 91 to
    // 100.
    EXPECT_EQ(Ids(c, d.GetLastIDCmd("ID,Time", "p1", "WHERE ID<=50", 10, flID)), Range(41, 50));
    // The given ID itself is left out: the ten rows before 50 are 40 to 49, and before 1 there is
    // nothing.
    EXPECT_EQ(Ids(c, d.GetFirstIDCmd("ID", "p1", 50, 10)), Range(40, 49));
    EXPECT_EQ(Ids(c, d.GetFirstIDCmd("ID", "p1", 1, 10)), std::vector<int>{});
    EXPECT_EQ(Ids(c, d.GetMaxValCmd("ID", "p1", "TSUTC", "WHERE ID<30")), std::vector<int>{29});
    EXPECT_EQ(Ids(c, d.GetLastRecCmd({flID}, "p2")), std::vector<int>{20});
    TStringList tbls{"p1", "p2", "p3"};
    // Order and limit hold for the union as a whole. A limit for each table would also bring rows
    // of p2 and p3, such as 20 and 5.
    EXPECT_EQ(Ids(c, d.GetUnionCmdLimit(tbls, "ID", "WHERE ID>3", "ORDER BY ID DESC", 4)),
              (std::vector<int>{100, 99, 98, 97}));
    // IDs 1 and 2 are in all three tables and still come back once each.
    EXPECT_EQ(Ids(c, d.GetUnionCmdOrder(tbls, "ID", "WHERE ID<3", "ORDER BY ID")), (std::vector<int>{1, 2}));
    EXPECT_EQ(c.Rows(d.GetUnionCmd(tbls, "ID", "WHERE ID=4")).size(), 1u);  // UNION folds the equal rows
    // rows stamped today stay, the old ones go
    ASSERT_TRUE(c.Exec("UPDATE p3 SET Time=" + d.DTToSQLStr(TM.Now()) + " WHERE ID>=4")) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetDeleteViaTime("p3", 0))) << c.LastError;
    // Rows 1 to 3 kept their stamps of 2023 and are gone; 4 and 5 were given the current time.
    EXPECT_EQ(Ids(c, "SELECT ID FROM p3 ORDER BY ID"), (std::vector<int>{4, 5}));
    const auto mm = c.Rows(d.GetMinMaxIDTimeUTCRecID("p2"));
    ASSERT_EQ(mm.size(), 1u) << c.LastError;
    EXPECT_EQ(mm[0][0].toInt(), 1);
    EXPECT_EQ(mm[0][3].toInt(), 20);
    // This is the UTC stamp of row 20 as Seed wrote it, one hour before its local time.
    EXPECT_EQ(mm[0][5].toLongLong(), CBase + 20 * 60 * CNanoPerSec - 3600 * CNanoPerSec);
    EXPECT_EQ(mm[0][6].toInt(), 1020);
    const auto m2 = c.Rows(d.GetMinMaxIDTimeUTC("p2"));
    ASSERT_EQ(m2.size(), 1u) << c.LastError;
    EXPECT_EQ(m2[0][3].toInt(), 20);
    // The set-up tests compare the complete table list, so tables left in the same database would
    // disturb them.
    for (const char* t : {"p1", "p2", "p3"}) EXPECT_TRUE(c.Exec(d.GetDropTable(t))) << c.LastError;
}

} // namespace

TEST_F(LiveSysTables, MaintenanceOnAnEmptyMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    TSQLTestConn c(MariaDBServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    FGlobal.TrendLn = false;
    // MessageFile brings in mvmsgfile and mvmsgsetup, while TrendLn switched off keeps mvtrendline
    // out. The PostgreSQL test sets both the other way round.
    FGlobal.MessageFile = true;
    FGlobal.InnoDB = false;
    TSQLMySQL d;
    d.SetSQLVer(c.Value("SELECT VERSION()"));
    TQtQuery q(c.Db());
    d.GetTblNames(q);
    std::string err;
    ASSERT_TRUE(d.GeneSysTbls(q, err)) << err;
    std::vector<std::string> tables;
    for (const auto& row : c.Rows("SHOW TABLES")) tables.push_back(row[0].toString().toStdString());
    // Sorted here, so that the comparison does not depend on the order the server answers in.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"dazudez", "mvacknowledge", "mvconfig", "mvcurrspect", "mvdesktop",
                                                 "mvenreport", "mvgps", "mvidata", "mvirecord", "mvmsgfile",
                                                 "mvmsgsetup", "mvoperdiary", "mvopersetup"}));
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvacknowledge WHERE CONTEXT='SQLRevision' AND PROGNAME='RuZezir'"), "1");
    // The backslash makes the underscore a plain character; alone it would match any character in
    // LIKE. With MessageFile off, the PostgreSQL test counts 6 such indexes.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema=DATABASE() AND "
                      "index_name LIKE 'Idx\\_%'"),
              "8");

    // a second program start finds everything and runs nothing but the table list, the look at
    // what a complete set-up has (its indexes, the revision row) and the look at the
    // configuration table's character set (utf8mb4 already: no conversion)
    EXPECT_EQ(c.Value("SELECT DISTINCT CHARACTER_SET_NAME FROM information_schema.COLUMNS WHERE "
                      "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='mvconfig' AND CHARACTER_SET_NAME IS NOT NULL"),
              "utf8mb4");
    // A new dialect object has no memory of the first set-up and must learn everything from the
    // server, as a restarted program would.
    TSQLMySQL again;
    again.SetSQLVer(c.Value("SELECT VERSION()"));
    TQtQuery q2(c.Db());
    again.GetTblNames(q2);
    ASSERT_TRUE(again.GeneSysTbls(q2, err)) << err;
    ASSERT_EQ(q2.Executed.size(), 4u);
    EXPECT_EQ(q2.Executed[0], "SHOW TABLES");
    EXPECT_TRUE(q2.Executed[1].starts_with("SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS")) << q2.Executed[1];
    EXPECT_TRUE(q2.Executed[2].starts_with("SELECT COUNT(*) FROM mvacknowledge")) << q2.Executed[2];
    EXPECT_TRUE(q2.Executed[3].starts_with("SELECT COUNT(*) FROM information_schema.COLUMNS")) << q2.Executed[3];
    // The second start must not add another revision row.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvacknowledge"), "1");

    // the table list of a database with older tables and names in capitals
    for (const char* t : {"mvconf_u3", "mvconf_s1", "MVX_Upper", "gy0001_x", "pa_u2c10m1_0001f"})
        ASSERT_TRUE(c.Exec(std::string("CREATE TABLE ") + t + "(ID INT)")) << c.LastError;
    again.GetTblNames(q2);
    // Neither mvconf_ table enters the main list. Only mvconf_u3 is kept as an old configuration;
    // mvconf_s1 is in neither list.
    EXPECT_LT(again.GetTblIdxOf("mvconf_u3"), 0);
    EXPECT_LT(again.GetTblIdxOf("mvconf_s1"), 0);
    EXPECT_EQ(again.FSQLOldConf.Items(), std::vector<std::string>{"mvconf_u3"});
    // The search ignores case, and the list itself holds the name in small letters.
    EXPECT_GE(again.GetTblIdxOf("MvX_uPPER"), 0);
    EXPECT_GE(again.FSQLTblLst.IndexOf("mvx_upper"), 0);
    again.SortTblLst();
    const auto& l = again.FSQLTblLst.Items();
    // Gives the place of a name in the sorted list, or the list's size when the name is not there.
    const auto pos = [&](const char* n) { return std::find(l.begin(), l.end(), n) - l.begin(); };
    EXPECT_LT(pos("mvconfig"), pos("gy0001_x"));
    EXPECT_LT(pos("gy0001_x"), pos("pa_u2c10m1_0001f"));
    EXPECT_EQ(pos("mvidata"), 0);
}

TEST_F(LiveSysTables, MaintenanceOnAnEmptyPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    TSQLTestConn c(PostgreSQLServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    FGlobal.TrendLn = true;
    FGlobal.MessageFile = false;
    TSQLPostgre d;
    TQtQuery q(c.Db());
    std::string err;
    // GetTblNames is not called before, so the dialect's list is empty and the set-up creates
    // every table.
    ASSERT_TRUE(d.GeneSysTbls(q, err)) << err;
    std::vector<std::string> tables;
    for (const auto& row : c.Rows("SELECT tablename FROM pg_tables WHERE schemaname='public' ORDER BY tablename"))
        tables.push_back(row[0].toString().toStdString());
    EXPECT_EQ(tables, (std::vector<std::string>{"dazudez", "mvacknowledge", "mvconfig", "mvcurrspect", "mvdesktop",
                                                 "mvenreport", "mvgps", "mvidata", "mvirecord", "mvoperdiary",
                                                 "mvopersetup", "mvtrendline"}));
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvacknowledge WHERE context='SQLRevision'"), "1");
    // PostgreSQL folds unquoted names to small letters, hence idx here and Idx on MariaDB.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM pg_indexes WHERE indexname LIKE 'idx\\_%'"), "6");
    // the identity column numbers rows the server adds itself
    ASSERT_TRUE(c.Exec("INSERT INTO mvgps(STAT) VALUES('a')")) << c.LastError;

    TSQLPostgre again;
    // The names are handed over directly, so no query for the table list appears in q2.Executed.
    for (const auto& t : tables) again.AddTblName(t);
    TQtQuery q2(c.Db());
    ASSERT_TRUE(again.GeneSysTbls(q2, err)) << err;
    // only the look at what a complete set-up has: its indexes and the revision row
    ASSERT_EQ(q2.Executed.size(), 2u);
    EXPECT_TRUE(q2.Executed[0].starts_with("SELECT indexname FROM pg_indexes")) << q2.Executed[0];
    EXPECT_TRUE(q2.Executed[1].starts_with("SELECT COUNT(*) FROM mvacknowledge")) << q2.Executed[1];
}

TEST_F(LiveSysTables, PagingOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    TSQLTestConn c(MariaDBServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLMySQL d;
    // false makes Seed create its tables through the dialect's own statements.
    PagingFamilies(c, d, false);
}

TEST_F(LiveSysTables, PagingOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    TSQLTestConn c(PostgreSQLServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLPostgre d;
    PagingFamilies(c, d, true);
}

namespace {

// The station's tables of a class and period are found through the dialect's search function.
void DataTableDirectory(TSQLTestConn& c, TSQLMySQL& d)
{
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvidata"))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetCreateSysTbl(tyData))) << c.LastError;
    TMvBusBar bb;
    // The class part of the names comes from the same kind of station test that decides between
    // hwMvUU and hwMvUI, so the rows match what GetStatTables looks for with station ab_1 and
    // mv_10m_1.
    const std::string cls = LowerCaseAZ(GeneClsShortName(mv_10m_1, IsMviKUUByStatID("ab_1", bb) ? hwMvUU : hwMvUI));
    struct Row {
        std::string tab;
        int rows;
        std::string start, stop;
    };
    // The search runs from 10 January to 1 February 2024. Table _1 reaches into its beginning and
    // _2 past its end, so both are found. Table _3 has the period of _2 but no rows, _4 starts in
    // March, and pcd_1 belongs to another station.
    const std::vector<Row> rows = {
        {"pab_1_" + cls + "_1", 10, "2024-01-01", "2024-01-15"},
        {"pab_1_" + cls + "_2", 10, "2024-01-15", "2024-02-15"},
        {"pab_1_" + cls + "_3", 0, "2024-01-15", "2024-02-15"},
        {"pab_1_" + cls + "_4", 10, "2024-03-01", "2024-03-15"},
        {"pcd_1_" + cls + "_1", 10, "2024-01-01", "2024-02-15"},
    };
    for (const auto& r : rows)
        ASSERT_TRUE(c.Exec("INSERT INTO mvidata(TABNAME,ROWNUMS,STARTDT,STOPDT) VALUES(" + d.QuotedStr(r.tab) + "," +
                           std::to_string(r.rows) + ",'" + r.start + "','" + r.stop + "')"))
            << c.LastError;
    EXPECT_EQ(c.Value(d.MviDataTblCnt(rows[1].tab)), "1");
    EXPECT_EQ(c.Rows(d.MviDataTblRec(rows[1].tab)).size(), 1u);
    EXPECT_EQ(c.Rows(d.MviDataTables()).size(), rows.size());
    std::vector<std::string> found;
    for (const auto& r :
         c.Rows(d.GetStatTables("ab_1", stMvDef, mv_10m_1, EncodeDate(2024, 1, 10), EncodeDate(2024, 2, 1))))
        found.push_back(r[0].toString().toStdString());
    // The order is compared too: the earlier table comes first.
    EXPECT_EQ(found, (std::vector<std::string>{rows[0].tab, rows[1].tab})) << c.LastError;
    // Deletes the directory entry by its table name; the count after it must fall from 1 to 0.
    ASSERT_TRUE(c.Exec(d.GetDeleteViaTblNam(tyData, rows[0].tab))) << c.LastError;
    EXPECT_EQ(c.Value(d.MviDataTblCnt(rows[0].tab)), "0");
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvidata")));
}

} // namespace

TEST_F(LiveSysTables, DataTableDirectoryOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    TSQLTestConn c(MariaDBServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLMySQL d;
    DataTableDirectory(c, d);
}

TEST_F(LiveSysTables, DataTableDirectoryOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    TSQLTestConn c(PostgreSQLServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLPostgre d;
    DataTableDirectory(c, d);
}

namespace {

// Eight programs start on a new database at the same moment, three times on each server: every
// set-up succeeds, the database gets every system table and one acknowledge row of the revision.
void SysTablesSetUpAtOnce(const TSQLServer& server, bool pg)
{
    TSQLTestConn c(server);
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    FGlobal.TrendLn = false;
    FGlobal.MessageFile = false;
    // every table of the test's database, by the names the server gives (capitals kept)
    auto dropAll = [&] {
        const auto rows = c.Rows(pg ? "SELECT tablename FROM pg_tables WHERE schemaname=current_schema()" : "SHOW TABLES");
        for (const auto& row : rows) {
            const std::string t = row[0].toString().toStdString();
            // Quoting keeps capitals: PostgreSQL would fold a bare name to small letters and not
            // find the table.
            ASSERT_TRUE(c.Exec("DROP TABLE " + (pg ? "\"" + t + "\"" : "`" + t + "`"))) << c.LastError;
        }
    };
    constexpr int CPrograms = 8;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        dropAll();
        // Each of the eight threads must count down exactly once, or the others wait for ever.
        std::latch start(CPrograms);
        std::vector<std::string> errors(CPrograms);
        std::vector<std::thread> programs;
        for (int p = 0; p < CPrograms; ++p)
            programs.emplace_back([&, p] {
                // A Qt database connection may be used only in the thread that created it, so each
                // program opens its own.
                TSQLTestConn own(server);
                if (!own.IsOpen()) {
                    errors[p] = own.LastError;
                    // A program without a connection still counts down before it leaves, to
                    // release the others.
                    start.count_down();
                    return;
                }
                std::unique_ptr<TSQLMySQL> d = pg ? std::unique_ptr<TSQLMySQL>(new TSQLPostgre) : std::make_unique<TSQLMySQL>();
                if (!pg) d->SetSQLVer(own.Value("SELECT VERSION()"));
                TQtQuery q(own.Db());
                try {
                    // The list is read before the latch, so every program starts its set-up
                    // believing the database is empty. An exception is kept as text: leaving the
                    // thread function with it would end the whole process.
                    d->GetTblNames(q);
                } catch (const std::exception& e) {
                    errors[p] = e.what();
                }
                start.arrive_and_wait();
                std::string err;
                // Each thread writes only its own element of errors, and the elements are read
                // after the join, so no lock is needed.
                if (errors[p].empty() && !d->GeneSysTbls(q, err)) errors[p] = err.empty() ? "failed" : err;
            });
        for (auto& t : programs) t.join();
        for (int p = 0; p < CPrograms; ++p) EXPECT_EQ(errors[p], "") << "program " << p;
        // Eight set-ups each adding their own revision row would show up here as a count above 1.
        EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvacknowledge"), "1");
        EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvconfig"), "0");
    }
    // Leaves the database empty for whatever test comes next.
    dropAll();
}

}  // namespace

TEST_F(LiveSysTables, EightProgramsSettingUpANewDatabaseAtOnce)
{
    for (const bool pg : {false, true}) {
        const TSQLServer& server = pg ? PostgreSQLServer() : MariaDBServer();
        SCOPED_TRACE(server.Kind);
        // A server that is not ready fails this test, with the reason it gave.
        ASSERT_TRUE(server.Ok()) << server.Kind << ": " << server.Error;
        SysTablesSetUpAtOnce(server, pg);
    }
}
