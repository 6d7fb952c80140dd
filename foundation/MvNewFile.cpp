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

// A temporary file of `base`: "<base>.<eight hexadecimal digits>.tmp".
bool IsTempOf(std::string_view name, std::string_view base)
{
    constexpr std::string_view ext = ".tmp";
    if (name.size() != base.size() + 1 + 8 + ext.size() || !name.starts_with(base) || name[base.size()] != '.' ||
        !name.ends_with(ext))
        return false;
    for (char c : name.substr(base.size() + 1, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Removes the temporary files of `target` that writers killed midway left: regular files of the
// target's pattern (never followed when they are links) that no live writer holds locked and that
// nobody wrote to for CStaleTempSec.
void RemoveStaleTemps(const std::string& target, const std::string& own)
{
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string ownName = own.substr(own.rfind('/') == std::string::npos ? 0 : own.rfind('/') + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const time_t now = time(nullptr);
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (!IsTempOf(name, base) || name == ownName) continue;
        const int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {}, again {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= CStaleTempSec &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dirfd(d), e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
            again.st_dev == st.st_dev && again.st_ino == st.st_ino)
            unlinkat(dirfd(d), e->d_name, 0);
        close(fd);
    }
    closedir(d);
}

} // namespace mv_newfile_detail

TNewFile::TNewFile(std::string target, unsigned mode) : FTarget(std::move(target))
{
    for (int attempt = 0; attempt < 16 && FFd < 0; ++attempt) {
        FTemp = FTarget + "." + mv_newfile_detail::RandomTag() + ".tmp";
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

bool TNewFile::Commit()
{
    if (FFd < 0 || FFailed) {
        Discard();
        return false;
    }
    if (fsync(FFd) != 0) Fail("Cannot write");
    if (close(FFd) != 0) Fail("Cannot write");
    FFd = -1;
    if (!FFailed && std::rename(FTemp.c_str(), FTarget.c_str()) != 0) Fail("Cannot replace " + FTarget + " by");
    if (FFailed) {
        Discard();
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
