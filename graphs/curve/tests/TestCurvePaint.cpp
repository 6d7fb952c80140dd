/*
 * Checks the curve painters by recording what they draw and comparing shapes, corner points and
 * counters. A painter gets a canvas, a gap limit and the point count, then the first point, the
 * following points one by one or as arrays, and PaintAll to flush what is still open. FSkip and
 * FMove tell how many points were dropped as repeats and how often a run was broken. The binary
 * painter is fed bit patterns instead of rows and draws when a pattern changes or the end is
 * announced.
 */
#include "MvCanvas.h"
#include "MvPaintRecorder.h"
#include "MviCurvePaint.h"

#include <gtest/gtest.h>

#include <QPolygon>

#include <cmath>
#include <tuple>

#include "MvQtTestSupport.h"

using namespace mv;

namespace {
struct PaintRun {
    PaintRun() { mv::test::TestApp(); }
    TMvPaintRecorder rec{QSize(2000, 400)};
    // Needs at least one point, since pts.front() starts the curve. The order matters: canvas, gap
    // limit and length are set before PaintFirst, and PaintAll closes the last run.
    std::vector<TPaintRecord> Run(TPaintCrv& p, const std::vector<QPoint>& pts, int adm, int y0 = 300)
    {
        rec.Clear();
        {
            TMvCanvas can(&rec);
            p.SetCann(&can);
            p.FAdmDiff = adm;
            p.SetPntLen(int(pts.size()));
            p.PaintFirst(pts.front(), y0);
            for (size_t i = 1; i < pts.size(); ++i) p.PaintNext(pts[i]);
            p.PaintAll();
            // The canvas dies with this block, so the painter must let go of it first. The records
            // are read once the canvas is gone.
            p.SetCann(nullptr);
        }
        return rec.Records();
    }
    static QPolygon Poly(const TPaintRecord& r) { return r.Points.toPolygon(); }
};
} // namespace

TEST(CurvePainters, GapsSkipsAndOnePointRuns)
{
    PaintRun pr;
    TPaintCrvLinDir lin;
    // From column 11 to column 40 is 29 pixels, more than the limit of 5, so the run ends at 11.
    // The point at 40 stands alone and gives no line.
    auto recs = pr.Run(lin, {{10, 50}, {11, 60}, {40, 70}}, 5);
    ASSERT_EQ(recs.size(), 1u) << pr.rec.Dump().toStdString();
    EXPECT_EQ(PaintRun::Poly(recs[0]), QPolygon({QPoint(10, 50), QPoint(11, 60)}));
    EXPECT_EQ(lin.FMove, 1);

    // With a limit of 0 the step from column 10 to 12 stays joined. The repeated pixel is counted
    // in FSkip and leaves two corners.
    recs = pr.Run(lin, {{10, 50}, {10, 50}, {12, 40}}, 0);
    EXPECT_EQ(lin.FSkip, 1);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(PaintRun::Poly(recs[0]).size(), 2);

    // A single point is no line, but the dot painter still marks it.
    EXPECT_TRUE(pr.Run(lin, {{10, 50}}, 0).empty());
    TPaintCrvPoint dot;
    EXPECT_EQ(pr.Run(dot, {{10, 50}}, 0).size(), 1u);
}

TEST(CurvePainters, StepLineAndAreaSegments)
{
    PaintRun pr;
    TPaintCrvLinEck eck;
    // A step first moves to the new height in the old column and then across: (0,10), (0,20),
    // (5,20).
    auto recs = pr.Run(eck, {{0, 10}, {5, 20}}, 0);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(PaintRun::Poly(recs[0]), QPolygon({QPoint(0, 10), QPoint(0, 20), QPoint(5, 20)}));

    TPaintCrvPolygon area;
    std::vector<QPoint> pts;
    for (int i = 0; i < 250; ++i) pts.emplace_back(i, 100 + i % 7);
    recs = pr.Run(area, pts, 0, 300);
    // A shape has two corners on the base line and at most 100 on the curve. With one shared
    // point, two shapes could hold 199 of the 250 points, so a third is needed.
    ASSERT_EQ(recs.size(), 3u);
    for (const auto& r : recs) {
        const QPolygon p = PaintRun::Poly(r);
        EXPECT_EQ(p.first().y(), 300);
        EXPECT_EQ(p.last().y(), 300);
        EXPECT_LE(p.size(), 102);
    }
    // Consecutive segments share their boundary point.
    EXPECT_EQ(PaintRun::Poly(recs[0])[PaintRun::Poly(recs[0]).size() - 2], PaintRun::Poly(recs[1])[1]);
}

