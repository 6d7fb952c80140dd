// The monitoring graphs: switch-on currents against their thresholds, EN 50160 violations per
// station and group against the admissible counts, and 95 % harmonics against their limits, each
// painted into the recorder for what matters and into screenshots with realistic data.
#include "MviGraph95p.h"

#include "MvGermanUser.h"
#include "MviGraphENMoni.h"
#include "MviGraphMSCDN.h"

#include "MvGlobalInfo.h"
#include "MvPQReserve.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

// Fixtures call this before they create a widget, because Qt needs an application object first.
// The fixed colours keep recorder checks and screenshots independent of the style left in the
// global settings. FGlobal is shared by the whole test program, and these style values are not put
// back afterwards.
void MonitorStyle()
{
    mv::test::TestApp();
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
    FGlobal.StylePenCol = clBlack;
    FGlobal.StyleFontCol = clBlack;
    FGlobal.StyleBtnCol = 0xE0E0E0;
    FGlobal.StyleDark = false;
}

// Paints the graph into a recorder of its own size.
template <class G>
std::unique_ptr<TMvPaintRecorder> MonitorPaint(G& g)
{
    // The recorder, the paint rectangle and the widget share one size and origin, so recorded
    // boxes can be compared directly with the graph's own rectangles and with click points.
    // Painting also fills the bar positions that the EN 50160 click test reads later.
    auto rec = std::make_unique<TMvPaintRecorder>(g.size());
    TMvCanvas can(rec.get());
    EXPECT_TRUE(g.ZeichneBild(can, QRect(QPoint(0, 0), g.size()), false));
    return rec;
}

// Keeps the painting order, which callers rely on: index 0 is the legend's symbol and the events
// follow.
std::vector<TPaintRecord> EllipsesOf(const TMvPaintRecorder& rec, TColor col)
{
    std::vector<TPaintRecord> r;
    // TColor carries red in the lowest byte, so the bytes are taken apart before comparing with a
    // QColor. For example, 0x00A5FF becomes red 0xFF, green 0xA5, blue 0.
    for (const TPaintRecord& e : rec.Of(TPaintRecord::prEllipse))
        if (e.Brush == QColor(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF)) r.push_back(e);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Switch-on currents

class GraphMSCDN : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonitorStyle();
        host = std::make_unique<QWidget>();
        host->resize(900, 500);
        // The host widget is the Qt parent and deletes the graph, so g stays a plain pointer and
        // must not be deleted or used once host is gone.
        g = new TMviGraphMSCDN(host.get());
        g->setGeometry(0, 0, 900, 500);
    }
    std::unique_ptr<QWidget> host;
    TMviGraphMSCDN* g = nullptr;
};

TEST_F(GraphMSCDN, SymbolUnitAndScaleMaximum)
{
    EXPECT_EQ((TSymUnit{"U", "V", "Spannung", {}}).SymbUnit(baKilo), "U [kV]");
    EXPECT_EQ((TSymUnit{"I", "A", "", {}}).SymbUnit(baMilli), "I [mA]");
    struct Case {
        // The largest of the currents and the trip threshold sets the scale, rounded up to its
        // leading decimal step: 0.0123 goes to 0.02, but with a threshold of 0.025 to 0.03, and
        // 0.123 goes to 0.2.
        std::vector<double> currents;
        double trip, scale;
    } cases[] = {
        {{0.0123, 0.004}, 0, 0.02},  // a multiple of the decimal power below the value's own
        {{0.0123}, 0.025, 0.03},
        {{0.123}, 0.025, 0.2},
        {{}, 0, 1.0},   // nothing to scale: 1 A
        {{-0.5}, 0, 1.0},
    };
    for (const Case& c : cases) {
        // Without this the events of the previous case would still take part in the maximum.
        g->FMSCDNLst.FreeItems();
        // L2 and L3 are fractions of L1, so a positive L1 decides the scale. For -0.5 all three
        // phases are negative, and the scale falls back to 1 A just as for an empty list.
        for (double i : c.currents) g->FMSCDNLst.AddKey(46000, i, i / 2, i / 3);
        g->FTrgThresh = c.trip;
        EXPECT_NEAR(g->ScaleMax(), c.scale, 1e-6) << c.trip;
    }
}

