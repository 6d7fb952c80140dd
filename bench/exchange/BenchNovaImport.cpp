// One year of 10-minute records (52,560 records of 200 values) from a Nova record file into the
// test MariaDB and PostgreSQL servers: the whole import (file read, SQL text of the rows, the bulk
// loader reading that text into the server's bulk path), three rounds (five were a fifth of
// `make bench`'s time on two processors; MV_BENCH_IMPORT_ROUNDS sets them), each beside the same rows
// handed to the server's own bulk path as prepared row text (the reference); and the import with
// the text run as INSERT statements of 20 rows (a benchmark of its own; MV_BENCH_IMPORT_STATEMENTS_RECORDS
// runs it on the year's first records only, named in its label: on PostgreSQL the whole year's
// statements took 36 s alone, half of the program's time). Counters: records/s of
// each path, of the conversion alone (file to loader text, no server), import/reference of the
// best times and of the worst round; for PostgreSQL also the CPU time its server process spent
// on the statements against their wall time (near 1: the server's own work).
#include "MvBenchOnce.h"
#include "MvBenchSQLPair.h"
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlQuery>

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

constexpr size_t CRecords = 52560;
constexpr size_t CValues = 200;
constexpr uint32_t CT0 = 1672531200;  // 2023-01-01
const std::string CStat = "bench";

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<TDp> Points()
{
    std::vector<TDp> dps = {{CIdTime, 8, "TIME"}, {CIdStatus, 4, "STATUS"}};
    for (uint32_t k = 0; k < CValues; ++k) dps.push_back({0x01100000u + k, 4, fmt::format("v{}", k)});
    return dps;
}

// A dictionary that knows every value as a single-precision float named as in the file.
bool Lookup(void*, uint32_t id, TMessRec& r)
{
    if ((id >> 20) != 0x011) return false;
    r.Clear();
    r.Short = fmt::format("v{}", id & 0xFFFFF);
    r.ValTyp = vtFloat32;
    return true;
}

struct TServer : mv::bench::TBenchSQLServer {
    std::string RowText;  // the reference rows in the servers' row form
};

std::string Table() { return NovaTblName(CStat, mv_10m_1, 1); }

void Reset(TServer& s)
{
    s.Test->Exec("DROP TABLE IF EXISTS " + Table());
    s.Test->Exec("DROP TABLE IF EXISTS " + NovaTblName(CStat, mv_RecC_1, 1));
    s.Test->Exec("DELETE FROM mvconfig");
}

size_t Count(TServer& s)
{
    const std::string n = s.Test->Value("SELECT COUNT(*) FROM " + Table());
    return n.empty() ? 0 : std::stoul(n);
}

double RunImport(TServer& s, const std::string& fn, const std::string& dir, bool bulk, size_t records = CRecords)
{
    CreateSQLSyntax(s.Provider);
    SQLSyntax->SetSQLVer(s.Test->Value(std::string(s.Name) == "MariaDB" ? "SELECT VERSION()" : "SHOW server_version"));
    FGlobal.UniLoad = bulk;
    TQtQuery q(s.Conn->Db());
    TSQLBulkLoader loader(*s.Conn);
    TNovaImport imp;
    imp.StatID = CStat;
    imp.WorkDir = dir;
    imp.GetNovaPtr = Lookup;
    imp.RecCChk = false;
    TNovaImportResult r;
    const auto t0 = std::chrono::steady_clock::now();
    if (!ImportNovaFile(q, bulk ? &loader : nullptr, fn, imp, r)) throw ESQLError("import: " + r.Res.Text);
    const double t = Seconds(t0);
    if (r.Rows != int32_t(records)) throw ESQLError(fmt::format("import converted {} records", r.Rows));
    return t;
}

