// Where the rooms of the write door meet (MvNewFile's one file, MvFileSet's sets): the file a
// replacement replaces (a link followed only where that cannot redirect the write), the owner,
// group, mode and attributes a new file takes before its rename, and the change of a file in place
// with a sealed copy of its old bytes, rolled back after any kill or failure. Declared here once,
// so that neither room includes the other's header.
#pragma once

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace mv::mv_newfile_detail {

// Called, when set, before each rename of the doors, the sets and the settings' move, with the
// names (a test kills a writer there).
extern void (*gBeforeRename)(const char* from, const char* to);
inline void BeforeRename(const std::string& from, const std::string& to)
{
    if (gBeforeRename) gBeforeRename(from.c_str(), to.c_str());
}

// The new file at `fd` takes the owner, group and mode of the regular file it is to replace at
// `target`, and its ACL and user's extended attributes; where the writer may not set that owner or
// group, the group's rights go to nobody (nobody may read it who could not before). A target that
// is no regular file leaves the file as it is. Every door that replaces a file by a rename calls it
// before the rename.
void TakeTargetMode(int fd, const std::string& target);
// As TakeTargetMode, but false (errno set) where the owner or group, or the ACL and the user's
// extended attributes, cannot be kept, the file's mode then as it was; the regular file `t` tells
// of, at `path`.
bool TakeOwnerOf(int fd, const struct ::stat& t, const std::string& path);
// True: no extended attribute can be given to a new file, as on a file system that refuses them
// (tests).
extern std::atomic<bool> gAttributesRefused;

// The file a replacement of `target` replaces: `target`, or where a link stands there whose owner
// could write what it names itself (the writer's own link, or one whose owner owns the file it
// names), that file (link by link). A link anybody else put there is replaced, never followed: a
// folder's owner cannot send the writer's bytes into a file of the writer's elsewhere.
std::string ReplacedPlace(const std::string& target);

// A file changed in place (where its owner or group could not be kept by a new file) has, from
// before its first byte changes until its last is on disk, a sealed copy of its old bytes beside it:
// ".mvold-<name tag>", the program's own, held (locked) by its writer. Whoever uses the file next
// (opens or writes it through the doors) puts the old bytes back where a writer was killed or failed
// midway, and waits (a bounded time) while a live writer holds its copy.
inline constexpr const char* CInPlaceMark = ".mvold-";
// Writes the sealed file `temp` (its bytes) into the regular file at `place` (`t` tells of it) in
// place, its copy first; false with errno set, the file then its old bytes (or, where not even they
// could be written back, its copy left for the next use, which puts them back).
bool ChangeInPlace(const std::string& place, const struct ::stat& t, const std::string& temp, bool force);
// Called, when set, before each step of a change in place that writes to the disk (the copy, its
// name, each piece of the new bytes, the new size, the flush, the copy's removal, a roll back),
// with the step's name (a test kills the writer at each).
extern void (*gBeforeInPlaceWrite)(const char* step);
// How long the next use waits for a live writer of a file in place (ms).
extern std::atomic<int> gInPlaceWaitMs;

} // namespace mv::mv_newfile_detail
