/*
 * Turns a device's channel map, block size and storage mode into an editable panel, and turns the
 * edits back into command text; the recorder classes do the same with channels ticked in a
 * quantity table instead of listed in a grid. SetListValues has to run first, since it builds the
 * controls. GetReadCmd tags its queries with sub-handles and SetValueByHdl sorts the answers by
 * them; the configuration must arrive before the channel map, because its channel count limits how
 * much of the map is taken. FBSize, FChNum, FFType and FVglVal keep the device's state, and
 * GetWriteCmd compares the controls with them. Changes of the channel list come back through
 * ChnListChange, which renews rows, caption and memory need.
 */
#include "MviPanClsValue.h"

#include "MviClassAnswer.h"
#include "MviClassConvert.h"
#include "MviFSpinEdit.h"
#include "MviGridChannels.h"
#include "MviGridWidgets.h"
#include "MviGrids.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvIniHelpers.h"
#include "MvSettingStr.h"
#include "MvTblName.h"
#include "MvUiMisc.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMessageBox>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace mv {

namespace mv_panclsvalue_detail {

const std::string CClsCrLf(CParaCrLf);

TStrItmStyle ChannelColumnStyle()
{
    TStrItmStyle s = CStrItmStyle();
    s.Basic.Typ = ceRdOnly;
    s.Basic.Len = 14;
    s.Basic.Wid = 12;
    s.ResID = "MvVisu: Messdaten";
    return s;
}

// True needs both a text that parses as a boolean and the value true; an empty or unreadable
// answer counts as false.
bool AnswerBool(const std::string& v)
{
    bool b = false;
    return ParaTryStrToBool(Trim(v), b) && b;
}

// The part of an answer line, trimmed; empty past the end.
std::string AnswerPart(const std::vector<std::string>& parts, size_t i)
{
    return i < parts.size() ? Trim(parts[i]) : std::string();
}

// The quantity ID before the first ":" of a measurand row's key text; 0 when not a number.
int32_t KeyTextID(const std::string& key)
{
    // Without a ":" find gives npos and the whole text is parsed, so a bare "12" yields 12 just as
    // "12: name" does.
    return StrToIntDef(Trim(std::string_view(key).substr(0, key.find(':'))), 0);
}

// The table value is scaled by 1000 and rounded to the nearest integer, not cut off, so a base of
// 0.2 gives 200.
int64_t ClassIntervalMs(TDataClass cls)
{
    return static_cast<int64_t>(std::nearbyint(CMvTmBase[cls] * 1000));
}

} // namespace mv_panclsvalue_detail

using namespace mv_panclsvalue_detail;

// Reads the number in the first pair of brackets: "[12] text" gives 12. A missing bracket or a
// non-number gives 0, which the callers treat as a row that is off.
int32_t ChannelRowID(std::string_view text)
{
    const size_t a = text.find('[');
    if (a == std::string_view::npos) return 0;
    const size_t b = text.find(']', a + 1);
    if (b == std::string_view::npos) return 0;
    return StrToIntDef(Trim(text.substr(a + 1, b - a - 1)), 0);
}

// --- measurement classes

TMviPanClsValue::TMviPanClsValue(QWidget* parent) : TMviPanClsSetup(parent), FMviConvert(std::make_unique<TMviConvertHex>())
{
    FChnList.OnListChange = [this](TChnList&) { ChnListChange(); };
}

TMviPanClsValue::~TMviPanClsValue()
{
    // Detached before the members are destroyed, so that a change reported while the list goes
    // down cannot call into a half-destroyed panel.
    FChnList.OnListChange = nullptr;
}

// FVal and the class fields are set before CreateItems, because that sizes the grid from
// FVal.ChNum and already computes the memory line from the interval. The spin limits can follow
// only once the strip exists.
void TMviPanClsValue::SetListValues(const TMviValueStyle& Val, int, int)
{
    FVal = Val;
    FMvClass = Val.Cls;
    FMvClsID = ClassNumber(FMvClass);
    FMviCycPhr = ClassIntervalMs(FMvClass);
    // Right and Bottom carry width and height here, as TMviValueStyle lays down; a zero size
    // leaves the geometry alone.
    if (Val.Po.Right > 0 && Val.Po.Bottom > 0) setGeometry(Val.Po.Left, Val.Po.Top, Val.Po.Right, Val.Po.Bottom);
    SetCaption({});
    CreateItems();
    if (Val.rgVar) {
        FSpinBSize->SetLimits(Val.rgFrom, Val.rgTo, Val.Delta, Val.Val);
    } else {
        // A class with a fixed block size turns the spin box into a switch with positions 0 and 1.
        // GetWriteCmd translates the position back into rgFrom or rgTo.
        FSpinBSize->SetLimits(0, 1, 1, Val.Val);
        FSpinBSize->SetValLst(fmt::format("OFF;ON ({} Pkt)", Val.rgTo));
        FSpinBSize->SetIndLst(0);
    }
    FBSize = SpinPos();
    FSpinBSizeChange();
    setToolTip(QString::fromStdString(ExtractHint(GeneHint())));
}

