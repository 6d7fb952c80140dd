// Files that grow: appends that land whole or are taken back.
#include "MvAppendFile.h"
#include "MvFailureCause.h"
#include "MvFileDoorDetail.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>

namespace mv {

namespace mv_newfile_detail {

// How an append holds its file: Held, the appends of the doors wait for it; Unheld, only a reader's
// lock kept it past the wait (it goes on, taking back only what provably follows nobody's bytes);
// Busy, another append of the doors holds it past the wait (refused).
enum class TAppendHold { Held, Unheld, Busy };

// An append of the doors also locks, for writing, one byte far past any file's end while it holds
// the file: a lock only a writer of the file can take. So another append of the doors, which
// waited in vain, tells an append that still holds the file (it is refused then: nothing of it
// may follow a part of that one's bytes) from a reader's lock held long (a backup's, another
// user's), which never stops a log.
constexpr off_t CAppendMarkAt = off_t(1) << 62;

// Locks the appends' byte of the file at `fd`: 1 had, 0 held by another append, -1 not to be had
// here (a file system without such locks, or a reader's lock over that byte).
int LockAppendMark(int fd)
{
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = CAppendMarkAt;
    l.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &l) == 0) return 1;
    if (errno != EAGAIN && errno != EACCES) return -1;
    struct flock held = l;
    return fcntl(fd, F_OFD_GETLK, &held) == 0 && held.l_type == F_WRLCK ? 0 : -1;
}

TAppendHold HoldForAppend(int fd)
{
    bool file = false, noFileLock = false;
    for (int tries = 0; tries < 3000; ++tries) {
        if (!file && !noFileLock) {
            file = flock(fd, LOCK_EX | LOCK_NB) == 0;
            noFileLock = !file && errno != EWOULDBLOCK && errno != EINTR;
        }
        // the byte only once the file is had: two appends never each hold one of the two
        if (file || noFileLock) {
            const int mark = LockAppendMark(fd);
            if (mark != 0) return file || mark == 1 ? TAppendHold::Held : TAppendHold::Unheld;
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    const int mark = LockAppendMark(fd);
    if (mark == 0) {
        if (file) flock(fd, LOCK_UN);
        return TAppendHold::Busy;
    }
    // Only a reader's lock kept the file: the appends of the doors still go one at a time by their
    // byte; without it the append goes on unheld and takes back only what provably follows nobody's.
    return file || mark == 1 ? TAppendHold::Held : TAppendHold::Unheld;
}

void LetGoOfAppend(int fd)
{
    flock(fd, LOCK_UN);
    struct flock l {};
    l.l_type = F_UNLCK;
    l.l_whence = SEEK_SET;
    l.l_start = CAppendMarkAt;
    l.l_len = 1;
    (void)fcntl(fd, F_OFD_SETLK, &l);
}

// Notes that the append at `fd` (opened for appending) just wrote `n` bytes: they end where the
// file's position now stands. [start, end) is the run of this append's bytes at the file's end; an
// appender that did not wait for the lock may have put its bytes before these, and then only the
// run after them is this append's end.
void NoteAppended(int fd, size_t n, long long& start, long long& end)
{
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at < static_cast<off_t>(n)) {
        start = end = -1;
        return;
    }
    const long long from = at - static_cast<off_t>(n);
    if (start < 0 || end != from) start = from;
    end = at;
}

// Takes back this append's last run of bytes [start, end) while it still is the file's end: a line
// another writer appended after it stays, and so does any byte before it.
void TakeBackAppended(int fd, long long start, long long end)
{
    if (start < 0 || end <= start) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size != end) return;
    if (ftruncate(fd, static_cast<off_t>(start)) != 0) {
        // the part written stays: nothing more can be done about it here
    }
}

// The line break a line append puts before its own bytes so that they start a line of their own:
// none when the file is empty or ends with a line break, "\n" after a cut "\r", else the break its
// own lines use. A writer killed mid-line leaves its cut part at the end, and the next confirmed
// line must not be joined onto it. The file at `fd` is open for appending only: its last byte is
// read through a second descriptor (none where it may not be read: then nothing is put before).
std::string_view AppendLineBreakBefore(int fd, std::string_view bytes)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int rd = open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (rd < 0) return {};
    char last = '\n';
    struct stat rs {};
    const bool same = fstat(rd, &rs) == 0 && rs.st_dev == st.st_dev && rs.st_ino == st.st_ino;
    const bool read = same && pread(rd, &last, 1, st.st_size - 1) == 1;
    close(rd);
    if (!read || last == '\n') return {};
    if (last == '\r') return "\n";
    return bytes.find("\r\n") != std::string_view::npos ? std::string_view("\r\n") : std::string_view("\n");
}

} // namespace mv_newfile_detail