TEST_F(GraphMSCDN, EventsThresholdsAndTheirPositions)
{
    g->FMSCDNLst.AddKey(EncodeDateTime(2026, 12, 1, 7, 0, 0, 0), 0.012, -0.001, 0.009);
    g->FTrgThresh = 0.025;   // above every current: raises the scale to 30 mA, its line is drawn
    g->FWarnThresh = 0.040;  // above the scale: not drawn
    auto rec = MonitorPaint(*g);
    const auto l1 = EllipsesOf(*rec, CPhaseCol[phL1]);
    // This must stop the test on a mismatch, because l1[1] is read next.
    ASSERT_EQ(l1.size(), 2u);  // the legend's and the event's
    const TPaintRecord& ev = l1[1];
    EXPECT_NEAR(ev.Box.center().x(), g->FXScl.left() + g->FXScl.width() / 2.0, 1.5);  // one event: in the middle
    const int H = g->FMain.height();
    EXPECT_NEAR(g->ScaleMax(), 0.03, 1e-6);
    // The y axis grows downwards, so the height is subtracted from the bottom of the plot: 0.012 A
    // on a 0.03 A scale lies 40 % of H above the zero line. The tolerance of 1.5 pixels absorbs
    // rounding.
    EXPECT_NEAR(ev.Box.center().y(), g->FMain.top() + H - std::round(0.012 / 0.03 * H), 1.5);
    const auto l2 = EllipsesOf(*rec, CPhaseCol[phL2]);
    EXPECT_NEAR(l2[1].Box.center().y(), g->FMain.top() + H, 1.5);  // a negative current on the zero line
    EXPECT_NE(rec->FindText("Auslöseschwelle: 25 mA"), nullptr) << rec->Dump().toStdString();
    EXPECT_EQ(rec->FindText("Warnschwelle"), nullptr);
    const auto texts = rec->Of(TPaintRecord::prText);
    // The axis is labelled in mA, so the 0.03 A maximum reads "30". The whole text is compared,
    // since "30" or "20" could also occur inside a longer one.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const TPaintRecord& t) { return t.Text == "30"; }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const TPaintRecord& t) { return t.Text == "20"; }));
    EXPECT_NE(rec->FindText("Einschalt-Zeitpunkt"), nullptr);
    // no event, no threshold: the frame and a 1 A scale, nothing undefined
    g->FMSCDNLst.FreeItems();
    g->FTrgThresh = g->FWarnThresh = 0;
    auto empty = MonitorPaint(*g);
    // The 1 A fallback scale, labelled in mA.
    EXPECT_NE(empty->FindText("1000"), nullptr);
    // The one ellipse left is the legend's symbol.
    EXPECT_EQ(EllipsesOf(*empty, CPhaseCol[phL1]).size(), 1u);
}

TEST_F(GraphMSCDN, Screenshot)
{
    g->FDTMin = EncodeDateTime(2026, 11, 2, 6, 0, 0, 0);
    g->FDTMax = EncodeDateTime(2026, 12, 13, 18, 0, 0, 0);
    for (int j = 0; j < 24; ++j) {
        // The base swings between 5 and 17 mA. L2 is raised enough to pass the 20 mA warning
        // threshold at times, for instance about 21 mA at j = 2, while every current stays below
        // the 30 mA trip threshold.
        const double base = 0.011 + 0.006 * std::sin(j * 0.7);
        // The events are 1.7 days apart, so the last one lies 39.1 days after FDTMin and still
        // inside the range of 41.5 days.
        g->FMSCDNLst.AddKey(g->FDTMin + j * 1.7, base, base * 1.15 + (j % 5) * 0.0008, base * 0.9);
    }
    g->FTrgThresh = 0.030;
    g->FWarnThresh = 0.020;
    // Showing the host also shows the graph created in it. The pending events must then be
    // processed so that layout and painting are done before the picture is taken.
    host->show();
    QApplication::processEvents();
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_mscdn"));
}

// ---------------------------------------------------------------------------------------------
// EN 50160 monitoring

