// Re-imports that find nothing new, on the test MariaDB and PostgreSQL servers through the bulk
// loader, into a station as the field has them: its 10-minute table holds 600,000 rows (11 years)
// and the harmonic table 330,000 harmonic rows of theirs (five rows for every ninth record, none
// for the newest 6,000 records), beside a 2-hour class with harmonic rows of its own (1,000
// records). Measured: the 2-hour file imported again, and a 10-minute file whose records are
// stored; where the resume of the harmonic rows finds the numbering's end and the class's own
// rows. The reference of the same run: the same re-imports into a station whose 10-minute table
// holds only that file's rows. Counters: seconds of each (best of five), beside/none.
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
constexpr int64_t CTenMinRows = 600000;
constexpr int64_t CRecCRows = 330000;
constexpr int CRounds = 5;

TMessClass* Nova()
{
    static TMessClass* n = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release();
    return n;
}

// Records of class cls every step seconds, each exceeding at order 11 of the second voltage.
void WriteHarmonicFile(const std::string& fn, TDataClass cls, size_t n, uint32_t step)
{
    TRecFileLayout s;
    s.UsrTag = cls == mv_2h_1 ? "2h" : "10min";
    size_t first = 0;
    const std::vector<TDp> dps = NovaPointsWithHarmonics(cls, false, first);
    auto value = [&](size_t k, size_t j) -> float {
        if (k < first) return DpValue(k, j);
        const uint32_t vec = (dps[k].ID >> 16) & 0xFF, ord = (dps[k].ID >> 8) & 0xFF;
        if (vec >= 37) return ord == 1 ? 50.0f : float(ord) / 10;
        return ord == 11 && vec == 5 ? 12.0f : 0.25f;
    };
    WriteFile(fn, WriteIntervalFile(s, dps, StampsEvery(CT0, n, step), value));
}

using TServer = mv::bench::TBenchSQLServer;

