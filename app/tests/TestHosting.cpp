// Device windows hosted in the main window, driven offscreen against the simulator (and a real
// OpenSSH on loopback): each tile button opens its kind in its tab and connects, Home brings the
// tiles back, the SSH login offers a stored login and can be cancelled, a failed connection turns
// the tile red with one message, a refused SSH login gives one message, and a direct line opens
// its window at once.
#include "CredStore.h"
#include "DPAPIunit.h"
#include "DevSim.h"
#include "FrmMain.h"
#include "FrmFlash.h"
#include "FrmStatus.h"
#include "LiteTestApp.h"
#include "MvCodec.h"
#include "MvHostilePeer.h"
#include "MvPeerProcess.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvZipTestSupport.h"
#include "MvFMPaintBoxCrv.h"
#include "MvGermanUser.h"
#include "MvPaintRecorder.h"
#include "MvTimeProgs.h"
#include "NovaComplete.h"
#include "NovaOffline.h"
#include "NovaPara.h"
#include "NovaOnline.h"
#include "NovaVisu.h"
#include "SammlerMenu.h"
#include "frmSSHUserPass.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <unistd.h>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace {

// Runs `step` on the login dialog once it is shown modally.
void OnLoginDialog(std::function<void(TSSHUserPass&)> step)
{
    QTimer::singleShot(0, [step] {
        for (int i = 0; i < 400; ++i) {
            if (auto* d = qobject_cast<TSSHUserPass*>(QApplication::activeModalWidget())) {
                step(*d);
                return;
            }
            QTest::qWait(5);
        }
        ADD_FAILURE() << "login dialog not shown";
    });
}

std::string HostingLogText(TFrmMain& w) { return Slurp(w.FLogFileName); }

struct Hosting : ::testing::Test {
    TempDir tmp{"hosting"};
    std::unique_ptr<devsim::TDevSim> sim;

    void SetUp() override
    {
        LiteTestApp();
        SetProtectKeyFile(tmp / "protect.key");
        SetCredentialFile(tmp / "credentials.dat");
    }
    void TearDown() override
    {
        SetCredentialFile("");
        SetProtectKeyFile("");
    }
    uint16_t StartSim()
    {
        devsim::TDevSimConfig cfg;
        fs::create_directories(tmp.dir / "device");
        cfg.Folder = (tmp.dir / "device").string();
        sim = std::make_unique<devsim::TDevSim>(cfg);
        std::string err;
        EXPECT_TRUE(sim->Start(err)) << err;
        return sim->Port();
    }
    static bool Hosted(TFrmMain& w) { return w.FActiveForm != nullptr; }
    // Home, and wait for the tile page.
    static bool CloseWindow(TFrmMain& w)
    {
        w.actCloseFrame->trigger();
        return WaitFor([&] { return !w.FActiveForm && w.ScrollBox1->isVisible(); }, 10000);
    }
};

} // namespace

TEST_F(Hosting, EachTileButtonOpensItsWindowInItsTabAndHomeBringsTheTilesBack)
{
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port),
                                "<Anlage>Umspannwerk Nord</Anlage><Feld>Abgang 3</Feld><Geraet>Nova Sim</Geraet>"));
    TStation* tile = w->FStatList.at(0);
    struct Case {
        QToolButton* Button;
        TFormBasic* TFrmMain::*Field;
        QWidget* Tab;
        bool Connects;
        int Help;
    };
    const std::vector<Case> cases = {
        {tile->lytImport, &TFrmMain::FFmxOnlineFrm, w->tbtmOnline, true, 605},
        {tile->lytOnline, &TFrmMain::FFmxVisu, w->tbtmVisu, true, 605},
        {tile->lytPara, &TFrmMain::FFmxParaFrm, w->tbtmPara, true, 604},
        {tile->lytOffline, &TFrmMain::FFmxOfflineFrm, w->tbtmOffline, false, 608},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FromQ(c.Tab->objectName()));
        QTest::mouseClick(c.Button, Qt::LeftButton);
        TFormBasic* form = (*w).*c.Field;
        ASSERT_TRUE(form);
        EXPECT_EQ(w->FActiveForm, form);
        EXPECT_EQ(w->FActivePanel, tile);
        EXPECT_EQ(w->tbcMenu->currentWidget(), c.Tab);
        // The parameter window brings its own buttons, which show with its set: until then (and
        // here, where the simulator has no set) the tab bar keeps "Home".
        EXPECT_TRUE(w->tbcMenu->isVisible());
        EXPECT_EQ(w->FActiveHelp, c.Help);
        EXPECT_FALSE(w->ScrollBox1->isVisible());
        EXPECT_EQ(form->lytBase->parentWidget(), w->RectBack);
        EXPECT_TRUE(form->lytBase->isVisible());
        ASSERT_TRUE(form->FComUnit);
        if (c.Connects) {
            // The tab bar waits for the connection; the busy overlay shows "Verbinden".
            EXPECT_FALSE(w->tbcMenu->isEnabled());
            EXPECT_EQ(w->txtLoadLarge->text(), QStringLiteral("Verbinden"));
            ASSERT_TRUE(WaitFor([&] { return form->PanelBack->isEnabled() && w->tbcMenu->isEnabled(); }, 10000))
                << HostingLogText(*w);
            EXPECT_EQ(tile->ShadowColor(), CShadowOK);
            EXPECT_TRUE(form->FComUnit->IsConnected());
            EXPECT_TRUE(WaitFor([&] { return w->Fworkcount == 0 && !w->lyt1->isVisible(); }, 5000));
            // The device window shows the program's version with the same date.
            const std::string date = w->FVersion.substr(w->FVersion.find(" - ") + 3);
            EXPECT_NE(form->VerInfo().find(date), std::string::npos) << form->VerInfo() << " / " << w->FVersion;
            if (c.Tab == w->tbtmOnline) {
                EXPECT_TRUE(SaveScreenshot(*w, "HostedDeviceWindow"));
            }
        } else {
            // The offline view's scan of the data folder ends its work and enables the tab bar.
            EXPECT_TRUE(WaitFor([&] { return w->tbcMenu->isEnabled() && w->Fworkcount == 0; }, 10000));
            EXPECT_FALSE(form->FComUnit->IsConnected());
        }
        ASSERT_TRUE(CloseWindow(*w));
        EXPECT_EQ((*w).*c.Field, nullptr);
        EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmMain);
        EXPECT_TRUE(w->tbcMenu->isEnabled());
        EXPECT_EQ(w->FActiveHelp, 0);
        EXPECT_EQ(w->Fworkcount.load(), 0);
    }
    const std::string log = HostingLogText(*w);
    for (int i = 1; i <= 9; ++i)
        EXPECT_NE(log.find(fmt::format("Main: After Clear Form {}\r\n", i)), std::string::npos) << i;
    EXPECT_NE(log.find("Main: Created TFormVisu\r\n"), std::string::npos);
    EXPECT_NE(log.find("Nova: DoConnect"), std::string::npos);
}

// A user who set the main window to 800x600 keeps that size whichever window opens in it: the
// content scrolls or wraps inside (the kept size is written at close, so a grown window would
// come back grown at the next start).
TEST_F(Hosting, EveryDeviceWindowFitsTheMainWindowTheUserSetTo800x600)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;  // parameters and records
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port),
                                "<Anlage>Umspannwerk Nord</Anlage><Feld>Abgang 3</Feld><Geraet>Nova Sim</Geraet>"));
    TStation* tile = w->FStatList.at(0);
    const std::vector<std::pair<QToolButton*, const char*>> cases = {
        {tile->lytOnline, "Online"}, {tile->lytImport, "Import"}, {tile->lytPara, "Para"}, {tile->lytOffline, "Offline"}};
    for (const QSize size : {QSize(800, 600), QSize(913, 605)}) {
        w->resize(size);
        SettleWindows(20);
        ASSERT_EQ(w->size(), size);
        for (const auto& [button, name] : cases) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.width()));
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return w->tbcMenu->isEnabled() && w->Fworkcount == 0; }, 10000));
            if (auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm)) {
                ASSERT_TRUE(WaitFor([&] { return !para->Fxf().Empty() && para->PanelBack->isEnabled(); }, 15000));
            }
            SettleWindows(200);
            EXPECT_EQ(w->size(), size);
            EXPECT_LE(w->minimumSizeHint().width(), size.width());
            SaveScreenshot(*w, QString::fromStdString(fmt::format("Hosted{}At{}", name, size.width())));
            ASSERT_TRUE(CloseWindow(*w));
            EXPECT_EQ(w->size(), size);
        }
    }
}

namespace {
// Answers every message box with the button of that text as soon as it shows, and keeps the texts.
struct TBoxAnswer {
    std::vector<std::string> Texts;
    QString Button;
    QTimer Timer;
    explicit TBoxAnswer(QString button) : Button(std::move(button))
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    Texts.push_back(FromQ(b->text()));
                    if (Texts.size() == 1) SaveScreenshot(*b, "ParaCloseQuestion");
                    for (QAbstractButton* k : b->buttons())
                        if (k->text() == Button) k->click();
                }
        });
        Timer.start();
    }
};
} // namespace

// A transformer factor typed on the basic page is an unsent change: the main window's close box,
// "Home" (the main window's close path) and "Schließen" each ask the same question, "Nein" keeps
// the window with the value, "Ja" closes it.
TEST_F(Hosting, EveryWayOfClosingTheParameterWindowAsksAboutAnUnsentTransformerValue)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;  // the device's parameter set
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    QTest::mouseClick(w->FStatList.at(0)->lytPara, Qt::LeftButton);
    auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
    ASSERT_TRUE(para);
    QLineEdit* ul1 = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        ul1 = para->lytBase->findChild<QLineEdit*>(QStringLiteral("edtUL1"));
        return !para->Fxf().Empty() && ul1 && !ul1->text().isEmpty() && para->PanelBack->isEnabled();
    }, 15000)) << HostingLogText(*w);
    SettleWindows(200);
    EXPECT_TRUE(SaveScreenshot(*w, "ParaBeforeClose"));
    EXPECT_FALSE(para->HasUnsavedChanges());
    ul1->setFocus();
    ul1->selectAll();
    QTest::keyClicks(ul1, "2");
    EXPECT_TRUE(para->HasUnsavedChanges());
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"close box", [&] { w->close(); }},
        {"Home", [&] { w->actCloseFrame->trigger(); }},
        {"Schließen", [&] { para->btnClose->click(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        TBoxAnswer no(QStringLiteral("Nein"));
        close();
        SettleWindows(300);
        ASSERT_EQ(no.Texts.size(), 1u);
        EXPECT_NE(no.Texts[0].find("weder gesendet noch gespeichert"), std::string::npos) << no.Texts[0];
        EXPECT_EQ(w->FActiveForm, para);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(para->btnClose->isEnabled());
        EXPECT_TRUE(ul1->text().startsWith(QLatin1Char('2'))) << FromQ(ul1->text());
    }
    TBoxAnswer yes(QStringLiteral("Ja"));
    w->actCloseFrame->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000));
    EXPECT_EQ(yes.Texts.size(), 1u);
}

