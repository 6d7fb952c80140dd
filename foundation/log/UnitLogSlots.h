// Inside the program log (UnitLog.cpp and UnitLogCrash.cpp): the threads' slots, the writer's
// lock and what the crash path reads of them.
//
// A crash is written by the crashing thread while the others may go on. So that it reads nothing
// that moves under it:
// - a slot publishes its lines as they stand after each whole line (data and length, the length
//   stored with release ordering); the crash path reads only those published bytes and never waits
//   for a slot's owner, which may be stopped anywhere (in a signal handler, on a lock the crashed
//   thread holds) or go on at any moment. Its owner only appends behind them, and a buffer it
//   leaves for a larger one is kept, not freed, once a crash has begun;
// - a writer holding the log's lock stops at the next line ("parks") once a crash begins, between
//   two lines, where what it took is whole; the crash path reads the writer's buffers only once it
//   has parked (or let the lock go). Waiting for the slot of an owner that is stopped, the writer
//   parks too. When the writer is the crashed thread, its buffers are read as they stand.
#pragma once

#include "UnitLog.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

namespace mv::log_detail {

// What the writer changes often lies apart from what every line reads: a line that one core
// writes is taken away from the others that read beside it.
inline constexpr size_t CCacheLine = 64;

// The log unit, LogName, the log switches and the writer's side of the slots. Lock order:
// gLogMutex before gErrMutex.
extern std::mutex gLogMutex;

// Each line waits in its slot behind this head.
struct TLogLineHead {
    int64_t Key;        // steady clock, ns
    int64_t InstantMs;  // system clock, ms since the epoch
    uint64_t Len;       // an entry may be a whole file
};
inline constexpr size_t CLogHeadLen = 2 * sizeof(int64_t) + sizeof(uint64_t);

inline void PutHead(char* out, const TLogLineHead& h)
{
    std::memcpy(out, &h.Key, sizeof h.Key);
    std::memcpy(out + 8, &h.InstantMs, sizeof h.InstantMs);
    std::memcpy(out + 16, &h.Len, sizeof h.Len);
}

inline TLogLineHead GetHead(const char* in)
{
    TLogLineHead h;
    std::memcpy(&h.Key, in, sizeof h.Key);
    std::memcpy(&h.InstantMs, in + 8, sizeof h.InstantMs);
    std::memcpy(&h.Len, in + 16, sizeof h.Len);
    return h;
}

// The calling thread's kernel id (a system call; safe in a signal handler).
pid_t KernelThreadId() noexcept;
// The same, kept per thread (normal code only).
pid_t OwnThreadId() noexcept;
// Whether the caller is the program's main thread (safe in a signal handler).
bool OnMainThread() noexcept;

// A crash is being written: writers park at their next line.
extern std::atomic<bool> gCrashing;

struct alignas(CCacheLine) TLogSlot {
    // Held by the owner while it adds a line and by the writer while it takes the lines: a
    // moment each, so a spin.
    void lock()
    {
        while (Busy.exchange(true, std::memory_order_acquire))
            while (Busy.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { Busy.store(false, std::memory_order_release); }
    // After each change of Lines, under the slot's lock: what the crash path may read of it.
    void PublishLines()
    {
        LinesData.store(Lines.data(), std::memory_order_relaxed);
        LinesLen.store(Lines.size(), std::memory_order_release);
    }
    // Adds a whole line, under the slot's lock, and publishes it. The bytes published stay as they
    // are; a larger buffer is published before the old one goes, and once a crash has begun the old
    // one is kept: the crash path may be reading it (the buffer stored and the crash flag read in
    // one total order with the crash path's flag and its reading of the buffer).
    void AddLine(std::string_view line)
    {
        if (!Retired.empty() && !gCrashing.load(std::memory_order_relaxed)) Retired.clear();
        if (Lines.size() + line.size() > Lines.capacity()) {
            std::string larger;
            larger.reserve(std::max(2 * Lines.capacity(), Lines.size() + line.size()));
            larger.assign(Lines);
            Lines.swap(larger);
            LinesData.store(Lines.data(), std::memory_order_seq_cst);
            LinesLen.store(Lines.size(), std::memory_order_release);
            if (gCrashing.load(std::memory_order_seq_cst)) Retired.push_back(std::move(larger));
        }
        Lines.append(line);
        PublishLines();
    }

    std::atomic<bool> Busy{false};
    // Under the slot's lock:
    std::string Lines;      // heads and lines not yet taken
    size_t Unreported = 0;  // bytes of Lines not yet counted in the shared count
    size_t Reported = 0;    // bytes of Lines counted there
    bool Gone = false;      // its thread has ended
    // Lines as it stood after its last whole line (data stored first, then the length).
    std::atomic<const char*> LinesData{nullptr};
    std::atomic<size_t> LinesLen{0};
    pid_t OwnerTid = 0;  // the owning thread's kernel id
    std::vector<std::string> Retired;  // buffers left during a crash (AddLine)

    // Under gLogMutex. Slots are never freed (the crash path walks them at any time): one whose
    // thread ended is used again by the next new thread.
    TLogSlot* Next = nullptr;
    std::atomic<bool> InUse{true};

    // The writer's (gLogMutex):
    alignas(CCacheLine) std::string Taken;  // lines taken from Lines
    size_t TakenAt = 0;  // the first of them not yet written (a later one than the cut-off)
    // Bytes at the front of Lines that a crash the process lived through has written already;
    // set by the crash path while the writer is parked, dropped at the next take.
    size_t CrashWritten = 0;

    // The crash path's own.
    const char* CrashData = nullptr;
    size_t CrashPos = 0;
    size_t CrashEnd = 0;
    size_t CrashLinesEnd = 0;  // the published length it wrote
    int CrashPart = 0;  // 0 Taken, 1 Lines, 2 done
};

// The first of all slots ever made (each links to the next); changed under gLogMutex.
extern std::atomic<TLogSlot*> gSlots;
// Bytes waiting in all slots, as far as the slots have told.
extern std::atomic<size_t> gLogPending;

// The program log's unit while it has a file, for the crash path.
extern std::atomic<TLogUnit*> gCrashUnit;
// The crash has been written (a process that lives on goes on logging).
extern std::atomic<bool> gCrashDone;
// The process ends after the crash that was written: no line comes after it.
extern std::atomic<bool> gLogEnded;
// The thread that holds gLogMutex as the writer (0: none) and whether it has parked.
extern std::atomic<pid_t> gWriterTid;
extern std::atomic<bool> gWriterParked;
// The local zone's offset of the stamps last made, seconds; the crash line's stamp uses it.
extern std::atomic<int64_t> gZoneOffsetSec;
// Called, when set, by the log's writer where a crash may find it: 0 with a thread's line in the
// file's buffer before the thread's slot has moved past it, 1 with the buffer handed to the
// system before it is emptied (a test stops or crashes the writer there).
extern void (*gLogWriterPause)(int stage);

// Writes every waiting line and then "<kind>: <text>" as WriteLogAtCrash does, with every
// signal of the calling thread held meanwhile. `final`: the process ends after it, so the log
// takes no line more; else (a handler before ours may recover) the log goes on.
void WriteLogAtEnd(const char* kind, const char* text, bool final) noexcept;

// Waits while a crash is written; true then, and the writer leaves the lines it holds (the crash
// path wrote them).
bool ParkWhileCrashWritten() noexcept;
// A line begun while a crash is written waits for it: false when the process ends after it (the
// line is dropped).
bool WaitForCrashWritten() noexcept;

// gLogMutex held by the thread that writes the slots' lines to the file.
class TLogWriterLock {
public:
    TLogWriterLock() : FLock(gLogMutex) { Enter(); }
    explicit TLogWriterLock(std::try_to_lock_t) : FLock(gLogMutex, std::try_to_lock)
    {
        if (FLock.owns_lock()) Enter();
    }
    ~TLogWriterLock()
    {
        if (!FLock.owns_lock()) return;
        gWriterTid.store(0, std::memory_order_seq_cst);
        pthread_sigmask(SIG_SETMASK, &FMask, nullptr);
    }
    TLogWriterLock(const TLogWriterLock&) = delete;
    TLogWriterLock& operator=(const TLogWriterLock&) = delete;
    bool OwnsLock() const { return FLock.owns_lock(); }
    void Lock()
    {
        FLock.lock();
        Enter();
    }
    // True when a crash has written the lines this writer holds: it must leave them alone.
    bool CrashTookLines() const
    {
        return gCrashing.load(std::memory_order_seq_cst) && ParkWhileCrashWritten();
    }
    // Takes a slot's lock; false (and parked until the crash is written) when a crash begins
    // meanwhile: the slot's owner may be stopped holding it until then.
    bool LockSlot(TLogSlot& slot) const
    {
        while (slot.Busy.exchange(true, std::memory_order_acquire)) {
            if (CrashTookLines()) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // The signal mask the thread had before it took the lock (a thread it starts gets that one).
    const sigset_t& MaskBefore() const { return FMask; }

private:
    void Enter()
    {
        // A request to end is taken by another thread, or after the lock: its writing would find
        // this writer's lines torn in the middle of a line.
        sigset_t end;
        sigemptyset(&end);
        sigaddset(&end, SIGTERM);
        sigaddset(&end, SIGINT);
        sigaddset(&end, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &end, &FMask);
        // Stored before the crash flag is read (both in one total order): either the crash path
        // sees this writer and waits for it to park, or this writer sees the crash.
        gWriterTid.store(OwnThreadId(), std::memory_order_seq_cst);
    }
    std::unique_lock<std::mutex> FLock;
    sigset_t FMask{};
};

// The crash path's view of a log unit.
struct TLogUnitAccess {
    static int Fd(const TLogUnit& u) { return u.FFd; }
    static std::string& Buf(TLogUnit& u) { return u.FBuf; }
    static void AppendLine(TLogUnit& u, std::string_view line, size_t* slotAt, size_t slotTo)
    {
        u.AppendLine(line, slotAt, slotTo);
    }
    // The part of the buffer a crash writes, the slot of a line in it moved past that line.
    static std::string_view CrashPart(TLogUnit& u) noexcept
    {
        const size_t from = u.FCrashFrom.load(std::memory_order_seq_cst);
        const size_t to = u.FCrashTo.load(std::memory_order_seq_cst);
        if (size_t* at = u.FCrashSlotAt.load(std::memory_order_seq_cst); at && to >= u.FCrashLineEnd)
            *at = u.FCrashSlotTo;
        return to > from ? std::string_view(u.FBuf.data() + from, to - from) : std::string_view();
    }
    // After a crash the process lives on from: what it wrote of the buffer is gone from it.
    static void CrashWritten(TLogUnit& u) noexcept
    {
        u.FBuf.clear();
        u.FCrashTo.store(0, std::memory_order_seq_cst);
        u.FCrashFrom.store(0, std::memory_order_seq_cst);
    }
    static bool OpenFile(TLogUnit& u, const std::string& fileName) { return u.OpenFile(fileName); }
};

// A signal stack for the calling thread when it has none (so a stack overflow still reaches the
// crash path); the stack to free with FreeAltStack at the thread's end, or null.
void* EnsureAltStack() noexcept;
void FreeAltStack(void* stack) noexcept;

} // namespace mv::log_detail
