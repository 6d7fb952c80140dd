// The harmonic heat map of voltages and currents: zoom, clicks on the maps and the colour bar,
// the switches of unit and interharmonics, cells in percent of their limits, the copied table
// (also without records) and a picture of a week of voltage harmonics.
#include "MviGraphMoniHrmHeat.h"

#include "MoniTestStyle.h"
#include "MvPaintRecorder.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

// Drives the heat map as a user would: records go into FHrmLst, CalcMaxValue takes the chosen
// orders and sets the scale, a paint lays out the maps and the colour bar, and clicks are aimed at
// the rectangles found in FRRHrm, FRRFB and FRRLeg. Keep that order, as a click has to meet the
// current layout. Results are read from the graph's public state, the recorded rectangles and the
// lines of the copied table.
constexpr int64_t CHrmHeatTestSec = 1000000000;

class GraphMoniHrmHeat : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::PlainMoniStyle();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        g = new TMviGraphHrmUIHeat(host.get());
        g->setGeometry(0, 0, 1000, 700);
        g->setWindowTitle("Oberschwingungen");
        g->FDS.CalcFBLimits();
    }
    // A week of 10-minute records from a Monday: H3 and H5 follow the day, small interharmonics and bands.
    void FillWeek(int days = 7)
    {
        const int64_t t0 = GraphDateTimeToTS(EncodeDate(2026, 3, 2));
        for (int j = 0; j < days * 144; ++j) {
            THrmHeatRec r;
            // 600 seconds in nanoseconds, the unit of TS; 144 such steps make a day.
            r.TS = t0 + int64_t(j) * 600 * CHrmHeatTestSec;
            const double h = (j % 144) / 6.0;
            // Two bells over the hour of the day, about 1 at 19 h and half that at 12 h. Record
            // 114 of a day lies at 114 / 6 = 19 h.
            const double load = std::exp(-std::pow((h - 19) / 3.0, 2)) + 0.5 * std::exp(-std::pow((h - 12) / 4.0, 2));
            // Order 1 is the fundamental in volts; the higher orders are percentages of it.
            r.Hrm[1] = float(230 + 2 * std::sin(j * 0.05));
            // Has to run before the lines below, which overwrite orders 3, 5 and 7.
            for (int o = 2; o <= 50; ++o) r.Hrm[size_t(o)] = float((o % 2 ? 0.25 : 0.05) / std::sqrt(o) + 0.02 * ((j + o) % 5));
            r.Hrm[3] = float(0.8 + 0.9 * load);
            r.Hrm[5] = float(1.5 + 2.8 * load + 0.1 * ((j * 7) % 5));
            r.Hrm[7] = float(0.7 + 1.1 * load);
            for (int i = 0; i < 50; ++i) r.IHrm[size_t(i)] = float(0.03 + 0.05 * load / (1 + i % 7));
            // FB[b] holds band b + 1, so b from 21 to 25 lifts bands 22 to 26.
            for (int b = 0; b < 35; ++b) r.FB[size_t(b)] = float(0.02 + (b > 20 && b < 26 ? 0.6 * load : 0.05 * load));
            g->FHrmLst.push_back(r);
        }
    }
    static TByteSet Orders(int a, int b)
    {
        TByteSet s;
        for (int k = a; k <= b; ++k) s.Set(size_t(k), true);
        return s;
    }
    std::unique_ptr<TMvPaintRecorder> Paint() { return mv::test::PaintGraph(*g); }
    std::unique_ptr<QWidget> host;
    TMviGraphHrmUIHeat* g = nullptr;
};

