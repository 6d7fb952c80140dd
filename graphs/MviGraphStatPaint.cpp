// The statistical views of the graph base: value grid, quantile curve, histogram, heat region and
// correlation. Rectangles are taken with the original's exclusive right and bottom edges.
#include "MviGraphControl.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphstatpaint_detail {
// Exclusive lower edge: a QRect with top 10 and height 100 gives 110, where its own bottom() gives
// 109. Right works the same way, and the drawing below relies on both.
int Bottom(const QRect& r) { return r.top() + r.height(); }
int Right(const QRect& r) { return r.left() + r.width(); }
// A threshold or nominal value near 0 stands for "not set", so callers use this to leave out its
// line. NaN fails the comparison too and counts as not set.
bool NotZero(float v) { return std::abs(v) >= 1e-5f; }

// Height of a value in a view; values outside the scale stick to the edges.
int CalcYY(const QRect& RR, double v, double sclMin, double sclMax)
{
    // A scale of zero width divides by zero. The infinity or NaN has to go before std::clamp,
    // which lets NaN through; such a value lands on the bottom edge. Example: 75 on a scale of 50
    // to 150 in a height of 200 gives q = 0.25, 50 pixels above the bottom.
    double q = (v - sclMin) / (sclMax - sclMin);
    if (!std::isfinite(q)) q = 0;
    return Bottom(RR) - RoundHalfEven(std::clamp(q, 0.0, 1.0) * RR.height());
}
// Position of step i of n; i == n gives the exclusive right edge. The cast keeps the division from
// being an integer one, and n must not be 0.
int CalcXX(const QRect& RR, int i, int n) { return RR.left() + RoundHalfEven(static_cast<double>(i) / n * RR.width()); }

// Expects a value already in percent, so a share of 0.25 has to be passed as 25.
QString Perc(double v) { return ToQ(FltToStrShrt(v, ap1, "%")); }
} // namespace mv_graphstatpaint_detail
using namespace mv_graphstatpaint_detail;

// Draws from the scale outwards: end labels, zero line, dotted grid, then thresholds and nominal
// value, so that the later lines lie on top of the grid. Axis labels end one '#' width left of RR.
void TMviGraphControl::PaintYYGrid(TMvCanvas& Can, const QRect& RR, const std::string& Sym, const std::string& Unt,
                                   TColor Col, float Nomi, float SclMin, float SclMax, float ThreshMin, float ThreshMax)
{
    // Kept so that the caller gets its font size back at the end, whatever the text output does
    // with it.
    const int fs = Can.Font.Size;
    // The size of one '#' is the unit for the gaps, which therefore grow with the font.
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    const int lx = RR.left() - sz.width();
    const auto yOf = [&](double v) { return CalcYY(RR, v, SclMin, SclMax); };
    TextOutput(Can, lx, RR.top(), ToQ(fmt::sprintf("%s=%s", Sym, FltToStrShrt(SclMax, Unt))), fs, Col, alRight, false, false);
    TextOutput(Can, lx, Bottom(RR) - sz.height(), ToQ(fmt::sprintf("%s=%s", Sym, FltToStrShrt(SclMin, Unt))), fs, Col,
               alRight, false, false);
    // Zero gets its line only when it lies at least a tenth of the range from both ends, clear of
    // the end labels. Example: -20 to 100 gives d = 12 and a line; -5 to 100 gives d = 10.5 and
    // none.
    const double d = (static_cast<double>(SclMax) - SclMin) * 0.1;
    if (SclMin + d <= 0 && 0 <= SclMax - d) {
        const TColor c0 = FGlobal.GetColorList(0);
        Can.Pen = TMvPen{c0, 1, psSolid};
        const int y = yOf(0);
        Can.Line(RR.left(), y, Right(RR), y);
        TextOutput(Can, lx, y - sz.height() / 2, ToQ(FltToStrShrt(0.0, Unt)), fs, c0, alRight, false, false);
    }
    Can.Pen = TMvPen{FColPen, 1, psDot};
    Can.Brush.Style = bsClear;
    // Five lines cut the range into six equal parts; a scale of 0 to 60 is labelled 10, 20, 30, 40
    // and 50. The ends already have their labels.
    for (int j = 1; j <= 5; ++j) {
        const double v = SclMin + (static_cast<double>(SclMax) - SclMin) / 6 * j;
        const int y = yOf(v);
        Can.Line(RR.left(), y, Right(RR), y);
        TextOutput(Can, lx, y - sz.height() / 2, ToQ(FltToStrShrt(v, Unt)), fs, FColFont, alRight, false, false);
    }
    const TColor red = FGlobal.GetColorRed();
    Can.Pen = TMvPen{red, 1, psSolid};
    // A threshold outside the scale is skipped here, because yOf would pull it to an edge and show
    // a line at a wrong value.
    const auto thresh = [&](float v, std::string_view name, int dy) {
        if (!NotZero(v) || v < SclMin || v > SclMax) return;
        const int y = yOf(v);
        Can.Line(RR.left(), y, Right(RR), y);
        TextOutput(Can, Right(RR) - sz.width(), y + dy, ToQ(fmt::sprintf("%s=%s", std::string(name), FltToStrShrt(v, Unt))),
                   fs, red, alRight, false, false);
    };
    // Pixels grow downwards, so the upper threshold's text goes below its line and the lower one's
    // above its line: both stand between the two lines.
    thresh(ThreshMax, _SUppThresh, 1);
    thresh(ThreshMin, _SLowThresh, -(sz.height() + 1));
    if (NotZero(Nomi) && ThreshMin <= Nomi && Nomi <= ThreshMax) {
        const TColor c1 = FGlobal.GetColorList(1);
        const int y = yOf(Nomi);
        TextOutput(Can, Right(RR) - sz.width(), y - sz.height(),
                   ToQ(fmt::sprintf("%s=%s", std::string(_SNominal), FltToStrShrt(Nomi, Unt))), fs, c1, alRight, false, false);
        Can.Pen = TMvPen{c1, 1, psSolid};
        Can.Line(RR.left(), y, Right(RR), y);
    }
    Can.Font.Size = fs;
}