// What the client side costs: the file read and its rows written as loader text.
double RunConvert(TServer& s, const std::string& fn, const std::string& dir)
{
    CreateSQLSyntax(s.Provider);
    FGlobal.UniLoad = true;
    TNovaImport imp;
    imp.StatID = CStat;
    imp.WorkDir = dir;
    imp.GetNovaPtr = Lookup;
    imp.RecCChk = false;
    TNovaResume st;
    TNovaImportResult r;
    const auto t0 = std::chrono::steady_clock::now();
    if (!ConvertNovaFile(fn, imp, st, r) || r.Rows != int32_t(CRecords)) throw ESQLError("convert: " + r.Res.Text);
    return Seconds(t0);
}

double RunReference(TServer& s)
{
    // the table as the import makes it, empty
    s.Test->Exec("DELETE FROM " + Table());
    const auto t0 = std::chrono::steady_clock::now();
    TSQLBulkLoader::LoadRowText(*s.Conn, Table(), s.RowText);
    return Seconds(t0);
}

// The records of the statements' file: the whole year unless fewer are asked for.
size_t StatementRecords()
{
    const char* e = std::getenv("MV_BENCH_IMPORT_STATEMENTS_RECORDS");
    const long n = e ? std::atol(e) : 0;
    return n > 0 && size_t(n) < CRecords ? size_t(n) : CRecords;
}

// Where the statements' file lies when it is not the year's: a folder of its own, under the
// year file's name.
std::string StatementFile(const std::string& dir, const std::string& fn)
{
    return StatementRecords() == CRecords ? fn : dir + "/stmt/" + fn.substr(fn.rfind('/') + 1);
}

int Rounds()
{
    const char* e = std::getenv("MV_BENCH_IMPORT_ROUNDS");
    const int n = e ? std::atoi(e) : 3;
    return n > 0 ? n : 3;
}

// The year file and its rows as text, written by the first benchmark that runs.
mv::bench::TBenchOnce& NovaYearFile()
{
    static mv::bench::TBenchOnce once;
    return once;
}

