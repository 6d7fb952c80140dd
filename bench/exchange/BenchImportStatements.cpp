// The import's default path as the file grows: a file of 10-minute records (20 values each) of
// 5,000, 50,000 and 500,000 records imported by ImportNovaFile with the default settings (INSERT
// statements of 20 rows, no bulk loader, each statement through the query interface) into the test
// MariaDB and PostgreSQL servers, each repetition beside the same rows loaded by the server's own
// bulk path (COPY / LOAD DATA) from their plain row text, in the same run, warm against warm.
// Counters: the median and the spread (lowest, highest) of import/reference over the repetitions,
// the medians of both times, records/s of both; on standard error every repetition and the load
// average at its start; on PostgreSQL the server process's own processor time of each (the
// part of the import's time the server itself is busy). MV_BENCH_IMPORT_REPS sets the repetitions (5 when not set);
// the largest size runs MV_BENCH_IMPORT_LARGEST_REPS of them (1 when not set: its 20 imports were
// most of `make bench`'s time on two processors), named in its label and its "reps" counter;
// MV_BENCH_IMPORT_LARGEST_RECORDS sets its size (`make bench`: 200,000), named in its label too.
#include "MvBenchRun.h"
#include "MvBenchSQLPair.h"
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "FileReadOutImport.h"
#include "MvGlobalInfo.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "MvTimeProgs.h"
#include "RecFileWriter.h"
#include "SQLLoader.h"
#include "support/MvSQLServers.h"

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;

