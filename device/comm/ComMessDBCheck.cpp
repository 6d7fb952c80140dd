#include "ComMessDBCheck.h"

#include "MvCodec.h"
#include "MvMessClass.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace mv {

namespace {

// Tables and columns the dictionary readers of the device windows query.
struct TNeed {
    const char* Table;
    std::vector<const char*> Columns;
};
const TNeed CMessDBShape[] = {
    {"MAIN", {"ID", "Unit", "Short", "Grouping", "Phase", "number"}},
    {"nova", {"ID", "NovaID", "DataType", "DataClass"}},
    {"English", {"ID", "Text"}},
    {"German", {"ID", "Text"}},
};

struct TSqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// Runs `sql` and hands each row's first column as text to `row`; false with SQLite's text.
bool Rows(sqlite3* db, const std::string& sql, const std::function<void(const std::string&)>& row, std::string& why)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(st, 0);
        row(t ? reinterpret_cast<const char*>(t) : "");
    }
    if (rc != SQLITE_DONE) why = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

} // namespace

bool CheckMessDBFile(const std::string& fn, std::string& why)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(fn.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, TSqliteClose> db(raw);
    if (rc != SQLITE_OK) {
        why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return false;
    }
    // Nothing in the file's schema may run functions or change the file while it is examined.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    std::string integrity;
    if (!Rows(raw, "PRAGMA integrity_check", [&](const std::string& r) { integrity += r; }, why)) return false;
    if (integrity != "ok") {
        why = "damaged database: " + integrity.substr(0, 200);
        return false;
    }
    for (const TNeed& need : CMessDBShape) {
        std::string type;
        if (!Rows(raw, fmt::format("SELECT type FROM sqlite_master WHERE name='{}' COLLATE NOCASE", need.Table),
                  [&](const std::string& r) { type = r; }, why))
            return false;
        if (type != "table") {
            why = fmt::format("table {} missing", need.Table);
            return false;
        }
        std::vector<std::string> cols;
        if (!Rows(raw, fmt::format("SELECT name FROM pragma_table_info('{}')", need.Table),
                  [&](const std::string& r) { cols.push_back(r); }, why))
            return false;
        for (const char* c : need.Columns) {
            const bool has = std::any_of(cols.begin(), cols.end(), [&](const std::string& x) { return SameTextAZ(x, c); });
            if (!has) {
                why = fmt::format("column {}.{} missing", need.Table, c);
                return false;
            }
        }
    }
    db.reset();
    try {
        if (TMessClass::Create<TMessClassNova>(fn, mviU2, laDE)->MeasDictCount() == 0) {
            why = "no quantities";
            return false;
        }
        TMessClass::Create<TMessClassNovaEvents>(fn, mviU2, laDE);
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    return true;
}

} // namespace mv
