// A 150 MB firmware package with an image the device takes, through the update window (unpack
// into a fresh folder, upload file by file, the update command, the result) against the simulator
// on loopback, beside the same image sent with the communication unit's plain scratchpad file
// send. Time per run and peak resident memory; the simulator runs in this process, so its receive
// buffers count in both rows.
#include "MvBenchTemp.h"
#include "DevSim.h"
#include "FrmFlash.h"
#include "MvArchive.h"
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "TcpComUnit.h"

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace mv;
namespace fs = std::filesystem;

namespace mv_benchfwupload_detail {

using Clock = std::chrono::steady_clock;
constexpr size_t CImageBytes = 150u * 1024u * 1024u;

// An image as a device takes it: a gzip-compressed tar holding one firmware file of `bytes`
// random bytes (so nothing packs it smaller), stored without compression so that making it takes
// no more than writing it. False when it cannot be written.
bool WriteFwImage(const fs::path& path, size_t bytes)
{
    archive* a = archive_write_new();
    archive_write_set_format_ustar(a);
    archive_write_add_filter_gzip(a);
    bool ok = archive_write_set_filter_option(a, "gzip", "compression-level", "0") == ARCHIVE_OK &&
              archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    archive_entry* en = archive_entry_new();
    archive_entry_set_filetype(en, AE_IFREG);
    archive_entry_set_size(en, static_cast<la_int64_t>(bytes));
    archive_entry_set_pathname(en, "firmware.bin");
    archive_entry_set_perm(en, 0644);
    ok = ok && archive_write_header(a, en) == ARCHIVE_OK;
    archive_entry_free(en);
    std::mt19937_64 rng(49);
    std::vector<uint64_t> block(1u << 17);  // 1 MiB
    for (size_t done = 0; ok && done < bytes; done += block.size() * 8) {
        for (auto& w : block) w = rng();
        const size_t n = std::min(bytes - done, block.size() * 8);
        ok = archive_write_data(a, block.data(), n) == static_cast<la_ssize_t>(n);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// The package, made once: image.tgz (see WriteFwImage) and notes.txt.
struct TFwPackage {
    fs::path Dir, Image, Zip;
    size_t ImageBytes = 0;
    bool Ok = false;
    TFwPackage()
    {
        std::string templ = (mv::bench::TempDir() / "benchfw_XXXXXX").string();
        if (!mkdtemp(templ.data())) return;
        Dir = templ;
        fs::create_directories(Dir / "src");
        Image = Dir / "src" / "image.tgz";
        if (!WriteFwImage(Image, CImageBytes)) return;
        // the image a device would take: what the simulator will check after the upload
        if (!devsim::DevSimImageError(Image.string()).empty()) return;
        std::error_code ec;
        ImageBytes = static_cast<size_t>(fs::file_size(Image, ec));
        if (ec) return;
        std::ofstream(Dir / "src" / "notes.txt") << "Neu: alles schneller\n";
        Zip = Dir / "fw.zip";
        Ok = !ZipMyFiles(Zip.string(), {Image.string(), (Dir / "src" / "notes.txt").string()}).empty();
    }
    ~TFwPackage()
    {
        std::error_code ec;
        if (!Dir.empty()) fs::remove_all(Dir, ec);
    }
};

TFwPackage& Package()
{
    static TFwPackage p;
    return p;
}

// One run's loop and simulator, in a fresh folder so every run writes the image anew.
struct TFwSim {
    TMvManualLoop Loop;
    fs::path Folder;
    std::unique_ptr<devsim::TDevSim> Sim;
    bool Start(const fs::path& folder)
    {
        MvSetMainLoop(&Loop);
        Folder = folder;
        std::error_code ec;
        fs::remove_all(Folder, ec);
        fs::create_directories(Folder);
        devsim::TDevSimConfig cfg;
        cfg.Folder = Folder.string();
        std::string why;
        if (!devsim::WriteDemoFiles(cfg.Folder, why)) return false;
        Sim = std::make_unique<devsim::TDevSim>(cfg);
        return Sim->Start(why);
    }
    // Starts in `folder`; when that fails, the benchmark is marked skipped.
    bool Start(benchmark::State& state, const fs::path& folder)
    {
        if (Start(folder)) return true;
        state.SkipWithError("simulator did not start");
        return false;
    }
    ~TFwSim()
    {
        Sim.reset();
        MvSetMainLoop(nullptr);
        std::error_code ec;
        if (!Folder.empty()) fs::remove_all(Folder, ec);
    }
};

// Runs the manual loop at about the wall clock's pace until `done` or `limit`.
template <class F>
bool PumpFwLoop(TMvManualLoop& loop, F done, bool qt, std::chrono::seconds limit = std::chrono::seconds(300))
{
    const auto end = Clock::now() + limit;
    auto last = Clock::now();
    while (!done()) {
        loop.RunPending();
        if (qt) QCoreApplication::processEvents();
        if (done()) break;
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto now = Clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        if (ms > 0) {
            loop.Advance(static_cast<uint32_t>(ms));
            last += std::chrono::milliseconds(ms);
        }
    }
    return true;
}

void FwUploadCounters(benchmark::State& state, double peak)
{
    state.counters["peak_MiB"] = peak;
    state.counters["MB_per_s"] = benchmark::Counter(
        static_cast<double>(Package().ImageBytes) / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace mv_benchfwupload_detail

using namespace mv_benchfwupload_detail;

// The window's path without questions (the mass update's kind): unpack, upload, update command.
static void BM_FirmwareWindowUpload(benchmark::State& state)
{
    TFwPackage& pkg = Package();
    if (!pkg.Ok) return state.SkipWithError("package not made");
    bench::OffscreenApp();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TFwSim sim;
        if (!sim.Start(state, pkg.Dir / "device")) break;
        TMvManualLoop& loop = sim.Loop;
        fs::create_directories(pkg.Dir / "tmp");
        std::vector<std::pair<bool, std::string>> results;
        auto* f = new TFormFlash(nullptr, &loop);
        f->SetKind(KndMassFW);
        f->SetFN(pkg.Zip.string());
        f->MassFlashSucc = [&](bool ok, const std::string& t) { results.emplace_back(ok, t); };
        f->SetMassBackupDir((pkg.Dir / "backup").string() + "/");
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = (pkg.Dir / "pc").string() + "/";
        f->FComUnit->TmpDir = (pkg.Dir / "tmp").string() + "/";
        f->FComUnit->RequestClose = [](TSender) {};
        f->CheckData();
        state.ResumeTiming();
        bench::TPeak mem;
        const bool started = f->SetTCPCommUnit("127.0.0.1", sim.Sim->Port(), false, true, true, false, false, 0);
        const bool finished = started && PumpFwLoop(loop, [&] { return !results.empty(); }, true);
        peak = std::max(peak, mem.MiB());
        state.PauseTiming();
        const bool ok = finished && results.size() == 1 && results[0].first &&
                        fs::file_size(sim.Folder / "scratchpad" / "image.tgz") == pkg.ImageBytes;
        f->PrepareShutdown();
        PumpFwLoop(loop, [] { return false; }, true, std::chrono::seconds(0));
        delete f;
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(results.empty() ? "no result" : ("update failed: " + results[0].second).c_str());
            break;
        }
    }
    FwUploadCounters(state, peak);
}
// Two runs of each, MV_BENCH_FIRMWARE_RUNS when set (named in "iterations:"); `make bench` keeps
// two, since one run alone would be a cold one.
static int FwRuns()
{
    const char* e = std::getenv("MV_BENCH_FIRMWARE_RUNS");
    const int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : 2;
}
BENCHMARK(BM_FirmwareWindowUpload)->Iterations(FwRuns())->Unit(benchmark::kMillisecond)->UseRealTime();

// The same image with the unit's plain scratchpad file send, until the device acknowledged it.
static void BM_PlainFileSend(benchmark::State& state)
{
    TFwPackage& pkg = Package();
    if (!pkg.Ok) return state.SkipWithError("package not made");
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TFwSim sim;
        if (!sim.Start(state, pkg.Dir / "device")) break;
        TMvManualLoop& loop = sim.Loop;
        auto unit = std::make_unique<TTCPComUnit>(loop);
        bool ready = false;
        int acks = 0, naks = 0;
        unit->OnConnDone = [&](TSender, bool) { ready = true; };
        unit->SendCCCIFileNext = [&](TSender, bool nak) { ++(nak ? naks : acks); };
        unit->SetIPAndPort("127.0.0.1", sim.Sim->Port());
        state.ResumeTiming();
        bench::TPeak mem;
        unit->DoConnect();
        bool ok = PumpFwLoop(loop, [&] { return ready; }, false, std::chrono::seconds(10));
        if (ok) {
            unit->SendCommandCCCIFile("CCC_SCRATCH_PAD_WR", 7, 0, 2, "image.tgz", pkg.Image.string());
            ok = PumpFwLoop(loop, [&] { return acks + naks > 0; }, false);
        }
        peak = std::max(peak, mem.MiB());
        state.PauseTiming();
        ok = ok && naks == 0 && fs::file_size(sim.Folder / "scratchpad" / "image.tgz") == pkg.ImageBytes;
        unit.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("plain send failed");
            break;
        }
    }
    FwUploadCounters(state, peak);
}
BENCHMARK(BM_PlainFileSend)->Iterations(FwRuns())->Unit(benchmark::kMillisecond)->UseRealTime();
