// The base of every window that talks to one Nova device: it owns the communication unit,
// connects it over TCP (plain or SSH) or the USB serial port, routes the unit's answers to
// virtual operations that the derived windows override, and gives them one way to log, to ask
// and inform the user, to show work and transfer progress, to print or copy a graph and to
// choose curve colours. The main program fills the callbacks, moves `lytBase` into its client
// area and calls SetComUnit, then SetTCPCommUnit or SetSerialComUnit.
//
// Threads: user-interface thread only. The connect threads, DisplayMessage and the unit's work
// events reach it from other threads through queued calls.
#pragma once

#include "ComUnit.h"
#include "FileReadOutRecData.h"
#include "MvFMPaintBox.h"
#include "MvMessClass.h"
#include "MvEnumWords.h"
#include "MvSet.h"
#include "NovaComTypes.h"
#include "RsComUnit.h"
#include "TcpComUnit.h"

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QSizePolicy>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QAction;
class QEvent;
class QFrame;
class QLabel;
class QPrinter;
class QProgressBar;
class QSlider;

namespace pugi {
class xml_node;
class xml_document;
} // namespace pugi

namespace mv {

// ---------------------------------------------------------------------------------------------
// Records and types shared by the device windows

// Metadata of one quantity as the record views use it.
struct TMGNovaRec {
    uint32_t SrcID = 0;
    std::string Short;
    std::string Unt;
    uint8_t SQLTyp = 0;  // run-time type kind of the values
    TMvValTyp NovaTyp{};
    TMvValGrp ValGrp{};
    TGridPhase Phase{};

    uint8_t getVecIdx() const { return static_cast<uint8_t>((SrcID >> 16) & 255); }
    uint8_t getHrmNum() const { return static_cast<uint8_t>((SrcID >> 8) & 255); }
};

// The names without their prefix are the data model's type names; the complete value table
// matches them.
MV_ENUM(TNovaStrucTyp, uint8_t, stSingle, stDouble, stExt_t, stPol_t, stCmpx_t, stTPhase, stTHrm, stTIHrm,
        stTFrqBand, stTExtHarm);
MV_ENUM(TNovaStruct, uint8_t, ssc_10t_t_V1_0, ssc_10t_t_V2_2, ssu_std_t, ssu_ext_t, ssu_stat_t, ssu_10t_t,
        ssu_150t_t, ssu_2h_t, ssu_s_t, ssu_fb_t, ssi_std_t_V1_0, ssi_std_t_V2_2, ssi_ext_t, ssi_s_t_V1_0,
        ssi_s_t_V2_2, ssi_fb_t, ssp_std_t, ssp_ext_t, ssw_t, sstmp_t_V2_2, ssosc_dta_t_V1_0, ssosc_dta_t_V2_2,
        ssosc_t, sshp_dta_t, sshp_t, ssc_10s_f, ssc_osc_dta_t);
using TNovaStrucSet = TSet<TNovaStruct>;

// Data-model type name of a structure or element kind ("u_std_t", "Single").
inline std::string_view GetNovaStructNam(TNovaStruct v) { return EnumWord(v, "ss"); }
inline std::string_view GetNovaStrucTypNam(TNovaStrucTyp v) { return EnumWord(v, "st"); }

#pragma pack(push, 1)
struct TNovaTag {
    TDataObj NovaDataObj{};
    TNovaStruct NovaStruc{};
    TNovaStrucTyp NovaStrucTyp{};
};
struct TStrucInfo {
    TNovaStruct NovaStruct{};
    TDataObj NovaDataObj{};
    TNovaDisp NovaDisp{};
};
#pragma pack(pop)
static_assert(sizeof(TNovaTag) == 3 && sizeof(TStrucInfo) == 3);

// A TNovaTag packed into a component's integer tag (low three bytes).
union TNovaVari {
    int32_t vaInt;
    TNovaTag vaTag;
};
static_assert(sizeof(TNovaVari) == 4);

// Shared texts of the device windows.
// The status line's texts: each at most as wide as its text, sharing a short line by this
// stretch (a box layout shares a short line by stretch only among stretching items; without
// it, it takes the whole lack from the longest text first, down to "…").
inline constexpr int CStatusTextStretch = 100;
inline const QSizePolicy CStatusTextPolicy{QSizePolicy::Maximum, QSizePolicy::Preferred};

inline constexpr const char* SNoNewData = "Keine geänderten Daten gefunden";
inline constexpr const char* SUpdate = "Update";
inline constexpr const char* SProgressExport = "Exportieren";
inline constexpr const char* SProgressCheck = "Überprüfung";
inline constexpr const char* SProgressImport = "Importieren";
inline constexpr const char* SProgressAnalyze = "Analysieren";
inline constexpr const char* SProgressUpload = "Hochladen";
inline constexpr const char* SProgressDownload = "Herunterladen";
inline constexpr const char* SProgressDelete = "Löschen";
inline constexpr const char* SProgressRequest = "Anfordern";
inline constexpr const char* SProgressDisconnecting = "Trennen";
inline constexpr const char* SProgressConnecting = "Verbinden";
// Where the device's clock and the PC's share a window, each time says whose it is.
inline constexpr const char* SClockDevice = "Gerätezeit";
inline constexpr const char* SClockPC = "PC-Zeit";
inline constexpr const char* SRekorderDaten = "Rekorder Daten";
inline constexpr const char* SValue = "Wert";
inline constexpr const char* STransferComplete = "Übertragung abgeschlossen";
inline constexpr const char* SEreignisRekorder = "Mv-Ereignisse";
inline constexpr const char* SMvParam = "MvParameter";
inline constexpr const char* SGeraetParam = "Geräteparameter";
inline constexpr const char* SHP = "10ms TRMS Rekorder";
inline constexpr const char* SOsc = "Oszilloskop Rekorder";
inline constexpr const char* SRec = "Störschrieb Rekorder";
inline constexpr const char* SAsync = "Async";
// The tooltip of a control whose function is not built yet; the control stays disabled.
inline constexpr const char* SNotBuiltYet = "Noch nicht verfügbar: diese Funktion ist in Arbeit.";

// Callback types of the window's properties.
using TLogNotify = std::function<void(TSender, const std::string& text)>;
using TBoolProc = std::function<void(bool)>;

class TFormColPic;

// ---------------------------------------------------------------------------------------------

// The back panel of a device window: its fade (an opacity effect) shows only while it is disabled.
class TFadingPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void changeEvent(QEvent* e) override;
};

