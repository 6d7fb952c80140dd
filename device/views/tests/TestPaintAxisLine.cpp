// Grid lines drawn straight into a picture: every pixel as QPainter::drawLine gives it, for the
// pens the paint boxes draw their grids, frames, separators and trigger lines with, at every
// kind of position (whole, half and odd fractions, one-pixel lines, both directions, lines
// crossing each other and the picture's edge); and the lines it leaves to the engine.
#include "MvPaintAxisLine.h"

#include "MvQtTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::MvFMPaintBox;

namespace {

// The tables below are laid out for this size: some lines and rectangles end exactly at 240 or
// 160, and some refused cases run past them. Change it and those coordinates have to move along.
const QSize CAxSize(240, 160);

QImage AxGround()
{
    // the box's background with a few other pixels, opaque and not, under the lines
    QImage img(CAxSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(0xFFF5F5F5);
    // Every third row gets a dot in each fifth column, and the first dot moves on by one column
    // per such row: y = 3 starts at 1, y = 6 at 2, y = 15 at 0 again. As x steps by 5, opaque and
    // half-transparent dots alternate, so the lines blend over both kinds of alpha.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = (y * 7) % 5; x < img.width(); x += 5)
            img.setPixel(x, y, (x + y) % 2 ? 0xFF336699 : 0x80402010);
    return img;
}

// The opacity is set on the painter and multiplies the alpha of the colour: alpha 0x80 at opacity
// 0.8 covers with about 0.4.
struct TAxPenCase {
    const char* what;
    QColor color;
    qreal width;
    qreal opacity;
};

struct TAxLine {
    QPointF a, b;
};

// Seven by seven fractions give 49 rounds of four lines, and two edge lines make 198. No
// coordinate is below 1 or beyond the picture's size; the drawing test relies on that, since it
// expects none of the lines to be refused.
std::vector<TAxLine> AxLines()
{
    std::vector<TAxLine> lines;
    const double fractions[] = {0.0, 0.5, 0.015625, 0.27, 0.73, 0.99, 0.3333};
    int k = 0;
    for (double f : fractions)
        for (double g : fractions) {
            // In the second round f = 0, g = 0.5 and k = 1, which gives y = 11 and x = 8.
            const double y = 5 + 6 * k + f, x = 4 + 3.5 * k + g;
            // long, short, within one pixel, reversed
            lines.push_back({QPointF(12.3 + g, y), QPointF(200.7 + f, y)});
            lines.push_back({QPointF(x, 7.1 + f), QPointF(x, 150.6 - g)});
            // Only 0.4 long: with g = 0 it stays in column 30, with g = 0.73 it runs from 30.73 to
            // 31.13 and touches two columns.
            lines.push_back({QPointF(30 + g, y + 2), QPointF(30.4 + g, y + 2)});
            lines.push_back({QPointF(x + 1.25, 90 + f), QPointF(x + 1.25, 40 + g)});
            ++k;
            // Starting over keeps the lines in the picture, as k = 48 would put y at 293. It also
            // lays later lines close to or over earlier ones with other fractions, so they blend
            // on pixels already changed.
            if (k > 20) k = 0;
        }
    // along the picture's right and bottom edges
    lines.push_back({QPointF(1, 159.5), QPointF(240, 159.5)});
    // A pen 0.7 wide covers 239.45 to 240.15 here, so the stroke may reach past the last column as
    // long as its end points do not.
    lines.push_back({QPointF(239.8, 1), QPointF(239.8, 160)});
    return lines;
}

// Both pictures alike, pixel for pixel; where they differ both are kept among the test artifacts
// to be looked at.
void ExpectSamePixels(const QImage& here, const QImage& byQt, const char* call, const char* name)
{
    // An expectation that does not end the function, because the two pictures still have to be
    // saved after a failure.
    EXPECT_TRUE(here == byQt) << "pixels differ from QPainter::" << call;
    if (here == byQt) return;
    // The name is the same for every pen or fill of a test, so if several differ, the pictures of
    // the last one remain.
    here.save(QString(MV_BUILD_DIR "/test-artifacts/%1Here.png").arg(name));
    byQt.save(QString(MV_BUILD_DIR "/test-artifacts/%1Qt.png").arg(name));
}

} // namespace

// Paints the same lines onto two equal grounds, once with the engine alone and once with
// PaintAxisLine, and compares the results. All lines of a pen go into one picture, so a wrong
// pixel also shows through the lines blended over it later.
TEST(PaintAxisLine, PixelsAsTheEngineDrawsThem)
{
    test::TestApp();
    // A pen of width 0 is cosmetic in Qt and still draws one pixel wide. QColor::fromRgba keeps
    // the alpha, so 0x008000C0 is fully transparent: it changes no pixel, yet PaintAxisLine has to
    // answer true for it too.
    const std::vector<TAxPenCase> pens = {
        {"grid: 0.3 at a quarter", QColor::fromRgba(0xFF000000), 0.3, 0.25},
        {"band separator: 0.7 at 0.56", QColor::fromRgba(0xFF000000), 0.7, 0.8 * 0.7},
        {"frame: 0.3 whole", QColor::fromRgba(0xFF000000), 0.3, 1},
        {"trigger: red 0.7 whole", QColor::fromRgba(0xFFFF0000), 0.7, 1},
        {"coloured grid", QColor::fromRgba(0xFF800080), 0.3, 0.25},
        {"translucent colour", QColor::fromRgba(0x80004080), 0.56, 0.8},
        {"one pixel wide", QColor::fromRgba(0xFFFFA500), 1.0, 1},
        {"hairline of width 0", QColor::fromRgba(0xFF0000FF), 0.0, 0.5},
        {"colour without alpha", QColor::fromRgba(0x008000C0), 0.7, 1},
    };
    for (const TAxPenCase& c : pens) {
        SCOPED_TRACE(c.what);
        QImage byQt = AxGround(), here = AxGround();
        // Both pictures get their painter settings from this one place, so only the draw function
        // can make them differ. The painter ends with the call, before the pictures are compared.
        const auto paint = [&](QImage& img, const std::function<void(QPainter&, const TAxLine&)>& draw) {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(c.color, c.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.setOpacity(c.opacity);
            for (const TAxLine& l : AxLines()) draw(p, l);
        };
        // Counting is needed because a refused line is drawn by the engine and gives the right
        // pixels anyway; the comparison alone would pass even if PaintAxisLine refused everything.
        int drawnHere = 0;
        paint(byQt, [](QPainter& p, const TAxLine& l) { p.drawLine(l.a, l.b); });
        paint(here, [&](QPainter& p, const TAxLine& l) {
            if (PaintAxisLine(p, l.a, l.b))
                ++drawnHere;
            else
                p.drawLine(l.a, l.b);
        });
        EXPECT_EQ(drawnHere, int(AxLines().size())) << "every line of the table is one it draws";
        ExpectSamePixels(here, byQt, "drawLine", "PaintAxisLine");
    }
}

// The other half of the contract: where PaintAxisLine answers false it must not have touched the
// picture, as the caller then draws the whole line with the engine and a partial one would be
// blended twice.
TEST(PaintAxisLine, LeavesOtherLinesAndPaintersToTheEngine)
{
    test::TestApp();
    QImage img = AxGround();
    const QPointF a(10.5, 20.25), b(100.5, 20.25);
    struct Case {
        const char* what;
        std::function<void(QPainter&)> setup;
        QPointF a, b;
    };
    // Small departures count as well: a rise of 0.75 over 90 pixels is slanted, and a shift by
    // half a pixel is a transformation. Starting at 0.5 is refused although it lies inside the
    // picture, while the tables above start at 1 or later.
    const std::vector<Case> cases = {
        {"slanted", [](QPainter&) {}, a, QPointF(100.5, 21)},
        {"a point", [](QPainter&) {}, a, a},
        {"no antialiasing", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }, a, b},
        {"clipped", [](QPainter& p) { p.setClipRect(0, 0, 50, 50); }, a, b},
        {"scaled", [](QPainter& p) { p.scale(2, 2); }, a, b},
        {"moved", [](QPainter& p) { p.translate(0.5, 0); }, a, b},
        {"another composition",
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, a, b},
        {"dashed", [](QPainter& p) { QPen pen = p.pen(); pen.setStyle(Qt::DashLine); p.setPen(pen); }, a, b},
        {"round caps", [](QPainter& p) { QPen pen = p.pen(); pen.setCapStyle(Qt::RoundCap); p.setPen(pen); }, a, b},
        {"wider than a pixel", [](QPainter& p) { QPen pen = p.pen(); pen.setWidthF(1.5); p.setPen(pen); }, a, b},
        {"gradient pen",
         [](QPainter& p) { QPen pen = p.pen(); pen.setBrush(QLinearGradient(0, 0, 10, 10)); p.setPen(pen); }, a, b},
        {"beyond the picture", [](QPainter&) {}, a, QPointF(300, 20.25)},
        {"at the picture's first pixel", [](QPainter&) {}, QPointF(0.5, 20.25), b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A deep copy taken before the painter opens, so nothing drawn into img can reach it.
        const QImage before = img.copy();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 0.3, Qt::SolidLine, Qt::FlatCap));
        // Runs after the hint and the pen are set, since several cases read the current pen,
        // change one property and set it again.
        c.setup(p);
        EXPECT_FALSE(PaintAxisLine(p, c.a, c.b));
        // The painter has to be finished with the image before its pixels are compared.
        p.end();
        EXPECT_TRUE(img == before) << "nothing drawn";
    }
    // Another kind of pixels, or a device that is no image.
    QImage rgb(CAxSize, QImage::Format_RGB32);
    // The pixels of this image are never set; only the answer of PaintAxisLine matters here.
    QPainter pr(&rgb);
    pr.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(PaintAxisLine(pr, a, b));
}

