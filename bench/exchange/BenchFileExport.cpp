// Exporting 1,000,000 samples of 8 channels to a COMTRADE record (ASCII data file) and to a
// CSV table, each against the plain way of the same work in the same run, written through one
// buffer with fwrite into files of the same folder:
// - COMTRADE: a pass over the samples for each channel's lowest and highest value, the declared
//   ranges widened to them (two channels are declared narrower than their values) and the factors
//   a and b taken from the widened ranges as the configuration file states them, the header and
//   configuration files made with fmt, and the data lines with the sample number and time padded
//   to eight digits and each value's code round((value - b) / a);
// - CSV: the row number, the date and time text of the second, the nanoseconds and the values
//   with 15 significant digits.
// Both references write the export's bytes: same_bytes is 1 when every file of the reference
// (COMTRADE: .HDR, .CFG and .DAT) equals the export's.
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MvGlobalInfo.h"
#include "MviClassFileExport.h"

#include <fmt/format.h>

#include <ctime>

using namespace mv;

namespace {

constexpr int32_t CSamples = 1'000'000;
constexpr int32_t CChannels = 8;
constexpr double CRate = 10240;
// The declared range of each channel; the last two are narrower than their values (10..390), so
// the export widens them.
constexpr float CDeclaredMin = 0;
float DeclaredMax(int32_t c) { return c < CChannels - 2 ? 400.0f : 300.0f; }
constexpr const char* CStation = "Station 1";
constexpr const char* CPlant = "Plant";
constexpr const char* CField = "Feeder 2";

struct TBenchData {
    std::string Dir;
    std::vector<double> Values; // row-major
    std::vector<int64_t> TS;

