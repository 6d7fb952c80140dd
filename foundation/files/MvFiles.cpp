/*
 * Helpers for reading, copying, moving, backing up, listing and erasing files, with a few for file
 * names, the log's day and the "_" names in a text. Filesystem calls take an error_code, so a
 * failure comes back as false, -1, an empty string or a shorter list. Copies go through
 * CopyToNewFile, also when a move has to cross file systems. The listing functions fill a
 * TFileList: some clear it first, others append to it. Several functions join folder and name as
 * they are, so there the caller's folder must already end in "/".
 */
#include "MvFiles.h"

#include "MvNewFile.h"
#include "UnitLog.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string_view>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

namespace {

// Only ASCII letters are folded, whatever the locale; bytes of umlauts or UTF-8 sequences compare
// as they are.
char UpAZ(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameAZ(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpAZ(a[i]) != UpAZ(b[i])) return false;
    return true;
}

bool EndsWithAZ(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && SameAZ(s.substr(s.size() - tail.size()), tail);
}

// Position of the extension's point in the file-name part, or npos.
size_t ExtPos(const std::string& fn)
{
    // A point before the last "/" belongs to a folder: "run.1/data" has no extension, and npos is
    // returned.
    size_t slash = fn.find_last_of('/');
    size_t dot = fn.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

// A new file renamed over the destination: whatever stands there (a link too) is replaced.
bool CopyOne(const std::string& src, const std::string& dst, std::string* err = nullptr)
{
    return CopyToNewFile(src, dst, 0666, err);
}

} // namespace

// `out` is emptied first and stays empty on failure, so no earlier content or half-read file
// reaches the caller. Folders, pipes and devices are refused before opening; a link to a regular
// file is followed.
bool ReadFileBytes(const std::string& fn, std::string& out)
{
    out.clear();
    std::error_code ec;
    if (!fs::is_regular_file(fn, ec)) return false;
    try {
        std::ifstream in(fn, std::ios::binary);
        if (!in) return false;
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            out.clear();
            return false;
        }
        return true;
    } catch (const std::exception&) {
        // the stream buffer reports read errors by throwing
        out.clear();
        return false;
    }
}

// An empty folder stays empty: adding "/" would turn a relative name into one under the root.
std::string IncludeTrailingDelimiter(const std::string& dir)
{
    if (dir.empty() || dir.back() == '/') return dir;
    return dir + "/";
}

bool CopyMyFile(const std::string& srcDir, const std::string& dstDir, const std::string& fn, std::string* err,
                int* errNo)
{
    // The folders are compared as text, without regard to ASCII case. An `errNo` of 0 tells the
    // caller that no system call failed here.
    if (SameAZ(srcDir, dstDir)) {
        if (err) *err = dstDir + fn + ": the same file";
        if (errNo) *errNo = 0;
        return false;
    }
    return CopyToNewFile(srcDir + fn, dstDir + fn, 0666, err, errNo);
}