class TFormBasic : public QWidget {
    Q_OBJECT
public:
    // `loop`: the user-interface thread's loop (default: MvMainLoop()).
    explicit TFormBasic(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormBasic() override;

    // ---- Form parts (names as the derived windows and the host use them) ----
    QWidget* lytBase = nullptr;     // everything; the host moves it into its client area
    QFrame* StatBar = nullptr;
    QWidget* Layout1 = nullptr;
    QWidget* AniIndi = nullptr;     // work indicator: turns while enabled
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* txtProgress = nullptr;
    QLabel* LabSBar = nullptr;
    QLabel* lblCon = nullptr;
    QWidget* lytTrackZoom = nullptr;
    QSlider* tbZoom = nullptr;
    QLabel* txtZoomNeg = nullptr;
    QLabel* txtZoomPos = nullptr;
    QLabel* txtZoomPerc = nullptr;
    QLabel* imgSecure = nullptr;
    QWidget* PanelBack = nullptr;   // the derived windows' content; enabled while connected

    // ---- Properties ----
    void SetFrmCaption(const std::string& capt) { SetCapt(capt); }
    const std::string& FrmCaption() const { return FFrmCapt; }
    const std::string& VerInfo() const { return FVerInfo; }
    int32_t Visibility() const { return FVisibility; }
    void SetVisibility(int32_t v) { FVisibility = v; }
    void SetMessClass(TMessClassNova* mc) { FMessClass = mc; }
    TMessClassNova* MessClass() const { return FMessClass; }
    // The dictionary's designation of a value group word; empty without one.
    std::string GroupDesign(const std::string& Word) const;
    // The unit of the quantity of that symbol (a field name of the device's records); empty
    // where the dictionary names none.
    std::string SymbolUnit(const std::string& Sym) const;
    // The dictionary's record of that symbol; false where it names none.
    bool SymbolRec(const std::string& Sym, TMessRec& R) const;
    void SetMessClassEvents(TMessClassNovaEvents* mc) { FMessClassEvents = mc; }
    TMessClassNovaEvents* MessClassEvents() const { return FMessClassEvents; }
    void SetImgOK(const QImage& img) { FimgOK = img; }
    void SetimgAbort(const QImage& img) { FimgAbort = img; }
    const QImage& ImgOK() const { return FimgOK; }
    const QImage& imgAbort() const { return FimgAbort; }
    // The main window, raised before every dialog.
    void SetHandle(QWidget* mainWindow) { FHandle = mainWindow; }
    QWidget* MainHandle() const { return FHandle.data(); }
    void SetUserVer(const std::string& v) { FUserVer = v; }
    bool SecureConnection() const { return FSecureConnection; }
    int32_t WorkCnt() const { return FWorkCnt; }
    bool StreamRunning() const { return FStreamRunning; }
    const time_tz_t& tme() const { return Ftme; }
    std::vector<TVecIdxStruct>& GrpLst() { return FGrpLst; }

    // Callbacks the main program sets; each is skipped when unset.
    TLogNotify OnLogCallBack;
    TGetNovaPtr OnGetMessPtr;
    TEnableDisableBar EnableDisableBar;
    TWorkCallback WorkCallback;
    TConnectThreadEnd ConnectThreadEnd;
    TProgressCallBack SetProg;
    TGlobalProgressCallBack SetGlobalProg;
    TChangeLoadText ChangeLoadText;
    TBoolProc ConnEstCB;
    // The link went down ("Verbindungsabbruch"): the host shows it on the station's tile.
    std::function<void()> LinkLostCB;
    TBoolProc CntDlgBoxes;
    TXMLVersionCallback XMLVersionCallback;
    TGetRCMMeta GetRCMMeta;
    TSetRCMMeta SetRCMMeta;

    // The window's unit: FComUnit is one of the two below (nil before SetComUnit). Owned.
    TComUnit* FComUnit = nullptr;
    std::unique_ptr<TTCPComUnit> FTCPComUnit;
    std::unique_ptr<TRSComUnit> FRSComUnit;
    bool FForceFailTold = false;  // the copies could not be forced to disk, and the user was told
    bool OfflineMode = false;
    std::array<uint32_t, 12> ColArr = TColArr;

    // ---- Connection set-up ----
    void SetComUnit(bool IsSerial, bool useSSH, TIpVer IPVersion);
    bool SetTCPCommUnit(const std::string& IP, uint16_t Port, bool FTP, bool DoConnect, bool SetFolder,
                        bool ZipFiles, bool CheckXMLFileVersions, uint16_t OutPort);
    bool SetSerialComUnit(uint16_t Port, bool DoConnect, bool SetFolder, bool ZipFiles, bool CheckXMLFileVersions,
                          bool UseSecureConnection);
    void ConnEnd(TSender Sender);
    void SetLabConText(TSender sen, const std::string& Text);
    void NAKCB(TSender Sender, uint32_t errCode);
    bool CheckConnection();
    bool ConnSucces() const { return FConnSucces; }
    bool AuthError() const { return FAuthError; }
    // Whether a connect or session-wait thread still runs.
    bool Connecting() const { return FConnectBusy; }

    // ---- Device commands ----
    void SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd);
    void SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                          const std::string& Text, bool LUA);
    void SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                          const std::string& Text, uint32_t Pos, bool LUA);
    void SendCommandToCom(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd, uint32_t ID);
    // Variants 5 and 6 carry their kind in the name: a text argument would otherwise pick the Lua variant.
    void SendCommandToComFile(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                              const std::string& FN);
    void SendCommandToComCCCIFile(const std::string& Info, uint8_t Cmd, uint8_t Priv, uint16_t ExtCmd,
                                  const std::string& TarFileName, const std::string& FN);
    // A Lua command whose answer goes to `output` alone.
    void SendLuaToCom(const std::string& Text, TScratchPadProc output);
    void RecUebClick(TSender Sender);
    void RecClick(TSender Sender, const std::string& RecName);
    void RecClick(TSender Sender, const std::string& RecName, uint32_t Pos);
    // false (and told) when the downloaded copies could not be forced to disk
    bool ForceDownloadsToDisk();
    void RecDel(TSender Sender, const std::string& FN);
    void RecDelAll(TSender Sender);
    void EvtUebClick(TSender Sender);
    void EvtClick(TSender Sender, const std::string& EvtName);
    void EvtClick(TSender Sender, const std::string& EvtName, uint32_t Pos);
    void EvtDel(TSender Sender, const std::string& FN);
    void EvtDelAll(TSender Sender);
    void GetNewDisplayImage(TSender Sender);
    void GetPara(TSender Sender);
    void StartStream(TSender Sender, TDataObj Kind);
    void StartStreamWithBinary(TSender Sender, TDataObj Kind);
    void StopStream(TSender Sender);
    void ControlDevice(TSender Sender, TBtnControlDevice Btn);
    // The Lua text of a front-panel key.
    static std::string ControlDeviceLua(TBtnControlDevice Btn);

    // ---- Answer handlers bound to the unit ----
    void FileRecOverView(TSender Sender, std::vector<uint8_t> Stream);
    void FileEvtOverView(TSender Sender, const std::vector<uint8_t>& Stream);
    void FileRecToTable(TSender Sender, const std::string& FN);
    void FileEvtToTable(TSender Sender, const std::string& FN);
    void FileAsyncToTable(TSender Sender, const std::string& FN);
    void FileUpdateGrid(TSender Sender);
    void CallBackXML(TSender Sender, const std::string& FileName, int32_t XMLType);

    // ---- Lookups and parameter-document helpers ----
    bool GetMGNovaPtr(TSender Sen, uint32_t AID, TMGNovaRec& NovaRec);
    static std::string CheckEmpty(const std::string& Text);
    static bool GetAndCheckList(const pugi::xml_node& Node, const std::string& Value);
    static bool GetAndCheckValue(const pugi::xml_node& Node, pugi::xml_node& Child, std::string& Value);

    // ---- Logging, dialogs ----
    void LogCallBack(TSender Sender, const std::string& Text);
    void DisplayMessage(const std::string& Text, TMsgDlgType MsgType, TThreadedMessageCallBack CB,
                        TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton);
    void DisplayConnMessage(const std::string& Text, TMsgDlgType MsgType, TThreadedMessageCallBack CB,
                            TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton);
    void DisplayAsyncConnMessage(const std::string& Text, TMsgDlgType MsgType, TThreadedMessageCallBack CB,
                                 TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton);
    void ShowDLG(const std::string& Text, TMsgDlgType MsgType, TMsgDlgButtons MessageButtons, TMsgDlgBtn DefButton,
                 TThreadedMessageCallBack CB, TBoolProc CntCB);
    void SetCapt(const std::string& Capt);

    // ---- Work indicator and progress ----
    void ComUnitOnWork(TSender Sender, TWorkMode AWorkMode, int64_t AWorkCount);
    void ComUnitOnWorkBegin(TSender Sender, TWorkMode AWorkMode, int64_t AWorkCountMax);
    void ComUnitOnWorkEnd(TSender Sender, TWorkMode AWorkMode);
    void WorkBegin(TWorkMode AWorkMode, int64_t AWorkCountMax);
    void SetWorkProg(TWorkMode AWorkMode, int64_t AWorkCount);
    void WorkEnd(TWorkMode AWorkMode);
    void SynchStartProgress();
    void SynchSendProgress();
    void SynchStoppProgress();
    uint64_t FGesamtCount = 0;
    uint64_t FCnt = 0;
    // The transfer bar in its own 64-bit counts (the widget's range may be scaled).
    int64_t BarValue() const { return FBarValue; }
    int64_t BarMax() const { return FBarMax; }

    // ---- Graph output, colours, zoom, version ----
    // The first existing and visible paint box, when `Sender` is an action; else none.
    QWidget* GetPaintBoxFromMenu(QObject* Sender) const;
    void PrintImage(QObject* Sender);
    // The PDF file the print dialog proposes for a picture: beside the file shown, in the data
    // folder (empty: Qt's own proposal).
    virtual std::string PicturePdfName() const;
    // The print dialog of PrintImage: sets up `printer` (a printer, or a PDF file), false when
    // cancelled. Empty: Qt's print dialog.
    std::function<bool(QPrinter& printer)> ChoosePrinter;
    void CopyImgToClip(QObject* Sender);
    void SetColData(int8_t Index, uint32_t Color);
    void SelectColor(int8_t Index);
    void ClickSelectColor(QObject* Sender);
    void MenuItemResetColsClick(QObject* Sender);
    void ResetColCB(TSender Sender, TModalResult AResult);
    void txtZoomNegClick();
    void txtZoomPosClick();
    static std::string GetAppVersionStr();
    // "V%d.%d <date>" with the date 2000-01-01 plus `days` in the short date format.
    static std::string AppVersionText(int major, int minor, int days);

    // ---- Virtual operations ----
    virtual void ConnEst(TSender Sender, bool Connected);
    virtual void LogPrepare(TSender Sender, const std::string& Text, bool ToMemo);
    virtual void StartWork(const std::string& Text);
    virtual void EndWork();
    virtual void StopWork();
    virtual void ClearWork();
    virtual void EndWork(TSender Sender);
    virtual void ParaToTable(const std::string& FileName) {}
    virtual void EvtOverView(const std::vector<std::string>& List) {}
    virtual void EvtToTable(const std::string& FileName) {}
    virtual void RecOverView(const std::vector<std::string>& List) {}
    // A device can list a million files: its record listing is split, sorted and, by a view that
    // names a preparer, parsed off the user-interface thread; the result comes back to
    // `ShowRecListing` on the loop, unless a newer listing or the window's end came first.
    struct TRecListing {
        virtual ~TRecListing() = default;
        // Runs on the thread once the listing's text is gone, so what is made from the parsed
        // entries does not stand beside the whole text; `Cancel` may end it early.
        virtual void Complete(const std::atomic<bool>& /*Cancel*/) {}
        std::vector<std::string> Lines;  // sorted by name
    };
    // Parses the sorted lines, views into the listing's text, which lives until it returns.
    using TRecListPreparer = std::unique_ptr<TRecListing> (*)(const std::vector<std::string_view>& Lines,
                                                              const std::atomic<bool>& Cancel);
    virtual TRecListPreparer RecListPreparer() const { return nullptr; }
    virtual void ShowRecListing(const std::shared_ptr<TRecListing>& Listing) { RecOverView(Listing->Lines); }
    virtual void RecToTable(const std::string& FileName) {}
    virtual void AsyncToTable(const std::string& FileName) {}
    virtual void ThreadExceptCallBack(TSender Sender) {}
    virtual void UpdateMIColor() {}
    virtual void UpdateGrid() {}
    virtual void SetNewDisplayImage(TSender Sen, const std::vector<uint8_t>& imgStr) {}
    virtual void PrepareShutdown();
    // Whether the window may close now; a window with work the user would lose asks first.
    virtual bool CanCloseQuery();
    // A transfer the user waits for is running (the busy ring shows while the device owes an
    // answer: a record or event fetched to show it, a list, a download, a send): it counts as the
    // user's activity, can be cancelled, and the window is left only when the user agrees.
    virtual bool TransferRunning() const;
    // Ends that transfer now: the link is closed and opened again when an answer is on its way.
    virtual void CancelTransfer();
    // Why the running transfer cannot be cancelled now (shown beside the greyed "Abbrechen");
    // empty when it can.
    virtual std::string TransferNotCancellable() const { return {}; }
    // Asks whether the running transfer may be cancelled to leave the window; "Ja" cancels it.
    bool AgreedToCancelTransfer(const std::string& What);
    // The progress bar back to none, with no transfer counted: after a transfer cut off, whose
    // end the link never reports.
    void ResetProgress();
    // The link went down: what the window shows of the device is from before.
    virtual void LinkLost() {}
    // The window has told the user itself that the link went (in the message that ends its
    // work): the link's own "Verbindungsabbruch" would be a second box on it.
    virtual bool LinkLossTold() const { return false; }
    // The red line over a page whose values a lost link left old: hidden until shown.
    static QLabel* NewLinkLostLine(QWidget* parent);
    // Shows it, stamped with the time the link went down.
    static void ShowLinkLost(QLabel* line);
    virtual void CheckData() {}
    virtual void NewOnKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift) {}

    // Runs the destruction steps while the derived window is still whole (its class name in the
    // log lines); the destructor runs them when nobody did.
    void FormDestroy();

