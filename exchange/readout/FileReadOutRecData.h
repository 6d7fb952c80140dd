// Data-point descriptors and the records of interval and oscillogram files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileReadOutSource.h"
#include "MvMessClass.h"
#include "MvNovaStruct.h"
#include "MvTblName.h"

namespace mv {

// One data point of a record file: where its value lies in a record and what it is.
struct TTblStrc {
    uint32_t SrcID = 0;
    std::string Short;
    std::string Unt;
    TGridPhase Phase = phNone;
    TMvValGrp ValGrp{};
    TMvValTyp ValTyp = vtUnknown;
    int32_t Offs = 0;
    int32_t Len = 0;
    TmsModul ms = ms0;

    uint8_t getVecIdx() const { return static_cast<uint8_t>(SrcID >> 16); }
    uint8_t getHrmNum() const { return static_cast<uint8_t>(SrcID >> 8); }
    uint32_t getGrpID() const { return SrcID | 0xFFFFu; }
    TGridPhase getPhase() const;
};

// One vector group of the quantities: its index and the group ID whose text the language file holds.
struct TVecIdxStruct {
    uint8_t VecIdx = 0;
    uint32_t TxtIdx = 0;
};

// The record time stamps the reader accepts (the clock's valid range, taken once).
struct TRecStampRange {
    tmStamp_t Min{}, Max{};
    TRecStampRange();
    bool Accepts(const tmStamp_t& TS) const { return TS.soc >= Min.soc && TS.soc <= Max.soc; }
};

// Reads an interval or oscillogram file of class CrcCls: the records go to MemStream one after the
// other (MemRecSize bytes each), the data points to DataLst (names seen twice to DoubleLst, their
// bytes skipped), their vector groups into the sorted VecIdxLst. BufTS_Min/BufTS_Max: the UTC
// range of the records (the trigger time of an oscillogram). The caller empties the lists.
bool AnalyseRecData(const std::string& FN, TDataClass CrcCls, TBytes& MemStream, std::vector<TTblStrc>& DataLst,
                    std::vector<TVecIdxStruct>& VecIdxLst, std::vector<std::string>& DoubleLst,
                    const TGetNovaPtr& GetNovaPtr, int32_t& MemRecSize, uint32_t& SampleRate, mv_context_t& MvCtx,
                    time_tz_t& TmSet, int64_t& BufTS_Min, int64_t& BufTS_Max, envMan_usrDat_t& UsrDat,
                    TReadResult* Res = nullptr);
// Where the complete records of a file lie.
struct TRecPlace {
    uint64_t Pos = 0;
    uint64_t Count = 0;
};
// With Place, the records stay in the file: Place tells where they are, MemStream and the UTC
// range are left alone (for a caller that reads the records itself).
bool AnalyseRecData(const TRecSource& Src, TDataClass CrcCls, TBytes& MemStream, std::vector<TTblStrc>& DataLst,
                    std::vector<TVecIdxStruct>& VecIdxLst, std::vector<std::string>& DoubleLst,
                    const TGetNovaPtr& GetNovaPtr, int32_t& MemRecSize, uint32_t& SampleRate, mv_context_t& MvCtx,
                    time_tz_t& TmSet, int64_t& BufTS_Min, int64_t& BufTS_Max, envMan_usrDat_t& UsrDat,
                    TReadResult* Res = nullptr, TRecPlace* Place = nullptr);

// The record reader's refusal of a file that holds class Has where Expected was asked for.
std::string ClassMismatchText(TDataClass Has, TDataClass Expected);

// Checked access to the records AnalyseRecData stored. Record j of the stream, false when the
// stream holds no such record.
bool GetRecBytes(const TBytes& MemStream, int32_t MemRecSize, size_t j, TByteSpan& Rec);
// The time stamp at the start of an interval record, in UTC and in the device's local time.
bool GetRecTS(TByteSpan Rec, const time_tz_t& TmSet, TMvTimeStamp& TS);
// A single-precision value of a data point: false unless the data point is 4 bytes long and lies
// inside the record.
bool GetRecSingle(TByteSpan Rec, const TTblStrc& Dp, float& Value);
// UTC time of sample j of an oscillogram that starts at StartUTC; false for a sample rate of 0.
bool GetSampleTS(int64_t StartUTC, uint64_t j, uint32_t SampleRate, int64_t& TS);

}  // namespace mv
