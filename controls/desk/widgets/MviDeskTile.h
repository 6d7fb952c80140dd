// The painted station tile of the station desk: the data side (MviDeskStation.h) on the graph
// base's cached picture, with the widget's identity texts, the painting of its states (inactive,
// full, mini, alarm backgrounds), the buttons and links it records while painting, the mouse, the
// context menu of the suite's programs, user menu entries and dragging between desk containers.
// User-interface thread only.
#pragma once

#include "MviDeskStation.h"
#include "MviGraphControl.h"

#include <QIcon>
#include <QPoint>
#include <QRect>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMouseEvent;
class QMenu;
class QTabWidget;

namespace mv {

class TMvGroupBox;
class TMvScrollBox;

MV_ENUM(TBtnTyp, uint8_t, btnBus1, btnBus2, btnOffl, btnStatus, btnNova);

// Image index and caption of each menu action (0 is the dummy).
struct TDeskMenuEntry {
    int32_t Img;
    const char* Caption;
};
extern const std::array<TDeskMenuEntry, EnumCount<TProgAction>> CVuZazezMenu;
// The actions offered for a device kind.
TProgActionSet CDeviceMenu(TSupDevice d);
inline constexpr TColor CTileSalmon = 0x7280FA;
inline constexpr std::array<TColor, 2> COSMStatus = {clLime, CTileSalmon};
inline constexpr std::array<int32_t, 2> CFrame3D = {1, 2};
inline constexpr std::array<double, 2> CWidFac = {0.4, 0.25};
struct TBoxCol {
    TColor Start, End;
};
extern const std::array<TBoxCol, EnumCount<TSupDevice>> CBoxCol;

// A desk container or tile that takes dropped tiles and groups; Pos is in global coordinates,
// Sender the widget under the mouse.
class IDeskDropTarget {
public:
    virtual ~IDeskDropTarget() = default;
    virtual bool DeskDragOver(QWidget* Source, QWidget* Sender, QPoint Global) = 0;
    virtual void DeskDragDrop(QWidget* Source, QWidget* Sender, QPoint Global) = 0;
};
// The drop target under Global in Source's window (Source itself is passed over), and the widget
// found there. Null when there is none.
IDeskDropTarget* DeskDropTargetAt(QWidget* Source, QPoint Global, QWidget** Sender);

// Dragging a tile or group with the mouse: it starts once the mouse has moved 10 pixels with the
// left button held (and the user may rearrange the desk), offers itself to the target under the
// mouse while it moves and is dropped there on release.
class TDeskDragger {
public:
    void Press(QPoint Local) { FFrom = Local; }
    // True when the move belongs to a drag (started or going on).
    bool Move(QWidget* Self, QMouseEvent* e);
    // True when the release ended a drag.
    bool Release(QWidget* Self, QMouseEvent* e);
    bool Dragging() const { return FDragging; }

private:
    QPoint FFrom{-1, -1};
    bool FDragging = false;
};

class TMvGraphStation : public TMviGraphControl, public TMvGraphStationData, public IDeskDropTarget {
    Q_OBJECT
public:
    explicit TMvGraphStation(QWidget* AOwner = nullptr);
    ~TMvGraphStation() override;

    // --- events (checked before each call)
    std::function<void(TMvGraphStation&, int32_t ID)> OnProgBtnID;
    std::function<void(TMvGraphStation&)> OnStatSelect, OnStatusBtn, OnNovaImportBtn, OnMobilImportBtn,
        OnComtradeImportBtn, OnCSVImportBtn, OnMiniLtg1Click, OnMiniLtg2Click;
    std::function<TMvGroupBox*(QWidget* Par, const TBasicRec& BasR, const TOtherRec& OthR, bool NewSta)> OnNewMvGroup;
    std::function<bool(TMvGraphStation&, TMvCanvas& Can, const QRect& RR, TOnlDisp Disp, TValSetupLst& Lst)>
        OnVirtualPrint;
    std::function<void(TMvGraphStation&, TOnlDisp Disp, TValSetupLst& Lst)> OnVirtualStatus;

