// The station an import writes, on live MariaDB and PostgreSQL servers: station IDs up to the
// length with which every table of a station fits the server's names import every kind of file
// under their full names, longer ones are refused with the limit before any table is made; the
// station's lock is the database's and the station's (the same ID in another database of the
// server, and another station, never wait); a connection lost during an import names its cause
// where the lock cannot be given back.
#include "support/LiveImportFixture.h"
#include "MvProgramLogForTest.h"
#include "support/MvSQLServers.h"
#include "support/RecFileWriter.h"

#include "FileReadOut.h"
#include "FileReadOutImport.h"
#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvSettingStr.h"
#include "UnitLog.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;

namespace {

constexpr uint32_t CT0 = 1700000000;
constexpr size_t CRecords = 120;  // 6 batches of rows

// A 10-minute file whose every third record exceeds (harmonic rows), a 200 ms file, an event file.
void WriteHarmonicFile(const std::string& fn, size_t records = CRecords)
{
    TRecFileLayout s;
    size_t first = 0;
    const std::vector<TDp> dps = NovaPointsWithHarmonics(mv_10m_1, false, first);
    auto value = [&](size_t k, size_t j) -> float {
        if (k < first) return DpValue(k, j);
        const uint32_t vec = (dps[k].ID >> 16) & 0xFF, ord = (dps[k].ID >> 8) & 0xFF;
        if (vec >= 37) return ord == 1 ? 50.0f : float(ord) / 10;
        return j % 3 == 1 && ord == 11 && vec == 5 ? 12.0f : 0.25f;
    };
    WriteFile(fn, WriteIntervalFile(s, dps, StampsEvery(CT0, records, 600), value));
}

void WriteFastFile(const std::string& fn)
{
    TRecFileLayout s;
    s.UsrTag = "10T";
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(mv_s02_1, 2), StampsEvery(CT0, 30, 1)));
}

void WriteEventsFile(const std::string& fn, uint32_t from = CT0)
{
    TRecFileLayout s;
    s.UsrTag = "Evt";
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110, s.Fs = 10;
    std::vector<TEvtFrameDesc> frames = {{CEvtCtxFrame, ContextBytes(s)}};
    for (uint32_t i = 0; i < 20; ++i)
        frames.push_back({0x01040011, EvtU(0x01040011, {from + i * 5, 0}, i, 255.5f, 1, 1)});
    WriteFile(fn, WriteEventFile(s, frames));
}

// A query that acts once, right after the first statement that begins with Prefix.
class TPausingQuery : public TWatchedQuery {
public:
    TPausingQuery(QSqlDatabase db, std::string prefix, std::function<void()> act)
        : TWatchedQuery(db, nullptr, [this](const std::string& sql) { After(sql); }), FPrefix(std::move(prefix)),
          FAct(std::move(act))
    {
    }

private:
    void After(const std::string& sql)
    {
        if (FAct && StartsTextAZ(sql, FPrefix)) std::exchange(FAct, nullptr)();
    }
    std::string FPrefix;
    std::function<void()> FAct;
};

// A query that acts right before the n-th statement that begins with Prefix (the action may raise).
class TBeforeQuery : public TWatchedQuery {
public:
    TBeforeQuery(QSqlDatabase db, std::string prefix, int n, std::function<void()> act)
        : TWatchedQuery(db, [this](const std::string& sql) { Before(sql); }, nullptr), FPrefix(std::move(prefix)), FLeft(n),
          FAct(std::move(act))
    {
    }

private:
    void Before(const std::string& sql)
    {
        if (FAct && StartsTextAZ(sql, FPrefix) && --FLeft == 0) std::exchange(FAct, nullptr)();
    }
    std::string FPrefix;
    int FLeft;
    std::function<void()> FAct;
};

// The program log in a folder of its own, read back.
class TLogCatcher {
public:
    TLogCatcher()
    {
        FSavedDir = FSubDir[sdLog];
        test::EndProgramLogForTest();
        FGlobal.LogFile = true;
        FGlobal.Destroyed = false;
        FGlobal.AppNam = "ImportStation";
        FSubDir[sdLog] = FDir.Dir() + "/";
        FlogInfo = TLogInfoRec{};
        NameLogFilesForDay(NowUTC());
    }
    ~TLogCatcher()
    {
        test::EndProgramLogForTest();
        FGlobal.LogFile = false;
        FlogInfo = TLogInfoRec{};
        FSubDir[sdLog] = FSavedDir;
    }
    std::vector<std::string> Lines(const std::string& part)
    {
        FlushProgramLog();
        std::ifstream in(FlogInfo.LogName);
        std::vector<std::string> r;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find(part) != std::string::npos) r.push_back(line);
        }
        return r;
    }

