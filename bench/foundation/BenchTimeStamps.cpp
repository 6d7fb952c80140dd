// Device time stamps as every record reader meets them: the stamp from the file to its linear
// local and UTC form, then to the millisecond text of the tables and exports; beside the plain way
// of the same work in the same run (the zone's and daylight's offset added, the local time
// broken down by gmtime_r and written by fmt), and the conversion alone.
#include "MvTimeProgs.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <ctime>
#include <random>
#include <string>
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
            ts = tmStamp_t{soc, uint32_t(rng() % 10000000u) | ((rng() & 1u) ? CDSTMask : 0u)};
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
BENCHMARK(BM_TSFromFileToStrMilSec)->Unit(benchmark::kMillisecond)->MinTime(0.5);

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

// Reference: the same stamps to local and UTC nanoseconds and the same text, the plain way.
void BM_TSPlainGmtimeFmt(benchmark::State& state)
{
    const auto& stamps = DeviceStamps();
    const int64_t zoneSecs = 3600;  // the zone of the benchmarks above: one hour east
    size_t chars = 0;
    for (auto _ : state) {
        for (const tmStamp_t& ts : stamps) {
            const int64_t sub = int64_t(ts.fracsec & 0xFFFFFFu) * 100;
            const int64_t utc = int64_t(ts.soc) * 1000000000 + sub;
            const int64_t loc = utc + (zoneSecs + ((ts.fracsec & CDSTMask) ? 3600 : 0)) * 1000000000;
            const time_t secs = time_t(loc / 1000000000);
            std::tm tm{};
            gmtime_r(&secs, &tm);
            const std::string s = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", tm.tm_year + 1900,
                                              tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                              loc / 1000000 % 1000);
            chars += s.size() + size_t(utc & 1);
            benchmark::DoNotOptimize(s.data());
        }
    }
    benchmark::DoNotOptimize(chars);
    state.counters["stamps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * stamps.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TSPlainGmtimeFmt)->Unit(benchmark::kMillisecond)->MinTime(1.5);

} // namespace