// The import through the bulk loader beside the server's own bulk path for the same rows, round
// after round (each round: import, then the reference into the same table emptied), and the
// conversion alone.
void BM_Import(benchmark::State& state, TServer* s, std::string fn, std::string dir)
{
    if (!NovaYearFile().Ready(state)) return;
    double imp = 1e9, ref = 1e9, cnv = 1e9, worst = 1e9;
    for (auto _ : state) {
        try {
            for (int round = 0; round < Rounds(); ++round) {
                Reset(*s);
                const double a = RunImport(*s, fn, dir, true);
                if (Count(*s) != CRecords) throw ESQLError("import through the loader: wrong row count");
                const double r = RunReference(*s);
                if (Count(*s) != CRecords) throw ESQLError("reference: wrong row count");
                const double c = RunConvert(*s, fn, dir);
                imp = std::min(imp, a), ref = std::min(ref, r), cnv = std::min(cnv, c);
                worst = std::min(worst, r / a);
                std::fprintf(stderr,
                             "%s round %d: import %.2f s, server's own path %.2f s (import/server %.2f), "
                             "conversion alone %.2f s\n",
                             s->Name, round + 1, a, r, r / a, c);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["rounds"] = Rounds();
    state.counters["import_records/s"] = CRecords / imp;
    state.counters["server_records/s"] = CRecords / ref;
    state.counters["convert_records/s"] = CRecords / cnv;
    state.counters["import/server"] = ref / imp;
    // the lowest of the rounds' own ratios (import and reference of the same round)
    state.counters["import/server_worst_round"] = worst;
}

// The same rows as INSERT statements of 20 rows.
void BM_Statements(benchmark::State& state, TServer* s, std::string fn, std::string dir)
{
    if (!NovaYearFile().Ready(state)) return;
    double ins = 1e9, insCpu = -1;
    const size_t records = StatementRecords();
    for (auto _ : state) {
        try {
            Reset(*s);
            const double cpu0 = mv::bench::ServerCpuSeconds(*s);
            const double b = RunImport(*s, StatementFile(dir, fn), dir, false, records);
            const double cpu = cpu0 < 0 ? -1 : mv::bench::ServerCpuSeconds(*s) - cpu0;
            if (Count(*s) != records) throw ESQLError("import as statements: wrong row count");
            if (b < ins) ins = b, insCpu = cpu;
            std::fprintf(stderr, "%s as statements %.2f s (server process CPU %.2f s)\n", s->Name, b, cpu);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.counters["statements_records/s"] = double(records) / ins;
    state.counters["records"] = double(records);
    if (records < CRecords)
        state.SetLabel(fmt::format("{} of the year's {} records (MV_BENCH_IMPORT_STATEMENTS_RECORDS)", records, CRecords));
    // the share of the statements' time the server spent working on them itself
    if (insCpu >= 0) state.counters["statements_server_cpu/wall"] = insCpu / ins;
}

// The same rows as the import stores them, in the servers' row form.
std::string RowText(const std::vector<tmStamp_t>& stamps, const time_tz_t& tz)
{
    std::string t;
    t.reserve(CRecords * (CValues * 8 + 64));
    for (size_t j = 0; j < stamps.size(); ++j) {
        const TMvTimeStamp ts = TMvTimeProgs::TSFromFile(stamps[j], tz);
        const time_t loc = ts.TSLoc / CNanoPerSec;
        std::tm tm{};
        gmtime_r(&loc, &tm);
        fmt::format_to(std::back_inserter(t), "{}\t{:04}-{:02}-{:02} {:02}:{:02}:{:02}\t{}\t{}", j + 1,
                       tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                       int64_t{ts.TSUTC}, j);
        for (size_t k = 0; k < CValues; ++k) fmt::format_to(std::back_inserter(t), "\t{}", DpValue(k + 2, j));
        t += '\n';
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    EnsureApp();
    const std::string dir =
        (mv::bench::TempDir() / ("mvbenchimport_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string fn = dir + "/10min-12345678-1672531200-0.rec";
    FGlobal.InnoDB = true;

    static TServer servers[] = {{{"MariaDB", &MariaDBServer(), "MySQL", {}, {}}, {}},
                                {{"PostgreSQL", &PostgreSQLServer(), "PostgreSQL", {}, {}}, {}}};
    NovaYearFile().Set([fn, dir](std::string&) {
        TRecFileLayout lay;
        lay.Tz = {2, 0};
        lay.Plant = "Umspannwerk Nord";
        std::vector<tmStamp_t> stamps;
        for (size_t j = 0; j < CRecords; ++j) stamps.push_back({CT0 + uint32_t(j) * 600, 0});
        WriteFile(fn, WriteIntervalFile(lay, Points(), stamps));
        if (const std::string sf = StatementFile(dir, fn); sf != fn) {
            std::filesystem::create_directories(dir + "/stmt");
            WriteFile(sf, WriteIntervalFile(lay, Points(),
                                            std::vector<tmStamp_t>(stamps.begin(), stamps.begin() + long(StatementRecords()))));
        }
        const std::string rows = RowText(stamps, lay.Tz);
        for (auto& s : servers) s.RowText = rows;
        return true;
    });
    for (auto& s : servers) {
        if (!mv::bench::OpenBenchSQLServer(s, "benchimport_")) continue;
        SQLSyntax->SetSQLVer(s.Test->Value(std::string(s.Name) == "MariaDB" ? "SELECT VERSION()" : "SHOW server_version"));
        TQtQuery q(s.Test->Db());
        SQLSyntax->GetTblNames(q);
        std::string err;
        if (!SQLSyntax->GeneSysTbls(q, err)) {
            std::fprintf(stderr, "%s: system tables: %s\n", s.Name, err.c_str());
            mv::bench::RegisterUnmeasured(s.Name, "system tables: " + err);
            continue;
        }
        benchmark::RegisterBenchmark(fmt::format("{}/ImportYear10min", s.Name).c_str(), BM_Import, &s, fn, dir)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(fmt::format("{}/StatementsYear10min", s.Name).c_str(), BM_Statements, &s, fn,
                                     dir)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return mv::bench::RunBenchSQL(servers, dir);
}
