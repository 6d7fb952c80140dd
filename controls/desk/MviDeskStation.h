// The data side of a station tile on the station desk: its identity and connection records, its
// setup read from the device INI file, the tables and value setups its host hands in, the SQL
// texts it builds for the host, and the live state the host pushes in (online values, the online
// bar, alerts, binary inputs, time-out and run-state supervision). It opens no database: the host
// runs the texts and feeds the results back. The painted tile derives from it and repaints in
// Changed(). User-interface thread only.
#pragma once

#include "MviDeskRecs.h"

#include "MvDateTime.h"
#include "MvDevFlags.h"
#include "MvMsgSetup.h"
#include "MvNovaStructEnums.h"
#include "MvTblName.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class TStringList;
class TSQLMySQL;

MV_ENUM(TOnlDisp, uint8_t, diOff, diAlphaLtg1, diAlphaLtg2, diCurve, diHidden, diAlphaSum);
using TOnlDispSet = TSet<TOnlDisp>;
MV_ENUM(TMiniDisp, uint8_t, miniOff, miniArchLink, miniStatus);
MV_ENUM(TNovaImport, uint8_t, siOnline, siOffline, siMix);
// The station type of each device kind.
inline constexpr std::array<TStationType, EnumCount<TSupDevice>> CStationType = {
    stMvDef, stMvDef, stMvDef, stNova, stNova, stRegulon, stModBus, stCSV, stMobile, stComtrade, stMvDef, stMvDef};
inline constexpr std::array<std::string_view, EnumCount<TOnlDisp>> COnlineDisp = {
    "Aus", "Alphanumerisch", "Alphanumerisch (Ltg2)", "Grafisch", "Verborgen", "Alphanumerisch+Summe"};

// Alert kinds; bit n of the 16-bit set is kind n.
enum TAlertBy : uint8_t {
    alRecA = 0, alRecB = 1, alRecC = 2, alRecS = 3, alEvt = 4, alMsg = 5, alSound = 7, alReSound = 8
};
using TAlertBySet = uint16_t;
constexpr TAlertBySet AlertBit(TAlertBy a) { return TAlertBySet(1u << a); }
inline constexpr TAlertBySet CAlertRecSet = AlertBit(alRecA) | AlertBit(alRecB) | AlertBit(alRecC) | AlertBit(alRecS);
// The alert mask as the integer the INI file keeps.
inline uint16_t AlertExchange(TAlertBySet s) { return s; }

using TMvBusBarStr = std::array<std::string, 2>;

struct TOtherRec {
    std::string IDName, Master;
    std::string Host;
    uint16_t Port = 0;
    bool Replace = false;
    bool StatLocked = false;
    TAlertBySet AlertMsk = 0;
    uint32_t RunRecMsk = 0;
    TSupDevice DeviceTyp = sdOff;
    TIPCommu TcpMode = ipv4;
    TMiniDisp MiniDisp = miniOff;
    bool MviKOfflBtn = false;
    TNovaImport NovaImport = siOnline;
    TMvBusBarStr BtnTxt;
    std::array<int32_t, 2> OnlSepa{};
    std::array<bool, 2> ArchLink{};
    TOnlDisp OnlDisp = diOff;
    TOnlDisp VirDisp = diOff;
};
TOtherRec MakeCOtherRec();
inline const TOtherRec COtherRec = MakeCOtherRec();

// The highest bus bar, by whether the device is sdMviK_UU; the event class of each bus bar; the
// alert kind of each recorder type.
inline constexpr std::array<TMvBusBar, 2> CHighBB = {ltg1, ltg2};
inline constexpr std::array<TDataClass, 2> CEvtCls = {mv_Evt_1, mv_Evt_2};
inline constexpr std::array<TAlertBySet, EnumCount<TMvRecTyp>> CRecAlt = {
    0, AlertBit(alRecA), AlertBit(alRecB), AlertBit(alRecC), AlertBit(alRecS), 0};

struct TDialRec {
    bool Use = false;
    std::string Number, PreCmd;
};

