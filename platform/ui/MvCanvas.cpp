/*
 * Draws lines, shapes, text and images through a QPainter, from pen, brush and font values that
 * callers change freely. Nothing reaches the painter at the assignment: each operation first calls
 * the apply methods it needs, which compare the value with the last one set and skip equal ones.
 * Code that changes the painter's state directly must clear the matching valid flag. Text is
 * measured first, which leaves an entry in a shared cache, and is then drawn from that entry where
 * the device allows it.
 */
#include "MvCanvas.h"

#include "MvUiMisc.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPen>
#include <QTextLayout>
#include <QThread>

#include <optional>

namespace mv {

namespace {

// Texts shaped once per font and resolution: the extent a label is placed by, and the layout it is
// then drawn from, so that measuring and drawing it (on this paint and the next ones) shape it once.
// Distinct texts kept: the labels of a large desk or graph page, a few KiB each.
constexpr int CCanvasShapedTexts = 2048;

// The resolution belongs to the key because a font sized in points has other pixel extents at
// another resolution.
struct TCanvasShapeKey {
    QString Text;
    QFont Font;
    int Dpi;
    friend bool operator==(const TCanvasShapeKey& a, const TCanvasShapeKey& b)
    {
        return a.Dpi == b.Dpi && a.Text == b.Text && a.Font == b.Font;
    }
};

// Must hash no field that operator== ignores, or equal keys could miss each other.
size_t qHash(const TCanvasShapeKey& k, size_t seed = 0) { return qHashMulti(seed, k.Text, k.Font, k.Dpi); }

// measure creates the entry with the extent alone; CanvasDrawShaped adds the layout later.
struct TCanvasShaped {
    QSize Ext;
    std::optional<QTextLayout> Layout;  // made when the text is first drawn
};

// The fonts' engines that the layouts hold go with the application: the cache is emptied before Qt
// cleans its fonts up. Only the user-interface thread paints through it.
QCache<TCanvasShapeKey, TCanvasShaped>* CanvasShapedTexts()
{
    // Callers take null as "no cache" and then measure or draw directly. As one thread gets past
    // this check, the static pointer needs no lock.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    static QCache<TCanvasShapeKey, TCanvasShaped>* cache = nullptr;
    if (!cache) {
        cache = new QCache<TCanvasShapeKey, TCanvasShaped>(CCanvasShapedTexts);
        qAddPostRoutine([] {
            delete cache;
            cache = nullptr;
        });
    }
    return cache;
}

// Texts a layout would break or place otherwise than a plain drawText: drawn the plain way.
bool CanvasLayoutFits(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) return false;
    }
    return !text.isEmpty();
}

} // namespace

TMvCanvas::TMvCanvas(QPaintDevice* dev) : FOwn(std::make_unique<QPainter>(dev)), FPainter(FOwn.get()) {}

TMvCanvas::TMvCanvas(QPainter& painter) : FPainter(&painter) {}

TMvCanvas::~TMvCanvas()
{
    // A painter passed in by reference is left active for its owner; FOwn is empty then.
    if (FOwn && FOwn->isActive()) FOwn->end();
}

void TMvCanvas::applyPen()
{
    if (FPenValid && FPenSet == Pen) return;
    FPenSet = Pen;
    FPenValid = true;
    if (Pen.Style == psClear) {
        FPainter->setPen(Qt::NoPen);
    } else {
        QPen p(ToQColor(Pen.Color));
        // Qt treats width 0 as a cosmetic pen that ignores scaling, hence at least 1.
        p.setWidth(std::max(1, Pen.Width));
        p.setCapStyle(Qt::FlatCap);
        p.setJoinStyle(Qt::MiterJoin);
        switch (Pen.Style) {
        case psDash: p.setStyle(Qt::DashLine); break;
        case psDot: p.setStyle(Qt::DotLine); break;
        case psDashDot: p.setStyle(Qt::DashDotLine); break;
        case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
        case psUserStyle: {
            QList<qreal> pattern;
            // Qt counts dash lengths in pen widths, Dashes in pixels: 6 pixels at width 2 become
            // 3.0, and 1 pixel becomes 0.5, raised to 1.0.
            for (int d : Pen.Dashes) pattern << std::max(1.0, double(d) / p.width());
            // Qt expects pairs of dash and gap, so an odd list repeats its last entry: 3, 1, 2
            // becomes 3, 1, 2, 2.
            if (pattern.size() % 2 == 1) pattern << pattern.back();
            if (pattern.isEmpty()) p.setStyle(Qt::DotLine); else p.setDashPattern(pattern);
            p.setJoinStyle(Qt::BevelJoin);
            break;
        }
        default: break;
        }
        FPainter->setPen(p);
    }
    // XOR only means something on pixels; on vector devices the line is drawn plainly.
    const bool raster = FPainter->paintEngine() && FPainter->paintEngine()->type() == QPaintEngine::Raster;
    FPainter->setCompositionMode(Pen.Mode == pmXor && raster ? QPainter::RasterOp_SourceXorDestination
                                                             : QPainter::CompositionMode_SourceOver);
}

