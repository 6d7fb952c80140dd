// An import killed midway and run again: an interval file with harmonic rows and an event file with
// rows of all events are imported by a child process (this program run again) that stops itself
// with SIGKILL at a chosen statement or load, then imported again here. Every table must then
// equal a clean import of the same file row for row (every column but numbered IDs), on MariaDB
// with InnoDB and with MyISAM tables and on PostgreSQL, through statements and the bulk loader.
#include "support/ImportRunSupport.h"
#include "support/MvSQLServers.h"
#include "support/RecFileWriter.h"

#include "FileReadOut.h"
#include "FileReadOutImport.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "MvSettingStr.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <spawn.h>
#include <chrono>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;
using namespace mv::test::importrun;

namespace {

struct TKillCase {
    const char* Name;
    bool Events;
    bool Bulk;
    TKillAt At;
    const char* Prefix;  // "{rows}", "{recc}", "{evt}", "{all}" stand for the tables
    int N;
    size_t Records = CRecords;  // of the interval file
    int32_t Group = CNovaImportGroupBatches;  // batches a transaction holds
};

// The cases about groups of batches make the groups small: what they show (a group rolls back
// whole, the groups before it stay, the next import goes on behind them) does not depend on a
// group's size, and three groups of the import's own size (2,000 rows each) took minutes to import
// and compare with the sanitizers, an order of magnitude more on a busy machine. The import's own
// size is kept by the station tests of a failed import.
constexpr int CGroup = 4;
static_assert(CGroup < CNovaImportGroupBatches);
constexpr size_t CGroupsFile = size_t(CGroup) * 20 * 3 + 72;  // three groups of batches and a part

const TKillCase CKillCases[] = {
    {"BeforeTheFirstRowsCommit", false, false, kaStatement, "INSERT INTO {rows}", 1},
    {"BetweenRowsAndHarmonicRowsOfABatch", false, false, kaStatement, "INSERT INTO {rows}", 3},
    {"AmongTheHarmonicRowsOfABatch", false, false, kaStatement, "INSERT INTO {recc}", 10},
    {"AfterTheBatchesCommitted", false, false, kaStatement, "COMMIT", 1},
    {"BulkBetweenRowsAndHarmonicRows", false, true, kaLoaded, "{rows}", 0},
    {"BulkWhileLoadingRows", false, true, kaLoading, "{rows}", 150},
    {"BulkWhileLoadingHarmonicRows", false, true, kaLoading, "{recc}", 200},
    {"EventsBetweenEventsAndAllEventsOfABatch", true, false, kaStatement, "INSERT INTO {evt}", 2},
    {"EventsAmongTheAllEventsRows", true, false, kaStatement, "INSERT INTO dazudez", 1},
    {"EventsAfterTheBatchesCommitted", true, false, kaStatement, "COMMIT", 1},
    {"AmidTheThirdGroupOfBatches", false, false, kaStatement, "INSERT INTO {rows}", 2 * CGroup + CGroup / 2, CGroupsFile, CGroup},
    {"AtTheFirstBatchOfTheSecondGroup", false, false, kaStatement, "INSERT INTO {rows}", CGroup + 1, CGroupsFile, CGroup},
    {"AfterTheSecondGroupCommitted", false, false, kaStatement, "COMMIT", 2, CGroupsFile, CGroup},
};

// The data rows a kill leaves: whole groups where the table rolls back. MyISAM keeps the batches
// that reached the server before the kill: those of the groups before (their commit waited for
// every answer) and of the killed group those sent ahead and run, at most up to the kill.
struct TRowsLeft {
    size_t Least, Most;
};
TRowsLeft RowsLeftByKill(const TKillCase& k, bool rollsBack)
{
    const size_t group = size_t(k.Group);
    if (std::string(k.Prefix) == "COMMIT") return {size_t(k.N) * group * 20, size_t(k.N) * group * 20};
    const size_t groups = size_t(k.N - 1) / group * group * 20;
    return {groups, rollsBack ? groups : size_t(k.N) * 20};
}

// The server kinds: MariaDB with either engine, PostgreSQL.
struct TServerCase {
    const char* Name;
    size_t Kind;  // index into SQLKinds()
    bool InnoDB;
};
const TServerCase CServerCases[] = {{"mariadb_innodb", 0, true}, {"mariadb_myisam", 0, false}, {"postgres", 1, true}};

class ImportKilled : public ::testing::TestWithParam<std::tuple<TServerCase, TKillCase>> {
protected:
    const TServerCase& Server() const { return std::get<0>(GetParam()); }
    const TKillCase& Kill() const { return std::get<1>(GetParam()); }
    const TSQLKind& Kind() const { return SQLKinds()[Server().Kind]; }

    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(Kind().server());
        FSaved = FGlobal;
        FGlobal.InnoDB = Server().InnoDB;
        FGlobal.UniLoad = Kill().Bulk;
        ASSERT_TRUE(FConn.Open(SQLParams(Kind().server(), Kind().provider))) << FConn.LastError();
        MakeSyntax(Kind(), FConn);
        FQry = std::make_unique<TQtQuery>(FConn.Db());
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0) {
            std::string err;
            ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
        }
        // the table of all events of the engine the case is about
        if (Kind().name == std::string("mariadb"))
            FQry->ExecSQL(std::string("ALTER TABLE dazudez ENGINE=") + (Server().InnoDB ? "InnoDB" : "MyISAM"));
    }
    void TearDown() override
    {
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
        FQry.reset();
        SQLSyntax.reset();
    }

    std::string File() const { return Dir.Path(Kill().Events ? "events.evt" : "10min-12345678-1700000000-0.rec"); }

    void Import(const std::string& stat)
    {
        TSQLBulkLoader bulk(FConn);
        TNovaImportResult r;
        TNovaImport imp = NovaImportOf(stat, Dir.Dir());
        imp.GroupBatches = Kill().Group;
        try {
            EXPECT_TRUE(ImportNovaFile(*FQry, Kill().Bulk ? &bulk : nullptr, File(), imp, r))
                << r.Res.Text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << stat << ": " << e.what();
        }
    }

    // Runs the import in a child that kills itself where the case says; true when it did, else
    // the child's output in Log.
    bool ImportKilledInChild(const std::string& stat, std::string& Log)
    {
        const std::string log = Dir.Path("child.log");
        const pid_t pid = SpawnChild(Kind().server(), Server().Kind, "ImportKilledChild.DISABLED_Run",
                                     {{"MV_KILLED_INNODB", Server().InnoDB ? "1" : "0"},
                                      {"MV_KILLED_BULK", Kill().Bulk ? "1" : "0"},
                                      {"MV_KILLED_AT", std::to_string(int(Kill().At))},
                                      {"MV_KILLED_PREFIX", Filled(Kill().Prefix, stat)},
                                      {"MV_KILLED_N", std::to_string(Kill().N)},
                                      {"MV_KILLED_GROUP", std::to_string(Kill().Group)},
                                      {"MV_KILLED_STAT", stat},
                                      {"MV_KILLED_FILE", File()},
                                      {"MV_KILLED_DIR", Dir.Dir()}},
                                     log);
        int st = 0;
        const bool killed = pid > 0 && waitpid(pid, &st, 0) == pid && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
        Log = ReadText(log);
        return killed;
    }

    void ExpectSameTables(const std::string& ref, const std::string& stat)
    {
        ExpectSameStationTables(Kind().server(), ref, stat, Kill().Events, Kill().Records);
    }

    TGlobalInfo FSaved;
    TSQLConn FConn{"import_killed"};
    std::unique_ptr<TQtQuery> FQry;
    TTempDir Dir;
};

}  // namespace

