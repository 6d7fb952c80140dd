/*
 * Keeps integer settings in models that hold a shown text, an up-down position and a reference
 * value, and mirrors them in Qt widgets. User input enters the model through the text and up-down
 * signals, and the model's Shown() leads back to a redraw. GetWriteCmd builds the command batch
 * and remembers what was written; SetValue later compares the device's answer with it and either
 * takes it over or reports the difference. The ratio variants reuse this cycle, but their number
 * is a step count converted to and from a primary/secondary ratio. SetIntEditValues has to
 * configure a control before it reads or writes.
 */
#include "MviIntEdit.h"

#include "MviParaWidgets.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvQtText.h"
#include "MvUiMisc.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

void TMviIntEditStyle::ConvertMinMax(std::string_view S) { ParaMinMaxFromStr(S, Min, Max); }

// --- integer edit ---

void TMviIntEditModel::SetIntEditValues(const TMviIntEditStyle& Style)
{
    FVal = Style;
    FUpDown.Min = FVal.Min;
    // The upper limit is held to 0..65535, so a Max of 100000 gives 65535. FVal.Max keeps the
    // style's number and is what SetValue passes on for device answers.
    FUpDown.Max = std::clamp(FVal.Max, 0, 65535);
    FUpDown.Inc = FVal.Inc;
    FUpDown.Associated = true;
    FVal.CMD.Ident = ParaIniName(FVal.CMD.Ident);
    FVal.Sect = ParaIniName(FVal.Sect);
    SetPosition(FVal.Val);
}

void TMviIntEditModel::SetText(std::string t)
{
    if (t == FText) return;
    FText = std::move(t);
    Shown();
}

// Typed text wins over the up-down, whose position SetText does not move. With text "12" the
// result is 12; with "abc" and position 7 it is 7.
int32_t TMviIntEditModel::ShownValue() const
{
    int32_t v = 0;
    return TryStrToInt(Trim(FText), v) ? v : FUpDown.Position;
}

void TMviIntEditModel::SetPosition(int32_t v)
{
    // std::clamp is undefined when the lower bound exceeds the upper one, so the upper bound is
    // raised to Min if needed: Min 5 and Max 0 give position 5.
    FUpDown.Position = std::clamp(v, FUpDown.Min, std::max(FUpDown.Min, FUpDown.Max));
    FText = std::to_string(FUpDown.Position);
    Shown();
}

bool TMviIntEditModel::UpDownChanging(int32_t newValue, bool& changedColour) const
{
    const bool allowed = newValue >= FVal.Min && newValue <= FUpDown.Max;
    // The colour is asked for only when the move is allowed and leads away from the reference
    // value; a refused move reports no change.
    changedColour = allowed && newValue != FVal.Val;
    return allowed;
}

std::string TMviIntEditModel::GetWriteCmd(bool Force)
{
    const int32_t v = ShownValue();
    // An unforced write is skipped once the device has answered and the value equals the
    // reference. Before the first answer it goes out even when both are equal.
    if (!Force && FFromStat && FVal.Val == v) return {};
    // SetValue compares the read-back with this number. A forced write expects no read-back, so it
    // leaves an earlier pending value alone.
    if (!Force) FPending = v;
    return WriteLine(Force, FVal.CMD.WC, std::to_string(v));
}

void TMviIntEditModel::SetValue(const std::string& V)
{
    std::string s = V;
    std::string first = s.substr(0, s.find(CSepa));
    int32_t dummy = 0;
    if (!TryStrToInt(Trim(first), dummy)) ReportBadAnswer(FVal.CMD.Ident, V);
    FVal.Val = IntFromStrRange(s, FVal.Min, FVal.Max);
    // On a mismatch the user's text stays while FVal.Val already holds the device's value: 50
    // written and 40 answered leaves 50 shown and Changed() true.
    if (FWritePending && FPending != FVal.Val) {
        ReportNotTaken(FVal.CMD.Ident, std::to_string(FPending), std::to_string(FVal.Val));
    } else {
        FUpDown.Position = std::clamp(FVal.Val, 0, 65535);
        FText = std::to_string(FVal.Val);
    }
    FWritePending = false;
    Shown();
}

void TMviIntEditModel::WriteToIni(TMvIniFile& MI) const { MI.WriteInteger(FVal.Sect, FVal.CMD.Ident, ShownValue()); }

