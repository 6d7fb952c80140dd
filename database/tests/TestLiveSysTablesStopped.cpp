// A set-up of the system tables stopped at every one of its statements, on live MariaDB and
// PostgreSQL servers: the next set-up (two programs at once) completes what the stopped one left
// (every table, the time indexes, the revision row) and answers OK only over a complete database;
// a set-up after that changes nothing.
#include "support/MvSQLServers.h"
#include "SQLunit.h"

#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <memory>
#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

// A program that stops before the n-th statement that changes the database: what ran before it
// stays, nothing after it runs (the set-up's reads and its lock still go through).
class TStoppingQuery : public TQtQuery {
public:
    TStoppingQuery(QSqlDatabase db, int n) : TQtQuery(db), FLeft(n) {}
    void ExecSQL(const std::string& sql) override
    {
        ++Changes;
        if (FLeft > 0 && --FLeft == 0) throw ESQLError("the program stopped here");
        TQtQuery::ExecSQL(sql);
    }
    int Changes = 0;

private:
    int FLeft;
};

class LiveSysTablesStopped : public ::testing::TestWithParam<TSQLKind> {
protected:
    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(GetParam().server());
        FSaved = FGlobal;
        FGlobal.TrendLn = false;
        FGlobal.MessageFile = false;
        FConn = std::make_unique<TSQLTestConn>(GetParam().server());
        ASSERT_TRUE(FConn->IsOpen()) << FConn->LastError;
    }
    void TearDown() override
    {
        if (FConn) DropAll();
        FGlobal.TrendLn = FSaved.TrendLn;
        FGlobal.MessageFile = FSaved.MessageFile;
    }
    bool Pg() const { return std::string(GetParam().name) == "postgres"; }
    void DropAll()
    {
        const auto rows = FConn->Rows(Pg() ? "SELECT tablename FROM pg_tables WHERE schemaname=current_schema()" : "SHOW TABLES");
        for (const auto& row : rows) {
            const std::string t = row[0].toString().toStdString();
            ASSERT_TRUE(FConn->Exec("DROP TABLE " + (Pg() ? "\"" + t + "\"" : "`" + t + "`"))) << FConn->LastError;
        }
    }
    // A program's set-up on a connection of its own; true when it answered OK, Err its words.
    bool SetUpOn(TSQLTestConn& c, TQtQuery& q, std::string& Err)
    {
        std::unique_ptr<TSQLMySQL> d = Pg() ? std::unique_ptr<TSQLMySQL>(new TSQLPostgre) : std::make_unique<TSQLMySQL>();
        if (!Pg()) d->SetSQLVer(c.Value("SELECT VERSION()"));
        try {
            d->GetTblNames(q);
        } catch (const std::exception& e) {
            Err = e.what();
            return false;
        }
        return d->GeneSysTbls(q, Err);
    }
    // Two programs start on the database at once; each must answer OK.
    void TwoAtOnce()
    {
        constexpr int CPrograms = 2;
        std::latch start(CPrograms);
        std::string errors[CPrograms];
        bool ok[CPrograms] = {};
        std::vector<std::thread> programs;
        for (int p = 0; p < CPrograms; ++p)
            programs.emplace_back([&, p] {
                TSQLTestConn own(GetParam().server());
                TQtQuery q(own.Db());
                start.arrive_and_wait();
                ok[p] = own.IsOpen() && SetUpOn(own, q, errors[p]);
            });
        for (auto& t : programs) t.join();
        for (int p = 0; p < CPrograms; ++p) EXPECT_TRUE(ok[p]) << "program " << p << ": " << errors[p];
    }
    // A set-up after a complete one runs no statement that changes the database.
    void OnlyLooks()
    {
        TSQLTestConn c(GetParam().server());
        TStoppingQuery q(c.Db(), 0);
        std::string err;
        EXPECT_TRUE(SetUpOn(c, q, err)) << err;
        EXPECT_EQ(q.Changes, 0);
    }
    // What a complete set-up has, as the server tells it; empty when it is all there.
    std::string Missing()
    {
        std::string r;
        std::set<std::string> tables;
        for (const auto& row : FConn->Rows(Pg() ? "SELECT tablename FROM pg_tables WHERE schemaname=current_schema()"
                                                : "SHOW TABLES"))
            tables.insert(row[0].toString().toLower().toStdString());
        for (const char* t : {"mvidata", "mvdesktop", "mvacknowledge", "mvirecord", "dazudez", "mvenreport",
                              "mvcurrspect", "mvgps", "mvoperdiary", "mvopersetup", "mvconfig"})
            if (!tables.count(t)) r += std::string(" table ") + t;
        for (const char* t : {"mvirecord", "dazudez", "mvoperdiary"})
            for (const char* col : {"time", "tsutc"}) {
                // the set-up's own index by its name (a unique key leads with TSUTC too)
                const std::string idx = std::string("idx_") + t + "_" + col;
                const std::string n =
                    FConn->Value(Pg() ? "SELECT COUNT(*) FROM pg_indexes WHERE schemaname=current_schema() AND indexname='" + idx + "'"
                                      : "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
                                        "LOWER(INDEX_NAME)='" + idx + "'");
                if (n != "1") r += std::string(" index ") + t + "(" + col + ")=" + n;
            }
        if (tables.count("mvacknowledge")) {
            const std::string n =
                FConn->Value("SELECT COUNT(*) FROM mvacknowledge WHERE CONTEXT='SQLRevision' AND PROGNAME='RuZezir'");
            if (n != "1") r += " revision rows=" + n;
        }
        return r;
    }

    TGlobalInfo FSaved;
    std::unique_ptr<TSQLTestConn> FConn;
};

}  // namespace

