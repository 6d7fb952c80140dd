// The add-device wizard: registers a device reached over TCP/IP (CCCI or SSH) or USB, or a tile
// of an offline device, and for a new device with security functions derives its first login
// from the serial number and hosts the SSH commissioning form on its last page. It only collects
// values; the caller builds the device record.
#pragma once

#include "MvEventLoop.h"
#include "NovaComTypes.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;

namespace mv {

class TMessClassNova;
class TformSSHInit;
class TComUnit;

// What is wrong with the address and port typed on the wizard's address page, as a message that
// names the field; empty when both can be used. The address is an IPv4 address (leading zeros
// allowed) or, with `Ipv6`, an IPv6 address; a host name is taken with either.
std::string WizardAddressProblem(const std::string& Address, const std::string& Port, bool Ipv6);

class TFormAddDevice : public QDialog {
    Q_OBJECT
public:
    explicit TFormAddDevice(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormAddDevice() override;

    // ---- Controls ----
    QStackedWidget* tcAddDevice = nullptr;
    QWidget *tiDevSel = nullptr, *tiSelectKind = nullptr, *tiNovaMode = nullptr, *tiSecEinrichten = nullptr,
            *tiIdentFile = nullptr, *tiConType = nullptr, *tiIPVer = nullptr, *tiIPPort = nullptr, *tiUSB = nullptr,
            *tiPrepareManual = nullptr, *tiGenUser = nullptr, *lytGenUsers = nullptr;
    QRadioButton *rbNova = nullptr, *rbNovaDN = nullptr, *rbVeltris = nullptr;
    QRadioButton *rbAddDevice = nullptr, *rbFinalize = nullptr, *rbOfflineDevice = nullptr;
    QRadioButton *rbKombMode = nullptr, *rbSecureMode = nullptr;
    QRadioButton *rbCustom = nullptr, *rbUseIdentFile = nullptr;
    QRadioButton *rbTCPIP = nullptr, *rbUSB = nullptr, *rbIPv4 = nullptr, *rbIPv6 = nullptr;
    QPushButton* btnLoadIdent = nullptr;
    QLineEdit *edtItendSerial = nullptr, *edtIdentECDSAFP = nullptr, *edtIdentIP = nullptr, *edtIdentPort = nullptr;
    QLineEdit *edtIP = nullptr, *edtPort = nullptr, *edtDevSerial = nullptr;
    QComboBox* cbbSerial = nullptr;
    QPushButton* btnComRefresh = nullptr;
    QPushButton *pnlBack = nullptr, *pnlNext = nullptr, *pnlOK = nullptr, *pnlAbort = nullptr;
    QProgressBar* pbMain = nullptr;

    // ---- Properties ----
    TIpVer IPVer() const { return FIPVer; }
    void SetIPVer(TIpVer v) { FIPVer = v; }
    TConType ConType() const { return FConType; }
    TDevType DevType() const { return FDevType; }
    bool IsSerial() const { return FIsSerial; }
    const std::string& ip() const { return FIP; }
    void Setip(const std::string& s) { FIP = s; }
    const std::string& port() const { return FPort; }
    void Setport(const std::string& s) { FPort = s; }
    const std::string& SerialNr() const { return FSerialNr; }
    void Setfingerprint(const std::string& fp) { FHash = fp; }
    const std::string& fingerprint() const { return FHash; }
    void SetTmpDir(const std::string& d) { FTmpDir = d; }
    void SetDataDir(const std::string& d) { FDataDir = d; }
    void SetIniDir(const std::string& d) { FIniDir = d; }
    bool IsDirect() const { return FIsDirect; }
    void SetIsDirect(bool on) { FIsDirect = on; }
    void SetOnLogCallBack(std::function<void(TSender, const std::string&)> cb) { FOnLogCallBack = std::move(cb); }
    void SetMessClass(TMessClassNova* mc) { FMessClass = mc; }
    uint32_t ReadExitCode() const { return FExitCode; }
    // The fixed text of the first-login digest (default: this build's).
    void SetFirstLoginText(const std::string& t) { FFirstLoginText = t; }
    // The serial ports offered for USB ("COM7=description" lines); tests set their own lister.
    std::function<void(std::vector<std::pair<std::string, std::string>>&)> ListSerialPorts;

    // Called with the commissioning unit before it connects (the device side of its channel).
    std::function<void(TComUnit&)> OnComUnitReady;

    void InitUserPass(const std::string& SN);
    // Whether a first login was derived (the login itself is never handed out).
    bool HasFirstLogin() const { return !FUser.empty(); }
    TformSSHInit* SSHInitForm() const { return FFormSSHInit; }

    void btnNextClick(QObject* sender);
    void btnBackClick();
    void RefreshComPorts();
    // Loads an ident file into the four read-only edits; false (edits unchanged) when unreadable.
    bool LoadIdentFile(const std::string& fn);

private:
    void BuildForm();
    void SetPage(QWidget* page);
    void tcAddDeviceChange();
    void Progress(int v, int m);
    bool DeriveFirstLogin(const std::string& serial);
    void FinishWizard();
    void InitSSHDevice();
    void Beep();

    TMvEventLoop* FLoop = nullptr;
    std::vector<std::pair<std::string, std::string>> FComList;
    TIpVer FIPVer = ipverV4;
    TConType FConType = ctCCCI;
    TDevType FDevType = devtypNova;
    bool FIsSerial = false;
    std::string FUser, FPass, FIP, FPort, FHash, FSerialNr;
    TformSSHInit* FFormSSHInit = nullptr;
    std::string FDataDir, FTmpDir, FIniDir;
    bool FIsDirect = false;
    std::function<void(TSender, const std::string&)> FOnLogCallBack;
    uint32_t FExitCode = 0;
    TMessClassNova* FMessClass = nullptr;
    std::string FFirstLoginText;
};

} // namespace mv
