// What a new user meets in the main window beside the large things, driven offscreen against the
// simulator as `make run` shows it: the RCM dialog takes typed text, the reports name the device's
// bay, live values that stop say so, a folder that nothing opens is named, "Bild Drucken" wants a
// graph and proposes the data folder, the options window sits on the main window and says what a
// language changes, the event list's phases and units.
#include "DevSim.h"
#include "FrmMain.h"
#include "FrmSettings.h"
#include "LiteStation.h"
#include "LiteStationEdit.h"
#include "LiteTestApp.h"
#include "MvFMPaintBoxCrv.h"
#include "MvGermanUser.h"
#include "MvOpenFile.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvRegistry.h"
#include "MvTestSupport.h"
#include "NovaOnline.h"
#include "NovaPara.h"
#include "NovaRCMData.h"
#include "NovaVisu.h"
#include "NovaVisuDecode.h"
#include "SammlerMenu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <QProgressBar>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

struct HostedDetails : ::testing::Test {
    TempDir tmp{"hosteddetails"};
    std::unique_ptr<devsim::TDevSim> sim;
    std::string opener = DesktopOpener();

    void SetUp() override
    {
        LiteTestApp();
        // Nothing the tests save is handed to a real desktop.
        const fs::path quiet = tmp / "quiet-opener.sh";
        WriteFile(quiet, "#!/bin/sh\nexit 0\n");
        fs::permissions(quiet, fs::perms::owner_all);
        DesktopOpener() = quiet.string();
    }
    void TearDown() override
    {
        DesktopOpener() = opener;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
    }
    uint16_t StartDemoSim(const std::function<void(devsim::TDevSimConfig&)>& change = {})
    {
        devsim::TDevSimConfig cfg;
        if (change) change(cfg);
        fs::create_directories(tmp.dir / "device");
        std::string why;
        EXPECT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
        cfg.Folder = (tmp.dir / "device").string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        EXPECT_TRUE(sim->Start(why)) << why;
        return sim->Port();
    }
    static std::string DetailsLog(TFrmMain& w) { return Slurp(w.FLogFileName); }
};

bool DetailsViewSettles(TFrmMain& w, TFormOnline& online)
{
    return WaitFor([&] { return !online.DownloadRunning() && !online.AniIndi->isEnabled() && !w.lyt1->isVisible(); },
                   20000);
}

void DetailsClickItem(TFrmMain& w, TFormOnline& online, QTreeWidgetItem* item)
{
    online.TreeViewOpti->scrollToItem(item);
    QTest::mouseClick(online.TreeViewOpti->viewport(), Qt::LeftButton, {},
                      online.TreeViewOpti->visualItemRect(item).center());
    ASSERT_TRUE(DetailsViewSettles(w, online));
}

// The record view of the first tile, connected and ready.
TFormOnline* DetailsRecordView(TFrmMain& w)
{
    if (!w.FFmxOnlineFrm) QTest::mouseClick(w.FStatList.at(0)->lytImport, Qt::LeftButton);
    auto* online = dynamic_cast<TFormOnline*>(w.FFmxOnlineFrm);
    if (!online) return nullptr;
    return WaitFor([&] { return online->FRecTreeView && w.tbcMenu->isEnabled(); }, 10000) ? online : nullptr;
}

// A right click on a file's item, as a user picks it for the actions on one file; its menu closed.
void DetailsPress(TFormOnline& online, QTreeWidgetItem* item)
{
    online.TreeViewOpti->scrollToItem(item);
    QTest::mouseClick(online.TreeViewOpti->viewport(), Qt::RightButton, {}, online.TreeViewOpti->visualItemRect(item).center());
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(t); m && m->isVisible()) m->close();
}

// The first quantity of the shown record's first group ticked as a user clicks it: its curve shows.
bool DetailsFirstCurve(TFormOnline& online)
{
    QTreeWidgetItem* group = online.tvSelect->topLevelItem(0);
    if (!group) return false;
    group->setExpanded(true);
    if (group->childCount() == 0) return false;
    QTest::mouseClick(online.tvSelect->viewport(), Qt::LeftButton, {},
                      online.tvSelect->visualItemRect(group->child(0)).center());
    return WaitFor([&] { return online.CrvTimeBox() && online.CrvTimeBox()->isVisible(); }, 10000);
}

// The record view of the demo device with its first ten-minute record shown.
TFormOnline* DetailsTenMinuteRecord(TFrmMain& w)
{
    TFormOnline* online = DetailsRecordView(w);
    if (!online) return nullptr;
    DetailsClickItem(w, *online, online->FRecTreeView);
    TTreeViewItem* tenMin = online->ClassNode("10min TRMS");
    if (!tenMin) return nullptr;
    tenMin->setExpanded(true);
    if (!WaitFor([&] { return tenMin->childCount() >= 1; }, 10000) || !DetailsViewSettles(w, *online)) return nullptr;
    DetailsClickItem(w, *online, tenMin->child(0));
    if (!WaitFor([&] { return online->tvSelect->topLevelItemCount() > 0; }, 20000)) return nullptr;
    return DetailsViewSettles(w, *online) ? online : nullptr;
}

// What the status line of a device window shows in a main window of its size: each text whole,
// or cut with its whole text in its tooltip and room for more than its "…"; nothing past the
// window; nothing around it scrolling sideways.
void ExpectStatusLineFits(TFrmMain& w, TFormBasic& form)
{
    for (auto* l : form.StatBar->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->parentWidget() == form.ProgressBar1) continue;
        SCOPED_TRACE(FromQ(l->objectName()) + ": " + FromQ(l->text()));
        l->grab();  // painted: a cut text has its tooltip
        const int textWidth = l->fontMetrics().horizontalAdvance(l->text());
        if (textWidth > l->contentsRect().width()) {
            EXPECT_EQ(l->toolTip(), l->text()) << "cut without its whole text at hand";
            EXPECT_GE(l->contentsRect().width(), 120) << "cut to a stub of " << l->contentsRect().width() << " px";
        }
        EXPECT_LE(l->mapTo(&w, QPoint(l->width(), 0)).x(), w.width()) << "past the window";
    }
    for (QWidget* p = form.StatBar; p; p = p->parentWidget())
        if (auto* sa = qobject_cast<QScrollArea*>(p)) {
            EXPECT_FALSE(sa->horizontalScrollBar()->isVisible() && sa->horizontalScrollBar()->maximum() > 0)
                << FromQ(sa->objectName()) << " scrolls sideways";
        }
}

