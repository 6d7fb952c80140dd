// The EN complete report of a one-year 10-minute file (52,560 records of the 158 evaluated
// quantities: frequency, unbalance, voltages, THD, flicker and the voltage harmonics 2..50),
// statistics, pictures and the three-page PDF, beside the plain way of the same work: the file
// read by the record reader, each quantity's values into a plain array, its minimum, maximum,
// mean and 95 % value (nth_element) and its weeks beyond the value, a bar picture of the
// harmonics and a curve picture drawn with a bare QPainter, and three A4 pages of the table's
// texts and the pictures written by a bare QPdfWriter. Time and peak memory (the process's high-water mark, reset before each run) of
// each, in the same run.
#include "MvBenchTemp.h"
#include "FileReadOutRecData.h"
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "MvDMLib.h"
#include "RecFileWriter.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace mv;
namespace fs = std::filesystem;
using mv::bench::TPeak;

namespace {

// One benchmark runs the report and the plain computation in turn on the same synthetic file,
// which is written once before the timed loop. Each half has its own block with its own peak and
// start time, so the objects of one are gone before the other is measured. Times are summed and
// later averaged, while for memory the highest peak counts. The library's own time spans both
// halves, so the counters are what tells them apart. The record count is 365 days of 144
// ten-minute intervals.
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
        // Time and status come first, then 11 single quantities and the harmonics. The plain half
        // expects 158 rows without time and status: 11 + 49 orders times 3.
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
        // Stamps lie 600 s apart without a gap; the last, j = 52559, is 31,535,400 s after the
        // start, ten minutes short of a full year.
        for (size_t j = 0; j < CEnYearRecords; ++j) stamps.push_back({CEnYearT0 + static_cast<uint32_t>(j) * 600, 0});
        rectest::TRecFileLayout s;
        s.CtxTime = {CEnYearT0, 0};
        s.Knu = 1;
        s.Ucn = 100;
        rectest::SetENLimits(s);
        // The values are repeatable and lie between 0.5 and 1.499: k = 2, j = 1 gives 120567 %
        // 1000 = 567, so 1.067. The second function sets bit 3 for j = 7, 507, 1007 and so on, and
        // returns 0 otherwise.
        const TBytes bytes = rectest::WriteIntervalFile(
            s, dps, stamps, [](size_t k, size_t j) { return 0.5f + static_cast<float>((k * 7919 + j * 104729) % 1000) / 1000; },
            [](size_t j) { return j % 500 == 7 ? 1u << 3 : 0u; });
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before its path is handed out.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }();
    return fn;
}

