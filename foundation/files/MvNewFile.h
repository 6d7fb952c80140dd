// Writing and opening store files in folders that other users may write to as well (the INI
// folder, a shared data folder, a download folder). Nothing a stranger plants there is ever
// followed, reused or waited on:
// - a store is replaced by a new file of its own, ".mvtmp-<name tag>-<mark>" beside it, created
//   with O_CREAT|O_EXCL|O_NOFOLLOW and renamed over the target only when written whole; the mark,
//   bound to the very file, tells it from a user's file of the same shape;
// - a replaced file stays whose it is and who may read it: the new file takes its owner, group and
//   mode, and where the writer may not give it that owner or group, the file's own bytes are
//   replaced in place, its old bytes sealed in a copy beside it first (or, where it may not write
//   them either, the replacement is refused, told, the file whole);
// - a link at the target whose owner could write the file it names (the writer's own link, or one
//   whose owner owns that file: the user keeps the file elsewhere) is written through: the file it
//   names is replaced in its own folder, the link kept. Any other link is replaced by the rename,
//   never written through (a folder owner's link never sends the bytes into the writer's file);
// - a file changed in place is its old or its new bytes, whole, at its next use after any kill or
//   failure, on any file system (its copy puts the old ones back: MvFileSeal.h);
// - lock files and store files are opened with O_NOFOLLOW and O_NONBLOCK (a FIFO never hangs
//   the program) and refused unless they are regular files.
//
// Use:
//     TNewFile f(target);               // or mode 0666 for files the umask decides on
//     f.Write(bytes); ...               // as often as needed
//     if (!f.Commit()) report(f.Error());   // the target is untouched on any failure
// A TNewFile left without Commit removes its file; Discard does it at once. The file is held
// (locked) from its making until it is in place or gone. A writer killed midway leaves its file
// behind: the next commit into its folder removes such files, however soon after the kill.
#pragma once

#include "MvFileSeal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// A new file is marked the moment it is made; one born under its first name (a file system that
// cannot make a file without a name) and still unmarked and empty this long after counts as left by
// a killed writer. A marked file counts so as soon as no live writer holds it locked.
inline constexpr long CStaleTempSec = 2;

// A new file asks the system to start writing its bytes to disk each time this many more were
// written: Commit's flush then waits for little more than the last of them, where it waited for
// the whole file (100 MB: 0.17-0.28 s) after the last byte was in.
inline constexpr size_t CNewFileWritebackStep = 8u << 20;

enum class TNewFileForce { Yes, No };

class TNewFile {
public:
    // Creates the new file in the target's folder with `mode` (the umask applies).
    explicit TNewFile(std::string target, unsigned mode = 0600);
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // False when the file could not be created; Error() tells why.
    bool Ok() const { return FFd >= 0; }
    // The open descriptor (write only) for writers that need one, -1 when none.
    int Fd() const { return FFd; }
    const std::string& Target() const { return FTarget; }
    const std::string& TempName() const { return FTemp; }
    // What failed, naming the target (never the hidden new file) and the system's reason; the
    // reason's number in ErrorCode() (0 while nothing failed), for WriteFailureCause.
    const std::string& Error() const { return FError; }
    int ErrorCode() const { return FErrno; }

    // Appends all bytes; false (and every later Write and Commit false) when any of them fail.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Appends everything `fd` reads from its position to its end (a file continued: its old part
    // opened by OpenRegularFileRead); false as Write, with a failed read named in Error().
    bool WriteFrom(int fd);
    // Flushes to disk, closes and renames the file over the target. False when anything failed:
    // the new file is gone then and the target as it was. `TNewFileForce::No` leaves the bytes to
    // the system's write-back: for copies whose original stays elsewhere (a file the device
    // keeps), where waiting for the disk file by file would cost more than the copy itself.
    bool Commit(TNewFileForce force = TNewFileForce::Yes);
    // As Commit, but only where nothing stands at the target yet (a file, a link, anything):
    // false with errno EEXIST then, the new file gone and what stands there untouched.
    bool CommitNew();
    // Flushes to disk and closes the new file, leaving it beside the target: a set of files (a
    // record of several) is sealed whole, file by file, before the first of them replaces anything;
    // Commit then only renames. False as Commit, the new file gone.
    bool Seal();
    // Removes the new file; the target stays as it was.
    void Discard();

