// Event files: the chain of event frames and the payload detail of one event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileReadOutSource.h"
#include "FileReadOutXML.h"
#include "MvEnumWords.h"
#include "MvMessClass.h"
#include "MvNovaStruct.h"

namespace mv {

// Field types of the structure file ("uint8_t" ... as the file writes them, less "my").
MV_ENUM(TMyVarType, uint8_t,
    mynone, myuint8_t, myuint16_t, myuint32_t, mytmStamp_t, mystatus_t, myphaseIdx_t, mychar, myfloat);

#pragma pack(push, 1)

struct phase_t {
    uint8_t mode;
    uint8_t mask;
    uint8_t all;
    uint8_t poly;
};
static_assert(sizeof(phase_t) == 4);

union TPhase_t {
    phase_t ph;
    uint32_t ui;
};
static_assert(sizeof(TPhase_t) == 4);

struct mvbasic_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
};
static_assert(sizeof(mvbasic_t) == 16);

struct mvu_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
    float u;
    phase_t Phase;
};
static_assert(sizeof(mvu_t) == 24);

struct mvun_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
    float un;
    uint32_t n;  // harmonic order
    phase_t Phase;
};
static_assert(sizeof(mvun_t) == 28);

struct mvus_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
    float us;
    float fs;
    phase_t Phase;
};
static_assert(sizeof(mvus_t) == 28);

struct mvf_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
    float f;
};
static_assert(sizeof(mvf_t) == 20);

struct vuzazez_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
    float utrip;
    phase_t Phase;
};
static_assert(sizeof(vuzazez_t) == 24);

struct mvstop_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
    float uextr;
    phase_t Phase;
    float dur;  // seconds
};
static_assert(sizeof(mvstop_t) == 28);

struct mvrvcstop_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t Status;
    float dumax;
    float duss;
    float ds2;
    float dur;
    phase_t Phase;
};
static_assert(sizeof(mvrvcstop_t) == 36);

struct evt_tmp_t {
    msg_id_t id;
    tmStamp_t time;
    uint32_t NewState;
    uint32_t PrevState;
};
static_assert(sizeof(evt_tmp_t) == 20);

#pragma pack(pop)

// Frame kinds that are no event.
constexpr uint32_t CEvtCtxFrame = 0xFF000001;
constexpr uint32_t CEvtSkipFrame1 = 0xFF000002;
constexpr uint32_t CEvtSkipFrame2 = 0xFE000160;
constexpr uint32_t CEvtSkipFrame3 = 0xFE000162;
constexpr uint32_t CEvtFileHeadPos = sizeof(eventBaseFrame_t);  // the header follows the base frame

// One event of an event file.
struct TEvtStrc {
    uint32_t SrcID = 0;
    int64_t StreamPos = 0;  // file position of the frame
    int32_t StreamSize = 0;
    uint32_t Status = 0;
    int32_t RecIdx = 0;
    tmStamp_t EvtTS_t{};
    TNovaEvtGrp EvtTyp = Mv_Other;
    double EvtDura = 0;
    uint32_t EvtPara = 0;
    float ValMax = 0;
    float Val1 = 0;
    float Val2 = 0;
    uint32_t Harmonische = 0;
    TPhase_t Phase{};
    TGridPhase grPhs = phNone;
};

// The time zone of an event file's header; always true (a zero zone when the file cannot be read).
bool AnalyseEventHeader(const std::string& SrcFil, time_tz_t& TmSet, TReadResult* Res = nullptr);

// Reads the events of a file (those in the valid time range, or all frames with Unfiltered).
// MvLst gets "id=symbol" of each event listed, ErrLst the kinds of frames cut short; HighMv is
// the index of the last threshold, dip, swell, interruption or RVC event listed (-1 for none).
// OutOfRange, when given, gets the UTC stamps of the events left out of the list for their stamps.
bool AnalyseEventData(const std::string& SrcFil, std::vector<TEvtStrc>& EvtLst, std::vector<std::string>& MvLst,
                      std::vector<std::string>& ErrLst, const TGetNovaPtr& GetNovaPtr, int32_t& HighMv,
                      mv_context_t& MvCtx, time_tz_t& TmSet, bool& ValidCtx, bool Unfiltered,
                      TReadResult* Res = nullptr, std::vector<int64_t>* OutOfRange = nullptr);
bool AnalyseEventData(const TRecSource& Src, std::vector<TEvtStrc>& EvtLst, std::vector<std::string>& MvLst,
                      std::vector<std::string>& ErrLst, const TGetNovaPtr& GetNovaPtr, int32_t& HighMv,
                      mv_context_t& MvCtx, time_tz_t& TmSet, bool& ValidCtx, bool Unfiltered,
                      TReadResult* Res = nullptr, std::vector<int64_t>* OutOfRange = nullptr);

// Appends the lines of the payload of the frame at StreamPos (kind id) as the structure file lays
// it out; the result is always empty.
std::string ReadEventDetail(const std::string& FN, int64_t StreamPos, uint32_t id, std::vector<std::string>& SL,
                            TStrucXML& StrucXML, const TXMLLangu& LangFle, TReadResult* Res = nullptr);
std::string ReadEventDetail(const TRecSource& Src, int64_t StreamPos, uint32_t id, std::vector<std::string>& SL,
                            TStrucXML& StrucXML, const TXMLLangu& LangFle, TReadResult* Res = nullptr);

}  // namespace mv
