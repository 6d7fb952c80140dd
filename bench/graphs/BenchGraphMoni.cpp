// The monitoring detail graphs beside a bare QPainter in the same run: a year of 15-minute slots
// of six powers loaded (accumulated, averaged, statistics and duration curves), against the same
// slots filled, averaged, summed up and sorted into duration curves in plain arrays, and drawn as
// step curves, against the same step curves drawn with a bare QPainter; and a year of 10-minute
// harmonic powers (52,560 records x 50 orders) painted as a heat map, against the same cells
// filled with a bare QPainter.
#include "MvBenchRun.h"
#include "MvBenchQt.h"
#include "MvBenchTexts.h"
#include "MvCanvas.h"
#include "MviGraphMoniHrmPwrHeat.h"
#include "MviGraphMoniPower.h"
#include "MvUiMisc.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace mv;

namespace {

constexpr int CMoniW = 1400, CMoniH = 900;
constexpr int64_t CMoniSec = 1000000000;
const TDateTime CMoniStart = EncodeDate(2025, 1, 1);

double MoniLoad(int j)
{
    const double h = (j % 96) / 4.0;
    return 120e3 + 60e3 * std::exp(-std::pow((h - 11) / 3.5, 2)) + 20e3 * std::sin(j * 0.0002) + (j % 13) * 300.0;
}

// A power graph with a year of slots, two values a slot, prepared for the detail display.
void LoadPowerYear(TMviGraphPower& g)
{
    g.SetTime(CMoniStart, CMoniStart + 365);
    TPowerSet all;
    for (TPower pw : TRange<TPower>{pwActive, pwApparent}) all.Include(pw);
    TUInt16BitSet opt;
    opt.Include(5);
    g.SetPowerSet(all, opt, true, true);
    g.ResetLoadFlow(TPowerVals{}, TPowerVals{});
    const int64_t t0 = g.GetTSStart();
    for (int j = 0; j < g.LstCount(); ++j) {
        const double p = MoniLoad(j);
        const TPowerVals v{p, p * 0.98, p * 0.3, p * 0.29, p * 0.05, p * 1.05};
        g.AddVals(t0 + j * 900 * CMoniSec, v);
        g.AddVals(t0 + j * 900 * CMoniSec + 450 * CMoniSec, v);
    }
    g.PrepareStation(true);
}

void BM_PowerYear_Load(benchmark::State& st)
{
    bench::OffscreenApp();
    for (auto _ : st) {
        TMviGraphPower g;
        LoadPowerYear(g);
        benchmark::DoNotOptimize(g.FStatistVals);
    }
    st.SetItemsProcessed(st.iterations() * 365 * 96 * 6);
}
BENCHMARK(BM_PowerYear_Load)->Unit(benchmark::kMillisecond);

// Reference: the same slots in plain arrays: two values a slot summed and averaged, each power's
// minimum, maximum and mean, and its duration curve (the slots sorted, highest first).
void BM_PowerYear_PlainLoad(benchmark::State& st)
{
    constexpr size_t CSlots = 365 * 96;
    for (auto _ : st) {
        std::array<std::vector<double>, 6> sum, dur;
        std::vector<int> cnt(CSlots);
        for (auto& s : sum) s.assign(CSlots, 0.0);
        for (size_t j = 0; j < CSlots; ++j) {
            const double p = MoniLoad(int(j));
            const double v[6] = {p, p * 0.98, p * 0.3, p * 0.29, p * 0.05, p * 1.05};
            for (int half = 0; half < 2; ++half) {
                for (size_t k = 0; k < 6; ++k) sum[k][j] += v[k];
                ++cnt[j];
            }
        }
        std::array<double, 18> stats{};
        for (size_t k = 0; k < 6; ++k) {
            double lo = HUGE_VAL, hi = -HUGE_VAL, all = 0;
            for (size_t j = 0; j < CSlots; ++j) {
                const double a = sum[k][j] / cnt[j];
                sum[k][j] = a;
                lo = std::min(lo, a);
                hi = std::max(hi, a);
                all += a;
            }
            stats[k * 3] = lo, stats[k * 3 + 1] = hi, stats[k * 3 + 2] = all / CSlots;
            dur[k] = sum[k];
            std::sort(dur[k].begin(), dur[k].end(), std::greater<>());
        }
        benchmark::DoNotOptimize(stats);
        benchmark::DoNotOptimize(dur[0].data());
    }
    st.SetItemsProcessed(st.iterations() * 365 * 96 * 6);
}
BENCHMARK(BM_PowerYear_PlainLoad)->Unit(benchmark::kMillisecond);

void BM_PowerYear_Draw(benchmark::State& st)
{
    bench::OffscreenApp();
    TMviGraphPower g;
    g.setGeometry(0, 0, CMoniW, CMoniH);
    LoadPowerYear(g);
    QImage img(CMoniW, CMoniH, QImage::Format_RGB32);
    for (auto _ : st) {
        TMvCanvas can(&img);
        benchmark::DoNotOptimize(g.ZeichneBild(can, QRect(0, 0, CMoniW, CMoniH), false));
    }
    st.SetItemsProcessed(st.iterations() * g.LstCount() * 6);
}
BENCHMARK(BM_PowerYear_Draw)->Unit(benchmark::kMillisecond);

// The same six step curves (the slots and the duration curve per band) and the graph's texts
// with a bare QPainter.
void BM_PowerYear_BareQPainter(benchmark::State& st)
{
    bench::OffscreenApp();
    TMviGraphPower g;
    g.setGeometry(0, 0, CMoniW, CMoniH);
    LoadPowerYear(g);
    const auto texts = bench::PictureTexts(QSize(CMoniW, CMoniH), [&g](QPaintDevice& d) {
        TMvCanvas can(&d);
        g.ZeichneBild(can, QRect(0, 0, CMoniW, CMoniH), false);
    });
    const int n = g.LstCount(), left = 150, width = CMoniW - 170, bandH = (CMoniH - 80) / 6;
    QImage img(CMoniW, CMoniH, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter p(&img);
        p.fillRect(img.rect(), Qt::white);
        for (int k = 0; k < 6; ++k) {
            const double lo = g.FMinVals[size_t(k)], hi = g.FMaxVals[size_t(k)];
            const int bottom = 40 + (k + 1) * bandH;
            const auto y = [&](double v) { return bottom - int(std::lround((v - lo) / (hi - lo) * bandH)); };
            for (const auto* arr : {&g.FPwrGang}) {
                QPolygon steps;
                steps.reserve(2 * int(arr->size()) + 1);
                int px = left;
                for (size_t j = 0; j < arr->size(); ++j) {
                    const int x = left + int(double(width) / double(arr->size()) * double(j + 1));
                    steps << QPoint(px, y((*arr)[j][size_t(k)])) << QPoint(x, y((*arr)[j][size_t(k)]));
                    px = x;
                }
                p.setPen(Qt::red);
                p.drawPolyline(steps);
            }
            QPolygon curve;
            curve.reserve(2 * n + 1);
            int px = left;
            for (int j = 0; j < n; ++j) {
                const int x = left + int(std::lround(double(width) * j / (n - 1)));
                const int yy = y(g.FPwrStatLst[size_t(j)].PV[size_t(k)]);
                curve << QPoint(px, yy) << QPoint(x, yy);
                px = x;
            }
            p.setPen(Qt::blue);
            p.drawPolyline(curve);
        }
        bench::DrawPictureTexts(p, texts);
    }
    st.counters["texts"] = double(texts.size());
    st.SetItemsProcessed(st.iterations() * n * 6);
}
BENCHMARK(BM_PowerYear_BareQPainter)->Unit(benchmark::kMillisecond);

constexpr int CHeatRecs = 52560;

std::unique_ptr<TMviGraphHrmPwrHeat> PowerHeatYear()
{
    auto g = std::make_unique<TMviGraphHrmPwrHeat>();
    g->setGeometry(0, 0, CMoniW, CMoniH);
    const int64_t t0 = GraphDateTimeToTS(CMoniStart);
    g->FHrmLst.resize(CHeatRecs);
    for (int j = 0; j < CHeatRecs; ++j) {
        TActPwrHrmRec& r = g->FHrmLst[size_t(j)];
        r.TS = t0 + int64_t(j) * 600 * CMoniSec;
        r.PwrBO = float(60000 + 20000 * std::sin(j * 0.01));
        for (int h = 2; h <= 50; ++h)
            for (int p = 0; p < 3; ++p) r.At(h, p) = float((h % 2 ? 900.0 : 150.0) / (h * h) * std::sin(j * 0.003 * h + p));
    }
    g->CalcPwrSum();
    return g;
}

void BM_HeatMap52560x50_Graph(benchmark::State& st)
{
    bench::OffscreenApp();
    auto g = PowerHeatYear();
    QImage img(CMoniW, CMoniH, QImage::Format_RGB32);
    for (auto _ : st) {
        TMvCanvas can(&img);
        benchmark::DoNotOptimize(g->ZeichneBild(can, QRect(0, 0, CMoniW, CMoniH), false));
    }
    st.SetItemsProcessed(st.iterations() * int64_t(CHeatRecs) * 50);
}
BENCHMARK(BM_HeatMap52560x50_Graph)->Unit(benchmark::kMillisecond);

// The cells, their colours worked out at each drawing as the graph does, and the graph's texts:
// every record's 50 cells at its own column (0), or only the records that reach a new pixel
// column, as the graph paints them (1).
void BM_HeatMap52560x50_BareQPainter(benchmark::State& st)
{
    bench::OffscreenApp();
    auto g = PowerHeatYear();
    const int left = 150, width = CMoniW - 170, top = 80, height = CMoniH - 110;
    const auto texts = bench::PictureTexts(QSize(CMoniW, CMoniH), [&g](QPaintDevice& d) {
        TMvCanvas can(&d);
        g->ZeichneBild(can, QRect(0, 0, CMoniW, CMoniH), false);
    });
    std::vector<QRgb> cols(size_t(CHeatRecs) * 50);
    QImage img(CMoniW, CMoniH, QImage::Format_RGB32);
    for (auto _ : st) {
        for (int j = 0; j < CHeatRecs; ++j) {
            const TActPwrHrmRec& r = g->FHrmLst[size_t(j)];
            if (st.range(0) == 1 && j > 0 && left + int(double(width) * j / (CHeatRecs - 1)) <=
                                                 left + int(double(width) * (j - 1) / (CHeatRecs - 1)))
                continue;
            cols[size_t(j) * 50] = ToQColor(g->HeatColor(r.PwrBO, r.PwrBO)).rgb();
            for (int h = 2; h <= 50; ++h)
                cols[size_t(j) * 50 + size_t(h - 1)] = ToQColor(g->HeatColor(r.At(h, 3), r.PwrBO)).rgb();
        }
        QPainter p(&img);
        bench::DrawPictureTexts(p, texts);
        const double H = double(height) / 50;
        int x0 = left;
        for (int j = 1; j < CHeatRecs; ++j) {
            const int x = left + int(double(width) * j / (CHeatRecs - 1));
            if (st.range(0) == 1 && x <= x0) continue;
            const int w = std::max(1, x - x0);
            for (int h = 0; h < 50; ++h) {
                const int y1 = top + height - int(std::lround((h + 1) * H)), y2 = top + height - int(std::lround(h * H));
                p.fillRect(QRect(x0, y1, w, y2 - y1), QColor(cols[size_t(j) * 50 + size_t(h)]));
            }
            x0 = x;
        }
    }
    st.counters["texts"] = double(texts.size());
    st.SetItemsProcessed(st.iterations() * int64_t(CHeatRecs) * 50);
}
BENCHMARK(BM_HeatMap52560x50_BareQPainter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(mv::bench::CappedMinTime(2.5));

} // namespace
