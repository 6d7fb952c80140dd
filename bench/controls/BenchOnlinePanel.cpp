// One update of the online display panel's harmonic bars as the device delivers it once a
// second: the answer text of 50 orders parsed by SetHarmonic and the bars repainted into the
// panel's picture; beside it, in the same run, the same answer text read plainly (values cut at
// ';') and the same bars drawn with a bare QPainter. The panel's answer holds three phase rows; the fourth conductor of the
// reference is drawn as a fourth row of bars to give the bare drawing the larger load.
#include "MviGraphPanel.h"

#include "BenchQtApp.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

using namespace mv;

namespace {

constexpr int COnlineW = 1000, COnlineH = 500;

std::string OnlineHarmText(int tick)
{
    std::string s = "14.12.26 12:00:00\r\n";
    for (int ph = 0; ph < 3; ++ph) {
        for (int o = 0; o <= 50; ++o) s += std::to_string(o == 1 ? 100.0 : 4.0 / (o + 1) + 0.01 * ((tick + ph) % 7)) + ";";
        s += "\r\n";
    }
    return s;
}

void BM_OnlinePanel_SetHarmonicAndRepaint(benchmark::State& st)
{
    MvBenchApp();
    auto host = std::make_unique<QWidget>();
    host->resize(COnlineW, COnlineH);
    auto* p = new TMviGraphPanel(host.get());
    p->setGeometry(0, 0, COnlineW, COnlineH);
    p->SetMvVirtuVer(mviI3);
    p->SetShowKind(shHrmULE, "U-Harmonische");
    p->SetHrmLimits("3;5;1;6;0.5;5;0.5;1.5;0.5;3.5;0.5;3;0.5;0.5;0.5;2;0.5;1.5;0.5;0.5;0.5;1.5;0.5;1.5");
    const std::array<std::string, 2> texts = {OnlineHarmText(0), OnlineHarmText(1)};
    int tick = 0;
    for (auto _ : st) {
        p->SetHarmonic(texts[size_t(tick++ & 1)]);  // parses and repaints the picture
        benchmark::DoNotOptimize(p->FMaxHrm);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_OnlinePanel_SetHarmonicAndRepaint)->Unit(benchmark::kMicrosecond);

void BM_OnlinePanel_BareQPainterBars(benchmark::State& st)
{
    MvBenchApp();
    QImage img(COnlineW, COnlineH, QImage::Format_RGB32);
    std::array<std::array<float, 51>, 4> vals{};
    for (size_t o = 0; o <= 50; ++o) vals[3][o] = float(4.0 / double(o + 1));
    const QColor cols[4] = {Qt::yellow, Qt::green, Qt::magenta, Qt::blue};
    const std::array<std::string, 2> texts = {OnlineHarmText(0), OnlineHarmText(1)};
    int tick = 0;
    for (auto _ : st) {
        // the answer's three phase rows read plainly: the stamp line skipped, values cut at ';'
        const std::string& text = texts[size_t(tick++ & 1)];
        size_t at = text.find("\r\n") + 2;
        for (size_t c = 0; c < 3 && at < text.size(); ++c) {
            const size_t end = text.find("\r\n", at);
            for (size_t o = 0; o <= 50 && at < end; ++o) {
                const size_t semi = text.find(';', at);
                std::from_chars(text.data() + at, text.data() + semi, vals[c][o]);
                at = semi + 1;
            }
            at = end + 2;
        }
        img.fill(Qt::white);
        QPainter p(&img);
        const int l = 100, t = 20, r = COnlineW - 20, b = COnlineH - 40, w = r - l, h = b - t;
        p.drawRect(l, t, w, h);
        const int step = w / 100, half = int(step * 0.95), pw = int(half * 0.45);
        for (int j = 1; j <= 50; ++j) {
            const int x = int(std::lround(double(w) / 50 * j)) + l - step;
            if (j % 2) p.drawText(x - 4, b + 14, QString::number(j));
            p.setBrush(Qt::lightGray);
            p.drawRect(x - half, b - h / 10, 2 * half, h / 10);
            for (int c = 0; c < 4; ++c) {
                const int bh = int(h * std::min(1.0F, vals[size_t(c)][size_t(j)] / 6.0F));
                p.fillRect(x - half + pw / 2 + c * pw, b - bh, pw, bh, cols[c]);
            }
        }
        p.setPen(Qt::DotLine);
        for (int k = 1; k <= 3; ++k) {
            const int y = t + h * k / 4;
            p.drawLine(l, y, r, y);
            p.drawText(20, y, QString::number(6.0 / 4 * (4 - k)) + " %");
        }
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_OnlinePanel_BareQPainterBars)->Unit(benchmark::kMicrosecond);

} // namespace
