// The reachability check of a network tile: does the port accept a TCP connection? No protocol
// is spoken. Blocking; runs on a worker thread.
#pragma once

#include "NovaComTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

// True when a TCP connection to `host` (taken exactly as stored) and `port` over IPv4 or IPv6 is
// accepted within `timeoutMs` (per address the name resolves to); the connection is closed again.
bool TryTcpConnect(const std::string& host, uint16_t port, TIpVer ipVer, int timeoutMs);

// One check of a batch: a numeric address (no name lookup) and a port.
struct TTcpProbe {
    std::string Host;
    uint16_t Port = 0;
    TIpVer IpVer = ipverV4;
};

// Whether `host` is a numeric address of the IP version, so a batch can take it.
bool IsNumericHost(const std::string& host, TIpVer ipVer);

// The checks of many numeric addresses at once on the calling thread: the connections are begun
// together (at most `maxOpen` at a time) and waited for in one poll, each given `timeoutMs` from
// its start. `onResult(index, ok)` is called as each is decided, every index exactly once.
void TryTcpConnectAll(const std::vector<TTcpProbe>& probes, int timeoutMs,
                      const std::function<void(size_t, bool)>& onResult, size_t maxOpen = 256);

} // namespace mv
