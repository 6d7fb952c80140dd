// The float spin edit parameter control: an edit whose text is the value (a number with
// decimals, a whole number stepped by its up-down control, or an entry of a value list).
#pragma once

#include "MviParaBase.h"
#include "MviParaWidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace mv {

class TMvUpDown;

struct TMviFloatEditStyle {
    int32_t ID = 0;
    int32_t Len = 0;
    TRect Po;
    int32_t Min = 0, Max = 0, Inc = 1;
    TLabelPosition LPos = lpAbove;
    TImgCapHint CapHin;
    std::string Section;
    std::string Ident;
    std::string RC;
    std::string WC;
    std::string Val;

    // "Min..Max", each a whole number (0 when it is none).
    void ConvertMinMax(std::string_view S);
};

// The up-down control's state as the model keeps it.
struct TMviUpDownState {
    int32_t Min = 0, Max = 100, Inc = 1, Position = 0;
    bool Visible = true;
    bool Associated = false;
};

class TMviFSpinEditModel : public TMviParaModel {
public:
    TMviFSpinEditModel() : TMviParaModel("TMviFSpinEdit") {}

    void SetFloatEditValues(const TMviFloatEditStyle& Style);
    void SetLimits(int32_t Min, int32_t Max, int32_t Inc, int32_t Pos);
    const TMviFloatEditStyle& Style() const { return FVal; }
    const TMviUpDownState& UpDown() const { return FUpDown; }

    const std::string& Text() const { return FText; }
    void SetText(std::string t);
    double ValDbl() const { return PasStrToFlt(FText, 0); }
    int32_t ValInt() const { return FUpDown.Position; }
    void SetValInt(int32_t V);
    // The up-down control moved to this position (its text follows when associated: the list's
    // entry for it, or the number).
    void SetPosition(int32_t V);
    // The text is a whole number outside the up-down's limits (which the position cannot take).
    bool TextBeyondLimits() const;
    // The up-down is tied to the text and the text names no position: no list entry, no whole
    // number within the limits.
    bool TextTakesNoPosition() const;
    // The text a typed `t` that names a position shows once taken ("1.000" as "1000", " 5\n" as
    // "5", a list entry as the list writes it); any other text as it stands.
    std::string PositionTextOf(const std::string& t) const;
    int32_t IndLst() const { return FIndLst; }
    void SetIndLst(int32_t N);
    const std::string& ValLst() const { return FValLst; }
    void SetValLst(std::string v) { FValLst = std::move(v); }

    std::string GetReadCmd() const override { return ParaCmdLine(Handle, 0, FVal.RC); }
    std::string GetWriteCmd(bool Force) override;
    std::string GetValueByID(int32_t I) const override { return I == FVal.ID ? FText : std::string(); }
    void SetDefault() override { FVal.Val = FText; }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintStr() const override;
    std::string GeneHint() const override;
    bool Changed() const override;

private:
    TMviFloatEditStyle FVal;
    TMviUpDownState FUpDown;
    std::string FText = "100";
    std::string FValLst;
    int32_t FIndLst = 0;
    std::string FPending;
    bool ValueFits(const std::string& pasText) const;
    // The position a text names: its entry in the value list, or a whole number within the limits.
    bool PositionOfText(const std::string& t, int32_t& pos) const;
    std::string PositionText(int32_t pos) const;
    void SetValue(const std::string& V) override;
};

class TMviFSpinEdit : public TMviParaWidget<QLineEdit> {
    Q_OBJECT
public:
    explicit TMviFSpinEdit(QWidget* parent = nullptr);
    ~TMviFSpinEdit() override;

    TMviFSpinEditModel& Model() { return FModel; }
    QLabel* Label() const { return FLabel; }
    TMvUpDown* UpDownCtl() const { return FupDown; }
    // The message beside the field on a refused entry: it stays until the field is typed again.
    QLabel* RefusalLabel() const { return FRefusal; }

    void SetFloatEditValues(const TMviFloatEditStyle& Style);
    void SetLimits(int32_t Min, int32_t Max, int32_t Inc, int32_t Pos);
    double ValDbl() const { return FModel.ValDbl(); }
    int32_t ValInt() const { return FModel.ValInt(); }
    void SetValInt(int32_t V) { FModel.SetValInt(V); }
    void SetIndLst(int32_t N) { FModel.SetIndLst(N); }
    void SetValLst(const std::string& V) { FModel.SetValLst(V); }

protected:
    void SyncFromModel() override;

private:
    TMviFSpinEditModel FModel;
    QLabel* FLabel = nullptr;
    TMvUpDown* FupDown = nullptr;
    bool FStyled = false;
    bool FPlaced = false;
    bool FTyping = false;
    QString FAccepted;  // the text before the user's typing, which a refused entry goes back to
    QPointer<QLabel> FRefusal;
    void SyncUpDown();
    void ShowRefusal(const QString& text);
    // A text that names no position goes back to the accepted one, the rule said beside the
    // field; false when the text names one.
    bool RefuseTextWithoutPosition();
};

} // namespace mv