TEST_P(ImportKilled, ImportedAgainEqualsACleanImport)
{
    if (Kill().Events) WriteEventsFile(File());
    else WriteHarmonicFile(File(), Kill().Records);
    const std::string tag = std::string(Server().Name).substr(0, 1) + (Server().InnoDB ? "i" : "m");
    const std::string ref = "kref" + tag + (Kill().Events ? "e" : "r") + (Kill().Bulk ? "b" : "s") +
                            (Kill().Records != CRecords ? "g" : "");
    // (the parameter is a copy of the table's case: its place in the table is found by its name, so
    // that the station's name stays short enough for the table of all events, which keeps 20 letters)
    const size_t at = size_t(std::find_if(std::begin(CKillCases), std::end(CKillCases),
                                          [&](const TKillCase& k) { return std::string(k.Name) == Kill().Name; }) -
                             std::begin(CKillCases));
    ASSERT_LT(at, std::size(CKillCases));
    const std::string stat = fmt::format("k{}{}", tag, at);
    // the clean import, once for every case of a server that shares it
    SQLSyntax->GetTblNames(*FQry);
    if (SQLSyntax->GetTblIdxOf(NovaTblName(ref, Kill().Events ? mv_Evt_1 : mv_10m_1, 1)) < 0) Import(ref);
    std::string log;
    ASSERT_TRUE(ImportKilledInChild(stat, log)) << "the child did not stop itself where the case says:\n" << log;
    // where the stored rows end after the kill: the next import goes on from there
    if (Kill().Records != CRecords) {
        const auto n = Rows(Kind().server(), "SELECT COUNT(*) FROM " + NovaTblName(stat, mv_10m_1, 1));
        ASSERT_EQ(n.size(), 1u);
        const TRowsLeft left = RowsLeftByKill(Kill(), Server().InnoDB);
        const size_t rows = std::stoul(n[0][0]);
        EXPECT_GE(rows, left.Least);
        EXPECT_LE(rows, left.Most);
        EXPECT_EQ(rows % 20, 0u) << "whole batches";
    }
    Import(stat);
    ExpectSameTables(ref, stat);
    // and once more: nothing is added twice
    Import(stat);
    ExpectSameTables(ref, stat);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportKilled,
                         ::testing::Combine(::testing::ValuesIn(CServerCases), ::testing::ValuesIn(CKillCases)),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).Name) + "_" + std::get<1>(i.param).Name;
                         });

