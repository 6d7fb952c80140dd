// What writers killed midway leave: their new files, answer files, unpack folders and files born
// and never marked, found by name and mark and removed once no live writer holds them.
#include "MvFileDoorDetail.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>

namespace mv {

namespace mv_newfile_detail {

// process, nor of a process that still runs, whoever's it is); its mark is checked on the file.
bool IsDeadWritersAnswerFile(std::string_view name)
{
    const bool unpack = name.starts_with(CUnpackMark);
    if (!unpack && !name.starts_with(CAnswerMark)) return false;
    const std::string_view rest = name.substr(unpack ? CUnpackMark.size() : CAnswerMark.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() != dash + 1 + 8 ||
        !LowerHex(rest.substr(dash + 1)))
        return false;
    long pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The names of the program's shape in the folder `dir` (the folder `st` tells of). A folder that
// gets file after file (a download of 1,000 files) is read once a second, not at each commit: what a
// writer killed after a reading left is found at the first commit after the reading's second. A
// kept reading without a name of the shape asks the disk nothing; one with such a name is used
// only while the folder is the one read (a folder put in its place within the second is read at its
// next commit after that).
struct TTempReadings {
    struct TRead {
        dev_t Dev = 0;
        ino_t Ino = 0;
        std::chrono::steady_clock::time_point At;
        std::vector<std::string> Names;
    };
    std::mutex Lock;
    std::map<std::string, TRead> Reads;
    static constexpr auto CKeep = std::chrono::seconds(1);

    // The kept reading of `dir` with the folder it was made of.
    std::optional<TRead> Kept(const std::string& dir)
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(Lock);
        std::erase_if(Reads, [&](const auto& r) { return now - r.second.At >= CKeep; });
        if (const auto it = Reads.find(dir); it != Reads.end()) return it->second;
        return std::nullopt;
    }
    std::vector<std::string> Read(DIR* d, const std::string& dir, const struct stat& st)
    {
        TRead r{st.st_dev, st.st_ino, std::chrono::steady_clock::now(), {}};
        while (const dirent* e = readdir(d))
            if (const std::string_view n(e->d_name);
                n.find(CTempMark) != std::string_view::npos || n.starts_with(CAnswerMark) || n.starts_with(CUnpackMark) ||
                n.starts_with(CSetMark))
                r.Names.emplace_back(e->d_name);
        std::vector<std::string> names = r.Names;
        // kept only when the folder read is the one stat told of
        struct stat opened {};
        if (fstat(dirfd(d), &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
            std::lock_guard<std::mutex> g(Lock);
            Reads[dir] = std::move(r);
        }
        return names;
    }
    // A name found gone, or removed: no longer in the kept reading of `dir`.
    void Drop(const std::string& dir, const std::string& name)
    {
        std::lock_guard<std::mutex> g(Lock);
        if (const auto it = Reads.find(dir); it != Reads.end()) std::erase(it->second.Names, name);
    }
};

// Digits of a process id, and that process gone (never this one).
bool DeadProcessDigits(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9) return false;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A new file (or unpack folder) under the name it is born with, "<kind>~<r>", before its marking
// (where a file cannot be made without a name): of a process that is gone where the name tells it.
bool IsBornName(std::string_view n)
{
    const size_t tilde = n.rfind('~');
    if (tilde == std::string_view::npos) return false;
    const std::string_view kind = n.substr(0, tilde), rest = n.substr(tilde + 1);
    if (kind.starts_with(CTempMark) || kind.starts_with(CSetMark)) {
        const std::string_view tag = kind.substr(CTempMark.size());
        return tag.size() == 8 && LowerHex(tag) && rest.size() == 8 && LowerHex(rest);
    }
    if (kind.starts_with(CAnswerMark))
        return rest.size() == 8 && LowerHex(rest) && DeadProcessDigits(kind.substr(CAnswerMark.size()));
    if (kind.starts_with(CUnpackMark)) {
        for (const char c : rest)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
        return rest.size() == 6 && DeadProcessDigits(kind.substr(CUnpackMark.size()));
    }
    return false;
}

// A temporary file of any target by its name.
bool IsTempShape(std::string_view n)
{
    return n.size() == CTempNameLen && n.starts_with(CTempMark) && LowerHex(n.substr(CTempMark.size(), 8)) &&
           n[CTempMark.size() + 8] == '-' && LowerHex(n.substr(CTempMark.size() + 9));
}

// What a killed writer may have left: its new file, answer file, unpack folder, or a file born and
// never marked (each is checked on the file itself before anything goes).
bool IsLeftShape(std::string_view n) { return IsTempShape(n) || IsDeadWritersAnswerFile(n) || IsBornName(n); }

// Removes from `dfd` what killed writers left among `names`: the program's own marked files (and
// unpack folders) that no live writer holds locked (a writer holds its files from their making until
// they are in place or gone: an unlocked one is a killed writer's, however soon after the kill), and
// files born empty and never marked. What a note of a set names stays for the set's completion.
// What is unlinked is the file checked through its descriptor (see TStaleTempFolder).
void RemoveDeadFiles(int dfd, const std::vector<std::string>& names, const std::function<void(const std::string&)>& gone)
{
    struct TDead {
        std::string Name;
        int Fd;
        struct stat St;
    };
    std::vector<TDead> dead;
    const time_t now = time(nullptr);
    for (const std::string& name : names) {
        const int fd = openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT && gone) gone(name);
            continue;
        }
        struct stat st {};
        bool take = false;
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) {
            if (IsBornName(name)) {
                if (S_ISDIR(st.st_mode)) {
                    // (only an empty folder goes: one that holds anything is no unpacking's)
                    close(fd);
                    if (unlinkat(dfd, name.c_str(), AT_REMOVEDIR) == 0 && gone) gone(name);
                    continue;
                }
                // (born and marked within a moment: an old empty one is a killed writer's)
                // (a set's note has its text before its name: a born one is whole or nothing)
                take = S_ISREG(st.st_mode) && (st.st_size == 0 || name.starts_with(CSetMark)) && st.st_nlink == 1 &&
                       now - st.st_mtime >= CStaleTempSec;
            } else {
                take = (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && name.starts_with(CUnpackMark))) && HasOwnMark(name, st);
            }
        }
        if (take && flock(fd, LOCK_EX | LOCK_NB) == 0)
            dead.push_back({name, fd, st});
        else
            close(fd);
    }
    if (dead.empty()) return;
    // read once their writers are known gone: a note made before their death is seen
    const std::set<std::string> noted = NotedFiles(dfd);
    TStaleTempFolder folder(dfd, std::string());
    for (TDead& d : dead) {
        // a set's sealed file whose note is damaged or gone waits for the user (see KeptForItsSet)
        if (!noted.count(d.Name) && !KeptForItsSet(d.Fd, d.Name, noted)) {
            folder.Remove(d.Name, d.St);
            if (gone) gone(d.Name);
        }
        close(d.Fd);
    }
}

