// The painting of one time axis: frame, time scale with night bands, value scales with limit
// lines, curves with extremes, average, regression and markers, the binary band, the spectra,
// the station caption and the trigger and marker lines.
#include "MviCurveAxis.h"
#include "MvStyleColors.h"

#include "MvDevFlags.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvStatistics.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_curveaxispaint_detail {
// Status bits that mark a row as not valid: the error bit of every phase group and the top bits.
constexpr uint32_t CRowErrMask = (1u << 4) | (1u << 9) | (1u << 14) | (1u << 19) | (1u << 24) | (1u << 29) |
                                 (1u << 30) | (1u << 31);
constexpr std::array<const char*, 5> CYAxiScale = {"LIN", "FFT", "pUNT", "LOG", "BIN"};
QString Q(const std::string& s) { return QString::fromStdString(s); }
bool Meets(const QRect& a, const std::vector<TLabDisp>& l)
{
    return std::any_of(l.begin(), l.end(), [&](const TLabDisp& d) { return d.RR.intersects(a); });
}
} // namespace mv_curveaxispaint_detail

void TXAxis::ResetCursor()
{
    FAutoCrvPnt = QPoint(-1, -1);
    FClickCrvPnt = -1;
    FClickFFTPnt = -1;
    if (FOnSetCursor) FOnSetCursor(this, FLstIdx, CSaveCursor);
}

// X is the left edge, the right edge for alRight, or with alCustom the centre, as Y is then too.
// The result says whether the label found its place; grid drawing uses it to leave out the line of
// a dropped label. With FTxtToDesk off the label is still recorded and true returned, so the
// layout stays the same.
bool TXAxis::AxiTxtOutput(int32_t X, int32_t Y, const std::string& Txt, int32_t Size, TColor Col, TAlign Al,
                          bool NoCheck)
{
    using namespace mv_curveaxispaint_detail;
    if (!FCan) return false;
    FCan->Font.Size = std::max(Size, 1);
    const QString t = Q(Txt);
    const QSize ext = FCan->TextExtent(t);
    int32_t x = X, y = Y;
    if (Al == alRight) x = X - ext.width();
    if (Al == alCustom) x = X - ext.width() / 2, y = Y - ext.height() / 2;
    const QRect r(x, y, ext.width(), ext.height());
    // The first label at a spot wins, so callers place the important ones first. NoCheck skips the
    // test, yet the label is still recorded and blocks later ones.
    if (!NoCheck && Meets(r, FAxiTxtLst)) return false;
    FAxiTxtLst.push_back(TLabDisp{r, t, Size, false, Al, Col});
    if (FTxtToDesk) {
        FCan->Brush = TMvBrush{FColBK, bsSolid};
        FCan->Font.Color = Col;
        FCan->TextOut(x, y, t);
    }
    return true;
}

void TXAxis::CenterMsg(const QRect& R, int32_t Size, const QString& Txt)
{
    FCan->Font.Color = FColFont;
    FCan->Font.Size = Size;
    FCan->Brush.Style = bsClear;
    const QStringList lines = Txt.split(QStringLiteral("\n"));
    int32_t y = R.top();
    for (const QString& l : lines) {
        const QString t = l.trimmed();
        const QSize e = FCan->TextExtent(t.isEmpty() ? QStringLiteral("#") : t);
        FCan->TextOut(R.left() + (R.width() - e.width()) / 2, y, t);
        y += e.height();
    }
}

// The outline runs one pixel outside R, so what fills R does not cover it. The first corner is
// repeated to close the line.
void TXAxis::FrameRegion(const QRect& R)
{
    FCan->Pen.Color = FColPen;
    const QPoint pts[] = {{R.left() - 1, R.top() - 1}, {R.left() - 1, R.bottom() + 1}, {R.right() + 1, R.bottom() + 1},
                          {R.right() + 1, R.top() - 1}, {R.left() - 1, R.top() - 1}};
    FCan->Polyline(pts);
}

// The mark is drawn at once, the label is merely queued in FAxiExtrLst for PrintExtremLabel, which
// puts it above the curves. Off moves the text vertically; Right makes it begin at X instead of
// ending there. A colliding label is dropped while its mark stays, and Wid = 0 gives no mark.
void TXAxis::ShowExtreme(const std::string& Txt, TColor Col, int32_t X, int32_t Y, int32_t Off, int32_t Wid,
                         bool Label, bool Right)
{
    using namespace mv_curveaxispaint_detail;
    if (Label) {
        FCan->Font.Size = FFontF - 1;
        const QSize e = FCan->TextExtent(Q(Txt));
        const QRect r = Right ? QRect(X, Y + Off, e.width(), e.height()) : QRect(X - e.width(), Y + Off, e.width(), e.height());
        if (!Meets(r, FAxiExtrLst)) FAxiExtrLst.push_back(TLabDisp{r, Q(Txt), FFontF - 1, false, alLeft, Col});
        FCan->Font.Size = FFontF + 1;
    }
    if (Wid > 0) {
        FCan->Brush = TMvBrush{Col, bsSolid};
        FCan->Rectangle(X - Wid, Y - Wid, X + Wid, Y + Wid);
    }
}

// Runs after the last curve, so each label's background covers the lines beneath; the filled area
// is two pixels wider and one higher on each side than the text.
void TXAxis::PrintExtremLabel()
{
    if (!FTxtToDesk) return;
    for (const TLabDisp& d : FAxiExtrLst) {
        FCan->Brush = TMvBrush{FColBK, bsSolid};
        FCan->Font.Size = d.fs;
        FCan->Font.Color = d.Col;
        const QRect r = d.RR.adjusted(-2, -1, 2, 1);
        FCan->FillRect(r);
        FCan->TextOut(d.RR.left(), d.RR.top(), d.ss);
    }
}

// Draws nothing outside the visible time. A Num of zero or less gives the bare line, as for the
// trigger and the end of its duration; a positive Num adds a caption such as M1 with the time. Trg
// is passed on as NoCheck.
void TXAxis::TriggerMarker(int64_t TS, int32_t Num, TColor Col, bool Trg)
{
    if (TS < FTSVisMin || TS > FTSVisMax) return;
    const int32_t x = FTmNorm.TmNorm(TS);
    FCan->Pen = CrvPen(Col, FLnWid, psSolid);
    FCan->Line(x, FCrvRec.top(), x, FCrvRec.bottom());
    if (Num <= 0) return;
    FCan->Brush = TMvBrush{Col, bsSolid};
    const std::string t = fmt::format("M{}:{}", Num, FTmNorm.TSasTimeStr(TS, true));
    FCan->Font.Size = FFontF - 1;
    const int32_t w = FCan->TextWidth(QString::fromStdString(t));
    // Near an edge the text is pushed inwards. The inner max keeps the upper bound from falling
    // below the lower one when the text is wider than the axis, which std::clamp does not allow.
    const int32_t lx = std::clamp(x - w / 2, FCrvRec.left(), std::max(FCrvRec.left(), FCrvRec.right() - w));
    AxiTxtOutput(lx, FCrvRec.bottom() - FSz.height() - 1, t, FFontF - 1, FGlobal.GetColorList(0), alLeft, Trg);
}

