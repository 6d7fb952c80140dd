// One column of a table descriptor, as the descriptor tests build them.
#pragma once

#include "SysVisuTable.h"

namespace mv::test {

inline TSymRec Sym(const char* sql, TMvValGrp vg, TGridPhase ph, uint8_t hh, TmsModul ms = ms0,
                   const char* unit = "")
{
    TSymRec s;
    s.SymSQL = sql;
    s.ValGrp = vg;
    s.Phase = ph;
    s.HrmNum = hh;
    s.msTbl = ms;
    s.Unt[0] = unit;
    return s;
}

} // namespace mv::test
