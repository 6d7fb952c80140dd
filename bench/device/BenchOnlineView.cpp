// The online record view: a device list of 10,000 records built into the class tree and painted,
// beside the plain way of the same work: the lines parsed into plain records, each a row under its
// class's node in a plain tree widget of the window's size, opened and painted (and the tree's first showing in a
// process: in a window drawn before, and cold, beside what a fresh page costs on this machine);
// and a queue of 100 files of 1 MB fetched from the simulator through the window, beside a plain
// loop that asks the communication unit for the same files with the same command, one after the
// other. Time and peak memory (the
// process's high-water mark, reset before the run; for the list, before the first run of each
// side) of each, in the same run.
#include "MvBenchTemp.h"
#include "DevSim.h"
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "MvBenchRun.h"
#include "MvQtEventLoop.h"
#include "MvSettingStr.h"
#include "NovaOnline.h"
#include "TcpComUnit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTreeWidget>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>

#include <sys/mman.h>
#include <sys/resource.h>

using namespace mv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using mv::bench::TPeak;

template <class F>
bool Spin(F done, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Clock::now() > end) return false;
    }
    return true;
}

std::vector<std::string> RecordLines(size_t n)
{
    static const char* cls[] = {"10T", "150T", "10min", "2h", "1s", "10s", "Ns", "Mmin"};
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(fmt::format("sync/{}-{}-{}-0.bin;{};{}", cls[i % 8], i, 1700000000 + i * 600,
                                  1700000000 + i * 600 + 599, 100000 + i));
    return out;
}

long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The reference for the list: each line cut into its three fields, as plain records, and shown
// as a row of its class's node in a plain tree widget.
struct TPlainEntry {
    std::string Name;
    int32_t Time = 0;
    uint64_t Size = 0;
};

// Microseconds this machine takes for a fresh page's first touch (the fault and its zeroed page).
double FreshPageMicros()
{
    constexpr size_t CPages = 1024;
    constexpr size_t CPage = 4096;
    void* m = mmap(nullptr, CPages * CPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return 0;
    auto* p = static_cast<volatile char*>(m);
    const auto t0 = Clock::now();
    for (size_t i = 0; i < CPages; ++i) p[i * CPage] = 1;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / CPages;
    munmap(m, CPages * CPage);
    return us;
}

// Set in the process this benchmark starts for the cold figure: the file its first tree's time
// and page faults go to.
constexpr const char* CTreeColdEnv = "MV_BENCH_TREE_COLD_OUT";

// The first tree of a process in which nothing was drawn before: this program run again with
// the benchmark alone, the window shown but not drawn before the list comes.
bool ColdTreeFirst(double& ms, double& faults)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    const fs::path out = mv::bench::TempDir() / fmt::format("mv-bench-tree-cold-{}", getpid());
    // started without a shell: the paths go as they are
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(CTreeColdEnv, QString::fromStdString(out.string()));
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(QProcess::nullDevice());
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(QString::fromStdString(self.string()), {QStringLiteral("--benchmark_filter=^BM_RecordList10000/")});
    const bool ran = run.waitForFinished(-1) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    std::ifstream in(out);
    const bool ok = ran && in >> ms >> faults;
    fs::remove(out, ec);
    return ok;
}

