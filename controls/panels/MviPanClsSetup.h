// The common part of the panels that set up one data class of an older device: the strip with
// storage mode, block size, menu and send buttons and the recording LED; the class menu; the
// lines of start/stop, clear and deactivate; the profile files and the memory need.
#pragma once

#include "MviGraphMemClass.h"
#include "MviPanel.h"

#include <QIcon>
#include <QWidget>

#include <array>
#include <string>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

namespace mv {

class TMviGridCols;
class TMviFSpinEdit;

// The style a host hands to a measurement or recorder class panel.
struct TMviValueStyle {
    int32_t ID = 0;
    TRect Po;  // left, top, width, height
    TAlign Algn = alClient;
    int32_t Fixed = 0;
    int32_t ChNum = 2;
    int32_t rgFrom = 0;
    int32_t rgTo = 65535;
    bool rgVar = true;
    int32_t Delta = 10;
    TDataClass Cls = mv_3s_1;
    std::string VarLen;
    TImgCapHint CapHin{-1, "C", "H"};
    int32_t Val = 0;
};

inline const std::array<std::string, 2> CPanRecord = {"umlaufend", "linear"};
inline const std::array<std::string, 2> CRecPoints = {"Aufzeichnungs-Punkte", "Anzahl Schriebe"};
inline constexpr std::string_view CMviSetRunRec = "{};3;mviRunRec {}={},mviRunRec# {}";
inline constexpr std::string_view CMviGetRunRec = ",mviRunRec# {}";
inline constexpr std::string_view SClsNoChanges = "%s -> No Changes";
inline constexpr std::string_view SMemClear = "Daten der Datenklasse '%s' werden gelöscht!";
inline constexpr std::string_view SClsDeactive = "Datenklasse '%s' wird deaktiviert!";

// Tags of the class menu.
enum TClsMenuTag : int {
    cmSetChannels = 0,
    cmClearChannels = 1,
    cmCopyLists = 2,
    cmRunRec = 4,
    cmClearData = 5,
    cmDeactivate = 6,
    cmLoadProfile = 8,
    cmSaveProfile = 9
};
const std::vector<TImgCapHint>& CClsMenuCapt();

// Depth-first in child order: the first child that is a T wins; a child that is none is searched
// before its next sibling.
template <class T>
T* FindPanelTbl(QWidget* Ctrl)
{
    if (!Ctrl) return nullptr;
    for (QObject* o : Ctrl->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) continue;
        if (auto* t = qobject_cast<T*>(w)) return t;
        if (auto* t = FindPanelTbl<T>(w)) return t;
    }
    return nullptr;
}

class TMviPanClsSetup : public TMviPanel {
    Q_OBJECT
public:
    explicit TMviPanClsSetup(QWidget* parent = nullptr);
    ~TMviPanClsSetup() override;

    // Bytes the class needs on the device; shows it in the strip.
    virtual int64_t CalculateMemory() = 0;
    virtual void MenuPanClick(int tag) = 0;
    virtual void ActValRunRec();
    virtual std::string GetWriteAdd(bool Force) { (void)Force; return {}; }

    std::string GetPrintStr() const override { return {}; }
    void SetVirtuVer(TVirtuVer V) override;

    void ActClearMemory();
    void ActDeacivateClass();
    TColor GetLEDColor(bool Val) const;
    void SetMemory(uint32_t Val);
    // The host's images to the menu and send buttons and the class menu, each by its index.
    void SetImage(const std::vector<QIcon>* Img);
    TShortClsRec GetShortClsRec();
    void SetRunRec(bool Val);
    bool RunRec() const { return FRunRec; }
    void SetRunSrc(int32_t Val);
    int32_t RunSrc() const { return FRunSrc; }
    TDataClass MvClass() const { return FMvClass; }
    const std::string& PreCommand() const { return FPreCommand; }
    int32_t MvClsID() const { return FMvClsID; }
    // Sends the write lines and then the further write lines.
    void SendBtnClick();
    // The depth-first search below a page for the first grid of a kind (child order).
    static TMviGridCols* FindColTbl(QWidget* Ctrl);

    TGetFileDialog OnGetFileOpenDlg, OnGetFileSaveDlg;
    // The page the host's tables sit on (its handle is `TabSheet`).
    QWidget* TabPage = nullptr;

    // The strip's controls, for the host's layout and for tests.
    QFrame* Strip() const { return FPanContainer; }
    TMviFSpinEdit* SpinBSize() const { return FSpinBSize; }
    QComboBox* ComboFType() const { return FComboFType; }
    QLabel* LabBSize() const { return FLabBSize; }
    QLabel* LabFType() const { return FLabFType; }
    QToolButton* SendButton() const { return FTBSend; }
    QToolButton* MenuButton() const { return FTBMenu; }
    QMenu* Menu() const { return FPopPan; }
    QFrame* Led() const { return FShpRun; }
    // The memory line the strip shows.
    const std::string& MemoryLine() const { return FMemLine; }
    int32_t BSize() const { return FBSize; }
    int32_t FType() const { return FFType; }

protected:
    QMenu* FPopPan = nullptr;
    TMviGridCols* FTrigTbl = nullptr;
    TMviFSpinEdit* FSpinBSize = nullptr;
    QComboBox* FComboFType = nullptr;
    QComboBox* FComboRunSrc = nullptr;
    QLabel *FLabBSize = nullptr, *FLabFType = nullptr, *FLabRunSrc = nullptr;
    QFrame* FPanContainer = nullptr;
    QToolButton *FTBSend = nullptr, *FTBMenu = nullptr;
    std::string FFileName;
    QFrame* FShpRun = nullptr;
    uint16_t FMviHdl = 0;
    TMvHardware FMvHardware = hwDum;
    bool FRunRec = false;
    TDataClass FMvClass = mv_Dum;
    std::string FPreCommand = std::string(CMvPrefix);
    uint32_t FMaxFreeMem = 0;
    int32_t FBSize = 0, FFType = 0, FRunSrc = 0;
    int32_t FMvClsID = -1;
    int32_t FLastLstCnt = 0;
    std::string FMemLine;

    void CreateItems() override;
    // Hands a text to the host; only with a sink and a page, never an empty text.
    bool HandOver(const std::string& text);
    bool CanHandOver() const { return OnReqData && TabSheet != 0; }
    void ComboFTypeChange();
    void FSpinBSizeChange();
    void ComboRunSrcChange();
    // The menu actions every class panel shares (tags 4, 5, 6, 8, 9).
    void ClassMenuAction(int tag);
    void EnableMenuTag(int tag, bool on);
    std::string ShortName() const;
    std::string ClassLongName() const;
    // The strip's memory line in the warning colour when the need exceeds the free memory.
    void ShowMemoryLine(int64_t need, const std::string& line);
    // The section's block size and mode keys (the section emptied first when writing).
    void WriteStripToIni(TMvIniFile& MI, const std::string& sect) const;
    void ReadStripFromIni(const TMvIniFile& MI, const std::string& sect);
    // The tooltip part of a hint (before "|").
    static std::string ExtractHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }
    // "handle;0;<payload>" with this panel's handle.
    std::string L0(std::string_view payload) const;
    // The class number of the panel's class on the device variant; -1 for none.
    int32_t ClassNumber(TDataClass cls) const;
};

} // namespace mv
