// Selections, paging, unions, the data-table directory and the server catalogue (MySQL forms).
// Where and Order arguments are whole clauses ("WHERE ...", "ORDER BY ...") or empty: program text.
#include "SQLHelpers.h"
#include "SQLunit.h"

#include "MvTimeProgs.h"

#include <fmt/format.h>

namespace mv {

using sqldetail::FldsOrAll;

// Puts together the SELECT and DELETE texts for MySQL; the methods return a string and leave
// running it to the caller. A table name that goes bare into a statement passes ChkIdent first,
// and a refused one gives an empty text. The directory statements compare the table name as a
// quoted value instead. GetStatTables joins the name prefix from GetSearchStat with a test for the
// data class and, for some station types, a time range. The last methods translate column types
// that the server reports.
std::string TSQLMySQL::GetLimitCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                   const std::string& Order, int32_t Lim) const
{
    // The name stands unquoted in the statement, so a refused one ends here with an empty text
    // instead of a statement.
    if (!ChkIdent(TblNam, "table")) return {};
    return fmt::format("SELECT {} FROM {} {} {} LIMIT {}", FldsOrAll(Flds), TblNam, Where, Order, Lim);
}

// The last record is the one with the highest ID, whatever its time; an empty table gives no row.
std::string TSQLMySQL::GetLastRecCmd(const TStdFldSet& Flds, const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return fmt::format("SELECT {} FROM {} ORDER BY {} DESC LIMIT 1", GetStdFldStr(Flds), TblNam, GetStdFldNam(flID));
}

// The inner SELECT takes the Lim highest IDs, the outer one puts them back in rising order. With
// IDs 1 to 10, Lim 3 and Order flID the inner gives 10, 9, 8 and the caller reads 8, 9, 10. Flds
// must contain the Order column, because the outer sort sees just what the inner SELECT returns.
std::string TSQLMySQL::GetLastIDCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                    int32_t Lim, TStdFld Order) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return fmt::format("SELECT * FROM (SELECT {} FROM {} {} ORDER BY {} DESC LIMIT {}) as MyData ORDER BY {} asc", Flds,
                       TblNam, Where, GetStdFldNam(flID), Lim, GetStdFldNam(Order));
}

// The page just before a known record: with id 100, Lim 3 and no gaps the rows are 97, 98, 99. The
// id itself is left out, and Flds must contain the ID column for the outer sort.
std::string TSQLMySQL::GetFirstIDCmd(const std::string& Flds, const std::string& TblNam, int32_t id,
                                     int32_t Lim) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    const std::string idf = GetStdFldNam(flID);
    return fmt::format("SELECT * FROM (SELECT {} FROM {} WHERE {}<{} ORDER BY {} DESC LIMIT {}) AS MyData ORDER BY {} asc",
                       Flds, TblNam, idf, id, idf, Lim, idf);
}

// Order: a column name, program text.
std::string TSQLMySQL::GetMaxValCmd(const std::string& Flds, const std::string& TblNam, const std::string& Order,
                                    const std::string& Where) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Sorting with LIMIT 1 instead of MAX() lets Flds name further columns of the same row.
    return fmt::format("SELECT {} FROM {} {} ORDER BY {} DESC LIMIT 1", Flds, TblNam, Where, Order);
}

std::string TSQLMySQL::GetMinMaxIDTimeUTC(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    const std::string id = GetStdFldNam(flID), t = GetStdFldNam(flTime), u = GetStdFldNam(flTSUTC);
    // The table is joined with itself, so one row carries the first record in columns 0 to 2 and
    // the last in 3 to 5. With a single record both halves are equal; an empty table gives no row.
    return fmt::format("SELECT a.{0},a.{1},a.{2}, b.{0},b.{1},b.{2} FROM {3} a,{3} b WHERE a.id=(SELECT min(id) FROM {3}) "
                       "{4} b.id=(SELECT max(id) FROM {3})",
                       id, t, u, TblNam, OpAnd());
}

