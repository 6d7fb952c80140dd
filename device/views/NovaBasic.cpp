#include "NovaBasic.h"

#include "FrmColPic.h"
#include "MvCodec.h"
#include "MvDateTime.h"
#include "MvFailureCause.h"
#include "MvFiles.h"
#include "MvFormatSettings.h"
#include "MvMessageDlg.h"
#include "MvPrintFile.h"
#include "MvNewFile.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"

#include <QLocale>

#include <fmt/format.h>
#include <fmt/printf.h>
#include <pugixml.hpp>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QSlider>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace mv {

namespace {

constexpr const char* CLogPrefix = "Nova: ";
constexpr int CShowBarAfterMs = 400;

TMvEventLoop& LoopOrMain(TMvEventLoop* loop)
{
    if (loop) return *loop;
    if (TMvEventLoop* m = MvMainLoop()) return *m;
    throw std::logic_error("device window without an event loop");
}

// The status line's transfer bar: its full width in a wide line, a quarter of a narrower one,
// down to a width that still holds "100%", so that the texts beside it are not cut to "…".
class TStatusProgressBar : public QProgressBar {
public:
    static constexpr int CWidth = 241;
    static constexpr int CLeast = 80;
    TStatusProgressBar(QWidget* parent, QWidget* line) : QProgressBar(parent)
    {
        line->installEventFilter(this);
        Fit(line->width());
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::Resize) Fit(static_cast<QWidget*>(obj)->width());
        return false;
    }

private:
    void Fit(int line) { setFixedWidth(std::clamp(line / 4, CLeast, CWidth)); }
};

// The work indicator: an arc that turns while the widget is enabled.
class TActivityIndicator : public QWidget {
public:
    explicit TActivityIndicator(QWidget* parent) : QWidget(parent)
    {
        FTimer.setInterval(80);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
            FAngle = (FAngle + 30) % 360;
            update();
        });
    }

protected:
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange) {
            if (isEnabled())
                FTimer.start();
            else
                FTimer.stop();
            update();
        }
        QWidget::changeEvent(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!isEnabled()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int d = std::min(width(), height()) - 6;
        const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
        p.setPen(QPen(QColor(0x1E, 0x64, 0xC8), 2.5));
        p.drawArc(r, -FAngle * 16, 270 * 16);
    }

private:
    QTimer FTimer;
    int FAngle = 0;
};

// Text lines of a stream as a string list reads them: a byte-order mark selects UTF-8 or
// UTF-16, else the 8-bit code page; CR, LF and CR LF end a line.
std::string StreamText(const std::vector<uint8_t>& s)
{
    std::string_view b(reinterpret_cast<const char*>(s.data()), s.size());
    if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") return std::string(b.substr(3));
    if (b.size() >= 2 && b.substr(0, 2) == "\xFF\xFE") return Utf16LEToUtf8(b.substr(2));
    if (b.size() >= 2 && b.substr(0, 2) == "\xFE\xFF") {
        std::string le(b.substr(2));
        for (size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
        return Utf16LEToUtf8(le);
    }
    return AnsiToUtf8(b);
}

} // namespace

// =============================================================================================
// Creation and destruction

TFormBasic::TFormBasic(QWidget* owner, TMvEventLoop* loop) : QWidget(owner), FLoop(LoopOrMain(loop))
{
    BuildForm();
    FormCreate();
}

TFormBasic::~TFormBasic()
{
    FormDestroy();
    *FAlive = false;
    // The content may live in the host's client area: it goes with the window.
    if (FContent && FContent->parent() != this) delete FContent.data();
}

void TFadingPanel::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        if (QGraphicsEffect* fade = graphicsEffect()) fade->setEnabled(!isEnabled());
    QFrame::changeEvent(e);
}

