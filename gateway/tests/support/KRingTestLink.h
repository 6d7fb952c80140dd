// A gateway link for tests and benchmarks: the TCP server on loopback, the command engine, and
// the simulated bus behind a fake transport, wired as a link wires them; and a plain TCP client.
#pragma once

#include "KRINGServerSocket.h"
#include "KRingFakes.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace mv::test {

class TKRingTestLink {
public:
    TKRingFakeBus Bus;
    TKRingFakeClock Clock;
    TKRINGServerSocket Svr;
    TKRingEngine Eng{Bus, Svr, Clock, "TCP1"};

    TKRingTestLink()
    {
        Svr.SetClock(&Clock);
        Svr.SetMaxCmdLen(200);
        Svr.SetExtCharFilter(true);
        Svr.OnCmdToRS232 = [this](const void* s, TKRingHdl h, bool q, const std::string& d) {
            return Eng.CmdToRS232TCP(s, h, q, d);
        };
        Svr.OnFreeByHdl = [this](const void*, TKRingHdl h, int) { Eng.RemoveUnusedItms(h); };
        Svr.OnCmdsOfHdl = [this](TKRingHdl h) { return Eng.Waiting(h); };
    }
    // One turn of the host: socket events, the bus's answer, the answers' chunks.
    void Pump(int waitMs)
    {
        Svr.Poll(waitMs);
        if (!Bus.Pending.empty()) {
            const std::string a = std::move(Bus.Pending);
            Bus.Pending.clear();
            Eng.CliSockRead(a);
        }
        for (int i = 0; i < 64 && Svr.ChkThreadData(); ++i) {
        }
    }
};

class TKRingTestClient {
public:
    // `From`: the IPv4 loopback address it connects from (any of 127/8), so that a test can
    // play several peers. `RcvBuf`: its receive buffer, fixed (what a client that does not read
    // holds in its connection, whatever the machine's autotuning would give).
    explicit TKRingTestClient(uint16_t port, bool v6 = false, const char* From = nullptr, int RcvBuf = 0)
    {
        FFd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (RcvBuf > 0)
            setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &RcvBuf, sizeof RcvBuf);
        if (From && !v6) {
            sockaddr_in b{};
            b.sin_family = AF_INET;
            inet_pton(AF_INET, From, &b.sin_addr);
            ::bind(FFd, reinterpret_cast<sockaddr*>(&b), sizeof b);
        }
        if (v6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(port);
            a.sin6_addr = in6addr_loopback;
            ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~TKRingTestClient()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TKRingTestClient(const TKRingTestClient&) = delete;
    TKRingTestClient& operator=(const TKRingTestClient&) = delete;

    void Send(const std::string& s) { ::send(FFd, s.data(), s.size(), MSG_NOSIGNAL); }
    void CloseNow()
    {
        ::close(FFd);
        FFd = -1;
    }
    // Takes what has arrived; false once the server closed the connection.
    bool Take()
    {
        char buf[4096];
        for (;;) {
            const ssize_t r = recv(FFd, buf, sizeof buf, MSG_DONTWAIT);
            if (r > 0) {
                Got.append(buf, size_t(r));
                continue;
            }
            if (r == 0)
                Closed = true;
            return !Closed;
        }
    }
    // Takes at most `Most` bytes of what has arrived (a client that reads slowly); false once the
    // server closed the connection and everything before was taken.
    bool TakeSome(size_t Most)
    {
        std::string buf(Most, '\0');
        for (size_t got = 0; got < Most;) {
            const ssize_t r = recv(FFd, buf.data(), Most - got, MSG_DONTWAIT);
            if (r > 0) {
                Got.append(buf.data(), size_t(r));
                got += size_t(r);
                continue;
            }
            if (r == 0)
                Closed = true;
            break;
        }
        return !Closed;
    }
    int Fd() const { return FFd; }
    std::string Got;
    bool Closed = false;

private:
    int FFd = -1;
};

// Pumps `pump` until `done` holds, at most `maxTurns` turns of up to 2 ms each.
// A port free on loopback at the moment of asking, for a peer that binds it itself.
inline uint16_t KRingFreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// The descriptor limit under which the process can open exactly `Free` more (counting the
// gaps between those it has open).
inline rlim_t KRingFdLimitFor(int Free)
{
    std::vector<bool> open;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (const dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9') {
                if (size_t(fd) >= open.size())
                    open.resize(size_t(fd) + 1);
                open[size_t(fd)] = true;
            }
        }
        closedir(d);
    }
    int fd = 0;
    for (int left = Free; left > 0; ++fd)
        left -= size_t(fd) >= open.size() || !open[size_t(fd)];
    return rlim_t(fd);
}

// Lowers the process's descriptor limit for a scope (a peer pressing on it) and puts it back.
class TKRingFdLimit {
public:
    explicit TKRingFdLimit(rlim_t Cur)
    {
        getrlimit(RLIMIT_NOFILE, &FOld);
        rlimit r = FOld;
        r.rlim_cur = Cur;
        setrlimit(RLIMIT_NOFILE, &r);
    }
    ~TKRingFdLimit() { setrlimit(RLIMIT_NOFILE, &FOld); }
    TKRingFdLimit(const TKRingFdLimit&) = delete;
    TKRingFdLimit& operator=(const TKRingFdLimit&) = delete;

private:
    rlimit FOld{};
};

inline bool KRingPumpUntil(const std::function<void()>& pump, const std::function<bool()>& done, int maxTurns = 3000)
{
    for (int i = 0; i < maxTurns; ++i) {
        if (done())
            return true;
        pump();
    }
    return done();
}

} // namespace mv::test
