// Names of the measurement database's tables: the data classes, the kinds of hardware and
// stations, the analysis of a table name and its renaming for another station, and the small
// name tables around them (Tornet file classes, OBIS codes, recorder types, blob kinds).
#pragma once

#include "MvEnumWords.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Prefix of the older devices' command words.
inline constexpr std::string_view CMvPrefix = "mvi";

// Values 1 to 16: bus bar 1; 17 to 31: bus bar 2 (which has no 10 s class).
MV_ENUM(TDataClass, uint8_t,
        mv_Dum, mv_s02_1, mv_1s_1, mv_3s_1, mv_3sL_1, mv_ns_1, mv_10s_1, mv_10m_1, mv_10mL_1, mv_nm_1,
        mv_2h_1, mv_Day_1, mv_RecA_1, mv_RecB_1, mv_RecC_1, mv_RecS_1, mv_Evt_1, mv_s02_2, mv_1s_2,
        mv_3s_2, mv_3sL_2, mv_ns_2, mv_10m_2, mv_10mL_2, mv_nm_2, mv_2h_2, mv_Day_2, mv_RecA_2,
        mv_RecB_2, mv_RecC_2, mv_RecS_2, mv_Evt_2, mv_RecT, mv_User_1, mv_User_2, usrDef, usrWago,
        vn_Onl);
// The value is an index into CMvClsID and a bound in class ranges, so a new class needs its name
// at the same position. The distance between the bus bars is not constant: 16 from mv_s02_1 to
// mv_s02_2, but 15 from mv_10m_1 to mv_10m_2.
static_assert(EnumCount<TDataClass> == 38);
using TDataClsSet = TSet<TDataClass, 64>;

// The order is part of the arithmetic: hwSenvia to hwComtrade plus 12 give the TTblTypeInfo value,
// and hwNova onwards minus 2 gives the TStationType.
MV_ENUM(TMvHardware, uint8_t,
        hwDum, hwMvUU, hwMvUI, hwNova, hwSenvia, hwZfa, hwModBus, hwCsv, hwComtrade, hwMobile, hwRegulon);
using TMvHardwareSet = TSet<TMvHardware>;

// The values start at 0; the number written into symbols comes from CMvBusBarID.
MV_ENUM(TMvBusBar, uint8_t, ltg1, ltg2);

// Indexes CMvHardware and CMvMainVer, which must follow a change in this order.
MV_ENUM(TVirtuVer, uint8_t, mviErr, mviCT, mviB1, mviU2, mviI2, mviU3, mviI3, mviI4, mviS1);
using TVirtuVerSet = TSet<TVirtuVer>;
// The variants of the MVI-K devices.
inline constexpr TRange<TVirtuVer> TMviVirtuVer{mviU2, mviI4};

MV_ENUM(TMvMainVer, uint8_t, maiMv2, maiMv3, maiMv4);

// AnalyseTblName sets this for names that begin with 'p', 'q' or 'v'; mobile and other measurement
// tables stay at tnDum.
MV_ENUM(TMvTblTyp, uint8_t, tnDum, tnMvStd, tnMvExt, tnNova, tnSplit);
using TMvTblTypSet = TSet<TMvTblTyp>;

// From stNova on, the order must match TMvHardware from hwNova on.
MV_ENUM(TStationType, uint8_t,
        stMvDef, stNova, stSenvia, stZFA, stModBus, stCSV, stComtrade, stMobile, stRegulon);
using TStationTypeSet = TSet<TStationType>;

// The sixteen system tables (0 to 15), then the kinds of data tables.
MV_ENUM(TTblTypeInfo, uint8_t,
        tyData, tyDesktop, tyAcknowledge, tyRecord, tyAllEvt, tyENReport, tyCurrSpect, tyTrendLn,
        tyComtrade, tyCSVSetup, tyGPS, tyOperDiary, tyOperSetup, tyMsgFile, tyMsgSetup, tyConfig,
        tySenviaData, tyZFAData, tyModBusData, tyCSVData, tyComtradeData, tyMobileData, tyClsData);
using TTblTypeInfoSet = TSet<TTblTypeInfo>;

// Indexes CTornet100Cls; tbdum stands for no known file and makes a mobile table invalid.
MV_ENUM(TTornet100Files, uint8_t,
        tbdum, tbcyc10t, tbcyc150t, tbcyc, tbcycp, tbcycf, tbcyc2h, tbreca, tbrecb, tbrecb2, tbrecs,
        tbrecs2, tbevent, tbrecT);
using TTornet100FileSet = TSet<TTornet100Files>;