void BM_RecordList10000(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    const char* coldOut = std::getenv(CTreeColdEnv);
    const std::vector<std::string> lines = RecordLines(10000);
    const fs::path pc = mv::bench::TempDir() / fmt::format("mv-bench-online-{}", getpid());
    fs::create_directories(pc / "Recorder");
    double viewSecs = 0, treeFirst = 0, treeFirstFaults = 0, treeWarm = 0, treeWarmFaults = 0;
    double plainSecs = 0, viewPeak = 0, plainPeak = 0;
    bool first = true;
    for (auto _ : state) {
        // Each side's peak is taken in its first run. Taking it gives the heap's free pages back
        // first, and a later run after it would draw on fresh pages alone: the cost of the first
        // tree (tree_first_ms), not that of a tree in a process that has shown one.
        std::optional<TPeak> peak;
        if (first) peak.emplace();
        const bool peakNow = first;
        const auto t0 = Clock::now();
        {
            TFormOnline f;
            f.SetComUnit(false, false, ipverV4);
            f.FComUnit->RecDir = (pc / "Recorder").string() + "/";
            f.ConnEst(nullptr, true);
            f.resize(1106, 525);
            f.show();
            // As in the program, the window is drawn before its list comes (except for the cold figure).
            if (!coldOut) benchmark::DoNotOptimize(f.grab());
            const long faults0 = MinorFaults();
            const auto tree0 = Clock::now();
            f.RecOverView(lines);
            // Every class open, so the painted rows are files.
            for (int i = 0; i < f.FRecTreeView->childCount(); ++i) f.FRecTreeView->child(i)->setExpanded(true);
            f.repaint();
            // the tree drawn as it shows: its rows laid out, the visible ones with their texts
            benchmark::DoNotOptimize(f.FRecTreeView->treeWidget()->grab());
            if (f.AllRecLst().size() != lines.size()) state.SkipWithError("list incomplete");
            const double tree = std::chrono::duration<double>(Clock::now() - tree0).count();
            if (first) {
                treeFirst = tree;
                treeFirstFaults = double(MinorFaults() - faults0);
                first = false;
            } else {
                treeWarm += tree;
                treeWarmFaults += double(MinorFaults() - faults0);
            }
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            viewSecs += s;
            if (peak) viewPeak = peak->MiB();
            state.SetIterationTime(s);
        }
        std::optional<TPeak> plainPeakNow;
        if (peakNow) plainPeakNow.emplace();
        const auto p0 = Clock::now();
        {
            QTreeWidget tree;
            tree.setColumnCount(3);
            tree.resize(1106, 525);
            tree.show();
            if (!coldOut) benchmark::DoNotOptimize(tree.grab());
            std::vector<TPlainEntry> plain;
            plain.reserve(lines.size());
            std::map<std::string, QTreeWidgetItem*, std::less<>> classes;
            for (const std::string& l : lines) {
                std::string rest = l;
                TPlainEntry e;
                e.Name = TxtFromStr(rest, "");
                e.Time = IntFromStr(rest, 0);
                e.Size = UInt64FromStr(rest, 0);
                const size_t slash = e.Name.find('/');
                const std::string_view cls =
                    std::string_view(e.Name).substr(slash + 1, e.Name.find('-', slash) - slash - 1);
                auto c = classes.find(cls);
                if (c == classes.end()) {
                    auto* node = new QTreeWidgetItem(QStringList{QString::fromUtf8(cls.data(), qsizetype(cls.size()))});
                    tree.addTopLevelItem(node);
                    c = classes.emplace(std::string(cls), node).first;
                }
                new QTreeWidgetItem(c->second, QStringList{QString::fromStdString(e.Name), QString::number(e.Time),
                                                           QString::number(e.Size)});
                plain.push_back(std::move(e));
            }
            tree.expandAll();
            tree.repaint();
            benchmark::DoNotOptimize(tree.grab());
            if (plain.size() != lines.size()) state.SkipWithError("plain list incomplete");
        }
        plainSecs += std::chrono::duration<double>(Clock::now() - p0).count();
        if (plainPeakNow) plainPeak = plainPeakNow->MiB();
    }
    if (coldOut) {
        std::ofstream(coldOut) << treeFirst * 1e3 << ' ' << treeFirstFaults << '\n';
        return;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["view_ms"] = viewSecs / n * 1e3;
    // The tree alone, from the list to the drawn tree, the window already open: the first run of
    // the process, its window drawn before (fresh memory, each page a fault), the first run of a
    // process in which nothing was drawn before (Qt's one-time drawing set-up too), and the mean
    // of the later runs.
    state.counters["tree_first_ms"] = treeFirst * 1e3;
    state.counters["tree_first_page_faults"] = treeFirstFaults;
    double coldMs = 0, coldFaults = 0;
    if (ColdTreeFirst(coldMs, coldFaults)) {
        state.counters["tree_cold_first_ms"] = coldMs;
        state.counters["tree_cold_first_page_faults"] = coldFaults;
    }
    state.counters["fresh_page_us"] = FreshPageMicros();
    if (n > 1) {
        state.counters["tree_ms"] = treeWarm / (n - 1) * 1e3;
        state.counters["tree_page_faults"] = treeWarmFaults / (n - 1);
    }
    state.counters["plain_ms"] = plainSecs / n * 1e3;
    state.counters["view_peak_MiB"] = viewPeak;
    state.counters["plain_peak_MiB"] = plainPeak;
    std::error_code ec;
    fs::remove_all(pc, ec);
}

constexpr size_t CFiles = 100;
constexpr size_t CFileSize = 1u << 20;

std::string FileName(size_t i) { return fmt::format("sync/10min-{}-{}-0.bin", i, 1700000000 + i * 600); }

void BM_Download100Files1MB(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    const fs::path root = mv::bench::TempDir() / fmt::format("mv-bench-online-dl-{}", getpid());
    const fs::path device = root / "device";
    std::mt19937 rng(5);
    for (size_t i = 0; i < CFiles; ++i) {
        const fs::path p = device / "Recorder" / FileName(i);
        fs::create_directories(p.parent_path());
        std::string bytes(CFileSize, '\0');
        for (auto& c : bytes) c = static_cast<char>(rng());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    devsim::TDevSimConfig cfg;
    cfg.Folder = device.string();
    devsim::TDevSim sim(cfg);
    std::string err;
    if (!sim.Start(err)) {
        state.SkipWithError(err.c_str());
        return;
    }

    // The window, connected once; each run fetches the whole queue into an empty folder.
    TFormOnline f;
    f.SetComUnit(false, false, ipverV4);
    f.FComUnit->DataDir = (root / "pc").string() + "/";
    f.SetTCPCommUnit("127.0.0.1", sim.Port(), false, true, true, true, false, 0);
    if (!Spin([&] { return f.FRecTreeView != nullptr; }, 10)) {
        state.SkipWithError("window did not connect");
        return;
    }
    f.ClickRecOverview(nullptr);
    if (!Spin([&] { return f.AllRecLst().size() == CFiles && !f.AniIndi->isEnabled(); }, 10)) {
        state.SkipWithError("no list");
        return;
    }

    // The reference: the unit alone, the same request for each file once the one before arrived.
    TTCPComUnit unit(*MvMainLoop());
    bool ready = false;
    size_t arrived = 0;
    unit.OnConnDone = [&ready](TSender, bool) { ready = true; };
    unit.RecDir = (root / "ref").string() + "/";
    unit.MassDownload = [&](TSender) {
        if (++arrived < CFiles) unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, FileName(arrived), 0, false);
    };
    unit.SetIPAndPort("127.0.0.1", sim.Port());
    unit.DoConnect();
    if (!Spin([&] { return ready; }, 10)) {
        state.SkipWithError("unit did not connect");
        return;
    }

    double viewSecs = 0, refSecs = 0, viewPeak = 0, refPeak = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(f.FComUnit->RecDir, ec);
        fs::create_directories(f.FComUnit->RecDir, ec);
        {
            TPeak peak;
            const auto t0 = Clock::now();
            f.actDownloadAllRecorderExecute();
            // Done when the list that follows the queue is built again.
            if (!Spin([&] { return !f.DownloadRunning() && f.AllRecLst().size() == CFiles; }, 300)) {
                state.SkipWithError("download did not end");
                break;
            }
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            viewSecs += s;
            viewPeak = std::max(viewPeak, peak.MiB());
            state.SetIterationTime(s);
        }
        if (fs::file_size(fs::path(f.FComUnit->RecDir) / FileName(CFiles - 1).substr(5)) != CFileSize) {
            state.SkipWithError("file missing");
            break;
        }
        fs::remove_all(unit.RecDir, ec);
        {
            TPeak peak;
            arrived = 0;
            const auto t0 = Clock::now();
            unit.SendCommandResume("CCC_READOUT_REC_RD", 5, 0, 1, FileName(0), 0, false);
            if (!Spin([&] { return arrived == CFiles; }, 300)) {
                state.SkipWithError("reference did not end");
                break;
            }
            refSecs += std::chrono::duration<double>(Clock::now() - t0).count();
            refPeak = std::max(refPeak, peak.MiB());
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["view_s"] = viewSecs / n;
    state.counters["plain_loop_s"] = refSecs / n;
    state.counters["ratio"] = viewSecs / refSecs;
    state.counters["view_peak_MiB"] = viewPeak;
    state.counters["plain_loop_peak_MiB"] = refPeak;
    state.counters["MB/s"] = static_cast<double>(CFiles * CFileSize) / 1e6 * n / viewSecs;
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace

BENCHMARK(BM_RecordList10000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download100Files1MB)
    ->Iterations(2)
    ->Repetitions(5)
    ->Apply(bench::WithSpread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
