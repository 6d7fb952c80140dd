// Painting of the harmonic graph: the frame with the main view and the time display above it,
// the shared labels, the level and statistics bar views and the colour legends.
#include "MviGraphHarmonic.h"

#include "MvGlobalInfo.h"
#include "MvValueFormat.h"

#include <QPainter>
#include <QPaintEvent>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace mv {

namespace mv_graphharmpaint_detail {

// Rectangles by their edges, right and bottom excluded.
QRect HrmEdges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }
// Exclusive right edge, the counterpart of HrmEdges. QRect::right() gives the last pixel inside
// instead: for x = 10 and width 5 it returns 14, this returns 15. Mixing the two shifts frames by
// one pixel.
int HrmRight(const QRect& r) { return r.x() + r.width(); }
int HrmBottom(const QRect& r) { return r.y() + r.height(); }
QString HrmQ(const std::string& s) { return QString::fromStdString(s); }

} // namespace mv_graphharmpaint_detail

using namespace mv_graphharmpaint_detail;

// Divides the width of FStaRec into ges + 1 equal slots and returns the centre of slot akt,
// relative to the left edge. ges is the highest slot index, not the number of slots: with a width
// of 600, ges = 5 and akt = 2 the slots are 100 wide and the result is 250. ges must not be -1, as
// the slot width would then be a division by zero.
int32_t TMviGraphHarmonic::XNorm(int32_t akt, int32_t ges) const
{
    const double W = FStaRec.width();
    return RoundHalfEven(W / (ges + 1) * akt + W / (ges + 1) / 2);
}

// Width of the slot of one shown order. The lower bound of 1 keeps the division valid while no
// order is shown.
int32_t TMviGraphHarmonic::LevelWidth() const { return RoundHalfEven(double(FStaRec.width()) / std::max(1, FHrmShown)); }

// i counts the shown orders from 0 and is not the order number. Left selects the coordinate
// system: 0 inside an off-screen picture, FStaRec.left() on the canvas itself. FHrmShown must be
// at least 1 here.
int32_t TMviGraphHarmonic::LevelMidle(int32_t Left, int32_t i) const { return Left + XNorm(i, FHrmShown - 1); }

void TMviGraphHarmonic::BasicPenSetup(TMvCanvas& Can, TPenStyle Style)
{
    Can.Font.Color = FColPen;
    Can.Pen = TMvPen{FColPen, 1, Style, pmCopy, {}};
    Can.Brush = TMvBrush{FColBG, bsClear};
}

// Centres the text horizontally by its width in the bold font, so size and style have to be set
// before TextWidth is asked. Afterwards the old size returns, while the style is left empty
// whatever it was before.
void TMviGraphHarmonic::CenterMsg(TMvCanvas& Can, const std::string& Text, int32_t Size)
{
    const int keep = Can.Font.Size;
    Can.Font.Size = Size;
    Can.Font.Style = {fsBold};
    const QString t = HrmQ(Text);
    const int tw = Can.TextWidth(t);
    Can.Brush.Style = bsClear;
    Can.TextOut(FStaRec.center().x() - tw / 2, FStaRec.center().y(), t);
    Can.Font.Style = {};
    Can.Font.Size = keep;
}

