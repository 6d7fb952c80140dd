// Setting strings: one line of ";"-separated fields, consumed from the front field by field.
// A field that is missing, empty or does not convert yields the caller's default.
// Readers named Pas... use the point as decimal separator on every machine; readers named Win...
// and the date readers follow the regional settings passed in (the user's by default).
#pragma once

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvSet.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// --- separators and characters ---
inline constexpr char CSepa = ';';
inline constexpr char CComma = ',';
inline constexpr char CDot = '.';
inline constexpr char CColon = ':';
inline constexpr char CEqual = '=';
inline constexpr std::string_view CMsgSepa = ": ";
inline constexpr char CTab = '\t';
inline constexpr char CMinus = '-';
inline constexpr char CPlus = '+';
inline constexpr char CAmpersAnd = '&';
inline constexpr char CUnderLn = '_';
inline constexpr char CBackSlash = '\\';
inline constexpr char CSlash = '/';
inline constexpr char CApostroph = '\'';
inline constexpr char CVertSlash = '|';
inline constexpr std::string_view CEmpty = "EMPTY";
inline constexpr char CLf = 10;
inline constexpr char CCr = 13;
inline constexpr char CACK = 6;
inline constexpr char CNAK = 21;
inline constexpr char CSub = 26;
inline constexpr char CEsc = 27;
inline constexpr char32_t CPassChar = 42;

// Indexed by a Boolean, false first.
inline constexpr std::array<uint8_t, 2> CBoolValue = {0, 1};
inline constexpr std::array<char, 2> CBoolChar = {'0', '1'};
inline constexpr std::array<char, 2> CEnum_0_1 = {'0', '1'};
inline constexpr std::array<char, 2> CEnum_M_P = {'-', '+'};
inline constexpr std::array<char, 2> CEnum_N_Y = {'N', 'Y'};
inline constexpr std::array<char, 2> CBoolRela = {'<', '>'};
inline constexpr std::array<int8_t, 2> CBoolSign = {-1, +1};

// --- character sets: sets of 8-bit characters; a character above 255 is never a member ---
using TCharSet = TSet<uint8_t, 256>;

constexpr TCharSet CharRange(uint8_t lo, uint8_t hi)
{
    return TCharSet::Range(lo, hi);
}
constexpr TCharSet CharsOf(std::string_view chars)
{
    TCharSet s;
    for (char c : chars) s.Include(static_cast<uint8_t>(c));
    return s;
}

inline constexpr TCharSet CDefZiffSet = CharRange('0', '9');
inline constexpr TCharSet CDefZiffDot = CharRange('0', '9') + CharsOf(".");
inline constexpr TCharSet CDefCharSet = CharRange('A', 'Z') + CharRange('a', 'z');
inline constexpr TCharSet CDefAsciiSet = CharRange('0', '9') + CharRange('A', 'Z') + CharsOf("_") + CharRange('a', 'z');
inline constexpr TCharSet CDefDTSepaSet = CharsOf("-./:");
inline constexpr TCharSet CDefTxtFilter = CharRange(32, 127) + TCharSet{176, 181, 223};
inline constexpr TCharSet CDefAddSQLSet = CharsOf(" (),./:;=@[\\]");
inline constexpr TCharSet CDefStrgSet = TCharSet{3, 22, 24};
inline constexpr TCharSet CDefInvalidSet = CharRange(0, 31) + CharsOf("'/");

// --- records read from setting strings ---
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TFromToRec {
    int32_t RgnFrom = 0;
    int32_t RgnTo = 0;
    friend bool operator==(const TFromToRec&, const TFromToRec&) = default;
};

// --- trimming (blanks and control characters, as the class library's Trim) ---
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// --- number conversions of whole texts ---
// Whole numbers: optional sign, decimal digits, or hexadecimal digits behind "$" or "0x";
// leading blanks accepted; anything else fails. Hexadecimal texts may give the full bit pattern
// of the type ("$FFFFFFFF" is -1 for a signed 32-bit target), as the stored settings hold them.
bool TryStrToInt(std::string_view s, int32_t& v);
bool TryStrToUInt(std::string_view s, uint32_t& v);
bool TryStrToInt64(std::string_view s, int64_t& v);
bool TryStrToUInt64(std::string_view s, uint64_t& v);
int32_t StrToIntDef(std::string_view s, int32_t def);
// Decimal numbers with the given decimal separator: blanks around, an exponent accepted; a
// thousands separator is not.
bool TryStrToFloat(std::string_view s, double& v, char decimalSeparator);
bool TryStrToFloat(std::string_view s, double& v, const TFormatSettings& fs);

