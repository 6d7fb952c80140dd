/*
 * Takes delimited setting text apart, converts its fields and filters characters. The cutting
 * routines shorten the caller's string and return the part removed, so typed readers called in
 * turn on one string walk through its fields; once the string is used up, each further field is
 * empty and yields its default. The number parsers accept a text only as a whole and leave the
 * output variable untouched on failure. Filters that take a character set go by UTF-8 code point
 * and copy the original bytes, whereas those for a single char work byte by byte.
 */
#include "MvSettingStr.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <type_traits>

namespace mv {

namespace {

bool IsTrimChar(char c)
{
    // Without the unsigned cast, bytes from 0x80 on would be negative where char is signed, and
    // UTF-8 letters at the ends of a text would be trimmed away.
    return static_cast<unsigned char>(c) <= ' ';
}

// Next code point of UTF-8 text at `i`; a byte that starts no valid sequence stands for itself
// as U+FFFD (member of no set), one byte long.
char32_t NextCodePoint(std::string_view s, size_t i, size_t& len)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    int n = 0;
    char32_t cp = 0;
    // The lead byte tells how many bytes follow and supplies the top bits. C3 A4 gives n = 1 and
    // cp = 3, then 3 * 64 + 0x24 = 228, which is U+00E4.
    if ((b0 & 0xE0) == 0xC0) { n = 1; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { n = 2; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { n = 3; cp = b0 & 0x07; }
    else { len = 1; return 0xFFFD; }
    // i + n is the index of the last byte needed; a sequence cut off by the end of the text must
    // not be read beyond it.
    if (i + static_cast<size_t>(n) >= s.size()) {
        len = 1;
        return 0xFFFD;
    }
    for (int k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            len = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    len = static_cast<size_t>(n) + 1;
    return cp;
}

bool InSet(char32_t cp, const TCharSet& set)
{
    // The range test comes first, so that Test is asked only about code points below 256.
    return cp < 256 && set.Test(cp);
}

template <class F>
void ForEachCodePoint(std::string_view s, F&& f)
{
    size_t i = 0;
    while (i < s.size()) {
        size_t len = 1;
        const char32_t cp = NextCodePoint(s, i, len);
        // The callback gets the source bytes along with the code point, so a filter can copy a
        // character, or an invalid byte, unchanged.
        f(cp, s.substr(i, len));
        i += len;
    }
}

template <class T>
bool TryStrToIntegral(std::string_view s, T& out)
{
    using U = std::make_unsigned_t<T>;
    // Only leading blanks are skipped here; "12 " fails at the end check below, which is why the
    // field readers trim first.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return false;
    // The magnitude is read without sign into the unsigned type, so that the lowest negative
    // number fits as well; a second sign, as in "--5", is refused by from_chars.
    U mag = 0;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    const auto [p, ec] = std::from_chars(first, last, mag, base);
    if (ec != std::errc() || p != last) return false;
    if constexpr (std::is_signed_v<T>) {
        if (base == 16) {
            // The bit pattern of the type; the sign negates it.
            const T v = static_cast<T>(mag);
            // Hexadecimal text fills all bits: for 32 bits "$FFFFFFFF" is -1, and "-$1" is -1 too.
            // Negating in the unsigned type avoids signed overflow.
            out = neg ? static_cast<T>(U(0) - static_cast<U>(v)) : v;
            return true;
        }
        // Negative numbers reach one further than positive ones: in 32 bits "-2147483648" is
        // accepted, "2147483648" is not.
        const U limit = neg ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
        if (mag > limit) return false;
        out = neg ? static_cast<T>(U(0) - mag) : static_cast<T>(mag);
        return true;
    } else {
        // "-0" is accepted as 0, any other negative number is refused.
        if (neg && mag != 0) return false;
        out = mag;
        return true;
    }
}

} // namespace

std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && IsTrimChar(s[a])) ++a;
    while (b > a && IsTrimChar(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

std::string TrimLeft(std::string_view s)
{
    size_t a = 0;
    while (a < s.size() && IsTrimChar(s[a])) ++a;
    return std::string(s.substr(a));
}

std::string TrimRight(std::string_view s)
{
    size_t b = s.size();
    while (b > 0 && IsTrimChar(s[b - 1])) --b;
    return std::string(s.substr(0, b));
}

bool TryStrToInt(std::string_view s, int32_t& v) { return TryStrToIntegral(s, v); }
bool TryStrToUInt(std::string_view s, uint32_t& v) { return TryStrToIntegral(s, v); }
bool TryStrToInt64(std::string_view s, int64_t& v) { return TryStrToIntegral(s, v); }
bool TryStrToUInt64(std::string_view s, uint64_t& v) { return TryStrToIntegral(s, v); }

int32_t StrToIntDef(std::string_view s, int32_t def)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& v, char decimalSeparator)
{
    size_t a = 0, b = s.size();
    while (a < b && IsTrimChar(s[a])) ++a;
    while (b > a && IsTrimChar(s[b - 1])) --b;
    // The number is rebuilt with "." as its separator, because from_chars knows no other and
    // ignores the locale. The sign is kept apart, since from_chars takes no leading "+".
    std::string t;
    t.reserve(b - a);
    size_t i = a;
    bool neg = false;
    if (i < b && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    size_t digits = 0;
    while (i < b && s[i] >= '0' && s[i] <= '9') { t += s[i++]; ++digits; }
    if (i < b && s[i] == decimalSeparator) {
        t += '.';
        ++i;
        while (i < b && s[i] >= '0' && s[i] <= '9') { t += s[i++]; ++digits; }
    }
    // Digits on one side of the separator are enough: "5." and ".5" are numbers, "." alone is not.
    if (digits == 0) return false;
    if (i < b && (s[i] == 'e' || s[i] == 'E')) {
        t += 'e';
        ++i;
        if (i < b && (s[i] == '+' || s[i] == '-')) t += s[i++];
        size_t ed = 0;
        while (i < b && s[i] >= '0' && s[i] <= '9') { t += s[i++]; ++ed; }
        if (ed == 0) return false;
    }
    // Anything left over makes the text invalid, so "12abc" fails instead of reading as 12.
    if (i != b) return false;
    double r = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
    // A value beyond the range of double, such as "1E999", ends here as a failure.
    if (ec != std::errc() || p != t.data() + t.size()) return false;
    v = neg ? -r : r;
    return true;
}

bool TryStrToFloat(std::string_view s, double& v, const TFormatSettings& fs)
{
    return TryStrToFloat(s, v, fs.DecimalSeparator);
}

// --- cutting ---

std::string ExtractToChar(std::string& s, char sepa)
{
    const size_t p = s.find(sepa);
    std::string r;
    // Without a separator the whole text is the last field, and s is left empty for the readers
    // that follow.
    if (p == std::string::npos) {
        r.swap(s);
        return r;
    }
    r = s.substr(0, p);
    // The separator goes too, so "a;b" leaves "b". Afterwards "a;" and "a" look alike, both
    // leaving s empty.
    s.erase(0, p + 1);
    return r;
}

std::string ExtractToCharTrim(std::string& s, char sepa)
{
    return Trim(ExtractToChar(s, sepa));
}

std::string ExtractToCrLf(std::string& s)
{
    // Only the pair CR LF ends a line; a single LF stays part of the text.
    const size_t p = s.find("\r\n");
    std::string r;
    if (p == std::string::npos) {
        r.swap(s);
        return r;
    }
    r = s.substr(0, p);
    s.erase(0, p + 2);
    return r;
}

std::string ExtractToDblPoint(std::string& s)
{
    const size_t p = s.find("..");
    if (p == std::string::npos) {
        std::string r = Trim(s);
        s.clear();
        return r;
    }
    std::string r = Trim(std::string_view(s).substr(0, p));
    // The returned part is trimmed, the remainder is not: "3 .. 7" gives "3" and leaves " 7".
    s.erase(0, p + 2);
    return r;
}

char32_t ExtractFirstChar(std::string& s)
{
    if (s.empty()) return 0;
    size_t len = 1;
    const char32_t cp = NextCodePoint(s, 0, len);
    s.erase(0, len);
    return cp;
}

// --- non-cutting ---

std::string CopyToCrLf(std::string_view s)
{
    // When there is no CR LF, find returns npos, which substr takes as "up to the end".
    return std::string(s.substr(0, s.find("\r\n")));
}

std::string ExtractFromChar(std::string_view s, char c)
{
    const size_t p = s.find(c);
    return p == std::string_view::npos ? std::string(s) : std::string(s.substr(p + 1));
}

std::string ExtractToLastChar(std::string_view s, char c)
{
    const size_t p = s.rfind(c);
    return p == std::string_view::npos ? std::string(s) : std::string(s.substr(0, p));
}

std::string TextBetween(std::string_view s, char first, char second)
{
    const size_t a = s.find(first);
    const size_t b = s.find(second);
    // Both searches start at the beginning of the text, so ")a(b)" gives an empty result, and so
    // does the same character for first and second.
    if (a == std::string_view::npos || b == std::string_view::npos || b <= a) return {};
    return std::string(s.substr(a + 1, b - a - 1));
}

std::string DeleteLastChar(std::string_view s)
{
    if (s.empty()) return {};
    // One character, not one byte.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    size_t len = 1;
    NextCodePoint(s, i, len);
    // The character found by walking back must end exactly at the end of the text; if it does not,
    // the tail is invalid UTF-8 and just its last byte is removed.
    if (i + len != s.size()) i = s.size() - 1;
    return std::string(s.substr(0, i));
}

std::string DeleteCrLf(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Only complete pairs are dropped; a single CR or LF is kept.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            ++i;
            continue;
        }
        r += s[i];
    }
    return r;
}

std::string GetComment(std::string_view s)
{
    const size_t p = s.find("//");
    if (p != std::string_view::npos) return Trim(s.substr(p + 2));
    // Without "//" the text before "=" serves as the comment: "key=5" gives "key", "key=5 // note"
    // gives "note".
    return std::string(s.substr(0, s.find('=')));
}

std::string RemoveComment(std::string_view s)
{
    return Trim(s.substr(0, s.find("//")));
}

// --- typed field readers ---

std::string TxtFromStr(std::string& s, std::string_view def)
{
    return CheckItem(ExtractToCharTrim(s, CSepa), def);
}

int32_t IntFromStr(std::string& s, int32_t def)
{
    int32_t v;
    // The field is cut off even when it is no number, so the next reader still starts at its own
    // field.
    return TryStrToInt(ExtractToCharTrim(s, CSepa), v) ? v : def;
}

int32_t IntFromStrRange(std::string& s, int32_t min, int32_t max)
{
    // The lower limit is also the default, so an unreadable field gives min.
    const int32_t v = IntFromStr(s, min);
    return v < min ? min : (v > max ? max : v);
}

int32_t IntFromStrChar(std::string& s, char sepa, int32_t def)
{
    int32_t v;
    return TryStrToInt(ExtractToCharTrim(s, sepa), v) ? v : def;
}

// A second argument of type char selects this overload and is the separator; an int32_t one is a
// default value for the reader above.
int32_t IntFromStr(std::string& s, char sepa)
{
    int32_t v;
    // Characters outside CDefZiffSet are dropped before the conversion, whereas IntFromStrChar
    // refuses a field containing them.
    return TryStrToInt(KeepCharSet(ExtractToChar(s, sepa), CDefZiffSet), v) ? v : 0;
}

uint32_t UInt32FromStr(std::string& s, uint32_t def)
{
    uint32_t v;
    return TryStrToUInt(ExtractToCharTrim(s, CSepa), v) ? v : def;
}

int64_t Int64FromStr(std::string& s, int64_t def)
{
    int64_t v;
    return TryStrToInt64(ExtractToCharTrim(s, CSepa), v) ? v : def;
}

uint64_t UInt64FromStr(std::string& s, uint64_t def)
{
    uint64_t v;
    return TryStrToUInt64(ExtractToCharTrim(s, CSepa), v) ? v : def;
}

bool BoolFromStr(std::string& s, bool def)
{
    // The default passes through as a number; every number above 0 is true, 0 and negative ones
    // are false.
    return IntFromStr(s, static_cast<int32_t>(CBoolValue[def])) > 0;
}

double WinFltFromStr(std::string& s, double def, const TFormatSettings& fs)
{
    double v;
    return TryStrToFloat(ExtractToCharTrim(s, CSepa), v, fs) ? v : def;
}

double PasFltFromStr(std::string& s, double def)
{
    return PasStrToFlt(ExtractToChar(s, CSepa), def);
}

TDateTime DateTimeFromStr(std::string& s, TDateTime def, const TFormatSettings& fs)
{
    TDateTime v;
    return TryStrToDateTime(ExtractToCharTrim(s, CSepa), fs, v) ? v : def;
}

// --- whole texts ---

double PasStrToFlt(std::string_view s, double def)
{
    double v;
    return TryStrToFloat(s, v, '.') ? v : def;
}

TRect RectFromStr(std::string_view text)
{
    std::string s(text);
    TRect r;
    r.Left = IntFromStr(s, -1);
    r.Top = IntFromStr(s, -1);
    r.Right = IntFromStr(s, -1);
    r.Bottom = IntFromStr(s, -1);
    return r;
}

TFromToRec GetRegionFromTo(std::string_view text)
{
    std::string s(text);
    TFromToRec r;
    r.RgnFrom = StrToIntDef(ExtractToDblPoint(s), 0);
    // The cut leaves s empty when there is no "..", so a single number is both ends: "5" gives 5
    // to 5, "3..7" gives 3 to 7.
    r.RgnTo = StrToIntDef(Trim(s), r.RgnFrom);
    return r;
}

std::string CheckNumPasValue(std::string_view s, int32_t def)
{
    int32_t v;
    // A valid text is returned as written, not reformatted: "$10" stays "$10".
    return TryStrToInt(s, v) ? std::string(s) : fmt::format("{}", def);
}

std::string CheckNumPasValue(std::string_view s, double def)
{
    double v;
    return TryStrToFloat(s, v, '.') ? std::string(s) : fmt::format("{:.3f}", def);
}

std::string WinFltToPasFlt(std::string_view s, const TFormatSettings& fs)
{
    return ReplaceChar(Trim(s), fs.DecimalSeparator, '.');
}

bool EqualNumValues(std::string_view a, std::string_view b, const TFormatSettings& fs)
{
    const double x = PasStrToFlt(WinFltToPasFlt(a, fs), 0);
    const double y = PasStrToFlt(WinFltToPasFlt(b, fs), 0);
    // Text that is no number counts as 0, so an empty text equals "0".
    return std::fabs(x - y) <= 0.00001;
}

TDateTime MvDateTimeToDateTime(std::string_view s)
{
    // 1-based character positions of the six pairs of "dd.mm.yy hh:nn:ss"; a pair is read as a
    // whole number (" 9" is 9, a last pair cut to one digit counts as that digit).
    auto pair = [&](size_t pos1) {
        const size_t i = pos1 - 1;
        // A pair beyond the end of the text reads as 1, also for the time of day: "05.03.24"
        // becomes 5 March 2024, 01:01:01.
        if (i >= s.size()) return 1;
        return StrToIntDef(s.substr(i, 2), 1);
    };
    return EncodeDateTime(2000 + pair(7), pair(4), pair(1), pair(10), pair(13), pair(16), 0);
}

TDateTime MvSecondsToDateTime(int64_t secs)
{
    // Counts beyond any calendar are taken in floating point rather than overflowing.
    if (secs > 1000000000000000 || secs < -1000000000000000) return 32874.0 + static_cast<double>(secs) / SecsPerDay;
    // The offset moves a count that starts on 1 January 1990 to Unix time. After the limit above,
    // the product stays near 1e18 and fits 64 bits.
    return UnixMSecToDateTime((631152000 + secs) * 1000);
}

TDateTime MvSecondsToDateTime(std::string_view secs)
{
    const double f = PasStrToFlt(secs, 0);
    // Checked before the cast, which is undefined for a double outside int64_t, and before the
    // multiplication by 1000, which could overflow; such input is taken as 0 seconds.
    if (!std::isfinite(f) || std::fabs(f) > 9.0e15) return MvSecondsToDateTime(int64_t{0});
    const double whole = std::trunc(f);
    // trunc gives both parts the same sign, so "-1.5" becomes -1 second and -500 ms.
    const auto ms = static_cast<int64_t>(std::trunc((f - whole) * 1000));
    return UnixMSecToDateTime((631152000 + static_cast<int64_t>(whole)) * 1000 + ms);
}

// --- default pickers ---

std::string CheckItem(std::string_view first, std::string_view second)
{
    for (char c : first)
        if (!IsTrimChar(c)) return std::string(first);
    return std::string(second);
}

// --- character filters ---

std::string KeepCharSet(std::string_view s, const TCharSet& set)
{
    std::string r;
    ForEachCodePoint(s, [&](char32_t cp, std::string_view bytes) {
        // Invalid bytes arrive as U+FFFD, which is in no set, so they are dropped here but kept by
        // DeleteCharSet.
        if (InSet(cp, set)) r += bytes;
    });
    return r;
}

std::string DeleteCharSet(std::string_view s, const TCharSet& set)
{
    std::string r;
    ForEachCodePoint(s, [&](char32_t cp, std::string_view bytes) {
        if (!InSet(cp, set)) r += bytes;
    });
    return r;
}

std::string ReplaceCharSet(std::string_view s, const TCharSet& set, char replacement)
{
    std::string r;
    ForEachCodePoint(s, [&](char32_t cp, std::string_view bytes) {
        // A character of several bytes is replaced by a single one, so the result may be shorter
        // than s.
        if (InSet(cp, set)) r += replacement;
        else r += bytes;
    });
    return r;
}

bool TestCharSet(std::string_view s, const TCharSet& set)
{
    // An empty text passes the test, as nothing in it lies outside the set.
    bool all = true;
    ForEachCodePoint(s, [&](char32_t cp, std::string_view) { all = all && InSet(cp, set); });
    return all;
}

std::string KeepASCIISet(std::string_view s)
{
    static constexpr TCharSet set = CharRange('0', '9') + CharRange('A', 'Z') + CharRange('a', 'z');
    return KeepCharSet(s, set);
}

std::string ReplaceASCIISet(std::string_view s)
{
    static constexpr TCharSet keep = CDefAsciiSet + CharsOf(" ");
    std::string r;
    ForEachCodePoint(s, [&](char32_t cp, std::string_view bytes) {
        if (InSet(cp, keep)) r += bytes;
        else r += '_';
    });
    return r;
}

std::string DeleteChar(std::string_view s, char c)
{
    std::string r;
    r.reserve(s.size());
    for (char x : s)
        if (x != c) r += x;
    return r;
}

std::string ReplaceChar(std::string_view s, char oldC, char newC)
{
    std::string r(s);
    for (char& x : r)
        if (x == oldC) x = newC;
    return r;
}

int32_t CountChar(std::string_view s, char c)
{
    int32_t n = 0;
    for (char x : s)
        if (x == c) ++n;
    return n;
}

int32_t CountSubStr(std::string_view s, std::string_view sub)
{
    if (sub.empty()) return 0;
    int32_t n = 0;
    // The search resumes one byte after each hit, so overlapping hits count: "aa" occurs twice in
    // "aaa".
    for (size_t p = s.find(sub); p != std::string_view::npos; p = s.find(sub, p + 1)) ++n;
    return n;
}

} // namespace mv
