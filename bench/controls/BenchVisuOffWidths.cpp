// The offline grid's column widths: a table of 20,000 rows x 64 columns of record texts (the
// first column the row's time text, the others values) measured by the grid, beside measuring
// the same texts with QFontMetrics in a plain loop, in the same run.
#include "MviGridVisuOff.h"

#include "BenchQtApp.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetrics>

#include <fmt/format.h>

#include <algorithm>

using namespace mv;

namespace {

constexpr int CVisuOffBenchRows = 20000;
constexpr int CVisuOffBenchCols = 64;

const TVisuOffTable& VisuOffBenchTable()
{
    static const TVisuOffTable t = [] {
        TVisuOffTable t;
        t.SetSize(CVisuOffBenchCols, CVisuOffBenchRows + 1);
        t.SetCell(0, 0, fmt::format("ITEMS={}", CVisuOffBenchRows + 1));
        for (int c = 1; c < CVisuOffBenchCols; ++c) t.SetCell(c, 0, fmt::format("U{}_L{}", c, c % 3 + 1));
        for (int r = 1; r <= CVisuOffBenchRows; ++r) {
            t.SetCell(0, r, fmt::format("No={}/{} 2023-11-15 {:02}:{:02}:{:02}.000", r, 3000 + r, r / 3600 % 24,
                                        r / 60 % 60, r % 60));
            for (int c = 1; c < CVisuOffBenchCols; ++c)
                t.SetCell(c, r, fmt::format("{:.6g}", 230.0 + (r * 7919 + c * 104729) % 100000 / 1000.0));
        }
        return t;
    }();
    return t;
}

void BM_VisuOffWidths_Grid(benchmark::State& st)
{
    MvBenchApp();
    const TVisuOffTable& t = VisuOffBenchTable();
    const QFont f;
    for (auto _ : st) {
        const auto w = VisuOffColumnWidths(t, f);
        benchmark::DoNotOptimize(w.data());
    }
    st.SetItemsProcessed(st.iterations() * int64_t(CVisuOffBenchRows + 1) * CVisuOffBenchCols);
}
BENCHMARK(BM_VisuOffWidths_Grid)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The reference: every text measured by the font's metrics, one after the other.
void BM_VisuOffWidths_QFontMetricsLoop(benchmark::State& st)
{
    MvBenchApp();
    const TVisuOffTable& t = VisuOffBenchTable();
    const QFontMetrics fm(VisuOffGridFont(QFont()));
    for (auto _ : st) {
        std::vector<int> w(CVisuOffBenchCols, 0);
        for (int c = 0; c < CVisuOffBenchCols; ++c)
            for (int r = 0; r <= CVisuOffBenchRows; ++r)
                w[size_t(c)] = std::max(w[size_t(c)], fm.horizontalAdvance(QString::fromStdString(t.Cell(c, r))));
        benchmark::DoNotOptimize(w.data());
    }
    st.SetItemsProcessed(st.iterations() * int64_t(CVisuOffBenchRows + 1) * CVisuOffBenchCols);
}
// (three loops of some 1.8 s each: a minimum time of 8 s ran one to estimate and six more)
BENCHMARK(BM_VisuOffWidths_QFontMetricsLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
