// The program log at a crash: every waiting line of every thread and one line naming the crash
// are handed to the system before the process ends as it would have. The path from a signal on
// calls only what a signal handler may (write(2), clock_gettime, sigaction, raise, kill,
// nanosleep, pthread_sigmask; on a full disk fstat, lseek, ftruncate, open, pread): no allocation and no lock that the crashed thread may hold (see UnitLogSlots.h
// for how the lines of the other threads hold still meanwhile). A request to end (SIGTERM,
// SIGINT, SIGHUP) that the program does not handle itself is written the same way, and the
// process then ends as the signal asks.
#include "UnitLog.h"

#include "MvCodec.h"
#include "UnitLogSlots.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace mv {

namespace unit_log_crash {

using namespace log_detail;

// The first crash of the process writes; any later one only waits for it.
std::atomic<pid_t> gCrashTid{0};

// How long the crash path waits for a writer to reach its next line: while the writer runs (or
// waits for the disk) up to CWriterRunWaitNs, as a loaded machine may leave it without a processor
// for long; asleep in the kernel for CWriterAsleepWaitNs at most (a lock the crashed thread holds
// that it never gets). Past that it writes what stands.
constexpr int64_t CWriterRunWaitNs = 20'000'000'000;
constexpr int64_t CWriterAsleepWaitNs = 2'000'000'000;
// How long a parked writer, a line begun meanwhile, or a second crashing thread waits for the crash
// to be written: longer than the crash path can take.
constexpr int64_t CCrashWriteWaitNs = 60'000'000'000;

int64_t MonoNs() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void Nap() noexcept
{
    timespec ts{0, 1'000'000};
    nanosleep(&ts, nullptr);
}

// Waits until `done` or `ns` have passed; true when done.
template <class F>
bool WaitFor(F done, int64_t ns) noexcept
{
    const int64_t until = MonoNs() + ns;
    while (!done()) {
        if (MonoNs() >= until) return false;
        Nap();
    }
    return true;
}

// Whether thread `tid` of this process runs or waits for a processor or the disk, from its state
// in /proc (open, read and close only); false when it sleeps, or when that cannot be read.
bool ThreadRuns(pid_t tid) noexcept
{
    char path[64] = "/proc/self/task/";
    size_t n = std::strlen(path);
    char digits[16];
    size_t d = 0;
    for (unsigned v = unsigned(tid); d == 0 || v > 0; v /= 10) digits[d++] = char('0' + v % 10);
    while (d > 0) path[n++] = digits[--d];
    std::memcpy(path + n, "/stat", 6);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    ssize_t len;
    do
        len = ::read(fd, buf, sizeof buf - 1);
    while (len < 0 && errno == EINTR);
    ::close(fd);
    if (len <= 0) return false;
    buf[len] = 0;
    // "tid (name) S ...": the name may hold anything, the state follows its last ')'
    const char* end = std::strrchr(buf, ')');
    if (!end || end[1] != ' ') return false;
    return end[2] == 'R' || end[2] == 'D';
}

// --- output: one static buffer, handed to the file when full

char gOut[16 * 1024];
size_t gOutLen = 0;
int gOutFd = -1;
// The file's end after the last whole line in it (-1: not known), and whether the disk took no
// more: the lines after that are left out, so that the line naming the crash finds room.
off_t gWholeEnd = -1;
bool gNoRoom = false;

// Moves gWholeEnd past the last line end among the `n` bytes just written from gOut + at, the
// file's end now being `end`.
void NoteWritten(size_t at, size_t n, off_t end) noexcept
{
    for (size_t k = n; k > 0; --k)
        if (gOut[at + k - 1] == '\n') {
            gWholeEnd = end - off_t(n - k);
            return;
        }
}

// Cuts the file back to its last whole line (what a write that failed half left of a line).
void CutToWholeLine() noexcept
{
    if (gOutFd < 0 || gWholeEnd < 0) return;
    struct stat st {};
    if (::fstat(gOutFd, &st) == 0 && st.st_size > gWholeEnd && ::ftruncate(gOutFd, gWholeEnd) != 0) {
        // the cut part stays: nothing more can be done about it here
    }
}

// Hands gOut to the file; false when not all of it went (the file then ends at its last whole line).
bool WriteOut() noexcept
{
    size_t at = 0;
    while (gOutFd >= 0 && at < gOutLen) {
        const ssize_t n = ::write(gOutFd, gOut + at, gOutLen - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n == 0 ? ENOSPC : errno;
            CutToWholeLine();
            errno = err;
            return false;
        }
        const off_t end = ::lseek(gOutFd, 0, SEEK_CUR);
        if (end >= 0) NoteWritten(at, size_t(n), end);
        else gWholeEnd = -1;
        at += static_cast<size_t>(n);
    }
    return true;
}

void Drain() noexcept
{
    // Once the disk took no more, the lines go no further: the crash's own line comes first.
    if (!gNoRoom && gOutFd >= 0 && !WriteOut()) gNoRoom = true;
    gOutLen = 0;
}

// A descriptor that reads the file open at `fd` (the log's own is open for writing only), through
// its entry in /proc (open only); -1 when there is none.
int OpenToReadBack(int fd) noexcept
{
    char path[48] = "/proc/self/fd/";
    size_t n = std::strlen(path);
    char digits[16];
    size_t d = 0;
    for (unsigned v = unsigned(fd); d == 0 || v > 0; v /= 10) digits[d++] = char('0' + v % 10);
    while (d > 0) path[n++] = digits[--d];
    path[n] = 0;
    return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

// The start of the file's last whole line that ends at `end`, read back through `readFd`; -1 when
// it cannot be read.
off_t LineStartBefore(int readFd, off_t end) noexcept
{
    char buf[512];
    off_t at = end - 1;  // the last line's own line end is passed over
    while (at > 0) {
        const off_t from = at > off_t(sizeof buf) ? at - off_t(sizeof buf) : 0;
        const ssize_t n = ::pread(readFd, buf, size_t(at - from), from);
        if (n != at - from) return -1;
        for (ssize_t k = n; k > 0; --k)
            if (buf[k - 1] == '\n') return from + k;
        at = from;
    }
    return 0;
}

// Writes gOut, the line naming the crash, whole and last. A disk without room for it gives up
// the last whole lines before it, one by one, until it fits: the log ends in whole lines and
// says how it ended.
void DrainEndLine() noexcept
{
    int readFd = -1;
    for (int dropped = 0; gOutFd >= 0 && dropped < 4096; ++dropped) {
        if (WriteOut()) break;
        const int err = errno;
        if ((err != ENOSPC && err != EDQUOT && err != EFBIG) || gWholeEnd <= 0) break;
        if (readFd < 0 && (readFd = OpenToReadBack(gOutFd)) < 0) break;
        const off_t start = LineStartBefore(readFd, gWholeEnd);
        if (start < 0 || ::ftruncate(gOutFd, start) != 0) break;
        gWholeEnd = start;
    }
    if (readFd >= 0) ::close(readFd);
    gOutLen = 0;
}

void Put(const char* p, size_t n) noexcept
{
    while (n > 0) {
        if (gOutLen == sizeof gOut) Drain();
        const size_t k = n < sizeof gOut - gOutLen ? n : sizeof gOut - gOutLen;
        std::memcpy(gOut + gOutLen, p, k);
        gOutLen += k;
        p += k;
        n -= k;
    }
}

void PutText(const char* s) noexcept { Put(s, std::strlen(s)); }

// --- texts built without allocation

struct TText {
    char Buf[512];
    size_t Len = 0;
    void Add(const char* s) noexcept
    {
        while (*s && Len + 1 < sizeof Buf) Buf[Len++] = *s++;
        Buf[Len] = 0;
    }
    void AddHex(uintptr_t v) noexcept
    {
        char digits[2 * sizeof v + 3] = "0x";
        size_t n = 2;
        bool started = false;
        for (int shift = int(8 * sizeof v) - 4; shift >= 0; shift -= 4) {
            const unsigned d = unsigned(v >> shift) & 0xf;
            if (!d && !started && shift) continue;
            started = true;
            digits[n++] = "0123456789abcdef"[d];
        }
        digits[n] = 0;
        Add(digits);
    }
};

// "hh:nn:ss:zzz" of the system time `ts`, local time as the last stamps were made.
void PutStamp(const timespec& ts) noexcept
{
    const int64_t ms = (int64_t(ts.tv_sec) + gZoneOffsetSec.load(std::memory_order_relaxed)) * 1000 + ts.tv_nsec / 1'000'000;
    const int64_t day = ((ms % 86'400'000) + 86'400'000) % 86'400'000;
    const unsigned parts[4] = {unsigned(day / 3'600'000), unsigned(day / 60'000 % 60), unsigned(day / 1000 % 60),
                               unsigned(day % 1000)};
    char s[12];
    char* p = s;
    for (int i = 0; i < 3; ++i) {
        *p++ = char('0' + parts[i] / 10 % 10);
        *p++ = char('0' + parts[i] % 10);
        *p++ = ':';
    }
    *p++ = char('0' + parts[3] / 100);
    *p++ = char('0' + parts[3] / 10 % 10);
    *p = char('0' + parts[3] % 10);
    Put(s, sizeof s);
}

// --- the slots' lines

// Moves on to the slot's next part once the bytes left of this one cannot hold a line's head (a
// part holds whole lines only; what does not is not trusted).
void NextPart(TLogSlot& s) noexcept
{
    while (s.CrashPart < 2 && s.CrashEnd - s.CrashPos < CLogHeadLen) {
        if (++s.CrashPart == 1) {
            // The length before the data: a buffer published later holds at least as many of the
            // same bytes (its owner only appends behind them, and a larger buffer starts as a copy).
            s.CrashEnd = s.LinesLen.load(std::memory_order_acquire);
            s.CrashData = s.LinesData.load(std::memory_order_seq_cst);
            s.CrashPos = 0;
            if (!s.CrashData) s.CrashEnd = 0;
            s.CrashLinesEnd = s.CrashEnd;
        }
    }
}

// Each slot's waiting lines (those the writer took and has not written, then those published in
// the slot) in the order of their steady time, as the writer would have written them. No slot is
// waited for: its owner may be stopped anywhere, or go on adding lines behind those read.
void PutSlotLines() noexcept
{
    // Slots made from here on (a thread's first line) hold nothing of before the crash.
    TLogSlot* const all = gSlots.load(std::memory_order_acquire);
    for (TLogSlot* s = all; s; s = s->Next) {
        s->CrashPart = 2;
        s->CrashLinesEnd = 0;
        if (!s->InUse.load(std::memory_order_acquire)) continue;
        s->CrashData = s->Taken.data();
        s->CrashPos = s->TakenAt;
        s->CrashEnd = s->Taken.size() > s->TakenAt ? s->Taken.size() : s->TakenAt;
        s->CrashPart = 0;
        NextPart(*s);
    }
    for (;;) {
        TLogSlot* first = nullptr;
        int64_t firstKey = 0;
        for (TLogSlot* s = all; s; s = s->Next) {
            if (s->CrashPart >= 2) continue;
            const TLogLineHead h = GetHead(s->CrashData + s->CrashPos);
            if (!first || h.Key < firstKey) {
                first = s;
                firstKey = h.Key;
            }
        }
        if (!first) break;
        TLogSlot& s = *first;
        const TLogLineHead h = GetHead(s.CrashData + s.CrashPos);
        if (h.Len > s.CrashEnd - s.CrashPos - CLogHeadLen) {
            s.CrashPos = s.CrashEnd;  // not a whole line: the rest of this part is not trusted
        } else {
            Put(s.CrashData + s.CrashPos + CLogHeadLen, h.Len);
            s.CrashPos += CLogHeadLen + h.Len;
        }
        NextPart(s);
    }
}

// A process that lives on after the crash (a handler before ours recovered) goes on logging:
// what was written is left out when the writer, parked meanwhile, takes the lines next.
void ReleaseSlots() noexcept
{
    for (TLogSlot* s = gSlots.load(std::memory_order_acquire); s; s = s->Next) {
        if (!s->InUse.load(std::memory_order_acquire)) continue;
        s->TakenAt = s->Taken.size();
        s->CrashWritten = s->CrashLinesEnd;
    }
}

// Waits until the writer holding the log's lock (if any) has parked or let the lock go; false when
// it did neither in time.
bool WaitForWriterToPark() noexcept
{
    const int64_t start = MonoNs();
    int64_t awakeAt = start;
    for (int round = 0;; ++round) {
        const pid_t writer = gWriterTid.load(std::memory_order_seq_cst);
        if (writer == 0 || gWriterParked.load(std::memory_order_seq_cst)) return true;
        const int64_t now = MonoNs();
        if (now - start >= CWriterRunWaitNs) return false;
        if (round % 16 == 0 && ThreadRuns(writer)) awakeAt = now;
        if (now - awakeAt >= CWriterAsleepWaitNs) return false;
        Nap();
    }
}

// --- handlers

constexpr int CCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t CCrashSignalCount = sizeof CCrashSignals / sizeof CCrashSignals[0];
struct sigaction gPrevAction[CCrashSignalCount];
// Requests to end, taken only where the program left them to the system; a hang-up (the
// terminal or session gone) is one too.
constexpr int CEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::terminate_handler gPrevTerminate = nullptr;

const char* SignalName(int sig) noexcept
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGTERM: return "SIGTERM (end requested)";
    case SIGINT: return "SIGINT (interrupted)";
    case SIGHUP: return "SIGHUP (hang-up)";
    default: return "signal";
    }
}

// A previous action that is a handler of the program's may recover from the crash: the log goes
// on then. The system's own action ends the process.
bool EndsTheProcess(const struct sigaction& prev) noexcept
{
    return !(prev.sa_flags & SA_SIGINFO) && (prev.sa_handler == SIG_DFL || prev.sa_handler == SIG_IGN);
}

// A signal sent to the process (kill, sigqueue; not a fault, nor a thread's own abort or raise)
// that finds this thread writing the log, between two lines or in the middle of one, is left to
// another thread: it stays held here until the writer lets the log go, and is sent to the process
// again. So the writer goes on to its next line, where it parks for a crash that another thread
// writes, and no crash is written over lines it has half handed to the file.
bool PassedOnByTheWriter(int sig, const siginfo_t* info, void* context) noexcept
{
    if (!info || !context || gWriterTid.load(std::memory_order_seq_cst) != KernelThreadId()) return false;
    const bool sent = info->si_code == SI_USER || info->si_code == SI_QUEUE ||
                      (info->si_code == SI_TKILL && info->si_pid != ::getpid());
    if (!sent) return false;
    sigaddset(&static_cast<ucontext_t*>(context)->uc_sigmask, sig);
    ::kill(::getpid(), sig);
    return true;
}

void OnCrashSignal(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (PassedOnByTheWriter(sig, info, context)) {
        errno = savedErrno;
        return;
    }
    // A fault of the hardware names its address; a signal sent (kill, raise, abort) does not.
    const bool fault = info && info->si_code > 0 && sig != SIGABRT;
    TText text;
    text.Add("signal ");
    text.Add(SignalName(sig));
    if (fault) {
        text.Add(" at address ");
        text.AddHex(reinterpret_cast<uintptr_t>(info->si_addr));
    }
    size_t i = 0;
    while (i + 1 < CCrashSignalCount && CCrashSignals[i] != sig) ++i;
    WriteLogAtEnd("FATAL", text.Buf, EndsTheProcess(gPrevAction[i]));
    // What was there before follows: the default action (core dump, exit status) or the handler.
    sigaction(sig, &gPrevAction[i], nullptr);
    // A fault comes again when the instruction runs again on return; a sent signal is sent
    // again, held until this handler returns.
    if (!fault) raise(sig);
    errno = savedErrno;
}

void OnEndSignal(int sig)
{
    const int savedErrno = errno;
    TText text;
    text.Add("signal ");
    text.Add(SignalName(sig));
    WriteLogAtEnd("END", text.Buf, true);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);  // held until this handler returns; then the process ends by it
    errno = savedErrno;
}

