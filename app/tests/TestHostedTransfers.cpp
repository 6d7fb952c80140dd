// Transfers and deletions through the main window as a user drives it, against the simulator:
// what the device deletes is on this computer (or the user chose otherwise), the file on screen
// leaves with its record, a download can be cancelled or left and is the user's activity, and a
// send to a device that stops answering ends in bounded time without calling the set unsent.
#include "DevSim.h"
#include "FrmCalib.h"
#include "FrmFlash.h"
#include "FrmMain.h"
#include "LiteTestApp.h"
#include "MvFMPaintBoxCrv.h"
#include "MvFtpTestServer.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvSmallDisk.h"
#include "MvZipTestSupport.h"
#include "NovaOnline.h"
#include "NovaPara.h"
#include "ParaHelper.h"
#include "SammlerMenu.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <fmt/format.h>
#include <pugixml.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

// Answers every message box as it shows with the button `choose` names for its text (none: the
// box stays), keeps the texts and the first box's picture under `shot`.
struct TTransferBoxes {
    std::vector<std::string> Texts;
    std::function<QString(const std::string&)> Choose;
    std::string Shot;
    QTimer Timer;
    TTransferBoxes(std::function<QString(const std::string&)> choose, std::string shot = {})
        : Choose(std::move(choose)), Shot(std::move(shot))
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Look(); });
        Timer.start();
    }
    void Look()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && !b->property("mvSeen").toBool()) {
                b->setProperty("mvSeen", true);
                Texts.push_back(FromQ(b->text()));
                if (!Shot.empty()) SaveScreenshot(*b, ToQ(Shot + "_" + std::to_string(Texts.size())));
                const QString want = Choose(Texts.back());
                for (QAbstractButton* k : b->buttons())
                    if (k->text() == want) QTimer::singleShot(0, k, [k] { k->click(); });
            }
    }
    // A box on the screen (one answered is gone once its answer was handled).
    static bool Shown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
        return false;
    }
    // The boxes shown so far, those on the screen now too.
    size_t Count()
    {
        Look();
        return Texts.size();
    }
    bool Said(const std::string& part) const
    {
        for (const auto& t : Texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

struct HostedTransfers : ::testing::Test {
    TempDir tmp{"hostedtransfers"};
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TFrmMain> w;

    void SetUp() override { LiteTestApp(); }
    // The firmware upload's ways (firmware) or the calibration's, below.
    void WalkServiceTransfers(bool firmware);
    void TearDown() override
    {
        w.reset();
        sim.reset();
    }
    fs::path Device() const { return tmp.dir / "device"; }
    uint16_t StartSim(const std::function<void(devsim::TDevSimConfig&)>& tune = {})
    {
        devsim::TDevSimConfig cfg;
        fs::create_directories(Device());
        cfg.Folder = Device().string();
        if (tune) tune(cfg);
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        EXPECT_TRUE(sim->Start(err)) << err;
        return sim->Port();
    }
    // The main window on the simulator's tile; `dataDir` (not empty) is its data folder.
    void StartMain(uint16_t port, const std::string& dataDir = {})
    {
        fs::create_directories(tmp.dir / "MorvaneLite");
        WriteFile(tmp.dir / "MorvaneLite" / "MorvaneLite.xml",
                  "<?xml version=\"1.0\"?><MvSettings><Stations>" + Station("21001234", "127.0.0.1", std::to_string(port)) +
                      "</Stations>" + (dataDir.empty() ? std::string() : "<DataDir>" + dataDir + "</DataDir>") +
                      "</MvSettings>");
        w = Start(tmp, {}, false);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get())) << [] {
            std::string open;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible()) {
                    open += std::string(" ") + t->metaObject()->className() + " \"" + FromQ(t->windowTitle()) + "\"";
                    if (auto* b = qobject_cast<QMessageBox*>(t)) open += ": " + FromQ(b->text());
                }
            return "the windows open:" + open;
        }();
    }
    std::string Log() const { return Slurp(w->FLogFileName); }
    // The device answers in turn: once the record list asked for now is shown, every command sent
    // before it has had its answer, and what that answer brought is on the screen.
    static bool ListedAgain(TFormOnline& v)
    {
        v.ClickRecOverview(nullptr);
        return v.AniIndi->isEnabled() && WaitFor([&] { return !v.AniIndi->isEnabled(); }, 10000);
    }
    TFormOnline* OpenRecords()
    {
        QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
        auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
        if (!online || !WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000)) return nullptr;
        return online;
    }
    QPushButton* SideMenuButton(const QString& caption)
    {
        for (TZelPopupMenu* m : w->FPopList)
            for (QPushButton* b : m->Buttons())
                if (b->text() == caption) {
                    if (!m->IsExpanded()) QTest::mouseClick(m, Qt::LeftButton);
                    return b;
                }
        return nullptr;
    }
    void ClickItem(TFormOnline& v, QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        v.TreeViewOpti->scrollToItem(item);
        QTest::mouseClick(v.TreeViewOpti->viewport(), button, {}, v.TreeViewOpti->visualItemRect(item).center());
    }
    // The root's tick: the actions on all its files show.
    void Tick(TFormOnline& v, QTreeWidgetItem* root)
    {
        const QRect r = v.TreeViewOpti->visualItemRect(root);
        const QPoint box(r.left() + 8, r.center().y());
        QTest::mousePress(v.TreeViewOpti->viewport(), Qt::LeftButton, {}, box);
        QTest::mouseRelease(v.TreeViewOpti->viewport(), Qt::LeftButton, {}, box);
    }
    // Presses the side menu's entry of that caption.
    bool Press(const QString& caption)
    {
        QPushButton* b = SideMenuButton(caption);
        if (!b) return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    TRecTreeViewItem* Item(TFormOnline& v, const std::string& part)
    {
        for (QTreeWidgetItemIterator it(v.TreeViewOpti); *it; ++it)
            if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it); r && r->HelpKeyword.find(part) != std::string::npos) return r;
        return nullptr;
    }
    int DeviceRecords() const
    {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(Device() / "Recorder")) n += e.is_regular_file();
        return n;
    }
    bool Downloaded(TFormOnline& v) const
    {
        return WaitFor([&] { return !v.DownloadRunning() && !v.AniIndi->isEnabled() && !w->lyt1->isVisible(); }, 30000);
    }
    // Leaves the device window the way `way` names: "Home" (pressed where it lies under the busy
    // overlay), "close box" or "Esc".
    void Leave(const std::string& way)
    {
        if (way == "Home") {
            const QPoint at = w->lyt1->mapFromGlobal(w->btnOnlineClose->mapToGlobal(w->btnOnlineClose->rect().center()));
            QTest::mouseClick(w->lyt1, Qt::LeftButton, {}, at);
        } else if (way == "close box") {
            w->close();
        } else if (way == "Esc") {
            // the box closed, the main window is the active one again (as a desktop makes it)
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
            QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        }
    }
    static std::string ShotName(const std::string& way) { return way == "close box" ? "closeBox" : way; }
    // Every file in `folder` is whole and named as on the device: nothing half-written, no
    // temporary file left.
    void ExpectOnlyWholeFiles(const fs::path& folder, const std::string& trace)
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const fs::path dev = Device() / "Recorder" / "sync" / e.path().filename();
            EXPECT_TRUE(fs::exists(dev)) << trace << ": " << e.path() << " is no record of the device";
            if (fs::exists(dev)) {
                EXPECT_TRUE(Slurp(e.path()) == Slurp(dev)) << trace << ": " << e.path() << " not whole";
            }
        }
    }
};

