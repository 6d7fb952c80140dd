// The combo box (one of several values) and the bit list (ticked items form a 32-bit pattern)
// parameter controls, which share one style record.
#pragma once

#include "MviParaBase.h"
#include "MviParaWidgets.h"
#include "MvStrLists.h"

#include <QComboBox>
#include <QListWidget>

class QLabel;

namespace mv {

struct TMviComboStyle {
    int32_t ID = 0;
    TRect Po;
    TCMDRec CMD;
    TAlign Algn = alNone;         // bit list only
    int32_t SelTyp = 0;           // combo box only: 0 by text, 1 by position, 2 by leading number
    TLabelPosition LPos = lpAbove;  // combo box only
    std::string Sect;
    std::string LstCmd;  // item list query; empty for a fixed list
    std::string TxtItm;  // fixed items, ";"-separated
    int32_t Val = 0;     // item index (combo box) or bit pattern (bit list)
};

class TMviComboModel : public TMviParaModel {
public:
    TMviComboModel() : TMviParaModel("TMviCombo") {}

    void SetComboValues(const TMviComboStyle& Style);
    const TMviComboStyle& Style() const { return FVal; }
    const TStringList& Items() const { return FItems; }
    int32_t ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int32_t i);  // -1 (no selection) outside the list
    std::string Text() const;
    // Only the first call has an effect.
    void SetItemList(const TStringList& SL);
    bool ListSetup() const { return FListSetup; }

    std::string GetReadCmd() const override;
    std::string GetWriteCmd(bool Force) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S = 0) override;
    std::string GetValueByID(int32_t I) const override { return I == FVal.ID ? Text() : std::string(); }
    void SetDefault() override { FVal.Val = FItemIndex; }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintStr() const override { return ParaPrintLine(FVal.CMD.Ident, Text(), ExcelSepa); }
    std::string GeneHint() const override;
    bool Changed() const override { return FItemIndex != FVal.Val; }

    // A list answer that is not empty is handed on here (the other combo boxes of a group box).
    std::function<void(const TStringList&)> OnListToNeighbours;

private:
    TMviComboStyle FVal;
    TStringList FItems;
    int32_t FItemIndex = -1;
    bool FListSetup = false;
    int32_t FPending = -1;
    void SetValue(const std::string& V) override;
    bool ValueText(std::string& text) const;
};

class TMviChkLstModel : public TMviParaModel {
public:
    struct TItem {
        std::string Text;
        bool Checked = false;
        bool Header = false;
    };

    TMviChkLstModel() : TMviParaModel("TMviChkLstBox") {}

    void SetComboValues(const TMviComboStyle& Style);
    const TMviComboStyle& Style() const { return FVal; }
    const std::vector<TItem>& Items() const { return FItems; }
    // Ticks or clears item i (header lines stay unticked).
    void SetItemChecked(int32_t i, bool on);
    uint32_t GetPattern() const;
    void SetPattern(uint32_t V);
    // Only the first call has an effect; it replaces the header line too.
    void SetItemList(const TStringList& SL);

    std::string GetReadCmd() const override;
    std::string GetWriteCmd(bool Force) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S = 0) override;
    std::string GetValueByID(int32_t I) const override;
    void SetDefault() override { FVal.Val = static_cast<int32_t>(GetPattern()); }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintStr() const override;
    std::string GeneHint() const override;
    bool Changed() const override { return GetPattern() != static_cast<uint32_t>(FVal.Val); }

private:
    TMviComboStyle FVal;
    std::vector<TItem> FItems;
    bool FListSetup = false;
    uint32_t FPending = 0;
    void SetValue(const std::string& V) override;
};

class TMviCombo : public TMviParaWidget<QComboBox> {
    Q_OBJECT
public:
    explicit TMviCombo(QWidget* parent = nullptr);
    ~TMviCombo() override;

    TMviComboModel& Model() { return FModel; }
    QLabel* Label() const { return FCmbLab; }
    void SetComboValues(const TMviComboStyle& Style);
    void SetItemList(const TStringList& SL) { FModel.SetItemList(SL); }
    // Closing the drop-down list shows the change colour.
    void hidePopup() override;

protected:
    void SyncFromModel() override;

private:
    TMviComboModel FModel;
    QLabel* FCmbLab = nullptr;
};

class TMviChkLstBox : public TMviParaWidget<QListWidget> {
    Q_OBJECT
public:
    explicit TMviChkLstBox(QWidget* parent = nullptr);

    TMviChkLstModel& Model() { return FModel; }
    void SetComboValues(const TMviComboStyle& Style);
    uint32_t GetPattern() const { return FModel.GetPattern(); }
    void SetPattern(uint32_t V) { FModel.SetPattern(V); }
    void SetItemList(const TStringList& SL) { FModel.SetItemList(SL); }

protected:
    void SyncFromModel() override;

private:
    TMviChkLstModel FModel;
};

} // namespace mv
