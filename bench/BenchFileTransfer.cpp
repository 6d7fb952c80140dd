// 100 MB from the device to a local file, inside the protocol (simulator, read thread, frame
// cut-out, dispatch, file write) and by FTP (a real vsftpd on loopback, the unit's FTP client),
// each measured beside a plain socket copy of the same bytes into a file in the same run.
#include "DevSim.h"
#include "TcpComUnit.h"

#include "../testsupport/MvFtpTestServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace mv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 104,857,600 bytes. The MB/s counters divide by 1e6, so one transfer counts as about 104.86 MB.
constexpr size_t CSize = 100u << 20;

void MakeFile(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::vector<char> buf(CSize);
    std::mt19937 rng(11);
    // The fixed seed gives the same bytes in every run. CSize is a multiple of 4, so the loop
    // leaves no tail unfilled.
    for (size_t i = 0; i + 4 <= buf.size(); i += 4) {
        const uint32_t v = rng();
        std::memcpy(&buf[i], &v, 4);
    }
    std::ofstream(p, std::ios::binary).write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

// The reference: the file's bytes through one loopback TCP connection into a local file.
double PlainSocketCopySeconds(const fs::path& src, const fs::path& dst)
{
    const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0, so the kernel picks a free one; getsockname below reads it back into a for
    // the connect. Listening starts before the sender thread, so the connect succeeds even if
    // accept has not been reached yet.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(l, 1);
    socklen_t len = sizeof(a);
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    const auto t0 = Clock::now();
    std::thread sender([&] {
        const int c = accept(l, nullptr, nullptr);
        std::ifstream in(src, std::ios::binary);
        std::vector<char> buf(1 << 20);
        // read fails on a block that is not full, but gcount still tells how much came, so a short
        // last block is sent too. A read that brings nothing ends the loop.
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
            const auto n = static_cast<size_t>(in.gcount());
            for (size_t off = 0; off < n;) {
                // send may take fewer bytes than offered, so off moves on until the block is out.
                // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
                // would end the process.
                const ssize_t w = send(c, buf.data() + off, n - off, MSG_NOSIGNAL);
                if (w <= 0) break;
                off += static_cast<size_t>(w);
            }
        }
        // Closing the connection makes recv return 0 on the other side, which is the only sign of
        // the end: no length is sent.
        close(c);
    });
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    std::FILE* out = std::fopen(dst.c_str(), "wb");
    std::vector<char> buf(1 << 20);
    ssize_t n;
    while ((n = recv(s, buf.data(), buf.size(), 0)) > 0) std::fwrite(buf.data(), 1, static_cast<size_t>(n), out);
    // fclose hands the last buffered bytes to the system before the clock is read, so they count
    // in the time.
    std::fclose(out);
    close(s);
    // The thread uses l by reference, so it has to be finished before l is closed.
    sender.join();
    close(l);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct TLink {
    TMvManualLoop loop;
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TTCPComUnit> unit;
    std::string got;

    bool Open(const devsim::TDevSimConfig& cfg, bool ftp, uint16_t ftpPort, const fs::path& pc)
    {
        // The order matters: the loop is set before the simulator and the unit are made, and the
        // simulator must be running before its port can be given to the unit.
        MvSetMainLoop(&loop);
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        if (!sim->Start(err)) return false;
        unit = std::make_unique<TTCPComUnit>(loop);
        bool ready = false;
        unit->OnConnDone = [&ready](TSender, bool) { ready = true; };
        // got receives the name of the local file; FetchSeconds takes a non-empty got as the sign
        // that the transfer is done.
        unit->RecToTable = [this](TSender, const std::string& fn) { got = fn; };
        unit->RecDir = (pc / "rec").string() + "/";
        unit->TmpDir = pc.string() + "/";
        unit->SetUseFTP(ftp);
        unit->SetFTPPort(ftpPort);
        unit->SetIPAndPort("127.0.0.1", sim->Port());
        unit->DoConnect();
        return Spin([&] { return ready; }, 10);
    }
    ~TLink()
    {
        // The unit goes before the simulator it is connected to, and both go while the main loop
        // is still set. Left to the members' own destruction they would go after it was cleared.
        unit.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
    }
    template <class F>
    bool Spin(F done, int seconds)
    {
        // The limit is real time, not the loop's own time. done is tested first, so a condition
        // already met returns true without running the loop. The callbacks need this turning; a
        // plain wait would not get there.
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            loop.RunPending();
            loop.Advance(1);
            if (Clock::now() > end) return false;
        }
        return true;
    }
    double FetchSeconds()
    {
        // Cleared before the command, or the name from the previous fetch would end the wait at
        // once. A fetch that takes over 120 s gives -1.
        got.clear();
        const auto t0 = Clock::now();
        unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "big.bin", false);
        if (!Spin([&] { return !got.empty(); }, 120)) return -1;
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

void BM_Fetch100MB(benchmark::State& state)
{
    const bool ftp = state.range(0) == 1;
    // Needed without FTP as well: the simulator's files lie under this server's root, so both ways
    // read the same big.bin.
    mv::test::TFtpTestServer server({"ramdrive0/ccci"}, "bench");
    if (!server.Ok()) {
        state.SkipWithError(("no FTP server: " + server.Why()).c_str());
        return;
    }
    const fs::path device = server.Root() / "flashdrive0" / "data" / "ccci";
    const fs::path src = device / "Recorder" / "big.bin";
    MakeFile(src);
    const fs::path pc = fs::temp_directory_path() / ("mv-bench-transfer-" + std::to_string(getpid()));
    fs::create_directories(pc);
    devsim::TDevSimConfig cfg;
    cfg.FtpRoot = server.Root().string();
    TLink link;
    if (!link.Open(cfg, ftp, server.Port(), pc)) {
        state.SkipWithError("link did not open");
        return;
    }
    double unitSecs = 0, plainSecs = 0;
    for (auto _ : state) {
        const double u = link.FetchSeconds();
        // The time is tested first, so file_size never sees the empty name of a failed fetch. Only
        // the size is compared, not the content.
        if (u < 0 || fs::file_size(link.got) != CSize) {
            state.SkipWithError("transfer failed");
            break;
        }
        unitSecs += u;
        plainSecs += PlainSocketCopySeconds(src, pc / "plain.bin");
        // Only the unit's time is reported to the benchmark; the plain copy runs in the same
        // iteration but shows in its own counters.
        state.SetIterationTime(u);
    }
    const double mb = static_cast<double>(CSize) / 1e6 * static_cast<double>(state.iterations());
    state.counters["MB/s"] = mb / unitSecs;
    state.counters["plain_MB/s"] = mb / plainSecs;
    // Time over time: 2 means the unit needs twice as long as the plain copy.
    state.counters["ratio"] = unitSecs / plainSecs;
    state.SetLabel(ftp ? "FTP (vsftpd)" : "CCCI (simulator)");
    std::error_code ec;
    fs::remove_all(pc, ec);
}

} // namespace

// Argument 0 fetches inside the protocol, 1 by FTP.
BENCHMARK(BM_Fetch100MB)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