// Sets the scale of FTmNorm from the visible time and the curve area. The row pixels, the band and
// the marker lines rest on it, so ShowAsCurves calls this before any of them.
void TXAxis::TimeScaling(int32_t Y)
{
    FTmNorm.SetSclMinMax(FTSVisMin, FTSVisMax, FCrvRec.left(), FCrvRec.width());
    FTmNorm.FRecTyp = CAdmisRecTypSet.Test(size_t(FRecTyp));
    int32_t tickTop = FCrvRec.top();
    FCan->Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
    FCan->Pen = CrvPen(FColPen, 1, psSolid);
    if (FNightMode) {
        int64_t day = 0;
        const int32_t days = FTmNorm.DayNumber(day);
        if (days >= 2 && days <= 92) {
            // With night bands the scale ticks start five pixels below the area and end at its
            // bottom, instead of crossing the bands from top to bottom.
            tickTop = FCrvRec.bottom() + 5;
            // Six hours in nanoseconds, 21600 s times 1000000000: the band reaches from six hours
            // before the day mark to six hours after it, which is 18:00 to 06:00 around midnight.
            const int64_t half = int64_t(21600) * 1000000000;
            for (int guard = 0; guard < 200; ++guard) {
                const int32_t x1 = FTmNorm.TmNorm(day - half), x2 = FTmNorm.TmNorm(day + half);
                if (x2 > x1) FCan->FillRect(QRect(QPoint(x1, FCrvRec.top()), QPoint(x2 - 1, FCrvRec.bottom())));
                const int wd = TMvTimeProgs::WeekDay(day);
                if (wd == 1 || wd == 6) {
                    const int32_t x = FTmNorm.TmNorm(day);
                    FCan->Line(x, FCrvRec.top(), x, FCrvRec.bottom());
                }
                if (!FTmNorm.NextDay(day)) break;
            }
        }
    }
    FCan->Pen = CrvPen(FColPen, 1, psDot);
    for (int32_t n = 0; n < FTmNorm.SclCnt(); ++n) {
        const int64_t t = FTmNorm.ScaleTmAt(n);
        const int32_t x = FTmNorm.TmNorm(t);
        // The flag is cleared for each tick and read after TSasTimeStr, so an earlier tick cannot
        // pass on its red colour or its exemption from the overlap test.
        FTmNorm.FTrgPnt = false;
        const std::string lab = FTmNorm.TSasTimeStr(t, false);
        FCan->Line(x, tickTop, x, FCrvRec.bottom());
        FCan->Font.Size = FFontF - 1;
        const int32_t w = FCan->TextWidth(QString::fromStdString(lab));
        const int32_t lx = std::clamp(x - w / 2, FCrvRec.left(), std::max(FCrvRec.left(), FCrvRec.right() - w));
        AxiTxtOutput(lx, Y + 1, lab, FFontF - 1, FTmNorm.FTrgPnt ? FGlobal.GetColorRed() : FColFont, alLeft,
                     FTmNorm.FTrgPnt);
        FCan->Pen = CrvPen(FColPen, 1, psDot);
    }
}

// Gives each shown curve with a real range its pixel scale. Fst stays true when there was none;
// Equal turns false when a later curve differs from the first in range or unit, where the unit's
// case is ignored. FExtInside is reset here because PaintCurve turns it to false but not back.
int32_t TXAxis::SetYScaling(bool& Fst, bool& Equal)
{
    Fst = true, Equal = true, FExtInside = true;
    int32_t count = 0;
    const TScaleRec* ref = nullptr;
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TCrvItm* it = Curve(c);
        const TScaleRec& s = it->FNorm.Scale;
        if (!s.Show || !(s.MinMax.MaxVV > s.MinMax.MinVV)) continue;
        ++count;
        it->FYNorm->SetSclMinMax(s.MinMax.MinVV, s.MinMax.MaxVV, it->FCrvRec.bottom(), it->FCrvRec.height());
        it->FYNorm->FUnit = s.Unt;
        it->FYNorm->SetBaseUnit(s.MinMax.BasUnt);
        if (!ref) {
            ref = &s;
            Fst = false;
        } else if (std::fabs(double(ref->MinMax.MinVV) - s.MinMax.MinVV) > 1e-6 ||
                   std::fabs(double(ref->MinMax.MaxVV) - s.MinMax.MaxVV) > 1e-6 ||
                   QString::fromStdString(ref->Unt).compare(QString::fromStdString(s.Unt), Qt::CaseInsensitive) != 0 ||
                   ref->MinMax.BasUnt != s.MinMax.BasUnt) {
            Equal = false;
        }
    }
    return count;
}

// Once both values of FUC are positive, a voltage also gets its share of the nominal value, the le
// groups against FUC[0] and the ll groups against FUC[1]: 241.5 with FUC[0] = 230 adds 105 %.
std::string TXAxis::CalcExtreme(double Val, const TScaleRec& S) const
{
    const std::string v = S.ValAsStr(Val);
    if (FUC[0] > 0 && FUC[1] > 0) {
        if (S.ValGrp == valule || S.ValGrp == valuext_le)
            return fmt::format("{} = {}", v, FltToStrShrt(Val / FUC[0] * 100, ap1, ba_, "%"));
        if (S.ValGrp == valull || S.ValGrp == valuext_ll)
            return fmt::format("{} = {}", v, FltToStrShrt(Val / FUC[1] * 100, ap1, ba_, "%"));
    }
    return v;
}

