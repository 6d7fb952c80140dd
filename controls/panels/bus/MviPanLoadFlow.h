// The load-flow control panel: sets up the demand monitor of an older device (quantity,
// stations, interval, lock time, LED and relay numbers, the limit table of time classes), sends
// it as a program set, reads the program list back, and polls the device's values every three
// seconds into the load prediction graph.
#pragma once

#include "MviGridStrings.h"
#include "MviLoadProgs.h"
#include "MviPanBusCommon.h"

#include <array>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QSpinBox;
class QTimer;
class QToolButton;

namespace mv {

class TMviGraphLoadPredict;
class TMviGridStrCols;
class TMviTabControl;

MV_ENUM(TCmdTyp, uint8_t, tyEmpty, tyHLst, tyPLst, tyRelN, tyBANum, tyBVar);

struct TMviPanLoadStyle {
    int32_t ID = 0;
    TRect Po{0, 0, 10, 10};
    int32_t Algn = 0;
    TCMDRec CMD{{0, "C", "H"}, "I", "R", "W"};
    std::string Val = "V";
};
inline const TMviPanLoadStyle CMviPanLoadStyle{};

// B0..B12 and B20..B22, then the two relay states.
inline constexpr const char* CBVari = "B##!0..12+20..22,mvirel## %d+%d";
inline constexpr int32_t CLoadBVariCount = 16;
// The lowest relay number the relay up-downs offer while the device has that many.
inline constexpr int32_t CLoadRelMin = 2;

class TMviPanLoadFlow : public TMviBusPanel {
    Q_OBJECT
public:
    explicit TMviPanLoadFlow(QWidget* parent = nullptr);
    ~TMviPanLoadFlow() override;

    void SetMviDevInfoValue(const TMviPanLoadStyle& Val, int MonWid, int MonHei);
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile&) const override {}
    void ReadFromIni(const TMvIniFile&) override {}
    bool SetValueByHdl(const std::string& VV, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t) const override { return {}; }
    void ResizePanel() override {}

    void SendData(const std::string& cmd, TCmdTyp Sub);
    void NewTabClsIdx(int32_t idx);
    void TimerTimer();
    void BtnStStClick();
    void BtnSendClick();
    void BitBtnClick();
    void MenuItmClick(int tag);
    // The line-count up-down is about to change; false refuses the change.
    bool UpDPwrTagetChgEx(int32_t NewValue);
    bool AnalyseBVaris(const std::string& VV);
    bool ApplyPProgs();

    TGetFileDialog OnFileOpenDlg, OnFileSaveDlg;
    TGetColorDialog OnGetColor;
    // All station items, ";"-separated, each beginning with the station code and ":".
    std::string AllUIStats;

    TMviGraphLoadPredict* LoadPredict() const { return FLoadPredict; }
    TMviGridStrCols* GridPwrTarget() const { return FGridPwrTarget; }
    TMviTabControl* TabCtrl() const { return FTabClsCtrl; }
    QButtonGroup* RadMGID() const { return FRadMGID; }
    QListWidget* ChkStation() const { return FChkStation; }
    QComboBox* CBInterval() const { return FCBInterval; }
    QSpinBox* UDLockTime() const { return FUD[0]; }
    QSpinBox* UDRelWarn() const { return FUD[1]; }
    QSpinBox* UDRelAlert() const { return FUD[2]; }
    QSpinBox* UDLedWarn() const { return FUD[3]; }
    QSpinBox* UDLedAlert() const { return FUD[4]; }
    QSpinBox* UDPwrTarget() const { return FUDPwrTarget; }
    QToolButton* BtnStSt() const { return FTBStSt; }
    QToolButton* BtnSend() const { return FTBSend; }
    QMenu* PopLoadFlow() const { return FPopLoadFlow; }
    QPlainTextEdit* Memo() const { return FMemo; }
    QTimer* Timer() const { return FTimer; }
    QWidget* PanPara() const { return FPanPara; }
    QGroupBox* GrpDreieck() const { return FGrpDreieck; }
    std::string PwrDestCaption() const;
    const std::array<double, CLoadBVariCount>& BVari() const { return FBVari; }
    const std::vector<std::string>& HListList() const { return FHListList; }
    const std::vector<std::string>& PListList() const { return FPListList; }
    TTimeClsList& TimeClsList() { return FTimeClsList; }

    TStatKennSet FStatKenn;
    std::string FSelStats;
    int32_t FLastIndex = 0;
    bool FFirstTrans = true;
    bool FValidProgs = false;
    bool FInTransfer = false;
    int32_t FQtyID = 0;
    TPwrEngTyp FQtyTyp = loPwr;
    int32_t FRelWar = 1, FRelAle = 1;

protected:
    void CreateItems() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QMenu* FPopLoadFlow = nullptr;
    QTimer* FTimer = nullptr;
    TMviTabControl* FTabClsCtrl = nullptr;
    QWidget* FPanPara = nullptr;
    QWidget* FPagePara = nullptr;
    QWidget* FPanPwrDest = nullptr;
    QButtonGroup* FRadMGID = nullptr;
    QGroupBox *FGrpDiverse = nullptr, *FGrpPwrDest = nullptr, *FGrpDreieck = nullptr, *FGrpMGID = nullptr;
    QListWidget* FChkStation = nullptr;
    TMviGraphLoadPredict* FLoadPredict = nullptr;
    TMviGridStrCols* FGridPwrTarget = nullptr;
    QComboBox* FCBInterval = nullptr;
    std::array<QSpinBox*, 5> FUD{};  // lock time, relay I, relay II, LED I, LED II
    QSpinBox* FUDPwrTarget = nullptr;
    QWidget* FToolBar = nullptr;
    QToolButton *FTBStSt = nullptr, *FTBSend = nullptr, *FBitBtnTest = nullptr;
    QPlainTextEdit* FMemo = nullptr;
    TMviPanLoadStyle FVal;
    std::vector<std::string> FHListList, FPListList;
    std::array<double, CLoadBVariCount> FBVari{};
    TTimeClsList FTimeClsList;
    QLabel* FPwrDestCap = nullptr;  // the caption of the line-count bar

    std::string BVariQuery() const;
    std::string StrById(int32_t id);
    void SetTimerOn(bool on);
};

} // namespace mv
