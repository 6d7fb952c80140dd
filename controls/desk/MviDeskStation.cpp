/*
 * Keeps the data of one desk station: its setup records, SQL table names, latest online values,
 * and alert and timeout state. SetBasicRec takes the setup and can read the rest from a device INI
 * file; SetSQLAppConn forgets the table names, which Set3SecBasic and Set10mBasic then supply
 * anew. For online values, GetSQLOnlineCmd builds the query, SetOnlVal stores the columns of a
 * row, and SetOnlDT closes the row and notes the ID after which the next query goes on. FOnlBB,
 * set by GetOnlineTbl, selects the setup list these steps share. Alerts compare the highest ID
 * seen with the acknowledged one and collect in FAlertViaAct until ResetAlertStatus clears it.
 */
#include "MviDeskStation.h"

#include "MvColorsFonts.h"
#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvTimeProgs.h"
#include "MviClassRecords.h"
#include "SQLunit.h"
#include "SysVisuUtils.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_deskstation_detail {

bool IsMviK(TSupDevice d) { return d == sdMviK_UI || d == sdMviK_UU; }
// sdMviKE is treated as a Nova device throughout, despite its name: it gets the virtual version
// mviS1 and the Nova rows of the status grid.
bool IsNova(TSupDevice d) { return d == sdMvNova || d == sdMviKE; }

// Used for comparing names without regard to case. It works byte by byte, so the length stays the
// same and a position found in the lowered text is valid in the original; Set10mBasic depends on
// that.
std::string StaLower(std::string s)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII letters.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

constexpr TColor CAlertedCol = 0x7280FA;
constexpr TColor CTimeOutCol = 139;

// The hardware kind the variant version stands for (the event class's short name depends on it).
TMvHardware StaHardware(TVirtuVer v) { return v == mviU2 || v == mviU3 ? hwMvUU : hwMvUI; }

const char* StaBoolText(bool b) { return b ? "True" : "False"; }

// The place of OutXY: X when given, else Y; false when neither is.
bool StaSetPoint(TPoint& OutXY, TPoint XY)
{
    // Only one coordinate is written and the other keeps its old value. XY = (30, 40) sets X to 30
    // and leaves Y; (0, 40) sets Y to 40 and leaves X. Zero and negative values count as not
    // given.
    if (XY.X > 0)
        OutXY.X = XY.X;
    else if (XY.Y > 0)
        OutXY.Y = XY.Y;
    else
        return false;
    return true;
}

}  // namespace mv_deskstation_detail

using namespace mv_deskstation_detail;

TOtherRec MakeCOtherRec()
{
    TOtherRec r;
    r.Host = "LocalHost";
    r.Port = 1701;
    r.AlertMsk = AlertBit(alRecB);
    r.DeviceTyp = sdMviK_UI;
    r.BtnTxt = {"Menu", "Menu"};
    return r;
}

TMvGraphStationData::TMvGraphStationData()
{
    FSQL3SecLst = std::make_unique<TValItmLst>();
    FSQL3SecLst->SetMaxLstNum(60);
    FVirSetupLst = std::make_unique<TValSetupLst>();
    for (auto bb : {ltg1, ltg2}) {
        FArcSet10mLst[bb] = std::make_unique<TValSetupLst>();
        FArcSet3secLst[bb] = std::make_unique<TOnlSetupLst>();
        // Both limit colours start out the same; SetAlertColor can set them apart later.
        FArcSet3secLst[bb]->FColUpp = FArcSet3secLst[bb]->FColLow = FGlobal.GetColorRed();
    }
    FMsgLst = std::make_unique<TMsgSetupLst>();
    FAlertCol = {FGlobal.GetColorRed(), clYellow, CAlertedCol, FGlobal.GetColorList(0), FGlobal.GetColorRed()};
    FOSMColor = clLime;
    // The ages start from construction, so a station that has not yet received data is not taken
    // for one that has been silent since time zero.
    FDTLast10m = FDTLast3sec = FRepaintTS = Now();
}

TMvGraphStationData::~TMvGraphStationData() = default;

// The one clock for ages and timeouts here, in nanoseconds. A NowNovaTS hook, when set, replaces
// the system time for all of them at once.
int64_t TMvGraphStationData::Now() const { return NowNovaTS ? NowNovaTS() : TM.DT_to_NovaTS_l(TM.Now()); }

// --- identity

std::string TMvGraphStationData::GetIDName() const
{
    // These two device types answer to a fixed name whatever is stored in IDName, so name
    // comparisons and SQL texts see the fixed name too.
    if (FOther.DeviceTyp == sdTornet) return "mm";
    if (FOther.DeviceTyp == sdComtrade) return "ct";
    return FOther.IDName;
}

std::string TMvGraphStationData::GetIDNameBB(TMvBusBar BB) const
{
    // Only the two-busbar device gets a suffix per busbar. For the others both busbars give the
    // same name, so a lookup by busbar ends at the same setup.
    if (FOther.DeviceTyp == sdMviK_UU) return StaLower(GetIDName() + MvBusBarSymbExt(hwMvUU, BB));
    return StaLower(GetIDName());
}

// Upper bound for the loops over busbars. The bool is used as an index: sdMviK_UU takes entry 1,
// every other type entry 0.
TMvBusBar TMvGraphStationData::GetHighBusBar() const { return CHighBB[FOther.DeviceTyp == sdMviK_UU]; }

std::string TMvGraphStationData::GetIniSectName() const { return "SECTION" + std::to_string(FBasic.Idx); }

bool TMvGraphStationData::IsThisYou(const std::string& StaNam) const
{
    return StaLower(GetIDName()) == StaLower(StaNam);
}

bool TMvGraphStationData::IsThisLikeYou(const std::string& StaNam) const
{
    // StaNam may be any part of the station's own name, not the other way round. The empty text is
    // ruled out first, because find would report it at position 0 and every station would match.
    return !StaNam.empty() && StaLower(GetIDName()).find(StaLower(StaNam)) != std::string::npos;
}

void TMvGraphStationData::SetIDName(const std::string& Name)
{
    // A name that differs only in case counts as the same, so it is neither stored nor does it
    // reset the alerts.
    if (IsThisYou(Name)) return;
    FOther.IDName = Trim(Name);
    ResetAlertStatus();
}

void TMvGraphStationData::SetOtherRec(const TOtherRec& Rec)
{
    // Must be worked out before FOther is overwritten, since it compares the new record with the
    // old device type and name.
    FNewStart = !(Rec.DeviceTyp == FOther.DeviceTyp && IsThisYou(Rec.IDName));
    FOther = Rec;
    // Settings the new device type does not support are switched off here, so that later code need
    // not test the type again.
    if (!IsMviK(FOther.DeviceTyp)) FOther.MviKOfflBtn = false;
    if (!IsMviK(FOther.DeviceTyp) && !IsNova(FOther.DeviceTyp) && FOther.DeviceTyp != sdModBus) FOther.OnlDisp = diOff;
    FSQL3secFirst = true;
}