class GraphENMoni : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonitorStyle();
        // The admissible counts are global, so they are saved before the change and restored in
        // TearDown. Otherwise later tests would calculate with 730 voltage dips a year.
        keep = FGlobal.ENAdmissible;
        FGlobal.ENAdmissible[evVD] = 730;  // 2 in one day
        host = std::make_unique<QWidget>();
        host->resize(1000, 480);
        g = new TMviGraphENMoni(host.get());
        g->setGeometry(0, 0, 1000, 480);
    }
    void TearDown() override { FGlobal.ENAdmissible = keep; }
    decltype(FGlobal.ENAdmissible) keep{};
    std::unique_ptr<QWidget> host;
    TMviGraphENMoni* g = nullptr;
};

TEST_F(GraphENMoni, PeriodStationsAndNames)
{
    EXPECT_EQ(g->ENPeriod(), 0);
    // Even a period of 0 days yields 1. The bars are ratios to this count, so it must not become
    // 0.
    EXPECT_EQ(CalcENAdmissible(evVD, 0), 1);
    // The period is clamped to 1 to 365 days: 0 becomes 1, and 400 below becomes 365.
    g->SetENPeriode(0);
    EXPECT_EQ(g->ENPeriod(), 1);
    // The list starts at evFC, so a group's index is its enum value minus evFC. The bracket holds
    // the admissible count for the current period, here 730 / 365 = 2.
    EXPECT_EQ(g->GrpLst()[evVD - evFC].first, "Spannungs-Einbruch [2]");
    g->SetENPeriode(400);
    EXPECT_EQ(g->ENPeriod(), 365);
    ASSERT_EQ(g->GrpLst().size(), 13u);
    EXPECT_EQ(g->GrpLst()[0].second, 0x00A5FFu);

    TEN50160GrpArr counts{};
    counts[evOther] = 4;
    g->AddStatObj("st1", "Umspannwerk Nord", counts);
    g->AddStatObj("ST1", "Umspannwerk Nord-Ost", counts);  // same key, other case: updated
    // An unknown key is ignored and does not create a station, as the StatInList check below
    // confirms.
    g->IncGrpItem("unknown", evVD);
    g->IncGrpItem("st1", evVD);
    EXPECT_EQ(g->GetStatName(0), "Umspannwerk Nord-Ost");
    EXPECT_EQ(g->GetStatName(-1), "EMPTY");
    EXPECT_EQ(g->GetStatName(1), "EMPTY");
    EXPECT_EQ(g->FindStat("St1")->ENData[evVD], 1);
    EXPECT_FALSE(g->StatInList("unknown"));
    // Resetting clears the violation counts and makes every station inactive, but keeps the
    // stations in the list. The next violation makes a station active again.
    g->ResetAllStatVals();
    EXPECT_EQ(g->ActStatCount(), 0);
    EXPECT_EQ(g->FindStat("st1")->ENData[evVD], 0);
    EXPECT_EQ(g->FindStat("st1")->ENData[evOther], 4);  // the other events keep their count
    g->IncGrpItem("st1", evFC);
    EXPECT_EQ(g->ActStatCount(), 1);

    // Together with st1 this gives seven active stations, one full row of five names and a second
    // row of two.
    for (int i = 2; i <= 7; ++i) g->AddStatObj("st" + std::to_string(i), "Station " + std::to_string(i), counts);
    TMvPaintRecorder rec(QSize(1000, 400));
    TMvCanvas can(&rec);
    can.Font.Size = 9;
    // the title, two rows of stations and the half row they stand lower
    EXPECT_EQ(g->GetLegRows(can, 1000), 4);
    EXPECT_EQ(g->GetLegCols(), 5);
    // The strip as printing sizes it holds every row whole.
    const int hLeg = g->GetLegendHeight(can, g->GetLegRows(can, 1000), 400);
    const QRect strip(0, 100, 1000, hLeg);
    g->LegendeToCanvas(can, strip);
    // Drawing the legend must leave the caller's font size as it was.
    EXPECT_EQ(can.Font.Size, 9);
    const TPaintRecord* s6 = rec.FindText("Station 6");
    const TPaintRecord* s7 = rec.FindText("Station 7");
    ASSERT_NE(s6, nullptr);
    ASSERT_NE(s7, nullptr);
    // Five columns on a width of 1000 are 200 pixels each, so the seventh name starts at 200.
    EXPECT_NEAR(s6->Box.left(), 0, 3);        // sixth name: second row, first column
    EXPECT_NEAR(s7->Box.left(), 200, 3);
    EXPECT_GT(s6->Box.top(), rec.FindText("Station 5")->Box.top());
    for (const TPaintRecord& t : rec.Of(TPaintRecord::prText))
        EXPECT_LE(t.Box.bottom(), strip.top() + strip.height()) << t.Text.toStdString() << " below the strip";
    // Four stations: the title and one row of names.
    g->ResetAllStatVals();
    // Only active stations count for the legend. One title row, one row of names and the half row
    // make 2.5, rounded up to 3.
    for (int i = 1; i <= 4; ++i) g->IncGrpItem("st" + std::to_string(i), evFC);
    EXPECT_EQ(g->GetLegRows(can, 1000), 3);
}

