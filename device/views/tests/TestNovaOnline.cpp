// The online readout view against the simulator: the class tree built from the device's lists,
// what is fetched (continuing partial files over CCCI and FTP, never complete or empty ones),
// queued downloads with their progress, deletion on the device, the context menus and the
// folder shown for a file.
#include "NovaOnline.h"

#include "DevSim.h"
#include "MvFtpTestServer.h"
#include "MvQtEventLoop.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "ViewTestBoxes.h"
#include "support/RecFileWriter.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTest>
#include <QIcon>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUrl>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <fstream>
#include <map>
#include <tuple>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>

using namespace mv;
namespace fs = std::filesystem;

namespace {

constexpr int64_t T0 = 1700000000;

// Bytes that differ from file to file and position to position.
std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    uint32_t x = 2166136261u ^ static_cast<uint32_t>(seed);
    for (auto& c : s) {
        x = x * 16777619u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::string SyncName(const std::string& cls, int n) { return fmt::format("sync/{}-{}-{}-0.bin", cls, n, T0 + n); }

// Opens the URLs the view hands to the desktop.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Urls;
public slots:
    void Open(const QUrl& u) { Urls.push_back(u); }
};

// Counts the lists the view has built.
class TProbeOnline : public TFormOnline {
public:
    using TFormOnline::TFormOnline;
    int RecLists = 0, EvtLists = 0;
    void ShowRecListing(const std::shared_ptr<TRecListing>& l) override
    {
        TFormOnline::ShowRecListing(l);
        ++RecLists;
    }
    void EvtOverView(const std::vector<std::string>& l) override
    {
        TFormOnline::EvtOverView(l);
        ++EvtLists;
    }
};

enum TPath { viaCcci, viaFtp };

struct Online : ::testing::Test {
    static inline std::unique_ptr<test::TFtpTestServer> server;
    std::unique_ptr<TMvQtEventLoop> loop;
    test::TempDir tmp{"novaonline"};
    std::vector<std::string> log;
    std::vector<std::string> progress;
    int resizes = 0;
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TProbeOnline> f;
    bool ftp = false;

    fs::path Device() const
    {
        return ftp ? server->Root() / "flashdrive0" / "data" / "ccci" : tmp.dir / "device";
    }
    fs::path PcRec() const { return tmp.dir / "pc" / "21001234" / "Recorder"; }
    fs::path PcEvt() const { return tmp.dir / "pc" / "21001234" / "Event"; }

    void SetUp() override
    {
        if (ftp && server->Skipped()) GTEST_SKIP() << server->Why();
        if (ftp) {
            ASSERT_TRUE(server->Ok()) << server->Why();
        }
        test::TestApp();
        loop = std::make_unique<TMvQtEventLoop>();
        MvSetMainLoop(loop.get());
        fs::create_directories(Device() / "Recorder");
        fs::create_directories(Device() / "Event");
    }
    void TearDown() override
    {
        f.reset();
        sim.reset();
        std::error_code ec;
        if (ftp)
            for (const char* sub : {"Recorder", "Event"}) fs::remove_all(Device() / sub, ec);
        MvSetMainLoop(nullptr);
        loop.reset();
    }

    void Connect(const std::function<void(devsim::TDevSimConfig&)>& tune = nullptr)
    {
        devsim::TDevSimConfig cfg;
        if (ftp)
            cfg.FtpRoot = server->Root().string();
        else
            cfg.Folder = Device().string();
        if (tune) tune(cfg);
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        f = std::make_unique<TProbeOnline>();
        f->OnLogCallBack = [this](TSender, const std::string& s) { log.push_back(s); };
        f->SetGlobalProg = [this](TSender, bool on, const std::string& t) { progress.push_back(on ? t : "off"); };
        f->SetMenuButtonResize([this](TSender) { ++resizes; });
        f->SetComUnit(false, false, ipverV4);
        f->FComUnit->DataDir = tmp.s() + "pc/";
        if (ftp) f->FTCPComUnit->SetFTPPort(server->Port());
        ASSERT_TRUE(f->SetTCPCommUnit("127.0.0.1", sim->Port(), ftp, true, true, true, false, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->FRecTreeView != nullptr; }, 10000));
        f->resize(1106, 525);
        f->show();
    }

    bool Logged(const std::string& needle) const
    {
        for (const auto& l : log)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    int Reads(uint16_t ext) const
    {
        int n = 0;
        for (const auto& r : sim->Requests()) n += r.Cmd == 5 && r.ExtCmd == ext;
        return n;
    }
    QPoint At(QTreeWidgetItem* item) const { return f->TreeViewOpti->visualItemRect(item).center(); }
    void Press(QTreeWidgetItem* item, Qt::MouseButton b = Qt::LeftButton)
    {
        f->TreeViewOpti->scrollToItem(item);
        QTest::mousePress(f->TreeViewOpti->viewport(), b, {}, At(item));
        QTest::mouseRelease(f->TreeViewOpti->viewport(), b, {}, At(item));
    }
    // Clicks a root and waits for its list to be built again.
    void List(TTreeViewItem* root)
    {
        const int before = Lists(root);
        Press(root);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Lists(root) > before; }, 10000));
    }
    int Lists(TTreeViewItem* root) const { return root == f->FRecTreeView ? f->RecLists : f->EvtLists; }
    // Runs a download and waits until it ended and the list that follows it was built (a
    // download of all files lists first, too).
    void Download(QAction* act, TTreeViewItem* root)
    {
        const bool all = act == f->actDownloadAllRecorder || act == f->actDownLoadAllEvent;
        const int before = Lists(root) + (all ? 1 : 0);
        act->trigger();
        // judged by the bytes coming, not by the time a busy machine takes for them
        const auto received = [this] {
            uintmax_t n = 0;
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(tmp.dir / "pc", ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec))
                if (it->is_regular_file(ec)) n += it->file_size(ec);
            return n;
        };
        ASSERT_TRUE(test::WaitWhileProgressing([&] { return !f->DownloadRunning() && Lists(root) > before; },
                                               [&] { return std::make_pair(received(), Lists(root)); }));
    }
    // Files' items are made when their node opens: all are made here, none opened.
    TRecTreeViewItem* Item(const std::string& name) const
    {
        std::vector<QTreeWidgetItem*> nodes;
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it) nodes.push_back(*it);
        for (QTreeWidgetItem* n : nodes) f->FillPendingChildren(n);
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
            if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it); r && r->HelpKeyword == name) return r;
        return nullptr;
    }
    QStringList Children(QTreeWidgetItem* n) const
    {
        QStringList out;
        for (int i = 0; i < n->childCount(); ++i) out << n->child(i)->text(0);
        return out;
    }
};

