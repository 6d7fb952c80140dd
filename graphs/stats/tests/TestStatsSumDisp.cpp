// The sum display: quantity, limits and colour texts, the history kept by the PC clock, the daily
// load file (names, lines, the midnight split, a missing folder and write errors) and the chart.
#include <gtest/gtest.h>

#include "MvDateTime.h"
#include "MvTestSupport.h"
#include "MviGraphSumDisp.h"
#include "StatsTestStyle.h"

#include <filesystem>

using namespace mv;
using namespace mv::stats_test;

namespace {

class StatsSumDisp : public ::testing::Test {
protected:
    int FStyle = (PlainStatsStyle(), 0);
    TStatsHost<TMviGraphSumDisp> H{QSize(900, 420)};
    TMviGraphSumDisp& G = *H.Graph;
    TDateTime FNow = EncodeDateTime(2024, 3, 15, 10, 0, 0, 0);
    std::vector<std::string> FInfo;

    void SetUp() override
    {
        G.PcNow = [this] { return FNow; };
        G.OnInfoEvent = [this](TSender, const std::string& s) { FInfo.push_back(s); };
    }
    static int64_t TSOf(TDateTime dt) { return GraphDateTimeToTS(dt); }
    // A row stamped with the PC clock moved on by that many seconds.
    float Row(double secs, std::vector<float> vals)
    {
        FNow += secs / SecsPerDay;
        return G.AddValues(TSOf(FNow), vals);
    }
};

}  // namespace

TEST_F(StatsSumDisp, QuantityLimitsAndColourTexts)
{
    G.SetQuantity("P;W;Kilo");
    EXPECT_EQ(G.SumSymb(), "P");
    EXPECT_EQ(G.SumUnit(), "W");
    EXPECT_EQ(G.GetBaseUnit(), "Kilo");
    G.SetLimits("0;400;500;600;1000");
    EXPECT_FLOAT_EQ(G.Min(), 0);
    EXPECT_FLOAT_EQ(G.AdmMin(), 400000);
    EXPECT_FLOAT_EQ(G.Nomi(), 500000);
    EXPECT_FLOAT_EQ(G.AdmMax(), 600000);
    EXPECT_FLOAT_EQ(G.Max(), 1000000);
    EXPECT_EQ(G.GetLimits(), "0;400;500;600;1000");
    // missing and unreadable fields take their defaults, the fields behind them are still read
    G.SetQuantity("U;%;Kilo");
    EXPECT_EQ(G.GetBaseUnit(), "_");
    G.SetLimits("1;x;;70");
    EXPECT_EQ(G.GetLimits(), "1;40;55;70;100");

    EXPECT_EQ(G.GetColStr(), "14020607;10025880;15128749;8519755");
    G.SetColStr("255;;x;65280");
    EXPECT_EQ(G.GetColStr(), "255;10025880;15128749;65280");
    EXPECT_EQ(G.ColAdmis(), TColor(255));

    // the upper scale value, not the lower one again
    G.SetLimits("10;40;55;60;90");
    Row(0, {5, 6});
    PaintStats(G);
    EXPECT_LE(G.GetMinVal(), 10);
    EXPECT_GE(G.GetMaxVal(), 90);
    EXPECT_LT(G.GetMaxVal(), 200);
}

TEST_F(StatsSumDisp, DailyFileLinesAndTheMidnightSplit)
{
    mv::test::TempDir dir;
    G.SetCSVDir(dir.dir.string());
    EXPECT_TRUE(G.CSVRec().Active);
    EXPECT_EQ(G.CSVDir(), dir.s());
    FNow = EncodeDateTime(2024, 3, 15, 23, 59, 58, 0);
    EXPECT_FLOAT_EQ(Row(0, {1.5f, 2.25f, -1}), 2.75f);
    Row(1, {3, 4, 5});
    EXPECT_EQ(mv::test::Slurp(dir / "20240315_Load.CSV"),
              "2024-03-15 23:59:58;1.5;2.25;-1\r\n2024-03-15 23:59:59;3;4;5\r\n");
    // the day follows the PC clock, not the rows' stamps
    FNow += 2.0 / SecsPerDay;
    G.AddValues(TSOf(EncodeDateTime(2024, 3, 15, 23, 59, 59, 500)), {7, 8, 9});
    EXPECT_EQ(mv::test::Slurp(dir / "20240316_Load.CSV"), "2024-03-15 23:59:59;7;8;9\r\n");
    EXPECT_EQ(G.CSVRec().FilNam, dir / "20240316_Load.CSV");
    EXPECT_EQ(G.Rows().Count(), 3);
    EXPECT_TRUE(FInfo.empty());
    // the user's decimal separator
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = ',';
    SetUserFormatSettings(fs);
    Row(1, {0.5f});
    SetUserFormatSettings(TFormatSettings::Invariant());
    EXPECT_NE(mv::test::Slurp(dir / "20240316_Load.CSV").find(";0,5\r\n"), std::string::npos);
}

