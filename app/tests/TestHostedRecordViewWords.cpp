// What the record view says, through the main window on the demo simulator: the status line
// speaks of the file shown, not of one shown before; an event file fetched to be shown is marked
// as on this computer; and a user who chose English reads every event of the demo files in
// English, the RCM and temperature states too.
#include "DevSim.h"
#include "FrmMain.h"
#include "LiteTestApp.h"
#include "MvDisplayText.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvRegistry.h"
#include "NovaOnline.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

struct HostedRecordViewWords : ::testing::Test {
    TempDir tmp{"hostedrecordwords"};
    std::unique_ptr<devsim::TDevSim> sim;
    std::unique_ptr<TFrmMain> w;
    TFormOnline* view = nullptr;

    void SetUp() override { LiteTestApp(); }
    void TearDown() override
    {
        w.reset();
        sim.reset();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(t)) delete t;
    }
    fs::path Device() const { return tmp.dir / "device"; }
    // The demo device and the record view on it.
    void Open()
    {
        fs::create_directories(Device());
        std::string why;
        ASSERT_TRUE(devsim::WriteDemoFiles(Device().string(), why)) << why;
        // a record whose bytes are no record file
        WriteFile(Device() / "Recorder" / "sync" / "10min-21001234-1700172800-002.log", std::string(4096, 'x'));
        devsim::TDevSimConfig cfg;
        cfg.Folder = Device().string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        ASSERT_TRUE(sim->Start(why)) << why;
        fs::create_directories(tmp.dir / "prog/INI");
        fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
        w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(sim->Port())));
        QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
        view = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
        ASSERT_TRUE(view);
        ASSERT_TRUE(WaitFor([&] { return view->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000));
    }
    bool Settled()
    {
        return WaitFor([&] { return !view->DownloadRunning() && !view->AniIndi->isEnabled() && !w->lyt1->isVisible(); }, 20000);
    }
    void Click(QTreeWidgetItem* item)
    {
        ASSERT_TRUE(item);
        view->TreeViewOpti->scrollToItem(item);
        QTest::mouseClick(view->TreeViewOpti->viewport(), Qt::LeftButton, {}, view->TreeViewOpti->visualItemRect(item).center());
        ASSERT_TRUE(Settled());
    }
    TRecTreeViewItem* Item(const std::string& part)
    {
        for (QTreeWidgetItemIterator it(view->TreeViewOpti); *it; ++it)
            if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it); r && r->HelpKeyword.find(part) != std::string::npos) return r;
        return nullptr;
    }
    // Opens the tree down to the item named by `part` (its class nodes clicked open first).
    TRecTreeViewItem* Reach(const std::string& part)
    {
        if (TRecTreeViewItem* r = Item(part)) return r;
        for (QTreeWidgetItemIterator it(view->TreeViewOpti); *it; ++it)
            if (!dynamic_cast<TRecTreeViewItem*>(*it) && (*it)->childCount() == 0 && (*it)->parent()) {
                Click(*it);
                if (TRecTreeViewItem* r = Item(part)) return r;
            }
        return Item(part);
    }
    std::string Line() const { return FromQ(view->LabSBar->text()); }
};

} // namespace

// A file that cannot be read says so in the status line; the next file, shown whole, leaves the
// line empty (before, the earlier file's words stayed under the next one's curves).
TEST_F(HostedRecordViewWords, TheStatusLineSpeaksOfTheFileShownNotOfOneBefore)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(view->FRecTreeView);
    TRecTreeViewItem* bad = Reach("10min-21001234-1700172800-002");
    ASSERT_TRUE(bad) << "the unreadable record is not listed";
    Click(bad);
    EXPECT_NE(Line().find("kann nicht gelesen werden"), std::string::npos) << Line();
    for (const std::string good : {"10min-21001234-1700000000-000", "BinIn-21001234-1700000000-000"}) {
        SCOPED_TRACE(good);
        Click(bad);
        ASSERT_NE(Line().find("kann nicht gelesen werden"), std::string::npos) << Line();
        TRecTreeViewItem* item = Reach(good);
        ASSERT_TRUE(item);
        Click(item);
        EXPECT_EQ(Line(), "") << "a word of the file before";
    }
    // and an event file after it
    Click(bad);
    Click(view->FEvtTreeView);
    ASSERT_GE(view->FEvtTreeView->childCount(), 1);
    Click(view->FEvtTreeView->child(0));
    EXPECT_EQ(Line(), "");
}

