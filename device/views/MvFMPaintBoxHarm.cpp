/*
 * Draws bar charts of harmonics, interharmonics and frequency bands over their limits, plus a
 * load-flow variant showing currents. The chosen display fixes names, units and index range, the
 * setters then fill one value array per conductor, and HrmRescale derives the common scale from
 * them; the setters do not rescale, so it has to be called after them. Painting is split into a
 * cached layer with grid, names and limits, and a live part with bars and info box. Painting also
 * records the click areas from which a mouse release picks the index that the info box describes.
 */
#include "MvFMPaintBoxHarm.h"

#include "MvDisplayText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <QMouseEvent>
#include <QPainter>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mv::MvFMPaintBox {

namespace {
// Top of a normalised statistic bar, in percent of its limit: bars run up to 1.5 times the limit.
constexpr double CHarmNormTop = 150;

// Height of a value on a scale; nothing for a scale of 0 or a value that is not a number.
double HarmBarHeight(double plotH, double v, double scale)
{
    // The clamp keeps a bar inside the plot: negative values give 0 and values over the scale give
    // the full height. With plotH 200 and scale 10, a value of 4 gives 80 and a value of 15 gives
    // 200.
    if (!(scale > 0) || !std::isfinite(scale) || std::isnan(v)) return 0;
    return plotH * std::clamp(v, 0.0, scale) / scale;
}
} // namespace

TMvPaintBoxHarm::TMvPaintBoxHarm(QWidget* AOwner) : TMvPaintBox(AOwner)
{
    SetNovaDisp(sdHrmULE);
    FHrmLtr = lt0;
    FHrmMaxScl = 10;
    FHrmActIdx = 1;
}

// Sets up names, unit, index range and conductors for a display. A display missing from a switch
// with an empty default keeps what the previous one left there. Names set by SetHarmTxt are
// overwritten for the displays listed, so set them afterwards.
void TMvPaintBoxHarm::SetNovaDisp(TNovaDisp Value)
{
    TMvPaintBox::SetNovaDisp(Value);
    // Back to 0 first, because only the harmonic displays below raise it.
    FHrmStartIdx = 0;
    switch (Value) {
    case sdFrqBandIL:
    case sdHrmIL:
    case sdIHrmIL: FYUnit = "A"; break;
    case sdFrqBandULE:
    case sdFrqBandULL: FYUnit = "V"; break;
    default: FYUnit = "%";
    }
    switch (Value) {
    case sdFrqBandULE:
    case sdFrqBandULL:
    case sdFrqBandIL:
        FHrmMaxIdx = 34;
        // Band k is named by its frequency: k = 0 gives 2100 Hz and k = 34 gives 8900 Hz.
        for (int k = 0; k <= 34; ++k) FHrmTxt[size_t(k)] = FltToStrShrt(2100.0 + 200.0 * k, ap1, baKilo, CHertz);
        break;
    case sdHrmULE:
    case sdHrmULL:
    case sdHrmIL:
        FHrmStartIdx = 2;
        FHrmMaxIdx = 50;
        for (int k = 0; k <= 50; ++k) {
            // Puts the default limits back, so limits from SetHarmLim must be set after the
            // display. Index 1 keeps its entry, just as SetHarmLim refuses it.
            if (k != 1) FHrmLim[size_t(k)] = CDefHrms[size_t(k)];
            FHrmTxt[size_t(k)] = std::to_string(k);
        }
        break;
    case sdIHrmULE:
    case sdIHrmULL:
    case sdIHrmIL:
        FHrmMaxIdx = 49;
        // the interharmonic between k and k+1, in the user's format as the band names are
        for (int k = 0; k <= 49; ++k) FHrmTxt[size_t(k)] = FixedToStr(k + 0.5, 1);
        break;
    default: break;
    }
    switch (Value) {
    case sdFrqBandULE:
    case sdHrmULE:
    case sdIHrmULE:
        FHrmLtr = lt0;
        FHrmMeas = {"U1E", "U2E", "U3E", "UNE"};
        break;
    case sdFrqBandULL:
    case sdHrmULL:
    case sdIHrmULL:
        // With lt3 the conductor loops stop after three entries, with lt0 after four. The fourth
        // name may therefore stay from an earlier display without being read.
        FHrmLtr = lt3;
        FHrmMeas[0] = "U12", FHrmMeas[1] = "U23", FHrmMeas[2] = "U31";
        break;
    case sdFrqBandIL:
    case sdHrmIL:
    case sdIHrmIL:
        FHrmLtr = lt0;
        FHrmMeas = {"I1", "I2", "I3", "IN"};
        break;
    default: break;
    }
}

