// Column types, table heads, sequences, indexes and table maintenance.
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvValueFormat.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

namespace mv {

namespace {

// Builds the SQL text for creating, indexing and maintaining tables in the MySQL and MariaDB
// dialect. The column templates and the table heads are pieces: a head leaves its parenthesis
// open, column texts that begin with a comma are added, and the caller closes the parenthesis and
// appends the engine. Builders that take a table or column name check it first and give an empty
// text if it is refused, so a caller has to treat an empty result as no statement. The sequence
// methods mostly give neutral answers, because the auto-increment column does that work here.
constexpr std::array<std::string_view, EnumCount<TMvValTyp>> CValTyp = {
    "",
    "%s DATETIME DEFAULT '2000-01-01'",
    "%s FLOAT",
    "%s DOUBLE",
    "%s TINYINT unsigned",
    "%s SMALLINT unsigned",
    "%s INT",
    "%s INT UNSIGNED",
    "%s BIGINT",
    "%s INT UNSIGNED",
    "%s INT UNSIGNED",
    "ts_%s DATETIME DEFAULT '2000-01-01',%s FLOAT",
    "h%d FLOAT",
    "EVENT",
};

// The rows are picked by the enum value, so their order must follow the enum. A row too many does
// not compile, but a missing one goes unnoticed and leaves an empty text at the end. The two
// character types take a length after the name.
constexpr std::array<std::string_view, EnumCount<TSQLVari>> CSQLTyp = {
    "",
    "%s DATETIME DEFAULT '2000-01-01'",
    "%s INT",
    "%s TINYINT",
    "%s SMALLINT",
    "%s INT UNSIGNED",
    "%s BIGINT",
    "%s FLOAT",
    "%s DOUBLE",
    "%s VARCHAR(%d)",
    "%s CHAR(%d)",
    "%s MEDIUMBLOB",
};

// Bare types without a place for the column name, which is why GetCreateConfTyp adds no comma.
constexpr std::array<std::string_view, EnumCount<TMvConfTyp>> CConfTyp = {
    "", "INT", "INT UNSIGNED", "FLOAT", "DATETIME DEFAULT '2000-01-01'", "CHAR",
};

} // namespace

// The comma lets the result follow the ID column that the table head already holds. The
// placeholders are still open and must be filled by the caller; most rows take one name, while the
// "ts_" row takes two.
std::string TSQLMySQL::GetCreateValTyp(TMvValTyp Idx) const { return "," + std::string(CValTyp[Idx]); }
std::string TSQLMySQL::GetCreateSQLTyp(TSQLVari Idx) const { return "," + std::string(CSQLTyp[Idx]); }
std::string TSQLMySQL::GetCreateConfTyp(TMvConfTyp Idx) const { return std::string(CConfTyp[Idx]); }

// The same default date is written out in the tables above and in ChkDefault, so a change has to
// be made in all of these places.
std::string TSQLMySQL::GetTimeType() const { return "DATETIME DEFAULT '2000-01-01'"; }
std::string TSQLMySQL::GetFloatType() const { return "FLOAT"; }
std::string TSQLMySQL::GetUInt32Type() const { return "INT UNSIGNED"; }
std::string TSQLMySQL::GetInt64Type() const { return "BIGINT"; }
std::string TSQLMySQL::GetVarCharType(int32_t Len) const { return fmt::format("VARCHAR({})", Len); }

std::string TSQLMySQL::GetCreateTimeUTC() const { return ",TIME " + GetTimeType() + ",TSUTC BIGINT DEFAULT 0"; }
std::string TSQLMySQL::GetCreateTimeUTCStatus() const { return GetCreateTimeUTC() + ",STATUS INT UNSIGNED DEFAULT 0"; }
std::string TSQLMySQL::GetCreateTimeUTCRecID() const
{
    // Spelled out in full and not built on GetCreateTimeUTC, so a change to the time columns must
    // be made here too.
    return ",TIME " + GetTimeType() + ",TSUTC BIGINT DEFAULT 0" + ",RecID INT UNSIGNED DEFAULT 0";
}

// The time names are tested first, by name and by the "ts_" prefix; only then is the standard
// field looked up. A column that is neither gets an empty text and so no default clause.
std::string TSQLMySQL::ChkDefault(const std::string& Sym) const
{
    if (SameTextAZ(Sym, "TIME") || StartsTextAZ(Sym, "ts_")) return "DEFAULT '2000-01-01'";
    const TStdFld f = GetStdFldTyp(Sym);
    if (f == flID || f == flTSUTC || f == flRecID) return "DEFAULT 0";
    return {};
}

std::string TSQLMySQL::GetCreateRecC(int32_t Idx) const
{
    // Passes a single name, so only templates with one %s may be used here.
    auto col = [this](TMvValTyp t, TStdFld f) { return fmt::sprintf(GetCreateValTyp(t), GetStdFldNam(f)); };
    switch (Idx) {
    case 0: return col(vtTmStamp, flTime);
    case 1: return col(vtInt64, flTSUTC);
    case 2: return col(vtUInt32, flRecID);
    case 3: return "," + GetStdFldNam(flMGID) + " VARCHAR(10)";
    case 4: return "," + GetStdFldNam(flEvID) + " VARCHAR(10)";
    // An index beyond 4 gives an empty text, so it adds no column.
    default: return {};
    }
}

// The text begins with a blank and can follow the closing parenthesis directly. The character set
// is named only for MariaDB; Latin2 then picks latin1 with its Swedish collation, and without it
// the table is ascii.
std::string TSQLMySQL::MyISAMEngine(bool Latin2) const
{
    const std::string engine = FGlobal.InnoDB ? "InnoDB" : "MYISAM";
    if (!FIsMariaDB) return " ENGINE=" + engine;
    return " ENGINE=" + engine + " " +
           (Latin2 ? "CHARACTER SET 'latin1' COLLATE 'latin1_swedish_ci'" : "DEFAULT CHARSET=ascii");
}

// InnoDB refuses a table with more than 1017 columns, so 1000 leaves a little room for extra ones.
int32_t TSQLMySQL::GetMaxSQLColNum() const { return FGlobal.InnoDB ? 1000 : 1800; }

std::string TSQLMySQL::GetCrtDefaultTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "CREATE TABLE " + FIfNotExi + " " + TblNam + "(ID INT UNSIGNED NOT NULL PRIMARY KEY";
}

