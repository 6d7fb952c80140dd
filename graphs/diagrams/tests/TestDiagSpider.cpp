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

} // namespace
