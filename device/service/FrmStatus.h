// The device status window: the device runs a Lua status script from its scratchpad and leaves
// "stat.txt" behind, which the window reads and routes into its pages (overview, CCCI and
// network, drives, system, protocols, time synchronisation), switched by a side menu; besides
// them a packet capture page and a Lua console, and the downloads of the device log, the
// secure log and the test certificate. Page changes fade on the window's loop, so tests drive
// them on a virtual clock.
#pragma once

#include "FrameStatusTools.h"
#include "FrmStatusPages.h"
#include "NovaBasic.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QAction;
class QGraphicsOpacityEffect;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace mv {

class TfrmStatus : public TFormBasic {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TfrmStatus() override;

    // ---- Form ----
    QWidget* lytFrame = nullptr;
    QScrollArea* scrlbxMenu = nullptr;
    QPushButton *btnUebersicht = nullptr, *btnCCCI = nullptr, *btnSpeicher = nullptr, *btnSystem = nullptr,
                *btnScade = nullptr, *btnZeitsynch = nullptr, *btnPCAP = nullptr, *btnLUA = nullptr;
    QAction* actSecureLog = nullptr;

    // ---- Pages ----
    TFrameMain* FFrameMain = nullptr;
    TFrameCCCI* FFrameCCCI = nullptr;
    TFrameDrives* FFrameDrives = nullptr;
    TFrameSystem* FFrameSystem = nullptr;
    TFrameModBus* FFrameModbus = nullptr;
    TFrameNTP* FFrameNTP = nullptr;
    TFrameLUA* FFrameLUA = nullptr;
    TFramePCAP* FFramePCAP = nullptr;
    QWidget* ActiveFrame() const { return FActiveFrame; }
    const TStatusList& ValList() const { return FValList; }
    const std::string& ScriptFN() const { return FScriptFN; }

    // The host's refresh button (borrowed), enabled and disabled with the menu.
    void SetRefreshButton(QAbstractButton* b) { FRefreshButton = b; }
    // Asks for a path to save a downloaded file under (folder and name proposed); empty: cancelled.
    // Default: a save dialog.
    std::function<std::string(const std::string& folder, const std::string& name)> AskSavePath;
    // Shows a folder (default: the desktop's handler).
    std::function<void(const std::string& folder)> ShowFolder;

    // ---- Operations ----
    void ConnEst(TSender Sender, bool Established) override;
    void LogPrepare(TSender Sender, const std::string& Line, bool ToMemo) override;
    void refreshView();
    // Disables `Sender` while the device's log comes; it is enabled again when the download
    // ends or fails.
    void GetLog(QAbstractButton* Sender);
    void StopWork() override;
    // A capture that still runs on the device is named before the window closes: it goes on
    // there, and its file is only complete after its end.
    bool CanCloseQuery() override;
    void GetSecureLog();
    void GetTestCert();
    void DownloadTestCert(const std::string& FileName);
    void GetPCAPListing();
    void PCAPFileInteract(TPCAPInteractType Kind, const std::string& FileName);
    void MenuBtnClick(QPushButton* Sender);
    void EnableMenu(bool Enable);
    bool MenuEnabled() const;
    // Fills every page from the value list (exceptions of conversions reach the caller).
    void PrepareFrames();
    // Takes a result text as the value list and fills the pages (a conversion error is logged).
    void ShowStatusText(std::string_view text);

private:
    void BuildStatusForm();
    void CreateFrames();
    void DestroyFrames();
    void SendPerCCCI(bool NAKFailed);
    void PrepareDone();
    bool CheckLUAData(const std::string& FileName);
    void SendScript();
    // Switches to `Page` with a fade; `done` runs once the new page is shown.
    void SetActiveFrame(QWidget* Page, std::function<void()> done = nullptr);
    void Fade(QWidget* w, double from, double to, std::function<void()> done);
    void LUACommandDone();
    // The answer handler of one Lua command: silent once the window is gone.
    TScratchPadProc LuaOutput(std::function<void(const std::string&, bool)> proc);
    // The save question and copy after a download; the file to show afterwards.
    std::string SaveDownloaded(const std::string& local, const char* savedText);
    QWidget* PageOfTag(int tag) const;

    void LogDownloadEnded();
    void StartLog();
    void StatusCycleEnded();
    bool FStatusRunning = false;  // from the script's upload until its result is in
    bool FLogWaiting = false;     // the log, asked for during a status cycle, follows its end
    bool FRefreshWaiting = false; // a refresh asked for during the log's or certificate's download
    bool FCertWaiting = false;    // the certificate, asked for during a status cycle, follows its end
    bool FCertRunning = false;    // the certificate's download, until its answer is in
    std::string FPcapWaiting;     // a capture's download, asked for during a status cycle
    bool FPcapRunning = false;    // a capture's download, from its copy on the device until its answer is in
    void RefreshAfterWait();
    QPointer<QAbstractButton> FLogButton;  // the button of a running log download
    TStatusList FValList;
    QWidget* FActiveFrame = nullptr;
    std::string FScriptFN;
    bool FInClick = false;
    bool FSwitching = false;
    QWidget* FPendingPage = nullptr;
    std::function<void()> FPendingDone;
    QAbstractButton* FRefreshButton = nullptr;
    QStackedLayout* FStack = nullptr;
    QWidget* FEmptyPage = nullptr;
    uint64_t FPcapListGen = 0;  // the newest capture listing; older ones' pieces are dropped
    std::unique_ptr<TMvTimer> FFadeTimer;
    std::shared_ptr<bool> FStatusAlive = std::make_shared<bool>(true);
};

} // namespace mv
