// The base of the online panels of the older devices: the user chooses a station and a data
// class, the panel polls the class through its reader with device command lines (handed to the
// host through OnReqData; answers come back through SetValueByHdl) and calls its descendant's
// display operations. Also a status lamp, a status line, a record log file and the bookkeeping of
// the soft trigger that the curve panel starts.
#pragma once

#include "MviGraphPanel.h"
#include "MviPanel.h"

#include "MvEnumNames.h"
#include "MviClassRecords.h"

#include <QColor>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QSplitter;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QToolButton;

namespace mv {

class TMviTabControl;
class TMviVal;


struct TMviOnlDataStyle {
    int32_t ID = 0;
    TRect Po{10, 10, 100, 100};
    int32_t ColCnt = 4;
    TDataClass DefCls = mv_Dum;
    std::string Sect = "S", Ident = "I";
    TImgCapHint CapHin{-1, "C", "H"};
};

// The default style.
inline const TMviOnlDataStyle CMviVisuDataStyle{};

using TGetColorDlg = std::function<TColor(TSender, TColor)>;
using TGetFontDlg = std::function<QFont(TSender, const QFont&)>;

// The lamp colours: yellow while a read is out, lime after an answer.
inline constexpr std::array<TColor, 2> CColYellowLime = {0x00FFFF, 0x00FF00};
inline constexpr const char* SClsNotReady = "Die Datenklasse '%s' ist nicht bereit!";
inline constexpr const char* CClickMore = "click for more";
inline const std::array<std::string, 2> COnlStartStop = {"Start", "Stopp"};

// The data classes a variant holds (those with a device class number).
bool MviVariantHasClass(TVirtuVer VV, TDataClass Cls);
// "A1:Substation/U3" -> station, name and variant.
struct TMviStatItem {
    TStatKenn Stat = 0;
    std::string Name;
    TVirtuVer VV = mviErr;
};
TMviStatItem MviParseStatItem(const std::string& Item);

class TMviPanOnlData : public TMviPanel {
    Q_OBJECT
public:
    explicit TMviPanOnlData(QWidget* parent = nullptr);
    ~TMviPanOnlData() override;

    void SetVisuValues(const TMviOnlDataStyle& Val, int32_t MonWid = 0, int32_t MonHei = 0);
    void SetStatList(const std::string& Itm);

    // --- the panel base's operations
    std::string GetPrintStr() const override;
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool) override { return {}; }
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& Val, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t ID) const override;
    void SetDefault() override {}

    std::string SectionName() const;
    void SetPanelInfo(const std::string& Val);
    std::string GetLabText();

    // --- handlers (public: the host's clicks and the tests drive them)
    void BtnStartClick();
    void TimerTick();
    void NewTabClsIdx(int32_t ANew, const std::string& Inf);
    void ComboStatChange();
    void ComboRecChange();
    void SetFileFlag(bool Val);
    bool FileFlag() const { return FFileFlag; }
    void WriteToFile(const std::string& Val);

    virtual void SetMviClass(TDataClass Cls);
    virtual void SetShowKind(TShowKind Val) { FShowKind = Val; }
    TDataClass MvClass() const;
    TShowKind ShowKind() const { return FShowKind; }
    bool Binary() const { return FBinary; }
    void SetBinary(bool v) { FBinary = v; }

    TGetFileDialog OnFileSaveDlg;
    // The PC's clock for the record log's head (tests hold it); the system's without it.
    std::function<TDateTime()> PcNow;
    TGetColorDlg OnGetColor;
    TGetFontDlg OnGetFont;

    // --- state the host and the tests read
    TMviVal* Reader() const { return FMviVal.get(); }
    QTimer* Timer() const { return FTimer; }
    TMviTabControl* TabCtrl() const { return FTabClsCtrl; }
    QComboBox* ComboStat() const { return FComboStat; }
    QComboBox* ComboRec() const { return FComboRec; }
    QToolButton* StartButton() const { return FTBStart; }
    QToolButton* MenuButton() const { return FTBMenu; }
    QFrame* ButtonBar() const { return FPanInfo; }
    const std::string& PanelInfo() const { return FPanelInfo; }
    TColor LampColour() const { return FLampCol; }
    TStatKenn CurrStat() const { return FCurrStat; }
    const std::string& CurrName() const { return FCurrName; }
    TVirtuVer CurrVer() const { return FCurrVer; }
    bool NewQtyVal() const { return FNewQtyVal; }
    bool AutoData() const { return FAutoData; }
    bool InTransfer() const { return FInTransfer; }
    int32_t WaitForTran() const { return FWaitForTran; }
    bool AICheck() const { return FMvAICheck; }
    int32_t AbsIndex() const { return FMvAbsIndex; }
    int32_t AbsCnt() const { return FMvAbsCnt; }
    const std::string& BinChn() const { return FBinChn; }
    const std::string& ReadLast() const { return FReadLast; }
    const std::string& RecEvent() const { return FRecEvent; }
    const std::string& LogFileName() const { return FFileName; }
    const TDataClsSet& AvailCls() const { return FAvailCls; }
    const TMviOnlDataStyle& Style() const { return FVal; }

