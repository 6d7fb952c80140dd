// The parameter window: reads the device's parameter set, shows it as pages of controls bound to
// parameter IDs (basic view) or as a tree of modules and groups with a grid of their rows (expert
// and service views), checks every entry, keeps a list of changes and sends the set back.
//
// Threads: user-interface thread only.
#pragma once

#include "FMXNovaGrids.h"
#include "NovaBasic.h"
#include "ParaHelper.h"
#include "ParaTimeZone.h"

#include <QPointer>
#include <QTreeWidgetItem>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <initializer_list>
#include <vector>

class QTimer;
class QAbstractSpinBox;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace mv {

// One item of the module and group tree.
class TXMLTreeViewItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    pugi::xml_node Node;
    uint64_t ID = 0;
    int ClickType = 0;  // 0 only groups below, 1 parameters or properties, 2 datapoints
    int Tag = 0;        // the walk's count, or 4: recording points can be counted
    std::string Key;    // the element names and IDs from the set down to this one
};

// One parameter bound to page controls.
struct TSettingsDict {
    TGridRow GR;
    std::vector<QPointer<QWidget>> ObjLst;
};

class TFrmParaSelect;
class TtimeControlframe;
class TFormMessUeberwachung;
class TFrmParaChanged;
struct TParaCompare;

class TFormPara : public TFormBasic {
    Q_OBJECT
public:
    explicit TFormPara(QWidget* owner = nullptr, TMvEventLoop* loop = nullptr);
    ~TFormPara() override;

    // ---- Form parts ----
    QScrollArea* frmdvrtscrlbxLeft = nullptr;
    QToolButton* btnGrundeinstellungen = nullptr;
    QToolButton* btnGrenzwerte = nullptr;
    QToolButton* btnOszilloskopRekorder = nullptr;
    QToolButton* btnTRMSRekorder = nullptr;
    QToolButton* btnRundsteuer = nullptr;
    QToolButton* btnZeiteinstellungen = nullptr;
    QToolButton* btnRCM = nullptr;
    QStackedWidget* tabMenuParamSettings = nullptr;
    QWidget* lytAdvanced = nullptr;
    QTreeWidget* TreeViewOpti = nullptr;
    QSplitter* Splitter1 = nullptr;
    // The grid's name column narrowed for a narrow window (FitTreeToGrid), and the user's width.
    bool FInfoLent = false;
    int FInfoUserWidth = 0;
    TNovaGrid* FGrd = nullptr;
    QScrollArea* frmdvrtscrlbxright = nullptr;
    QComboBox* cbbVisibility = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnClose = nullptr;
    QAction* actSend = nullptr;
    QAction* actImportDefault = nullptr;
    QAction* actImport = nullptr;
    QAction* ActExport = nullptr;
    QAction* actICDSave = nullptr;
    QAction* actICDLoad = nullptr;
    QAction* actExportChanged = nullptr;
    QAction* ActExportPara = nullptr;
    QAction* actFuellen = nullptr;
    QAction* actCountAufzeichnungspunkte = nullptr;
    QMenu* pmAufzeichnungspunkte = nullptr;
    QMenu* pmGrid = nullptr;
    // Page controls the handlers address by name.
    QLineEdit *edtUL1 = nullptr, *edtUL2 = nullptr, *edtUL3 = nullptr, *edtUL4 = nullptr;
    QLineEdit *edtI1 = nullptr, *edtI2 = nullptr, *edtI3 = nullptr, *edtI4 = nullptr;
    QLineEdit *edtNennspannungLE = nullptr, *edtNennspannungLL = nullptr;
    QLineEdit *edtharmonicLimit = nullptr, *edtBADPri = nullptr;
    QSpinBox* spnboxHarm = nullptr;
    QWidget *pbHarm = nullptr, *pbRCM = nullptr;
    QRadioButton *rbPercOszi = nullptr, *rbAmpOszi = nullptr, *rbPercTRMS = nullptr, *rbAmpTRMS = nullptr;
    QLabel *lblNennStromValOsci = nullptr, *lblNennStromValTRMS = nullptr;
    QLabel* lblWandlerSend = nullptr;
    QWidget *lytbininoscde = nullptr, *lytbininrmsde = nullptr;
    QComboBox* cbbZeitzone = nullptr;
    QWidget* lytTimeFrame = nullptr;
    // The manual time frame's button, once that frame exists.
    QPushButton* btnSendPCTime = nullptr;
    // Says what became of an entry (a corrected value, a refused character) below the pages and
    // the grid, without taking the focus from the field the user types in.
    QLabel* lblParaHint = nullptr;

