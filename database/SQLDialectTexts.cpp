// The Oracle, SQL Server and PostgreSQL texts that differ from the MySQL forms: types, identity
// columns and sequences, the server catalogue, renames, searching and date arithmetic.
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"

#include <fmt/format.h>

namespace mv {

namespace {

// "%s(%d)" of a catalogue row's type and length (column 2).
std::string WithLen(const std::string& typ, TSQLQuery& q)
{
    // Columns of the query count from 0. Type VARCHAR2 with length 20 gives "VARCHAR2(20)"; a
    // blank length gives 0.
    return fmt::format("{}({})", typ, StrToIntDef(Trim(q.FieldAsString(2)), 0));
}

// ",TIME <time type>,TSUTC <int64> DEFAULT 0" and its two longer forms.
std::string TimeUTC(const TSQLMySQL& d, const std::string& int64)
{
    // The text begins with a comma because it continues the open column list that
    // GetCrtDefaultTable leaves behind.
    return ",TIME " + d.GetTimeType() + ",TSUTC " + int64 + " DEFAULT 0";
}

} // namespace

// ===================== Oracle =====================

std::string TSQLOracle::GetCreateTimeUTC() const { return TimeUTC(*this, "NUMBER(19,0)"); }
// Extends the common time columns by a status column that starts at 0, so rows inserted without a
// status count as having no flag set.
std::string TSQLOracle::GetCreateTimeUTCStatus() const { return GetCreateTimeUTC() + ",STATUS NUMBER(10,0) DEFAULT 0"; }
std::string TSQLOracle::GetCreateTimeUTCRecID() const
{
    return TimeUTC(*this, "NUMBER(19,0)") + ",RecID NUMBER(9,0) DEFAULT 0";
}
int32_t TSQLOracle::GetMaxSQLColNum() const { return 1000; }

void TSQLOracle::SetSQLVer(const std::string& Ver)
{
    // The flag tells shared code which server it talks to. FIfNotExi is emptied so that no "IF NOT
    // EXISTS" gets into statements, and the version is kept as text only, with the numeric one set
    // to 0.
    FIsOracle = true;
    FIfNotExi.clear();
    FSQLVersi = Trim(Ver);
    FCurrMySQL = TVar4Byte(0);
}

std::string TSQLOracle::GetTableNames() const
{
    // Leaves out names containing "$" or "LOG". Oracle's LIKE minds letter case, but unquoted
    // names are stored in upper case. The match is anywhere in the name, so a table called CATALOG
    // is left out too.
    return "SELECT TABLE_NAME FROM USER_TABLES WHERE not(TABLE_NAME like '%$%' OR TABLE_NAME like '%LOG%')";
}
// The type already carries its DEFAULT clause, so nothing but further column clauses may follow
// it.
std::string TSQLOracle::GetTimeType() const { return "TIMESTAMP DEFAULT TO_TIMESTAMP('20000101','YYYYMMDD')"; }
std::string TSQLOracle::GetDriverID() const { return std::string(COracle); }
std::string TSQLOracle::MyISAMEngine(bool) const { return {}; }

std::string TSQLOracle::GetCrtDefaultTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // The bracket stays open on purpose: the caller appends the other columns and closes it.
    return "CREATE TABLE " + TblNam + " (ID NUMBER(10,0) NOT NULL PRIMARY KEY";
}
// The ID comes from the table's sequence.
std::string TSQLOracle::GetCrtAutoIncTable(const std::string& TblNam) const { return GetCrtDefaultTable(TblNam); }

std::string TSQLOracle::GetIndexNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Oracle stores unquoted names in upper case, so the name is raised before it is compared with
    // the catalogue.
    return "SELECT * FROM USER_INDEXES WHERE TABLE_NAME=UPPER('" + TblNam + "')";
}

std::string TSQLOracle::GetBitx64AndCmd(const std::string& FldNam, uint64_t uu) const
{
    return fmt::format("BITAND({},CAST({} as {}))", FldNam, uu, GetInt64Type());
}
std::string TSQLOracle::GetBitx32AndCmd(const std::string& FldNam, uint32_t uu) const
{
    // Oracle has no "&" operator for numbers; BITAND is its function for this.
    return fmt::format("BITAND({},{})", FldNam, uu);
}
// a OR b = a + b - (a AND b)
std::string TSQLOracle::GetBitx32OrCmd(const std::string& FldNam, uint32_t uu) const
{
    // With a stored 5 and uu 4 this is 5 + 4 - 4 = 5, with uu 2 it is 5 + 2 - 0 = 7. Adding alone
    // would count a bit twice when it is already set. The text has no outer brackets, so a larger
    // expression has to add them.
    return fmt::format("{}+{}-{}", FldNam, uu, GetBitx32AndCmd(FldNam, uu));
}

