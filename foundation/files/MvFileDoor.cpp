// What every door of the files shares: random tags and the program's own marks of its files, the
// writes within a test's room, names split and checked, folders read, and the plain opening doors
// (reading, folders, modes, locks).
#include "MvFileDoorDetail.h"
#include "MvFailureCause.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <pthread.h>
#include <sys/random.h>
#include <algorithm>
#include <ctime>
#include <iterator>

namespace mv {

namespace mv_newfile_detail {

// Random numbers fetched from the system many at a time (a download of 1,000 files made one
// system call per file for its four bytes). A forked child starts afresh: it never hands out the
// parent's numbers.
std::atomic<uint32_t> GRandomForks{0};

uint32_t RandomWord()
{
    struct TStock {
        uint32_t Words[64];
        size_t Left = 0;
        uint32_t Forks = 0;
    };
    thread_local TStock stock;
    static const bool atFork = [] {
        pthread_atfork(nullptr, nullptr, [] { GRandomForks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)atFork;
    const uint32_t forks = GRandomForks.load(std::memory_order_relaxed);
    if (stock.Forks != forks) {
        stock.Left = 0;
        stock.Forks = forks;
    }
    if (stock.Left == 0 && getrandom(stock.Words, sizeof stock.Words, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof stock.Words))
        stock.Left = std::size(stock.Words);
    if (stock.Left > 0) {
        const uint32_t r = stock.Words[--stock.Left];
        stock.Words[stock.Left] = 0;  // a word handed out is not kept
        return r;
    }
    static std::atomic<uint32_t> counter{0};
    return static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr)) ^ ++counter;
}

// Eight random hexadecimal digits: a name nobody can plant in advance.
std::string RandomTag() { return fmt::format("{:08x}", RandomWord()); }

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

std::string NameTag(std::string_view base)
{
    uint32_t h = 2166136261u;  // FNV-1a: the same for every process and build
    for (const char c : base) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return fmt::format("{:08x}", h);
}

bool LowerHex(std::string_view s)
{
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The mark the program gives a file or folder of its own once it stands in a folder: eight
// hexadecimal digits of its name's kind ("<shape>-<tag or process>") bound to the very file (its
// inode and owner). A user's file, or a copy of one of the program's, never carries it by chance:
// the removal of killed writers' files takes nothing without it, whatever its name looks like.
std::string OwnMark(std::string_view kind, const struct stat& st)
{
    uint64_t h = 0x6d76'6f77'6e6d'61ffull;
    const auto mix = [&h](const void* data, size_t size) {
        const auto* c = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) h = (h ^ c[i]) * 1099511628211ull;
    };
    mix(kind.data(), kind.size());
    const uint64_t ino = st.st_ino;
    const uint32_t uid = st.st_uid;
    mix(&ino, sizeof ino);
    mix(&uid, sizeof uid);
    h ^= h >> 31;
    h *= 0x9e37'79b9'7f4a'7c15ull;
    h ^= h >> 29;
    return fmt::format("{:08x}", static_cast<uint32_t>(h ^ (h >> 32)));
}

// True when `name` ("<kind>-<8 hex>") carries the mark of the file `st` tells of, of this user.
bool HasOwnMark(std::string_view name, const struct stat& st)
{
    const size_t dash = name.rfind('-');
    return dash != std::string_view::npos && name.size() == dash + 9 && st.st_uid == geteuid() &&
           name.substr(dash + 1) == OwnMark(name.substr(0, dash), st);
}

// Gives the file or folder `from` in the folder `dirFd` (`st` tells of it) its own marked name
// "<kind>-<mark>"; the name in `to`. False with errno set when that name is taken (by a stranger's
// file: the caller starts again with a new file) or the rename fails.
bool GiveOwnName(int dirFd, const std::string& from, std::string_view kind, const struct stat& st, std::string& to)
{
    to = std::string(kind) + "-" + OwnMark(kind, st);
    if (renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // a file system without the no-replace rename
    if (S_ISDIR(st.st_mode)) {
        struct stat there {};
        if (fstatat(dirFd, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return false;
        }
        return renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0;
    }
    if (linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return false;
    unlinkat(dirFd, from.c_str(), 0);
    return true;
}

// A temporary file of `base` by its name (its mark is checked on the file itself).
bool IsTempOf(std::string_view name, std::string_view base)
{
    if (base.empty()) return false;
    return name.size() == CTempNameLen && name.starts_with(CTempMark) &&
           name.substr(CTempMark.size(), 8) == NameTag(base) && name[CTempMark.size() + 8] == '-' &&
           LowerHex(name.substr(CTempMark.size() + 9));
}

void (*gBeforeStaleUnlink)(int dirFd, const char* name) = nullptr;
void (*gBeforeRename)(const char* from, const char* to) = nullptr;
void (*gBeforeFlush)(const char* temp) = nullptr;
void (*gBeforeMarking)(const char* folder) = nullptr;

std::atomic<long long> gDoorRoom{-1};

// One write of a door, within the room a test left (see gDoorRoom).
ssize_t DoorWrite(int fd, const void* data, size_t size)
{
    const long long room = gDoorRoom.load(std::memory_order_relaxed);
    if (room < 0) return ::write(fd, data, size);
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = ::write(fd, data, std::min<size_t>(size, static_cast<size_t>(room)));
    if (n > 0) gDoorRoom.fetch_sub(n, std::memory_order_relaxed);
    return n;
}

// A name of the folder itself: no separator, not "." or "..", not empty.
bool PlainName(std::string_view n)
{
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos && n.find('\0') == std::string_view::npos;
}

// Splits a path into its folder (with its "/", or "" for the current one) and its name.
std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Unlinks `name` in `dfd` while it is the file `st` tells of.
void UnlinkIfSame(int dfd, const std::string& name, const struct stat& st)
{
    struct stat there {};
    if (fstatat(dfd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino)
        unlinkat(dfd, name.c_str(), 0);
}

std::vector<std::string> FolderNames(int dfd)
{
    std::vector<std::string> names;
    const int fd = dup(dfd);
    if (fd < 0) return names;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return names;
    }
    rewinddir(d);
    while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    return names;
}

// The name as the system must see it for O_NOFOLLOW to hold: without a trailing "/" (with one,
// a link at the last part is followed).
std::string WithoutTrailingSlash(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace mv_newfile_detail

int OpenRegularFileRead(const std::string& fileName)
{
    // a file a killed writer left half changed in place: its old bytes back first
    if (const int old = mv_newfile_detail::OldBytesFd(fileName); old != -2) return old;
    return mv_newfile_detail::KeepRegular(
        open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

int OpenFolderNoFollow(const std::string& folder)
{
    return open(mv_newfile_detail::WithoutTrailingSlash(folder).c_str(),
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool SetModeNoFollow(const std::string& path, unsigned mode)
{
    const std::string p = mv_newfile_detail::WithoutTrailingSlash(path);
    struct stat st {};
    int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        const bool ok = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
        const int r = ok ? fchmod(fd, static_cast<mode_t>(mode)) : -1;
        const int e = ok ? errno : EINVAL;
        close(fd);
        errno = e;
        return r == 0;
    }
    // Nobody may read it, or it is a socket: the descriptor only names it; the change is made
    // through the process's own view of that descriptor, never through a link.
    if (errno != EACCES && errno != ENXIO) return false;
    fd = open(p.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
        close(fd);
        errno = ELOOP;
        return false;
    }
    const int r = chmod(fmt::format("/proc/self/fd/{}", fd).c_str(), static_cast<mode_t>(mode));
    const int e = errno;
    close(fd);
    errno = e;
    return r == 0;
}

bool WriteAllFd(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = mv_newfile_detail::DoorWrite(fd, p, left);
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
    // in the user's words, as every write's failure: a disk without free file slots is named so
    if (FFd < 0) {
        FErrorCode = errno;
        NoteWriteFailureAt(FErrorCode, fileName);
        FError = fmt::format("Die Sperrdatei {} kann nicht angelegt oder gesperrt werden: {}.", fileName,
                             WriteFailureCauseAt(FErrorCode, fileName));
    }
}

TLockFile::~TLockFile()
{
    if (FFd >= 0) close(FFd);  // releases the lock
}

} // namespace mv
