// The integer parameter edit (an edit with an up-down control and a caption label) and the two
// transformer ratio edits built on it.
#pragma once

#include "MviFSpinEdit.h"
#include "MviParaBase.h"
#include "MviParaWidgets.h"
#include "MvEnumWords.h"

#include <QLineEdit>

#include <array>

class QComboBox;
class QLabel;

namespace mv {

class TMvUpDown;

// Describes one integer edit: place, limits, caption, commands and start value. The model keeps
// its own copy, in which Val goes on as the reference value.
struct TMviIntEditStyle {
    int32_t ID = 0;
    // Longest text the edit accepts; 0 or less means 32767.
    int32_t Len = 0;
    TRect Po;
    int32_t Min = 0;
    // The up-down uses this limit only after it has been held to 0..65535.
    int32_t Max = 0;
    int32_t Inc = 1;
    TLabelPosition LPos = lpAbove;
    std::string Sect;
    TCMDRec CMD;
    // Start value; in the model's copy, device answers and SetDefault() replace it, and Changed()
    // compares against it.
    int32_t Val = 0;

    // Sets both limits from one text, so "10..200" gives Min 10 and Max 200.
    void ConvertMinMax(std::string_view S);
};

// The integer setting without its widget. Text and up-down position are kept apart, because a
// half-typed text need not be a number; ShownValue() decides between them.
class TMviIntEditModel : public TMviParaModel {
public:
    TMviIntEditModel() : TMviIntEditModel("TMviIntEdit") {}

    virtual void SetIntEditValues(const TMviIntEditStyle& Style);
    const TMviIntEditStyle& Style() const { return FVal; }
    const TMviUpDownState& UpDown() const { return FUpDown; }

    const std::string& Text() const { return FText; }
    // Stores the text unchecked and leaves the up-down position alone. An equal text causes no
    // redraw.
    void SetText(std::string t);
    // The text as a whole number, else the up-down position.
    int32_t ShownValue() const;
    // Asked before the up-down moves: the move is allowed between Min and the up-down's maximum.
    bool UpDownChanging(int32_t newValue, bool& changedColour) const;
    // The up-down moved (its position held to its limits; the text follows).
    void SetPosition(int32_t v);

    // Sub-index 0 marks the read line, so SetValueByHdl passes its answer to SetValue.
    std::string GetReadCmd() const override { return ParaCmdLine(Handle, 0, FVal.CMD.RC); }
    std::string GetWriteCmd(bool Force) override;
    // A foreign ID gives an empty string, and so does an empty edit.
    std::string GetValueByID(int32_t I) const override { return I == FVal.ID ? FText : std::string(); }
    // Makes the shown number the new reference, so the number no longer counts as changed. Nothing
    // is sent.
    void SetDefault() override { FVal.Val = ShownValue(); }
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintStr() const override { return ParaPrintLine(FVal.CMD.Ident, FText, ExcelSepa); }
    std::string GeneHint() const override;
    bool Changed() const override { return ShownValue() != FVal.Val; }

protected:
    // Lets derived models report their own class name in errors and in the develop hint.
    explicit TMviIntEditModel(std::string className) : TMviParaModel(std::move(className)) {}
    void SetValue(const std::string& V) override;

    TMviIntEditStyle FVal;
    TMviUpDownState FUpDown{0, 0, 1, 0, true, true};
    std::string FText = "0";
    // Number of the last unforced write; it has a meaning only while FWritePending is set.
    int32_t FPending = 0;
};

// The order matters: the values index CMobileTrans, CMobilePriFac and the secondary factors, and
// the current model sends them as numbers, 1 for trClamp and 2 for trCoil.
MV_ENUM(TMobileTrans, uint8_t, trVolt, trClamp, trCoil);
inline constexpr std::array<std::string_view, 3> CMobileTrans = {"Volt", "Clamp", "Coil"};
// Primary value of one step for each kind; position 3 with trClamp writes 10 * 3 = 30.
inline constexpr std::array<double, 3> CMobilePriFac = {400.0, 10.0, 1000.0};

// Written values: rounded to four decimals (halves away from zero), "." as decimal separator.
std::string TransValueText(double v);

// Treats the edit's number as steps of the primary factor. The secondary factors have to be set
// before a command is built or an answer arrives, since both calculations use them.
class TMviTransVoltageModel : public TMviIntEditModel {
public:
    TMviTransVoltageModel() : TMviIntEditModel("TMviTransVoltage") {}

    void SetSectVoltFac(double Volt) { FMobileSecFac[trVolt] = Volt; }
    void SetSectCurrFac(double Clamp, double Coil)
    {
        FMobileSecFac[trClamp] = Clamp;
        FMobileSecFac[trCoil] = Coil;
    }
    // Picks the factors for reading and writing. A derived model changes the kind by overriding
    // this.
    virtual TMobileTrans GetMobileTrans() const { return trVolt; }
    TMobileTrans MobileTrans() const { return GetMobileTrans(); }
    double SecFac(TMobileTrans k) const { return FMobileSecFac[k]; }