private:
    TTempDir FDir;
    std::string FSavedDir;
};

// The tables of the connection's database, as the server names them.
std::set<std::string> ServerTables(TSQLTestConn& c, bool maria)
{
    std::set<std::string> r;
    for (const auto& row : c.Rows(maria ? "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()"
                                        : "SELECT tablename FROM pg_tables WHERE schemaname='public'"))
        r.insert(LowerCaseAZ(row[0].toString().toStdString()));
    return r;
}

// The columns of a table that lead an index of their own.
std::set<std::string> IndexedColumns(TSQLTestConn& c, bool maria, const std::string& tbl)
{
    std::set<std::string> r;
    if (maria) {
        for (const auto& row : c.Rows("SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() "
                                      "AND SEQ_IN_INDEX=1 AND TABLE_NAME='" + tbl + "'"))
            r.insert(LowerCaseAZ(row[0].toString().toStdString()));
    } else {
        for (const auto& row : c.Rows("SELECT indexdef FROM pg_indexes WHERE tablename='" + tbl + "'")) {
            const std::string def = row[0].toString().toStdString();
            const size_t open = def.rfind('('), close = def.rfind(')');
            std::string col = open != std::string::npos && close > open ? def.substr(open + 1, close - open - 1) : "";
            col.erase(std::remove(col.begin(), col.end(), '"'), col.end());
            r.insert(LowerCaseAZ(col));
        }
    }
    return r;
}

class LiveImportStation : public TLiveImportTest {
protected:
    void SetUp() override
    {
        TLiveImportTest::SetUp();
        if (SetUpStopped()) return;
        WriteHarmonicFile(FTenMin);
        WriteFastFile(FFast);
        WriteEventsFile(FEvents);
    }

    std::string FTenMin = Dir.Path("10min-12345678-1700000000-0.rec");
    std::string FFast = Dir.Path("10T-12345678-1700000000-0.rec");
    std::string FEvents = Dir.Path("Evt-12345678-1700000000-0.evt");
};

// A station ID of n characters, its first ones apart from every other's (the table of all events
// keeps the first 20).
std::string IDOfLength(size_t n, char tag)
{
    std::string id = fmt::format("{}{:02d}_", tag, n);
    while (id.size() < n) id += static_cast<char>('a' + id.size() % 26);
    return id.substr(0, n);
}

// MariaDB takes names of up to 64 characters, PostgreSQL of up to 63 (it cuts longer ones); the
// longest table names of a station are "vn" + ID + "_cevent_00001" and "vn" + ID + "_c200ms_00001".
TEST_P(LiveImportStation, StationIDsUpToTheServersNameLimitImportLongerOnesAreRefusedBeforeAnyTable)
{
    const size_t most = Maria() ? 49 : 48;
    // every file at the limit: the tables under their full names, each with its indexes
    const std::string id = IDOfLength(most, 'a');
    for (const std::string& fn : {FFast, FTenMin, FEvents}) {
        TNovaImportResult r;
        EXPECT_TRUE(Import(*FQry, fn, Imp(id), r)) << fn << ": " << r.Res.Text;
    }
    const std::set<std::string> tables = ServerTables(*FConn, Maria());
    for (TDataClass cls : {mv_s02_1, mv_10m_1, mv_RecC_1, mv_Evt_1}) {
        const std::string t = NovaTblName(id, cls, 1);
        ASSERT_TRUE(tables.count(t)) << t;
        EXPECT_NE(Count(t), "0") << t;
        const std::set<std::string> idx = IndexedColumns(*FConn, Maria(), t);
        EXPECT_TRUE(idx.count("time") && idx.count("tsutc")) << t;
        if (cls == mv_RecC_1) {
            EXPECT_TRUE(idx.count("recid")) << t;
        }
    }
    EXPECT_EQ(Count(NovaTblName(id, mv_10m_1, 1)), std::to_string(CRecords));
    EXPECT_TRUE(tables.count(NovaRecCOwnerTbl(id, 1)));

    // one more character: every file is refused with the limit before anything is made, also those
    // whose own tables would fit (10 minutes, oscillogram): the station could never get the others
    TRecFileLayout o;
    o.UsrTag = "osc";
    o.Typ = 3;
    o.SampleRate = 1000;
    o.CtxStart = {CT0 + 50, 0};
    const std::string osc = Dir.Path("osc-12345678-1700000050-0.rec");
    WriteFile(osc, WriteIntervalFile(o, NovaDataPoints(mv_RecA_1, 1), StampsEvery(CT0 + 50, 100, 1)));
    const std::string longer = IDOfLength(most + 1, 'b');
    for (const std::string& fn : {FTenMin, osc, FFast, FEvents}) {
        TNovaImportResult r;
        EXPECT_FALSE(Import(*FQry, fn, Imp(longer), r)) << fn;
        EXPECT_NE(r.Res.Text.find(">" + longer + "<"), std::string::npos) << r.Res.Text;
        EXPECT_NE(r.Res.Text.find(fmt::format("up to {} characters", Maria() ? 64 : 63)), std::string::npos) << r.Res.Text;
        EXPECT_NE(r.Res.Text.find(fmt::format("station ID of up to {} characters", most)), std::string::npos) << r.Res.Text;
        EXPECT_EQ(ServerTables(*FConn, Maria()), tables) << fn;
    }
    TNovaImportResult r;
    TNovaImport atLimit = Imp(id);
    EXPECT_TRUE(Import(*FQry, osc, atLimit, r)) << r.Res.Text;
    EXPECT_EQ(Count(NovaTblName(id, mv_RecA_1, 1)), "100");

    // an ID even the 10-minute tables cannot hold
    const std::string far = IDOfLength(60, 'c');
    const std::set<std::string> before = ServerTables(*FConn, Maria());
    EXPECT_FALSE(Import(*FQry, FTenMin, Imp(far), r));
    EXPECT_NE(r.Res.Text.find("refused"), std::string::npos) << r.Res.Text;
    EXPECT_EQ(ServerTables(*FConn, Maria()), before);
}