// Answers every message box as `Choose` says (by its button's text) as soon as it shows, and
// keeps the texts.
struct TDetailsBoxes {
    std::vector<std::string> Texts;
    std::function<QString(const std::string&)> Choose;
    QTimer Timer;
    explicit TDetailsBoxes(std::function<QString(const std::string&)> choose) : Choose(std::move(choose))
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
        });
        Timer.start();
    }
    std::string All() const { return fmt::format("{}", fmt::join(Texts, " | ")); }
};

std::vector<fs::path> DetailsFilesEndingIn(const fs::path& dir, const std::string& end)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().filename().string().ends_with(end)) found.push_back(it->path());
    return found;
}

} // namespace

// The RCM dialog opens with the cursor in "Abgenommen durch:": a name typed there, blanks and all,
// goes into the field and makes no report; Return makes it. The EN and the RCM report of the demo
// record name the device's plant and bay ("Feld1") as its record file carries them.
TEST_F(HostedDetails, TheRcmDialogTakesTypedTextAndTheReportsNameTheDevicesBay)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TFormOnline* online = DetailsTenMinuteRecord(*w);
    ASSERT_TRUE(online) << DetailsLog(*w);
    online->SetReportLib(MV_BUILD_ROOT "/libMvFRNova_Report.so");
    ASSERT_TRUE(online->actRCMReport->isVisible());
    TMessageBoxWatch boxes;  // "… ist gespeichert": closed as it shows

    struct TSeen {
        bool Shown = false, OpenAfterTyping = false;
        QString Field;
    } seen;
    QTimer typist;
    typist.setInterval(20);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        TRCMData* d = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<TRCMData*>(t); r && r->isVisible()) d = r;
        if (!d || seen.Shown) return;
        seen.Shown = true;
        // the keys go where the dialog has its focus (the window may not be the active one here)
        QWidget* focus = d->focusWidget();
        if (!focus) {
            ADD_FAILURE() << "nothing in the dialog has the focus";
            d->reject();
            return;
        }
        TypeKeys(focus, QStringLiteral("Max Muster"));
        seen.Field = d->edtUser->text();
        seen.OpenAfterTyping = d->isVisible();
        SaveScreenshot(*d, QStringLiteral("HostedDetails_RcmDialogTyped"));
        if (d->isVisible() && d->focusWidget()) QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        if (d->isVisible()) d->reject();
    });
    typist.start();
    {
        test::TReportPreviewExporter exporter;
        w->btnOnlineRCMReport->click();
        ASSERT_TRUE(WaitFor([&] { return exporter.Shown > 0; }, 20000)) << DetailsLog(*w);
    }
    typist.stop();
    ASSERT_TRUE(seen.Shown);
    EXPECT_EQ(seen.Field, QStringLiteral("Max Muster"));
    EXPECT_TRUE(seen.OpenAfterTyping) << "a key made the report";
    {
        test::TReportPreviewExporter exporter;
        w->btnOnlineReport->click();
        ASSERT_TRUE(WaitFor([&] { return exporter.Shown > 0; }, 20000)) << DetailsLog(*w);
    }
    SettleWindows(300);
    struct TReport {
        const char* Name;
        std::string End;
        std::vector<const char*> Texts;
    };
    for (const TReport& r : std::vector<TReport>{{"RCM", "_RCM.PDF", {"Max Muster", "Feld1", "Umspannwerk"}},
                                                 {"EN", "000.PDF", {"Feld1", "Umspannwerk"}}}) {
        SCOPED_TRACE(r.Name);
        const std::vector<fs::path> pdfs = DetailsFilesEndingIn(tmp.dir, r.End);
        ASSERT_EQ(pdfs.size(), 1u) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        const QString text = ToolOutput("pdftotext", {QString::fromStdString(pdfs[0].string()), "-"});
        for (const char* t : r.Texts) EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << FromQ(text);
    }
}

// While no value block comes, the page says for how long and that the values are old, greys them,
// and says when the stream is started again; the next values clear it.
TEST_F(HostedDetails, LiveValuesThatStopSayForHowLongWhileTheStreamIsRestarted)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    QTest::mouseClick(w->FStatList.at(0)->lytOnline, Qt::LeftButton);
    auto* visu = dynamic_cast<TFormVisu*>(w->FFmxVisu);
    ASSERT_TRUE(visu);
    ASSERT_TRUE(WaitFor([&] { return visu->PanelBack->isEnabled() && w->tbcMenu->isEnabled(); }, 10000));
    QTest::mouseClick(visu->btnPanel, Qt::LeftButton);
    auto* ul1 = w->findChild<QLineEdit*>(QStringLiteral("edtUL1"));
    ASSERT_TRUE(ul1);
    ASSERT_TRUE(WaitFor([&] { return ul1->text().endsWith(QStringLiteral(" V")); }, 10000));
    ASSERT_TRUE(visu->lblValuesLate) << "no line for late values";
    EXPECT_FALSE(visu->lblValuesLate->isVisible());
    // the page stays where it is while the line comes and goes
    const auto pageTop = [&] { return visu->TabCtrlStream->mapTo(w.get(), QPoint(0, 0)).y(); };
    const int top = pageTop();

    sim->CutNextValueBlock(0);
    ASSERT_TRUE(WaitFor([&] { return visu->lblValuesLate->isVisible(); }, 8000)) << DetailsLog(*w);
    ASSERT_TRUE(TurnEventLoop());
    EXPECT_EQ(pageTop(), top) << "the line pushes the page down";
    const QString first = visu->lblValuesLate->text();
    EXPECT_TRUE(first.startsWith(QStringLiteral("Seit "))) << FromQ(first);
    EXPECT_TRUE(first.contains(QStringLiteral("die angezeigten Werte sind veraltet"))) << FromQ(first);
    EXPECT_FALSE(ul1->isEnabled()) << "the old values are greyed";
    EXPECT_TRUE(SaveScreenshot(*w, "HostedDetails_ValuesLate"));
    // the seconds count on, and the restart is said
    ASSERT_TRUE(WaitFor([&] { return visu->lblValuesLate->text().contains(QStringLiteral("neu gestartet")); }, 15000))
        << FromQ(visu->lblValuesLate->text()) << DetailsLog(*w);
    EXPECT_NE(visu->lblValuesLate->text(), first);
    EXPECT_TRUE(SaveScreenshot(*w, "HostedDetails_ValuesLateRestart"));
    ASSERT_TRUE(WaitFor([&] { return !visu->lblValuesLate->isVisible(); }, 15000)) << DetailsLog(*w);
    ASSERT_TRUE(TurnEventLoop());
    EXPECT_EQ(pageTop(), top);
    EXPECT_TRUE(ul1->isEnabled());
    EXPECT_NE(DetailsLog(*w).find("Trying to restart Stream"), std::string::npos);
}

