// A firmware image over a slow link, through the main window as the user starts it: the device
// (the simulator) lies behind a relay that passes the program's bytes at 50 kB/s. The program's
// socket buffer (some 4 MB on loopback) then takes no byte for half a minute at a time while the
// link carries on: the upload and the mass update go through, the busy ring counts the bytes the
// device took, and only a link that takes nothing at all any more ends as a lost one.
#include "DevSim.h"
#include "FrmFlash.h"
#include "FrmMain.h"
#include "LiteTestApp.h"
#include "MvHostilePeer.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvZipTestSupport.h"
#include "NovaComTypes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColor>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

// The relay's rate, and how long it keeps to it: long enough for the program's socket buffer to
// stand full for several times the old five seconds, short enough for a test of under a minute.
constexpr int CSlowLinkRate = 50000;
constexpr int CSlowLinkSeconds = 30;

// Answers each message box with what `Choose` says for its text, keeps the texts.
struct TSlowLinkBoxes {
    std::vector<std::string> Texts;
    std::function<QString(const std::string&)> Choose;
    QTimer Timer;
    explicit TSlowLinkBoxes(std::function<QString(const std::string&)> choose) : Choose(std::move(choose))
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && !b->property("mvSeen").toBool()) {
                    b->setProperty("mvSeen", true);
                    Texts.push_back(FromQ(b->text()));
                    const QString want = Choose(Texts.back());
                    for (QAbstractButton* k : b->buttons())
                        if (k->text() == want) QTimer::singleShot(0, k, [k] { k->click(); });
                }
            if (auto* d = qobject_cast<TFrmChangelog*>(QApplication::activeModalWidget())) d->btnok->click();
        });
        Timer.start();
    }
    bool Said(const std::string& part) const
    {
        for (const auto& t : Texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    std::string All() const { return fmt::format("{}", fmt::join(Texts, " | ")); }
};

struct HostedSlowLink : ::testing::Test {
    TempDir tmp{"hostedslowlink"};
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<THostilePeer> relay;
    std::unique_ptr<TFrmMain> w;
    fs::path zip;
    size_t imageSize = 0;

    void SetUp() override
    {
        LiteTestApp();
        devsim::TDevSimConfig cfg;
        cfg.Folder = (tmp.dir / "device").string();
        fs::create_directories(cfg.Folder);
        cfg.FwUpdateMs = 500;
        std::string err;
        ASSERT_TRUE(devsim::WriteDemoFiles(cfg.Folder, err)) << err;
        sim = std::make_unique<devsim::TDevSim>(cfg);
        ASSERT_TRUE(sim->Start(err)) << err;
        // 6 MB that no packing makes smaller: more than the program's socket buffer and the
        // relay's together, so the upload waits for room in the middle of the slow part.
        std::mt19937 rnd(139);
        std::string noise(6000000, '\0');
        for (char& ch : noise) ch = static_cast<char>(rnd());
        const std::string image = TestFirmwareImage({"firmware.bin=" + noise});
        imageSize = image.size();
        zip = tmp.dir / "fw.zip";
        ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + image, "notes.txt=Neu"}));
    }
    void TearDown() override
    {
        w.reset();
        relay.reset();
        sim.reset();
    }
    // The relay before the simulator: slow for `seconds` of each connection (0: all along).
    uint16_t StartRelay(int seconds)
    {
        relay = std::make_unique<THostilePeer>(std::vector<std::string>{
            "proxy", "-t", std::to_string(sim->Port()), "-r", std::to_string(CSlowLinkRate), "-d", std::to_string(seconds)});
        EXPECT_NE(relay->Port(), 0);
        return relay->Port();
    }
    std::string Log() const { return w ? Slurp(w->FLogFileName) : std::string(); }
    int FwUpdates() const
    {
        int n = 0;
        for (const auto& c : sim->Calls()) n += c.Module == "uti" && c.Func == "fwUpdate";
        return n;
    }
    std::string DeviceImage() const { return Slurp(tmp.dir / "device" / "scratchpad" / "image.tgz"); }
    // Opens the firmware window on the relay's tile and answers its questions as a user does.
    QPointer<TFormFlash> OpenFlash(uint16_t port)
    {
        w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
        TStation* tile = w->FStatList.at(0);
        if (!WaitFor([&] { return tile->ShadowColor() == CShadowOK; }, 10000)) return nullptr;
        w->FChooseFirmwareFile = [this] { return zip.string(); };
        w->actUpdateFWExecute(tile);
        return dynamic_cast<TFormFlash*>(w->FFmxFlash);
    }
    // The percentages the busy ring shows while `until` does not hold, in the order shown.
    std::vector<int> WatchRing(const std::function<bool()>& until, int ms)
    {
        std::vector<int> shown;
        const std::regex pct(R"((\d+) %)");
        WaitFor([&] {
            std::smatch m;
            const std::string t = FromQ(w->txtLoadLarge->text());
            if (w->lyt1->isVisible() && std::regex_match(t, m, pct)) {
                const int p = std::stoi(m[1].str());
                if (shown.empty() || shown.back() != p) shown.push_back(p);
            }
            return until();
        }, ms);
        return shown;
    }
};

} // namespace