// Stores canvas, colours and sizes in members, which the other painting methods read, so this has
// to run before them. Without Sen the earlier colours remain. An axis with three rows or fewer
// shows a message; otherwise the display mode selects the method that paints.
void TXAxis::PaintOneAxis(TMvCanvas& Can, TMviGraphControl* Sen, int32_t LnWidFac, bool Multi, bool ActiveOne,
                          bool Lower, bool First, QSize Sz)
{
    FAxiExtrLst.clear();
    FMainCrv = Sen;
    FCan = &Can;
    FLnWid = std::max(LnWidFac, 1);
    FMulti = Multi, FActiveOne = ActiveOne, FLowerAxi = Lower, FFirstAxi = First;
    FSz = Sz;
    if (Sen) {
        FColFont = Sen->ColFont();
        FColPen = Sen->ColPen();
        FColBK = Sen->ColBG();
        FColStop = Sen->ColEnd();
    }
    ResetCursor();
    Can.Font.Color = FColFont;
    Can.Brush = TMvBrush{FGlobal.StyleBackCol, bsClear};
    Can.Pen = CrvPen(FColPen, 1, psSolid);
    // FFontF keeps the size the canvas came with. The painting methods derive their sizes from it
    // and leave others behind, which is why it is set back at the end.
    FFontF = Can.Font.Size;
    FrameRegion(FCrvRec);
    if (Count() <= 3) {
        const std::string msg = fmt::format("Für {} Kurve(n) gibt es jeweils nur {} Auszeichnungspunkte",
                                            GetShownCrvCnt(), Count());
        CenterMsg(FCrvRec, 20, QString::fromStdString(GetIDStr() + "\n" + msg));
    } else {
        switch (FDispMode) {
        case dmQuantile: ShowQuantile(); break;
        case dmFrequency: ShowFrequency(); break;
        case dmHeatmap: ShowHeatmap(); break;
        case dmCorrePunktWolke: ShowCorrelation(false); break;
        case dmCorreFingerPrint: ShowCorrelation(true); break;
        default: ShowAsCurves(); break;
        }
    }
    Can.Font.Size = FFontF;
}

// The order matters: value scales, visible time, time scale, value labels, row pixels, curves,
// queued labels, then band or spectra and the trigger and marker lines. Steps rely on what earlier
// ones have set, and later drawing lies on top.
void TXAxis::ShowAsCurves()
{
    QElapsedTimer clock;
    clock.start();
    bool fst = true, equal = true;
    SetYScaling(fst, equal);
    FRecARMS = FRecARMS && FRecTyp == reRECA && FStack == stForce;
    // Without a curve that has a real range nothing can be scaled; a word axis goes on, since
    // ShowEventGraph makes its own scale.
    if ((fst && !FShowWord) || Count() <= 3) return;
    bool zoom = false;
    int fi = 0, li = 0;
    GetZoomAndIdx(zoom, fi, li);
    fi = std::clamp(fi, 0, Count() - 1);
    li = std::clamp(li, fi, Count() - 1);
    int64_t a, b;
    if (zoom)
        a = FZoomDT.TS1, b = FZoomDT.TS2;
    else if (FExtTimeEna && FExtTime.ChkValid())
        a = FExtTime.TS1, b = FExtTime.TS2;
    else
        a = RowTS(fi), b = RowTS(li);
    FTSVisMin = std::min(a, b);
    FTSVisMax = std::max(a, b);
    FCan->Pen.Color = FColPen;
    TimeScaling(FLowerAxi ? FCrvRec.top() + 1 : FCrvRec.bottom() + 2);
    if (!FShowWord) {
        if (FStack != stNot || FStackForce)
            ShowYScaleStack(FITICShow && FRecTyp == reRECB);
        else
            ShowYScaleCompact();
    }
    const int n = li - fi + 1;
    // Equal spacing by row number instead of time: five rows on a width of 100 land at offsets 0,
    // 20, 40, 60 and 80.
    if (FAequi)
        for (int k = fi; k <= li; ++k) FXX[size_t(k)] = FCrvRec.left() + RoundHalfEven(double(k - fi) * FCrvRec.width() / n);
    else
        FTmNorm.TmNormEach(&FTS[size_t(fi)], size_t(n), &FXX[size_t(fi)]);
    int32_t lastSep = -1;
    if (FShowWord)
        ShowEventGraph(fi, li);
    else
        for (int c = 0; c < GetCurveCnt(); ++c) PaintCurve(c, fi, li, GetCurveCnt() == 1, lastSep);
    PrintExtremLabel();
    FCan->Pen.Mode = pmCopy;
    // Band and spectra share the same rectangle, so the band appears only when there is no
    // spectrum.
    if (FFFTLst.Count() == 0) {
        switch (FAddShow) {
        case addEvt: ShowDaZudezs(false, FFirstAxi); break;
        case addRec: ShowDaZudezs(true, FFirstAxi); break;
        case addFlg: ShowFlagging(FFirstAxi); break;
        case addBin:
        case addBinChange: ShowBinaries(FFirstAxi); break;
        default: break;
        }
    } else {
        FFTYScaling();
        FFFTLst.PaintFFTCurves(*FCan, std::clamp(FCursorIdx, 0, Count() - 1), FColPen, FColBK, FColStop, FPSUSet,
                               FPSISet, FPSUPtr, FPSIPtr);
        FFFTLst.PaintVectorDiagram(*FCan, FColPen, FColBK, FColStop);
        if (FMainCrv) FMainCrv->FForceGene = true;
    }
    if (FMulti) ShowPlantFieldBusbar();
    if (FDura[0] + FDura[1] > 0) TriggerMarker(FTSTrg + std::max(FDura[0], FDura[1]), -1, FGlobal.GetColorList(2), false);
    TriggerMarker(FTSTrg, 0, FGlobal.GetColorRed(), true);
    for (int k = 0; k < GetMarkerCnt(); ++k)
        if (GetMarker(k) >= 0 && GetMarker(k) < Count())
            TriggerMarker(RowTS(GetMarker(k)), k + 1, FGlobal.GetColorList(0), false);
    if (FITICShow && FRecTyp == reRECB) {
        CollectITICExtremes();
        PaintITICCurve();
    }
    FPaintMs = uint32_t(clock.elapsed());
    FCan->Brush = TMvBrush{StyleBackColor(), bsSolid};
    FCan->Font.Color = StyleColorsSet() ? FColFont : StyleFontColor();
    FCan->Font.Size = FFontF - 1;
    FCan->TextOut(FSz.width(), FSz.height(), QString::fromStdString(fmt::format("{}ms", FPaintMs)));
}