TEST_F(GraphENMoni, BarHeightsAreRatiosOfTheAdmissibleCount)
{
    g->SetENPeriode(1);
    TEN50160GrpArr a{}, b{};
    a[evVD] = 3;   // 1.5
    b[evVD] = 10;  // 5, drawn as 1.95
    b[evFC] = 0;
    g->AddStatObj("a", "Station A", a);
    g->AddStatObj("b", "Station B", b);
    auto rec = MonitorPaint(*g);
    const int H = g->FOutRect.height();
    // The rectangles are filled by painting, so they are only read after MonitorPaint.
    const QRect& pa = g->FindStat("a")->Posi[evVD];
    const QRect& pb = g->FindStat("b")->Posi[evVD];
    // The full plot height stands for a ratio of 2, so 100 % lies at H / 2 and a ratio of 1.5
    // fills three quarters. The rectangle is one pixel higher than the calculated length.
    EXPECT_EQ(pa.height() - 1, std::lround(1.5 * H / 2));
    // Larger ratios are capped at 1.95, which keeps the bar just below the upper edge.
    EXPECT_EQ(pb.height() - 1, std::lround(1.95 * H / 2));
    EXPECT_TRUE(g->FindStat("a")->Posi[evFC].isEmpty());  // no violation: no bar
    EXPECT_NE(rec->FindText("150%"), nullptr);
    EXPECT_NE(rec->FindText("Station A"), nullptr);

    std::vector<std::string> info;
    g->MouseUpPnt(g, TPoint{pa.center().x(), pa.center().y()});  // no handler: nothing
    g->FOnInfoEvent = [&](TSender, const std::string& s) { info.push_back(s); };
    g->MouseUpPnt(g, TPoint{pa.center().x(), pa.center().y()});
    g->MouseUpPnt(g, TPoint{2, 2});
    // Exactly one message: neither the click without a handler nor the click beside the bars may
    // add one.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0], "Station A: Verletzungen Spannungs-Einbruch=3 zulässig=2");
    // a bar of a station that became inactive reports nothing
    g->ResetAllStatVals();
    g->IncGrpItem("b", evFC);
    g->MouseUpPnt(g, TPoint{pa.center().x(), pa.center().y()});
    EXPECT_EQ(info.size(), 1u);
}

TEST_F(GraphENMoni, NoActiveStationDrawsFrameLinesAndLegend)
{
    g->SetLegend(true);
    g->SetENPeriode(7);
    auto rec = MonitorPaint(*g);
    EXPECT_NE(rec->FindText("100%"), nullptr);
    EXPECT_NE(rec->FindText("Legende"), nullptr);
    // The text is matched only up to the bracket because the count behind it depends on the
    // period.
    EXPECT_NE(rec->FindText("Langzeit-Flicker ["), nullptr);
    int red = 0;
    for (const TPaintRecord& l : rec->Of(TPaintRecord::prLine))
        if (l.Pen == QColor(0xFF, 0, 0) || l.Pen.red() > 200) ++red;
    EXPECT_GE(red, 1);
}

