// The views of the harmonic graph over all rows at once (colour clusters, correlation tiles,
// value against time of day) and the time displays of the selected quantity above the main view
// (time course, class frequencies, rows per hour or day, heat map).
#include "MviGraphHarmonic.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"
#include "MviGraphStatistics.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphharmviews_detail {

// Paints the views that use all rows at once into FStaRec and the time displays into FCrvRec. The
// tiled views take their quantities from CountObjects, which skips hidden orders, and their places
// from GridTile. Painters first set the shared scales FXXNorm, FYYNorm or FTmNorm and then convert
// values to pixels with them, so a helper that plots inside a tile or adds time labels depends on
// its caller having set the scale. Clusters and correlation also record their rectangles in
// FRectLst and FCorLst together with bar indices, so that a position in the picture can be traced
// back to a quantity.
QRect HrmViewEdges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }
// Edge one past the last pixel, computed from x and width because QRect::right() is x + width - 1.
// HrmViewEdges takes the same exclusive edges, so rectangles built from them keep their full size.
int HrmViewRight(const QRect& r) { return r.x() + r.width(); }
int HrmViewBottom(const QRect& r) { return r.y() + r.height(); }
QString HrmViewQ(const std::string& s) { return QString::fromStdString(s); }
TMvRect HrmViewMvRect(const QRect& r) { return TMvRect{r.left(), r.top(), HrmViewRight(r), HrmViewBottom(r)}; }
// Takes quarters of a day and formats them as a fraction of a day: 1 gives 0.25 and so 06:00, 3
// gives 18:00.
std::string HrmTimeOfDay(int quarter)
{
    return FormatDateTime("hh:nn", quarter / 4.0, UserFormatSettings());
}
constexpr int64_t CHrmNsHour = int64_t(3600) * 1000000000;
constexpr int64_t CHrmNsDay = 24 * CHrmNsHour;

} // namespace mv_graphharmviews_detail

using namespace mv_graphharmviews_detail;

// Lists the quantities of the shown orders, one per conductor, in bar order. The position in this
// list is the quantity number of the tiled views, while the bar stored with each entry is its
// index in FBarVals.
std::vector<TMviGraphHarmonic::TQtyItem> TMviGraphHarmonic::CountObjects() const
{
    std::vector<TQtyItem> q;
    int b = 0;
    for (int32_t h = 0; h <= MaxHrm(); ++h) {
        const int c = GetLtrCnt(h);
        if (FHrmLst.FScale[size_t(h)].Show)
            for (int l = 0; l < c; ++l) {
                const int bar = b + l;
                // Falls back to the symbol of the order when fewer bars are set up than the
                // conductor counts add up to.
                q.push_back({h, l, bar, bar < FHrmLst.GetBarCnt() ? FHrmLst.FBarVals[size_t(bar)].Symb : GetSymb(h)});
            }
        // Counts on for hidden orders too, so that bar indices don't shift: with three conductors
        // each and the second order hidden, the third order still begins at bar 6.
        b += c;
    }
    return q;
}

// Tiles are numbered row by row: with two columns, tile 5 lies in column 1 of row 2, both counted
// from 0. Sizes are cut to whole pixels, and each side is then drawn in by FCtx.w, which leaves a
// gap of twice that between neighbours.
QRect TMviGraphHarmonic::GridTile(int32_t j, int32_t NCol, int32_t NRow) const
{
    const double W = FStaRec.width(), H = FStaRec.height();
    const int l = FStaRec.left() + int(std::trunc(W / NCol * (j % NCol)));
    const int t = FStaRec.top() + int(std::trunc(H / NRow * (j / NCol)));
    const QRect r(l, t, int(std::trunc(W / NCol)), int(std::trunc(H / NRow)));
    return r.adjusted(FCtx.w, FCtx.w, -FCtx.w, -FCtx.w);
}

// --- colour clusters ---

