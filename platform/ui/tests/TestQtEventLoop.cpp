/*
 * Runs callbacks through TMvQtEventLoop and turns Qt's loop with QTest::qWaitFor until they have
 * arrived. One test covers the order of postponed entries, the other a post from a second thread.
 */
#include "MvQtEventLoop.h"
#include "MvQtTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace mv;

namespace {
// The program's one application object, shared with the other suites.
QCoreApplication& App() { return mv::test::TestApp(); }
} // namespace

TEST(QtEventLoop, PostponeKeepsOrderAndDoesNotBlockTheLoop)
{
    App();
    TMvQtEventLoop loop;
    std::string seen;
    loop.Postpone([&] { seen += 'a'; }, 1500);
    // This entry is due at once but still waits behind the first one's 1500 ms, so the result is
    // "ab" and not "ba".
    loop.Postpone([&] { seen += 'b'; }, 0);
    int ticks = 0;
    const TMvTimerId t = loop.StartTimer(10, [&] { ++ticks; });
    // Plain posts run while the postponed entry waits: the loop is not asleep.
    bool posted = false;
    loop.Post([&] { posted = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted && ticks > 0; }, 1000));
    EXPECT_EQ(seen, "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == "ab"; }, 10000));
    EXPECT_GT(ticks, 0);
    loop.StopTimer(t);
}

TEST(QtEventLoop, PostFromWorkerThreadRunsOnLoopThread)
{
    App();
    TMvQtEventLoop loop;
    bool onLoop = false;
    std::thread w([&] {
        EXPECT_FALSE(loop.InLoopThread());
        loop.PostDelayed(5, [&] { onLoop = loop.InLoopThread(); });
    });
    // While join blocks this thread no callback can run on it; the posted one gets its turn inside
    // qWaitFor.
    w.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onLoop; }, 10000));
}
