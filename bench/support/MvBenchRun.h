// Runs the benchmarks the command line chose and fails when one could not measure: a run that
// ended in SkipWithError (no simulator, no server, a result that says the work was not done) has
// no figure, and a program that exits 0 then would pass it off as measured.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace mv::bench {

// Hands every run on to the reporter the flags chose and keeps those that ended in an error.
class TFailWatch : public benchmark::BenchmarkReporter {
public:
    // `inner` stays the library's (its default display reporter lives for the whole program).
    explicit TFailWatch(benchmark::BenchmarkReporter* inner) : FInner(inner) {}
    bool ReportContext(const Context& c) override { return FInner->ReportContext(c); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred) Failed.push_back(r.benchmark_name() + ": " + r.error_message);
            // A figure of one or two iterations may be the cold first one: such a benchmark gets
            // a MinTime of some three iterations (the cold run is then only the estimate) or
            // WarmLoop; one that fixes its iterations on purpose names them.
            else if (r.run_type == Run::RT_Iteration && r.iterations < 3 &&
                     r.benchmark_name().find("/iterations:") == std::string::npos)
                std::cerr << "benchmark measured in " << r.iterations << " iteration(s), the first may be cold: "
                          << r.benchmark_name() << "\n";
        }
        FInner->ReportRuns(runs);
    }
    void Finalize() override { FInner->Finalize(); }
    std::vector<std::string> Failed;

private:
    benchmark::BenchmarkReporter* FInner;
};

// A benchmark whose setting-up failed (a server that did not start, tables not made) stays in the
// run as one that fails with the reason, so that the run is not taken for complete with fewer figures.
inline void RegisterUnmeasured(const std::string& name, const std::string& why)
{
    benchmark::RegisterBenchmark((name + "/unmeasured").c_str(), [why](benchmark::State& state) {
        state.SkipWithError(why.c_str());
        for (auto _ : state) {
        }
    })->Iterations(1);
}

// A benchmark's own minimum time, cut to MV_BENCH_MIN_TIME_CAP seconds when that is set
// (`make bench`: 0.5), for figures without a goal whose iterations are short enough that the cut
// time still holds three or more (a longer iteration keeps its time: one or two would be cold).
// Their longer times were some 20 s of `make bench` on two processors; the name's "min_time:"
// shows the time taken.
inline double CappedMinTime(double seconds)
{
    const char* e = std::getenv("MV_BENCH_MIN_TIME_CAP");
    const double cap = e ? std::atof(e) : 0;
    return cap > 0 ? std::min(seconds, cap) : seconds;
}

// The spread of a benchmark's repetitions beside their median: the lowest and the highest of its
// time and of each of its figures (`->Repetitions(5)->Apply(WithSpread)`).
inline void WithSpread(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Runs `work` once untimed, then once per iteration: a first pass that faults pages in, fills
// caches and sets up allocators decides nothing, whether the run takes one iteration or many.
template <class F>
void WarmLoop(benchmark::State& state, F&& work)
{
    work();
    for (auto _ : state) work();
}

// The benchmarks matching `filter` (empty: those of --benchmark_filter); 1 when one could not measure.
inline int RunAll(const std::string& filter = {})
{
    TFailWatch watch(benchmark::CreateDefaultDisplayReporter());
    if (filter.empty()) benchmark::RunSpecifiedBenchmarks(&watch);
    else benchmark::RunSpecifiedBenchmarks(&watch, filter);
    for (const std::string& f : watch.Failed) std::cerr << "benchmark without a figure: " << f << "\n";
    return watch.Failed.empty() ? 0 : 1;
}

} // namespace mv::bench
