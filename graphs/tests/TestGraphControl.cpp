// The graph base control: the size rule of GraphBasics, labels that must not overlap, the cached
// picture, swipe and zoom gestures, the statistical views as painted, and the exports with the
// control's state put back after each of them. Screenshots go to the test artifacts.
#include "MviGraphControl.h"

#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MvValueFormat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace mv;

namespace {

// A concrete graph the tests can steer and observe. It paints a scaled curve, on request a
// histogram below it, and a legend, using the helpers of the base class. It keeps the count of
// calls and the last rectangles, so that a test can tell whether and where it was asked to paint.
class TGraphControlProbe : public TMviGraphControl {
public:
    using TMviGraphControl::TMviGraphControl;
    std::vector<float> Curve;
    bool WithBars = false;
    int LegRows = 0;
    int Calls = 0;
    QRect LastRR, LastLegend;

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override
    {
        ++Calls;
        LastRR = RR;
        if (!GraphBasics(Can, Print)) return false;
        const QSize sz = Can.TextExtent(QStringLiteral("#"));
        Can.Brush = TMvBrush{FColBG, bsSolid};
        Can.FillRect(RR);
        const int top = RR.top() + sz.height();
        // One character is the unit of the layout: 8 widths stay free on the left for the scale
        // texts and 2 on the right. With bars the curve gets only the upper half, less 3 text
        // heights.
        const int hei = (WithBars ? RR.height() / 2 : RR.height()) - 3 * sz.height();
        const QRect plot(RR.left() + 8 * sz.width(), top, RR.width() - 10 * sz.width(), hei);
        TXLinNorm x;
        TYLinNorm y;
        // An empty curve has size 0, and 0 - 1 would wrap to a huge unsigned number; raising the
        // size to at least 1 gives the range 0 to 0 instead.
        x.SetSclMinMax(0, std::max<size_t>(1, Curve.size()) - 1, plot.left(), plot.width());
        y.SetSclMinMax(0, 230, plot.top() + plot.height(), plot.height());
        Can.Pen = TMvPen{FColPen, 1, psDot};
        for (int i = 0; i < y.SclCnt(); ++i) {
            const int yy = y.YNorm(y.ScaleAt(i));
            Can.Line(plot.left(), yy, plot.left() + plot.width(), yy);
            TextOutput(Can, plot.left() - sz.width(), yy - sz.height() / 2, QString::number(y.ScaleAt(i)) + " V",
                       Can.Font.Size, FColFont, alRight, false, false);
        }
        Can.Pen = TMvPen{clRed, 2 * FLnWidFac, psSolid};
        std::vector<QPoint> pts;
        for (size_t i = 0; i < Curve.size(); ++i) pts.emplace_back(x.YNorm(double(i)), y.YNorm(Curve[i]));
        Can.Polyline(pts);
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        Can.FrameRect(plot);
        if (WithBars) {
            TFrequency f;
            f.Sym = "U1";
            f.Unt = "V";
            f.Col = clBlue;
            f.SclMin = 200;
            f.SclMax = 250;
            f.FrqLen = 10;
            const int counts[10] = {1, 3, 8, 20, 37, 30, 15, 5, 2, 1};
            int sum = 0;
            // Copies a class count and adds it up in one go: the ten counts make 122, and 37, the
            // largest of them, is handed to PaintFrequent beside the sum.
            for (int j = 0; j < 10; ++j) sum += f.FrqRec[j] = counts[j];
            const QRect bars(plot.left(), RR.top() + RR.height() / 2 + sz.height(), plot.width(),
                             RR.height() / 2 - 3 * sz.height());
            PaintFrequent(Can, "", bars, f, 37, sum, 228, 6, 230, 207, 253, false, true);
        }
        ShowColLegend(Can, Print, QPoint(0, 0), QPoint(RR.left() + RR.width() - 4, RR.top() + 4), "Legende", "",
                      {{"U1 Kurve", clRed}, {"U1 Klassen", clBlue}}, nullptr, nullptr);
        FInZeichnen = false;
        return true;
    }
    int32_t GetLegRows(TMvCanvas&, int32_t) override { return LegRows; }
    void LegendeToCanvas(TMvCanvas& Can, const QRect& ARect) override
    {
        TMviGraphControl::LegendeToCanvas(Can, ARect);
        LastLegend = ARect;
    }
};

// Values run from 15 to 215 and thus stay inside the 0 to 230 scale of the probe. A period takes
// about 126 points, so 400 points show a little over three waves.
std::vector<float> GraphSineCurve(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = 115 + 100 * std::sin(i * 0.05);
    return v;
}

class GraphControl : public ::testing::Test {
protected:
    // TestApp comes first, since a QWidget needs an application object. The global style and the
    // logo path are set anew for each test because they outlive it; the white background is also
    // what the picture cache test takes as its starting colour.
    void SetUp() override
    {
        mv::test::TestApp();
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = clGray;
        FGlobal.StyleFontCol = clBlack;
        FGlobal.LogoReport.clear();
        hostOwn = std::make_unique<QWidget>();
        hostOwn->resize(700, 460);
        graph = new TGraphControlProbe(hostOwn.get());
        graph->setGeometry(0, 0, 700, 460);
        graph->Curve = GraphSineCurve(400);
    }
    // Owns the graph through the Qt parent relation: destroying the host deletes it, so graph
    // stays a plain pointer and must not be deleted by hand.
    std::unique_ptr<QWidget> hostOwn;
    QWidget& host() { return *hostOwn; }
    TGraphControlProbe* graph = nullptr;
};

TEST_F(GraphControl, GraphBasicsNeedsMoreThanTheMinimumSize)
{
    TMvPaintRecorder rec(QSize(200, 200));
    TMvCanvas can(&rec);
    // The control's own size decides, not that of the 200 x 200 recorder: both sides must exceed
    // 100, so 101 x 100 still fails.
    graph->resize(100, 100);
    EXPECT_FALSE(graph->GraphBasics(can, false));
    graph->resize(101, 100);
    EXPECT_FALSE(graph->GraphBasics(can, false));
    graph->resize(101, 101);
    EXPECT_TRUE(graph->GraphBasics(can, false));
    // a control too small draws nothing at all
    graph->resize(100, 100);
    can.Painter().end();
    TMvPaintRecorder rec2(QSize(200, 200));
    TMvCanvas can2(&rec2);
    EXPECT_FALSE(graph->ZeichneBild(can2, QRect(0, 0, 100, 100), false));
    EXPECT_TRUE(rec2.Records().empty());
}

TEST_F(GraphControl, OverlappingLabelsAreDroppedUnlessForced)
{
    TMvPaintRecorder rec(QSize(400, 400));
    TMvCanvas can(&rec);
    graph->GraphBasics(can, false);
    // The next labels start only 4 and 2 pixels away, so their boxes meet this one. A dropped text
    // returns false; a forced one is drawn and also kept in the list, even across another forced
    // one.
    EXPECT_TRUE(graph->TextOutput(can, 10, 10, "230 V", 8, clRed, alLeft, false, false));
    EXPECT_FALSE(graph->TextOutput(can, 14, 12, "200 V", 8, clRed, alLeft, false, false));
    EXPECT_TRUE(graph->TextOutput(can, 14, 12, "Forced", 8, clBlue, alLeft, false, true));
    EXPECT_TRUE(graph->TextOutput(can, 14, 12, "Forced2", 8, clBlue, alLeft, false, true));
    // right-aligned: ends at ALeft
    EXPECT_TRUE(graph->TextOutput(can, 300, 100, "rechts", 8, clBlack, alRight, false, false));
    // turned: anchored one text width below ATop and drawn upwards from there, its box the text height wide
    EXPECT_TRUE(graph->TextOutput(can, 200, 200, "hoch", 8, clBlack, alTop, true, false));
    can.Painter().end();
    const auto& l = graph->TxtDispList();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0].ss, "230 V");
    EXPECT_EQ(l[1].ss, "Forced");
    EXPECT_EQ(l[2].ss, "Forced2");
    EXPECT_EQ(l[3].RR.left() + l[3].RR.width(), 300);
    // Turning swaps the sides: the height of the box is the length of the text, and its width is
    // the text height.
    const int w = l[4].RR.height(), h = l[4].RR.width();
    EXPECT_GT(w, h);
    EXPECT_EQ(l[4].RR.top(), 200);
    EXPECT_EQ(l[4].RR.bottom() + 1, 200 + w);
    EXPECT_TRUE(l[4].rot90);
    ASSERT_EQ(rec.Of(TPaintRecord::prText).size(), 5u) << rec.Dump().toStdString();
    EXPECT_EQ(rec.FindText("200 V"), nullptr);
    EXPECT_NEAR(rec.FindText("hoch")->Rotation, 90, 1e-6);
    // the box kept for the overlap test is where the turned text was drawn
    const QRectF drawn = rec.FindText("hoch")->Box;
    EXPECT_NEAR(drawn.top(), l[4].RR.top(), 1.5) << rec.Dump().toStdString();
    EXPECT_NEAR(drawn.bottom(), l[4].RR.top() + w, 1.5);
    EXPECT_EQ(rec.FindText("230 V")->Pen, QColor(255, 0, 0));
    // Turned labels that meet where they are drawn: the later one is dropped.
    graph->GraphBasics(can, false);
    // The painter has ended by now, so only the return values matter. With alLeft a turned label
    // reaches upwards from its anchor: the one at 300 is hit by a flat label at 270, but anchoring
    // at 320 + w leaves "tiefer" enough room below it.
    EXPECT_TRUE(graph->TextOutput(can, 40, 300, "Spannung L1", 8, clBlack, alLeft, true, false));
    EXPECT_FALSE(graph->TextOutput(can, 44, 330, "Spannung L2", 8, clBlack, alLeft, true, false));
    EXPECT_FALSE(graph->TextOutput(can, 30, 270, "quer", 8, clBlack, alLeft, false, false)) << "a flat label across it";
    EXPECT_TRUE(graph->TextOutput(can, 40, 320 + w, "tiefer", 8, clBlack, alLeft, true, false)) << "below its anchor is free";
    // labels meeting across the cells of the label index, and a list changed from outside
    graph->GraphBasics(can, false);
    EXPECT_TRUE(graph->TextOutput(can, 60, 60, "Zelle", 8, clBlack, alLeft, false, false));
    EXPECT_FALSE(graph->TextOutput(can, 66, 66, "Zelle", 8, clBlack, alLeft, false, false));
    EXPECT_TRUE(graph->TextOutput(can, 60, 130, "frei", 8, clBlack, alLeft, false, false));
    // Erasing the first entry directly must free its place at once: the text refused at 66, 66
    // before is now accepted, while the remaining entry at 60, 130 still blocks its neighbour.
    graph->FTxtDispList.erase(graph->FTxtDispList.begin());
    EXPECT_TRUE(graph->TextOutput(can, 66, 66, "Zelle", 8, clBlack, alLeft, false, false));
    EXPECT_FALSE(graph->TextOutput(can, 62, 131, "frei", 8, clBlack, alLeft, false, false));
    // the next drawing starts with an empty label list
    TMvPaintRecorder rec3(QSize(10, 10));
    TMvCanvas can3(&rec3);
    graph->GraphBasics(can3, false);
    EXPECT_TRUE(graph->TxtDispList().empty());
}