namespace {

struct TAxFillCase {
    const char* what;
    QColor color;
    qreal opacity;
};

// Bars, limits and boxes at every kind of edge: whole, half and odd fractions, thinner than a
// row, a pixel and a bit wide (a bar of the harmonics), wider than the engine blends pixel by
// pixel, along the picture's right and lower edges, overlapping.
std::vector<QRectF> AxRects()
{
    // 49 rounds of three rectangles and two single ones make 149. As above, k starts over after 20
    // to keep them inside the picture and let them overlap.
    std::vector<QRectF> rects;
    const double fractions[] = {0.0, 0.5, 0.015625, 0.27, 0.73, 0.99, 0.3333};
    int k = 0;
    for (double f : fractions)
        for (double g : fractions) {
            const double x = 3 + 4.5 * k + f, y = 4 + 2.5 * k + g;
            // With f = 0 and k = 0 this bar runs from 3 to 5.28: two full columns and 0.28 of a
            // third.
            rects.push_back(QRectF(x, y, 2.28, 60.7 + f));
            // The width stays above 1, so the box always touches at least two columns; one within
            // a single column is refused, as the last test shows. With f = 0 and g = 0 its height
            // of 0.4 lies within row 100.
            rects.push_back(QRectF(x + 1.5, 100 + g, 1.01 + g, 0.4 + f));
            rects.push_back(QRectF(20 + g, y + 1, 121.918 + f, 9.5938));
            ++k;
            if (k > 20) k = 0;
        }
    // Ends exactly at 240 and 160, the furthest a rectangle may reach without being refused.
    rects.push_back(QRectF(200.25, 150.5, 39.75, 9.5));
    rects.push_back(QRectF(6, 130, 44, 20));
    return rects;
}

} // namespace

