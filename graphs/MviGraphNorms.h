// Axis norms of the graphs: time stamps and values to pixels and back, the grid lines and the
// label texts of a time axis (TTimeNorm) and of linear, logarithmic and per-unit value axes (the
// TYNorm family); the two statistics records the graphs keep, the A4 picture size and the system
// colour check. Plain C++: the graphs set a norm's range and pixel extent before each drawing and
// ask it for everything else. Round is to the nearest integer with halves to the even neighbour.
#pragma once

#include "MvColorsFonts.h"
#include "MvDateTime.h"
#include "MvNovaStructEnums.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace mv {

// Nearest integer, halves to the even neighbour.
int32_t RoundHalfEven(double v);
int64_t RoundHalfEven64(double v);

MV_ENUM(TTimeGrid, uint8_t,
    gr1ms, gr5ms, gr10ms, gr20ms, gr50ms, gr100ms, gr200ms, gr500ms, gr1Sec, gr2Sec, gr5Sec, gr10Sec,
    gr30Sec, gr1Min, gr2Min, gr5Min, gr10Min, gr30Min, gr1Hour, gr6Hour, gr12Hour, gr24Hour, gr48Hour,
    gr7day, gr20day);

struct TtmGrid {
    uint64_t Fac;         // step in nanoseconds
    const char* Frm;      // label format
    int32_t NK;           // decimals of seconds for the descendants' own labels
};

extern const std::array<TtmGrid, EnumCount<TTimeGrid>> CTimeGrid;

class TTimeNorm {
public:
    virtual ~TTimeNorm() = default;

    void SetSclMinMax(int64_t TSMin, int64_t TSMax, int32_t XLeft, int32_t XBer);
    virtual void SetScaleIdx();

    int32_t TmNorm(int64_t XX) const;
    // TmNorm of each of N stamps into Out.
    void TmNormEach(const int64_t* XX, size_t N, int32_t* Out) const;
    int64_t InversVal(int32_t XX) const;
    bool InScale(int64_t Val) const { return FTS_SclMin <= Val && Val <= FTS_SclMax; }
    int64_t ScaleTmAt(int32_t Idx) const;
    std::string TextAt(int64_t Val) const;
    int32_t DayNumber(int64_t& TS) const;
    bool NextDay(int64_t& TS) const;

    std::string TDDifAsStr(int64_t TS1, int64_t TS2) const;
    std::string TDDifAsMicSecStr(int64_t TS1, int64_t TS2) const;
    std::string TDDifAsmsSecStr(int64_t TS1, int64_t TS2) const;
    std::string TSasWeekDayStr(int64_t Tim) const;
    std::string TSasMilliSecStr(int64_t Tim) const;
    std::string TSasMicroSecStr(int64_t Tim) const;
    std::string TSasTimeStr(int64_t Tim, bool CompleteDT);

    // properties
    std::string Duration() const;
    void SetTimeForm(const std::string& v) { FTimeForm = v; }
    const std::string& TimeForm() const { return FTimeForm; }
    void SetTimeFix(bool v) { FTimeFix = v; }
    int32_t SclCnt() const { return FSclCount; }
    // A norm never scaled has no grid yet: whole seconds.
    bool ShowSS() const { return FScaled && FTimeGrid <= gr2Sec; }
    int64_t TimeRange() const { return FTS_SclMax - FTS_SclMin; }
    uint32_t SecsBetween() const { return static_cast<uint32_t>(TimeRange() / 1000000000); }
    void SetTrigger(int64_t v) { FTS_Trigger = v; }
    int64_t SclMin() const { return FTS_SclMin; }
    int64_t SclMax() const { return FTS_SclMax; }
    TTimeGrid TimeGrid() const { return FTimeGrid; }
    int64_t SclStart() const { return FTS_SclStart; }
    uint8_t ShiftNum() const { return FShiftNum; }

    bool FRecTyp = false;
    bool FTrgPnt = false;

protected:
    int64_t FTS_SclMin = 0, FTS_SclMax = 0, FTS_SclStart = 0, FTS_Trigger = 0, FTS_Diff = 0;
    TDateTime FDT_SclStart = 0;
    uint16_t FDays = 0;
    int32_t FXBer = 0, FXLeft = 0;
    TTimeGrid FTimeGrid = gr1ms;
    int32_t FSclCount = 0;
    uint8_t FShiftNum = 0;
    bool FTimeFix = false;
    bool FScaled = false;
    std::string FTimeForm;
};

// Time stamps of the graphs taken as UTC date-times and back.
TDateTime GraphTSToDateTime(int64_t ts);
int64_t GraphDateTimeToTS(TDateTime dt);

MV_ENUM(TYAxiScl, uint8_t, scLin, scFFT, scPUnt, scLog, scBin);

// The pixel YNormEach gives a value that is no number (a missing value): no row at all, so that
// a curve breaks there instead of drawing to a row of the axis.
inline constexpr int32_t CNoPixel = std::numeric_limits<int32_t>::min();

class TYNorm {
public:
    TYNorm() = default;
    virtual ~TYNorm() = default;

