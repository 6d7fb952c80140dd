// Exporting 1,000,000 samples of 8 channels to a COMTRADE record (ASCII data file) and to a
// CSV table, each against the plain way of the same work in the same run: the same samples
// formatted with fmt row by row (index and microseconds with scaled integers, or the CSV's own
// columns: the row number, the date and time text of the second, the nanoseconds and the values
// with 15 significant digits) and written through one buffer with fwrite into a file of the same
// folder. The CSV reference writes the export's bytes (checked: same_bytes is 1).
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MviClassFileExport.h"

#include <fmt/format.h>

#include <ctime>

using namespace mv;

namespace {

// At 10,240 samples a second the million samples span about 97.7 s. A row is one sample of all 8
// channels, so samples/s counts rows, not single values.
constexpr int32_t CSamples = 1'000'000;
constexpr int32_t CChannels = 8;
constexpr double CRate = 10240;

struct TBenchData {
    std::string Dir;
    std::vector<double> Values; // row-major
    std::vector<int64_t> TS;

    TBenchData()
    {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string of its own. If it
        // fails, Dir stays empty and the vectors stay unfilled; RunExport checks Dir before it
        // touches either.
        std::string tmpl = (mv::bench::TempDir() / "mvbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return;
        Dir = tmpl;
        Values.resize(size_t(CSamples) * CChannels);
        TS.resize(CSamples);
        for (int32_t i = 0; i < CSamples; ++i) {
            // Each stamp is computed from i and not by adding up a step, so the rounding error
            // never grows. The step is 97,656.25 ns: sample 1 lands at +97,656, sample 2 at
            // +195,313 (195,312.5 rounded away from zero) and sample 10,240 exactly one second
            // after the start.
            TS[size_t(i)] = 1'700'000'000LL * 1'000'000'000LL + std::llround(i * 1e9 / CRate);
            // The values swing between 10 and 390 and so stay inside the 0 to 400 scale that Bind
            // reports. Each channel is shifted by 0.7 rad against the one before it, so the
            // columns differ.
            const double w = 2 * M_PI * 50 * i / CRate;
            for (int32_t c = 0; c < CChannels; ++c)
                Values[size_t(i) * CChannels + size_t(c)] = 200 + 190 * std::sin(w + 0.7 * c);
        }
    }
    ~TBenchData()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
    }
};

const TBenchData& Data()
{
    // Built on the first call and shared by both benchmarks, so the samples are made once and
    // outside the timed part. The folder goes when the static is destroyed at program exit.
    static const TBenchData data;
    return data;
}

void Bind(TFileExport& fe, const TBenchData& d)
{
    fe.FOnScaleInfo = [](TFileExport*, int32_t idx) {
        return TExportScale{"u" + std::to_string(idx), "U" + std::to_string(idx), "V", 0, 400, valule, phL1};
    };
    // The lambda keeps a reference to d, so the data must outlive fe; the static in Data() does.
    // Row idx starts at idx * 8 in Values, and vv must already hold at least 8 elements, as they
    // are set by index.
    fe.FOnExportRow = [&d](TFileExport*, int32_t idx, int8_t, const TExportChnSet&, uint32_t&, int64_t& ts,
                           std::vector<double>& vv) {
        ts = d.TS[size_t(idx)];
        const double* row = &d.Values[size_t(idx) * CChannels];
        for (int32_t c = 0; c < CChannels; ++c) vv[size_t(c)] = row[c];
    };
    fe.FValCnt = CSamples;
    fe.FChnCnt = CChannels;
    fe.FChnSet = TExportChnSet::Range(0, CChannels - 1);
    fe.FSampleRate = CRate;
}

std::string Slurp(const std::string& fn)
{
    std::string s;
    std::FILE* f = std::fopen(fn.c_str(), "rb");
    if (!f) return s;
    // Sized for the whole file first, then cut to what fread delivered, so a short read leaves no
    // zero bytes at the end. A file that can't be opened gives an empty string.
    s.resize(std::filesystem::file_size(fn));
    s.resize(std::fread(s.data(), 1, s.size(), f));
    std::fclose(f);
    return s;
}

// The reference: the same samples formatted plainly and written through a buffer.
double PlainWriteSec(const std::string& fn, const TBenchData& d, TExportFormat form, char deci)
{
    // The clock runs from before the open until after the close, so creating the file and flushing
    // it count, as they do inside DataToFile on the other side.
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(fn.c_str(), "wb");
    if (!f) return 0;
    fmt::memory_buffer buf;
    // Only the CSV has a header row: ID;Time;NS;u0 up to u7, the same unit names that Bind gives
    // the export.
    if (form != expComtrade) {
        fmt::format_to(std::back_inserter(buf), "ID;Time;NS");
        for (int32_t c = 0; c < CChannels; ++c) fmt::format_to(std::back_inserter(buf), ";u{}", c);
        buf.append(std::string_view("\r\n"));
    }
    // No stamp here has second -1, so the first row always makes the text. The samples touch 98
    // different seconds, so gmtime_r runs 98 times instead of a million.
    time_t dateSecs = -1;
    char date[32] = {};
    size_t dateLen = 0;
    for (int32_t i = 0; i < CSamples; ++i) {
        const double* row = &d.Values[size_t(i) * CChannels];
        const int64_t ts = d.TS[size_t(i)];
        if (form == expComtrade) {
            // Sample numbers start at 1 here, while the CSV rows start at 0. The time is in whole
            // microseconds since the first sample, cut and not rounded: 97,656 ns gives 97.
            fmt::format_to(std::back_inserter(buf), "{},{}", i + 1, (ts - d.TS[0]) / 1000);
            // The 0 to 400 scale is mapped to 0 to 32767. The first value of channel 0 is 200,
            // which gives 16383.5 and is written as 16384.
            for (int32_t c = 0; c < CChannels; ++c)
                fmt::format_to(std::back_inserter(buf), ",{}", std::lround(row[c] / 400.0 * 32767));
        } else {
            // the date and time text made once a second, as any plain writer would keep it
            const time_t secs = time_t(ts / 1'000'000'000);
            if (secs != dateSecs) {
                std::tm tm{};
                gmtime_r(&secs, &tm);
                // format_to_n writes no terminating zero, so the length is kept beside the text.
                // It is 19 characters here, well inside the 32.
                dateLen = size_t(fmt::format_to_n(date, sizeof(date), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}",
                                                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                                  tm.tm_min, tm.tm_sec)
                                     .size);
                dateSecs = secs;
            }
            fmt::format_to(std::back_inserter(buf), "{};", i);
            buf.append(std::string_view(date, dateLen));
            // The nanoseconds within the second, without leading zeros: sample 1 gives 97656.
            fmt::format_to(std::back_inserter(buf), ";{}", ts % 1'000'000'000);
            for (int32_t c = 0; c < CChannels; ++c) {
                char num[32];
                const auto r = fmt::format_to_n(num, sizeof(num), "{:.15g}", row[c]);
                // Only the characters written are looked at, up to r.out. Swapping the point
                // afterwards keeps fmt's digits and needs no locale.
                for (char* p = num; p != r.out; ++p)
                    if (*p == '.') *p = deci;
                buf.push_back(';');
                buf.append(num, r.out);
            }
        }
        buf.append(std::string_view("\r\n"));
        // Tested after a whole row, so the buffer passes 1 MiB by less than a row before it is
        // written. clear keeps the memory, so later rounds fill it without growing it again.
        if (buf.size() > (1u << 20)) {
            std::fwrite(buf.data(), 1, buf.size(), f);
            buf.clear();
        }
    }
    // The rows since the last full buffer are still in memory and would be lost without this
    // write.
    std::fwrite(buf.data(), 1, buf.size(), f);
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RunExport(benchmark::State& state, TExportFormat form, const char* ext)
{
    const TBenchData& d = Data();
    if (d.Dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The export gets the .DAT name in both cases, but the result is read back under ext. The CSV
    // case therefore relies on the export changing the extension itself.
    const std::string name = d.Dir + "/export.DAT";
    const std::string out = d.Dir + "/export" + ext;
    double exportSec = 0, plainSec = 0;
    size_t bytes = 0, plainBytes = 0;
    bool same = false;
    for (auto _ : state) {
        TFileExport fe;
        Bind(fe, d);
        fe.SetExportForm(form);
        fe.FFileName = name;
        // A clock of its own around DataToFile alone: the counters leave out creating and binding
        // the object, which the benchmark's own time includes.
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = fe.DataToFile(0);
        exportSec += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError(("export failed: " + fe.FErrMsg).c_str());
            return;
        }
        // Reading back, the plain write and the comparison stay out of the benchmark's time. The
        // plain write takes its decimal character from fe, since another one would make the bytes
        // differ.
        state.PauseTiming();
        const std::string exported = Slurp(out);
        bytes = exported.size();
        plainSec += PlainWriteSec(d.Dir + "/plain" + ext, d, form, fe.DeciSepa());
        const std::string plain = Slurp(d.Dir + "/plain" + ext);
        plainBytes = plain.size();
        same = plain == exported;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    // The seconds are sums over all iterations, hence the factor n. bytes and same come from the
    // last iteration only.
    state.counters["samples/s"] = double(CSamples) * n / exportSec;
    state.counters["MB/s"] = double(bytes) * n / exportSec / 1e6;
    state.counters["plain_samples/s"] = double(CSamples) * n / plainSec;
    // With 2 s for the export and 1 s for the plain write this is 0.5; above 1 the export is the
    // faster one.
    state.counters["ratio"] = plainSec / exportSec; // export speed as a share of the plain write
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["plain_file_MB"] = double(plainBytes) / 1e6;
    state.counters["same_bytes"] = same ? 1 : 0;
}

void BM_ExportComtrade(benchmark::State& state) { RunExport(state, expComtrade, ".DAT"); }
void BM_ExportCSV(benchmark::State& state) { RunExport(state, expCSV, ".CSV"); }

BENCHMARK(BM_ExportComtrade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
