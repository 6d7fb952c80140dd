// The EN 50160 overview: count colours, the selection by year values and clicks, the month ticks
// of the time bar, the event days, the coefficient part, the hint texts, and a year of a station
// on the screen and in a PDF.
#include <gtest/gtest.h>

#include "MvDateTime.h"
#include "MviGraphEN50160.h"
#include "StatsTestStyle.h"
#include "support/StatsYearFixture.h"

#include "MvTestSupport.h"

#include <QLabel>

#include <fmt/format.h>
#include <map>

using namespace mv;
using namespace mv::stats_test;

namespace {

// Drives the EN 50160 overview graph without a user and checks what it paints and selects. A
// fixture builds a fresh host window and graph for each test. Most tests set values or a start
// date, paint into a recorder, then search the recorded lines, rectangles and texts by colour and
// position. Clicks go straight to the mouse handlers in some tests and as real Qt events in
// another. Cell and bar positions are read from the graph itself, after a paint, so the tests hold
// no pixel positions of their own for them.
class StatsEN50160 : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so this one must stay above the host. The
    // comma expression runs the style call and then yields 0 for the int.
    int FStyle = (PlainStatsStyle(), 0);  // the application before the first window
    TStatsHost<TMviGraphEN50160> H{QSize(1000, 240)};
    // Bound to the graph inside the host, so it must be declared after H.
    TMviGraphEN50160& G = *H.Graph;

    // Red vertical lines around the time bar and the labels under it.
    static std::pair<int, std::vector<QString>> MonthTicks(const TMvPaintRecorder& rec, const QRect& bar)
    {
        int ticks = 0;
        std::vector<QString> labels;
        for (const TPaintRecord& r : rec.Records()) {
            // A tick is a red two-point line with equal x values that starts below the bar. The
            // red lines at the bar itself fail the last condition and are not counted.
            if (r.Kind == TPaintRecord::prLine && SameRgb(r.Pen, FGlobal.GetColorRed()) &&
                r.Points.size() == 2 && r.Points[0].x() == r.Points[1].x() && r.Points[0].y() > bar.bottom())
                ++ticks;
            // Any text below the bar counts as a label, kept in paint order, which the front and
            // back checks rely on.
            if (r.Kind == TPaintRecord::prText && r.Box.top() > bar.bottom()) labels.push_back(r.Text);
        }
        return {ticks, labels};
    }
};

}  // namespace

TEST_F(StatsEN50160, CountColoursLimitsAndMinimumSize)
{
    struct Case {
        int v, a;
        TColor col;
    };
    // With a limit of 5, the values -1 and 0 keep the pen colour, 1 to 5 take the first list
    // colour and 6 turns red, so the limit itself is still allowed.
    for (const Case& c : {Case{-1, 5, G.ColPen()}, Case{0, 5, G.ColPen()}, Case{1, 5, FGlobal.GetColorList(0)},
                          Case{5, 5, FGlobal.GetColorList(0)}, Case{6, 5, FGlobal.GetColorRed()}})
        EXPECT_EQ(G.CountColor(c.v, c.a), c.col) << c.v << "/" << c.a;
    EXPECT_EQ(G.ENEvent(evVD).Limit[enYear], CalcENAdmissible(evVD, 365));
    EXPECT_EQ(G.ENEvent(evFC).Limit[enDay], CalcENAdmissible(evFC, 1));
    EXPECT_EQ(G.ENEvent(evPLT).Limit[enWeek], CalcENAdmissible(evPLT, 7));
    EXPECT_EQ(TMviGraphEN50160::GrpColor(evOther), TColor(0x0000FF));
    EXPECT_EQ(G.GetMinWidth(), 150);
    EXPECT_EQ(G.GetMinHeight(), 80);
    SetOverviewIcons(G, 32);
    EXPECT_EQ(G.GetMinWidth(), 608);
    EXPECT_EQ(G.GetMinHeight(), 128);
}

