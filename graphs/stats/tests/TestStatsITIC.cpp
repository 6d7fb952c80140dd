// The ITIC tolerance curves: their points by count, index and text, the default curves, and the
// curves as drawn over the duration and voltage axes.
#include <gtest/gtest.h>

#include "MviGraphITIC.h"
#include "StatsTestStyle.h"

using namespace mv;
using namespace mv::stats_test;

namespace {

class TITICProbe : public TMviGraphITICSetup {
public:
    using TMviGraphITICSetup::TMviGraphITICSetup;
    using TMviGraphITICSetup::XOf;
    using TMviGraphITICSetup::YOf;
};

class StatsITIC : public ::testing::Test {
protected:
    int FStyle = (PlainStatsStyle(), 0);
    TStatsHost<TITICProbe> H{QSize(800, 420)};
    TITICProbe& G = *H.Graph;

    // A red line between the two pixels, in either direction.
    static bool HasRedLine(const TMvPaintRecorder& rec, QPoint a, QPoint b)
    {
        for (const TPaintRecord& r : rec.Of(TPaintRecord::prLine)) {
            if (!SameRgb(r.Pen, FGlobal.GetColorRed()) || r.Points.size() != 2) continue;
            const QPoint p = r.Points[0].toPoint(), q = r.Points[1].toPoint();
            if ((p == a && q == b) || (p == b && q == a)) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(StatsITIC, CurvesByCountIndexAndText)
{
    EXPECT_EQ(G.GetLowStr(), "20,50,70,50,120,50,170,50");
    EXPECT_EQ(G.GetUppStr(), "20,150,70,150,120,150,170,150");
    EXPECT_EQ(G.Key(), "ITIC");
    G.SetDefaultITIC();
    EXPECT_EQ(G.GetITICStr(), "20,0,20,70,500,70,500,80,10000,80,10000,90;1,200,10,140,100,140,100,120,500,120,500,110");
    EXPECT_EQ(G.GetDefaultITIC(), G.GetITICStr());

    G.SetUppNum(8);
    EXPECT_EQ(G.GetUppVal(6), (TPoint{800, 150}));
    EXPECT_EQ(G.GetUppVal(7), (TPoint{850, 150}));
    G.SetUppNum(3);
    EXPECT_EQ(G.GetUppStr(), "1,200,10,140,100,140");

    struct Case {
        const char* text;
        const char* read;
    };
    for (const Case& c : {Case{"5,50", "5,50,100,20"}, Case{"", "20,0,20,70,500,70,500,80,10000,80,10000,90"},
                          Case{"  ", "20,0,20,70,500,70,500,80,10000,80,10000,90"}, Case{"a,b,c,d", "50,10,100,20"},
                          Case{"30,80,x", "30,80,100,20"}}) {
        G.SetLowStr(c.text);
        EXPECT_EQ(G.GetLowStr(), c.read) << c.text;
    }
    G.SetUppStr("");
    EXPECT_EQ(G.GetUppStr(), "1,200,10,140,100,140,100,120,500,120,500,110");

    // reading the text raises an X below its predecessor, in the curve itself
    G.SetLowNum(2);
    G.SetLowVal(0, {20, 0});
    G.SetLowVal(1, {10, 70});
    EXPECT_EQ(G.GetLowStr(), "20,0,20,70");
    EXPECT_EQ(G.GetLowVal(1), (TPoint{20, 70}));

    // points outside a curve are neither written nor read
    G.SetLowVal(2, {1, 1});
    G.SetLowVal(-1, {1, 1});
    EXPECT_EQ(G.GetLowNum(), 2);
    EXPECT_EQ(G.GetLowVal(2), (TPoint{}));
    EXPECT_EQ(G.GetUppVal(-1), (TPoint{}));
}

TEST_F(StatsITIC, DefaultCurvesAsDrawn)
{
    G.SetDefaultITIC();
    const auto rec = PaintStats(G);
    // the upper curve goes straight from 1 ms to 10 ms, then ten steps per segment
    EXPECT_TRUE(HasRedLine(*rec, {G.XOf(1), G.YOf(2.0)}, {G.XOf(10), G.YOf(1.4)})) << rec->Dump().toStdString();
    EXPECT_TRUE(HasRedLine(*rec, {G.XOf(100), G.YOf(1.4)}, {G.XOf(100), G.YOf(1.2)}));
    EXPECT_TRUE(HasRedLine(*rec, {G.XOf(500), G.YOf(1.1)}, {G.XOf(100000), G.YOf(1.1)}));
    // the lower curve's dip limit bends on the log axis: its segment 500 ms .. 10 s has ten steps
    EXPECT_TRUE(HasRedLine(*rec, {G.XOf(500), G.YOf(0.8)}, {G.XOf(500 + 950.0), G.YOf(0.8)}));
    EXPECT_TRUE(HasRedLine(*rec, {G.XOf(10000), G.YOf(0.9)}, {G.XOf(100000), G.YOf(0.9)}));
    for (const char* lab : {"[2]", "[6]"}) EXPECT_NE(rec->FindText(lab), nullptr) << lab;
    EXPECT_EQ(rec->FindText("[1]"), nullptr);  // the first point has no number
    EXPECT_NE(rec->FindText("RMS/UC [%]"), nullptr);
    EXPECT_NE(rec->FindText("Dauer"), nullptr);
    // the band of +-6 % around the declared voltage
    int band = 0;
    for (const TPaintRecord& r : rec->Records())
        if (r.Brush == QColor(152, 251, 152) && r.Box.top() <= G.YOf(1.06) + 1 && r.Box.bottom() >= G.YOf(0.94) - 1) ++band;
    EXPECT_EQ(band, 1);
}

TEST_F(StatsITIC, ACurveWithoutPointsIsNotDrawn)
{
    G.SetDefaultITIC();
    G.SetLowNum(0);
    EXPECT_EQ(G.GetLowStr(), "");
    const auto rec = PaintStats(G);
    EXPECT_TRUE(HasRedLine(*rec, {G.XOf(1), G.YOf(2.0)}, {G.XOf(10), G.YOf(1.4)}));
    G.SetUppNum(0);
    PaintStats(G);
}

TEST_F(StatsITIC, ScreenshotAndPdf)
{
    G.SetDefaultITIC();
    H.Win->show();
    G.BildToMonitor();
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_itic_setup"));
    G.setWindowTitle("ITIC Hüllkurven");
    G.SetHeader(true);
    const QString text = PrintStatsPdf(G, "stats_itic_setup");
    EXPECT_TRUE(text.contains("ITIC Hüllkurven")) << text.toStdString();
    EXPECT_TRUE(text.contains("Dauer")) << text.toStdString();
}
