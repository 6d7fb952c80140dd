// The reader of one stored data class of an older device: it builds the ASCII commands that read
// the class configuration, the channel map and the records, decodes the answers into the channel
// list and the current record, keeps the ring position and tells its owner what to request next.
// Its SQL side (table name, statements, bulk rows, the last stored row) is in MviClassTables.cpp.
// The reader never talks to a device or a database itself.
#pragma once

#include "MviClassAnswer.h"
#include "MviClassConvert.h"
#include "MviClassRecords.h"

#include "MvColorsFonts.h"
#include "MvMessClass.h"
#include "SQLunit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mv {

#pragma pack(push, 1)
struct TMviExtr {
    int64_t TS;  // local linear stamp of the extreme value
    float ev;
};
#pragma pack(pop)

// One channel value: a 12-byte overlay (the foundation's TMviVariant has no extreme-value view).
union TMviValVariant {
    TMviValVariant() : vaExtr{0, 0} {}
    float vaFlt;
    int32_t vaInt32;
    uint32_t vaUInt32;
    int16_t vaInt16;
    uint16_t vaUInt16;
    uint8_t vaByte[12];
    uint16_t vaWord[6];
    TMviExtr vaExtr;
};
static_assert(sizeof(TMviValVariant) == 12);

struct TMviValRec {
    int32_t ID = 0;
    std::string Short, Syno, Unt;
    TMvValGrp MvValGrp = valunknown;
    TMvValTyp MvValTyp = vtUnknown;
    TGridPhase MvLtrNum = phNone;
    TMviValVariant VV;
};

// Bytes of a value per type; -1 for a type of variable length.
inline constexpr std::array<int32_t, EnumCount<TMvValTyp>> CMviValLen = {0, 8, 4, 8, 1, 2, 4, 4, 8, 4, 4, 12, -1, 16};
// The state after a data answer: configuration, or more data.
inline constexpr std::array<TNextAction, 2> CNextAction = {nxGetConf, nxGetData};
// Status colour per state.
extern const std::array<TColor, EnumCount<TNextAction>> CNextActCol;

class TMviVal;
using TMviNotify = std::function<void(TMviVal* Sender)>;
using TMviHdlChange =
    std::function<void(TMviVal* Sender, uint16_t OldHdl, uint16_t NewHdl, TStatKenn Stat, int32_t Tag)>;
using TSQLTblExist = std::function<bool(TMviVal* Sender, const std::string& TblNam)>;
// What the owner is asked to clear, with the reader's text and the device command.
MV_ENUM(TMviClearKind, uint8_t, mviLinClear);
using TClearData = std::function<void(TMviVal* Sender, int32_t Tag, TMviClearKind Kind, const std::string& Info,
                                      const std::string& Cmd)>;
using TLogInfo = std::function<void(const std::string& Text)>;
// Which open event a stop message of the event readers closes: the start of its own number, or
// the open event of the same kind.
MV_ENUM(TEvtFilter, uint8_t, fiPhase, fiMains);

class TMviVal {
public:
    TMviVal(bool Bin, TDataClass Cls, const TMvVerNum& VN);
    virtual ~TMviVal() = default;
    TMviVal(const TMviVal&) = delete;
    TMviVal& operator=(const TMviVal&) = delete;

    // --- virtual operations, in their slot order
    virtual void SetMviTimeStamp(const TMvTimeStamp& Stamp);
    virtual void SetNextAction(TNextAction Val);
    virtual void GeneSQLTableName();
    virtual int32_t GetFieldCount() const { return ChNum() + 1; }
    virtual std::string GetSQLLastRecCnt() const { return {}; }
    virtual std::string GetSQLCreateTable();
    virtual std::string GetSQLCreateTblIdx() const;
    virtual std::string GetSQLCreateSequence() const { return {}; }
    virtual std::string GetSQLInsertTable();
    virtual std::string GetSQLInsDaZudez() { return {}; }
    virtual std::string GetSQLInsMsgFile() { return {}; }
    virtual std::string GetSQLInsertRecABCD() const { return {}; }
    virtual std::string GetSQLUpdateEvent() const { return {}; }
    virtual int32_t GetIndexCount() const;
    virtual int32_t GetRowNum() const { return GetIndexCount(); }
    virtual void GetTSMvData(TMvTimeStamp& TS1, TMvTimeStamp& TS2) const;
    virtual std::string GetConfStr();
    virtual std::string GetReadStr();
    virtual std::string GetMviSgnlResetCmd() { return {}; }
    virtual std::string GetSQLMinMaxTime() const;
    virtual void SetSQLMinMaxVal(const std::string& Itm);
    virtual bool GetDataAvail() const;
    virtual void SetNextIndex(int32_t Idx);
    virtual double GetSampleRate() const { return FMvTmBase > 0 ? 1.0 / FMvTmBase : 0.0; }
    virtual bool GetCheckNext() const;
    virtual void SetSQLLastRecCnt(const std::string&) { FSQLLastRecCnt = 0; }
    virtual std::string SymbAt(int32_t Num) const;
    virtual std::string UnitAt(int32_t Num) const;
    virtual std::string CreateAt(int32_t Num) const;
    virtual std::string InsertAt(int32_t Num) const;
    virtual std::string StringAt(int32_t Num) const;
    virtual bool AllocSymByID();
    virtual bool AnalyseChMap(const std::string& Val);
    virtual bool AnalyseConfig(const std::string& Val, bool Curr);
    virtual int32_t AnalyseValues(const std::string& Val);
    virtual void SymbToRow(std::vector<std::string>& Row) const;
    virtual void SetExportDir(const std::string&, int32_t) {}
    virtual void OneDataRecord(int32_t Idx, int64_t& TS, std::span<uint32_t> VV) const;
    virtual void FillColumn(int32_t Idx, std::vector<std::string>& Lst);
    virtual std::string DataAsString() const;