TEST(CurvePainters, ManyPointsAColumnKeepTheirSpikes)
{
    PaintRun pr;
    TPaintCrvLinDir lin;
    std::vector<QPoint> pts;
    // 100 000 points over 100 columns, one spike up and one down in column 37.
    for (int i = 0; i < 100000; ++i) {
        // Integer division puts 1000 points into each column, so 37123 and 37500 both fall into
        // column 37.
        const int x = i / 1000;
        int y = 200 + (i % 3);
        if (i == 37123) y = 20;
        if (i == 37500) y = 390;
        pts.emplace_back(x, y);
    }
    const auto recs = pr.Run(lin, pts, 0);
    ASSERT_EQ(recs.size(), 1u);
    const QPolygon p = PaintRun::Poly(recs[0]);
    // At most four corners a column: 4 * 100.
    EXPECT_LE(p.size(), 400);
    // Both start values lie outside the data, so a column 37 without any corner fails the checks.
    int lo = 1000, hi = -1;
    for (const QPoint& q : p)
        if (q.x() == 37) lo = std::min(lo, q.y()), hi = std::max(hi, q.y());
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 390);
}

// The whole-curve call paints what the point-by-point calls paint, for every painter: gaps,
// points that go back, repeated pixels, crowded and sparse columns.
TEST(CurvePainters, WholeCurveAsPointByPoint)
{
    PaintRun pr;
    std::vector<QPoint> pts;
    for (int i = 0; i < 3000; ++i) pts.emplace_back(10 + i / 7, 150 + int(80 * std::sin(i * 0.01)) + (i % 5));
    // The five points go in near column 81: back to 30, a repeat, on to 90, back to 85 and another
    // repeat. The tail then starts 162 pixels beyond the end of the wave at column 438 and runs in
    // steps of 3, below the gap limit of 4.
    pts.insert(pts.begin() + 500, {{30, 20}, {30, 20}, {90, 390}, {85, 200}, {85, 200}});
    for (int i = 0; i < 40; ++i) pts.emplace_back(600 + 3 * i, 100 + (i % 2) * 50);
    // Does the same as PaintRun::Run, but hands over everything after the first point in one call,
    // split into columns and rows.
    auto eachRun = [&](TPaintCrv& p, int adm) {
        pr.rec.Clear();
        {
            TMvCanvas can(&pr.rec);
            p.SetCann(&can);
            p.FAdmDiff = adm;
            p.SetPntLen(int(pts.size()));
            p.PaintFirst(pts.front(), 300);
            std::vector<int32_t> xs, ys;
            for (size_t i = 1; i < pts.size(); ++i) xs.push_back(pts[i].x()), ys.push_back(pts[i].y());
            p.PaintNextEach(xs.data(), ys.data(), int32_t(xs.size()));
            p.PaintAll();
            p.SetCann(nullptr);
        }
        return std::tuple{pr.rec.Dump(), p.FSkip, p.FMove};
    };
    for (int adm : {0, 4}) {
        TPaintCrvLinDir lin1, lin2;
        TPaintCrvLinEck eck1, eck2;
        TPaintCrvPolygon area1, area2;
        TPaintCrvPoint dot1, dot2;
        for (auto [one, each] : {std::pair<TPaintCrv*, TPaintCrv*>{&lin1, &lin2}, {&eck1, &eck2}, {&area1, &area2}, {&dot1, &dot2}}) {
            pr.Run(*one, pts, adm);
            // The dump has to be taken now, since eachRun clears the same recorder.
            const QString byPoint = pr.rec.Dump();
            const auto [whole, skip, move] = eachRun(*each, adm);
            EXPECT_EQ(whole, byPoint) << int(one->CrvSty()) << " adm " << adm;
            EXPECT_EQ(skip, one->FSkip);
            EXPECT_EQ(move, one->FMove);
        }
        // These make sure that the data really contains repeats and, with a gap limit, breaks;
        // otherwise equal counters would prove little.
        EXPECT_GT(lin1.FSkip, 0);
        if (adm > 0) {
            EXPECT_GT(lin1.FMove, 0);
        }
    }
}

