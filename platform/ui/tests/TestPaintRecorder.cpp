// The recording paint device and the canvas on it: what was painted is kept where it was painted,
// in its colours, and the canvas's rules (excluded right edge, top-left text, rotated text, filled
// text background) reach the device.
#include "MvCanvas.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace mv;

namespace {

class PaintRecorder : public ::testing::Test {
protected:
    // Measuring and drawing text needs a running QGuiApplication, so it is there before a test
    // body makes its device.
    void SetUp() override { mv::test::TestApp(); }
};

// Paints with a plain QPainter, without the canvas, so that a failure here points to the device
// itself.
TEST_F(PaintRecorder, KeepsPrimitivesWithTheirPlacesAndColours)
{
    TMvPaintRecorder rec(QSize(200, 100));
    {
        // The inner block ends the painter before the records are read.
        QPainter p(&rec);
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(10, 20, 110, 20);
        // Records hold device coordinates: the rectangle drawn at 0,0 under this shift is kept at
        // 5,5.
        p.translate(5, 5);
        p.setBrush(Qt::blue);
        p.drawRect(QRect(0, 0, 10, 10));
        // Without the reset the text would be recorded at 35,65 instead of 30,60, and the checks
        // of its box against 60 would be off.
        p.resetTransform();
        p.setPen(Qt::green);
        p.drawText(30, 60, QStringLiteral("Hallo"));
        const QPoint pts[] = {{0, 0}, {10, 10}, {20, 0}};
        p.drawPolyline(pts, 3);
    }
    // Four drawing calls make four records in the order of painting. The checks below use fixed
    // indexes, so a wrong count must stop the test here.
    ASSERT_EQ(rec.Records().size(), 4u) << rec.Dump().toStdString();
    const auto& line = rec.Records()[0];
    EXPECT_EQ(line.Kind, TPaintRecord::prLine);
    EXPECT_EQ(line.Points[0], QPointF(10, 20));
    EXPECT_EQ(line.Points[1], QPointF(110, 20));
    EXPECT_EQ(line.Pen, QColor(Qt::red));
    EXPECT_EQ(line.PenWidth, 2);
    const auto& rect = rec.Records()[1];
    EXPECT_EQ(rect.Box.topLeft(), QPointF(5, 5));
    EXPECT_EQ(rect.Brush, QColor(Qt::blue));
    // FindText matches a part of the text: "Hall" finds "Hallo". Without a match it returns
    // nullptr, as the last check shows.
    const auto* text = rec.FindText(QStringLiteral("Hall"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text, QStringLiteral("Hallo"));
    EXPECT_EQ(text->Pen, QColor(Qt::green));
    EXPECT_LT(text->Box.top(), 60);  // the baseline is at 60, the cell above it
    EXPECT_GT(text->Box.bottom(), 60);
    EXPECT_EQ(rec.Records()[3].Kind, TPaintRecord::prPolyline);
    EXPECT_EQ(rec.Records()[3].Points.size(), 3);
    EXPECT_EQ(rec.FindText(QStringLiteral("nicht da")), nullptr);
}

TEST_F(PaintRecorder, CanvasPlacesTextByItsTopLeftAndTurnsIt)
{
    TMvPaintRecorder rec(QSize(300, 300));
    {
        TMvCanvas can(&rec);
        can.Font.Size = 10;
        can.Font.Color = clRed;
        can.Brush.Color = clYellow;
        const QSize ext = can.TextExtent(QStringLiteral("Grenze"));
        EXPECT_GT(ext.width(), ext.height());
        can.TextOut(50, 40, QStringLiteral("Grenze"));
        // The orientation counts in tenths of a degree, so 900 is a quarter turn, recorded below
        // as a rotation of 90.
        can.Font.Orientation = 900;
        // A clear brush paints no background behind the second text. That is why exactly one
        // rectangle is expected among the records.
        can.Brush.Style = bsClear;
        can.TextOut(100, 200, QStringLiteral("Hoch"));
    }
    const auto texts = rec.Of(TPaintRecord::prText);
    ASSERT_EQ(texts.size(), 2u) << rec.Dump().toStdString();
    EXPECT_NEAR(texts[0].Box.left(), 50, 0.5);
    EXPECT_NEAR(texts[0].Box.top(), 40, 1.5);
    EXPECT_EQ(texts[0].Pen, QColor(255, 0, 0));
    EXPECT_EQ(texts[0].FontSize, 10);
    // the solid brush filled the text's background first
    const auto rects = rec.Of(TPaintRecord::prRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].Brush, QColor(255, 255, 0));
    EXPECT_EQ(rects[0].Box.topLeft(), QPointF(50, 40));
    // turned by 90 degrees the text reads upward from its anchor: its cell lies above it
    EXPECT_NEAR(texts[1].Rotation, 90, 1e-6);
    // The half pixel leaves room for rounding in the turned box, whose lower edge should sit at
    // the anchor's y of 200.
    EXPECT_LE(texts[1].Box.bottom(), 200.5);
    EXPECT_GT(texts[1].Box.height(), texts[1].Box.width());
}

TEST_F(PaintRecorder, CanvasRectanglesExcludeTheirRightAndBottomEdge)
{
    // Paints on a real image here, since an excluded edge shows in the pixels that are or are not
    // coloured.
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TMvCanvas can(&img);
        can.Brush.Color = clBlue;
        can.FillRect(QRect(QPoint(10, 10), QPoint(19, 19)));  // 10..19 inclusive, 10 pixels
        can.Pen.Color = clRed;
        // With the clear brush Rectangle draws its outline alone, so the pixel at 25,25 in its
        // middle stays white.
        can.Brush.Style = bsClear;
        can.Rectangle(20, 20, 30, 30);  // outline on 20 and 29
        can.Pen.Color = clLime;
        can.Line(0, 35, 39, 35);
    }
    EXPECT_EQ(img.pixelColor(10, 10), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(19, 19), QColor(0, 0, 255));
    // Column 20 is the first one right of the filled area 10..19 and must still be white.
    EXPECT_EQ(img.pixelColor(20, 10), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(20, 25), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(29, 25), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(30, 25), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(25, 25), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(5, 35), QColor(0, 255, 0));
}

} // namespace