// A station whose harmonic rows lost the marks of their writers (a 10-minute and a 2-hour file,
// their records meeting every second hour) is imported by a child that is killed right after its
// first statement into the marks while it makes them again. The next imports of both files
// leave the station as a clean import of them: no record gets its harmonic rows twice, none
// passes to the other class, on MariaDB with either engine and on PostgreSQL.
class MarksRebuildKilled : public ::testing::TestWithParam<TServerCase> {
protected:
    const TSQLKind& Kind() const { return SQLKinds()[GetParam().Kind]; }
    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(Kind().server());
        FSaved = FGlobal;
        FGlobal.InnoDB = GetParam().InnoDB;
        FGlobal.UniLoad = false;
        ASSERT_TRUE(FConn.Open(SQLParams(Kind().server(), Kind().provider))) << FConn.LastError();
        MakeSyntax(Kind(), FConn);
        FQry = std::make_unique<TQtQuery>(FConn.Db());
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0) {
            std::string err;
            ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
        }
        WriteHarmonicFile(FTenMin, 121);
        WriteHarmonicFile(FTwoHour, 11, mv_2h_1, 7200);
    }
    void TearDown() override
    {
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
        FQry.reset();
        SQLSyntax.reset();
    }
    TNovaImportResult Import(const std::string& file, const std::string& stat)
    {
        TNovaImportResult r;
        try {
            ImportNovaFile(*FQry, nullptr, file, NovaImportOf(stat, Dir.Dir()), r);
        } catch (const std::exception& e) {
            ADD_FAILURE() << stat << ": " << e.what();
        }
        return r;
    }
    // The harmonic rows without their numbers, and each record's rows under one number.
    void ExpectSameHarmonicRows(const std::string& ref, const std::string& stat)
    {
        const std::string all = "SELECT * FROM {} ORDER BY TSUTC,MGID,h2,h11";
        const auto want = Rows(Kind().server(), fmt::format(fmt::runtime(all), NovaTblName(ref, mv_RecC_1, 1)), 1 | 1 << 3);
        EXPECT_GT(want.size(), 100u);
        EXPECT_EQ(Rows(Kind().server(), fmt::format(fmt::runtime(all), NovaTblName(stat, mv_RecC_1, 1)), 1 | 1 << 3), want);
        const std::string recs = "SELECT TSUTC,COUNT(*),MIN(h2) FROM {} GROUP BY TSUTC,RecID ORDER BY 1,2,3";
        EXPECT_EQ(Rows(Kind().server(), fmt::format(fmt::runtime(recs), NovaTblName(stat, mv_RecC_1, 1)), 0),
                  Rows(Kind().server(), fmt::format(fmt::runtime(recs), NovaTblName(ref, mv_RecC_1, 1)), 0));
    }

    TGlobalInfo FSaved;
    TSQLConn FConn{"marks_killed"};
    std::unique_ptr<TQtQuery> FQry;
    TTempDir Dir;
    std::string FTenMin = Dir.Path("10min-12345678-1700000000-0.rec");
    std::string FTwoHour = Dir.Path("2h-12345678-1700000000-0.rec");
};