    std::string GetWriteCmd(bool Force) override;

protected:
    explicit TMviTransVoltageModel(std::string className) : TMviIntEditModel(std::move(className)) {}
    void SetValue(const std::string& V) override;
    // The step count of a device ratio for a kind of transformer.
    int32_t StepsOfRatio(const std::string& V, TMobileTrans kind) const;

    // Indexed by TMobileTrans. A factor still 0 makes StepsOfRatio return 0 for any finite ratio.
    std::array<double, 3> FMobileSecFac{};
};

// Adds the choice between clamp and coil. Number and mode form one setting: they are written in
// one batch, and a read-back has to match both to count as taken.
class TMviTransCurrentModel : public TMviTransVoltageModel {
public:
    // The index in this list is the mode index, which GetMobileTrans() translates; reordering it
    // needs a change there too.
    static constexpr std::array<std::string_view, 2> CModeItems = {"Zangen-Stromwandler", "Rokowski-Spulen"};

    TMviTransCurrentModel() : TMviTransVoltageModel("TMviTransCurrent") {}

    void SetIntEditValues(const TMviIntEditStyle& Style) override;
    TMobileTrans GetMobileTrans() const override;
    const std::vector<std::string>& ModeItems() const { return FModeItems; }
    int32_t ModeIndex() const { return FModeIndex; }
    void SetModeIndex(int32_t i);
    int32_t ComboIdx() const { return FComboIdx; }
    bool ModeChanged() const { return FModeIndex != FComboIdx; }

    std::string GetWriteCmd(bool Force) override;
    // The base compares the number only, so a changed mode has to be added here.
    bool Changed() const override { return ShownValue() != FVal.Val || ModeChanged(); }

protected:
    void SetValue(const std::string& V) override;

private:
    std::vector<std::string> FModeItems;
    // The mode selected by the user, -1 for none.
    int32_t FModeIndex = -1;
    // The mode last reported by the device, counted from 0; the reference for ModeChanged().
    int32_t FComboIdx = 0;
    // Mode of the last unforced write, compared together with FPending.
    int32_t FPendingMode = 0;
};

// Shows the model and passes input on to it. Label and up-down are siblings of the edit rather
// than its children, so the destructor deletes them itself.
class TMviIntEdit : public TMviParaWidget<QLineEdit> {
    Q_OBJECT
public:
    explicit TMviIntEdit(QWidget* parent = nullptr);
    ~TMviIntEdit() override;

    TMviIntEditModel& Model() { return *FModel; }
    QLabel* Label() const { return FLabel; }
    TMvUpDown* UpDownCtl() const { return FUpDown; }

    virtual void SetIntEditValues(const TMviIntEditStyle& Style);

protected:
    // Derived widgets hand in their own model here. It is owned by the edit and must not be null,
    // as the constructor binds it at once.
    TMviIntEdit(QWidget* parent, std::unique_ptr<TMviIntEditModel> model);
    void SyncFromModel() override;

private:
    std::unique_ptr<TMviIntEditModel> FModel;
    TMvUpDown* FUpDown = nullptr;
    QLabel* FLabel = nullptr;
};

class TMviTransVoltage : public TMviIntEdit {
    Q_OBJECT
public:
    explicit TMviTransVoltage(QWidget* parent = nullptr);
    // The cast is unchecked. It holds because the constructors of this class and of
    // TMviTransCurrent pass a model of this type or one derived from it.
    TMviTransVoltageModel& TransModel() { return static_cast<TMviTransVoltageModel&>(Model()); }
    void SetSectVoltFac(double Volt) { TransModel().SetSectVoltFac(Volt); }
    void SetSectCurrFac(double Clamp, double Coil) { TransModel().SetSectCurrFac(Clamp, Coil); }
    TMobileTrans MobileTrans() { return TransModel().MobileTrans(); }

protected:
    TMviTransVoltage(QWidget* parent, std::unique_ptr<TMviIntEditModel> model);
};

// Adds a label and a combo box for the mode to the right of the edit. Both stay hidden until
// SetIntEditValues places them.
class TMviTransCurrent : public TMviTransVoltage {
    Q_OBJECT
public:
    explicit TMviTransCurrent(QWidget* parent = nullptr);
    ~TMviTransCurrent() override;
    // Unchecked as well; it relies on the constructor creating a TMviTransCurrentModel.
    TMviTransCurrentModel& CurrentModel() { return static_cast<TMviTransCurrentModel&>(Model()); }
    QComboBox* ComboMode() const { return FComboMode; }
    QLabel* LabMode() const { return FLabMode; }
    void SetIntEditValues(const TMviIntEditStyle& Style) override;

protected:
    void SyncFromModel() override;

private:
    QComboBox* FComboMode = nullptr;
    QLabel* FLabMode = nullptr;
};

} // namespace mv