// Outside a direct mode the close box over a connected device window disconnects it and brings
// the tile page back; a second close ends the program.
TEST_F(Hosting, TheCloseBoxOverADeviceWindowBringsTheTilesBackAndASecondEndsTheProgram)
{
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0 && w->FReadObjectPropsDone; }, 10000));
    QTest::mouseClick(w->FStatList.at(0)->lytOnline, Qt::LeftButton);
    TFormBasic* form = w->FFmxVisu;
    ASSERT_TRUE(form);
    ASSERT_TRUE(WaitFor([&] { return form->PanelBack->isEnabled() && w->tbcMenu->isEnabled(); }, 10000));
    w->close();
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000)) << HostingLogText(*w);
    SettleWindows(300);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmMain);
    EXPECT_FALSE(w->lyt1->isVisible()) << "the busy overlay is gone";
    EXPECT_TRUE(test::SaveScreenshot(*w, QStringLiteral("Hosting_CloseBoxBackToTiles")));
    std::string log = HostingLogText(*w);
    EXPECT_NE(log.find("Main: Close Active Frame - ShutDown: False"), std::string::npos);
    EXPECT_EQ(log.find("Main: End Shutdown Closing"), std::string::npos);
    w->close();
    ASSERT_TRUE(WaitFor([&] { return !w->isVisible(); }, 10000)) << HostingLogText(*w);
}

// A running capture of the status window is named once when the close box closes it: "Nein" keeps
// the window, "Ja" brings the tiles back without a second question.
TEST_F(Hosting, TheCloseBoxAsksAboutARunningCaptureOnce)
{
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0 && w->FReadObjectPropsDone; }, 10000));
    w->actStatusExecute(w->FStatList.at(0));
    auto* status = qobject_cast<TfrmStatus*>(w->FFmxStatus);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WaitFor([&] { return status->ActiveFrame() == status->FFrameMain && status->MenuEnabled(); }, 20000));
    status->btnPCAP->click();
    ASSERT_TRUE(WaitFor([&] { return status->MenuEnabled() && status->btnPCAP->isChecked(); }, 20000));
    TFramePCAP& p = *status->FFramePCAP;
    p.nboxHours->setValue(0);
    p.nboxMinutes->setValue(5);
    p.edtFilename->setText(QStringLiteral("run.pcap"));
    p.btnSend->click();
    ASSERT_TRUE(WaitFor([&] { return p.CaptureRunning("run.pcap"); }, 10000));
    {
        TBoxAnswer no(QStringLiteral("Nein"));
        w->close();
        SettleWindows(300);
        ASSERT_EQ(no.Texts.size(), 1u);
        EXPECT_NE(no.Texts[0].find("run.pcap"), std::string::npos) << no.Texts[0];
        EXPECT_EQ(w->FActiveForm, status);
    }
    TBoxAnswer yes(QStringLiteral("Ja"));
    w->close();
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000)) << HostingLogText(*w);
    SettleWindows(200);
    EXPECT_EQ(yes.Texts.size(), 1u);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Hosting, OnlineShowsMovingLiveValuesAndTheBackButtonLeavesTheDisplay)
{
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port),
                                "<Anlage>Umspannwerk Nord</Anlage><Feld>Abgang 3</Feld><Geraet>Nova Sim</Geraet>"));
    QTest::mouseClick(w->FStatList.at(0)->lytOnline, Qt::LeftButton);
    auto* visu = dynamic_cast<TFormVisu*>(w->FFmxVisu);
    ASSERT_TRUE(visu);
    ASSERT_TRUE(WaitFor([&] { return visu->PanelBack->isEnabled() && w->tbcMenu->isEnabled(); }, 10000));
    EXPECT_FALSE(w->btnVisuBack->isEnabled());
    EXPECT_FALSE(visu->btnDisplay->icon().isNull());  // the device picture
    QTest::mouseClick(visu->btnPanel, Qt::LeftButton);
    EXPECT_TRUE(w->btnVisuBack->isEnabled());
    auto* ul1 = w->findChild<QLineEdit*>(QStringLiteral("edtUL1"));
    ASSERT_TRUE(ul1);
    ASSERT_TRUE(WaitFor([&] { return ul1->text().endsWith(QStringLiteral(" V")); }, 10000));
    // A second later the device's next record has moved the values.
    const QString first = w->findChild<QLineEdit*>(QStringLiteral("edtPtotal"))->text() + ul1->text();
    ASSERT_TRUE(WaitFor([&] {
        return w->findChild<QLineEdit*>(QStringLiteral("edtPtotal"))->text() + ul1->text() != first;
    }, 10000));
    EXPECT_TRUE(SaveScreenshot(*w, "HostedOnlineValues"));
    QTest::mouseClick(w->btnVisuBack, Qt::LeftButton);
    EXPECT_EQ(visu->TabCtrlStream->currentWidget(), visu->TabItmStart);
    EXPECT_FALSE(w->btnVisuBack->isEnabled());
    ASSERT_TRUE(CloseWindow(*w));

    // The complete table comes in the same way.
    w->MIOldStyleClick(w->FStatList.at(0)->lytOnline);
    auto* complete = dynamic_cast<TFormComplete*>(w->FFmxCompletelineFrm);
    ASSERT_TRUE(complete);
    ASSERT_TRUE(WaitFor([&] { return complete->FStreamTreeView != nullptr; }, 10000));
    ASSERT_TRUE(CloseWindow(*w));
}

// After "Verbindungsabbruch" the live page keeps its last values marked as old (greyed fields, a
// red line saying when the link went down) and the tile turns red.
TEST_F(Hosting, ALostLinkMarksTheLiveValuesAsOldAndTurnsTheTileRed)
{
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TStation* tile = w->FStatList.at(0);
    QTest::mouseClick(tile->lytOnline, Qt::LeftButton);
    auto* visu = dynamic_cast<TFormVisu*>(w->FFmxVisu);
    ASSERT_TRUE(visu);
    ASSERT_TRUE(WaitFor([&] { return visu->PanelBack->isEnabled() && w->tbcMenu->isEnabled(); }, 10000));
    EXPECT_EQ(tile->ShadowColor(), CShadowOK);
    QTest::mouseClick(visu->btnPanel, Qt::LeftButton);
    auto* ul1 = w->findChild<QLineEdit*>(QStringLiteral("edtUL1"));
    ASSERT_TRUE(ul1);
    ASSERT_TRUE(WaitFor([&] { return ul1->text().endsWith(QStringLiteral(" V")); }, 10000));
    EXPECT_TRUE(ul1->isEnabled());
    EXPECT_FALSE(visu->lblLinkLost->isVisible());

    TMessageBoxWatch boxes;
    sim->Stop();
    ASSERT_TRUE(WaitFor([&] { return !boxes.Texts.empty(); }, 10000)) << HostingLogText(*w);
    SettleWindows(200);
    EXPECT_EQ(boxes.Texts[0].rfind("Verbindungsabbruch", 0), 0u) << boxes.Texts[0];
    EXPECT_EQ(tile->ShadowColor(), CShadowFailed);
    ASSERT_EQ(w->FActiveForm, visu) << "the page stays for reading";
    EXPECT_TRUE(visu->lblLinkLost->isVisible());
    EXPECT_TRUE(visu->lblLinkLost->text().startsWith(QStringLiteral("Verbindungsabbruch um ")));
    EXPECT_TRUE(visu->lblLinkLost->text().contains(QStringLiteral(" (PC-Zeit): "))) << FromQ(visu->lblLinkLost->text());
    EXPECT_TRUE(visu->lblLinkLost->text().endsWith(QStringLiteral("die angezeigten Werte sind veraltet.")));
    EXPECT_FALSE(ul1->isEnabled()) << "the last value is greyed";
    EXPECT_TRUE(ul1->text().endsWith(QStringLiteral(" V")));
    EXPECT_TRUE(SaveScreenshot(*w, "HostedOnlineLinkLost"));
    ASSERT_TRUE(CloseWindow(*w));
    EXPECT_EQ(tile->ShadowColor(), CShadowFailed);
}

// The complete value table does the same: the last record stays, greyed, under the red line.
TEST_F(Hosting, ALostLinkMarksTheCompleteTableAsOldAndTurnsTheTileRed)
{
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    TStation* tile = w->FStatList.at(0);
    w->MIOldStyleClick(tile->lytOnline);
    auto* complete = dynamic_cast<TFormComplete*>(w->FFmxCompletelineFrm);
    ASSERT_TRUE(complete);
    ASSERT_TRUE(WaitFor([&] { return complete->FStreamTreeView != nullptr && complete->PanelBack->isEnabled(); }, 10000));
    EXPECT_EQ(tile->ShadowColor(), CShadowOK);
    QTreeWidgetItem* sec = nullptr;
    for (int i = 0; i < complete->FStreamTreeView->childCount(); ++i)
        if (complete->FStreamTreeView->child(i)->text(0) == QStringLiteral("1 Sec")) sec = complete->FStreamTreeView->child(i);
    ASSERT_TRUE(sec);
    QTreeWidgetItem* voltages = sec->child(0);  // Spannungsmessgroessen
    ASSERT_EQ(voltages->text(0), QStringLiteral("Spannungsmessgroessen"));
    complete->ClickTreeView(voltages);
    const QAbstractItemModel* model = complete->GridData->model();
    ASSERT_TRUE(WaitFor([&] { return !model->index(1, 1).data().toString().isEmpty(); }, 10000)) << HostingLogText(*w);
    EXPECT_TRUE(model->flags(model->index(1, 1)) & Qt::ItemIsEnabled);
    auto* lost = complete->PanelBack->findChild<QLabel*>(QStringLiteral("lblLinkLost"));
    ASSERT_TRUE(lost) << "the table has a line for a lost link";
    EXPECT_FALSE(lost->isVisible());

    TMessageBoxWatch boxes;
    sim->Stop();
    ASSERT_TRUE(WaitFor([&] { return !boxes.Texts.empty(); }, 10000)) << HostingLogText(*w);
    SettleWindows(200);
    EXPECT_EQ(boxes.Texts[0].rfind("Verbindungsabbruch", 0), 0u) << boxes.Texts[0];
    EXPECT_EQ(tile->ShadowColor(), CShadowFailed);
    ASSERT_EQ(w->FActiveForm, complete) << "the table stays for reading";
    EXPECT_TRUE(lost->isVisible());
    EXPECT_TRUE(lost->text().startsWith(QStringLiteral("Verbindungsabbruch um ")));
    EXPECT_TRUE(lost->text().endsWith(QStringLiteral("die angezeigten Werte sind veraltet.")));
    EXPECT_FALSE(model->flags(model->index(1, 1)) & Qt::ItemIsEnabled) << "the last values are greyed";
    EXPECT_FALSE(model->index(1, 1).data().toString().isEmpty());
    EXPECT_TRUE(SaveScreenshot(*w, "HostedCompleteLinkLost"));
    ASSERT_TRUE(CloseWindow(*w));
    EXPECT_EQ(tile->ShadowColor(), CShadowFailed);
}