// --- setup record and device INI file

void TMvGraphStationData::SetBasicRec(const TBasicRec& Rec)
{
    FBasic = Rec;
    const int32_t w = Rec.Posi.Right - Rec.Posi.Left, h = Rec.Posi.Bottom - Rec.Posi.Top;
    // A width or height of zero means "not given" and keeps the present size. The corner is held
    // at 0 or above without shrinking the box: Left = -20 and Right = 180 give w = 200 and bounds
    // from 0 to 200.
    const int32_t cw = w ? w : FBounds.Right - FBounds.Left, ch = h ? h : FBounds.Bottom - FBounds.Top;
    FBounds = {std::max(0, Rec.Posi.Left), std::max(0, Rec.Posi.Top), std::max(0, Rec.Posi.Left) + cw,
               std::max(0, Rec.Posi.Top) + ch};
    FSQL3secFirst = true;
    // The flag is cleared before reading, so the INI file is read once per request and later calls
    // keep the values in memory.
    if (FFromDev) {
        FFromDev = false;
        ReadDevIni();
    }
    // Has to follow ReadDevIni, which may change the device type. The value is only a starting
    // point: Set10mBasic raises it once a table shows a higher version.
    FMvVirtuVer = FOther.DeviceTyp == sdMviK_UU ? mviU2 : (IsNova(FOther.DeviceTyp) ? mviS1 : mviI2);
    AllocateBasicInfo();
}

// Reads the station's section into the records. For most fields the present value serves as the
// default, so a missing key leaves the field as it was. The setup lists are rebuilt from the file
// instead.
void TMvGraphStationData::ReadDevIni()
{
    // Without the host's file name there is nothing to read (the host must set it with FromDev).
    if (!OnDevIniNam) return;
    const std::string fn = OnDevIniNam(*this);
    if (fn.empty()) return;
    TMvIniFile ini(fn);
    const std::string s = GetIniSectName();
    const auto key = [](TPropStat p) { return GetPropStatNam(p); };
    const auto bb1 = [](TPropStat p, int n) { return GetPropStatNam(p) + std::to_string(n); };

    FOther.DeviceTyp = GetSupDeviceTyp(ini.ReadString(s, key(prDevice), GetSupDeviceNam(FOther.DeviceTyp)));
    FOther.MviKOfflBtn = ini.ReadInteger(s, key(prOffline), FOther.MviKOfflBtn) != 0;
    // The clamp keeps a bad number in the file from becoming an enum value outside the known ones:
    // -3 becomes 0 and 99 becomes the last enumerator. The other enum settings below are treated
    // the same way.
    FOther.MiniDisp = TMiniDisp(std::clamp(ini.ReadInteger(s, key(prMiniDisp), FOther.MiniDisp), 0,
                                           int32_t(EnumCount<TMiniDisp>) - 1));
    FOther.IDName = ini.ReadString(s, key(prKennung), FOther.IDName);
    // A version key of 0 selects the two-busbar device. A missing key reads as 1 and changes
    // nothing. The key is deleted once it has been applied.
    if (FOther.DeviceTyp != sdOff && ini.ReadInteger(s, key(prVersion), 1) == 0) {
        FOther.DeviceTyp = sdMviK_UU;
        ini.DeleteKey(s, key(prVersion));
        ini.UpdateFile();
    }
    FBasic.Caption = ini.ReadString(s, key(prCaption), FBasic.Caption);
    FOther.BtnTxt[ltg1] = ini.ReadString(s, key(prBut1), FOther.BtnTxt[ltg1]);
    FOther.BtnTxt[ltg2] = ini.ReadString(s, key(prBut2), FOther.BtnTxt[ltg2]);
    FOther.Host = ini.ReadString(s, key(prHost), FOther.Host);
    FOther.Port = uint16_t(ini.ReadInteger(s, key(prPort), FOther.Port));
    FOther.AlertMsk = TAlertBySet(ini.ReadInteger(s, key(prSoundQuit), AlertExchange(FOther.AlertMsk)));
    FOther.RunRecMsk = uint32_t(ini.ReadInt64(s, key(prRunRec), FOther.RunRecMsk));
    FOther.NovaImport = TNovaImport(std::clamp(ini.ReadInteger(s, key(prNovaOper), FOther.NovaImport), 0,
                                               int32_t(EnumCount<TNovaImport>) - 1));
    FBasic.FontStr = ini.ReadString(s, key(prBoxFont), FBasic.FontStr);
    // Unlike its neighbours, this falls back to the background colour of the style and not to the
    // value already in FBasic.
    FBasic.BGCol = TColor(ini.ReadInteger(s, key(prBGColor), int32_t(FGlobal.StyleBackCol)));
    FBasic.TOut10min = ini.ReadInteger(s, key(prTOut10min), FBasic.TOut10min);
    FBasic.Comment = ini.ReadString(s, key(prComment), FBasic.Comment);
    FDial.Use = ini.ReadInteger(s, key(prDialModem), FDial.Use) != 0;
    FDial.Number = ini.ReadString(s, key(prDialNumber), FDial.Number);
    FDial.PreCmd = ini.ReadString(s, key(prDialCommand), FDial.PreCmd);
    FOther.OnlDisp = TOnlDisp(std::clamp(ini.ReadInteger(s, key(prOnlEnable), FOther.OnlDisp), 0,
                                         int32_t(EnumCount<TOnlDisp>) - 1));

    TStringList cols, lines;
    // Each INI key holds one column, that is, one property for all setups, while SetSetupStr wants
    // one line per setup. The columns are collected and then turned into lines. After the key
    // fixedAfter a constant "0" column goes in, at the place where the archive setups below have
    // their scale.
    const auto group = [&](std::initializer_list<std::string> keys, const std::string& fixedAfter) {
        cols.Clear();
        for (const auto& k : keys) {
            cols.Add(ini.ReadString(s, k, ""));
            if (k == fixedAfter) cols.Add("0");
        }
        RotateItems(cols, lines);
    };
    // The order of the keys is the field order of the setup text. A key moved or left out would
    // shift all the values after it into the wrong fields.
    group({GetCompaProp(prOnlSym), GetCompaProp(prOnlDisp), GetCompaProp(prOnlGrp), GetCompaProp(prOnlBasUnt),
           GetCompaProp(prOnlUnit), GetCompaProp(prOnlAftPnt), GetCompaProp(prOnlColor), GetCompaProp(prOnlColSpc),
           GetCompaProp(prOnlLimLow), GetCompaProp(prOnlLimUpp), GetCompaProp(prOnlAlert), GetCompaProp(prOnlSign),
           GetCompaProp(prOnlPanel), GetCompaProp(prOnlVirtu)},
          GetCompaProp(prOnlUnit));
    // Cleared first: a second read must not double the online setups.
    FArcSet3secLst[FOnlBB]->FreeItems();
    for (int k = 0; k < lines.Count(); ++k) FArcSet3secLst[FOnlBB]->SetSetupStr(k, lines[k]);

    if (FOther.DeviceTyp == sdVirtuOnline) {
        FOther.VirDisp = TOnlDisp(std::clamp(ini.ReadInteger(s, key(prVirtEnable), FOther.VirDisp), 0,
                                             int32_t(EnumCount<TOnlDisp>) - 1));
        // The virtual columns carry no group: each goes to its own field of the setup text (the
        // group takes the symbol, the logarithmic flag stays off).
        const std::string sym = ini.ReadString(s, GetCompaProp(prVirtStaSym), "");
        cols.Clear();
        cols.Add(sym);
        cols.Add(ini.ReadString(s, GetCompaProp(prVirtDisp), ""));
        cols.Add(sym);
        cols.Add(ini.ReadString(s, GetCompaProp(prVirtBasUnt), ""));
        cols.Add(ini.ReadString(s, GetCompaProp(prVirtUnt), ""));
        cols.Add(ini.ReadString(s, GetCompaProp(prVirtScale), ""));
        for (auto p : {prVirtAftPnt, prVirtColor, prVirtColSpc, prVirtLimLow, prVirtLimUpp})
            cols.Add(ini.ReadString(s, GetCompaProp(p), ""));
        RotateItems(cols, lines);
        FVirSetupLst->FreeItems();
        for (int k = 0; k < lines.Count(); ++k) FVirSetupLst->SetSetupStr(k, lines[k]);
    }
    // Array indexes start at the first busbar, but the key names carry b + 1 as their suffix.
    // Devices with one busbar do not touch the second set of lists.
    for (int b = ltg1; b <= GetHighBusBar(); ++b) {
        const int n = b + 1;
        FOther.ArchLink[b] = ini.ReadInteger(s, bb1(prOffEnable, n), FOther.ArchLink[b]) != 0;
        FOther.OnlSepa[b] = ini.ReadInteger(s, bb1(prOnlSepa, n), FOther.OnlSepa[b]);
        cols.Clear();
        for (auto p : {prOffSym, prOffDisp, prOffGrp, prOffBasUnt, prOffUnt, prOffScale, prOffAftPnt, prOffColor,
                       prOffColSpc, prOffLow, prOffUpp, prOffVirtTbl})
            cols.Add(ini.ReadString(s, GetCompaProp(p) + std::to_string(n), ""));
        RotateItems(cols, lines);
        FArcSet10mLst[b]->FreeItems();
        for (int k = 0; k < lines.Count(); ++k) FArcSet10mLst[b]->SetSetupStr(k, lines[k]);
    }
}

