#include "MvFailureCause.h"

#include "MvNewFile.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace mv {

namespace {

// `p` becomes the folder above it ("." above a bare name, "/" above a top folder).
void FailureCauseFolderAbove(std::string& p)
{
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) p = ".";
    else if (slash == 0) p = "/";
    else p.resize(slash);
}

// True when the disk that holds `path`, or the nearest folder above it that exists, has no free
// file slots left.
bool NoFileSlotsLeft(const std::string& path)
{
    std::string p = path.empty() ? std::string(".") : path;
    for (int up = 0; up < 64; ++up) {
        struct statvfs st {};
        if (::statvfs(p.c_str(), &st) == 0) return st.f_files > 0 && st.f_favail == 0;
        if (errno != ENOENT && errno != ENOTDIR) return false;
        FailureCauseFolderAbove(p);
    }
    return false;
}

// The disk of `path` or of the nearest folder above it that exists; false when none is found.
bool FailureCauseDisk(const std::string& path, dev_t& dev)
{
    std::string p = path.empty() ? std::string(".") : path;
    for (int up = 0; up < 64; ++up) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            dev = st.st_dev;
            return true;
        }
        FailureCauseFolderAbove(p);
    }
    return false;
}

// The disks whose last failed write found no free file slots, and when: what is told of a failure
// there a moment later (after the writer's clean-up) names the slots too.
struct TNoSlotsNote {
    dev_t Dev;
    std::chrono::steady_clock::time_point At;
};
std::mutex GNoSlotsLock;
std::vector<TNoSlotsNote> GNoSlotsNotes;
constexpr auto CNoSlotsNoteLife = std::chrono::seconds(60);

// Keeps errno as it was while the object lives: the doors' callers read it after a failure.
struct TFailureCauseErrno {
    int Saved = errno;
    ~TFailureCauseErrno() { errno = Saved; }
};

} // namespace

void NoteWriteFailureAt(int err, const std::string& path)
{
    const TFailureCauseErrno keep;
    if (err != ENOSPC && err != EDQUOT) return;
    dev_t dev = 0;
    if (!FailureCauseDisk(path, dev)) return;
    const bool out = NoFileSlotsLeft(path);
    const std::lock_guard lock(GNoSlotsLock);
    std::erase_if(GNoSlotsNotes, [&](const TNoSlotsNote& n) { return n.Dev == dev; });
    if (out) GNoSlotsNotes.push_back({dev, std::chrono::steady_clock::now()});
}

bool NoFileSlotsFailure(int err, const std::string& path)
{
    const TFailureCauseErrno keep;
    if (err != ENOSPC && err != EDQUOT) return false;
    if (NoFileSlotsLeft(path)) return true;
    dev_t dev = 0;
    if (!FailureCauseDisk(path, dev)) return false;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(GNoSlotsLock);
    for (const TNoSlotsNote& n : GNoSlotsNotes)
        if (n.Dev == dev && now - n.At < CNoSlotsNoteLife) return true;
    return false;
}

std::string WriteFailureCauseAt(int err, const std::string& path)
{
    if (NoFileSlotsFailure(err, path)) return CNoFileSlotsText;
    return WriteFailureCause(err);
}

std::string ReadFailureCause(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return "keine Leseberechtigung";
    case EIO: return "Lesefehler des Datenträgers";
    case ELOOP: return "unter dem Namen steht ein Verweis";
    case ENOENT: return "die Datei fehlt";
    case EFBIG: return "die Datei ist zu groß";
    default: return WriteFailureCause(err);
    }
}

} // namespace mv
