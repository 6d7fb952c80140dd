#include "UnitLog.h"

#include "MvCodec.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "UnitLogSlots.h"

#include <date/date.h>
#include <date/iso_week.h>
#include <date/tz.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mv {

TLogInfoRec FlogInfo;

namespace log_detail {

alignas(CCacheLine) std::mutex gLogMutex;
std::atomic<TLogSlot*> gSlots{nullptr};
alignas(CCacheLine) std::atomic<size_t> gLogPending{0};
std::atomic<TLogUnit*> gCrashUnit{nullptr};
alignas(CCacheLine) std::atomic<bool> gCrashing{false};
std::atomic<bool> gCrashDone{false};
std::atomic<bool> gLogEnded{false};
std::atomic<pid_t> gWriterTid{0};
std::atomic<bool> gWriterParked{false};
std::atomic<int64_t> gZoneOffsetSec{0};
void (*gLogWriterPause)(int stage) = nullptr;

// Library initialisation runs on the program's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

pid_t KernelThreadId() noexcept { return static_cast<pid_t>(::gettid()); }

thread_local pid_t tThreadId = 0;

pid_t OwnThreadId() noexcept
{
    if (tThreadId == 0) tThreadId = KernelThreadId();
    return tThreadId;
}

bool OnMainThread() noexcept { return std::this_thread::get_id() == gMainThread; }

} // namespace log_detail

namespace {

using namespace log_detail;

namespace fs = std::filesystem;
using date::days;
using date::floor;
using date::local_time;
using date::sys_days;
using std::chrono::milliseconds;
using std::chrono::system_clock;

std::mutex gErrMutex;  // the error files, their names and ErrLines (after gLogMutex)
std::mutex gLogFailureMutex;  // gLogFailure (taken last, under any of the others)
std::string gLogFailure;

void NoteLogWriteFailure(std::string why)
{
    std::lock_guard lock(gLogFailureMutex);
    gLogFailure = std::move(why);
}
// The limits are read by every writer: atomics, so no writer waits on another lock for them.
std::atomic<int64_t> gMaxLogSize{TLogLimits{}.MaxLogSize};
std::atomic<int32_t> gMaxErrLines{TLogLimits{}.MaxErrLines};
std::atomic<int64_t> gMaxErrFileSize{TLogLimits{}.MaxErrFileSize};
thread_local bool tInLog = false;

constexpr std::array<std::string_view, 7> CEnglishDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                          "Thursday", "Friday", "Saturday"};

const date::time_zone* LocalZone()
{
    static const date::time_zone* zone = []() -> const date::time_zone* {
        try {
            return date::current_zone();
        } catch (...) {
            return nullptr;  // no zone database: UTC
        }
    }();
    return zone;
}

local_time<milliseconds> LocalNow()
{
    const auto now = floor<milliseconds>(system_clock::now());
    if (const date::time_zone* z = LocalZone()) {
        try {
            return z->to_local(now);
        } catch (...) {
        }
    }
    return local_time<milliseconds>(now.time_since_epoch());
}

constexpr size_t CLogStampLen = 12;  // "hh:nn:ss:zzz"
constexpr size_t CLogBufferSize = 64 * 1024;  // the file's buffer; as much waits in the threads' slots
constexpr size_t CLogReportStep = 4 * 1024;   // a slot tells the others of its lines in these steps
constexpr size_t CLogSlotMax = 1024 * 1024;   // a slot this full waits for its lines to be written

// Writes the stamp of `t` into the CLogStampLen characters at `out`.
void PutLogStamp(char* out, local_time<milliseconds> t)
{
    const auto day = floor<days>(t);
    const auto ms = static_cast<unsigned>((t - day).count());
    const unsigned parts[4] = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
    char* p = out;
    for (int i = 0; i < 3; ++i) {
        *p++ = char('0' + parts[i] / 10 % 10);
        *p++ = char('0' + parts[i] % 10);
        *p++ = ':';
    }
    *p++ = char('0' + parts[3] / 100);
    *p++ = char('0' + parts[3] / 10 % 10);
    *p = char('0' + parts[3] % 10);
}

std::string LogTimeText(local_time<milliseconds> t)
{
    std::string s(CLogStampLen, '0');
    PutLogStamp(s.data(), t);
    return s;
}

// A line's stamp is made when it is added, from the system time of its steady reading. Lines go
// to the file in the order of that reading; when a stamp lies at most this far behind the last one
// written (the system clock was slewed or stepped back a little), it is replaced by that one. A
// larger gap is a step of the system clock back, which the stamps follow as they always did.
constexpr std::chrono::milliseconds CLogStampCatchUp{1000};

