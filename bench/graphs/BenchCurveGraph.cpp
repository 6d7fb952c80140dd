// The curve graph beside its references, in the same run: 10^6 rows of 16 curves appended to a
// time axis against a plain float array (time, and bytes per value as a counter); the six spectra
// of one cursor step at N = 32768 against the same windows, transforms and shown lines done
// plainly with FFTW; the painters over 10^6 points against drawing the min/max-reduced polyline
// with a bare QPainter; and the repaint of six axes of 8 curves x 100,000 rows at 1920 x 1080,
// uncached (ZeichneBild) and cached (the image copied), against the reduced polylines and the
// graph's texts drawn with a bare QPainter.
#include "MvCanvas.h"
#include "MviCurveAxis.h"
#include "MviCurvePaint.h"
#include "MviGraphCurve.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "MvBenchQt.h"
#include "MvBenchTexts.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace mv;

namespace {

// Start time of the first row in both axis builders and in the append case. The steps added to it
// are integers on the same scale.
constexpr int64_t kBenchT0 = 1700000000000000000;
const double kBenchPi = std::acos(-1.0);

// The axis is built and destroyed inside the timed loop, so each iteration pays for growth from
// empty as well as for the appends. Items are values, not rows: 16 per row, 16,000,000 per
// iteration, the same count as in the plain array case.
void BM_AxisAppend_1e6x16(benchmark::State& st)
{
    std::vector<float> row(16);
    size_t bytes = 0;
    for (auto _ : st) {
        TXAxis a;
        a.SetCurveCnt(16);
        a.SetMaxLstCnt(1000000);
        for (int i = 0; i < 1000000; ++i) {
            // Only the first curve changes from row to row; the other 15 values stay at zero.
            row[0] = float(i);
            a.AddItem(kBenchT0 + int64_t(i) * 100000, row.data(), row.size(), 0, 0);
        }
        bytes = a.RowBytes();
        benchmark::DoNotOptimize(a.Count());
    }
    st.counters["bytes_per_value"] = double(bytes) / (1e6 * 16);
    st.SetItemsProcessed(st.iterations() * 1000000 * 16);
}

void BM_PlainFloatArray_1e6x16(benchmark::State& st)
{
    size_t bytes = 0;
    for (auto _ : st) {
        std::vector<float> v;
        // There is no reserve, so regrowth is part of the time. The counter uses capacity, not
        // size: where the vector grows by doubling it ends at 16,777,216 floats, about 4.19 bytes
        // per value instead of 4.
        for (int i = 0; i < 1000000 * 16; ++i) v.push_back(float(i));
        bytes = v.capacity() * sizeof(float);
        benchmark::DoNotOptimize(v.data());
    }
    st.counters["bytes_per_value"] = double(bytes) / (1e6 * 16);
    st.SetItemsProcessed(st.iterations() * 1000000 * 16);
}

// Builds the input that both spectrum cases share: three voltage and three current curves with
// 40,000 rows. The FFTW case also takes its line range, band rectangle and scaling from this axis,
// so a change here moves both sides of the comparison.
std::unique_ptr<TXAxis> SpectrumAxis()
{
    auto a = std::make_unique<TXAxis>();
    a->SetRecTyp(reRECA);
    a->SetCurveCnt(6);
    for (int c = 0; c < 6; ++c)
        a->SetStaSymUntGrp(c, "ST", "u" + std::to_string(c), "u" + std::to_string(c), c < 3 ? "V" : "A",
                           c < 3 ? valule : valil, TGridPhase(phL1 + c % 3), 0, stLinDir, scFFT);
    a->SetMaxLstCnt(0);
    std::vector<float> v(6);
    for (int i = 0; i < 40000; ++i) {
        for (int c = 0; c < 6; ++c) v[size_t(c)] = float(300 * std::sin(2 * kBenchPi * 50 * i / 40960.0 + c) + (i % 13));
        // 24414 is 1e9 / 40960 cut to an integer, so the row times agree with the sample rate set
        // below when read as nanoseconds.
        a->AddItem(kBenchT0 + int64_t(i) * 24414, v, 0, 0);
    }
    a->FSampleRate = 40960;
    a->FFFTLst.FfftSclRec.Multiplier = 4;  // 4096 x 8 = 32768
    a->SetFFTBasics(true);
    a->SetCurveRec(QRect(0, 0, 1600, 600), 12);
    a->FFFTLst.LayoutBand();
    return a;
}

void BM_Spectra6_N32768(benchmark::State& st)
{
    auto a = SpectrumAxis();
    int fi = 0;
    for (auto _ : st) {
        a->FFFTLst.CalcFFTCurves(fi++ % 100);
        benchmark::DoNotOptimize(a->FFFTLst.FfftRMSSum);
    }
    // Reports the transform length the graph really used. The FFTW case has 32768 fixed, so the
    // two times compare only while this counter shows the same number.
    st.counters["N"] = a->FFFTLst.SampleNum();
}

// The same work the plain way: each curve's window copied from its column, transformed by FFTW,
// and the shown lines kept with their point in the band (magnitude normalised, sum of squares).
void BM_Spectra6_N32768_Fftw(benchmark::State& st)
{
    auto a = SpectrumAxis();
    const int n = 32768;
    fftw_complex* in = fftw_alloc_complex(n);
    fftw_complex* out = fftw_alloc_complex(n);
    // Planned once outside the timed loop and bound to these two arrays, so each execution needs
    // the window refilled in the same input buffer.
    fftw_plan p = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    const TFFTList& fl = a->FFFTLst;
    // The input is real, so the lines above n / 2 mirror those below and are left out.
    const int first = fl.FfftSclRec.IdxFirst, last = std::min(fl.FfftSclRec.IdxLast, n / 2);
    const QRect band = fl.FSpeLinRect;
    // A sine of amplitude A on a line gives a magnitude of A * n / 2; the extra root of two turns
    // that into its RMS value. For 300: 4,915,200 / 23,170.5 is about 212.1.
    const double norm = (n / 2) * std::sqrt(2.0);
    // The lower bound of 1 avoids a division by zero when only one line is shown.
    const double xStep = double(band.width()) / std::max(last - first, 1);
    struct TLine {
        double Re, Im;
        QPoint Pnt;
    };
    std::vector<TLine> lines;
    int fi = 0;
    for (auto _ : st) {
        // Start rows cycle through 0 to 99, so the last window ends before row 99 + 32,768 =
        // 32,867, inside the 40,000 rows.
        const int f = fi++ % 100;
        for (int c = 0; c < 6; ++c) {
            const TRowColumn<float>& col = *a->Column(c);
            for (int i = 0; i < n; ++i) in[i][0] = col[size_t(f + i)], in[i][1] = 0;
            fftw_execute(p);
            const double top = fl.Items(c)->FfftSclMax * fl.FfftSclRec.MaxPerc / 100.0;
            double sum = 0;
            // Clearing keeps the capacity, so after the first curve the reserve no longer
            // allocates.
            lines.clear();
            lines.reserve(size_t(last - first + 1));
            for (int k = first; k <= last; ++k) {
                const double m = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) / norm;
                sum += m * m;
                lines.push_back({out[k][0], out[k][1],
                                 QPoint(band.left() + int(std::lround((k - first) * xStep)),
                                        band.bottom() - int(std::lround(std::min(m, top) / top * band.height())))});
            }
            benchmark::DoNotOptimize(lines.data());
            benchmark::DoNotOptimize(sum);
        }
    }
    fftw_destroy_plan(p);
    fftw_free(in);
    fftw_free(out);
}

