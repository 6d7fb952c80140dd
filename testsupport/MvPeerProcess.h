// A test peer started as a program of its own (sshd through tools/sshd-peer.sh, socat): its
// output goes to a file, and it is stopped (TERM, then KILL) when the object goes.
#pragma once

#include "MvLoopbackPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mv::test {

class TPeerProcess {
public:
    TPeerProcess(const std::vector<std::string>& args, const std::string& outFile)
    {
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        FPid = fork();
        if (FPid == 0) {
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            setpgid(0, 0);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (out >= 0) close(out);
    }
    ~TPeerProcess() { Stop(); }
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    bool Running()
    {
        if (FPid <= 0) return false;
        int st = 0;
        if (waitpid(FPid, &st, WNOHANG) == FPid) {
            FPid = -1;
            return false;
        }
        return true;
    }
    pid_t Pid() const { return FPid; }
    // Sends a signal to the peer alone.
    void Signal(int sig)
    {
        if (FPid > 0) kill(FPid, sig);
    }
    // Ends the peer and everything it started (its own process group).
    void Stop(int sig = SIGTERM)
    {
        if (FPid <= 0) return;
        kill(-FPid, sig);
        for (int i = 0; i < 200; ++i) {
            int st = 0;
            if (waitpid(FPid, &st, WNOHANG) == FPid) {
                FPid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(-FPid, SIGKILL);
        int st = 0;
        waitpid(FPid, &st, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
};

// Waits until something listens on 127.0.0.1:port.
inline bool WaitListening(uint16_t port, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until something listens on the local socket at `path`. Its path is there once the server
// has bound it, a moment before it listens: only an accepted connection tells that it is ready.
inline bool WaitListening(const std::string& path, int limitMs = 10000)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return false;
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits until a file exists (a pseudo-terminal link that socat makes).
inline bool WaitFile(const std::string& path, int limitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    struct stat st {};
    while (std::chrono::steady_clock::now() < end) {
        if (stat(path.c_str(), &st) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace mv::test
