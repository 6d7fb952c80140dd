// A TCP-to-serial converter for tests: it listens on loopback, takes the link's connection and
// puts the simulated bus behind it. It can go away and come back on the same port.
#pragma once

#include "KRingBusSim.h"
#include "KRingFrame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace mv::test {

class TKRingConverterPeer {
public:
    TKRingBusSim Sim;
    int Accepted = 0;

    explicit TKRingConverterPeer(uint16_t port = 0) { Listen(port); }
    ~TKRingConverterPeer() { Kill(); }
    TKRingConverterPeer(const TKRingConverterPeer&) = delete;
    TKRingConverterPeer& operator=(const TKRingConverterPeer&) = delete;

    uint16_t Port() const { return FPort; }
    bool HasConnection() const { return FConn >= 0; }
    void Listen(uint16_t port)
    {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(FListen, 4);
        socklen_t len = sizeof a;
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    // The converter goes away: listener and connection closed.
    void Kill()
    {
        if (FConn >= 0)
            ::close(FConn);
        if (FListen >= 0)
            ::close(FListen);
        FConn = FListen = -1;
    }
    // Bytes the converter sends of its own accord (asked for or not); what the socket does not
    // take at once goes out on the next Pump.
    void Push(const std::string& bytes)
    {
        FOut += bytes;
        Flush();
    }
    size_t Unsent() const { return FOut.size(); }
    // Accepts, reads what the link wrote and answers as the bus.
    void Pump()
    {
        Flush();
        if (FListen >= 0) {
            const int fd = accept4(FListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                if (FConn >= 0)
                    ::close(FConn);
                FConn = fd;
                ++Accepted;
            }
        }
        if (FConn < 0)
            return;
        char buf[4096];
        const ssize_t n = recv(FConn, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) {
            ::close(FConn);
            FConn = -1;
            return;
        }
        if (n < 0)
            return;
        std::string got(buf, size_t(n));
        while (got.compare(0, CpCanCr.size(), CpCanCr) == 0) {
            Sim.Feed(CpCanCr);
            got.erase(0, CpCanCr.size());
        }
        if (got.empty())
            return;
        // What the socket does not take at once (a long answer) goes out on the next Pumps.
        Push(Sim.Feed(got));
    }

private:
    void Flush()
    {
        if (FConn < 0 || FOut.empty())
            return;
        const ssize_t n = ::send(FConn, FOut.data(), FOut.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            FOut.erase(0, size_t(n));
    }
    std::string FOut;
    int FListen = -1;
    int FConn = -1;
    uint16_t FPort = 0;
};

} // namespace mv::test