TEST_F(GraphENMoni, Screenshot)
{
    g->SetLegend(true);
    g->SetENPeriode(91);
    const char* names[] = {"UW Nord", "UW Süd", "Trafo 12", "Hafen", "Gewerbepark"};
    for (int s = 0; s < 5; ++s) {
        TEN50160GrpArr c{};
        // The factor runs in steps of 0.35 from 0.2 to 1.95, so the bars lie on both sides of the
        // 100 % line without exceeding the cap of 1.95. As s * 7 modulo 6 equals s, each station
        // starts one step further.
        for (TEN50160Grp grp : CENStatiAll)
            c[grp] = static_cast<int32_t>(std::lround(CalcENAdmissible(grp, 91) * (0.2 + 0.35 * ((s * 7 + grp * 3) % 6))));
        g->AddStatObj("s" + std::to_string(s), names[s], c);
    }
    host->show();
    g->BildToMonitor();  // the owner redraws after filling
    QApplication::processEvents();
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_enmoni"));
}

// ---------------------------------------------------------------------------------------------
// 95 % harmonics

class Graph95p : public ::testing::Test {
protected:
    void SetUp() override
    {
        MonitorStyle();
        host = std::make_unique<QWidget>();
        host->resize(1100, 520);
        g = new TMviGraph95p(host.get());
        g->setGeometry(0, 0, 1100, 520);
        g->setWindowTitle("95%-Oberschwingungen");
        g->FSubTitle = "UW Nord";
    }
    // A low-voltage supply: odd harmonics falling with the order, L1..L3.
    void FillVoltage()
    {
        // Choosing the display has to come first, because it discards the fundamentals and values
        // entered before.
        g->SetDefDisp(p95UHrm);
        const float fund[] = {231.2F, 229.8F, 230.5F};
        for (int p = 0; p < 3; ++p) {
            const auto ph = TGridPhase(phL1 + p);
            g->SetBaseOszi(ph, fund[p]);
            for (int h = 2; h <= 50; ++h) {
                // Example for order 5 on L1: 4.5 / 2.25 + 1.6 = 3.6 %, with a maximum of 4.86 %,
                // both under the limit of 6 %.
                const float v = (h % 2 ? 4.5F : 0.6F) / (1 + 0.25F * h) * (1 + 0.1F * p) + (h == 5 ? 1.6F : 0);
                g->SetHrmVal95p(ph, h, v);
                g->SetHrmVal100p(ph, h, v * 1.35F);
            }
            // The fundamental is 100 % of itself, so the loop above starts at order 2.
            g->SetHrmVal95p(ph, 1, 100);
            g->SetHrmVal100p(ph, 1, 100);
        }
    }
    std::unique_ptr<QWidget> host;
    TMviGraph95p* g = nullptr;
};

TEST_F(Graph95p, DisplaysOrdersLabelsAndLimits)
{
    struct Case {
        // The index means something different per display: the order itself for harmonics, index +
        // 0.5 for interharmonics, and for bands a centre of 1.9 + 0.2 * index kHz, so band 35 is
        // 8.9 kHz.
        TDefDisp95p disp;
        int first, last;
        const char* firstLabel;
        const char* lastLabel;
        float limit5, limitMax;
        const char* unit;
    } cases[] = {
        {p95UHrm, 0, 50, "H0", "H50", 6, 100, "%"},
        {p95IHrm, 0, 50, "H0", "H50", 1, 1, "A"},
        {p95UIHrm, 0, 49, "IH0.5", "IH49.5", 0.2F, 0.2F, "%"},
        {p95IIHrm, 0, 49, "IH0.5", "IH49.5", 0.2F, 0.2F, "A"},
        {p95UFB, 1, 35, "2.1 kHz", "8.9 kHz", 0.8F, 0.8F, "V"},
        {p95IFB, 1, 35, "2.1 kHz", "8.9 kHz", 0.8F, 0.8F, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disp);
        g->SetDefDisp(c.disp);
        EXPECT_EQ(g->HrmStartIdx(), c.first);
        EXPECT_EQ(g->HrmStopIdx(), c.last);
        EXPECT_EQ(g->HrmActIdx(), 5);
        // a frequency is shown in the user's format; an order's name ("IH0.5") is a name
        const auto shown = [](const std::string& l) { return l.find("Hz") != std::string::npos ? test::Shown(l) : l; };
        EXPECT_EQ(g->HrmTxt(c.first), shown(c.firstLabel));
        EXPECT_EQ(g->HrmTxt(c.last), shown(c.lastLabel));
        EXPECT_FLOAT_EQ(g->Limit(5), c.limit5);
        EXPECT_FLOAT_EQ(g->LimitMax(), c.limitMax);
        EXPECT_EQ(g->AxisUnit(), c.unit);
    }
    g->SetDefDisp(p95UIHrm);
    EXPECT_EQ(g->LimitDesign(), test::Shown("Const=0.2%"));
    THrm lim{};
    lim.fill(3);
    g->SetHrmLimit("EIGEN", lim);  // ignored for interharmonics
    EXPECT_FLOAT_EQ(g->Limit(5), 0.2F);
    std::array<float, 35> fb{};
    fb.fill(0.5F);
    // The array counts from 0 and the bands from 1, so element 10 is the limit of band 11.
    fb[10] = 0.9F;
    g->SetFBLimit(fb);  // only for voltage bands
    EXPECT_FLOAT_EQ(g->Limit(5), 0.2F);
    g->SetDefDisp(p95UFB);
    g->SetHrmLimit("EIGEN", lim);
    EXPECT_EQ(g->LimitDesign(), test::Shown("Const=0.8%"));
    g->SetFBLimit(fb);
    EXPECT_FLOAT_EQ(g->Limit(11), 0.9F);
    EXPECT_FLOAT_EQ(g->LimitMax(), 0.9F);
    g->SetDefDisp(p95IHrm);
    // The limit for the fundamental current is dropped: Limit(1) is 0 and the maximum stays 3
    // instead of 50.
    lim[1] = 50;
    g->SetHrmLimit("EIGEN", lim);
    EXPECT_EQ(g->LimitDesign(), "EIGEN");
    EXPECT_FLOAT_EQ(g->Limit(1), 0);
    EXPECT_FLOAT_EQ(g->LimitMax(), 3);
}

