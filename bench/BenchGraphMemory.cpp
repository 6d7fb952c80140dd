// The memory overview of a full older device (every class of the largest variant at its largest
// size, in a memory of 0x340000 bytes): the memory table answer parsed, the classes filled and
// the overview drawn into an image, beside the same rectangles drawn with a bare QPainter in the
// same run.
#include "MvCanvas.h"
#include "MviGraphMemory.h"
#include "MvBenchQt.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <fmt/format.h>

#include <vector>

using namespace mv;

namespace {

constexpr int CMemW = 1600, CMemH = 520;
constexpr uint32_t CMemFull = 0x340000;

// The memory table answer: station handle, then start and size of ids 1..20, regions one after
// the other, each as large as the memory allows.
std::string MemBenchTable()
{
    std::string hex = "0003";
    const uint32_t each = CMemFull / 20;
    for (uint32_t id = 0; id < 20; ++id) hex += fmt::format("{:08X}{:08X}", id * each, each);
    return hex;
}

void MemBenchFill(TMviGraphMemory& g, const std::string& table)
{
    g.SetMemValue(table);
    for (int i = 0; i < g.GetMemCount(); ++i) {
        TMemClass& mc = *g.FMemLst[i];
        mc.BSize = 4096;
        mc.ISize = static_cast<int32_t>(mc.Size / 4096);
        mc.ChNum = 24;
        mc.Fill = 10 + (i * 37) % 90;
        mc.FI = 17;
        mc.LI = 16;
        mc.AI = 4096 * 9 + 16;
        mc.RunRec = true;
        mc.RecMode = i % 5 == 0;
        mc.Back = i % 3 == 0 ? 7 : -1;
        mc.LastTime = {int64_t{1765670000} * 1000000000, 0};
    }
}

void BM_MemoryOverview_Graph(benchmark::State& st)
{
    bench::OffscreenApp();
    QImage img(CMemW, CMemH, QImage::Format_RGB32);
    const std::string table = MemBenchTable();
    int64_t classes = 0;
    for (auto _ : st) {
        TMviGraphMemory g;
        g.SetMvVirtuVer(mviU3);
        g.resize(CMemW, CMemH);
        g.SetMemSize(CMemFull);
        MemBenchFill(g, table);
        TMvCanvas can(&img);
        benchmark::DoNotOptimize(g.ZeichneBild(can, QRect(0, 0, CMemW, CMemH), false));
        classes = g.GetMemCount();
    }
    st.counters["classes"] = static_cast<double>(classes);
    st.SetItemsProcessed(st.iterations() * classes);
}
BENCHMARK(BM_MemoryOverview_Graph)->Unit(benchmark::kMicrosecond);

// The same rows with a bare QPainter: per class the bar background, the filled and the free
// part; the sum bar with one rectangle per class.
void BM_MemoryOverview_BareQPainter(benchmark::State& st)
{
    bench::OffscreenApp();
    QImage img(CMemW, CMemH, QImage::Format_RGB32);
    const int rows = 20, a = 18, x0 = 11 * 8, w = CMemW - x0 - 8;
    for (auto _ : st) {
        QPainter p(&img);
        p.fillRect(img.rect(), Qt::white);
        p.fillRect(QRect(8, 4, CMemW - 16, 26), QColor(0, 120, 215));
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(x0, 27, w, a - 1);
        p.setBrush(Qt::red);
        for (int j = 0; j < rows; ++j) p.drawRect(x0 + j * w / rows, 28, w / rows, a - 3);
        for (int j = 0; j < rows; ++j) {
            const int y = (j + 3) * a;
            const int p1 = j * w / rows, p2 = (j + 1) * w / rows, p3 = p1 + (p2 - p1) * (10 + (j * 37) % 90) / 100;
            p.fillRect(QRect(x0, y + 1, w, a - 1), Qt::white);
            p.fillRect(QRect(x0 + p1, y + 2, p3 - p1, a - 3), Qt::red);
            p.fillRect(QRect(x0 + p3, y + 2, p2 - p3, a - 3), Qt::green);
        }
    }
    st.SetItemsProcessed(st.iterations() * rows);
}
BENCHMARK(BM_MemoryOverview_BareQPainter)->Unit(benchmark::kMicrosecond);

} // namespace
