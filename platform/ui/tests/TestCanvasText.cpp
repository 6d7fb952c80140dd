// Texts out of the canvas keep their pixels and extents while the canvas keeps their shaping
// between measuring and drawing and from one painting to the next: every case is drawn twice
// (shaped, then from what was kept) and compared with a bare drawText of the same font.
#include "MvCanvas.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <vector>

using namespace mv;

namespace {

class CanvasText : public ::testing::Test {
protected:
    void SetUp() override { mv::test::TestApp(); }
};

struct TCanvasTextCase {
    QString Text;
    int Size;
    TFontStyles Style;
    int Orientation;
    double Scale;  // of the painter the canvas is given
};

QImage CanvasTextBlank()
{
    QImage img(360, 220, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

void CanvasTextSetFont(TMvCanvas& can, const TCanvasTextCase& c)
{
    can.Font.Size = c.Size;
    can.Font.Style = c.Style;
    can.Font.Orientation = c.Orientation;
    can.Font.Color = 0x00204080;
    can.Brush = TMvBrush{0x00E0F0FF, bsSolid};
}

// What the canvas drew before it kept shaped texts: the extent filled, drawText at the ascent.
QImage CanvasTextPlain(const TCanvasTextCase& c, const QFont& font)
{
    QImage img = CanvasTextBlank();
    QPainter p(&img);
    p.scale(c.Scale, c.Scale);
    p.setFont(font);
    const QFontMetrics fm = p.fontMetrics();
    const QRect ext(QPoint(0, 0), QSize(fm.horizontalAdvance(c.Text), fm.height()));
    p.translate(60, 110);
    p.rotate(-c.Orientation / 10.0);
    p.fillRect(ext, QColor(0xFF, 0xF0, 0xE0));
    p.setPen(QColor(0x80, 0x40, 0x20));
    p.drawText(0, fm.ascent(), c.Text);
    return img;
}

QImage CanvasTextDrawn(const TCanvasTextCase& c, QFont& font, QSize& ext)
{
    QImage img = CanvasTextBlank();
    QPainter p(&img);
    p.scale(c.Scale, c.Scale);
    TMvCanvas can(p);
    CanvasTextSetFont(can, c);
    font = can.QtFont();
    ext = can.TextExtent(c.Text);
    can.TextOut(60, 110, c.Text);
    return img;
}

TEST_F(CanvasText, DrawsKeptShapingPixelForPixelAsDrawText)
{
    const TFontStyles none, bold{fsBold}, italic{fsItalic}, under{fsUnderline}, strike{fsStrikeOut};
    const std::vector<TCanvasTextCase> cases = {
        {QStringLiteral("230.5 V"), 8, none, 0, 1.0},
        {QStringLiteral("Station 17"), 8, bold, 0, 1.0},
        {QStringLiteral("Umax L1 [°C] µs Äß"), 11, italic, 0, 1.0},
        {QStringLiteral("Σ Ω λ φ"), 9, none, 900, 1.0},
        {QStringLiteral("Spannung U L2"), 8, none, 450, 1.0},
        {QStringLiteral("Spannung U L2"), 8, bold, 450, 1.37},
        {QStringLiteral("Напряжение"), 10, none, 0, 1.0},
        {QStringLiteral("مرحبا 50 Hz"), 10, none, 0, 1.0},
        {QStringLiteral("a\u0301e\u0308 ffi"), 14, none, 0, 1.5},
        {QStringLiteral("  eingerückt  "), 8, none, 0, 1.0},
        // decorated: placed by drawText's rules, also turned and scaled
        {QStringLiteral("Grenzwert"), 9, under, 450, 1.37},
        {QStringLiteral("Grenzwert"), 9, strike, 0, 1.5},
        // a tab and a line break go to drawText as they stand
        {QStringLiteral("A\tB"), 8, none, 0, 1.0},
        {QStringLiteral("oben\nunten"), 8, none, 0, 1.0},
    };
    for (const TCanvasTextCase& c : cases) {
        for (int round = 0; round < 2; ++round) {
            QFont font;
            QSize ext;
            const QImage drawn = CanvasTextDrawn(c, font, ext);
            const QImage plain = CanvasTextPlain(c, font);
            EXPECT_TRUE(drawn == plain) << "'" << c.Text.toStdString() << "' size " << c.Size << " turned "
                                        << c.Orientation << " round " << round;
            QImage probe(8, 8, QImage::Format_RGB32);
            QPainter p(&probe);
            p.setFont(font);
            EXPECT_EQ(ext, QSize(p.fontMetrics().horizontalAdvance(c.Text), p.fontMetrics().height()))
                << c.Text.toStdString();
        }
    }
}

// A text measured in one font and drawn in another is drawn in the second, and the same text on
// a device of another resolution takes that device's extent.
TEST_F(CanvasText, KeptShapingFollowsFontAndDevice)
{
    const QString t = QStringLiteral("231.0 V");
    QImage small = CanvasTextBlank();
    {
        TMvCanvas can(&small);
        can.Font.Size = 8;
        (void)can.TextExtent(t);
        can.Font.Size = 16;
        can.Font.Style = TFontStyles{fsBold};
        can.TextOut(10, 20, t);
    }
    QImage plain = CanvasTextBlank();
    {
        QPainter p(&plain);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(16);
        f.setBold(true);
        p.setFont(f);
        p.fillRect(QRect(QPoint(10, 20), QSize(p.fontMetrics().horizontalAdvance(t), p.fontMetrics().height())),
                   Qt::white);
        p.setPen(Qt::black);
        p.drawText(10, 20 + p.fontMetrics().ascent(), t);
    }
    EXPECT_TRUE(small == plain);

    QImage fine(400, 100, QImage::Format_RGB32);
    fine.setDotsPerMeterX(fine.dotsPerMeterX() * 2);
    fine.setDotsPerMeterY(fine.dotsPerMeterY() * 2);
    QSize atScreen, atFine;
    {
        TMvCanvas can(&small);
        atScreen = can.TextExtent(t);
    }
    {
        TMvCanvas can(&fine);
        atFine = can.TextExtent(t);
    }
    EXPECT_GT(atFine.width(), atScreen.width() * 3 / 2);
}

} // namespace