std::string TSQLOracle::GetInsSequence(TTblTypeInfo Idx) const
{
    // Table types behind tyMsgSetup get no sequence text.
    if (Idx > tyMsgSetup) return {};
    // The prefix must agree with GetSequenceNam, or the INSERT asks for a sequence that was never
    // created. The closing comma is part of the text because the ID is the first of the values.
    return "s_" + std::string(CMvSysTblName[Idx]) + ".NEXTVAL,";
}
std::string TSQLOracle::GetTblSequence(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "s_" + TblNam + ".NEXTVAL,";
}

std::string TSQLOracle::GetSequenceNam(const std::string& TblNam) const { return "s_" + TblNam; }

std::string TSQLOracle::GetSequenceCreate(const std::string& TblNam)
{
    if (!ChkIdent(TblNam, "table")) return {};
    const std::string n = GetSequenceNam(TblNam);
    // The name is recorded when the text is built, before the server has run the statement.
    AddSequence(n);
    return "CREATE SEQUENCE " + n;
}

std::string TSQLOracle::GetSequenceDrop(const std::string& TblNam)
{
    const std::string n = GetSequenceNam(TblNam);
    // Only a sequence in the list gives a DROP statement. Its entry is removed at the same time,
    // so a second call for the same table returns an empty text. The loop ends right after the
    // deletion, so the shifted positions do not matter.
    for (int32_t i = 0; i < FSQLSequeLst.Count(); ++i)
        if (SameTextAZ(FSQLSequeLst[i], n)) {
            FSQLSequeLst.Delete(i);
            return "DROP SEQUENCE " + n;
        }
    return {};
}

std::string TSQLOracle::GetSequenceReset(const std::string& TblNam, int32_t MaxVal) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // The next number is one above the highest in use, so 41 restarts at 42. The sum is made in 64
    // bits because 2147483647 + 1 would overflow an int32_t.
    return fmt::format("alter sequence {} restart start with {}", GetSequenceNam(TblNam), int64_t{MaxVal} + 1);
}

bool TSQLOracle::ChkSequenceExists(const std::string& TblNam) const
{
    // The catalogue reports names in upper case while GetSequenceNam starts with a small "s", so
    // the comparison must not depend on letter case.
    const std::string n = GetSequenceNam(TblNam);
    for (const auto& s : FSQLSequeLst)
        if (SameTextAZ(s, n)) return true;
    return false;
}

std::string TSQLOracle::GetSequenceCmd() const
{
    return "SELECT object_name FROM user_objects WHERE object_type='SEQUENCE'";
}

void TSQLOracle::GetSequenceLst(TSQLQuery& UniQry)
{
    // The same query object serves both selections, so the number characters must be taken out
    // before the second Open. Column 0 is the parameter's name and column 1 its value; without a
    // row FSQLNLS is empty.
    UniQry.Open("SELECT * FROM nls_database_parameters WHERE PARAMETER='NLS_NUMERIC_CHARACTERS'");
    FSQLNLS = UniQry.Eof() ? std::string() : Trim(UniQry.FieldAsString(1));
    UniQry.Open(GetSequenceCmd());
    for (; !UniQry.Eof(); UniQry.Next()) ChkMorvaneSequence(Trim(UniQry.FieldAsString(0)));
}

std::string TSQLOracle::ChkDefault(const std::string& Sym) const
{
    // The default is chosen by the column's name. Time columns start at the same date as in
    // GetTimeType, which keeps added columns in line with newly created tables.
    if (SameTextAZ(Sym, "TIME") || StartsTextAZ(Sym, "ts_")) return "DEFAULT TO_TIMESTAMP('20000101','YYYYMMDD')";
    const TStdFld f = GetStdFldTyp(Sym);
    // The numeric key columns start at 0; any other column gets no default clause.
    if (f == flID || f == flTSUTC || f == flRecID) return "DEFAULT 0";
    return {};
}

std::string TSQLOracle::GetDropTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // There is no "IF EXISTS" here, so a missing table makes the statement fail.
    return "DROP TABLE " + TblNam;
}

std::string TSQLOracle::GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const
{
    if (!ChkIdent(TblFrom, "table") || !ChkIdent(TblTo, "table")) return {};
    return "RENAME " + TblFrom + " TO " + TblTo;
}

