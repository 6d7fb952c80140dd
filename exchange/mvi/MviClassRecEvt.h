// The readers of the older devices' triggered classes: recorders A, B and S (sampled traces,
// joined into one record across re-trigger records; a variant also exports them), recorder C (harmonic snapshots) and the
// event classes (event messages into the station's event table and the common event table).
// A record's values exist only while its OnMviOneRecord notification runs.
#pragma once

#include "MviClassFileExport.h"
#include "MviClassReader.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

// Per record type: display text, short name, samples per record, class letter, group of the
// trigger texts, colour, upper bound of the time-out (s) and sample interval (ns).
struct TMvRecSpecify {
    std::string Txt;
    std::string Short;
    int32_t Len = 0;
    char Kenn = ' ';
    TResourceType ResType = rsmvTrgAB;
    TColor Col = 0x20000000;
    int32_t MaxTOut = 100;
    double ns = 0;
};
extern const std::array<TMvRecSpecify, EnumCount<TMvRecTyp>> CMvRecSpeci;
// Added to an event or trigger number to form its dictionary ID.
inline constexpr std::array<uint32_t, EnumCount<TResourceType>> CLangResOff = {0, 32768, 35840, 38912, 39936, 0};
// The record type of a data class.
TMvRecTyp MvRecFromCls(TDataClass Cls);
// The 1 ms pause after a data answer without a new record, which leaves the owner's thread to
// its other work; on by default, a fuzz run switches it off.
void SetMviEmptyAnswerPause(bool On);

class TMviValRecEvt : public TMviVal {
public:
    TMviValRecEvt(bool Bin, TDataClass Cls, const TMvVerNum& VN);

    std::string GetSQLUpdateEvent() const override;
    std::string GetReadStr() override;
    std::string GetMviSgnlResetCmd() override;
    std::string GetSQLMinMaxTime() const override;
    void SetSQLMinMaxVal(const std::string& Itm) override;
    void SetSQLLastRecCnt(const std::string& Itm) override;
    virtual bool GetReTrgSequence() { return false; }
    virtual std::string GetSQLReTrgRecord() const;
    virtual uint32_t GetEvtOffset() const { return CLangResOff[rsmvEvt]; }

    std::string GetReTriggerInfo();
    std::string GetTiggerSectName() const;

    const std::string& EvSymb() const { return FEvSymb; }
    const std::string& EvDesig() const { return FEvDesig; }
    const std::string& EvThresh() const { return FEvThresh; }
    TMvEvtGrp EvGroup() const { return FEvGroup; }
    TGridPhase EvPhase() const { return FEvPhase; }
    TMvValTyp EvValTyp() const { return FEvValTyp; }
    int32_t ReTrgNum() const { return FReTrgNum; }
    int32_t ReTrgStartIdx() const { return FReTrgStartIdx; }
    TMvRecTyp MvRecTyp() const { return FMvRecTyp; }
    const TMvRecSpecify& MvRecSpeci() const { return FMvRecSpeci; }
    bool BinChn() const { return FBinChn; }
    int32_t BinChnIdx() const { return FBinChnIdx; }
    float RippleFreq() const { return FRippleFreq; }
    // The current record's values [channel][sample or harmonic]; empty outside the notification.
    const std::vector<std::vector<float>>& RecABCVal() const { return FRecABCVal; }

protected:
    void SetValFromTriggerLst(bool ReTrg);
    void SetValFromEventLst(uint16_t EvtID);
    // Counts the record and notifies the owner with the filled value matrix, which is released
    // afterwards, also when the notification throws.
    void NotifyRecord();
    // CREATE TABLE with an auto-increment ID and the columns CreateAt(0 .. Cols - 1).
    std::string CreateRecTable(int32_t Cols) const;
    // The table's sequence, where the dialect needs one and has none yet.
    std::string RecTableSequence() const;
    // The bytes of a data answer; its first line, the device's absolute index, is taken.
    TBytes AnswerBytes(const std::string& Val);
    // The records of the index size in Bytes; none (refused, logged) when that size cannot hold
    // a record's head of MinLen bytes.
    int32_t AnswerRecords(const TBytes& Bytes, size_t MinLen);
    // Ends a data answer: error count, result, next state; a short pause after an empty answer.
    int32_t FinishAnswer(int32_t Records, int32_t Errors);
    // A record the device sent that cannot be decoded: logged, the caller counts it as an error.
    void RefuseRecord(const std::string& Why);
    // The next ring index; it stops at the largest index a device can give.
    void StepNextIdx()
    {
        if (FNextIdx < INT32_MAX) ++FNextIdx;
    }
    // The resume point behind the stored record RecID (-1: from the oldest record in the ring).
    void ResumeAt(int32_t RecID);

