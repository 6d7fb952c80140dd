// 500 station tiles polling their online tables on the test MariaDB and PostgreSQL servers. One
// benchmark iteration is one poll cycle (every 3 s on a desk) after one new row per table: the
// tiles' own cycle (the tile builds the query, the host runs it and hands each row back value by
// value) beside one plain SELECT of the same rows per tile. The first cycle after a table is set
// (the tile's last-30-rows query) is measured beside a plain ORDER BY ID DESC LIMIT 30.
// Counters: database round trips per tile and cycle, rows per tile and cycle, and the host's CPU
// (this process, client side) in milliseconds per second of polling at one cycle per 3 s.
#include "MvBenchRun.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <QSqlQuery>
#include <QVariant>

#include <ctime>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MviDeskStation.h"
#include "SQLunit.h"
#include "MvBenchOnce.h"
#include "support/MvSQLServers.h"

using namespace mv;
using namespace mv::test;

namespace {

constexpr int CDeskTiles = 500;
constexpr int CDeskValues = 3;
constexpr double CDeskPollSec = 3.0;
constexpr int CDeskStartRows = 40;

std::string DeskTbl(int i) { return fmt::format("desk_onl_{:03d}", i); }

double DeskCpuSec()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct TDeskFarm {
    TSQLTestConn* Conn = nullptr;
    const char* Provider = "";
    int NextID = 1;
    std::vector<std::unique_ptr<TMvGraphStationData>> Tiles;
    std::vector<int> PlainLast;  // the plain reference's last ID per table
    mv::bench::TBenchOnce Filled;

    bool AddRow()
    {
        const int id = NextID++;
        for (int i = 0; i < CDeskTiles; ++i)
            if (!Conn->Exec(fmt::format("INSERT INTO {} VALUES({},{},{},{},{})", DeskTbl(i), id,
                                        int64_t(id) * 3000000000LL, 230.0 + id % 7, 231.0 - id % 5, 229.5)))
                return false;
        return true;
    }

    bool Fill()
    {
        for (int i = 0; i < CDeskTiles; ++i)
            if (!Conn->Exec(SQLSyntax->GetDropTable(DeskTbl(i))) ||
                !Conn->Exec(fmt::format("CREATE TABLE {}(ID INT PRIMARY KEY, Time BIGINT, U1 FLOAT, U2 FLOAT, U3 FLOAT)",
                                        DeskTbl(i))))
                return false;
        // the start rows of a table in one statement: 20,000 single inserts a server were most of
        // the program's time on two processors
        const int first = NextID;
        NextID += CDeskStartRows;
        for (int i = 0; i < CDeskTiles; ++i) {
            std::string sql = fmt::format("INSERT INTO {} VALUES", DeskTbl(i));
            for (int id = first; id < NextID; ++id)
                fmt::format_to(std::back_inserter(sql), "{}({},{},{},{},{})", id == first ? "" : ",", id,
                               int64_t(id) * 3000000000LL, 230.0 + id % 7, 231.0 - id % 5, 229.5);
            if (!Conn->Exec(sql)) return false;
        }
        for (int i = 0; i < CDeskTiles; ++i) {
            auto t = std::make_unique<TMvGraphStationData>();
            TOtherRec o = MakeCOtherRec();
            o.IDName = fmt::format("s{}", i);
            o.OnlDisp = diAlphaLtg1;
            t->SetOtherRec(o);
            t->SetNewStruc(true);
            t->SetSQLAppConn("bench", true);
            for (const char* s : {"U1;Spannung L1", "U2;Spannung L2", "U3;Spannung L3"})
                t->GetArch3secLst(ltg1).SetSetupStr(0, s);
            t->Set3SecBasic(DeskTbl(i));
            Tiles.push_back(std::move(t));
        }
        PlainLast.assign(CDeskTiles, NextID - 1);
        return true;
    }
};

// One tile's cycle as its host runs it; the rows taken.
int DeskTileCycle(TSQLTestConn& c, TMvGraphStationData& t)
{
    const std::string sql = t.GetSQLOnlineCmd();
    QSqlQuery q(c.Db());
    q.setForwardOnly(true);
    if (sql.empty() || !q.exec(QString::fromStdString(sql))) return -1;
    int rows = 0;
    while (q.next()) {
        for (int j = 0; j < CDeskValues; ++j) t.SetOnlVal(j, q.value(2 + j).toFloat());
        t.SetOnlDT(q.value(0).toInt(), q.value(1).toLongLong());
        ++rows;
    }
    return rows;
}

// The reference: the same rows of one table by a plain SELECT, values only kept.
int DeskPlainCycle(TSQLTestConn& c, const std::string& sql, int& last, std::vector<float>& vals)
{
    QSqlQuery q(c.Db());
    q.setForwardOnly(true);
    if (!q.exec(QString::fromStdString(sql))) return -1;
    int rows = 0;
    while (q.next()) {
        for (int j = 0; j < CDeskValues; ++j) vals[size_t(j)] = q.value(2 + j).toFloat();
        last = q.value(0).toInt();
        ++rows;
    }
    return rows;
}

void DeskCounters(benchmark::State& state, double cpu, int64_t trips, int64_t rows)
{
    const double cycles = double(state.iterations());
    state.counters["trips/tile"] = double(trips) / (cycles * CDeskTiles);
    state.counters["rows/tile"] = double(rows) / (cycles * CDeskTiles);
    state.counters["cpu_ms/s"] = cpu / cycles / CDeskPollSec * 1000.0;
}

// First: every table is set again before the cycle, so each tile asks for its last 30 rows.
void RunDeskTiles(benchmark::State& state, TDeskFarm* f, bool first)
{
    if (!f->Filled.Ready(state)) return;
    CreateSQLSyntax(f->Provider);
    // Caught up first: the measured cycles take only the new row.
    for (auto& t : f->Tiles) DeskTileCycle(*f->Conn, *t);
    double cpu = 0;
    int64_t trips = 0, rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // the last 30 rows are there from the start: only a poll needs a new row
        if (!first && !f->AddRow()) {
            state.SkipWithError("insert failed");
            break;
        }
        if (first)
            for (int i = 0; i < CDeskTiles; ++i) f->Tiles[size_t(i)]->Set3SecBasic(DeskTbl(i));
        state.ResumeTiming();
        const double c0 = DeskCpuSec();
        for (auto& t : f->Tiles) {
            const int n = DeskTileCycle(*f->Conn, *t);
            if (n < 0) {
                state.SkipWithError("tile query failed");
                return;
            }
            rows += n;
            ++trips;
        }
        cpu += DeskCpuSec() - c0;
    }
    DeskCounters(state, cpu, trips, rows);
}

