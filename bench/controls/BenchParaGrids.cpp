// The parameter grids: drawing 1,000 rows of 12 typed cells beside the same texts drawn with a
// bare QPainter, in the same run; and the column grid's write text of 255 rows by 20 columns,
// every cell changed, for growing row counts, whose fitted complexity must stay linear (rows of
// equal value are grouped through a map, not by comparing every pair).
#include "MviGrids.h"
#include "MvBenchQt.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

using namespace mv;

namespace {

constexpr int CParaBenchRows = 1000, CParaBenchCols = 12, CParaCellW = 90, CParaCellH = 20;

// Twelve columns of the common kinds: texts, numbers, lists, check boxes, a colour and a lamp.
std::unique_ptr<TMviGridColsModel> PaintGridModel()
{
    static constexpr TMviCellType types[CParaBenchCols] = {ceChar, ceInte, ceFloat, ceLst, ceHake, ceHakTxt,
                                                           ceDefCol, ceRdOnly, ceLink, ceActBtn, ceLstBtn, ceZeit};
    std::vector<TMviGridColStyle> cols;
    for (TMviCellType t : types) {
        TMviGridColStyle s;
        s.Basic.Typ = t;
        s.Basic.Itms = "aus;ein;auto;";
        s.CMD.WC = "W %s=%s";
        cols.push_back(s);
    }
    auto m = std::make_unique<TMviGridColsModel>();
    m->SetRowCount(CParaBenchRows + 1);
    m->SetSpaltenFormat(cols, -1);
    for (int r = 1; r <= CParaBenchRows; ++r)
        for (int c = 1; c <= CParaBenchCols; ++c) m->SetCells(c, r, std::to_string((r + c) % 3));
    return m;
}

void BM_Paint1000x12_GridCells(benchmark::State& st)
{
    mv::bench::OffscreenApp();
    auto m = PaintGridModel();
    QImage img(CParaBenchCols * CParaCellW, 200, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter p(&img);
        for (int r = 1; r <= CParaBenchRows; ++r)
            for (int c = 1; c <= CParaBenchCols; ++c)
                PaintGridCell(p, QRect((c - 1) * CParaCellW, (r % 10) * CParaCellH, CParaCellW, CParaCellH), *m, c, r);
    }
    st.SetItemsProcessed(st.iterations() * CParaBenchRows * CParaBenchCols);
}
BENCHMARK(BM_Paint1000x12_GridCells)->Unit(benchmark::kMillisecond);

void BM_Paint1000x12_BareQPainter(benchmark::State& st)
{
    mv::bench::OffscreenApp();
    auto m = PaintGridModel();
    QImage img(CParaBenchCols * CParaCellW, 200, QImage::Format_RGB32);
    for (auto _ : st) {
        QPainter p(&img);
        for (int r = 1; r <= CParaBenchRows; ++r)
            for (int c = 1; c <= CParaBenchCols; ++c) {
                const QRect rc((c - 1) * CParaCellW, (r % 10) * CParaCellH, CParaCellW, CParaCellH);
                p.fillRect(rc, Qt::white);
                p.drawText(rc, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m->Cells(c, r)));
            }
    }
    st.SetItemsProcessed(st.iterations() * CParaBenchRows * CParaBenchCols);
}
BENCHMARK(BM_Paint1000x12_BareQPainter)->Unit(benchmark::kMillisecond);

void BM_WriteCmd_AllChanged(benchmark::State& st)
{
    const int rows = static_cast<int>(st.range(0));
    std::vector<TMviGridColStyle> cols(20);
    for (auto& s : cols) {
        s.Basic.Typ = ceInte;
        s.Basic.Max = 1e9f;
        s.CMD.WC = "mvirel %s=%s";
        s.CMD.RC = "R";
    }
    TMviGridColsModel m;
    m.SetRowCount(rows + 1);
    m.SetSpaltenFormat(cols, -1);
    m.FromStat = true;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= 20; ++c) m.SetCells(c, r, std::to_string(r % 17 + 1));
    size_t bytes = 0;
    for (auto _ : st) {
        const std::string s = m.GetWriteCmd(false);
        bytes = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    st.counters["bytes"] = static_cast<double>(bytes);
    st.SetComplexityN(rows);
    st.SetItemsProcessed(st.iterations() * rows * 20);
}
BENCHMARK(BM_WriteCmd_AllChanged)->RangeMultiplier(2)->Range(16, 255)->Arg(255)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

} // namespace