void BM_ENReportOfAYear(benchmark::State& state)
{
    // Qt needs its application object before fonts and painters are used, so this comes ahead of
    // both halves.
    bench::OffscreenApp();
    const std::string fn = EnYearFile();
    const fs::path pdf = mv::bench::TempDir() / fmt::format("en-year-{}.PDF", getpid());
    double report = 0, plain = 0, reportMiB = 0, plainMiB = 0;
    int n = 0;
    for (auto _ : state) {
        {
            const TPeak peak;
            const auto t0 = std::chrono::steady_clock::now();
            TDMRepNova f;
            f.FPDFFN = QString::fromStdString(pdf.string());
            if (!f.GeneENCompleteRep(QString::fromStdString(fn)) || !f.PdfWritten()) state.SkipWithError("no report");
            // Taken while f still exists, so its destruction is not part of the report's time.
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
                                mx, usr) ||
                recSize <= 0)
                state.SkipWithError("not read");
            // SkipWithError does not leave the loop body, so a record size of 0 still has to be
            // kept away from this division.
            const size_t recs = recSize > 0 ? stream.size() / size_t(recSize) : 0;
            struct TPlainEnRow {
                uint32_t ID;
                float Min, Max, Mean, P95;
                int WeeksAbove;
            };
            std::vector<TPlainEnRow> rows;
            std::vector<float> v(recs), sorted;
            for (const TTblStrc& d : data) {
                // Only four-byte measured values become rows; the eight-byte time and the status
                // word are left out.
                if (d.Len != 4 || d.SrcID == rectest::CIdTime || d.SrcID == rectest::CIdStatus) continue;
                double sum = 0;
                for (size_t r = 0; r < recs; ++r) {
                    // The value of record r lies at r * recSize + Offs in the byte stream; memcpy
                    // reads it whatever its alignment.
                    std::memcpy(&v[r], stream.data() + r * size_t(recSize) + size_t(d.Offs), 4);
                    sum += v[r];
                }
                // nth_element reorders what it works on, while the weekly count below needs v in
                // time order, hence the copy.
                sorted = v;
                // For 52,560 records the index is 49,932; nth_element puts there the value a full
                // sort would, without ordering the rest.
                const auto at95 = sorted.begin() + std::ptrdiff_t(sorted.size() * 95 / 100);
                std::nth_element(sorted.begin(), at95, sorted.end());
                const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
                TPlainEnRow row{d.SrcID, *lo, *hi, float(sum / double(recs)), *at95, 0};
                // A week is 7 * 144 = 1008 records. The year gives 53 windows, the last holding
                // the remaining 144 records, and min() keeps its end inside v.
                for (size_t w = 0; w * 1008 < recs; ++w) {
                    const auto first = v.begin() + std::ptrdiff_t(w * 1008);
                    const auto last = v.begin() + std::ptrdiff_t(std::min(recs, (w + 1) * 1008));
                    // The comparison adds 1 for a window with at least 51 values above the 95 %
                    // value; 5 % of 1008 is 50.4.
                    row.WeeksAbove += std::count_if(first, last, [&](float x) { return x > row.P95; }) > 50;
                }
                rows.push_back(row);
            }
            QImage bars(1600, 700, QImage::Format_RGB32), curve(1600, 700, QImage::Format_RGB32);
            bars.fill(Qt::white);
            curve.fill(Qt::white);
            {
                QPainter p(&bars);
                // Bars start 9.5 pixels apart and are 7 wide, so the last of 158 ends at 1518.5,
                // inside the 1600 of the picture.
                for (size_t k = 0; k < rows.size(); ++k)
                    p.fillRect(QRectF(20 + 9.5 * double(k), 680 - 600.0 * rows[k].P95, 7, 600.0 * rows[k].P95), Qt::darkBlue);
            }
            {
                QPainter p(&curve);
                std::vector<QPointF> pts(recs);
                for (size_t r = 0; r < recs; ++r) {
                    float x;
                    std::memcpy(&x, stream.data() + r * size_t(recSize) + size_t(data.back().Offs), 4);
                    // The x axis spreads the records over 1560 pixels from 20 on: record 26,280,
                    // the middle of the year, lands at 800.
                    pts[r] = QPointF(20 + 1560.0 * double(r) / double(recs), 680 - 600.0 * x);
                }
                p.drawPolyline(pts.data(), int(pts.size()));
            }
            {
                QPdfWriter w(QString::fromStdString((mv::bench::TempDir() / "plain-en.pdf").string()));
                w.setPageSize(QPageSize(QPageSize::A4));
                w.setResolution(300);
                // Declared after the writer, the painter is destroyed first and so finishes the
                // document while the writer still exists.
                QPainter p(&w);
                p.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
                // Rounded up, so two pages hold all rows: 158 give 79 each, the break comes at k =
                // 79, and the lowest line sits at 150 + 78 * 40 = 3270. The pictures take the
                // third page.
                const int perPage = int((rows.size() + 1) / 2);
                for (size_t k = 0; k < rows.size(); ++k) {
                    if (k == size_t(perPage)) w.newPage();
                    const TPlainEnRow& r = rows[k];
                    p.drawText(100, 150 + int(k % size_t(perPage)) * 40,
                               QString::fromStdString(fmt::format("{:08X}  {:.3f}  {:.3f}  {:.3f}  {:.3f}  {}", r.ID, r.Min,
                                                                  r.Max, r.Mean, r.P95, r.WeeksAbove)));
                }
                w.newPage();
                p.drawImage(QRect(100, 100, 2200, 960), bars);
                p.drawImage(QRect(100, 1200, 2200, 960), curve);
            }
            if (rows.size() != 158) state.SkipWithError(fmt::format("plain rows lost: {} of {}", rows.size(), data.size()).c_str());
            plain += EnSince(t0);
            plainMiB = std::max(plainMiB, peak.MiB());
        }
        ++n;
    }
    fs::remove(pdf);
    state.counters["report_s"] = report / n;
    state.counters["plain_s"] = plain / n;
    // Both sums cover the same n passes, so their ratio equals that of the averages.
    state.counters["report/plain"] = report / plain;
    state.counters["report_MiB"] = reportMiB;
    state.counters["plain_MiB"] = plainMiB;
}
// Each of the 5 repetitions calls the function anew with two passes, so both halves run 10 times;
// the input file is still written only once.
BENCHMARK(BM_ENReportOfAYear)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);

} // namespace