// A point without a row (a missing value) ends the run before it in every painter, in a column
// of its own or inside the open one, and no shape reaches towards it.
TEST(CurvePainters, AMissingValueBreaksEveryPainter)
{
    PaintRun pr;
    const int32_t no = CNoPixel;
    // three runs: 10..12, 14..15 and 15..16; a missing value in column 13 and one inside column 15
    const std::vector<QPoint> pts = {{10, 50}, {11, 60}, {12, 55}, {13, no}, {14, 70}, {15, 80}, {15, no}, {15, 90}, {16, 75}};
    TPaintCrvLinDir lin;
    TPaintCrvLinEck eck;
    TPaintCrvPolygon area;
    TPaintCrvPoint dot;
    const struct {
        TPaintCrv* P;
        size_t Shapes;
    } cases[] = {{&lin, 3}, {&eck, 3}, {&area, 3}, {&dot, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.P->CrvSty()));
        const auto recs = pr.Run(*c.P, pts, 0);
        EXPECT_EQ(recs.size(), c.Shapes) << pr.rec.Dump().toStdString();
        for (const TPaintRecord& r : recs) {
            EXPECT_GE(r.Box.top(), 45) << pr.rec.Dump().toStdString();
            EXPECT_LE(r.Box.bottom(), 301) << pr.rec.Dump().toStdString();
            for (const QPointF& q : r.Points) EXPECT_NE(q.x(), 13.0) << pr.rec.Dump().toStdString();
        }
        if (c.P == &lin) {
            ASSERT_EQ(recs.size(), 3u);
            EXPECT_EQ(PaintRun::Poly(recs[0]), QPolygon({QPoint(10, 50), QPoint(11, 60), QPoint(12, 55)}));
            EXPECT_EQ(PaintRun::Poly(recs[1]), QPolygon({QPoint(14, 70), QPoint(15, 80)}));
            EXPECT_EQ(PaintRun::Poly(recs[2]), QPolygon({QPoint(15, 90), QPoint(16, 75)}));
        }
    }
}

TEST(CurvePainters, BinaryTracksDrawOnChangeAndAtTheEnd)
{
    mv::test::TestApp();
    TMvPaintRecorder rec(QSize(400, 200));
    TMvCanvas can(&rec);
    TPaintCrvBinary bin;
    bin.SetCann(&can);
    bin.SetYBer(100);
    TUInt32BitSet sel;
    sel.Set(0, true);
    sel.Set(2, true);
    bin.SetSelBin(sel);
    bin.SetColNum(0, 1);
    bin.SetColNum(2, 2);
    bin.PaintFirst(QPoint(10, 50), 0);
    // The pattern is still 0, so nothing is drawn yet; the stretch from 10 simply grows.
    bin.PaintNextBin(20, 0, false);
    EXPECT_TRUE(rec.Records().empty());
    bin.PaintNextBin(30, 1, false);  // 0 until 30: lines only
    bin.PaintNextBin(60, 0, false);  // bit 0 set from 30 to 60: a bar
    bin.PaintNextBin(90, 0, true);   // the final segment
    // Three stretches were drawn: 10 to 30, 30 to 60 and 60 to 90. Tracks 0 and 2 give two lines
    // in the first, one line beside the bar in the second and two lines in the last, five in all.
    EXPECT_EQ(bin.NewNum(), 3);
    const auto rects = rec.Of(TPaintRecord::prRect);
    ASSERT_EQ(rects.size(), 1u) << rec.Dump().toStdString();
    EXPECT_EQ(rects[0].Box.left(), 30);
    EXPECT_EQ(rects[0].Box.right(), 60);
    EXPECT_EQ(rec.Of(TPaintRecord::prLine).size(), 5u);
    bin.SetCann(nullptr);
}
