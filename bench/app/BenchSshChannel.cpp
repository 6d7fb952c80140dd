// Bulk bytes through the SSH link's channel: 10 MB written in 8 KiB pieces by the link unit to a
// sink behind a real OpenSSH server (tools/sshd-peer.sh) on loopback, measured interleaved with
// the same bytes through OpenSSH's own client forwarding ("ssh -N -L") to the same sink, the
// reference for what SSH costs on this machine. Needs root (the server logs a test user in).
#include "MvBenchTemp.h"
#include "SSHUnit.h"

#include "../testsupport/MvPeerProcess.h"
#include "../testsupport/MvSshdLeftovers.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace mv;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Decimal megabytes, so that dividing by 1e6 at the end gives exactly 10. It is no multiple of
// CPiece: a run is 1220 full pieces (9,994,240 bytes) and a last one of 5,760.
constexpr size_t CTotal = 10u * 1000u * 1000u;
constexpr size_t CPiece = 8192;
const char* CUser = "mvbench";
const char* CPass = "Bench-4711";

uint16_t PortOf(int s)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// The port stays zero in the bind, so the kernel picks a free one on loopback; PortOf reads it
// back afterwards.
int Listener()
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(s, 8);
    return s;
}

// Counts what arrives on every connection it accepts.
class TSink {
public:
    TSink() : FListen(Listener())
    {
        FThread = std::thread([this] {
            // Slot 0 is the listening socket for the thread's whole life; accepted connections
            // follow from index 1.
            std::vector<pollfd> fds{{FListen, POLLIN, 0}};
            std::vector<uint8_t> buf(1 << 16);
            while (!FStop) {
                // The 50 ms limit bounds how long an idle thread takes to notice FStop.
                if (poll(fds.data(), fds.size(), 50) <= 0) continue;
                // A new entry starts with revents 0, so the loop below skips it until the next
                // poll has looked at it.
                if (fds[0].revents & POLLIN) fds.push_back({accept(FListen, nullptr, nullptr), POLLIN, 0});
                for (size_t i = 1; i < fds.size(); ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                    const ssize_t n = recv(fds[i].fd, buf.data(), buf.size(), MSG_DONTWAIT);
                    if (n > 0) FBytes += static_cast<size_t>(n);
                    else if (n == 0) {
                        close(fds[i].fd);
                        // Erasing moves the next connection into slot i, so i steps back to meet
                        // it: after erasing slot 2, i is 1 and the loop's ++i returns to 2.
                        fds.erase(fds.begin() + static_cast<long>(i--));
                    }
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
        });
    }
    // The thread is joined before the listener closes, because it polls that descriptor until it
    // ends.
    ~TSink()
    {
        FStop = true;
        FThread.join();
        close(FListen);
    }
    uint16_t Port() const { return PortOf(FListen); }
    // n is a total since the sink began, not the size of one transfer: the count is never reset,
    // so callers add their bytes to a Bytes() value read before sending.
    void WaitFor(size_t n)
    {
        while (FBytes.load() < n) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    size_t Bytes() const { return FBytes; }

private:
    int FListen;
    std::atomic<size_t> FBytes{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// The sink is a member and therefore listens before the constructor's body runs, which needs its
// port for both the server and the forwarding. A failed step leaves its reason in error and skips
// the rest.
struct TPeers {
    mv::test::TSshdLeftovers leftovers{CUser};
    fs::path dir;
    TSink sink;
    uint16_t sshPort = 0, fwdPort = 0;
    std::unique_ptr<mv::test::TPeerProcess> sshd, ssh;
    std::string error;

    TPeers()
    {
        if (getuid() != 0) {
            error = "needs root for the test SSH server";
            return;
        }
        dir = mv::bench::TempDir() / ("mvbench-ssh-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string key = (dir / "client_key").string();
        if (std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " >/dev/null").c_str()) != 0) {
            error = "ssh-keygen failed";
            return;
        }
        // The forwarding client logs in with this key, while the link unit uses the password.
        fs::copy_file(key + ".pub", dir / "authorized_keys");
        const fs::path source = MV_SOURCE_DIR;
        const std::string tools = (source / "tools").string();
        sshPort = mv::test::FreeLoopbackPort();
        leftovers.Capture();
        sshd = std::make_unique<mv::test::TPeerProcess>(
            std::vector<std::string>{tools + "/sshd-peer.sh", dir.string(), std::to_string(sshPort),
                                     std::to_string(sink.Port()), CUser, CPass},
            (dir / "sshd.log").string());
        if (!mv::test::WaitListening(sshPort)) {
            error = "sshd did not start";
            return;
        }
        fwdPort = mv::test::FreeLoopbackPort();
        // BatchMode keeps ssh from waiting at a prompt, and ExitOnForwardFailure makes it quit if
        // it cannot set up the forwarding. The null known-hosts file leaves the user's own
        // untouched.
        ssh = std::make_unique<mv::test::TPeerProcess>(std::vector<std::string>{"ssh", "-N", "-q", "-i", key, "-p", std::to_string(sshPort), "-o", "StrictHostKeyChecking=no",
                     "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "ExitOnForwardFailure=yes",
                     "-L", "127.0.0.1:" + std::to_string(fwdPort) + ":127.0.0.1:" + std::to_string(sink.Port()),
                     std::string(CUser) + "@127.0.0.1"}, (dir / "ssh.log").string());
        if (!mv::test::WaitListening(fwdPort)) error = "ssh forwarding did not start";
    }
    // The client goes before the server it is connected to, and the folder last, since it holds
    // the logs and keys of both. The error_code overload keeps a failed removal from throwing out
    // of the destructor.
    ~TPeers()
    {
        ssh.reset();
        sshd.reset();
        leftovers.RemoveMade();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TPeers& Peers()
{
    // Built at the first call, so the servers start only when the benchmark really runs.
    static TPeers p;
    return p;
}

} // namespace

static void BM_SshChannel10MB(benchmark::State& state)
{
    TPeers& p = Peers();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    TSSHUnit link;
    link.SetHost("127.0.0.1");
    link.SetPort(p.sshPort);
    link.SetUsername(CUser);
    link.SetPassword(CPass);
    link.SetChannelTarget("127.0.0.1", p.sink.Port());
    link.OnFingerprint = [](TSSHUnit*, const std::string&, TFingerprintState, TConnectHashAction& a) { a = chaIgnore; };
    if (!link.Connect()) {
        state.SkipWithError("SSH link did not connect");
        return;
    }
    const int raw = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(p.fwdPort);
    // Connected once, before the loop, like the link unit, so neither side's connection setup is
    // timed.
    connect(raw, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    const int on = 1;
    // Without this the kernel could hold back a small piece until earlier data is acknowledged.
    setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));

    std::vector<uint8_t> data(CTotal);
    // The values run 0, 131, 6, 137 and so on modulo 256; as 131 is odd, all 256 byte values
    // appear before the pattern repeats.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131);
    double unitSecs = 0, rawSecs = 0;
    // Both halves count on the same sink, so each must have fully arrived before the other starts.
    for (auto _ : state) {
        // The link unit, as frames leave it: 8 KiB pieces through the channel.
        size_t start = p.sink.Bytes();
        auto t0 = Clock::now();
        for (size_t off = 0; off < CTotal; off += CPiece) {
            size_t sent = 0;
            link.WriteChannelData(data.data() + off, std::min(CPiece, CTotal - off), sent);
        }
        // The clock stops when the sink has everything, so bytes still buffered on the way are
        // paid for too.
        p.sink.WaitFor(start + CTotal);
        const double u = std::chrono::duration<double>(Clock::now() - t0).count();
        unitSecs += u;
        // Only the unit's time becomes the benchmark's time; the reference shows up in the
        // counters alone.
        state.SetIterationTime(u);

        // The reference: OpenSSH's own forwarding of the same bytes in the same pieces.
        start = p.sink.Bytes();
        t0 = Clock::now();
        for (size_t off = 0; off < CTotal;) {
            const ssize_t w = send(raw, data.data() + off, std::min(CPiece, CTotal - off), MSG_NOSIGNAL);
            if (w <= 0) break;
            // send may take less than a whole piece, so the offset moves by what was accepted.
            off += static_cast<size_t>(w);
        }
        p.sink.WaitFor(start + CTotal);
        rawSecs += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    close(raw);
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CTotal));
    // Megabytes per run over mean seconds per run: 0.5 s summed over 5 iterations is 0.1 s each,
    // hence 100 MB/s.
    state.counters["unit_MBps"] = CTotal / 1e6 / (unitSecs / n);
    state.counters["ssh_fwd_MBps"] = CTotal / 1e6 / (rawSecs / n);
    state.counters["ratio_unit_to_ssh"] = rawSecs / unitSecs;  // above 1: the unit is faster
}
BENCHMARK(BM_SshChannel10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
