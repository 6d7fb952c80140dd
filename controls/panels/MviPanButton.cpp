/*
 * Drives one button bound to a device parameter, in two modes chosen by FVal.ID. With ID 0 a click
 * writes to the device, normally the opposite of the last reported state; with another ID it only
 * asks the host for a caption. Answers arrive through SetValueByHdl and SetValue, which refresh
 * state and caption. If a data class is set, the click also starts a timed watch in which SetValue
 * reads again until the expected state is reported or the time is up.
 */
#include "MviPanButton.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MviParaWidgets.h"

#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace mv {

TMviPanButton::TMviPanButton(QWidget* parent) : TMviPanel(parent)
{
    setFrameShape(QFrame::Box);
}

void TMviPanButton::SetMviPanBtnValue(const TMviPanButStyle& Val)
{
    FVal = Val;
    PlaceParaWidget(*this, FVal.Po);
    if (FVal.ID == 0) FCaption = fmt::format(" {}", FVal.CMD.CapHin.Cap);
    else FCaption = fmt::format(" {}={}", FVal.CMD.CapHin.Cap, FVal.Val);
    FVal.CMD.Ident = ParaIniName(FVal.CMD.Ident);
    FVal.Sect = ParaIniName(FVal.Sect);
    setToolTip(QString::fromStdString(GeneHint()));
    CreateItems();
}

void TMviPanButton::CreateItems()
{
    if (FButton) {  // configured again: the children stay
        ShowCaption();
        return;
    }
    FButton = new QToolButton(this);
    FButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FButton->setAutoRaise(true);
    FButton->setEnabled(!Offline);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->addWidget(FButton);
    FButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(QString::fromStdString(FVal.CMD.RC));
    connect(FButton, &QToolButton::clicked, this, [this] { ButtonClick(); });
    ShowCaption();
}

void TMviPanButton::ShowCaption()
{
    if (FButton) FButton->setText(QString::fromStdString(FCaption));
}

std::string TMviPanButton::GetReadCmd()
{
    if (FVal.CMD.RC.empty()) return {};
    return PanelReadLine(Handle, FVal.CMD.RC);
}

// Gives nothing unless Force or ByUser is set. A %d in the write text becomes 1 if ForceSet is set
// or the last state was off, otherwise 0, so a plain click while FState is true sends 0.
std::string TMviPanButton::GeneWriteCmd(bool Force, bool ByUser, bool ForceSet)
{
    if (!Force && !ByUser) return {};
    std::string payload = FVal.CMD.WC;
    if (payload.find("%d") != std::string::npos) payload = MyFormat(payload, (ForceSet || !FState) ? 1 : 0);
    return fmt::format("{};{};{};{}", Handle, 1, payload, PanelReadTail(Force, GetReadCmd()));
}

void TMviPanButton::ButtonClick()
{
    if (FVal.ID != 0) {
        if (OnGetValueByID) SetCaption(OnGetValueByID(this, FVal.Asso));
        ShowCaption();
        return;
    }
    if (!OnReqData) return;
    if (FVal.SysReset) {
        if (!AskYesNo(FVal.CapHin.Cap)) return;
        if (OnSysReset) OnSysReset(this);
        Request(GeneWriteCmd(false, true, false));
        return;
    }
    if (!FVal.CapHin.Cap.empty() && !AskYesNo(FVal.CapHin.Cap)) return;
    const std::string write = GeneWriteCmd(false, true, false);
    Request(write);
    if (FVal.MemCls != mv_Dum) {
        PostMainMessage(FVal.MemCls);
        FWait = Now() + CMviPanBtnWatchSecs;
        FExpect = !FState;
        // The write's read-back and the read below both come back before the watch reads again.
        FPollsOut = (write.find(CParaCrLf) != std::string::npos ? 1 : 0) + (GetReadCmd().empty() ? 0 : 1);
    }
    Request(GetReadCmd());
}

bool TMviPanButton::SetValueByHdl(const std::string& V, uint64_t H, uint64_t)
{
    if (H != Handle) return false;
    FromStat = true;
    SetValue(V);
    return true;
}

void TMviPanButton::SetValue(const std::string& V)
{
    if (FVal.CMD.RC.empty() || V.empty()) return;
    FVal.Val = Trim(V);
    bool b = false;
    // Text that cannot be read as a boolean counts as off.
    FState = ParaTryStrToBool(FVal.Val, b) && b;
    if (FVal.ID != 0) {
        const std::string& cap = FVal.CMD.CapHin.Cap;
        if (cap.find("%s") != std::string::npos) FCaption = MyFormat(cap, FVal.Val);
        else FCaption = MyFormat(" %s=%s", cap, FVal.Val);
    } else {
        SetColours(FGlobal.StyleFontCol, FGlobal.GetColorRedGreen(FState), true);
        // Only the field before the first semicolon picks the caption: "1;20" shows "Stopp" and
        // "0;20" shows "Start". Without a semicolon the whole text is used, and a non-number
        // counts as 0.
        const std::string first = FVal.Val.substr(0, FVal.Val.find(';'));
        FCaption = fmt::format("{}:{}", FVal.CMD.CapHin.Cap, CStartStop[StrToIntDef(first, 0) > 0 ? 1 : 0]);
    }
    ShowCaption();
    update();
    // Example: a click to switch on leaves two reads pending. A first answer of 0 lowers the count
    // to 1 and nothing is sent; a second 0 brings it to 0 and triggers one new read; an answer of
    // 1 equals FExpect and ends the asking. Without the count, each late answer would start a read
    // of its own.
    if (FPollsOut > 0) --FPollsOut;
    if (Now() < FWait && FState != FExpect && FPollsOut == 0) {
        if (Request(GetReadCmd())) ++FPollsOut;
        PostMainMessage(FVal.MemCls);
    }
}

std::string TMviPanButton::GeneHint() const
{
    if (FDevelop) return PanelDevHint("TMviPanButton", FVal.Sect, FVal.CMD.Ident);
    return FVal.CMD.CapHin.Hin;
}

std::string TMviPanButton::GetPrintStr() const
{
    return ParaPrintLine(FVal.CMD.Ident, FCaption, ExcelSepa);
}

void TMviPanButton::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteString(FVal.Sect, FVal.CMD.Ident, Trim(FCaption));
}

void TMviPanButton::ReadFromIni(const TMvIniFile& MI)
{
    // The current caption is the default, so a missing key keeps it, less its outer blanks. Only
    // the caption is loaded; FState and FVal.Val stay as last reported.
    FCaption = KeepCharSet(MI.ReadString(FVal.Sect, FVal.CMD.Ident, Trim(FCaption)), CDefTxtFilter);
    ShowCaption();
}

std::string TMviPanButton::GetValueByID(int32_t I) const
{
    return I == FVal.ID ? FCaption : std::string();
}

} // namespace mv

#include "moc_MviPanButton.cpp"