// The transfers, once over CCCI and once over FTP (a real vsftpd serves the device's files).
struct OnlinePath : Online, ::testing::WithParamInterface<TPath> {
    static void SetUpTestSuite()
    {
        server = std::make_unique<test::TFtpTestServer>(std::vector<std::string>{"ramdrive0/ccci"}, "online");
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        ftp = GetParam() == viaFtp;
        Online::SetUp();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The class tree

TEST_F(Online, ClassTreeShowsClassesUnknownOnesCountedFilesOnDiskMarked)
{
    // A real 10-minute record file of the fixture writer, and names of every kind.
    rectest::TRecFileLayout layout;
    const auto dps = rectest::NovaDataPoints(mv_10m_1, 2);
    const TBytes real = rectest::WriteIntervalFile(layout, dps, {{1700000000, 0}, {1700000600, 0}});
    test::PutFile(Device() / "Recorder" / SyncName("10min", 123), std::string(real.begin(), real.end()));
    test::PutFile(Device() / "Recorder" / SyncName("150T", 1), Pattern(2048, 1));
    test::PutFile(Device() / "Recorder" / SyncName("Foo", 2), Pattern(10, 2));
    test::PutFile(Device() / "Recorder/async/BinIn-1-1700000100-0.bin", Pattern(3000, 3));
    test::PutFile(Device() / "Recorder/async/Other-1-1700000100-0.bin", Pattern(30, 4));
    test::PutFile(Device() / "Recorder/rec/Hp-1-1700000200-0.bin", Pattern(4096, 5));
    test::PutFile(Device() / "Recorder/rec/Osc-1-1700000300-0.bin", Pattern(100, 6));
    test::PutFile(Device() / "Recorder/rec/hp-1-1700000400-0.bin", Pattern(100, 7));
    test::PutFile(Device() / "Recorder/other/x.bin", Pattern(10, 8));
    test::PutFile(Device() / "Event/ev-1700000500-250.evt", Pattern(1500, 9));
    Connect();
    // Already on disk: the 150T file complete, the Hp file only in part.
    test::PutFile(PcRec() / SyncName("150T", 1).substr(5), Pattern(2048, 1));
    test::PutFile(PcRec() / "Hp-1-1700000200-0.bin", Pattern(4096, 5).substr(0, 1000));

    EXPECT_EQ(f->windowTitle().toStdString().rfind("Messdaten MVI-KA nova - ", 0), 0u);
    ASSERT_EQ(f->TreeViewOpti->topLevelItemCount(), 2);
    EXPECT_EQ(f->FRecTreeView->text(0), "Rekorder Daten");
    EXPECT_EQ(f->FEvtTreeView->text(0), "Mv-Ereignisse");
    EXPECT_EQ(f->FRecTreeView->Tag, 3);
    EXPECT_EQ(f->FRecTreeView->childCount(), 0) << "lists come on a click";

    List(f->FRecTreeView);
    EXPECT_EQ(Children(f->FRecTreeView),
              QStringList({"200ms TRMS", "3s TRMS", "10min TRMS", "2h TRMS", "1s TRMS", "10s TRMS",
                           "Variables Sekundenintervall TRMS", "Variables Minutenintervall TRMS", "Async",
                           "Störschrieb Rekorder"}));
    TTreeViewItem* stoer = f->ClassNode("Störschrieb Rekorder");
    ASSERT_NE(stoer, nullptr);
    ASSERT_GE(stoer->childCount(), 2);
    EXPECT_EQ(stoer->child(0)->text(0), "Oszilloskop Rekorder");
    EXPECT_EQ(stoer->child(1)->text(0), "10ms TRMS Rekorder");

    TRecTreeViewItem* tenMin = Item(SyncName("10min", 123));
    ASSERT_NE(tenMin, nullptr);
    EXPECT_EQ(tenMin->parent(), f->ClassNode("10min TRMS"));
    EXPECT_TRUE(tenMin->text(0).endsWith(QString(" - %1Kb").arg(real.size() >> 10))) << tenMin->text(0).toStdString();
    EXPECT_EQ(Item(SyncName("150T", 1))->parent(), f->ClassNode("3s TRMS"));
    EXPECT_TRUE(Item(SyncName("150T", 1))->text(0).endsWith(" - 2Kb"));
    EXPECT_EQ(Item("async/BinIn-1-1700000100-0.bin")->parent(), f->ClassNode("Async"));
    EXPECT_TRUE(Item("async/BinIn-1-1700000100-0.bin")->isAsync);
    EXPECT_EQ(Item("rec/Hp-1-1700000200-0.bin")->parent(), f->ClassNode("10ms TRMS Rekorder"));
    EXPECT_TRUE(Item("rec/Hp-1-1700000200-0.bin")->text(0).startsWith("Hp "));
    EXPECT_TRUE(Item("rec/Hp-1-1700000200-0.bin")->text(0).endsWith(" 4Kb"));
    EXPECT_EQ(Item("rec/Osc-1-1700000300-0.bin")->parent(), f->ClassNode("Oszilloskop Rekorder"));
    EXPECT_EQ(Item("rec/hp-1-1700000400-0.bin")->parent(), stoer);
    // Unknown class: hidden, but in the list of all records; other kinds are dropped.
    EXPECT_EQ(Item(SyncName("Foo", 2)), nullptr);
    EXPECT_EQ(Item("async/Other-1-1700000100-0.bin"), nullptr);
    EXPECT_EQ(Item("other/x.bin"), nullptr);
    const auto& all = f->AllRecLst();
    EXPECT_EQ(all.size(), 7u);
    EXPECT_NE(std::find(all.begin(), all.end(), SyncName("Foo", 2) + "=10"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), SyncName("150T", 1) + "=2048"), all.end());
    // On disk: complete shows the monitor, partial and absent the file picture.
    EXPECT_EQ(Item(SyncName("150T", 1))->ImageIndex, TFormLayout::imgMonitor);
    EXPECT_EQ(Item("rec/Hp-1-1700000200-0.bin")->ImageIndex, TFormLayout::imgFileSave);
    EXPECT_EQ(tenMin->ImageIndex, TFormLayout::imgFileSave);
    EXPECT_FALSE(f->ClassNode("10min TRMS")->isExpanded());
    EXPECT_TRUE(f->FRecTreeView->isExpanded());

    List(f->FEvtTreeView);
    ASSERT_EQ(f->FEvtTreeView->childCount(), 1);
    EXPECT_TRUE(f->FEvtTreeView->child(0)->text(0).endsWith(" - 1Kb"));
    EXPECT_EQ(f->AllEvtLst(), std::vector<std::string>{"ev-1700000500-250.evt=1500"});

    f->ClassNode("10min TRMS")->setExpanded(true);
    f->ClassNode("Async")->setExpanded(true);
    f->ClassNode("Störschrieb Rekorder")->setExpanded(true);
    f->ClassNode("10ms TRMS Rekorder")->setExpanded(true);
    test::SettleWindows(50);
    EXPECT_TRUE(test::SaveScreenshot(*f, "NovaOnline_tree"));

    // Clicking a file fetches it; it is then marked as shown.
    Press(tenMin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(PcRec() / SyncName("10min", 123).substr(5)); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->AniIndi->isEnabled(); }, 5000));
    EXPECT_EQ(test::Slurp(PcRec() / SyncName("10min", 123).substr(5)), std::string(real.begin(), real.end()));
    EXPECT_EQ(tenMin->ImageIndex, TFormLayout::imgMonitor);
    EXPECT_EQ(f->SelectedRec(), tenMin);
}

TEST_F(Online, ListLinesWithUnsafeOrBrokenNamesAreSkipped)
{
    Connect();
    f->RecOverView({"sync/../x-1-2-0.bin;1;10", "sync/10min-1-2-\x01.bin;1;10", "sync/a\\b-1;1;10",
                    "sync/10min-1-1700000000-0.bin;" + std::to_string(T0) + ";2048", "rec/Osc-1", "sync", ";;"});
    EXPECT_EQ(f->AllRecLst(), (std::vector<std::string>{"sync/10min-1-1700000000-0.bin=2048", "rec/Osc-1=0"}));
    EXPECT_TRUE(Logged("Skipped device file name: sync/../x-1-2-0.bin"));
    EXPECT_TRUE(Logged("Skipped device file name: sync/a\\b-1"));
    // Missing fields read as 0.
    ASSERT_NE(Item("rec/Osc-1"), nullptr);
    EXPECT_TRUE(Item("rec/Osc-1")->text(0).endsWith(" 0Kb"));
    f->EvtOverView({"../evil;1;5", "a/b;1;5", "ok-1700000000-1.evt;1;5"});
    EXPECT_EQ(f->AllEvtLst(), std::vector<std::string>{"ok-1700000000-1.evt=5"});
    // Paths on disk stay inside the station's folders.
    EXPECT_EQ(f->GetFileNameOnDisk("sync/x.bin", true), f->FComUnit->RecDir + "x.bin");
    EXPECT_EQ(f->GetFileNameOnDisk("nofolder", true), f->FComUnit->RecDir);
    EXPECT_EQ(f->GetFileNameOnDisk("sync/../../x", true), "");
    EXPECT_EQ(f->GetFileNameOnDisk("../x", false), "");
}