    // --- commands
    std::string GetMapStr();
    std::string GetAbsIdxStr();
    std::string GetClearCommand() const;
    std::string GetClearInfo() const;

    // --- settings and state
    void SetStatKenn(TStatKenn Val);
    void SetOffline(bool Val);
    void SetClsHandle(uint16_t Val);
    void SetStatHandle(uint16_t Val);
    void SetPlannedSwitch(int32_t Minutes);
    void IncNextIndex();
    void ResetTimeAfterTimeout();
    void ResetSQLTime();
    bool AnalyseBB_UC(std::string Itm, bool& First);
    bool AnalyseAbsIdx(std::string Itm) const;
    bool GetCheckTimeOut() const;
    int32_t LastCmdDiff() const;

    // --- channels and texts
    std::string DesigAt(int32_t Num) const;
    int32_t IDAt(int32_t Num) const;
    TMvValGrp GroupAt(int32_t Num) const;
    std::string GetSymbStr() const;
    std::string GetIDStr() const;
    void OneScaledRecord(double URef, double Frq, int64_t& TS, std::span<double> VV) const;
    std::string StatusString();
    std::string StatusShort() const;
    bool ShowStatus() const;
    std::string FlagAsStr() const;

    // --- SQL side
    std::string SQLSysDelete() const;
    std::string SQLSysBackUp() const { return FSQLTblNam; }
    std::string GetSQLSysInsUpd(bool NewItm) const;
    std::string SQLDeleteOld() const;
    void SetSQLLimit(int32_t Val);
    void SetBulkLoader(int32_t Val);
    bool GetSQLTableExist();