TEST_F(StatsEN50160, YearValuesSelectAndClicksToggle)
{
    // The braces zero every group, so just the two set below have events and become selected.
    TEN50160GrpArr year{};
    year[evVD] = 3;
    year[evINT] = 1;
    G.SetENValue(enYear, year);
    EXPECT_TRUE(G.Selection().Contains(evVD));
    EXPECT_TRUE(G.Selection().Contains(evINT));
    EXPECT_EQ(G.Selection().Count(), 2u);
    PaintStats(G);
    EXPECT_TRUE(G.ClickCell(evFC).isEmpty());  // no event in the year: nothing to click
    // The click cell of this group is empty, so the place to click is built from the icon position
    // instead.
    const QRect fc = QRect(G.ENEvent(evFC).Posi, QSize(G.ENWid(), 10));
    G.MouseUp(Qt::LeftButton, fc.center().x(), fc.center().y());
    EXPECT_EQ(G.Selection().Count(), 2u);

    const QPoint vd = G.ClickCell(evVD).center();
    // The right button must leave the selection alone; the left click after it removes the group.
    G.MouseUp(Qt::RightButton, vd.x(), vd.y());
    EXPECT_TRUE(G.Selection().Contains(evVD));
    G.MouseUp(Qt::LeftButton, vd.x(), vd.y());
    EXPECT_FALSE(G.Selection().Contains(evVD));
    // a new year value makes the selection again, whatever the user chose
    G.SetENValue(enYear, year);
    EXPECT_TRUE(G.Selection().Contains(evVD));
    G.SetENValue(enWeek, TEN50160GrpArr{});  // other values leave the selection
    EXPECT_EQ(G.Selection().Count(), 2u);

    // a click on the time bar clears a selection, the next one selects the year's groups
    PaintStats(G);
    const QPoint bar = G.TmRect().center();
    G.MouseUp(Qt::LeftButton, bar.x(), bar.y());
    EXPECT_TRUE(G.Selection().Empty());
    // The selection is empty by now, so the same click brings back the two groups with a year
    // value.
    G.MouseUp(Qt::LeftButton, bar.x(), bar.y());
    EXPECT_EQ(G.Selection().Count(), 2u);

    // the selected year cell is framed solid, the others dotted
    G.MouseUp(Qt::LeftButton, vd.x(), vd.y());
    const auto rec = PaintStats(G);
    // Returns the pen style of the first unfilled rectangle around the cell centre. With no such
    // frame it returns NoPen, which matches neither expectation.
    const auto frameStyle = [&](TEN50160Grp g) {
        for (const TPaintRecord& r : rec->Of(TPaintRecord::prRect))
            if (!r.Brush.isValid() && r.Box.contains(G.ClickCell(g).center())) return r.PenStyle;
        return Qt::NoPen;
    };
    EXPECT_EQ(frameStyle(evVD), Qt::DotLine) << rec->Dump().toStdString();
    EXPECT_EQ(frameStyle(evINT), Qt::SolidLine);
}

TEST_F(StatsEN50160, MonthTicksOfTheYearWindow)
{
    struct Case {
        TDateTime start;
        int labels;
    };
    const TFormatSettings& fs = UserFormatSettings();
    // Both windows hold twelve month starts. From 15 March the last tick, 1 March 2025, is 14 days
    // before the end and has its label. From 10 March it is only 9 days before the end, and the
    // last label is February.
    for (const Case& c : {Case{EncodeDate(2024, 3, 15), 12}, Case{EncodeDate(2024, 3, 10), 11}}) {
        G.FStartENTime = c.start;
        const auto rec = PaintStats(G);
        const auto [ticks, labels] = MonthTicks(*rec, G.TmRect());
        EXPECT_EQ(ticks, 12) << rec->Dump().toStdString();  // 1 April 2024 .. 1 March 2025
        ASSERT_EQ(int(labels.size()), c.labels);
        EXPECT_EQ(labels.front(), QString::fromStdString(FormatDateTime("mmm/yy", EncodeDate(2024, 4, 1), fs)));
        EXPECT_EQ(labels.back(), QString::fromStdString(FormatDateTime(
                                     "mmm/yy", EncodeDate(c.labels == 12 ? 2025 : 2025, c.labels == 12 ? 3 : 2, 1), fs)));
    }
}

