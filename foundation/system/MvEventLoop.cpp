/*
 * Runs calls in order on one owning thread, with delays, repeating timers and a hand-driven clock.
 * Postpone fills a locked queue, and PostponeNext takes one entry at a time through the virtual
 * Post and PostDelayed, so the chain works on any derived loop. Queued steps hold a weak reference
 * to FAlive and do nothing once the loop is gone. TMvManualLoop keeps one-shot calls and timers in
 * a single list under FLock, and RunOneDue picks the earliest due entry each time.
 */
#include "MvEventLoop.h"

#include <algorithm>
#include <atomic>

namespace mv {

namespace {
std::atomic<TMvEventLoop*> GMainLoop{nullptr};
}

void MvSetMainLoop(TMvEventLoop* loop) { GMainLoop.store(loop); }
TMvEventLoop* MvMainLoop() { return GMainLoop.load(); }

int64_t MvSecondsBetween(TMvTime from, TMvTime to)
{
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

// ---------------------------------------------------------------------------------------------

TMvEventLoop::TMvEventLoop() : FAlive(std::make_shared<bool>(true)) {}

TMvEventLoop::~TMvEventLoop()
{
    *FAlive = false;
    // Another loop may have been registered meanwhile; only this loop's own registration is
    // cleared, so MvMainLoop does not return a dead pointer.
    if (MvMainLoop() == this) MvSetMainLoop(nullptr);
}

void TMvEventLoop::Postpone(TMvProc proc, uint32_t delayMs)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> g(FPostponeLock);
        FPostponeQueue.push_back({std::move(proc), delayMs});
        // Only the call that finds the chain idle starts it. With A at 100 ms and B at 50 ms
        // queued together, A runs at 100 and B at 150.
        if (!FPostponeBusy) start = FPostponeBusy = true;
    }
    if (start) {
        std::weak_ptr<bool> alive = FAlive;
        Post([this, alive] {
            if (auto a = alive.lock(); a && *a) PostponeNext();
        });
    }
}

void TMvEventLoop::PostponeNext()
{
    TPostponed entry;
    {
        std::lock_guard<std::mutex> g(FPostponeLock);
        if (FPostponeQueue.empty()) {
            // Cleared under the same lock as the empty test, so a concurrent Postpone either has
            // its entry seen here or starts a new chain.
            FPostponeBusy = false;
            return;
        }
        entry = std::move(FPostponeQueue.front());
        FPostponeQueue.pop_front();
    }
    std::weak_ptr<bool> alive = FAlive;
    auto step = [this, alive, proc = std::move(entry.Proc)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        // The next entry starts its wait after this one has run, also when it throws.
        Post([this, alive] {
            if (auto b = alive.lock(); b && *b) PostponeNext();
        });
        if (proc) proc();
    };
    if (entry.DelayMs == 0)
        step();
    else
        PostDelayed(entry.DelayMs, std::move(step));
}

// ---------------------------------------------------------------------------------------------

TMvTimer::TMvTimer(TMvEventLoop& loop, uint32_t intervalMs, TMvProc onTick)
    : FLoop(loop), FInterval(intervalMs), FOnTick(std::move(onTick))
{
}

// The running tick captures this, so the timer must end before the members go; FLoop must
// therefore outlive the timer.
TMvTimer::~TMvTimer() { SetEnabled(false); }

void TMvTimer::SetEnabled(bool on)
{
    // Switching on twice would otherwise start a second loop timer and lose the id of the first.
    if (on == Enabled()) return;
    if (on) {
        FId = FLoop.StartTimer(FInterval, [this] {
            if (FOnTick) FOnTick();
        });
    } else {
        const TMvTimerId id = FId;
        FId = 0;
        FLoop.StopTimer(id);
    }
}

// ---------------------------------------------------------------------------------------------

TMvManualLoop::TMvManualLoop()
    : FNow(TMvTime(std::chrono::hours(24 * 365))), FThread(std::this_thread::get_id())
{
}

TMvManualLoop::~TMvManualLoop() = default;

void TMvManualLoop::Post(TMvProc proc) { PostDelayed(0, std::move(proc)); }

void TMvManualLoop::PostDelayed(uint32_t delayMs, TMvProc proc)
{
    std::lock_guard<std::mutex> g(FLock);
    FEntries.push_back({FNow + std::chrono::milliseconds(delayMs), FOrder++, std::move(proc), 0, 0});
}

TMvTimerId TMvManualLoop::StartTimer(uint32_t intervalMs, TMvProc onTick)
{
    std::lock_guard<std::mutex> g(FLock);
    const TMvTimerId id = FNextTimer++;
    // An interval of 0 becomes 1 ms; a timer whose due time never moved would keep RunPending from
    // ending.
    const uint32_t iv = std::max<uint32_t>(intervalMs, 1);
    FTimers[id] = true;
    FEntries.push_back({FNow + std::chrono::milliseconds(iv), FOrder++, std::move(onTick), id, iv});
    return id;
}

void TMvManualLoop::StopTimer(TMvTimerId id)
{
    std::lock_guard<std::mutex> g(FLock);
    FTimers.erase(id);
    std::erase_if(FEntries, [id](const TEntry& e) { return e.Timer == id; });
}

TMvTime TMvManualLoop::Now() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FNow;
}

bool TMvManualLoop::InLoopThread() const { return std::this_thread::get_id() == FThread; }

void TMvManualLoop::AdoptThread() { FThread = std::this_thread::get_id(); }

size_t TMvManualLoop::PendingCount() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FEntries.size();
}

bool TMvManualLoop::RunOneDue()
{
    TMvProc proc;
    {
        std::lock_guard<std::mutex> g(FLock);
        auto best = FEntries.end();
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            if (it->Due > FNow) continue;
            if (best == FEntries.end() || it->Due < best->Due ||
                (it->Due == best->Due && it->Order < best->Order))
                best = it;
        }
        if (best == FEntries.end()) return false;
        if (best->Timer != 0) {
            proc = best->Proc;  // the timer stays; its next tick is one interval later
            // Counted from the due time, not from the clock, so ticks keep their grid: 100 ms
            // started at 0 gives 100, 200, 300.
            best->Due += std::chrono::milliseconds(best->Interval);
            best->Order = FOrder++;
        } else {
            proc = std::move(best->Proc);
            FEntries.erase(best);
        }
    }
    // Runs with FLock released, because the call may itself post, or stop its own timer, and the
    // mutex is not recursive.
    if (proc) proc();
    return true;
}

void TMvManualLoop::RunPending()
{
    while (RunOneDue()) {
    }
}

void TMvManualLoop::Advance(uint32_t ms)
{
    TMvTime target;
    {
        std::lock_guard<std::mutex> g(FLock);
        target = FNow + std::chrono::milliseconds(ms);
    }
    for (;;) {
        RunPending();
        std::lock_guard<std::mutex> g(FLock);
        auto next = std::min_element(FEntries.begin(), FEntries.end(),
                                     [](const TEntry& a, const TEntry& b) { return a.Due < b.Due; });
        if (next == FEntries.end() || next->Due > target) {
            FNow = target;
            break;
        }
        // The clock jumps to the next due time: Advance(250) with a 100 ms timer stops at 100 and
        // 200, then ends at 250.
        FNow = std::max(FNow, next->Due);
    }
    RunPending();
}

} // namespace mv