    // --- properties
    uint32_t Flagging() const { return FConfVV->GetFlagging(MvBusBar()); }
    int32_t MvValLen() const { return int32_t(FMvValue.size()); }
    int32_t ChNum() const { return FConfVV->FChanNumber; }
    int32_t BSize() const { return FConfVV->FIndexNumber; }
    bool IndexErr() const { return FConfVV->FIndexErr; }
    int32_t FI() const { return FConfVV->FFstIdx; }
    int32_t LI() const { return FConfVV->FLastIdx; }
    uint32_t AI() const { return FConfVV->FAbsIdx; }
    int32_t NI() const { return FNextIdx; }
    int32_t TblRows() const { return FSQLMaxID - FSQLMinID + 1; }
    bool MviNewRec() const { return FMvNewRec; }
    bool GetMvClsRdy() const;
    int32_t GetMvIndex() const;
    bool MvClsRdy() const { return GetMvClsRdy(); }
    int32_t MvIndex() const { return GetMvIndex(); }
    bool CheckTimeOut() const { return GetCheckTimeOut(); }
    std::string SymbStr() const { return GetSymbStr(); }
    std::string IDStr() const { return GetIDStr(); }
    std::string SQLCreateSequence() const { return GetSQLCreateSequence(); }
    std::string SQLInsDaZudez() { return GetSQLInsDaZudez(); }
    std::string SQLInsMsgFile() { return GetSQLInsMsgFile(); }
    std::string SQLInsRecABCD() const { return GetSQLInsertRecABCD(); }
    std::string SQLUpdateEvt() const { return GetSQLUpdateEvent(); }
    std::string SQLLastRecCnt() const { return GetSQLLastRecCnt(); }
    int32_t IdxCount() const { return GetIndexCount(); }
    int32_t RowNum() const { return GetRowNum(); }
    TMvTimeStamp FirstTS() const { return FConfVV->FFstTS; }
    TMvTimeStamp LastTS() const { return FConfVV->FLastTS; }
    const std::string& SQLTblName() const { return FSQLTblNam; }
    bool DataAvail() const { return GetDataAvail(); }
    const std::string& DataDir() const { return FDataDir; }
    void SetDataDir(const std::string& v) { FDataDir = v; }
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t v) { FTag = v; }
    TNextAction NxtAction() const { return FNextAction; }
    void SetStatName(const std::string& v) { FStatName = v; }
    std::string StatClsName() const;
    std::string FullStatName() const;
    std::string BBExt() const;
    uint16_t MvStatHdl() const { return FMvStatHdl; }
    uint16_t MvClsHdl() const { return FMvClsHdl; }
    bool CheckNext() const { return GetCheckNext(); }
    TDataClass MvCls() const { return FMvCls; }
    TMviKSQLInfo SQLInfo() const { return FSQLInfo; }
    TVirtuVer MvVirtuVer() const { return FConfVV->FMvVerNum.VV; }
    const std::string& LastCmd() const { return FLastCmd; }
    uint32_t ReadRecs() const { return FReadRecs; }
    uint32_t ErrCount() const { return FErrCnt; }
    TColor StatusColor() const { return FStatusCol; }
    bool SQLTblExist() { return GetSQLTableExist(); }
    std::string MvClassName() const;
    std::string MvVirVerName() const { return GetVirtuVerNam(MvVirtuVer()); }
    int32_t FieldCount() const { return GetFieldCount(); }
    double SampleRate() const { return GetSampleRate(); }
    uint32_t MvTmStep() const { return FMvTmStep; }
    void SetBinChnNam(const std::string& v) { FBinChnNam = v; }
    TEvtFilter EvtFilter() const { return FEvtFilter; }
    void SetEvtFilter(TEvtFilter v) { FEvtFilter = v; }
    const TMvTimeStamp& MviKTmStamp() const { return FMviKTmStamp; }
    TDateTime SQLMinDT() const { return FSQLMinDT; }
    TDateTime SQLMaxDT() const { return FSQLMaxDT; }
    uint32_t MvTmOutStep() const { return FMvTmOutStep; }
    uint16_t MvClassID() const { return MvClassToID(FMvCls, MvVirtuVer()); }
    TMvBusBar MvBusBar() const { return CMvBB2Set.Contains(FMvCls) ? ltg2 : ltg1; }
    TMvHardware MvHardware() const { return CMvHardware[MvVirtuVer()]; }
    std::string ConfStr() { return GetConfStr(); }
    std::string ReadStr() { return GetReadStr(); }
    std::string MapStr() { return GetMapStr(); }
    std::string AbsIdxStr() { return GetAbsIdxStr(); }
    void SetMvFType(int32_t v) { FMvFType = v; }
    bool RunEval() const { return FRunEval; }
    uint16_t EvID() const { return FEvID; }
    uint32_t SampleNum() const { return FSampleNum; }
    uint32_t PreTrigger() const { return FPreTrigger; }
    const std::string& LastErr() const { return FLastErr; }
    std::string_view PreFixCmd() const { return FPreFixCmd; }
    int32_t SQLLimit() const { return FSQLLimit; }
    int32_t SQLErrNum() const { return FSQLErrNum; }
    void SetSQLErrNum(int32_t v) { FSQLErrNum = v; }
    std::string SQLCreateTable() { return GetSQLCreateTable(); }
    std::string SQLCreateTblIdx() const { return GetSQLCreateTblIdx(); }
    std::string SQLInsTbl() { return GetSQLInsertTable(); }
    std::string SQLMinMaxTime() const { return GetSQLMinMaxTime(); }
    void SQLMinMaxVals(const std::string& Itm) { SetSQLMinMaxVal(Itm); }
    const std::vector<TMviValRec>& Channels() const { return FMvValue; }
    const TConfVirtuVer& Conf() const { return *FConfVV; }
    int32_t BulkNum() const { return FBulkNum; }
    int32_t FMvFuellLevel() const { return FMvFuell; }
    double MvTmBase() const { return FMvTmBase; }
    const TVoltDbl& UC() const { return FUC; }
    std::string Group() const { return FGroup; }

    // --- events
    TMviNotify OnMviOneRecord;
    TMviHdlChange OnClsHdlChange;
    TSQLTblExist OnSQLTblExist;
    TClearData OnClearData;
    TGetMvMessPtr OnGetMessPtr;
    TLogInfo OnInfoString;
    TGetSQLAnswer OnGetSQLAnswer;