// Two station IDs whose 32-bit FNV-1a digests (of their lower-case letters) are equal.
std::pair<std::string, std::string> CollidingIDs()
{
    std::unordered_map<uint32_t, std::string> seen;
    for (uint32_t i = 0;; ++i) {
        const std::string id = fmt::format("k{}", i);
        uint32_t h = 2166136261u;
        for (unsigned char c : id) h = (h ^ c) * 16777619u;
        if (const auto [at, fresh] = seen.emplace(h, id); !fresh) return {at->second, id};
    }
}

// While an import of a station stands after its first batch, a second import starts on another
// connection: it must not wait for the same station ID of another database of the server, nor
// for another station (also one whose key a short digest would give the first's); only the same
// station of the same database waits, and is refused with what it waited for.
TEST_P(LiveImportStation, OnlyTheSameStationOfTheSameDatabaseWaits)
{
    const TSQLServer& second = SecondDataBase(GetParam().server());
    ASSERT_TRUE(second.Ok()) << second.Error;
    TSQLTestConn other(second);
    ASSERT_TRUE(other.IsOpen()) << other.LastError;
    TQtQuery otherQry(other.Db());
    Fresh(other, otherQry);
    TSQLTestConn same(GetParam().server());
    ASSERT_TRUE(same.IsOpen()) << same.LastError;
    TQtQuery sameQry(same.Db());
    const std::string db1 = FConn->Value(Maria() ? "SELECT DATABASE()" : "SELECT current_database()");

    const auto [a, b] = CollidingIDs();
    struct TCase {
        const char* Name;
        std::string First, Second;
        TSQLTestConn* Conn;
        TQtQuery* Qry;
        bool Waits;
    };
    const TCase cases[] = {
        {"the same ID in another database", "twin", "twin", &other, &otherQry, false},
        {"another station", a, b, &same, &sameQry, false},
        {"the same station", "alone", "alone", &same, &sameQry, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TNovaImportResult second;
        bool secondOk = false, paused = false;
        TPausingQuery q(FConn->Db(), "COMMIT", [&] {
            paused = true;
            TNovaImport imp = Imp(c.Second);
            imp.LockWaitMs = 300;
            secondOk = Import(*c.Qry, FTenMin, imp, second);
        });
        TNovaImportResult first;
        EXPECT_TRUE(Import(q, FTenMin, Imp(c.First), first)) << first.Res.Text;
        ASSERT_TRUE(paused);
        EXPECT_EQ(Count(NovaTblName(c.First, mv_10m_1, 1)), std::to_string(CRecords));
        if (!c.Waits) {
            EXPECT_TRUE(secondOk) << second.Res.Text;
            EXPECT_EQ(c.Conn->Value("SELECT COUNT(*) FROM " + NovaTblName(c.Second, mv_10m_1, 1)), std::to_string(CRecords));
            continue;
        }
        EXPECT_FALSE(secondOk);
        EXPECT_NE(second.Res.Text.find(fmt::format("station >{}< of database >{}<", c.Second, db1)), std::string::npos)
            << second.Res.Text;
        EXPECT_NE(second.Res.Text.find("another connection"), std::string::npos) << second.Res.Text;
    }
}

// The server ends the import's session midway (a connection lost): the import fails with the
// server's error, and the log line of the lock that could not be given back names a cause.
TEST_P(LiveImportStation, AConnectionLostMidwayNamesItsCauseWhereTheLockIsNotGivenBack)
{
    TLogCatcher log;
    TSQLTestConn killer(GetParam().server());
    ASSERT_TRUE(killer.IsOpen()) << killer.LastError;
    const std::string session = FConn->Value(Maria() ? "SELECT CONNECTION_ID()" : "SELECT pg_backend_pid()");
    TPausingQuery q(FConn->Db(), "COMMIT", [&] {
        EXPECT_TRUE(killer.Exec(Maria() ? "KILL CONNECTION " + session : "SELECT pg_terminate_backend(" + session + ")"))
            << killer.LastError;
        // the session is gone before the import goes on
        const std::string left = Maria() ? "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=" + session
                                         : "SELECT COUNT(*) FROM pg_stat_activity WHERE pid=" + session;
        for (int i = 0; i < 300 && killer.Value(left) != "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(killer.Value(left), "0");
    });
    TNovaImportResult r;
    std::string error;
    try {
        ImportNovaFile(q, nullptr, FTenMin, Imp("cut"), r);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_FALSE(error.empty());
    const auto lines = log.Lines("lock of station >cut<");
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    const size_t open = line.find("not given back (");
    ASSERT_NE(open, std::string::npos) << line;
    ASSERT_EQ(line.back(), ')') << line;
    const std::string cause = line.substr(open + 16, line.size() - open - 17);
    // the server's own words on what ended the session
    std::string said;
    for (const char c : error.substr(0, error.find('\n')))
        if (!std::isspace(static_cast<unsigned char>(c)) || (!said.empty() && said.back() != ' '))  said += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    said = said.substr(0, 24);
    EXPECT_NE(cause.find(said), std::string::npos) << line << "\n" << error;
}

// Two stations whose first 20 letters agree (two bays of one substation), their event files
// imported at the same moment: the second waits for the first and is refused with the program's
// text before it makes a table; once the first is done, it is refused as the first's twin. An empty
// event table a twin left behind is no station's events and refuses nobody.
TEST_P(LiveImportStation, TwinStationsImportingEventsAtOnceOneIsRefusedBeforeAnyTable)
{
    const std::string a = "substation_bay_north_a", b = "substation_bay_north_b", c = "substation_bay_north_c";
    TSQLTestConn other(GetParam().server());
    ASSERT_TRUE(other.IsOpen()) << other.LastError;
    TQtQuery otherQry(other.Db());
    TNovaImportResult rb;
    bool okB = true;
    std::set<std::string> whileA;
    // b starts while a has read where its rows end and is about to make its table
    TBeforeQuery qa(FConn->Db(), "CREATE TABLE", 1, [&] {
        TNovaImport ib = Imp(b);
        ib.LockWaitMs = 300;
        okB = Import(otherQry, FEvents, ib, rb);
        whileA = ServerTables(*FConn, Maria());
    });
    TNovaImportResult ra;
    EXPECT_TRUE(Import(qa, FEvents, Imp(a), ra)) << ra.Res.Text;
    EXPECT_EQ(ra.Rows, 20);
    EXPECT_FALSE(okB);
    EXPECT_NE(rb.Res.Text.find(">substation_bay_north<"), std::string::npos) << rb.Res.Text;
    EXPECT_FALSE(whileA.count(NovaTblName(b, mv_Evt_1, 1)));
    EXPECT_EQ(Count(NovaTblName(a, mv_Evt_1, 1)), "20");

    // a done: b is refused as a's twin, before any table
    EXPECT_FALSE(Import(otherQry, FEvents, Imp(b), rb));
    EXPECT_NE(rb.Res.Text.find("first 20 letters, and station >" + a + "<"), std::string::npos) << rb.Res.Text;
    EXPECT_FALSE(ServerTables(*FConn, Maria()).count(NovaTblName(b, mv_Evt_1, 1)));

    // an empty event table of a third bay, left behind: a goes on with its newer events
    RunStatements(*FQry, NovaEvtCreate(NovaTblName(c, mv_Evt_1, 1)));
    const std::string newer = Dir.Path("Evt-12345678-1700001000-0.evt");
    WriteEventsFile(newer, CT0 + 1000);
    EXPECT_TRUE(Import(*FQry, newer, Imp(a), ra)) << ra.Res.Text;
    EXPECT_EQ(ra.Rows, 20);
}

// An import that fails midway says how many rows of the file it stored (whole groups of batches,
// which stay: the next import goes on behind them); one that stored none leaves no table it made.
TEST_P(LiveImportStation, AFailedImportSaysHowManyRowsItStoredAndLeavesNoEmptyTable)
{
    const std::string rows = NovaTblName("failmid", mv_10m_1, 1);
    // one whole group of batches and two batches more, whose commit fails
    const size_t group = size_t(CNovaImportGroupBatches) * 20, records = group + 40;
    const std::string file = Dir.Path("10min-12345678-1700000000-1.rec");
    WriteHarmonicFile(file, records);
    auto fail = [] { throw ESQLError("planted failure"); };
    TBeforeQuery second(FConn->Db(), "COMMIT", 2, fail);
    TNovaImportResult r;
    EXPECT_THROW(ImportNovaFile(second, nullptr, file, Imp("failmid"), r), ESQLError);
    EXPECT_EQ(r.Rows, int32_t(group));
    EXPECT_NE(r.Res.Text.find(fmt::format("planted failure; {} row(s) of the file stored before the failure", group)),
              std::string::npos)
        << r.Res.Text;
    EXPECT_EQ(Count(rows), std::to_string(group));
    EXPECT_TRUE(Import(*FQry, file, Imp("failmid"), r)) << r.Res.Text;
    EXPECT_EQ(r.Rows, 40);
    EXPECT_EQ(Count(rows), std::to_string(records));

    // events: the first rows fail, the table made for them goes
    TBeforeQuery first(FConn->Db(), "INSERT", 1, fail);
    EXPECT_THROW(ImportNovaFile(first, nullptr, FEvents, Imp("failnone"), r), ESQLError);
    EXPECT_EQ(r.Rows, 0);
    EXPECT_NE(r.Res.Text.find("0 row(s) of the file stored before the failure, the table it made removed"),
              std::string::npos)
        << r.Res.Text;
    EXPECT_FALSE(ServerTables(*FConn, Maria()).count(NovaTblName("failnone", mv_Evt_1, 1)));
}

// A row the server itself refuses midway (a check the table was given): the import fails with the
// server's words, keeps the whole groups before the refused row's group (on PostgreSQL their
// statements went ahead of their answers) and goes on behind them once the check is gone.
TEST_P(LiveImportStation, ARowTheServerRefusesMidwayKeepsTheGroupsBeforeIt)
{
    const std::string rows = NovaTblName("refused", mv_10m_1, 1);
    const size_t group = size_t(CNovaImportGroupBatches) * 20, first = 10, records = first + 2 * group + 40;
    const std::string file = Dir.Path("10min-12345678-1700000000-1.rec");
    WriteHarmonicFile(file, first);
    TNovaImportResult r;
    ASSERT_TRUE(Import(*FQry, file, Imp("refused"), r)) << r.Res.Text;
    ASSERT_TRUE(FConn->Exec(fmt::format("ALTER TABLE {} ADD CONSTRAINT mvrefuse CHECK (ID<>{})", rows, first + group + 7)))
        << FConn->LastError;
    WriteHarmonicFile(file, records);
    EXPECT_THROW(ImportNovaFile(*FQry, nullptr, file, Imp("refused"), r), ESQLError);
    EXPECT_EQ(r.Rows, int32_t(group));
    EXPECT_NE(r.Res.Text.find("mvrefuse"), std::string::npos) << r.Res.Text;
    EXPECT_NE(r.Res.Text.find(fmt::format("; {} row(s) of the file stored before the failure", group)), std::string::npos)
        << r.Res.Text;
    EXPECT_EQ(Count(rows), std::to_string(first + group));
    ASSERT_TRUE(FConn->Exec(fmt::format("ALTER TABLE {} DROP CONSTRAINT mvrefuse", rows))) << FConn->LastError;
    EXPECT_TRUE(Import(*FQry, file, Imp("refused"), r)) << r.Res.Text;
    EXPECT_EQ(r.Rows, int32_t(group + 40));
    EXPECT_EQ(Count(rows), std::to_string(records));
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveImportStation, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
