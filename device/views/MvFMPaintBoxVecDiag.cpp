/*
 * Keeps eleven phasors as magnitude and angle and draws them as a diagram with a legend strip at
 * its right. Each paint first derives the rotation from U1E, since the legend texts and their
 * width depend on it, then the two scales, and then the phasors. Voltages start at the displaced
 * neutral point, currents at the centre. Rotation and scales stay in members, so LegendText called
 * between paints uses the rotation of the last one.
 */
#include "MvFMPaintBoxVecDiag.h"

#include "MvDisplayText.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"

#include <QPainter>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mv::MvFMPaintBox {

namespace {
// Ratio of phase-to-phase to phase-to-earth voltage in a balanced system: 20000 V between
// conductors is about 11547 V to earth.
constexpr double CVecSqrt3 = 1.7320508075688772;
// The legend strip at the right: 130 pixels, wider where a line of the legend needs more, so
// that magnitudes and angles are never cut at the box's edge.
constexpr double CVecLegendMinW = 130;
constexpr double CVecLegendPad = 4;

// Phasors longer than two units are cut; a magnitude or angle that is not a number stays at O.
QPointF VecPolar(QPointF O, double Unit, double F, double A)
{
    if (!std::isfinite(A) || std::isnan(F)) return O;
    // An infinite length passes the test above and is cut to 2 as well; a negative one becomes 0.
    const double f = std::clamp(F, 0.0, 2.0);
    const double rad = A * M_PI / 180.0;
    // Y is subtracted because the canvas counts downwards: from O (100, 100) with Unit 50, F 1 and
    // A 90 the end is (100, 50), straight up.
    return QPointF(O.x() + Unit * f * std::cos(rad), O.y() - Unit * f * std::sin(rad));
}

std::string VecSignedAngle(double A)
{
    // The sign comes from the table and the number is formatted without it, so zero takes the same
    // sign as a positive angle.
    return std::string(1, CEnum_M_P[A >= 0 ? 1 : 0]) + FltToStrShrt(std::fabs(A), ap1, ba_, "°");
}
} // namespace

TMvPaintBoxVecDiag::TMvPaintBoxVecDiag(QWidget* AOwner) : TMvPaintBox(AOwner)
{
    SetNovaDisp(sdVecDiag);
    FFontCol = 0xFF000000;
    FRefVol = 20000;
    FRefCur = 100;
}

void TMvPaintBoxVecDiag::SetMagAngle(TVecPointer Idx, TMagniAngle Val)
{
    FVectDiag[Idx] = Val;
    Changed();
}

bool TMvPaintBoxVecDiag::CopyToClip(std::vector<std::string>& SL)
{
    SL.clear();
    return false;
}

double TMvPaintBoxVecDiag::PhasorScale(double MaxMagn, double Ref)
{
    // The tenth on top is added before rounding. With Ref 20000, a result from 15000 to 25000
    // gives 20000, which keeps the scale steady near the reference; a phasor may then be somewhat
    // longer than one unit.
    const double s = RoundUp(1.1 * MaxMagn);
    if (s == 0 || !std::isfinite(s) || (s >= 0.75 * Ref && s <= 1.25 * Ref)) return Ref;
    return s;
}

std::string TMvPaintBoxVecDiag::LegendText(TVecPointer Idx) const
{
    const TMagniAngle& v = FVectDiag[Idx];
    const std::string name(CVecPointerName[Idx]);
    if (Idx >= vpI1 && Idx <= vpI3) {
        // Currents show the angle from their own current to the voltage at entries 0 to 2. The
        // rotation would cancel out in this difference, so it is not added: voltage 0° and current
        // -30° give Phi 30°.
        const TMagniAngle& u = FVectDiag[size_t(Idx - vpI1)];
        return fmt::format("{}={} Phi={}", name, FltToStrShrt(v.Magn, ap1, CAmpere),
                           VecSignedAngle(Correct180(u.Angle - v.Angle)));
    }
    // FRotAngle - 90 is minus the angle of U1E, so voltages are given relative to U1E, which
    // itself reads 0. With U1E at 10° the rotation is 80, and a voltage at 250° goes into
    // Correct180 as 240.
    return fmt::format("{}={}  <{}", name, FltToStrShrt(v.Magn, ap1, CVolt),
                       VecSignedAngle(Correct180(v.Angle + FRotAngle - 90)));
}

