// The program log's writer thread reads FGlobal (its log unit), FSubDir[sdLog] and FlogInfo under
// its own lock. A test that sets them anew ends the writer first: every waiting line is written to
// the old file and the thread is gone, so nothing reads what the test changes. The next line
// starts a new writer.
#pragma once

#include "MvGlobalInfo.h"
#include "UnitLog.h"

namespace mv::test {

inline void EndProgramLogForTest()
{
    CloseProgramLog();
    // (ended for this test's change, not for the program)
    FGlobal.Destroyed = false;
}

} // namespace mv::test