// Unpacks RunRecMsk, where each of the three low bits covers a class on both busbars and bit 8
// sets EvlMsk. A mask of 5 (1 + 4) selects the A recordings and the events and leaves EvlMsk off.
void TMvGraphStationData::AllocateBasicInfo()
{
    FRunRec.ClsMsk = {};
    if (FOther.RunRecMsk & 1u) FRunRec.ClsMsk += TDataClsSet{mv_RecA_1, mv_RecA_2};
    if (FOther.RunRecMsk & 2u) FRunRec.ClsMsk += TDataClsSet{mv_RecB_1, mv_RecB_2};
    if (FOther.RunRecMsk & 4u) FRunRec.ClsMsk += TDataClsSet{mv_Evt_1, mv_Evt_2};
    FRunRec.EvlMsk = (FOther.RunRecMsk & 8u) != 0;
    CountTimeOut();
    Changed();
}

// Counts consecutive checks that found a timeout; one good check sets it back to 0. Callers use a
// value above 0 as "timed out".
void TMvGraphStationData::CountTimeOut() { FSQLTimeOut = IsTimeOut() ? FSQLTimeOut + 1 : 0; }

// --- SQL tables, setups and texts

void TMvGraphStationData::SetSQLAppConn(const std::string& Val, bool Connected)
{
    FAppConNam = Val;
    FSQLConnected = Connected;
    // The names belong to the old connection. Until Set3SecBasic and Set10mBasic are called again,
    // queries and virtual setups find no table.
    FSQL3secTbl = {};
    FSQL10mTbl = {};
    FSQLEvtTbl = {};
    if (!FNewStruct && OnSetupFromAck) {
        TStringList SL;
        const std::string usr = FGlobal.GetWinUsr();
        // All requests share SL, so the handler must replace its content; lines left over from one
        // request would otherwise end up in the next setup list.
        const auto ask = [&](const std::string& id, const char* prg) { OnSetupFromAck(*this, SL, id, prg, usr, "SETUP"); };
        ask(GetIDName(), "ONLINE");
        FArcSet3secLst[FOnlBB]->FreeItems();
        for (int k = 0; k < SL.Count(); ++k) FArcSet3secLst[FOnlBB]->SetSetupStr(k, SL[k]);
        for (int b = ltg1; b <= GetHighBusBar(); ++b) {
            ask(GetIDNameBB(TMvBusBar(b)), "ONLINE");
            FArcSet3secLst[b]->FreeItems();
            for (int k = 0; k < SL.Count(); ++k) FArcSet3secLst[b]->SetSetupStr(k, SL[k]);
            ask(GetIDNameBB(TMvBusBar(b)), "ARCHIVE");
            FArcSet10mLst[b]->FreeItems();
            for (int k = 0; k < SL.Count(); ++k) FArcSet10mLst[b]->SetSetupStr(k, SL[k]);
        }
        ask(GetIDName(), "VIRTUAL");
        FVirSetupLst->FreeItems();
        for (int k = 0; k < SL.Count(); ++k) FVirSetupLst->SetSetupStr(k, SL[k]);
    }
    Changed();
}

bool TMvGraphStationData::IsSQLActive() const { return !FOther.StatLocked && FSQLConnected; }

// Tells whether the station is expected to deliver data; timeouts and sound alerts depend on it.
// An MviK device qualifies only after a table was found (FValidData), a Nova device also when its
// import is not siOnline, and the types in the last line as soon as the connection is active.
bool TMvGraphStationData::IsSQLStationaer() const
{
    if (!IsSQLActive()) return false;
    const auto d = FOther.DeviceTyp;
    if ((IsMviK(d) || IsNova(d) || d == sdModBus) && FValidData) return true;
    if (IsNova(d) && FOther.NovaImport != siOnline) return true;
    return d == sdModBus || d == sdCSV || d == sdTornet || d == sdComtrade;
}

