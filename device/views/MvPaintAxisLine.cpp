#include "MvPaintAxisLine.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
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
    if (vertical && y < ys && ac >= 0 && ac + 1 < Img.W && y >= 0 && ys <= Img.H) {
        // the long middle of a vertical line (a frame's sides), down the two columns
        const TAxisOp op0 = AxisOpOf(Pen, 255 - alpha), op1 = AxisOpOf(Pen, alpha);
        uchar* line = Img.Bits + y * Img.Bpl;
        for (; y < ys; ++y, line += Img.Bpl) {
            auto* px = reinterpret_cast<uint32_t*>(line) + ac;
            AxisApply(px[0], op0);
            AxisApply(px[1], op1);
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

// The patterned square a trial draws on: opaque, translucent and empty pixels side by side, in a
// pattern the steps across and down set.
QImage TrialGround(int N, int StepX, int StepY)
{
    static constexpr uint32_t ground[] = {0xFFF5F5F5, 0xFF000000, 0xFFFFFFFF, 0xFF336699,
                                          0x80402010, 0x00000000, 0xC0C08040, 0xFF0000FF};
    QImage img(N, N, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < N; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < N; ++x) row[x] = ground[size_t(x * StepX + y * StepY) % std::size(ground)];
    }
    return img;
}

// A trial of the pen: lines across a patterned square drawn by QPainter and here, at ends and
// positions of every kind (whole, half and odd fractions, one pixel short, both directions).
bool AxisPenAsQt(const QPen& PenQt, qreal Opacity, const TAxisPen& Pen)
{
    constexpr int n = 40;
    QImage qt = TrialGround(n, 7, 13);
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

// The columns and rows an antialiased rectangle covers.
struct TAxisRectSpans {
    int Left = 0, Right = 0;              // the first and the last pixel column touched
    int64_t LeftPart = 0, RightPart = 0;  // how much of those columns lies in it, 16.16
    double Top = 0, Bottom = 0;           // its upper and lower edge, within the picture
};

// 16.16 fixed point of a coordinate, cut as the engine cuts it.
inline int64_t AxisFixed(double V) { return int64_t(V * 65536.); }

// An axis-parallel rectangle as the raster engine fills it antialiased: it takes the rectangle
// for a line along x, from the middle of its left side to the middle of its right side, as wide
// as the rectangle is high, and turns that into the same line along y before it covers pixels.
// The edges come out of that arithmetic, not out of the rectangle's own numbers, and a bit of
// difference would move a coverage: done here in the same steps. False when the rectangle lies
// within one pixel column (the engine covers that one otherwise) or is empty to the engine.
bool AxisRectSpans(const QRectF& R, int W, int H, TAxisRectSpans& S)
{
    const double x = R.x(), y = R.y(), w = R.width(), h = R.height();
    // the line along x: its two ends and its width relative to its length
    const double ax = (x + x) * 0.5, bx = ((x + w) + (x + w)) * 0.5;
    const double my = (y + (y + h)) * 0.5;
    const double across = h / w;
    // the same line along y
    const double cx = (ax + bx) * 0.5f;
    const double halfLen = std::abs(bx - ax) * 0.5f;
    double top = my - across * halfLen, bottom = my + across * halfLen;
    const double half = 0.5f * (1 / across) * (bottom - top);
    double left = cx - half, right = cx + half;
    left = std::clamp(left, 0.0, double(W));
    right = std::clamp(right, 0.0, double(W));
    top = std::clamp(top, 0.0, double(H));
    bottom = std::clamp(bottom, 0.0, double(H));
    // less than a 64th of a pixel across or along: nothing
    if (int((right - left) * 64.) == 0 || int((bottom - top) * 64.) == 0) return false;
    S.Left = int(left);
    S.Right = int(right);
    if (S.Left == S.Right) return false;
    S.LeftPart = (int64_t(S.Left) + 1) * 65536 - AxisFixed(left);
    S.RightPart = AxisFixed(right) - int64_t(S.Right) * 65536;
    S.Top = top;
    S.Bottom = bottom;
    return true;
}

void AxisFill(const TAxisImage& Img, const TAxisPen& Pen, const TAxisRectSpans& S)
{
    // the runs of a row: the partly covered first column (or all columns but the last, when the
    // first is whole), the whole ones between, the partly covered last one; each with its share
    // of 255 in 16.16
    struct TRun {
        int X, Len;
        int64_t Share;
    };
    TRun runs[3];
    int n = 0;
    constexpr int64_t all = int64_t(255) * 65536;
    if (S.LeftPart == 65536) {
        runs[n++] = {S.Left, S.Right - S.Left, all};
    } else {
        runs[n++] = {S.Left, 1, S.LeftPart * 255};
        if (S.Right - S.Left > 1) runs[n++] = {S.Left + 1, S.Right - S.Left - 1, all};
    }
    if (S.RightPart) runs[n++] = {S.Right, 1, S.RightPart * 255};
    // What each run does to its pixels in a row of a height (16.16): a bar is mostly rows of
    // the full height, whose runs are worked out once.
    struct TRowRun {
        int X, Len;
        bool Fill;
        TAxisOp Op;
    };
    const bool opaque = Pen.Color >> 24 == 255;
    const auto rowRuns = [&](int64_t RowH, TRowRun* Out) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const int cov = int((RowH * runs[i].Share >> 16) >> 16);
            if (cov <= 0) continue;
            Out[m++] = {runs[i].X, runs[i].Len, cov == 255 && opaque, AxisOpOf(Pen, cov)};
        }
        return m;
    };
    TRowRun whole[3], part[3];
    const int wholeN = rowRuns(65536, whole);
    const int64_t top = AxisFixed(S.Top), bottom = AxisFixed(S.Bottom);
    const int yFirst = int(S.Top), yLast = std::min(int(S.Bottom), Img.H - 1);
    if (yLast < yFirst) return;
    // A row partly covered (the top and the bottom one) has runs of its own.
    const auto partRow = [&](int y) {
        const int64_t rowH = std::min((int64_t(y) + 1) * 65536, bottom) - std::max(int64_t(y) * 65536, top);
        const int m = rowRuns(rowH, part);
        auto* row = reinterpret_cast<uint32_t*>(Img.Bits + y * Img.Bpl);
        for (int i = 0; i < m; ++i) {
            uint32_t* px = row + part[i].X;
            if (part[i].Fill)
                std::fill_n(px, part[i].Len, Pen.Color);
            else
                for (int k = 0; k < part[i].Len; ++k) AxisApply(px[k], part[i].Op);
        }
    };
    // The rows wholly inside, [wholeFrom, wholeTo): a bar is mostly these. They are gone through
    // run by run down the columns, as a run is the same in each of them: a bar a few pixels wide
    // spent most of its time on the rows' bookkeeping, not on its pixels.
    const int wholeFrom = std::clamp(int((top + 65535) / 65536), yFirst, yLast + 1);
    const int wholeTo = std::clamp(int(bottom / 65536), wholeFrom, yLast + 1);
    for (int y = yFirst; y < wholeFrom; ++y) partRow(y);
    for (int i = 0; i < wholeN; ++i) {
        const TRowRun& r = whole[i];
        uchar* line = Img.Bits + wholeFrom * Img.Bpl;
        if (r.Fill) {
            for (int y = wholeFrom; y < wholeTo; ++y, line += Img.Bpl)
                std::fill_n(reinterpret_cast<uint32_t*>(line) + r.X, r.Len, Pen.Color);
        } else if (r.Len == 1) {
            for (int y = wholeFrom; y < wholeTo; ++y, line += Img.Bpl) AxisApply(reinterpret_cast<uint32_t*>(line)[r.X], r.Op);
        } else {
            for (int y = wholeFrom; y < wholeTo; ++y, line += Img.Bpl) {
                uint32_t* px = reinterpret_cast<uint32_t*>(line) + r.X;
                for (int k = 0; k < r.Len; ++k) AxisApply(px[k], r.Op);
            }
        }
    }
    for (int y = wholeTo; y <= yLast; ++y) partRow(y);
}

