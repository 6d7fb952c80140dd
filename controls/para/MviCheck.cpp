/*
 * Keeps the shown state of an on/off parameter apart from the last value known for the device, and
 * couples both to a check box. A click reaches the model through SetChecked, GetWriteCmd turns the
 * state into a write line, and the answer comes back through SetValue, which compares it with what
 * was sent. SyncFromModel copies the model back into the widget.
 */
#include "MviCheck.h"

#include "MviParaWidgets.h"
#include "MvIniFile.h"
#include "MvQtText.h"
#include "MvServiceSocket.h"

#include <fmt/format.h>

namespace mv {

void TMviCheckModel::SetCheckValues(const TMviCheckStyle& Style)
{
    FVal = Style;
    FChecked = FVal.Val;
    FVal.CMD.Ident = ParaIniName(FVal.CMD.Ident);
    FVal.Sect = ParaIniName(FVal.Sect);
    Shown();
}

void TMviCheckModel::SetChecked(bool v)
{
    if (v == FChecked) return;
    FChecked = v;
    Shown();
}

std::string TMviCheckModel::GetReadCmd() const { return ParaCmdLine(Handle, 0, FVal.CMD.RC); }

std::string TMviCheckModel::GetWriteCmd(bool Force)
{
    // Skipped only once FFromStat is set and the shown state equals the known value; until then
    // even an unchanged state is sent.
    if (!Force && FFromStat && FChecked == FVal.Val) return {};
    if (!Force) FPending = FChecked;
    return WriteLine(Force, FVal.CMD.WC, FChecked ? "1" : "0");
}

void TMviCheckModel::SetValue(const std::string& V)
{
    bool b = false;
    if (!ParaTryStrToBool(V, b)) ReportBadAnswer(FVal.CMD.Ident, V);
    FVal.Val = b;
    // Example: "1" was sent and "0" comes back. FVal.Val becomes false and FChecked stays true, so
    // Changed() holds and the next unforced write is not skipped.
    if (FWritePending && FPending != b) {
        ReportNotTaken(FVal.CMD.Ident, COffOn[FPending], COffOn[b]);
        FChecked = FPending;  // stays shown as changed and is written again
    } else {
        FChecked = b;
    }
    FWritePending = false;
    Shown();
}

std::string TMviCheckModel::GetValueByID(int32_t I) const { return I == FVal.ID ? FVal.CMD.CapHin.Cap : std::string(); }

void TMviCheckModel::WriteToIni(TMvIniFile& MI) const { MI.WriteBool(FVal.Sect, FVal.CMD.Ident, FChecked); }

void TMviCheckModel::ReadFromIni(const TMvIniFile& MI)
{
    // A missing key keeps the current state. FVal.Val is not touched, so a loaded difference
    // counts as a change.
    SetChecked(MI.ReadBool(FVal.Sect, FVal.CMD.Ident, FChecked));
}

std::string TMviCheckModel::PrintStr() const
{
    return ParaPrintLine(FVal.CMD.Ident, COffOn[FChecked], ExcelSepa);
}

std::string TMviCheckModel::GeneHint() const
{
    return Develop() ? fmt::format("{};{};{}", ClassName(), FVal.Sect, FVal.CMD.Ident) : FVal.CMD.CapHin.Hin;
}

// --- widget ---

TMviCheck::TMviCheck(QWidget* parent) : TMviParaWidget<QCheckBox>(parent)
{
    BindPara(FModel);
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (!FSyncing) FModel.SetChecked(on);
    });
}

void TMviCheck::SetCheckValues(const TMviCheckStyle& Style)
{
    FModel.SetCheckValues(Style);
    PlaceParaWidget(*this, Style.Po);
    setText(ToQ(Style.CMD.CapHin.Cap));
    SyncFromModel();
}

void TMviCheck::SyncFromModel()
{
    FSyncing = true;
    setChecked(FModel.Checked());
    setToolTip(ToQ(FModel.GeneHint()));
    FSyncing = false;
}

} // namespace mv

#include "moc_MviCheck.cpp"
