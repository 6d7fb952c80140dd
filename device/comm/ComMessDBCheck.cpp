/*
 * Rebuilds a delivered dictionary database as a fresh one in memory, and tests a dictionary file
 * by opening it with the program's readers. One table list drives the schema text, the shape
 * check, the row copy and the indexes, so a column added there is demanded of every delivered
 * file. A copy runs in fixed order: open the delivered bytes, make the empty target, check all
 * tables, copy the rows, then add indexes and version and take the bytes. Both connections draw on
 * one budget of time and steps, and the first failure ends the run with its reason.
 */
#include "ComMessDBCheck.h"

#include "MvMessClass.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace mv {

namespace mv_messdbcopy_detail {

// Both pointers are to string literals, so nothing is freed. Type goes into the CREATE TABLE text
// as it stands.
struct TColumn {
    const char* Name;
    const char* Type;
};
// Names are matched in the delivered file without regard to case; the copy gets the spelling given
// here. The order of Columns is also the order in which values are read and bound.
struct TTable {
    std::string Name;
    std::vector<TColumn> Columns;
    std::vector<const char*> Indexes;  // columns the readers join on
};

// Every table and column the dictionaries of the program read, nothing else.
const std::vector<TTable>& Schema()
{
    static const std::vector<TTable> tables = [] {
        std::vector<TTable> t;
        t.push_back({"MAIN",
                     {{"ID", "INTEGER"}, {"Short", "TEXT"}, {"Unit", "TEXT"}, {"Grouping", "TEXT"}, {"Phase", "TEXT"},
                      {"number", "INTEGER"}},
                     {"ID"}});
        // One table for each language from laDE to the end of CLanguSupport. A language added
        // there makes its table compulsory in delivered files.
        for (size_t l = size_t(laDE); l < CLanguSupport.size(); ++l)
            t.push_back({std::string(CLanguSupport[l]), {{"ID", "INTEGER"}, {"Short", "TEXT"}, {"Text", "TEXT"}}, {"ID"}});
        t.push_back({"mv_grouping", {{"Grouping", "TEXT"}, {"MainGroup", "TEXT"}}, {"Grouping"}});
        t.push_back({"nova",
                     {{"ID", "INTEGER"}, {"NovaID", "INTEGER"}, {"DataType", "TEXT"}, {"DataClass", "INTEGER"}},
                     {"ID", "NovaID"}});
        t.push_back({"morvane_virtual", {{"ID", "INTEGER"}, {"DataType", "TEXT"}, {"DataClass", "INTEGER"}}, {"ID"}});
        for (const char* v : {"U2", "I2", "U3", "I3", "I4"})
            t.push_back({fmt::format("mvik_{}", v),
                         {{"ID", "INTEGER"}, {"mvik_id", "INTEGER"}, {"DataType", "TEXT"}, {"DataClass", "INTEGER"}},
                         {"ID"}});
        t.push_back({"para_mvik",
                     {{"context", "TEXT"},
                      {"mvik_U2_1", "TEXT"},
                      {"mvik_U2_2", "TEXT"},
                      {"mvik_U3_1", "TEXT"},
                      {"mvik_U3_2", "TEXT"},
                      {"mvik_I2", "TEXT"},
                      {"mvik_I3", "TEXT"},
                      {"mvik_I4", "TEXT"}},
                     {}});
        t.push_back({"tornet",
                     {{"ID", "INTEGER"}, {"tornet_id", "TEXT"}, {"Struct", "TEXT"}, {"Offset", "INTEGER"}},
                     {"ID"}});
        return t;
    }();
    return tables;
}

// Inner quotes are not doubled, so it takes only names without any, such as those in Schema().
std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

struct TCloseDB {
    // The v2 close puts off the real closing until the last statement is finalized, so the order
    // in which statements and connections go does not matter.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TDB = std::unique_ptr<sqlite3, TCloseDB>;
struct TFinalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using TStmt = std::unique_ptr<sqlite3_stmt, TFinalize>;

// The budget both connections of one copy draw on.
struct TBudget {
    std::chrono::steady_clock::time_point Deadline;
    uint64_t Steps = 0, MaxSteps = 0;
    // Points to a literal once a bound is passed and is not reset, so each later call of
    // OnProgress stops its statement too.
    const char* Exceeded = nullptr;
};
constexpr int CStepsPerCall = 100;

// SQLite calls this about every 100 virtual machine instructions, and a result other than 0
// interrupts the running statement. With MaxSteps 1000 the tenth call reaches 1000 and goes on;
// the eleventh reaches 1100 and stops.
int OnProgress(void* p)
{
    auto* b = static_cast<TBudget*>(p);
    b->Steps += CStepsPerCall;
    if (b->Steps > b->MaxSteps) b->Exceeded = "too much work";
    else if (std::chrono::steady_clock::now() > b->Deadline) b->Exceeded = "too slow";
    return b->Exceeded ? 1 : 0;
}

class TCopy {
public:
    TCopy(const TMessDBCopyLimits& limits, std::string& why) : FLimits(limits), FWhy(why)
    {
        // The time runs from construction, so opening both databases counts too.
        FBudget.Deadline = std::chrono::steady_clock::now() + limits.Time;
        FBudget.MaxSteps = limits.Steps;
    }