void TFormBasic::BuildForm()
{
    setObjectName(QStringLiteral("FormBasic"));
    setWindowTitle(QStringLiteral("Form1"));
    resize(875, 543);
    setWindowState(Qt::WindowMaximized);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    lytBase = new QWidget(this);
    lytBase->setObjectName(QStringLiteral("lytBase"));
    FContent = lytBase;
    outer->addWidget(lytBase);
    auto* base = new QVBoxLayout(lytBase);
    base->setContentsMargins(0, 0, 0, 0);
    base->setSpacing(0);

    PanelBack = new TFadingPanel(lytBase);
    PanelBack->setObjectName(QStringLiteral("PanelBack"));
    PanelBack->setEnabled(false);
    // Faded only while disabled (no connection): an opacity effect renders the panel through a
    // cached picture, and views that scroll or change below it leave faded remains of earlier
    // rows and pages on the screen.
    auto* fade = new QGraphicsOpacityEffect(PanelBack);
    fade->setOpacity(0.8);
    PanelBack->setGraphicsEffect(fade);
    base->addWidget(PanelBack, 1);
    // Takes the room of a hidden panel, so that the status bar stays at the foot of the window
    // instead of floating across its middle.
    base->addStretch(0);

    StatBar = new QFrame(lytBase);
    StatBar->setObjectName(QStringLiteral("StatBar"));
    StatBar->setFixedHeight(22);
    StatBar->setFrameShape(QFrame::StyledPanel);
    base->addWidget(StatBar);
    auto* sb = new QHBoxLayout(StatBar);
    sb->setContentsMargins(0, 0, 0, 0);
    sb->setSpacing(0);

    Layout1 = new QWidget(StatBar);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    auto* l1 = new QHBoxLayout(Layout1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->setSpacing(0);
    AniIndi = new TActivityIndicator(Layout1);
    AniIndi->setObjectName(QStringLiteral("AniIndi"));
    AniIndi->setFixedWidth(48);
    AniIndi->setEnabled(false);
    l1->addWidget(AniIndi);
    ProgressBar1 = new TStatusProgressBar(Layout1, StatBar);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Shown only while a transfer runs: an idle line gives its room to the texts.
    ProgressBar1->hide();
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    auto* pl = new QHBoxLayout(ProgressBar1);
    pl->setContentsMargins(0, 0, 0, 0);
    txtProgress = new QLabel(ProgressBar1);
    txtProgress->setObjectName(QStringLiteral("txtProgress"));
    txtProgress->setAlignment(Qt::AlignCenter);
    txtProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    pl->addWidget(txtProgress);
    l1->addWidget(ProgressBar1);
    auto* sbar = new TElidedLabel(Layout1);
    LabSBar = sbar;
    LabSBar->setObjectName(QStringLiteral("LabSBar"));
    // A long text (a file's whole path) is cut in its middle, with "…", and keeps a gap to the
    // address beside it, instead of widening the window's content past the host, which would push
    // its right side out of sight.
    sbar->Elide = Qt::ElideMiddle;
    LabSBar->setContentsMargins(4, 0, 10, 0);
    // The line's texts (this one, a record view's result beside it, the address) share a short
    // line by their stretch, each up to its text's width (CStatusTextPolicy), so that a long one
    // is cut before a short one, and none to "…" while another stands whole.
    LabSBar->setSizePolicy(CStatusTextPolicy);
    l1->addWidget(LabSBar, CStatusTextStretch);
    Layout1->setSizePolicy(CStatusTextPolicy);
    sb->addWidget(Layout1, 2 * CStatusTextStretch);
    // what the texts leave of a wide line lies between them and the address
    sb->addStretch(1);

    // gives way to the zoom bar in a narrow window (cut at its end) instead of lying under it
    lblCon = new TElidedLabel(StatBar);
    lblCon->setObjectName(QStringLiteral("lblCon"));
    lblCon->setMaximumWidth(410);
    lblCon->setAlignment(Qt::AlignCenter);
    lblCon->setContentsMargins(5, 0, 5, 0);
    lblCon->setSizePolicy(CStatusTextPolicy);
    sb->addWidget(lblCon, CStatusTextStretch);

    lytTrackZoom = new QWidget(StatBar);
    lytTrackZoom->setObjectName(QStringLiteral("lytTrackZoom"));
    lytTrackZoom->setFixedWidth(171);
    auto* zl = new QHBoxLayout(lytTrackZoom);
    zl->setContentsMargins(0, 0, 0, 0);
    zl->setSpacing(0);
    txtZoomNeg = new QLabel(QStringLiteral("-"), lytTrackZoom);
    txtZoomNeg->setObjectName(QStringLiteral("txtZoomNeg"));
    txtZoomNeg->installEventFilter(this);
    zl->addWidget(txtZoomNeg);
    tbZoom = new QSlider(Qt::Horizontal, lytTrackZoom);
    tbZoom->setObjectName(QStringLiteral("tbZoom"));
    tbZoom->setRange(1, 30);
    tbZoom->setSingleStep(1);
    tbZoom->setValue(10);
    tbZoom->setContentsMargins(3, 2, 3, 2);
    zl->addWidget(tbZoom, 1);
    txtZoomPos = new QLabel(QStringLiteral("+"), lytTrackZoom);
    txtZoomPos->setObjectName(QStringLiteral("txtZoomPos"));
    txtZoomPos->installEventFilter(this);
    zl->addWidget(txtZoomPos);
    txtZoomPerc = new QLabel(QStringLiteral("100 %"), lytTrackZoom);
    txtZoomPerc->setObjectName(QStringLiteral("txtZoomPerc"));
    txtZoomPerc->setFixedWidth(50);
    zl->addWidget(txtZoomPerc);
    sb->addWidget(lytTrackZoom);

    imgSecure = new QLabel(StatBar);
    imgSecure->setObjectName(QStringLiteral("imgSecure"));
    imgSecure->setFixedSize(28 + 4, 18);
    imgSecure->setContentsMargins(2, 0, 2, 0);
    sb->addWidget(imgSecure);
}

void TFormBasic::FormCreate()
{
    FVerInfo = GetAppVersionStr();
    FWorkCnt = 0;
    FGrpLst.clear();
    LabSBar->setText(QString());
    lytTrackZoom->hide();
}

void TFormBasic::FormDestroy()
{
    if (FDestroyed) return;
    FDestroyed = true;
    // The class name without its namespaces (also of a derived window without its own meta-object).
    std::string cls = typeid(*this).name();
    int status = 0;
    if (char* d = abi::__cxa_demangle(cls.c_str(), nullptr, nullptr, &status)) {
        if (status == 0) cls = d;
        std::free(d);
    }
    if (const size_t p = cls.rfind("::"); p != std::string::npos) cls.erase(0, p + 2);
    LogCallBack(this, "End: 0 " + cls);
    // A connect still running uses the unit; it ends within its own time-out.
    if (FTCPComUnit) FTCPComUnit->RequestClose = nullptr;
    JoinConnectThread();
    StopRecListing();
    FComUnit = nullptr;
    FTCPComUnit.reset();
    LogCallBack(this, "End: 1 " + cls);
    FRSComUnit.reset();
    LogCallBack(this, "End: 2 " + cls);
    FComUnit = nullptr;
    LogCallBack(this, "End: 3 " + cls);
    FGrpLst.clear();
    FGrpLst.shrink_to_fit();
    LogCallBack(this, "End: 4 " + cls);
    delete FMvPaintBoxCrvTime.data();
    LogCallBack(this, "End: 5 " + cls);
    delete FMvPaintBoxCrvOszi.data();
    LogCallBack(this, "End: 6 " + cls);
    delete FMvPaintBoxCrvFFT.data();
    LogCallBack(this, "End: 7 " + cls);
    delete FMvPaintBoxHarm.data();
    LogCallBack(this, "End:" + cls);
    OnLogCallBack = nullptr;
}

void TFormBasic::SetCapt(const std::string& Capt)
{
    FFrmCapt = Capt;
    setWindowTitle(ToQ(fmt::sprintf("%s - %s", FFrmCapt, FVerInfo)));
}

void TFormBasic::PrepareShutdown()
{
    LogCallBack(this, "PrepareShutdown");
    if (FComUnit) FComUnit->RequestClose = nullptr;
}

// =============================================================================================
// Connection set-up

void TFormBasic::SetComUnit(bool IsSerial, bool useSSH, TIpVer IPVersion)
{
    FSecureConnection = useSSH;
    if (IsSerial) {
        FRSComUnit = std::make_unique<TRSComUnit>(FLoop);
        FComUnit = FRSComUnit.get();
    } else {
        FTCPComUnit = std::make_unique<TTCPComUnit>(FLoop, useSSH);
        FComUnit = FTCPComUnit.get();
        FTCPComUnit->SetIPVersion(IPVersion);
    }
    if (!FComUnit) return;
    BindUnit();
    FComUnit->SetProgUser(FUserVer);
}

void TFormBasic::BindUnit()
{
    TComUnit& u = *FComUnit;
    u.OnLogCallBack = [this](TSender s, const std::string& ln, bool memo) { LogPrepare(s, ln, memo); };
    u.OnNewXMLFile = [this](TSender s, const std::string& fn, int32_t t) { CallBackXML(s, fn, t); };
    u.OnConnDone = [this](TSender s, bool c) { ConnEst(s, c); };
    u.UpdateGrid = [this](TSender s) { FileUpdateGrid(s); };
    u.StopWork = [this] { StopWork(); };
    u.ClearWork = [this] { ClearWork(); };
    u.RecOverview = [this](TSender s, std::vector<uint8_t> b) { FileRecOverView(s, std::move(b)); };
    u.EvtOverview = [this](TSender s, const std::vector<uint8_t>& b) { FileEvtOverView(s, b); };
    u.RecToTable = [this](TSender s, const std::string& fn) { FileRecToTable(s, fn); };
    u.EvtToTable = [this](TSender s, const std::string& fn) { FileEvtToTable(s, fn); };
    u.SetNewDisplayImage = [this](TSender s, const std::vector<uint8_t>& b) { SetNewDisplayImage(s, b); };
    u.OnConCallack = [this](TSender s, const std::string& t) { SetLabConText(s, t); };
    u.DisplayConnMessage = [this](const std::string& t, TMsgDlgType mt, TThreadedMessageCallBack cb,
                                  TMsgDlgButtons b, TMsgDlgBtn d) { DisplayConnMessage(t, mt, std::move(cb), b, d); };
    u.ThreadExceptCallBack = [this](TSender s) { ThreadExceptCallBack(s); };
    u.NAKCB = [this](TSender s, uint32_t code) { NAKCB(s, code); };
    if (FTCPComUnit && FTCPComUnit->ReadThread()) {
        TIdReadThreadTCP& t = *FTCPComUnit->ReadThread();
        t.SetWork([this](TSender s, TWorkMode m, int64_t n) { ComUnitOnWork(s, m, n); });
        t.SetBeginWork([this](TSender s, TWorkMode m, int64_t n) { ComUnitOnWorkBegin(s, m, n); });
        t.SetEndWork([this](TSender s, TWorkMode m) { ComUnitOnWorkEnd(s, m); });
    }
    if (FRSComUnit) {
        FRSComUnit->OnWork = [this](TSender s, TWorkMode m, int64_t n) { ComUnitOnWork(s, m, n); };
        FRSComUnit->OnWorkBegin = [this](TSender s, TWorkMode m, int64_t n) { ComUnitOnWorkBegin(s, m, n); };
        FRSComUnit->OnWorkEnd = [this](TSender s, TWorkMode m) { ComUnitOnWorkEnd(s, m); };
    }
}

void TFormBasic::StartConnectThread(std::function<void()> body, bool reconnect)
{
    JoinConnectThread();
    FConnectBusy = true;
    std::weak_ptr<bool> alive = FAlive;
    FConnectThread = std::thread([this, alive, reconnect, body = std::move(body)] {
        try {
            body();
        } catch (...) {
            FConnSucces = false;
            FLoop.Post([this, alive] {
                if (auto a = alive.lock(); a && *a) LogCallBack(this, "Connect Error");
            });
        }
        // The end handler runs on the user-interface thread once the thread is done.
        FLoop.Post([this, alive, reconnect] {
            if (auto a = alive.lock(); !a || !*a) return;
            JoinConnectThread();
            if (reconnect)
                ReconnectEnd();
            else
                ConnEnd(this);
        });
    });
}

void TFormBasic::JoinConnectThread()
{
    if (FConnectThread.joinable()) FConnectThread.join();
    FConnectBusy = false;
}

bool TFormBasic::SetTCPCommUnit(const std::string& IP, uint16_t Port, bool FTP, bool DoConnect, bool SetFolder,
                                bool ZipFiles, bool CheckXMLFileVersions, uint16_t OutPort)
{
    FConnSucces = true;
    if (!FTCPComUnit) {
        LogCallBack(this, "No TCP unit");
        FConnSucces = false;
        if (DoConnect)
            StartConnectThread([] {});
        else
            EndWork();
        return true;
    }
    FTCPComUnit->SetIPAndPort(IP, Port, OutPort);
    FTCPComUnit->SetIsOffline(IP.empty());
    FTCPComUnit->SetUseFTP(FTP);
    FTCPComUnit->SetZipFiles(ZipFiles);
    FTCPComUnit->SetFolder(SetFolder);
    FTCPComUnit->SetVisibility(FVisibility);
    FTCPComUnit->SetCheckXMLFileVersions(CheckXMLFileVersions);
    if (DoConnect) {
        TTCPComUnit* unit = FTCPComUnit.get();
        StartConnectThread([this, unit] {
            unit->DoConnect();
            if (!unit->IsConnected()) FConnSucces = false;
            FAuthError = unit->AuthError();
        });
    } else {
        EndWork();
    }
    return true;
}

bool TFormBasic::SetSerialComUnit(uint16_t Port, bool DoConnect, bool SetFolder, bool ZipFiles,
                                  bool CheckXMLFileVersions, bool UseSecureConnection)
{
    FConnSucces = false;
    if (!FRSComUnit) {
        LogCallBack(this, "No serial unit");
        if (DoConnect)
            StartConnectThread([] {});
        else
            EndWork();
        return true;
    }
    FRSComUnit->SetUseFTP(false);
    FRSComUnit->SetZipFiles(ZipFiles);
    FRSComUnit->SetFolder(SetFolder);
    FRSComUnit->SetCheckXMLFileVersions(CheckXMLFileVersions);
    FRSComUnit->SetVisibility(FVisibility);
    if (!DoConnect) {
        EndWork();
        return true;
    }
    // Port 0 keeps a device path that the serial port list gave before.
    if (Port != 0 || FRSComUnit->ComPortPath().empty()) FRSComUnit->SetComPort(Port);
    FRSComUnit->DoConnect();
    FConnectBusy = true;
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Postpone([this, alive, UseSecureConnection] {
        if (auto a = alive.lock(); a && *a) SerialSessionStep(UseSecureConnection);
    }, 2000);
    return true;
}

// The waits of the serial start are delayed calls: the user-interface thread never sleeps.
void TFormBasic::SerialSessionStep(bool useSecure)
{
    if (!FRSComUnit) return;
    FConnSucces = FRSComUnit->IsConnected();
    std::weak_ptr<bool> alive = FAlive;
    FLoop.PostDelayed(500, [this, alive, useSecure] {
        if (auto a = alive.lock(); !a || !*a || !FRSComUnit) return;
        if (FConnSucces && useSecure) {
            FRSComUnit->SendStartCommand(0, FRSComUnit->SSHUser(), FRSComUnit->SSHPassword());
        } else if (FConnSucces) {
            FRSComUnit->SetCCCIVer(4);
            FRSComUnit->SendCommand("CCC_SESSION_STR_ADV", 1, 1, 2);
        }
        if (FRSComUnit->IsTimerActive()) {
            FConnSucces = true;
            FConnectBusy = false;
            ConnEnd(this);
            return;
        }
        SerialWait(0);
    });
}

// Up to 30 checks 100 ms apart for the session answer (the unit's command timer runs).
void TFormBasic::SerialWait(int round)
{
    std::weak_ptr<bool> alive = FAlive;
    FLoop.PostDelayed(100, [this, alive, round] {
        if (auto a = alive.lock(); !a || !*a || !FRSComUnit) return;
        const bool active = FRSComUnit->IsTimerActive();
        if (!active && round + 1 < 30) return SerialWait(round + 1);
        FConnSucces = active;
        if (!active) FRSComUnit->DoDisconnect(false);
        FConnectBusy = false;
        ConnEnd(this);
    });
}

void TFormBasic::ConnEnd(TSender)
{
    if (ConnectThreadEnd) ConnectThreadEnd(this, FConnSucces, FAuthError);
}

void TFormBasic::ConnEst(TSender, bool Connected)
{
    if (FReconnecting) {
        // The session of a reconnect is up (or failed): what waited for it goes now (or not).
        FReconnecting = false;
        auto pending = std::move(FPendingSends);
        FPendingSends.clear();
        if (Connected && FComUnit)
            FLoop.Post([this, alive = std::weak_ptr<bool>(FAlive), pending = std::move(pending)] {
                // (a window closing meanwhile sends nothing after its session's end)
                if (auto a = alive.lock(); !a || !*a || !FComUnit || FComUnit->ShutingDown()) return;
                for (const auto& send : pending) send(*FComUnit);
            });
    }
    if (FComUnit) {
        if (Connected) {
            imgSecure->setPixmap(QPixmap::fromImage(LockImage(FSecureConnection)));
            Ftme = FComUnit->tmeSet().tz;
            PanelBack->setEnabled(true);
        } else {
            PanelBack->setEnabled(false);
        }
        AniIndi->setEnabled(false);
        if (XMLVersionCallback) XMLVersionCallback(this, FComUnit->MessDBVersion());
    }
    if (ConnEstCB) ConnEstCB(Connected);
}

QImage TFormBasic::LockImage(bool secure)
{
    QImage img(28, 18, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = secure ? QColor(0x00, 0x80, 0x00) : QColor(0xC8, 0x00, 0x03);
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    // Shackle: closed over the body when secure, swung open when not.
    QPainterPath shackle;
    if (secure) {
        shackle.moveTo(10, 9);
        shackle.lineTo(10, 6);
        shackle.arcTo(QRectF(10, 2, 8, 8), 180, -180);
        shackle.lineTo(18, 9);
    } else {
        shackle.moveTo(18, 9);
        shackle.lineTo(18, 6);
        shackle.arcTo(QRectF(18, 2, 8, 8), 180, -180);
    }
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(7, 8.5, 14, 9), 2, 2);
    return img;
}

void TFormBasic::SetLabConText(TSender, const std::string& Text)
{
    if (!lblCon) return;
    const QString t = ToQ(Text);
    lblCon->setMaximumWidth(lblCon->fontMetrics().horizontalAdvance(t) + 10 + 10);
    lblCon->setText(t);
    lblCon->setToolTip(t);
}

void TFormBasic::NAKCB(TSender, uint32_t) { EndWork(); }

bool TFormBasic::CheckConnection()
{
    try {
        if (FTCPComUnit) {
            if (FTCPComUnit->IsOffline()) return true;
            if (FTCPComUnit->IsConnected()) return true;
            // A connect still runs: a second one must not race it.
            if (FConnectBusy) return false;
            // Like the first connect, on a worker: the window stays usable for up to the link's
            // time-out, and a new or changed host key can be asked.
            LogCallBack(this, "Connecting");
            FReconnecting = true;
            FPendingSends.clear();
            TTCPComUnit* unit = FTCPComUnit.get();
            std::weak_ptr<bool> alive = FAlive;
            StartConnectThread([this, unit, alive] {
                try {
                    unit->DoConnect();
                } catch (const std::exception& e) {
                    const std::string line = fmt::sprintf("%s_%s", "EXCEPT", e.what());
                    FLoop.Post([this, alive, line] {
                        if (auto a = alive.lock(); a && *a) LogCallBack(this, line);
                    });
                }
                FAuthError = unit->AuthError();
            }, true);
            return false;
        }
        return FRSComUnit != nullptr;
    } catch (const std::exception& e) {
        LogCallBack(this, fmt::sprintf("Basic Check %s_%s", "EXCEPT", e.what()));
        if (FComUnit) FComUnit->DoDisconnect(false);
        return false;
    }
}

void TFormBasic::ReconnectEnd()
{
    if (FTCPComUnit && FTCPComUnit->IsConnected()) return;  // the commands wait for `ConnEst`
    // The reconnect failed: what waited for it is dropped, as a command without connection is.
    FReconnecting = false;
    FPendingSends.clear();
}

void TFormBasic::SendWhenConnected(std::function<void(TComUnit&)> send)
{
    if (CheckConnection()) {
        if (FComUnit) send(*FComUnit);
    } else if (FReconnecting) {
        FPendingSends.push_back(std::move(send));
    }
}

// =============================================================================================
// Device commands

void TFormBasic::SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd)
{
    SendWhenConnected([=](TComUnit& u) { u.SendCommand(Info, Cmd, Priv, ExtCmd); });
}

