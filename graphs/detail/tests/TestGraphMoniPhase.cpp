// The four-phase level graph: value range, trend lines, flag marks, night shading, the copied
// table, the statistics views and pictures of each view with a week of voltages.
#include "MviGraphMoniPhase.h"

#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MoniTestStyle.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mv;

namespace {

// One second in the unit of the record time stamps, which therefore count nanoseconds.
constexpr int64_t CPhaseTestSec = 1000000000;

// Fixture with one graph of 1000 x 640 pixels per test. The graph is a child of host, which
// deletes it, so g stays a plain pointer. A test usually calls SetTime first, since it empties the
// record list and takes new thresholds, then Fill, then CalcuExtreme, and paints last.
class GraphMoniPhase : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::PlainMoniStyle();
        host = std::make_unique<QWidget>();
        host->resize(1000, 640);
        g = new TMviGraphPhase(host.get());
        g->setGeometry(0, 0, 1000, 640);
        for (TGridPhase ph : {phL1, phL2, phL3, phN})
            g->FPhaseSymUnt[TMviGraphPhase::PhI(ph)] = TSymUnit{"U" + std::string(CPhaseEnum[ph]), "V", "Spannung", {}};
    }
    // Records every Step seconds from the start; Val(j, phase index) gives the values.
    template <class F>
    void Fill(TDateTime start, int count, int step, F Val, uint32_t flagEvery = 0)
    {
        const int64_t t0 = GraphDateTimeToTS(start);
        for (int j = 0; j < count; ++j) {
            T4PhaseRec r;
            r.TS = t0 + int64_t(j) * step * CPhaseTestSec;
            for (size_t i = 0; i < 4; ++i) r.VV[i] = Val(j, i);
            // flagEvery is tested before the modulo, so the default 0 flags nothing and never
            // divides by zero. Otherwise record 0 is always flagged: a step of 3 over 11 records
            // flags 0, 3, 6 and 9.
            r.Status = flagEvery && j % flagEvery == 0 ? 1U : 0U;
            g->AddVals(r);
        }
    }
    std::unique_ptr<TMvPaintRecorder> Paint() { return mv::test::PaintGraph(*g); }
    std::unique_ptr<QWidget> host;
    TMviGraphPhase* g = nullptr;
};

TEST_F(GraphMoniPhase, ValueRangeFromThresholdsAndValues)
{
    const TDateTime d = EncodeDate(2026, 3, 2);
    // Without records and with both thresholds 0 the range is still open: the minimum already
    // stands at 0, while the maximum waits at the lowest float, so that the first value replaces
    // it.
    g->SetTime(false, d, d + 1, {phL1}, 230, 0, 0);
    EXPECT_EQ(g->FMinScl, 0.0);
    EXPECT_EQ(g->FMaxScl, double(std::numeric_limits<float>::lowest()));
    Fill(d, 2, 600, [](int j, size_t) { return j ? 231.0F : 229.0F; });
    EXPECT_EQ(g->FMinScl, 0.0);
    EXPECT_EQ(g->FMaxScl, 231.0);

    // SetTime empties the list. The new values run from 225 to 235, so the minimum comes from them
    // and the maximum from the upper threshold of 253, which lies above them.
    g->SetTime(false, d, d + 1, {phL1, phL2}, 230, 207, 253);
    EXPECT_EQ(g->LstCount(), 0);
    Fill(d, 11, 600, [](int j, size_t) { return 225.0F + j; });
    EXPECT_EQ(g->FMinScl, 225.0);  // the lower threshold stays out
    EXPECT_EQ(g->FMaxScl, 253.0);

    g->SetTime(true, d, d + 1, {phL1}, 50, 49.5F, 50.5F);
    Fill(d, 5, 600, [](int j, size_t) { return 49.9F + 0.05F * j; });
    // The values reach only from 49.9 to 50.1. Here both thresholds count, and after CalcuExtreme
    // the range ends 0.1 beyond each: 49.5 becomes 49.4 and 50.5 becomes 50.6.
    g->CalcuExtreme();
    EXPECT_NEAR(g->FMinScl, 49.4, 1e-6);
    EXPECT_NEAR(g->FMaxScl, 50.6, 1e-6);

    g->SetTime(false, d, d + 1, TGridPhaseSet{phL1, ph12, phN}, 0, 0, 0);  // only L1..N are conductors
    EXPECT_TRUE(g->FPhaseSet.Contains(phN));
    EXPECT_FALSE(g->FPhaseSet.Contains(ph12));
}