void TMvCanvas::applyBrush()
{
    if (FBrushValid && FBrushSet == Brush) return;
    FBrushSet = Brush;
    FBrushValid = true;
    FPainter->setBrush(Brush.Style == bsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(Brush.Color)));
}

QFont TMvCanvas::QtFont() const
{
    QFont f(Font.Name);
    // Qt accepts only point sizes above zero.
    f.setPointSize(std::max(1, Font.Size));
    f.setBold(Font.Style.Contains(fsBold));
    f.setItalic(Font.Style.Contains(fsItalic));
    f.setUnderline(Font.Style.Contains(fsUnderline));
    f.setStrikeOut(Font.Style.Contains(fsStrikeOut));
    return f;
}

void TMvCanvas::applyFont()
{
    // Color and Orientation are left out because QtFont doesn't use them; TextOut applies both
    // itself. A real change also drops the last measurement, which was made with the old font.
    if (FFontValid && FFontSet.Name == Font.Name && FFontSet.Size == Font.Size && FFontSet.Style == Font.Style) return;
    FFontSet = Font;
    FFontValid = true;
    FMeasuredValid = false;
    FPainter->setFont(QtFont());
}

QSize TMvCanvas::measure(const QString& text)
{
    // Must come before the check below, since a changed font clears FMeasuredValid. After that the
    // extent comes from the last text, then the shared cache, then the font metrics.
    applyFont();
    if (FMeasuredValid && FMeasuredText == text) return FMeasuredExt;
    auto* cache = FPainter->device() ? CanvasShapedTexts() : nullptr;
    // The key takes the painter's font, not QtFont(), because CanvasDrawShaped looks the entry up
    // by the painter's font too.
    const TCanvasShapeKey key{text, FPainter->font(), cache ? FPainter->device()->logicalDpiY() : 0};
    if (const TCanvasShaped* s = cache ? cache->object(key) : nullptr) {
        FMeasuredExt = s->Ext;
    } else {
        const QFontMetrics fm = FPainter->fontMetrics();
        FMeasuredExt = QSize(fm.horizontalAdvance(text), fm.height());
        // The cache owns the entry. Each one has the default cost of 1, so the limit counts texts.
        if (cache) cache->insert(key, new TCanvasShaped{FMeasuredExt, std::nullopt});
    }
    FMeasuredText = text;
    FMeasuredValid = true;
    return FMeasuredExt;
}

namespace {

void CanvasDrawShaped(QPainter& p, int x, int baseline, const QString& text)
{
    // Pictures, PDF pages and recorders take the text as drawText gives it; only raster painting
    // draws from the kept layout, through the same text items. Underlines and strike-outs of a
    // layout sit otherwise than drawText's once the painter is scaled or turned.
    const QFont& f = p.font();
    const bool plain = !f.underline() && !f.strikeOut() && !f.overline();
    auto* cache = plain && p.device() && p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster
                      ? CanvasShapedTexts()
                      : nullptr;
    // Looks up but never inserts: a text that wasn't measured before, or whose entry was evicted,
    // is drawn with drawText.
    TCanvasShaped* s = cache && CanvasLayoutFits(text)
                           ? cache->object({text, f, p.device()->logicalDpiY()})
                           : nullptr;
    if (!s) {
        p.drawText(x, baseline, text);
        return;
    }
    if (!s->Layout) {
        QTextLayout& l = s->Layout.emplace(text, f);
        QTextOption o;
        o.setWrapMode(QTextOption::NoWrap);
        o.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        o.setTextDirection(p.layoutDirection());
        o.setFlags(QTextOption::IncludeTrailingSpaces);
        l.setTextOption(o);
        l.setCacheEnabled(true);
        l.beginLayout();
        QTextLine line = l.createLine();
        if (line.isValid()) line.setNumColumns(int(text.size()));
        l.endLayout();
    }
    const QTextLine line = s->Layout->lineAt(0);
    if (!line.isValid()) return;
    // The layout is placed by its top edge, drawText by its baseline, so the ascent is taken off.
    s->Layout->draw(&p, QPointF(x, baseline - line.ascent()));
}

} // namespace

