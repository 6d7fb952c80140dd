// Two small parameter controls of the older devices: the info panel (one device value shown as
// "label" plus value, its leading part written back) and the radio group (a choice among items,
// the list loaded from the device on request) that a host treats like a panel.
#pragma once

#include "MviPanel.h"

#include <QGroupBox>

class QButtonGroup;

namespace mv {

struct TMviPanelStyle {
    int32_t ID = 0;
    TRect Po;
    int32_t Algn = 0;
    TCMDRec CMD;
    std::string Sect;
    std::string Val;
};

class TMviPanInfo : public TMviPanel {
    Q_OBJECT
public:
    explicit TMviPanInfo(QWidget* parent = nullptr);

    void SetMviPanInfoValue(const TMviPanelStyle& Val, int MonWid = 0, int MonHei = 0);

    std::string GetPrintStr() const override;
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetReadCmd() override { return PanelReadLine(Handle, FVal.CMD.RC); }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t I) const override { return I == FVal.ID ? FCaption : std::string(); }
    void SetDefault() override { FVal.Val = FCaption; }
    const TMviPanelStyle& Style() const { return FVal; }

protected:
    void CreateItems() override {}

private:
    TMviPanelStyle FVal;
};

struct TMviRadioStyle {
    int32_t ID = 0;
    int32_t Col = 1;
    TRect Po;
    TCMDRec CMD;
    int32_t SelTyp = 0;  // how an answer selects: 0 by item text, 1 by index, 2 by item number
    std::string Sect;
    std::string LstCmd;  // reads the item list; empty for a fixed list
    std::string TxtItm;  // fixed items, ";"-separated
    int32_t Val = -1;    // reference item index
};

class TMviRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TMviRadioGroup(QWidget* parent = nullptr);

    void SetRadioValues(const TMviRadioStyle& Val);
    std::string GetWriteCmd(bool Force);
    std::string GetReadCmd() const;
    void WriteToIni(TMvIniFile& IFil) const;
    void ReadFromIni(const TMvIniFile& IFil);
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S);
    std::string GetValueByID(int32_t I) const;
    void SetDefault() { FVal.Val = FItemIndex; }
    std::string GetPrintStr() const;
    std::string PrintStr() const { return GetPrintStr(); }
    std::string GeneHint() const;
    void SetDevelop(bool V);
    void Error(std::string_view AErr, const std::vector<std::string>& Args) const;
    // The change colour: the reference differs from the selection.
    void ShowChanged();

    const std::vector<std::string>& Items() const { return FItems; }
    int32_t ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int32_t i);
    const TMviRadioStyle& Style() const { return FVal; }

    uint64_t Handle = 0;
    TDataErrEvt OnError;
    bool Offline = false;
    TStatKenn StatKenn = 0;
    bool FromStat = false;
    bool ExcelSepa = false;

private:
    TMviRadioStyle FVal;
    bool FDevelop = false;
    std::vector<std::string> FItems;
    int32_t FItemIndex = -1;
    QButtonGroup* FButtons = nullptr;
    void SetValue(const std::string& V);
    void RebuildButtons();
};

} // namespace mv
