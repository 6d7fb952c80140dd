// The memory overview of a full older device (every class of the largest variant at its largest
// size, in a memory of 0x340000 bytes): the memory table answer parsed, the classes filled and
// the overview drawn into an image, beside the same picture (rectangles, lines and texts) drawn
// with a bare QPainter in the same run.
#include "MvCanvas.h"
#include "MviGraphMemory.h"
#include "MvBenchQt.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <array>
#include <ctime>
#include <utility>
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

// A raised frame of the reference: light on the left and top, dark on the right and bottom.
void MemBenchRaised(QPainter& p, const QRect& r, int width)
{
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLine(r.bottomLeft(), r.topLeft());
    p.drawLine(r.topLeft(), r.topRight());
    p.setPen(QPen(Qt::darkGray, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomRight(), r.bottomLeft());
}

// The same picture with a bare QPainter: the indicator strip with its titles and six squares, the
// sum bar, per class its button (frame, centred name, arrow) and its bar (background, filled and
// free part, the label formatted, measured and put at the side of the bar it fits), the status
// line in bold and the frame.
void BM_MemoryOverview_BareQPainter(benchmark::State& st)
{
    bench::OffscreenApp();
    QImage img(CMemW, CMemH, QImage::Format_RGB32);
    const int rows = 20;
    static constexpr std::array<const char*, rows> names = {
        "10T1", "150T1", "10min1", "2h1", "Day1", "Evt1", "OSCI1", "TRMS1", "Harm1", "BinIn1",
        "10T2", "150T2", "10min2", "2h2", "Day2", "Evt2", "OSCI2", "TRMS2", "Harm2", "BinIn2"};
    const QFont font = QApplication::font();
    QFont bold = font;
    bold.setBold(true);
    const std::tm last = fmt::gmtime(std::time_t{1765670000});
    for (auto _ : st) {
        QPainter p(&img);
        p.setFont(font);
        const QFontMetrics fm = p.fontMetrics();
        const int c = fm.horizontalAdvance(QStringLiteral("#")), h = fm.height(), a = qRound(1.3 * h);
        const int x0 = 11 * c, w = CMemW - x0 - c;
        p.fillRect(img.rect(), Qt::black);
        const int yi = qRound(0.7 * a);
        p.fillRect(QRect(QPoint(c, yi - h), QPoint(CMemW - 1 - c, yi + h)), QColor(0, 120, 215));
        p.setFont(bold);
        const QFontMetrics fb = p.fontMetrics();
        const int d = int(2.9 * c), tw = int(1.1 * fb.horizontalAdvance(QStringLiteral("BINARY")));
        int left = c;
        for (const auto& [title, count] : {std::pair{"LED:", 6}, std::pair{"RELAY:", 0}, std::pair{"BINARY", 0}}) {
            left += tw;
            p.setPen(Qt::white);
            p.drawText(left - tw, yi - c + fb.ascent(), QString::fromLatin1(title));
            p.setBrush(Qt::white);
            for (int k = 0; k < count; ++k) p.drawRect(left + k * d + 1, yi - c + 1, 2 * c - 3, 2 * c - 3);
            if (count > 1) p.drawLine(left + 2 * c + 3, yi - c, left + 2 * c + 3, yi + c);
            left += count * d;
        }
        p.setFont(font);
        const int yh = qRound(1.5 * a);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        p.drawRect(x0, yh, w - 1, a - 2);
        p.setBrush(Qt::red);
        for (int j = 0; j < rows; ++j) p.drawRect(x0 + j * w / rows, yh + 1, w / rows - 1, a - 4);
        p.drawText(c, yh + fm.ascent(), QStringLiteral("Summe"));
        for (int j = 0; j < rows; ++j) {
            const int y = (j + 3) * a;
            const QRect b(QPoint(c, y), QPoint(10 * c, y + a));
            p.fillRect(b, Qt::black);
            MemBenchRaised(p, b, 1);
            const QString name = QString::fromLatin1(names[size_t(j)]);
            p.setPen(Qt::black);
            p.drawText(b.left() + (b.width() - fm.horizontalAdvance(name)) / 2, b.top() + (b.height() - h) / 2 + fm.ascent(),
                       name);
            const int xr = b.right() - 2, dd = int(1.2 * c), td = int(0.45 * h);
            p.setPen(Qt::darkGray);
            p.drawLine(xr - dd - 1, b.top(), xr - dd - 1, b.bottom());
            p.setPen(Qt::black);
            p.setBrush(Qt::black);
            const QPoint tri[] = {{xr - dd, b.top() + td}, {xr - dd / 2, b.bottom() - td}, {xr, b.top() + td}};
            p.drawPolygon(tri, 3);
            MemBenchRaised(p, b, 1);
            p.fillRect(QRect(x0, y + 1, w, a - 1), j % 5 == 0 ? Qt::lightGray : Qt::black);
            const int p1 = j * w / rows, p2 = (j + 1) * w / rows, p3 = p1 + (p2 - p1) * (10 + (j * 37) % 90) / 100;
            p.fillRect(QRect(x0 + p1, y + 2, p3 - p1, a - 3), Qt::red);
            p.fillRect(QRect(x0 + p3, y + 2, p2 - p3, a - 3), Qt::green);
            std::string text;
            switch (j % 4) {
            case 0: text = fmt::format("{:.1f}% [{}/{:%Y-%m-%d %H:%M:%S} - {}]", 5.0, 4096, last, "00:13:39"); break;
            case 1: text = fmt::format("{:.1f}% [{}/{:%Y-%m-%d %H:%M:%S}]", 5.0, 4096, last); break;
            case 2: text = fmt::format("{:.1f}% [REC={}/AI={}/LAST={:%Y-%m-%d %H:%M:%S}.000]", 5.0, 4096, 36880, last); break;
            default: text = fmt::format("{:.1f}% [REC={}/AI={}/BACK={}]", 5.0, 4096, 36880, 7); break;
            }
            const QString label = QString::fromStdString(text);
            const int lw = fm.horizontalAdvance(label);
            p.setPen(Qt::black);
            p.drawText((2 * x0 + p1 + p2 - lw) / 2 < x0 + w / 2 ? x0 + p1 : x0 + p2 - lw, y + 1 + fm.ascent(), label);
        }
        p.setFont(bold);
        p.setPen(Qt::black);
        p.drawText(c, (rows + 3) * a + fb.ascent(),
                   QString::fromStdString(fmt::format("{:%Y-%m-%d %H:%M:%S} - HDL={} - AVAIL={} KByte - MaxFree={:.1f} "
                                                      "kByte - UC1={}/{}L",
                                                      last, 3, CMemFull / 1024, 0.0, "0 V", 0)));
        MemBenchRaised(p, img.rect().adjusted(0, 0, -1, -1), 2);
    }
    st.SetItemsProcessed(st.iterations() * rows);
}
BENCHMARK(BM_MemoryOverview_BareQPainter)->Unit(benchmark::kMicrosecond);

} // namespace