void TMviPanClsValue::CreateItems()
{
    // The grid marks the panel as built. A repeated SetListValues therefore keeps the row count,
    // the list's maximum and the size of FVglVal from the first call.
    if (FValGrid) return;
    TMviPanClsSetup::CreateItems();
    const int32_t n = std::max(0, FVal.ChNum);
    // The reference for change detection, one entry per channel. Here it holds the quantity ID the
    // device last reported, 0 for off; the recorder classes store 0 or 1 per quantity row instead.
    FVglVal.assign(static_cast<size_t>(n), 0);
    FChnList.SetMaxCount(n);
    FValGrid = new TMviGridStrCols(this);
    TMviGridStrColsModel& m = FValGrid->Model();
    m.SetTabItmCnt(1);
    m.SetTabItem(0, ChannelColumnStyle());
    // One row more than there are channels, since row 0 is the caption row.
    m.SetRowNum(n + 1);
    m.SetFixColCap("CHN_");
    m.SetCells(1, 0, "MvVisu: Messdaten");
    FValGrid->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(FValGrid);
    SetAllChannelsOff();
    m.SetDefaultTbl();
    FValGrid->Refresh();
}

int32_t TMviPanClsValue::ChannelRows() const
{
    return FValGrid ? FValGrid->Model().RowCount() - 1 : 0;
}

// Before the strip exists the position counts as 0, which also makes the memory need 0.
int32_t TMviPanClsValue::SpinPos() const
{
    return FSpinBSize ? FSpinBSize->ValInt() : 0;
}

// j counts channels from 0, while the grid has its caption in row 0, so channel 0 sits in grid row
// 1. An index out of range gives an empty text, which ChannelRowID reads as off.
std::string TMviPanClsValue::RowText(int32_t j) const
{
    if (!FValGrid || j < 0 || j >= ChannelRows()) return {};
    return FValGrid->Model().Cells(1, j + 1);
}

void TMviPanClsValue::SetRow(int32_t j, const std::string& text)
{
    if (!FValGrid || j < 0 || j >= ChannelRows()) return;
    FValGrid->Model().SetCells(0, j + 1, CreateKey(j + 1));
    FValGrid->Model().SetCells(1, j + 1, text);
}

// The tables come in list order with null entries left out. The order matters to GeneTextByID,
// where the first table that knows an ID wins.
std::vector<TMviGridsModel*> TMviPanClsValue::QuantityTables() const
{
    std::vector<TMviGridsModel*> out;
    for (int32_t i = 0; i < FChnList.TblRecCnt(); ++i)
        if (auto* t = static_cast<TMviGridsModel*>(FChnList.GetTable(i))) out.push_back(t);
    return out;
}

// Rebuilds the rows from the list, without gaps, and compares them with FVglVal. With a device map
// of 5, 7 and a list that holds only 5, row 0 is unchanged, but row 1 goes off where 7 was, so
// FChnChange becomes true.
void TMviPanClsValue::ChnListChange()
{
    FChnChange = false;
    const int32_t cnt = FChnList.Count();
    for (int32_t i = 0; i < cnt; ++i) {
        SetRow(i, FChnList[i].Disp);
        // A row beyond the reference is compared with 0, so a quantity there counts as a change.
        const int32_t was = i < static_cast<int32_t>(FVglVal.size()) ? FVglVal[static_cast<size_t>(i)] : 0;
        FChnChange = FChnChange || FChnList[i].ID != was;
    }
    // Every row after the list, not only those up to the last count: a map or profile with a gap
    // leaves a quantity behind the gap that would otherwise show twice.
    for (int32_t i = cnt; i < std::max(FLastLstCnt, ChannelRows()); ++i) {
        if (i < static_cast<int32_t>(FVglVal.size())) FChnChange = FChnChange || FVglVal[static_cast<size_t>(i)] != 0;
        SetRow(i, std::string(CChNone));
    }
    // Has to be set before the caption is drawn, because SetChnNumCaption shows this count as
    // ChNum.
    FLastLstCnt = cnt;
    SetChnNumCaption();
    CalculateMemory();
}

// The text colour of the whole grid tells whether the selection differs from the device's map;
// FChnChange must be up to date before the call.
void TMviPanClsValue::SetChnNumCaption()
{
    if (!FValGrid) return;
    FValGrid->Model().SetCells(0, 0, fmt::format("[{}] ChNum={}", ShortName(), FLastLstCnt));
    QPalette p = FValGrid->palette();
    p.setColor(QPalette::Text, ToQColor(FGlobal.GetColorChange(FChnChange)));
    FValGrid->setPalette(p);
    FValGrid->Refresh();
    FValGrid->ResizeTable();
}

// The list is emptied first, so what it holds afterwards comes from the channel tables alone. The
// closing ChnListChange brings rows, caption and memory into line whatever the tables reported on
// the way.
void TMviPanClsValue::FillAllChannelsNew()
{
    FChnList.Clear();
    for (TMviGridsModel* t : QuantityTables())
        if (auto* c = dynamic_cast<TMviGridChnModel*>(t)) c->FillTblFromLst();
    ChnListChange();
}

