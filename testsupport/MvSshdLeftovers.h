// What tools/sshd-peer.sh makes outside its caller's folder (the lock file of the user database,
// the system user, the mark of its password, sshd's privilege-separation folder and the record
// of each server it started), and its removal by whoever started a server for a while (the
// SSH benchmark): what was not there before goes, sshd's folder only while no recorded server
// still lives. A record holds the server's process id and start time (sshd keeps both from the
// script's exec), so a server's ended sessions, a system sshd started meanwhile or a reused
// process id never count: only what the scripts wrote does.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mv::test {

class TSshdLeftovers {
public:
    // `RunDir` holds sshd's folder, the marks, the records and the lock ("/run" for the real
    // server); `LockFile` empty: the script's lock in `RunDir`.
    explicit TSshdLeftovers(std::string User, std::string RunDir = "/run", std::string LockFile = "")
        : FUserName(std::move(User)), FRunDir(std::move(RunDir)), FLockFile(std::move(LockFile))
    {
        if (FLockFile.empty()) FLockFile = FRunDir + "/morvane-sshd-peer.lock";
    }
    std::string PrivSepDir() const { return FRunDir + "/sshd"; }
    std::string RecordDir() const { return FRunDir + "/morvane-sshd-peer.d"; }
    std::string Mark() const { return FRunDir + "/morvane-sshd-peer-" + FUserName; }

    // The start time of a process in clock ticks since boot (0 when it does not exist).
    static unsigned long long StartTicks(pid_t Pid)
    {
        std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        // After "pid (name)" the fields run from the third (state) to the 22nd (start time).
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 22 && rest >> field; ++i)
            if (i == 22) return std::stoull(field);
        return 0;
    }
    // Whether the server of a record still lives: its process id with the start time recorded.
    static bool RecordLives(const std::filesystem::path& Record)
    {
        std::ifstream in(Record);
        unsigned long long start = 0;
        const std::string name = Record.filename().string();
        if (!(in >> start) || name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return false;
        return StartTicks(pid_t(std::stol(name))) == start;
    }

    void Capture()
    {
        FLock = Exists(FLockFile);
        FUser = getpwnam(FUserName.c_str()) != nullptr;
        FMark = Exists(Mark());
        FPrivSep = Exists(PrivSepDir());
        FRecords = Exists(RecordDir());
        FCaptured = true;
    }
    // Call once the server it started has ended.
    void RemoveMade() const
    {
        if (!FCaptured) return;
        // The scripts change all of it under this lock.
        const int lock = open(FLockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0) flock(lock, LOCK_EX);
        if (!FUser && getpwnam(FUserName.c_str())) {
            const pid_t pid = fork();
            if (pid == 0) {
                execlp("userdel", "userdel", FUserName.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int st = 0;
            if (pid > 0) waitpid(pid, &st, 0);
        }
        if (!FMark) unlink(Mark().c_str());
        // Records of servers that ended go, whoever started them.
        bool live = false;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(RecordDir(), ec), end; !ec && it != end; it.increment(ec)) {
            if (RecordLives(it->path()))
                live = true;
            else
                std::filesystem::remove(it->path(), ec);
        }
        if (!FPrivSep && !live) rmdir(PrivSepDir().c_str());
        if (!FRecords) rmdir(RecordDir().c_str());  // only when empty
        if (!FLock) unlink(FLockFile.c_str());
        if (lock >= 0) close(lock);
    }

private:
    static bool Exists(const std::string& p)
    {
        struct stat st {};
        return lstat(p.c_str(), &st) == 0;
    }
    std::string FUserName, FRunDir, FLockFile;
    bool FCaptured = false, FLock = false, FUser = false, FMark = false, FPrivSep = false, FRecords = false;
};

} // namespace mv::test
