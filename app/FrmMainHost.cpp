// Hosting the device windows in the main window: the entry points of the tile buttons and the
// direct modes, SetActiveTab with the SSH login, the callbacks a hosted window gets, the end of
// its connection attempt, the side menus of the tab bar and the main program's message box.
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

namespace {

const char* HostTrueFalse(bool b) { return b ? "True" : "False"; }

// The message of a connection that could not be made.
constexpr const char* SConnFailed = "Die Verbindung zu %s:%d konnte nicht hergestellt werden!";
// A device that took the connection and has not answered within the deadline.
constexpr const char* SNoAnswer = "Das Gerät %s antwortet nicht!";
constexpr const char* SAwaitDevice = "Warte auf Antwort des Geräts {} (höchstens {} s)";
constexpr const char* SMassNoAnswer = "Gerät antwortet nicht";
constexpr const char* SUserNotAnsi =
    "Der Benutzername \"%s\" enthält Zeichen, die das Gerät nicht kennt. Die Verbindung wird nicht aufgebaut.";

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

namespace {

// A report button shows its action's caption: a bare picture, greyed while the report does not
// apply, told the user nothing. Under a smaller picture, so the bar still fits an 800 px window.
void HostBindReportButtons(std::initializer_list<std::pair<QToolButton*, QAction*>> buttons)
{
    for (auto [button, action] : buttons) {
        action->setIcon(MenuImage(25));
        button->setDefaultAction(action);
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
}

} // namespace

TFormBasic* TFrmMain::NewBaseWindow() { return new TFormBasic(this, Loop()); }

void TFrmMain::OpenDeviceWindow(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        OnConnectException(e.what());
    } catch (...) {
        OnConnectException("unknown exception");
    }
}

void TFrmMain::ParaClick(QObject* sender)
{
    OpenDeviceWindow([&] {
        LogFromLibrary(nullptr, "Main: Create Para");
        auto* para = new TFormPara(this, Loop());
        FFmxParaFrm = para;
        std::weak_ptr<TFrmMain*> alive = FAlive;
        para->SetSettings(FXML.GetParaSettings());
        para->FWriteSettings = [alive](TSender s, const TFrmParaSettings& e) {
            if (auto a = alive.lock(); a && *a) (*a)->SaveParaSettings(s, e);
        };
        para->FClose = [alive](TSender) {
            if (auto a = alive.lock(); a && *a) (*a)->actCloseFrameExecute();
        };
        para->ReloadPara = [alive](TSender) {
            if (auto a = alive.lock(); a && *a) (*a)->actRefreshParaExecute();
        };
        para->FMenuButtonResize = [alive](TSender s) {
            if (auto a = alive.lock(); a && *a) (*a)->ArrangePopupMenus(s);
        };
        para->SetNewVisibility(FVisibility);
        SetActiveTab(sender, para, tbtmPara, true, 604);
        if (!FCmd.FDirectMode && FActivePanel && FActivePanel->IsOffline() && FActiveForm == para) {
            // An offline station has no device: its parameters come from a file.
            para->SetisFirstStart(false);
            const QString file = QFileDialog::getOpenFileName(this, QString(), ToQ(ShownTemplateFolder()));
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
    return std::filesystem::is_directory(std::filesystem::u8path(FTemplateFolder), ec) ? FTemplateFolder : FDataDir;
}

void TFrmMain::StreamClick(QObject* sender)
{
    OpenDeviceWindow([&] {
        LogFromLibrary(nullptr, "Main: Create Visu");
        auto* visu = new TFormVisu(this, Loop());
        FFmxVisu = visu;
        SetActiveTab(sender, visu, tbtmVisu, true, 605);
        if (FActiveForm != visu) return;
        visu->actMenuBack->setIcon(MenuImage(6));
        btnVisuBack->setDefaultAction(visu->actMenuBack);
        visu->SetDevImage(NamedImage(QStringLiteral("deviceimg")));
    });
}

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

void TFrmMain::ParaVeltClick(QObject* sender)
{
    SetActivePanel(sender);
    TStation* t = FActivePanel;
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
        LogFromLibrary(nullptr, "Main: Veltris web page not available: " + (FVeltPara.Reason ? FVeltPara.Reason() : ""));
        ShowInfoText("Die Webseite des Gerätes kann in dieser Programmversion nicht angezeigt werden.");
        return;
    }
    FVeltparaFrm = form;
    tbcMenu->hide();
    ScrollBox1->hide();
    // The window's content moves into the main window; the window itself stays hidden.
    RectBack->setUpdatesEnabled(false);
    FVeltParaContent.clear();
    for (int i = 0; i < 1000; ++i) {
        auto* child = form->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (!child) break;
        FVeltParaContent.emplace_back(child);
        SetNewParent(RectBack, child);
        static_cast<QVBoxLayout*>(RectBack->layout())->addWidget(child, 1);
    }
    RectBack->setUpdatesEnabled(true);
    FVeltPara.StartBrowse(form, t->FIP, FCmd.FVeltrisStr, t->FParaPort, t->FUseHttps);
}

TFrmMain::TVeltParaHooks TFrmMain::VeltParaLibHooks(const std::string& libraryPath)
{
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
    for (QPointer<QWidget>& w : FVeltParaContent) delete w.data();
    FVeltParaContent.clear();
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
        connect(status, &QObject::destroyed, this, [alive] {
            auto a = alive.lock();
            if (!a || !*a) return;
            TFrmMain* self = *a;
            for (QToolButton* b : {self->btnStatusLog, self->btnStatusTestCert, self->btnSecureLog}) {
                b->setEnabled(false);
                b->setToolTip(QString::fromUtf8(SNotBuiltYet));
            }
            self->btnRefreshOnlineDiag->setEnabled(true);
            self->btnSecureLog->setVisible(true);
        });
        SetActiveTab(sender, status, tbtmLUA, true, 7);
    });
}

void TFrmMain::actRefreshParaExecute()
{
    FShutdown = false;
    FCmd.FDirectKind = dkparaRefresh;
    std::weak_ptr<TFrmMain*> alive = FAlive;
    FAfterShutDownComplete = [this, alive] {
        QCoreApplication::processEvents();
        LogFromLibrary(nullptr, "Main: Para Refresh");
        Loop()->Postpone([alive] {
            auto a = alive.lock();
            if (!a || !*a) return;
            TFrmMain* self = *a;
            self->FAfterShutDownComplete = nullptr;
            self->FCmd.FDirectKind = dkpara;
            self->LogFromLibrary(nullptr, "Main: Para Refresh2");
            QObject* sender = (!self->FCmd.FDirectMode && self->FActivePanel) ? self->FActivePanel->lytPara : nullptr;
            self->ParaClick(sender);
        }, 100);
    };
    actCloseFrameExecute();
}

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
        wizard->SetMessClass(FMessClass.get());
        wizard->SetIniDir(Finidir);
        wizard->SetIPVer(FCmd.FDirectIPver);
        wizard->Setip(FCmd.FDirectIP);
        wizard->Setport(std::to_string(FCmd.FDirectPort));
        wizard->SetIsDirect(true);
        wizard->Setfingerprint(FCmd.FDirectFingerPrint);
        if (fixedText.empty()) {
            LogFromLibrary(nullptr, "Main: SSHInit without the first-login text");
            ShowInfoText("Die Erstanmeldung des Gerätes kann nicht gebildet werden: "
                         "dieser Programmversion fehlt der Text der Erstanmeldung.");
        } else {
            wizard->InitUserPass(FCmd.FDirectSN);
            wizard->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            wizard->exec();
        }
        mv_frmmainhost_detail::ProcessExit = static_cast<int>(wizard->ReadExitCode());
    } catch (const std::exception& e) {
        LogFromLibrary(nullptr, std::string("Main: SSHInit ") + e.what());
        mv_frmmainhost_detail::ProcessExit = 0;
    }
    FRunLog.FLog = false;
    FRunLog.Close();
    delete wizard;
    close();
}

