/*
 * Runs the add-device dialog as a stack of pages, built once and then chosen by pointer rather
 * than by index. btnNextClick and btnBackClick pick the neighbouring page from the radio buttons,
 * SetPage shows it, and tcAddDeviceChange sets focus and button states for it. The choices stay in
 * the controls until FinishWizard turns them into the F fields that the caller reads through the
 * getters. The commissioning route instead fills address, port, fingerprint and first login before
 * it shows tiGenUser, because entering that page starts InitSSHDevice, which reads them at once.
 * From then on the callbacks of the embedded SSH form switch the buttons.
 */
#include "FrmWizard.h"

#include "FrmSSHInit.h"
#include "MvIdentFile.h"
#include "MvMessageDlg.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvSysInfo.h"
#include "SSHInitRules.h"
#include "SammlerUi.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <charconv>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

namespace mv {

namespace mv_frmwizard_detail {

// The stack becomes the parent of the page and deletes it. The first page added also becomes the
// current one, without tcAddDeviceChange having run for it.
QWidget* NewPage(QStackedWidget* stack, const char* name)
{
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(name));
    stack->addWidget(p);
    return p;
}

// The stretch below the group keeps it at the top of the page. The group gets its own vertical
// layout here, on which NewRadio and BuildForm rely when they call g->layout().
QGroupBox* NewGroup(QWidget* page, const QString& title)
{
    auto* v = new QVBoxLayout(page);
    auto* g = new QGroupBox(title, page);
    v->addWidget(g);
    v->addStretch(1);
    new QVBoxLayout(g);
    return g;
}

// Radio buttons with the same parent exclude each other in Qt, so making the group the parent is
// enough to keep one choice per page.
QRadioButton* NewRadio(QGroupBox* g, const char* name, const QString& text, bool checked = false)
{
    auto* r = new QRadioButton(text, g);
    r->setObjectName(QString::fromLatin1(name));
    r->setChecked(checked);
    g->layout()->addWidget(r);
    return r;
}

QLineEdit* NewLine(QWidget* parent, const char* name, const QString& prompt)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(prompt);
    return e;
}

// The serial ports of Nova devices: /dev/serial/by-id entries of the device's USB serial.
void ListNovaSerialPorts(std::vector<std::pair<std::string, std::string>>& list)
{
    // RefreshComPorts passes the same vector each time, so old entries have to go before new ones
    // are added.
    list.clear();
    std::error_code ec;
    // With the error code passed in, a missing directory gives an empty loop instead of an
    // exception; that is the normal case when no serial device is plugged in.
    for (const auto& e : std::filesystem::directory_iterator("/dev/serial/by-id", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find("MVI") == std::string::npos && name.find("Nova") == std::string::npos) continue;
        // The by-id entries are links; canonical resolves them to the device itself, for example
        // /dev/ttyUSB0, whose trailing digits FinishWizard needs. An entry that cannot be resolved
        // sets ec and is left out.
        const std::string dev = std::filesystem::canonical(e.path(), ec).string();
        if (!ec) list.emplace_back(dev, "MVI-KA Nova");
    }
}

} // namespace mv_frmwizard_detail

using namespace mv_frmwizard_detail;

// The defaults for the login text and the port lister can be replaced through SetFirstLoginText
// and ListSerialPorts after construction. BuildForm has to run before the lines that touch buttons
// and pages.
TFormAddDevice::TFormAddDevice(QWidget* owner, TMvEventLoop* loop)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FLoop(loop)
{
    setObjectName(QStringLiteral("FormAddDevice"));
    setWindowTitle(QStringLiteral("Wizard"));
    FFirstLoginText = FirstLoginTextOfBuild();
    ListSerialPorts = ListNovaSerialPorts;
    BuildForm();
    // FormCreate
    FHash.clear();
    pnlBack->setEnabled(false);
    pnlOK->setEnabled(false);
    // Hidden, so it cannot be picked; FinishWizard tells only rbNovaDN from the rest.
    rbVeltris->hide();
    // tiDevSel is already the current page of the stack, but going through SetPage also runs
    // tcAddDeviceChange, which sets the buttons for it.
    SetPage(tiDevSel);
    resize(640, 460);
}

