/*
 * Converts time stamps in nanoseconds and measured values into pixel positions and back, and
 * chooses the grid lines of the axes. Each axis object keeps its range, pixel origin and pixel
 * length from SetSclMinMax, which must run before any conversion and ends by letting SetScaleIdx
 * derive the grid step, first line and line count. ScaleTmAt and ScaleAt turn a line number into
 * its stamp or value from that shared grid state. The array conversions do the same arithmetic as
 * the single ones, arranged for long curves, but the value axes mark missing numbers with
 * CNoPixel. Vertical axes subtract from their origin because rows grow downwards, horizontal ones
 * add.
 */
#include "MviGraphNorms.h"

#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <fmt/printf.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mv {

namespace mv_graphnorms_detail {
constexpr int64_t CNsPerSec = 1000000000;
constexpr int64_t CNsPerDay = 86400 * CNsPerSec;
constexpr double CSclLimit = 1e12;

// Converting a double outside the int32_t range is undefined, so it is clamped first. NaN passes
// through std::clamp, so the caller must have sorted it out.
[[gnu::always_inline]] inline int32_t ClampToInt(double v)
{
    return static_cast<int32_t>(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

// Every point of a curve is rounded: below 2^51 the value is rounded in the current mode, as
// nearbyint rounds it, by adding and taking away 1.5 * 2^52, without the library call.
[[gnu::always_inline]] inline int32_t RoundHalfEvenAt(double v)
{
    constexpr double CRoundShift = 6755399441055744.0;
    // Between 2^52 and 2^53 neighbouring doubles are 1 apart, so the addition itself drops the
    // fraction: 2.5 gives 2 and 3.5 gives 4 in the default mode. Compiler options that reorder
    // floating-point sums would cancel the two steps. NaN fails this comparison and reaches the
    // test below.
    if (std::fabs(v) < 2251799813685248.0) return ClampToInt((v + CRoundShift) - CRoundShift);
    // No number has no pixel: the axis's origin, as the logarithmic axes give it.
    if (std::isnan(v)) return 0;
    return ClampToInt(std::nearbyint(v));
}

[[gnu::always_inline]] inline int32_t LinNormAt(double YY, double SclMin, double SclMax, int32_t Bottom, int32_t Ber)
{
    // Written as a negation so that a NaN limit also ends at Bottom, like an empty or reversed
    // range.
    if (!(SclMax > SclMin)) return Bottom;
    // On a scale of 0 to 100 with Bottom 400 and Ber 200, the value 25 gives 400 - 50 = 350;
    // values off the scale stick to its ends.
    return Bottom - RoundHalfEvenAt((std::clamp(YY, SclMin, SclMax) - SclMin) / (SclMax - SclMin) * Ber);
}
} // namespace mv_graphnorms_detail
using namespace mv_graphnorms_detail;

int32_t RoundHalfEven(double v) { return RoundHalfEvenAt(v); }

int64_t RoundHalfEven64(double v)
{
    const double r = std::nearbyint(v);
    // NaN fails this comparison too and becomes the smallest number. The bounds lie just inside
    // the 64-bit range, so the final cast is always defined.
    if (!(r > -9.2e18)) return std::numeric_limits<int64_t>::min();
    if (!(r < 9.2e18)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r);
}

// Steps in nanoseconds. The rows must follow the order of TTimeGrid, since SetScaleIdx turns the
// row number into the enum value, and must rise, since it takes the first step that is large
// enough.
const std::array<TtmGrid, EnumCount<TTimeGrid>> CTimeGrid = {{
    {1000000ull, "hh:nn:ss", 6},
    {5000000ull, "hh:nn:ss", 6},
    {10000000ull, "hh:nn:ss", 6},
    {20000000ull, "hh:nn:ss", 6},
    {50000000ull, "hh:nn:ss", 3},
    {100000000ull, "hh:nn:ss", 3},
    {200000000ull, "hh:nn:ss", 3},
    {500000000ull, "hh:nn:ss", 3},
    {1000000000ull, "hh:nn:ss", 3},
    {2000000000ull, "hh:nn:ss", 3},
    {5000000000ull, "hh:nn:ss", 3},
    {10000000000ull, "hh:nn:ss", 3},
    {30000000000ull, "hh:nn:ss", 3},
    {60000000000ull, "hh:nn:ss", 0},
    {120000000000ull, "hh:nn:ss", 0},
    {300000000000ull, "hh:nn:ss", 0},
    {600000000000ull, "hh:nn:ss", 0},
    {1800000000000ull, "hh:nn", 0},
    {3600000000000ull, "dd.mm. hh:nn", 0},
    {21600000000000ull, "dd.mm. hh:nn", 0},
    {43200000000000ull, "ddd dd.mm. hh:nn", 0},
    {86400000000000ull, "ddd dd.mm. hh:nn", 0},
    {172800000000000ull, "ddd dd.mm.yy", 0},
    {604800000000000ull, "ddd dd.mm.yy", 0},
    {1728000000000000ull, "dd.mm.yy", 0},
}};

TDateTime GraphTSToDateTime(int64_t ts)
{
    // Whole milliseconds, rounded down also before 1970.
    int64_t ms = ts / 1000000;
    // Division cuts towards zero: for -1 ns it gives 0 with a negative remainder, and the
    // correction makes it -1 ms.
    if (ts % 1000000 < 0) --ms;
    return UnixMSecToDateTime(ms);
}

int64_t GraphDateTimeToTS(TDateTime dt) { return DateTimeToUnixMSec(dt) * 1000000; }

// ---------------------------------------------------------------------------------------------
// TTimeNorm
// ---------------------------------------------------------------------------------------------

void TTimeNorm::SetSclMinMax(int64_t TSMin, int64_t TSMax, int32_t XLeft, int32_t XBer)
{
    FTS_SclMin = TSMin;
    FTS_SclMax = TSMax;
    FXLeft = XLeft;
    FXBer = XBer;
    FTS_Diff = TSMax - TSMin;
    FScaled = true;
    // Moves the highest set bit of the range to bit 62, the most that fits without reaching bit
    // 63: a range of 1000 ns has its top bit at 9 and gets a shift of 53. Numerator and
    // denominator are shifted alike, so their ratio stays the same.
    FShiftNum = FTS_Diff > 0 ? static_cast<uint8_t>(62 - (63 - std::countl_zero(static_cast<uint64_t>(FTS_Diff)))) : 0;
    SetScaleIdx();
}

namespace mv_graphnorms_detail {
int32_t WholeDaysBetween(TDateTime a, TDateTime b)
{
    // The small addend, under a tenth of a millisecond, makes up for day fractions that fall just
    // short of a whole day in a double. The order of the two dates does not matter.
    return static_cast<int32_t>(std::trunc(std::abs(b - a) + 1e-9));
}
int32_t WholeMonthsBetween(TDateTime a, TDateTime b)
{
    if (b < a) std::swap(a, b);
    int ya, ma, da, yb, mb, db;
    DecodeDate(a, ya, ma, da);
    DecodeDate(b, yb, mb, db);
    int months = (yb - ya) * 12 + (mb - ma);
    // A month counts only once its day and time are reached: 31 January to 28 February is 0
    // months.
    if (db < da || (db == da && TimeOf(b) < TimeOf(a))) --months;
    return std::max(0, months);
}
} // namespace mv_graphnorms_detail

void TTimeNorm::SetScaleIdx()
{
    // Stays in force when the range is too long for every row of the table.
    FTimeGrid = gr20day;
    if (FTS_Diff < 0) {
        FTimeGrid = gr1ms;
    } else {
        // Takes the first step of which ten exceed the range: for one hour, ten times 5 minutes is
        // only 50 minutes, so the step becomes 10 minutes.
        for (size_t i = 0; i < CTimeGrid.size(); ++i)
            if (CTimeGrid[i].Fac * 10 > static_cast<uint64_t>(FTS_Diff)) {
                FTimeGrid = static_cast<TTimeGrid>(i);
                break;
            }
    }
    // With FTimeFix set, the text format in use survives a change of the grid.
    if (!FTimeFix) FTimeForm = CTimeGrid[FTimeGrid].Frm;
    const int64_t step = static_cast<int64_t>(CTimeGrid[FTimeGrid].Fac);

    // With a trigger the lines are counted in whole steps from it, so that one falls on the
    // trigger itself. Trigger at 57 s, start at 12 s and a step of 10 s: the walk back ends at 17
    // s.
    if (FTS_Trigger > 0) {
        FTS_SclStart = FTS_Trigger;
        if (FTS_Trigger > FTS_SclMin) {
            while (FTS_SclStart - step > FTS_SclMin) FTS_SclStart -= step;
        } else {
            while (FTS_SclStart + step < FTS_SclMin) FTS_SclStart += step;
        }
        FSclCount = static_cast<int32_t>(FTS_Diff / step);
        return;
    }
    if (FTimeGrid == gr7day || FTimeGrid == gr20day) {
        const TDateTime dMin = GraphTSToDateTime(FTS_SclMin), dMax = GraphTSToDateTime(FTS_SclMax);
        FDays = static_cast<uint16_t>(std::min(WholeDaysBetween(dMin, dMax), 65535));
        // Ranges under 90 days get a line per week even on the coarsest grid, longer ones a line
        // per month. ScaleTmAt repeats this limit and must change with it.
        if (FTimeGrid == gr7day || FDays < 90) {
            // The first line is the start of the week after the one that contains the scale's
            // start.
            FDT_SclStart = StartOfTheWeek(dMin) + 7;
            FSclCount = WholeDaysBetween(dMin, dMax) / 7;
        } else {
            int y, m, d;
            DecodeDate(dMin, y, m, d);
            // The first monthly line is the first day of the following month; a scale that starts
            // in December begins with 1 January of the next year.
            if (++m > 12) {
                m = 1;
                ++y;
            }
            FDT_SclStart = EncodeDate(y, m, 1);
            FSclCount = WholeMonthsBetween(dMin, dMax);
        }
        FTS_SclStart = GraphDateTimeToTS(FDT_SclStart);
        return;
    }
    int64_t day = FTS_SclMin / CNsPerDay * CNsPerDay;
    // Before 1970 the division cuts upwards to the later midnight, so one day is taken off.
    if (FTS_SclMin < day) day -= CNsPerDay;
    // Lines stand at whole steps from midnight, the first strictly after the scale's start: with
    // 10 minutes, 10:07 gives 10:10, and 10:10 itself gives 10:20.
    FTS_SclStart = day + ((FTS_SclMin - day) / step + 1) * step;
    FSclCount = static_cast<int32_t>(FTS_Diff / step);
    if (FTS_SclStart + static_cast<int64_t>(FSclCount) * step < FTS_SclMax) ++FSclCount;
}

void TTimeNorm::TmNormEach(const int64_t* XX, size_t N, int32_t* Out) const
{
    // TmNorm's arithmetic inline, each stamp over the same denominator; the edge cases by TmNorm
    const bool fine = FRecTyp || FTimeGrid < gr1Min;
    const double denFine = static_cast<double>(static_cast<uint64_t>(FTS_Diff) << FShiftNum);
    const int64_t denSec = FTS_Diff / CNsPerSec;
    // The short formula needs a positive denominator; otherwise each stamp goes through TmNorm,
    // which answers those cases itself.
    const bool plain = FTS_Diff > 0 && (fine || denSec > 0);
    const double ber = FXBer;
    const auto one = [&](int64_t t) {
        if (!plain || t < FTS_SclMin || t > FTS_SclMax) return TmNorm(t);
        const double x = fine ? static_cast<double>(static_cast<uint64_t>(t - FTS_SclMin) << FShiftNum) / denFine
                              : static_cast<double>((t - FTS_SclMin) / CNsPerSec) / static_cast<double>(denSec);
        return FXLeft + RoundHalfEvenAt(x * ber);
    };
    // The search for runs below relies on columns that do not fall as time rises, so a negative
    // width is converted stamp by stamp, as are the fine grids.
    if (!plain || fine || ber < 0) {
        for (size_t i = 0; i < N; ++i) Out[i] = one(XX[i]);
        return;
    }
    // On the whole-second grid the column never falls while the stamps rise, so every stamp of a
    // rising stretch between two stamps of one column lies in that column too: a day at 1 s puts
    // some sixty stamps into a column, found by doubling and halving instead of a division each.
    size_t i = 0, rising = 0;  // XX[i..rising] rise (pairwise not falling)
    // rising remembers how far the order was already checked, so no pair is compared again within
    // a run. Callers pass k < N, which keeps the look at XX[rising + 1] inside the array.
    const auto sameAs = [&](size_t k, int32_t x) {
        if (rising < i) rising = i;
        while (rising < k && XX[rising + 1] >= XX[rising]) ++rising;
        return k <= rising && one(XX[k]) == x;
    };
    while (i < N) {
        const int32_t x = one(XX[i]);
        size_t good = i, step = 1;
        // Doubles the stride while the column stays the same. For a run of 60 stamps from index 0,
        // it confirms 1, 3, 7, 15 and 31, then fails at 63.
        while (good + step < N && sameAs(good + step, x)) {
            good += step;
            step *= 2;
        }
        // Keeps good inside the column and bad outside it or at N. Between 31 and 63 it tests 47,
        // 55, 59, 61 and 60 and ends at 59, so eleven tests cover the 60 stamps.
        for (size_t bad = std::min(good + step, N); bad - good > 1;) {
            const size_t mid = good + (bad - good) / 2;
            if (sameAs(mid, x))
                good = mid;
            else
                bad = mid;
        }
        std::fill(Out + i, Out + good + 1, x);
        i = good + 1;
    }
}

int32_t TTimeNorm::TmNorm(int64_t XX) const
{
    // Stamps off the scale are pinned to its left or right edge, so a caller cannot tell them from
    // stamps exactly on the edge.
    if (XX < FTS_SclMin || XX > FTS_SclMax) return XX > FTS_SclMax ? FXLeft + FXBer : FXLeft;
    if (FTS_Diff <= 0) return FXLeft;
    double x;
    if (FRecTyp || FTimeGrid < gr1Min) {
        x = static_cast<double>(static_cast<uint64_t>(XX - FTS_SclMin) << FShiftNum) /
            static_cast<double>(static_cast<uint64_t>(FTS_Diff) << FShiftNum);
    } else {
        const int64_t den = FTS_Diff / CNsPerSec;
        if (den <= 0) return FXLeft;
        // Parts of a second are dropped on both sides. With a range of 3600 s, FXLeft 50 and FXBer
        // 800, a stamp 900.7 s after the start gives 900 / 3600 * 800 = 200, so column 250.
        x = static_cast<double>((XX - FTS_SclMin) / CNsPerSec) / static_cast<double>(den);
    }
    return FXLeft + RoundHalfEven(x * FXBer);
}

int64_t TTimeNorm::InversVal(int32_t XX) const
{
    // 0 stands for an unusable scale. Otherwise nothing is clamped: a column beside the axis gives
    // a stamp outside the range.
    if (FTS_SclMin >= FTS_SclMax || FXBer < 1) return 0;
    return FTS_SclMin + RoundHalfEven64(static_cast<double>(XX - FXLeft) / FXBer * static_cast<double>(FTS_Diff));
}

int64_t TTimeNorm::ScaleTmAt(int32_t Idx) const
{
    // With a trigger SetScaleIdx leaves FDT_SclStart alone, so the calendar grids apply only
    // without one; a triggered axis uses the plain steps at the end.
    if (FTS_Trigger <= 0 && FTimeGrid == gr7day) return GraphDateTimeToTS(FDT_SclStart + 7.0 * Idx);
    if (FTS_Trigger <= 0 && FTimeGrid == gr20day) {
        if (FDays > 89) {
            int y, m, d;
            DecodeDate(FDT_SclStart, y, m, d);
            // Counts in months so that the year carries over: November 2023 plus 3 is 2023 * 12 +
            // 10 + 3 = 24289, which is year 2024, month 2.
            const int total = y * 12 + (m - 1) + Idx;
            return GraphDateTimeToTS(EncodeDate(total / 12, total % 12 + 1, 1));
        }
        return GraphDateTimeToTS(FDT_SclStart + 7.0 * Idx);
    }
    return FTS_SclStart + static_cast<int64_t>(Idx) * static_cast<int64_t>(CTimeGrid[FTimeGrid].Fac);
}

std::string TTimeNorm::TextAt(int64_t Val) const
{
    // Rounds down for negative stamps as well, so that the rest is never negative: -0.5 s becomes
    // second -1 with 500000 microseconds after it.
    const int64_t secs = Val >= 0 ? Val / CNsPerSec : -((-Val + CNsPerSec - 1) / CNsPerSec);
    const std::string s = FormatDateTime(CTimeGrid[FTimeGrid].Frm, UnixToDateTime(secs), UserFormatSettings());
    if (FTimeGrid < gr1Sec)
        return fmt::sprintf("%s.%.6u", s, static_cast<unsigned>((Val - secs * CNsPerSec) / 1000));
    return s;
}

int32_t TTimeNorm::DayNumber(int64_t& TS) const
{
    // Hands back the day boundary in TS as the starting point for NextDay, which moves the same
    // variable on.
    TS = FTS_SclMin / CNsPerDay * CNsPerDay;
    return WholeDaysBetween(GraphTSToDateTime(FTS_SclMin), GraphTSToDateTime(FTS_SclMax));
}

bool TTimeNorm::NextDay(int64_t& TS) const
{
    // TS is advanced even when the answer is false, so after the last call it lies at or beyond
    // the end of the scale.
    TS += CNsPerDay;
    return TS < FTS_SclMax;
}

std::string TTimeNorm::Duration() const { return MilliSecToDuration(static_cast<uint64_t>(std::max<int64_t>(0, TimeRange()) / 1000000)); }

std::string TTimeNorm::TDDifAsStr(int64_t TS1, int64_t TS2) const
{
    return MilliSecToDuration(static_cast<uint64_t>(TMvTimeProgs::MilliSecsBetween(TS1, TS2)));
}

std::string TTimeNorm::TDDifAsMicSecStr(int64_t TS1, int64_t TS2) const
{
    const uint64_t d = static_cast<uint64_t>(TMvTimeProgs::MicSecsBetween(TS1, TS2));
    // Below 5 s the parts are written out, 1234567 microseconds as "1s 234ms 567μs"; from there on
    // the microseconds are dropped.
    if (d > 4999999) return MilliSecToDuration(d / 1000);
    return fmt::sprintf("%us %ums %uμs", d / 1000000, (d % 1000000) / 1000, d % 1000);
}

std::string TTimeNorm::TDDifAsmsSecStr(int64_t TS1, int64_t TS2) const
{
    const uint64_t d = static_cast<uint64_t>(TMvTimeProgs::MicSecsBetween(TS1, TS2));
    // Cuts instead of rounding: 1234567 microseconds are shown as 1.234s.
    return fmt::sprintf("%u.%.3us", d / 1000000, (d % 1000000) / 1000);
}

std::string TTimeNorm::TSasWeekDayStr(int64_t Tim) const
{
    return FormatDateTime("ddd ddddd tt", GraphTSToDateTime(Tim), UserFormatSettings());
}

std::string TTimeNorm::TSasMilliSecStr(int64_t Tim) const { return TMvTimeProgs::NovaTS_to_StrMilSec(Tim); }
std::string TTimeNorm::TSasMicroSecStr(int64_t Tim) const { return TMvTimeProgs::NovaTS_to_StrMicSec(Tim); }

std::string TTimeNorm::TSasTimeStr(int64_t Tim, bool CompleteDT)
{
    if (FTS_Trigger == 0) {
        const TDateTime dt = GraphTSToDateTime(Tim);
        return CompleteDT ? DateTimeToStr(dt, UserFormatSettings()) : FormatDateTime(FTimeForm, dt, UserFormatSettings());
    }
    const int64_t d = Tim - FTS_Trigger;
    // Remembers whether the stamp just converted was the trigger itself, which is why this method
    // cannot be const. That stamp is shown as a full time, the others as a signed distance from
    // it.
    FTrgPnt = d == 0;
    if (d == 0) return FRecTyp ? TSasMicroSecStr(Tim) : TSasMilliSecStr(Tim);
    const uint64_t ms = static_cast<uint64_t>(d < 0 ? -d : d) / 1000000;
    return std::string(d < 0 ? "-" : "+") + MilliSecToDuration(ms);
}

// ---------------------------------------------------------------------------------------------
// TYNorm family
// ---------------------------------------------------------------------------------------------

TAftPoint TYNorm::CalcDecimalPoint(double Dif)
{
    return static_cast<TAftPoint>(std::clamp(5 - static_cast<int>(DecimalPower(Dif)), 0, 5));
}

double TYNorm::CorrectDiff(double Diff, double Range)
{
    // A step that underflowed (a range far below single precision) makes no grid.
    const double q = Range / Diff;
    if (!(Diff > 0) || !std::isfinite(q) || q > 1e15) return 0;
    // The limit on q above keeps this cast in range. Halving or doubling then brings the range to
    // between 4 and 8 whole steps: a range of 100 with a step of 10 goes from k = 10 to 5 and
    // returns 20; a range of 3 with step 1 returns 0.5.
    int64_t k = std::max<int64_t>(static_cast<int64_t>(std::trunc(q)), 1);
    if (k < 4) {
        while (k < 4) {
            k *= 2;
            Diff /= 2;
        }
    } else {
        while (k > 8) {
            k /= 2;
            Diff *= 2;
        }
    }
    return Diff;
}

namespace mv_graphnorms_detail {
// The power of ten of a step, in single precision as the grid has always been computed.
double StepPower(double v)
{
    // The exponent is cut towards zero, so 16.7 gives 10 but 0.05 gives 0.1. A power too small for
    // a float becomes 0, which CorrectDiff answers with no grid.
    return static_cast<double>(std::pow(10.0f, static_cast<float>(std::trunc(std::log10(v)))));
}
} // namespace mv_graphnorms_detail

void TYNorm::SetScaleIdx()
{
    const double dif = FSclMax - FSclMin;
    if (!(dif > 0)) {
        FAftPnt = ap0;
        FSclDiff = 0;
        FSclCnt = 0;
        return;
    }
    FAftPnt = CalcDecimalPoint(dif);
    if (FFixed > 0) {
        FSclCnt = FFixed;
        // A fixed count puts that many lines inside the range at equal distances: 4 on a scale of
        // 0 to 100 gives 20, 40, 60 and 80.
        FSclDiff = dif / (FFixed + 1);
        FSclStart = FSclMin + FSclDiff;
        return;
    }
    FSclDiff = CorrectDiff(StepPower(dif / 6), dif);
    if (FSclDiff == 0) {
        FSclCnt = 0;
        return;
    }
    // The first line is a multiple of the step: with step 20 a minimum of 15 gives 20, while 5
    // gives 0. It can therefore lie below FSclMin.
    FSclStart = std::trunc((FSclMin + 0.3 * FSclDiff) / FSclDiff) * FSclDiff;
    FSclCnt = RoundHalfEven((FSclMax - FSclStart) / FSclDiff);
}

void TYNorm::SetSclMinMax(double Min, double Max, int32_t YBottom, int32_t YBer)
{
    FSclMin = std::clamp(Min, -CSclLimit, CSclLimit);
    FSclMax = std::clamp(Max, -CSclLimit, CSclLimit);
    FBotLeft = YBottom;
    FXorYBer = YBer;
    SetScaleIdx();
}

void TYNorm::SetFixed(int32_t Val)
{
    // Zero or a negative number returns to the automatic step.
    FFixed = Val;
    SetScaleIdx();
}

void TYNorm::SetBaseUnit(TBaseUnit Val)
{
    std::string u = FUnit;
    for (auto& c : u) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A percentage is held at ba_ whatever Val asks for. This looks at FUnit now, so the unit has
    // to be set before.
    FBaseUnit = u == "%" ? ba_ : Val;
}

void TYNorm::CalcAutoBaseUnit()
{
    const auto sign = [](double v) { return (v > 0) - (v < 0); };
    double v;
    // Limits of one sign are judged by half their distance, others by a quarter of the larger
    // limit: 100 to 300 gives 100, -500 to 2000 gives 500.
    if (sign(FSclMin) == sign(FSclMax))
        v = (FSclMax - FSclMin) / 2;
    else
        v = (std::abs(FSclMax) > std::abs(FSclMin) ? FSclMax : FSclMin) / 4;
    FBaseUnit = AutoBaseUnit(v);
}

std::string TYNorm::CompleteUnit() const { return fmt::sprintf("%s%s", std::string(CBasUntPre[FBaseUnit]), FUnit); }

std::string TYNorm::TextUntAt(double Val) const { return FltToStrShrt(Val, FAftPnt, FBaseUnit, FUnit); }

void TYNorm::YNormEach(const float* V, size_t N, int32_t* Out) const
{
    // CNoPixel marks a missing value, whereas YNorm would give it a position on the axis.
    for (size_t i = 0; i < N; ++i) Out[i] = std::isnan(V[i]) ? CNoPixel : YNorm(V[i]);
}

int32_t TYLinNorm::YNormMinMax(double YY, double SclMin, double SclMax) const
{
    return LinNormAt(YY, SclMin, SclMax, FBotLeft, FXorYBer);
}

int32_t TYLinNorm::YNorm(double YY) const { return YNormMinMax(YY, FSclMin, FSclMax); }

void TYLinNorm::YNormEach(const float* V, size_t N, int32_t* Out) const
{
    const double lo = FSclMin, hi = FSclMax;
    if (!(hi > lo)) {
        for (size_t i = 0; i < N; ++i) Out[i] = std::isnan(V[i]) ? CNoPixel : FBotLeft;
        return;
    }
    // YNormMinMax's arithmetic with the range and the height as doubles once. A clamped value
    // lies within the height, far below 2^51, so it rounds by the shift alone. Two points go
    // through each step together; they take the reciprocal of the range unless a pixel lands
    // so near a half that the division could round the other way, where the pair divides.
    const double range = hi - lo, ber = FXorYBer;
    const int32_t bottom = FBotLeft;
    constexpr double CRoundShift = 6755399441055744.0;
    size_t i = 0;
#if defined(__SSE2__)
    // vnear is the largest distance from a whole pixel at which the reciprocal is still trusted to
    // round like the division; its margin below 0.5 grows with the height of the axis.
    const __m128d vlo = _mm_set1_pd(lo), vhi = _mm_set1_pd(hi), vrange = _mm_set1_pd(range),
                  vinv = _mm_set1_pd(1.0 / range), vber = _mm_set1_pd(ber), vshift = _mm_set1_pd(CRoundShift),
                  vnear = _mm_set1_pd(0.5 - (1e-6 + std::fabs(ber) * 1e-12)),
                  vabs = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128i vbottom = _mm_set1_epi32(bottom), vnopix = _mm_set1_epi32(CNoPixel);
    for (; i + 2 <= N; i += 2) {
        // Loads exactly two floats with no demand on alignment, so nothing beyond V + i + 1 is
        // read.
        const __m128d v = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(V + i))));
        const __m128d num = _mm_cmpord_pd(v, v);
        const __m128d d = _mm_sub_pd(_mm_min_pd(_mm_max_pd(v, vlo), vhi), vlo);  // max gives lo for no number
        const __m128d a = _mm_mul_pd(_mm_mul_pd(d, vinv), vber);
        __m128d x = _mm_sub_pd(_mm_add_pd(a, vshift), vshift);
        // a - x is the distance to the rounded pixel. At 120.4999999 it exceeds the limit of about
        // 0.499999, and both points are computed again with the true division.
        if (_mm_movemask_pd(_mm_cmpnle_pd(_mm_and_pd(_mm_sub_pd(a, x), vabs), vnear)) != 0)  // also no number
            x = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(_mm_div_pd(d, vrange), vber), vshift), vshift);
        const __m128i y = _mm_sub_epi32(vbottom, _mm_cvttpd_epi32(x));
        // Each double's mask is 64 bits wide; the shuffle gathers 32-bit lanes 0 and 2 so that the
        // masks line up with the two pixels.
        const __m128i keep = _mm_shuffle_epi32(_mm_castpd_si128(num), 0x08);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + i), _mm_or_si128(_mm_and_si128(y, keep), _mm_andnot_si128(keep, vnopix)));
    }