// The image goes whole through 30 s at 50 kB/s (the program's socket takes no byte for far
// longer than five seconds at a time), and the ring counts up with what the device took while
// it was slow, not "0 %" until the end.
TEST_F(HostedSlowLink, AFirmwareImageGoesWholeAtFiftyKilobytesASecondAndTheRingCountsItsBytes)
{
    TSlowLinkBoxes boxes([](const std::string& t) {
        return QString::fromUtf8(t.find("Parametersicherung") != std::string::npos ? "Nein" : "OK");
    });
    QPointer<TFormFlash> fw = OpenFlash(StartRelay(CSlowLinkSeconds));
    ASSERT_TRUE(fw) << Log();
    ASSERT_TRUE(WaitFor([&] { return fw && fw->Uploading(); }, 15000)) << boxes.All() << Log();
    // the slow part: what the ring showed, until the relay passes at once
    QElapsedTimer slow;
    slow.start();
    const std::vector<int> ring = WatchRing([&] { return !fw || !fw->Uploading() || slow.elapsed() > 22000; }, 30000);
    ASSERT_TRUE(fw && fw->Uploading()) << "the upload ended while the link was slow: " << boxes.All() << "\n" << Log();
    EXPECT_FALSE(boxes.Said(SLinkLost)) << boxes.All();
    // At 50 kB/s some 1 MB of 6 reached the device in those 22 s: the ring stood at several
    // values between, counting upwards.
    const std::set<int> distinct(ring.begin(), ring.end());
    EXPECT_GE(std::count_if(distinct.begin(), distinct.end(), [](int p) { return p > 0 && p < 100; }), 3)
        << fmt::format("{}", fmt::join(ring, " "));
    EXPECT_TRUE(std::is_sorted(ring.begin(), ring.end())) << fmt::format("{}", fmt::join(ring, " "));
    ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashDone) || boxes.Said(SLinkLost) || boxes.Said(SFlashNotDone); }, 60000))
        << boxes.All() << "\n" << Log();
    EXPECT_TRUE(boxes.Said(SFlashDone)) << boxes.All() << "\n" << Log();
    EXPECT_FALSE(boxes.Said(SLinkLost)) << boxes.All();
    EXPECT_EQ(FwUpdates(), 1);
}

// The mass update sends through the same writer: the device behind the slow relay is updated.
TEST_F(HostedSlowLink, TheMassUpdateGoesThroughTheSlowLink)
{
    const uint16_t port = StartRelay(CSlowLinkSeconds);
    const fs::path backup = tmp.dir / "backup";
    WriteFile(tmp.dir / "update.ini", fmt::format("[DEVICE]\r\nA=127.0.0.1:{}\r\n[PROGRAM]\r\nBackUpDir={}\r\nFWFile={}\r\n",
                                                  port, backup.string(), zip.string()));
    TSlowLinkBoxes boxes([](const std::string&) { return QStringLiteral("OK"); });
    w = Start(tmp, {}, true, {"-MassFW", (tmp.dir / "update.ini").string()});
    w->FMassCloseDelayMs = 20;
    ASSERT_TRUE(WaitFor([&] { return w->FMassFlashFinished; }, 100000)) << boxes.All() << "\n" << Log();
    ASSERT_EQ(w->FMassFlashBox->topLevelItemCount(), 1);
    // a device updated keeps its line without a fault, in green
    EXPECT_EQ(FromQ(w->FMassFlashBox->topLevelItem(0)->text(1)), "") << Log();
    EXPECT_EQ(w->FMassFlashBox->topLevelItem(0)->foreground(0).color(), QColor::fromRgba(0xFF008000));
    EXPECT_EQ(FwUpdates(), 1);
}

// The other side of the judgement: a link that takes nothing at all any more (the relay stops
// passing bytes in the middle of the image) ends as a lost link, told once, in bounded time; the
// device was asked to install nothing.
TEST_F(HostedSlowLink, ALinkThatTakesNothingMoreEndsTheUploadAsALostLink)
{
    TSlowLinkBoxes boxes([](const std::string& t) {
        return QString::fromUtf8(t.find("Parametersicherung") != std::string::npos ? "Nein" : "OK");
    });
    QPointer<TFormFlash> fw = OpenFlash(StartRelay(0));
    ASSERT_TRUE(fw) << Log();
    ASSERT_TRUE(WaitFor([&] { return fw && fw->Uploading(); }, 15000)) << boxes.All() << Log();
    // a few seconds of the slow link first: its pauses are what the stall is measured against
    QTest::qWait(6000);
    ASSERT_TRUE(fw && fw->Uploading()) << boxes.All();
    ASSERT_TRUE(relay->Freeze());
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(WaitFor([&] { return boxes.Said(SLinkLost); }, 90000)) << boxes.All() << "\n" << Log();
    EXPECT_LT(took.elapsed(), 70000);
    EXPECT_NE(Log().find("Write stalled"), std::string::npos) << Log();
    EXPECT_EQ(FwUpdates(), 0);
    EXPECT_LT(DeviceImage().size(), imageSize);
}