std::string TSQLOracle::GetRenameColumn(const std::string& TblNam, const std::string& OldNam,
                                        const std::string& NewNam, const std::string&) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(OldNam, "column") || !ChkIdent(NewNam, "column")) return {};
    // RENAME COLUMN keeps the column's type, so the unnamed last parameter is not used.
    return "ALTER TABLE " + TblNam + " RENAME COLUMN " + OldNam + " TO " + NewNam;
}

std::string TSQLOracle::GetMetaData(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // GetColType and GetColTypeExchange read this result by position, so the order of the columns
    // must not change.
    return "SELECT COLUMN_NAME,DATA_TYPE,DATA_LENGTH,DATA_PRECISION,DATA_SCALE FROM USER_TAB_COLS WHERE "
           "TABLE_NAME=UPPER('" + TblNam + "') ORDER BY COLUMN_ID";
}

// Row: 1 type, 2 length, 3 precision, 4 scale.
std::string TSQLOracle::GetColType(TSQLQuery& UniQry) const
{
    const std::string t = UniQry.FieldAsString(1);
    if (SameTextAZ(t, "VARCHAR2") || SameTextAZ(t, "CHAR")) return WithLen(t, UniQry);
    if (!SameTextAZ(t, "DECIMAL") && !SameTextAZ(t, "NUMBER")) return t;
    const int32_t prec = StrToIntDef(Trim(UniQry.FieldAsString(3)), 0);
    const int32_t scale = StrToIntDef(Trim(UniQry.FieldAsString(4)), 0);
    // Without decimal places only the precision is written: 10 and 0 give "NUMBER(10)", 8 and 2
    // give "NUMBER(8,2)".
    if (scale < 1) return fmt::format("{}({})", t, prec);
    return fmt::format("{}({},{})", t, prec, scale);
}

std::string TSQLOracle::GetColTypeExchange(TSQLQuery& UniQry) const
{
    // While GetColType keeps Oracle's own type names, this method translates them into names
    // shared with the other servers, so that VARCHAR2 becomes VARCHAR. Types it does not know pass
    // unchanged.
    const std::string t = UniQry.FieldAsString(1);
    const int32_t len = StrToIntDef(Trim(UniQry.FieldAsString(2)), 0);
    if (SameTextAZ(t, "VARCHAR2")) return fmt::format("VARCHAR({})", len);
    if (SameTextAZ(t, "CHAR")) return fmt::format("CHAR({})", len);
    if (SameTextAZ(t, "DECIMAL") || SameTextAZ(t, "NUMBER")) {
        // Any decimal places turn the number into SINGLE, so NUMBER(8,2) becomes SINGLE while
        // NUMBER(10,0) stays a number as "NUMBER(10)".
        if (StrToIntDef(Trim(UniQry.FieldAsString(4)), 0) > 0) return "SINGLE";
        return fmt::format("{}({})", t, StrToIntDef(Trim(UniQry.FieldAsString(3)), 0));
    }
    // Oracle reports the type with its precision, as in "TIMESTAMP(6)", so only the beginning is
    // compared.
    if (StartsTextAZ(t, "TIMESTAMP")) return "TIMESTAMP";
    if (SameTextAZ(t, "BINARY_FLOAT")) return "SINGLE";
    if (SameTextAZ(t, "BINARY_DOUBLE")) return "DOUBLE";
    return t;
}

std::string TSQLOracle::GetFieldNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // COLUMN_ID gives the order in which the columns stand in the table; without the sort the
    // order is not defined.
    return "SELECT COLUMN_NAME FROM USER_TAB_COLS WHERE TABLE_NAME=UPPER('" + TblNam + "') ORDER BY COLUMN_ID";
}

// GetSameText and GetAndInCmd of the base class take the function name from here.
std::string TSQLOracle::GetLCaseCmd() const { return "LOWER"; }
std::string TSQLOracle::GetFloatType() const { return "BINARY_FLOAT"; }
std::string TSQLOracle::GetVarCharType(int32_t Len) const { return fmt::format("VARCHAR2({})", Len); }
// Ten digits hold the largest unsigned 32-bit value, 4294967295.
std::string TSQLOracle::GetUInt32Type() const { return "NUMBER(10,0)"; }
// Nineteen digits hold the largest signed 64-bit value, 9223372036854775807.
std::string TSQLOracle::GetInt64Type() const { return "NUMBER(19,0)"; }

