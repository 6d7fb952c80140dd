// The device windows under a German user, driven offscreen against the simulator's demo device:
// every number they show (labels, buttons, fields, tables and trees, headers, tooltips, menus)
// reads with the decimal comma. A number with a decimal point ("10.3500" V in the event list) is
// ten thousand to a German engineer. Nor does any text send the user to the Windows explorer.
#include "DevSim.h"
#include "FrmMain.h"
#include "FrmStatus.h"
#include "LiteTestApp.h"
#include "MvGermanUser.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvTestSupport.h"
#include "NovaComplete.h"
#include "NovaOffline.h"
#include "NovaOnline.h"
#include "NovaPara.h"
#include "NovaVisu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

// Where a text was seen ("lblX tooltip", "GridData 3,2") and the text.
using TShownTexts = std::vector<std::pair<std::string, QString>>;

void ShownOfModel(const QAbstractItemModel& m, const QModelIndex& parent, const std::string& where, TShownTexts& out,
                  int depth = 0)
{
    const int rows = std::min(m.rowCount(parent), 400), cols = std::min(m.columnCount(parent), 60);
    if (!parent.isValid()) {
        for (int c = 0; c < cols; ++c)
            out.emplace_back(where + " header", m.headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < rows; ++r)
            out.emplace_back(where + " row header", m.headerData(r, Qt::Vertical).toString());
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QModelIndex i = m.index(r, c, parent);
            const std::string at = fmt::format("{} {},{}", where, r, c);
            out.emplace_back(at, i.data(Qt::DisplayRole).toString());
            out.emplace_back(at + " tooltip", i.data(Qt::ToolTipRole).toString());
            if (c == 0 && depth < 6 && m.hasChildren(i)) ShownOfModel(m, i, where, out, depth + 1);
        }
}

// Every text a user can read in `root` now: of its visible widgets, their items and headers,
// their tooltips and the entries of the menus and actions they offer.
TShownTexts ShownTexts(QWidget& root, QObject* actionsOwner)
{
    TShownTexts out;
    std::set<const QAction*> actions;
    if (actionsOwner)
        for (QAction* a : actionsOwner->findChildren<QAction*>()) actions.insert(a);
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        const std::string name = FromQ(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                 : w->objectName());
        out.emplace_back(name + " tooltip", w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w)) out.emplace_back(name, l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out.emplace_back(name, b->text());
        if (auto* e = qobject_cast<QLineEdit*>(w)) out.emplace_back(name, e->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) out.emplace_back(name, g->title());
        if (auto* p = qobject_cast<QProgressBar*>(w)) out.emplace_back(name, p->text());
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) out.emplace_back(name + " item", c->itemText(i));
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) out.emplace_back(name + " tab", t->tabText(i));
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) ShownOfModel(*v->model(), {}, name, out);
        for (QAction* a : w->actions()) actions.insert(a);
    }
    for (QAction* a : root.findChildren<QAction*>()) actions.insert(a);
    for (const QAction* a : actions) {
        out.emplace_back(FromQ(a->objectName()) + " action", a->text());
        out.emplace_back(FromQ(a->objectName()) + " action tooltip", a->toolTip());
    }
    return out;
}

// A number written with a decimal point: digits, a point, digits, not part of a dotted chain
// (a date "17.12.2026", an address "127.0.0.1", a version "2.2.3.0") and not the fraction of a
// time of day ("12:00:00.120").
const QRegularExpression& PointNumber()
{
    static const QRegularExpression re(QStringLiteral("(?<![\\d.:])\\d+\\.\\d+(?![\\d.])"));
    return re;
}
const QRegularExpression& CommaNumber()
{
    static const QRegularExpression re(QStringLiteral("(?<![\\d,])\\d+,\\d+(?![\\d,])"));
    return re;
}

// A position as the device's set holds it ("N49.45212000E11.07680000"): a text the user types in
// the device's own form, sent to it as it stands.
const QRegularExpression& DevicePosition()
{
    static const QRegularExpression re(QStringLiteral("^[NS]\\d+\\.\\d+[EW]\\d+\\.\\d+$"));
    return re;
}

// Qt's own formats (the parameter window's fields and grid) German too, as under LANG=de_DE.UTF-8.
struct TShownNumbersQtGerman {
    QLocale Saved;
    TShownNumbersQtGerman() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~TShownNumbersQtGerman() { QLocale::setDefault(Saved); }
};

struct TShownCheck {
    std::vector<std::string> Pointed;  // "<step>: <where>: <text>"
    std::vector<std::string> Windows;  // texts that send a Linux user to a Windows program
    std::map<std::string, int> Commas;  // numbers with a decimal comma seen by step