TAppendFile::TAppendFile(std::string fileName, unsigned mode) : FName(std::move(fileName))
{
    FFd = OpenAppendFile(FName, mode, &FError);
    if (FFd < 0) {
        FErrno = errno;
        FFailed = true;
    }
}

TAppendFile::~TAppendFile() { Discard(); }

void TAppendFile::Fail(std::string_view what, int err)
{
    if (!FFailed || FError.empty()) {
        FErrno = err;
        FError = fmt::format("{} {}: {}", what, FName, std::strerror(err));
        NoteWriteFailureAt(err, FName);
    }
    FFailed = true;
}

bool TAppendFile::Write(std::string_view bytes)
{
    if (FFd < 0 || FFailed) return false;
    // held from the first byte to the close: the bytes of one append stand together
    if (!FHeld) {
        const auto hold = mv_newfile_detail::HoldForAppend(FFd);
        if (hold == mv_newfile_detail::TAppendHold::Busy) {
            // another append holds the file past the wait: refused, nothing of this one written
            Fail("Cannot append to", EBUSY);
            return false;
        }
        FHeld = hold == mv_newfile_detail::TAppendHold::Held ? 1 : -1;
        // a cut line a killed appender left at the end gets its break first (taken back with the rest)
        const std::string_view head = mv_newfile_detail::AppendLineBreakBefore(FFd, bytes);
        if (!head.empty() && !WriteRun(head)) return false;
    }
    return WriteRun(bytes);
}

bool TAppendFile::WriteRun(std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = mv_newfile_detail::DoorWrite(FFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail("Cannot append to", n == 0 ? EIO : errno);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
        mv_newfile_detail::NoteAppended(FFd, static_cast<size_t>(n), FRunStart, FRunEnd);
    }
    return true;
}

bool TAppendFile::Commit()
{
    if (FFd < 0) return false;
    if (FFailed) {
        Discard();
        return false;
    }
    const int fd = FFd;
    FFd = -1;
    if (close(fd) != 0) {  // (the lock goes with the descriptor)
        Fail("Cannot append to", errno);
        return false;
    }
    return true;
}

void TAppendFile::Discard()
{
    if (FFd < 0) return;
    // What this append added goes again, and only that.
    mv_newfile_detail::TakeBackAppended(FFd, FRunStart, FRunEnd);
    FRunStart = FRunEnd = -1;
    close(FFd);
    FFd = -1;
}

int OpenAppendFile(const std::string& fileName, unsigned mode, std::string* err)
{
    int fd = mv_newfile_detail::KeepRegular(open(
        fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
        static_cast<mode_t>(mode)));
    // A second name is a file someone else may have meant (a hard link planted at the log's name):
    // the program's own files that grow have one name only.
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink > 1) {
        close(fd);
        fd = -1;
        errno = EMLINK;
    }
    if (fd < 0 && err) {
        const int e = errno;
        *err = fmt::format("Cannot append to {}: {}", fileName,
                           e == EINVAL   ? "not a regular file"
                           : e == EMLINK ? "the file has another name too (a hard link)"
                                         : std::strerror(e));
        errno = e;
    }
    return fd;
}

bool AppendWholeFd(int fd, std::string_view bytes)
{
    const auto hold = mv_newfile_detail::HoldForAppend(fd);
    if (hold == mv_newfile_detail::TAppendHold::Busy) {
        errno = EBUSY;
        return false;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    int e = 0;
    long long runStart = -1, runEnd = -1;
    while (left > 0) {
        const ssize_t n = mv_newfile_detail::DoorWrite(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            e = n == 0 ? EIO : errno;
            mv_newfile_detail::TakeBackAppended(fd, runStart, runEnd);
            ok = false;
            break;
        }
        mv_newfile_detail::NoteAppended(fd, static_cast<size_t>(n), runStart, runEnd);
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (hold == mv_newfile_detail::TAppendHold::Held) mv_newfile_detail::LetGoOfAppend(fd);
    if (!ok) errno = e;
    return ok;
}

bool AppendFileBytes(const std::string& fileName, std::string_view bytes, unsigned mode, std::string* err, int* errNo)
{
    TAppendFile f(fileName, mode);
    const bool ok = f.Write(bytes) && f.Commit();
    if (err) *err = ok ? std::string() : f.Error();
    if (errNo) *errNo = ok ? 0 : f.ErrorCode();
    return ok;
}

} // namespace mv