// Labels a value axis to the left of RR, right-aligned one character width away from it: maximum
// at the top, minimum at the bottom, the bold symbol below the maximum and evenly spaced values
// between. The font size comes from the canvas, the character cell from FCtx, so FCtx must be
// filled first.
void TMviGraphHarmonic::BeschriftungAbsolut(TMvCanvas& Can, const QRect& RR, const std::string& Sym,
                                            const std::string& Unt, double VMin, double VMax, TBaseUnit BasUnt,
                                            TAftPoint AftPnt)
{
    const int w = FCtx.w, h = FCtx.h, fs = Can.Font.Size;
    const int x = RR.left() - w;
    BasicPenSetup(Can, psDot);
    TextOutput(Can, x, RR.top(), HrmQ(FltToStrShrt(VMax, AftPnt, BasUnt, Unt)), fs, FColPen, alRight, false, false);
    TextOutput(Can, x, HrmBottom(RR) - h, HrmQ(FltToStrShrt(VMin, AftPnt, BasUnt, Unt)), fs, FColPen, alRight, false,
               false);
    Can.Font.Style = {fsBold};
    // An offset of 1.2 text heights puts the symbol just under the label of the maximum, for
    // example 12 pixels down when h is 10.
    TextOutput(Can, x, RR.top() + int(std::trunc(1.2 * h)), HrmQ(Sym), fs, FGlobal.GetColorList(0), alRight, false,
               false);
    Can.Font.Style = {};
    // Areas higher than ten text lines get three intermediate values, smaller ones a single value
    // in the middle. For 0 to 200 that is 50, 100 and 150, or only 100.
    const int cnt = RR.height() > 10 * h ? 3 : 1;
    for (int j = 1; j <= cnt; ++j) {
        const double v = VMin + (VMax - VMin) / (cnt + 1) * j;
        // Pixel rows grow downwards, so larger values are subtracted from the bottom edge. The
        // same fraction j / (cnt + 1) is used for value and position, which keeps label and line
        // in step.
        const int y = HrmBottom(RR) - RoundHalfEven(double(RR.height()) / (cnt + 1) * j);
        // The dotted line belongs to its label: it is drawn only when TextOutput returns true.
        if (TextOutput(Can, x, y - h / 2, HrmQ(FltToStrShrt(v, AftPnt, BasUnt, Unt)), fs, FColPen, alRight, false,
                       false)) {
            Can.Pen = TMvPen{FColPen, 1, psDot, pmCopy, {}};
            Can.Line(RR.left(), y, HrmRight(RR), y);
        }
    }
}

// Writes the order symbols centred under their slots. From ten shown orders on only the odd orders
// are labelled, to leave room for the text.
void TMviGraphHarmonic::BeschriftungXX(TMvCanvas& Can)
{
    BasicPenSetup(Can, psSolid);
    int i = 0;
    for (int32_t h = 0; h <= MaxHrm(); ++h) {
        if (!FHrmLst.FScale[size_t(h)].Show) continue;
        if (FHrmShown < 10 || h % 2 == 1) {
            const QString s = HrmQ(GetSymb(h));
            const int x = LevelMidle(FStaRec.left(), i) - Can.TextWidth(s) / 2;
            TextOutput(Can, x, HrmBottom(FStaRec) + 1, s, Can.Font.Size, FColPen, alLeft, false, false);
        }
        // Counts every shown order, also one left without a label, because the bars occupy its
        // slot all the same.
        ++i;
    }
}

// Clears the base area and derives the two drawing areas from it: FStaRec for the main view and
// FCrvRec for the additional display. The views, labels and legend read these, so this has to run
// before them and after FCtx is set.
void TMviGraphHarmonic::BerechneGrafikFlaeche(TMvCanvas& Can, const QRect& Base, bool WithScale)
{
    const int w = FCtx.w, h = FCtx.h;
    BasicPenSetup(Can, psSolid);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(Base);
    // Room for the value labels, ten character widths times the print factor: 80 pixels for w = 8
    // and a factor of 1. Views without a value axis here start at the left edge of the base.
    const int left = WithScale ? int(std::trunc(10 * w * FCtx.Fac)) : 0;
    FStaRec = HrmEdges(Base.left() + left, Base.top() + int(std::trunc(0.5 * h)), HrmRight(Base) - w / 2,
                       HrmBottom(Base) - int(std::trunc(1.3 * h)));
    // Without an additional display both areas are the same, so code working with FCrvRec still
    // has a valid rectangle.
    FCrvRec = FStaRec;
    Can.Brush.Style = bsClear;
    Can.Rectangle(FStaRec);
    if (FAddDisp != addDispOff) {
        // The additional display takes the upper half or third of the area, the main view the
        // rest. With a height of 300 and FRelation false, m is 100: the main view keeps 200, and
        // the upper area gets 98 after one pixel is left free at each end.
        const int m = FStaRec.height() / (FRelation ? 2 : 3);
        const int oldTop = FStaRec.top();
        // FStaRec is shortened first because the lower edge of FCrvRec is taken from its new top.
        // The old top has to be saved before that.
        FStaRec = HrmEdges(FStaRec.left(), oldTop + m, HrmRight(FStaRec), HrmBottom(FStaRec));
        FCrvRec = HrmEdges(FStaRec.left(), oldTop + 1, HrmRight(FStaRec), FStaRec.top() - 1);
        Can.Rectangle(FCrvRec);
    }
}