std::string TSQLOracle::ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    // The type comes from GetInt64Type, so a widened column has the same type as one created new.
    return "ALTER TABLE " + TblNam + " MODIFY(" + FldNam + " " + GetInt64Type() + ")";
}

std::string TSQLOracle::ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    return fmt::format("ALTER TABLE {} MODIFY({} VARCHAR2({}))", TblNam, FldNam, Len);
}

std::string TSQLOracle::GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const
{
    // The arguments stand the other way round than in LOCATE: first the text, then what is sought.
    // InStrB counts bytes and gives 0 when nothing is found, so a Vgl with a position other than 0
    // depends on the character set.
    return "InStrB(LOWER(" + GetStdFldNam(FldLst) + ")," + QuotedStr(LowerCaseAZ(Locate)) + ") " + Vgl;
}

// A backslash has no special meaning in Oracle's strings, so it is not doubled.
std::string TSQLOracle::OpBackSlash(const std::string& ss) const { return ss; }
std::string TSQLOracle::LineSepa() const { return "\r\n"; }
std::string TSQLOracle::LineStart() const { return {}; }
// An empty text means that there is no status query for this server.
std::string TSQLOracle::GetDBStatus() const { return {}; }
// A DATE value, so that subtracting it from another date in GetDiffInSecs gives a number of days.
std::string TSQLOracle::GetUnixZero() const { return "DATE '1970-01-01'"; }

std::string TSQLOracle::AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                                     uint32_t ns) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    // Adding a number to a date counts in days, so 1/86400 is one second. Only rows whose FldNam
    // equals ns are moved on, and FldNam goes back to 0 in the same step. AddFld stands directly
    // behind an assignment and must bring its own comma when it is not empty.
    return fmt::format("UPDATE {} SET {}={}+1/{},{}=0 {} WHERE {}={}", TblNam, "Time", "Time", 86400, FldNam, AddFld,
                       FldNam, ns);
}

std::string TSQLOracle::GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                      const std::string& AsKey) const
{
    // Oracle gives the difference of two dates in days: half a day is 0.5 * 86400 = 43200 seconds.
    // Par1 is brought to UTC first, so Par2 has to be UTC as well. Calc is applied after the cast,
    // to whole seconds.
    return fmt::format("CAST((CAST({} AT TIME ZONE 'UTC' as DATE)-{})*{} as NUMBER(19,0)){} {}", Par1, Par2, 86400,
                       Calc, AsKey);
}

std::string TSQLOracle::GetDiffInSecsUpdate(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                            const std::string& AsKey) const
{
    // As GetDiffInSecs, but without the change to UTC: Par1 is taken as it stands.
    return fmt::format("CAST((CAST({} as DATE)-{})*{} as NUMBER(19,0)){} {}", Par1, Par2, 86400, Calc, AsKey);
}

// ===================== SQL Server =====================

std::string TSQLMSSQL::GetCreateTimeUTC() const { return TimeUTC(*this, "BIGINT"); }
// BIGINT is used because SQL Server's INT is signed and ends at 2147483647, too small for a status
// with bit 31 set.
std::string TSQLMSSQL::GetCreateTimeUTCStatus() const { return GetCreateTimeUTC() + ",STATUS BIGINT DEFAULT 0"; }
std::string TSQLMSSQL::GetCreateTimeUTCRecID() const { return TimeUTC(*this, "BIGINT") + ",RecID INT DEFAULT 0"; }
int32_t TSQLMSSQL::GetMaxSQLColNum() const { return 1024; }

void TSQLMSSQL::SetSQLVer(const std::string& Ver)
{
    // The counterpart of the Oracle method: the server flag is set, "IF NOT EXISTS" is switched
    // off and the numeric version is 0.
    FIsMSSQL = true;
    FIfNotExi.clear();
    FSQLVersi = Trim(Ver);
    FCurrMySQL = TVar4Byte(0);
}

// This catalogue view lists views as well as tables, and no names are filtered out.
std::string TSQLMSSQL::GetTableNames() const { return "SELECT table_name FROM information_schema.tables"; }
std::string TSQLMSSQL::GetTimeType() const { return "DATETIME DEFAULT '2000-01-01'"; }
std::string TSQLMSSQL::GetDriverID() const { return std::string(CMSSQL); }
std::string TSQLMSSQL::MyISAMEngine(bool) const { return {}; }

