#include "LiteChecks.h"

#include <chrono>
#include <cerrno>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv {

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
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
                if (left <= 0) break;
                pollfd p{s, POLLOUT, 0};
                rc = ::poll(&p, 1, static_cast<int>(left));
                if (rc < 0 && errno == EINTR) continue;
                if (rc > 0) {
                    int err = 0;
                    socklen_t len = sizeof err;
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

} // namespace mv
