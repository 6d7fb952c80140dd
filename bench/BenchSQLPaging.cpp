// Paging through a 1,000,000-row indexed data table on the test MariaDB and PostgreSQL servers:
// the last-rows page (GetLastIDCmd) and the page before a row (GetFirstIDCmd) at the first, middle
// and last position, each beside a plain "SELECT ... WHERE ID>n ORDER BY ID LIMIT 100" of the same rows.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <memory>
#include <string>

#include "SQLunit.h"
#include "support/MvSQLServers.h"

using namespace mv;
using namespace mv::test;

namespace {

// Each server that starts gets the table pbench, filled by Fill, and then nine benchmarks from
// Register: three statements at three positions. RunPage times all of them the same way, so
// differences come from the statement and the position. Registration has to precede the run, and
// the connections stay owned by main because the benchmarks keep only raw pointers to them. A
// server that fails to start or fill is reported on stderr and left out, while the exit code stays
// 0.
constexpr int CRows = 1000000;
constexpr int CPage = 100;
const char* CFlds = "ID,Time,TSUTC,RecID,v1,v2,v3,v4";

// Builds the table anew and returns false at the first statement that fails. The IDs run from 1 to
// CRows without gaps, which the page bounds in Register rely on.
bool Fill(TSQLTestConn& c, TSQLMySQL& d, bool pg)
{
    const std::string ddl =
        pg ? "CREATE TABLE pbench(ID INT PRIMARY KEY,Time TIMESTAMP,TSUTC BIGINT,RecID INT,v1 REAL,v2 REAL,v3 REAL,v4 REAL)"
           : d.GetCrtDefaultTable("pbench") + d.GetCreateTimeUTCRecID() + ",v1 FLOAT,v2 FLOAT,v3 FLOAT,v4 FLOAT)";
    // The server generates the rows itself, in one statement. PostgreSQL needs the bigint cast
    // because g * 1000000000 would overflow a 32-bit integer from g = 3 on.
    const std::string fill =
        pg ? "INSERT INTO pbench SELECT g, TIMESTAMP '2023-01-01' + g * INTERVAL '1 second', g::bigint * 1000000000, g,"
             " g * 0.5, g * 0.25, g * 0.125, 1 FROM generate_series(1," + std::to_string(CRows) + ") g"
           : "INSERT INTO pbench SELECT seq, '2023-01-01' + INTERVAL seq SECOND, seq * 1000000000, seq, seq * 0.5,"
             " seq * 0.25, seq * 0.125, 1 FROM seq_1_to_" + std::to_string(CRows);
    if (!c.Exec(d.GetDropTable("pbench")) || !c.Exec(ddl) || !c.Exec(fill)) return false;
    std::string idx = d.GetCrtIdxRecIDTimeUTC("pbench");
    // Runs the index statements one by one: "A;B" executes A, then B, then stops as nothing is
    // left. A closing semicolon leaves an empty rest and also ends the loop.
    for (size_t p = 0; !idx.empty(); idx = p == std::string::npos ? std::string() : idx.substr(p + 1)) {
        p = idx.find(';');
        if (!c.Exec(idx.substr(0, p))) return false;
    }
    // Refreshes the statistics from which the query planner chooses its plan, as the table was
    // filled only just now.
    return c.Exec(pg ? "ANALYZE pbench" : "ANALYZE TABLE pbench");
}

void RunPage(benchmark::State& state, TSQLTestConn* c, std::string sql)
{
    size_t rows = 0;
    for (auto _ : state) {
        // The query object is made anew in each iteration, so the time covers executing, fetching
        // and releasing the result.
        QSqlQuery q(c->Db());
        // Has to be set before exec; it spares the client from caching rows for scrolling back.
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
    // Guards the comparison: a statement that returns fewer or more rows than a page would give a
    // misleading time.
    if (rows != CPage) state.SkipWithError("page of the wrong size");
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void Register(const char* name, TSQLTestConn* c, TSQLMySQL* d)
{
    // Each number is the ID of the page's last row. For "middle" this is 500000, so the plain
    // query asks for ID>499900 and gets 499901 to 500000.
    const std::pair<const char*, int> at[] = {{"first", CPage}, {"middle", CRows / 2}, {"last", CRows}};
    for (const auto& [where, pos] : at) {
        const std::string plain = fmt::format("SELECT {} FROM pbench WHERE ID>{} ORDER BY ID LIMIT {}", CFlds,
                                              pos - CPage, CPage);
        benchmark::RegisterBenchmark(fmt::format("{}/LastID/{}", name, where).c_str(), RunPage, c,
                                     d->GetLastIDCmd(CFlds, "pbench", fmt::format("WHERE ID<={}", pos), CPage, flID))
            ->Unit(benchmark::kMicrosecond);
        // This page ends before the given row, hence pos + 1: for "first" it is row 101, giving
        // rows 1 to 100.
        benchmark::RegisterBenchmark(fmt::format("{}/FirstID/{}", name, where).c_str(), RunPage, c,
                                     d->GetFirstIDCmd(CFlds, "pbench", pos + 1, CPage))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(fmt::format("{}/PlainLimit/{}", name, where).c_str(), RunPage, c, plain)
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Declared here so that both connections outlive RunSpecifiedBenchmarks below.
    std::unique_ptr<TSQLTestConn> maria, pg;
    TSQLMySQL my;
    TSQLPostgre pgd;
    if (MariaDBServer().Ok()) {
        maria = std::make_unique<TSQLTestConn>(MariaDBServer());
        if (maria->IsOpen() && Fill(*maria, my, false))
            Register("MariaDB", maria.get(), &my);
        else
            std::fprintf(stderr, "MariaDB: %s\n", maria->LastError.c_str());
    } else {
        std::fprintf(stderr, "MariaDB not started: %s\n", MariaDBServer().Error.c_str());
    }
    if (PostgreSQLServer().Ok()) {
        pg = std::make_unique<TSQLTestConn>(PostgreSQLServer());
        if (pg->IsOpen() && Fill(*pg, pgd, true))
            Register("PostgreSQL", pg.get(), &pgd);
        else
            std::fprintf(stderr, "PostgreSQL: %s\n", pg->LastError.c_str());
    } else {
        std::fprintf(stderr, "PostgreSQL not started: %s\n", PostgreSQLServer().Error.c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
