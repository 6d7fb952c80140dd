/*
 * Judges TCP reachability by starting non-blocking connects, waiting with poll and reading the
 * outcome from SO_ERROR. TryTcpConnect resolves a name and tries its addresses one after another,
 * while TryTcpConnectAll does no lookup and drives a window of sockets from a single loop.
 * IsNumericHost applies the same inet_pton test as the batch, so it can sort hosts between the two
 * beforehand. No state survives a call, and a socket is closed before its result is returned or
 * reported.
 */
#include "LiteChecks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv {

// The first address that accepts ends the loop. The time-out starts anew per address, so three
// silent addresses at 2000 ms take about 6 s, and the name lookup comes on top, unbounded by
// `timeoutMs`.
bool TryTcpConnect(const std::string& host, uint16_t port, TIpVer ipVer, int timeoutMs)
{
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = ipVer == ipverV6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return false;
    bool ok = false;
    for (addrinfo* a = res; a && !ok; a = a->ai_next) {
        const int s = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) continue;
        int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (rc == 0) ok = true;
        else if (errno == EINPROGRESS) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            for (;;) {
                // Recomputed each round, so a wait interrupted by a signal resumes with the
                // remaining time only. A rest below 1 ms is cut to 0 and counts as expired.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
                if (left <= 0) break;
                pollfd p{s, POLLOUT, 0};
                rc = ::poll(&p, 1, static_cast<int>(left));
                if (rc < 0 && errno == EINTR) continue;
                if (rc > 0) {
                    int err = 0;
                    socklen_t len = sizeof err;
                    // A refused connection wakes poll as well, so only SO_ERROR being 0 proves
                    // that the connect succeeded.
                    ok = ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
                }
                break;
            }
        }
        ::close(s);
    }
    freeaddrinfo(res);
    return ok;
}

bool IsNumericHost(const std::string& host, TIpVer ipVer)
{
    in6_addr a{};
    return !host.empty() && inet_pton(ipVer == ipverV6 ? AF_INET6 : AF_INET, host.c_str(), &a) == 1;
}

// Results arrive in the order they are decided, not in probe order. `onResult` runs inside the
// loop, so a slow callback delays the handling of the other sockets.
void TryTcpConnectAll(const std::vector<TTcpProbe>& probes, int timeoutMs,
                      const std::function<void(size_t, bool)>& onResult, size_t maxOpen)
{
    using Clock = std::chrono::steady_clock;
    struct TOpen {
        size_t Index;
        int Fd;
        Clock::time_point End;
    };
    std::vector<TOpen> open;
    std::vector<pollfd> fds;
    // With 0 no connection would ever begin, and the call would end without any result.
    maxOpen = std::max<size_t>(maxOpen, 1);
    size_t next = 0;
    // Begins connections until the window is full; those decided at once are reported at once.
    auto begin = [&] {
        while (next < probes.size() && open.size() < maxOpen) {
            const size_t i = next++;
            const TTcpProbe& p = probes[i];
            sockaddr_storage sa{};
            socklen_t len = 0;
            if (p.IpVer == ipverV6) {
                auto* a6 = reinterpret_cast<sockaddr_in6*>(&sa);
                a6->sin6_family = AF_INET6;
                a6->sin6_port = htons(p.Port);
                len = inet_pton(AF_INET6, p.Host.c_str(), &a6->sin6_addr) == 1 ? sizeof *a6 : 0;
            } else {
                auto* a4 = reinterpret_cast<sockaddr_in*>(&sa);
                a4->sin_family = AF_INET;
                a4->sin_port = htons(p.Port);
                len = inet_pton(AF_INET, p.Host.c_str(), &a4->sin_addr) == 1 ? sizeof *a4 : 0;
            }
            // A length of 0 marks a host that inet_pton rejected; it gets no socket and is
            // reported as failed.
            const int s = len ? ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
            if (s < 0) {
                onResult(i, false);
                continue;
            }
            const int rc = ::connect(s, reinterpret_cast<sockaddr*>(&sa), len);
            if (rc == 0 || errno != EINPROGRESS) {
                ::close(s);
                onResult(i, rc == 0);
                continue;
            }
            open.push_back({i, s, Clock::now() + std::chrono::milliseconds(timeoutMs)});
        }
    };
    begin();
    while (!open.empty()) {
        Clock::time_point first = open.front().End;
        fds.clear();
        for (const TOpen& o : open) {
            // Built in the order of `open`, because the loop below matches fds[k] with open[k].
            fds.push_back({o.Fd, POLLOUT, 0});
            first = std::min(first, o.End);
        }
        // rounded up: a wait cut to 0 ms would spin until the time-out
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
        // Clamped at 0 because poll takes a negative time-out as an endless wait.
        const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(left, 0)));
        if (rc < 0 && errno != EINTR) {
            for (const TOpen& o : open) {
                ::close(o.Fd);
                onResult(o.Index, false);
            }
            open.clear();
            break;
        }
        const auto now = Clock::now();
        std::vector<TOpen> still;
        still.reserve(open.size());
        for (size_t k = 0; k < open.size(); ++k) {
            const TOpen& o = open[k];
            // After an interrupted poll `rc` is -1 and the revents are not used; only deadlines
            // count in that round. A ready socket is judged by its result even when its deadline
            // has just passed.
            if (rc > 0 && fds[k].revents != 0) {
                int err = 0;
                socklen_t elen = sizeof err;
                const bool ok = ::getsockopt(o.Fd, SOL_SOCKET, SO_ERROR, &err, &elen) == 0 && err == 0;
                ::close(o.Fd);
                onResult(o.Index, ok);
            } else if (now >= o.End) {
                ::close(o.Fd);
                onResult(o.Index, false);
            } else {
                still.push_back(o);
            }
        }
        // The survivors must be in place before begin() counts them: with 256 open and 10 decided,
        // 246 stay and up to 10 new ones start.
        open.swap(still);
        begin();
    }
}

} // namespace mv