TEST_F(Graph95p, AxisMaximumAndConversions)
{
    // In percent the axis reaches at least 10. Above that it is rounded up in tenths of the
    // decimal power: 12.3 to 13 and 123 to 130.
    struct Case {
        float h7max;
        float scale;
    } cases[] = {{4.0F, 10}, {12.3F, 13}, {123, 130}};
    for (const Case& c : cases) {
        g->SetDefDisp(p95UHrm);
        g->SetBaseOszi(phL1, 230);
        g->SetHrmVal100p(phL1, 7, c.h7max);
        g->SetHarmVolt(hvPercBaseOszi);
        EXPECT_FLOAT_EQ(g->MaxScale(), c.scale) << c.h7max;
    }
    // volts: percent of each phase's own fundamental; orders 0 and 1 stay as given
    g->SetDefDisp(p95UHrm);
    g->SetBaseOszi(phL1, 230);
    g->SetBaseOszi(phL3, 240);
    g->SetHrmVal95p(phL1, 5, 3);
    g->SetHrmVal100p(phL1, 5, 4);
    g->SetHrmVal100p(phL3, 5, 5);
    g->SetHrmVal100p(phL3, 1, 100);
    g->SetHarmVolt(hvVolt);
    // L2 has no fundamental and is left out of the mean: (230 + 240) / 2 = 235, not a third of the
    // sum.
    EXPECT_FLOAT_EQ(g->BaseOsziAvg(), 235);
    // 3 % of 230 V is 6.9 V, and on L3 below 5 % of 240 V is 12 V.
    EXPECT_NEAR(g->VV95p(phL1, 5), 6.9, 1e-4);
    EXPECT_NEAR(g->VVMax(phL3, 5), 12, 1e-4);
    EXPECT_FLOAT_EQ(g->VVMax(phL3, 1), 100);
    EXPECT_FLOAT_EQ(g->MaxScale(), 240);  // the template's 100 % of the mean fundamental, rounded up
    // no fundamental at all: no volts to scale, the axis keeps a range of 1
    g->SetDefDisp(p95UHrm);
    g->SetHarmVolt(hvVolt);
    EXPECT_FLOAT_EQ(g->BaseOsziAvg(), 0);
    EXPECT_FLOAT_EQ(g->MaxScale(), 1);
    // currents in percent of the nominal current
    g->SetDefDisp(p95IHrm);
    g->FDS.Basic.FINom = 0;
    g->SetBaseOszi(phL2, 0);
    g->SetHrmVal100p(phL2, 3, 2);
    g->SetHarmCurr(hcPercNomi);
    EXPECT_FLOAT_EQ(g->VVMax(phL2, 3), 2);  // no nominal current: as given
    g->SetHarmCurr(hcAmpere);
    EXPECT_FLOAT_EQ(g->MaxScale(), 2);
    // normalisation only for voltage harmonics and bands
    g->SetNormalization(true);
    EXPECT_FALSE(g->Normalize());
    g->SetDefDisp(p95UFB);
    g->SetNormalization(true);
    EXPECT_TRUE(g->Normalize());
}

TEST_F(Graph95p, ClickClipboardTextAndLegend)
{
    // The nominal frequency gives the "250 Hz" in the detail text, 5 * 50.
    g->FDS.Basic.FFNom = 50;
    g->SetDefDisp(p95IHrm);
    // Only L1 and L3 get data, so the clipboard has no columns for L2.
    g->SetBaseOszi(phL1, 100);
    g->SetBaseOszi(phL3, 90);
    for (int h = 0; h <= 50; ++h) {
        g->SetHrmVal95p(phL1, h, 0.25F * h);
        g->SetHrmVal100p(phL1, h, 0.5F * h);
        g->SetHrmVal95p(phL3, h, 1);
        g->SetHrmVal100p(phL3, h, 2);
    }
    g->SetLegend(true);
    g->SetHarmCurr(hcAmpere);
    const std::string clip = g->DataToClipText();
    // The inner find locates the first line end and the + 2 steps over it, so the outer one finds
    // the second. What is compared is the title and the column header.
    EXPECT_EQ(clip.substr(0, clip.find("\r\n", clip.find("\r\n") + 2)),
              "95%-Oberschwingungen\r\nMeßgröße(n)\tl1-95%\tl1-MAX\tl3-95%\tl3-MAX");
    // Order 4 on L1 is 0.25 * 4 = 1 and 0.5 * 4 = 2, while L3 is constant at 1 and 2.
    EXPECT_NE(clip.find("\r\nH4\t1.00\t2.00\t1.00\t2.00\r\n"), std::string::npos);
    auto rec = MonitorPaint(*g);
    EXPECT_NE(rec->FindText("I_H5 in [A] - 250 Hz"), nullptr) << rec->Dump().toStdString();
    EXPECT_NE(rec->FindText("95%-Wert-l3=1"), nullptr);
    int notified = 0;
    g->FShowDetails = true;
    g->OnNotifyEvt = [&](TSender) { ++notified; };
    const QRect r7 = g->HrmRect(7);
    g->MouseUpPnt(g, TPoint{r7.center().x(), r7.center().y()});
    EXPECT_EQ(g->HrmActIdx(), 7);
    EXPECT_EQ(notified, 1);
    // A click outside the bars keeps the selected order and does not notify.
    g->MouseUpPnt(g, TPoint{1, 1});
    EXPECT_EQ(g->HrmActIdx(), 7);
    EXPECT_EQ(notified, 1);
}

TEST_F(Graph95p, Screenshots)
{
    g->SetLegend(true);
    FillVoltage();
    g->SetHarmVolt(hvPercBaseOszi);
    host->show();
    QApplication::processEvents();
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_95p_voltage"));
    g->SetNormalization(true);
    QApplication::processEvents();
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_95p_normalised"));
    // This discards the voltage values, so all currents and fundamentals are entered anew.
    g->SetDefDisp(p95IFB);
    for (int p = 0; p < 3; ++p)
        for (int b = 1; b <= 35; ++b) {
            g->SetHrmVal95p(TGridPhase(phL1 + p), b, 0.15F + 0.5F / b + 0.02F * p);
            // The maximum in band 1 starts at 1.2 A and exceeds the constant limit of 0.8 A, while
            // the 95 % values stay below it with at most 0.69 A.
            g->SetHrmVal100p(TGridPhase(phL1 + p), b, 0.3F + 0.9F / b + 0.03F * p);
        }
    g->SetBaseOszi(phL1, 120);
    g->SetBaseOszi(phL2, 118);
    g->SetBaseOszi(phL3, 125);
    g->SetHarmCurr(hcAmpere);
    QApplication::processEvents();
    EXPECT_TRUE(mv::test::SaveScreenshot(*g, "graph_95p_current_bands"));
}

} // namespace