std::string TSQLMSSQL::GetCrtDefaultTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Without IDENTITY the caller must supply the ID of each row; GetCrtAutoIncTable makes the
    // form that numbers itself.
    return "CREATE TABLE " + TblNam + " (ID BIGINT NOT NULL PRIMARY KEY";
}

std::string TSQLMSSQL::GetCrtAutoIncTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // IDENTITY(0,1) gives the first row the ID 0 and counts up by 1.
    return "CREATE TABLE " + TblNam + " (ID BIGINT NOT NULL PRIMARY KEY IDENTITY(0,1)";
}

std::string TSQLMSSQL::GetIndexNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // The index catalogue knows tables only by number, so the name is first turned into its
    // object_id.
    return "SELECT * FROM sys.indexes WHERE object_id = (SELECT object_id FROM sys.objects WHERE name = '" + TblNam +
           "')";
}

std::string TSQLMSSQL::GetBitx64AndCmd(const std::string& FldNam, uint64_t uu) const
{
    // SQL Server reads a literal above 2147483647 as a decimal number, which "&" does not accept;
    // the cast makes it an integer again.
    return fmt::format("({} & CAST({} as {}))", FldNam, uu, GetInt64Type());
}
std::string TSQLMSSQL::GetBitx32AndCmd(const std::string& FldNam, uint32_t uu) const
{
    // GetUInt32Type is BIGINT here, so a mask with bit 31 set still fits.
    return fmt::format("({} & CAST({} as {}))", FldNam, uu, GetUInt32Type());
}
std::string TSQLMSSQL::GetBitx32OrCmd(const std::string& FldNam, uint32_t uu) const
{
    return fmt::format("({} | CAST({} as {}))", FldNam, uu, GetUInt32Type());
}

// IDENTITY columns number the rows; an explicit ID only for a load that keeps them.
std::string TSQLMSSQL::GetInsSequence(TTblTypeInfo) const { return {}; }
std::string TSQLMSSQL::GetTblSequence(const std::string&) const { return {}; }
std::string TSQLMSSQL::GetIdentityVal(uint32_t Val) const
{
    // During a load that keeps IDs, 7 gives "7" and the separator, ready to stand first among the
    // values. SQL Server accepts such a value only while IDENTITY_INSERT is on for the table.
    // Otherwise the text is empty and the server numbers the row.
    return FGlobal.UniLoad ? std::to_string(Val) + FieldSepa() : std::string();
}

std::string TSQLMSSQL::GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const
{
    if (!ChkIdent(TblFrom, "table") || !ChkIdent(TblTo, "table")) return {};
    return "EXEC sp_rename '" + TblFrom + "', '" + TblTo + "'";
}

std::string TSQLMSSQL::GetRenameColumn(const std::string& TblNam, const std::string& OldNam, const std::string& NewNam,
                                       const std::string&) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(OldNam, "column") || !ChkIdent(NewNam, "column")) return {};
    // The old name carries its table, the new one must not: sp_rename would make the point and the
    // table part of the new column name.
    return "EXEC sp_rename '" + TblNam + "." + OldNam + "','" + NewNam + "','COLUMN'";
}

std::string TSQLMSSQL::GetMetaData(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // The length must stay in column 2, where WithLen reads it. Unlike the Oracle query there is
    // no scale.
    return "SELECT column_name,data_type,character_maximum_length,numeric_precision FROM information_schema.columns "
           "WHERE table_name='" + LowerCaseAZ(TblNam) + "' ORDER BY ordinal_position";
}

std::string TSQLMSSQL::GetColType(TSQLQuery& UniQry) const
{
    const std::string t = UniQry.FieldAsString(1);
    // Only character types get their length added; the others are returned by name alone.
    if (SameTextAZ(t, "VARCHAR") || SameTextAZ(t, "CHAR")) return WithLen(t, UniQry);
    return t;
}

std::string TSQLMSSQL::GetColTypeExchange(TSQLQuery& UniQry) const
{
    const std::string t = UniQry.FieldAsString(1);
    if (SameTextAZ(t, "VARCHAR") || SameTextAZ(t, "CHAR")) return WithLen(t, UniQry);
    // Both date types become TIMESTAMP, so the difference between them is lost in the exchange.
    if (SameTextAZ(t, "DATETIME") || SameTextAZ(t, "DATE")) return "TIMESTAMP";
    // REAL has 4 bytes and is the type GetFloatType creates, FLOAT has 8 by default; hence SINGLE
    // and DOUBLE.
    if (SameTextAZ(t, "REAL")) return "SINGLE";
    if (SameTextAZ(t, "FLOAT")) return "DOUBLE";
    if (SameTextAZ(t, "VARBINARY")) return "BLOB";
    return t;
}