// --- cutting routines: the text loses the returned field and its separator ---
std::string ExtractToChar(std::string& s, char sepa);
std::string ExtractToCharTrim(std::string& s, char sepa);
std::string ExtractToCrLf(std::string& s);
std::string ExtractToDblPoint(std::string& s);
char32_t ExtractFirstChar(std::string& s);  // 0 for the empty text

// --- non-cutting relatives ---
std::string CopyToCrLf(std::string_view s);
std::string ExtractFromChar(std::string_view s, char c);
std::string ExtractToLastChar(std::string_view s, char c);
std::string TextBetween(std::string_view s, char first, char second);
std::string DeleteLastChar(std::string_view s);
std::string DeleteCrLf(std::string_view s);
std::string GetComment(std::string_view s);
std::string RemoveComment(std::string_view s);

// --- typed field readers (cut the next field at CSepa unless said otherwise) ---
std::string TxtFromStr(std::string& s, std::string_view def);
int32_t IntFromStr(std::string& s, int32_t def);
int32_t IntFromStrRange(std::string& s, int32_t min, int32_t max);
int32_t IntFromStrChar(std::string& s, char sepa, int32_t def);
// Field cut at `sepa` (not trimmed), only the digits kept (a sign is dropped); 0 when empty.
int32_t IntFromStr(std::string& s, char sepa);
uint32_t UInt32FromStr(std::string& s, uint32_t def);
int64_t Int64FromStr(std::string& s, int64_t def);
uint64_t UInt64FromStr(std::string& s, uint64_t def);
bool BoolFromStr(std::string& s, bool def);
double WinFltFromStr(std::string& s, double def, const TFormatSettings& fs = UserFormatSettings());
double PasFltFromStr(std::string& s, double def);
TDateTime DateTimeFromStr(std::string& s, TDateTime def, const TFormatSettings& fs = UserFormatSettings());

// --- readers of a whole text ---
double PasStrToFlt(std::string_view s, double def);
TRect RectFromStr(std::string_view s);
TFromToRec GetRegionFromTo(std::string_view s);
std::string CheckNumPasValue(std::string_view s, int32_t def);
std::string CheckNumPasValue(std::string_view s, double def);
std::string WinFltToPasFlt(std::string_view s, const TFormatSettings& fs = UserFormatSettings());
bool EqualNumValues(std::string_view a, std::string_view b, const TFormatSettings& fs = UserFormatSettings());
// "dd.mm.yy hh:nn:ss" at fixed positions; a pair that is no number counts as 1. An impossible
// date or time raises EConvertError.
TDateTime MvDateTimeToDateTime(std::string_view s);
TDateTime MvSecondsToDateTime(int64_t secs);          // seconds since 1990-01-01 00:00:00
TDateTime MvSecondsToDateTime(std::string_view secs); // point-decimal seconds, milliseconds kept

// --- default pickers ---
std::string CheckItem(std::string_view first, std::string_view second);
inline std::string CheckItem(const char* first, const char* second)
{
    return CheckItem(std::string_view(first), std::string_view(second));
}
inline int32_t CheckItem(int32_t first, int32_t second) { return first != 0 ? first : second; }
inline uint32_t CheckItem(uint32_t first, uint32_t second) { return first != 0 ? first : second; }
inline int64_t CheckItem(int64_t first, int64_t second) { return first != 0 ? first : second; }
inline uint64_t CheckItem(uint64_t first, uint64_t second) { return first != 0 ? first : second; }
inline double CheckItem(double first, double second) { return first == 0.0 ? second : first; }
template <class T>
T* CheckItem(T* first, T* second)
{
    return first ? first : second;
}
inline std::string CheckReadCmd(std::string_view cmd, bool force) { return force ? std::string() : std::string(cmd); }

// --- character filters (code points of UTF-8 text; sets hold the code points 0..255) ---
std::string KeepCharSet(std::string_view s, const TCharSet& set);
std::string DeleteCharSet(std::string_view s, const TCharSet& set);
std::string ReplaceCharSet(std::string_view s, const TCharSet& set, char replacement);
bool TestCharSet(std::string_view s, const TCharSet& set);
std::string KeepASCIISet(std::string_view s);
std::string ReplaceASCIISet(std::string_view s);
std::string DeleteChar(std::string_view s, char c);
std::string ReplaceChar(std::string_view s, char oldC, char newC);
int32_t CountChar(std::string_view s, char c);
int32_t CountSubStr(std::string_view s, std::string_view sub);

} // namespace mv