TEST_F(Hosting, CancellingTheLoginOfAStoredDeviceReturnsToTheTilesWithoutConnecting)
{
    // A port that would see any connection attempt.
    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    const std::string port = std::to_string(device.serverPort());
    ASSERT_TRUE(StoreCredential(CredentialTarget("127.0.0.1", device.serverPort()), "service", "Geheim-ä1"));
    auto w = Start(tmp, Station("1", "127.0.0.1", port, "<ConType>1</ConType>"));
    // The tile's connection check has come and gone.
    ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0; }, 5000));
    // The check's result can be handled before the server's notice of its connection.
    ASSERT_TRUE(WaitFor([&] { return device.hasPendingConnections(); }, 5000));
    while (device.hasPendingConnections()) delete device.nextPendingConnection();
    TStation* tile = w->FStatList.at(0);

    std::string offeredUser, offeredPass;
    OnLoginDialog([&](TSSHUserPass& d) {
        offeredUser = FromQ(d.edtUserName->text());
        offeredPass = FromQ(d.edtPassword->text());
        EXPECT_EQ(d.focusWidget(), d.btnOK);
        EXPECT_TRUE(SaveScreenshot(d, "HostedSSHLogin"));
        d.btnAbort->click();
    });
    QTest::mouseClick(tile->lytImport, Qt::LeftButton);
    EXPECT_EQ(offeredUser, "service");
    EXPECT_EQ(offeredPass, "Geheim-ä1");
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 5000));
    EXPECT_EQ(w->FFmxOnlineFrm, nullptr);
    EXPECT_TRUE(w->tbcMenu->isEnabled());
    EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmMain);
    EXPECT_EQ(w->Fworkcount.load(), 0);
    SettleWindows(300);
    EXPECT_FALSE(device.hasPendingConnections());
    EXPECT_EQ(HostingLogText(*w).find("DoConnect"), std::string::npos);
}

// A user name with a letter the device cannot take (it would arrive as "?") is refused with a
// message before any connection is made, typed into the login or given on the command line.
TEST_F(Hosting, AUserNameOutsideWindows1252IsRefusedBeforeAnythingIsSent)
{
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "command line");
        QTcpServer device;
        ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
        const std::string port = std::to_string(device.serverPort());
        auto w = Start(tmp, Station("1", "127.0.0.1", port, "<ConType>1</ConType>"), true,
                       typed ? std::vector<std::string>{} : std::vector<std::string>{"-user", "\xce\xa9mega", "-pass", "x"});
        ASSERT_TRUE(WaitFor([&] { return w->FActiveCheck == 0; }, 5000));
        ASSERT_TRUE(WaitFor([&] { return device.hasPendingConnections(); }, 5000));
        while (device.hasPendingConnections()) delete device.nextPendingConnection();
        if (typed)
            OnLoginDialog([&](TSSHUserPass& d) {
                d.edtUserName->setText(QString::fromUtf8("\xce\xa9mega"));
                d.edtPassword->setText("x");
                d.btnOK->click();
            });
        TMessageBoxWatch boxes;
        QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !boxes.Texts.empty() && !w->FActiveForm && w->ScrollBox1->isVisible(); }, 5000));
        EXPECT_EQ(boxes.Texts[0], "Der Benutzername \"\xce\xa9mega\" enthält Zeichen, die das Gerät nicht kennt. "
                                  "Die Verbindung wird nicht aufgebaut.");
        SettleWindows(300);
        EXPECT_FALSE(device.hasPendingConnections());
        EXPECT_EQ(HostingLogText(*w).find("DoConnect"), std::string::npos);
    }
}

TEST_F(Hosting, ATileOnPort22IsOpenedOverSSHAndAnOfflineParameterWindowAsksForItsFile)
{
    auto w = Start(tmp, Station("1", "127.0.0.1", "22") + Station("2", "0", "5040"));
    bool asked = false;
    OnLoginDialog([&](TSSHUserPass& d) {
        asked = true;
        d.btnAbort->click();
    });
    QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
    ASSERT_TRUE(w->FFmxOnlineFrm);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(w->FFmxOnlineFrm->SecureConnection());
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 5000));

    // The parameters of a station without device come from a file; no file, no window.
    bool offered = false;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 400 && !offered; ++i) {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                offered = true;
                // No standard templates beside the test program: the data folder, not the working one.
                EXPECT_EQ(fs::path(FromQ(d->directory().absolutePath())), fs::path(w->FDataDir).parent_path());
                d->reject();
            }
            SettleWindows(5);
        }
    });
    QTest::mouseClick(w->FStatList.at(1)->lytPara, Qt::LeftButton);
    EXPECT_TRUE(offered);
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 5000));
    EXPECT_EQ(HostingLogText(*w).find("DoConnect"), std::string::npos);
}

TEST_F(Hosting, AConfirmedLoginIsStoredWhenAskedAndAFailedConnectionTurnsTheTileRedWithOneMessage)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = closed.serverPort();
    closed.close();
    auto w = Start(tmp, Station("1", "127.0.0.1", std::to_string(port), "<ConType>1</ConType>"));
    TMessageBoxWatch boxes;
    OnLoginDialog([&](TSSHUserPass& d) {
        EXPECT_EQ(d.focusWidget(), d.edtUserName);
        d.edtUserName->setText("admin");
        d.edtPassword->setText("pw");
        d.ckbSavePassword->setChecked(true);
        d.btnOK->click();
    });
    QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
    ASSERT_TRUE(w->FFmxOnlineFrm);
    EXPECT_EQ(w->FFmxOnlineFrm->FComUnit->SSHUser(), "admin");
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 15000));
    SettleWindows(200);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], fmt::format("Die Verbindung zu 127.0.0.1:{} konnte nicht hergestellt werden!", port));
    EXPECT_EQ(w->FStatList.at(0)->ShadowColor(), CShadowFailed);
    EXPECT_EQ(w->Fworkcount.load(), 0);
    std::string user, pass;
    EXPECT_TRUE(ReadCredential(CredentialTarget("127.0.0.1", port), user, pass));
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(pass, "pw");
}

TEST_F(Hosting, ADirectLineOpensItsWindowAtOnceOverTheSimulator)
{
    const uint16_t port = StartSim();
    const std::string settings = tmp / "direct";
    auto w = Start(tmp, {}, true, {"-direct", "-ip", "127.0.0.1", "-port", std::to_string(port), "-mode", "0",
                                   "-settings", settings, "-kind", "DATA"});
    ASSERT_TRUE(w->FFmxOnlineFrm);
    EXPECT_EQ(w->FActiveForm, w->FFmxOnlineFrm);
    EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmOnline);
    EXPECT_TRUE(w->FStatList.empty());
    ASSERT_TRUE(WaitFor([&] { return w->FActiveForm && w->FActiveForm->PanelBack->isEnabled(); }, 10000));
    EXPECT_TRUE(fs::exists(settings + "/Logfiles"));
}

// In a direct mode the window is the program: its close box ends the program at once, with no tile
// page in between, for each kind of window.
TEST_F(Hosting, TheCloseBoxOfADirectWindowEndsTheProgram)
{
    const uint16_t port = StartSim();
    std::string err;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), err)) << err;  // the parameter set too
    for (const char* kind : {"DATA", "VISU", "PARA", "STATUS", "OFFLINE"}) {
        SCOPED_TRACE(kind);
        const std::string settings = tmp / (std::string("direct-close-") + kind);
        auto w = Start(tmp, {}, true, {"-direct", "-ip", "127.0.0.1", "-port", std::to_string(port), "-mode", "0",
                                       "-settings", settings, "-kind", kind});
        ASSERT_TRUE(w->FActiveForm);
        TFormBasic* form = w->FActiveForm;
        ASSERT_TRUE(WaitFor([&] { return form->PanelBack->isEnabled() && w->tbcMenu->isEnabled() && w->Fworkcount == 0; },
                            20000))
            << HostingLogText(*w);
        EXPECT_TRUE(test::SaveScreenshot(*w, QStringLiteral("Hosting_Direct_%1").arg(QLatin1String(kind))));
        w->close();
        ASSERT_TRUE(WaitFor([&] { return !w->isVisible(); }, 10000)) << HostingLogText(*w);
        EXPECT_FALSE(w->ScrollBox1->isVisible()) << "no tile page on the way out";
        EXPECT_NE(HostingLogText(*w).find("Main: End Shutdown Closing"), std::string::npos) << HostingLogText(*w);
    }
}

TEST_F(Hosting, TheStatusDirectLineShowsTheDevicesStatusAndBindsTheTabsButtons)
{
    const uint16_t port = StartSim();
    const std::string settings = tmp / "direct-status";
    auto w = Start(tmp, {}, true, {"-direct", "-ip", "127.0.0.1", "-port", std::to_string(port), "-mode", "0",
                                   "-settings", settings, "-kind", "STATUS"});
    auto* status = qobject_cast<TfrmStatus*>(w->FFmxStatus);
    ASSERT_TRUE(status);
    EXPECT_EQ(w->FActiveForm, status);
    EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmLUA);
    ASSERT_TRUE(WaitFor([&] { return status->ActiveFrame() == status->FFrameMain && status->MenuEnabled(); }, 20000));
    EXPECT_EQ(status->FFrameMain->edtSerial->text(), QStringLiteral("21001234"));
    EXPECT_TRUE(w->btnRefreshOnlineDiag->isEnabled());
    EXPECT_TRUE(w->btnStatusLog->isEnabled());
    EXPECT_TRUE(w->btnStatusTestCert->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return w->btnSecureLog->isHidden(); }, 5000));  // 2.2.3 keeps no secure log
    // the tab's refresh runs the window's cycle again: the menu waits for its result
    w->btnRefreshOnlineDiag->click();
    EXPECT_FALSE(w->btnRefreshOnlineDiag->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return w->btnRefreshOnlineDiag->isEnabled(); }, 20000));
    EXPECT_TRUE(test::SaveScreenshot(*w, QStringLiteral("Hosting_Status")));
}

TEST_F(Hosting, AnOfflineStationIsHostedWithoutConnectingAndItsSideMenusLineUpInTheTabBar)
{
    auto w = Start(tmp, Station("1", "0", "5040"));
    TStation* tile = w->FStatList.at(0);
    QTest::mouseClick(tile->lytOffline, Qt::LeftButton);
    TFormBasic* form = w->FFmxOfflineFrm;
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->OfflineMode);
    auto* offline = dynamic_cast<TFormOffline*>(form);
    ASSERT_TRUE(offline);
    // The data folder is scanned as the window is placed; the work ends with the scan.
    ASSERT_TRUE(WaitFor([&] { return !offline->Busy(); }, 10000));
    EXPECT_TRUE(w->tbcMenu->isEnabled());
    EXPECT_EQ(w->Fworkcount.load(), 0);
    EXPECT_FALSE(form->Connecting());
    EXPECT_TRUE(offline->ActDeleteSelected->isVisible());
    // The bar's report buttons are the window's reports (as in the record view), not dead grey ones.
    EXPECT_EQ(w->btnOfflineReport->defaultAction(), offline->actReport);
    EXPECT_EQ(w->btnOfflineRCMReport->defaultAction(), offline->actRCMReport);
    EXPECT_EQ(w->btnOfflineReport->isEnabled(), offline->actReport->isEnabled());

    // The window's own menus, and one whose actions are all hidden.
    auto* del = new QAction(QStringLiteral("Löschen"), form);
    del->setVisible(false);
    TZelPopupMenu* second = w->AddSideMenu(w->tbtmOffline, QStringLiteral("Löschen"), 1, 0, {del}, false);
    ASSERT_EQ(w->FPopList.size(), 4u);
    TZelPopupMenu* first = w->FPopList.front();
    // Left-aligned: after the tab page's Home button, in list order, inside the window.
    SettleWindows(20);
    EXPECT_GT(first->x(), w->btnOfflineClose->geometry().right());
    EXPECT_LE(first->geometry().right(), w->width());
    EXPECT_EQ(first->Buttons().size(), 2);
    EXPECT_TRUE(first->isVisible());
    // A menu whose actions are all hidden has nothing to offer now: greyed, in its place.
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->isEnabled());
    EXPECT_TRUE(SaveScreenshot(*w, "HostedOfflineWithSideMenus"));

    QPointer<TZelPopupMenu> gone(first);
    ASSERT_TRUE(CloseWindow(*w));
    EXPECT_TRUE(w->FPopList.empty());
    EXPECT_TRUE(gone.isNull());
}

