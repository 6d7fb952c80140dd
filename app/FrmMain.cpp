#include "FrmMain.h"

#include "FrmAbout.h"
#include "FrmSettings.h"
#include "LiteApplication.h"
#include "LiteChecks.h"
#include "LiteImages.h"
#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvFiles.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvNewFile.h"
#include "MvOpenFile.h"
#include "MvQtText.h"
#include "MvRegistry.h"
#include "MvSettingStr.h"
#include "MvSysInfo.h"
#include "MvSysMisc.h"
#include "MvUiMisc.h"
#include "MvTimeProgs.h"
#include "SammlerMenu.h"
#include "SammlerUi.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef MV_VERSION_MAJOR
#define MV_VERSION_MAJOR 0
#define MV_VERSION_MINOR 0
#define MV_VERSION_PATCH 0
#define MV_VERSION_BUILD 0
#endif

namespace mv {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Pieces of the form

// The gradient background of the client area with the faint background picture.
static void PaintBack(QPainter& p, QSize size, const QImage& image)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0xF4, 0xF6, 0xF8));
    g.setColorAt(1, QColor(0xC9, 0xD2, 0xDA));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    if (!image.isNull()) {
        p.setOpacity(0.1);
        const QImage scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
        p.setOpacity(1);
    }
}

class TRectBack : public QWidget {
public:
    explicit TRectBack(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("RectBack")); }
    QImage Image1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PaintBack(p, size(), Image1);
    }
};

// The scrolled page of the tiles; takes dropped tiles.
class TTileArea : public QWidget {
public:
    explicit TTileArea(TFrmMain* owner, QWidget* parent) : QWidget(parent), FOwner(owner)
    {
        setObjectName(QStringLiteral("TileArea"));
        setAcceptDrops(true);
    }
    // Grows the page to hold every tile and to fill the visible part.
    void FitToTiles(QSize viewport)
    {
        QRect r(0, 0, 1, 1);
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o)) r = r.united(w->geometry());
        resize(std::max(viewport.width(), r.right() + 20), std::max(viewport.height(), r.bottom() + 20));
    }

protected:
    // The background of the client area shows through the page at its place.
    void paintEvent(QPaintEvent*) override
    {
        auto* back = static_cast<TRectBack*>(FOwner->RectBack);
        QPainter p(this);
        p.translate(-mapTo(back, QPoint(0, 0)));
        PaintBack(p, back->size(), back->Image1);
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(QString::fromLatin1(CStationMime))) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasFormat(QString::fromLatin1(CStationMime))) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        }
    }
    void dropEvent(QDropEvent* e) override
    {
        const QByteArray id = e->mimeData()->data(QString::fromLatin1(CStationMime));
        if (id.isEmpty()) return;
        e->setDropAction(Qt::MoveAction);
        e->accept();
        FOwner->ScrollBox1DragDrop(id.toULongLong(), e->position());
    }

private:
    TFrmMain* FOwner;
};

// One arc of the busy overlay; the end angle is the arc's sweep.
class TBusyArc : public QWidget {
public:
    TBusyArc(QWidget* parent, QColor color, double opacity) : QWidget(parent), Color(color), Opacity(opacity)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor Color;
    double Opacity;
    double StartAngle = 0, EndAngle = 360;
    int Stroke = 25;
    bool Fast = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, !Fast);
        p.setOpacity(Opacity);
        p.setPen(QPen(Color, Stroke, Qt::SolidLine, Qt::FlatCap));
        const QRectF r = QRectF(rect()).adjusted(Stroke / 2.0, Stroke / 2.0, -Stroke / 2.0, -Stroke / 2.0);
        // Clockwise from the start angle, as the toolkit's arcs turn.
        p.drawArc(r, static_cast<int>(-StartAngle * 16), static_cast<int>(-EndAngle * 16));
    }
};

