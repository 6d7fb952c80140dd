// The check box parameter control: one on/off setting of a device.
#pragma once

#include "MviParaBase.h"
#include "MviParaWidgets.h"

#include <QCheckBox>

namespace mv {

struct TMviCheckStyle {
    int32_t ID = 0;
    TRect Po;
    TCMDRec CMD;
    // Ini section; CMD.Ident is the key within it. The model passes both through ParaIniName.
    std::string Sect;
    bool Val = false;
};

// FVal.Val is the reference value, set by the style, an answer or SetDefault; FChecked is the
// state on display, and Changed() is their difference. After an answer that contradicts a pending
// write the two stay apart, so that the next unforced write sends the state again.
class TMviCheckModel : public TMviParaModel {
public:
    TMviCheckModel() : TMviParaModel("TMviCheck") {}

    void SetCheckValues(const TMviCheckStyle& Style);
    const TMviCheckStyle& Style() const { return FVal; }

    bool Checked() const { return FChecked; }
    void SetChecked(bool v);

    std::string GetReadCmd() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetValueByID(int32_t I) const override;
    // Makes the shown state the reference without sending anything; Changed() is false afterwards.
    void SetDefault() override { FVal.Val = FChecked; }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintStr() const override;
    std::string GeneHint() const override;
    bool Changed() const override { return FChecked != FVal.Val; }

private:
    TMviCheckStyle FVal;
    bool FChecked = false;
    bool FPending = false;  // the value of the last unforced write
    void SetValue(const std::string& V) override;
};

class TMviCheck : public TMviParaWidget<QCheckBox> {
    Q_OBJECT
public:
    explicit TMviCheck(QWidget* parent = nullptr);

    TMviCheckModel& Model() { return FModel; }
    void SetCheckValues(const TMviCheckStyle& Style);

protected:
    // Runs with FSyncing set, so that setChecked does not come back as a user's click.
    void SyncFromModel() override;

private:
    TMviCheckModel FModel;
};

} // namespace mv
