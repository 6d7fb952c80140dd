// File and folder routines: copying and moving single files between folders, listing files,
// sub-folders and backup copies, backup copies before a file is rewritten, deleting files by
// list, age or duplicate device key, creating folders.
// Folder texts that are joined with a file name by plain concatenation end with "/".
#pragma once

#include "MvDateTime.h"
#include "MvEnumNames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

using TFileList = std::vector<std::string>;

// File attribute bits as the setting texts and callers know them.
constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faHidden = 0x02;
constexpr int32_t faSysFile = 0x04;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;

// The whole content of a regular file; false (and `out` empty) when it cannot be read.
bool ReadFileBytes(const std::string& fn, std::string& out);

// Copies srcDir + fn to dstDir + fn, overwriting (the old file whole until the copy is); false
// when the folders are equal (A-Z case ignored) or the copy fails, `err` (when given) then naming
// the file and the cause, and `errNo` (when given) the cause's number (0 for equal folders).
bool CopyMyFile(const std::string& srcDir, const std::string& dstDir, const std::string& fn,
                std::string* err = nullptr, int* errNo = nullptr);
// As CopyMyFile, only when dstDir + fn does not exist yet.
bool CopyMyFileIfNotExists(const std::string& srcDir, const std::string& dstDir, const std::string& fn);
// Moves srcDir + fn to dstDir + fn; an existing target makes the move fail.
bool MoveMyFile(const std::string& srcDir, const std::string& dstDir, const std::string& fn);
// Makes an empty file of the user's own (0600) where nothing stands yet (never through a link);
// true when such a file is there. An empty file still fits on a full disk: a mark that outlives
// the program.
bool MakeEmptyFile(const std::string& fn);
// The backup name: "~" after the extension's point (data.ini -> data.~ini, data -> data~).
std::string BackFileName(const std::string& filNam);
// Renames the file to its backup name, replacing an existing (even read-only) backup.
bool MakeBackFile(const std::string& filNam);
// Renames the file to its backup name, or where an earlier back-up (or anything else) stands there
// to the first free numbered one ("data_2.~ini", "data_3.~ini", ...); answers the name it is kept
// under, empty when it could not be renamed (errno says why).
std::string KeepAsBackFile(const std::string& filNam);
// The file name without its folder.
std::string BareName(const std::string& fn);
// The file name without folder and extension.
std::string GetOnlyFileName(const std::string& fileName);
// True when the name (a file or folder) exists; no error dialogs to suppress here.
bool FileExistsOhneCriticalErrors(const std::string& fiName);
// Drive letters do not exist here: always false.
bool DiskAvail(char drive);

// Clears `fl` and adds the bare names of the files of `srcDir` matching "*" + ext (A-Z case
// ignored), hidden files included, folders not. Answers the count.
int32_t GetFileLst(const std::string& srcDir, const std::string& ext, TFileList& fl);
// As above with the mask "*" + GetFileExt(ext) (fiAll: every file); empty files only with
// `allFiles`; with `showPath` the names carry the folder.
int32_t GetFileLst(const std::string& srcDir, TFileExt ext, TFileList& fl, bool allFiles, bool showPath);
// A file that could not be copied: its bare name and the sentence naming the file and the cause.
struct TCopyFailure {
    std::string Name;
    std::string Text;
};
using TCopyFailures = std::vector<TCopyFailure>;
// The sentence for a copy to `dst` that failed with CopyToNewFile's `err` and `errNo`: a source
// that cannot be read as it is, a target by the cause in the user's words.
std::string CopyFailureText(const std::string& dst, const std::string& err, int errNo);
// Copies the files of the kinds in `feSet` from srcDir to dstDir (overwriting); answers the
// number copied. Nothing when the folder texts are equal or srcDir does not exist. Each copy that
// fails is added to `failed` (when given).
int32_t CopyFiles(const std::string& srcDir, const std::string& dstDir, const TFileExtSet& feSet,
                  TCopyFailures* failed = nullptr);
// Adds (without clearing) the entries of `dir`, folders included, that have no extension and
// do not begin with "."; answers the count of `fl`.
int32_t GetFileLst(const std::string& dir, TFileList& fl);
// Adds the sub-folders of `sRootDir` (full names, no trailing delimiter); with `rekursive` each
// level's folders come first, then each folder's subtree in turn.
void GetSubDirs(const std::string& sRootDir, TFileList& sl, bool rekursive);
// Adds the full names of the non-empty backup files ("*.~*") of `dir`; answers the count of `fl`.
int32_t GetFileBackupList(const std::string& dir, TFileList& fl);
// True as soon as one named file has one of the bits of `attr`; an unreadable file has all.
bool ChkForFileAttr(const TFileList& fl, int32_t attr);
// The attribute bits of a file (faReadOnly, faHidden, faDirectory), or -1.
int32_t GetFileAttr(const std::string& fn);

// Deletes every named file; answers the number deleted.
int32_t EraseFilesFromList(const TFileList& fl);
// Deletes srcDir + name for each name whose last write lies more than `minutes` whole minutes
// before now; answers the number deleted.
int32_t EraseFilesFromList(const std::string& srcDir, const TFileList& fl, int32_t minutes);
// Keeps the last file of every device (class-serial-...) of the name-sorted list, deletes the others.
int32_t EraseNovaLOG(const std::string& srcDir, const TFileList& sl);

// dir + "/" + subDir + "/", created with its parents when missing; `isNew` tells whether it was.
std::string CheckAndCreateDir(const std::string& dir, const std::string& subDir, bool& isNew);
// dir with a trailing delimiter when it is not empty and exists, else `def`.
std::string CheckDirectory(const std::string& dir, const std::string& def);
// dir with a trailing "/" (an empty text stays empty).
std::string IncludeTrailingDelimiter(const std::string& dir);

// True when `force` is set or `dt` lies on another day than FlogInfo.CurDay; the log, error
// and IP-error file names of the new day are then set.
bool CheckNewDay(TDateTime dt, bool force);

// The next variable ("_" at the scan start or after a separator) of a formula at or after the
// 1-based position `from`; `from` is set to its position. Only tab and blank separate with `frm`.
std::string FindVariFrom(const std::string& form, int32_t& from, bool frm);

} // namespace mv