// A curve is left out when hidden, without range or too small. A binary painter takes its own path
// and returns early. Otherwise the line is handed to the painter first, then the values are walked
// once more for extremes, average, regression and half-period RMS, whose marks and labels follow.
void TXAxis::PaintCurve(int c, int FI, int LI, bool OnlyOne, int32_t& LastSep)
{
    using namespace mv_curveaxispaint_detail;
    TCrvItm* it = Curve(c);
    const TNormRec& nr = it->FNorm;
    const TScaleRec& sc = nr.Scale;
    if (!sc.Show || FCrvRec.width() <= 10 || it->FCrvRec.height() <= FSz.height() ||
        !(sc.MinMax.MaxVV > sc.MinMax.MinVV))
        return;
    TPaintCrv& p = *it->FPaintCrv;
    // The painter holds the canvas for the length of this call; both ways out from here take it
    // back with nullptr.
    p.SetCann(FCan);
    p.SetPntLen(LI - FI + 1);
    const TLnStylRec ls = CLineStyle[nr.LinSty];
    const TColor col = nr.GetColor();
    FCan->Pen = CrvPen(col, ls.Wid * FLnWid, TPenStyle(ls.Sty));
    FCan->Brush = TMvBrush{FColBK, bsSolid};
    if (p.IsBinary()) {
        auto& bin = static_cast<TPaintCrvBinary&>(p);
        FCan->Brush.Color = col;
        const uint32_t sel = FMsgSetupLst.GetSelItems();
        TUInt32BitSet sb;
        for (uint8_t b = 0; b < 32; ++b)
            if ((sel >> b) & 1u) sb.Set(b, true);
        bin.SetSelBin(sb);
        for (uint8_t b = 0; b < 32; ++b)
            if ((sel >> b) & 1u) bin.SetColNum(b, int32_t(FMsgSetupLst.GetBinColNum(b)));
        bin.PaintFirst(QPoint(FXX[size_t(FI)], it->FCrvRec.top()), int32_t(RowU32(FI)));
        for (int k = FI; k <= LI; ++k) bin.PaintNextBin(FXX[size_t(k)], RowU32(k), k == LI);
        bin.PaintAll();
        p.SetCann(nullptr);
        return;
    }
    TYNorm& yn = *it->FYNorm;
    const TRowColumn<float>& col0 = FYY[size_t(c)];
    p.FAdmDiff = int32_t(std::trunc(double(FCrvRec.width()) / (LI - FI + 1) * 2.5)) + 1;
    it->FExtRec.MinVV.Init();
    it->FExtRec.MaxVV.Init();
    it->FRegLn = TRegression{};
    const int64_t t0 = RowTS(FI);
    // The extremes are offered every value, the regression just those inside the scale. One value
    // outside on any curve makes FExtInside false for the whole axis. Subtracting t0 lets the
    // regression start at the first painted row.
    auto check = [&](int ii, float yy) {
        const bool inside = sc.MinMax.ValInside(yy);
        FExtInside = FExtInside && inside;
        if (FRegLine && inside) it->FRegLn.RegressionAdd(double((RowTS(ii) - t0) / 1000000000), yy);
        it->FExtRec.MaxVV.NewValue(ii, yy);
        it->FExtRec.MinVV.NewValue(ii, yy);
    };
    const double base = CheckItem(double(sc.Rated), double(sc.LevMax));
    // The rows' pixels in one pass over the column, then the painter over all of them.
    const int n = LI - FI + 1;
    FCrvYPix.resize(size_t(n));
    yn.YNormEach(col0.data() + FI, size_t(n), FCrvYPix.data());
    // The line begins at the first value there is; a missing one breaks it (CNoPixel).
    const int f0 = int(std::find_if(FCrvYPix.begin(), FCrvYPix.end(), [](int32_t y) { return y != CNoPixel; }) -
                       FCrvYPix.begin());
    // With all values missing f0 equals n and the painter is not started. If the last row holds
    // the sole value, the count for PaintNextEach is zero.
    if (f0 < n) {
        p.PaintFirst(QPoint(FXX[size_t(FI + f0)], FCrvYPix[size_t(f0)]), yn.YNorm(base));
        p.PaintNextEach(FXX.data() + FI + f0 + 1, FCrvYPix.data() + f0 + 1, n - f0 - 1);
    }
    check(FI, col0[size_t(FI)]);
    TSortFltList avg;
    TAvgArr rms{};
    rms.Init();
    FRecARMSLst.clear();
    int minIdx = -1, maxIdx = -1;
    for (int k = FI + 1; k <= LI; ++k) {
        const float v = col0[size_t(k)];
        check(k, v);
        // Rows with an error bit or a value beyond the scale stay out of the average list, so they
        // do not shift the mean or the percentiles.
        if (FAvgLine && (FStatus[size_t(k)] & CRowErrMask) == 0 && sc.MinMax.ValInside(v)) avg.AddSorValue(v);
        if (FRecARMS) HalfPeriodRMSStep(rms, k, v, minIdx, maxIdx);
    }
    if (FRecARMS) PaintHalfPeriodRMS(*it, minIdx, maxIdx);
    p.PaintAll();
    p.SetCann(nullptr);
    const int32_t m = 2 * FLnWid;
    // The extreme's index is a row number, not an offset from FI. The clamp keeps the lookup
    // inside the painted rows whatever the record holds.
    const int32_t xMax = FXX[size_t(std::clamp(it->FExtRec.MaxVV.Idx, FI, LI))];
    const int32_t xMin = FXX[size_t(std::clamp(it->FExtRec.MinVV.Idx, FI, LI))];
    FCan->Pen = CrvPen(col, FLnWid, psSolid);
    // The maximum's text hangs below its point and the minimum's, shifted up by a text height,
    // stands above, so both point towards the inside of the curve's area.
    ShowExtreme(fmt::format("{}_max={}", nr.SymSyno, CalcExtreme(it->FExtRec.MaxVV.VVV, sc)), col, xMax,
                yn.YNorm(it->FExtRec.MaxVV.VVV), 0, m, FExtLabel, LeftFromCenter(FCrvRec.left(), FCrvRec.right(), xMax));
    ShowExtreme(fmt::format("{}_min={}", nr.SymSyno, CalcExtreme(it->FExtRec.MinVV.VVV, sc)), col, xMin,
                yn.YNorm(it->FExtRec.MinVV.VVV), -FSz.height(), m, FExtLabel,
                LeftFromCenter(FCrvRec.left(), FCrvRec.right(), xMin));
    if (FAvgLine && avg.GetLstCnt() > 0) {
        avg.SortValue();
        const double a = avg.GetAvg();
        const int32_t ya = yn.YNorm(a);
        FCan->Line(FCrvRec.left(), ya, FCrvRec.right(), ya);
        const int32_t x = FCrvRec.left() + 2 * FSz.width();
        // With several curves on one area the strips at the left edge would lie on each other,
        // hence the restriction to a single curve or stForce.
        if (OnlyOne || FStack == stForce) {
            const int32_t L = FCrvRec.left();
            const int32_t b1 = L + int32_t(0.2 * FSz.width()), b2 = L + int32_t(0.8 * FSz.width());
            // Larger values lie higher, at smaller pixel rows, so hi comes first to make the top
            // edge. The four boxes meet at the percentiles, and the outer two, beyond 95 % and
            // below 5 %, are red.
            auto box = [&](double hi, double lo, TColor cc) {
                FCan->Brush = TMvBrush{cc, bsSolid};
                FCan->FillRect(QRect(QPoint(b1, yn.YNorm(hi)), QPoint(b2, yn.YNorm(lo))));
            };
            box(avg.GetMax(), avg.Get95p(), FGlobal.GetColorRed());
            box(avg.Get95p(), avg.Get50p(), FGlobal.GetColorList(2));
            box(avg.Get50p(), avg.Get05p(), FGlobal.GetColorList(2));
            box(avg.Get05p(), avg.GetMin(), FGlobal.GetColorRed());
            const double s = avg.StdDevi();
            if (!std::isnan(s)) {
                FCan->Brush = TMvBrush{col, bsSolid};
                FCan->FillRect(QRect(QPoint(L + FSz.width(), yn.YNorm(a + s)),
                                     QPoint(L + int32_t(1.6 * FSz.width()), yn.YNorm(a - s))));
            }
            ShowExtreme(fmt::format("95%={}", sc.ValAsStr(avg.Get95p())), FGlobal.GetColorList(2), x,
                        yn.YNorm(avg.Get95p()), 0, 0, true, true);
            ShowExtreme(fmt::format("5%={}", sc.ValAsStr(avg.Get05p())), FGlobal.GetColorList(2), x,
                        yn.YNorm(avg.Get05p()), 0, 0, true, true);
        }
        ShowExtreme(fmt::format("Avg={}", sc.ValAsStr(a)), col, x, ya, 0, 0, true, true);
    }
    if (FRegLine) {
        it->FRegLn.RegressionCalc();
        // A run shorter than a second still spans its own time, not zero seconds.
        const double secs = std::max(double(RowTS(LI) - RowTS(FI)) / 1e9, 0.0);
        // aa1 is the value at the first row and bb the slope per second, so aa2 is the end of the
        // line: 230 with 0.01 per second over 600 s gives 236, and the label shows the difference
        // of 6.
        it->FRegLn.aa2 = it->FRegLn.aa1 + it->FRegLn.bb * secs;
        FCan->Pen = CrvPen(col, FLnWid, psSolid);
        FCan->Line(FCrvRec.left(), yn.YNorm(it->FRegLn.aa1), FCrvRec.right(), yn.YNorm(it->FRegLn.aa2));
        AxiTxtOutput(FCrvRec.right() - FSz.width(), yn.YNorm(it->FRegLn.aa2) + 1,
                     fmt::format("Differenz={}", FltToStrShrt(it->FRegLn.aa2 - it->FRegLn.aa1, ap3, sc.Unt)),
                     FFontF - 1, FGlobal.GetColorRed(), alRight, false);
    }
    for (int k = 0; k < GetMarkerCnt(); ++k) {
        const int r = GetMarker(k);
        if (r < FI || r > LI) continue;
        const int32_t x = FXX[size_t(r)];
        ShowExtreme(fmt::format("M{}:{}", k + 1, sc.ValAsStr(col0[size_t(r)], FUC[1], sc.MinMax.BasUnt)), col, x,
                    yn.YNorm(col0[size_t(r)]), -FSz.height() / 2, m, true,
                    LeftFromCenter(FCrvRec.left(), FCrvRec.right(), x));
    }
    FCan->Font.Color = FColFont;
    FCan->Pen.Style = psSolid;
    if (sc.YScl != scPUnt && sc.Rated != 0 && sc.MinMax.ValInside(sc.Rated)) {
        const int32_t y = yn.YNorm(sc.Rated);
        FCan->Line(it->FCrvRec.left(), y, it->FCrvRec.right(), y);
    }
    const int32_t bot = it->FCrvRec.bottom();
    // Curves of one stack end at the same bottom, so LastSep, shared between the calls, keeps the
    // separator from being drawn again; at the axis's own bottom the frame already is the line.
    if (bot != LastSep && bot < FCrvRec.bottom()) {
        FCan->Pen = CrvPen(FColPen, FLnWid, psSolid);
        FCan->Line(it->FCrvRec.left(), bot, it->FCrvRec.right(), bot);
        LastSep = bot;
    }
}