// The local time of `instant`. Each thread keeps the zone's offset for the stretch of equal
// offset it last looked up (the zone database search costs more than writing a line).
local_time<milliseconds> LogLocal(date::sys_time<milliseconds> instant)
{
    thread_local date::sys_seconds validFrom{}, validTo{};
    thread_local std::chrono::seconds offset{0};
    const auto nowSecs = floor<std::chrono::seconds>(instant);
    if (nowSecs < validFrom || nowSecs >= validTo) {
        const date::time_zone* z = LocalZone();
        offset = std::chrono::seconds(0);
        validFrom = date::sys_seconds::min();
        validTo = date::sys_seconds::max();
        if (z) {
            try {
                const date::sys_info info = z->get_info(instant);
                offset = info.offset;
                validFrom = info.begin;
                validTo = info.end;
                gZoneOffsetSec.store(offset.count(), std::memory_order_relaxed);
            } catch (...) {
                // no zone data: UTC from now on
            }
        }
    }
    return local_time<milliseconds>(instant.time_since_epoch() + offset);
}

// Keeps the stamps of the file from going back (see CLogStampCatchUp): `stamp` (made from
// `instant`) becomes the last one written when it lies a little behind it. The caller holds
// gLogMutex.
void KeepLogStampOrderLocked(date::sys_time<milliseconds> instant, char* stamp)
{
    struct alignas(CCacheLine) TLast {
        date::sys_time<milliseconds> Instant{};
        std::array<char, CLogStampLen> Stamp{};
    };
    static TLast lastWritten;
    auto& last = lastWritten.Instant;
    auto& lastStamp = lastWritten.Stamp;
    if (instant < last && last - instant <= CLogStampCatchUp) {
        std::memcpy(stamp, lastStamp.data(), CLogStampLen);
        return;
    }
    last = instant;
    std::memcpy(lastStamp.data(), stamp, CLogStampLen);
}

// Appends `text` in Windows-1252; plain ASCII, by far the most lines, is copied as it stands.
void AppendAnsi(std::string& out, std::string_view text)
{
    // one pass without a branch per letter (the compiler does it many letters at a time)
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    if (high >= 0x80)
        out += Utf8ToAnsi(text);
    else
        out.append(text);
}

std::string DateLineText(local_time<milliseconds> t)
{
    const auto day = floor<days>(t);
    const date::year_month_day ymd(day);
    const unsigned wd = date::weekday(day).c_encoding();  // 0 = Sunday
    const std::string& name = FGlobal.FS.LongDayNames[wd];
    return fmt::format("{:02}/{:02}/{:04} - {}", unsigned(ymd.day()), unsigned(ymd.month()), int(ymd.year()),
                       name.empty() ? std::string(CEnglishDays[wd]) : name);
}

sys_days LogDay(TDateTime dt)
{
    return sys_days(days(static_cast<int64_t>(std::floor(dt)) - 25569));
}

int LogDayOfYear(sys_days d)
{
    const date::year_month_day ymd(d);
    return int((d - sys_days(ymd.year() / date::January / 1)).count()) + 1;
}

std::string_view TrimLogText(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The file name without folder and extension.
std::string OnlyFileName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::string LogBaseName()
{
    std::string base = OnlyFileName(FGlobal.IniNam);
    if (TrimLogText(base).empty()) base = FGlobal.AppNam;
    return base;
}

std::string GeneLogFileNameLocked(std::string_view base)
{
    // Before the first day naming, today stands in for the day.
    const sys_days day = FlogInfo.CurDay > 0 ? LogDay(FlogInfo.CurDay)
                                             : sys_days(floor<days>(LocalNow()).time_since_epoch());
    const std::string stem = fmt::format("{}{}_{}_", FSubDir[sdLog], base, LogDayOfYear(day));
    for (int n = 1; n < 100; ++n) {
        std::string name = fmt::format("{}{}.Log", stem, n);
        // Any entry takes the number, a link too (dangling or not): it is never followed.
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return fmt::format("{}100.Log", stem);
}

// A regular file past `limit` goes; a link is never looked through.
void DeleteIfLarger(const std::string& name, int64_t limit)
{
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<int64_t>(st.st_size) > limit)
        ::unlink(name.c_str());
}

// Appends one CR LF line, never through a link and only to a regular file; true when written.
// `why` receives the file and the reason otherwise (a full disk, a link, a folder, a FIFO).
bool AppendLine(const std::string& fileName, std::string_view text, std::string& why, int& errNo)
{
    // the whole line or nothing: a full disk leaves no cut line for the next one to join onto
    return AppendFileBytes(fileName, Utf8ToAnsi(text) + "\r\n", 0666, &why, &errNo);
}

// A new log file at `name`, empty, opened for appending: a regular file of that one name is
// emptied; a link (symbolic or a second name of another file) is removed first, so the file it
// names keeps its content. -1 when no file can be made there.
int OpenNewLogFile(const std::string& name)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = OpenAppendFile(name, 0666);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_nlink == 1) {
                if (st.st_size == 0 || ::ftruncate(fd, 0) == 0) return fd;
                ::close(fd);
                return -1;
            }
            ::close(fd);
        } else if (errno != ELOOP && errno != EMLINK) {
            return -1;
        }
        if (::unlink(name.c_str()) != 0) return -1;
    }
    return -1;
}