    // --- identity (widget side)
    using TMvGraphStationData::MvVirtuVer;
    void SetMvVirtuVer(TVirtuVer VV) override;
    std::string GetIdCaption() const;
    std::string GetStatInfo() const;
    std::string GetHost();
    void SetIPRS232Host(const std::string& Val);
    // The tab sheet holding the tile when it matches StaID (none otherwise); repaints on a change.
    QWidget* SetSearchID(const std::string& StaID);
    bool Selected() const { return FSelected; }
    void SetSelect(bool Flag);
    bool IsHighlighted() const { return FIsHighlighted; }
    void SetHighlighted(bool v) { FIsHighlighted = v; }
    TMvGroupBox* FindParentGrp() const;
    void ChkGrpBoxAlert();
    QWidget* FindParentTab() const;
    void SetTopLeft(QPoint Point, QSize Size);
    std::string GeneHint() override;
    std::string GetPrintStr() override { return {}; }
    void SetShowDeviceID(bool v) { FShowDeviceID = v; }
    void SetLockDrag(bool v) { FLockDrag = v; }
    void SetImage(std::vector<QIcon> List) { FImgList = std::move(List); }
    TMvBusBar MvBusBar() const { return FMvBusBar; }
    void SetMvBusBar(TMvBusBar v) { FMvBusBar = v; }
    TCtrlAlign Align() const { return FAlign; }
    void SetAlign(TCtrlAlign a) { FAlign = a; }

    // --- painting
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void PaintButton(TMvCanvas& Can, const QRect& Area, const QString& Caption, TColor BackCol, TColor TextCol);
    void PaintToCanvas(TMvCanvas& Can);
    void DoBlinking();
    bool Blinking() const { return FBlinking; }
    // Hit rectangles of the last painting (empty when not painted).
    QRect MenuBtn(TMvBusBar BB) const { return FMenuBtn[BB]; }
    QRect ArchiveLink(TMvBusBar BB) const { return FArchiveLink[BB]; }
    QRect OfflineBtn() const { return FOfflineBtn; }
    QRect StatusBtn() const { return FStatusBtn; }
    QRect ImportBtn() const { return FImportBtn; }
    QRect ExtendRect() const { return FExtendRect; }

    // --- mouse, buttons and menu
    void MouseUpPnt(QPoint Point);
    void ActBtnClick(TBtnTyp Button, QPoint Point, bool IsMenu);
    void ResetStatMenu();
    void MenuItemClick(QAction* Sender);
    void UserMenuClick(QAction* Sender);
    QMenu* PopProgs() const { return FPopProgs; }
    bool MiniDispShown() const { return FMiniDisp; }
    bool IsOfflBtn() const { return FIsOfflBtn; }
    bool InSizing() const { return FInSizing; }
    // The error of the last user menu start ("" when it started).
    const std::string& LastStartError() const { return FLastStartErr; }
    // Caption;program;parameters per line.
    std::vector<std::string> FUserMenus;
    QWidget* ParCtrl = nullptr;  // borrowed: the current container

    // --- drag and drop
    bool StatDragOver(QWidget* Source);
    void StatDragDrop(QWidget* Source, QPoint Pos);
    bool DeskDragOver(QWidget* Source, QWidget* Sender, QPoint Global) override;
    void DeskDragDrop(QWidget* Source, QWidget* Sender, QPoint Global) override;

protected:
    void Changed() override;
    bool OnTabSheet() const override;
    void GroupSummaryChanged() override;
    int32_t PaintGeneration() const override { return DrawGenerate(); }
    TCtrlAlign ControlAlign() const override { return FAlign; }
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void PrintAlphaNumerisch(TMvCanvas& Can, const QRect& VA, TColor InkCol);
    void PrintOnlineCurve(TMvCanvas& Can, const QRect& VA, TColor InkCol);
    void ApplyBounds();
    void AddMenuAction(QMenu* M, int32_t a, bool Click);
    int32_t UsedMenuCount() const;
    void RenewHint();

    bool FSelected = false, FIsHighlighted = false, FShowDeviceID = false, FLockDrag = false;
    bool FInSizing = false, FIsOfflBtn = false, FMiniDisp = false, FBlinking = false;
    bool FInChanged = false, FBlinkOn = false;
    TMvBusBar FMvBusBar = ltg1;
    TCtrlAlign FAlign = TCtrlAlign::alNone;
    std::array<QRect, 2> FMenuBtn{}, FArchiveLink{};
    QRect FExtendRect, FOfflineBtn, FStatusBtn, FImportBtn;
    QMenu* FPopProgs = nullptr;
    std::vector<QIcon> FImgList;
    std::string FLastStartErr, FFontApplied = "\x01", FTabShown;
    uint32_t FTabShownNum = 0;  // the station's tab alert last shown
    TDeskDragger FDrag;
};

}  // namespace mv