void TMvGraphStationData::Set3SecBasic(const std::string& TblNam)
{
    FSQL3secFirst = true;
    TTblTypeInfo ty{};
    const auto cls = AnalyseTblName(TblNam, ty).Cls;
    TMvBusBar bb = ltg1;
    if (cls == vn_Onl)
        FSQL3secTbl[ltg2] = FSQL3secTbl[ltg1];
    else if (cls == mv_3s_2)
        bb = ltg2;
    FSQL3secTbl[bb] = TblNam;
    // The collected rows came from the previous table and would mix with those of the new one.
    FSQL3SecLst->FreeItems();
    FArcSet3secLst[bb]->GeneSQLSymbStr(FOnlCols);
    if (OnClearOnlVirtu && OnOpenOnlVirtu) {
        // Cleared before opening, so that a repeated call does not register the same virtual
        // setups twice. Both handlers must be set, or neither step runs.
        OnClearOnlVirtu(*this, GetIDName());
        for (int j = 0; j < FArcSet3secLst[bb]->Count(); ++j)
            if (FArcSet3secLst[bb]->Items(j)->VirOnl) OnOpenOnlVirtu(*this, GetIDName(), j, FArcSet3secLst[bb]->Items(j));
    }
    CheckTblAlloc(!TblNam.empty());
}

void TMvGraphStationData::Set10mBasic(const std::string& TblNam, TDataClass Cls, TVirtuVer VV)
{
    const TMvBusBar bb = Cls == mv_10m_2 ? ltg2 : ltg1;
    FSQL10mTbl[bb] = TblNam;
    // The version can only rise here, which relies on the order of the enumerators. A table with a
    // lower version still gets its name stored above but leaves the event table alone.
    if (VV >= FMvVirtuVer) {
        FMvVirtuVer = VV;
        // The event table's name is built from the text before "c10m": a name such as "ab_c10m_1"
        // gives "ab_", followed by the short name of the event class and "_0". Without "c10m" in
        // the name there is no event table.
        const auto p = StaLower(TblNam).find("c10m");
        const TMvHardware hw = StaHardware(VV);
        FSQLEvtTbl[bb] = p == std::string::npos
                             ? std::string()
                             : StaLower(TblNam.substr(0, p) + GeneClsShortName(CEvtCls[bb], hw) + "_0");
    }
    CheckTblAlloc(!TblNam.empty());
}

// The flag only goes up: an empty table name does not take back an earlier find, and Changed is
// called just on the first one.
void TMvGraphStationData::CheckTblAlloc(bool Found)
{
    const bool v = FValidData || Found;
    if (v != FValidData) {
        FValidData = v;
        Changed();
    }
}

std::string TMvGraphStationData::GetSQL10mOneTbl() const
{
    return FSQL10mTbl[ltg1].empty() ? FSQL10mTbl[ltg2] : FSQL10mTbl[ltg1];
}

std::string TMvGraphStationData::GetSQLEvtOneTbl() const
{
    return FSQLEvtTbl[ltg1].empty() ? FSQLEvtTbl[ltg2] : FSQLEvtTbl[ltg1];
}

// More than a getter: it also sets FOnlBB and sizes the value array and the row list to the setups
// of that busbar. With diOff or diAlphaSum it returns early and leaves all of these as they were.
std::string TMvGraphStationData::GetOnlineTbl()
{
    const auto od = FOther.OnlDisp;
    if (od == diOff || od == diAlphaSum) return {};
    std::string tbl;
    TMvBusBar bb = ltg1;
    // Here a missing table of the wanted busbar is replaced by that of the other one. bb stays at
    // ltg1 either way, so the setups come from the first list. Other devices use exactly the
    // busbar of the display mode.
    if (FOther.DeviceTyp == sdMvNova) {
        if (od == diAlphaLtg2)
            tbl = FSQL3secTbl[ltg2].empty() ? FSQL3secTbl[ltg1] : FSQL3secTbl[ltg2];
        else
            tbl = FSQL3secTbl[ltg1].empty() ? FSQL3secTbl[ltg2] : FSQL3secTbl[ltg1];
    } else {
        bb = od == diAlphaLtg2 ? ltg2 : ltg1;
        tbl = FSQL3secTbl[bb];
    }
    FOnlBB = bb;
    FSQL3secArr.assign(size_t(FArcSet3secLst[bb]->Count()), 0.0f);
    FSQL3SecLst->SetFieldCnt(FArcSet3secLst[bb]->Count());
    return tbl;
}

// Builds the next online query. A first run, more than 40 counted errors or a missing table name
// make it choose the table and columns afresh; otherwise it goes on with the table in use. An
// empty result means there is nothing to ask.
std::string TMvGraphStationData::GetSQLOnlineCmd()
{
    if (FSQL3secTbl[FOnlBB].empty()) {
        FOther.OnlDisp = diOff;
        return {};
    }
    if (FSQL3secFirst || FSQL3secOnlErr > 40 || FSQL3secOnlTbl.empty()) {
        FSQL3secOnlTbl = GetOnlineTbl();
        FArcSet3secLst[FOnlBB]->GeneSQLSymbStr(FOnlCols);
        FSQL3secOnlErr = 0;
        FSQL3secFirst = true;
    }
    // Table names come from the host's catalogue but are checked all the same.
    if (!IsSQLIdent(FSQL3secOnlTbl) || !SQLSyntax) return {};
    // SetOnlVal counts on this column order: the setup symbols first and the 3D bar's value after
    // them, so the bar's index lies beyond the last setup.
    std::string cols = "ID,Time";
    if (!FArcSet3secLst[FOnlBB]->SQLSymb().empty()) cols += "," + FArcSet3secLst[FOnlBB]->SQLSymb();
    cols += FOnline3DSym;
    // The first query fetches the latest entries, with a count of 30. After that only newer rows
    // are read: with FSQL3secID = 512 the condition is ID>512. SetOnlDT moves that ID on and
    // clears the first-run flag.
    if (FSQL3secFirst) return SQLSyntax->GetLastIDCmd(cols, FSQL3secOnlTbl, "", 30, flTime);
    return fmt::sprintf("SELECT %s FROM %s WHERE %s>%d ORDER BY %s", cols, FSQL3secOnlTbl, "ID", FSQL3secID, "ID");
}

bool TMvGraphStationData::AreYouOnline() const
{
    const auto od = FOther.OnlDisp;
    return (od == diAlphaLtg1 || od == diAlphaLtg2 || od == diCurve || od == diHidden) &&
           FArcSet3secLst[FOnlBB]->Count() > 0;
}

void TMvGraphStationData::SetArch3secCnt(TMvBusBar BB, int32_t n)
{
    FArcSet3secLst[BB]->FreeItems();
    // std::max keeps a negative count from turning into a huge size_t.
    FSQL3secArr.assign(size_t(std::max(0, n)), 0.0f);
}

