// Large file answers kept in a file of their own: made by the read thread, moved into place on
// the loop's thread.
#include "ComUnit.h"

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace mv {

namespace {

bool AnswerFileWriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// All of `in` from its start to the end of `out`: in the kernel where it can, else by reading.
bool AnswerFileCopy(int in, int out)
{
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
        break;
    }
    std::vector<uint8_t> buf(1u << 20);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!AnswerFileWriteAll(out, buf.data(), static_cast<size_t>(n))) return false;
    }
}

} // namespace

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
    std::random_device rd;
    for (int i = 0; i < 16; ++i) {
        const std::string p = PathUtf8(dir / fmt::format(".mv-answer-{}-{:08x}", ::getpid(), rd()));
        // the process's file mode mask applies, as to any file the unit writes
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            path = p;
            return fd;
        }
        if (errno != EEXIST) break;
    }
    path.clear();
    return -1;
}

bool TAnswerFile::MoveTo(const std::string& target, bool append)
{
    if (FFailed || FPath.empty()) return false;
    if (!append) {
        if (::rename(FPath.c_str(), target.c_str()) == 0) {
            FPath.clear();
            return true;
        }
        if (errno != EXDEV) return false;
    }
    const int in = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Appended at the end by position: a kernel copy refuses a file opened to append.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0666);
    bool ok = out >= 0 && (!append || ::lseek(out, 0, SEEK_END) >= 0) && AnswerFileCopy(in, out);
    if (out >= 0 && ::close(out) != 0) ok = false;
    ::close(in);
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
