// The descriptor of one table of the measurement database for the visualisation windows: its
// station, kind, class and time span, its columns with their selection and formulas, its events,
// the texts that describe it and the field list of a SELECT over it (computed columns and the
// joins of split tables included); the list of descriptors with the orders of the station tree.
//
// Column and table names that reach SQL text are checked (letters, digits, "_"); a refused name
// is logged and the field list is empty. Formulas are program text built by the formula
// builders below or by the caller from the dictionary; numbers are written with ".".
#pragma once

#include "MviClassStation.h"

#include "MvDateTime.h"
#include "MvMessClass.h"
#include "MvNovaStructEnums.h"
#include "MvNovaStructTime.h"
#include "MvSettingRecs.h"
#include "MvStrLists.h"
#include "MvTblName.h"
#include "MyItemList.h"
#include "SQLunit.h"
#include "SysFktsTypes.h"
#include "SysVisuUtils.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The kind of a harmonic power column.
MV_ENUM(THrmPwrTyp, uint8_t, phActive, phReactive, phApparent);

// Long name of each data class (empty for mv_Dum and mv_RecT).
extern const std::array<std::string_view, EnumCount<TDataClass>> CMvClassLongName;
// Text of each table kind.
extern const std::array<std::string_view, EnumCount<TTblTypeInfo>> CTblTypeInfo;
// How harmonics are shown.
extern const std::array<std::string_view, EnumCount<THrmVoltDisp>> CHarmVoltTxt;
extern const std::array<std::string_view, EnumCount<THrmCurrDisp>> CHarmCurrTxt;
// Function of the harmonic power formula: active ("COS"), reactive ("SIN").
inline constexpr std::array<std::string_view, 2> CActRAct = {"COS", "SIN"};

// One column of a table.
struct TSymRec {
    bool Sele = false;
    uint32_t UID = 0;
    std::string SymSQL;
    std::string Syno;
    std::string Desig;
    std::string Formula;      // an SQL expression for a computed column, empty for a stored one
    std::string FormulaSyms;  // the columns the formula uses, comma-separated
    std::array<std::string, 2> Unt;  // [false] own unit, [true] unit after a conversion
    bool ReplaceUnt = false;
    TMvFldType FldTyp = sfDum;
    TMvValGrp ValGrp = valunknown;
    TMvEvtGrp EvtGrp = evtSys;
    TSQLVari SQLTyp = sqlDummy;
    TGridPhase Phase = phNone;
    uint8_t HrmNum = 0;
    TmsModul msTbl = ms0;  // ms7: a virtual column whose value is its Formula

    const std::string& FrmUnit() const { return Unt[ReplaceUnt ? 1 : 0]; }
    std::string FrmSynoUnt() const;
    std::string FrmSynoUntTxt() const;
    void ChkReplaceUnit(THrmVoltDisp DispVolt, THrmCurrDisp DispCurr);
};

// One event kind of an event table.
struct TEvtRec {
    bool Sele = false;
    std::string Short;
    std::string Desig;
    std::string GrpDesig;
    TMvEvtGrp EvtGrp = evtSys;
    TGridPhase Phase = phNone;
};

class TTblRec {
public:
    TTblRec();

    // --- naming ---
    const std::string& TblNam() const { return FTblNam; }
    void SetTblName(std::string_view Val);
    void ResetTblInfo();
    void ResetLists();
    void SetIntDurSec(int32_t Val);
    int32_t IntDurSec() const { return FIntDurSec; }
    std::string GetContext() const;

    // --- kind ---
    bool IsRecTbl() const;
    bool IsEvtTbl() const;
    bool IsSplitTbl() const { return FSplitSet.Contains(ms1); }
    bool AllowedTbl(TFrmVisuTyp Frm) const;
    static bool IsTHC(TMvValGrp vg, TGridPhase ph);
    static bool IsHrmPwr(TMvValGrp vg, TGridPhase ph);
    static bool IsHarmonic(uint8_t hh) { return hh >= 2 && hh <= 50; }
    static int32_t GetPwrCalcu(TMvValGrp vg);
    void CheckBO(TMvValGrp vg, uint8_t Hrm, TGridPhase ph);

    // --- symbols (operations start at index SysCnt) ---
    int32_t GetSysCount() const { return int32_t(FStdFldSet.Count()); }
    int32_t GetSelCount() const;
    TmsModulSet GetSelFldSet() const;
    int32_t GetSymLstIdx(std::string_view Sym) const;
    bool TestSelSymb(std::string_view Sym) const;
    void ResetSelSyms();
    void SetSelSymbs(std::string_view Syms, bool Reset);
    // Each line's object is its index in the symbol (or event) list.
    void GetSelSymLst(TObjStrList& SL);
    void GetSelCompleteLst(TObjStrList& SL);
    void GetAllSymLst(TObjStrList& SL) const;
    std::string GetGroupStr() const;
    std::string RemoveSplitIdx(std::string_view Frm) const;
    std::string GetSplitNames() const;