void TMviIntEditModel::ReadFromIni(const TMvIniFile& MI)
{
    // The present value is the default, so an entry that cannot be read leaves the number as it
    // was.
    const int32_t v = MI.ReadInteger(FVal.Sect, FVal.CMD.Ident, ShownValue());
    FUpDown.Position = std::clamp(v, FUpDown.Min, std::max(FUpDown.Min, FUpDown.Max));
    FText = std::to_string(v);
    Shown();
}

std::string TMviIntEditModel::GeneHint() const
{
    if (Develop())
        return fmt::format("{};{};{};{};{}-{}", ClassName(), FVal.Sect, FVal.CMD.Ident, FVal.CMD.RC, FVal.Min, FVal.Max);
    return FVal.CMD.CapHin.Hin;
}

// --- transformer ratio edits ---

std::string TransValueText(double v)
{
    const double r = std::round(v * 10000.0) / 10000.0;  // std::round: halves away from zero
    // Fifteen significant digits hide the binary remainder of the division, and whole numbers
    // print without decimals: 0.12346 gives "0.1235", 1200 gives "1200".
    std::string s = fmt::sprintf("%.15g", r);
    std::replace(s.begin(), s.end(), '.', FGlobal.FS.DecimalSeparator);
    return s;
}

// Inverts what GetWriteCmd sends, where the ratio is primary factor * steps / secondary factor.
// With trVolt and a secondary factor of 100, ratio 12 gives 12 / 400 * 100 = 3 steps.
int32_t TMviTransVoltageModel::StepsOfRatio(const std::string& V, TMobileTrans kind) const
{
    double r = 1;
    if (!TryStrToFloat(Trim(V), r, '.')) {
        r = 1;
        ReportBadAnswer(FVal.CMD.Ident, V);
    }
    const double n = std::nearbyint(r / CMobilePriFac[kind] * FMobileSecFac[kind]);  // halves to even
    // Casting NaN, an infinity or a number beyond int32_t to an integer is undefined, so the first
    // two become 0 and the last is clamped.
    if (!std::isfinite(n)) return 0;
    return static_cast<int32_t>(std::clamp<double>(n, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

void TMviTransVoltageModel::SetValue(const std::string& V)
{
    FVal.Val = StepsOfRatio(V, GetMobileTrans());
    // Steps are compared, not ratios, so a ratio the device has rounded still counts as taken when
    // it leads to the same step.
    if (FWritePending && FPending != FVal.Val)
        ReportNotTaken(FVal.CMD.Ident, std::to_string(FPending), std::to_string(FVal.Val));
    else
        SetPosition(FVal.Val);
    FWritePending = false;
    Shown();
}

std::string TMviTransVoltageModel::GetWriteCmd(bool Force)
{
    const int32_t pos = ShownValue();
    if (!Force && FFromStat && pos == FVal.Val) return {};
    const TMobileTrans kind = GetMobileTrans();
    // This batch is not built by WriteLine, so the pending state that SetValue checks has to be
    // set here.
    if (!Force) {
        FWritePending = true;
        FPending = pos;
    }
    // Both write lines carry sub-index 1, whose answers SetValueByHdl drops; the read line behind
    // them brings the value. Position 3 with a secondary factor of 100 writes 100 and 400 * 3 =
    // 1200.
    return fmt::format("{};{};{}{}{}{};{};{}{}{}", Handle, 1, "mvisec 1..4=", TransValueText(FMobileSecFac[kind]),
                       CParaCrLf, Handle, 1, "mvipri 1..4=", TransValueText(CMobilePriFac[kind] * pos),
                       ReadBack(Force));
}

void TMviTransCurrentModel::SetIntEditValues(const TMviIntEditStyle& Style)
{
    TMviTransVoltageModel::SetIntEditValues(Style);
    for (std::string_view s : CModeItems) FModeItems.emplace_back(s);
    FModeIndex = 0;
    Shown();
}

// The cases follow the order of CModeItems. An index of -1, no selection, falls through to trVolt.
TMobileTrans TMviTransCurrentModel::GetMobileTrans() const
{
    switch (FModeIndex) {
    case 0: return trClamp;
    case 1: return trCoil;
    default: return trVolt;
    }
}

void TMviTransCurrentModel::SetModeIndex(int32_t i)
{
    // An index outside the list becomes -1. The list is empty until SetIntEditValues has run, so
    // before that any index ends as -1.
    const int32_t v = (i >= 0 && i < static_cast<int32_t>(FModeItems.size())) ? i : -1;
    if (v == FModeIndex) return;
    FModeIndex = v;
    Shown();
}

// The answer holds the ratio and the transformer kind, split at a line break. If either differs
// from the pending write, text and mode selection stay as the user left them and only the
// reference values move on.
void TMviTransCurrentModel::SetValue(const std::string& V)
{
    std::string s = V;
    const std::string r = ExtractToCrLf(s);
    // The device counts the kinds from 1, the combo box from 0, so 2 becomes index 1. Unreadable
    // text counts as 1, and other numbers are held to the two indexes.
    FComboIdx = std::clamp(StrToIntDef(Trim(s), 1) - 1, 0, 1);
    const bool pending = FWritePending;
    FWritePending = false;
    if (!pending) FModeIndex = FComboIdx;
    // The device's kind decides the factors, not the selected one. With a secondary factor of 100,
    // ratio 12 means 120 steps for the clamp but 1.2, rounded to 1, for the coil.
    const TMobileTrans kind = FComboIdx == 0 ? trClamp : trCoil;
    FVal.Val = StepsOfRatio(r, kind);
    if (pending && (FPending != FVal.Val || FPendingMode != FComboIdx)) {
        ReportNotTaken(FVal.CMD.Ident, std::to_string(FPending), std::to_string(FVal.Val));
    } else {
        FModeIndex = FComboIdx;
        SetPosition(FVal.Val);
    }
    Shown();
}

std::string TMviTransCurrentModel::GetWriteCmd(bool Force)
{
    const int32_t pos = ShownValue();
    // A changed mode alone is enough for a write, since it changes the factors as well.
    if (!Force && FFromStat && pos == FVal.Val && FModeIndex == FComboIdx) return {};
    // The setting that takes the kind is the first name in the read command; without a separator
    // the whole command is the name.
    const std::string name = FVal.CMD.RC.substr(0, FVal.CMD.RC.find(CComma));
    const TMobileTrans kind = GetMobileTrans();
    if (!Force) {
        // The reference follows the device's read-back, not the write.
        FWritePending = true;
        FPending = pos;
        FPendingMode = FModeIndex;
    }
    return fmt::format("{};{};mvisec 5..8={}{}{};{};mvipri 5..8={}{}{};{};{}={}{}{}", Handle, 1,
                       TransValueText(FMobileSecFac[kind]), CParaCrLf, Handle, 1,
                       TransValueText(CMobilePriFac[kind] * pos), CParaCrLf, Handle, 1, name,
                       static_cast<int>(kind), CParaCrLf, ReadBack(Force));
}

// --- widgets ---

TMviIntEdit::TMviIntEdit(QWidget* parent) : TMviIntEdit(parent, std::make_unique<TMviIntEditModel>()) {}

TMviIntEdit::TMviIntEdit(QWidget* parent, std::unique_ptr<TMviIntEditModel> model)
    : TMviParaWidget<QLineEdit>(parent), FModel(std::move(model))
{
    FLabel = new QLabel(parent);
    FUpDown = new TMvUpDown(parent);
    FUpDown->hide();
    BindPara(*FModel);
    FUpDown->OnChanging = [this](int32_t v) {
        bool colour = false;
        const bool ok = FModel->UpDownChanging(v, colour);
        // The colour is set before SetPosition, whose Shown() then redraws with the new number; a
        // refused move changes no model state.
        ShowParaChanged(*this, colour);
        if (ok) FModel->SetPosition(v);
        return ok;
    };
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Text that SyncFromModel sets comes from the model already and must not be passed back to
        // it.
        if (!FSyncing) FModel->SetText(FromQ(t));
    });
    setText(QStringLiteral("0"));
}

TMviIntEdit::~TMviIntEdit()
{
    // The companions are freed with the edit, wherever they stand.
    delete FLabel;
    delete FUpDown;
}

void TMviIntEdit::SetIntEditValues(const TMviIntEditStyle& Style)
{
    // The edit gets its place first, because the label is placed relative to it.
    PlaceParaWidget(*this, Style.Po);
    // 32767 is QLineEdit's own default limit, used when the style gives no length.
    setMaxLength(Style.Len > 0 ? Style.Len : 32767);
    if (parentWidget()) {
        FUpDown->setParent(parentWidget());
        FUpDown->SetAssociate(this);
    }
    if (FLabel->parentWidget() != parentWidget()) FLabel->setParent(parentWidget());
    FLabel->setText(ToQ(Style.CMD.CapHin.Cap));
    FLabel->setBuddy(this);
    PlaceParaLabel(*FLabel, *this, Style.LPos);
    // Qt hides a widget when its parent is set, so the label has to be shown again.
    FLabel->show();
    // The model comes last, so that its Shown() finds the companions set up.
    FModel->SetIntEditValues(Style);
}

void TMviIntEdit::SyncFromModel()
{
    FSyncing = true;
    const TMviUpDownState& u = FModel->UpDown();
    FUpDown->SetMin(u.Min);
    FUpDown->SetMax(u.Max);
    FUpDown->SetIncrement(u.Inc);
    const QString t = ToQ(FModel->Text());
    // setText moves the cursor to the end and clears the undo history, so an equal text is left
    // alone while the user types.
    if (text() != t) setText(t);
    setToolTip(ToQ(FModel->GeneHint()));
    ShowParaChanged(*this, FModel->ShownValue() != FModel->Style().Val);
    FSyncing = false;
}

TMviTransVoltage::TMviTransVoltage(QWidget* parent) : TMviTransVoltage(parent, std::make_unique<TMviTransVoltageModel>())
{
}

TMviTransVoltage::TMviTransVoltage(QWidget* parent, std::unique_ptr<TMviIntEditModel> model)
    : TMviIntEdit(parent, std::move(model))
{
}

TMviTransCurrent::TMviTransCurrent(QWidget* parent)
    : TMviTransVoltage(parent, std::make_unique<TMviTransCurrentModel>())
{
    FLabMode = new QLabel(QStringLiteral("Auswahl:"), parent);
    FComboMode = new QComboBox(parent);
    FComboMode->setEditable(false);
    FLabMode->setBuddy(FComboMode);
    FLabMode->hide();
    FComboMode->hide();
    connect(FComboMode, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Filling the list and setting the index in SyncFromModel also emit this signal; only the
        // user's choice may reach the model.
        if (FSyncing) return;
        CurrentModel().SetModeIndex(i);
    });
}

