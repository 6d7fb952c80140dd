// The masked edit parameter control: a setting written as formatted text.
#pragma once

#include "MviEditMask.h"
#include "MviParaBase.h"
#include "MviParaWidgets.h"

#include <QLineEdit>

class QLabel;

namespace mv {

// Describes one masked edit. The model keeps a copy, in which Val becomes the reference value that
// Changed() compares against.
struct TMviMaskEditStyle {
    int32_t ID = 0;
    // Longest text; 0 or less means 32767.
    int32_t Len = 0;
    TRect Po;
    TLabelPosition LPos = lpAbove;
    char16_t Literal = 0;  // replaces every blank of a written value; 0: none
    // Mask in the form ConvertEditMask takes; the widget uses only the converted one.
    std::string Mask;
    std::string Sect;
    TCMDRec CMD;
    std::string Val;
};

// The text setting without its widget. FText is what the edit shows; WriteValue() derives from it
// what the device gets.
class TMviMaskEditModel : public TMviParaModel {
public:
    TMviMaskEditModel() : TMviParaModel("TMviMaskEdit") {}

    void SetEditValues(const TMviMaskEditStyle& Style);
    const TMviMaskEditStyle& Style() const { return FVal; }
    const std::string& Text() const { return FText; }
    void SetText(std::string t);
    // The text trimmed, its blanks replaced by the fill character.
    std::string WriteValue() const;

    std::string GetReadCmd() const override { return ParaCmdLine(Handle, 0, FVal.CMD.RC); }
    std::string GetWriteCmd(bool Force) override;
    std::string GetValueByID(int32_t I) const override { return I == FVal.ID ? FText : std::string(); }
    // Takes the shown text as the reference, without replacing blanks and without sending
    // anything.
    void SetDefault() override { FVal.Val = FText; }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintStr() const override { return ParaPrintLine(FVal.CMD.Ident, FText, ExcelSepa); }
    std::string GeneHint() const override;
    bool Changed() const override;

private:
    TMviMaskEditStyle FVal;
    std::string FText;
    // Text of the last unforced write, valid only while FWritePending is set.
    std::string FPending;
    void SetValue(const std::string& V) override;
};

class TMviMaskEdit : public TMviParaWidget<QLineEdit> {
    Q_OBJECT
public:
    explicit TMviMaskEdit(QWidget* parent = nullptr);
    ~TMviMaskEdit() override;

    TMviMaskEditModel& Model() { return FModel; }
    QLabel* Label() const { return FMskLab; }
    // Has to run before use: it sets the mask first and fills the model last, so the start value
    // is shown through the new mask.
    void SetEditValues(const TMviMaskEditStyle& Style);

protected:
    void SyncFromModel() override;

private:
    TMviMaskEditModel FModel;
    // Needed for each exchange of text, as MaskedEditText reads the edit through it.
    TMvEditMask FMask;
    QLabel* FMskLab = nullptr;
};

} // namespace mv
