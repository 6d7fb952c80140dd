/*
 * Turns raw device bytes and typed text into values, and values into display text. The functions
 * share no changing state: they work from their arguments, the constant class tables and, for
 * texts, the user's format settings. The signed, 32-bit and float readers pass through
 * KonvertMviUInt16 or KonvertMviDWord, so the byte order is settled there. Unreadable input
 * usually ends in a default or a marker text, while KRINGDateTimeToDateTim can raise.
 */
#include "MviClassConvert.h"

#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvSettingStr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/printf.h>

namespace mv {

// ---------------------------------------------------------------------------------------------
// Class tables

const std::array<double, EnumCount<TDataClass>> CMvTmBase = {
    0,                                                                       // mv_Dum
    0.2, 1, 3, 3, 10, 10, 600, 600, 900, 7200, 86400, 0, 0, 0, 0, 0,         // bus bar 1
    0.2, 1, 3, 3, 10, 600, 600, 600, 7200, 86400, 0, 0, 0, 0, 0,             // bus bar 2
    0, 10, 10, 10, 10, 10};                                                  // RecT, user classes
// Positional like CMvTmBase: a new TDataClass value needs its number at the same place in both
// tables, since missing entries at the end would silently become 0.
const std::array<uint32_t, EnumCount<TDataClass>> CMvTmStep = {
    0,
    1, 3, 3, 3, 10, 10, 600, 600, 600, 7200, 86400, 60, 30, 120, 60, 30,
    1, 3, 3, 3, 10, 600, 600, 600, 7200, 86400, 60, 30, 120, 60, 30,
    30, 30, 120, 30, 30, 30};

namespace {

constexpr uint16_t CNoID = 0xFFFF;

// The columns follow TVirtuVer from mviU2 to mviI4, because MvClassToID uses the distance from
// mviU2 as the column.
struct TClsIDRow {
    TDataClass Cls;
    std::array<uint16_t, 5> ID;  // mviU2, mviI2, mviU3, mviI3, mviI4
};
constexpr uint16_t N = CNoID;
constexpr std::array<TClsIDRow, 25> CMvClassToID = {{
    {mv_s02_1, {1, 1, 1, 1, 1}},     {mv_1s_1, {N, N, N, N, 11}},     {mv_3s_1, {2, 2, 2, 2, 2}},
    {mv_3sL_1, {N, N, N, N, 14}},    {mv_ns_1, {N, N, N, N, 12}},     {mv_10m_1, {3, 3, 3, 3, 3}},
    {mv_10mL_1, {N, N, N, N, 15}},   {mv_nm_1, {N, N, N, N, 13}},     {mv_2h_1, {4, 4, 4, 4, 4}},
    {mv_Day_1, {5, 5, 5, 5, 5}},     {mv_RecA_1, {6, 6, 6, 6, 6}},    {mv_RecB_1, {7, 7, 7, 7, 7}},
    {mv_RecC_1, {8, 8, 8, 8, 8}},    {mv_RecS_1, {N, N, 19, 10, 10}}, {mv_Evt_1, {9, 9, 9, 9, 9}},
    {mv_s02_2, {10, N, 10, N, N}},   {mv_3s_2, {11, N, 11, N, N}},    {mv_10m_2, {12, N, 12, N, N}},
    {mv_2h_2, {13, N, 13, N, N}},    {mv_Day_2, {14, N, 14, N, N}},   {mv_RecA_2, {15, N, 15, N, N}},
    {mv_RecB_2, {16, N, 16, N, N}},  {mv_RecC_2, {17, N, 17, N, N}},  {mv_RecS_2, {N, N, 20, N, N}},
    {mv_Evt_2, {18, N, 18, N, N}},
}};

uint8_t ByteAt(TByteSpan BB, size_t i) { return i < BB.size() ? BB[i] : 0; }

} // namespace

uint16_t MvClassToID(TDataClass Cls, TVirtuVer VV)
{
    // This check has to come first, as the distance from mviU2 indexes an array of five. On mviU3
    // the class mv_RecS_1 takes column 2 and gives 19, on mviU2 column 0 and so 65535. A class
    // without a row, such as mv_10s_1, ends in 65535 too.
    if (VV < mviU2 || VV > mviI4) return CNoID;
    for (const auto& row : CMvClassToID)
        if (row.Cls == Cls) return row.ID[size_t(VV - mviU2)];
    return CNoID;
}

// ---------------------------------------------------------------------------------------------
// Big-endian numbers

uint16_t KonvertMviHandle(uint8_t B1, uint8_t B2) { return uint16_t(B1 * 256 + B2); }
uint16_t KonvertMviUInt16(uint8_t B1, uint8_t B2) { return uint16_t(B1 * 256 + B2); }
// The bytes FF FE are 65534 unsigned and -2 here.
int16_t KonvertMviInt16(uint8_t B1, uint8_t B2) { return int16_t(KonvertMviUInt16(B1, B2)); }

uint32_t KonvertMviDWord(TByteSpan BB)
{
    // Missing bytes are filled in at the low end: a span of 12 34 gives hex 12340000 and not 1234.
    // Widening to uint32_t before the shift keeps a high top byte out of the sign bit of int.
    return uint32_t(ByteAt(BB, 0)) << 24 | uint32_t(ByteAt(BB, 1)) << 16 | uint32_t(ByteAt(BB, 2)) << 8 |
           uint32_t(ByteAt(BB, 3));
}

int32_t KonvertMviInt(TByteSpan BB) { return int32_t(KonvertMviDWord(BB)); }

// Takes the bits over unchanged as an IEEE single: 3F 80 00 00 is 1.0.
float KonvertMviFloat(TByteSpan BB) { return std::bit_cast<float>(KonvertMviDWord(BB)); }

// ---------------------------------------------------------------------------------------------
// Entries of parameter grids

std::string KonvertNumeri(std::string_view ss, double Min, double Max)
{
    const std::string s = Trim(ss);
    double v = 0;
    // Without a dot the text follows the user's decimal separator; with one, the dot itself is the
    // separator, so 12.5 reads alike in every locale.
    if (s.find(CDot) == std::string::npos) {
        if (!TryStrToFloat(s, v, UserFormatSettings())) v = Max;
    } else if (!TryStrToFloat(s, v, CDot)) {
        return "0";  // the text has an error position
    }
    // A value beyond a limit is replaced by that limit: 12.5 with the bounds 0 and 10 returns 10.
    // A value between them keeps its typed spelling.
    if (v > Max) return fmt::sprintf("%g", Max);
    if (v < Min) return fmt::sprintf("%g", Min);
    return s;
}

std::string KonvertHexa(std::string_view ss)
{
    std::string s(ss);
    // Leading zeros bring the text to two groups of six digits; of a longer text only the first
    // twelve characters are read.
    if (s.size() < 12) s.insert(0, 12 - s.size(), '0');
    uint32_t t[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        for (char c : s.substr(size_t(k) * 6, 6)) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else return "NC";
            t[k] = t[k] * 16 + uint32_t(d);
        }
    // Each group is left-justified in six places: 1A2B is padded to 000000001A2B and comes out as
    // 0 with five blanks, then 1A2B with two.
    return fmt::sprintf("%-6X%-6X", t[0], t[1]);
}

std::string KonvertTime(std::string_view ss)
{
    TDateTime dt = 0;
    // Unreadable text becomes midnight, and TimeOf below drops a date typed along with the time.
    if (!TryStrToDateTime(Trim(ss), UserFormatSettings(), dt)) dt = 0;
    return FormatDateTime("hh:nn", TimeOf(dt), UserFormatSettings());
}

// ---------------------------------------------------------------------------------------------
// Bus bars and classes

TMvBusBar StrToMvBusBar(std::string_view Itm)
{
    // The texts 1 and 2 become the indexes 0 and 1. Text that is no number counts as 1, and other
    // numbers are clamped, so 7 gives the second bus bar.
    return TMvBusBar(std::clamp(StrToIntDef(Itm, 1) - 1, 0, 1));
}

TMvBusBar StatKennToBusBar(std::string_view Itm)
{
    const size_t p = Itm.find(CUnderLn);
    // CUnderLn must stand behind at least two characters, otherwise the name counts as ltg1. Only
    // the one character after it is read; if there is none, StrToMvBusBar falls back to 1.
    if (p != std::string_view::npos && p >= 2) return StrToMvBusBar(Itm.substr(p + 1, 1));
    return ltg1;
}

TDataClass AdjustToMvBusBar1(TDataClass Cls)
{
    // Bus bar 2 has no 10 s class: its classes from 10 min on lie one place nearer.
    if (Cls >= mv_s02_2 && Cls <= mv_ns_2) return TDataClass(Cls - (mv_s02_2 - mv_s02_1));
    if (Cls >= mv_10m_2 && Cls <= mv_Evt_2) return TDataClass(Cls - (mv_10m_2 - mv_10m_1));
    // User classes are handled as mv_10m_1; whatever remains, the classes of bus bar 1 included,
    // is returned unchanged.
    if (CMvUserDef.Contains(Cls)) return mv_10m_1;
    return Cls;
}

std::string MvBusBarAsString(TMvHardware, TMvBusBar BB) { return std::to_string(CMvBusBarID[BB]); }

std::string TornetFileExt(TVirtuVer VV, int32_t Version)
{
    if (VV != mviI3) return {};
    return Version <= 655360 ? "S" : "L";
}

// ---------------------------------------------------------------------------------------------
// Spans and dates

std::string GetMviTimeStr(TDateTime t)
{
    const std::string tod = TimeToStr(t, UserFormatSettings());
    return t > 1 ? fmt::sprintf("%dd %s", int64_t(std::trunc(t)), tod) : tod;
}

std::string MviDateTimeLenStr(TDateTime Tim)
{
    const TFormatSettings& fs = UserFormatSettings();
    if (Tim >= 1) return fmt::sprintf("%dd %s", int64_t(std::trunc(Tim)), TimeToStr(Tim - std::trunc(Tim), fs));
    // One minute is the border: longer spans appear as a time of day, shorter positive ones in
    // seconds with three decimals, and 0 or less as NEG.
    if (Tim > 1.0 / 1440) return TimeToStr(Tim, fs);
    if (Tim > 0) {
        std::string s = fmt::sprintf("%.3f Sec.", Tim * 86400.0);
        // Replaces both dots, the decimal one and the one that ends the unit, so the next line
        // restores the last. With a comma as separator 1.5 s ends as "1,500 Sec."
        std::replace(s.begin(), s.end(), '.', fs.DecimalSeparator);
        s.back() = '.';
        return s;
    }
    return "NEG";
}

TDateTime KRINGDateTimeToDateTim(std::string_view Tim)
{
    std::string s(Tim);
    const int32_t day = StrToIntDef(Trim(ExtractToChar(s, CDot)), 1);
    const int32_t month = StrToIntDef(Trim(ExtractToChar(s, CDot)), 1);
    // A year of two digits is expected: 24 becomes 2024, and a missing year becomes 2001 because
    // the default 1 is raised as well. The pieces are cut off from the left, so the order of these
    // lines is fixed by the text.
    const int32_t year = StrToIntDef(Trim(ExtractToChar(s, ' ')), 1) + 2000;
    const int32_t hour = StrToIntDef(Trim(ExtractToChar(s, CColon)), 0);
    const int32_t minute = StrToIntDef(Trim(ExtractToChar(s, CColon)), 0);
    const int32_t second = StrToIntDef(Trim(s), 0);
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

// ---------------------------------------------------------------------------------------------
// Command lines and names

std::string SetEmptyStrSepa(char Ch, int32_t Len)
{
    std::string r;
    // The separator follows each character, the last one too; a Len of 0 or less gives empty text.
    for (int32_t i = 0; i < Len; ++i) {
        r += Ch;
        r += CSepa;
    }
    return r;
}

std::string CompleteCmd(std::string_view Itm, int32_t Hdl, uint64_t Sub)
{
    return fmt::sprintf("%d;%d;%s", Hdl, Sub, Itm);
}

std::string GetStatIDName(std::string_view ss)
{
    const uint8_t nr = KennFromFull(ss);
    // Rebuilds the prefix from the station number and keeps the text from the third character on.
    // The size test is needed because substr(2) throws on a view shorter than two.
    return NrToKennEmpty(nr, CUnderLn) + Trim(ss.size() > 2 ? ss.substr(2) : std::string_view());
}

} // namespace mv
