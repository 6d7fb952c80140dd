// Loading a measurement dictionary of 20,000 quantities, against the plain way of the same work
// in the same run: the same statement stepped with SQLite alone, each row kept as a plain record
// in a hash map by its device ID.
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "MvMessClass.h"

namespace {

// Times the building of a TMessClassNova from an SQLite file and, as a reference, a bare SQLite
// loop that keeps the joined rows in a hash map. Both benchmarks take the file from BenchDB, which
// generates it on the first call, before the timed loop starts. Each then opens or loads it afresh
// in every pass and compares its last row count with CRows. The row limit is also written as a
// literal in the SQL text, so the two numbers must change together.
constexpr int CRows = 20000;

// A dictionary file of CRows Nova quantities in a temporary folder, built once.
const std::string& BenchDB()
{
    static const std::string fn = [] {
        // The process ID keeps two runs at the same time from writing to the same file.
        const auto dir = mv::bench::TempDir() / ("mvbenchdict_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "MappingDB.db").string();
        // A file left under this name would make the CREATE TABLE statements fail.
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // The recursive query counts i from 1 to 20000 and the other tables are derived from MAIN,
        // so every ID has one row in each. For i = 7 the row gets Short 'u2h7', Phase 'L2', number
        // 7 and NovaID 33554439. One transaction around it all spares a commit per statement.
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
        // Throwing leaves the static path unset, so a later call would try to build the file
        // again.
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
    // The total over all passes is divided by the measured time: 10 passes count as 200,000 rows.
    state.counters["rows/s"] = benchmark::Counter(double(CRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadNovaDictionary)->Unit(benchmark::kMillisecond);

// Reference: the dictionary's statement, every row kept as a plain record, found by its device ID.
struct TPlainDictRow {
    int64_t ID = 0;
    std::string DataType, Unit, Short, Grouping, Phase, Design, DesignR;
    int DataClass = 0, Number = 0;
};

// A NULL column becomes an empty string. The length is asked for after the text, because
// sqlite3_column_text may convert the value and so change its byte count.
std::string PlainDictText(sqlite3_stmt* st, int col)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return t ? std::string(t, size_t(sqlite3_column_bytes(st, col))) : std::string();
}

void BM_PlainSqliteRowsKept(benchmark::State& state)
{
    const std::string& fn = BenchDB();
    // The column order is fixed by the indexes read below, 0 for u.ID up to 10 for e.Text. The
    // inner joins drop a quantity that lacks a row in any of the tables, and the WHERE clause
    // drops a NULL NovaID; the generated data loses none.
    const char* sql =
        "SELECT u.ID,u.NovaID AS UID,u.DataType,u.DataClass,m.Unit,m.Short,m.Grouping,m.Phase,m.number,"
        "l.Text AS Design,e.Text AS DesignR FROM nova u INNER JOIN MAIN m ON u.ID=m.ID INNER JOIN German l ON "
        "u.ID=l.ID INNER JOIN English e ON m.ID=e.ID WHERE u.NovaID <> ''";
    int count = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // Opening and preparing lie inside the loop, so their cost counts as part of the load.
        sqlite3_open_v2(fn.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        std::unordered_map<int64_t, TPlainDictRow> rows;
        // If preparing failed, st is null and the first step returns an error code, so the map
        // stays empty and the count check reports it.
        while (sqlite3_step(st) == SQLITE_ROW) {
            TPlainDictRow r;
            r.ID = sqlite3_column_int64(st, 0);
            r.DataType = PlainDictText(st, 2);
            r.DataClass = sqlite3_column_int(st, 3);
            r.Unit = PlainDictText(st, 4);
            r.Short = PlainDictText(st, 5);
            r.Grouping = PlainDictText(st, 6);
            r.Phase = PlainDictText(st, 7);
            r.Number = sqlite3_column_int(st, 8);
            r.Design = PlainDictText(st, 9);
            r.DesignR = PlainDictText(st, 10);
            // emplace keeps the first row of a device ID, so duplicates would show up as a count
            // below CRows.
            rows.emplace(sqlite3_column_int64(st, 1), std::move(r));
        }
        count = int(rows.size());
        benchmark::DoNotOptimize(rows);
        // The statement goes first, since sqlite3_close refuses to close a connection that still
        // has one open.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    if (count != CRows) state.SkipWithError("wrong row count");
    state.counters["rows/s"] = benchmark::Counter(double(CRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSqliteRowsKept)->Unit(benchmark::kMillisecond);

}  // namespace