double TMvPaintBoxVecDiag::LegendWidth(QPainter& Canvas)
{
    // Measured in the legend's font (one size smaller); the text starts one "H" into the strip.
    const float size = FontSize();
    SetFontSize(Canvas, size - 1);
    double w = 0;
    for (int i = 0; i < 10; ++i) w = std::max(w, double(TextWidth(Canvas, LegendText(TVecPointer(i)))));
    // Put back so that the diagram's own texts keep the normal size.
    SetFontSize(Canvas, size);
    return std::max(CVecLegendMinW, std::ceil(w + FTxtW + CVecLegendPad));
}

void TMvPaintBoxVecDiag::PaintCurves(QPainter& Canvas)
{
    PaintFrame(Canvas, [&] {
        // Must precede LegendWidth, which measures texts containing this angle. U1E at 30° gives
        // 60, and the sum of 90 points up; without a finite angle U1E counts as 0°.
        FRotAngle = std::isfinite(FVectDiag[vpU1E].Angle) ? 90 - FVectDiag[vpU1E].Angle : 90;
        const double legendW = LegendWidth(Canvas);
        QRectF d = FGraphRect;
        d.setLeft(10 * FTxtW);
        d.setRight(FGraphRect.right() - legendW);
        DrawRect(Canvas, d, 1);

        // Diagram
        const QPointF c = d.center();
        const double rad = std::min(d.width(), d.height()) / 2;
        // The inner circle is one unit and the outer one 1.5: a radius of 150 pixels gives a unit
        // of 100.
        const double u = 2 * rad / 3;
        Canvas.setOpacity(0.25);
        Canvas.drawEllipse(c, rad, rad);
        Canvas.setOpacity(0.4);
        Canvas.drawEllipse(c, u, u);
        Canvas.setOpacity(1);
        SetStroke(Canvas, 0.3f, 0xFF000000, Qt::DotLine);
        for (int k = 0; k < 12; ++k) DrawLine(Canvas, c, VecPolar(c, u, 1.5, 30.0 * k), 0.25f);
        SetStroke(Canvas, 0.3f, 0xFF000000);
        // The solid rays at 90°, -30° and -150° mark where the phase voltages of a balanced system
        // lie.
        for (int k = 0; k < 3; ++k) DrawLine(Canvas, c, VecPolar(c, u, 1, 90.0 - 120.0 * k), 0.75f);

        auto magn = [this](int i) { return double(FVectDiag[size_t(i)].Magn); };
        auto ang = [this](int i) { return double(FVectDiag[size_t(i)].Angle); };
        // Values that are not finite are left out; if none remains the maximum is 0 and
        // PhasorScale falls back to the reference.
        auto maxOf = [&](int a, int b, int e) {
            double m = 0;
            for (int i : {a, b, e})
                if (std::isfinite(magn(i))) m = std::max(m, magn(i));
            return m;
        };
        FIScl = PhasorScale(maxOf(vpI1, vpI2, vpI3), FRefCur);
        FUScl = PhasorScale(maxOf(vpU12, vpU23, vpU31), FRefVol);
        // FUScl is a phase-to-phase value, so the label on the unit circle divides it by the root
        // of 3.
        TextOutR(Canvas, FltToStrShrt(FUScl / CVecSqrt3, ap1, "V") + "/" + FltToStrShrt(FIScl, ap1, "A"),
                 VecPolar(c, u, 1, 90), -FTxtH, FFontCol, true);

        // Voltages in units of the voltage scale; a scale of 0 (no reference, nothing measured)
        // leaves the neutral point at the centre.
        const bool uScale = FUScl > 0 && std::isfinite(FUScl);
        // At a scale of 20000, 11547 V to earth is 1 unit long and 20000 V between conductors
        // 1.73, still below the cut at 2.
        auto uLen = [&](int i) { return uScale ? magn(i) / FUScl * CVecSqrt3 : 0.0; };
        // The half turn sets the neutral point opposite to UNE, so the UNE phasor leads from n
        // back to the centre.
        const QPointF n = VecPolar(c, u, uLen(vpUNE), ang(vpUNE) + FRotAngle + 180);
        if (FRefVol > 0 && FRefCur > 0 && uScale)
            for (int k = 0; k < 3; ++k) {
                // Written as a negation so that a magnitude that is not a number is skipped too.
                // The conductor's phase-to-phase voltage and current go with it.
                if (!(magn(vpU1E + k) > 0.2)) continue;
                const size_t ue = size_t(vpU1E + k), ull = size_t(vpU12 + k), il = size_t(vpI1 + k);
                SetStroke(Canvas, 1.5f, CVecPointerColor[ue]);
                const QPointF t = VecPolar(n, u, uLen(int(ue)), ang(int(ue)) + FRotAngle);
                DrawLine(Canvas, n, t, 1);
                SetStroke(Canvas, 1.5f, CVecPointerColor[ull]);
                // Drawn backwards from the tip: U1E minus U12 is U2E, so with consistent values
                // the line ends at the next conductor's tip and the three close a triangle.
                DrawLine(Canvas, t, VecPolar(t, u, uLen(int(ull)), ang(int(ull)) + FRotAngle + 180), 1);
                // Currents have their own scale, so only their direction compares with the
                // voltages.
                if (magn(int(il)) > 0.2 && FIScl > 0) {
                    SetStroke(Canvas, 1.2f, CVecPointerColor[il]);
                    DrawLine(Canvas, c, VecPolar(c, u, magn(int(il)) / FIScl, ang(int(il)) + FRotAngle), 1);
                }
            }
        SetStroke(Canvas, 1.5f, 0xFF0000FF);
        DrawLine(Canvas, c, n, 1);
        TextOutLR(Canvas, "N", QPointF(c.x() - 1, c.y() - 1), c, FFontCol, true);
        if (!uScale) PaintNoValues(Canvas, QRectF(d.left(), c.y() + u, d.width(), FTxtH * 2));

        // Legend
        const double x0 = std::nearbyint(d.right());
        // The same size LegendWidth measured in, or the lines would not fit the strip.
        SetFontSize(Canvas, FontSize() - 1);
        SetStroke(Canvas, 0.3f, 0xFF000000);
        const double lineH = std::nearbyint(TextHeight(Canvas, "#")) + 4;
        const double y0 = std::nearbyint(d.height() / 2 - (10 * lineH + 60) / 2);
        auto block = [&](double top, double bottom) {
            // Saved and restored so that the faint opacity and the missing pen do not reach the
            // texts.
            Canvas.save();
            Canvas.setOpacity(0.05);
            Canvas.setPen(Qt::NoPen);
            Canvas.setBrush(ToQColor(0xFF000000));
            Canvas.drawRoundedRect(QRectF(QPointF(x0, top), QPointF(x0 + legendW, bottom)), 5, 5);
            Canvas.restore();
        };
        // Each block begins 2 pixels above its first line. With y0 90 and lineH 16 they span 88 to
        // 154, 172 to 220 and 240 to 288, while their texts start at 90, 174 and 242.
        block(y0 - 2, y0 + 4 * lineH);
        block(y0 + 4 * lineH + 18, y0 + 7 * lineH + 18);
        block(y0 + 7 * lineH + 38, y0 + 10 * lineH + 38);
        for (int i = 0; i < 10; ++i) {
            const double extra = i < 4 ? 0 : i < 7 ? 20 : 40;
            const QPointF p(x0, std::nearbyint(y0 + lineH * i) + extra);
            TextOutL(Canvas, LegendText(TVecPointer(i)), p, 0, CVecPointerColor[size_t(i)], false);
        }
        TextFromLst(Canvas);
    });
}

} // namespace mv::MvFMPaintBox