TColor TMvGraphStationData::GetOnlSetupCol(int32_t Idx) const
{
    const auto* s = FArcSet3secLst[FOnlBB]->Items(Idx);
    return s ? s->GetColor() : CAlertedCol;
}

// Looks at the first setup alone. A result of 0 can mean a different name, no setup or a real
// value of 0.
float TMvGraphStationData::GetSumValue(const std::string& Design) const
{
    const auto* s = FArcSet3secLst[FOnlBB]->Items(0);
    return s && StaLower(s->Disp) == StaLower(Design) ? s->CurVal : 0.0f;
}

TMsgExchange TMvGraphStationData::GetMsgExchange(int32_t Idx) const
{
    TMsgExchange r;
    const auto* m = FMsgLst->Items(Idx);
    if (!m) return r;
    r.Short.Symb = m->sym;
    r.Short.Design = m->Design;
    r.Short.BitNum = m->BitNum;
    r.Short.ColNum = int32_t(m->ColNum);
    r.Short.InUse = m->InUse;
    r.Short.OnLn = m->OnLn;
    r.OutXY = m->OutXY;
    r.MsgState = m->MsgState;
    return r;
}

// BitNum is the key: a message with a known bit updates its entry and returns -1, while a new one
// is appended and its index returned.
int32_t TMvGraphStationData::SetMsgExchange(const TMsgExchange& Msg)
{
    for (int i = 0; i < FMsgLst->Count(); ++i)
        if (FMsgLst->Items(i)->BitNum == Msg.Short.BitNum) {
            FMsgLst->SetRecMsg(*FMsgLst->Items(i), Msg);
            return -1;
        }
    int32_t idx = -1;
    FMsgLst->AddExcMsg(Msg, idx);
    return idx;
}

std::string TMvGraphStationData::GetSqlMsgCmd(int32_t Idx, const TSQLMySQL& D) const
{
    if (!FMsgLst->Items(Idx)) return {};
    const TMsgExchange m = GetMsgExchange(Idx);
    return fmt::sprintf("UPDATE %s SET %s='%d',%s='%d',%s=%d,%s,%s,%s WHERE %s %s %s=%d", "mvmsgsetup", "MsgVisi",
                        m.Short.InUse ? 1 : 0, "MsgOnLn", m.Short.OnLn ? 1 : 0, "MsgCol", m.Short.ColNum,
                        D.GetEqualStr(flMsgTxt, m.Short.Design), D.GetEqualStr(flMsgPas, m.MsgState[0]),
                        D.GetEqualStr(flMsgAct, m.MsgState[1]), D.GetEqualStr(flStat, GetIDName()), D.OpAnd(),
                        "BinNum", m.Short.BitNum);
}

std::string TMvGraphStationData::GetSqlMsgBound(int32_t Idx, const TSQLMySQL& D, std::vector<std::string>& Values) const
{
    Values.clear();
    if (!FMsgLst->Items(Idx)) return {};
    const TMsgExchange m = GetMsgExchange(Idx);
    // The order must match the question marks below one by one, eight of each; the station name
    // and the bit number come last, for the WHERE part.
    Values = {m.Short.InUse ? "1" : "0", m.Short.OnLn ? "1" : "0", std::to_string(m.Short.ColNum), m.Short.Design,
              m.MsgState[0], m.MsgState[1], StaLower(GetIDName()), std::to_string(m.Short.BitNum)};
    return fmt::sprintf("UPDATE mvmsgsetup SET MsgVisi=?,MsgOnLn=?,MsgCol=?,MsgTxt=?,MsgPas=?,MsgAct=? "
                        "WHERE Stat=? %s BinNum=?",
                        D.OpAnd());
}

namespace mv_deskstation_detail {

// Puts VirTbl first (Add) or drops it; pieces "OFF" go in both cases.
template <class L>
bool ExtendVirtuSetup(L& lst, const std::string& Symb, const std::string& VirTbl, bool Add)
{
    for (int i = 0; i < lst.Count(); ++i) {
        auto* s = lst.Items(i);
        if (StaLower(s->Symb) != StaLower(Symb)) continue;
        std::string t = Add ? "," + VirTbl : "";
        std::string rest = s->VirTbl;
        while (!rest.empty()) {
            const std::string piece = ExtractToChar(rest, ',');
            if (StaLower(piece) != StaLower(VirTbl) && StaLower(piece) != "off") t += "," + piece;
        }
        // Each piece was put in with a leading comma, so the first one has to go.
        if (!t.empty()) t.erase(0, 1);
        s->VirTbl = t;
        return true;
    }
    return false;
}

template <class L>
void CollectVirtuSetup(const L& lst, TValSetupLst& SetupLst, const std::string& VirTbl, const std::string& Tbl,
                       bool WithStat)
{
    for (int i = 0; i < lst.Count(); ++i) {
        const auto* s = lst.Items(i);
        std::string rest = s->VirTbl;
        std::vector<std::string> pieces;
        // The loop runs at least once, so a setup without virtual tables still yields one empty
        // piece and is collected when no filter is given.
        do {
            pieces.push_back(ExtractToChar(rest, ','));
        } while (!rest.empty());
        for (const auto& n : pieces)
            if (VirTbl.empty() || StaLower(n) == StaLower(VirTbl))
                SetupLst.AddValSetup(s->Symb, WithStat ? s->StatID + s->Disp : s->Disp, s->Grp, s->Unt, s->Formula,
                                     s->OutXY, s->BaseAuto, s->BasUnt, s->LogScl, s->DecPnt, s->ColNum, s->ColSpc,
                                     s->LowLim, s->UppLim, n, Tbl);
    }
}

}  // namespace mv_deskstation_detail

bool TMvGraphStationData::ExtendOnlVirtuSetup(const std::string& Symb, const std::string& VirTbl, TMvBusBar BB,
                                              bool Add)
{
    return !FSQL3secTbl[BB].empty() && ExtendVirtuSetup(*FArcSet3secLst[BB], Symb, VirTbl, Add);
}

bool TMvGraphStationData::Extend10mVirtuSetup(const std::string& Symb, const std::string& VirTbl, TMvBusBar BB,
                                              bool Add)
{
    return !FSQL10mTbl[BB].empty() && ExtendVirtuSetup(*FArcSet10mLst[BB], Symb, VirTbl, Add);
}

void TMvGraphStationData::GetOnlVirtuSetup(TValSetupLst& SetupLst, const std::string& VirTbl, TMvBusBar BB) const
{
    if (!FSQL3secTbl[BB].empty()) CollectVirtuSetup(*FArcSet3secLst[BB], SetupLst, VirTbl, FSQL3secTbl[BB], false);
}

void TMvGraphStationData::Get10mVirtuSetup(TValSetupLst& SetupLst, const std::string& VirTbl, TMvBusBar BB) const
{
    if (!FSQL10mTbl[BB].empty()) CollectVirtuSetup(*FArcSet10mLst[BB], SetupLst, VirTbl, FSQL10mTbl[BB], true);
}