TEST_F(Online, FilesItemsAreMadeWhenTheirClassOpens)
{
    Connect();
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(fmt::format("sync/10min-{}-{}-0.bin;{};2048", i, 1700000000 + i * 600, T0));
    lines.push_back("rec/Osc-1-1700000300-0.bin;1;10");
    f->RecOverView(lines);
    EXPECT_EQ(f->AllRecLst().size(), 3001u);
    TTreeViewItem* tenMin = f->ClassNode("10min TRMS");
    TTreeViewItem* osc = f->ClassNode("Oszilloskop Rekorder");
    ASSERT_TRUE(tenMin && osc);
    EXPECT_EQ(tenMin->childCount(), 0);
    EXPECT_EQ(tenMin->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << "it can be opened";
    EXPECT_EQ(f->ClassNode("2h TRMS")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    tenMin->setExpanded(true);
    ASSERT_EQ(tenMin->childCount(), 3000);
    EXPECT_EQ(static_cast<TRecTreeViewItem*>(tenMin->child(2999))->HelpKeyword, "sync/10min-2999-1701799400-0.bin");
    EXPECT_EQ(osc->childCount(), 0) << "another class stays as it was";
    // ticking a class that was never opened ticks its files too
    osc->setCheckState(0, Qt::Checked);
    ASSERT_EQ(osc->childCount(), 1);
    EXPECT_EQ(osc->child(0)->checkState(0), Qt::Checked);
    // a new listing drops what was not made yet
    f->RecOverView({"sync/2h-1-1700000000-0.bin;1;10"});
    EXPECT_EQ(f->ClassNode("10min TRMS")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    ASSERT_NE(Item("sync/2h-1-1700000000-0.bin"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// What is fetched

TEST_P(OnlinePath, PartialFileResumesCompleteAndEmptyOnesAreNotFetched)
{
    const std::string whole = Pattern(5000, 11);
    test::PutFile(Device() / "Recorder" / SyncName("10min", 1), whole);
    test::PutFile(Device() / "Recorder" / SyncName("10min", 2), Pattern(3000, 12));
    test::PutFile(Device() / "Recorder" / SyncName("10min", 3), "");
    Connect();
    test::PutFile(PcRec() / SyncName("10min", 1).substr(5), whole.substr(0, 2000));
    test::PutFile(PcRec() / SyncName("10min", 2).substr(5), Pattern(3000, 12) + "longer");
    List(f->FRecTreeView);
    f->ClassNode("10min TRMS")->setExpanded(true);

    Press(Item(SyncName("10min", 1)));
    const std::string local = (PcRec() / SyncName("10min", 1).substr(5)).string();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::Slurp(local).size() == 5000; }, 5000));
    EXPECT_EQ(test::Slurp(local), whole);
    EXPECT_TRUE(Logged(fmt::format("File {} Exists 2000/5000 - Resuming", local)));
    EXPECT_TRUE(Logged("CCC_READOUT_REC_RD CMD: 5 Priv: 0 ExtCmd: 1 Pos: 2000"));
    EXPECT_EQ(Reads(1), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->AniIndi->isEnabled(); }, 5000));

    // Longer than listed counts as complete; an empty file is never asked for.
    Press(Item(SyncName("10min", 2)));
    Press(Item(SyncName("10min", 3)));
    test::SettleWindows(300);
    EXPECT_EQ(Reads(1), 1);
    EXPECT_TRUE(Logged("Exists 3006/3000"));
    EXPECT_FALSE(f->AniIndi->isEnabled());
    EXPECT_EQ(Item(SyncName("10min", 2))->ImageIndex, TFormLayout::imgMonitor);
}

TEST_P(OnlinePath, QueueOfThreeWithTheMiddleCompleteMakesTwoRequestsAndListsAgain)
{
    for (int i = 1; i <= 3; ++i) test::PutFile(Device() / "Recorder" / SyncName("2h", i), Pattern(4000 + i, i));
    test::PutFile(Device() / "Event/ev-1700000000-1.evt", Pattern(700, 30));
    Connect();
    test::PutFile(PcRec() / SyncName("2h", 2).substr(5), Pattern(4002, 2));
    test::PutFile(PcRec() / SyncName("2h", 3).substr(5), Pattern(4003, 3).substr(0, 100));
    List(f->FRecTreeView);

    f->ClassNode("2h TRMS")->setExpanded(true);
    Press(Item(SyncName("2h", 1)), Qt::RightButton);
    EXPECT_EQ(f->TVIRec(), Item(SyncName("2h", 1)));
    EXPECT_TRUE(f->actDownLoadClsRecorder->isVisible());
    EXPECT_TRUE(f->PopUpRek->isVisible());
    EXPECT_TRUE(test::SaveScreenshot(*f->PopUpRek, "NovaOnline_menu_record"));
    f->PopUpRek->close();
    progress.clear();
    Download(f->actDownLoadClsRecorder, f->FRecTreeView);
    EXPECT_EQ(Reads(1), 2);
    EXPECT_EQ(progress, (std::vector<std::string>{"1 / 3", "2 / 3", "3 / 3", "off"}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", i).substr(5)), Pattern(4000 + i, i)) << i;
    EXPECT_FALSE(f->FComUnit->MassDownload);
    EXPECT_TRUE(f->ClassRecLst().empty());
    EXPECT_TRUE(f->LabSBar->text().isEmpty());
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "2 Dateien heruntergeladen, 1 Datei schon vorhanden");
    // The list fetched again keeps the class the user had open, with its files.
    EXPECT_TRUE(f->ClassNode("2h TRMS")->isExpanded());
    EXPECT_EQ(f->ClassNode("2h TRMS")->childCount(), 3);
    ASSERT_NE(Item(SyncName("2h", 1)), nullptr);
    EXPECT_EQ(Item(SyncName("2h", 1))->ImageIndex, TFormLayout::imgMonitor);

    // All events; then all of them are complete and nothing more is fetched.
    List(f->FEvtTreeView);
    Press(f->FEvtTreeView, Qt::RightButton);
    f->PopUpAllEvt->close();
    Download(f->actDownLoadAllEvent, f->FEvtTreeView);
    EXPECT_EQ(test::Slurp(PcEvt() / "ev-1700000000-1.evt"), Pattern(700, 30));
    EXPECT_EQ(Reads(17), 1);
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "1 Datei heruntergeladen");
    EXPECT_TRUE(test::SaveScreenshot(*f, "NovaOnline_download_result"));
}

TEST_F(Online, FileTheDeviceRefusesIsToldOnceAndTheQueueGoesOn)
{
    for (int i = 1; i <= 3; ++i) test::PutFile(Device() / "Recorder" / SyncName("2h", i), Pattern(4000 + i, i));
    Connect();
    List(f->FRecTreeView);
    // Gone from the device after it was listed: the device refuses it (NAK).
    fs::remove(Device() / "Recorder" / SyncName("2h", 2));
    f->ClassNode("2h TRMS")->setExpanded(true);
    Press(Item(SyncName("2h", 1)), Qt::RightButton);
    f->PopUpRek->close();
    progress.clear();
    Download(f->actDownLoadClsRecorder, f->FRecTreeView);
    EXPECT_EQ(Reads(1), 3);
    EXPECT_EQ(progress, (std::vector<std::string>{"1 / 3", "2 / 3", "3 / 3", "off"}));
    EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", 1).substr(5)), Pattern(4001, 1));
    EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", 3).substr(5)), Pattern(4003, 3));
    EXPECT_FALSE(fs::exists(PcRec() / SyncName("2h", 2).substr(5)));
    EXPECT_FALSE(f->FComUnit->MassDownload);
    EXPECT_FALSE(f->DownloadRunning());
    EXPECT_FALSE(f->AniIndi->isEnabled());
    EXPECT_TRUE(f->LabSBar->text().isEmpty());
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "2 Dateien heruntergeladen, 1 Datei fehlgeschlagen");
    test::SettleWindows(100);
    int told = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
            told += b->text().contains(QString::fromStdString(SyncName("2h", 2).substr(5)));
            b->close();
            // A top-level window left for the application object's end outlives Qt's thread data.
            b->deleteLater();
        }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Logged("Download refused by the device: " + SyncName("2h", 2).substr(5)));
}

