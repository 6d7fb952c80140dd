// 100 MB from the device to a local file, inside the protocol (simulator, read thread, frame
// cut-out, dispatch, file write) and by FTP (a real vsftpd on loopback, the unit's FTP client),
// each measured beside its references in the same run: a plain socket copy of the same bytes
// into a file; for CCCI the round trip of the smallest file request on the same link and the
// ceiling it sets; for FTP the `curl` program fetching the same file from the same server and the
// plain socket copy, each also with the file forced to disk, as the unit's is (the unit's time
// holds the forcing: its figure lies between the two pairs). Each copy makes a new file. And
// a download queue of 1,000 files of 10 KB through the unit, beside its round-trip bound and
// beside the same files asked for one by one.
#include "MvBenchTemp.h"
#include "DevSim.h"
#include "TcpComUnit.h"

#include "../testsupport/MvFtpTestServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <fmt/format.h>

using namespace mv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t CSize = 100u << 20;

void MakeFile(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    std::vector<char> buf(CSize);
    std::mt19937 rng(11);
    for (size_t i = 0; i + 4 <= buf.size(); i += 4) {
        const uint32_t v = rng();
        std::memcpy(&buf[i], &v, 4);
    }
    std::ofstream(p, std::ios::binary).write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

// The reference: the file's bytes through one loopback TCP connection into a local file; with
// `durable` the file forced to disk before the clock stops, as the unit's download is.
double PlainSocketCopySeconds(const fs::path& src, const fs::path& dst, bool durable = false)
{
    const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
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
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
            const auto n = static_cast<size_t>(in.gcount());
            for (size_t off = 0; off < n;) {
                const ssize_t w = send(c, buf.data() + off, n - off, MSG_NOSIGNAL);
                if (w <= 0) break;
                off += static_cast<size_t>(w);
            }
        }
        close(c);
    });
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    std::FILE* out = std::fopen(dst.c_str(), "wb");
    std::vector<char> buf(1 << 20);
    ssize_t n;
    while ((n = recv(s, buf.data(), buf.size(), 0)) > 0) std::fwrite(buf.data(), 1, static_cast<size_t>(n), out);
    if (durable) {
        std::fflush(out);
        fsync(fileno(out));
    }
    std::fclose(out);
    close(s);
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
        MvSetMainLoop(&loop);
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        if (!sim->Start(err)) return false;
        unit = std::make_unique<TTCPComUnit>(loop);
        bool ready = false;
        unit->OnConnDone = [&ready](TSender, bool) { ready = true; };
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
        unit.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
    }
    // The loop's clock follows real time, so the unit's timers run at their real pace. The
    // program's loop sleeps while idle, woken by what is posted to it: this one gives way to the
    // link's threads, or, with `nap`, sleeps that long between its turns (a thread that only
    // yields keeps a processor of its own busy beside them).
    template <class F>
    bool Spin(F done, int seconds, std::chrono::microseconds nap = {})
    {
        auto last = Clock::now();
        const auto end = last + std::chrono::seconds(seconds);
        while (!done()) {
            loop.RunPending();
            if (nap.count() > 0)
                std::this_thread::sleep_for(nap);
            else
                std::this_thread::yield();
            const auto now = Clock::now();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
            if (ms.count() > 0) {
                loop.Advance(ms);
                last += ms;
            }
            if (now > end) return false;
        }
        return true;
    }
    // The smallest file request: a name frame out, a bare header back (an empty file); the
    // `first`th to the n-th name of `name`, or the one name "empty.bin" again and again.
    double RoundTripSeconds(int n, const std::function<std::string(int)>& name = nullptr, int first = 0)
    {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) {
            got.clear();
            unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, name ? name(first + i) : std::string("empty.bin"), false);
            if (!Spin([&] { return !got.empty(); }, 10)) return -1;
        }
        return std::chrono::duration<double>(Clock::now() - t0).count() / n;
    }
    double FetchSeconds()
    {
        got.clear();
        const auto t0 = Clock::now();
        unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, "big.bin", false);
        // a nap of the loop is a small part of the transfer's time
        if (!Spin([&] { return !got.empty(); }, 120, std::chrono::microseconds(200))) return -1;
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

