// The closing of the main window: the active device window first, the threads and checks it
// waits for, the settings kept, the idle time-out and the signals that end the program.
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
    if (!FActiveForm) return;
    // A transfer the user started (a calibration step, a firmware upload too) is the user's
    // activity: the idle time counts from its end.
    if (FActiveForm->TransferRunning()) {
        FLastTransfer.restart();
        return;
    }
    if (FActiveForm == FFmxOfflineFrm || FActiveForm == FFmxFlash || FActiveForm == FFmxCalib) return;
    if (!FActiveForm->FComUnit || !FActiveForm->FComUnit->IsConnected()) return;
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

} // namespace mv