// Feeds one sample in. Nothing is evaluated until the window of AvgLen is full. Each sign change
// closes a half period: its RMS is stored with the row of the crossing, and the sum restarts. The
// first crossing has no complete half period before it, so it is stored with 0 and stays out of
// minimum and maximum.
void TXAxis::HalfPeriodRMSStep(TAvgArr& A, int K, float V, int& MinIdx, int& MaxIdx)
{
    A.SetNxtVal(V);
    if (A.Idx < A.AvgLen) return;
    if (A.SignChange()) {
        // The crossing lies in the middle of the averaging window; the first one opens the trace.
        const int row = std::max(K - A.BackIdx(), 0);
        double r = 0;
        if (!FRecARMSLst.empty()) {
            r = A.RMSCalc();
            const int e = int(FRecARMSLst.size());
            if (MinIdx < 0 || r < FRecARMSLst[size_t(MinIdx)].RMS) MinIdx = e;
            if (MaxIdx < 0 || r > FRecARMSLst[size_t(MaxIdx)].RMS) MaxIdx = e;
        }
        FRecARMSLst.push_back(TRMSCalcRec{row, r});
        A.HPRMSInit();
    }
    // Added after the crossing has been handled, so the current sample counts towards the new half
    // period.
    A.SetRMSVal(V);
}