namespace {

QToolButton* BarButton(QWidget* page, QHBoxLayout* lay, const char* name, const QString& caption, int image)
{
    auto* b = new QToolButton(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setProperty("btnStyle", true);
    b->setIcon(MenuImage(image));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setMinimumHeight(50);
    lay->addWidget(b);
    return b;
}

QWidget* Page(QTabWidget* tabs, const char* name, QHBoxLayout*& lay)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    lay = new QHBoxLayout(page);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(4);
    tabs->addTab(page, QString::fromLatin1(name));
    return page;
}

std::string WithSep(std::string dir)
{
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

std::string AbsoluteSettingsFolder(const std::string& dir)
{
    std::error_code ec;
    const fs::path abs = fs::absolute(dir, ec);
    return WithSep(ec ? dir : abs.lexically_normal().string());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

TFrmMain::TFrmMain(TStartOptions opts, QWidget* parent)
    : QWidget(parent), FOpts(std::move(opts)), FRunLog(FOpts.Loop),
      FXML([this](const std::string& s) { LogFromLibrary(nullptr, s); }), FAlive(std::make_shared<TFrmMain*>(this))
{
    setObjectName(QStringLiteral("FrmMain"));
    BuildForm();
    FormCreate();
}

TMvEventLoop* TFrmMain::Loop() const { return FOpts.Loop ? FOpts.Loop : MvMainLoop(); }

void TFrmMain::BuildForm()
{
    resize(CMainWindowWidth, CMainWindowHeight);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    tbcMenu = new QTabWidget(this);
    tbcMenu->setObjectName(QStringLiteral("tbcMenu"));
    tbcMenu->setFixedHeight(57);
    tbcMenu->tabBar()->hide();
    tbcMenu->setDocumentMode(true);
    QHBoxLayout* l = nullptr;
    tbtmMain = Page(tbcMenu, "tbtmMain", l);
    btnAddStation = BarButton(tbtmMain, l, "btnAddStation", QString::fromUtf8("Gerät Hinzufügen"), 16);
    btnSettings = BarButton(tbtmMain, l, "btnSettings", QStringLiteral("Optionen"), 14);
    btnRefreshStatus = BarButton(tbtmMain, l, "btnRefreshStatus", QStringLiteral("Refresh"), 7);
    btnAbout = BarButton(tbtmMain, l, "btnAbout", QStringLiteral("About"), 23);
    l->addStretch(1);
    tbtmVisu = Page(tbcMenu, "tbtmVisu", l);
    btnVisuClose = BarButton(tbtmVisu, l, "btnVisuClose", {}, 27);
    btnVisuBack = BarButton(tbtmVisu, l, "btnVisuBack", QString::fromUtf8("Zurück"), 6);
    l->addStretch(1);
    tbtmPara = Page(tbcMenu, "tbtmPara", l);
    btnParaClose = BarButton(tbtmPara, l, "btnParaClose", {}, 27);
    btnParaSend = BarButton(tbtmPara, l, "btnParaSend", QStringLiteral("Send"), 10);
    btnParaSave = BarButton(tbtmPara, l, "btnParaSave", QStringLiteral("Speichern"), 13);
    BtnParaExport = BarButton(tbtmPara, l, "BtnParaExport", QStringLiteral("Export (CSV)"), 8);
    btnParaExportChanged = BarButton(tbtmPara, l, "btnParaExportChanged", QStringLiteral("Export Changed"), 13);
    cbbVisibility = new QComboBox(tbtmPara);
    cbbVisibility->setObjectName(QStringLiteral("cbbVisibility"));
    l->addWidget(cbbVisibility);
    l->addStretch(1);
    tbtmOnline = Page(tbcMenu, "tbtmOnline", l);
    btnOnlineClose = BarButton(tbtmOnline, l, "btnOnlineClose", {}, 27);
    btnOnlineReport = BarButton(tbtmOnline, l, "btnOnlineReport", {}, 25);
    btnOnlineRCMReport = BarButton(tbtmOnline, l, "btnOnlineRCMReport", {}, 25);
    l->addStretch(1);
    tbtmOffline = Page(tbcMenu, "tbtmOffline", l);
    btnOfflineClose = BarButton(tbtmOffline, l, "btnOfflineClose", {}, 27);
    btnOfflineReport = BarButton(tbtmOffline, l, "btnOfflineReport", QStringLiteral("Report"), 25);
    btnOfflineRCMReport = BarButton(tbtmOffline, l, "btnOfflineRCMReport", QStringLiteral("RCM Report"), 25);
    l->addStretch(1);
    tbtmComplete = Page(tbcMenu, "tbtmComplete", l);
    btnCompleteClose = BarButton(tbtmComplete, l, "btnCompleteClose", {}, 27);
    l->addStretch(1);
    tbtmFlash = Page(tbcMenu, "tbtmFlash", l);
    btnFlashClose = BarButton(tbtmFlash, l, "btnFlashClose", {}, 27);
    l->addStretch(1);
    tbtmLUA = Page(tbcMenu, "tbtmLUA", l);
    btnLUAClose = BarButton(tbtmLUA, l, "btnLUAClose", {}, 27);
    btnStatusLog = BarButton(tbtmLUA, l, "btnStatusLog", QStringLiteral("Logfile"), 24);
    btnSecureLog = BarButton(tbtmLUA, l, "btnSecureLog", QStringLiteral("Secure Logfile"), 24);
    btnRefreshOnlineDiag = BarButton(tbtmLUA, l, "btnRefreshOnlineDiag", QStringLiteral("Refresh"), 7);
    btnStatusTestCert = BarButton(tbtmLUA, l, "btnStatusTestCert", QStringLiteral("Test Certificate"), 28);
    l->addStretch(1);
    main->addWidget(tbcMenu);

    auto* rectBack = new TRectBack(this);
    RectBack = rectBack;
    auto* back = new QVBoxLayout(RectBack);
    back->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(rectBack);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    FTileArea = new TTileArea(this, nullptr);
    ScrollBox1->setWidget(FTileArea);
    ScrollBox1->viewport()->setAutoFillBackground(false);
    FTileArea->setAutoFillBackground(false);
    ScrollBox1->viewport()->installEventFilter(this);
    ScrollBox1->setWidgetResizable(false);
    back->addWidget(ScrollBox1);
    RectScroll = new QScrollArea(this);
    RectScroll->setObjectName(QStringLiteral("RectScroll"));
    RectScroll->setFrameShape(QFrame::NoFrame);
    RectScroll->setWidgetResizable(true);
    // A click on a hosted window's button that takes no focus leaves the focus in the field being
    // typed, as in the window on its own: the button's action commits the field and stops where
    // the commit corrects it (the scroll area would take the focus and commit it first).
    RectScroll->setFocusPolicy(Qt::NoFocus);
    RectScroll->setWidget(RectBack);
    main->addWidget(RectScroll, 1);

    // Busy overlay over the whole client area.
    lyt1 = new QWidget(this);
    lyt1->setObjectName(QStringLiteral("lyt1"));
    lyt1->hide();
    auto* center = new QWidget(lyt1);
    center->setObjectName(QStringLiteral("lytCenter"));
    center->setFixedSize(250, 300);
    auto* ol = new QGridLayout(lyt1);
    ol->addWidget(center, 0, 0, Qt::AlignCenter);
    Arc2 = new TBusyArc(center, QColor(0x40, 0x40, 0x40), 0.3);
    Arc2->setGeometry(0, 0, 250, 250);
    Arc1 = new TBusyArc(center, QColor(0xFF, 0x8C, 0x00), 1.0);
    Arc1->setGeometry(0, 0, 250, 250);
    Arc1->StartAngle = -90;
    Arc1->EndAngle = 90;
    txtLoadLarge = new QLabel(QStringLiteral("Connecting"), center);
    txtLoadLarge->setObjectName(QStringLiteral("txtLoadLarge"));
    txtLoadLarge->setGeometry(30, 95, 190, 60);
    txtLoadLarge->setAlignment(Qt::AlignCenter);
    txtLoadLarge->setWordWrap(true);
    QFont f = txtLoadLarge->font();
    f.setPixelSize(15);
    txtLoadLarge->setFont(f);
    txtLoadSmall = new QLabel(center);
    txtLoadSmall->setObjectName(QStringLiteral("txtLoadSmall"));
    txtLoadSmall->setGeometry(30, 150, 190, 40);
    txtLoadSmall->setAlignment(Qt::AlignCenter);
    f.setPixelSize(18);
    txtLoadSmall->setFont(f);
    txtLoadSmall->hide();
    btnWorkCancel = new QPushButton(QStringLiteral("Abbrechen"), center);
    btnWorkCancel->setObjectName(QStringLiteral("btnWorkCancel"));
    btnWorkCancel->setGeometry(65, 262, 120, 32);
    btnWorkCancel->setToolTip(QStringLiteral("Beendet die laufende Übertragung"));
    btnWorkCancel->hide();
    connect(btnWorkCancel, &QPushButton::clicked, this, [this] {
        if (FActiveForm && FActiveForm->TransferRunning()) {
            LogFromLibrary(nullptr, "Main: Transfer cancelled by the user");
            FActiveForm->CancelTransfer();
        }
        UpdateTransferControls();
    });

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(25);
    tmr1->setProperty("Tag", 0);
    connect(tmr1, &QTimer::timeout, this, &TFrmMain::tmr1Timer);
    tmrTimeOut = new QTimer(this);
    tmrTimeOut->setObjectName(QStringLiteral("tmrTimeOut"));
    tmrTimeOut->setInterval(5000);
    connect(tmrTimeOut, &QTimer::timeout, this, &TFrmMain::tmrTimeOutTimer);
    FCloseWait = new QTimer(this);
    FCloseWait->setInterval(200);

    auto action = [this](QAction*& a, const char* name, const QString& caption) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
    };
    action(actEditIP, "actEditIP", QString());
    actEditIP->setVisible(false);
    action(actDeleteStation, "actDeleteStation", QString());
    action(actUpdateFW, "actUpdateFW", QString());
    action(actCloseFrame, "actCloseFrame", QStringLiteral("Home"));
    action(actStream, "actStream", QString());
    action(actStatus, "actStatus", QStringLiteral("Online Diagnose"));
    action(actRefreshPara, "actRefreshPara", QStringLiteral("Reload"));
    action(actShowCalib, "actShowCalib", QStringLiteral("Kalibrierung"));
    action(actEdtUser, "actEdtUser", QStringLiteral("Benutzer bearbeiten"));
    action(actHelpNova, "actHelpNova", QStringLiteral("MVI-KA nova"));
    action(actHelpMviKE, "actHelpMviKE", QStringLiteral("MVI-KE"));
    connect(actCloseFrame, &QAction::triggered, this, &TFrmMain::actCloseFrameExecute);
    connect(actRefreshPara, &QAction::triggered, this, &TFrmMain::actRefreshParaExecute);
    connect(actShowCalib, &QAction::triggered, this, [this] { actShowCalibExecute(FActivePanel); });
    for (QToolButton* b : {btnVisuClose, btnParaClose, btnOnlineClose, btnOfflineClose, btnCompleteClose, btnFlashClose,
                           btnLUAClose})
        connect(b, &QToolButton::clicked, actCloseFrame, &QAction::trigger);

    // Buttons whose function is not built yet: disabled, their tooltip says so.
    for (QToolButton* b : {btnParaSend, btnParaSave, BtnParaExport, btnParaExportChanged,
                           btnOnlineReport, btnOnlineRCMReport, btnOfflineReport, btnOfflineRCMReport, btnSecureLog,
                           btnStatusLog, btnStatusTestCert}) {
        b->setEnabled(false);
        b->setToolTip(QString::fromUtf8(SNotBuiltYet));
    }

    connect(btnSettings, &QToolButton::clicked, this, &TFrmMain::btnSettingsClick);
    connect(btnAbout, &QToolButton::clicked, this, &TFrmMain::btnAboutClick);
    connect(btnRefreshStatus, &QToolButton::clicked, this, &TFrmMain::btnRefreshStatusClick);
    BuildTileMenu();

    // On the menu bar alone: under a sheet every widget of the window, each of 200 tiles' included,
    // is matched against it when it is polished.
    tbcMenu->setStyleSheet(QStringLiteral(
        "QToolButton[btnStyle=\"true\"] { border: none; border-radius: 6px; padding: 2px 8px; font-size: 13px; }"
        "QToolButton[btnStyle=\"true\"]:hover { background: rgba(226,110,14,40); }"
        "QToolButton[btnStyle=\"true\"]:disabled { color: #9aa3ab; }"
        "#tbcMenu, #tbcMenu > QWidget { background: #E9EDF0; }"));
}

void TFrmMain::ForceDir(const std::string& path)
{
    try {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec || !fs::is_directory(path)) LogFromLibrary(nullptr, fmt::sprintf("Start: Error with Directory %s", path));
    } catch (const std::exception&) {
        LogFromLibrary(nullptr, fmt::sprintf("Exception: Error with Directory %s", path));
    }
}

void TFrmMain::CheckDataFolder()
{
    std::string why;
    {
        // a file of our own made and removed again: the only test that also holds for a read-only
        // mount or a folder that cannot be made
        errno = 0;
        TNewFile probe(FDataDir + "MorvaneLite-write-check");
        const int err = errno;
        if (!probe.Ok()) {
            LogFromLibrary(nullptr, "Start: " + probe.Error());
            why = err == EACCES || err == EPERM ? "keine Schreibrechte"
                  : err == EROFS                ? "schreibgeschützt eingehängt"
                  : err == ENOSPC || err == EDQUOT ? "kein Platz mehr"
                  : err == ENOENT || err == ENOTDIR ? "der Ordner fehlt und lässt sich nicht anlegen"
                                                    : std::string(std::strerror(err));
        }
        probe.Discard();
    }
    if (why.empty() || FDataDirWarned == FDataDir) return;
    FDataDirWarned = FDataDir;
    const std::string text =
        fmt::format("In den Datenordner {} lässt sich nicht schreiben ({}).\r\n\r\nHeruntergeladene Dateien, Berichte "
                    "und Exporte können dort nicht gespeichert werden.",
                    FDataDir, why);
    QTimer::singleShot(0, this, [this, text] {
        CountDialog(true);
        MessageDlgSync(text, mtWarning, mbOK, mbOK, this);
        CountDialog(false);
    });
}

void TFrmMain::FormCreate()
{
    // 1, 2
    FRunLog.FLog = true;
    TLiteApplication::SetExceptionHandler([alive = std::weak_ptr<TFrmMain*>(FAlive)](QObject* r, const std::string& m) {
        if (auto a = alive.lock(); a && *a) (*a)->AppException(r, m);
    });
    // 3
    FCmd = ParseCommandLine(FOpts.Args);
    FVersion = GetVersionText();
    // The device windows read the same numbers (their caption shows the same date).
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                                .arg(MV_VERSION_MAJOR)
                                                .arg(MV_VERSION_MINOR)
                                                .arg(MV_VERSION_PATCH)
                                                .arg(MV_VERSION_BUILD));
    setWindowTitle(Caption(FVersion, FCmd.SoftwareMode));
    // 4
    Fworkcount = 0;
    if (FCmd.FDirectMode) {
        btnAddStation->hide();
        btnSettings->hide();
    }
    // 5
    FActiveCheck = 0;
    FVisibility = 0;
    tbcMenu->setCurrentWidget(tbtmMain);
    // 6
    FProgFolder = FOpts.ProgFolder.empty() ? WithSep(FromQ(QCoreApplication::applicationDirPath()))
                                           : WithSep(FOpts.ProgFolder);
    FGlobal.ProgDir = FProgFolder;
    FSubDir[sdDoc] = FProgFolder + "Doc/";
    // 7, 8
    std::string formerSettings;  // the former settings file, while it could not be moved
    if (FCmd.FDirectMode && FCmd.FDirectKind != dkmassflash) {
        // "Home" is hidden by its buttons: a hidden action is a disabled one, and the window's own
        // close requests (a failed connection, "Schließen") still run through it.
        for (QToolButton* b : {btnVisuClose, btnParaClose, btnOnlineClose, btnOfflineClose, btnCompleteClose,
                               btnFlashClose, btnLUAClose})
            b->hide();
        ForceDir(FCmd.FDirectSettingsFolder);
        FAppData = AbsoluteSettingsFolder(FCmd.FDirectSettingsFolder);
        FTemplateFolder = fmt::sprintf("%sData/ENTemplates/MVI-KA_nova/", FProgFolder);
        FOwnTemplateFolder = fmt::sprintf("%sData/", FAppData);
        ForceDir(FOwnTemplateFolder);
        FLogDir = FAppData + "Logfiles/";
    } else {
        if (!FCmd.SettingsFolder.empty()) {
            // Absolute: the log, the data folder and the options show where things really are.
            FAppData = AbsoluteSettingsFolder(FCmd.SettingsFolder);
        } else {
            const std::string config =
                FOpts.ConfigFolder.empty() ? FromQ(GetSpecialFolder(26)) : FOpts.ConfigFolder;
            if (std::string problem = MigrateOldSettings(config, FAppData, formerSettings); !problem.empty()) {
                LogFromLibrary(nullptr, "Settings not moved: " + problem);
                QTimer::singleShot(0, this, [this, problem] {
                    CountDialog(true);
                    MessageDlgSync(problem, mtWarning, mbOK, mbOK, this);
                    CountDialog(false);
                });
            }
        }
        const std::string tpl = FProgFolder + "Templates/";
        std::error_code ec;
        FTemplateFolder =
            fs::is_directory(tpl, ec) ? tpl : fmt::sprintf("%sData/ENTemplates/MVI-KA_nova/", FProgFolder);
        FOwnTemplateFolder = FAppData + "Templates/";
        ForceDir(FOwnTemplateFolder);
        FLogDir = FAppData + "Log/";
    }
    // A second program on the same folder would write the same settings file and log.
    if (!FInstanceLock.Acquire(FAppData, FStartRefusal)) return;
    DeleteOldLogs(FLogDir);
    // 9
    FLogFileName = FLogDir + "litelog_" + FormatDateTime("yymmdd_hhnnss", TM.Now(), UserFormatSettings()) + ".log";
    ForceDir(FLogDir);
    FRunLog.SetFileName(FLogFileName);
    Finidir = FAppData + "Ini/";
    ForceDir(Finidir);
    if (FCmd.CloseRequested) LogFromLibrary(nullptr, "Command line: " + FCmd.Error);
    // 10
    // The language chosen in the options, kept for this program file; the build's own otherwise.
    FGlobal.FLangu = GetLanguageFromRegistry(CNovaPrg[0], GetLanguTyp(FromQ(tr("GE"))));
    LogFromLibrary(nullptr, fmt::sprintf("Language: %s", GetLanguNam(FGlobal.FLangu)));
    // 11, 12
    bool usable = false;
    const std::string dbName = PrepareMappingDB(std::string(CMappingDB), usable);
    if (usable) {
        try {
            FMessClass = TMessClass::Create<TMessClassNova>(dbName, mviU2, FGlobal.FLangu);
            FMessClassEvents = TMessClass::Create<TMessClassNovaEvents>(dbName, mviU2, FGlobal.FLangu);
        } catch (const std::exception& e) {
            // The program goes on without dictionaries (version 0); device windows show raw IDs.
            FMessClass.reset();
            FMessClassEvents.reset();
            LogFromLibrary(nullptr, std::string("MessDB: ") + e.what());
        }
    } else {
        LogFromLibrary(nullptr, "MessDB: " + dbName + " not found");
    }
    if (!FGlobal.StartFailures.empty()) {
        // this start left the user's folders without some of the program's files: said once
        std::string told = "Diese Dateien des Programms wurden beim Start nicht in Ihre Ordner kopiert:";
        for (const std::string& f : FGlobal.StartFailures) told += "\n" + f;
        FGlobal.StartFailures.clear();
        QTimer::singleShot(0, this, [this, told] {
            CountDialog(true);
            MessageDlgSync(told, mtWarning, mbOK, mbOK, this);
            CountDialog(false);
        });
    }
    FMessDBVersion = FMessClass ? static_cast<uint32_t>(FMessClass->Version()) : 0;
    LogFromLibrary(nullptr, fmt::sprintf("MessDBVersion: %d", FMessDBVersion));
    LogFromLibrary(nullptr, fmt::sprintf("TemplateFolder: %s", FTemplateFolder));
    LogFromLibrary(nullptr, fmt::sprintf("OwnTemplateFolder: %s", FOwnTemplateFolder));
    FReadObjectPropsDone = true;
    // 13: the password stays in the device data model's setting; it is never copied here.
    FUser = std::string(CNovaDefUser);
    // 14
    FFN = FAppData + (formerSettings.empty() ? FOpts.ProgFileName + ".xml" : formerSettings);
    LogFromLibrary(nullptr, fmt::sprintf("Settings File %s", FFN));
    // 15
    std::vector<TStationEntry> stations;
    bool created = false;
    FXML.OnSaveFailed = [this](const std::string& why) { SettingsNotSaved(why); };
    FXML.Open(FFN, FCmd.FDirectMode, stations, created);
    // A damaged or read-only settings file is said on the screen, once the window is up.
    if (const std::string problem = FXML.OpenProblem(); !problem.empty())
        QTimer::singleShot(0, this, [this, problem] {
            CountDialog(true);
            MessageDlgSync(problem, mtWarning, mbOK, mbOK, this);
            CountDialog(false);
        });
    if (created) {
        FDataDir = FAppData + "Data/";
        FTmpDir = FDataDir + "tmp/";
        ForceDir(FDataDir);
        ForceDir(FTmpDir);
    }
    for (const TStationEntry& e : stations) {
        try {
            TStation* tile = CreateStationTile(e.Rec, QPointF(e.X, e.Y), e.Node);
            if (e.Faulty()) tile->SetFault(e.BadField, e.BadValue, FFN);
        } catch (const std::exception& ex) {
            LogFromLibrary(nullptr, std::string("Settings: Station skipped: ") + ex.what());
        }
    }
    ReadMainSettings();
    // 16, 18
    static_cast<TRectBack*>(RectBack)->Image1 = NamedImage(QStringLiteral("background"));
    // 17
    if (!FCmd.FDirectMode) CheckConnection(nullptr);
    // 19
    CheckPerformance();
    // 20
    if (FCmd.Debug) {
        FVisibility = 2;
        cbbVisibility->setCurrentIndex(2);
    }
    ApplyWindowPlace();
    FLastInput.start();
    FDesktopIdle = std::make_unique<TDesktopIdle>(TIdleProbeEnv::FromEnvironment());
    LogFromLibrary(nullptr, FDesktopIdle->LogText());
    qApp->installEventFilter(this);
    // 21: a direct line that lacks a value opens nothing.
    if (FCmd.CloseRequested) QTimer::singleShot(0, this, [this] { close(); });
    else if (FCmd.FDirectMode) OpenDirectWindow();
}

