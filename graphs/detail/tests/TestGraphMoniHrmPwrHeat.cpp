// The heat map of harmonic active powers: the two-sided scale, the sums, the colours of the four
// bands and of the direction view, clicks, a fundamental without power, the copied table and a
// picture of two days of harmonic powers.
#include "MviGraphMoniHrmPwrHeat.h"

#include "MoniTestStyle.h"
#include "MvPaintRecorder.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

constexpr int64_t CPwrHeatTestSec = 1000000000;

class GraphMoniHrmPwrHeat : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::PlainMoniStyle();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        g = new TMviGraphHrmPwrHeat(host.get());
        g->setGeometry(0, 0, 1000, 700);
        g->setWindowTitle("Oberschwingungs-Wirkleistung");
    }
    // Records every 10 minutes; Pwr(j, h, phase index) gives the powers, BO(j) the fundamental's.
    template <class F, class B>
    void Fill(int count, F Pwr, B BO)
    {
        const int64_t t0 = GraphDateTimeToTS(EncodeDate(2026, 3, 3));
        for (int j = 0; j < count; ++j) {
            TActPwrHrmRec r;
            r.TS = t0 + int64_t(j) * 600 * CPwrHeatTestSec;
            r.PwrBO = BO(j);
            for (int h = 2; h <= 50; ++h)
                for (int p = 0; p < 3; ++p) r.At(h, p) = Pwr(j, h, p);
            g->FHrmLst.push_back(r);
        }
    }
    std::unique_ptr<TMvPaintRecorder> Paint() { return mv::test::PaintGraph(*g); }
    std::unique_ptr<QWidget> host;
    TMviGraphHrmPwrHeat* g = nullptr;
};

TEST_F(GraphMoniHrmPwrHeat, ScaleFromExtremesAndSums)
{
    struct Ext {
        float neg, pos, wantNeg, wantPos;
    };
    for (const Ext e : {Ext{-0.5F, 0.3F, -1, 1}, Ext{-250, 1200, -250, 1200}, Ext{250, -3, -250, 1}}) {
        g->SetExtreme(e.neg, e.pos);
        EXPECT_EQ(g->NegMax(), e.wantNeg);
        EXPECT_EQ(g->PosMax(), e.wantPos);
        EXPECT_FLOAT_EQ(g->FSchemeLimit[hpdPos], e.wantPos * 0.2F);
    }
    struct Sum {
        float lo, hi, wantNeg, wantPos;
    };
    for (const Sum s : {Sum{-37, 812, -37, 820}, Sum{-0.3F, 0.5F, -1, 1}}) {
        g->FHrmLst.clear();
        // L1 carries each sum; order 7 the lowest, order 11 the highest
        Fill(
            3, [&](int j, int h, int p) { return p ? 0.0F : h == 7 ? s.lo : h == 11 && j == 1 ? s.hi : 0.0F; },
            [](int) { return 20000.0F; });
        g->CalcPwrSum();
        EXPECT_FLOAT_EQ(g->FHrmLst[1].At(11, 3), s.hi);
        EXPECT_FLOAT_EQ(g->NegMax(), s.wantNeg);
        EXPECT_FLOAT_EQ(g->PosMax(), s.wantPos);
    }
    g->CalcPwrSum();  // again: the same sums
    EXPECT_FLOAT_EQ(g->FHrmLst[1].At(11, 3), 0.5F);
}

TEST_F(GraphMoniHrmPwrHeat, ColoursOfBandsAndDirections)
{
    g->SetExtreme(-100, 1000);  // small bands -20..200
    const TColor red = 0x0000FF, purple = 0x800080;
    struct Case {
        float v;
        bool direct;
        TSchemeColor sc;  // the scheme the colour comes from, when not fixed
        float x;
        TColor fixed;
    };
    const Case cases[] = {
        {100, false, scBlackGray, 0.5F, 0},     // small positive
        {-10, false, scBlackGray, 0.5F, 0},     // small negative
        {600, false, scLimYelWebRed, 0.5F, 0},  // halfway from 200 to 1000
        {-60, false, scGreBluPurp, 0.5F, 0},    // halfway from -20 to -100
        {5000, false, scLimYelWebRed, 1, 0},    // beyond the scale: its end
        {600, true, scLimYelWebRed, 0, red},
        {-60, true, scGreBluPurp, 0, purple},
        {100, true, scBlackGray, 0.5F, 0},      // small values keep their scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << (c.direct ? " direct" : ""));
        g->SetPwrDirect(c.direct);
        EXPECT_EQ(g->HeatColor(c.v, 20000), c.fixed ? c.fixed : HeatBiColor(c.sc, c.x, 1));
    }
    g->SetNormalize(true);
    EXPECT_FALSE(g->FNormDirect);
    g->FScaleNrm = {-2, 4};
    EXPECT_EQ(g->HeatColor(400, 20000), HeatBiColor(scLimYelWebRed, 0.5F, 1));  // 2 % of 4 %
    EXPECT_EQ(g->HeatColor(400, 0), HeatBiColor(scLimYelWebRed, 0, 1));         // no fundamental: no share
    g->SetPwrDirect(true);
    EXPECT_FALSE(g->FNormBaseOsci);

    // the direction view paints every large value in its fixed colour
    Fill(
        6, [](int j, int h, int) { return h == 3 ? (j % 2 ? 300.0F : -70.0F) : 1.0F; }, [](int) { return 20000.0F; });
    g->CalcPwrSum();
    g->SetExtreme(-100, 1000);
    const auto rec = Paint();
    int fixed = 0, other = 0;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prRect)) {
        if (!g->FRRHrm.contains(r.Box.center().toPoint()) || r.Box.width() > g->FRRHrm.width() / 2) continue;  // cells only
        if (r.Brush == ToQColor(red) || r.Brush == ToQColor(purple))
            ++fixed;
        else
            ++other;
    }
    EXPECT_EQ(fixed, 5 * 2);   // the fundamental and order 3 of the five columns
    EXPECT_EQ(other, 5 * 48);  // orders 2, 4..50: small
}