// ---------------------------------------------------------------------------------------------
// Hosting

std::string TFrmMain::DeviceAddressText() const
{
    if (FCmd.FDirectMode) return fmt::sprintf("%s:%d", FCmd.FDirectIP, FCmd.FDirectPort);
    if (FActivePanel) return fmt::sprintf("%s:%d", FActivePanel->FIP, FActivePanel->FPort);
    return {};
}

void TFrmMain::SetActiveTab(QObject* sender, TFormBasic* form, QWidget* tab, bool doConnect, int32_t helpContext)
{
    // 1: the close request, the dialog counter and the connection-established procedure, bound to
    // the main window for as long as the window or a queued call holds them.
    std::weak_ptr<TFrmMain*> alive = FAlive;
    auto closeRequest = [alive] {
        if (auto a = alive.lock(); a && *a) (*a)->actCloseFrameExecute();
    };
    auto countDialog = [alive](bool opened) {
        if (auto a = alive.lock(); a && *a) (*a)->CountDialog(opened);
    };
    auto connEstablished = [alive](bool) {
        if (auto a = alive.lock(); a && *a) (*a)->OnConnectionEstablished();
    };
    // 2, 3
    StopSessionWait();
    FSessionUp = false;
    SetWork(nullptr, {}, false, true);
    ArrangePopupMenus(nullptr);
    actCloseFrame->setEnabled(true);
    SetWork(nullptr, SProgressConnecting, true, false);
    // 4
    form->SetUserVer(fmt::sprintf("MorvaneLite %s, %s", FVersion, GetWindowsUserName()));
    FActiveHelp = helpContext;
    // 5
    try {
        // 6
        LogFromLibrary(nullptr, "Before Update");
        SetNewParent(RectBack, form->lytBase);
        static_cast<QVBoxLayout*>(RectBack->layout())->addWidget(form->lytBase, 1);
        LogFromLibrary(nullptr, "After Update");
        const std::string cls = ClassNameOf(*form);
        LogFromLibrary(nullptr, fmt::sprintf("Main: Created %s", cls));
        LogFromLibrary(nullptr, fmt::sprintf("Main: Before SetStat %s", cls));
        // 7
        if (!FCmd.FDirectMode) {
            SetActivePanel(sender);
            if (FActivePanel && FActivePanel->IsOffline()) {
                doConnect = false;
                form->OfflineMode = true;
            }
        }
        // 8
        if (doConnect) tbcMenu->setEnabled(false);
        // 9: port 22 means SSH in every mode, the device's port of a tile too (a serial tile's
        // port is a COM port number).
        const uint16_t port = FCmd.FDirectMode ? FCmd.FDirectPort
                              : (FActivePanel && !FActivePanel->FIsSerial) ? FActivePanel->FPort
                                                                            : 0;
        const bool ssh = (FCmd.FDirectMode && FCmd.FDirectConType == ctSSH) || port == 22 ||
                         (FActivePanel && FActivePanel->FConType == ctSSH);
        // 10
        if (FCmd.FDirectMode)
            form->SetComUnit(false, ssh, FCmd.FDirectIPver);
        else if (FActivePanel)
            form->SetComUnit(FActivePanel->FIsSerial, ssh, FActivePanel->FIPver);
        else
            throw std::runtime_error("no station for the device window");
        TComUnit* unit = form->FComUnit;
        // 11
        FOnKeyDown = [form](QKeyEvent* e) {
            int key = e->key();
            QChar ch = e->text().isEmpty() ? QChar() : e->text().at(0);
            form->NewOnKeyDown(form, key, ch, e->modifiers());
        };
        // 12
        form->ConnEstCB = connEstablished;
        // The tile shows the link as it is: red once it went down, green again on the next answer.
        form->LinkLostCB = [this] {
            if (!FCmd.FDirectMode && FActivePanel && !FActivePanel->FIsSerial) FActivePanel->SetShadowColor(CShadowFailed);
        };
        form->SetMessClass(FMessClass.get());
        form->SetMessClassEvents(FMessClassEvents.get());
        form->OnGetMessPtr = [this](TSender s, uint32_t id, TMessRec& rec) { return LookupQuantity(s, id, rec); };
        form->GetRCMMeta = [this](std::string& user, std::string& comment) { GetRCMTexts(user, comment); };
        form->SetRCMMeta = [this](const std::string& user, const std::string& comment) { SetRCMTexts(user, comment); };
        // 13
        FActiveForm = form;
        ScrollBox1->hide();
        RectBack->layout()->activate();
        // 14: the unit takes the program's language from the global information itself.
        unit->SetMessDBVersion(FMessDBVersion);
        unit->IniFolder = Finidir;
        form->SetImgOK(NamedImage(QStringLiteral("ok")));
        form->SetimgAbort(NamedImage(QStringLiteral("abort")));
        // 15
        form->OnLogCallBack = [this](TSender s, const std::string& text) { LogFromLibrary(s, text); };
        form->XMLVersionCallback = [this](TSender s, uint32_t v) { SetMessDBVersion(s, v); };
        form->SetProg = [this](TSender s, const TProgressRecord& r) { SetProgress(s, r); };
        form->SetGlobalProg = [this](TSender s, bool on, const std::string& t) { SetGlobalProgress(s, on, t); };
        form->ChangeLoadText = [this](TSender s, const std::string& t) { SetLoadText(s, t); };
        form->EnableDisableBar = [this](TSender s, bool on) { EnableBar(s, on); };
        // 16
        unit->DataDir = FDataDir;
        unit->TmpDir = FTmpDir;
        unit->TemplateFolder = ShownTemplateFolder();
        unit->OwnTemplateFolder = FOwnTemplateFolder;
        unit->RequestClose = [closeRequest](TSender) { closeRequest(); };
        unit->SetConWithoutCCCI(false);
        // 17
        form->SetHandle(this);
        form->WorkCallback = [this](TSender s, const std::string& t, bool start, bool clear) {
            SetWork(s, t, start, clear);
        };
        form->CntDlgBoxes = countDialog;
        form->ColArr = FColArr;
        // 18
        const bool setFolder = form != FFmxOfflineFrm;
        const bool checkFiles = form != FFmxFlash && form != FFmxCalib;
        form->SetVisibility(FVisibility);
        form->CheckData();
        // 19: the parameter and calibration windows bring their own controls; the base window
        // standing in for them has none, so the tab bar stays for its Home button.
        LogFromLibrary(nullptr, "Main: Before Trans");
        form->PanelBack->installEventFilter(this);
        tbcMenu->setCurrentWidget(tab);
        UpdateWayBack();
        LogFromLibrary(nullptr, "Main: After Trans");
        // 20
        form->ConnectThreadEnd = [this](TSender s, bool ok, bool auth) { OnConnectThreadEnd(s, ok, auth); };
        // 21: the SSH login.
        const auto cmdUser = SwitchValue(FOpts.Args, "user", true);
        const auto cmdPass = SwitchValue(FOpts.Args, "pass", true);
        std::string user, password;
        if (cmdUser && cmdPass) {
            unit->SetSSHUserPass(*cmdUser, *cmdPass);
        } else if (!ssh || form == FFmxOfflineFrm || (FActivePanel && FActivePanel->IsOffline())) {
            unit->SetSSHUserPass(FUser, GetNovaDefPassword());
        } else {
            if (cmdUser) user = *cmdUser;
            if (AskSSHLogin(user, password)) {
                unit->SetSSHUserPass(user, password);
            } else {
                // Closed after this call has returned: nothing connects.
                Loop()->Postpone(closeRequest, 0);
                return;
            }
        }
        // The device takes its user names in Windows-1252: a letter outside it would reach it as "?".
        if (!IsAnsiText(unit->SSHUser())) {
            LogFromLibrary(nullptr, "Main: user name not sent, letters outside Windows-1252");
            MessageDlgAsync(fmt::sprintf(SUserNotAnsi, unit->SSHUser()), mtError, mbOK, mbOK, nullptr, this);
            Loop()->Postpone(closeRequest, 0);
            return;
        }
        if (FOnComUnitReady) FOnComUnitReady(*unit);
        // 22
        if (FCmd.FDirectMode) {
            form->SetTCPCommUnit(CleanIP(FCmd.FDirectIP), FCmd.FDirectPort, false, doConnect, setFolder, true,
                                 checkFiles, 0);
        } else {
            unit->OnComNewSNCallBack = [this](TSender s, uint32_t sn, TDevType t, const std::string& a,
                                              const std::string& f, const std::string& g) {
                OnNewSerialNumber(s, sn, t, a, f, g);
            };
            if (FActivePanel->FIsSerial)
                form->SetSerialComUnit(FActivePanel->FPort, doConnect, setFolder, FSettings.FGZ, checkFiles,
                                       FActivePanel->FConType == ctSSH);
            else
                form->SetTCPCommUnit(CleanIP(FActivePanel->FIP), FActivePanel->FPort, FSettings.FFTP, doConnect,
                                     setFolder, FSettings.FGZ, checkFiles, FCmd.FOutPort);
        }
    } catch (const std::exception& e) {
        LogFromLibrary(nullptr, fmt::sprintf("Main: Error setting active Tab: %s", e.what()));
    }
}