    TMvRecSpecify FMvRecSpeci;
    std::string FEvSymb;
    std::string FEvDesig;
    std::string FEvThresh;
    TMvEvtGrp FEvGroup = evtSys;
    TGridPhase FEvPhase = phNone;
    std::string FExportDir;
    TMvValTyp FEvValTyp = vtFloat32;
    int32_t FReTrgNum = -1;
    int32_t FReTrgStartIdx = 0;
    int32_t FReTrgPre = 0;
    TMvTimeStamp FReTrgTS{};
    TMvTimeStamp FLastBinTmStamp{};
    std::vector<std::vector<float>> FRecABCVal;
    TMvRecTyp FMvRecTyp = reNone;
    bool FBinChn = false;
    int32_t FBinChnIdx = -1;
};

// Recorders A, B and S.
class TMviValRecAB : public TMviValRecEvt {
public:
    TMviValRecAB(bool Bin, TDataClass Cls, const TMvVerNum& VN);

    void SetNextAction(TNextAction Val) override;
    std::string GetSQLLastRecCnt() const override;
    std::string GetSQLCreateTable() override;
    std::string GetSQLCreateTblIdx() const override;
    std::string GetSQLCreateSequence() const override { return {}; }
    std::string GetSQLInsertTable() override;
    std::string GetSQLInsertRecABCD() const override;
    void GetTSMvData(TMvTimeStamp& TS1, TMvTimeStamp& TS2) const override;
    std::string GetConfStr() override;
    void SetSQLMinMaxVal(const std::string& Itm) override;
    void SetNextIndex(int32_t Idx) override;
    double GetSampleRate() const override;
    bool GetCheckNext() const override;
    std::string SymbAt(int32_t Num) const override;
    std::string CreateAt(int32_t Num) const override;
    std::string StringAt(int32_t Num) const override;
    bool AnalyseConfig(const std::string& Val, bool Curr) override;
    int32_t AnalyseValues(const std::string& Val) override;
    void OneDataRecord(int32_t Idx, int64_t& TS, std::span<uint32_t> VV) const override;
    void FillColumn(int32_t Chn, std::vector<std::string>& C) override;
    std::string DataAsString() const override;
    bool GetReTrgSequence() override;
    uint32_t GetEvtOffset() const override { return CLangResOff[FMvRecSpeci.ResType]; }

    // The pre-trigger count; 0 for a re-trigger record.
    int32_t ChkPreTrg() const;
    // The display stamp of sample `Idx` of the current record.
    TMvTimeStamp SampleStamp(int32_t Idx) const;
    int32_t ReTrgLen() const { return FReTrgLen; }

protected:
    // A binary channel's sample as its word.
    uint32_t BinWord(int32_t Chn, int32_t Idx) const;
    std::string BinPattern(uint32_t Word) const;

    int32_t FReTrgLen = 0;
    TMvTimeStamp FMvRecABTS1{}, FMvRecABTS2{};
};

// Recorders A, B and S that also write every record, or the growing re-trigger sequence, into an
// export file (COMTRADE, CSV, Excel text or PQDIF input).
class TMviValRecAB_Export : public TMviValRecAB {
public:
    using TMviValRecAB::TMviValRecAB;
    ~TMviValRecAB_Export() override;

    std::string GetSQLInsertTable() override;
    // Dir: the export folder; Frm: a TExportFormat.
    void SetExportDir(const std::string& Dir, int32_t Frm) override;

    // The exporter's callbacks.
    TExportScale ExportScale(TFileExport* Sen, int32_t Ind);
    void ExportRow(TFileExport* Sen, int32_t Idx, int8_t BinIdx, const TExportChnSet& ChnSet, uint32_t& BinVal,
                   int64_t& TS, std::vector<double>& VV);
    int32_t GetBinInfo(TFileExport* Sen, TBinChnList& BinChn);
    void GetBinData(TFileExport*, int64_t, int64_t, const std::string&) {}

    TFileExport* FileExport() const { return FFileExport.get(); }

private:
    std::unique_ptr<TFileExport> FFileExport;
};

