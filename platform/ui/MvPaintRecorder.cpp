/*
 * Records what a QPainter draws on it as a list of entries with position, colours and text, and
 * puts nothing on a screen. The painter fetches the engine from paintEngine(); the engine keeps
 * the last state reported to it, maps each primitive through the current transform into device
 * coordinates and appends it to the recorder's FRecords. Afterwards Of, FindText and Dump read
 * that list in painting order.
 */
#include "MvPaintRecorder.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>
#include <QTransform>

#include <cmath>

namespace mv {

// Every feature is claimed so that QPainter hands over the primitives as they were asked for
// (with the transform in the state) instead of breaking them into paths or pixels.
class TMvRecordingEngine : public QPaintEngine {
public:
    explicit TMvRecordingEngine(TMvPaintRecorder& dev) : QPaintEngine(QPaintEngine::AllFeatures), FDev(dev) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& st) override
    {
        // Only the parts flagged dirty are read, so the members keep the rest from earlier calls;
        // the draw methods rely on them.
        const auto f = st.state();
        if (f & DirtyPen) FPen = st.pen();
        if (f & DirtyBrush) FBrush = st.brush();
        if (f & DirtyFont) FFont = st.font();
        if (f & DirtyTransform) FTransform = st.transform();
    }

    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            TPaintRecord r = base(TPaintRecord::prLine, false);
            r.Points << FTransform.map(lines[i].p1()) << FTransform.map(lines[i].p2());
            r.Box = r.Points.boundingRect();
            add(std::move(r));
        }
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            TPaintRecord r = base(TPaintRecord::prRect, true);
            // Points keeps the turned corners, Box only the upright rectangle around them: 10 x 20
            // turned by 90 degrees gives a Box of 20 x 10.
            r.Points = FTransform.map(QPolygonF(rects[i]));
            r.Box = FTransform.mapRect(rects[i]);
            add(std::move(r));
        }
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF rf(rects[i]);
            drawRects(&rf, 1);
        }
    }
    void drawEllipse(const QRectF& rect) override
    {
        TPaintRecord r = base(TPaintRecord::prEllipse, true);
        r.Box = FTransform.mapRect(rect);
        add(std::move(r));
    }
    void drawEllipse(const QRect& rect) override { drawEllipse(QRectF(rect)); }
    void drawPoints(const QPointF* pts, int count) override
    {
        for (int i = 0; i < count; ++i) {
            TPaintRecord r = base(TPaintRecord::prPoint, false);
            r.Points << FTransform.map(pts[i]);
            // A point gets a nominal 1 x 1 box in device units, whatever the scale.
            r.Box = QRectF(r.Points[0], QSizeF(1, 1));
            add(std::move(r));
        }
    }
    void drawPoints(const QPoint* pts, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QPointF p(pts[i]);
            drawPoints(&p, 1);
        }
    }
    void drawPolygon(const QPointF* pts, int count, PolygonDrawMode mode) override
    {
        // A polyline is open, so it records no brush even if the painter has one.
        const bool poly = mode != PolylineMode;
        TPaintRecord r = base(poly ? TPaintRecord::prPolygon : TPaintRecord::prPolyline, poly);
        for (int i = 0; i < count; ++i) r.Points << FTransform.map(pts[i]);
        r.Box = r.Points.boundingRect();
        add(std::move(r));
    }
    void drawPolygon(const QPoint* pts, int count, PolygonDrawMode mode) override
    {
        QPolygonF f;
        for (int i = 0; i < count; ++i) f << QPointF(pts[i]);
        drawPolygon(f.constData(), count, mode);
    }
    void drawPath(const QPainterPath& path) override
    {
        TPaintRecord r = base(TPaintRecord::prPath, true);
        // Only the bounds of the mapped path are kept; its outline is not, and Points is not
        // filled.
        r.Box = FTransform.map(path).boundingRect();
        add(std::move(r));
    }
    void drawTextItem(const QPointF& p, const QTextItem& ti) override
    {
        TPaintRecord r = base(TPaintRecord::prText, false);
        r.Text = ti.text();
        const QFont f = ti.font();
        r.FontFamily = f.family();
        r.FontSize = f.pointSizeF();
        r.Bold = f.bold();
        r.Brush = QColor();
        // `p` lies on the baseline, so the cell starts one ascent above it: baseline 100, ascent
        // 12 and descent 3 give a cell from 88 to 103.
        const QRectF cell(p.x(), p.y() - ti.ascent(), ti.width(), ti.ascent() + ti.descent());
        r.Box = FTransform.mapRect(cell);
        // On the screen y grows downward: a turn to the left is a negative angle in the transform.
        r.Rotation = -std::atan2(FTransform.m12(), FTransform.m11()) * 180.0 / M_PI;
        // A quarter turn to the left has m11 = 0 and m12 = -1, so atan2 gives -90 degrees and
        // Rotation 90. Upright text gives -0 or a rounding remainder, set to a plain 0 here.
        if (std::abs(r.Rotation) < 1e-9) r.Rotation = 0;
        add(std::move(r));
    }
    void drawPixmap(const QRectF& rect, const QPixmap&, const QRectF&) override { image(rect); }
    void drawImage(const QRectF& rect, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { image(rect); }
    void drawTiledPixmap(const QRectF& rect, const QPixmap&, const QPointF&) override { image(rect); }

private:
    // Colours are set only for a pen or brush that paints; Dump takes an invalid colour as absent.
    // The width is the pen's own, not scaled: width 2 under a threefold scale stays 2.
    TPaintRecord base(TPaintRecord::TKind k, bool filled) const
    {
        TPaintRecord r;
        r.Kind = k;
        if (FPen.style() != Qt::NoPen) r.Pen = FPen.color();
        r.PenWidth = FPen.widthF();
        r.PenStyle = FPen.style();
        if (filled && FBrush.style() != Qt::NoBrush) r.Brush = FBrush.color();
        return r;
    }
    // Records where the picture lands; its pixels and the painter's pen and brush are left out.
    void image(const QRectF& rect)
    {
        TPaintRecord r;
        r.Kind = TPaintRecord::prImage;
        r.Box = FTransform.mapRect(rect);
        add(std::move(r));
    }
    void add(TPaintRecord&& r) { FDev.FRecords.push_back(std::move(r)); }

    TMvPaintRecorder& FDev;
    QPen FPen;
    QBrush FBrush;
    QFont FFont;
    QTransform FTransform;
};