TEST_F(GraphMoniPhase, TrendPerBandAndFlagMarks)
{
    const TDateTime d = EncodeDate(2026, 3, 2);
    struct Case {
        int records;
        const char* l1;
        const char* l2;
        const char* l3;
    };
    // L1 rises, L2 stays flat, L3 falls; with ten records no regression is made
    for (const Case c : {Case{11, "steigend", "-", "fallend"}, Case{10, "-", "-", "-"}}) {
        SCOPED_TRACE(c.records);
        g->SetTime(false, d, d + 1, {phL1, phL2, phL3}, 0, 0, 0);
        Fill(d, c.records, 600,
             [](int j, size_t i) { return i == 0 ? 200.0F + 5 * j : i == 1 ? 230.0F : 260.0F - 5 * j; }, 3);
        g->CalcuExtreme();
        const auto rec = Paint();
        const auto& t = g->Trends();
        EXPECT_EQ(t[0].Dir, c.l1);
        EXPECT_EQ(t[1].Dir, c.l2);
        EXPECT_EQ(t[2].Dir, c.l3);
        // The text "-" has two causes in this test, a flat line and too few records, so the ends
        // of the L1 line are compared as well.
        if (c.records == 10) {
            EXPECT_EQ(t[0].aa1, 0);
            EXPECT_EQ(t[0].aa2, 0);
        } else {
            // L1 gains 5 a record, so over 11 records its line runs from 200 to 200 + 5 * 10 =
            // 250.
            EXPECT_NEAR(t[0].aa1, 200, 1e-6);
            EXPECT_NEAR(t[0].aa2, 250, 1e-6);
        }
        EXPECT_NE(rec->FindText(QString("Trendgerade (%1)").arg(c.l2)), nullptr);
        EXPECT_NE(rec->FindText("Elemente=" + QString::number(c.records)), nullptr);
    }
    // 20 records, every third flagged: 7 marks
    g->SetTime(false, d, d + 1, {phL1}, 230, 0, 0);
    Fill(d, 20, 600, [](int j, size_t) { return 230.0F + (j % 3); }, 3);
    g->CalcuExtreme();
    const auto rec = Paint();
    EXPECT_NE(rec->FindText("Flagging:=7"), nullptr);
    // A mark is recognised by the first list colour and a size of at most 3 x 3 pixels; a larger
    // rectangle in the same colour must not be counted.
    const QColor c0 = ToQColor(FGlobal.GetColorList(0));
    int marks = 0;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prRect))
        if (r.Brush == c0 && r.Box.width() <= 3 && r.Box.height() <= 3) ++marks;
    EXPECT_EQ(marks, 7);
}

// Both ends belong to the shaded range: 2 and 92 days give shading, 1 and 93 do not.
TEST_F(GraphMoniPhase, NightShadingOnlyBetweenTwoAnd92Days)
{
    const QColor night = ToQColor(FGlobal.GetColorNightMode(false));
    const TDateTime d = EncodeDate(2026, 3, 2);  // a Monday
    struct Case {
        double days;
        bool shaded;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{7, true}, Case{92, true}, Case{93, false}}) {
        SCOPED_TRACE(c.days);
        g->SetTime(false, d, d + c.days, {phL1}, 230, 0, 0);
        const int step = 3600;
        // One record an hour and one more for the end of the range, so one day has 25 records.
        Fill(d, int(c.days * 86400 / step) + 1, step, [](int j, size_t) { return 230.0F + (j % 5); });
        g->CalcuExtreme();
        const auto rec = Paint();
        int nights = 0;
        for (const TPaintRecord& r : rec->Of(TPaintRecord::prRect))
            if (r.Brush == night) ++nights;
        EXPECT_EQ(nights > 0, c.shaded);
    }
}

