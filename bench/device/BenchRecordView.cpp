// The record views on large inputs. A one-year 10-minute file (52,560 records of 12 values)
// opened in the record view and drawn (the quantity tree, every record into the curve box, the
// picture painted), beside the plain way of the same work: the file read by the record reader,
// its quantities into a plain tree widget, every record's values into plain arrays and each
// quantity reduced to its least and greatest value per pixel column and drawn as one polyline
// through them with a bare QPainter into a picture of the window's size; and the offline
// view's scan of a data folder of 100 stations with 5,000 files each, beside a plain walk over
// the same tree that finds each folder's newest file by its name and reads the newest event
// file's header. Time and peak memory (the process's high-water mark, reset before each run) of
// each, in the same run.
#include "MvBenchTemp.h"
#include "FileReadOutEvents.h"
#include "FileReadOutRecData.h"
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "MvFMPaintBoxCrv.h"
#include "NovaOffline.h"
#include "NovaOnline.h"
#include "RecFileWriter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace mv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mv::bench::TPeak;

namespace {

constexpr size_t CYearRecords = 52560;
constexpr uint32_t CValues = 12;
constexpr uint32_t CT0 = 1672531200;  // 2023-01-01

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Every value of the file a single-precision float of one group.
bool YearLookup(void*, uint32_t id, TMessRec& r)
{
    if ((id >> 20) != 0x011) return false;
    r.Clear();
    r.Short = fmt::format("v{}", id & 0xFFFFF);
    r.Unt = "V";
    r.ValTyp = vtFloat32;
    return true;
}

const std::string& YearFile()
{
    static const std::string fn = [] {
        const fs::path p = mv::bench::TempDir() / fmt::format("10min-12345678-{}-000.log", getpid());
        std::vector<rectest::TDp> dps = {{rectest::CIdTime, 8, "TIME"}, {rectest::CIdStatus, 4, "STATUS"}};
        for (uint32_t k = 0; k < CValues; ++k) dps.push_back({0x01100000u + k, 4, fmt::format("v{}", k)});
        std::vector<tmStamp_t> stamps;
        stamps.reserve(CYearRecords);
        for (size_t j = 0; j < CYearRecords; ++j) stamps.push_back({CT0 + static_cast<uint32_t>(j) * 600, 0});
        rectest::TRecFileLayout s;
        const TBytes bytes = rectest::WriteIntervalFile(s, dps, stamps);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }();
    return fn;
}

void BM_YearFileOpenedAndDrawn(benchmark::State& state)
{
    mv::bench::OffscreenAppWithLoop();
    const std::string fn = YearFile();
    double view = 0, plain = 0, viewMiB = 0, plainMiB = 0;
    int n = 0;
    for (auto _ : state) {
        {
            const TPeak peak;
            const auto t0 = Clock::now();
            TFormOnline f;
            f.OnGetMessPtr = YearLookup;
            f.resize(1106, 700);
            f.show();
            f.RecToTable(fn);
            auto* box = f.CrvTimeBox();
            if (!box || box->MessCnt() != static_cast<int32_t>(CYearRecords)) state.SkipWithError("not drawn");
            if (box) benchmark::DoNotOptimize(box->Picture().width());
            view += Since(t0);
            viewMiB = std::max(viewMiB, peak.MiB());
        }
        {
            const TPeak peak;
            const auto t0 = Clock::now();
            TBytes stream;
            std::vector<TTblStrc> data;
            std::vector<TVecIdxStruct> groups;
            std::vector<std::string> doubles;
            int32_t recSize = 0;
            uint32_t rate = 0;
            mv_context_t ctx{};
            time_tz_t tz{};
            int64_t mn = 0, mx = 0;
            envMan_usrDat_t usr{};
            if (!AnalyseRecData(fn, mv_10m_1, stream, data, groups, doubles, YearLookup, recSize, rate, ctx, tz, mn,
                                mx, usr) ||
                recSize <= 0)
                state.SkipWithError("not read");
            QTreeWidget tree;
            tree.resize(260, 700);
            auto* top = new QTreeWidgetItem(QStringList{QStringLiteral("Werte")});
            std::vector<std::vector<float>> values;
            const size_t recs = recSize > 0 ? stream.size() / size_t(recSize) : 0;
            for (const TTblStrc& d : data) {
                if (d.ValTyp != vtFloat32) continue;
                auto* q = new QTreeWidgetItem(top, QStringList{QString::fromStdString(d.Short)});
                q->setCheckState(0, Qt::Checked);
                std::vector<float>& v = values.emplace_back(recs);
                for (size_t r = 0; r < recs; ++r) std::memcpy(&v[r], stream.data() + r * size_t(recSize) + size_t(d.Offs), 4);
            }
            tree.addTopLevelItem(top);
            top->setExpanded(true);
            tree.show();
            QImage pic(1106, 700, QImage::Format_RGB32);
            pic.fill(Qt::white);
            {
                // each quantity reduced to its least and greatest value per pixel column, drawn
                // as one polyline through them
                constexpr int CCols = 1040;
                QPainter p(&pic);
                std::vector<QPointF> pts;
                pts.reserve(2 * CCols);
                for (size_t k = 0; k < values.size(); ++k) {
                    const auto [lo, hi] = std::minmax_element(values[k].begin(), values[k].end());
                    const double span = lo == values[k].end() || *hi == *lo ? 1.0 : double(*hi - *lo);
                    const double base = lo == values[k].end() ? 0.0 : double(*lo);
                    pts.clear();
                    for (size_t r = 0; r < recs;) {
                        const size_t col = r * CCols / recs;
                        float mn = values[k][r], mx = mn;
                        for (++r; r < recs && r * CCols / recs == col; ++r) {
                            mn = std::min(mn, values[k][r]);
                            mx = std::max(mx, values[k][r]);
                        }
                        const double x = 40 + double(col);
                        pts.emplace_back(x, 680 - 660 * (mn - base) / span);
                        pts.emplace_back(x, 680 - 660 * (mx - base) / span);
                    }
                    p.setPen(QColor::fromHsv(int(k) * 30, 220, 200));
                    p.drawPolyline(pts.data(), int(pts.size()));
                }
            }
            QApplication::processEvents();
            if (values.size() != CValues || recs != CYearRecords) state.SkipWithError("plain values lost");
            benchmark::DoNotOptimize(pic.constBits());
            plain += Since(t0);
            plainMiB = std::max(plainMiB, peak.MiB());
        }
        ++n;
    }
    state.counters["view_s"] = view / n;
    state.counters["plain_s"] = plain / n;
    state.counters["view/plain"] = view / plain;
    state.counters["view_MiB"] = viewMiB;
    state.counters["plain_MiB"] = plainMiB;
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(CYearRecords) * n / view);
}
BENCHMARK(BM_YearFileOpenedAndDrawn)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 station folders of 4,000 record and 1,000 event files; only each station's newest files
// carry content (the scan reads the newest one's header), the others are empty. Made once and kept
// under the build folder: made and removed again by every run, its 500,000 files were some 15 s of
// `make bench` on two processors. Taken only when its mark beside it says it is whole (written
// after the last file) and every newest event file holds what this program writes; otherwise made
// afresh. Nothing writes into it: the scan and the walk only read.
const fs::path& DataTree()
{
    static const fs::path root = [] {
        const fs::path d = fs::path(MV_BENCH_CACHE_DIR) / "offline-100x5000";
        const fs::path whole = fs::path(MV_BENCH_CACHE_DIR) / "offline-100x5000.whole";
        rectest::TRecFileLayout s;
        s.UsrTag = "";
        const TBytes evt = rectest::WriteEventFile(s, {});
        const auto newestEvent = [&d](uint32_t st) {
            return d / std::to_string(21000000 + st) / "Event" /
                   fmt::format("{}-{}-000.log", 21000000 + st, CT0 + 4999 * 600);
        };
        std::error_code ec;
        bool kept = fs::exists(whole, ec);
        for (uint32_t st = 0; kept && st < 100; ++st) {
            std::ifstream in(newestEvent(st), std::ios::binary);
            const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            kept = got.size() == evt.size() && std::memcmp(got.data(), evt.data(), evt.size()) == 0;
        }
        if (kept) return d;
        fs::remove(whole, ec);
        fs::remove_all(d, ec);
        for (uint32_t st = 0; st < 100; ++st) {
            const fs::path station = d / std::to_string(21000000 + st);
            fs::create_directories(station / "Recorder");
            fs::create_directories(station / "Event");
            for (uint32_t i = 0; i < 5000; ++i) {
                const bool rec = i < 4000;
                const std::string name = rec ? fmt::format("10min-{}-{}-000.log", 21000000 + st, CT0 + i * 600)
                                             : fmt::format("{}-{}-000.log", 21000000 + st, CT0 + i * 600);
                const fs::path p = station / (rec ? "Recorder" : "Event") / name;
                const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
                if (fd < 0) return d;  // left without its mark: the walk's count names it
                if (i == 4999 && ::write(fd, evt.data(), evt.size()) != ssize_t(evt.size())) {
                    ::close(fd);
                    return d;
                }
                ::close(fd);
            }
        }
        std::ofstream(whole) << "500000\n";
        return d;
    }();
    return root;
}

