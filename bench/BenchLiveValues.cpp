// Live values: one stream record decoded and shown by the visualisation window (value panel,
// harmonics, a 4096-sample oscillogram; what the record marked for repainting painted at once, as
// the event loop paints it), beside the same record decoded and shown the plain way in a plain
// window of the same size, which repaints what the record changed as the program's does: the
// panel's texts set into as many line edits, the four harmonics arrays drawn as bars,
// the twelve channels' samples drawn as polylines with a bare QPainter, each with a frame, the grid
// and scale lines and the texts the window's display draws (caption, scale texts, axis labels,
// legend and info box), both taken from one drawing of the display, the texts in the same fonts at
// the same places, the lines with a plain pen.
// The goal is under 50 ms a record shown. The memory run streams one hour of records at the
// simulator's pace (one a second) through each display and compares the resident memory after
// the first minute with the memory after the hour.
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "MvBenchTexts.h"
#include "MvPaintRecorder.h"
#include "MvFMPaintBoxCrv.h"
#include "MvFMPaintBoxHarm.h"
#include "MvQtEventLoop.h"
#include "NovaVisu.h"
#include "NovaVisuDecode.h"

#include "MvNovaStructClasses.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

using namespace mv;

namespace {

constexpr uint32_t CLiveSamples = 4096;

TBytes PanelRecord(uint32_t k)
{
    c_s_t_V2_2 r{};
    r.u.f = 50.0f + 0.01f * float(k % 7);
    r.u.u1 = 230.4f + float(k % 5);
    r.i.i1 = 12.0f;
    r.p.l1_p = 1500.0f + float(k);
    r.p.l1_cosphi = 0.95f;
    r.p.l1_cosphi_y = 1;
    return RecBytes(r);
}

TBytes HrmRecord(uint32_t k)
{
    c_150t_t_V2_2 r{};
    for (size_t h = 0; h < 51; ++h) r.u.u1h[h] = r.u.u2h[h] = r.u.u3h[h] = float((h * 7 + k) % 10) / 3.0f;
    r.time = tmStamp_t{1700000000 + k, 0};
    return RecBytes(r);
}

TBytes OsziRecord(uint32_t k)
{
    TBytes out(60 + size_t(CLiveSamples) * 48, 0);
    for (uint32_t n = 0; n < CLiveSamples; ++n) {
        float s[12];
        for (int c = 0; c < 12; ++c) s[c] = float(325.0 * std::sin(0.0077 * n + c + k));
        std::memcpy(out.data() + 60 + size_t(n) * 48, s, sizeof(s));
    }
    return out;
}

enum TLiveKind { lkPanel, lkHrm, lkOszi };

struct TLiveLine {
    QLineF Line;
    QColor Pen;
};

TBytes LiveRecord(TLiveKind kind, uint32_t k)
{
    return kind == lkPanel ? PanelRecord(k) : kind == lkHrm ? HrmRecord(k) : OsziRecord(k);
}

// A window with a unit of record version 2, showing one display, in the state the stream's
// records find it: connected (the window's content unfaded), though no device is behind the unit.
struct TLiveWindow {
    std::unique_ptr<TFormVisu> F;
    explicit TLiveWindow(TLiveKind kind)
    {
        bench::OffscreenAppWithLoop();
        F = std::make_unique<TFormVisu>();
        F->SetComUnit(false, false, ipverV4);
        TNovaFW fw{};
        fw.Revision = 0x02020300;
        fw.CalcVer();
        F->FComUnit->SetRev(fw);
        F->ConnEst(nullptr, true);
        F->resize(1200, 760);
        F->show();
        (kind == lkPanel ? F->ActPanel : kind == lkHrm ? F->ActHrmULE : F->ActOsci)->trigger();
        QApplication::processEvents();
    }
    // The shown display's box; none for the value panel.
    MvFMPaintBox::TMvPaintBox* Box(TLiveKind kind) const
    {
        return kind == lkHrm ? static_cast<MvFMPaintBox::TMvPaintBox*>(F->HrmBox())
               : kind == lkOszi ? static_cast<MvFMPaintBox::TMvPaintBox*>(F->OsziBox())
                                : nullptr;
    }
    // The texts the shown display draws, from one drawing of it at its size.
    std::vector<bench::TBenchText> Texts(TLiveKind kind) const
    {
        MvFMPaintBox::TMvPaintBox* box = Box(kind);
        if (!box) return {};
        const QSize size = box->size();
        return bench::PictureTexts(size, [&](QPaintDevice& d) { box->PaintOn(d, QSizeF(size)); });
    }
    // The lines the shown display draws (grid, scale and separator lines), from one drawing of it.
    std::vector<TLiveLine> Lines(TLiveKind kind) const
    {
        MvFMPaintBox::TMvPaintBox* box = Box(kind);
        if (!box) return {};
        TMvPaintRecorder rec(box->size());
        box->PaintOn(rec, QSizeF(box->size()));
        std::vector<TLiveLine> out;
        for (const TPaintRecord& r : rec.Of(TPaintRecord::prLine))
            if (r.Points.size() == 2) out.push_back({QLineF(r.Points[0], r.Points[1]), r.Pen.isValid() ? r.Pen : QColor(Qt::black)});
        return out;
    }
    void Show(const TBytes& rec)
    {
        TByteTransport& b = F->FComUnit->Bytes();
        b.FBytes = rec;
        b.SmplCnt = CLiveSamples;
        b.smplrte = 40960;
        b.TS_Mess = tmStamp_t{1700000000, 0};
        F->UpdateGrid();
        // What the record marked for repainting is painted now, as the event loop paints it next.
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
};

void BM_LiveDecodeAndShow(benchmark::State& state)
{
    const auto kind = TLiveKind(state.range(0));
    TLiveWindow w(kind);
    const TBytes recs[2] = {LiveRecord(kind, 1), LiveRecord(kind, 2)};
    MvFMPaintBox::TMvPaintBox* box = w.Box(kind);
    const int32_t painted = box ? box->PaintCnt() : 0;
    uint32_t k = 0;
    for (auto _ : state) w.Show(recs[k++ & 1]);
    if (box) {
        state.counters["box_paints"] = double(box->PaintCnt() - painted) / double(state.iterations());
        if (box->PaintCnt() - painted < int64_t(state.iterations())) state.SkipWithError("a record was not painted");
    }
    state.SetItemsProcessed(state.iterations());
}

// The plain window: line edits for the panel, a bare painter for bars and curves.
class TLivePlainWindow : public QWidget {
public:
    // Made once the application exists (OffscreenAppWithLoop).
    explicit TLivePlainWindow(TLiveKind kind) : FKind(kind)
    {
        if (kind == lkPanel) {
            auto* grid = new QGridLayout(this);
            for (size_t k = 0; k < CPanelFields.size(); ++k) {
                FEdits.push_back(new QLineEdit(this));
                grid->addWidget(FEdits.back(), int(k % 14), int(k / 14));
            }
        }
        if (kind == lkHrm) FHrm.resize(4);
        if (kind == lkOszi) FSamples.resize(size_t(CLiveSamples) * 12);
        resize(1200, 760);
        show();
        QApplication::processEvents();
    }
    // The texts, lines and area of the program's display: the record changes that area only.
    void SetDisplay(std::vector<bench::TBenchText> texts, std::vector<TLiveLine> lines, QSize area)
    {
        FTexts = std::move(texts);
        FLines = std::move(lines);
        FArea = QRect(QPoint(0, 0), area.isEmpty() ? size() : area);
    }
    void Show(TByteSpan rec)
    {
        if (FKind == lkPanel) {
            for (size_t k = 0; k < CPanelFields.size(); ++k) {
                const TPanelField& f = CPanelFields[k];
                float v = 0;
                if (ReadRecFloat(rec, SecRecOffset(2, f.Path), v))
                    FEdits[k]->setText(QString::fromStdString(PanelValueText(v, CPanelUnit[f.Unit], '.')));
            }
        } else if (FKind == lkHrm) {
            const char* paths[] = {"u.u1h", "u.u2h", "u.u3h", "u.unh"};
            for (size_t l = 0; l < 4; ++l) ReadRecFloats(rec, Hrm150RecOffset(2, paths[l]), FHrm[l].data(), FHrm[l].size());
        } else {
            for (uint32_t n = 0; n < CLiveSamples; ++n)
                for (int c = 0; c < 12; ++c)
                    ReadRecFloat(rec, 60 + uint64_t(n) * 48 + uint64_t(c) * 4, FSamples[size_t(n) * 12 + size_t(c)]);
        }
        // What the record changed is marked, as the program's window marks it: the line edits
        // mark themselves, the drawing marks its display's area; then painted at once.
        if (FKind != lkPanel) update(FArea);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(FArea, Qt::white);
        const int aw = FArea.width(), ah = FArea.height();
        if (FKind != lkPanel) {
            // the frame, and the display's grid and scale lines
            p.setPen(Qt::black);
            p.drawRect(QRect(20, 20, aw - 40, ah - 60));
            for (const TLiveLine& l : FLines) {
                p.setPen(l.Pen);
                p.drawLine(l.Line);
            }
        }
        if (FKind == lkHrm) {
            const double w = double(aw - 40) / (51 * 4);
            for (size_t l = 0; l < FHrm.size(); ++l)
                for (size_t h = 0; h < FHrm[l].size(); ++h) {
                    const int x = 20 + int((h * 4 + l) * w), bar = int(FHrm[l][h] * 100);
                    p.fillRect(QRect(x, ah - 40 - bar, std::max(1, int(w)), bar), QColor::fromHsv(int(l) * 80, 200, 200));
                }
        } else if (FKind == lkOszi) {
            std::vector<QPointF> pts(CLiveSamples);
            const double sx = double(aw - 40) / CLiveSamples, sy = (ah - 40) / 2 / 400.0;
            for (int c = 0; c < 12; ++c) {
                for (uint32_t n = 0; n < CLiveSamples; ++n)
                    pts[n] = QPointF(20 + n * sx, ah / 2 - FSamples[size_t(n) * 12 + size_t(c)] * sy);
                p.setPen(QColor::fromHsv(c * 30, 220, 200));
                p.drawPolyline(pts.data(), int(pts.size()));
            }
        }
        bench::DrawPictureTexts(p, FTexts);
    }

private:
    TLiveKind FKind;
    QRect FArea;
    std::vector<bench::TBenchText> FTexts;
    std::vector<TLiveLine> FLines;
    std::vector<QLineEdit*> FEdits;
    std::vector<THrm> FHrm;
    std::vector<float> FSamples;
};

void BM_LivePlainDecodeAndShow(benchmark::State& state)
{
    const auto kind = TLiveKind(state.range(0));
    bench::OffscreenAppWithLoop();
    const TBytes recs[2] = {LiveRecord(kind, 1), LiveRecord(kind, 2)};
    std::vector<bench::TBenchText> texts;
    std::vector<TLiveLine> lines;
    QSize area;
    {
        TLiveWindow shown(kind);
        shown.Show(recs[0]);
        texts = shown.Texts(kind);
        lines = shown.Lines(kind);
        if (MvFMPaintBox::TMvPaintBox* box = shown.Box(kind)) area = box->size();
    }
    state.counters["lines"] = double(lines.size());
    TLivePlainWindow w(kind);
    w.SetDisplay(std::move(texts), std::move(lines), area);
    uint32_t k = 0;
    for (auto _ : state) w.Show(recs[k++ & 1]);
    state.SetItemsProcessed(state.iterations());
}

// One hour at one record a second; memory after the first minute beside memory after the hour.
void BM_LiveMemoryOneHour(benchmark::State& state)
{
    const auto kind = TLiveKind(state.range(0));
    for (auto _ : state) {
        TLiveWindow w(kind);
        long minute = 0;
        for (uint32_t k = 0; k < 3600; ++k) {
            w.Show(LiveRecord(kind, k));
            if (k == 59) minute = bench::StatusKiB("VmRSS:");
        }
        const long hour = bench::StatusKiB("VmRSS:");
        state.counters["rss_minute_MiB"] = double(minute) / 1024.0;
        state.counters["rss_hour_MiB"] = double(hour) / 1024.0;
        state.counters["hour_vs_minute_pct"] = 100.0 * double(hour - minute) / double(minute);
    }
}

// kind 0 value panel, 1 harmonics, 2 oscillogram.
void LiveArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("kind");
    for (int k = 0; k < 3; ++k) b->Arg(k);
}

} // namespace

BENCHMARK(BM_LivePlainDecodeAndShow)->Apply(LiveArgs)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LiveDecodeAndShow)->Apply(LiveArgs)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LiveMemoryOneHour)->Apply(LiveArgs)->Unit(benchmark::kSecond)->Iterations(1);
