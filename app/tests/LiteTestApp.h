// The application object of the main program's tests (exceptions reach its handler) and the
// user-interface loop on it.
#pragma once

#include "LiteApplication.h"
#include "MvQtEventLoop.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <functional>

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

} // namespace mv::test
