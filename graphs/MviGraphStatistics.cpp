/*
 * Turns measured values into class numbers and colours, clips a regression line to the plot box
 * and writes statistics as tab-separated text. CalcClassIdx is the base of the class functions:
 * CalcFrequencyCls hands its arguments on to it, and CalcColor uses its index to pick from a
 * colour list. HeatBiColor goes another way, over a percentage step between the three colours of a
 * scheme row. No state is kept between calls; results are returned or written to objects of the
 * caller.
 */
#include "MviGraphStatistics.h"

#include "MvValueFormat.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

// Indexed directly by the TSchemeColor value, so the rows must stay in the order of that enum.
const std::array<std::array<TColor, 3>, EnumCount<TSchemeColor>> CSchemeColor = {{
    {clLime, clYellow, clRed},     // scGreYelRed
    {clRed, clYellow, clLime},     // scRedYelGre
    {clLime, clYellow, 0x0000C0},  // scLimYelWebRed
    {clBlue, clLime, clRed},       // scBluGreRed
    {clRed, clLime, clBlue},       // scRedGreBlu
    {clRed, clLime, clRed},        // scRedGreRed
    {clLime, clRed, clLime},       // scGreRedGre
    {0x00C000, clGreen, 0x004000}, // scGreenGreen
    {0xFF8080, clBlue, 0x800000},  // scBlueBlue
    {clLime, clBlue, clPurple},    // scGreBluPurp
    {clPurple, clBlue, clLime},    // scPurpBluGre
    {clBlue, clWhite, clRed},      // scBluUseRed
    {clRed, clWhite, clBlue},      // scRedUseBlu
    {clBlack, clGray, clSilver},   // scBlackGray
}};

int32_t CalcClassIdx(double Val, double Min, double Max, int32_t Num)
{
    if (Num <= 0) return 0;
    // Equal class widths, with Max itself falling into the last class: for 0..10 in 4 classes, 5
    // gives 2.0 and class 2, while 10 gives 4.0 and is held at 3.
    const double q = (Val - Min) / (Max - Min) * Num;
    // With Min equal to Max the division gives infinity or NaN, which must not reach the integer
    // cast: a value above goes to the last class, the rest to class 0.
    if (!std::isfinite(q)) return q > 0 ? Num - 1 : 0;
    return static_cast<int32_t>(std::clamp(std::trunc(q), 0.0, static_cast<double>(Num - 1)));
}

TColor CalcColor(double Val, double Min, double Max, const std::vector<TColor>& SL)
{
    if (SL.empty()) return clBlack;
    return SL[static_cast<size_t>(CalcClassIdx(Val, Min, Max, static_cast<int32_t>(SL.size())))];
}

TColor CorrelationIdx(uint32_t VV, uint32_t Min, uint32_t Max, const std::vector<TColor>& SL)
{
    return CalcColor(static_cast<double>(VV), static_cast<double>(Min), static_cast<double>(Max), SL);
}

int32_t CalcFrequencyCls(int32_t Num, float VV, float SclMin, float SclMax)
{
    return CalcClassIdx(VV, SclMin, SclMax, Num);
}

TColor HeatBiColor(TSchemeColor SchCol, float DifVal, float DifExt)
{
    const double r = static_cast<double>(DifVal) / DifExt * 100;
    // a zero extent: the value lies beyond it, at the top colour (0 for 0/0)
    const int32_t step = std::isfinite(r) ? RoundHalfEven(r) : (r > 0 ? 100 : 0);
    const auto& c = CSchemeColor[SchCol];
    return ColFromSteps(c[0], c[1], c[2], 100, step);
}

THeatPolari HeatPolarity(float MinScl, float MaxScl)
{
    // A scale of -20..80 has d = 10 and is bipolar; -5..95 also has d = 10, but -5 does not pass
    // -10, so it stays unipolar.
    const float d = 0.1f * (MaxScl - MinScl);
    return MinScl < -d && MaxScl > d ? hpBiPol : hpUniPol;
}

int32_t RegressionLine(TIntersect& pp, const TXLinNorm& XNorm, const TYLinNorm& YNorm, double bb, double aa,
                       double xmin, double xmax, double ymin, double ymax)
{
    pp = TIntersect{};
    // The crossings with ymin and ymax divide by bb, so a slope this near to zero yields no
    // points.
    if (std::abs(bb) <= 1e-30) return 0;
    int32_t n = 0;
    const auto hit = [&](double x, double y) {
        const TPoint p{XNorm.YNorm(x), YNorm.YNorm(y)};
        (n == 0 ? pp.P1 : pp.P2) = p;
        ++n;
    };
    const auto inY = [&](double y) { return ymin <= y && y <= ymax; };
    const auto inX = [&](double x) { return xmin <= x && x <= xmax; };
    if (const double y = aa + bb * xmin; inY(y)) hit(xmin, y);
    if (n < 2) if (const double x = (ymin - aa) / bb; inX(x)) hit(x, ymin);
    if (n < 2) if (const double y = aa + bb * xmax; inY(y)) hit(xmax, y);
    if (n < 2) if (const double x = (ymax - aa) / bb; inX(x)) hit(x, ymax);
    return n;
}

void QuantileToClip(const std::vector<TOnePercQuant>& Lst, std::vector<std::string>& SL)
{
    if (Lst.empty()) return;
    std::string head = fmt::sprintf("%d%%-%s", 1, std::string(_SQuantil));
    for (const auto& q : Lst) head += fmt::sprintf("\t%s [%s]", q.Sym, q.Unt);
    SL.push_back(head);
    // The first series sets the number of rows for all series; a QuaLen of 100 gives 101 lines, 0
    // to 100.
    const int32_t len = std::clamp(Lst.front().QuaLen, 0, 200);
    for (int32_t j = 0; j <= len; ++j) {
        std::string line = std::to_string(j);
        for (const auto& q : Lst) line += "\t" + FloatToStr(q.QuaRec[static_cast<size_t>(j)]);
        SL.push_back(line);
    }
}

void FrequencyToClip(const std::vector<TFrequency>& Lst, std::vector<std::string>& SL)
{
    if (Lst.empty()) return;
    std::string head;
    for (const auto& f : Lst)
        head += fmt::sprintf("\t%s [%s]\t%s [%s]\t%s", f.Sym, f.Unt, f.Sym, f.Unt, std::string(_SNumber));
    // Each series starts with a tab, so the first one is cut off here and in the rows below.
    SL.push_back(head.substr(1));
    const int32_t len = std::clamp(Lst.front().FrqLen, 0, 100);
    for (int32_t j = 0; j < len; ++j) {
        std::string line;
        for (const auto& f : Lst) {
            // Each series has its own class width: 0..50 in 10 classes gives 5, so row 2 runs from
            // 10 to 15.
            const double w = f.FrqLen > 0 ? (static_cast<double>(f.SclMax) - f.SclMin) / f.FrqLen : 0;
            const int32_t n = j < 100 ? f.FrqRec[static_cast<size_t>(j)] : 0;
            line += "\t" + FloatToStr(f.SclMin + w * j) + "\t" + FloatToStr(f.SclMin + w * (j + 1)) + "\t" +
                    std::to_string(n);
        }
        SL.push_back(line.substr(1));
    }
}

} // namespace mv