// Does nothing without a page. FVglVal stays as it was, so switching off channels that the device
// still has shows up as a change.
void TMviPanClsValue::SetAllChannelsOff()
{
    if (TabSheet == 0) return;
    for (int32_t j = 0; j < ChannelRows(); ++j) SetRow(j, std::string(CChNone));
    ClearAllTables();
    SetChnNumCaption();
    CalculateMemory();
}

void TMviPanClsValue::ClearAllTables()
{
    FChnList.Clear();
    for (TMviGridsModel* t : QuantityTables()) t->ClearTable(false);
    ChnListChange();
}

void TMviPanClsValue::DefaultAllTables()
{
    for (TMviGridsModel* t : QuantityTables()) t->SetDefaultTbl();
}

// Joins the text of the tables and hands it to OnCopyText or, without such a handler, to the
// clipboard. Duplicates go to the caller's string if one is given, and a message appears in either
// case.
std::string TMviPanClsValue::CopyAllTables(std::string* duplicates)
{
    std::string text, dup;
    // One symbol list goes through all the quantity tables, so that a symbol can be compared
    // across tables and not just within its own.
    TMviGridMGIDModel::TSymbolList symbols;
    for (TMviGridsModel* t : QuantityTables()) {
        text += t->DataAsText() + CClsCrLf;
        if (auto* g = dynamic_cast<TMviGridMGIDModel*>(t)) dup += g->SymbolsToLst(symbols);
    }
    if (duplicates) *duplicates = dup;
    if (OnCopyText) OnCopyText(text);
    else if (QApplication::clipboard()) QApplication::clipboard()->setText(QString::fromStdString(text));
    if (!dup.empty()) {
        const std::string msg = fmt::format("Duplicate Symbols:{}{}", CClsCrLf, dup);
        if (OnMessage) OnMessage(msg);
        else QMessageBox::information(this, QString(), QString::fromStdString(msg));
    }
    return text;
}

// Tables that are neither of the two kinds are passed over. An empty result means that no table
// knows the ID; MappingToTable and ReadFromIni then show the row as off.
std::string TMviPanClsValue::GeneTextByID(int32_t ID)
{
    for (TMviGridsModel* t : QuantityTables()) {
        std::string s;
        if (auto* g = dynamic_cast<TMviGridMGIDModel*>(t)) s = g->GetIDText(ID);
        else if (auto* sp = dynamic_cast<TMviGridSpecModel*>(t)) s = sp->GetIDText(ID);
        if (!s.empty()) return s;
    }
    return {};
}

// Builds one CHMAP line per channel that differs from FVglVal. With rows 5, 7, off, 9 and a
// reference of 5, 6, 0, 0 it writes only channel 1 as 7, giving ChChange 1 and ChNum 2; the 9
// behind the gap is not reached. A channel dropped at the end adds no line, but GetWriteCmd
// notices the lower ChNum.
std::string TMviPanClsValue::GetChannelStr(int32_t& ChChange, int32_t& ChNum, bool Force)
{
    std::string s;
    ChChange = 0;
    ChNum = 0;
    std::set<int32_t> seen;
    for (int32_t j = 1; j <= ChannelRows(); ++j) {
        const int32_t ID = ChannelRowID(RowText(j - 1));
        // The channel map is contiguous: the first off row or repeated quantity ends it.
        if (ID <= 0 || !seen.insert(ID).second) break;
        const int32_t was = j - 1 < static_cast<int32_t>(FVglVal.size()) ? FVglVal[static_cast<size_t>(j - 1)] : 0;
        if (Force || ID != was) {
            s += L0(fmt::format("{}CHMAP {} {}={}", FPreCommand, FMvClsID, j - 1, ID)) + CClsCrLf;
            ++ChChange;
        }
        ChNum = j;
    }
    return s;
}

// Puts the changes between BOpen and BClose and, unless forced, appends the read commands. The
// stored values are not touched here; they follow when the answers to those commands arrive.
// Forced output contains the settings whether changed or not and leaves out the plain read
// commands.
std::string TMviPanClsValue::GetWriteCmd(bool Force)
{
    std::string s = L0("SysOpen") + CClsCrLf + L0(fmt::format("{}BOpen# {}", FPreCommand, FMvClsID)) + CClsCrLf;
    int32_t ChChange = 0, ChNum = 0;
    s += GetChannelStr(ChChange, ChNum, Force);
    const int32_t pos = SpinPos();
    // In a fixed-size class the switch position stands for a size: with rgFrom 0 and rgTo 4096,
    // position 1 sends 4096 and position 0 sends 0.
    int32_t BSize = FVal.rgVar ? pos : (pos != 0 ? FVal.rgTo : FVal.rgFrom);
    const int32_t FType = FComboFType && FComboFType->currentIndex() == 1 ? 1 : 0;
    const int32_t RunSrc = FComboRunSrc ? FComboRunSrc->currentIndex() : 0;
    // SpecialChanges comes last and lets a derived class demand a write although strip and channel
    // map are unchanged.
    if (!Force && BSize == FBSize && FType == FFType && ChNum == FChNum && RunSrc == FRunSrc && ChChange <= 0 &&
        !SpecialChanges()) {
        Error(SClsNoChanges, {ShortName()}, clDefault);
        return {};
    }
    // Without a channel the block size is sent as 0, whatever the spin box shows. This follows the
    // comparison above, which works on the value as set.
    if (ChNum == 0) BSize = 0;
    if (Force || FType != FFType) s += L0(fmt::format("{}BMode {}={}", FPreCommand, FMvClsID, FType)) + CClsCrLf;
    if (Force || RunSrc != FRunSrc) s += L0(fmt::format("{}RunSrc {}={}", FPreCommand, FMvClsID, RunSrc)) + CClsCrLf;
    if (ChNum > 0) s += L0(fmt::format("{}ChNum {}={}", FPreCommand, FMvClsID, ChNum)) + CClsCrLf;
    s += L0(fmt::format("{}BSize {}={}", FPreCommand, FMvClsID, BSize)) + CClsCrLf;
    // The special lines must stand before BClose so that they fall within the opened class.
    s += GetSpecialWrite(Force) + L0(fmt::format("{}BClose", FPreCommand)) + CClsCrLf;
    s += CheckReadCmd(Force ? std::string() : GetReadCmd(), Force) + CClsCrLf + GetSpecialRead();
    if (!Force) PostMainMessage(FMvClass);
    return s;
}

