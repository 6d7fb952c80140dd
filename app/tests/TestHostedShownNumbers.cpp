// The windows under a German user, driven offscreen against the simulator's demo device: every
// number they show (labels, buttons, fields, tables and trees, headers, tooltips, menus, message
// boxes and what the curve and value boxes paint) reads with the decimal comma. A number
// with a decimal point ("10.3500" V in the event list) is ten thousand to a German engineer, and a
// number with the digits of a float's last place ("229,10001 V" for 229.1) is no reading at all.
// Nor does any text send the user to the Windows explorer.
#include "CalibStep.h"
#include "DevSim.h"
#include "FrmCalib.h"
#include "FrmFlash.h"
#include "FrmMain.h"
#include "FrmStatus.h"
#include "FrmWizard.h"
#include "LiteTestApp.h"
#include "MvFMPaintBoxCrv.h"
#include "MvGermanUser.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvTestSupport.h"
#include "MvZipTestSupport.h"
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
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <filesystem>
#include <functional>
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
    // What the curve, spectrum, phasor and value boxes paint: their axis labels, extremes, captions
    // and legends, recorded as they are drawn on the screen.
    // (the boxes are no Q_OBJECT: a cast by Qt's meta-object would take any widget)
    for (QWidget* child : root.findChildren<QWidget*>()) {
        auto* b = dynamic_cast<MvFMPaintBox::TMvPaintBox*>(child);
        if (!b || !b->isVisible() || b->width() < 2 || b->height() < 2) continue;
        TMvPaintRecorder rec(b->size());
        b->PaintOn(rec, QSizeF(b->size()));
        for (const TPaintRecord& r : rec.Of(TPaintRecord::prText))
            out.emplace_back("paint box " + FromQ(b->objectName()) + " painted", r.Text);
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

// A number with the digits of a float's last place: seven significant digits or more, within a
// millionth of the same number two or more places shorter ("229,10001" is 229,1 held in single
// precision, "50,00001" is 50). Either decimal mark.
const QRegularExpression& ShownDecimalNumber()
{
    static const QRegularExpression re(QStringLiteral("(?<![\\d.,:])\\d+[.,]\\d+(?![\\d.,])"));
    return re;
}
bool ShownSpuriousDigits(const QString& number)
{
    const QString digits = QString(number).remove(QLatin1Char('.')).remove(QLatin1Char(','));
    const qsizetype lead = digits.indexOf(QRegularExpression(QStringLiteral("[1-9]")));
    if (lead < 0 || digits.size() - lead < 7) return false;
    const qsizetype places = number.size() - 1 - std::max(number.indexOf(QLatin1Char('.')), number.indexOf(QLatin1Char(',')));
    const double v = QString(number).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    for (qsizetype d = 0; d + 2 <= places; ++d) {
        const double k = std::pow(10.0, double(d));
        const double off = std::fabs(std::round(v * k) / k - v);
        // (trailing zeros of a fixed format, "180,5000", are no digits of a float)
        if (off > 0 && off <= 1e-6 * std::fabs(v)) return true;
    }
    return false;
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
    std::vector<std::string> Spurious;  // numbers with a float's last digits, the same way
    std::vector<std::string> Windows;  // texts that send a Linux user to a Windows program
    std::map<std::string, int> Commas;  // numbers with a decimal comma seen by step
    std::map<std::string, int> PaintedCommas;  // of them, painted by a box

    // The main window with the device window it hosts (whose menus' actions it owns).
    void Look(TFrmMain& w, const std::string& step) { Look(w, w.FActiveForm, step); }
    void Look(QWidget& root, QObject* actionsOwner, const std::string& step)
    {
        for (const auto& [where, text] : ShownTexts(root, actionsOwner)) Judge(step, where, text);
    }
    void Judge(const std::string& step, const std::string& where, const QString& text)
    {
        if (text.isEmpty() || DevicePosition().match(text).hasMatch()) return;
        if (PointNumber().match(text).hasMatch()) Pointed.push_back(step + ": " + where + ": " + FromQ(text));
        if (CommaNumber().match(text).hasMatch()) {
            ++Commas[step];
            if (where.ends_with(" painted")) ++PaintedCommas[step];
        }
        for (auto it = ShownDecimalNumber().globalMatch(text); it.hasNext();)
            if (ShownSpuriousDigits(it.next().captured(0))) Spurious.push_back(step + ": " + where + ": " + FromQ(text));
        if (text.contains(QStringLiteral("Explorer"))) Windows.push_back(step + ": " + where + ": " + FromQ(text));
    }
    void Expect(const std::vector<std::string>& valuePages = {})
    {
        EXPECT_TRUE(Pointed.empty()) << Pointed.size() << " numbers with a decimal point:\n"
                                     << fmt::format("{}", fmt::join(Pointed, "\n"));
        EXPECT_TRUE(Spurious.empty()) << Spurious.size() << " numbers with a float's last digits:\n"
                                      << fmt::format("{}", fmt::join(Spurious, "\n"));
        for (const std::string& step : valuePages) EXPECT_GT(Commas[step], 0) << step << ": no number seen";
        EXPECT_TRUE(Windows.empty()) << fmt::format("{}", fmt::join(Windows, "\n"));
    }
};

// Answers the message boxes as they come and keeps their texts, which the check reads too.
struct TShownBoxes {
    std::vector<std::string> Texts;
    std::function<QString(const std::string&)> Choose;
    QTimer Timer;
    explicit TShownBoxes(std::function<QString(const std::string&)> choose) : Choose(std::move(choose))
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Look(); });
        Timer.start();
    }
    void Look()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && !b->property("mvShownSeen").toBool()) {
                b->setProperty("mvShownSeen", true);
                Texts.push_back(FromQ(b->text()));
                const QString want = Choose(Texts.back());
                for (QAbstractButton* k : b->buttons())
                    if (k->text() == want) QTimer::singleShot(0, k, [k] { k->click(); });
            }
    }
    bool Said(const std::string& part) const
    {
        return std::any_of(Texts.begin(), Texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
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
    uint16_t StartDemoSim(const std::function<void(devsim::TDevSimConfig&)>& more = {})
    {
        devsim::TDevSimConfig cfg;
        if (more) more(cfg);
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
    // The main window on the demo device, its tile green.
    std::unique_ptr<TFrmMain> StartOnDemo(const std::function<void(devsim::TDevSimConfig&)>& more = {})
    {
        const uint16_t port = StartDemoSim(more);
        fs::create_directories(tmp.dir / "prog/INI");  // the quantities' names
        fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db",
                      fs::copy_options::overwrite_existing);
        auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
        EXPECT_TRUE(WaitFor([&] { return w->FStatList.at(0)->ShadowColor() == CShadowOK; }, 10000));
        return w;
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
// curves ticked, an event list), the archive and the parameter window (its basic page and the
// expert view): no number with a decimal point or a float's last digits anywhere, and on each
// page that shows values some with the decimal comma (so that the look found numbers at all).
TEST_F(HostedShownNumbers, EveryNumberOfTheDeviceWindowsReadsWithTheDecimalCommaForAGermanUser)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TShownNumbersQtGerman qtGerman;
    auto w = StartOnDemo();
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
        // back to the start page first, as the user goes from one display to the next
        if (visu->actMenuBack->isEnabled()) {
            visu->actMenuBack->trigger();
            ASSERT_TRUE(WaitFor([&] { return !visu->actMenuBack->isEnabled() && visu->PanelBack->isEnabled(); }, 10000));
        }
        a->trigger();
        // a few value blocks, drawn with their scales
        SettleWindows(1500);
        const bool drawn = WaitFor(
            [&] {
                for (const auto& [where, text] : ShownTexts(*w, w->FActiveForm))
                    if (where.ends_with(" painted") && text.contains(QRegularExpression(QStringLiteral("\\d")))) return true;
                return false;
            },
            10000);
        EXPECT_TRUE(drawn) << FromQ(a->objectName()) << ": no number drawn";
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
    ASSERT_TRUE(ShownNumbersSettled(*w, *online));
    int drawnGroups = 0;
    // a few curves of each group, ticked as a user clicks them: the first group's curves drawn
    // (their axes and extremes), then those of all groups
    for (int g = 0; g < online->tvSelect->topLevelItemCount(); ++g) {
        QTreeWidgetItem* grp = online->tvSelect->topLevelItem(g);
        grp->setExpanded(true);
        for (int q = 0; q < std::min(grp->childCount(), 3); ++q) {
            online->tvSelect->scrollToItem(grp->child(q));
            QTest::mouseClick(online->tvSelect->viewport(), Qt::LeftButton, {},
                              online->tvSelect->visualItemRect(grp->child(q)).center());
        }
        // (a group whose curves hold no value in the demo record draws no axis)
        if (WaitFor([&] { return online->CrvTimeBox() && online->CrvTimeBox()->MessCnt() > 3; }, 5000)) ++drawnGroups;
        SettleWindows(50);
        check.Look(*w, "Rekorder");
        SaveScreenshot(*w, "ShownNumbers_Record_" + QString::number(g));
        // the group's curves off again: one group's curves at a time
        for (int q = 0; q < std::min(grp->childCount(), 3); ++q) {
            online->tvSelect->scrollToItem(grp->child(q));
            QTest::mouseClick(online->tvSelect->viewport(), Qt::LeftButton, {},
                              online->tvSelect->visualItemRect(grp->child(q)).center());
        }
        grp->setExpanded(false);
    }
    EXPECT_GE(drawnGroups, 3);
    EXPECT_GT(check.PaintedCommas["Rekorder"], 0) << "no axis label of the curves read";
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
    SettleWindows(100);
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

    check.Expect(valuePages);
}

// The status window, page by page as its menu shows them.
TEST_F(HostedShownNumbers, EveryStatusPageReadsWithTheDecimalCommaForAGermanUser)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TShownNumbersQtGerman qtGerman;
    auto w = StartOnDemo();
    TStation* tile = w->FStatList.at(0);
    TShownCheck check;
    w->FActivePanel = tile;
    w->actStatusExecute(tile);
    auto* status = qobject_cast<TfrmStatus*>(w->FFmxStatus);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WaitFor([&] { return status->ActiveFrame() == status->FFrameMain && status->MenuEnabled(); }, 20000));
    check.Look(*w, "Status");
    int pages = 0;
    for (QPushButton* b : {status->btnCCCI, status->btnSpeicher, status->btnSystem, status->btnScade,
                           status->btnZeitsynch, status->btnPCAP, status->btnLUA, status->btnUebersicht}) {
        if (!b->isVisible() || !b->isEnabled()) continue;
        QWidget* before = status->ActiveFrame();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return status->ActiveFrame() != before && status->MenuEnabled(); }, 10000))
            << FromQ(b->text());
        // a page that asks the device (the captures' list) gets its answer
        SettleWindows(300);
        check.Look(*w, "Status " + FromQ(b->text()));
        ++pages;
    }
    EXPECT_GE(pages, 4);
    SaveScreenshot(*w, "ShownNumbers_Status");
    ASSERT_TRUE(ShownNumbersHome(*w));
    check.Expect({"Status"});
}