    // For a set's commit (CommitTogether), which renames sealed files itself: the sealed file's
    // descriptor, held until it is in place or gone (-1 before Seal or after).
    int SealedFd() const { return FHold; }
    // The sealed file was renamed into place by its set: nothing of it is left to remove.
    void Placed();
    // Fails with the system's reason `err` and the text `text` (naming the target), unless a
    // failure was told already; every later Write and Commit false.
    void Refuse(int err, std::string text);

private:
    std::string FTarget, FTemp, FError;
    int FFd = -1;
    int FHold = -1;  // the sealed file, held (locked) until it is in place or gone
    int FErrno = 0;
    bool FFailed = false;
    bool FSealed = false;
    size_t FWritten = 0;  // bytes written
    size_t FStarted = 0;  // of them, bytes the system was asked to write to disk
    void Fail(std::string_view what);
    bool Close(TNewFileForce force);
    bool Finish(bool replace, TNewFileForce force = TNewFileForce::Yes);
    // Writes the new bytes into the regular file at `place` (which `t` tells of), the file kept.
    bool ReplaceInPlace(const std::string& place, const struct ::stat& t, TNewFileForce force);
    // Replaces `place`, in a folder other than the new file's, by a new file made there.
    bool ReplaceElsewhere(const std::string& place, TNewFileForce force);
    // Fails the replacement with `err`, the new file gone; false.
    bool FailReplace(int err);
    void Release();
};


// Why a file cannot be written, in the user's words: no room, no permission, a folder or other
// thing that is not a file at its name, a missing folder, ... (the system's text otherwise).
std::string WriteFailureCause(int err);
// The sentence telling the user that `file` was not saved and why.
std::string WriteFailureText(const std::string& file, int err);

// Replaces `target` by `bytes` through a TNewFile; false with the reason in `err` (and its number,
// for WriteFailureCause, in `errNo`) when given.
bool ReplaceFileBytes(const std::string& target, std::string_view bytes, unsigned mode = 0600,
                      std::string* err = nullptr, int* errNo = nullptr);

// Replaces `target` by a copy of the regular file `source` (a link there is followed to read it),
// streamed through a TNewFile; false with the reason in `err` and `errNo` (when given), the target
// as it was.
bool CopyToNewFile(const std::string& source, const std::string& target, unsigned mode = 0600,
                   std::string* err = nullptr, int* errNo = nullptr);

// Opens an existing regular file for reading without following a link and without blocking;
// -1 with errno set (ENOENT missing, ELOOP a link, EINVAL a FIFO, device or folder). A file a
// writer killed midway left changed in place is given its old bytes back first (see
// RestoreInterruptedWrite); where they cannot be written back, what is read is its old bytes.
int OpenRegularFileRead(const std::string& fileName);
// The whole content of such a file. False when it cannot be opened, is larger than `maxSize`
// (EFBIG) or a read fails; `out` is empty then and errno tells why.
bool ReadRegularFile(const std::string& fileName, std::string& out, size_t maxSize = size_t(1) << 30);

// True when `path` is a link the doors do not follow when they replace it: another user's, whose
// owner could not write what it names (they replace the link itself by a file of the writer's).
bool StrangersLink(const std::string& path);

// Where `file` (a link the doors follow, followed) was left changed in place by a writer killed or
// failed midway, puts its old bytes back from their sealed copy, waiting a bounded time for a live
// writer. True when the file is whole (nothing was left, or it is restored); false with errno set
// where it could not be restored (EBUSY a live writer that did not finish in time, ENOSPC a disk
// that refuses the old bytes, EIO a damaged copy): the copy stays for the next use then, and its old
// bytes are in `oldBytes` when given and readable.
bool RestoreInterruptedWrite(const std::string& file, std::string* oldBytes = nullptr);

