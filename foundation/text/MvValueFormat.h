// Measured values as short texts with rounding, unit prefix and unit ("230.4 V", "1.2 kA"),
// the prefix choice, the nominal line-to-line voltage and a least-squares accumulator.
#pragma once

#include "MvFormatSettings.h"
#include "MvNovaStruct.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// The class library's general float text: shortest form of at most 15 significant digits, the
// regional decimal separator, no thousands separator, "1E20" style exponents.
std::string FloatToStr(double v, const TFormatSettings& fs = UserFormatSettings());
// The same text written to `out`, which holds at least CFloatCharsMax characters; its length.
inline constexpr size_t CFloatCharsMax = 32;
size_t FloatToChars(char* out, double v, char decimalSep);

// A number as printf writes it in the C locale ("%.4f", "%g": "10.3500", "1.5e+06") as the user
// reads it: its decimal point becomes the regional separator. For shown texts; files, device
// answers and SQL keep the C text.
std::string UserDecimals(std::string cText, const TFormatSettings& fs = UserFormatSettings());
// printf's "%.<decimals>f" with the regional separator: fixed places, trailing zeros kept.
std::string FixedToStr(double v, int decimals, const TFormatSettings& fs = UserFormatSettings());

// Rounded to `decimals` places, halves away from zero, computed in double precision.
double RoundHalfAway(double v, int decimals);

int8_t DecimalPower(double val);
TBaseUnit AutoBaseUnit(double val);

// Number texts use the user's regional settings.
std::string FltToStrShrt(double val, TAftPoint aft, TBaseUnit bu, std::string_view unt);
std::string FltToStrShrt(double val, TAftPoint aft);
std::string FltToStrShrt(double val, TAftPoint aft, TBaseUnit bu);
std::string FltToStrShrt(double val, TAftPoint aft, std::string_view unt);
std::string FltToStrShrt(double val, std::string_view unt);
inline std::string FltToStrShrt(double val, TAftPoint aft, const char* unt) { return FltToStrShrt(val, aft, std::string_view(unt)); }
inline std::string FltToStrShrt(double val, const char* unt) { return FltToStrShrt(val, std::string_view(unt)); }
// A range such as "1.2 - 3.4 kV".
std::string FltToStrShrt(double v1, double v2, TAftPoint aft, TBaseUnit bu, std::string_view unt, std::string_view sepa);

float CalcNovaULL(float u_nm, float knu, float ucn, uint32_t netz);

// Least-squares line through (x, y) points; clear to zero before the first RegressionAdd.
struct TRegression {
    double SumY = 0, SumX = 0, SumX2 = 0, SumXY = 0, SumY2 = 0;
    int32_t Number = 0;
    double Avg = 0, StdDev = 0, bb = 0, aa1 = 0, aa2 = 0, Coef = 0;

    void RegressionAdd(double x, double y);
    // Refuses series of 10 values or fewer (and a series of zeros): the results become 0. Coef
    // is Pearson's correlation coefficient, 0 when either series has no spread.
    void RegressionCalc();
    void Intersection(int32_t dif) { aa2 = aa1 + bb * dif; }
};

} // namespace mv
