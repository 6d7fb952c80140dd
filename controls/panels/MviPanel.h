// The base of the older devices' panels: a widget that builds device command lines
// ("handle;kind;payload"), hands them to its host and takes back the answers the host offers
// every panel by handle. Also the factory of the child controls the panels share.
#pragma once

#include "MvEnumNames.h"
#include "MviPanFileDialog.h"
#include "MviGrpBoxes.h"
#include "MviTabCtrl.h"
#include "MviParaBase.h"
#include "MvMessClass.h"
#include "MvTblName.h"

#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;

namespace mv {

class TMvIniFile;
class TMviFSpinEdit;
class TMviTabControl;
class TMvUpDown;
class TPanelShape;
class TPanelSplitter;

// Where a tab control shows its tabs.
enum TPanelTabPos : uint8_t { tpTop, tpBottom, tpLeft, tpRight };

// One parsed device command line. Only the first two ";" delimit the numbers: a payload may
// join write commands with ";" itself.
struct TDevCmdLine {
    uint64_t Handle = 0;
    uint32_t Kind = 0;      // low 16 bits the kind proper, high 16 bits an optional index
    std::string Payload;

    uint16_t KindProper() const { return static_cast<uint16_t>(Kind & 0xFFFFu); }
    uint16_t Index() const { return static_cast<uint16_t>(Kind >> 16); }
};

uint32_t DevCmdKind(uint16_t kind, uint16_t index);
// "handle;kind;payload"
std::string DevCmdLine(uint64_t handle, uint32_t kind, std::string_view payload);
// False (and Line untouched) for a line that is not two decimal numbers, each followed by ";"
// (the kind within 32 bits), or that holds CR or LF.
bool ParseDevCmdLine(std::string_view text, TDevCmdLine& line);
// The lines of a command text (CR LF between them, a last CR LF allowed); empty lines dropped.
std::vector<std::string> SplitDevCmdText(std::string_view text);
// The answers of a line of comma-separated queries, in command order.
std::vector<std::string> SplitDevAnswer(std::string_view answer);
// Every part between separators, empty ones included.
std::vector<std::string> SplitPanelText(std::string_view text, std::string_view sep);

struct TMviPanBasicStyle {
    int32_t ID = 0;
    TRect Po;
    int32_t Algn = 0;
    TCMDRec CMD;
    std::string Val;
    std::string TabTitle, TabWidth;
    std::string FN;
};

// A module name as a user may type it before it goes into a device line: not empty, only the
// letters A to Z and a to z, digits, "_" and "-" (no separator, blank or line break of the lines).
bool IsPanelModuleName(std::string_view name);

// The notification a panel posts to the host's main window: message 1033 with wParam 0 and
// lParam the data class concerned.
inline constexpr uint32_t CMviPanelNotifyMsg = 1033;

class TMviPanel : public QFrame {
    Q_OBJECT
public:
    explicit TMviPanel(QWidget* parent = nullptr);
    ~TMviPanel() override;

    virtual std::string GetPrintStr() const;
    virtual std::string GeneHint() const = 0;
    virtual void SetVirtuVer(TVirtuVer V) { FMvVirtuVer = V; }
    virtual std::string GetWriteCmd(bool Force) = 0;
    virtual std::string GetReadCmd() = 0;
    virtual void WriteToIni(TMvIniFile& MI) const = 0;
    virtual void ReadFromIni(const TMvIniFile& MI) = 0;
    // True exactly when H is this panel's handle.
    virtual bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) = 0;
    virtual std::string GetValueByID(int32_t I) const = 0;
    virtual void SetDefault() {}
    virtual void ResizePanel() {}
    virtual bool TestValues() const { return true; }

    std::string PrintStr() const { return GetPrintStr(); }
    std::string GetMGDesign(int32_t ID) const;
    void Error(std::string_view AErr, const std::vector<std::string>& Args, TColor Col) const;
    void SetDevelop(bool V);
    bool Develop() const { return FDevelop; }
    std::string Caption() const { return FCaption; }
    void SetCaption(std::string c);

    // Process-unique id that the panel's lines carry; not a window id.
    uint64_t Handle = 0;
    // Events of the host; an unassigned one is skipped.
    TDataErrEvt OnError;
    TGetValueByID OnGetValueByID;
    TGetValueByID OnStrById;
    TRequestMviData OnReqData;
    std::function<void(TSender)> OnSysReset;
    TGetMvMessPtr OnGetMessPtr;
    // The host's Yes/No warning box; without it the panel shows a modal box itself.
    std::function<bool(const std::string& question)> OnAskYesNo;
    // Seconds of a monotonic clock, for the panels' watch periods (tests drive it).
    std::function<double()> NowSecs;