    // ---- Set by the main program ----
    TNotifyCallBack ReloadPara;
    TNotifyCallBack FClose;
    TParaSettingsCallback FWriteSettings;
    TMenuButtonResizeCallBack FMenuButtonResize;
    void SetisFirstStart(bool v) { FFirstStart = v; }

    // ---- Overrides ----
    void ConnEst(TSender Sender, bool Connected) override;
    void ParaToTable(const std::string& FN) override;
    void ThreadExceptCallBack(TSender Sender) override;
    void UpdateGrid() override;
    void PrepareShutdown() override;

    // ---- Window operations ----
    void SetNewVisibility(int V);
    void SetSettings(const TFrmParaSettings& Einstellungen);
    void HideActions();
    void reload(TSender Sender);
    void ReadXMLPara();
    void ReadEasyPara();
    void ClickTVI(QTreeWidgetItem* item);
    void ClearGrid();
    void ClearSettingsDict();
    void AfterVisibilityChange();
    void SetVisibleObjects();
    void cbbVisibilityChange(int index);
    void WarningCB(TModalResult AResult);
    void ChangeTabClick(QToolButton* Sender);
    void ConnLost(TSender Sender);

    // ---- Bindings and the change list ----
    void NameToTag(QWidget* container);
    void GetSettings(QWidget* control, uint32_t ID);
    std::string GetSpecialVal(uint32_t ID, const TGridRow& row);
    std::string SetSpecialVal(const std::string& text, uint32_t ID, TSettingsDict& entry, bool& Corrected);
    void CheckSpecialPopBox(QComboBox* box, uint32_t ID, const TGridRow& row);
    std::string CheckID(const std::string& def, uint32_t ID) const;
    void OnValChange(QWidget* Sender);
    void OnValChangeTracking(QWidget* Sender);
    void UpdateObjects(QWidget* control, uint32_t ID);
    void SetNewEditValue(uint32_t ID, const std::string& text);
    // A computed value checked against its row: the row and text it would store, or false (the
    // callback has been told). Nothing is written.
    bool CheckXMLVal(double value, uint32_t ID, const TCheckErrorCallBack& cb, TGridRow& row, std::string& kept);
    void StoreXMLVal(uint32_t ID, const TGridRow& row, const std::string& kept);
    void WriteToXML(pugi::xml_node element, const std::string& text, bool Equal);
    void ChangeCell(TSender Sender, pugi::xml_node element, const std::string& text, bool Equal, TGridRowTyp typ);
    bool GetNode(uint32_t ID, pugi::xml_node& element, std::string& parentID) const;
    double GetVal(uint32_t ID) const;
    // The number a field shows, as a reader of the window reads it; `def` when it shows none.
    double FieldNumber(const QLineEdit* edit, double def) const;
    // A field's text as a number: one the user typed by the one reader of typed numbers (false
    // for none, and for one that reads two ways); one the page wrote itself in the window's format,
    // where three decimals after the window's decimal mark are decimals ("230,124").
    bool FieldTextNumber(const std::string& text, bool typedByUser, double& v) const;
    void CheckVal(uint32_t ID);
    void GridInvalidMaskCB(const std::string& text, uint32_t ID);
    void SetTextToClip(const std::string& text);
    // The ID a control's name carries (after the firmware's replacements).
    uint32_t IDFromName(const QString& name) const;
    // The hint line: shown with `text` (lines apart), or hidden.
    void ShowHint(const std::string& text);
    void HideHint();
    // How the user knows a parameter: its name in the dictionary, else the caption beside its
    // control on the page ("group, label"), else its ID.
    std::string FieldCaption(uint32_t ID) const;

