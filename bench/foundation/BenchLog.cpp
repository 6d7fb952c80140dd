// The program log written from one and from four threads at once, against the same lines
// written with plain fwrite under one lock into one file, each stamped with its local time of day
// as it is made (no code page or roll-over).
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "UnitLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
int64_t gRawZoneMs = 0;  // the local zone's offset, looked up once

// "hh:nn:ss:zzz" of the local time now.
void RawStamp(char* out)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count() + gRawZoneMs;
    const auto ms = static_cast<unsigned>(((now % 86400000) + 86400000) % 86400000);
    const unsigned parts[4] = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
    char* p = out;
    for (int i = 0; i < 3; ++i) {
        *p++ = char('0' + parts[i] / 10);
        *p++ = char('0' + parts[i] % 10);
        *p++ = ':';
    }
    *p++ = char('0' + parts[3] / 100);
    *p++ = char('0' + parts[3] / 10 % 10);
    *p = char('0' + parts[3] % 10);
}

// Reference: a line made and stamped in the writing thread, then a locked buffered write of it.
void BM_RawLockedFwrite(benchmark::State& state)
{
    std::string line;
    for (auto _ : state) {
        line.assign(12, '0');
        line += ": ***";
        line += kText;
        line += "\r\n";
        RawStamp(line.data());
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
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        gRawZoneMs = int64_t(local.tm_gmtoff) * 1000;
    })
    ->Teardown([](const benchmark::State&) {
    std::lock_guard lock(gRawMutex);
    if (gRaw) std::fclose(gRaw);
    gRaw = nullptr;
});

} // namespace