bool TFrmMain::AskSSHLogin(std::string& user, std::string& password)
{
    const std::string target = FCmd.FDirectMode ? CredentialTarget(FCmd.FDirectIP, FCmd.FDirectPort)
                               : FActivePanel   ? CredentialTarget(FActivePanel->FIP, FActivePanel->FPort)
                                                : std::string();
    return AskSSHLoginFor(this, target, user, password);
}

// ---------------------------------------------------------------------------------------------
// Callbacks of the hosted window

void TFrmMain::OnConnectThreadEnd(TSender, bool success, bool authError)
{
    const bool massFlash = FCmd.FDirectMode && FCmd.FDirectKind == dkmassflash;
    // A connected window keeps its busy state until its device has set up the session (also
    // when the link went down meanwhile: the page would stay empty).
    const bool awaitSession = success && !FSessionUp && FActiveForm && FActiveForm->FComUnit;
    if (awaitSession) StartSessionWait(!massFlash);
    try {
        if (massFlash) {
            if (!success) {
                LogFromLibrary(nullptr, fmt::sprintf(SConnFailed, FCmd.FDirectIP, FCmd.FDirectPort));
                MassFlashResult(false, "Verbindung fehlgeschlagen");
                actCloseFrameExecute();
            }
        } else if (FCmd.FDirectMode) {
            if (!success) {
                ShowInfoMessage(SConnFailed, FCmd.FDirectIP, FCmd.FDirectPort);
                FShutdown = true;
                actCloseFrameExecute();
            }
        } else if (FActivePanel) {
            if (success) {
                if (!FActivePanel->FIsSerial) FActivePanel->SetShadowColor(CShadowOK);
            } else {
                // A refused login was reported by the window already.
                if (!authError) ShowInfoMessage(SConnFailed, FActivePanel->FIP, FActivePanel->FPort);
                if (FActivePanel && !FActivePanel->FIsSerial) FActivePanel->SetShadowColor(CShadowFailed);
                actCloseFrameExecute();
            }
        }
    } catch (const std::exception& e) {
        LogFromLibrary(nullptr, std::string("Main: ConnectThreadEnd ") + e.what());
    }
    if (!massFlash && !awaitSession) SetWork(nullptr, {}, false, false);
}

