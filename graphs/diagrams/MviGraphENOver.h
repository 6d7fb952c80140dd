// An EN 50160 evaluation summed up as bars: one column per quality criterion, or one per
// harmonic order, interharmonic or signal frequency band. Every value is relative to its limit
// (1 reaches the red limit line, 1.25 the top); each column shows a pair of values as a red bar
// with a blue bar on top, three-phase criteria one pair per conductor. The host writes the fields
// and repaints.
#pragma once

#include "MviGraphControl.h"

#include <array>
#include <cstdint>

namespace mv {

MV_ENUM(TENDisp, uint8_t, enDef, ENHrm, ENIHrm, ENFB);

class TMviGraphENOver : public TMviGraphControl {
    Q_OBJECT
public:
    using TENPair = std::array<double, 2>;
    using TENPhases = std::array<std::array<double, 3>, 2>;  // [first or second value][conductor]

    explicit TMviGraphENOver(QWidget* AOwner = nullptr);
    ~TMviGraphENOver() override;

    // Both rows of FHrm, FFB and FIHrm to 0; the criteria keep their values.
    void ResetVals();
    bool ZeichneBild(TMvCanvas& Can, const QRect& Rect, bool Print) override;

    QString FThreshold;
    bool FENE = false;
    TENDisp FDisp = enDef;
    TLeiterSys FLtrSys = ls3Ltr;
    bool FSkipEvt = false;
    bool FIEC6100 = false;
    bool FTHDDisp = false;
    QString FTHDSym;
    TENPhases FEvt{};  // [0] event counts, [1] bar heights
    TENPair FFrq{}, FEne_Frq{};
    TENPhases FU{}, FEne_U{}, FTHD{}, FPLT{};
    TENPair FUU{};
    int32_t FHrmMax = 50;  // 2..50
    std::array<std::array<double, 51>, 2> FHrm{};   // orders 2..50
    std::array<std::array<double, 36>, 2> FFB{};    // bands 1..35
    std::array<std::array<double, 50>, 2> FIHrm{};  // entry i: order i + 0.5

    // Pixel height of a bar for a value relative to its limit, with the limit at H.
    static int32_t BarHeight(double V, int32_t H);

private:
    struct TENOverPaint;
    QRect CalBackRect(const TENOverPaint& P, int Col) const;
    void PaintPair(TMvCanvas& Can, const TENOverPaint& P, int x1, int x2, int B, double V1, double V2, TColor C1,
                   TColor C2);
    void Paint1Phase(TMvCanvas& Can, const TENOverPaint& P, int Col, double V1, double V2, TColor C1, TColor C2,
                     const QString& T1, const QString& T2, bool ShowText, bool Turned);
    void Paint3Phase(TMvCanvas& Can, const TENOverPaint& P, int Col, const TENPhases& V, TLeiterSys LS,
                     const QString& T1, const QString& T2);
    void PaintEneFrq(TMvCanvas& Can, const TENOverPaint& P, int Col, const TENPair& F, const TENPair& EneF);
};

} // namespace mv