TEST_P(MarksRebuildKilled, NextImportsLeaveTheRowsOfACleanImport)
{
    const std::string tag = std::string(GetParam().Name).substr(0, 1) + (GetParam().InnoDB ? "i" : "m");
    const std::string ref = "mkref" + tag, stat = "mkill" + tag;
    TSQLTestConn c(Kind().server());
    for (const std::string& st : {ref, stat}) {
        for (TDataClass cls : {mv_10m_1, mv_2h_1, mv_RecC_1}) c.Exec("DROP TABLE IF EXISTS " + NovaTblName(st, cls, 1));
        c.Exec("DROP TABLE IF EXISTS " + NovaRecCOwnerTbl(st, 1));
    }
    for (const std::string& st : {ref, stat}) {
        Import(FTenMin, st);
        Import(FTwoHour, st);
    }
    const std::string own = NovaRecCOwnerTbl(stat, 1);
    ASSERT_TRUE(c.Exec("DELETE FROM " + own)) << c.LastError;
    const std::string log = Dir.Path("child.log");
    const pid_t pid = SpawnChild(Kind().server(), GetParam().Kind, "ImportKilledChild.DISABLED_Run",
                                 {{"MV_KILLED_INNODB", GetParam().InnoDB ? "1" : "0"},
                                  {"MV_KILLED_BULK", "0"},
                                  {"MV_KILLED_AT", std::to_string(int(kaStatement))},
                                  {"MV_KILLED_PREFIX", "INSERT INTO " + own},
                                  {"MV_KILLED_N", "1"},
                                  {"MV_KILLED_STAT", stat},
                                  {"MV_KILLED_FILE", FTwoHour},
                                  {"MV_KILLED_DIR", Dir.Dir()}},
                                 log);
    int st = 0;
    ASSERT_TRUE(pid > 0 && waitpid(pid, &st, 0) == pid && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL)
        << "the child did not stop itself in the marks:\n"
        << ReadText(log);
    for (const std::string& file : {FTwoHour, FTenMin}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Import(file, stat).HrmRecords, 0) << "records whose harmonic rows are stored got them again";
    }
    ExpectSameHarmonicRows(ref, stat);
}

INSTANTIATE_TEST_SUITE_P(Servers, MarksRebuildKilled, ::testing::ValuesIn(CServerCases),
                         [](const auto& i) { return std::string(i.param.Name); });

// The child: imports as told and stops itself; it never runs of its own accord.
TEST(ImportKilledChild, DISABLED_Run)
{
    size_t kind = 0;
    const TSQLServer s = ChildServer(kind);
    ASSERT_LT(kind, SQLKinds().size());
    FGlobal.InnoDB = std::string(Env("MV_KILLED_INNODB")) == "1";
    FGlobal.UniLoad = std::string(Env("MV_KILLED_BULK")) == "1";
    TSQLConn conn("import_child");
    ASSERT_TRUE(conn.Open(SQLParams(s, SQLKinds()[kind].provider))) << conn.LastError();
    MakeSyntax(SQLKinds()[kind], conn);
    const auto at = static_cast<TKillAt>(std::atoi(Env("MV_KILLED_AT")));
    const int n = std::atoi(Env("MV_KILLED_N"));
    auto kill = [] { ::raise(SIGKILL); };
    TActingQuery q(conn.Db(), at == kaStatement ? Env("MV_KILLED_PREFIX") : "", n, kill);
    TSQLBulkLoader bulk(conn);
    TActingLoader loader(bulk, at, Env("MV_KILLED_PREFIX"), n, kill);
    TNovaImportResult r;
    TNovaImport imp = NovaImportOf(Env("MV_KILLED_STAT"), Env("MV_KILLED_DIR"));
    if (*Env("MV_KILLED_GROUP")) imp.GroupBatches = std::atoi(Env("MV_KILLED_GROUP"));
    ImportNovaFile(q, FGlobal.UniLoad ? &loader : nullptr, Env("MV_KILLED_FILE"), imp, r);
    FAIL() << "the import ended without reaching the point to stop at";
}