TFormAddDevice::~TFormAddDevice()
{
    std::fill(FPass.begin(), FPass.end(), '\0');
}

// Creates the pages first and the button bar last. The lambdas connected on the way use members
// that are still null at that point, which works because they run only on later user actions or
// page steps.
void TFormAddDevice::BuildForm()
{
    auto* v = new QVBoxLayout(this);
    tcAddDevice = new QStackedWidget(this);
    tcAddDevice->setObjectName(QStringLiteral("tcAddDevice"));
    v->addWidget(tcAddDevice, 1);

    tiDevSel = NewPage(tcAddDevice, "tiDevSel");
    QGroupBox* g = NewGroup(tiDevSel, QString::fromUtf8("Neues Gerät anlegen"));
    rbNova = NewRadio(g, "rbNova", QStringLiteral("MVI-KA nova"), true);
    rbNovaDN = NewRadio(g, "rbNovaDN", QStringLiteral("MVI-KE"));
    rbVeltris = NewRadio(g, "rbVeltris", QStringLiteral("Veltris"));

    tiSelectKind = NewPage(tcAddDevice, "tiSelectKind");
    g = NewGroup(tiSelectKind, QString::fromUtf8("Geräteeinrichtung"));
    rbAddDevice = NewRadio(g, "rbAddDevice",
                           QString::fromUtf8("Gerät anbinden\r\nEin Gerät anbinden welches bereits fertig eingerichtet wurde."),
                           true);
    rbFinalize = NewRadio(g, "rbFinalize",
                          QString::fromUtf8("Fertigstellung Inbetriebnahme mit IT-Sicherheit\r\nInbetriebnahme eines neuen "
                                            "Geräts mit aktvierten IT-Sicherheitsfunktion abschließen."));
    rbOfflineDevice = NewRadio(g, "rbOfflineDevice", QString::fromUtf8("Eine Kachel für ein Offlinegerät erstellen"));
    // Offline needs no further page, so choosing it swaps Next for OK. The page test keeps a
    // toggle made while another page is shown from changing that page's buttons.
    connect(rbOfflineDevice, &QRadioButton::toggled, this, [this] {
        if (tcAddDevice->currentWidget() != tiSelectKind) return;
        pnlOK->setEnabled(rbOfflineDevice->isChecked());
        pnlNext->setEnabled(!rbOfflineDevice->isChecked());
    });

    tiNovaMode = NewPage(tcAddDevice, "tiNovaMode");
    g = NewGroup(tiNovaMode, QStringLiteral("Modus"));
    rbKombMode = NewRadio(g, "rbKombMode",
                          QString::fromUtf8("Kompatibilitätsmodus\r\nBetriebsmodus ohne aktive Sicherheitsfunktionen"), true);
    rbSecureMode = NewRadio(g, "rbSecureMode",
                            QString::fromUtf8("Sicherheitsmodus\r\nBetriebsmodus mit aktiven Sicherheitsfunktionen"));
    // The preselection was made in NewRadio, before this connection exists, so the handler does
    // not run while edtPort is still null. For the same reason the edit stays empty until
    // btnNextClick fills it.
    connect(rbKombMode, &QRadioButton::toggled, this, [this](bool on) {
        if (on) edtPort->setText(QStringLiteral("5040"));
    });
    connect(rbSecureMode, &QRadioButton::toggled, this, [this](bool on) {
        if (on) edtPort->setText(QStringLiteral("22"));
    });

    tiSecEinrichten = NewPage(tcAddDevice, "tiSecEinrichten");
    g = NewGroup(tiSecEinrichten, QStringLiteral("Inbetriebnahme mit Sicherheitsfunktion"));
    rbCustom = NewRadio(g, "rbCustom",
                        QString::fromUtf8("Manuelle Einrichtung\r\nManuelle Eingabe der Daten für die Einrichtung des Gerätes"),
                        true);
    rbUseIdentFile = NewRadio(g, "rbUseIdentFile",
                              QString::fromUtf8("Einrichtung mit Identdatei\r\nIdentifikationsdatei vom Gerät verfügbar"));

    tiIdentFile = NewPage(tcAddDevice, "tiIdentFile");
    g = NewGroup(tiIdentFile, QStringLiteral("Einrichtung mit Identdatei"));
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Identdatei Laden:"), g));
        btnLoadIdent = new QPushButton(QString::fromUtf8("Öffnen"), g);
        btnLoadIdent->setObjectName(QStringLiteral("btnLoadIdent"));
        row->addWidget(btnLoadIdent);
        // QLayout itself has no addLayout; the cast holds because NewGroup gave the group a
        // QVBoxLayout.
        static_cast<QVBoxLayout*>(g->layout())->addLayout(row);
        auto* info = new QGroupBox(QString::fromUtf8("Geräteinformation der Identdatei"), g);
        auto* f = new QFormLayout(info);
        // Read-only and without focus, so the four values come only from LoadIdentFile and
        // btnNextClick can take a filled serial number as the sign of a loaded file.
        auto ro = [&](const char* name, const char* label) {
            QLineEdit* e = NewLine(info, name, QString());
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
            f->addRow(QString::fromUtf8(label), e);
            return e;
        };
        edtItendSerial = ro("edtItendSerial", "Seriennummer:");
        edtIdentECDSAFP = ro("edtIdentECDSAFP", "ECDSA Fingerprint:");
        edtIdentIP = ro("edtIdentIP", "IP:");
        edtIdentPort = ro("edtIdentPort", "Port:");
        g->layout()->addWidget(info);
        connect(btnLoadIdent, &QPushButton::clicked, this, [this] {
            const QString fn = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            QStringLiteral("Ident File (*.kdx)"));
            // An empty name means the file dialog was cancelled; the values loaded before stay.
            if (fn.isEmpty()) return;
            if (!LoadIdentFile(FromQ(fn))) {
                btnLoadIdent->setFocus();
                Beep();
            }
        });
    }

    tiConType = NewPage(tcAddDevice, "tiConType");
    g = NewGroup(tiConType, QString::fromUtf8("Geräteanschluss auswählen:"));
    rbTCPIP = NewRadio(g, "rbTCPIP", QStringLiteral("TCP/IP"), true);
    rbUSB = NewRadio(g, "rbUSB", QStringLiteral("USB"));

    tiIPVer = NewPage(tcAddDevice, "tiIPVer");
    g = NewGroup(tiIPVer, QStringLiteral("IP Version"));
    rbIPv4 = NewRadio(g, "rbIPv4", QStringLiteral("IPv4"), true);
    rbIPv6 = NewRadio(g, "rbIPv6", QStringLiteral("IPv6"));

    tiIPPort = NewPage(tcAddDevice, "tiIPPort");
    g = NewGroup(tiIPPort, QStringLiteral("IP / Port"));
    edtIP = NewLine(g, "edtIP", QStringLiteral("IP"));
    edtPort = NewLine(g, "edtPort", QStringLiteral("Port"));
    edtIP->setAlignment(Qt::AlignCenter);
    edtPort->setAlignment(Qt::AlignCenter);
    g->layout()->addWidget(edtIP);
    g->layout()->addWidget(edtPort);

    tiUSB = NewPage(tcAddDevice, "tiUSB");
    g = NewGroup(tiUSB, QStringLiteral("USB Port"));
    cbbSerial = new QComboBox(g);
    cbbSerial->setObjectName(QStringLiteral("cbbSerial"));
    btnComRefresh = new QPushButton(QStringLiteral("Aktualisieren"), g);
    btnComRefresh->setObjectName(QStringLiteral("btnComRefresh"));
    connect(btnComRefresh, &QPushButton::clicked, this, [this] { RefreshComPorts(); });
    g->layout()->addWidget(cbbSerial);
    g->layout()->addWidget(btnComRefresh);

    tiPrepareManual = NewPage(tcAddDevice, "tiPrepareManual");
    g = NewGroup(tiPrepareManual, QString::fromUtf8("Seriennummer des Geräts:"));
    edtDevSerial = NewLine(g, "edtDevSerial", QStringLiteral("Seriennummer"));
    g->layout()->addWidget(edtDevSerial);

    tiGenUser = NewPage(tcAddDevice, "tiGenUser");
    // This page has no group of its own: lytGenUsers is an empty host into which InitSSHDevice
    // moves the controls of the SSH form, with zero margins so that they fill the page.
    auto* gl = new QVBoxLayout(tiGenUser);
    gl->setContentsMargins(0, 0, 0, 0);
    lytGenUsers = new QWidget(tiGenUser);
    lytGenUsers->setObjectName(QStringLiteral("lytGenUsers"));
    new QVBoxLayout(lytGenUsers);
    lytGenUsers->layout()->setContentsMargins(0, 0, 0, 0);
    gl->addWidget(lytGenUsers);

    pbMain = new QProgressBar(this);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    pbMain->setTextVisible(false);
    v->addWidget(pbMain);
    auto* bar = new QHBoxLayout;
    v->addLayout(bar);
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default; without this, Enter in an edit could press
        // one of the four navigation buttons.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    pnlBack = button("pnlBack", QString::fromUtf8("Zurück"));
    pnlNext = button("pnlNext", QStringLiteral("Weiter"));
    pnlOK = button("pnlOK", QStringLiteral("OK"));
    pnlAbort = button("pnlAbort", QStringLiteral("Abbruch"));
    connect(pnlBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
    // Next and OK share one handler. The sender matters only on tiGenUser, where both can have a
    // meaning of their own.
    connect(pnlNext, &QPushButton::clicked, this, [this] { btnNextClick(pnlNext); });
    connect(pnlOK, &QPushButton::clicked, this, [this] { btnNextClick(pnlOK); });
    // The result 3 differs from Qt's Accepted (1) and Rejected (0), so the caller can tell this
    // button from other ways of closing.
    connect(pnlAbort, &QPushButton::clicked, this, [this] { done(3); });
}