// "Den Ordner öffnen?" answered "Ja" on a desktop that opens nothing (the run log's box, key "l"):
// the folder's place is said on the screen as the file's was.
TEST_F(HostedDetails, AFolderThatNothingOpensIsNamedWithItsPlace)
{
    auto w = Start(tmp);
    const fs::path none = tmp / "no-method.sh";  // as xdg-open without a desktop: "no method available"
    WriteFile(none, "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    fs::permissions(none, fs::perms::owner_all);
    w->FDocumentOpener = none.string();
    std::vector<std::string> texts;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) {
                texts.push_back(FromQ(b->text()));
                SaveScreenshot(*b, QStringLiteral("HostedDetails_OpenBox%1").arg(texts.size()));
                for (QAbstractButton* k : b->buttons())
                    if (k->text() == QStringLiteral("Ja") || (texts.size() > 1 && k->text() == QStringLiteral("OK")))
                        k->click();
            }
    });
    answer.start();
    QTest::keyClick(w.get(), 'l');
    ASSERT_TRUE(WaitFor([&] { return texts.size() >= 2; }, 10000)) << fmt::format("{}", fmt::join(texts, " | "));
    const std::string folder = fs::path(w->FLogFileName).parent_path().string();
    EXPECT_NE(texts[0].find(w->FLogFileName), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "Der Ordner konnte nicht geöffnet werden (kein Programm dafür, " + none.string() +
                            " endete mit 3).\r\nEr liegt hier:\r\n" + folder);
}

// "Bild Drucken" is greyed in the record view's "Grafik" until a graph is shown; then its dialog
// proposes a PDF file beside the record in the data folder.
TEST_F(HostedDetails, PrintingAPictureWantsAGraphAndProposesTheDataFolder)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
    auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
    ASSERT_TRUE(online);
    ASSERT_TRUE(WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000));
    ASSERT_GE(w->FPopList.size(), 3u);
    TZelPopupMenu* grafik = w->FPopList[2];
    auto printButton = [&]() -> QPushButton* {
        for (QPushButton* b : grafik->Buttons())
            if (b->text() == QStringLiteral("Bild Drucken")) return b;
        return nullptr;
    };
    ASSERT_TRUE(printButton());
    EXPECT_FALSE(printButton()->isEnabled() && !printButton()->isHidden()) << "no graph yet";
    EXPECT_FALSE(online->actPrintImage->isVisible());
    ASSERT_TRUE(DetailsTenMinuteRecord(*w));
    ASSERT_TRUE(DetailsFirstCurve(*online));
    SettleWindows(50);
    EXPECT_TRUE(online->actPrintImage->isVisible());
    ASSERT_TRUE(printButton());
    EXPECT_TRUE(printButton()->isEnabled());

    QString proposed;
    bool shown = false;
    QTimer dialog;
    dialog.setInterval(20);
    QObject::connect(&dialog, &QTimer::timeout, [&] {
        QPrintDialog* d = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QPrintDialog*>(t); p && p->isVisible()) d = p;
        if (!d || shown) return;
        shown = true;
        if (auto* f = d->findChild<QLineEdit*>(QStringLiteral("filename"))) proposed = f->text();
        SaveScreenshot(*d, QStringLiteral("HostedDetails_PrintDialog"));
        d->reject();
    });
    dialog.start();
    online->actPrintImage->trigger();
    ASSERT_TRUE(WaitFor([&] { return shown; }, 5000));
    const std::string data = fs::path(w->FDataDir).lexically_normal().string();
    EXPECT_EQ(FromQ(proposed).rfind(data, 0), 0u) << FromQ(proposed) << " not in " << data;
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".pdf"))) << FromQ(proposed);
}

