// The INSERT text of 100,000 interval records (time stamp pair, status and 40 values each)
// through the dialect object's row builders, against the same numbers written by fmt alone.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <string>
#include <vector>

#include "MvTimeProgs.h"
#include "SQLunit.h"

using namespace mv;

namespace {

constexpr size_t CRows = 100000;
constexpr size_t CValues = 40;

// One interval record; both builders read the same records, so they write the same numbers.
struct TIntervalRec {
    TMvTimeStamp TS;
    uint32_t Status;
    float Val[CValues];
};

// Built on the first call and kept for the whole run, so later calls return the same vector
// without building it again.
const std::vector<TIntervalRec>& Records()
{
    static const std::vector<TIntervalRec> recs = [] {
        std::vector<TIntervalRec> r(CRows);
        for (size_t i = 0; i < CRows; ++i) {
            // Stamps are in nanoseconds, 600 s apart: row 0 is at 1700000000 s, row 1 at
            // 1700000600 s. The second stamp of the pair lies one hour behind.
            const int64_t loc = 1700000000LL * CNanoPerSec + static_cast<int64_t>(i) * 600 * CNanoPerSec;
            r[i].TS = {loc, loc - 3600 * CNanoPerSec};
            r[i].Status = static_cast<uint32_t>(i & 7);
            // The remainder keeps values between 230 and 257 (999 / 37 = 27); row 1, k 2 gives 33
            // / 37, about 230.89.
            for (size_t k = 0; k < CValues; ++k) r[i].Val[k] = 230.0f + static_cast<float>((i * 7 + k * 13) % 1000) / 37.0f;
        }
        return r;
    }();
    return recs;
}

std::string BuildInsert(const TSQLMySQL& d)
{
    const auto& recs = Records();
    std::string s = fmt::sprintf(std::string(CInsDumpHead), "p0001_1_7") + d.LineSepa();
    // Takes 51.2 MB at once, so appending rows does not keep moving the text; longer text still
    // fits by growing.
    s.reserve(CRows * 512);
    for (size_t i = 0; i < recs.size(); ++i) {
        const TIntervalRec& r = recs[i];
        s += d.LineStart();
        s += d.GetTblSequence("p0001_1_7");
        s += d.MvTStoStrVari(r.TS);
        s += d.FieldSepa();
        s += std::to_string(r.Status);
        for (float v : r.Val) {
            // The status stands before the values, so each value brings its own separator and none
            // trails.
            s += d.FieldSepa();
            s += TSQLMySQL::SglToPasStr(v);
        }
        // True just for the last row, index 99999, which the dialect may end differently from the
        // rest.
        s += d.LineStop(i + 1 == recs.size());
        s += d.LineSepa();
    }
    return s;
}

// Reference: the same values, fmt's shortest form, no dialect calls, no clamping.
std::string BuildPlain()
{
    const auto& recs = Records();
    fmt::memory_buffer b;
    b.reserve(CRows * 512);
    for (const auto& r : recs) {
        // The local stamp is cut to whole seconds, the UTC one stays in nanoseconds: row 0 starts
        // (0,'1700000000',1699996400000000000,0.
        fmt::format_to(std::back_inserter(b), "(0,'{}',{},{}", r.TS.TSLoc / CNanoPerSec, r.TS.TSUTC, r.Status);
        for (float v : r.Val) fmt::format_to(std::back_inserter(b), ",{}", static_cast<double>(v));
        fmt::format_to(std::back_inserter(b), "),\n");
    }
    return fmt::to_string(b);
}

void BM_SQLInsertText100k(benchmark::State& state)
{
    TSQLMySQL d;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string s = BuildInsert(d);
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    // The library multiplies this by the iterations and divides by the time, so one text's row
    // count is given here.
    state.counters["rows/s"] = benchmark::Counter(double(CRows), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_PlainFmtText100k(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        std::string s = BuildPlain();
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["rows/s"] = benchmark::Counter(double(CRows), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

BENCHMARK(BM_SQLInsertText100k)->Unit(benchmark::kMillisecond)->MinTime(2.5);
BENCHMARK(BM_PlainFmtText100k)->Unit(benchmark::kMillisecond)->MinTime(2.5);
