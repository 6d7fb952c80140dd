// The device module panel: reads the device's extension modules (relay outputs, binary inputs,
// two analogue input kinds), shows one tab with a parameter grid per module and renames modules.
#pragma once

#include "MviPanBusCommon.h"
#include "MviGridStyle.h"

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;

namespace mv {

class TMviGridCols;
class TMviTabControl;

MV_ENUM(TDevModID, uint8_t, devRel, devBin, devAA, devAE);

struct TDevClass {
    TDevModID DevModID = devRel;
    int32_t DevNum = 0;
    std::string DevOld, DevNew;
    TMviGridCols* Grid = nullptr;  // owned by the panel as its child
};

struct TMviPanDeviStyle {
    int32_t ID = 0;
    TRect Po;
    int32_t Algn = 0;
    TCMDRec CMD;
    std::string Val;
};

// The column formats of the analogue and of the relay and binary modules; "%d" in their
// commands stands for the module number.
std::vector<TMviGridColStyle> DevAnaParaCols();
std::vector<TMviGridColStyle> DevRelParaCols();

class TMviPanDevice : public TMviBusPanel {
    Q_OBJECT
public:
    static constexpr std::string_view CReadCmd = "DevCount#,DevModID## *,DevName## *";

    explicit TMviPanDevice(QWidget* parent = nullptr);
    ~TMviPanDevice() override;

    void SetMviDevInfoValue(const TMviPanDeviStyle& Val, int MonWid, int MonHei);
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile&) const override {}
    void ReadFromIni(const TMvIniFile&) override {}
    // Answers of the module grids are handed on to them.
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t) const override { return {}; }
    void ResizePanel() override;

    // The tab change with the old and the new tab position.
    void TabChange(int32_t oldTab, int32_t newTab);

    TGetFileDialog OnFileOpenDlg, OnFileSaveDlg;
    TStringNotify OnGetAllStats;
    std::function<void()> OnBeep;

    int32_t DevCount() const { return FDevCount; }
    int32_t ModuleCount() const { return static_cast<int32_t>(FDevList.size()); }
    TDevClass& Module(int32_t i) { return *FDevList.at(static_cast<size_t>(i)).second; }
    const std::string& ModuleKey(int32_t i) const { return FDevList.at(static_cast<size_t>(i)).first; }
    // The image of a tab: the module kind's position plus 14, -1 for a tab without module.
    int32_t TabImage(int32_t tab) const;
    TMviTabControl* TabCtrl() const { return FTabCtrl; }
    QLineEdit* NameEdit() const { return FMskEdit; }
    QMenu* PopUp() const { return FPopUp; }

protected:
    void CreateItems() override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QMenu* FPopUp = nullptr;
    QWidget* FPanInp = nullptr;
    QWidget* FPanTab = nullptr;
    QLineEdit* FMskEdit = nullptr;
    QLabel* FMskLab = nullptr;
    TMviTabControl* FTabCtrl = nullptr;
    TMviPanDeviStyle FVal;
    int32_t FDevCount = 0;
    std::vector<std::pair<std::string, std::unique_ptr<TDevClass>>> FDevList;

    void AddModule(TDevModID kind, int32_t num, const std::string& name);
    void BuildGrids();
    void ColourName();
    int32_t SelectedModule() const;
};

} // namespace mv