namespace {

bool WizardHostName(std::string_view t)
{
    // RFC 1123 labels; a name of digits and dots only is a mistyped address, not a name.
    if (t.empty() || t.size() > 253) return false;
    bool letter = false;
    size_t start = 0;
    // Running while start equals the size catches a trailing dot: for "a." the second round starts
    // at 2, finds an empty label and refuses it. After the last label start is size + 1 and the
    // loop ends.
    while (start <= t.size()) {
        const size_t dot = std::min(t.find('.', start), t.size());
        const std::string_view label = t.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!alpha && !(c >= '0' && c <= '9') && c != '-') return false;
            letter = letter || alpha || c == '-';
        }
        start = dot + 1;
    }
    return letter;
}

bool WizardIPv4(std::string_view t)
{
    int parts = 0;
    size_t i = 0;
    for (;;) {
        size_t j = i;
        while (j < t.size() && j - i < 4 && t[j] >= '0' && t[j] <= '9') ++j;
        // The scan stops at four digits, so a longer group is refused here and v never exceeds
        // 999. Leading zeros count as decimal: "010" is 10.
        if (j == i || j - i > 3) return false;
        int v = 0;
        for (size_t k = i; k < j; ++k) v = v * 10 + (t[k] - '0');
        if (v > 255) return false;
        ++parts;
        if (j == t.size()) return parts == 4;
        if (t[j] != '.' || parts == 4) return false;
        i = j + 1;
    }
}

} // namespace

