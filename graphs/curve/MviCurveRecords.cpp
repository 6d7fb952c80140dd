/*
 * Turns the scale and norm of a curve into display and setting text, and does the arithmetic of
 * the running average and the RMS accumulator. Most values pass through ValAsStr, which cuts the
 * decimal places to what a float can hold before they are formatted in a base unit. ToString and
 * FromString are a pair and must run through the same fields in the same order. The averaging
 * methods keep their state in the record, so the order in which samples are fed and results taken
 * matters.
 */
#include "MviCurveRecords.h"

#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace mv {

namespace mv_curverecords_detail {
std::string LowerAscii(std::string_view s)
{
    std::string r(s);
    for (auto& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}
int SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
// The places a value of a curve shows: the scale's, but no more than its single precision holds
// (six significant digits): 229.1 read from a float with five places would be "229,10001".
TAftPoint CurveValuePlaces(double val, TAftPoint aft, TBaseUnit bu)
{
    // The places follow from the size in the displayed unit: 229.1 has a floored logarithm of 2,
    // so 5 - 2 allows 3 places; 1234567 gives -1, clamped to 0. Zero, NaN and infinity have no
    // usable logarithm and keep aft.
    const double shown = std::fabs(val * CBasUntFac[bu]);
    if (!(shown > 0) || !std::isfinite(shown)) return aft;
    return TAftPoint(std::clamp(5 - int(std::floor(std::log10(shown))), 0, int(aft)));
}
} // namespace mv_curverecords_detail

// --- TScaleRec ---

std::string TScaleRec::GetCmpUnt() const { return std::string(CBasUntPre[MinMax.BasUnt]) + Unt; }

std::string TScaleRec::GetSclStr() const
{
    return fmt::format("{} - {}", ValAsStr(MinMax.MinVV), ValAsStr(MinMax.MaxVV));
}

std::string TScaleRec::GetRecCSclStr() const
{
    return fmt::format("{} - {} - {} {}", FltToStrShrt(MinMax.MinVV, AftPnt, MinMax.BasUnt),
                       FltToStrShrt(LevMax, AftPnt, MinMax.BasUnt), FltToStrShrt(MinMax.MaxVV, AftPnt, MinMax.BasUnt),
                       GetCmpUnt());
}

std::string TScaleRec::GetSclLevStr() const
{
    return FltToStrShrt(LevMin, LevMax, AftPnt, AutoBaseUnit(LevMin), Unt, "-");
}

std::string TScaleRec::GetValGrpNam() const { return GetMvValGrpNam(ValGrp); }

std::string TScaleRec::ValAsStr(double Val) const
{
    return FltToStrShrt(Val, mv_curverecords_detail::CurveValuePlaces(Val, AftPnt, MinMax.BasUnt), MinMax.BasUnt, Unt);
}

std::string TScaleRec::ValAsStr(double Val, double UC, TBaseUnit BasUnt) const
{
    if (!(UC > 0)) return ValAsStr(Val);
    double perc;
    // The first pair of groups is measured against UC / sqrt(3), the second against UC itself:
    // with UC = 400 a value of 230 reads 99.59 % or 57.5 %. Other groups get no percentage.
    if (ValGrp == valule || ValGrp == valuext_le)
        perc = Val / UC * std::sqrt(3.0) * 100;
    else if (ValGrp == valull || ValGrp == valuext_ll)
        perc = Val / UC * 100;
    else
        return ValAsStr(Val);
    return fmt::format("{} = {}%",
                       FltToStrShrt(Val, mv_curverecords_detail::CurveValuePlaces(Val, AftPnt, BasUnt), BasUnt, Unt),
                       FltToStrShrt(perc, ap2));
}

std::string TScaleRec::AutoValAsStr(double Val) const
{
    if (std::isnan(Val)) return "NaN";
    return FltToStrShrt(Val, std::string_view(Unt));
}

// --- TNormRec ---

TColor TNormRec::GetColor() const { return FGlobal.GetColorCurve(ColNum, ColSpc); }

std::string TNormRec::GetSymUnt() const { return fmt::format("{}[{}]", SymSyno, Scale.Unt); }

std::string TNormRec::GetStaSymUntGrp() const
{
    return fmt::format("{};{};{};{}", Stat, SymSyno, Scale.Unt, Scale.GetValGrpNam());
}

std::string TNormRec::GetSymScl(bool ShowStat) const
{
    if (ShowStat) return fmt::format("{}:{} - {}", Stat, SymSyno, Scale.GetSclStr());
    return fmt::format("{} - {}", SymSyno, Scale.GetSclStr());
}

TGridPhase TNormRec::GetPhase() const
{
    using namespace mv_curverecords_detail;
    if (Phase != phNone) return Phase;
    const std::string s = LowerAscii(SymSyno);
    if (s.rfind("une", 0) == 0 || s.rfind("in", 0) == 0 || s.rfind("i0", 0) == 0) return phN;
    int num = -1;
    auto it = std::find_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (it != s.end()) {
        num = 0;
        // Only the first run of digits counts: "U12" gives 12, "U1H05" gives 1. The bound ends a
        // long run before the int could overflow. Without a digit num stays -1 and falls through
        // to ph123.
        for (; it != s.end() && *it >= '0' && *it <= '9' && num < 1000000; ++it) num = num * 10 + (*it - '0');
    }
    switch (num) {
    case 0: return phN;
    case 1: return phL1;
    case 2: return phL2;
    case 3: return phL3;
    case 12: return ph12;
    case 23: return ph23;
    case 31: return ph31;
    default: return ph123;
    }
}

bool TNormRec::IsMagniPhase() const
{
    if (SymSQL.empty()) return false;
    const char c = char(std::toupper(static_cast<unsigned char>(SymSQL.back())));
    return c == 'M' || c == 'P';
}

std::string TNormRec::ToString() const
{
    const TFormatSettings& fs = UserFormatSettings();
    return fmt::format("{};{};{};{};{};{};{};{};{};{};{};{}", FloatToStr(double(Scale.MinMax.MinVV), fs),
                       FloatToStr(double(Scale.MinMax.MaxVV), fs), FloatToStr(double(Scale.LevMin), fs),
                       FloatToStr(double(Scale.LevMax), fs), Scale.Show ? 1 : 0, int(Scale.YScl),
                       ColorToString(ColSpc), ColNum, int(CrvSty), int(LinSty), int(Scale.AftPnt),
                       int(Scale.MinMax.BasUnt));
}

void TNormRec::FromString(std::string_view Val, const TNormRec& Def)
{
    // Every call below takes the next field off the front of s, so the order must match ToString.
    // The clamps keep the numbers inside their enums; 8 is the last index of CLineStyle, for
    // example.
    std::string s(Val);
    Scale.MinMax.MinVV = float(WinFltFromStr(s, Def.Scale.MinMax.MinVV));
    Scale.MinMax.MaxVV = float(WinFltFromStr(s, Def.Scale.MinMax.MaxVV));
    Scale.LevMin = float(WinFltFromStr(s, Def.Scale.LevMin));
    Scale.LevMax = float(WinFltFromStr(s, Def.Scale.LevMax));
    Scale.Show = IntFromStr(s, 1) > 0;
    Scale.YScl = TYAxiScl(std::clamp(IntFromStr(s, int(Def.Scale.YScl)), 0, 4));
    ColSpc = ColorFromStr(s, ColSpc);
    ColNum = std::clamp(IntFromStr(s, 0), 0, 20);
    CrvSty = TCrvStyle(std::clamp(IntFromStr(s, int(Def.CrvSty)), 0, 3));
    LinSty = TLineStyle(std::clamp(IntFromStr(s, int(Def.LinSty)), 0, 8));
    Scale.AftPnt = TAftPoint(std::clamp(IntFromStr(s, int(Def.Scale.AftPnt)), 0, 5));
    Scale.MinMax.BasUnt = TBaseUnit(std::clamp(IntFromStr(s, int(Def.Scale.MinMax.BasUnt)), 0, 4));
}

// --- TAvgArr ---

void TAvgArr::SetNxtVal(double ss)
{
    // A length of zero or beyond the array would break the modulo or the index below, so it
    // becomes the full 5.
    if (AvgLen <= 0 || AvgLen > int32_t(VVV.size())) AvgLen = int32_t(VVV.size());
    VVV[size_t(Idx % AvgLen)] = ss;
    ++Idx;
    // No average exists until the ring has been filled once. That first average is also stored as
    // the comparison value, so filling the ring does not itself count as a sign change.
    if (Idx >= AvgLen) {
        double sum = 0;
        for (int32_t i = 0; i < AvgLen; ++i) sum += VVV[size_t(i)];
        AvgVal = sum / AvgLen;
        if (Idx == AvgLen) AvgVgl = AvgVal;
    }
}

bool TAvgArr::SignChange()
{
    using namespace mv_curverecords_detail;
    // Each call moves the comparison value on, so one change is reported once. Zero is a sign of
    // its own here.
    const bool changed = SignOf(AvgVgl) != SignOf(AvgVal);
    AvgVgl = AvgVal;
    return changed;
}

float TAvgArr::RMSCalc()
{
    // The result spans the half period just summed and the one before: sums 98 and 2 with two
    // samples each give sqrt(100 / 4) = 5. The current sums then become the previous ones;
    // HPRMSInit has to clear them before the next half period.
    const int32_t n = RMS2Num + Pre2Num;
    const float r = n > 0 ? float(std::sqrt((RMS2Sum + Pre2Sum) / n)) : 0.0f;
    Pre2Num = RMS2Num;
    Pre2Sum = RMS2Sum;
    return r;
}

// --- ITIC limits ---

std::string TITICLimits::AsString() const
{
    std::string s;
    // Each point puts a comma in front of itself, and the substr drops the first one:
    // "20,0,20,70,...".
    for (const auto& p : pp) s += fmt::format(",{},{}", p.X, p.Y);
    return s.substr(1);
}

std::string CDefITICLow() { return CITICLow.AsString(); }
std::string CDefITICUpp() { return CITICUpp.AsString(); }

} // namespace mv