[[noreturn]] void OnTerminate()
{
    TText text;
    text.Add("std::terminate");
    // Reading the exception may fail in a broken process: the signal path then writes the lines.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text.Add(": ");
            try {
                text.Add(Utf8ToAnsi(ex.what()).c_str());
            } catch (...) {
                text.Add(ex.what());
            }
        } catch (...) {
            text.Add(": an exception of no standard type");
        }
    } else {
        text.Add(" without an exception");
    }
    WriteLogAtCrash(text.Buf);
    if (gPrevTerminate) gPrevTerminate();
    std::abort();
}

// --- every thread's signal stack


#if defined(__SANITIZE_ADDRESS__)
#define MV_LOG_OWN_THREAD_START 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_LOG_OWN_THREAD_START 0
#endif
#endif
#ifndef MV_LOG_OWN_THREAD_START
#define MV_LOG_OWN_THREAD_START 1
#endif

#if MV_LOG_OWN_THREAD_START
// A thread that overflows its stack reaches the crash path only on a signal stack of its own,
// whether or not it ever logged: every thread of the process gets one at its start (the address
// sanitizer, which starts the threads itself, gives each one already).
struct TThreadStart {
    void* (*Fn)(void*);
    void* Arg;
};

void* StartWithAltStack(void* p)
{
    const TThreadStart start = *static_cast<TThreadStart*>(p);
    delete static_cast<TThreadStart*>(p);
    // Kept from the thread's start to its end.
    struct TOwn {
        void* Stack = EnsureAltStack();
        ~TOwn() { FreeAltStack(Stack); }
    };
    thread_local TOwn own;
    (void)own;
    return start.Fn(start.Arg);
}

using TPthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

TPthreadCreate SystemPthreadCreate() noexcept
{
    static const TPthreadCreate create = reinterpret_cast<TPthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    return create;
}
#endif

// The thread that loads the program (its main thread) has one from the start too.
[[maybe_unused]] void* const gMainAltStack = EnsureAltStack();

} // namespace unit_log_crash

namespace log_detail {

bool ParkWhileCrashWritten() noexcept
{
    using namespace unit_log_crash;
    if (gCrashTid.load(std::memory_order_seq_cst) == OwnThreadId()) return false;  // the crash path itself
    gWriterParked.store(true, std::memory_order_seq_cst);
    WaitFor([] { return gCrashDone.load(std::memory_order_acquire); }, CCrashWriteWaitNs);
    gWriterParked.store(false, std::memory_order_relaxed);
    return true;
}

bool WaitForCrashWritten() noexcept
{
    using namespace unit_log_crash;
    if (gCrashTid.load(std::memory_order_seq_cst) == OwnThreadId()) return !gLogEnded.load(std::memory_order_seq_cst);
    WaitFor(
        [] { return !gCrashing.load(std::memory_order_seq_cst) || gLogEnded.load(std::memory_order_seq_cst); },
        CCrashWriteWaitNs);
    return !gLogEnded.load(std::memory_order_seq_cst);
}

void* EnsureAltStack() noexcept
{
    stack_t old{};
    if (sigaltstack(nullptr, &old) == 0 && !(old.ss_flags & SS_DISABLE)) return nullptr;  // it has one
    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    const long minimum = sysconf(_SC_SIGSTKSZ);
    const size_t size = size_t(minimum > 64 * 1024 ? minimum : 64 * 1024);
    // One page below it stays unmapped: a handler that overruns it faults instead of writing
    // into other memory.
    void* mem = mmap(nullptr, size + size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return nullptr;
    mprotect(mem, size_t(page), PROT_NONE);
    stack_t st{};
    st.ss_sp = static_cast<char*>(mem) + page;
    st.ss_size = size;
    if (sigaltstack(&st, nullptr) != 0) {
        munmap(mem, size + size_t(page));
        return nullptr;
    }
    return mem;
}

void FreeAltStack(void* stack) noexcept
{
    if (!stack) return;
    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    stack_t cur{};
    if (sigaltstack(nullptr, &cur) != 0) return;
    if (cur.ss_sp == static_cast<char*>(stack) + page) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (sigaltstack(&off, nullptr) != 0) return;  // still in use: kept
        munmap(stack, cur.ss_size + size_t(page));
    }
}

} // namespace log_detail

