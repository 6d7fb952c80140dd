/*
 * Routes the readers' catalog statements and load settings to the one global dialect object. Each
 * function fetches it through MviDialect at the time of the call, so none depends on a dialect
 * having been created before.
 */
#include "MviClassCatalog.h"

namespace mv {

const TSQLMySQL& MviDialect()
{
    // An existing dialect is left as it is; only a missing one is created. The reference belongs
    // to the global object, so callers should ask again rather than keep it across another
    // CreateSQLSyntax.
    if (!SQLSyntax) CreateSQLSyntax(std::string(CMySQL));
    return *SQLSyntax;
}

bool MviUniStruct() { return MviDialect().GetUniStruct(); }

TMviKSQLInfo MviUniDump() { return MviDialect().GetUniDump(); }

std::string MviDataUpdateText(bool NewItm, const std::string& TblNam, const std::string& StatID, const std::string& Grp,
                              const std::string& Plant, const std::string& FldLst, const std::string& Device, float UC,
                              TLeiterSys LS, int32_t RowNums, int32_t InteSec, const TMvTimeStamp& TS1,
                              const TMvTimeStamp& TS2, const std::string& Admin, const std::string& Place)
{
    return MviDialect().MviDataUpdate(NewItm, TblNam, StatID, Grp, Plant, FldLst, Device, UC, LS, RowNums, InteSec, TS1,
                                      TS2, Admin, Place);
}

std::string MviMsgSetupUpdateText(bool NewItm, const std::string& StatID, int32_t BinNum, bool Visi, bool Onln,
                                  int32_t Color, const std::string& MsgSym, const std::string& MsgTxt,
                                  const std::string& MsgPas, const std::string& MsgAct)
{
    return MviDialect().MviMsgSetupUpdate(NewItm, StatID, BinNum, Visi, Onln, Color, MsgSym, MsgTxt, MsgPas, MsgAct);
}

} // namespace mv
