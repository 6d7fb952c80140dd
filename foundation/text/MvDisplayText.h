// Small formatting rules shared by graphs, panels and device windows: axis limits, centring,
// durations and file sizes, bit texts, IPv4 addresses as integers, station code letters, the
// safe format call and the help file name.
#pragma once

#include "MvNovaStructEnums.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <fmt/printf.h>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Duration units, in this order: milliseconds, seconds, minutes, hours, days.
inline constexpr std::array<std::string_view, 5> CUnt = {"ms", "Sek.", "Min.", "Std.", "Tage"};
inline constexpr std::string_view CUntOneDay = "Tag";

// One 32-bit value seen as integers, single, words, bytes, bit set or colour. An IPv4 address is
// held with the first number of its dotted text in the lowest byte.
union TVar4Byte {
    TVar4Byte() : vaUInt32(0) {}
    explicit TVar4Byte(uint32_t v) : vaUInt32(v) {}
    int32_t vaInt32;
    uint32_t vaUInt32;
    float vaSgl;
    std::array<int16_t, 2> vaInt16;
    std::array<uint16_t, 2> vaUInt16;
    std::array<uint8_t, 4> vaByte;
    TUInt32BitSet vaSet;
    TColor vaCol;
};
static_assert(sizeof(TVar4Byte) == 4);

// --- rounding for axis limits ---
double RoundUp(double value, int8_t digit);
double RoundUp(double value);
double RoundDown(double value, int8_t digit);
double RoundDown(double value);
float RoundMaxValue(float maximum, float span);
float RoundMinValue(float minimum, float span);

// --- centring ---
int32_t CenterOf(int32_t a, int32_t b);
uint64_t CenterOf(uint64_t a, uint64_t b);
int32_t CenterOfTwo(int32_t a, int32_t b, int32_t width);
int32_t CenterOfTwo(int32_t a, int32_t b, int32_t width, int32_t leftLimit, int32_t rightLimit);
int32_t CenterOfOne(int32_t x, int32_t width);
int32_t CenterOfOne(int32_t x, int32_t width, int32_t leftLimit, int32_t rightLimit);
bool LeftFromCenter(int32_t a, int32_t b, int32_t x);

// --- texts ---
std::string MilliSecToDuration(uint64_t ms);
// One unit prefix only: sizes of 1000 MB and more are shown in GB, of 1000 GB and more in TB.
std::string FileSizeAsStr(int64_t size);
std::string StrToHex(std::string_view text);
std::string InsertSepa(std::string_view text, char sepa, uint8_t groupLen);
std::string UInt32ToBinH2L(uint32_t word, const TUInt32BitSet& bits, const std::array<char, 2>& chars, char sepa);
std::string UInt32ToBinL2H(uint32_t word, const TUInt32BitSet& bits, const std::array<char, 2>& chars, char sepa);
uint32_t IPasInteger(std::string_view dotted);
std::string IPasString(TVar4Byte ip);
inline std::string IPasString(uint32_t ip) { return IPasString(TVar4Byte(ip)); }
uint8_t KennToNr(std::string_view kenn);
uint8_t KennFromFull(std::string_view text);
std::string NrToKenn(uint8_t nr);
std::string NrToKennEmpty(uint8_t nr, char fill);
std::string AreYouSureText();

// The formatted text; a pattern that does not fit its arguments gives "EXCEPT MyFormat -> "
// and the pattern, and the same line goes to the program log.
std::string MyFormatFailed(std::string_view format);
template <class... Args>
std::string MyFormat(std::string_view format, const Args&... args)
{
    try {
        return fmt::sprintf(format, args...);
    } catch (const std::exception&) {
        return MyFormatFailed(format);
    }
}

std::string GetHelpFileName();
TLangu EnglishOrDeutsch();

// --- numbers ---
double DblDivision(double dividend, double divisor);  // NaN for a divisor of exactly 0
float Correct180(float angle);                          // into -180 < angle <= 180
int32_t IntInRange(int32_t value, int32_t min, int32_t max);
int32_t PosInIntArray(int32_t value, const std::vector<int32_t>& arr);

} // namespace mv
