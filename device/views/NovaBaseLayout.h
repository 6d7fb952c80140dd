// The common frame of the views that show a device's recorded data: a left pane with the file
// tree (records below their class nodes, events below their root), a settings tab and the
// quantity tree, and a right pane with either a table or a graph. It turns the device's record
// and event lists into the tree, tells which listed files are already on disk, fetches one file,
// a class, the ticked files or all files one after the other (continuing partial files), and
// deletes files on the device.
//
// Threads: user-interface thread only.
#pragma once

#include "FileReadOutAsync.h"
#include "FileReadOutEvents.h"
#include "NovaBasic.h"
#include "NovaReportLib.h"

#include <QTreeWidgetItem>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QVariantAnimation;

namespace mv {

// Takes the lines of a download queue "name=size" from its end, each with the size of its name's
// first line. The first lines are found through an index made once per queue (a scan per line
// made a long queue quadratic); it is made again for another queue, or when the queue's length is
// not what the last step left.
class TDownloadQueueLines {
public:
    // The last line's name and the value of the first line with that name ("" when none); the
    // last line is removed.
    std::pair<std::string, std::string> TakeLast(std::vector<std::string>& Queue);
    void Forget() { *this = {}; }

private:
    const std::vector<std::string>* FQueue = nullptr;
    size_t FSize = 0;
    std::unordered_map<std::string, size_t> FFirst;
};

class TFormLayout;
class TGridValueModel;
enum TNovaDisp : uint8_t;
namespace MvFMPaintBox {
class TMvPaintBox;
class TMvPaintBoxCrvTime;
class TMvPaintBoxHarm;
} // namespace MvFMPaintBox

// One row of the marker table: a curve's values at the two markers and their difference.
struct TMarkerRecord {
    std::string Name;
    float M1 = 0, M2 = 0, Dif = 0;
};
struct TMarkerTimeRecord {
    int64_t StartTime = 0, EndTime = 0;  // ns
};
// The last press in a paint box.
struct TClickRecord {
    float x = 0, y = 0;
    Qt::KeyboardModifiers shift;
};

// A node of the file tree: roots, class and group nodes. `Tag` 3 marks the two roots.
class TTreeViewItem : public QTreeWidgetItem {
public:
    using TItemHandler = void (TFormLayout::*)(QTreeWidgetItem* Sender);
    using TItemMouseDown = void (TFormLayout::*)(QTreeWidgetItem* Sender, Qt::MouseButton Button,
                                                 Qt::KeyboardModifiers Shift, float X, float Y);
    TTreeViewItem() : QTreeWidgetItem(CItemType) {}
    explicit TTreeViewItem(int type) : QTreeWidgetItem(type) {}

    int32_t Tag = 0;
    int32_t ImageIndex = -1;
    TItemHandler OnClick = nullptr;
    TItemMouseDown OnMouseDown = nullptr;

    // Column 0's picture, tick and seen tick live in the item itself, not in Qt's list of role
    // values: that list cost each of thousands of file items three allocations, more memory than
    // the item, and a first listing spent most of its time on the fresh pages.
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

    static constexpr int CItemType = QTreeWidgetItem::UserType + 1;
    // Marks a node that was ticked or cleared by the user since the last look (the tree reports
    // every change of an item, its text and picture included).
    static constexpr int CCheckSeenRole = Qt::UserRole + 1;

