// The program log written from one and from four threads at once, against the same lines
// written with plain fwrite under one lock into one file (no time stamp, code page or roll-over).
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "UnitLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

using namespace mv;
namespace fs = std::filesystem;

namespace {

const std::string kText = "Station A1: 10 min values stored, 1024 rows, 0 errors";

struct TLogFolder {
    TLogFolder()
    {
        std::string tmpl = (mv::bench::TempDir() / "logXXXXXX").string();
        dir = mkdtemp(tmpl.data()) ? tmpl : mv::bench::TempDir().string();
        FGlobal.LogFile = true;
        FGlobal.AppNam = "BenchLog";
        FSubDir[sdLog] = dir.string() + "/";
        NameLogFilesForDay(NowUTC());
    }
    ~TLogFolder()
    {
        CloseProgramLog();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Old files go, so a long run does not fill the disk.
    void Clear()
    {
        CloseProgramLog();
        FGlobal.Destroyed = false;
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    }
    fs::path dir;
};

TLogFolder& Folder()
{
    static TLogFolder f;
    return f;
}

void BM_WriteLogFile(benchmark::State& state)
{
    for (auto _ : state) WriteLogFile(kText);
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteLogFile)->Threads(1)->Threads(4)->UseRealTime()->Setup([](const benchmark::State&) {
    Folder().Clear();
});

std::mutex gRawMutex;
std::FILE* gRaw = nullptr;

// Reference: the bare cost of a locked buffered write of a line of the same length.
void BM_RawLockedFwrite(benchmark::State& state)
{
    const std::string line = "12:00:00:000: ***" + kText + "\r\n";
    for (auto _ : state) {
        std::lock_guard lock(gRawMutex);
        if (gRaw) std::fwrite(line.data(), 1, line.size(), gRaw);
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawLockedFwrite)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Setup([](const benchmark::State&) {
        Folder().Clear();
        gRaw = std::fopen((Folder().dir / "raw.txt").c_str(), "wb");
    })
    ->Teardown([](const benchmark::State&) {
    std::lock_guard lock(gRawMutex);
    if (gRaw) std::fclose(gRaw);
    gRaw = nullptr;
});

} // namespace