// Each message starts with "IP" or "Port"; btnNextClick uses that prefix to find the edit to
// focus, so the wording of the start must be kept.
std::string WizardAddressProblem(const std::string& Address, const std::string& Port, bool Ipv6)
{
    const std::string a = Trim(Address);
    if (a.empty()) return "IP: Bitte die Adresse des Geräts eingeben.";
    bool ok = WizardHostName(a);
    if (!ok && Ipv6) {
        const QHostAddress h(QString::fromStdString(a));
        ok = h.protocol() == QAbstractSocket::IPv6Protocol;
    } else if (!ok) {
        ok = WizardIPv4(a);
    }
    if (!ok)
        return fmt::format("IP: \"{}\" ist keine gültige {}-Adresse.", a, Ipv6 ? "IPv6" : "IPv4");
    const std::string p = Trim(Port);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    // from_chars stops at the first character that is no digit, so the end is compared too: "22x"
    // parses as 22 but is refused. A number too large for unsigned comes back as an error in ec.
    if (p.empty() || ec != std::errc() || end != p.data() + p.size() || port < 1 || port > 65535)
        return fmt::format("Port: \"{}\" ist keine Portnummer von 1 bis 65535.", p);
    return {};
}

void TFormAddDevice::Beep() { QApplication::beep(); }

