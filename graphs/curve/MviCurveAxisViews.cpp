// The other views of one time axis: quantile curves, class frequencies, heat maps and the
// correlation of curve pairs (drawn by the graph base), and the ITIC diagram of a reduced-rate
// recording with its judgement of the painted voltage extremes.
#include "MviCurveAxis.h"
#include "MvStyleColors.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MviClassConvert.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_curveaxisviews_detail {
constexpr double CYMaxScl = 210;
constexpr std::array<const char*, 2> CUCInfo = {"UCLE", "UCLL"};
constexpr TColor CITICGreen = RGB(0, 128, 0), CITICRed = RGB(255, 0, 0), CITICLime = RGB(0, 255, 0);
QString QV(const std::string& s) { return QString::fromStdString(s); }
} // namespace mv_curveaxisviews_detail

std::vector<int> TXAxis::ShownCurves() const
{
    std::vector<int> v;
    for (int c = 0; c < GetCurveCnt(); ++c)
        if (GetShowCurve(c)) v.push_back(c);
    return v;
}

QRect TXAxis::CalcPaintRect(const QRect& R, int Idx, int Num)
{
    const double h = double(R.height()) / std::max(Num, 1);
    return QRect(QPoint(R.left(), R.top() + RoundHalfEven(h * Idx)),
                 QPoint(R.right(), R.top() + RoundHalfEven(h * (Idx + 1)) - 1));
}

void TXAxis::VisibleRows(int& FI, int& LI) const
{
    bool zoom = false;
    GetZoomAndIdx(zoom, FI, LI);
    FI = std::clamp(FI, 0, std::max(Count() - 1, 0));
    LI = std::clamp(LI, FI, std::max(Count() - 1, 0));
}