// Recorder C: harmonic snapshots, one row per channel and record.
class TMviValRecC : public TMviValRecEvt {
public:
    TMviValRecC(bool Bin, TDataClass Cls, const TMvVerNum& VN);

    int32_t GetFieldCount() const override { return int32_t(FHNum) + FHeadNum; }
    std::string GetSQLCreateTable() override;
    std::string GetSQLCreateTblIdx() const override;
    std::string GetSQLCreateSequence() const override;
    std::string GetSQLInsertTable() override;
    std::string GetSQLInsertRecABCD() const override;
    int32_t GetRowNum() const override { return GetIndexCount() * ChNum(); }
    std::string GetConfStr() override;
    void SetNextIndex(int32_t Idx) override;
    std::string SymbAt(int32_t Num) const override;
    std::string CreateAt(int32_t Num) const override;
    std::string StringAt(int32_t Num) const override;
    bool AnalyseConfig(const std::string& Val, bool Curr) override;
    int32_t AnalyseValues(const std::string& Val) override;
    void SymbToRow(std::vector<std::string>& Row) const override;
    void FillColumn(int32_t Chn, std::vector<std::string>& C) override;
    uint32_t GetEvtOffset() const override { return CLangResOff[rsmvTrgC]; }

    uint32_t HNum() const { return FHNum; }
    uint32_t N1st() const { return FN1st; }

private:
    int32_t FHeadNum = 6;
    uint16_t FMGID = 0;
    uint32_t FHNum = 39;
    uint32_t FN1st = 2;
};

// The event classes.
class TMviValEvt : public TMviValRecEvt {
public:
    using TMviValRecEvt::TMviValRecEvt;

    void SetMviTimeStamp(const TMvTimeStamp& Stamp) override;
    void GeneSQLTableName() override;
    int32_t GetFieldCount() const override { return 6; }
    std::string GetSQLCreateTable() override;
    std::string GetSQLCreateTblIdx() const override;
    std::string GetSQLCreateSequence() const override;
    std::string GetSQLInsertTable() override;
    std::string GetSQLInsDaZudez() override;
    std::string GetSQLInsMsgFile() override;
    std::string GetReadStr() override;
    std::string GetSQLMinMaxTime() const override;
    void SetSQLMinMaxVal(const std::string& Itm) override;
    std::string SymbAt(int32_t Num) const override;
    std::string UnitAt(int32_t) const override { return {}; }
    std::string CreateAt(int32_t Num) const override;
    std::string InsertAt(int32_t Num) const override;
    std::string StringAt(int32_t Num) const override;
    bool AnalyseChMap(const std::string& Val) override;
    int32_t AnalyseValues(const std::string& Val) override;
    void SymbToRow(std::vector<std::string>& Row) const override;
    void FillColumn(int32_t, std::vector<std::string>&) override {}

    std::string GetSQLLastPatt() const;
    void SetSQLLastPatt(const std::string& Itm);
    std::string GetSQLMaxEvtTS() const;
    void SetSQLMaxEvtTS(const std::string& Itm);
    float CorrectUC_Phase(TGridPhase Ph) const;
    float HandleEvtHN(uint32_t uu) const;
    std::string GetHrmEvents(uint32_t HrmPat);

    uint32_t EvtWord() const { return FEvtVal.UInt; }
    uint32_t LastPatt() const { return FLastPatt; }
    int64_t TSUTCEvt() const { return FTSUTCEvt; }

protected:
    std::string StatBB() const { return FullStatName() + BBExt(); }
    // The cause-text update of the events around the message, on table `Tbl`.
    std::string CauseUpdate(TTblTypeInfo Tbl) const;
    bool IsCauseNumber() const;

    uint32_t FLastPatt = 0;
    TMviVariant FEvtVal;
    int32_t FSQLHdl = -1;
    int32_t FSQLHdlID = -1;
    int64_t FTSUTCEvt = 0;
};

// Event classes whose fast events are completed by a separate duration message.
class TMviValEvtDura : public TMviValEvt {
public:
    using TMviValEvt::TMviValEvt;
    std::string GetSQLInsDaZudez() override;

protected:
    TMvTimeStamp FDuraStop{};
    std::string FDuraSym;
    TGridPhase FDuraPhase = phNone;
    uint16_t FDuraEvID = 0;
    float FDuraRVCS = 0;
    float FDuraVal = 0;
    bool FDuraPending = false;
};

} // namespace mv
