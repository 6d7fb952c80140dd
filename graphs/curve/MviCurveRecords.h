// The small value records of the curve graph: the scale and the full norm of one curve (with
// the norm's twelve-field setting text), running extremes, value ranges, the running average
// with the half-period RMS accumulator, the visible part of a spectrum, polar values, the line
// style table and the six-point text of the ITIC limits. Plain values, no Qt.
#pragma once

#include "MvColorsFonts.h"
#include "MvNovaStructEnums.h"
#include "MviGraphCurveFFT.h"
#include "MviGraphNorms.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

MV_ENUM(TCrvStyle, uint8_t, stPoint, stLinDir, stLinEck, stPoly);
MV_ENUM(TLineStyle, uint8_t, wiSolOne, wiSolTwo, wiSolThree, wiDashOne, wiDashTwo, wiDotOne, wiDotTwo,
        wiDashDotOne, wiDashDotDotOne);
using TYAxiSclSet = TSet<TYAxiScl>;

// Pen styles in the canvas's numbering (solid, dash, dot, dash-dot, dash-dot-dot).
struct TLnStylRec {
    int32_t Wid = 1;
    uint8_t Sty = 0;
};
inline constexpr std::array<TLnStylRec, EnumCount<TLineStyle>> CLineStyle = {
    {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {1, 4}}};

inline constexpr float CMaxSingle = 3.40282347e38f;

struct TValIdxMin {
    float VVV = 0;
    int32_t Idx = 0;
    void Init() { Idx = 0, VVV = CMaxSingle; }
    void NewValue(int32_t II, float VV)
    {
        if (VVV > VV) VVV = VV, Idx = II;
    }
};
struct TValIdxMax {
    float VVV = 0;
    int32_t Idx = 0;
    void Init() { Idx = 0, VVV = -CMaxSingle; }
    void NewValue(int32_t II, float VV)
    {
        if (VV > VVV) VVV = VV, Idx = II;
    }
};
struct TExtremeRec {
    TValIdxMin MinVV;
    TValIdxMax MaxVV;
};

struct TMinMaxRec {
    float MinVV = 0, MaxVV = 0;
    TBaseUnit BasUnt = ba_;
    bool ValInside(float Val) const { return MinVV <= Val && Val <= MaxVV; }
};

struct TScaleRec {
    bool Show = true;
    bool AutoScl = true;
    TYAxiScl YScl = scLin;
    TYAxiSclSet YSclSet{scLin, scLog};
    std::string Unt = "-";
    TMvValGrp ValGrp = valunknown;
    uint8_t HrmNum = 0;
    TAftPoint AftPnt = ap2;
    TMinMaxRec MinMax{0, 100, ba_};
    float LevMin = 0, LevMax = 0, Rated = 0;

    std::string GetCmpUnt() const;
    std::string GetSclStr() const;
    std::string GetRecCSclStr() const;
    std::string GetSclLevStr() const;
    std::string GetValGrpNam() const;
    std::string ValAsStr(double Val) const;
    // Related to the declared line-to-line voltage UC for the voltage groups.
    std::string ValAsStr(double Val, double UC, TBaseUnit BasUnt) const;
    std::string AutoValAsStr(double Val) const;
    TVoltCurr GetVoltCurr() const { return ValGrp == valil ? vcCurr : vcVolt; }
};

struct TNormRec {
    TScaleRec Scale;
    int32_t ColNum = 0;
    TColor ColSpc = clBlack;
    TCrvStyle CrvSty = stLinDir;
    TLineStyle LinSty = wiSolOne;
    TGridPhase Phase = phNone;
    std::string Stat, SymSQL, SymSyno;

    TColor GetColor() const;
    std::string GetSymUnt() const;
    std::string GetStaSymUntGrp() const;
    std::string GetSymScl(bool ShowStat) const;
    TGridPhase GetPhase() const;
    bool IsUNE() const { return Scale.ValGrp == valule && Phase == phN; }
    bool IsI0() const { return Scale.ValGrp == valil && Phase == phN; }
    bool IsMagniPhase() const;
    std::string ToString() const;
    void FromString(std::string_view Val, const TNormRec& Def);
};
inline const TNormRec CNormDef{};

struct TSymUntGrp {
    std::string Short, Unt;
    TGridPhase Phase = phNone;
    TMvValGrp ValGrp = valunknown;
};

// Running 5-sample average that finds zero crossings, and the RMS over the last two half periods.
struct TAvgArr {
    std::array<double, 5> VVV{};
    bool First = false;
    int32_t AvgLen = 0, RMS2Num = 0, Pre2Num = 0, Idx = 0;
    double RMS2Sum = 0, Pre2Sum = 0, AvgVal = 0, AvgVgl = 0;

    void Init() { AvgLen = 5, First = true; }
    void SetNxtVal(double ss);
    bool SignChange();
    int32_t BackIdx() const { return AvgLen / 2 + 1; }
    void HPRMSInit() { RMS2Num = 0, RMS2Sum = 0; }
    void SetRMSVal(double Val) { RMS2Sum += Val * Val, ++RMS2Num; }
    float RMSCalc();
};

struct TFFTSclRec {
    int32_t MaxPerc = 10, Multiplier = 1, IdxFirst = 0, IdxLast = 0;
    bool ShowMagni = true, OnlyHarms = true;
    void ResetIndex(int32_t N) { IdxFirst = 0, IdxLast = N / 2; }
};

struct TPolar {
    double Magni = 0, Angle = 0;
};

struct TITICLimits {
    std::array<TPoint, 6> pp{};
    std::string AsString() const;
};
inline constexpr TITICLimits CITICLow{{{{20, 0}, {20, 70}, {500, 70}, {500, 80}, {10000, 80}, {10000, 90}}}};
inline constexpr TITICLimits CITICUpp{{{{1, 200}, {10, 140}, {100, 140}, {100, 120}, {500, 120}, {500, 110}}}};
// The default limit texts handed to TPointChara::PntFromStr.
std::string CDefITICLow();
std::string CDefITICUpp();

} // namespace mv