// The two-picture comparison again, for fills. No pen is set, since fillRect does not use one, and
// the colour goes in with each call while the opacity stays with the painter.
TEST(PaintAxisLine, FilledRectanglesAsTheEngineFillsThem)
{
    test::TestApp();
    const std::vector<TAxFillCase> fills = {
        {"bar of L1", QColor::fromRgba(0xFFFFA500), 1},
        {"bar of L2", QColor::fromRgba(0xFF008000), 1},
        {"info box", QColor::fromRgba(0xFF000000), 1},
        {"limit at three quarters", QColor::fromRgba(0xFFADFF2F), 0.75},
        {"translucent colour", QColor::fromRgba(0x80004080), 0.8},
        {"colour without alpha", QColor::fromRgba(0x008000C0), 1},
    };
    const std::vector<QRectF> rects = AxRects();
    for (const TAxFillCase& c : fills) {
        SCOPED_TRACE(c.what);
        QImage byQt = AxGround(), here = AxGround();
        const auto paint = [&](QImage& img, const std::function<void(QPainter&, const QRectF&)>& fill) {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(c.opacity);
            for (const QRectF& r : rects) fill(p, r);
        };
        int drawnHere = 0;
        paint(byQt, [&](QPainter& p, const QRectF& r) { p.fillRect(r, c.color); });
        paint(here, [&](QPainter& p, const QRectF& r) {
            if (PaintAxisRect(p, r, c.color))
                ++drawnHere;
            else
                p.fillRect(r, c.color);
        });
        EXPECT_EQ(drawnHere, int(rects.size())) << "every rectangle of the table is one it fills";
        ExpectSamePixels(here, byQt, "fillRect", "PaintAxisRect");
    }
}