constexpr const char* CBigRecord = "sync/1s-21001234-1700000600-002.log";

} // namespace

// The data folder on a small disk: the download of all records passes over the one that cannot
// fit, and deleting all records then names it apart and keeps it on the device; a delete of
// it alone says it would be lost, and "Nein" keeps it.
TEST_F(HostedTransfers, DeletingRecordsKeepsOnTheDeviceWhatAFullDiskLeftOffThePC)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles(Device().string(), why)) << why;
    uint64_t demo = 0;
    for (const auto& e : fs::recursive_directory_iterator(Device() / "Recorder")) demo += e.is_regular_file() ? e.file_size() : 0;
    PutFile(Device() / "Recorder" / CBigRecord, std::string(3u << 20, 'R'));
    TSmallDisk disk(demo + (1u << 20), "transfers");
    ASSERT_TRUE(disk.Ok()) << disk.Why();
    StartMain(StartSim(), disk.s());
    TFormOnline* v = OpenRecords();
    ASSERT_TRUE(v) << Log();
    Tick(*v, v->FRecTreeView);
    ASSERT_TRUE(Press(QStringLiteral("Alle Rekorder Herunterladen")));
    ASSERT_TRUE(Downloaded(*v)) << Log();
    const std::string result = FromQ(v->txtDLResult->text());
    EXPECT_NE(result.find("1 Datei übersprungen (kein Platz"), std::string::npos) << result;
    const int records = DeviceRecords();
    const std::string big = fs::path(CBigRecord).filename().string();

    // One record alone that is not here: its loss is named, "Nein" keeps it.
    v->FRecTreeView->setExpanded(true);
    for (int i = 0; i < v->FRecTreeView->childCount(); ++i) v->FRecTreeView->child(i)->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return Item(*v, big) && !v->AniIndi->isEnabled(); }, 10000));
    ClickItem(*v, Item(*v, big), Qt::RightButton);
    v->PopUpRek->close();
    {
        TTransferBoxes boxes([](const std::string&) { return QStringLiteral("Nein"); }, "Transfers_deleteOneNotOnPC");
        ASSERT_TRUE(Press(QStringLiteral("Rekorder Löschen")));
        ASSERT_TRUE(WaitFor([&] { return !boxes.Texts.empty(); }, 5000));
        ASSERT_TRUE(ListedAgain(*v)) << Log();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_NE(boxes.Texts[0].find("nicht (vollständig) auf dem PC und geht mit dem Löschen auf dem Gerät verloren"),
                  std::string::npos)
            << boxes.Texts[0];
        EXPECT_EQ(DeviceRecords(), records);
    }

    // All records: the one not here is named apart and stays; the others go.
    Tick(*v, v->FRecTreeView);
    TTransferBoxes boxes([](const std::string&) { return QStringLiteral("Ja"); }, "Transfers_deleteAllNotOnPC");
    ASSERT_TRUE(Press(QStringLiteral("Alle Rekorder Löschen")));
    ASSERT_TRUE(WaitFor([&] { return !boxes.Texts.empty(); }, 10000)) << Log();
    const std::string& asked = boxes.Texts[0];
    const size_t apart = asked.find("ist nicht (vollständig) auf dem PC und bleibt auf dem Gerät");
    EXPECT_NE(asked.find(fmt::format("Diese {} Dateien werden auf dem Gerät endgültig gelöscht", records - 1)),
              std::string::npos)
        << asked;
    ASSERT_NE(apart, std::string::npos) << asked;
    EXPECT_EQ(asked.find(big), asked.find(big, apart)) << "named only among the kept: " << asked;
    ASSERT_TRUE(WaitFor([&] { return DeviceRecords() == 1 && !v->AniIndi->isEnabled(); }, 10000))
        << DeviceRecords() << "\n" << Log();
    EXPECT_TRUE(fs::exists(Device() / "Recorder" / CBigRecord));
    EXPECT_EQ(FromQ(v->txtDLResult->text()), "1 Datei auf dem Gerät behalten (nicht auf dem PC): " + std::string(CBigRecord));
    EXPECT_TRUE(SaveScreenshot(*w, "Transfers_deleteAllKeptTheOneNotOnPC"));
}

// The record on screen deleted: its curves leave the screen and the status bar no longer
// gives the last download's count as if it were the state of the list.
TEST_F(HostedTransfers, DeletingTheRecordOnScreenTakesItsCurvesAndTheDownloadsWordAway)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles(Device().string(), why)) << why;
    fs::create_directories(tmp.dir / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
    StartMain(StartSim());
    TFormOnline* v = OpenRecords();
    ASSERT_TRUE(v) << Log();
    Tick(*v, v->FRecTreeView);
    ASSERT_TRUE(Press(QStringLiteral("Alle Rekorder Herunterladen")));
    ASSERT_TRUE(Downloaded(*v)) << Log();
    EXPECT_EQ(FromQ(v->txtDLResult->text()), fmt::format("{} Dateien heruntergeladen", DeviceRecords()));
    for (int i = 0; i < v->FRecTreeView->childCount(); ++i) v->FRecTreeView->child(i)->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return Item(*v, "/10min-") && !v->AniIndi->isEnabled(); }, 10000));
    TRecTreeViewItem* shown = Item(*v, "/10min-21001234-1700000000");
    ASSERT_TRUE(shown);
    const std::string name = shown->HelpKeyword;
    ClickItem(*v, shown);
    ASSERT_TRUE(WaitFor([&] { return v->tvSelect->topLevelItemCount() > 0; }, 10000)) << Log();
    QTreeWidgetItem* group = v->tvSelect->topLevelItem(0);
    group->setExpanded(true);
    ASSERT_GT(group->childCount(), 0);
    v->TVIClickSelect(group->child(0));
    ASSERT_TRUE(v->CrvTimeBox() && v->CrvTimeBox()->CrvNum() == 1);
    EXPECT_TRUE(SaveScreenshot(*w, "Transfers_recordOnScreen"));

    TTransferBoxes boxes([](const std::string&) { return QStringLiteral("Ja"); });
    ClickItem(*v, Item(*v, name), Qt::RightButton);
    v->PopUpRek->close();
    ASSERT_TRUE(Press(QStringLiteral("Rekorder Löschen")));
    ASSERT_TRUE(WaitFor([&] { return !Item(*v, name) && !fs::exists(Device() / "Recorder" / name); }, 10000)) << Log();
    EXPECT_TRUE(!v->CrvTimeBox() || v->CrvTimeBox()->CrvNum() == 0) << "the deleted record's curves are still shown";
    EXPECT_EQ(v->tvSelect->topLevelItemCount(), 0);
    EXPECT_TRUE(v->TreeViewOpti->selectedItems().isEmpty()) << "another file marked as if it were shown";
    EXPECT_EQ(FromQ(v->txtDLResult->text()).find("heruntergeladen"), std::string::npos) << FromQ(v->txtDLResult->text());
    EXPECT_TRUE(SaveScreenshot(*w, "Transfers_recordOnScreenDeleted"));
    // the device's answer to the deletion brings no box
    ASSERT_TRUE(ListedAgain(*v)) << Log();
    EXPECT_EQ(boxes.Count(), 1u) << boxes.Texts.back();
}

