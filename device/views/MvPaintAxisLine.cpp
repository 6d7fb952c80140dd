#include "MvPaintAxisLine.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mv::MvFMPaintBox {

namespace {

// x * a / 255 in each 8-bit channel, rounded as the raster engine rounds it.
inline uint32_t AxisByteMul(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// A pen as the raster engine applies it to a hairline: its colour premultiplied with the
// painter's opacity, and the share of each pixel's coverage that a pen thinner than a pixel keeps.
struct TAxisPen {
    uint32_t Color = 0;
    int Keep = 256;
};

// What one coverage (0..255) of the pen does to a pixel: its colour share C is added to the
// pixel kept by Inv / 255. An opaque colour replaces the pixel by the coverage.
struct TAxisOp {
    uint32_t C, Inv;
};

inline TAxisOp AxisOpOf(const TAxisPen& Pen, int Coverage)
{
    const uint32_t cov = uint32_t(Coverage * Pen.Keep >> 8);
    const uint32_t c = cov == 255 ? Pen.Color : AxisByteMul(Pen.Color, cov);
    return {c, Pen.Color >> 24 == 255 ? 255 - cov : 255 - (c >> 24)};
}

inline void AxisApply(uint32_t& Px, TAxisOp Op) { Px = Op.C + AxisByteMul(Px, Op.Inv); }

struct TAxisImage {
    uchar* Bits;
    qsizetype Bpl;
    int W, H;
    void Pixel(int X, int Y, const TAxisPen& Pen, int Coverage) const
    {
        if (X < 0 || Y < 0 || X >= W || Y >= H) return;
        AxisApply(reinterpret_cast<uint32_t*>(Bits + Y * Bpl)[X], AxisOpOf(Pen, Coverage));
    }
};

// The antialiased hairline of the raster engine's cosmetic stroker, for lines along an axis (the
// step across is 0): 26.6 fixed-point ends, the two pixels beside the line weighted by its
// position between them, the end pixels by how much of them the line covers.
void AxisStroke(const TAxisImage& Img, const TAxisPen& Pen, QPointF A, QPointF B)
{
    int x1 = int(A.x() * 64.), y1 = int(A.y() * 64.);
    int x2 = int(B.x() * 64.), y2 = int(B.y() * 64.);
    const bool vertical = std::abs(x2 - x1) < std::abs(y2 - y1);
    if (!vertical) {
        // along x with the rows swapped into the columns' part
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // here the line runs along the second coordinate
    if (y1 == y2) return;
    if (y1 > y2) std::swap(y1, y2);
    const int across = (x1 - 32) * 1024;
    const int ac = across >> 16;
    const int alpha = int(uint8_t(across >> 8));
    int y = y1 >> 6;
    const int ys = y2 >> 6;
    int alphaStart, alphaEnd;
    if (y == ys) {
        alphaStart = y2 - y1;
        alphaEnd = 0;
    } else {
        alphaStart = 64 - (y1 & 63);
        alphaEnd = y2 & 63;
    }
    const auto pixel = [&](int along, int acr, int cov) {
        if (vertical)
            Img.Pixel(acr, along, Pen, cov);
        else
            Img.Pixel(along, acr, Pen, cov);
    };
    pixel(y, ac, (255 - alpha) * alphaStart >> 6);
    pixel(y, ac + 1, alpha * alphaStart >> 6);
    ++y;
    if (!vertical && y < ys && ac >= 0 && ac + 1 < Img.H && y >= 0 && ys <= Img.W) {
        // the long middle of a horizontal line, two rows at a time
        auto* r0 = reinterpret_cast<uint32_t*>(Img.Bits + ac * Img.Bpl);
        auto* r1 = reinterpret_cast<uint32_t*>(Img.Bits + (ac + 1) * Img.Bpl);
        const TAxisOp op0 = AxisOpOf(Pen, 255 - alpha), op1 = AxisOpOf(Pen, alpha);
        for (; y < ys; ++y) {
            AxisApply(r0[y], op0);
            AxisApply(r1[y], op1);
        }
    }
    for (; y < ys; ++y) {
        pixel(y, ac, 255 - alpha);
        pixel(y, ac + 1, alpha);
    }
    if (alphaEnd) {
        pixel(y, ac, (255 - alpha) * alphaEnd >> 6);
        pixel(y, ac + 1, alpha * alphaEnd >> 6);
    }
}

// The pen's colour as the engine blends it: a pixel filled with it over nothing.
uint32_t AxisPenColor(const QColor& C, qreal Opacity)
{
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(0);
    QPainter p(&one);
    p.setOpacity(Opacity);
    p.fillRect(QRect(0, 0, 1, 1), C);
    p.end();
    return reinterpret_cast<const uint32_t*>(one.constScanLine(0))[0];
}

// A trial of the pen: lines across a patterned square drawn by QPainter and here, at ends and
// positions of every kind (whole, half and odd fractions, one pixel short, both directions).
bool AxisPenAsQt(const QPen& PenQt, qreal Opacity, const TAxisPen& Pen)
{
    constexpr int n = 40;
    static constexpr uint32_t ground[] = {0xFFF5F5F5, 0xFF000000, 0xFFFFFFFF, 0xFF336699,
                                          0x80402010, 0x00000000, 0xC0C08040, 0xFF0000FF};
    QImage qt(n, n, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < n; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(qt.scanLine(y));
        for (int x = 0; x < n; ++x) row[x] = ground[size_t(x * 7 + y * 13) % std::size(ground)];
    }
    QImage own = qt.copy();
    static constexpr double at[] = {3.0, 7.27, 11.5, 15.84, 19.99, 24.015, 28.5, 33.33};
    static constexpr double from[] = {1.3, 2.0, 6.5, 30.02, 12.26};
    static constexpr double to[] = {37.71, 2.4, 6.5 + 1.0 / 64, 4.1, 36.0};
    std::vector<std::pair<QPointF, QPointF>> lines;
    for (size_t i = 0; i < std::size(at); ++i) {
        const size_t k = i % std::size(from);
        lines.push_back({QPointF(from[k], at[i]), QPointF(to[k], at[i])});
        lines.push_back({QPointF(at[i] + 0.4, to[k]), QPointF(at[i] + 0.4, from[k])});
    }
    QPainter p(&qt);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(PenQt);
    p.setOpacity(Opacity);
    for (const auto& [a, b] : lines) p.drawLine(a, b);
    p.end();
    const TAxisImage img{own.bits(), own.bytesPerLine(), n, n};
    for (const auto& [a, b] : lines) AxisStroke(img, Pen, a, b);
    for (int y = 0; y < n; ++y)
        if (std::memcmp(qt.constScanLine(y), own.constScanLine(y), size_t(n) * 4) != 0) return false;
    return true;
}

struct TAxisKnownPen {
    QRgba64 Color;
    qreal Width;
    bool Cosmetic;
    int Opacity;
    TAxisPen Pen;
    bool AsQt;
};

} // namespace

bool PaintAxisLine(QPainter& Canvas, QPointF A, QPointF B)
{
    // A line of no length is a point to the engine.
    if ((A.x() != B.x() && A.y() != B.y()) || A == B) return false;
    if (!Canvas.isActive() || Canvas.hasClipping() || !Canvas.testRenderHint(QPainter::Antialiasing) ||
        Canvas.compositionMode() != QPainter::CompositionMode_SourceOver || !Canvas.combinedTransform().isIdentity() ||
        !Canvas.deviceTransform().isIdentity())
        return false;
    auto* image = dynamic_cast<QImage*>(Canvas.device());
    // Written straight into the pixels the painter draws on: never into a copy.
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() ||
        image->devicePixelRatio() != 1)
        return false;
    const QPen& pen = Canvas.pen();
    const qreal w = pen.widthF();
    if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::FlatCap || pen.brush().style() != Qt::SolidPattern ||
        !(w >= 0 && w <= 1))
        return false;
    // Ends outside the picture are cut by the engine first: those lines stay its own.
    const auto inside = [&](QPointF P) {
        return P.x() >= 1 && P.y() >= 1 && P.x() <= image->width() && P.y() <= image->height();
    };
    if (!inside(A) || !inside(B)) return false;

    // Each pen is tried once against the engine; the pictures are painted on one thread.
    thread_local std::vector<TAxisKnownPen> known;
    const int opacity = int(Canvas.opacity() * 256);
    const QRgba64 color = pen.color().rgba64();
    auto it = std::find_if(known.begin(), known.end(), [&](const TAxisKnownPen& k) {
        return k.Color == color && k.Width == w && k.Cosmetic == pen.isCosmetic() && k.Opacity == opacity;
    });
    if (it == known.end()) {
        if (known.size() >= 64) known.clear();
        TAxisPen ap;
        ap.Color = AxisPenColor(pen.color(), Canvas.opacity());
        ap.Keep = w == 0 ? 256 : std::clamp(int(256 * w), 0, 256);
        known.push_back({color, w, pen.isCosmetic(), opacity, ap, AxisPenAsQt(pen, Canvas.opacity(), ap)});
        it = known.end() - 1;
    }
    if (!it->AsQt) return false;
    AxisStroke(TAxisImage{image->bits(), image->bytesPerLine(), image->width(), image->height()}, it->Pen, A, B);
    return true;
}

} // namespace mv::MvFMPaintBox