TEST(PaintAxisLine, FramesAsTheEngineDrawsThem)
{
    test::TestApp();
    const std::vector<TAxPenCase> pens = {
        {"chart frame: 0.3 whole", QColor::fromRgba(0xFF000000), 0.3, 1},
        {"0.3 at a quarter", QColor::fromRgba(0xFF000000), 0.3, 0.25},
        {"translucent colour", QColor::fromRgba(0x80004080), 0.56, 0.8},
        {"one pixel wide", QColor::fromRgba(0xFFFFA500), 1.0, 1},
    };
    std::vector<QRectF> rects;
    // A frame's stroke reaches half the pen's width outside its rectangle, so frames starting in
    // the first row or column are kept out. The smallest left is 3 and the smallest top 4, so all
    // 149 pass and the next one makes 150.
    for (const QRectF& r : AxRects())
        if (r.left() >= 1 && r.top() >= 1) rects.push_back(r);
    rects.push_back(QRectF(1, 1, 239, 159));
    for (const TAxPenCase& c : pens) {
        SCOPED_TRACE(c.what);
        QImage byQt = AxGround(), here = AxGround();
        const auto paint = [&](QImage& img, const std::function<void(QPainter&, const QRectF&)>& draw) {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            // The join shapes the four corners here; a closed outline has no ends for the cap to
            // act on. Low boxes are the hard case: at a height of 0.4 the one pixel wide strokes
            // of top and bottom overlap.
            p.setPen(QPen(c.color, c.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.setOpacity(c.opacity);
            for (const QRectF& r : rects) draw(p, r);
        };
        int drawnHere = 0;
        paint(byQt, [](QPainter& p, const QRectF& r) { p.drawRect(r); });
        paint(here, [&](QPainter& p, const QRectF& r) {
            if (PaintAxisFrame(p, r))
                ++drawnHere;
            else
                p.drawRect(r);
        });
        EXPECT_EQ(drawnHere, int(rects.size())) << "every frame of the table is one it draws";
        ExpectSamePixels(here, byQt, "drawRect", "PaintAxisFrame");
    }
}

TEST(PaintAxisLine, LeavesOtherRectanglesAndPaintersToTheEngine)
{
    test::TestApp();
    QImage img = AxGround();
    const QRectF r(10.5, 20.25, 30.3, 40.6);
    struct Case {
        const char* what;
        std::function<void(QPainter&)> setup;
        QRectF r;
        // False only for the box from 10.2 to 10.9, whose fill is refused while its frame may be
        // drawn. PaintAxisFrame is then not called at all, as a drawn frame would break the
        // comparison with the copy.
        bool frameToo = true;  // a frame of it is the engine's as well
    };
    const std::vector<Case> cases = {
        {"within one pixel column", [](QPainter&) {}, QRectF(10.2, 20, 0.7, 30), false},
        {"no width", [](QPainter&) {}, QRectF(10.5, 20, 0, 30)},
        {"upside down", [](QPainter&) {}, QRectF(10.5, 60, 30, -30)},
        {"beyond the picture", [](QPainter&) {}, QRectF(200.5, 20, 50, 30)},
        {"above the picture", [](QPainter&) {}, QRectF(10.5, -0.5, 30, 30)},
        {"no antialiasing", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }, r},
        {"clipped", [](QPainter& p) { p.setClipRect(0, 0, 50, 50); }, r},
        {"scaled", [](QPainter& p) { p.scale(2, 2); }, r},
        {"another composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage before = img.copy();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 0.3, Qt::SolidLine, Qt::FlatCap));
        c.setup(p);
        EXPECT_FALSE(PaintAxisRect(p, c.r, Qt::red));
        if (c.frameToo) {
            EXPECT_FALSE(PaintAxisFrame(p, c.r));
        }
        p.end();
        EXPECT_TRUE(img == before) << "nothing drawn";
    }
    {
        // a frame with a fill is the engine's
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 0.3, Qt::SolidLine, Qt::FlatCap));
        // The one setting that differs from a frame that can be drawn: with a brush, drawRect also
        // fills the inside.
        p.setBrush(Qt::red);
        EXPECT_FALSE(PaintAxisFrame(p, r));
    }
    QImage rgb(CAxSize, QImage::Format_RGB32);
    QPainter pr(&rgb);
    pr.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(PaintAxisRect(pr, r, Qt::red));
    EXPECT_FALSE(PaintAxisFrame(pr, r));
}
