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

// The judgement is on a count, not on a time: the bus commands put on the bus between the polite
// line's sending and its own command. The bus serves the clients in turn, so the polite command
// waits at most one turn of each of the hundred, the one already on the bus among them (99 are
// counted then): more than 100 on any of its trips is a polite client starved by those at their
// cap, on any machine. The times are figures only. The polite trip divided by the lone one ("x_lone") is
// about the hundred bus commands times the host's turn beside 101 sockets (each turn polls all of
// them, on both sides) over one turn beside one socket, a lone trip of some 4 to 9 us: the quotient
// follows the machine's costs of a system call and of a socket polled, and any other work on the
// processor (one thread, so not the number of processors): some 550 to 650 on a quiet machine,
// over 1,300 beside other work, while the count stays the same. A bound of 600 on it failed on
// half the runs of an unchanged gateway.
constexpr int CKRingBesideRounds = 7;

// A polite client's round trip while 100 clients sit at their command cap: each keeps 64 commands
// waiting and sends two lines for every answer it gets, so one of them is refused. One item is the
// polite client's round trip. "ahead_most" is the most bus commands that went before one polite
// command (at most one of each of the hundred, else the benchmark fails), "ahead_median" their
// median over all its trips; the case fails as well when the hundred were not at their cap (none of
// their lines refused, or fewer than half their commands waiting), so that it never passes on a load
// that went away. "x_lone" is the polite trip's multiple of the lone client's round
// trip, the median of CKRingBesideRounds rounds that each measure the lone trip and then polite
// trips beside the hundred; "turn_us" one bus command's time beside the hundred and "turn_x_lone"
// its multiple of the lone trip (what the machine makes of a turn beside 101 sockets). Resident
// memory before and after the measured trips shows whether the queues grow.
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
    // Bus commands so far, and the number of the last polite one among them.
    int64_t busCmds = 0, politeOnBus = -1;
    // The hundred's side: every answer they got brings two more lines.
    auto floodTurn = [&] {
        link.Pump(0);
        // The simulated bus keeps what it was sent: not the gateway's memory.
        for (const std::string& t : link.Bus.Sim.Texts) {
            ++busCmds;
            if (t == "rd#")
                politeOnBus = busCmds;
        }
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
    std::vector<double> ahead;
    auto politeTrip = [&] {
        polite.Got.clear();
        const int64_t before = busCmds;
        politeOnBus = -1;
        polite.Send("rd#\n");
        while (polite.Got.size() < expected.size()) {
            floodTurn();
            polite.Take();
        }
        // (-1 when the bus never saw it: an answer from elsewhere, counted as a failure below)
        ahead.push_back(politeOnBus < 0 ? -1.0 : double(politeOnBus - before - 1));
    };
    std::vector<double> ratios;
    double lone = 0, turns = 0, tripsUs = 0;
    for (int round = 0; round < CKRingBesideRounds; ++round) {
        const double loneUs = KRingLoneRoundTripUs(500);
        const int64_t cmds0 = busCmds;
        const auto r0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 10; ++k)
            politeTrip();
        const double roundUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - r0).count();
        if (loneUs > 0)
            ratios.push_back(roundUs / 10 / loneUs);
        lone += loneUs / CKRingBesideRounds;
        turns += double(busCmds - cmds0);
        tripsUs += roundUs;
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
    std::sort(ahead.begin(), ahead.end());
    const double aheadMost = ahead.back(), aheadLeast = ahead.front();
    const double turnUs = turns > 0 ? tripsUs / turns : 0;
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["lone_us"] = lone;
    state.counters["polite_us"] = polite_us;
    state.counters["x_lone"] = xLone;
    state.counters["x_lone_lowest"] = ratios.empty() ? 0 : ratios.front();
    state.counters["x_lone_highest"] = ratios.empty() ? 0 : ratios.back();
    state.counters["turn_us"] = turnUs;
    state.counters["turn_x_lone"] = lone > 0 ? turnUs / lone : 0;
    state.counters["ahead_most"] = aheadMost;
    state.counters["ahead_median"] = ahead[ahead.size() / 2];
    state.counters["most_queued"] = queued;
    state.counters["refused"] = double(refused - refusedBefore);
    state.counters["rss_before_MiB"] = double(rssBefore) / 1024.0;
    state.counters["rss_growth_KiB"] = double(rssAfter - rssBefore);
    state.counters["peak_growth_MiB"] = peak.MiB();
    const bool atCap = refused > refusedBefore && queued >= n * CKRingCliCmdMax / 2;
    if (aheadLeast < 0 || aheadMost > n || !atCap) {
        static std::string error;
        error = aheadLeast < 0 ? std::string("a polite answer came without its command on the bus")
                : !atCap ? fmt::sprintf("the hundred were not at their cap: %.0f lines refused, at most %d commands waiting",
                                        double(refused - refusedBefore), queued)
                         : fmt::sprintf("%.0f bus commands went before the polite one beside the hundred at their "
                                              "cap, more than one turn of each (%d); median %.0f over %zu trips",
                                              aheadMost, n, ahead[ahead.size() / 2], ahead.size());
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