std::string TSQLMySQL::GetMinMaxIDTimeUTCRecID(const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    const std::string id = GetStdFldNam(flID), t = GetStdFldNam(flTime), u = GetStdFldNam(flTSUTC),
                      r = GetStdFldNam(flRecID);
    // The record number is read for the last record alone and comes as column 6, behind the two
    // groups of three.
    return fmt::format("SELECT a.{0},a.{1},a.{2}, b.{0},b.{1},b.{2},b.{3} FROM {4} a,{4} b WHERE a.{0}=(SELECT MIN({0}) "
                       "FROM {4}) {5} b.{0}=(SELECT MAX({0}) FROM {4})",
                       id, t, u, r, TblNam, OpAnd());
}

std::string TSQLMySQL::GetLoadCurrent(const std::string& StatID, TDateTime DT) const
{
    const std::string t = GetStdFldNam(flTime);
    // Newest value strictly before DT: falling time order with a limit of one row.
    return GetLimitCmd("I_95p", std::string(CMvSysTblName[tyENReport]),
                       "WHERE " + GetEqualStr(flStat, StatID) + " " + OpAnd() + " " + t + "<" + DTToSQLStr(DT),
                       "ORDER BY " + t + " DESC", 1);
}

std::string TSQLMySQL::GetUnionCmd(const TStringList& TblLst, const std::string& Flds, const std::string& Where) const
{
    std::string r;
    for (const auto& t : TblLst) {
        // One refused name drops the whole union, so a result never lacks a table silently.
        if (!ChkIdent(t, "table")) return {};
        r += "UNION SELECT " + FldsOrAll(Flds) + " FROM " + t + " " + Where + " ";
    }
    // Cuts the leading "UNION ", six characters, off the first part; an empty list gives an empty
    // text. Plain UNION also merges equal rows, so a row found alike in two tables comes once.
    return r.size() > 6 ? r.substr(6) : std::string();
}

std::string TSQLMySQL::GetUnionCmdOrder(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                        const std::string& Order) const
{
    // The parts have no brackets, so a trailing ORDER BY sorts the union as a whole and not its
    // last SELECT.
    return GetUnionCmd(TblLst, Flds, Where) + " " + Order;
}

std::string TSQLMySQL::GetUnionCmdLimit(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                        const std::string& Order, int32_t Lim) const
{
    // The limit likewise counts rows of the whole union, not rows per table.
    return fmt::format("{} {} LIMIT {}", GetUnionCmd(TblLst, Flds, Where), Order, Lim);
}

// --- the data-table directory ---

std::string TSQLMySQL::MviDataTblCnt(const std::string& TblNam) const
{
    return "SELECT COUNT(*) FROM " + std::string(CMvSysTblName[tyData]) + " WHERE " + GetEqualStr(flTabName, TblNam);
}

std::string TSQLMySQL::MviDataTblRec(const std::string& TblNam) const
{
    return "SELECT * FROM " + std::string(CMvSysTblName[tyData]) + " WHERE " + GetEqualStr(flTabName, TblNam);
}

std::string TSQLMySQL::MviDataTables() const
{
    const std::string tn = GetStdFldNam(flTabName);
    return "SELECT " + tn + " FROM " + std::string(CMvSysTblName[tyData]) + " ORDER BY " + tn;
}

std::string TSQLMySQL::GetDeleteViaTblNam(TTblTypeInfo Typ, const std::string& TblNam) const
{
    // Typ picks the system table, which must have a TABNAME column. The data table of that name
    // stays.
    return "DELETE FROM " + std::string(CMvSysTblName[Typ]) + " WHERE " + GetEqualStr(flTabName, TblNam);
}

std::string TSQLMySQL::GetDeleteViaTime(const std::string& TblNam, int32_t Limit) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Limit is in days, counted from midnight today: on 31 May at 14:00 with Limit 30, rows before
    // 1 May 00:00 go.
    return "DELETE FROM " + TblNam + " WHERE " + GetStdFldNam(flTime) + "<" + DTToSQLStr(DateOf(TM.Now()) - Limit);
}