TEST_F(GraphControl, PictureIsCachedAndRedrawnOnResizeOrColourChange)
{
    host().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host()));
    graph->repaint();
    // Showing the window may already have painted, so the count is taken as a base and not
    // expected to be exactly 1.
    const int gen = graph->DrawGenerate();
    EXPECT_GE(gen, 1);
    graph->repaint();
    EXPECT_EQ(graph->DrawGenerate(), gen);
    EXPECT_GE(graph->DrawNumber(), 1);
    graph->resize(650, 400);
    graph->repaint();
    EXPECT_EQ(graph->DrawGenerate(), gen + 1);
    // the same background colour: no redraw, but the end colour follows it
    graph->SetColStop(clYellow);
    // Read after SetColStop, which may redraw by itself; the checks below count from here.
    const int afterStop = graph->DrawGenerate();
    graph->SetColBG(clWhite);
    EXPECT_EQ(graph->DrawGenerate(), afterStop);
    EXPECT_EQ(graph->ColEnd(), clWhite);
    graph->SetColBG(clSilver);
    EXPECT_EQ(graph->DrawGenerate(), afterStop + 1);
    EXPECT_EQ(graph->ColEnd(), clSilver);
    // locked: nothing drawn
    graph->SetLockDraw(true);
    graph->SetColPen(clRed);
    EXPECT_EQ(graph->DrawGenerate(), afterStop + 1);
    graph->SetLockDraw(false);
    // without a parent nothing is drawn either
    TGraphControlProbe orphan;
    orphan.BildToMonitor();
    EXPECT_EQ(orphan.Calls, 0);
}