void TMvCanvas::LineTo(int x, int y)
{
    applyPen();
    FPainter->drawLine(FPos, QPoint(x, y));
    FPos = QPoint(x, y);
}

void TMvCanvas::Line(int x1, int y1, int x2, int y2)
{
    MoveTo(x1, y1);
    LineTo(x2, y2);
}

void TMvCanvas::Polyline(std::span<const QPoint> pts)
{
    if (pts.empty()) return;
    applyPen();
    FPainter->drawPolyline(pts.data(), int(pts.size()));
    FPos = pts.back();
}

void TMvCanvas::Lines(std::span<const QLine> lines)
{
    if (lines.empty()) return;
    applyPen();
    FPainter->drawLines(lines.data(), int(lines.size()));
    FPos = lines.back().p2();
}

void TMvCanvas::Polygon(std::span<const QPoint> pts)
{
    if (pts.empty()) return;
    applyPen();
    applyBrush();
    FPainter->drawPolygon(pts.data(), int(pts.size()));
}

void TMvCanvas::Rectangle(const QRect& r)
{
    applyPen();
    applyBrush();
    // Qt's outline reaches one pixel beyond the rectangle's size. A width of 10 is therefore
    // reduced to 9, and a one-pixel pen covers columns 0 to 9.
    FPainter->drawRect(r.adjusted(0, 0, -1, -1).normalized());
}

void TMvCanvas::FillRect(const QRect& r)
{
    if (Brush.Style == bsClear) return;
    // A positive size comes out unchanged: 10 goes to 9 and back to 10. The detour is for reversed
    // edges, which are normalized after the same reduction as in Rectangle.
    FPainter->fillRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)).normalized().adjusted(0, 0, 1, 1),
                       ToQColor(Brush.Color));
}

void TMvCanvas::FrameRect(const QRect& r)
{
    // Rectangle reads the Brush member, so it is swapped for the call and put back whole.
    const TMvBrush keep = Brush;
    Brush.Style = bsClear;
    Rectangle(r);
    Brush = keep;
}

void TMvCanvas::Ellipse(const QRect& r)
{
    applyPen();
    applyBrush();
    FPainter->drawEllipse(r.adjusted(0, 0, -1, -1));
}

void TMvCanvas::SetPixel(int x, int y, TColor c)
{
    FPainter->fillRect(QRect(x, y, 1, 1), ToQColor(c));
}

QSize TMvCanvas::TextExtent(const QString& text) { return measure(text); }

void TMvCanvas::TextOut(int x, int y, const QString& text)
{
    // Has to run before the ascent is read, as it also sets the font on the painter.
    const QSize ext = measure(text);
    const int ascent = FPainter->fontMetrics().ascent();
    const bool turned = Font.Orientation % 3600 != 0;
    if (turned) {
        FPainter->save();
        FPainter->translate(x, y);
        // Qt turns clockwise for positive degrees, Orientation counter-clockwise in tenths: 900
        // becomes -90, and the text runs upwards.
        FPainter->rotate(-Font.Orientation / 10.0);
        if (Brush.Style == bsSolid) FPainter->fillRect(QRect(QPoint(0, 0), ext), ToQColor(Brush.Color));
        FPainter->setPen(ToQColor(Font.Color));
        CanvasDrawShaped(*FPainter, 0, ascent, text);
        FPainter->restore();
        // After save and restore the cached state is no longer relied on; the next operations set
        // pen, font and brush afresh.
        FPenValid = false;
        FFontValid = false;
        FBrushValid = false;
        FMeasuredValid = false;
    } else {
        if (Brush.Style == bsSolid) FPainter->fillRect(QRect(QPoint(x, y), ext), ToQColor(Brush.Color));
        FPainter->setPen(ToQColor(Font.Color));
        // The painter's pen now has the text colour. Without this, applyPen would find Pen
        // unchanged and draw the next line in that colour.
        FPenValid = false;
        CanvasDrawShaped(*FPainter, x, y + ascent, text);
    }
    FPos = QPoint(x + ext.width(), y);
}

void TMvCanvas::Draw(int x, int y, const QImage& img) { FPainter->drawImage(x, y, img); }

void TMvCanvas::StretchDraw(const QRect& r, const QImage& img) { FPainter->drawImage(r, img); }

void TMvCanvas::SetClipRect(const QRect& r) { FPainter->setClipRect(r); }

void TMvCanvas::ClearClip() { FPainter->setClipping(false); }

} // namespace mv
