/*
 * Takes files from temporary names to their final ones, or undoes the run. The constructor opens
 * FRoot, and OpenDir walks from it one component at a time to hand Stage, OpenStaged, Drop and
 * Commit the folder they work in. FStaged, FDone, FMadeDirs and FMadeAbove serve as the undo log:
 * Rollback takes back finished files first, then temporary ones, then folders. The destructor
 * calls it unless Commit ran to its end.
 */
#include "MvUnpackDir.h"

#include "MvArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

std::string UniqueName(const char* prefix)
{
    // The random name only makes a clash unlikely, so Stage still relies on O_EXCL and tries again
    // on EEXIST.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return fmt::format("{}{:016x}", prefix, rng());
}

// For a/b/c.txt this gives a/b and BaseOf gives c.txt; a plain c.txt gives an empty parent, which
// OpenDir takes as the target folder itself.
std::string ParentOf(const std::string& rel)
{
    const size_t p = rel.find_last_of('/');
    return p == std::string::npos ? std::string() : rel.substr(0, p);
}

std::string BaseOf(const std::string& rel)
{
    const size_t p = rel.find_last_of('/');
    return p == std::string::npos ? rel : rel.substr(p + 1);
}

struct TFd {
    int fd = -1;
    explicit TFd(int f) : fd(f) {}
    ~TFd()
    {
        if (fd >= 0) ::close(fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

} // namespace

TUnpackDir::TUnpackDir(const std::string& folder)
{
    std::error_code ec;
    fs::path dest = folder.empty() ? fs::current_path(ec) : fs::absolute(fs::path(folder), ec);
    dest = dest.lexically_normal();
    // /a/b/ has no file name and becomes /a/b; otherwise the loop below would list the same folder
    // twice.
    if (!dest.empty() && !dest.has_filename()) dest = dest.parent_path(); // trailing delimiter
    FFolder = dest.string();
    std::vector<fs::path> missing;
    for (fs::path p = dest; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) {
            // A constructor that throws gets no destructor call, so Rollback is called here, after
            // the error text is taken because rmdir may change errno.
            const std::string why = std::strerror(errno);
            Rollback();
            throw EArchiveError(fmt::format("cannot create the folder {}: {}", it->string(), why));
        }
        FMadeAbove.push_back(it->string());
    }
    FRoot = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FRoot < 0) {
        const std::string why = std::strerror(errno);
        Rollback();
        throw EArchiveError(fmt::format("cannot use the folder {}: {}", FFolder, why));
    }
}

TUnpackDir::~TUnpackDir()
{
    if (!FCommitted) Rollback();
    if (FRoot >= 0) ::close(FRoot);
}