TEST_F(Hosting, TheProgressOfAHostedWindowFillsTheBusyOverlay)
{
    auto w = Start(tmp);
    w->FLoadText = "Herunterladen";
    struct Step {
        TProgressRecord Rec;
        const char* Text;
    };
    const Step steps[] = {
        {{true, false, 0, 200}, "0 %"},
        {{false, false, 0, 0}, "0 %"},
        {{false, false, 100, 0}, "50 %"},
        {{false, false, 199, 0}, "100 %"},
        {{false, true, 0, 0}, "Herunterladen"},
        {{false, false, 150, 0}, "Herunterladen"},  // no maximum after the end
        {{true, false, 0, 0}, "0 %"},
        {{false, false, 7, 0}, "0 %"},  // a maximum of 0 never moves
    };
    for (const Step& s : steps) {
        w->SetProgress(nullptr, s.Rec);
        EXPECT_EQ(FromQ(w->txtLoadLarge->text()), s.Text) << s.Rec.Progress;
    }
    w->SetGlobalProgress(nullptr, true, "3 / 7");
    EXPECT_FALSE(w->txtLoadSmall->isHidden());
    EXPECT_EQ(w->txtLoadSmall->text(), QStringLiteral("3 / 7"));
    w->SetGlobalProgress(nullptr, false, "");
    EXPECT_TRUE(w->txtLoadSmall->isHidden());

    // Shown, painted, then ended: nothing of the ring or its "0 %" stays on the screen.
    w->SetWork(nullptr, "Herunterladen", true, false);
    w->SetProgress(nullptr, {true, false, 0, 200});
    EXPECT_TRUE(w->lyt1->isVisible());
    EXPECT_EQ(StalePixels(*w, "BusyOverlay_shown"), 0);
    w->SetProgress(nullptr, {false, true, 0, 0});
    w->SetWork(nullptr, {}, false, false);
    EXPECT_FALSE(w->lyt1->isVisible());
    EXPECT_EQ(StalePixels(*w, "BusyOverlay_ended"), 0);
}

TEST_F(Hosting, AnExceptionWhileOpeningIsReportedOnceAndTheWindowCloses)
{
    auto w = Start(tmp, Station("1", "0", "5040"));
    TMessageBoxWatch boxes;
    w->FActivePanel = w->FStatList.at(0);
    w->OpenDeviceWindow([&] {
        w->FFmxVisu = new TFormBasic(w.get());
        throw std::runtime_error("kaputt");
    });
    ASSERT_TRUE(WaitFor([&] { return !w->FFmxVisu && w->ScrollBox1->isVisible(); }, 5000));
    SettleWindows(100);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], "Die Verbindung zu 0:5040 konnte nicht hergestellt werden!");
    EXPECT_NE(HostingLogText(*w).find("Main: Conn exception kaputt\r\n"), std::string::npos);

    // From a worker the message waits for the user-interface thread and for its close.
    std::atomic<bool> back{false};
    std::thread worker([&] {
        w->ShowInfoMessage("%s: %d", "Gerät", 7);
        back = true;
    });
    ASSERT_TRUE(WaitFor([&] { return back.load(); }, 5000));
    worker.join();
    ASSERT_EQ(boxes.Texts.size(), 2u);
    EXPECT_EQ(boxes.Texts[1], "Gerät: 7");
}

// A device that takes the connection and never answers: every window that connects keeps its
// busy state while it waits, then says so and hands the tiles back, the tile red.
TEST_F(Hosting, ADeviceThatAcceptsAndNeverAnswersSendsEveryWindowBackToTheTilesWithAMessage)
{
    THostilePeer silent({"silent"});
    ASSERT_NE(silent.Port(), 0);
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(silent.Port())));
    // The deadline is ended by hand once the waiting state was seen: a loaded machine may
    // take longer than any short deadline between the connection and the look.
    TStation* tile = w->FStatList.at(0);
    const fs::path zip = tmp.dir / "fw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"image.tgz=I", "notes.txt=N"}));
    w->FChooseFirmwareFile = [&] { return zip.string(); };
    struct Case {
        const char* Name;
        std::function<void()> Open;
    };
    const std::vector<Case> cases = {
        {"Para", [&] { QTest::mouseClick(tile->lytPara, Qt::LeftButton); }},
        {"Import", [&] { QTest::mouseClick(tile->lytImport, Qt::LeftButton); }},
        {"Online", [&] { QTest::mouseClick(tile->lytOnline, Qt::LeftButton); }},
        {"Streamdaten", [&] { w->MIOldStyleClick(tile); }},
        {"Online Diagnose", [&] { w->actStatusExecute(tile); }},
        {"Kalibrierung", [&] { w->actShowCalibExecute(tile); }},
        {"Firmware", [&] { w->actUpdateFWExecute(tile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        tile->SetShadowColor(CShadowOK);
        w->FSessionDeadlineMs = 60000;
        TMessageBoxWatch boxes;
        c.Open();
        ASSERT_TRUE(w->FActiveForm);
        // Connected, the window waits for the device with the busy overlay up.
        ASSERT_TRUE(WaitFor([&] { return w->FActiveForm && w->FActiveForm->FComUnit->IsConnected(); }, 5000));
        QTest::qWait(100);
        EXPECT_TRUE(w->lyt1->isVisible());
        EXPECT_GT(w->Fworkcount.load(), 0);
        if (std::string(c.Name) == "Para") { EXPECT_TRUE(SaveScreenshot(*w, "SilentDevice_Waiting")); }
        QTimer* deadline = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            deadline = w->findChild<QTimer*>(QStringLiteral("SessionWait"));
            return deadline && deadline->isActive();
        }, 5000));
        // The wait says what it waits for, and how long at most.
        EXPECT_EQ(FromQ(w->txtLoadLarge->text()),
                  fmt::format("Warte auf Antwort des Geräts 127.0.0.1:{} (höchstens 60 s)", silent.Port()));
        // A late transfer restarts the wait with the deadline in force.
        w->FSessionDeadlineMs = 1;
        deadline->start(1);
        ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000))
            << HostingLogText(*w);
        SettleWindows(100);
        ASSERT_EQ(boxes.Texts.size(), 1u) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        EXPECT_EQ(boxes.Texts[0], fmt::format("Das Gerät 127.0.0.1:{} antwortet nicht!", silent.Port()));
        EXPECT_EQ(tile->ShadowColor(), CShadowFailed);
        EXPECT_EQ(w->Fworkcount.load(), 0);
        EXPECT_FALSE(w->lyt1->isVisible());
        EXPECT_TRUE(w->tbcMenu->isVisible() && w->tbcMenu->isEnabled());
        EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmMain);
    }
    EXPECT_TRUE(SaveScreenshot(*w, "SilentDevice_BackAtTheTiles"));
}

// A firmware file that is no update is refused before the window connects or asks anything.
TEST_F(Hosting, AFirmwareFileThatIsNoUpdateIsRefusedBeforeAnythingConnects)
{
    THostilePeer silent({"silent"});
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(silent.Port())));
    const fs::path zip = tmp.dir / "nofw.zip";
    ASSERT_TRUE(WriteTestZip(zip, {"readme.txt=nur Text"}));
    w->FChooseFirmwareFile = [&] { return zip.string(); };
    TMessageBoxWatch boxes;
    w->actUpdateFWExecute(w->FStatList.at(0));
    ASSERT_TRUE(WaitFor([&] { return !boxes.Texts.empty(); }, 5000));
    EXPECT_EQ(boxes.Texts[0], SFlashInvalid);
    EXPECT_EQ(w->FFmxFlash, nullptr);
    EXPECT_EQ(w->FActiveForm, nullptr);
    EXPECT_TRUE(w->ScrollBox1->isVisible());
    EXPECT_EQ(w->Fworkcount.load(), 0);
    EXPECT_FALSE(w->lyt1->isVisible());
    EXPECT_EQ(HostingLogText(*w).find("Nova: DoConnect"), std::string::npos);
    SettleWindows(50);
    EXPECT_EQ(boxes.Texts.size(), 1u);
}

// An update the device refuses (the image, or a file of it) or the user declines at the change log
// leaves the device running as it was: the one message says so, the connection stays (no
// "Verbindungsabbruch" after it), the tile stays green, and the window goes when the message is
// closed, as after any update.
TEST_F(Hosting, ARefusedOrDeclinedUpdateIsOneMessageAndTheConnectionStays)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Zip;
        bool RefuseFile;  // the device refuses the upload of "extra.bin"
        bool Decline;     // the change log is declined
        std::string Told;  // the message above the station's line, the colon before it included
        bool Closes;  // the window goes with the message
    };
    const std::vector<TCase> cases = {
        // no colon after the device's words
        {"the image is refused", {"image.tgz=GARBAGE!", "notes.txt=N"}, false, false,
         std::string(SFlashNotDone) + "\n" + SFlashDeviceSays + "image refused: not a gzip-compressed tar archive", true},
        {"the change log is declined", {"image.tgz=" + TestFirmwareImage(), "notes.txt=N"}, false, true, SFlashNotDone, true},
        {"a file is refused", {"image.tgz=" + TestFirmwareImage(), "extra.bin=E"}, true, false,
         std::string(SFlashUploadFailed) + ":", false},
        {"the update runs", {"image.tgz=" + TestFirmwareImage(), "notes.txt=N"}, false, false, SFlashDone, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        devsim::TDevSimConfig cfg;
        cfg.Folder = (tmp.dir / ("device" + std::to_string(i))).string();
        fs::create_directories(cfg.Folder);
        if (c.RefuseFile) cfg.RefuseScratchpadWrite = [](const std::string& name) { return name == "extra.bin"; };
        devsim::TDevSim device(cfg);
        std::string err;
        ASSERT_TRUE(device.Start(err)) << err;
        auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(device.Port())));
        TStation* tile = w->FStatList.at(0);
        ASSERT_TRUE(WaitFor([&] { return tile->ShadowColor() == CShadowOK; }, 10000));
        const fs::path zip = tmp.dir / ("fw" + std::to_string(i) + ".zip");
        ASSERT_TRUE(WriteTestZip(zip, c.Zip));
        w->FChooseFirmwareFile = [&] { return zip.string(); };
        // The change log's answer once it shows; every message box is kept and closed ("OK",
        // which declines the backup question).
        QTimer changelog;
        changelog.setInterval(20);
        QObject::connect(&changelog, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TFrmChangelog*>(QApplication::activeModalWidget()))
                (c.Decline ? d->btnAbort : d->btnok)->click();
        });
        changelog.start();
        TMessageBoxWatch boxes;
        const size_t started = HostingLogText(*w).size();
        w->actUpdateFWExecute(tile);
        ASSERT_TRUE(WaitFor([&] { return boxes.Texts.size() >= 2; }, 20000))
            << fmt::format("{}", fmt::join(boxes.Texts, " | ")) << HostingLogText(*w);
        // Once the window has gone, its connection ended as the program ended it: a link the
        // device had dropped would have been noted ("Status: Disconnected") before the window's
        // own end of the session, and told after it.
        if (c.Closes) {
            ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000));
        } else {
            ASSERT_TRUE(w->FActiveForm);
            EXPECT_TRUE(w->FActiveForm->FComUnit->IsConnected());
            ASSERT_TRUE(CloseWindow(*w));
        }
        ASSERT_TRUE(TurnEventLoop());
        if (c.Told != SFlashDone) {
            // the device runs on as it was: its link up from the update to the window's end
            const std::string log = HostingLogText(*w);
            const size_t end = log.find("ShutDown Start - Connected: True", started);
            EXPECT_NE(end, std::string::npos) << log.substr(started);
            EXPECT_GT(log.find("Status: Disconnected", started), end) << log.substr(started);
        }
        EXPECT_EQ(boxes.Texts[0], SFlashBackupQuestion);
        ASSERT_EQ(boxes.Texts.size(), 2u) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
        // the whole message: the station's line below it, nothing else after the device's own words
        const std::string& told = boxes.Texts[1];
        const size_t below = told.find("\r\n\r\n");
        ASSERT_NE(below, std::string::npos) << told;
        EXPECT_EQ(told.substr(0, below), c.Told);
        EXPECT_EQ(told.find('\r', below + 4), std::string::npos) << told;
        if (c.Told != SFlashDone) {
            // nothing of an update that does not run stays in the device's scratchpad
            const fs::path pad = fs::path(cfg.Folder) / "scratchpad";
            std::vector<std::string> left;
            if (fs::exists(pad))
                for (const auto& e : fs::directory_iterator(pad)) left.push_back(e.path().filename().string());
            EXPECT_TRUE(left.empty()) << fmt::format("{}", fmt::join(left, ", "));
        }
        EXPECT_EQ(boxes.Texts.size(), 2u) << boxes.Texts.back();
        EXPECT_EQ(tile->ShadowColor(), CShadowOK);
        EXPECT_EQ(HostingLogText(*w).find("Verbindungsabbruch"), std::string::npos);
        if (i == 0) { EXPECT_TRUE(SaveScreenshot(*w, "HostedFlash_RefusedBackAtTheTiles")); }
    }
}

