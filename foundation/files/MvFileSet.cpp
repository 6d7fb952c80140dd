// Sets of files replaced together: their notes, their renames, and the completion of a set a
// writer left half renamed.
#include "MvFileDoorDetail.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sodium.h>
#include <sys/xattr.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <map>
#include <set>

namespace mv {

namespace mv_newfile_detail {

constexpr std::string_view CSetHead1 = "mvset 1\n";
constexpr std::string_view CSetHead2 = "mvset 2\n";
constexpr std::string_view CSetEnd = "end\n";

bool IsSetNoteName(std::string_view n)
{
    if (!n.starts_with(CSetMark) || !LowerHex(n.substr(CSetMark.size(), 8))) return false;
    return n.size() == CSetMark.size() + 8 ||
           (n.size() == CSetMark.size() + 17 && n[CSetMark.size() + 8] == '-' && LowerHex(n.substr(CSetMark.size() + 9)));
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

// The note's name a file open at `fd` carries as CSetFileAttr; empty when none (errno tells why).
std::string SetNoteOf(int fd)
{
    char note[64] = {};
    const ssize_t len = fgetxattr(fd, CSetFileAttr, note, sizeof note - 1);
    return len > 0 ? std::string(note, static_cast<size_t>(len)) : std::string();
}

// True when the note `n` open at `fd` is the program's own: its mark holds and it carries its own
// name as CSetFileAttr (a user's file made under a note's name after it went may get its inode, and
// so its mark); where the file system keeps no such attributes, the mark alone tells.
bool OwnSetNote(int fd, const std::string& n, const struct stat& st)
{
    if (!HasOwnMark(n, st)) return false;
    const std::string own = SetNoteOf(fd);
    return own.empty() ? errno == ENOTSUP : own == n;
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
        int version = 0;
        bool whole = false;
        std::vector<TSetPart> parts;
        if (ParseSetNote(text, version, whole, parts) && whole)
            for (const TSetPart& p : parts) noted.insert(p.Temp);
        else if (OwnSetNote(fd, n, st))
            noted.insert(std::string(CSetDamagedNote));
        close(fd);
    }
    return noted;
}

bool KeptForItsSet(int fd, const std::string& name, const std::set<std::string>& noted)
{
    if (!(name.starts_with(CTempMark) && name.size() == CTempNameLen)) return false;
    if (noted.count(std::string(CSetDamagedNote))) return true;
    return !SetNoteOf(fd).empty();
}

// What LockSetFolder answers where this thread's TFileSetWrite holds the folder already (nothing to
// close, nothing to wait for).
constexpr int CSetFolderHeldHere = -3;

namespace {

// The folders this thread holds for a writer of their sets (TFileSetWrite): the steps of that
// writer inside the hold (a set read, a commit) go on under it, never waiting for it themselves.
struct TFileSetOwnHold {
    dev_t Dev;
    ino_t Ino;
};
thread_local std::vector<TFileSetOwnHold> tFileSetOwnHolds;

// The folders whose writer this thread waited for in vain during its TFileSetUse: the further
// steps of that use (a set completed, then written) try once, so that the use waits the said time
// once, not once per step.
struct TFileSetWaitedInVain {
    dev_t Dev;
    ino_t Ino;
};
thread_local std::vector<TFileSetWaitedInVain> tFileSetWaitedInVain;
thread_local int tFileSetUses = 0;

bool FileSetHeldHere(const struct stat& st)
{
    for (const TFileSetOwnHold& h : tFileSetOwnHolds)
        if (h.Dev == st.st_dev && h.Ino == st.st_ino) return true;
    return false;
}

} // namespace

// The folder `dir` held for its sets (see LockSetFolder in the header).
int LockSetFolder(const std::string& dir, int how, int waitMs)
{
    // (a folder that cannot be opened to read is held by nobody: the sets go on unheld there)
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -2;
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (known && FileSetHeldHere(st)) {
        close(fd);
        return CSetFolderHeldHere;
    }
    for (const TFileSetWaitedInVain& w : tFileSetWaitedInVain)
        if (known && w.Dev == st.st_dev && w.Ino == st.st_ino) waitMs = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int pause = 1;
    for (;;) {
        if (flock(fd, how | LOCK_NB) == 0) return fd;
        const int e = errno;
        if (e == EINTR) continue;
        if (e != EWOULDBLOCK) {
            // a file system without locks: the sets go on unheld there, as they always did
            close(fd);
            return -2;
        }
        if (std::chrono::steady_clock::now() >= until) {
            close(fd);
            if (known && waitMs > 0 && tFileSetUses > 0) tFileSetWaitedInVain.push_back({st.st_dev, st.st_ino});
            errno = EBUSY;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 20);
    }
}

namespace {

// The targets the damaged note `n` may have been about: those of its readable fields and every file
// of the folder whose name has the note's tag (its first file's).
std::vector<std::string> FileSetDamagedTargets(int dfd, const std::string& n, const std::string& text)
{
    std::vector<std::string> targets;
    const auto add = [&](const std::string& t) {
        if (PlainName(t) && std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
    };
    std::vector<std::string> fields;
    for (size_t at = std::min(text.size(), CSetHead2.size()); at < text.size();) {
        const size_t end = text.find('\0', at);
        if (end == std::string::npos) break;
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (size_t i = 0; i + 1 < fields.size(); i += 4)
        if (IsTempOf(fields[i], fields[i + 1])) add(fields[i + 1]);
    // the note's tag is its first file's; its sealed files carry their targets' tags and the note's name
    std::set<std::string> tags = {n.substr(CSetMark.size(), 8)};
    const std::vector<std::string> names = FolderNames(dfd);
    for (const std::string& f : names) {
        if (!(f.starts_with(CTempMark) && f.size() == CTempNameLen)) continue;
        const int fd = openat(dfd, f.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        if (SetNoteOf(fd) == n) tags.insert(f.substr(CTempMark.size(), 8));
        close(fd);
    }
    for (const std::string& f : names)
        if (!f.starts_with(".") && tags.count(NameTag(f))) add(f);
    std::sort(targets.begin(), targets.end());
    return targets;
}

std::string FileSetList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return list.empty() ? std::string("(unbekannt)") : list;
}

} // namespace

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
    std::set<std::string> damaged;  // the notes told damaged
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
        const bool parsed = ParseSetNote(text, version, whole, parts);
        if (!parsed || !whole) {
            // A note has its whole text before its name: one of the program's own (its mark holds)
            // that reads cut, empty or changed was damaged after, maybe between the renames. It
            // and the sealed files stay for the user; a user's file of such a name is no note.
            if (OwnSetNote(fd, n, st)) {
                THalfFileSet half;
                half.Files = FileSetDamagedTargets(dfd, n, text);
                // A whole set of all its files, just put into place, ends it, as its text says: its
                // note and the new files it held back go (the set was told at the uses before).
                if (ended && !half.Files.empty() &&
                    std::all_of(half.Files.begin(), half.Files.end(), [&](const std::string& f) { return ended->count(f) > 0; })) {
                    TStaleTempFolder stale(dfd, std::string());
                    for (const std::string& f : FolderNames(dfd)) {
                        if (!(f.starts_with(CTempMark) && f.size() == CTempNameLen)) continue;
                        const int tfd = openat(dfd, f.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
                        if (tfd < 0) continue;
                        struct stat ts {};
                        // (a live writer holds its files: only those nobody holds go)
                        if (SetNoteOf(tfd) == n && fstat(tfd, &ts) == 0 && S_ISREG(ts.st_mode) && flock(tfd, LOCK_EX | LOCK_NB) == 0)
                            stale.Remove(f, ts);
                        close(tfd);
                    }
                    UnlinkIfSame(dfd, n, st);
                    close(fd);
                    continue;
                }
                damaged.insert(n);
                half.Text = fmt::format("Die Notiz {} im Ordner {} zum gemeinsamen Ersetzen der Dateien {} ist "
                                        "beschädigt. Die Dateien passen vielleicht nicht zusammen; ihre neuen "
                                        "Fassungen bleiben verborgen im Ordner liegen, bis sie geprüft und die "
                                        "Notiz entfernt oder die Dateien neu geschrieben werden.",
                                        n, dir, FileSetList(half.Files));
                told.push_back(std::move(half));
            }
            close(fd);
            continue;
        }
        // Changed: the very file the note names (its mark holds) does not hold what the note says
        enum class TState { Sealed, Unsure, InPlace, Missing, Changed };
        std::vector<TState> states;
        std::vector<int> fds;
        bool anyInPlace = false, allDone = true, allEnded = ended != nullptr, changed = false;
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
                s = same                                          ? TState::Sealed
                    : own && version == 2 && HasOwnMark(p.Temp, ts) ? TState::Changed
                    : own                                           ? TState::Unsure
                                                                    : TState::Missing;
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
                    // the sealed file itself in place, though not as the note says: the note was changed
                    if (!inPlace && gfd >= 0 && S_ISREG(gs.st_mode) && HasOwnMark(p.Temp, gs)) s = TState::Changed;
                    if (gfd >= 0) close(gfd);
                }
                if (s != TState::Changed) s = inPlace ? TState::InPlace : TState::Missing;
            }
            states.push_back(s);
            fds.push_back(tfd);
            anyInPlace = anyInPlace || s == TState::InPlace;
            changed = changed || s == TState::Changed;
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
        if (changed && !allEnded) {
            THalfFileSet half;
            for (const TSetPart& p : parts) half.Files.push_back(p.Target);
            half.Text = fmt::format("Die Notiz {} im Ordner {} zum gemeinsamen Ersetzen der Dateien {} passt nicht "
                                    "mehr zu den Dateien: sie wurde verändert. Die Dateien passen vielleicht nicht "
                                    "zusammen; ihre neuen Fassungen bleiben verborgen im Ordner liegen, bis sie "
                                    "geprüft und die Notiz entfernt oder die Dateien neu geschrieben werden.",
                                    n, dir, FileSetList(half.Files));
            told.push_back(std::move(half));
        } else if (allEnded) {
            removeSealed();
            UnlinkIfSame(dfd, n, st);
        } else if (allDone) {
            for (size_t i = 0; i < parts.size(); ++i) {
                if (states[i] != TState::Sealed) continue;
                TakeTargetMode(fds[i], (dir.ends_with('/') ? dir : dir + "/") + parts[i].Target);
                BeforeRename(parts[i].Temp, parts[i].Target);
                if (renameat(dfd, parts[i].Temp.c_str(), dfd, parts[i].Target.c_str()) == 0)
                    fremovexattr(fds[i], CSetFileAttr);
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
    // Sealed files noted once (their note named them before the first rename) whose note is gone or no
    // longer the program's: part of their set may be in place. They stay, told, for the user.
    const std::set<std::string> noted = NotedFiles(dfd);
    std::map<std::string, THalfFileSet> orphans;
    std::map<std::string, std::vector<std::string>> orphanSealed;  // their sealed files, by note
    for (const std::string& n : FolderNames(dfd)) {
        if (!(n.starts_with(CTempMark) && n.size() == CTempNameLen) || noted.count(n)) continue;
        const int tfd = openat(dfd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (tfd < 0) continue;
        const std::string note = SetNoteOf(tfd);
        // (a live writer holds its sealed files)
        if (!note.empty() && !damaged.count(note) && flock(tfd, LOCK_EX | LOCK_NB) == 0) {
            THalfFileSet& half = orphans[note];
            orphanSealed[note].push_back(n);
            const std::string tag = n.substr(CTempMark.size(), 8);
            for (const std::string& f : FolderNames(dfd))
                if (!f.starts_with(".") && NameTag(f) == tag && std::find(half.Files.begin(), half.Files.end(), f) == half.Files.end())
                    half.Files.push_back(f);
        }
        close(tfd);
    }
    for (auto& [note, half] : orphans) {
        std::sort(half.Files.begin(), half.Files.end());
        // a whole set of all its files, just put into place, ends it: its held-back new files go
        if (ended && !half.Files.empty() &&
            std::all_of(half.Files.begin(), half.Files.end(), [&](const std::string& f) { return ended->count(f) > 0; })) {
            TStaleTempFolder stale(dfd, std::string());
            for (const std::string& f : orphanSealed[note]) {
                const int tfd = openat(dfd, f.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
                if (tfd < 0) continue;
                struct stat ts {};
                if (SetNoteOf(tfd) == note && fstat(tfd, &ts) == 0 && S_ISREG(ts.st_mode) && flock(tfd, LOCK_EX | LOCK_NB) == 0)
                    stale.Remove(f, ts);
                close(tfd);
            }
            continue;
        }
        half.Text = fmt::format("Die Notiz {} im Ordner {} zum gemeinsamen Ersetzen der Dateien {} fehlt. Die Dateien "
                                "passen vielleicht nicht zusammen; ihre neuen Fassungen bleiben verborgen im Ordner "
                                "liegen, bis sie geprüft und entfernt oder die Dateien neu geschrieben werden.",
                                note, dir, FileSetList(half.Files));
        told.push_back(std::move(half));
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
            if (f->TempName().empty()) ok = false;
    const auto discardAll = [&] {
        for (TNewFile* f : files) f->Discard();
    };
    if (!ok) {
        discardAll();
        return false;
    }
    if (files.size() == 0) return true;
    TNewFile* first = *files.begin();
    const std::string folder = SplitPath(first->Target()).first;
    // A file behind a link the doors follow is replaced where the link leads, as a single file is
    // (one rule for links): such a set is committed file by file, as one across folders is.
    bool oneFolder = true;
    for (const TNewFile* f : files) {
        const auto [dir, name] = SplitPath(f->Target());
        oneFolder = oneFolder && dir == folder && PlainName(name) && ReplacedPlace(f->Target()) == f->Target();
    }
    if (files.size() == 1 || !oneFolder) {
        for (TNewFile* f : files)
            if (!f->Commit()) ok = false;
        return ok;
    }
    // One writer of the folder's sets at a time, from before the note to after the last rename: a
    // second writer of the same set waits, and never puts its files between this one's.
    const TSetFolderHold hold(LockSetFolder(folder, LOCK_EX, gSetLockWaitMs.load()));
    if (hold.Fd == -1) {
        const int e = errno;
        first->Refuse(e, fmt::format("Cannot replace {}: another writer of its set did not finish in time", first->Target()));
        discardAll();
        errno = e;
        return false;
    }
    // The note tells what each sealed file holds: a completion finds the set's files by their
    // content, in a copy of the folder too (where their marks no longer hold).
    std::string note(CSetHead2);
    std::set<std::string> targets;
    for (TNewFile* f : files) {
        uint64_t size = 0;
        std::string digest;
        if (!SealedDigest(f->TempName(), f->SealedFd(), size, digest)) {
            f->Refuse(errno, fmt::format("Cannot write {}: {}", f->Target(), std::strerror(errno)));
            discardAll();
            return false;
        }
        const std::string name = SplitPath(f->Target()).second;
        targets.insert(name);
        note += SplitPath(f->TempName()).second + '\0' + name + '\0' + std::to_string(size) + '\0' + digest + '\0';
    }
    note += CSetEnd;
    std::string notePath;
    const int noteFd = CreateMarkedFile(folder, std::string(CSetMark) + NameTag(SplitPath(first->Target()).second), 0600,
                                        notePath, note);
    if (noteFd < 0) {
        const int e = errno;
        if (noteFd >= 0) {
            unlink(notePath.c_str());
            close(noteFd);
        }
        first->Refuse(e, fmt::format("Cannot write {}: {}", first->Target(), std::strerror(e)));
        discardAll();
        return false;
    }
    // each sealed file tells that its set was noted: should the note go, they stay for the user; the
    // note tells that it is the program's own, should it be damaged
    const std::string noteName = SplitPath(notePath).second;
    (void)fsetxattr(noteFd, CSetFileAttr, noteName.data(), noteName.size(), 0);
    for (TNewFile* f : files) (void)fsetxattr(f->SealedFd(), CSetFileAttr, noteName.data(), noteName.size(), 0);
    size_t renamed = 0;
    for (TNewFile* f : files) {
        TakeTargetMode(f->SealedFd(), f->Target());
        BeforeRename(f->TempName(), f->Target());
        // (nobody takes a live writer's file: one that is not there is a failure)
        if (std::rename(f->TempName().c_str(), f->Target().c_str()) != 0) {
            f->Refuse(errno, fmt::format("Cannot replace {}: {}", f->Target(), std::strerror(errno)));
            ok = false;
            break;
        }
        (void)fremovexattr(f->SealedFd(), CSetFileAttr);
        f->Placed();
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
        for (TNewFile* f : files) f->Placed();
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
    RemoveStaleTemps(first->Target(), std::string());
    return ok;
}

namespace {

// The sets of `dfd` whose writers live (their notes held): what a use that could not wait for them
// tells of them.
std::vector<THalfFileSet> FileSetsBeingWritten(int dfd, const std::string& dir)
{
    using namespace mv_newfile_detail;
    std::vector<THalfFileSet> told;
    for (const std::string& n : FolderNames(dfd)) {
        if (!IsSetNoteName(n)) continue;
        struct stat st {};
        std::string text;
        const int fd = OpenSetNote(dfd, n, st, text);
        if (fd < 0) continue;
        close(fd);
        THalfFileSet half;
        half.Files = FileSetDamagedTargets(dfd, n, text);
        half.Text = fmt::format("Die Dateien {} im Ordner {} werden gerade von einem anderen Vorgang ersetzt; sie "
                                "werden erst gelesen, wenn er fertig ist. Bitte später erneut versuchen.",
                                FileSetList(half.Files), dir);
        told.push_back(std::move(half));
    }
    return told;
}

} // namespace

TFileSetRead::TFileSetRead(const std::string& folder)
{
    using namespace mv_newfile_detail;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    FFolder = dir;
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    // Held alone while the sets are completed, then shared with other readers while this one reads:
    // no writer is between its renames meanwhile.
    FLock = LockSetFolder(dir, LOCK_EX, gSetLockWaitMs.load());
    if (FLock == -1) {
        FHalf = FileSetsBeingWritten(dfd, dir);
        FError = fmt::format("Die Dateien im Ordner {} werden gerade von einem anderen Vorgang ersetzt; sie werden "
                             "nicht gelesen, bevor er fertig ist. Bitte später erneut versuchen.",
                             dir);
        if (FHalf.empty()) FHalf.push_back({{}, FError});
        close(dfd);
        return;
    }
    FHalf = CompleteSetsIn(dfd, dir, nullptr);
    // what killed writers left of sets never noted (killed before the note), and of other files
    std::vector<std::string> names;
    for (std::string& n : FolderNames(dfd))
        if (IsLeftShape(n)) names.push_back(std::move(n));
    RemoveDeadFiles(dfd, names, nullptr);
    close(dfd);
    // (another reader may take it too; a writer that comes between finishes its set whole first)
    if (FLock >= 0)
        while (flock(FLock, LOCK_SH) != 0 && errno == EINTR) {
        }
}

TFileSetRead::~TFileSetRead()
{
    if (FLock >= 0) close(FLock);
    if (mv_newfile_detail::gAfterSetRead) mv_newfile_detail::gAfterSetRead(FFolder.c_str());
}

const THalfFileSet* TFileSetRead::HalfOf(const std::string& name) const
{
    for (const THalfFileSet& h : FHalf)
        if (h.Files.empty() || std::find(h.Files.begin(), h.Files.end(), name) != h.Files.end()) return &h;
    return nullptr;
}

TFileSetOpen::TFileSetOpen(const std::string& folder, const std::vector<std::string>& names)
{
    const std::string dir = folder.empty() ? std::string() : folder.ends_with('/') ? folder : folder + "/";
    const TFileSetRead reading(folder);
    for (const std::string& n : names)
        if (const THalfFileSet* half = reading.HalfOf(n)) {
            FError = half->Text;
            return;
        }
    for (const std::string& n : names) FFds.push_back(OpenRegularFileRead(dir + n));
}

TFileSetOpen::~TFileSetOpen()
{
    for (const int fd : FFds)
        if (fd >= 0) close(fd);
}

TFileSetWrite::TFileSetWrite(const std::string& folder)
{
    using namespace mv_newfile_detail;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    FLock = LockSetFolder(dir, LOCK_EX, gSetLockWaitMs.load());
    if (FLock == -1)
        FError = fmt::format("Die Dateien im Ordner {} werden gerade von einem anderen Vorgang ersetzt; sie werden "
                             "nicht geändert, bevor er fertig ist. Bitte später erneut versuchen.",
                             dir);
    // the steps of this writer inside the hold (its reading of the old set, its commit) go on under it
    struct stat st {};
    if (FLock >= 0 && fstat(FLock, &st) == 0) mv_newfile_detail::tFileSetOwnHolds.push_back({st.st_dev, st.st_ino});
}

TFileSetWrite::~TFileSetWrite()
{
    if (FLock < 0) return;
    auto& holds = mv_newfile_detail::tFileSetOwnHolds;
    struct stat st {};
    if (fstat(FLock, &st) == 0)
        for (auto h = holds.rbegin(); h != holds.rend(); ++h)
            if (h->Dev == st.st_dev && h->Ino == st.st_ino) {
                holds.erase(std::next(h).base());
                break;
            }
    close(FLock);
}

TFileSetUse::TFileSetUse() { ++mv_newfile_detail::tFileSetUses; }

TFileSetUse::~TFileSetUse()
{
    if (--mv_newfile_detail::tFileSetUses == 0) mv_newfile_detail::tFileSetWaitedInVain.clear();
}

std::string ContentDigest(std::string_view bytes)
{
    static const bool ready = sodium_init() >= 0;
    unsigned char out[16] = {};
    if (ready)
        crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    std::string hex;
    for (const unsigned char c : out) hex += fmt::format("{:02x}", c);
    return hex;
}

bool FileContentDigest(const std::string& path, uint64_t& size, std::string& digest)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && mv_newfile_detail::FileDigest(fd, size, digest);
    close(fd);
    return ok;
}

std::vector<THalfFileSet> CompleteFileSets(const std::string& folder)
{
    return TFileSetRead(folder).Half();
}

} // namespace mv