// Entry 0 carries no RMS, so the trace starts at its pixel column but at the height of entry 1;
// otherwise it would climb from zero. A single entry is therefore not enough to draw.
void TXAxis::PaintHalfPeriodRMS(TCrvItm& C, int MinIdx, int MaxIdx)
{
    const size_t n = FRecARMSLst.size();
    if (n < 2) return;
    TYNorm& yn = *C.FYNorm;
    auto pnt = [&](size_t e) { return QPoint(FXX[size_t(FRecARMSLst[e].Idx)], yn.YNorm(FRecARMSLst[e].RMS)); };
    FCan->MoveTo(FXX[size_t(FRecARMSLst[0].Idx)], yn.YNorm(FRecARMSLst[1].RMS));
    for (size_t e = 1; e < n; ++e) FCan->LineTo(pnt(e).x(), pnt(e).y());
    const TScaleRec& sc = C.FNorm.Scale;
    if (MinIdx > 0)
        AxiTxtOutput(pnt(size_t(MinIdx)).x(), pnt(size_t(MinIdx)).y(),
                     "MIN: " + CalcExtreme(FRecARMSLst[size_t(MinIdx)].RMS, sc), FFontF - 1, FColFont, alLeft, false);
    if (MaxIdx > 0)
        AxiTxtOutput(pnt(size_t(MaxIdx)).x(), pnt(size_t(MaxIdx)).y(),
                     "MAX: " + CalcExtreme(FRecARMSLst[size_t(MaxIdx)].RMS, sc), FFontF - 1, FColFont, alLeft, false);
}

// Here the curves share one area with their own scales, so the axis is labelled in per cent of
// each range. The ends 0 and 100 are placed first and win over the four values between, whose grid
// lines are drawn only with their label.
void TXAxis::ShowYScaleCompact()
{
    const TColor red = FGlobal.GetColorRed();
    const int32_t x = FCrvRec.left() - FSz.width();
    AxiTxtOutput(x, FCrvRec.top(), FltToStrShrt(100, ap0, ba_, "%"), FFontF - 1, red, alRight, false);
    AxiTxtOutput(x, FCrvRec.bottom() - FSz.height(), FltToStrShrt(0, ap0, ba_, "%"), FFontF - 1, red, alRight,
                 false);
    if (FLnWid == 1) {
        int l = 0;
        for (int c = 0; c < GetCurveCnt(); ++c)
            if (GetShowCurve(c))
                ++l, AxiTxtOutput(FYSclRec.left() + FSz.width(), FCrvRec.top() + 1 + l * FSz.height(), GetSym(c),
                                  FFontF - 1, GetColor(c), alLeft, true);
    }
    for (int k = 1; k <= 4; ++k) {
        const int32_t y = FCrvRec.bottom() - RoundHalfEven(FCrvRec.height() / 5.0 * k);
        if (AxiTxtOutput(x, y - FSz.height() / 2, FltToStrShrt(100.0 / 5 * k, ap0, ba_, "%"), FFontF - 1, red, alRight,
                         false)) {
            FCan->Pen = CrvPen(FColPen, FLnWid, psDot);
            FCan->Line(FCrvRec.left(), y, FCrvRec.right(), y);
        }
    }
}

// Labels each stack by its first curve, which lends the rectangle and the pixel scale. A binary
// stack gets input names and the loop goes straight on; the others get end values, curve names,
// grid, zero line and, where asked for, thresholds and limits.
void TXAxis::ShowYScaleStack(bool ITIC)
{
    using namespace mv_curveaxispaint_detail;
    // Emptied before ShowLimitLines queues its labels; the curves add theirs later, so clearing
    // after them would lose both.
    FAxiExtrLst.clear();
    for (int sIdx = 0; sIdx < FStackLst.Count(); ++sIdx) {
        const TStackCount& st = *FStackLst.Items(sIdx);
        int first = -1;
        for (int c = 0; c < 256 && c < GetCurveCnt(); ++c)
            if (st.ss.Test(size_t(c))) {
                first = c;
                break;
            }
        if (first < 0) continue;
        TCrvItm& C = *Curve(first);
        const QRect R = C.FCrvRec;
        if (st.Scl.YScl == scBin) {
            const uint32_t sel = FMsgSetupLst.GetSelItems();
            const int n = int(std::popcount(sel));
            const double step = double(R.height()) / (n + 1);
            int k = 0;
            for (int b = 0; b < 32; ++b) {
                if (!((sel >> b) & 1u)) continue;
                // Counted before the null check, so an input without setup keeps its place and the
                // names below do not move up.
                ++k;
                const TMsgSetup* m = FMsgSetupLst.Items(b);
                if (!m) continue;
                const int32_t y = R.top() + int32_t(std::trunc(step * k - FSz.height() / 2));
                FCan->Font.Size = FFontF - 1;
                const int32_t w = FCan->TextWidth(Q(m->Design));
                // The long name is used between one and ten cell widths; an empty or overlong one
                // gives way to sym.
                const std::string name = w >= FSz.width() && w <= 10 * FSz.width() ? m->Design : m->sym;
                AxiTxtOutput(R.left() - FSz.width() / 2, y, name, FFontF - 1,
                             FGlobal.GetColorCurve(int32_t(m->ColNum), 0), alRight, false);
            }
            AxiTxtOutput(FYSclRec.left() + FSz.width(), R.top(), "BINARY", FFontF - 1, FColFont, alLeft, true);
            continue;
        }
        std::string top, bottom;
        if (st.Scl.YScl == scPUnt) {
            top = FltToStrShrt(FpUntVal.Max, ap0, ba_, "%");
            bottom = FltToStrShrt(FpUntVal.Min, ap0, ba_, "%");
        } else {
            top = C.FNorm.Scale.ValAsStr(st.Scl.MinMax.MaxVV);
            bottom = C.FNorm.Scale.ValAsStr(st.Scl.MinMax.MinVV);
        }
        if (FLnWid == 1 && st.Scl.YScl != scLin) {
            FCan->Font.Size = FFontF - 1;
            const QString nm = QString::fromLatin1(CYAxiScale[st.Scl.YScl]);
            const int32_t w = FCan->TextWidth(nm + QStringLiteral("I"));
            const int32_t bx = FYSclRec.right() - FSz.width() / 2;
            const QRect box(QPoint(bx - w, R.bottom() - FSz.height()), QPoint(bx, R.bottom()));
            FCan->Brush.Style = bsSolid;
            FCan->FillRect(box);
            FCan->TextOut(box.left() + 2, box.top(), nm);
            if (st.Scl.YScl == scPUnt) {
                FpUnitRec = box;
                // A raised button: light edges top and left, shadow bottom and right, two pixels each.
                for (int k = 0; k < 2; ++k) {
                    const QRect e = box.adjusted(k, k, -k, -k);
                    FCan->Pen = CrvPen(ColorToRGB(clBtnHighlight), 1, psSolid);
                    FCan->Line(e.left(), e.bottom(), e.left(), e.top());
                    FCan->Line(e.left(), e.top(), e.right(), e.top());
                    FCan->Pen = CrvPen(ColorToRGB(clBtnShadow), 1, psSolid);
                    FCan->Line(e.right(), e.top(), e.right(), e.bottom());
                    FCan->Line(e.right(), e.bottom(), e.left(), e.bottom());
                }
            }
        }
        AxiTxtOutput(R.left() - FSz.width(), R.top(), fmt::format("{}/{}", top, C.FYNorm->SclCnt()), FFontF - 1,
                     FGlobal.GetColorList(0), alRight, false);
        AxiTxtOutput(R.left() - FSz.width(), R.bottom() - FSz.height(), bottom, FFontF - 1, FGlobal.GetColorList(0),
                     alRight, false);
        if (R.height() <= FSz.height()) continue;
        int nn = 0;
        for (int c = 0; c < GetCurveCnt(); ++c)
            if (c < 256 && st.ss.Test(size_t(c))) {
                ++nn;
                // Names stop a line before the bottom: 100 pixels with a text height of 20 leave
                // room for three.
                if (R.top() + nn * FSz.height() < R.bottom() - FSz.height())
                    AxiTxtOutput(FYSclRec.left() + FSz.width(), R.top() + nn * FSz.height(), GetSym(c), FFontF - 1,
                                 GetColor(c), alLeft, true);
            }
        C.FYNorm->SetFixed(FFixYScale ? 3 : 0);
        C.FYNorm->SetSclMinMax(st.Scl.MinMax.MinVV, st.Scl.MinMax.MaxVV, R.bottom(), R.height());
        TMvPen grid = CrvPen(CheckSysCol(FColPen), FLnWid, psUserStyle);
        grid.Dashes = {CDotLine[FGlobal.BoldGrid ? 1 : 0][0], CDotLine[FGlobal.BoldGrid ? 1 : 0][1]};
        for (int32_t k = 0; k < C.FYNorm->SclCnt(); ++k) {
            const double v = C.FYNorm->ScaleAt(k);
            const int32_t y = C.FYNorm->YNorm(v);
            if (AxiTxtOutput(R.left() - FSz.width(), y - FSz.height() / 2,
                             fmt::format("{}/{}", C.FNorm.Scale.ValAsStr(v), k), FFontF - 1, FColFont, alRight, false)) {
                FCan->Pen = grid;
                FCan->Line(R.left(), y, R.right(), y);
            }
        }
        if (C.FYNorm->NullLine()) {
            FCan->Pen = CrvPen(FColPen, FLnWid, psDot);
            const int32_t y = C.FYNorm->YNorm(0);
            FCan->Line(R.left(), y, R.right(), y);
        }
        if (ITIC && (C.FNorm.Scale.ValGrp == valule || C.FNorm.Scale.ValGrp == valull)) {
            std::vector<std::pair<QPoint, std::string>> sl;
            DrawDirectThreshold(R, C.FNorm.Scale, FITICLowThresh, false, 1, sl);
            DrawDirectThreshold(R, C.FNorm.Scale, FITICUppThresh, true, -FSz.height() - 1, sl);
            if (!FITICDirHide)
                for (const auto& [pt, txt] : sl) AxiTxtOutput(pt.x(), pt.y(), txt, FFontF - 1, FColFont, alLeft, false);
        }
        if (FLimLine && (FRecTyp == reNone || FRecTyp == reRECB)) ShowLimitLines(C, R);
    }
}