struct TRunRec {
    TDataClsSet ClsMsk, ClsState;
    bool EvlMsk = false, EvlStopp = false;
    int64_t LastDT = 0;  // Nova time stamp of the last report
    int32_t Numb = 0;
};

struct TMsgStatus {
    int64_t TS = 0;
    uint32_t State = 0;
};

// The last flagging information of a bus bar, kept for the host.
struct TLastFlagInfo {
    TDateTime DT = 0;
    TMvNovaFlagSet Flag;
};

// One line of a host's status grid: its text and, where the grid colours the line, the colour.
struct TDeskGridLine {
    std::string Text;
    std::optional<TColor> Col;
};

// An entry of the host's connection list: its ";"-fields and the station port it belongs to.
struct TDeskConnEntry {
    std::string Value;
    uint16_t Port = 0;
};

class TMvGraphStationData {
public:
    TMvGraphStationData();
    virtual ~TMvGraphStationData();
    TMvGraphStationData(const TMvGraphStationData&) = delete;
    TMvGraphStationData& operator=(const TMvGraphStationData&) = delete;

    // --- host callbacks (checked before each call)
    std::function<std::string(TMvGraphStationData&)> OnDevIniNam;
    std::function<void(TMvGraphStationData&, TStringList& SL, const std::string& StatID, const std::string& PrgNam,
                       const std::string& PrgUsr, const std::string& Context)>
        OnSetupFromAck;
    std::function<void(TMvGraphStationData&, const std::string& StatID)> OnClearOnlVirtu;
    std::function<void(TMvGraphStationData&, const std::string& StatID, int32_t Idx, TOnlSetupCls* pOnl)> OnOpenOnlVirtu;
    std::function<bool(TMvGraphStationData&, bool IsPopUp)> OnMiniDispPopUp;
    // Now as Nova time stamp (ns); tests drive it.
    std::function<int64_t()> NowNovaTS;

    // --- identity
    const TOtherRec& OtherRec() const { return FOther; }
    void SetOtherRec(const TOtherRec& Rec);
    const TDialRec& DialRec() const { return FDial; }
    void SetDialRec(const TDialRec& d) { FDial = d; }
    std::string GetIDName() const;
    std::string GetIDNameBB(TMvBusBar BB) const;
    void SetIDName(const std::string& Name);
    TMvBusBar GetHighBusBar() const;
    std::string GetIniSectName() const;
    bool IsThisYou(const std::string& StaNam) const;
    bool IsThisLikeYou(const std::string& StaNam) const;
    bool NewStart() const { return FNewStart; }
    TVirtuVer MvVirtuVer() const { return FMvVirtuVer; }
    TStationType GetStationType() const { return CStationType[FOther.DeviceTyp]; }
    void SetMvVirtuVer(TVirtuVer v) { FMvVirtuVer = v; }

    // --- setup record and device INI file
    // The record with the tile's current bounds as its position.
    TBasicRec GetBasicRec() const
    {
        TBasicRec r = FBasic;
        r.Posi = FBounds;
        return r;
    }
    void SetBasicRec(const TBasicRec& Rec);
    void SetFromDev(bool v) { FFromDev = v; }
    void SetNewStruc(bool v) { FNewStruct = v; }
    const TRunRec& RunRec() const { return FRunRec; }
    void AllocateBasicInfo();

