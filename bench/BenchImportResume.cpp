// A re-import that finds nothing new, of a 2-hour record file with harmonic rows (1,000 records),
// into a station whose 10-minute table holds 600,000 rows (11 years), on the test MariaDB and
// PostgreSQL servers through the bulk loader: where the resume of the harmonic rows looks at the
// other class's stamps. The reference of the same run: the same re-import into a station whose
// 10-minute table is empty. Counters: seconds of each (best of five), beside/empty.
#include "MvBenchSQLPair.h"
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "FileReadOutImport.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "MvTimeProgs.h"
#include "RecFileWriter.h"
#include "support/MvSQLServers.h"

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;

namespace {

constexpr uint32_t CT0 = 1672531200;  // 2023-01-01
constexpr size_t CTwoHour = 1000;
// At 600 s a row this is 360,000,000 s, about 11.4 years. The 1,000 two-hour records cover only
// the first 83 days or so of it.
constexpr int64_t CTenMinRows = 600000;
constexpr int CRounds = 5;

TMessClass* Nova()
{
    // Made on first use, kept until the process ends and shared by all imports, so loading the
    // mapping falls into the first import of SetUp and not into a measured round.
    static TMessClass* n = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release();
    return n;
}

// Records of class cls every step seconds, each exceeding at order 11 of the second voltage.
void WriteHarmonicFile(const std::string& fn, TDataClass cls, size_t n, uint32_t step)
{
    TRecFileLayout s;
    s.UsrTag = cls == mv_2h_1 ? "2h" : "10min";
    // Points below first take the ordinary DpValue; from first on they are harmonics, whose values
    // are made from the ID.
    size_t first = 0;
    const std::vector<TDp> dps = NovaPointsWithHarmonics(cls, false, first);
    auto value = [&](size_t k, size_t j) -> float {
        if (k < first) return DpValue(k, j);
        // Bits 16 to 23 of the ID are the vector and bits 8 to 15 the order. An ID with 05 and 0B
        // there is vector 5, order 11 and gets 12.0, while its other orders get 0.25. From vector
        // 37 on the value is 50 at order 1 and a tenth of the order elsewhere, so 1.1 at order 11.
        const uint32_t vec = (dps[k].ID >> 16) & 0xFF, ord = (dps[k].ID >> 8) & 0xFF;
        if (vec >= 37) return ord == 1 ? 50.0f : float(ord) / 10;
        return ord == 11 && vec == 5 ? 12.0f : 0.25f;
    };
    WriteFile(fn, WriteIntervalFile(s, dps, StampsEvery(CT0, n, step), value));
}

using TServer = mv::bench::TBenchSQLServer;

double Import(TServer& s, const std::string& stat, const std::string& fn, const std::string& dir)
{
    // SQLSyntax is global and both servers are used in one process, so it is set up anew for the
    // server at hand before each import. The version goes into the new object and so has to
    // follow.
    CreateSQLSyntax(s.Provider);
    SQLSyntax->SetSQLVer(s.Conn->ServerVersion());
    FGlobal.UniLoad = true;
    TQtQuery q(s.Conn->Db());
    TSQLBulkLoader loader(*s.Conn);
    TNovaImport imp;
    imp.StatID = stat;
    imp.WorkDir = dir;
    imp.Firmware = "2.2.0";
    imp.GetNovaPtr = [](void*, uint32_t id, TMessRec& r) { return Nova()->GetMessRec(id, r); };
    TNovaImportResult r;
    // The clock starts after the query, the loader and the import settings are ready, so only
    // ImportNovaFile is measured. A failed import throws; SetUp and BM_ReimportBeside catch it and
    // report the text.
    const auto t0 = std::chrono::steady_clock::now();
    if (!ImportNovaFile(q, &loader, fn, imp, r)) throw ESQLError("import: " + r.Res.Text);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Two stations, each with the 2-hour file imported and a 10-minute table: one with 600,000 rows
// (made by the server), one empty.
bool SetUp(TServer& s, const std::string& twoHour, const std::string& tenMin, const std::string& dir, std::string& err)
{
    try {
        const bool maria = std::string(s.Name) == "MariaDB";
        // Both stations go through the same steps, so that they differ only in the rows added
        // further down. The tables are dropped first, since rows left from an earlier run would
        // change the result.
        for (const char* stat : {"bbeside", "bempty"}) {
            for (TDataClass c : {mv_10m_1, mv_2h_1, mv_RecC_1})
                s.Test->Exec("DROP TABLE IF EXISTS " + NovaTblName(stat, c, 1));
            s.Test->Exec("DROP TABLE IF EXISTS " + NovaRecCOwnerTbl(stat, 1));
            // This first import stores the two-hour records, so the measured ones find nothing
            // new.
            Import(s, stat, twoHour, dir);
            // Imported only so that the 10-minute table exists with its real columns; the DELETE
            // then empties it for both stations.
            Import(s, stat, tenMin, dir);
            s.Test->Exec("DELETE FROM " + NovaTblName(stat, mv_10m_1, 1));
        }
        const std::string tbl = NovaTblName("bbeside", mv_10m_1, 1);
        // The server makes the rows itself, from MariaDB's sequence table or PostgreSQL's
        // generate_series. Row 1 is stamped 600 s after CT0 and each further row 600 s later, in
        // nanoseconds. Only ID and TSUTC are given.
        const std::string sql =
            maria ? fmt::format("INSERT INTO {} (ID,TSUTC) SELECT seq,{}+seq*{} FROM seq_1_to_{}", tbl,
                                int64_t(CT0) * CNanoPerSec, 600 * CNanoPerSec, CTenMinRows)
                  : fmt::format("INSERT INTO {} (ID,TSUTC) SELECT g,{}+g*{} FROM generate_series(1,{}) g", tbl,
                                int64_t(CT0) * CNanoPerSec, 600 * CNanoPerSec, CTenMinRows);
        if (!s.Test->Exec(sql)) throw ESQLError(s.Test->LastError);
        // Brings the planner's statistics up to date after the mass insert, so that its choice of
        // plan rests on 600,000 rows and not on an almost empty table.
        s.Test->Exec(maria ? "ANALYZE TABLE " + tbl : "ANALYZE " + tbl);
        // Value returns text, so the count is compared as text. A table of another size would make
        // the counters' names untrue, so this ends the setup.
        if (s.Test->Value("SELECT COUNT(*) FROM " + tbl) != std::to_string(CTenMinRows))
            throw ESQLError("the 10-minute rows were not made");
        return true;
    } catch (const std::exception& e) {
        err = fmt::format("{}: {}", s.Name, e.what());
        return false;
    }
}

void BM_ReimportBeside(benchmark::State& state, TServer* s, std::string twoHour, std::string tenMin, std::string dir)
{
    // The setup runs before the loop and so outside the benchmark's time. If it fails, this
    // server's benchmark is skipped with the reason.
    std::string err;
    if (!SetUp(*s, twoHour, tenMin, dir, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    // Starts far above any real time, so the first round always replaces it. The smallest of the
    // rounds is kept, as disturbances only make a run slower.
    double beside = 1e9, empty = 1e9;
    for (auto _ : state) {
        try {
            for (int round = 0; round < CRounds; ++round) {
                // Both stations are imported in turn within each round, so a slow phase of the
                // server hits both and hardly shifts the ratio.
                const double b = Import(*s, "bbeside", twoHour, dir);
                const double e = Import(*s, "bempty", twoHour, dir);
                beside = std::min(beside, b), empty = std::min(empty, e);
                std::fprintf(stderr, "%s round %d: re-import beside %lld rows %.3f s, beside none %.3f s\n", s->Name,
                             round + 1, static_cast<long long>(CTenMinRows), b, e);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["beside_600k_s"] = beside;
    state.counters["beside_none_s"] = empty;
    // Near 1 the 600,000 rows cost the re-import nothing; at 3 it takes three times as long beside
    // them.
    state.counters["beside/none"] = beside / empty;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    EnsureApp();
    const std::filesystem::path dir = mv::bench::TempDir() / ("mvbenchresume_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string twoHour = (dir / "2h-12345678-1672531200-0.rec").string();
    const std::string tenMin = (dir / "10min-12345678-1672531200-0.rec").string();
    // The two-hour file holds 1,000 records 7,200 s apart. The 10-minute file needs only 2, since
    // its rows are deleted again in SetUp.
    WriteHarmonicFile(twoHour, mv_2h_1, CTwoHour, 7200);
    WriteHarmonicFile(tenMin, mv_10m_1, 2, 600);
    FGlobal.InnoDB = true;

    // The benchmarks are registered with a pointer to their entry and run only later, in
    // RunBenchSQL, so the array has to live until then.
    static TServer servers[] = {{"MariaDB", &MariaDBServer(), "MySQL", {}, {}},
                                {"PostgreSQL", &PostgreSQLServer(), "PostgreSQL", {}, {}}};
    for (auto& s : servers) {
        // A server that doesn't open is passed over, and the other one is still measured.
        if (!mv::bench::OpenBenchSQLServer(s, "benchresume_")) continue;
        SQLSyntax->SetSQLVer(s.Conn->ServerVersion());
        TQtQuery q(s.Test->Db());
        // The table names are read before the lookup below, which decides by them whether the
        // system tables still have to be created.
        SQLSyntax->GetTblNames(q);
        std::string err;
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0 && !SQLSyntax->GeneSysTbls(q, err)) {
            std::fprintf(stderr, "%s: system tables: %s\n", s.Name, err.c_str());
            continue;
        }
        // One iteration is enough, as it already holds five rounds of both imports. The time the
        // benchmark prints covers all ten; the single ones are in the counters.
        benchmark::RegisterBenchmark(fmt::format("{}/ReimportBeside600kRows", s.Name).c_str(), BM_ReimportBeside, &s,
                                     twoHour, tenMin, dir.string())
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return mv::bench::RunBenchSQL(servers, dir);
}
