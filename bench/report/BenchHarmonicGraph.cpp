// The harmonic graph beside its references, in the same run: the statistics of 10,000 rows x 51
// orders x 15 conductors (sorted lists) against the same percentiles picked plainly with
// std::nth_element from flat arrays; and one repaint of the statistics view of all 765 bars at
// 1920 x 1080 against the same segments and the graph's texts drawn with a bare QPainter.
#include "MvBenchRun.h"
#include "MvCanvas.h"
#include "MviGraphHarmonic.h"

#include <benchmark/benchmark.h>

#include "MvBenchQt.h"
#include "MvBenchTexts.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using namespace mv;

namespace {

constexpr int kHrmRows = 10000, kHrmOrders = 51, kHrmLtr = 15;
// Start stamp of the first row, scaled by 10^9; HrmBenchFill puts the rows 600 x 10^9 apart in the
// same unit.
constexpr int64_t kHrmT0 = 1772409600LL * 1000000000LL;

// The value depends on nothing but its indices, so the list and the plain arrays hold identical
// data in every run. The load swings between 0 and 1 over 144 rows and raises the base by up to 10
// %; the modulo term adds 0 to 0.16. Row 36, order 0, conductor 0: 230 x 1.1 + 0.14 = 253.14.
float HrmBenchValue(int row, int h, int l)
{
    const double load = 0.5 + 0.5 * std::sin(row * 2 * 3.14159265 / 144.0);
    return float((h == 0 ? 230.0 : 5.0 / (1 + h)) * (1 + 0.1 * load) + 0.01 * ((row * 7 + h * 13 + l * 3) % 17));
}

void HrmBenchFill(THrmList& L)
{
    // Takes the highest order, not their count: orders 0 to 50 make 51.
    L.SetMaxHrm(kHrmOrders - 1);
    L.SetMaxLstCnt(kHrmRows);
    for (int h = 0; h < kHrmOrders; ++h) L.SetLtrCnt(h, kHrmLtr);
    // One row, flat with the conductors of an order side by side: order 3, conductor 4 is at 3 *
    // 15 + 4 = 49.
    std::vector<float> vv(size_t(kHrmOrders * kHrmLtr));
    for (int r = 0; r < kHrmRows; ++r) {
        for (int h = 0; h < kHrmOrders; ++h)
            for (int l = 0; l < kHrmLtr; ++l) vv[size_t(h * kHrmLtr + l)] = HrmBenchValue(r, h, l);
        L.AddNewHrm(kHrmT0 + int64_t(r) * 600 * 1000000000LL, "", vv);
    }
}

void BM_HrmStatistics(benchmark::State& st)
{
    THrmList L;
    // Filled before the timed loop, so that only the statistics are measured.
    HrmBenchFill(L);
    for (auto _ : st) {
        L.RechneStatistik();
        benchmark::DoNotOptimize(L.FStati[3][4].Statist[stMed]);
    }
    // Counts single values, 7,650,000 an iteration, as the plain reference does, so their items
    // per second compare directly.
    st.SetItemsProcessed(st.iterations() * int64_t(kHrmRows) * kHrmOrders * kHrmLtr);
}

// Keeps one contiguous series per order and conductor, then works out minimum, maximum,
// percentiles, mean and deviation of each without a full sort.
void BM_HrmStatistics_PlainNthElement(benchmark::State& st)
{
    std::vector<std::vector<float>> series(size_t(kHrmOrders * kHrmLtr), std::vector<float>(kHrmRows));
    for (int h = 0; h < kHrmOrders; ++h)
        for (int l = 0; l < kHrmLtr; ++l)
            for (int r = 0; r < kHrmRows; ++r) series[size_t(h * kHrmLtr + l)][size_t(r)] = HrmBenchValue(r, h, l);
    std::vector<float> work(kHrmRows);
    std::array<float, 10> out{};
    for (auto _ : st) {
        for (const auto& s : series) {
            // nth_element reorders what it works on, so each series is copied afresh; the buffer
            // keeps its capacity and does not allocate again.
            work.assign(s.begin(), s.end());
            const size_t n = work.size();
            auto pick = [&](double p) {
                // Zero-based rank, cut down: with 10,000 rows 0.01 picks index 100 and 0.5 index
                // 5000. The share must stay below 1, or the iterator is end().
                auto it = work.begin() + std::ptrdiff_t(std::trunc(n * p));
                std::nth_element(work.begin(), it, work.end());
                return *it;
            };
            out[0] = *std::min_element(work.begin(), work.end());
            out[1] = pick(0.01);
            out[2] = pick(0.05);
            out[3] = pick(0.5);
            out[6] = pick(0.95);
            out[7] = pick(0.99);
            out[8] = *std::max_element(work.begin(), work.end());
            const double sum = std::accumulate(work.begin(), work.end(), 0.0);
            double q = 0;
            for (float v : work) q += (v - sum / n) * (v - sum / n);
            out[4] = float(sum / n);
            // The sample deviation, divided by n - 1, so a series needs at least two values.
            out[5] = float(std::sqrt(q / (n - 1)));
            benchmark::DoNotOptimize(out);
        }
    }
    st.SetItemsProcessed(st.iterations() * int64_t(kHrmRows) * kHrmOrders * kHrmLtr);
}

// The graph in its statistics view of all 765 bars, full-HD size, on `host`.
TMviGraphHarmonic* HrmStatGraph(QWidget& host)
{
    host.resize(1920, 1080);
    // Owned by the host as its child; the returned pointer is valid only while the host lives.
    auto* g = new TMviGraphHarmonic(&host);
    g->setGeometry(0, 0, 1920, 1080);
    HrmBenchFill(g->HrmLst());
    g->SetBarCount(kHrmOrders * kHrmLtr);
    g->SetDispKind(diStatist);
    g->AutoScaleAll();
    return g;
}

// The statistics view of all 765 bars, painted whole into an image of full-HD size.
void BM_HrmRepaint_Statistics(benchmark::State& st)
{
    // Must come before the host: Qt cannot make a widget without an application object.
    bench::OffscreenApp();
    QWidget host;
    TMviGraphHarmonic* g = HrmStatGraph(host);
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (auto _ : st) {
        TMvCanvas can(&img);
        benchmark::DoNotOptimize(g->ZeichneBild(can, QRect(0, 0, 1920, 1080), false));
    }
    st.counters["bars"] = kHrmOrders * kHrmLtr;
}

void BM_HrmRepaint_BareQPainter(benchmark::State& st)
{
    bench::OffscreenApp();
    // the graph's own texts, taken from one drawing of it
    QWidget host;
    TMviGraphHarmonic* g = HrmStatGraph(host);
    const auto texts = bench::PictureTexts(QSize(1920, 1080), [g](QPaintDevice& d) {
        TMvCanvas can(&d);
        g->ZeichneBild(can, QRect(0, 0, 1920, 1080), false);
    });
    QImage img(1920, 1080, QImage::Format_RGB32);
    const QColor cols[4] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(255, 99, 71), QColor(166, 202, 240)};
    // Whole-number steps: 1800 / 51 = 35 pixels an order, 35 / 15 = 2, 2 * 9 / 10 = 1; the max
    // keeps a bar from vanishing.
    const int slot = 1800 / kHrmOrders, bw = std::max(1, slot / kHrmLtr * 9 / 10);
    for (auto _ : st) {
        QPainter p(&img);
        p.fillRect(img.rect(), Qt::white);
        p.setPen(Qt::black);
        for (int h = 0; h < kHrmOrders; ++h) {
            p.setBrush(QColor(232, 232, 232));
            p.drawRect(100 + h * slot, 300, slot, 400);
            for (int l = 0; l < kHrmLtr; ++l) {
                // Multiplied before dividing, so rounding does not add up: conductor 14 starts at
                // 490 / 15 = 32, not at 14 * 2 = 28.
                const int x = 100 + h * slot + l * slot / kHrmLtr;
                for (int k = 0; k < 4; ++k) {
                    p.setBrush(cols[k]);
                    p.drawRect(x, 200 + k * 150, bw, 150);
                }
            }
            p.drawLine(100 + h * slot, 500, 100 + (h + 1) * slot, 500);
        }
        bench::DrawPictureTexts(p, texts);
        benchmark::DoNotOptimize(img.bits());
    }
    st.counters["bars"] = kHrmOrders * kHrmLtr;
    st.counters["texts"] = double(texts.size());
}

} // namespace

// The minimum time is read from the environment while the benchmark is registered, before main, so
// a cap must be set before the program starts.
BENCHMARK(BM_HrmStatistics)->Unit(benchmark::kMillisecond)->MinTime(mv::bench::CappedMinTime(1.0));
BENCHMARK(BM_HrmStatistics_PlainNthElement)->Unit(benchmark::kMillisecond)->MinTime(mv::bench::CappedMinTime(1.0));
BENCHMARK(BM_HrmRepaint_Statistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HrmRepaint_BareQPainter)->Unit(benchmark::kMillisecond);