// A slow device: three records of 400 kB at 200 kB a second.
namespace {
void PutSlowRecords(const fs::path& device)
{
    for (int i = 0; i < 3; ++i)
        PutFile(device / "Recorder" / "sync" / fmt::format("1s-21001234-17000{}0000-00{}.log", i + 1, i),
                std::string(400000, static_cast<char>('a' + i)));
}
constexpr uint64_t CSlowRate = 200000;
// How soon a cancel must free the link. The files and waits cancelled here have 6 s or more
// still to go, so a cancel that let them run on misses this clearly, while a busy machine's
// slow scheduling does not.
constexpr int CCancelMs = 4000;
} // namespace

// The idle time-out (here 1 s) leaves a running download alone: the transfer is the user's
// activity; once it has ended the time-out counts from its end.
TEST_F(HostedTransfers, TheIdleTimeOutLeavesARunningDownloadAlone)
{
    PutSlowRecords(Device());
    StartMain(StartSim([](devsim::TDevSimConfig& c) { c.FileBytesPerSecond = CSlowRate; }));
    TFormOnline* v = OpenRecords();
    ASSERT_TRUE(v) << Log();
    w->FSettings.FIdleTimeout = 1;
    w->tmrTimeOut->setInterval(100);
    w->tmrTimeOut->start();
    TTransferBoxes boxes([](const std::string&) { return QStringLiteral("OK"); });
    Tick(*v, v->FRecTreeView);
    ASSERT_TRUE(Press(QStringLiteral("Alle Rekorder Herunterladen")));
    // No input from here on.
    ASSERT_TRUE(Downloaded(*v)) << Log();
    EXPECT_FALSE(boxes.Said("inaktivität")) << "cut by the idle time-out";
    EXPECT_EQ(FromQ(v->txtDLResult->text()), "3 Dateien heruntergeladen");
    const fs::path rec = fs::path(w->FDataDir) / "21001234" / "Recorder";
    ExpectOnlyWholeFiles(rec, "idle");
    // After the transfer the idle time counts again.
    ASSERT_TRUE(WaitFor([&] { return boxes.Said("inaktivität"); }, 5000));
}

// A long download can be cancelled from the busy overlay (the file on its way is not stored
// under its name), and Home and the close box ask while it runs: "Nein" lets it go on, "Ja"
// cancels it and leaves at once, not after the last file.
TEST_F(HostedTransfers, ALongDownloadIsCancelledOrLeftAndLeavesOnlyWholeFiles)
{
    PutSlowRecords(Device());
    StartMain(StartSim([](devsim::TDevSimConfig& c) { c.FileBytesPerSecond = CSlowRate; }));
    const fs::path rec = fs::path(w->FDataDir) / "21001234" / "Recorder";
    struct TWay {
        const char* Name;
        bool Leaves;
    };
    for (const TWay way : {TWay{"Abbrechen", false}, TWay{"Home", true}, TWay{"close box", true}, TWay{"Esc", true}}) {
        SCOPED_TRACE(way.Name);
        std::error_code ec;
        fs::remove_all(rec, ec);
        TFormOnline* v = OpenRecords();
        ASSERT_TRUE(v) << Log();
        Tick(*v, v->FRecTreeView);
        ASSERT_TRUE(Press(QStringLiteral("Alle Rekorder Herunterladen")));
        // The first file in, the second on its way.
        ASSERT_TRUE(WaitFor([&] { return fs::exists(rec) && std::distance(fs::directory_iterator(rec), {}) >= 1; }, 10000));
        SettleWindows(300);
        ASSERT_TRUE(v->DownloadRunning());
        ASSERT_TRUE(w->lyt1->isVisible());
        auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnWorkCancel"));
        ASSERT_TRUE(cancel && cancel->isVisible()) << "no way to cancel the download";
        QElapsedTimer took;
        const auto leave = [&] { Leave(way.Name); };
        if (!way.Leaves) {
            EXPECT_TRUE(SaveScreenshot(*w, "Transfers_downloadCancellable"));
            took.start();
            QTest::mouseClick(cancel, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !v->DownloadRunning() && !w->lyt1->isVisible(); }, CCancelMs));
            EXPECT_LT(took.elapsed(), CCancelMs);
            const std::string result = FromQ(v->txtDLResult->text());
            EXPECT_EQ(result.rfind("Download abgebrochen: ", 0), 0u) << result;
            EXPECT_NE(result.find("nicht geholt"), std::string::npos) << result;
            // The file that was on its way arrives and is dropped: the link serves again.
            ClickItem(*v, v->FRecTreeView);
            ASSERT_TRUE(WaitFor([&] { return v->FRecTreeView->childCount() > 0 && !v->AniIndi->isEnabled() && !w->lyt1->isVisible(); },
                                10000))
                << Log();
            ExpectOnlyWholeFiles(rec, way.Name);
            EXPECT_TRUE(SaveScreenshot(*w, "Transfers_downloadCancelled"));
            ASSERT_TRUE(WaitFor([&] { return w->actCloseFrame->isEnabled(); }, 1000));
            w->actCloseFrame->trigger();
            ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000));
            continue;
        }
        {
            // "Nein": the download goes on.
            TTransferBoxes no([](const std::string&) { return QStringLiteral("Nein"); }, "Transfers_leave_" + ShotName(way.Name));
            leave();
            ASSERT_TRUE(WaitFor([&] { return !no.Texts.empty(); }, 3000)) << "no question";
            EXPECT_NE(no.Texts[0].find("Der Download läuft noch"), std::string::npos) << no.Texts[0];
            // the answer is taken as the box closes
            ASSERT_TRUE(WaitFor([] { return !TTransferBoxes::Shown(); }, 3000));
            EXPECT_TRUE(v->DownloadRunning());
            EXPECT_EQ(w->FActiveForm, v);
        }
        TTransferBoxes yes([](const std::string&) { return QStringLiteral("Ja"); });
        took.start();
        leave();
        ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible() && w->isVisible(); }, 10000))
            << Log();
        EXPECT_LT(took.elapsed(), 4000) << "waited for the download";
        EXPECT_TRUE(w->tbcMenu->isVisible() && !w->lyt1->isVisible());
        EXPECT_TRUE(SaveScreenshot(*w, ToQ("Transfers_leftDownload_" + ShotName(way.Name))));
        ExpectOnlyWholeFiles(rec, way.Name);
    }
}

