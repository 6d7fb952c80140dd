// The management grid: a header click that sorts 10,000 rows by an integer column (keys read,
// sorted with the index as tie-break, rows written back) beside the plain way of the same work in
// the same run: the same rows as plain vectors of texts, each row's key read from its text,
// std::stable_sort of the keys, the rows moved into their new order.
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

void BM_ManaSort10000_PlainRowsSort(benchmark::State& st)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < CManaBenchRows; ++i) {
        std::vector<std::string>& cells = rows.emplace_back();
        const std::string line = ManaBenchRow(i);
        for (size_t at = 0; at <= line.size();) {
            const size_t tab = std::min(line.find('\t', at), line.size());
            cells.push_back(line.substr(at, tab - at));
            at = tab + 1;
        }
    }
    struct TPlainManaKey {
        int64_t Key;
        uint32_t Row;
    };
    std::vector<TPlainManaKey> keys(rows.size());
    std::vector<std::vector<std::string>> v, sorted;
    for (auto _ : st) {
        st.PauseTiming();
        v = rows;  // back to the host's order
        sorted.clear();
        st.ResumeTiming();
        for (uint32_t r = 0; r < v.size(); ++r) {
            int64_t key = 0;
            for (const char c : v[r][2])
                if (c >= '0' && c <= '9') key = key * 10 + (c - '0');
            keys[r] = {key, r};
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const TPlainManaKey& a, const TPlainManaKey& b) { return a.Key > b.Key; });
        sorted.reserve(v.size());
        for (const TPlainManaKey& k : keys) sorted.push_back(std::move(v[k.Row]));
        benchmark::DoNotOptimize(sorted.data());
    }
    st.SetItemsProcessed(st.iterations() * CManaBenchRows);
}
BENCHMARK(BM_ManaSort10000_PlainRowsSort)->Unit(benchmark::kMillisecond);

} // namespace
