// Files changed in place (where a new file could not keep their owner or group): a sealed copy of
// the old bytes is on disk beside the file before its first byte changes and goes after its last is
// on disk; whoever uses the file next puts the old bytes back where a writer was killed or failed
// between. So the file is its old or its new bytes, whole, after any kill and any failure, also on a
// copy-on-write disk that refuses an overwrite when full.
#include "MvFileDoorDetail.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <vector>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mv {

namespace mv_newfile_detail {

void (*gBeforeInPlaceWrite)(const char* step) = nullptr;
std::atomic<bool> gOverwriteTakesRoom{false};
std::atomic<int> gInPlaceWaitMs{10000};

namespace {

// The copy's text: a head, then the changed file's name, its inode, its old size and digest and
// the new size and digest (each ended by a zero byte), then the old bytes as they stood.
constexpr std::string_view CInPlaceHead = "mvold 1\n";
constexpr size_t CInPlacePiece = size_t(1) << 16;
constexpr size_t CInPlaceMaxOld = size_t(1) << 30;

struct TInPlaceCopy {
    std::string Target, OldDigest, NewDigest, Old;
    uint64_t Ino = 0, OldSize = 0, NewSize = 0;
};

void InPlaceStep(const char* step)
{
    if (gBeforeInPlaceWrite) gBeforeInPlaceWrite(step);
}

std::string InPlaceCopyName(const std::string& base) { return std::string(CInPlaceMark) + NameTag(base); }

std::string InPlaceCopyText(const TInPlaceCopy& c)
{
    std::string text(CInPlaceHead);
    for (const std::string& f : {c.Target, std::to_string(c.Ino), std::to_string(c.OldSize), c.OldDigest,
                                 std::to_string(c.NewSize), c.NewDigest})
        text += f + '\0';
    return text + c.Old;
}

bool InPlaceNumber(const std::string& s, uint64_t& v)
{
    if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::stoull(s);
    return true;
}

// Reads a copy; false when it is none of the program's or its old bytes are not those it was made
// of (a damaged copy is never written into the file).
bool ParseInPlaceCopy(const std::string& text, TInPlaceCopy& c)
{
    if (!text.starts_with(CInPlaceHead)) return false;
    std::string f[6];
    size_t at = CInPlaceHead.size();
    for (std::string& field : f) {
        const size_t end = text.find('\0', at);
        if (end == std::string::npos || end - at > 4096) return false;
        field = text.substr(at, end - at);
        at = end + 1;
    }
    c.Target = f[0];
    c.OldDigest = f[3];
    c.NewDigest = f[5];
    c.Old = text.substr(at);
    return PlainName(c.Target) && InPlaceNumber(f[1], c.Ino) && InPlaceNumber(f[2], c.OldSize) &&
           InPlaceNumber(f[4], c.NewSize) && c.Old.size() == c.OldSize && ContentDigest(c.Old) == c.OldDigest;
}

// The whole file open at `fd`, read from its start; false with errno set.
bool InPlaceReadAll(int fd, std::string& out, size_t maxSize)
{
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.size() + static_cast<size_t>(n) > maxSize) {
            errno = EFBIG;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

// Writes `bytes` over the file open at `fd` from its start, cuts it there and flushes it; false with
// errno set. `fresh`: the pieces are writes of the doors (a test's room applies); otherwise they
// are the old bytes written where they stood, which take no more room unless the disk writes every
// overwrite anew (gOverwriteTakesRoom).
bool InPlaceOverwrite(int fd, std::string_view bytes, bool fresh)
{
    const bool room = fresh || gOverwriteTakesRoom.load();
    for (size_t at = 0; at < bytes.size(); at += CInPlacePiece) {
        InPlaceStep("restore");
        const std::string_view piece = bytes.substr(at, CInPlacePiece);
        if (lseek(fd, static_cast<off_t>(at), SEEK_SET) != static_cast<off_t>(at)) return false;
        if (room) {
            if (!WriteAllFd(fd, piece)) return false;
            continue;
        }
        for (size_t done = 0; done < piece.size();) {
            const ssize_t n = write(fd, piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return false;
            }
            done += static_cast<size_t>(n);
        }
    }
    if (bytes.empty()) InPlaceStep("restore");
    return ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// Puts the old bytes back into the file open at `fd`; where the disk refuses the overwrite (full,
// copy-on-write), the file is emptied first, which frees its room, and written anew.
bool InPlacePutBack(int fd, std::string_view old)
{
    if (InPlaceOverwrite(fd, old, false)) return true;
    const int e = errno;
    InPlaceStep("restore");
    if (ftruncate(fd, 0) == 0 && fsync(fd) == 0 && InPlaceOverwrite(fd, old, true)) return true;
    errno = e;
    return false;
}

// Waits (a bounded time) for the copy open at `fd` to be free of its writer and takes it; false
// with errno EBUSY when its writer did not finish in time.
bool InPlaceTake(int fd)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(gInPlaceWaitMs.load());
    int pause = 1;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;  // a file system without locks: nobody holds it
        if (std::chrono::steady_clock::now() >= until) {
            errno = EBUSY;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 20);
    }
}

// Whether the copy `cs` tells of may be written into the file `ts` tells of: its owner could write
// that file itself (the user, root, the file's owner, a member of its group where the group may
// write it, anybody where others may). A copy anybody else made is never written into a file.
bool InPlaceCopyTrusted(const struct stat& cs, const struct stat& ts)
{
    if (cs.st_uid == geteuid() || cs.st_uid == 0 || (ts.st_mode & S_IWOTH)) return true;
    if (cs.st_uid == ts.st_uid) return (ts.st_mode & S_IWUSR) != 0;
    if (!(ts.st_mode & S_IWGRP)) return false;
    std::string buf(16384, '\0');
    struct passwd pw {}, *found = nullptr;
    if (getpwuid_r(cs.st_uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return false;
    std::vector<gid_t> groups(256);
    int n = static_cast<int>(groups.size());
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) return false;
    return std::find(groups.begin(), groups.begin() + n, ts.st_gid) != groups.begin() + n;
}

// Rolls back what the copy `copyName` in `dfd` tells of, once its writer is gone: its file's old
// bytes put back unless the file is whole (its old or its new bytes, or another file since), the
// copy then gone. True when nothing is left to do (also: no copy of the program's there); false with
// errno set, the copy kept, its old bytes in `old` where it could be read.
bool RestoreInPlaceAt(int dfd, const std::string& copyName, std::optional<std::string>* old)
{
    const int cfd = openat(dfd, copyName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (cfd < 0) return true;  // none, or none this user may read: nothing to roll back
    struct stat cs {}, now {};
    const auto done = [&](bool ok, int e) {
        close(cfd);
        errno = e;
        return ok;
    };
    if (fstat(cfd, &cs) != 0 || !S_ISREG(cs.st_mode)) return done(true, 0);
    if (!InPlaceTake(cfd)) return done(false, EBUSY);
    // its writer finished meanwhile: the copy is gone
    if (fstatat(dfd, copyName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != cs.st_ino || now.st_dev != cs.st_dev)
        return done(true, 0);
    std::string text;
    TInPlaceCopy c;
    if (!InPlaceReadAll(cfd, text, CInPlaceMaxOld + 65536) || !ParseInPlaceCopy(text, c)) return done(false, EIO);
    text.clear();
    if (old) *old = c.Old;
    int tfd = openat(dfd, c.Target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat ts {};
    if (tfd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // a reader who may not write it: a whole file is read as it is (the copy stays for a writer)
        const int e = errno;
        tfd = openat(dfd, c.Target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        uint64_t size = 0;
        std::string digest;
        // (a copy whose owner could not write the file, or of another file since, is none of it)
        const bool whole = tfd < 0 || fstat(tfd, &ts) != 0 || !S_ISREG(ts.st_mode) || ts.st_ino != c.Ino ||
                           !InPlaceCopyTrusted(cs, ts) ||
                           (FileDigest(tfd, size, digest) && ((size == c.NewSize && digest == c.NewDigest) ||
                                                              (size == c.OldSize && digest == c.OldDigest)));
        if (tfd >= 0) close(tfd);
        if (whole && old) old->reset();
        return done(whole, e);
    }
    if (tfd < 0 && errno != ENOENT && errno != ELOOP) return done(false, errno);
    if (tfd >= 0 && fstat(tfd, &ts) != 0) {
        const int e = errno;
        close(tfd);
        return done(false, e);
    }
    // a copy whose owner could not write the file itself is none of the file's
    if (tfd >= 0 && S_ISREG(ts.st_mode) && !InPlaceCopyTrusted(cs, ts)) {
        close(tfd);
        if (old) old->reset();
        return done(true, 0);
    }
    // the file gone, or another file (a link, a new file renamed there) at its name since: the copy
    // is of a file that no longer stands there
    bool whole = tfd < 0 || !S_ISREG(ts.st_mode) || ts.st_ino != c.Ino;
    if (!whole) {
        uint64_t size = 0;
        std::string digest;
        whole = FileDigest(tfd, size, digest) &&
                ((size == c.NewSize && digest == c.NewDigest) || (size == c.OldSize && digest == c.OldDigest));
        if (!whole && !InPlacePutBack(tfd, c.Old)) {
            const int e = errno;
            close(tfd);
            return done(false, e);
        }
    }
    if (tfd >= 0) close(tfd);
    UnlinkIfSame(dfd, copyName, cs);
    if (old) old->reset();
    return done(true, 0);
}

// The folder open, and the copy's name, of the regular file at `place`.
int InPlaceFolder(const std::string& place, std::string& copyName, std::string& base)
{
    const auto [dir, name] = SplitPath(place);
    base = name;
    copyName = InPlaceCopyName(name);
    return open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

bool RestoreInPlace(const std::string& place, std::optional<std::string>* old)
{
    const auto [dir, name] = SplitPath(place);
    if (!PlainName(name)) return true;
    // (one look when there is nothing to do: every reading of a file asks)
    struct stat st {};
    if (fstatat(AT_FDCWD, (dir + InPlaceCopyName(name)).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    std::string copyName, base;
    const int dfd = InPlaceFolder(place, copyName, base);
    if (dfd < 0) return true;
    const bool ok = RestoreInPlaceAt(dfd, copyName, old);
    const int e = errno;
    close(dfd);
    errno = e;
    return ok;
}

bool ChangeInPlace(const std::string& place, const struct stat& t, const std::string& temp, bool force)
{
    (void)force;  // the copy goes only once the new bytes are on disk, whoever asked for no flush
    std::string copyName, base;
    const int dfd = InPlaceFolder(place, copyName, base);
    if (dfd < 0) return false;
    int out = -1, in = -1, cfd = -1;
    std::string copyPath;
    const auto finish = [&](bool ok, int e) {
        if (cfd >= 0) close(cfd);
        if (out >= 0) close(out);
        if (in >= 0) close(in);
        close(dfd);
        errno = e;
        return ok;
    };
    out = open(place.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (out < 0) return finish(false, errno);
    struct stat now {}, fresh {};
    if (fstat(out, &now) != 0 || now.st_dev != t.st_dev || now.st_ino != t.st_ino) return finish(false, EBUSY);
    in = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    TInPlaceCopy c;
    c.Target = base;
    c.Ino = now.st_ino;
    if (in < 0 || fstat(in, &fresh) != 0 || !FileDigest(in, c.NewSize, c.NewDigest)) return finish(false, errno == 0 ? EIO : errno);
    // The copy is made of the bytes that stand once every earlier writer is done, and named only
    // where no other writer's copy stands: a second writer in place waits for the first. A round
    // lost to another live writer (its copy named first, or its change ending under the reading) is
    // its turn and waited out, however many writers take theirs meanwhile: a writer that polls for
    // the copy's lock loses most rounds to one saving again and again. Only rounds in which the
    // same copy stays (one no waiting removes) end it.
    struct stat lostTo {};
    int stillRounds = 0;
    for (;;) {
        if (!RestoreInPlaceAt(dfd, copyName, nullptr)) return finish(false, errno);
        if (stillRounds == 8) return finish(false, EEXIST);
        if (!InPlaceReadAll(out, c.Old, CInPlaceMaxOld)) return finish(false, errno);
        c.OldSize = c.Old.size();
        c.OldDigest = ContentDigest(c.Old);
        InPlaceStep("copy");
        cfd = CreateMarkedFile(SplitPath(place).first, std::string(CTempMark) + NameTag(base), 0600, copyPath,
                               InPlaceCopyText(c));
        if (cfd < 0) return finish(false, errno);
        // readable by whoever may read the file: a member of its group who uses it next rolls it
        // back, a reader who may not write it reads its old bytes
        if (fchown(cfd, static_cast<uid_t>(-1), now.st_gid) == 0) (void)fchmod(cfd, now.st_mode & 0644);
        InPlaceStep("name");
        const std::string born = SplitPath(copyPath).second;
        int r = renameat2(dfd, born.c_str(), dfd, copyName.c_str(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS) && linkat(dfd, born.c_str(), dfd, copyName.c_str(), 0) == 0) {
            unlinkat(dfd, born.c_str(), 0);
            r = 0;
        }
        if (r != 0) {
            const int e = errno;
            unlinkat(dfd, born.c_str(), 0);
            close(cfd);
            cfd = -1;
            if (e != EEXIST) return finish(false, e);
            struct stat other {};
            // a copy made again may get the inode number of the one before (ext4 gives freed ones
            // out again at once): its change time tells it apart
            if (fstatat(dfd, copyName.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 || other.st_ino != lostTo.st_ino ||
                other.st_dev != lostTo.st_dev || other.st_ctim.tv_sec != lostTo.st_ctim.tv_sec ||
                other.st_ctim.tv_nsec != lostTo.st_ctim.tv_nsec) {
                lostTo = other;
                stillRounds = 0;
            } else {
                ++stillRounds;
            }
            continue;
        }
        // the copy's name on disk before the first byte changes
        if (fsync(dfd) != 0) {
            const int e = errno;
            struct stat cs {};
            if (fstat(cfd, &cs) == 0) UnlinkIfSame(dfd, copyName, cs);
            return finish(false, e);
        }
        // another writer may have changed the file between the reading and the naming: copied anew
        std::string again;
        if (InPlaceReadAll(out, again, CInPlaceMaxOld) && again == c.Old) break;
        struct stat cs {};
        if (fstat(cfd, &cs) == 0) UnlinkIfSame(dfd, copyName, cs);
        close(cfd);
        cfd = -1;
    }
    struct stat cs {};
    if (fstat(cfd, &cs) != 0) return finish(false, errno);
    const std::string old = std::move(c.Old);
    // room for the new bytes first: a disk that reserves it refuses before the first byte changes
    if (fresh.st_size > now.st_size && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, fresh.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int e = errno;
        UnlinkIfSame(dfd, copyName, cs);
        return finish(false, e);
    }
    std::string buf(CInPlacePiece, '\0');
    bool ok = true;
    for (off_t at = 0; ok;) {
        const ssize_t n = pread(in, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        InPlaceStep("bytes");
        ok = lseek(out, at, SEEK_SET) == at && WriteAllFd(out, std::string_view(buf.data(), static_cast<size_t>(n)));
        at += n;
    }
    if (ok) InPlaceStep("size");
    ok = ok && ftruncate(out, fresh.st_size) == 0;
    if (ok) InPlaceStep("flush");
    ok = ok && fsync(out) == 0;
    if (!ok) {
        const int e = errno;
        // the old bytes back; where the disk refuses them too, the copy stays for the next use
        if (InPlacePutBack(out, old)) UnlinkIfSame(dfd, copyName, cs);
        return finish(false, e);
    }
    InPlaceStep("done");
    UnlinkIfSame(dfd, copyName, cs);
    return finish(true, 0);
}

} // namespace mv_newfile_detail

bool RestoreInterruptedWrite(const std::string& file, std::string* oldBytes)
{
    std::optional<std::string> old;
    const bool ok = mv_newfile_detail::RestoreInPlace(mv_newfile_detail::ReplacedPlace(file), &old);
    const int e = errno;
    if (oldBytes) *oldBytes = old ? *old : std::string();
    errno = e;
    return ok;
}

namespace mv_newfile_detail {

int OldBytesFd(const std::string& fileName)
{
    std::optional<std::string> old;
    if (RestoreInPlace(WithoutTrailingSlash(fileName), &old)) return -2;
    const int e = errno;
    if (!old) {
        errno = e;
        return -1;
    }
    // the old bytes, in memory: what the file was before the writer that could not finish
    const int fd = memfd_create("mvold", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (size_t at = 0; at < old->size();) {
        const ssize_t n = write(fd, old->data() + at, old->size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            errno = ENOMEM;
            return -1;
        }
        at += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace mv_newfile_detail

} // namespace mv
