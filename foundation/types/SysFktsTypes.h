// Small shared types of the utility unit: enumerations without external words, subranges, sets,
// fixed and dynamic arrays, value overlays, records and the callbacks through which components
// report to their owners. Graphs, panels, grids, table models and the bus gateway name them alike.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "MvColorsFonts.h"
#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvEnumWords.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"
#include "MvSettingStr.h"
#include "MvTblName.h"

namespace mv {

// Alignment of labels and panels (the graphs and the table descriptors share it).
MV_ENUM(TAlign, uint8_t, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom);

// TColor comes from MvColorsFonts.h.

// Element types declared by headers that build on this one; the arrays over them are complete
// wherever those headers are included.
union TVar4Byte;
struct TExtremDbl;
struct TPwrSym;

// ---------------------------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------------------------

MV_ENUM(TStackTyp, uint8_t, stNot, stNorm, stForce);
MV_ENUM(TYellowRedGreen, uint8_t, tlYellow, tlRed, tlGreen);
// Where an error is reported: log, memo, status, critical.
MV_ENUM(TErrInfo, uint8_t, errLog, errMemo, errStat, errCrit);
// Field separator of a CSV file: semicolon, comma, tabulator, blank.
MV_ENUM(TCSVSepa, uint8_t, csvSemi, csvComma, csvTabu, csvLeer);
MV_ENUM(TDeciSepa, uint8_t, decComma, decPoint);
MV_ENUM(TSchemaSects, uint8_t, scLow, scMedium, scHigh);
// Colour schemes of value scales, named by their colours from low to high.
MV_ENUM(TSchemeColor, uint8_t,
    scGreYelRed, scRedYelGre, scLimYelWebRed, scBluGreRed, scRedGreBlu, scRedGreRed, scGreRedGre,
    scGreenGreen, scBlueBlue, scGreBluPurp, scPurpBluGre, scBluUseRed, scRedUseBlu, scBlackGray);
MV_ENUM(TNovaForms, uint8_t, vnComplete, vnRecOnline, vnRecOffLine, vnNovaPara, vnNovaVisu);
// Node kinds of the station and table tree.
MV_ENUM(TSortTreeItms, uint8_t,
    treeConnection, treeMobileContainer, treeMobileGrpContainer, treeMobileSubGrpContainer,
    treeMobileStat, treeMobileTable, treeCSVModbusContainer, treeCSVModbusGrpContainer,
    treeCSVModbusSubGrpContainer, treeCSVModbusStat, treeCSVModbusCls, treeCSVModbusTable,
    treeComtradeContainer, treeComtradeGrpContainer, treeComtradeSubGrpContainer, treeComtradeStat,
    treeComtradeTable, treeZFAContainer, treeZFAGrpContainer, treeZFAPlantContainer, treeZFAFldContainer,
    treeZFAStat, treeZFA10mTbl, treeZFA15mTbl, treeSysTblContainer, treeSysTable, treeDefaultGrp,
    treeDefaultPlant, treeDefStatMvUU, treeDefStatMvUI, treeDefStatNova, treeDefaultCls, treeDefClsTable);
// Result of the transient diagnosis of a recording; stored by its ordinal.
MV_ENUM(TKelvano, uint8_t,
    trUnDef, trKS1E_EX, trKS2E_EX, trKS12_EX, trKS3e_EX, trKS31_EX, trKS23_EX, trKS123_EX, trSwitch,
    trOV1E_EX, trOV2E_EX, trOV12_EX, trOV3E_EX, trOV31_EX, trOV23_EX, trOV123_EX, trDum_16, trKS1E_IM,
    trKS2E_IM, trKS12_IM, trKS3E_IM, trKS31_IM, trKS23_IM, trKS123_IM, trDum_14, trOV1E_IM, trOV2E_IM,
    trOV12_IM, trOV3E_IM, trOV31_IM, trOV23_IM, trOV123_IM);
// Why a transient diagnosis could not be made.
MV_ENUM(TKelvanoErr, uint8_t,
    teNoErr, teSyncErr, teRecNotAvail, teMeasNotAvail, teUCInvalid, teCurrSig, teQ, teTrgIdx);
// The four inputs of a harmonic power.
MV_ENUM(TPwrCalcuSym, uint8_t, pwrU, pwrI, pwrPhiU, pwrPhiI);
// State of a main and redundant connection.
MV_ENUM(TRunState, uint8_t, rsOnMain, rsReduEnable, rsReduTry, rsOnRedu);
MV_ENUM(TExeService, uint8_t, typExe, typServ);
// Model of a Tornet device: unknown, then the five models in ascending order.
MV_ENUM(TTornetVers, uint8_t, tvUnknown, tvModel1, tvModel2, tvModel3, tvModel4, tvModel5);
// Occasion of a mail.
MV_ENUM(TMailVariCtx, uint8_t, mcRecorder, mcReports, mcBinary, mcTimeOut, mcMessage);
MV_ENUM(TZFATbl, uint8_t, zfa10m, zfa15m);
// Error codes of the suite's import libraries.
MV_ENUM(TDLLError, uint8_t,
    errDum, errSQLConnect, errSQLTblExist, errFileType, errNotImplement, errInvalidCls, errDateTime);
// How a report is shown or produced: viewer, PDF file, PDF printed, HTML.
MV_ENUM(TRepViewOptions, uint8_t, FRViewer, PdfGene, PdfPrint, HTMLGene);
// Alignment of a control's text.
MV_ENUM(TAlignment, uint8_t, taLeftJustify, taRightJustify, taCenter);

static_assert(EnumCount<TKelvano> == 32 && EnumCount<TSortTreeItms> == 33 && EnumCount<TSchemeColor> == 14);

// ---------------------------------------------------------------------------------------------
// Subranges (base type plus <Name>Rng) and sets
// ---------------------------------------------------------------------------------------------

using TMonthDay = uint8_t;
using TUInt16Bit = uint8_t;
using TUInt32Bit = uint8_t;
using TUInt64Bit = uint8_t;
inline constexpr TRange<uint8_t> TMonthDayRng{1, 31};
inline constexpr TRange<uint8_t> TUInt16BitRng{0, 15};
inline constexpr TRange<uint8_t> TUInt32BitRng{0, 31};
inline constexpr TRange<uint8_t> TUInt64BitRng{0, 63};
using TDataClsExport = TDataClass;
using TNovaCls = TDataClass;
using TDataClsBB2 = TDataClass;
inline constexpr TRange<TDataClass> TDataClsExportRng{mv_s02_1, mv_Evt_1};
inline constexpr TRange<TDataClass> TNovaClsRng{mv_s02_1, mv_Evt_1};
inline constexpr TRange<TDataClass> TDataClsBB2Rng{mv_s02_2, mv_Evt_2};
using TVoltType = TMvValGrp;
inline constexpr TRange<TMvValGrp> TVoltTypeRng{valule, valull};

using TSortTreeItmsSet = TSet<TSortTreeItms>;
using TNovaClsSet = TSet<TDataClass, size_t(mv_Evt_1) + 1>;
using TPwrCalcuSet = TSet<TPwrCalcuSym>;
using TComStateSet = TSet<TRunState>;
using TMonthDaySet = TSet<uint8_t, 32>;
using TRepViewOptionsSet = TSet<TRepViewOptions>;
using TUInt16BitSet = TSet<uint8_t, 16>;
using TUInt32BitSet = TSet<uint8_t, 32>;
using TUInt64BitSet = TSet<uint8_t, 64>;
using TByteSet = TSet<uint8_t, 256>;

static_assert(sizeof(TMonthDaySet) == 4 && sizeof(TUInt64BitSet) == 8 && sizeof(TNovaClsSet) == 3);

// ---------------------------------------------------------------------------------------------
// Fixed arrays
// ---------------------------------------------------------------------------------------------

using T3PhaseDbl = std::array<double, 3>;
using T4PhaseDbl = std::array<double, 4>;
using T3PhaseInt = std::array<int32_t, 3>;
using T3PhaseSym = std::array<std::string, 3>;
using T4PhaseSym = std::array<std::string, 4>;
using TGrid3PhsArray = std::array<float, 3>;
using TGridULLArray = std::array<float, 3>;
using TGrid4PhsArray = std::array<float, 4>;
using TGridPhsColor = std::array<TColor, EnumCount<TGridPhase>>;
// Indexed by a Boolean, false first.
using TBoolIntArr = std::array<int32_t, 2>;
using TBoolCharArr = std::array<char, 2>;
using TBoolStrArr = std::array<std::string, 2>;
using TBoolSingleArr = std::array<float, 2>;
using TBoolAlignArr = std::array<TAlignment, 2>;
using TBoolColorArr = std::array<TColor, 2>;
using TSchemaCols = std::array<TColor, EnumCount<TSchemaSects>>;
using TSQLParaArr = std::array<std::string, 8>;  // by TSQLPara
using TDataClsExpDT = std::array<TDateTime, 16>;
using TDataClsID = std::array<int8_t, EnumCount<TDataClass>>;
using TNovaClsIntArr = std::array<int32_t, 16>;
using TMvBusBarStr = std::array<std::string, 2>;
using TBusBarCls = std::array<TDataClass, 2>;
using TBusBarInt = std::array<int32_t, 2>;
using TEN50160GrpArr = std::array<int32_t, EnumCount<TEN50160Grp>>;
using TEN50160GrpYearArr = std::array<int32_t, 5124>;
using TMvCoef10mNum = std::array<int32_t, EnumCount<TMvCoef10m>>;
using TMvCoef10mArr = std::array<double, EnumCount<TMvCoef10m>>;
using TMvCoefHrmNum = std::array<int32_t, 49>;  // harmonics 2..50
using TMvCoefFBNum = std::array<int32_t, 35>;   // frequency bands
using TMvCoefEvtNum = std::array<int32_t, 8>;   // event groups
using TMvCoefRegion = std::array<int32_t, 3>;   // regions
using TPwrHrmSet = std::array<TPwrCalcuSet, 147>;
using TPwrHrmSym = std::array<TPwrSym, 588>;
using TBOHrmSym = std::array<TPwrSym, 3>;
using TPwrSyms = std::array<std::string, 4>;
using TVoltDbl = std::array<double, 2>;
using TVoltSet = std::array<TByteSet, 2>;
using TSetArr_265 = std::array<uint8_t, 32>;  // a 256-bit set as bytes
using TShortStatArr = std::array<float, 10>;
using TNrmStatArr = std::array<float, 10>;
using TShortStat3PhsArr = std::array<float, 30>;  // 10 per phase
using TShortStat3PhsUHrmArr = std::array<float, 1530>;
using TShortStat3PhsIHrmArr = std::array<float, 1500>;
using TShortStat3PhsFBArr = std::array<float, 1050>;
using TNrmStatThreshArr = std::array<float, EnumCount<TNrmStatThresh>>;
using TRepPhaseArr = std::array<TGrid4Phase, EnumCount<TRepMeasure>>;
using TVSEXMLPhaseArr = std::array<TVSEXMLPhase, EnumCount<TRepMeasure>>;
using TVSEXMLInterDataArr = std::array<TVSEXMLInterData, EnumCount<TRepMeasure>>;

static_assert(std::tuple_size_v<TSQLParaArr> == EnumCount<TSQLPara>);
static_assert(std::tuple_size_v<TEN50160GrpArr> == 14 && std::tuple_size_v<TRepPhaseArr> == 55);

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// One value at one time.
struct TDateTimeVal {
    TDateTime DT = 0;
    float Val = 0;
};

struct TCurrHarm {
    int32_t ValidNum = 0;  // number of valid intervals
    THrmArr_2_50 FHrm95p{};
    THrmArr_2_50 FHrmMax{};
    TIHrm FIHrm95p{};
    TIHrm FIHrmMax{};
    TFrqBand FFB95p{};
    TFrqBand FFBMax{};
};

// One entry of the operator diary.
struct TOperStat {
    TDateTime DT = 0;
    std::string StatID;
    std::string Entry;
    TLogSeverity Severity{};
    uint16_t MsgID = 0;
};

// One triggered recording with its diagnosis.
struct TRecBTrg {
    int32_t ID = 0;
    int64_t TSTrg = 0;  // linear trigger time
    std::string TblNam;
    std::string EvSym;
    std::string Cmt;
    int32_t RecID = 0;
    uint32_t DuraMS = 0;
    float Depth = 0;
    TKelvano Trans = trUnDef;
    TNovaTrgDESet stSet;
    float UC = 0;
};

struct TImgCapHint {
    int32_t Img = 0;  // image index
    std::string Cap;
    std::string Hin;
};

// The setup of one measured quantity.
struct TMeasSetupRec {
    std::string ID;
    std::string Unt;
    std::string Txt;
    TGridPhase Phs = phNone;
    TMvValGrp Grp = valunknown;
    THarmonic HN = 0;
};

// Statistics of a value series with the times of its extremes.
struct TStatistRec {
    int32_t Cnt = 0;
    int32_t Num = 0;
    std::array<float, 9> DS{};
    TDateTime MinDT = 0;
    TDateTime MaxDT = 0;
};

// ---------------------------------------------------------------------------------------------
// Value overlays: every view shares the same bytes
// ---------------------------------------------------------------------------------------------

union TVar2Byte {
    TVar2Byte() : Word(0) {}
    std::array<uint8_t, 2> Bytes;
    uint16_t Word;
    TUInt16BitSet Bits;
};

union TMviVariant {
    TMviVariant() : Bytes{} {}
    float Single;
    int32_t Int;
    uint32_t UInt;
    int16_t SmallInt;
    uint16_t Word;
    std::array<uint8_t, 12> Bytes;
    std::array<uint16_t, 6> Words;
};

union TVar_x64 {
    TVar_x64() : UIntPtr(0) {}
    intptr_t IntPtr;
    uintptr_t UIntPtr;
    std::array<uint8_t, 8> Bytes;
    std::array<uint16_t, 4> Words;
    TColor Color;
    float Single;
    uintptr_t Handle;
    TUInt32BitSet Bits32;
    TUInt64BitSet Bits64;
    void* Ptr;
};

union TUInt16BitVar {
    TUInt16BitVar() : Value(0) {}
    uint16_t Value;
    TUInt16BitSet Bits;
};

union TUInt32BitVar {
    TUInt32BitVar() : Value(0) {}
    uint32_t Value;
    TUInt32BitSet Bits;
};

union TUInt64BitVar {
    TUInt64BitVar() : Value(0) {}
    uint64_t Value;
    TUInt64BitSet Bits;
};

union TGridNovaVar {
    TGridNovaVar() : Value(0) {}
    uint8_t Value;
    TGridNovaSet Phases;
};

// A privilege set stored as a number.
union TProgActTranfer {
    TProgActTranfer() : Value(0) {}
    TPrivilegeSet Privileges;
    uint64_t Value;
};

static_assert(sizeof(TVar2Byte) == 2 && sizeof(TMviVariant) == 12 && sizeof(TVar_x64) == 8);
static_assert(sizeof(TUInt16BitVar) == 2 && sizeof(TUInt32BitVar) == 4 && sizeof(TUInt64BitVar) == 8);
static_assert(sizeof(TGridNovaVar) == 1 && sizeof(TProgActTranfer) == 8);

// ---------------------------------------------------------------------------------------------
// Dynamic arrays
// ---------------------------------------------------------------------------------------------

using TVariant = std::variant<std::monostate, bool, int64_t, double, std::string>;

using TUInt32Array = std::vector<uint32_t>;
using TUInt32Matrix = std::vector<TUInt32Array>;
using TPackByteArray = std::vector<uint8_t>;
using TUInt8Array = std::vector<uint8_t>;
using TInt32Array = std::vector<int32_t>;
using TBoolArray = std::vector<bool>;
using TSingleArray = std::vector<float>;
using TDoubleArray = std::vector<double>;
using TStringArray = std::vector<std::string>;
using TV4ByteArray = std::vector<TVar4Byte>;
using TDblDTArray = std::vector<TExtremDbl>;
using TPointArray = std::vector<TPoint>;
using TDTValArray = std::vector<TDateTimeVal>;
using TVariantArray = std::vector<TVariant>;
using TSimpleStatArr = std::vector<TShortStatArr>;

// ---------------------------------------------------------------------------------------------
// Callbacks; the sender is the reporting object
// ---------------------------------------------------------------------------------------------

using TSender = const void*;  // the same alias as the device link's callbacks

using TProgressChange = std::function<void(TSender sender, int32_t value, int32_t maxValue)>;
using TOperStatusLog = std::function<void(TSender sender, const std::string& statID, const std::string& entry,
                                          TLogSeverity severity, uint16_t msgID)>;
using TGridCallback = std::function<bool(TSender sender, int32_t col, int32_t row, const std::string& text,
                                         bool flag)>;
using TGridActBtn = std::function<void(TSender sender, int32_t row,
                                       const std::function<void(TYellowRedGreen)>& action)>;
using TDataErrEvt = std::function<void(TSender sender, const std::string& className, const std::string& errText,
                                       const std::vector<std::string>& args, TColor color)>;
using TZoomInRect = std::function<void(TSender sender, const TRect& rect)>;
using TMouseUpPnt = std::function<void(TSender sender, const TPoint& pnt)>;
using TGetValueByID = std::function<std::string(TSender sender, int32_t id)>;
using TCellChangeEvent = std::function<void(TSender sender, int32_t col, int32_t row, const std::string& text)>;
using TStartProg = std::function<void(TSender sender, const std::string& fileName, const std::string& params)>;
using TLogIdxNotify = std::function<bool(TSender sender, int64_t idx, const std::string& msg)>;
using TProgNotify = std::function<bool(TSender sender, const std::string& comment, int32_t pos, int32_t maxPos)>;
using TGetMvClsSym = std::function<bool(uint32_t clsID, std::vector<std::string>& lst)>;
using TSetBoolVal = std::function<void(TSender sender, bool value)>;
using TStringNotify = std::function<std::string(TSender sender)>;
using TTabChangeNotify = std::function<void(TSender sender, int32_t idx)>;
using TGetStrFromID = std::function<std::string(TSender sender, int32_t id, TVirtuVer vari)>;
using TCalcEarthFault = std::function<void(TSender sender, double coilCurrent, std::vector<std::string>& lst)>;
// first: in and out; the rest are results.
using TSQLConfTbl = std::function<bool(TSender sender, const std::string& tblName, const std::string& statID,
                                       bool& first, TDateTime& dt, std::string& revision, int32_t& revID,
                                       TMvDBCtxRec& ctx)>;

}  // namespace mv
