#include "MvCanvas.h"

#include "MvUiMisc.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPen>

namespace mv {

TMvCanvas::TMvCanvas(QPaintDevice* dev) : FOwn(std::make_unique<QPainter>(dev)), FPainter(FOwn.get()) {}

TMvCanvas::TMvCanvas(QPainter& painter) : FPainter(&painter) {}

TMvCanvas::~TMvCanvas()
{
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
            for (int d : Pen.Dashes) pattern << std::max(1.0, double(d) / p.width());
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
    f.setPointSize(std::max(1, Font.Size));
    f.setBold(Font.Style.Contains(fsBold));
    f.setItalic(Font.Style.Contains(fsItalic));
    f.setUnderline(Font.Style.Contains(fsUnderline));
    f.setStrikeOut(Font.Style.Contains(fsStrikeOut));
    return f;
}

void TMvCanvas::applyFont()
{
    if (FFontValid && FFontSet.Name == Font.Name && FFontSet.Size == Font.Size && FFontSet.Style == Font.Style) return;
    FFontSet = Font;
    FFontValid = true;
    FMeasuredValid = false;
    FPainter->setFont(QtFont());
}

QSize TMvCanvas::measure(const QString& text)
{
    applyFont();
    if (FMeasuredValid && FMeasuredText == text) return FMeasuredExt;
    const QFontMetrics fm = FPainter->fontMetrics();
    FMeasuredExt = QSize(fm.horizontalAdvance(text), fm.height());
    FMeasuredText = text;
    FMeasuredValid = true;
    return FMeasuredExt;
}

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
    FPainter->drawRect(r.adjusted(0, 0, -1, -1).normalized());
}

void TMvCanvas::FillRect(const QRect& r)
{
    if (Brush.Style == bsClear) return;
    FPainter->fillRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)).normalized().adjusted(0, 0, 1, 1),
                       ToQColor(Brush.Color));
}

void TMvCanvas::FrameRect(const QRect& r)
{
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
    const QSize ext = measure(text);
    const int ascent = FPainter->fontMetrics().ascent();
    const bool turned = Font.Orientation % 3600 != 0;
    if (turned) {
        FPainter->save();
        FPainter->translate(x, y);
        FPainter->rotate(-Font.Orientation / 10.0);
        if (Brush.Style == bsSolid) FPainter->fillRect(QRect(QPoint(0, 0), ext), ToQColor(Brush.Color));
        FPainter->setPen(ToQColor(Font.Color));
        FPainter->drawText(0, ascent, text);
        FPainter->restore();
        FPenValid = false;
        FFontValid = false;
        FBrushValid = false;
        FMeasuredValid = false;
    } else {
        if (Brush.Style == bsSolid) FPainter->fillRect(QRect(QPoint(x, y), ext), ToQColor(Brush.Color));
        FPainter->setPen(ToQColor(Font.Color));
        FPenValid = false;
        FPainter->drawText(x, y + ascent, text);
    }
    FPos = QPoint(x + ext.width(), y);
}

void TMvCanvas::Draw(int x, int y, const QImage& img) { FPainter->drawImage(x, y, img); }

void TMvCanvas::StretchDraw(const QRect& r, const QImage& img) { FPainter->drawImage(r, img); }

void TMvCanvas::SetClipRect(const QRect& r) { FPainter->setClipRect(r); }

void TMvCanvas::ClearClip() { FPainter->setClipping(false); }

} // namespace mv
