// Opening the device windows: the entry points of the tile buttons and the service actions, the
// web page window of a Veltris device, and the direct modes the command line asks for.
#include "CredStore.h"
#include "FrmMain.h"
#include "LiteImages.h"
#include "LiteVeltParaLib.h"
#include "MvCodec.h"
#include "MvMessageDlg.h"
#include "MvNovaStructEnums.h"
#include "MvQtText.h"
#include "MvSysInfo.h"
#include "MvUiMisc.h"
#include "FrmCalib.h"
#include "FrmStatus.h"
#include "NovaComplete.h"
#include "NovaOffline.h"
#include "NovaOnline.h"
#include "NovaPara.h"
#include "NovaVisu.h"
#include "SammlerMenu.h"
#include "SammlerUi.h"
#include "FrmWizard.h"
#include "SSHInitRules.h"
#include "frmSSHUserPass.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <typeinfo>

namespace mv {

// ---------------------------------------------------------------------------------------------
// Entry points

namespace {

// A report button shows its action's caption: a bare picture, greyed while the report does not
// apply, told the user nothing. Under a smaller picture, so the bar still fits an 800 px window.
void HostBindReportButtons(std::initializer_list<std::pair<QToolButton*, QAction*>> buttons)
{
    // The pairs are copies of plain pointers, so binding by value still changes the real buttons
    // and actions.
    for (auto [button, action] : buttons) {
        action->setIcon(MenuImage(25));
        // From here on the button mirrors the action: caption, picture, tool tip and enabled state
        // follow it, and a click triggers it, so no connection of its own is needed.
        button->setDefaultAction(action);
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
}

} // namespace

TFormBasic* TFrmMain::NewBaseWindow() { return new TFormBasic(this, Loop()); }

// Runs the work at once on the caller's stack, which is why the lambdas passed in may capture
// their arguments by reference. Anything they throw ends in OnConnectException and does not travel
// on into Qt's event handling, from which the click handlers are called.
void TFrmMain::OpenDeviceWindow(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        OnConnectException(e.what());
    } catch (...) {
        // What is not derived from std::exception has no text to show, hence the fixed one.
        OnConnectException("unknown exception");
    }
}

// The sender is null in direct mode; otherwise a refresh passes the active tile's lytPara. The
// settings and callbacks are given before SetActiveTab, so the form already has them when it
// becomes the active one.
void TFrmMain::ParaClick(QObject* sender)
{
    OpenDeviceWindow([&] {
        LogFromLibrary(nullptr, "Main: Create Para");
        auto* para = new TFormPara(this, Loop());
        FFmxParaFrm = para;
        // The callbacks hold a weak pointer to the cell with the main window's address instead of
        // `this`. Both tests are needed in each: lock() fails once the cell is freed, and `*a` is
        // null once the cell has been cleared. The other windows below use the same pattern.
        std::weak_ptr<TFrmMain*> alive = FAlive;
        para->SetSettings(FXML.GetParaSettings());
        para->FWriteSettings = [alive](TSender s, const TFrmParaSettings& e) {
            if (auto a = alive.lock(); a && *a) (*a)->SaveParaSettings(s, e);
        };
        para->FClose = [alive](TSender) {
            if (auto a = alive.lock(); a && *a) (*a)->actCloseFrameExecute();
        };
        // Leads to actRefreshParaExecute, which closes this very form and later creates a new one
        // through ParaClick.
        para->ReloadPara = [alive](TSender) {
            if (auto a = alive.lock(); a && *a) (*a)->actRefreshParaExecute();
        };
        para->FMenuButtonResize = [alive](TSender s) {
            if (auto a = alive.lock(); a && *a) (*a)->ArrangePopupMenus(s);
        };
        para->SetNewVisibility(FVisibility);
        SetActiveTab(sender, para, tbtmPara, true, 604);
        // The file is asked for only outside direct mode, for an offline tile, and when
        // SetActiveTab really left this form as the active one.
        if (!FCmd.FDirectMode && FActivePanel && FActivePanel->IsOffline() && FActiveForm == para) {
            // An offline station has no device: its parameters come from a file.
            para->SetisFirstStart(false);
            const QString file = QFileDialog::getOpenFileName(this, QString(), ToQ(ShownTemplateFolder()));
            // A cancelled dialog returns an empty name; the window is then closed again, since an
            // offline station has nothing else to fill it with.
            if (file.isEmpty())
                actCloseFrameExecute();
            else
                para->ParaToTable(FromQ(file));
        }
    });
}

std::string TFrmMain::ShownTemplateFolder() const
{
    std::error_code ec;
    // With the error code the test does not throw for a missing or unreadable folder; it reads as
    // false and the data folder is returned instead.
    return std::filesystem::is_directory(std::filesystem::u8path(FTemplateFolder), ec) ? FTemplateFolder : FDataDir;
}

void TFrmMain::StreamClick(QObject* sender)
{
    OpenDeviceWindow([&] {
        LogFromLibrary(nullptr, "Main: Create Visu");
        auto* visu = new TFormVisu(this, Loop());
        FFmxVisu = visu;
        SetActiveTab(sender, visu, tbtmVisu, true, 605);
        // SetActiveTab need not end with this form active. The steps below bind tab buttons to the
        // form's actions, so they run only when it is.
        if (FActiveForm != visu) return;
        visu->actMenuBack->setIcon(MenuImage(6));
        btnVisuBack->setDefaultAction(visu->actMenuBack);
        visu->SetDevImage(NamedImage(QStringLiteral("deviceimg")));
    });
}

// Here the tab is activated first; the buttons, side menus, settings and callbacks follow, and
// HideActions comes last, when the menus already hold the actions. OfflineClick does the settings
// and HideActions before its tab.
void TFrmMain::OnlineClick(QObject* sender)
{
    OpenDeviceWindow([&] {
        LogFromLibrary(nullptr, "Main: Create Online");
        auto* online = new TFormOnline(this, Loop());
        FFmxOnlineFrm = online;
        SetActiveTab(sender, online, tbtmOnline, true, 605);
        if (FActiveForm != online) return;
        HostBindReportButtons({{btnOnlineReport, online->actReport}, {btnOnlineRCMReport, online->actRCMReport}});
        AddSideMenu(tbtmOnline, QStringLiteral("Import"), 0, 0,
                    {online->actDownLoadClsRecorder, online->actDownloadSelectedRec, online->actDownloadAllRecorder,
                     online->actDownloadSelectedEvt, online->actDownLoadAllEvent},
                    true);
        AddSideMenu(tbtmOnline, QString::fromUtf8("Löschen"), 1, 607,
                    {online->actDelEvent, online->actDelAllEvent, online->actDelRecorder, online->ActDelSelectedRecorder,
                     online->actDelAllClsRecorder, online->actDelAllRecorder, online->actDelSelectedEvt},
                    true);
        AddSideMenu(tbtmOnline, QStringLiteral("Grafik"), 2, 60801,
                    {online->ActStack, online->ActCopyImage, online->actPrintImage, online->ActCopyData}, true);
        AddSideMenu(tbtmOnline, QStringLiteral("Strom"), 19, 60804,
                    {online->ActRepHrmsStrom, online->actRepIntHrmsStrom, online->ActRepFrqBndStrom}, true);
        AddSideMenu(tbtmOnline, QStringLiteral("Spannung"), 19, 60803,
                    {online->ActRepHrmsSpannung, online->ActRepIntHrmsSpannung, online->ActRepFrqBndSpannung}, true);
        std::weak_ptr<TFrmMain*> alive = FAlive;
        online->SetMenuButtonResize([alive](TSender s) {
            if (auto a = alive.lock(); a && *a) (*a)->ArrangePopupMenus(s);
        });
        // The online and offline windows share one settings record: both read it with
        // GetOnOfflineSettings and write it with SaveOnOfflineSettings, so a change to its fields
        // concerns both.
        online->SetSettings(GetOnOfflineSettings());
        online->SetWriteSettings([alive](TSender s, const TFrmOnOfflineSettings& e) {
            if (auto a = alive.lock(); a && *a) (*a)->SaveOnOfflineSettings(s, e);
        });
        online->HideActions();
    });
}

void TFrmMain::OfflineClick(QObject* sender)
{
    OpenDeviceWindow([&] {
        // Set ahead of SetActiveTab because the station number is read from FActivePanel a few
        // lines below.
        SetActivePanel(sender);
        LogFromLibrary(nullptr, "Main: Create Offline");
        auto* offline = new TFormOffline(this, Loop());
        FFmxOfflineFrm = offline;
        // The station of the tile opens after the scan; the direct mode opens none.
        if (!FCmd.FDirectMode && FActivePanel) offline->SetSelectedStation(FActivePanel->FSN);
        std::weak_ptr<TFrmMain*> alive = FAlive;
        offline->SetSettings(GetOnOfflineSettings());
        offline->SetWriteSettings([alive](TSender s, const TFrmOnOfflineSettings& e) {
            if (auto a = alive.lock(); a && *a) (*a)->SaveOnOfflineSettings(s, e);
        });
        offline->SetMenuButtonResize([alive](TSender s) {
            if (auto a = alive.lock(); a && *a) (*a)->ArrangePopupMenus(s);
        });
        offline->HideActions();
        SetActiveTab(sender, offline, tbtmOffline, false, 608);
        // Only the tab's buttons and side menus depend on this test; the station, settings and
        // callbacks were given to the form above.
        if (FActiveForm != offline) return;
        HostBindReportButtons({{btnOfflineReport, offline->actReport}, {btnOfflineRCMReport, offline->actRCMReport}});
        AddSideMenu(tbtmOffline, QStringLiteral("Import"), 0, 0, {offline->actImportFromSD, offline->actOfflineExport},
                    true);
        AddSideMenu(tbtmOffline, QString::fromUtf8("Löschen"), 1, 607,
                    {offline->actDelOfflineRekorder, offline->actDelOfflineEvent, offline->actDelClass,
                     offline->actDelOfflineAllFiles, offline->ActDeleteSelected},
                    true);
        AddSideMenu(tbtmOffline, QStringLiteral("Grafik"), 2, 60801,
                    {offline->ActStack, offline->ActCopyImage, offline->actPrintImage, offline->ActCopyData}, true);
    });
}

void TFrmMain::MIOldStyleClick(QObject* sender)
{
    OpenDeviceWindow([&] {
        FFmxCompletelineFrm = new TFormComplete(this, Loop());
        SetActiveTab(sender, FFmxCompletelineFrm, tbtmComplete, true, 0);
    });
}

// Shows the device's page inside the main window instead of in a tab: the hooks in FVeltPara
// create a window, its content is moved into RectBack, and then browsing starts. CloseVeltPara
// undoes all of it.
void TFrmMain::ParaVeltClick(QObject* sender)
{
    SetActivePanel(sender);
    TStation* t = FActivePanel;
    // Nothing happens without a tile, while a device form is active, or while a page is already
    // open, so there is at most one page at a time.
    if (!t || FActiveForm || FVeltparaFrm) return;
    if (!FVeltPara.Create || !FVeltPara.StartBrowse) {
        LogFromLibrary(nullptr, "Main: Veltris web page not available");
        ShowInfoText("Die Webseite des Gerätes kann in dieser Programmversion nicht angezeigt werden.");
        return;
    }
    bool badPin = false;
    const std::string pin = TLiteSettings::StationHttpsPin(t->FXMLNode, badPin);
    if (badPin) LogFromLibrary(nullptr, fmt::sprintf("Main: HTTPS fingerprint of %d is no SHA-256 value", t->FSN));
    LogFromLibrary(nullptr, "Main: Create VeltPara");
    QWidget* form = FVeltPara.Create(pin);
    if (!form) {
        // The reason goes to the log only; the user gets the same text as for missing hooks.
        // Reason itself may be unset and is tested before the call.
        LogFromLibrary(nullptr, "Main: Veltris web page not available: " + (FVeltPara.Reason ? FVeltPara.Reason() : ""));
        ShowInfoText("Die Webseite des Gerätes kann in dieser Programmversion nicht angezeigt werden.");
        return;
    }
    // This pointer also marks the page as open: the test above and CloseVeltPara both go by it.
    FVeltparaFrm = form;
    tbcMenu->hide();
    ScrollBox1->hide();
    // The window's content moves into the main window; the window itself stays hidden.
    RectBack->setUpdatesEnabled(false);
    FVeltParaContent.clear();
    // Each pass takes the first direct child still in the form, and moving it away makes the next
    // one first. With three children, passes 0 to 2 move them and pass 3 finds none and stops. The
    // limit ends the loop should a child stay where it is.
    for (int i = 0; i < 1000; ++i) {
        // Only direct children are moved; deeper widgets go along with their parents.
        auto* child = form->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (!child) break;
        // Kept as a QPointer, which turns null when the widget is destroyed, so CloseVeltPara
        // cannot free a widget that the form has already freed.
        FVeltParaContent.emplace_back(child);
        SetNewParent(RectBack, child);
        // The cast relies on RectBack having a QVBoxLayout; another kind of layout there would
        // break this line.
        static_cast<QVBoxLayout*>(RectBack->layout())->addWidget(child, 1);
    }
    RectBack->setUpdatesEnabled(true);
    FVeltPara.StartBrowse(form, t->FIP, FCmd.FVeltrisStr, t->FParaPort, t->FUseHttps);
}

TFrmMain::TVeltParaHooks TFrmMain::VeltParaLibHooks(const std::string& libraryPath)
{
    // The three hooks share one library object, which lives as long as any copy of them. Reason
    // therefore speaks of the same object whose Create failed. The order in the braces must match
    // the order of the members of TVeltParaHooks.
    auto lib = std::make_shared<TVeltParaLib>(libraryPath);
    return {[lib](const std::string& pin) { return lib->Create(pin); },
            [lib](QWidget* w, const std::string& ip, const std::string& sub, uint16_t port, bool https) {
                lib->StartBrowse(w, ip, sub, port, https);
            },
            [lib] { return lib->Reason(); }};
}

void TFrmMain::CloseVeltPara()
{
    if (!FVeltparaFrm) return;
    LogFromLibrary(nullptr, "Main: Close VeltPara");
    // The window frees what it owns first; what it left is freed after it.
    delete FVeltparaFrm;
    FVeltparaFrm = nullptr;
    // Entries the form has already freed are null by now, and deleting null does nothing.
    for (QPointer<QWidget>& w : FVeltParaContent) delete w.data();
    FVeltParaContent.clear();
    // Reverses the hiding in ParaVeltClick and returns to the tab of the tiles.
    ScrollBox1->show();
    tbcMenu->show();
    tbcMenu->setCurrentWidget(tbtmMain);
}

void TFrmMain::actShowCalibExecute(QObject* sender)
{
    OpenDeviceWindow([&] {
        auto* calib = new TFrmCalib(this, Loop());
        FFmxCalib = calib;
        calib->SetSoftware("MorvaneLite " + FVersion);
        std::weak_ptr<TFrmMain*> alive = FAlive;
        // The form calls this from its own code, so the close is posted and runs after that code
        // has returned. The main window may go between posting and running, hence the second check
        // inside.
        calib->CloseCalib = [alive] {
            if (auto a = alive.lock(); a && *a) (*a)->Loop()->Post([alive] {
                if (auto b = alive.lock(); b && *b) (*b)->actCloseFrameExecute();
            });
        };
        SetActiveTab(sender, calib, tbtmLUA, true, 7);
    });
}

void TFrmMain::actStatusExecute(QObject* sender)
{
    OpenDeviceWindow([&] {
        auto* status = new TfrmStatus(this, Loop());
        FFmxStatus = status;
        status->SetRefreshButton(btnRefreshOnlineDiag);
        // Disabled while the window opens; the form was given the button just above, and the
        // destroyed handler below enables it again.
        btnRefreshOnlineDiag->setEnabled(false);
        // The tab's buttons act on this window while it lives and are disabled again after it.
        // Secure Logfile is the window's action: shown only where the firmware keeps a secure log.
        connect(btnSecureLog, &QToolButton::clicked, status, [status] { status->actSecureLog->trigger(); });
        connect(status->actSecureLog, &QAction::visibleChanged, status,
                [this, status] { btnSecureLog->setVisible(status->actSecureLog->isVisible()); });
        for (QToolButton* b : {btnStatusLog, btnStatusTestCert, btnSecureLog}) {
            b->setEnabled(true);
            b->setToolTip({});
        }
        connect(btnStatusLog, &QToolButton::clicked, status, [this, status] { status->GetLog(btnStatusLog); });
        connect(btnStatusTestCert, &QToolButton::clicked, status, [status] { status->GetTestCert(); });
        connect(btnRefreshOnlineDiag, &QToolButton::clicked, status, [status] { status->refreshView(); });
        std::weak_ptr<TFrmMain*> alive = FAlive;
        // The context is the main window, as the form is already being destroyed when this runs.
        // The handler therefore touches only the main window's buttons and never the form.
        connect(status, &QObject::destroyed, this, [alive] {
            auto a = alive.lock();
            if (!a || !*a) return;
            TFrmMain* self = *a;
            for (QToolButton* b : {self->btnStatusLog, self->btnStatusTestCert, self->btnSecureLog}) {
                b->setEnabled(false);
                b->setToolTip(QString::fromUtf8(SNotBuiltYet));
            }
            self->btnRefreshOnlineDiag->setEnabled(true);
            // The last device may have hidden the button; without a window it is shown again,
            // disabled.
            self->btnSecureLog->setVisible(true);
        });
        SetActiveTab(sender, status, tbtmLUA, true, 7);
    });
}

// Reloads the parameters by closing the window and opening a new one: the close is started here,
// its completion calls FAfterShutDownComplete, and a postponed step then calls ParaClick.
void TFrmMain::actRefreshParaExecute()
{
    FShutdown = false;
    FCmd.FDirectKind = dkparaRefresh;
    std::weak_ptr<TFrmMain*> alive = FAlive;
    // Set before the close is started, so that a close completing at once already finds it.
    FAfterShutDownComplete = [this, alive] {
        QCoreApplication::processEvents();
        LogFromLibrary(nullptr, "Main: Para Refresh");
        Loop()->Postpone([alive] {
            auto a = alive.lock();
            if (!a || !*a) return;
            TFrmMain* self = *a;
            // Cleared in the postponed step because doing it inside the handler could destroy the
            // closure while it is still running. Once cleared, a later ordinary close does not
            // open the parameters again.
            self->FAfterShutDownComplete = nullptr;
            self->FCmd.FDirectKind = dkpara;
            self->LogFromLibrary(nullptr, "Main: Para Refresh2");
            // Outside direct mode the active tile's own control is passed, as if it had been
            // clicked; in direct mode null, as in OpenDirectWindow.
            QObject* sender = (!self->FCmd.FDirectMode && self->FActivePanel) ? self->FActivePanel->lytPara : nullptr;
            self->ParaClick(sender);
        }, 100);
    };
    actCloseFrameExecute();
}

// FormCreate calls this as its last step. The windows are opened by the same methods as from the
// tiles, with a null sender because no tile was clicked.
void TFrmMain::OpenDirectWindow()
{
    switch (FCmd.FDirectKind) {
    case dkpara: ParaClick(nullptr); break;
    case dkvisu: StreamClick(nullptr); break;
    case dkdata: OnlineClick(nullptr); break;
    case dkoffline: OfflineClick(nullptr); break;
    case dkstatus: actStatusExecute(nullptr); break;
    case dkparaRefresh: break;  // the main window stays empty
    case dkflash: actUpdateFWExecute(nullptr); break;
    case dkmassflash: {
        // After the start-up, so that the window is up when the list fills.
        std::weak_ptr<TFrmMain*> alive = FAlive;
        Loop()->Post([alive] {
            if (auto a = alive.lock(); a && *a) (*a)->MassFlashStart();
        });
        break;
    }
    case dkUserSetup: actEdtUserExecute(); break;
    case dkInitSSH: {
        std::weak_ptr<TFrmMain*> alive = FAlive;
        // DirectInitSSH blocks in the wizard's exec() and ends by closing the main window, so it
        // starts from the event loop, after FormCreate has returned.
        QTimer::singleShot(0, this, [alive] {
            if (auto a = alive.lock(); a && *a) (*a)->DirectInitSSH();
        });
        break;
    }
    default:
        // The SSH commissioning comes with its own window.
        LogFromLibrary(nullptr, fmt::sprintf("Main: Direct kind %s has no window yet", GetDirectKindNam(FCmd.FDirectKind)));
        break;
    }
}

namespace mv_frmmainhost_detail {
// Stays -1 until DirectInitSSH stores the wizard's exit code, or 0 after an exception. It lies
// outside the main window, so it can still be read when the window is gone.
std::atomic<int> ProcessExit{-1};
} // namespace mv_frmmainhost_detail

int TFrmMain::ProcessExitCode() { return mv_frmmainhost_detail::ProcessExit; }

std::string TFrmMain::FirstLoginText()
{
    // The settings file may name it, else the build's.
    std::string fixedText = FXML.Root().child("FirstLoginText").text().as_string();
    if (fixedText.empty()) fixedText = FirstLoginTextOfBuild();
    return fixedText;
}

// The whole direct run: the main window is hidden, the wizard is filled from the command line and
// shown modally, its exit code is kept for ProcessExitCode, and the main window closes.
void TFrmMain::DirectInitSSH()
{
    hide();
    const std::string fixedText = FirstLoginText();
    auto* wizard = new TFormAddDevice(this, Loop());
    try {
        std::weak_ptr<TFrmMain*> alive = FAlive;
        wizard->SetOnLogCallBack([alive](TSender s, const std::string& t) {
            if (auto a = alive.lock(); a && *a) (*a)->LogFromLibrary(s, t);
        });
        wizard->SetFirstLoginText(fixedText);
        wizard->SetDataDir(FDataDir);
        wizard->SetTmpDir(FTmpDir);
        // Only lent: the main window keeps ownership. The pointer is null when FormCreate could
        // not load the dictionary.
        wizard->SetMessClass(FMessClass.get());
        wizard->SetIniDir(Finidir);
        wizard->SetIPVer(FCmd.FDirectIPver);
        wizard->Setip(FCmd.FDirectIP);
        wizard->Setport(std::to_string(FCmd.FDirectPort));
        wizard->SetIsDirect(true);
        wizard->Setfingerprint(FCmd.FDirectFingerPrint);
        // Without the text the wizard is never shown, yet its exit code is still read below and
        // the run ends in the usual way.
        if (fixedText.empty()) {
            LogFromLibrary(nullptr, "Main: SSHInit without the first-login text");
            ShowInfoText("Die Erstanmeldung des Gerätes kann nicht gebildet werden: "
                         "dieser Programmversion fehlt der Text der Erstanmeldung.");
        } else {
            wizard->InitUserPass(FCmd.FDirectSN);
            // The main window is hidden, so the wizard has to stay visible by itself.
            wizard->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            wizard->exec();
        }
        mv_frmmainhost_detail::ProcessExit = static_cast<int>(wizard->ReadExitCode());
    } catch (const std::exception& e) {
        LogFromLibrary(nullptr, std::string("Main: SSHInit ") + e.what());
        mv_frmmainhost_detail::ProcessExit = 0;
    }
    // Logging ends before the wizard is deleted and the window closes, although the wizard's log
    // callback can still reach LogFromLibrary until then.
    FRunLog.FLog = false;
    FRunLog.Close();
    // Stands after the try block so that the wizard is freed on both paths.
    delete wizard;
    close();
}

} // namespace mv
