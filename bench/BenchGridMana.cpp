// The management grid: a header click that sorts 10,000 rows by an integer column (keys read,
// sorted with the index as tie-break, rows written back) beside std::stable_sort of the same
// keys alone, in the same run.
#include "MviGridMana.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace mv;

namespace {

constexpr int CManaBenchRows = 10000;

std::string ManaBenchRow(int i)
{
    // Integer keys with many ties and thousands dots, as the management tables show them.
    const int key = (i * 7919) % 2503;
    return std::to_string(i) + "\tStation " + std::to_string(i % 97) + "\t" + std::to_string(key / 1000) + "." +
           std::to_string(1000 + key % 1000).substr(1) + "\t" + std::to_string(i % 13) + ",5\tText";
}

void ManaBenchFill(TGridManaModel& g)
{
    g.SetColRowNum("Bench", 5, CManaBenchRows + 1, mmDefault);
    g.SetHeader({{"", 0, ctDum}, {"Station", 10, ctTxt}, {"Zahl", 8, ctInt}, {"Wert", 8, ctFlt}, {"T", 4, ctTxt}});
    g.SortByCol = true;
    for (int i = 0; i < CManaBenchRows; ++i) g.RowFromString(i + 1, static_cast<uint32_t>(i), ManaBenchRow(i));
}

void BM_ManaSort10000_GridHeaderClick(benchmark::State& st)
{
    TGridManaModel g;
    ManaBenchFill(g);
    for (auto _ : st) {
        st.PauseTiming();
        g.FixColClick(0, 0);  // back to the host's order
        st.ResumeTiming();
        g.FixColClick(2, 0);
        benchmark::DoNotOptimize(g.Cells(2, 1).data());
    }
    st.SetItemsProcessed(st.iterations() * CManaBenchRows);
}
BENCHMARK(BM_ManaSort10000_GridHeaderClick)->Unit(benchmark::kMillisecond);

void BM_ManaSort10000_StableSortOfKeys(benchmark::State& st)
{
    TGridManaModel g;
    ManaBenchFill(g);
    std::vector<TGridSort> keys;
    for (int r = 1; r <= CManaBenchRows; ++r) {
        TGridSort s;
        s.ctTxt = g.Cells(2, r);
        s.Idx = static_cast<uint32_t>(r - 1);
        GridSortKeys(s, ctInt);
        keys.push_back(std::move(s));
    }
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<TGridSort> v = keys;
        st.ResumeTiming();
        std::stable_sort(v.begin(), v.end(), [](const TGridSort& a, const TGridSort& b) { return a.ctInt > b.ctInt; });
        benchmark::DoNotOptimize(v.data());
    }
    st.SetItemsProcessed(st.iterations() * CManaBenchRows);
}
BENCHMARK(BM_ManaSort10000_StableSortOfKeys)->Unit(benchmark::kMillisecond);

} // namespace