std::string TMvPaintBoxHarm::GetCaption()
{
    if (!FStatistic) return TMvPaintBox::GetCaption();
    if (FNoData) return std::string(NovaDispName(FNovaDisp));
    return fmt::format("{} [{} - {}]", NovaDispName(FNovaDisp), TMvTimeProgs::NovaTS_to_Str(FTSStart),
                       TMvTimeProgs::NovaTS_to_Str(FTSStop));
}

void TMvPaintBoxHarm::ClearData()
{
    for (auto& h : FHrmMax) h.fill(0);
    for (auto& h : FHrm95p) h.fill(0);
    Changed();
}

// The index range follows the size of the array stored last. A shorter array leaves older values
// behind its end, but drawing and copying stop at FHrmMaxIdx.
void TMvPaintBoxHarm::StoreVals(std::array<THrm, 4>& Dst, T4Leiter ll, const float* Src, size_t N)
{
    FHrmMaxIdx = int32_t(N) - 1;
    if (ll <= lt0) std::copy(Src, Src + N, Dst[ll].begin());
    Changed();
}

// Live values and statistic maxima share FHrmMax, and the three kinds of data share the same
// arrays, so the box holds one kind at a time.
void TMvPaintBoxHarm::SetHrmVal(T4Leiter ll, const THrm& Hrm) { StoreVals(FHrmMax, ll, Hrm.data(), Hrm.size()); }
void TMvPaintBoxHarm::SetHrmVal95p(T4Leiter ll, const THrm& Hrm) { StoreVals(FHrm95p, ll, Hrm.data(), Hrm.size()); }
void TMvPaintBoxHarm::SetIHrmVal(T4Leiter ll, const TIHrm& IHrm) { StoreVals(FHrmMax, ll, IHrm.data(), IHrm.size()); }
void TMvPaintBoxHarm::SetIHrmVal95p(T4Leiter ll, const TIHrm& IHrm) { StoreVals(FHrm95p, ll, IHrm.data(), IHrm.size()); }
void TMvPaintBoxHarm::SetFrqBVal(T4Leiter ll, const TFrqBand& FB) { StoreVals(FHrmMax, ll, FB.data(), FB.size()); }
void TMvPaintBoxHarm::SetFrqBVal95p(T4Leiter ll, const TFrqBand& FB) { StoreVals(FHrm95p, ll, FB.data(), FB.size()); }

void TMvPaintBoxHarm::SetHarmTxt(int32_t Idx, const std::string& Val)
{
    if (Idx < 0 || Idx > 50) return;
    FHrmTxt[size_t(Idx)] = Val;
    Changed();
}

void TMvPaintBoxHarm::SetHarmLim(int32_t Idx, float Val)
{
    if (Idx < 0 || Idx > 50 || Idx == 1) return;
    FHrmLim[size_t(Idx)] = Val;
    Changed();
}

void TMvPaintBoxHarm::SetHrmActIdx(int32_t Idx)
{
    // Checked against the current range and not the 51 slots, so choose the display or store the
    // values before the index.
    if (Idx < 0 || Idx > FHrmMaxIdx) return;
    FHrmActIdx = Idx;
    Changed();
}

void TMvPaintBoxHarm::SetNormalization(bool B)
{
    FNormalization = B;
    Changed();
}

// Takes the largest finite value of FHrmMax, but not less than a floor for voltages, so that small
// values do not fill the plot. The start index set here also decides which bars PaintBars draws.
void TMvPaintBoxHarm::HrmRescale()
{
    FHrmStartIdx = 0;
    double m = 0;
    if (IsVoltHrm()) {
        m = 10;
        // Index 1 is shown in volts while the others are in percent; including it would press the
        // other bars flat.
        FHrmStartIdx = 2;
    } else if (IsVoltIHrm()) {
        m = 0.4;
    }
    const int last = FNovaDisp == sdHrmULL ? 2 : 3;
    for (int i = FHrmStartIdx; i <= FHrmMaxIdx; ++i)
        for (int c = 0; c <= last; ++c) {
            const double v = FHrmMax[size_t(c)][size_t(i)];
            // An infinite value would make the scale infinite, and HarmBarHeight would then return
            // 0 for the bars.
            if (std::isfinite(v)) m = std::max(m, v);
        }
    FHrmMaxScl = float(RoundUp(m));
    Changed();
}

std::string TMvPaintBoxHarm::InfoUnit() const
{
    return FHrmActIdx == 1 && IsVoltHrm() ? std::string(CVolt) : FYUnit;
}