bool MakeEmptyFile(const std::string& fn)
{
    const int fd = OpenAppendFile(fn, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool CopyMyFileIfNotExists(const std::string& srcDir, const std::string& dstDir, const std::string& fn)
{
    std::error_code ec;
    // The check follows links, so a link whose target is gone counts as not there and the copy
    // goes ahead. False means either that the file was there or that the copy failed.
    if (fs::exists(dstDir + fn, ec)) return false;
    return CopyMyFile(srcDir, dstDir, fn);
}

bool MoveMyFile(const std::string& srcDir, const std::string& dstDir, const std::string& fn)
{
    if (SameAZ(srcDir, dstDir)) return false;
    std::error_code ec;
    const std::string dst = dstDir + fn;
    // A rename would silently replace what stands at the target, so it is looked for first. The
    // link itself is examined, so a dangling link blocks the move too.
    if (fs::exists(fs::symlink_status(dst, ec))) return false;
    fs::rename(srcDir + fn, dst, ec);
    if (ec == std::errc::cross_device_link) {
        // another file system: copy, then remove the source
        ec.clear();
        if (!CopyOne(srcDir + fn, dst)) return false;
        fs::remove(srcDir + fn, ec);
        return true;
    }
    return !ec;
}

// The "~" goes right after the last point: "data.ini" becomes "data.~ini". Without an extension it
// goes at the end: "data" becomes "data~".
std::string BackFileName(const std::string& filNam)
{
    size_t dot = ExtPos(filNam);
    if (dot == std::string::npos) return filNam + "~";
    return filNam.substr(0, dot + 1) + "~" + filNam.substr(dot + 1);
}

bool MakeBackFile(const std::string& filNam)
{
    const std::string back = BackFileName(filNam);
    std::error_code ec;
    // An older back-up goes whatever its permissions (a read-only file needs no change for that);
    // a link there goes itself, and the file it names keeps its mode and content.
    if (fs::exists(fs::symlink_status(back, ec))) fs::remove(back, ec);
    ec.clear();
    fs::rename(filNam, back, ec);
    return !ec;
}

// Returns the name the file now has, or an empty string when it could not be renamed or all 999
// names are taken.
std::string KeepAsBackFile(const std::string& filNam)
{
    // "data.~ini", then "data_2.~ini", "data_3.~ini", ...: an earlier back-up is never replaced
    const size_t dot = ExtPos(filNam);
    const std::string stem = dot == std::string::npos ? filNam : filNam.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : filNam.substr(dot);
    for (int n = 1; n <= 999; ++n) {
        // The number goes before the extension and BackFileName then adds the "~": for n = 2,
        // "data.ini" gives "data_2.ini" and then "data_2.~ini".
        const std::string back = BackFileName(n == 1 ? filNam : stem + "_" + std::to_string(n) + ext);
        // RENAME_NOREPLACE makes the check and the rename one step, so a back-up that another
        // process makes in between is not overwritten.
        if (::renameat2(AT_FDCWD, filNam.c_str(), AT_FDCWD, back.c_str(), RENAME_NOREPLACE) == 0) return back;
        if (errno == EINVAL || errno == ENOSYS) {
            // a file system without that rename: a second name made where nothing stands, then the first goes
            if (::link(filNam.c_str(), back.c_str()) == 0) {
                ::unlink(filNam.c_str());
                return back;
            }
        }
        // errno is from the rename, or from link() where that was tried instead. Only a taken name
        // leads on to the next number; any other error would come again with each name.
        if (errno != EEXIST) return {};
    }
    return {};
}

std::string BareName(const std::string& fn)
{
    size_t p = fn.find_last_of('/');
    return p == std::string::npos ? fn : fn.substr(p + 1);
}

// Only the last extension goes: "/a/b.tar.gz" gives "b.tar", and a name such as ".profile" gives
// an empty string.
std::string GetOnlyFileName(const std::string& fileName)
{
    std::string name = BareName(fileName);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool FileExistsOhneCriticalErrors(const std::string& fiName)
{
    std::error_code ec;
    // The link itself is looked at, so a link whose target is gone still counts as existing.
    return !fiName.empty() && fs::exists(fs::symlink_status(fiName, ec));
}

bool DiskAvail(char /*drive*/) { return false; }

// Clears `fl` and fills it with bare names in the order the folder gives them, unsorted. `ext` is
// compared with the end of the name, ignoring ASCII case. A folder that cannot be opened gives 0.
int32_t GetFileLst(const std::string& srcDir, const std::string& ext, TFileList& fl)
{
    fl.clear();
    std::error_code ec;
    for (fs::directory_iterator it(srcDir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code keeps a failure on one entry from ending the walk, which stops
        // when `ec` is set.
        std::error_code ec2;
        if (it->is_directory(ec2)) continue;
        std::string name = it->path().filename().string();
        if (ext.empty() || ext == "*" || ext == ".*" || EndsWithAZ(name, ext)) fl.push_back(name);
    }
    return static_cast<int32_t>(fl.size());
}

int32_t GetFileLst(const std::string& srcDir, TFileExt ext, TFileList& fl, bool allFiles, bool showPath)
{
    TFileList names;
    GetFileLst(srcDir, ext == fiAll ? std::string() : GetFileExt(ext), names);
    fl.clear();
    const std::string base = IncludeTrailingDelimiter(srcDir);
    for (const auto& n : names) {
        std::error_code ec;
        // On an error file_size returns a huge value, not 0, so `ec` is checked as well; an
        // unreadable size drops the file as an empty one does.
        if (!allFiles && (fs::file_size(base + n, ec) == 0 || ec)) continue;
        fl.push_back(showPath ? base + n : n);
    }
    return static_cast<int32_t>(fl.size());
}

std::string CopyFailureText(const std::string& dst, const std::string& err, int errNo)
{
    // CopyToNewFile's text is kept when it begins with "Cannot read ", since the source failed
    // then. Otherwise the text is made from the target and the error number, so this depends on
    // that exact beginning.
    return err.starts_with("Cannot read ") ? err : WriteFailureText(dst, errNo);
}

// The target folder is not created: where it is missing nothing is copied and nothing is reported.
// One failed file does not stop the rest; it is appended to `failed` if given, and the result
// counts successes only.
int32_t CopyFiles(const std::string& srcDir, const std::string& dstDir, const TFileExtSet& feSet,
                  TCopyFailures* failed)
{
    std::error_code ec;
    if (srcDir == dstDir || !fs::is_directory(srcDir, ec)) return 0;
    int32_t n = 0;
    for (TFileExt fe : feSet) {
        TFileList files;
        GetFileLst(srcDir, fe, files, true, true);
        if (!fs::is_directory(dstDir, ec)) continue;
        for (const auto& f : files) {
            const std::string dst = IncludeTrailingDelimiter(dstDir) + BareName(f);
            std::string err;
            int errNo = 0;
            if (CopyToNewFile(f, dst, 0666, &err, &errNo)) {
                ++n;
            } else if (failed) {
                failed->push_back({BareName(f), CopyFailureText(dst, err, errNo)});
            }
        }
    }
    return n;
}

bool CheckNewDay(TDateTime dt, bool force)
{
    // The day is compared with the one kept in FlogInfo; `force` names the log files anew even
    // within the same day.
    if (!force && DateOf(dt) == FlogInfo.CurDay) return false;
    NameLogFilesForDay(dt);
    return true;
}

// Lists the entries with no point anywhere in their name, subfolders included. Unlike the
// overloads with an extension it appends to `fl`, and the result counts what was in there before
// too.
int32_t GetFileLst(const std::string& dir, TFileList& fl)
{
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.find('.') != std::string::npos) continue;
        fl.push_back(name);
    }
    return static_cast<int32_t>(fl.size());
}

void GetSubDirs(const std::string& sRootDir, TFileList& sl, bool rekursive)
{
    std::string root = sRootDir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<std::string> level;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // Links to folders are left out, so a link pointing back up the tree cannot make the
        // recursion endless.
        if (!it->is_directory(ec2) || it->is_symlink(ec2)) continue;
        level.push_back((root == "/" ? root : root + "/") + it->path().filename().string());
    }
    // A whole level is appended before its subfolders are entered: "a" and "b" come before "a/x".
    sl.insert(sl.end(), level.begin(), level.end());
    if (rekursive)
        for (const auto& d : level) GetSubDirs(d, sl, true);
}

int32_t GetFileBackupList(const std::string& dir, TFileList& fl)
{
    const std::string base = IncludeTrailingDelimiter(dir);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        const std::string name = it->path().filename().string();
        size_t dot = name.find_last_of('.');
        // The "~" must follow the last point directly, as in "data.~ini"; a name such as "data~"
        // is not taken. Empty files are dropped below.
        if (dot == std::string::npos || dot + 1 >= name.size() || name[dot + 1] != '~') continue;
        if (it->file_size(ec2) > 0 && !ec2) fl.push_back(base + name);
    }
    return static_cast<int32_t>(fl.size());
}