    TBenchData()
    {
        std::string tmpl = (mv::bench::TempDir() / "mvbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return;
        Dir = tmpl;
        Values.resize(size_t(CSamples) * CChannels);
        TS.resize(CSamples);
        for (int32_t i = 0; i < CSamples; ++i) {
            TS[size_t(i)] = 1'700'000'000LL * 1'000'000'000LL + std::llround(i * 1e9 / CRate);
            const double w = 2 * M_PI * 50 * i / CRate;
            for (int32_t c = 0; c < CChannels; ++c)
                Values[size_t(i) * CChannels + size_t(c)] = 200 + 190 * std::sin(w + 0.7 * c);
        }
    }
    ~TBenchData()
    {
        std::error_code ec;
        if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
    }
};

const TBenchData& Data()
{
    static const TBenchData data;
    return data;
}

void Bind(TFileExport& fe, const TBenchData& d)
{
    fe.FOnScaleInfo = [](TFileExport*, int32_t idx) {
        return TExportScale{"u" + std::to_string(idx), "U" + std::to_string(idx), "V", CDeclaredMin, DeclaredMax(idx),
                            valule, phL1};
    };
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
    fe.FStatID = CStation;
    fe.FPlant = CPlant;
    fe.FField = CField;
}

std::string Slurp(const std::string& fn)
{
    std::string s;
    std::FILE* f = std::fopen(fn.c_str(), "rb");
    if (!f) return s;
    s.resize(std::filesystem::file_size(fn));
    s.resize(std::fread(s.data(), 1, s.size(), f));
    std::fclose(f);
    return s;
}

// Writes buf to the file and empties it once it holds a megabyte (at the end: whatever it holds).
void PlainFlush(std::FILE* f, fmt::memory_buffer& buf, bool last)
{
    if (!last && buf.size() <= (1u << 20)) return;
    std::fwrite(buf.data(), 1, buf.size(), f);
    buf.clear();
}

void PlainWriteFile(const std::string& fn, std::string_view bytes)
{
    std::FILE* f = std::fopen(fn.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The COMTRADE reference: ranges, factors, header, configuration and data the plain way; base is
// the file name without its extension.
double PlainComtradeSec(const std::string& base, const TBenchData& d)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen((base + ".DAT").c_str(), "wb");
    if (!f) return 0;
    // Each channel's range widened to its values; a and b as the configuration states them.
    double a[CChannels], b[CChannels];
    {
        double lo[CChannels], hi[CChannels];
        std::fill(lo, lo + CChannels, HUGE_VAL);
        std::fill(hi, hi + CChannels, -HUGE_VAL);
        for (int32_t i = 0; i < CSamples; ++i) {
            const double* row = &d.Values[size_t(i) * CChannels];
            for (int32_t c = 0; c < CChannels; ++c)
                if (std::isfinite(row[c])) lo[c] = std::min(lo[c], row[c]), hi[c] = std::max(hi[c], row[c]);
        }
        for (int32_t c = 0; c < CChannels; ++c) {
            const double dmin = CDeclaredMin, dmax = DeclaredMax(c);
            const double min = lo[c] <= hi[c] ? std::min(dmin, lo[c]) : dmin;
            const double max = lo[c] <= hi[c] ? std::max(dmax, hi[c]) : dmax;
            // the range as a 32-bit float, rounded up where the values widened it
            float r = float(std::max(1.0, max - min));
            if ((min != dmin || max != dmax) && double(r) < max - min) r = std::nextafter(r, HUGE_VALF);
            a[c] = std::clamp(double(r) / 65535.0, -1e12, 1e12);
            b[c] = std::clamp(min, -1e12, 1e12);
        }
    }
    fmt::memory_buffer buf;
    auto out = std::back_inserter(buf);
    fmt::format_to(out, "USER INFORMATION: \r\n{} - {}", FGlobal.AppNam, FGlobal.ProgInfo);
    PlainWriteFile(base + ".HDR", std::string_view(buf.data(), buf.size()));
    buf.clear();
    fmt::format_to(out, "{} {} {},{},1999\r\n{},{}A,0D\r\n", CStation, CPlant, CField, CStation, CChannels, CChannels);
    for (int32_t c = 0; c < CChannels; ++c)
        fmt::format_to(out, "{},U{},A,5,V,{:.15g},{:.15g},0,-99999,99999,1,1,P\r\n", c + 1, c, a[c], b[c]);
    const auto stamp = [](int64_t ts) {
        const time_t secs = time_t(ts / 1'000'000'000);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        return fmt::format("{:02}/{:02}/{:04},{:02}:{:02}:{:02}.{:06}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                           tm.tm_hour, tm.tm_min, tm.tm_sec, ts % 1'000'000'000 / 1000);
    };
    fmt::format_to(out, "50\r\n1\r\n{:.15g},{}\r\n{}\r\n{}\r\nASCII\r\n1.0\r\n", CRate, CSamples, stamp(d.TS[0]),
                   stamp(d.TS[0]));
    PlainWriteFile(base + ".CFG", std::string_view(buf.data(), buf.size()));
    buf.clear();
    for (int32_t i = 0; i < CSamples; ++i) {
        const double* row = &d.Values[size_t(i) * CChannels];
        fmt::format_to(out, "{:08},{:08}", i + 1, std::llround(double(i) * 1.0e6 / CRate));
        for (int32_t c = 0; c < CChannels; ++c) {
            // no number: the missing mark 99999; any other code stays below it
            const double q = std::nearbyint((row[c] - b[c]) / a[c]);
            const int64_t code = std::isnan(q) ? 99999 : int64_t(std::clamp(q, -99999.0, 99998.0));
            fmt::format_to(out, ",{}", code);
        }
        buf.append(std::string_view("\r\n"));
        PlainFlush(f, buf, false);
    }
    buf.append(std::string_view("\x1a\r\n"));
    PlainFlush(f, buf, true);
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The CSV reference: the same samples formatted plainly and written through a buffer.
double PlainCsvSec(const std::string& fn, const TBenchData& d, char deci)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(fn.c_str(), "wb");
    if (!f) return 0;
    fmt::memory_buffer buf;
    fmt::format_to(std::back_inserter(buf), "ID;Time;NS");
    for (int32_t c = 0; c < CChannels; ++c) fmt::format_to(std::back_inserter(buf), ";u{}", c);
    buf.append(std::string_view("\r\n"));
    time_t dateSecs = -1;
    char date[32] = {};
    size_t dateLen = 0;
    for (int32_t i = 0; i < CSamples; ++i) {
        const double* row = &d.Values[size_t(i) * CChannels];
        const int64_t ts = d.TS[size_t(i)];
        // the date and time text made once a second, as any plain writer would keep it
        const time_t secs = time_t(ts / 1'000'000'000);
        if (secs != dateSecs) {
            std::tm tm{};
            gmtime_r(&secs, &tm);
            dateLen = size_t(fmt::format_to_n(date, sizeof(date), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}",
                                              tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                              tm.tm_sec)
                                 .size);
            dateSecs = secs;
        }
        fmt::format_to(std::back_inserter(buf), "{};", i);
        buf.append(std::string_view(date, dateLen));
        fmt::format_to(std::back_inserter(buf), ";{}", ts % 1'000'000'000);
        for (int32_t c = 0; c < CChannels; ++c) {
            char num[32];
            const auto r = fmt::format_to_n(num, sizeof(num), "{:.15g}", row[c]);
            for (char* p = num; p != r.out; ++p)
                if (*p == '.') *p = deci;
            buf.push_back(';');
            buf.append(num, r.out);
        }
        buf.append(std::string_view("\r\n"));
        PlainFlush(f, buf, false);
    }
    PlainFlush(f, buf, true);
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RunExport(benchmark::State& state, TExportFormat form)
{
    const TBenchData& d = Data();
    if (d.Dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const bool comtrade = form == expComtrade;
    // The files both sides write; the first is the one measured in MB.
    const std::vector<std::string> exts = comtrade ? std::vector<std::string>{".DAT", ".CFG", ".HDR"}
                                                   : std::vector<std::string>{".CSV"};
    double exportSec = 0, plainSec = 0;
    size_t bytes = 0, plainBytes = 0, allBytes = 0, plainAllBytes = 0;
    bool same = true;
    for (auto _ : state) {
        TFileExport fe;
        Bind(fe, d);
        fe.SetExportForm(form);
        fe.FFileName = d.Dir + "/export.DAT";
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = fe.DataToFile(0);
        exportSec += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError(("export failed: " + fe.FErrMsg).c_str());
            return;
        }
        state.PauseTiming();
        plainSec += comtrade ? PlainComtradeSec(d.Dir + "/plain", d)
                             : PlainCsvSec(d.Dir + "/plain.CSV", d, fe.DeciSepa());
        allBytes = plainAllBytes = 0;
        for (size_t k = 0; k < exts.size(); ++k) {
            const std::string exported = Slurp(d.Dir + "/export" + exts[k]);
            const std::string plain = Slurp(d.Dir + "/plain" + exts[k]);
            if (k == 0) bytes = exported.size(), plainBytes = plain.size();
            allBytes += exported.size();
            plainAllBytes += plain.size();
            same = same && plain == exported;
        }
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["samples/s"] = double(CSamples) * n / exportSec;
    state.counters["MB/s"] = double(bytes) * n / exportSec / 1e6;
    state.counters["plain_samples/s"] = double(CSamples) * n / plainSec;
    state.counters["ratio"] = plainSec / exportSec; // export speed as a share of the plain write
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["plain_file_MB"] = double(plainBytes) / 1e6;
    state.counters["all_bytes"] = double(allBytes);
    state.counters["plain_all_bytes"] = double(plainAllBytes);
    state.counters["same_bytes"] = same ? 1 : 0;
}

void BM_ExportComtrade(benchmark::State& state) { RunExport(state, expComtrade); }
void BM_ExportCSV(benchmark::State& state) { RunExport(state, expCSV); }

BENCHMARK(BM_ExportComtrade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