TEST_P(LiveSysTablesStopped, TheNextSetUpCompletesWhatAStoppedOneLeftAndNeverAnswersOKOverLess)
{
    // how many changing statements a whole set-up runs
    DropAll();
    int changes = 0;
    {
        TSQLTestConn c(GetParam().server());
        TStoppingQuery q(c.Db(), 0);
        std::string err;
        ASSERT_TRUE(SetUpOn(c, q, err)) << err;
        changes = q.Changes;
    }
    ASSERT_EQ(Missing(), "");
    ASSERT_GE(changes, 18);  // 11 tables, the revision row, 6 indexes

    for (int stop = 1; stop <= changes; ++stop) {
        SCOPED_TRACE(stop);
        DropAll();
        {
            // the program goes, and with its connection the server's lock
            TSQLTestConn c(GetParam().server());
            TStoppingQuery q(c.Db(), stop);
            std::string err;
            EXPECT_FALSE(SetUpOn(c, q, err));
            EXPECT_NE(err.find("the program stopped here"), std::string::npos) << err;
        }
        // two programs start on what it left at once: each answers OK, over a complete database
        TwoAtOnce();
        EXPECT_EQ(Missing(), "");
    }
    OnlyLooks();
}

// Every table there, without its time indexes and the revision row (a set-up stopped in another
// order, a hand-made database): two programs at once complete it, one of them under the lock.
TEST_P(LiveSysTablesStopped, TablesWithoutTheirIndexesOrRevisionRowAreCompletedUnderTheLock)
{
    DropAll();
    {
        TSQLTestConn c(GetParam().server());
        TQtQuery q(c.Db());
        std::string err;
        ASSERT_TRUE(SetUpOn(c, q, err)) << err;
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const char* t : {"mvirecord", "dazudez", "mvoperdiary"})
            for (const char* col : {"Time", "TSUTC"}) {
                const std::string idx = std::string("Idx_") + t + "_" + col;
                ASSERT_TRUE(FConn->Exec(Pg() ? "DROP INDEX " + idx : "DROP INDEX " + idx + " ON " + t)) << FConn->LastError;
            }
        ASSERT_TRUE(FConn->Exec("DELETE FROM mvacknowledge")) << FConn->LastError;
        ASSERT_NE(Missing(), "");
        TwoAtOnce();
        EXPECT_EQ(Missing(), "");
        OnlyLooks();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveSysTablesStopped, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& i) { return std::string(i.param.name); });