std::string TSQLMSSQL::GetFieldNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "SELECT column_name FROM information_schema.columns WHERE table_name='" + LowerCaseAZ(TblNam) +
           "' ORDER BY ordinal_position";
}

std::string TSQLMSSQL::GetLCaseCmd() const { return "LOWER"; }
std::string TSQLMSSQL::GetFloatType() const { return "REAL"; }
// There is no unsigned 32-bit type, so the next larger signed one is used.
std::string TSQLMSSQL::GetUInt32Type() const { return "BIGINT"; }
std::string TSQLMSSQL::GetInt64Type() const { return "BIGINT"; }

std::string TSQLMSSQL::ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    return "ALTER TABLE " + TblNam + " ALTER COLUMN " + FldNam + " " + GetInt64Type();
}

std::string TSQLMSSQL::ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    return fmt::format("ALTER TABLE {} ALTER COLUMN {} VARCHAR({})", TblNam, FldNam, Len);
}

// Locate keeps its case here.
std::string TSQLMSSQL::GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const
{
    // Neither side is lowered, so the column's collation decides whether letter case matters.
    // CHARINDEX gives 0 when nothing is found.
    return "CHARINDEX(" + QuotedStr(Locate) + ", " + GetStdFldNam(FldLst) + ") " + Vgl;
}

std::string TSQLMSSQL::OpBackSlash(const std::string& ss) const { return ss; }
// SQL Server has no escape character in LIKE unless one is declared; brackets make the underscore
// literal.
std::string TSQLMSSQL::LikeUnderscore() const { return "[_]%"; }
std::string TSQLMSSQL::LineSepa() const { return "\r\n"; }
std::string TSQLMSSQL::GetDBStatus() const { return {}; }

std::string TSQLMSSQL::GetNatLoga(double Val) const { return "LOG(" + FloatToStr(Val, FGlobal.FS) + ",2)"; }

std::string TSQLMSSQL::GetAndInCmd(TStdFld FldLst, const std::string& ss) const
{
    if (ss.empty()) return {};
    // Differs from the base form only in the trimming: older servers have no TRIM, so both ends
    // are cut by separate functions.
    return OpAnd() + " (" + GetLCaseCmd() + "(LTRIM(RTRIM(" + GetStdFldNam(FldLst) + "))) IN(" + LowerCaseAZ(ss) +
           "))";
}

// Written without hyphens, the date is read the same way under every language and date format
// setting of the session.
std::string TSQLMSSQL::GetUnixZero() const { return "'19700101'"; }

std::string TSQLMSSQL::AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                                    uint32_t ns) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    // Moves the time on by one second where FldNam equals ns and sets FldNam to 0. As in the
    // Oracle form, AddFld must begin with a comma if it adds an assignment.
    return fmt::format("UPDATE {} SET {}=DATEADD(ss, 1, {}),{}=0 {} WHERE {}={}", TblNam, "Time", "Time", FldNam,
                       AddFld, FldNam, ns);
}

// Par1 minus Par2 in seconds.
std::string TSQLMSSQL::GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                     const std::string& AsKey) const
{
    // DATEDIFF subtracts its first date from its second, so Par2 has to come first. Calc stands
    // inside the cast here, so it is worked out before the change to BIGINT.
    return fmt::format("CAST(DATEDIFF(ss,{},{}) {} AS BIGINT) {}", Par2, Par1, Calc, AsKey);
}

std::string TSQLMSSQL::GetDiffInSecsUpdate(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                           const std::string& AsKey) const
{
    // No time zone is converted in GetDiffInSecs, so an update can use the same text.
    return GetDiffInSecs(Par1, Par2, Calc, AsKey);
}

// ===================== PostgreSQL =====================

std::string TSQLPostgre::GetCreateTimeUTC() const { return TimeUTC(*this, "BIGINT"); }
std::string TSQLPostgre::GetCreateTimeUTCStatus() const { return GetCreateTimeUTC() + ",STATUS BIGINT DEFAULT 0"; }
std::string TSQLPostgre::GetCreateTimeUTCRecID() const { return TimeUTC(*this, "BIGINT") + ",RecID INT DEFAULT 0"; }
// PostgreSQL allows at most 1600 columns in a table.
int32_t TSQLPostgre::GetMaxSQLColNum() const { return 1600; }

