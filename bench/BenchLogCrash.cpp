// The crash-log soak: each crash of a busy process that the log's tests run a few times
// (foundation/tests/support/LogCrashRuns.h) run many times on a loaded machine, processes that
// only spin beside them. A figure per case: the runs and those that lost the crash's line or a
// finished line, or tore or doubled one; a case with any such run fails.
//   MV_LOGCRASH_RUNS  runs of each case (default 25; a soak takes some hundreds)
//   MV_LOGCRASH_BUSY  spinning processes beside them (default four for each processor the program
//                     may run on: its affinity, so a run pinned to two processors loads those two)
//   MV_LOGCRASH_NICE  how much lower the runs' priority is than theirs (default 10: a machine loaded
//                     far beyond its processors, where a thread may wait long for its next turn)
#include "MvBenchTemp.h"
#include "support/LogCrashRuns.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace mv::test::logcrash;
namespace fs = std::filesystem;

namespace {

int EnvCount(const char* name, int fallback, int least)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(least, std::atoi(v)) : fallback;
}

// The processors this process may run on. hardware_concurrency() counts every processor of the
// machine, also under taskset or a container's CPU set, which loaded two processors with 32 spinners.
int LogCrashProcessorsGiven()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_CrashUnderLoad(benchmark::State& state, const TBusyCase& c)
{
    const fs::path dir = mv::bench::TempDir() / "logcrash";
    fs::create_directories(dir);
    const int busy = EnvCount("MV_LOGCRASH_BUSY", 4 * LogCrashProcessorsGiven(), 0);
    const int nice = EnvCount("MV_LOGCRASH_NICE", 10, 0);
    TBusyProcessors load(busy);
    int runs = 0, failures = 0;
    std::string first;
    for (auto _ : state) {
        const std::string why = RunBusyCase(c, dir, nice);
        ++runs;
        if (why.empty()) continue;
        ++failures;
        std::cerr << c.Name << ", run " << runs << ": " << why << "\n";
        if (first.empty()) first = why;
    }
    state.counters["runs"] = runs;
    state.counters["failures"] = failures;
    state.counters["busy"] = busy;
    state.counters["nice"] = nice;
    if (failures > 0)
        state.SkipWithError((std::to_string(failures) + " of " + std::to_string(runs) + " runs: " + first).c_str());
}

const bool registered = [] {
    const int runs = EnvCount("MV_LOGCRASH_RUNS", 25, 1);
    for (const TBusyCase& c : BusyCases())
        benchmark::RegisterBenchmark(("BM_CrashUnderLoad/" + std::string(c.Name)).c_str(),
                                     [&c](benchmark::State& s) { BM_CrashUnderLoad(s, c); })
            ->Iterations(runs)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