    // ---- Out-of-range handlers ----
    void CompareValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                            const std::string& Def, const std::string& OutVal, const std::string& InVal);
    void CompareOsciValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                                const std::string& Def, const std::string& OutVal, const std::string& InVal);
    void CompareTRMSValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                                const std::string& Def, const std::string& OutVal, const std::string& InVal);
    void CompareRCMCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                            const std::string& Def, const std::string& OutVal, const std::string& InVal);
    void CompareRCMPercentCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                                   const std::string& Def, const std::string& OutVal, const std::string& InVal);
    void CompareStromCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                              const std::string& Def, const std::string& OutVal, const std::string& InVal);
    void CompareGrenzerwertCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                                    const std::string& Def, const std::string& OutVal, const std::string& InVal);
    void CompareWandlerValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                                   const std::string& Def, const std::string& OutVal, const std::string& InVal);

    // ---- Transformer, nominal current, RCM and harmonic pages ----
    void FillWandler();
    void FillWandlerOutput();
    void UpdateWandler();
    void NennspannungChange();
    void NennspannungChange(TWandlerRec& w) const;
    bool WriteWandler();
    // Says beside the transformer block which scale and secondary voltage the send would write.
    void UpdateWandlerPreview();
    void swtchNennstrom();
    void NennStromDispChange(QRadioButton* Sender);
    void FillRCM();
    void edtBADPriChange();
    void spnboxHarmChange();
    void edtharmonicLimitChange();
    void pbRCMPaint(QPainter& p, int W, int H);
    void pbHarmPaint(QPainter& p, int W, int H);
    void pbHarmMouseUp(int x);

    // ---- Time zone and device clock ----
    void ReadTimeZones();
    void cbbZeitzoneChange(int index);
    void SendTimeToDevice();
    void ChangeTimeFrame();
    void HandleTimeStream();
    int TimeMethodIndex() const;
    TtimeControlframe* ActiveTimeFrame() const { return FactiveTimeFrame; }
    bool StreamActive() const { return FStreamActive; }
    const std::vector<TTimeZoneSettings>& TimeZonesList() const { return FTimeZonesList; }

    // ---- Import of a parameter file ----
    void actImportDefaultExecute();
    void actImportExecute();
    void ImportData(const std::string& folder);
    // ---- The IEC 61850 capability file ----
    void actICDLoadExecute();
    void actICDSaveExecute();
    // Writes the IED name into the file; false (logged) when it has none or cannot be written,
    // the latter told and said in `notWritten`.
    bool ICDNameChange(const std::string& name, bool* notWritten = nullptr);

    // ---- Reset to defaults ----
    void spdbtnResetToDefaultClick();
    void CreateResetThread();

    // Whether an import or a reset is working on the document now.
    bool JobRunning() const { return FJobRunning; }
    // The file chosen to import (tests answer it through this; "" cancels).
    std::function<std::string(const std::string& folder)> ChooseImportFile;
    // Shows the change dialog modally (tests answer it through this).
    std::function<int(TFrmParaChanged&)> ShowChanged;

    // ---- Exports and counters ----
    void ActExportExecute();
    void actExportChangedExecute();
    void ActExportParaExecute();
    void actCountAufzeichnungspunkteExecute();
    // "<TmpDir>para_<SN>.csv".
    std::string CsvFileName() const;
    // The file to save (tests answer it through this; "" cancels).
    std::function<std::string(const std::string& folder, const std::string& name, const std::string& filter)>
        ChooseSaveFile;
    // A yes/no question (tests answer it through this).
    std::function<TModalResult(const std::string& text)> AskYesNo;
    // Whether the set holds changes that were neither sent nor saved.
    // The transformer values of the basic page count too: they enter the set only when it is sent.
    bool HasUnsavedChanges() const;
    // Every way of closing the window comes here: with unsent changes it asks whether to discard
    // them (once: a confirmed close is not asked again).
    bool CanCloseQuery() override;
    // Opens a file with the desktop's program (tests see it through this).
    std::function<void(const std::string& file)> OpenWithDesktop;

    // ---- Sending ----
    void actSendExecute();
    void UploadDone(TSender Sender, bool Success);
    // A send waits for the device's word: it counts as activity, and it ends (with the outcome
    // unknown) at the deadline, on "Abbrechen" or on a close the user agrees to.
    bool TransferRunning() const override { return FSendWaiting || TFormBasic::TransferRunning(); }
    void CancelTransfer() override;
    // A link lost while a send waits leaves the outcome unknown, not the set unsent.
    void LinkLost() override;
    // The send's end said that the link went: that is the one message of it.
    bool LinkLossTold() const override { return FLinkLossTold; }
    // How long a send waits for the device's word.
    int SendDeadlineMs = 60000;
    // "<folder of Fxffn><SN>_TempPara.XML".
    std::string UploadFileName() const;
    // Whether the set was sent and the window waits for "Reload": nothing takes input then.
    bool SentLocked() const { return FSentLocked; }

    // A control of the pages by its name, wherever the host put the window's content.
    template <class T> T* PageChild(const QString& name) const
    {
        if (lytBase)
            if (T* c = lytBase->findChild<T*>(name)) return c;
        return findChild<T*>(name);
    }
    // Whether a widget belongs to this window: inside it, or inside its content in the host.
    bool Holds(const QWidget* w) const { return w && (isAncestorOf(w) || (lytBase && lytBase->isAncestorOf(w))); }

    // ---- State for the tests and the other pages ----
    TParaDoc& Fxf() { return FXf; }
    const std::string& Fxffn() const { return FXffn; }
    const TChangeList& ChangeList() const { return FChangeList; }
    const std::vector<std::string>& ModulList() const { return FModulList; }
    std::vector<std::string>& ModulListRef() { return FModulList; }
    const std::map<uint32_t, TSettingsDict>& SettingsDict() const { return FSettingsDict; }
    const TWandlerRec& WandlerRec() const { return FWandlerRec; }
    float NennStrom() const { return FNennStrom; }
    bool AfterStartup() const { return FAfterStartup; }
    // Whether the module selection is shown before sending (tests answer it through this).
    std::function<int(TFrmParaSelect&)> ShowSelect;
    // Shows the quantity picker modally (tests answer it through this).
    std::function<int(TFormMessUeberwachung&)> ShowPicker;
    // The quantity chosen in the picker, 0 when none.
    uint32_t MessWatch(uint32_t startID);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void FormCreate();
    void BuildForm();
    void BuildPages();
    QWidget* BuildPageGrund();
    QWidget* BuildPageGrenz();
    QWidget* BuildPageRecorder(bool osci);
    QWidget* BuildPageRipple();
    QWidget* BuildPageTime();
    QWidget* BuildPageRCM();
    int WalkTree(const TParaBranches& tree, uint32_t b, QTreeWidgetItem* parent, bool mark, int& clickKind,
                 std::vector<std::unique_ptr<QTreeWidgetItem>>& top);
    void ClickParaOptions(TXMLTreeViewItem* item);
    void FitTreeToGrid();
    void ShowRow(QWidget* control, uint32_t ID, const TGridRow& row);
    void AttachHandlers(QWidget* control);
    void NetzformChange(uint8_t oldForm, uint8_t newForm);
    // The recorders' lengths at a send: pre-history, minimum and maximum out of order are told in
    // an information box; the values go as entered.
    void CheckLengths();
    void ShowRangeMessage(const std::string& caption, const std::string& Min, const std::string& Max,
                          const std::string& Def, const std::string& OutVal, uint32_t ID = 0,
                          const std::string& in = {});
    // The row of a parameter, bound on a page or shown in the grid; none when neither.
    const TGridRow* RowOf(uint32_t ID) const;
    // Every message about an entered value goes through here: the one place that says it, and
    // counts it, so that a send can tell that the commit of a typed value just said something.
    void ShowValueMessage(const std::string& text);
    // A typed text a field of decimals could not take: two readings named, or no number.
    void ShowTypedNotRead(const std::string& typed, const std::string& caption, const std::string& held);
    void GridTwoReadingsCB(const std::string& typed, uint32_t ID, const TTypedNumber& r, const std::string& held);
    // A typed number the device's float holds only as 0: refused, the held value named.
    void ShowBelowFloat(const std::string& typed, const std::string& caption, const std::string& held);
    void GridKeptOtherwiseCB(const std::string& typed, uint32_t ID, const std::string& shown);
    // A value that goes other than typed (the device's resolution, five decimals): the field
    // shows what goes, and the message says why.
    void TellValueAsKept(QLineEdit* edit, uint32_t ID, const std::string& typed, const std::string& shown);
    // The typed value of the field that holds the focus, committed before a send; false when
    // committing it said something (a correction the user sees before anything goes).
    bool CommitTypedValue();
    // The field that has the keyboard now, where it is the window's: on its own or hosted, where
    // the pages sit in the host's frame.
    QWidget* TypingField() const;
    // A transformer factor as typed: a number within the ratio's range, or refused in place.
    void WandlerFactorEdited(QLineEdit* edit, float* field, uint32_t ratioID, const QString& caption);
    // The nominal voltage as typed: a number a float holds, or refused in place.
    void WandlerVoltageEdited(QLineEdit* edit);
    // The primary rated residual current as typed: a number, shown as the device then holds it.
    void BADPriEdited();
    void BADPriCommit(const std::string& typed, bool byUser);
    std::vector<QString> RcmThresholdTexts() const;
    void KeepRcmThresholds(const std::vector<QString>& before, double ratedBefore);
    void KeepShownAfterScaleChange(std::initializer_list<uint32_t> ids);
    // A text the spin box refuses at its commit is said, whole, with the value that stays.
    void SpinRefused(QAbstractSpinBox* spin);
    // The recorder lengths in ms: a whole number, beyond the limits taken at the end it passed.
    std::string LengthMsToStored(const std::string& text, double samplesPerMs, TSettingsDict& entry,
                                 const TCheckErrorCallBack& cb, bool& Corrected);
    TCheckErrorCallBack CallbackFor(uint32_t ID);
    bool LoadDocument(const std::string& fn);
    bool SaveDocumentTo(const pugi::xml_document& doc, const std::string& fn);
    void CsvWalk(const pugi::xml_node& element, bool collect, std::vector<std::string>& lines,
                 std::vector<std::string>& modules);
    void EndCompareThread(const std::shared_ptr<TParaCompare>& cmp, const std::string& error);
    void ResetThreadEnd(TChangeList changes);
    void BeginJob();
    void EndJob();
    void JoinJob();

    TParaDoc FXf;
    // The set as the device or a file last gave it, or as it was last sent or saved: what
    // "Schließen" compares with before it discards anything.
    std::string FSavedText;
    std::string ParaDocText() const;
    void MarkParaSaved()
    {
        FSavedText = ParaDocText();
        FWandlerEdited = false;
    }
    bool FWandlerEdited = false;  // a transformer value was typed since the set was loaded or sent
    bool FCloseConfirmed = false;
    bool FSentLocked = false;
    bool FSentConfirmed = false;  // the device said it took the sent set
    bool FLinkLossTold = false;
    bool FSendWaiting = false;
    QTimer* FSendDeadline = nullptr;
    // How a send ended: taken (the device said so), refused (it said so), or not known (no
    // word came: the device may hold the set).
    enum class TSendEnd : uint8_t { Taken, Refused, Unknown };
    void EndSend(TSendEnd End, const std::string& Told);
    // After a successful send: every entry of the pages, the frames and the grid takes no input.
    void ApplySentLock();
    void btnCloseClick();
    std::string FXffn;
    pugi::xml_node FXnode;
    TChangeList FChangeList;
    std::vector<std::string> FModulList;
    // Plant, field and device name of the set being sent, when it holds them: once the device has
    // taken the set, its tile shows them.
    std::optional<std::array<std::string, 3>> FSentNames;
    std::vector<std::string> FInvalidImportList;
    bool FFirstStart = true;
    pugi::xml_node FCountNode;
    std::map<uint32_t, TSettingsDict> FSettingsDict;
    TWandlerRec FWandlerRec{};
    // The transformer factors as the user typed them (or the device gave them): U L1 to U NE, I 1
    // to I 4. What goes is worked out from these at every edit and at the send, so that a factor
    // at its maximum, which rounds the others of its kind to 0, takes nothing from them for good.
    std::array<float, 8> FWandlerTyped{1, 1, 1, 1, 1, 1, 1, 1};
    void KeepWandlerTyped();
    void ApplyWandlerTyped(TWandlerRec& w) const;
    float FNennStrom = 0;
    // What the transformer block's check refused at the last send: the parameter, its limits and
    // the value the block would give it (no limits: no value can be formed).
    struct TWandlerRefusal {
        uint32_t ID;
        std::string Min, Max, Value;
    };
    std::vector<TWandlerRefusal> FWandlerRefused;
    // The hint that names the refused values and the fields they come from.
    std::string WandlerRefusedText() const;
    bool FAfterStartup = false;
    std::vector<QToolButton*> FPageButtons;
    std::vector<QAction*> FActions;
    std::vector<TTimeZoneSettings> FTimeZonesList;
    TtimeControlframe* FactiveTimeFrame = nullptr;
    TtimeControlframe *FTimeSettings_Manual = nullptr, *FTimeSettings_DCF77 = nullptr,
                      *FTimeSettings_IEEE1344 = nullptr, *FTimeSettings_IRIGB03 = nullptr,
                      *FTimeSettings_IRIGB47 = nullptr, *FTimeSettings_NMEARMC = nullptr,
                      *FTimeSettings_NMEAZDA = nullptr, *FTimeSettings_NTP = nullptr;
    bool FStreamActive = false;
    bool FInBinding = false;
    bool FJobRunning = false;
    std::thread FJobThread;
    int FValChangeDepth = 0;
    // A field's text is being committed as the user typed it (Return, leaving the field): a
    // number that reads two ways is refused. A text the page set itself is its own format.
    bool FTypedCommit = false;
    // The control whose entry is being checked now (its caption names the parameter).
    QPointer<QWidget> FCheckedControl;
    // The control the hint line speaks of: typing there again takes the hint away.
    QPointer<QWidget> FHintField;
    // Hints of one entry (a correction and what follows from it) show together.
    int FHintRound = 0, FHintShownRound = -1;
    int FValueNotes = 0;  // messages about entered values said so far
};

} // namespace mv
