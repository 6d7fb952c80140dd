// The spider chart: rows kept by StatNum, spoke angles, each value scaled on its spoke between
// the item's thresholds (missing and zero-width scales give no point), and its pictures.
#include "MviGraphSpider.h"

#include "DiagTestSupport.h"
#include "MvPQReserve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

TShortStatArr SpiderRow(float avg, float p95, float mx, float low, float upp, float nom = 230)
{
    TShortStatArr r{};
    r[ssAvg] = avg;
    r[ss95p] = p95;
    r[ssMax] = mx;
    r[ssTLow] = low;
    r[ssTUpp] = upp;
    r[ssNom] = nom;
    return r;
}

TEST(DiagSpider, RowsAnglesAndScales)
{
    test::TDiagHost<TMviGraphSpider> h(300, 300);
    TMviGraphSpider& g = *h.g;
    EXPECT_EQ(g.FStatNum, 0);
    g.SetStatNum(3);
    g.SetStatVal({SpiderRow(1, 2, 3, 0, 10), SpiderRow(4, 5, 6, 0, 10), SpiderRow(7, 8, 9, 0, 10),
                  SpiderRow(9, 9, 9, 0, 10)});
    ASSERT_EQ(g.FStatVal.size(), 3u);
    EXPECT_EQ(g.FStatVal[2][ssAvg], 7);
    g.SetStatNum(4);  // rows that still fit stay, the new one is zero
    EXPECT_EQ(g.FStatVal[2][ssAvg], 7);
    EXPECT_EQ(g.FStatVal[3][ssMax], 0);
    g.SetStatVal({SpiderRow(-1, -1, -1, 0, 1)});  // fewer rows than items: only those are copied
    EXPECT_EQ(g.FStatVal[0][ssAvg], -1);
    EXPECT_EQ(g.FStatVal[1][ssAvg], 4);
    g.SetStatNum(-2);
    EXPECT_EQ(g.FStatNum, 0);
    EXPECT_TRUE(g.FStatVal.empty());

    // four spokes at 45, 135, 225 and 315 degrees
    const QPoint cp(100, 100);
    EXPECT_EQ(TMviGraphSpider::CalcPoint(cp, 0, 4, 100), QPoint(171, 29));
    EXPECT_EQ(TMviGraphSpider::CalcPoint(cp, 1, 4, 100), QPoint(29, 29));
    EXPECT_EQ(TMviGraphSpider::CalcPoint(cp, 2, 4, 100), QPoint(29, 171));
    EXPECT_EQ(TMviGraphSpider::CalcPoint(cp, 3, 4, 100), QPoint(171, 171));

    struct Case {
        const char* what;
        TShortStatArr row;
        float value;
        double r;  // distance from the centre; < 0: no point
    };
    const Case cases[] = {
        {"margins of a fifth", SpiderRow(0, 0, 0, 200, 250), 225, 50},
        {"lower threshold", SpiderRow(0, 0, 0, 200, 250), 200, 100.0 / 7},
        {"below the scale", SpiderRow(0, 0, 0, 200, 250), 0, 0},
        {"above the scale", SpiderRow(0, 0, 0, 200, 250), 1e9f, 100},
        {"no lower threshold: 0 to 1.1 upper", SpiderRow(0, 0, 0, NAN, 10), 5.5f, 50},
        {"value missing", SpiderRow(0, 0, 0, 200, 250), NAN, -1},
        {"equal thresholds", SpiderRow(0, 0, 0, 230, 230), 230, -1},
        {"upper threshold 0 without lower", SpiderRow(0, 0, 0, NAN, 0), 0, -1},
        {"upper threshold missing", SpiderRow(0, 0, 0, 200, NAN), 220, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint p = TMviGraphSpider::CalcMeasure(cp, 0, 4, 100, c.row, c.value);
        if (c.r < 0) {
            EXPECT_EQ(p, QPoint(-1, -1));
            continue;
        }
        EXPECT_EQ(p, TMviGraphSpider::CalcPoint(cp, 0, 4, c.r));
    }
}

// Lines of one colour that join two polygon points (spokes and circles are other colours).
int SpiderSegments(const TMvPaintRecorder& rec, QColor col)
{
    int n = 0;
    for (const auto& r : rec.Of(TPaintRecord::prLine)) n += r.Pen == col;
    return n;
}

TEST(DiagSpider, SpokesCirclesAndPolygons)
{
    test::TDiagHost<TMviGraphSpider> h(420, 420);
    TMviGraphSpider& g = *h.g;
    const QColor avg(0, 0, 255), p95(255, 215, 0), mx(255, 69, 0);
    const auto circles = [](const TMvPaintRecorder& rec, QColor col) {
        int n = 0;
        for (const auto& r : rec.Of(TPaintRecord::prEllipse)) n += r.Pen == col;
        return n;
    };
    // two items: spokes, numbers and circles, no polygons
    g.SetStatNum(2);
    g.SetStatVal({SpiderRow(225, 235, 240, 207, 253), SpiderRow(228, 236, 244, 207, 253)});
    auto rec = h.Record();
    EXPECT_NE(rec->FindText("2"), nullptr);
    EXPECT_EQ(SpiderSegments(*rec, avg), 0);
    EXPECT_EQ(circles(*rec, QColor(255, 0, 0)), 2);
    EXPECT_NE(rec->FindText("MAX"), nullptr);

    // six stations, one without average and one without a lower threshold
    g.SetStatNum(6);
    g.SetStatVal({SpiderRow(225, 235, 240, 207, 253), SpiderRow(228, 236, 244, 207, 253),
                  SpiderRow(NAN, 238, 249, 207, 253), SpiderRow(222, 231, 236, 207, 253),
                  SpiderRow(230, 241, 251, 207, 253), SpiderRow(5, 8, 10, NAN, 10)});
    rec = h.Record();
    // the missing average breaks two sides of the blue polygon; the others are closed
    EXPECT_EQ(SpiderSegments(*rec, avg), 4);
    EXPECT_EQ(SpiderSegments(*rec, p95), 6);
    EXPECT_EQ(SpiderSegments(*rec, mx), 6);
    // a row without lower threshold hides the inner red circle
    EXPECT_EQ(circles(*rec, QColor(255, 0, 0)), 1);
    EXPECT_NE(rec->FindText("6"), nullptr);
    h.Shot("diagram_spider");
    // equal thresholds give no point instead of a division by zero
    g.FStatVal[1][ssTLow] = g.FStatVal[1][ssTUpp] = 230;
    rec = h.Record();
    EXPECT_EQ(SpiderSegments(*rec, p95), 4);
    const QString pdf = h.PrintedText("diagram_spider");
    EXPECT_TRUE(pdf.contains("AVG")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("95%")) << pdf.toStdString();
}

} // namespace
