// Events of an event file as SQL insert text: one row per event for the station's own event
// table, and the events that matter for the power-quality evaluation for the common table of all
// events ("dazudez"). The export resumes behind the newest event already imported.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FileReadOutEvents.h"
#include "FileReadOutRecSQL.h"
#include "FileReadOutSource.h"
#include "MvNovaStruct.h"

namespace mv {

struct TRTTIRecInfo;

// One event as the station's event table keeps it (after ID, TIME and TSUTC).
struct TEvtStrcTrans {
    uint32_t EvID = 0;
    std::string EvSym;
    float EvVAL = 0;
    float EvVAL1 = 0;
    float EvVal2 = 0;
    float EvDura = 0;
    uint32_t EvPar = 0;
    uint32_t Phases = 0;
    uint32_t Status = 0;
};
template <class T>
const TRTTIRecInfo& RTTIInfo();
template <>
const TRTTIRecInfo& RTTIInfo<TEvtStrcTrans>();

// Rows of one multi-row statement of the event texts.
constexpr int32_t CEvtBlockRows = 250;
// A dip, swell, interruption or RVC starting this close to a known record is linked to it.
constexpr int64_t CRecLinkNs = 5000000000;

// The phase index of an event: byte "all" of its phase word, 0..8 (CPhaseTxt).
uint32_t EvtPhaseIdx(const TEvtStrc& e);
// The symbol of an event: its base symbol with the phase ("dip_l1"), and for harmonic events
// ("uhn") the order ("uhn_l2_h5"); the base alone without a phase.
std::string CompleteSym(const std::string& Base, uint32_t PhaseIdx, uint32_t EvtPara);

// Where the station's rows of the table of all events end when they may end before its events
// do (an import stopped between the two tables): the events from From up to Last give their rows
// of all events only, except the rows Have holds (start UTC stamp and symbol as stored, of the
// rows whose event is at From).
struct TAllEvtResume {
    int64_t From = 0;  // UTC stamp of the event of the station's newest row; 0: none stored
    std::set<std::pair<int64_t, std::string>> Have;
    // Whether stored events may owe their rows (else only the keys below are looked at).
    bool Redo = true;
    // The station's stored rows (start UTC stamp, symbol) at the given starts (sorted), looked up
    // once before the rows are given: a new event's row of the same key is already stored.
    std::function<std::set<std::pair<int64_t, std::string>>(const std::vector<int64_t>& Starts)> StoredAt;
};
// The station's name and an event symbol as the table of all events stores them.
std::string AllEvtStation(const std::string& StatID);
std::string AllEvtSymbol(const std::string& Sym);
// Takes the text in batches: the rows of up to CEvtBlockRows events and their rows of all events
// (a batch of rows of all events only comes first).
using TEvtBatchSink = std::function<void(std::string&& Evt, std::string&& All)>;

// Reads SrcFil and writes the events not stored as rows of SQLTblEvt into TxtEvtFN and, for the
// evaluated groups, rows of "dazudez" for station StatID into TxtAllFN: those newer than Last,
// and those at Last's stamp whose symbols are not stored there (StoredAtLast; without it EvtSym).
// Last and EvtSym move to the newest event written; EvtReas says how the first new event was
// found ("ViaEqual_..." behind an event equal to Last, "ViaTime_..." by its time, "EMPTY").
// True when a row was written. A table name that is no identifier refuses the call (Res). With
// Batch the texts go there instead of the files; with AllRedo stored events may give rows of all
// events, and no row of all events already stored is given again (told in LeftOut->AllStored). LeftOut gets the events left out by cause, those that may be stored one by one.
bool ReadEventToFile(const std::string& StatID, const std::string& SrcFil, const std::string& TxtEvtFN,
                     const std::string& TxtAllFN, const TGetNovaPtr& GetNovaPtr,
                     const std::vector<std::string>& FEvtStruCls, std::vector<TEvtStrc>& FEvtLst,
                     const std::vector<int64_t>& FRecLst, std::vector<std::string>& FErrLst,
                     const std::string& SQLTblEvt, bool& ValidCtx, mv_context_t& MvCtx, time_tz_t& TmSet,
                     TMvTimeStamp& Last, std::string& EvtSym, int32_t& EvtCnt, int32_t& AllCnt, std::string& EvtReas,
                     const std::vector<std::string>& AllSyms, const std::vector<std::string>& EvtSyms,
                     TReadResult* Res = nullptr, const TAllEvtResume* AllRedo = nullptr,
                     const TEvtBatchSink* Batch = nullptr, TRecsLeftOut* LeftOut = nullptr,
                     const std::vector<std::string>* StoredAtLast = nullptr);

}  // namespace mv