// A trial of the colour: rectangles of every kind of edge (whole, half and odd fractions, thinner
// than a row, a pixel and a bit wide, wider than the engine blends pixel by pixel, along the
// picture's right and lower edges) over a patterned square, filled by QPainter and here.
bool AxisFillAsQt(const QColor& C, qreal Opacity, const TAxisPen& Pen)
{
    constexpr int n = 48;
    QImage qt = TrialGround(n, 5, 11);
    QImage own = qt.copy();
    static constexpr QRectF rects[] = {
        {1.3, 2.7, 3.8, 20.45},     {6.0, 3.0, 4.0, 9.0},       {11.5, 1.25, 2.5, 0.4},   {14.2, 0.9, 1.3, 30.02},
        {17.0, 4.6, 2.27, 17.0},    {20.73, 6.1, 1.01, 6.01},   {2.1, 24.3, 40.6, 3.8},   {1.0, 29.5, 20.0, 0.7},
        {22.33, 28.7, 19.9, 6.015}, {30.1, 1.5, 17.9, 9.9},     {43.4, 12.2, 4.6, 35.8},  {3.99, 37.01, 38.02, 10.99},
        {25.5, 12.5, 1.6, 1.5},     {8.015625, 14.5, 3.5, 8.2}, {28.0, 14.0, 9.0, 9.0},
    };
    QPainter p(&qt);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Opacity);
    const TAxisImage img{own.bits(), own.bytesPerLine(), n, n};
    for (const QRectF& r : rects) {
        TAxisRectSpans s;
        if (!AxisRectSpans(r, n, n, s)) continue;
        p.fillRect(r, C);
        AxisFill(img, Pen, s);
    }
    p.end();
    for (int y = 0; y < n; ++y)
        if (std::memcmp(qt.constScanLine(y), own.constScanLine(y), size_t(n) * 4) != 0) return false;
    return true;
}

