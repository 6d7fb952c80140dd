// The phasor diagram of a three-phase system, turned so that U1E points up, with its scale text
// and a legend of magnitudes and angles.
#pragma once

#include "MvFMPaintBox.h"

namespace mv::MvFMPaintBox {

class TMvPaintBoxVecDiag : public TMvPaintBox {
public:
    explicit TMvPaintBoxVecDiag(QWidget* AOwner = nullptr);

    void SetMagAngle(TVecPointer Idx, TMagniAngle Val);
    const TMagniAngle& MagAngle(TVecPointer Idx) const { return FVectDiag[Idx]; }
    bool CopyToClip(std::vector<std::string>& SL) override;

    // Results of the last paint.
    float RotAngle() const { return FRotAngle; }
    double CurrentScale() const { return FIScl; }
    double VoltageScale() const { return FUScl; }
    // The legend line of a phasor (I0 has none).
    std::string LegendText(TVecPointer Idx) const;
    // Scale top of currents or voltages: the measured maximum rounded up, or the reference when
    // the two lie within 25 % of each other or nothing was measured.
    static double PhasorScale(double MaxMagn, double Ref);

protected:
    void PaintCurves(QPainter& Canvas) override;

private:
    double LegendWidth(QPainter& Canvas);

    std::array<TMagniAngle, 11> FVectDiag{};
    float FRotAngle = 0;
    double FIScl = 0, FUScl = 0;
};

} // namespace mv::MvFMPaintBox
