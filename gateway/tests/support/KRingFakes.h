// Fakes around the bus command engine: a transport that hands each frame to the simulated bus,
// a clock the test moves, and a client sink that records the answers.
#pragma once

#include "KRingBusSim.h"
#include "KRingEngine.h"
#include "MvDateTime.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mv::test {

class TKRingFakeBus : public TKRingTransport {
public:
    bool Conn = true;
    int Closes = 0;
    std::vector<std::string> Written;
    std::string Pending;  // the bus's answer to the last write, not yet delivered
    TKRingBusSim Sim;

    bool Connected() const override { return Conn; }
    void Write(std::string_view Bytes) override
    {
        Written.emplace_back(Bytes);
        Pending += Sim.Feed(Bytes);
    }
    void Close() override
    {
        Conn = false;
        ++Closes;
    }
    std::string Address() const override { return "127.0.0.1"; }
    int Port() const override { return 4001; }
};

// Wall time T and monotonic Mono. Time moving on moves both; a wall clock set back (a negative
// step, or Set to an earlier time) moves only T.
class TKRingFakeClock : public TKRingClock {
public:
    TDateTime T = EncodeDateTime(2026, 12, 14, 10, 0, 0, 0);
    int64_t Mono = int64_t(1) << 32;
    std::vector<uint32_t> Wakes;
    TDateTime Now() override { return T; }
    int64_t MonoMs() override { return Mono; }
    void WakeAfter(uint32_t Ms) override { Wakes.push_back(Ms); }
    void Advance(int64_t Ms)
    {
        T = UnixMSecToDateTime(DateTimeToUnixMSec(T) + Ms);
        Mono += std::max<int64_t>(Ms, 0);
    }
    void Set(int h, int m, int s, int ms)
    {
        const TDateTime t = EncodeDateTime(2026, 12, 14, h, m, s, ms);
        Mono += std::max<int64_t>(DateTimeToUnixMSec(t) - DateTimeToUnixMSec(T), 0);
        T = t;
    }
    // The system clock set by `Ms`: the monotonic one goes on unmoved.
    void StepWall(int64_t Ms) { T = UnixMSecToDateTime(DateTimeToUnixMSec(T) + Ms); }
};

class TKRingFakeSink : public TKRingClientSink {
public:
    std::vector<std::pair<TKRingHdl, std::string>> Answers;
    int Notices = 0;
    int64_t NotRdy = INT64_MIN / 4;
    int AddClientItm(std::string_view Data, TKRingHdl Hdl) override
    {
        Answers.emplace_back(Hdl, std::string(Data));
        return int(Answers.size()) - 1;
    }
    void DataLineEscaped(int64_t NowMs) override
    {
        ++Notices;
        NotRdy = NowMs;
    }
    int64_t LastNotRdy() const override { return NotRdy; }
    int ClientCount() const override { return 0; }
};

} // namespace mv::test