void TSQLPostgre::SetSQLVer(const std::string& Ver)
{
    FIsPostgre = true;
    // GetCrtDefaultTable puts this text into its statement, so SetSQLVer has to run before tables
    // are created.
    FIfNotExi = "IF NOT EXISTS";
    FSQLVersi = Trim(Ver);
    FCurrMySQL = TVar4Byte(0);
}

// No data-folder query on PostgreSQL.
std::string TSQLPostgre::GetSQLDataDir()
{
    // The kept folder is emptied, and the empty result tells the caller to send nothing.
    FSQLData.clear();
    return {};
}

std::string TSQLPostgre::GetTableNames() const
{
    return "SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = 'public' " + OpAnd() +
           " schemaname !='information_schema'";
}
std::string TSQLPostgre::GetTimeType() const { return "TIMESTAMP DEFAULT '2000-01-01'"; }
std::string TSQLPostgre::GetDriverID() const { return std::string(CPostgreSQL); }
std::string TSQLPostgre::MyISAMEngine(bool) const { return {}; }

std::string TSQLPostgre::GetCrtDefaultTable(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // BY DEFAULT lets an INSERT bring its own ID, which ALWAYS would refuse. Such rows do not move
    // the sequence on, so GetSequenceUpgrade is needed after them. The bracket stays open for
    // further columns.
    return "CREATE TABLE " + FIfNotExi + " " + TblNam + "(ID INT PRIMARY KEY GENERATED BY DEFAULT AS IDENTITY";
}
// The default form already numbers its rows, so both kinds of table are the same here.
std::string TSQLPostgre::GetCrtAutoIncTable(const std::string& TblNam) const { return GetCrtDefaultTable(TblNam); }

std::string TSQLPostgre::GetIndexNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // PostgreSQL stores unquoted names in lower case and the name is compared as given, so it must
    // arrive in lower case.
    return "SELECT * FROM pg_indexes WHERE schemaname = 'public' " + OpAnd() + " tablename='" + TblNam + "'";
}

// The identity column numbers the row.
std::string TSQLPostgre::GetInsSequence(TTblTypeInfo) const { return "DEFAULT" + FieldSepa(); }
// The keyword DEFAULT holds the place of the ID among the values, since an INSERT without column
// names assigns them in column order.
std::string TSQLPostgre::GetTblSequence(const std::string&) const { return "DEFAULT" + FieldSepa(); }

std::string TSQLPostgre::GetSequenceUpgrade(const std::string& TblNam, const std::string& FldLst) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldLst, "column")) return {};
    // PostgreSQL names the sequence of an identity column table_column_seq. After a load with IDs
    // up to 41 the next row gets 42; without this step it could get a number already in use. In an
    // empty table MAX gives null and the sequence stays as it is.
    return "SELECT setval('" + TblNam + "_" + FldLst + "_seq',(SELECT MAX(" + FldLst + ") from \"" + TblNam + "\"))";
}

std::string TSQLPostgre::GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const
{
    if (!ChkIdent(TblFrom, "table") || !ChkIdent(TblTo, "table")) return {};
    // With "IF EXISTS" a missing table gives a notice and no error, so success does not prove that
    // something was renamed.
    return "ALTER TABLE IF EXISTS " + TblFrom + " RENAME TO " + TblTo;
}

std::string TSQLPostgre::GetRenameColumn(const std::string& TblNam, const std::string& OldNam,
                                         const std::string& NewNam, const std::string&) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(OldNam, "column") || !ChkIdent(NewNam, "column")) return {};
    return "ALTER TABLE " + TblNam + " RENAME COLUMN " + OldNam + " TO " + NewNam;
}

std::string TSQLPostgre::GetMetaData(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Type and length stand in columns 1 and 2, where GetColType and WithLen read them.
    return "SELECT column_name,data_type,character_maximum_length,numeric_precision FROM information_schema.columns "
           " WHERE table_name='" + TblNam + "' ORDER BY ordinal_position";
}

std::string TSQLPostgre::GetColType(TSQLQuery& UniQry) const
{
    const std::string t = UniQry.FieldAsString(1);
    // The catalogue reports the long type names, so these are compared; length 20 gives "character
    // varying(20)".
    if (SameTextAZ(t, "CHARACTER VARYING") || SameTextAZ(t, "CHARACTER")) return WithLen(t, UniQry);
    if (SameTextAZ(t, "INTEGER")) return "INT";
    return t;
}

