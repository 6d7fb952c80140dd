// Demand-interval monitoring: the energy drawn so far in the current interval as a filled curve
// over its seconds beside the previous interval's curve, against a warning and an alert
// threshold, with the end-of-interval trend by one of four methods, the threshold state that
// colours the curve and may play a warning sound, and information lines under the plot.
// User-interface thread only; sounds play without waiting.
#pragma once

#include "MviGraphControl.h"
#include "MviSoundPlayer.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TLoadInter, uint8_t, in10min, in15min, in20min, in30min, in1hour);
MV_ENUM(TDispPwrEng, uint8_t, diPower, diEnergy);
MV_ENUM(TTrendCalc, uint8_t, reServer, reLinear, reFltAvg, reRegression);
// CSectCol in MviGraphSumDisp.h lists three bar colours and then five more for these states, so
// the order here counts: adding or moving a state shifts the colours.
MV_ENUM(TExeedThresh, uint8_t, exNo, exTrendExStage1, exTrendExStage2, exValExStage1, exValExStage2);
MV_ENUM(TFieldDesig, uint8_t, desPwr, desEng, desWarn, desAlert, desMax, desTrend, desRest, desAvg, desAllow);

// Length in seconds, one entry per TLoadInter value in the same order: in15min is entry 1, 900 s.
// This array and CXXGridNum are both fixed at five entries, so a new interval needs an entry in
// each.
inline constexpr std::array<int32_t, 5> CLoadInter = {600, 900, 1200, 1800, 3600};
inline constexpr std::array<int32_t, 5> CXXGridNum = {4, 3, 3, 5, 5};
// In the order of TDispPwrEng: diPower is entry 0, "W", and diEnergy is entry 1, "Wh".
inline constexpr std::array<const char*, 2> CUnitPwrEng = {"W", "Wh"};
// In the order of TTrendCalc, so reLinear, value 1, is "LIN".
inline constexpr std::array<const char*, 4> CTrendCalc = {"SVR", "LIN", "FLT", "REG"};

using TInterChangeEvt = std::function<void(TSender Sender, float Warn, float Alert)>;
using TThreshViolaEvt = std::function<void(TSender Sender, TExeedThresh State)>;