// A record file longer than what the program holds in memory comes into its file; one the disk
// cannot hold is not asked for; the rest of the list still comes and the result line says why.
TEST_F(Online, FilesOfAnySizeComeAndOneTheDiskCannotHoldIsPassedOverWithItsReason)
{
    fs::create_directories(PcRec());
    std::error_code ec;
    const auto room = fs::space(PcRec(), ec);
    ASSERT_FALSE(ec);
    // Sparse on the device: neither costs the disk what its size says.
    const fs::path big = Device() / "Recorder" / SyncName("2h", 1), huge = Device() / "Recorder" / SyncName("2h", 2);
    const uint64_t bigSize = (uint64_t{300} << 20) + 7;
    const std::string tail = Pattern(4096, 21);
    test::PutFile(big, Pattern(100, 20));
    fs::resize_file(big, bigSize - tail.size());
    {
        std::ofstream out(big, std::ios::binary | std::ios::app);
        out << tail;
    }
    ASSERT_EQ(fs::file_size(big), bigSize);
    test::PutFile(huge, "");
    fs::resize_file(huge, room.available + (uint64_t{1} << 30), ec);
    if (ec) GTEST_SKIP() << "no sparse file of " << room.available << " bytes here: " << ec.message();
    test::PutFile(Device() / "Recorder" / SyncName("2h", 3), Pattern(4003, 3));
    Connect();
    List(f->FRecTreeView);
    Download(f->actDownloadAllRecorder, f->FRecTreeView);

    const fs::path local = PcRec() / SyncName("2h", 1).substr(5);
    ASSERT_EQ(fs::file_size(local, ec), bigSize);
    {
        std::ifstream in(local, std::ios::binary);
        std::string head(100, '\0'), end(tail.size(), '\0');
        in.read(head.data(), 100);
        in.seekg(static_cast<std::streamoff>(bigSize - tail.size()));
        in.read(end.data(), static_cast<std::streamsize>(end.size()));
        EXPECT_EQ(head, Pattern(100, 20));
        EXPECT_EQ(end, tail);
    }
    fs::remove(local, ec);
    EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", 3).substr(5)), Pattern(4003, 3));
    EXPECT_FALSE(fs::exists(PcRec() / SyncName("2h", 2).substr(5)));
    EXPECT_EQ(Reads(1), 2) << "the file that cannot fit is not asked for";
    EXPECT_TRUE(f->FComUnit && f->FTCPComUnit->IsConnected());
    EXPECT_EQ(f->txtDLResult->text().toStdString(),
              fmt::format("2 Dateien heruntergeladen, 1 Datei übersprungen (kein Platz auf dem Datenträger in {}: {})",
                          PcRec().string(), SyncName("2h", 2).substr(5)));
    EXPECT_TRUE(Logged(fmt::format("File {} skipped", (PcRec() / SyncName("2h", 2).substr(5)).string())));
    // cut in this narrow window: whole in its tooltip
    EXPECT_EQ(f->txtDLResult->toolTip(), f->txtDLResult->text());
    EXPECT_TRUE(test::SaveScreenshot(*f, "NovaOnline_download_no_room"));
    f->resize(800, 600);
    test::SettleWindows(20);
    EXPECT_TRUE(test::SaveScreenshot(*f, "NovaOnline_download_no_room_800x600"));

    // Pressed alone, it is not asked for either, and the user is told why.
    f->ClassNode("2h TRMS")->setExpanded(true);
    Press(Item(SyncName("2h", 2)));
    const QString told = QString::fromStdString(test::AnswerMessageBox("OK"));
    EXPECT_TRUE(told.contains("passt nicht in den Ordner")) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString(SyncName("2h", 2).substr(5)))) << told.toStdString();
    EXPECT_EQ(Reads(1), 2);
    EXPECT_FALSE(f->AniIndi->isEnabled());
}

// A link lost in the middle of a download names what it left: the result line counts the files
// not fetched, the status bar keeps no count of a queue that no longer runs.
TEST_F(Online, ALinkLostDuringADownloadNamesTheFilesItLeft)
{
    for (int i = 1; i <= 3; ++i) test::PutFile(Device() / "Recorder" / SyncName("2h", i), Pattern(4000 + i, i));
    // The link goes as the first file is asked for, before the device answers.
    // (shared: the simulator's threads may still log after the test's body ended)
    auto cut = std::make_shared<std::atomic<bool>>(false);
    Connect([this, cut](devsim::TDevSimConfig& c) {
        c.Log = [this, cut](const std::string& line) {
            if (line.find("(5/0/1)") != std::string::npos && !cut->exchange(true)) sim->DropConnections();
        };
    });
    List(f->FRecTreeView);
    f->actDownloadAllRecorder->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->DownloadRunning(); }, 20000));
    EXPECT_TRUE(*cut);
    EXPECT_EQ(progress.front(), "1 / 3");
    EXPECT_EQ(test::AnswerMessageBox("OK").rfind("Verbindungsabbruch", 0), 0u);
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "0 Dateien heruntergeladen, 3 Dateien nicht geholt (Verbindungsabbruch)");
    EXPECT_TRUE(f->LabSBar->text().isEmpty()) << f->LabSBar->text().toStdString();
    EXPECT_FALSE(f->FComUnit->MassDownload);
    EXPECT_FALSE(f->AniIndi->isEnabled());
    EXPECT_TRUE(test::SaveScreenshot(*f, "NovaOnline_download_cut"));
}

