// The seam between runtime code and the thread that owns it: post a call, post it after a
// delay, repeating timers, and the loop's clock. The program runs it on the Qt event loop of
// the user-interface thread; tests run it on a manual virtual clock, so that time-outs of
// many seconds are checked deterministically and in microseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mv {

using TMvProc = std::function<void()>;
using TMvClock = std::chrono::steady_clock;
using TMvTime = TMvClock::time_point;
using TMvTimerId = uint64_t;

class TMvEventLoop {
public:
    TMvEventLoop();
    virtual ~TMvEventLoop();
    TMvEventLoop(const TMvEventLoop&) = delete;
    TMvEventLoop& operator=(const TMvEventLoop&) = delete;

    // Queues `proc` to run on the loop's thread after the calls queued before it; callable
    // from any thread, also from the loop's own (the call never runs inside the caller).
    virtual void Post(TMvProc proc) = 0;
    // Runs `proc` on the loop's thread once `delayMs` have passed; callable from any thread.
    // Calls with different delays are not ordered among each other.
    virtual void PostDelayed(uint32_t delayMs, TMvProc proc) = 0;
    // A repeating timer on the loop's thread, started at once. Loop thread only.
    virtual TMvTimerId StartTimer(uint32_t intervalMs, TMvProc onTick) = 0;
    virtual void StopTimer(TMvTimerId id) = 0;
    virtual TMvTime Now() const = 0;
    // Whether the calling thread is the loop's thread.
    virtual bool InLoopThread() const = 0;

    // FIFO delay queue: each call is queued at once; when it reaches the head of the queue it
    // waits its own delay, then runs, and only then does the next one start its wait. The
    // waiting is done by a delayed post, so the loop's thread never sleeps. Any thread.
    void Postpone(TMvProc proc, uint32_t delayMs = 0);

private:
    struct TPostponed {
        TMvProc Proc;
        uint32_t DelayMs;
    };
    void PostponeNext();  // loop thread

    std::mutex FPostponeLock;
    std::deque<TPostponed> FPostponeQueue;
    bool FPostponeBusy = false;  // a queue entry is waiting or running
    std::shared_ptr<bool> FAlive;
};

// The loop of the user-interface thread, for code that has no loop handed to it.
void MvSetMainLoop(TMvEventLoop* loop);
TMvEventLoop* MvMainLoop();

// Whole seconds from `from` to `to`, truncated towards zero (negative when `to` is earlier).
int64_t MvSecondsBetween(TMvTime from, TMvTime to);

// A repeating timer bound to a loop, switched on and off like a component timer.
class TMvTimer {
public:
    TMvTimer(TMvEventLoop& loop, uint32_t intervalMs, TMvProc onTick);
    ~TMvTimer();
    TMvTimer(const TMvTimer&) = delete;
    TMvTimer& operator=(const TMvTimer&) = delete;

    void SetEnabled(bool on);
    bool Enabled() const { return FId != 0; }
    uint32_t Interval() const { return FInterval; }

private:
    TMvEventLoop& FLoop;
    uint32_t FInterval;
    TMvProc FOnTick;
    TMvTimerId FId = 0;
};

// Manual virtual clock for tests: nothing runs until the test asks. `RunPending` runs what
// is due now; `Advance` moves the clock forward in steps, running timers and delayed calls
// at their due times in time order (posted calls first at each instant, in post order).
class TMvManualLoop final : public TMvEventLoop {
public:
    TMvManualLoop();
    ~TMvManualLoop() override;

    void Post(TMvProc proc) override;
    void PostDelayed(uint32_t delayMs, TMvProc proc) override;
    TMvTimerId StartTimer(uint32_t intervalMs, TMvProc onTick) override;
    void StopTimer(TMvTimerId id) override;
    TMvTime Now() const override;
    bool InLoopThread() const override;

    // Runs every call that is due at the current virtual time, including calls they post.
    void RunPending();
    // Moves the clock forward by `ms`, running everything that falls due on the way.
    void Advance(uint32_t ms);
    void Advance(std::chrono::milliseconds ms) { Advance(static_cast<uint32_t>(ms.count())); }
    // Number of calls and timers waiting (for tests).
    size_t PendingCount() const;
    // Makes the calling thread the loop's thread.
    void AdoptThread();

private:
    struct TEntry {
        TMvTime Due;
        uint64_t Order;
        TMvProc Proc;
        TMvTimerId Timer;     // 0 for a one-shot call
        uint32_t Interval;
    };
    bool RunOneDue();  // false when nothing is due

    mutable std::mutex FLock;
    TMvTime FNow;
    uint64_t FOrder = 0;
    TMvTimerId FNextTimer = 1;
    std::vector<TEntry> FEntries;
    std::map<TMvTimerId, bool> FTimers;  // live timers
    std::thread::id FThread;
};

} // namespace mv
