/*
 * Paints the program's small symbols with QPainter at run time instead of loading picture files.
 * An index goes through a glyph table or to the hand-drawn padlock, and the finished pixmap stays
 * in QPixmapCache. A name is first looked up in the program's resources, and a picture is drawn
 * here when they throw EResNotFound. An index or name that neither way knows gives a null picture,
 * so callers must cope with an empty icon or image. QPixmap and its cache belong to the GUI thread
 * of a running QGuiApplication.
 */
#include "LiteImages.h"

#include "SammlerUi.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace mv {

namespace {

// Edge length in pixels. The coordinates in Lock are laid out for 64 and do not scale with it.
constexpr int CSize = 64;

// Symbol and colour of each image index in use.
struct TGlyph {
    int Index;
    const char* Symbol;
    QRgb Color;
};
// Colours are 0xAARRGGBB with full alpha. Index 21 is missing because MenuImage draws it with
// Lock.
constexpr TGlyph CGlyphs[] = {
    {6, "\u2190", 0xFF3A7BD5},  {7, "\u27F3", 0xFF2E9E5B},  {8, "\u21E9", 0xFF6A5ACD},  {9, "\u21D3", 0xFF6A5ACD},
    {10, "\u27A4", 0xFF2E9E5B}, {11, "\u2699", 0xFF505A64}, {13, "\u2714", 0xFF2E9E5B}, {14, "\u2630", 0xFF505A64},
    {15, "\u25A4", 0xFFE26E0E}, {16, "\u271A", 0xFF2E9E5B}, {17, "\u223F", 0xFF3A7BD5}, {18, "\u25A6", 0xFF8B5A2B},
    {23, "i", 0xFF3A7BD5},      {24, "\u2263", 0xFF505A64}, {25, "\u25A3", 0xFFC0392B}, {27, "\u2302", 0xFF3A7BD5},
    {28, "\u2713", 0xFF2E9E5B},
};

QPixmap Glyph(const QString& symbol, QColor color)
{
    QPixmap pm(CSize, CSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    // 64 * 3 / 4 = 48 pixels, which leaves a margin around the centred symbol.
    f.setPixelSize(CSize * 3 / 4);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, 0, CSize, CSize), Qt::AlignCenter, symbol);
    return pm;
}

QPixmap Lock()
{
    QPixmap pm(CSize, CSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 6));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so 180 * 16 is
    // the upper half. The box runs from y = 8 to 38, so the arc ends at y = 23, where the two
    // straight lines take over.
    p.drawArc(QRectF(20, 8, 24, 30), 0, 180 * 16);
    p.drawLine(QPointF(20, 23), QPointF(20, 30));
    p.drawLine(QPointF(44, 23), QPointF(44, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRoundedRect(QRectF(12, 30, 40, 28), 4, 4);
    return pm;
}

} // namespace

QIcon MenuImage(int index)
{
    // Every tile asks for the same five pictures: drawn once, shared by the toolkit's pixmap cache
    // (which goes with the application).
    const QString key = QStringLiteral("mvMenuImage%1").arg(index);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return QIcon(pm);
    if (index == 21) pm = Lock();
    else
        for (const TGlyph& g : CGlyphs)
            if (g.Index == index) pm = Glyph(QString::fromUtf8(g.Symbol), QColor::fromRgba(g.Color));
    // An unknown index is not put in the cache; it is looked up again at the next call.
    if (pm.isNull()) return {};
    QPixmapCache::insert(key, pm);
    return QIcon(pm);
}

QImage NamedImage(const QString& name)
{
    QImage img;
    try {
        GetImageFromRessource(name, img);
        return img;
    } catch (const EResNotFound&) {
    }
    if (name == QLatin1String("ok")) return Glyph(QStringLiteral("\u2714"), QColor(0x2E, 0x9E, 0x5B)).toImage();
    if (name == QLatin1String("abort")) return Glyph(QStringLiteral("\u2716"), QColor(0xC0, 0x39, 0x2B)).toImage();
    // The user list's edit and delete columns.
    if (name == QLatin1String("User_Edt")) return Glyph(QStringLiteral("\u270E"), QColor(0x3A, 0x7B, 0xD5)).toImage();
    if (name == QLatin1String("User_Del")) return Glyph(QStringLiteral("\u2716"), QColor(0xC0, 0x39, 0x2B)).toImage();
    if (name == QLatin1String("deviceimg")) {
        img = QImage(128, 128, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared before painting.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xE2, 0x6E, 0x0E));
        p.setPen(QPen(QColor(0x50, 0x5A, 0x64), 4));
        p.drawRoundedRect(QRectF(14, 10, 100, 108), 10, 10);
        p.setBrush(QColor(0x20, 0x28, 0x30));
        p.drawRect(QRectF(28, 24, 72, 44));
        p.setPen(QPen(QColor(0x6C, 0xE0, 0x8A), 3));
        QPainterPath wave;
        for (int x = 0; x <= 64; ++x) {
            // One full sine wave across 64 pixels. The minus turns it upright, since y grows
            // downwards: x = 16 gives 46 - 14 = 32. The wave stays between 32 and 60, inside the
            // dark rectangle (24 to 68).
            const QPointF pt(32 + x, 46 - 14 * std::sin(x / 64.0 * 2 * M_PI));
            x ? wave.lineTo(pt) : wave.moveTo(pt);
        }
        p.drawPath(wave);
        return img;
    }
    if (name == QLatin1String("background")) {
        img = QImage(800, 400, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor cols[3] = {QColor(0xFF, 0x8C, 0x00), QColor(0x00, 0x84, 0xFF), QColor(0x2B, 0x8B, 0x41)};
        for (int ph = 0; ph < 3; ++ph) {
            p.setPen(QPen(cols[ph], 10));
            QPainterPath path;
            for (int x = 0; x <= 800; x += 4) {
                const QPointF pt(x, 200 - 150 * std::sin(x / 800.0 * 4 * M_PI + ph * 2 * M_PI / 3));
                x ? path.lineTo(pt) : path.moveTo(pt);
            }
            p.drawPath(path);
        }
        return img;
    }
    return {};
}

} // namespace mv
