/*
 * Turns measured values into display text and holds a voltage formula and a regression
 * accumulator. FloatToChars is the core: ordinary magnitudes take an exact integer path through
 * ValueFmtDigits15, the rest go through std::to_chars, and both end with the regional decimal
 * separator. The FltToStrShrt overloads scale a value by its unit prefix where one applies, round
 * it with RoundHalfAway and print it through FloatToStr. TRegression gathers sums in
 * RegressionAdd; its results are valid only after RegressionCalc.
 */
#include "MvValueFormat.h"

#include <charconv>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace mv {

namespace {

// Index k holds 10^k; 10^19 is the largest power of ten that fits 64 bits, which sets the upper
// bound of k below.
constexpr uint64_t CValueFmtPow10[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                      100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                      1000000000000ull, 10000000000000ull, 100000000000000ull,
                                      1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                      1000000000000000000ull, 10000000000000000000ull};

// The 15 significant digits of |v| rounded half to even, exactly as printf rounds them, and the
// decimal exponent of the rounded value; only for normal numbers written without exponent
// (1E-4 <= |v| < 1E15 after rounding); false for every other, which takes the general path.
bool ValueFmtDigits15(double v, uint64_t& digits, int& exp10)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int((bits >> 52) & 0x7FF);
    // Exponent 0 means zero or a subnormal, which lacks the implicit leading bit added below;
    // 0x7FF means infinity or NaN.
    if (biased == 0 || biased == 0x7FF) return false;
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int e = biased - 1075;  // |v| = m * 2^e, m of 53 bits
    if (e >= 0) return false;     // |v| >= 2^52: beyond 15 digits before the point
    const int shift = -e;
    if (shift > 90) return false;  // far below 1E-4
    // floor(log10(2) * (e + 52)), exact or one too small: corrected below
    int x = ((e + 52) * 78913) >> 18;
    // Looks for the x that gives ip exactly 15 digits. For 12 the estimate is x = 0 and ip =
    // 1.2E15, one digit too many; x = 1 then gives 1.2E14, which fits.
    for (int tries = 0; tries < 3; ++tries) {
        const int k = 14 - x;
        if (k < 0 || k > 19) return false;
        // Cannot overflow: m is below 2^53 and the power below 2^64, so the product stays below
        // 2^117.
        const unsigned __int128 n = static_cast<unsigned __int128>(m) * CValueFmtPow10[k];
        const unsigned __int128 ip = n >> shift;
        if (ip < CValueFmtPow10[14]) {
            --x;
            continue;
        }
        if (ip >= CValueFmtPow10[15]) {
            ++x;
            continue;
        }
        uint64_t q = static_cast<uint64_t>(ip);
        // rest is the exact fraction cut off by the shift. Since e < 0, shift is at least 1 and
        // half is well defined.
        const unsigned __int128 rest = n - (ip << shift), half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
        // Rounding up 999999999999999 gives 16 digits; the carry moves into the exponent instead.
        if (q == CValueFmtPow10[15]) {
            q = CValueFmtPow10[14];
            ++x;
        }
        // Tested only after rounding, because a value just below 1E-4 arrives with x = -5 and may
        // be carried up to -4, while one just below 1E15 may be carried out of range.
        if (x < -4 || x > 14) return false;
        digits = q;
        exp10 = x;
        return true;
    }
    return false;
}

// "%.15G" by the standard library, then the class library's exponent form.
size_t ValueFmtGeneral(char* out, double v)
{
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 15);
    char* p = out;
    const char* e = std::find(buf, res.ptr, 'e');
    p = std::copy(static_cast<const char*>(buf), e, p);
    if (e != res.ptr) {
        // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5"
        *p++ = 'E';
        if (e[1] == '-') *p++ = '-';
        // Skips the "e" and the sign, which to_chars always writes. The zero-stripping loop stops
        // before the last character, so at least one exponent digit remains.
        const char* d = e + 2;
        while (d + 1 < res.ptr && *d == '0') ++d;
        p = std::copy(d, static_cast<const char*>(res.ptr), p);
    }
    return size_t(p - out);
}

} // namespace

