// The canvas of the graphs and paint boxes: pen, brush and font as values, and the drawing
// operations they use (pen position, lines, rectangles, polygons, ellipses, text out with its
// extent, rotated text, pixels, pictures, clipping), on a QPainter over any paint device: the
// off-screen image, a PDF page or printer, an SVG generator or the test recorder. Colours are
// 0x00BBGGRR values; pen widths are device pixels; rectangles exclude their right and bottom
// edges; text is placed by its top-left corner.
#pragma once

#include "MvColorsFonts.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace mv {

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psUserStyle };
enum TPenMode : uint8_t { pmCopy, pmXor };
enum TBrushStyle : uint8_t { bsSolid, bsClear };

struct TMvPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
    std::vector<int> Dashes{};  // dash and gap lengths in pixels for psUserStyle
    friend bool operator==(const TMvPen&, const TMvPen&) = default;
};

struct TMvBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    friend bool operator==(const TMvBrush&, const TMvBrush&) = default;
};

struct TMvFont {
    QString Name = QStringLiteral("DejaVu Sans");
    int Size = 8;  // points
    TColor Color = clBlack;
    TFontStyles Style;
    int Orientation = 0;  // tenths of a degree, counter-clockwise
    friend bool operator==(const TMvFont&, const TMvFont&) = default;
};

class TMvCanvas {
public:
    // Paints on `dev` through a painter of its own, ended with the canvas.
    explicit TMvCanvas(QPaintDevice* dev);
    // Paints through a painter that someone else began and ends.
    explicit TMvCanvas(QPainter& painter);
    ~TMvCanvas();
    TMvCanvas(const TMvCanvas&) = delete;
    TMvCanvas& operator=(const TMvCanvas&) = delete;

    TMvPen Pen;
    TMvBrush Brush;
    TMvFont Font;

    QPainter& Painter() { return *FPainter; }
    QPaintDevice* Device() const { return FPainter->device(); }
    QPoint PenPos() const { return FPos; }

    void MoveTo(int x, int y) { FPos = QPoint(x, y); }
    void LineTo(int x, int y);
    void Line(int x1, int y1, int x2, int y2);
    void Polyline(std::span<const QPoint> pts);
    // Separate lines in one call, each drawn as Line draws it; the pen ends at the last one's end.
    void Lines(std::span<const QLine> lines);
    void Polygon(std::span<const QPoint> pts);
    // Outline in the pen, filled with the brush.
    void Rectangle(const QRect& r);
    void Rectangle(int l, int t, int r, int b) { Rectangle(QRect(QPoint(l, t), QPoint(r - 1, b - 1))); }
    // Filled with the brush colour, no outline.
    void FillRect(const QRect& r);
    void FrameRect(const QRect& r);
    void Ellipse(const QRect& r);
    void SetPixel(int x, int y, TColor c);
    // Top-left at (x, y); the background behind the text is filled when the brush is solid.
    void TextOut(int x, int y, const QString& text);
    QSize TextExtent(const QString& text);
    int TextWidth(const QString& text) { return TextExtent(text).width(); }
    int TextHeight(const QString& text) { return TextExtent(text).height(); }
    void Draw(int x, int y, const QImage& img);
    void StretchDraw(const QRect& r, const QImage& img);
    void SetClipRect(const QRect& r);
    void ClearClip();

    QFont QtFont() const;

private:
    void applyPen();
    void applyBrush();
    void applyFont();

    std::unique_ptr<QPainter> FOwn;
    QPainter* FPainter;
    QPoint FPos;
    TMvPen FPenSet;
    TMvBrush FBrushSet;
    TMvFont FFontSet;
    bool FPenValid = false, FBrushValid = false, FFontValid = false;
    // The last text measured, so that placing a label and then drawing it measures it once.
    QString FMeasuredText;
    QSize FMeasuredExt;
    bool FMeasuredValid = false;
    QSize measure(const QString& text);
};

} // namespace mv
