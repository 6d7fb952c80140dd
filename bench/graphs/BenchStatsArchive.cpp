// The archive display in its sum view over one day at 1 s: 86,399 slots built, filled from the two
// fields of a group's base rows and drawn into a 1600 x 600 image; beside it a plain loop over the
// same values (sum per slot, range, the slots as one polyline and the display's texts drawn with
// a bare QPainter) in the same run.
#include "MvBenchQt.h"
#include "MvBenchRun.h"
#include "MvBenchTexts.h"
#include "MvCanvas.h"
#include "MvGlobalInfo.h"
#include "MviGraphArchiveDisp.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace mv;

namespace {

constexpr int CArchBenchW = 1600, CArchBenchH = 600;
constexpr int32_t CArchBenchSlots = TMviGraphArchiveDisp::CMaxSlots;  // one day at 1 s, less one
constexpr int64_t CArchBenchSec = 1000000000LL;
constexpr int64_t CArchBenchT0 = 1710460800LL * CArchBenchSec;  // 2024-03-15 00:00:00

// Two phases of a day: a slow daily swing, a faster ripple and a deterministic jitter.
const std::vector<std::vector<float>>& ArchBenchRows()
{
    static const std::vector<std::vector<float>> rows = [] {
        std::vector<std::vector<float>> v(CArchBenchSlots, std::vector<float>(2));
        uint32_t s = 4711;
        for (int32_t r = 0; r < CArchBenchSlots; ++r)
            for (int f = 0; f < 2; ++f) {
                s = s * 1664525u + 1013904223u;
                v[size_t(r)][size_t(f)] = float(230.0 + 8.0 * std::sin(r * 2 * M_PI / 86400.0 + f) +
                                                1.5 * std::sin(r * 2 * M_PI / 600.0) + (s >> 24) / 256.0);
            }
        return v;
    }();
    return rows;
}

// The colours of a light style, as the reference draws: no black curve on a black ground. A
// display takes the style's colours when it is made, so they are set before it.
struct TArchBenchStyle {
    TArchBenchStyle()
    {
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = FGlobal.StyleFontCol = clBlack;
    }
};

// The display over the day's rows, its base fields and group set up as the archive sets them.
struct TArchBenchGraph {
    TArchBenchStyle style;
    TValSetupCls p1, p2, grp;
    TMviGraphArchiveDisp g;
    TArchBenchGraph()
    {
        for (auto [s, name] : {std::pair{&p1, "L1"}, {&p2, "L2"}, {&grp, "U"}}) {
            s->Symb = std::string(name);
            s->Disp = s->Symb;
            s->Grp = std::string("U");
            s->Unt = std::string("V");
            s->LowLim = 0;
            s->UppLim = 500;
        }
        g.setGeometry(0, 0, CArchBenchW, CArchBenchH);
        std::bitset<256> base;
        base.set(0).set(1);
        g.SetCrvSet(base);
        g.SetInterval(1);
        g.SymLst().assign({&p1, &p2});
        g.GrpLst().assign({&grp});
        g.ValItmLst().SetFieldCnt(2);
        const auto& rows = ArchBenchRows();
        for (int32_t r = 0; r < CArchBenchSlots; ++r)
            g.ValItmLst().AddItem(CArchBenchT0 + r * CArchBenchSec, rows[size_t(r)], false);
        g.FTSStart = CArchBenchT0;
        g.FTSStop = CArchBenchT0 + CArchBenchSlots * CArchBenchSec;
        g.SetShowSumAvg(shSum);
    }
};

void BM_ArchiveDaySlots_FillAndDraw(benchmark::State& st)
{
    bench::OffscreenApp();
    TArchBenchGraph a;
    TMviGraphArchiveDisp& g = a.g;
    QImage img(CArchBenchW, CArchBenchH, QImage::Format_RGB32);
    for (auto _ : st) {
        g.ResetSumme();  // the slots are built and filled anew on every paint
        TMvCanvas can(&img);
        benchmark::DoNotOptimize(g.ZeichneBild(can, QRect(0, 0, CArchBenchW, CArchBenchH), false));
    }
    if (g.SumAvgLst().Count() != CArchBenchSlots) st.SkipWithError("not every slot was built");
    st.counters["slots"] = double(g.SumAvgLst().Count());
    st.counters["drawn"] = double(g.DrawnPoints().back().size());
    st.SetItemsProcessed(st.iterations() * CArchBenchSlots);
}
BENCHMARK(BM_ArchiveDaySlots_FillAndDraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::WithSpread);

// The reference: the same sums per slot in a plain array, their range, and the slots as one
// polyline with a frame and the display's texts, drawn by a bare QPainter into an image of the
// same size.
void BM_ArchiveDaySlots_PlainLoop(benchmark::State& st)
{
    bench::OffscreenApp();
    const auto& rows = ArchBenchRows();
    std::vector<bench::TBenchText> texts;
    {
        TArchBenchGraph a;
        texts = bench::PictureTexts(QSize(CArchBenchW, CArchBenchH), [&a](QPaintDevice& d) {
            a.g.ResetSumme();
            TMvCanvas can(&d);
            a.g.ZeichneBild(can, QRect(0, 0, CArchBenchW, CArchBenchH), false);
        });
    }
    QImage img(CArchBenchW, CArchBenchH, QImage::Format_RGB32);
    std::vector<double> sum;
    std::vector<int32_t> num;
    QPolygonF line;
    for (auto _ : st) {
        sum.assign(CArchBenchSlots, 0.0);
        num.assign(CArchBenchSlots, 0);
        // slot i stands at start + (i + 1) s and takes the rows not after it
        for (int32_t r = 0; r < CArchBenchSlots; ++r) {
            const size_t i = size_t(std::max(r - 1, 0));
            for (float v : rows[size_t(r)]) {
                sum[i] += v;
                ++num[i];
            }
        }
        double lo = sum[0], hi = sum[0];
        for (double v : sum) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const QRectF c(120, 8, CArchBenchW - 128, CArchBenchH - 40);
        line.clear();
        line.reserve(CArchBenchSlots);
        for (int32_t i = 0; i < CArchBenchSlots; ++i) {
            if (num[size_t(i)] == 0) continue;
            line.append({c.left() + c.width() * (i + 1) / CArchBenchSlots,
                         c.bottom() - c.height() * (sum[size_t(i)] - lo) / (hi - lo)});
        }
        QPainter p(&img);
        p.fillRect(img.rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(c);
        p.setPen(Qt::blue);
        p.drawPolyline(line);
        bench::DrawPictureTexts(p, texts);
        benchmark::DoNotOptimize(img.constBits());
    }
    st.counters["texts"] = double(texts.size());
    st.counters["slots"] = double(CArchBenchSlots);
    st.counters["drawn"] = double(line.size());
    st.SetItemsProcessed(st.iterations() * CArchBenchSlots);
}
BENCHMARK(BM_ArchiveDaySlots_PlainLoop)->Unit(benchmark::kMillisecond)->Repetitions(5)->Apply(bench::WithSpread);

}  // namespace
