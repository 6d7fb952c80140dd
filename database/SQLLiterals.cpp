// Literals, row framing and time expressions.
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "UnitLog.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mv {

namespace {

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Shifts the day count to start at 0000-03-01, so that the leap day becomes the last day of a
    // year and the month steps below need no leap-year case.
    z += 719468;
    // One era is 400 years, or 146097 days. C++ division cuts toward zero, so a negative count is
    // first moved down to get the floor; doe then stays within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and every five of them take 153 days. Traced for z = 0: doe
    // 135080, yoe 369, doy 306, mp 10, which gives day 1 of month 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year: in
    // the trace above 1969 becomes 1970.
    if (m <= 2) ++y;
}

// Takes v below 100 only, as a larger one would give a character that is no digit. The caller's
// pointer moves on by two.
inline void Put2(char*& p, unsigned v)
{
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
}

// Whole seconds of a linear stamp as "yyyy-mm-dd hh:nn:ss" (dashed) or "yyyymmddhhnnss".
std::string StampText(int64_t ts, bool dashed)
{
    int64_t secs = ts / CNanoPerSec;  // the fraction is cut, never rounded
    int64_t days = secs / 86400;
    int64_t sod = secs % 86400;
    // Before 1970 the remainder is negative. One second before the epoch gives days 0 and sod -1,
    // which becomes day -1 and 86399, thus 1969-12-31 23:59:59.
    if (sod < 0) {
        sod += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    // The text has exactly four year digits, and the SQL Server form cuts it at fixed positions,
    // so the year is held within 0 to 9999.
    if (y < 0) y = 0;
    if (y > 9999) y = 9999;
    // The dashed form needs 19 characters and the plain one 14. No terminator is written because
    // the string is built from the two pointers.
    char buf[24];
    char* p = buf;
    const auto yy = static_cast<unsigned>(y);
    *p++ = static_cast<char>('0' + yy / 1000);
    *p++ = static_cast<char>('0' + yy / 100 % 10);
    Put2(p, yy % 100);
    if (dashed) *p++ = '-';
    Put2(p, m);
    if (dashed) *p++ = '-';
    Put2(p, d);
    if (dashed) *p++ = ' ';
    Put2(p, static_cast<unsigned>(sod / 3600));
    if (dashed) *p++ = ':';
    Put2(p, static_cast<unsigned>(sod / 60 % 60));
    if (dashed) *p++ = ':';
    Put2(p, static_cast<unsigned>(sod % 60));
    return std::string(buf, p);
}

// Shared by the dialects' literal functions.
std::string Quote(std::string_view s, int32_t len, bool backslash)
{
    if (s.find('\0') != std::string_view::npos) WriteLogFile("SQL: text value cut at a NUL character");
    // The cut comes before the doubling, so len counts the characters that get stored and a
    // doubled quote can't be split in half.
    const std::string cut = StoredText(s, len);
    s = cut;
    std::string r;
    r.reserve(s.size() + 2);
    r += '\'';
    for (char c : s) {
        // O'Neil becomes 'O''Neil'. A backslash is doubled only where the dialect takes it as an
        // escape; elsewhere the doubling would be stored as two characters.
        if (c == '\'' || (backslash && c == '\\')) r += c;
        r += c;
    }
    r += '\'';
    return r;
}

} // namespace

// The text ends at its first NUL, and the length limit applies to what is left. A Len of zero or
// below means no limit.
std::string StoredText(std::string_view s, int32_t Len)
{
    s = s.substr(0, s.find('\0'));
    return Len > 0 ? Utf8Left(s, Len) : std::string(s);
}

// Only this dialect doubles backslashes. The loader's AnalyseFirstLine quotes a single backslash
// to find out which rule holds, so a change here also changes how rows are read back.
std::string TSQLMySQL::QuotedStr(std::string_view s, int32_t len) const { return Quote(s, len, true); }
std::string TSQLOracle::QuotedStr(std::string_view s, int32_t len) const { return Quote(s, len, false); }
std::string TSQLMSSQL::QuotedStr(std::string_view s, int32_t len) const { return Quote(s, len, false); }
std::string TSQLPostgre::QuotedStr(std::string_view s, int32_t len) const { return Quote(s, len, false); }

std::string TSQLMySQL::OpBackSlash(const std::string& ss) const
{
    std::string r;
    r.reserve(ss.size());
    for (char c : ss) {
        if (c == '\\') r += c;
        r += c;
    }
    return r;
}

// --- time stamps ---