// Two processes import two interval classes of one station at the same time: the first stops
// after rows of its own are stored (statements: its first batch; bulk loader: its rows, before
// their harmonic rows) and waits there while the second starts. One import of a station runs at a
// time: an import that may wait only briefly is refused with a message and stores nothing, the
// second process waits for the first, and both end well with the tables of the two files
// imported one after the other, on both servers and both paths.
class ImportTogether : public ::testing::TestWithParam<std::tuple<size_t, bool>> {
protected:
    size_t KindIdx() const { return std::get<0>(GetParam()); }
    bool Bulk() const { return std::get<1>(GetParam()); }
    const TSQLKind& Kind() const { return SQLKinds()[KindIdx()]; }

    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(Kind().server());
        FSaved = FGlobal;
        FGlobal.InnoDB = false;
        FGlobal.UniLoad = Bulk();
        ASSERT_TRUE(FConn.Open(SQLParams(Kind().server(), Kind().provider))) << FConn.LastError();
        MakeSyntax(Kind(), FConn);
        FQry = std::make_unique<TQtQuery>(FConn.Db());
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0) {
            std::string err;
            ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
        }
        WriteHarmonicFile(FTenMin, CRecords);
        WriteHarmonicFile(FTwoHour, CRecords / 12, mv_2h_1, 7200);
    }
    void TearDown() override
    {
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
        FQry.reset();
        SQLSyntax.reset();
    }
    bool Import(const std::string& file, const std::string& stat, TNovaImportResult& r, int32_t waitMs)
    {
        TSQLBulkLoader bulk(FConn);
        TNovaImport imp = NovaImportOf(stat, Dir.Dir());
        imp.LockWaitMs = waitMs;
        try {
            return ImportNovaFile(*FQry, Bulk() ? &bulk : nullptr, file, imp, r);
        } catch (const std::exception& e) {
            ADD_FAILURE() << stat << ": " << e.what();
        }
        return false;
    }
    pid_t Child(const std::string& file, const std::string& stat, const std::string& pausePrefix, const std::string& log)
    {
        return SpawnChild(Kind().server(), KindIdx(), "ImportTogetherChild.DISABLED_Run",
                          {{"MV_KILLED_BULK", Bulk() ? "1" : "0"},
                           {"MV_KILLED_STAT", stat},
                           {"MV_KILLED_FILE", file},
                           {"MV_KILLED_DIR", Dir.Dir()},
                           {"MV_TOGETHER_PAUSE", pausePrefix},
                           {"MV_TOGETHER_PAUSED", Dir.Path("paused")},
                           {"MV_TOGETHER_GO", Dir.Path("go")}},
                          log);
    }
    // The child's exit: 0 when its import went through.
    static int Wait(pid_t pid)
    {
        int st = 0;
        if (pid <= 0 || waitpid(pid, &st, 0) != pid) return -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    TGlobalInfo FSaved;
    TSQLConn FConn{"import_together"};
    std::unique_ptr<TQtQuery> FQry;
    TTempDir Dir;
    std::string FTenMin = Dir.Path("10min-12345678-1700000000-0.rec");
    std::string FTwoHour = Dir.Path("2h-12345678-1700000000-0.rec");
};

