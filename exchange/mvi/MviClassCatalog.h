// What the older devices' readers take of the dialect's load settings and of the system-table
// statements (the data-table directory "mvidata" and the message setup "mvmsgsetup").
#pragma once

#include "SQLunit.h"

#include <cstdint>
#include <string>

namespace mv {

// The dialect object; the MySQL form when none was made yet.
const TSQLMySQL& MviDialect();

// Every bulk row an INSERT of its own (the bulk load setting, or an Oracle dialect).
bool MviUniStruct();
// The bulk route of the global load mode.
TMviKSQLInfo MviUniDump();

// The INSERT (NewItm) or UPDATE of a data table's directory row.
std::string MviDataUpdateText(bool NewItm, const std::string& TblNam, const std::string& StatID,
                              const std::string& Grp, const std::string& Plant, const std::string& FldLst,
                              const std::string& Device, float UC, TLeiterSys LS, int32_t RowNums, int32_t InteSec,
                              const TMvTimeStamp& TS1, const TMvTimeStamp& TS2, const std::string& Admin,
                              const std::string& Place);
// The INSERT (NewItm) or UPDATE of a message-setup row.
std::string MviMsgSetupUpdateText(bool NewItm, const std::string& StatID, int32_t BinNum, bool Visi, bool Onln,
                                  int32_t Color, const std::string& MsgSym, const std::string& MsgTxt,
                                  const std::string& MsgPas, const std::string& MsgAct);

} // namespace mv
