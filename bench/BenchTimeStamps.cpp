// Device time stamps as every record reader meets them: the stamp from the file to its linear
// local and UTC form, then to the millisecond text of the tables and exports.
#include "MvTimeProgs.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace mv;

namespace {

constexpr size_t CStamps = 1000000;

const std::vector<tmStamp_t>& DeviceStamps()
{
    static const std::vector<tmStamp_t> stamps = [] {
        std::mt19937 rng(4711);
        std::vector<tmStamp_t> v(CStamps);
        uint32_t soc = 1700000000;
        for (auto& ts : v) {
            soc += rng() % 3;
            // sub-second count in 100 ns, daylight flag on about half of them
            ts = tmStamp_t{soc, (rng() % 10000000u) | ((rng() & 1u) ? CDSTMask : 0u)};
        }
        return v;
    }();
    return stamps;
}

void BM_TSFromFileToStrMilSec(benchmark::State& state)
{
    const auto& stamps = DeviceStamps();
    const time_tz_t zone{2, 0};  // one hour east
    size_t chars = 0;
    for (auto _ : state) {
        for (const tmStamp_t& ts : stamps) {
            const TMvTimeStamp t = TM.TSFromFile(ts, zone);
            const std::string s = TM.NovaTS_to_StrMilSec(t.TSLoc);
            chars += s.size();
            benchmark::DoNotOptimize(s.data());
        }
    }
    benchmark::DoNotOptimize(chars);
    state.counters["stamps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * stamps.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TSFromFileToStrMilSec)->Unit(benchmark::kMillisecond);

// The conversion alone, to see what the text costs.
void BM_TSFromFileOnly(benchmark::State& state)
{
    const auto& stamps = DeviceStamps();
    const time_tz_t zone{2, 0};
    int64_t sum = 0;
    for (auto _ : state) {
        for (const tmStamp_t& ts : stamps) {
            const TMvTimeStamp t = TM.TSFromFile(ts, zone);
            sum += t.TSLoc ^ t.TSUTC;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["stamps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * stamps.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TSFromFileOnly)->Unit(benchmark::kMillisecond);

} // namespace
