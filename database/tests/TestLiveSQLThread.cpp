// The SQL worker on the test servers: jobs queued by several threads run in their order, file
// and text loads, dump restores that stop or go on after a failing statement, the file store, and
// the notices arriving on the owner's loop.
#include "support/MvSQLServers.h"
#include "MvSQLThread.h"

#include "MvGlobalProgInfo.h"
#include "MvTestSupport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

using namespace mv;
using namespace mv::test;

namespace {

// Runs a TManaThread on each server kind of SQLKinds() and checks what its jobs left behind
// through a second connection, T. A test makes its tables through T, starts the worker, queues
// jobs with AddItem and calls Finish before it reads any result. The worker's notices go through
// Loop and fill Errors and Progress when RunPending is called, so both are complete only after
// Finish. FGlobal and SQLSyntax are shared by the whole process, which is why SetUp sets them for
// each parameter and TearDown puts them back.
class LiveSQLThread : public ::testing::TestWithParam<TSQLKind> {
protected:
    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(GetParam().server());
        EnsureApp();
        // The tests quote values and build statements through the global SQLSyntax, so its dialect
        // has to match the server of this parameter.
        CreateSQLSyntax(GetParam().provider);
        FGlobal.UniLoad = true;
        T = std::make_unique<TSQLTestConn>(GetParam().server());
        ASSERT_TRUE(T->IsOpen()) << T->LastError;
    }
    void TearDown() override
    {
        // The worker goes first, because its callbacks capture this and its options point at Loop.
        // RunPending then handles notices still waiting, while Errors and Progress exist. After a
        // SetUp that stopped early W is null and the reset does nothing.
        W.reset();
        Loop.RunPending();
        FGlobal.UniLoad = false;
        SQLSyntax.reset();
    }
    bool Maria() const { return std::string(GetParam().name) == "mariadb"; }
    void StartWorker()
    {
        TManaThread::TOptions o;
        o.Loop = &Loop;
        // the queue is finished under any load: cutting a slow job at the close is tested elsewhere
        o.CloseWaitMs = 600000;
        W = std::make_unique<TManaThread>(1, SQLConLst(GetParam().server(), GetParam().provider), o);
        W->SetOnSQLErr([this](void*, uint8_t, const std::string& info, uintptr_t, TMviKSQLInfo, uint16_t, uint32_t) {
            Errors.push_back(info);
        });
        W->SetOnSQLProgessInfo([this](void*, const std::string& fn, int32_t pos, int32_t) { Progress[fn].push_back(pos); });
    }
    // Closes the worker and waits until it has ended (its queue done).
    void Finish()
    {
        // The close flag lets the worker end once its queue is done. The limit of 300 s here is
        // below the 600 s of CloseWaitMs in StartWorker, so a worker that hangs fails the test
        // before its jobs would be cut.
        W->SetCloseFlag(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!W->Terminated() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(W->Terminated());
        // The last notices may still wait in Loop after the thread has ended; without this call a
        // check of Errors could miss them.
        Loop.RunPending();
    }
    // The server numbers the rows as they are inserted, so ORDER BY ID gives back the order in
    // which the jobs ran.
    std::string AutoId() const { return Maria() ? "INT AUTO_INCREMENT PRIMARY KEY" : "SERIAL PRIMARY KEY"; }

    TMvManualLoop Loop;
    std::unique_ptr<TSQLTestConn> T;
    std::unique_ptr<TManaThread> W;
    std::vector<std::string> Errors;
    std::map<std::string, std::vector<int32_t>> Progress;
};

} // namespace

TEST_P(LiveSQLThread, JobsFromSeveralThreadsRunInTheirOrder)
{
    T->Exec("DROP TABLE IF EXISTS wjobs");
    ASSERT_TRUE(T->Exec("CREATE TABLE wjobs (ID " + AutoId() + ", Th INT, Seq INT)")) << T->LastError;
    StartWorker();
    W->SetSleepTime(2);
    constexpr int threads = 4, perThread = 150;
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i)
                W->AddItem(fmt::format("INSERT INTO wjobs (Th, Seq) VALUES ({}, {})", t, i), uint64_t(t), sqlDum, 0);
        });
    // All producers must have queued their jobs before the close is asked for, or the 600 rows
    // expected below could fall short.
    for (auto& t : ts) t.join();
    Finish();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    const auto rows = T->Rows("SELECT Th, Seq FROM wjobs ORDER BY ID");
    ASSERT_EQ(rows.size(), size_t(threads * perThread));
    std::vector<int> next(threads, 0);
    // next[t] is the Seq expected next from thread t, so the order is checked within each thread
    // and the threads may mix freely. Rows (0,0), (1,0), (0,1) pass; (0,1) before (0,0) fails,
    // because next[0] is still 0.
    for (const auto& r : rows) EXPECT_EQ(r[1].toInt(), next[size_t(r[0].toInt())]++);
}

