// One update of the online curve panel as the device delivers it once a second: a data answer
// of one 200 ms record taken by the panel (decoded by its reader, appended to a 2,500-row axis
// of four curves that drops its oldest row, the table's latest values, the graph repainted);
// beside it, in the same run, the plain way of the same work: the same answer read by a plain
// loop (escapes undone, the four big-endian values), a plain rolling array of the rows, the four
// latest values as texts, and the four polylines and the graph's texts drawn with a bare QPainter
// into a picture of the graph's size.
#include "MviGraphCurve.h"
#include "MviPanOnlCurve.h"
#include "MviAnswerBuilder.h"
#include "MvBenchMviPlain.h"
#include "MvBenchTexts.h"
#include "MvCanvas.h"

#include "BenchQtApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace mv;

namespace {

constexpr int COnlCrvRows = 2500, COnlCrvW = 1000, COnlCrvH = 560;

struct TOnlCurveBench {
    test::TMviTestDict Dict;
    test::TMviDeviceClass Dev{true, 3000, 32, 17, {1001, 1002, 1003, 1004}, {vtFloat32, vtFloat32, vtFloat32, vtFloat32}};
    std::unique_ptr<TMviPanOnlCurve> Panel;
    std::string Last;
    uint32_t Upto = 100;

    TOnlCurveBench()
    {
        for (uint32_t id : {1001u, 1002u, 1003u, 1004u}) Dict.Add(id, "U" + std::to_string(id - 1000), vtFloat32);
        Dev.WriteUpto(Upto, 1700000000, 1);
        Panel = std::make_unique<TMviPanOnlCurve>();
        Panel->Handle = 918;
        Panel->TabSheet = 1;
        Panel->MvVerNum = test::MviVersion("4.2.20");
        Panel->SetVirtuVer(mviU3);
        Panel->OnGetMessPtr = Dict.Callback();
        Panel->OnReqData = [this](TSender, TStatKenn, const std::string& t, uint64_t) { Last = t; };
        TMviOnlDataStyle st;
        st.DefCls = mv_s02_1;
        st.Po = {0, 0, COnlCrvW, COnlCrvH + 200};
        Panel->SetVisuValues(st);
        Panel->SetStatList("");
        Panel->GetReadCmd();
        Panel->SetValueByHdl(Dev.ConfAnswer(), 918, mviGetConf);
        Panel->SetValueByHdl(Dev.MapAnswer(), 918, mviGetChMap);
        Panel->resize(COnlCrvW, COnlCrvH + 200);
        Panel->show();
        QApplication::processEvents();
        Panel->ResizePanel();
        Panel->GraphCrv()->GetXAxis(0)->SetMaxLstCnt(COnlCrvRows);
        while (Panel->GraphCrv()->GetXAxis(0)->Count() < COnlCrvRows) Step();
    }
    // The device writes one record, the panel reads it.
    std::string NextAnswer()
    {
        Dev.WriteUpto(++Upto, 1700000000, 1);
        return Dev.ReadAnswer(Panel->Reader()->ReadStr());
    }
    void Step() { Panel->SetValueByHdl(NextAnswer(), 918, mviGetData); }
};

void BM_OnlineCurve_Update2500(benchmark::State& st)
{
    MvBenchApp();
    TOnlCurveBench b;
    const int32_t drawn0 = b.Panel->GraphCrv()->DrawGenerate();
    for (auto _ : st) {
        st.PauseTiming();
        const std::string answer = b.NextAnswer();
        st.ResumeTiming();
        b.Panel->SetValueByHdl(answer, 918, mviGetData);
    }
    st.counters["rows"] = b.Panel->GraphCrv()->GetXAxis(0)->Count();
    // Every update repaints the graph's picture, at this size.
    st.counters["paints_per_update"] = double(b.Panel->GraphCrv()->DrawGenerate() - drawn0) / double(st.iterations());
    st.counters["graph_w"] = b.Panel->GraphCrv()->width();
    st.counters["graph_h"] = b.Panel->GraphCrv()->height();
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_OnlineCurve_Update2500)->Unit(benchmark::kMicrosecond);

void BM_OnlineCurve_PlainRollAndQPainter(benchmark::State& st)
{
    MvBenchApp();
    std::vector<bench::TBenchText> texts;
    {
        TOnlCurveBench b;
        texts = bench::PictureTexts(QSize(COnlCrvW, COnlCrvH), [&b](QPaintDevice& d) {
            TMvCanvas can(&d);
            b.Panel->GraphCrv()->ZeichneBild(can, QRect(0, 0, COnlCrvW, COnlCrvH), false);
        });
    }
    test::TMviDeviceClass dev{true, 3000, 32, 17, {1001, 1002, 1003, 1004}, {vtFloat32, vtFloat32, vtFloat32, vtFloat32}};
    uint32_t upto = 100;
    std::deque<std::array<float, 4>> rows;
    for (int i = 0; i < COnlCrvRows; ++i) rows.push_back({float(i), float(i + 1), float(i + 2), float(i + 3)});
    QImage img(COnlCrvW, COnlCrvH, QImage::Format_RGB32);
    QPolygonF line(COnlCrvRows);
    TBytes bytes;
    std::array<QString, 4> latest;
    for (auto _ : st) {
        st.PauseTiming();
        dev.WriteUpto(++upto, 1700000000, 1);
        const std::string answer = dev.DataAnswer({upto});
        st.ResumeTiming();
        bench::PlainMviAnswerBytes(answer, true, bytes);
        if (bytes.size() < 32 || bench::PlainMviBE(bytes.data(), 2) != 17) st.SkipWithError("record not read");
        std::array<float, 4> r{};
        for (size_t c = 0; c < 4; ++c) r[c] = bench::PlainMviFloat(bytes.data() + 14 + 4 * c);
        rows.pop_front();
        rows.push_back(r);
        for (size_t c = 0; c < 4; ++c) latest[c] = QString::number(double(r[c]), 'f', 2);
        img.fill(Qt::white);
        QPainter p(&img);
        for (int c = 0; c < 4; ++c) {
            float lo = rows.front()[size_t(c)], hi = lo;
            for (const auto& row : rows) lo = std::min(lo, row[size_t(c)]), hi = std::max(hi, row[size_t(c)]);
            const double k = hi > lo ? (COnlCrvH - 20) / double(hi - lo) : 1;
            for (int i = 0; i < COnlCrvRows; ++i)
                line[i] = QPointF(double(i) * COnlCrvW / COnlCrvRows, COnlCrvH - 10 - (rows[size_t(i)][size_t(c)] - lo) * k);
            p.setPen(QColor::fromHsv(c * 90, 255, 200));
            p.drawPolyline(line);
        }
        bench::DrawPictureTexts(p, texts);
        benchmark::DoNotOptimize(img.bits());
        benchmark::DoNotOptimize(latest);
    }
    st.counters["texts"] = double(texts.size());
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_OnlineCurve_PlainRollAndQPainter)->Unit(benchmark::kMicrosecond);

} // namespace

