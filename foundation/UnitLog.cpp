#include "UnitLog.h"

#include "MvCodec.h"
#include "MvGlobalInfo.h"

#include <date/date.h>
#include <date/iso_week.h>
#include <date/tz.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include <fcntl.h>
#include <pthread.h>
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
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace mv {

TLogInfoRec FlogInfo;

namespace {

namespace fs = std::filesystem;
using date::days;
using date::floor;
using date::local_time;
using date::sys_days;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// The program log's lock: writers hold it only for a moment, so a waiting writer spins a little
// before it sleeps; a sleep and a wake-up cost more than many lines.
class TLogLock {
public:
    TLogLock()
    {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&FMutex, &a);
        pthread_mutexattr_destroy(&a);
    }
    ~TLogLock() { pthread_mutex_destroy(&FMutex); }
    TLogLock(const TLogLock&) = delete;
    TLogLock& operator=(const TLogLock&) = delete;
    void lock() { pthread_mutex_lock(&FMutex); }
    bool try_lock() { return pthread_mutex_trylock(&FMutex) == 0; }
    void unlock() { pthread_mutex_unlock(&FMutex); }

private:
    pthread_mutex_t FMutex;
};

// Lock order: gLogMutex before gErrMutex.
TLogLock gLogMutex;  // the log unit, LogName and the log switches
std::mutex gErrMutex;  // the error files, their names and ErrLines
// The limits are read by every writer: atomics, so no writer waits on another lock for them.
std::atomic<int64_t> gMaxLogSize{TLogLimits{}.MaxLogSize};
std::atomic<int32_t> gMaxErrLines{TLogLimits{}.MaxErrLines};
std::atomic<int64_t> gMaxErrFileSize{TLogLimits{}.MaxErrFileSize};
thread_local bool tInLog = false;

// Library initialisation runs on the program's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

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
// A full buffer is written under the writers' lock, at once: handing it over to be written
// outside the lock makes the writers take turns at every line. While writers wait for each
// other it is written a page at a time, so that the lock is never held long.
constexpr size_t CLogBufferSize = 64 * 1024;
constexpr size_t CLogSmallBuffer = 4 * 1024;
constexpr int CLogSmallWriteLines = 4096;  // lines after a wait that go out in small pieces
int gLogSmallWrites = 0;                   // gLogMutex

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

// A line's stamp is made before the lock (reading the clock and the zone costs as much as
// writing a line, and every moment the lock is held slows all writers). Under the lock it is
// replaced by the last one written when it lies at most this far behind it, since another
// thread read its time later but wrote first. A larger gap is a step of the system clock back,
// which the stamps follow as they always did.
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
    static date::sys_time<milliseconds> last{};
    static std::array<char, CLogStampLen> lastStamp{};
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
        std::error_code ec;
        if (!fs::exists(name, ec)) return name;
    }
    return fmt::format("{}100.Log", stem);
}

void DeleteIfLarger(const std::string& name, int64_t limit)
{
    std::error_code ec;
    const auto size = fs::file_size(name, ec);
    if (!ec && static_cast<int64_t>(size) > limit) fs::remove(name, ec);
}