    // --- SQL tables, setups and texts
    void SetSQLAppConn(const std::string& Val, bool Connected);
    bool IsSQLActive() const;
    bool IsSQLStationaer() const;
    void Set3SecBasic(const std::string& TblNam);
    void Set10mBasic(const std::string& TblNam, TDataClass Cls, TVirtuVer VV);
    void CheckTblAlloc(bool Found);
    std::string GetSQL3secTbl(TMvBusBar BB) const { return FSQL3secTbl[BB]; }
    std::string GetSQL10mTbl(TMvBusBar BB) const { return FSQL10mTbl[BB]; }
    std::string GetSQLEvtTbl(TMvBusBar BB) const { return FSQLEvtTbl[BB]; }
    std::string GetSQL10mOneTbl() const;
    std::string GetSQLEvtOneTbl() const;
    std::string GetOnlineTbl();
    // The online query; empty when there is nothing to ask (or a table name is refused).
    std::string GetSQLOnlineCmd();
    // The online table's real columns (from the host's catalogue): setups naming other columns
    // are selected as NULL. Empty: only the name form is checked.
    void SetOnlineColumns(std::vector<std::string> Cols) { FOnlCols = std::move(Cols); }
    int32_t SQL3secID() const { return FSQL3secID; }
    TOnlSetupLst& GetArch3secLst(TMvBusBar BB) { return *FArcSet3secLst[BB]; }
    TValSetupLst& GetArch10mLst(TMvBusBar BB) { return *FArcSet10mLst[BB]; }
    TValSetupLst& VirSetupLst() { return *FVirSetupLst; }
    TValItmLst& SQL3SecLst() { return *FSQL3SecLst; }
    int32_t GetOnlSetupCnt() const { return FArcSet3secLst[FOnlBB]->Count(); }
    TOnlSetupCls* Get3SecOnlCls(int32_t Idx) const { return FArcSet3secLst[FOnlBB]->Items(Idx); }
    bool AreYouOnline() const;
    void SetArch3secCnt(TMvBusBar BB, int32_t n);
    // The setters free the setups; the count is not used.
    void SetOnlCount(int32_t) { FArcSet3secLst[FOnlBB]->FreeItems(); }
    void SetVirCount(int32_t) { FVirSetupLst->FreeItems(); }
    void SetArch10mCnt(TMvBusBar BB, int32_t) { FArcSet10mLst[BB]->FreeItems(); }
    // 0x7280FA for an index outside the online list.
    TColor GetOnlSetupCol(int32_t Idx) const;
    float GetSumValue(const std::string& Design) const;
    bool AreYouMessage() const { return FMsgLst->FOnlNum > 0; }
    bool AreYouVirtual() const { return FOther.DeviceTyp == sdVirtuOnline; }
    int32_t GetMsgAllCnt() const { return FMsgLst->Count(); }
    TMsgSetup* GetMsgSetup(int32_t Idx) const { return FMsgLst->Items(Idx); }
    void FreeMsgLstItems() { FMsgLst->FreeItems(); }
    TMsgSetupLst& MsgLst() { return *FMsgLst; }
    TMsgExchange GetMsgExchange(int32_t Idx) const;
    int32_t SetMsgExchange(const TMsgExchange& Msg);
    // The UPDATE of message setup Idx with its texts as the dialect's literals; empty for an
    // index outside the list or without a dialect.
    std::string GetSqlMsgCmd(int32_t Idx, const TSQLMySQL& Dialect) const;
    // The same UPDATE with "?" for every value, and the values in order (texts as they stand).
    std::string GetSqlMsgBound(int32_t Idx, const TSQLMySQL& Dialect, std::vector<std::string>& Values) const;
    bool ExtendOnlVirtuSetup(const std::string& Symb, const std::string& VirTbl, TMvBusBar BB, bool Add);
    bool Extend10mVirtuSetup(const std::string& Symb, const std::string& VirTbl, TMvBusBar BB, bool Add);
    // Adds the setups of bus bar BB that feed virtual table VirTbl (every one when it is empty).
    void GetOnlVirtuSetup(TValSetupLst& SetupLst, const std::string& VirTbl, TMvBusBar BB) const;
    void Get10mVirtuSetup(TValSetupLst& SetupLst, const std::string& VirTbl, TMvBusBar BB) const;
    // Places online value ARow of bus bar BB (message ARow) in the group's summary picture: X when
    // XY.X > 0, else Y when XY.Y > 0. False (nothing changed) for an index outside the list or,
    // for an online value, a bus bar without online table.
    bool SetOnlPoint(TMvBusBar BB, int32_t ARow, TPoint XY);
    bool SetMsgPoint(int32_t ARow, TPoint XY);