std::string TSQLMySQL::GetSearchStat(const std::string& StatID, TStationType ST) const
{
    std::string prefix;
    switch (ST) {
    case stMvDef: {
        const size_t u = StatID.find('_');
        const size_t po = u == std::string::npos ? 0 : u + 1;
        // "ab" and "ab_1" both give "pab". "abc" has no "_", so po is 0 and the prefix is "qabc_";
        // "abcd_7" has po 5 and gives "qabcd_".
        if (StatID.size() == 2 || po == 3)
            prefix = "p" + StatID.substr(0, 2);
        else if (po < 3)
            prefix = "q" + StatID + "_";
        else
            prefix = "q" + StatID.substr(0, po);
        break;
    }
    case stNova: prefix = "v0" + StatID + "_"; break;
    case stMobile: prefix = "m0" + StatID + "_"; break;
    default: prefix = std::string(CMvHWID[StationTypeToHW(ST)]) + StatID + "_"; break;
    }
    return GetSearchStr(flTabName, prefix, "=1");
}

std::string TSQLMySQL::GetStatTables(const std::string& StatID, TStationType ST, TDataClass Cls, TDateTime Start,
                                     TDateTime Stop) const
{
    const std::string tn = GetStdFldNam(flTabName), dir(CMvSysTblName[tyData]), rows = GetStdFldNam(flRowNums),
                      sdt = GetStdFldNam(flStartDT), a = OpAnd();
    // Directory entries without rows are passed over for all station types.
    const std::string head = "SELECT " + tn + " FROM " + dir + " WHERE " + rows + ">0 " + a + " " +
                             GetSearchStat(StatID, ST) + " " + a + " ";
    switch (ST) {
    case stMvDef:
    case stNova:
    case stSenvia: {
        TMvBusBar bb;
        // The hardware kind decides which short name the class has in the table name; bb is filled
        // by the call but not used here.
        const TMvHardware hw = IsMviKUUByStatID(StatID, bb) ? hwMvUU : hwMvUI;
        return head + GetSearchStr(flTabName, GeneClsShortName(Cls, hw), ">5") + " " + a + " " +
               MvDataSQLStr(Start, Stop) + " ORDER BY " + sdt + " ASC";
    }
    case stZFA:
        return head + GetSearchStr(flTabName, "cyc", ">6") + " " + a + " " + MvDataSQLStr(Start, Stop) + " ORDER BY " +
               sdt + " ASC";
    case stComtrade:
    case stMobile: {
        const std::string sym = GetTornet100ClsNam(GetTornetFileFromCls(Cls));
        // The symbol has to end the table name: a symbol of 3 characters in a name of 10 must
        // start at position 10-2=8. Start and Stop play no part in this branch.
        const int n = static_cast<int>(sym.size()) - 1;
        return head + GetSearchStr(flTabName, sym, fmt::format("=LENGTH({})-{}", tn, n)) + " ORDER BY " + sdt + " ASC";
    }
    default: return {};
    }
}

// --- the server catalogue ---

std::string TSQLMySQL::GetColType(TSQLQuery& UniQry) const { return UniQry.FieldAsString(1); }

std::string TSQLMySQL::GetColTypeExchange(TSQLQuery& UniQry) const
{
    const std::string t = GetColType(UniQry);
    if (SameTextAZ(t, "FLOAT")) return "SINGLE";
    if (SameTextAZ(t, "DATETIME")) return "TIMESTAMP";
    // Compared by its start, since the server reports the value list with the type, as in
    // enum('0','1').
    if (StartsTextAZ(t, "ENUM")) return "CHAR(1)";
    if (SameTextAZ(t, "MEDIUMBLOB")) return "BLOB";
    return t;
}

TSQLVari TSQLMySQL::GetSQLVari(const std::string& FldLst)
{
    // "VARCHAR(40)" is looked up as "VARCHAR"; without a bracket find gives npos and the whole
    // text is taken.
    return EnumFindWord<TSQLVari>(FldLst.substr(0, FldLst.find('(')), "sql", sqlDummy);
}

} // namespace mv