// The getters hand out stored figures without recalculating them. Those that return references
// point at members, so they must not outlive the graph.
class TMviGraphLoadPredict : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphLoadPredict(QWidget* AOwner = nullptr);
    ~TMviGraphLoadPredict() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void DataToClip() override;
    std::string ClipText() const;

    // Takes seconds, the unit of CLoadInter, not a TLoadInter value. LoadInter() reads back the
    // enum value and InterPoints() the count.
    void SetInterPoints(int32_t Secs);
    int32_t InterPoints() const { return FInterPoints; }
    void SetDispPwrEng(TDispPwrEng Val);
    void SetLockTime(int32_t Secs);
    void SetEnergyWarning(double Val);
    void SetEnergyAlert(double Val);
    void SetYMin(double v);
    void SetYMax(double v);
    void SetBGDrei(TColor c);
    void SetBGInfo(TColor c);
    // Replaces only the unit text of the value scale. The base unit of FYYNorm stays as it was and
    // no repaint is requested here.
    void SetDispUnit(const std::string& Txt) { FYYNorm.FUnit = Txt; }
    // D indexes the array without a range check, so it must be one of the enumerators.
    void SetLegendDesig(TFieldDesig D, const std::string& Txt) { FlegDesi[D] = Txt; }
    void NewInterval(bool Clear);
    void NewEnergyValue(TDateTime DT, TDateTime MaxDT, int32_t Idx, bool First, double EngCurr, double EngTrend,
                        double EngMonthMax, bool RelWar, bool RelAlt);
    void ResetDreieck();
    std::string GetCorrPwr(float Val) const;
    float ConvertToEnergy(const std::string& Txt) const;
    TColor ProtokollBySound();
    double RechneRegression() const;
    double CalcFloatAvg() const;
    // Const, and no member here is mutable, so it can only return a trend; FEngTrendInt has to be
    // written by a method that is not const.
    double CalcTrend() const;
    // The allowed increase per slot as shown in the information lines.
    std::string AllowText(double v) const;
    void MouseUpPnt(TSender, const TPoint& P);
    // Plays the warning sounds; without one the graph stays silent.
    void SetSoundPlayer(std::unique_ptr<TMvSoundPlayer> P) { FPlayer = std::move(P); }

    // An empty std::function throws when called, so both events need a test before use. Warn and
    // Alert are float and carry about seven digits: 16777217 arrives as 16777216.
    TInterChangeEvt OnInterChangeEvt;
    TThreshViolaEvt OnThreshViolaEvt;
    // These public fields have no setter: assigning one neither recalculates anything nor asks for
    // a repaint.
    bool FProtokoll = false, FBezugInfo = false, FTrendInfo = false;
    bool FWarnton = false;
    std::string FBezugSound, FTrendSound;
    TTrendCalc FTrendCalc = reLinear;
    bool FLockDisp = false;

    TLoadInter LoadInter() const { return FLoadInter; }
    TDispPwrEng DispPwrEng() const { return FDispPwrEng; }
    double PwrFact() const { return FPwrFact; }
    int32_t LockTime() const { return FLockTime; }
    int32_t LockIndex() const { return FLockIndex; }
    int32_t aktIndex() const { return FaktIndex; }
    double LimEngWarni() const { return FLimEngWarni; }
    double LimEngAlert() const { return FLimEngAlert; }
    double EngCurrent() const { return FEngCurrent; }
    double EngTrendInt() const { return FEngTrendInt; }
    double YMin() const { return FYMin; }
    double YMax() const { return FYMax; }
    TExeedThresh ThreshViola() const { return FThreshViola; }
    const std::string& Design() const { return FDesign; }
    const std::string& DispUnit() const { return FYYNorm.FUnit; }
    const std::vector<float>& CurrInter() const { return FCurrInter; }
    const std::vector<float>& LastInter() const { return FLastInter; }
    // Writing through this reference changes the stored points in place, while figures kept beside
    // them, such as FEngTrendInt, stay as they were.
    std::vector<float>& CurrInterRef() { return FCurrInter; }
    const QRect& UpRegi() const { return FUpRegi; }
    const QRect& DownRegi() const { return FDownRegi; }
    const TYLinNorm& YYNorm() const { return FYYNorm; }
    const TXLinNorm& XXNorm() const { return FXXNorm; }

private:
    void DerivedOfInterval();
    void DrawCurve(TMvCanvas& Can, const std::vector<float>& Vals, int32_t Last, TColor Col, const QRect& P);

    TDispPwrEng FDispPwrEng = diPower;
    double FPwrFact = 1;
    int32_t FLockIndex = 20, FLockTime = 60;
    TDateTime FStartInter = 0;
    TLoadInter FLoadInter = in10min;
    int32_t FInterPoints = 0;
    std::string FDesign = "Power";
    double FLimEngWarni = 0, FLimEngAlert = 0;
    double FEngCurrent = 0, FEngTrendMvi = 0, FEngTrendInt = 0, FEngMonthMax = 0;
    TDateTime FMaxDT = 0;
    TColor FColBGDrei = clSilver, FColBGInfo = clWindow;
    TExeedThresh FThreshViola = exNo;
    // -1 is no position in FCurrInter, and aktIndex() hands it out unchanged, so test for a
    // negative value before indexing.
    int32_t FaktIndex = -1;
    bool FRelStatWar = false, FRelStatAlt = false;
    // Sized by the enum, so a new designation gets its slot by itself, with an empty text until
    // SetLegendDesig fills it.
    std::array<std::string, EnumCount<TFieldDesig>> FlegDesi;
    std::vector<float> FCurrInter, FLastInter;
    double FYMin = 0, FYMax = 50000;
    QRect FUpRegi, FDownRegi;
    TYLinNorm FYYNorm;
    TXLinNorm FXXNorm;
    // Owned here and null until SetSoundPlayer hands one over, so test it before playing. Setting
    // another player destroys the earlier one.
    std::unique_ptr<TMvSoundPlayer> FPlayer;
};

} // namespace mv