    // The main window with the device window it hosts (whose menus' actions it owns).
    void Look(TFrmMain& w, const std::string& step)
    {
        for (const auto& [where, text] : ShownTexts(w, w.FActiveForm)) {
            if (text.isEmpty() || DevicePosition().match(text).hasMatch()) continue;
            if (PointNumber().match(text).hasMatch()) Pointed.push_back(step + ": " + where + ": " + FromQ(text));
            if (CommaNumber().match(text).hasMatch()) ++Commas[step];
            if (text.contains(QStringLiteral("Explorer"))) Windows.push_back(step + ": " + where + ": " + FromQ(text));
        }
    }
};

struct HostedShownNumbers : ::testing::Test {
    TempDir tmp{"shownnumbers"};
    std::unique_ptr<devsim::TDevSim> sim;

    void SetUp() override { LiteTestApp(); }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
    }
    uint16_t StartDemoSim()
    {
        devsim::TDevSimConfig cfg;
        fs::create_directories(tmp.dir / "device");
        std::string why;
        EXPECT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
        cfg.Folder = (tmp.dir / "device").string();
        // the stream's values need the dictionary
        cfg.MappingDB = (fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db").string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        EXPECT_TRUE(sim->Start(why)) << why;
        return sim->Port();
    }
};

bool ShownNumbersSettled(TFrmMain& w, TFormLayout& v)
{
    return WaitFor([&] { return !v.DownloadRunning() && !v.AniIndi->isEnabled() && !w.lyt1->isVisible(); }, 20000);
}

void ShownNumbersClick(TFrmMain& w, TFormLayout& v, QTreeWidgetItem* item)
{
    v.TreeViewOpti->scrollToItem(item);
    QTest::mouseClick(v.TreeViewOpti->viewport(), Qt::LeftButton, {}, v.TreeViewOpti->visualItemRect(item).center());
    ASSERT_TRUE(ShownNumbersSettled(w, v));
}

bool ShownNumbersHome(TFrmMain& w)
{
    w.actCloseFrame->trigger();
    return WaitFor([&] { return !w.FActiveForm && w.ScrollBox1->isVisible(); }, 10000);
}

} // namespace

