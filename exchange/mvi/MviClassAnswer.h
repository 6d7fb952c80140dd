// Answers of the older devices: hexadecimal or escaped binary text turned into bytes, the
// 8-byte device time stamps turned into linear stamps, and the 46-byte configuration record and
// 4-byte status word of a stored data class.
#pragma once

#include "MviClassRecords.h"

#include "MvBytes.h"
#include "MvDateTime.h"
#include "MvNovaStructTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Escape codes of a binary answer.
inline constexpr uint8_t CMviEscOne = 1;    // the next byte is sent 32 higher (offset 224)
inline constexpr uint8_t CMviEscOpen = 2;   // offset 224 until CMviEscClose
inline constexpr uint8_t CMviEscClose = 3;
inline constexpr uint8_t CMviEscOffset = 224;
inline constexpr size_t CMviConfRecLen = 46;
inline constexpr size_t CMviStampLen = 8;

// The warning beep of the decoders; the program sets it to the user interface's beep, tests and
// servers leave it silent.
using TMviBeep = std::function<void(uint32_t Freq, uint32_t Duration, bool Cond)>;
void SetMviBeep(TMviBeep beep);
void MviBeepCond(uint32_t Freq, uint32_t Duration, bool Cond);

class TMviConvert {
public:
    virtual ~TMviConvert() = default;
    virtual std::string GetFread() const = 0;
    // Writes the bytes of `Text` into `Bytes` (never past its size) and answers how many.
    virtual int32_t ConvertData(std::string_view Text, std::span<uint8_t> Bytes) const = 0;
    // Bytes a text of that length can give at most.
    virtual size_t MaxBytes(size_t TextLen) const { return TextLen; }
    // The whole answer as bytes.
    TBytes Convert(std::string_view Text) const;
    // (High + 1) div 2 big-endian 16-bit words of Buf into Ints (which the caller has sized).
    static void KonvertByteToInt(TByteSpan Buf, int32_t High, std::span<int32_t> Ints);
};

class TMviConvertHex : public TMviConvert {
public:
    std::string GetFread() const override { return "FREAD"; }
    size_t MaxBytes(size_t TextLen) const override { return TextLen / 2; }
    int32_t ConvertData(std::string_view Text, std::span<uint8_t> Bytes) const override;
};

class TMviConvertBin : public TMviConvert {
public:
    std::string GetFread() const override { return "FREAD."; }
    int32_t ConvertData(std::string_view Text, std::span<uint8_t> Bytes) const override;
};

// Device stamps in local wall-clock time: year - 2000, month, day, hour, minute, second, then the
// sub-second count (100 us) big-endian.
class TConvertTimeStamp {
public:
    TConvertTimeStamp();
    virtual ~TConvertTimeStamp() = default;
    virtual TMvTimeStamp ConvertTimeStamp(TByteSpan BB, bool Interval);
    int64_t CalcUTC(const tmStamp_t& ts) const;

    TDateTime FMaxDT = 0;
    uint16_t FMaxYear = 0;
    int32_t FBiasSec = 0;
    uint8_t FSoWi = 0;
    std::string FErrMsg;
};

// Device stamps in UTC: seconds since 1990 big-endian, sub-second count, zone in quarter hours,
// summer-time flags.
class TConvertTimeStampUTC : public TConvertTimeStamp {
public:
    TMvTimeStamp ConvertTimeStamp(TByteSpan BB, bool Interval) override;
    virtual int64_t ToLocal(int64_t Sec) const { return Sec; }

    int8_t Ftz_dev = 0;
    uint8_t Fdst_dev = 0;
};

class TConvertTimeStampUTCLocal : public TConvertTimeStampUTC {
public:
    int64_t ToLocal(int64_t Sec) const override;
};

// The configuration record and status word of a data class.
class TConfVirtuVer {
public:
    explicit TConfVirtuVer(const TMvVerNum& VN);
    virtual ~TConfVirtuVer() = default;
    TConfVirtuVer(const TConfVirtuVer&) = delete;
    TConfVirtuVer& operator=(const TConfVirtuVer&) = delete;

    // Bytes consumed (4); 0 and nothing changed for fewer than four bytes.
    virtual int32_t AnalyseMvStatus(TByteSpan Bytes);
    // False (after the warning beep, fields unchanged) for a record of another length than 46.
    virtual bool AnalyseConfigRec(TByteSpan Bytes);
    virtual bool CheckIndexError() const;
    uint32_t GetFlagging(TMvBusBar BusBar) const;
    bool OldTimeBehavior() const;
    std::string InfoStr() const;

    uint32_t FMvFlags = 0;
    uint16_t FMvStaHdl = 0;
    uint16_t FMvClsHdl = 0;
    int32_t FIndexNumber = 0;
    uint32_t FAbsIdx = 0;
    int32_t FFstIdx = 0;
    TMvTimeStamp FFstTS{};
    int32_t FLastIdx = 0;
    TMvTimeStamp FLastTS{};
    int32_t FIndexSize = 0;
    uint16_t FChanNumber = 0;
    int16_t FMode = 0;
    int16_t FState = 0;
    int16_t FSource = 0;
    TMvVerNum FMvVerNum;
    int32_t FBasicDiv = 0;
    bool FIndexErr = false;
    std::unique_ptr<TConvertTimeStamp> FConvertTime;
};

} // namespace mv