std::string TFrmMain::GetVersionText()
{
    const TDateTime date = EncodeDate(2000, 1, 1) + MV_VERSION_BUILD;
    return fmt::sprintf(" %d.%d.%d - %s", MV_VERSION_MAJOR, MV_VERSION_MINOR, MV_VERSION_PATCH,
                        DateToStr(date, UserFormatSettings()));
}

QString TFrmMain::Caption(const std::string& version, bool softwareMode)
{
    return QStringLiteral("Morvane lite ") + ToQ(version).trimmed() + (softwareMode ? QStringLiteral(" (Software Mode)") : QString());
}

std::string TFrmMain::MigrateOldSettings(const std::string& appData, std::string& folder, std::string& former)
{
    using mv_newfile_detail::BeforeRename;
    const std::string oldDir = appData + "/MorvaneNova/";
    const std::string newDir = appData + "/MorvaneLite/";
    // The move is noted in the folder before its first step and the note goes after its last: a
    // start after a move killed midway finds the note and goes on with the steps still to do. The
    // note holds the name of the former settings file.
    static constexpr const char* CMoveNote = ".mvmove";
    folder = newDir;
    former.clear();
    std::error_code ec;
    std::string old;
    if (fs::is_directory(newDir, ec)) CompleteFileSets(newDir);
    if (!fs::exists(newDir, ec)) {
        if (!fs::is_directory(oldDir, ec)) return {};
        for (const char* name : {"MorvaneNova.xml", "MorvaneNova2.xml"})
            if (old.empty() && fs::exists(oldDir + name, ec)) old = name;
        if (int err = 0; !ReplaceFileBytes(oldDir + CMoveNote, old, 0600, nullptr, &err)) {
            // nothing moved yet: the run goes on in the former folder
            folder = oldDir;
            former = old;
            return fmt::format("Die Einstellungen wurden nicht in den Ordner {} übernommen. {}", newDir,
                               WriteFailureText(newDir + "MorvaneLite.xml", err));
        }
        BeforeRename(oldDir, newDir);
        fs::rename(oldDir.substr(0, oldDir.size() - 1), newDir.substr(0, newDir.size() - 1), ec);
        if (ec) {
            fs::remove(oldDir + CMoveNote, ec);
            return {};
        }
    } else {
        if (!ReadRegularFile(newDir + CMoveNote, old, 64)) return {};
        if (old != "MorvaneNova.xml" && old != "MorvaneNova2.xml") old.clear();
    }
    if (!old.empty() && fs::exists(newDir + old, ec)) {
        // (a settings file already in place was written whole, before the kill)
        if (!fs::exists(newDir + "MorvaneLite.xml", ec)) {
            std::string bytes;
            if (!ReadRegularFile(newDir + old, bytes)) {
                // not a file to read (a link): it goes over as it stands
                BeforeRename(newDir + old, newDir + "MorvaneLite.xml");
                fs::rename(newDir + old, newDir + "MorvaneLite.xml", ec);
            }
            pugi::xml_document doc;
            std::string moved = bytes;
            if (doc.load_buffer(bytes.data(), bytes.size())) {
                pugi::xml_node dd = doc.child("MvSettings").child("DataDir");
                const QString text = QString::fromUtf8(dd.text().get());
                if (dd && text.contains(ToQ(oldDir + "NovaData"), Qt::CaseInsensitive)) {
                    QString t = text;
                    t.replace(QStringLiteral("MorvaneNova"), QStringLiteral("MorvaneLite"), Qt::CaseInsensitive);
                    t.replace(QStringLiteral("NovaData"), QStringLiteral("Data"), Qt::CaseInsensitive);
                    dd.text().set(t.toUtf8().constData());
                }
                std::ostringstream out;
                doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
                moved = out.str();
            }
            int err = 0;
            if (fs::exists(fs::symlink_status(newDir + old, ec)) &&
                !ReplaceFileBytes(newDir + "MorvaneLite.xml", moved, 0666, nullptr, &err)) {
                // The settings would point at a data folder that is no longer there: all goes back
                // as it was, for the next start to move.
                std::error_code back;
                BeforeRename(newDir, oldDir);
                fs::rename(newDir.substr(0, newDir.size() - 1), oldDir.substr(0, oldDir.size() - 1), back);
                if (!back) {
                    fs::remove(oldDir + CMoveNote, back);
                    folder = oldDir;
                    former = old;
                }
                return fmt::format("Die Einstellungen wurden nicht in den Ordner {} übernommen. {}", newDir,
                                   WriteFailureText(newDir + "MorvaneLite.xml", err));
            }
        }
        BeforeRename(newDir + old, std::string());
        fs::remove(newDir + old, ec);
    }
    if (fs::is_directory(newDir + "NovaData", ec) && !fs::exists(newDir + "Data", ec)) {
        BeforeRename(newDir + "NovaData", newDir + "Data");
        fs::rename(newDir + "NovaData", newDir + "Data", ec);
    }
    BeforeRename(newDir + CMoveNote, std::string());
    fs::remove(newDir + CMoveNote, ec);
    return {};
}