void TMviGraphHarmonic::PaintClusters(TMvCanvas& Can, const QRect& Base)
{
    BasicPenSetup(Can, psSolid);
    // Cleared before any early return, so that no row rectangles of an earlier painting stay
    // behind when there is nothing to draw.
    FRectLst.FreeItems();
    int M = 0;
    // One maximum over all bars, which makes colours and fill heights comparable between the rows;
    // it is also kept in FCtx.MaxCls.
    for (int v : FHrmLst.FFngMax) M = std::max(M, v);
    FCtx.MaxCls = M;
    std::vector<TColor> cols;
    for (const auto& c : FFingerCol) cols.push_back(c.second);
    std::vector<int> shown;
    // Keeps the real bar indices of the visible rows. From here on r is the row on the screen and
    // j the bar, and the two differ as soon as an order is hidden.
    for (int j = 0; j < FHrmLst.GetBarCnt(); ++j)
        if (FHrmLst.FScale[FHrmLst.FBarVals[size_t(j)].Hrm].Show) shown.push_back(j);
    const int R = int(shown.size()), CC = FHrmLst.ClsCnt();
    // Without classes there is nothing to spread the values over.
    if (R == 0 || CC < 1) return;
    const double RH = double(FStaRec.height()) / R, CW = double(FStaRec.width()) / CC;
    const int fs = Can.Font.Size;
    for (int r = 0; r < R; ++r) {
        const int j = shown[size_t(r)];
        const TScaleRec& S = FHrmLst.FScale[FHrmLst.FBarVals[size_t(j)].Hrm];
        const int y = FStaRec.top() + RoundHalfEven(RH * r);
        // The rectangle is stored with bar j and not with row r, so a hit gives the right bar even
        // below hidden orders. The extra pixel covers the gap that rounding the top and cutting
        // the height could leave. This comes before the check for class data, so a row without any
        // can still be hit.
        FRectLst.AddKey(TMvRect{FStaRec.left(), y, HrmViewRight(FStaRec), y + int(std::trunc(RH)) + 1}, j);
        if (size_t(j) >= FHrmLst.FFngPrt.size()) continue;
        const auto& prt = FHrmLst.FFngPrt[size_t(j)];
        for (int k = 0; k < CC && k < int(prt.size()); ++k) {
            const int n = prt[size_t(k)];
            if (n <= 0) continue;
            const int x = FStaRec.left() + RoundHalfEven(k * CW);
            Can.Brush = TMvBrush{CalcColor(n, 0, M, cols), bsSolid};
            // Fills the cell from the bottom up in proportion to n / M: with a row height of 40, n
            // = 5 and M = 20 the fill starts 30 pixels below the top and covers the lowest
            // quarter.
            Can.FillRect(HrmViewEdges(x, y + RoundHalfEven((1 - double(n) / M) * RH), x + int(std::trunc(CW)) + 1,
                                      y + int(std::trunc(RH)) + 1));
            Can.Brush.Style = bsClear;
            // Middle of class k within the level band, not within the whole scale: levels 0 to 8
            // in 20 classes give 0.2 for the first class and 7.8 for the last.
            const double cv = S.LevMin + (k + 0.5) * (S.LevMax - S.LevMin) / CC;
            const QString t = HrmViewQ(FltToStrShrt(cv, S.AftPnt, S.MinMax.BasUnt));
            TextOutput(Can, x + RoundHalfEven(CW / 2) - Can.TextWidth(t) / 2, y, t, fs, FColPen, alLeft, false, false);
        }
    }
    // Lines and labels are drawn in a second pass, after all cells, because the cells overlap
    // their neighbours by a pixel and would otherwise cover parts of the grid.
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
    for (int r = 0; r < R; ++r) {
        const int j = shown[size_t(r)];
        const int y = FStaRec.top() + RoundHalfEven(RH * r);
        Can.Line(FStaRec.left(), y, HrmViewRight(FStaRec), y);
        // The upper 16 bits of the FFngSym entry hold the index of the bar that names the row;
        // without an entry the row names itself. The clamp below keeps the index inside FBarVals,
        // which has at least one bar here because a row is shown.
        const int sb = size_t(j) < FHrmLst.FFngSym.size() ? int(uint32_t(FHrmLst.FFngSym[size_t(j)]) >> 16) : j;
        const TBarVals& bv = FHrmLst.FBarVals[size_t(std::clamp(sb, 0, FHrmLst.GetBarCnt() - 1))];
        TextOutput(Can, Base.left() + FCtx.w, y + int(std::trunc(0.1 * FCtx.h)),
                   HrmViewQ(fmt::sprintf("%s [%s]", bv.Symb, FHrmLst.FScale[bv.Hrm].GetCmpUnt())), fs, FColPen, alLeft,
                   false, true);
    }
    for (int k = 0; k < CC; ++k) {
        const int x = FStaRec.left() + RoundHalfEven(CW * k);
        Can.Line(x, FStaRec.top(), x, HrmViewBottom(FStaRec));
        // Every second class gets its number, counted from 1, so the labels read 1, 3, 5 and so
        // on.
        if (k % 2 == 0) {
            const QString t = QString::number(k + 1);
            TextOutput(Can, x + RoundHalfEven(CW / 2) - Can.TextWidth(t) / 2, HrmViewBottom(FStaRec), t, fs, FColPen,
                       alLeft, false, false);
        }
    }
}

// --- correlation tiles ---