// Removes what writers killed midway left in the folder of `target` (see RemoveDeadFiles), after
// the completion of the sets killed writers left half renamed.
void RemoveStaleTemps(const std::string& target, const std::string& own)
{
    static TTempReadings readings;
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string ownName = own.substr(own.rfind('/') == std::string::npos ? 0 : own.rfind('/') + 1);
    std::vector<std::string> names;
    const auto pick = [&](const std::vector<std::string>& all) {
        for (const std::string& n : all)
            if (IsLeftShape(n) && n != ownName) names.push_back(n);
    };
    auto kept = readings.Kept(dir);
    if (kept) {
        pick(kept->Names);
        if (names.empty()) return;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (kept && (kept->Dev != st.st_dev || kept->Ino != st.st_ino)) {
        kept.reset();
        names.clear();
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    const int dfd = dirfd(d);
    if (!kept) pick(readings.Read(d, dir, st));
    if (!names.empty()) {
        // a sealed file of a set a killed writer was renaming is completed, not removed
        // (only while no writer of a set and no reader is at work in the folder)
        if (const TSetFolderHold hold(LockSetFolder(dir, LOCK_EX, 0)); hold.Fd != -1) (void)CompleteSetsIn(dfd, dir, nullptr);
        RemoveDeadFiles(dfd, names, [&](const std::string& n) { readings.Drop(dir, n); });
    }
    closedir(d);
}

} // namespace mv_newfile_detail

int CreateAnswerFile(const std::string& folder, std::string& path, unsigned mode)
{
    return mv_newfile_detail::CreateMarkedFile(folder, fmt::format("{}{}", mv_newfile_detail::CAnswerMark, getpid()), mode,
                                               path);
}

std::string MakeUnpackFolder(const std::string& folder)
{
    std::string dir = folder.empty() ? std::string(".") : folder;
    if (dir.back() != '/') dir += '/';
    const std::string kind = fmt::format("{}{}", mv_newfile_detail::CUnpackMark, getpid());
    std::string first = dir + kind + "~XXXXXX";
    if (!mkdtemp(first.data())) return std::string();
    if (mv_newfile_detail::gBeforeMarking) mv_newfile_detail::gBeforeMarking(dir.c_str());
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    std::string own;
    const std::string firstName = first.substr(dir.size());
    if (dfd >= 0 && fstatat(dfd, firstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        mv_newfile_detail::GiveOwnName(dfd, firstName, kind, st, own)) {
        close(dfd);
        return dir + own;
    }
    const int e = errno;
    if (dfd >= 0) close(dfd);
    rmdir(first.c_str());
    errno = e;
    return std::string();
}

void RemoveStaleAnswerFiles(const std::string& folder)
{
    if (folder.empty()) return;
    // a target without a name: only the answer files are its
    mv_newfile_detail::RemoveStaleTemps(folder.back() == '/' ? folder : folder + "/", std::string());
}

} // namespace mv