std::string TSQLMySQL::MvUnixToStrDump(int64_t TS_l) const { return "'" + StampText(TS_l, true) + "'"; }
// The 14 digits must match the format mask, field for field.
std::string TSQLOracle::MvUnixToStrDump(int64_t TS_l) const
{
    return "TO_TIMESTAMP('" + StampText(TS_l, false) + "','YYYYMMDDHH24MISS')";
}
// "yyyymmdd hh:nn:ss"
std::string TSQLMSSQL::MvUnixToStrDump(int64_t TS_l) const
{
    // Cuts the fixed positions of the 14 digits: 20240305140709 becomes '20240305 14:07:09'.
    const std::string t = StampText(TS_l, false);
    return "'" + t.substr(0, 8) + " " + t.substr(8, 2) + ":" + t.substr(10, 2) + ":" + t.substr(12, 2) + "'";
}
// The form TMyUniLoader::ReadValue expects: "TS(", 14 digits and ")", without quotes.
std::string TSQLMySQL::MvUnixToStrLoad(int64_t TS_l) const { return "TS(" + StampText(TS_l, false) + ")"; }

std::string TSQLMySQL::MvUnixToStrVari(int64_t TS_l) const
{
    return FGlobal.UniLoad ? MvUnixToStrLoad(TS_l) : MvUnixToStrDump(TS_l);
}

// Yields two fields of a row, the local time and then the UTC number, so the column list must name
// both in this order.
std::string TSQLMySQL::MvTStoStrVari(const TMvTimeStamp& MvTS) const
{
    return MvUnixToStrVari(MvTS.TSLoc) + FieldSepa() + std::to_string(MvTS.TSUTC);
}

std::string TSQLMySQL::MvTStoStrDump(const TMvTimeStamp& MvTS) const
{
    return MvUnixToStrDump(MvTS.TSLoc) + FieldSepa() + std::to_string(MvTS.TSUTC);
}

std::string TSQLMySQL::DTToSQLStr(TDateTime DT) const { return MvUnixToStrDump(TM.DT_to_MvTimStamp_l(DT)); }

std::string TSQLMySQL::GetUnixZero() const { return "'1970-01-01'"; }

// --- time-range conditions ---

std::string TSQLMySQL::MvUnixToSQLRegion(int64_t TS1_l, int64_t TS2_l) const
{
    const std::string t = GetStdFldNam(flTime);
    return t + ">=" + MvUnixToStrDump(TS1_l) + " " + OpAnd() + " " + t + "<=" + MvUnixToStrDump(TS2_l);
}

std::string TSQLMySQL::DTToSQLStr(TDateTime DT1, TDateTime DT2) const { return DTToSQLStr(std::string(), DT1, DT2); }

// The start is excluded and the end included, so ranges that follow one another share no row. Pre
// goes straight before the column name and must bring its own dot if it is a table alias.
std::string TSQLMySQL::DTToSQLStr(const std::string& Pre, TDateTime DT1, TDateTime DT2) const
{
    const std::string t = Pre + GetStdFldNam(flTime);
    return t + ">" + DTToSQLStr(DT1) + " " + OpAnd() + " " + t + "<=" + DTToSQLStr(DT2);
}

std::string TSQLMySQL::UTCToSQLStr(int64_t TS1, int64_t TS2) const
{
    const std::string t = GetStdFldNam(flTSUTC);
    return t + ">" + std::to_string(TS1) + " " + OpAnd() + " " + t + "<=" + std::to_string(TS2);
}

// Finds the spans that overlap the range: begun before DT2 and ended after DT1. A span that merely
// touches either end is left out.
std::string TSQLMySQL::MvDataSQLStr(TDateTime DT1, TDateTime DT2) const
{
    return GetStdFldNam(flStartDT) + "<" + DTToSQLStr(DT2) + " " + OpAnd() + " " + GetStdFldNam(flStopDT) + ">" +
           DTToSQLStr(DT1);
}

std::string TSQLMySQL::DTInvalidStr() const
{
    const std::string t = GetStdFldNam(flTime);
    // Midnight of the coming day, so that stamps from later today still count as valid.
    const TDateTime tomorrow = DateOf(TM.Now()) + 1;
    return t + "<=" + DTToSQLStr(EncodeDate(2000, 1, 1)) + " " + OpOr() + " " + t + ">=" + DTToSQLStr(tomorrow);
}

// --- time arithmetic ---

std::string TSQLMySQL::GetSoWiOffset(const std::string& FldNam, int32_t BiasSec) const
{
    // The result starts with an operator because it is appended to an expression. The brackets
    // keep a negative bias legal: -3600 gives "+(-3600)-".
    return fmt::format("+({})-{} * {}", BiasSec, GetBitx32AndCmd(FldNam, 1), 3600);
}

std::string TSQLMySQL::GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                     const std::string& AsKey) const
{
    return "UNIX_TIMESTAMP(" + Par1 + ")-UNIX_TIMESTAMP(" + Par2 + ")" + Calc + " " + AsKey;
}

// The second time is ignored here. Calc goes inside the brackets and AsKey behind them, so AsKey
// may be empty when the result is part of a larger expression.
std::string TSQLMySQL::GetDiffInSecsUpdate(const std::string& Par1, const std::string&, const std::string& Calc,
                                           const std::string& AsKey) const
{
    return "(UNIX_TIMESTAMP(" + Par1 + ")" + Calc + ") " + AsKey;
}