// Draws the record as a staircase from step 0 to QuaLen, then markers and texts for chosen steps
// and the two ends. With QuaLen 0 the curve and its texts are left out, but the zero line and the
// bottom line are still handled.
void TMviGraphControl::PaintQuantil(TMvCanvas& Can, const std::string&, const QRect& RR, const TOnePercQuant& Quant,
                                    float SclMin, float SclMax, float MinThresh, float MaxThresh, bool ShowPerc)
{
    const int fs = Can.Font.Size;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    // The record is added before its length is looked at, so an empty one is listed as well. Each
    // call adds one entry.
    FQuantLst.push_back(Quant);
    // QuaRec has 201 entries, so 200 is the highest index that val may be given.
    const int len = std::clamp(Quant.QuaLen, 0, 200);
    const auto yOf = [&](double v) { return CalcYY(RR, v, SclMin, SclMax); };
    const auto val = [&](int j) { return static_cast<double>(Quant.QuaRec[static_cast<size_t>(j)]); };
    // Decides whether a text also gives the value as a share of the threshold. Refusing zero also
    // protects the division by the threshold.
    const auto inScale = [&](float t) { return NotZero(t) && SclMin <= t && t <= SclMax; };
    const TColor c0 = FGlobal.GetColorList(0), red = FGlobal.GetColorRed();

    if (len > 0) {
        Can.Pen = TMvPen{Quant.Col, 2, psSolid};
        std::vector<QPoint> pts;
        pts.reserve(static_cast<size_t>(2 * len + 1));
        pts.emplace_back(RR.left(), yOf(val(0)));
        // Each step adds two points: across at the old height, then up or down to the new value.
        // With two steps in a width of 100 from x = 0 the points are (0,y0), (50,y0), (50,y1),
        // (100,y1), (100,y2), hence the 2 * len + 1 reserved.
        for (int j = 1; j <= len; ++j) {
            const int x = CalcXX(RR, j, len);
            pts.emplace_back(x, pts.back().y());
            pts.emplace_back(x, yOf(val(j)));
        }
        Can.Polyline(pts);

        Can.Pen = TMvPen{c0, 1, psDot};
        for (int p : {5, 50, 95}) {
            // A short record has no such step: with 60 steps, 5 and 50 are marked and 95 is left
            // out.
            if (p > len) continue;
            // The marker stands midway between steps p - 1 and p. With 100 steps in a width of 500
            // from x = 0, p = 50 gives (245 + 250) / 2 = 247.
            const int x = (CalcXX(RR, p - 1, len) + CalcXX(RR, p, len)) / 2;
            Can.Line(x, RR.top(), x, Bottom(RR));
            std::string txt = fmt::sprintf("%d%%-%s: %s", p, std::string(_SQuantil), FltToStrShrt(val(p), ap2, Quant.Unt));
            if (inScale(MaxThresh))
                txt += "/" + fmt::sprintf("%s of Threshold", FltToStrShrt(val(p) / MaxThresh * 100, ap1, "%"));
            // The text of step 5 starts at its point and runs right, the others end at theirs,
            // which keeps the texts away from the near side edge.
            const bool left = p == 5;
            TextOutput(Can, CalcXX(RR, p, len), yOf(val(p)) - (left ? 0 : sz.height()), ToQ(txt), fs - 1, c0,
                       left ? alLeft : alRight, false, false);
            if (ShowPerc) {
                const QString pt = Perc(static_cast<double>(p) / len * 100);
                TextOutput(Can, CalcXX(RR, p, len) - Can.TextWidth(pt) / 2, Bottom(RR) + 3, pt, fs, c0, alLeft, false, false);
            }
        }
        // MIN and MAX are simply the first and last step, so the record must be filled in
        // ascending order. Each is compared with the threshold of its own side.
        const auto extreme = [&](const char* word, int j, float thresh, int x, TAlign alg) {
            std::string txt = fmt::sprintf("%s=%s", word, FltToStrShrt(val(j), ap2, Quant.Unt));
            if (inScale(thresh)) txt += "/" + FltToStrShrt(val(j) / thresh * 100, ap1, "%");
            TextOutput(Can, x, yOf(val(j)), ToQ(txt), fs - 1, red, alg, false, false);
        };
        extreme("MIN", 0, MinThresh, RR.left() + sz.width(), alLeft);
        extreme("MAX", len, MaxThresh, Right(RR) - sz.width(), alRight);
    }
    // Here the margin is a twentieth of the range: -10 to 100 gives p = 5.5 and a zero line, -5 to
    // 100 gives p = 5.25 and none. The strict comparisons also rule out an empty scale.
    const double p = 0.05 * (static_cast<double>(SclMax) - SclMin);
    if (SclMin < -p && SclMax > p) {
        Can.Pen = TMvPen{red, 1, psSolid};
        const int y = yOf(0);
        Can.Line(RR.left(), y, Right(RR), y);
        TextOutput(Can, RR.left() - sz.width(), y - sz.height() / 2, ToQ(FltToStrShrt(0.0, Quant.Unt)), fs - 1, red,
                   alRight, false, true);
    }
    if (!ShowPerc) {
        Can.Pen = TMvPen{FColPen, 2, psSolid};
        Can.Line(RR.left(), Bottom(RR), Right(RR), Bottom(RR));
    }
    Can.Font.Size = fs;
}