int32_t GetFileAttr(const std::string& fn)
{
    struct stat st {};
    // stat follows links, so a dangling link gives -1 like a missing file.
    if (::stat(fn.c_str(), &st) != 0) return -1;
    int32_t a = 0;
    if (::access(fn.c_str(), W_OK) != 0) a |= faReadOnly;
    const std::string bare = BareName(fn);
    if (!bare.empty() && bare[0] == '.') a |= faHidden;
    if (S_ISDIR(st.st_mode)) a |= faDirectory;
    return a;
}

// True as soon as one file has a bit of `attr` or cannot be examined; an empty list gives false.
bool ChkForFileAttr(const TFileList& fl, int32_t attr)
{
    for (const auto& fn : fl) {
        int32_t a = GetFileAttr(fn);
        if (a < 0 || (a & attr) != 0) return true;
    }
    return false;
}

int32_t EraseFilesFromList(const TFileList& fl)
{
    int32_t n = 0;
    for (const auto& fn : fl) {
        std::error_code ec;
        // fs::remove would also delete an empty folder, so only regular files and links pass. A
        // link is removed itself, not its target.
        if (fs::is_regular_file(fs::symlink_status(fn, ec)) || fs::is_symlink(fs::symlink_status(fn, ec)))
            if (fs::remove(fn, ec) && !ec) ++n;
    }
    return n;
}

