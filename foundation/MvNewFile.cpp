#include "MvNewFile.h"

#include <fmt/format.h>

#include <cerrno>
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

} // namespace mv_newfile_detail

TNewFile::TNewFile(std::string target, unsigned mode) : FTarget(std::move(target))
{
    for (int attempt = 0; attempt < 16 && FFd < 0; ++attempt) {
        FTemp = FTarget + "." + mv_newfile_detail::RandomTag() + ".tmp";
        FFd = open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (FFd < 0 && errno != EEXIST) break;
    }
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