// The options window opens in the middle of the main window, inside it at 800x600; its language
// list opens at its box; beside the list the window says what the chosen language changes.
TEST_F(HostedDetails, TheOptionsWindowSitsOnTheMainWindowAndSaysWhatALanguageChanges)
{
    SetRegistryFile(tmp / "registry.ini");
    auto w = Start(tmp);
    w->resize(800, 600);
    w->move(37, 23);
    SettleWindows(50);
    struct TLook {
        bool Shown = false;
        QRect Dialog, Main, Box, List;
        std::vector<std::string> Notes;
    } look;
    QTimer::singleShot(50, [&] {
        auto* dlg = qobject_cast<TFrmSettings*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        look.Shown = true;
        look.Dialog = dlg->frameGeometry();
        look.Main = w->geometry();
        dlg->cbbLang->showPopup();
        SettleWindows(100);
        look.Box = QRect(dlg->cbbLang->mapToGlobal(QPoint(0, 0)), dlg->cbbLang->size());
        QWidget* list = dlg->cbbLang->view()->window();
        look.List = list->isVisible() ? list->frameGeometry() : QRect();
        dlg->cbbLang->hidePopup();
        for (int i = 0; i < dlg->cbbLang->count() && dlg->lblLangNote; ++i) {
            dlg->cbbLang->setCurrentIndex(i);
            look.Notes.push_back(FromQ(dlg->cbbLang->currentText()) + ": " + FromQ(dlg->lblLangNote->text()));
            EXPECT_TRUE(dlg->lblLangNote->isVisible());
        }
        dlg->cbbLang->setCurrentIndex(3);
        SaveScreenshot(*dlg, "HostedDetails_OptionsLanguageNote");
        dlg->reject();
    });
    w->btnSettingsClick();
    SetRegistryFile("");
    ASSERT_TRUE(look.Shown);
    SCOPED_TRACE(fmt::format("main {},{} {}x{}, options {},{} {}x{}", look.Main.x(), look.Main.y(), look.Main.width(),
                             look.Main.height(), look.Dialog.x(), look.Dialog.y(), look.Dialog.width(),
                             look.Dialog.height()));
    EXPECT_TRUE(look.Main.contains(look.Dialog)) << "beyond the main window";
    EXPECT_LE((look.Main.center() - look.Dialog.center()).manhattanLength(), 2) << "not centred on the main window";
    ASSERT_FALSE(look.List.isEmpty()) << "the list did not open";
    EXPECT_TRUE(look.List.intersects(look.Box) || std::abs(look.List.top() - look.Box.bottom()) <= 4 ||
                std::abs(look.List.bottom() - look.Box.top()) <= 4)
        << "the list opened away from its box: box " << look.Box.y() << ".." << look.Box.bottom() << ", list "
        << look.List.y() << ".." << look.List.bottom();
    const std::vector<std::string> expected = {
        "German: Die Sprache wählt die Bezeichnungen der Messgrößen: deutsch. Fenster und Meldungen bleiben deutsch. "
        "Gilt nach einem Neustart.",
        "English: Die Sprache wählt die Bezeichnungen der Messgrößen: englisch. Fenster und Meldungen bleiben deutsch. "
        "Gilt nach einem Neustart.",
        "Chinese: Die Sprache wählt die Bezeichnungen der Messgrößen: englisch (das mitgelieferte Wörterbuch hat keine "
        "chinesischen). Fenster und Meldungen bleiben deutsch. Gilt nach einem Neustart.",
        "French: Die Sprache wählt die Bezeichnungen der Messgrößen: englisch (das mitgelieferte Wörterbuch hat keine "
        "französischen). Fenster und Meldungen bleiben deutsch. Gilt nach einem Neustart.",
        "Polish: Die Sprache wählt die Bezeichnungen der Messgrößen: englisch (das mitgelieferte Wörterbuch hat keine "
        "polnischen). Fenster und Meldungen bleiben deutsch. Gilt nach einem Neustart.",
        "Czech: Die Sprache wählt die Bezeichnungen der Messgrößen: englisch (das mitgelieferte Wörterbuch hat keine "
        "tschechischen). Fenster und Meldungen bleiben deutsch. Gilt nach einem Neustart.",
        "Dutch: Die Sprache wählt die Bezeichnungen der Messgrößen: englisch (das mitgelieferte Wörterbuch hat keine "
        "niederländischen). Fenster und Meldungen bleiben deutsch. Gilt nach einem Neustart.",
        "Italian: Die Sprache wählt die Bezeichnungen der Messgrößen: englisch (das mitgelieferte Wörterbuch hat keine "
        "italienischen). Fenster und Meldungen bleiben deutsch. Gilt nach einem Neustart.",
    };
    EXPECT_EQ(look.Notes, expected);
}

// The event list of the demo device names the phase as the user knows it ("L1") and gives the
// unit of every measured value beside it.
TEST_F(HostedDetails, TheEventListNamesPhasesAndUnitsAsTheUserKnowsThem)
{
    const uint16_t port = StartDemoSim();
    fs::create_directories(tmp.dir / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
    auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
    ASSERT_TRUE(online);
    ASSERT_TRUE(WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000));
    DetailsClickItem(*w, *online, online->FEvtTreeView);
    ASSERT_GE(online->FEvtTreeView->childCount(), 1);
    std::vector<std::string> rows;
    for (int k = 0; k < online->FEvtTreeView->childCount(); ++k) {
        DetailsClickItem(*w, *online, online->FEvtTreeView->child(k));
        QAbstractItemModel* m = online->GridData->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < 4; ++c) row += (c ? " | " : "") + FromQ(m->index(r, c).data().toString());
            rows.push_back(row);
            SCOPED_TRACE(row);
            const QString name = m->index(r, 0).data().toString(), value = m->index(r, 2).data().toString(),
                          unit = m->index(r, 3).data().toString();
            EXPECT_FALSE(name.contains(QRegularExpression(QStringLiteral(" l[0-9n]+$")))) << "a machine phase word";
            if (value != QStringLiteral("--")) {
                EXPECT_FALSE(unit.isEmpty()) << "a value without its unit";
            }
        }
        if (k == 0) SaveScreenshot(*w, "HostedDetails_EventList");
    }
    const std::string all = fmt::format("{}", fmt::join(rows, "\n"));
    EXPECT_NE(all.find("Spannungseinbruch L1 | "), std::string::npos) << all;
    EXPECT_NE(all.find(" | [V]"), std::string::npos) << all;
}