void TFrmMain::OnConnectionEstablished()
{
    tbcMenu->setEnabled(true);
    FSessionUp = true;
    StopSessionWait();
}

void TFrmMain::StartSessionWait(bool holdsWork)
{
    if (!FSessionWait) {
        FSessionWait = new QTimer(this);
        FSessionWait->setObjectName(QStringLiteral("SessionWait"));
        FSessionWait->setSingleShot(true);
        connect(FSessionWait, &QTimer::timeout, this, [this] { OnSessionLate(); });
    }
    FSessionHoldsWork = holdsWork;
    FSessionWaiting = true;
    FSessionWait->start(FSessionDeadlineMs);
    UpdateWayBack();
    // The port took the connection; what is awaited now is the device itself, and for how long.
    if (holdsWork) {
        FLoadText = fmt::format(SAwaitDevice, DeviceAddressText(), (FSessionDeadlineMs + 999) / 1000);
        txtLoadLarge->setText(ToQ(FLoadText));
    }
}

void TFrmMain::StopSessionWait()
{
    if (!FSessionWaiting) return;
    FSessionWaiting = false;
    FSessionWait->stop();
    if (FSessionHoldsWork) SetWork(nullptr, {}, false, false);
    FSessionHoldsWork = false;
    UpdateWayBack();
}