// The tile page: the tiles, their hints and the menu of a tile.
TEST_F(HostedShownNumbers, TheTilePageReadsWithTheDecimalCommaForAGermanUser)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TShownNumbersQtGerman qtGerman;
    auto w = StartOnDemo();
    TShownCheck check;
    check.Look(*w, "Kacheln");
    w->SetActivePanel(w->FStatList.at(0));
    w->PrepareTileMenu();
    for (const QAction* a : w->pmSetup->actions()) {
        check.Judge("Kachelmenü", FromQ(a->objectName()), a->text());
        check.Judge("Kachelmenü", FromQ(a->objectName()) + " tooltip", a->toolTip());
    }
    check.Expect();
}

// The calibration wizard up to the control readings: what the user sets on the calibrator and the
// readings' presets in his format, and the presets read back as the values they show.
TEST_F(HostedShownNumbers, TheCalibrationPagesTellTheUserNumbersInHisFormat)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TShownNumbersQtGerman qtGerman;
    auto w = StartOnDemo();
    TStation* tile = w->FStatList.at(0);
    TShownCheck check;
    TShownBoxes boxes([](const std::string& t) {
        return QString::fromUtf8(t.find("schließen?") != std::string::npos ? "Ja" : "OK");
    });
    w->actShowCalibExecute(tile);
    auto* calib = dynamic_cast<TFrmCalib*>(w->FFmxCalib);
    ASSERT_TRUE(calib);
    ASSERT_TRUE(WaitFor([&] { return calib->PanelBack->isEnabled() && !w->lyt1->isVisible(); }, 10000));
    check.Look(*w, "Kalibrierung");
    QTest::mouseClick(calib->rctgnlStart, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return calib->Step() == 1 && calib->rctnglNext->isVisible(); }, 10000));
    calib->edtUser->setText(QStringLiteral("Prüfer"));
    const auto next = [&](int to, int ms) {
        ASSERT_TRUE(WaitFor([&] { return calib->rctnglNext->isVisible() && calib->tbcCalib->isEnabled(); }, 10000))
            << calib->Step();
        QTest::mouseClick(calib->rctnglNext, Qt::LeftButton);
        // the measuring times run on the window's clock
        ASSERT_TRUE(WaitFor([&] { return calib->Step() == to && !calib->TransferRunning(); }, ms)) << calib->Step();
        // the step's frame on the screen
        ASSERT_TRUE(WaitFor([&] { return !calib->ActiveFrame() || calib->ActiveFrame()->isVisible(); }, 5000));
        check.Look(*w, "Kalibrierung Schritt " + std::to_string(to));
    };
    check.Look(*w, "Kalibrierung Einrichtung");
    next(2, 10000);  // the conditions
    next(3, 10000);  // sources off
    next(4, 10000);  // the frequency
    next(9, 60000);  // zero measured: what to set on the calibrator
    auto* f3 = qobject_cast<TFrame3*>(calib->ActiveFrame());
    ASSERT_TRUE(f3);
    QStringList said;
    for (QLabel* l : f3->lytTexts->findChildren<QLabel*>()) said << l->text();
    for (const char* want : {"Spannung = 100.00 V", "Strom = 5.000 A", "Frequenz = 50.000 Hz"})
        EXPECT_TRUE(said.contains(ToQ(Shown(want)))) << want << " in " << FromQ(said.join(QStringLiteral(" | ")));
    SaveScreenshot(*w, "ShownNumbers_CalibrationSet");
    next(11, 60000);  // the control readings
    auto* f4 = qobject_cast<TFrame4*>(calib->ActiveFrame());
    ASSERT_TRUE(f4);
    EXPECT_EQ(FromQ(f4->edtSpannung->text()), Shown("100.000"));
    EXPECT_EQ(FromQ(f4->edtStrom->text()), Shown("5.000"));
    SaveScreenshot(*w, "ShownNumbers_CalibrationReadings");
    // the presets as they stand go to the device as the values they show
    QTest::mouseClick(calib->rctnglNext, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return calib->Step() >= 14 || calib->Step() == -1; }, 20000)) << calib->Step();
    const auto cmds = sim->LuaCommands();
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "mv.calU(100.000)"), cmds.end()) << fmt::format("{}", fmt::join(cmds, " "));
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "mv.calI(5.000)"), cmds.end()) << fmt::format("{}", fmt::join(cmds, " "));
    for (const std::string& t : boxes.Texts) check.Judge("Kalibrierung", "message box", ToQ(t));
    if (calib->btnCalibCancel->isVisible()) QTest::mouseClick(calib->btnCalibCancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !calib->TransferRunning(); }, 10000));
    ASSERT_TRUE(ShownNumbersHome(*w));
    check.Expect({"Kalibrierung Schritt 9", "Kalibrierung Schritt 11"});
}

