/*
 * Base widget for graphs that renders its picture into an off-screen image and copies that image
 * to the screen. Setters call BildToMonitor, which redraws the buffer through ZeichneBild and
 * requests a paint; the paint event then normally just copies it and lays the cursors and the zoom
 * rectangle on top. Drawing code begins with BeginPicture or GraphBasics, which reset the canvas
 * and the list of placed labels that TextOutput checks for overlaps. The remaining helpers size
 * and draw legend, header and logo, convert percent positions to pixels, and turn mouse drags into
 * zoom, reset and paging callbacks.
 */
#include "MviGraphControl.h"

#include "MvArchive.h"
#include "MvDisplayText.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"
#include "MyItemList.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mv {

namespace mv_graphcontrol_detail {
// A magnifier with a plus (zoom in) or a minus (zoom out), 32 x 32, hot spot in the centre.
QCursor MakeZoomCursor(bool zoomIn)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The wide white strokes go first and the narrower black ones over them, so a white rim keeps
    // the cursor visible on dark pictures.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 4 : 2));
        p.drawEllipse(QPointF(13, 13), 8, 8);
        p.drawLine(QPointF(19, 19), QPointF(29, 29));
        p.drawLine(QPointF(9, 13), QPointF(17, 13));
        if (zoomIn) p.drawLine(QPointF(13, 9), QPointF(13, 17));
    }
    p.end();
    return QCursor(pm, 16, 16);
}
} // namespace mv_graphcontrol_detail
using namespace mv_graphcontrol_detail;

QCursor ZoomCursor(int number)
{
    // Function-local statics put off the pixmaps until the first call, because a QPixmap needs a
    // running QGuiApplication. Both cursors are then reused; any number other than CZoomOutCursor
    // gives the zoom-in one.
    static const QCursor zoomIn = MakeZoomCursor(true);
    static const QCursor zoomOut = MakeZoomCursor(false);
    return number == CZoomOutCursor ? zoomOut : zoomIn;
}

TMviGraphControl::TMviGraphControl(QWidget* AOwner) : QWidget(AOwner)
{
    setGeometry(0, 0, 100, 100);
    QFont f = font();
    f.setFamily(QStringLiteral("DejaVu Sans"));
    setFont(f);
    FHandle = static_cast<uintptr_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    FColBG = FGlobal.StyleBackCol;
    FColStop = FGlobal.StyleEndCol;
    FColPen = FGlobal.StylePenCol;
    FColFont = FGlobal.StyleFontCol;
    FCaptFont = font();
    FCaptFont.setBold(true);
    FTSStop = 0;
    // The start is the coming midnight in UTC: at 10:00 on the 14th it is 00:00 on the 15th. With
    // the stop at 0, start lies behind stop until a real range is set.
    FTSStart = GraphDateTimeToTS(DateOf(NowUTC()) + 1);
    // Qt no longer clears the widget before a paint, which avoids flicker but obliges Present to
    // cover the whole area; the buffer has the widget's size for that reason.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TMviGraphControl::~TMviGraphControl() = default;

std::string TMviGraphControl::GeneHint() { return ClassNameOf(*this); }

void TMviGraphControl::ChangeColor(TColor& Itm, TColor Val)
{
    if (Itm == Val) return;
    Itm = Val;
    BildToMonitor();
}

void TMviGraphControl::SetColBG(TColor Val)
{
    ChangeColor(FColBG, Val);
    FColStop = FColBG;
}

void TMviGraphControl::SetMvVirtuVer(TVirtuVer VV)
{
    // VV is used directly as an index into both tables, so it must be a valid entry of each.
    FMvVirtuVer = VV;
    FMvMainVer = CMvMainVer[VV];
    FMvHardware = CMvHardware[VV];
    FPreCommand = std::string(CMvPrefix);
}

void TMviGraphControl::SetCaptFont(const QFont& Val)
{
    FCaptFont = Val;
    BildToMonitor();
}

void TMviGraphControl::SetLegend(bool Val)
{
    if (FLegShow == Val) return;
    FLegShow = Val;
    BildToMonitor();
}

void TMviGraphControl::SetDevelop(bool Val)
{
    if (FDevelop == Val) return;
    FDevelop = Val;
    setToolTip(ToQ(GeneHint()));
}

void TMviGraphControl::SetFontSize(int32_t v)
{
    QFont f = font();
    // QFont accepts only point sizes above zero, so zero and negative values become 1.
    f.setPointSize(std::max(1, v));
    setFont(f);
}

std::string TMviGraphControl::IDStr() const
{
    return FStatID + " " + FPlant + " " + FField + " " + FDevice;
}

void TMviGraphControl::Error(const std::string& AErr, TColor)
{
    if (OnErrorEvt) OnErrorEvt(this, ClassNameOf(*this), AErr, {}, clBtnText);
}

// ---------------------------------------------------------------------------------------------
// Double buffering
// ---------------------------------------------------------------------------------------------

void TMviGraphControl::PrepareCanvas(TMvCanvas& Can) const
{
    Can.Font.Name = font().family();
    Can.Font.Size = font().pointSize();
    Can.Font.Color = FColFont;
}

// FGenerate tells Present whether to render or just to copy. Here it is set only when the widget
// size no longer fits the buffer or a redraw is forced. Afterwards it goes back to true, so that
// the next BildToMonitor, which does not set it itself, renders anew.
void TMviGraphControl::paintEvent(QPaintEvent*)
{
    FGenerate = FDrawBM.size() != size() || FForceGene;
    QPainter p(this);
    Present(&p);
    FGenerate = true;
    FForceGene = false;
}

void TMviGraphControl::BildToMonitor() { Present(nullptr); }

// With a null screen this renders into the buffer and asks for a paint event; with a painter it
// also copies the buffer and draws the overlays. Nothing happens without a parent widget, while
// FLockDraw is set, or when the widget has no area.
void TMviGraphControl::Present(QPainter* screen)
{
    if (!parentWidget() || FLockDraw || width() <= 0 || height() <= 0) return;
    if (FGenerate) {
        if (FDrawBM.size() != size()) FDrawBM = QImage(size(), QImage::Format_RGB32);
        FDrawBM.fill(ToQColor(FColBG));
        bool drawn = false;
        try {
            TMvCanvas can(&FDrawBM);
            PrepareCanvas(can);
            drawn = ZeichneBild(can, QRect(0, 0, FDrawBM.width(), FDrawBM.height()), false);
        } catch (const std::exception& e) {
            // A repaint is an event handler: nothing may leave it unreported.
            FInZeichnen = false;
            Error(e.what(), clBtnText);
        }
        // A picture that was refused or failed is neither counted nor copied, and no paint is
        // requested for it.
        if (!drawn) return;
        ++FDrawGenerate;
        if (!screen) {
            // The paint event that follows finds the buffer at the right size and so copies it
            // without a second rendering, unless one is forced.
            update();
            return;
        }
    } else {
        ++FDrawNumber;
    }
    if (!screen) return;
    screen->drawImage(0, 0, FDrawBM);
    DrawCursors(*screen);
    if (FStartPoint.x() >= 0 && FMovePoint.x() >= 0) {
        // the zoom rectangle, drawn above the picture instead of XOR into it
        const QRect r = QRect(FStartPoint, FMovePoint).normalized();
        screen->setPen(QPen(ToQColor(FColPen), 1, Qt::DotLine));
        screen->setBrush(Qt::NoBrush);
        screen->drawRect(r);
    }
}

// Cursors are drawn on the screen above the copied buffer and never into it, so moving one needs a
// repaint but no new picture. A negative left or right edge of RR means that line is left out; for
// FFT a left edge of 0 is left out too.
void TMviGraphControl::DrawCursors(QPainter& p) const
{
    if (FCursorLst.empty()) return;
    p.setPen(QPen(ToQColor(FGlobal.GetColorCursor()), 1, Qt::SolidLine));
    for (const auto& c : FCursorLst) {
        const QRect& r = c.RR;
        if (r.left() >= 0) p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        if (r.right() >= 0) p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (c.FFT.left() > 0) p.drawLine(c.FFT.left(), c.FFT.top(), c.FFT.left(), c.FFT.bottom());
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers
// ---------------------------------------------------------------------------------------------

bool TMviGraphControl::GraphBasics(TMvCanvas& Can, bool Print)
{
    FInZeichnen = true;
    Can.Font.Name = font().family();
    Can.Font.Size = font().pointSize();
    Can.Font.Style = {};
    Can.Font.Color = FColFont;
    Can.Brush.Color = FColBG;
    Can.Brush.Style = bsSolid;
    Can.Pen.Color = FColPen;
    Can.Pen.Style = psSolid;
    Can.Pen.Width = FLnWidFac;
    Can.Pen.Mode = pmCopy;
    // The label list and its cell index must be emptied together, otherwise labels of the previous
    // picture would block places in the new one.
    FTxtDispList.clear();
    FLabCells.clear();
    FLabIndexed = 0;
    // Line widths on paper follow the printer's resolution, measured by the width of a dot: 12
    // pixels wide gives a factor of 4. The screen uses 1.
    FLnWidFac = Print ? Can.TextWidth(QStringLiteral(".")) / 3 : 1;
    // The widget must be larger than the minimum in both directions; a width equal to FMinWidth
    // already makes BeginPicture refuse the picture.
    return FMinWidth < width() && FMinHeight < height();
}

bool TMviGraphControl::BeginPicture(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (!GraphBasics(Can, Print)) return false;
    if (!Print) {
        Can.Brush = TMvBrush{FColBG, bsSolid};
        Can.FillRect(RR);
    }
    return true;
}

// Places one label and returns false if it would cover an earlier one. Force skips that test, yet
// the label is still recorded, so later labels keep clear of it. With FTxtToLst set, the label
// goes into the list only and is not painted. The caller's font size is restored on both ways out.
bool TMviGraphControl::TextOutput(TMvCanvas& Can, int32_t ALeft, int32_t ATop, const QString& ATxt, int32_t AFS,
                                  TColor ACol, TAlign alg, bool rot90, bool Force)
{
    const int keep = Can.Font.Size;
    Can.Font.Size = AFS;
    const QSize ext = Can.TextExtent(ATxt);
    int x = ALeft, y = ATop;
    // Moves the anchor down by the text's length, so that an upward running text has its upper end
    // at ATop. For a text of 40 x 12 and ATop 100, y becomes 140 and the turned box covers 100 to
    // 139, 12 pixels wide.
    if (alg == alTop) y = ATop + ext.width();
    else if (alg == alRight) x = ALeft - ext.width();
    // a turned text runs upwards from its anchor: its box ends there
    const QRect box = rot90 ? QRect(x, y - ext.width(), ext.height(), ext.width()) : QRect(x, y, ext.width(), ext.height());
    if (!Force && LabelOverlaps(box)) {
        Can.Font.Size = keep;
        return false;
    }
    FTxtDispList.push_back(TLabDisp{box, ATxt, AFS, rot90, alg, ACol});
    IndexLabel(FTxtDispList.size() - 1);
    if (!FTxtToLst) {
        Can.Font.Color = ACol;
        Can.Font.Orientation = rot90 ? 900 : 0;
        Can.Brush.Style = bsSolid;
        Can.Brush.Color = FColBG;
        Can.TextOut(x, y, ATxt);
        Can.Font.Orientation = 0;
    }
    Can.Font.Size = keep;
    return true;
}

namespace mv_graphcontrol_detail {
constexpr int CLabCell = 64;  // pixels
// Rounds down for negative coordinates as well, where plain division would round towards zero and
// merge the cells on both sides of it: 63 gives 0, 64 gives 1, -1 and -64 give -1, -65 gives -2.
int LabCellOf(int v) { return v >= 0 ? v / CLabCell : -((-v + CLabCell - 1) / CLabCell); }
// The cast to unsigned keeps a negative cy from spreading its sign into the upper half, so each
// pair of cells has its own key.
int64_t LabCellKey(int cx, int cy) { return (static_cast<int64_t>(cx) << 32) ^ static_cast<uint32_t>(cy); }
} // namespace mv_graphcontrol_detail

// Enters label idx into every 64 pixel cell its box touches. A box from (50,60) of 40 x 12 reaches
// x 89 and y 71 and so lands in four cells. Labels must be indexed in list order; FLabIndexed
// counts those done.
void TMviGraphControl::IndexLabel(size_t idx)
{
    if (FLabIndexed != idx) {
        // the list was changed from outside: index it again from the start
        FLabCells.clear();
        FLabIndexed = 0;
        // The recursion goes one level deep: FLabIndexed starts at 0 and grows with i, so the
        // inner calls find it matching.
        for (size_t i = 0; i < idx; ++i) IndexLabel(i);
    }
    const QRect& r = FTxtDispList[idx].RR;
    if (!r.isEmpty())
        for (int cx = LabCellOf(r.left()); cx <= LabCellOf(r.right()); ++cx)
            for (int cy = LabCellOf(r.top()); cy <= LabCellOf(r.bottom()); ++cy)
                FLabCells[LabCellKey(cx, cy)].push_back(static_cast<uint32_t>(idx));
    FLabIndexed = idx + 1;
}

// Compares the box only with labels sharing a cell with it, instead of with the whole list. A
// changed list is recognised by its count alone, so code that replaces entries in place must reset
// the index itself. Empty boxes are not indexed and never overlap; boxes that merely adjoin do not
// count as overlapping.
bool TMviGraphControl::LabelOverlaps(const QRect& box)
{
    if (FLabIndexed != FTxtDispList.size()) {
        FLabCells.clear();
        FLabIndexed = 0;
        for (size_t i = 0; i < FTxtDispList.size(); ++i) IndexLabel(i);
    }
    if (box.isEmpty()) return false;
    for (int cx = LabCellOf(box.left()); cx <= LabCellOf(box.right()); ++cx)
        for (int cy = LabCellOf(box.top()); cy <= LabCellOf(box.bottom()); ++cy) {
            const auto it = FLabCells.find(LabCellKey(cx, cy));
            if (it == FLabCells.end()) continue;
            for (uint32_t i : it->second)
                if (FTxtDispList[i].RR.intersects(box)) return true;
        }
    return false;
}

void TMviGraphControl::ShowColLegend(TMvCanvas& Can, bool Print, QPoint TopLeft, QPoint TopRight, const QString& Title,
                                     const QString& Sum, const std::vector<std::pair<QString, TColor>>& Itms,
                                     const std::vector<int32_t>* L1, const std::vector<int32_t>* L2)
{
    const int fz = Can.Font.Size;
    const QSize sz = Can.TextExtent(QStringLiteral("#"));
    const double pf = GetPrintFac(Print);
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Brush = TMvBrush{FColBG, bsSolid};
    int tw = Can.TextWidth(Title) + sz.width();
    // An item in the background colour gets no colour patch, so neither its width here nor its
    // text position below allows for one.
    for (const auto& [txt, col] : Itms) tw = std::max(tw, Can.TextWidth(txt) + (col != FColBG ? sz.width() : 0));
    const auto numWidth = [&](const std::vector<int32_t>* l) {
        if (!l) return 0;
        int w = sz.width();
        for (int32_t n : *l) w = std::max(w, Can.TextWidth(QString::number(n)));
        return RoundHalfEven(1.5 * w);
    };
    const int wid1 = numWidth(L1), wid2 = numWidth(L2);
    tw = static_cast<int>(std::trunc((tw + wid1 + wid2 + sz.width()) * pf));
    // A positive TopLeft.x fixes the left edge; otherwise the box is hung with its right edge at
    // TopRight.x. The top comes from TopRight in both cases.
    const int left = TopLeft.x() > 0 ? TopLeft.x() : TopRight.x() - tw;
    const int top = TopRight.y();
    const int right = left + tw;
    const int rows = static_cast<int>(Itms.size()) + (Sum.isEmpty() ? 0 : 1) + 1;
    const int bottom = top + 1 + static_cast<int>(std::trunc(sz.height() * 1.1 * rows * pf));
    const QPoint box[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    Can.Polygon(box);
    const int xx = left + sz.width() / 2;
    Can.Brush.Style = bsClear;
    Can.Font.Style.Include(fsBold);
    TextOutput(Can, xx, top + 1, Title, fz, FColFont, alLeft, false, true);
    Can.Font.Style.Exclude(fsBold);
    // Row 0 lies one line below the title. With a text height of 20 and a factor of 1, the rows
    // start 22, 44 and 66 pixels below the top.
    const auto rowY = [&](size_t j) { return top + static_cast<int>(std::trunc((j + 1) * sz.height() * 1.1 * pf)); };
    int yy = top;
    for (size_t j = 0; j < Itms.size(); ++j) {
        yy = rowY(j);
        const auto& [txt, col] = Itms[j];
        if (col != FColBG) {
            Can.Brush = TMvBrush{col, bsSolid};
            Can.FillRect(QRect(QPoint(xx, yy + static_cast<int>(std::trunc(0.2 * sz.height()))),
                               QPoint(xx + sz.width() - 1, yy + static_cast<int>(std::trunc(0.7 * sz.height())) - 1)));
        }
        TextOutput(Can, col != FColBG ? xx + sz.width() : xx, yy, txt, fz, FColFont, alLeft, false, true);
    }
    const auto numbers = [&](const std::vector<int32_t>* l, int x, TColor c) {
        if (!l) return;
        for (size_t j = 0; j < l->size(); ++j) {
            // yy is shared with the item loop and afterwards places Sum one line below the last
            // row written. The last non-empty number list therefore decides where Sum stands.
            yy = rowY(j);
            TextOutput(Can, x, yy, QString::number((*l)[j]), fz, c, alRight, false, true);
        }
    };
    numbers(L1, right - wid2 - sz.width(), FGlobal.GetColorList(0));
    numbers(L2, right - sz.width(), FGlobal.GetColorRed());
    if (!Sum.isEmpty()) TextOutput(Can, xx, yy + sz.height(), Sum, fz, FColFont, alLeft, false, true);
}

// Measures in bold and two points larger because HeaderToCanvas draws the title that way. Without
// a header no space is reserved.
int32_t TMviGraphControl::GetTitleHeight(TMvCanvas& Can, int32_t RowCnt)
{
    if (!FHeader) return 0;
    const TMvFont keep = Can.Font;
    Can.Font.Size += 2;
    Can.Font.Style.Include(fsBold);
    const int h = RowCnt * Can.TextHeight(QStringLiteral("#"));
    Can.Font.Size = keep.Size;
    Can.Font.Style.Exclude(fsBold);
    return h;
}

int32_t TMviGraphControl::GetLegendHeight(TMvCanvas& Can, int32_t RowCnt, int32_t MaxHei)
{
    Can.Font.Style = {};
    const int keep = Can.Font.Size;
    Can.Font.Size -= 2;
    const int h = static_cast<int>(std::trunc(RowCnt * Can.TextHeight(QStringLiteral("#")) * 1.1));
    Can.Font.Size = keep;
    // A legend that would take more than half of the available height is dropped by returning 0.
    // Three rows of 20 pixels need 66: with MaxHei 120 the result is 0, with 140 it is 66.
    if (MaxHei <= 0 || static_cast<double>(h) / MaxHei > 0.5) return 0;
    return h;
}

void TMviGraphControl::HeaderToCanvas(TMvCanvas& Can, const QRect& ARect)
{
    Can.Font.Size = font().pointSize() + 2;
    Can.Font.Style.Include(fsBold);
    Can.Brush.Style = bsClear;
    Can.Pen.Color = FColPen;
    Can.Pen.Style = psSolid;
    const int tHei = Can.TextHeight(QStringLiteral("#"));
    const int logoWid = static_cast<int>(std::trunc(0.25 * ARect.width()));
    Can.TextOut(ARect.left(), ARect.top() + RoundHalfEven(tHei / 2.0), windowTitle());
    Can.Font.Size -= 2;
    Can.TextOut(ARect.left(), ARect.top() + RoundHalfEven(1.5 * tHei), ToQ(FSubTitle));
    // The destructor lowers the font size on every way out, including the exception for a logo
    // that fails to load. From a base size of 10 the title uses 12, the subtitle 10, and the
    // caller goes on with 8.
    struct LowerAtEnd {
        TMvCanvas& c;
        ~LowerAtEnd() { c.Font.Size -= 2; }
    } lower{Can};
    if (!FGlobal.LogoReport.empty()) {
        QImage logo;
        if (!logo.load(ToQ(FGlobal.LogoReport)))
            throw EGraphExport("Das Logo \"" + FGlobal.LogoReport + "\" kann nicht geladen werden");
        DrawPicture(Can, QRect(QPoint(ARect.right() + 1 - logoWid, ARect.top()), ARect.bottomRight()), logo, true);
    }
}

void TMviGraphControl::LegendeToCanvas(TMvCanvas& Can, const QRect&)
{
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Pen = TMvPen{FColPen, 1, psSolid};
}

void TMviGraphControl::DrawPicture(TMvCanvas& Can, const QRect& RR, const QImage& Pic, bool Right)
{
    if (Pic.isNull() || RR.width() <= 0 || RR.height() <= 0) return;
    const float ratioWid = static_cast<float>(RR.width()) / Pic.width();
    const float ratioHei = static_cast<float>(RR.height()) / Pic.height();
    // Fits the picture into RR without distortion, limited by the smaller ratio. A 100 x 50
    // picture in a 400 x 100 area has ratios 4 and 2, so it is drawn 200 wide at full height, at
    // the right edge if Right is set. In the other case it fills the width and stays at the top.
    if (ratioWid > ratioHei) {
        const int w = static_cast<int>(std::trunc(RR.width() * ratioHei / ratioWid));
        const int l = Right ? RR.right() + 1 - w : RR.left();
        Can.StretchDraw(QRect(l, RR.top(), w, RR.height()), Pic);
    } else {
        const int h = static_cast<int>(std::trunc(RR.height() * ratioWid / ratioHei));
        Can.StretchDraw(QRect(RR.left(), RR.top(), RR.width(), h), Pic);
    }
}

double TMviGraphControl::GetPrintFac(bool Print) const
{
    // A scale that is zero or negative counts as 1, which also keeps the division below valid.
    const double scale = FGlobal.MoniScale > 0 ? FGlobal.MoniScale : 1.0;
    return (Print ? CPrintFacPrint : CPrintFacScreen) / scale;
}

// Paints the button edges straight into the finished buffer, light and shadow swapped for the
// pressed look. The update only copies the buffer, so the edges last until the next rendering.
void TMviGraphControl::AnimateButton(const QRect& RR, bool Down)
{
    if (FDrawBM.isNull()) return;
    TMvCanvas can(&FDrawBM);
    const TColor tl = Down ? clBtnShadow : clBtnHighlight, br = Down ? clBtnHighlight : clBtnShadow;
    can.Pen.Width = 2;
    can.Pen.Color = tl;
    can.Line(RR.left(), RR.bottom(), RR.left(), RR.top());
    can.LineTo(RR.right(), RR.top());
    can.Pen.Color = br;
    can.LineTo(RR.right(), RR.bottom());
    can.LineTo(RR.left(), RR.bottom());
    update();
}

TMvPen TMviGraphControl::LightDotLine() const
{
    const auto& d = CDotLine[FGlobal.BoldGrid ? 1 : 0];
    return TMvPen{CheckSysCol(FColPen), FLnWidFac, psUserStyle, pmCopy, {d[0], d[1]}};
}

void TMviGraphControl::RoundMinMax(double VMin, double VMax, double& RMin, double& RMax)
{
    // The span is at least 1, so a flat curve with VMin equal to VMax still gives the rounding a
    // usable range.
    const double dif = std::max(1.0, VMax - VMin);
    RMin = RoundMinValue(static_cast<float>(VMin), static_cast<float>(dif));
    RMax = RoundMaxValue(static_cast<float>(VMax), static_cast<float>(dif));
}

int32_t TMviGraphControl::PercentToVal(int32_t Val, int32_t Reference)
{
    return RoundHalfEven(Reference / 100.0 * Val);
}

int32_t TMviGraphControl::ValToPercent(int32_t Val, int32_t Reference)
{
    return Reference == 0 ? 0 : RoundHalfEven(static_cast<double>(Val) / Reference * 100);
}

int32_t TMviGraphControl::TextInRegion(int32_t APosi, int32_t ALeft, int32_t ARight, int32_t AWidth)
{
    // Centres a text on APosi and keeps it inside the region: position 95, width 30, region 0 to
    // 100 gives 70 instead of 80. If the text is wider than the region, the left edge wins because
    // max is applied last.
    return std::max(ALeft, std::min(APosi - AWidth / 2, ARight - AWidth));
}

void TMviGraphControl::RealPosition()
{
    const int refW = RoundHalfEven(FScaleFac / 100.0 * FFormWidth);
    const int refH = RoundHalfEven(FScaleFac / 100.0 * FFormHeight);
    // FItem holds edges (left, top, right, bottom) in percent
    const int l = FItem.left(), t = FItem.top(), r = FItem.right() + 1, b = FItem.bottom() + 1;
    // The form size is scaled first, then the percentages are taken from it. With a form width of
    // 1000 and a scale of 80, an item from 10 to 60 percent starts at pixel 80 and is 400 wide.
    setGeometry(PercentToVal(l, refW), PercentToVal(t, refH), PercentToVal(r - l, refW), PercentToVal(b - t, refH));
}

void TMviGraphControl::SetItmTop(int32_t Val)
{
    // Values outside 0 to 100 are ignored, not clamped, and the item stays where it was.
    if (Val < 0 || Val > 100) return;
    const int h = FItem.height();
    FItem.moveTop(Val);
    FItem.setHeight(h);
    RealPosition();
}

void TMviGraphControl::SetItmHeight(int32_t Val)
{
    if (Val < 0 || Val > 100) return;
    FItem.setHeight(Val);
    RealPosition();
}

void TMviGraphControl::DataToClip()
{
    TClipLst sl;
    sl.Add(std::string(CEmpty));
    sl.CopyToClip();
}

// ---------------------------------------------------------------------------------------------
// Mouse rectangle and gestures
// ---------------------------------------------------------------------------------------------

void TMviGraphControl::mousePressEvent(QMouseEvent* e)
{
    // FInMouse keeps the three mouse handlers from being entered again while a callback runs, for
    // instance when it opens a dialog with its own event loop.
    if (FInMouse) return;
    FInMouse = true;
    if (e->button() == Qt::LeftButton && (OnMouseUpPnt || OnMouseUpRect)) {
        FStartPoint = e->position().toPoint();
        // A move point of -1 means that no drag has begun; Present draws no rectangle and the
        // release counts as a click.
        FMovePoint = QPoint(-1, -1);
    }
    FInMouse = false;
}

void TMviGraphControl::mouseMoveEvent(QMouseEvent* e)
{
    if (FInMouse) return;
    FInMouse = true;
    if (OnMouseUpRect && (e->buttons() & Qt::LeftButton) && FStartPoint.x() >= 0) {
        FMovePoint = e->position().toPoint();
        // The cursor shows what a release would do: beyond 20 pixels of height a zoom in, or a
        // zoom out when dragged to the left, otherwise the hand for paging.
        if (std::abs(FStartPoint.y() - FMovePoint.y()) > 20)
            setCursor(ZoomCursor(FStartPoint.x() > FMovePoint.x() ? CZoomOutCursor : CZoomInCursor));
        else
            setCursor(Qt::PointingHandCursor);
        update();
    }
    FInMouse = false;
}

void TMviGraphControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (FInMouse || e->button() != Qt::LeftButton) return;
    FInMouse = true;
    if (OnMouseUpRect && FStartPoint.x() >= 0 && FMovePoint.x() >= 0) {
        const QPoint s = FStartPoint, m = FMovePoint;
        const int difX = m.x() - s.x(), difY = m.y() - s.y();
        // The points are copied and cleared before any callback, so a repaint from inside one no
        // longer shows the rectangle.
        FStartPoint = FMovePoint = QPoint(-1, -1);
        update();  // the rectangle goes
        // The order of the tests matters, as the wide drags also meet the paging conditions. From
        // (100,50) to (85,55) the differences are -15 and 5, which calls OnBtnNext. A drag to the
        // left beyond both limits falls through to OnBtnNext if OnMouseReset is not set. Up to 10
        // pixels sideways does nothing.
        if (difX > 20 && std::abs(difY) > 20)
            OnMouseUpRect(this, TRect{s.x(), std::min(s.y(), m.y()), m.x(), std::max(s.y(), m.y())});
        else if (OnMouseReset && difX < -20 && std::abs(difY) > 20)
            OnMouseReset(this, TPoint{m.x(), m.y()});
        else if (OnBtnNext && difX < -10)
            OnBtnNext(this);
        else if (OnBtnPrev && difX > 10)
            OnBtnPrev(this);
    } else if (OnMouseUpPnt) {
        // The modifier keys are stored before the call so that the callback can read them.
        FUpShift = e->modifiers();
        OnMouseUpPnt(this, TPoint{e->position().toPoint().x(), e->position().toPoint().y()});
    }
    // Members are still written after the callbacks return, so a callback must not delete this
    // control directly.
    FStartPoint = FMovePoint = QPoint(-1, -1);
    unsetCursor();
    FInMouse = false;
}

} // namespace mv

#include "moc_MviGraphControl.cpp"