bool SecretKey(std::string_view key)
{
    std::string k(TrimLogText(key));
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (std::string_view w : {"pass", "key", "secret"})
        if (k.find(w) != std::string::npos) return true;
    return false;
}

// Reads a text file as UTF-8 (UTF-16 with byte-order mark and Windows-1252 files converted).
bool ReadTextFile(const std::string& name, std::string& text)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() >= 2 && bytes[0] == '\xff' && bytes[1] == '\xfe')
        text = Utf16LEToUtf8(bytes);
    else if (bytes.rfind("\xef\xbb\xbf", 0) == 0)
        text = bytes.substr(3);
    else if (IsValidUtf8(bytes))
        text = std::move(bytes);
    else
        text = AnsiToUtf8(bytes);
    return true;
}

} // namespace

// --- TLogUnit

TLogUnit::~TLogUnit()
{
    TLogUnit* self = this;
    gCrashUnit.compare_exchange_strong(self, nullptr);
    Close();
}

void TLogUnit::WriteOut(const std::string& bytes)
{
    // A file that cannot take its lines loses them, as it always did, but whole: a full disk
    // leaves no cut line that the next lines would join onto. The writer goes on.
    if (FFd >= 0 && !AppendWholeFd(FFd, bytes)) {
        ++FLost;
        NoteLogWriteFailure(WriteFailureText(FName, errno));
    }
    if (log_detail::gLogWriterPause && !bytes.empty()) log_detail::gLogWriterPause(1);
}

void TLogUnit::HandOver()
{
    // From here on the bytes are the system's, even while the write still waits for the disk.
    FCrashFrom.store(FBuf.size(), std::memory_order_seq_cst);
    WriteOut(FBuf);
    FCrashTo.store(0, std::memory_order_seq_cst);
    FCrashFrom.store(0, std::memory_order_seq_cst);
    FBuf.clear();
}

void TLogUnit::Close()
{
    std::lock_guard out(FOutLock);
    if (FFd < 0) return;
    HandOver();
    ::close(FFd);
    FFd = -1;
    FSize = 0;
}

bool TLogUnit::OpenFile(const std::string& fileName)
{
    Close();
    const int fd = OpenNewLogFile(fileName);
    if (fd < 0) {
        NoteLogWriteFailure(WriteFailureText(fileName, errno));
        return false;
    }
    {
        std::lock_guard out(FOutLock);
        FFd = fd;
        FName = fileName;
    }
    FBuf.reserve(CLogBufferSize);
    FSize = 0;
    return true;
}

bool TLogUnit::NewLogFile(const std::string& fileName)
{
    if (!OpenFile(fileName)) return false;
    const auto now = LocalNow();
    WriteLine(LogTimeText(now) + ": " + Utf8ToAnsi(DateLineText(now)) + "\r\n");
    return true;
}

void TLogUnit::WriteLog(std::string_view text)
{
    if (FFd < 0) return;
    std::string line = LogTimeText(LocalNow());
    line += ": ";
    AppendAnsi(line, text);
    line += "\r\n";
    WriteLine(line);
}

void TLogUnit::AppendLine(std::string_view line, size_t* slotAt, size_t slotTo)
{
    if (FFd < 0) {
        if (slotAt) *slotAt = slotTo;
        return;
    }
    if (slotAt) {
        FCrashSlotTo = slotTo;
        FCrashLineEnd = FBuf.size() + line.size();
        FCrashSlotAt.store(slotAt, std::memory_order_seq_cst);
    }
    FBuf.append(line);
    FSize += static_cast<int64_t>(line.size());
    FCrashTo.store(FBuf.size(), std::memory_order_seq_cst);
    if (slotAt) {
        if (log_detail::gLogWriterPause) log_detail::gLogWriterPause(0);
        *slotAt = slotTo;
        FCrashSlotAt.store(nullptr, std::memory_order_seq_cst);
    }
    if (FBuf.size() < CLogBufferSize) return;
    std::lock_guard out(FOutLock);
    HandOver();
}