TEST_F(GraphMoniHrmHeat, ZoomAndClicksOnMapsAndBar)
{
    FillWeek();
    g->CalcMaxValue(Orders(1, 40), Orders(1, 39), Orders(1, 35));
    Paint();
    const QRect H = g->FRRHrm, B = g->FRRFB, L = g->FRRLeg;
    ASSERT_GT(H.height(), 40);

    g->MouseUpRect(nullptr, TRect{100, 100, 120, 300});  // 20 pixels: no zoom
    EXPECT_FALSE(g->FZoomDT.ChkValid());
    // One pixel wider than the refused drag: 21 is the smallest width that zooms.
    g->MouseUpRect(nullptr, TRect{300, 100, 321, 300});
    EXPECT_TRUE(g->FZoomDT.ChkValid());
    Paint();  // the axis now spans the zoom
    EXPECT_EQ(g->FTmNorm.SclMin(), g->FZoomDT.TS1);
    g->MouseReset(nullptr, TPoint{});
    EXPECT_FALSE(g->FZoomDT.ChkValid());
    Paint();

    std::vector<std::string> infos;
    int notes = 0;
    // Hooked up only now, so zoom and reset can't add to the messages and notes checked below.
    g->FOnInfoEvent = [&](TSender, const std::string& s) { infos.push_back(s); };
    g->OnNotifyEvt = [&](TSender) { ++notes; };
    struct Click {
        QPoint at;
        int order;
    };
    // Orders rise from bottom to top, and the map starts at order 2 although order 1 is among the
    // chosen ones.
    for (const Click c : {Click{{H.center().x(), H.bottom()}, 2}, Click{{H.center().x(), H.top()}, 40}}) {
        g->MouseUpPnt(nullptr, TPoint{c.at.x(), c.at.y()});
        EXPECT_EQ(g->FSelHrm, c.order);
        EXPECT_EQ(g->FHarmHeatTyp, shHarmonics);
        EXPECT_EQ(g->GetSelIdx(), c.order);
    }
    EXPECT_EQ(infos.back(), "H40 [" + g->FDS.GetHrmFrqAsStr(40, false) + "]");
    EXPECT_EQ(notes, 2);
    g->MouseUpPnt(nullptr, TPoint{B.center().x(), B.top()});
    EXPECT_EQ(g->FSelFB, 35);
    EXPECT_EQ(g->FHarmHeatTyp, shFrqBand);
    // GetSelIdx follows the map clicked last: the band, no longer order 40.
    EXPECT_EQ(g->GetSelIdx(), 35);

    g->SetInterHarm(true);
    // Interharmonics start at order 1, so the rows change and the map is painted anew before its
    // bottom row is clicked.
    Paint();
    g->MouseUpPnt(nullptr, TPoint{g->FRRHrm.center().x(), g->FRRHrm.bottom()});
    EXPECT_EQ(g->FSelHrm, 1);
    EXPECT_EQ(g->FHarmHeatTyp, shInterHarm);
    EXPECT_EQ(infos.back().substr(0, 4), "IH1 ");

    // The ends of the bar give 0.1 and 0.9 instead of 0 and 1, which keeps the split off both ends
    // of the scale.
    g->MouseUpPnt(nullptr, TPoint{L.left(), L.center().y()});
    EXPECT_FLOAT_EQ(g->FSchemePerc, 0.1F);
    g->MouseUpPnt(nullptr, TPoint{L.right(), L.center().y()});
    EXPECT_FLOAT_EQ(g->FSchemePerc, 0.9F);
    EXPECT_FLOAT_EQ(g->FSchemeLimit, g->FScaleMax * 0.9F);
}

TEST_F(GraphMoniHrmHeat, SwitchesOfUnitAndInterharmonics)
{
    FillWeek(1);
    g->CalcMaxValue(Orders(1, 40), {}, Orders(1, 35));
    float want = 0;  // the largest harmonic in volts or band
    for (const THrmHeatRec& r : g->FHrmLst) {
        // Starts at 2, as the fundamental must not set the scale. Percentages become volts through
        // the fundamental of the same record: 5 % of 230 V is 11.5 V. Bands are taken as they are.
        for (int h = 2; h <= 40; ++h) want = std::max(want, r.Hrm[size_t(h)] * r.Hrm[1] / 100);
        for (float b : r.FB) want = std::max(want, b);
    }
    EXPECT_FLOAT_EQ(g->FScaleMax, want);
    EXPECT_FLOAT_EQ(g->FSchemeLimit, want * 0.2F);
    g->SetInterHarm(true);  // no interharmonics chosen
    EXPECT_FALSE(g->FInterHarm);
    EXPECT_EQ(g->FHrm1, 2);
    g->SetNormalize(true);
    EXPECT_TRUE(g->FNormLimit);
    EXPECT_EQ(g->FUnt, "%");
    g->SetDispTyp(vcCurr);
    EXPECT_FALSE(g->FNormLimit);
    EXPECT_EQ(g->FUnt, "A");
    g->SetNormalize(true);  // currents have no limits here
    EXPECT_FALSE(g->FNormLimit);

    g->SetDispTyp(vcVolt);
    g->CalcMaxValue(Orders(1, 40), Orders(0, 10), {});
    g->SetInterHarm(true);
    EXPECT_TRUE(g->FInterHarm);
    EXPECT_EQ(g->FHrm1, 1);
    EXPECT_FALSE(g->CanNormalize());

    // The result is the first record at or after the time, so one unit later gives the next one.
    // Past the last record it is the list size, which is no valid index.
    EXPECT_EQ(g->IndexByTime(g->FHrmLst[10].TS), 10);
    EXPECT_EQ(g->IndexByTime(g->FHrmLst[10].TS + 1), 11);
    EXPECT_EQ(g->IndexByTime(0), 0);
    EXPECT_EQ(g->IndexByTime(g->FHrmLst.back().TS + 1), int(g->FHrmLst.size()));
}