// In a main window of 800x600 the parameter window's basic page shows both its columns whole (the
// second below the first where they do not fit beside each other), and the expert view shows every
// name of its tree whole and the value column with its header.
TEST_F(HostedDetails, At800x600TheParameterViewsCutNoNameAndKeepTheValueColumn)
{
    const uint16_t port = StartDemoSim();
    fs::create_directories(tmp.dir / "prog/INI");  // the names of the expert tree
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    w->resize(800, 600);
    SettleWindows(20);
    QTest::mouseClick(w->FStatList.at(0)->lytPara, Qt::LeftButton);
    auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
    ASSERT_TRUE(para);
    ASSERT_TRUE(WaitFor([&] { return !para->Fxf().Empty() && para->PanelBack->isEnabled(); }, 15000)) << DetailsLog(*w);
    SettleWindows(200);

    auto* page = w->findChild<QScrollArea*>(QStringLiteral("tbtmGrundeinstellungen"));
    ASSERT_TRUE(page);
    SaveScreenshot(*w, "HostedDetails_ParaBasicAt800");
    EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0) << "the page is wider than its place";
    std::vector<std::string> cut;
    for (QWidget* c : page->widget()->findChildren<QWidget*>()) {
        if (!c->isVisible() || !(qobject_cast<QRadioButton*>(c) || qobject_cast<QLabel*>(c) || qobject_cast<QLineEdit*>(c)))
            continue;
        const QRect r(c->mapTo(page->viewport(), QPoint(0, 0)), c->size());
        const QString text = qobject_cast<QRadioButton*>(c) ? qobject_cast<QRadioButton*>(c)->text()
                             : qobject_cast<QLabel*>(c)   ? qobject_cast<QLabel*>(c)->text()
                                                          : c->objectName();
        if (r.right() > page->viewport()->width() || c->width() < c->minimumSizeHint().width())
            cut.push_back(FromQ(text));
    }
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, " | "));

    para->cbbVisibility->setCurrentIndex(1);
    SettleWindows(200);
    QTreeWidget* tree = para->TreeViewOpti;
    ASSERT_TRUE(tree->isVisible());
    for (int round = 0; round < 4; ++round) {
        tree->expandAll();
        SettleWindows(50);
    }
    // the grid shows the rows of the deepest group
    QTreeWidgetItem* deepest = nullptr;
    int depth = -1;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int d = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++d;
        if (d > depth) depth = d, deepest = *it;
    }
    ASSERT_TRUE(deepest);
    tree->scrollToItem(deepest);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(deepest).center());
    ASSERT_TRUE(WaitFor([&] { return para->FGrd->isVisible() && para->FGrd->model()->rowCount() > 0; }, 5000));
    SettleWindows(200);
    SaveScreenshot(*w, "HostedDetails_ParaExpertAt800");
    std::vector<std::string> cutNames;
    const QFontMetrics fm(tree->font());
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QRect r = tree->visualItemRect(*it);
        if (r.isEmpty()) continue;
        // the text starts after the item's indentation (and its check box or icon, if any)
        const int textRight = r.left() + fm.horizontalAdvance((*it)->text(0));
        if (textRight > tree->viewport()->width()) cutNames.push_back(FromQ((*it)->text(0)));
    }
    EXPECT_TRUE(cutNames.empty()) << fmt::format("{}", fmt::join(cutNames, " | "));
    QHeaderView* head = para->FGrd->horizontalHeader();
    ASSERT_TRUE(head->isVisible()) << "the grid has no header";
    const int valueLeft = head->sectionViewportPosition(1);
    EXPECT_GE(valueLeft, 0);
    // where the heading's text lies in its section, as the header aligns it
    const QString heading = para->FGrd->model()->headerData(1, Qt::Horizontal).toString();
    EXPECT_FALSE(heading.isEmpty());
    const int textWidth = QFontMetrics(head->font()).horizontalAdvance(heading);
    const int textLeft = head->defaultAlignment() & Qt::AlignLeft ? valueLeft
                         : head->defaultAlignment() & Qt::AlignRight
                             ? valueLeft + head->sectionSize(1) - textWidth
                             : valueLeft + (head->sectionSize(1) - textWidth) / 2;
    EXPECT_LE(textLeft + textWidth, para->FGrd->viewport()->width())
        << "the value column's header is out of sight (" << head->sectionSize(1) << " wide at " << valueLeft << ")";
    EXPECT_EQ(w->size(), QSize(800, 600));
}

