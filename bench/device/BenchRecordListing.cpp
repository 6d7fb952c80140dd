// Large record listings as a device sends them (one "name;time;size" line per file, 51 bytes a
// line): 100,000, 1,000,000 and 2,000,000 entries taken into the record view, beside the plain
// way of the same work: the text split into lines, the lines sorted by name (case folded, as the
// view lists them), each line into name, time and size (the numbers read), the entries kept and
// grouped by their class, the download queue's "name=size" line made for each, one node per class
// in a plain tree widget of the view's size. Time, peak memory (the process's high-water mark
// above the start, reset before each run) and the longest stretch the user-interface loop did not
// turn, in the same run; beside it the longest time the loop was awake within one such stretch (a
// stretch it spent asleep, its timer's wake-up late on an idle processor of a virtual machine, is
// the machine's and not the window's work). Awake, not the thread's processor time: a virtual
// machine that reports no stolen time counts the time its processor was taken away as the
// thread's, and a stretch of 13 ms the thread slept through showed 8 ms of processor time.
#include "MvBenchTemp.h"
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "MvBenchRun.h"
#include "NovaOnline.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <utility>

using namespace mv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The time the user-interface loop spent asleep, waiting for its next event: from its dispatcher's
// word that it may block to the first event it delivers after it (or its word that it woke). Its
// word on waking alone comes too late: the dispatcher says it once it has handled what woke it.
class TLoopSleep : public QObject {
public:
    TLoopSleep()
    {
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            FSince = Clock::now();
            FAsleep = true;
        });
        connect(d, &QAbstractEventDispatcher::awake, this, [this] { Woke(); });
        qApp->installEventFilter(this);
    }
    ~TLoopSleep() override { qApp->removeEventFilter(this); }
    // Asleep in all until `now`.
    Clock::duration Total(Clock::time_point now) const { return FTotal + (FAsleep ? now - FSince : Clock::duration()); }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        Woke();
        return false;
    }

private:
    void Woke()
    {
        if (std::exchange(FAsleep, false)) FTotal += Clock::now() - FSince;
    }
    Clock::time_point FSince;
    Clock::duration FTotal{};
    bool FAsleep = false;
};

std::vector<uint8_t> MakeListingText(size_t n)
{
    static const char* cls[] = {"10T", "150T", "10min", "2h", "1s", "10s", "Ns", "Mmin"};
    std::string s;
    s.reserve(n * 52);
    for (size_t i = 0; i < n; ++i)
        fmt::format_to(std::back_inserter(s), "sync/{}-{:07}-{}-0.bin;{};{}\r\n", cls[i % 8], i, 1700000000 + i * 600,
                       1700000000 + i * 600 + 599, 100000 + i % 900000);
    return {s.begin(), s.end()};
}

// The listing of the size that runs, made once for its five repetitions (the last size's is
// freed first: the process holds one listing, as when each repetition made its own).
const std::vector<uint8_t>& ListingText(size_t n)
{
    static size_t made = 0;
    static std::vector<uint8_t> text;
    if (made != n) {
        std::vector<uint8_t>().swap(text);
        text = MakeListingText(n);
        made = n;
    }
    return text;
}