protected:
    // Paint boxes a derived window creates (nil when it has none). The base frees the first
    // four; print and copy search all seven.
    QPointer<QWidget> FMvPaintBoxCrvTime, FMvPaintBoxCrvOszi, FMvPaintBoxCrvFFT, FMvPaintBoxHarm;
    QPointer<QWidget> FMvPaintVect, FMvPaintHrm, FMvPaintLoad;
    std::string FIP, FPort, FSN;  // for derived windows
    TFrmParaSettings FParaEinstellungen;
    std::unique_ptr<pugi::xml_document> FXML;
    TMvEventLoop& FLoop;
    // The device's time zone: from the connection, or from the file a record view read last.
    time_tz_t Ftme{};
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void FormCreate();
    void BuildForm();
    void BindUnit();
    // `reconnect`: the end goes to `ReconnectEnd`, not to the main program's `ConnectThreadEnd`.
    void StartConnectThread(std::function<void()> body, bool reconnect = false);
    void ReconnectEnd();
protected:
    // Drops what the device still owes (closing the link when an answer is on its way, which is
    // then opened again); false when the answer must still arrive. `EndOwnWork`: this window's
    // busy work ends with it. `Always`: the link is closed even where no answer is owed (a file
    // on its way to the device, whose answer comes only once all of it has arrived).
    bool AbortExchange(bool EndOwnWork, bool Always = false);
    // The status line's word after a cancel on a link that cannot be closed: the answer on its
    // way must still arrive, with about how long it takes (what is left of it at the link's rate).
    void TellAnswerStillComing();
    // ": noch etwa N s (… bei R Byte/s)" for what a serial line still has to carry; empty when
    // nothing is left or the rate is unknown
    static std::string StillComingFor(int64_t Left, uint32_t Rate);
