// A panel that is one button bound to one device parameter: a start/stop switch (ID 0) that
// writes the opposite of the reported state and watches until the device has flipped, or a
// value button that shows and copies a value.
#pragma once

#include "MviPanel.h"

#include <array>

class QToolButton;

namespace mv {

inline const std::array<std::string, 2> CStartStop = {"Start", "Stopp"};
// How long a switch that names a data class watches for the flip after a click.
inline constexpr double CMviPanBtnWatchSecs = 25.0;

struct TMviPanButStyle {
    int32_t ID = 0;
    TRect Po;
    TCMDRec CMD;
    int32_t Asso = 0;
    int32_t Image = 0;
    TDataClass MemCls = mv_Dum;
    TImgCapHint CapHin;  // Cap: the confirmation question
    bool SysReset = false;
    TLabelPosition BPos = lpAbove;
    std::string Sect;
    std::string Val;
};

class TMviPanButton : public TMviPanel {
    Q_OBJECT
public:
    explicit TMviPanButton(QWidget* parent = nullptr);

    void SetMviPanBtnValue(const TMviPanButStyle& Val);
    void ButtonClick();
    // The click's write text.
    std::string GeneWriteCmd(bool Force, bool ByUser, bool ForceSet);

    std::string GetPrintStr() const override;
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool) override { return {}; }
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t I) const override;
    void SetDefault() override { FVal.Val = Trim(FCaption); }

    const TMviPanButStyle& Style() const { return FVal; }
    bool State() const { return FState; }
    bool Watching() const { return Now() < FWait; }
    QToolButton* Button() const { return FButton; }

protected:
    void CreateItems() override;

private:
    TMviPanButStyle FVal;
    bool FState = false;
    double FWait = 0;
    bool FExpect = false;
    int FPollsOut = 0;  // reads of the watch not answered yet
    QToolButton* FButton = nullptr;
    void SetValue(const std::string& V);
    void ShowCaption();
};

} // namespace mv
