// The main window of MorvaneLite: tab bar, tile page with the device tiles, busy overlay, the
// run log sink, the settings file, the connection checks, closing and the idle time-out.
//
// One device window at a time is hosted: an entry point (ParaClick, StreamClick, OnlineClick,
// OfflineClick, MIOldStyleClick) creates it into the field of its kind and hands it to
// SetActiveTab, which moves its content into `RectBack`, shows the kind's page of `tbcMenu`, asks
// for the SSH login and connects it; actCloseFrameExecute and ShutDownComplete hand the tile page
// back.
#pragma once

#include "LiteApplication.h"
#include "LiteCmdLine.h"
#include "LiteIdle.h"
#include "LiteLog.h"
#include "LiteSettings.h"
#include "LiteStation.h"
#include "LiteStationEdit.h"
#include "MvEventLoop.h"
#include "MvMessClass.h"
#include "NovaBasic.h"
#include "NovaComTypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <fmt/printf.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QAbstractButton;
class QAction;
class QPushButton;
class QComboBox;
class QMenu;
class QSplitter;
class QTreeWidget;
class QLabel;
class QScrollArea;
class QShortcut;
class QTabWidget;
class QTimer;
class QToolButton;

namespace mv {

// The device's session is set up within a few answers; a dictionary transfer restarts the wait.
inline constexpr int CSessionDeadlineMs = 30000;

// The main window's first size, and the smallest stored size taken back at the next start.
inline constexpr int CMainWindowWidth = 913, CMainWindowHeight = 605;
inline constexpr int CMainWindowMinWidth = 400, CMainWindowMinHeight = 300;
// Of a stored place at least this much must lie on one screen, so that the title bar can be taken.
inline constexpr int CMainWindowOnScreenWidth = 100, CMainWindowOnScreenHeight = 50;
// Far beyond any screen: a stored value past it is no place, and a rectangle's sums stay in range.
inline constexpr int32_t CMainWindowPlaceLimit = 1 << 20;
// A stored window place (left, top, width, height) that can be used on `screens` (their available
// areas): none when a value is missing, the size negative or too small, or the place off every screen.
std::optional<QRect> UsableWindowPlace(std::optional<int32_t> left, std::optional<int32_t> top,
                                       std::optional<int32_t> width, std::optional<int32_t> height,
                                       const std::vector<QRect>& screens);
// The place a window without a usable stored one takes: its first size, centred on `screen`.
QRect DefaultWindowPlace(const QRect& screen);

class TBusyArc;
class TRectBack;
class TTileArea;
class TZelPopupMenu;
struct TTcpProbe;

class TFrmMain : public QWidget {
    Q_OBJECT
public:
    struct TStartOptions {
        std::vector<std::string> Args;   // the command line, program first
        std::string ProgFolder;          // with a trailing separator; empty: the program file's folder
        std::string ProgFileName = "MorvaneLite";  // without extension; names the settings file
        std::string ConfigFolder;        // the user's application-data folder; empty: the system's
        TMvEventLoop* Loop = nullptr;    // the user-interface loop; nullptr: MvMainLoop()
    };
    explicit TFrmMain(TStartOptions opts, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // --- state (names as the program has always had them) ---
    std::unique_ptr<TMessClassNova> FMessClass;
    std::unique_ptr<TMessClassNovaEvents> FMessClassEvents;
    uint32_t FMessDBVersion = 0;
    std::atomic<bool> FReadObjectPropsDone{false};
    // The hosted device window (nil on the tile page) and the field of each kind; at most one
    // exists at a time. The web page and commissioning windows are no device windows.
    TFormBasic* FActiveForm = nullptr;
    TFormBasic *FFmxParaFrm = nullptr, *FFmxOnlineFrm = nullptr, *FFmxOfflineFrm = nullptr,
               *FFmxCompletelineFrm = nullptr, *FFmxFlash = nullptr, *FFmxVisu = nullptr, *FFmxStatus = nullptr,
               *FFmxCalib = nullptr;
    QWidget* FVeltparaFrm = nullptr;
    QWidget* FFormSSHInit = nullptr;
    // Side menus of the hosted window in the tab bar; owned.
    std::vector<TZelPopupMenu*> FPopList;
    std::function<void(QKeyEvent*)> FOnKeyDown;
    uint64_t FMaxWorkCount = 0;
    QPointF FFP;
    std::string FFN;
    TStation* FActivePanel = nullptr;
    std::string FAppData, FDataDir, FTmpDir, Finidir, FLogDir, FLogFileName, FProgFolder, FTemplateFolder,
        FOwnTemplateFolder;
    TGeneralSettings FSettings;
    int32_t FVisibility = 0;
    bool FShutdown = false;
    bool FSetProgess = false;
    std::atomic<int32_t> FActiveCheck{0};
    TLiteCmdLine FCmd;
    std::vector<TStation*> FStatList;
    std::atomic<int32_t> Fworkcount{0};
    std::string FLoadText;
    std::string FVersion;
    std::string FUser;
    std::array<uint32_t, 12>& FColArr = FSettings.FColArr;
    std::atomic<int32_t> FDlgCounter{0};
    int32_t FActiveHelp = 0;
    bool FSlowSystem = false;
    std::function<void()> FAfterShutDownComplete;

    // --- controls ---
    QTabWidget* tbcMenu = nullptr;
    QWidget *tbtmMain = nullptr, *tbtmVisu = nullptr, *tbtmPara = nullptr, *tbtmOnline = nullptr,
            *tbtmOffline = nullptr, *tbtmComplete = nullptr, *tbtmFlash = nullptr, *tbtmLUA = nullptr;
    QToolButton *btnAddStation = nullptr, *btnSettings = nullptr, *btnRefreshStatus = nullptr, *btnAbout = nullptr;
    QToolButton *btnVisuClose = nullptr, *btnVisuBack = nullptr, *btnParaClose = nullptr, *btnParaSend = nullptr,
                *btnParaSave = nullptr, *BtnParaExport = nullptr, *btnParaExportChanged = nullptr,
                *btnOnlineClose = nullptr, *btnOnlineReport = nullptr, *btnOnlineRCMReport = nullptr,
                *btnOfflineClose = nullptr, *btnOfflineReport = nullptr, *btnOfflineRCMReport = nullptr,
                *btnCompleteClose = nullptr, *btnFlashClose = nullptr, *btnLUAClose = nullptr,
                *btnStatusLog = nullptr, *btnSecureLog = nullptr, *btnRefreshOnlineDiag = nullptr,
                *btnStatusTestCert = nullptr;
    QComboBox* cbbVisibility = nullptr;
    QWidget* RectBack = nullptr;     // gradient background with the faint picture Image1
    // Holds RectBack: a hosted window wider or taller than the main window scrolls in it, so the
    // main window keeps the size the user gave it.
    QScrollArea* RectScroll = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TTileArea* FTileArea = nullptr;  // the scrolled page that holds the tiles
    QWidget* lyt1 = nullptr;         // busy overlay
    TBusyArc* Arc1 = nullptr;
    TBusyArc* Arc2 = nullptr;
    QLabel* txtLoadLarge = nullptr;
    QLabel* txtLoadSmall = nullptr;
    // On the busy overlay while the window's transfer (a download, a parameter send) runs.
    QPushButton* btnWorkCancel = nullptr;
    QTimer* tmr1 = nullptr;
    QTimer* tmrTimeOut = nullptr;
    QTimer* FCloseWait = nullptr;  // polls every 200 ms while closing waits
    // The tile menu behind a tile's gear: "Streamdaten" is its own entry, the others are actions.
    QMenu* pmSetup = nullptr;
    QAction* MIOldStyle = nullptr;
    QAction *actCloseFrame = nullptr, *actEditIP = nullptr, *actDeleteStation = nullptr, *actUpdateFW = nullptr,
            *actStream = nullptr, *actStatus = nullptr, *actRefreshPara = nullptr, *actShowCalib = nullptr,
            *actEdtUser = nullptr, *actHelpNova = nullptr, *actHelpMviKE = nullptr;

    // --- run log ---
    void LogFromLibrary(const void* sender, const std::string& text);
    TLiteLog& RunLog() { return FRunLog; }
    void AppException(QObject* sender, const std::string& message);

    // --- settings ---
    TLiteSettings& Settings() { return FXML; }
    void ReadMainSettings();
    void WriteMainSettings();
    void FillVisibilityList();
    TFrmOnOfflineSettings GetOnOfflineSettings() { return FXML.GetOnOfflineSettings(); }
    void SaveOnOfflineSettings(TSender, const TFrmOnOfflineSettings& s) { FXML.SaveOnOfflineSettings(s); }
    void SaveParaSettings(TSender, const TFrmParaSettings& s) { FXML.SaveParaSettings(s); }
    void GetRCMTexts(std::string& user, std::string& comment) { FXML.GetRCMTexts(user, comment); }
    void SetRCMTexts(const std::string& user, const std::string& comment) { FXML.SetRCMTexts(user, comment); }
    QPointF NextTilePosition() const;
    TStation* AddStationEntry(const TDeviceRec& rec);

    // --- tiles ---
    TStation* CreateStationTile(const TDeviceRec& rec, QPointF pos, pugi::xml_node node);
    TStation* StationById(uint64_t id) const;
    void ScrollBox1DragDrop(uint64_t tileId, QPointF pagePoint);
    void OnNewSerialNumber(TSender sender, uint32_t newSN, TDevType devTyp, const std::string& anlage,
                           const std::string& feld, const std::string& geraet);
    void SetActivePanel(QObject* sender);
    bool LookupQuantity(TSender sender, uint32_t id, TMessRec& rec) const;
    std::string GetWindowsUserName();

    // --- tile menu, adding and deleting stations ---
    // Mouse-down on a tile's gear: the left button sets the tile in use, applies the menu's rules
    // for it and pops the menu up at `globalPos`; other buttons do nothing.
    void ShowTileMenu(QObject* sender, Qt::MouseButton button, QPoint globalPos);
    // The rules alone, for the tile in use.
    void PrepareTileMenu();
    void actDeleteStationExecute();
    // Takes the tile out of the list and the settings document and frees it.
    void RemoveStationTile(TStation* tile);
    void btnAddStationClick();
    // The add-device wizard, modal: its answers, or nothing when it was not finished.
    std::optional<TAddDeviceAnswers> RunAddDeviceWizard();
    // The fixed text of a new device's first login (settings file, else the build's).
    std::string FirstLoginText();
    // Sets the add-device wizard and enables "Gerät Hinzufügen" (hidden in a direct mode); the
    // window sets RunAddDeviceWizard, tests their own answers.
    void SetAddDeviceWizard(std::function<std::optional<TAddDeviceAnswers>(TFrmMain&)> wizard);
    // The add-device wizard: filled answers, or nothing when it was aborted; unset: the button
    // is disabled.
    std::function<std::optional<TAddDeviceAnswers>(TFrmMain&)> FRunAddDeviceWizard;
    // The confirmation of deleting a reachable device (its dialog by default; tests answer it).
    std::function<TDeleteDeviceAnswer(const std::string& ipPort, bool isSSH)> FAskDeleteDevice;
    // Called with a hosted window's unit just before it connects (tests: the device side of an
    // SSH channel).
    std::function<void(TComUnit&)> FOnComUnitReady;
    // The file choice of a firmware update (a file dialog by default; tests answer it).
    std::function<std::string()> FChooseFirmwareFile;

    // --- mass firmware update ---
    // The device list of the update file and the first device; posted by the start-up.
    void MassFlashStart();
    // The next device, or the end of the run.
    void MassFlashNext();
    // Removes the run's temporary folder, never what stands in its place.
    void MassFlashRemoveTmpDir();
    // What the run brought, device by device, shown at its end.
    std::string MassFlashSummary() const;
    // The current device's result; a second result for the same device is only logged.
    void MassFlashResult(bool success, const std::string& text);
    // One line of the status log.
    void MassFlashLog(const std::string& name, const std::string& result);
    // "Status.txt" of the backup folder replaced by `text`, and one line appended whole to the status
    // log: empty, or what failed (the file and the cause), which the summary at the end names.
    static std::string MassFlashWriteStatus(const std::string& backupDir, const std::string& text);
    static std::string MassFlashAppendLog(const std::string& logFile, const std::string& line);
    void MassNoteWriteProblem(const std::string& err);
    std::string FMassWriteProblem;
    QTreeWidget* FMassFlashBox = nullptr;  // text, detail; one row per device
    QSplitter* FMassFlasshSplitter = nullptr;
    std::string FMassFlashFN;              // the package
    int FMassFlashIndex = -1;
    std::vector<bool> FMassReported;
    std::string FBackupDir, FMassFlashLog;
    // The run's own temporary folder (no trailing "/"; empty when none was made) and its identity:
    // the end of the run removes that folder only.
    std::string FMassTmpDir;
    uint64_t FMassTmpDev = 0, FMassTmpIno = 0;
    bool FDoMassBackup = true;
    bool FMassFlashFinished = false;
    // How long a finished device window waits before it asks to be closed (2000 ms).
    uint32_t FMassCloseDelayMs = 2000;

    // --- connection checks ---
    void CheckConnection(TStation* station = nullptr);
    void CheckConnectionResult(uint64_t tileId, bool success);
    void UpdateRefreshButton();
    // The connect time-out of a check (2000 ms).
    int FCheckTimeoutMs = 2000;

    // --- device windows ---
    void ParaClick(QObject* sender);
    void StreamClick(QObject* sender);
    void OnlineClick(QObject* sender);
    void OfflineClick(QObject* sender);
    void MIOldStyleClick(QObject* sender);
    // "Para" of a Veltris tile: its web page in the main window, without a communication unit.
    void ParaVeltClick(QObject* sender);
    // The web page window's class comes with the browser engine, in a library the program opens
    // only then (VeltParaLibHooks): Create makes it with the tile's pinned certificate fingerprint
    // (hexadecimal SHA-256, empty: none), StartBrowse starts the visit once its content is hosted.
    // Unset, or Create without a window: "Para" says so, with Reason (when set) in the log.
    struct TVeltParaHooks {
        std::function<QWidget*(const std::string& pinnedFingerprint)> Create;
        std::function<void(QWidget* window, const std::string& ip, const std::string& subPage, uint16_t port,
                           bool https)>
            StartBrowse;
        std::function<std::string()> Reason;
    };
    // The hooks on the web page library at `libraryPath` (absolute), opened at the first Create.
    static TVeltParaHooks VeltParaLibHooks(const std::string& libraryPath);
    TVeltParaHooks FVeltPara;
    std::vector<QPointer<QWidget>> FVeltParaContent;  // what the page window moved into RectBack
    // Back from the web page to the tiles.
    void CloseVeltPara();
    void actRefreshParaExecute();
    // The service windows of the tile in use (or of the direct line).
    void actStatusExecute(QObject* sender);
    void actUpdateFWExecute(QObject* sender);
    void actEdtUserExecute();
    // The firmware window has finished: it is closed, and a direct line ends with it.
    void OnFlashFinished();
    // Whether the device user editor is built.
    static bool UserEditorBuilt();
    // The calibration wizard of the tile in use, in the service tab.
    void actShowCalibExecute(QObject* sender);
    void SetActiveTab(QObject* sender, TFormBasic* form, QWidget* tab, bool doConnect, int32_t helpContext);
    // Runs an entry point's work; any exception ends in OnConnectException.
    void OpenDeviceWindow(const std::function<void()>& work);
    // A side menu of the hosted window in the tab bar (`tab`), with `actions` as its buttons.
    TZelPopupMenu* AddSideMenu(QWidget* tab, const QString& caption, int image, int helpContext,
                               const std::vector<QAction*>& actions, bool farLeft);
    void ArrangePopupMenus(TSender sender);
    // The standard templates' folder where the installation has one, else the data folder: a file
    // dialog given a missing folder opens in the working folder (the source tree under `make run`).
    std::string ShownTemplateFolder() const;
    bool AskSSHLogin(std::string& user, std::string& password);
    void OnConnectThreadEnd(TSender sender, bool success, bool authError);
    void OnConnectionEstablished();
    // A connected window whose device has not set up its session within this time (a counted
    // transfer's progress starts it anew) says so and goes back to the tiles: a device that
    // accepts the connection and never answers would otherwise hold a blank page.
    int FSessionDeadlineMs = CSessionDeadlineMs;
    void OnConnectException(const std::string& text);
    void EnableBar(TSender sender, bool enable);
    void SetLoadText(TSender sender, const std::string& text) { FLoadText = text; }
    void SetMessDBVersion(TSender, uint32_t version) { FMessDBVersion = version; }
    void SetGlobalProgress(TSender sender, bool enabled, const std::string& text);
    void SetProgress(TSender sender, const TProgressRecord& rec);
    // The formatted modal message; from another thread the caller waits until it is closed.
    template <class... TArgs>
    void ShowInfoMessage(const std::string& format, const TArgs&... args)
    {
        ShowInfoText(fmt::sprintf(format, args...));
    }
    void ShowInfoText(const std::string& text);

    // --- busy display, closing, idle time-out ---
    void SetWork(const void* sender, const std::string& text, bool start, bool clear);
    void CountDialog(bool opened);
    void actCloseFrameExecute();
    void ShutDownComplete(TSender sender);
    bool FormCloseQuery();
    // Whether the shown device window may close: its question (unsent edits, a running capture)
    // is asked once until the window is gone.
    bool AgreedToClose();
    bool FCloseAgreed = false;
    void EndCloseThread();
    void tmr1Timer();
    void tmrTimeOutTimer();
    // Seconds without keyboard or mouse input in this program.
    // Seconds without input: the desktop session's where it tells them (input to this program
    // counts too), else this program's own.
    int64_t IdleSeconds() const;
    TIdleSource IdleSource() const { return FDesktopIdle ? FDesktopIdle->Source() : isProgram; }

    // --- dialogs ---
    void btnSettingsClick();
    void btnAboutClick();
    void btnRefreshStatusClick() { CheckConnection(nullptr); }
    // Opens the run log in the desktop's editor (key "l"); where that fails, a message says
    // where the file is.
    void OpenRunLog();
    // The program that opens a file with the desktop's handler.
    std::string FDocumentOpener = "xdg-open";

    // Why this start was refused (another program holds the settings folder); empty when not.
    // A refused window has read and written nothing; it is freed without showing.
    const std::string& StartRefusal() const { return FStartRefusal; }
    // SIGINT, SIGTERM or SIGHUP: open dialogs are closed and the window closes as by its close box,
    // the hosted device window included (settings saved, connections ended); a later signal, of
    // any kind, does the same again and never cuts the close short.
    void QuitOnSignal(int sig);

    // The move from the program's former name: the former settings folder below `appData` becomes
    // the new one, its settings file and data folder renamed, the data folder's place in the
    // settings moved along; `folder` gets the settings folder to use. When the settings cannot be
    // written there, everything is put back as it was (the next start tries again): `folder` is the
    // former folder, `former` the name of the settings file there, which the run goes on with, and
    // the answer names the file and the cause; empty otherwise.
    // One move at a time (a second start waits for the first one's move to end, and reads the
    // settings only then); not had in time, `busy` is set and the answer tells it: the start is
    // refused. The move's note left damaged, changed or gone while its files remain is told at
    // every start, and its files stay as they are until the user decides.
    // A move left half whose settings file is not yet in place: `former` names the former settings
    // file in the new folder, whose stations the run shows, and `unsaved` is set: the run writes no
    // settings. With the move's note gone (the user's remedy) and no settings file in place, the one
    // former settings file there is moved on.
    static std::string MigrateOldSettings(const std::string& appData, std::string& folder, std::string& former,
                                          bool* busy = nullptr, bool* unsaved = nullptr);
    // The shipped dictionary `shipped` copied to `path` with its date (the copy there replaced
    // whole or kept): empty, or what failed (the file and the cause).
    static std::string CopyDictionary(const std::string& shipped, const std::string& path);

    // The exit code a run asks for (the commissioning run's), -1 when none.
    static int ProcessExitCode();
    static std::string GetVersionText();
    static QString Caption(const std::string& version, bool softwareMode);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    // The wait of a connected window for its device's session (FSessionDeadlineMs).
    void StartSessionWait(bool holdsWork);
    void StopSessionWait();
    void OnSessionLate();
    QTimer* FSessionWait = nullptr;
    bool FSessionUp = false;         // the hosted window's session was reported
    bool FSessionWaiting = false;    // the wait runs (its time may just have ended)
    bool FSessionHoldsWork = false;  // the wait holds one count of the busy overlay
    // The way back to the tiles while a window has none of its own: the tab bar with Home for a
    // window that brings its own buttons but has not shown them (its set was not read), and Esc
    // then and while the device is awaited.
    void UpdateWayBack();
    void EscapeBack();
    bool OwnControls(const TFormBasic* form) const;
    QShortcut* FEscBack = nullptr;

    void BuildForm();
    void BuildTileMenu();
    // The device user editor, which comes with its own work: created into its field, or nullptr
    // while its class is not built.
    TFormBasic* CreateUserEditor();
    void FormCreate();
    void ForceDir(const std::string& path);
    // A data folder the program cannot write to loses every download: said on the screen, once
    // per folder, naming it.
    void CheckDataFolder();
    std::string FDataDirWarned;
    std::string PrepareMappingDB(const std::string& name, bool& usable);
    void CheckPerformance();
    void DeleteOldLogs(const std::string& folder);
    static bool IsRunLogName(std::string_view name);
    void CreateCheckThread(uint64_t tileId, const std::string& ip, uint16_t port, TIpVer ipVer);
    void CreateBatchCheckThread(std::vector<uint64_t> tileIds, std::vector<TTcpProbe> probes);
    void JoinCheckThread(uint64_t checkId);
    void FormClose();
    void FormDestroy();
    // A save of the settings that failed, said in a box (one at a time) while the window runs; the
    // close says it itself, the window's end only logs it.
    void SettingsNotSaved(const std::string& why);
    bool FSettingsBoxOpen = false;
    bool FClosingSave = false;
    void StartCloseWait(bool forChecks);
    void ApplyWindowPlace();
    // The place written at close: the window's normal place, or the default where that is unusable.
    QRect PlaceToStore() const;
    QRect FAppliedPlace;  // the place given at start
    void OpenDirectWindow();
    // The commissioning run of "-SSHInit": the wizard on its last page; its exit code becomes
    // the program's.
    void DirectInitSSH();
    void FreePopupMenus();
    // The window of a kind whose own class is not built yet: the base device window.
    TFormBasic* NewBaseWindow();
    std::string DeviceAddressText() const;
    void ShowBusyOverlay(bool on);
    TMvEventLoop* Loop() const;

    TStartOptions FOpts;
    TLiteLog FRunLog;
    TLiteSettings FXML;
    std::shared_ptr<TFrmMain*> FAlive;
    std::mutex FCheckLock;
    std::map<uint64_t, std::thread> FCheckThreads;
    uint64_t FNextCheckId = 1;
    uint64_t FNextTileId = 1;
    QElapsedTimer FCloseWaitStart;
    bool FCloseWaitForChecks = false;
    QElapsedTimer FLastInput;
    QElapsedTimer FLastTransfer;  // a transfer the idle time-out saw running, last seen then
    // While a transfer runs the overlay lets a press on the way back (Home, "Schließen") through.
    QAbstractButton* WayBackButtonAt(QPoint overlayPos) const;
    void UpdateTransferControls();
    bool FEscBackWanted = false;  // Esc leads back for a reason of its own (a wait, no panel)
    std::unique_ptr<TDesktopIdle> FDesktopIdle;  // the session's idle time, where the desktop tells it
    bool FDestroying = false;
    bool FQuitRequested = false;
    TLiteInstanceLock FInstanceLock;
    std::string FStartRefusal;
    bool FSettingsHeldBack = false;  // the settings of a move left half: shown, never written this run
};

} // namespace mv