protected:
    bool IsShortTerm() const { return CMvShortTermClsSet.Contains(FMvCls); }
    std::string StationCode() const { return NrToKenn(FStatKenn); }
    void BuildReadCmds();
    void Log(const std::string& Text) const;
    void CheckAnalyse(int32_t Received, int32_t IndexSize);
    int32_t GetAbsStart() const;
    void EmptyBulkFiles();
    // Bytes a record needs for its head and the channel values (the types read so far).
    int32_t RecordBytesNeeded() const;
    void DecodeChannels(TByteSpan Rec);
    std::string ValueText(const TMviValRec& Ch) const;
    void AppendBulkRow(bool BlockEnd);
    // Takes the table name, or refuses (logs) a name that cannot stand as a table and a file name.
    void SetSQLTableName(const std::string& Name);
    // False (logged) when a channel symbol is doubled or cannot name a column.
    bool CheckChannelSymbols() const;
    // The text file of the rows up to ring index Idx; the index counts as stored from now on.
    std::string GetTextFileName(int32_t Idx);
    // False (logged, in FLastErr) when the file cannot be written.
    bool SaveText(const std::string& FileName, const std::string& Text);

    std::unique_ptr<TMviConvert> FConfBinHex;
    std::unique_ptr<TConfVirtuVer> FConfVV;
    TMviKSQLInfo FSQLInfo = sqlDum;
    TDataClass FMvCls = mv_Dum;
    int32_t FMvFType = 0;
    int32_t FMvFuell = 0;
    uint16_t FMvStatHdl = 0;
    uint16_t FMvClsHdl = 0;
    TNextAction FNextAction = nxIdle;
    TColor FStatusCol = clWindowText;
    int32_t FStatusNum = 0;
    int32_t FTag = 0;
    std::string FErrMsg;
    std::string FFldSepa;
    std::string FRead;
    std::string FReadAI;
    double FMvTmBase = 0;
    uint32_t FMvTmStep = 0;
    uint32_t FMvTmOutStep = 0;
    int32_t FReadNum = 0;
    int32_t FSecureIdx = 0;
    int32_t FCorrIdx = 0;
    int32_t FNextIdx = -1;
    int32_t FClearCnt = 0;
    int32_t FClearIdx = 0;
    std::string FDataDir;
    std::string FLastCmd;
    std::string FSQLTblNam;
    std::string FBinChnNam;
    std::string FLastErr;
    std::ostringstream FBulkStream;
    int32_t FBulkNum = 0;
    int32_t FBulkLoader = 0;
    bool FOffline = false;
    bool FSQLTblExist = false;
    TDateTime FDTLastData = 0;
    std::string_view FPreFixCmd = CMvPrefix;
    uint32_t FErrCnt = 0;
    uint32_t FErrDblRec = 0;
    uint32_t FReadRecs = 0;
    TStatKenn FStatKenn = 0;
    std::string FStatName;
    std::string FGroup, FBusbar, FPlant, FField;
    TEvtFilter FEvtFilter = fiPhase;
    bool FEvaluated = false;
    bool FRunEval = false;
    int32_t FLType = 3;
    float FFrqNom = 50;
    float FFrqMains = 0;
    TVoltDbl FUC{};
    bool FReadyForData = false;
    bool FMvNewRec = false;
    TMvTimeStamp FMviKTmStamp{};
    int32_t FPlanSwitch = 1800;
    bool FSQLAvail = false;
    int32_t FSQLMinID = 0, FSQLMaxID = 0, FSQLRecID = 0;
    TDateTime FSQLMinDT = 0, FSQLMaxDT = 0;
    int64_t FSQLMinUTC = 0, FSQLMaxUTC = 0;
    std::string FSQLTblExt;
    int32_t FSQLErrNum = 0, FSQLLimit = 0, FSQLLastIdx = -1, FSQLLastRecCnt = -1;
    std::vector<TMviValRec> FMvValue;
    uint16_t FEvID = 0;
    uint32_t FSampleNum = 1, FPreTrigger = 0;
    float FRippleFreq = 0;
    uint32_t FModIXReset = 0;
};

// Reader of the 3-second classes of two-bus-bar voltage devices: symbols carry their bus bar.
class TMviVal3SecUU : public TMviVal {
public:
    using TMviVal::TMviVal;
    bool AllocSymByID() override;
};

// Reader of the day classes.
class TMviValDay : public TMviVal {
public:
    using TMviVal::TMviVal;
    bool GetDataAvail() const override;
    void SetMviTimeStamp(const TMvTimeStamp& Stamp) override;
};

} // namespace mv
