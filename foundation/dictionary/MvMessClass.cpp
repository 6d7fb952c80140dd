/*
 * Loads a dictionary of measured quantities from an SQLite file into memory and answers lookups
 * from there. A load runs from ReloadDB through ReadDBFile, which holds the connection just for
 * that call, to the EvalData of the class at hand; this builds the joined query, and GetMetaFromID
 * turns its rows into records. The classes differ in the tables they join and in the key, a short
 * name or a numeric identifier. FLangu is part of the SQL, so a change of language shows after the
 * next load. TMessQuery wraps one statement at a time, with columns read by name.
 */
#include "MvMessClass.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>

#include "MvSettingStr.h"

namespace mv {

std::string MessLowerCase(std::string_view s)
{
    return LowerCaseAZ(s);
}

// ---------------------------------------------------------------------------------------------
// TMessRec
// ---------------------------------------------------------------------------------------------

bool TMessRec::GetHrmPwrSyms(std::string& USym, std::string& ISym, std::string& UPSym, std::string& IPSym) const
{
    // The four texts are emptied first, so a refusal leaves no old names behind. Orders 2 to 50
    // are taken; a phase with ordinal 2 and order 5 gives U2H5, I2H5, U2HP5 and I2HP5.
    USym.clear();
    ISym.clear();
    UPSym.clear();
    IPSym.clear();
    const bool hrmPwr = ValGrp == valhrmp || ValGrp == valhrmq || ValGrp == valhrms;
    if (!hrmPwr || Phase < phL1 || Phase > phL3 || HrmNum < 2 || HrmNum > 50) return false;
    const unsigned ph = unsigned(Phase);
    const int n = HrmNum;
    USym = fmt::sprintf("U%uH%d", ph, n);
    ISym = fmt::sprintf("I%uH%d", ph, n);
    UPSym = fmt::sprintf("U%uHP%d", ph, n);
    IPSym = fmt::sprintf("I%uHP%d", ph, n);
    return true;
}

std::string TMessRec::GetTDDFormula() const
{
    return fmt::sprintf("i%u_thc / 100", unsigned(Phase) % 4);
}

bool TMessRec::Get4Pase(TGridPhase& Ph) const
{
    // A line-to-line value goes to the phase it starts with, ph31 to phL3. There is no refusal
    // here, whereas Get3Pase returns false for phNone and ph123 and leaves Ph as it was.
    switch (Phase) {
    case ph12: Ph = phL1; break;
    case ph23: Ph = phL2; break;
    case ph31: Ph = phL3; break;
    case phNone:
    case ph123: Ph = phN; break;
    default: Ph = Phase; break;
    }
    return true;
}

bool TMessRec::Get3Pase(TGridPhase& Ph) const
{
    switch (Phase) {
    case phL1:
    case phL2:
    case phL3: Ph = Phase; return true;
    case ph12: Ph = phL1; return true;
    case ph23: Ph = phL2; return true;
    case ph31: Ph = phL3; return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TMessQuery
// ---------------------------------------------------------------------------------------------

TMessQuery::~TMessQuery() { Close(); }

void TMessQuery::Close()
{
    if (FStmt) sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FNames.clear();
}

void TMessQuery::Open(const std::string& sql)
{
    Close();
    FSQL = sql;
    if (sqlite3_prepare_v2(FDB, sql.c_str(), int(sql.size()), &FStmt, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(FDB);
        Close();
        throw EMessDBError(fmt::format("{} [{}]", msg, sql));
    }
    const int n = sqlite3_column_count(FStmt);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(FStmt, i);
        FNames.push_back(MessLowerCase(name ? name : ""));
    }
}

bool TMessQuery::Next()
{
    if (!FStmt) return false;
    // Callers should stop at the first false: SQLite resets a finished statement on a further step
    // and would run the query again.
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw EMessDBError(fmt::format("{} [{}]", sqlite3_errmsg(FDB), FSQL));
}

int TMessQuery::Col(std::string_view col) const
{
    for (size_t i = 0; i < FNames.size(); ++i)
        if (SameTextAZ(FNames[i], col)) return int(i);
    throw EMessDBError(fmt::format("Field '{}' not found [{}]", col, FSQL));
}

bool TMessQuery::Has(std::string_view col) const
{
    for (const auto& n : FNames)
        if (SameTextAZ(n, col)) return true;
    return false;
}

bool TMessQuery::IsNull(std::string_view col) const
{
    return sqlite3_column_type(FStmt, Col(col)) == SQLITE_NULL;
}

std::string TMessQuery::Str(std::string_view col) const
{
    const int i = Col(col);
    // The text is fetched before its length: sqlite3_column_bytes then counts the bytes of the
    // UTF-8 form just made. Taking the length from SQLite also keeps zero bytes inside the text. A
    // NULL column gives an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    if (!p) return {};
    return std::string(p, size_t(sqlite3_column_bytes(FStmt, i)));
}

int64_t TMessQuery::Int(std::string_view col) const
{
    const int i = Col(col);
    // The type is read before a conversion can take place, since SQLite leaves it undefined after
    // one. Text that TryStrToInt64 refuses, NULL and blobs give 0, the same as a stored 0.
    switch (sqlite3_column_type(FStmt, i)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_column_int64(FStmt, i);
    case SQLITE_TEXT: {
        int64_t v = 0;
        return TryStrToInt64(Str(col), v) ? v : 0;
    }
    default: return 0;
    }
}

uint32_t TMessQuery::UInt32(std::string_view col, bool* ok) const
{
    const int i = Col(col);
    bool good = false;
    uint32_t v = 0;
    switch (sqlite3_column_type(FStmt, i)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:  // a real is cut to its integer part
        // Numbers wrap modulo 2^32 and still count as good: a stored -1 becomes 4294967295. Text
        // is held to a stricter rule, digits alone and at most 4294967295, so "-1" as text gives 0
        // and ok false.
        v = uint32_t(uint64_t(sqlite3_column_int64(FStmt, i)));
        good = true;
        break;
    case SQLITE_TEXT: {
        const std::string s = Str(col);
        uint64_t u = 0;
        if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos && TryStrToUInt64(s, u) &&
            u <= 0xFFFFFFFFu) {
            v = uint32_t(u);
            good = true;
        }
        break;
    }
    default: break;
    }
    if (ok) *ok = good;
    return v;
}

// ---------------------------------------------------------------------------------------------
// TMessClass
// ---------------------------------------------------------------------------------------------

// The file is opened read-only and as immutable: SQLite then takes no lock and writes nothing
// beside it, so a copy without write permission serves and stays byte for byte unchanged.
std::string MessDBReadOnlyUri(const std::string& path)
{
    std::string uri = "file:";
    // Other characters are percent-encoded byte by byte, a blank as %20. A raw '?' or '#' would
    // end the file name for the URI parser, and a raw '%' would start an escape. The unsigned char
    // keeps the argument of isalnum in its valid range.
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            uri += char(c);
        else
            uri += fmt::format("%{:02X}", unsigned(c));
    }
    return uri + "?mode=ro&immutable=1";
}

namespace {

class TDBConn {
public:
    explicit TDBConn(const std::string& path)
    {
        const std::string uri = MessDBReadOnlyUri(path);
        const int rc = sqlite3_open_v2(uri.c_str(), &FDB, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            // The constructor throws, so the destructor will not run and the handle has to be
            // closed here. The text is copied first, as it belongs to the handle.
            std::string msg = FDB ? sqlite3_errmsg(FDB) : sqlite3_errstr(rc);
            sqlite3_close_v2(FDB);  // SQLite hands out a handle even when opening fails
            throw EMessDBError(fmt::format("{}: {}", path, msg));
        }
    }
    ~TDBConn() { sqlite3_close_v2(FDB); }
    sqlite3* DB() const { return FDB; }

private:
    sqlite3* FDB = nullptr;
};

}  // namespace

TMessClass::TMessClass(const std::string& DBFN, TVirtuVer, TLangu Lang) : FDBFN(DBFN)
{
    SetLanguage(Lang);
}

void TMessClass::SetLanguage(TLangu Lang)
{
    // The first entry, "Original", names no table: the original texts are the German ones.
    FLangu = std::string(Lang == laGE ? CLanguSupport[laDE] : CLanguSupport[size_t(Lang)]);
}

void TMessClass::ReloadDB() { ReadDBFile(); }

// The callback reads the current row from the same Q, so it must not open another query on it. If
// it throws, the statement stays open until the next Open or the destructor.
void TMessClass::RunRows(TMessQuery& Q, const std::string& sql, const std::function<void()>& row)
{
    Q.Open(sql);
    while (Q.Next()) row();
    Q.Close();
}

void TMessClass::ReadDBFile()
{
    // The dictionaries are emptied before the file is looked at, so a missing file leaves them
    // empty instead of stale and raises no error. A file that exists but cannot be read as a
    // database throws EMessDBError.
    FDBTblLst.clear();
    FMessDict.clear();
    FGrpDict.clear();
    std::error_code ec;
    if (FDBFN.empty() || !std::filesystem::is_regular_file(FDBFN, ec)) return;

    // The query is declared after the connection and so destroyed before it, also when an
    // exception passes through.
    TDBConn conn(FDBFN);
    TMessQuery q(conn.DB());
    q.Open("PRAGMA user_version");
    FVersion = q.Next() ? int32_t(q.Int("user_version")) : 0;
    q.Close();
    RunRows(q,
            "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' "
            "ESCAPE '\\' ORDER BY name",
            [&] { FDBTblLst.push_back(q.Str("name")); });
    EvalData(q);
}

bool TMessClass::AddMess(const std::string& key, TMessRec&& MR)
{
    // The first record for a key stays; a later one returns false. try_emplace moves from MR only
    // when it inserts.
    return FMessDict.try_emplace(MessLowerCase(key), std::move(MR)).second;
}

void TMessClass::EvalData(TMessQuery& Q)
{
    // Inner joins: a row of MAIN without an entry in the chosen language table or in English is
    // not loaded.
    const std::string sql = fmt::sprintf(
        "SELECT m.%s,m.%s,m.%s,m.%s,m.%s,m.%s,l.%s AS %s,l.%s AS %s,e.%s AS %s,e.%s AS %s FROM %s m INNER JOIN %s l "
        "ON m.%s=l.%s INNER JOIN %s e ON m.%s=e.%s",
        "ID", "Unit", "Short", "Grouping", "Phase", "number", "Short", "Syno", "Text", "Design", "Short", "SynoR",
        "Text", "DesignR", "MAIN", FLangu, "ID", "ID", "English", "ID", "ID");
    RunRows(Q, sql, [&] {
        TMessRec mr;
        GetMetaFromID(Q, mr);
        std::string key = mr.Short;
        AddMess(key, std::move(mr));
    });
    EvalGrouping(Q);
}

void TMessClass::GetMetaFromID(TMessQuery& Q, TMessRec& MR)
{
    MR.Clear();
    MR.UID = Q.Str("ID");
    MR.Short = MessLowerCase(Q.Str("Short"));
    MR.Syno = CheckItem(CheckItem(Q.Str("Syno"), MR.Short), Q.Str("SynoR"));
    MR.Design = CheckItem(Q.Str("Design"), Q.Str("DesignR"));
    MR.Unt = Q.Str("Unit");
    MR.Phase = GetGridPhaseTyp(Q.Str("Phase"));
    MR.HrmNum = uint8_t(Q.Int("number"));
    MR.Temp = Q.Str("Grouping");
}

void TMessClass::EvalGrouping(TMessQuery& Q)
{
    // Left joins keep a group that lacks a main group or a text; the missing fields arrive as NULL
    // and Str makes them empty. The join with mv_grouping can repeat a group, so the first row for
    // a key is the one kept.
    const std::string sql = fmt::sprintf(
        "SELECT m.%s AS %s,g.%s AS %s,l.%s AS %s,e.%s AS %s FROM %s m LEFT JOIN %s g ON m.%s=g.%s LEFT JOIN %s l ON "
        "m.%s=l.%s LEFT JOIN %s e ON m.%s=e.%s WHERE m.%s='%s'",
        "Short", "VGrp", "MainGroup", "MGrp", "Text", "Design", "Text", "DesignR", "MAIN", "mv_grouping", "Short",
        "Grouping", FLangu, "ID", "ID", "English", "ID", "ID", "Grouping", "mv_grouping");
    RunRows(Q, sql, [&] {
        const std::string key = MessLowerCase(Q.Str("VGrp"));
        if (FGrpDict.contains(key)) return;
        TMvGrpRec g;
        g.MGrp = GetMainGrpTyp(Q.Str("MGrp"));
        g.VGrp = GetMvValGrpTyp(key);
        g.grpText = CheckItem(Q.Str("Design"), Q.Str("DesignR"));
        FGrpDict.emplace(key, std::move(g));
    });
}

bool TMessClass::GetMessRec(std::string_view ID, TMessRec& MR) const
{
    MR.Clear();
    auto it = FMessDict.find(MessLowerCase(ID));
    if (it != FMessDict.end()) {
        MR = it->second;
        return true;
    }
    // On a miss the record still shows the identifier, in decimal and in hexadecimal: "12345"
    // gives "12345 (3039)".
    MR.Design = fmt::sprintf("%s (%s)", std::string(ID), StrToHexToStr(ID));
    return false;
}

TMessRec TMessClass::GetMessRec(std::string_view ID) const
{
    TMessRec mr;
    GetMessRec(ID, mr);
    return mr;
}

bool TMessClass::GetMessRec(uint32_t ID, TMessRec& MR) const { return GetMessRec(std::to_string(ID), MR); }

TMessRec TMessClass::GetMessRec(uint32_t ID) const { return GetMessRec(std::string_view(std::to_string(ID))); }

std::string TMessClass::GetDesign(std::string_view ID) const
{
    auto it = FMessDict.find(MessLowerCase(ID));
    return it != FMessDict.end() ? it->second.Design : std::string(ID);
}

std::string TMessClass::GetGroupTxt(std::string_view Key) const
{
    auto it = FGrpDict.find(std::string(Key));
    return it != FGrpDict.end() ? it->second.grpText : fmt::sprintf("%s_%s", std::string(Key), "UNKNOWN");
}

std::string TMessClass::FindGroupTxt(std::string_view Key) const
{
    auto it = FGrpDict.find(MessLowerCase(Key));
    return it != FGrpDict.end() ? it->second.grpText : std::string();
}

// Gives the low 32 bits of a signed decimal number in hexadecimal: "255" gives FF, "-1" gives
// FFFFFFFF, "4294967296" gives 0. Empty text, a sign alone, other characters and numbers beyond 64
// bits also give 0.
std::string TMessClass::StrToHexToStr(std::string_view S)
{
    // The whole text must be one signed 64-bit decimal number.
    size_t i = 0;
    bool neg = false;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) neg = S[i++] == '-';
    if (i == S.size()) return "0";
    uint64_t mag = 0;
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9') return "0";
        const uint64_t d = uint64_t(S[i] - '0');
        // The limit is tested before the multiplication, so mag cannot pass 2^63 =
        // 9223372036854775808. That value itself is valid with a minus sign only, which the check
        // after the loop enforces.
        if (mag > (UINT64_C(9223372036854775808) - d) / 10) return "0";
        mag = mag * 10 + d;
    }
    if (!neg && mag > UINT64_C(9223372036854775807)) return "0";
    const uint64_t v = neg ? uint64_t(0) - mag : mag;
    return fmt::format("{:X}", uint32_t(v));
}