std::vector<QPoint> MillionPoints()
{
    std::vector<QPoint> pts(1000000);
    for (int i = 0; i < 1000000; ++i)
        pts[size_t(i)] = QPoint(20 + i * 1800 / 1000000, 500 + int(300 * std::sin(i * 0.0007)) + (i % 17));
    return pts;
}

void BM_Painter_1e6(benchmark::State& st)
{
    mv::bench::OffscreenApp();
    const auto pts = MillionPoints();
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (auto _ : st) {
        TMvCanvas can(&img);
        TPaintCrvLinDir p;
        p.SetCann(&can);
        p.SetPntLen(int(pts.size()));
        // The first point goes in through PaintFirst, so the loop starts at 1; PaintAll closes the
        // curve after the last point.
        p.PaintFirst(pts[0], 500);
        for (size_t i = 1; i < pts.size(); ++i) p.PaintNext(pts[i]);
        p.PaintAll();
    }
    st.SetItemsProcessed(st.iterations() * int64_t(pts.size()));
}

// The reference: the same points reduced to min/max per column by hand, drawn as one polyline.
std::vector<QPoint> ReducedByHand(const std::vector<QPoint>& pts)
{
    std::vector<QPoint> out;
    size_t i = 0;
    while (i < pts.size()) {
        const int x = pts[i].x();
        int lo = pts[i].y(), hi = lo;
        // The first pass compares a point with itself, so the index moves on every time and the
        // outer loop ends. Only neighbouring points with equal x are merged, so the input must be
        // ordered by x. The million points shrink to 1800 columns, 3600 points.
        for (; i < pts.size() && pts[i].x() == x; ++i) lo = std::min(lo, pts[i].y()), hi = std::max(hi, pts[i].y());
        out.emplace_back(x, lo);
        out.emplace_back(x, hi);
    }
    return out;
}

