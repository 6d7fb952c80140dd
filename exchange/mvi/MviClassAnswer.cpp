/*
 * Decodes answers in two stages: a TMviConvert subclass turns the text into bytes, and
 * TConfVirtuVer reads fixed big-endian fields from them. The firmware version decides in its
 * constructor which stamp converter it owns. That converter keeps the bias of the last stamp it
 * decoded, which CalcUTC uses and InfoStr shows, so one converter's results depend on the order of
 * calls. The beep callback is the only state shared by all objects and is guarded by a mutex.
 */
#include "MviClassAnswer.h"

#include "MviClassConvert.h"

#include "MvDevFlags.h"
#include "MvTimeProgs.h"

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>
#include <mutex>

namespace mv {

namespace {

std::mutex GBeepLock;
TMviBeep GBeep;

constexpr int64_t CSecs1970To1990 = 631152000;
constexpr uint32_t CSecs2000 = 946684800;

} // namespace

void SetMviBeep(TMviBeep beep)
{
    std::lock_guard lock(GBeepLock);
    GBeep = std::move(beep);
}

void MviBeepCond(uint32_t Freq, uint32_t Duration, bool Cond)
{
    TMviBeep b;
    {
        std::lock_guard lock(GBeepLock);
        // The callback is copied under the lock and called after its release, so a beep may itself
        // call SetMviBeep without a deadlock.
        b = GBeep;
    }
    if (b) b(Freq, Duration, Cond);
}

// ---------------------------------------------------------------------------------------------
// Converters

TBytes TMviConvert::Convert(std::string_view Text) const
{
    // The buffer starts at the largest possible size and is then cut to the count written; a
    // negative count gives an empty result.
    TBytes b(MaxBytes(Text.size()));
    b.resize(size_t(std::max(0, ConvertData(Text, b))));
    return b;
}

void TMviConvert::KonvertByteToInt(TByteSpan Buf, int32_t High, std::span<int32_t> Ints)
{
    // High is the last byte index, not a count: 3 gives two words, and so does 4, whose odd byte
    // is left out. Bytes beyond Buf read as 0, and the pair 1, 2 gives 258.
    const size_t n = std::min<size_t>(High < 0 ? 0 : size_t(High + 1) / 2, Ints.size());
    for (size_t j = 0; j < n; ++j) {
        const uint8_t hi = 2 * j < Buf.size() ? Buf[2 * j] : 0;
        const uint8_t lo = 2 * j + 1 < Buf.size() ? Buf[2 * j + 1] : 0;
        Ints[j] = hi * 256 + lo;
    }
}

// Two characters make one byte: "3F" gives 16 * 3 + 15 = 63. An odd last character is ignored, and
// a zero character ends the text.
int32_t TMviConvertHex::ConvertData(std::string_view Text, std::span<uint8_t> Bytes) const
{
    const size_t count = std::min(Bytes.size(), Text.size() / 2);
    auto digit = [](uint8_t c) { return c <= 64 ? int(c) - 48 : int(c) - 55; };
    size_t n = 0;
    while (n < count) {
        const uint8_t c1 = uint8_t(Text[2 * n]);
        const uint8_t c2 = uint8_t(Text[2 * n + 1]);
        if (c1 == 0 || c2 == 0) break;
        Bytes[n++] = uint8_t(16 * digit(c1) + digit(c2));
    }
    return int32_t(n);
}

// Line breaks are skipped without ending an escape, and a zero byte or a full buffer ends the
// conversion. Adding 224 modulo 256 takes 32 off: the codes 1, 42 give 10, a value that would be
// dropped as a line feed if sent plainly.
int32_t TMviConvertBin::ConvertData(std::string_view Text, std::span<uint8_t> Bytes) const
{
    uint8_t offset = 0;
    bool oneShot = false;
    size_t n = 0;
    for (char ch : Text) {
        const uint8_t c = uint8_t(ch);
        if (c == 0) break;
        switch (c) {
        case CMviEscOne: offset = CMviEscOffset; oneShot = true; break;
        case CMviEscOpen: offset = CMviEscOffset; oneShot = false; break;
        case CMviEscClose: offset = 0; break;
        case 10:
        case 13: break;
        default:
            if (n >= Bytes.size()) return int32_t(n);
            Bytes[n++] = uint8_t(c + offset);
            if (oneShot) {
                oneShot = false;
                offset = 0;
            }
        }
    }
    return int32_t(n);
}

// ---------------------------------------------------------------------------------------------
// Time stamps

TConvertTimeStamp::TConvertTimeStamp()
{
    int y, m, d;
    DecodeDate(TM.Now(), y, m, d);
    FMaxYear = uint16_t(y);
    FMaxDT = EncodeDate(y, 12, 31) + EncodeTime(23, 59, 59, 999);
}

int64_t TConvertTimeStamp::CalcUTC(const tmStamp_t& ts) const
{
    // FBiasSec is UTC minus local time, so it must be set for this very stamp first; both
    // ConvertTimeStamp versions do that.
    return TMvTimeProgs::TStoLinear(ts) + int64_t(FBiasSec) * CNanoPerSec;
}

TMvTimeStamp TConvertTimeStamp::ConvertTimeStamp(TByteSpan BB, bool)
{
    if (BB.size() < CMviStampLen) {
        FErrMsg = fmt::sprintf("Stamp: %d < %d", BB.size(), CMviStampLen);
        return TMvTimeStamp{};
    }
    // Each field is limited on its own, the year to the one in which the converter was
    // constructed. A date such as 31 February still passes these limits, fails in TryEncodeDate
    // and leaves the start of 2000 with no bias.
    const int year = std::clamp(2000 + int(BB[0]), 2000, int(std::max<uint16_t>(FMaxYear, 2000)));
    const int month = std::clamp(int(BB[1]), 1, 12);
    const int day = std::clamp(int(BB[2]), 1, 31);
    const int hour = std::min(int(BB[3]), 23);
    const int minute = std::min(int(BB[4]), 59);
    const int second = std::min(int(BB[5]), 59);
    const int sub = std::min(int(KonvertMviUInt16(BB[6], BB[7])), 9999);
    tmStamp_t ts{CSecs2000, 0};
    TDateTime date = 0, time = 0;
    if (TryEncodeDate(year, month, day, date) && TryEncodeTime(hour, minute, second, 0, time)) {
        const TDateTime dt = date + time;
        // Rounds to the nearest second, so that a floating-point result of 999 ms still counts as
        // 1 s.
        const int64_t wall = (DateTimeToUnixMSec(dt) + 500) / 1000;
        ts = tmStamp_t{uint32_t(wall), uint32_t(sub) * 100000u};
        const int64_t utc = (DateTimeToUnixMSec(TM.LocalDTToUTC(dt)) + 500) / 1000;
        FBiasSec = int32_t(utc - wall);
    } else {
        FBiasSec = 0;
    }
    return TMvTimeStamp{TMvTimeProgs::TStoLinear(ts), CalcUTC(ts)};
}

TMvTimeStamp TConvertTimeStampUTC::ConvertTimeStamp(TByteSpan BB, bool)
{
    if (BB.size() != CMviStampLen) return TMvTimeStamp{};
    const uint32_t secs = KonvertMviDWord(BB);
    const uint32_t sub = std::min<uint32_t>(KonvertMviUInt16(BB[4], BB[5]), 9999);
    // Zone and summer-time flag must be stored before ToLocal, which reads them in the derived
    // class.
    Ftz_dev = int8_t(BB[6]);
    Fdst_dev = BB[7];
    FSoWi = Fdst_dev & 1;
    const int64_t s = ToLocal(secs) + CSecs1970To1990;
    tmStamp_t ts;
    // The last 100 us step of a minute is moved up to the full minute, so second 59 with count
    // 9999 becomes the next second with 0.
    if (s % 60 == 59 && sub == 9999)
        ts = tmStamp_t{uint32_t(s + 1), 0};
    else
        ts = tmStamp_t{uint32_t(s), sub * 100000u};
    // The opposite of the shift in TConvertTimeStampUTCLocal::ToLocal: zone 4 with summer time
    // shifts by 3600 + 3600 seconds, and the bias is -7200.
    FBiasSec = -900 * Ftz_dev - 3600 * FSoWi;
    return TMvTimeStamp{TMvTimeProgs::TStoLinear(ts), CalcUTC(ts)};
}

int64_t TConvertTimeStampUTCLocal::ToLocal(int64_t Sec) const
{
    return Sec + 900 * int64_t(Ftz_dev) + 3600 * int64_t(Fdst_dev & 1);
}

// ---------------------------------------------------------------------------------------------
// Configuration record and status

TConfVirtuVer::TConfVirtuVer(const TMvVerNum& VN) : FMvVerNum(VN)
{
    if (OldTimeBehavior())
        FConvertTime = std::make_unique<TConvertTimeStamp>();
    else
        FConvertTime = std::make_unique<TConvertTimeStampUTCLocal>();
}

bool TConfVirtuVer::OldTimeBehavior() const
{
    return (FMvVerNum.VV == mviU2 || FMvVerNum.VV == mviI2) && FMvVerNum.Minor() == 0;
}

int32_t TConfVirtuVer::AnalyseMvStatus(TByteSpan Bytes)
{
    if (Bytes.size() < 4) return 0;
    FMvFlags = KonvertMviDWord(Bytes);
    return 4;
}

bool TConfVirtuVer::AnalyseConfigRec(TByteSpan Bytes)
{
    // All offsets below are fixed, so the length is checked once, before any field changes.
    if (Bytes.size() != CMviConfRecLen) {
        MviBeepCond(10000, 100, true);
        return false;
    }
    const uint8_t* b = Bytes.data();
    FMvStaHdl = KonvertMviHandle(b[0], b[1]);
    FMvClsHdl = KonvertMviHandle(b[2], b[3]);
    FAbsIdx = KonvertMviDWord(Bytes.subspan(4, 4));
    FIndexNumber = KonvertMviInt(Bytes.subspan(8, 4));
    FFstIdx = KonvertMviInt(Bytes.subspan(12, 4));
    FFstTS = FConvertTime->ConvertTimeStamp(Bytes.subspan(16, 8), false);
    FLastIdx = KonvertMviInt(Bytes.subspan(24, 4));
    // The same converter decodes both stamps, so the bias left in it belongs to the last one.
    FLastTS = FConvertTime->ConvertTimeStamp(Bytes.subspan(28, 8), false);
    FIndexSize = KonvertMviInt(Bytes.subspan(36, 4));
    FChanNumber = KonvertMviUInt16(b[40], b[41]);
    FMode = KonvertMviInt16(b[42], b[43]);
    FState = KonvertMviInt16(b[44], b[45]);
    FIndexErr = CheckIndexError();
    return true;
}

bool TConfVirtuVer::CheckIndexError() const
{
    // In a ring the newest slot is the absolute index modulo the ring length: 2003 in a ring of
    // 1000 must be slot 3. The first test also keeps the modulo from dividing by zero; without a
    // ring or a last index no error is reported.
    return FIndexNumber > 0 && FLastIdx >= 0 && int64_t(FAbsIdx % uint32_t(FIndexNumber)) != FLastIdx;
}

uint32_t TConfVirtuVer::GetFlagging(TMvBusBar BusBar) const
{
    // One status word serves two bus bars: ltg1 has the low 16 bits, any other value takes the
    // high 16.
    const uint16_t half = BusBar == ltg1 ? uint16_t(FMvFlags & 0xFFFF) : uint16_t(FMvFlags >> 16);
    return uint32_t(ConvertMviKFlag(half, FMvVerNum.VV == mviI4).ToUInt64());
}

std::string TConfVirtuVer::InfoStr() const
{
    return fmt::sprintf("FW=%s Hdl=%u AI=%u BIAS=%d SoWi=%u", FMvVerNum.FWAsStr(), FMvStaHdl, FAbsIdx,
                        FConvertTime->FBiasSec, FConvertTime->FSoWi);
}

} // namespace mv