double Import(TServer& s, const std::string& stat, const std::string& fn, const std::string& dir)
{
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
    const auto t0 = std::chrono::steady_clock::now();
    if (!ImportNovaFile(q, &loader, fn, imp, r)) throw ESQLError("import: " + r.Res.Text);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Two stations, each with the 2-hour and the 10-minute file imported; one gets 600,000 10-minute
// rows in all and their harmonic rows (made by the server, numbered and marked as an import does).
bool SetUp(TServer& s, const std::string& twoHour, const std::string& tenMin, const std::string& dir, std::string& err)
{
    try {
        const bool maria = std::string(s.Name) == "MariaDB";
        for (const char* stat : {"bbeside", "bempty"}) {
            for (TDataClass c : {mv_10m_1, mv_2h_1, mv_RecC_1})
                s.Test->Exec("DROP TABLE IF EXISTS " + NovaTblName(stat, c, 1));
            s.Test->Exec("DROP TABLE IF EXISTS " + NovaRecCOwnerTbl(stat, 1));
            Import(s, stat, twoHour, dir);
            Import(s, stat, tenMin, dir);
        }
        const std::string tbl = NovaTblName("bbeside", mv_10m_1, 1), recC = NovaTblName("bbeside", mv_RecC_1, 1);
        auto run = [&](const std::string& sql) {
            if (!s.Test->Exec(sql)) throw ESQLError(s.Test->LastError);
        };
        auto seq = [&](int64_t n) {
            return maria ? fmt::format("seq_1_to_{}", n) : fmt::format("generate_series(1,{}) seq", n);
        };
        const std::string div = maria ? " DIV " : "/";
        const int64_t t0 = int64_t(CT0) * CNanoPerSec, step = 600 * CNanoPerSec;
        // behind the file's two records
        run(fmt::format("INSERT INTO {} (ID,TSUTC) SELECT 2+seq,{}+(seq+1)*{} FROM {}", tbl, t0, step, seq(CTenMinRows - 2)));
        // five harmonic rows for every ninth 10-minute record but the newest ones, behind the rows there are
        const int64_t id = std::stoll(s.Test->Value("SELECT MAX(ID) FROM " + recC));
        const int64_t recID = std::stoll(s.Test->Value("SELECT MAX(RecID) FROM " + recC)) + 1;
        std::string cols, vals;
        for (int h = 2; h <= 50; ++h) cols += fmt::format(",h{}", h), vals += fmt::format(",{}.25", h % 7);
        run(fmt::format("INSERT INTO {} (ID,TSUTC,RecID,MGID,EvID{}) SELECT {}+seq,{}+(((seq-1){}5)*9+2)*{},{}+(seq-1){}5,'U2H',"
                        "'UHN_l2_H11'{} FROM {}",
                        recC, cols, id, t0, div, step, recID, div, vals, seq(CRecCRows)));
        const std::string own = NovaRecCOwnerTbl("bbeside", 1);
        run(fmt::format("DELETE FROM {} WHERE ID>={}", own, recID));
        run(fmt::format("INSERT INTO {} (ID,Cls) VALUES ({},{})", own, recID, int(mv_10m_1)));
        for (const std::string& t : {tbl, recC}) s.Test->Exec(maria ? "ANALYZE TABLE " + t : "ANALYZE " + t);
        if (s.Test->Value("SELECT COUNT(*) FROM " + tbl) != std::to_string(CTenMinRows))
            throw ESQLError("the 10-minute rows were not made");
        if (s.Test->Value(fmt::format("SELECT COUNT(*) FROM {} WHERE RecID>={}", recC, recID)) != std::to_string(CRecCRows))
            throw ESQLError("the harmonic rows were not made");
        return true;
    } catch (const std::exception& e) {
        err = fmt::format("{}: {}", s.Name, e.what());
        return false;
    }
}

void BM_ReimportBeside(benchmark::State& state, TServer* s, std::string twoHour, std::string tenMin, std::string dir)
{
    std::string err;
    if (!SetUp(*s, twoHour, tenMin, dir, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    struct TBest {
        const char* Name;
        std::string File;
        double Beside = 1e9, None = 1e9;
    } best[] = {{"2h", twoHour}, {"10m", tenMin}};
    for (auto _ : state) {
        try {
            for (int round = 0; round < CRounds; ++round)
                for (TBest& b : best) {
                    const double beside = Import(*s, "bbeside", b.File, dir);
                    const double none = Import(*s, "bempty", b.File, dir);
                    b.Beside = std::min(b.Beside, beside), b.None = std::min(b.None, none);
                    std::fprintf(stderr, "%s round %d: %s file again beside %lld rows and %lld harmonic rows %.3f s, beside none %.3f s\n",
                                 s->Name, round + 1, b.Name, static_cast<long long>(CTenMinRows),
                                 static_cast<long long>(CRecCRows), beside, none);
                }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    for (const TBest& b : best) {
        state.counters[fmt::format("{}_beside_600k_s", b.Name)] = b.Beside;
        state.counters[fmt::format("{}_beside_none_s", b.Name)] = b.None;
        state.counters[fmt::format("{}_beside/none", b.Name)] = b.Beside / b.None;
    }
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
    WriteHarmonicFile(twoHour, mv_2h_1, CTwoHour, 7200);
    WriteHarmonicFile(tenMin, mv_10m_1, 2, 600);
    FGlobal.InnoDB = true;

    static TServer servers[] = {{"MariaDB", &MariaDBServer(), "MySQL", {}, {}},
                                {"PostgreSQL", &PostgreSQLServer(), "PostgreSQL", {}, {}}};
    for (auto& s : servers) {
        if (!mv::bench::OpenBenchSQLServer(s, "benchresume_")) continue;
        SQLSyntax->SetSQLVer(s.Conn->ServerVersion());
        TQtQuery q(s.Test->Db());
        SQLSyntax->GetTblNames(q);
        std::string err;
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0 && !SQLSyntax->GeneSysTbls(q, err)) {
            std::fprintf(stderr, "%s: system tables: %s\n", s.Name, err.c_str());
            mv::bench::RegisterUnmeasured(s.Name, "system tables: " + err);
            continue;
        }
        benchmark::RegisterBenchmark(fmt::format("{}/ReimportBeside600kRows", s.Name).c_str(), BM_ReimportBeside, &s,
                                     twoHour, tenMin, dir.string())
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return mv::bench::RunBenchSQL(servers, dir);
}