// Paints the complete picture in a fixed order: text metrics, number of shown orders, bar orders,
// areas, main view, additional display, legend, cursor line. Returns false only when a painting is
// already running; without data it still clears the area, draws the frame and returns true.
bool TMviGraphHarmonic::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    GraphBasics(Can, Print);
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    // The size of one character is the unit of all margins and label offsets. It is kept at 1 or
    // more so that height tests and offsets do not collapse with an empty text extent.
    FCtx = TPaintCtx{std::max(1, ext.width()), std::max(1, ext.height()), GetPrintFac(Print), 0};
    FHrmShown = FHrmLst.GetSelValCnt();
    SetBarOrders();
    BerechneGrafikFlaeche(Can, RR, FDispKind == diValuePattern || FDispKind == diStatist || FDispKind == diHaufenColor);
    if (FHrmLst.Count() > 0 && FHrmShown > 0) {
        FShowCursor = (FDispKind == diValuePattern || FDispKind == diStatist) && FAddDisp == addProgress;
        FLstAutoIdx = -1;
        // Five text lines or less leave no room for a readable view; then only the frame remains.
        if (FStaRec.height() > 5 * FCtx.h) {
            switch (FDispKind) {
            case diValuePattern: PaintLevelView(Can); break;
            case diStatist: PaintStatView(Can); break;
            case diHaufenColor: PaintClusters(Can, RR); break;
            case diFingerCorr: PaintCorrelation(Can, true); break;
            case diScatterPlot: PaintCorrelation(Can, false); break;
            case diDayTimePlot: PaintDayTime(Can); break;
            }
            switch (FAddDisp) {
            case addDispOff: break;
            case addProgress: PaintProgress(Can); break;
            case addRelFrq:
            case addSumFrq: PaintFrequency(Can, RR); break;
            case addTimeFreq: PaintTimeFreq(Can); break;
            case addHeatmap: PaintHeatmap(Can); break;
            }
            // In the level view a legend is painted only when there is more than one conductor
            // symbol. The scatter and day-time views have none.
            if ((FDispKind == diValuePattern && FLtrSymCnt > 1) || FDispKind == diStatist ||
                FDispKind == diHaufenColor || FDispKind == diFingerCorr)
                PaintLegend(Can, Print);
        }
    }
    // The cursor line follows the row cursor above the picture.
    FCursorLst.clear();
    const THrmCls* r = FHrmLst.AtCursPos();
    if (FShowCursor && r && FHrmLst.GetSelValue(*r) > CHrmDrawLimit)
        FCursorLst.push_back(TSaveCursor::Make(FTmNorm.TmNorm(r->FTim), FCrvRec.top(), -1, HrmBottom(FCrvRec)));
    // Leaves the canvas with the basic colours, since the views above change font and brush.
    Can.Font.Color = FColPen;
    Can.Brush.Color = FColBG;
    return true;
}