std::string TSQLMySQL::GetDiffSubSecsCmd(const std::string& TblNam, const std::string& FldNam,
                                         const std::string& Par1, const std::string& Par2, int32_t BiasSec) const
{
    // The names go into the statement unquoted, hence the check. A refused name gives an empty
    // string, which the caller must not run.
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    return "SELECT " + Par1 + "," + FldNam + ",(" +
           GetDiffInSecsUpdate(Par1, Par2, GetSoWiOffset(FldNam, BiasSec), std::string()) + ") UTCSEC FROM " + TblNam;
}

std::string TSQLMySQL::GetUTCUpdateCalc(const std::string& FldNam, const std::string& Par1, const std::string& Par2,
                                        int32_t BiasSec) const
{
    // The seconds are bracketed before they are scaled to nanoseconds; otherwise the factor would
    // apply to the last term alone.
    return "(" + GetDiffInSecsUpdate(Par1, Par2, GetSoWiOffset(FldNam, BiasSec), std::string()) + ")*1000000000+" +
           GetBitx64AndCmd(FldNam, CSoWiBitUInt32);
}

// AddFld lands inside the SET list, so further assignments must bring their own leading comma.
std::string TSQLMySQL::AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                                    uint32_t ns) const
{
    if (!ChkIdent(TblNam, "table") || !ChkIdent(FldNam, "column")) return {};
    const std::string t = GetStdFldNam(flTime);
    return "UPDATE " + TblNam + " SET " + t + "=DATE_ADD(" + t + ",INTERVAL 1 SECOND)," + FldNam + "=0 " + AddFld +
           " WHERE " + FldNam + "=" + std::to_string(ns);
}

// --- numbers and texts ---

namespace {

// The digits of a number from to_chars, its exponent written as FloatToStr does:
// "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5".
void AppendNumberText(std::string& Out, const char* First, const char* Last)
{
    const char* e = std::find(First, Last, 'e');
    Out.append(First, e);
    if (e == Last) return;
    // to_chars always writes a sign after the "e", so the exponent's digits start two characters
    // on. Of its leading zeros all but a last digit go.
    Out += 'E';
    if (e[1] == '-') Out += '-';
    const char* d = e + 2;
    while (d + 1 < Last && *d == '0') ++d;
    Out.append(d, Last);
}

} // namespace

void TSQLMySQL::AppendDblPas(std::string& Out, double Val)
{
    if (std::isnan(Val) || std::isinf(Val)) {
        Out += '0';
        return;
    }
    // Larger values are held at the limit: 3e15 is written as 1000000000000.
    if (Val > 1e12) Val = 1e12;
    if (Val < -1e12) Val = -1e12;
    if (Val == 0) Val = 0;  // no "-0"
    // FloatToStr with "." in place, written straight into the text: every value of an imported
    // file passes here, and a string of its own for each cost as much as the digits
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof(buf), Val, std::chars_format::general, 15);
    AppendNumberText(Out, buf, res.ptr);
}

void TSQLMySQL::AppendSgl(std::string& Out, float Val) const { AppendDblPas(Out, static_cast<double>(Val)); }

void TSQLPostgre::AppendSgl(std::string& Out, float Val) const
{
    // A REAL column reads its text in single precision, so the shortest text of the value gives
    // the very number the 15 digits of its widened form give, at a fraction of their cost (every
    // value of an imported file passes here). Limits, zero and what is no number as ever.
    const double wide = static_cast<double>(Val);
    // The range test is negated so that NaN, which fails every comparison, also takes the general
    // way.
    if (!(wide >= -1e12 && wide <= 1e12) || Val == 0) return AppendDblPas(Out, wide);
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof(buf), Val);
    AppendNumberText(Out, buf, res.ptr);
}

std::string TSQLMySQL::DblToPasStr(double Val)
{
    std::string s;
    AppendDblPas(s, Val);
    return s;
}

std::string TSQLMySQL::SglToPasStr(float Val)
{
    // widened first, so that the limits are written exactly as with DblToPasStr
    return DblToPasStr(static_cast<double>(Val));
}

std::string TSQLMySQL::CleanUpCSVSymb(const std::string& Sym)
{
    std::string r;
    // Everything from the unit's bracket on is dropped, so "Temp_[C]" leaves "Temp_" and, with its
    // only underscore at the end, finally "Temp".
    for (char c : Sym.substr(0, Sym.find('['))) {
        if (CDefAsciiSet.Contains(static_cast<uint8_t>(c))) r += c;
    }
    const size_t u = r.find('_');
    if (u != std::string::npos && u + 1 == r.size()) r.pop_back();
    return r;
}

// --- row framing ---

std::string TSQLMySQL::LineStart() const { return "("; }
std::string TSQLMySQL::LineStartVari() const { return FGlobal.UniLoad ? std::string() : LineStart(); }
std::string TSQLMySQL::FieldSepa() const { return std::string(1, CComma); }
std::string TSQLMySQL::LineStop(bool bb) const { return std::string(CDumpLn[bb ? 1 : 0]); }
std::string TSQLMySQL::LineSepa() const { return "\n"; }

} // namespace mv