TEST_F(GraphMoniHrmHeat, ZeroFundamentalDrawnInPercentOfTheLimits)
{
    const int64_t t0 = GraphDateTimeToTS(EncodeDate(2026, 3, 2));
    for (int j = 0; j < 3; ++j) {
        THrmHeatRec r;
        r.TS = t0 + int64_t(j) * 600 * CHrmHeatTestSec;
        // Without a fundamental a percentage can't be turned into volts, so these cells take their
        // colour from the share of the limit although normalizing is off.
        r.Hrm[1] = 0;
        r.Hrm[5] = 3;  // half its limit of 6 %
        g->FHrmLst.push_back(r);
    }
    TByteSet hs;
    hs.Set(1, true);
    hs.Set(5, true);
    g->CalcMaxValue(hs, {}, {});
    // On a scale to 40 the raw value 3 has another colour than 50 of 100. The last check confirms
    // this, since equal colours would make the cell count meaningless.
    g->SetMaxVal(40);
    ASSERT_FALSE(g->FNormLimit);
    const auto rec = Paint();
    const QColor want = ToQColor(g->HeatColor(50, 100));
    int cells = 0;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prRect))
        if (g->FRRHrm.contains(r.Box.center().toPoint()) && r.Brush == want) ++cells;
    EXPECT_EQ(cells, 2);  // the first record only opens the first column
    EXPECT_NE(want, ToQColor(g->HeatColor(3, 40)));
}

TEST_F(GraphMoniHrmHeat, CopiedTableWithAndWithoutRecords)
{
    TByteSet hs;
    hs.Set(1, true);
    hs.Set(3, true);
    TByteSet fb;
    fb.Set(2, true);
    g->CalcMaxValue(hs, {}, fb);
    const std::vector<std::string> empty = g->DataToClipLines();
    ASSERT_EQ(empty.size(), 2u);  // no mean of nothing
    EXPECT_EQ(empty[0], "Oberschwingungen");
    EXPECT_EQ(empty[1], "Bezeichnung\tMittel [V]\tMaximum [V]");
    const auto rec0 = Paint();  // empty maps, scales and bar
    EXPECT_NE(rec0->FindText("UHx [V]"), nullptr);

    for (float v : {1.0F, 3.0F}) {
        THrmHeatRec r;
        r.Hrm[1] = 230;
        r.Hrm[3] = v;
        r.FB[1] = v / 10;
        g->FHrmLst.push_back(r);
    }
    const std::vector<std::string> sl = g->DataToClipLines();
    // Title, heading, order 3 and band 2; the chosen order 1 gets no line. For order 3 the mean of
    // 1 and 3 is 2 and the maximum 3.
    ASSERT_EQ(sl.size(), 4u);
    EXPECT_EQ(sl[2], g->FDS.GetHrmFrqAsStr(3, false) + "\t2\t3");
    EXPECT_EQ(sl[3].substr(0, sl[3].find('\t')), TDevSetup::GetFBFrqAsStr(2));
}

TEST_F(GraphMoniHrmHeat, PictureOfAWeekWithCellLegend)
{
    FillWeek();
    g->FSubTitle = "Station Nord - Abgang 4";
    g->CalcMaxValue(Orders(1, 40), Orders(1, 39), Orders(1, 35));
    g->SetLegend(true);
    host->show();
    g->BildToMonitor();
    // Orders 2 to 40 fill 39 rows, so 4/39 of the height above the bottom is four rows up: 2 + 4 =
    // 6. The click needs the map rectangle, so the picture is drawn first.
    g->MouseUpPnt(nullptr, TPoint{g->FRRHrm.center().x(), g->FRRHrm.bottom() - g->FRRHrm.height() * 4 / 39});
    EXPECT_EQ(g->FSelHrm, 6);
    ASSERT_EQ(g->LegendLst().size(), 1u);
    EXPECT_EQ(g->LegendTitle().substr(0, 6), "HARM: ");
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_hrm_heat_week"));
    g->SetNormalize(true);
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_hrm_heat_week_percent"));
}

} // namespace
