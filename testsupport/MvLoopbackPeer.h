// A raw CCCI peer on 127.0.0.1 for link tests: it listens, accepts one connection and reads and
// writes whole frames, so a test plays the device byte by byte.
#pragma once

#include "MvBytes.h"
#include "MvNovaStructRecords.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv::test {

class TRawPeer {
public:
    TRawPeer()
    {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(FListen, 1);
        socklen_t len = sizeof(a);
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~TRawPeer()
    {
        if (FConn >= 0) close(FConn);
        close(FListen);
    }
    TRawPeer(const TRawPeer&) = delete;
    TRawPeer& operator=(const TRawPeer&) = delete;

    uint16_t Port() const { return FPort; }
    // Accepts the link's connection (0 when none came within `ms`); the link's port as seen here.
    uint16_t Accept(int ms = -1)
    {
        pollfd p{FListen, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return 0;
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        FConn = accept(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        return FConn >= 0 ? ntohs(a.sin_port) : 0;
    }
    // Reads one whole frame the link sent.
    TBytes ReadFrame()
    {
        TBytes head = ReadN(20);
        ccc_head_t h{};
        if (!ReadRec(TByteSpan(head), h) || h.size < 20) return head;
        TBytes rest = ReadN(h.size - 20);
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    }
    void Write(const TBytes& b) { ::send(FConn, b.data(), b.size(), MSG_NOSIGNAL); }
    // Ends the link's connection as a device that went away.
    void Close()
    {
        if (FConn >= 0) ::close(FConn);
        FConn = -1;
    }
    bool Readable() const
    {
        pollfd p{FConn, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    TBytes ReadN(size_t n)
    {
        TBytes out(n);
        size_t got = 0;
        while (got < n) {
            pollfd p{FConn, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            const ssize_t r = recv(FConn, out.data() + got, n - got, 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        out.resize(got);
        return out;
    }
    int FListen = -1;
    int FConn = -1;
    uint16_t FPort = 0;
};

// A loopback port nothing listens on (at the moment of asking).
inline uint16_t FreeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

} // namespace mv::test