std::string TFrmMain::PrepareMappingDB(const std::string& name, bool& usable)
{
    const std::string path = Finidir + name;
    usable = true;
    if (FCmd.FDirectMode && FCmd.FDirectKind == dkInitSSH) return path;
    const std::string shipped = FProgFolder + "INI/" + name;
    std::error_code ec, ec2;
    const bool have = fs::exists(path, ec), haveShipped = fs::exists(shipped, ec2);
    if (have && (!haveShipped || fs::last_write_time(path, ec) >= fs::last_write_time(shipped, ec2))) return path;
    if (haveShipped) {
        if (const std::string err = CopyDictionary(shipped, path); !err.empty()) {
            LogFromLibrary(nullptr, "Dictionary not copied: " + err);
            // the device windows show the names of an older copy, or none: the user learns why, in
            // the start's one box of the program's files it could not copy
            FGlobal.StartFailures.push_back(
                "Das Wörterbuch der Messgrößen wurde nicht aus dem Programmordner übernommen. " + err);
        }
        return path;
    }
    usable = false;
    return path;
}

std::string TFrmMain::CopyDictionary(const std::string& shipped, const std::string& path)
{
    // The copy keeps the shipped date, so an unchanged dictionary is not copied again.
    std::string err;
    // (the program's own folder: a packaged link there is followed to read it)
    const int in = ::open(shipped.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    TNewFile out(path, 0644);
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = "Cannot read " + shipped + ": " + std::strerror(errno);
    } else {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (!out.WriteFrom(in) || ::futimens(out.Fd(), times) != 0 || !out.Commit())
            err = WriteFailureText(path, out.ErrorCode() ? out.ErrorCode() : errno);
    }
    if (in >= 0) ::close(in);
    return err;
}

void TFrmMain::CheckPerformance()
{
    LogFromLibrary(nullptr, fmt::sprintf("MorvaneLite: %s", MaskedLiteCommandLine(FOpts.Args)));
    LogFromLibrary(nullptr, fmt::sprintf("MorvaneLite Version: %s", FVersion));
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t freeMiB = AvailableMemoryMiB();
    LogFromLibrary(nullptr, fmt::sprintf("CPUs: %d; FreeMem: %u MB", cpus, freeMiB));
    FSlowSystem = IsSlowSystem(cpus, freeMiB);
    if (FSlowSystem) {
        // Widgets have no frame rate of their own: the busy arc turns once a second, hidden.
        tmr1->setInterval(1000);
        Arc1->hide();
        Arc1->Fast = Arc2->Fast = true;
        LogFromLibrary(nullptr, "Slow System Detected");
    } else {
        tmr1->setInterval(25);
    }
    LogFromLibrary(nullptr, MachineInfo());
}

// A run log's name as this program makes it: "litelog_<yymmdd>_<hhnnss>.log".
bool TFrmMain::IsRunLogName(std::string_view n)
{
    constexpr std::string_view head = "litelog_", tail = ".log";
    if (n.size() != head.size() + 13 + tail.size() || !n.starts_with(head) || !n.ends_with(tail)) return false;
    const std::string_view stamp = n.substr(head.size(), 13);
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i == 6 ? stamp[i] != '_' : (stamp[i] < '0' || stamp[i] > '9')) return false;
    return true;
}

// Only the run logs this program made go: regular files of its name shape, looked at and removed
// inside the folder held open (a link, whatever it points to, and other files stay).
void TFrmMain::DeleteOldLogs(const std::string& folder)
{
    const int dfd = OpenFolderNoFollow(folder);
    if (dfd < 0) return;
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return;
    }
    const time_t limit = ::time(nullptr) - 5 * 24 * 3600;
    std::vector<std::string> old;
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (IsRunLogName(e->d_name) && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime < limit)
            old.emplace_back(e->d_name);
    }
    for (const std::string& n : old) ::unlinkat(dfd, n.c_str(), 0);
    ::closedir(d);
}

namespace {

std::vector<QRect> MainWindowScreens()
{
    std::vector<QRect> out;
    for (const QScreen* s : QGuiApplication::screens()) out.push_back(s->availableGeometry());
    return out;
}

QRect MainWindowPrimaryArea()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, CMainWindowWidth, CMainWindowHeight);
}

} // namespace

std::optional<QRect> UsableWindowPlace(std::optional<int32_t> left, std::optional<int32_t> top,
                                       std::optional<int32_t> width, std::optional<int32_t> height,
                                       const std::vector<QRect>& screens)
{
    if (!left || !top || !width || !height) return std::nullopt;
    if (*width < CMainWindowMinWidth || *height < CMainWindowMinHeight) return std::nullopt;
    for (const int32_t v : {*left, *top, *width, *height})
        if (v < -CMainWindowPlaceLimit || v > CMainWindowPlaceLimit) return std::nullopt;
    const QRect r(*left, *top, *width, *height);
    for (const QRect& s : screens) {
        const QRect seen = r.intersected(s);
        if (seen.width() >= CMainWindowOnScreenWidth && seen.height() >= CMainWindowOnScreenHeight) return r;
    }
    return std::nullopt;
}

QRect DefaultWindowPlace(const QRect& screen)
{
    QRect r(0, 0, CMainWindowWidth, CMainWindowHeight);
    r.moveCenter(screen.center());
    r.moveTop(std::max(r.top(), screen.top()));
    r.moveLeft(std::max(r.left(), screen.left()));
    return r;
}

void TFrmMain::ApplyWindowPlace()
{
    // A place kept from an earlier run that cannot be used (a window maximised without a window
    // manager never had a normal place) gives way to the first size, centred.
    const TGeneralSettings& s = FSettings;
    const auto place = UsableWindowPlace(s.PosY, s.PosX, s.PosW, s.PosH, MainWindowScreens());
    FAppliedPlace = place ? *place : DefaultWindowPlace(MainWindowPrimaryArea());
    setGeometry(FAppliedPlace);
}

QRect TFrmMain::PlaceToStore() const
{
    // A window shown maximised from its start can have no normal place (Qt answers 0,0,-1,-1):
    // then the place it was given at start is kept.
    const std::vector<QRect> screens = MainWindowScreens();
    const bool normal = !isMaximized() && !isMinimized();
    for (const QRect& g : {normal ? geometry() : normalGeometry(), FAppliedPlace})
        if (const auto place = UsableWindowPlace(g.left(), g.top(), g.width(), g.height(), screens)) return *place;
    return DefaultWindowPlace(MainWindowPrimaryArea());
}

// ---------------------------------------------------------------------------------------------
// Log and exceptions

void TFrmMain::LogFromLibrary(const void* sender, const std::string& text) { FRunLog.LogFromLibrary(sender, text); }

void TFrmMain::AppException(QObject* sender, const std::string& message)
{
    const std::string who = sender ? ClassNameOf(*sender) : "NoSender";
    LogFromLibrary(nullptr, who + std::string(CMsgSepa) + "Unhandled exception: " + message);
    FRunLog.Flush();
    MessageDlgAsync("Unhandled exception: \r\n" + message, mtError, mbOK, mbOK, nullptr, this);
}