// A device that takes the set and then answers nothing more: the send ends by its deadline
// with the outcome told, or the window is left while it waits (Esc, "Schließen" under the busy
// overlay, the close box, each asking first); the set the device holds is never called unsent.
TEST_F(HostedTransfers, ASendToADeviceThatFallsSilentEndsInBoundedTimeAndIsNeverCalledUnsent)
{
    for (const char* way : {"deadline", "link lost", "Abbrechen", "Esc", "Schließen", "close box"}) {
        SCOPED_TRACE(way);
        const std::string w0 = way;
        std::error_code ec;
        fs::remove_all(Device(), ec);
        std::string why;
        ASSERT_TRUE(devsim::WriteDemoFiles(Device().string(), why)) << why;
        StartMain(StartSim([](devsim::TDevSimConfig& c) { c.SilentAfterSetupWrite = true; }));
        QTest::mouseClick(w->FStatList.at(0)->lytPara, Qt::LeftButton);
        auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
        ASSERT_TRUE(para);
        ASSERT_TRUE(WaitFor([&] { return !para->Fxf().Empty() && para->PanelBack->isVisible() && para->PanelBack->isEnabled(); },
                            15000))
            << Log();
        auto* page = para->lytBase->findChild<QToolButton*>(QStringLiteral("btnRundsteuer"));
        ASSERT_TRUE(page);
        page->click();
        SettleWindows(20);
        auto* field = para->lytBase->findChild<QLineEdit*>(QStringLiteral("edt_301989888"));
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "1234");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(para->HasUnsavedChanges());
        para->SendDeadlineMs = w0 == "deadline" ? 2000 : 600000;
        TTransferBoxes boxes(
            [](const std::string& t) {
                return QString::fromUtf8(t.find("Warten beenden und schließen") != std::string::npos ? "Ja" : "OK");
            },
            "Transfers_silentSend_" +
                std::string(w0 == "close box" ? "closeBox" : w0 == "Schließen" ? "Schliessen" : w0 == "link lost" ? "linkLost" : w0));
        para->btnSend->click();
        // The device took the set, and says nothing.
        const auto taken = [&] {
            pugi::xml_document d;
            d.load_file((Device() / "setup.xml").c_str());
            return GetNodeValue(d, "//*[@id='301989888']/value") == "1234";
        };
        ASSERT_TRUE(WaitFor(taken, 10000)) << Log();
        SettleWindows(300);
        ASSERT_TRUE(w->lyt1->isVisible());
        auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnWorkCancel"));
        ASSERT_TRUE(cancel);
        EXPECT_TRUE(cancel->isVisible());
        if (w0 == "Abbrechen") {
            EXPECT_TRUE(SaveScreenshot(*w, "Transfers_silentSendWaiting"));
        }
        QElapsedTimer took;
        took.start();
        if (w0 == "link lost") {
            sim->DropConnections();
        } else if (w0 == "Abbrechen") {
            QTest::mouseClick(cancel, Qt::LeftButton);
        } else if (w0 == "Esc") {
            QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        } else if (w0 == "Schließen") {
            const QPoint at = w->lyt1->mapFromGlobal(para->btnClose->mapToGlobal(para->btnClose->rect().center()));
            QTest::mouseClick(w->lyt1, Qt::LeftButton, {}, at);
        } else if (w0 == "close box") {
            w->close();
        }
        const bool leaves = w0 == "Esc" || w0 == "Schließen" || w0 == "close box";
        if (leaves) {
            ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible() && w->isVisible(); }, 10000))
                << Log();
            EXPECT_LT(took.elapsed(), 5000);
            EXPECT_TRUE(boxes.Said("Warten beenden und schließen")) << "left without a question";
        } else {
            ASSERT_TRUE(WaitFor([&] { return para->SentLocked() && !w->lyt1->isVisible(); }, 10000)) << Log();
            EXPECT_LT(took.elapsed(), 5000);
            ASSERT_TRUE(WaitFor([&] { return boxes.Said("kann die Parameter übernommen haben"); }, 3000))
                << fmt::format("{}", fmt::join(boxes.Texts, " | "));
            EXPECT_EQ(para->btnSend->text(), QStringLiteral("Reload"));
            EXPECT_FALSE(para->HasUnsavedChanges());
            if (w0 == "deadline") {
                EXPECT_TRUE(SaveScreenshot(*w, "Transfers_silentSendEnded"));
            }
            w->close();
            ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000)) << Log();
        }
        EXPECT_FALSE(boxes.Said("weder gesendet")) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        w.reset();
        sim.reset();
    }
}

