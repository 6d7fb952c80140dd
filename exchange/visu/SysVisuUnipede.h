// UNIPEDE dip table: voltage dips sorted into classes of residual voltage (rows, percent of the
// declared voltage UC) and duration (columns), swells into one extra row, the rest counted
// apart; one matrix for the present evaluation and a running sum over several. The report class
// writes a matrix as tab-separated lines for a table display.
#pragma once

#include "MvStrLists.h"
#include "SysFktsTypes.h"
#include "SysVisuUtils.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Setting names of the residual-voltage thresholds, the duration bounds and the significance threshold.
inline constexpr std::array<std::string_view, 3> CUniPedeInf = {"UPDepth", "UPDura", "UPSigni"};

class TUnipedeCalc {
public:
    // Duration class d holds durations below bound d (ms) and at or above the bound before it.
    void SetDura(const TUInt32Array& A) { FUPDura = A; }
    // Residual-voltage class k holds values below threshold k (% of UC), at or above the one before.
    void SetDepth(const TUInt32Array& A) { FUPDepth = A; }
    // Sizes both matrices and swell rows to the classes; existing cells keep their counts.
    void SetUniPedeMatrix();
    // Clears the present evaluation; the running sums stay.
    void ResetUnipedeMatrix();
    // Adds the present evaluation to the running sums.
    void SumUnipede();

    uint32_t GetDura(int32_t Idx) const;
    uint32_t GetDepth(int32_t Idx) const;
    // The last duration bound; 0 without duration classes.
    uint32_t GetMilliSecs() const;

    bool CalcDipDepth(double evVal, double evUC, int32_t& Val) const;
    bool CalcDipDura(int64_t evDura, int32_t& Val) const;
    // One event: OV for a swell, evVal its extreme value in the unit of UC, Dura in ms.
    void CalcUniPede(bool OV, double evVal, double UC, int64_t Dura);

    void SetSigniThresh(uint16_t v) { FSigniThresh = v; }
    int32_t BelowSign() const { return FBelowSign; }
    int32_t OutOfRange() const { return FOutOfRange; }
    const TUInt32Array& UPDura() const { return FUPDura; }
    const TUInt32Array& UPDepth() const { return FUPDepth; }
    const TUInt32Array& UPOverVolt() const { return FUPOverVolt; }
    const TUInt32Array& UPSumOverVolt() const { return FUPSumOverVolt; }
    const TUInt32Matrix& UPDepthDura() const { return FUPDepthDura; }
    const TUInt32Matrix& UPSumDepthDura() const { return FUPSumDepthDura; }
    uint32_t Dura(int32_t Idx) const { return GetDura(Idx); }
    uint32_t Depth(int32_t Idx) const { return GetDepth(Idx); }
    uint32_t msRange() const { return GetMilliSecs(); }

protected:
    TUInt32Array FUPDura;
    TUInt32Array FUPDepth;
    uint16_t FSigniThresh = 0;
    int32_t FBelowSign = 0;
    int32_t FOutOfRange = 0;
    TUInt32Array FUPOverVolt, FUPSumOverVolt;
    TUInt32Matrix FUPDepthDura, FUPSumDepthDura;
};

class TUnipedeReport : public TUnipedeCalc {
public:
    // Appends the table to Lst: header, swell line (its object the style's first colour), one
    // line per residual-voltage class from the highest down, sum line. UC NaN when not known.
    // Cells that UP or OV lack count as 0.
    void OutputDips(TObjStrList& Lst, const std::string& Cap, const TUInt32Matrix& UP, const TUInt32Array& OV,
                    double UC) const;
};

} // namespace mv
