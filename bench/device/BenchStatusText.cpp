// A device status result of 5,000 lines read and shown on the status window's pages (parse,
// route, build every row), beside the plain way of the same work in the same run: the text split
// into lines and each line into key and value, every line a row of a plain item model shown in a
// table view of the window's size. The window is in the state a result finds it: connected (its
// content unfaded), though no device is behind it, with a page of rows shown.
#include "FrmStatus.h"
#include "MvBenchQt.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>

#include <fmt/format.h>

#include <chrono>

using namespace mv;
using Clock = std::chrono::steady_clock;

namespace {

std::string StatusBenchText(size_t n)
{
    static const char* fixed[][2] = {
        {"time.utc.soc", "1765702800"}, {"time.utc.fracsec.dst", "0"}, {"plant", "Umspannwerk Nord"},
        {"version.major", "2"}, {"version.minor", "2"}, {"version.patch", "3"}, {"upTime", "93784"},
        {"flashdrive0.total", "1073741824"}, {"flashdrive0.used", "335544320"}, {"flashdrive0.free", "734003200"},
        {"flashdrive0.bad", "0"}, {"ramdrive0.total", "268435456"}, {"ramdrive0.used", "100663296"},
        {"ramdrive0.free", "167772160"}, {"ramdrive0.bad", "0"}, {"sd0", "N/A"}};
    static const char* kinds[] = {"ccciWorker.{}.peer", "ip.if{}.address", "sysLoad.task{}", "recording.file{}",
                                  "modbus.client{}", "NTP.{}.server", "time.detail{}"};
    std::string s;
    for (const auto& f : fixed) s += fmt::format("{:<35}{}\r\n", f[0], f[1]);
    for (size_t i = std::size(fixed); i < n; ++i) {
        const size_t k = i % std::size(kinds);
        const std::string key = fmt::format(fmt::runtime(kinds[k]), k == 5 ? 1 + i % 4 : i);
        s += fmt::format("{:<35}{}\r\n", k == 5 ? key + fmt::format(".x{}", i) : key, k == 2 ? "12.5" : "value " + std::to_string(i));
    }
    return s;
}

void BM_StatusResultShown(benchmark::State& state)
{
    bench::OffscreenAppWithLoop();
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string text = StatusBenchText(n);
    TfrmStatus f;
    f.resize(1100, 720);
    f.show();  // both shown, so that each figure holds its painting
    f.PanelBack->setEnabled(true);
    f.MenuBtnClick(f.btnCCCI);
    for (int turns = 0; turns < 2000 && !(f.ActiveFrame() == f.FFrameCCCI && f.MenuEnabled()); ++turns) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (f.ActiveFrame() != f.FFrameCCCI) state.SkipWithError("page not shown");
    QStandardItemModel plain;
    QTableView plainView;
    plainView.setModel(&plain);
    plainView.resize(1100, 720);
    plainView.show();
    double showSecs = 0, plainSecs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        f.ShowStatusText(text);
        QCoreApplication::processEvents();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        showSecs += s;
        state.SetIterationTime(s);
        if (f.ValList().Count() != n) state.SkipWithError("lines lost");

        const auto p0 = Clock::now();
        plain.clear();
        plain.setColumnCount(2);
        const std::string_view all(text);
        for (size_t i = 0; i < all.size();) {
            size_t e = all.find("\r\n", i);
            if (e == std::string_view::npos) e = all.size();
            const std::string_view line = all.substr(i, e - i);
            const size_t k = line.find(' ');
            const std::string_view key = line.substr(0, k);
            const size_t v = k == std::string_view::npos ? line.size() : line.find_first_not_of(' ', k);
            const std::string_view value = v == std::string_view::npos ? std::string_view() : line.substr(v);
            plain.appendRow({new QStandardItem(QString::fromUtf8(key.data(), qsizetype(key.size()))),
                             new QStandardItem(QString::fromUtf8(value.data(), qsizetype(value.size())))});
            i = e + 2;
        }
        QCoreApplication::processEvents();
        plainSecs += std::chrono::duration<double>(Clock::now() - p0).count();
        if (size_t(plain.rowCount()) != n) state.SkipWithError("plain rows lost");
    }
    const auto it = static_cast<double>(state.iterations());
    state.counters["show_ms"] = showSecs / it * 1e3;
    state.counters["plain_ms"] = plainSecs / it * 1e3;
    state.counters["show_over_plain"] = plainSecs > 0 ? showSecs / plainSecs : 0;
    state.counters["show_us_per_line"] = showSecs / it / static_cast<double>(n) * 1e6;
}

BENCHMARK(BM_StatusResultShown)->Arg(5000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
