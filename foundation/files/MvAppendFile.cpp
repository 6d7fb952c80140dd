// Files that grow: appends that land whole or are taken back.
#include "MvAppendFile.h"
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

// Holds the file at `fd` for one append: other appenders of the doors (threads and processes) wait,
// so that what a failed append takes back is its own bytes only. Waited for a bounded time: a lock
// a stranger holds never stops a log; the append then goes on unheld and takes back only what
// provably follows nobody's bytes.
bool HoldForAppend(int fd)
{
    for (int tries = 0; tries < 3000; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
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
    }
    FFailed = true;
}

bool TAppendFile::Write(std::string_view bytes)
{
    if (FFd < 0 || FFailed) return false;
    // held from the first byte to the close: the bytes of one append stand together
    if (!FHeld) FHeld = mv_newfile_detail::HoldForAppend(FFd) ? 1 : -1;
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
    const bool held = mv_newfile_detail::HoldForAppend(fd);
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
    if (held) flock(fd, LOCK_UN);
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
