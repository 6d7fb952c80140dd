// The tile page's connection checks: 200 tiles against loopback ports, half of them listening and
// half closed. Measured: the wall time from the main window's start until every tile is coloured,
// and the longest stretch in which the user-interface thread handled no events meanwhile (the
// window's own construction, 200 tiles included, is reported apart: its longest and shortest wall
// time and its longest time on the processor). Beside them, in the same
// run, the reference: the same 200 connection attempts one after the other on one thread.
#include "MvBenchTemp.h"
#include "FrmMain.h"
#include "LiteApplication.h"
#include "LiteChecks.h"
#include "MvQtEventLoop.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace mv;

namespace {

constexpr int CTiles = 200;

mv::TLiteApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static mv::TLiteApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new mv::TLiteApplication(argc, argv);
    }();
    static TMvQtEventLoop* loop = new TMvQtEventLoop;
    MvSetMainLoop(loop);
    return *app;
}

// 100 listening ports (the kernel completes their connections without accept) and 100 closed ones.
// A closed port stays bound to a socket that does not listen, so its connections are refused for
// the whole run: a port merely given back could be taken by another program on the machine, or
// become the source port of a connection to itself, and then accept.
struct TPorts {
    std::vector<int> listening, bound;
    std::vector<uint16_t> open, closed;
    TPorts()
    {
        for (int i = 0; i < CTiles; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
            if (i % 2 == 0) {
                listen(s, 64);
                listening.push_back(s);
                open.push_back(ntohs(a.sin_port));
            } else {
                bound.push_back(s);
                closed.push_back(ntohs(a.sin_port));
            }
        }
    }
    ~TPorts()
    {
        for (int s : listening) close(s);
        for (int s : bound) close(s);
    }
};

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string Folder()
{
    const auto dir = mv::bench::TempDir() / ("mvbench_tiles_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "MorvaneLite");
    return dir.string();
}

void WriteStations(const std::string& folder, const TPorts& ports)
{
    std::ofstream f(folder + "/MorvaneLite/MorvaneLite.xml", std::ios::trunc);
    f << "<?xml version=\"1.0\"?><MvSettings><Stations>";
    for (int i = 0; i < CTiles; ++i) {
        const uint16_t port = (i % 2 == 0) ? ports.open[static_cast<size_t>(i / 2)] : ports.closed[static_cast<size_t>(i / 2)];
        f << "<Stat ID=\"" << i << "\"><IP>127.0.0.1</IP><Port>" << port << "</Port><X>" << (i % 10) * 230
          << "</X><Y>" << (i / 10) * 230 << "</Y></Stat>";
    }
    f << "</Stations><Log>0</Log></MvSettings>";
}

void BM_TileChecks200(benchmark::State& state)
{
    App();
    TPorts ports;
    const std::string folder = Folder();
    double maxStallMs = 0, maxStartMs = 0, minStartMs = 1e9, maxStartCpuMs = 0;
    for (auto _ : state) {
        WriteStations(folder, ports);
        TFrmMain::TStartOptions o;
        o.Args = {"MorvaneLite"};
        o.ConfigFolder = folder;
        o.ProgFolder = folder + "/prog/";
        QElapsedTimer wall;
        const double cpu0 = ThreadCpuMs();
        wall.start();
        auto w = std::make_unique<TFrmMain>(o);
        const double startMs = wall.nsecsElapsed() / 1e6;
        maxStartCpuMs = std::max(maxStartCpuMs, ThreadCpuMs() - cpu0);
        minStartMs = std::min(minStartMs, startMs);
        double stall = 0;
        qint64 last = wall.nsecsElapsed();
        while (w->FActiveCheck > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = wall.nsecsElapsed();
            stall = std::max(stall, (now - last) / 1e6);
            last = now;
        }
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        int okTiles = 0, failedTiles = 0;
        for (TStation* t : w->FStatList) {
            okTiles += t->ShadowColor() == CShadowOK;
            failedTiles += t->ShadowColor() == CShadowFailed;
        }
        if (okTiles != CTiles / 2 || failedTiles != CTiles / 2) state.SkipWithError("tiles coloured wrongly");
        maxStallMs = std::max(maxStallMs, stall);
        maxStartMs = std::max(maxStartMs, startMs);
        w.reset();
    }
    state.counters["ui_stall_ms"] = maxStallMs;
    state.counters["start_ms"] = maxStartMs;
    // on a loaded machine the wall time holds the waits for a processor: the thread's own time
    // and the fastest start tell the window's cost apart
    state.counters["start_min_ms"] = minStartMs;
    state.counters["start_cpu_ms"] = maxStartCpuMs;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_TileChecks200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference: the same attempts in a row on one thread, no window.
void BM_TileChecks200_SequentialReference(benchmark::State& state)
{
    TPorts ports;
    for (auto _ : state) {
        int openOk = 0, closedOk = 0;
        for (int i = 0; i < CTiles; ++i) {
            const bool isOpen = i % 2 == 0;
            const uint16_t port = isOpen ? ports.open[static_cast<size_t>(i / 2)] : ports.closed[static_cast<size_t>(i / 2)];
            (isOpen ? openOk : closedOk) += TryTcpConnect("127.0.0.1", port, ipverV4, 2000);
        }
        if (openOk != CTiles / 2 || closedOk != 0) {
            const std::string why = "unexpected result: " + std::to_string(openOk) + " of " +
                                    std::to_string(CTiles / 2) + " listening ports and " + std::to_string(closedOk) +
                                    " closed ones accepted";
            state.SkipWithError(why.c_str());
        }
    }
}
BENCHMARK(BM_TileChecks200_SequentialReference)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