TEST_F(GraphMoniPhase, CurveKeepsEveryColumnsExtremesAndBreaksAtGaps)
{
    const TDateTime d = EncodeDate(2026, 3, 2);
    g->SetTime(false, d, d + 40, {phL1}, 230, 0, 0);
    // 5,000 records of 10 minutes, a spike at record 2,500; then a gap of a day and 100 more
    const auto val = [](int j) { return j == 2500 ? 260.0F : float(228 + (j * 37 % 11) * 0.4); };
    // The 40 days hold 5,760 ten-minute steps on at most 1,000 pixel columns. A column thus covers
    // more than five records and could lose the lone spike if it kept just one of them. The other
    // values swing between 228 and 232.
    Fill(d, 5000, 600, [&](int j, size_t) { return val(j); });
    // 5000.0 keeps the division in floating point: 3,000,000 seconds are 34.72 days. Integers
    // would give 34 and shrink the gap of a day to about 0.28 days.
    const TDateTime later = d + 5000.0 * 600 / 86400 + 1;
    Fill(later, 100, 600, [](int j, size_t) { return 231.0F + j % 3; });
    g->CalcuExtreme();
    const auto rec = Paint();
    const QColor c = ToQColor(CPhaseCol[phL1]);
    std::vector<TPaintRecord> lines;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prPolyline))
        if (r.Pen == c) lines.push_back(r);
    ASSERT_EQ(lines.size(), 2u);  // broken at the gap
    const QPolygonF& pts = lines[0].Points;
    const QRectF box = pts.boundingRect();
    EXPECT_LE(pts.size(), 4 * (box.width() + 1) + 1);  // at most four points a pixel column
    float lo = 1e9F;
    for (int j = 0; j < 5000; ++j) lo = std::min(lo, val(j));
    // Screen y grows downward, so the top edge of the box belongs to the highest value and the
    // bottom edge to the lowest.
    EXPECT_EQ(box.top(), g->FYYNorm->YNorm(260));  // the spike and the lowest value are both drawn
    EXPECT_EQ(box.bottom(), g->FYYNorm->YNorm(lo));
    // One day of 40 is at most 25 of the 1,000 pixels, enough for more than 3 empty pixels between
    // the two lines.
    EXPECT_GT(lines[1].Points.boundingRect().left(), box.right() + 3);
}

TEST_F(GraphMoniPhase, CopiedTableHasEveryRecord)
{
    const TDateTime d = EncodeDate(2026, 3, 2);
    g->FStatID = "S1";
    g->FPlant = "Werk";
    g->FField = "Abgang 3";
    g->FDevice = "Gerät";
    g->FXX = "t";
    g->FYY = "U";
    g->SetTime(false, d, d + 1, {phL1, phL3}, 230, 0, 0);
    // All four conductors are recorded, but only L1 and L3 are in the set: the first row must read
    // 230 and 250, without the 240 of L2.
    Fill(d, 3, 600, [](int j, size_t i) { return 230.0F + j + 10 * float(i); });
    const std::vector<std::string> sl = g->CopyDataLines();
    // Three head lines and one line for each of the three records. ASSERT ends the test on a
    // mismatch, so the indexing below stays in range.
    ASSERT_EQ(sl.size(), 6u);
    EXPECT_EQ(sl[0], "S1\tWerk\tAbgang 3\tGerät");
    EXPECT_EQ(sl[2], "Zeit\t" + GetGridPhaseNam(phL1) + "\t" + GetGridPhaseNam(phL3));
    EXPECT_EQ(sl[3].substr(0, 1), "'");
    EXPECT_NE(sl[3].find("\t230\t250"), std::string::npos);  // the first record is there
    EXPECT_NE(sl[5].find("\t232\t252"), std::string::npos);

    g->SetDispMode(dmQuantile);
    EXPECT_EQ(g->CopyDataLines()[1], "Quantile\t" + GetGridPhaseNam(phL1) + "\t" + GetGridPhaseNam(phL3));
}