// Draws the class counts as bars whose heights are shares of SumNum, then the value lines over
// them. The bars use the height scale maxPerc, the value lines the horizontal scale of the record.
void TMviGraphControl::PaintFrequent(TMvCanvas& Can, const std::string&, const QRect& RR, const TFrequency& Frequency,
                                     int32_t MaxNum, int32_t SumNum, float Avg, float StdDev, float Nomi,
                                     float MinThresh, float MaxThresh, bool ShowPerc, bool ShowSepa)
{
    const int fs = Can.Font.Size, fs1 = fs - 1;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    FFrequencyLst.push_back(Frequency);
    Can.Pen = LightDotLine();
    Can.Brush.Style = bsClear;
    // A fraction, not a percentage: 1 means 100 %. It is the share that fills the whole height of
    // RR.
    double maxPerc = SumNum > 0 ? RoundUp(static_cast<double>(MaxNum) / SumNum) : 0;
    if (!(maxPerc > 0)) maxPerc = 1;  // no values: the scale still reaches 100 %
    TextOutput(Can, RR.left() - sz.width(), RR.top(), ToQ(fmt::sprintf("%s=%s", Frequency.Sym, FromQ(Perc(maxPerc * 100)))),
               fs1, Frequency.Col, alRight, false, false);
    // With maxPerc = 0.3 the lines stand for 5, 10, 15, 20 and 25 %.
    for (int j = 1; j <= 5; ++j) {
        const double share = maxPerc / 6 * j;
        const int y = Bottom(RR) - static_cast<int>(std::trunc(share / maxPerc * RR.height()));
        Can.Line(RR.left(), y, Right(RR), y);
        TextOutput(Can, RR.left() - sz.width(), y - Can.TextHeight(QStringLiteral("#")) / 2, Perc(share * 100), fs1,
                   FColFont, alRight, false, false);
    }
    // Set again after the labels, for the lines between the classes.
    Can.Pen = LightDotLine();
    const float sMin = Frequency.SclMin, sMax = Frequency.SclMax;
    // One unit, taken from the middle of the scale, serves all class labels, so that their limits
    // can be compared directly.
    const TBaseUnit bu = AutoBaseUnit(sMin + (sMax - sMin) / 2);
    const int len = std::clamp(Frequency.FrqLen, 0, 100);
    for (int j = 0; j < len; ++j) {
        const int n = Frequency.FrqRec[static_cast<size_t>(j)];
        // Each edge is computed from the full width, so truncation errors do not add up. With 4
        // classes in a width of 100 the first bar covers pixels 1 to 24 and the second starts at
        // 26.
        const int left = RR.left() + 1 + static_cast<int>(std::trunc(static_cast<double>(RR.width()) / len * j));
        const int right = RR.left() + static_cast<int>(std::trunc(static_cast<double>(RR.width()) / len * (j + 1)));
        // Example: 30 of 200 values are 0.15; with maxPerc = 0.3 and a height of 300 the bar is
        // 150 pixels high. Without values the bar has no height.
        const int top = SumNum > 0 ? Bottom(RR) - RoundHalfEven(static_cast<double>(n) / SumNum / maxPerc * RR.height())
                                   : Bottom(RR);
        Can.Brush = TMvBrush{Frequency.Col, bsSolid};
        // QRect built from two points includes both corners, hence the - 1 to keep right and
        // bottom exclusive.
        Can.FillRect(QRect(QPoint(left, top), QPoint(right - 1, Bottom(RR) - 1)));
        if (j < len - 1) Can.Line(right - 1, RR.top(), right - 1, Bottom(RR));
        if (ShowPerc) {
            // Example: a scale of 0 to 50 with 10 classes gives w = 5, and class j = 3 is labelled
            // with 15 and 20.
            const double w = (static_cast<double>(sMax) - sMin) / len;
            const QString t = ToQ(FltToStrShrt(sMin + w * j, sMin + w * (j + 1), ap2, bu, Frequency.Unt, "-"));
            TextOutput(Can, (left + right) / 2, RR.top() + 1, t, fs1, Frequency.Col, alTop, true, false);
        }
    }
    Can.Brush.Style = bsClear;
    const double p = 0.05 * (static_cast<double>(sMax) - sMin);
    // Here f is the fraction of the height, from the top, where the text stands; differing
    // fractions keep the texts of close lines apart. With force a value of 0 is drawn too, which
    // otherwise counts as not set.
    const auto valLine = [&](const std::string& name, double v, double f, TColor col, bool left, bool force) {
        if ((!force && !NotZero(static_cast<float>(v))) || v < sMin || v > sMax) return;
        Can.Pen = TMvPen{col, 2, psSolid};
        const int x = RR.left() + RoundHalfEven((v - sMin) / (static_cast<double>(sMax) - sMin) * RR.width());
        Can.Line(x, RR.top(), x, Bottom(RR));
        const QString t = ToQ(fmt::sprintf("%s=%s", name, FltToStrShrt(v, ap2, Frequency.Unt)));
        TextOutput(Can, left ? x + sz.width() / 2 : x - sz.width() / 2,
                   RR.top() + static_cast<int>(std::trunc(RR.height() * f)), t, fs1, col, left ? alLeft : alRight, false,
                   true);
    };
    const TColor c0 = FGlobal.GetColorList(0), c2 = FGlobal.GetColorList(2), red = FGlobal.GetColorRed();
    const std::string avg(_SAverage), std_(_SStatStd);
    // The texts of the lower deviation and lower threshold run right and those of the upper ones
    // run left, so each pair is written towards its inside.
    valLine(std::string(_SStatAvg), Avg, 0.5, c0, true, false);
    valLine(avg + " - " + std_, Avg - StdDev, 0.4, c2, true, false);
    valLine(avg + " + " + std_, Avg + StdDev, 0.45, c2, false, false);
    valLine(std::string(_SLowThresh), MinThresh, 0.3, red, true, false);
    valLine(std::string(_SUppThresh), MaxThresh, 0.3, red, false, false);
    valLine(std::string(_SNominal), Nomi, 0.35, c2, true, false);
    if (sMin + p <= 0 && 0 <= sMax - p) valLine("NULL", 0, 0.2, c2, true, true);
    if (ShowSepa) {
        Can.Pen = TMvPen{FColPen, 2, psSolid};
        Can.Line(RR.left(), Bottom(RR), Right(RR), Bottom(RR));
    }
    Can.Font.Size = fs;
}