void TFormBasic::SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                                  const std::string& Text, bool LUA)
{
    SendWhenConnected([=](TComUnit& u) { u.SendCommand(Info, Cmd, Priv, ExtCmd, Text, LUA); });
}

void TFormBasic::SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                                  const std::string& Text, uint32_t Pos, bool LUA)
{
    SendWhenConnected([=](TComUnit& u) { u.SendCommandResume(Info, Cmd, Priv, ExtCmd, Text, Pos, LUA); });
}

void TFormBasic::SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd, uint32_t ID)
{
    SendWhenConnected([=](TComUnit& u) { u.SendCommand(Info, Cmd, Priv, ExtCmd, ID); });
}

void TFormBasic::SendCommandToComFile(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                                      const std::string& FN)
{
    SendWhenConnected([=](TComUnit& u) { u.SendCommandFile(Info, Cmd, Priv, ExtCmd, FN); });
}

void TFormBasic::SendCommandToComCCCIFile(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                                          const std::string& TarFileName, const std::string& FN)
{
    SendWhenConnected([=](TComUnit& u) { u.SendCommandCCCIFile(Info, Cmd, Priv, ExtCmd, TarFileName, FN); });
}

QLabel* TFormBasic::NewLinkLostLine(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("lblLinkLost"));
    l->setStyleSheet(QStringLiteral("QLabel, QLabel:disabled { color: #ffffff; background: #c00000; "
                                    "font-weight: bold; padding: 4px; }"));
    l->hide();
    return l;
}