// Each line taken from a queue's end gets the size of its name's first line: a repeated name,
// a name that begins another one, a line without a size.
TEST(OnlineDownloadQueue, EachLineTakesTheSizeOfItsNamesFirstLine)
{
    struct TCase {
        std::vector<std::string> queue;
        std::vector<std::pair<std::string, std::string>> taken;  // from the end
    };
    const TCase cases[] = {
        {{"r/a=1", "r/b=2", "r/a=3"}, {{"r/a", "1"}, {"r/b", "2"}, {"r/a", "1"}}},
        {{"r/ab=10", "r/a=20", "r/abc=30", "r/a=40"}, {{"r/a", "20"}, {"r/abc", "30"}, {"r/a", "20"}, {"r/ab", "10"}}},
        {{"r/a=b=5", "r/a=7"}, {{"r/a", "b=5"}, {"r/a", "b=5"}}},
        {{"r/c=4", "r/c"}, {{"r/c", "4"}, {"r/c", "4"}}},
        {{"r/cd=4", "r/c"}, {{"r/c", ""}, {"r/cd", "4"}}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> queue = c.queue;
        TDownloadQueueLines lines;
        std::vector<std::pair<std::string, std::string>> taken;
        while (!queue.empty()) taken.push_back(lines.TakeLast(queue));
        EXPECT_EQ(taken, c.taken) << c.queue.front();
    }
    // A second queue in the same object is its own.
    TDownloadQueueLines lines;
    std::vector<std::string> one{"x=1", "y=2"}, two{"y=5", "x=6", "y=7"};
    EXPECT_EQ(lines.TakeLast(one), (std::pair<std::string, std::string>{"y", "2"}));
    EXPECT_EQ(lines.TakeLast(two), (std::pair<std::string, std::string>{"y", "5"}));
    EXPECT_EQ(lines.TakeLast(one), (std::pair<std::string, std::string>{"x", "1"}));
    EXPECT_EQ(lines.TakeLast(two), (std::pair<std::string, std::string>{"x", "6"}));
}

// A disk with room for the bytes but no free file slots: the files the queue could not store are
// passed over and the result line names the slots, not the room.
TEST_F(Online, FilesNoFreeFileSlotCanTakeArePassedOverAndNamedSo)
{
    const fs::path pc = tmp.dir / "pc";
    fs::create_directories(pc);
    if (::mount("tmpfs", pc.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16777216,nr_inodes=64,mode=0755") != 0)
        GTEST_SKIP() << "no small file system for the test (mount: " << std::strerror(errno) << ")";
    struct TUnmountPc {
        fs::path Dir;
        ~TUnmountPc() { ::umount2(Dir.c_str(), MNT_DETACH); }
    } unmount{pc};
    fs::create_directories(PcRec());
    fs::create_directories(PcEvt());
    for (int i = 1; i <= 2; ++i) test::PutFile(Device() / "Recorder" / SyncName("2h", i), Pattern(4000 + i, i));
    Connect();
    List(f->FRecTreeView);
    for (int i = 0; i < 1000; ++i) {
        FILE* taken = std::fopen((pc / ("slot" + std::to_string(i))).c_str(), "wb");
        if (!taken) break;
        std::fclose(taken);
    }
    Download(f->actDownloadAllRecorder, f->FRecTreeView);
    const std::string result = f->txtDLResult->text().toStdString();
    EXPECT_TRUE(result.starts_with(fmt::format("0 Dateien heruntergeladen, 2 Dateien übersprungen (kein Platz für weitere "
                                               "Dateien auf dem Datenträger in {}, alle Dateieinträge sind belegt: ",
                                               PcRec().string())))
        << result;
    for (int i = 1; i <= 2; ++i) {
        EXPECT_NE(result.find(SyncName("2h", i).substr(5)), std::string::npos) << result;
        EXPECT_FALSE(fs::exists(PcRec() / SyncName("2h", i).substr(5)));
    }
    test::SettleWindows(50);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
            EXPECT_TRUE(b->text().contains(QStringLiteral("alle Dateieinträge sind belegt"))) << b->text().toStdString();
            b->close();
            b->deleteLater();
        }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The room is not asked of the disk for every file: a file that no longer fits once the files
// before it took the room is still passed over, on a fresh figure of the disk.
TEST_F(Online, AFileThatNoLongerFitsOnceEarlierFilesTookTheRoomIsPassedOver)
{
    for (int i = 1; i <= 3; ++i) test::PutFile(Device() / "Recorder" / SyncName("2h", i), Pattern(4000 + i, i));
    Connect();
    List(f->FRecTreeView);
    // A disk of 10,000 bytes that holds what the download wrote into the record folder.
    f->DownloadRoom().Ask = [this](const std::string&) -> std::optional<uint64_t> {
        uint64_t used = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(PcRec(), ec))
            if (e.is_regular_file(ec)) used += e.file_size(ec);
        return used < 10000 ? 10000 - used : 0;
    };
    Download(f->actDownloadAllRecorder, f->FRecTreeView);
    EXPECT_EQ(Reads(1), 2);
    EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", 3).substr(5)), Pattern(4003, 3));
    EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", 2).substr(5)), Pattern(4002, 2));
    EXPECT_FALSE(fs::exists(PcRec() / SyncName("2h", 1).substr(5)));
    EXPECT_EQ(f->txtDLResult->text().toStdString(),
              fmt::format("2 Dateien heruntergeladen, 1 Datei übersprungen (kein Platz auf dem Datenträger in {}: {})",
                          PcRec().string(), SyncName("2h", 1).substr(5)));
    EXPECT_TRUE(Logged(fmt::format("File {} skipped: 4001 bytes to fetch, 1995 free",
                                   (PcRec() / SyncName("2h", 1).substr(5)).string())));
}

// "All records" and "all events" fetch what the device lists when they are clicked: a file
// recorded after the view listed comes too.
TEST_F(Online, DownloadingAllTakesWhatTheDeviceListsNowNotWhatTheViewShowed)
{
    test::PutFile(Device() / "Recorder" / SyncName("2h", 1), Pattern(4001, 1));
    test::PutFile(Device() / "Event/ev-1700000000-1.evt", Pattern(10, 1));
    Connect();
    List(f->FRecTreeView);
    List(f->FEvtTreeView);
    test::PutFile(Device() / "Recorder" / SyncName("2h", 2), Pattern(4002, 2));
    test::PutFile(Device() / "Event/ev-1700000100-2.evt", Pattern(20, 2));
    Download(f->actDownloadAllRecorder, f->FRecTreeView);
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "2 Dateien heruntergeladen");
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", i).substr(5)), Pattern(4000 + i, i)) << i;
    Download(f->actDownLoadAllEvent, f->FEvtTreeView);
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "2 Dateien heruntergeladen");
    EXPECT_EQ(test::Slurp(PcEvt() / "ev-1700000100-2.evt"), Pattern(20, 2));
    EXPECT_EQ(f->FEvtTreeView->childCount(), 2);
}

// The next file is asked for before the one that arrived is written: a file the listing names
// twice waits for its first copy to be written and is then found complete, not fetched again.
TEST_F(Online, AFileListedTwiceIsFetchedOnce)
{
    for (int i = 1; i <= 2; ++i) test::PutFile(Device() / "Recorder" / SyncName("2h", i), Pattern(4000 + i, i));
    Connect();
    List(f->FRecTreeView);
    const auto line = [](int i) { return fmt::format("{};{};{}", SyncName("2h", i), T0 + i, 4000 + i); };
    f->RecOverView({line(2), line(1), line(1)});
    ASSERT_EQ(f->AllRecLst().size(), 3u);
    f->ClassNode("2h TRMS")->setCheckState(0, Qt::Checked);
    Download(f->actDownloadSelectedRec, f->FRecTreeView);
    EXPECT_EQ(Reads(1), 2);
    for (int i = 1; i <= 2; ++i)
        EXPECT_EQ(test::Slurp(PcRec() / SyncName("2h", i).substr(5)), Pattern(4000 + i, i)) << i;
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "2 Dateien heruntergeladen, 1 Datei schon vorhanden");
}

TEST(OnlineDownloadResult, CountsReadAsAUserSaysThem)
{
    EXPECT_EQ(DownloadResultText(0, 0, 0), "0 Dateien heruntergeladen");
    EXPECT_EQ(DownloadResultText(1, 0, 0), "1 Datei heruntergeladen");
    EXPECT_EQ(DownloadResultText(3, 0, 0), "3 Dateien heruntergeladen");
    EXPECT_EQ(DownloadResultText(0, 1, 0), "0 Dateien heruntergeladen, 1 Datei schon vorhanden");
    EXPECT_EQ(DownloadResultText(2, 3, 1), "2 Dateien heruntergeladen, 3 Dateien schon vorhanden, 1 Datei fehlgeschlagen");
    EXPECT_EQ(DownloadResultText(1, 0, 0, 2), "1 Datei heruntergeladen, 2 Dateien übersprungen (kein Platz auf dem Datenträger)");
    EXPECT_EQ(DownloadResultText(0, 0, 0, 0, 1), "0 Dateien heruntergeladen, 1 Datei nicht geholt (Verbindungsabbruch)");
    // passed over for want of bytes and for want of a free file slot: told apart
    EXPECT_EQ(DownloadResultText(1, 0, 0, 1, 0, {"/d/R/a.rec"}, 2, {"/d/R/b.rec", "/d/R/c.rec"}),
              "1 Datei heruntergeladen, 1 Datei übersprungen (kein Platz auf dem Datenträger in /d/R: a.rec), 2 Dateien "
              "übersprungen (kein Platz für weitere Dateien auf dem Datenträger in /d/R, alle Dateieinträge sind belegt: "
              "b.rec, c.rec)");
    // the skipped files are named with the folder whose disk is full
    EXPECT_EQ(DownloadResultText(0, 0, 0, 2, 0, {"/d/Rec/a.rec", "/d/Evt/b.evt"}),
              "0 Dateien heruntergeladen, 2 Dateien übersprungen (kein Platz auf dem Datenträger: /d/Rec/a.rec, /d/Evt/b.evt)");
    const std::vector<std::string> seven = {"/d/R/1", "/d/R/2", "/d/R/3", "/d/R/4", "/d/R/5", "/d/R/6", "/d/R/7"};
    EXPECT_EQ(DownloadResultText(0, 0, 0, 7, 0, seven),
              "0 Dateien heruntergeladen, 7 Dateien übersprungen (kein Platz auf dem Datenträger in /d/R: 1, 2, 3, 4, 5 und 2 weitere)");
}