    // The size the tree measured for the item under the settings it numbers `Gen` (not 0); any
    // change of the item's data forgets it.
    bool MeasuredSize(uint16_t Gen, QSize& Size) const
    {
        if (Gen == 0 || FMeasuredGen != Gen) return false;
        Size = QSize(FMeasuredW, FMeasuredH);
        return true;
    }
    void KeepMeasuredSize(uint16_t Gen, QSize Size) const;
    // Picture and, with `Ticks`, an empty tick of an item that is in no tree yet (with no tree to
    // tell, as SetImage and SetCheckable do it, without their costs).
    void SetLookOutsideTree(const QIcon& Icon, bool Ticks)
    {
        FIcon = Icon;
        if (Ticks) FCheck = FSeen = Qt::Unchecked;
    }

private:
    static constexpr int8_t CNone = -128;
    QIcon FIcon;  // null: none
    int8_t FCheck = CNone;
    int8_t FSeen = CNone;
    // (in the room the members above leave free at the end)
    mutable int16_t FMeasuredW = 0, FMeasuredH = 0;
    mutable uint16_t FMeasuredGen = 0;
};

// One file on the device.
class TRecTreeViewItem : public TTreeViewItem {
public:
    TRecTreeViewItem() : TTreeViewItem(CRecItemType) {}
    // (The small members first: they fill the end of the base's memory.)
    bool isAsync = false;  // a binary-input record file
    bool TextOfClass = false;  // below a class node: start and list time, else kind and time
    int32_t TextListTime = 0;
    // The file's name on the device exactly as listed; every operation on the file uses it.
    std::string HelpKeyword;
    uint64_t FileSize = 0;  // as listed, raised to the size on disk once shown
    bool IsChecked() const { return checkState(0) == Qt::Checked; }

    // A listed record file's text (times and size) is made when it is first asked for: of many
    // thousand listed files only those shown are, and making them all took most of the tree's time.
    // A text set on the item holds over it.
    const TFormLayout* TextForm = nullptr;
    uint64_t TextKb = 0;
    QVariant data(int column, int role) const override;