// A point is milliseconds after the trigger and per cent of the nominal voltage: X = 20, Y = 80
// with 230 nominal is 184 at 20 ms, and on a scale of 0 to 230 over 200 pixels it lies 160 above
// the bottom. Points outside the visible time or scale are skipped; the texts are collected in SL
// for the caller.
void TXAxis::DrawDirectThreshold(const QRect& R, const TScaleRec& Scl, const TPointChara& Pnts, bool FromTop,
                                 int32_t Off, std::vector<std::pair<QPoint, std::string>>& SL)
{
    if (FTSTrg < FTSVisMin || FTSTrg > FTSVisMax) return;
    FCan->Pen = CrvPen(FGlobal.GetColorRed(), 2, psSolid);
    const double lo = Scl.MinMax.MinVV, hi = Scl.MinMax.MaxVV;
    const double uc = Scl.ValGrp == valull ? FUC[1] : FUC[0];
    if (!(hi > lo)) return;
    int32_t lastY = -1;
    for (size_t j = 0; j < Pnts.pp.size(); ++j) {
        const TPoint& p = Pnts.pp[j];
        const double v = p.Y / 100.0 * uc;
        const int64_t t = FTSTrg + int64_t(p.X) * 1000000;
        if (t < FTSVisMin || t > FTSVisMax || v < lo || v > hi) continue;
        const int32_t x = FTmNorm.TmNorm(t);
        const int32_t y = R.bottom() - RoundHalfEven((v - lo) / (hi - lo) * R.height());
        // The first point drawn is reached by a line from the top or bottom edge, lastY being
        // negative until then; the last level is drawn on to the right edge.
        if (lastY < 0) FCan->MoveTo(x, FromTop ? R.top() : R.bottom());
        FCan->LineTo(x, y);
        lastY = y;
        SL.emplace_back(QPoint(x + 2, std::max(0, Off + y)), fmt::format("{}:[{}{},{}%]", j, p.X, "ms", p.Y));
    }
    if (lastY >= 0) FCan->LineTo(R.right(), lastY);
}

