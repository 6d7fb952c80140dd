/*
 * Checks the event loop and its timers on a manual loop whose clock moves by Advance, so delays
 * are exact and no test waits. Posted calls run on RunPending or Advance, and postponed ones form
 * a queue in which an entry's delay begins when the entry before it is done.
 */
#include "MvEventLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace mv;

TEST(ManualLoop, PostRunsLaterInOrderNeverInsideCaller)
{
    TMvManualLoop loop;
    std::string seen;
    // The inner call is queued behind b while the loop runs, and the same RunPending still picks
    // it up.
    loop.Post([&] { seen += 'a'; loop.Post([&] { seen += 'c'; }); });
    loop.Post([&] { seen += 'b'; });
    EXPECT_EQ(seen, "");
    loop.RunPending();
    EXPECT_EQ(seen, "abc");
}

TEST(ManualLoop, DelayedCallsAndTimersRunAtTheirVirtualTimes)
{
    TMvManualLoop loop;
    const TMvTime t0 = loop.Now();
    std::vector<int64_t> at;
    loop.PostDelayed(250, [&] { at.push_back((loop.Now() - t0) / std::chrono::milliseconds(1)); });
    int ticks = 0;
    TMvTimer timer(loop, 100, [&] { ++ticks; });
    timer.SetEnabled(true);
    loop.Advance(249);
    EXPECT_TRUE(at.empty());
    // Ticks fall at 100 and 200 ms. After 10250 ms in total there are 102.
    EXPECT_EQ(ticks, 2);
    loop.Advance(1);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], 250);
    loop.Advance(10000);
    EXPECT_EQ(ticks, 102);
    timer.SetEnabled(false);
    loop.Advance(1000);
    EXPECT_EQ(ticks, 102);
    EXPECT_EQ(loop.PendingCount(), 0u);
}

TEST(ManualLoop, TimerStoppedInsideItsOwnTick)
{
    TMvManualLoop loop;
    int ticks = 0;
    TMvTimer* self = nullptr;
    TMvTimer timer(loop, 100, [&] {
        // The callback needs a pointer because the timer does not exist yet when the lambda is
        // made. The pointer is set before the timer is enabled.
        if (++ticks == 3) self->SetEnabled(false);
    });
    self = &timer;
    timer.SetEnabled(true);
    loop.Advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.Enabled());
}

TEST(Postpone, FifoEachDelayStartsWhenItsEntryComesUp)
{
    TMvManualLoop loop;
    const TMvTime t0 = loop.Now();
    std::vector<std::pair<char, int64_t>> seen;
    auto mark = [&](char c) { seen.push_back({c, (loop.Now() - t0) / std::chrono::milliseconds(1)}); };
    // a runs at 1000, b adds 0 and c adds 500, which gives 1500. Delays counted from the call
    // would put b first.
    loop.Postpone([&] { mark('a'); }, 1000);
    loop.Postpone([&] { mark('b'); }, 0);
    loop.Postpone([&] { mark('c'); }, 500);
    loop.RunPending();
    EXPECT_TRUE(seen.empty());  // the loop thread did not sleep, nothing ran yet
    loop.Advance(999);
    EXPECT_TRUE(seen.empty());
    loop.Advance(1);
    ASSERT_EQ(seen.size(), 2u);  // b follows a at once
    EXPECT_EQ(seen[0], (std::pair<char, int64_t>{'a', 1000}));
    EXPECT_EQ(seen[1], (std::pair<char, int64_t>{'b', 1000}));
    loop.Advance(500);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], (std::pair<char, int64_t>{'c', 1500}));

    // A new entry after the queue ran dry starts again.
    loop.Postpone([&] { mark('d'); }, 0);
    loop.RunPending();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].first, 'd');
}

TEST(Postpone, ThrowingEntryDoesNotStallTheQueue)
{
    TMvManualLoop loop;
    bool ran = false;
    loop.Postpone([] { throw std::runtime_error("x"); });
    loop.Postpone([&] { ran = true; });
    // The exception reaches the caller of RunPending. The entry that threw is gone by then, so the
    // next run continues with the second one.
    EXPECT_THROW(loop.RunPending(), std::runtime_error);
    loop.RunPending();
    EXPECT_TRUE(ran);
}

TEST(Postpone, FromAnotherThreadRunsOnTheLoop)
{
    TMvManualLoop loop;
    std::thread::id ranOn;
    std::thread t([&] { loop.Postpone([&] { ranOn = std::this_thread::get_id(); }, 20); });
    // Joining first makes sure that the entry is queued before the clock moves.
    t.join();
    EXPECT_TRUE(loop.InLoopThread());
    loop.Advance(20);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Clock, SecondsBetweenTruncates)
{
    const TMvTime t0{};
    EXPECT_EQ(MvSecondsBetween(t0, t0 + std::chrono::milliseconds(10900)), 10);
    EXPECT_EQ(MvSecondsBetween(t0, t0 + std::chrono::milliseconds(11000)), 11);
}
