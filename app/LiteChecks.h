// The reachability check of a network tile: does the port accept a TCP connection? No protocol
// is spoken. Blocking; runs on a worker thread.
#pragma once

#include "NovaComTypes.h"

#include <cstdint>
#include <string>

namespace mv {

// True when a TCP connection to `host` (taken exactly as stored) and `port` over IPv4 or IPv6 is
// accepted within `timeoutMs` (per address the name resolves to); the connection is closed again.
bool TryTcpConnect(const std::string& host, uint16_t port, TIpVer ipVer, int timeoutMs);

} // namespace mv