void TXAxis::ShowQuantile()
{
    if (!FMainCrv) return;
    int fi = 0, li = 0;
    VisibleRows(fi, li);
    FMainCrv->FQuantLst.clear();
    const std::vector<int> shown = ShownCurves();
    const int n = int(shown.size());
    std::vector<float> vals;
    for (int k = 0; k < n; ++k) {
        const int c = shown[size_t(k)];
        const TNormRec& nr = Curve(c)->FNorm;
        const TScaleRec& sc = nr.Scale;
        TOnePercQuant q;
        q.QuaLen = std::clamp(FMainCrv->FQuaNum, 1, 200);
        q.Sym = nr.SymSyno;
        q.Unt = sc.Unt;
        q.Col = nr.GetColor();
        vals.assign(FYY[size_t(c)].data() + fi, FYY[size_t(c)].data() + li + 1);
        std::erase_if(vals, [](float v) { return std::isnan(v); });  // missing values
        if (vals.empty()) vals.push_back(0);
        std::sort(vals.begin(), vals.end());
        q.QuaRec[0] = vals.front();
        for (int j = 1; j <= q.QuaLen; ++j)
            q.QuaRec[size_t(j)] = vals[size_t(std::clamp(q.CalcQuantIdx(j, int(vals.size())), 0, int(vals.size()) - 1))];
        const QRect R = CalcPaintRect(FCrvRec, k, n);
        FMainCrv->PaintYYGrid(*FCan, R, q.Sym, q.Unt, q.Col, sc.Rated, sc.MinMax.MinVV, sc.MinMax.MaxVV,
                              std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
        FMainCrv->PaintQuantil(*FCan, "", R, q, sc.MinMax.MinVV, sc.MinMax.MaxVV, std::numeric_limits<float>::lowest(),
                               std::numeric_limits<float>::max(), n == c + 1);
    }
}

TFrequency TXAxis::FrequencyOf(int c, int FI, int LI, int32_t Classes, double& Avg, double& Dev) const
{
    const TNormRec& nr = Curve(c)->FNorm;
    const TScaleRec& sc = nr.Scale;
    TFrequency f;
    f.FrqLen = std::clamp(Classes, 1, 100);
    f.Sym = nr.SymSyno;
    f.Unt = sc.Unt;
    f.Col = nr.GetColor();
    f.SclMin = sc.MinMax.MinVV;
    f.SclMax = sc.MinMax.MaxVV;
    double sum = 0;
    int N = 0;
    for (int r = FI; r <= LI; ++r) {
        const float v = Val(r, c);
        if (std::isnan(v)) continue;  // missing
        const int32_t cls = std::clamp(CalcFrequencyCls(f.FrqLen, v, f.SclMin, f.SclMax), 0, f.FrqLen - 1);
        f.MaxNum = std::max(f.MaxNum, ++f.FrqRec[size_t(cls)]);
        sum += v;
        ++N;
    }
    Avg = N > 0 ? sum / N : 0;
    double sq = 0;
    for (int r = FI; r <= LI; ++r)
        if (!std::isnan(Val(r, c))) sq += (Avg - Val(r, c)) * (Avg - Val(r, c));
    Dev = N > 1 ? std::sqrt(sq / (N - 1)) : 0;
    return f;
}

void TXAxis::ShowFrequency()
{
    if (!FMainCrv) return;
    int fi = 0, li = 0;
    VisibleRows(fi, li);
    FMainCrv->FFrequencyLst.clear();
    const std::vector<int> shown = ShownCurves();
    const int n = int(shown.size());
    for (int k = 0; k < n; ++k) {
        const int c = shown[size_t(k)];
        double a = 0, s = 0;
        TFrequency f = FrequencyOf(c, fi, li, FMainCrv->FFrqNum, a, s);
        // the shares are of the values there are: a missing one is in no class
        int32_t total = 0;
        for (int32_t j = 0; j < f.FrqLen; ++j) total += f.FrqRec[size_t(j)];
        FMainCrv->PaintFrequent(*FCan, "", CalcPaintRect(FCrvRec, k, n), f, f.MaxNum, std::max(total, 1), float(a), float(s),
                                Curve(c)->FNorm.Scale.Rated, 0, 0, true, true);
    }
    if (n > 0) PaintFrqBtn(FYSclRec);
}

void TXAxis::ShowHeatmap()
{
    if (!FMainCrv) return;
    const int32_t secs = FTblInf.Valid ? int32_t(std::trunc(CMvTmBase[FTblInf.Cls])) : 0;
    if (secs < 1) return;
    int fi = 0, li = 0;
    VisibleRows(fi, li);
    FHeatPolSet = {};
    const std::vector<int> shown = ShownCurves();
    const int n = int(shown.size());
    std::vector<TTSValRec> lst;
    for (int k = 0; k < n; ++k) {
        const int c = shown[size_t(k)];
        const TNormRec& nr = Curve(c)->FNorm;
        lst.clear();
        for (int r = fi; r <= li; ++r) lst.push_back(TTSValRec{RowTS(r), Val(r, c)});
        THeatPolari pol = hpUniPol;
        FMainCrv->PaintHeatRgn(*FCan, "", CalcPaintRect(FCrvRec, k, n), lst, secs,
                               fmt::format("{} [{}]", nr.SymSyno, nr.Scale.GetCmpUnt()), nr.Scale.Rated,
                               nr.Scale.MinMax.MinVV, nr.Scale.MinMax.MaxVV, c < n - 1, pol);
        FHeatPolSet.Include(pol);
    }
}

void TXAxis::ShowCorrelation(bool Fingerprint)
{
    using namespace mv_curveaxisviews_detail;
    if (!FMainCrv) return;
    const std::vector<int> shown = ShownCurves();
    const int v = int(shown.size());
    const QSize tiles = CorrelationTiles(v);
    if (tiles.isEmpty()) {
        CenterMsg(FCrvRec, FFontF + 4,
                  QV(fmt::format("Die Anzahl der Parameter muss zwischen {} und {} liegen!", CCorreRgn[0], CCorreRgn[1])));
        return;
    }
    int fi = 0, li = 0;
    VisibleRows(fi, li);
    std::vector<TColor> cols;
    std::vector<std::string> clsTxt;
    for (int i = 0; i < 16; ++i) {
        cols.push_back(CColor16[size_t(i)]);
        clsTxt.push_back("<= " + FltToStrShrt((i + 1) / 16.0 * 100, ap1, "%"));
    }
    const int32_t cw = FCrvRec.width() / tiles.width(), ch = FCrvRec.height() / tiles.height();
    int pair = 0;
    for (int a = 0; a < v; ++a)
        for (int b = a + 1; b < v; ++b, ++pair) {
            const int col = pair % tiles.width(), row = pair / tiles.width();
            const QRect cell(FCrvRec.left() + cw * col, FCrvRec.top() + ch * row, cw, ch);
            const TCrvItm& X = *Curve(shown[size_t(a)]);
            const TCrvItm& Y = *Curve(shown[size_t(b)]);
            FCorreLst.clear();
            for (int r = fi; r <= li; ++r) FCorreLst.push_back(TCorreRec{Val(r, shown[size_t(a)]), Val(r, shown[size_t(b)])});
            const TScaleRec& xs = X.FNorm.Scale;
            const TScaleRec& ys = Y.FNorm.Scale;
            FMainCrv->PaintCorrelation(*FCan, FCorreLst, cols, Fingerprint, "", X.FNorm.SymSyno, xs.Unt, xs.AftPnt,
                                       Y.FNorm.SymSyno, ys.Unt, ys.AftPnt, xs.MinMax.MinVV, xs.MinMax.MaxVV,
                                       ys.MinMax.MinVV, ys.MinMax.MaxVV, X.FNorm.GetColor(), Y.FNorm.GetColor(),
                                       CLineStyle[X.FNorm.LinSty].Wid, pair, cell);
        }
    if (!Fingerprint) return;
    AxiTxtOutput(FYSclRec.left() + FSz.width(), FYSclRec.top() + FSz.height(), "in [%] vom Maxwert:", FFontF - 1,
                 FColFont, alLeft, false);
    for (int i = 0; i < 16; ++i) {
        const QRect box(QPoint(FYSclRec.left() + FSz.width(), FCrvRec.top() + (i + 2) * FSz.height()),
                        QPoint(FYSclRec.left() + 2 * FSz.width() - 1, FCrvRec.top() + (i + 3) * FSz.height() - 1));
        FCan->Pen = CrvPen(cols[size_t(i)], 1, psSolid);
        FCan->Brush = TMvBrush{cols[size_t(i)], bsSolid};
        FCan->Rectangle(box);
        AxiTxtOutput(box.right() + 1 + FSz.width(), box.top(), clsTxt[size_t(i)], FFontF - 1, FColFont, alLeft, false);
    }
    PaintFrqBtn(FYSclRec);
}

void TXAxis::PaintFrqBtn(QRect R)
{
    FCan->Pen = CrvPen(StylePenColor(), 1, psSolid);
    FCan->Brush = TMvBrush{StyleBtnColor(), bsSolid};
    FCan->Font.Color = StylePenColor();
    FCan->Font.Orientation = 0;
    const QSize t = FCan->TextExtent(QStringLiteral("#"));
    const int32_t h = t.height() + 2;
    R.translate(t.width() / 2, h / 2);
    R.setRight(R.left() + RoundHalfEven(2.8 * t.width()) - 1);
    for (int k = 0; k < 2; ++k) {
        R.moveTop(R.top() + h);
        R.setBottom(R.top() + RoundHalfEven(0.9 * h) - 1);
        FCan->Rectangle(R);
        const QRect in = R.adjusted(0, 1, 0, -1);
        const QString txt = QString::fromStdString(fmt::format("{}{}", k == 0 ? "-" : "+", 5));
        const QSize e = FCan->TextExtent(txt);
        FCan->Brush.Style = bsClear;
        FCan->TextOut(in.left() + (in.width() - e.width()) / 2, in.top() + (in.height() - e.height()) / 2, txt);
        FCan->Brush.Style = bsSolid;
        FMinusPlus[size_t(k)] = in;
        R = in;
    }
}

// --- ITIC ---

void TXAxis::CollectITICExtremes()
{
    for (int g = 0; g < 2; ++g) {
        FMinVal[size_t(g)].VV = CMaxSingle;
        FMaxVal[size_t(g)].VV = -CMaxSingle;
    }
    for (int c = 0; c < GetCurveCnt(); ++c) {
        const TCrvItm& it = *Curve(c);
        const TNormRec& nr = it.FNorm;
        if (!nr.Scale.Show) continue;
        int g = -1;
        if (nr.Scale.ValGrp == valule && !nr.IsUNE() && !nr.IsMagniPhase()) g = 0;
        if (nr.Scale.ValGrp == valull && !nr.IsMagniPhase()) g = 1;
        if (g < 0) continue;
        TVoltExt& mn = FMinVal[size_t(g)];
        TVoltExt& mx = FMaxVal[size_t(g)];
        if (mn.VV > it.FExtRec.MinVV.VVV) mn = TVoltExt{it.FExtRec.MinVV.VVV, nr.Phase};
        if (it.FExtRec.MaxVV.VVV > mx.VV) mx = TVoltExt{it.FExtRec.MaxVV.VVV, nr.Phase};
    }
}

void TXAxis::PaintITICCurve()
{
    using namespace mv_curveaxisviews_detail;
    const int vg = FLtrSys == ls3Ltr ? 1 : 0;
    FITICViola = {false, false};
    const QRect outer(QPoint(FCrvRec.right() - int32_t(0.33 * FCrvRec.width()), FCrvRec.top() + FSz.width()),
                      QPoint(FCrvRec.right() - int32_t(0.2 * FSz.width()), FCrvRec.top() + int32_t(0.45 * FCrvRec.height())));
    FCan->Pen = CrvPen(FColPen, 1, psSolid);
    FCan->Brush = TMvBrush{FColStop, bsSolid};
    FCan->Rectangle(outer);
    FCan->Font.Size = FFontF - 1;
    const int32_t w = FCan->TextWidth(QV(FltToStrShrt(210, ap0, "%")));
    const QRect P(QPoint(outer.left() + int32_t(1.2 * w), outer.top() + int32_t(0.35 * FSz.height())),
                  QPoint(outer.right() - int32_t(0.5 * FSz.width()), outer.bottom() - int32_t(1.1 * FSz.height())));
    if (P.width() < 10 || P.height() < 10) return;
    TXLogNorm dn;
    dn.SetSclMinMax(1, 100000, P.left(), P.width());
    auto yy = [&](double v) { return P.bottom() - RoundHalfEven(v / CYMaxScl * P.height()); };
    FCan->Brush.Style = bsClear;
    // Duration grid.
    FCan->Pen = FMainCrv ? FMainCrv->LightDotLine() : CrvPen(FColPen, 1, psDot);
    AxiTxtOutput(P.right() - 1, P.bottom() + 1, "Dauer", FFontF - 1, FColFont, alRight, false);
    for (int32_t j = 1; j <= dn.SclCnt(); ++j) {
        const double t = dn.ScaleAt(j);
        const int32_t x = dn.YNorm(t);
        if (x < P.left() || x > P.right()) continue;
        FCan->Line(x, P.top(), x, P.bottom());
        const std::string s = MilliSecToDuration(uint64_t(std::llround(t)));
        const int32_t tw = FCan->TextWidth(QV(s));
        AxiTxtOutput(x + tw / 2, P.bottom() + 1, s, FFontF - 1, FColFont, alRight, false);
    }
    // Depth grid with the tolerance band of the declared voltage.
    for (int j = 0; j <= 7; ++j) {
        const double v = j / 7.0 * CYMaxScl;
        const int32_t y = yy(v);
        AxiTxtOutput(P.left() - 1, y - int32_t(0.3 * FSz.height()), FltToStrShrt(v, ap0, "%"), FFontF - 1, FColFont,
                     alRight, false);
        if (j >= 1 && j <= 6) FCan->Line(P.left(), y, P.right(), y);
    }
    FCan->Brush = TMvBrush{CITICLime, bsSolid};
    FCan->FillRect(QRect(QPoint(P.left() + 1, yy(110)), QPoint(P.right() - 1, yy(90))));
    FCan->Brush.Style = bsClear;
    FCan->Pen = CrvPen(FColPen, 1, psSolid);
    FCan->Line(P.left(), yy(100), P.right(), yy(100));
    AxiTxtOutput(P.left() + FSz.width(), yy(100) - FSz.height(),
                 fmt::format("{}={}", CUCInfo[size_t(vg)], FltToStrShrt(FUC[size_t(vg)], ap2, "V")), FFontF - 1,
                 FGlobal.GetColorList(0), alLeft, false);
    // Limit curves.
    FCan->Pen = CrvPen(FGlobal.GetColorRed(), FLnWid, psSolid);
    auto threshold = [&](const TPointChara& pc, int32_t yOff) {
        if (pc.pp.empty()) return;
        double x1 = pc.pp[0].X, y1 = pc.pp[0].Y;
        FCan->MoveTo(dn.YNorm(x1), yy(y1));
        for (size_t i = 1; i < pc.pp.size(); ++i) {
            const double x2 = pc.pp[i].X, y2 = pc.pp[i].Y;
            if (x2 == x1)
                FCan->LineTo(dn.YNorm(x2), yy(y2));
            else
                for (int s = 1; s <= 10; ++s)
                    FCan->LineTo(dn.YNorm(x1 + (x2 - x1) / 10 * s), yy(y1 + (y2 - y1) / 10 * s));
            x1 = x2, y1 = y2;
        }
        FCan->LineTo(dn.YNorm(100000), yy(y1));
        for (size_t j = 1; j < pc.pp.size(); ++j) {
            const std::string lab = fmt::format("[{}]", j + 1);
            const int32_t x = dn.YNorm(pc.pp[j].X);
            if (FCan->TextWidth(QV(lab)) + x < outer.right())
                AxiTxtOutput(x + 2, yOff + yy(pc.pp[j].Y), lab, FFontF - 1, FColFont, alLeft, false);
        }
        FCan->Pen = CrvPen(FGlobal.GetColorRed(), FLnWid, psSolid);
    };
    threshold(FITICLowThresh, 1);
    threshold(FITICUppThresh, -FSz.height() - 1);
    // Judgement of the painted extremes.
    const int32_t d = int32_t(std::clamp<int64_t>(FDura[size_t(vg)] / 1000000, 1, 100000));
    double loP = NAN, hiP = NAN;
    const double uc = FUC[size_t(vg)];
    if (uc > 0 && FMinVal[size_t(vg)].VV >= -0.00001 && FMinVal[size_t(vg)].VV <= 1000000) {
        loP = FMinVal[size_t(vg)].VV / uc * 100;
        FITICViola[0] = ITICViolation(d, float(loP), true);
    }
    if (uc > 0 && FMaxVal[size_t(vg)].VV >= -0.00001 && FMaxVal[size_t(vg)].VV <= 1000000) {
        hiP = FMaxVal[size_t(vg)].VV / uc * 100;
        FITICViola[1] = ITICViolation(d, float(hiP), false);
    }
    // Marks: a triangle down at the lowest, up at the highest value; unjudged extremes get none.
    const int32_t e = int32_t(0.35 * FCan->TextWidth(QStringLiteral("#")));
    const int32_t x = dn.YNorm(std::max(d, 10));
    const bool left = LeftFromCenter(P.left(), P.right(), x);
    auto mark = [&](double perc, bool lower) {
        const TColor col = FITICViola[lower ? 0 : 1] ? CITICRed : CITICGreen;
        FCan->Pen = CrvPen(col, 1, psSolid);
        FCan->Brush = TMvBrush{col, bsSolid};
        const int32_t y = yy(std::clamp(perc, 0.0, CYMaxScl));
        if (lower) {
            const QPoint tri[] = {{x - e, y - 2 * e}, {x + e, y - 2 * e}, {x, y}};
            FCan->Polygon(tri);
        } else {
            const QPoint tri[] = {{x + e, y + 2 * e}, {x - e, y + 2 * e}, {x, y}};
            FCan->Polygon(tri);
        }
        const TVoltExt& ve = lower ? FMinVal[size_t(vg)] : FMaxVal[size_t(vg)];
        std::string txt = fmt::format("{}_U{}={} - {}", lower ? "MIN" : "MAX", CPhaseEnum[ve.Ph],
                                      FltToStrShrt(ve.VV, ap1, "V"), FltToStrShrt(perc, ap1, "%"));
        if (lower && (FITICViola[0] || FITICViola[1])) txt += ", " + MilliSecToDuration(uint64_t(d));
        const int32_t ty = std::clamp(lower ? y : y - FSz.height(), P.top(), std::max(P.top(), P.bottom() - FSz.height()));
        FCan->Brush.Style = bsClear;
        AxiTxtOutput(left ? x + FSz.width() : x - FSz.width(), ty, txt, FFontF - 2,
                     FGlobal.GetColorList(0), left ? alLeft : alRight, lower);
    };
    if (!std::isnan(loP)) mark(loP, true);
    if (!std::isnan(hiP)) mark(hiP, false);
    FCan->Pen = CrvPen(FColPen, 1, psSolid);
    FCan->Brush.Style = bsClear;
    FCan->FrameRect(P);
}

} // namespace mv