// A long file moves the status bar's bar and percentage and the main window's progress while it
// comes; at the end the status bar says what came.
TEST_F(Online, ALongDownloadShowsItsProgressAndItsResult)
{
    const std::string big = Pattern(6u << 20, 5);
    test::PutFile(Device() / "Recorder" / SyncName("2h", 1), big);
    Connect();
    List(f->FRecTreeView);
    std::vector<TProgressRecord> steps;
    std::vector<std::string> percents;
    f->SetProg = [&](TSender, const TProgressRecord& r) {
        steps.push_back(r);
        percents.push_back(f->txtProgress->text().toStdString());
    };
    Download(f->actDownloadAllRecorder, f->FRecTreeView);
    ASSERT_EQ(test::Slurp(PcRec() / SyncName("2h", 1).substr(5)), big);
    const auto start = std::find_if(steps.begin(), steps.end(), [&](const TProgressRecord& r) {
        return r.start && r.Max >= big.size();
    });
    ASSERT_NE(start, steps.end());
    int between = 0;
    for (auto it = start; it != steps.end(); ++it) between += !it->start && !it->stop && it->Progress > 0 && it->Progress < start->Max;
    EXPECT_GT(between, 0);
    EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](const std::string& p) {
        return p.size() >= 2 && p.back() == '%' && p != "0%" && p != "100%";
    }));
    EXPECT_TRUE(steps.back().stop);
    EXPECT_EQ(f->txtDLResult->text().toStdString(), "1 Datei heruntergeladen");
}

TEST_F(Online, TickedRecordsAreFetchedAndTickingAClassTicksItsFiles)
{
    for (int i = 1; i <= 2; ++i) test::PutFile(Device() / "Recorder" / SyncName("10s", i), Pattern(100 * i, i));
    test::PutFile(Device() / "Recorder" / SyncName("1s", 1), Pattern(50, 9));
    Connect();
    List(f->FRecTreeView);
    // Deleting the ticked files with none ticked says so and sends nothing.
    const int lists = Reads(0);
    f->ActDelSelectedRecorder->trigger();
    EXPECT_EQ(test::AnswerMessageBox("OK"), SNothingTicked);
    test::SettleWindows(50);
    EXPECT_EQ(Reads(2) + Reads(3), 0);
    EXPECT_EQ(Reads(0), lists);
    TTreeViewItem* cls = f->ClassNode("10s TRMS");
    cls->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Item(SyncName("10s", 1))->IsChecked());
    EXPECT_TRUE(Item(SyncName("10s", 2))->IsChecked());
    EXPECT_FALSE(Item(SyncName("1s", 1))->IsChecked());
    cls->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Item(SyncName("10s", 2))->IsChecked());
    cls->setCheckState(0, Qt::Checked);
    // Ticking a file by its box does not open it.
    f->ClassNode("1s TRMS")->setExpanded(true);
    test::SettleWindows(20);
    TRecTreeViewItem* one = Item(SyncName("1s", 1));
    const QRect r = f->TreeViewOpti->visualItemRect(one);
    const QPoint box(r.left() + 8, r.center().y());
    QTest::mousePress(f->TreeViewOpti->viewport(), Qt::LeftButton, {}, box);
    QTest::mouseRelease(f->TreeViewOpti->viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(one->IsChecked());
    EXPECT_EQ(f->SelectedRec(), nullptr);
    test::SettleWindows(100);
    EXPECT_EQ(Reads(1), 0);
    one->setCheckState(0, Qt::Unchecked);

    Download(f->actDownloadSelectedRec, f->FRecTreeView);
    EXPECT_EQ(Reads(1), 2);
    EXPECT_TRUE(fs::exists(PcRec() / SyncName("10s", 2).substr(5)));
    EXPECT_FALSE(fs::exists(PcRec() / SyncName("1s", 1).substr(5)));

    // The multi-select entry hides and shows the boxes.
    f->actMultiSelectExecute();
    EXPECT_FALSE(f->ShowCheckboxes());
    EXPECT_FALSE(f->FRecTreeView->data(0, Qt::CheckStateRole).isValid());
    f->actMultiSelectExecute();
    EXPECT_TRUE(f->FRecTreeView->data(0, Qt::CheckStateRole).isValid());
}

// The tree's items keep their picture and ticks themselves: each reads back and tells the tree
// of a change (and of no non-change) as Qt's own item does, values of other kinds included.
TEST(OnlineTreeItems, PictureAndTicksReadBackAndTellTheTreeAsQtsItemsDo)
{
    test::TestApp();
    QTreeWidget tree;
    auto* mine = new TRecTreeViewItem;
    auto* qt = new QTreeWidgetItem;
    tree.addTopLevelItem(mine);
    tree.addTopLevelItem(qt);
    std::map<QTreeWidgetItem*, int> changes;
    QObject::connect(&tree, &QTreeWidget::itemChanged, [&](QTreeWidgetItem* i, int) { ++changes[i]; });
    QPixmap pm(4, 4);
    pm.fill(Qt::red);
    const QIcon icon(pm), other(pm.scaled(8, 8));
    const int seen = TTreeViewItem::CCheckSeenRole, check = Qt::CheckStateRole, pic = Qt::DecorationRole;
    const std::pair<int, QVariant> steps[] = {
        {check, int(Qt::Checked)}, {check, int(Qt::Checked)}, {seen, -1},       {seen, int(Qt::Unchecked)},
        {pic, icon},               {pic, icon},               {pic, other},     {seen, 7},
        {pic, QColor(Qt::red)},    {check, QVariant()},       {seen, QVariant()}, {pic, QVariant()},
        {pic, icon},               {check, int(Qt::PartiallyChecked)},          {seen, int(Qt::Checked)},
    };
    int n = 0;
    for (const auto& [role, value] : steps) {
        SCOPED_TRACE(n++);
        mine->setData(0, role, value);
        qt->setData(0, role, value);
        for (const int r : {check, seen, pic}) {
            const QVariant a = mine->data(0, r), b = qt->data(0, r);
            ASSERT_EQ(a.isValid(), b.isValid()) << r;
            if (a.metaType() == QMetaType::fromType<QIcon>())
                EXPECT_EQ(a.value<QIcon>().cacheKey(), b.value<QIcon>().cacheKey());
            else
                EXPECT_EQ(a, b) << r;
        }
        EXPECT_EQ(changes[mine], changes[qt]);
    }
    EXPECT_EQ(mine->checkState(0), Qt::PartiallyChecked);
}