void BM_RecordListing(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t>& text = ListingText(n);
    const fs::path pc = mv::bench::TempDir() / fmt::format("mv-bench-listing-{}", getpid());
    fs::create_directories(pc / "Recorder");
    double viewSecs = 0, plainSecs = 0, viewPeak = 0, plainPeak = 0, stall = 0, busy = 0;
    for (auto _ : state) {
        {
            TFormOnline f;
            f.SetComUnit(false, false, ipverV4);
            f.FComUnit->RecDir = (pc / "Recorder").string() + "/";
            f.ConnEst(nullptr, true);
            f.resize(1106, 525);
            f.show();
            QCoreApplication::processEvents();
            // the unit hands its buffer over
            std::vector<uint8_t> answer = text;
            // The loop waits for events instead of spinning: pinned to one processor, a spinning
            // loop took half of the listing thread's time. A 5 ms timer stands for the user's
            // input: the longest gap between its ticks is the longest the window did not answer.
            QEventLoop wait;
            QTimer tick;
            tick.setTimerType(Qt::PreciseTimer);
            f.WorkCallback = [&](TSender, const std::string&, bool start, bool) {
                if (!start && f.AllRecLst().size() == n) wait.quit();
            };
            bench::TPeak peak;
            const TLoopSleep sleep;
            const auto t0 = Clock::now();
            f.FileRecOverView(nullptr, std::move(answer));
            auto last = Clock::now();
            Clock::duration lastAsleep = sleep.Total(last);
            double longest = Seconds(last - t0), longestBusy = Seconds(last - t0 - lastAsleep);
            // each stretch from one tick (or the start) to the next (or the end)
            const auto stretch = [&](Clock::time_point now) {
                const Clock::duration asleep = sleep.Total(now);
                longest = std::max(longest, Seconds(now - last));
                longestBusy = std::max(longestBusy, Seconds(now - last - (asleep - lastAsleep)));
                last = now;
                lastAsleep = asleep;
            };
            QObject::connect(&tick, &QTimer::timeout, [&] { stretch(Clock::now()); });
            tick.start(5);
            QTimer::singleShot(std::chrono::minutes(5), &wait, &QEventLoop::quit);
            if (f.AllRecLst().size() != n) wait.exec();
            tick.stop();
            const auto end = Clock::now();
            stretch(end);
            f.WorkCallback = nullptr;
            if (f.AllRecLst().size() != n) state.SkipWithError("list incomplete");
            const double s = std::chrono::duration<double>(end - t0).count();
            viewSecs += s;
            viewPeak = std::max(viewPeak, peak.MiB());
            stall = std::max(stall, longest);
            busy = std::max(busy, longestBusy);
            state.SetIterationTime(s);
        }
        bench::TPeak peak;
        const auto p0 = Clock::now();
        {
            struct TPlainListEntry {
                std::string Name;
                int64_t Time;
                uint64_t Size;
            };
            std::vector<TPlainListEntry> entries;
            std::vector<std::string> queue;  // the download of all files: "name=size"
            std::map<std::string, std::vector<size_t>, std::less<>> classes;
            const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
            std::vector<std::string_view> lines;
            for (size_t i = 0; i < all.size();) {
                size_t e = all.find_first_of("\r\n", i);
                if (e == std::string_view::npos) e = all.size();
                lines.push_back(all.substr(i, e - i));
                i = e + 1;
                if (i < all.size() && all[i] == '\n') ++i;
            }
            // the view lists the files by name, case folded, names alike keeping their order
            std::stable_sort(lines.begin(), lines.end(), [](std::string_view a, std::string_view b) {
                const auto fold = [](char c) {
                    const auto u = static_cast<unsigned char>(c);
                    return u >= 'A' && u <= 'Z' ? u + 32 : u;
                };
                return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                    [&fold](char x, char y) { return fold(x) < fold(y); });
            });
            queue.reserve(lines.size());
            for (const std::string_view line : lines) {
                const size_t s1 = line.find(';'), s2 = line.find(';', s1 + 1);
                if (s2 == std::string_view::npos) continue;
                TPlainListEntry en{std::string(line.substr(0, s1)), 0, 0};
                std::from_chars(line.data() + s1 + 1, line.data() + s2, en.Time);
                std::from_chars(line.data() + s2 + 1, line.data() + line.size(), en.Size);
                queue.push_back(en.Name + '=' + std::to_string(en.Size));
                const size_t slash = en.Name.find('/');
                const std::string_view cls =
                    std::string_view(en.Name).substr(slash + 1, en.Name.find('-', slash) - slash - 1);
                auto c = classes.find(cls);
                if (c == classes.end()) c = classes.emplace(std::string(cls), std::vector<size_t>()).first;
                c->second.push_back(entries.size());
                entries.push_back(std::move(en));
            }
            QTreeWidget tree;
            tree.resize(1106, 525);
            for (const auto& [cls, members] : classes) {
                auto* node = new QTreeWidgetItem(QStringList{QString::fromStdString(cls)});
                node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                tree.addTopLevelItem(node);
            }
            tree.show();
            QCoreApplication::processEvents();
            if (entries.size() != n || queue.size() != n) state.SkipWithError("plain entries lost");
            benchmark::DoNotOptimize(entries.data());
            benchmark::DoNotOptimize(queue.data());
            plainSecs += std::chrono::duration<double>(Clock::now() - p0).count();
            plainPeak = std::max(plainPeak, peak.MiB());
        }
    }
    const auto it = static_cast<double>(state.iterations());
    const double listingMiB = static_cast<double>(text.size()) / (1 << 20);
    state.counters["listing_MiB"] = listingMiB;
    state.counters["view_ms"] = viewSecs / it * 1e3;
    state.counters["plain_ms"] = plainSecs / it * 1e3;
    state.counters["view_peak_MiB"] = viewPeak;
    state.counters["plain_peak_MiB"] = plainPeak;
    state.counters["view_mem_per_listing"] = viewPeak / listingMiB;
    state.counters["longest_ui_stall_ms"] = stall * 1e3;
    state.counters["longest_ui_busy_ms"] = busy * 1e3;
    state.counters["view_ns_per_entry"] = viewSecs / it / static_cast<double>(n) * 1e9;
    std::error_code ec;
    fs::remove_all(pc, ec);
}

// The largest listing runs MV_BENCH_LISTING_LARGEST_REPS times (5 when not set, named in its
// "repeats:"). `make bench` keeps the five: its longest stall is a goal of every run, and fewer
// runs would see fewer stalls.
const int GListingRegistered = [] {
    const char* e = std::getenv("MV_BENCH_LISTING_LARGEST_REPS");
    const int largestReps = e && std::atoi(e) > 0 ? std::atoi(e) : 5;
    for (const int64_t n : {int64_t(100000), int64_t(1000000), int64_t(2000000)})
        benchmark::RegisterBenchmark("BM_RecordListing", BM_RecordListing)
            ->Arg(n)
            ->Iterations(1)
            ->Repetitions(n == 2000000 ? largestReps : 5)
            ->Apply(bench::WithSpread)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