void TMviGraphHarmonic::PaintCorrelation(TMvCanvas& Can, bool Finger)
{
    // Draws one tile for each pair of different quantities. The tile's background, scales and
    // labels are set up here, its content comes from PaintFingerTile or PaintScatterTile.
    BasicPenSetup(Can, psSolid);
    // Both are reset before the check of the count: PaintFingerTile only ever raises MaxCls, and a
    // refused painting must leave no tiles that could still be hit.
    FCtx.MaxCls = 0;
    FCorLst.FreeItems();
    const auto q = CountObjects();
    const int nq = int(q.size());
    if (nq < CCorreRgn[0] || nq > CCorreRgn[1]) {
        CenterMsg(Can, fmt::sprintf("Die Anzahl der Parameter muss zwischen %d und %d liegen!", CCorreRgn[0], CCorreRgn[1]),
                  Can.Font.Size);
        return;
    }
    // The table starts with the column count for two quantities, hence the offset. It relies on
    // the check above having kept nq within the table.
    const int ncol = CCorreItmPerRow[size_t(nq - 2)];
    // Each pair appears once, without regard to order: 4 quantities give 4 * 3 / 2 = 6 tiles,
    // which in two columns need (6 - 1) / 2 + 1 = 3 rows.
    const int npic = nq * (nq - 1) / 2;
    const int nrow = (npic - 1) / ncol + 1;
    int Y = 0, X = 1;
    const int fs = Can.Font.Size;
    for (int j = 0; j < npic; ++j) {
        const QRect T = GridTile(j, ncol, nrow);
        const TQtyItem& qx = q[size_t(X)];
        const TQtyItem& qy = q[size_t(Y)];
        Can.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
        Can.Brush = TMvBrush{FColBG, bsSolid};
        const TColor xc = GetColo(X), yc = GetColo(Y);
        // Stored for every tile, even one that stays empty below. The bar index belongs to the Y
        // quantity, so that is the one a hit on the tile leads to.
        FCorLst.AddCor(HrmViewMvRect(T), FHrmLst.BarIndex(qy.H, qy.L), qx.H, qx.L, qy.H, qy.L);
        const TScaleRec& XS = FHrmLst.FScale[size_t(qx.H)];
        const TScaleRec& YS = FHrmLst.FScale[size_t(qy.H)];
        // A scale without extent can't be mapped to pixels; such a tile gets only its frame.
        if (XS.MinMax.MaxVV > XS.MinMax.MinVV && YS.MinMax.MaxVV > YS.MinMax.MinVV) {
            FXXNorm.SetSclMinMax(XS.MinMax.MinVV, XS.MinMax.MaxVV, T.left(), T.width());
            // The vertical scale starts at the bottom edge of the tile. PaintScatterTile plots
            // with exactly these two scales, so they have to be set anew for each tile before it
            // is called.
            FYYNorm.SetSclMinMax(YS.MinMax.MinVV, YS.MinMax.MaxVV, HrmViewBottom(T), T.height());
            Can.Brush = TMvBrush{FColCompa, bsSolid};
            const int x1 = FXXNorm.YNorm(XS.LevMin), x2 = FXXNorm.YNorm(XS.LevMax);
            const int y1 = FYYNorm.YNorm(YS.LevMax), y2 = FYYNorm.YNorm(YS.LevMin);
            // Marks the area in which both quantities lie within their levels. Ordering the
            // corners keeps width and height from becoming negative, whichever way the scales run.
            Can.FillRect(HrmViewEdges(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
            if (Finger)
                PaintFingerTile(Can, T, qx, qy);
            else
                PaintScatterTile(Can, T, qx, qy);
            Can.Brush.Style = bsClear;
            Can.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
            TextOutput(Can, T.left() + FCtx.w, T.top() + int(std::trunc(0.2 * FCtx.h)),
                       HrmViewQ(fmt::sprintf("%d)%s [%s]", j + 1, qy.Sym,
                                             FltToStrShrt(YS.MinMax.MinVV, YS.MinMax.MaxVV, YS.AftPnt,
                                                          YS.MinMax.BasUnt, YS.Unt, "-"))),
                       fs, yc, alLeft, false, false);
            TextOutput(Can, HrmViewRight(T) - FCtx.w, HrmViewBottom(T) - int(std::trunc(1.2 * FCtx.h)),
                       HrmViewQ(fmt::sprintf("%s [%s]", qx.Sym,
                                             FltToStrShrt(XS.MinMax.MinVV, XS.MinMax.MaxVV, XS.AftPnt,
                                                          XS.MinMax.BasUnt, XS.Unt, "-"))),
                       fs, xc, alRight, false, false);
        }
        Can.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
        Can.Brush.Style = bsClear;
        Can.Rectangle(T);
        // Steps to the next pair: four quantities give (0,1), (0,2), (0,3), (1,2), (1,3), (2,3) as
        // Y and X. After the last pair X is outside the list, but the loop has ended by then.
        if (X == nq - 1) {
            ++Y;
            X = Y + 1;
        } else {
            ++X;
        }
    }
}

// Divides the tile into C by C cells, counts the rows falling into each and colours the cells by
// their count. As soon as rows are tagged, only those are counted.
void TMviGraphHarmonic::PaintFingerTile(TMvCanvas& Can, const QRect& T, const TQtyItem& X, const TQtyItem& Y)
{
    BasicPenSetup(Can, psSolid);
    // A class count below 1 would leave no cell to count in.
    const int C = std::max(1, FMaxFinger);
    const TScaleRec& XS = FHrmLst.FScale[size_t(X.H)];
    const TScaleRec& YS = FHrmLst.FScale[size_t(Y.H)];
    std::vector<int> cells(size_t(C) * size_t(C), 0);
    int m = 0;
    for (int i = 0; i < FHrmLst.Count(); ++i) {
        const THrmCls& r = *FHrmLst[i];
        if (FTagRec.TagCnt != 0 && !r.FTag) continue;
        const float xv = THrmList::ValueOf(r, X.H, X.L), yv = THrmList::ValueOf(r, Y.H, Y.L);
        // A pair counts only if both values exist; a single missing one would have no cell.
        if (std::isnan(xv) || std::isnan(yv)) continue;
        // The class numbers index the cells directly, so they must lie in 0 to C - 1. The classes
        // span the whole scale, not just the level band.
        const int cx = CalcClassIdx(xv, XS.MinMax.MinVV, XS.MinMax.MaxVV, C);
        const int cy = CalcClassIdx(yv, YS.MinMax.MinVV, YS.MinMax.MaxVV, C);
        m = std::max(m, ++cells[size_t(cy) * size_t(C) + size_t(cx)]);
    }
    // The colours below use the tile's own maximum m, so equal colours in two tiles can mean
    // different counts. MaxCls collects the largest count over all tiles.
    FCtx.MaxCls = std::max(FCtx.MaxCls, m);
    std::vector<TColor> cols;
    for (const auto& c : FFingerCol) cols.push_back(c.second);
    const double tw = T.width(), th = T.height();
    for (int cy = 0; cy < C; ++cy)
        for (int cx = 0; cx < C; ++cx) {
            const int n = cells[size_t(cy) * size_t(C) + size_t(cx)];
            if (n <= 0) continue;
            Can.Brush = TMvBrush{CalcColor(n, 0, m, cols), bsSolid};
            const int x = T.left() + int(std::trunc(double(cx) / C * tw));
            // Bottom edge of the cell, since class 0 of Y lies at the bottom: with C = 10 and a
            // height of 300, class 3 begins 90 pixels above the lower edge.
            const int yb = HrmViewBottom(T) - int(std::trunc(double(cy) / C * th));
            Can.FillRect(HrmViewEdges(x, yb - int(std::trunc(th / C)), x + int(std::trunc(tw / C)), yb));
        }
    Can.Brush.Style = bsClear;
    TextOutput(Can, T.left() + FCtx.w, T.top() + 2 * FCtx.h, HrmViewQ(fmt::sprintf("MAX=%d", m)), Can.Font.Size,
               FColPen, alLeft, false, false);
}

// Plots each row as a pixel and adds a regression line. Unlike the fingerprint it leaves out no
// untagged rows: tagging changes only the colour, and the regression is taken over all complete
// pairs.
void TMviGraphHarmonic::PaintScatterTile(TMvCanvas& Can, const QRect& T, const TQtyItem& X, const TQtyItem& Y)
{
    BasicPenSetup(Can, psSolid);
    const TScaleRec& XS = FHrmLst.FScale[size_t(X.H)];
    const TScaleRec& YS = FHrmLst.FScale[size_t(Y.H)];
    TRegression reg;
    for (int i = 0; i < FHrmLst.Count(); ++i) {
        const THrmCls& r = *FHrmLst[i];
        const float xv = THrmList::ValueOf(r, X.H, X.L), yv = THrmList::ValueOf(r, Y.H, Y.L);
        if (std::isnan(xv) || std::isnan(yv)) continue;
        Can.SetPixel(FXXNorm.YNorm(xv), FYYNorm.YNorm(yv), FPixCol[r.FTag ? 1 : 0]);
        reg.RegressionAdd(xv, yv);
    }
    reg.RegressionCalc();
    TIntersect pp;
    // RegressionLine fills both end points in pixels, which are used only if it returns 2. At
    // least 11 pairs are also required; below that, neither line nor formula appears.
    if (RegressionLine(pp, FXXNorm, FYYNorm, reg.bb, reg.aa1, XS.MinMax.MinVV, XS.MinMax.MaxVV, YS.MinMax.MinVV,
                       YS.MinMax.MaxVV) == 2 &&
        reg.Number > 10) {
        Can.Pen = TMvPen{0x0000FF, 1, psSolid, pmCopy, {}};
        Can.Line(pp.P1.X, pp.P1.Y, pp.P2.X, pp.P2.Y);
        TextOutput(Can, T.left() + FCtx.w, T.top() + 2 * FCtx.h,
                   HrmViewQ(fmt::sprintf("%s= %s + %s x %s Coefficient=%s", Y.Sym, FltToStrShrt(reg.aa1, ap2),
                                         FltToStrShrt(reg.bb, ap3), X.Sym, FltToStrShrt(reg.Coef, ap2))),
                   Can.Font.Size, 0x0000FF, alLeft, false, false);
    }
    Can.Pen = TMvPen{FColPen, 1, psDot, pmCopy, {}};
    // The zero axes are drawn only where zero lies strictly inside the scale, as they would
    // otherwise fall on or outside the frame.
    if (XS.MinMax.MinVV < 0 && 0 < XS.MinMax.MaxVV) {
        const int x0 = FXXNorm.YNorm(0);
        Can.Line(x0, T.top(), x0, HrmViewBottom(T));
    }
    if (YS.MinMax.MinVV < 0 && 0 < YS.MinMax.MaxVV) {
        const int y0 = FYYNorm.YNorm(0);
        Can.Line(T.left(), y0, HrmViewRight(T), y0);
    }
}

// --- value against time of day ---

void TMviGraphHarmonic::PaintDayTime(TMvCanvas& Can)
{
    // One tile per quantity, with the value running to the right and the time of day upwards from
    // midnight at the bottom. All days lie on top of each other, and tags make no difference here.
    BasicPenSetup(Can, psSolid);
    const auto q = CountObjects();
    const int nq = int(q.size());
    if (nq < 1 || nq > 49) {
        CenterMsg(Can, fmt::sprintf("Die Anzahl der Parameter muss zwischen %d und %d liegen!", 1, 49), Can.Font.Size);
        return;
    }
    int ncol = 1;
    // One column more than there are table entries below nq, so the number of columns grows with
    // the number of quantities.
    for (int v : CPicPerRow) ncol += v < nq ? 1 : 0;
    const int nrow = (nq - 1) / ncol + 1;
    const int fs = Can.Font.Size;
    for (int j = 0; j < nq; ++j) {
        const TQtyItem& it = q[size_t(j)];
        const TScaleRec& S = FHrmLst.FScale[size_t(it.H)];
        const QRect T = GridTile(j, ncol, nrow);
        FXXNorm.SetSclMinMax(S.MinMax.MinVV, S.MinMax.MaxVV, T.left(), T.width());
        const int xl = FXXNorm.YNorm(S.LevMin), xh = FXXNorm.YNorm(S.LevMax);
        Can.Brush = TMvBrush{FColCompa, bsSolid};
        Can.FillRect(HrmViewEdges(std::min(xl, xh), T.top(), std::max(xl, xh), HrmViewBottom(T)));
        Can.Brush = TMvBrush{FColBG, bsClear};
        Can.Pen = TMvPen{FColPen, 1, psDot, pmCopy, {}};
        for (int k = 1; k <= 3; ++k) {
            // Quarter lines at 06:00, 12:00 and 18:00, measured from the bottom like the pixels
            // below. A row at 06:00 has s = 21600, a quarter of 86400, and so lands on the first
            // line.
            const int y = HrmViewBottom(T) - RoundHalfEven(T.height() * k / 4.0);
            Can.Line(T.left(), y, HrmViewRight(T), y);
            TextOutput(Can, HrmViewRight(T) - FCtx.w, y, HrmViewQ(HrmTimeOfDay(k)), fs, FColPen, alRight, false, false);
        }
        for (int i = 0; i < FHrmLst.Count(); ++i) {
            const THrmCls& r = *FHrmLst[i];
            const float v = THrmList::ValueOf(r, it.H, it.L);
            if (std::isnan(v)) continue;
            const double s = double(TMvTimeProgs::SecondOfTheDay(r.FTim));
            Can.SetPixel(FXXNorm.YNorm(v), HrmViewBottom(T) - RoundHalfEven(s / 86400 * T.height()), 0x0000FF);
        }
        Can.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
        TextOutput(Can, HrmViewRight(T) - FCtx.w, HrmViewBottom(T) - FCtx.h,
                   HrmViewQ(fmt::sprintf("%s [%s]", it.Sym, S.GetRecCSclStr())), fs, FColPen, alRight, false, false);
        Can.Brush.Style = bsClear;
        Can.Rectangle(T);
    }
}

// --- time displays ---

std::pair<int64_t, int64_t> TMviGraphHarmonic::RowSpan() const
{
    // With tagged rows the span is theirs, otherwise it runs from the first row to the last. The
    // latter needs at least one row, so callers check for an empty list first, and it takes the
    // rows to be in order of time.
    if (FTagRec.TagCnt > 0) return {FTagRec.DTMin, FTagRec.DTMax};
    return {FHrmLst[0]->FTim, FHrmLst[FHrmLst.Count() - 1]->FTim};
}

// Dotted lines at the grid times of the time display, each with its time centred above it within
// the display, and at the first one a second line of text.
void TMviGraphHarmonic::TimeGridLabels(TMvCanvas& Can, const std::function<std::string(int64_t)>& FirstExtra)
{
    BasicPenSetup(Can, psDot);
    const int fs = Can.Font.Size;
    bool first = true;
    for (int i = 0; i <= FTmNorm.SclCnt(); ++i) {
        const int64_t t = FTmNorm.ScaleTmAt(i);
        if (!FTmNorm.InScale(t)) continue;
        const int x = FTmNorm.TmNorm(t);
        Can.Line(x, FCrvRec.top() + FCtx.h, x, HrmViewBottom(FCrvRec));
        auto centred = [&](const std::string& s, int top) {
            const QString q = HrmViewQ(s);
            const int lw = Can.TextWidth(q);
            // Keeps the label inside the display. The inner max matters for a label wider than the
            // display: the upper limit would fall below the lower one, which std::clamp doesn't
            // allow.
            TextOutput(Can, std::clamp(x - lw / 2, FCrvRec.left(), std::max(FCrvRec.left(), HrmViewRight(FCrvRec) - lw)),
                       top, q, fs, FColPen, alLeft, false, false);
        };
        centred(FTmNorm.TSasTimeStr(t, false), FCrvRec.top());
        // The second line is built only for the first grid time that lies in the scale, which need
        // not be the one with index 0.
        if (first) centred(FirstExtra(t), FCrvRec.top() + FCtx.h);
        first = false;
    }
}

// Draws the selected quantity over time as one connected line, above its level band and the line
// of its rated value. Without rows these two remain visible.
void TMviGraphHarmonic::PaintProgress(TMvCanvas& Can)
{
    BasicPenSetup(Can, psSolid);
    const uint8_t h = FHrmLst.FSelHrm;
    const TLeiter l = FHrmLst.FSelLtr;
    const TScaleRec S = GetScale(h);
    // Sets the shared colour for untagged rows to that of the selected conductor; PaintScatterTile
    // reads the same field. The index is capped at the last colour.
    FPixCol[0] = FHrmLst.FLtrCol[std::min<size_t>(l, CLeiterCount - 1)];
    FYYNorm.SetSclMinMax(S.MinMax.MinVV, S.MinMax.MaxVV, HrmViewBottom(FCrvRec), FCrvRec.height());
    Can.Brush = TMvBrush{FColCompa, bsSolid};
    const int yl = FYYNorm.YNorm(S.LevMin), yh = FYYNorm.YNorm(S.LevMax);
    Can.FillRect(HrmViewEdges(FCrvRec.left() + 1, std::min(yl, yh), HrmViewRight(FCrvRec) - 1, std::max(yl, yh)));
    Can.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Line(FCrvRec.left(), FYYNorm.YNorm(S.Rated), HrmViewRight(FCrvRec), FYYNorm.YNorm(S.Rated));
    const int n = FHrmLst.Count();
    if (n == 0) return;
    FTmNorm.SetSclMinMax(FHrmLst[0]->FTim, FHrmLst[n - 1]->FTim, FCrvRec.left(), FCrvRec.width());
    auto yOf = [&](const THrmCls& r) {
        const float v = FHrmLst.GetSelValue(r);
        // A missing value is drawn at the lower end of the scale, so the line drops there instead
        // of breaking off or getting an undefined position.
        return FYYNorm.YNorm(std::isnan(v) ? S.MinMax.MinVV : v);
    };
    Can.Pen = TMvPen{FPixCol[0], 2, psSolid, pmCopy, {}};
    Can.MoveTo(FTmNorm.TmNorm(FHrmLst[0]->FTim), yOf(*FHrmLst[0]));
    for (int i = 1; i < n; ++i) {
        const THrmCls& r = *FHrmLst[i];
        // Each segment takes its colour from the row at its end, so the segment leading into a
        // tagged stretch already has the tag colour.
        Can.Pen.Color = FPixCol[r.FTag ? 1 : 0];
        Can.LineTo(FTmNorm.TmNorm(r.FTim), yOf(r));
    }
    TimeGridLabels(Can, [&](int64_t t) {
        // The duration is taken between the last row and the first visible grid time, not the
        // first row, so it can differ from the full span of the rows.
        return fmt::sprintf("[Records=%d %s]", n,
                            MilliSecToDuration(uint64_t(TMvTimeProgs::MilliSecsBetween(FHrmLst[n - 1]->FTim, t))));
    });
    const int32_t b = FHrmLst.SelIdx();
    // Without a valid selection the axis is labelled "-" and has no unit, instead of reading
    // outside FBarVals.
    const bool okb = b >= 0 && b < FHrmLst.GetBarCnt();
    BeschriftungAbsolut(Can, FCrvRec, okb ? FHrmLst.FBarVals[size_t(b)].Symb : std::string("-"),
                        okb ? FHrmLst.FBarVals[size_t(b)].Unt : std::string(), S.MinMax.MinVV, S.MinMax.MaxVV,
                        S.MinMax.BasUnt, S.AftPnt);
    BasicPenSetup(Can, psSolid);
}

// Draws the class frequencies of the selected quantity as bars. The classes divide the level band
// evenly, and the frequencies come ready from GetClsFrq.
void TMviGraphHarmonic::PaintFrequency(TMvCanvas& Can, const QRect& Base)
{
    BasicPenSetup(Can, psSolid);
    const int CC = FHrmLst.ClsCnt();
    // No classes set yet: nothing to show.
    if (CC < 1) return;
    const int fs = Can.Font.Size;
    // Half the bar width: with 50 pixels per class it is 23, so a bar takes 46 of them and leaves
    // a narrow gap.
    const int hb = RoundHalfEven(double(FCrvRec.width()) / CC * 0.46);
    // Starts at 1 so that the vertical scale keeps an extent even when all frequencies are zero.
    FYMaxKH = 1;
    for (int k = 0; k < CC; ++k) FYMaxKH = std::max(FYMaxKH, float(FHrmLst.GetClsFrq(k)));
    FYYNorm.SetSclMinMax(0, RoundMaxValue(FYMaxKH, FYMaxKH), HrmViewBottom(FCrvRec), FCrvRec.height());
    Can.Pen.Color = FColCurve;
    const TScaleRec S = GetScale(FHrmLst.FSelHrm);
    const double cw = (double(S.LevMax) - S.LevMin) / CC;
    const TColor lc = FHrmLst.FLtrCol[std::min<size_t>(FHrmLst.FSelLtr, CLeiterCount - 1)];
    for (int k = 0; k < CC; ++k) {
        const double centre = S.LevMin + k * cw + cw / 2;
        const int x = FCrvRec.left() + XNorm(k, CC - 1);
        Can.Brush = TMvBrush{lc, bsSolid};
        const int yv = FYYNorm.YNorm(FHrmLst.GetClsFrq(k));
        // The foot of the bar lies one pixel above the lower edge. Taking min and max keeps the
        // height from becoming negative for an empty class, whose value lies on the edge itself.
        Can.Rectangle(HrmViewEdges(x - hb, std::min(yv, HrmViewBottom(FCrvRec) - 1), x + hb,
                                   std::max(yv, HrmViewBottom(FCrvRec) - 1)));
        if (k % 3 == 0) {
            Can.Pen = TMvPen{FColPen, 1, psDot, pmCopy, {}};
            Can.Brush.Style = bsClear;
            Can.Line(x, FCrvRec.top(), x, HrmViewBottom(FCrvRec));
            const QString t = HrmViewQ(S.ValAsStr(centre));
            TextOutput(Can, x - Can.TextWidth(t) / 2, FCrvRec.top() + 1, t, fs, FColPen, alLeft, false, false);
        }
    }
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Pen = TMvPen{FColPen, 1, psDot, pmCopy, {}};
    for (int i = 0; i < FYYNorm.SclCnt(); ++i) {
        const double v = FYYNorm.ScaleAt(i);
        if (!FYYNorm.InScale(v)) continue;
        const int y = FYYNorm.YNorm(v);
        Can.Line(FCrvRec.left(), y, HrmViewRight(FCrvRec), y);
        TextOutput(Can, FCrvRec.left() - FCtx.w, y - FCtx.h / 2, HrmViewQ(fmt::sprintf("%s%%", FYYNorm.TextUntAt(v))),
                   fs, FColPen, alRight, false, false);
    }
    TextOutput(Can, Base.left() + FCtx.w, FCrvRec.top() + FCtx.h, HrmViewQ(FHrmLst.GetSelSymb()), fs, FColPen, alLeft,
               false, false);
}

// Counts rows per hour or per day, only the tagged ones if there are any, and draws the counts as
// bars. The counts stay in FCntArr.
void TMviGraphHarmonic::PaintTimeFreq(TMvCanvas& Can)
{
    // The call sits in a destructor so that it runs on every way out, including the return for an
    // empty list.
    struct TBeepAtEnd {
        ~TBeepAtEnd() { MyBeepCond(500, 10, true); }
    } beep;
    if (FHrmLst.Count() == 0) return;
    BasicPenSetup(Can, psSolid);
    auto [A, B] = RowSpan();
    int64_t step;
    // The limit is three days and one second, so a span of exactly three days is still shown by
    // hour; anything from the limit upwards is shown by day.
    if (B - A < int64_t(259201) * 1000000000) {
        step = CHrmNsHour;
    } else {
        step = CHrmNsDay;
    }
    // Rounds down to a full hour or day. Adding step before the second modulo keeps the result
    // right for negative times too, where % alone gives a negative remainder.
    A -= ((A % step) + step) % step;
    // Moves to the next boundary, even if B already lies on one, so the last row always falls
    // inside a class. Rows from 00:00 to 02:00 of the next day give an end of 03:00 and thus 27
    // hourly classes.
    B = B - ((B % step) + step) % step + step;
    const int n = int(std::max<int64_t>(1, (B - A) / step));
    FTmNorm.SetSclMinMax(A, B, FCrvRec.left(), FCrvRec.width());
    FCntArr.assign(size_t(n), 0);
    for (int i = 0; i < FHrmLst.Count(); ++i) {
        const THrmCls& r = *FHrmLst[i];
        if (FTagRec.TagCnt != 0 && !r.FTag) continue;
        ++FCntArr[size_t(CalcClassIdx(double(r.FTim - A), 0, double(B - A), n))];
    }
    Can.Pen = TMvPen{FColCurve, 1, psSolid, pmCopy, {}};
    Can.Brush = TMvBrush{FColCurve, bsSolid};
    const int m = std::max(1, *std::max_element(FCntArr.begin(), FCntArr.end()));
    FYYNorm.SetSclMinMax(0, RoundMaxValue(float(m), float(m)), HrmViewBottom(FCrvRec), FCrvRec.height());
    // Half the bar width is 40 % of a class. It becomes 0 when classes are very narrow, and the
    // extra pixel in the rectangle below then keeps the bar visible.
    const int hb = int(std::trunc((FTmNorm.TmNorm(A + step) - FTmNorm.TmNorm(A)) * 0.4));
    int total = 0;
    for (int k = 0; k < n; ++k) {
        // Bars are centred on the middle of their class, so the bar for 06:00 to 07:00 stands at
        // 06:30.
        const int x = FTmNorm.TmNorm(A + k * step + step / 2);
        const int yv = FYYNorm.YNorm(FCntArr[size_t(k)]);
        Can.Rectangle(HrmViewEdges(x - hb, std::min(yv, HrmViewBottom(FCrvRec) - 1), x + hb + 1,
                                   std::max(yv, HrmViewBottom(FCrvRec) - 1)));
        total += FCntArr[size_t(k)];
    }
    TimeGridLabels(Can, [&](int64_t) { return fmt::sprintf("[Recs=%d; %s]", total, FTmNorm.Duration()); });
    BeschriftungAbsolut(Can, FCrvRec, "Anzahl", "-", FYYNorm.SclMin(), FYYNorm.SclMax(), ba_, ap0);
}

// Draws a column for each calendar day and 144 cells of ten minutes in it, midnight at the bottom,
// coloured by the selected value. Days without rows keep an empty column.
void TMviGraphHarmonic::PaintHeatmap(TMvCanvas& Can)
{
    BasicPenSetup(Can, psSolid);
    const int n = FHrmLst.Count();
    if (n == 0) return;
    const int fs = Can.Font.Size;
    const QRect TT = FCrvRec.adjusted(1, 1, -1, -1);
    const TScaleRec S = GetScale(FHrmLst.FSelHrm);
    const int64_t d1 = TMvTimeProgs::DayNum(FHrmLst[0]->FTim), d2 = TMvTimeProgs::DayNum(FHrmLst[n - 1]->FTim);
    const int64_t D = std::max<int64_t>(1, d2 - d1 + 1);
    const double dx = double(TT.width()) / D, dy = TT.height() / 144.0;
    // No day offset is negative, so the first row drawn counts as the start of a new day.
    int64_t prevDay = -1;
    const double band = double(S.LevMax) - S.LevMin;
    for (int i = 1; i < n; ++i) {
        const THrmCls& r = *FHrmLst[i];
        const int64_t e = TMvTimeProgs::DayNum(r.FTim) - d1;
        // Ten-minute slot of the day, 0 to 143: 23:55 is second 86100 and gives 143. Rows in the
        // same slot paint over each other, so the last one shows.
        const int64_t m = TMvTimeProgs::SecondOfTheDay(r.FTim) / 600;
        const int x = TT.left() + int(std::trunc(e * dx));
        const int y = HrmViewBottom(TT) - int(std::trunc(m * dy));
        const float v = FHrmLst.GetSelValue(r);
        // Share of the level band, limited to 0 to 1: levels 0 to 8 and a value of 6 give 0.75 and
        // colour step 75. A missing value or an empty band gives step 0, the same as a value at
        // the lower level.
        const double f = band > 0 && !std::isnan(v) ? std::clamp((v - S.LevMin) / band, 0.0, 1.0) : 0.0;
        const int stepc = RoundHalfEven(f * 100);
        Can.Brush = TMvBrush{ColFromSteps(FHeatCol[0], FHeatCol[1], FHeatCol[2], 100, stepc), bsSolid};
        const int xr = int(std::trunc(x + dx)) - 1, yt = int(std::trunc(y - dy));
        // The column ends a pixel early to separate the days, but stays at least one pixel wide
        // when many days share the display.
        Can.FillRect(HrmViewEdges(x, std::min(yt, y), std::max(xr, x + 1), std::max(yt, y)));
        // Dates appear only for days where DayOfTheWeek gives 1, and once for each as long as the
        // rows are in order of time, since the day is compared only with that of the row before.
        if (e != prevDay && DayOfTheWeek(GraphTSToDateTime(r.FTim)) == 1) {
            Can.Brush.Style = bsClear;
            TextOutput(Can, x, HrmViewBottom(TT) + 1,
                       HrmViewQ(FormatDateTime("ddd dd.mm.yy", GraphTSToDateTime(r.FTim), UserFormatSettings())), fs,
                       FColPen, alLeft, false, false);
        }
        prevDay = e;
    }
    Can.Brush = TMvBrush{FColBG, bsClear};
    TextOutput(Can, TT.left() - FCtx.w, TT.top() + FCtx.h, HrmViewQ(S.Unt), fs, FGlobal.GetColorList(0), alRight, false,
               true);
    Can.Pen = TMvPen{FColPen, 1, psDot, pmCopy, {}};
    for (int k = 1; k <= 3; ++k) {
        const int y = HrmViewBottom(TT) - int(std::trunc(TT.height() * 0.25 * k));
        Can.Line(TT.left(), y, HrmViewRight(TT), y);
        TextOutput(Can, TT.left() - FCtx.w, y - FCtx.h / 2, HrmViewQ(HrmTimeOfDay(k)), fs, FColPen, alRight, false,
                   true);
    }
}

} // namespace mv
