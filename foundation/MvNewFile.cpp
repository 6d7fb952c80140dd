#include "MvNewFile.h"

#include <fmt/format.h>

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace mv {

namespace mv_newfile_detail {

// Eight random hexadecimal digits: a name nobody can plant in advance.
std::string RandomTag()
{
    uint32_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        static uint32_t counter = 0;
        r = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr)) ^ ++counter;
    }
    return fmt::format("{:08x}", r);
}

// An open descriptor that is a regular file stays; anything else is closed (EINVAL).
int KeepRegular(int fd)
{
    if (fd < 0) return fd;
    struct stat st {};
    const bool statOk = fstat(fd, &st) == 0;
    if (!statOk || !S_ISREG(st.st_mode)) {
        const int e = statOk ? EINVAL : errno;
        close(fd);
        errno = e;
        return -1;
    }
    // reads block again where the file allows it (a regular file never waits anyway)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The program's own mark in the names of its new files: "<base>.mvtmp-<eight hexadecimal digits>".
// A user's file of another shape ("<base>.<hex>.tmp" too) is never taken for one of them.
constexpr std::string_view CTempMark = ".mvtmp-";

std::string TempNameOf(const std::string& target) { return target + std::string(CTempMark) + RandomTag(); }

// A temporary file of `base` by its name.
bool IsTempOf(std::string_view name, std::string_view base)
{
    if (name.size() != base.size() + CTempMark.size() + 8 || !name.starts_with(base) ||
        name.substr(base.size(), CTempMark.size()) != CTempMark)
        return false;
    for (char c : name.substr(base.size() + CTempMark.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Removes the temporary files of `target` that writers killed midway left: regular files of the
// program's own name shape (never followed when they are links) that no live writer holds locked and
// that nobody wrote to for CStaleTempSec. What is unlinked is the file checked through its
// descriptor: it is first renamed to a fresh private name of the same shape and unlinked there only
// when that name still holds the same device and inode; a swap in between is renamed back.
void RemoveStaleTemps(const std::string& target, const std::string& own)
{
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string ownName = own.substr(own.rfind('/') == std::string::npos ? 0 : own.rfind('/') + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const int dfd = dirfd(d);
    const time_t now = time(nullptr);
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (IsTempOf(e->d_name, base) && e->d_name != ownName) names.emplace_back(e->d_name);
    for (const std::string& name : names) {
        const int fd = openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {}, again {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= CStaleTempSec &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const std::string priv = base + std::string(CTempMark) + RandomTag();
            if (renameat2(dfd, name.c_str(), dfd, priv.c_str(), RENAME_NOREPLACE) == 0) {
                if (fstatat(dfd, priv.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_dev == st.st_dev &&
                    again.st_ino == st.st_ino)
                    unlinkat(dfd, priv.c_str(), 0);
                else
                    renameat2(dfd, priv.c_str(), dfd, name.c_str(), RENAME_NOREPLACE);
            }
        }
        close(fd);
    }
    closedir(d);
}

} // namespace mv_newfile_detail

TNewFile::TNewFile(std::string target, unsigned mode) : FTarget(std::move(target))
{
    for (int attempt = 0; attempt < 16 && FFd < 0; ++attempt) {
        FTemp = mv_newfile_detail::TempNameOf(FTarget);
        FFd = open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (FFd < 0 && errno != EEXIST) break;
    }
    // held while it is written: a writer's file in use is never taken for a stale one
    if (FFd >= 0) flock(FFd, LOCK_EX | LOCK_NB);
    if (FFd < 0) {
        Fail("Cannot create");
        FTemp.clear();
    }
}

TNewFile::~TNewFile() { Discard(); }

void TNewFile::Fail(std::string_view what)
{
    FFailed = true;
    if (FError.empty()) FError = fmt::format("{} {}: {}", what, FTemp.empty() ? FTarget : FTemp, std::strerror(errno));
}

bool TNewFile::Write(const void* data, size_t size)
{
    if (FFd < 0 || FFailed) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(FFd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            Fail("Cannot write");
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        FWritten += static_cast<size_t>(n);
    }
    if (FWritten - FStarted >= CNewFileWritebackStep) {
        // only started, never waited for; a failure shows in Commit's flush
        sync_file_range(FFd, static_cast<off_t>(FStarted), static_cast<off_t>(FWritten - FStarted),
                        SYNC_FILE_RANGE_WRITE);
        FStarted = FWritten;
    }
    return true;
}

bool TNewFile::WriteFrom(int fd)
{
    std::string buf(size_t(1) << 20, '\0');
    for (;;) {
        if (FFd < 0 || FFailed) return false;
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Fail("Cannot read the source of");
            return false;
        }
        if (n == 0) return true;
        if (!Write(buf.data(), static_cast<size_t>(n))) return false;
    }
}

bool TNewFile::Commit() { return Finish(true); }

bool TNewFile::CommitNew() { return Finish(false); }

// Renames the new file to the target where nothing stands there (a file system without the
// no-replace rename: a second name made by link, which never replaces either).
static bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

bool TNewFile::Finish(bool replace)
{
    if (FFd < 0 || FFailed) {
        Discard();
        return false;
    }
    if (fsync(FFd) != 0) Fail("Cannot write");
    if (close(FFd) != 0) Fail("Cannot write");
    FFd = -1;
    if (!FFailed && !(replace ? std::rename(FTemp.c_str(), FTarget.c_str()) == 0 : RenameNoReplace(FTemp, FTarget)))
        Fail(replace ? "Cannot replace " + FTarget + " by" : "Cannot create " + FTarget + " from");
    if (FFailed) {
        const int e = errno;
        Discard();
        errno = e;
        return false;
    }
    mv_newfile_detail::RemoveStaleTemps(FTarget, FTemp);
    FTemp.clear();
    return true;
}

void TNewFile::Discard()
{
    if (FFd >= 0) close(FFd);
    FFd = -1;
    if (!FTemp.empty()) unlink(FTemp.c_str());
    FTemp.clear();
}

bool ReplaceFileBytes(const std::string& target, std::string_view bytes, unsigned mode, std::string* err)
{
    TNewFile f(target, mode);
    const bool ok = f.Write(bytes) && f.Commit();
    if (err) *err = ok ? std::string() : f.Error();
    return ok;
}

int OpenRegularFileRead(const std::string& fileName)
{
    return mv_newfile_detail::KeepRegular(
        open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

int OpenAppendFile(const std::string& fileName, unsigned mode, std::string* err)
{
    const int fd = mv_newfile_detail::KeepRegular(open(
        fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
        static_cast<mode_t>(mode)));
    if (fd < 0 && err) {
        const int e = errno;
        *err = fmt::format("Cannot append to {}: {}", fileName,
                           e == EINVAL ? "not a regular file" : std::strerror(e));
        errno = e;
    }
    return fd;
}

bool WriteAllFd(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool AppendFileBytes(const std::string& fileName, std::string_view bytes, unsigned mode, std::string* err)
{
    const int fd = OpenAppendFile(fileName, mode, err);
    if (fd < 0) return false;
    const bool ok = WriteAllFd(fd, bytes);
    const int e = errno;
    const bool closed = close(fd) == 0;
    if ((!ok || !closed) && err) *err = fmt::format("Cannot append to {}: {}", fileName, std::strerror(ok ? errno : e));
    return ok && closed;
}

bool CopyToNewFile(const std::string& source, const std::string& target, unsigned mode, std::string* err)
{
    // the source is only read: a link there is followed (a file the user chose may be one)
    const int in = mv_newfile_detail::KeepRegular(
        open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in < 0) {
        if (err)
            *err = fmt::format("Cannot read {}: {}", source, errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    TNewFile f(target, mode);
    const bool ok = f.WriteFrom(in) && f.Commit();
    close(in);
    if (err) *err = ok ? std::string() : f.Error();
    return ok;
}

bool ReadRegularFile(const std::string& fileName, std::string& out, size_t maxSize)
{
    out.clear();
    const int fd = OpenRegularFileRead(fileName);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > maxSize) {
        close(fd);
        errno = EFBIG;
        return false;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + static_cast<size_t>(n) > maxSize) {
            const int e = n < 0 ? errno : EFBIG;
            close(fd);
            out.clear();
            errno = e;
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

TLockFile::TLockFile(const std::string& fileName)
{
    FFd = mv_newfile_detail::KeepRegular(
        open(fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (FFd >= 0) {
        int r;
        while ((r = flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            const int e = errno;
            close(FFd);
            FFd = -1;
            errno = e;
        }
    }
    if (FFd < 0) FError = fmt::format("Cannot lock {}: {}", fileName, std::strerror(errno));
}

TLockFile::~TLockFile()
{
    if (FFd >= 0) close(FFd);  // releases the lock
}

} // namespace mv