std::string TMvPaintBoxHarm::InfoText() const
{
    const size_t a = size_t(FHrmActIdx);
    const std::string unit = InfoUnit();
    // Without a limit the line stays empty but is still written, so the values start on the third
    // line in either case.
    const std::string lim = IsVoltHrm() ? "LIMIT=" + FltToStrShrt(FHrmLim[a], ap2, ba_, unit) : std::string();
    std::string text = "Index: " + FHrmTxt[a] + "\r\n" + lim;
    for (int c = 0; c <= int(FHrmLtr); ++c) {
        const size_t ci = size_t(c);
        if (FStatistic)
            text += fmt::format("\r\n{}(95%)={}\r\n{}(Max)={}", C4LeiterName[ci],
                                FltToStrShrt(FHrm95p[ci][a], ap2, ba_, unit), C4LeiterName[ci],
                                FltToStrShrt(FHrmMax[ci][a], ap2, ba_, unit));
        else
            text += fmt::format("\r\n{}={}", FHrmMeas[ci], FltToStrShrt(FHrmMax[ci][a], ap2, ba_, unit));
    }
    return text;
}

// Appends a head row and then one row per series, with tabs between the columns. The columns run
// from index 0, so they include indices the chart leaves out.
bool TMvPaintBoxHarm::CopyToClip(std::vector<std::string>& SL)
{
    const int n = FHrmMaxIdx;
    std::string line = "Info";
    for (int i = 0; i <= n; ++i) line += CTab + FHrmTxt[size_t(i)];
    SL.push_back(line);
    auto values = [n](std::string head, const THrm& v) {
        for (int i = 0; i <= n; ++i) head += CTab + FloatToStr(v[size_t(i)]);
        return head;
    };
    if (IsVoltHrm()) SL.push_back(values("Limit", FHrmLim));
    for (int c = 0; c <= int(FHrmLtr); ++c) {
        const std::string name(C4LeiterName[size_t(c)]);
        if (FStatistic) {
            SL.push_back(values(name + " (95%)", FHrm95p[size_t(c)]));
            SL.push_back(values(name + " (Max)", FHrmMax[size_t(c)]));
        } else {
            SL.push_back(values(name + " (Val)", FHrmMax[size_t(c)]));
        }
    }
    return !SL.empty();
}

void TMvPaintBoxHarm::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPointF p = Event->position();
    for (int i = 0; i <= FHrmMaxIdx; ++i)
        if (FHrmRectF[size_t(i)].contains(p)) {
            FHrmActIdx = i;
            Changed();
            return;
        }
}

void TMvPaintBoxHarm::PaintCurves(QPainter& Canvas) { PaintChart(Canvas, false); }

void TMvPaintBoxHarm::PaintChart(QPainter& Canvas, bool LoadFlow)
{
    if (!PaintsPicture(Canvas)) {
        PaintFrame(Canvas, [&] { PaintBars(Canvas, LoadFlow); });
        return;
    }
    // The limits are filled translucent, which the raster engine spreads over its worker threads
    // at every fill: drawn once into the layer, they cost a copy per record.
    TStillKey key{FBMPMain.size(), font(), FFontCol, FNovaDisp, LoadFlow, FStatistic, FNormalization, FNoData,
                  FHrmMaxIdx, FHrmMaxScl, FYUnit, FHrmLim, FHrmTxt};
    // The key has to hold whatever the still part of PaintBars depends on; a setting drawn there
    // but absent from the key would leave an old picture standing. Measured values are left out
    // because they belong to the live part.
    if (!FStillDrawn || !(key == FStillKey)) {
        PaintLayer(FStillLayer, [&](QPainter& p) { PaintBars(p, LoadFlow, bpStill); });
        FStillKey = std::move(key);
        FStillDrawn = true;
    }
    PaintFrame(Canvas, [&] { PaintBars(Canvas, LoadFlow, bpLive); }, 0, &FStillLayer);
}

QRectF TMvPaintBoxHarm::ChartFrame() const
{
    QRectF r = FGraphRect;
    r.setLeft(10 * FTxtW);
    return r;
}