// The part after "kz" is the code as looked up, with "_" in place of the dots.
MV_ENUM(TOBISKZ, uint8_t,
        kzDumm, kz1_9, kz2_9, kz5_9, kz6_9, kz7_9, kz8_9, kz32_5, kz52_5, kz72_5, kz32_23, kz52_23,
        kz72_23, kz32_26, kz52_26, kz72_26, kz31_5, kz51_5, kz71_5, kz31_26, kz51_26, kz71_26, kz140_5,
        kz141_5, kz142_5, kz143_5, kz144_5, kz145_5, kz146_5, kz147_5, kz148_5, kz14_5, kz152_5,
        kz32_5_5, kz52_5_5, kz72_5_5, kz32_5_7, kz52_5_7, kz72_5_7, kz32_5_3, kz52_5_3, kz72_5_3,
        kz32_5_11, kz52_5_11, kz72_5_11, kz32_5_13, kz52_5_13, kz72_5_13, kz1_5, kz2_5, kz5_5, kz6_5,
        kz7_5, kz8_5);
using TOBISKZSet = TSet<TOBISKZ>;

MV_ENUM(TBlobType, uint8_t, blXML, blBMP, blJPG, blPNG, blINI, blCFG, blMvS, blEXE, blGZ);

MV_ENUM(TSQLPara, uint8_t,
        myConnName, myDriverName, myHostName, myPort, myUserName, myPassWord, myDataBase, myEncryption);

using TStatKenn = uint8_t;

// Result of AnalyseTblName and input of ChangeTblName. For a system table or a name that matches
// no layout it keeps the defaults below, with Valid false.
struct TTblNameInfo {
    std::string IDFull;    // station identity as written in the name
    std::string IDFullBB;  // IDFull followed by BBExt
    std::string BBExt;     // "_1" / "_2" for hwMvUU stations, else empty
    std::string Usr;       // not filled by the analysis
    // Number of the station's short code, from KennToNr; tables beginning with 'v' get a fixed 1.
    TStatKenn SK = 0;
    // True for the 'p' layout, whose identity is just the two-character code.
    bool StdID = false;
    // False for an unknown class and, except in the measurement tables with a two-letter prefix,
    // for temporary ones.
    bool Valid = false;
    TMvTblTyp TblTyp = tnDum;
    // Part digit after the first letter of mobile and 'v' tables; a character outside 0 to 7
    // counts as ms0.
    TmsModul SplitIdx = ms0;
    TVirtuVer VV = mviErr;
    TMvMainVer Mai = maiMv2;
    // May be set while Valid is false: an unknown mobile file leaves usrDef here.
    TDataClass Cls = mv_Dum;
    TMvBusBar BB = ltg1;
    TMvHardware HW = hwDum;
    TStationType ST = stMvDef;
    // Read as hexadecimal; 0 also stands for a missing or unreadable field.
    int32_t MainHdl = 0;
    uint16_t SubHdl = 0;
    // Set for a class of CMvTmpTblClsSet with a sub-handle above 0.
    bool IsTmpTbl = false;
};

// --- name tables of the grammar

inline constexpr std::array<std::string_view, EnumCount<TTblTypeInfo>> CMvSysTblName = {
    "mvidata", "mvdesktop", "mvacknowledge", "mvirecord", "dazudez", "mvenreport", "mvcurrspect",
    "mvtrendline", "mvcomtrade", "mvcsv", "mvgps", "mvoperdiary", "mvopersetup", "mvmsgfile",
    "mvmsgsetup", "mvconfig", "gy", "zf", "mb", "cs", "co", "m_", ""};

// The last entry names vn_Onl.
inline constexpr std::array<std::string_view, EnumCount<TDataClass>> CMvClsID = {
    "None", "C200ms1", "C1s1", "C3s1", "C3sL1", "Cns1", "C10s1", "C10m1", "C10mL1", "Cnm1", "C2h1",
    "CDay1", "CRecA1", "CRecB1", "CRecC1", "CRecS1", "CEvent1", "C200ms2", "C1s2", "C3s2", "C3sL2",
    "Cns2", "C10m2", "C10mL2", "Cnm2", "C2h2", "CDay2", "CRecA2", "CRecB2", "CRecC2", "CRecS2",
    "CEvent2", "CRecT", "User1", "User2", "usrDef", "wago", "tnOnl"};

// AnalyseTblName compares the entries from hwSenvia to hwComtrade with the first two characters of
// a name, so those must stay two lower-case letters.
inline constexpr std::array<std::string_view, EnumCount<TMvHardware>> CMvHWID = {
    "", "uu", "ui", "vn", "gy", "zf", "ob", "cs", "ct", "mm", "jx"};

// The analysis takes the hardware of 'p' and 'q' tables from here, and with it the choice whether
// the identity gets a bus bar extension.
inline constexpr std::array<TMvHardware, EnumCount<TVirtuVer>> CMvHardware = {
    hwMvUU, hwComtrade, hwMobile, hwMvUU, hwMvUI, hwMvUU, hwMvUI, hwMvUI, hwNova};