void TFormAddDevice::Progress(int v, int m)
{
    // The maximum goes first because setValue ignores a value above the current one. It differs by
    // route: 5 steps for TCP/IP, 4 for USB or an ident file, 6 for manual commissioning.
    pbMain->setMaximum(m);
    pbMain->setValue(v);
}

// The stack's own change signal is not connected, so a page switched without this function, or
// without calling tcAddDeviceChange as InitUserPass does, would keep the old button states.
void TFormAddDevice::SetPage(QWidget* page)
{
    tcAddDevice->setCurrentWidget(page);
    tcAddDeviceChange();
}

// Pages that set only some buttons, or none, inherit the rest from the page before. tiIdentFile
// and tiPrepareManual rely on this: the pages leading to them leave Next and Back enabled and OK
// disabled.
void TFormAddDevice::tcAddDeviceChange()
{
    QWidget* p = tcAddDevice->currentWidget();
    if (p == tiGenUser) {
        // Locked before the SSH form starts, so that the states its callbacks set afterwards are
        // not overwritten.
        pnlNext->setEnabled(false);
        pnlBack->setEnabled(false);
        pnlOK->setEnabled(false);
        InitSSHDevice();
    } else if (p == tiUSB) {
        RefreshComPorts();
        cbbSerial->setFocus();
        pnlNext->setEnabled(false);
        pnlOK->setEnabled(true);
    } else if (p == tiIPPort) {
        // When adding an existing device the address is the last entry, so OK replaces Next; when
        // commissioning, the serial number page still follows.
        if (rbAddDevice->isChecked()) {
            pnlNext->setEnabled(false);
            pnlOK->setEnabled(true);
        }
        edtIP->setFocus();
    } else if (p == tiIdentFile) {
        btnLoadIdent->setFocus();
    } else if (p == tiPrepareManual) {
        edtDevSerial->setFocus();
    } else if (p == tiDevSel) {
        pnlBack->setEnabled(false);
        pnlNext->setEnabled(true);
        pnlOK->setEnabled(false);
    } else if (p == tiSelectKind) {
        pnlBack->setEnabled(true);
        pnlOK->setEnabled(rbOfflineDevice->isChecked());
        pnlNext->setEnabled(!rbOfflineDevice->isChecked());
    } else {
        pnlNext->setEnabled(true);
        pnlOK->setEnabled(false);
        pnlBack->setEnabled(true);
    }
}