void TLogUnit::WriteBuffer()
{
    std::lock_guard out(FOutLock);
    HandOver();
}

void TLogUnit::Flush()
{
    std::lock_guard out(FOutLock);
    if (FFd < 0) return;
    HandOver();
    ::fsync(FFd);
}

// --- limits

void SetLogLimits(const TLogLimits& limits)
{
    gMaxLogSize = limits.MaxLogSize;
    gMaxErrLines = limits.MaxErrLines;
    gMaxErrFileSize = limits.MaxErrFileSize;
}

TLogLimits GetLogLimits() { return TLogLimits{gMaxLogSize.load(), gMaxErrLines.load(), gMaxErrFileSize.load()}; }

// --- program log

std::string GeneLogFileName(std::string_view base)
{
    std::lock_guard lock(gLogMutex);
    return GeneLogFileNameLocked(base);
}

namespace {

// Each thread's lines wait in its own slot (UnitLogSlots.h), every one behind its head, until one
// writer takes the lines of all slots and writes them in the order of their steady time. So the
// writers do not wait for each other at every line, and a line still comes after every line that
// was complete before its time was read: what caused it stands above it.

constexpr int64_t CLogAll = INT64_MAX;

// Lines can go straight to their slot: the program log is open and the writer thread runs to
// take them in time. Else the writer that adds a line writes it too, so the file is made or the
// line dropped at once.
alignas(CCacheLine) std::atomic<bool> gLogOpen{false};  // stored only when it changes

thread_local TLogSlot* tSlot = nullptr;
thread_local bool tSlotEnded = false;

void WriteSlotsLocked(TLogWriterLock& w, int64_t cutOff);

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// --- the writer thread: hands the waiting lines to the system every CLogWritePeriod

struct TLogWriterThread {
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Stop = false;
    pthread_t Thread{};
};
TLogWriterThread* gWriter = nullptr;  // gLogMutex; null while none runs
bool gWriterShutdown = false;         // gLogMutex; the program ends: no writer starts again

void* LogWriterMain(void* arg)
{
    auto* w = static_cast<TLogWriterThread*>(arg);
    std::unique_lock wait(w->Mutex);
    while (!w->Stop) {
        w->Wake.wait_for(wait, CLogWritePeriod);
        if (w->Stop) break;
        wait.unlock();
        try {
            TLogWriterLock lock;
            WriteSlotsLocked(lock, SteadyNs());
        } catch (...) {
        }
        wait.lock();
    }
    return nullptr;
}

// Ends the writer thread (without gLogMutex held); lines wait no longer in the slots then.
void StopLogWriter()
{
    TLogWriterThread* w = nullptr;
    {
        std::lock_guard lock(gLogMutex);
        std::swap(w, gWriter);
        gLogOpen.store(false, std::memory_order_release);
    }
    if (!w) return;
    {
        std::lock_guard stop(w->Mutex);
        w->Stop = true;
    }
    w->Wake.notify_all();
    pthread_join(w->Thread, nullptr);
    delete w;
}

// At the program's end, before the log's unit goes: the writer ends and every line is written.
struct TLogWriterAtExit {
    ~TLogWriterAtExit()
    {
        {
            std::lock_guard lock(gLogMutex);
            gWriterShutdown = true;
        }
        StopLogWriter();
        try {
            TLogWriterLock lock;
            WriteSlotsLocked(lock, CLogAll);
        } catch (...) {
        }
    }
};

// fork: the child gets none of the parent's threads. The log's locks are held across the fork so
// that the child finds them free, and its copy of the parent's waiting lines is dropped (the
// parent writes them); the child starts its own writer with its first line.
void LogBeforeFork()
{
    gLogMutex.lock();
    gErrMutex.lock();
    for (TLogSlot* s = gSlots.load(std::memory_order_relaxed); s; s = s->Next) s->lock();
}

void LogAfterForkParent()
{
    for (TLogSlot* s = gSlots.load(std::memory_order_relaxed); s; s = s->Next) s->unlock();
    gErrMutex.unlock();
    gLogMutex.unlock();
}

void LogAfterForkChild()
{
    tThreadId = KernelThreadId();
    if (tSlot) tSlot->OwnerTid = tThreadId;
    for (TLogSlot* s = gSlots.load(std::memory_order_relaxed); s; s = s->Next) {
        s->Lines.clear();
        s->Taken.clear();
        s->TakenAt = 0;
        s->Reported = s->Unreported = 0;
        s->PublishLines();
        if (s != tSlot) s->Gone = true;  // its thread is not in this process
        s->unlock();
    }
    gLogPending.store(0, std::memory_order_relaxed);
    gWriter = nullptr;  // the parent's; its thread is not here
    gLogOpen.store(false, std::memory_order_relaxed);
    gErrMutex.unlock();
    gLogMutex.unlock();
}

// `mask`: the signals the starting thread blocks outside the writer's lock. The writer thread
// starts with those (not with the requests to end that the lock holds back meanwhile), so a signal
// sent to it alone is taken as anywhere else.
void StartLogWriterLocked(const sigset_t& mask)
{
    static TLogWriterAtExit atExit;
    static const bool forkHandled = pthread_atfork(LogBeforeFork, LogAfterForkParent, LogAfterForkChild) == 0;
    (void)forkHandled;
    auto w = std::make_unique<TLogWriterThread>();
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;  // lines are written at once
    const bool started = pthread_attr_setsigmask_np(&attr, &mask) == 0 &&
                         pthread_create(&w->Thread, &attr, LogWriterMain, w.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return;
    // Found by this name among the threads (ps, a debugger, a core) from its start on.
    pthread_setname_np(w->Thread, "MvLogWriter");
    gWriter = w.release();
}

// --- slots

struct TLogSlotOwner {
    TLogSlot* Slot = nullptr;
    void* AltStack = nullptr;
    ~TLogSlotOwner()
    {
        tSlot = nullptr;
        tSlotEnded = true;
        if (Slot) {
            bool waiting = false;
            {
                std::lock_guard hold(*Slot);
                Slot->Gone = true;
                waiting = !Slot->Lines.empty();
            }
            // A thread's lines do not wait for others once it ends; nor do any when the program
            // ends (the main thread's objects go before the log's unit, which writes its buffer).
            if (waiting || OnMainThread()) {
                try {
                    TLogWriterLock lock;
                    WriteSlotsLocked(lock, CLogAll);
                } catch (...) {
                }
            }
        }
        FreeAltStack(AltStack);
    }
};

// The calling thread's slot; none once the thread's own objects are being destroyed.
TLogSlot* OwnLogSlot()
{
    if (tSlot || tSlotEnded) return tSlot;
    thread_local TLogSlotOwner owner;
    owner.AltStack = EnsureAltStack();
    TLogSlot* slot = nullptr;
    {
        std::lock_guard lock(gLogMutex);
        for (TLogSlot* s = gSlots.load(std::memory_order_relaxed); s && !slot; s = s->Next)
            if (!s->InUse.load(std::memory_order_relaxed)) slot = s;
        const bool fresh = !slot;
        if (fresh) {
            slot = new TLogSlot;  // never freed: see TLogSlot
            slot->Next = gSlots.load(std::memory_order_relaxed);
        }
        {
            std::lock_guard hold(*slot);
            slot->Lines.clear();
            slot->Unreported = slot->Reported = 0;
            slot->Gone = false;
            slot->OwnerTid = OwnThreadId();
            slot->PublishLines();
        }
        slot->Taken.clear();
        slot->TakenAt = 0;
        slot->InUse.store(true, std::memory_order_release);
        if (fresh) gSlots.store(slot, std::memory_order_release);
    }
    owner.Slot = slot;
    tSlot = slot;
    return slot;
}

// The program log's unit, made or moved to a new file as needed; null when there is none. The
// "MaxSize=" line and the new file's date line carry `stamp`, the stamp of the line that moves
// the log (made at `instant`), so the stamps of the file keep their order.
TLogUnit* ProgramLogUnitLocked(int64_t maxSize, std::string_view stamp, date::sys_time<milliseconds> instant)
{
    TLogUnit* unit = FGlobal.FLogCls.get();
    if (unit && unit->IsOpen() && unit->LogSize() <= maxSize) return unit;
    // A unit left without a file (creation failed) tries again with the next entry. The full
    // file is closed without waiting for the disk: every writer may wait on this lock meanwhile,
    // the user-interface thread too.
    if (unit && unit->IsOpen()) unit->WriteLine(fmt::format("{}: MaxSize={}\r\n", stamp, unit->LogSize()));
    FlogInfo.LogName = GeneLogFileNameLocked(LogBaseName());
    const bool created = !unit;
    if (created) {
        FGlobal.FLogCls = std::make_shared<TLogUnit>();
        unit = FGlobal.FLogCls.get();
    }
    if (TLogUnitAccess::OpenFile(*unit, FlogInfo.LogName)) {
        unit->WriteLine(fmt::format("{}: {}\r\n", stamp, Utf8ToAnsi(DateLineText(LogLocal(instant)))));
        gCrashUnit.store(unit, std::memory_order_release);
        InstallLogCrashHandlers();
        return unit;
    }
    if (created) FGlobal.FLogCls.reset();
    return nullptr;
}

// Writes one line (stamp, text, CR LF) whose stamp was made at `instant`; `slotAt`, when given,
// is the read place of the slot it came from, moved to `slotTo` as the line goes into the buffer.
void WriteLogLineLocked(date::sys_time<milliseconds> instant, char* line, size_t len, bool on, int64_t maxSize,
                        size_t* slotAt = nullptr, size_t slotTo = 0)
{
    if (on) {
        KeepLogStampOrderLocked(instant, line);
        if (TLogUnit* unit = ProgramLogUnitLocked(maxSize, std::string_view(line, CLogStampLen), instant)) {
            TLogUnitAccess::AppendLine(*unit, std::string_view(line, len), slotAt, slotTo);
            return;
        }
    }
    if (slotAt) *slotAt = slotTo;
}

// Takes the lines of every slot whose steady time lies before `cutOff` and writes them in the
// order of that time (equal times in the order of the slots). A line read its time before the
// cut-off was read, so every line that was complete before it is in its slot by now; later lines
// wait for the next time. Lines taken while FGlobal.LogFile was set are written even when it has
// been switched off since; only a closed log drops them.
void WriteSlotsLocked(TLogWriterLock& w, int64_t cutOff)
{
    if (w.CrashTookLines()) return;
    const bool on = !FGlobal.Destroyed;
    const int64_t maxSize = gMaxLogSize.load(std::memory_order_relaxed);
    struct TSource {
        TLogSlot* Slot;
        TLogLineHead Head;
    };
    static auto& sources = *new std::vector<TSource>;  // gLogMutex; used while threads end
    sources.clear();
    size_t reported = 0;
    bool crashed = false;
    for (TLogSlot* s = gSlots.load(std::memory_order_relaxed); s && !crashed; s = s->Next) {
        TLogSlot& slot = *s;
        if (!slot.InUse.load(std::memory_order_relaxed)) continue;
        if (w.CrashTookLines()) {
            crashed = true;
            break;
        }
        if (slot.TakenAt >= slot.Taken.size()) {
            slot.Taken.clear();
            slot.TakenAt = 0;
        }
        if (!w.LockSlot(slot)) {
            crashed = true;
            break;
        }
        std::unique_lock hold(slot, std::adopt_lock);
        if (slot.CrashWritten) {
            slot.Lines.erase(0, std::min(slot.CrashWritten, slot.Lines.size()));
            slot.CrashWritten = 0;
        }
        if (slot.Taken.empty()) {
            std::swap(slot.Taken, slot.Lines);  // both keep their room
        } else {
            slot.Taken.erase(0, slot.TakenAt);
            slot.TakenAt = 0;
            slot.Taken += slot.Lines;
            slot.Lines.clear();
        }
        slot.PublishLines();
        reported += slot.Reported;
        slot.Reported = 0;
        slot.Unreported = 0;
        hold.unlock();
        if (!slot.Taken.empty()) {
            const TLogLineHead head = GetHead(slot.Taken.data());
            if (head.Key < cutOff) sources.push_back({&slot, head});
        }
    }
    gLogPending.fetch_sub(reported, std::memory_order_relaxed);
    if (crashed) return;

    while (!sources.empty()) {
        size_t first = 0;
        for (size_t i = 1; i < sources.size(); ++i)
            if (sources[i].Head.Key < sources[first].Head.Key) first = i;
        // The lines of one slot that come before every other slot's next line go in one run.
        const int64_t until = [&] {
            int64_t k = cutOff;
            for (size_t i = 0; i < sources.size(); ++i)
                if (i != first) k = std::min(k, sources[i].Head.Key + (i < first ? 0 : 1));
            return k;
        }();
        TSource& src = sources[first];
        TLogSlot& slot = *src.Slot;
        bool more = true;
        while (more && src.Head.Key < until) {
            if (w.CrashTookLines()) return;
            char* line = slot.Taken.data() + slot.TakenAt + CLogHeadLen;
            WriteLogLineLocked(date::sys_time<milliseconds>(milliseconds(src.Head.InstantMs)), line, src.Head.Len, on,
                               maxSize, &slot.TakenAt, slot.TakenAt + CLogHeadLen + src.Head.Len);
            more = slot.TakenAt < slot.Taken.size();
            if (more) src.Head = GetHead(slot.Taken.data() + slot.TakenAt);
        }
        if (!more || src.Head.Key >= cutOff) sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(first));
    }
    if (w.CrashTookLines()) return;

    // Slots of ended threads are used again once their lines are written.
    for (TLogSlot* s = gSlots.load(std::memory_order_relaxed); s; s = s->Next) {
        if (!s->InUse.load(std::memory_order_relaxed) || s->TakenAt < s->Taken.size()) continue;
        if (!w.LockSlot(*s)) return;
        std::lock_guard hold(*s, std::adopt_lock);
        if (!s->Gone || !s->Lines.empty()) continue;
        if (s->Lines.capacity() > CLogBufferSize) {
            std::string().swap(s->Lines);
            s->PublishLines();
        }
        if (s->Taken.capacity() > CLogBufferSize) std::string().swap(s->Taken);
        s->Taken.clear();
        s->TakenAt = 0;
        s->InUse.store(false, std::memory_order_release);
    }
    // What was taken goes to the system now: the lines do not wait a second time in the unit.
    TLogUnit* unit = FGlobal.FLogCls.get();
    if (unit) unit->WriteBuffer();
    const bool open = on && unit && unit->IsOpen();
    if (open && !gWriter && !gWriterShutdown) StartLogWriterLocked(w.MaskBefore());
    const bool queue = open && gWriter;
    if (gLogOpen.load(std::memory_order_relaxed) != queue) gLogOpen.store(queue, std::memory_order_release);
}

// The system time of the steady reading `steadyNs`. Each thread reads the system clock again
// only every CLogClockCheck (a clock reading costs as much as a third of a line): the stamp
// follows a step of the system clock that late at most, and its slewing not at all meanwhile.
constexpr int64_t CLogClockCheck = 10'000'000;  // ns

date::sys_time<milliseconds> LogSystemTime(int64_t steadyNs)
{
    thread_local int64_t checkedAt = 0;
    thread_local int64_t offset = 0;  // system minus steady, ns
    thread_local bool known = false;
    if (!known || steadyNs - checkedAt >= CLogClockCheck || steadyNs < checkedAt) {
        const int64_t sys =
            std::chrono::duration_cast<std::chrono::nanoseconds>(system_clock::now().time_since_epoch()).count();
        offset = sys - steadyNs;
        checkedAt = steadyNs;
        known = true;
    }
    return floor<milliseconds>(date::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(steadyNs + offset)));
}

} // namespace