// The reference for FTP: the `curl` program fetching the file from the same server, then the
// file forced to disk, as the unit's download is before it counts as arrived.
// `transfer` is set to the time of the fetch alone, before the file is forced to disk.
double CurlSeconds(uint16_t port, const fs::path& dst, double& transfer)
{
    const std::string cmd = fmt::format("curl -s -S --fail -o '{}' 'ftp://127.0.0.1:{}/flashdrive0/data/ccci/Recorder/big.bin'",
                                        dst.string(), port);
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    transfer = std::chrono::duration<double>(Clock::now() - t0).count();
    const int fd = open(dst.c_str(), O_WRONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Fetch100MB(benchmark::State& state)
{
    const bool ftp = state.range(0) == 1;
    mv::test::TFtpTestServer server({"ramdrive0/ccci"}, "bench");
    if (!server.Ok()) {
        state.SkipWithError(("no FTP server: " + server.Why()).c_str());
        return;
    }
    const fs::path device = server.Root() / "flashdrive0" / "data" / "ccci";
    const fs::path src = device / "Recorder" / "big.bin";
    MakeFile(src);
    std::ofstream(device / "Recorder" / "empty.bin", std::ios::binary);
    const fs::path pc = mv::bench::TempDir() / ("mv-bench-transfer-" + std::to_string(getpid()));
    fs::create_directories(pc);
    devsim::TDevSimConfig cfg;
    cfg.FtpRoot = server.Root().string();
    cfg.Folder = device.string();
    TLink link;
    if (!link.Open(cfg, ftp, server.Port(), pc)) {
        state.SkipWithError("link did not open");
        return;
    }
    // One untimed fetch first: the link's buffers and the local folders are made once per
    // session, not per file.
    if (link.FetchSeconds() < 0) {
        state.SkipWithError("transfer failed");
        return;
    }
    double unitSecs = 0, plainSecs = 0, durableSecs = 0, refSecs = 0, curlTransferSecs = 0, rttSecs = 0, ceilSecs = 0;
    for (auto _ : state) {
        // Every copy makes a new file: freeing the last round's 100 MB (a rename over it, a
        // truncation) costs the one and the other apart and is not the transfer.
        std::error_code gone;
        for (const fs::path& p : {pc / "rec" / "big.bin", pc / "plain.bin", pc / "durable.bin", pc / "curl.bin"})
            fs::remove(p, gone);
        const double u = link.FetchSeconds();
        if (u < 0 || fs::file_size(link.got) != CSize) {
            state.SkipWithError("transfer failed");
            break;
        }
        unitSecs += u;
        const double plain = PlainSocketCopySeconds(src, pc / "plain.bin");
        plainSecs += plain;
        if (ftp) {
            durableSecs += PlainSocketCopySeconds(src, pc / "durable.bin", true);
            double transfer = 0;
            const double c = CurlSeconds(server.Port(), pc / "curl.bin", transfer);
            if (c < 0 || fs::file_size(pc / "curl.bin") != CSize) {
                state.SkipWithError("curl failed");
                break;
            }
            refSecs += c;
            curlTransferSecs += transfer;
        } else {
            // The whole file is one answer: one round trip of the smallest request, then the
            // bytes at the rate of the plain copy beside it.
            const double rtt = link.RoundTripSeconds(200);
            if (rtt < 0) {
                state.SkipWithError("round trip failed");
                break;
            }
            rttSecs += rtt;
            ceilSecs += rtt + plain;
        }
        state.SetIterationTime(u);
    }
    const double n = static_cast<double>(state.iterations());
    const double mb = static_cast<double>(CSize) / 1e6 * n;
    state.counters["MB/s"] = mb / unitSecs;
    state.counters["plain_MB/s"] = mb / plainSecs;
    state.counters["of_plain"] = plainSecs / unitSecs;
    if (ftp) {
        // durable end states: the unit's file and curl's and the plain copy's, each forced to disk
        state.counters["curl_MB/s"] = mb / refSecs;
        state.counters["of_curl"] = refSecs / unitSecs;
        state.counters["plain_durable_MB/s"] = mb / durableSecs;
        state.counters["of_plain_durable"] = durableSecs / unitSecs;
        // the transfer alone: curl's fetch and the plain socket copy, neither forced to disk
        state.counters["curl_transfer_MB/s"] = mb / curlTransferSecs;
    } else {
        state.counters["rtt_us"] = rttSecs / n * 1e6;
        state.counters["ceiling_MB/s"] = mb / ceilSecs;
        state.counters["of_ceiling"] = ceilSecs / unitSecs;
    }
    state.SetLabel(ftp ? "FTP (vsftpd)" : "CCCI (simulator)");
    std::error_code ec;
    fs::remove_all(pc, ec);
}

constexpr int CQueueFiles = 1000;
constexpr size_t CQueueFileSize = 10u * 1000u;

std::string QueueName(int i) { return fmt::format("q/f{:04}.bin", i); }
std::string EmptyName(int i) { return fmt::format("q/e{:04}.bin", i); }
// The bound takes as many round trips as the queue fetches files, half before it and half after,
// so that both sides see the machine for as long: over 100 and 100 it saw a fifth of the queue's
// time, and a busy moment of the machine that fell on the one side only moved the ratio.
constexpr int CEmptyFiles = CQueueFiles;

// The unit's download queue as the record view drives it: each arrived file asks for the next.
void BM_Queue1000Files10KB(benchmark::State& state)
{
    const fs::path root = mv::bench::TempDir() / ("mv-bench-queue-" + std::to_string(getpid()));
    const fs::path device = root / "device";
    fs::create_directories(device / "Recorder" / "q");
    std::mt19937 rng(7);
    std::string bytes(CQueueFileSize, '\0');
    for (int i = 0; i < CQueueFiles; ++i) {
        for (auto& c : bytes) c = static_cast<char>(rng());
        std::ofstream(device / "Recorder" / QueueName(i), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    for (int i = 0; i < CEmptyFiles; ++i) std::ofstream(device / "Recorder" / EmptyName(i), std::ios::binary);
    // The disk's write-back of these files and of the earlier benchmarks' 100 MB copies is not
    // the queue's: it is done before the clock runs.
    ::sync();
    devsim::TDevSimConfig cfg;
    cfg.Folder = device.string();
    TLink link;
    const fs::path pc = root / "pc";
    fs::create_directories(pc);
    if (!link.Open(cfg, false, 0, pc)) {
        state.SkipWithError("link did not open");
        return;
    }
    // The first requests of a link are slower (the local folder is made, the caches are cold): the
    // bound would be too generous with them in it.
    link.unit->RecDir = (pc / "warm").string() + "/";
    if (link.RoundTripSeconds(CEmptyFiles, EmptyName) < 0) {
        state.SkipWithError("round trip failed");
        return;
    }
    int arrived = 0, round = 0;
    double queueSecs = 0, rttSecs = 0, singleSecs = 0;
    for (auto _ : state) {
        // Each round into a folder of its own: a thousand files of the last round deleted just
        // before would leave the file system's work of their deletion in this round's time.
        ++round;
        // The same files asked for one by one, each awaited (what a queue cannot beat without
        // overlapping): half before the queue, half after, into a folder of their own.
        link.unit->RecDir = (pc / fmt::format("single{}", round)).string() + "/";
        const double singleBefore = link.RoundTripSeconds(CQueueFiles / 2, QueueName);
        link.unit->RecDir = (pc / fmt::format("rec{}", round)).string() + "/";
        // The bound is taken around the queue, half before and half after it, so that both
        // see the same moment of the machine. Its files are new ones, as the queue's are: the
        // same file fetched again would be replaced each time, and the file system's work of
        // freeing the one replaced is no part of a round trip.
        const double before = link.RoundTripSeconds(CEmptyFiles / 2, EmptyName);
        arrived = 0;
        // As the record view's queue does for each file, with the view's own helpers: the next
        // one's local copy (through the download's listing of its folder) and the disk's room,
        // less the arrived file not yet written, are checked before it is asked for, from the
        // length found; then the one that arrived is weighed by the length the unit stored (the
        // disk asked when it has none).
        TDiskRoom room;
        TFolderListing listing;
        link.unit->MassDownload = [&](TSender) {
            const fs::path dir = fs::u8path(link.unit->RecDir);
            const int came = arrived++;
            if (arrived < CQueueFiles) {
                const uint64_t have =
                    listing.RegularFileBytes(PathUtf8(dir / fs::path(QueueName(arrived)).filename())).value_or(0);
                uint64_t free = 0;
                if (room.Fits(PathUtf8(dir), CQueueFileSize - std::min<uint64_t>(have, CQueueFileSize), free,
                              CQueueFileSize))
                    link.unit->SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, QueueName(arrived),
                                                 static_cast<uint32_t>(have), false);
            }
            auto stored = link.unit->TakeStoredBytes();
            if (!stored) stored = RegularFileBytes(PathUtf8(dir / fs::path(QueueName(came)).filename()));
            (void)(stored && *stored >= CQueueFileSize);
        };
        const auto t0 = Clock::now();
        link.unit->SendCommand("CCC_READOUT_REC_RD", 5, 0, 1, QueueName(0), false);
        const bool done = link.Spin([&] { return arrived == CQueueFiles; }, 300);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        link.unit->MassDownload = nullptr;
        if (!done || fs::file_size(fs::path(link.unit->RecDir) / "f0999.bin") != CQueueFileSize) {
            state.SkipWithError("queue did not end");
            break;
        }
        const double after = link.RoundTripSeconds(CEmptyFiles / 2, EmptyName, CEmptyFiles / 2);
        link.unit->RecDir = (pc / fmt::format("single{}", round)).string() + "/";
        const double singleAfter = link.RoundTripSeconds(CQueueFiles / 2, QueueName, CQueueFiles / 2);
        if (before < 0 || after < 0 || singleBefore < 0 || singleAfter < 0) {
            state.SkipWithError("round trip failed");
            break;
        }
        rttSecs += (before + after) / 2;
        singleSecs += (singleBefore + singleAfter) / 2;
        queueSecs += s;
        state.SetIterationTime(s);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["files/s"] = CQueueFiles * n / queueSecs;
    state.counters["rtt_us"] = rttSecs / n * 1e6;
    state.counters["rtt_bound_files/s"] = n / rttSecs;
    state.counters["of_bound"] = (rttSecs * CQueueFiles) / queueSecs;
    // beside the same files fetched one by one: the queue's own cost, without the files' bytes
    state.counters["single_us"] = singleSecs / n * 1e6;
    state.counters["of_single"] = (singleSecs * CQueueFiles) / queueSecs;
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace

BENCHMARK(BM_Fetch100MB)->Arg(0)->Arg(1)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queue1000Files10KB)->Iterations(3)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