// Checks the input of the current page, stores what later steps need and shows the next page, or
// ends in FinishWizard. On refused input it returns with the page unchanged.
void TFormAddDevice::btnNextClick(QObject* sender)
{
    QWidget* p = tcAddDevice->currentWidget();
    if (p == tiDevSel) {
        Progress(1, 6);
        SetPage(tiSelectKind);
    } else if (p == tiSelectKind) {
        if (rbAddDevice->isChecked()) {
            Progress(2, 5);
            SetPage(tiNovaMode);
        } else if (rbFinalize->isChecked()) {
            Progress(2, 6);
            // This route skips tiNovaMode, where the port is otherwise preset.
            edtPort->setText(QStringLiteral("22"));
            SetPage(tiSecEinrichten);
        } else {
            FinishWizard();
        }
    } else if (p == tiNovaMode) {
        Progress(3, 5);
        if (rbKombMode->isChecked()) {
            // Set again here because the radio's toggled signal does not fire when the user simply
            // accepts the preselected mode; the port edit would then be empty.
            edtPort->setText(QStringLiteral("5040"));
            rbUSB->setEnabled(true);
        } else {
            edtPort->setText(QStringLiteral("22"));
            // USB is offered only in compatibility mode. TCP/IP is checked as well because a
            // disabled radio button keeps its check mark, and tiConType would still lead to the
            // USB page.
            rbTCPIP->setChecked(true);
            rbUSB->setEnabled(false);
        }
        SetPage(tiConType);
    } else if (p == tiSecEinrichten) {
        if (rbUseIdentFile->isChecked()) {
            Progress(3, 4);
            SetPage(tiIdentFile);
        } else {
            Progress(3, 6);
            SetPage(tiIPVer);
        }
    } else if (p == tiIdentFile) {
        if (edtItendSerial->text().isEmpty()) {
            btnLoadIdent->setFocus();
            Beep();
            return;
        }
        Progress(4, 4);
        // Login, address, port and fingerprint have to be in place before SetPage, since showing
        // tiGenUser connects with them right away.
        DeriveFirstLogin(FromQ(edtItendSerial->text()));
        FIP = FromQ(edtIdentIP->text());
        FPort = FromQ(edtIdentPort->text());
        FHash = FromQ(edtIdentECDSAFP->text());
        SetPage(tiGenUser);
    } else if (p == tiConType) {
        if (rbTCPIP->isChecked()) {
            Progress(4, 5);
            SetPage(tiIPVer);
        } else {
            Progress(4, 4);
            SetPage(tiUSB);
        }
    } else if (p == tiIPVer) {
        if (rbFinalize->isChecked())
            Progress(4, 6);
        else
            Progress(5, 5);
        SetPage(tiIPPort);
    } else if (p == tiIPPort) {
        const std::string problem =
            WizardAddressProblem(FromQ(edtIP->text()), FromQ(edtPort->text()), rbIPv6->isChecked());
        if (!problem.empty()) {
            QLineEdit* field = problem.rfind("Port", 0) == 0 ? edtPort : edtIP;
            field->setFocus();
            field->selectAll();
            MessageDlgAsync(problem, mtWarning, mbOK, mbOK, nullptr, this);
            return;
        }
        FIP = FromQ(edtIP->text());
        FPort = FromQ(edtPort->text());
        if (!rbAddDevice->isChecked()) {
            Progress(5, 6);
            SetPage(tiPrepareManual);
        } else {
            FinishWizard();
        }
    } else if (p == tiUSB) {
        // RefreshComPorts preselects nothing on the first visit, so the user has to pick a port,
        // even if just one is listed.
        if (cbbSerial->currentIndex() < 0) {
            Beep();
            cbbSerial->setFocus();
            return;
        }
        FinishWizard();
    } else if (p == tiPrepareManual) {
        if (edtDevSerial->text().isEmpty()) {
            edtDevSerial->setFocus();
            Beep();
            return;
        }
        Progress(6, 6);
        DeriveFirstLogin(FromQ(edtDevSerial->text()));
        SetPage(tiGenUser);
    } else if (p == tiGenUser) {
        // Next steps through the embedded SSH form; OK, which that form's exit code enables,
        // closes the wizard.
        if (sender == pnlNext) {
            if (FFormSSHInit) FFormSSHInit->NextStep();
        } else {
            FinishWizard();
        }
    }
}

void TFormAddDevice::btnBackClick()
{
    // Only the value goes down, not the maximum: back from the USB page shows 3 of 4 until the
    // next forward step sets both again.
    pbMain->setValue(std::max(pbMain->value() - 1, pbMain->minimum()));
    QWidget* p = tcAddDevice->currentWidget();
    if (p == tiSelectKind)
        SetPage(tiDevSel);
    else if (p == tiNovaMode || p == tiSecEinrichten)
        SetPage(tiSelectKind);
    else if (p == tiIdentFile) {
        // A filled FHash makes InitSSHDevice demand that key. It is dropped here because the page
        // returned to also leads to the manual route.
        FHash.clear();
        SetPage(tiSecEinrichten);
    } else if (p == tiConType)
        SetPage(tiNovaMode);
    else if (p == tiIPVer)
        SetPage(rbFinalize->isChecked() ? tiSecEinrichten : tiConType);
    else if (p == tiIPPort)
        SetPage(tiIPVer);
    else if (p == tiUSB)
        SetPage(tiConType);
    else if (p == tiPrepareManual)
        SetPage(tiIPPort);
}

