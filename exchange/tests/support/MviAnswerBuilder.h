// The device side of the older devices' data classes, for the tests: records turned into the
// bytes an MVI-K device keeps and into the hexadecimal or escaped binary answer text it sends,
// and a small ring of records that answers the readers' commands.
#pragma once

#include "MviClassAnswer.h"

#include "MvBytes.h"
#include "MvNovaStructEnums.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mv::test {

// The version record of an MVI-K station from its firmware text ("4.2.20") and station code.
TMvVerNum MviVersion(const std::string& FW, const std::string& Kenn = "A");

// Big-endian pieces.
void PutBE16(TBytes& b, uint16_t v);
void PutBE32(TBytes& b, uint32_t v);
void PutFloatBE(TBytes& b, float v);

// Answer text of bytes: upper-case hexadecimal, or binary with the escape codes (a byte among
// 0, 1, 2, 3, 10, 13 goes as code 1 and the byte + 32; a run of them between codes 2 and 3).
std::string MviHexText(TByteSpan b);
std::string MviBinText(TByteSpan b);
std::string MviAnswerText(TByteSpan b, bool Bin);

// 8-byte stamps: UTC (seconds since 1970, converted to the device's 1990 base) and local.
TBytes MviStampUTC(int64_t Secs1970, uint16_t Sub, int8_t Zone, uint8_t Dst);
TBytes MviStampLocal(int Year, int Month, int Day, int Hour, int Min, int Sec, uint16_t Sub);

struct TMviConfRecB {
    uint16_t StaHdl = 1;
    uint16_t ClsHdl = 17;
    uint32_t AbsIdx = 0;
    int32_t IndexNumber = 0;
    int32_t FstIdx = 0;
    TBytes FstTS = TBytes(8, 0);
    int32_t LastIdx = 0;
    TBytes LastTS = TBytes(8, 0);
    int32_t IndexSize = 0;
    uint16_t ChanNumber = 0;
    int16_t Mode = 0;
    int16_t State = 0;
};
TBytes MviConfBytes(const TMviConfRecB& r);

// One channel of a built record.
struct TMviChanVal {
    TMvValTyp Typ = vtFloat32;
    float Flt = 0;
    uint32_t UInt = 0;
    TBytes Stamp;  // vtExtreme
};
// One data record of `IndexSize` bytes (zero-padded).
TBytes MviRecordBytes(uint16_t ClsHdl, uint32_t Status, const TBytes& Stamp, const std::vector<TMviChanVal>& Vals,
                      int32_t IndexSize);

// A record of recorders A, B and S: head, then N samples of `Chn` channels, sample-major; sample
// j of channel c is MviRecSample(Idx, j, c), or for channel `BinChn` the word MviRecWord(Idx, j).
TBytes MviRecABBytes(uint16_t ClsHdl, uint32_t Idx, uint32_t N, uint32_t Pre, uint16_t Trg, const TBytes& Stamp,
                     size_t Chn, int BinChn, int32_t IndexSize, float Ripple = 0);
inline float MviRecSample(uint32_t Idx, uint32_t j, size_t c) { return float(c * 100000 + j) + float(Idx % 4) / 4; }
inline uint32_t MviRecWord(uint32_t Idx, uint32_t j) { return 0x80000000u | (j << 8) | (Idx & 0xFF); }
// A record of recorder C: H orders from `First` of `Chn` channels, order-major; order index h of
// channel c is MviRecCValue(c, h).
TBytes MviRecCBytes(uint16_t ClsHdl, uint32_t Idx, uint32_t H, uint32_t First, uint16_t Trg, const TBytes& Stamp,
                    size_t Chn, int32_t IndexSize);
inline float MviRecCValue(size_t c, uint32_t h) { return float(c * 100 + h) + 0.25f; }
// An event message: handle, event number, stamp and the 32-bit word.
TBytes MviEvtBytes(uint16_t ClsHdl, uint16_t EvID, const TBytes& Stamp, uint32_t Word, int32_t IndexSize);
// A data answer: the device's absolute index line, then the records.
std::string MviDataText(uint32_t AbsIdx, TByteSpan Records, bool Bin);

