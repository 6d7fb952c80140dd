// What a user does with a tile besides opening its data windows: the tile menu behind the gear,
// adding a station, deleting a device, and the entry points of the service windows.
#include "CredStore.h"
#include "FrmMain.h"
#include "LiteImages.h"
#include "MvFixedMenu.h"
#include "MvMessageDlg.h"
#include "MvQtText.h"
#include "FrmFlash.h"
#include "FrmWizard.h"
#include "frmDeleteDevice.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolButton>

namespace mv {

namespace {
constexpr const char* SDeleteOfflineStation =
    "Soll die Station %s wirklich gelöscht werden?\r\n\r\nIhre Messdaten im Datenordner bleiben erhalten.";
} // namespace

void TFrmMain::BuildTileMenu()
{
    pmSetup = new QMenu(this);
    pmSetup->setObjectName(QStringLiteral("pmSetup"));
    // Entries whose window is not built say so in their tooltip.
    pmSetup->setToolTipsVisible(true);
    actDeleteStation->setText(tr("Station löschen"));
    actUpdateFW->setText(tr("Firmware updaten"));
    MIOldStyle = new QAction(tr("Streamdaten"), this);
    MIOldStyle->setObjectName(QStringLiteral("MIOldStyle"));
    for (QAction* a : {actDeleteStation, MIOldStyle, actShowCalib, actUpdateFW, actEdtUser, actStatus})
        pmSetup->addAction(a);
    actEdtUser->setProperty(CMenuWhyNotProperty,
                            QString::fromUtf8("Benutzer werden über SSH bearbeitet: nur bei einer Station mit Port 22 "
                                              "oder der Verbindungsart SSH"));
    // The same entries in the same places for every tile; those its station has not are greyed.
    KeepMenuEntries(pmSetup, {MIOldStyle, actShowCalib, actEdtUser}, QString::fromUtf8("Passt nicht zu dieser Station"));
    // The menu took the mouse while the pointer was on the gear: the gear never heard it leave
    // and would stay lit. It lights again when the pointer comes back.
    connect(pmSetup, &QMenu::aboutToHide, this, [this] {
        for (TStation* t : FStatList)
            if (t->lytSetup->testAttribute(Qt::WA_UnderMouse)) {
                t->lytSetup->setAttribute(Qt::WA_UnderMouse, false);
                t->lytSetup->update();
            }
    });
    connect(actDeleteStation, &QAction::triggered, this, [this] { actDeleteStationExecute(); });
    connect(MIOldStyle, &QAction::triggered, this, [this] { MIOldStyleClick(FActivePanel); });
    connect(actStatus, &QAction::triggered, this, [this] { actStatusExecute(FActivePanel); });
    connect(actEdtUser, &QAction::triggered, this, [this] { actEdtUserExecute(); });
    connect(actUpdateFW, &QAction::triggered, this, [this] { actUpdateFWExecute(FActivePanel); });
    for (QAction* a : {actStatus, actEdtUser}) a->setToolTip(QString());
    if (!UserEditorBuilt()) actEdtUser->setToolTip(QString::fromUtf8(SNotBuiltYet));
    connect(btnAddStation, &QToolButton::clicked, this, &TFrmMain::btnAddStationClick);
    SetAddDeviceWizard([](TFrmMain& m) { return m.RunAddDeviceWizard(); });
}

void TFrmMain::PrepareTileMenu()
{
    TStation* t = FActivePanel;
    if (!t) return;
    const bool online = !t->IsOffline();
    actUpdateFW->setEnabled(online);
    actStatus->setEnabled(online);
    MIOldStyle->setVisible(online && !t->FIsSerial &&
                           (t->FKind == devtypNova || t->FKind == devtypNovaKE || t->FKind == devtypNovaTovik));
    actEdtUser->setVisible(online && t->FConType == ctSSH);
    actEdtUser->setEnabled(UserEditorBuilt());
    // Of the two visibility rules for the calibration the later one decides: every station that
    // is not offline shows it.
    actShowCalib->setVisible(online);
}

void TFrmMain::ShowTileMenu(QObject* sender, Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::LeftButton) return;
    SetActivePanel(sender);
    if (!FActivePanel) return;
    PrepareTileMenu();
    pmSetup->popup(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Adding and deleting

void TFrmMain::SetAddDeviceWizard(std::function<std::optional<TAddDeviceAnswers>(TFrmMain&)> wizard)
{
    FRunAddDeviceWizard = std::move(wizard);
    btnAddStation->setEnabled(static_cast<bool>(FRunAddDeviceWizard));
    btnAddStation->setToolTip(QString());
}

std::optional<TAddDeviceAnswers> TFrmMain::RunAddDeviceWizard()
{
    TFormAddDevice wizard(this, Loop());
    std::weak_ptr<TFrmMain*> alive = FAlive;
    wizard.SetOnLogCallBack([alive](TSender s, const std::string& t) {
        if (auto a = alive.lock(); a && *a) (*a)->LogFromLibrary(s, t);
    });
    wizard.SetFirstLoginText(FirstLoginText());
    wizard.SetMessClass(FMessClass.get());
    wizard.SetDataDir(FDataDir);
    wizard.SetTmpDir(FTmpDir);
    wizard.SetIniDir(Finidir);
    CountDialog(true);
    const int r = wizard.exec();
    CountDialog(false);
    if (r != QDialog::Accepted) return std::nullopt;
    return TAddDeviceAnswers{wizard.DevType(), wizard.ip(),       wizard.IPVer(),   wizard.ConType(),
                             wizard.port(),    wizard.IsSerial(), wizard.SerialNr()};
}

void TFrmMain::btnAddStationClick()
{
    if (!FRunAddDeviceWizard || FCmd.FDirectMode) return;
    const std::optional<TAddDeviceAnswers> answers = FRunAddDeviceWizard(*this);
    if (!answers) return;
    const TDeviceRec rec = DeviceRecFromWizard(*answers, RandomStationSN);
    try {
        TStation* added = AddStationEntry(rec);
        LogFromLibrary(nullptr, fmt::sprintf("Main: Station added %d %s:%s", rec.SN, rec.IP, rec.Port));
        // Its tile shows at once whether the device's port answers, as the tiles of the start do.
        if (added) CheckConnection(added);
        // Kept from the moment the user ends the wizard, not from the device's first answer: a
        // program ended before that keeps the station. A save that fails is told.
        FXML.Save();
    } catch (const std::exception& e) {
        // A port the wizard let through that is no number: the entry stays out of the list.
        LogFromLibrary(nullptr, std::string("Main: Station not added: ") + e.what());
        ShowInfoText(std::string("Das Gerät konnte nicht hinzugefügt werden: ") + e.what());
    }
}

void TFrmMain::RemoveStationTile(TStation* tile)
{
    if (!tile) return;
    FStatList.erase(std::remove(FStatList.begin(), FStatList.end(), tile), FStatList.end());
    if (pugi::xml_node n = tile->FXMLNode; n && n.parent()) n.parent().remove_child(n);
    if (FActivePanel == tile) FActivePanel = nullptr;
    delete tile;
}

void TFrmMain::actDeleteStationExecute()
{
    TStation* t = FActivePanel;
    if (!t) return;
    if (t->IsOffline()) {
        // No connection to name: the station by its number and texts; its data folder stays.
        std::string name = std::to_string(t->FSN);
        std::string texts;
        for (const std::string* x : {&t->FAnlage, &t->FFeld, &t->FGeraet})
            if (!x->empty()) texts += (texts.empty() ? "" : " ") + *x;
        if (!texts.empty()) name += " (" + texts + ")";
        CountDialog(true);
        const TModalResult r = MessageDlgSync(fmt::sprintf(SDeleteOfflineStation, name), mtConfirmation,
                                              mbYes | mbNo, mbNo, this);
        CountDialog(false);
        if (r != mrYes || std::find(FStatList.begin(), FStatList.end(), t) == FStatList.end()) return;
        LogFromLibrary(nullptr, fmt::sprintf("Main: Delete offline station %d", t->FSN));
        RemoveStationTile(t);
        return;
    }
    const std::string ipPort = fmt::sprintf("%s:%d", t->FIP, t->FPort);
    const bool ssh = t->FConType == ctSSH;
    TDeleteDeviceAnswer answer;
    if (FAskDeleteDevice) {
        answer = FAskDeleteDevice(ipPort, ssh);
    } else {
        TformDeleteDevice dlg(this);
        dlg.SetData(ipPort, ssh);
        CountDialog(true);
        const int r = dlg.exec();
        CountDialog(false);
        answer.Yes = r == TformDeleteDevice::CResultYes;
        answer.DeleteData = dlg.cbxDeleteDevData->isChecked();
        answer.DeleteLogin = !dlg.cbxDeleteLoginData->isHidden() && dlg.cbxDeleteLoginData->isChecked();
    }
    // The tile may have gone while the question was open (a direct close, a signal).
    if (!answer.Yes || std::find(FStatList.begin(), FStatList.end(), t) == FStatList.end()) return;
    LogFromLibrary(nullptr, fmt::sprintf("Main: Delete station %d %s", t->FSN, ipPort));
    if (answer.DeleteData) {
        std::string why;
        if (!DeleteStationDataFolder(FDataDir, t->FSN, why))
            LogFromLibrary(nullptr, fmt::sprintf("Main: Data folder of %d not deleted: %s", t->FSN, why));
    }
    if (std::string err; answer.DeleteLogin && ssh && !DeleteCredential(CredentialTarget(t->FIP, t->FPort), &err) &&
                         !err.empty()) {
        // the user asked for the password to go: that it is still stored must not pass in silence
        LogFromLibrary(nullptr, "Main: Login of " + ipPort + " not deleted: " + err);
        MessageDlgAsync("Die Anmeldung für " + ipPort + " wurde nicht gelöscht. " + err, mtWarning, mbOK, mbOK, nullptr,
                        this);
    }
    if (ssh && !RemoveKnownHost(Finidir + "Hash", t->FIP, t->FPort))
        LogFromLibrary(nullptr, fmt::sprintf("Main: Known host %s not removed", ipPort));
    RemoveStationTile(t);
}

// ---------------------------------------------------------------------------------------------
// Service windows

void TFrmMain::actUpdateFWExecute(QObject* sender)
{
    OpenDeviceWindow([&] {
        std::string file;
        if (FChooseFirmwareFile) {
            file = FChooseFirmwareFile();
        } else {
            CountDialog(true);
            file = FromQ(QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Firmware (*.zip)")));
            CountDialog(false);
        }
        if (file.empty()) {
            // A direct line that chose no file has nothing to do.
            if (FCmd.FDirectMode) {
                FShutdown = true;
                close();
            }
            return;
        }
        LogFromLibrary(nullptr, "Main: Create Flash");
        auto* flash = new TFormFlash(this, Loop());
        FFmxFlash = flash;
        flash->SetKind(KndFirmware);
        flash->SetFN(file);
        // A file that is no update is refused before anything connects or asks.
        if (const std::string bad = flash->CheckPackage(FTmpDir); !bad.empty()) {
            LogFromLibrary(nullptr, fmt::sprintf("Main: Firmware file %s refused: %s", file, bad));
            delete flash;
            FFmxFlash = nullptr;
            CountDialog(true);
            MessageDlgSync(bad, mtError, mbOK, mbOK, this);
            CountDialog(false);
            if (FCmd.FDirectMode) {
                FShutdown = true;
                close();
            }
            return;
        }
        std::weak_ptr<TFrmMain*> alive = FAlive;
        flash->FlashClose = [alive](TSender) {
            if (auto a = alive.lock(); a && *a) (*a)->OnFlashFinished();
        };
        SetActiveTab(sender, flash, tbtmFlash, true, 7);
    });
}

void TFrmMain::OnFlashFinished()
{
    if (FCmd.FDirectMode && FCmd.FDirectKind != dkmassflash) FShutdown = true;
    // The window asks once; a window the disconnect has closed already is not closed again.
    if (FFmxFlash && FActiveForm == FFmxFlash && actCloseFrame->isEnabled()) actCloseFrameExecute();
}

void TFrmMain::actEdtUserExecute()
{
    try {
        LogFromLibrary(nullptr, "Main: Create User Editor");
        TFormBasic* editor = CreateUserEditor();
        if (!editor) {
            LogFromLibrary(nullptr, "Main: User editor not built yet");
            ShowInfoText(SNotBuiltYet);
            if (FCmd.FDirectMode) close();
            return;
        }
        // The main window as sender: the tile chosen in the menu stays the tile in use.
        SetActiveTab(this, editor, tbtmFlash, true, 0);
    } catch (const std::exception& e) {
        AppException(this, e.what());
    }
}

} // namespace mv