void BM_Painter_1e6_BareQPainter(benchmark::State& st)
{
    mv::bench::OffscreenApp();
    const auto pts = MillionPoints();
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (auto _ : st) {
        // The reduction is timed with the drawing, because the painter it is compared with also
        // receives all the points.
        const auto red = ReducedByHand(pts);
        QPainter p(&img);
        p.drawPolyline(red.data(), int(red.size()));
    }
    st.SetItemsProcessed(st.iterations() * int64_t(pts.size()));
}

// A graph of six axes with 8 curves of 100,000 rows each, built outside the timed loops. The top
// widget owns the graph as its Qt parent, so g is a plain pointer that must not be deleted and is
// valid only as long as top.
struct SixAxes {
    std::unique_ptr<QWidget> top;
    TMviGraphCurve* g;
    SixAxes()
    {
        // Qt needs the application object before the first widget is constructed.
        mv::bench::OffscreenApp();
        top = std::make_unique<QWidget>();
        top->resize(1920, 1080);
        g = new TMviGraphCurve(top.get());
        g->setGeometry(0, 0, 1920, 1080);
        std::vector<float> v(8);
        for (int ax = 0; ax < 6; ++ax) {
            // The graph already has its first axis; only the other five are added.
            TXAxis& a = ax == 0 ? *g->GetXAxis(0) : *g->AddXAxis();
            a.SetCurveCnt(8);
            for (int c = 0; c < 8; ++c)
                a.SetStaSymUntGrp(c, "ST", "u" + std::to_string(c), "u" + std::to_string(c), "V", valule,
                                  TGridPhase(phL1 + c % 3), 0, stLinDir, scLin);
            a.SetMaxLstCnt(0);
            for (int i = 0; i < 100000; ++i) {
                for (int c = 0; c < 8; ++c) v[size_t(c)] = float(230 + 20 * std::sin(i * 0.001 + c) + (i % 5));
                a.AddItem(kBenchT0 + int64_t(i) * 1000000000, v, 0, 0);
            }
        }
    }
};

void BM_SixAxes_Uncached(benchmark::State& st)
{
    SixAxes s;
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (auto _ : st) {
        TMvCanvas can(&img);
        s.g->ZeichneBild(can, QRect(0, 0, 1920, 1080), false);
    }
}

void BM_SixAxes_Cached(benchmark::State& st)
{
    SixAxes s;
    QImage img(1920, 1080, QImage::Format_RGB32);
    {
        TMvCanvas can(&img);
        s.g->ZeichneBild(can, QRect(0, 0, 1920, 1080), false);
    }
    QImage screen(1920, 1080, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter p(&screen);
        p.drawImage(0, 0, img);
    }
}

void BM_SixAxes_BareQPainter(benchmark::State& st)
{
    SixAxes s;
    // The texts are collected once from the graph's own picture, before the timing; only drawing
    // them counts.
    const auto texts = mv::bench::PictureTexts(QSize(1920, 1080), [&s](QPaintDevice& d) {
        TMvCanvas can(&d);
        s.g->ZeichneBild(can, QRect(0, 0, 1920, 1080), false);
    });
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter p(&img);
        mv::bench::DrawPictureTexts(p, texts);
        for (int ax = 0; ax < 6; ++ax) {
            const TXAxis& a = *s.g->GetXAxis(ax);
            for (int c = 0; c < 8; ++c) {
                std::vector<QPoint> pts;
                pts.reserve(100000);
                // Values lie between 210 and 254, so a curve covers 20 to 108 pixels below its
                // axis's offset; with 170 pixels from axis to axis the bands do not overlap. The
                // 100,000 rows fall on 1700 columns, at most 3400 points per curve after the
                // reduction.
                for (int i = 0; i < a.Count(); ++i)
                    pts.emplace_back(200 + i * 1700 / a.Count(), 20 + ax * 170 + int(a.Val(i, c) - 200) * 2);
                const auto red = ReducedByHand(pts);
                p.drawPolyline(red.data(), int(red.size()));
            }
        }
    }
    st.counters["texts"] = double(texts.size());
}

} // namespace

// The two append cases share the same longer minimum time, so their figures rest on equal terms.
BENCHMARK(BM_AxisAppend_1e6x16)->Unit(benchmark::kMillisecond)->MinTime(1.5);
BENCHMARK(BM_PlainFloatArray_1e6x16)->Unit(benchmark::kMillisecond)->MinTime(1.5);
BENCHMARK(BM_Spectra6_N32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spectra6_N32768_Fftw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Painter_1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Painter_1e6_BareQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixAxes_Uncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixAxes_Cached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixAxes_BareQPainter)->Unit(benchmark::kMillisecond);