// ---------------------------------------------------------------------------------------------
// A refused SSH login against OpenSSH on loopback

namespace {

const std::string CUser = "mvtest";
const std::string CPass = "Geheim-4711";

std::string ToolsDir() { return (fs::path(MV_TEST_DATA).parent_path().parent_path().parent_path() / "tools").string(); }

// The server key as the known-hosts file "Hash" notes it: SHA-256 in hexadecimal pairs.
std::string HashEntry(const fs::path& pub, uint16_t port, const fs::path& scratch)
{
    const std::string out = (scratch / "fp.txt").string();
    if (std::system(("ssh-keygen -l -E sha256 -f " + pub.string() + " > " + out).c_str()) != 0) return {};
    std::smatch m;
    const std::string text = Slurp(out);
    if (!std::regex_search(text, m, std::regex("SHA256:([A-Za-z0-9+/]+)"))) return {};
    const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(m[1].str()));
    return "127.0.0.1:" + std::to_string(port) + "=" + raw.toHex(':').toUpper().toStdString() + "\r\n";
}

} // namespace

TEST_F(Hosting, ARefusedSSHLoginEndsTheConnectionWithOneMessageAndARedTile)
{
    if (getuid() != 0) GTEST_SKIP() << "the test SSH server logs a test user in by password: needs root";
    const uint16_t simPort = StartSim();
    fs::create_directories(tmp.dir / "sshd");
    const uint16_t sshPort = FreeLoopbackPort();
    TPeerProcess sshd({ToolsDir() + "/sshd-peer.sh", (tmp.dir / "sshd").string(), std::to_string(sshPort),
                       std::to_string(simPort), CUser, CPass},
                      (tmp.dir / "sshd.log").string());
    ASSERT_TRUE(WaitListening(sshPort)) << Slurp(tmp.dir / "sshd.log");
    // The device's key is known: no question comes before the login.
    const std::string entry = HashEntry(tmp.dir / "sshd" / "host_ecdsa.pub", sshPort, tmp.dir);
    ASSERT_FALSE(entry.empty());
    fs::create_directories(tmp.dir / "MorvaneLite" / "Ini");
    WriteFile(tmp.dir / "MorvaneLite" / "Ini" / "Hash", entry);

    auto w = Start(tmp, Station("1", "127.0.0.1", std::to_string(sshPort), "<ConType>1</ConType>"), true,
                   {"-user", CUser, "-pass", "falsch"});
    TMessageBoxWatch boxes;
    QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
    TFormBasic* form = w->FFmxOnlineFrm;
    ASSERT_TRUE(form);
    EXPECT_EQ(form->FComUnit->SSHUser(), CUser);
    // What the window reports, then what the main window makes of it.
    std::vector<std::pair<bool, bool>> ends;
    const TConnectThreadEnd host = form->ConnectThreadEnd;
    form->ConnectThreadEnd = [&, host](TSender s, bool ok, bool auth) {
        EXPECT_EQ(s, form);
        ends.emplace_back(ok, auth);
        host(s, ok, auth);
    };
    ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 30000));
    SettleWindows(500);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], std::make_pair(false, true));
    ASSERT_EQ(boxes.Texts.size(), 1u) << (boxes.Texts.empty() ? std::string() : boxes.Texts.back());
    EXPECT_NE(boxes.Texts[0].find("Authentifizierung fehlgeschlagen"), std::string::npos) << boxes.Texts[0];
    EXPECT_EQ(w->FStatList.at(0)->ShadowColor(), CShadowFailed);
    const std::string log = HostingLogText(*w);
    EXPECT_EQ(log.find("falsch"), std::string::npos);
}

namespace {

// What a menu shows: its entries in order, and which of them are greyed.
struct TMenuLook {
    QStringList Texts, Greyed;
};
void AddMenuLook(const QMenu& m, TMenuLook& look)
{
    for (QAction* a : m.actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        if (a->menu()) {
            AddMenuLook(*a->menu(), look);
            continue;
        }
        look.Texts << a->text();
        if (!a->isEnabled()) look.Greyed << a->text();
    }
}
// The record view has nothing running: no download, no busy indicator, no overlay.
bool RecordViewSettles(TFrmMain& w, TFormOnline& online)
{
    return WaitFor([&] { return !online.DownloadRunning() && !online.AniIndi->isEnabled() && !w.lyt1->isVisible(); },
                   20000);
}

// A user's click on a node of the record view's tree, and the view done with it.
void ClickRecordTreeItem(TFrmMain& w, TFormOnline& online, QTreeWidgetItem* item)
{
    online.TreeViewOpti->scrollToItem(item);
    QTest::mouseClick(online.TreeViewOpti->viewport(), Qt::LeftButton, {},
                      online.TreeViewOpti->visualItemRect(item).center());
    ASSERT_TRUE(RecordViewSettles(w, online));
}

TMenuLook MenuLook(const QMenu& m)
{
    TMenuLook look;
    AddMenuLook(m, look);
    return look;
}
TMenuLook MenuLook(const TZelPopupMenu& m)
{
    TMenuLook look;
    for (QPushButton* b : m.Buttons()) {
        if (b->isHidden()) continue;
        look.Texts << b->text();
        if (!b->isEnabled()) look.Greyed << b->text();
    }
    return look;
}

} // namespace

