// Fakes around the bus command engine: a transport that hands each frame to the simulated bus,
// a clock the test moves, and a client sink that records the answers.
#pragma once

#include "KRingBusSim.h"
#include "KRingEngine.h"
#include "MvDateTime.h"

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

class TKRingFakeClock : public TKRingClock {
public:
    TDateTime T = EncodeDateTime(2026, 12, 14, 10, 0, 0, 0);
    std::vector<uint32_t> Wakes;
    TDateTime Now() override { return T; }
    void WakeAfter(uint32_t Ms) override { Wakes.push_back(Ms); }
    void Advance(int64_t Ms) { T = UnixMSecToDateTime(DateTimeToUnixMSec(T) + Ms); }
    void Set(int h, int m, int s, int ms) { T = EncodeDateTime(2026, 12, 14, h, m, s, ms); }
};

class TKRingFakeSink : public TKRingClientSink {
public:
    std::vector<std::pair<TKRingHdl, std::string>> Answers;
    int Notices = 0;
    TDateTime NotRdy = 0;
    int AddClientItm(std::string_view Data, TKRingHdl Hdl) override
    {
        Answers.emplace_back(Hdl, std::string(Data));
        return int(Answers.size()) - 1;
    }
    void DataLineEscaped(TDateTime Now) override
    {
        ++Notices;
        NotRdy = Now;
    }
    TDateTime LastNotRdy() const override { return NotRdy; }
    int ClientCount() const override { return 0; }
};

} // namespace mv::test
