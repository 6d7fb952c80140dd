// Round trips through the gateway: TCP clients on loopback send a line, the server hands it to
// the command engine, the simulated bus answers, the answer goes back to its client. One client
// alone against 100 clients sharing the bus; items are round trips, so the per-trip cost of the
// shared case shows beside the single one.
#include <benchmark/benchmark.h>

#include "support/KRingTestLink.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

namespace {

void KRingRoundTrips(benchmark::State& state, int clients)
{
    TKRingTestLink link;
    link.Bus.Sim.Responder = [](const std::string& t) { return "OK:" + t; };
    if (!link.Svr.Open(0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    std::vector<std::unique_ptr<TKRingTestClient>> cl;
    for (int i = 0; i < clients; ++i)
        cl.push_back(std::make_unique<TKRingTestClient>(link.Svr.LocalPort()));
    KRingPumpUntil([&] { link.Pump(1); }, [&] { return link.Svr.ClientCount() == clients; });
    const std::string expected = std::string("OK:rd#") + CKRingSub;
    std::vector<pollfd> fds;
    for (auto& c : cl)
        fds.push_back(pollfd{c->Fd(), POLLIN, 0});
    for (auto _ : state) {
        for (auto& c : cl) {
            c->Got.clear();
            c->Send("rd#\n");
        }
        int done = 0;
        // The clients' side looks only at the sockets that have something.
        auto allDone = [&] {
            if (::poll(fds.data(), nfds_t(fds.size()), 0) > 0)
                for (size_t i = 0; i < fds.size(); ++i)
                    if (fds[i].revents & POLLIN) {
                        const size_t before = cl[i]->Got.size();
                        cl[i]->Take();
                        done += before < expected.size() && cl[i]->Got.size() >= expected.size();
                    }
            return done == clients;
        };
        const bool ok = KRingPumpUntil([&] { link.Pump(0); }, allDone, 1000000);
        if (!ok) {
            state.SkipWithError("answers missing");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * clients);
}

// A second client's round trip while a first sends 25 lines every 5 ms (and takes its answers):
// one item is the second client's round trip, to set beside the one client alone. The counter
// shows how many commands waited on the bus's queue at most.
void BM_KRingRoundTripBesideFlood(benchmark::State& state)
{
    TKRingTestLink link;
    if (!link.Svr.Open(0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    TKRingTestClient flood(link.Svr.LocalPort()), c(link.Svr.LocalPort());
    KRingPumpUntil([&] { link.Pump(1); }, [&] { return link.Svr.ClientCount() == 2; });
    std::string burst;
    for (int i = 0; i < 25; ++i)
        burst += "fl#\n";
    const std::string expected = std::string("OK:rd#") + CKRingSub;
    auto next = std::chrono::steady_clock::now();
    int queued = 0;
    auto floodTurn = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next) {
            flood.Send(burst);
            next = now + std::chrono::milliseconds(5);
        }
        link.Pump(0);
        flood.Take();
        flood.Got.clear();
        queued = std::max(queued, link.Eng.BefCount());
    };
    // The flood runs a while before the first measured trip.
    for (auto until = next + std::chrono::milliseconds(200); std::chrono::steady_clock::now() < until;)
        floodTurn();
    for (auto _ : state) {
        c.Got.clear();
        c.Send("rd#\n");
        while (c.Got.size() < expected.size()) {
            floodTurn();
            c.Take();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["most_queued"] = queued;
}

void BM_KRingRoundTripOneClient(benchmark::State& state) { KRingRoundTrips(state, 1); }
void BM_KRingRoundTrip100Clients(benchmark::State& state) { KRingRoundTrips(state, 100); }

} // namespace

BENCHMARK(BM_KRingRoundTripOneClient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KRingRoundTrip100Clients)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KRingRoundTripBesideFlood)->Unit(benchmark::kMicrosecond);