bool TMvGraphStationData::SetOnlPoint(TMvBusBar BB, int32_t ARow, TPoint XY)
{
    auto* s = FArcSet3secLst[BB]->Items(ARow);
    if (FSQL3secTbl[BB].empty() || !s) return false;
    // The result is not used: the row exists, so the method reports true and signals the summary
    // even when XY held no usable coordinate.
    StaSetPoint(s->OutXY, XY);
    GroupSummaryChanged();
    return true;
}

bool TMvGraphStationData::SetMsgPoint(int32_t ARow, TPoint XY)
{
    auto* m = FMsgLst->Items(ARow);
    if (!m) return false;
    StaSetPoint(m->OutXY, XY);
    GroupSummaryChanged();
    return true;
}

void TMvGraphStationData::StatusToGrid(int32_t Idx, std::vector<TDeskGridLine>& RR,
                                       const std::vector<TDeskConnEntry>& PL) const
{
    // The list is only ever enlarged, and row 9 is not written. Rows 6 to 8 get their text for
    // certain device types only and keep their colour, so a reused list shows the earlier content
    // there.
    if (RR.size() < size_t(CStatusGridLines)) RR.resize(size_t(CStatusGridLines));
    const auto d = FOther.DeviceTyp;
    const bool mvik = IsMviK(d), nova = IsNova(d);
    RR[0] = {fmt::sprintf("No=%d [ID=%d]", Idx, FBasic.Idx), std::nullopt};
    RR[1] = {GetSupDeviceNam(d), *FGlobal.GetColAsPtr(int32_t(d))};
    RR[2] = {FFW, std::nullopt};
    RR[3] = {fmt::sprintf("%s:%s", GetIDName(), FBasic.Caption), std::nullopt};
    RR[4] = {FBasic.Comment, std::nullopt};
    std::string path = "-";
    if (mvik) {
        path = FOther.Host;
        const auto e = std::find_if(PL.begin(), PL.end(), [&](const TDeskConnEntry& c) { return c.Port == FOther.Port; });
        if (e != PL.end()) {
            TStringList f;
            SepaStrToLst(e->Value, f, ';');
            const std::string dest = f.Count() > 1 ? f[1] : "";
            // The entry reads as fields split by ";", the second being the destination and the
            // third its port. A missing or out-of-range port becomes 8000; without the range test
            // 70000 would be cut to 4464 by the cast.
            const int32_t p = f.Count() > 2 ? StrToIntDef(f[2], 8000) : 8000;
            path = ForwardMviK(FOther.Port, uint16_t(p > 0 && p <= 0xFFFF ? p : 8000), FOther.Host, dest);
        }
    } else if (nova) {
        path = ForwardNova(FOther.Port, GetIPCommuNam(FOther.TcpMode), FOther.Host);
    }
    RR[5] = {path, *FGlobal.GetColAsPtr(0)};
    if (mvik) RR[6].Text = FDial.Use ? FDial.Number : "-";
    else if (!nova) RR[6].Text = "-";
    if (mvik)
        RR[7].Text = StaHardware(FMvVirtuVer) == hwMvUU ? FSQL3secTbl[ltg1] + "/" + FSQL3secTbl[ltg2] : FSQL3secTbl[ltg1];
    else if (nova)
        RR[7].Text = FSQL3secOnlTbl;
    if (mvik || nova) RR[8].Text = GetSQL10mOneTbl();
    const TRect& r = FBasic.Posi;
    RR[10] = {fmt::sprintf("%d;%d - %d;%d", r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), std::nullopt};
    RR[11] = {GetAlignNam(TAlign(uint8_t(ControlAlign()))), std::nullopt};
}

void TMvGraphStationData::GetTmOutStr(int32_t Idx, std::vector<TDeskGridLine>& RR) const
{
    if (RR.size() < size_t(CTmOutGridLines)) RR.resize(size_t(CTmOutGridLines));
    const std::string tbl = GetSQL10mOneTbl();
    RR[0] = {fmt::sprintf("%d. %s - %s:%s", Idx, GetSupDeviceNam(FOther.DeviceTyp), GetIDName(), FBasic.Caption),
             std::nullopt};
    RR[1] = {std::to_string(FOther.Port), std::nullopt};
    RR[2] = {tbl, std::nullopt};
    RR[3] = {std::to_string(FBasic.TOut10min), std::nullopt};
    if (tbl.empty()) {
        RR[4] = {"-", std::nullopt};
        RR[5] = {"-", std::nullopt};
        return;
    }
    const int64_t d = Now() - FDTLast10m;
    // The timestamps are in nanoseconds, so dividing by 1000000 gives milliseconds. The absolute
    // value is shown, and GetAccessSign tells whether the last access lies before or after the
    // present time.
    RR[4] = {GetAccessSign() + MilliSecToDuration(uint64_t(d < 0 ? -d : d) / 1000000u), std::nullopt};
    // Shows the counter from the last check and does not test again, so it can lag behind the
    // duration in the row above.
    const bool tout = FSQLTimeOut > 0;
    RR[5] = {StaBoolText(tout), FGlobal.GetColorChange(tout)};
}

// --- online values

void TMvGraphStationData::SetOnlVal(int32_t Idx, float Val)
{
    auto* s = FArcSet3secLst[FOnlBB]->Items(Idx);
    if (s && Idx < int32_t(FSQL3secArr.size())) {
        s->CurVal = Val;
        // One value out of range marks the whole row, so a later value within range must not clear
        // the flag.
        F3_5secExceed = F3_5secExceed || !s->ValInRange();
        FSQL3secArr[size_t(Idx)] = Val;
        return;
    }
    if (!(IsMviK(FOther.DeviceTyp) || IsNova(FOther.DeviceTyp)) || !FOnline3DRec.Act) return;
    auto& r = FOnline3DRec;
    // The value is scaled to the base unit before it is compared with the bounds. std::clamp
    // requires Low not to be above Upp.
    const float v = std::clamp(float(Val * CBasUntFac[r.ba]), r.Low, r.Upp);
    const auto pct = [](double num, double den) {
        // Equal bounds divide nothing: a full bar.
        return den > 0 ? int32_t(std::nearbyint(num / den * 100.0)) : 100;
    };
    // With MinMax the bar shows the position between the bounds: Low 0, Upp 200 and v 50 give 25.
    // Otherwise it is fullest at the nominal value and falls towards both sides: with Low 80, Nomi
    // 100 and Upp 120, both 90 and 110 give 50.
    if (r.MinMax) {
        r.BarLen = int8_t(std::clamp(pct(double(v) - r.Low, double(r.Upp) - r.Low), 0, 100));
        r.BarCol = ColFromSteps(r.BarCols[0], r.BarCols[1], r.BarCols[2], 100, r.BarLen);
    } else if (r.Nomi > v) {
        r.BarLen = int8_t(std::clamp(pct(double(v) - r.Low, double(r.Nomi) - r.Low), 0, 100));
        r.BarCol = ColFromSteps(r.BarCols[0], r.BarCols[1], 100, r.BarLen);
    } else {
        r.BarLen = int8_t(std::clamp(100 - pct(double(v) - r.Nomi, double(r.Upp) - r.Nomi), 0, 100));
        // The length is turned back into the distance from the nominal value, so the colour moves
        // from the middle step to the upper one as the value rises.
        r.BarCol = ColFromSteps(r.BarCols[1], r.BarCols[2], 100, 100 - r.BarLen);
    }
    FOnl3DFlag = true;
}