protected:
    void CreateItems() override;
    void resizeEvent(QResizeEvent* e) override;
    // --- the descendants' display operations
    virtual void PopPanelClick(int32_t Tag) = 0;
    virtual void DisplayParamsFromFile() {}
    virtual void SymbToVisuItem() = 0;
    virtual void SetHarmonicInfo(const std::string&) {}
    virtual void SetVectorInfo(const std::string&) {}
    virtual void SetLoadFlow(const std::string&) {}
    virtual void SetReferenceInfo(const std::string& Val) = 0;
    virtual void SetHarmLimits(const std::string&) {}
    virtual void MvOneDataRec() = 0;
    virtual void MvNewDataRec(bool Rec) = 0;
    virtual void SetVisibleItms(bool Rec) = 0;
    virtual void MviRecABRecord() = 0;
    virtual void SetAvailClasses() = 0;

    // Builds the line, keeps it in FReadLast and hands it to the host; false when no request is possible.
    bool SendLine(uint16_t Kind, const std::string& Text);
    bool RequestsPossible() const { return bool(OnReqData) && TabSheet != 0; }
    void SetLamp(TColor Col);
    void SetStartCombo(bool CBox, bool Btn, bool Err, const std::string& Info);
    void SetComboItems(int32_t AI, int32_t IC, int64_t FT, int64_t LT);
    void SetComboRecVal(int32_t Idx, int64_t Tim);
    // The n-th admitted class (ascending), mv_Dum when there is none.
    TDataClass AdmittedClassAt(int32_t n) const;
    void ClsNotReady();
    void SoftTriggerFailed(int32_t Answer);
    // FAvailCls := the admitted classes the current variant holds; their tab numbers, and in Def
    // the position among them of the reader's class.
    TByteSet VariantClassTabs(int32_t& Def);
    void ShowTabs(const TByteSet& Tabs, int32_t Def);

    QScrollArea* FScroll = nullptr;
    QTimer* FTimer = nullptr;
    double FLastTime = 0;
    QFrame* FShape = nullptr;
    QFrame* FPanContainer = nullptr;
    QLabel* FPanCaption = nullptr;
    QFrame* FPanInfo = nullptr;
    QToolButton* FTBStart = nullptr;
    QToolButton* FTBMenu = nullptr;
    TMviTabControl* FTabClsCtrl = nullptr;
    QComboBox* FComboRec = nullptr;
    QComboBox* FComboStat = nullptr;
    TDataClsSet FAvailCls;
    bool FValDesign = false;
    bool FHistoryList = false;
    int32_t FMonWid = 0, FMonHei = 0;
    TStatKenn FCurrStat = 0;
    std::string FBinChn;
    std::string FCurrName;
    TVirtuVer FCurrVer = mviErr;
    bool FNewQtyVal = false;
    TShowKind FShowKind = shDefault;
    TMviOnlDataStyle FVal;
    bool FAutoData = false;
    bool FBinary = true;
    bool FInTransfer = false;
    bool FFileFlag = false;
    bool FWriteFailed = false;  // the record log's last line could not be written
    int32_t FWaitForTran = 0;
    std::string FFileName;
    std::string FReadLast;
    std::string FRecEvent;
    std::unique_ptr<TMviVal> FMviVal;
    bool FMvAICheck = false;
    int32_t FMvAbsIndex = 0;
    int32_t FMvAbsCnt = 0;
    TDataClsSet FAdmTabCls;
    int32_t FTabClsLen = 0;
    std::vector<std::string> FTabCap;
    TFileExt FDefFileExt = fiCFG;
    TByteSet FSpecDisp;
    std::string FPanelInfo;
    TColor FLampCol = 0x0000FF;
    bool FConfigured = false;
    bool FTabFilling = false;
    QHBoxLayout* FHeadLay = nullptr;  // header bar, for the descendants' controls
    QHBoxLayout* FBarLay = nullptr;   // button bar
    QSplitter* FSplitter = nullptr;   // the graph's scroll box above the descendant's list or table

private:
    void BasicDataInfo();
    void SetTabVisibility(const std::string& Val);
    void TakeChannelMap(const std::string& Val);
    void TakeData(const std::string& Val);
};

} // namespace mv
