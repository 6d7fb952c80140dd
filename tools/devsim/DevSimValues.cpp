#include "DevSimValues.h"

#include "MvNovaStructClasses.h"
#include "MvNovaStructTime.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace mv::devsim {

bool TDevSimValues::Load(const std::string& mappingDB, std::string& error)
{
    FByClass.clear();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(mappingDB.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "Cannot open " + mappingDB + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return false;
    }
    const char* sql = "SELECT n.NovaID, m.Short, m.Unit, n.DataType, n.DataClass FROM nova n JOIN MAIN m ON m.ID = n.ID "
                      "WHERE n.NovaID IS NOT NULL ORDER BY n.DataClass, n.NovaID";
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto text = [&](int col) {
            const auto* t = sqlite3_column_text(st, col);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        const int cls = sqlite3_column_int(st, 4);
        if (cls < 1) continue;
        TDevSimQuantity q;
        q.NovaID = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
        q.Symbol = text(1);
        q.Unit = text(2);
        const std::string type = text(3);
        if (type != "float32" && type != "float64") continue;  // events, bits and extremes are not streamed
        q.Float64 = type == "float64";
        FByClass[static_cast<uint32_t>(cls - 1)].push_back(std::move(q));
    }
    if (!ok || rc != SQLITE_DONE) error = std::string("Cannot read the dictionary: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return error.empty();
}

const std::vector<TDevSimQuantity>& TDevSimValues::Quantities(uint32_t classNo) const
{
    static const std::vector<TDevSimQuantity> none;
    const auto it = FByClass.find(classNo);
    return it == FByClass.end() ? none : it->second;
}

double TDevSimValues::ValueFor(const TDevSimQuantity& q, uint32_t index)
{
    const double wave = std::sin(index * 0.3 + (q.NovaID & 0xFF));
    const std::string& u = q.Unit;
    if (u == "V") return 230.0 + 2.0 * wave;
    if (u == "A") return 12.0 + wave;
    if (u == "Hz") return 50.0 + 0.02 * wave;
    if (u == "W") return 2700.0 + 50.0 * wave;
    if (u == "Var") return 400.0 + 20.0 * wave;
    if (u == "VA") return 2750.0 + 50.0 * wave;
    if (u == "Wh" || u == "Varh") return 1.0e6 + index;
    if (u == "%") return 1.5 + 0.2 * wave;
    if (u == "\xC2\xB0") return 120.0 * ((q.NovaID & 0xFF) % 3);
    if (u == "\xC2\xB0" "C") return 35.0 + wave;
    return 0.9 + 0.05 * wave;
}

TBytes TDevSimValues::Block(uint32_t objID, uint8_t recordVersion, uint32_t soc, uint32_t index) const
{
    const uint32_t classNo = objID >> 24;
    const size_t size = NovaClassRecSize(classNo, recordVersion);
    if (size < 20) return {};
    TBytes out(size, 0);
    auto put = [&](size_t at, const auto& v) {
        if (at + sizeof(v) <= out.size()) std::memcpy(out.data() + at, &v, sizeof(v));
    };
    put(0, objID);
    put(4, tmStamp_t{soc, 0});
    if (classNo == 8) {
        // Oscillogram: the version's block, then sample count and rate.
        const size_t skip = recordVersion == 0 ? 20 : recordVersion <= 2 ? 40 : 0;
        put(12 + skip, uint32_t{256});
        put(16 + skip, uint32_t{12800});
        return out;
    }
    put(12, uint32_t{0});  // status
    put(16, index);
    size_t at = 20;
    for (const TDevSimQuantity& q : Quantities(classNo)) {
        const size_t n = q.Float64 ? 8 : 4;
        if (at + n > out.size()) break;
        if (q.Float64)
            put(at, ValueFor(q, index));
        else
            put(at, static_cast<float>(ValueFor(q, index)));
        at += n;
    }
    return out;
}

TBytes TDevSimValues::BinaryBlock(uint32_t objID, uint32_t soc, uint8_t count, uint32_t index)
{
    TBytes out;
    AppendRec(out, objID);
    AppendRec(out, soc);
    AppendRec(out, uint32_t{0});
    out.push_back(1);
    out.push_back(count);
    for (uint8_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(((index >> i) & 1u)));
    return out;
}

} // namespace mv::devsim
