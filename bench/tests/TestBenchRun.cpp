// A benchmark program fails when one of its benchmarks could not measure, and passes when all did.
#include "MvBenchRun.h"

#include <gtest/gtest.h>

namespace {

void BM_Measures(benchmark::State& state)
{
    int x = 0;
    for (auto _ : state) benchmark::DoNotOptimize(++x);
}
BENCHMARK(BM_Measures)->Iterations(3);

void BM_CannotMeasure(benchmark::State& state)
{
    for (auto _ : state) {
        state.SkipWithError("simulator did not start");
        break;
    }
}
BENCHMARK(BM_CannotMeasure)->Iterations(3);

void BM_CannotStart(benchmark::State& state) { state.SkipWithError("package not made"); }
BENCHMARK(BM_CannotStart);

// a server that did not start: its benchmarks never registered, the run still fails
const bool CUnmeasured = (mv::bench::RegisterUnmeasured("BM_NoServer", "server not started"), true);

} // namespace

TEST(BenchRun, ABenchmarkWithoutAFigureFailsTheProgram)
{
    const struct {
        const char* Filter;
        int Rc;
    } cases[] = {{"^BM_Measures", 0}, {"^BM_CannotMeasure", 1}, {"^BM_CannotStart", 1}, {"^BM_NoServer", 1}, {"BM_", 1}, {"^$", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter);
        EXPECT_EQ(mv::bench::RunAll(c.Filter), c.Rc);
    }
}