// A recorder or event class on a device: its configuration answer (after the lines of the device
// variables that the reader asks for first), its channel map and data answers of built records.
struct TMviRecDevice {
    bool Bin = false;
    uint16_t Hdl = 21;
    int32_t IndexSize = 0;
    int32_t Ring = 20;
    uint32_t AbsIdx = 50;
    std::vector<uint16_t> IDs;
    int32_t Fill = 80;

    std::string Conf(const std::string& VarLines) const;
    std::string Map() const;
    std::string Data(const std::vector<TBytes>& Recs) const;
};

// A text file's content; the statements of a dump text, each ending with a line ending in ";".
std::string MviReadFile(const std::string& Fn);
std::vector<std::string> MviDumpStatements(const std::string& Text);

// A data class on a device: a ring of records that answers configuration, channel-map and read
// commands with the text the reader expects.
class TMviDeviceClass {
public:
    TMviDeviceClass(bool Bin, int32_t RingLen, int32_t IndexSize, uint16_t ClsHdl, std::vector<uint16_t> IDs,
                    std::vector<TMvValTyp> Types);
    // Writes records up to absolute index `Upto` - 1 (AbsIdx becomes Upto); record n carries
    // stamp Start + n * Step seconds and channel j the value n * 10 + j.
    void WriteUpto(uint32_t Upto, int64_t Start1970, int32_t StepSec);
    void SetClsHdl(uint16_t h) { FClsHdl = h; }

    std::string ConfAnswer(int32_t Fill = 80) const;
    std::string MapAnswer() const;
    // The answer to a read command built by the reader ("... mvi.ID pos len" or "... pos *").
    std::string ReadAnswer(const std::string& Cmd) const;
    std::string DataAnswer(const std::vector<uint32_t>& AbsIdxs) const;

    TMviConfRecB Conf() const;
    uint32_t AbsIdx() const { return FAbsIdx; }
    float ValueOf(uint32_t AbsIdx, size_t Chan) const { return float(AbsIdx * 10 + Chan); }
    int64_t StampOf(uint32_t AbsIdx) const { return FStart + int64_t(AbsIdx) * FStep; }
    bool Bin() const { return FBin; }

private:
    TBytes Record(uint32_t AbsIdx) const;
    bool FBin;
    int32_t FRingLen, FIndexSize;
    uint16_t FClsHdl;
    std::vector<uint16_t> FIDs;
    std::vector<TMvValTyp> FTypes;
    uint32_t FAbsIdx = 0;
    int64_t FStart = 0;
    int32_t FStep = 1;
};

} // namespace mv::test

#include "MviClassReader.h"

#include <functional>

namespace mv::test {

// A quantity dictionary of a few channels for the readers' callback.
struct TMviTestDict {
    std::map<uint32_t, TMessRec> Recs;
    void Add(uint32_t ID, const std::string& Sym, TMvValTyp Typ, TMvValGrp Grp = valule, const std::string& Unit = "V");
    TGetMvMessPtr Callback();
};

// The owner of a reader as the online panels drive it: configuration, channel map, table, the
// last stored row, then data commands; every statement goes to Exec, the min/max query to MinMax.
class TMviTestOwner {
public:
    TMviTestOwner(TMviVal& R, TMviDeviceClass& Dev);
    // Configuration, channel map, table and last stored row; false where the reader refused.
    bool Configure(bool Curr = false);
    // One data command and its answer; the reader's result.
    int32_t Step();

    std::function<bool(const std::string& Sql)> Exec;
    std::function<std::string(const std::string& Sql)> MinMax;
    std::vector<std::string> Commands;
    std::vector<std::string> Statements;
    std::vector<TNextAction> States;

private:
    TMviVal& FR;
    TMviDeviceClass& FDev;
};

} // namespace mv::test
