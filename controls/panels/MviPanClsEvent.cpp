/*
 * Sets up event recording for one data class: block size, storage mode and an optional trigger
 * table found on the host's page. SetListValues must run first, because it fixes the class and
 * builds the controls. The device's answer to GetReadCmd comes back through SetValueByHdl, which
 * stores it in FBSize and FFType and resets the controls to it. Those two fields are the reference
 * that GetWriteCmd compares the controls with, so edits and loaded profiles stay pending until
 * they are sent.
 */
#include "MviPanClsEvent.h"

#include "MviClassReader.h"
#include "MviFSpinEdit.h"
#include "MviGrids.h"
#include "MviPanClsValue.h"
#include "MvDisplayText.h"
#include "MvIniFile.h"
#include "MvIniHelpers.h"
#include "MvSettingStr.h"
#include "MvTblName.h"

#include <QComboBox>

#include <fmt/format.h>

namespace mv {

namespace mv_panclsevent_detail {

const std::string CEvtCrLf(CParaCrLf);

} // namespace mv_panclsevent_detail

using namespace mv_panclsevent_detail;

TMviPanClsEvent::TMviPanClsEvent(QWidget* parent) : TMviPanClsSetup(parent) {}

void TMviPanClsEvent::SetListValues(const TMviEventStyle& Val, int, int)
{
    FVal = Val;
    // The class has to be known before CreateItems, which picks the block size label by it, and
    // before any command that carries FMvClsID.
    FMvClass = Val.Clss;
    FMvClsID = ClassNumber(FMvClass);
    // Right and Bottom are used as width and height here, not as edges.
    if (Val.Po.Right > 0 && Val.Po.Bottom > 0) setGeometry(Val.Po.Left, Val.Po.Top, Val.Po.Right, Val.Po.Bottom);
    SetCaption({});
    CreateItems();
    FSpinBSize->SetLimits(Val.rgFrom, Val.rgTo, Val.Delta, Val.Val);
    // Taking the start value as the reference keeps a fresh panel from showing it as a change.
    FBSize = FSpinBSize->ValInt();
    FTrigTbl = FindColTbl(TabPage);
    FSpinBSizeChange();
    setToolTip(QString::fromStdString(ExtractHint(GeneHint())));
}

void TMviPanClsEvent::CreateItems()
{
    TMviPanClsSetup::CreateItems();
    layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Builds one block from open to close. If the mode alone changed to 2 for class 7 with size 500,
// the steps are SysOpen, BOpen# 7, ChNum 7=1, BMode 7=2, BSize 7=500 and BClose, with a read at
// the end. A forced call skips the change check, includes the mode and adds no read or
// notification.
std::string TMviPanClsEvent::GetWriteCmd(bool Force)
{
    const std::string& p = FPreCommand;
    std::string s = L0("SysOpen") + CEvtCrLf + L0(fmt::format("{}BOpen# {}", p, FMvClsID)) + CEvtCrLf +
                    L0(fmt::format("{}ChNum {}={}", p, FMvClsID, 1)) + CEvtCrLf;
    const int32_t BSize = FSpinBSize ? FSpinBSize->ValInt() : 0;
    const int32_t FType = FComboFType ? FComboFType->currentIndex() : 0;
    if (!Force && BSize == FBSize && FType == FFType) {
        Error(SClsNoChanges, {ShortName()}, clDefault);
        return {};
    }
    if (Force || FType != FFType) s += L0(fmt::format("{}BMode {}={}", p, FMvClsID, FType)) + CEvtCrLf;
    s += L0(fmt::format("{}BSize {}={}", p, FMvClsID, BSize)) + CEvtCrLf + L0(fmt::format("{}BClose", p));
    if (!Force) {
        s += CEvtCrLf + GetReadCmd();
        PostMainMessage(FMvClass);
    }
    return s;
}

// The order of the queries fixes the part numbers that SetValueByHdl picks out: size 0, channel
// count 1, mode 2, recording flag 3. Change both together.
std::string TMviPanClsEvent::GetReadCmd()
{
    const std::string& p = FPreCommand;
    return DevCmdLine(Handle, 1, fmt::format("{}BSize# {},{}ChNum# {},{}BMode# {}", p, FMvClsID, p, FMvClsID, p, FMvClsID)) +
           fmt::format(fmt::runtime(CMviGetRunRec), FMvClsID);
}

std::string TMviPanClsEvent::GetWriteAdd(bool Force)
{
    if (!FTrigTbl) return {};
    const std::string w = FTrigTbl->Model().GetWriteCmd(Force);
    if (w.empty()) return {};
    // The leading line break lets the text be joined behind another command.
    std::string s = CEvtCrLf + w;
    if (!Force) s += CEvtCrLf + FTrigTbl->Model().GetReadCmd();
    return s;
}

bool TMviPanClsEvent::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    if (S == 1) {
        const std::vector<std::string> parts = SplitPanelText(V, CParaCrLf);
        // A missing part reads as empty and so as 0 or off. Parts 500, 1, 2, 1 give size 500, mode
        // 2 and recording on; the channel count is skipped.
        const auto part = [&](size_t i) { return i < parts.size() ? Trim(parts[i]) : std::string(); };
        FBSize = StrToIntDef(part(0), 0);
        FFType = StrToIntDef(part(2), 0);
        bool b = false;
        SetRunRec(ParaTryStrToBool(part(3), b) && b);
        SetOriginalItems();
    } else if (S == 3) {
        bool b = false;
        // Only the recording flag is updated here, so unsent edits in the controls survive.
        SetRunRec(ParaTryStrToBool(Trim(V), b) && b);
    }
    setToolTip(QString::fromStdString(ExtractHint(GeneHint())));
    return true;
}

void TMviPanClsEvent::SetOriginalItems()
{
    if (FSpinBSize) FSpinBSize->SetValInt(FBSize);
    if (FComboFType) FComboFType->setCurrentIndex(FFType);
    // Looked up again, since the host may have built the table after SetListValues.
    FTrigTbl = FindColTbl(TabPage);
    SetVisibleItems();
}

void TMviPanClsEvent::SetVisibleItems()
{
    EnableMenuTag(cmSetChannels, false);
    EnableMenuTag(cmClearChannels, false);
    // Goes by the size the device reported, not the one being edited: without stored events there
    // is nothing to record or clear.
    EnableMenuTag(cmRunRec, FBSize > 0);
    EnableMenuTag(cmClearData, FBSize > 0);
    FSpinBSizeChange();
    ComboFTypeChange();
    CalculateMemory();
}

int64_t TMviPanClsEvent::CalculateMemory()
{
    int64_t per = 0;
    if (CMvRecCSet.Test(FMvClass)) per = CMviValLen[vtRecC];
    else if (CMvEvtSet.Test(FMvClass)) per = CMviValLen[vtEvent];
    // The shifts below turn bytes into whole KiB, rounding down: 500 entries of 16 bytes need 8000
    // bytes and show as 7. A class in neither set needs 0.
    const int64_t need = per * (FSpinBSize ? FSpinBSize->ValInt() : 0);
    ShowMemoryLine(need, MyFormat(SMemAvail, need >> 10, FMaxFreeMem >> 10, "", ""));
    return need;
}

std::string TMviPanClsEvent::GeneHint() const
{
    return fmt::format("{};{}; CH:{}/{}", ClassLongName(), ShortName(), FBSize, FFType);
}

std::string TMviPanClsEvent::GetValueByID(int32_t I) const
{
    return I == FVal.ID ? Caption() : std::string();
}

void TMviPanClsEvent::WriteToIni(TMvIniFile& MI) const
{
    const std::string sect = ShortName();
    WriteStripToIni(MI, sect);
    if (TMviGridCols* t = FTrigTbl ? FTrigTbl : FindColTbl(TabPage)) t->Model().WriteToIni(MI);
}

void TMviPanClsEvent::ReadFromIni(const TMvIniFile& MI)
{
    const std::string sect = ShortName();
    // A profile without this class's section changes nothing, the trigger table included.
    if (!MI.SectionExists(sect)) return;
    ReadStripFromIni(MI, sect);
    if (!FTrigTbl) FTrigTbl = FindColTbl(TabPage);
    if (FTrigTbl) FTrigTbl->Model().ReadFromIni(MI);
    SetVisibleItems();
}

void TMviPanClsEvent::MenuPanClick(int tag)
{
    ClassMenuAction(tag);
}

} // namespace mv

#include "moc_MviPanClsEvent.cpp"