void TFormBasic::ShowLinkLost(QLabel* line)
{
    line->setText(ToQ(fmt::format("Verbindungsabbruch um {} ({}): die angezeigten Werte sind veraltet.",
                                  FromQ(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))), SClockPC)));
    line->show();
}

void TFormBasic::SendLuaToCom(const std::string& Text, TScratchPadProc output)
{
    SendWhenConnected([Text, output = std::move(output)](TComUnit& u) { u.SendLuaCommand(Text, output); });
}

void TFormBasic::RecUebClick(TSender) { SendCommandToCom("CCC_READOUT_REC_LS", 5, 0, 0); }
void TFormBasic::RecClick(TSender, const std::string& RecName)
{
    SendCommandToCom("CCC_READOUT_REC_RD", 5, 0, 1, RecName, false);
}
void TFormBasic::RecClick(TSender, const std::string& RecName, uint32_t Pos)
{
    SendCommandToCom("CCC_READOUT_REC_RD", 5, 0, 1, RecName, Pos, false);
}
// Downloads are left to the system's write-back; before the device deletes its originals the copies
// are forced to disk, so that a crash of the PC right after cannot take both. Where the system
// reports a write error nothing is deleted (told once until a forcing succeeds again).
bool TFormBasic::ForceDownloadsToDisk()
{
    if (!FComUnit) return true;
    for (const std::string* d : {&FComUnit->RecDir, &FComUnit->EvtDir}) {
        if (d->empty() || ForceUnforcedCommits(*d)) continue;
        const std::string why = fmt::format(
            "Die heruntergeladenen Dateien in {} konnten nicht auf den Datenträger geschrieben werden ({}); "
            "auf dem Gerät wird nichts gelöscht.",
            *d, WriteFailureCauseAt(errno, *d));
        LogCallBack(this, why);
        if (!FForceFailTold) DisplayMessage(why, mtError, nullptr, mbOK, mbOK);
        FForceFailTold = true;
        return false;
    }
    FForceFailTold = false;
    return true;
}

void TFormBasic::RecDel(TSender, const std::string& FN)
{
    if (!ForceDownloadsToDisk()) return;
    SendCommandToCom("CCC_READOUT_REC_RM", 5, 0, 2, FN, false);
}
void TFormBasic::RecDelAll(TSender)
{
    if (!ForceDownloadsToDisk()) return;
    SendCommandToCom("CCC_READOUT_REC_RMALL", 5, 0, 3);
}
void TFormBasic::EvtUebClick(TSender) { SendCommandToCom("CCC_READOUT_EVT_LS", 5, 0, 16); }
void TFormBasic::EvtClick(TSender, const std::string& EvtName)
{
    SendCommandToCom("CCC_READOUT_EVT_RD", 5, 0, 17, EvtName, false);
}
void TFormBasic::EvtClick(TSender, const std::string& EvtName, uint32_t Pos)
{
    SendCommandToCom("CCC_READOUT_EVT_RD", 5, 0, 17, EvtName, Pos, false);
}
void TFormBasic::EvtDel(TSender, const std::string& FN)
{
    if (!ForceDownloadsToDisk()) return;
    SendCommandToCom("CCC_READOUT_EVT_RM", 5, 0, 18, FN, false);
}
void TFormBasic::EvtDelAll(TSender)
{
    if (!ForceDownloadsToDisk()) return;
    SendCommandToCom("CCC_READOUT_EVT_RMALL", 5, 0, 19);
}
void TFormBasic::GetNewDisplayImage(TSender) { SendCommandToCom("CCC_READOUT_DISP_RD", 5, 0, 33); }
void TFormBasic::GetPara(TSender) { SendCommandToCom("CCC_SETUP_RD_ALL", 3, 0, 1); }

void TFormBasic::StartStream(TSender, TDataObj Kind)
{
    SendCommandToCom("CCC_STREAM_START", 4, 0, 1, CDataObj[Kind]);
    FStreamRunning = true;
}

void TFormBasic::StartStreamWithBinary(TSender Sender, TDataObj Kind)
{
    if (FComUnit) FComUnit->SetStreamWithBin(true);
    StartStream(Sender, Kind);
}

void TFormBasic::StopStream(TSender)
{
    if (!FStreamRunning || !FComUnit || !FComUnit->IsConnected()) return;
    FStreamRunning = false;
    SendCommandToCom("CCC_STREAM_STOP", 4, 0, 65535, FComUnit->StreamRec().ObjHdl);
}

std::string TFormBasic::ControlDeviceLua(TBtnControlDevice Btn)
{
    switch (Btn) {
    case BtnLeft: return "gpio.keyLeft()";
    case BtnRight: return "gpio.keyRight()";
    case BtnTop: return "gpio.keyUp()";
    case BtnDown: return "gpio.keyDown()";
    case BtnEnter: return "gpio.keyEnter()";
    }
    return {};
}