TEST_F(StatsSumDisp, MissingFolderAndWriteErrorsAreReported)
{
    mv::test::TempDir dir;
    G.SetCSVDir(dir.dir.string());
    G.SetCSVDir((dir / "nowhere"));
    EXPECT_FALSE(G.CSVRec().Active);
    EXPECT_EQ(G.CSVDir(), dir.s());  // the old folder stays
    ASSERT_EQ(FInfo.size(), 1u);
    EXPECT_NE(FInfo[0].find("nowhere"), std::string::npos);
    G.SetCSVDir("");
    EXPECT_FALSE(G.CSVRec().Active);
    EXPECT_EQ(FInfo.size(), 1u);

    // a folder in the file's place: every write fails, reported once, rows stay
    G.SetCSVDir(dir.dir.string());
    std::filesystem::create_directory(dir / "20240315_Load.CSV");
    Row(0, {1});
    Row(3, {2});
    EXPECT_EQ(G.Rows().Count(), 2);
    ASSERT_EQ(FInfo.size(), 2u);
    EXPECT_NE(FInfo[1].find("20240315_Load.CSV"), std::string::npos);
    EXPECT_FALSE(G.WriteCSVItem("x"));
    std::filesystem::remove(dir / "20240315_Load.CSV");
    EXPECT_TRUE(G.WriteCSVItem("x"));
    EXPECT_EQ(mv::test::Slurp(dir / "20240315_Load.CSV"), "x\r\n");
}

TEST_F(StatsSumDisp, HistoryKeepsTheLastMinutesOfThePcClock)
{
    G.SetHistory(30);
    G.AddValues(TSOf(EncodeDateTime(2024, 3, 15, 9, 29, 0, 0)), {1});
    G.AddValues(TSOf(EncodeDateTime(2024, 3, 15, 9, 30, 0, 0)), {2});
    G.AddValues(TSOf(FNow), {3});
    ASSERT_EQ(G.Rows().Count(), 2);  // the 31-minute-old row went, the 30-minute-old one stays
    EXPECT_FLOAT_EQ(G.Rows().GetSumItm(0).Sum, 3);
    EXPECT_FLOAT_EQ(G.Rows().GetSumItm(1).Sum, 2);
    EXPECT_EQ(G.ClipText(), "2024-03-15 10:00:00\t3\r\n2024-03-15 09:30:00\t2\r\n");
}

TEST_F(StatsSumDisp, QuarterHourSectionsAndAverages)
{
    G.SetQuantity("P;W;_");
    G.SetLimits("0;40;55;60;100");
    G.SetDesign("L1;L2");
    FNow = EncodeDateTime(2024, 3, 15, 9, 44, 0, 0);
    Row(0, {10, 20});  // quarter 09:30, two rows: no average
    Row(30, {10, 25});
    Row(30, {20, 30});  // quarter 09:45, three rows: average 50
    Row(60, {20, 30});
    Row(60, {20, 30});
    const auto rec = PaintStats(G);
    EXPECT_EQ(G.SumValAsStr(), "Summe=50.00 W [5]");
    ASSERT_NE(rec->FindText("L1=20"), nullptr) << rec->Dump().toStdString();
    int bars0 = 0, bars1 = 0;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prRect)) {
        if (SameRgb(r.Brush, G.ColSect(0))) ++bars0;
        if (SameRgb(r.Brush, G.ColSect(1))) ++bars1;
    }
    EXPECT_EQ(bars0, 3);
    EXPECT_EQ(bars1, 2);
    // one average line, green: 50 lies in the band, at its pixel row
    int avgLines = 0;
    const int y = G.YYNorm().YNorm(50);
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prLine))
        if (r.PenWidth >= 2 && r.Points.size() == 2 && r.Points[0].y() == y) {
            ++avgLines;
            EXPECT_TRUE(SameRgb(r.Pen, FGlobal.GetColorRedGreen(true)));
        }
    EXPECT_EQ(avgLines, 1);
    H.Win->show();
    G.BildToMonitor();
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_sum_display"));
}

TEST_F(StatsSumDisp, NoRowsShowTheNoDataText)
{
    const auto rec = PaintStats(G);
    EXPECT_NE(rec->FindText("Es sind keine Daten verfügbar!"), nullptr);
}
