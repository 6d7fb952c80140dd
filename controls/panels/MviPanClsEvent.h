// The setup panel of the event class: one channel, a block size of stored events, the storage
// mode and the trigger table the host builds on the page.
#pragma once

#include "MviPanClsSetup.h"

namespace mv {

struct TMviEventStyle {
    int32_t ID = 0;
    TRect Po{0, 0, 10, 10};
    TAlign Algn = alClient;
    int32_t rgFrom = 0;
    int32_t rgTo = 65535;
    int32_t Delta = 100;
    TDataClass Clss = mv_Evt_1;
    TImgCapHint CapHint{-1, "C", "H"};
    int32_t Val = 0;
};

class TMviPanClsEvent : public TMviPanClsSetup {
    Q_OBJECT
public:
    explicit TMviPanClsEvent(QWidget* parent = nullptr);

    void SetListValues(const TMviEventStyle& Val, int MonWid = 0, int MonHei = 0);
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetWriteAdd(bool Force) override;
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t I) const override;
    int64_t CalculateMemory() override;
    void MenuPanClick(int tag) override;
    void SetOriginalItems();
    void SetVisibleItems();
    const TMviEventStyle& Style() const { return FVal; }

protected:
    void CreateItems() override;

private:
    TMviEventStyle FVal;
};

} // namespace mv
