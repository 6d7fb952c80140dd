// What the programs that stop an import midway share: the files they import, the query and the
// loader that act at a chosen statement or row, a child run of the program, and the comparison of a
// station's tables with those of a clean import.
#pragma once
#include "support/LiveImportFixture.h"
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

namespace mv::test::importrun {

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;

inline constexpr uint32_t CT0 = 1700000000;
inline constexpr size_t CRecords = 300;  // 15 batches of rows
inline constexpr size_t CEvents = 600;   // 3 batches of events

// Every third record exceeds at order 11 of the second voltage; the second current is above the
// limit of its harmonic row every other record, so records have four or five harmonic rows.
inline void WriteHarmonicFile(const std::string& fn, size_t n = CRecords, TDataClass cls = mv_10m_1, uint32_t step = 600)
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
inline void WriteEventsFile(const std::string& fn)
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

inline std::string Filled(std::string text, const std::string& stat)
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
class TActingQuery : public TWatchedQuery {
public:
    TActingQuery(QSqlDatabase db, std::string prefix, int n, std::function<void()> act)
        : TWatchedQuery(db, nullptr, [this](const std::string& sql) { Acted(sql); }), FPrefix(std::move(prefix)), FLeft(n),
          FAct(std::move(act))
    {
    }

private:
    void Acted(const std::string& sql)
    {
        if (!FPrefix.empty() && StartsTextAZ(sql, FPrefix) && --FLeft == 0) FAct();
    }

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

// The dialect of a server as the import needs it.
inline void MakeSyntax(const TSQLKind& k, TSQLConn& conn)
{
    CreateSQLSyntax(k.provider);
    SQLSyntax->SetSQLVer(conn.ServerVersion());
}

// The child's part: the server, the file and where to stop come in the environment.
inline const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Runs this program again for one disabled test (Filter), with the server's settings and Vars in
// its environment and its output in Log; the child's process ID, 0 when it did not start.
inline pid_t SpawnChild(const TSQLServer& s, size_t kind, const std::string& filter,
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

inline std::string ReadText(const std::string& fn)
{
    std::ifstream in(fn);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The child's side: the server of SpawnChild's settings, with its index into SQLKinds().
inline TSQLServer ChildServer(size_t& kind)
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
inline std::vector<std::vector<std::string>> Rows(const TSQLServer& server, const std::string& sql, size_t skip = 0)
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

inline void ExpectSameStationTables(const TSQLServer& server, const std::string& ref, const std::string& stat, bool events,
                                    size_t records = CRecords)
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
    EXPECT_EQ(want.size(), records);
    EXPECT_EQ(rows(data, NovaTblName(stat, mv_10m_1, 1), 0), want) << "rows";
    const std::string recC = "SELECT * FROM {} ORDER BY TSUTC,MGID";
    const auto wantRecC = rows(recC, NovaTblName(ref, mv_RecC_1, 1), 1);
    EXPECT_EQ(wantRecC.size(), records / 3 / 2 * 9);  // four and five rows by turns (records: a multiple of 6)
    EXPECT_EQ(rows(recC, NovaTblName(stat, mv_RecC_1, 1), 1), wantRecC) << "harmonic rows";
}

} // namespace mv::test::importrun
