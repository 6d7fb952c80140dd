// 95 % harmonics: the harmonic content of a measurement against limits, for voltage or current as
// harmonics (orders 0..50), interharmonics (0.5..49.5) or frequency bands (1..35). Per order a
// limit bar and, per phase with data, a bar up to the 95 % value topped by one up to the maximum.
// Fill order: SetDefDisp; fundamentals and values (and limits); then SetHarmVolt, SetHarmCurr or
// SetNormalization, which compute and draw.
#pragma once

#include "MviClassRecords.h"
#include "MviGraphControl.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// Each value joins a quantity (voltage or current) with a kind of spectrum. The sets below answer
// either question by membership, so a new value has to be entered in the sets that fit it.
MV_ENUM(TDefDisp95p, uint8_t, p95UHrm, p95UIHrm, p95UFB, p95IHrm, p95IIHrm, p95IFB);
using TDefDisp95pSet = TSet<TDefDisp95p>;
// This set and CDefDispCurrHrm share no value and together cover the whole enum. VoltDisp relies
// on that: not in this set means current.
inline constexpr TDefDisp95pSet CDefDispVoltHrm = {p95UHrm, p95UIHrm, p95UFB};
inline constexpr TDefDisp95pSet CDefDispCurrHrm = {p95IHrm, p95IIHrm, p95IFB};
inline constexpr TDefDisp95pSet CDefDispInterHrm = {p95UIHrm, p95IIHrm};
inline constexpr TDefDisp95pSet CDefDispFrqBand = {p95UFB, p95IFB};
inline constexpr TDefDisp95pSet CDefDispNormal = {p95UHrm, p95UFB};

using T4PhaseHrms = std::array<THrm, 4>;
using TAllHrmStr = std::array<std::string, 51>;
using TAllHrmRect = std::array<QRect, 51>;

// What the setters take in (FHrmMax, FHrm95p, FHrm50p, FLimit, FBaseOszi) is stored apart from the
// values offered through VVMax and VV95p.
class TMviGraph95p : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraph95p(QWidget* AOwner = nullptr);

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void DataToClip() override;
    // The table DataToClip puts on the clipboard, CR LF after every line.
    std::string DataToClipText() const;

    void SetDefDisp(TDefDisp95p Disp);
    void SetHarmTxt(int32_t Order, const std::string& Txt);
    void SetHrmLimit(const std::string& Design, const THrm& Limits);
    void SetFBLimit(const std::array<float, 35>& Limits);
    void SetHrmVal100p(TGridPhase Ph, int32_t Order, float Val);
    void SetHrmVal95p(TGridPhase Ph, int32_t Order, float Val);
    void SetHrmVal50p(TGridPhase Ph, int32_t Order, float Val);
    void SetBaseOszi(TGridPhase Ph, float Val);
    void SetHarmVolt(THrmVoltDisp Disp);
    void SetHarmCurr(THrmCurrDisp Disp);
    void SetNormalization(bool Norm);
    // With a reference of 230, 4 % gives 230 / 100 * 4 = 9.2; ValToPerc is the way back.
    static float PercToVal(float px, float p100) { return p100 / 100 * px; }
    // A zero reference, such as a fundamental never set, gives 0 instead of a division by zero.
    static float ValToPerc(float vx, float p100) { return p100 == 0 ? 0.0F : vx * 100 / p100; }
    void HrmCalculate();
    void MouseUpPnt(TSender Sender, const TPoint& Pnt);

    // read access for the owner and tests
    TDefDisp95p DefDisp() const { return FDefDisp; }
    int32_t HrmActIdx() const { return FHrmActIdx; }
    int32_t HrmStartIdx() const { return FHrmStartIdx; }
    int32_t HrmStopIdx() const { return FHrmStopIdx; }
    float MaxScale() const { return FMaxScale; }
    float LimitMax() const { return FLimitMax; }
    // Order is not checked here or in the other accessors that take one: pass 0..50, and for VVMax
    // and VV95p a phase from phL1 to phN.
    float Limit(int32_t Order) const { return FLimit[static_cast<size_t>(Order)]; }
    const std::string& LimitDesign() const { return FLimitDesign; }
    const std::string& HrmTxt(int32_t Order) const { return FHrmTxt[static_cast<size_t>(Order)]; }
    const QRect& HrmRect(int32_t Order) const { return FHrmRect[static_cast<size_t>(Order)]; }
    bool Normalize() const { return FNormalize; }
    float BaseOsziAvg() const { return FBaseOsziAvg; }
    float VVMax(TGridPhase Ph, int32_t Order) const { return FVVMax[PhIdx(Ph)][static_cast<size_t>(Order)]; }
    float VV95p(TGridPhase Ph, int32_t Order) const { return FVV95p[PhIdx(Ph)][static_cast<size_t>(Order)]; }
    const std::string& AxisUnit() const { return FYYNorm.FUnit; }
    // A reference to the member itself, so it must not outlive the graph and shows later changes
    // of the list.
    const std::vector<std::pair<QString, TColor>>& LegendLst() const { return FLegendLst; }

    TDevSetup FDS;
    bool FShowDetails = false;

private:
    // Maps phL1 to row 0 of the four-row arrays. A phase before phL1 would wrap to a huge index in
    // the cast, so phases from outside have to pass ValidPhase first.
    static size_t PhIdx(TGridPhase Ph) { return static_cast<size_t>(Ph - phL1); }
    static bool ValidPhase(TGridPhase Ph) { return Ph >= phL1 && Ph <= phN; }
    // The bounds match the 51 entries of TAllHrmStr and TAllHrmRect.
    static bool ValidOrder(int32_t Order) { return Order >= 0 && Order <= 50; }
    bool VoltDisp() const { return CDefDispVoltHrm.Contains(FDefDisp); }
    bool InPercent() const;
    void PaintGrid(TMvCanvas& Can, const QRect& RR, int cx, int cy);
    void PaintThresholds(TMvCanvas& Can, int cx, int cy);
    void BuildLegend();

    TYLinNorm FYYNorm;
    TDefDisp95p FDefDisp = p95UHrm;
    THrmVoltDisp FHrmVoltDisp = hvPercBaseOszi;
    THrmCurrDisp FHrmCurrDisp = hcAmpere;
    TGridPhaseSet FPhaseSet;
    std::string FYSymb = "U";
    QRect FGraphRect;
    // The start and stop defaults span the full range of orders; the active index must stay a
    // valid order too.
    int32_t FHrmActIdx = 5, FHrmStartIdx = 0, FHrmStopIdx = 50;
    float FMaxScale = 0;
    bool FNormalize = false;
    std::vector<std::pair<QString, TColor>> FLegendLst;
    TAllHrmStr FHrmTxt;
    TAllHrmRect FHrmRect;
    float FLimitMax = 0;
    // The braces zero the numbers, which would otherwise be indeterminate until a setter has run;
    // the same holds for the arrays below.
    THrm FLimit{};
    std::string FLimitDesign;
    T4PhaseVals FBaseOszi{};
    float FBaseOsziAvg = 0;
    T4PhaseHrms FHrmMax{}, FHrm95p{}, FHrm50p{};
    T4PhaseHrms FVVMax{}, FVV95p{};
};

} // namespace mv
