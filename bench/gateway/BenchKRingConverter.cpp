// Answers of 16 KiB through the converter link: the converter (a loopback peer with the
// simulated bus behind it) sends the answer, the link reads it, checks it and hands it to its
// client in chunks, one host tick (Poll and ChkClientLst) at a time. Beside it, the same bytes
// passed through socat between two loopback sockets, read with the same kind of tick.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "IPtoRSClient.h"
#include "MvBenchMemory.h"
#include "MvPeerProcess.h"
#include "support/KRingConverterPeer.h"
#include "support/KRingTestLink.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

using namespace mv;
using namespace mv::test;

namespace {

constexpr size_t CKRingBenchAnswer = 16 * 1024;

// The converter link with its server on loopback, the converter behind it and one client,
// connected; a tick is one turn of the host and of the peers.
struct TKRingBenchLink {
    TKRingFakeClock Clock;
    TIPtoRSClient Link{Clock, "IP1"};
    TKRingConverterPeer Conv;
    std::unique_ptr<TKRingTestClient> C;

    void Tick()
    {
        Link.Poll(0);
        Conv.Pump();
        Link.ChkClientLst();
        C->Take();
    }
    // False (the run skipped with the reason) when the link does not come up.
    bool Up(benchmark::State& state)
    {
        Link.SvrSock().SetMaxCmdLen(100);
        Link.SvrSock().SetExtCharFilter(true);
        Link.SetTarget("127.0.0.1");
        Link.SetIPPort(Conv.Port());
        if (!Link.SvrSock().Open(0)) {
            state.SkipWithError("no loopback port");
            return false;
        }
        C = std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort());
        KRingPumpUntil([&] { Tick(); }, [&] { return Link.SvrSock().ClientCount() == 1; });
        Clock.Advance(26000);
        Link.ChkRS232TimeOut();
        if (!KRingPumpUntil([&] { Tick(); }, [&] { return Link.RdyToWork() && Link.Engine().BefCount() == 0; })) {
            state.SkipWithError("converter not reached");
            return false;
        }
        return true;
    }
};

void BM_KRingConverterChunks(benchmark::State& state)
{
    TKRingBenchLink b;
    b.Conv.Sim.Responder = [](const std::string&) { return std::string(CKRingBenchAnswer - 1, 'A'); };
    if (!b.Up(state))
        return;
    TKRingTestClient& c = *b.C;
    auto tick = [&] { b.Tick(); };
    int64_t ticks = 0;
    for (auto _ : state) {
        c.Got.clear();
        c.Send("rd#\n");
        while (c.Got.size() < CKRingBenchAnswer) {
            tick();
            ++ticks;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CKRingBenchAnswer));
    state.counters["ticks_per_answer"] = double(ticks) / double(state.iterations());
}

void BM_SocatPassThrough(benchmark::State& state)
{
    TKRingConverterPeer sink;  // only its listening socket is used
    const int lsn = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lsn, 2);
    socklen_t len = sizeof a;
    getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t to = ntohs(a.sin_port), from = KRingFreeLoopbackPort();
    TPeerProcess socat({"socat", "TCP-LISTEN:" + std::to_string(from) + ",bind=127.0.0.1,reuseaddr",
                        "TCP:127.0.0.1:" + std::to_string(to)},
                       "/dev/null");
    int snd = -1;
    for (int i = 0; i < 500 && snd < 0; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in b{};
        b.sin_family = AF_INET;
        b.sin_port = htons(from);
        b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0) {
            snd = s;
        } else {
            ::close(s);
            usleep(10000);
        }
    }
    pollfd lp{lsn, POLLIN, 0};
    const int rcv = snd >= 0 && ::poll(&lp, 1, 5000) > 0 ? accept(lsn, nullptr, nullptr) : -1;
    if (rcv < 0) {
        state.SkipWithError("socat not reached");
        if (snd >= 0)
            ::close(snd);
        ::close(lsn);
        return;
    }
    const std::string block(CKRingBenchAnswer, 'A');
    std::string buf(8192, '\0');
    int64_t ticks = 0;
    for (auto _ : state) {
        ::send(snd, block.data(), block.size(), MSG_NOSIGNAL);
        size_t got = 0;
        while (got < block.size()) {
            pollfd p{rcv, POLLIN, 0};
            ::poll(&p, 1, 0);
            const ssize_t n = recv(rcv, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0)
                got += size_t(n);
            ++ticks;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CKRingBenchAnswer));
    state.counters["ticks_per_answer"] = double(ticks) / double(state.iterations());
    ::close(snd);
    ::close(rcv);
    ::close(lsn);
}

// A converter that answers a command with a stream that never ends, and goes on streaming
// unasked once the command is ended, for 15 s (some GiB; MV_BENCH_KRING_STREAM_S sets the
// seconds for a soak); the link's clock follows the wall clock. The gateway's memory stays flat:
// its growth over the stream stays within CKRingStreamBoundMiB (the 1 MiB receive buffer, a copy
// of it, socket chunks), or the run reports an error.
constexpr double CKRingStreamBoundMiB = 16;

int64_t KRingStreamMs()
{
    const char* e = std::getenv("MV_BENCH_KRING_STREAM_S");
    const int64_t s = e ? std::atoll(e) : 0;
    return (s > 0 ? s : 15) * 1000;
}

void BM_KRingConverterEndlessStream(benchmark::State& state)
{
    TKRingBenchLink b;
    if (!b.Up(state))
        return;
    TKRingFakeClock& clock = b.Clock;
    TIPtoRSClient& link = b.Link;
    TKRingConverterPeer& conv = b.Conv;
    TKRingTestClient& c = *b.C;
    auto tick = [&] { b.Tick(); };
    const std::string chunk(64 * 1024, 'y');
    for (auto _ : state) {
        c.Got.clear();
        const mv::bench::TPeak peak;
        conv.Sim.Script = {TKRingSimAct::Silence};
        c.Send("rd#\n");
        KRingPumpUntil(tick, [&] { return link.Engine().Data().State == stWait; });
        conv.Push("\x06");
        const auto start = std::chrono::steady_clock::now();
        int64_t streamed = 0, lastMs = 0;
        size_t largest = 0;
        const int64_t streamMs = KRingStreamMs();
        for (int64_t ms = 0; ms < streamMs;) {
            if (conv.Unsent() == 0) {
                conv.Push(chunk);
                streamed += int64_t(chunk.size());
            }
            tick();
            largest = std::max(largest, link.Engine().DataStr().size());
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (ms - lastMs >= 100) {
                clock.Advance(ms - lastMs);
                lastMs = ms;
                link.ChkRS232TimeOut();
            }
        }
        state.counters["streamed_MiB"] = double(streamed) / (1024.0 * 1024.0);
        state.counters["largest_buffer_KiB"] = double(largest) / 1024.0;
        state.counters["memory_growth_MiB"] = peak.MiB();
        state.counters["command_ended"] = c.Got.find("ERROR") != std::string::npos ? 1 : 0;
        if (peak.MiB() > CKRingStreamBoundMiB)
            state.SkipWithError("memory grew beyond its bound");
    }
}

} // namespace

BENCHMARK(BM_KRingConverterEndlessStream)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_KRingConverterChunks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocatPassThrough)->Unit(benchmark::kMicrosecond);