TMvPaintRecorder::TMvPaintRecorder(QSize size, int dpi)
    : FSize(size), FDpi(dpi), FEngine(std::make_unique<TMvRecordingEngine>(*this))
{
}

// Defined here, where the engine's type is complete, as unique_ptr needs to delete it.
TMvPaintRecorder::~TMvPaintRecorder() = default;

QPaintEngine* TMvPaintRecorder::paintEngine() const { return FEngine.get(); }

int TMvPaintRecorder::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth: return FSize.width();
    case PdmHeight: return FSize.height();
    // Pixels to millimetres by 25.4 mm per inch: 960 at 96 dpi gives 254. FDpi must not be 0.
    case PdmWidthMM: return qRound(FSize.width() * 25.4 / FDpi);
    case PdmHeightMM: return qRound(FSize.height() * 25.4 / FDpi);
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return FDpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 0;
    }
}

// Returns copies, which stay valid when more is painted.
std::vector<TPaintRecord> TMvPaintRecorder::Of(TPaintRecord::TKind kind) const
{
    std::vector<TPaintRecord> out;
    for (const auto& r : FRecords)
        if (r.Kind == kind) out.push_back(r);
    return out;
}

// Returns the first match in painting order or null; an empty `part` matches the first text. The
// pointer leads into FRecords and must not be used once painting adds entries.
const TPaintRecord* TMvPaintRecorder::FindText(const QString& part) const
{
    for (const auto& r : FRecords)
        if (r.Kind == TPaintRecord::prText && r.Text.contains(part)) return &r;
    return nullptr;
}

QString TMvPaintRecorder::Dump() const
{
    // Indexed by Kind, so the order must follow TKind's values; a new kind needs a name here.
    static const char* const names[] = {"line", "rect", "polygon", "polyline", "ellipse", "point", "text", "image", "path"};
    QString out;
    for (const auto& r : FRecords) {
        out += QStringLiteral("%1 %2,%3 %4x%5").arg(QLatin1String(names[r.Kind])).arg(r.Box.x()).arg(r.Box.y())
                   .arg(r.Box.width()).arg(r.Box.height());
        if (r.Pen.isValid()) out += QStringLiteral(" pen %1/%2").arg(r.Pen.name()).arg(r.PenWidth);
        if (r.Brush.isValid()) out += QStringLiteral(" brush %1").arg(r.Brush.name());
        if (r.Kind == TPaintRecord::prText)
            out += QStringLiteral(" %1pt rot %2 '%3'").arg(r.FontSize).arg(r.Rotation).arg(r.Text);
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace mv