// Sends press, move and release straight to the widget, so the handlers have run when it returns.
// The move names no button of its own but reports the left one as held, as Qt does for real drags.
// The release carries Shift, which the click check reads back through FUpShift.
void DragOnGraph(QWidget& w, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, w.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QMouseEvent move(QEvent::MouseMove, to, w.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QMouseEvent rel(QEvent::MouseButtonRelease, to, w.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(&w, &rel);
}

TEST_F(GraphControl, GesturesFollowTheTwentyPixelRule)
{
    // The expected results follow a fixed order. With both distances above 20, a drag to the right
    // zooms, and one to the left resets or, lacking a reset handler, counts as next. Otherwise
    // more than 10 pixels sideways are a swipe, prev to the right and next to the left. A purely
    // vertical drag does nothing.
    struct Case {
        int dx, dy;
        bool withReset;
        const char* expected;
    } cases[] = {
        {25, 25, true, "zoom"},
        {21, -25, true, "zoom"},
        {20, 25, true, "prev"},  // exactly 20 to the right is a swipe
        {-25, 25, true, "reset"},
        {-25, 25, false, "next"},
        {-21, 21, true, "reset"},
        {-20, 25, true, "next"},
        {15, 0, true, "prev"},
        {-11, 0, true, "next"},
        {10, 0, true, "none"},
        {0, 40, true, "none"},
    };
    host().show();
    for (const auto& c : cases) {
        std::string got = "none";
        TRect zoom{};
        graph->OnMouseUpRect = [&](TSender, const TRect& r) { got = "zoom", zoom = r; };
        graph->OnMouseReset = c.withReset ? TMouseUpPnt([&](TSender, const TPoint&) { got = "reset"; }) : TMouseUpPnt();
        graph->OnBtnNext = [&](TSender) { got = "next"; };
        graph->OnBtnPrev = [&](TSender) { got = "prev"; };
        DragOnGraph(*graph, QPoint(300, 200), QPoint(300 + c.dx, 200 + c.dy));
        EXPECT_EQ(got, c.expected) << c.dx << "," << c.dy;
        if (got == "zoom") {
            EXPECT_EQ(zoom.Left, 300);
            EXPECT_EQ(zoom.Right, 300 + c.dx);
            // Upward drags come out sorted: from 200 with dy -25 the top is 175 and the bottom
            // 200. Left needs no sorting, since a zoom runs to the right.
            EXPECT_EQ(zoom.Top, std::min(200, 200 + c.dy));
            EXPECT_EQ(zoom.Bottom, std::max(200, 200 + c.dy));
        }
    }
    // a click without a zoom handler reports its point and shift state
    graph->OnMouseUpRect = nullptr;
    TPoint clicked{-1, -1};
    graph->OnMouseUpPnt = [&](TSender, const TPoint& p) { clicked = p; };
    DragOnGraph(*graph, QPoint(50, 60), QPoint(50, 60));
    EXPECT_EQ(clicked, (TPoint{50, 60}));
    EXPECT_TRUE(graph->FUpShift & Qt::ShiftModifier);
}

TEST_F(GraphControl, LayoutHelpers)
{
    TMvPaintRecorder rec(QSize(100, 100));
    TMvCanvas can(&rec);
    can.Font.Size = 8;
    const int row = graph->GetLegendHeight(can, 1, 1000);
    EXPECT_GT(row, 0);
    // The inner call gives the full height H of ten rows. With 2H - 1 pixels available, H is more
    // than half, and the legend is given up with height 0.
    EXPECT_EQ(graph->GetLegendHeight(can, 10, 2 * graph->GetLegendHeight(can, 10, 100000) - 1), 0);  // more than half
    EXPECT_EQ(graph->GetTitleHeight(can, 3), 0);  // no title block
    graph->SetHeader(true);
    EXPECT_GT(graph->GetTitleHeight(can, 3), 0);
    EXPECT_EQ(can.Font.Size, 8);
    // Centres a text of width 20 on the position and keeps it within 0 to 100: 50 gives 40, 5
    // would give -5 and is raised to 0, 99 would give 89 and is lowered to 80.
    EXPECT_EQ(TMviGraphControl::TextInRegion(50, 0, 100, 20), 40);
    EXPECT_EQ(TMviGraphControl::TextInRegion(5, 0, 100, 20), 0);
    EXPECT_EQ(TMviGraphControl::TextInRegion(99, 0, 100, 20), 80);
    EXPECT_EQ(TMviGraphControl::PercentToVal(25, 700), 175);
    EXPECT_EQ(TMviGraphControl::ValToPercent(175, 700), 25);
    graph->FFormWidth = 1000;
    graph->FFormHeight = 500;
    graph->SetItemExt(QRect(QPoint(10, 10), QPoint(49, 49)));
    graph->SetItmTop(20);
    EXPECT_EQ(graph->ItemTop(), 20);
    const QRect before = graph->geometry();
    // A top beyond 100 is refused as a whole: the old value and the geometry both stay.
    graph->SetItmTop(101);
    EXPECT_EQ(graph->ItemTop(), 20);
    EXPECT_EQ(graph->geometry(), before);
    graph->FStatID = "ST1";
    graph->FPlant = "Werk/Nord";
    graph->FField = "F1";
    graph->FDevice = "D1";
    EXPECT_EQ(graph->IDStr(), "ST1 Werk/Nord F1 D1");
    FGlobal.PDFENRepDir = "/tmp/rep";
    // Nanoseconds since 1970, which open the file name as date and clock time. The slash in the
    // plant would split the path and turns into a hyphen there, while IDStr keeps it.
    graph->FTSStart = 1709510400LL * 1000000000LL;
    EXPECT_EQ(graph->GetFileName(fiPDF), "/tmp/rep/20240304_000000_ST1_Werk-Nord.PDF");
    TMvPen dot = graph->LightDotLine();
    EXPECT_EQ(dot.Style, psUserStyle);
    EXPECT_EQ(dot.Dashes, (std::vector<int>{1, 10}));
}

TEST_F(GraphControl, StatisticalViewsAsPainted)
{
    TMvPaintRecorder rec(QSize(800, 600));
    TMvCanvas can(&rec);
    can.Font.Size = 8;
    graph->GraphBasics(can, false);
    // quantile with 100 steps: a step curve and the 5/50/95 markers between their steps
    TOnePercQuant q;
    q.Sym = "U1";
    q.Unt = "V";
    q.Col = clBlue;
    q.QuaLen = 100;
    for (int j = 0; j <= 100; ++j) q.QuaRec[j] = 200 + j * 0.4f;
    q.QuaRec[0] = 181;  // extremes apart from the 5 and 95 markers
    q.QuaRec[100] = 259;
    const QRect RR(100, 50, 500, 300);
    graph->PaintQuantil(can, "", RR, q, 180, 260, 0, 0, false);
    const auto lines = rec.Of(TPaintRecord::prPolyline);
    ASSERT_EQ(lines.size(), 1u);
    // A step curve needs a corner between neighbours: 101 quantiles and 100 corners make 201
    // points.
    EXPECT_EQ(lines[0].Points.size(), 201);
    EXPECT_EQ(lines[0].PenWidth, 2);
    // One percent is 500 / 100 = 5 pixels wide, and a marker sits midway between two steps: for 5
    // that is (120 + 125) / 2 = 122 in whole numbers, for 50 it is 347 and for 95 it is 572.
    const auto markerX = [&](int p) { return (RR.left() + std::lround(p * 5.0 - 5) + RR.left() + p * 5) / 2; };
    int markers = 0;
    for (const auto& l : rec.Of(TPaintRecord::prLine))
        if (l.PenStyle == Qt::DotLine && l.Points[0].x() == l.Points[1].x()) {
            const int x = int(l.Points[0].x());
            EXPECT_TRUE(x == markerX(5) || x == markerX(50) || x == markerX(95)) << x;
            ++markers;
        }
    EXPECT_EQ(markers, 3);
    // a threshold of 0 adds no percentage
    const auto* t5 = rec.FindText("5%-Quantil");
    ASSERT_NE(t5, nullptr) << rec.Dump().toStdString();
    EXPECT_FALSE(t5->Text.contains("Threshold"));
    EXPECT_NE(rec.FindText("MIN="), nullptr);
    EXPECT_NE(rec.FindText("MAX="), nullptr);
    EXPECT_EQ(graph->FQuantLst.size(), 1u);

    // with a threshold in the scale the markers carry its share
    rec.Clear();
    graph->GraphBasics(can, false);
    graph->PaintQuantil(can, "", RR, q, 180, 260, 0, 240, false);
    ASSERT_NE(rec.FindText("of Threshold"), nullptr) << rec.Dump().toStdString();

    // histogram: 37 of 200 values in the largest class gives a top share of 20 %
    rec.Clear();
    graph->GraphBasics(can, false);
    TFrequency f;
    f.Sym = "U1";
    f.Unt = "V";
    f.Col = clBlue;
    f.SclMin = 200;
    f.SclMax = 250;
    f.FrqLen = 5;
    f.FrqRec = {10, 37, 90, 40, 23};
    // Largest count and sum come from the caller and are not derived from the classes: with the
    // same data, 37 / 200 = 0.185 lowers the top label to 20 %, although one class holds 90.
    graph->PaintFrequent(can, "", RR, f, 90, 200, 0, 0, 0, 0, 0, false, false);
    // the largest share is 0.45 -> 0.5; with MaxNum 37 of 200 it would be 20 %
    EXPECT_NE(rec.FindText("U1=" + QString::fromStdString(FltToStrShrt(50.0, ap1, "%"))), nullptr) << rec.Dump().toStdString();
    rec.Clear();
    graph->GraphBasics(can, false);
    graph->PaintFrequent(can, "", RR, f, 37, 200, 0, 0, 0, 0, 0, false, false);
    EXPECT_NE(rec.FindText("U1=" + QString::fromStdString(FltToStrShrt(20.0, ap1, "%"))), nullptr) << rec.Dump().toStdString();
    int bars = 0;
    for (const auto& r : rec.Of(TPaintRecord::prRect))
        if (r.Brush == QColor(0, 0, 255)) ++bars;
    EXPECT_EQ(bars, 5);
    EXPECT_EQ(rec.FindText("NULL"), nullptr);  // 0 is outside 200..250
    // Both histograms are listed although GraphBasics ran between them, so it empties the label
    // list but not this one.
    EXPECT_EQ(graph->FFrequencyLst.size(), 2u);
}

TEST_F(GraphControl, HeatRegionHasNoColumnForAClosingMidnight)
{
    TMvPaintRecorder rec(QSize(800, 600));
    TMvCanvas can(&rec);
    can.Font.Size = 8;
    graph->GraphBasics(can, false);
    const int64_t day0 = 1709510400LL * 1000000000LL;  // Monday 00:00
    std::vector<TTSValRec> v;
    // Both ends are included, giving 49 hourly values, the last at the midnight after the second
    // day. Within a day they climb from 0 to about 95.8, so they fit the 0 to 100 scale.
    for (int64_t t = 0; t <= 2 * 86400; t += 3600) v.push_back({day0 + t * 1000000000LL, float(t % 86400) / 864.f});
    // Starts with the opposite of the expected result, so that the call has to set it. A scale
    // from 0 gives the unipolar form, one from -100 the bipolar.
    THeatPolari pol = hpBiPol;
    graph->PaintHeatRgn(can, "", QRect(100, 50, 600, 480), v, 3600, "U [V]", 0, 0, 100, false, pol);
    EXPECT_EQ(pol, hpUniPol);
    // two days of columns of 300 px, 24 rows of 20 px; the last value (midnight) opens no third
    // day and is not painted beside the region either
    int cells = 0, maxRight = 0;
    // Cells are told from other rectangles by their size: 600 / 2 days = 300 wide and 480 / 24
    // hours = 20 high, with a little slack for rounding.
    for (const auto& r : rec.Of(TPaintRecord::prRect))
        if (r.Brush.isValid() && r.Box.width() <= 302 && r.Box.height() <= 21 && r.Box.height() >= 19) {
            ++cells;
            maxRight = std::max(maxRight, int(r.Box.right()));
        }
    EXPECT_EQ(cells, 48);
    EXPECT_LE(maxRight, 702);
    graph->PaintHeatRgn(can, "", QRect(100, 50, 600, 480), v, 3600, "U [V]", 0, -100, 100, false, pol);
    EXPECT_EQ(pol, hpBiPol);
}

TEST_F(GraphControl, ScreenshotWithCurveBarsAndLegend)
{
    graph->WithBars = true;
    host().show();
    graph->repaint();
    ASSERT_TRUE(mv::test::SaveScreenshot(*graph, "graph_control_curve_bars_legend"));
    const QImage shot = graph->grab().toImage();
    // the curve is red where its values say
    TXLinNorm x;
    int red = 0;
    for (int yy = 0; yy < shot.height(); ++yy)
        for (int xx = 0; xx < shot.width(); ++xx)
            if (shot.pixelColor(xx, yy) == QColor(255, 0, 0)) ++red;
    EXPECT_GT(red, 300);
    int blue = 0;
    // Only the lower half is searched: the probe puts the histogram there when WithBars is set,
    // and the blue of the legend at the top does not count.
    for (int yy = shot.height() / 2; yy < shot.height(); ++yy)
        for (int xx = 0; xx < shot.width(); ++xx)
            if (shot.pixelColor(xx, yy) == QColor(0, 0, 255)) ++blue;
    EXPECT_GT(blue, 2000);
    // the clipboard picture of the same graph
    const QImage clip = graph->GraphicToImage(true);
    clip.save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/graph_control_clipboard_landscape.png"));
}

// Snapshot of settings an export may change for its own purposes, including the global dark flag.
// The defaulted comparison covers all fields, so a field added here is checked by the existing
// comparisons at once. The title block is left out, since the exports treat it differently.
struct TGraphExportState {
    TColor bg, end, pen, font;
    int size;
    bool lock, txt, dark;
    static TGraphExportState Of(TGraphControlProbe& g)
    {
        return {g.ColBG(), g.ColEnd(), g.ColPen(), g.ColFont(), g.FontSize(), g.LockDraw(), g.FTxtToLst, FGlobal.StyleDark};
    }
    friend bool operator==(const TGraphExportState&, const TGraphExportState&) = default;
};

TEST_F(GraphControl, ExportsGiveTheirSizesAndPutTheStateBack)
{
    QTemporaryDir dir;
    // These values differ from the fixture's, so that going back to defaults instead of the former
    // state would be noticed.
    graph->SetColBG(clYellow);
    graph->SetColPen(clGreen);
    graph->SetColFont(clNavy);
    graph->SetFontSize(11);
    FGlobal.StyleDark = true;
    const TGraphExportState before = TGraphExportState::Of(*graph);

    graph->SetHeader(true);
    QImage img = graph->GraphicToImage(false);
    EXPECT_EQ(img.size(), QSize(1020, 1457));
    // The image export leaves the title block switched off, whereas the SVG export restores it;
    // hence the second SetHeader(true) before the SVG.
    EXPECT_FALSE(graph->Header());
    EXPECT_EQ(TGraphExportState::Of(*graph), before);
    img = graph->GraphicToImage(true);
    EXPECT_EQ(img.size(), QSize(1513, 963));
    EXPECT_EQ(graph->LastRR, QRect(0, 0, 1513, 963));
    EXPECT_EQ(TGraphExportState::Of(*graph), before);

    const std::string jpg = (dir.path() + "/g.jpg").toStdString();
    graph->GraphicToJPGFile(jpg, QSize(640, 480));
    EXPECT_EQ(QImage(QString::fromStdString(jpg)).size(), QSize(640, 480));
    EXPECT_EQ(TGraphExportState::Of(*graph), before);
    // The directory does not exist, so writing fails; the exception must not skip putting the
    // state back.
    EXPECT_THROW(graph->GraphicToJPGFile("/nonexistent/dir/g.jpg", QSize(64, 48)), EGraphExport);
    EXPECT_EQ(TGraphExportState::Of(*graph), before);

    graph->SetHeader(true);
    const std::string svg = (dir.path() + "/g.svg").toStdString();
    graph->GraphicToMetaFile(svg, false);
    EXPECT_TRUE(graph->Header());  // the SVG export puts the title block back
    QFile f(QString::fromStdString(svg));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("200 V")) << "labels are text in the SVG";
    EXPECT_EQ(TGraphExportState::Of(*graph), before);
    EXPECT_THROW(graph->GraphicToMetaFile("/nonexistent/dir/g.svg", false), EGraphExport);
    EXPECT_EQ(TGraphExportState::Of(*graph), before);

    // foreign canvas: nil does nothing; a canvas gets no text, the label list all of them
    const int calls = graph->Calls;
    graph->GraphicToCanvas(nullptr, nullptr, QRect(0, 0, 400, 400));
    EXPECT_EQ(graph->Calls, calls);
    TMvPaintRecorder rec(QSize(400, 400));
    {
        TMvCanvas can(&rec);
        graph->SetLegend(true);
        graph->LegRows = 12;  // more than 20 % of the height, less than half of it
        graph->GraphicToCanvas(nullptr, &can, QRect(50, 50, 400, 400));
    }
    EXPECT_TRUE(rec.Of(TPaintRecord::prText).empty()) << rec.Dump().toStdString();
    EXPECT_FALSE(graph->TxtDispList().empty());
    // The twelve rows do not get all they ask for: the legend is held to 20 % of 400 = 80 at the
    // bottom, and the graph gets the 320 above. Both rectangles count from 0, 0, so the offset of
    // 50 is not part of them.
    EXPECT_EQ(graph->LastLegend, QRect(0, 320, 400, 80));
    EXPECT_EQ(graph->LastRR, QRect(0, 0, 400, 320));
    EXPECT_EQ(TGraphExportState::Of(*graph), before);
    // SetUp does not touch this global flag, so without the reset later tests would run dark.
    FGlobal.StyleDark = false;
}

TEST_F(GraphControl, PrintMarginsAndAPdfPrintout)
{
    // The figures fit a twelfth of each side in portrait, 4960 / 12 = 413.3 and 7016 / 12 = 584.7,
    // and a twenty-second in landscape, 7016 / 22 = 318.9 and 4960 / 22 = 225.5, each cut to whole
    // pixels.
    EXPECT_EQ(TMviGraphControl::PrintMargins(4960, 7016, false), QPoint(413, 584));
    EXPECT_EQ(TMviGraphControl::PrintMargins(7016, 4960, true), QPoint(318, 225));

    QTemporaryDir dir;
    const QString pdf = dir.path() + "/graph.pdf";
    graph->WithBars = true;
    graph->setWindowTitle("Spannung U1");
    graph->SetHeader(true);
    graph->SetColBG(clYellow);
    const TGraphExportState before = TGraphExportState::Of(*graph);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        graph->PrintTo(printer);
        const QPoint m = TMviGraphControl::PrintMargins(printer.width(), printer.height(), false);
        EXPECT_EQ(graph->LastRR.left(), m.x());
        EXPECT_GT(graph->LastRR.top(), m.y());  // below the title block
    }
    EXPECT_EQ(TGraphExportState::Of(*graph), before);
    QFile::copy(pdf, QStringLiteral(MV_BUILD_DIR "/test-artifacts/graph_control_print.pdf"));
    QProcess p;
    // Needs the pdftotext program on the path; "-" sends the text to standard output. If it cannot
    // be started, waitForFinished returns false and the test stops here.
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Spannung U1")) << text.toStdString();
    EXPECT_TRUE(text.contains("200 V")) << text.toStdString();
    EXPECT_TRUE(text.contains("Mittelwert")) << text.toStdString();
    EXPECT_TRUE(text.contains("Legende")) << text.toStdString();

    // a logo that cannot be loaded ends the print with an error; the state is back all the same
    FGlobal.LogoReport = (dir.path() + "/kein_logo.png").toStdString();
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.path() + "/nologo.pdf");
        EXPECT_THROW(graph->PrintTo(printer), EGraphExport);
    }
    EXPECT_EQ(TGraphExportState::Of(*graph), before);
    TMvPaintRecorder rec(QSize(400, 100));
    TMvCanvas can(&rec);
    EXPECT_THROW(graph->HeaderToCanvas(can, QRect(0, 0, 400, 60)), EGraphExport);
    // The throw comes after the font was made 2 smaller, and HeaderToCanvas does not set it back,
    // unlike the state that PrintTo restores.
    EXPECT_EQ(can.Font.Size, graph->FontSize() - 2);  // the font size is lowered all the same
    // a logo that loads is drawn right-aligned in the top quarter
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::green);
    ASSERT_TRUE(logo.save(dir.path() + "/logo.png"));
    FGlobal.LogoReport = (dir.path() + "/logo.png").toStdString();
    // Drops what the failed attempt may have recorded, so that exactly one picture can be
    // expected.
    rec.Clear();
    graph->HeaderToCanvas(can, QRect(0, 0, 400, 60));
    const auto pics = rec.Of(TPaintRecord::prImage);
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_EQ(pics[0].Box.right(), 400);
    EXPECT_EQ(pics[0].Box.width(), 100);
    // The path points into the temporary folder, which is removed when the test ends.
    FGlobal.LogoReport.clear();
}

} // namespace