std::string TSQLMySQL::GetCrtAutoIncTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "CREATE TABLE " + FIfNotExi + " " + TblNam + "(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY";
}

// Makes one index for each field, not one over several columns. The statements come back as one
// text with semicolons between them, and an empty set gives an empty text.
std::string TSQLMySQL::GetCrtIdxFldSet(const std::string& TblNam, const TStdFldSet& Flds) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    std::string r;
    // A limit of zero or less counts as no limit.
    const size_t most = static_cast<size_t>(std::max(GetMaxIdentLen(), 0));
    for (TStdFld f : Flds) {
        const std::string c = GetStdFldNam(f);
        std::string idx = "Idx_" + TblNam + "_" + c;
        // the server would refuse the name (MariaDB) or cut it, so that two indexes of the
        // table get one name (PostgreSQL, whose index names are the schema's)
        if (most > 0 && idx.size() > most) {
            const std::string digest = "_" + SQLDigestHex(TblNam).substr(0, 16) + "_" + c;
            // With a limit of 64 and a four-letter column, the digest part has 22 characters and
            // "Idx_" has 4, so 38 characters of the table name remain. The digest is taken from
            // the whole name, so long names with the same beginning stay apart. The min keeps the
            // unsigned subtraction from wrapping round.
            idx = "Idx_" + TblNam.substr(0, most - std::min(most, 4 + digest.size())) + digest;
        }
        r += ";CREATE INDEX " + idx + " ON " + TblNam + "(" + c + ")";
    }
    // Each statement was added with a semicolon in front; the first one is cut off here.
    return r.empty() ? r : r.substr(1);
}

std::string TSQLMySQL::GetCrtIdxTimeUTC(const std::string& TblNam) const
{
    return GetCrtIdxFldSet(TblNam, {flTime, flTSUTC});
}
std::string TSQLMySQL::GetCrtIdxRecIDTimeUTC(const std::string& TblNam) const
{
    return GetCrtIdxFldSet(TblNam, {flTime, flTSUTC, flRecID});
}
std::string TSQLMySQL::GetCrtIdxHdlTimeEvID(const std::string& TblNam) const
{
    return GetCrtIdxFldSet(TblNam, {flTime, flTSUTC, flEvID, flHdl, flHdlID});
}
std::string TSQLMySQL::GetCrtIdxTmRecC(const std::string& TblNam) const
{
    // The same fields as in GetCrtIdxRecIDTimeUTC, and so the same index names: running both on
    // one table would fail on the second.
    return GetCrtIdxFldSet(TblNam, {flTime, flTSUTC, flRecID});
}

