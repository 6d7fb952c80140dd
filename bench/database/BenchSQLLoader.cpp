// 1,000,000 rows of dump text (ID, time stamp, two integers, eight numbers, a text with commas
// and quotes) into the test MariaDB and PostgreSQL servers through the bulk loader, beside the
// same rows read by the server itself from a prepared file (PostgreSQL COPY FROM a file, MariaDB
// LOAD DATA INFILE), and on MariaDB beside the loader's rows sent as INSERT statements of 1000
// rows (once, in the last round). Counters: rows/s of each path and loader/server. Two rounds,
// MV_BENCH_LOADER_ROUNDS when set (named in the label); `make bench` keeps two, since with one the
// figure is a cold one (loader/server 0.54 against 0.94 warm on PostgreSQL).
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
#include <string>

#include <QSqlDriver>
#include <QVariant>
#include <mysql.h>

#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "SQLLoader.h"
#include "support/MvSQLServers.h"

using namespace mv;
using namespace mv::test;

namespace {

constexpr int CRows = 1000000;
constexpr const char* CTbl = "pa_u2c10m1_0001f";

struct TFiles {
    std::string Dump, Rows;
};

// The dump text in the dialect's form and the same rows in the servers' row form.
TFiles WriteFiles(const std::string& dir, const TSQLMySQL& d, const char* tag)
{
    TFiles f{dir + "/dump_" + tag + ".sql", dir + "/rows_" + tag + ".txt"};
    std::ofstream dump(f.Dump, std::ios::binary), rows(f.Rows, std::ios::binary);
    std::string a, b;
    const char* texts[] = {"Dip L1", "Swell, L2", "it's L3", "plain"};
    for (int i = 1; i <= CRows; ++i) {
        const int mo = i % 12 + 1, dd = i % 28 + 1, h = i % 24, mi = i % 60, s = i * 7 % 60;
        const std::string text = texts[i % 4];
        a = i == 1 ? fmt::format("INSERT INTO {} VALUES(", CTbl) : "(";
        a += fmt::format("{},TS(2023{:02}{:02}{:02}{:02}{:02}),{},{}", i, mo, dd, h, mi, s, -i, i * 3);
        b = fmt::format("{}\t2023-{:02}-{:02} {:02}:{:02}:{:02}\t{}\t{}", i, mo, dd, h, mi, s, -i, i * 3);
        for (int k = 0; k < 8; ++k) {
            const double v = 230.0 + (i * 7 + k * 13) % 1000 / 8.0;
            a += fmt::format(",{}", v);
            b += fmt::format("\t{}", v);
        }
        a += ',';
        a += d.QuotedStr(text);
        a += i == CRows ? ");" : "),";
        b += '\t';
        b += text;
        dump << a << "\r\n";
        rows << b << "\n";
    }
    return f;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct TServer : mv::bench::TBenchSQLServer {
    TFiles Files;
    mv::bench::TBenchOnce Written;  // the files, by the first run
};

bool Reset(TServer& s)
{
    const bool maria = std::string(s.Name) == "MariaDB";
    s.Test->Exec(std::string("DROP TABLE IF EXISTS ") + CTbl);
    return s.Test->Exec(fmt::format("CREATE TABLE {} (ID BIGINT, TimeStamp {}, I INT, U BIGINT, v1 DOUBLE PRECISION, "
                                    "v2 DOUBLE PRECISION, v3 DOUBLE PRECISION, v4 DOUBLE PRECISION, "
                                    "v5 DOUBLE PRECISION, v6 DOUBLE PRECISION, v7 DOUBLE PRECISION, "
                                    "v8 DOUBLE PRECISION, S VARCHAR(40))",
                                    CTbl, maria ? "DATETIME" : "TIMESTAMP"));
}

bool Count(TServer& s) { return s.Test->Value(std::string("SELECT COUNT(*) FROM ") + CTbl) == std::to_string(CRows); }

double RunLoader(TServer& s)
{
    CreateSQLSyntax(s.Provider);
    TMyUniLoader l;
    TSQLBulkLoader bulk(*s.Conn);
    const auto t0 = std::chrono::steady_clock::now();
    l.FUniLoadFN = s.Files.Dump;
    bulk.TableName = l.GetUniTblNam();
    bulk.OnPutData = [&l](TDALoader& d) { l.UniLoadPutFromFile(d); };
    bulk.Load();
    const double t = Seconds(t0);
    if (l.FIsErr) throw ESQLError(l.GetErrMsg());
    return t;
}

// The reader alone, into a loader that keeps nothing: what the client side costs.
double RunReaderOnly(TServer& s)
{
    struct TNull final : TDALoader {
        void PutColumnData(int32_t, int32_t, const TLoadValue& v) override { benchmark::DoNotOptimize(v.Int); }
        void Load() override
        {
            if (OnPutData) OnPutData(*this);
        }
    } null;
    CreateSQLSyntax(s.Provider);
    TMyUniLoader l;
    const auto t0 = std::chrono::steady_clock::now();
    l.FUniLoadFN = s.Files.Dump;
    null.TableName = l.GetUniTblNam();
    null.OnPutData = [&l](TDALoader& d) { l.UniLoadPutFromFile(d); };
    null.Load();
    return Seconds(t0);
}

// The server reads the prepared file itself: COPY FROM a file, LOAD DATA INFILE.
double RunReference(TServer& s)
{
    const bool maria = std::string(s.Name) == "MariaDB";
    const std::string sql = maria ? fmt::format("LOAD DATA INFILE '{}' INTO TABLE {} CHARACTER SET utf8mb4", s.Files.Rows, CTbl)
                                  : fmt::format("COPY {} FROM '{}'", CTbl, s.Files.Rows);
    const auto t0 = std::chrono::steady_clock::now();
    if (!s.Test->Exec(sql)) throw ESQLError("server's own path: " + s.Test->LastError);
    return Seconds(t0);
}

// The other way into MariaDB: the loader's rows as multi-row INSERT statements of 1000 rows.
class TInsertBatchLoader final : public TDALoader {
public:
    explicit TInsertBatchLoader(MYSQL* m) : FM(m) {}
    void PutColumnData(int32_t Col, int32_t, const TLoadValue& v) override
    {
        if (Col == 0) {
            if (FRows == 1000) Send();
            FSql += FRows++ == 0 ? fmt::format("INSERT INTO {} VALUES (", TableName) : std::string(",(");
        } else {
            FSql += ',';
        }
        switch (v.Kind) {
        case ldDbl: fmt::format_to(std::back_inserter(FSql), "{}", v.Dbl); break;
        case ldInt:
        case ldUInt: fmt::format_to(std::back_inserter(FSql), "{}", v.Int); break;
        case ldTS:
            fmt::format_to(std::back_inserter(FSql), "'{:04}-{:02}-{:02} {:02}:{:02}:{:02}'", v.Year, v.Month, v.Day, v.Hour,
                           v.Min, v.Sec);
            break;
        case ldString: FSql += SQLSyntax->QuotedStr(v.Str); break;
        }
        if (Col == 12) FSql += ')';
    }
    void Load() override
    {
        if (OnPutData) OnPutData(*this);
        if (FRows) Send();
    }

private:
    void Send()
    {
        if (mysql_real_query(FM, FSql.data(), FSql.size()) != 0) throw ESQLError(mysql_error(FM));
        FSql.clear();
        FRows = 0;
    }
    MYSQL* FM;
    std::string FSql;
    int FRows = 0;
};

double RunInsertBatches(TServer& s)
{
    QVariant v = s.Conn->Db().driver()->handle();
    TInsertBatchLoader ins(*static_cast<MYSQL**>(v.data()));
    TMyUniLoader l;
    const auto t0 = std::chrono::steady_clock::now();
    l.FUniLoadFN = s.Files.Dump;
    ins.TableName = l.GetUniTblNam();
    ins.OnPutData = [&l](TDALoader& d) { l.UniLoadPutFromFile(d); };
    ins.Load();
    if (l.FIsErr) throw ESQLError(l.GetErrMsg());
    return Seconds(t0);
}

int LoaderRounds()
{
    const char* e = std::getenv("MV_BENCH_LOADER_ROUNDS");
    const int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 2;
}

void BM_Load(benchmark::State& state, TServer* s)
{
    if (!s->Written.Ready(state)) return;
    double ref = 0, ldr = 0, ins = 0, rdr = 0;
    const bool maria = std::string(s->Name) == "MariaDB";
    for (auto _ : state) {
        try {
            // each path twice, alternating; the better run of each counts
            ref = ldr = ins = rdr = 1e9;
            for (int round = 0; round < LoaderRounds(); ++round) {
                if (!Reset(*s)) throw ESQLError("table: " + s->Test->LastError);
                rdr = std::min(rdr, RunReaderOnly(*s));
                const double l = RunLoader(*s);
                ldr = std::min(ldr, l);
                if (!Count(*s)) throw ESQLError("loader loaded a wrong row count");
                if (!Reset(*s)) throw ESQLError("table: " + s->Test->LastError);
                const double r = RunReference(*s);
                ref = std::min(ref, r);
                if (!Count(*s)) throw ESQLError("reference path loaded a wrong row count");
                std::fprintf(stderr, "%s round %d: loader %.2f s, server's own path %.2f s\n", s->Name, round + 1, l, r);
                // the INSERT batches are a third figure beside the pair, not part of it: once,
                // in the last round, after the first warmed the server (twice they were a
                // fifth of the program's time)
                if (maria && round == LoaderRounds() - 1) {
                    if (!Reset(*s)) throw ESQLError("table: " + s->Test->LastError);
                    ins = std::min(ins, RunInsertBatches(*s));
                    if (!Count(*s)) throw ESQLError("INSERT batches loaded a wrong row count");
                }
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    if (LoaderRounds() != 2)
        state.SetLabel(fmt::format("{} round{}, not 2 (MV_BENCH_LOADER_ROUNDS)", LoaderRounds(), LoaderRounds() == 1 ? "" : "s"));
    state.counters["loader_rows/s"] = CRows / ldr;
    state.counters["server_rows/s"] = CRows / ref;
    state.counters["loader/server"] = ref / ldr;
    state.counters["reader_only_rows/s"] = CRows / rdr;
    if (maria) state.counters["insert1000_rows/s"] = CRows / ins;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    EnsureApp();
    const std::string dir = (mv::bench::TempDir() / ("mvbenchload_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    static TServer servers[] = {{{"MariaDB", &MariaDBServer(), "MySQL", {}, {}}, {}, {}},
                                {{"PostgreSQL", &PostgreSQLServer(), "PostgreSQL", {}, {}}, {}, {}}};
    for (auto& s : servers) {
        if (!mv::bench::OpenBenchSQLServer(s, "bench_")) continue;
        s.Written.Set([&s, dir](std::string&) {
            CreateSQLSyntax(s.Provider);
            s.Files = WriteFiles(dir, *SQLSyntax, s.Name);
            return true;
        });
        benchmark::RegisterBenchmark(fmt::format("{}/Load1M", s.Name).c_str(), BM_Load, &s)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return mv::bench::RunBenchSQL(servers, dir);
}