void RunDeskPlain(benchmark::State& state, TDeskFarm* f, bool first)
{
    if (!f->Filled.Ready(state)) return;
    double cpu = 0;
    int64_t trips = 0, rows = 0;
    std::vector<float> vals(CDeskValues);
    // Caught up first, as the tiles are.
    for (int i = 0; i < CDeskTiles; ++i) {
        int& last = f->PlainLast[size_t(i)];
        DeskPlainCycle(*f->Conn, fmt::format("SELECT ID,Time,U1,U2,U3 FROM {} WHERE ID>{} ORDER BY ID", DeskTbl(i), last),
                       last, vals);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!first && !f->AddRow()) {
            state.SkipWithError("insert failed");
            break;
        }
        state.ResumeTiming();
        const double c0 = DeskCpuSec();
        for (int i = 0; i < CDeskTiles; ++i) {
            int& last = f->PlainLast[size_t(i)];
            const std::string sql =
                first ? fmt::format("SELECT ID,Time,U1,U2,U3 FROM {} ORDER BY ID DESC LIMIT 30", DeskTbl(i))
                      : fmt::format("SELECT ID,Time,U1,U2,U3 FROM {} WHERE ID>{} ORDER BY ID", DeskTbl(i), last);
            const int n = DeskPlainCycle(*f->Conn, sql, last, vals);
            if (n < 0) {
                state.SkipWithError("plain query failed");
                return;
            }
            rows += n;
            ++trips;
        }
        cpu += DeskCpuSec() - c0;
    }
    DeskCounters(state, cpu, trips, rows);
}

