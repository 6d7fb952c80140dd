/*
 * Shows one wiring diagram picture and lets the user step its number and, where the style names a
 * wiring parameter, choose three or four conductors. SetPictureValues has to come first: it stores
 * the style, builds the controls and loads the first picture. Number, wiring and language together
 * select the file that LoadNewPicture shows. FVal keeps the reference values and the controls hold
 * the current ones; their difference picks the text colour and helps decide whether GetWriteCmd
 * has anything to send.
 */
#include "MviPanPict.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MviParaWidgets.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

namespace mv {

TMviPanPict::TMviPanPict(QWidget* parent) : TMviPanel(parent) {}

void TMviPanPict::SetPictureValues(const TMviPictureStyle& Val, int, int)
{
    // CreateItems reads the range and start number from FVal, so the style is copied first. The
    // names pass ParaIniName before GeneHint runs, because its developer form shows them.
    FVal = Val;
    PlaceParaWidget(*this, FVal.Po);
    CreateItems();
    FVal.LtrVal = ma3Wire;
    FVal.CMD.Ident = ParaIniName(FVal.CMD.Ident);
    FVal.Sect = ParaIniName(FVal.Sect);
    setToolTip(QString::fromStdString(GeneHint()));
    FNewPict = true;
    SetValue(std::to_string(FVal.TRDVal));
}

void TMviPanPict::CreateItems()
{
    // FPanel doubles as the mark that the controls exist, so a repeated call builds nothing twice.
    if (FPanel) return;
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FPanel = CreatePanelProp(this, 0);
    FPanel->setFixedHeight(3 * QFontMetrics(font()).height() + 10);
    lay->addWidget(FPanel);
    FHead = new QLabel(FPanel);
    FScroll = new QScrollArea(this);
    lay->addWidget(FScroll, 1);
    FEdit = CreateEditProper(FPanel, 10, 10, 30);
    FEdit->setReadOnly(true);
    FUpDown = new TMvUpDown(FPanel);
    FUpDown->SetMin(FVal.Min);
    FUpDown->SetMax(FVal.Max);
    FUpDown->SetIncrement(FVal.Inc);
    FUpDown->SetAssociate(FEdit);
    FUpDown->OnChanging = [this](int32_t v) { return UpDownChangingEx(v); };
    FUpDown->SetPosition(FVal.TRDVal);
    std::vector<std::string> items(CMainsWire.begin(), CMainsWire.end());
    // With an up-down 16 px wide, the combo starts 48 px right of the edit's left edge and is 288
    // px wide.
    const int udw = std::max(FUpDown->width(), 16);
    FCmbMaiWire = CreateComboProper(FPanel, FEdit->x() + 3 * udw, FEdit->y(), 18 * udw, items,
                                    [this](int) { ComboWireChange(); });
    // Without a wiring parameter the combo is only hidden; GetMainsWire still reads it and gets
    // its first entry, ma3Wire.
    FCmbMaiWire->setVisible(!FVal.LCmd.empty());
    FHead->move(FCmbMaiWire->x() + FCmbMaiWire->width() + 8, 12);
    FPicture = new QLabel;
    FPicture->setScaledContents(false);
    FScroll->setWidget(FPicture);
    FScroll->setWidgetResizable(false);
}

int32_t TMviPanPict::Position() const
{
    return FUpDown ? FUpDown->Position() : 0;
}

TMainsWire TMviPanPict::GetMainsWire() const
{
    return FCmbMaiWire && FCmbMaiWire->currentIndex() == 1 ? ma4Wire : ma3Wire;
}

void TMviPanPict::SetMainsWire(TMainsWire V)
{
    // V becomes the new reference here, whereas ComboWireChange only compares with it.
    // setCurrentIndex does not emit activated, so the picture has to be reloaded explicitly.
    FVal.LtrVal = V;
    FCmbMaiWire->setCurrentIndex(V);
    SetParaTextColour(*FCmbMaiWire, FGlobal.StyleFontCol);
    LoadNewPicture(Position());
    // The call passes on from panel to panel, so InfoPict links must not form a ring.
    if (InfoPict && CMvHardware[static_cast<size_t>(FMvVirtuVer)] == hwMvUI) InfoPict->SetMainsWire(V);
}

void TMviPanPict::ComboWireChange()
{
    SetParaTextColour(*FCmbMaiWire, FGlobal.GetColorChange(GetMainsWire() != FVal.LtrVal));
    LoadNewPicture(Position());
    if (InfoPict && CMvHardware[static_cast<size_t>(FMvVirtuVer)] == hwMvUI) InfoPict->SetMainsWire(GetMainsWire());
}

bool TMviPanPict::UpDownChangingEx(int32_t NewValue)
{
    if (NewValue < FUpDown->Min() || NewValue > FUpDown->Max()) return false;
    FCmbMaiWire->setEnabled(true);
    SetParaTextColour(*FEdit, FGlobal.GetColorChange(NewValue != FVal.TRDVal));
    if (FNewPict) LoadNewPicture(NewValue);
    return true;
}

std::string TMviPanPict::PictureFile(int32_t Num)
{
    const int conductors = GetMainsWire() == ma4Wire ? 4 : 3;
    const bool german = FGlobal.FLangu == laGE || FGlobal.FLangu == laDE;
    try {
        // Dir is joined without a separator and must bring its own. With the pattern "P%d_%d%s",
        // number 5, three conductors and German, the name ends in "P5_3g.JPG".
        return FVal.Dir + fmt::sprintf(FVal.Pict, Num, conductors, german ? "g" : "e") + ".JPG";
    } catch (const std::exception& e) {
        Error("%s LOAD: %s", {"EXCEPT", e.what()}, FGlobal.GetColorRed());
        return {};
    }
}

void TMviPanPict::LoadNewPicture(int32_t Num)
{
    const int conductors = GetMainsWire() == ma4Wire ? 4 : 3;
    FHead->setText(QString::fromStdString(fmt::format("{} Ltr. ", conductors)));
    FHead->adjustSize();
    const std::string file = PictureFile(Num);
    QPixmap pix;
    if (!file.empty() && QFileInfo::exists(QString::fromStdString(file)) && pix.load(QString::fromStdString(file))) {
        FLoaded = file;
        FPicture->setPixmap(pix);
    } else {
        FLoaded.clear();
        FPicture->clear();
    }
    // The scroll area does not resize its widget, so the label must take the size of the new
    // pixmap itself.
    FPicture->adjustSize();
}

void TMviPanPict::SetValue(const std::string& V)
{
    const bool reload = FNewPict;
    // With FNewPict off, UpDownChangingEx loads no picture, which leaves the LoadNewPicture below
    // as the only load.
    FNewPict = false;
    SetParaTextColour(*FEdit, FGlobal.StyleFontCol);
    FVal.TRDVal = StrToIntDef(V, -1);
    FUpDown->SetPosition(FVal.TRDVal);
    LoadNewPicture(FVal.TRDVal);
    FNewPict = reload;
}

std::string TMviPanPict::GetReadCmd()
{
    std::string t = PanelReadLine(Handle, FVal.CMD.RC);
    // For handle 7 the text is "7;0;" plus RC, then on a second line "7;1;" plus LCmd and "#".
    if (!FVal.LCmd.empty()) t += std::string(CParaCrLf) + fmt::format("{};{};{}#", Handle, 1, FVal.LCmd);
    return t;
}

bool TMviPanPict::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    // An empty answer for this handle counts as taken but changes neither the values nor FromStat.
    if (V.empty()) return true;
    FromStat = true;
    // A nonzero S marks the wiring answer, zero the diagram number. "4;x" gives four conductors;
    // text that is no number gives three.
    if (S != 0) {
        const std::string first = V.substr(0, V.find(';'));
        // any count but 4 stays three-conductor: the combo knows only these two
        SetMainsWire(StrToIntDef(Trim(first), 3) == 4 ? ma4Wire : ma3Wire);
    } else {
        SetValue(V);
    }
    return true;
}

