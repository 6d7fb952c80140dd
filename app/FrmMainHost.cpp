// Hosting a device window in the main window: SetActiveTab with the SSH login, the callbacks a
// hosted window gets, the end of its connection attempt, the side menus of the tab bar and the
// main program's message box.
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
