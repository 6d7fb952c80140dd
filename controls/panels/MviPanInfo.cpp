/*
 * Runs two small setting controls on one scheme: the shown state, a caption or an item index,
 * stands beside a reference in FVal.Val. A device answer reaches SetValueByHdl, which sets
 * FromStat and renews both, while a click or an ini file changes only the shown state. Ini entries
 * and print lines are built from the shown state. An unforced write is left out once FromStat is
 * set and the two are equal. The style has to be set before use, since it supplies the command
 * texts, section and ident.
 */
#include "MviPanInfo.h"

#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MviParaWidgets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <fmt/format.h>

namespace mv {

TMviPanInfo::TMviPanInfo(QWidget* parent) : TMviPanel(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
}

void TMviPanInfo::SetMviPanInfoValue(const TMviPanelStyle& Val, int, int)
{
    FVal = Val;
    PlaceParaWidget(*this, FVal.Po);
    SetCaption(FVal.CMD.CapHin.Cap + FVal.Val);
    FVal.CMD.Ident = ParaIniName(FVal.CMD.Ident);
    FVal.Sect = ParaIniName(FVal.Sect);
    CreateItems();
    // Comes last because the develop hint is built from the section and ident as converted above.
    setToolTip(QString::fromStdString(GeneHint()));
}

std::string TMviPanInfo::GetWriteCmd(bool Force)
{
    // Before the first device answer FromStat is false, so the write goes out even if the values
    // agree.
    if (!Force && FromStat && FVal.Val == FCaption) return {};
    if (FVal.CMD.WC.empty()) return {};
    // Takes the part before the first "=": "5=on" gives "5". Without "=" find returns npos and the
    // whole caption is used.
    const std::string value = FCaption.substr(0, FCaption.find('='));
    return fmt::format("{};{};{}{}{}", Handle, 1, FVal.CMD.WC, value, PanelReadTail(Force, GetReadCmd()));
}

bool TMviPanInfo::SetValueByHdl(const std::string& V, uint64_t H, uint64_t)
{
    if (H != Handle) return false;
    FromStat = true;
    FVal.Val = Trim(V);
    SetCaption(FVal.CMD.CapHin.Cap + FVal.Val);
    return true;
}

std::string TMviPanInfo::GeneHint() const
{
    if (FDevelop) return PanelDevHint("TMviPanInfo", FVal.Sect, FVal.CMD.Ident);
    return FVal.CMD.CapHin.Hin;
}

std::string TMviPanInfo::GetPrintStr() const
{
    return ParaPrintLine(FVal.CMD.Ident, FCaption, ExcelSepa);
}

void TMviPanInfo::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteString(FVal.Sect, FVal.CMD.Ident, FCaption);
}

void TMviPanInfo::ReadFromIni(const TMvIniFile& MI)
{
    // The current caption is the default, so a missing key changes nothing. FVal.Val is left
    // alone, as the file says nothing about the device's state.
    const std::string s = KeepCharSet(MI.ReadString(FVal.Sect, FVal.CMD.Ident, FCaption), CDefTxtFilter);
    if (!TMvIniFile::SameText(s, FCaption)) SetCaption(s);
}

// --- radio group

TMviRadioGroup::TMviRadioGroup(QWidget* parent) : QGroupBox(parent), Handle(NewParaHandle())
{
    FButtons = new QButtonGroup(this);
    // idClicked comes from user clicks only, not from setChecked, so SetItemIndex does not run
    // this and SetValueByHdl has to call ShowChanged itself.
    connect(FButtons, &QButtonGroup::idClicked, this, [this](int id) {
        FItemIndex = id;
        ShowChanged();
    });
    // RebuildButtons casts layout() to QGridLayout without a test, so the layout must be of this
    // type.
    new QGridLayout(this);
}

void TMviRadioGroup::SetRadioValues(const TMviRadioStyle& Val)
{
    FVal = Val;
    PlaceParaWidget(*this, FVal.Po);
    setTitle(QString::fromStdString(FVal.CMD.CapHin.Cap));
    if (FVal.Col < 1) FVal.Col = 1;
    if (!FVal.TxtItm.empty())
        for (auto& s : SplitPanelText(FVal.TxtItm, ";")) FItems.push_back(std::move(s));
    // The buttons must exist before SetItemIndex checks one. While a device list is still to be
    // loaded, FItems is empty and the selection becomes -1, but FVal.Val keeps the reference.
    RebuildButtons();
    SetItemIndex(FVal.Val);
    FVal.CMD.Ident = ParaIniName(FVal.CMD.Ident);
    FVal.Sect = ParaIniName(FVal.Sect);
    setToolTip(QString::fromStdString(GeneHint()));
}

void TMviRadioGroup::RebuildButtons()
{
    // buttons() returns a copy of the list, so removing a button does not disturb the loop.
    for (auto* b : FButtons->buttons()) {
        FButtons->removeButton(b);
        delete b;
    }
    auto* grid = static_cast<QGridLayout*>(layout());
    const int cols = std::max(1, FVal.Col);
    // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows. Item 3 then lands in row 0 of
    // column 1, item 4 in row 1.
    const int rows = (static_cast<int>(FItems.size()) + cols - 1) / cols;
    for (size_t i = 0; i < FItems.size(); ++i) {
        auto* r = new QRadioButton(QString::fromStdString(FItems[i]), this);
        // The button ID is the item index; the click handler and SetItemIndex rely on that.
        FButtons->addButton(r, static_cast<int>(i));
        // filled column by column, as the class library's radio group does
        grid->addWidget(r, static_cast<int>(i) % std::max(1, rows), static_cast<int>(i) / std::max(1, rows));
    }
    // Keeps the selection across a new list by its index, not its text; an index beyond a shorter
    // list becomes -1.
    SetItemIndex(FItemIndex < static_cast<int32_t>(FItems.size()) ? FItemIndex : -1);
}