// Closes a row whose values SetOnlVal has already stored, since the value array is added to the
// list here. It also clears the error count and ends the first run, so the next query reads on
// from ID.
void TMvGraphStationData::SetOnlDT(int32_t ID, int64_t Val)
{
    FSQL3secOnlErr = 0;
    ++FOnlNumber;
    FDTLast3sec = Val;
    FSQL3secID = ID;
    CountTimeOut();
    FSQL3secFirst = false;
    FSQL3SecLst->AddItem(Val, FSQL3secArr, F3_5secExceed);
    const bool exceed = IsOnlineExceed();
    // Without a handler P is false, so the box is never enlarged and an enlarged one goes back to
    // its set size.
    const bool P = OnMiniDispPopUp ? OnMiniDispPopUp(*this, FOther.MiniDisp == miniStatus && exceed) : false;
    if (FOther.MiniDisp == miniStatus && FExtendable) {
        const int32_t pw = FBasic.Posi.Right - FBasic.Posi.Left, ph = FBasic.Posi.Bottom - FBasic.Posi.Top;
        if (FIsExtended) {
            if (!(exceed && P)) {
                FIsExtended = false;
                FBounds.Right = FBounds.Left + pw;
                FBounds.Bottom = FBounds.Top + ph;
            }
        } else if (P && exceed) {
            FIsExtended = true;
            // The box grows from the size in the setup record but never shrinks in doing so: with
            // a set width of 100 and a factor of 1.5 it becomes 150, while a box already 200 wide
            // stays at 200.
            FBounds.Right = FBounds.Left + std::max(int32_t(float(pw) * FExtendFactor), FBounds.Right - FBounds.Left);
            FBounds.Bottom = FBounds.Top + std::max(int32_t(float(ph) * FExtendFactor), FBounds.Bottom - FBounds.Top);
        }
    }
    Changed();
}

void TMvGraphStationData::IncOnlineError(bool SQLErr)
{
    // An SQL error with no errors counted before switches the online display off and forgets the
    // table. Other failures are only counted; once the count passes 40, GetSQLOnlineCmd chooses
    // the table again.
    if (SQLErr && FSQL3secOnlErr == 0) {
        FOther.OnlDisp = diOff;
        FSQL3secTbl[FOnlBB].clear();
    } else {
        ++FSQL3secOnlErr;
    }
    Changed();
}

void TMvGraphStationData::SetOnline3D(const std::string& Text)
{
    FSQL3secFirst = true;
    FOnline3DRec.StrToRec(Text);
    // The bar's symbol goes into the select list: only a checked column name or formula.
    FOnline3DSym.clear();
    if (FOnline3DRec.Act) {
        const std::string e = DeskSymbolExpr(FOnline3DRec.Sym, FOnlCols);
        // A symbol that gives no expression is replaced by NULL, so the column a3D is still in the
        // result.
        FOnline3DSym = fmt::sprintf(",%s as a3D", e.empty() ? "NULL" : e);
    }
}

std::string TMvGraphStationData::GetDTLast3sec() const { return TMvTimeProgs::NovaTS_to_StrMilSec(FDTLast3sec); }

// --- alerts

std::string TMvGraphStationData::GetAltInfo() const
{
    const int64_t d = Now() - FRepaintTS;
    return fmt::sprintf("RecorderAlert=%d<%d %s & EventAlert=%d<%d %s Repaint:%d/%u%s", FRecIDQuit, FRecID,
                        StaBoolText(FRecIDQuit < FRecID), FEvtIDQuit, FEvtID, StaBoolText(FEvtIDQuit < FEvtID),
                        PaintGeneration(), uint64_t(d > 0 ? d / CNanoPerSec : 0), "sec");
}

void TMvGraphStationData::SetAlertColor(TAlertCol Idx, TColor Col)
{
    FAlertCol[Idx] = Col;
    // The limit colours reach only the setup list of the busbar in use; the other list keeps its
    // own.
    if (Idx == alLimLow) FArcSet3secLst[FOnlBB]->FColLow = Col;
    if (Idx == alLimUpp) FArcSet3secLst[FOnlBB]->FColUpp = Col;
}

void TMvGraphStationData::SetProgramSetup(bool Val)
{
    const auto d = FOther.DeviceTyp;
    FArchData = Val && (IsMviK(d) || IsNova(d) || d == sdModBus || d == sdVirtuOnline || d == sdVirtuArchive);
    Changed();
}

void TMvGraphStationData::TabAlert(const std::string& Txt)
{
    FTabCaption = GetIDName() + "/" + Txt;
    ++FTabAlertNum;
}

// Returns true only if the station should also sound, so false does not mean that there was no
// alert. FRecID only rises: with 10 acknowledged, ID 12 raises an alert, and a later call with 9
// still counts as open because 12 is kept.
bool TMvGraphStationData::SetAlertRec(int32_t RecID, TMvRecTyp Typ)
{
    FRecID = std::max(FRecID, RecID);
    const TAlertBySet A = CRecAlt[Typ];
    bool r = false;
    if (FRecIDQuit < FRecID && (A & FOther.AlertMsk)) {
        // Must come before IsSoundAlert, which looks for the alert in FAlertViaAct.
        FAlertViaAct |= A;
        r = (FOther.AlertMsk & AlertBit(alSound)) != 0;
        FReplayActive = FReplayActive || IsSoundAlert();
        FOSMColor = CAlertedCol;
        if (OnTabSheet() && FAlertTabs && r) TabAlert("Neue Störschriebe");
        Changed();
    }
    return r;
}

bool TMvGraphStationData::SetAlertEvt(int32_t EvtID)
{
    FEvtID = std::max(FEvtID, EvtID);
    bool r = false;
    if (FEvtIDQuit < FEvtID && (FOther.AlertMsk & AlertBit(alEvt))) {
        FAlertViaAct |= AlertBit(alEvt);
        r = (FOther.AlertMsk & AlertBit(alSound)) != 0;
        FReplayActive = FReplayActive || IsSoundAlert();
        FOSMColor = CAlertedCol;
        if (OnTabSheet() && FAlertTabs && r) TabAlert("Neue EN-Ereignisse");
        Changed();
    }
    return r;
}

