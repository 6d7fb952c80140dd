// Heat map of harmonic active powers: the fundamental and harmonics 2..50 over time, one column
// per record. The sign of a power gives its direction, so the colour scale runs to both sides of
// zero, each side split into a small-value ("noise") and a large-value ("signal") band with
// schemes of their own; the user moves each split by clicking the colour bar.
// Fill order: FDS; the records in time order; CalcPwrSum; FBOPwr; optionally SetNormalize or
// SetPwrDirect; BildToMonitor.
#pragma once

#include "MviGraphMoniHrmHeat.h"

#include <array>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(THrmPwrDirect, uint8_t, hpdNeg, hpdPos);
MV_ENUM(THrmPwrHeat, uint8_t, hphNoice, hphSignal);
using THrmPwrFlt = std::array<float, 2>;  // by THrmPwrDirect

// Per harmonic order 2..50 (index order - 2) the powers of L1, L2, L3 and their sum.
using TActPwrHrm = std::array<std::array<float, 4>, 49>;

struct TActPwrHrmRec {
    int64_t TS = 0;
    uint32_t Status = 0;
    float PwrBO = 0;  // active power of the fundamental in W
    TActPwrHrm Pwr{};
    float& At(int h, int slot) { return Pwr[static_cast<size_t>(h - 2)][static_cast<size_t>(slot)]; }
    float At(int h, int slot) const { return Pwr[static_cast<size_t>(h - 2)][static_cast<size_t>(slot)]; }
};

class TMviGraphHrmPwrHeat : public TMviGraphHrmHeat {
    Q_OBJECT
public:
    explicit TMviGraphHrmPwrHeat(QWidget* AOwner = nullptr);
    ~TMviGraphHrmPwrHeat() override;

    int32_t IndexByTime(int64_t TS) const { return IndexOfTime(FHrmLst, TS); }
    uint8_t GetSelIdx() const { return FSelHrm; }
    void SetExtreme(float NegMax, float PosMax);
    bool CanNormalize() const { return FBOPwr; }
    void SetNormalize(bool Val);
    void SetPwrDirect(bool Val);
    void CalcPwrSum();
    void MouseUpPnt(TSender Sender, const TPoint& Pnt);
    void DataToClip() override;
    // The lines DataToClip puts on the clipboard; none without records.
    std::vector<std::string> DataToClipLines() const;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    // The colour of a power v of a record whose fundamental has the power PwrBO.
    TColor HeatColor(float v, float PwrBO) const;
    float NegMax() const { return FScale[hpdNeg]; }
    float PosMax() const { return FScale[hpdPos]; }

    THrmPwrFlt FScale{-1, 1}, FScaleNrm{-1, 1};
    THrmPwrFlt FSchemePerc{0.2F, 0.2F}, FSchemeLimit{};
    std::array<std::array<TSchemeColor, 2>, 2> FSchemeCol{{{scBlackGray, scGreBluPurp}, {scBlackGray, scLimYelWebRed}}};
    bool FNormBaseOsci = false;
    bool FNormDirect = false;
    bool FBOPwr = false;
    std::vector<std::string> FTblLst;
    TPwrHrmSet FPwrHrmSet{};
    std::vector<TActPwrHrmRec> FHrmLst;

private:
    void PaintColourBar(TMvCanvas& Can, QSize Sz, int Fz);
    void PaintCellLegend(TMvCanvas& Can, bool Print, QSize Sz);
};

} // namespace mv