std::string TMviPanClsValue::GetReadCmd()
{
    const std::string& p = FPreCommand;
    std::string s = DevCmdLine(Handle, 1,
                               fmt::format("{}BSize# {},{}ChNum# {},{}BMode# {}", p, FMvClsID, p, FMvClsID, p, FMvClsID)) +
                    fmt::format(fmt::runtime(CMviGetRunRec), FMvClsID);
    s += CClsCrLf + DevCmdLine(Handle, 2, fmt::format("{} {}M.{} 0 *", FMviConvert->GetFread(), p, FMvClsID));
    if (!FVal.VarLen.empty()) s += CClsCrLf + DevCmdLine(Handle, 4, FVal.VarLen);
    return s;
}

// The result tells whether the answer belongs to this panel, not whether it was usable: an empty
// answer with the right handle returns true and changes nothing.
bool TMviPanClsValue::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    if (V.empty()) return true;
    switch (S) {
    case 1:
        SetValOfClass(V);
        SetOriginalItems();
        break;
    case 2:
        // The old selection has to go before the new map is entered. SetAllChannelsOff returns at
        // once without a page, so the direct ClearAllTables is what empties list and tables in
        // that case.
        SetAllChannelsOff();
        ClearAllTables();
        SetMappingValue(V);
        DefaultAllTables();
        CalculateMemory();
        break;
    // Sub-handle 3 is the one CMviSetRunRec uses, whose command ends with a query of the recording
    // state.
    case 3: SetRunRec(AnswerBool(V)); break;
    case 4: {
        int64_t v = StrToIntDef(Trim(V), 600);
        // The unit depends on the class. The 10-minute classes take the answer as intervals per
        // hour, so 6 becomes 3600 / 6 = 600 s; the nm classes take minutes, so 15 becomes 900 s.
        // The others take seconds as they are.
        if (FMvClass == mv_10m_1 || FMvClass == mv_10m_2) v = v > 0 ? static_cast<int64_t>(std::nearbyint(3600.0 / v)) : 0;
        else if (FMvClass == mv_nm_1 || FMvClass == mv_nm_2) v *= 60;
        // No usable interval (0, negative, or under a second for the 10-minute classes): the
        // class's own interval stands.
        FMviCycPhr = v > 0 ? v * 1000 : ClassIntervalMs(FMvClass);
        FMviCycTxt = MyFormat(SIntervalLength, MilliSecToDuration(static_cast<uint64_t>(FMviCycPhr)));
        CalculateMemory();
        break;
    }
    default: break;
    }
    setToolTip(QString::fromStdString(ExtractHint(GeneHint())));
    return true;
}

// Takes the answer lines by position: "4096", "2", "1", "1" give block size 4096, two channels,
// mode 1 and recording on. A line that is missing or no number counts as 0, or false for the
// recording state.
void TMviPanClsValue::SetValOfClass(const std::string& Val)
{
    const std::vector<std::string> parts = SplitPanelText(Val, CParaCrLf);
    FBSize = StrToIntDef(AnswerPart(parts, 0), 0);
    FChNum = StrToIntDef(AnswerPart(parts, 1), 0);
    FFType = StrToIntDef(AnswerPart(parts, 2), 0);
    SetRunRec(AnswerBool(AnswerPart(parts, 3)));
    SetRunSrc(StrToIntDef(AnswerPart(parts, 4), 0));
}

// Copies the device's values into the controls, so that the next GetWriteCmd starts from a state
// without strip changes.
void TMviPanClsValue::SetOriginalItems()
{
    if (FComboFType) FComboFType->setCurrentIndex(FFType);
    if (FSpinBSize) {
        // In a fixed-size class any block size other than 0 becomes switch position 1, the reverse
        // of the translation in GetWriteCmd.
        FSpinBSize->SetValInt(FVal.rgVar ? FBSize : (FBSize != 0 ? 1 : 0));
        if (!FVal.rgVar) FSpinBSize->SetIndLst(FSpinBSize->ValInt());
    }
    SetVisibleItems();
}