    static constexpr int CRecItemType = QTreeWidgetItem::UserType + 2;

private:
    mutable QString FText;  // null until made
};

class TFormLayout : public TFormBasic {
    Q_OBJECT
public:
    explicit TFormLayout(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormLayout() override;

    // Class words of the record names by data object, and the captions of their class nodes.
    static constexpr std::array<const char*, 10> CDataObj = {"10T", "150T", "10min", "2h", "1s",
                                                             "10s", "Ns",   "Mmin",  "",   "Bin"};
    static constexpr std::array<const char*, 8> CStringArray = {
        "200ms TRMS", "3s TRMS", "10min TRMS", "2h TRMS", "1s TRMS", "10s TRMS",
        "Variables Sekundenintervall TRMS", "Variables Minutenintervall TRMS"};
    // Image indexes of `ilTreeView`.
    enum : int32_t { imgFileSave = 0, imgFolderOpen = 1, imgFolderRefresh = 2, imgMonitor = 3, imgOpenHot = 4, imgEmblem = 5 };

    // ---- Form parts ----
    QWidget* Layout = nullptr;  // the left pane; its width is `LytWth`
    QTabWidget* tbcSettings = nullptr;
    QWidget* tbtmTV = nullptr;
    QWidget* tbtmScale = nullptr;
    QWidget* tbtmMarker = nullptr;
    QTreeWidget* TreeViewOpti = nullptr;
    QTableView* grdMarker = nullptr;
    QWidget* SplittPaintBox = nullptr;
    QTreeWidget* tvSelect = nullptr;
    QWidget* SplittOpti = nullptr;
    QWidget* PanPaintBox = nullptr;
    QScrollArea* ScrollPaintBox = nullptr;
    QTableView* GridData = nullptr;
    std::array<QIcon, 7> ilTreeView;
    // The scale tab.
    QWidget* lytScaleTop = nullptr;
    QWidget* grdpnlyt1 = nullptr;
    QLabel* lblScaleType = nullptr;
    QLabel* lblScaleUnit = nullptr;
    // The status bar's word on the last download: how many files came, were there already, failed.
    QLabel* txtDLResult = nullptr;
    QLineEdit* edtScaleMax = nullptr;
    QLineEdit* edtScaleMin = nullptr;
    QPushButton* btnSetScale = nullptr;
    QPushButton* btnScaleAutoscale = nullptr;
    // Cells of GridData and grdMarker.
    TGridValueModel* GridDataModel = nullptr;
    TGridValueModel* grdMarkerModel = nullptr;

    // ---- Actions ----
    QAction *ActScale = nullptr, *ActCopyImage = nullptr, *ActCopyData = nullptr, *ActStack = nullptr,
            *actPrintImage = nullptr, *actMarker1 = nullptr, *actMarker2 = nullptr;
    QAction *actDelRecorder = nullptr, *actDelAllRecorder = nullptr, *actDelAllClsRecorder = nullptr,
            *ActDelSelectedRecorder = nullptr, *actDownloadAllRecorder = nullptr, *actDownLoadClsRecorder = nullptr,
            *actDownloadSelectedRec = nullptr;
    QAction *actDelEvent = nullptr, *actDelAllEvent = nullptr, *actDelSelectedEvt = nullptr,
            *actDownLoadAllEvent = nullptr, *actDownloadSelectedEvt = nullptr;
    QAction *actShowRecInExplorer = nullptr, *actShowEvtInExplorer = nullptr;
    QAction *actReport = nullptr, *actRCMReport = nullptr, *ActRepHrmsSpannung = nullptr, *ActRepHrmsStrom = nullptr,
            *ActRepIntHrmsSpannung = nullptr, *actRepIntHrmsStrom = nullptr, *ActRepFrqBndSpannung = nullptr,
            *ActRepFrqBndStrom = nullptr;
    QAction *actCopyEvents = nullptr, *actMultiSelect = nullptr;
    // Every action above, in the order of the action list.
    std::vector<QAction*> ActionList1;

    // ---- Context menus ----
    QMenu *PopUpAllRekorder = nullptr, *PopUpRek = nullptr, *PopUpAllEvt = nullptr, *PopUpEvt = nullptr,
          *PopUpPaintBoxCurve = nullptr, *PopUpPaintBoxHarm = nullptr, *PopUpEvents = nullptr;

    // The record root, the event root and a root that derived views use.
    TTreeViewItem* FRecTreeView = nullptr;
    TTreeViewItem* FEvtTreeView = nullptr;
    TTreeViewItem* FStreamTreeView = nullptr;

    // ---- Settings and callbacks of the main program ----
    void SetSettings(const TFrmOnOfflineSettings& Einstellungen);
    const TFrmOnOfflineSettings& OnOfflineEinstellungen() const { return FOnOfflineEinstellungen; }
    void SetWriteSettings(TOnOfflineSettingsCallback cb) { FWriteSettings = std::move(cb); }
    void SetMenuButtonResize(TMenuButtonResizeCallBack cb) { FMenuButtonResize = std::move(cb); }

    // ---- Virtual operations ----
    void StartWork(const std::string& Text) override;
    void EndWork() override;
    void EvtOverView(const std::vector<std::string>& List) override;
    void RecOverView(const std::vector<std::string>& List) override;
    TRecListPreparer RecListPreparer() const override { return &PrepareRecListing; }
    void ShowRecListing(const std::shared_ptr<TRecListing>& Listing) override;
    // Makes the items of the listed files below `Node` that were not made yet.
    void FillPendingChildren(QTreeWidgetItem* Node);
    // The shown text of a listed record file's item.
    QString RecItemText(const TRecTreeViewItem& Item) const;
    void EvtToTable(const std::string& FileName) override;
    void RecToTable(const std::string& FileName) override;
    void AsyncToTable(const std::string& FileName) override;
    virtual void ClearLists();
    virtual void RecordClick(QTreeWidgetItem* Sender);
    virtual void EventClick(QTreeWidgetItem* Sender);
    virtual void ClickRecOverview(QTreeWidgetItem* Sender);
    virtual void ClickEvtOverview(QTreeWidgetItem* Sender);
    virtual void HideActions();
    // Shows the EN report and the statistics actions (Enable) and the RCM report action (RCM).
    virtual void Enable10MinReports(bool Enable, bool RCM);

    // ---- Reports and statistics of the 10-minute records (of RepFN) ----
    void actReportExecute();
    void actRCMReportExecute();
    void ActRepHrmsSpannungExecute();
    void ActRepHrmsStromExecute();
    void ActRepIntHrmsSpannungExecute();
    void actRepIntHrmsStromExecute();
    void ActRepFrqBndSpannungExecute();
    void ActRepFrqBndStromExecute();
    // The maximum and 95 % value of every harmonic, interharmonic or frequency band of a display
    // kind (sdFrqBandULE..sdIHrmIL) over the file's records, into the harmonics box.
    bool GeneENCompleteRep(const std::string& FN, TNovaDisp Kind);
    const std::string& RepFN() const { return FRepFN; }
    void SetReportLib(const std::string& Path) { FReportLib = TNovaReportLib(Path); }

    // ---- Tree ----
    void ClearTreeView(QTreeWidgetItem* Item);
    void SetNewSelectedRec(TRecTreeViewItem* Item);
    void RecAllMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvtAllMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void RecMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvtMouseDown(QTreeWidgetItem* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvtOnMouseDown(QTreeWidgetItem*, Qt::MouseButton, Qt::KeyboardModifiers, float, float) {}
    void ClickTreeViewExpand(QTreeWidgetItem* Sender);
    void TreeViewOptiChangeCheck(QTreeWidgetItem* Sender);
    // The ticks of `Folder` and the folders above it anew from what they hold.
    void ShowParentTicks(QTreeWidgetItem* Folder);
    void TreeViewOptiKeyDown() {}
    void actMultiSelectExecute();
    void SplittOptiDblClick();
    // Shows the graph side (true) or the table side (false).
    void SwitchGridPB(bool PaintBox);
    bool ShowCheckboxes() const { return FShowCheckboxes; }
    // Tree items made from now on carry a check box (true) or none.
    void SetShowCheckboxes(bool Show) { FShowCheckboxes = Show; }

    // ---- Showing a file: tables, quantity tree, curves ----
    QString EvtGetValue(int Col, int Row) const;
    QString AsyncGetValue(int Col, int Row) const;
    QString grdMarkerGetValue(int Col, int Row) const;
    void PaintGraph();
    void AddRemovePaintLst(QTreeWidgetItem* Item);
    void tvSelectChangeCheck(QTreeWidgetItem* Sender);
    void TVIClickSelect(QTreeWidgetItem* Sender);
    void CreateDestroyMvPaintBoxHarm();
    void CreateDestroyMvPaintBoxCurve();
    void SwitchActionsForPB(QWidget* Box);
    void ClearGrid();
    // Nothing shown any more: table, curves, quantity list and reports of the last file.
    void ClearShownFile();
    void SetNewSizeToTVI(const std::string& FileName);
    void MarkerNotify(MvFMPaintBox::TMvPaintBox* Sender, int32_t Mark, int64_t TS, const std::vector<std::string>& SL,
                      const std::vector<float>& Vals);
    void MousePaintBoxNoti(MvFMPaintBox::TMvPaintBox* Sender, QPointF P1, QPointF P2, Qt::MouseButton Btn,
                           Qt::KeyboardModifiers Shift);
    void ActScaleExecute();
    void ActStackExecute();
    void btnScaleAutoscaleClick();
    void btnSetScaleClick();
    void tbcSettingsChange();
    void actMarker1Execute();
    void actMarker2Execute();
    void ScrollPaintBoxResize();
    void ActCopyDataExecute();
    void ActCopyImageExecute();
    void actPrintImageExecute();
    std::string PicturePdfName() const override;
    void actCopyEventsExecute();
    // The text actCopyEvents puts on the clipboard.
    QString GridText() const;
    // The curve box and the harmonics box, when they exist.
    MvFMPaintBox::TMvPaintBoxCrvTime* CrvTimeBox() const;
    MvFMPaintBox::TMvPaintBoxHarm* HarmBox() const;
    const std::vector<QTreeWidgetItem*>& PaintLst() const { return FPaintLst; }
    const std::vector<TTblStrc>& RecDataLst() const { return FRecDataLst; }
    const std::vector<TMarkerRecord>& MarkerList() const { return FMarkerList; }
    const TMarkerTimeRecord& MarkerTimeRecord() const { return FMarkerTimeRecord; }
    const std::vector<TEvtStrc>& EvtLst() const { return FEvtLst; }
    size_t RecCount() const { return FRecMemSize ? FRecStream.size() / FRecMemSize : 0; }

    // ---- Download and deletion ----
    // Local path of a listed file; empty when the name could choose another path.
    std::string GetFileNameOnDisk(const std::string& Name, bool Rec) const;
    // True when the file lies complete on disk; `Size` comes in as listed and leaves as the
    // position a fetch continues from. A download looks through its `Listing`.
    bool DoesFileExist(const std::string& Name, std::string& LocalName, uint64_t& Size, bool Rec, bool DoLog,
                       TFolderListing* Listing = nullptr);
    void MassDownLoad(TSender Sender);
    void actDownloadAllRecorderExecute();
    void actDownLoadAllEventExecute();
    void actDownLoadClsRecorderExecute();
    void actDownloadSelectedRecExecute();
    void actDownloadSelectedEvtExecute();
    void actDelRecorderExecute();
    void actDelEventExecute();
    void actDelAllRecorderExecute();
    void actDelAllEventExecute();
    void actDelAllClsRecorderExecute();
    void ActDelSelectedRecorderExecute();
    void actDelSelectedEvtExecute();
    void actShowRecInExplorerExecute();
    void actShowEvtInExplorerExecute();
    // The files on the device that a delete action would delete now, as listed.
    std::vector<std::string> DeletionTargets(const QAction* Act) const;
    // The same with their listed sizes.
    std::vector<std::pair<std::string, uint64_t>> DeletionFiles(const QAction* Act) const;
    // Of those, the files this computer does not hold whole (not downloaded, or only in part).
    std::vector<std::string> NotOnPC(const QAction* Act);
    bool DeletesRecords(const QAction* Act) const;

    // ---- State the tests and derived views read ----
    QTreeWidgetItem* TVIRec() const { return FTVIRec; }
    QTreeWidgetItem* TVIEvt() const { return FTVIEvt; }
    TRecTreeViewItem* SelectedRec() const { return FSelectedRec; }
    const std::vector<std::string>& AllRecLst() const { return FAllRecLst; }
    const std::vector<std::string>& AllEvtLst() const { return FAllEvtLst; }
    const std::vector<std::string>& ClassRecLst() const { return FClassRecLst; }
    // From the click on a download until its end, the device's list it waits for first included.
    bool DownloadRunning() const
    {
        return FDLAllRec || FDLAllEvt || FDLClassRec || FAfterList == TAfterList::DownloadRec ||
               FAfterList == TAfterList::DownloadEvt;
    }
    bool TransferRunning() const override { return DownloadRunning() || TFormBasic::TransferRunning(); }
    void CancelTransfer() override;
    // Ends a running download: nothing more is asked for, the file on its way is not stored, the
    // result line says what came and what did not.
    void CancelDownload();
    // A running download is cancelled only when the user agrees.
    bool CanCloseQuery() override;
    // The files of the running download not asked for yet: those this computer holds whole
    // (counted as there when their turn comes) and the rest.
    void CountQueued(int32_t& Present, int32_t& Missing);
    // The room a download counts on (tests give it a disk of their own).
    TDiskRoom& DownloadRoom() { return FDLRoom; }
    // A download the lost link cut ends with what it left unfetched in its result line.
    void LinkLost() override;
    const std::string& LastUseEvtFile() const { return FLastUseEvtFile; }
    // The class node of a class word ("10min"), the group nodes by caption.
    TTreeViewItem* ClassNode(const std::string& Caption) const;

    void FormDestroy();

protected:
    // One listed record file, 32 bytes; its name lies in `TLayoutRecListing::Names`.
    struct TRecListEntry {
        uint32_t NameOff, NameLen;
        uint64_t Size;
        int32_t ListTime;
        uint8_t Parent;  // the node it is shown under
        bool Async;
    };
    struct TLayoutRecListing : TRecListing {
        std::string Names;
        // every kept line, in the list's order; a class this view does not know has no node
        std::vector<TRecListEntry> Entries;
        std::vector<std::vector<uint32_t>> ByNode;  // the entries below each node
        std::vector<std::string> Skipped;            // names that could choose another local path
        // `Lines` become the queue of a download of all files
        void Complete(const std::atomic<bool>& Cancel) override;
    };
    // Parses the sorted lines (thread-safe).
    static std::unique_ptr<TRecListing> PrepareRecListing(const std::vector<std::string_view>& Lines,
                                                          const std::atomic<bool>& Cancel);
    std::shared_ptr<TRecListing> FRecListing;
    std::vector<std::pair<QTreeWidgetItem*, std::vector<uint32_t>>> FRecPending;
    QTreeWidgetItem* FTVIRec = nullptr;
    QTreeWidgetItem* FTVIEvt = nullptr;
    TRecTreeViewItem* FSelectedRec = nullptr;
    std::vector<std::string> FTxtLst, FAllRecLst, FAllEvtLst, FClassRecLst;
    bool FDLAllRec = false, FDLAllEvt = false, FDLClassRec = false;
    std::vector<std::string> FMvLst, FErrLst;
    std::string FRepFN;
    std::string FShownRecFile;  // the record file whose quantities are offered
    TNovaReportLib FReportLib;
    bool FInClick = false;
    TOnOfflineSettingsCallback FWriteSettings;
    int32_t FMassDownloadCnt = 0;
    // The file a download step asked for (checked on disk when the next step runs) and the counts.
    struct TDLPending {
        std::string Name;
        uint64_t Size = 0;
        bool Rec = true;
        std::string Local;  // where it lands
        uint64_t Need = 0;  // the bytes it adds there
    };
    std::optional<TDLPending> FDLPending;
    int32_t FDLFetched = 0, FDLPresent = 0, FDLFailed = 0, FDLNoRoom = 0, FDLNoSlots = 0;
    std::vector<std::string> FDLNoRoomFiles;   // local paths of the files skipped for want of room
    std::vector<std::string> FDLNoSlotsFiles;  // ... for want of a free file slot
    TDiskRoom FDLRoom;
    TDownloadQueueLines FDLLines;
    TFolderListing FDLListing;
    // The file still to fetch fits the disk of `Local`; when not it is logged (and, for a single
    // file, said on the screen).
    bool RoomFor(const std::string& Local, uint64_t Listed, uint64_t Have, bool Tell, uint64_t Unwritten = 0);
    // The end of a download: the result line (with `Cut` files a lost link left), the list again
    // when the link is there, the busy state and progress off.
    void FinishDownload(int32_t Cut, bool ListAgain, bool Cancelled = false);
    bool FKeepRecExpansion = false;  // the next record list keeps the open classes
    // What the list asked for last does once it has come: the actions on all of a device's files
    // act on what the device holds now, not on what the view listed (or never listed).
    enum class TAfterList : uint8_t { None, DownloadRec, DownloadEvt, DeleteRec, DeleteEvt };
    TAfterList FAfterList = TAfterList::None;
    void ListThen(TAfterList Then);
    // Runs what waited for the list just shown (`Rec`: the record list, else the event list).
    void AfterList(bool Rec);
    TFrmOnOfflineSettings FOnOfflineEinstellungen;
    std::vector<uint8_t> FRecStream, FEvtStream;
    uint32_t FRecMemSize = 0;
    uint32_t FSampleRate = 0;
    std::vector<TTblStrc> FRecDataLst;
    std::vector<int32_t> FGrpLstColPtr;
    mv_context_t Fmv_Context{};
    std::vector<QTreeWidgetItem*> FPaintLst;
    std::vector<float> FPaintArr;
    std::vector<TEvtStrc> FEvtLst;
    std::vector<TAsyncRecord> FAsyncLst;
    std::vector<uint32_t> FAsyncDPLst;
    std::vector<TMarkerRecord> FMarkerList;
    TMarkerTimeRecord FMarkerTimeRecord;
    TClickRecord FClickRecord;
    bool FInSelectClick = false;  // the quantity tree's own re-entry guard
    QTreeWidgetItem* FSelToggled = nullptr;  // ticked by its check box in the press now ending
    TMenuButtonResizeCallBack FMenuButtonResize;
    std::string FLastUseEvtFile;

    void MenuButtonResize();
    TTreeViewItem* NewNode(const QString& Caption, int32_t Image, TTreeViewItem::TItemHandler Click);
    void SetImage(TTreeViewItem* Item, int32_t Index);
    void SetCheckable(QTreeWidgetItem* Item);
    QAction* NewAction(const char* Name, const char* Caption, const char* Category);
    // Leaf items below `Node` that are ticked and name a file, depth first.
    void CollectTicked(QTreeWidgetItem* Node, std::vector<TRecTreeViewItem*>& Out) const;
    // Empties the queue and fills it with the ticked files below `Root`.
    void QueueTicked(QTreeWidgetItem* Root, std::vector<std::string>& Queue) const;
    void RemoveFromList(std::vector<std::string>& List, const std::string& Name);
    void StartDownload(std::vector<std::string>& Queue, bool& Flag);
    // Asks the device for a list (unless a click is being handled); the answer builds the tree.
    void AskForList(void (TFormBasic::*Ask)(TSender));
    static void SetVisible(std::initializer_list<QAction*> Actions, bool Visible);
    // Shows and hides actions for the item pressed, lets the side menu follow and opens the
    // item's menu on a right click.
    void MouseDownActions(std::initializer_list<QAction*> Show, std::initializer_list<QAction*> Hide, QMenu* Menu,
                          Qt::MouseButton Button);
    void HideDeleteActions(bool Rec);
    // Asks whether the files of `Act` may go, naming them and, apart, those not on this computer;
    // runs `Handler` on "Ja" (those not on this computer kept, when others go) or on "Alle löschen".
    void ConfirmDeletion(QAction* Act, void (TFormLayout::*Handler)());
    // While a handler runs: the names the user kept back from the deletion.
    std::vector<std::string> FDelKeep;
    bool KeptFromDeletion(const std::string& Name) const;
    // After a deletion: the file on screen goes when the device no longer holds it, and the
    // status bar names what was kept instead of the last download's result.
    void AfterDeletion(const std::vector<std::string>& Gone, const std::vector<std::string>& Kept, bool Rec);
    // The device name of the file on screen (of the record tree when `FShownRec`).
    std::string FShownName;
    bool FShownRec = true;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void FormCreate();
    void BuildForm();
    void BuildActions();
    void TreeMouseDown(QTreeWidgetItem* Item, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPointF Pos);
    void ItemChanged(QTreeWidgetItem* Item);
    void ShowInFolder(const std::string& LocalName);
    void SetLayoutWidth(int Width);
    void BuildDisplay();
    void PlacePaintBox(QWidget* Box);
    void FillScaleControls(bool Zero);
    // A file without records: an empty table that says so.
    // One message row in place of records; Text holds one %s for the file's name.
    void ShowEmptyTable(const std::string& FileName, const char* Text);
    // The designation of a quantity or group ID; `Fallback` or the ID's hexadecimal form when
    // the dictionary has none.
    std::string DesignOf(uint32_t ID, const std::string& Fallback = {}) const;
    void DeleteItem(QTreeWidgetItem*& Remembered, bool Rec);
    static std::vector<QIcon> TreeImages();

    bool FShowCheckboxes = true;
    QVariantAnimation* FSplitAni = nullptr;
    bool FFormDestroyed = false;
};

// The question before a deletion on the device (or, not `OnDevice`, of files on this computer),
// naming the files (the first twelve).
inline constexpr const char* SNothingTicked =
    "Es ist keine Datei angekreuzt. Bitte kreuzen Sie im Baum die Dateien an, die gelöscht werden sollen.";
std::string DeletionQuestion(const std::vector<std::string>& Names, bool OnDevice = true);
// The question before a deletion on the device where `NotOnPC` of `Names` are not whole on this
// computer: those are named apart, as kept (or as lost, when they are all there is).
std::string DeletionQuestion(const std::vector<std::string>& Names, const std::vector<std::string>& NotOnPC);
// The button that deletes the files not on this computer too.
inline constexpr const char* SDeleteAlsoNotOnPC = "Alle löschen";
// "3 Dateien heruntergeladen", "1 Datei heruntergeladen, 2 Dateien schon vorhanden, 1 Datei fehlgeschlagen";
// files passed over for want of bytes (`NoRoom`) and for want of a free file slot (`NoSlots`) are
// told apart.
std::string DownloadResultText(int32_t Fetched, int32_t Present, int32_t Failed, int32_t NoRoom = 0, int32_t Cut = 0,
                               const std::vector<std::string>& NoRoomFiles = {}, int32_t NoSlots = 0,
                               const std::vector<std::string>& NoSlotsFiles = {});

// "%s=%u": the queue line of a name and a size.
std::string QueueLine(std::string_view Name, uint64_t Size);

} // namespace mv