// Opens a folder to work inside it (openat, fdopendir), never through a link, a trailing "/"
// of the name notwithstanding; -1 with errno set (ELOOP or ENOTDIR a link, ENOTDIR no folder).
int OpenFolderNoFollow(const std::string& folder);
// Forces to disk what commits without force left to the system's write-back, on the file system
// of `folder` (nothing is done when no such commit came since its last forcing, or when the folder
// cannot be opened: nothing was written there); false with errno set when the system reports a
// write error. For the moment a copy becomes the only one (before the device deletes its original).
bool ForceUnforcedCommits(const std::string& folder);
// Counts a file put into place without a Commit and without forcing (renamed there or grown in
// place by its writer), so that the next ForceUnforcedCommits forces it too.
void NoteUnforcedCommit();
// Creates the hidden file a large device answer is received into, ".mv-answer-<pid>-<mark>" in
// `folder` (O_EXCL, never through a link, locked while open): its descriptor (write only) and its
// path in `path`; -1 with errno set. Its writer's process id is in the name and the file's own mark
// (bound to the very file) at its end: the removal of killed writers' files takes one only with
// that mark and when that process is gone.
int CreateAnswerFile(const std::string& folder, std::string& path, unsigned mode = 0666);
// Makes a new folder (0700) a parameter set is unpacked into, ".untar-<pid>-<mark>" in `folder`: its
// path, empty with errno set when it cannot be made. Removed as killed writers' (with what it
// holds) only with its mark and when that process is gone.
std::string MakeUnpackFolder(const std::string& folder);
// Removes from `folder` the answer files and unpack folders that killed processes left (as a
// Commit does for its target's temporary files): of a process that is gone, with the program's own
// mark on them and unlocked (however soon after the kill), with the new files killed writers left
// there and the files born and never marked. A user's file or folder of such a
// name but without the mark stays.
void RemoveStaleAnswerFiles(const std::string& folder);
// Changes the mode of the regular file or folder at `path` (a socket too) through a descriptor
// opened without following a link, a trailing "/" notwithstanding; false with errno set (ELOOP a
// link, EINVAL anything else). The one door for permission changes: never chmod by name.
bool SetModeNoFollow(const std::string& path, unsigned mode);
// Writes all of `bytes` to the file open at `fd` (EINTR and short writes retried), a write of the
// doors (a test's room applies); false with errno set.
bool WriteAllFd(int fd, std::string_view bytes);
namespace mv_newfile_detail {
// Called, when set, between the check of a stale temporary file and its unlinking, with the
// folder and the name it is unlinked by (a test puts a stranger's rename there).
extern void (*gBeforeStaleUnlink)(int dirFd, const char* name);
// Called, when set, before a new file is flushed to disk, with its name (a test makes the disk
// slow there).
extern void (*gBeforeFlush)(const char* temp);
// Called, when set, between the creation of a new file (or folder) of the program's own and its
// marking, with the folder (a test kills the writer there).
extern void (*gBeforeMarking)(const char* folder);
// True: new files are born under a name of their own and then marked, as on a file system that
// cannot make a file without a name (tests).
extern std::atomic<bool> gNoUnnamedFiles;
// How often ForceUnforcedCommits asked a file system to write its files to disk (tests).
uint64_t FileSystemsForced();
// Room left on every disk for the writes of the doors (TNewFile, TAppendFile), in bytes; below 0
// (as it starts) the disks decide. A write beyond it writes what fits and fails with ENOSPC, as a
// full disk does: the tests of the writers put a nearly full disk under every writer with it.
extern std::atomic<long long> gDoorRoom;
// True: old bytes written back into a file changed in place take room as well, as on a
// copy-on-write disk (btrfs), which writes every overwrite anew and refuses it when full; false:
// they take the room that was theirs (ext4, tmpfs).
extern std::atomic<bool> gOverwriteTakesRoom;
} // namespace mv_newfile_detail

// An exclusive lock on `fileName` (created 0600 when missing, never through a link, refused
// unless it is a regular file), held while the object lives.
class TLockFile {
public:
    explicit TLockFile(const std::string& fileName);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;
    bool Ok() const { return FFd >= 0; }
    // Why the lock could not be taken, in the user's words; and the system's number of it.
    const std::string& Error() const { return FError; }
    int ErrorCode() const { return FErrorCode; }

private:
    int FFd = -1;
    int FErrorCode = 0;
    std::string FError;
};

} // namespace mv

// The sets and the appends have rooms of their own; their callers include this header (theirs
// never include this one).
#include "MvAppendFile.h"
#include "MvFileSet.h"
