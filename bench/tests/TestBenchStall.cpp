// A benchmark program whose second benchmark never ends, for the runner's test.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

void BM_Ends(benchmark::State& state)
{
    int x = 0;
    for (auto _ : state) benchmark::DoNotOptimize(++x);
}
BENCHMARK(BM_Ends)->Iterations(3);

// as a modal question nobody answers
void BM_WaitsForEver(benchmark::State& state)
{
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::hours(1));
}
BENCHMARK(BM_WaitsForEver)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