// Appends one CR LF line; true when written.
bool AppendLine(const std::string& fileName, std::string_view text)
{
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (!f) return false;
    const std::string line = Utf8ToAnsi(text) + "\r\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fflush(f) == 0;
    return std::fclose(f) == 0 && ok;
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

TLogUnit::~TLogUnit() { Close(); }

void TLogUnit::WriteOut(const std::string& bytes)
{
    // A file that cannot take its lines loses them, as it always did; the writer goes on.
    for (size_t at = 0; FFd >= 0 && at < bytes.size();) {
        const ssize_t n = ::write(FFd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
}

void TLogUnit::Close()
{
    std::lock_guard out(FOutLock);
    if (FFd < 0) return;
    WriteOut(FBuf);
    FBuf.clear();
    ::close(FFd);
    FFd = -1;
    FSize = 0;
}

bool TLogUnit::NewLogFile(const std::string& fileName)
{
    Close();
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    {
        std::lock_guard out(FOutLock);
        FFd = fd;
    }
    FBuf.reserve(CLogBufferSize);
    FSize = 0;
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

void TLogUnit::WriteLine(std::string_view line, size_t fullAt)
{
    if (FFd < 0) return;
    FBuf.append(line);
    FSize += static_cast<int64_t>(line.size());
    if (FBuf.size() < std::min(fullAt, CLogBufferSize)) return;
    std::lock_guard out(FOutLock);
    WriteOut(FBuf);
    FBuf.clear();
}

void TLogUnit::Flush()
{
    std::lock_guard out(FOutLock);
    if (FFd < 0) return;
    WriteOut(FBuf);
    FBuf.clear();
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

void WriteLogFile(std::string_view text)
{
    if (tInLog) return;  // a line logged while this thread writes one (an error handler)
    tInLog = true;
    const bool worker = std::this_thread::get_id() != gMainThread;
    const int64_t maxSize = gMaxLogSize.load(std::memory_order_relaxed);
    try {
        // The line and its stamp are made before the lock: the lock is held only to keep the
        // stamps of the file from going back and to copy the line into the file's buffer. The
        // line is the thread's own, so no allocation once it has grown.
        thread_local std::string line;
        line.assign(CLogStampLen, '0');
        line += worker ? ": ***" : ": ";
        AppendAnsi(line, text);
        line += "\r\n";
        const auto instant = floor<milliseconds>(system_clock::now());
        PutLogStamp(line.data(), LogLocal(instant));
        std::unique_lock lock(gLogMutex, std::try_to_lock);
        const bool contended = !lock.owns_lock();
        if (contended) lock.lock();
        if (FGlobal.LogFile && !FGlobal.Destroyed) {
            TLogUnit* unit = FGlobal.FLogCls.get();
            // A unit left without a file (creation failed) tries again with the next entry.
            if (!unit || !unit->IsOpen() || unit->LogSize() > maxSize) {
                // The full file is closed without waiting for the disk: every writer waits on
                // this lock meanwhile, the user-interface thread too.
                if (unit && unit->IsOpen()) unit->WriteLog(fmt::format("MaxSize={}", unit->LogSize()));
                FlogInfo.LogName = GeneLogFileNameLocked(LogBaseName());
                const bool created = !unit;
                if (created) {
                    FGlobal.FLogCls = std::make_shared<TLogUnit>();
                    unit = FGlobal.FLogCls.get();
                }
                if (!unit->NewLogFile(FlogInfo.LogName)) {
                    if (created) FGlobal.FLogCls.reset();
                    unit = nullptr;
                }
            }
            if (unit) {
                KeepLogStampOrderLocked(instant, line.data());
                // A writer that had to wait makes the next lines go out in small pieces: a long
                // write under the lock lets the waiters pile up and take turns at every line.
                if (contended) gLogSmallWrites = CLogSmallWriteLines;
                const bool small = gLogSmallWrites > 0;
                if (small) --gLogSmallWrites;
                unit->WriteLine(line, small ? CLogSmallBuffer : CLogBufferSize);
            }
        }
    } catch (...) {
        // A log that cannot be written must not take its caller down.
    }
    tInLog = false;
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
    std::scoped_lock lock(gLogMutex, gErrMutex);
    FGlobal.Destroyed = true;
    if (FGlobal.FLogCls) FGlobal.FLogCls->Flush();
    FGlobal.FLogCls.reset();
}

// --- error files

void WriteErrFile(std::string_view text)
{
    const int32_t maxLines = GetLogLimits().MaxErrLines;
    std::lock_guard lock(gErrMutex);
    if (FGlobal.Destroyed || FlogInfo.ErrName.empty() || FlogInfo.ErrLines >= maxLines) return;
    if (AppendLine(FlogInfo.ErrName, text)) ++FlogInfo.ErrLines;
}

void WriteIPErrFile(std::string_view text)
{
    const int32_t maxLines = GetLogLimits().MaxErrLines;
    std::lock_guard lock(gErrMutex);
    if (FlogInfo.IPErrName.empty() || FlogInfo.ErrLines >= maxLines) return;
    if (AppendLine(FlogInfo.IPErrName, text)) ++FlogInfo.ErrLines;
}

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
