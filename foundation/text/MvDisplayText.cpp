/*
 * Turns numbers, times, sizes, bit words and station codes into short display texts, and picks
 * axis limits and centred positions. The axis limits come in layers: RoundMaxValue and
 * RoundMinValue add or take off a margin, RoundUp and RoundDown choose the whole step, and
 * DecimalQuotient and DecimalSteps convert to steps of a power of ten and back. Texts that are
 * grouped or shown as hexadecimal are first split by Characters, so a multi-byte UTF-8 character
 * is not cut apart. Apart from the language setting, the help folder and the log line of a failed
 * format call, results depend only on the arguments.
 */
#include "MvDisplayText.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"
#include "UnitLog.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace mv {

namespace {

// Casting a double outside T's range is undefined, so the ends are caught first. The test is ">="
// because the largest int64_t becomes 2^63 as a double, one more than the type holds. NaN gives 0.
template <class T>
T ClampToInt(double q)
{
    if (std::isnan(q)) return 0;
    if (q >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (q <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(q);
}

// value / 10^digit in double, by an exact power of ten (10^22 is the last one a double holds):
// 0.03 / 0.01 is 3, not the 3.0000000670552254 of a single-precision 0.01. A quotient within
// CRoundingSnap (relative) of a whole number is taken as that number, so that 1.1 x 400 (in
// binary 440.00000000000006) rounds to 440 and not to 450.
constexpr double CRoundingSnap = 1e-9;

// A negative digit multiplies instead of dividing, as 10^-2 has no exact binary form while 100
// has. Below a quotient of 1 the snap distance stays at an absolute 1e-9, so values near zero can
// still snap to 0.
double DecimalQuotient(double value, int8_t digit)
{
    const double p = std::pow(10.0, std::abs(digit));
    const double q = digit < 0 ? value * p : value / p;
    const double whole = std::nearbyint(q);
    return std::fabs(q - whole) <= CRoundingSnap * std::max(1.0, std::fabs(whole)) ? whole : q;
}

// n steps of 10^digit, as the nearest double to the decimal number (3 steps of 0.01 give 0.03).
double DecimalSteps(double n, int8_t digit)
{
    const double p = std::pow(10.0, std::abs(digit));
    return digit < 0 ? n / p : n * p;
}

// Code points of UTF-8 text (a stray byte counts as one character of its own).
std::vector<std::string_view> Characters(std::string_view s)
{
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        if (i + len > s.size()) len = 1;
        // A wrong continuation byte sets len to 1, which also ends this loop; the lead byte then
        // stands alone and the scan resumes at the very next byte.
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) len = 1;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

// Needs a non-empty piece from Characters. The bytes C3 A4 give (0x03 << 6) | 0x24 = 0xE4; a stray
// byte keeps its own value.
uint32_t CodePoint(std::string_view ch)
{
    const auto b0 = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1) return b0;
    uint32_t cp = b0 & (ch.size() == 2 ? 0x1F : ch.size() == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < ch.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
    return cp;
}

} // namespace

// --- rounding ---

double RoundUp(double value, int8_t digit)
{
    // ceil goes towards plus infinity, so with digit 1 the value 41 becomes 50 but -41 becomes
    // -40. The step count is held to the 32-bit range before scaling back.
    return DecimalSteps(ClampToInt<int32_t>(std::ceil(DecimalQuotient(value, digit))), digit);
}

double RoundUp(double value)
{
    return RoundUp(value, static_cast<int8_t>(DecimalPower(value) - 1));
}

// trunc goes towards zero, so a negative value moves up: -27 with digit 1 gives -20. RoundMaxValue
// therefore passes in magnitudes and puts the sign back itself.
double RoundDown(double value, int8_t digit)
{
    return DecimalSteps(static_cast<double>(ClampToInt<int64_t>(std::trunc(DecimalQuotient(value, digit)))), digit);
}

double RoundDown(double value)
{
    return RoundDown(value, static_cast<int8_t>(DecimalPower(value) - 1));
}

// The step follows the span, not the value, so both ends of an axis share one grid. A maximum
// clearly below zero is handled as a magnitude, where moving up means getting smaller: with span
// 100 and a step of 10, -52 becomes -(47 cut to 40) = -40.
float RoundMaxValue(float maximum, float span)
{
    const double margin = span * 0.05;
    const auto digit = static_cast<int8_t>(DecimalPower(span) - 1);
    if (maximum > 0 || std::fabs(maximum) <= margin) return static_cast<float>(RoundUp(maximum + margin, digit));
    return static_cast<float>(-RoundDown(std::fabs(maximum) - margin, digit));
}

// Mirror of RoundMaxValue. With span 100 and a step of 10, 3 lies within the margin of 5 and gives
// 0, 52 gives 40, and -52 gives -60.
float RoundMinValue(float minimum, float span)
{
    const double margin = span * 0.05;
    const auto digit = static_cast<int8_t>(DecimalPower(span) - 1);
    if (minimum >= 0 && minimum <= margin) return 0;
    if (minimum > 0) return static_cast<float>(RoundDown(minimum - margin, digit));
    return static_cast<float>(-RoundUp(std::fabs(minimum) + margin, digit));
}

// --- centring (in 64 bits, so that far-apart positions do not overflow) ---

int32_t CenterOf(int32_t a, int32_t b)
{
    // The halved distance is cut towards zero, so an odd distance leans to a: (1, 4) gives 2 but
    // (4, 1) gives 3.
    return static_cast<int32_t>(a + (int64_t{b} - a) / 2);
}

uint64_t CenterOf(uint64_t a, uint64_t b)
{
    // Needs a <= b, since the unsigned difference would otherwise wrap. Halving the difference
    // avoids the overflow that a + b could have.
    return a + ((b - a) >> 1);
}

int32_t CenterOfTwo(int32_t a, int32_t b, int32_t width)
{
    // The result is the left edge, not the middle: 100, 200 and width 31 give 150 - 15 = 135.
    return static_cast<int32_t>(a + (int64_t{b} - a) / 2 - width / 2);
}

namespace {
// The right limit is applied last and wins when the width does not fit: limits 0 and 100 with
// width 120 give -20, left of leftLimit.
int32_t ClampUpperLast(int64_t v, int32_t leftLimit, int32_t rightLimit, int32_t width)
{
    if (v < leftLimit) v = leftLimit;
    if (v > int64_t{rightLimit} - width) v = int64_t{rightLimit} - width;
    return static_cast<int32_t>(v);
}
} // namespace

int32_t CenterOfTwo(int32_t a, int32_t b, int32_t width, int32_t leftLimit, int32_t rightLimit)
{
    return ClampUpperLast(a + (int64_t{b} - a) / 2 - width / 2, leftLimit, rightLimit, width);
}

int32_t CenterOfOne(int32_t x, int32_t width)
{
    return x - width / 2;
}

int32_t CenterOfOne(int32_t x, int32_t width, int32_t leftLimit, int32_t rightLimit)
{
    return ClampUpperLast(int64_t{x} - width / 2, leftLimit, rightLimit, width);
}

// Halving in double keeps the half: for 0 and 5 the centre is 2.5, so x = 2 counts as left. An x
// exactly on the centre does not.
bool LeftFromCenter(int32_t a, int32_t b, int32_t x)
{
    return a + (static_cast<double>(b) - a) / 2.0 > x;
}

// --- texts ---

std::string MilliSecToDuration(uint64_t ms)
{
    if (ms == 0) return std::string(1, CMinus);
    if (ms < 3000) return fmt::format("{} {}", ms, CUnt[0]);
    if (ms < 60000) return FltToStrShrt(static_cast<double>(ms) / 1000.0, ap2, CUnt[1]);
    // Both fields are cut, not rounded: 90999 ms gives "01:30" in minutes and seconds. The next
    // line does the same with hours and minutes.
    if (ms < 3600000) return fmt::format("{:02d}:{:02d} {}", ms / 60000, (ms / 1000) % 60, CUnt[2]);
    if (ms < 86400000) return fmt::format("{:02d}:{:02d} {}", ms / 3600000, (ms / 60000) % 60, CUnt[3]);
    // The singular is chosen by comparing the finished text, so a duration that is merely
    // displayed as 1 gets it too.
    const std::string days = FltToStrShrt(static_cast<double>(ms) / 86400000.0, ap2, ba_, CUnt[4]);
    // one day, not "1 Tage"
    return days == fmt::format("1 {}", CUnt[4]) ? fmt::format("1 {}", CUntOneDay) : days;
}

std::string FileSizeAsStr(int64_t size)
{
    const double s = static_cast<double>(size);
    if (size <= 1048576) return FltToStrShrt(s / 1024.0, ap1, "kB");  // a kilo unit takes its prefix itself
    // Numbers of 1000 and more would get a prefix of their own ("1 kMB"): the next unit instead.
    auto inUnit = [](double v, std::string_view unit, std::string_view nextUnit) {
        // 1048576000 bytes are 1000 MB, so they go on as 1000 / 1024 = 0.9765625 in GB.
        if (AutoBaseUnit(v) <= ba_) return FltToStrShrt(v, ap1, unit);
        return FltToStrShrt(v / 1024.0, ap1, ba_, nextUnit);
    };
    if (size <= 1073741824) return inUnit(s / 1048576.0, "MB", "GB");
    return inUnit(s / 1073741824.0, "GB", "TB");
}

// Only the low byte of each code point is shown, so U+20AC gives "AC". Every pair is followed by a
// space, the last one included.
std::string StrToHex(std::string_view text)
{
    std::string out;
    for (std::string_view ch : Characters(text)) out += fmt::format("{:02X} ", CodePoint(ch) & 0xFF);
    return out;
}

// Groups are counted from the left, so the last may be short: "1234567" in threes becomes "123",
// "456", "7". A length of 0 must leave early because it would be a modulo by zero.
std::string InsertSepa(std::string_view text, char sepa, uint8_t groupLen)
{
    if (groupLen == 0) return std::string(text);
    std::string out;
    size_t i = 0;
    for (std::string_view ch : Characters(text)) {
        if (i > 0 && i % groupLen == 0) out += sepa;
        out += ch;
        ++i;
    }
    return out;
}

namespace {
// Bits outside the set are skipped, not shown as zero, and the groups of four count only the
// digits written. Word 0xA with bits 0 to 3 and the characters 0 and 1 gives "1010" high first,
// "0101" low first.
std::string BinText(uint32_t word, const TUInt32BitSet& bits, const std::array<char, 2>& chars, char sepa, bool highFirst)
{
    std::string out;
    for (int k = 0; k < 32; ++k) {
        const int b = highFirst ? 31 - k : k;
        if (bits.Test(static_cast<size_t>(b))) out += chars[(word >> b) & 1u];
    }
    return sepa != 0 ? InsertSepa(out, sepa, 4) : out;
}
} // namespace

std::string UInt32ToBinH2L(uint32_t word, const TUInt32BitSet& bits, const std::array<char, 2>& chars, char sepa)
{
    return BinText(word, bits, chars, sepa, true);
}

std::string UInt32ToBinL2H(uint32_t word, const TUInt32BitSet& bits, const std::array<char, 2>& chars, char sepa)
{
    return BinText(word, bits, chars, sepa, false);
}

// A part that does not parse counts as 0 and others are held to 0..255, so "10.x.300.7" is read as
// 10.0.255.7.
uint32_t IPasInteger(std::string_view dotted)
{
    std::string s(dotted);
    TVar4Byte v;
    for (int i = 0; i < 4; ++i) {
        int64_t n = 0;
        if (!TryStrToInt64(Trim(ExtractToChar(s, CDot)), n)) n = 0;
        v.vaByte[i] = static_cast<uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
    }
    return v.vaUInt32;
}

std::string IPasString(TVar4Byte ip)
{
    return fmt::sprintf("%u.%u.%u.%u", ip.vaByte[0], ip.vaByte[1], ip.vaByte[2], ip.vaByte[3]);
}

// Ten numbers per letter, starting at 1: A and A0 are 1, A1 is 2, B is 11, Z4 is 255. 0 means no
// valid code. Only the first two characters are looked at.
uint8_t KennToNr(std::string_view kenn)
{
    if (kenn.empty()) return 0;
    char l = kenn[0];
    if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 32);
    if (l < 'A' || l > 'Z') return 0;
    const char d = kenn.size() > 1 ? kenn[1] : '\0';
    const bool digit = d >= '0' && d <= '9';
    if (!digit && d != '\0' && d != ' ' && d != ':' && d != '_') return 0;
    // Eight bits, as the station number is a byte.
    return static_cast<uint8_t>((l - 'A') * 10 + 1 + (digit ? d - '0' : 0));
}

uint8_t KennFromFull(std::string_view text)
{
    return KennToNr(text.substr(0, 2));
}

namespace {
// Inverse of KennToNr: 1 is A, 10 is A9, 11 is B. The fill stands where the digit would be, so
// codes can keep an equal width.
std::string Kenn(uint8_t nr, char fill, bool withFill)
{
    if (nr == 0) return {};
    const int q = (nr - 1) / 10;
    const int r = (nr - 1) % 10;
    std::string s(1, static_cast<char>('A' + q));
    if (r != 0) s += static_cast<char>('0' + r);
    else if (withFill && fill != '\0') s += fill;
    return s;
}
} // namespace

std::string NrToKenn(uint8_t nr)
{
    return nr == 0 ? std::string() : Kenn(nr, '\0', false) + std::string(CMsgSepa);
}

std::string NrToKennEmpty(uint8_t nr, char fill)
{
    return Kenn(nr, fill, true);
}

std::string AreYouSureText()
{
    return "\r\n\r\n\r\nSind Sie sicher?";
}

std::string MyFormatFailed(std::string_view format)
{
    std::string line = "EXCEPT MyFormat -> " + std::string(format);
    WriteLogFile(line);
    return line;
}

std::string GetHelpFileName()
{
    // laGE and laDE share one help file, and a language other than these and laPL gets the English
    // one.
    TLangu l = laEN;
    if (FGlobal.FLangu == laGE || FGlobal.FLangu == laDE) l = laDE;
    else if (FGlobal.FLangu == laPL) l = laPL;
    return FSubDir[sdDoc] + fmt::sprintf("%s_%s", "Morvane", GetLanguNam(l)) + ".CHM";
}

TLangu EnglishOrDeutsch()
{
    return (FGlobal.FLangu == laGE || FGlobal.FLangu == laDE) ? laDE : laEN;
}

// --- numbers ---

double DblDivision(double dividend, double divisor)
{
    if (divisor == 0) return std::numeric_limits<double>::quiet_NaN();
    return dividend / divisor;
}

// fmod keeps the sign, hence the shift into 0..360 before folding: -190 becomes 170 and -180
// becomes 180. A tiny negative angle plus 360 can round to exactly 360 in single precision, which
// the second test turns into 0.
float Correct180(float angle)
{
    float a = std::fmod(angle, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a = 0;
    if (a > 180.0f) a -= 360.0f;
    return a;
}

// 0 passes through unchanged even when it lies outside the range: (0, 5, 10) gives 0, not 5.
int32_t IntInRange(int32_t value, int32_t min, int32_t max)
{
    if (value == 0) return 0;
    return value < min ? min : (value > max ? max : value);
}

int32_t PosInIntArray(int32_t value, const std::vector<int32_t>& arr)
{
    for (size_t i = 0; i < arr.size(); ++i)
        if (arr[i] == value) return static_cast<int32_t>(i);
    return -1;
}

} // namespace mv