// The painter and picture the engine leaves to these: antialiased, unclipped, untransformed,
// blending over the pixels of an image of 32-bit premultiplied pixels it owns alone.
QImage* AxisTarget(QPainter& Canvas)
{
    if (!Canvas.isActive() || Canvas.hasClipping() || !Canvas.testRenderHint(QPainter::Antialiasing) ||
        Canvas.compositionMode() != QPainter::CompositionMode_SourceOver || !Canvas.combinedTransform().isIdentity() ||
        !Canvas.deviceTransform().isIdentity())
        return nullptr;
    auto* image = dynamic_cast<QImage*>(Canvas.device());
    // Written straight into the pixels the painter draws on: never into a copy.
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() ||
        image->devicePixelRatio() != 1)
        return nullptr;
    return image;
}

struct TAxisKnownFill {
    QRgba64 Color;
    int Opacity;
    TAxisPen Pen;
    bool AsQt;
};

// A trial of the pen on frames: rectangles drawn by QPainter::drawRect and here as their four
// sides, in the order the engine strokes them (the corners are blended twice).
bool AxisFrameAsQt(const QPen& PenQt, qreal Opacity, const TAxisPen& Pen)
{
    constexpr int n = 40;
    QImage qt(n, n, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < n; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(qt.scanLine(y));
        for (int x = 0; x < n; ++x) row[x] = (x * 7 + y * 13) % 5 ? 0xFFF5F5F5 : 0x80402010;
    }
    QImage own = qt.copy();
    static constexpr QRectF rects[] = {{2.0, 3.0, 30.0, 20.0}, {4.5, 6.5, 25.25, 30.5}, {1.27, 1.73, 37.5, 8.3333},
                                       {10.99, 12.015625, 1.5, 2.25}};
    QPainter p(&qt);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(PenQt);
    p.setBrush(Qt::NoBrush);
    p.setOpacity(Opacity);
    const TAxisImage img{own.bits(), own.bytesPerLine(), n, n};
    for (const QRectF& r : rects) {
        p.drawRect(r);
        AxisStroke(img, Pen, r.topLeft(), r.topRight());
        AxisStroke(img, Pen, r.topRight(), r.bottomRight());
        AxisStroke(img, Pen, r.bottomRight(), r.bottomLeft());
        AxisStroke(img, Pen, r.bottomLeft(), r.topLeft());
    }
    p.end();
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
    bool AsQt;       // its lines
    bool FrameAsQt;  // its rectangles
};

