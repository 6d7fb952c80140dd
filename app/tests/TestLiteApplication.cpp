#include "LiteTestApp.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "UnitLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace mv;
using namespace mv::test;

// An exception caught at the event loop puts the program log's waiting lines into the file
// before the handler runs (OnExcept), so what led to it is there whatever happens next.
TEST(LiteApplication, AnExceptionAtTheEventLoopPutsTheProgramLogIntoItsFile)
{
    TempDir tmp;
    LiteTestApp();
    const std::string savedDir = FSubDir[sdLog];
    const bool savedLogFile = FGlobal.LogFile;
    const std::string savedApp = FGlobal.AppNam;
    FSubDir[sdLog] = tmp.s();
    FGlobal.LogFile = true;
    FGlobal.Destroyed = false;
    FGlobal.AppNam = "LiteExcept";
    NameLogFilesForDay(EncodeDate(2026, 2, 5));
    WriteLogFile("opens the file");
    WriteLogFile("waits in its buffer");

    std::string seen;
    TLiteApplication::SetExceptionHandler(
        [&](QObject*, const std::string&) { seen = Slurp(tmp.dir / "LiteExcept_36_1.Log") + "(handled)"; });
    QObject target;
    QMetaObject::invokeMethod(&target, [] { throw std::runtime_error("kaputt"); }, Qt::QueuedConnection);
    EXPECT_TRUE(WaitFor([&] { return !seen.empty(); }, 5000));
    TLiteApplication::SetExceptionHandler(nullptr);
    EXPECT_NE(seen.find(": waits in its buffer\r\n"), std::string::npos) << seen;

    CloseProgramLog();
    FGlobal.Destroyed = false;
    FGlobal.LogFile = savedLogFile;
    FGlobal.AppNam = savedApp;
    FSubDir[sdLog] = savedDir;
    FlogInfo = TLogInfoRec{};
}
