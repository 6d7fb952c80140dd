// The doors' shared inside (MvNewFile, MvFileSet, MvAppendFile, MvLeftFiles): the program's own
// names and marks of its files, the writes within a test's room, the making of a marked file, and
// the removal of what killed writers left. Not for callers: they use MvNewFile.h.
#pragma once

#include "MvFileSet.h"
#include "MvNewFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mv::mv_newfile_detail {

// Random words fetched from the system many at a time; a forked child never hands out the parent's.
uint32_t RandomWord();
// Eight random hexadecimal digits: a name nobody can plant in advance.
std::string RandomTag();
// An open descriptor that is a regular file stays; anything else is closed (EINVAL).
int KeepRegular(int fd);

// The program's own names of its new files: "<folder>/.mvtmp-<n>-<m>", <n> eight hexadecimal
// digits of the target's name and <m> the file's own mark (OwnMark). The name is as long for every
// target, so a target of the longest name the folder takes has one too.
inline constexpr std::string_view CTempMark = ".mvtmp-";
inline constexpr size_t CTempNameLen = CTempMark.size() + 8 + 1 + 8;
// Large device answers are received into ".mv-answer-<pid>-<m>" (<pid> decimal, <m> the file's own
// mark): they belong to no target, so only the writer's process tells whose they are.
inline constexpr std::string_view CAnswerMark = ".mv-answer-";
// A parameter set read as tar.gz is unpacked into a folder ".untar-<pid>-<m>" beside its files
// (<m> the folder's own mark), removed when its files are in place.
inline constexpr std::string_view CUnpackMark = ".untar-";
// The program's notes of sets: ".mvset-<n>-<m>" (<n> the tag of the set's first file, <m> the note's
// own mark; ".mvset-<n>" of earlier versions); their text is MvFileSet.cpp's.
inline constexpr std::string_view CSetMark = ".mvset-";

// Eight hexadecimal digits of a file's name, the same for every process and build.
std::string NameTag(std::string_view base);
bool LowerHex(std::string_view s);
// The mark of the program's own file or folder `st` tells of, for its name's kind.
std::string OwnMark(std::string_view kind, const struct stat& st);
// True when `name` ("<kind>-<8 hex>") carries the mark of the file `st` tells of, of this user.
bool HasOwnMark(std::string_view name, const struct stat& st);
// Gives `from` in `dirFd` its own marked name "<kind>-<mark>" (in `to`); false with errno set.
bool GiveOwnName(int dirFd, const std::string& from, std::string_view kind, const struct stat& st, std::string& to);
// A temporary file of `base` by its name (its mark is checked on the file itself).
bool IsTempOf(std::string_view name, std::string_view base);
// One write of a door, within the room a test left (see gDoorRoom).
ssize_t DoorWrite(int fd, const void* data, size_t size);
// A name of the folder itself: no separator, not "." or "..", not empty.
bool PlainName(std::string_view n);
// Splits a path into its folder (with its "/", or "" for the current one) and its name.
std::pair<std::string, std::string> SplitPath(const std::string& path);
// Unlinks `name` in `dfd` while it is the file `st` tells of.
void UnlinkIfSame(int dfd, const std::string& name, const struct stat& st);
// Every name in the folder open at `dfd`.
std::vector<std::string> FolderNames(int dfd);
// The name without a trailing "/", as O_NOFOLLOW needs it.
std::string WithoutTrailingSlash(const std::string& path);

// Creates a new regular file of the program's own, locked, under its marked name "<kind>-<mark>" in
// `folder` (MvNewFile.cpp); its descriptor and path, -1 with errno set. `content`, when given, is
// written and flushed before the file has its name.
int CreateMarkedFile(const std::string& folder, const std::string& kind, unsigned mode, std::string& path,
                     std::string_view content = {});

// What a killed writer may have left, by its name (MvLeftFiles.cpp).
bool IsLeftShape(std::string_view n);
// Removes from `dfd` what killed writers left among `names` (`gone` told of each name gone).
void RemoveDeadFiles(int dfd, const std::vector<std::string>& names, const std::function<void(const std::string&)>& gone);
// Removes what killed writers left in the folder of `target`, after completing half sets there.
void RemoveStaleTemps(const std::string& target, const std::string& own);

// The digest the notes of sets give the whole file open at `fd` (read from its start) and its size;
// false when a read fails (MvFileSet.cpp).
bool FileDigest(int fd, uint64_t& size, std::string& hex);

// Rolls back a change in place of the regular file at `place` that a writer killed or failed
// midway left (MvInPlace.cpp): true when the file is whole; false with errno set, its old bytes in
// `old` where its copy could be read.
bool RestoreInPlace(const std::string& place, std::optional<std::string>* old);
// For a reading of `fileName`: -2 when the file may be read (nothing left half, or rolled back);
// where its old bytes could not be put back, a descriptor of them in memory; -1 with errno set
// where not even they can be had.
int OldBytesFd(const std::string& fileName);

// The sealed files the notes of sets in `dfd` name: never a killed writer's leftovers (MvFileSet.cpp).
std::set<std::string> NotedFiles(int dfd);
// The extended attribute a sealed file of a set carries from its note's making to its rename: the
// note's name. Where the note goes before the set is whole, the file is kept (not a killed writer's).
inline constexpr const char* CSetFileAttr = "user.mvset";
// In NotedFiles: a note of the program's own is damaged there, every sealed file stays.
inline constexpr std::string_view CSetDamagedNote = "*";
// True when the unheld new file `name` (open at `fd`) waits for its set's user: noted by a note that
// is gone or damaged (`noted` from NotedFiles).
bool KeptForItsSet(int fd, const std::string& name, const std::set<std::string>& noted);
// The folder `dir` locked for its sets (flock `how`, LOCK_EX or LOCK_SH), waited for `waitMs`: its
// descriptor (closing it frees it); -1 with errno EBUSY when not had in time, -2 where the file
// system has no locks or the folder cannot be opened to read (the sets go on unheld there).
int LockSetFolder(const std::string& dir, int how, int waitMs);
struct TSetFolderHold {
    int Fd;
    explicit TSetFolderHold(int fd) : Fd(fd) {}
    ~TSetFolderHold()
    {
        if (Fd >= 0) close(Fd);
    }
    TSetFolderHold(const TSetFolderHold&) = delete;
    TSetFolderHold& operator=(const TSetFolderHold&) = delete;
};
// Completes, rolls back or tells the sets killed writers left half renamed in `dfd` (MvFileSet.cpp).
std::vector<THalfFileSet> CompleteSetsIn(int dfd, const std::string& dir, const std::set<std::string>* ended);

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

} // namespace mv::mv_newfile_detail