TMviTransCurrent::~TMviTransCurrent()
{
    delete FComboMode;
    delete FLabMode;
}

void TMviTransCurrent::SetIntEditValues(const TMviIntEditStyle& Style)
{
    TMviTransVoltage::SetIntEditValues(Style);
    QWidget* p = parentWidget();
    // Uses the geometry the base call has just set: x 10, width 80 and an up-down 16 wide put the
    // label and combo box at 122.
    const int left = x() + width() + 2 * UpDownCtl()->width();
    FLabMode->setParent(p);
    FLabMode->adjustSize();
    FLabMode->move(left, Label()->y());
    FLabMode->show();
    FComboMode->setParent(p);
    FComboMode->setGeometry(left, y(), static_cast<int>(1.8 * width()), height());
    FComboMode->show();
    if (auto* box = qobject_cast<QGroupBox*>(p)) {
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, ToQColor(clInfoBk));
        box->setPalette(pal);
    }
    SyncFromModel();
}

void TMviTransCurrent::SyncFromModel()
{
    TMviTransVoltage::SyncFromModel();
    // The box is null until the constructor has made it, and a redraw may come earlier.
    if (!FComboMode) return;
    // The base call has cleared the flag again. Without it, clear() and addItem() would emit index
    // changes that overwrite the model's mode.
    FSyncing = true;
    const auto& items = CurrentModel().ModeItems();
    if (FComboMode->count() != static_cast<int>(items.size())) {
        FComboMode->clear();
        for (const std::string& s : items) FComboMode->addItem(ToQ(s));
    }
    FComboMode->setCurrentIndex(CurrentModel().ModeIndex());
    ShowParaChanged(*FComboMode, CurrentModel().ModeChanged());
    FSyncing = false;
}

} // namespace mv

#include "moc_MviIntEdit.cpp"
