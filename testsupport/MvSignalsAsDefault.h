// Signals as a program started from a terminal gets them: none ignored, none blocked.
#pragma once

#include <csignal>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace mv::test {

// A run under nohup (SIGHUP ignored), or from a service that ignores SIGINT or SIGPIPE or blocks a
// signal, hands that down to every process it starts. The tests and benchmarks rely on the default
// dispositions: a crash test's child ends by the signal it is sent, and the program log takes over
// a signal only where its disposition is the default (an ignored one stays ignored for good). The
// test and benchmark mains and the children of the crash tests start with this.
inline void SignalsAsDefault() noexcept
{
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) != 0) continue;  // (the thread library's own signals)
        if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_IGN) continue;
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In a child just forked: it ends with its parent (a test or benchmark stopped by its process ID
// leaves none of its helpers running), and with the default signals.
inline void EndsWithItsParent(pid_t parent) noexcept
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);  // the parent went before the line above
    SignalsAsDefault();
}

} // namespace mv::test
