// The application object of the main program's tests (exceptions reach its handler), the
// user-interface loop on it, and the main window started on a settings file of the test.
#pragma once

#include "FrmMain.h"
#include "LiteApplication.h"
#include "MvQtEventLoop.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv::test {

struct TLiteTestAppHolder {
    TLiteApplication* App = nullptr;
    TMvQtEventLoop* Loop = nullptr;
};
inline TLiteTestAppHolder& LiteTestAppHolder()
{
    static TLiteTestAppHolder h;
    return h;
}

// Ends the application while the test program still runs: at exit, Qt's own clean-up has
// already begun and destroying it then crashes.
class TLiteTestAppEnv : public ::testing::Environment {
public:
    void TearDown() override
    {
        auto& h = LiteTestAppHolder();
        MvSetMainLoop(nullptr);
        delete h.Loop;
        h.Loop = nullptr;
        delete h.App;
        h.App = nullptr;
    }
};
inline ::testing::Environment* const CLiteTestAppEnv = ::testing::AddGlobalTestEnvironment(new TLiteTestAppEnv);

inline TLiteApplication& LiteTestApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    auto& h = LiteTestAppHolder();
    if (!h.App) {
        h.App = new TLiteApplication(argc, argv);
        h.Loop = new TMvQtEventLoop;
    }
    MvSetMainLoop(h.Loop);
    return *h.App;
}

// Processes events until `cond` holds or `ms` have passed; answers `cond`.
inline bool WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) QTest::qWait(10);
    return cond();
}

// A station entry of the settings file.
inline std::string Station(const std::string& id, const std::string& ip, const std::string& port,
                           const std::string& extra = {})
{
    return "<Stat ID=\"" + id + "\"><IP>" + ip + "</IP><Port>" + port + "</Port>" + extra + "</Stat>";
}

// The main window on "<tmp>/MorvaneLite/MorvaneLite.xml" holding `stations`, shown; `args` after
// the program name are its command line.
inline std::unique_ptr<TFrmMain> Start(const TempDir& tmp, const std::string& stations = {}, bool withFile = true,
                                       const std::vector<std::string>& args = {})
{
    LiteTestApp();
    std::filesystem::create_directories(tmp.dir / "MorvaneLite");
    if (withFile)
        WriteFile(tmp.dir / "MorvaneLite" / "MorvaneLite.xml",
                  "<?xml version=\"1.0\"?><MvSettings><Stations>" + stations + "</Stations></MvSettings>");
    TFrmMain::TStartOptions o;
    o.Args = {"MorvaneLite"};
    o.Args.insert(o.Args.end(), args.begin(), args.end());
    o.ConfigFolder = tmp.dir.string();
    o.ProgFolder = tmp.s() + "prog/";
    auto w = std::make_unique<TFrmMain>(o);
    w->resize(913, 605);
    w->show();
    return w;
}

} // namespace mv::test
