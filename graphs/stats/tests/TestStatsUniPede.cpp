// The UNIPEDE diagram: the ITIC check, the depth/duration table, legends and station colours,
// clicks, zoom, the clipboard table, and a year of a station in all views on the screen and in a
// PDF.
#include <gtest/gtest.h>

#include "MvDateTime.h"
#include "MvTestSupport.h"
#include "MviGraphUniPede.h"
#include "StatsTestStyle.h"
#include "support/StatsYearFixture.h"

using namespace mv;
using namespace mv::stats_test;

namespace {

class TUniPedeProbe : public TMviGraphUniPede {
public:
    using TMviGraphUniPede::TMviGraphUniPede;
    using TMviGraphUniPede::XOf;
    using TMviGraphUniPede::YOf;
};

class StatsUniPede : public ::testing::Test {
protected:
    int FStyle = (PlainStatsStyle(), 0);
    TStatsHost<TUniPedeProbe> H{QSize(900, 480)};
    TUniPedeProbe& G = *H.Graph;
    static constexpr int64_t T0 = 1710460800LL * 1000000000LL;  // 2024-03-15 00:00:00

    // An event of percent of 230 V lasting ms.
    TUniPedeCls* Evt(float perc, int64_t ms, TEN50160Grp grp = evVD, const std::string& stat = "S1",
                     const std::string& desi = "Station A")
    {
        return G.FUniPedeLst->AddUniPedeVal(T0 + ms * 1000000LL, stat, desi, "U1", "", phL1, grp, 230,
                                            230 * perc / 100, ms);
    }
    uint32_t TableSum() const
    {
        uint32_t s = 0;
        for (uint8_t j = 0; j < 5; ++j)
            for (uint8_t k = 0; k < 5; ++k) s += G.GetUPVal(j, k);
        return s;
    }
};

}  // namespace

TEST_F(StatsUniPede, InsideOrOutsideTheDefaultCurves)
{
    struct Case {
        float perc;
        int64_t ms;
        TEN50160Grp grp;
        bool outside;
    };
    const std::vector<Case> cases = {{50, 30, evVD, true},    // the lower curve is 70 % there
                                     {50, 10, evVD, false},   // before 20 ms it is 0 %
                                     {150, 5, evVS, false},   // the upper curve is 173.3 % there
                                     {150, 50, evVS, true},   // 140 %
                                     {70, 100, evVD, false},  // on the curve counts as inside
                                     {100, 100000, evVS, false}};
    for (const Case& c : cases) Evt(c.perc, c.ms, c.grp);
    TUniPedeCls* noUC = Evt(50, 30);
    noUC->FUC = 0;
    G.SetInsideITIC(true);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(G.GetUniPedeCls(int(i))->FViolate, cases[i].outside) << cases[i].perc << "% " << cases[i].ms << " ms";
    EXPECT_FALSE(noUC->FViolate);
    // events added later count as inside until the check runs again
    TUniPedeCls* late = Evt(50, 30);
    EXPECT_FALSE(late->FViolate);
    G.ChkInsideITICLst();
    EXPECT_TRUE(late->FViolate);
    PaintStats(G);  // the event without a declared voltage is not drawn
    EXPECT_TRUE(noUC->FRect.isEmpty());
}

TEST_F(StatsUniPede, TableCountsTheClassesOnEveryPaint)
{
    G.SetDepthDuraGrid(CUniPedeDepth, CUniPedeDura);
    Evt(75, 150);                        // table[3][0]: 75 <= 80, 150 < 200
    Evt(115, 300, evVS);                 // swell counter 1
    Evt(95, 100);                        // above the last depth bound: not counted
    Evt(50, 60000);                      // 60000 is not below 60000: not counted
    Evt(40, 199)->FUC = 0;               // no declared voltage: not counted
    G.SetUPVal(0, 0, 9);                 // painting counts afresh
    G.SetNequalGrid(true);
    for (int pass = 0; pass < 2; ++pass) {
        const auto rec = PaintStats(G);
        EXPECT_EQ(G.GetUPVal(3, 0), 1u) << "pass " << pass;
        EXPECT_EQ(TableSum(), 1u);
        EXPECT_EQ(G.GetOVVal(1), 1u);
        EXPECT_EQ(G.GetOVVal(0), 0u);
        // the count sits in its cell
        int ones = 0;
        for (const TPaintRecord& r : rec->Of(TPaintRecord::prText))
            if (r.Text == "1") {
                ++ones;
                const QPointF c = r.Box.center();
                if (c.y() > G.YOf(1.0)) {  // below 100 %: the table
                    EXPECT_GT(c.x(), G.XOf(1));
                    EXPECT_LT(c.x(), G.XOf(200));
                    EXPECT_GT(c.y(), G.YOf(0.8));
                    EXPECT_LT(c.y(), G.YOf(0.7));
                } else {  // the swell row
                    EXPECT_GT(c.x(), G.XOf(200));
                    EXPECT_LT(c.x(), G.XOf(500));
                    EXPECT_GT(c.y(), G.YOf(1.2));
                    EXPECT_LT(c.y(), G.YOf(1.1));
                }
            }
        EXPECT_EQ(ones, 2);
        EXPECT_EQ(rec->FindText("Hüllkurve ITIC (Information Technology Industry Council)"), nullptr);
    }
    EXPECT_EQ(G.GetDura(4), 60000u);
    EXPECT_EQ(G.GetDura(5), 0u);
    EXPECT_EQ(G.GetDepth(-1), 0u);
    EXPECT_EQ(G.GetUPVal(5, 0), 0u);  // outside the table
    G.SetUPVal(9, 9, 3);

    // new bounds keep the counts that remain
    G.SetUPVal(1, 1, 5);
    G.SetDepthDuraGrid({5, 40, 70, 80, 90, 95}, {200, 500, 1000, 5000, 60000, 180000});
    EXPECT_EQ(G.GetUPVal(1, 1), 5u);
    EXPECT_EQ(G.GetUPVal(5, 5), 0u);
}