#endif
    // Takes the odd last point, or all points where SSE2 is not available; its result must match
    // the paired loop.
    for (; i < N; ++i) {
        const double v = V[i];
        Out[i] = std::isnan(v) ? CNoPixel : bottom - static_cast<int32_t>(((std::clamp(v, lo, hi) - lo) / range * ber + CRoundShift) - CRoundShift);
    }
}

double TYLinNorm::InversVal(int32_t YY) const
{
    // The reverse of YNorm without clamping: on 0 to 100 with origin 400 and height 200, row 350
    // gives 25. FXorYBer must not be 0.
    return FSclMin + static_cast<double>(FBotLeft - YY) / FXorYBer * (FSclMax - FSclMin);
}

int32_t TXLinNorm::YNorm(double XX) const
{
    if (!(FSclMax > FSclMin)) return 0;
    return FBotLeft + RoundHalfEven((std::clamp(XX, FSclMin, FSclMax) - FSclMin) / (FSclMax - FSclMin) * FXorYBer);
}

double TXLinNorm::InversVal(int32_t XX) const
{
    return FSclMin + static_cast<double>(XX - FBotLeft) / FXorYBer * (FSclMax - FSclMin);
}

namespace mv_graphnorms_detail {
// Logarithmic grid steps of both log axes; only the y axis moves its first line.
void LogScaleIdx(double logMin, double logMax, int32_t fixed, bool yAxis, TAftPoint& aft, double& diff,
                 double& start, int32_t& cnt)
{
    const double dif = logMax - logMin;
    if (!(dif > 0)) {
        aft = ap0;
        diff = 0;
        cnt = 0;
        return;
    }
    aft = TYNorm::CalcDecimalPoint(dif);
    if (fixed > 0) {
        cnt = fixed;
        diff = dif / (fixed + 1);
        // diff and start are logarithms on these axes, so a fixed count spaces the lines evenly in
        // pixels, not in values.
        start = logMin + diff;
        return;
    }
    diff = TYNorm::CorrectDiff(StepPower(dif / 8), dif);
    if (diff == 0) {
        cnt = 0;
        return;
    }
    // The horizontal axis counts whole decades and leaves start as the caller holds it.
    if (!yAxis) {
        cnt = static_cast<int32_t>(std::trunc(dif));
        return;
    }
    const double q = dif / diff;
    // When the range is a whole number of steps, the line on the upper edge is left out: 4 decades
    // at step 1 give 3, while 4.5 give 5.
    cnt = q == std::trunc(q) ? static_cast<int32_t>(q) - 1 : static_cast<int32_t>(std::trunc(q)) + 1;
    start = std::trunc((logMin + 0.3 * diff) / diff) * diff;
}

// Round(a + b) or the origin when the computation went wrong (NaN, infinity, beyond 32 bits).
int32_t LogPixel(double v, int32_t origin)
{
    if (!std::isfinite(v) || std::abs(v) > 2147483647.0) return origin;
    return RoundHalfEven(v);
}
} // namespace mv_graphnorms_detail