// Every menu whose entries depend on what is selected (the tile menu by its station, the record
// view's and the archive's side menus and context menus by the tree's selection or what is shown)
// keeps its entries in their places: what does not apply is greyed, so a click lands on the same
// entry whatever is selected.
TEST_F(Hosting, MenusThatDependOnTheSelectionKeepTheirEntriesAndGreyWhatDoesNotApply)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
    fs::create_directories(tmp.dir / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)) + Station("2", "0", "5040"));
    TStation* simTile = w->FStatList.at(0);
    TStation* offlineTile = w->FStatList.at(1);

    struct Row {
        std::string Name;
        std::function<TMenuLook()> Look;
        std::vector<std::pair<std::string, std::function<void()>>> Selections;
        QMenu* Popup = nullptr;  // closed after each look
    };
    auto check = [&](const Row& r) {
        SCOPED_TRACE(r.Name);
        QStringList first;
        bool greyed = false;
        for (const auto& [name, select] : r.Selections) {
            SCOPED_TRACE(name);
            select();
            SettleWindows(20);
            const TMenuLook look = r.Look();
            if (first.isEmpty()) first = look.Texts;
            EXPECT_FALSE(look.Texts.isEmpty());
            EXPECT_EQ(look.Texts, first) << "the entries moved: " << FromQ(look.Texts.join(" | "));
            greyed = greyed || !look.Greyed.isEmpty();
            if (r.Popup && !look.Greyed.isEmpty() && r.Popup->isVisible())
                SaveScreenshot(*r.Popup, ToQ("FixedMenu_" + r.Name).replace(QLatin1Char(' '), QLatin1Char('_')));
            if (r.Popup) r.Popup->close();
        }
        EXPECT_TRUE(greyed) << "some selection has an entry that does not apply";
    };

    // The tile menu: a device tile and an offline station.
    auto tileMenu = [&](TStation* t) {
        return [&, t] {
            w->SetActivePanel(t);
            w->PrepareTileMenu();
        };
    };
    check({"tile menu", [&] { return MenuLook(*w->pmSetup); },
           {{"device", tileMenu(simTile)}, {"offline station", [&] {
                 tileMenu(offlineTile)();
                 w->pmSetup->popup(offlineTile->mapToGlobal(QPoint(20, 20)));
             }}},
           w->pmSetup});

    // The record view of the demo device.
    QTest::mouseClick(simTile->lytImport, Qt::LeftButton);
    auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
    ASSERT_TRUE(online);
    ASSERT_TRUE(WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000)) << HostingLogText(*w);
    ASSERT_EQ(w->FPopList.size(), 5u);
    auto settle = [&] { return RecordViewSettles(*w, *online); };
    auto clickItem = [&](QTreeWidgetItem* item) { ClickRecordTreeItem(*w, *online, item); };
    clickItem(online->FRecTreeView);
    ASSERT_GT(online->FRecTreeView->childCount(), 0);
    TTreeViewItem* tenMin = online->ClassNode("10min TRMS");
    ASSERT_TRUE(tenMin);
    tenMin->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return tenMin->childCount() >= 2; }, 10000));
    ASSERT_TRUE(settle());
    QTreeWidgetItem* shownRec = tenMin->child(0);
    QTreeWidgetItem* otherRec = tenMin->child(1);
    clickItem(online->FEvtTreeView);
    ASSERT_GE(online->FEvtTreeView->childCount(), 2);
    QTreeWidgetItem* shownEvt = online->FEvtTreeView->child(0);
    QTreeWidgetItem* otherEvt = online->FEvtTreeView->child(1);
    clickItem(shownEvt);  // fetched and shown: on this PC now
    clickItem(shownRec);  // likewise, and its quantities are offered
    ASSERT_TRUE(WaitFor([&] { return online->tvSelect->topLevelItemCount() > 0; }, 20000)) << HostingLogText(*w);
    ASSERT_TRUE(settle());

    auto press = [&](void (TFormLayout::*down)(QTreeWidgetItem*, Qt::MouseButton, Qt::KeyboardModifiers, float, float),
                     QTreeWidgetItem* item, Qt::MouseButton b) {
        return [=] { (online->*down)(item, b, {}, 0, 0); };
    };
    const std::vector<std::pair<std::string, std::function<void()>>> treeSelections = {
        {"all records", press(&TFormLayout::RecAllMouseDown, online->FRecTreeView, Qt::LeftButton)},
        {"record file", press(&TFormLayout::RecMouseDown, shownRec, Qt::LeftButton)},
        {"all events", press(&TFormLayout::EvtAllMouseDown, online->FEvtTreeView, Qt::LeftButton)},
        {"event file", press(&TFormLayout::EvtMouseDown, otherEvt, Qt::LeftButton)},
    };
    check({"record view Import", [&] { return MenuLook(*w->FPopList[0]); }, treeSelections});
    check({"record view Löschen", [&] { return MenuLook(*w->FPopList[1]); }, treeSelections});
    check({"record menu", [&] { return MenuLook(*online->PopUpRek); },
           {{"file on this PC", press(&TFormLayout::RecMouseDown, shownRec, Qt::RightButton)},
            {"file only on the device", press(&TFormLayout::RecMouseDown, otherRec, Qt::RightButton)}},
           online->PopUpRek});
    check({"event menu", [&] { return MenuLook(*online->PopUpEvt); },
           {{"file on this PC", press(&TFormLayout::EvtMouseDown, shownEvt, Qt::RightButton)},
            {"file only on the device", press(&TFormLayout::EvtMouseDown, otherEvt, Qt::RightButton)}},
           online->PopUpEvt});
    check({"record view Grafik", [&] { return MenuLook(*w->FPopList[2]); },
           {{"curves", [&] {
                 QTreeWidgetItem* group = online->tvSelect->topLevelItem(0);
                 group->setExpanded(true);
                 ASSERT_GT(group->childCount(), 0);
                 QTest::mouseClick(online->tvSelect->viewport(), Qt::LeftButton, {},
                                   online->tvSelect->visualItemRect(group->child(0)).center());
                 ASSERT_TRUE(WaitFor([&] { return online->ActStack->isVisible(); }, 5000));
             }},
            {"harmonics", [&] {
                 online->ActRepHrmsSpannung->trigger();
                 ASSERT_TRUE(settle());
             }}}});
    // The record view's "Löschen" opened on an event file: the record entries greyed in their places.
    press(&TFormLayout::EvtMouseDown, otherEvt, Qt::LeftButton)();
    QTest::mouseClick(w->FPopList[1], Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w->FPopList[1]->MoveAnimation()->state() == QAbstractAnimation::Stopped; }, 5000));
    EXPECT_TRUE(SaveScreenshot(*w, "FixedMenu_RecordView"));
    QTest::mouseClick(w->FPopList[1], Qt::LeftButton);
    ASSERT_TRUE(CloseWindow(*w));

    // The archive of what was fetched.
    QTest::mouseClick(simTile->lytOffline, Qt::LeftButton);
    auto* offline = dynamic_cast<TFormOffline*>(w->FFmxOfflineFrm);
    ASSERT_TRUE(offline);
    ASSERT_TRUE(WaitFor([&] { return !offline->Busy() && w->tbcMenu->isEnabled(); }, 10000));
    ASSERT_EQ(w->FPopList.size(), 3u);
    std::map<int32_t, TRecTreeViewItem*> byTag;
    for (int round = 0; round < 4; ++round) {
        offline->TreeViewOpti->expandAll();
        SettleWindows(50);
    }
    for (QTreeWidgetItemIterator it(offline->TreeViewOpti); *it; ++it)
        if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it)) byTag.emplace(r->Tag, r);
    std::vector<std::pair<std::string, std::function<void()>>> nodes, rightNodes;
    for (const auto& [tag, name] : std::vector<std::pair<int32_t, const char*>>{
             {0, "station"}, {4, "class"}, {10, "record file"}, {12, "event file"}}) {
        auto it = byTag.find(tag);
        if (it == byTag.end()) continue;
        TRecTreeViewItem* node = it->second;
        nodes.emplace_back(name, [=] { offline->OfflineRecMouseDown(node, Qt::LeftButton, {}, 0, 0); });
        rightNodes.emplace_back(name, [=] { offline->OfflineRecMouseDown(node, Qt::RightButton, {}, 0, 0); });
    }
    ASSERT_GE(nodes.size(), 3u) << "tags seen: " << byTag.size();
    check({"archive Löschen", [&] { return MenuLook(*w->FPopList[1]); }, nodes});
    check({"archive file menu", [&] { return MenuLook(*offline->PopUpOfflineRek); }, rightNodes,
           offline->PopUpOfflineRek});
    EXPECT_TRUE(SaveScreenshot(*w, "FixedMenu_Archive"));
    ASSERT_TRUE(CloseWindow(*w));
}

// The bar above the record view and the archive keeps its buttons in their places whatever the
// tree's selection (what does not apply is greyed), and at 800x600 each of them shows its caption
// or its picture, whole, inside the window.
TEST_F(Hosting, TheRecordBarsKeepTheirButtonsInPlaceAndNameEachAt800x600)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    w->resize(800, 600);
    SettleWindows(20);
    TStation* tile = w->FStatList.at(0);

    // Name, place and state of every button of a tab page's row.
    auto barLook = [&](QWidget* page) {
        EXPECT_EQ(w->size(), QSize(800, 600)) << "the bar widened the window";
        std::vector<std::string> look;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!b->isVisible()) continue;
            const QRect r = b->geometry();
            look.push_back(fmt::format("{} {} at {}+{}", FromQ(b->objectName()), FromQ(b->text()), r.x(), r.width()));
            SCOPED_TRACE(look.back());
            EXPECT_LE(r.right(), page->width()) << "runs past the window";
            EXPECT_GE(r.width(), b->minimumSizeHint().width()) << "squeezed";
            EXPECT_GE(r.height(), b->sizeHint().height()) << "cut at the bottom";
            auto* tool = qobject_cast<QToolButton*>(b);
            const bool textShown = !b->text().isEmpty() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
            // Only the Home button is a bare picture; a greyed bare picture says nothing.
            if (b->objectName().endsWith(QLatin1String("Close"))) {
                EXPECT_FALSE(b->icon().isNull());
            } else {
                EXPECT_TRUE(textShown) << "a button without its caption";
            }
        }
        return look;
    };
    auto same = [&](QWidget* page, const std::vector<std::string>& first, const std::string& what) {
        SCOPED_TRACE(what);
        SettleWindows(20);
        const std::vector<std::string> now = barLook(page);
        EXPECT_EQ(now, first) << "the bar changed: " << fmt::format("{}", fmt::join(now, " | "));
    };

    QTest::mouseClick(tile->lytImport, Qt::LeftButton);
    auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
    ASSERT_TRUE(online);
    ASSERT_TRUE(WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000)) << HostingLogText(*w);
    auto settle = [&] { return RecordViewSettles(*w, *online); };
    ASSERT_TRUE(settle());
    SettleWindows(50);
    const std::vector<std::string> first = barLook(w->tbtmOnline);
    EXPECT_GE(first.size(), 8u) << fmt::format("{}", fmt::join(first, " | "));
    SaveScreenshot(*w, "RecordBarAt800_Start");
    auto clickItem = [&](QTreeWidgetItem* item) { ClickRecordTreeItem(*w, *online, item); };
    clickItem(online->FRecTreeView);
    same(w->tbtmOnline, first, "all records");
    TTreeViewItem* tenMin = online->ClassNode("10min TRMS");
    ASSERT_TRUE(tenMin);
    tenMin->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return tenMin->childCount() >= 1; }, 10000));
    ASSERT_TRUE(settle());
    clickItem(tenMin->child(0));
    ASSERT_TRUE(WaitFor([&] { return online->tvSelect->topLevelItemCount() > 0; }, 20000)) << HostingLogText(*w);
    ASSERT_TRUE(settle());
    same(w->tbtmOnline, first, "a ten-minute record shown");
    SaveScreenshot(*w, "RecordBarAt800_Record");
    clickItem(online->FEvtTreeView);
    same(w->tbtmOnline, first, "all events");
    ASSERT_GE(online->FEvtTreeView->childCount(), 1);
    clickItem(online->FEvtTreeView->child(0));
    same(w->tbtmOnline, first, "an event shown");
    SaveScreenshot(*w, "RecordBarAt800_Event");
    ASSERT_TRUE(CloseWindow(*w));

    QTest::mouseClick(tile->lytOffline, Qt::LeftButton);
    auto* offline = dynamic_cast<TFormOffline*>(w->FFmxOfflineFrm);
    ASSERT_TRUE(offline);
    ASSERT_TRUE(WaitFor([&] { return !offline->Busy() && w->tbcMenu->isEnabled(); }, 10000));
    SettleWindows(50);
    const std::vector<std::string> archive = barLook(w->tbtmOffline);
    for (int round = 0; round < 4; ++round) {
        offline->TreeViewOpti->expandAll();
        SettleWindows(50);
    }
    for (QTreeWidgetItemIterator it(offline->TreeViewOpti); *it; ++it)
        if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it)) {
            offline->OfflineRecMouseDown(r, Qt::LeftButton, {}, 0, 0);
            same(w->tbtmOffline, archive, FromQ(r->text(0)));
        }
    SaveScreenshot(*w, "RecordBarAt800_Archive");
    ASSERT_TRUE(CloseWindow(*w));
}

// The header of a curve box as the user sees it: the box's duration and the times of its first and
// last value, each whole and none over another (their painted rectangles, not their pixels).
void ExpectCurveHeadClear(MvFMPaintBox::TMvPaintBoxCrvTime& box, const std::string& what)
{
    SCOPED_TRACE(what);
    TMvPaintRecorder rec(box.size());
    box.PaintOn(rec, QSizeF(box.size()));
    std::vector<TPaintRecord> head;
    for (const TPaintRecord& r : rec.Of(TPaintRecord::prText))
        if (r.Box.bottom() <= box.CrvRect().top() + 0.5) head.push_back(r);
    std::string shown;
    for (const TPaintRecord& r : head)
        shown += fmt::format(" '{}' {}..{},{}..{}", FromQ(r.Text), r.Box.left(), r.Box.right(), r.Box.top(), r.Box.bottom());
    SCOPED_TRACE(fmt::format("box {}x{}:{}", box.width(), box.height(), shown));
    const auto has = [&](const std::function<bool(const std::string&)>& is) {
        return std::any_of(head.begin(), head.end(), [&](const TPaintRecord& r) { return is(FromQ(r.Text)); });
    };
    EXPECT_TRUE(has([&](const std::string& t) { return t == box.GetCaption(); })) << "the duration is missing";
    const std::string from = TMvTimeProgs::NovaTS_to_Str(box.ZoomTS1());
    EXPECT_TRUE(has([&](const std::string& t) { return t.starts_with(from); })) << "the start " << from << " is missing";
    for (size_t i = 0; i < head.size(); ++i) {
        EXPECT_GE(head[i].Box.left(), 0) << FromQ(head[i].Text);
        EXPECT_LE(head[i].Box.right(), box.width()) << FromQ(head[i].Text);
        for (size_t j = i + 1; j < head.size(); ++j)
            EXPECT_FALSE(head[i].Box.intersects(head[j].Box)) << FromQ(head[i].Text) << " over " << FromQ(head[j].Text);
    }
}

