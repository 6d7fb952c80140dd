// Heat maps of harmonics over time: time from left to right, orders (or frequency bands) from
// bottom to top, each cell coloured by the value of that order in that record. The base keeps the
// time norm, the zoom by mouse rectangle and the day grid; TMviGraphHrmUIHeat shows voltage or
// current harmonics (or interharmonics) in the lower half and the 2-9 kHz bands in the upper half,
// with a two-part colour scale whose split the user moves by clicking the colour bar.
// Fill order: FDS; the records in time order; CalcMaxValue; optionally SetDispTyp, SetInterHarm,
// SetNormalize; BildToMonitor.
#pragma once

#include "MviClassRecords.h"
#include "MviGraphControl.h"
#include "MvSettingRecs.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace mv {

MV_ENUM(THarmHeatTyp, uint8_t, shHarmonics, shInterHarm, shFrqBand);

class TMviGraphHrmHeat : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphHrmHeat(QWidget* AOwner = nullptr);
    ~TMviGraphHrmHeat() override;

    void MouseUpRect(TSender Sender, const TRect& Zoom);
    void MouseReset(TSender Sender, const TPoint& Pnt);
    // Day lines (dotted at the weekend) and day labels below tt.
    void VerticalGrid(TMvCanvas& Can, int32_t Fz, const QRect& tt);
    const std::vector<std::pair<std::string, TColor>>& LegendLst() const { return FLegendLst; }
    // Index of the record with that time in a list in time order, or where it would be inserted.
    template <class R>
    static int32_t IndexOfTime(const std::vector<R>& Lst, int64_t TS)
    {
        const auto it = std::lower_bound(Lst.begin(), Lst.end(), TS, [](const R& r, int64_t t) { return r.TS < t; });
        return static_cast<int32_t>(it - Lst.begin());
    }
    const std::string& LegendTitle() const { return FLegendTitle; }

    TLogNotify FOnInfoEvent;
    std::string FUnt;
    TTimeNorm FTmNorm;
    TTSPoint FZoomDT;  // (0, 0): no zoom
    QRect FRRLeg, FRRHrm, FRRFB;
    int64_t FSelTS = 0;
    THarmonic FSelHrm = 0;
    int32_t FLegColNum = 100;
    TDevSetup FDS;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    static QRect HeatEdges(int l, int t, int r, int b);
    // Labels and ticks of a map R, orders (or bands) a..b from bottom to top.
    void PaintRowScale(TMvCanvas& Can, const QRect& RR, const QRect& R, int a, int b, const std::string& Caption,
                       THarmHeatTyp Kind, QSize Sz, int Fz);
    // The axis over the zoom range or from the first to the last time; false without times.
    bool SetTimeAxis(int64_t First, int64_t Last, const QRect& P);
    bool InZoom(int64_t TS) const;
    // FSelTS moved into the axis when it lies outside.
    void KeepSelInAxis();
    void DrawTitle(TMvCanvas& Can, const QRect& RR, QSize Sz, int Fz);
    // GraphBasics, the outline of RR, the font size Fz, the extent Sz of "#" and the plot area P;
    // Big when P is large enough for the maps.
    struct THeatFrame {
        int Fz = 0;
        QSize Sz;
        QRect P;
        bool Big = false;
    };
    bool BeginHeatFrame(TMvCanvas& Can, const QRect& RR, bool Print, THeatFrame& F);
    // The colour bar's area above the plot area.
    static QRect LegendArea(const QRect& P, QSize Sz);
    // FLegendLst under FLegendTitle as the base's colour legend, its top right corner at TopRight.
    void ShowCellLegend(TMvCanvas& Can, bool Print, QPoint TopRight);

    std::vector<std::pair<std::string, TColor>> FLegendLst;
    std::string FLegendTitle;
};

struct THrmHeatRec {
    int64_t TS = 0;
    uint32_t Status = 0;
    int32_t xxx = 0;  // x pixel, written by the drawing
    THrm Hrm{};       // orders 0..50; order 1 in V or A, voltage orders 2..50 in % of order 1
    TIHrm IHrm{};     // interharmonics 0..49
    TFrqBand FB{};    // bands 1..35 at index 0..34
};

class TMviGraphHrmUIHeat : public TMviGraphHrmHeat {
    Q_OBJECT
public:
    explicit TMviGraphHrmUIHeat(QWidget* AOwner = nullptr);
    ~TMviGraphHrmUIHeat() override;

    int32_t IndexByTime(int64_t TS) const;
    uint8_t GetSelIdx() const { return FHarmHeatTyp != shHarmonics ? FSelFB : FSelHrm; }
    void SetMaxVal(float Val);
    bool CanNormalize() const { return FVoltCurr == vcVolt && !FInterHarm && FHrmSet.Contains(1); }
    void SetNormalize(bool Val);
    void SetDispTyp(TVoltCurr Val);
    void SetInterHarm(bool Val);
    void CalcMaxValue(const TByteSet& HrmSet, const TByteSet& IHrmSet, const TByteSet& FBSet);
    void MouseUpPnt(TSender Sender, const TPoint& Pnt);
    void DataToClip() override;
    // The lines DataToClip puts on the clipboard.
    std::vector<std::string> DataToClipLines() const;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    TColor HeatColor(float v, float M) const;

    THarmonic FHrm1 = 2, FHrm2 = 40;
    TByteSet FHrmSet, FIHrmSet, FFBSet;
    TVoltCurr FVoltCurr = vcVolt;
    std::array<std::string, 2> FVoltCurrUnt{"V", "A"};
    std::array<TSchemeColor, 2> FSchemeCol{scBlackGray, scLimYelWebRed};
    bool FInterHarm = false;
    bool FNormLimit = false;
    float FScaleMax = 0;
    float FSchemeLimit = 0;
    float FSchemePerc = 0.2F;
    THarmHeatTyp FHarmHeatTyp = shHarmonics;
    TFB_1_35 FSelFB = 1;
    bool FBO = false;
    TGrid3PhsArray FBaseOszi{};
    std::vector<THrmHeatRec> FHrmLst;

private:
    // The value of order h that the harmonic rows colour, and the scale top M it is taken against.
    float HrmValue(const THrmHeatRec& r, int h, float& M) const;
    float BandValue(const THrmHeatRec& r, int b, float& M) const;
    void PaintRows(TMvCanvas& Can);
    void PaintColourBar(TMvCanvas& Can, QSize Sz, int Fz);
    void PaintCellLegend(TMvCanvas& Can, bool Print, QSize Sz);
};

} // namespace mv