void TXLogNorm::SetScaleIdx() { LogScaleIdx(FLogMin, FLogMax, FFixed, false, FAftPnt, FSclDiff, FSclStart, FSclCnt); }

void TXLogNorm::SetSclMinMax(double Min, double Max, int32_t YBottom, int32_t YBer)
{
    TYNorm::SetSclMinMax(Min, Max, YBottom, YBer);
    // The floor keeps log10 away from zero and negative limits. FSclMin itself keeps its value.
    FLogMin = std::log10(std::clamp(FSclMin, 1e-5, CSclLimit));
    FLogMax = std::log10(std::clamp(FSclMax, 1e-5, CSclLimit));
    // The grid is built from FLogMin and FLogMax, which are known only now, so it has to be
    // computed after the base class has stored the limits.
    SetScaleIdx();
}

int32_t TXLogNorm::YNorm(double XX) const
{
    if (!(FSclMax > FSclMin)) return FBotLeft;
    // From 1 to 10000 with origin 100 and width 400, the value 100 gives 2 / 4 * 400 = 200, so
    // column 300. A logarithm of zero ends at the origin through LogPixel.
    const double v = FBotLeft + (std::log10(std::clamp(XX, FSclMin, FSclMax)) - FLogMin) / (FLogMax - FLogMin) * FXorYBer;
    return LogPixel(v, FBotLeft);
}

