// Records of interval and oscillogram files as SQL insert text of the measurement database, built
// by the global dialect object SQLSyntax (CSV text through the CSV dialect).
//
// Table names are checked before anything is written: a name that is no plain identifier (letters,
// digits, "_") refuses the call with a text and writes nothing.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "FileReadOutRecData.h"
#include "FileReadOutSource.h"
#include "MvNovaStruct.h"

namespace mv {

// Rows of one multi-row statement of the oscillogram text, and of the interval text.
constexpr int32_t CRecABBlockRows = 250;
constexpr int32_t CSyncBlockRows = 20;
// Below this many characters the interval text may stay in memory for the bulk loader.
constexpr int64_t CSyncDirModeLimit = 100000;
// Harmonic orders of the thresholds and of a harmonic row: 2..50.
constexpr size_t CHrmOrders = 49;

// Oscillogram records (RecB: the first data point is the count of 100-ns steps within the second)
// as rows ID, TIME, TSUTC, RecID, values into the text file TxtFN. IdxHigh numbers the rows
// across calls; mvts is the stamp of the last row. Returns the rows written (0 and Res set when
// the call is refused).
int32_t ReadRecABFile(const std::string& TxtFN, const TBytes& MemStream, int32_t MemRecSize,
                      const std::vector<TTblStrc>& DataLst, const std::string& SQLTbl, int32_t RecID,
                      const TMvTimeStamp& TSStart, int32_t BiasSec, uint32_t SampleRate, bool RecB,
                      const std::vector<std::string>& FldLst, uint32_t& IdxHigh, TMvTimeStamp& mvts,
                      TReadResult* Res = nullptr);

// The UTC stamp ReadRecABFile gives the first sample of a recording.
int64_t RecABFirstStamp(const TBytes& MemStream, int32_t MemRecSize, const TMvTimeStamp& TSStart, uint32_t SampleRate,
                        bool RecB);

// Takes text in large pieces as it is made (a piece may end inside a line).
using TTextSink = std::function<void(std::string&&)>;

// One stored harmonic row, as the resume compares it with the row the file gives.
struct TStoredRecCRow {
    uint32_t ID = 0;
    uint32_t RecID = 0;
    std::string Row;  // "U1H" .. "I3H"
    std::string Ev;   // the exceedance name
    std::array<float, CHrmOrders> H{};
};
// What a class's stored records may still owe of their harmonic rows (an import stopped between
// the two tables, a table that cannot roll back). The harmonic table is the station's, shared by
// all its interval classes: a record's rows are told from another class's at the same stamp by
// what they hold. Stored records from From on give their rows again where the rows at their stamp
// hold none of theirs; a record whose rows are there in part (cut short) gets them all again, its
// stored ones listed in Replace (stamp and RecID) to be removed first.
struct TRecCResume {
    int64_t From = 0;  // UTC stamp from which stored records are looked at; 0: all of them
    std::map<int64_t, std::vector<TStoredRecCRow>> Stored;  // the rows at the class's stamps from From on
    uint32_t TopID = 0;  // the table's highest ID: a record cut short there keeps its numbers
    std::vector<std::pair<int64_t, uint32_t>> Replace;
    // Which class wrote which rows, as the imports marked it: each import of a class names the
    // first RecID it may give, and the newest mark at or below a RecID names the class of its
    // rows. Rows below every mark (written before marks were kept) are told by what they hold.
    std::map<uint32_t, TDataClass> Owners;
    TDataClass Cls = mv_Dum;  // the class being imported
    enum TOwner : int8_t { owOther = -1, owUnknown = 0, owOurs = 1 };
    TOwner OwnerOf(uint32_t RecID) const;
};
// A record less than this after the last one (ns) is taken as the same record.
constexpr int64_t CSameRecordNs = 10000000;

// Why the interval text leaves a record out.
enum TLeftOutWhy : uint8_t {
    lwOutOfRange,    // its stamp lies outside the valid range of device time (TS_Valid)
    lwSetBack,       // not newer than a record before it in the file: the device's clock went back
    lwOlder,         // not newer than the newest row stored before the call
    lwSameAsNewest,  // less than 10 ms after the newest row stored before the call: taken as that one
    lwRepeat,        // an event at the stamp and symbol of one before it in the file: given twice
};
constexpr size_t CLeftOutWhys = 5;
// The records left out for one cause: how many, the first and last UTC stamp among them.
struct TLeftOutSpan {
    int32_t Count = 0;
    int64_t First = 0, Last = 0;
    void Add(int64_t UTC);
    void Add(const TLeftOutSpan& Other);
};
// The records the interval text left out, by cause (with SetBackOlder they add up to RecSkip); the
// stamps of those older than the stored rows one by one, for the caller to tell stored records
// from lost ones. Records set back in the file at stamps the file did not give before and not
// newer than the stored rows are in SetBackOlder only: stored before (a file imported again after
// a newer one) or set back, as the table tells. Events carry their symbols beside their stamps
// (an event is its stamp and symbol).
struct TRecsLeftOut {
    std::array<TLeftOutSpan, CLeftOutWhys> By{};
    std::vector<int64_t> Older;
    std::vector<int64_t> SetBackOlder;
    std::vector<std::string> OlderSyms, SetBackOlderSyms;
    // Rows of the table of all events left out, their events stored: the row's key (its start and
    // symbol) given before in the file by another event (AllTaken), or held by a stored row, which
    // is the same row, already stored (AllStored).
    TLeftOutSpan AllTaken;
    TLeftOutSpan AllStored;
    int64_t StoredHigh = 0;  // the newest stored stamp the call was given
    tmStamp_t ValidMin{}, ValidMax{};
};

// Takes the text in batches: the rows of up to CSyncBlockRows records and their harmonic rows
// (a batch of harmonic rows only comes before the first rows).
using TSyncBatchSink = std::function<void(std::string&& Rows, std::string&& RecC)>;

// Interval records newer than MvTSHigh as rows ID, TIME, TSUTC, then the values of module Modul
// (the status word first) for the table SQLClsTbl; at most MaxCols columns a row. With RecCChk
// the voltage harmonics are held against thn (49 thresholds, orders 2..50): a record that
// exceeds writes its harmonic spectra as rows of SQLRecCTbl into RecC_FN and a line
// "name=TSLoc;TSUTC" into RecCLst. The text goes to DirStr (DirMode, small texts while the bulk
// loader is on and ModeViaRAM), else to Sink when given, else to the file Txt_FN; with Batch both
// texts go there instead. Returns the records accepted; RecSkip counts those left out (out of
// range, or not newer than the last one). With Resume, stored records may give harmonic rows.
// LeftOut, when given, gets the records left out by cause.
int32_t ReadSyncDataFile(const std::string& Txt_FN, const std::string& RecC_FN, bool ModeViaRAM,
                         const TBytes& MemStream, int32_t MemRecSize, std::vector<TTblStrc>& DataLst,
                         const std::string& SQLClsTbl, const std::string& SQLRecCTbl, int32_t MaxCols,
                         TmsModul Modul, const time_tz_t& TmSet, TLeiterSys Leiter, std::span<const float> thn,
                         const std::vector<std::string>& FldLst, bool RecCChk, std::vector<std::string>& RecCLst,
                         uint32_t& RecC_ID, uint32_t& RecC_RecID, uint32_t& IdxHigh, TMvTimeStamp& MvTSHigh,
                         int32_t& RecSkip, bool& DirMode, std::string& DirStr, TReadResult* Res = nullptr,
                         const TTextSink* Sink = nullptr, TRecCResume* Resume = nullptr,
                         const TSyncBatchSink* Batch = nullptr, TRecsLeftOut* LeftOut = nullptr);
// The same with the records read from Src at Place a block at time as they are converted: a
// large file needs no copy in memory before its first row goes out. A file that ends early ends
// the records there.
int32_t ReadSyncDataFile(const std::string& Txt_FN, const std::string& RecC_FN, bool ModeViaRAM,
                         const TRecSource& Src, const TRecPlace& Place, int32_t MemRecSize, std::vector<TTblStrc>& DataLst,
                         const std::string& SQLClsTbl, const std::string& SQLRecCTbl, int32_t MaxCols,
                         TmsModul Modul, const time_tz_t& TmSet, TLeiterSys Leiter, std::span<const float> thn,
                         const std::vector<std::string>& FldLst, bool RecCChk, std::vector<std::string>& RecCLst,
                         uint32_t& RecC_ID, uint32_t& RecC_RecID, uint32_t& IdxHigh, TMvTimeStamp& MvTSHigh,
                         int32_t& RecSkip, bool& DirMode, std::string& DirStr, TReadResult* Res = nullptr,
                         const TTextSink* Sink = nullptr, TRecCResume* Resume = nullptr,
                         const TSyncBatchSink* Batch = nullptr, TRecsLeftOut* LeftOut = nullptr);

// Voltage harmonic of a data point: group 2, order above 1, vector 3, 5, 7 (11, 13, 15 for
// line-to-line voltages with ls3Ltr); Row is its place in the triple.
bool IsRecCVolt(uint32_t SrcID, TLeiterSys Leiter, uint32_t& Row);
// Current harmonic: group 2, order 1 or more, vector 37, 39, 41.
bool IsRecCCurr(uint32_t SrcID, uint32_t& Row);

// One column of a module's table as the interval text fills it.
struct TSyncColumn {
    std::string Name;
    TMvValTyp Typ = vtUnknown;
};
// The value columns (after ID, TIME, TSUTC) that ReadSyncDataFile writes for module Modul, in
// its order and with its MaxCols rule; the status word (entry 1) counts as module Modul.
std::vector<TSyncColumn> SyncDataColumns(const std::vector<TTblStrc>& DataLst, TmsModul Modul, int32_t MaxCols);

}  // namespace mv