bool TFormAddDevice::LoadIdentFile(const std::string& fn)
{
    std::string sn, addr, fp;
    uint16_t port = 0;
    // Read into locals first, so after a failed load the values of an earlier file remain and Next
    // still works with them.
    if (!EvaluateIdentFile(fn, sn, addr, fp, port)) return false;
    edtItendSerial->setText(ToQ(sn));
    edtIdentECDSAFP->setText(ToQ(fp));
    edtIdentIP->setText(ToQ(addr));
    edtIdentPort->setText(QString::number(port));
    return true;
}

bool TFormAddDevice::DeriveFirstLogin(const std::string& serial)
{
    FSerialNr = serial;
    // The mv:: is needed because this method hides the free function of the same name. The serial
    // number is kept even when the function returns false.
    return mv::DeriveFirstLogin(FFirstLoginText, serial, FUser, FPass);
}

// Enters the wizard directly on the commissioning page. Address, port, fingerprint, folders,
// callbacks and the direct flag must be set before this call, as InitSSHDevice reads them during
// it. Back is hidden because no earlier page was filled in.
void TFormAddDevice::InitUserPass(const std::string& SN)
{
    FConType = ctSSH;
    FDevType = devtypNova;
    pnlBack->hide();
    FUser.clear();
    FPass.clear();
    DeriveFirstLogin(SN);
    tcAddDevice->setCurrentWidget(tiGenUser);
    tcAddDeviceChange();
}

void TFormAddDevice::FinishWizard()
{
    // In direct mode the fields were set from outside and the radio buttons still hold their
    // defaults. Evaluating them would turn the SSH connection type into ctCCCI and reset the IP
    // version to IPv4.
    if (FIsDirect) {
        done(QDialog::Accepted);
        return;
    }
    if (rbOfflineDevice->isChecked()) {
        FIP.clear();
        FPort = "0";
    }
    if (rbIPv4->isChecked()) FIPVer = ipverV4;
    if (rbIPv6->isChecked()) FIPVer = ipverV6;
    FIsSerial = rbUSB->isChecked();
    // Both tests are needed: rbKombMode is checked by default, so on the commissioning route only
    // rbAddDevice being off yields ctSSH.
    FConType = (rbKombMode->isChecked() && rbAddDevice->isChecked()) ? ctCCCI : ctSSH;
    if (FIsSerial) {
        FIP = "USB";
        const int i = cbbSerial->currentIndex();
        if (i < 0 || static_cast<size_t>(i) >= FComList.size()) {
            FPort = "0";
        } else {
            // "COM7" -> "7"; a device path keeps its trailing number.
            const std::string& id = FComList[static_cast<size_t>(i)].first;
            // For "/dev/ttyACM12", 13 characters long, d moves from 13 to 11 and the port becomes
            // "12". A name without trailing digits gives an empty string and then "0".
            size_t d = id.size();
            while (d > 0 && id[d - 1] >= '0' && id[d - 1] <= '9') --d;
            FPort = id.substr(d);
            if (FPort.empty()) FPort = "0";
        }
    }
    FDevType = rbNovaDN->isChecked() ? devtypNovaKE : devtypNova;
    done(QDialog::Accepted);
}

