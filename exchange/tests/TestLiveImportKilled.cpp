// An import killed midway and run again: an interval file with harmonic rows and an event file with
// rows of all events are imported by a child process (this program run again) that stops itself
// with SIGKILL at a chosen statement or load, then imported again here. Every table must then
// equal a clean import of the same file row for row (every column but numbered IDs), on MariaDB
// with InnoDB and with MyISAM tables and on PostgreSQL, through statements and the bulk loader.
#include "support/MvSQLServers.h"
#include "support/RecFileWriter.h"

#include "FileReadOut.h"
#include "FileReadOutImport.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "MvSettingStr.h"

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

extern char** environ;

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;

namespace {

constexpr uint32_t CT0 = 1700000000;
constexpr size_t CRecords = 300;  // 15 batches of rows
constexpr size_t CEvents = 600;   // 3 batches of events

TMessClass* Nova()
{
    static TMessClass* n = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release();
    return n;
}

// Every third record exceeds at order 11 of the second voltage; the second current is above the
// limit of its harmonic row every other record, so records have four or five harmonic rows.
void WriteHarmonicFile(const std::string& fn, size_t n = CRecords, TDataClass cls = mv_10m_1, uint32_t step = 600)
{
    TRecFileLayout s;
    if (cls == mv_2h_1) s.UsrTag = "2h";
    size_t first = 0;
    const std::vector<TDp> dps = NovaPointsWithHarmonics(cls, false, first);
    auto value = [&](size_t k, size_t j) -> float {
        if (k < first) return DpValue(k, j);
        const TDp& d = dps[k];
        const uint32_t vec = (d.ID >> 16) & 0xFF, ord = (d.ID >> 8) & 0xFF;
        if (vec >= 37) {
            if (ord != 1) return float(ord) / 10 + float(j % 7);
            return vec == 37 ? 50.0f : vec == 39 ? (j % 2 ? 20.0f : 10.0f) : 10.0f;
        }
        if (j % 3 == 1 && ord == 11 && vec == 5) return 12.0f + float(j % 5);
        return 0.25f + float(j % 4) / 100;
    };
    WriteFile(fn, WriteIntervalFile(s, dps, StampsEvery(CT0, n, step), value));
}

// Voltage events (rows of all events), dips (rows of all events that start before their event),
// temperature messages (none); two events share a stamp now and then.
void WriteEventsFile(const std::string& fn)
{
    TRecFileLayout s;
    s.UsrTag = "Evt";
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110, s.Fs = 10;
    std::vector<TEvtFrameDesc> frames = {{CEvtCtxFrame, ContextBytes(s)}};
    for (uint32_t i = 0; i < CEvents; ++i) {
        const tmStamp_t t{CT0 + i / 4 * 7 + (i % 4 == 1 ? 0 : i % 4), 0};
        switch (i % 4) {
        case 0: frames.push_back({0x01040011, EvtU(0x01040011, t, i, 255.5f + float(i % 9), 1, 1)}); break;
        case 1: frames.push_back({0x01040013, EvtUn(0x01040013, t, i, 4.5f, 5, 2, 2)}); break;
        case 2: frames.push_back({0x01040023, EvtStop(0x01040023, t, i, 150.25f, 1, 0.5f + float(i % 3), 1)}); break;
        default: frames.push_back({0x01040037, EvtTmp(0x01040037, t, i % 2, 1 - i % 2)}); break;
        }
    }
    WriteFile(fn, WriteEventFile(s, frames));
}

// Where the child stops itself.
enum TKillAt : uint8_t {
    kaStatement,  // after the Nth statement that starts with Prefix (the table's name filled in)
    kaLoaded,     // after the bulk load of the table has ended
    kaLoading,    // while the bulk load of the table puts its Nth row
};

struct TKillCase {
    const char* Name;
    bool Events;
    bool Bulk;
    TKillAt At;
    const char* Prefix;  // "{rows}", "{recc}", "{evt}", "{all}" stand for the tables
    int N;
};

const TKillCase CKillCases[] = {
    {"BeforeTheFirstRowsCommit", false, false, kaStatement, "INSERT INTO {rows}", 1},
    {"BetweenRowsAndHarmonicRowsOfABatch", false, false, kaStatement, "INSERT INTO {rows}", 3},
    {"AmongTheHarmonicRowsOfABatch", false, false, kaStatement, "INSERT INTO {recc}", 10},
    {"AfterABatchCommitted", false, false, kaStatement, "COMMIT", 4},
    {"BulkBetweenRowsAndHarmonicRows", false, true, kaLoaded, "{rows}", 0},
    {"BulkWhileLoadingRows", false, true, kaLoading, "{rows}", 150},
    {"BulkWhileLoadingHarmonicRows", false, true, kaLoading, "{recc}", 200},
    {"EventsBetweenEventsAndAllEventsOfABatch", true, false, kaStatement, "INSERT INTO {evt}", 2},
    {"EventsAmongTheAllEventsRows", true, false, kaStatement, "INSERT INTO dazudez", 1},
    {"EventsAfterABatchCommitted", true, false, kaStatement, "COMMIT", 2},
};

// The server kinds: MariaDB with either engine, PostgreSQL.
struct TServerCase {
    const char* Name;
    size_t Kind;  // index into SQLKinds()
    bool InnoDB;
};
const TServerCase CServerCases[] = {{"mariadb_innodb", 0, true}, {"mariadb_myisam", 0, false}, {"postgres", 1, true}};

std::string Filled(std::string text, const std::string& stat)
{
    auto put = [&](const std::string& key, const std::string& v) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), v);
    };
    put("{rows}", NovaTblName(stat, mv_10m_1, 1));
    put("{recc}", NovaTblName(stat, mv_RecC_1, 1));
    put("{evt}", NovaTblName(stat, mv_Evt_1, 1));
    put("{all}", "dazudez");
    return text;
}

