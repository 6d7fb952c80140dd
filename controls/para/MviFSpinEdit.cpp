#include "MviFSpinEdit.h"

#include "MviParaWidgets.h"
#include "MvEnumWords.h"
#include "MvIniFile.h"
#include "MvStrLists.h"
#include "MvQtText.h"

#include <QLabel>

#include <fmt/format.h>

#include <algorithm>

namespace mv {

void TMviFloatEditStyle::ConvertMinMax(std::string_view S) { ParaMinMaxFromStr(S, Min, Max); }

void TMviFSpinEditModel::SetFloatEditValues(const TMviFloatEditStyle& Style)
{
    FVal = Style;
    FUpDown.Visible = static_cast<int64_t>(FVal.Max) - FVal.Min > 10;
    FUpDown.Associated = FUpDown.Visible;
    if (FUpDown.Visible) {
        FUpDown.Min = FVal.Min;
        FUpDown.Max = FVal.Max;
        FUpDown.Inc = FVal.Inc;
    }
    FText = FVal.Val;
    FVal.Ident = ParaIniName(FVal.Ident);
    FVal.Section = ParaIniName(FVal.Section);
    Shown();
}

void TMviFSpinEditModel::SetLimits(int32_t Min, int32_t Max, int32_t Inc, int32_t /*Pos*/)
{
    FUpDown.Associated = true;
    FUpDown.Min = Min;
    FUpDown.Max = Max;
    FUpDown.Inc = Inc;
    SetPosition(Min);
}

void TMviFSpinEditModel::SetText(std::string t)
{
    if (t == FText) return;
    FText = std::move(t);
    Shown();
}

void TMviFSpinEditModel::SetPosition(int32_t V)
{
    FUpDown.Position = std::clamp(V, FUpDown.Min, std::max(FUpDown.Min, FUpDown.Max));
    if (FUpDown.Associated) FText = std::to_string(FUpDown.Position);
    Shown();
}

void TMviFSpinEditModel::SetValInt(int32_t V)
{
    FVal.Val = std::to_string(V);
    SetPosition(V);
}

void TMviFSpinEditModel::SetIndLst(int32_t N)
{
    FIndLst = N;
    if (N >= 0 && N < ItemsInStr(FValLst)) SetText(ExtractSubStr(FValLst, N, CSepa));
}

bool TMviFSpinEditModel::ValueFits(const std::string& pasText) const
{
    double d = 0;
    if (TryStrToFloat(pasText, d, '.')) return true;
    // Entries of the value list and what the device itself gave are texts of this setting too.
    if (SameTextAZ(FText, FVal.Val)) return true;
    std::string lst = FValLst;
    while (!lst.empty())
        if (SameTextAZ(ExtractToChar(lst, CSepa), FText)) return true;
    return false;
}

std::string TMviFSpinEditModel::GetWriteCmd(bool Force)
{
    if (!Force && FFromStat && SameTextAZ(FVal.Val, FText)) return {};
    const std::string v = WinFltToPasFlt(FText);
    if (!CheckLineSafe(FVal.Ident, v)) return {};
    if (!ValueFits(v)) {
        Error("Der Wert %s von %s ist keine Zahl und wird nicht geschrieben", {FText, FVal.Ident});
        return {};
    }
    if (!Force) FPending = FText;
    return WriteLine(Force, FVal.WC, v);
}

void TMviFSpinEditModel::SetValue(const std::string& V)
{
    if (!ParaTextIsLineSafe(V)) ReportBadAnswer(FVal.Ident, V);
    FVal.Val = V;
    if (FWritePending && !EqualNumValues(FPending, V) && !SameTextAZ(FPending, V)) {
        ReportNotTaken(FVal.Ident, FPending, V);
        FText = FPending;
    } else {
        FText = V;
    }
    FWritePending = false;
    Shown();
}

void TMviFSpinEditModel::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteString(FVal.Section, FVal.Ident, WinFltToPasFlt(FText));
}

void TMviFSpinEditModel::ReadFromIni(const TMvIniFile& MI)
{
    if (FVal.Ident.empty()) return;
    SetText(MI.ReadString(FVal.Section, FVal.Ident, FText));
}

std::string TMviFSpinEditModel::PrintStr() const
{
    return ParaPrintLine(FVal.Ident, std::to_string(FUpDown.Position), ExcelSepa);
}

std::string TMviFSpinEditModel::GeneHint() const
{
    if (Develop())
        return fmt::format("{};{};{};{};{}-{}", ClassName(), FVal.Section, FVal.Ident, FVal.RC, FVal.Min, FVal.Max);
    return fmt::format("{} {}-{}", FVal.RC, FVal.Min, FVal.Max);
}

bool TMviFSpinEditModel::Changed() const { return !SameTextAZ(FVal.Val, FText); }

// --- widget ---

TMviFSpinEdit::TMviFSpinEdit(QWidget* parent) : TMviParaWidget<QLineEdit>(parent)
{
    FLabel = new QLabel(parent);
    FupDown = new TMvUpDown(parent);
    FupDown->hide();
    BindPara(FModel);
    FupDown->OnChanging = [this](int32_t v) {
        FModel.SetPosition(v);
        return true;
    };
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!FSyncing) FModel.SetText(FromQ(t));
    });
    SyncFromModel();
}

TMviFSpinEdit::~TMviFSpinEdit()
{
    if (FLabel && !FLabel->parent()) delete FLabel;
    if (FupDown && !FupDown->parent()) delete FupDown;
}

void TMviFSpinEdit::SetFloatEditValues(const TMviFloatEditStyle& Style)
{
    PlaceParaWidget(*this, Style.Po);
    setMaxLength(Style.Len > 0 ? Style.Len : 32767);
    if (FLabel->parentWidget() != parentWidget()) FLabel->setParent(parentWidget());
    FLabel->setText(ToQ(Style.CapHin.Cap));
    FLabel->setBuddy(this);
    PlaceParaLabel(*FLabel, *this, Style.LPos);
    FLabel->show();
    FModel.SetFloatEditValues(Style);
}

void TMviFSpinEdit::SetLimits(int32_t Min, int32_t Max, int32_t Inc, int32_t Pos)
{
    FModel.SetLimits(Min, Max, Inc, Pos);
}

void TMviFSpinEdit::SyncUpDown()
{
    const TMviUpDownState& u = FModel.UpDown();
    FupDown->SetMin(u.Min);
    FupDown->SetMax(u.Max);
    FupDown->SetIncrement(u.Inc);
    if (u.Associated && FupDown->Associate() != this && parentWidget()) FupDown->SetAssociate(this);
    FupDown->setVisible(u.Visible && u.Associated && parentWidget());
}

void TMviFSpinEdit::SyncFromModel()
{
    FSyncing = true;
    SyncUpDown();
    const QString t = ToQ(FModel.Text());
    if (text() != t) setText(t);
    setToolTip(ToQ(FModel.GeneHint()));
    ShowParaChanged(*this, FModel.Changed());
    FSyncing = false;
}

} // namespace mv

#include "moc_MviFSpinEdit.cpp"