void TMviPanClsValue::SetVisibleItems()
{
    // Recording and clearing data are offered only while the device has a block size for the
    // class; the value last read counts, not the spin box.
    EnableMenuTag(cmRunRec, FBSize > 0);
    EnableMenuTag(cmClearData, FBSize > 0);
    SetChnNumCaption();
    FSpinBSizeChange();
    ComboFTypeChange();
}

// Turns the hex text into words: word 0 is the handle, the rest are channel entries. FChNum must
// already be known, as only that many positive entries are kept. With FChNum 2, the entries 5, 0,
// 7, 9 become 5, 0, 7, 0, since a zero does not use up a place.
void TMviPanClsValue::SetMappingValue(const std::string& Val)
{
    std::string t;
    // Line breaks inside the answer are dropped, so a map spread over several lines is converted
    // as one run of hex digits.
    for (const char c : Val)
        if (c != '\r' && c != '\n') t += c;
    const TBytes bytes = FMviConvert->Convert(t);
    // Two bytes make one word; an odd byte at the end gets no word of its own.
    std::vector<int32_t> words(bytes.size() / 2, 0);
    if (!words.empty()) TMviConvert::KonvertByteToInt(bytes, static_cast<int32_t>(bytes.size()) - 1, words);
    int32_t kept = 0;
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i] > 0) {
            if (kept < FChNum) ++kept;
            else words[i] = 0;
        }
    MappingToTable(words);
}

// Enters the device's map as the new reference and shows it. Without a page there are no tables to
// supply names, so the bare numbers are shown and list and reference stay as they are.
void TMviPanClsValue::MappingToTable(const std::vector<int32_t>& Val)
{
    const int32_t n = static_cast<int32_t>(Val.size());
    FMviHdl = n > 0 ? static_cast<uint16_t>(Val[0]) : 0;
    if (TabSheet == 0) {
        for (int32_t j = 0; j < n - 1 && j < ChannelRows(); ++j) SetRow(j, std::to_string(Val[static_cast<size_t>(j + 1)]));
        return;
    }
    FChnList.Clear();
    FLastLstCnt = 0;
    // Val has the handle in front, so channel j is entry j + 1 and there are n - 1 channels at
    // most.
    for (int32_t j = 0; j < n - 1 && j < ChannelRows() && j < FChNum; ++j) {
        const int32_t ID = Val[static_cast<size_t>(j + 1)];
        // The reference takes the device's ID even when no table knows it and the row is shown as
        // off.
        if (j < static_cast<int32_t>(FVglVal.size())) FVglVal[static_cast<size_t>(j)] = ID;
        const std::string text = ID > 0 ? GeneTextByID(ID) : std::string();
        const TMvChnCls* c = text.empty() ? nullptr : FChnList.NewTblItem(ID, false, text);
        if (!c) {
            SetRow(j, std::string(CChNone));
            continue;
        }
        SetRow(j, c->Disp);
        ++FLastLstCnt;
    }
    // The map just read is the reference itself, so the caption returns to the unchanged colour.
    FChnChange = false;
    SetChnNumCaption();
    CalculateMemory();
}

int32_t TMviPanClsValue::CalculateMemo()
{
    return FChnList.CalculateMemory();
}

std::string TMviPanClsValue::CalculateTime()
{
    // Widened before the multiplication: 65535 blocks of 600000 ms are 39321000000 ms, which does
    // not fit into 32 bits.
    return MilliSecToDuration(static_cast<uint64_t>(std::max<int64_t>(0, int64_t(SpinPos()) * FMviCycPhr)));
}

// Each block needs its channel data plus 14 bytes. With 100 bytes of data and a spin value of 10
// the need is 114 * 10 = 1140 bytes; the shift by 10 shows it as 1, in whole units of 1024 rounded
// down.
int64_t TMviPanClsValue::CalculateMemory()
{
    const int64_t need = (int64_t(CalculateMemo()) + 14) * SpinPos();
    ShowMemoryLine(need, MyFormat(SMemAvail, need >> 10, FMaxFreeMem >> 10, CalculateTime(), FMviCycTxt));
    return need;
}

// Outside develop mode the text has a part behind "|", which ExtractHint cuts off for the tooltip.
std::string TMviPanClsValue::GeneHint() const
{
    if (!FDevelop) return fmt::format("Select local Menu|CLASS:{}", ShortName());
    return fmt::format("{};{}; CH:{}/{}/{}", ClassLongName(), ShortName(), FVal.ChNum, FBSize, FFType);
}

// ChNum and BSize are the values last read from the device, while the channel rows are those now
// shown, so the two can differ while edits are unsent. Rows that are off are left out.
std::string TMviPanClsValue::GetPrintStr() const
{
    const std::string sep = ExcelSepa ? "\t" : "=";
    std::string s = fmt::format("[{}]{}ChNum{}{}{}BSize{}{}", ShortName(), CClsCrLf, sep, FChNum, CClsCrLf, sep, FBSize);
    for (int32_t j = 1; j <= ChannelRows(); ++j) {
        const std::string row = RowText(j - 1);
        if (ChannelRowID(row) > 0) s += CClsCrLf + CreateKey(j) + sep + row;
    }
    return s;
}

std::string TMviPanClsValue::GetValueByID(int32_t I) const
{
    return I == FVal.ID ? Caption() : std::string();
}

