/*
 * Holds the last measured values and paints them as text tiles standing side by side.
 * SetPanDispType picks which columns belong to the panel, the value setters store one group of
 * readings each, and all of them end in Changed. At paint time PaintCurves goes through the column
 * kinds in enum order and asks TileText for the text of those in the set.
 */
#include "MvFMPaintBoxPanel.h"

#include "MvValueFormat.h"

#include <QPainter>

namespace mv::MvFMPaintBox {

TMvPaintBoxPanel::TMvPaintBoxPanel(QWidget* AOwner) : TMvPaintBox(AOwner) { SetNovaDisp(sdPanel); }

void TMvPaintBoxPanel::SetPanDispType(TPanDispType Value)
{
    // A value outside these three cases leaves the column set as it was, though Changed is still
    // called.
    switch (Value) {
    case pdtMains: FPanDispColSet = {pdcMains, pdcVolt, pdcCurrent, pdcFact}; break;
    case pdtHarms: FPanDispColSet = {pdcHrmU, pdcHrmI}; break;
    case pdtFrqBand: FPanDispColSet = {pdcFrqBand}; break;
    }
    Changed();
}

void TMvPaintBoxPanel::SetMains(float F, float P, float Q, float D, float S)
{
    FF = F, FP = P, FQ = Q, FD = D, FS = S;
    Changed();
}

void TMvPaintBoxPanel::SetVoltage(float U1E, float U2E, float U3E, float UNE, float U12, float U23, float U31)
{
    FU1E = U1E, FU2E = U2E, FU3E = U3E, FUNE = UNE, FU12 = U12, FU23 = U23, FU31 = U31;
    Changed();
}

void TMvPaintBoxPanel::SetCurrent(float I1, float I2, float I3, float I0)
{
    FI1 = I1, FI2 = I2, FI3 = I3, FI0 = I0;
    Changed();
}

void TMvPaintBoxPanel::SetCosPhi(float CosPhi, float CosPhi1, float CosPhi2, float CosPhi3)
{
    FCosPhi = CosPhi, FCosPhi1 = CosPhi1, FCosPhi2 = CosPhi2, FCosPhi3 = CosPhi3;
    Changed();
}

bool TMvPaintBoxPanel::CopyToClip(std::vector<std::string>& SL)
{
    // The caller's list is emptied as well, so no lines of an earlier copy stay in it beside the
    // false result.
    SL.clear();
    return false;
}

std::string TMvPaintBoxPanel::TileText(TPanDispCols Col) const
{
    // The line break comes before each value, so the heading needs none and the text ends without
    // an empty line.
    auto line = [](std::string_view label, float v, std::string_view unt) {
        return "\r\n" + std::string(label) + FltToStrShrt(v, ap2, unt);
    };
    // A power factor takes no prefix: 0.05 stays 0.05.
    auto fact = [](std::string_view label, float v) {
        return "\r\n" + std::string(label) + FltToStrShrt(v, ap2, ba_, "");
    };
    switch (Col) {
    case pdcMains:
        return "Netz" + line("F=", FF, CHertz) + line("P=", FP, CWatt) + line("Q=", FQ, CVoltAmpRea) +
               line("D=", FD, CVoltAmpRea) + line("S=", FS, CVoltAmpere);
    case pdcVolt:
        return "Spannung" + line("U1E=", FU1E, CVolt) + line("U2E=", FU2E, CVolt) + line("U3E=", FU3E, CVolt) +
               line("UNE=", FUNE, CVolt) + line("U12=", FU12, CVolt) + line("U23=", FU23, CVolt) +
               line("U31=", FU31, CVolt);
    case pdcCurrent:
        return "Strom" + line("I1=", FI1, CAmpere) + line("I2=", FI2, CAmpere) + line("I3=", FI3, CAmpere) +
               line("IN=", FI0, CAmpere);
    case pdcFact:
        return "Faktoren" + fact("CosPhi1=", FCosPhi1) + fact("CosPhi2=", FCosPhi2) + fact("CosPhi3=", FCosPhi3) +
               fact("CosPhi=", FCosPhi);
    default:
        return {};
    }
}

void TMvPaintBoxPanel::PaintCurves(QPainter& Canvas)
{
    // The whole paint, caption included, in a font 2 larger than the canvas's.
    PaintFrame(Canvas, [&] {
        DrawRect(Canvas, FGraphRect, 1);
        // A column is as wide as 20 letters H and its tile one FTxtW narrower, which leaves the
        // gap. With colW 200 and FTxtW 10, tiles start 10 and 210 right of the frame and are 190
        // wide.
        const float colW = TextWidth(Canvas, std::string(20, 'H'));
        const float y = float(FGraphRect.top()) + FTxtH;
        SetBold(Canvas, true);
        int count = 0;
        for (size_t c = 0; c < EnumCount<TPanDispCols>; ++c) {
            const auto col = TPanDispCols(c);
            // Skipped columns do not advance count, so the shown tiles close up without holes.
            if (!FPanDispColSet.Contains(col)) continue;
            const float x = float(FGraphRect.left()) + count * colW + FTxtW;
            FillRect(Canvas, QRectF(QPointF(x, y), QPointF(x + colW - FTxtW, y + 10 * FTxtH)), 0xFF000000, 1);
            TextOutL(Canvas, TileText(col), QPointF(x, y), 0, 0xFF90EE90, false);
            ++count;
        }
    }, 2);
}

} // namespace mv::MvFMPaintBox
