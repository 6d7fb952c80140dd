// The check box parameter control: one on/off setting of a device.
#pragma once

#include "MviParaBase.h"

#include <QCheckBox>

namespace mv {

// Val is the reference state the model compares against; the state at this moment is kept apart,
// in the model's FChecked.
struct TMviCheckStyle {
    int32_t ID = 0;
    TRect Po;
    TCMDRec CMD;
    std::string Sect;
    bool Val = false;
};

// Keeps two states side by side, the reference in FVal.Val and the present one in FChecked, and
// has no widget in its interface.
class TMviCheckModel : public TMviParaModel {
public:
    TMviCheckModel() : TMviParaModel("TMviCheck") {}

    void SetCheckValues(const TMviCheckStyle& Style);
    const TMviCheckStyle& Style() const { return FVal; }

    bool Checked() const { return FChecked; }
    void SetChecked(bool v);

    std::string GetReadCmd() const override;
    // Not const, unlike GetReadCmd, since the model also keeps the value of an unforced write in
    // FPending.
    std::string GetWriteCmd(bool Force) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S = 0) override;
    std::string GetValueByID(int32_t I) const override;
    // Takes the present state as the new reference and does not reset the box: with FChecked true
    // and Val false, Changed() turns from true to false and FChecked stays true.
    void SetDefault() override { FVal.Val = FChecked; }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintStr() const override;
    std::string GeneHint() const override;
    // Compares values and not clicks, so a box switched on and off again counts as unchanged.
    bool Changed() const override { return FChecked != FVal.Val; }

private:
    TMviCheckStyle FVal;
    bool FChecked = false;
    bool FPending = false;  // the value of the last unforced write
    void SetValue(const std::string& V);
};

class TMviCheck : public QCheckBox {
    Q_OBJECT
public:
    explicit TMviCheck(QWidget* parent = nullptr);

    // The model is a member of the widget, so the reference ends with it.
    TMviCheckModel& Model() { return FModel; }
    void SetCheckValues(const TMviCheckStyle& Style);
    std::string GetReadCmd() const { return FModel.GetReadCmd(); }
    std::string GetWriteCmd(bool Force) { return FModel.GetWriteCmd(Force); }
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S = 0) { return FModel.SetValueByHdl(V, H, S); }
    std::string GetValueByID(int32_t I) const { return FModel.GetValueByID(I); }
    void SetDefault() { FModel.SetDefault(); }
    void WriteToIni(TMvIniFile& MI) const { FModel.WriteToIni(MI); }
    void ReadFromIni(const TMvIniFile& MI) { FModel.ReadFromIni(MI); }
    std::string PrintStr() const { return FModel.PrintStr(); }
    void SetDevelop(bool v) { FModel.SetDevelop(v); }
    bool FromStat() const { return FModel.FromStat(); }

private:
    TMviCheckModel FModel;
    bool FSyncing = false;
    void SyncFromModel();
};

} // namespace mv