void TFrmMain::OpenRunLog()
{
    FRunLog.Flush();
    // the log cannot tell that it lacks lines: the one who reads it is told here
    if (FRunLog.LostLines() > 0)
        MessageDlgAsync((FRunLog.LostLines() == 1 ? std::string("Der Logdatei fehlt 1 Zeile. ")
                                                  : fmt::format("Der Logdatei fehlen {} Zeilen. ", FRunLog.LostLines())) +
                            FRunLog.LostWhy(),
                        mtWarning, mbOK, mbOK, nullptr, this);
    OpenFileOrShowWhere(FLogFileName, "Die Logdatei", this, FDocumentOpener);
}

void TFrmMain::keyPressEvent(QKeyEvent* e)
{
    if (e->text() == QLatin1String("l")) {
        OpenRunLog();
        return;
    }
    if (FActiveForm && FOnKeyDown) FOnKeyDown(e);
    else QWidget::keyPressEvent(e);
}

bool TFrmMain::eventFilter(QObject* obj, QEvent* e)
{
    if (FActiveForm && obj == FActiveForm->PanelBack &&
        (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        UpdateWayBack();
    if (obj == ScrollBox1->viewport() && e->type() == QEvent::Resize) FTileArea->FitToTiles(ScrollBox1->viewport()->size());
    // The overlay over a running transfer keeps the way back open: Home or "Schließen" under it
    // is pressed, and asks about the transfer.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) && lyt1->isVisible() &&
        obj->isWidgetType() && (obj == lyt1 || lyt1->isAncestorOf(static_cast<QWidget*>(obj))) &&
        obj != btnWorkCancel) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint at = lyt1->mapFrom(static_cast<QWidget*>(obj), me->position().toPoint());
        if (QAbstractButton* way = WayBackButtonAt(at)) {
            FLastInput.restart();
            if (e->type() == QEvent::MouseButtonRelease) {
                QPointer<QAbstractButton> guard(way);
                QTimer::singleShot(0, this, [guard] {
                    if (guard) guard->click();
                });
            }
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonPress && obj->property("mvTileSetup").toBool()) {
        FLastInput.restart();
        auto* me = static_cast<QMouseEvent*>(e);
        ShowTileMenu(obj, me->button(), me->globalPosition().toPoint());
        return true;
    }
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel: FLastInput.restart(); break;
    default: break;
    }
    return QWidget::eventFilter(obj, e);
}

int64_t TFrmMain::IdleSeconds() const
{
    int64_t ms = FLastInput.isValid() ? FLastInput.elapsed() : 0;
    // A desktop source that stops answering leaves the program's own measure.
    if (FDesktopIdle)
        if (const int64_t desk = FDesktopIdle->IdleMs(); desk >= 0) ms = std::min(ms, desk);
    return ms / 1000;
}

// ---------------------------------------------------------------------------------------------
// Settings

void TFrmMain::ReadMainSettings()
{
    FXML.ReadMainSettings(FSettings, FAppData);
    FRunLog.FLog = FSettings.FLog;
    FRunLog.FSysLog = FSettings.FSysLog;
    FRunLog.SysLog().SetHost(FSettings.SysLogHost);
    FRunLog.SysLog().SetPort(FSettings.SysLogPort);
    FRunLog.SysLog().SetBroadcastEnabled(FSettings.SysLogBroadcast);
    FillVisibilityList();
    FDataDir = FSettings.FDataDir;
    FTmpDir = FDataDir + "tmp/";
    ForceDir(FDataDir);
    ForceDir(FTmpDir);
    CheckDataFolder();
    if (FSettings.FIdleTimeout > 0) tmrTimeOut->start();
    else tmrTimeOut->stop();
}

void TFrmMain::WriteMainSettings()
{
    if (FCmd.FDirectMode) return;
    FSettings.FLog = FRunLog.FLog;
    FSettings.FSysLog = FRunLog.FSysLog;
    FXML.WriteMainSettings(FSettings, FAppData);
    if (FSettings.FIdleTimeout > 0) tmrTimeOut->start();
    else tmrTimeOut->stop();
}

void TFrmMain::FillVisibilityList()
{
    cbbVisibility->clear();
    cbbVisibility->addItems({tr("Basisansicht"), tr("Expertenansicht"), tr("Service")});
    cbbVisibility->setCurrentIndex(FVisibility);
}

QPointF TFrmMain::NextTilePosition() const
{
    double maxY = 0;
    for (TStation* t : FStatList)
        if (t->x() <= 330) maxY = std::max(maxY, static_cast<double>(std::lround(t->y())));
    bool lower = false;
    for (TStation* t : FStatList)
        if (t->x() <= 330 && t->y() > 0) lower = true;
    return QPointF(100, lower ? maxY + 230 : 0);
}

TStation* TFrmMain::AddStationEntry(const TDeviceRec& rec)
{
    const QPointF pos = NextTilePosition();
    FTileArea->setUpdatesEnabled(false);
    pugi::xml_node stat = FXML.AddStationEntry(rec, rec.SN, rec.DevType, static_cast<float>(pos.x()),
                                               static_cast<float>(pos.y()));
    TStation* tile = nullptr;
    try {
        tile = CreateStationTile(rec, pos, stat);
    } catch (...) {
        FTileArea->setUpdatesEnabled(true);
        throw;
    }
    FTileArea->setUpdatesEnabled(true);
    return tile;
}

// ---------------------------------------------------------------------------------------------
// Tiles

TStation* TFrmMain::CreateStationTile(const TDeviceRec& rec, QPointF pos, pugi::xml_node node)
{
    const auto port = ReadIntText(rec.Port);
    if (!port || *port < 0 || *port > 65535) throw EConvertError("'" + rec.Port + "' is not a valid integer value");
    auto* tile = new TStation(FTileArea);
    tile->FTileId = FNextTileId++;
    tile->SetType(rec.DevType);
    if (rec.DevType == devtypVeltris) {
        tile->FUseHttps = rec.useHTTPS;
        const auto pp = ReadIntText(rec.ParaPort);
        tile->FParaPort = (pp && *pp >= 0 && *pp <= 65535) ? static_cast<uint16_t>(*pp) : 80;
    }
    tile->lytPara->setProperty("Hint", QStringLiteral("604"));
    tile->FXMLNode = node;
    tile->move(static_cast<int>(pos.x()), static_cast<int>(pos.y()));
    connect(tile, &TStation::StatPnlMouseMove, this, [this](TStation*, QPointF p) { FFP = p; });
    tile->FIsSerial = rec.IsSerial;
    tile->FPort = static_cast<uint16_t>(*port);
    tile->FIP = rec.IP;
    tile->SetIsOffline(SameTextAZ(tile->FIP, "0"));
    tile->FIPver = rec.IPver;
    tile->FSN = rec.SN;
    tile->ChangeSN(rec.SN, rec.DevType);
    tile->FAnlage = rec.Anlage;
    tile->FFeld = rec.Feld;
    tile->FGeraet = rec.Geraet;
    tile->WriteFields(rec.IP, tile->FPort, rec.Anlage, rec.Feld, rec.Geraet);
    tile->SetConType(rec.ConType);
    tile->lytOnline->setProperty("Hint", QStringLiteral("605"));
    tile->lytOffline->setProperty("Hint", QStringLiteral("608"));
    tile->lytImport->setProperty("Hint", QStringLiteral("606"));
    // The gear opens the tile menu on its mouse-down (eventFilter).
    tile->lytSetup->setProperty("mvTileSetup", true);
    tile->lytSetup->installEventFilter(this);
    for (QToolButton* b : {tile->lytSetup, tile->lytPara, tile->lytOnline, tile->lytOffline, tile->lytImport})
        connect(b, &QToolButton::pressed, this, [this, b] { SetActivePanel(b); });
    // The web page of a Veltris station opens with its own window.
    if (rec.DevType != devtypVeltris)
        connect(tile->lytPara, &QToolButton::clicked, this, [this, b = tile->lytPara] { ParaClick(b); });
    else
        connect(tile->lytPara, &QToolButton::clicked, this, [this, b = tile->lytPara] { ParaVeltClick(b); });
    connect(tile->lytOnline, &QToolButton::clicked, this, [this, b = tile->lytOnline] { StreamClick(b); });
    connect(tile->lytOffline, &QToolButton::clicked, this, [this, b = tile->lytOffline] { OfflineClick(b); });
    connect(tile->lytImport, &QToolButton::clicked, this, [this, b = tile->lytImport] { OnlineClick(b); });
    tile->show();
    FStatList.push_back(tile);
    FTileArea->FitToTiles(ScrollBox1->viewport()->size());
    return tile;
}

TStation* TFrmMain::StationById(uint64_t id) const
{
    for (TStation* t : FStatList)
        if (t->FTileId == id) return t;
    return nullptr;
}

void TFrmMain::ScrollBox1DragDrop(uint64_t tileId, QPointF pagePoint)
{
    TStation* t = StationById(tileId);
    if (!t) return;
    const double x = pagePoint.x() - FFP.x();
    const double y = pagePoint.y() - FFP.y();
    t->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    TLiteSettings::SetTilePos(t->FXMLNode, static_cast<float>(x), static_cast<float>(y));
    FTileArea->FitToTiles(ScrollBox1->viewport()->size());
}

void TFrmMain::OnNewSerialNumber(TSender, uint32_t newSN, TDevType devTyp, const std::string& anlage,
                                 const std::string& feld, const std::string& geraet)
{
    TStation* t = FActivePanel;
    if (!t) return;
    const bool changed = newSN != t->FSN || devTyp != t->FKind;
    if (changed) {
        t->FSN = newSN;
        t->ChangeSN(newSN, devTyp);
    }
    TLiteSettings::SetStationIdentity(t->FXMLNode, newSN, devTyp, changed, anlage, feld, geraet);
    t->FAnlage = anlage;
    t->FFeld = feld;
    t->FGeraet = geraet;
    t->WriteFields(t->FIP, t->FPort, anlage, feld, geraet);
}