double TXLogNorm::InversVal(int32_t XX) const
{
    return std::pow(10.0, FLogMin + static_cast<double>(XX - FBotLeft) / FXorYBer * (FLogMax - FLogMin));
}

// Idx counts in the exponent, so equal steps multiply the value by a constant factor.
double TXLogNorm::ScaleAt(int32_t Idx) const { return std::pow(10.0, FSclStart + Idx * FSclDiff); }

void TYLogNorm::SetScaleIdx() { LogScaleIdx(FLogMin, FLogMax, FFixed, true, FAftPnt, FSclDiff, FSclStart, FSclCnt); }

void TYLogNorm::SetSclMinMax(double Min, double Max, int32_t YBottom, int32_t YBer)
{
    TYNorm::SetSclMinMax(Min, Max, YBottom, YBer);
    FLogMin = std::log10(std::clamp(FSclMin, 1e-10, CSclLimit));
    FLogMax = std::log10(std::clamp(FSclMax, 1e-10, CSclLimit));
    SetScaleIdx();
}

int32_t TYLogNorm::YNorm(double YY) const
{
    if (!(FSclMax > FSclMin)) return FBotLeft;
    // The lower bound here is 1e-10, not FSclMin, so smaller values land below the origin: on 1 to
    // 10000 with origin and height 400, 0.1 gives row 500. The inner max keeps the bounds of
    // std::clamp in order.
    const double d = (std::log10(std::clamp(YY, 1e-10, std::max(FSclMax, 1e-10))) - FLogMin) / (FLogMax - FLogMin) * FXorYBer;
    if (!std::isfinite(d) || std::abs(d) > 2147483647.0) return FBotLeft;
    return FBotLeft - RoundHalfEven(d);
}