// The painter's pen where the lines above can draw it, with how its trials came out; none for
// another pen.
const TAxisKnownPen* AxisKnownPen(const QPainter& Canvas)
{
    const QPen& pen = Canvas.pen();
    const qreal w = pen.widthF();
    if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::FlatCap || pen.brush().style() != Qt::SolidPattern ||
        !(w >= 0 && w <= 1))
        return nullptr;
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
        known.push_back({color, w, pen.isCosmetic(), opacity, ap, AxisPenAsQt(pen, Canvas.opacity(), ap),
                         AxisFrameAsQt(pen, Canvas.opacity(), ap)});
        it = known.end() - 1;
    }
    return &*it;
}

// Ends outside the picture are cut by the engine first: those lines stay its own.
bool AxisInside(const QImage& Image, QPointF P)
{
    return P.x() >= 1 && P.y() >= 1 && P.x() <= Image.width() && P.y() <= Image.height();
}

} // namespace

bool PaintAxisLine(QPainter& Canvas, QPointF A, QPointF B)
{
    // A line of no length is a point to the engine.
    if ((A.x() != B.x() && A.y() != B.y()) || A == B) return false;
    QImage* image = AxisTarget(Canvas);
    if (!image || !AxisInside(*image, A) || !AxisInside(*image, B)) return false;
    const TAxisKnownPen* pen = AxisKnownPen(Canvas);
    if (!pen || !pen->AsQt) return false;
    AxisStroke(TAxisImage{image->bits(), image->bytesPerLine(), image->width(), image->height()}, pen->Pen, A, B);
    return true;
}

bool PaintAxisFrame(QPainter& Canvas, const QRectF& R)
{
    if (!(R.width() > 0 && R.height() > 0) || Canvas.brush().style() != Qt::NoBrush) return false;
    QImage* image = AxisTarget(Canvas);
    if (!image || !AxisInside(*image, R.topLeft()) || !AxisInside(*image, R.bottomRight())) return false;
    const TAxisKnownPen* pen = AxisKnownPen(Canvas);
    if (!pen || !pen->FrameAsQt) return false;
    const TAxisImage img{image->bits(), image->bytesPerLine(), image->width(), image->height()};
    AxisStroke(img, pen->Pen, R.topLeft(), R.topRight());
    AxisStroke(img, pen->Pen, R.topRight(), R.bottomRight());
    AxisStroke(img, pen->Pen, R.bottomRight(), R.bottomLeft());
    AxisStroke(img, pen->Pen, R.bottomLeft(), R.topLeft());
    return true;
}

bool PaintAxisRect(QPainter& Canvas, const QRectF& R, const QColor& C)
{
    if (!(R.width() > 0 && R.height() > 0) || !std::isfinite(R.x()) || !std::isfinite(R.y()) ||
        !std::isfinite(R.width()) || !std::isfinite(R.height()))
        return false;
    QImage* image = AxisTarget(Canvas);
    if (!image) return false;
    // Sides beyond the picture are cut by the engine first: those rectangles stay its own.
    if (R.left() < 0 || R.top() < 0 || R.right() > image->width() || R.bottom() > image->height()) return false;
    TAxisRectSpans spans;
    if (!AxisRectSpans(R, image->width(), image->height(), spans)) return false;

    // Each colour is tried once against the engine; the pictures are painted on one thread.
    thread_local std::vector<TAxisKnownFill> known;
    const int opacity = int(Canvas.opacity() * 256);
    const QRgba64 color = C.rgba64();
    auto it = std::find_if(known.begin(), known.end(),
                           [&](const TAxisKnownFill& k) { return k.Color == color && k.Opacity == opacity; });
    if (it == known.end()) {
        if (known.size() >= 64) known.clear();
        TAxisPen ap;
        ap.Color = AxisPenColor(C, Canvas.opacity());
        known.push_back({color, opacity, ap, AxisFillAsQt(C, Canvas.opacity(), ap)});
        it = known.end() - 1;
    }
    if (!it->AsQt) return false;
    AxisFill(TAxisImage{image->bits(), image->bytesPerLine(), image->width(), image->height()}, it->Pen, spans);
    return true;
}

} // namespace mv::MvFMPaintBox