void TFrmMain::SetActivePanel(QObject* sender)
{
    for (QObject* o = sender; o; o = o->parent())
        if (auto* t = qobject_cast<TStation*>(o)) {
            FActivePanel = t;
            return;
        }
}

bool TFrmMain::LookupQuantity(TSender, uint32_t id, TMessRec& rec) const
{
    return FMessClass && FMessClass->GetMessRec(id, rec);
}

std::string TFrmMain::GetWindowsUserName()
{
    const std::string u = GetLocalUser();
    if (u.empty()) LogFromLibrary(nullptr, fmt::sprintf("GetUserError: %s", "no user name"));
    return u;
}

// ---------------------------------------------------------------------------------------------
// Connection checks

void TFrmMain::CheckConnection(TStation* station)
{
    btnRefreshStatus->setEnabled(false);
    // Numeric addresses are checked together on one thread (a thread per tile cost more than the
    // checks themselves); a host name gets a thread of its own, so a slow name lookup holds up no
    // other tile.
    std::vector<uint64_t> batchIds;
    std::vector<TTcpProbe> batch;
    try {
        for (TStation* t : FStatList) {
            if (station && t != station) continue;
            if (!t->Fault().empty()) t->SetShadowColor(CShadowFailed);
            else if (t->IsOffline()) t->SetShadowColor(CShadowOffline);
            else if (t->FIsSerial) t->SetShadowColor(CShadowSerial);
            else {
                t->SetShadowColor(CShadowNew);
                if (IsNumericHost(t->FIP, t->FIPver)) {
                    batchIds.push_back(t->FTileId);
                    batch.push_back({t->FIP, t->FPort, t->FIPver});
                } else {
                    CreateCheckThread(t->FTileId, t->FIP, t->FPort, t->FIPver);
                }
            }
        }
        if (!batch.empty()) CreateBatchCheckThread(std::move(batchIds), std::move(batch));
    } catch (const std::exception& e) {
        LogFromLibrary(nullptr, std::string("CheckConnection: ") + e.what());
    }
    UpdateRefreshButton();
}

void TFrmMain::CreateBatchCheckThread(std::vector<uint64_t> tileIds, std::vector<TTcpProbe> probes)
{
    FActiveCheck += static_cast<int32_t>(tileIds.size());
    TMvEventLoop* loop = Loop();
    std::weak_ptr<TFrmMain*> alive = FAlive;
    const int timeout = FCheckTimeoutMs;
    std::lock_guard lock(FCheckLock);
    const uint64_t checkId = FNextCheckId++;
    FCheckThreads.emplace(checkId, std::thread([loop, alive, ids = std::move(tileIds), probes = std::move(probes),
                                                timeout, checkId] {
        TryTcpConnectAll(probes, timeout, [&](size_t i, bool ok) {
            loop->Post([alive, tileId = ids[i], ok] {
                if (auto a = alive.lock(); a && *a) (*a)->CheckConnectionResult(tileId, ok);
            });
        });
        loop->Post([alive, checkId] {
            if (auto a = alive.lock(); a && *a) (*a)->JoinCheckThread(checkId);
        });
    }));
}

void TFrmMain::CreateCheckThread(uint64_t tileId, const std::string& ip, uint16_t port, TIpVer ipVer)
{
    // Counted before the thread starts, so closing never misses a check that is about to begin.
    ++FActiveCheck;
    TMvEventLoop* loop = Loop();
    std::weak_ptr<TFrmMain*> alive = FAlive;
    const int timeout = FCheckTimeoutMs;
    std::lock_guard lock(FCheckLock);
    const uint64_t checkId = FNextCheckId++;
    FCheckThreads.emplace(checkId, std::thread([loop, alive, tileId, ip, port, ipVer, timeout, checkId] {
        const bool ok = TryTcpConnect(ip, port, ipVer, timeout);
        loop->Post([alive, tileId, ok, checkId] {
            auto a = alive.lock();
            if (!a || !*a) return;
            (*a)->JoinCheckThread(checkId);
            (*a)->CheckConnectionResult(tileId, ok);
        });
    }));
}

void TFrmMain::JoinCheckThread(uint64_t checkId)
{
    std::thread t;
    {
        std::lock_guard lock(FCheckLock);
        auto it = FCheckThreads.find(checkId);
        if (it == FCheckThreads.end()) return;
        t = std::move(it->second);
        FCheckThreads.erase(it);
    }
    // The thread has handed over its result and is ending.
    if (t.joinable()) t.join();
}

void TFrmMain::CheckConnectionResult(uint64_t tileId, bool success)
{
    --FActiveCheck;
    UpdateRefreshButton();
    if (FShutdown) return;
    // Found by its id: a tile moved in the list or deleted meanwhile is never coloured by mistake.
    TStation* t = StationById(tileId);
    if (!t) return;
    if (success) {
        LogFromLibrary(nullptr, fmt::sprintf("Connection to Station %s:%d successful", t->FIP, t->FPort));
        t->SetShadowColor(CShadowOK);
    } else {
        LogFromLibrary(nullptr, fmt::sprintf("Error: Connection to Station %s:%d NOT successful", t->FIP, t->FPort));
        t->SetShadowColor(CShadowFailed);
    }
}

void TFrmMain::UpdateRefreshButton() { btnRefreshStatus->setEnabled(FActiveCheck == 0); }

// ---------------------------------------------------------------------------------------------
// Busy display

void TFrmMain::ShowBusyOverlay(bool on)
{
    if (on) {
        lyt1->setGeometry(rect());
        lyt1->raise();
        lyt1->show();
        tmr1->start();
    } else {
        lyt1->hide();
        tmr1->stop();
    }
    UpdateTransferControls();
}

void TFrmMain::UpdateTransferControls()
{
    const bool running = FActiveForm && FActiveForm->TransferRunning() && lyt1->isVisible();
    if (btnWorkCancel->isVisible() != running) btnWorkCancel->setVisible(running);
    if (!FEscBack) return;
    const bool esc = FActiveForm && (FEscBackWanted || running);
    if (FEscBack->isEnabled() != esc) FEscBack->setEnabled(esc);
}

QAbstractButton* TFrmMain::WayBackButtonAt(QPoint overlayPos) const
{
    if (!FActiveForm || !FActiveForm->TransferRunning()) return nullptr;
    std::vector<QAbstractButton*> ways;
    for (QToolButton* b : {btnVisuClose, btnParaClose, btnOnlineClose, btnOfflineClose, btnCompleteClose, btnFlashClose,
                           btnLUAClose})
        ways.push_back(b);
    // (the window's content may live in the host's page, away from the window object)
    for (QWidget* in : {static_cast<QWidget*>(FActiveForm), static_cast<QWidget*>(FActiveForm->PanelBack)})
        if (auto* own = in ? in->findChild<QPushButton*>(QStringLiteral("btnClose")) : nullptr) ways.push_back(own);
    for (QAbstractButton* b : ways) {
        if (!b || !b->isVisibleTo(this) || !b->isVisible() || !b->isEnabled()) continue;
        const QPoint p = b->mapFromGlobal(lyt1->mapToGlobal(overlayPos));
        if (b->rect().contains(p)) return b;
    }
    return nullptr;
}

void TFrmMain::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    lyt1->setGeometry(rect());
    FTileArea->FitToTiles(ScrollBox1->viewport()->size());
}

void TFrmMain::SetWork(const void* sender, const std::string& text, bool start, bool clear)
{
    const std::string who = sender ? "Sender" : "No Sender";
    LogFromLibrary(nullptr, fmt::sprintf("Work 1: %s %s - Count %d - Text: %s - Clear: %s", who, TrueFalse(start),
                                         Fworkcount.load(), text, TrueFalse(clear)));
    // No update pause around the overlay: hidden while its updates were off, it would leave its
    // last picture (ring, "0 %") on the screen, as nothing asks for the area below it again.
    if (clear) {
        Fworkcount = 0;
        start = false;
    }
    if (start) {
        ++Fworkcount;
        ShowBusyOverlay(true);
        FSetProgess = true;
        FLoadText = text;
        txtLoadLarge->setText(ToQ(text));
    } else {
        if (--Fworkcount <= 0) {
            Fworkcount = 0;
            ShowBusyOverlay(false);
            FSetProgess = false;
            txtLoadLarge->clear();
        }
    }
    LogFromLibrary(nullptr, fmt::sprintf("Work 2: %s %s - Count %d - Text: %s - Clear: %s", who, TrueFalse(start),
                                         Fworkcount.load(), text, TrueFalse(clear)));
}

// The percentage of a counted transfer in the busy overlay.
void TFrmMain::SetProgress(TSender, const TProgressRecord& rec)
{
    // A transfer before the session (a new dictionary) shows the device is there.
    if (FSessionWaiting) FSessionWait->start(FSessionDeadlineMs);
    if (rec.start || rec.stop)
        LogFromLibrary(nullptr, fmt::sprintf("Progress Begin Start:%s Stop:%s prog:%u max:%u", TrueFalse(rec.start),
                                             TrueFalse(rec.stop), rec.Progress, rec.Max));
    if (rec.start) {
        FSetProgess = false;
        Arc1->StartAngle = -90;
        QFont f = txtLoadLarge->font();
        f.setPixelSize(48);
        txtLoadLarge->setFont(f);
        FMaxWorkCount = rec.Max;
        txtLoadLarge->setText(QStringLiteral("0 %"));
    } else if (rec.stop) {
        FSetProgess = true;
        Arc1->StartAngle = 0;
        Arc1->EndAngle = 0;
        QFont f = txtLoadLarge->font();
        f.setPixelSize(15);
        txtLoadLarge->setFont(f);
        txtLoadLarge->setText(ToQ(FLoadText));
        FMaxWorkCount = 0;
    } else if (FMaxWorkCount != 0) {
        const double p = std::nearbyint(static_cast<double>(rec.Progress) * 100.0 / static_cast<double>(FMaxWorkCount));
        Arc1->EndAngle = 3.6 * p;
        if (!FSetProgess) txtLoadLarge->setText(ToQ(fmt::sprintf("%d %%", static_cast<int64_t>(p))));
    }
    Arc1->update();
    if (rec.start || rec.stop) LogFromLibrary(nullptr, "Progress End");
}

