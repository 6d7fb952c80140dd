#include "MvFailureCause.h"

#include "MvNewFile.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace mv {

namespace {

// True when the disk that holds `path`, or the nearest folder above it that exists, has no free
// file slots left.
bool NoFileSlotsLeft(const std::string& path)
{
    std::string p = path.empty() ? std::string(".") : path;
    for (int up = 0; up < 64; ++up) {
        struct statvfs st {};
        if (::statvfs(p.c_str(), &st) == 0) return st.f_files > 0 && st.f_favail == 0;
        if (errno != ENOENT && errno != ENOTDIR) return false;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        const size_t slash = p.rfind('/');
        if (slash == std::string::npos) p = ".";
        else if (slash == 0) p = "/";
        else p.resize(slash);
    }
    return false;
}

} // namespace

std::string WriteFailureCauseAt(int err, const std::string& path)
{
    if (err == ENOSPC && NoFileSlotsLeft(path))
        return "auf dem Datenträger ist kein Platz für weitere Dateien mehr (alle Dateieinträge sind belegt)";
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