void TMviGraphHarmonic::paintEvent(QPaintEvent* e)
{
    // The base class paints first, so the cross lines drawn afterwards lie on top. They are
    // painted straight on the widget and are not part of what ZeichneBild draws.
    TMviGraphControl::paintEvent(e);
    // A coordinate of zero or less means that there is no point to mark. The cross is limited to
    // FCrvRec, the area of the additional display.
    if (FAutoPnt.x() > 0 && FAutoPnt.y() > 0) {
        QPainter p(this);
        p.setPen(QPen(ToQColor(FGlobal.GetColorCursor()), 1, Qt::SolidLine));
        p.drawLine(FAutoPnt.x(), FCrvRec.top(), FAutoPnt.x(), HrmBottom(FCrvRec));
        p.drawLine(FCrvRec.left(), FAutoPnt.y(), HrmRight(FCrvRec), FAutoPnt.y());
    }
}

// --- level view ---

void TMviGraphHarmonic::PaintLevelView(TMvCanvas& Can)
{
    BasicPenSetup(Can, psSolid);
    PegelGraphic(Can);
    BeschriftungXX(Can);
    // The axis shows the scale of the selected order only. PegelGraphic scales each order by its
    // own range, so the labels do not apply to the bars of orders with other scales, except in the
    // normalised view, where 0 to 200 % holds for all.
    const TScaleRec s = GetScale(FHrmLst.FSelHrm);
    const int32_t si = FHrmLst.SelIdx();
    // An index outside the bar table gives an empty unit instead of an access beyond the vector.
    const std::string unt = si >= 0 && si < FHrmLst.GetBarCnt() ? FHrmLst.FBarVals[size_t(si)].Unt : std::string();
    if (FNormal)
        BeschriftungAbsolut(Can, FStaRec, FHrmLst.GetSelSymb(), "%", 0, 200, ba_, ap1);
    else
        BeschriftungAbsolut(Can, FStaRec, FHrmLst.GetSelSymb(), unt, s.MinMax.MinVV, s.MinMax.MaxVV, s.MinMax.BasUnt,
                            s.AftPnt);
}

