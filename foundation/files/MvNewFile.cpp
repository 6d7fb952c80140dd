// The one-file door: a new file written beside its target and renamed over it when whole.
#include "MvFileDoorDetail.h"
#include "MvFailureCause.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>

namespace mv {

namespace mv_newfile_detail {

std::atomic<bool> gAttributesRefused{false};

namespace {

constexpr const char* CAclAccess = "system.posix_acl_access";

// The extended attributes a replacement carries over: the access ACL and the user's own ("user.");
// never the program's own mark of a set's sealed file. Others (security labels, trusted ones) are the
// system's, given to a new file by its folder as to the old one.
bool CarriedAttribute(std::string_view n)
{
    return n == CAclAccess || (n.starts_with("user.") && n != CSetFileAttr);
}

// The value of the attribute `name` of `path` (never through a link); false with errno set (ENODATA
// when it has none).
bool AttributeOf(const std::string& path, const char* name, std::string& value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = lgetxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t n = lgetxattr(path.c_str(), name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

} // namespace

// Gives the new file at `fd` the extended attributes of the file at `path` that a replacement carries
// over (its ACL, the user's attributes), and none it did not have (an ACL the folder's default gave
// the new file): so that it grants nobody more or less than before. False, errno set, where one
// could not be given (a file system without them, too little room for them).
bool TakeAttributesOf(int fd, const std::string& path)
{
    if (gAttributesRefused.load()) {
        errno = ENOTSUP;
        return false;
    }
    std::string names(256, '\0');
    ssize_t len = -1;
    for (int attempt = 0; attempt < 4 && len < 0; ++attempt) {
        len = llistxattr(path.c_str(), names.data(), names.size());
        if (len < 0 && errno == ERANGE) {
            const ssize_t need = llistxattr(path.c_str(), nullptr, 0);
            if (need < 0) return false;
            names.resize(static_cast<size_t>(need) + 1);
        } else if (len < 0) {
            // a file system without extended attributes: there are none to keep
            return errno == ENOTSUP;
        }
    }
    if (len < 0) return false;
    names.resize(static_cast<size_t>(len));
    bool acl = false;
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\0', at);
        const std::string name = names.substr(at, (end == std::string::npos ? names.size() : end) - at);
        at = end == std::string::npos ? names.size() : end + 1;
        if (!CarriedAttribute(name)) continue;
        std::string value;
        if (!AttributeOf(path, name.c_str(), value)) {
            if (errno == ENODATA) continue;
            return false;
        }
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
        acl = acl || name == CAclAccess;
    }
    // an access ACL the new file took from its folder's default, where the old file had none
    if (!acl && fremovexattr(fd, CAclAccess) != 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    return true;
}

// Gives the new file at `fd` the owner, group and permission bits of the file `t` tells of (at
// `path`), and its ACL and user's attributes; false, with errno set, where the writer may not give
// it that owner or group or those attributes.
bool TakeOwnerOf(int fd, const struct stat& t, const std::string& path)
{
    struct stat own {};
    if (fstat(fd, &own) != 0) return false;
    if ((own.st_uid != t.st_uid || own.st_gid != t.st_gid) &&
        fchown(fd, own.st_uid != t.st_uid ? t.st_uid : static_cast<uid_t>(-1),
               own.st_gid != t.st_gid ? t.st_gid : static_cast<gid_t>(-1)) != 0)
        return false;
    // (after the owner: a change of owner may clear bits; the ACL's owner, group mask and others
    // entries are the old file's mode bits, so its mode after it changes none)
    if (!TakeAttributesOf(fd, path)) return false;
    return fchmod(fd, t.st_mode & 0777) == 0;
}

void TakeTargetMode(int fd, const std::string& target)
{
    struct stat t {}, own {};
    if (fd < 0 || lstat(target.c_str(), &t) != 0 || !S_ISREG(t.st_mode) || TakeOwnerOf(fd, t, target) ||
        fstat(fd, &own) != 0)
        return;
    // The file becomes the writer's: the rights of its group go to nobody where its group could not
    // be kept, so that nobody may read it who could not before. A set's file is not written in place:
    // where the old file's ACL could not be carried over, the named users and groups of the ACL get
    // nothing, and the group's rights go too (the ACL's mask shown there may be more than the
    // group's own entry).
    const bool acl = lgetxattr(target.c_str(), CAclAccess, nullptr, 0) > 0;
    (void)fchmod(fd, t.st_mode & (own.st_gid == t.st_gid && !acl ? 0777 : 0707));
}

namespace {

// The next hop of the link at `place` (in the folder `dir`): its text as a path; empty when it
// cannot be read.
std::string NewFileLinkHop(const std::string& place, const std::string& dir)
{
    std::string to(PATH_MAX, '\0');
    const ssize_t n = readlink(place.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) >= to.size()) return std::string();
    to.resize(static_cast<size_t>(n));
    return WithoutTrailingSlash(to.front() == '/' ? to : dir + to);
}

// Whether the link at `place` (`ls` tells of it) may be followed by a write: its owner could write
// what it names itself, as the writer (its own link) or as the owner of that file. A link of anybody
// else (the owner of a folder the writer writes into, a stranger) would send the writer's bytes into
// a file of the writer's the link's owner may not touch.
bool NewFileFollowedLink(const std::string& place, const struct stat& ls)
{
    if (ls.st_uid == geteuid()) return true;
    struct stat named {};
    return stat(place.c_str(), &named) == 0 && named.st_uid == ls.st_uid;
}

} // namespace

std::string ReplacedPlace(const std::string& target)
{
    std::string place = WithoutTrailingSlash(target);
    for (int hop = 0; hop < 40; ++hop) {
        struct stat ls {};
        if (lstat(place.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode) || !NewFileFollowedLink(place, ls)) return place;
        std::string next = NewFileLinkHop(place, SplitPath(place).first);
        if (next.empty()) return place;
        place = std::move(next);
    }
    return place;
}

namespace {

// Whether the folders of the paths `a` and `b` are one folder.
bool NewFileSameFolder(const std::string& a, const std::string& b)
{
    const std::string da = SplitPath(a).first, db = SplitPath(b).first;
    struct stat sa {}, sb {};
    return stat(da.empty() ? "." : da.c_str(), &sa) == 0 && stat(db.empty() ? "." : db.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

std::atomic<bool> gNoUnnamedFiles{false};

// Creates a new regular file in `folder` (never through a link), locked, under its own marked name
// "<kind>-<mark>": made without a name and linked under the marked one (a writer killed before
// leaves nothing), or where the file system cannot, born as "<kind>~<r>" and renamed (a writer
// killed between leaves an empty born file, which the clean-up takes). The open descriptor (write
// only) and its path in `path`; -1 with errno set.
int CreateMarkedFile(const std::string& folder, const std::string& kind, unsigned mode, std::string& path,
                     std::string_view content)
{
    // the content, when given, is on disk before the file has its name: a writer killed midway
    // never leaves a cut one under it
    const auto fill = [&](int f) { return content.empty() || (WriteAllFd(f, content) && fsync(f) == 0); };
    std::string dir = folder.empty() ? std::string(".") : folder;
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return -1;
    if (dir.back() != '/') dir += '/';
    int fd = -1;
    int e = EEXIST;
    bool unnamed = !gNoUnnamedFiles.load(std::memory_order_relaxed);
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        if (unnamed) {
            fd = openat(dfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
            if (fd < 0) {
                e = errno;
                if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL) break;
                unnamed = false;
                --attempt;
                continue;
            }
            // held from its making to its renaming: a live writer's file is never taken for a killed one's
            flock(fd, LOCK_EX | LOCK_NB);
            if (!fill(fd)) {
                e = errno;
                close(fd);
                fd = -1;
                break;
            }
            if (gBeforeMarking) gBeforeMarking(dir.c_str());
            struct stat st {};
            std::string own;
            if (fstat(fd, &st) == 0) {
                own = kind + "-" + OwnMark(kind, st);
                if (linkat(AT_FDCWD, fmt::format("/proc/self/fd/{}", fd).c_str(), dfd, own.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    path = dir + own;
                    break;
                }
            }
            e = errno;
            close(fd);
            fd = -1;
            // (no /proc, or a link the system refuses: a born name)
            if (e != EEXIST) {
                unnamed = false;
                --attempt;
            }
            continue;
        }
        const std::string first = kind + "~" + RandomTag();
        fd = openat(dfd, first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0) {
            e = errno;
            if (e != EEXIST) break;
            continue;
        }
        flock(fd, LOCK_EX | LOCK_NB);
        if (!fill(fd)) {
            e = errno;
            unlinkat(dfd, first.c_str(), 0);
            close(fd);
            fd = -1;
            break;
        }
        if (gBeforeMarking) gBeforeMarking(dir.c_str());
        struct stat st {};
        std::string own;
        if (fstat(fd, &st) == 0 && GiveOwnName(dfd, first, kind, st, own)) {
            path = dir + own;
            break;
        }
        e = errno;
        unlinkat(dfd, first.c_str(), 0);
        close(fd);
        fd = -1;
        if (e != EEXIST) break;
    }
    close(dfd);
    if (fd < 0) errno = e;
    return fd;
}

} // namespace mv_newfile_detail

TNewFile::TNewFile(std::string target, unsigned mode) : FTarget(std::move(target))
{
    const size_t slash = FTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : FTarget.substr(0, slash + 1);
    const std::string base = FTarget.substr(slash == std::string::npos ? 0 : slash + 1);
    FFd = mv_newfile_detail::CreateMarkedFile(folder, std::string(mv_newfile_detail::CTempMark) + mv_newfile_detail::NameTag(base),
                                              mode, FTemp);
    if (FFd < 0) {
        Fail("Cannot create");
        FTemp.clear();
    }
}

TNewFile::~TNewFile() { Discard(); }

void TNewFile::Fail(std::string_view what)
{
    FFailed = true;
    if (FError.empty()) {
        // the user's name: the hidden new file is gone once the failure is told
        FErrno = errno;
        FError = fmt::format("{} {}: {}", what, FTarget, std::strerror(FErrno));
        NoteWriteFailureAt(FErrno, FTarget);  // (the cause as it is now, before the clean-up frees slots)
    }
}

bool TNewFile::Write(const void* data, size_t size)
{
    if (FFd < 0 || FFailed) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = mv_newfile_detail::DoorWrite(FFd, p, size);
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

namespace {
// Commits left to the write-back, and how many of them each file system had when last forced.
std::atomic<uint64_t> GUnforcedCommits{0};
std::mutex GForcedLock;
std::map<dev_t, uint64_t> GForcedAt;
std::atomic<uint64_t> GFileSystemsForced{0};
} // namespace

uint64_t mv_newfile_detail::FileSystemsForced() { return GFileSystemsForced.load(); }

bool TNewFile::Commit(TNewFileForce force) { return Finish(true, force); }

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

bool TNewFile::Seal() { return Close(TNewFileForce::Yes); }

bool TNewFile::Close(TNewFileForce force)
{
    if (FSealed) return !FFailed;
    if (FFd < 0 || FFailed) {
        Discard();
        return false;
    }
    if (mv_newfile_detail::gBeforeFlush) mv_newfile_detail::gBeforeFlush(FTemp.c_str());
    if (force == TNewFileForce::Yes && fsync(FFd) != 0) Fail("Cannot write");
    // The lock stays with a second descriptor until the file is in place or gone: a sealed file
    // waiting for its set's renames is never taken for a killed writer's, however slow the disk.
    if (!FFailed) {
        FHold = fcntl(FFd, F_DUPFD_CLOEXEC, 0);
        if (FHold < 0) Fail("Cannot write");
    }
    if (close(FFd) != 0) Fail("Cannot write");
    FFd = -1;
    FSealed = true;
    if (FFailed) {
        const int e = errno;
        Discard();
        errno = e;
        return false;
    }
    return true;
}

bool TNewFile::Finish(bool replace, TNewFileForce force)
{
    if (FTemp.empty() || !Close(force)) {
        Discard();
        return false;
    }
    std::string place = FTarget;
    if (replace) {
        place = mv_newfile_detail::ReplacedPlace(FTarget);
        // what a writer killed while it changed the file in place left is rolled back first (a
        // rename over it leaves its copy of an old file, which then goes at the next use)
        (void)mv_newfile_detail::RestoreInPlace(place, nullptr);
        struct stat t {};
        // The replaced file stays whose it is and who may read it: where the writer may not give
        // the new file its owner and group, the file's own bytes are replaced.
        // Its ACL and user's attributes too: where they cannot be carried over, its bytes likewise.
        // (A file of more names than one (a hard link) is replaced under this name only: the other
        // names keep the old bytes, whole. Writing it in place would keep them together, but a kill
        // midway would leave it half under every name.)
        if (lstat(place.c_str(), &t) == 0 && S_ISREG(t.st_mode) && !mv_newfile_detail::TakeOwnerOf(FHold, t, place))
            return ReplaceInPlace(place, t, force);
        if (!mv_newfile_detail::NewFileSameFolder(place, FTemp)) return ReplaceElsewhere(place, force);
    }
    if (!FFailed) mv_newfile_detail::BeforeRename(FTemp, place);
    if (!FFailed && !(replace ? std::rename(FTemp.c_str(), place.c_str()) == 0 : RenameNoReplace(FTemp, place)))
        Fail(replace ? "Cannot replace" : "Cannot create");
    if (FFailed) {
        const int e = errno;
        Discard();
        errno = e;
        return false;
    }
    if (force == TNewFileForce::No) ++GUnforcedCommits;
    Release();
    mv_newfile_detail::RemoveStaleTemps(FTarget, FTemp);
    FTemp.clear();
    return true;
}

bool TNewFile::FailReplace(int err)
{
    errno = err;
    Fail("Cannot replace");
    Discard();
    errno = err;
    return false;
}

bool TNewFile::ReplaceInPlace(const std::string& place, const struct stat& t, TNewFileForce force)
{
    // The old bytes are sealed in a copy beside the file before the first byte changes: after any
    // kill or failure the file is old or new, whole (see MvFileSeal.h). Where the writer may not
    // write the file (another user's private file) nothing is changed and that is told.
    if (!mv_newfile_detail::ChangeInPlace(place, t, FTemp, force == TNewFileForce::Yes)) return FailReplace(errno);
    const std::string own = FTemp;
    Discard();
    // what killed writers left beside it goes, as with a rename
    mv_newfile_detail::RemoveStaleTemps(FTarget, own);
    return true;
}

bool TNewFile::ReplaceElsewhere(const std::string& place, TNewFileForce force)
{
    // The file a link names lies in another folder: a new file of that folder replaces it there.
    struct stat own {};
    const int in = open(FTemp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (in < 0 || fstat(in, &own) != 0) {
        const int e = errno;
        if (in >= 0) close(in);
        return FailReplace(e);
    }
    TNewFile there(place, own.st_mode & 0777);
    const bool ok = there.WriteFrom(in) && there.Commit(force);
    close(in);
    if (!ok) {
        errno = there.ErrorCode();
        Fail("Cannot replace");
    }
    Discard();
    errno = ok ? 0 : FErrno;
    return ok;
}

bool StrangersLink(const std::string& path)
{
    const std::string at = mv_newfile_detail::WithoutTrailingSlash(path);
    struct stat ls {};
    if (lstat(at.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) return false;
    const std::string place = mv_newfile_detail::ReplacedPlace(at);
    return lstat(place.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode);
}

void TNewFile::Placed()
{
    Release();
    FTemp.clear();
}

void TNewFile::Refuse(int err, std::string text)
{
    FFailed = true;
    if (FError.empty()) {
        FErrno = err;
        FError = std::move(text);
    }
}

void TNewFile::Release()
{
    if (FHold >= 0) close(FHold);
    FHold = -1;
}

void TNewFile::Discard()
{
    if (FFd >= 0) close(FFd);
    FFd = -1;
    if (!FTemp.empty()) unlink(FTemp.c_str());
    FTemp.clear();
    Release();
}

std::string WriteFailureCause(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT: return "kein Platz mehr auf dem Datenträger";
    case EFBIG: return "die Datei ist zu groß für den Datenträger";
    case EACCES:
    case EPERM: return "keine Schreibberechtigung";
    case EROFS: return "der Datenträger ist schreibgeschützt";
    case EISDIR: return "unter dem Namen steht ein Ordner";
    case ELOOP: return "unter dem Namen steht ein Verweis";
    case EINVAL:
    case EMLINK:
    case ENOTEMPTY:
    case EEXIST: return "unter dem Namen steht keine gewöhnliche Datei";
    case ENOENT:
    case ENOTDIR: return "der Ordner fehlt";
    case EIO: return "Schreibfehler des Datenträgers";
    case ENAMETOOLONG: return "der Name ist zu lang";
    case EBUSY:
    case ETXTBSY: return "die Datei ist in Gebrauch";
    case ENOMEM: return "nicht genug Arbeitsspeicher";
    case 0: return "unbekannter Fehler";
    default: {
        // in the user's words too: the system's number and name for whoever helps, never its English text
        const char* name = strerrorname_np(err);
        return fmt::format("Fehler {} des Systems ({})", err, name ? name : "?");
    }
    }
}

std::string WriteFailureText(const std::string& file, int err)
{
    return fmt::format("Die Datei {} kann nicht gespeichert werden: {}.", file, WriteFailureCauseAt(err, file));
}

bool ReplaceFileBytes(const std::string& target, std::string_view bytes, unsigned mode, std::string* err, int* errNo)
{
    TNewFile f(target, mode);
    const bool ok = f.Write(bytes) && f.Commit();
    if (err) *err = ok ? std::string() : f.Error();
    if (errNo) *errNo = ok ? 0 : f.ErrorCode();
    return ok;
}

bool ForceUnforcedCommits(const std::string& folder)
{
    const uint64_t commits = GUnforcedCommits.load();
    // any descriptor of the file system serves; a linked data folder is the user's to have
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        std::lock_guard<std::mutex> g(GForcedLock);
        const auto at = GForcedAt.find(st.st_dev);
        if (at != GForcedAt.end() && at->second == commits) {
            close(fd);
            return true;
        }
    }
    if (ok) ++GFileSystemsForced;
    ok = ok && syncfs(fd) == 0;
    const int e = errno;
    close(fd);
    if (!ok) {
        errno = e;
        return false;
    }
    std::lock_guard<std::mutex> g(GForcedLock);
    GForcedAt[st.st_dev] = commits;
    return true;
}

void NoteUnforcedCommit() { ++GUnforcedCommits; }

bool CopyToNewFile(const std::string& source, const std::string& target, unsigned mode, std::string* err, int* errNo)
{
    // the source is only read: a link there is followed (a file the user chose may be one)
    const int in = mv_newfile_detail::KeepRegular(
        open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in < 0) {
        if (errNo) *errNo = errno;
        if (err)
            *err = fmt::format("Cannot read {}: {}", source, errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    TNewFile f(target, mode);
    const bool ok = f.WriteFrom(in) && f.Commit();
    close(in);
    if (err) *err = ok ? std::string() : f.Error();
    if (errNo) *errNo = ok ? 0 : f.ErrorCode();
    return ok;
}

} // namespace mv
