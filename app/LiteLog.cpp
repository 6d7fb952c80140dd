#include "LiteLog.h"

#include <QByteArray>
#include <QString>

#include "MvCodec.h"
#include "MvFormatSettings.h"
#include "MvNewFile.h"
#include "MvTimeProgs.h"

#include <cerrno>

#include <string_view>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace {
constexpr size_t CMaxHeldLines = 1000;

// The run's file, emptied: opened through the append door (never through a link, regular files
// only) and emptied only when no other name shares it (a hard link planted at the name keeps
// its content; the run goes on without its log then).
int OpenRunLog(const std::string& fileName)
{
    const int fd = OpenAppendFile(fileName, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink != 1 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One line to the run log, whole or not at all. The run log is this run's own file: a lock
// another process holds on it (a reader's, a backup's) never holds the window up, the line then
// goes in one write without it; what a failed write put there is taken back while it is the end.
bool AppendRunLogLine(int fd, std::string_view bytes)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return AppendWholeFd(fd, bytes);  // (let go at its end)
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const off_t before = st.st_size;
    if (WriteAllFd(fd, bytes)) return true;
    const int err = errno;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);  // with O_APPEND: the end of this line's bytes
    if (end > before && end - before <= static_cast<off_t>(bytes.size()) && ::fstat(fd, &st) == 0 && st.st_size == end &&
        ::ftruncate(fd, before) != 0) {
        // the part written stays: nothing more can be done about it here
    }
    errno = err;
    return false;
}
} // namespace

TLiteLog::TLiteLog(TMvEventLoop* loop) : FLoop(loop), FAlive(std::make_shared<TLiteLog*>(this)) {}

TLiteLog::~TLiteLog()
{
    *FAlive = nullptr;
    Close();
}

TMvEventLoop* TLiteLog::Loop() const { return FLoop ? FLoop : MvMainLoop(); }

bool TLiteLog::OnLoopThread() const
{
    TMvEventLoop* loop = Loop();
    return !loop || loop->InLoopThread();
}

void TLiteLog::SetFileName(const std::string& fileName) { FFileName = fileName; }

std::string TLiteLog::FormatLine(TDateTime localTime, const std::string& text)
{
    return FormatDateTime("dd/mm/yy hh:nn:ss:zzz", localTime, UserFormatSettings()) + ": " + text;
}

void TLiteLog::LogFromLibrary(const void*, const std::string& text)
{
    const TDateTime stamp = TM.Now();
    if (OnLoopThread()) {
        if (FSysLog) SendSyslog(text);
        if (FLog) WriteLine(stamp, text);
        return;
    }
    std::weak_ptr<TLiteLog*> alive = FAlive;
    Loop()->Post([alive, stamp, marked = "*" + text] {
        auto a = alive.lock();
        if (!a || !*a) return;
        TLiteLog* self = *a;
        if (self->FSysLog) self->SendSyslog(marked);
        if (self->FLog) self->WriteLine(stamp, marked);
    });
}

void TLiteLog::Lost(int err)
{
    ++FLost;
    FLostWhy = WriteFailureText(FFileName, err);
}

void TLiteLog::WriteLine(TDateTime stamp, const std::string& text)
{
    if (FClosed) return;
    if (FFailed) {
        ++FLost;
        return;
    }
    if (FFileName.empty()) {
        if (FHeld.size() < CMaxHeldLines) FHeld.emplace_back(stamp, text);
        return;
    }
    if (FFd < 0) {
        errno = 0;
        FFd = OpenRunLog(FFileName);
        if (FFd < 0) {
            FFailed = true;  // no rights or no room: the run goes on without its log file
            FLost += FHeld.size();
            Lost(errno ? errno : EINVAL);
            FHeld.clear();
            return;
        }
        auto held = std::move(FHeld);
        FHeld.clear();
        for (const auto& [t, s] : held) WriteLine(t, s);
    }
    // UTF-8 as the system's own tools read it; a byte that is no UTF-8 becomes U+FFFD.
    const QByteArray bytes = QString::fromUtf8(FormatLine(stamp, text) + "\r\n").toUtf8();
    // Handed to the system at once, so other programs read the log while it grows.
    // A line that does not fit (a full disk) is left out whole, never cut.
    if (!AppendRunLogLine(FFd, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) Lost(errno);
}

void TLiteLog::SendSyslog(const std::string& text)
{
    if (!FSysLogSender.Active()) {
        try {
            FSysLogSender.Activate();
        } catch (const std::exception& e) {
            FSysLog = false;
            LogFromLibrary(nullptr, std::string("Syslog: Error Activate Syslog: ") + e.what());
            return;
        }
    }
    try {
        FSysLogSender.Send(text);
    } catch (const std::exception& e) {
        FSysLog = false;
        LogFromLibrary(nullptr, std::string("Syslog: Error Sending Syslog: ") + e.what());
    }
}

void TLiteLog::Flush()
{
    if (FFd >= 0) ::fsync(FFd);
}

void TLiteLog::Close()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    FClosed = true;
}

} // namespace mv