TEST_F(StatsEN50160, EventDaysOfTheSelectedGroupsSpanTheBar)
{
    // 29 February 2024 lies before this start, so the year has 365 days and the indexes 0 and 365
    // are its two ends.
    G.FStartENTime = EncodeDate(2024, 3, 15);
    G.FENTime[0][evVD] = 1;
    G.FENTime[365][evVD] = 2;
    G.FENTime[100][evSVC] = 1;  // not selected: no mark
    TEN50160GrpArr year{};
    year[evVD] = 3;
    G.SetENValue(enYear, year);
    const auto rec = PaintStats(G);
    std::vector<int> xs;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prLine))
        if (SameRgb(r.Pen, TMviGraphEN50160::GrpColor(evVD)) && r.Points[0].x() == r.Points[1].x() &&
            r.Points[0].y() >= G.TmRect().top())
            xs.push_back(int(r.Points[0].x()));
    ASSERT_EQ(xs.size(), 2u) << rec->Dump().toStdString();
    EXPECT_EQ(xs[0], G.TmRect().left());
    // This is one pixel beyond QRect::right(), which is left + width - 1.
    EXPECT_EQ(xs[1], G.TmRect().left() + G.TmRect().width());  // day 365 at the right edge
}

TEST_F(StatsEN50160, CoefficientCellsAndTheirTexts)
{
    // The values sit on both sides of the text colour change: 30 and 70 are still black, 29 and 71
    // are white. A value of -1 gives no text.
    G.SetReserveCoef(mvEvt, enWeek, -1);
    G.SetReserveCoef(mvEvt, enYear, 30);
    G.SetReserveCoef(mvVolt, enWeek, 70);
    G.SetReserveCoef(mvVolt, enYear, 29);
    G.SetReserveCoef(mvHrm, enWeek, 71);
    G.SetReserveCoef(mvHrm, enYear, 100);
    G.SetReserveCoef(mvHrm, enDay, 50);  // the day is not shown
    G.SetReserve(100);
    auto rec = PaintStats(G);
    // Looking up a text that was not painted yields an invalid colour, so the colour checks also
    // fail when the text is missing.
    std::map<QString, QColor> texts;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prText)) texts[r.Text] = r.Pen;
    EXPECT_EQ(texts.count("-1%"), 0u);
    EXPECT_EQ(texts.count("50%"), 0u);
    EXPECT_EQ(texts["30%"], QColor(Qt::black));
    EXPECT_EQ(texts["70%"], QColor(Qt::black));
    EXPECT_EQ(texts["29%"], QColor(Qt::white));
    EXPECT_EQ(texts["71%"], QColor(Qt::white));
    EXPECT_EQ(texts["100%"], QColor(Qt::white));
    const auto green = [](const TPaintRecord& r) { return r.Brush.isValid() && r.Brush == QColor(0, 128, 0); };
    int greenFills = 0;
    for (const TPaintRecord& r : rec->Records()) greenFills += green(r);
    EXPECT_EQ(greenFills, 2) << rec->Dump().toStdString();  // the 100 % cell and the reserve bar

    // without the coefficients the groups take the whole width
    const int barRight = G.TmRect().right();
    G.SetShowMv(false);
    rec = PaintStats(G);
    greenFills = 0;
    for (const TPaintRecord& r : rec->Records()) greenFills += green(r);
    EXPECT_EQ(greenFills, 0);
    EXPECT_EQ(rec->FindText("30%"), nullptr);
    EXPECT_GT(G.TmRect().right(), barRight + 150);
    EXPECT_GT(G.TmRect().right(), G.width() - 10);
}