int TUnpackDir::OpenDir(const std::string& rel, bool create)
{
    // The loop closes cur at each step, so it starts from a duplicate; an empty rel returns that
    // duplicate, which the caller closes like any other handle.
    int cur = ::dup(FRoot);
    if (cur < 0) throw EArchiveError(fmt::format("cannot use the folder {}: {}", FFolder, std::strerror(errno)));
    size_t b = 0;
    while (b < rel.size()) {
        size_t e = rel.find('/', b);
        if (e == std::string::npos) e = rel.size();
        const std::string comp = rel.substr(b, e - b);
        const std::string sofar = rel.substr(0, e);
        // O_NOFOLLOW covers only the last component of a path, hence one openat per component. For
        // a/b/c the second round opens b with sofar a/b.
        int next = ::openat(cur, comp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // Recorded only if this call made it; when another process was faster, the second
            // openat decides and Rollback leaves that folder alone.
            if (::mkdirat(cur, comp.c_str(), 0755) == 0) FMadeDirs.push_back(sofar);
            next = ::openat(cur, comp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        const int err = errno;
        ::close(cur);
        if (next < 0) {
            if (err == ELOOP || err == ENOTDIR)
                throw EArchiveError(fmt::format("archive entry refused (a file or link stands where its folder belongs): {}", sofar));
            throw EArchiveError(fmt::format("cannot open the folder {}/{}: {}", FFolder, sofar, std::strerror(err)));
        }
        cur = next;
        b = e + 1;
    }
    return cur;
}

void TUnpackDir::MakeDir(const std::string& rel)
{
    TFd d(OpenDir(rel, true));
}

size_t TUnpackDir::Stage(const std::string& rel, int& fd, uint32_t mode)
{
    TFd dir(OpenDir(ParentOf(rel), true));
    const std::string base = BaseOf(rel);
    struct stat st {};
    // Refused early here; Commit checks again because a later MakeDir can still create such a
    // folder.
    if (::fstatat(dir.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        throw EArchiveError(fmt::format("archive entry refused (a folder of that name exists): {}", rel));
    for (int tries = 0;; ++tries) {
        std::string tmp = UniqueName(".mvunpack-");
        fd = ::openat(dir.fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Entries are flagged as dropped but not erased, so the index handed out stays valid.
            FStaged.push_back({rel, std::move(tmp)});
            return FStaged.size() - 1;
        }
        if (errno != EEXIST || tries > 100) {
            const int err = errno;
            throw EArchiveError(fmt::format("cannot create a file in {}/{}: {}", FFolder, ParentOf(rel), std::strerror(err)),
                                rel, err);
        }
    }
}

// Works only before Commit or Drop, which take the temporary name away. With create false OpenDir
// changes no member, which is what the const_cast rests on.
int TUnpackDir::OpenStaged(size_t index) const
{
    const TStaged& s = FStaged.at(index);
    TFd dir(const_cast<TUnpackDir*>(this)->OpenDir(ParentOf(s.rel), false));
    const int fd = ::openat(dir.fd, s.tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw EArchiveError(fmt::format("cannot read back {}: {}", s.rel, std::strerror(errno)));
    return fd;
}

void TUnpackDir::Drop(size_t index)
{
    TStaged& s = FStaged.at(index);
    if (s.dropped) return;
    TFd dir(OpenDir(ParentOf(s.rel), false));
    ::unlinkat(dir.fd, s.tmp.c_str(), 0);
    s.dropped = true;
}

void TUnpackDir::Commit()
{
    for (TStaged& s : FStaged) {
        if (s.dropped) continue;
        const std::string dirRel = ParentOf(s.rel), base = BaseOf(s.rel);
        TFd dir(OpenDir(dirRel, false));
        TReplaced r{dirRel, base, {}};
        struct stat st {};
        if (::fstatat(dir.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // whatever stands there (file, link, pipe) is moved aside by name, never opened
            if (S_ISDIR(st.st_mode))
                throw EArchiveError(fmt::format("archive entry refused (a folder of that name exists): {}", s.rel));
            r.backup = UniqueName(".mvreplaced-");
            if (::renameat(dir.fd, base.c_str(), dir.fd, r.backup.c_str()) != 0)
                throw EArchiveError(fmt::format("cannot replace {}: {}", s.rel, std::strerror(errno)));
        }
        if (::renameat(dir.fd, s.tmp.c_str(), dir.fd, base.c_str()) != 0) {
            const int err = errno;
            // This entry is not in FDone yet, so Rollback would not restore it; err is kept first
            // because this rename may change errno.
            if (!r.backup.empty()) ::renameat(dir.fd, r.backup.c_str(), dir.fd, base.c_str());
            throw EArchiveError(fmt::format("cannot write {}: {}", s.rel, std::strerror(err)));
        }
        s.dropped = true; // no longer a temporary file
        FDone.push_back(std::move(r));
    }
    // the replaced entries go only once everything is in place
    for (const TReplaced& r : FDone) {
        if (r.backup.empty()) continue;
        // An exception here would leave FCommitted false and have the destructor undo files whose
        // backups may already be gone.
        try {
            TFd dir(OpenDir(r.dir, false));
            ::unlinkat(dir.fd, r.backup.c_str(), 0);
        } catch (const EArchiveError&) {
        }
    }
    FDone.clear();
    FCommitted = true;
}

void TUnpackDir::Rollback()
{
    if (FRoot >= 0) {
        // files already renamed into place go, and what stood there comes back
        for (auto it = FDone.rbegin(); it != FDone.rend(); ++it) {
            // Going backwards matters for a name staged twice: undoing the second puts the first
            // back, and undoing the first then restores what stood there originally. Exceptions
            // stop here since the destructor also runs this.
            try {
                TFd dir(OpenDir(it->dir, false));
                ::unlinkat(dir.fd, it->name.c_str(), 0);
                if (!it->backup.empty()) ::renameat(dir.fd, it->backup.c_str(), dir.fd, it->name.c_str());
            } catch (const EArchiveError&) {
            }
        }
        FDone.clear();
        for (TStaged& s : FStaged) {
            if (s.dropped) continue;
            try {
                TFd dir(OpenDir(ParentOf(s.rel), false));
                ::unlinkat(dir.fd, s.tmp.c_str(), 0);
            } catch (const EArchiveError&) {
            }
            s.dropped = true;
        }
        // Children go before parents, and AT_REMOVEDIR fails on a folder that is not empty, so one
        // holding other files stays.
        for (auto it = FMadeDirs.rbegin(); it != FMadeDirs.rend(); ++it) {
            try {
                TFd dir(OpenDir(ParentOf(*it), false));
                ::unlinkat(dir.fd, BaseOf(*it).c_str(), AT_REMOVEDIR);
            } catch (const EArchiveError&) {
            }
        }
        FMadeDirs.clear();
    }
    for (auto it = FMadeAbove.rbegin(); it != FMadeAbove.rend(); ++it) ::rmdir(it->c_str());
    FMadeAbove.clear();
}

} // namespace mv