// The file tree's column is as wide as its widest entry. Each entry measures as Qt's own
// delegate measures it, though texts that differ only in their figures are measured once and an
// item keeps its size until it changes: in fonts whose figures differ in width too, beside a kerned
// or a foreign character, with a tick and a picture or without, in the view's font or its own.
TEST_F(Online, TreeEntriesMeasureAsQtsDelegateMeasuresThem)
{
    TFormOnline window;
    QTreeWidget* tree = window.TreeViewOpti;
    auto* view = static_cast<QAbstractItemView*>(tree);
    QStyledItemDelegate qt;
    QAbstractItemDelegate* own = tree->itemDelegate();
    // the column's width by the tree's delegate, then by Qt's
    const auto widths = [&] {
        const int ours = view->sizeHintForColumn(0);
        tree->setItemDelegate(&qt);
        const int theirs = view->sizeHintForColumn(0);
        tree->setItemDelegate(own);
        return std::pair{ours, theirs};
    };
    QPixmap pm(16, 16);
    pm.fill(Qt::blue);
    const QIcon icon(pm);
    const QString texts[] = {"97Kb", "107Kb", "0000", "1111", "7777", "4711", "1.1", "T1", "AV7", "7.", "W0W0",
                             "L1 ffi 1", "1/2", QString::fromUtf8("Ä1ö"), QString::fromUtf8("٣٤ 34"),
                             "01.02.2024 10:00:00 - 01.02.2024 10:09:59 - 97Kb",
                             "11.11.2011 11:11:11 - 11.11.2011 11:21:10 - 107Kb", "x", ""};
    const QFont viewFont = tree->font();
    QFont bold = viewFont, large = viewFont;
    bold.setBold(true);
    large.setPointSizeF(viewFont.pointSizeF() * 1.37);
    const QFont fonts[] = {viewFont, large, bold};
    for (const QFont& font : fonts) {
        for (const bool ownFont : {false, true}) {
            tree->setFont(ownFont ? viewFont : font);
            for (int kind = 0; kind < 3; ++kind) {
                for (const QString& text : texts) {
                    SCOPED_TRACE(fmt::format("{} own font {} kind {} '{}'", font.family().toStdString(), ownFont,
                                             kind, text.toStdString()));
                    tree->clear();
                    QTreeWidgetItem* item = kind == 0 ? new QTreeWidgetItem : kind == 1 ? new TTreeViewItem
                                                                                        : new TRecTreeViewItem;
                    item->setText(0, text);
                    if (kind == 1) {
                        item->setIcon(0, icon);
                        item->setCheckState(0, Qt::Unchecked);
                    }
                    if (ownFont) item->setFont(0, font);
                    tree->addTopLevelItem(item);
                    const auto [ours, theirs] = widths();
                    EXPECT_EQ(ours, theirs);
                }
            }
        }
    }
    // What an item kept goes with any change of it.
    tree->setFont(viewFont);
    tree->clear();
    auto* item = new TTreeViewItem;
    item->setText(0, QStringLiteral("1 Kb"));
    tree->addTopLevelItem(item);
    const int narrow = widths().first;
    item->setText(0, QStringLiteral("1000000 Kb"));
    auto [ours, theirs] = widths();
    EXPECT_EQ(ours, theirs);
    EXPECT_GT(ours, narrow);
    item->setCheckState(0, Qt::Checked);
    std::tie(ours, theirs) = widths();
    EXPECT_EQ(ours, theirs);
    item->setIcon(0, icon);
    std::tie(ours, theirs) = widths();
    EXPECT_EQ(ours, theirs);
    tree->setIconSize(QSize(32, 32));
    std::tie(ours, theirs) = widths();
    EXPECT_EQ(ours, theirs);
    item->setFont(0, bold);
    std::tie(ours, theirs) = widths();
    EXPECT_EQ(ours, theirs);
}

TEST_F(Online, DemoFilesOfTheSimulatorAllArriveByteIdentical)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles(Device().string(), why)) << why;
    Connect();
    List(f->FRecTreeView);
    Press(f->FRecTreeView, Qt::RightButton);
    EXPECT_TRUE(f->PopUpAllRekorder->isVisible());
    f->PopUpAllRekorder->close();
    Download(f->actDownloadAllRecorder, f->FRecTreeView);
    List(f->FEvtTreeView);
    // The list that follows a download marks what arrived.
    Download(f->actDownLoadAllEvent, f->FEvtTreeView);

    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(Device())) {
        // The demo's parameter set lies beside the records.
        if (!e.is_regular_file() || e.path().filename() == "setup.xml") continue;
        ++files;
        const fs::path rel = e.path().lexically_relative(Device());
        const bool rec = *rel.begin() == "Recorder";
        const fs::path local = (rec ? PcRec() : PcEvt()) / rel.filename();
        EXPECT_EQ(test::Slurp(local), test::Slurp(e.path())) << rel;
    }
    EXPECT_GE(files, 10);
    for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it)
        if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it)) {
            EXPECT_EQ(r->ImageIndex, TFormLayout::imgMonitor) << r->HelpKeyword;
        }
}

// ---------------------------------------------------------------------------------------------
// Deletion and the folder of a file

TEST_F(Online, DeletedEventLeavesDeviceAndListExplorerShowsOnlyFilesOnDisk)
{
    test::PutFile(Device() / "Event/ev-1700000000-1.evt", Pattern(10, 1));
    test::PutFile(Device() / "Event/ev-1700000100-2.evt", Pattern(20, 2));
    test::PutFile(Device() / "Recorder" / SyncName("10min", 1), Pattern(30, 3));
    Connect();
    test::PutFile(PcEvt() / "ev-1700000000-1.evt", Pattern(10, 1));
    List(f->FRecTreeView);
    List(f->FEvtTreeView);
    f->ClassNode("10min TRMS")->setExpanded(true);
    Press(Item(SyncName("10min", 1)), Qt::RightButton);
    f->PopUpRek->close();
    QTreeWidgetItem* rememberedRec = f->TVIRec();

    TUrlCatcher urls;
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    TRecTreeViewItem* onDisk = Item("ev-1700000000-1.evt");
    TRecTreeViewItem* absent = Item("ev-1700000100-2.evt");
    Press(absent, Qt::RightButton);
    EXPECT_FALSE(f->actShowEvtInExplorer->isVisible());
    f->PopUpEvt->close();
    Press(onDisk, Qt::RightButton);
    EXPECT_TRUE(f->actShowEvtInExplorer->isVisible());
    EXPECT_TRUE(f->PopUpEvt->isVisible());
    EXPECT_TRUE(test::SaveScreenshot(*f->PopUpEvt, "NovaOnline_menu_event"));
    EXPECT_TRUE(test::SaveScreenshot(*f, "NovaOnline_events"));
    f->PopUpEvt->close();
    f->actShowEvtInExplorer->trigger();
    ASSERT_EQ(urls.Urls.size(), 1u);
    EXPECT_EQ(urls.Urls[0], QUrl::fromLocalFile(QString::fromStdString(PcEvt().string())));

    // Deleting asks first, naming the file; "Nein" keeps it.
    f->actDelEvent->trigger();
    const std::string asked = test::AnswerMessageBox(QStringLiteral("Nein"));
    EXPECT_NE(asked.find("ev-1700000000-1.evt"), std::string::npos) << asked;
    EXPECT_NE(asked.find("endgültig"), std::string::npos) << asked;
    ASSERT_NE(Item("ev-1700000000-1.evt"), nullptr);
    f->actDelEvent->trigger();
    test::AnswerMessageBox(QStringLiteral("Ja"));
    EXPECT_EQ(f->TVIEvt(), nullptr);
    EXPECT_EQ(f->TVIRec(), rememberedRec);
    EXPECT_EQ(Item("ev-1700000000-1.evt"), nullptr);
    EXPECT_EQ(f->AllEvtLst(), std::vector<std::string>{"ev-1700000100-2.evt=20"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(Device() / "Event/ev-1700000000-1.evt"); }, 5000));
    EXPECT_TRUE(fs::exists(PcEvt() / "ev-1700000000-1.evt")) << "local copies stay";
    // The explorer entry no longer acts on the deleted item.
    f->actShowEvtInExplorer->trigger();
    EXPECT_EQ(urls.Urls.size(), 1u);
    List(f->FEvtTreeView);
    EXPECT_EQ(f->FEvtTreeView->childCount(), 1);

    // Deleting all records asks the device and lists again.
    f->actDelAllRecorderExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->AllRecLst().empty(); }, 5000));
    EXPECT_FALSE(fs::exists(Device() / "Recorder" / SyncName("10min", 1)));
    QDesktopServices::unsetUrlHandler("file");
}