// Paints one column per day and one row per interval of SecsPerInt seconds, with midnight at the
// bottom. VVLst must be in time order, since its first and last entries fix the range of days.
void TMviGraphControl::PaintHeatRgn(TMvCanvas& Can, const std::string&, const QRect& RR,
                                    const std::vector<TTSValRec>& VVLst, int32_t SecsPerInt, const std::string& SymUnt,
                                    float Nomi, float MinScl, float MaxScl, bool ShowSepa, THeatPolari& BiPol)
{
    const int fs = Can.Font.Size;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    Can.Pen.Style = psSolid;
    // Set before the early return, so the caller has the polarity even when there is nothing to
    // paint.
    BiPol = HeatPolarity(MinScl, MaxScl);
    if (VVLst.empty() || SecsPerInt <= 0) return;
    // 900 seconds give 96 rows; an interval longer than a day still gives one.
    const int n = std::max(1, 86400 / SecsPerInt);
    const bool nominal = Nomi > 0 && MinScl <= Nomi && Nomi <= MaxScl;
    constexpr int64_t nsSec = 1000000000;
    const int64_t firstDay = TMvTimeProgs::DayNum(VVLst.front().TS);
    // Stepping back one second keeps a last stamp at exactly midnight from opening another day.
    // That record then falls outside the columns and is skipped below. A single record at midnight
    // would give 0 days, which the max turns into 1.
    const int64_t lastDay = TMvTimeProgs::DayNum(VVLst.back().TS - nsSec);
    const int64_t days = std::max<int64_t>(1, lastDay - firstDay + 1);
    const double cw = static_cast<double>(RR.width()) / days, rh = static_cast<double>(RR.height()) / n;
    const TDateTime firstDT = GraphTSToDateTime(VVLst.front().TS);
    for (const auto& r : VVLst) {
        const int64_t c = TMvTimeProgs::DayNum(r.TS) - firstDay;
        if (c < 0 || c >= days) continue;
        const int x = RR.left() + static_cast<int>(std::trunc(c * cw));
        // Example: 06:15 is second 22500, with 900 seconds an interval row 25; at 2 pixels a row
        // its lower edge is 50 pixels above the bottom.
        const int row = static_cast<int>(TMvTimeProgs::SecondOfTheDay(r.TS) / SecsPerInt);
        const int yb = Bottom(RR) - static_cast<int>(std::trunc(row * rh));
        const float v = r.VV;
        TColor col;
        // The distance from the nominal value is measured against the room on its own side. With a
        // nominal of 230 on a scale of 200 to 250, 215 (15 of 30) and 240 (10 of 20) are both
        // halfway.
        if (nominal)
            col = Nomi > v ? HeatUniColor(Nomi - v, Nomi - MinScl) : HeatUniColor(v - Nomi, MaxScl - Nomi);
        else if (BiPol == hpUniPol)
            col = HeatUniColor(v - MinScl, MaxScl - MinScl);
        else
            col = v >= 0 ? HeatBiColor(scGreYelRed, v, MaxScl) : HeatBiColor(scPurpBluGre, std::abs(v), std::abs(MinScl));
        Can.Brush = TMvBrush{col, bsSolid};
        // The + 1 widens the cell by a pixel so that truncation leaves no gaps between days; the -
        // 1 turns the exclusive edge into the inclusive corner QRect takes.
        Can.FillRect(QRect(QPoint(x, static_cast<int>(std::trunc(yb - rh))),
                           QPoint(static_cast<int>(std::trunc(x + cw)) + 1 - 1, yb - 1)));
    }
    Can.Pen = TMvPen{FColPen, 1, psDot};
    Can.Brush.Style = bsClear;
    TextOutput(Can, RR.left() - sz.width(), RR.top(), ToQ(SymUnt), fs, FGlobal.GetColorList(0), alRight, false, true);
    // Quarters of the day from the bottom up: a date-time counts in days, so 0.25 is 06:00, then
    // 12:00 and 18:00.
    for (int k = 1; k <= 3; ++k) {
        const int y = Bottom(RR) - static_cast<int>(std::trunc(RR.height() / 4.0 * k));
        Can.Line(RR.left(), y, Right(RR), y);
        TextOutput(Can, RR.left() - sz.width(), y - sz.height() / 2, ToQ(TimeToStr(k * 0.25, UserFormatSettings())), fs,
                   FColFont, alRight, false, true);
    }
    Can.Pen.Color = FColPen;
    for (int64_t k = 1; k < days; ++k) {
        const int x = RR.left() + static_cast<int>(std::trunc(k * cw));
        const TDateTime dt = firstDT + static_cast<double>(k);
        const int wd = DayOfTheWeek(dt);
        // Solid lines with dates come alternately five and two days apart, which leaves room for
        // the date texts. Both branches set the pen style, as it carries over from the day before.
        if (wd == 1 || wd == 6) {
            Can.Pen.Style = psSolid;
            Can.Line(x, RR.top(), x, Bottom(RR));
            if (!ShowSepa)
                TextOutput(Can, x, Bottom(RR) + sz.width() / 2, ToQ(FormatDateTime("ddd dd.mm.yy", dt, UserFormatSettings())),
                           fs, FColFont, alLeft, false, false);
        } else {
            Can.Pen.Style = psDot;
            Can.Line(x, RR.top(), x, Bottom(RR));
        }
    }
    if (ShowSepa) {
        Can.Pen = TMvPen{FColPen, 2, psSolid};
        Can.Line(RR.left(), Bottom(RR), Right(RR), Bottom(RR));
    }
    Can.Font.Size = fs;
}

