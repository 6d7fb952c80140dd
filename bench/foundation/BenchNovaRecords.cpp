// Reading 10-minute class records (V2.2 layout) from one buffer, against the plain way of the same
// work: each record copied into its struct after a check that it is whole.
#include "MvBenchRun.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "MvNovaStructInfo.h"

using namespace mv;

namespace {

constexpr size_t CRecCount = 100000;

const TBytes& Buffer()
{
    static const TBytes buf = [] {
        TBytes b(CRecCount * sizeof(c_10min_t_V2_2));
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
        while (rd.Get(rec)) {
            benchmark::DoNotOptimize(rec);
            ++n;
        }
        if (n != CRecCount) state.SkipWithError("short read");
    }
    state.counters["rec/s"] = benchmark::Counter(double(CRecCount), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

// The reference: the same records, one memcpy each into the struct behind a length check.
size_t PlainRead10min(const TBytes& buf, c_10min_t_V2_2& rec)
{
    size_t n = 0;
    for (size_t at = 0; buf.size() - at >= sizeof(rec); at += sizeof(rec)) {
        std::memcpy(&rec, buf.data() + at, sizeof(rec));
        benchmark::DoNotOptimize(rec);
        ++n;
    }
    return n;
}

void BM_PlainRead10min(benchmark::State& state)
{
    const TBytes& buf = Buffer();
    c_10min_t_V2_2 rec;
    for (auto _ : state)
        if (PlainRead10min(buf, rec) != CRecCount) state.SkipWithError("short read");
    state.counters["rec/s"] = benchmark::Counter(double(CRecCount), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

// Both in one run: the reader's time over the plain read's time for the same records.
void BM_Read10minVsPlain(benchmark::State& state)
{
    const TBytes& buf = Buffer();
    c_10min_t_V2_2 rec;
    double readNs = 0, plainNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        TByteReader rd(buf);
        while (rd.Get(rec)) benchmark::DoNotOptimize(rec);
        auto t1 = std::chrono::steady_clock::now();
        if (PlainRead10min(buf, rec) != CRecCount) state.SkipWithError("short read");
        auto t2 = std::chrono::steady_clock::now();
        readNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        plainNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double iters = double(state.iterations());
    state.counters["read_rec/s"] = CRecCount * iters / (readNs * 1e-9);
    state.counters["plain_rec/s"] = CRecCount * iters / (plainNs * 1e-9);
    state.counters["read/plain_time"] = readNs / plainNs;
}

} // namespace

BENCHMARK(BM_Read10minV22)->Unit(benchmark::kMillisecond)->MinTime(mv::bench::CappedMinTime(0.6));
BENCHMARK(BM_PlainRead10min)->Unit(benchmark::kMillisecond)->MinTime(mv::bench::CappedMinTime(0.6));
BENCHMARK(BM_Read10minVsPlain)->Unit(benchmark::kMillisecond)->MinTime(mv::bench::CappedMinTime(1.0));