int32_t EraseFilesFromList(const std::string& srcDir, const TFileList& fl, int32_t minutes)
{
    int32_t n = 0;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& name : fl) {
        const std::string fn = srcDir + name;
        std::error_code ec;
        auto t = fs::last_write_time(fn, ec);
        if (ec) continue;
        // The age is cut to whole minutes: with `minutes` = 10, a file aged 10 min 59 s counts as
        // 10 and stays, and it goes from 11 min on.
        auto whole = std::chrono::duration_cast<std::chrono::minutes>(now - t).count();
        if (whole > minutes && fs::remove(fn, ec) && !ec) ++n;
    }
    return n;
}

// Compares the first two "-" fields of each name with those of the name after it and removes the
// file when they match. The list must therefore be ordered so that equal ones stand together with
// the one to keep last: of "A-1-01", "A-1-02", "B-1-01" only "A-1-01" goes.
int32_t EraseNovaLOG(const std::string& srcDir, const TFileList& sl)
{
    auto field = [](std::string_view s, int idx) {
        for (int i = 0; i < idx; ++i) {
            // A name with too few "-" gives an empty field.
            size_t p = s.find('-');
            s = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
        }
        return s.substr(0, s.find('-'));
    };
    int32_t n = 0;
    std::string lastCls, lastSer;
    for (size_t i = sl.size(); i-- > 0;) {
        std::string cls(field(sl[i], 0)), ser(field(sl[i], 1));
        if (SameAZ(cls, lastCls) && SameAZ(ser, lastSer)) {
            std::error_code ec;
            if (fs::remove(srcDir + sl[i], ec) && !ec) ++n;
        }
        lastCls = std::move(cls);
        lastSer = std::move(ser);
    }
    return n;
}

// The path is returned with its "/" even when the folder could not be created; `isNew` is true
// only when it was created here.
std::string CheckAndCreateDir(const std::string& dir, const std::string& subDir, bool& isNew)
{
    const std::string path = IncludeTrailingDelimiter(dir) + subDir + "/";
    isNew = false;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) isNew = fs::create_directories(path, ec) && !ec;
    return path;
}

std::string CheckDirectory(const std::string& dir, const std::string& def)
{
    std::error_code ec;
    if (!dir.empty() && fs::is_directory(dir, ec)) return IncludeTrailingDelimiter(dir);
    // `def` is returned as given, neither checked nor completed with "/".
    return def;
}

// Finds the next word beginning with "_" and sets `from` to its position, counted from 1. In
// "2*_a+x_b" from 1 it returns "_a" and sets `from` to 3; "x_b" does not count, as its "_" stands
// inside a word. With `frm` only tab and space separate words. When nothing is found `from` is
// unchanged.
std::string FindVariFrom(const std::string& form, int32_t& from, bool frm)
{
    const std::string_view seps = frm ? std::string_view("\t ") : std::string_view("\t \"()*+-/<=>[]");
    auto isSep = [&](char c) { return seps.find(c) != std::string_view::npos; };
    const size_t start = from < 1 ? 0 : static_cast<size_t>(from) - 1;
    for (size_t i = start; i < form.size(); ++i) {
        // The starting position counts as the beginning of a word whatever stands before it. To go
        // on, a caller must move `from` past the name found, or the same one is returned again.
        if (form[i] != '_' || !(i == start || isSep(form[i - 1]))) continue;
        size_t e = i;
        while (e < form.size() && !isSep(form[e])) ++e;
        from = static_cast<int32_t>(i + 1);
        return form.substr(i, e - i);
    }
    return {};
}

} // namespace mv