inline constexpr std::array<TMvMainVer, EnumCount<TVirtuVer>> CMvMainVer = {
    maiMv2, maiMv4, maiMv4, maiMv2, maiMv2, maiMv3, maiMv3, maiMv4, maiMv4};

// Several files may share a class, so the way back in GetTornetFileFromCls depends on the order of
// the entries.
inline constexpr std::array<TDataClass, EnumCount<TTornet100Files>> CTornet100Cls = {
    usrDef, mv_s02_1, mv_3s_1, mv_10m_1, mv_10m_1, mv_10s_1, mv_2h_1, mv_RecA_1, mv_RecB_1,
    mv_RecB_1, mv_RecS_1, mv_RecS_1, mv_Evt_1, mv_RecT};

// Indexed by "is bus bar 2".
inline constexpr std::array<TMvBusBar, 2> CMvBusBar = {ltg1, ltg2};
inline constexpr std::array<int32_t, EnumCount<TMvBusBar>> CMvBusBarID = {1, 2};
// Nominal network frequency; readers take entry 0 as the default.
inline constexpr std::array<double, 1> CNomFrq = {50.0};

// mv_User_2 lies outside the range and is added by hand. Classes not in this set, mv_RecT among
// them, count as bus bar 1.
inline constexpr TDataClsSet CMvBB2Set = TDataClsSet::Range(mv_s02_2, mv_Evt_2) + TDataClsSet{mv_User_2};
// Classes accepted in the Senvia, ZFA, ModBus and CSV tables; the recorder and event classes
// between the two ranges stay out.
inline constexpr TDataClsSet CMvContClsSet =
    TDataClsSet::Range(mv_s02_1, mv_Day_1) + TDataClsSet::Range(mv_s02_2, mv_Day_2) + TDataClsSet{usrDef, usrWago};
// The long variants mv_10mL_1 and mv_10mL_2 are not members, so a sub-handle does not make their
// tables temporary.
inline constexpr TDataClsSet CMvTmpTblClsSet = {mv_10m_1, mv_nm_1, mv_2h_1, mv_Day_1,
                                                mv_10m_2, mv_nm_2, mv_2h_2, mv_Day_2};
// Classes accepted in Comtrade tables; the C recorders are not among them.
inline constexpr TDataClsSet CMvRecABSSet = {mv_RecA_1, mv_RecB_1, mv_RecS_1, mv_RecA_2, mv_RecB_2, mv_RecS_2};
// The range also covers tyMobileData and tyClsData, so AnalyseTblName has to test for those two
// first.
inline constexpr TTblTypeInfoSet CTblMeasureData = TTblTypeInfoSet::Range(tySenviaData, tyClsData);

// --- analysis and renaming

TTblNameInfo AnalyseTblName(std::string_view name, TTblTypeInfo& TblTyp);
// Info must be the analysis of OldNam: for hwMvUU and hwMvUI the new name is built from Info alone
// and OldNam is not read.
std::string ChangeTblName(std::string_view OldNam, std::string_view NewSta, const TTblNameInfo& Info);

// --- data classes

std::string GeneClsShortName(TDataClass cls, TMvHardware hw);
TDataClass StrToDataClass(std::string_view s);
// Values without an entry in CMvClsID are left out. The commas written here are accepted by
// StrToDataClassSet.
std::string DataClassSetToStr(const TDataClsSet& set);
// Takes commas or semicolons and ignores what follows "//".
TDataClsSet StrToDataClassSet(std::string_view text, const TDataClsSet& def);

// --- stations and bus bars

std::string ZFAStatFromTblName(std::string_view name);
std::string MvBusBarSymbExt(TMvHardware hw, TMvBusBar bb);
bool IsMviKUUByStatID(std::string_view statID, TMvBusBar& bb);
// The final digit must be 1 to 9 with "_" before it: "ab_2" gives true and 2, "ab_0" gives false.
bool IsMviKUUSymbol(std::string_view symbol, uint8_t& bb);
TMvHardware StationTypeToHW(TStationType st);
TStationType HWToStationType(TMvHardware hw);

// --- word tables of the grammar

std::string GetTornet100ClsNam(TTornet100Files v);
TTornet100Files GetTornet100ClsTyp(std::string_view s);
TTornet100Files GetTornetFileFromCls(TDataClass cls);
std::string GetOBISClsNam(TOBISKZ v);
TOBISKZ GetOBISKZTyp(std::string_view s);
std::string GetMvRecTypNam(TMvRecTyp v);
TMvRecTyp GetMvRecTypTyp(std::string_view s);
std::string GetMvRecTypSetStr(const TSet<TMvRecTyp>& set);
std::string GetGridPhaseNam(TGridPhase v);
TGridPhase GetGridPhaseTyp(std::string_view s);
std::string GetBlobTypeNam(TBlobType v);
TBlobType GetBlobTypeTyp(std::string_view s);
std::string GetSQLParaNam(TSQLPara v);

} // namespace mv