    bool Run(std::string_view delivered, std::string& copy)
    {
        // The order is binding: each step relies on the connections and rows of the one before,
        // and && stops at the first failure.
        return OpenDelivered(delivered) && OpenCopy() && CopyTables() && Finish(copy);
    }

private:
    const TMessDBCopyLimits& FLimits;
    std::string& FWhy;
    TBudget FBudget;
    TDB FSrc, FDst;
    // A member and not a local variable, since SQLite reads from these bytes during the whole
    // copy.
    std::string FPatched;  // the delivered bytes, when their header had to be changed
    uint64_t FBytes = 0;

    // Returns false so that callers can end with it directly. A spent budget takes precedence,
    // because SQLite's own message would only speak of an interruption. Without db the text stands
    // alone, for findings that are no SQLite error.
    bool Fail(sqlite3* db, const std::string& what)
    {
        if (FBudget.Exceeded) FWhy = fmt::format("{}: {} (copy stopped)", what, FBudget.Exceeded);
        else FWhy = db ? fmt::format("{}: {}", what, sqlite3_errmsg(db)) : what;
        return false;
    }

    TStmt Prepare(sqlite3* db, const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return nullptr;
        }
        return TStmt(st);
    }

    bool Exec(sqlite3* db, const std::string& sql, const std::string& what)
    {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || Fail(db, what);
    }

    static TDB OpenMemory()
    {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // A failed open can still hand back a connection, which has to be closed.
            sqlite3_close_v2(raw);
            return nullptr;
        }
        return TDB(raw);
    }