// Idx counts from 1. The same key serves as row caption and as profile key, so changing its form
// makes existing profiles unreadable.
std::string TMviPanClsValue::CreateKey(int32_t Idx)
{
    return fmt::format("CHN_{}", Idx);
}

// Writes only the ticked rows and starts at 1 to skip the caption. Unticked rows need no key,
// because TblColFromIniFile reads a missing one as "0"; this relies on the section having been
// emptied before.
void TMviPanClsValue::TblColToIniFile(TMvIniFile& MI, const std::string& Sect, const std::vector<std::string>& C)
{
    for (size_t j = 1; j < C.size(); ++j)
        if (C[j].rfind('1', 0) == 0) MI.WriteString(Sect, fmt::format("V{}", j), "1");
}

void TMviPanClsValue::TblColFromIniFile(const TMvIniFile& MI, const std::string& Sect, std::vector<std::string>& C)
{
    for (size_t j = 1; j < C.size(); ++j) C[j] = MI.ReadString(Sect, fmt::format("V{}", j), "0");
}

void TMviPanClsValue::WriteToIni(TMvIniFile& MI) const
{
    const std::string sect = ShortName();
    WriteStripToIni(MI, sect);
    for (int32_t j = 1; j <= ChannelRows(); ++j) {
        const std::string row = RowText(j - 1);
        // Rows that start with "[0]" are off and get no key; ReadFromIni takes the missing key as
        // off again.
        if (row.rfind("[0]", 0) != 0) MI.WriteString(sect, CreateKey(j), row);
    }
}

// A profile without this class's section leaves the panel untouched. Of a stored row only the ID
// counts: the text is fetched anew from the present tables, and an ID they do not know switches
// the row off. FVglVal is kept, so what differs from the device shows as a change.
void TMviPanClsValue::ReadFromIni(const TMvIniFile& MI)
{
    const std::string sect = ShortName();
    if (!MI.SectionExists(sect)) return;
    SetAllChannelsOff();
    ReadStripFromIni(MI, sect);
    SetVisibleItems();
    FLastLstCnt = 0;
    FChnList.Clear();
    for (int32_t j = 1; j <= ChannelRows(); ++j) {
        const std::string text = MI.ReadString(sect, CreateKey(j), "");
        const int32_t ID = ChannelRowID(text);
        const std::string ident = text.empty() || ID <= 0 ? std::string() : GeneTextByID(ID);
        const TMvChnCls* c = ident.empty() ? nullptr : FChnList.NewTblItem(ID, false, ident);
        if (!c) {
            SetRow(j - 1, std::string(CChNone));
            continue;
        }
        SetRow(j - 1, c->Disp);
        ++FLastLstCnt;
    }
    // Closes gaps by writing the rows again from the list: a profile with only CHN_1 and CHN_3
    // ends up in rows 1 and 2.
    ChnListChange();
}

// Offers choices only for keys that start with CHN. The "off" entry comes first and is there even
// without a page.
std::vector<std::string> TMviPanClsValue::GetPickList(const std::string& KeyName) const
{
    if (KeyName.substr(0, 3) != "CHN") return {};
    std::vector<std::string> out{std::string(CChNone)};
    if (TabSheet != 0)
        for (int32_t i = 0; i < FChnList.Count(); ++i) out.push_back(FChnList[i].Disp);
    return out;
}

void TMviPanClsValue::MenuPanClick(int tag)
{
    switch (tag) {
    case cmSetChannels: FillAllChannelsNew(); break;
    case cmClearChannels: SetAllChannelsOff(); break;
    case cmCopyLists: CopyAllTables(); break;
    default: ClassMenuAction(tag); break;
    }
}

// --- recorder classes A, B, S and C

TMviPanClsRecABS::TMviPanClsRecABS(QWidget* parent) : TMviPanClsValue(parent) {}

TMviGridMGID* TMviPanClsRecABS::FindMGIDTbl(QWidget* Ctrl) const
{
    return FindPanelTbl<TMviGridMGID>(Ctrl);
}

TMviGridRows* TMviPanClsRecABS::FindRowTbl(QWidget* Ctrl) const
{
    return FindPanelTbl<TMviGridRows>(Ctrl);
}

// Runs again with each configuration answer, so tables that came onto the page or were replaced
// after SetListValues are picked up. Setting the handlers again merely replaces them. The trigger
// table gets none, because the memory need does not depend on it.
void TMviPanClsRecABS::FindTables()
{
    FMGIDTbl = FindMGIDTbl(TabPage);
    FAddiTbl = FindRowTbl(TabPage);
    const auto change = [this](TSender, int32_t, int32_t, const std::string&) { ChangeTable(); };
    if (FMGIDTbl) FMGIDTbl->Model().OnChange = change;
    if (FAddiTbl) FAddiTbl->Model().OnChange = change;
    FTrigTbl = FindColTbl(TabPage);
}

void TMviPanClsRecABS::ChangeTable()
{
    CalculateMemory();
}