void TMessClass::FillKeyLst(TKeyLst& KL, const TByteSet& ClsSet) const
{
    KL.clear();
    for (const auto& [key, mr] : FMessDict)
        if (ClsSet.Test(mr.DataCls)) KL.push_back({mr.Short, 0});
}

std::string TMessClass::VerInfo() const
{
    return fmt::sprintf("VER=%d Langu=%s Cnt=%d", FVersion, FLangu, MeasDictCount());
}

// ---------------------------------------------------------------------------------------------
// TMessClassNova
// ---------------------------------------------------------------------------------------------

TMessClassNova::TMessClassNova(const std::string& DBFN, TVirtuVer VV, TLangu Lang) : TMessClass(DBFN, VV, Lang)
{
    FLocalTable = "nova";
    FLocalID = "NovaID";
}

void TMessClassNova::EvalData(TMessQuery& Q)
{
    // Rows with a NULL or empty local identifier drop out, as a comparison with NULL is not true.
    // Groups are not read here, so FGrpDict stays empty after a load.
    const std::string sql = fmt::sprintf(
        "SELECT u.%s,u.%s AS %s,u.%s,u.%s,m.%s,m.%s,m.%s,m.%s,m.%s,l.%s AS %s,e.%s AS %s FROM %s u INNER JOIN %s m ON "
        "u.%s=m.%s INNER JOIN %s l ON u.%s=l.%s INNER JOIN %s e ON m.ID=e.ID WHERE u.%s <> ''",
        "ID", FLocalID, "UID", "DataType", "DataClass", "Unit", "Short", "Grouping", "Phase", "number", "Text",
        "Design", "Text", "DesignR", FLocalTable, "MAIN", "ID", "ID", FLangu, "ID", "ID", "English", FLocalID);
    RunRows(Q, sql, [&] {
        TMessRec mr;
        GetMetaFromID(Q, mr);
        std::string key = mr.UID;
        AddMess(key, std::move(mr));
    });
}

