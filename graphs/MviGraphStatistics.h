// The statistics of the graphs' statistical views that are not painting: class indexes and
// colours, heat colours and polarity, the clipped regression line and the quantile and class
// frequency series as clipboard text. Plain C++.
#pragma once

#include "MvColorsFonts.h"
#include "MvNovaStructEnums.h"
#include "MviGraphNorms.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TDisplayMode, uint8_t, dmCurve, dmQuantile, dmFrequency, dmHeatmap, dmCorrePunktWolke, dmCorreFingerPrint);
MV_ENUM(THeatPolari, uint8_t, hpUniPol, hpBiPol);
using THeatPolariSet = TSet<THeatPolari>;

using T4PhaseVals = std::array<float, 4>;  // L1, L2, L3, N

struct TTSValRec {
    int64_t TS = 0;
    float VV = 0;
};
struct TCorreRec {
    float XX = 0, YY = 0;
};
struct TIntersect {
    TPoint P1, P2;
};

inline constexpr std::array<TColor, 6> ColorFingerPrint = {0xC0DCC0, 0x00FFFF, 0x7280FA, 0x00FF00, 0x00FFFF, 0x0000FF};
inline constexpr std::array<int32_t, 2> CCorreRgn = {2, 10};
inline constexpr std::array<int32_t, 9> CCorreItmPerRow = {1, 2, 2, 3, 4, 5, 5, 6, 7};

// The three colours (low, middle, high) of each colour scheme.
extern const std::array<std::array<TColor, 3>, EnumCount<TSchemeColor>> CSchemeColor;

// German user texts of the statistical views.
inline constexpr std::string_view _SUppThresh = "Obere Grenze";
inline constexpr std::string_view _SLowThresh = "Untere Grenze";
inline constexpr std::string_view _SNominal = "Nominal";
inline constexpr std::string_view _SStatAvg = "Mittelwert";
inline constexpr std::string_view _SAverage = "Mittel";
inline constexpr std::string_view _SStatStd = "Standardabweichung";
inline constexpr std::string_view _SInterval = "Intervall";
inline constexpr std::string_view _SNumber = "Anzahl";
inline constexpr std::string_view _SQuantil = "Quantil";

int32_t CalcClassIdx(double Val, double Min, double Max, int32_t Num);
TColor CalcColor(double Val, double Min, double Max, const std::vector<TColor>& SL);
TColor CorrelationIdx(uint32_t VV, uint32_t Min, uint32_t Max, const std::vector<TColor>& SL);
int32_t CalcFrequencyCls(int32_t Num, float VV, float SclMin, float SclMax);
TColor HeatBiColor(TSchemeColor SchCol, float DifVal, float DifExt);
// hpBiPol when the scale reaches more than a tenth of its span to both sides of zero.
THeatPolari HeatPolarity(float MinScl, float MaxScl);

// The line y = aa + bb x clipped to the box, end points in pixels of the two norms; the number of
// end points found (0, 1 or 2).
int32_t RegressionLine(TIntersect& pp, const TXLinNorm& XNorm, const TYLinNorm& YNorm, double bb, double aa,
                       double xmin, double xmax, double ymin, double ymax);

// Tab-separated lines appended to SL; nothing for an empty list.
void QuantileToClip(const std::vector<TOnePercQuant>& Lst, std::vector<std::string>& SL);
void FrequencyToClip(const std::vector<TFrequency>& Lst, std::vector<std::string>& SL);

} // namespace mv