bool TFrmMain::OwnControls(const TFormBasic* form) const
{
    return form && (form == FFmxParaFrm || form == FFmxCalib) && typeid(*form) != typeid(TFormBasic);
}

void TFrmMain::UpdateWayBack()
{
    const bool massFlash = FCmd.FDirectMode && FCmd.FDirectKind == dkmassflash;
    // A window with its own buttons keeps them on its panel: while the panel is not shown (its
    // parameter set could not be read), Home in the tab bar is the way back.
    const bool panelMissing = FActiveForm && OwnControls(FActiveForm) && FActiveForm->PanelBack->isHidden();
    if (FActiveForm) tbcMenu->setVisible(!massFlash && (!OwnControls(FActiveForm) || panelMissing));
    if (!FEscBack) {
        FEscBack = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        FEscBack->setObjectName(QStringLiteral("EscBack"));
        connect(FEscBack, &QShortcut::activated, this, [this] { EscapeBack(); });
    }
    // Only then (and while a transfer runs under the busy overlay): elsewhere Esc stays with the
    // window's own controls.
    FEscBackWanted = !massFlash && (FSessionWaiting || panelMissing);
    FEscBack->setEnabled(FActiveForm && (FEscBackWanted || (FActiveForm->TransferRunning() && lyt1->isVisible())));
}