// Every transfer the record view starts for the user to wait on, beside the download above: a
// record or an event fetched to show it. Under an idle time-out of 1 s it arrives whole; the
// busy ring offers "Abbrechen", which frees the link for the next request within seconds (the
// file on its way is not waited for); "Home", Esc and the close box ask first, "Nein" lets it go
// on and "Ja" leaves at once.
TEST_F(HostedTransfers, ARecordOrEventFetchedToShowItIsATransferTheUserCanCancelOrLeave)
{
    struct TWay {
        const char* Way;
        bool Event;
    };
    const std::string recName = "sync/10min-21001234-1700000000-000.log";
    const std::string evtName = "21001234-1700003600-000.log";
    for (const TWay way : {TWay{"arrives", false}, TWay{"arrives", true}, TWay{"Abbrechen", false}, TWay{"Abbrechen", true},
                           TWay{"Home", false}, TWay{"Esc", true}, TWay{"close box", false}}) {
        const std::string how = way.Way;
        const std::string name = way.Event ? evtName : recName;
        SCOPED_TRACE(how + (way.Event ? " (event)" : " (record)"));
        std::error_code ec;
        fs::remove_all(Device(), ec);
        std::string why;
        ASSERT_TRUE(devsim::WriteDemoFiles(Device().string(), why)) << why;
        const fs::path onDevice = Device() / (way.Event ? "Event" : "Recorder") / name;
        // The file takes about 8 s, 14 s where it is cancelled: a cancel that let it arrive would
        // hold the next request for 12 s.
        const uint64_t rate = std::max<uint64_t>(fs::file_size(onDevice) / (how == "Abbrechen" ? 14 : 8), 1);
        StartMain(StartSim([&](devsim::TDevSimConfig& c) { c.FileBytesPerSecond = rate; }));
        const fs::path local =
            fs::path(w->FDataDir) / "21001234" / (way.Event ? "Event" : "Recorder") / fs::path(name).filename();
        fs::remove(local, ec);
        TFormOnline* v = OpenRecords();
        ASSERT_TRUE(v) << Log();
        QTreeWidgetItem* root = way.Event ? v->FEvtTreeView : v->FRecTreeView;
        ClickItem(*v, root);
        ASSERT_TRUE(WaitFor([&] { return root->childCount() > 0 && !v->AniIndi->isEnabled() && !w->lyt1->isVisible(); }, 10000))
            << Log();
        for (int i = 0; i < root->childCount(); ++i) root->child(i)->setExpanded(true);
        ASSERT_TRUE(WaitFor([&] { return Item(*v, name) != nullptr; }, 10000));
        w->FSettings.FIdleTimeout = 1;
        w->tmrTimeOut->setInterval(100);
        w->tmrTimeOut->start();
        TTransferBoxes boxes([](const std::string& t) {
            return QString::fromUtf8(t.find("noch") != std::string::npos ? "Nein" : "OK");
        });
        ClickItem(*v, Item(*v, name));
        // No input from here on but the way out.
        SettleWindows(1500);
        ASSERT_TRUE(w->lyt1->isVisible()) << "the file came before it could be seen on its way";
        ASSERT_EQ(w->FActiveForm, v) << "cut while the user waits: " << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnWorkCancel"));
        ASSERT_TRUE(WaitFor([&] { return cancel && cancel->isVisible(); }, 1000)) << "no way to cancel the transfer";
        if (how == "arrives") {
            ASSERT_TRUE(WaitFor([&] { return !w->lyt1->isVisible(); }, 10000)) << Log();
            EXPECT_FALSE(boxes.Said("inaktivität")) << "cut by the idle time-out";
            EXPECT_EQ(w->FActiveForm, v);
            EXPECT_TRUE(fs::exists(local) && Slurp(local) == Slurp(onDevice)) << local;
            if (!way.Event) {
                EXPECT_TRUE(SaveScreenshot(*w, "Transfers_clickedRecordArrived"));
            }
            // After the transfer the idle time counts again.
            ASSERT_TRUE(WaitFor([&] { return boxes.Said("inaktivität"); }, 5000));
        } else if (how == "Abbrechen") {
            EXPECT_TRUE(SaveScreenshot(*w, way.Event ? "Transfers_clickedEventCancellable" : "Transfers_clickedRecordCancellable"));
            QElapsedTimer took;
            took.start();
            QTest::mouseClick(cancel, Qt::LeftButton);
            w->tmrTimeOut->stop();
            ASSERT_TRUE(WaitFor([&] { return !w->lyt1->isVisible(); }, CCancelMs)) << Log();
            // The link serves the next request at once: the other list comes.
            QTreeWidgetItem* other = way.Event ? v->FRecTreeView : v->FEvtTreeView;
            ClickItem(*v, other);
            ASSERT_TRUE(WaitFor([&] { return other->childCount() > 0 && !v->AniIndi->isEnabled() && !w->lyt1->isVisible(); }, 10000))
                << Log();
            EXPECT_LT(took.elapsed(), CCancelMs) << "the next request waited for the cancelled file";
            EXPECT_FALSE(fs::exists(local) && Slurp(local) != Slurp(onDevice)) << "a part stored under the file's name";
            EXPECT_EQ(w->FActiveForm, v);
            EXPECT_TRUE(SaveScreenshot(*w, way.Event ? "Transfers_clickedEventCancelled" : "Transfers_clickedRecordCancelled"));
            ASSERT_TRUE(WaitFor([&] { return w->actCloseFrame->isEnabled(); }, 1000));
            w->actCloseFrame->trigger();
            ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000));
        } else {
            Leave(how);
            ASSERT_TRUE(WaitFor([&] { return boxes.Said("läuft noch"); }, 3000)) << "left without a question";
            SettleWindows(200);
            EXPECT_EQ(w->FActiveForm, v) << "left in spite of \"Nein\"";
            EXPECT_TRUE(w->lyt1->isVisible());
            if (how == "Home") {
                EXPECT_TRUE(SaveScreenshot(*w, "Transfers_clickedRecordLeaveAsked"));
            }
            boxes.Choose = [](const std::string& t) { return QString::fromUtf8(t.find("noch") != std::string::npos ? "Ja" : "OK"); };
            QElapsedTimer took;
            took.start();
            Leave(how);
            ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible() && w->isVisible(); }, 10000))
                << Log();
            EXPECT_LT(took.elapsed(), 4000) << "waited for the file";
            EXPECT_TRUE(w->tbcMenu->isVisible() && !w->lyt1->isVisible()) << "a half-switched window";
            EXPECT_FALSE(boxes.Said("inaktivität"));
            EXPECT_TRUE(SaveScreenshot(*w, ToQ("Transfers_clickedLeft_" + ShotName(how))));
        }
        w.reset();
        sim.reset();
    }
}

// A download of all records with 10 of the 11 on this computer: "Home" asks with what is still to
// fetch, and the end by "Abbrechen" or by a lost link counts each file as what it is (fetched, here
// already, not fetched), not every file after the one on its way as not fetched.
TEST_F(HostedTransfers, ADownloadEndedEarlyCountsEachFileAsWhatItIs)
{
    for (const std::string way : {"Abbrechen", "link lost"}) {
        SCOPED_TRACE(way);
        std::error_code ec;
        fs::remove_all(Device(), ec);
        std::vector<std::string> names;
        for (int i = 0; i < 11; ++i) {
            names.push_back(fmt::format("1s-21001234-17000{:02}000-0{:02}.log", i + 10, i));
            PutFile(Device() / "Recorder" / "sync" / names.back(), std::string(1600000, static_cast<char>('a' + i)));
        }
        PutFile(Device() / "Event" / "21001234-1700003600-000.log", "E");
        StartMain(StartSim([](devsim::TDevSimConfig& c) { c.FileBytesPerSecond = CSlowRate; }));
        const fs::path rec = fs::path(w->FDataDir) / "21001234" / "Recorder";
        fs::remove_all(rec, ec);
        fs::create_directories(rec);
        // One in the middle of the list is missing.
        for (int i = 0; i < 11; ++i)
            if (i != 5) fs::copy_file(Device() / "Recorder" / "sync" / names[i], rec / names[i]);
        TFormOnline* v = OpenRecords();
        ASSERT_TRUE(v) << Log();
        Tick(*v, v->FRecTreeView);
        ASSERT_TRUE(Press(QStringLiteral("Alle Rekorder Herunterladen")));
        ASSERT_TRUE(WaitFor([&] { return v->DownloadRunning() && w->lyt1->isVisible(); }, 10000)) << Log();
        SettleWindows(300);
        if (way == "Abbrechen") {
            {
                TTransferBoxes no([](const std::string&) { return QStringLiteral("Nein"); }, "Transfers_leaveTenOfEleven");
                Leave("Home");
                ASSERT_TRUE(WaitFor([&] { return !no.Texts.empty(); }, 3000)) << "no question";
                EXPECT_NE(no.Texts[0].find("Der Download läuft noch (noch 1 Datei zu holen)"), std::string::npos) << no.Texts[0];
            }
            ASSERT_TRUE(v->DownloadRunning());
            QElapsedTimer took;
            took.start();
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnWorkCancel")), Qt::LeftButton);
            // The file on its way (8 s of it) holds the link no longer: the event list comes.
            ASSERT_TRUE(WaitFor([&] { return !v->DownloadRunning() && !w->lyt1->isVisible(); }, CCancelMs));
            ClickItem(*v, v->FEvtTreeView);
            ASSERT_TRUE(WaitFor([&] { return v->FEvtTreeView->childCount() > 0 && !w->lyt1->isVisible(); }, 10000)) << Log();
            EXPECT_LT(took.elapsed(), CCancelMs) << "the event list waited for the cancelled file";
        } else {
            sim->DropConnections();
        }
        TTransferBoxes boxes([](const std::string&) { return QStringLiteral("OK"); });
        ASSERT_TRUE(WaitFor([&] { return !v->DownloadRunning() && !v->txtDLResult->text().isEmpty(); }, 10000)) << Log();
        const std::string result = FromQ(v->txtDLResult->text());
        EXPECT_EQ(result, way == "Abbrechen"
                              ? "Download abgebrochen: 0 Dateien heruntergeladen, 10 Dateien schon vorhanden, 1 Datei nicht geholt"
                              : "0 Dateien heruntergeladen, 10 Dateien schon vorhanden, 1 Datei nicht geholt (Verbindungsabbruch)");
        EXPECT_TRUE(SaveScreenshot(*w, way == "Abbrechen" ? "Transfers_tenOfElevenCancelled" : "Transfers_tenOfElevenLinkLost"));
        if (way != "Abbrechen") {
            // The lost link is told once, in a box of its own; it is answered before the window goes.
            ASSERT_TRUE(WaitFor([&] { return boxes.Said("Verbindungsabbruch") && !TTransferBoxes::Shown(); }, 10000))
                << fmt::format("{}", fmt::join(boxes.Texts, " | "));
            EXPECT_EQ(boxes.Texts.size(), 1u) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        }
        w.reset();
        sim.reset();
    }
}

