// The form of the main window: its bars, the page of the tiles and the busy overlay built and
// laid out, and the filter of the window's events (tile gear, the way back under the overlay).
#include "FrmMain.h"
#include "FrmMainParts.h"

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

namespace mv {

namespace {

// Makes one button of a bar page and appends it to the layout, so the order of the calls is the
// order on screen from left to right.
QToolButton* BarButton(QWidget* page, QHBoxLayout* lay, const char* name, const QString& caption, int image)
{
    auto* b = new QToolButton(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    // The style sheet set at the end of BuildForm selects its buttons by this property; a button
    // without it keeps the plain look of the platform.
    b->setProperty("btnStyle", true);
    b->setIcon(MenuImage(image));
    b->setIconSize(QSize(32, 32));
    // An empty caption gives a button with its icon alone, as the close buttons have.
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setMinimumHeight(50);
    lay->addWidget(b);
    return b;
}

// Adds an empty page to the tabs and hands its new layout back through lay, which the caller
// passes on to BarButton. The page owns the layout.
QWidget* Page(QTabWidget* tabs, const char* name, QHBoxLayout*& lay)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    lay = new QHBoxLayout(page);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(4);
    // The name also serves as the tab's text, which the user does not see because the tab bar is
    // hidden.
    tabs->addTab(page, QString::fromLatin1(name));
    return page;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The form

void TFrmMain::BuildForm()
{
    // Builds the widgets from back to front: first the bar and the tile page, which share the
    // window's layout, then the overlay, which stays outside it. The connections come last, once
    // their buttons and actions exist.
    resize(CMainWindowWidth, CMainWindowHeight);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    tbcMenu = new QTabWidget(this);
    tbcMenu->setObjectName(QStringLiteral("tbcMenu"));
    tbcMenu->setFixedHeight(57);
    // The user cannot change the page by a tab; code selects it, as ShutDownComplete does when it
    // goes back to tbtmMain.
    tbcMenu->tabBar()->hide();
    tbcMenu->setDocumentMode(true);
    // Each call of Page points l to the layout of the new page, so the buttons and the stretch of
    // a page must follow its own call before the next one.
    QHBoxLayout* l = nullptr;
    tbtmMain = Page(tbcMenu, "tbtmMain", l);
    btnAddStation = BarButton(tbtmMain, l, "btnAddStation", QString::fromUtf8("Gerät Hinzufügen"), 16);
    btnSettings = BarButton(tbtmMain, l, "btnSettings", QStringLiteral("Optionen"), 14);
    btnRefreshStatus = BarButton(tbtmMain, l, "btnRefreshStatus", QStringLiteral("Refresh"), 7);
    btnAbout = BarButton(tbtmMain, l, "btnAbout", QStringLiteral("About"), 23);
    // The stretch takes up the free width and keeps the buttons at the left edge.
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

    // The nesting is RectScroll, RectBack, ScrollBox1 and FTileArea from the outside in.
    // ScrollBox1 can therefore be hidden and shown alone while RectBack stays in place.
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
    // This must come after setWidget, which turns the automatic background of its widget on; set
    // earlier, it would be undone and the tiles' area would paint over RectBack.
    FTileArea->setAutoFillBackground(false);
    // The filter answers a resize of this viewport with FitToTiles, so it is installed only once
    // ScrollBox1 and FTileArea are both there.
    ScrollBox1->viewport()->installEventFilter(this);
    // The scroll area leaves the size of the tile area alone; FitToTiles is told the viewport's
    // size instead, from resizeEvent and from the event filter.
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
    // The stretch factor gives this area all the height that the bar with its fixed 57 pixels
    // leaves.
    main->addWidget(RectScroll, 1);

    // Busy overlay over the whole client area.
    lyt1 = new QWidget(this);
    // The overlay is a direct child of the window without a place in its layout, so it can cover
    // the bar and the tiles alike. ShowBusyOverlay and resizeEvent give it its size.
    lyt1->setObjectName(QStringLiteral("lyt1"));
    lyt1->hide();
    auto* center = new QWidget(lyt1);
    center->setObjectName(QStringLiteral("lytCenter"));
    // The arcs take the upper 250 by 250 pixels; the remaining 50 below them hold the cancel
    // button, which spans 262 to 294.
    center->setFixedSize(250, 300);
    auto* ol = new QGridLayout(lyt1);
    ol->addWidget(center, 0, 0, Qt::AlignCenter);
    // Siblings made later lie on top, so the grey ring comes first, the orange arc over it and the
    // labels over both.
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
    // SetProgress goes back to these 15 pixels after a transfer, having shown the percentage in
    // 48. A change of the size here has to be made there too.
    f.setPixelSize(15);
    txtLoadLarge->setFont(f);
    txtLoadSmall = new QLabel(center);
    txtLoadSmall->setObjectName(QStringLiteral("txtLoadSmall"));
    txtLoadSmall->setGeometry(30, 150, 190, 40);
    txtLoadSmall->setAlignment(Qt::AlignCenter);
    f.setPixelSize(18);
    txtLoadSmall->setFont(f);
    // The small label starts hidden. The closing writes its message into this label if it is
    // visible and into the large one otherwise.
    txtLoadSmall->hide();
    btnWorkCancel = new QPushButton(QStringLiteral("Abbrechen"), center);
    btnWorkCancel->setObjectName(QStringLiteral("btnWorkCancel"));
    btnWorkCancel->setGeometry(65, 262, 120, 32);
    btnWorkCancel->setToolTip(QStringLiteral("Beendet die laufende Übertragung"));
    // UpdateTransferControls shows the button when a transfer runs under the visible overlay.
    btnWorkCancel->hide();
    connect(btnWorkCancel, &QPushButton::clicked, this, [this] {
        // The state is asked again at the click: the button's look dates from the last tick, and
        // the transfer may have ended or reached a step that must not be cut off since then.
        if (FActiveForm && FActiveForm->TransferRunning() && FActiveForm->TransferNotCancellable().empty()) {
            LogFromLibrary(nullptr, "Main: Transfer cancelled by the user");
            FActiveForm->CancelTransfer();
            // A transfer cut off ends no work of the link: its percentage would stay and hold
            // the next transfer's back.
            FActiveForm->ResetProgress();
        }
        // The button changes at once here instead of at the next tick of tmr1.
        UpdateTransferControls();
    });

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(25);
    // Tag holds the phase of the turning, 0 or 1, between the ticks; tmr1Timer reads and writes
    // it.
    tmr1->setProperty("Tag", 0);
    connect(tmr1, &QTimer::timeout, this, &TFrmMain::tmr1Timer);
    tmrTimeOut = new QTimer(this);
    tmrTimeOut->setObjectName(QStringLiteral("tmrTimeOut"));
    // The idle time is looked at every five seconds, so a disconnect can come up to that much
    // later than the configured limit.
    tmrTimeOut->setInterval(5000);
    connect(tmrTimeOut, &QTimer::timeout, this, &TFrmMain::tmrTimeOutTimer);
    // The timer gets no connection here: StartCloseWait drops the old one, connects its own check
    // and starts it, which then looks every 200 ms whether the close can go on.
    FCloseWait = new QTimer(this);
    FCloseWait->setInterval(200);

    // Creates an action in the member passed by reference. The window is its parent and frees it.
    auto action = [this](QAction*& a, const char* name, const QString& caption) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
    };
    action(actEditIP, "actEditIP", QString());
    actEditIP->setVisible(false);
    action(actDeleteStation, "actDeleteStation", QString());
    action(actUpdateFW, "actUpdateFW", QString());
    // The enabled state of this action also guards the closing: actCloseFrameExecute switches it
    // off, and ShutDownComplete switches it on again when the device window is gone.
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
    // The lambda reads FActivePanel when the action is triggered, not when the form is built.
    connect(actShowCalib, &QAction::triggered, this, [this] { actShowCalibExecute(FActivePanel); });
    // The close buttons of all bar pages go through the one action, so a second click during a
    // shutdown finds it disabled and starts nothing.
    for (QToolButton* b : {btnVisuClose, btnParaClose, btnOnlineClose, btnOfflineClose, btnCompleteClose, btnFlashClose,
                           btnLUAClose})
        connect(b, &QToolButton::clicked, actCloseFrame, &QAction::trigger);

    // Buttons whose function is not built yet: disabled, their tooltip says so.
    for (QToolButton* b : {btnParaSend, btnParaSave, BtnParaExport, btnParaExportChanged,
                           btnOnlineReport, btnOnlineRCMReport, btnOfflineReport, btnOfflineRCMReport, btnSecureLog,
                           btnStatusLog, btnStatusTestCert}) {
        b->setEnabled(false);
        // Whoever enables one of these buttons later has to replace this tooltip as well, since it
        // would go on saying that the function is missing.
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

// Watches events before their targets get them. A press on the way back or on a tile's gear is
// swallowed with true; everything else is only noted and passed on. The mouse branches read lyt1,
// so the overlay must exist before mouse input arrives.
bool TFrmMain::eventFilter(QObject* obj, QEvent* e)
{
    // The device window's panel can be shown or hidden by its host without a call to this window,
    // so the way back is brought up to date from the event itself. The event still goes on to the
    // panel.
    if (FActiveForm && obj == FActiveForm->PanelBack &&
        (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        UpdateWayBack();
    // The viewport can change its size while the window keeps its own, for instance when the bar
    // is hidden or shown, and resizeEvent does not run then.
    if (obj == ScrollBox1->viewport() && e->type() == QEvent::Resize) FTileArea->FitToTiles(ScrollBox1->viewport()->size());
    // The overlay over a running transfer keeps the way back open: Home or "Schließen" under it
    // is pressed, and asks about the transfer.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) && lyt1->isVisible() &&
        obj->isWidgetType() && (obj == lyt1 || lyt1->isAncestorOf(static_cast<QWidget*>(obj))) &&
        obj != btnWorkCancel) {
        // The cast holds because the condition above lets only a press or a release of a mouse
        // button through.
        auto* me = static_cast<QMouseEvent*>(e);
        // The position belongs to the widget that was hit, perhaps a label or an arc, and
        // WayBackButtonAt expects it in the overlay's coordinates.
        const QPoint at = lyt1->mapFrom(static_cast<QWidget*>(obj), me->position().toPoint());
        if (QAbstractButton* way = WayBackButtonAt(at)) {
            // The return below skips the switch at the end, so the input is noted here.
            FLastInput.restart();
            if (e->type() == QEvent::MouseButtonRelease) {
                // The click waits until this event has been handled, as it may open a question or
                // start the closing. The button may be deleted before then; the QPointer turns
                // null in that case and the click is dropped.
                QPointer<QAbstractButton> guard(way);
                QTimer::singleShot(0, this, [guard] {
                    if (guard) guard->click();
                });
            }
            // Both press and release are swallowed, so the overlay's own widgets see neither; the
            // click comes from the release alone.
            return true;
        }
    }
    // Any object carrying this property set to true counts as a tile's gear. It gets the menu on
    // the press, for whichever mouse button, and never sees the press itself.
    if (e->type() == QEvent::MouseButtonPress && obj->property("mvTileSetup").toBool()) {
        FLastInput.restart();
        auto* me = static_cast<QMouseEvent*>(e);
        ShowTileMenu(obj, me->button(), me->globalPosition().toPoint());
        return true;
    }
    // Only real input renews FLastInput. Timers, paints and other events pass through here as well
    // and must not make an idle user look active.
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel: FLastInput.restart(); break;
    default: break;
    }
    // The base class returns false, so the event reaches its target as usual.
    return QWidget::eventFilter(obj, e);
}

} // namespace mv
