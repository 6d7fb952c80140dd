#include "MvNewFile.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <csignal>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <set>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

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

// The program's own names of its new files: "<folder>/.mvtmp-<n>-<m>", <n> eight hexadecimal
// digits of the target's name and <m> the file's own mark (OwnMark). The name is as long for every
// target, so a target of the longest name the folder takes has one too.
constexpr std::string_view CTempMark = ".mvtmp-";
constexpr size_t CTempNameLen = CTempMark.size() + 8 + 1 + 8;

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

// Large device answers are received into ".mv-answer-<pid>-<m>" (<pid> decimal, <m> the file's own
// mark): they belong to no target, so only the writer's process tells whose they are.
constexpr std::string_view CAnswerMark = ".mv-answer-";

// A parameter set read as tar.gz is unpacked into a folder ".untar-<pid>-<m>" beside its files
// (<m> the folder's own mark), removed when its files are in place.
constexpr std::string_view CUnpackMark = ".untar-";

// The program's notes of sets: ".mvset-<n>-<m>" (<n> the tag of the set's first file, <m> the note's
// own mark; ".mvset-<n>" of earlier versions), "mvset 2\n" and for each file its sealed file, its
// target, its size and its digest, then "end\n". A note is made under a name of its own: a user's
// file of any name is never replaced by one.
constexpr std::string_view CSetMark = ".mvset-";
constexpr std::string_view CSetHead1 = "mvset 1\n";
constexpr std::string_view CSetHead2 = "mvset 2\n";
constexpr std::string_view CSetEnd = "end\n";


