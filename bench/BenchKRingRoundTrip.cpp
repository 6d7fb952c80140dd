// Round trips through the gateway: TCP clients on loopback send a line, the server hands it to
// the command engine, the simulated bus answers, the answer goes back to its client. One client
// alone against 100 clients sharing the bus; items are round trips, so the per-trip cost of the
// shared case shows beside the single one.
#include <benchmark/benchmark.h>

#include "support/KRingTestLink.h"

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

void BM_KRingRoundTripOneClient(benchmark::State& state) { KRingRoundTrips(state, 1); }
void BM_KRingRoundTrip100Clients(benchmark::State& state) { KRingRoundTrips(state, 100); }

} // namespace

BENCHMARK(BM_KRingRoundTripOneClient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KRingRoundTrip100Clients)->Unit(benchmark::kMicrosecond);