void TFrmMain::CountDialog(bool opened)
{
    int32_t n = FDlgCounter + (opened ? 1 : -1);
    FDlgCounter = std::max(0, n);
    if (FDlgCounter == 0 && FShutdown) close();
}

void TFrmMain::tmr1Timer()
{
    UpdateTransferControls();
    if (!FSetProgess) return;
    int tag = tmr1->property("Tag").toInt();
    if ((Arc1->EndAngle < 360 && tag == 0) || (Arc1->EndAngle < 0 && tag == 1)) {
        Arc1->StartAngle += 2;
        Arc1->EndAngle += 4;
    } else if (Arc1->EndAngle >= 360 && tag == 0) {
        tag = 1;
        Arc1->EndAngle = -360;
    } else if (Arc1->EndAngle >= 0 && tag == 1) {
        tag = 0;
        Arc1->EndAngle = 0;
    }
    tmr1->setProperty("Tag", tag);
    Arc1->update();
}

// ---------------------------------------------------------------------------------------------
// Closing

void TFrmMain::actCloseFrameExecute()
{
    if (!actCloseFrame->isEnabled()) return;
    // The window asks about what the user would lose, once per close; a signal closes without asking.
    if (!AgreedToClose()) return;
    StopSessionWait();
    // The window's actions leave the tab bar with it.
    for (QToolButton* b : {btnVisuBack, btnSecureLog, btnOfflineReport, btnOfflineRCMReport, btnOnlineReport,
                           btnOnlineRCMReport})
        for (QAction* a : b->actions()) b->removeAction(a);
    actCloseFrame->setEnabled(false);
    LogFromLibrary(nullptr, "Main: Prepare ShutDown");
    if (FActiveForm) {
        bool changed = false;
        for (size_t i = 0; i < FColArr.size(); ++i)
            if (FActiveForm->ColArr[i] != FColArr[i]) {
                FColArr[i] = FActiveForm->ColArr[i];
                changed = true;
            }
        if (changed) WriteMainSettings();
        FActiveForm->PrepareShutdown();
    }
    std::weak_ptr<TFrmMain*> alive = FAlive;
    Loop()->Postpone([alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        TFrmMain* self = *a;
        self->LogFromLibrary(nullptr, fmt::sprintf("Main: Close Active Frame - ShutDown: %s", TrueFalse(self->FShutdown)));
        self->FActiveHelp = 0;
        self->FreePopupMenus();
        self->Fworkcount = 1;
        const QString disconnecting = ToQ(SProgressDisconnecting);
        if (self->txtLoadSmall->isVisible()) self->txtLoadSmall->setText(disconnecting);
        else if (self->txtLoadLarge->isVisible()) self->txtLoadLarge->setText(disconnecting);
        // The unit may report its end from inside its own call (its timer, a link that went
        // down): the window that owns it is freed only after that call has returned.
        TMvEventLoop* loop = self->Loop();
        auto complete = [alive, loop](TSender s) {
            loop->Post([alive, s] {
                if (auto b = alive.lock(); b && *b) (*b)->ShutDownComplete(s);
            });
        };
        if (self->FActiveForm && self->FActiveForm->FComUnit) {
            self->FOwnTemplateFolder = self->FActiveForm->FComUnit->OwnTemplateFolder;
            self->FActiveForm->FComUnit->ShutDown(complete);
        } else {
            complete(nullptr);
        }
        if (self->FCmd.FDirectMode &&
            !((self->FCmd.FDirectKind == dkmassflash || self->FCmd.FDirectKind == dkparaRefresh) && !self->FShutdown))
            self->close();
    });
}

void TFrmMain::ShutDownComplete(TSender sender)
{
    const std::string by = sender ? "Sender" : "NoName";
    LogFromLibrary(nullptr, fmt::sprintf("Main: Begin Shutdown Complete by %s", by));
    txtLoadSmall->hide();
    SetProgress(this, TProgressRecord{false, true, 0, 0});
    SetWork(this, SProgressDisconnecting, false, false);
    LogFromLibrary(nullptr, "Main: Before Clear Form");
    FCloseAgreed = false;
    try {
        FActiveForm = nullptr;
        FOnKeyDown = nullptr;
        int n = 0;
        for (TFormBasic** f : {&FFmxParaFrm, &FFmxOnlineFrm, &FFmxOfflineFrm, &FFmxCompletelineFrm, &FFmxFlash,
                               &FFmxVisu, &FFmxStatus, &FFmxCalib}) {
            delete *f;
            *f = nullptr;
            LogFromLibrary(nullptr, fmt::sprintf("Main: After Clear Form %d", ++n));
        }
        delete FFormSSHInit;
        FFormSSHInit = nullptr;
        LogFromLibrary(nullptr, "Main: After Clear Form 9");
        LogFromLibrary(nullptr, "Main: While Clear Form");
    } catch (...) {
        LogFromLibrary(nullptr, "Main: While Clear Form");
    }
    LogFromLibrary(nullptr, "Main: After Clear Form");
    LogFromLibrary(nullptr, "Main: Before Trans");
    tbcMenu->setCurrentWidget(tbtmMain);
    if (FCmd.FDirectKind != dkmassflash || !FCmd.FDirectMode) tbcMenu->show();
    tbcMenu->setEnabled(true);
    UpdateWayBack();
    actCloseFrame->setEnabled(true);
    LogFromLibrary(nullptr, "Main: After Trans");
    ScrollBox1->show();
    LogFromLibrary(nullptr, fmt::sprintf("Main: End Shutdown Complete by %s", by));
    if (FShutdown) {
        LogFromLibrary(nullptr, "Main: End Shutdown Closing");
        close();
    } else if (FCmd.FDirectMode && FCmd.FDirectKind == dkmassflash && FMassFlashBox && !FMassFlashFinished) {
        LogFromLibrary(nullptr, "Main: End Shutdown Next MassFlash");
        std::weak_ptr<TFrmMain*> alive = FAlive;
        Loop()->PostDelayed(100, [alive] {
            if (auto a = alive.lock(); a && *a) (*a)->MassFlashNext();
        });
    } else if (FAfterShutDownComplete) {
        LogFromLibrary(nullptr, "Main: End Shutdown Queueing Complete");
        std::weak_ptr<TFrmMain*> alive = FAlive;
        Loop()->PostDelayed(100, [alive] {
            auto a = alive.lock();
            if (!a || !*a) return;
            (*a)->LogFromLibrary(nullptr, "Main: AfterShutDownComplete");
            auto f = std::move((*a)->FAfterShutDownComplete);
            (*a)->FAfterShutDownComplete = nullptr;
            if (f) f();
        });
    }
    SetWork(this, {}, false, true);
}

bool TFrmMain::AgreedToClose()
{
    if (!FActiveForm || FQuitRequested || FCloseAgreed) return true;
    // The close box and the closing it sets off (Home, a close that waited) ask the window once.
    FCloseAgreed = FActiveForm->CanCloseQuery();
    return FCloseAgreed;
}

bool TFrmMain::FormCloseQuery()
{
    // The hosted window's question comes before anything is shut down; "Nein" keeps it all open.
    if (!AgreedToClose()) {
        LogFromLibrary(nullptr, "Main: Close refused by the active window");
        return false;
    }
    bool canClose = false;
    if (!FActiveForm && !FVeltparaFrm && FActiveCheck == 0 && FReadObjectPropsDone && FDlgCounter == 0) {
        canClose = true;
    } else if (FActiveCheck > 0 || !FReadObjectPropsDone || FDlgCounter > 0) {
        LogFromLibrary(nullptr, fmt::sprintf("Main: Close Wait For Check - ActiveThreads: %d ObjPropsDone: %s",
                                             FActiveCheck.load(), TrueFalse(FReadObjectPropsDone)));
        StartCloseWait(true);
        setWindowTitle(tr("Wartet auf Onlinecheck!"));
        RectBack->setEnabled(false);
        tbcMenu->setEnabled(false);
    } else if (Fworkcount > 0) {
        LogFromLibrary(nullptr, fmt::sprintf("Main: Close Wait For Work - Workcount: %d", Fworkcount.load()));
        if (FActiveForm) FActiveForm->PrepareShutdown();
        StartCloseWait(false);
    } else {
        // Outside a direct mode the close box over a device window brings the tiles back; a second
        // close ends the program.
        FShutdown = FCmd.FDirectMode || FQuitRequested;
        ScrollBox1->show();
        if (!(FCmd.FDirectMode && FCmd.FDirectKind == dkmassflash)) tbcMenu->show();
        if (FVeltparaFrm) {
            CloseVeltPara();
            // A direct line or a signal ends with the page.
            if (FShutdown) {
                std::weak_ptr<TFrmMain*> alive = FAlive;
                Loop()->Post([alive] {
                    if (auto a = alive.lock(); a && *a) (*a)->close();
                });
            }
        } else if (actCloseFrame->isEnabled()) {
            actCloseFrameExecute();
        }
        Fworkcount = 0;
    }
    LogFromLibrary(nullptr, fmt::sprintf("Main: Close Active Frame - CanClose=%s", TrueFalse(canClose)));
    return canClose;
}