void TFrmMain::EscapeBack()
{
    if (!FActiveForm) return;
    if (FSessionWaiting && FActiveForm->FComUnit) {
        LogFromLibrary(nullptr, "Main: Wait for the device ended by the user");
        StopSessionWait();
        // As at the end of the wait: the link goes first, or the shut-down would wait for the
        // answer to its session stop.
        TComUnit* unit = FActiveForm->FComUnit;
        unit->RequestClose = nullptr;
        unit->DisplayConnMessage = nullptr;
        unit->DoDisconnect(false);
    }
    actCloseFrameExecute();
}

void TFrmMain::OnSessionLate()
{
    StopSessionWait();
    if (!FActiveForm || !FActiveForm->FComUnit || !actCloseFrame->isEnabled()) return;
    const std::string where = DeviceAddressText();
    LogFromLibrary(nullptr, "Main: No session from " + where);
    // The link goes first: a shut-down would wait for the answer to its session stop.
    // This message says why: the end of the link is not reported a second time.
    TComUnit* unit = FActiveForm->FComUnit;
    unit->RequestClose = nullptr;
    unit->DisplayConnMessage = nullptr;
    unit->DoDisconnect(false);
    if (FCmd.FDirectMode && FCmd.FDirectKind == dkmassflash) {
        MassFlashResult(false, SMassNoAnswer);
        actCloseFrameExecute();
        return;
    }
    if (!FCmd.FDirectMode && FActivePanel && !FActivePanel->FIsSerial) FActivePanel->SetShadowColor(CShadowFailed);
    ShowInfoText(fmt::sprintf(SNoAnswer, where));
    if (FCmd.FDirectMode) FShutdown = true;
    actCloseFrameExecute();
}

