// Value records of the older MVI-K devices shared by the station list, the exports and the
// panels: the decoded identity line, a station's setup with its limit tables, the user's
// harmonic limits, one statistics row, and the words of the unit's enumerations.
#pragma once

#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvEnumWords.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvTblName.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

MV_ENUM(TExportFormat, uint8_t, expPQDif, expCSV, expComtrade, expExcel);
MV_ENUM(TTriggerGrp, uint8_t,
        trgOTHER, trgLTU, trgUTU, trgUNE, trgRX, trgSTUP, trgSTU, trgCURR, trgET, trgBALANCE, trgFRQ, trgBIN);
MV_ENUM(TManaChain, uint8_t,
        maHost, maPort, maBin, maPrg, maAsk, maReset, maForce, maPreDial, maNumber, maModemOffl);
MV_ENUM(TResourceType, uint8_t, rsVal, rsmvEvt, rsmvBin, rsmvTrgAB, rsmvTrgC, rstnRecT);
MV_ENUM(TComtradeFiles, uint8_t, ctCFG, ctDAT, ctHDR);
// States of a data-class reader: what its owner requests next.
MV_ENUM(TNextAction, uint8_t, nxIdle, nxGetConf, nxGetMap, nxGetData, nxClsNotRdy, nxNoData, nxReady, nxWait);
// Kinds of a panel request; the used values keep their numbers (11 .. 24), the others hold places.
MV_ENUM(TMviInfo, uint8_t,
        mviInfo0, mviInfo1, mviInfo2, mviInfo3, mviInfo4, mviInfo5, mviInfo6, mviInfo7, mviInfo8, mviInfo9,
        mviInfo10, mviSoftTrg, mviAftSoftTrg, mviInfo, mviBinChn, mviRefValue, mviHrmLimit, mviVectDiag,
        mviLoadFlow, mviHarmonics, mviInfo20, mviInfo21, mviGetConf, mviGetChMap, mviGetData);
static_assert(mviSoftTrg == 11 && mviGetData == 24);
// The alignment of a control, as the settings name it.
MV_ENUM(TStatistic, uint8_t, stMin, st01p, st05p, stMed, stAvg, stStd, st95p, st99p, stMax, stRange);
MV_ENUM(THrmVoltDisp, uint8_t, hvPercBaseOszi, hvVolt);
MV_ENUM(THrmCurrDisp, uint8_t, hcAmpere, hcPercBasic, hcPercNomi);

// The identity line of an older device: station code ";" device type ";" major "." minor "."
// build ";" date text.
struct TMvVerNum {
    TStatKenn SK = 0;
    TVar4Byte FW;  // byte 0 major, 1 minor, 2 build, 3 stays 0
    TVirtuVer VV = mviErr;
    TMvHardware HW = hwDum;
    TMvMainVer MV = maiMv2;
    std::string DTStr;
    std::string DevTyp;
    bool Valid = false;

    void CalcVersion(std::string_view VerStr);
    bool HasNotUTC() const;
    std::string FWAsStr() const;
    uint8_t Major() const { return FW.vaByte[0]; }
    uint8_t Minor() const { return FW.vaByte[1]; }
    uint8_t Build() const { return FW.vaByte[2]; }
};

// The user's harmonic limits of a station.
struct THarmRec {
    THrmVoltDisp DispVolt = hvPercBaseOszi;
    THrmCurrDisp DispCurr = hcAmpere;
    float ILoad = 0;
    float ISC = 0;
    TVoltCurrSet FThreshVari;
    std::array<std::string, EnumCount<TVoltCurr>> FThreshID{"DEFAULT", "DEFAULT"};
    std::array<THrm, EnumCount<TVoltCurr>> FThreshVC{};

    void StrToBasic(std::string Itm);
    std::string BasicToStr() const;
    bool ChkThres(TVoltCurr VC) const;
    void StrToThresh(TVoltCurr VC, std::string_view ID, std::string Itm);
};

// Harmonic orders 2..40 and frequency bands 1..35; index 0 (and 1) unused.
using THrmIECArr = std::array<float, 41>;
using TFBArr = std::array<float, 36>;

// The setup of one station.
struct TDevSetup {
    TBasicSetup Basic;
    TRCMSetup RCM;
    THrm FHrmEN = CDefHrms;
    THrmIECArr THrmIEC{};
    TFBArr TFB{};
    TEN50160GrpArr NumYear{};
    TStationType FST = stMvDef;
    THarmRec THrmUsr;
    float I95p = 0;

    double GetUC() const;
    double GetUC(double UCLL) const;
    double GetINom() const;
    double GetTHDU() const;
    const THrm& GetHrmVari(TVoltCurr VC, std::string& Design) const;
    double GetHrmNum(TVoltCurr VC, int H) const;
    std::string GetHrmFrqAsStr(int H, bool Inter) const;
    static std::string GetFBFrqAsStr(int FB);
    std::string GetStatDesig() const;
    std::string TmZoneToStr() const;
    double FBThreshInVolt(int FB, double P100) const;
    void CalcFBLimits();
    void CalcIEC61000Limits();
};

// One statistics row.
struct TStatisticRec {
    std::string Fld, Sym, Unt;
    int32_t Cnt = 0;
    std::array<float, EnumCount<TStatistic>> Statist{};

    double Range() const { return double(Statist[stMax]) - double(Statist[stMin]); }
    double Normalized(TStatistic St, double P100) const { return Statist[St] / P100; }
    std::string ValAsStr(TStatistic St, TAftPoint AftPoint, TBaseUnit BaseUnit, std::string_view Unit) const;
};

// The number FltToPasStr writes for Val: clamped to ±10^12 (NaN stays).
double PasStrValue(double Val);
std::string FltToPasStr(double Val);

std::string GetExportFormatNam(TExportFormat v);
std::string GetNextActionNam(TNextAction v);
std::string GetMviInfoNam(TMviInfo v);
std::string GetStatTypeNam(TStationType v);
TStationType GetStatTypeTyp(std::string_view Sym);
std::string GetCoefEvtStr(TEN50160Grp v);
std::string GetCoef10mStr(TMvCoef10m v);
std::string GetTriggerGrpNam(TTriggerGrp v);
std::string GetEN50160TimeNam(TEN50160Time v);
std::string GetManaChainNam(TManaChain v);
std::string GetResourceTypeNam(TResourceType v);
std::string GetAlignNam(TAlign v);
TAlign GetAlignTyp(std::string_view Sym);
TTriggerGrp StrToTriggerGrp(std::string_view Itm);
std::string ENGrpSetToStr(const TEN50160GrpSet& Set);

} // namespace mv