    // --- time span ---
    TDateTime GetDTMin() const { return TmpTblAct ? TmpDTStart : DTStart; }
    TDateTime GetDTMax() const { return TmpTblAct ? TmpDTStop : DTStop; }
    void GetTblNames(TStringList& TblLst) const;
    TMvTimeStamp GetStartTS() const;
    TMvTimeStamp GetStopTS() const;

    // --- formulas ---
    static std::string GetTDDSym(TGridPhase ph);
    std::string GetTDDFormula(std::string_view SQLSym, std::string_view Short, std::string& Syms) const;
    void UpdatTDDFormula();
    static std::string GetHrmPwrSym(TGridPhase ph, THrmPwrTyp pw, uint8_t hh);
    std::string GetAppPwrFormula(const TPwrSym& U, const TPwrSym& ubo, const TPwrSym& I, std::string_view Short,
                                 std::string& Syms);
    std::string GetPwrFormula(bool RAct, const TPwrSym& U, const TPwrSym& ubo, const TPwrSym& I,
                              const TPwrSym& PhiU, const TPwrSym& PhiI, std::string_view Short, std::string& Syms);

    // --- SQL field list; afterwards FTblLst and FSplitJoin give the FROM clause ---
    std::string SQLFldStr(bool ExtrDisp);
    int32_t SQLFormulaNum() const { return SQLFormula.empty() ? 0 : 1; }

    // --- texts ---
    std::string DeviceID() const;
    std::string PlantDevice() const;
    std::string GetTitle() const;
    std::string GetSubTitel() const;
    std::string StatusClsName() const;
    std::string StatusIDDate() const;
    std::string StatusTableTime() const;
    std::string SysTableInfo() const;
    std::string GetHrmDisp() const;
    std::string StatusText() const;

    TStationRec* pStat = nullptr;  // borrowed; none for system tables
    TmsModulSet FSplitPwrHrmSet;
    TmsModulSet FSplitSet;
    TmsModulTblNam FSplitTbl;
    TmsModulTblNum FSplitColCnt{};
    std::string FSplitPreFix;
    std::string FSplitJoin;
    std::string SQLFormula;
    std::string SQLSym;
    std::string SQLUnt;
    TMvValGrp SQLGrp = valunknown;
    bool FHrmDispU = false;
    bool FHrmDispI = false;
    bool FSQLUnion = false;
    bool InMviData = false;
    bool ChkAnaSym = false;
    uint32_t MaxID = 0;
    uint32_t MinID = 0;
    TDateTime DTStart = 0;
    TDateTime DTStop = 0;
    int64_t StartUTC = 0;
    int64_t StopUTC = 0;
    int32_t FRowCnt = 0;
    int32_t FVirtuChn = 0;
    TFrmVisuTypSet FFrmVisuTypSet;
    TStdFldSet FStdFldSet;
    TMvEvtGrpSet FEvtGrpSet;
    TMvValGrpSet FValGrpSet;
    TGridPhaseSet FBOUSet;
    TGridPhaseSet FBOISet;
    int32_t RcCAllCnt = 0;
    int32_t RcCSelCnt = 0;
    std::string RcCAllSym;
    std::string RcCSelSym;
    bool TmpTblAct = false;
    std::string TmpTblNam;
    std::string TmpFldNam;
    int32_t TmpRowNum = 0;
    TDateTime TmpDTStart = 0;
    TDateTime TmpDTStop = 0;
    TStringList FTblLst;
    std::vector<TEvtRec> FAllEvt;
    std::vector<TSymRec> FAllSym;
    std::vector<TMessRec> FAddSym;
    TTblTypeInfo FTblTyp = tyData;
    TTblNameInfo FTblInf;
    bool FZFA15 = false;

private:
    bool IsEvtClass() const;
    bool ChkBOU(TGridPhase ph) const;
    bool ChkBOI(TGridPhase ph) const;
    std::string FundVolt(TGridPhase ph) const;
    std::string FundCurr(TGridPhase ph) const;
    // The column a conversion of s divides or multiplies by; empty when s is shown as stored.
    std::string FundColumn(const TSymRec& s) const;
    TmsModul SymModule(std::string_view Sym) const;
    bool GetStr(const std::string& P, TSymRec& s, bool ExtrDisp, bool Split, std::string& Out);
    static void ChangeSubUnt(TSymRec& s, bool Conv, const std::string& U);

    std::string FTblNam;
    int32_t FIntDurSec = 600;
};

} // namespace mv