void WriteLogFile(std::string_view text)
{
    // A line logged while this thread writes one (an error handler) is dropped, as is one after
    // the crash that ends the process was written.
    if (tInLog || !FGlobal.LogFile || gLogEnded.load(std::memory_order_relaxed)) return;
    if (gCrashing.load(std::memory_order_relaxed) && !WaitForCrashWritten()) return;
    tInLog = true;
    const bool worker = !OnMainThread();
    try {
        // The line and its stamp are made before anything is shared. The line is the thread's
        // own, so no allocation once it has grown.
        thread_local std::string line;
        line.assign(CLogHeadLen + CLogStampLen, '0');
        line += worker ? std::string_view(": ***") : std::string_view(": ");
        AppendAnsi(line, text);
        line += "\r\n";
        const int64_t key = SteadyNs();
        const auto instant = LogSystemTime(key);
        PutLogStamp(line.data() + CLogHeadLen, LogLocal(instant));
        const TLogLineHead head{key, instant.time_since_epoch().count(), uint64_t(line.size() - CLogHeadLen)};
        PutHead(line.data(), head);

        TLogSlot* slot = OwnLogSlot();
        if (!slot) {
            // The thread is ending: its line is written at once, after every line before it.
            TLogWriterLock lock;
            WriteSlotsLocked(lock, key);
            if (!lock.CrashTookLines()) {
                WriteLogLineLocked(instant, line.data() + CLogHeadLen, head.Len, !FGlobal.Destroyed,
                                   gMaxLogSize.load(std::memory_order_relaxed));
                if (TLogUnit* unit = FGlobal.FLogCls.get()) unit->WriteBuffer();
            }
        } else {
            bool full = false;
            size_t held = 0;
            {
                std::lock_guard hold(*slot);
                slot->AddLine(line);
                held = slot->Lines.size();
                slot->Unreported += line.size();
                if (slot->Unreported >= CLogReportStep) {
                    const size_t pending = gLogPending.fetch_add(slot->Unreported, std::memory_order_relaxed);
                    full = pending + slot->Unreported >= CLogBufferSize;
                    slot->Reported += slot->Unreported;
                    slot->Unreported = 0;
                }
            }
            if (!gLogOpen.load(std::memory_order_acquire)) {
                TLogWriterLock lock;
                WriteSlotsLocked(lock, SteadyNs());
            } else if (full || held >= CLogSlotMax) {
                // Another writer at it takes these lines too, or the next one does (the writer
                // thread at the latest); only a slot that is full waits.
                TLogWriterLock lock(std::try_to_lock);
                if (!lock.OwnsLock() && held >= CLogSlotMax) lock.Lock();
                if (lock.OwnsLock()) WriteSlotsLocked(lock, SteadyNs());
            }
        }
    } catch (...) {
        // A log that cannot be written must not take its caller down.
    }
    tInLog = false;
}