// The base call has to come first, as it creates the grid and menu changed here. The grid is
// hidden because the channels are chosen in the quantity table, and the two menu entries that act
// on the channel list go with it.
void TMviPanClsRecABS::SetListValues(const TMviValueStyle& Val, int MonWid, int MonHei)
{
    TMviPanClsValue::SetListValues(Val, MonWid, MonHei);
    FValGrid->hide();
    EnableMenuTag(cmSetChannels, false);
    EnableMenuTag(cmClearChannels, false);
    FindTables();
    ChangeTable();
}

void TMviPanClsRecABS::SetValOfClass(const std::string& Val)
{
    TMviPanClsValue::SetValOfClass(Val);
    FindTables();
    ChangeTable();
}

// Limits the loops to rows that also have a place in FVglVal, so index k - 1 is valid there for k
// from 1 to this number. Without a table it is 0.
int32_t TMviPanClsRecABS::SelectableRows() const
{
    if (!FMGIDTbl) return 0;
    return std::max(0, std::min(FMGIDTbl->Model().RowCount() - 1, static_cast<int32_t>(FVglVal.size())));
}

// FVglVal holds ticks here. One changed tick sends the whole map again, because channel numbers
// are given out in row order: ticking rows 1 and 3 makes them channels 0 and 1, and adding row 2
// moves row 3 to channel 2. ChNum is counted even when nothing is sent, as GetWriteCmd needs it
// for its comparison.
std::string TMviPanClsRecABS::GetChannelStr(int32_t& ChChange, int32_t& ChNum, bool Force)
{
    std::string s;
    ChChange = 0;
    ChNum = 0;
    if (!FMGIDTbl) FMGIDTbl = FindMGIDTbl(TabPage);
    if (!FMGIDTbl) return s;
    const TMviGridMGIDModel& m = FMGIDTbl->Model();
    const int32_t n = SelectableRows();
    bool changed = false;
    // One element more than rows, so that the grid row number serves directly as index.
    std::vector<bool> sel(static_cast<size_t>(n) + 1, false);
    for (int32_t j = 1; j <= n; ++j) {
        sel[static_cast<size_t>(j)] = StrToIntDef(Trim(m.Cells(1, j)), 0) == 1;
        changed = changed || FVglVal[static_cast<size_t>(j - 1)] != (sel[static_cast<size_t>(j)] ? 1 : 0);
        if (sel[static_cast<size_t>(j)]) ++ChNum;
    }
    if (!Force && !changed) return s;
    for (int32_t j = 1; j <= n; ++j) {
        if (!sel[static_cast<size_t>(j)]) continue;
        const int32_t value = ChannelValue(KeyTextID(m.Cells(0, j)));
        s += L0(fmt::format("{}CHMAP {} {}={}", FPreCommand, FMvClsID, ChChange, value)) + CClsCrLf;
        ++ChChange;
    }
    return s;
}

// Clears the ticks and then ticks the first row whose ChannelValue equals a map entry; this is the
// same conversion GetChannelStr writes with, so the two must agree. Entries without a matching row
// are passed over. Cells and FVglVal are set together and therefore start out equal.
void TMviPanClsRecABS::MappingToTable(const std::vector<int32_t>& Val)
{
    FMviHdl = Val.empty() ? 0 : static_cast<uint16_t>(Val[0]);
    if (!FMGIDTbl) FMGIDTbl = FindMGIDTbl(TabPage);
    if (!FMGIDTbl) return;
    TMviGridMGIDModel& m = FMGIDTbl->Model();
    const int32_t n = SelectableRows();
    for (int32_t k = 1; k <= n; ++k) {
        m.SetCells(1, k, "0");
        FVglVal[static_cast<size_t>(k - 1)] = 0;
    }
    for (size_t j = 1; j < Val.size(); ++j) {
        if (Val[j] <= 0) continue;
        for (int32_t k = 1; k <= n; ++k)
            if (ChannelValue(KeyTextID(m.Cells(0, k))) == Val[j]) {
                m.SetCells(1, k, "1");
                FVglVal[static_cast<size_t>(k - 1)] = 1;
                break;
            }
    }
    FMGIDTbl->Refresh();
}

std::string TMviPanClsRecABS::GetReadCmd()
{
    const std::string s = TMviPanClsValue::GetReadCmd();
    // the configuration and channel-map lines, without the interval line
    const size_t first = s.find(CParaCrLf);
    // The search goes on two characters further, past the line break just found. If there is no
    // second break, there is no interval line and the text is returned whole.
    const size_t second = first == std::string::npos ? first : s.find(CParaCrLf, first + 2);
    return second == std::string::npos ? s : s.substr(0, second);
}

// Catches edits the comparison in GetWriteCmd does not see, such as changed cells in the quantity
// table or special rows of the additional table.
bool TMviPanClsRecABS::SpecialChanges()
{
    const bool ids = FMGIDTbl && FMGIDTbl->Model().ChangedCount() > 0;
    const bool spc = FAddiTbl && FAddiTbl->Model().GetSpcChangedCnt() > 0;
    return ids || spc;
}

std::string TMviPanClsRecABS::GetSpecialWrite(bool Force)
{
    return FAddiTbl ? FAddiTbl->Model().GetSpcWriteCmd(Force) : std::string();
}

std::string TMviPanClsRecABS::GetSpecialRead()
{
    return FAddiTbl ? FAddiTbl->Model().SpcRead() : std::string();
}

