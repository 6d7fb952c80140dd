// The ITIC tolerance curves of the voltage-event diagrams: the lower curve (dips) and the upper
// curve (swells) as points of duration in ms and voltage in % of the declared voltage, set point
// by point, by count or as text, and drawn over a logarithmic duration axis (1 ms .. 100 s) and a
// linear voltage axis (0 .. 210 %) with the band of +-6 % around the declared voltage. The UNIPEDE
// diagram derives from it and reuses its axes, grids and curve painter.
#pragma once

#include "MvSettingRecs.h"
#include "MviGraphControl.h"

#include <string>

namespace mv {

// Edges of a plot area; right and bottom are outside, as in a canvas rectangle.
struct TITICPlot {
    int32_t L = 0, T = 0, R = 0, B = 0;
    bool Valid() const { return R > L && B > T; }
};

class TMviGraphITICSetup : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphITICSetup(QWidget* AOwner = nullptr);
    ~TMviGraphITICSetup() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;

    void SetLowNum(int32_t Val);
    void SetUppNum(int32_t Val);
    int32_t GetLowNum() const { return int32_t(FLowThresh.pp.size()); }
    int32_t GetUppNum() const { return int32_t(FUppThresh.pp.size()); }
    // A point outside the curve is not written and reads as (0, 0).
    void SetLowVal(int32_t Idx, TPoint Pt);
    void SetUppVal(int32_t Idx, TPoint Pt);
    TPoint GetLowVal(int32_t Idx) const;
    TPoint GetUppVal(int32_t Idx) const;
    void SetLowStr(const std::string& Txt);
    void SetUppStr(const std::string& Txt);
    // Reading a curve's text makes its X values non-decreasing.
    std::string GetLowStr();
    std::string GetUppStr();
    std::string GetITICStr();
    std::string GetDefaultITIC() { return GetITICStr(); }
    void SetDefaultITIC();

    const std::string& Key() const { return FKey; }
    void SetKey(const std::string& v) { FKey = v; }
    void SetYTitle(const std::string& v) { FYTitle = v; }
    const TPointChara& LowThresh() const { return FLowThresh; }
    const TPointChara& UppThresh() const { return FUppThresh; }

protected:
    int32_t XOf(double Ms) const { return FXXLogNrm.YNorm(Ms); }
    int32_t YOf(double Frac) const { return FYYLinNrm.YNorm(Frac); }
    void DepthGrid(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy);
    void DurationGrid(TMvCanvas& Can, const TITICPlot& P);
    // ShowDesign 0 no labels, 1 the point numbers, 2 numbers with their values.
    void DrawThreshold(TMvCanvas& Can, const TPointChara& Pnts, int32_t RightMargin, int32_t TextOff, bool IsITIC,
                       int32_t ShowDesign);
    static void FramePlot(TMvCanvas& Can, const TITICPlot& P);

    TYLinNorm FYYLinNrm;  // voltage as a fraction of the declared voltage
    TXLogNorm FXXLogNrm;  // duration in ms
    float F100p = 2.1f;
    std::string FYTitle = "RMS/UC [%]";
    std::string FKey = "ITIC";
    TPointChara FUppThresh, FLowThresh;
};

} // namespace mv