TEST_F(GraphMoniPhase, StatisticsOfOneRecordAndNone)
{
    const TDateTime d = EncodeDate(2026, 3, 2);
    g->SetTime(false, d, d + 1, {phL1}, 230, 0, 0);
    g->CalcuExtreme();
    // Even an empty list must leave a range with some height, as an axis cannot be scaled over a
    // span of zero.
    EXPECT_LT(g->FMinScl, g->FMaxScl);
    g->SetDispMode(dmQuantile);  // no values: no steps
    EXPECT_EQ(g->FQuant[0].QuaLen, 0);
    Paint();
    Fill(d, 1, 600, [](int, size_t) { return 231.0F; });
    g->CalcuExtreme();
    g->SetDispMode(dmFrequency);
    EXPECT_EQ(g->FAvgVal[0], 231.0F);
    EXPECT_EQ(g->FStdDev[0], 0.0F);  // one value has no sample deviation
    EXPECT_EQ(g->FFrequency[0].MaxNum, 1);
    const auto rec = Paint();  // the class buttons only
    EXPECT_NE(rec->FindText("-5"), nullptr);
    EXPECT_FALSE(g->FMinusPlus[0].isEmpty());
    // A deviation of 0 leaves the frequency classes without a width; a division by it would show
    // up here as an infinite or NaN coordinate.
    for (const TPaintRecord& r : rec->Records()) {
        EXPECT_TRUE(std::isfinite(r.Box.x()) && std::isfinite(r.Box.y())) << rec->Dump().toStdString();
    }
    // There is no SetTime in between, so 231 stays and 229 and 233 join it, 229 even with the same
    // time stamp. The mean is 231 and the sample deviation sqrt((0 + 4 + 4) / 2) = 2. Setting the
    // same view again has to compute both anew.
    Fill(d, 2, 600, [](int j, size_t) { return j ? 233.0F : 229.0F; });
    g->SetDispMode(dmFrequency);
    EXPECT_NEAR(g->FAvgVal[0], 231.0F, 1e-4);
    EXPECT_NEAR(g->FStdDev[0], 2.0F, 1e-4);
}

TEST_F(GraphMoniPhase, PicturesOfAWeekOfVoltages)
{
    const TDateTime d = EncodeDate(2026, 3, 5);  // Thursday to Thursday: a weekend inside
    g->FSubTitle = "Spannung 10 min";
    g->SetTime(false, d, d + 7, {phL1, phL2, phL3}, 230, 207, 253);
    Fill(d, 7 * 144, 600,
         [](int j, size_t i) {
             const double h = (j % 144) / 6.0;
             const double day = 4 * std::sin((h - 6) / 24 * 2 * M_PI);
             // A daily swing of 4 V with its peak at noon, 0.5 V between conductors, a drift of
             // about 4 V over the week that falls for L2 and rises for the others, and a ripple of
             // up to 1.5 V.
             return float(230 + day + 0.5 * i + 0.004 * j * (i == 1 ? -1 : 1) + (j * 7 % 11) * 0.15);
         },
         97);
    g->CalcuExtreme();
    host->show();
    for (const auto& [mode, name] : {std::pair{dmCurve, "graph_phase_curve"}, std::pair{dmQuantile, "graph_phase_quantile"},
                                     std::pair{dmFrequency, "graph_phase_frequency"},
                                     std::pair{dmHeatmap, "graph_phase_heatmap"}}) {
        g->SetDispMode(mode);
        EXPECT_TRUE(mv::test::SaveScreenshot(*g, name));
    }
    EXPECT_FALSE(g->FHeatPolSet.Contains(hpBiPol));
    EXPECT_TRUE(g->FHeatPolSet.Contains(hpUniPol));
}

TEST_F(GraphMoniPhase, HeatLegendNamesTheNominalValueOnlyWhereThereIsOne)
{
    const TDateTime d = EncodeDate(2026, 3, 2);
    // Returns the painted texts that begin with "Am ", in painting order, for 12 values from val
    // to val + 1.1. SetTime drops the records of the previous call, so the calls do not mix.
    auto legend = [&](double nomin, float lo, float hi, float val) {
        g->SetTime(false, d, d + 1, {phL1}, nomin, lo, hi);
        Fill(d, 12, 600, [val](int j, size_t) { return val + 0.1F * float(j); });
        g->CalcuExtreme();
        g->SetDispMode(dmHeatmap);
        const auto rec = Paint();
        std::vector<std::string> texts;
        for (const TPaintRecord& r : rec->Records())
            if (r.Text.startsWith(QStringLiteral("Am "))) texts.push_back(r.Text.toStdString());
        return texts;
    };
    // A voltage row runs from its nominal value to its limit.
    const auto withNominal = legend(230, 207, 253, 230);
    ASSERT_EQ(withNominal.size(), 2u);
    EXPECT_TRUE(withNominal[0].starts_with("Am Nominalwert von 230")) << withNominal[0];
    EXPECT_TRUE(withNominal[1].starts_with("Am Grenzwert von ")) << withNominal[1];
    // A one-sided scale (no nominal value) runs from limit to limit: no "nominal value of 0".
    const auto oneSided = legend(0, 0, 8, 2);
    ASSERT_EQ(oneSided.size(), 2u);
    for (const std::string& t : oneSided) EXPECT_TRUE(t.starts_with("Am Grenzwert von ")) << t;
}

} // namespace