// Supplies the lines sent after those of GetWriteCmd. Unless forced, it starts with the class's
// read lines and follows a table's write lines with that table's read command, so the panel shows
// what the device accepted. The special read command is added even if the table had nothing to
// write.
std::string TMviPanClsRecABS::GetWriteAdd(bool Force)
{
    std::string s = Force ? std::string() : GetReadCmd();
    if (FTrigTbl) {
        const std::string w = FTrigTbl->Model().GetWriteCmd(Force);
        if (!w.empty()) {
            s += CClsCrLf + w;
            if (!Force) s += CClsCrLf + FTrigTbl->Model().GetReadCmd();
        }
    }
    if (FAddiTbl) {
        TMviGridRowsModel& a = FAddiTbl->Model();
        const std::string w = a.GetWriteCmd(Force);
        if (!w.empty()) {
            s += CClsCrLf + w;
            if (!Force) s += CClsCrLf + a.GetReadCmd();
        }
        const std::string r = a.GetSpcReadCmd();
        if (!r.empty()) {
            s += CClsCrLf + r;
            if (!Force) s += CClsCrLf + a.GetReadCmd();
        }
    }
    return s;
}

// Selected quantities times the value in row 1 times 4 bytes: 3 quantities with 256 give 3072.
// Without both tables the result is -1, which CalculateMemory still adds to its 28 bytes.
int32_t TMviPanClsRecABS::CalculateMemo()
{
    if (!FMGIDTbl || !FAddiTbl) return -1;
    return FMGIDTbl->Model().GetSelCount() * FAddiTbl->Model().GetIntValue(1) * 4;
}

// Works like the other recorder classes but takes the factor from row 2 of the additional table.
int32_t TMviPanClsRecC::CalculateMemo()
{
    if (!FMGIDTbl || !FAddiTbl) return -1;
    return FMGIDTbl->Model().GetSelCount() * FAddiTbl->Model().GetIntValue(2) * 4;
}

// Uses the class's own interval and not FMviCycPhr, so an interval answer from the device has no
// influence here; the block count does not enter either.
std::string TMviPanClsRecABS::CalculateTime()
{
    if (!FAddiTbl) return {};
    const int64_t ms = ClassIntervalMs(FMvClass) * FAddiTbl->Model().GetIntValue(1);
    return MilliSecToDuration(static_cast<uint64_t>(std::max<int64_t>(0, ms)));
}

// With 3072 bytes of data and a spin value of 10 the need is (3072 + 28) * 10 = 31000 bytes, shown
// as 30.
int64_t TMviPanClsRecABS::CalculateMemory()
{
    const int64_t need = (int64_t(CalculateMemo()) + 28) * SpinPos();
    ShowMemoryLine(need, MyFormat(SMemRecABC, need >> 10, FMaxFreeMem >> 10));
    return need;
}

void TMviPanClsRecABS::WriteToIni(TMvIniFile& MI) const
{
    const std::string sect = ShortName();
    WriteStripToIni(MI, sect);
    // The method is const, so a table found by searching is used for this call and not kept in the
    // member.
    if (TMviGridMGID* g = FMGIDTbl ? FMGIDTbl : FindMGIDTbl(TabPage)) {
        std::vector<std::string> col;
        // Row 0 is copied too, so that the index in the column equals the grid row and the keys
        // V1, V2 and so on match the rows when read back.
        for (int32_t r = 0; r < g->Model().RowCount(); ++r) col.push_back(g->Model().Cells(1, r));
        TblColToIniFile(MI, sect, col);
    }
    if (TMviGridRows* a = FAddiTbl ? FAddiTbl : FindRowTbl(TabPage)) a->Model().WriteToIni(MI);
    if (TMviGridCols* t = FTrigTbl ? FTrigTbl : FindColTbl(TabPage)) t->Model().WriteToIni(MI);
}

// Ticks without a stored key are set to "0", so the profile replaces the selection instead of
// adding to it. FVglVal is left alone, and the loaded ticks are compared with the device's at the
// next write.
void TMviPanClsRecABS::ReadFromIni(const TMvIniFile& MI)
{
    const std::string sect = ShortName();
    if (!MI.SectionExists(sect)) return;
    ReadStripFromIni(MI, sect);
    if (!FMGIDTbl) FMGIDTbl = FindMGIDTbl(TabPage);
    if (FMGIDTbl) {
        TMviGridMGIDModel& m = FMGIDTbl->Model();
        std::vector<std::string> col(static_cast<size_t>(std::max(0, m.RowCount())));
        TblColFromIniFile(MI, sect, col);
        for (int32_t r = 1; r < m.RowCount(); ++r) m.SetCells(1, r, col[static_cast<size_t>(r)]);
        FMGIDTbl->Refresh();
    }
    if (!FAddiTbl) FAddiTbl = FindRowTbl(TabPage);
    if (FAddiTbl) FAddiTbl->Model().ReadFromIni(MI);
    if (!FTrigTbl) FTrigTbl = FindColTbl(TabPage);
    if (FTrigTbl) FTrigTbl->Model().ReadFromIni(MI);
    SetVisibleItems();
}

} // namespace mv

#include "moc_MviPanClsValue.cpp"