TEST_P(LiveSQLThread, LoadsRestoresAndTheFileStore)
{
    TempDir tmp;
    const std::string tbl = "pa_u2c10m1_0001f";
    T->Exec("DROP TABLE IF EXISTS " + tbl);
    ASSERT_TRUE(T->Exec(fmt::format("CREATE TABLE {} (ID BIGINT, TimeStamp {}, I INT, U BIGINT, V DOUBLE PRECISION, "
                                    "S VARCHAR(20))",
                                    tbl, Maria() ? "DATETIME" : "TIMESTAMP")))
        << T->LastError;
    T->Exec("DROP TABLE IF EXISTS wdump");
    ASSERT_TRUE(T->Exec("CREATE TABLE wdump (N INT, S VARCHAR(20))"));
    T->Exec("DROP TABLE IF EXISTS wblob");
    ASSERT_TRUE(T->Exec(std::string("CREATE TABLE wblob (FileName VARCHAR(20), Usr VARCHAR(30), Context ") +
                        (Maria() ? "LONGBLOB" : "BYTEA") + ")"));
    // This row has the name of the first piece stored later; finding 'anna' instead of 'old' there
    // shows that the store deletes before it inserts.
    T->Exec("INSERT INTO wblob VALUES ('MappingDB00', 'old', NULL)");

    // a file load of 3000 rows and a text load of two
    const std::string fn = tmp / "load.sql";
    {
        std::ofstream f(fn, std::ios::binary);
        // All rows form one INSERT: row 1 carries the head, the others begin with a bracket, and
        // only row 3000 ends with a semicolon. The text value holds a comma and a quote, which a
        // load splitting at either would break.
        for (int i = 1; i <= 3000; ++i)
            f << (i == 1 ? "INSERT INTO " + tbl + " VALUES(" : std::string("(")) << i << ",TS(20230101000000),1,2,0.5,"
              << SQLSyntax->QuotedStr("a,b's") << (i == 3000 ? ");" : "),") << "\r\n";
    }
    // a dump with a failing statement in the middle: restored to the end, or up to it
    const std::string dump = tmp / "dump.sql";
    // The semicolon inside 'a;b' must not end the first statement.
    WriteFile(dump, "-- a dump\nINSERT INTO wdump VALUES (1, 'a;b');\nINSERT INTO nosuchtable VALUES (2);\n"
                    "INSERT INTO wdump VALUES (3, 'c');\n");
    const std::string blobFile = tmp / "MappingDB.db.gz";
    WriteFile(blobFile, std::string(1700000, 'z'));

    TManaThread::TOptions o;
    o.Loop = &Loop;
    // The trailing % makes one DELETE cover all numbered pieces whose names begin with n.
    o.Blob.FileDelete = [](const std::string& n, TBlobType) { return "DELETE FROM wblob WHERE FileName LIKE '" + n + "%'"; };
    o.Blob.Insert = [](const std::string& n, const std::string&, const std::string& usr, TBlobType) {
        return "INSERT INTO wblob VALUES ('" + n + "', '" + usr + "', :Context)";
    };
    W = std::make_unique<TManaThread>(1, SQLConLst(GetParam().server(), GetParam().provider), o);
    W->SetOnSQLErr([this](void*, uint8_t, const std::string& info, uintptr_t, TMviKSQLInfo, uint16_t, uint32_t) {
        Errors.push_back(info);
    });
    W->SetOnSQLProgessInfo([this](void*, const std::string& f, int32_t pos, int32_t) { Progress[f].push_back(pos); });
    W->AddItem(fn, 1, sqlViaUniLoad, 1);
    W->AddItem(fmt::format("INSERT INTO {} VALUES(5001,TS(20230101000000),1,2,0.5,'x'),\n(5002,TS(20230101000000),1,2,0.5,'y');",
                           tbl),
               1, sqlViaUniLoadRAM, 2);
    W->AddItem(dump, 1, sqlViaUniDumpContinue, 3);
    W->AddItem(dump, 1, sqlViaUniDumpAbort, 4);
    // The job text is the user and the path, parted by a semicolon; the user comes back in the Usr
    // column.
    W->AddItem("anna;" + blobFile, 1, sqlToDesktop, 5);
    Finish();
    EXPECT_EQ(T->Value("SELECT COUNT(*) FROM " + tbl), "3002");
    EXPECT_EQ(T->Value("SELECT COUNT(*) FROM " + tbl + " WHERE S='a,b''s'"), "3000");
    EXPECT_FALSE(Progress["load.sql"].empty());
    // continue: 1 and 3; abort: 1 only
    EXPECT_EQ(T->Value("SELECT COUNT(*) FROM wdump WHERE N=1"), "2");
    EXPECT_EQ(T->Value("SELECT COUNT(*) FROM wdump WHERE N=3"), "1");
    EXPECT_EQ(T->Value("SELECT S FROM wdump WHERE N=3"), "c");
    // Each dump run reports the missing table once, and neither load nor the file store adds an
    // error.
    ASSERT_EQ(Errors.size(), 2u);
    // rfind with position 0 tests for a beginning. The text stops at the code, which differs
    // between the servers.
    EXPECT_EQ(Errors[0].rfind("SQLERROR_1: UniDumpNum=1 FILE=dump.sql [CODE=", 0), 0u) << Errors[0];
    EXPECT_NE(Errors[0].find("SQL=INSERT INTO nosuchtable VALUES (2)"), std::string::npos) << Errors[0];
    // the file store: three new pieces, the old one gone
    const auto pieces = T->Rows("SELECT FileName, Usr, " + std::string(Maria() ? "LENGTH" : "OCTET_LENGTH") +
                                "(Context) FROM wblob ORDER BY FileName");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0][0].toString(), "MappingDB00");
    EXPECT_EQ(pieces[0][1].toString(), "anna");
    // The 1700000 bytes are cut into pieces of 800000, 800000 and 100000.
    EXPECT_EQ(pieces[0][2].toInt(), 800000);
    EXPECT_EQ(pieces[2][0].toString(), "MappingDB02");
    EXPECT_EQ(pieces[2][2].toInt(), 100000);
}