namespace {

constexpr size_t CStmtValues = 20;
// 2016-01-01: 500,000 records ten minutes apart end in 2025. From 2023 on they ran into the
// future, which the import rightly leaves out, and the largest size stored 208,369 rows of 500,000.
constexpr uint32_t CStmtT0 = 1451606400;
const std::string CStmtStat = "benchstmt";

std::vector<TDp> StmtPoints()
{
    std::vector<TDp> dps = {{CIdTime, 8, "TIME"}, {CIdStatus, 4, "STATUS"}};
    for (uint32_t k = 0; k < CStmtValues; ++k) dps.push_back({0x01100000u + k, 4, fmt::format("v{}", k)});
    return dps;
}

// Every value a single-precision float named as in the file.
bool StmtLookup(void*, uint32_t id, TMessRec& r)
{
    if ((id >> 20) != 0x011) return false;
    r.Clear();
    r.Short = fmt::format("v{}", id & 0xFFFFF);
    r.ValTyp = vtFloat32;
    return true;
}

std::string StmtTable() { return NovaTblName(CStmtStat, mv_10m_1, 1); }

// A file of n records and the same rows as the server's plain row text, made once for each size.
struct TStmtFile {
    std::string FN, RowText;
};

TStmtFile& StmtFile(const std::string& dir, size_t n)
{
    static std::map<size_t, TStmtFile> files;
    TStmtFile& f = files[n];
    if (!f.FN.empty()) return f;
    TRecFileLayout lay;
    lay.Tz = {2, 0};
    lay.Plant = "Umspannwerk Nord";
    std::vector<tmStamp_t> stamps;
    stamps.reserve(n);
    for (size_t j = 0; j < n; ++j) stamps.push_back({CStmtT0 + uint32_t(j) * 600, 0});
    f.FN = fmt::format("{}/10min-12345678-{}-{}.rec", dir, CStmtT0, n);
    WriteFile(f.FN, WriteIntervalFile(lay, StmtPoints(), stamps));
    f.RowText.reserve(n * (CStmtValues * 10 + 64));
    for (size_t j = 0; j < n; ++j) {
        const TMvTimeStamp ts = TMvTimeProgs::TSFromFile(stamps[j], lay.Tz);
        const time_t loc = ts.TSLoc / CNanoPerSec;
        std::tm tm{};
        gmtime_r(&loc, &tm);
        fmt::format_to(std::back_inserter(f.RowText), "{}\t{:04}-{:02}-{:02} {:02}:{:02}:{:02}\t{}\t{}", j + 1,
                       tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                       int64_t{ts.TSUTC}, j);
        for (size_t k = 0; k < CStmtValues; ++k) fmt::format_to(std::back_inserter(f.RowText), "\t{}", DpValue(k + 2, j));
        f.RowText += '\n';
    }
    return f;
}

double StmtSeconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

size_t StmtCount(mv::bench::TBenchSQLServer& s)
{
    const std::string n = s.Test->Value("SELECT COUNT(*) FROM " + StmtTable());
    return n.empty() ? 0 : std::stoul(n);
}

double GServerCpu = -1;  // the server's processor time of the last import or reference

// The import as a user's default settings run it: statements, no bulk loader.
double StmtImport(mv::bench::TBenchSQLServer& s, const std::string& fn, const std::string& dir, size_t n)
{
    s.Test->Exec("DROP TABLE IF EXISTS " + StmtTable());
    s.Test->Exec("DELETE FROM mvconfig");
    CreateSQLSyntax(s.Provider);
    SQLSyntax->SetSQLVer(s.Test->Value(std::string(s.Name) == "MariaDB" ? "SELECT VERSION()" : "SHOW server_version"));
    FGlobal.UniLoad = false;
    TQtQuery q(s.Conn->Db());
    TNovaImport imp;
    imp.StatID = CStmtStat;
    imp.WorkDir = dir;
    imp.GetNovaPtr = StmtLookup;
    imp.RecCChk = false;
    TNovaImportResult r;
    const double cpu0 = mv::bench::ServerCpuSeconds(s);
    const auto t0 = std::chrono::steady_clock::now();
    if (!ImportNovaFile(q, nullptr, fn, imp, r)) throw ESQLError("import: " + r.Res.Text);
    const double t = StmtSeconds(t0);
    GServerCpu = cpu0 < 0 ? -1 : mv::bench::ServerCpuSeconds(s) - cpu0;
    if (const size_t got = StmtCount(s); got != n)
        throw ESQLError(fmt::format("import: {} rows stored of {} ({})", got, n, r.Res.Text.substr(0, 300)));
    return t;
}

// The server's own bulk path for the same rows into the table the import made, emptied.
double StmtReference(mv::bench::TBenchSQLServer& s, const std::string& text, size_t n)
{
    s.Test->Exec("TRUNCATE TABLE " + StmtTable());
    const double cpu0 = mv::bench::ServerCpuSeconds(s);
    const auto t0 = std::chrono::steady_clock::now();
    TSQLBulkLoader::LoadRowText(*s.Conn, StmtTable(), text);
    const double t = StmtSeconds(t0);
    GServerCpu = cpu0 < 0 ? -1 : mv::bench::ServerCpuSeconds(s) - cpu0;
    if (StmtCount(s) != n) throw ESQLError("reference: wrong row count");
    return t;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

constexpr size_t CStmtLargest = 500000;

// `make bench` imports a smaller largest file (MV_BENCH_IMPORT_LARGEST_RECORDS): on two processors
// the two imports of 500,000 records and their bulk loads were some 40 s of it, and the ratio at
// 200,000 is the one at 500,000 within the spread of the smaller sizes.
size_t StmtLargest()
{
    const char* e = std::getenv("MV_BENCH_IMPORT_LARGEST_RECORDS");
    const long v = e ? std::atol(e) : 0;
    return v > 50000 ? size_t(v) : CStmtLargest;
}

int StmtReps(size_t n)
{
    const bool largest = n >= StmtLargest();
    const char* e = std::getenv(largest ? "MV_BENCH_IMPORT_LARGEST_REPS" : "MV_BENCH_IMPORT_REPS");
    const int def = largest ? 1 : 5;
    const int r = e ? std::atoi(e) : def;
    return r > 0 ? r : def;
}

void BM_DefaultImport(benchmark::State& state, mv::bench::TBenchSQLServer* s, std::string dir)
{
    const size_t n = size_t(state.range(0));
    std::vector<double> imp, ref, ratio, impCpu, refCpu;
    for (auto _ : state) {
        try {
            const TStmtFile& f = StmtFile(dir, n);
            // warm: one import and one reference not counted, before the first size of a server
            // (the larger sizes find the program, the server and its caches as the smaller left them)
            static std::set<const void*> warmed;
            if (warmed.insert(s).second) {
                StmtImport(*s, f.FN, dir, n);
                StmtReference(*s, f.RowText, n);
            }
            for (int rep = 0; rep < StmtReps(n); ++rep) {
                double load[3] = {};
                getloadavg(load, 3);
                const double a = StmtImport(*s, f.FN, dir, n);
                const double aCpu = GServerCpu;
                const double r = StmtReference(*s, f.RowText, n);
                const double rCpu = GServerCpu;
                imp.push_back(a), ref.push_back(r), ratio.push_back(a / r);
                if (aCpu >= 0) impCpu.push_back(aCpu), refCpu.push_back(rCpu);
                std::fprintf(stderr, "%s %zu records rep %d (load %.1f): import %.3f s, server's bulk path %.3f s, %.2fx",
                             s->Name, n, rep + 1, load[0], a, r, a / r);
                if (aCpu >= 0) std::fprintf(stderr, "; the server's processor %.2f s / %.2f s", aCpu, rCpu);
                std::fprintf(stderr, "\n");
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["reps"] = double(ratio.size());
    if (n >= StmtLargest())
        state.SetLabel(fmt::format("largest size: {} repetition{}, not 5{}", ratio.size(), ratio.size() == 1 ? "" : "s",
                                   n == CStmtLargest ? std::string()
                                                     : fmt::format("; {} records, not {} (MV_BENCH_IMPORT_LARGEST_RECORDS)",
                                                                   n, CStmtLargest)));
    else if (ratio.size() != 5)
        state.SetLabel(fmt::format("{} repetition{}, not 5 (MV_BENCH_IMPORT_REPS)", ratio.size(), ratio.size() == 1 ? "" : "s"));
    state.counters["import_s_median"] = Median(imp);
    state.counters["server_s_median"] = Median(ref);
    state.counters["import_records/s"] = double(n) / Median(imp);
    state.counters["server_records/s"] = double(n) / Median(ref);
    state.counters["import/server_median"] = Median(ratio);
    state.counters["import/server_lowest"] = *std::min_element(ratio.begin(), ratio.end());
    state.counters["import/server_highest"] = *std::max_element(ratio.begin(), ratio.end());
    // where the server's own processor time is known: how much of the import it is busy
    if (!impCpu.empty()) {
        state.counters["server_cpu_import_s_median"] = Median(impCpu);
        state.counters["server_cpu_bulk_s_median"] = Median(refCpu);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    EnsureApp();
    const std::string dir = (mv::bench::TempDir() / ("mvbenchstmt_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    FGlobal.InnoDB = true;
    static mv::bench::TBenchSQLServer servers[] = {{"MariaDB", &MariaDBServer(), "MySQL", {}, {}},
                                                   {"PostgreSQL", &PostgreSQLServer(), "PostgreSQL", {}, {}}};
    for (auto& s : servers) {
        if (!mv::bench::OpenBenchSQLServer(s, "benchstmt_")) continue;
        SQLSyntax->SetSQLVer(s.Test->Value(std::string(s.Name) == "MariaDB" ? "SELECT VERSION()" : "SHOW server_version"));
        TQtQuery q(s.Test->Db());
        SQLSyntax->GetTblNames(q);
        std::string err;
        if (!SQLSyntax->GeneSysTbls(q, err)) {
            mv::bench::RegisterUnmeasured(s.Name, "system tables: " + err);
            continue;
        }
        benchmark::RegisterBenchmark(fmt::format("{}/DefaultImportAgainstBulk", s.Name).c_str(), BM_DefaultImport, &s,
                                     dir)
            ->Arg(5000)
            ->Arg(50000)
            ->Arg(int64_t(StmtLargest()))
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return mv::bench::RunBenchSQL(servers, dir);
}