void TMessClassNova::GetMetaFromID(TMessQuery& Q, TMessRec& MR)
{
    ReadNovaRow(Q, MR, "UID");
}

void TMessClassNova::ReadNovaRow(TMessQuery& Q, TMessRec& MR, std::string_view IDCol)
{
    MR.Clear();
    // The identifier is brought to plain decimal form, so the text "00123" and the number 123 give
    // the same key, the one GetMessRec looks up for a number. One that cannot be read becomes "0".
    MR.UID = std::to_string(Q.UInt32(IDCol));
    MR.Short = MessLowerCase(Q.Str("Short"));
    MR.DataCls = uint16_t(Q.Int("DataClass"));
    MR.Design = CheckItem(Q.Str("Design"), Q.Str("DesignR"));
    MR.Unt = Q.Str("Unit");
    MR.Temp = Q.Str("Grouping");
    MR.ValGrp = GetMvValGrpTyp(MR.Temp);
    MR.Phase = GetGridPhaseTyp(Q.Str("Phase"));
    MR.HrmNum = uint8_t(Q.Int("number"));
    MR.ValTyp = GetMvValTypTyp(Q.Str("DataType"));
}

// ---------------------------------------------------------------------------------------------
// TMessClassNovaEvents
// ---------------------------------------------------------------------------------------------