// Shows the value pairs either as coloured cells counting the pairs in them (ShowFP) or as single
// pixels. Both ways feed the same regression, whose line and formula are drawn last.
void TMviGraphControl::PaintCorrelation(TMvCanvas& Can, const std::vector<TCorreRec>& CorLst,
                                        const std::vector<TColor>& ColLst, bool ShowFP, const std::string&,
                                        const std::string& XSym, const std::string& XUnt, TAftPoint XAft,
                                        const std::string& YSym, const std::string& YUnt, TAftPoint YAft, float xmin,
                                        float xmax, float ymin, float ymax, TColor XCol, TColor YCol, int32_t,
                                        int32_t Idx, const QRect& RR)
{
    const int fs = Can.Font.Size, fz = fs - 1;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    const QRect R(QPoint(RR.left() + sz.width() / 3, RR.top() + sz.height() / 3),
                  QPoint(Right(RR) - sz.width() / 3 - 1, Bottom(RR) - sz.height() / 3 - 1));
    // Both norms need their range and pixels before the points and the regression line can use
    // them. The vertical one starts from the bottom edge, as values grow upwards.
    TXLinNorm xn;
    TYLinNorm yn;
    xn.SetSclMinMax(xmin, xmax, R.left(), R.width());
    yn.SetSclMinMax(ymin, ymax, Bottom(R), R.height());

    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.FrameRect(QRect(R.topLeft(), QSize(R.width(), R.height())));
    Can.Pen.Style = psDot;
    for (int k = 1; k <= 3; ++k) {
        const int y = R.top() + static_cast<int>(std::trunc(R.height() / 4.0 * k));
        const int x = R.left() + static_cast<int>(std::trunc(R.width() / 4.0 * k));
        Can.Line(R.left(), y, Right(R), y);
        Can.Line(x, R.top(), x, Bottom(R));
    }
    TRegression reg;
    std::string fpText;
    if (ShowFP) {
        const int num = std::max(1, FFrqNum);
        // Stored row by row: the pair in column cx and row cy is counted at cy * num + cx. The
        // index is used as it comes, so both classes must lie between 0 and num - 1.
        std::vector<uint32_t> cells(static_cast<size_t>(num) * num, 0);
        uint32_t maxCnt = 0;
        for (const auto& c : CorLst) {
            reg.RegressionAdd(c.XX, c.YY);
            const int cx = CalcFrequencyCls(num, c.XX, xmin, xmax), cy = CalcFrequencyCls(num, c.YY, ymin, ymax);
            // Counts first and then compares, so the highest count is known after this single pass
            // and can scale the colours.
            maxCnt = std::max(maxCnt, ++cells[static_cast<size_t>(cy) * num + cx]);
        }
        fpText = fmt::sprintf("Max=%d", maxCnt);
        const double xw = static_cast<double>(R.width()) / num, yh = static_cast<double>(R.height()) / num;
        Can.Pen = TMvPen{FColBG, 1, psSolid};
        for (int cy = 0; cy < num; ++cy)
            for (int cx = 0; cx < num; ++cx) {
                const uint32_t n = cells[static_cast<size_t>(cy) * num + cx];
                if (n == 0) continue;
                Can.Brush = TMvBrush{CorrelationIdx(n, 0, maxCnt, ColLst), bsSolid};
                // Row 0 is at the bottom, so cy + 1 gives the upper edge: with 4 rows in a height
                // of 200 the first reaches from 50 pixels above the bottom down to it. Neighbours
                // compute their common edge alike and leave no gap.
                Can.Rectangle(R.left() + static_cast<int>(std::trunc(xw * cx)), Bottom(R) - static_cast<int>(std::trunc(yh * (cy + 1))),
                              R.left() + static_cast<int>(std::trunc(xw * (cx + 1))), Bottom(R) - static_cast<int>(std::trunc(yh * cy)));
            }
    } else {
        for (const auto& c : CorLst) {
            Can.SetPixel(xn.YNorm(c.XX), yn.YNorm(c.YY), XCol);
            reg.RegressionAdd(c.XX, c.YY);
        }
    }
    Can.Brush.Style = bsClear;
    TextOutput(Can, Right(R) - sz.width(), R.top() + 1,
               ToQ(fmt::sprintf("%s=%d (%d)", std::string(_SInterval), static_cast<int>(CorLst.size()), Idx + 1)), fz,
               FGlobal.GetColorList(0), alRight, false, true);
    TextOutput(Can, R.left() + sz.width(), R.top() + 1,
               ToQ(fmt::sprintf("%s=%s", YSym, FltToStrShrt(ymin, ymax, YAft, AutoBaseUnit((ymax - ymin) / 2), YUnt, ".."))),
               fz, YCol, alLeft, false, true);
    TextOutput(Can, Right(R) - sz.width(), Bottom(R) - sz.height(),
               ToQ(fmt::sprintf("%s=%s", XSym, FltToStrShrt(xmin, xmax, XAft, AutoBaseUnit((xmax - xmin) / 2), XUnt, ".."))),
               fz, XCol, alRight, false, true);
    // Must follow the last RegressionAdd and come before bb, aa1 and Coef are read.
    reg.RegressionCalc();
    TIntersect pp;
    const TColor red = FGlobal.GetColorRed();
    // Any result but 2 leaves out the line, which needs both end points; the formula text is
    // written in either case.
    if (RegressionLine(pp, xn, yn, reg.bb, reg.aa1, xmin, xmax, ymin, ymax) == 2) {
        Can.Pen = TMvPen{red, 1, psSolid};
        Can.Line(pp.P1.X, pp.P1.Y, pp.P2.X, pp.P2.Y);
    }
    // Reads as a straight line, offset aa1 plus slope bb times the X value. The highest cell count
    // follows when cells were painted; otherwise fpText is empty.
    TextOutput(Can, Right(R) - sz.width(), R.top() + sz.height() + 1,
               ToQ(fmt::sprintf("%s=%s + %s x %s Coeffi.=%s %s", YSym, FltToStrShrt(reg.aa1, ap2), FltToStrShrt(reg.bb, ap3),
                                XSym, FltToStrShrt(reg.Coef, ap2), fpText)),
               fz, red, alRight, false, true);
    Can.Font.Size = fs;
}

} // namespace mv