// An answer file or an unpack folder by its name whose writer process is gone (never one of this
// process, nor of a process that still runs, whoever's it is); its mark is checked on the file.
bool IsDeadWritersAnswerFile(std::string_view name)
{
    const bool unpack = name.starts_with(CUnpackMark);
    if (!unpack && !name.starts_with(CAnswerMark)) return false;
    const std::string_view rest = name.substr(unpack ? CUnpackMark.size() : CAnswerMark.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 1 + 8 ||
        !LowerHex(rest.substr(dash + 1)))
        return false;
    long pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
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

// A folder of this process's own beside the temporary files (mode 0700, checked through its
// descriptor), made when the first stale file is found: a file is unlinked inside it, where no
// other user can put another file under its name between the check and the unlink.
class TStaleTempFolder {
public:
    TStaleTempFolder(int dfd, std::string base) : FDir(dfd), FBase(std::move(base)) {}
    ~TStaleTempFolder()
    {
        if (FFd < 0) return;
        struct stat own {}, there {};
        // Removed only while it still is the one made (and, as rmdir does, only when empty).
        if (fstat(FFd, &own) == 0 && fstatat(FDir, FName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_dev == there.st_dev && own.st_ino == there.st_ino)
            unlinkat(FDir, FName.c_str(), AT_REMOVEDIR);
        close(FFd);
    }
    TStaleTempFolder(const TStaleTempFolder&) = delete;
    TStaleTempFolder& operator=(const TStaleTempFolder&) = delete;

    // Unlinks the folder's entry `name` when it is the file (or the folder, with what it holds)
    // `st` describes; anything else is put back (or, when its name was taken meanwhile, left in
    // the folder).
    void Remove(const std::string& name, const struct stat& st)
    {
        if (!Open() || renameat(FDir, name.c_str(), FFd, CInside) != 0) return;
        struct stat again {};
        if (fstatat(FFd, CInside, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_dev == st.st_dev &&
            again.st_ino == st.st_ino) {
            if (gBeforeStaleUnlink) gBeforeStaleUnlink(FFd, CInside);
            if (S_ISDIR(again.st_mode))
                RemoveTree(FFd, CInside, 0);
            else
                unlinkat(FFd, CInside, 0);
        } else if (renameat2(FFd, CInside, FDir, name.c_str(), RENAME_NOREPLACE) != 0) {
            FKeep = true;
        }
    }

private:
    static constexpr const char* CInside = "stale";
    // Removes the folder `name` in `parent` with everything in it, through descriptors: a link
    // inside is removed, never followed.
    static void RemoveTree(int parent, const char* name, int depth)
    {
        const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        if (DIR* d = fdopendir(fd)) {
            std::vector<std::string> names;
            while (const dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
            for (const std::string& n : names) {
                struct stat st {};
                if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (!S_ISDIR(st.st_mode))
                    unlinkat(fd, n.c_str(), 0);
                else if (depth < 16)
                    RemoveTree(fd, n.c_str(), depth + 1);
            }
            closedir(d);
        } else {
            close(fd);
        }
        unlinkat(parent, name, AT_REMOVEDIR);
    }
    bool Open()
    {
        if (FFd >= 0) return !FKeep;
        if (FFailed) return false;
        FFailed = true;
        for (int attempt = 0; attempt < 4; ++attempt) {
            FName = std::string(CTempMark) + NameTag(FBase) + "-" + RandomTag();
            if (mkdirat(FDir, FName.c_str(), 0700) == 0) break;
            if (errno != EEXIST) return false;
            FName.clear();
        }
        if (FName.empty()) return false;
        FFd = openat(FDir, FName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (FFd < 0 || fstat(FFd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
            if (FFd >= 0) close(FFd);
            FFd = -1;
            return false;
        }
        FFailed = false;
        return true;
    }
    int FDir;
    std::string FBase, FName;
    int FFd = -1;
    bool FFailed = false;
    bool FKeep = false;  // a file stays inside: the folder too
};

// The names of the program's shape in the folder `dir` (the folder `st` tells of). A folder that
// gets file after file (a download of 1,000 files) is read once a second, not at each commit: what a
// writer killed after a reading left is found at the first commit after the reading's second. A
// kept reading without a name of the shape asks the disk nothing; one with such a name is used
// only while the folder is the one read (a folder put in its place within the second is read at its
// next commit after that).
struct TTempReadings {
    struct TRead {
        dev_t Dev = 0;
        ino_t Ino = 0;
        std::chrono::steady_clock::time_point At;
        std::vector<std::string> Names;
    };
    std::mutex Lock;
    std::map<std::string, TRead> Reads;
    static constexpr auto CKeep = std::chrono::seconds(1);

    // The kept reading of `dir` with the folder it was made of.
    std::optional<TRead> Kept(const std::string& dir)
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(Lock);
        std::erase_if(Reads, [&](const auto& r) { return now - r.second.At >= CKeep; });
        if (const auto it = Reads.find(dir); it != Reads.end()) return it->second;
        return std::nullopt;
    }
    std::vector<std::string> Read(DIR* d, const std::string& dir, const struct stat& st)
    {
        TRead r{st.st_dev, st.st_ino, std::chrono::steady_clock::now(), {}};
        while (const dirent* e = readdir(d))
            if (const std::string_view n(e->d_name);
                n.find(CTempMark) != std::string_view::npos || n.starts_with(CAnswerMark) || n.starts_with(CUnpackMark) ||
                n.starts_with(CSetMark))
                r.Names.emplace_back(e->d_name);
        std::vector<std::string> names = r.Names;
        // kept only when the folder read is the one stat told of
        struct stat opened {};
        if (fstat(dirfd(d), &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
            std::lock_guard<std::mutex> g(Lock);
            Reads[dir] = std::move(r);
        }
        return names;
    }
    // A name found gone, or removed: no longer in the kept reading of `dir`.
    void Drop(const std::string& dir, const std::string& name)
    {
        std::lock_guard<std::mutex> g(Lock);
        if (const auto it = Reads.find(dir); it != Reads.end()) std::erase(it->second.Names, name);
    }
};

// Digits of a process id, and that process gone (never this one).
bool DeadProcessDigits(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9) return false;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A new file (or unpack folder) under the name it is born with, "<kind>~<r>", before its marking
// (where a file cannot be made without a name): of a process that is gone where the name tells it.
bool IsBornName(std::string_view n)
{
    const size_t tilde = n.rfind('~');
    if (tilde == std::string_view::npos) return false;
    const std::string_view kind = n.substr(0, tilde), rest = n.substr(tilde + 1);
    if (kind.starts_with(CTempMark) || kind.starts_with(CSetMark)) {
        const std::string_view tag = kind.substr(CTempMark.size());
        return tag.size() == 8 && LowerHex(tag) && rest.size() == 8 && LowerHex(rest);
    }
    if (kind.starts_with(CAnswerMark))
        return rest.size() == 8 && LowerHex(rest) && DeadProcessDigits(kind.substr(CAnswerMark.size()));
    if (kind.starts_with(CUnpackMark)) {
        for (const char c : rest)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        return rest.size() == 6 && DeadProcessDigits(kind.substr(CUnpackMark.size()));
    }
    return false;
}

// A temporary file of any target by its name.
bool IsTempShape(std::string_view n)
{
    return n.size() == CTempNameLen && n.starts_with(CTempMark) && LowerHex(n.substr(CTempMark.size(), 8)) &&
           n[CTempMark.size() + 8] == '-' && LowerHex(n.substr(CTempMark.size() + 9));
}

bool IsSetNoteName(std::string_view n)
{
    if (!n.starts_with(CSetMark) || !LowerHex(n.substr(CSetMark.size(), 8))) return false;
    return n.size() == CSetMark.size() + 8 ||
           (n.size() == CSetMark.size() + 17 && n[CSetMark.size() + 8] == '-' && LowerHex(n.substr(CSetMark.size() + 9)));
}

// What a killed writer may have left: its new file, answer file, unpack folder, or a file born and
// never marked (each is checked on the file itself before anything goes).
bool IsLeftShape(std::string_view n) { return IsTempShape(n) || IsDeadWritersAnswerFile(n) || IsBornName(n); }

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

// The digest of the whole file open at `fd` (read from its start) and its size; false when a read
// fails.
bool FileDigest(int fd, uint64_t& size, std::string& hex)
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) return false;
    crypto_generichash_state st;
    unsigned char out[16];
    crypto_generichash_init(&st, nullptr, 0, sizeof out);
    std::vector<unsigned char> buf(size_t(1) << 18);
    size = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), static_cast<off_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        crypto_generichash_update(&st, buf.data(), static_cast<unsigned long long>(n));
        size += static_cast<uint64_t>(n);
    }
    crypto_generichash_final(&st, out, sizeof out);
    hex.clear();
    for (const unsigned char c : out) hex += fmt::format("{:02x}", c);
    return true;
}

// Unlinks `name` in `dfd` while it is the file `st` tells of.
void UnlinkIfSame(int dfd, const std::string& name, const struct stat& st)
{
    struct stat there {};
    if (fstatat(dfd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino)
        unlinkat(dfd, name.c_str(), 0);
}

// The new file at `fd` takes the mode of the file it replaces at `target` (a private file stays
// private, a file its group may read stays so); a target that is no regular file of this user
// leaves the mode asked for.
void TakeTargetMode(int fd, const std::string& target)
{
    struct stat t {}, own {};
    if (fd < 0 || lstat(target.c_str(), &t) != 0 || !S_ISREG(t.st_mode) || t.st_uid != geteuid() || fstat(fd, &own) != 0)
        return;
    if ((own.st_mode & 0777) != (t.st_mode & 0777)) (void)fchmod(fd, t.st_mode & 0777);
}

struct TSetPart {
    std::string Temp, Target, Digest;
    uint64_t Size = 0;
};

// Reads a note of a set; false when the text is no note of the program's (a user's file of such a
// name). `whole` false: a note its writer was killed writing, before any of its renames.
bool ParseSetNote(const std::string& text, int& version, bool& whole, std::vector<TSetPart>& parts)
{
    parts.clear();
    version = text.starts_with(CSetHead1) ? 1 : text.starts_with(CSetHead2) ? 2 : 0;
    if (!version) return false;
    whole = version == 1 || text.ends_with(CSetEnd);
    std::vector<std::string> fields;
    const size_t stop = version == 2 && whole ? text.size() - CSetEnd.size() : text.size();
    for (size_t at = CSetHead1.size(); at < stop;) {
        const size_t end = text.find('\0', at);
        if (end == std::string::npos || end >= stop) break;
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const size_t per = version == 1 ? 2 : 4;
    if (!whole) return true;
    if (fields.empty() || fields.size() % per != 0) return false;
    for (size_t i = 0; i < fields.size(); i += per) {
        TSetPart p;
        p.Temp = fields[i];
        p.Target = fields[i + 1];
        if (!PlainName(p.Target) || !IsTempOf(p.Temp, p.Target)) return false;
        if (version == 2) {
            const std::string& size = fields[i + 2];
            if (size.empty() || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos) return false;
            p.Size = std::stoull(size);
            p.Digest = fields[i + 3];
            if (p.Digest.size() != 32 || !LowerHex(p.Digest)) return false;
        }
        parts.push_back(std::move(p));
    }
    return true;
}

// The note `name` in `dfd` when it is a regular file of this user (its descriptor, open, and its
// text); -1 otherwise.
int OpenSetNote(int dfd, const std::string& name, struct stat& st, std::string& text)
{
    const int fd = openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    text.clear();
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size <= 65536) {
        text.resize(static_cast<size_t>(st.st_size));
        if (pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) return fd;
    }
    close(fd);
    return -1;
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

// The sealed files the notes in `dfd` name (of live writers, of sets still to be completed, of sets
// left half): never taken for a killed writer's leftovers.
std::set<std::string> NotedFiles(int dfd)
{
    std::set<std::string> noted;
    for (const std::string& n : FolderNames(dfd)) {
        if (!IsSetNoteName(n)) continue;
        struct stat st {};
        std::string text;
        const int fd = OpenSetNote(dfd, n, st, text);
        if (fd < 0) continue;
        close(fd);
        int version = 0;
        bool whole = false;
        std::vector<TSetPart> parts;
        if (ParseSetNote(text, version, whole, parts))
            for (const TSetPart& p : parts) noted.insert(p.Temp);
    }
    return noted;
}

// Removes from `dfd` what killed writers left among `names`: the program's own marked files (and
// unpack folders) that no live writer holds locked (a writer holds its files from their making until
// they are in place or gone: an unlocked one is a killed writer's, however soon after the kill), and
// files born empty and never marked. What a note of a set names stays for the set's completion.
// What is unlinked is the file checked through its descriptor (see TStaleTempFolder).
void RemoveDeadFiles(int dfd, const std::vector<std::string>& names, const std::function<void(const std::string&)>& gone)
{
    struct TDead {
        std::string Name;
        int Fd;
        struct stat St;
    };
    std::vector<TDead> dead;
    const time_t now = time(nullptr);
    for (const std::string& name : names) {
        const int fd = openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT && gone) gone(name);
            continue;
        }
        struct stat st {};
        bool take = false;
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) {
            if (IsBornName(name)) {
                if (S_ISDIR(st.st_mode)) {
                    // (only an empty folder goes: one that holds anything is no unpacking's)
                    close(fd);
                    if (unlinkat(dfd, name.c_str(), AT_REMOVEDIR) == 0 && gone) gone(name);
                    continue;
                }
                // (born and marked within a moment: an old empty one is a killed writer's)
                take = S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1 && now - st.st_mtime >= CStaleTempSec;
            } else {
                take = (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && name.starts_with(CUnpackMark))) && HasOwnMark(name, st);
            }
        }
        if (take && flock(fd, LOCK_EX | LOCK_NB) == 0)
            dead.push_back({name, fd, st});
        else
            close(fd);
    }
    if (dead.empty()) return;
    // read once their writers are known gone: a note made before their death is seen
    const std::set<std::string> noted = NotedFiles(dfd);
    TStaleTempFolder folder(dfd, std::string());
    for (TDead& d : dead) {
        if (!noted.count(d.Name)) {
            folder.Remove(d.Name, d.St);
            if (gone) gone(d.Name);
        }
        close(d.Fd);
    }
}

