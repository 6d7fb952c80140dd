// Selections of the servers without LIMIT (Oracle: RowNum; SQL Server: TOP), and the dialects'
// AND and OR. Where and Order are whole clauses or empty: program text.
#include "SQLHelpers.h"
#include "SQLunit.h"

#include <fmt/format.h>

namespace mv {

using sqldetail::FldsOrAll;

// The shared conditions of TSQLMySQL fetch their operators through these methods. The words are
// needed because these servers do not take "&&", and "||" joins strings in Oracle and PostgreSQL.
std::string TSQLOracle::OpAnd() const { return "AND"; }
std::string TSQLOracle::OpOr() const { return "OR"; }
std::string TSQLMSSQL::OpAnd() const { return "AND"; }
std::string TSQLMSSQL::OpOr() const { return "OR"; }
std::string TSQLPostgre::OpAnd() const { return "AND"; }
std::string TSQLPostgre::OpOr() const { return "OR"; }

// --- Oracle ---

std::string TSQLOracle::GetLimitCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                    const std::string& Order, int32_t Lim) const
{
    // The table name goes into the text without quotes, so it has to pass ChkIdent first. An empty
    // result tells the caller that there is nothing to send.
    if (!ChkIdent(TblNam, "table")) return {};
    // Oracle assigns RowNum before it sorts. The sort therefore sits in the inner query and the
    // limit outside; in a single query, Lim rows would be picked first and only those sorted.
    return fmt::format("SELECT * FROM (SELECT {} FROM {} {} {}) WHERE RowNum<={}", FldsOrAll(Flds), TblNam, Where,
                       Order, Lim);
}

std::string TSQLOracle::GetUnionCmdOrder(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                         const std::string& Order) const
{
    // The union is wrapped so that Order applies to the joined result and not to its last part.
    return fmt::format("SELECT * FROM ({} {})", GetUnionCmd(TblLst, Flds, Where), Order);
}

std::string TSQLOracle::GetUnionCmdLimit(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                         const std::string& Order, int32_t Lim) const
{
    // The sort over the whole union has to be finished before RowNum cuts it, so the limit stands
    // outside again.
    return fmt::format("SELECT * FROM ({} {}) WHERE RowNum<={}", GetUnionCmd(TblLst, Flds, Where), Order, Lim);
}

std::string TSQLOracle::GetLastRecCmd(const TStdFldSet& Flds, const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // The newest record is taken to be the one with the highest ID.
    return fmt::format("SELECT * FROM (SELECT {} FROM {} ORDER BY ID DESC) WHERE RowNum<=1", GetStdFldStr(Flds), TblNam);
}

std::string TSQLOracle::GetLastIDCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                     int32_t Lim, TStdFld Order) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // The inner query picks the Lim highest IDs and the outer one turns them round: of IDs 1 to 10
    // with Lim 3 it picks 10, 9, 8 and returns 8, 9, 10 when Order is flID. The outer query sees
    // only the columns in Flds, so the Order column must be among them.
    return fmt::format("SELECT * FROM (SELECT {} FROM {} {} ORDER BY {} DESC) WHERE RowNum<={} ORDER BY {} asc", Flds,
                       TblNam, Where, "ID", Lim, GetStdFldNam(Order));
}

std::string TSQLOracle::GetMaxValCmd(const std::string& Flds, const std::string& TblNam, const std::string& Order,
                                     const std::string& Where) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Order is a bare column name here, not a clause. Several rows come back when they share the
    // maximum, and Where restricts only the search for that maximum.
    return fmt::format("SELECT {} FROM {} WHERE {}=(SELECT max({})FROM {} {})", Flds, TblNam, Order, Order, TblNam,
                       Where);
}

std::string TSQLOracle::GetFirstIDCmd(const std::string& Flds, const std::string& TblNam, int32_t id,
                                      int32_t Lim) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // Fetches the Lim records just before id, in rising order: id 50 with Lim 3 gives 47, 48, 49
    // when there are no gaps. Flds must contain ID for the outer sort.
    return fmt::format("SELECT * FROM (SELECT {} FROM {} WHERE {}<{} ORDER BY {} DESC) WHERE RowNum<={} ORDER BY {} asc",
                       Flds, TblNam, "ID", id, "ID", Lim, "ID");
}

// --- SQL Server ---

std::string TSQLMSSQL::GetLimitCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                   const std::string& Order, int32_t Lim) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // TOP takes effect after ORDER BY in the same query, so no nesting is needed.
    return fmt::format("SELECT TOP {} {} FROM {} {} {}", Lim, FldsOrAll(Flds), TblNam, Where, Order);
}

std::string TSQLMSSQL::GetUnionCmdOrder(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                        const std::string& Order) const
{
    // SQL Server requires a name for a query used as a table, hence "as MyData".
    return fmt::format("SELECT * FROM ({}) as MyData {}", GetUnionCmd(TblLst, Flds, Where), Order);
}

std::string TSQLMSSQL::GetUnionCmdLimit(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                        const std::string& Order, int32_t Lim) const
{
    return fmt::format("SELECT TOP {} * FROM ({}) as MyData {}", Lim, GetUnionCmd(TblLst, Flds, Where), Order);
}

std::string TSQLMSSQL::GetLastRecCmd(const TStdFldSet& Flds, const std::string& TblNam) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return fmt::format("SELECT TOP 1 {} FROM {} ORDER BY ID DESC", GetStdFldStr(Flds), TblNam);
}

std::string TSQLMSSQL::GetLastIDCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                    int32_t Lim, TStdFld Order) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    // The inner query picks only the IDs and the outer one reads the rows again by ID, so unlike
    // in the Oracle form the Order column need not be in Flds.
    return fmt::format("SELECT {} FROM {} WHERE ID IN (SELECT TOP {} ID FROM {} {} ORDER BY {} DESC) ORDER BY {} asc",
                       Flds, TblNam, Lim, TblNam, Where, "ID", GetStdFldNam(Order));
}

std::string TSQLMSSQL::GetMaxValCmd(const std::string& Flds, const std::string& TblNam, const std::string& Order,
                                    const std::string& Where) const
{
    if (!ChkIdent(TblNam, "table")) return {};
    return fmt::format("SELECT {} FROM {} WHERE {}=(SELECT max({})FROM {} {})", Flds, TblNam, Order, Order, TblNam,
                       Where);
}

std::string TSQLMSSQL::GetFirstIDCmd(const std::string& Flds, const std::string& TblNam, int32_t id,
                                     int32_t Lim) const
{
    // The records before id are the last ones with a smaller ID, so GetLastIDCmd does the work,
    // including the check of the table name.
    return GetLastIDCmd(Flds, TblNam, fmt::format("WHERE {}<{}", "ID", id), Lim, flID);
}

} // namespace mv
