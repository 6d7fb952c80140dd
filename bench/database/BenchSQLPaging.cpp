// Paging through a 1,000,000-row indexed data table on the test MariaDB and PostgreSQL servers:
// the last-rows page (GetLastIDCmd) and the page before a row (GetFirstIDCmd) at the first, middle
// and last position, each beside a plain "SELECT ... WHERE ID>n ORDER BY ID LIMIT 100" of the same rows.
// The visualisation's paging objects at the same positions: values by ID (next, previous), rows by
// time behind a row shown (next, previous), the date page and the last rows.
// Each runs for its minimum time of wall clock: a page is mostly the server's work, and counted by
// this process's processor time (a seventh of the wall) the 50 benchmarks took 57 s of 0.2 s each.
#include "MvBenchRun.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <memory>
#include <string>

#include "SQLunit.h"
#include "SysVisuEvents.h"
#include "MvBenchOnce.h"
#include "support/MvSQLServers.h"

#include <map>

using namespace mv;
using namespace mv::test;

namespace {

constexpr int CRows = 1000000;
constexpr int CPage = 100;
const char* CFlds = "ID,Time,TSUTC,RecID,v1,v2,v3,v4";

bool Fill(TSQLTestConn& c, TSQLMySQL& d, bool pg)
{
    const std::string ddl =
        pg ? "CREATE TABLE pbench(ID INT PRIMARY KEY,Time TIMESTAMP,TSUTC BIGINT,RecID INT,v1 REAL,v2 REAL,v3 REAL,v4 REAL)"
           : d.GetCrtDefaultTable("pbench") + d.GetCreateTimeUTCRecID() + ",v1 FLOAT,v2 FLOAT,v3 FLOAT,v4 FLOAT)";
    const std::string fill =
        pg ? "INSERT INTO pbench SELECT g, TIMESTAMP '2023-01-01' + g * INTERVAL '1 second', g::bigint * 1000000000, g,"
             " g * 0.5, g * 0.25, g * 0.125, 1 FROM generate_series(1," + std::to_string(CRows) + ") g"
           : "INSERT INTO pbench SELECT seq, '2023-01-01' + INTERVAL seq SECOND, seq * 1000000000, seq, seq * 0.5,"
             " seq * 0.25, seq * 0.125, 1 FROM seq_1_to_" + std::to_string(CRows);
    if (!c.Exec(d.GetDropTable("pbench")) || !c.Exec(ddl) || !c.Exec(fill)) return false;
    std::string idx = d.GetCrtIdxRecIDTimeUTC("pbench");
    for (size_t p = 0; !idx.empty(); idx = p == std::string::npos ? std::string() : idx.substr(p + 1)) {
        p = idx.find(';');
        if (!c.Exec(idx.substr(0, p))) return false;
    }
    return c.Exec(pg ? "ANALYZE pbench" : "ANALYZE TABLE pbench");
}

// The table of each server, filled by its first benchmark that runs.
std::map<TSQLTestConn*, mv::bench::TBenchOnce>& PagingTables()
{
    static std::map<TSQLTestConn*, mv::bench::TBenchOnce> m;
    return m;
}

void RunRows(benchmark::State& state, TSQLTestConn* c, std::string sql, size_t want)
{
    if (!PagingTables()[c].Ready(state)) return;
    size_t rows = 0;
    for (auto _ : state) {
        QSqlQuery q(c->Db());
        q.setForwardOnly(true);
        if (!q.exec(QString::fromStdString(sql))) {
            state.SkipWithError("query failed");
            break;
        }
        rows = 0;
        while (q.next()) {
            benchmark::DoNotOptimize(q.value(0));
            ++rows;
        }
    }
    if (rows != want) state.SkipWithError("page of the wrong size");
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void RunPage(benchmark::State& state, TSQLTestConn* c, std::string sql) { RunRows(state, c, std::move(sql), CPage); }

// Row n of the table: ID n, one second after 2023-01-01 per row.
TPageRow BenchRow(int n) { return {n, EncodeDate(2023, 1, 1) + n / 86400.0}; }

// The statements of the paging objects, built in the dialect of the server.
void RegisterVisu(const char* name, TSQLTestConn* c, const char* provider)
{
    CreateSQLSyntax(provider);
    static TTblRec tbl;
    tbl.SetTblName("pbench");
    tbl.DTStart = BenchRow(1).Time;
    tbl.DTStop = BenchRow(CRows).Time;
    const std::pair<const char*, int> at[] = {{"first", CPage}, {"middle", CRows / 2}, {"last", CRows}};
    auto reg = [&](const std::string& what, const char* where, const std::string& sql, size_t want = CPage) {
        benchmark::RegisterBenchmark(fmt::format("{}/Visu{}/{}", name, what, where).c_str(), RunRows, c, sql, want)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    };
    for (const auto& [where, pos] : at) {
        // pos is the last row of the page asked for; the page shown before ends at pos - CPage.
        TSQLVisuValue v;
        v.SetTablePtr(&tbl);
        v.SetDelta(CPage);
        v.SetPageRows(BenchRow(pos - 2 * CPage + 1), BenchRow(pos - CPage));
        v.SetBrowseDir(brNxt);
        reg("ValueNext", where, v.SortQry());
        v.SetPageRows(BenchRow(pos + 1), BenchRow(pos + CPage));
        v.SetBrowseDir(brPrv);
        reg("ValuePrev", where, v.SortQry());

        TSQLVisuAllEvent e;
        e.SetTablePtr(&tbl);
        e.SetTabSort(sorByTime);
        e.SetDelta(CPage);
        e.SetBrowseDir(brNxt);
        e.SetPageRows(BenchRow(pos - 2 * CPage + 1), BenchRow(pos - CPage));
        reg("TimeNext", where, e.SortQry());
        e.SetBrowseDir(brPrv);
        e.SetPageRows(BenchRow(pos + 1), BenchRow(pos + CPage));
        reg("TimePrev", where, e.SortQry());
        e.SetBrowseDir(brByDate);
        e.SetFirstDT(BenchRow(pos - CPage).Time);
        e.SetLastDT(BenchRow(pos).Time);
        reg("ByDate", where, e.SortQry());
    }
    TSQLVisuAllEvent last;
    last.SetTablePtr(&tbl);
    last.SetBrowseDir(brLast);
    reg("LastRows", "last", last.SortQry(), 200);
}

void Register(const char* name, TSQLTestConn* c, TSQLMySQL* d)
{
    const std::pair<const char*, int> at[] = {{"first", CPage}, {"middle", CRows / 2}, {"last", CRows}};
    for (const auto& [where, pos] : at) {
        const std::string plain = fmt::format("SELECT {} FROM pbench WHERE ID>{} ORDER BY ID LIMIT {}", CFlds,
                                              pos - CPage, CPage);
        benchmark::RegisterBenchmark(fmt::format("{}/LastID/{}", name, where).c_str(), RunPage, c,
                                     d->GetLastIDCmd(CFlds, "pbench", fmt::format("WHERE ID<={}", pos), CPage, flID))
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(fmt::format("{}/FirstID/{}", name, where).c_str(), RunPage, c,
                                     d->GetFirstIDCmd(CFlds, "pbench", pos + 1, CPage))
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(fmt::format("{}/PlainLimit/{}", name, where).c_str(), RunPage, c, plain)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<TSQLTestConn> maria, pg;
    TSQLMySQL my;
    TSQLPostgre pgd;
    if (MariaDBServer().Ok()) {
        maria = std::make_unique<TSQLTestConn>(MariaDBServer());
        if (maria->IsOpen()) {
            PagingTables()[maria.get()].Set([c = maria.get(), d = &my](std::string& err) {
                if (Fill(*c, *d, false)) return true;
                err = c->LastError;
                return false;
            });
            Register("MariaDB", maria.get(), &my);
            RegisterVisu("MariaDB", maria.get(), "MySQL");
        } else {
            std::fprintf(stderr, "MariaDB: %s\n", maria->LastError.c_str());
            mv::bench::RegisterUnmeasured("MariaDB", maria->LastError);
        }
    } else {
        std::fprintf(stderr, "MariaDB not started: %s\n", MariaDBServer().Error.c_str());
        mv::bench::RegisterUnmeasured("MariaDB", "server not started: " + MariaDBServer().Error);
    }
    if (PostgreSQLServer().Ok()) {
        pg = std::make_unique<TSQLTestConn>(PostgreSQLServer());
        if (pg->IsOpen()) {
            PagingTables()[pg.get()].Set([c = pg.get(), d = &pgd](std::string& err) {
                if (Fill(*c, *d, true)) return true;
                err = c->LastError;
                return false;
            });
            Register("PostgreSQL", pg.get(), &pgd);
            RegisterVisu("PostgreSQL", pg.get(), "PostgreSQL");
        } else {
            std::fprintf(stderr, "PostgreSQL: %s\n", pg->LastError.c_str());
            mv::bench::RegisterUnmeasured("PostgreSQL", pg->LastError);
        }
    } else {
        std::fprintf(stderr, "PostgreSQL not started: %s\n", PostgreSQLServer().Error.c_str());
        mv::bench::RegisterUnmeasured("PostgreSQL", "server not started: " + PostgreSQLServer().Error);
    }
    const int rc = mv::bench::RunAll();
    benchmark::Shutdown();
    return rc;
}