void TMviRadioGroup::SetItemIndex(int32_t i)
{
    if (i < 0 || i >= static_cast<int32_t>(FItems.size())) i = -1;
    FItemIndex = i;
    // An exclusive group does not let its checked button be unchecked, so without this switch
    // index -1 could not clear the display.
    FButtons->setExclusive(false);
    for (auto* b : FButtons->buttons()) b->setChecked(FButtons->id(b) == i);
    FButtons->setExclusive(true);
}

std::string TMviRadioGroup::GetReadCmd() const
{
    const std::string value = PanelReadLine(Handle, FVal.CMD.RC);
    if (FVal.LstCmd.empty()) return value;
    // The list is requested before the value, because SetValue looks the value up in FItems.
    return DevCmdLine(Handle, 1, FVal.LstCmd) + std::string(CParaCrLf) + value;
}

std::string TMviRadioGroup::GetWriteCmd(bool Force)
{
    if (!Force && FromStat && FVal.Val == FItemIndex) return {};
    std::string line;
    if (FVal.SelTyp != 0) line = fmt::format("{};{};{}{}", Handle, 1, FVal.CMD.WC, FItemIndex);
    else line = fmt::format("{};{};{}{}", Handle, 1, FVal.CMD.WC, title().toStdString());
    return line + PanelReadTail(Force, GetReadCmd());
}

bool TMviRadioGroup::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    // A new item list replaces the old one but is no value: FromStat and the reference stay as
    // they are.
    if (S == 1) {
        FItems = SplitPanelText(V, ";");
        RebuildButtons();
        return true;
    }
    FromStat = true;
    SetValue(V);
    ShowChanged();
    return true;
}

void TMviRadioGroup::SetValue(const std::string& Vin)
{
    const std::string V = Trim(Vin);
    switch (FVal.SelTyp) {
    case 0: {
        // Compares only the text after the first colon: "3:Off" looks for "Off". The first match
        // wins, and no match clears the selection.
        const size_t colon = V.find(':');
        const std::string rest = colon == std::string::npos ? std::string() : V.substr(colon + 1);
        int32_t found = -1;
        for (size_t i = 0; i < FItems.size() && found < 0; ++i)
            if (TMvIniFile::SameText(FItems[i], rest)) found = static_cast<int32_t>(i);
        SetItemIndex(found);
        break;
    }
    case 1:
        SetItemIndex(StrToIntDef(V, 0));
        break;
    case 2: {
        TStringList list;
        for (const auto& s : FItems) list.Add(s);
        // The number stands before the colon: "12:abc" searches for 12. Text that is no number
        // counts as 0.
        SetItemIndex(SelItmByNumber(list, StrToIntDef(V.substr(0, V.find(':')), 0)));
        break;
    }
    default:
        break;
    }
    // Takes the index after the range check, so an answer that fits no item leaves both at -1 and
    // shows no change.
    FVal.Val = FItemIndex;
}

void TMviRadioGroup::ShowChanged()
{
    SetParaTextColour(*this, FGlobal.GetColorChange(FVal.Val != FItemIndex));
}

std::string TMviRadioGroup::GetValueByID(int32_t I) const
{
    return I == FVal.ID ? title().toStdString() : std::string();
}

void TMviRadioGroup::WriteToIni(TMvIniFile& IFil) const
{
    IFil.WriteInteger(FVal.Sect, FVal.CMD.Ident, FItemIndex);
}

void TMviRadioGroup::ReadFromIni(const TMvIniFile& IFil)
{
    const int32_t i = IFil.ReadInteger(FVal.Sect, FVal.CMD.Ident, FItemIndex);
    if (i != FItemIndex) SetItemIndex(i);
}

std::string TMviRadioGroup::GetPrintStr() const
{
    // SetItemIndex keeps the index at -1 or within FItems; -1 prints an empty value.
    const std::string v = FItemIndex >= 0 ? FItems[static_cast<size_t>(FItemIndex)] : std::string();
    return ParaPrintLine(FVal.CMD.Ident, v, ExcelSepa);
}

std::string TMviRadioGroup::GeneHint() const
{
    if (FDevelop) return PanelDevHint("TMviRadioGroup", FVal.Sect, FVal.CMD.Ident);
    return FVal.CMD.CapHin.Hin;
}

void TMviRadioGroup::SetDevelop(bool V)
{
    if (V == FDevelop) return;
    FDevelop = V;
    setToolTip(QString::fromStdString(GeneHint()));
}

void TMviRadioGroup::Error(std::string_view AErr, const std::vector<std::string>& Args) const
{
    if (OnError) OnError(this, "TMviRadioGroup", std::string(AErr), Args, clBtnText);
}

} // namespace mv

#include "moc_MviPanInfo.cpp"
