// Writes Nova record and event files, structure and language files for the reader tests, from
// the byte layouts, with the quantity IDs of the shipped measurement dictionary.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MvBytes.h"
#include "MvNovaStruct.h"
#include "MvTblName.h"

namespace mv::rectest {

constexpr uint32_t CIdTime = 0x01000001;    // the time stamp of an interval record
constexpr uint32_t CIdStatus = 0x01000002;  // its status word
// The first data point of a recorder B file: 100-ns steps within the second (record j: 10 j ms).
constexpr uint32_t CIdSubSec = 0x01000003;
constexpr uint32_t CSubSecStep = 100000;

struct TDp {
    uint32_t ID = 0;
    uint8_t Size = 4;
    std::string Desc;
};

// The data points a device of record version ver (1 or 2) stores for class cls: TIME and STATUS
// first in interval classes, then the class's quantities; version 2 adds the residual current
// and, where the class has it, the device temperature.
std::vector<TDp> NovaDataPoints(TDataClass cls, uint8_t ver);
// The classes written as record files, with their file class names.
std::vector<TDataClass> NovaFileClasses();
bool IsOscClass(TDataClass cls);

// Header and context of a file; the defaults make a valid 10-minute file of a device at UTC+1.
struct TRecFileLayout {
    std::string UsrTag = "10min";
    uint32_t Typ = 0;
    uint32_t SampleRate = 0;
    uint32_t Serial = 12345678;
    time_tz_t Tz{2, 0};
    tmStamp_t Start{1700000000, 0};
    tmStamp_t End{1700003600, 0};
    uint16_t HeadSize = sizeof(srb_sysEnvHeader_t);
    uint8_t HeadVer = 1;
    uint8_t CtxVer = 1;
    uint16_t CtxSize = sizeof(mv_context_t);
    uint32_t Netz = 0;
    tmStamp_t CtxStart{0, 0};
    tmStamp_t TrgTime{0, 0};
    std::array<uint32_t, 8> Trigger{};
    std::string Plant = "Umspannwerk Süd";
    std::string Station = "Station 7";
    std::string Field{};  // the bay ("fieldName"), which the reports name
    std::string Device = "Nova Feld 3";
    // reference voltage and thresholds of the context (0: as older tests had them)
    float Knu = 0;
    float Ucn = 0;
    float Tint = 0;
    float Fs = 0;
    // residual current: rating factor, rated current, warning and alarm thresholds in % of it
    float Knir = 0, Irn = 0, Irw = 0, Ira = 0;
    // the context's own time stamp (0: the device wrote no context)
    tmStamp_t CtxTime{0, 0};
    // limits of the EN 50160 evaluation: frequency (Hz), voltage (% of the agreed voltage), THD,
    // unbalance (%), short-term flicker
    float Tfl = 0, Tfu = 0, Tvl = 0, Tvu = 0, Tthd = 0, Tuu = 0, Tpst = 0;
    // Limits of the voltage harmonics 2..50 in %; empty: 0.5, 1.5, 2.5 ... (one apart, to tell them apart).
    std::vector<float> Thn{};
    // nominal voltage of the context
    float Unm = 230.0f;
};

// The EN 50160 limits of a low-voltage net: 49.5..50.5 Hz, 90..110 %, THD 8 %, unbalance 2 %, flicker 1.
void SetENLimits(TRecFileLayout& s);
// The EN 50160 limits of the voltage harmonics 2..25 (6 % for the 5th, 5 % for the 3rd and 7th ...);
// above the 25th, where the standard gives none, 0.5 % for even and triple orders and 1.5 % for the others.
void SetENHarmonicLimits(TRecFileLayout& s);

srb_sysEnvHeader_t MakeHeader(const TRecFileLayout& s);
// The context as CtxSize bytes of the file (cut, or padded with zeros).
TBytes ContextBytes(const TRecFileLayout& s);
// Descriptors, then the 4-byte end mark when withEnd.
void AppendDescriptors(TBytes& out, const std::vector<TDp>& dps, bool withEnd = true);

// The value written for data point k of record j (exact in single precision).
float DpValue(size_t k, size_t j);
using TDpValueFn = std::function<float(size_t k, size_t j)>;
// The status word of record j (empty: j).
using TStatusFn = std::function<uint32_t(size_t j)>;
// One record: TIME = ts, STATUS = status(j), SUBSEC the step count, every other data point value(k, j) (4 bytes: single, 8:
// double, other sizes: the single repeated); oscillograms have no TIME and STATUS.
TBytes MakeRecord(const std::vector<TDp>& dps, size_t j, const tmStamp_t& ts, const TDpValueFn& value = DpValue,
                  const TStatusFn& status = {});

// Header, context, descriptors and records at the given stamps (one record per stamp; for an
// oscillogram the stamps only count the samples).
TBytes WriteIntervalFile(const TRecFileLayout& s, const std::vector<TDp>& dps, const std::vector<tmStamp_t>& stamps,
                         const TDpValueFn& value = DpValue, const TStatusFn& status = {});

// Harmonic data points of the shipped dictionary: voltages of the orders (vectors 3, 5, 7; with
// lineToLine 11, 13, 15) and, with currents, the currents (vectors 37, 39, 41) of order 1 and
// the orders.
std::vector<TDp> NovaHarmonicPoints(const std::vector<uint32_t>& orders, bool lineToLine, bool currents);

// The points of a harmonic import: the class's points without the dictionary's harmonic family,
// then the harmonics of orders 2, 3, 5, 11, 50 with the currents; `first` is where those begin.
std::vector<TDp> NovaPointsWithHarmonics(TDataClass cls, bool lineToLine, size_t& first);
// n stamps from t0 on, step seconds apart.
std::vector<tmStamp_t> StampsEvery(uint32_t t0, size_t n, uint32_t step);

// Asynchronous file: binary-input files ("BinIn" tag) get the caller header and 1 data byte per
// record, other files the context and 12 data bytes. Descriptors of size 0 name the state points.
struct TAsyncRec {
    tmStamp_t TS{};
    uint16_t Bits = 0;
};
TBytes WriteAsyncFile(const TRecFileLayout& s, const std::vector<TDp>& dps, const std::vector<TAsyncRec>& recs);

// Event files: the base frame, the header at 16, then one frame per entry, each followed by its
// record; pNext leads to the next frame (0 in the last) unless the entry gives its own.
struct TEvtFrameDesc {
    uint32_t SrcID = 0;
    TBytes Rec;
    int64_t PNext = -1;  // >= 0: written as it is (low 32 bits)
};
TBytes WriteEventFile(const TRecFileLayout& s, const std::vector<TEvtFrameDesc>& frames);

// Event records in their file layout (the phase word's poly byte given, and its all byte: the
// phase index of the event).
TBytes EvtU(uint32_t id, tmStamp_t t, uint32_t status, float u, uint8_t poly, uint8_t all = 0);
TBytes EvtUn(uint32_t id, tmStamp_t t, uint32_t status, float un, uint32_t n, uint8_t poly, uint8_t all = 0);
TBytes EvtUs(uint32_t id, tmStamp_t t, uint32_t status, float us, float fs, uint8_t poly, uint8_t all = 0);
TBytes EvtF(uint32_t id, tmStamp_t t, uint32_t status, float f);
TBytes EvtStart(uint32_t id, tmStamp_t t, uint32_t status, float utrip, uint8_t poly, uint8_t all = 0);
TBytes EvtStop(uint32_t id, tmStamp_t t, uint32_t status, float uextr, uint8_t poly, float dur, uint8_t all = 0);
TBytes EvtRvc(uint32_t id, tmStamp_t t, uint32_t status, float dumax, float duss, float ds2, float dur, uint8_t poly,
              uint8_t all = 0);
TBytes EvtTmp(uint32_t id, tmStamp_t t, uint32_t newState, uint32_t prevState);
TBytes EvtBasic(uint32_t id, tmStamp_t t, uint32_t status);

// Language file: one obj per (id, German text, short symbol), with a revision line.
struct TLangObj {
    uint32_t ID = 0;
    std::string Text;
    std::string Short;
};
std::string LanguageXml(const std::vector<TLangObj>& objs, const std::string& revision = "Revision 123 2024-01-01");

void WriteFile(const std::string& path, const TBytes& bytes);
void WriteFile(const std::string& path, const std::string& text);

// A folder below the system's temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string Path(const std::string& name) const { return FDir + "/" + name; }
    const std::string& Dir() const { return FDir; }

private:
    std::string FDir;
};

}  // namespace mv::rectest