void TFormBasic::ControlDevice(TSender, TBtnControlDevice Btn)
{
    const std::string lua = ControlDeviceLua(Btn);
    if (lua.empty()) return;
    SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, lua, true);
}

// =============================================================================================
// Answers

namespace {

// A line with the first 16 bytes of its name case folded into two numbers that order as the
// names do: most comparisons of a sort end on them, without a look into the text.
struct TNovaBasicListLine {
    uint64_t Key0 = 0, Key1 = 0;
    const char* Data = nullptr;
    size_t Size : 63 = 0;
    size_t Ascii : 1 = 1;  // the keyed bytes are all ASCII, so the keys order as the names
    std::string_view Text() const { return {Data, Size}; }
};

TNovaBasicListLine NovaBasicListLine(std::string_view line)
{
    TNovaBasicListLine l;
    l.Data = line.data();
    l.Size = line.size();
    const size_t n = std::min<size_t>(line.size(), 16);
    for (size_t i = 0; i < 16; ++i) {
        uint64_t c = 0;
        if (i < n) {
            c = static_cast<unsigned char>(line[i]);
            if (c >= 0x80) l.Ascii = 0;
            if (c >= 'A' && c <= 'Z') c += 32;
        }
        uint64_t& k = i < 8 ? l.Key0 : l.Key1;
        k = (k << 8) | c;
    }
    return l;
}

// Three-way, so that the sort learns at once when two names are alike (they keep the text's order).
int NovaBasicListCompare(std::string_view a, std::string_view b)
{
    // ASCII names (all a device lists) are compared in place, case folded; only a name beyond
    // ASCII goes through the Unicode comparison, which orders ASCII the same way
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80)
            return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                    QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                                    Qt::CaseInsensitive);
        const int fx = (x >= 'A' && x <= 'Z') ? x + 32 : x, fy = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (fx != fy) return fx - fy;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