void BM_OfflineScan100Stations5000Files(benchmark::State& state)
{
    const fs::path& root = DataTree();
    double scan = 0, walk = 0, scanMiB = 0, walkMiB = 0;
    int n = 0;
    for (auto _ : state) {
        {
            const TPeak peak;
            const auto t0 = Clock::now();
            const std::vector<TVtmpRec> st = ScanStations(root.string() + "/", nullptr, nullptr, nullptr);
            if (st.size() != 100) state.SkipWithError("stations missing");
            scan += Since(t0);
            scanMiB = std::max(scanMiB, peak.MiB());
        }
        {
            const TPeak peak;
            const auto t0 = Clock::now();
            // per station: every file listed, the newest of each folder found by its name, the
            // newest event file's header read (the bytes the scan reads: behind the base frame)
            size_t files = 0, headers = 0;
            std::vector<char> head(sizeof(srb_sysEnvHeader_t));
            for (const auto& st : fs::directory_iterator(root)) {
                for (const char* sub : {"Recorder", "Event"}) {
                    std::string newest;
                    for (const auto& e : fs::directory_iterator(st.path() / sub)) {
                        if (!e.is_regular_file()) continue;
                        ++files;
                        std::string name = e.path().filename().string();
                        if (name > newest) newest = std::move(name);
                    }
                    if (newest.empty() || std::string_view(sub) != "Event") continue;
                    std::ifstream in(st.path() / sub / newest, std::ios::binary);
                    in.seekg(CEvtFileHeadPos);
                    headers += in.read(head.data(), std::streamsize(head.size())).gcount() == std::streamsize(head.size());
                }
            }
            if (files != 500000 || headers != 100) state.SkipWithError("files missing");
            walk += Since(t0);
            walkMiB = std::max(walkMiB, peak.MiB());
        }
        ++n;
    }
    state.counters["scan_s"] = scan / n;
    state.counters["walk_s"] = walk / n;
    state.counters["scan/walk"] = scan / walk;
    state.counters["scan_MiB"] = scanMiB;
    state.counters["walk_MiB"] = walkMiB;
}
BENCHMARK(BM_OfflineScan100Stations5000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// The files and the tree go with the program.
struct TBenchCleanup {
    ~TBenchCleanup()
    {
        std::error_code ec;
        fs::remove(mv::bench::TempDir() / fmt::format("10min-12345678-{}-000.log", getpid()), ec);
        fs::remove_all(mv::bench::TempDir() / fmt::format("mv-bench-offline-{}", getpid()), ec);
    }
} GBenchRecordViewCleanup;

} // namespace