namespace log_detail {

void WriteLogAtEnd(const char* kind, const char* text, bool final) noexcept
{
    using namespace unit_log_crash;
    // Nothing breaks into the writing: a second signal on this thread waits until it is done (one
    // on another thread waits for it below).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // The line tells when it happened, however long the writer below is waited for.
    timespec happened{};
    clock_gettime(CLOCK_REALTIME, &happened);
    const pid_t me = KernelThreadId();
    pid_t expected = 0;
    if (!gCrashTid.compare_exchange_strong(expected, me, std::memory_order_seq_cst)) {
        // This thread wrote already (the abort that follows std::terminate), or another thread is
        // writing: its end is waited for, then this crash takes its own course.
        if (expected != me) WaitFor([] { return gCrashDone.load(std::memory_order_acquire); }, CCrashWriteWaitNs);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    gCrashing.store(true, std::memory_order_seq_cst);
    // A writer at work stops at its next line, where what it holds is whole.
    if (gWriterTid.load(std::memory_order_seq_cst) != me) WaitForWriterToPark();

    TLogUnit* unit = gCrashUnit.load(std::memory_order_acquire);
    gOutFd = unit ? TLogUnitAccess::Fd(*unit) : -1;
    gOutLen = 0;
    gNoRoom = false;
    gWholeEnd = -1;
    if (gOutFd >= 0) {
        // The writer's lines end whole (a write of its own that failed took itself back).
        struct stat st {};
        if (::fstat(gOutFd, &st) == 0) gWholeEnd = st.st_size;
    }
    if (unit) {
        // Merged already, before every line still in the slots; what the writer handed to the
        // system is not written again, however long its write waits for the disk.
        const std::string_view part = TLogUnitAccess::CrashPart(*unit);
        Put(part.data(), part.size());
    }
    PutSlotLines();
    Drain();
    PutStamp(happened);
    PutText(OnMainThread() ? ": " : ": ***");
    PutText(kind);
    PutText(": ");
    PutText(text);
    PutText("\r\n");
    DrainEndLine();

    if (unit) TLogUnitAccess::CrashWritten(*unit);
    if (final) {
        // The process ends: nothing comes after this line. Writers find their lines taken and
        // new lines are dropped; the slots stay held.
        gLogEnded.store(true, std::memory_order_seq_cst);
        gCrashDone.store(true, std::memory_order_seq_cst);
    } else {
        ReleaseSlots();
        gCrashDone.store(true, std::memory_order_seq_cst);
        gCrashing.store(false, std::memory_order_seq_cst);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace log_detail

void WriteLogAtCrash(const char* text) noexcept { log_detail::WriteLogAtEnd("FATAL", text, true); }

void InstallLogCrashHandlers()
{
    using namespace unit_log_crash;
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureAltStack();  // this thread's, kept for its life
        for (size_t i = 0; i < CCrashSignalCount; ++i) {
            struct sigaction sa {};
            sa.sa_sigaction = OnCrashSignal;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigfillset(&sa.sa_mask);
            sigaction(CCrashSignals[i], &sa, &gPrevAction[i]);
        }
        for (const int sig : CEndSignals) {
            struct sigaction prev {};
            if (sigaction(sig, nullptr, &prev) != 0 || (prev.sa_flags & SA_SIGINFO) || prev.sa_handler != SIG_DFL)
                continue;  // the program's own handler (or ignored): it ends the program in its way
            struct sigaction sa {};
            sa.sa_handler = OnEndSignal;
            sa.sa_flags = SA_ONSTACK;
            sigfillset(&sa.sa_mask);
            sigaction(sig, &sa, nullptr);
        }
        gPrevTerminate = std::set_terminate(OnTerminate);
    });
}

} // namespace mv

#if MV_LOG_OWN_THREAD_START
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept
{
    using namespace mv::unit_log_crash;
    const TPthreadCreate create = SystemPthreadCreate();
    if (!create) return EAGAIN;
    auto* own = new (std::nothrow) TThreadStart{start, arg};
    if (!own) return create(thread, attr, start, arg);
    const int r = create(thread, attr, StartWithAltStack, own);
    if (r != 0) delete own;
    return r;
}
#endif