TEST_P(ImportTogether, TheSecondImportOfAStationWaitsForTheFirst)
{
    const std::string tag = fmt::format("{}{}", Kind().name[0], Bulk() ? "b" : "s");
    const std::string ref = "tref" + tag, stat = "tboth" + tag;
    TSQLTestConn c(Kind().server());
    for (const std::string& st : {ref, stat}) {
        for (TDataClass cls : {mv_10m_1, mv_2h_1, mv_RecC_1}) c.Exec("DROP TABLE IF EXISTS " + NovaTblName(st, cls, 1));
        c.Exec("DROP TABLE IF EXISTS " + NovaRecCOwnerTbl(st, 1));
    }
    TNovaImportResult r;
    ASSERT_TRUE(Import(FTenMin, ref, r, 0)) << r.Res.Text;
    ASSERT_TRUE(Import(FTwoHour, ref, r, 0)) << r.Res.Text;

    const std::string rows = NovaTblName(stat, mv_10m_1, 1);
    const pid_t first = Child(FTenMin, stat, Bulk() ? rows : std::string("COMMIT"), Dir.Path("first.log"));
    ASSERT_GT(first, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(Dir.Path("paused")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(Dir.Path("paused"))) << ReadText(Dir.Path("first.log"));

    // an import that may wait only briefly is refused, and nothing of it is stored
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(Import(FTwoHour, stat, r, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));
    EXPECT_NE(r.Res.Text.find(">" + stat + "<"), std::string::npos) << r.Res.Text;
    EXPECT_NE(r.Res.Text.find("another connection"), std::string::npos) << r.Res.Text;
    SQLSyntax->GetTblNames(*FQry);
    EXPECT_LT(SQLSyntax->GetTblIdxOf(NovaTblName(stat, mv_2h_1, 1)), 0);

    // the second process starts while the first stands still
    const pid_t second = Child(FTwoHour, stat, "", Dir.Path("second.log"));
    ASSERT_GT(second, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    WriteFile(Dir.Path("go"), std::string("go"));
    EXPECT_EQ(Wait(first), 0) << ReadText(Dir.Path("first.log"));
    EXPECT_EQ(Wait(second), 0) << ReadText(Dir.Path("second.log"));

    for (TDataClass cls : {mv_10m_1, mv_2h_1}) {
        const std::string sql = "SELECT * FROM {} ORDER BY ID";
        EXPECT_EQ(Rows(Kind().server(), fmt::format(fmt::runtime(sql), NovaTblName(stat, cls, 1)), 0),
                  Rows(Kind().server(), fmt::format(fmt::runtime(sql), NovaTblName(ref, cls, 1)), 0))
            << EnumName(cls);
    }
    // the harmonic rows once each, every record's rows under one number of its own
    const std::string recC = "SELECT * FROM {} ORDER BY TSUTC,MGID,h2,h11";
    const auto want = Rows(Kind().server(), fmt::format(fmt::runtime(recC), NovaTblName(ref, mv_RecC_1, 1)), 1 | 1 << 3);
    EXPECT_EQ(want.size(), (CRecords / 3 + CRecords / 12 / 3) / 2 * 9);
    EXPECT_EQ(Rows(Kind().server(), fmt::format(fmt::runtime(recC), NovaTblName(stat, mv_RecC_1, 1)), 1 | 1 << 3), want);
    const std::string recs = "SELECT TSUTC,COUNT(*),MIN(h2) FROM {} GROUP BY TSUTC,RecID ORDER BY 1,2,3";
    EXPECT_EQ(Rows(Kind().server(), fmt::format(fmt::runtime(recs), NovaTblName(stat, mv_RecC_1, 1)), 0),
              Rows(Kind().server(), fmt::format(fmt::runtime(recs), NovaTblName(ref, mv_RecC_1, 1)), 0));
}

INSTANTIATE_TEST_SUITE_P(Paths, ImportTogether, ::testing::Combine(::testing::Values(size_t(0), size_t(1)), ::testing::Bool()),
                         [](const auto& i) {
                             return std::string(SQLKinds()[std::get<0>(i.param)].name) + (std::get<1>(i.param) ? "_bulk" : "_statements");
                         });

// The child of ImportTogether: imports as told, and where MV_TOGETHER_PAUSE says (after the first
// statement of that beginning, or after the bulk load of that table) says so in a file and waits
// for the word to go on.
TEST(ImportTogetherChild, DISABLED_Run)
{
    size_t kind = 0;
    const TSQLServer s = ChildServer(kind);
    ASSERT_LT(kind, SQLKinds().size());
    FGlobal.InnoDB = false;
    FGlobal.UniLoad = std::string(Env("MV_KILLED_BULK")) == "1";
    TSQLConn conn("import_together_child");
    ASSERT_TRUE(conn.Open(SQLParams(s, SQLKinds()[kind].provider))) << conn.LastError();
    MakeSyntax(SQLKinds()[kind], conn);
    bool paused = false;
    auto pause = [&] {
        if (paused) return;
        paused = true;
        WriteFile(Env("MV_TOGETHER_PAUSED"), std::string("paused"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(Env("MV_TOGETHER_GO")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    const std::string at = Env("MV_TOGETHER_PAUSE");
    TActingQuery q(conn.Db(), FGlobal.UniLoad ? "" : at, 1, pause);
    TSQLBulkLoader bulk(conn);
    TActingLoader loader(bulk, kaLoaded, FGlobal.UniLoad ? at : "", 0, pause);
    TNovaImportResult r;
    try {
        EXPECT_TRUE(ImportNovaFile(q, FGlobal.UniLoad ? &loader : nullptr, Env("MV_KILLED_FILE"),
                                   NovaImportOf(Env("MV_KILLED_STAT"), Env("MV_KILLED_DIR")), r))
            << r.Res.Text;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(paused, !at.empty());
}
