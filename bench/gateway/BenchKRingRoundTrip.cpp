// Round trips through the gateway: TCP clients on loopback send a line, the server hands it to
// the command engine, the simulated bus answers, the answer goes back to its client. One client
// alone against 100 clients sharing the bus; items are round trips, so the per-trip cost of the
// shared case shows beside the single one.
#include <benchmark/benchmark.h>

#include "MvBenchMemory.h"
#include "support/KRingTestLink.h"

#include <fmt/printf.h>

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

// The lone client's mean round trip in microseconds, measured in place, for a multiple of it.
double KRingLoneRoundTripUs(int trips)
{
    TKRingTestLink link;
    if (!link.Svr.Open(0))
        return 0;
    TKRingTestClient c(link.Svr.LocalPort());
    KRingPumpUntil([&] { link.Pump(1); }, [&] { return link.Svr.ClientCount() == 1; });
    const std::string expected = std::string("OK:rd#") + CKRingSub;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < trips; ++i) {
        c.Got.clear();
        c.Send("rd#\n");
        while (c.Got.size() < expected.size()) {
            link.Pump(0);
            c.Take();
        }
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / trips;
}

// The polite client's round trip beside the hundred may be at most this multiple of the lone
// one. It waits for 101 bus commands, each costing some four lone trips beside the hundred's
// sockets, so about 400 is its usual figure: the bound leaves half as much again for a loaded
// machine, and it is taken as the median of rounds that alternate the two trips, so that a burst
// of other work moves one round, not the figure.
constexpr double CKRingBesideCapBound = 600;
constexpr int CKRingBesideRounds = 7;

// A polite client's round trip while 100 clients sit at their command cap: each keeps 64 commands
// waiting and sends two lines for every answer it gets, so one of them is refused. One item is the
// polite client's round trip; "x_lone" is its multiple of the lone client's round trip, the median
// of CKRingBesideRounds rounds that each measure the lone trip and then polite trips beside the
// hundred (the bus serves the clients in turn: the polite command waits one turn of each of the
// hundred, so 101 bus commands are its floor). Resident memory before and after the measured trips
// shows whether the queues grow.
void BM_KRingRoundTripBesideClientsAtTheirCap(benchmark::State& state)
{
    TKRingTestLink link;
    if (!link.Svr.Open(0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    constexpr int n = 100;
    std::vector<std::unique_ptr<TKRingTestClient>> cl;
    for (int i = 0; i < n; ++i)
        cl.push_back(std::make_unique<TKRingTestClient>(link.Svr.LocalPort()));
    TKRingTestClient polite(link.Svr.LocalPort());
    KRingPumpUntil([&] { link.Pump(1); }, [&] { return link.Svr.ClientCount() == n + 1; });
    std::vector<pollfd> fds;
    for (auto& c : cl)
        fds.push_back(pollfd{c->Fd(), POLLIN, 0});
    std::vector<size_t> seen(n, 0);
    std::string start;
    for (int i = 0; i < CKRingCliCmdMax + 6; ++i)
        start += "fl#\n";
    for (auto& c : cl)
        c->Send(start);
    int64_t refused = 0;
    // The hundred's side: every answer they got brings two more lines.
    auto floodTurn = [&] {
        link.Pump(0);
        // The simulated bus keeps what it was sent: not the gateway's memory.
        link.Bus.Written.clear();
        link.Bus.Sim.Texts.clear();
        link.Bus.Sim.Raw.clear();
        if (::poll(fds.data(), nfds_t(fds.size()), 0) <= 0)
            return;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            cl[i]->Take();
            std::string& got = cl[i]->Got;
            int oks = 0;
            for (size_t at = got.find("OK:", seen[i]); at != std::string::npos; at = got.find("OK:", at + 3))
                ++oks;
            for (size_t at = got.find("ERROR", seen[i]); at != std::string::npos; at = got.find("ERROR", at + 5))
                ++refused;
            const size_t keep = got.size() >= 8 ? 8 : got.size();  // a marker cut at the end of a read
            got.erase(0, got.size() - keep);
            seen[i] = 0;
            std::string more;
            for (int k = 0; k < 2 * oks; ++k)
                more += "fl#\n";
            if (!more.empty())
                cl[i]->Send(more);
        }
    };
    for (int i = 0; i < 2000; ++i)
        floodTurn();
    const std::string expected = std::string("OK:rd#") + CKRingSub;
    auto politeTrip = [&] {
        polite.Got.clear();
        polite.Send("rd#\n");
        while (polite.Got.size() < expected.size()) {
            floodTurn();
            polite.Take();
        }
    };
    std::vector<double> ratios;
    double lone = 0;
    for (int round = 0; round < CKRingBesideRounds; ++round) {
        const double loneUs = KRingLoneRoundTripUs(500);
        const auto r0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 10; ++k)
            politeTrip();
        const double politeUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - r0).count() / 10;
        if (loneUs > 0)
            ratios.push_back(politeUs / loneUs);
        lone += loneUs / CKRingBesideRounds;
    }
    std::sort(ratios.begin(), ratios.end());
    const double xLone = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    bench::TPeak peak;
    const long rssBefore = bench::StatusKiB("VmRSS:");
    const int64_t refusedBefore = refused;
    int queued = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        politeTrip();
        queued = std::max(queued, link.Eng.BefCount());
    }
    const double polite_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    const long rssAfter = bench::StatusKiB("VmRSS:");
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["lone_us"] = lone;
    state.counters["polite_us"] = polite_us;
    state.counters["x_lone"] = xLone;
    state.counters["x_lone_lowest"] = ratios.empty() ? 0 : ratios.front();
    state.counters["x_lone_highest"] = ratios.empty() ? 0 : ratios.back();
    state.counters["most_queued"] = queued;
    state.counters["refused"] = double(refused - refusedBefore);
    state.counters["rss_before_MiB"] = double(rssBefore) / 1024.0;
    state.counters["rss_growth_KiB"] = double(rssAfter - rssBefore);
    state.counters["peak_growth_MiB"] = peak.MiB();
    if (xLone > CKRingBesideCapBound) {
        static std::string error;
        error = fmt::sprintf("the polite round trip beside the hundred is %.0f times the lone one (rounds %.0f..%.0f, "
                             "lone %.1f us), above %.0f",
                             xLone, ratios.front(), ratios.back(), lone, CKRingBesideCapBound);
        state.SkipWithError(error.c_str());
    }
}

void BM_KRingRoundTripOneClient(benchmark::State& state) { KRingRoundTrips(state, 1); }
void BM_KRingRoundTrip100Clients(benchmark::State& state) { KRingRoundTrips(state, 100); }

} // namespace

BENCHMARK(BM_KRingRoundTripOneClient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KRingRoundTrip100Clients)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KRingRoundTripBesideFlood)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KRingRoundTripBesideClientsAtTheirCap)->Unit(benchmark::kMicrosecond);