// Every deletion on the device names apart the files this computer does not hold whole (not
// downloaded, or only in part; a file listed empty loses nothing): one alone is said to be lost,
// beside others they stay unless "Alle löschen" is chosen.
TEST_F(Online, EveryDeletionNamesApartTheFilesNotWholeOnThePC)
{
    const std::string whole = SyncName("10min", 1), part = SyncName("10min", 2), absent = SyncName("10min", 3),
                      empty = SyncName("10min", 4);
    for (int i = 1; i <= 3; ++i) test::PutFile(Device() / "Recorder" / SyncName("10min", i), Pattern(100 * i, i));
    test::PutFile(Device() / "Recorder" / empty, "");
    test::PutFile(Device() / "Event/ev-1700000000-1.evt", Pattern(10, 1));
    test::PutFile(Device() / "Event/ev-1700000100-2.evt", Pattern(20, 2));
    Connect();
    test::PutFile(PcRec() / whole.substr(5), Pattern(100, 1));
    test::PutFile(PcRec() / part.substr(5), Pattern(200, 2).substr(0, 150));
    test::PutFile(PcEvt() / "ev-1700000000-1.evt", Pattern(10, 1));
    List(f->FRecTreeView);
    List(f->FEvtTreeView);
    f->ClassNode("10min TRMS")->setExpanded(true);
    const auto select = [&](const std::string& name, bool rec) {
        Press(Item(name), Qt::RightButton);
        (rec ? f->PopUpRek : f->PopUpEvt)->close();
    };
    const auto tick = [&](std::initializer_list<std::string> names) {
        for (QTreeWidgetItemIterator it(f->TreeViewOpti); *it; ++it) (*it)->setCheckState(0, Qt::Unchecked);
        for (const std::string& n : names) Item(n)->setCheckState(0, Qt::Checked);
    };
    struct TCase {
        const char* Name;
        QAction* Act;
        std::function<void()> Choose;
        std::vector<std::string> NotOnPC;
        const char* Said;  // how the question names them
    };
    const TCase cases[] = {
        {"one record whole", f->actDelRecorder, [&] { select(whole, true); }, {}, ""},
        {"one record in part", f->actDelRecorder, [&] { select(part, true); }, {part}, "und geht mit dem Löschen"},
        {"one record listed empty", f->actDelRecorder, [&] { select(empty, true); }, {}, ""},
        {"its class", f->actDelAllClsRecorder, [&] { select(whole, true); }, {part, absent}, "und bleiben auf dem Gerät"},
        {"ticked records", f->ActDelSelectedRecorder, [&] { tick({whole, absent}); }, {absent}, "und bleibt auf dem Gerät"},
        {"all records", f->actDelAllRecorder, [] {}, {part, absent}, "und bleiben auf dem Gerät"},
        {"one event absent", f->actDelEvent, [&] { select("ev-1700000100-2.evt", false); }, {"ev-1700000100-2.evt"},
         "und geht mit dem Löschen"},
        {"ticked events", f->actDelSelectedEvt, [&] { tick({"ev-1700000000-1.evt"}); }, {}, ""},
        {"all events", f->actDelAllEvent, [] {}, {"ev-1700000100-2.evt"}, "und bleibt auf dem Gerät"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Choose();
        const std::vector<std::string> names = f->DeletionTargets(c.Act);
        ASSERT_FALSE(names.empty());
        std::vector<std::string> missing = f->NotOnPC(c.Act);
        std::sort(missing.begin(), missing.end());
        EXPECT_EQ(missing, c.NotOnPC);
        const std::string asked = DeletionQuestion(names, missing);
        if (c.NotOnPC.empty()) {
            EXPECT_EQ(asked, DeletionQuestion(names));
            continue;
        }
        const size_t apart = asked.find("nicht (vollständig) auf dem PC");
        ASSERT_NE(apart, std::string::npos) << asked;
        EXPECT_NE(asked.find(c.Said, apart), std::string::npos) << asked;
        for (const std::string& n : c.NotOnPC) EXPECT_GT(asked.find(n), apart) << n << " named among those that go: " << asked;
    }

    // "Ja" deletes the class's whole and empty files and keeps the others on the device. The list
    // asked for after the deletions comes after the device's answers to them: what it holds then
    // is what the deletion left.
    tick({});
    select(whole, true);
    const int lists = Lists(f->FRecTreeView);
    f->actDelAllClsRecorder->trigger();
    EXPECT_NE(test::AnswerMessageBox(QStringLiteral("Ja")).find(absent), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lists(f->FRecTreeView) > lists; }, 10000));
    EXPECT_FALSE(fs::exists(Device() / "Recorder" / whole));
    EXPECT_FALSE(fs::exists(Device() / "Recorder" / empty));
    EXPECT_TRUE(fs::exists(Device() / "Recorder" / part));
    EXPECT_TRUE(fs::exists(Device() / "Recorder" / absent));
    EXPECT_EQ(f->txtDLResult->text().toStdString(),
              "2 Dateien auf dem Gerät behalten (nicht auf dem PC): " + part + ", " + absent);
    // "Alle löschen" takes the event not on this computer too.
    List(f->FEvtTreeView);
    f->actDelAllEvent->trigger();
    EXPECT_NE(test::AnswerMessageBox(QString::fromUtf8(SDeleteAlsoNotOnPC)).find("ev-1700000100-2.evt"), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_empty(Device() / "Event"); }, 5000));
}

TEST_F(Online, HiddenActionsAndSettingsGoToTheMainProgram)
{
    f = std::make_unique<TProbeOnline>();
    f->SetMenuButtonResize([this](TSender) { ++resizes; });
    std::vector<TFrmOnOfflineSettings> written;
    f->SetWriteSettings([&](TSender, const TFrmOnOfflineSettings& s) { written.push_back(s); });
    EXPECT_EQ(f->OnOfflineEinstellungen().LytWth, 300);
    EXPECT_EQ(f->OnOfflineEinstellungen().Dauer, 360);
    f->HideActions();
    EXPECT_EQ(resizes, 1);
    EXPECT_FALSE(f->actDownloadAllRecorder->isVisible());
    EXPECT_FALSE(f->ActRepFrqBndStrom->isVisible());
    EXPECT_TRUE(f->ActDelSelectedRecorder->isVisible());
    TFrmOnOfflineSettings s{222, 1, 2, 3, 4, 5, 6};
    f->SetSettings(s);
    EXPECT_EQ(f->Layout->maximumWidth(), 222);
    // A double click on the splitter folds the left pane away and back.
    QTest::mouseDClick(f->SplittOpti, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Layout->maximumWidth() == 0; }, 2000));
    f->SplittOptiDblClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Layout->maximumWidth() == 222; }, 2000));
    f.reset();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].LytWth, 222);
    EXPECT_EQ(written[0].Harm, 5);
}

INSTANTIATE_TEST_SUITE_P(Paths, OnlinePath, ::testing::Values(viaCcci, viaFtp),
                         [](const auto& i) { return i.param == viaCcci ? "Ccci" : "Ftp"; });

#include "TestNovaOnline.moc"