namespace mv_graphharmpaint_detail {

// The off-screen picture of a bar view: background and frame.
void HrmBitmapFrame(TMvCanvas& bc, const TMvFont& Font, TColor Pen, TColor BG)
{
    const QRect all(QPoint(0, 0), bc.Device() ? QSize(bc.Device()->width(), bc.Device()->height()) : QSize());
    bc.Font = Font;
    bc.Pen = TMvPen{Pen, 1, psSolid, pmCopy, {}};
    bc.Brush = TMvBrush{BG, bsSolid};
    // A new QImage has undefined pixels, so the whole picture must be filled before anything else
    // is drawn.
    bc.FillRect(all);
    bc.Brush.Style = bsClear;
    bc.Rectangle(all);
}

// A bar of a selected quantity: cross-hatched in its colour. Drawn as lines: Qt's pattern brushes
// keep a pixmap cache whose clean-up at the end of the program crashed the test programs.
void HrmHatchRect(TMvCanvas& Can, const QRect& R, TColor Col)
{
    // Lines run every 6 pixels, beginning 3 pixels inside: a bar 20 wide gets vertical lines at 3,
    // 9 and 15. A bar of 3 pixels or less gets none in that direction and is recognisable by its
    // outline alone.
    Can.Pen = TMvPen{Col, 1, psSolid, pmCopy, {}};
    constexpr int step = 6;
    for (int x = R.left() + step / 2; x < R.left() + R.width(); x += step) Can.Line(x, R.top(), x, R.top() + R.height());
    for (int y = R.top() + step / 2; y < R.top() + R.height(); y += step) Can.Line(R.left(), y, R.left() + R.width(), y);
    Can.Brush.Style = bsClear;
    Can.Rectangle(R);
}

// The corners may come in any order, since a bar can go up or down from its base line. The outline
// of a solid bar uses the pen set by the caller, whereas a selected bar sets its own.
void HrmBar(TMvCanvas& Can, int l, int t, int r, int b, TColor Col, bool Sel)
{
    const QRect R = HrmEdges(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
    if (Sel) {
        HrmHatchRect(Can, R, Col);
        return;
    }
    Can.Brush = TMvBrush{Col, bsSolid};
    Can.Rectangle(R);
}

} // namespace mv_graphharmpaint_detail

// Paints the levels of the row at the cursor into an off-screen picture, then copies it into
// FStaRec. Coordinates inside the picture start at 0; the bar rectangles stored in FBarVals are
// shifted to canvas coordinates. Without a cursor row nothing is painted.
void TMviGraphHarmonic::PegelGraphic(TMvCanvas& Can)
{
    const THrmCls* row = FHrmLst.AtCursPos();
    if (!row || FStaRec.width() < 1 || FStaRec.height() < 1) return;
    QImage bmp(FStaRec.size(), QImage::Format_RGB32);
    {
        // bc lives in its own block so that it is gone before Can.Draw reads the picture.
        TMvCanvas bc(&bmp);
        HrmBitmapFrame(bc, Can.Font, FColPen, FColBG);
        const int H = bmp.height();
        const int L = LevelWidth();
        int Nset = std::popcount(unsigned(FLeiterSet));
        // Two separate counters: i is the slot among the shown orders, b the index in FBarVals,
        // which also runs over the conductors of hidden orders.
        int i = 0, b = 0;
        for (int32_t h = 0; h <= MaxHrm(); ++h) {
            const int c = GetLtrCnt(h);
            const TScaleRec& S = FHrmLst.FScale[size_t(h)];
            if (!S.Show) {
                // Hidden orders lose their old rectangles, and b moves on past their conductors so
                // that later bars keep their right entries.
                for (int k = 0; k < c && b < FHrmLst.GetBarCnt(); ++k, ++b) FHrmLst.FBarVals[size_t(b)].RBar = {};
                if (b < FHrmLst.GetBarCnt()) continue;
                continue;
            }
            // The lower limit coincides with the rated value. The edge of the limit box then
            // already marks the rated value, and no separate line is needed.
            const bool two = S.LevMin == S.Rated;
            // An empty conductor set means no filter, so all conductors share the slot; otherwise
            // only the selected ones do. At least 1, because N is a divisor below.
            const int N = FLeiterSet == 0 ? std::max(1, c) : std::max(1, Nset);
            if (FNormal)
                FYYNorm.SetSclMinMax(0, 200, H, H);
            else
                FYYNorm.SetSclMinMax(S.MinMax.MinVV, S.MinMax.MaxVV, H, H);
            bool exceeded = false;
            for (int l = 0; l < c; ++l) {
                const std::string& sy = FHrmLst.FLtrSym[size_t(l)];
                const float v = THrmList::ValueOf(*row, h, l);
                // Only conductors whose symbol starts with U or u are checked against the limits,
                // regardless of the conductor filter. A NaN fails both comparisons and does not
                // count as exceeded.
                if (!sy.empty() && (sy[0] == 'U' || sy[0] == 'u') && (v < S.LevMin || v > S.LevMax)) exceeded = true;
            }
            const int mid = LevelMidle(0, i);
            bc.Brush = TMvBrush{exceeded ? TColor(0x7AA0FF) : FColCompa, bsSolid};
            // The box of the selected order gets a thicker frame; the width goes back to 1 after
            // the box.
            bc.Pen = TMvPen{FColPen, h == FHrmLst.FSelHrm ? 2 : 1, psSolid, pmCopy, {}};
            if (FNormal)
                bc.Rectangle(mid - L / 2, FYYNorm.YNorm(100), mid + L / 2, FYYNorm.YNorm(0) + 1);
            else
                bc.Rectangle(mid - L / 2, FYYNorm.YNorm(S.LevMax), mid + L / 2, FYYNorm.YNorm(S.LevMin) + 1);
            bc.Pen.Width = 1;
            // A bar takes 90 % of its share of the slot, and C is half of the remaining gap. With
            // L = 64 and N = 3 that gives B = 19 and C = 1, and the second bar (k = 1) starts at
            // mid - 32 + 21 + 1 = mid - 10.
            const int B = int(std::trunc(double(L) / N * 0.9)), C = int(std::trunc(L * 0.1 / N * 0.5));
            // Bars start at the rated value and show the deviation from it, up or down. In the
            // normalised view they start at 0.
            const int y0 = FNormal ? FYYNorm.YNorm(0) : FYYNorm.YNorm(S.Rated);
            int k = 0;
            for (int l = 0; l < c; ++l, ++b) {
                // A conductor filtered out still advances b through the loop header but not k, so
                // the remaining bars close up while the table index stays correct.
                if (FLeiterSet != 0 && !(FLeiterSet & (1u << l))) continue;
                const TColor col = FHrmLst.FLtrCol[size_t(std::min(l, CLeiterCount - 1))];
                const bool sel = b < FHrmLst.GetBarCnt() && FHrmLst.FBarVals[size_t(b)].Sel;
                const int x = mid - L / 2 + RoundHalfEven(double(L) * k / N) + C;
                float v = THrmList::ValueOf(*row, h, l);
                // Percent of the upper limit: 6 with a limit of 8 becomes 75. A limit of zero
                // gives 0 and avoids the division.
                if (FNormal) v = S.LevMax != 0 ? v / S.LevMax * 100 : 0;
                bc.Pen = TMvPen{col, 1, psSolid, pmCopy, {}};
                if (!std::isnan(v)) {
                    const int yv = FYYNorm.YNorm(v);
                    if (FDispAsLine)
                        HrmBar(bc, x, yv - 1, x + B, yv + 1, col, sel);
                    else
                        HrmBar(bc, x, y0, x + B, yv, col, sel);
                }
                if (b < FHrmLst.GetBarCnt()) {
                    TBarVals& bv = FHrmLst.FBarVals[size_t(b)];
                    bv.Hrm = uint8_t(h);
                    bv.Ltr = TLeiter(l);
                    // The rectangle covers the full height of the view, not only the drawn bar, so
                    // even a very short bar keeps a usable area.
                    bv.RBar = TMvRect{FStaRec.left() + x, FStaRec.top(), FStaRec.left() + x + B, HrmBottom(FStaRec)};
                }
                ++k;
            }
            if (!two) {
                bc.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
                // Drawn after the bars, so the rated line stays visible across them.
                bc.Line(mid - L / 2, FYYNorm.YNorm(S.Rated), mid + L / 2, FYYNorm.YNorm(S.Rated));
            }
            ++i;
        }
    }
    Can.Draw(FStaRec.left(), FStaRec.top(), bmp);
}

// --- statistics view ---

void TMviGraphHarmonic::PaintStatView(TMvCanvas& Can)
{
    BasicPenSetup(Can, psSolid);
    // Slots under 6 pixels or a height under 11 cannot show the segments; labels are omitted too.
    if (LevelWidth() < 6 || FStaRec.height() < 11) return;
    const TScaleRec s = GetScale(FHrmLst.FSelHrm);
    const int32_t si = FHrmLst.SelIdx();
    const std::string unt = si >= 0 && si < FHrmLst.GetBarCnt() ? FHrmLst.FBarVals[size_t(si)].Unt : std::string();
    BeschriftungAbsolut(Can, FStaRec, FHrmLst.GetSelSymb(), unt, s.MinMax.MinVV, s.MinMax.MaxVV, s.MinMax.BasUnt,
                        s.AftPnt);
    StatistGraphic(Can);
    BeschriftungXX(Can);
}

// Works in two passes: first the limit boxes of all orders, then the bars, so that no box covers a
// bar. In contrast to PegelGraphic, neither the conductor filter nor the normalised scale is
// applied.
void TMviGraphHarmonic::StatistGraphic(TMvCanvas& Can)
{
    if (FStaRec.width() < 1 || FStaRec.height() < 1) return;
    QImage bmp(FStaRec.size(), QImage::Format_RGB32);
    {
        TMvCanvas bc(&bmp);
        HrmBitmapFrame(bc, Can.Font, FColPen, FColBG);
        const int H = bmp.height();
        const int L = LevelWidth();
        int i = 0;
        for (int32_t h = 0; h <= MaxHrm(); ++h) {
            const TScaleRec& S = FHrmLst.FScale[size_t(h)];
            if (!S.Show) continue;
            FYYNorm.SetSclMinMax(S.MinMax.MinVV, S.MinMax.MaxVV, H, H);
            const int mid = LevelMidle(0, i);
            bc.Brush = TMvBrush{FColCompa, bsSolid};
            bc.Pen = TMvPen{FColPen, h == FHrmLst.FSelHrm ? 2 : 1, psSolid, pmCopy, {}};
            bc.Rectangle(mid - L / 2, FYYNorm.YNorm(S.LevMax), mid + L / 2, FYYNorm.YNorm(S.LevMin));
            ++i;
        }
        const THrmCls* row = FHrmLst.AtCursPos();
        // The slot counter starts again, and both passes skip the same hidden orders, so each bar
        // group lands on its own box.
        i = 0;
        int b = 0;
        for (int32_t h = 0; h <= MaxHrm(); ++h) {
            const int c = GetLtrCnt(h);
            const TScaleRec& S = FHrmLst.FScale[size_t(h)];
            if (!S.Show) {
                for (int k = 0; k < c && b < FHrmLst.GetBarCnt(); ++k, ++b) FHrmLst.FBarVals[size_t(b)].RBar = {};
                continue;
            }
            const bool two = S.LevMin == S.Rated;
            const int cc = std::max(1, c);
            const int B = int(std::trunc(double(L) / cc * 0.9)), C = int(std::trunc(L * 0.1 / cc / 2));
            // FYYNorm is shared and still holds the scale of the last order from the first pass,
            // so it has to be set again for each order.
            FYYNorm.SetSclMinMax(S.MinMax.MinVV, S.MinMax.MaxVV, H, H);
            const int mid = LevelMidle(0, i);
            for (int l = 0; l < c; ++l, ++b) {
                const bool sel = b < FHrmLst.GetBarCnt() && FHrmLst.FBarVals[size_t(b)].Sel;
                const int x = mid - L / 2 + RoundHalfEven(double(L) * l / cc) + C;
                const auto& st = FHrmLst.FStati[size_t(h)][size_t(l)].Statist;
                // Draws the part of a bar between two statistic values and skips it when either is
                // NaN. In line mode only the first value is marked, by a line in the pen colour.
                auto seg = [&](float v1, float v2, TColor col) {
                    if (std::isnan(v1) || std::isnan(v2)) return;
                    const int y1 = FYYNorm.YNorm(v1), y2 = FYYNorm.YNorm(v2);
                    bc.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
                    if (FDispAsLine) {
                        bc.Line(x, y1, x + B, y1);
                        return;
                    }
                    HrmBar(bc, x, y1, x + B, y2, col, sel);
                };
                // With the lower limit at the rated value the bar has two parts, from the bottom
                // of the scale to st95p and on to the maximum. Otherwise four parts run from the
                // maximum down to the minimum.
                if (two) {
                    seg(S.MinMax.MinVV, st[st95p], FStat95pCol[0].second);
                    seg(st[st95p], st[stMax], FStat95pCol[1].second);
                } else {
                    seg(st[stMax], st[st95p], FStatCol[0].second);
                    seg(st[st95p], st[stAvg], FStatCol[1].second);
                    seg(st[stAvg], st[st05p], FStatCol[2].second);
                    seg(st[st05p], st[stMin], FStatCol[3].second);
                }
                if (row) {
                    const float v = THrmList::ValueOf(*row, h, l);
                    if (v > CHrmDrawLimit) {
                        const int yv = FYYNorm.YNorm(v);
                        bc.Brush = TMvBrush{FColPen, bsSolid};
                        // Mark of the cursor row's value, two pixels high in the middle third of
                        // the bar: with B = 18 it runs from x + 6 to x + 12. It is drawn after the
                        // segments to lie on top of them.
                        bc.FillRect(HrmEdges(x + B / 3, yv, x + B / 3 + B / 3, yv + 2));
                    }
                }
                if (b < FHrmLst.GetBarCnt()) {
                    TBarVals& bv = FHrmLst.FBarVals[size_t(b)];
                    bv.Hrm = uint8_t(h);
                    bv.Ltr = TLeiter(l);
                    bv.RBar = TMvRect{FStaRec.left() + x, FStaRec.top(), FStaRec.left() + x + B, HrmBottom(FStaRec)};
                }
            }
            if (!two) {
                bc.Pen = TMvPen{FColPen, 1, psSolid, pmCopy, {}};
                bc.Line(mid - L / 2, FYYNorm.YNorm(S.Rated), mid + L / 2, FYYNorm.YNorm(S.Rated));
            }
            ++i;
        }
    }
    Can.Draw(FStaRec.left(), FStaRec.top(), bmp);
}

// --- legend ---

void TMviGraphHarmonic::PaintLegend(TMvCanvas& Can, bool Print)
{
    if (!FLegShow) return;
    // Upper right anchor of the legend, one character width inside the main view.
    const QPoint tr(HrmRight(FStaRec) - FCtx.w, FStaRec.top() + FCtx.w);
    std::vector<std::pair<QString, TColor>> items;
    auto fromList = [&](const std::vector<THrmColItem>& l) {
        for (const auto& [t, c] : l) items.emplace_back(HrmQ(t), c);
    };
    QString title, sum;
    switch (FDispKind) {
    case diValuePattern: {
        const THrmCls* row = FHrmLst.AtCursPos();
        if (!row) return;
        const uint8_t h = FHrmLst.FSelHrm;
        const TScaleRec s = GetScale(h);
        title = HrmQ(fmt::sprintf("%s %s", "Auswahl:", GetSymb(h)));
        items.emplace_back(HrmQ(fmt::sprintf("%s=%s", "Grenzwert", FltToStrShrt(s.LevMax, ap3, ba_, s.Unt))),
                           FGlobal.StyleBtnCol);
        for (int j = 0; j <= FLtrSymCnt && j < GetLtrCnt(h); ++j)
            items.emplace_back(HrmQ(fmt::sprintf("%s=%s", GetLtrSym(j),
                                                 FltToStrShrt(THrmList::ValueOf(*row, h, j), s.AftPnt, ba_, s.Unt))),
                               FHrmLst.FLtrCol[size_t(j)]);
        break;
    }
    case diStatist:
        title = QStringLiteral("Statistik");
        fromList(FStatCol);
        break;
    case diHaufenColor: {
        // M is the largest class count of all bars. The 16 upper bounds are even parts of it, cut
        // to whole numbers: for M = 40 they are 2, 5, 7 and so on up to 40.
        int M = 0;
        for (int v : FHrmLst.FFngMax) M = std::max(M, v);
        for (int k = 0; k < 16; ++k)
            FFingerCol[size_t(k)].first = fmt::sprintf("<%d", int(std::trunc(M / 16.0 * (k + 1))));
        title = QStringLiteral("Histogramm");
        sum = HrmQ(fmt::sprintf("Summe=%d", FHrmLst.Count()));
        fromList(FFingerCol);
        break;
    }
    case diFingerCorr:
        for (int k = 0; k < 16; ++k)
            FFingerCol[size_t(k)].first = FltToStrShrt((k + 1) / 16.0 * 100, ap1) + "%";
        title = QStringLiteral("Histogramm");
        sum = HrmQ(fmt::sprintf("SCL-MAX=%d", FCtx.MaxCls));
        fromList(FFingerCol);
        break;
    default: return;
    }
    ShowColLegend(Can, Print, QPoint(0, 0), tr, title, sum, items, nullptr, nullptr);
}

} // namespace mv