// The device service's transfers the user waits for, walked the same ways: the firmware image on
// its way to the device (cancelled, it leaves the device on its old firmware and the next upload
// runs), the installation (it cannot be cancelled, and the window says why), a calibration's
// measuring time and a calibration command (stopped at once, or after the device's answer). Each
// holds off the idle time-out, and "Home", Esc and the close box ask.
void HostedTransfers::WalkServiceTransfers(bool firmware)
{
    struct TWay {
        const char* Window;  // "firmware upload", "installation", "calibration wait", "calibration command"
        const char* Way;     // "Abbrechen", "Home", "Esc", "close box"
    };
    // The image takes about 10 s to reach the device, its installation 4 s.
    constexpr uint64_t CUploadRate = 100000;
    std::string image;
    {
        std::mt19937 rnd(7);
        std::string noise(1000000, '\0');
        for (char& ch : noise) ch = static_cast<char>('A' + rnd() % 26);
        image = TestFirmwareImage({"firmware.bin=" + noise});
    }
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + image, "notes.txt=Neu"}));
    const std::vector<TWay> ways = {
        {"firmware upload", "Abbrechen"}, {"firmware upload", "Home"},      {"firmware upload", "close box"},
        {"installation", "Esc"},          {"installation", "Abbrechen"},    {"calibration wait", "Abbrechen"},
        {"calibration wait", "Home"},     {"calibration wait", "Esc"},      {"calibration wait", "close box"},
        {"calibration command", "Abbrechen"},
    };
    for (const TWay& way : ways) {
        const std::string window = way.Window, how = way.Way;
        if ((window == "firmware upload" || window == "installation") != firmware) continue;
        SCOPED_TRACE(window + " / " + how);
        std::error_code ec;
        fs::remove_all(Device(), ec);
        const bool flash = window == "firmware upload" || window == "installation";
        StartMain(StartSim([&](devsim::TDevSimConfig& c) {
            c.UploadBytesPerSecond = CUploadRate;
            c.FwUpdateMs = 4000;
            // A zero measurement the device takes its time over.
            c.LuaAnswer = [](const devsim::TDevSimCall& call) {
                if (call.Module == "mv" && call.Func == "calU" && !call.Args.empty() && call.Args[0] == "0")
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                return devsim::DevSimCalibAnswer(call);
            };
        }));
        TStation* tile = w->FStatList.at(0);
        ASSERT_TRUE(WaitFor([&] { return tile->ShadowColor() == CShadowOK; }, 10000));
        w->FSettings.FIdleTimeout = 1;
        w->tmrTimeOut->setInterval(100);
        w->tmrTimeOut->start();
        // "Nein" to the backup question and to leaving; "OK" to the rest.
        TTransferBoxes boxes([](const std::string& t) {
            return QString::fromUtf8(t.find("Parametersicherung") != std::string::npos || t.find("schließen?") != std::string::npos
                                         ? "Nein"
                                         : "OK");
        });
        QTimer changelog;
        changelog.setInterval(20);
        QObject::connect(&changelog, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TFrmChangelog*>(QApplication::activeModalWidget())) d->btnok->click();
        });
        changelog.start();
        auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnWorkCancel"));
        TFormFlash* fw = nullptr;
        TFrmCalib* calib = nullptr;
        const auto fwUpdates = [&] {
            int n = 0;
            for (const auto& c : sim->Calls()) n += c.Module == "uti" && c.Func == "fwUpdate";
            return n;
        };
        const auto scratchpad = [&] {
            std::vector<std::string> left;
            if (fs::exists(Device() / "scratchpad", ec))
                for (const auto& e : fs::directory_iterator(Device() / "scratchpad")) left.push_back(e.path().filename().string());
            return left;
        };
        if (flash) {
            w->FChooseFirmwareFile = [&] { return zip.string(); };
            w->actUpdateFWExecute(tile);
            fw = dynamic_cast<TFormFlash*>(w->FFmxFlash);
            ASSERT_TRUE(fw);
            ASSERT_TRUE(WaitFor([&] { return fw->Uploading(); }, 10000)) << Log();
            if (window == "installation") {
                ASSERT_TRUE(WaitFor([&] { return fw->Installing(); }, 20000)) << Log();
            }
        } else {
            w->actShowCalibExecute(tile);
            calib = dynamic_cast<TFrmCalib*>(w->FFmxCalib);
            ASSERT_TRUE(calib);
            ASSERT_TRUE(WaitFor([&] { return calib->PanelBack->isEnabled() && !w->lyt1->isVisible(); }, 10000)) << Log();
            QTest::mouseClick(calib->rctgnlStart, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return calib->tbcCalib->currentWidget() == calib->TbtmEinrichtung && calib->rctnglNext->isVisible(); }, 10000));
            calib->edtUser->setText(QStringLiteral("Prüfer"));
            // "Einrichtung", "Testbedingungen", the first frame, the frequency: then mv.calOpen.
            for (int step = 1; step <= 4; ++step) {
                ASSERT_TRUE(WaitFor([&] { return calib->rctnglNext->isVisible() && calib->tbcCalib->isEnabled(); }, 10000)) << step;
                QTest::mouseClick(calib->rctnglNext, Qt::LeftButton);
            }
            if (window == "calibration wait") {
                ASSERT_TRUE(WaitFor([&] { return calib->Step() == 6 && calib->rctnglAni->isVisible(); }, 10000)) << Log();
            } else {
                // mv.calU(0) follows the 15 s measuring time; the window's clock is not the test's
                ASSERT_TRUE(WaitFor([&] { return calib->Step() == 7; }, 25000)) << Log();
            }
        }
        SettleWindows(1200);
        ASSERT_TRUE(w->FActiveForm == fw || w->FActiveForm == calib)
            << "cut while the user waits: " << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        EXPECT_FALSE(boxes.Said("inaktivität"));
        QPushButton* stop = flash ? cancel : calib->btnCalibCancel;
        ASSERT_TRUE(WaitFor([&] { return stop && stop->isVisible(); }, 1000)) << "no \"Abbrechen\" while the user waits";
        if (window == "installation") {
            EXPECT_FALSE(stop->isEnabled()) << "an installation can be cut off";
            EXPECT_EQ(FromQ(fw->LabSBar->text()), SFlashInstalling);
            EXPECT_TRUE(SaveScreenshot(*w, "Transfers_firmwareInstalling"));
        }
        const auto leave = [&] {
            if (how == "Home") {
                if (flash) {
                    const QPoint at = w->lyt1->mapFromGlobal(w->btnFlashClose->mapToGlobal(w->btnFlashClose->rect().center()));
                    QTest::mouseClick(w->lyt1, Qt::LeftButton, {}, at);
                } else {
                    QTest::mouseClick(calib->rctglAbort, Qt::LeftButton);
                }
            } else {
                Leave(how);
            }
        };
        const auto back = [&] { return !w->FActiveForm && w->ScrollBox1->isVisible() && w->isVisible(); };
        QElapsedTimer took;
        if (how == "Abbrechen" && window == "installation") {
            QTest::mouseClick(stop, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashDone); }, 15000)) << Log();
            EXPECT_EQ(fwUpdates(), 1);
        } else if (how == "Abbrechen" && flash) {
            took.start();
            QTest::mouseClick(stop, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashUploadCancelled); }, CCancelMs)) << Log();
            EXPECT_LT(took.elapsed(), CCancelMs) << "the cancel waited for the image";
            EXPECT_EQ(fwUpdates(), 0) << "the device began an update";
            EXPECT_TRUE(scratchpad().empty()) << fmt::format("{}", fmt::join(scratchpad(), ", "));
            EXPECT_EQ(w->FActiveForm, fw) << fmt::format("{}", fmt::join(boxes.Texts, " | ")) << Log();
            EXPECT_TRUE(SaveScreenshot(*w, "Transfers_firmwareUploadCancelled"));
            // The next upload runs whole.
            ASSERT_TRUE(WaitFor([&] { return !TTransferBoxes::Shown() && w->actCloseFrame->isEnabled(); }, 3000));
            w->actCloseFrame->trigger();
            ASSERT_TRUE(WaitFor(back, 10000));
            w->actUpdateFWExecute(tile);
            ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashDone); }, 30000)) << Log();
            EXPECT_EQ(fwUpdates(), 1) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        } else if (how == "Abbrechen") {
            took.start();
            QTest::mouseClick(stop, Qt::LeftButton);
            if (window == "calibration command") {
                EXPECT_EQ(FromQ(calib->LabSBar->text()), SCalibCancelAfterAnswer);
            }
            ASSERT_TRUE(WaitFor([&] { return calib->tbcCalib->currentWidget() == calib->tbtmStart && !calib->TransferRunning(); }, 6000))
                << Log();
            if (window == "calibration wait") {
                EXPECT_LT(took.elapsed(), CCancelMs) << "the measuring time ran on";
            }
            EXPECT_EQ(FromQ(calib->txtError->text()), SCalibCancelled);
            const auto cmds = sim->LuaCommands();
            ASSERT_FALSE(cmds.empty());
            EXPECT_EQ(cmds.back(), "mv.calClose(0)") << "the run went on after the cancel";
            EXPECT_EQ(w->FActiveForm, calib);
            EXPECT_TRUE(SaveScreenshot(*w, ToQ("Transfers_calibrationCancelled_" + std::string(window == "calibration wait" ? "wait" : "command"))));
        } else {
            leave();
            ASSERT_TRUE(WaitFor([&] { return boxes.Said("schließen?"); }, 3000)) << "left without a question";
            SettleWindows(200);
            EXPECT_TRUE(w->FActiveForm == fw || w->FActiveForm == calib) << "left in spite of \"Nein\"";
            if (window == "installation") {
                ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashDone); }, 15000)) << Log();
            } else {
                boxes.Choose = [](const std::string& t) { return QString::fromUtf8(t.find("schließen?") != std::string::npos ? "Ja" : "OK"); };
                took.start();
                leave();
                ASSERT_TRUE(WaitFor(back, 10000)) << Log();
                EXPECT_LT(took.elapsed(), 4000) << "waited for the step";
                EXPECT_TRUE(w->tbcMenu->isVisible() && !w->lyt1->isVisible()) << "a half-switched window";
                if (flash) {
                    EXPECT_EQ(fwUpdates(), 0) << "the device began an update";
                    EXPECT_FALSE(fs::exists(Device() / "scratchpad" / "image.tgz")) << "a part of the image taken";
                }
            }
        }
        EXPECT_FALSE(boxes.Said("inaktivität"));
        changelog.stop();
        w.reset();
        sim.reset();
    }
}

