// Large file answers kept in a file of their own: made by the read thread, moved into place on
// the loop's thread.
#include "ComUnit.h"

#include "MvNewFile.h"
#include "MvValueFormat.h"

#include <fmt/format.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace mv {

namespace {

// (through the write door: the room a test leaves applies to an answer's file as to any new file)
bool AnswerFileWriteAll(int fd, const uint8_t* p, size_t n)
{
    return WriteAllFd(fd, std::string_view(reinterpret_cast<const char*>(p), n));
}

} // namespace

std::optional<uint64_t> FreeDiskBytes(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::u8path(folder);
    // Asked once per file of a download: the folder is asked first, its parents only when it is
    // not there yet.
    auto info = std::filesystem::space(p.empty() ? std::filesystem::path(".") : p, ec);
    if (ec) {
        while (!p.empty() && !std::filesystem::exists(p, ec) && p.has_parent_path() && p != p.parent_path())
            p = p.parent_path();
        info = std::filesystem::space(p.empty() ? std::filesystem::path(".") : p, ec);
    }
    if (ec) return std::nullopt;
    return static_cast<uint64_t>(info.available);
}

std::optional<uint64_t> RegularFileBytes(const std::string& path, bool noFollow)
{
    struct stat st {};
    if ((noFollow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<uint64_t> TFolderListing::RegularFileBytes(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return mv::RegularFileBytes(path);
    auto [at, fresh] = FFolders.try_emplace(slash == 0 ? std::string("/") : path.substr(0, slash));
    TFolder& folder = at->second;
    if (fresh) {
        if (DIR* d = ::opendir(at->first.c_str())) {
            while (const dirent* e = ::readdir(d)) folder.Names.emplace(e->d_name);
            ::closedir(d);
            folder.Read = true;
        } else {
            // a folder not made yet holds nothing; one that cannot be read is asked file by file
            folder.Read = errno == ENOENT;
        }
    }
    // A name first met now was not there when the folder was read.
    if (folder.Read && folder.Names.emplace(path.substr(slash + 1)).second) return std::nullopt;
    return mv::RegularFileBytes(path);
}

bool TDiskRoom::Fits(const std::string& folder, uint64_t need, uint64_t& free, uint64_t unwritten)
{
    const auto now = std::chrono::steady_clock::now();
    if (!FKnown || folder != FFolder || now - FAt >= std::chrono::seconds(1) || FLeft < need) {
        const auto asked = Ask ? Ask(folder) : FreeDiskBytes(folder);
        FKnown = asked.has_value();
        if (!FKnown) return true;
        FFolder = folder;
        FAt = now;
        FLeft = *asked > unwritten ? *asked - unwritten : 0;
        if (FLeft < need) {
            free = FLeft;
            return false;
        }
    }
    FLeft -= need;
    return true;
}

std::string DiskSizeText(uint64_t bytes)
{
    if (bytes >= (uint64_t{1} << 30)) return FixedToStr(static_cast<double>(bytes) / (uint64_t{1} << 30), 1) + " GB";
    if (bytes >= (uint64_t{1} << 20)) return fmt::format("{:.0f} MB", static_cast<double>(bytes) / (uint64_t{1} << 20));
    return fmt::format("{} Bytes", bytes);
}

TAnswerFile::~TAnswerFile()
{
    if (!FPath.empty()) ::unlink(FPath.c_str());
}

bool TAnswerFile::Append(int fd, TByteSpan bytes) { return AnswerFileWriteAll(fd, bytes.data(), bytes.size()); }

int TAnswerFile::Create(const std::string& folder, std::string& path)
{
    std::error_code ec;
    const std::filesystem::path dir =
        folder.empty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::u8path(folder);
    std::filesystem::create_directories(dir, ec);
    // the process's file mode mask applies, as to any file the unit writes
    const int fd = CreateAnswerFile(PathUtf8(dir), path, 0666);
    if (fd < 0) {
        path.clear();
        return -1;
    }
    // what downloads killed midway left here goes now
    RemoveStaleAnswerFiles(PathUtf8(dir));
    return fd;
}

bool ContinueInPlace(const std::string& target, uint64_t localBytes, const std::function<bool(int fd)>& append,
                     TNewFileForce force)
{
    // Never made here: a local part that is gone is nothing to continue.
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        errno = EINVAL;  // a FIFO or a device
    } else if (ok && static_cast<uint64_t>(st.st_size) != localBytes) {
        // changed since it was measured: the download does not know what it continues
        ok = false;
        errno = ESTALE;
    }
    if (ok && st.st_nlink > 1) {
        // A second name of another file (a hard link planted at the name) is not written into: the
        // download goes on in a new file of its own, local part first.
        ::close(fd);
        const int in = OpenRegularFileRead(target);
        if (in < 0) return false;
        TNewFile out(target, 0666);
        ok = out.WriteFrom(in) && append(out.Fd()) && out.Commit(force);
        const int err = errno;
        ::close(in);
        errno = err;
        return ok;
    }
    const bool grown = ok;
    ok = ok && append(fd);
    if (ok && force == TNewFileForce::Yes && ::fsync(fd) != 0) ok = false;
    int err = errno;
    // the local part stays as it was, whatever of the rest got in
    if (!ok && grown) (void)::ftruncate(fd, static_cast<off_t>(localBytes));
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
        if (const int again = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            again >= 0) {
            (void)::ftruncate(again, static_cast<off_t>(localBytes));
            ::close(again);
        }
    }
    if (!ok) {
        errno = err;
        return false;
    }
    if (force == TNewFileForce::No) NoteUnforcedCommit();
    return true;
}

// A whole answer is renamed over the target as it is (one in another file system becomes a new
// file renamed over it). A link at the target is replaced, never followed.
bool TAnswerFile::MoveTo(const std::string& target)
{
    if (FFailed || FPath.empty()) {
        // the cause the read thread met (a full disk mid-answer is no room, not a broken disk)
        errno = FErr ? FErr : EIO;
        return false;
    }
    // (the file it replaces keeps its mode)
    if (const int own = OpenRegularFileRead(FPath); own >= 0) {
        mv_newfile_detail::TakeTargetMode(own, target);
        ::close(own);
    }
    if (::rename(FPath.c_str(), target.c_str()) == 0) {
        FPath.clear();
        // not forced, as a download's new file is not: the forcing before the device deletes its
        // original must know of it
        NoteUnforcedCommit();
        return true;
    }
    if (errno != EXDEV) return false;
    const int in = OpenRegularFileRead(FPath);
    if (in < 0) return false;
    TNewFile out(target, 0666);
    const bool ok = out.WriteFrom(in) && out.Commit(CDownloadForce);
    const int err = errno;
    ::close(in);
    errno = err;
    return ok;
}

// A continued answer is appended where the local part lies: a new file of local part and answer
// beside them would need the room of the whole file once more. What is appended is cut out of the
// answer file as it goes (where the file system can), so the two together never take much more
// room than the whole file.
bool TAnswerFile::AppendTo(const std::string& target, uint64_t localBytes)
{
    if (FFailed || FPath.empty()) {
        // the cause the read thread met (a full disk mid-answer is no room, not a broken disk)
        errno = FErr ? FErr : EIO;
        return false;
    }
    const int in = ::open(FPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    const bool ok = ContinueInPlace(
        target, localBytes,
        [&](int out) {
            // (small pieces: the room taken twice at a time is one piece)
            std::vector<uint8_t> buf(size_t(256) << 10);
            bool punch = true;
            for (off_t at = 0;;) {
                const ssize_t n = ::pread(in, buf.data(), buf.size(), at);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) return true;
                if (!AnswerFileWriteAll(out, buf.data(), static_cast<size_t>(n))) return false;
                punch = punch && ::fallocate(in, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, n) == 0;
                at += n;
            }
        },
        CDownloadForce);
    const int err = errno;
    ::close(in);
    errno = err;
    return ok;
}

bool TAnswerFile::Load(TByteSpan head, TBytes& frame) const
{
    frame.assign(head.begin(), head.end());
    if (FFailed || FPath.empty()) return false;
    const int in = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    frame.resize(head.size() + static_cast<size_t>(FSize));
    size_t at = head.size();
    bool ok = true;
    while (ok && at < frame.size()) {
        const ssize_t n = ::read(in, frame.data() + at, frame.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += static_cast<size_t>(n);
    }
    ::close(in);
    return ok;
}

} // namespace mv
