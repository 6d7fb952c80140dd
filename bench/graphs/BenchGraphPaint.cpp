// Drawing speed of the graph base beside the same primitives drawn with a bare QPainter, in the
// same run: a curve of 35,000 points, a year of 10-minute heat cells for 50 rows of harmonics
// (52,000 x 50 cells) and 2,000 labels (the references map the points, work out the cells'
// places and colours and measure each label at each drawing, as the graph does); and the label
// placement alone for growing label counts, whose fitted complexity must stay linear (each label
// is compared with its neighbours only).
#include "MvCanvas.h"
#include "MviGraphControl.h"

#include "BenchQtApp.h"

#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

using namespace mv;

namespace {

class TBenchGraph : public TMviGraphControl {
public:
    using TMviGraphControl::TMviGraphControl;
    bool ZeichneBild(TMvCanvas& Can, const QRect&, bool Print) override { return GraphBasics(Can, Print); }
};

constexpr int CW = 1400, CH = 600;

std::vector<float> CurveValues(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = float(230 + 150 * std::sin(i * 0.01) + (i % 7));
    return v;
}

std::vector<QPoint> CurvePoints(const std::vector<float>& v)
{
    TXLinNorm x;
    TYLinNorm y;
    x.SetSclMinMax(0, double(v.size()) - 1, 40, CW - 80);
    y.SetSclMinMax(0, 400, CH - 20, CH - 40);
    std::vector<QPoint> pts(v.size());
    for (size_t i = 0; i < v.size(); ++i) pts[i] = QPoint(x.YNorm(double(i)), y.YNorm(v[i]));
    return pts;
}

void BM_Curve35k_Canvas(benchmark::State& st)
{
    MvBenchApp();
    QImage img(CW, CH, QImage::Format_RGB32);
    const int n = 35000;
    const std::vector<float> vals = CurveValues(n);
    for (auto _ : st) {
        const std::vector<QPoint> pts = CurvePoints(vals);  // mapped through the norms at each drawing, as a graph does
        TMvCanvas can(&img);
        can.Pen = TMvPen{clRed, 1, psSolid};
        can.Polyline(pts);
    }
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Curve35k_Canvas)->Unit(benchmark::kMillisecond);

void BM_Curve35k_BareQPainter(benchmark::State& st)
{
    MvBenchApp();
    QImage img(CW, CH, QImage::Format_RGB32);
    const std::vector<float> vals = CurveValues(35000);
    std::vector<QPoint> pts(vals.size());
    for (auto _ : st) {
        // mapped at each drawing too, by plain arithmetic
        const double sx = double(CW - 120) / double(vals.size() - 1), sy = double(CH - 40) / 400.0;
        for (size_t i = 0; i < vals.size(); ++i)
            pts[i] = QPoint(40 + int(std::lround(double(i) * sx)), CH - 20 - int(std::lround(vals[i] * sy)));
        QPainter p(&img);
        p.setPen(QPen(Qt::red, 1));
        p.drawPolyline(pts.data(), int(pts.size()));
    }
    st.SetItemsProcessed(st.iterations() * 35000);
}
BENCHMARK(BM_Curve35k_BareQPainter)->Unit(benchmark::kMillisecond);

std::vector<TTSValRec> YearOf10Min()
{
    std::vector<TTSValRec> v;
    const int64_t start = 1704067200LL * 1000000000LL;  // 2024-01-01
    for (int i = 0; i < 52000; ++i) v.push_back({start + int64_t(i) * 600 * 1000000000LL, float(200 + 60 * std::sin(i * 0.003))});
    return v;
}

void BM_HeatCells52kx50_Graph(benchmark::State& st)
{
    MvBenchApp();
    QWidget host;
    TBenchGraph g(&host);
    g.resize(CW, CH);
    QImage img(CW, CH * 2, QImage::Format_RGB32);
    const auto vals = YearOf10Min();
    for (auto _ : st) {
        TMvCanvas can(&img);
        g.GraphBasics(can, false);
        THeatPolari pol;
        for (int row = 0; row < 50; ++row)
            g.PaintHeatRgn(can, "", QRect(60, 10 + row * 20, CW - 80, 18), vals, 600, "H", 0, 150, 250, true, pol);
    }
    st.SetItemsProcessed(st.iterations() * 52000 * 50);
}
BENCHMARK(BM_HeatCells52kx50_Graph)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HeatCells52kx50_BareQPainter(benchmark::State& st)
{
    MvBenchApp();
    QImage img(CW, CH * 2, QImage::Format_RGB32);
    const auto vals = YearOf10Min();
    // the same cells, their places and colours worked out at each drawing, as the graph does
    const int days = 362, n = 144;
    const double cw = double(CW - 80) / days;
    size_t cells = 0;
    for (auto _ : st) {
        QPainter p(&img);
        cells = 0;
        for (int row = 0; row < 50; ++row) {
            const double rh = 18.0 / n;
            for (const auto& r : vals) {
                const int64_t c = (r.TS / 1000000000LL / 86400) - (vals.front().TS / 1000000000LL / 86400);
                const int x = 60 + int(c * cw);
                const int rr = int((r.TS / 1000000000LL) % 86400 / 600);
                const int yb = 10 + row * 20 + 18 - int(rr * rh);
                const TColor col = HeatBiColor(scGreYelRed, r.VV - 150, 100);
                p.fillRect(QRect(QPoint(x, int(yb - rh)), QPoint(int(x + cw), yb - 1)),
                           QColor(GetRValue(col), GetGValue(col), GetBValue(col)));
                ++cells;
            }
        }
    }
    st.SetItemsProcessed(st.iterations() * int64_t(cells));
}
BENCHMARK(BM_HeatCells52kx50_BareQPainter)->Unit(benchmark::kMillisecond)->Iterations(3);

QString LabelText(int i) { return QString::number(200 + (i % 97) * 0.5) + " V"; }

void BM_Labels2000_TextOutput(benchmark::State& st)
{
    MvBenchApp();
    QWidget host;
    TBenchGraph g(&host);
    g.resize(CW, CH);
    QImage img(CW, 1400, QImage::Format_RGB32);
    int drawn = 0;
    for (auto _ : st) {
        TMvCanvas can(&img);
        g.GraphBasics(can, false);
        drawn = 0;
        for (int i = 0; i < 2000; ++i)
            drawn += g.TextOutput(can, (i % 20) * 70, (i / 20) * 14, LabelText(i), 8, clBlack, alLeft, false, false);
    }
    st.counters["drawn"] = drawn;
    st.SetItemsProcessed(st.iterations() * 2000);
}
BENCHMARK(BM_Labels2000_TextOutput)->Unit(benchmark::kMillisecond);

void BM_Labels2000_BareQPainter(benchmark::State& st)
{
    MvBenchApp();
    QImage img(CW, 1400, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter p(&img);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        p.setPen(Qt::black);
        const QFontMetrics fm = p.fontMetrics();
        for (int i = 0; i < 2000; ++i) {
            // measured to be placed, then drawn, as a label is
            const QString t = LabelText(i);
            const int w = fm.horizontalAdvance(t);
            if ((i % 20) * 70 + w <= CW) p.drawText((i % 20) * 70, (i / 20) * 14 + fm.ascent(), t);
        }
    }
    st.SetItemsProcessed(st.iterations() * 2000);
}
BENCHMARK(BM_Labels2000_BareQPainter)->Unit(benchmark::kMillisecond);

// Placement only (labels recorded, not drawn) on a page that grows with the label count, so the
// share of labels that collide stays the same.
void BM_LabelPlacement(benchmark::State& st)
{
    MvBenchApp();
    QWidget host;
    TBenchGraph g(&host);
    g.resize(CW, CH);
    const int n = int(st.range(0));
    const int side = int(std::sqrt(double(n)) * 60);
    QImage img(8, 8, QImage::Format_RGB32);
    for (auto _ : st) {
        TMvCanvas can(&img);
        g.GraphBasics(can, false);
        g.FTxtToLst = true;
        for (int i = 0; i < n; ++i)
            g.TextOutput(can, int((i * 7919LL) % side), int((i * 104729LL) % side), LabelText(i), 8, clBlack, alLeft, false, false);
        g.FTxtToLst = false;
    }
    st.SetComplexityN(n);
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_LabelPlacement)->RangeMultiplier(2)->Range(500, 16000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace
