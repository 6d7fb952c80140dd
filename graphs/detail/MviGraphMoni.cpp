/*
 * Draws a text legend and the colour-bar legend of a heat map, and holds what the detail graphs
 * build on. ZeichneBild paints a legend once GraphBasics has accepted the canvas. The scheme menu
 * writes its choice to the legend and to the borrowed main control and repaints both. In the
 * detail base a release on the minus or plus rectangle changes the class count, hands over to the
 * derived class through SetDispMode and then repaints. The time grid needs FTmNorm scaled
 * beforehand, while the statistics and the point thinning work only on what the caller passes in.
 */
#include "MviGraphMoni.h"

#include "MvColorsFonts.h"
#include "MvDisplayText.h"
#include "MvQtText.h"
#include "MvUiMisc.h"
#include "MyItemList.h"

#include <fmt/format.h>

#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphmoni_detail {
// QRect::right() and bottom() name the last pixel inside; these two give the first one past it, so
// right minus left is the width. A rect starting at 10 with width 5 has right() 14 and yields 15
// here.
int MoniRight(const QRect& r) { return r.left() + r.width(); }
int MoniBottom(const QRect& r) { return r.top() + r.height(); }
} // namespace mv_graphmoni_detail
using namespace mv_graphmoni_detail;

// ---------------------------------------------------------------------------------------------
// Text legend

TMviGraphTxtLegend::TMviGraphTxtLegend(QWidget* AOwner) : TMviGraphControl(AOwner) {}

bool TMviGraphTxtLegend::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // A nested call leaves before the guard object takes hold of the flag, so it cannot disturb
    // the paint already running.
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    if (!GraphBasics(Can, Print)) return false;
    const int fz = Can.Font.Size;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    Can.FillRect(RR);
    int xx = 10;
    for (const auto& [txt, col] : FInfoLst) {
        Can.Brush = TMvBrush{col, bsSolid};
        Can.Rectangle(xx, RR.top() + 2, xx + sz.height(), MoniBottom(RR) - 2);
        Can.Brush.Style = bsClear;
        const QString t = ToQ(txt);
        TextOutput(Can, xx + 2 * sz.height(), RR.top() + 2, t, fz, FColPen, alLeft, false, true);
        // The text starts two box heights after the box, so the advance of four leaves a gap of
        // two behind it. With height 12 and a text 50 wide, the box is at 10, the text runs from
        // 34 to 84 and the next box starts at 108.
        xx += Can.TextWidth(t) + 4 * sz.height();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Heat-map legend

TMviGraphHeatMapLegend::TMviGraphHeatMapLegend(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    // The menu has no Qt parent; the unique_ptr owns it, and the action group goes with it as its
    // child.
    FPopSchemeCol = std::make_unique<QMenu>();
    auto* group = new QActionGroup(FPopSchemeCol.get());
    group->setExclusive(true);
    for (size_t sc = 0; sc < EnumCount<TSchemeColor>; ++sc) {
        const auto& cols = CSchemeColor[sc];
        QImage img(16, 16, QImage::Format_RGB32);
        {
            // The painter lives in its own block so that painting has ended before the image is
            // converted to a pixmap.
            QPainter p(&img);
            for (int j = 0; j < 16; ++j)
                p.fillRect(QRect(QPoint(16 * j / 16, 0), QPoint(16 * (j + 1) / 16 - 1, 15)),
                           ToQColor(ColFromSteps(cols[0], cols[1], cols[2], 15, j)));
        }
        FImgSchemeCol.emplace_back(QPixmap::fromImage(img));
        QAction* act = FPopSchemeCol->addAction(
            FImgSchemeCol.back(),
            ToQ(fmt::format("{} - {} - {}", ColorToString(cols[0]), ColorToString(cols[1]), ColorToString(cols[2]))));
        act->setCheckable(true);
        act->setData(static_cast<int>(sc));
        group->addAction(act);
        // The tag is captured by value because sc changes with each round of the loop.
        connect(act, &QAction::triggered, this, [this, tag = static_cast<int>(sc)] { SchemeColorClick(tag); });
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FPopSchemeCol->popup(mapToGlobal(p)); });
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    FHeatCol = scGreYelRed;
    FHeatInfo[hpUniPol] = {"Am Nominalwert", "Am Grenzwert"};
}

// Defined here because the header only forward-declares QMenu, and unique_ptr needs the complete
// type to delete it.
TMviGraphHeatMapLegend::~TMviGraphHeatMapLegend() = default;

void TMviGraphHeatMapLegend::MouseUpPnt(TSender, const TPoint& Pnt) { FPopSchemeCol->popup(mapToGlobal(QPoint(Pnt.X, Pnt.Y))); }

void TMviGraphHeatMapLegend::SchemeColorClick(int Tag)
{
    if (Tag < 0 || Tag >= static_cast<int>(EnumCount<TSchemeColor>)) return;
    FHeatCol = TSchemeColor(Tag);
    // Without a main control the choice stays with the legend alone. FMainCtrl is not owned, so it
    // must outlive its use here or be reset to null.
    if (FMainCtrl) {
        FMainCtrl->FHeatCol = FHeatCol;
        FMainCtrl->BildToMonitor();
    }
    BildToMonitor();
}

// Measured with the widget's font and for both polarities, whatever FHeatPolSet holds. The wider
// unipolar text counts one and a half times, and the wider bipolar text is added to it.
int32_t TMviGraphHeatMapLegend::GetWidth()
{
    const QFontMetrics fm(font());
    const auto w = [&](const std::string& s) { return fm.horizontalAdvance(ToQ(s)); };
    return static_cast<int32_t>(std::trunc(1.5 * std::max(w(FHeatInfo[hpUniPol][0]), w(FHeatInfo[hpUniPol][1])))) +
           std::max(w(FHeatInfo[hpBiPol][0]), w(FHeatInfo[hpBiPol][1]));
}

void TMviGraphHeatMapLegend::PaintBar(TMvCanvas& Can, const QRect& tt, TSchemeColor Sc, const std::string& TxtL,
                                      const std::string& TxtR, int Fz)
{
    // The bar has FLegColNum + 1 colours, as step 0 counts too. Neighbouring strips round the same
    // edge, so they meet without gaps. On a bar 50 pixels wide with 101 colours a strip measures
    // about 0.495: strip 0 runs from 0 to 0 and is left out, strip 1 runs from 0 to 1 and paints
    // the first column.
    const double dx = static_cast<double>(tt.width()) / (FLegColNum + 1);
    for (int kk = 0; kk <= FLegColNum; ++kk) {
        Can.Brush = TMvBrush{HeatBiColor(Sc, static_cast<float>(kk), static_cast<float>(FLegColNum)), bsSolid};
        const int l = tt.left() + RoundHalfEven(dx * kk), r = tt.left() + RoundHalfEven(dx * (kk + 1));
        if (r > l) Can.FillRect(QRect(QPoint(l, tt.top() + 1), QPoint(r - 1, MoniBottom(tt) - 2)));
    }
    Can.Brush.Style = bsClear;
    if (!TxtL.empty()) TextOutput(Can, tt.left() - 5, tt.top(), ToQ(TxtL), Fz, FColPen, alRight, false, true);
    if (!TxtR.empty()) TextOutput(Can, MoniRight(tt) + 5, tt.top(), ToQ(TxtR), Fz, FColPen, alLeft, false, true);
}

bool TMviGraphHeatMapLegend::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd end{FInZeichnen};
    if (!GraphBasics(Can, Print)) return false;
    Can.Font.Style = {};
    Can.Brush = TMvBrush{FColStop, bsSolid};
    const int fz = Can.Font.Size;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    Can.FillRect(RR);
    int num = 0;
    for (THeatPolari p : FHeatPolSet) (void)p, ++num;
    // Without a polarity only the filled background remains, which still counts as painted.
    // Leaving here also keeps the division below from dividing by zero.
    if (num == 0) return true;
    const int lHei = RR.height() / num;
    int lWid = sz.height(), rWid = sz.height();
    for (THeatPolari p : FHeatPolSet) {
        // Both text margins take the widest label over the shown polarities, so the bars start and
        // end at the same columns.
        lWid = std::max(lWid, Can.TextWidth(ToQ(FHeatInfo[p][0])) + sz.width());
        rWid = std::max(rWid, Can.TextWidth(ToQ(FHeatInfo[p][1])) + sz.width());
    }
    const double pf = GetPrintFac(Print);
    lWid = static_cast<int>(std::trunc(lWid * pf));
    rWid = static_cast<int>(std::trunc(rWid * pf));
    int yy = RR.top();
    const int L = RR.left(), R = MoniRight(RR);
    const auto edges = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
    if (FHeatPolSet.Contains(hpUniPol)) {
        PaintBar(Can, edges(L + lWid, yy, R - rWid, yy + lHei), FHeatCol, FHeatInfo[hpUniPol][0], FHeatInfo[hpUniPol][1], fz);
        yy += lHei;
    }
    if (FHeatPolSet.Contains(hpBiPol)) {
        const int mm = L + (RR.width() - lWid - rWid) / 2;
        PaintBar(Can, edges(L + lWid, yy, mm, yy + lHei), FHeatBiPolCol[0], FHeatInfo[hpBiPol][0], {}, fz);
        PaintBar(Can, edges(mm, yy, R - rWid, yy + lHei), FHeatBiPolCol[1], {}, FHeatInfo[hpBiPol][1], fz);
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        Can.Line(mm, RR.top(), mm, MoniBottom(RR));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Detail graph base

TMviGraphDetail::TMviGraphDetail(QWidget* AOwner) : TMviGraphControl(AOwner), FYYNorm(std::make_unique<TYLinNorm>())
{
    FHeatCol = scGreYelRed;
    FPopDetail = std::make_unique<QMenu>();
    connect(FPopDetail->addAction(tr("Daten kopieren")), &QAction::triggered, this, [this] { CopyData(); });
    connect(FPopDetail->addAction(tr("Grafik kopieren")), &QAction::triggered, this, [this] { CopyGraphic(); });
    connect(FPopDetail->addAction(tr("Grafik drucken")), &QAction::triggered, this, [this] { PrintGraphic(); });
    FFrqNum = 40;
    FQuaNum = 100;
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { FPopDetail->popup(mapToGlobal(p)); });
    // Without tracking, Qt reports moves only while a button is down, and the hand cursor over the
    // minus and plus rectangles would not appear.
    setMouseTracking(true);
}

TMviGraphDetail::~TMviGraphDetail() = default;

void TMviGraphDetail::CopyGraphic() { GraphicToClip(true); }
void TMviGraphDetail::PrintGraphic() { GraphicToPrinter(); }

// Each edge is rounded from the exact height, so one band ends right above the next and the last
// ends with RR. A height of 100 in three bands gives the rows 0 to 32, 33 to 66 and 67 to 99.
QRect TMviGraphDetail::CalcPaintRect(const QRect& RR, int32_t kk, int32_t Num)
{
    if (Num <= 0) return RR;
    const double h = static_cast<double>(RR.height()) / Num;
    return QRect(QPoint(RR.left(), RR.top() + RoundHalfEven(h * kk)),
                 QPoint(RR.right(), RR.top() + RoundHalfEven(h * (kk + 1)) - 1));
}

void TMviGraphDetail::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (FMinusPlus[0].contains(p) || FMinusPlus[1].contains(p))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TMviGraphDetail::mouseReleaseEvent(QMouseEvent* e) { MouseUpAt(e->position().toPoint()); }

void TMviGraphDetail::MouseUpAt(QPoint Pt)
{
    int step = 0;
    if (FMinusPlus[0].contains(Pt))
        step = -5;
    else if (FMinusPlus[1].contains(Pt))
        step = 5;
    if (!step) return;
    // The count stays within 20 to 100: from 40, minus gives 35, and at 20 it stays 20.
    // SetDispMode follows with the new count already in place, and the repaint comes last.
    FFrqNum = std::clamp(FFrqNum + step, 20, 100);
    SetDispMode(dmFrequency);
    BildToMonitor();
}

void TMviGraphDetail::FillQuantiles(TOnePercQuant& Q, std::vector<float> Vals)
{
    // NaN has to go before sorting, since it breaks the ordering std::sort relies on. Vals is a
    // copy, so the caller's list keeps its order.
    std::erase_if(Vals, [](float v) { return std::isnan(v); });  // missing values
    std::sort(Vals.begin(), Vals.end());
    // QuaLen comes in as the wanted number of steps. Entry 0 holds the smallest value, so the last
    // usable step is one less than the array size.
    const int len = std::clamp(Q.QuaLen, 0, static_cast<int32_t>(Q.QuaRec.size()) - 1);
    Q.QuaRec.fill(0);
    if (Vals.empty()) {
        Q.QuaLen = 0;
        return;
    }
    Q.QuaLen = len;
    const int n = static_cast<int>(Vals.size());
    Q.QuaRec[0] = Vals.front();
    for (int j = 1; j <= len; ++j) Q.QuaRec[static_cast<size_t>(j)] = Vals[static_cast<size_t>(std::min(n - 1, Q.CalcQuantIdx(j, n)))];
}

void TMviGraphDetail::FillFrequency(TFrequency& F, int32_t FrqNum, const std::vector<float>& Vals, float& Avg,
                                    float& StdDev)
{
    F.FrqRec.fill(0);
    // At least one class must exist, or the upper bound FrqLen - 1 used below would be negative.
    F.FrqLen = std::clamp(FrqNum, 1, static_cast<int32_t>(F.FrqRec.size()));
    F.MaxNum = 0;
    double sum = 0;
    size_t n = 0;
    for (float v : Vals) {
        if (std::isnan(v)) continue;  // missing
        // Values outside the scale are counted in the first or last class. SclMin and SclMax must
        // be set by the caller, as they are only read here.
        const int c = std::clamp(CalcFrequencyCls(F.FrqLen, v, F.SclMin, F.SclMax), 0, F.FrqLen - 1);
        F.MaxNum = std::max(F.MaxNum, ++F.FrqRec[static_cast<size_t>(c)]);
        sum += v;
        ++n;
    }
    Avg = n ? static_cast<float>(sum / static_cast<double>(n)) : 0.0F;
    double sq = 0;
    for (float v : Vals)
        if (!std::isnan(v)) sq += (static_cast<double>(Avg) - v) * (static_cast<double>(Avg) - v);
    // The sample deviation divides by n - 1. For 2, 4, 6 and a NaN, n is 3, the mean 4 and the sum
    // of squares 8, so the result is the root of 8 / 2, which is 2.
    StdDev = n > 1 ? static_cast<float>(std::sqrt(sq / static_cast<double>(n - 1))) : 0.0F;
}

std::vector<std::string> TMviGraphDetail::CopyLines(const std::vector<std::string>& Cols, const std::string& Unit,
                                                    const std::function<void(std::vector<std::string>&)>& Rows) const
{
    std::vector<std::string> sl;
    sl.push_back(fmt::format("{}\t{}\t{}\t{}", FStatID, FPlant, FField, FDevice));
    const auto caption = [&](std::string_view t) {
        std::string s(t);
        for (const std::string& c : Cols) s += "\t" + c;
        sl.push_back(std::move(s));
    };
    if (FDispMode == dmQuantile) {
        caption("Quantile");
        QuantileToClip(sl);
    } else if (FDispMode == dmFrequency) {
        caption("Häufigkeiten");
        FrequencyToClip(sl);
    } else {
        sl.push_back(fmt::format("{} -> {} [{}]=f(t)", FXX, FYY, Unit));
        caption("Zeit");
        Rows(sl);
    }
    return sl;
}

void TMviGraphDetail::AddColumnPoint(std::vector<QPoint>& pts, size_t& runStart, QPoint p)
{
    // A new column opens a new run. The empty test must come first, as back() needs an element; it
    // also sets runStart afresh after the list was cleared.
    if (pts.empty() || pts.back().x() != p.x()) {
        runStart = pts.size();
        pts.push_back(p);
        return;
    }
    if (pts.size() - runStart < 4) {
        pts.push_back(p);
        return;
    }
    QPoint& a = pts[runStart + 1];
    QPoint& b = pts[runStart + 2];
    QPoint& last = pts[runStart + 3];
    // From the fifth point on, the run stays at four entries: the old last point joins the
    // extremes and the new one takes its place. With the y values 5, 9, 2, 7 stored, a new 4
    // leaves 5, 2, 9, 4. The caller must keep runStart unchanged between calls for the same line.
    const int lo = std::min({a.y(), b.y(), last.y()}), hi = std::max({a.y(), b.y(), last.y()});
    a.setY(lo);
    b.setY(hi);
    last = p;
}

