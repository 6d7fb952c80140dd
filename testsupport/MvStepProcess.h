// A second process of the program, forked to run a body that tells the test through a pipe when it
// has come to the step the test waits for (a rename held on a slow disk, or a kill there). One still
// running when the object goes is killed, so a test that fails midway leaves none behind.
#pragma once

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test {

class TStepProcess {
public:
    // `body` runs in the child with the pipe's writing end; what it returns is the child's exit code.
    explicit TStepProcess(const std::function<int(int signalFd)>& body)
    {
        int p[2];
        if (pipe(p) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            close(p[0]);
            _exit(body(p[1]));
        }
        close(p[1]);
        if (FPid < 0) {
            close(p[0]);
            return;
        }
        FSignal = p[0];
    }
    ~TStepProcess()
    {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FSignal >= 0) close(FSignal);
    }
    TStepProcess(const TStepProcess&) = delete;
    TStepProcess& operator=(const TStepProcess&) = delete;

    // True once the child has told that it is at its step (within a minute).
    bool AtTheStep()
    {
        if (FSignal < 0) return false;
        pollfd pf{FSignal, POLLIN, 0};
        char c = 0;
        return poll(&pf, 1, 60000) == 1 && read(FSignal, &c, 1) == 1;
    }
    // The child's exit code, -1 when a signal ended it, -2 when there was none to wait for.
    int End()
    {
        int st = 0;
        if (FPid <= 0 || waitpid(FPid, &st, 0) != FPid) return -2;
        FPid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    pid_t FPid = -1;
    int FSignal = -1;
};

}  // namespace mv::test
