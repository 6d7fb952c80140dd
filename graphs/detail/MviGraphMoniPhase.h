// The four-phase level graph: one measured level (voltage, current, frequency ...) of up to four
// conductors over a time range, one band per conductor, as curves with night shading, weekend
// marks, trend lines and flag marks, or as quantiles, class frequencies or a heat map.
// Fill order: SetTime, AddVals for every record, CalcuExtreme, then SetDispMode or BildToMonitor.
#pragma once

#include "MviGraphMSCDN.h"
#include "MviGraphMoni.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// [false] falling, [true] rising
inline constexpr std::array<std::string_view, 2> CTrendDirection = {"fallend", "steigend"};

struct T4PhaseRec {
    int64_t TS = 0;
    uint32_t Status = 0;  // non-zero: a flagged value
    int32_t xxx = 0;      // x pixel, written by the curve view
    T4PhaseVals VV{};     // L1, L2, L3, N
};

using T4PhaseSymUnt = std::array<TSymUnit, 4>;  // L1, L2, L3, N

class TMviGraphPhase : public TMviGraphDetail {
    Q_OBJECT
public:
    explicit TMviGraphPhase(QWidget* AOwner = nullptr);
    ~TMviGraphPhase() override;

    void SetTime(bool Frq, TDateTime DT1, TDateTime DT2, TGridPhaseSet PhaseSet, float Nomi, float MinThresh,
                 float MaxThresh);
    void AddVals(const T4PhaseRec& VV);
    void CalcuExtreme();
    int32_t LstCount() const { return static_cast<int32_t>(FPhaseLst.size()); }
    void SetDispMode(TDisplayMode Mode) override;
    void CopyData() override;
    // The lines CopyData puts on the clipboard.
    std::vector<std::string> CopyDataLines() const;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;

    static size_t PhI(TGridPhase ph) { return static_cast<size_t>(ph - phL1); }
    // Start and end value of each band's trend line, and its direction text, of the last curve view.
    struct TTrendInfo {
        double aa1 = 0, aa2 = 0;
        std::string Dir;
    };
    const std::array<TTrendInfo, 4>& Trends() const { return FTrends; }

    bool FFreq = false;
    double FNomin = 0;
    double FMinScl = 0, FMaxScl = 0;
    double FMinThresh = 0, FMaxThresh = 0;
    TGridPhaseSet FPhaseSet;
    T4PhaseSymUnt FPhaseSymUnt;
    std::vector<T4PhaseRec> FPhaseLst;
    T4PhaseVals FAvgVal{}, FStdDev{};
    std::array<TOnePercQuant, 4> FQuant{};
    std::array<TFrequency, 4> FFrequency{};

private:
    void PaintCurves(TMvCanvas& Can, const QRect& P, QSize Sz, int fs);
    void PaintButtons(TMvCanvas& Can, const QRect& RR);
    void PaintFrequencies(TMvCanvas& Can, const QRect& P);
    void PaintQuantiles(TMvCanvas& Can, const QRect& P);
    void PaintHeatMap(TMvCanvas& Can, const QRect& P, QSize Sz, int fs);
    int32_t PhaseCount() const;
    std::array<TTrendInfo, 4> FTrends{};
};

} // namespace mv