    virtual void SetScaleIdx();
    virtual int32_t YNorm(double YY) const = 0;
    virtual double InversVal(int32_t YY) const = 0;
    virtual double ScaleAt(int32_t Idx) const = 0;
    // YNorm of each of N values into Out; a value that is no number gives CNoPixel.
    virtual void YNormEach(const float* V, size_t N, int32_t* Out) const;
    virtual void SetSclMinMax(double Min, double Max, int32_t YBottom, int32_t YBer);

    void SetFixed(int32_t Val);
    void SetBaseUnit(TBaseUnit Val);
    TBaseUnit BasicUnit() const { return FBaseUnit; }
    void CalcAutoBaseUnit();
    std::string CompleteUnit() const;
    std::string TextUntAt(double Val) const;
    bool InScale(double Val) const { return FSclMin <= Val && Val <= FSclMax; }
    bool NullLine() const { return FSclMin < 0 && 0 < FSclMax; }
    static TAftPoint CalcDecimalPoint(double Dif);
    static double CorrectDiff(double Diff, double Range);

    TAftPoint AftPnt() const { return FAftPnt; }
    void SetAftPnt(TAftPoint v) { FAftPnt = v; }
    void SetpUntMin(double v) { FpUntMin = v; }
    void SetpUntMax(double v) { FpUntMax = v; }
    double SclMin() const { return FSclMin; }
    double SclMax() const { return FSclMax; }
    double SclDiff() const { return FSclDiff; }
    double SclStart() const { return FSclStart; }
    int32_t SclCnt() const { return FSclCnt; }

    std::string FUnit;

protected:
    TBaseUnit FBaseUnit = ba_;
    double FpUntMin = 0, FpUntMax = 1.5;
    double FSclMin = 0, FSclMax = 0, FSclDiff = 0, FSclStart = 0;
    TAftPoint FAftPnt = ap2;
    int32_t FBotLeft = 0, FXorYBer = 0, FSclCnt = 0, FFixed = 0;
};

class TYLinNorm : public TYNorm {
public:
    int32_t YNorm(double YY) const override;
    double InversVal(int32_t YY) const override;
    double ScaleAt(int32_t Idx) const override { return FSclStart + Idx * FSclDiff; }
    int32_t YNormMinMax(double YY, double SclMin, double SclMax) const;
    // YNorm of each of N values into Out, a value that is no number giving CNoPixel: one pass
    // the processor can overlap, for curves of many points.
    void YNormEach(const float* V, size_t N, int32_t* Out) const override;
};

class TXLinNorm : public TYLinNorm {
public:
    int32_t YNorm(double XX) const override;
    void YNormEach(const float* V, size_t N, int32_t* Out) const override { TYNorm::YNormEach(V, N, Out); }
    double InversVal(int32_t XX) const override;
};

class TXLogNorm : public TYNorm {
public:
    void SetScaleIdx() override;
    int32_t YNorm(double XX) const override;
    double InversVal(int32_t XX) const override;
    double ScaleAt(int32_t Idx) const override;
    void SetSclMinMax(double Min, double Max, int32_t YBottom, int32_t YBer) override;
    double LogMin() const { return FLogMin; }
    double LogMax() const { return FLogMax; }

protected:
    double FLogMin = 0, FLogMax = 0;
};

class TYLogNorm : public TYNorm {
public:
    void SetScaleIdx() override;
    int32_t YNorm(double YY) const override;
    double InversVal(int32_t) const override { return 0; }
    double ScaleAt(int32_t Idx) const override;
    void SetSclMinMax(double Min, double Max, int32_t YBottom, int32_t YBer) override;

protected:
    double FLogMin = 0, FLogMax = 0;
};

class TYPerUntNorm : public TYNorm {
public:
    int32_t YNorm(double YY) const override;
    double InversVal(int32_t) const override { return 0; }
    double ScaleAt(int32_t) const override { return 0; }
};

// --- statistics records kept by the graphs ---

using TQuantRec = std::array<float, 201>;
struct TOnePercQuant {
    std::string Sym, Unt;
    TColor Col = clBlack;
    int32_t QuaLen = 0;  // highest step in use, at most 200
    TQuantRec QuaRec{};
    // Index, in a sorted array of Num values, of the value for step Idx.
    int32_t CalcQuantIdx(int32_t Idx, int32_t Num) const;
};

using TFrequRec = std::array<int32_t, 100>;
struct TFrequency {
    std::string Sym, Unt;
    TColor Col = clBlack;
    float SclMin = 0, SclMax = 0;
    int32_t MaxNum = 0;
    int32_t FrqLen = 0;  // classes in use, at most 100
    TFrequRec FrqRec{};
};

// Usable A4 area in pixels (3.78 pixels a millimetre, 30 mm and 40 mm margins) scaled by Fac.
std::pair<int32_t, int32_t> GetPageSize(bool Landscape, double Fac);
// A system colour becomes silver, any other colour stays.
TColor CheckSysCol(TColor CheckCol);

} // namespace mv