double TYLogNorm::ScaleAt(int32_t Idx) const { return std::pow(10.0, FSclStart + Idx * FSclDiff); }

int32_t TYPerUntNorm::YNorm(double YY) const
{
    if (FSclMax <= 0) return FBotLeft;
    // The value is taken as a share of FSclMax; FSclMin plays no part. With shares from 0.8 to
    // 1.2, FSclMax 400 and height 200, 420 is 1.05 and lies 125 rows above the origin.
    const double p = std::clamp(YY / FSclMax, FpUntMin, FpUntMax);
    return FBotLeft - RoundHalfEven((p - FpUntMin) / (FpUntMax - FpUntMin) * FXorYBer);
}

// ---------------------------------------------------------------------------------------------

int32_t TOnePercQuant::CalcQuantIdx(int32_t Idx, int32_t Num) const
{
    // Without any steps the first index is returned. Otherwise the result is zero-based: step 29
    // of 100 over 200 values gives 58 - 1 = 57, and step 0 is held at 0.
    if (QuaLen <= 0) return 0;
    // in integers: step 29 of 100 is 29 % of the values, not 28.999...
    return std::max<int32_t>(0, static_cast<int32_t>(int64_t{Idx} * Num / QuaLen) - 1);
}

std::pair<int32_t, int32_t> GetPageSize(bool Landscape, double Fac)
{
    // About 96 dots per inch. An A4 sheet loses 30 mm of its width and 40 mm of its height in
    // either orientation; portrait with Fac 1 gives 680 x 971.
    constexpr double pxPerMM = 3.78;
    if (Landscape)
        return {static_cast<int32_t>(std::trunc((297 - 30) * pxPerMM * Fac)),
                static_cast<int32_t>(std::trunc((210 - 40) * pxPerMM * Fac))};
    return {static_cast<int32_t>(std::trunc((210 - 30) * pxPerMM * Fac)),
            static_cast<int32_t>(std::trunc((297 - 40) * pxPerMM * Fac))};
}

// Values whose top byte is FF are replaced by clSilver; smaller ones pass unchanged.
TColor CheckSysCol(TColor CheckCol) { return CheckCol >= 0xFF000000u ? clSilver : CheckCol; }

} // namespace mv