void TMessClassNovaEvents::EvalData(TMessQuery& Q)
{
    // Takes from Nova the rows of data classes 11 and 13 and keys them by short name. Nova rows
    // that share a MAIN row give the same key, and AddMess keeps the first.
    const std::string sql = fmt::sprintf(
        "SELECT m.%s AS %s, m.%s, d.%s AS %s FROM %s u INNER JOIN %s m ON u.%s=m.%s INNER JOIN %s d ON u.%s=d.%s "
        "WHERE %s <> '' AND u.%s in (11,13);",
        "ID", "UID", "Short", "Text", "Design", "Nova", "MAIN", "ID", "ID", FLangu, "ID", "ID", "UID", "DataClass");
    RunRows(Q, sql, [&] {
        TMessRec mr;
        GetMetaFromID(Q, mr);
        std::string key = mr.Short;
        AddMess(key, std::move(mr));
    });
}

void TMessClassNovaEvents::GetMetaFromID(TMessQuery& Q, TMessRec& MR)
{
    MR.Clear();
    // Just the three selected fields are filled; the query brings no English text to fall back on,
    // so Design can be empty.
    MR.UID = Q.Str("UID");
    MR.Short = MessLowerCase(Q.Str("Short"));
    MR.Design = Q.Str("Design");
}

}  // namespace mv