std::vector<THalfFileSet> CompleteSetsIn(int dfd, const std::string& dir, const std::set<std::string>* ended);

// Removes what writers killed midway left in the folder of `target` (see RemoveDeadFiles), after
// the completion of the sets killed writers left half renamed.
void RemoveStaleTemps(const std::string& target, const std::string& own)
{
    static TTempReadings readings;
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string ownName = own.substr(own.rfind('/') == std::string::npos ? 0 : own.rfind('/') + 1);
    std::vector<std::string> names;
    const auto pick = [&](const std::vector<std::string>& all) {
        for (const std::string& n : all)
            if (IsLeftShape(n) && n != ownName) names.push_back(n);
    };
    auto kept = readings.Kept(dir);
    if (kept) {
        pick(kept->Names);
        if (names.empty()) return;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (kept && (kept->Dev != st.st_dev || kept->Ino != st.st_ino)) {
        kept.reset();
        names.clear();
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const int dfd = dirfd(d);
    if (!kept) pick(readings.Read(d, dir, st));
    if (!names.empty()) {
        // a sealed file of a set a killed writer was renaming is completed, not removed
        (void)CompleteSetsIn(dfd, dir, nullptr);
        RemoveDeadFiles(dfd, names, [&](const std::string& n) { readings.Drop(dir, n); });
    }
    closedir(d);
}

} // namespace mv_newfile_detail

namespace mv_newfile_detail {

std::atomic<bool> gNoUnnamedFiles{false};

// Creates a new regular file in `folder` (never through a link), locked, under its own marked name
// "<kind>-<mark>": made without a name and linked under the marked one (a writer killed before
// leaves nothing), or where the file system cannot, born as "<kind>~<r>" and renamed (a writer
// killed between leaves an empty born file, which the clean-up takes). The open descriptor (write
// only) and its path in `path`; -1 with errno set.
int CreateMarkedFile(const std::string& folder, const std::string& kind, unsigned mode, std::string& path)
{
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
    if (replace) mv_newfile_detail::TakeTargetMode(FHold, FTarget);
    if (!FFailed) mv_newfile_detail::BeforeRename(FTemp, FTarget);
    if (!FFailed && !(replace ? std::rename(FTemp.c_str(), FTarget.c_str()) == 0 : RenameNoReplace(FTemp, FTarget)))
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

// The size and digest of a sealed file `f` (read again through its name, while it is the file held).
bool SealedDigest(const std::string& temp, int hold, uint64_t& size, std::string& digest)
{
    const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat a {}, b {};
    bool ok = fstat(fd, &a) == 0 && fstat(hold, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (!ok) errno = ESTALE;
    ok = ok && FileDigest(fd, size, digest);
    const int e = errno;
    close(fd);
    errno = e;
    return ok;
}

// Completes, rolls back or tells the sets that killed writers left half renamed in `dfd` (see
// CompleteFileSets). `ended`: the files of a whole set just put into place; a half set of no other
// files is ended by it, note and sealed files.
std::vector<THalfFileSet> CompleteSetsIn(int dfd, const std::string& dir, const std::set<std::string>* ended)
{
    std::vector<THalfFileSet> told;
    for (const std::string& n : FolderNames(dfd)) {
        if (!IsSetNoteName(n)) continue;
        struct stat st {};
        std::string text;
        const int fd = OpenSetNote(dfd, n, st, text);
        if (fd < 0) continue;
        // a live writer holds its note until its set is in place
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        int version = 0;
        bool whole = false;
        std::vector<TSetPart> parts;
        if (!ParseSetNote(text, version, whole, parts)) {
            close(fd);
            continue;
        }
        if (!whole) {
            // its writer was killed writing it, before any rename: the old set stands
            UnlinkIfSame(dfd, n, st);
            close(fd);
            continue;
        }
        enum class TState { Sealed, Unsure, InPlace, Missing };
        std::vector<TState> states;
        std::vector<int> fds;
        bool anyInPlace = false, allDone = true, allEnded = ended != nullptr;
        for (const TSetPart& p : parts) {
            allEnded = allEnded && ended->count(p.Target);
            const int tfd = openat(dfd, p.Temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            struct stat ts {};
            TState s = TState::Missing;
            if (tfd >= 0) {
                uint64_t size = 0;
                std::string digest;
                const bool own = fstat(tfd, &ts) == 0 && S_ISREG(ts.st_mode) && ts.st_uid == geteuid();
                // by content (a copy of the folder has new files, whose marks no longer hold)
                const bool same = own && (version == 1 ? HasOwnMark(p.Temp, ts)
                                                       : static_cast<uint64_t>(ts.st_size) == p.Size &&
                                                             FileDigest(tfd, size, digest) && size == p.Size && digest == p.Digest);
                s = same ? TState::Sealed : own ? TState::Unsure : TState::Missing;
            } else if (errno == ENOENT) {
                // renamed already, when its target holds what it held
                bool inPlace = version == 1;
                if (!inPlace) {
                    const int gfd = openat(dfd, p.Target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
                    struct stat gs {};
                    uint64_t size = 0;
                    std::string digest;
                    inPlace = gfd >= 0 && fstat(gfd, &gs) == 0 && S_ISREG(gs.st_mode) &&
                              static_cast<uint64_t>(gs.st_size) == p.Size && FileDigest(gfd, size, digest) && digest == p.Digest;
                    if (gfd >= 0) close(gfd);
                }
                s = inPlace ? TState::InPlace : TState::Missing;
            }
            states.push_back(s);
            fds.push_back(tfd);
            anyInPlace = anyInPlace || s == TState::InPlace;
            allDone = allDone && (s == TState::Sealed || s == TState::InPlace);
        }
        const auto removeSealed = [&] {
            TStaleTempFolder stale(dfd, std::string());
            for (size_t i = 0; i < parts.size(); ++i) {
                struct stat ts {};
                if (fds[i] >= 0 && (states[i] == TState::Sealed || states[i] == TState::Unsure) && fstat(fds[i], &ts) == 0)
                    stale.Remove(parts[i].Temp, ts);
            }
        };
        if (allEnded) {
            removeSealed();
            UnlinkIfSame(dfd, n, st);
        } else if (allDone) {
            for (size_t i = 0; i < parts.size(); ++i) {
                if (states[i] != TState::Sealed) continue;
                TakeTargetMode(fds[i], (dir.ends_with('/') ? dir : dir + "/") + parts[i].Target);
                BeforeRename(parts[i].Temp, parts[i].Target);
                renameat(dfd, parts[i].Temp.c_str(), dfd, parts[i].Target.c_str());
            }
            UnlinkIfSame(dfd, n, st);
        } else if (!anyInPlace) {
            // none of the new files is in place: the old set stands whole
            removeSealed();
            UnlinkIfSame(dfd, n, st);
        } else {
            std::string names, lacking;
            THalfFileSet half;
            for (size_t i = 0; i < parts.size(); ++i) {
                half.Files.push_back(parts[i].Target);
                names += (names.empty() ? "" : ", ") + parts[i].Target;
                if (states[i] != TState::Sealed && states[i] != TState::InPlace)
                    lacking += (lacking.empty() ? "" : ", ") + parts[i].Target;
            }
            half.Text = fmt::format("Die Dateien {} im Ordner {} passen nicht zusammen: ihr Ersetzen wurde "
                                       "unterbrochen, und die neue Fassung von {} fehlt. Sie bleiben so, bis sie neu "
                                       "geschrieben werden (Notiz {}).",
                                       names, dir, lacking, n);
            told.push_back(std::move(half));
        }
        for (const int tfd : fds)
            if (tfd >= 0) close(tfd);
        close(fd);
    }
    return told;
}

} // namespace mv_newfile_detail

bool CommitTogether(std::initializer_list<TNewFile*> files)
{
    using namespace mv_newfile_detail;
    bool ok = true;
    for (TNewFile* f : files)
        if (ok && !f->Seal()) ok = false;
    if (ok)
        for (TNewFile* f : files)
            if (f->FTemp.empty()) ok = false;
    const auto discardAll = [&] {
        for (TNewFile* f : files) f->Discard();
    };
    if (!ok) {
        discardAll();
        return false;
    }
    if (files.size() == 0) return true;
    TNewFile* first = *files.begin();
    const std::string folder = SplitPath(first->FTarget).first;
    bool oneFolder = true;
    for (const TNewFile* f : files) {
        const auto [dir, name] = SplitPath(f->FTarget);
        oneFolder = oneFolder && dir == folder && PlainName(name);
    }
    if (files.size() == 1 || !oneFolder) {
        for (TNewFile* f : files)
            if (!f->Commit()) ok = false;
        return ok;
    }
    // The note tells what each sealed file holds: a completion finds the set's files by their
    // content, in a copy of the folder too (where their marks no longer hold).
    std::string note(CSetHead2);
    std::set<std::string> targets;
    for (TNewFile* f : files) {
        uint64_t size = 0;
        std::string digest;
        if (!SealedDigest(f->FTemp, f->FHold, size, digest)) {
            f->Fail("Cannot write");
            discardAll();
            return false;
        }
        const std::string name = SplitPath(f->FTarget).second;
        targets.insert(name);
        note += SplitPath(f->FTemp).second + '\0' + name + '\0' + std::to_string(size) + '\0' + digest + '\0';
    }
    note += CSetEnd;
    std::string notePath;
    const int noteFd = CreateMarkedFile(folder, std::string(CSetMark) + NameTag(SplitPath(first->FTarget).second), 0600, notePath);
    if (noteFd < 0 || !WriteAllFd(noteFd, note) || fsync(noteFd) != 0) {
        const int e = errno;
        if (noteFd >= 0) {
            unlink(notePath.c_str());
            close(noteFd);
        }
        first->FFailed = true;
        first->FErrno = e;
        first->FError = fmt::format("Cannot write {}: {}", first->FTarget, std::strerror(e));
        discardAll();
        return false;
    }
    size_t renamed = 0;
    for (TNewFile* f : files) {
        TakeTargetMode(f->FHold, f->FTarget);
        BeforeRename(f->FTemp, f->FTarget);
        // (nobody takes a live writer's file: one that is not there is a failure)
        if (std::rename(f->FTemp.c_str(), f->FTarget.c_str()) != 0) {
            f->Fail("Cannot replace");
            ok = false;
            break;
        }
        f->FTemp.clear();
        f->Release();
        ++renamed;
    }
    if (!ok && renamed == 0) {
        const int e = errno;
        discardAll();
        unlink(notePath.c_str());
        close(noteFd);
        errno = e;
        return false;
    }
    if (!ok) {
        // Part of the set is in place: the rest stays sealed beside it with the note, for the next
        // use to complete or to tell.
        const int e = errno;
        for (TNewFile* f : files) {
            f->Release();
            f->FTemp.clear();
        }
        close(noteFd);
        errno = e;
        return false;
    }
    BeforeRename(notePath, std::string());
    unlink(notePath.c_str());
    close(noteFd);
    // a half set of these files an earlier writer left is ended by this whole one
    if (const int dfd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        (void)CompleteSetsIn(dfd, folder, &targets);
        close(dfd);
    }
    RemoveStaleTemps(first->FTarget, std::string());
    return ok;
}

std::vector<THalfFileSet> CompleteFileSets(const std::string& folder)
{
    using namespace mv_newfile_detail;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return {};
    std::vector<THalfFileSet> told = CompleteSetsIn(dfd, dir, nullptr);
    // what killed writers left of sets never noted (killed before the note), and of other files
    std::vector<std::string> names;
    for (std::string& n : FolderNames(dfd))
        if (IsLeftShape(n)) names.push_back(std::move(n));
    RemoveDeadFiles(dfd, names, nullptr);
    close(dfd);
    return told;
}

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
    return fmt::format("Die Datei {} kann nicht gespeichert werden: {}.", file, WriteFailureCause(err));
}

bool ReplaceFileBytes(const std::string& target, std::string_view bytes, unsigned mode, std::string* err, int* errNo)
{
    TNewFile f(target, mode);
    const bool ok = f.Write(bytes) && f.Commit();
    if (err) *err = ok ? std::string() : f.Error();
    if (errNo) *errNo = ok ? 0 : f.ErrorCode();
    return ok;
}

int OpenRegularFileRead(const std::string& fileName)
{
    return mv_newfile_detail::KeepRegular(
        open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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

namespace mv_newfile_detail {

// The name as the system must see it for O_NOFOLLOW to hold: without a trailing "/" (with one,
// a link at the last part is followed).
std::string WithoutTrailingSlash(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

} // namespace mv_newfile_detail

int OpenFolderNoFollow(const std::string& folder)
{
    return open(mv_newfile_detail::WithoutTrailingSlash(folder).c_str(),
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

int CreateAnswerFile(const std::string& folder, std::string& path, unsigned mode)
{
    return mv_newfile_detail::CreateMarkedFile(folder, fmt::format("{}{}", mv_newfile_detail::CAnswerMark, getpid()), mode,
                                               path);
}

std::string MakeUnpackFolder(const std::string& folder)
{
    std::string dir = folder.empty() ? std::string(".") : folder;
    if (dir.back() != '/') dir += '/';
    const std::string kind = fmt::format("{}{}", mv_newfile_detail::CUnpackMark, getpid());
    std::string first = dir + kind + "~XXXXXX";
    if (!mkdtemp(first.data())) return std::string();
    if (mv_newfile_detail::gBeforeMarking) mv_newfile_detail::gBeforeMarking(dir.c_str());
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    std::string own;
    const std::string firstName = first.substr(dir.size());
    if (dfd >= 0 && fstatat(dfd, firstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        mv_newfile_detail::GiveOwnName(dfd, firstName, kind, st, own)) {
        close(dfd);
        return dir + own;
    }
    const int e = errno;
    if (dfd >= 0) close(dfd);
    rmdir(first.c_str());
    errno = e;
    return std::string();
}

void RemoveStaleAnswerFiles(const std::string& folder)
{
    if (folder.empty()) return;
    // a target without a name: only the answer files are its
    mv_newfile_detail::RemoveStaleTemps(folder.back() == '/' ? folder : folder + "/", std::string());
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