void TFrmMain::OnConnectException(const std::string& text)
{
    LogFromLibrary(nullptr, "Main: Conn exception " + text);
    if (FCmd.FDirectMode)
        ShowInfoMessage(SConnFailed, FCmd.FDirectIP, FCmd.FDirectPort);
    else if (FActivePanel)
        ShowInfoMessage(SConnFailed, FActivePanel->FIP, FActivePanel->FPort);
    else
        ShowInfoMessage(SConnFailed, "", 0);
    actCloseFrameExecute();
}

void TFrmMain::EnableBar(TSender sender, bool enable)
{
    std::string who = "NoSen";
    if (sender && sender == FActiveForm) {
        who = ClassNameOf(*FActiveForm);
    } else if (sender) {
        who = "Sender";
    }
    LogFromLibrary(nullptr, fmt::sprintf("Main: EnableBar %s by %s", HostTrueFalse(enable), who));
    tbcMenu->setEnabled(enable);
}

void TFrmMain::SetGlobalProgress(TSender, bool enabled, const std::string& text)
{
    txtLoadSmall->setVisible(enabled);
    txtLoadSmall->setText(ToQ(text));
}

void TFrmMain::ShowInfoText(const std::string& text) { MessageDlgSync(text, mtInformation, mbOK, mbOK, this); }

// ---------------------------------------------------------------------------------------------
// Side menus

TZelPopupMenu* TFrmMain::AddSideMenu(QWidget* tab, const QString& caption, int image, int helpContext,
                                     const std::vector<QAction*>& actions, bool farLeft)
{
    auto* m = new TZelPopupMenu(nullptr);
    m->setIcon(MenuImage(image));
    m->setIconSize(QSize(32, 32));
    m->setFixedWidth(100);
    m->setContentsMargins(5, 5, 5, 5);
    m->setText(caption);
    m->setParent(tab);
    if (helpContext) m->setProperty("HelpContext", helpContext);
    m->setProperty("Align", farLeft ? QStringLiteral("MostLeft") : QStringLiteral("Left"));
    m->PopUpSetParent(this, tbcMenu, static_cast<int>(std::lround(tbcMenu->height())));
    for (QAction* a : actions) m->AddButton(a);
    // The same entries in the same places whatever is selected; those that do not apply are greyed.
    m->SetFixedEntries(true);
    FPopList.push_back(m);
    m->PopUpResize();
    std::weak_ptr<TFrmMain*> alive = FAlive;
    m->SetMenutButtonResize([alive](TSender s) {
        if (auto a = alive.lock(); a && *a) (*a)->ArrangePopupMenus(s);
    });
    ArrangePopupMenus(nullptr);
    return m;
}

void TFrmMain::FreePopupMenus()
{
    while (!FPopList.empty()) {
        TZelPopupMenu* m = FPopList.back();
        FPopList.pop_back();
        delete m;
    }
}

void TFrmMain::ArrangePopupMenus(TSender)
{
    // The menus join the row of their tab page, in list order, so none runs past the window's
    // edge: "MostLeft" ones right after the Home button (first of every row, far left itself),
    // "Left" ones after the row's buttons.
    std::map<QWidget*, int> mostLeftPlaced;
    for (TZelPopupMenu* m : FPopList) {
        m->Contract();
        m->PopUpResize();
        auto* row = m->parentWidget() ? qobject_cast<QBoxLayout*>(m->parentWidget()->layout()) : nullptr;
        if (!row) continue;
        row->removeWidget(m);
        if (m->property("Align").toString() == QLatin1String("MostLeft")) {
            row->insertWidget(1 + mostLeftPlaced[m->parentWidget()]++, m);
        } else {
            // Before the closing stretch.
            row->insertWidget(std::max(0, row->count() - 1), m);
        }
    }
    tbcMenu->update();
}

} // namespace mv
