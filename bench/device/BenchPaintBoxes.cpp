// The curve boxes with 12 channels of 4096 samples: the whole picture drawn into the box's image
// (uncached) and the cached picture copied out (cached), beside the same 12 polylines and the
// box's texts drawn with a bare QPainter into a QImage of the same size; and 12 spectra of 4096
// samples as the live spectrum computes them once a second, with the part of that second left
// over, beside the same spectra by a textbook radix-2 transform and by FFTW.
#include "MvBenchQt.h"
#include "MvBenchTexts.h"
#include "MvFMPaintBoxCrv.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

using namespace mv;
using namespace mv::MvFMPaintBox;

namespace {

constexpr int CChannels = 12;
constexpr int CSamples = 4096;
const QSize CSize(1200, 800);

float BenchWave(int c, int j)
{
    const double t = j / 40960.0;
    return float((c < 7 ? 325 : 80) * std::sin(2 * std::numbers::pi * 50 * t - c * 2.0944) +
                 (c < 7 ? 6 : 16) * std::sin(2 * std::numbers::pi * 250 * t));
}

void BenchFill(TMvPaintBoxCrvFFT& box, bool time)
{
    box.SetCrvCnt(CChannels);
    for (int c = 0; c < CChannels; ++c)
        box.SetBaseRec(c, TYBaseRec::BaseRect("c" + std::to_string(c), c < 7 ? "U" : "I", c < 7 ? "V" : "A", ba_));
    box.ClearData();
    box.SetMaxRecs(CSamples);
    float row[CChannels];
    for (int j = 0; j < CSamples; ++j) {
        for (int c = 0; c < CChannels; ++c) row[c] = BenchWave(c, j);
        if (time)
            static_cast<TMvPaintBoxCrvTime&>(box).NewValues(1700000000LL * 1000000000 + j * 24414LL, row, CChannels);
        else
            box.NewValues(1700000000LL * 1000000000 + j * 24414LL, row, CChannels);
    }
}

// 12 bands of one curve each, scaled to their samples, all samples shown.
void BenchTimeBox(TMvPaintBoxCrvTime& box)
{
    box.resize(CSize);
    BenchFill(box, true);
    box.SetStack(stForce);
    box.AutoScaleAll();
    box.ResetZoom();
}

void BM_TimeBoxUncached(benchmark::State& state)
{
    bench::OffscreenApp();
    TMvPaintBoxCrvTime box;
    BenchTimeBox(box);
    for (auto _ : state) {
        box.Changed();
        benchmark::DoNotOptimize(box.Picture().constBits());
    }
    state.SetItemsProcessed(state.iterations() * CChannels * CSamples);
}
BENCHMARK(BM_TimeBoxUncached)->Unit(benchmark::kMillisecond);

void BM_TimeBoxCached(benchmark::State& state)
{
    bench::OffscreenApp();
    TMvPaintBoxCrvTime box;
    BenchTimeBox(box);
    box.Picture();
    QImage screen(CSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&screen);
        p.drawImage(0, 0, box.Picture());
    }
    state.SetItemsProcessed(state.iterations() * CChannels * CSamples);
}
BENCHMARK(BM_TimeBoxCached)->Unit(benchmark::kMillisecond);

// The reference: the same curves as plain polylines, one band each, antialiased like the box,
// their points mapped at each drawing, and the box's texts.
void BM_BareQPainterPolylines(benchmark::State& state)
{
    bench::OffscreenApp();
    std::vector<bench::TBenchText> texts;
    {
        TMvPaintBoxCrvTime box;
        BenchTimeBox(box);
        texts = bench::PictureTexts(CSize, [&box](QPaintDevice& d) { box.PaintOn(d, QSizeF(CSize)); });
    }
    std::vector<std::vector<float>> samples(CChannels, std::vector<float>(CSamples));
    for (int c = 0; c < CChannels; ++c)
        for (int j = 0; j < CSamples; ++j) samples[size_t(c)][size_t(j)] = BenchWave(c, j);
    std::vector<QPolygonF> lines(CChannels, QPolygonF(CSamples));
    const double bandH = double(CSize.height()) / CChannels;
    QImage img(CSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int c = 0; c < CChannels; ++c) {
            const double amp = c < 7 ? 340 : 100;
            for (int j = 0; j < CSamples; ++j)
                lines[size_t(c)][j] = QPointF(80 + j * (CSize.width() - 90.0) / CSamples,
                                              bandH * (c + 0.5) - samples[size_t(c)][size_t(j)] / amp * bandH / 2);
        }
        img.fill(0xFFF5F5F5);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        for (int c = 0; c < CChannels; ++c) {
            p.setPen(QPen(QColor::fromRgba(0xFF0000FF), 0.7));
            p.drawPolyline(lines[size_t(c)]);
        }
        bench::DrawPictureTexts(p, texts);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["texts"] = double(texts.size());
    state.SetItemsProcessed(state.iterations() * CChannels * CSamples);
}
BENCHMARK(BM_BareQPainterPolylines)->Unit(benchmark::kMillisecond);