void FlushProgramLog()
{
    TLogWriterLock lock;
    WriteSlotsLocked(lock, CLogAll);
    if (FGlobal.FLogCls) FGlobal.FLogCls->Flush();
}

void NameLogFilesForDay(TDateTime dt)
{
    const sys_days day = LogDay(dt);
    const date::year_month_day ymd(day);
    const int doy = LogDayOfYear(day);
    const unsigned week = unsigned(iso_week::year_weeknum_weekday(day).weeknum());
    const int64_t maxErrSize = GetLogLimits().MaxErrFileSize;

    std::scoped_lock lock(gLogMutex, gErrMutex);
    const std::string base = LogBaseName();
    FlogInfo.CurDay = std::floor(dt);
    FlogInfo.CurMonth = uint16_t(unsigned(ymd.month()));
    FlogInfo.CurWeek = uint16_t(week);
    FlogInfo.LogName = GeneLogFileNameLocked(base);
    FlogInfo.ErrName = fmt::sprintf("%s%s_%.2d.ERR", FSubDir[sdLog], base,
                                    FGlobal.LogWeek ? int(FlogInfo.CurWeek) : int(FlogInfo.CurMonth));
    DeleteIfLarger(FlogInfo.ErrName, maxErrSize);
    FlogInfo.IPErrName = fmt::sprintf("%s%s_%.3d.IP", FSubDir[sdLog], base, doy);
    DeleteIfLarger(FlogInfo.IPErrName, maxErrSize);
    FlogInfo.ErrLines = 0;
    FlogInfo.LogLines = 0;
}

