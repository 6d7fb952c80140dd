/*
 * Keeps a text setting in a model and shows it through an input mask. Typed text reaches the model
 * as the mask renders it, and the model turns it into a command with blanks optionally replaced.
 * The device's answer comes back through SetValue, which takes it over or reports a mismatch, and
 * a redraw follows. FSyncing separates these two directions in the widget.
 */
#include "MviMaskEdit.h"

#include "MviParaWidgets.h"
#include "MvEnumWords.h"
#include "MvIniFile.h"
#include "MvQtText.h"
#include "MvStrLists.h"

#include <QLabel>

#include <fmt/format.h>

namespace mv {

void TMviMaskEditModel::SetEditValues(const TMviMaskEditStyle& Style)
{
    FVal = Style;
    FText = Trim(FVal.Val);
    FVal.CMD.Ident = ParaIniName(FVal.CMD.Ident);
    FVal.Sect = ParaIniName(FVal.Sect);
    Shown();
}

void TMviMaskEditModel::SetText(std::string t)
{
    if (t == FText) return;
    FText = std::move(t);
    Shown();
}

std::string TMviMaskEditModel::WriteValue() const
{
    const std::string t = Trim(FText);
    if (FVal.Literal == 0) return t;
    // The fill character is one UTF-16 unit and is converted once to the encoding of the text.
    // With '_' the text " a b " becomes "a_b", as the outer blanks are trimmed first.
    const std::string fill = FromQ(QString(QChar(FVal.Literal)));
    std::string out;
    for (char c : t) {
        if (c == ' ') out += fill;
        else out += c;
    }
    return out;
}

std::string TMviMaskEditModel::GetWriteCmd(bool Force)
{
    const std::string v = WriteValue();
    if (!Force && FFromStat && FVal.Val == v) return {};
    // The check comes before the pending state is touched, so a refused value sends nothing and
    // waits for no read-back.
    if (!CheckLineSafe(FVal.CMD.Ident, v)) return {};
    if (!Force) FPending = v;
    return WriteLine(Force, FVal.CMD.WC, v);
}

void TMviMaskEditModel::SetValue(const std::string& V)
{
    const std::string t = Trim(V);
    if (!ParaTextIsLineSafe(t)) ReportBadAnswer(FVal.CMD.Ident, V);
    FVal.Val = t;
    // FPending holds the text with its blanks already replaced, the form in which the device got
    // it. On a mismatch this form is shown again.
    if (FWritePending && FPending != t) {
        ReportNotTaken(FVal.CMD.Ident, FPending, t);
        FText = FPending;
    } else {
        FText = t;
    }
    FWritePending = false;
    Shown();
}

void TMviMaskEditModel::WriteToIni(TMvIniFile& MI) const { MI.WriteString(FVal.Sect, FVal.CMD.Ident, FText); }

void TMviMaskEditModel::ReadFromIni(const TMvIniFile& MI)
{
    // The filter keeps only characters of the single-byte code page, so the text passes it unchanged.
    const std::string s = Trim(KeepCharSet(MI.ReadString(FVal.Sect, FVal.CMD.Ident, FText), CDefTxtFilter));
    // A stored text that differs only in case counts as equal and leaves the edit as it is.
    if (!AnsiSameText(s, FText)) SetText(s);
}

std::string TMviMaskEditModel::GeneHint() const
{
    return Develop() ? fmt::format("{};{};{}", ClassName(), FVal.Sect, FVal.CMD.Ident) : FVal.CMD.CapHin.Hin;
}

// Ignores case, unlike GetWriteCmd, which compares exactly.
bool TMviMaskEditModel::Changed() const { return !AnsiSameText(Trim(FText), FVal.Val); }

// --- widget ---

TMviMaskEdit::TMviMaskEdit(QWidget* parent) : TMviParaWidget<QLineEdit>(parent)
{
    FMskLab = new QLabel(parent);
    BindPara(FModel);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FSyncing) FModel.SetText(FromQ(MaskedEditText(*this, FMask)));
    });
}

TMviMaskEdit::~TMviMaskEdit()
{
    // A label that has a parent is deleted by that parent; only one without a parent is freed
    // here.
    if (FMskLab && !FMskLab->parent()) delete FMskLab;
}

void TMviMaskEdit::SetEditValues(const TMviMaskEditStyle& Style)
{
    PlaceParaWidget(*this, Style.Po);
    FMask = ConvertEditMask(Style.Mask);
    // Setting a mask can change the edit's text. The flag keeps that signal from overwriting the
    // model's text.
    FSyncing = true;
    setInputMask(FMask.InputMask);
    FSyncing = false;
    setMaxLength(Style.Len > 0 ? Style.Len : 32767);
    if (FMskLab->parentWidget() != parentWidget()) FMskLab->setParent(parentWidget());
    FMskLab->setText(ToQ(Style.CMD.CapHin.Cap));
    FMskLab->setBuddy(this);
    PlaceParaLabel(*FMskLab, *this, Style.LPos);
    FMskLab->show();
    FModel.SetEditValues(Style);
}

void TMviMaskEdit::SyncFromModel()
{
    // SetText below calls Shown() and so can lead back here; the flag ends that second round.
    if (FSyncing) return;
    FSyncing = true;
    // Both sides are compared as the mask renders them, so typing that is already in the model
    // does not reset the cursor.
    if (FromQ(MaskedEditText(*this, FMask)) != FModel.Text()) {
        setText(ToQ(FModel.Text()));
        // The model holds the text as the mask shows it.
        FModel.SetText(FromQ(MaskedEditText(*this, FMask)));
    }
    setToolTip(ToQ(FModel.GeneHint()));
    // The change colour goes on the label, not on the edit.
    ShowParaChanged(*FMskLab, FModel.Changed());
    FSyncing = false;
}

} // namespace mv

#include "moc_MviMaskEdit.cpp"
