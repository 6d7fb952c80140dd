/*
 * Supplies the SQL dialect and the dump mode from global state, with MySQL as the fallback when no
 * dialect is chosen.
 */
#include "MviClassCatalog.h"

#include "MvGlobalInfo.h"

namespace mv {

const TSQLMySQL& MviDialect()
{
    // The fallback fills the shared SQLSyntax, so later callers find it too.
    if (!SQLSyntax) CreateSQLSyntax(std::string(CMySQL));
    return *SQLSyntax;
}

// Creates no dialect, unlike MviDialect: without UniLoad and with none chosen the answer is false.
bool MviUniStruct() { return FGlobal.UniLoad || (SQLSyntax && SQLSyntax->IsOracle()); }

TMviKSQLInfo MviUniDump() { return FGlobal.UniLoad ? sqlViaUniLoad : sqlViaUniDumpAbort; }

std::string MviDataUpdateText(bool, const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&, const std::string&, float, TLeiterSys, int32_t, int32_t,
                              const TMvTimeStamp&, const TMvTimeStamp&, const std::string&, const std::string&)
{
    return {};
}

std::string MviMsgSetupUpdateText(bool, const std::string&, int32_t, bool, bool, int32_t, const std::string&,
                                  const std::string&, const std::string&, const std::string&)
{
    return {};
}

} // namespace mv