// A set sent to a device that then falls silent is not called sent ("übertragen") in the note
// under the window, whether the wait ends by its deadline or by a lost link, and the lost link is
// one box (the send's, which names it), not a "Verbindungsabbruch" on top of it; a set the device
// confirms is.
TEST_F(HostedDetails, OnlyAConfirmedSendIsCalledTransferredAndALostLinkIsOneBox)
{
    struct TCase {
        const char* Name;
        bool Silent, DropLink;
        const char* Note;  // in the note under the window
    } cases[] = {
        {"confirmed", false, false, "Die Parameter sind übertragen"},
        {"deadline", true, false, "nicht bestätigt"},
        {"link lost", true, true, "nicht bestätigt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code ec;
        fs::remove_all(tmp.dir / "device", ec);
        const uint16_t port = StartDemoSim([&](devsim::TDevSimConfig& cfg) { cfg.SilentAfterSetupWrite = c.Silent; });
        auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
        TStation* tile = w->FStatList.at(0);
        QTest::mouseClick(tile->lytPara, Qt::LeftButton);
        auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
        ASSERT_TRUE(para);
        ASSERT_TRUE(WaitFor([&] { return !para->Fxf().Empty() && para->PanelBack->isVisible() && para->PanelBack->isEnabled(); },
                            15000))
            << DetailsLog(*w);
        auto* page = para->lytBase->findChild<QToolButton*>(QStringLiteral("btnRundsteuer"));
        ASSERT_TRUE(page);
        page->click();
        auto* field = para->lytBase->findChild<QLineEdit*>(QStringLiteral("edt_301989888"));
        ASSERT_TRUE(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "1234");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(para->HasUnsavedChanges());
        para->SendDeadlineMs = c.DropLink ? 600000 : 2000;
        TDetailsBoxes boxes([](const std::string&) { return QStringLiteral("OK"); });
        para->btnSend->click();
        if (c.DropLink) {
            ASSERT_TRUE(WaitFor([&] { return w->lyt1->isVisible(); }, 5000));
            SettleWindows(300);
            sim->DropConnections();
            // the link's own report has come (it turns the tile red)
            ASSERT_TRUE(WaitFor([&] { return tile->ShadowColor() == CShadowFailed; }, 10000)) << DetailsLog(*w);
        }
        ASSERT_TRUE(WaitFor([&] { return para->SentLocked() && !w->lyt1->isVisible() && !boxes.Texts.empty(); }, 10000))
            << DetailsLog(*w);
        ASSERT_TRUE(TurnEventLoop());
        EXPECT_EQ(boxes.Texts.size(), 1u) << boxes.All();
        EXPECT_EQ(boxes.All().find("Verbindungsabbruch"), std::string::npos) << boxes.All();
        const QString note = para->lblParaHint->text();
        EXPECT_TRUE(para->lblParaHint->isVisible());
        EXPECT_TRUE(note.contains(QString::fromUtf8(c.Note))) << FromQ(note);
        if (c.Silent) {
            EXPECT_FALSE(note.contains(QStringLiteral("übertragen"))) << FromQ(note);
        }
        SaveScreenshot(*w, ToQ(fmt::format("HostedDetails_SentNote_{}", c.Name[0] == 'l' ? "linkLost" : c.Name)));
        w.reset();
        sim.reset();
    }
}

// "Alle Rekorder Löschen" fetches the device's list and asks: the record on screen keeps its
// curves while the question is open, and after "Nein" nothing is deleted and the curves stay; the
// graph's actions ("Bild Drucken") go when the graph goes and come back with it.
TEST_F(HostedDetails, DeletingAllRecordsAnsweredNoKeepsTheCurvesAndPrintFollowsTheGraph)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TFormOnline* online = DetailsTenMinuteRecord(*w);
    ASSERT_TRUE(online);
    ASSERT_TRUE(DetailsFirstCurve(*online));
    EXPECT_TRUE(online->actPrintImage->isVisible());
    const auto onDevice = DetailsFilesEndingIn(tmp.dir / "device", ".log").size();

    bool curvesWhileAsked = false;
    TDetailsBoxes boxes([&](const std::string&) {
        curvesWhileAsked = online->CrvTimeBox() && online->CrvTimeBox()->isVisible();
        SaveScreenshot(*w, "HostedDetails_DeleteAllAsked");
        return QStringLiteral("Nein");
    });
    online->actDelAllRecorder->trigger();
    ASSERT_TRUE(WaitFor([&] { return !boxes.Texts.empty(); }, 10000)) << DetailsLog(*w);
    ASSERT_TRUE(DetailsViewSettles(*w, *online));
    ASSERT_TRUE(TurnEventLoop());
    EXPECT_TRUE(curvesWhileAsked) << "the curves went before the answer";
    EXPECT_EQ(DetailsFilesEndingIn(tmp.dir / "device", ".log").size(), onDevice) << "deleted after Nein";
    ASSERT_TRUE(online->CrvTimeBox());
    EXPECT_TRUE(online->CrvTimeBox()->isVisible()) << "the curves went after Nein";
    EXPECT_TRUE(online->actPrintImage->isVisible());
    SaveScreenshot(*w, "HostedDetails_DeleteAllNo");

    // The list fetched by a click on its root shows the list: the graph and its actions go.
    DetailsClickItem(*w, *online, online->FRecTreeView);
    EXPECT_FALSE(online->ScrollPaintBox->isVisible());
    EXPECT_FALSE(online->actPrintImage->isVisible()) << "Bild Drucken offered without a graph";
    EXPECT_FALSE(online->ActCopyImage->isVisible());
}

// After a deletion in the record view nothing is left half-ticked above what is gone, and the
// actions on all events stay offered after one event is deleted.
TEST_F(HostedDetails, ADeletionLeavesNoHalfTickAndTheActionsOnAllEvents)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TFormOnline* online = DetailsRecordView(*w);
    ASSERT_TRUE(online);
    ASSERT_TRUE(online->ShowCheckboxes());
    DetailsClickItem(*w, *online, online->FRecTreeView);
    TTreeViewItem* tenMin = online->ClassNode("10min TRMS");
    ASSERT_TRUE(tenMin);
    tenMin->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return tenMin->childCount() >= 2; }, 10000));
    TDetailsBoxes boxes([](const std::string& t) {
        return QString::fromUtf8(t.find("öschen?") != std::string::npos ? "Ja" : "OK");
    });

    // One record ticked and deleted by "Rekorder Löschen": its folder and the root hold nothing ticked.
    QTreeWidgetItem* rec = tenMin->child(0);
    rec->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(TurnEventLoop());
    ASSERT_EQ(tenMin->checkState(0), Qt::PartiallyChecked);
    ASSERT_EQ(online->FRecTreeView->checkState(0), Qt::PartiallyChecked);
    DetailsPress(*online, rec);
    ASSERT_EQ(online->TVIRec(), rec);
    online->actDelRecorder->trigger();
    ASSERT_TRUE(WaitFor([&] { return online->TVIRec() == nullptr; }, 10000)) << boxes.All();
    ASSERT_TRUE(DetailsViewSettles(*w, *online));
    EXPECT_EQ(tenMin->checkState(0), Qt::Unchecked);
    EXPECT_EQ(online->FRecTreeView->checkState(0), Qt::Unchecked);

    // One event deleted: "Alle Events Löschen" and "Alle Events Herunterladen" stay offered.
    DetailsClickItem(*w, *online, online->FEvtTreeView);
    ASSERT_GE(online->FEvtTreeView->childCount(), 2);
    QTreeWidgetItem* evt = online->FEvtTreeView->child(0);
    DetailsPress(*online, evt);
    ASSERT_EQ(online->TVIEvt(), evt);
    online->actDelEvent->trigger();
    ASSERT_TRUE(WaitFor([&] { return online->TVIEvt() == nullptr; }, 10000)) << boxes.All();
    ASSERT_TRUE(DetailsViewSettles(*w, *online));
    EXPECT_TRUE(online->actDelAllEvent->isVisible()) << "greyed until the list is fetched again";
    EXPECT_TRUE(online->actDownLoadAllEvent->isVisible());
    EXPECT_FALSE(online->actDelEvent->isVisible()) << "the deleted event's own action";
    EXPECT_FALSE(online->actShowEvtInExplorer->isVisible());
}