// Each event file clicked is fetched and shown; from then on its icon says it is on this
// computer, as a record's does (before, it kept the icon of a file only on the device).
TEST_F(HostedRecordViewWords, AnEventFileFetchedToBeShownIsMarkedAsOnThePC)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(view->FEvtTreeView);
    ASSERT_GE(view->FEvtTreeView->childCount(), 3);
    for (int k = 0; k < view->FEvtTreeView->childCount(); ++k) {
        auto* item = dynamic_cast<TRecTreeViewItem*>(view->FEvtTreeView->child(k));
        ASSERT_TRUE(item);
        SCOPED_TRACE(item->HelpKeyword);
        EXPECT_EQ(item->ImageIndex, TFormLayout::imgFileSave);
        Click(item);
        ASSERT_GT(view->GridData->model()->rowCount(), 0) << "not shown";
        EXPECT_TRUE(fs::exists(view->GetFileNameOnDisk(item->HelpKeyword, false)));
        EXPECT_EQ(item->ImageIndex, TFormLayout::imgMonitor);
    }
    // listed again, they keep it
    Click(view->FEvtTreeView);
    ASSERT_TRUE(WaitFor([&] { return view->FEvtTreeView->childCount() >= 3; }, 10000));
    for (int k = 0; k < view->FEvtTreeView->childCount(); ++k)
        EXPECT_EQ(dynamic_cast<TRecTreeViewItem*>(view->FEvtTreeView->child(k))->ImageIndex, TFormLayout::imgMonitor) << k;
}

// Under English every event of the demo files is named in English: none of the names is the
// German one of its kind, which the same walk under German shows.
TEST_F(HostedRecordViewWords, UnderEnglishEveryEventIsNamedInEnglish)
{
    const TLangu keep = FGlobal.FLangu;
    std::vector<std::vector<std::string>> names(2);
    for (int round = 0; round < 2; ++round) {
        const bool english = round == 1;
        SCOPED_TRACE(english ? "English" : "German");
        SetRegistryFile((tmp.dir / ("registry" + std::to_string(round) + ".ini")).string());
        SetLanguageToRegistry(english ? laEN : laGE, 2, false);
        ASSERT_NO_FATAL_FAILURE(Open());
        EXPECT_EQ(FGlobal.FLangu, english ? laEN : laGE);
        Click(view->FEvtTreeView);
        for (int k = 0; k < view->FEvtTreeView->childCount(); ++k) {
            Click(view->FEvtTreeView->child(k));
            QAbstractItemModel* m = view->GridData->model();
            for (int r = 0; r < m->rowCount(); ++r) names[round].push_back(FromQ(m->index(r, 0).data().toString()));
        }
        w.reset();
        sim.reset();
        fs::remove_all(Device());
        fs::remove_all(tmp.dir / "prog");
        fs::remove_all(tmp.dir / "MorvaneLite" / "Data");
    }
    SetRegistryFile("");
    FGlobal.FLangu = keep;
    ASSERT_EQ(names[0].size(), names[1].size());
    ASSERT_GE(names[0].size(), 10u);
    const std::string all = fmt::format("{}\n---\n{}", fmt::join(names[0], " | "), fmt::join(names[1], " | "));
    // the same events in the same order: each English name differs from its German one
    for (size_t i = 0; i < names[0].size(); ++i) EXPECT_NE(names[0][i], names[1][i]) << all;
}