// NaN stands for no limit, so each value group fills in what it knows and the rest falls away in
// the lambda, as do limits outside the scale. Where IsUNE holds there is an upper limit alone.
void TXAxis::ShowLimitLines(const TCrvItm& C, const QRect& R)
{
    const TScaleRec& s = C.FNorm.Scale;
    double lo = NAN, nom = NAN, up = NAN;
    std::string loP, upP;
    const TBasicSetup& b = FDS.Basic;
    switch (s.ValGrp) {
    case valfrq:
    case valfext: lo = b.FTFCL, up = b.FTFCU; break;
    case valule:
    case valuext_le:
        if (C.FNorm.IsUNE()) {
            up = FUppNE;
        } else {
            lo = FLowLE, nom = FUC[0], up = FUppLE;
            loP = FltToStrShrt(FLowLEPrc, ap1, ba_, "%"), upP = FltToStrShrt(FUppLEPrc, ap1, ba_, "%");
        }
        break;
    case valull:
    case valuext_ll:
        lo = FLowLL, nom = FUC[1], up = FUppLL;
        loP = FltToStrShrt(FLowLLPrc, ap1, ba_, "%"), upP = FltToStrShrt(FUppLLPrc, ap1, ba_, "%");
        break;
    case valthdu: up = FDS.GetTHDU(); break;
    case valpst:
    case valplt: up = b.tplt; break;
    case valuu: up = b.tuu; break;
    case valhrmuo:
    case valhrmue:
        if (s.HrmNum <= 50) up = FDS.GetHrmNum(vcVolt, s.HrmNum);
        break;
    case valfbandu:
        if (s.HrmNum >= 1 && s.HrmNum < FDS.TFB.size()) up = FDS.TFB[s.HrmNum];
        break;
    default: break;
    }
    // The line is drawn at once, but its text goes through ShowExtreme and appears after the
    // curves. off lifts the lower limit's text above its line, while the negative values put the
    // others just below.
    auto line = [&](double v, int32_t off, const std::string& txt, TColor col) {
        if (std::isnan(v) || !C.FYNorm->InScale(v)) return;
        const int32_t y = C.FYNorm->YNorm(v);
        FCan->Pen = CrvPen(col, FLnWid, psSolid);
        FCan->Line(R.left(), y, R.right(), y);
        ShowExtreme(txt, col, FCrvRec.left() + 3 * FSz.width(), y - off, 0, 0, true, true);
    };
    line(lo, int32_t(0.7 * FSz.height()), fmt::format("Lower={} {}", FltToStrShrt(lo, ap2, s.Unt), loP),
         FGlobal.GetColorRed());
    line(nom, -FLnWid, "Nominal=" + FltToStrShrt(nom, ap2, s.Unt), FGlobal.GetColorList(2));
    line(up, -FLnWid, fmt::format("Upper={} {}", FltToStrShrt(up, ap2, s.Unt), upP), FGlobal.GetColorRed());
    FCan->Brush.Style = bsClear;
}

// Scales the spectra from 0 to MaxPerc over the band's rectangle. ShowAsCurves calls it before
// PaintFFTCurves, and the labels below need the scale as well, so SetSclMinMax has to come before
// them.
void TXAxis::FFTYScaling()
{
    const QRect& b = FFFTLst.FBinFFTRect;
    FCan->Font.Color = FColFont;
    FCan->Brush.Style = bsClear;
    FFFTLst.FfftYNrm.FUnit = "%";
    FFFTLst.FfftYNrm.SetFixed(3);
    FFFTLst.FfftYNrm.SetSclMinMax(0, FFFTLst.FfftSclRec.MaxPerc, b.bottom(), b.height());
    AxiTxtOutput(FYSclRec.left(), b.top(), "Scale x=100%", FFontF - 1, FColFont, alLeft, false);
    for (int j = 0; j < FFFTLst.Count(); ++j)
        AxiTxtOutput(FYSclRec.left(), b.top() + (j + 1) * FSz.height(), FFFTLst.Items(j)->FfftScl, FFontF - 1,
                     FFFTLst.Items(j)->FfftCol, alLeft, false);
    for (int32_t k = 0; k < FFFTLst.FfftYNrm.SclCnt(); ++k) {
        const double v = FFFTLst.FfftYNrm.ScaleAt(k);
        AxiTxtOutput(b.left() - FSz.width() / 2, FFFTLst.FfftYNrm.YNorm(v) - FSz.height() / 2,
                     FFFTLst.FfftYNrm.TextUntAt(v), FFontF - 1, FColFont, alRight, true);
    }
}

// The box grows upwards from the lower left of the scale area, by as many lines as there are texts
// that are not empty, and is widened when a text exceeds the free space beside the curves. A solid
// border marks the active axis, a dotted one the others.
void TXAxis::ShowPlantFieldBusbar()
{
    FCan->Font.Size = FFontF - 1;
    const std::array<std::string, 3> t = {fmt::format("{}:{}", FTblInf.IDFullBB, FDevice), FPlant, FField};
    int32_t width = FCrvRec.left() - FYSclRec.left() - 2 * FSz.width();
    int lines = 0;
    for (const auto& s : t) {
        width = std::max(width, FCan->TextWidth(QString::fromStdString(s)));
        lines += s.empty() ? 0 : 1;
    }
    width += FSz.width();
    const QRect box(QPoint(FYSclRec.left() + FSz.width(), int32_t(FYSclRec.bottom() - lines * FSz.height() * 1.1)),
                    QPoint(FYSclRec.left() + width, FYSclRec.bottom()));
    FCan->Brush = TMvBrush{FColBK, bsSolid};
    FCan->Pen = CrvPen(FColPen, 1, FActiveOne ? psSolid : psDot);
    FCan->Rectangle(box);
    FCan->Brush.Style = bsClear;
    int32_t x = box.left() + RoundHalfEven(0.3 * FSz.width()), y = box.top() + RoundHalfEven(0.3 * FSz.width());
    for (const auto& s : t) {
        if (s.empty()) continue;
        AxiTxtOutput(x, y, s, FFontF - 1, FColFont, alLeft, true);
        y += FSz.height() - 1;
    }
    FCan->Font.Size = FFontF + 1;
}

// Starts from three fixed bits, 15, 20 and 25 for ls3Ltr or else 0, 5 and 10, and adds those that
// the table holds for FLtrSys. MvNovaFlagging ignores status bits outside the result.
uint32_t TXAxis::GetFlagMask() const
{
    uint32_t m = FLtrSys == ls3Ltr ? 0x02108000u : 0x00000421u;
    const auto& set = CNovaFlagSet[feWithoutRVC][FLtrSys];
    for (uint8_t b = 0; b < 32; ++b)
        if (set.Test(b)) m |= 1u << b;
    return m;
}

// v values give v(v-1)/2 pairs, and a started row counts in full: five values are 10 pairs, which
// on, say, 3 columns take 4 rows. The column table starts at v = 2; values outside CCorreRgn yield
// an invalid QSize.
QSize TXAxis::CorrelationTiles(int v)
{
    if (v < CCorreRgn[0] || v > CCorreRgn[1]) return {};
    const int p = v * (v - 1) / 2;
    const int c = CCorreItmPerRow[size_t(v - 2)];
    return QSize(c, p / c + (p % c > 0 ? 1 : 0));
}

// The last argument gives the direction of the test, -1 for the lower threshold and 1 for the
// upper one, so it must change together with the threshold object.
bool TXAxis::ITICViolation(int32_t DurMs, float Perc, bool Lower)
{
    return Lower ? FITICLowThresh.Violation(DurMs, Perc, -1) : FITICUppThresh.Violation(DurMs, Perc, 1);
}

} // namespace mv