void CloseProgramLog()
{
    {
        TLogWriterLock lock;
        std::lock_guard err(gErrMutex);
        WriteSlotsLocked(lock, CLogAll);
        FGlobal.Destroyed = true;
        gLogOpen = false;
        if (FGlobal.FLogCls) FGlobal.FLogCls->Flush();
        FGlobal.FLogCls.reset();
    }
    StopLogWriter();
}

// --- error files

namespace {

std::string gRefusedErrFile;  // gErrMutex: the last refusal said in the log

// Appends to an error file under gErrMutex; a line the file cannot take (a full disk, a name that
// holds no regular file) is said once in the program log (after the lock: gLogMutex comes first).
void AppendErrLine(const std::string TLogInfoRec::*name, std::string_view text, bool evenDestroyed)
{
    const int32_t maxLines = GetLogLimits().MaxErrLines;
    std::string refused;
    {
        std::lock_guard lock(gErrMutex);
        const std::string& file = FlogInfo.*name;
        if ((!evenDestroyed && FGlobal.Destroyed) || file.empty() || FlogInfo.ErrLines >= maxLines) return;
        int errNo = 0;
        if (AppendLine(file, text, refused, errNo)) {
            ++FlogInfo.ErrLines;
            refused.clear();
        } else {
            // the log's own line stays as logs read; the user is told in German
            NoteLogWriteFailure(errNo ? WriteFailureText(file, errNo) : refused);
        }
        if (refused == gRefusedErrFile) refused.clear();
        else if (!refused.empty()) gRefusedErrFile = refused;
    }
    if (!refused.empty()) WriteLogFile(refused);
}

} // namespace

std::string LogWriteFailure()
{
    std::lock_guard lock(gLogFailureMutex);
    return gLogFailure;
}

void WriteErrFile(std::string_view text) { AppendErrLine(&TLogInfoRec::ErrName, text, false); }

void WriteIPErrFile(std::string_view text) { AppendErrLine(&TLogInfoRec::IPErrName, text, true); }

// --- INI file

void IniFileToLogFile(const std::string& iniName)
{
    std::string text;
    std::error_code ec;
    if (!fs::is_regular_file(iniName, ec) || !ReadTextFile(iniName, text)) {
        WriteLogFile("NO_INI-FILE: " + iniName);
        return;
    }
    std::string entry = fmt::format(">> START INI-FILE: {} <<\r\n", iniName);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos && SecretKey(line.substr(0, eq))) {
            entry.append(line.substr(0, eq + 1));
            entry += "********";  // never the value, nor its length
        } else {
            entry.append(line);
        }
        entry += "\r\n";
        pos = end + 1;
    }
    entry += ">> END INI-FILE <<\r\n";
    WriteLogFile(entry);
}

} // namespace mv