// Row i of the combo box is entry i of FComList, and FinishWizard depends on that, so the two are
// refilled together.
void TFormAddDevice::RefreshComPorts()
{
    const int sel = cbbSerial->currentIndex();
    // The choice is remembered by device path and copied before the list is replaced, since its
    // index can change: if the first of two ports is unplugged, the second moves from 1 to 0.
    const std::string remembered = sel >= 0 && static_cast<size_t>(sel) < FComList.size() ? FComList[sel].first : "";
    if (ListSerialPorts) ListSerialPorts(FComList);
    cbbSerial->clear();
    int keep = -1;
    for (size_t i = 0; i < FComList.size(); ++i) {
        cbbSerial->addItem(ToQ(FComList[i].second + " (" + FComList[i].first + ")"));
        if (!remembered.empty() && FComList[i].first == remembered) keep = static_cast<int>(i);
    }
    // Qt selects the first item added to an empty combo box; setting -1 undoes that when the
    // earlier port is gone or none was chosen.
    cbbSerial->setCurrentIndex(keep);
}

// Creates the SSH form as a child of the dialog, which therefore deletes it, hangs in the
// callbacks and starts the connection. It does so once; later calls return at the first line.
void TFormAddDevice::InitSSHDevice()
{
    if (FFormSSHInit) return;
    auto* f = new TformSSHInit(this, FLoop);
    FFormSSHInit = f;
    f->SetMessClass(FMessClass);
    f->TCInit->setCurrentWidget(f->tiInitDev);
    f->ConDoneCB = [this] { pnlNext->setEnabled(true); };
    // Code 1 leaves OK as the only enabled button of the four, so the wizard can then only be
    // finished; other codes give Next and Abort back. The last code stays readable through
    // ReadExitCode.
    f->SetExitCode = [this](uint32_t code) {
        FExitCode = code;
        if (code == 1) {
            pnlOK->setEnabled(true);
            pnlNext->setEnabled(false);
            pnlAbort->setEnabled(false);
            pnlBack->setEnabled(false);
        } else {
            pnlNext->setEnabled(true);
            pnlAbort->setEnabled(true);
            pnlOK->setEnabled(false);
        }
    };
    f->SetNextEnabled = [this](bool next, bool back) {
        pnlNext->setEnabled(next);
        pnlBack->setEnabled(back);
    };
    // Outside direct mode a close request from the form is ignored, and the dialog ends through
    // its own buttons.
    f->DirectCloseCB = [this](TModalResult r) {
        if (FIsDirect) done(r == mrOk ? QDialog::Accepted : static_cast<int>(r));
    };
    // The form's window stays hidden and only runs the steps; its content widget lytBase is moved
    // onto the wizard page.
    f->hide();
    SetNewParent(lytGenUsers, f->lytBase);
    lytGenUsers->layout()->addWidget(f->lytBase);
    f->SetDirectMode(FIsDirect);
    // Has to come before the lines below, which use FComUnit without testing it for null.
    f->SetComUnit(false, true, FIPVer);
    f->FComUnit->DataDir = FDataDir;
    f->FComUnit->TmpDir = FTmpDir;
    f->FComUnit->IniFolder = FIniDir;
    f->OnLogCallBack = FOnLogCallBack;
    if (auto* tcp = dynamic_cast<TTCPComUnit*>(f->FComUnit)) {
        // The commissioning session: the device's key must be the one its ident file names.
        if (!FHash.empty()) tcp->SetSSHExpectedFingerprint(FHash);
    }
    f->ConnectThreadEnd = [this](TSender, bool, bool) { btnBackClick(); };
    f->FComUnit->SetSSHUserPass(FUser, FPass);
    if (OnComUnitReady) OnComUnitReady(*f->FComUnit);
    // Port 22 stays in force when FPort is empty, is not entirely a number, or lies outside 1 to
    // 65535: "2222" is used as it is, "70000" gives 22.
    uint16_t port = 22;
    {
        unsigned v = 0;
        auto [q, ec] = std::from_chars(FPort.data(), FPort.data() + FPort.size(), v);
        if (!FPort.empty() && ec == std::errc() && q == FPort.data() + FPort.size() && v > 0 && v < 65536)
            port = static_cast<uint16_t>(v);
    }
    // Kept last, so that folders, log callback, login, fingerprint and the OnComUnitReady hook are
    // in place before the unit gets its address.
    f->SetTCPCommUnit(CleanIP(FIP), port, false, true, false, true, false, 0);
}

} // namespace mv

#include "moc_FrmWizard.cpp"
