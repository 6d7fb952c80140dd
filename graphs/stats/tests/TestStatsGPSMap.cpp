// The GPS station map: the corners and their check, where stations land on the picture, tags
// that do not fit to the right, and the tag colours by reserve.
#include <gtest/gtest.h>

#include "MviGPSMap.h"
#include "StatsTestStyle.h"

#include <QPainter>

using namespace mv;
using namespace mv::stats_test;

namespace {

class StatsGPSMap : public ::testing::Test {
protected:
    int FStyle = (PlainStatsStyle(), 0);
    TStatsHost<TMviGPSMap> H{QSize(640, 400)};
    TMviGPSMap& G = *H.Graph;

    void SetUp() override
    {
        G.FImage = QImage(640, 400, QImage::Format_RGB32);
        G.FImage.fill(QColor(200, 225, 245));
        QPainter p(&G.FImage);
        p.setPen(QColor(120, 160, 120));
        for (int x = 0; x < 640; x += 40) p.drawLine(x, 0, x, 399);
        for (int y = 0; y < 400; y += 40) p.drawLine(0, y, 639, y);
    }
};

}  // namespace

TEST_F(StatsGPSMap, CornersAndPlacing)
{
    G.AddStation("S0", "vorher", {10, 50}, 50, 1);  // no corners yet: off the map
    EXPECT_EQ(G.FGPSLst.Count(), 0);
    EXPECT_FALSE(G.SetCorners({5, 47}, {15, 55}));  // swapped
    EXPECT_TRUE(G.SetCorners({15, 55}, {5, 47}));
    EXPECT_FLOAT_EQ(G.Corner().Left, 5);
    EXPECT_FLOAT_EQ(G.Corner().Top, 55);
    G.AddStation("E", "Ost", {15, 51}, 100, 2);
    G.AddStation("W", "West", {5, 47}, 0, 3);
    G.AddStation("N", "Nord", {10, 55}, 50, 4);
    G.AddStation("X", "draußen", {15.01f, 51}, 50, 4);
    ASSERT_EQ(G.FGPSLst.Count(), 3);
    EXPECT_EQ(G.FGPSLst.Items(0)->FGpsXY.X, 640 - 16);  // the east edge
    EXPECT_EQ(G.FGPSLst.Items(1)->FGpsXY.X, 16);
    EXPECT_EQ(G.FGPSLst.Items(1)->FGpsXY.Y, 400 - 16);  // the south edge
    EXPECT_EQ(G.FGPSLst.Items(2)->FGpsXY.Y, 16);        // the north edge
    EXPECT_EQ(G.FGPSLst.Items(0)->FMvCol, clLime);
    EXPECT_EQ(G.FGPSLst.Items(1)->FMvCol, clRed);
    EXPECT_EQ(G.FGPSLst.Items(2)->FMvCol, clYellow);
}

TEST_F(StatsGPSMap, TagsAndPicture)
{
    G.SetCorners({15, 55}, {5, 47});
    G.AddStation("E", "Ost", {15, 51}, 85, 3);
    G.AddStation("M", "Mitte", {9, 50}, 40, 12);
    G.setWindowTitle("Stationen");
    const auto rec = PaintStats(G);
    const TPaintRecord* east = rec->FindText("85% 3 Weeks / E:Ost");
    ASSERT_NE(east, nullptr) << rec->Dump().toStdString();
    EXPECT_NEAR(east->Box.right(), 640, 3);  // flush with the right edge
    const TPaintRecord* mid = rec->FindText("40% 12 Weeks / M:Mitte");
    ASSERT_NE(mid, nullptr);
    EXPECT_NEAR(mid->Box.left(), G.FGPSLst.Items(1)->FGpsXY.X, 2);
    EXPECT_NE(rec->FindText("Stationen"), nullptr);
    H.Win->show();
    G.BildToMonitor();
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_gps_map"));
}
