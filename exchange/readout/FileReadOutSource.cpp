/*
 * Reads a record file by position, or serves the same reads from memory the caller holds.
 * Construction fixes the length and sets FOpen; ReadAt then cuts each request to that length. The
 * descriptor has one owner at a time: moves hand it over, and Close gives it back.
 */
#include "FileReadOutSource.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace mv {

std::string GetReadOutcomeNam(TReadOutcome v)
{
    return std::string(EnumWord(v, "ro"));
}

TRecSource::TRecSource(const std::string& fileName) : FName(fileName)
{
    // Non-blocking, so that a named pipe given as a file name cannot hold the caller.
    FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (FFd < 0) return;
    struct stat st{};
    // A pipe, device or directory has no fixed length to cut reads against, so the source stays
    // unopened.
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return;
    }
    FSize = static_cast<uint64_t>(st.st_size);
    FOpen = true;
}

TRecSource::TRecSource(TRecSource&& o) noexcept
    : FFd(o.FFd), FMem(o.FMem), FSize(o.FSize), FOpen(o.FOpen), FName(std::move(o.FName))
{
    // Otherwise the source moved from would close the descriptor its new owner uses.
    o.FFd = -1;
    o.FOpen = false;
    o.FSize = 0;
}

TRecSource& TRecSource::operator=(TRecSource&& o) noexcept
{
    if (this != &o) {
        Close();
        FFd = o.FFd;
        FMem = o.FMem;
        FSize = o.FSize;
        FOpen = o.FOpen;
        FName = std::move(o.FName);
        o.FFd = -1;
        o.FOpen = false;
        o.FSize = 0;
    }
    return *this;
}

TRecSource::~TRecSource()
{
    Close();
}

void TRecSource::Close()
{
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    FOpen = false;
}

size_t TRecSource::ReadAt(uint64_t pos, void* dst, size_t n) const
{
    if (!FOpen || pos >= FSize || n == 0) return 0;
    // Of 100 bytes, a read of 20 at 90 becomes 10; the test above keeps FSize - pos from wrapping.
    n = static_cast<size_t>(std::min<uint64_t>(n, FSize - pos));
    if (FFd < 0) {
        std::memcpy(dst, FMem.data() + pos, n);
        return n;
    }
    size_t got = 0;
    auto* p = static_cast<uint8_t*>(dst);
    while (got < n) {
        const ssize_t r = ::pread(FFd, p + got, n - got, static_cast<off_t>(pos + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // the file shrank or failed: what came is what there is
        got += static_cast<size_t>(r);
    }
    return got;
}

}  // namespace mv