TEST_P(LiveSQLThread, FileStoreThroughTheDialectsStatements)
{
    TempDir tmp;
    const std::string fn = tmp / "MappingDB.db.gz";
    WriteFile(fn, std::string(1700000, 'm'));
    // The old table goes before GetTblNames reads the list, so that GeneSysTbls finds it absent
    // and creates it anew.
    T->Exec(SQLSyntax->GetDropTable("mvdesktop"));
    SQLSyntax->SetSQLVer(T->Value(Maria() ? "SELECT VERSION()" : "SHOW server_version"));
    TQtQuery q(T->Db());
    SQLSyntax->GetTblNames(q);
    std::string err;
    ASSERT_TRUE(SQLSyntax->GeneSysTbls(q, err)) << err;
    const std::string app = FGlobal.AppNam;
    // Set before the worker starts and put back only after Finish, so the name does not change
    // under a running job.
    FGlobal.AppNam = "LiveWorker";
    StartWorker();
    W->AddItem("anna;" + fn, 1, sqlToDesktop, 1);
    W->AddItem("anna;" + fn, 1, sqlToDesktop, 2);  // stored again: the pieces are replaced
    Finish();
    FGlobal.AppNam = app;
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    const auto rows = T->Rows("SELECT FILENAME, FILETYPE, PROGUSER FROM mvdesktop ORDER BY FILENAME");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].toString(), "MappingDB00");
    EXPECT_EQ(rows[0][1].toString().trimmed(), "GZ");  // a padded CHAR(3) on PostgreSQL
    EXPECT_EQ(rows[0][2].toString(), "anna");
    EXPECT_EQ(rows[2][0].toString(), "MappingDB02");
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveSQLThread, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& info) { return std::string(info.param.name); });