std::vector<std::string_view> TFormBasic::SortedListLines(std::string_view text, const std::atomic<bool>* cancel)
{
    std::vector<TNovaBasicListLine> lines;
    size_t i = 0;
    // the next line feed, then a carriage return before it (find_first_of looked each byte up in
    // its set of two)
    size_t lf = text.find('\n');
    while (i < text.size()) {
        if (cancel && (lines.size() & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed)) return {};
        if (lf != std::string_view::npos && lf < i) lf = text.find('\n', i);
        size_t e = lf == std::string_view::npos ? text.size() : lf;
        e = std::min(e, text.substr(0, e).find('\r', i));
        if (e == text.size()) {
            lines.push_back(NovaBasicListLine(text.substr(i)));
            break;
        }
        lines.push_back(NovaBasicListLine(text.substr(i, e - i)));
        i = e + 1;
        if (text[e] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
    // equal keys (or a key with bytes beyond ASCII) leave the order to the names themselves, and
    // names alike keep the order of the text (a sort in place: no second array of the lines)
    std::sort(lines.begin(), lines.end(), [](const TNovaBasicListLine& a, const TNovaBasicListLine& b) {
        if (a.Ascii && b.Ascii) {
            if (a.Key0 != b.Key0) return a.Key0 < b.Key0;
            if (a.Key1 != b.Key1) return a.Key1 < b.Key1;
        }
        const int c = NovaBasicListCompare(a.Text(), b.Text());
        return c != 0 ? c < 0 : a.Data < b.Data;
    });
    std::vector<std::string_view> out;
    out.reserve(lines.size());
    for (const TNovaBasicListLine& l : lines) out.push_back(l.Text());
    return out;
}

std::string_view TFormBasic::ListText(const std::vector<uint8_t>& Stream, std::string& Converted)
{
    // a device lists plain ASCII without a byte-order mark: read as it lies, not copied
    uint8_t high = 0;
    for (const uint8_t b : Stream) high |= b;
    if (high < 0x80) return {reinterpret_cast<const char*>(Stream.data()), Stream.size()};
    Converted = StreamText(Stream);
    return Converted;
}

void TFormBasic::ReadList(const std::vector<uint8_t>& stream, std::vector<std::string>& list,
                          const std::atomic<bool>* cancel)
{
    list.clear();
    std::string converted;
    const std::vector<std::string_view> lines = SortedListLines(ListText(stream, converted), cancel);
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    list.reserve(lines.size());
    for (const std::string_view l : lines) list.emplace_back(l);
}

void TFormBasic::FileRecOverView(TSender, std::vector<uint8_t> Stream)
{
    StopRecListing();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    FRecListCancel = cancel;
    const uint32_t gen = ++FRecListGen;
    // The thread touches nothing of the window: the window waits for it before it goes, and
    // the result is handed over on the loop, where the window's life is checked.
    FRecListThread = std::thread([this, stream = std::move(Stream), cancel, gen, prepare = RecListPreparer(),
                                  alive = FAlive, loop = &FLoop]() mutable {
        std::unique_ptr<TRecListing> listing;
        {
            std::string converted;
            const std::vector<std::string_view> lines = SortedListLines(ListText(stream, converted), cancel.get());
            if (cancel->load()) return;
            if (prepare) {
                listing = prepare(lines, *cancel);
            } else {
                listing = std::make_unique<TRecListing>();
                listing->Lines.assign(lines.begin(), lines.end());
            }
        }
        std::vector<uint8_t>().swap(stream);  // its room goes back before the entries' lines are made
        if (!listing || cancel->load()) return;
        listing->Complete(*cancel);
        if (cancel->load()) return;
        loop->Post([this, alive, gen, done = std::shared_ptr<TRecListing>(std::move(listing))] {
            if (*alive && gen == FRecListGen) ShowRecListing(done);
        });
    });
}

void TFormBasic::StopRecListing()
{
    if (FRecListCancel) FRecListCancel->store(true);
    if (FRecListThread.joinable()) FRecListThread.join();
}

void TFormBasic::FileEvtOverView(TSender, const std::vector<uint8_t>& Stream)
{
    std::vector<std::string> list;
    ReadList(Stream, list);
    EvtOverView(list);
}

void TFormBasic::FileRecToTable(TSender, const std::string& FN) { RecToTable(FN); }
void TFormBasic::FileEvtToTable(TSender, const std::string& FN) { EvtToTable(FN); }
void TFormBasic::FileAsyncToTable(TSender, const std::string& FN) { AsyncToTable(FN); }

void TFormBasic::FileUpdateGrid(TSender)
{
    if (FComUnit)
        UpdateGrid();
    else
        QApplication::beep();
}

void TFormBasic::CallBackXML(TSender, const std::string& FileName, int32_t XMLType)
{
    switch (XMLType) {
    case 0: {
        pugi::xml_document doc;
        if (!doc.load_file(FileName.c_str())) return;
        const pugi::xpath_node_set sel = doc.select_nodes("//*[@name='mvAppl']");
        if (sel.empty()) return;
        std::string path = "usrMan";
        pugi::xml_node n = sel.first().node().parent();
        while (n.type() == pugi::node_element && std::string_view(n.name()) != "system") {
            path = std::string(n.attribute("name").value()) + "/" + path;
            n = n.parent();
        }
        // No "system" element above the application node: nothing to ask for.
        if (n.type() != pugi::node_element) return;
        SendCommandToCom("CCC_SETUP_RD_ONE", 3, 0, 2, path, false);
        break;
    }
    case 1: ParaToTable(FileName); break;
    case 2:
        LogCallBack(this, fmt::sprintf("New XML %s", FileName));
        if (FMessClass) {
            try {
                FMessClass->ReloadDB();
            } catch (const std::exception& e) {
                LogCallBack(this, fmt::sprintf("%s_%s", "EXCEPT", e.what()));
            }
            if (XMLVersionCallback) XMLVersionCallback(this, static_cast<uint32_t>(FMessClass->Version()));
        }
        break;
    default: break;
    }
}

bool TFormBasic::GetMGNovaPtr(TSender, uint32_t AID, TMGNovaRec& NovaRec)
{
    NovaRec.Short.clear();
    NovaRec.Unt.clear();
    NovaRec.SrcID = AID;
    TMessRec rec;
    if (OnGetMessPtr && OnGetMessPtr(this, AID, rec)) {
        NovaRec.SrcID = AID;
        NovaRec.Short = rec.Short;
        NovaRec.Unt = rec.Unt;
        NovaRec.NovaTyp = rec.ValTyp;
        NovaRec.ValGrp = rec.ValGrp;
        NovaRec.Phase = rec.Phase;
        return true;
    }
    NovaRec = TMGNovaRec{};
    NovaRec.Short = std::string(CEmpty);
    return false;
}

std::string TFormBasic::CheckEmpty(const std::string& Text) { return SameTextAZ(Text, CEmpty) ? std::string() : Text; }

bool TFormBasic::GetAndCheckList(const pugi::xml_node& Node, const std::string& Value)
{
    for (pugi::xml_node c = Node.first_child(); c; c = c.next_sibling()) {
        const pugi::xml_node f = c.first_child();
        const std::string text = f ? f.value() : std::string(CEmpty);
        if (SameTextAZ(text, Value)) return true;
    }
    return false;
}

bool TFormBasic::GetAndCheckValue(const pugi::xml_node& Node, pugi::xml_node& Child, std::string& Value)
{
    Child = pugi::xml_node();
    Value.clear();
    if (!Node) return false;
    Child = Node.first_child();
    if (Child) Value = Child.value();
    return true;
}

// =============================================================================================
// Logging and dialogs

void TFormBasic::LogCallBack(TSender, const std::string& Text)
{
    if (OnLogCallBack) OnLogCallBack(this, CLogPrefix + Text);
}

void TFormBasic::LogPrepare(TSender Sender, const std::string& Text, bool) { LogCallBack(Sender, Text); }

void TFormBasic::DisplayMessage(const std::string& Text, TMsgDlgType MsgType, TThreadedMessageCallBack CB,
                                TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton)
{
    if (FLoop.InLoopThread()) {
        if (CntDlgBoxes) CntDlgBoxes(true);
        if (FHandle) FHandle->raise();
        LogCallBack(this, "Show Message: " + Text);
        // The dialog opens after the current event, also when this window has closed meanwhile.
        QPointer<QWidget> parent = FHandle;
        FLoop.Postpone([parent, Text, MsgType, CB, MessageButtons, DefButton, cnt = CntDlgBoxes] {
            ShowDLGOn(parent.data(), Text, MsgType, MessageButtons, DefButton, CB, cnt);
        }, 0);
        return;
    }
    // From another thread: everything, the counter and the log line included, runs on the
    // user-interface thread; the calling thread does not wait for it.
    const std::string starred = Text + "*";
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Post([this, alive, starred, MsgType, CB, MessageButtons, DefButton] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (CntDlgBoxes) CntDlgBoxes(true);
        if (FHandle) FHandle->raise();
        LogCallBack(this, "Show Message*: " + starred);
        ShowDLG(starred, MsgType, MessageButtons, DefButton, CB, CntDlgBoxes);
    });
}

void TFormBasic::ShowDLG(const std::string& Text, TMsgDlgType MsgType, TMsgDlgButtons MessageButtons,
                         TMsgDlgBtn DefButton, TThreadedMessageCallBack CB, TBoolProc CntCB)
{
    ShowDLGOn(FHandle.data(), Text, MsgType, MessageButtons, DefButton, std::move(CB), std::move(CntCB));
}

void TFormBasic::ShowDLGOn(QWidget* parent, const std::string& Text, TMsgDlgType MsgType,
                           TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton, TThreadedMessageCallBack CB,
                           TBoolProc CntCB)
{
    auto onClose = [CB, CntCB](TModalResult r) {
        try {
            if (CntCB) CntCB(false);
            if (CB) CB(nullptr, r);
        } catch (...) {
            QApplication::beep();
        }
    };
    // The dialog belongs to the main window: it stays when this window closes meanwhile.
    MessageDlgAsync(Text, MsgType, MessageButtons, DefButton, onClose, parent);
}

void TFormBasic::DisplayConnMessage(const std::string& Text, TMsgDlgType MsgType, TThreadedMessageCallBack CB,
                                    TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton)
{
    if (Text == SLinkLost) {
        LinkLost();
        if (LinkLostCB) LinkLostCB();
        if (LinkLossTold()) return;
    }
    std::string shown;
    if (FTCPComUnit)
        shown = fmt::sprintf("%s:%s%s%s %d - %s %s %s", Text, "\r\n", "\r\n", FTCPComUnit->Host(),
                             FTCPComUnit->Port(), FTCPComUnit->Plant(), FTCPComUnit->Field(), FTCPComUnit->Device());
    else if (FRSComUnit)
        shown = fmt::sprintf("%s:%s%s %s %s %s", Text, "\r\n", "\r\n", FRSComUnit->Plant(), FRSComUnit->Field(),
                             FRSComUnit->Device());
    // A sentence that ends in its own mark ("abgeschlossen!", "zurücksetzen?") takes no colon after it,
    // nor does a text of several lines (a message and the device's own words below it), where the
    // colon would read as the end of the device's words.
    if (!shown.empty() && !Text.empty() &&
        (std::string_view(".!?:").find(Text.back()) != std::string_view::npos || Text.find('\n') != std::string::npos))
        shown.erase(Text.size(), 1);
    if (!shown.empty()) DisplayMessage(shown, MsgType, std::move(CB), MessageButtons, DefButton);
}

void TFormBasic::DisplayAsyncConnMessage(const std::string& Text, TMsgDlgType MsgType, TThreadedMessageCallBack CB,
                                         TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton)
{
    MessageDlgAsync(Text, MsgType, MessageButtons, DefButton, [CB](TModalResult r) {
        if (CB) CB(nullptr, r);
    }, FHandle.data());
}

// =============================================================================================
// Work indicator and progress

void TFormBasic::StartWork(const std::string& Text)
{
    ++FOwnWork;
    AniIndi->setEnabled(true);
    if (WorkCallback) WorkCallback(this, Text, true, false);
}

void TFormBasic::EndWork()
{
    if (FOwnWork > 0) --FOwnWork;
    AniIndi->setEnabled(false);
    if (WorkCallback) WorkCallback(this, std::string(), false, false);
}

void TFormBasic::StopWork() { EndWork(); }

void TFormBasic::ClearWork()
{
    FOwnWork = 0;
    if (AniIndi) AniIndi->setEnabled(false);
    // A lost link ends no transfer's work: its bar would stand at its last percentage.
    ResetProgress();
    if (WorkCallback) WorkCallback(this, std::string(), false, true);
}

void TFormBasic::EndWork(TSender) { EndWork(); }

bool TFormBasic::TransferRunning() const
{
    // (the first connect and its session are the host's wait, not a transfer)
    return FOwnWork > 0 && FComUnit && !FConnectBusy && !FReconnecting && !FComUnit->ShutingDown() &&
           FComUnit->IsConnected() && FComUnit->ExchangeOwed();
}

void TFormBasic::CancelTransfer()
{
    if (!TransferRunning()) return;
    LogCallBack(this, "Transfer cancelled by the user");
    // A link that cannot be closed lets the file arrive: it is dropped then, not stored.
    if (!AbortExchange(true) && FComUnit) FComUnit->CancelFileAnswers();
}

bool TFormBasic::AbortExchange(bool EndOwnWork, bool Always)
{
    bool stopped = true;
    if (FComUnit) {
        std::weak_ptr<bool> alive = FAlive;
        stopped = FComUnit->AbortExchange([this, alive] {
            if (auto a = alive.lock(); !a || !*a || !FComUnit || FComUnit->ShutingDown()) return;
            LogCallBack(this, "Link opened again after the cancel");
            CheckConnection();
        }, Always);
    }
    // (an answer being read is owed too, whatever the unit's flags say of it by now)
    if (!stopped && FComUnit && (FComUnit->ExchangeOwed() || FWorkCnt > 0)) TellAnswerStillComing();
    while (EndOwnWork && FOwnWork > 0) EndWork();
    return stopped;
}

void TFormBasic::TellAnswerStillComing()
{
    if (!LabSBar) return;
    // (the bar shows the answer being read; none begun yet: its size is not known)
    const int64_t left = FWorkCnt > 0 && FBarMax > FBarValue ? FBarMax - FBarValue : -1;
    const uint32_t rate = FComUnit ? FComUnit->LinkBytesPerSecond() : 0;
    std::string told = "Abgebrochen. Die Datei, die schon unterwegs ist, muss über die serielle Verbindung noch ankommen";
    told += StillComingFor(left, rate);
    told += ". Danach ist die Verbindung wieder frei.";
    LogCallBack(this, "Cancelled, the answer on its way still arrives: " + std::to_string(left) + " bytes left");
    // (no tooltip of its own: the line shows a cut text whole there itself, and an own one would
    // outlive the text)
    LabSBar->setText(ToQ(told));
    FStillComingTold = told;
}

std::string TFormBasic::StillComingFor(int64_t Left, uint32_t Rate)
{
    if (Left <= 0 || Rate == 0) return {};
    const int64_t secs = (Left + Rate - 1) / Rate;
    return fmt::format(": noch etwa {} ({} bei {} Byte/s)",
                       secs >= 120 ? fmt::format("{} min", (secs + 59) / 60) : fmt::format("{} s", secs),
                       FromQ(QLocale().formattedDataSize(Left, 1, QLocale::DataSizeTraditionalFormat)),
                       FromQ(QLocale().toString(Rate)));
}

bool TFormBasic::AgreedToCancelTransfer(const std::string& What)
{
    if (CntDlgBoxes) CntDlgBoxes(true);
    const TModalResult r = MessageDlgSync(What + "\r\n\r\nÜbertragung abbrechen und schließen?", mtConfirmation, mbYes | mbNo, mbNo,
                                          this);
    if (CntDlgBoxes) CntDlgBoxes(false);
    if (r != mrYes) return false;
    CancelTransfer();
    return true;
}

bool TFormBasic::CanCloseQuery()
{
    // A list or an answer on its way is given up without a word (a click asks for it again); a
    // file the user waits for is not.
    if (!TransferRunning() || !FComUnit->FileAnswerOwed()) return true;
    return AgreedToCancelTransfer("Die Übertragung vom Gerät läuft noch.");
}

void TFormBasic::ComUnitOnWorkBegin(TSender, TWorkMode AWorkMode, int64_t AWorkCountMax)
{
    if (FLoop.InLoopThread()) return WorkBegin(AWorkMode, AWorkCountMax);
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Post([this, alive, AWorkMode, AWorkCountMax] {
        if (auto a = alive.lock(); a && *a) WorkBegin(AWorkMode, AWorkCountMax);
    });
}

void TFormBasic::ComUnitOnWork(TSender, TWorkMode AWorkMode, int64_t AWorkCount)
{
    if (FLoop.InLoopThread()) return SetWorkProg(AWorkMode, AWorkCount);
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Post([this, alive, AWorkMode, AWorkCount] {
        if (auto a = alive.lock(); a && *a) SetWorkProg(AWorkMode, AWorkCount);
    });
}

void TFormBasic::ComUnitOnWorkEnd(TSender, TWorkMode AWorkMode)
{
    if (FLoop.InLoopThread()) return WorkEnd(AWorkMode);
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Post([this, alive, AWorkMode] {
        if (auto a = alive.lock(); a && *a) WorkEnd(AWorkMode);
    });
}

void TFormBasic::SetBar(int64_t value, int64_t max)
{
    FBarValue = value;
    FBarMax = max;
    // The widget counts in int: large transfers are scaled down together.
    int shift = 0;
    while ((max >> shift) > INT_MAX) ++shift;
    ProgressBar1->setRange(0, static_cast<int>(std::max<int64_t>(max >> shift, 0)));
    ProgressBar1->setValue(static_cast<int>(std::clamp<int64_t>(value >> shift, 0, max >> shift)));
}

void TFormBasic::WorkBegin(TWorkMode, int64_t AWorkCountMax)
{
    if (!FComUnit || FComUnit->ShutingDown() || !ProgressBar1) return;
    // A frame's read ends twice (the link cuts it out, the unit evaluates it): a count below none
    // is no transfer in progress, and a new one starts from none, or it never shows its progress.
    if (FWorkCnt < 0) FWorkCnt = 0;
    if (FWorkCnt != 0 && AWorkCountMax < FBarValue) return;
    ++FWorkCnt;
    txtProgress->setText(ToQ(fmt::sprintf("%d%%", 0)));
    SetBar(AWorkCountMax / 100 + 1, AWorkCountMax);
    // Shown for a transfer that lasts: the frames of a value stream, a second apart and read
    // at once, would make it come and go, and the texts beside it jump, every second.
    QTimer::singleShot(CShowBarAfterMs, ProgressBar1, [this] {
        if (FWorkCnt > 0 && FComUnit && !FComUnit->ShutingDown()) ProgressBar1->show();
    });
    if (SetProg) SetProg(this, TProgressRecord{true, false, 0, static_cast<uint64_t>(std::max<int64_t>(AWorkCountMax, 0))});
    ProgressBar1->repaint();
}

void TFormBasic::SetWorkProg(TWorkMode, int64_t AWorkCount)
{
    if (!FComUnit) return;
    const TMvTime now = FLoop.Now();
    FComUnit->SetLastCmd(now);
    FComUnit->SetTransferInProgressTime(now + std::chrono::milliseconds(TComUnit::CTransferTimeoutMs));
    if (FComUnit->ShutingDown() || !ProgressBar1 || FWorkCnt <= 0 || FBarMax <= 0) return;
    const double percent = std::nearbyint(static_cast<double>(AWorkCount) * 100.0 / static_cast<double>(FBarMax));
    if (percent > 100) return;
    txtProgress->setText(ToQ(fmt::sprintf("%d%%", static_cast<int>(percent))));
    SetBar(AWorkCount, FBarMax);
    if (SetProg) SetProg(this, TProgressRecord{false, false, static_cast<uint64_t>(std::max<int64_t>(AWorkCount, 0)), 0});
}

void TFormBasic::WorkEnd(TWorkMode AWorkMode)
{
    // The answer said to be still on its way has come: the word of it goes.
    if (AWorkMode == wmRead && !FStillComingTold.empty()) {
        if (LabSBar && LabSBar->text() == ToQ(FStillComingTold)) LabSBar->setText(QString());
        FStillComingTold.clear();
    }
    if (!ProgressBar1) return;
    // A link closing under a transfer ends its work too: the bar goes with it, or it would stand
    // at its last percentage in an idle window.
    if (!FComUnit || FComUnit->ShutingDown()) {
        if (--FWorkCnt <= 0) ResetProgress();
        return;
    }
    // (a second end of a transfer already ended: no count below none)
    if (FWorkCnt > 0) --FWorkCnt;
    txtProgress->setText(QString());
    SetBar(0, FBarMax);
    if (FWorkCnt <= 0) ProgressBar1->hide();
    if (SetProg) SetProg(this, TProgressRecord{false, true, 0, 0});
}

void TFormBasic::ResetProgress()
{
    if (!ProgressBar1) return;
    const bool counting = FWorkCnt > 0;
    FWorkCnt = 0;
    txtProgress->setText(QString());
    FBarValue = FBarMax = 0;
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
    if (counting && SetProg) SetProg(this, TProgressRecord{false, true, 0, 0});
}

void TFormBasic::SynchStartProgress()
{
    FCnt = 0;
    if (SetProg) SetProg(this, TProgressRecord{true, false, 0, FGesamtCount});
    if (SetGlobalProg) SetGlobalProg(this, true, std::string());
}

void TFormBasic::SynchSendProgress()
{
    ++FCnt;
    if (SetProg) SetProg(this, TProgressRecord{false, false, FCnt, 0});
    if (SetGlobalProg)
        SetGlobalProg(this, true, fmt::sprintf("%u / %u", static_cast<unsigned long long>(FCnt),
                                              static_cast<unsigned long long>(FGesamtCount)));
}

void TFormBasic::SynchStoppProgress()
{
    if (SetProg) SetProg(this, TProgressRecord{false, true, FCnt, FGesamtCount});
    FCnt = 0;
    if (SetGlobalProg) SetGlobalProg(this, false, std::string());
}

// =============================================================================================
// Graph output, colours, zoom, version

QWidget* TFormBasic::GetPaintBoxFromMenu(QObject* Sender) const
{
    if (!qobject_cast<QAction*>(Sender)) return nullptr;
    for (QWidget* pb : {FMvPaintBoxCrvTime.data(), FMvPaintBoxCrvOszi.data(), FMvPaintBoxCrvFFT.data(),
                        FMvPaintBoxHarm.data(), FMvPaintVect.data(), FMvPaintHrm.data(), FMvPaintLoad.data()})
        if (pb && pb->isVisible()) return pb;
    return nullptr;
}

void TFormBasic::PrintImage(QObject* Sender)
{
    QWidget* pb = GetPaintBoxFromMenu(Sender);
    if (!pb) return;
    const QImage bmp = pb->grab().toImage();
    QPrinter printer;
    // Printed into a file, the picture goes where the user keeps the device's data.
    if (const std::string pdf = PicturePdfName(); !pdf.empty()) printer.setOutputFileName(ToQ(pdf));
    if (ChoosePrinter) {
        if (!ChoosePrinter(printer)) return;
    } else {
        QPrintDialog dlg(&printer, this);
        if (dlg.exec() != QDialog::Accepted) return;
    }
    LogCallBack(this, "Print Before Canvas");
    // a PDF file named in the dialog is written whole or not at all, and a failure is told
    std::string err;
    const bool ok = PrintThroughDoor(printer, [&](QPagedPaintDevice& device) {
        QPainter p;
        LogCallBack(this, "Print Before Print");
        if (!p.begin(&device)) return false;
        LogCallBack(this, "Print Before Rect");
        const QRect src(0, 0, bmp.width(), bmp.height());
        const QRect dst(0, 0, device.width(), device.height());
        LogCallBack(this, "Print Before Draw");
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(dst, bmp, src);
        LogCallBack(this, "Print Before End");
        return p.end();
    }, err);
    if (!ok) {
        LogCallBack(this, "Print failed: " + err);
        MessageDlgAsync(err, mtError, mbOK, mbOK, nullptr, this);
    }
}

std::string TFormBasic::PicturePdfName() const
{
    if (!FComUnit || FComUnit->DataDir.empty()) return {};
    return IncludeTrailingDelimiter(FComUnit->DataDir) + "Bild.pdf";
}

void TFormBasic::CopyImgToClip(QObject* Sender)
{
    QWidget* pb = GetPaintBoxFromMenu(Sender);
    if (!pb) return;
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setImage(pb->grab().toImage());
}

void TFormBasic::SetColData(int8_t Index, uint32_t Color)
{
    if (Index < 0 || static_cast<size_t>(Index) >= ColArr.size()) return;
    ColArr[static_cast<size_t>(Index)] = Color;
}

void TFormBasic::SelectColor(int8_t Index)
{
    if (Index < 0 || static_cast<size_t>(Index) >= ColArr.size()) return;
    TFormColPic dlg(this);
    dlg.SetColor(ColArr[static_cast<size_t>(Index)]);
    dlg.SetImages(FimgOK, FimgAbort);
    if (dlg.exec() == mrOk) {
        SetColData(Index, dlg.Color());
        UpdateMIColor();
    }
}

void TFormBasic::ClickSelectColor(QObject* Sender)
{
    if (!Sender) return;
    SelectColor(static_cast<int8_t>(Sender->property("Tag").toInt()));
}

void TFormBasic::MenuItemResetColsClick(QObject*)
{
    DisplayConnMessage("Wollen sie die Farben wirklich auf die Standardwerte zurücksetzen?", mtConfirmation,
                       [this, alive = std::weak_ptr<bool>(FAlive)](TSender s, TModalResult r) {
                           if (auto a = alive.lock(); a && *a) ResetColCB(s, r);
                       },
                       mbYes | mbNo, mbNo);
}

void TFormBasic::ResetColCB(TSender, TModalResult AResult)
{
    if (AResult != mrYes) return;
    ColArr = TColArr;
    UpdateMIColor();
}

void TFormBasic::txtZoomNegClick() { tbZoom->setValue(tbZoom->value() - 1); }
void TFormBasic::txtZoomPosClick() { tbZoom->setValue(tbZoom->value() + 1); }

bool TFormBasic::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::MouseButtonRelease) {
        if (obj == txtZoomNeg) txtZoomNegClick();
        if (obj == txtZoomPos) txtZoomPosClick();
    }
    return QWidget::eventFilter(obj, ev);
}

