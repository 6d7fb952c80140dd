// A desk of 200 station tiles (110 x 120 pixels, each with two online values shown as text):
// regenerating every tile's cached picture, beside drawing the same 200 frames, backgrounds and
// each tile's texts (taken from one drawing of the tile) with a bare QPainter into 200 images of
// the same size, measured in the same run. The counters give the bytes of the 200 pictures and the growth of the heap when the
// desk was made and painted once. CPU is the whole process's: Qt's painting may use worker threads.
#include "MviDeskContainers.h"
#include "MviDeskTile.h"

#include "MvBenchDesk.h"
#include "MvBenchQt.h"
#include "MvBenchTexts.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "SQLunit.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <malloc.h>
#include <memory>
#include <vector>

using namespace mv;

namespace {

constexpr int CDeskBenchTiles = 200;
constexpr int CDeskBenchW = 110, CDeskBenchH = 120;

// Bytes the heap has handed out (and not taken back), mapped blocks included: unlike the
// resident size it does not hide memory that an earlier run freed and this one reuses.
int64_t DeskBenchHeap()
{
    const struct mallinfo2 mi = mallinfo2();
    return int64_t(mi.uordblks + mi.hblkhd);
}

struct TDeskBenchDesk {
    std::unique_ptr<QWidget> host;
    std::vector<TMvGraphStation*> tiles;
    int64_t heapGrowth = 0;

    TDeskBenchDesk()
    {
        bench::OffscreenApp();
        SetUserFormatSettings(TFormatSettings::Invariant());
        CreateSQLSyntax("MySQL");
        const int64_t before = DeskBenchHeap();
        bench::MakeDeskTiles(host, tiles, CDeskBenchTiles, CDeskBenchW, CDeskBenchH);
        heapGrowth = DeskBenchHeap() - before;
    }
};

void BM_DeskTilesRepaint(benchmark::State& st)
{
    TDeskBenchDesk desk;
    for (auto _ : st) {
        for (auto* t : desk.tiles) t->BildToMonitor();
        benchmark::DoNotOptimize(desk.tiles.front()->DrawGenerate());
    }
    st.counters["picture_bytes"] = double(CDeskBenchTiles) * CDeskBenchW * CDeskBenchH * 4;
    st.counters["heap_growth_bytes"] = double(desk.heapGrowth);
    st.SetItemsProcessed(st.iterations() * CDeskBenchTiles);
}
BENCHMARK(BM_DeskTilesRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Reference: the frames, backgrounds and texts alone with a bare painter into 200 images.
void BM_DeskTilesBarePainter(benchmark::State& st)
{
    bench::OffscreenApp();
    std::vector<std::vector<bench::TBenchText>> texts;
    {
        TDeskBenchDesk desk;
        for (auto* t : desk.tiles)
            texts.push_back(bench::PictureTexts(QSize(CDeskBenchW, CDeskBenchH), [t](QPaintDevice& d) {
                TMvCanvas can(&d);
                t->ZeichneBild(can, QRect(0, 0, CDeskBenchW, CDeskBenchH), false);
            }));
    }
    const int64_t before = DeskBenchHeap();
    std::vector<QImage> imgs(CDeskBenchTiles, QImage(CDeskBenchW, CDeskBenchH, QImage::Format_RGB32));
    for (auto& i : imgs) i.fill(Qt::white);
    const int64_t growth = DeskBenchHeap() - before;
    for (auto _ : st) {
        size_t n = 0;
        for (auto& img : imgs) {
            QPainter p(&img);
            p.fillRect(0, 0, CDeskBenchW, CDeskBenchH, QColor(0x80, 0x80, 0x80));
            p.setPen(Qt::black);
            p.drawRect(0, 0, CDeskBenchW - 1, CDeskBenchH - 1);
            p.fillRect(8, 20, CDeskBenchW - 16, 60, Qt::white);
            bench::DrawPictureTexts(p, texts[n++]);
        }
        benchmark::DoNotOptimize(imgs.front().constBits());
    }
    st.counters["picture_bytes"] = double(CDeskBenchTiles) * CDeskBenchW * CDeskBenchH * 4;
    st.counters["heap_growth_bytes"] = double(growth);
    st.counters["texts_per_tile"] = double(texts.front().size());
    st.SetItemsProcessed(st.iterations() * CDeskBenchTiles);
}
BENCHMARK(BM_DeskTilesBarePainter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