std::string TMviPanPict::GetWriteCmd(bool Force)
{
    // Nothing is sent if the values came from the station and still match. Values that never came
    // from it are sent even when unchanged.
    if (!Force && FromStat && Position() == FVal.TRDVal && GetMainsWire() == FVal.LtrVal) return {};
    std::string t = fmt::format("{};1;{}{}", Handle, FVal.CMD.WC, Position());
    bool reset = false;
    if (!FVal.LCmd.empty()) {
        t += std::string(CParaCrLf) + fmt::format("{};0;{}={}", Handle, FVal.LCmd, GetMainsWire() == ma4Wire ? 4 : 3);
        // A changed wiring alone does not restart the device: the restart line needs Force or
        // values not yet read from the station.
        if (Force || !FromStat) {
            t += std::string(CParaCrLf) + fmt::format("{};0;{}", Handle, "sysreset=0");
            reset = true;
        }
    }
    // only a text that restarts the device tells the host about a restart
    if (reset && OnSysReset) OnSysReset(this);
    return t;
}

void TMviPanPict::SetDefault()
{
    SetParaTextColour(*FEdit, FGlobal.StyleFontCol);
    // The current values become the reference, so an unforced GetWriteCmd after a station read
    // returns nothing until the next change.
    FVal.TRDVal = Position();
    FVal.LtrVal = GetMainsWire();
}

void TMviPanPict::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteInteger(FVal.Sect, FVal.CMD.Ident, Position());
    // The ini file stores the enum value 0 or 1, not the conductor count 3 or 4 that the device
    // gets.
    if (!FVal.LCmd.empty()) MI.WriteInteger(FVal.Sect, FVal.CMD.Ident + "_wire", GetMainsWire());
}

void TMviPanPict::ReadFromIni(const TMvIniFile& MI)
{
    const int32_t pos = MI.ReadInteger(FVal.Sect, FVal.CMD.Ident, Position());
    if (!FVal.LCmd.empty()) {
        // The current index is the default, so a missing key changes nothing. Other numbers are
        // clamped: 7 selects entry 1.
        const int32_t w = MI.ReadInteger(FVal.Sect, FVal.CMD.Ident + "_wire", GetMainsWire());
        if (w != FCmbMaiWire->currentIndex()) {
            FCmbMaiWire->setCurrentIndex(std::clamp(w, 0, 1));
            ComboWireChange();
        }
    }
    if (pos != Position()) FUpDown->SetPosition(pos);
}

std::string TMviPanPict::GetPrintStr() const
{
    return ParaPrintLine(FVal.CMD.Ident, std::to_string(Position()), ExcelSepa);
}

std::string TMviPanPict::GeneHint() const
{
    if (FDevelop)
        return fmt::format("{};{};{};{};{}-{}", "TMviPanPict", FVal.Sect, FVal.CMD.Ident, FVal.CMD.RC, FVal.Min, FVal.Max);
    return fmt::format("{} {}-{}", FVal.CMD.RC, FVal.Min, FVal.Max);
}

} // namespace mv

#include "moc_MviPanPict.cpp"