// Live values (each page), the complete table, the record view (a ten-minute record with all its
// curves ticked, an event list), the archive, the parameter window (its basic page and the
// expert view) and the status window: no number with a decimal point anywhere, and on each page
// that shows values some with the decimal comma (so that the look found numbers at all).
TEST_F(HostedShownNumbers, EveryNumberOfTheDeviceWindowsReadsWithTheDecimalCommaForAGermanUser)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TShownNumbersQtGerman qtGerman;
    const uint16_t port = StartDemoSim();
    fs::create_directories(tmp.dir / "prog/INI");  // the quantities' names
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TStation* tile = w->FStatList.at(0);
    TShownCheck check;
    std::vector<std::string> valuePages;  // the steps that show measured values

    // Live values, page by page.
    QTest::mouseClick(tile->lytOnline, Qt::LeftButton);
    auto* visu = dynamic_cast<TFormVisu*>(w->FFmxVisu);
    ASSERT_TRUE(visu);
    ASSERT_TRUE(WaitFor([&] { return visu->PanelBack->isEnabled() && w->tbcMenu->isEnabled(); }, 10000));
    visu->ActPanel->trigger();
    auto* ul1 = w->findChild<QLineEdit*>(QStringLiteral("edtUL1"));
    ASSERT_TRUE(ul1);
    ASSERT_TRUE(WaitFor([&] { return ul1->text().endsWith(QStringLiteral(" V")); }, 10000));
    check.Look(*w, "Messwerte");
    valuePages.push_back("Messwerte");
    for (QAction* a : {visu->ActVector, visu->ActOsci, visu->actFFT, visu->ActHrmULE, visu->ActIHrmULE,
                       visu->ActFrqBandULE, visu->ActLoadFlow}) {
        a->trigger();
        // a few value blocks
        QTest::qWait(1500);
        check.Look(*w, FromQ(a->objectName()));
    }
    ASSERT_TRUE(ShownNumbersHome(*w));

    // The complete table of one-second values.
    w->MIOldStyleClick(tile->lytOnline);
    auto* complete = dynamic_cast<TFormComplete*>(w->FFmxCompletelineFrm);
    ASSERT_TRUE(complete);
    ASSERT_TRUE(WaitFor([&] { return complete->FStreamTreeView && complete->PanelBack->isEnabled(); }, 10000));
    for (int i = 0; i < complete->FStreamTreeView->childCount(); ++i) {
        QTreeWidgetItem* cls = complete->FStreamTreeView->child(i);
        if (cls->text(0) != QStringLiteral("1 Sec") || cls->childCount() == 0) continue;
        complete->ClickTreeView(cls->child(0));
        const QAbstractItemModel* m = complete->GridData->model();
        ASSERT_TRUE(WaitFor([&] { return !m->index(1, 1).data().toString().isEmpty(); }, 10000));
        check.Look(*w, "Komplettwerte");
        valuePages.push_back("Komplettwerte");
    }
    ASSERT_TRUE(ShownNumbersHome(*w));

    // The record view: a ten-minute record with its curves, every event file.
    QTest::mouseClick(tile->lytImport, Qt::LeftButton);
    auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
    ASSERT_TRUE(online);
    ASSERT_TRUE(WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000));
    ShownNumbersClick(*w, *online, online->FRecTreeView);
    TTreeViewItem* tenMin = online->ClassNode("10min TRMS");
    ASSERT_TRUE(tenMin);
    tenMin->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return tenMin->childCount() >= 1; }, 10000));
    ShownNumbersClick(*w, *online, tenMin->child(0));
    ASSERT_TRUE(WaitFor([&] { return online->tvSelect->topLevelItemCount() > 0; }, 20000));
    // a few curves of each group, ticked as a user clicks them
    for (int g = 0; g < online->tvSelect->topLevelItemCount(); ++g) {
        QTreeWidgetItem* grp = online->tvSelect->topLevelItem(g);
        grp->setExpanded(true);
        for (int q = 0; q < std::min(grp->childCount(), 3); ++q) {
            online->tvSelect->scrollToItem(grp->child(q));
            QTest::mouseClick(online->tvSelect->viewport(), Qt::LeftButton, {},
                              online->tvSelect->visualItemRect(grp->child(q)).center());
        }
    }
    ASSERT_TRUE(WaitFor([&] { return online->CrvTimeBox() && online->CrvTimeBox()->isVisible(); }, 10000));
    check.Look(*w, "Rekorder");
    ShownNumbersClick(*w, *online, online->FEvtTreeView);
    ASSERT_GE(online->FEvtTreeView->childCount(), 1);
    for (int k = 0; k < online->FEvtTreeView->childCount(); ++k) {
        ShownNumbersClick(*w, *online, online->FEvtTreeView->child(k));
        check.Look(*w, "Ereignisse");
    }
    valuePages.push_back("Ereignisse");
    SaveScreenshot(*w, "ShownNumbers_EventList");
    ASSERT_TRUE(ShownNumbersHome(*w));

    // The archive of what the record view fetched.
    QTest::mouseClick(tile->lytOffline, Qt::LeftButton);
    auto* offline = dynamic_cast<TFormLayout*>(w->FFmxOfflineFrm);
    ASSERT_TRUE(offline);
    ASSERT_TRUE(WaitFor([&] { return w->tbcMenu->isEnabled() && w->Fworkcount == 0; }, 10000));
    check.Look(*w, "Archiv");
    ASSERT_TRUE(ShownNumbersHome(*w));

    // The parameter window: the basic page and the expert view's grid of a group.
    QTest::mouseClick(tile->lytPara, Qt::LeftButton);
    auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
    ASSERT_TRUE(para);
    ASSERT_TRUE(WaitFor([&] { return !para->Fxf().Empty() && para->PanelBack->isEnabled(); }, 15000));
    check.Look(*w, "Parameter");
    para->cbbVisibility->setCurrentIndex(1);
    QTest::qWait(100);
    para->TreeViewOpti->expandAll();
    int groups = 0;
    for (QTreeWidgetItemIterator it(para->TreeViewOpti); *it && groups < 12; ++it) {
        if ((*it)->childCount() > 0) continue;
        ++groups;
        para->TreeViewOpti->scrollToItem(*it);
        QTest::mouseClick(para->TreeViewOpti->viewport(), Qt::LeftButton, {},
                          para->TreeViewOpti->visualItemRect(*it).center());
        if (WaitFor([&] { return para->FGrd->isVisible() && para->FGrd->model()->rowCount() > 0; }, 2000))
            check.Look(*w, "Parameter Experte " + FromQ((*it)->text(0)));
    }
    ASSERT_TRUE(ShownNumbersHome(*w));

    // The status window.
    w->FActivePanel = tile;
    w->actStatusExecute(tile);
    auto* status = qobject_cast<TfrmStatus*>(w->FFmxStatus);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WaitFor([&] { return status->ActiveFrame() == status->FFrameMain && status->MenuEnabled(); }, 20000));
    check.Look(*w, "Status");
    ASSERT_TRUE(ShownNumbersHome(*w));

    EXPECT_TRUE(check.Pointed.empty()) << check.Pointed.size() << " numbers with a decimal point:\n"
                                       << fmt::format("{}", fmt::join(check.Pointed, "\n"));
    for (const std::string& step : valuePages) EXPECT_GT(check.Commas[step], 0) << step << ": no number seen";
    EXPECT_TRUE(check.Windows.empty()) << fmt::format("{}", fmt::join(check.Windows, "\n"));
}