// The demo device's day of ten-minute values ("23:50 Std." from its first to its last stamp) in
// the record view and in the archive, and its oscillogram live, in a main window of 800x600, with
// the default and a larger system font, for a German user too: the curve header's duration never
// covers the start or the end time.
TEST_F(Hosting, TheCurveHeaderAt800x600KeepsTheDurationOffTheTimes)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
    const uint16_t port = StartSim();
    const QFont systemFont = QApplication::font();
    struct TFontBack {
        QFont Font;
        ~TFontBack() { QApplication::setFont(Font); }
    } fontBack{systemFont};
    struct TCase {
        int PointDelta;
        bool German;
    } cases[] = {{0, false}, {3, false}, {0, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(fmt::format("font +{}{}", c.PointDelta, c.German ? ", German" : ""));
        std::optional<TGermanUser> german;
        if (c.German) german.emplace();
        QFont f = systemFont;
        f.setPointSizeF(systemFont.pointSizeF() + c.PointDelta);
        QApplication::setFont(f);
        // A settings folder of its own: the day is downloaded afresh.
        const TempDir home("curvehead");
        fs::create_directories(home.dir / "prog/INI");
        fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", home.dir / "prog/INI/MappingDB.db");
        auto w = Start(home, Station("21001234", "127.0.0.1", std::to_string(port)));
        w->resize(800, 600);
        SettleWindows(20);
        TStation* tile = w->FStatList.at(0);
        const std::string tag = fmt::format("{}{}", c.PointDelta, c.German ? "De" : "");
        // Ticks the quantities of the first group of the view's quantity tree, as a user clicks them.
        auto tickFirstGroup = [](TFormLayout& v) {
            QTreeWidgetItem* grp = v.tvSelect->topLevelItem(0);
            grp->setExpanded(true);
            for (int q = 0; q < std::min(grp->childCount(), 3); ++q) {
                v.tvSelect->scrollToItem(grp->child(q));
                const QPoint at = v.tvSelect->visualItemRect(grp->child(q)).center();
                QTest::mouseClick(v.tvSelect->viewport(), Qt::LeftButton, {}, at);
            }
        };

        QTest::mouseClick(tile->lytOnline, Qt::LeftButton);
        auto* visu = dynamic_cast<TFormVisu*>(w->FFmxVisu);
        ASSERT_TRUE(visu);
        ASSERT_TRUE(WaitFor([&] { return visu->PanelBack->isEnabled() && w->tbcMenu->isEnabled(); }, 10000));
        QTest::mouseClick(visu->btnOsci, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return visu->OsziBox() && visu->OsziBox()->MessCnt() > 3; }, 10000));
        SettleWindows(50);
        SaveScreenshot(*w, QString::fromStdString("CurveHeadAt800_Oscillogram" + tag));
        ExpectCurveHeadClear(*visu->OsziBox(), "oscillogram");
        ASSERT_TRUE(CloseWindow(*w));
        QTest::mouseClick(tile->lytImport, Qt::LeftButton);
        auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
        ASSERT_TRUE(online);
        ASSERT_TRUE(WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000)) << HostingLogText(*w);
        ASSERT_TRUE(RecordViewSettles(*w, *online));
        ClickRecordTreeItem(*w, *online, online->FRecTreeView);
        TTreeViewItem* tenMin = online->ClassNode("10min TRMS");
        ASSERT_TRUE(tenMin);
        tenMin->setExpanded(true);
        ASSERT_TRUE(WaitFor([&] { return tenMin->childCount() >= 1; }, 10000));
        ASSERT_TRUE(RecordViewSettles(*w, *online));
        {
            // On the entry's text, which a larger font runs past the tree's right edge.
            QTreeWidgetItem* first = tenMin->child(0);
            online->TreeViewOpti->scrollToItem(first);
            const QRect r = online->TreeViewOpti->visualItemRect(first);
            QTest::mouseClick(online->TreeViewOpti->viewport(), Qt::LeftButton, {},
                              QPoint(std::min(r.center().x(), online->TreeViewOpti->viewport()->width() - 10), r.center().y()));
        }
        ASSERT_TRUE(WaitFor([&] { return online->tvSelect->topLevelItemCount() > 0; }, 20000)) << HostingLogText(*w);
        ASSERT_TRUE(RecordViewSettles(*w, *online));
        tickFirstGroup(*online);
        ASSERT_TRUE(online->CrvTimeBox());
        ASSERT_TRUE(WaitFor([&] { return online->CrvTimeBox()->MessCnt() > 0; }, 5000));
        EXPECT_EQ(online->CrvTimeBox()->MessCnt(), 144);
        SettleWindows(50);
        SaveScreenshot(*w, QString::fromStdString("CurveHeadAt800_Record" + tag));
        ExpectCurveHeadClear(*online->CrvTimeBox(), "record view");
        ASSERT_TRUE(CloseWindow(*w));

        QTest::mouseClick(tile->lytOffline, Qt::LeftButton);
        auto* offline = dynamic_cast<TFormOffline*>(w->FFmxOfflineFrm);
        ASSERT_TRUE(offline);
        ASSERT_TRUE(WaitFor([&] { return !offline->Busy() && w->tbcMenu->isEnabled(); }, 10000));
        for (int round = 0; round < 4; ++round) {
            offline->TreeViewOpti->expandAll();
            SettleWindows(50);
        }
        TRecTreeViewItem* day = nullptr;
        for (QTreeWidgetItemIterator it(offline->TreeViewOpti); *it && !day; ++it)
            if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it); r && r->Tag == 10 && r->HelpKeyword.ends_with("-000.log"))
                day = r;
        ASSERT_TRUE(day) << "the day's file is not in the archive";
        offline->TreeViewOpti->scrollToItem(day);
        const QRect dayAt = offline->TreeViewOpti->visualItemRect(day);
        QTest::mouseClick(offline->TreeViewOpti->viewport(), Qt::LeftButton, {},
                          QPoint(std::min(dayAt.center().x(), offline->TreeViewOpti->viewport()->width() - 10), dayAt.center().y()));
        ASSERT_TRUE(WaitFor([&] { return offline->tvSelect->topLevelItemCount() > 0; }, 20000));
        tickFirstGroup(*offline);
        ASSERT_TRUE(offline->CrvTimeBox());
        ASSERT_TRUE(WaitFor([&] { return offline->CrvTimeBox()->MessCnt() > 0; }, 5000));
        EXPECT_EQ(offline->CrvTimeBox()->MessCnt(), 144);
        SettleWindows(50);
        SaveScreenshot(*w, QString::fromStdString("CurveHeadAt800_Archive" + tag));
        ExpectCurveHeadClear(*offline->CrvTimeBox(), "archive");
        ASSERT_TRUE(CloseWindow(*w));

        w.reset();
        QApplication::setFont(systemFont);
    }
}

