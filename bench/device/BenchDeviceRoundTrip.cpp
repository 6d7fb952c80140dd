// Command round trip of the communication unit against the device simulator on loopback
// (queue, read thread, simulator, frame cut-out, hand-over to the loop, dispatch), measured
// interleaved with a raw TCP echo of the same size on loopback, the floor for any round trip.
#include "MvBenchRun.h"
#include "DevSim.h"
#include "TcpComUnit.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace mv;
using Clock = std::chrono::steady_clock;

namespace {

// Echo server on 127.0.0.1 and one client connection to it.
class TEcho {
public:
    // The zeroed address leaves the port at 0, so the kernel picks a free one, and getsockname
    // writes it back into the address the client connects to. Listening starts before the thread
    // does, so the connect can complete from the backlog even if accept has not run yet.
    TEcho()
    {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(FListen, 1);
        socklen_t len = sizeof(a);
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FServer = std::thread([this] {
            const int c = accept(FListen, nullptr, nullptr);
            const int on = 1;
            // Nagle's algorithm is off on both ends, so a small write goes out at once instead of
            // waiting for an acknowledgement, which would inflate the floor.
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            uint8_t buf[4096];
            for (;;) {
                const ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                if (send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
            }
            close(c);
        });
        FClient = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(FClient, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        connect(FClient, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    ~TEcho()
    {
        // The shutdown makes the server's recv return 0 and its loop end; without it the join
        // would wait forever. The listening socket is closed only after the thread that used it is
        // gone.
        shutdown(FClient, SHUT_RDWR);
        close(FClient);
        FServer.join();
        close(FListen);
    }
    bool RoundTrip(const uint8_t* data, size_t n)
    {
        if (send(FClient, data, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return false;
        uint8_t buf[4096];
        size_t got = 0;
        // TCP may return the echo in pieces, so bytes are counted until all n are back. Nothing is
        // then left over to be counted in the next call. The content is not compared.
        while (got < n) {
            const ssize_t r = recv(FClient, buf, sizeof(buf), 0);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }

private:
    int FListen = -1;
    int FClient = -1;
    std::thread FServer;
};

// The unit on a manual loop that this thread pumps without pause.
struct TDeviceLink {
    // Members are destroyed in reverse order, so the loop, which the unit is built on, outlives
    // both the unit and the simulator.
    TMvManualLoop loop;
    devsim::TDevSim sim{devsim::TDevSimConfig{}};
    std::unique_ptr<TTCPComUnit> unit;
    bool ready = false;

    bool Open()
    {
        MvSetMainLoop(&loop);
        std::string err;
        if (!sim.Start(err)) return false;
        unit = std::make_unique<TTCPComUnit>(loop);
        unit->OnConnDone = [this](TSender, bool) { ready = true; };
        unit->SetIPAndPort("127.0.0.1", sim.Port());
        unit->DoConnect();
        // The limit is real time, while the loop's clock moves 1 ms per pass, after a sleep of at
        // least that long.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!ready && Clock::now() < end) {
            loop.RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            loop.Advance(1);
        }
        return ready;
    }
    ~TDeviceLink()
    {
        // The unit goes first, while the simulator and the main loop pointer are still in place;
        // the pointer is cleared before the loop itself dies.
        unit.reset();
        MvSetMainLoop(nullptr);
    }
    // One Lua command and its one-shot answer handler.
    bool Lua()
    {
        bool answered = false;
        unit->TmpLUACallBack = [&answered](const std::string&) { answered = true; };
        unit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "print(1)", true);
        return Spin([&] { return answered; });
    }
    // One header-only command ("CCC_IDENTIFY_BASIC") until its answer is consumed.
    bool Identify()
    {
        unit->SendCommand("CCC_IDENTIFY_BASIC", 2, 0, 0);
        return Spin([&] { return !unit->WaitForAnswer(); });
    }
    // The condition is tested before the first pass, so one that already holds returns without
    // pumping. There is no sleep, as it would be measured as latency, and the loop's clock is not
    // advanced here.
    template <class F>
    bool Spin(F done)
    {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!done()) {
            loop.RunPending();
            if (Clock::now() > end) return false;
        }
        return true;
    }
};

void BM_DeviceRoundTrip(benchmark::State& state)
{
    const bool lua = state.range(0) == 1;
    TDeviceLink dev;
    if (!dev.Open()) {
        state.SkipWithError("simulator link did not open");
        return;
    }
    TEcho echo;
    // The echo carries as many bytes as the command and its answer together.
    const size_t bytes = lua ? 20 + 11 + 20 + 2 + 20 : 20 + 32;
    std::vector<uint8_t> payload(bytes, 0x5A);
    Clock::duration devTime{}, echoTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!(lua ? dev.Lua() : dev.Identify())) {
            state.SkipWithError("no answer from the simulator");
            break;
        }
        // One reading ends the command's time and starts the echo's, so both run back to back
        // under the same machine load. The benchmark's own time covers the two together; only the
        // counters separate them.
        const auto t1 = Clock::now();
        if (!echo.RoundTrip(payload.data(), payload.size())) {
            state.SkipWithError("echo failed");
            break;
        }
        devTime += t1 - t0;
        echoTime += Clock::now() - t1;
    }
    // The sums become means per iteration: 50 us per command against 20 us per echo gives 20,000
    // cmd/s and a ratio of 2.5.
    const double n = static_cast<double>(state.iterations());
    const double devUs = std::chrono::duration<double, std::micro>(devTime).count() / n;
    const double echoUs = std::chrono::duration<double, std::micro>(echoTime).count() / n;
    state.counters["cmd_us"] = devUs;
    state.counters["echo_us"] = echoUs;
    state.counters["cmd/s"] = 1e6 / devUs;
    state.counters["echo/s"] = 1e6 / echoUs;
    state.counters["ratio"] = devUs / echoUs;
    state.SetLabel(lua ? "Lua print(1)" : "CCC_IDENTIFY_BASIC");
}

} // namespace

// Argument 0 runs the header-only command, 1 the Lua one.
BENCHMARK(BM_DeviceRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(mv::bench::CappedMinTime(2.0));