// Acknowledging makes GetAltRecID return 0 once Num reaches the highest ID, but FAlertViaAct stays
// set, so IsOneAlerted holds until ResetAlertStatus.
void TMvGraphStationData::SetAltRecQuit(int32_t Num)
{
    if (Num == FRecIDQuit) return;
    FRecIDQuit = Num;
    Changed();
}

void TMvGraphStationData::SetAltEvtQuit(int32_t Num)
{
    if (Num == FEvtIDQuit) return;
    FEvtIDQuit = Num;
    Changed();
}

int32_t TMvGraphStationData::GetAltRecID() const
{
    return (FOther.AlertMsk & CAlertRecSet) && FRecIDQuit < FRecID ? FRecID : 0;
}

int32_t TMvGraphStationData::GetAltEvtID() const
{
    return (FOther.AlertMsk & AlertBit(alEvt)) && FEvtIDQuit < FEvtID ? FEvtID : 0;
}

bool TMvGraphStationData::IsOneAlerted() const { return (FOther.AlertMsk & FAlertViaAct) != 0; }

bool TMvGraphStationData::IsSoundAlert() const
{
    return IsSQLStationaer() && (FOther.AlertMsk & AlertBit(alSound)) && IsOneAlerted();
}

bool TMvGraphStationData::GetReplaySound() const
{
    return IsSoundAlert() && (FOther.AlertMsk & AlertBit(alReSound)) && FReplayActive;
}

void TMvGraphStationData::ResetAlertStatus()
{
    // The present input state becomes the new baseline, so only changes from here on raise a
    // message alert again.
    FBinMsgStart = FBinMsgState;
    FAlertViaAct = 0;
    FBinMsgChange = 0;
    FOSMColor = clLime;
    Changed();
}

void TMvGraphStationData::SetBinMsgState(const TMsgStatus& Msg)
{
    if (FBinMsgFirst) {
        FBinMsgStart = FBinMsgState = Msg;
        FBinMsgFirst = false;
    } else if (Msg.TS > FBinMsgStart.TS) {
        FBinMsgState = Msg;
        if (Msg.State != FBinMsgStart.State) FAlertViaAct |= AlertBit(alMsg);
        FReplayActive = FReplayActive || IsSoundAlert();
        // Collects every bit that has ever differed from the baseline: 0101 followed by 0110 marks
        // 0011. An input that goes back to its old state stays marked until the reset.
        FBinMsgChange |= FBinMsgStart.State ^ FBinMsgState.State;
        if (OnTabSheet() && FAlertTabs) TabAlert("Status-Änderung am Binäreingang");
    }
    Changed();
}

// --- supervision

int64_t TMvGraphStationData::GetAccessDiffInSec() const
{
    const int64_t d = Now() - FDTLast10m;
    return (d < 0 ? -d : d) / CNanoPerSec;
}

char TMvGraphStationData::GetAccessSign() const { return FDTLast10m > Now() ? '+' : '-'; }

bool TMvGraphStationData::IsTimeOut() const
{
    if (!IsSQLStationaer() || FBasic.TOut10min <= 0) return false;
    // The limit is in minutes: a setting of 15 gives 900 seconds, and the timeout starts at 901
    // whole seconds. Times ahead of the clock count by their distance too. A missing 10-minute
    // table is a timeout whatever the age.
    return GetAccessDiffInSec() > int64_t(FBasic.TOut10min) * 60 || GetSQL10mOneTbl().empty();
}

void TMvGraphStationData::SetLast10mAccess(int64_t TS)
{
    // Stored first, because IsTimeOut below measures the age from it.
    FDTLast10m = TS;
    const int32_t N = FSQLTimeOut;
    if (IsTimeOut()) {
        ++FSQLTimeOut;
        FOSMColor = CTimeOutCol;
    } else {
        FSQLTimeOut = 0;
        // When a timeout ends, the alert colour returns if an alert is still open; the timeout
        // colour takes precedence while it lasts.
        FOSMColor = IsOneAlerted() ? CAlertedCol : clLime;
    }
    // Equal counts mean that there was no timeout before or now. While a timeout lasts the counter
    // rises on each call, so the tab alert and Changed are repeated.
    if (FSQLTimeOut == N) return;
    if (OnTabSheet() && FAlertTabs && FSQLTimeOut > 0) TabAlert("Überschreitung Timeout-Zeit");
    Changed();
}

void TMvGraphStationData::SetRSSvrStatus(uint16_t RSPort, const TComStateSet& Status)
{
    // Status reports for another station's port are ignored.
    if (RSPort != FOther.Port) return;
    FRunStateSet = Status;
    Changed();
}

// Each call counts, even when the answer is no. Given a suitable version and a chosen class, every
// second call returns true: counts 1 and 3 do, count 2 does not.
bool TMvGraphStationData::CheckRunRec()
{
    ++FRunRec.Numb;
    const bool vv = FMvVirtuVer == mviU3 || FMvVirtuVer == mviI3 || FMvVirtuVer == mviI4;
    return vv && !FRunRec.ClsMsk.Empty() && FRunRec.Numb > 0 && (FRunRec.Numb % 2) == 1;
}

void TMvGraphStationData::SetLastRunRec(int64_t DT, uint32_t VV, bool ES)
{
    const TDataClsSet N = FRunRec.ClsState;
    FRunRec.LastDT = DT;
    FRunRec.EvlStopp = ES;
    FRunRec.ClsState = {};
    static constexpr std::array<TDataClass, 6> cls = {mv_RecA_1, mv_RecB_1, mv_Evt_1, mv_RecA_2, mv_RecB_2, mv_Evt_2};
    // Bit positions counted from 1, in the order of cls; 0 means that the class has no bit in this
    // version. The second-busbar classes therefore never show up for the one-busbar versions.
    static constexpr std::array<int, 6> bitsU = {6, 7, 9, 15, 16, 18};
    static constexpr std::array<int, 6> bitsI = {6, 7, 9, 0, 0, 0};
    const bool u = FMvVirtuVer == mviU2 || FMvVirtuVer == mviU3;
    const bool i = FMvVirtuVer == mviI2 || FMvVirtuVer == mviI3 || FMvVirtuVer == mviI4;
    for (size_t k = 0; k < cls.size(); ++k) {
        const int B = u ? bitsU[k] : (i ? bitsI[k] : 0);
        // A cleared bit is what includes the class. Position 6 tests bit value 32, so VV = 32 on a
        // two-busbar version leaves out mv_RecA_1 and includes the other five.
        if (B > 0 && ((VV >> (B - 1)) & 1u) == 0) FRunRec.ClsState.Include(cls[k]);
    }
    if (!(FRunRec.ClsState == N)) Changed();
}

}  // namespace mv