// The firmware update: the window while the image goes and once the device took it, its boxes.
TEST_F(HostedShownNumbers, TheFirmwareUpdateReadsWithTheDecimalCommaForAGermanUser)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TShownNumbersQtGerman qtGerman;
    auto w = StartOnDemo([](devsim::TDevSimConfig& c) {
        c.UploadBytesPerSecond = 200000;
        c.FwUpdateMs = 1500;
    });
    TStation* tile = w->FStatList.at(0);
    TShownCheck check;
    // "Nein" to the backup question
    TShownBoxes boxes([](const std::string& t) {
        return QString::fromUtf8(t.find("Parametersicherung") != std::string::npos ? "Nein"
                                 : t.find("schließen?") != std::string::npos    ? "Ja"
                                                                                 : "OK");
    });
    QTimer changelog;
    changelog.setInterval(20);
    QObject::connect(&changelog, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TFrmChangelog*>(QApplication::activeModalWidget())) {
            check.Look(*d, nullptr, "Firmware Änderungen");
            d->btnok->click();
        }
    });
    changelog.start();
    const std::string image = TestFirmwareImage({"firmware.bin=" + std::string(300000, 'F')});
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=" + image, "notes.txt=Neu"}));
    w->FChooseFirmwareFile = [&] { return zip.string(); };
    w->actUpdateFWExecute(tile);
    auto* fw = dynamic_cast<TFormFlash*>(w->FFmxFlash);
    ASSERT_TRUE(fw);
    ASSERT_TRUE(WaitFor([&] { return fw->Uploading(); }, 10000));
    check.Look(*w, "Firmware Übertragung");
    ASSERT_TRUE(WaitFor([&] { return boxes.Said(SFlashDone); }, 30000));
    check.Look(*w, "Firmware fertig");
    SaveScreenshot(*w, "ShownNumbers_Firmware");
    for (const std::string& t : boxes.Texts) check.Judge("Firmware", "message box", ToQ(t));
    changelog.stop();
    ASSERT_TRUE(WaitFor([&] { return w->actCloseFrame->isEnabled(); }, 5000));
    ASSERT_TRUE(ShownNumbersHome(*w));
    check.Expect();
}

// The add-device wizard, page by page.
TEST_F(HostedShownNumbers, TheAddDeviceWizardReadsWithTheDecimalCommaForAGermanUser)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    TShownNumbersQtGerman qtGerman;
    auto w = StartOnDemo();
    TShownCheck check;
    int pages = 0;
    QTimer walk;
    walk.setInterval(50);
    QObject::connect(&walk, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TFormAddDevice*>(QApplication::activeModalWidget());
        if (!d || pages > 0) return;
        for (int i = 0; i < d->tcAddDevice->count(); ++i) {
            d->tcAddDevice->setCurrentIndex(i);
            check.Look(*d, nullptr, "Assistent Seite " + std::to_string(i));
            ++pages;
        }
        SaveScreenshot(*d, "ShownNumbers_Wizard");
        d->reject();
    });
    walk.start();
    QTest::mouseClick(w->btnAddStation, Qt::LeftButton);
    walk.stop();
    EXPECT_GE(pages, 8);
    check.Expect();
}