private:
    // Sends now when connected; during a reconnect the command waits for the new session.
    void SendWhenConnected(std::function<void(TComUnit&)> send);
    void SerialSessionStep(bool useSecure);
    void SerialWait(int round);
    void JoinConnectThread();
    // `cancel` ends the reading early (the list is then incomplete and unsorted).
    static void ReadList(const std::vector<uint8_t>& stream, std::vector<std::string>& list,
                         const std::atomic<bool>* cancel = nullptr);
    // Ends a record listing still being read; its result is not shown.
    void StopRecListing();
    // The lines of a listing's text by name (case ignored, as the Unicode comparison of the names
    // orders them; names alike keep their order); empty when cancelled.
    static std::vector<std::string_view> SortedListLines(std::string_view text, const std::atomic<bool>* cancel);
    // A listing's text: the stream itself when it is plain ASCII, else its text read into `Converted`.
    static std::string_view ListText(const std::vector<uint8_t>& Stream, std::string& Converted);
    static QImage LockImage(bool secure);
    static void ShowDLGOn(QWidget* parent, const std::string& Text, TMsgDlgType MsgType, TMsgDlgButtons MessageButtons,
                          TMsgDlgBtn DefButton, TThreadedMessageCallBack CB, TBoolProc CntCB);
    void SetBar(int64_t value, int64_t max);

    std::thread FRecListThread;
    std::shared_ptr<std::atomic<bool>> FRecListCancel;
    uint32_t FRecListGen = 0;
    std::string FVerInfo;
    std::string FFrmCapt;
    int32_t FVisibility = 0;
    int32_t FWorkCnt = 0;
    // The status line's word that a cancelled answer still arrives: it goes with that answer.
    std::string FStillComingTold;
    int32_t FOwnWork = 0;  // the busy ring's work this window started and has not ended
    std::string FUserVer;
    std::vector<TVecIdxStruct> FGrpLst;
    QPointer<QWidget> FHandle;
    bool FStreamRunning = false;
    std::atomic<bool> FConnSucces{false};
    std::atomic<bool> FAuthError{false};
    TMessClassNova* FMessClass = nullptr;
    TMessClassNovaEvents* FMessClassEvents = nullptr;
    // The device dictionary names no value groups and is keyed by device IDs: the base
    // dictionary of its file and language, keyed by symbol, does, read on first use.
    mutable std::unique_ptr<TMessClass> FGroupDict;
    mutable std::string FGroupDictFailed;
    const TMessClass* BaseDict() const;
    QImage FimgOK, FimgAbort;
    bool FSecureConnection = false;
    bool FDestroyed = false;
    QPointer<QWidget> FContent;  // lytBase, wherever the host put it
    int64_t FBarValue = 0, FBarMax = 100;
    std::thread FConnectThread;
    std::atomic<bool> FConnectBusy{false};
    bool FReconnecting = false;  // a reconnect of `CheckConnection` runs or waits for its session
    std::vector<std::function<void(TComUnit&)>> FPendingSends;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace mv