std::string TFormBasic::AppVersionText(int major, int minor, int days)
{
    const TFormatSettings& fs = UserFormatSettings();
    const TDateTime d = EncodeDate(2000, 1, 1) + days;
    return fmt::sprintf("V%d.%d %s", major, minor, FormatDateTime(fs.ShortDateFormat, d, fs));
}

std::string TFormBasic::GetAppVersionStr()
{
    // The host program's version "major.minor.patch.build", whose build number counts the days
    // since 2000: the main program's own version text shows the same date.
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    auto at = [&parts](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    return AppVersionText(at(0), at(1), at(3));
}

const TMessClass* TFormBasic::BaseDict() const
{
    if (!FMessClass) return nullptr;
    const std::string key = FMessClass->DBFN() + '\n' + FMessClass->Langu();
    if (key == FGroupDictFailed) return nullptr;
    if (!FGroupDict || FGroupDict->DBFN() != FMessClass->DBFN() || FGroupDict->Langu() != FMessClass->Langu()) {
        TLangu lang = laDE;
        for (size_t l = 0; l < CLanguSupport.size(); ++l)
            if (CLanguSupport[l] == FMessClass->Langu()) lang = TLangu(l);
        try {
            FGroupDict = TMessClass::Create<TMessClass>(FMessClass->DBFN(), mviU2, lang);
        } catch (const EMessDBError& e) {
            // the names stay away; the values are shown all the same
            FGroupDict.reset();
            FGroupDictFailed = key;  // not tried again for every caption
            if (OnLogCallBack) OnLogCallBack(this, CLogPrefix + std::string("Dictionary: ") + e.what());
        }
    }
    return FGroupDict.get();
}

std::string TFormBasic::GroupDesign(const std::string& Word) const
{
    const TMessClass* d = BaseDict();
    return d ? d->FindGroupTxt(Word) : std::string();
}

bool TFormBasic::SymbolRec(const std::string& Sym, TMessRec& R) const
{
    const TMessClass* d = BaseDict();
    return d && d->GetMessRec(std::string_view(Sym), R);
}

std::string TFormBasic::SymbolUnit(const std::string& Sym) const
{
    const TMessClass* d = BaseDict();
    TMessRec r;
    return d && d->GetMessRec(std::string_view(Sym), r) ? r.Unt : std::string();
}

} // namespace mv

#include "moc_NovaBasic.cpp"
