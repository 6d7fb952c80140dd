// Loading a measurement dictionary of 20,000 quantities, against stepping the same statement
// with SQLite alone (what the load costs beyond the database itself).
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "MvMessClass.h"

namespace {

// Two benchmarks read the same generated SQLite file: one builds the Nova dictionary object from
// it, the other steps a join over its tables and keeps no row. Both take the file's name from one
// function, which writes the file on its first call, ahead of the timed loop, so that cost stays
// out of the results. Each holds its row count against this constant, which must therefore equal
// the 20000 written out in the SQL.
constexpr int CRows = 20000;

// A dictionary file of CRows Nova quantities in a temporary folder, built once.
const std::string& BenchDB()
{
    // If the lambda throws, the static stays unset and the next call builds the file again.
    static const std::string fn = [] {
        const auto dir = mv::bench::TempDir() / ("mvbenchdict_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "MappingDB.db").string();
        // CREATE TABLE fails on a table that exists, so a file left under the same process number
        // has to go first.
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // Every i from 1 to 20000 gives one row in each of the four tables, so joins over ID
        // neither drop nor multiply rows. For i = 4: Short 'u2h4', Phase 'L2', number 4, NovaID
        // 33554436.
        const char* sql = R"SQL(
            PRAGMA user_version = 1;
            BEGIN;
            CREATE TABLE MAIN (ID INTEGER PRIMARY KEY, Short TEXT, Unit TEXT, Grouping TEXT, Phase TEXT, number INTEGER);
            CREATE TABLE German (ID INTEGER PRIMARY KEY, Short TEXT, Text TEXT);
            CREATE TABLE English (ID INTEGER PRIMARY KEY, Short TEXT, Text TEXT);
            CREATE TABLE nova (ID INTEGER, NovaID INTEGER, DataType TEXT, DataClass INTEGER);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
            INSERT INTO MAIN SELECT i, 'u' || (i % 3 + 1) || 'h' || i, 'V', 'hrmuo', 'L' || (i % 3 + 1), i % 51 FROM n;
            INSERT INTO German SELECT ID, Short, 'Spannung Harmonische ' || ID FROM MAIN;
            INSERT INTO English SELECT ID, Short, 'Voltage harmonic ' || ID FROM MAIN;
            INSERT INTO nova SELECT ID, 33554432 + ID, 'float32', 3 FROM MAIN;
            COMMIT;)SQL";
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) throw std::runtime_error(err ? err : "sql");
        sqlite3_close(db);
        return path;
    }();
    return fn;
}

void BM_LoadNovaDictionary(benchmark::State& state)
{
    const std::string& fn = BenchDB();
    int count = 0;
    for (auto _ : state) {
        auto d = mv::TMessClass::Create<mv::TMessClassNova>(fn, mv::mviU2, mv::laDE);
        count = d->MeasDictCount();
        benchmark::DoNotOptimize(d);
    }
    if (count != CRows) state.SkipWithError("wrong row count");
    // kIsRate divides the total by the measured time: 10 passes in 0.5 s give 200,000 / 0.5 =
    // 400,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(double(CRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadNovaDictionary)->Unit(benchmark::kMillisecond);

// Reference: the dictionary's statement, every column read as text, nothing kept.
void BM_ReferenceSqliteStep(benchmark::State& state)
{
    const std::string& fn = BenchDB();
    const char* sql =
        "SELECT u.ID,u.NovaID AS UID,u.DataType,u.DataClass,m.Unit,m.Short,m.Grouping,m.Phase,m.number,"
        "l.Text AS Design,e.Text AS DesignR FROM nova u INNER JOIN MAIN m ON u.ID=m.ID INNER JOIN German l ON "
        "u.ID=l.ID INNER JOIN English e ON m.ID=e.ID WHERE u.NovaID <> ''";
    int count = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(fn.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        count = 0;
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The limit is the number of columns in the SELECT list and has to follow it.
            for (int i = 0; i < 11; ++i) {
                // Fetching the text first converts integer columns, so the byte count after it is
                // that of the text.
                sqlite3_column_text(st, i);
                bytes += size_t(sqlite3_column_bytes(st, i));
            }
            ++count;
        }
        benchmark::DoNotOptimize(bytes);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // A failed open or prepare yields no rows, so it shows up here as a count of 0.
    if (count != CRows) state.SkipWithError("wrong row count");
    state.counters["rows/s"] = benchmark::Counter(double(CRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceSqliteStep)->Unit(benchmark::kMillisecond);

}  // namespace