TEST_F(StatsUniPede, TableWithoutDepthBounds)
{
    G.SetDepthDuraGrid({}, CUniPedeDura);
    Evt(50, 100);
    Evt(120, 100, evVS);
    G.SetNequalGrid(true);
    PaintStats(G);
    EXPECT_EQ(G.GetOVVal(0), 1u);
    G.SetDepthDuraGrid({}, {});
    PaintStats(G);
}

TEST_F(StatsUniPede, LegendsByStations)
{
    G.SetLegend(true);
    Evt(50, 30, evVD, "S1", "Station A");
    Evt(50, 10, evINT, "S1", "Station A");
    auto rec = PaintStats(G);
    // one station: the groups with their counts under the station's name
    EXPECT_NE(rec->FindText("Station A"), nullptr);
    EXPECT_NE(rec->FindText("1 x Spannungs-Einbruch"), nullptr);
    EXPECT_NE(rec->FindText("1 x Versorgungsunterbrechung"), nullptr);
    EXPECT_NE(rec->FindText("0 x Überspannung"), nullptr);
    EXPECT_NE(rec->FindText("Summe = 2"), nullptr) << rec->Dump().toStdString();

    // two stations: their colours with inside and outside counts
    Evt(150, 50, evVS, "S2", "Station B");
    G.ChkInsideITICLst();
    rec = PaintStats(G);
    EXPECT_NE(rec->FindText("Legende"), nullptr);
    EXPECT_NE(rec->FindText("Station B"), nullptr);
    EXPECT_NE(rec->FindText("Summe=1/2"), nullptr) << rec->Dump().toStdString();
    EXPECT_EQ(G.StationColor(0), FGlobal.GetColorList(0));
    EXPECT_EQ(G.StationColor(1), FGlobal.GetColorList(1));
    // symbols of several stations take their station's colour
    const QRect r = G.GetUniPedeCls(2)->FRect;
    bool found = false;
    for (const TPaintRecord& p : rec->Of(TPaintRecord::prPolygon))
        found = found || (p.Box.toAlignedRect().intersects(r) && SameRgb(p.Brush, FGlobal.GetColorList(1)));
    EXPECT_TRUE(found);
}

TEST_F(StatsUniPede, RegionLabelsStandAtAPointBothCurvesHave)
{
    auto labelX = [&] {
        const auto rec = PaintStats(G);
        const TPaintRecord* r = rec->FindText("Stationärer Bereich");
        return r ? int(r->Box.right()) : -1;
    };
    int x = labelX();
    EXPECT_NEAR(x, G.XOf(10000), 3);  // default curves: at 10 s
    G.SetUppNum(8);  // two more upper points than lower ones
    x = labelX();
    EXPECT_NEAR(x, G.XOf(10000), 3);
    G.SetUppNum(3);
    x = labelX();
    EXPECT_NEAR(x, G.XOf(500), 3);  // the lower curve's third point
    G.SetLowNum(0);
    EXPECT_EQ(labelX(), -1);
    G.SetUppNum(0);
    PaintStats(G);
}

TEST_F(StatsUniPede, TwentyOneStationsRunFromRedOverLimeToBlue)
{
    for (int i = 0; i < 21; ++i) Evt(50, 100 + i, evVD, fmt::format("S{:02d}", i), fmt::format("Station {:02d}", i));
    PaintStats(G);
    EXPECT_EQ(G.StationColor(0), TColor(0x0000FF));
    const QColor mid = ToQColor(G.StationColor(10)), last = ToQColor(G.StationColor(20));
    EXPECT_GT(mid.green(), 230);
    EXPECT_LT(mid.red(), 30);
    EXPECT_GT(last.blue(), 220);
    EXPECT_LT(last.red(), 10);
}

