// The tile page's connection checks: 200 tiles against loopback ports, half of them listening and
// half closed. Measured: the wall time from the main window's start until every tile is coloured,
// and the longest stretch in which the user-interface thread handled no events meanwhile (the
// window's own construction, 200 tiles included, is reported apart). Beside them, in the same
// run, the reference: the same 200 connection attempts one after the other on one thread.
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
struct TPorts {
    std::vector<int> listening;
    std::vector<uint16_t> open, closed;
    TPorts()
    {
        for (int i = 0; i < CTiles; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            listen(s, 64);
            socklen_t len = sizeof a;
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
            if (i % 2 == 0) {
                listening.push_back(s);
                open.push_back(ntohs(a.sin_port));
            } else {
                close(s);  // the port is free again: connecting is refused
                closed.push_back(ntohs(a.sin_port));
            }
        }
    }
    ~TPorts()
    {
        for (int s : listening) close(s);
    }
};

std::string Folder()
{
    const auto dir = std::filesystem::temp_directory_path() / ("mvbench_tiles_" + std::to_string(getpid()));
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
    double maxStallMs = 0, maxStartMs = 0;
    for (auto _ : state) {
        WriteStations(folder, ports);
        TFrmMain::TStartOptions o;
        o.Args = {"MorvaneLite"};
        o.ConfigFolder = folder;
        o.ProgFolder = folder + "/prog/";
        QElapsedTimer wall;
        wall.start();
        auto w = std::make_unique<TFrmMain>(o);
        const double startMs = wall.nsecsElapsed() / 1e6;
        double stall = 0;
        qint64 last = wall.nsecsElapsed();
        while (w->FActiveCheck > 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = wall.nsecsElapsed();
            stall = std::max(stall, (now - last) / 1e6);
            last = now;
        }
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        int coloured = 0;
        for (TStation* t : w->FStatList) coloured += (t->ShadowColor() == CShadowOK || t->ShadowColor() == CShadowFailed);
        if (coloured != CTiles) state.SkipWithError("not every tile was coloured");
        maxStallMs = std::max(maxStallMs, stall);
        maxStartMs = std::max(maxStartMs, startMs);
        w.reset();
    }
    state.counters["ui_stall_ms"] = maxStallMs;
    state.counters["start_ms"] = maxStartMs;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_TileChecks200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference: the same attempts in a row on one thread, no window.
void BM_TileChecks200_SequentialReference(benchmark::State& state)
{
    TPorts ports;
    for (auto _ : state) {
        int ok = 0;
        for (int i = 0; i < CTiles; ++i) {
            const uint16_t port = (i % 2 == 0) ? ports.open[static_cast<size_t>(i / 2)] : ports.closed[static_cast<size_t>(i / 2)];
            ok += TryTcpConnect("127.0.0.1", port, ipverV4, 2000);
        }
        if (ok != CTiles / 2) state.SkipWithError("unexpected result");
    }
}
BENCHMARK(BM_TileChecks200_SequentialReference)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