// The layer's query that acts (stops the process, halts the server) after the chosen statement.
class TActingQuery : public TQtQuery {
public:
    TActingQuery(QSqlDatabase db, std::string prefix, int n, std::function<void()> act)
        : TQtQuery(db), FPrefix(std::move(prefix)), FLeft(n), FAct(std::move(act))
    {
    }
    void ExecSQL(const std::string& sql) override
    {
        TQtQuery::ExecSQL(sql);
        if (!FPrefix.empty() && StartsTextAZ(sql, FPrefix) && --FLeft == 0) FAct();
    }

private:
    std::string FPrefix;
    int FLeft;
    std::function<void()> FAct;
};

// A bulk loader that acts during or after a table's load.
class TActingLoader : public TDALoader {
public:
    TActingLoader(TDALoader& inner, TKillAt at, std::string table, int n, std::function<void()> act)
        : FInner(inner), FAt(at), FTable(std::move(table)), FN(n), FAct(std::move(act))
    {
    }
    void PutColumnData(int32_t Col, int32_t Row, const TLoadValue& Val) override
    {
        FInner.PutColumnData(Col, Row, Val);
        if (FAt == kaLoading && TableName == FTable && Row >= FN && Col == 0) FAct();
    }
    void Load() override
    {
        FInner.TableName = TableName;
        FInner.OnPutData = [this](TDALoader&) { OnPutData(*this); };
        FInner.Load();
        if (FAt == kaLoaded && TableName == FTable) FAct();
    }

private:
    TDALoader& FInner;
    TKillAt FAt;
    std::string FTable;
    int FN;
    std::function<void()> FAct;
};

TNovaImport Imp(const std::string& stat, const std::string& dir)
{
    TNovaImport i;
    i.StatID = stat;
    i.WorkDir = dir;
    i.Firmware = "2.2.0";
    i.GetNovaPtr = [](void*, uint32_t id, TMessRec& r) { return Nova()->GetMessRec(id, r); };
    return i;
}

// The dialect of a server as the import needs it.
void MakeSyntax(const TSQLKind& k, TSQLConn& conn)
{
    CreateSQLSyntax(k.provider);
    SQLSyntax->SetSQLVer(conn.ServerVersion());
}

// The child's part: the server, the file and where to stop come in the environment.
const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Runs this program again for one disabled test (Filter), with the server's settings and Vars in
// its environment and its output in Log; the child's process ID, 0 when it did not start.
pid_t SpawnChild(const TSQLServer& s, size_t kind, const std::string& filter,
                 const std::vector<std::pair<std::string, std::string>>& vars, const std::string& log)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    auto set = [&](const std::string& k, const std::string& v) { env.push_back(k + "=" + v); };
    set("MV_KILLED_HOST", s.Host);
    set("MV_KILLED_PORT", std::to_string(s.Port));
    set("MV_KILLED_USER", s.User);
    set("MV_KILLED_PASS", s.Pass);
    set("MV_KILLED_DB", s.DataBase);
    set("MV_KILLED_CA", s.CAFile);
    set("MV_KILLED_KIND", std::to_string(kind));
    for (const auto& [k, v] : vars) set(k, v);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", flt = "--gtest_filter=" + filter, also = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), flt.data(), also.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : 0;
}