    // Applied before the delivered bytes are attached, so that the settings already hold when
    // their schema is first parsed.
    void Bound(sqlite3* db)
    {
        // nothing of the file's schema runs but plain reads of plain tables
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, FLimits.ValueLength);
        // SQL text keeps at least 100000 bytes however small the value limit is: a ValueLength of
        // 50000 still gives 100000 here.
        sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, std::max(FLimits.ValueLength, 100000));
        sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
        sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 10);
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
        sqlite3_progress_handler(db, CStepsPerCall, OnProgress, &FBudget);
    }

    bool OpenDelivered(std::string_view bytes)
    {
        FSrc = OpenMemory();
        if (!FSrc) return Fail(nullptr, "no memory database");
        Bound(FSrc.get());
        const char* data = bytes.data();
        // A file written in WAL mode reads as well from memory once its header says rollback.
        if (bytes.size() >= 100 && std::memcmp(data, "SQLite format 3", 16) == 0 && (data[18] == 2 || data[19] == 2)) {
            // Bytes 18 and 19 of an SQLite header are the write and read versions: 2 means WAL, 1
            // means rollback journal. The caller's bytes are const, so this case alone works on a
            // private copy.
            FPatched.assign(bytes);
            FPatched[18] = FPatched[19] = 1;
            data = FPatched.data();
        }
        // read only: SQLite never writes to the buffer, so the caller's bytes are lent, not copied
        auto* buf = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
        if (sqlite3_deserialize(FSrc.get(), "main", buf, sqlite3_int64(bytes.size()), sqlite3_int64(bytes.size()),
                                SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
            return Fail(FSrc.get(), "cannot open the delivered file");
        return true;
    }

    bool OpenCopy()
    {
        FDst = OpenMemory();
        if (!FDst) return Fail(nullptr, "no memory database");
        // The target gets the shared budget but not the limits of Bound, since its schema comes
        // from Schema() and not from the file.
        sqlite3_progress_handler(FDst.get(), CStepsPerCall, OnProgress, &FBudget);
        return Exec(FDst.get(), MessDBSchemaSql(), "cannot make the dictionary's schema") &&
               Exec(FDst.get(), "BEGIN", "cannot write the copy");
    }

    // The table stands in the delivered file as a plain table with every column the program reads.
    bool CheckShape(const TTable& t)
    {
        // Views are searched for as well, so that a view under the table's name is reported as no
        // plain table and not as missing.
        TStmt q = Prepare(FSrc.get(), "SELECT type, sql FROM sqlite_schema WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
        if (!q) return Fail(FSrc.get(), "cannot read the delivered file");
        sqlite3_bind_text(q.get(), 1, t.Name.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? Fail(nullptr, fmt::format("table {} missing", t.Name))
                                                       : Fail(FSrc.get(), "cannot read the delivered file");
        const auto text = [&](int c) {
            const auto* p = sqlite3_column_text(q.get(), c);
            return std::string(p ? reinterpret_cast<const char*>(p) : "");
        };
        const std::string type = text(0), sql = text(1);
        // SQLite lists a virtual table with type "table" too; only its stored SQL gives it away.
        // Twenty characters are enough to hold "CREATE VIRTUAL".
        std::string head = sql.substr(0, 20);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (type != "table" || head.rfind("CREATE VIRTUAL", 0) == 0)
            return Fail(nullptr, fmt::format("{} is no plain table", t.Name));

        // computed columns are refused: one call of their expression could outlast every bound
        std::vector<std::string> have, computed;
        // table_xinfo also lists generated columns, which table_info leaves out. In its hidden
        // field 2 is a virtual and 3 a stored generated column.
        TStmt cols = Prepare(FSrc.get(), "SELECT name, hidden FROM pragma_table_xinfo(?1)");
        if (!cols) return Fail(FSrc.get(), "cannot read the delivered file");
        sqlite3_bind_text(cols.get(), 1, t.Name.c_str(), -1, SQLITE_TRANSIENT);
        int r;
        while ((r = sqlite3_step(cols.get())) == SQLITE_ROW) {
            const auto* p = sqlite3_column_text(cols.get(), 0);
            const int hidden = sqlite3_column_int(cols.get(), 1);
            (hidden == 2 || hidden == 3 ? computed : have).emplace_back(p ? reinterpret_cast<const char*>(p) : "");
        }
        if (r != SQLITE_DONE) return Fail(FSrc.get(), fmt::format("cannot read the columns of {}", t.Name));
        // Only the columns of the schema are looked up. Further columns in the delivered table do
        // not matter here, and CopyTable does not select them.
        for (const TColumn& c : t.Columns) {
            const bool found = std::any_of(have.begin(), have.end(), [&](const std::string& h) {
                return sqlite3_stricmp(h.c_str(), c.Name) == 0;
            });
            if (!found) {
                const bool isComputed = std::any_of(computed.begin(), computed.end(), [&](const std::string& h) {
                    return sqlite3_stricmp(h.c_str(), c.Name) == 0;
                });
                return Fail(nullptr, fmt::format("column {}.{} {}", t.Name, c.Name, isComputed ? "computed" : "missing"));
            }
        }
        return true;
    }

    bool CopyTable(const TTable& t)
    {
        std::string cols, params;
        // Names and parameters grow in the same order, so column c of the read row belongs to
        // parameter c + 1. Three columns give "?1,?2,?3".
        for (size_t i = 0; i < t.Columns.size(); ++i) {
            if (i) cols += ',';
            cols += Quoted(t.Columns[i].Name);
            params += fmt::format("{}?{}", i ? "," : "", i + 1);
        }
        // a plain scan of the table: no index of the delivered file is used or computed
        TStmt read = Prepare(FSrc.get(), fmt::format("SELECT {} FROM {} NOT INDEXED", cols, Quoted(t.Name)));
        if (!read) return Fail(FSrc.get(), fmt::format("cannot read {}", t.Name));
        TStmt write = Prepare(FDst.get(), fmt::format("INSERT INTO {}({}) VALUES({})", Quoted(t.Name), cols, params));
        if (!write) return Fail(FDst.get(), fmt::format("cannot write {}", t.Name));
        const int n = static_cast<int>(t.Columns.size());
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                // Each value counts at least 8 bytes, so rows of NULLs or empty texts use up the
                // limit too: an ID with two empty texts counts 24. FBytes runs on across the
                // tables, so the limit holds for the whole dictionary.
                FBytes += uint64_t(std::max(sqlite3_column_bytes(read.get(), c), 8));
                sqlite3_bind_value(write.get(), c + 1, sqlite3_column_value(read.get(), c));
            }
            if (FBytes > FLimits.Bytes) return Fail(nullptr, fmt::format("{}: more data than a dictionary holds", t.Name));
            if (sqlite3_step(write.get()) != SQLITE_DONE) return Fail(FDst.get(), fmt::format("cannot copy {}", t.Name));
            // A statement that has been stepped takes new values only after a reset. The old
            // bindings survive it, but every parameter is bound again for the next row.
            sqlite3_reset(write.get());
        }
        // The loop ends on any result but a row. Only SQLITE_DONE means the table was read to its
        // end; without this test a damaged file or a spent budget would pass as a shorter table.
        if (rc != SQLITE_DONE) return Fail(FSrc.get(), fmt::format("cannot read {}", t.Name));
        return true;
    }

    bool CopyTables()
    {
        // All shapes are checked before the first row is copied, so a missing last table costs no
        // copying.
        for (const TTable& t : Schema())
            if (!CheckShape(t)) return false;
        for (const TTable& t : Schema())
            if (!CopyTable(t)) return false;
        return true;
    }

    bool Finish(std::string& copy)
    {
        TStmt v = Prepare(FSrc.get(), "PRAGMA user_version");
        if (!v || sqlite3_step(v.get()) != SQLITE_ROW) return Fail(FSrc.get(), "cannot read the version");
        const int64_t version = sqlite3_column_int64(v.get(), 0);
        std::string indexes;
        for (const TTable& t : Schema())
            for (const char* c : t.Indexes)
                indexes += fmt::format("CREATE INDEX {} ON {}({});", Quoted(t.Name + "_" + c), Quoted(t.Name), Quoted(c));
        if (!Exec(FDst.get(), indexes + fmt::format("PRAGMA user_version={};COMMIT", version), "cannot finish the copy"))
            return false;
        sqlite3_int64 size = 0;
        // Without flags SQLite returns a buffer of its own making, which must go back through
        // sqlite3_free once the string holds the bytes.
        unsigned char* bytes = sqlite3_serialize(FDst.get(), "main", &size, 0);
        if (!bytes) return Fail(FDst.get(), "cannot take the copy's bytes");
        copy.assign(reinterpret_cast<const char*>(bytes), size_t(size));
        sqlite3_free(bytes);
        return true;
    }
};

} // namespace mv_messdbcopy_detail

