// The mains-wiring picture panel: a diagram number (read-only edit with up-down), the wiring
// (three or four conductors) and the picture file of that diagram in the user's language.
#pragma once

#include "MviPanel.h"

#include <array>

class QComboBox;
class QLabel;
class QScrollArea;

namespace mv {

class TMvUpDown;

enum TMainsWire : uint8_t { ma3Wire, ma4Wire };

inline const std::array<std::string, 2> CMainsWire = {"3-Leiter-Netzbetrachtung (Mittel- und Hochspannung)",
                                                      "4-Leiter-Netzbetrachtung (Niederspannung)"};

struct TMviPictureStyle {
    int32_t ID = 0;
    int32_t Len = 0;
    TRect Po;
    int32_t Min = 0, Max = 0, Inc = 1;
    int32_t SCapt = 0;
    std::string LCapt;
    std::string LCmd;  // device parameter of the wiring; empty: no wiring
    std::string Dir;
    std::string Pict;  // pattern: number (%d), conductors (%d), language letter (%s)
    std::string Sect;
    TCMDRec CMD;
    TMainsWire LtrVal = ma3Wire;
    int32_t TRDVal = 0;

    void ConvertMinMax(std::string_view ss) { ParaMinMaxFromStr(ss, Min, Max); }
};

class TMviPanPict : public TMviPanel {
    Q_OBJECT
public:
    explicit TMviPanPict(QWidget* parent = nullptr);

    void SetPictureValues(const TMviPictureStyle& Val, int MonWid = 0, int MonHei = 0);
    TMainsWire GetMainsWire() const;
    void SetMainsWire(TMainsWire V);
    TMviPanPict* InfoPict = nullptr;

    std::string GetPrintStr() const override;
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t I) const override { return I == FVal.ID ? FCaption : std::string(); }
    void SetDefault() override;

    // The picture file for a number with the current wiring and language; empty when the
    // pattern cannot be filled.
    std::string PictureFile(int32_t Num);
    // The up-down moves to a new number; false (nothing changes) outside the range.
    bool UpDownChangingEx(int32_t NewValue);
    void ComboWireChange();
    int32_t Position() const;
    const TMviPictureStyle& Style() const { return FVal; }
    const std::string& LoadedFile() const { return FLoaded; }
    QComboBox* WireCombo() const { return FCmbMaiWire; }

protected:
    void CreateItems() override;

private:
    TMviPictureStyle FVal;
    QFrame* FPanel = nullptr;
    QLineEdit* FEdit = nullptr;
    TMvUpDown* FUpDown = nullptr;
    QComboBox* FCmbMaiWire = nullptr;
    QScrollArea* FScroll = nullptr;
    QLabel* FPicture = nullptr;
    QLabel* FHead = nullptr;
    bool FNewPict = false;
    std::string FLoaded;
    void SetValue(const std::string& V);
    void LoadNewPicture(int32_t Num);
};

} // namespace mv