    // --- the host's status grids (lines shorter than needed are added)
    static constexpr int32_t CStatusGridLines = 12, CTmOutGridLines = 6;
    std::string FFW;  // firmware text the host sets for the status grid
    // The tile's column of the station status grid; PL is the host's connection list. Line 9 and,
    // for some devices, lines 6 to 8 keep what RR held.
    void StatusToGrid(int32_t Idx, std::vector<TDeskGridLine>& RR, const std::vector<TDeskConnEntry>& PL) const;
    // The tile's column of the time-out grid.
    void GetTmOutStr(int32_t Idx, std::vector<TDeskGridLine>& RR) const;

    // --- online values
    void SetOnlVal(int32_t Idx, float Val);
    void SetOnlDT(int32_t ID, int64_t Val);
    void IncOnlineError(bool SQLErr);
    void ResetExceedFlag() { F3_5secExceed = FOnl3DFlag = false; }
    bool IsOnlineExceed() const { return F3_5secExceed; }
    void SetOnline3D(const std::string& Text);
    std::string GetOnline3D() const { return FOnline3DRec.RecToStr(); }
    const TOnline3DRec& Online3DRec() const { return FOnline3DRec; }
    std::string GetOnline3DDisp() const { return FOnline3DRec.RecToDisp(); }
    bool Onl3DFlag() const { return FOnl3DFlag; }
    // The time of the last online row with milliseconds.
    std::string GetDTLast3sec() const;
    int64_t DTLast3sec() const { return FDTLast3sec; }
    int32_t OnlNumber() const { return FOnlNumber; }
    int32_t OnlErrCount() const { return FSQL3secOnlErr; }
    const std::vector<float>& OnlValues() const { return FSQL3secArr; }
    bool IsExtended() const { return FIsExtended; }
    void SetExtendable(bool v) { FExtendable = v; }
    TRect CurBounds() const { return FBounds; }

    // --- alerts
    bool SetAlertRec(int32_t RecID, TMvRecTyp Typ);
    bool SetAlertEvt(int32_t EvtID);
    void SetQuitRec(int32_t VV) { FRecID = std::max(FRecID, VV); }
    void SetQuitEvt(int32_t VV) { FEvtID = std::max(FEvtID, VV); }
    void SetAltRecQuit(int32_t Num);
    void SetAltEvtQuit(int32_t Num);
    int32_t GetAltRecID() const;
    int32_t GetAltEvtID() const;
    bool IsOneAlerted() const;
    bool IsSoundAlert() const;
    bool GetReplaySound() const;
    void ResetAlertStatus();
    void SetBinMsgState(const TMsgStatus& Msg);
    const TMsgStatus& BinMsgState() const { return FBinMsgState; }
    uint32_t BinMsgChange() const { return FBinMsgChange; }
    TAlertBySet AlertViaAct() const { return FAlertViaAct; }
    TColor OSMColor() const { return FOSMColor; }
    // The caption the tab sheet holding the tile takes for the last alert (empty: none).
    const std::string& TabAlertCaption() const { return FTabCaption; }
    // Counts the tab alerts: each one renames the tab, also with the caption of the one before.
    uint32_t TabAlertNum() const { return FTabAlertNum; }
    void SetAlertTabs(bool v) { FAlertTabs = v; }
    // The acknowledged and newest record and event numbers, the paint count and the seconds since
    // the last painting, as one diagnostic line.
    std::string GetAltInfo() const;
    TColor AlertCol(TAlertCol Idx) const { return FAlertCol[Idx]; }
    // The limit colours also go to the online list shown.
    void SetAlertColor(TAlertCol Idx, TColor Col);
    // The painted tile calls this at each painting: the diagnostic line counts the seconds from it.
    void NoteRepaint() { FRepaintTS = Now(); }

    // --- program setup and flagging
    // Whether the suite's programs can show archive data of the station (only devices that have any).
    void SetProgramSetup(bool Val);
    bool ArchData() const { return FArchData; }
    void SetFlagging(TMvBusBar BB, const TLastFlagInfo& Info) { FFlagInfo[BB] = Info; }
    const TLastFlagInfo& FlagInfo(TMvBusBar BB) const { return FFlagInfo[BB]; }

