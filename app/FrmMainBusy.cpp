// The busy overlay over the main window: the work it shows, the progress of a transfer, the
// turning arcs and the way back that stays open under it.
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

// ---------------------------------------------------------------------------------------------
// Busy display

void TFrmMain::ShowBusyOverlay(bool on)
{
    // The overlay belongs to no layout, so it takes the window's full area by hand and is raised
    // over its siblings before it is shown. tmr1 runs while the overlay is up and turns the arcs.
    if (on) {
        lyt1->setGeometry(rect());
        lyt1->raise();
        lyt1->show();
        tmr1->start();
    } else {
        lyt1->hide();
        tmr1->stop();
    }
    // This comes after the show or hide, because it reads lyt1->isVisible() to decide whether the
    // cancel button and Esc apply.
    UpdateTransferControls();
}

// Nothing reports the start or end of a transfer here: tmr1Timer polls this method on each tick,
// so visibility and enabled state are set only where they differ.
void TFrmMain::UpdateTransferControls()
{
    const bool running = FActiveForm && FActiveForm->TransferRunning() && lyt1->isVisible();
    // Once the overlay is hidden the button counts as invisible too, so its own shown state stays
    // set. The call right after the next show hides it again if no transfer runs.
    if (btnWorkCancel->isVisible() != running) btnWorkCancel->setVisible(running);
    // A step that must not be cut off (an installation under way) keeps the button, greyed; the
    // window's status line says why.
    const std::string why = running ? FActiveForm->TransferNotCancellable() : std::string();
    if (btnWorkCancel->isEnabled() != why.empty()) btnWorkCancel->setEnabled(why.empty());
    btnWorkCancel->setToolTip(why.empty() ? QStringLiteral("Beendet die laufende Übertragung") : ToQ(why));
    if (!FEscBack) return;
    const bool esc = FActiveForm && (FEscBackWanted || running);
    if (FEscBack->isEnabled() != esc) FEscBack->setEnabled(esc);
}

// Finds the enabled close button lying under a point of the overlay, or nullptr. Without a running
// transfer it returns nullptr, so the overlay then blocks the way back.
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
        // The close buttons of the bar pages that are not current are hidden, so they drop out
        // here although their places overlap.
        if (!b || !b->isVisibleTo(this) || !b->isVisible() || !b->isEnabled()) continue;
        // The mapping goes through screen coordinates because the button and the overlay sit in
        // different branches of the widget tree.
        const QPoint p = b->mapFromGlobal(lyt1->mapToGlobal(overlayPos));
        if (b->rect().contains(p)) return b;
    }
    return nullptr;
}

void TFrmMain::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // No layout resizes the overlay, so it has to follow the window here even while it is hidden.
    lyt1->setGeometry(rect());
    FTileArea->FitToTiles(ScrollBox1->viewport()->size());
}

// Fworkcount counts nested work: two starts and one end leave 1 and the overlay stays, the second
// end hides it. The text is that of the latest start; an end does not bring back an earlier one.
void TFrmMain::SetWork(const void* sender, const std::string& text, bool start, bool clear)
{
    const std::string who = sender ? "Sender" : "No Sender";
    LogFromLibrary(nullptr, fmt::sprintf("Work 1: %s %s - Count %d - Text: %s - Clear: %s", who, TrueFalse(start),
                                         Fworkcount.load(), text, TrueFalse(clear)));
    // No update pause around the overlay: hidden while its updates were off, it would leave its
    // last picture (ring, "0 %") on the screen, as nothing asks for the area below it again.
    if (clear) {
        // A clear takes the branch of an end whatever start says: 0 is counted down to -1, which
        // hides the overlay and sets the count back to 0.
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
        // This stops the free turning in tmr1Timer and lets the percentage below write its text.
        FSetProgess = false;
        Arc1->StartAngle = -90;
        QFont f = txtLoadLarge->font();
        f.setPixelSize(48);
        txtLoadLarge->setFont(f);
        FMaxWorkCount = rec.Max;
        txtLoadLarge->setText(QStringLiteral("0 %"));
    } else if (rec.stop) {
        // The free turning takes over again, with the small font and the text that SetWork kept in
        // FLoadText.
        FSetProgess = true;
        Arc1->StartAngle = 0;
        Arc1->EndAngle = 0;
        QFont f = txtLoadLarge->font();
        f.setPixelSize(15);
        txtLoadLarge->setFont(f);
        txtLoadLarge->setText(ToQ(FLoadText));
        FMaxWorkCount = 0;
    } else if (FMaxWorkCount != 0) {
        // With Max 2048, a Progress of 512 gives 25 %, and 3.6 * 25 sets EndAngle to 90. A maximum
        // of 0 never reaches this division.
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
    // EndCloseThread sets the counter to 0 while a dialog may still be open; its later closing
    // would otherwise leave -1 and hide the next dialog from the count.
    FDlgCounter = std::max(0, n);
    // A close that was held up by an open dialog goes on when the last one ends.
    if (FDlgCounter == 0 && FShutdown) close();
}

void TFrmMain::tmr1Timer()
{
    // This runs before the return below, so the cancel button also follows a counted transfer, in
    // which the arcs do not turn by themselves.
    UpdateTransferControls();
    if (!FSetProgess) return;
    int tag = tmr1->property("Tag").toInt();
    // Phase 0 takes EndAngle from 0 to 360 in steps of 4, which is 90 ticks or about 2.25 seconds
    // at 25 ms; phase 1 then takes it from -360 back to 0. StartAngle moves on by 2 in both.
    if ((Arc1->EndAngle < 360 && tag == 0) || (Arc1->EndAngle < 0 && tag == 1)) {
        Arc1->StartAngle += 2;
        Arc1->EndAngle += 4;
    } else if (Arc1->EndAngle >= 360 && tag == 0) {
        tag = 1;
        Arc1->EndAngle = -360;
    } else if (Arc1->EndAngle >= 0 && tag == 1) {
        // A stop record in SetProgress sets EndAngle to 0 without touching the phase; in phase 1
        // that leads here, and the turning starts afresh in phase 0.
        tag = 0;
        Arc1->EndAngle = 0;
    }
    tmr1->setProperty("Tag", tag);
    Arc1->update();
}

} // namespace mv