TEST_F(StatsEN50160, HintTexts)
{
    G.FStartENTime = EncodeDate(2024, 3, 15);
    PaintStats(G);
    G.MouseMove(G.TmRect().center().x(), G.TmRect().center().y());  // no panel: nothing happens
    QLabel pan;
    G.SetInfoPan(&pan);
    const TENIcon& vd = G.ENEvent(evVD);
    // Just below the icon position the hint names the year limit, just above it the week limit.
    G.MouseMove(vd.Posi.x() + 2, vd.Posi.y() + 1);
    EXPECT_EQ(pan.text().toStdString(), fmt::format("Anzahl Spannungs-Einbruch [{}/Year]", vd.Limit[enYear]));
    G.MouseMove(vd.Posi.x() + 2, vd.Posi.y() - 5);
    EXPECT_EQ(pan.text().toStdString(), fmt::format("Anzahl Spannungs-Einbruch [{}/Week]", vd.Limit[enWeek]));
    G.MouseMove(G.MvReserve(mvVolt).Posi.x() + 1, 30);
    EXPECT_EQ(pan.text(), "Mv-Koeffizient: Frequenz, Spannung, THD.. [%]");
    const QPoint bar = G.TmRect().center();
    G.MouseMove(bar.x(), bar.y());
    const double days = EncodeDate(2025, 3, 15) - EncodeDate(2024, 3, 15);
    const TDateTime dt = G.FStartENTime + double(bar.x()) / G.TmRect().width() * days;
    EXPECT_EQ(pan.text().toStdString(), "Zeit-Leiste (1 Jahr):" + DateToStr(dt, UserFormatSettings()));
    // The label is local and the graph outlives it, so the pointer is taken back before the label
    // is destroyed.
    G.SetInfoPan(nullptr);
}

TEST_F(StatsEN50160, RealMouseEventsReachTheHandlers)
{
    TEN50160GrpArr year{};
    year[evVD] = 3;
    G.SetENValue(enYear, year);
    H.Win->show();
    G.BildToMonitor();
    QLabel pan;
    G.SetInfoPan(&pan);
    const QPoint vd = G.ClickCell(evVD).center();
    QTest::mouseMove(&G, vd);
    EXPECT_TRUE(pan.text().startsWith("Anzahl Spannungs-Einbruch")) << pan.text().toStdString();
    QTest::mouseClick(&G, Qt::LeftButton, {}, vd);
    EXPECT_FALSE(G.Selection().Contains(evVD));
    // The click before removed the only selected group, so this one selects again instead of
    // clearing.
    QTest::mouseClick(&G, Qt::LeftButton, {}, G.TmRect().center());
    EXPECT_TRUE(G.Selection().Contains(evVD));
    G.SetInfoPan(nullptr);
}

TEST_F(StatsEN50160, AFailedPaintLeavesTheNextOneFree)
{
    G.FStartENTime = 1e9;  // no calendar date: the month ticks cannot be built
    // The canvas paints into this recorder, so the recorder is declared first and outlives it. The
    // inner block ends the canvas before the next paint.
    TMvPaintRecorder rec(G.size());
    {
        TMvCanvas can(&rec);
        EXPECT_THROW(G.ZeichneBild(can, QRect(QPoint(0, 0), G.size()), false), std::exception);
    }
    G.FStartENTime = EncodeDate(2024, 3, 15);
    // There is no expectation here: an exception from this paint would fail the test.
    PaintStats(G);  // paints again
}

TEST_F(StatsEN50160, AYearOfAStationOnTheScreenAndInAPdf)
{
    mv::test::TempDir dir("stats_en");
    std::string err;
    const TStationYear y = WriteAndReadYear(dir.dir.string(), EncodeDate(2024, 3, 15), 7, &err);
    // Stops here when too few events were read, with the error text, since the picture and PDF
    // below would show little.
    ASSERT_GT(y.Events.size(), 150u) << err;
    SetUserFormatSettings(TFormatSettings::German());
    SetOverviewIcons(G, 24);
    FillOverview(G, y);
    EXPECT_GT(G.ENEvent(evVD).Value[enYear], 20);
    H.Win->resize(1100, 200);
    // The graph is given the window's new size directly, so that it fills the screenshot.
    G.setGeometry(0, 0, 1100, 200);
    H.Win->show();
    G.BildToMonitor();
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_en50160_year"));
    G.setWindowTitle("EN 50160 Übersicht Station 7");
    G.SetHeader(true);
    const QString text = PrintStatsPdf(G, "stats_en50160_year");
    EXPECT_TRUE(text.contains("EN 50160 Übersicht Station 7")) << text.toStdString();
    EXPECT_TRUE(text.contains("Jahr")) << text.toStdString();
}