// The groups of a record's quantity tree: every quantity below the group of its own class and
// index, so the frequency is not listed with the flicker (both carry the index 2).
TEST_F(HostedDetails, EachQuantityOfARecordIsListedUnderItsOwnGroup)
{
    const uint16_t port = StartDemoSim();
    fs::create_directories(tmp.dir / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TFormOnline* online = DetailsTenMinuteRecord(*w);
    ASSERT_TRUE(online);
    std::vector<std::string> mixed, names;
    for (int g = 0; g < online->tvSelect->topLevelItemCount(); ++g) {
        QTreeWidgetItem* grp = online->tvSelect->topLevelItem(g);
        names.push_back(FromQ(grp->text(0)));
        std::set<uint32_t> ids;
        for (int q = 0; q < grp->childCount(); ++q) {
            const auto tag = static_cast<size_t>(static_cast<TTreeViewItem*>(grp->child(q))->Tag);
            ASSERT_LT(tag, online->RecDataLst().size());
            ids.insert(online->RecDataLst()[tag].getGrpID());
        }
        if (ids.size() > 1) mixed.push_back(FromQ(grp->text(0)));
    }
    EXPECT_TRUE(mixed.empty()) << "groups holding quantities of other groups: " << fmt::format("{}", fmt::join(mixed, " | "));
    EXPECT_GE(names.size(), 2u) << fmt::format("{}", fmt::join(names, " | "));
    SaveScreenshot(*w, "HostedDetails_RecordGroups");
}

// A station the add-device wizard made shows at once whether its port answers, without "Refresh".
TEST_F(HostedDetails, AStationTheWizardAddsIsCheckedAtOnce)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp);
    TAddDeviceAnswers a;
    a.ip = "127.0.0.1";
    a.port = std::to_string(port);
    a.SerialNr = "21001234";
    w->SetAddDeviceWizard([a](TFrmMain&) { return std::optional<TAddDeviceAnswers>(a); });
    w->btnAddStation->click();
    ASSERT_EQ(w->FStatList.size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return w->FStatList.at(0)->ShadowColor() == CShadowOK; }, 10000))
        << "the tile stays grey until Refresh";
}

// A download cancelled by "Abbrechen" leaves no percentage in the window's progress bar (where it
// stood until the next transfer, which started from it).
TEST_F(HostedDetails, ACancelledDownloadLeavesNoPercentageBehind)
{
    const uint16_t port = StartDemoSim([](devsim::TDevSimConfig& cfg) { cfg.FileBytesPerSecond = 20000; });
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TFormOnline* online = DetailsRecordView(*w);
    ASSERT_TRUE(online);
    DetailsClickItem(*w, *online, online->FRecTreeView);
    auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnWorkCancel"));
    ASSERT_TRUE(cancel);
    const auto percent = [&] {
        const QString t = online->txtProgress->text();
        return t.endsWith(QLatin1Char('%')) && t != QStringLiteral("0%");
    };
    online->actDownloadAllRecorder->trigger();
    ASSERT_TRUE(WaitFor(percent, 20000)) << FromQ(online->txtProgress->text()) << DetailsLog(*w);
    ASSERT_TRUE(WaitFor([&] { return cancel->isVisible(); }, 5000));
    SaveScreenshot(*w, "HostedDetails_ProgressBeforeCancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !online->DownloadRunning() && !w->lyt1->isVisible(); }, 10000)) << DetailsLog(*w);
    ASSERT_TRUE(TurnEventLoop());
    EXPECT_TRUE(online->txtProgress->text().isEmpty()) << FromQ(online->txtProgress->text());
    EXPECT_EQ(online->ProgressBar1->value(), online->ProgressBar1->minimum());
    EXPECT_TRUE(online->ProgressBar1->isHidden()) << "a bar left standing after the cancel";
    SaveScreenshot(*w, "HostedDetails_ProgressAfterCancel");
}

// At 800x600 the record view's status line shows its transfer bar only while a transfer runs,
// narrowed so the texts beside it keep their room; idle, the texts have the whole line.
TEST_F(HostedDetails, At800x600TheTransferBarShowsOnlyWhileATransferRuns)
{
    const uint16_t port = StartDemoSim([](devsim::TDevSimConfig& cfg) { cfg.FileBytesPerSecond = 20000; });
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    w->resize(800, 600);
    SettleWindows(20);
    TFormOnline* online = DetailsRecordView(*w);
    ASSERT_TRUE(online);
    DetailsClickItem(*w, *online, online->FRecTreeView);
    ASSERT_TRUE(TurnEventLoop());
    EXPECT_TRUE(online->ProgressBar1->isHidden()) << "a bar in an idle line";
    SaveScreenshot(*w, "HostedDetails_StatusLineIdleAt800");
    ExpectStatusLineFits(*w, *online);

    const auto percent = [&] {
        const QString t = online->txtProgress->text();
        return t.endsWith(QLatin1Char('%')) && t != QStringLiteral("0%");
    };
    online->actDownloadAllRecorder->trigger();
    ASSERT_TRUE(WaitFor(percent, 20000)) << FromQ(online->txtProgress->text()) << DetailsLog(*w);
    // a long name in the line beside the bar, as a file's path is
    online->LabSBar->setText(QStringLiteral("Lade 10min-21001234-1700000000-000.log aus dem Ordner des Geräts"));
    // the bar comes once the transfer has lasted a moment (a value frame brings none)
    EXPECT_TRUE(WaitFor([&] { return online->ProgressBar1->isVisible(); }, 5000)) << "no bar while the transfer runs";
    ASSERT_TRUE(online->DownloadRunning());
    ASSERT_TRUE(TurnEventLoop());
    SaveScreenshot(*w, "HostedDetails_StatusLineTransferAt800");
    EXPECT_LT(online->ProgressBar1->width(), 241) << "the bar keeps its full width in a narrow line";
    EXPECT_GE(online->ProgressBar1->width(),
              online->ProgressBar1->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8);
    EXPECT_EQ(w->size(), QSize(800, 600));
    ExpectStatusLineFits(*w, *online);

    auto* cancel = w->findChild<QPushButton*>(QStringLiteral("btnWorkCancel"));
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(WaitFor([&] { return cancel->isVisible(); }, 5000));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !online->DownloadRunning() && !w->lyt1->isVisible(); }, 10000)) << DetailsLog(*w);
    ASSERT_TRUE(TurnEventLoop());
    EXPECT_TRUE(online->ProgressBar1->isHidden()) << "a bar left standing after the transfer";
    ExpectStatusLineFits(*w, *online);
}