// The record readout of the demo device, clicked through as a user would: the record list, the
// side menu's "download all", the event list and its "download all"; every file lies byte for
// byte in the station's data folder.
TEST_F(Hosting, TheRecordReadoutFetchesEveryFileOfTheDemoDeviceIntoTheStationsDataFolder)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
    // The shipped dictionary, as the program has it: the curves get their names and units.
    fs::create_directories(tmp.dir / "prog/INI");
    fs::copy_file(fs::path(MV_BUILD_ROOT) / "INI/MappingDB.db", tmp.dir / "prog/INI/MappingDB.db");
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
    auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
    ASSERT_TRUE(online);
    ASSERT_TRUE(WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000)) << HostingLogText(*w);
    ASSERT_EQ(w->FPopList.size(), 5u);
    EXPECT_EQ(online->OnOfflineEinstellungen().LytWth, 300);
    // Nothing to import before a list is open.
    EXPECT_FALSE(online->actDownloadAllRecorder->isVisible());
    EXPECT_TRUE(w->FPopList[0]->isVisible()) << "the side menu keeps its place";
    EXPECT_FALSE(w->FPopList[0]->isEnabled());

    auto clickItem = [&](QTreeWidgetItem* item) {
        const QPoint p = online->TreeViewOpti->visualItemRect(item).center();
        QTest::mouseClick(online->TreeViewOpti->viewport(), Qt::LeftButton, {}, p);
    };
    auto sideMenuButton = [&](const QString& caption) -> QPushButton* {
        for (TZelPopupMenu* m : w->FPopList)
            for (QPushButton* b : m->Buttons())
                if (b->text() == caption) {
                    if (!m->IsExpanded()) QTest::mouseClick(m, Qt::LeftButton);
                    return b;
                }
        return nullptr;
    };
    auto downloadAll = [&](TTreeViewItem* root, const QString& caption) {
        clickItem(root);
        ASSERT_TRUE(WaitFor([&] { return root->childCount() > 0 && !online->AniIndi->isEnabled(); }, 10000));
        QPushButton* b = sideMenuButton(caption);
        ASSERT_TRUE(b) << caption.toStdString();
        EXPECT_TRUE(w->FPopList[0]->isVisible());
        EXPECT_TRUE(w->FPopList[0]->isEnabled());
        EXPECT_TRUE(SaveScreenshot(*w, root == online->FRecTreeView ? "HostedOnline_records" : "HostedOnline_events"));
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !online->DownloadRunning(); }, 20000));
        // The list asked for after the last file has come and the busy ring is gone.
        ASSERT_TRUE(WaitFor([&] { return !online->AniIndi->isEnabled() && !w->lyt1->isVisible(); }, 10000));
    };
    // The tile page gave way to the record view: nothing of the tiles shows through.
    EXPECT_EQ(StalePixels(*w, "HostedOnline_opened"), 0);
    downloadAll(online->FRecTreeView, QStringLiteral("Alle Rekorder Herunterladen"));
    // Every class open: rows moved down, none left behind.
    for (int i = 0; i < online->FRecTreeView->childCount(); ++i) online->FRecTreeView->child(i)->setExpanded(true);
    // A class opened for the first time asks the device for its files: the moving busy ring never
    // stands still long enough to compare.
    ASSERT_TRUE(WaitFor([&] { return !online->AniIndi->isEnabled() && !w->lyt1->isVisible(); }, 10000));
    EXPECT_EQ(StalePixels(*w, "HostedOnline_expanded"), 0);
    downloadAll(online->FEvtTreeView, QStringLiteral("Alle Events Herunterladen"));
    // The busy ring gone, the side menu closed and faded out: the screen is the window as it is.
    for (TZelPopupMenu* m : w->FPopList)
        if (m->IsExpanded()) QTest::mouseClick(m, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
        for (TZelPopupMenu* m : w->FPopList)
            if (m->Callout()->isVisible()) return false;
        return !w->lyt1->isVisible();
    }, 5000));
    EXPECT_EQ(StalePixels(*w, "HostedOnline_downloaded"), 0);

    const fs::path station = fs::path(w->FDataDir) / "21001234";
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp.dir / "device")) {
        // The demo's parameter set lies beside the records.
        if (!e.is_regular_file() || e.path().filename() == "setup.xml") continue;
        ++files;
        const fs::path rel = e.path().lexically_relative(tmp.dir / "device");
        const fs::path local = station / (*rel.begin() == "Recorder" ? "Recorder" : "Event") / rel.filename();
        EXPECT_EQ(Slurp(local), Slurp(e.path())) << rel;
    }
    EXPECT_GE(files, 13);

    // A downloaded record opens as curves of what the user ticks.
    TRecTreeViewItem* tenMin = nullptr;
    for (QTreeWidgetItemIterator it(online->TreeViewOpti); *it; ++it)
        if (auto* r = dynamic_cast<TRecTreeViewItem*>(*it); !tenMin && r && r->HelpKeyword.find("/10min-") != std::string::npos)
            tenMin = r;
    ASSERT_TRUE(tenMin);
    // The lists show a file's start at the records' own local time (their zone is UTC+1, and the
    // simulator's identity says so): 1700000000 is 22:13:20 UTC, an event at 1700003600 23:13:20 UTC.
    EXPECT_NE(FromQ(tenMin->text(0)).find("23:13:20"), std::string::npos) << FromQ(tenMin->text(0));
    bool eventSeen = false;
    for (int i = 0; i < online->FEvtTreeView->childCount(); ++i)
        if (auto* e = dynamic_cast<TRecTreeViewItem*>(online->FEvtTreeView->child(i));
            e && e->HelpKeyword.find("-1700003600-") != std::string::npos) {
            eventSeen = true;
            EXPECT_NE(FromQ(e->text(0)).find("00:13:20"), std::string::npos) << FromQ(e->text(0));
        }
    EXPECT_TRUE(eventSeen);
    online->TreeViewOpti->scrollToItem(tenMin);
    clickItem(tenMin);
    ASSERT_TRUE(WaitFor([&] { return online->tvSelect->topLevelItemCount() > 0; }, 10000)) << HostingLogText(*w);
    QTreeWidgetItem* group = online->tvSelect->topLevelItem(0);
    group->setExpanded(true);
    ASSERT_GT(group->childCount(), 0);
    online->TVIClickSelect(group->child(0));
    ASSERT_TRUE(online->CrvTimeBox());
    EXPECT_EQ(online->CrvTimeBox()->CrvNum(), 1);
    EXPECT_EQ(online->RecCount(), 144u);
    EXPECT_TRUE(SaveScreenshot(*w, "HostedOnline_curves"));

    // The view's layout goes back into the settings file when the window closes.
    online->SetSettings(TFrmOnOfflineSettings{250, 1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(CloseWindow(*w));
    EXPECT_EQ(w->GetOnOfflineSettings().LytWth, 250);
}

// A record view just opened has listed nothing: "all records", "all events" and deleting all of
// them act on what the device holds now. The root's tick shows the entries without a list; the
// download fetches every file the device lists, and deleting all names each of them first.
TEST_F(Hosting, TheActionsOnAllFilesOfAFreshRecordViewTakeWhatTheDeviceListsNow)
{
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    const auto deviceFiles = [&](const char* sub) {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(tmp.dir / "device" / sub)) n += e.is_regular_file();
        return n;
    };
    const int records = deviceFiles("Recorder"), events = deviceFiles("Event");
    ASSERT_GE(records, 10);
    ASSERT_GE(events, 3);
    const auto open = [&]() -> TFormOnline* {
        QTest::mouseClick(w->FStatList.at(0)->lytImport, Qt::LeftButton);
        auto* online = dynamic_cast<TFormOnline*>(w->FFmxOnlineFrm);
        if (!online || !WaitFor([&] { return online->FRecTreeView && w->tbcMenu->isEnabled(); }, 10000)) return nullptr;
        return online;
    };
    TFormOnline* online = open();
    ASSERT_TRUE(online) << HostingLogText(*w);
    // The root's tick, as a user ticks it: its entries show, nothing is listed.
    auto tick = [&](QTreeWidgetItem* root) {
        const QRect r = online->TreeViewOpti->visualItemRect(root);
        const QPoint box(r.left() + 8, r.center().y());
        QTest::mousePress(online->TreeViewOpti->viewport(), Qt::LeftButton, {}, box);
        QTest::mouseRelease(online->TreeViewOpti->viewport(), Qt::LeftButton, {}, box);
    };
    auto sideMenuButton = [&](const QString& caption) -> QPushButton* {
        for (TZelPopupMenu* m : w->FPopList)
            for (QPushButton* b : m->Buttons())
                if (b->text() == caption) {
                    if (!m->IsExpanded()) QTest::mouseClick(m, Qt::LeftButton);
                    return b;
                }
        return nullptr;
    };
    const auto downloadAll = [&](TTreeViewItem* root, const QString& caption, int files) {
        tick(root);
        EXPECT_EQ(root->childCount(), 0) << "nothing listed yet";
        QPushButton* b = sideMenuButton(caption);
        ASSERT_TRUE(b) << caption.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !online->DownloadRunning() && !online->AniIndi->isEnabled(); }, 20000))
            << HostingLogText(*w);
        EXPECT_EQ(FromQ(online->txtDLResult->text()), fmt::format("{} Dateien heruntergeladen", files));
        EXPECT_GT(root->childCount(), 0);
    };
    downloadAll(online->FRecTreeView, QStringLiteral("Alle Rekorder Herunterladen"), records);
    EXPECT_TRUE(SaveScreenshot(*w, "HostedOnline_freshDownloadAll"));
    downloadAll(online->FEvtTreeView, QStringLiteral("Alle Events Herunterladen"), events);
    const fs::path station = fs::path(w->FDataDir) / "21001234";
    for (const auto& e : fs::recursive_directory_iterator(tmp.dir / "device")) {
        if (!e.is_regular_file() || e.path().filename() == "setup.xml") continue;
        const fs::path rel = e.path().lexically_relative(tmp.dir / "device");
        EXPECT_TRUE(Slurp(station / (*rel.begin() == "Recorder" ? "Recorder" : "Event") / rel.filename()) ==
                    Slurp(e.path()))
            << rel;
    }

    // Deleting all records of a view opened afresh names every file the device lists; "Nein"
    // keeps them all.
    ASSERT_TRUE(CloseWindow(*w));
    online = open();
    ASSERT_TRUE(online) << HostingLogText(*w);
    tick(online->FRecTreeView);
    QPushButton* del = sideMenuButton(QStringLiteral("Alle Rekorder Löschen"));
    ASSERT_TRUE(del);
    QTest::mouseClick(del, Qt::LeftButton);
    QMessageBox* asked = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) asked = b;
        return asked != nullptr;
    }, 10000)) << "deleted without a question";
    const std::string text = FromQ(asked->text());
    EXPECT_NE(text.find(fmt::format("Diese {} Dateien werden", records)), std::string::npos) << text;
    EXPECT_TRUE(SaveScreenshot(*asked, "HostedOnline_freshDeleteAll"));
    for (QAbstractButton* k : asked->buttons())
        if (k->text() == QStringLiteral("Nein")) k->click();
    SettleWindows(200);
    EXPECT_EQ(deviceFiles("Recorder"), records);
    ASSERT_TRUE(CloseWindow(*w));
}

// A parameter set the device cannot give (the simulator has none): the window has no buttons of
// its own to show, so the tab bar keeps "Home", the status bar stays at the window's foot, and Esc
// leads back to the tiles as well; once a set is shown the window's own buttons take over. A
// device that never answers: Esc ends the wait at once, back at the tiles, without a message.
TEST_F(Hosting, AParameterWindowWithoutItsSetAndASilentDeviceLeadBackToTheTiles)
{
    const uint16_t port = StartSim();
    auto w = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(port)));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    TStation* tile = w->FStatList.at(0);
    const auto readFails = [&] {
        TMessageBoxWatch boxes;
        QTest::mouseClick(tile->lytPara, Qt::LeftButton);
        auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
        EXPECT_TRUE(para);
        EXPECT_TRUE(WaitFor([&] { return !boxes.Texts.empty() && w->Fworkcount == 0 && w->tbcMenu->isEnabled(); }, 10000))
            << HostingLogText(*w);
        SettleWindows(100);
        EXPECT_EQ(boxes.Texts.size(), 1u);
        if (!boxes.Texts.empty()) {
            EXPECT_NE(boxes.Texts[0].find("setup.xml fehlt"), std::string::npos) << boxes.Texts[0];
        }
        return para;
    };
    for (const char* way : {"Home", "Esc"}) {
        SCOPED_TRACE(way);
        TFormPara* para = readFails();
        ASSERT_TRUE(para);
        EXPECT_FALSE(para->PanelBack->isVisible());
        EXPECT_TRUE(w->tbcMenu->isVisible());
        EXPECT_EQ(w->tbcMenu->currentWidget(), w->tbtmPara);
        EXPECT_TRUE(w->btnParaClose->isVisible() && w->btnParaClose->isEnabled());
        // the status bar at the foot, not across the middle
        const QRect bar(para->StatBar->mapTo(w.get(), QPoint(0, 0)), para->StatBar->size());
        EXPECT_GE(bar.bottom(), w->height() - 40) << bar.bottom() << " of " << w->height();
        if (std::string(way) == "Home") {
            EXPECT_TRUE(SaveScreenshot(*w, "ParaReadFailed_HomeShown"));
            QTest::mouseClick(w->btnParaClose, Qt::LeftButton);
        } else {
            auto* esc = w->findChild<QShortcut*>(QStringLiteral("EscBack"));
            ASSERT_TRUE(esc && esc->isEnabled());
            // the box closed, the main window is the active one again (as a desktop makes it)
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
            QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        }
        ASSERT_TRUE(WaitFor([&] { return !w->FActiveForm && w->ScrollBox1->isVisible(); }, 10000)) << HostingLogText(*w);
        EXPECT_TRUE(w->tbcMenu->isVisible());
    }
    EXPECT_TRUE(SaveScreenshot(*w, "ParaReadFailed_BackAtTheTiles"));
    // Esc is the window's own again at the tiles.
    EXPECT_FALSE(w->findChild<QShortcut*>(QStringLiteral("EscBack"))->isEnabled());
    EXPECT_TRUE(w->ScrollBox1->isVisible());

    // With its set shown the window's own buttons ("Schließen") take the tab bar's place.
    std::string why;
    ASSERT_TRUE(devsim::WriteDemoFiles((tmp.dir / "device").string(), why)) << why;
    QTest::mouseClick(tile->lytPara, Qt::LeftButton);
    auto* para = dynamic_cast<TFormPara*>(w->FFmxParaFrm);
    ASSERT_TRUE(para);
    ASSERT_TRUE(WaitFor([&] { return !para->Fxf().Empty() && para->PanelBack->isVisible(); }, 15000)) << HostingLogText(*w);
    EXPECT_FALSE(w->tbcMenu->isVisible());
    EXPECT_TRUE(para->btnClose->isVisible());
    ASSERT_TRUE(CloseWindow(*w));

    // A device that takes the connection and never answers.
    THostilePeer silent({"silent"});
    ASSERT_NE(silent.Port(), 0);
    w.reset();
    auto w2 = Start(tmp, Station("21001234", "127.0.0.1", std::to_string(silent.Port())));
    w2->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w2.get()));
    w2->FSessionDeadlineMs = 60000;
    TMessageBoxWatch boxes;
    QTest::mouseClick(w2->FStatList.at(0)->lytPara, Qt::LeftButton);
    QTimer* deadline = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        deadline = w2->findChild<QTimer*>(QStringLiteral("SessionWait"));
        return deadline && deadline->isActive();
    }, 5000));
    SettleWindows(100);
    EXPECT_TRUE(SaveScreenshot(*w2, "SilentDevice_WaitEscapable"));
    QElapsedTimer took;
    took.start();
    QTest::keyClick(w2->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !w2->FActiveForm && w2->ScrollBox1->isVisible(); }, 10000)) << HostingLogText(*w2);
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_FALSE(deadline->isActive());
    SettleWindows(100);
    EXPECT_TRUE(boxes.Texts.empty()) << fmt::format("{}", fmt::join(boxes.Texts, " | "));
    EXPECT_EQ(w2->Fworkcount.load(), 0);
    EXPECT_FALSE(w2->lyt1->isVisible());
    EXPECT_TRUE(w2->tbcMenu->isVisible() && w2->tbcMenu->isEnabled());
}