// Apart, so that each stays a test of about a minute.
TEST_F(HostedTransfers, AFirmwareUploadIsATransferTheUserCanCancelOrLeave)
{
    WalkServiceTransfers(true);
}

TEST_F(HostedTransfers, ACalibrationStepIsATransferTheUserCanCancelOrLeave)
{
    WalkServiceTransfers(false);
}

namespace {

// A firmware upload by FTP to a device whose FTP server takes 100,000 bytes a second: the window
// answers while the image is on its way, "Abbrechen" stops it within seconds and leaves nothing in
// the scratchpad, "Home", Esc and the close box ask, and the next upload runs whole.
struct HostedFtpFirmware : HostedTransfers {
    std::unique_ptr<TFtpTestServer> ftp;
    fs::path zip;
    uintmax_t imageSize = 0;
    void SetUp() override
    {
        HostedTransfers::SetUp();
        ftp = std::make_unique<TFtpTestServer>(std::vector<std::string>{"flashdrive0/data/ccci/scratchpad"}, "fwftp", 100000);
        if (ftp->Skipped()) GTEST_SKIP() << ftp->Why();
        ASSERT_TRUE(ftp->Ok()) << ftp->Why();
        // packed to about 1 MB: some 10 s on its way
        std::mt19937 rnd(11);
        std::string noise(1600000, '\0');
        for (char& ch : noise) ch = static_cast<char>('A' + rnd() % 26);
        zip = tmp.dir / "fw.zip";
        const std::string image = TestFirmwareImage({"firmware.bin=" + noise});
        ASSERT_GT(image.size(), 900000u);
        imageSize = image.size();
        ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + image, "notes.txt=Neu"}));
    }
    void TearDown() override
    {
        HostedTransfers::TearDown();
        ftp.reset();
    }
    fs::path Pad() const { return ftp->Root() / "flashdrive0" / "data" / "ccci" / "scratchpad"; }
    std::vector<std::string> PadFiles() const
    {
        std::vector<std::string> left;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Pad(), ec)) left.push_back(e.path().filename().string());
        return left;
    }
    int FwUpdates() const
    {
        int n = 0;
        for (const auto& c : sim->Calls()) n += c.Module == "uti" && c.Func == "fwUpdate";
        return n;
    }
    void StartDevice()
    {
        StartMain(StartSim([&](devsim::TDevSimConfig& c) {
            c.Folder = (ftp->Root() / "flashdrive0" / "data" / "ccci").string();
            c.FtpRoot = ftp->Root().string();
            c.FwUpdateMs = 2000;
        }));
        ASSERT_TRUE(WaitFor([&] { return w->FStatList.at(0)->ShadowColor() == CShadowOK; }, 10000));
        w->FSettings.FFTP = true;
        w->FSettings.FIdleTimeout = 1;
        w->tmrTimeOut->setInterval(100);
        w->tmrTimeOut->start();
        w->FChooseFirmwareFile = [this] { return zip.string(); };
    }
    // Opens the firmware window on the tile; its unit uploads to the test's server.
    QPointer<TFormFlash> OpenFlash()
    {
        w->actUpdateFWExecute(w->FStatList.at(0));
        QPointer<TFormFlash> fw = dynamic_cast<TFormFlash*>(w->FFmxFlash);
        if (fw && fw->FComUnit) fw->FComUnit->SetFTPPort(ftp->Port());
        return fw;
    }
    // Waits until the image is on its way with some seconds to go; the longest the window's
    // loop was held meanwhile, in ms.
    int64_t WaitForUpload(const QPointer<TFormFlash>& fw, const TTransferBoxes& boxes)
    {
        QElapsedTimer since;
        int64_t held = 0;
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            held = std::max<int64_t>(held, since.restart());
        });
        since.start();
        tick.start();
        const bool on = WaitFor([&] { return fw && fw->Uploading() && w->btnWorkCancel->isVisible(); }, 15000);
        // two seconds into the image: the loop serves its timer all along
        if (on) QTest::qWait(2000);
        held = std::max<int64_t>(held, since.elapsed());
        EXPECT_TRUE(on) << "no \"Abbrechen\" while the image is on its way (the window is held "
                        << held << " ms): " << fmt::format("{}", fmt::join(boxes.Texts, " | ")) << "\n"
                        << Log();
        return held;
    }
};

} // namespace

