// The EN 50160 overview of 100 stations, a year each (counts of the day, week and year, the
// events of every day on the time bar, the reserve coefficients), each station filled into the
// graph and drawn; beside it the same bars, cells, ticks, day marks and texts drawn with a bare
// QPainter in the same run.
#include "MvBenchQt.h"
#include "MvCanvas.h"
#include "MvDateTime.h"
#include "MviGraphEN50160.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

using namespace mv;

namespace {

constexpr int COverW = 1100, COverH = 200, COverStations = 100;

struct TOverStation {
    TEN50160GrpDays Days{};
    TEN50160GrpArr Day{}, Week{}, Year{};
};

// A deterministic year of events per station.
const std::vector<TOverStation>& OverStations()
{
    static const std::vector<TOverStation> all = [] {
        std::vector<TOverStation> v(COverStations);
        uint32_t s = 12345;
        for (TOverStation& st : v) {
            for (int d = 0; d <= 365; ++d) {
                for (int g = evFC; g <= evPLT; ++g) {
                    s = s * 1664525u + 1013904223u;
                    if ((s >> 24) < 6) {
                        ++st.Days[size_t(d)][size_t(g)];
                        ++st.Year[size_t(g)];
                        if (d >= 358) ++st.Week[size_t(g)];
                        if (d >= 364) ++st.Day[size_t(g)];
                    }
                }
            }
        }
        return v;
    }();
    return all;
}

void OverFill(TMviGraphEN50160& g, const TOverStation& st)
{
    g.FENTime = st.Days;
    g.SetENValue(enDay, st.Day);
    g.SetENValue(enWeek, st.Week);
    g.SetENValue(enYear, st.Year);
    for (int c = mvEvt; c <= mvHrm; ++c) {
        g.SetReserveCoef(TMvCoef(c), enWeek, 20 + 25 * c);
        g.SetReserveCoef(TMvCoef(c), enYear, 35 + 20 * c);
    }
    g.SetReserve(61);
}

void BM_ENOverview100Stations_Draw(benchmark::State& st)
{
    bench::OffscreenApp();
    TMviGraphEN50160 g;
    g.setGeometry(0, 0, COverW, COverH);
    g.FStartENTime = EncodeDate(2024, 3, 15);
    QImage img(COverW, COverH, QImage::Format_RGB32);
    for (auto _ : st) {
        for (const TOverStation& s : OverStations()) {
            OverFill(g, s);
            TMvCanvas can(&img);
            benchmark::DoNotOptimize(g.ZeichneBild(can, QRect(0, 0, COverW, COverH), false));
        }
    }
    st.SetItemsProcessed(st.iterations() * COverStations);
}
BENCHMARK(BM_ENOverview100Stations_Draw)->Unit(benchmark::kMillisecond);

// The same picture's parts with a bare QPainter: 13 x 3 count texts with 13 frames, 4 block lines,
// the time bar with 12 ticks and labels, the day marks of every group with events, 6 coefficient
// cells with their texts and the reserve bar.
void BM_ENOverview100Stations_BareQPainter(benchmark::State& st)
{
    bench::OffscreenApp();
    QImage img(COverW, COverH, QImage::Format_RGB32);
    const int er = int(COverW * 0.8), colW = er / 15, barL = 4, barR = er - 4, barT = COverH - 20, barB = COverH - 13;
    for (auto _ : st) {
        for (const TOverStation& s : OverStations()) {
            QPainter p(&img);
            p.setFont(QFont("DejaVu Sans", 8));
            p.fillRect(img.rect(), Qt::white);
            for (int g = evFC; g <= evPLT; ++g) {
                const int x = int(colW * (g + 0.8));
                for (int tm = 0; tm < 3; ++tm) {
                    const int v = tm == 0 ? s.Day[size_t(g)] : tm == 1 ? s.Week[size_t(g)] : s.Year[size_t(g)];
                    p.setPen(v > 5 ? Qt::red : Qt::black);
                    p.drawText(QRect(x, 20 + 14 * tm, colW, 14), Qt::AlignCenter, QString::number(v));
                }
                p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                p.drawRect(x + 2, 46, colW - 4, 16);
                if (g == evVS || g == evUS || g == evSVC || g == evPLT) p.drawLine(x - 8, 14, x - 8, COverH - 14);
            }
            p.setPen(Qt::black);
            p.drawRect(barL, barT, barR - barL, barB - barT);
            p.setPen(Qt::red);
            for (int m = 1; m <= 12; ++m) {
                const int x = barL + (barR - barL) * m / 12;
                p.drawLine(x, barB + 2, x, barT - 2);
                p.drawText(x, barB + 12, QStringLiteral("Apr-24"));
            }
            for (int g = evFC; g <= evPLT; ++g) {
                if (s.Year[size_t(g)] <= 0) continue;
                p.setPen(QColor::fromHsv(g * 20, 255, 255));
                for (int d = 0; d <= 365; ++d)
                    if (s.Days[size_t(d)][size_t(g)] > 0) {
                        const int x = barL + (barR - barL) * d / 365;
                        p.drawLine(x, barT, x, barB);
                    }
            }
            for (int c = 0; c < 6; ++c) {
                const QRect cell(er + 20 + 50 * (c % 3), 40 + 16 * (c / 3), 50, 14);
                p.fillRect(cell, QColor::fromHsv(60 + c * 10, 255, 255));
                p.setPen(Qt::black);
                p.drawText(cell, Qt::AlignCenter, QStringLiteral("55%"));
            }
            p.fillRect(QRect(er + 30, barT, COverW - er - 60, barB - barT), Qt::yellow);
        }
    }
    st.SetItemsProcessed(st.iterations() * COverStations);
}
BENCHMARK(BM_ENOverview100Stations_BareQPainter)->Unit(benchmark::kMillisecond);

}  // namespace
