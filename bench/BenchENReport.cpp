// The EN complete report of a one-year 10-minute file (52,560 records of the 158 evaluated
// quantities: frequency, unbalance, voltages, THD, flicker and the voltage harmonics 2..50),
// statistics, pictures and the three-page PDF, beside reading the same file with the record
// reader alone. Time and peak memory (the process's high-water mark, reset before each run) of
// each, in the same run.
#include "MvBenchTemp.h"
#include "FileReadOutRecData.h"
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "MvDMLib.h"
#include "RecFileWriter.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace mv;
namespace fs = std::filesystem;
using mv::bench::TPeak;

namespace {

constexpr size_t CEnYearRecords = 52560;
constexpr uint32_t CEnYearT0 = 1672531200;  // 2023-01-01

double EnSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const std::string& EnYearFile()
{
    static const std::string fn = [] {
        const fs::path p = mv::bench::TempDir() / fmt::format("10min-12345678-{}-001.log", getpid());
        std::vector<rectest::TDp> dps = {{rectest::CIdTime, 8, "TIME"}, {rectest::CIdStatus, 4, "STATUS"}};
        for (uint32_t id : {0x02020000u, 0x02021C00u, 0x02020100u, 0x02020200u, 0x02020300u, 0x02021E00u, 0x02021F00u,
                            0x02022000u, 0x02230000u, 0x02230100u, 0x02230200u})
            dps.push_back({id, 4, fmt::format("q{:08X}", id)});
        std::vector<uint32_t> orders;
        for (uint32_t h = 2; h <= 50; ++h) orders.push_back(h);
        const auto hrm = rectest::NovaHarmonicPoints(orders, false, false);
        dps.insert(dps.end(), hrm.begin(), hrm.end());
        std::vector<tmStamp_t> stamps;
        stamps.reserve(CEnYearRecords);
        for (size_t j = 0; j < CEnYearRecords; ++j) stamps.push_back({CEnYearT0 + static_cast<uint32_t>(j) * 600, 0});
        rectest::TRecFileLayout s;
        s.CtxTime = {CEnYearT0, 0};
        s.Knu = 1;
        s.Ucn = 100;
        rectest::SetENLimits(s);
        const TBytes bytes = rectest::WriteIntervalFile(
            s, dps, stamps, [](size_t k, size_t j) { return 0.5f + static_cast<float>((k * 7919 + j * 104729) % 1000) / 1000; },
            [](size_t j) { return j % 500 == 7 ? 1u << 3 : 0u; });
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }();
    return fn;
}

void BM_ENReportOfAYear(benchmark::State& state)
{
    bench::OffscreenApp();
    const std::string fn = EnYearFile();
    const fs::path pdf = mv::bench::TempDir() / fmt::format("en-year-{}.PDF", getpid());
    double report = 0, reader = 0, reportMiB = 0, readerMiB = 0;
    int n = 0;
    for (auto _ : state) {
        {
            const TPeak peak;
            const auto t0 = std::chrono::steady_clock::now();
            TDMRepNova f;
            f.FPDFFN = QString::fromStdString(pdf.string());
            if (!f.GeneENCompleteRep(QString::fromStdString(fn)) || !f.PdfWritten()) state.SkipWithError("no report");
            report += EnSince(t0);
            reportMiB = std::max(reportMiB, peak.MiB());
        }
        {
            const TPeak peak;
            const auto t0 = std::chrono::steady_clock::now();
            TBytes stream;
            std::vector<TTblStrc> data;
            std::vector<TVecIdxStruct> groups;
            std::vector<std::string> doubles;
            int32_t recSize = 0;
            uint32_t rate = 0;
            mv_context_t ctx{};
            time_tz_t tz{};
            int64_t mn = 0, mx = 0;
            envMan_usrDat_t usr{};
            if (!AnalyseRecData(fn, mv_10m_1, stream, data, groups, doubles, TGetNovaPtr{}, recSize, rate, ctx, tz, mn,
                                mx, usr))
                state.SkipWithError("not read");
            benchmark::DoNotOptimize(stream.data());
            reader += EnSince(t0);
            readerMiB = std::max(readerMiB, peak.MiB());
        }
        ++n;
    }
    fs::remove(pdf);
    state.counters["report_s"] = report / n;
    state.counters["reader_s"] = reader / n;
    state.counters["report/reader"] = report / reader;
    state.counters["report_MiB"] = reportMiB;
    state.counters["reader_MiB"] = readerMiB;
}
BENCHMARK(BM_ENReportOfAYear)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
