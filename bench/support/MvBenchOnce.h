// Work that a group of benchmarks needs (tables filled, files written), done by the first of them
// that runs: a run whose filter picks none of them does not pay for it.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>

namespace mv::bench {

class TBenchOnce {
public:
    TBenchOnce() = default;
    explicit TBenchOnce(std::function<bool(std::string&)> work) : FWork(std::move(work)) {}
    void Set(std::function<bool(std::string&)> work) { FWork = std::move(work); }
    // False (and the benchmark marked as failed) when the work failed, now or at its first run.
    bool Ready(benchmark::State& state)
    {
        if (!FDone) {
            FDone = true;
            FOk = FWork && FWork(FError);
        }
        if (!FOk) state.SkipWithError(FError.empty() ? "set-up failed" : FError.c_str());
        return FOk;
    }

private:
    std::function<bool(std::string&)> FWork;
    bool FDone = false, FOk = false;
    std::string FError;
};

} // namespace mv::bench