TEST_F(StatsUniPede, ClicksReportTheFirstSymbolOrTheCaption)
{
    G.setWindowTitle("UNIPEDE Station A");
    TSender sender = &G;
    std::string info;
    G.FOnInfoEvent = [&](TSender s, const std::string& t) { sender = s, info = t; };
    TUniPedeCls* a = Evt(50, 100);
    TUniPedeCls* b = Evt(50, 100);  // the same place: the first one is reported
    b->FCmt = "zweites";
    PaintStats(G);
    ASSERT_FALSE(a->FRect.isEmpty());
    EXPECT_EQ(a->FRect, b->FRect);
    G.MouseUpPnt(nullptr, {a->FRect.center().x(), a->FRect.center().y()});
    EXPECT_EQ(sender, &G);
    EXPECT_EQ(info, a->RecAsString());
    G.MouseUpPnt(nullptr, {a->FRect.right() + 3, a->FRect.top()});
    EXPECT_EQ(sender, nullptr);
    EXPECT_EQ(info, "UNIPEDE Station A");

    // a click of the mouse on the window comes the same way
    H.Win->show();
    G.BildToMonitor();
    QTest::mouseClick(&G, Qt::LeftButton, {}, a->FRect.center());
    EXPECT_EQ(sender, &G);
    EXPECT_EQ(info, a->RecAsString());
}

TEST_F(StatsUniPede, ZoomByRectangleAndReset)
{
    TUniPedeCls* a = Evt(60, 300);
    PaintStats(G);
    const int small = a->FRect.width();
    G.MouseUpRect(nullptr, TRect{G.XOf(100), G.YOf(1.0), G.XOf(1000), G.YOf(0.5)});
    const TZoomRegion& z = G.ZoomCurr();
    EXPECT_TRUE(z.Zoom);
    EXPECT_NEAR(z.TopLef.x, 100, 2);
    EXPECT_NEAR(z.BotRig.x, 1000, 20);
    EXPECT_NEAR(z.TopLef.y, 1.0, 0.01);
    EXPECT_NEAR(z.BotRig.y, 0.5, 0.01);
    const auto rec = PaintStats(G);
    EXPECT_EQ(a->FRect.width(), 2 * small);  // symbols twice as large in a zoom
    EXPECT_EQ(rec->FindText("Stationärer Bereich"), nullptr);  // no region labels in a zoom
    G.MouseReset(nullptr, {});
    EXPECT_FALSE(G.ZoomCurr().Zoom);
    EXPECT_EQ(G.ZoomCurr().BotRig.x, 100000);
    G.MouseUpRect(nullptr, TRect{G.XOf(100), G.YOf(1.0), G.XOf(1000), G.YOf(0.5)});
    G.SetDepthDura(uniDepthDura);  // a change of view resets the zoom
    EXPECT_FALSE(G.ZoomCurr().Zoom);
}

TEST_F(StatsUniPede, ClipboardTable)
{
    const std::string head = "Gerät\tEreignis(se)\tEreignis(se)\tZeit\tDauer\tTiefe [%]\tKommentar\r\n";
    EXPECT_EQ(G.ClipText(), head);
    Evt(20, 150)->FCmt = "Blitz";
    EXPECT_EQ(G.ClipText(), head + "Station A\tSpannungs-Einbruch\tU1\t2024-03-15 00:00:00\t150 ms\t20\tBlitz\r\n");
}

TEST_F(StatsUniPede, AYearOfAStationInEveryView)
{
    mv::test::TempDir dir("stats_up");
    std::string err;
    const TStationYear y = WriteAndReadYear(dir.dir.string(), EncodeDate(2024, 3, 15), 11, &err);
    ASSERT_GT(y.Events.size(), 150u) << err;
    FillUniPede(G, y);
    ASSERT_GT(G.GetListCount(), 60);
    G.FTSStart = DateTimeToUnixMSec(y.Start) * 1000000LL;
    G.FTSStop = G.FTSStart + 365LL * 86400 * 1000000000LL;
    G.SetLegend(true);
    G.SetDepthDuraGrid(CUniPedeDepth, CUniPedeDura);
    H.Win->show();

    G.SetInsideITIC(true);
    G.SetKnickDesign(true);
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_unipede_itic"));
    int outside = 0;
    for (int i = 0; i < G.GetListCount(); ++i) outside += G.GetUniPedeCls(i)->FViolate;
    EXPECT_GT(outside, 0);
    EXPECT_LT(outside, G.GetListCount());

    G.SetInsideITIC(false);
    G.SetKnickDesign(false);
    G.SetNequalGrid(true);
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_unipede_table"));
    uint32_t counted = 0;
    for (uint8_t j = 0; j < 5; ++j)
        for (uint8_t k = 0; k < 5; ++k) counted += G.GetUPVal(j, k);
    EXPECT_GT(counted, 20u);

    G.SetNequalGrid(false);
    G.SetDepthDura(uniDepthCale);
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_unipede_calendar"));
    EXPECT_GT(G.GroupCount(evVD), 20);
    G.SetDepthDura(uniDayTmCale);
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_unipede_daytime"));

    G.SetDepthDura(uniDepthDura);
    G.setWindowTitle("UNIPEDE Station 7");
    G.SetHeader(true);
    const QString text = PrintStatsPdf(G, "stats_unipede");
    EXPECT_TRUE(text.contains("UNIPEDE Station 7")) << text.toStdString();
    EXPECT_TRUE(text.contains("Station 7")) << text.toStdString();
}