// Writes no terminating zero; callers must use the returned length. NaN, infinities and zero are
// settled first, since the digit path rejects them.
size_t FloatToChars(char* out, double v, char decimalSep)
{
    if (std::isnan(v)) return size_t(std::copy_n("NAN", 3, out) - out);
    if (std::isinf(v)) return v > 0 ? size_t(std::copy_n("INF", 3, out) - out) : size_t(std::copy_n("-INF", 4, out) - out);
    if (v == 0) {
        *out = '0';  // no "-0"
        return 1;
    }
    uint64_t q = 0;
    int x = 0;
    size_t n = 0;
    if (ValueFmtDigits15(v, q, x)) {
        char dg[15];
        for (int i = 14; i >= 0; --i, q /= 10) dg[i] = char('0' + q % 10);
        // Finds the last significant digit, so that trailing zeros after the decimal point are
        // left out.
        int last = 14;
        while (last > 0 && dg[last] == '0') --last;
        char* p = out;
        if (v < 0) *p++ = '-';
        if (x >= 0) {
            // Writes the whole part up to digit x even where last is smaller: 1200 has last = 1
            // and x = 3, and its zeros must stay. For 230.4, x = 2 and last = 3 give "230", the
            // point and "4".
            for (int i = 0; i <= x; ++i) *p++ = dg[i];
            if (last > x) {
                *p++ = '.';
                for (int i = x + 1; i <= last; ++i) *p++ = dg[i];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            // Fills the places between the point and the first digit: 0.00125 has x = -3, so two
            // zeros precede "125".
            for (int i = -1; i > x; --i) *p++ = '0';
            for (int i = 0; i <= last; ++i) *p++ = dg[i];
        }
        n = size_t(p - out);
    } else {
        n = ValueFmtGeneral(out, v);
    }
    if (decimalSep != '.') std::replace(out, out + n, '.', decimalSep);
    return n;
}

std::string FloatToStr(double v, const TFormatSettings& fs)
{
    // The longest text, such as a negative number with 15 digits and a three-digit negative
    // exponent, takes 22 characters.
    char buf[CFloatCharsMax];
    return std::string(buf, FloatToChars(buf, v, fs.DecimalSeparator));
}

std::string UserDecimals(std::string cText, const TFormatSettings& fs)
{
    std::replace(cText.begin(), cText.end(), '.', fs.DecimalSeparator);
    return cText;
}

std::string FixedToStr(double v, int decimals, const TFormatSettings& fs)
{
    return UserDecimals(fmt::format("{:.{}f}", v, std::clamp(decimals, 0, 17)), fs);
}

// Adds half a unit away from zero, then truncates: 2.25 to one place gives 22.5, then 23, then
// about 2.3. The product may be off in its last bits, which the 15 digits of FloatToChars hide.
// Places outside 0 to 7 are clamped to the table.
double RoundHalfAway(double v, int decimals)
{
    static constexpr double p10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    if (decimals < 0) decimals = 0;
    if (decimals > 7) decimals = 7;
    const double factor = 1.0 / p10[decimals];
    const double q = v / factor;
    return std::trunc(v < 0 ? q - 0.5 : q + 0.5) * factor;
}

int8_t DecimalPower(double val)
{
    const double a = std::fabs(val);
    // Keeps log10 away from zero and NaN; tiny values count as power 0.
    if (std::isnan(a) || a < 0.000001) return 0;
    // Truncation goes towards zero, so 0.05 with a logarithm of about -1.3 gives -1, and 0.5 gives
    // 0.
    const double p = std::trunc(std::log10(a));
    if (p > 127) return 127;
    if (p < -128) return -128;
    return static_cast<int8_t>(p);
}

TBaseUnit AutoBaseUnit(double val)
{
    // Each step covers three powers of ten: 230 has power 2 and gives 5 / 3 = 1, 1500 has power 3
    // and gives 2, 0.05 gives 0. The clamp keeps the result between 0 and 4.
    int bu = (DecimalPower(val) + 3) / 3;
    if (bu < 0) bu = 0;
    if (bu > 4) bu = 4;
    return TBaseUnit(bu);
}

namespace {

// Tells units that already carry a "k"; callers drop it and take the prefix from CKiloPreFix, so
// that two prefixes never stand together. A lone "k" is left as a unit.
bool IsKiloUnit(std::string_view unt)
{
    return unt.size() >= 2 && unt[0] == 'k';
}

} // namespace

std::string FltToStrShrt(double val, TAftPoint aft, TBaseUnit bu, std::string_view unt)
{
    if (std::isnan(val)) return std::string(CNaN);
    // Catches infinities too; the result is a bare "0" without prefix or unit.
    if (val < -1e12 || val > 1e12) return "0";
    const std::string num = FloatToStr(RoundHalfAway(val * CBasUntFac[bu], aft));
    if (IsKiloUnit(unt)) return fmt::format("{} {}{}", num, CKiloPreFix[bu], unt.substr(1));
    return fmt::format("{} {}{}", num, CBasUntPre[bu], unt);
}

std::string FltToStrShrt(double val, TAftPoint aft)
{
    if (std::isnan(val)) return std::string(CNaN);
    return FloatToStr(RoundHalfAway(val, aft));
}

std::string FltToStrShrt(double val, TAftPoint aft, TBaseUnit bu)
{
    if (std::isnan(val)) return std::string(CNaN);
    return FloatToStr(RoundHalfAway(val * CBasUntFac[bu], aft));
}

std::string FltToStrShrt(double val, TAftPoint aft, std::string_view unt)
{
    if (std::isnan(val)) return std::string(CNaN);
    // Percentages keep the fixed unit ba_ instead of a prefix chosen by size.
    if (unt == "%") return FltToStrShrt(val, aft, ba_, unt);
    return FltToStrShrt(val, aft, AutoBaseUnit(val), unt);
}

std::string FltToStrShrt(double val, std::string_view unt)
{
    if (std::isnan(val)) return std::string(CNaN);
    // Percentages get two places and no blank before the sign; other units below get one place.
    if (unt == "%") return FloatToStr(RoundHalfAway(val, 2)) + "%";
    const TBaseUnit bu = AutoBaseUnit(val);
    const std::string num = FloatToStr(RoundHalfAway(val * CBasUntFac[bu], 1));
    if (IsKiloUnit(unt)) return fmt::format("{} {}{}", num, CKiloPreFix[bu], unt.substr(1));
    return fmt::format("{} {}{}", num, CBasUntPre[bu], unt);
}

std::string FltToStrShrt(double v1, double v2, TAftPoint aft, TBaseUnit bu, std::string_view unt, std::string_view sepa)
{
    // Both values are scaled by the same bu, so the prefix and unit after the second hold for the
    // first as well.
    return fmt::format("{} {} {}", FltToStrShrt(v1, aft, bu), sepa, FltToStrShrt(v2, aft, bu, unt));
}

float CalcNovaULL(float u_nm, float knu, float ucn, uint32_t netz)
{
    // ucn counts in hundredths: 100 leaves the product of the other two unchanged. Any netz other
    // than 0 adds the factor √3.
    float r = u_nm * knu * ucn / 100.0f;
    if (netz != 0) r *= std::sqrt(3.0f);
    return r;
}

// Keeps sums only, not the points, so a point cannot be taken out again and the results stay as
// they were until RegressionCalc runs.
void TRegression::RegressionAdd(double x, double y)
{
    SumX += x;
    SumY += y;
    SumX2 += x * x;
    SumY2 += y * y;
    SumXY += x * y;
    ++Number;
}

void TRegression::RegressionCalc()
{
    if (Number <= 10 || std::fabs(SumY2) <= 0.00001) {
        Avg = StdDev = bb = aa1 = Coef = 0;
        return;
    }
    const double n = Number;
    // Avg and StdDev describe the y values alone; the variance divides by n, not n - 1.
    Avg = SumY / n;
    const double var = SumY2 / n - Avg * Avg;
    StdDev = std::sqrt(var > 0 ? var : 0);  // rounding may leave a tiny negative variance
    bb = (n * SumXY - SumY * SumX) / (n * SumX2 - SumX * SumX);
    // Needs the slope from the line before: the fitted line is y = aa1 + bb * x, which
    // Intersection later evaluates.
    aa1 = (SumY - bb * SumX) / n;
    // Pearson's r from the centred sums: the uncentred SumXY / sqrt(SumX2 * SumY2) stays near 1
    // for any two series of positive values, related or not.
    const double sxx = n * SumX2 - SumX * SumX, syy = n * SumY2 - SumY * SumY;
    // The clamp removes rounding overshoot beyond 1 or -1.
    Coef = sxx > 0 && syy > 0 ? std::clamp((n * SumXY - SumX * SumY) / std::sqrt(sxx * syy), -1.0, 1.0) : 0;
}

} // namespace mv