TEST_F(HostedFtpFirmware, AbbrechenStopsTheImageOnItsWayAndTheNextUploadRunsWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    TTransferBoxes boxes([](const std::string& t) {
        return QString::fromUtf8(t.find("Parametersicherung") != std::string::npos ? "Nein" : "OK");
    });
    QTimer changelog;
    changelog.setInterval(20);
    QObject::connect(&changelog, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TFrmChangelog*>(QApplication::activeModalWidget())) d->btnok->click();
    });
    changelog.start();
    QPointer<TFormFlash> fw = OpenFlash();
    ASSERT_TRUE(fw);
    const int64_t held = WaitForUpload(fw, boxes);
    // (the image takes some 10 s: a window held for it misses this by far, a busy machine does not)
    EXPECT_LT(held, 3000) << "the window did not answer while the image was on its way";
    ASSERT_TRUE(fw && fw->Uploading());
    EXPECT_FALSE(boxes.Said("inaktivität"));
    ASSERT_EQ(w->FActiveForm, fw.data()) << "cut while the user waits";
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(Pad() / "image.tgz", ec) || fs::file_size(Pad() / "image.tgz", ec) < imageSize)
        << "the image was there already";
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(w->btnWorkCancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashUploadCancelled); }, CCancelMs)) << Log();
    EXPECT_LT(took.elapsed(), CCancelMs) << "the cancel waited for the image";
    EXPECT_TRUE(PadFiles().empty()) << fmt::format("{}", fmt::join(PadFiles(), ", "));
    EXPECT_EQ(FwUpdates(), 0) << "the device began an update";
    EXPECT_EQ(w->FActiveForm, fw.data());
    EXPECT_NE(Log().find("FTP - Send File: "), std::string::npos);
    EXPECT_TRUE(SaveScreenshot(*w, "Transfers_firmwareFtpCancelled"));
    // The next upload runs to its end.
    ASSERT_TRUE(WaitFor([&] { return !TTransferBoxes::Shown() && w->actCloseFrame->isEnabled(); }, 3000));
    w->actCloseFrame->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000));
    ASSERT_TRUE(OpenFlash());
    ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashDone); }, 40000)) << fmt::format("{}", fmt::join(boxes.Texts, " | ")) << Log();
    EXPECT_EQ(FwUpdates(), 1);
    EXPECT_FALSE(boxes.Said("inaktivität"));
    changelog.stop();
}

TEST_F(HostedFtpFirmware, HomeEscAndTheCloseBoxAskWhileTheImageIsOnItsWay)
{
    for (const std::string how : {"Home", "Esc", "close box"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(StartDevice());
        TTransferBoxes boxes([](const std::string& t) {
            return QString::fromUtf8(t.find("Parametersicherung") != std::string::npos || t.find("schließen?") != std::string::npos
                                         ? "Nein"
                                         : "OK");
        });
        // (an upload that ran past the window's leaving is not installed)
        QTimer changelog;
        changelog.setInterval(20);
        QObject::connect(&changelog, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TFrmChangelog*>(QApplication::activeModalWidget())) d->btnAbort->click();
        });
        changelog.start();
        QPointer<TFormFlash> fw = OpenFlash();
        ASSERT_TRUE(fw);
        WaitForUpload(fw, boxes);
        ASSERT_TRUE(fw && fw->Uploading());
        const auto leave = [&] {
            if (how == "Home") {
                const QPoint at = w->lyt1->mapFromGlobal(w->btnFlashClose->mapToGlobal(w->btnFlashClose->rect().center()));
                QTest::mouseClick(w->lyt1, Qt::LeftButton, {}, at);
            } else {
                Leave(how);
            }
        };
        leave();
        ASSERT_TRUE(WaitFor([&] { return boxes.Said("schließen?"); }, 3000)) << "left without a question";
        SettleWindows(200);
        EXPECT_EQ(w->FActiveForm, fw.data()) << "left in spite of \"Nein\"";
        boxes.Choose = [](const std::string& t) { return QString::fromUtf8(t.find("schließen?") != std::string::npos ? "Ja" : "OK"); };
        QElapsedTimer took;
        took.start();
        leave();
        ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible() && w->isVisible(); }, 10000)) << Log();
        EXPECT_LT(took.elapsed(), CCancelMs) << "waited for the image";
        EXPECT_TRUE(w->tbcMenu->isVisible() && !w->lyt1->isVisible()) << "a half-switched window";
        EXPECT_TRUE(WaitFor([&] { return PadFiles().empty(); }, 5000)) << fmt::format("{}", fmt::join(PadFiles(), ", "));
        EXPECT_EQ(FwUpdates(), 0) << "the device began an update";
        // The user was told by the question: the upload's end, which comes later, shows no box
        // over the page the user went to (nor one that holds the next window back).
        ASSERT_TRUE(WaitFor([&] { return fw.isNull(); }, 10000)) << "the left window stayed";
        boxes.Look();
        EXPECT_FALSE(boxes.Said(SFlashUploadCancelled)) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        w.reset();
        sim.reset();
    }
}
