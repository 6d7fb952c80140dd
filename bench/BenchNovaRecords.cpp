// Reading 10-minute class records (V2.2 layout) from one buffer, against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "MvNovaStructInfo.h"

using namespace mv;

namespace {

// Three timed loops share one buffer, built on first use. One takes records out of it through
// TByteReader until Get returns false, one copies it whole with memcpy, and one does both in each
// iteration, so that its ratio comes from a single run. The two single loops report the same rate
// counter and can be compared directly.
constexpr size_t CRecCount = 100000;

const TBytes& Buffer()
{
    static const TBytes buf = [] {
        TBytes b(CRecCount * sizeof(c_10min_t_V2_2));
        // A repeating pattern cut to the low byte: i = 0 gives 7, i = 1 gives 38, i = 9 gives 286
        // - 256 = 30.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
        return b;
    }();
    return buf;
}

void BM_Read10minV22(benchmark::State& state)
{
    const TBytes& buf = Buffer();
    c_10min_t_V2_2 rec;
    for (auto _ : state) {
        TByteReader rd(buf);
        size_t n = 0;
        // The buffer holds a whole number of records, so the loop must end after exactly CRecCount
        // of them; the check below catches an early stop.
        while (rd.Get(rec)) {
            benchmark::DoNotOptimize(rec);
            ++n;
        }
        if (n != CRecCount) state.SkipWithError("short read");
    }
    // Google Benchmark multiplies this value by the iterations and divides by the time: 10
    // iterations in 0.5 s show 2,000,000 rec/s.
    state.counters["rec/s"] = benchmark::Counter(double(CRecCount), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

void BM_Memcpy10minBytes(benchmark::State& state)
{
    const TBytes& buf = Buffer();
    TBytes dst(buf.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), buf.data(), buf.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.counters["rec/s"] = benchmark::Counter(double(CRecCount), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

// Both in one run: the reader's time over the copy's time for the same bytes.
void BM_Read10minVsMemcpy(benchmark::State& state)
{
    const TBytes& buf = Buffer();
    TBytes dst(buf.size());
    c_10min_t_V2_2 rec;
    double readNs = 0, copyNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        TByteReader rd(buf);
        while (rd.Get(rec)) benchmark::DoNotOptimize(rec);
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), buf.data(), buf.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        // t1 ends the read and starts the copy, so no time falls between the two sums.
        readNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double iters = double(state.iterations());
    state.counters["read_rec/s"] = CRecCount * iters / (readNs * 1e-9);
    state.counters["memcpy_rec/s"] = CRecCount * iters / (copyNs * 1e-9);
    state.counters["read/memcpy_time"] = readNs / copyNs;
}

} // namespace

BENCHMARK(BM_Read10minV22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy10minBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read10minVsMemcpy)->Unit(benchmark::kMillisecond);
