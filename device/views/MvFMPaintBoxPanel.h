// The value panel: mains values, voltages, currents and power factors as light-green text columns
// on black tiles.
#pragma once

#include "MvFMPaintBox.h"

namespace mv::MvFMPaintBox {

class TMvPaintBoxPanel : public TMvPaintBox {
public:
    explicit TMvPaintBoxPanel(QWidget* AOwner = nullptr);

    void SetPanDispType(TPanDispType Value);
    void SetMains(float F, float P, float Q, float D, float S);
    void SetVoltage(float U1E, float U2E, float U3E, float UNE, float U12, float U23, float U31);
    void SetCurrent(float I1, float I2, float I3, float I0);
    void SetCosPhi(float CosPhi, float CosPhi1, float CosPhi2, float CosPhi3);
    bool CopyToClip(std::vector<std::string>& SL) override;
    // The lines of a column's tile, CR LF between them.
    std::string TileText(TPanDispCols Col) const;
    TPanDispColSet PanDispColSet() const { return FPanDispColSet; }

protected:
    void PaintCurves(QPainter& Canvas) override;

private:
    float FF = 0, FP = 0, FQ = 0, FD = 0, FS = 0;
    float FU1E = 0, FU2E = 0, FU3E = 0, FUNE = 0, FU12 = 0, FU23 = 0, FU31 = 0;
    float FI1 = 0, FI2 = 0, FI3 = 0, FI0 = 0;
    float FCosPhi = 0, FCosPhi1 = 0, FCosPhi2 = 0, FCosPhi3 = 0;
    TPanDispColSet FPanDispColSet;
};

} // namespace mv::MvFMPaintBox