    uint64_t MainHdl = 0;
    bool Offline = false;
    TStatKenn StatKenn = 0;
    bool FromStat = false;
    std::string DataDir;
    uint64_t TabSheet = 0;  // handle of the page that holds the panel; goes with every request
    bool ExcelSepa = false;
    TVirtuVer MvVirtuVer() const { return FMvVirtuVer; }
    TMvMainVer MvMainVer() const { return CMvMainVer[FMvVirtuVer]; }
    TMvVerNum MvVerNum;
    std::string StatNam, PrintTitle;

    // --- child-control factory (each owned by the panel or its parent)
    QLabel* CreateLabProp(QWidget* parent, QWidget* focus, Qt::Alignment align, int left, int top,
                          const std::string& caption);
    QLineEdit* CreateEditProper(QWidget* parent, int left, int top, int width);
    QCheckBox* CreateChkProper(QWidget* parent, int left, int top, int width, const std::string& caption,
                               std::function<void()> onClick);
    // A push button, or a split button (40 px wider) with a drop-down menu; disabled when offline.
    QToolButton* CreateBtnProper(QWidget* parent, const std::string& caption, int image, bool offline, QMenu* menu,
                                 std::function<void()> onClick);
    // One item per entry; "-" gives a separator; every item's data is its position from 0.
    QMenu* CreatePopUpProper(const std::vector<TImgCapHint>& items, std::function<void(int tag)> onClick);
    // The item of such a menu with the tag; nullptr when there is none.
    static QAction* PopUpItem(QMenu* menu, int tag);
    TMviFSpinEdit* CreateSpinProper(QWidget* parent, int width, std::function<void()> onChange);
    QFrame* CreatePanelProp(QWidget* parent, int width);
    QGroupBox* CreateGrpBoxProper(QWidget* parent, int widthOrHeight, bool vertical, int textId);
    QComboBox* CreateComboProper(QWidget* parent, int left, int top, int width, const std::vector<std::string>& items,
                                 std::function<void(int)> onCloseUp);
    // The factory's docking forms: the control is docked in its parent by `align` (top and bottom
    // take the height, left and right the width given; 0 keeps the default size).
    QFrame* CreatePanelProp(QWidget* parent, TAlign align, Qt::Alignment textAlign, int widthOrHeight);
    QGroupBox* CreateGrpBoxProper(QWidget* parent, TAlign align, int widthOrHeight, int textId);
    // An up-down bound to an edit: range, increment, position, orientation; twice the default width.
    TMvUpDown* CreateUDProper(QWidget* parent, QLineEdit* assoc, int min, int max, int inc, int pos,
                              Qt::Orientation orientation);
    QPushButton* CreateBitBtnProper(QWidget* parent, int textId, int left, int top, std::function<void()> onClick);
    // A circle lamp docked left.
    TPanelShape* CreateShapeProper(QWidget* parent, int width);
    QGroupBox* CreateRadGrpProper(QWidget* parent, TAlign align, int left, int width, int textId);
    // These three sit in the panel itself, whatever the parent.
    QScrollArea* CreateScrollBox(QWidget* parent, TAlign align, int leftOrTop, int widthOrHeight);
    TMviTabControl* CreateTabCtrlProper(const std::vector<std::string>& titles, TPanelTabPos pos, TNewTabIdx onNewTabIdx);
    QListWidget* CreateListBoxProper(QWidget* parent, TAlign align, int widthOrHeight);
    // A 5-pixel bar at `position` that resizes the control docked before it on its side.
    TPanelSplitter* CreateSplitProper(QWidget* parent, TAlign align, int position, std::function<void()> onMoved);

Q_SIGNALS:
    // Message 1033 to the host's main window, always delivered queued.
    void MainMessage(quint64 mainHdl, quint32 msg, quint64 wParam, qint64 lParam);

protected:
    bool FDevelop = false;
    TVirtuVer FMvVirtuVer = TVirtuVer{};
    std::string FCaption;

    // Hands a text to the host with the station and the page handle; false without a sink.
    bool Request(const std::string& text);
    void PostMainMessage(TDataClass cls);
    bool AskYesNo(const std::string& question);
    double Now() const;
    // Applies font and background colours.
    void SetColours(TColor font, TColor back, bool withBack);
    void paintEvent(QPaintEvent* e) override;
    virtual void CreateItems() = 0;
};

// The common read line "handle;0;RC" and the write tail (CR LF and the read text, none forced).
std::string PanelReadLine(uint64_t handle, std::string_view rc);
std::string PanelReadTail(bool force, std::string_view readText);
// The hint of a panel in developer mode: class name, section and key.
std::string PanelDevHint(std::string_view className, std::string_view sect, std::string_view ident);

} // namespace mv