// The close-waits poll on the user-interface thread's timer: nothing blocks, so worker threads
// and their queued log lines keep flowing while the program waits for them.
void TFrmMain::StartCloseWait(bool forChecks)
{
    if (FCloseWait->isActive()) return;
    FCloseWaitForChecks = forChecks;
    FCloseWaitStart.start();
    disconnect(FCloseWait, nullptr, this, nullptr);
    connect(FCloseWait, &QTimer::timeout, this, [this] {
        const qint64 ms = FCloseWaitStart.elapsed();
        bool done;
        if (FCloseWaitForChecks)
            done = FActiveCheck <= 0 && FReadObjectPropsDone && (FDlgCounter <= 0 || ms >= 30000);
        else
            done = Fworkcount <= 0 || ms >= 5000;
        if (!done) return;
        FCloseWait->stop();
        EndCloseThread();
    });
    FCloseWait->start();
}

void TFrmMain::EndCloseThread()
{
    if (FDestroying) return;
    SetWork(this, {}, false, true);
    FShutdown = true;
    FDlgCounter = 0;
    LogFromLibrary(nullptr, "Main: EndCloseThread");
    tbcMenu->setEnabled(true);
    close();
}

void TFrmMain::closeEvent(QCloseEvent* e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TFrmMain::FormClose()
{
    LogFromLibrary(nullptr, "Main: FormClose");
    if (FCmd.FDirectMode) return;
    FClosingSave = true;
    const bool saved = FXML.Save();
    FClosingSave = false;
    if (saved || !FXML.Unsaved()) return;
    // The last chance to keep what the user entered this run: said once more, now with its loss.
    const std::string told = "Die Einstellungen konnten auch beim Schließen nicht gespeichert werden. " +
                             FXML.SaveProblem() +
                             " Was Sie seit dem letzten Speichern eingestellt haben, geht verloren.";
    LogFromLibrary(nullptr, "Settings: not saved at the close: " + FXML.SaveProblem());
    // A request to end (a logout) waits for nobody: the log keeps it then.
    if (FQuitRequested) return;
    CountDialog(true);
    MessageDlgSync(told, mtError, mbOK, mbOK, this);
    CountDialog(false);
}

void TFrmMain::SettingsNotSaved(const std::string& why)
{
    if (FDestroying || FClosingSave || FSettingsBoxOpen) return;
    FSettingsBoxOpen = true;
    const std::string told = "Die Einstellungen wurden nicht gespeichert. " + why +
                             " Was Sie eingestellt haben, bleibt erhalten, solange MorvaneLite läuft, und wird bei der "
                             "nächsten Änderung und beim Schließen erneut gespeichert.";
    std::weak_ptr<TFrmMain*> alive = FAlive;
    // Said once the caller's own work (a dialog that closes, a tile just made) is done.
    QTimer::singleShot(0, this, [this, told, alive] {
        MessageDlgAsync(told, mtError, mbOK, mbOK,
                        [alive](TModalResult) {
                            if (auto a = alive.lock(); a && *a) (*a)->FSettingsBoxOpen = false;
                        },
                        this);
    });
}

void TFrmMain::tmrTimeOutTimer()
{
    if (!FActiveForm || FActiveForm == FFmxOfflineFrm || FActiveForm == FFmxFlash || FActiveForm == FFmxCalib) return;
    if (!FActiveForm->FComUnit || !FActiveForm->FComUnit->IsConnected()) return;
    // A transfer the user started is the user's activity: the idle time counts from its end.
    if (FActiveForm->TransferRunning()) {
        FLastTransfer.restart();
        return;
    }
    int64_t idle = IdleSeconds();
    if (FLastTransfer.isValid()) idle = std::min<int64_t>(idle, FLastTransfer.elapsed() / 1000);
    if (idle > FSettings.FIdleTimeout) {
        FActiveForm->FComUnit->DoDisconnect(true);
        ShowInfoMessage("Die Verbindung wurde nach %d Sekunden inaktivität automatisch getrennt!",
                        FSettings.FIdleTimeout);
    }
}

void TFrmMain::QuitOnSignal(int sig)
{
    LogFromLibrary(nullptr, fmt::sprintf("Main: Signal %d, closing", sig));
    // A second request to end (a logout sends a hang-up right behind the request to end) takes
    // the same way as the first: ending the loop here would skip the close (its lines, the
    // settings, the lock file). A dialog the close opened meanwhile goes too.
    FQuitRequested = true;
    // A modal dialog holds its own loop: it goes first, the close follows in the main loop.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->isModal()) d->reject();
    std::weak_ptr<TFrmMain*> alive = FAlive;
    QTimer::singleShot(0, this, [alive] {
        if (auto a = alive.lock(); a && *a) (*a)->close();
    });
}

void TFrmMain::FormDestroy()
{
    FDestroying = true;
    try {
        LogFromLibrary(nullptr, "Main: FormDestroy");
        if (!FStartRefusal.empty()) return;
        const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
        const QRect g = PlaceToStore();
        FXML.WriteWindowPos(g.top(), g.left(), g.width(), g.height(), state);
        FreePopupMenus();
        FActiveForm = nullptr;
        FOnKeyDown = nullptr;
        auto drop = [](auto*& f) {
            delete f;
            f = nullptr;
        };
        drop(FFmxParaFrm), drop(FFmxOnlineFrm), drop(FFmxOfflineFrm), drop(FFmxCompletelineFrm), drop(FFmxFlash);
        drop(FFmxVisu), drop(FFmxStatus), drop(FFmxCalib), drop(FVeltparaFrm), drop(FFormSSHInit);
        FMessClass.reset();
        FMessClassEvents.reset();
        for (auto it = FStatList.rbegin(); it != FStatList.rend(); ++it) delete *it;
        FStatList.clear();
        LogFromLibrary(nullptr, "Main: FormDestroy End");
    } catch (const std::exception& e) {
        LogFromLibrary(nullptr, std::string("Main: FormExc ") + e.what());
    }
    FRunLog.Flush();
    FRunLog.Close();
}

TFrmMain::~TFrmMain()
{
    qApp->removeEventFilter(this);
    FormDestroy();
    *FAlive = nullptr;
    TLiteApplication::SetExceptionHandler(nullptr);
    // Checks end within their connect time-out; their results are no longer wanted.
    std::map<uint64_t, std::thread> threads;
    {
        std::lock_guard lock(FCheckLock);
        threads.swap(FCheckThreads);
    }
    for (auto& [id, t] : threads)
        if (t.joinable()) t.join();
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void TFrmMain::btnSettingsClick()
{
    TFrmSettings dlg(nullptr);
    dlg.chkLog->setChecked(FRunLog.FLog);
    dlg.chkSyslog->setChecked(FRunLog.FSysLog);
    dlg.edtSyslogIp->setText(ToQ(FRunLog.SysLog().Host()));
    dlg.edtSyslogPort->setText(QString::number(FRunLog.SysLog().Port()));
    dlg.chkZipFiles->setChecked(FSettings.FGZ);
    dlg.edtIdleTimeout->setText(QString::number(FSettings.FIdleTimeout));
    dlg.txtDataDirOutput->setText(ToQ(FSettings.FDataDir));
    dlg.FillLanguages(ToQ(GetLanguNam(FGlobal.FLangu)));
    dlg.ColArr = FColArr;
    dlg.SetCols();
    dlg.CentreOn(*this);
    if (dlg.exec() != QDialog::Accepted) return;
    FSettings.FFTP = false;
    FRunLog.FLog = dlg.chkLog->isChecked();
    FRunLog.FSysLog = dlg.chkSyslog->isChecked();
    FSettings.SysLogHost = FromQ(dlg.edtSyslogIp->text().trimmed());
    FSettings.SysLogBroadcast = FSettings.SysLogHost == "255.255.255.255";
    bool ok = false;
    const uint port = dlg.edtSyslogPort->text().trimmed().toUInt(&ok);
    FSettings.SysLogPort = (ok && port <= 65535) ? static_cast<uint16_t>(port) : 514;
    FRunLog.SysLog().SetHost(FSettings.SysLogHost);
    FRunLog.SysLog().SetPort(FSettings.SysLogPort);
    FRunLog.SysLog().SetBroadcastEnabled(FSettings.SysLogBroadcast);
    FSettings.FGZ = dlg.chkZipFiles->isChecked();
    FillVisibilityList();
    FColArr = dlg.ColArr;
    if (dlg.LanguageChanged()) {
        // the report's line ends in the store's answer: "OK", or what failed and why
        const std::string stored = SetLanguageToRegistry(dlg.ChosenLanguage(), 2, false);
        const size_t msg = stored.rfind(" Msg=");
        if (msg == std::string::npos || stored.compare(msg + 5, std::string::npos, "OK") != 0)
            MessageDlgAsync("Die Anzeigesprache kann nicht gespeichert werden. " +
                                (msg == std::string::npos ? stored : stored.substr(msg + 5)),
                            mtWarning, mbOK, mbOK, nullptr, this);
        else
            MessageDlgAsync("Sie haben die Anzeigesprache geändert, bitte starten Sie die Software neu, damit die "
                            "Änderung übernommen wird.",
                            mtInformation, mbOK, mbOK, nullptr, this);
    }
    // The open device windows keep their folders for the run: a new data folder is taken by
    // every part at the next start, and the user is told so.
    const std::string dataDir = WithSep(FromQ(dlg.txtDataDirOutput->text()));
    if (dataDir != FSettings.FDataDir && dataDir != FDataDir)
        MessageDlgAsync("Sie haben den Datenordner geändert, bitte starten Sie die Software neu, damit die Änderung "
                        "übernommen wird. Bis dahin werden die Daten weiter in " +
                            FDataDir + " gespeichert.",
                        mtInformation, mbOK, mbOK, nullptr, this);
    FSettings.FDataDir = dataDir;
    const int idle = dlg.edtIdleTimeout->text().trimmed().toInt(&ok);
    FSettings.FIdleTimeout = ok ? idle : 600;
    WriteMainSettings();
}

void TFrmMain::btnAboutClick()
{
    TFrmAbout about(nullptr);
    about.SetVer(FVersion);
    about.exec();
}

} // namespace mv

#include "moc_FrmMain.cpp"