std::string TSQLPostgre::GetColTypeExchange(TSQLQuery& UniQry) const
{
    const std::string t = UniQry.FieldAsString(1);
    // The exchange form needs the short name, so it is passed in place of the reported one, giving
    // "VARCHAR(20)".
    if (SameTextAZ(t, "CHARACTER VARYING")) return WithLen("VARCHAR", UniQry);
    if (SameTextAZ(t, "CHARACTER")) return WithLen("CHAR", UniQry);
    if (SameTextAZ(t, "REAL")) return "SINGLE";
    if (SameTextAZ(t, "DOUBLE PRECISION")) return "DOUBLE";
    if (SameTextAZ(t, "INTEGER")) return "INT";
    // The catalogue adds the zone, as in "timestamp without time zone", so only the beginning is
    // compared.
    if (StartsTextAZ(t, "TIMESTAMP")) return "TIMESTAMP";
    if (SameTextAZ(t, "BYTEA")) return "BLOB";
    if (StartsTextAZ(t, "ENUM")) return "CHAR(1)";
    return t;
}

std::string TSQLPostgre::GetFieldNames(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return "SELECT column_name FROM information_schema.columns  WHERE table_name='" + TblNam +
           "' ORDER BY ordinal_position";
}

std::string TSQLPostgre::GetLCaseCmd() const { return "LOWER"; }
std::string TSQLPostgre::GetFloatType() const { return "REAL"; }
// PostgreSQL has no unsigned integers; BIGINT holds the full unsigned 32-bit range.
std::string TSQLPostgre::GetUInt32Type() const { return "BIGINT"; }
std::string TSQLPostgre::GetInt64Type() const { return "BIGINT"; }

std::string TSQLPostgre::ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    // PostgreSQL wants the word TYPE before the new type, unlike the SQL Server form.
    return "ALTER TABLE " + TblNam + " ALTER COLUMN " + FldNam + " TYPE " + GetInt64Type();
}

std::string TSQLPostgre::ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    return fmt::format("ALTER TABLE {} ALTER COLUMN {} TYPE VARCHAR({})", TblNam, FldNam, Len);
}

std::string TSQLPostgre::GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const
{
    // Both sides are lowered, so letter case does not matter. POSITION counts from 1 and gives 0
    // when nothing is found.
    return "POSITION(" + QuotedStr(LowerCaseAZ(Locate)) + " in LOWER(" + GetStdFldNam(FldLst) + ")) " + Vgl;
}

// Standard strings take a backslash as it stands; doubling it would store two.
std::string TSQLPostgre::OpBackSlash(const std::string& ss) const { return ss; }

std::string TSQLPostgre::GetTblRowCount(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // This is the planner's estimate, refreshed by VACUUM and ANALYZE. It comes at once even for
    // large tables but may differ from the true count, so nothing exact may depend on it.
    return "SELECT reltuples AS estimate FROM pg_class WHERE relname='" + TblNam + "'";
}

std::string TSQLPostgre::GetDBStatus() const
{
    // The second size includes indexes and outsourced large values. The sort goes by column 2, the
    // size of the table alone, largest first. quote_ident keeps names with capital letters
    // working, which would otherwise be folded to lower case.
    return "SELECT table_name,pg_relation_size(quote_ident(table_name)),pg_total_relation_size(quote_ident(table_"
           "name))FROM information_schema.tables WHERE table_schema='public' ORDER BY 2 desc";
}

std::string TSQLPostgre::GetRandom() const { return "RANDOM()"; }

std::string TSQLPostgre::AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                                      uint32_t ns) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    // The interval adds exactly one second to the time. Rows are chosen and FldNam is reset as in
    // the other dialects.
    return fmt::format("UPDATE {} SET {}={}+INTERVAL '1 second',{}=0 {} WHERE {}={}", TblNam, "Time", "Time", FldNam,
                       AddFld, FldNam, ns);
}

std::string TSQLPostgre::GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                       const std::string& AsKey) const
{
    // The difference of two timestamps is an interval, and EPOCH turns it into seconds with
    // fractions. Calc works on that value before the cast rounds it: 1.6 becomes 2.
    return fmt::format("CAST(EXTRACT(EPOCH FROM ({}-{})){} as BIGINT) {}", Par1, Par2, Calc, AsKey);
}

std::string TSQLPostgre::GetDiffInSecsUpdate(const std::string& Par1, const std::string& Par2,
                                             const std::string& Calc, const std::string& AsKey) const
{
    return GetDiffInSecs(Par1, Par2, Calc, AsKey);
}

} // namespace mv