std::string ReadText(const std::string& fn)
{
    std::ifstream in(fn);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The child's side: the server of SpawnChild's settings, with its index into SQLKinds().
TSQLServer ChildServer(size_t& kind)
{
    TSQLServer s;
    kind = std::strtoul(Env("MV_KILLED_KIND"), nullptr, 10);
    s.Kind = kind == 0 ? "mariadb" : "postgres";
    s.Host = Env("MV_KILLED_HOST");
    s.Port = std::atoi(Env("MV_KILLED_PORT"));
    s.User = Env("MV_KILLED_USER");
    s.Pass = Env("MV_KILLED_PASS");
    s.DataBase = Env("MV_KILLED_DB");
    s.CAFile = Env("MV_KILLED_CA");
    return s;
}

// Every table of a station, row by row, numbered IDs left out (the rows of all events also
// without the station's name).
std::vector<std::vector<std::string>> Rows(const TSQLServer& server, const std::string& sql, size_t skip)
{
    std::vector<std::vector<std::string>> out;
    TSQLTestConn c(server);
    for (const auto& row : c.Rows(sql)) {
        std::vector<std::string> r;
        for (size_t i = 0; i < row.size(); ++i)
            if (!(skip >> i & 1)) r.push_back(row[i].isNull() ? "NULL" : row[i].toString().toStdString());
        out.push_back(std::move(r));
    }
    EXPECT_TRUE(c.LastError.empty()) << c.LastError;
    return out;
}

void ExpectSameStationTables(const TSQLServer& server, const std::string& ref, const std::string& stat, bool events)
{
    auto rows = [&](const std::string& pattern, const std::string& tbl, size_t skip) {
        return Rows(server, fmt::format(fmt::runtime(pattern), tbl), skip);
    };
    if (events) {
        const std::string evt = "SELECT * FROM {} ORDER BY TSUTC,EvID,EvSym";
        const auto want = rows(evt, NovaTblName(ref, mv_Evt_1, 1), 1);
        EXPECT_EQ(want.size(), CEvents);
        EXPECT_EQ(rows(evt, NovaTblName(stat, mv_Evt_1, 1), 1), want) << "events";
        // ID and STAT left out
        const std::string all = "SELECT * FROM dazudez WHERE STAT='{}' ORDER BY TSUTC,EVSYM";
        const auto wantAll = rows(all, ref, 1 | 1 << 5);
        EXPECT_EQ(wantAll.size(), CEvents / 4 * 3);  // no row for a temperature message
        EXPECT_EQ(rows(all, stat, 1 | 1 << 5), wantAll) << "all events";
        return;
    }
    const std::string data = "SELECT * FROM {} ORDER BY ID";
    const auto want = rows(data, NovaTblName(ref, mv_10m_1, 1), 0);
    EXPECT_EQ(want.size(), CRecords);
    EXPECT_EQ(rows(data, NovaTblName(stat, mv_10m_1, 1), 0), want) << "rows";
    const std::string recC = "SELECT * FROM {} ORDER BY TSUTC,MGID";
    const auto wantRecC = rows(recC, NovaTblName(ref, mv_RecC_1, 1), 1);
    EXPECT_EQ(wantRecC.size(), CRecords / 3 / 2 * 9);  // four and five rows by turns
    EXPECT_EQ(rows(recC, NovaTblName(stat, mv_RecC_1, 1), 1), wantRecC) << "harmonic rows";
}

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
        try {
            EXPECT_TRUE(ImportNovaFile(*FQry, Kill().Bulk ? &bulk : nullptr, File(), Imp(stat, Dir.Dir()), r))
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
        ExpectSameStationTables(Kind().server(), ref, stat, Kill().Events);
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
    else WriteHarmonicFile(File());
    const std::string tag = std::string(Server().Name).substr(0, 1) + (Server().InnoDB ? "i" : "m");
    const std::string ref = "kref" + tag + (Kill().Events ? "e" : "r") + (Kill().Bulk ? "b" : "s");
    const std::string stat = fmt::format("k{}{}", tag, size_t(&Kill() - CKillCases));
    // the clean import, once for every case of a server that shares it
    SQLSyntax->GetTblNames(*FQry);
    if (SQLSyntax->GetTblIdxOf(NovaTblName(ref, Kill().Events ? mv_Evt_1 : mv_10m_1, 1)) < 0) Import(ref);
    std::string log;
    ASSERT_TRUE(ImportKilledInChild(stat, log)) << "the child did not stop itself where the case says:\n" << log;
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
            ImportNovaFile(*FQry, nullptr, file, Imp(stat, Dir.Dir()), r);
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

// Import stopped by the server: stopped and started again midway (servers of this program's own),
// or a table that takes no more rows; the import fails with the server's error. Or rows cut off
// inside a record. The next import completes the file, equal to a clean import.
class ImportStopped : public ::testing::Test {
protected:
    void Open(const TSQLKind& k, bool innoDB, bool bulk)
    {
        FBulk.reset();
        FQry.reset();
        FConn.reset();
        FGlobal.InnoDB = innoDB;
        FGlobal.UniLoad = bulk;
        FConn = std::make_unique<TSQLConn>(fmt::format("import_stopped{}", ++FConns));
        ASSERT_TRUE(FConn->Open(SQLParams(k.server(), k.provider))) << FConn->LastError();
        MakeSyntax(k, *FConn);
        FQry = std::make_unique<TQtQuery>(FConn->Db());
        FBulk = std::make_unique<TSQLBulkLoader>(*FConn);
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0) {
            std::string err;
            ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
        }
    }
    void TearDown() override
    {
        FBulk.reset();
        FQry.reset();
        FConn.reset();
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
        SQLSyntax.reset();
    }
    // The import through q (and the loader when the bulk setting is on); the server's error text,
    // empty when it went through.
    std::string Import(TSQLQuery& q, TDALoader& loader, const std::string& stat)
    {
        TNovaImportResult r;
        try {
            EXPECT_TRUE(ImportNovaFile(q, FGlobal.UniLoad ? &loader : nullptr, FFile, Imp(stat, Dir.Dir()), r))
                << r.Res.Text;
        } catch (const ESQLError& e) {
            return e.what()[0] ? e.what() : "(no text)";
        }
        return {};
    }

    TGlobalInfo FSaved = FGlobal;
    int FConns = 0;
    std::unique_ptr<TSQLConn> FConn;
    std::unique_ptr<TQtQuery> FQry;
    std::unique_ptr<TSQLBulkLoader> FBulk;
    TTempDir Dir;
    std::string FFile = Dir.Path("10min-12345678-1700000000-0.rec");
};

TEST_F(ImportStopped, ServerRestartedMidwayThenTheNextImportCompletesTheFile)
{
    WriteHarmonicFile(FFile);
    for (const TSQLKind& k : PrivateSQLKinds())
        for (bool bulk : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", k.name, bulk ? "bulk loader" : "statements"));
            MV_REQUIRE_SQL_SERVER(k.server());
            Open(k, true, bulk);
            const std::string ref = bulk ? "rrefb" : "rrefs", stat = bulk ? "rstopb" : "rstops";
            ASSERT_EQ(Import(*FQry, *FBulk, ref), "");
            // the server stops after the rows of the third batch, or after the load of the rows
            bool halted = false;
            auto halt = [&] { halted = HaltSQLServer(k.server()); };
            const std::string rows = NovaTblName(stat, mv_10m_1, 1);
            TActingQuery q(FConn->Db(), bulk ? "" : "INSERT INTO " + rows, 3, halt);
            TActingLoader loader(*FBulk, kaLoaded, rows, 0, halt);
            EXPECT_NE(Import(q, loader, stat), "");
            ASSERT_TRUE(halted);
            ASSERT_TRUE(ResumeSQLServer(k.server()));
            Open(k, true, bulk);
            ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
            ExpectSameStationTables(k.server(), ref, stat, false);
        }
}

// The server stopped cleanly while the bulk loader puts the rows: the import ends at once with the
// server's error, without converting and putting the rest of the file (PostgreSQL's client library
// takes rows after a failed send and tells only at the end); the next import completes the file.
TEST_F(ImportStopped, ServerStoppedDuringABulkLoadEndsTheImportAtOnce)
{
    WriteHarmonicFile(FFile);
    for (const TSQLKind& k : PrivateSQLKinds()) {
        SCOPED_TRACE(k.name);
        MV_REQUIRE_SQL_SERVER(k.server());
        Open(k, true, true);
        ASSERT_EQ(Import(*FQry, *FBulk, "brefb"), "");
        const std::string stat = "bstopb";
        bool halted = false;
        int after = 0;
        auto halt = [&] {
            if (halted) {
                ++after;
                return;
            }
            halted = HaltSQLServer(k.server());
            // time enough to notice the closed connection
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        TActingLoader loader(*FBulk, kaLoading, NovaTblName(stat, mv_10m_1, 1), 100, halt);
        EXPECT_NE(Import(*FQry, loader, stat), "");
        ASSERT_TRUE(halted);
        EXPECT_LE(after, 1) << "rows put after the server had stopped";
        ASSERT_TRUE(ResumeSQLServer(k.server()));
        Open(k, true, true);
        ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
        ExpectSameStationTables(k.server(), "brefb", stat, false);
    }
}

// The MariaDB server killed (SIGKILL, not a clean stop) in the middle of an import into MyISAM
// tables that hold rows already (an earlier, shorter file): rows it had taken are in the tables'
// data files, their index and the tables' own counts may not be. After the server is started
// again, the next import finds and mends such tables before it reads where it left off, and
// completes the file; one more import adds nothing. So too when another connection opened the
// tables first (the server's own quick look at them then passes a table whose count is wrong).
TEST_F(ImportStopped, ServerKilledDuringAMyISAMImportThenTheNextImportsCompleteTheFile)
{
    const TSQLKind& k = PrivateSQLKinds()[0];
    MV_REQUIRE_SQL_SERVER(k.server());
    constexpr size_t CFirst = 3000, CWhole = 12000;
    std::string first = Dir.Path("first/10min-12345678-1700000000-0.rec");
    std::filesystem::create_directories(Dir.Path("first"));
    WriteHarmonicFile(first, CFirst);
    WriteHarmonicFile(FFile, CWhole);
    struct {
        const char* Name;
        bool Bulk;
        TKillAt At;
        const char* Prefix;
        int N;
        bool OpenedFirst;
    } cases[] = {
        {"AmongTheRowsOfABatch", false, kaStatement, "INSERT INTO {rows}", 300, false},
        {"AmongTheHarmonicRowsOfABatch", false, kaStatement, "INSERT INTO {recc}", 300, false},
        {"BulkWhileLoadingRows", true, kaLoading, "{rows}", 7000, false},
        {"BulkWhileLoadingHarmonicRows", true, kaLoading, "{recc}", 10000, false},
        {"BulkWhileLoadingRowsOpenedFirst", true, kaLoading, "{rows}", 7000, true},
        {"BulkWhileLoadingHarmonicRowsOpenedFirst", true, kaLoading, "{recc}", 10000, true},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        const auto& kc = cases[c];
        SCOPED_TRACE(kc.Name);
        Open(k, false, kc.Bulk);
        const std::string ref = "cref", stat = fmt::format("ckill{}", c);
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf(NovaTblName(ref, mv_10m_1, 1)) < 0) {
            ASSERT_EQ(Import(*FQry, *FBulk, ref), "");
        }
        std::swap(first, FFile);
        ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
        std::swap(first, FFile);
        bool crashed = false;
        auto crash = [&] {
            if (!crashed) crashed = CrashSQLServer(k.server());
        };
        TActingQuery q(FConn->Db(), kc.At == kaStatement ? Filled(kc.Prefix, stat) : "", kc.N, crash);
        TActingLoader loader(*FBulk, kc.At, Filled(kc.Prefix, stat), kc.N, crash);
        EXPECT_NE(Import(q, loader, stat), "");
        ASSERT_TRUE(crashed);
        ASSERT_TRUE(ResumeSQLServer(k.server()));
        if (kc.OpenedFirst) {
            TSQLTestConn other(k.server());
            for (TDataClass cls : {mv_10m_1, mv_RecC_1})
                EXPECT_NE(other.Value("SELECT COUNT(*) FROM " + NovaTblName(stat, cls, 1)), "");
        }
        for (int again = 0; again < 2; ++again) {
            Open(k, false, kc.Bulk);
            EXPECT_EQ(Import(*FQry, *FBulk, stat), "");
            const std::string data = "SELECT * FROM {} ORDER BY ID";
            const std::string recC = "SELECT * FROM {} ORDER BY TSUTC,MGID";
            for (const auto& [sql, cls, skip] : {std::tuple{data, mv_10m_1, size_t(0)}, std::tuple{recC, mv_RecC_1, size_t(1)}}) {
                const auto want = Rows(k.server(), fmt::format(fmt::runtime(sql), NovaTblName(ref, cls, 1)), skip);
                const auto got = Rows(k.server(), fmt::format(fmt::runtime(sql), NovaTblName(stat, cls, 1)), skip);
                EXPECT_EQ(got.size(), want.size()) << EnumName(cls) << " import " << again + 1;
                EXPECT_TRUE(got == want) << EnumName(cls) << " import " << again + 1 << ": rows differ";
            }
        }
    }
}

// A MyISAM table that is full answers every further row with an error, as a full disk does: the
// harmonic rows' table is limited to its smallest size and nearly filled with rows of long ago, so
// that rows of a batch land and their harmonic rows do not. With room again (the old rows gone,
// the limit raised), the next import completes the file.
TEST_F(ImportStopped, FullTableThenTheNextImportCompletesTheFile)
{
    const TSQLKind& k = SQLKinds()[0];
    MV_REQUIRE_SQL_SERVER(k.server());
    WriteHarmonicFile(FFile);
    for (bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk loader" : "statements");
        Open(k, false, bulk);
        const std::string ref = bulk ? "frefb" : "frefs", stat = bulk ? "ffullb" : "ffulls";
        ASSERT_EQ(Import(*FQry, *FBulk, ref), "");
        const std::string recC = NovaTblName(stat, mv_RecC_1, 1);
        RunStatements(*FQry, NovaRecCCreate(recC));
        FQry->ExecSQL("ALTER TABLE " + recC + " MAX_ROWS=2 AVG_ROW_LENGTH=2000");  // 64 KiB
        for (int i = 1; i <= 250; ++i) {
            std::string row = fmt::format("INSERT INTO {} VALUES({},'2000-01-01 00:00:00',{},0,'U1H','OLD'", recC, i, i);
            for (int h = 2; h <= 50; ++h) row += fmt::format(",{}.{}", h, i);
            FQry->ExecSQL(row + ")");
        }
        const std::string err = Import(*FQry, *FBulk, stat);
        EXPECT_NE(err.find("is full"), std::string::npos) << err;
        FQry->ExecSQL("DELETE FROM " + recC + " WHERE TSUTC<=250");
        FQry->ExecSQL("ALTER TABLE " + recC + " MAX_ROWS=1000000 AVG_ROW_LENGTH=400");
        ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
        ExpectSameStationTables(k.server(), ref, stat, false);
    }
}

// A load of harmonic rows cut off inside a record (MyISAM keeps what it got): the newest stored
// record has fewer harmonic rows than it should. The next import puts its whole set in their
// place, numbered as a clean import numbers them.
TEST_F(ImportStopped, HalfWrittenHarmonicRowsOfARecordAreReplaced)
{
    const TSQLKind& k = SQLKinds()[0];
    MV_REQUIRE_SQL_SERVER(k.server());
    WriteHarmonicFile(FFile);
    Open(k, false, false);
    ASSERT_EQ(Import(*FQry, *FBulk, "hrefs"), "");
    ASSERT_EQ(Import(*FQry, *FBulk, "hcuts"), "");
    const std::string recC = NovaTblName("hcuts", mv_RecC_1, 1);
    const std::string top = Rows(k.server(), "SELECT MAX(ID) FROM " + recC, 0)[0][0];
    FQry->ExecSQL(fmt::format("DELETE FROM {} WHERE ID>{}-2", recC, top));
    ASSERT_EQ(Import(*FQry, *FBulk, "hcuts"), "");
    ExpectSameStationTables(k.server(), "hrefs", "hcuts", false);
    const std::string all = "SELECT * FROM {} ORDER BY ID";
    EXPECT_EQ(Rows(k.server(), fmt::format(fmt::runtime(all), recC), 0),
              Rows(k.server(), fmt::format(fmt::runtime(all), NovaTblName("hrefs", mv_RecC_1, 1)), 0));
}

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
    ImportNovaFile(q, FGlobal.UniLoad ? &loader : nullptr, Env("MV_KILLED_FILE"),
                   Imp(Env("MV_KILLED_STAT"), Env("MV_KILLED_DIR")), r);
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
        TNovaImport imp = Imp(stat, Dir.Dir());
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
                                   Imp(Env("MV_KILLED_STAT"), Env("MV_KILLED_DIR")), r))
            << r.Res.Text;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(paused, !at.empty());
}
