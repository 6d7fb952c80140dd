// The EN overview graph of the report library: pairs of bars (95 % value and maximum), each a
// ratio to its limit (1.0 = the limit), for the EN 50160 overview and the harmonic,
// interharmonic and frequency-band spectra of the EN complete report. The report never shows it;
// it paints it into a page picture through GraphicToCanvas.
#pragma once

#include "MviGraphControl.h"

#include <array>

// A class of the report's own, beside the statistics' EN overview graph of the same name.
namespace mv::rep {

MV_ENUM(TENDisp, uint8_t, enDef, ENHrm, ENIHrm, ENFB);

// [0] the 95 % bars and the event bars (red), [1] the maximum bars (blue)
inline constexpr std::array<TColor, 2> CBarCol = {0x0000FF, 0xFF0000};

class TMviGraphENOver : public TMviGraphControl {
    Q_OBJECT
public:
    using TPhase3 = std::array<double, 4>;  // index 1..3
    explicit TMviGraphENOver(QWidget* AOwner = nullptr);
    ~TMviGraphENOver() override;

    void ResetVals();
    bool ZeichneBild(TMvCanvas& Can, const QRect& BaseRect, bool Print) override;

    QString FThreshold;
    bool FENE = false;
    TENDisp FDisp = enDef;
    TLeiterSys FLtrSys = ls3Ltr;
    bool FSkipEvt = false;
    bool FIEC6100 = false;
    bool FTHDDisp = false;
    QString FTHDSym;
    std::array<TPhase3, 2> FEvt{}, FU{}, FEne_U{}, FTHD{}, FPLT{};
    std::array<double, 2> FFrq{}, FEne_Frq{}, FUU{};
    int32_t FHrmMax = 50;
    std::array<std::array<double, 51>, 2> FHrm{};   // orders 2..50
    std::array<std::array<double, 36>, 2> FFB{};    // bands 1..35
    std::array<std::array<double, 50>, 2> FIHrm{};  // index j is order j + 0.5

private:
    // Per paint: the height of ratio 1.0, the graph rectangle, the slot width and the "#" cell.
    struct TENPaint {
        int I100 = 0;
        QRect RR;
        double BWid = 1;
        int cx = 1, cy = 1, fs = 8;
    };
    QRect CalBackRect(const TENPaint& P, int Idx) const;
    void PaintBars(TMvCanvas& Can, const TENPaint& P, const QRect& S, int mm, double bb, double V95, double VMax,
                   TColor c1, TColor c2);
    // The section's name lines below the graph, centred in its slot.
    void PaintSectionLines(TMvCanvas& Can, const TENPaint& P, const QRect& S, const QString& Ln1, const QString& Ln2);
    void Paint1Phase(TMvCanvas& Can, const TENPaint& P, int Idx, double V95, double VMax, TColor c1, TColor c2,
                     const QString& Ln1, const QString& Ln2, bool PrtLeg, bool Rotation);
    void Paint3Phase(TMvCanvas& Can, const TENPaint& P, int Idx, const TPhase3& V95, const TPhase3& VMax, TLeiterSys LS,
                     const QString& Ln1, const QString& Ln2);
    void PaintEneFrq(TMvCanvas& Can, const TENPaint& P, int Idx, double V95, double VMax, double Enev95, double EneVMax,
                     TColor c1, TColor c2);
};

} // namespace mv::rep