void TMviGraphDetail::LinesToClip(const std::vector<std::string>& SL)
{
    TClipLst cl;
    for (const std::string& s : SL) cl.Add(s);
    cl.CopyToClip();
}

void TMviGraphDetail::PaintTimeGrid(TMvCanvas& Can, const QRect& P, int32_t Fz, TColor LabCol, bool KeepInside)
{
    Can.Pen = TMvPen{FColPen, 1, psDot};
    Can.Brush.Style = bsClear;
    for (int32_t k = 0; k < FTmNorm.SclCnt(); ++k) {
        const int64_t t = FTmNorm.ScaleTmAt(k);
        const int x = FTmNorm.TmNorm(t);
        // Scale steps outside P are left out with their labels; both edges of P still get a line.
        if (x < P.left() || x > MoniRight(P)) continue;
        Can.Line(x, P.top(), x, MoniBottom(P));
        const QString lab = ToQ(FTmNorm.TextAt(t));
        const int w = Can.TextWidth(lab);
        const int lx = KeepInside ? CenterOfOne(x, w, P.left(), MoniRight(P)) : x - w / 2;
        TextOutput(Can, lx, MoniBottom(P) + 1, lab, Fz, LabCol, alLeft, false, false);
    }
    Can.Pen.Style = psSolid;
}

void TMviGraphDetail::PaintHeatLegend(TMvCanvas& Can, const QRect& RR, QSize Sz, int32_t Fz, const QString& TxtL,
                                      const QString& TxtR)
{
    const int keep = Can.Font.Size;
    Can.Font.Size = Fz;
    const int txtWid = std::max(Can.TextWidth(TxtL), Can.TextWidth(TxtR));
    int yy = 1;
    int num = 0;
    for (THeatPolari p : FHeatPolSet) (void)p, ++num;
    if (num > 0) {
        const int hh = RR.height() / num - 1;
        const int tl = RR.left() + RR.width() / 2, tr = MoniRight(RR) - txtWid;
        const auto strips = [&](int l, int r, int top, TSchemeColor sc, bool uni) {
            // The 101 strips share rounded edges, and strips narrower than a pixel are skipped.
            // With uni set the colour comes from HeatUniColor, which takes no scheme, so sc
            // matters only for the two bipolar halves.
            const double w = static_cast<double>(r - l) / 101;
            for (int kk = 0; kk <= 100; ++kk) {
                Can.Brush = TMvBrush{uni ? HeatUniColor(static_cast<float>(kk), 100) : HeatBiColor(sc, static_cast<float>(kk), 100),
                                     bsSolid};
                const int a = l + RoundHalfEven(kk * w), b = l + RoundHalfEven((kk + 1) * w);
                if (b > a) Can.FillRect(QRect(QPoint(a, top), QPoint(b - 1, top + hh - 1)));
            }
        };
        if (FHeatPolSet.Contains(hpUniPol)) {
            strips(tl, tr, yy, FHeatCol, true);
            yy += hh;
        }
        if (FHeatPolSet.Contains(hpBiPol)) {
            const int cx = tl + (tr - tl) / 2;
            strips(tl, cx, yy, scPurpBluGre, false);
            strips(cx, tr, yy, scGreYelRed, false);
            Can.Pen = TMvPen{clWhite, 1, psSolid};
            Can.Line(cx, yy, cx, yy + hh);
        }
        Can.Brush.Style = bsClear;
        TextOutput(Can, tl - 3, Sz.width(), TxtL, Fz - 1, FColPen, alRight, false, true);
        TextOutput(Can, MoniRight(RR) + 3, Sz.width(), TxtR, Fz - 1, FColPen, alRight, false, true);
    }
    // The font size is put back, as the caller goes on drawing with this canvas.
    Can.Font.Size = keep;
}

} // namespace mv

#include "moc_MviGraphMoni.cpp"