void TMvPaintBoxHarm::PaintBars(QPainter& Canvas, bool LoadFlow, TBarParts Parts)
{
    // Any value other than bpLive and bpStill turns both on, which paints the whole chart in one
    // pass.
    const bool still = Parts != bpLive, live = Parts != bpStill;
    // The frame's top line lies over the caption: drawn after it, with the values.
    const QRectF r = ChartFrame();
    if (live) DrawRect(Canvas, r, 1);
    QRectF a = r.adjusted(FTxtH, FTxtH, -FTxtH, -FTxtH);
    a.setLeft(a.left() + 8 * FTxtW);
    // A hundredth of the width is half the spacing of about 50 bars. At width 1020 and 51 indices
    // the centres are 20 apart, slot is 10 and a bar group is 19 wide, leaving a gap of 1.
    const double slot = std::trunc(a.width() / 100);
    const double half = LoadFlow ? std::trunc(0.95 * slot) : 0.95 * slot;
    const double barW = CalcBarWidth(float(half));
    if (still) DrawRect(Canvas, a, 1);
    if (!LoadFlow && FStatistic && FNoData) {
        if (still) PaintNoValues(Canvas, a);
        return;
    }
    SetStroke(Canvas, 0.3f, 0xFF000000);
    const double scl = FHrmMaxScl;
    const bool hasScale = scl > 0 && std::isfinite(scl);

    const int parts = LoadFlow ? 4 : 5;
    // Normalised statistic bars stand on their own limit's scale: the grid then reads in percent
    // of the limit (the threshold line is 100 %), not in the common scale's unit.
    const bool ofLimit = !LoadFlow && FStatistic && FNormalization;
    const double top = ofLimit ? CHarmNormTop : scl;
    const std::string unit = ofLimit ? std::string(CPercent) : FYUnit;
    const TAftPoint aft = std::max(ap2, TYNorm::CalcDecimalPoint(top));
    // Leaves out the bottom and top edges. A scale of 10 in five parts labels 8, 6, 4 and 2;
    // normalised bars get 120, 90, 60 and 30 percent.
    for (int i = 1; i < parts && still; ++i) {
        const double y = std::nearbyint(a.top() + a.height() / parts * i);
        DrawLine(Canvas, QPointF(a.left(), y), QPointF(a.right(), y), 0.5f);
        TextOutR(Canvas, FltToStrShrt(top / parts * (parts - i), aft, ba_, unit), QPointF(a.left(), y), -FTxtH / 2,
                 FFontCol, false);
    }

    for (int j = 0; j <= FHrmMaxIdx; ++j) {
        const size_t js = size_t(j);
        const double x = a.left() + std::nearbyint(a.width() / (FHrmMaxIdx + 1) * (j + 1)) - slot;
        if (still && j % 2 == 1) TextOutC(Canvas, FHrmTxt[js], QPointF(x, a.bottom()), 0, FFontCol, false);
        // FHrmLim holds the limits of the harmonics, so interharmonic voltages use a fixed 0.2
        // instead.
        const double lim = !LoadFlow && IsVoltIHrm() ? 0.2 : FHrmLim[js];
        const QRectF l(QPointF(x - half, a.bottom() - HarmBarHeight(a.height(), lim, scl)), QPointF(x + half, a.bottom()));
        FHrmRectF[js] = QRectF(QPointF(l.left(), a.top()), l.bottomRight());
        // Normalised bars each have their own scale, so no limit area fits them; the threshold
        // line drawn at the end takes its place.
        const bool limRect = LoadFlow ? IsVoltHrm() : (IsVoltHrm() || IsVoltIHrm()) && !FNormalization;
        if (still && limRect) {
            if (hasScale) FillRect(Canvas, l, 0xFFADFF2F, 0.75f);
        } else if (still && !LoadFlow) {
            DrawLine(Canvas, QPointF(l.left(), a.bottom()), QPointF(l.left(), a.top()), 0.25f);
        }
        if (!live || (!LoadFlow && j < FHrmStartIdx)) continue;
        const double x0 = l.left();
        for (int c = 0; c <= int(FHrmLtr); ++c) {
            const size_t cs = size_t(c);
            const double left = x0 + barW / 2 + barW * c;
            const double right = left + barW;
            if (LoadFlow || !FStatistic) {
                const double h = HarmBarHeight(a.height(), FHrmMax[cs][js], scl);
                if (h > 0)
                    FillRect(Canvas, QRectF(QPointF(left, a.bottom() - h), QPointF(right, a.bottom())), C4LeiterColor[cs], 1);
            } else {
                // The scale reaches 1.5 times the limit. With a limit of 5 it is 7.5, so a value
                // of 5 fills two thirds of the height and ends on the threshold line, and 9 is cut
                // at the top. A limit of 0 gives no bar.
                const double s = FNormalization ? CHarmNormTop / 100 * FHrmLim[js] : scl;
                if (!(s > 0)) continue;
                const double h95 = HarmBarHeight(a.height(), FHrm95p[cs][js], s);
                const double hMax = HarmBarHeight(a.height(), FHrmMax[cs][js], s);
                if (h95 > 0)
                    FillRect(Canvas, QRectF(QPointF(left, a.bottom() - h95), QPointF(right, a.bottom())), 0xFFFF0000, 1);
                // The maximum is drawn just as the piece above the 95% bar. On a scale of 10 and a
                // height of 200, 3 and 4 give red up to 60 and blue from 60 to 80.
                if (hMax > h95)
                    FillRect(Canvas, QRectF(QPointF(left, a.bottom() - hMax), QPointF(right, a.bottom() - h95)),
                             0xFF0000FF, 1);
            }
        }
    }

    if (!live) return;
    if (!LoadFlow && FNormalization) {
        // 100 percent of 150 lies at two thirds of the height: 200 above the bottom for a plot 300
        // high.
        const double y = a.bottom() - a.height() / (CHarmNormTop / 100);
        SetStroke(Canvas, 0.3f, 0xFFFF0000);
        DrawLine(Canvas, QPointF(a.left(), y), QPointF(a.right(), y), 1);
        TextOutL(Canvas, "Grenzwert", QPointF(a.left() + 5 * FTxtW, y), 0, 0xFFFF0000, false);
    }
    // A scale of 0 (live values all 0): there is nothing to compare the bars with.
    if (!hasScale && (LoadFlow || !FStatistic)) PaintNoValues(Canvas, a);

    // The chosen index survives a change of display and may then lie past the range, such as 50
    // with bands that end at 34. The box is left out in that case.
    if (FHrmActIdx >= 0 && FHrmActIdx <= FHrmMaxIdx) {
        const std::string text = InfoText();
        // The width comes from a fixed run of 15 characters, so the box does not change its width
        // with the values.
        const std::string widthChars(15, LoadFlow ? '#' : 'H');
        const QPointF p0(a.right() - 1.05 * TextWidth(Canvas, widthChars), a.top() + FTxtH);
        FillRect(Canvas, QRectF(p0, QPointF(a.right() - FTxtW, p0.y() + FTxtH + TextHeight(Canvas, text))), 0xFF000000, 1);
        TextOutL(Canvas, text, p0, 0, 0xFF90EE90, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Load flow

void TMvPaintBoxLoadFlow::SetBasicAngle(float ph1, float ph2, float ph3)
{
    FBasicAngle = {ph1, ph2, ph3};
    Changed();
}

void TMvPaintBoxLoadFlow::SetHarmUMag(T3Leiter ll, const THrm& Val)
{
    // Three conductors are held here, so the fourth is refused. The magnitudes reach the chart
    // through HrmRescale.
    if (ll > lt3) return;
    FHrmUMag[ll] = Val;
    Changed();
}

void TMvPaintBoxLoadFlow::SetHarmIMag(T3Leiter ll, const THrm& Val)
{
    if (ll > lt3) return;
    FHrmIMag[ll] = Val;
    Changed();
}

// Replaces the base scaling: it starts at index 0 and has no floor, so currents that are all 0 do
// not get a made-up scale.
void TMvPaintBoxLoadFlow::HrmRescale()
{
    auto top = [this](const std::array<THrm, 3>& mags) {
        double m = 0;
        for (const THrm& h : mags)
            for (int i = 0; i <= FHrmMaxIdx; ++i)
                if (std::isfinite(h[size_t(i)])) m = std::max(m, double(h[size_t(i)]));
        return float(RoundUp(m));
    };
    FHrmMaxU = top(FHrmUMag);
    FHrmMaxI = top(FHrmIMag);
    if (FNovaDisp == sdLoadFlow) {
        // The load-flow picture shows the harmonic currents of the three conductors, in amperes.
        for (size_t c = 0; c < FHrmIMag.size(); ++c) FHrmMax[c] = FHrmIMag[c];
        // The currents fill the first three arrays; clearing the fourth removes values left from
        // an earlier display.
        FHrmMax[lt0].fill(0);
        FHrmLtr = lt3;
        FYUnit = std::string(CAmpere);
        FHrmMaxScl = FHrmMaxI;
    }
    Changed();
}

// Lists the conductors without limit or statistic lines, as the load-flow bars ignore both
// settings.
std::string TMvPaintBoxLoadFlow::InfoText() const
{
    const size_t a = size_t(FHrmActIdx);
    std::string text = "Index: " + FHrmTxt[a] + "=";
    for (int c = 0; c <= int(FHrmLtr); ++c)
        text += fmt::format("\r\n{}={}", C4LeiterName[size_t(c)],
                            FltToStrShrt(FHrmMax[size_t(c)][a], ap2, ba_, InfoUnit()));
    return text;
}

void TMvPaintBoxLoadFlow::PaintCurves(QPainter& Canvas) { PaintChart(Canvas, true); }

} // namespace mv::MvFMPaintBox