TEST_F(GraphMoniHrmPwrHeat, ClicksOnMapAndBarAndTheLegend)
{
    g->MouseUpPnt(nullptr, TPoint{500, 500});  // no records: nothing changes
    EXPECT_EQ(g->FSelHrm, 0);
    Fill(
        12, [](int j, int h, int p) { return float((h % 2 ? 30 : -8) * (1 + p) / h + j); }, [](int) { return 15000.0F; });
    g->CalcPwrSum();
    g->SetLegend(true);
    Paint();  // before a click: no order, no legend
    EXPECT_TRUE(g->LegendLst().empty());
    const QRect H = g->FRRHrm, L = g->FRRLeg;
    g->MouseUpPnt(nullptr, TPoint{H.center().x(), H.bottom()});
    EXPECT_EQ(g->GetSelIdx(), 1);
    Paint();
    ASSERT_EQ(g->LegendLst().size(), 1u);
    EXPECT_EQ(g->LegendLst()[0].first.substr(0, 16), "Grundschwingung=");
    g->MouseUpPnt(nullptr, TPoint{H.center().x(), H.top()});
    EXPECT_EQ(g->GetSelIdx(), 50);
    Paint();
    ASSERT_EQ(g->LegendLst().size(), 4u);
    EXPECT_EQ(g->LegendLst()[3].first.substr(0, 6), "Summe=");
    EXPECT_EQ(g->LegendLst()[0].first.substr(0, 3), "l1=");

    const int cx = L.left() + L.width() / 2;
    g->MouseUpPnt(nullptr, TPoint{cx, L.center().y()});
    EXPECT_FLOAT_EQ(g->FSchemePerc[hpdNeg], 0.1F);
    EXPECT_FLOAT_EQ(g->FSchemePerc[hpdPos], 0.2F);
    g->MouseUpPnt(nullptr, TPoint{L.right(), L.center().y()});
    EXPECT_FLOAT_EQ(g->FSchemePerc[hpdPos], 0.9F);
    EXPECT_FLOAT_EQ(g->FSchemeLimit[hpdPos], g->PosMax() * 0.9F);
    g->SetExtreme(-500, 2000);  // the splits stay
    EXPECT_FLOAT_EQ(g->FSchemeLimit[hpdPos], 2000 * 0.9F);
}

TEST_F(GraphMoniHrmPwrHeat, CopiedTableAndAFundamentalWithoutPower)
{
    EXPECT_TRUE(g->DataToClipLines().empty());
    Fill(
        2, [](int, int h, int) { return h == 5 ? 10.0F : 0.0F; }, [](int j) { return j ? 6000.0F : 0.0F; });
    g->CalcPwrSum();
    EXPECT_FLOAT_EQ(g->FScaleNrm[hpdPos], 1);  // 30 W of 6 kW is 0.5 %; the record without power adds nothing
    std::vector<std::string> sl = g->DataToClipLines();
    ASSERT_EQ(sl.size(), 4u);
    EXPECT_EQ(sl[0], "Oberschwingungs-Wirkleistung");
    EXPECT_EQ(sl[1].substr(0, 25), "Zeit\tGrundschwingung\tH2\tH");
    EXPECT_EQ(std::count(sl[1].begin(), sl[1].end(), '\t'), 50);
    EXPECT_NE(sl[3].find("\t6000\t0\t0\t0\t30\t"), std::string::npos);
    g->SetNormalize(true);
    sl = g->DataToClipLines();
    EXPECT_EQ(sl[0], "Oberschwingungs-Wirkleistung - Grundschwingung [%]");
    EXPECT_NE(sl[3].find("\t6000\t0\t0\t0\t0.5\t"), std::string::npos);
    EXPECT_NE(sl[2].find("\t0\t\t\t\t"), std::string::npos);  // no shares of nothing
    EXPECT_EQ(sl[2].find("nan"), std::string::npos);
    EXPECT_EQ(sl[2].find("inf"), std::string::npos);
}

TEST_F(GraphMoniHrmPwrHeat, PictureOfTwoDays)
{
    g->FSubTitle = "Station Süd - Einspeisung";
    Fill(
        2 * 144,
        [](int j, int h, int p) {
            const double hour = (j % 144) / 6.0;
            const double sun = std::max(0.0, std::sin((hour - 6) / 12 * M_PI));
            const double base = (h % 2 ? 1.0 : 0.15) * 900 / (h * h) * (1 + 0.2 * p);
            // daytime feed-in drives the 5th and 7th back to the grid
            if (h == 5 || h == 7) return float(base * (1 - 2.2 * sun));
            if (h == 3) return float(base * (0.6 + 0.4 * std::cos(hour / 24 * 2 * M_PI)));
            return float(base * (((j + h) % 9) / 9.0 - 0.3));
        },
        [](int j) { return float(60000 + 20000 * std::sin(j * 0.04)); });
    g->CalcPwrSum();
    g->FBOPwr = true;
    g->SetLegend(true);
    host->show();
    g->BildToMonitor();
    g->MouseUpPnt(nullptr, TPoint{g->FRRHrm.left() + g->FRRHrm.width() * 3 / 5,
                                  g->FRRHrm.bottom() - g->FRRHrm.height() * 9 / 100});
    EXPECT_EQ(g->FSelHrm, 5);
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_hrm_pwr_heat"));
    g->SetPwrDirect(true);
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_hrm_pwr_heat_direction"));
}

} // namespace
