// Sets of files replaced together (MvFileSet.cpp): a record's configuration and data, a key pair,
// a record's SQL texts. Included by MvNewFile.h; the one file's door meets them in MvFileSeal.h.
#pragma once

#include <atomic>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TNewFile;

// Replaces the targets of `files` (new files in one folder, written whole) together, as a set
// whose parts belong together (a COMTRADE configuration and its data, a key pair, a record's SQL
// texts): each is sealed, then a note of the set (".mvset-<name tag>-<mark>", the program's own,
// naming each sealed file with its size and digest) is put beside them, the files are renamed into
// place in their order, and the note goes. Files and note stay locked until then: nobody takes them
// while the writer lives. A process killed at any moment leaves the old set (the sealed files are
// then killed writers' files) or a set whose note CompleteFileSets completes at its next use. False
// when anything failed, a rename that put nothing in place too: the failed file's Error() tells it;
// where no rename had been made yet every target is as it was, otherwise the rest of the set waits
// sealed beside it with its note, for the next use.
bool CommitTogether(std::initializer_list<TNewFile*> files);

// Completes in `folder` each set that a writer killed (or failed) between its renames left half
// renamed, once the writer is gone: found by content (also in a copy of the folder, or a backup put
// back), its waiting files are renamed into place and the note goes; where none of its new files is
// in place the set is rolled back (its sealed files and note go: the old set stands); where neither
// can be done, files and note stay as they are and the set is told: its files and a sentence (German)
// naming them. A whole set of the same files written later ends it. Also removes what
// killed writers left in the folder. Called before a set is read or written again; cheap when there
// is nothing to do.
struct THalfFileSet {
    std::vector<std::string> Files;  // the names of the set's files in the folder
    std::string Text;                // what is told of it
};
std::vector<THalfFileSet> CompleteFileSets(const std::string& folder);

// A reading of sets in `folder`: waits (a bounded time) while a writer of the folder's sets is between
// its first and last rename, completes as CompleteFileSets does, and keeps writers out until it goes;
// other readers read beside it. A set another process is writing, left half or whose note is damaged
// is in Half(): its files are not to be read as a whole. Not had in time: Error() tells it (German)
// and every file of the folder counts as half.
class TFileSetRead {
public:
    explicit TFileSetRead(const std::string& folder);
    ~TFileSetRead();
    TFileSetRead(const TFileSetRead&) = delete;
    TFileSetRead& operator=(const TFileSetRead&) = delete;
    bool Ok() const { return FError.empty(); }
    const std::string& Error() const { return FError; }
    const std::vector<THalfFileSet>& Half() const { return FHalf; }
    // The half set the file `name` of the folder belongs to, nullptr when it may be read.
    const THalfFileSet* HalfOf(const std::string& name) const;

private:
    int FLock = -2;
    std::string FFolder, FError;
    std::vector<THalfFileSet> FHalf;
};

// The files `names` of the folder `folder` opened together for reading, while no writer of the
// folder's sets is between its renames (waited for as TFileSetRead waits): what the descriptors read
// is one whole set, whatever is written after (a writer replaces files by new ones, never these), and
// no writer is held back while the caller reads. A file that is not there, or no regular file, has
// the descriptor -1. A half set among them (left half, its note damaged) or a reading not had in
// time: Ok() false, Error() tells it (German), no file open.
class TFileSetOpen {
public:
    TFileSetOpen(const std::string& folder, const std::vector<std::string>& names);
    ~TFileSetOpen();
    TFileSetOpen(const TFileSetOpen&) = delete;
    TFileSetOpen& operator=(const TFileSetOpen&) = delete;
    bool Ok() const { return FError.empty(); }
    const std::string& Error() const { return FError; }
    // The descriptor of names[i]; -1 when it is not there.
    int Fd(size_t i) const { return i < FFds.size() ? FFds[i] : -1; }

private:
    std::vector<int> FFds;
    std::string FError;
};

// One writer of the sets of `folder` at a time, for a set whose steps are not renames of new files
// of one folder (the settings moved from the program's former folder: a folder renamed, a file
// converted, a note of its own): held from before the set's note to after its last step, waited for
// a bounded time as CommitTogether waits. Not had in time: Ok() false and Error() tells it (German).
// Where the folder cannot be opened or its file system has no locks the set goes on unheld. Held
// by a use that reads a set and writes it again (a record continued): the reads (TFileSetRead,
// TFileSetOpen, CompleteFileSets) and commits (CommitTogether) of its thread go on under it without
// waiting, and another writer's set never comes between its reading and its commit.
class TFileSetWrite {
public:
    explicit TFileSetWrite(const std::string& folder);
    ~TFileSetWrite();
    TFileSetWrite(const TFileSetWrite&) = delete;
    TFileSetWrite& operator=(const TFileSetWrite&) = delete;
    bool Ok() const { return FError.empty(); }
    const std::string& Error() const { return FError; }

private:
    int FLock = -2;
    std::string FError;
};

// One use of folders' sets in several steps (a set completed, then written; a key pair's folder
// completed, then the pair made), on this thread while it lives: each folder's other writer is
// waited for once; a step after a wait in vain tries once and fails at once, so that the use is
// told after the wait said (gSetLockWaitMs), not after one wait per step.
class TFileSetUse {
public:
    TFileSetUse();
    ~TFileSetUse();
    TFileSetUse(const TFileSetUse&) = delete;
    TFileSetUse& operator=(const TFileSetUse&) = delete;
};

// The digest the notes of sets give a content (32 lower hexadecimal digits).
std::string ContentDigest(std::string_view bytes);
// The same of the regular file at `path` (never through a link) and its size; false when it cannot
// be read.
bool FileContentDigest(const std::string& path, uint64_t& size, std::string& digest);

namespace mv_newfile_detail {
// Called, when set, as a reading of a folder's sets (TFileSetRead, CompleteFileSets) ends, with the
// folder (a test starts a writer there).
inline void (*gAfterSetRead)(const char* folder) = nullptr;
// How long a writer of a set, or a reading, waits for another writer of the folder's sets (ms).
inline std::atomic<int> gSetLockWaitMs{10000};
} // namespace mv_newfile_detail

} // namespace mv
