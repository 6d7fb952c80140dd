/*
 * Turns measured values into short display text and keeps the running sums of a linear regression.
 * The unit overloads pick a prefix index from the value's power of ten, scale by that index, round
 * half away from zero and print through the one number formatter, so scale and prefix must come
 * from the same index. NaN becomes a fixed marker before any scaling. The regression collects sums
 * sample by sample, and its results are current only after the calculation step has run.
 */
#include "MvValueFormat.h"

#include <charconv>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace mv {

std::string FloatToStr(double v, const TFormatSettings& fs)
{
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) v = 0;  // no "-0"
    // "%.15G": std::to_chars writes the same digits as printf, several times faster than fmt with
    // a precision (every SQL literal of a number passes here)
    char buf[40];
    // Fifteen significant digits, sign, point and exponent stay well below 40 characters, so the
    // result's error code needs no test.
    const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 15);
    for (char* p = buf; p < res.ptr; ++p)
        if (*p == 'e') *p = 'E';
    std::string s(buf, res.ptr);
    // "1.5E+20" -> "1.5E20", "1E-05" -> "1E-5"
    const size_t e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        const char sign = s[e + 1];
        // The exponent has a sign and at least two digits, so digits start at e + 2; the loop
        // keeps the last one even if it is zero.
        size_t d = e + 2;
        while (d + 1 < s.size() && s[d] == '0') ++d;
        s = mant + 'E' + (sign == '-' ? "-" : "") + s.substr(d);
    }
    if (fs.DecimalSeparator != '.') {
        for (char& c : s)
            if (c == '.') c = fs.DecimalSeparator;
    }
    return s;
}

// Scales, adds half a unit away from zero and truncates: 2.5 gives 3 and -2.5 gives -3 at 0
// decimals. Multiplying back can leave binary noise, as 12 * 0.1 does, which the 15 digits of
// FloatToStr hide.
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
    if (std::isnan(a) || a < 0.000001) return 0;
    // Truncation is toward zero, so 0.05 (log10 about -1.3) gives -1, and 0.5 gives 0 like 5 does.
    const double p = std::trunc(std::log10(a));
    if (p > 127) return 127;
    if (p < -128) return -128;
    return static_cast<int8_t>(p);
}

TBaseUnit AutoBaseUnit(double val)
{
    // 1500 has power 3 and gives index 2; 5 gives 1; 0.05 has power -1 and gives 2 / 3 = 0.
    int bu = (DecimalPower(val) + 3) / 3;
    if (bu < 0) bu = 0;
    if (bu > 4) bu = 4;
    return TBaseUnit(bu);
}

namespace {

bool IsKiloUnit(std::string_view unt)
{
    return unt.size() >= 2 && unt[0] == 'k';
}

} // namespace

std::string FltToStrShrt(double val, TAftPoint aft, TBaseUnit bu, std::string_view unt)
{
    if (std::isnan(val)) return std::string(CNaN);
    // Out-of-range values, infinities included, give a bare "0" without unit.
    if (val < -1e12 || val > 1e12) return "0";
    const std::string num = FloatToStr(RoundHalfAway(val * CBasUntFac[bu], aft));
    // The unit's own k is dropped because the kilo table's prefix replaces it.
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
    // Percentages keep the fixed base ba_ and are never rescaled by size.
    if (unt == "%") return FltToStrShrt(val, aft, ba_, unt);
    return FltToStrShrt(val, aft, AutoBaseUnit(val), unt);
}

std::string FltToStrShrt(double val, std::string_view unt)
{
    if (std::isnan(val)) return std::string(CNaN);
    if (unt == "%") return FloatToStr(RoundHalfAway(val, 2)) + "%";
    const TBaseUnit bu = AutoBaseUnit(val);
    const std::string num = FloatToStr(RoundHalfAway(val * CBasUntFac[bu], 1));
    if (IsKiloUnit(unt)) return fmt::format("{} {}{}", num, CKiloPreFix[bu], unt.substr(1));
    return fmt::format("{} {}{}", num, CBasUntPre[bu], unt);
}

std::string FltToStrShrt(double v1, double v2, TAftPoint aft, TBaseUnit bu, std::string_view unt, std::string_view sepa)
{
    // Both values share bu, so the unit printed after the second holds for the first too.
    return fmt::format("{} {} {}", FltToStrShrt(v1, aft, bu), sepa, FltToStrShrt(v2, aft, bu, unt));
}

float CalcNovaULL(float u_nm, float knu, float ucn, uint32_t netz)
{
    float r = u_nm * knu * ucn / 100.0f;
    if (netz != 0) r *= std::sqrt(3.0f);
    return r;
}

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
    // Ten or fewer samples, or y values all practically zero, reset every result to 0.
    if (Number <= 10 || std::fabs(SumY2) <= 0.00001) {
        Avg = StdDev = bb = aa1 = Coef = 0;
        return;
    }
    const double n = Number;
    Avg = SumY / n;
    const double var = SumY2 / n - Avg * Avg;
    StdDev = std::sqrt(var > 0 ? var : 0);  // rounding may leave a tiny negative variance
    bb = (n * SumXY - SumY * SumX) / (n * SumX2 - SumX * SumX);
    aa1 = (SumY - bb * SumX) / n;
    // Pearson's r from the centred sums: the uncentred SumXY / sqrt(SumX2 * SumY2) stays near 1
    // for any two series of positive values, related or not.
    const double sxx = n * SumX2 - SumX * SumX, syy = n * SumY2 - SumY * SumY;
    Coef = sxx > 0 && syy > 0 ? std::clamp((n * SumXY - SumX * SumY) / std::sqrt(sxx * syy), -1.0, 1.0) : 0;
}

} // namespace mv