// One block a second: 12 transforms of 4096 samples; reported is what is left of the second.
void BM_Spectrum12x4096(benchmark::State& state)
{
    bench::OffscreenApp();
    TMvPaintBoxCrvFFT box;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchFill(box, false);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        box.DoFFT();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(box.Samples().Channel(0));
    }
    const double perBlock = seconds / double(state.iterations());
    state.counters["ms_per_block"] = perBlock * 1000;
    state.counters["ms_left_of_1s"] = (1.0 - perBlock) * 1000;
    state.counters["blocks_per_s"] = 1.0 / perBlock;
}
BENCHMARK(BM_Spectrum12x4096)->Unit(benchmark::kMillisecond);

// Reference: the same 12 spectra the textbook way, an iterative radix-2 transform of each
// channel's samples and the amplitude of every bin.
void BM_Spectrum12x4096_PlainRadix2(benchmark::State& state)
{
    std::vector<std::vector<float>> samples(CChannels, std::vector<float>(CSamples));
    for (int c = 0; c < CChannels; ++c)
        for (int j = 0; j < CSamples; ++j) samples[size_t(c)][size_t(j)] = BenchWave(c, j);
    std::vector<std::complex<double>> x(CSamples);
    std::vector<std::vector<double>> amp(CChannels, std::vector<double>(CSamples / 2));
    for (auto _ : state) {
        for (int c = 0; c < CChannels; ++c) {
            for (size_t i = 0, j = 0; i < size_t(CSamples); ++i) {
                x[j] = samples[size_t(c)][i];  // bit-reversed order
                if (i + 1 == size_t(CSamples)) break;
                size_t bit = size_t(CSamples) >> 1;
                for (; j & bit; bit >>= 1) j ^= bit;
                j |= bit;
            }
            for (size_t len = 2; len <= size_t(CSamples); len <<= 1) {
                const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
                for (size_t i = 0; i < size_t(CSamples); i += len) {
                    std::complex<double> wk = 1;
                    for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                        const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * wk;
                        x[i + k] = u + v;
                        x[i + k + len / 2] = u - v;
                    }
                }
            }
            for (size_t k = 0; k < size_t(CSamples) / 2; ++k) amp[size_t(c)][k] = 2 * std::abs(x[k]) / CSamples;
        }
        benchmark::DoNotOptimize(amp[0].data());
    }
}
BENCHMARK(BM_Spectrum12x4096_PlainRadix2)->Unit(benchmark::kMillisecond);

// Reference: the same 12 spectra by FFTW, a real-input transform of each channel's samples with a
// plan measured once beforehand, and the amplitude of every line as the box keeps it (the
// line's magnitude over N/2 times the square root of 2, as a float).
void BM_Spectrum12x4096_FFTW(benchmark::State& state)
{
    std::vector<std::vector<float>> samples(CChannels, std::vector<float>(CSamples));
    for (int c = 0; c < CChannels; ++c)
        for (int j = 0; j < CSamples; ++j) samples[size_t(c)][size_t(j)] = BenchWave(c, j);
    const std::unique_ptr<double, decltype(&fftw_free)> in(fftw_alloc_real(CSamples), &fftw_free);
    const std::unique_ptr<fftw_complex, decltype(&fftw_free)> out(fftw_alloc_complex(CSamples / 2 + 1), &fftw_free);
    const std::unique_ptr<fftw_plan_s, decltype(&fftw_destroy_plan)> plan(
        fftw_plan_dft_r2c_1d(CSamples, in.get(), out.get(), FFTW_MEASURE), &fftw_destroy_plan);
    std::vector<std::vector<float>> amp(CChannels, std::vector<float>(CSamples / 2));
    const double norm = (CSamples / 2) * std::sqrt(2.0);
    for (auto _ : state) {
        for (int c = 0; c < CChannels; ++c) {
            std::copy(samples[size_t(c)].begin(), samples[size_t(c)].end(), in.get());
            fftw_execute(plan.get());
            const fftw_complex* x = out.get();
            float* a = amp[size_t(c)].data();
            for (size_t k = 0; k < size_t(CSamples) / 2; ++k)
                a[k] = float(std::sqrt(x[k][0] * x[k][0] + x[k][1] * x[k][1]) / norm);
        }
        benchmark::DoNotOptimize(amp[0].data());
    }
}
BENCHMARK(BM_Spectrum12x4096_FFTW)->Unit(benchmark::kMillisecond);

} // namespace