// The tiles' own work in one poll cycle without the database: the query text, three values and
// the row's close per tile (the host's share of the cycle that the tile adds).
void RunDeskTileCalls(benchmark::State& state, TDeskFarm* f)
{
    if (!f->Filled.Ready(state)) return;
    CreateSQLSyntax(f->Provider);
    int id = 1 << 20;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = DeskCpuSec();
        ++id;
        for (auto& t : f->Tiles) {
            benchmark::DoNotOptimize(t->GetSQLOnlineCmd());
            for (int j = 0; j < CDeskValues; ++j) t->SetOnlVal(j, 230.0f + float(j));
            t->SetOnlDT(id, int64_t(id) * 3000000000LL);
        }
        cpu += DeskCpuSec() - c0;
    }
    DeskCounters(state, cpu, 0, int64_t(state.iterations()) * CDeskTiles);
}

// Twenty cycles of each, MV_BENCH_DESK_CYCLES when set (`make bench`: 10, named in "iterations:"):
// the 160 cycles of 500 tiles a server and the 500 new rows before each poll were some 12 s of
// `make bench` on two processors, for pairs without a goal.
int DeskCycles()
{
    const char* e = std::getenv("MV_BENCH_DESK_CYCLES");
    const int n = e ? std::atoi(e) : 0;
    return n >= 3 ? n : 20;
}

void RegisterDesk(const char* name, TDeskFarm* f)
{
    // The reference first, so that the tiles meet no colder server.
    for (const bool first : {false, true}) {
        const char* phase = first ? "First30" : "Poll";
        benchmark::RegisterBenchmark(fmt::format("{}/{}/PlainSelect500", name, phase).c_str(), RunDeskPlain, f, first)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(DeskCycles());
        benchmark::RegisterBenchmark(fmt::format("{}/{}/Tiles500", name, phase).c_str(), RunDeskTiles, f, first)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(DeskCycles());
    }
    benchmark::RegisterBenchmark(fmt::format("{}/Poll/TileCallsOnly500", name).c_str(), RunDeskTileCalls, f)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    EnsureApp();
    std::unique_ptr<TSQLTestConn> maria, pg;
    TDeskFarm mf, pf;
    for (auto [farm, conn, server, provider, name] :
         {std::tuple{&mf, &maria, &MariaDBServer, "MySQL", "MariaDB"},
          std::tuple{&pf, &pg, &PostgreSQLServer, "PostgreSQL", "PostgreSQL"}}) {
        if (!server().Ok()) {
            std::fprintf(stderr, "%s not started: %s\n", name, server().Error.c_str());
            mv::bench::RegisterUnmeasured(name, "server not started: " + server().Error);
            continue;
        }
        *conn = std::make_unique<TSQLTestConn>(server());
        CreateSQLSyntax(provider);
        farm->Conn = conn->get();
        farm->Provider = provider;
        if ((*conn)->IsOpen()) {
            farm->Filled.Set([farm, conn](std::string& err) {
                CreateSQLSyntax(farm->Provider);
                if (farm->Fill()) return true;
                err = (*conn)->LastError;
                return false;
            });
            RegisterDesk(name, farm);
        } else {
            std::fprintf(stderr, "%s: %s\n", name, (*conn)->LastError.c_str());
            mv::bench::RegisterUnmeasured(name, (*conn)->LastError);
        }
    }
    const int rc = mv::bench::RunAll();
    benchmark::Shutdown();
    return rc;
}