    // --- supervision
    void SetLast10mAccess(int64_t TS);
    int64_t Last10mAccess() const { return FDTLast10m; }
    bool IsTimeOut() const;
    int64_t GetAccessDiffInSec() const;
    char GetAccessSign() const;
    int32_t TimeOutCount() const { return FSQLTimeOut; }
    bool CheckRunRec();
    void SetLastRunRec(int64_t DT, uint32_t VV, bool ES);
    // A report of the redundant server connection; only the one for this station's port counts.
    void SetRSSvrStatus(uint16_t RSPort, const TComStateSet& Status);
    const TComStateSet& RunStateSet() const { return FRunStateSet; }

protected:
    // The tile repaints; the data side only counts.
    virtual void Changed() { ++FChangeCnt; }
    // Whether the tile lies on a tab sheet (the painted tile answers).
    virtual bool OnTabSheet() const { return false; }
    void TabAlert(const std::string& Txt);
    // The group box whose summary picture shows the tile repaints it (the painted tile does).
    virtual void GroupSummaryChanged() {}
    // The base's paint generation counter (the painted tile answers).
    virtual int32_t PaintGeneration() const { return 0; }
    // The control's own alignment in its parent; without a control, the record's.
    virtual TCtrlAlign ControlAlign() const { return FBasic.Algn; }

public:
    int32_t ChangeCount() const { return FChangeCnt; }

protected:
    // The painted tile reads and sets these fields directly.
    int64_t Now() const;
    void CountTimeOut();
    void ReadDevIni();

    TBasicRec FBasic;
    TOtherRec FOther;
    TDialRec FDial;
    TRunRec FRunRec;
    TVirtuVer FMvVirtuVer = mviErr;
    TRect FBounds{};
    bool FFromDev = false, FNewStruct = false, FNewStart = false;
    bool FExtendable = false, FIsExtended = false, F3_5secExceed = false, FOnl3DFlag = false;
    bool FSQLConnected = false, FValidData = false;
    bool FAlertTabs = false, FReplayActive = false;
    std::string FAppConNam, FTabCaption;
    uint32_t FTabAlertNum = 0;
    int32_t FOnlNumber = 0, FSQLTimeOut = 0, FChangeCnt = 0;
    TAlertBySet FAlertViaAct = 0;
    TColor FOSMColor = 0;
    bool FBinMsgFirst = true;
    TMsgStatus FBinMsgState, FBinMsgStart;
    uint32_t FBinMsgChange = 0;
    int32_t FEvtID = 0, FEvtIDQuit = 0, FRecID = 0, FRecIDQuit = 0;
    int64_t FDTLast10m = 0, FDTLast3sec = 0;
    std::vector<float> FSQL3secArr;
    bool FSQL3secFirst = true;
    int32_t FSQL3secID = 0, FSQL3secOnlErr = 0;
    std::unique_ptr<TValItmLst> FSQL3SecLst;
    TMvBusBarStr FSQL3secTbl, FSQL10mTbl, FSQLEvtTbl;
    std::string FSQL3secOnlTbl;
    std::vector<std::string> FOnlCols;
    std::unique_ptr<TValSetupLst> FVirSetupLst;
    std::array<std::unique_ptr<TOnlSetupLst>, 2> FArcSet3secLst;
    TOnline3DRec FOnline3DRec;
    std::string FOnline3DSym;
    std::array<std::unique_ptr<TValSetupLst>, 2> FArcSet10mLst;
    std::unique_ptr<TMsgSetupLst> FMsgLst;
    TMvBusBar FOnlBB = ltg1;
    std::array<TColor, EnumCount<TAlertCol>> FAlertCol{};
    float FExtendFactor = 2.5f;  // a status mini tile's enlargement on a limit violation
    bool FArchData = false;
    std::array<TLastFlagInfo, 2> FFlagInfo{};
    TComStateSet FRunStateSet;
    int64_t FRepaintTS = 0;  // Nova time stamp of the last painting
};

}  // namespace mv