// At 800x600 (the main window as `make run` shows it) the live values' page shows every group
// without scrolling sideways, each name whole and each value field wide enough for the widest
// value it can show, in the user's number format.
void LiveValuesAt800(TFrmMain& w, const char* shot)
{
    w.resize(800, 600);
    SettleWindows(20);
    QTest::mouseClick(w.FStatList.at(0)->lytOnline, Qt::LeftButton);
    auto* visu = dynamic_cast<TFormVisu*>(w.FFmxVisu);
    ASSERT_TRUE(visu);
    ASSERT_TRUE(WaitFor([&] { return visu->PanelBack->isEnabled() && w.tbcMenu->isEnabled(); }, 10000));
    // the window's first page: its groups of buttons, each button's text whole
    SettleWindows(100);
    SaveScreenshot(w, QString::fromLatin1(shot) + QStringLiteral("_Start"));
    ASSERT_TRUE(visu->TabItmStart->isVisible());
    for (QWidget* p = visu->TabItmStart; p; p = p->parentWidget())
        if (auto* sa = qobject_cast<QScrollArea*>(p)) {
            EXPECT_EQ(sa->horizontalScrollBar()->maximum(), 0) << FromQ(sa->objectName()) << " scrolls sideways";
        }
    for (auto* b : visu->TabItmStart->findChildren<QPushButton*>())
        if (b->isVisible()) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << FromQ(b->text()) << " cut";
            EXPECT_LE(b->mapTo(&w, QPoint(b->width(), 0)).x(), w.width()) << FromQ(b->text()) << " past the window";
        }
    for (auto* g : visu->TabItmStart->findChildren<QGroupBox*>())
        if (g->isVisible()) {
            EXPECT_GE(g->width(), g->minimumSizeHint().width()) << FromQ(g->title()) << " cut";
        }
    visu->ActPanel->trigger();
    auto* ul1 = w.findChild<QLineEdit*>(QStringLiteral("edtUL1"));
    ASSERT_TRUE(ul1);
    ASSERT_TRUE(WaitFor([&] { return ul1->text().endsWith(QStringLiteral(" V")); }, 10000));
    SettleWindows(200);
    SaveScreenshot(w, shot);
    EXPECT_EQ(w.size(), QSize(800, 600));
    QScrollArea* page = visu->ScrollBoxPanel;
    ASSERT_TRUE(page->isVisible());
    for (QWidget* p = page; p; p = p->parentWidget())
        if (auto* sa = qobject_cast<QScrollArea*>(p)) {
            EXPECT_EQ(sa->horizontalScrollBar()->maximum(), 0) << FromQ(sa->objectName()) << " scrolls sideways";
        }

    const char dec = UserFormatSettings().DecimalSeparator;
    std::vector<std::string> cut;
    for (QWidget* c : page->widget()->findChildren<QWidget*>()) {
        if (!c->isVisible()) continue;
        const QRect r(c->mapTo(page->viewport(), QPoint(0, 0)), c->size());
        if (r.right() >= page->viewport()->width()) cut.push_back(FromQ(c->objectName()) + " past the page");
        if (auto* l = qobject_cast<QLabel*>(c); l && l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
            cut.push_back("name " + FromQ(l->text()));
        if (auto* g = qobject_cast<QGroupBox*>(c); g && g->width() < g->minimumSizeHint().width())
            cut.push_back("group " + FromQ(g->title()));
        if (auto* e = qobject_cast<QLineEdit*>(c)) {
            // the room QLineEdit gives its text: inside its frame, 2 pixels each side
            QStyleOptionFrame opt;
            opt.initFrom(e);
            opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
            const int room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() - 4;
            const QString widest = ToQ(PanelValueText(-999.99e6, "VAR", dec));
            for (const QString& t : {e->text(), widest})
                if (e->fontMetrics().horizontalAdvance(t) > room) cut.push_back("value " + FromQ(t) + " in " + FromQ(e->objectName()));
        }
    }
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, " | "));
    EXPECT_NE(ul1->text().indexOf(QLatin1Char(dec)), -1) << FromQ(ul1->text());
}

TEST_F(HostedDetails, At800x600TheLiveValuesFitInTheCLocale)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    LiveValuesAt800(*w, "HostedDetails_LiveValuesAt800_C");
}

TEST_F(HostedDetails, At800x600TheLiveValuesFitForAGermanUser)
{
    TGermanUser german;
    ASSERT_TRUE(german.Ok);
    QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    LiveValuesAt800(*w, "HostedDetails_LiveValuesAt800_de");
    w.reset();
    QLocale::setDefault(saved);
}

// In a main window of 800x600 the record view's status line keeps inside the window after a
// download of all records: a result longer than its room is cut with its whole text in the
// tooltip, and nothing around the line scrolls sideways.
TEST_F(HostedDetails, At800x600TheStatusLineCutsALongResultAndKeepsItsWholeTextAtHand)
{
    const uint16_t port = StartDemoSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    w->resize(800, 600);
    SettleWindows(20);
    TFormOnline* online = DetailsRecordView(*w);
    ASSERT_TRUE(online);
    DetailsClickItem(*w, *online, online->FRecTreeView);
    online->actDownloadAllRecorder->trigger();
    ASSERT_TRUE(WaitFor([&] { return !online->txtDLResult->text().isEmpty(); }, 30000)) << DetailsLog(*w);
    ASSERT_TRUE(DetailsViewSettles(*w, *online));
    // a record on screen: its name in the status line
    TTreeViewItem* tenMin = online->ClassNode("10min TRMS");
    ASSERT_TRUE(tenMin);
    tenMin->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return tenMin->childCount() >= 1; }, 10000));
    online->LabSBar->setText(QStringLiteral("Die Datei 10min-21001234-1700000000-000.log mit einem langen Namen "
                                            "aus dem Ordner des Geräts kann nicht gelesen werden."));
    SettleWindows(100);
    SaveScreenshot(*w, "HostedDetails_StatusLineAt800");
    EXPECT_EQ(w->size(), QSize(800, 600));
    EXPECT_TRUE(online->ProgressBar1->isHidden()) << "a bar in an idle line";
    ExpectStatusLineFits(*w, *online);
}