// Gives bare tables with names and types, such as CREATE TABLE "MAIN" ("ID" INTEGER, "Short" TEXT,
// and so on. Indexes are not part of it; Finish adds them to a copy.
std::string MessDBSchemaSql()
{
    using namespace mv_messdbcopy_detail;
    std::string sql;
    for (const TTable& t : Schema()) {
        sql += "CREATE TABLE " + Quoted(t.Name) + " (";
        for (size_t i = 0; i < t.Columns.size(); ++i)
            sql += fmt::format("{}{} {}", i ? ", " : "", Quoted(t.Columns[i].Name), t.Columns[i].Type);
        sql += ");\n";
    }
    return sql;
}

// On success why is empty; on failure copy is empty and why holds the reason. copy is cleared
// first, so delivered must not point into it.
bool CopyMessDB(std::string_view delivered, std::string& copy, std::string& why, const TMessDBCopyLimits& limits)
{
    copy.clear();
    why.clear();
    mv_messdbcopy_detail::TCopy c(limits, why);
    if (c.Run(delivered, copy)) return true;
    copy.clear();
    return false;
}

bool CheckMessDBFile(const std::string& fn, std::string& why)
{
    try {
        // A file that opens but yields no quantities is refused as well, since it would leave the
        // program without a usable dictionary.
        if (TMessClass::Create<TMessClassNova>(fn, mviU2, laDE)->MeasDictCount() == 0) {
            why = "no quantities";
            return false;
        }
        // The result is dropped: what counts is that the events reader can be created from the
        // file without throwing.
        TMessClass::Create<TMessClassNovaEvents>(fn, mviU2, laDE);
    } catch (const std::exception& e) {
        // An exception from either reader becomes the reason for the refusal, so InstallMessDB can
        // return before its commit.
        why = e.what();
        return false;
    }
    return true;
}

} // namespace mv