std::string TSQLMySQL::GetDropTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "DROP TABLE IF EXISTS " + TblNam;
}

std::string TSQLMySQL::GetDeleteInvalidRows(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "DELETE FROM " + TblNam + " WHERE " + DTInvalidStr();
}

std::string TSQLMySQL::GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const
{
    if (!ChkIdent(TblFrom, "table") || !ChkIdent(TblTo, "table")) return {};
    return "RENAME TABLE " + TblFrom + " TO " + TblTo;
}

std::string TSQLMySQL::GetRenameColumn(const std::string& TblNam, const std::string& OldNam, const std::string& NewNam,
                                       const std::string& ColDef) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(OldNam, "column") || !ChkIdent(NewNam, "column")) return {};
    // CHANGE replaces the whole definition, so ColDef must repeat whatever is to be kept, such as
    // NOT NULL or a default.
    return "ALTER TABLE " + TblNam + " CHANGE " + OldNam + " " + NewNam + " " + ColDef;
}

std::string TSQLMySQL::ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    // CHANGE expects an old and a new name even if only the type changes, hence the name twice.
    return "ALTER TABLE " + TblNam + " CHANGE " + FldNam + " " + FldNam + " " + GetInt64Type();
}

std::string TSQLMySQL::ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    return fmt::format("ALTER TABLE {} CHANGE {} {} VARCHAR({})", TblNam, FldNam, FldNam, Len);
}

std::string TSQLMySQL::GetSelectCount(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "SELECT COUNT(*) FROM " + TblNam;
}

std::string TSQLMySQL::GetTblRowCount(const std::string& TblNam) const { return GetSelectCount(TblNam); }

std::string TSQLMySQL::GetTblRowCntWhere(const std::string& TblNam, const std::string& Where) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Where has to bring its own WHERE keyword; if it is empty, all rows are counted.
    return "SELECT COUNT(*) FROM " + TblNam + " " + Where;
}

std::string TSQLMySQL::GetDBStatus() const
{
    if (!ChkIdent(FSQLDataBase, "database")) return {};
    return "SHOW TABLE STATUS FROM " + FSQLDataBase;
}

std::string TSQLMySQL::GetRandom() const { return "RAND()"; }

std::string TSQLMySQL::GetNatLoga(double Val) const
{
    // The invariant format keeps the decimal point. With a decimal comma, 2.5 would become
    // LN(2,5), a call with two arguments.
    return "LN(" + FloatToStr(Val, TFormatSettings::Invariant()) + ")";
}

// --- row IDs and sequences: MySQL has none; the auto-increment column replaces the 0 ---

std::string TSQLMySQL::GetInsSequence(TTblTypeInfo) const { return "0" + FieldSepa(); }
std::string TSQLMySQL::GetTblSequence(const std::string&) const { return "0" + FieldSepa(); }
// Writes the given ID itself, followed by the separator, so that the next value can be appended
// directly.
std::string TSQLMySQL::GetIdentityVal(uint32_t Val) const { return std::to_string(Val) + FieldSepa(); }
std::string TSQLMySQL::GetSequenceCreate(const std::string&) { return {}; }
std::string TSQLMySQL::GetSequenceDrop(const std::string&) { return {}; }
std::string TSQLMySQL::GetSequenceUpgrade(const std::string&, const std::string&) const { return {}; }
std::string TSQLMySQL::GetSequenceNam(const std::string&) const { return {}; }
std::string TSQLMySQL::GetSequenceReset(const std::string&, int32_t) const { return {}; }
// True although there are no sequences, so a caller sees none as missing.
bool TSQLMySQL::ChkSequenceExists(const std::string&) const { return true; }
std::string TSQLMySQL::GetSequenceCmd() const { return {}; }
void TSQLMySQL::GetSequenceLst(TSQLQuery&) {}

// The prefix alone decides: "s_events" is handed on with its prefix and reported as a sequence,
// while "events" gives false and is left to the caller.
bool TSQLMySQL::ChkMorvaneSequence(const std::string& TblNam)
{
    if (!StartsTextAZ(TblNam, "s_")) return false;
    AddSequence(TblNam);
    return true;
}

} // namespace mv
