// The load prediction graph: interval and lock tables, the thresholds and the defaults of a new
// graph, slot filling, the threshold states with their sounds through a recording player, the
// trend methods, the information figures in degenerate states, the scale buttons and the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "MviGraphLoadPredict.h"
#include "MviGraphSumDisp.h"
#include "StatsTestStyle.h"


using namespace mv;
using namespace mv::stats_test;

namespace {

class TRecordingPlayer : public TMvSoundPlayer {
public:
    std::vector<std::string>* Played;
    explicit TRecordingPlayer(std::vector<std::string>* p) : Played(p) {}
    void Play(const std::string& f) override { Played->push_back(f); }
};

class StatsLoadPredict : public ::testing::Test {
protected:
    int FStyle = (PlainStatsStyle(), 0);
    TStatsHost<TMviGraphLoadPredict> H{QSize(900, 480)};
    TMviGraphLoadPredict& G = *H.Graph;
    std::vector<std::string> FPlayed;
    TDateTime FStart = EncodeDateTime(2024, 3, 15, 10, 0, 0, 0);

    void SetUp() override
    {
        G.SetSoundPlayer(std::make_unique<TRecordingPlayer>(&FPlayed));
        G.FTrendSound = "trend.wav";
        G.FBezugSound = "bezug.wav";
    }
    void Value(int idx, double cur, double trend = 0) { G.NewEnergyValue(FStart, FStart, idx, false, cur, trend, 0, false, false); }
};

}  // namespace

TEST_F(StatsLoadPredict, ANewGraphHasSensibleDefaultsAndNoDemoCurves)
{
    EXPECT_EQ(G.LoadInter(), in15min);
    EXPECT_EQ(G.InterPoints(), 300);
    EXPECT_DOUBLE_EQ(G.PwrFact(), 4);
    EXPECT_DOUBLE_EQ(G.LimEngAlert(), 40000);
    EXPECT_DOUBLE_EQ(G.LimEngWarni(), 35000);  // 0.7 of the maximum, below the alert
    EXPECT_EQ(G.LockTime(), 60);
    EXPECT_EQ(G.LockIndex(), 20);
    EXPECT_EQ(G.aktIndex(), -1);
    EXPECT_DOUBLE_EQ(G.EngCurrent(), 0);
    for (size_t j = 0; j < 300; ++j) ASSERT_TRUE(G.CurrInter()[j] == 0 && G.LastInter()[j] == 0) << j;
}

TEST_F(StatsLoadPredict, IntervalAndLockTables)
{
    G.SetInterPoints(1800);
    EXPECT_EQ(G.InterPoints(), 600);
    EXPECT_DOUBLE_EQ(G.PwrFact(), 2);
    EXPECT_EQ(G.DispUnit(), "W");
    G.SetInterPoints(700);  // no interval length: the interval stays
    EXPECT_EQ(G.LoadInter(), in30min);
    EXPECT_EQ(G.InterPoints(), 600);
    G.SetDispPwrEng(diEnergy);
    EXPECT_DOUBLE_EQ(G.PwrFact(), 1);
    EXPECT_EQ(G.DispUnit(), "Wh");
    struct Case {
        int inter, lock, secs, slotCnt;
    };
    for (const Case& c : {Case{600, 10, 60, 20}, Case{600, 1000, 300, 100}, Case{3600, 1000, 1000, 333},
                          Case{900, 90, 90, 30}}) {
        G.SetInterPoints(c.inter);
        G.SetLockTime(c.lock);
        EXPECT_EQ(G.LockTime(), c.secs) << c.inter << " " << c.lock;
        EXPECT_EQ(G.LockIndex(), c.slotCnt) << c.inter << " " << c.lock;
    }
    // thresholds below 1 are ignored; the alert sets the axis maximum in display units
    G.SetEnergyAlert(0.5);
    EXPECT_DOUBLE_EQ(G.LimEngAlert(), 40000);
    G.SetEnergyAlert(40000);
    EXPECT_DOUBLE_EQ(G.YMax(), 40000);
    G.SetEnergyWarning(0);
    EXPECT_DOUBLE_EQ(G.LimEngWarni(), 35000);
}

TEST_F(StatsLoadPredict, SlotFillingAndIntervals)
{
    float warn = 0, alert = 0;
    G.OnInterChangeEvt = [&](TSender, float w, float a) { warn = w, alert = a; };
    G.NewInterval(true);
    EXPECT_FLOAT_EQ(warn, 35000);
    EXPECT_FLOAT_EQ(alert, 40000);
    Value(0, 10);
    Value(2, 20);
    Value(5, 50);
    EXPECT_EQ(std::vector<float>(G.CurrInter().begin(), G.CurrInter().begin() + 7),
              (std::vector<float>{10, 20, 20, 50, 50, 50, 0}));
    Value(5, 70);  // the same slot again stores nothing
    Value(3, 70);  // nor an earlier one
    EXPECT_FLOAT_EQ(G.CurrInter()[5], 50);
    EXPECT_FLOAT_EQ(G.EngCurrent(), 70);
    Value(300, 99);  // outside the interval: ignored entirely
    EXPECT_FLOAT_EQ(G.EngCurrent(), 70);
    EXPECT_EQ(G.ClipText().substr(0, 12), "0\t10\r\n0\t20\r\n");
    G.NewInterval(false);
    EXPECT_FLOAT_EQ(G.LastInter()[3], 50);
    EXPECT_FLOAT_EQ(G.CurrInter()[3], 0);
    EXPECT_EQ(G.aktIndex(), -1);
    // the first value after connecting clears the previous curve
    G.NewEnergyValue(FStart, FStart, 4, true, 5, 0, 0, false, false);
    EXPECT_FLOAT_EQ(G.CurrInter()[4], 5);
    EXPECT_FLOAT_EQ(G.LastInter()[3], 0);
    // a value above the axis raises its maximum
    Value(6, 20000);
    EXPECT_DOUBLE_EQ(G.YMax(), 80000);
}

TEST_F(StatsLoadPredict, ThresholdStatesAndTheirSounds)
{
    G.SetEnergyWarning(250);
    G.SetEnergyAlert(400);
    G.FWarnton = true;
    struct Case {
        double cur, trend;
        int akt;
        TExeedThresh state;
        const char* sound;
    };
    for (const Case& c : {Case{300, 0, 22, exValExStage1, ""}, Case{401, 0, 22, exValExStage2, "bezug.wav"},
                          Case{100, 260, 22, exTrendExStage1, ""}, Case{100, -401, 22, exTrendExStage2, "trend.wav"},
                          Case{401, 500, 20, exNo, ""}, Case{250, 250, 22, exNo, ""}}) {
        G.NewInterval(true);
        for (int j = 0; j <= c.akt; ++j) Value(j, c.cur, c.trend);
        FPlayed.clear();
        const TColor col = G.ProtokollBySound();
        EXPECT_EQ(G.ThreshViola(), c.state) << c.cur << " " << c.trend << " " << c.akt;
        EXPECT_EQ(col, CSectCol[3 + c.state]);
        EXPECT_EQ(FPlayed.empty() ? "" : FPlayed[0], std::string(c.sound)) << c.cur << " " << c.trend;
    }
    // every paint while the state lasts plays again; without WarnTon nothing plays
    FPlayed.clear();
    G.NewInterval(true);
    for (int j = 0; j <= 22; ++j) Value(j, 401);
    FPlayed.clear();
    const auto rec = PaintStats(G);
    PaintStats(G);
    EXPECT_EQ(FPlayed.size(), 2u);
    G.FWarnton = false;
    PaintStats(G);
    EXPECT_EQ(FPlayed.size(), 2u);
    // the current curve in the state's colour (red), the previous one not drawn (empty)
    int red = 0;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prPolygon)) red += SameRgb(r.Brush, clRed);
    EXPECT_EQ(red, 1);
}

TEST_F(StatsLoadPredict, TrendMethods)
{
    G.SetInterPoints(600);  // 200 slots
    G.SetLockTime(60);      // 20 slots
    G.NewInterval(true);
    Value(50, 600, 1234);
    for (int j = 0; j <= 50; ++j) G.CurrInterRef()[size_t(j)] = float(100 + 10 * j);
    const double cn = 600, N = 200, n = 50;
    EXPECT_NEAR(G.RechneRegression(), cn + 10 * (N - n), 1e-6);
    EXPECT_NEAR(G.CalcFloatAvg(), cn + (600 - 400) / 20.0 * (N - n), 1e-6);
    G.FTrendCalc = reLinear;
    EXPECT_NEAR(G.CalcTrend(), 600 + 600.0 / 50 * 150, 1e-9);
    G.FTrendCalc = reServer;
    EXPECT_NEAR(G.CalcTrend(), 1234, 1e-9);
    G.FTrendCalc = reRegression;
    PaintStats(G);
    EXPECT_NEAR(G.EngTrendInt(), 2100, 1e-6);
}

// The information figures in degenerate states: a figure without a value (no margin left) is shown as
// missing, no text of any trend method says NaN or INF.
TEST_F(StatsLoadPredict, InfoFiguresWithoutValueAreMissing)
{
    G.SetLegendDesig(desAllow, "Allowed=");
    G.SetDispPwrEng(diEnergy);
    G.SetEnergyWarning(300);
    G.SetEnergyAlert(500);
    constexpr double none = -1;  // the figure is missing
    struct Case {
        const char* what;
        int last;        // slot of the newest value
        double cur;
        int shortenTo;   // interval seconds set afterwards, 0 for none
        const char* counter;
        double allowWarn, allowAlert;
    };
    for (const Case& c : {Case{"below both", 100, 200, 0, "[100/300]", 0.5, 1.5},
                          Case{"at the warning", 100, 300, 0, "[100/300]", none, 1},
                          Case{"above the warning", 100, 400, 0, "[100/300]", none, 0.5},
                          Case{"above both", 100, 600, 0, "[100/300]", none, none},
                          Case{"negative", 100, -100, 0, "[100/300]", 2, 3},
                          Case{"second value", 1, 200, 0, "[1/300]", 100.0 / 299, 300.0 / 299},
                          Case{"last slot", 299, 200, 0, "[299/300]", 100, 300},
                          Case{"interval shortened below the newest slot", 250, 200, 600, "[199/200]", 100, 300}}) {
        for (TTrendCalc t : {reServer, reLinear, reFltAvg, reRegression}) {
            SCOPED_TRACE(std::string(c.what) + " " + CTrendCalc[t]);
            G.SetInterPoints(900);
            G.NewInterval(true);
            G.FTrendCalc = t;
            Value(c.last, c.cur, c.cur * 2);
            if (c.shortenTo) G.SetInterPoints(c.shortenTo);
            const auto rec = PaintStats(G);
            std::vector<QString> allow;
            for (const TPaintRecord& r : rec->Of(TPaintRecord::prText)) {
                EXPECT_FALSE(r.Text.contains("nan", Qt::CaseInsensitive) || r.Text.contains("inf", Qt::CaseInsensitive))
                    << r.Text.toStdString();
                if (r.Text.startsWith("Allowed=")) allow.push_back(r.Text);
            }
            EXPECT_NE(rec->FindText(c.counter), nullptr) << rec->Dump().toStdString();
            auto text = [&](double v) { return "Allowed=" + (v == none ? std::string("--") : G.AllowText(v)); };
            ASSERT_EQ(allow.size(), 2u);
            EXPECT_EQ(allow[0].toStdString(), text(c.allowWarn));
            EXPECT_EQ(allow[1].toStdString(), text(c.allowAlert));
        }
    }
    // one value has no mean and no allowance yet: no information lines
    G.NewInterval(true);
    Value(0, 200);
    EXPECT_EQ(PaintStats(G)->FindText("Allowed="), nullptr);
    // a value a slot cannot hold is ignored like an index outside the interval
    Value(5, 100, 50);
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e39}) {
        G.NewEnergyValue(FStart, FStart, 6, false, bad, 0, 0, false, false);
        G.NewEnergyValue(FStart, FStart, 6, false, 120, bad, 0, false, false);
        if (!std::isfinite(bad)) G.NewEnergyValue(FStart, FStart, 6, false, 120, 0, bad, false, false);
        EXPECT_EQ(G.aktIndex(), 5) << bad;
        EXPECT_DOUBLE_EQ(G.EngCurrent(), 100) << bad;
    }
}

// The allowance per slot is small beside the axis's kilowatts; it keeps its figures. The two trend
// labels of equal trends stand apart.
TEST_F(StatsLoadPredict, SmallAllowanceAndEqualTrendsStayReadable)
{
    G.SetLegendDesig(desAllow, "Allowed=");
    G.SetEnergyWarning(8000);
    G.SetEnergyAlert(12000);
    G.NewInterval(true);
    G.FTrendCalc = reLinear;
    // 40 Wh a slot; the device's trend is the one computed here
    for (int j = 0; j <= 297; ++j) Value(j, 40.0 * (j + 1));
    Value(297, 40.0 * 298, G.CalcTrend());
    ASSERT_GT(G.CalcTrend(), 12000 / 10);
    const auto rec = PaintStats(G);
    std::vector<QString> allow;
    for (const TPaintRecord& r : rec->Of(TPaintRecord::prText))
        if (r.Text.startsWith("Allowed=")) allow.push_back(r.Text);
    ASSERT_EQ(allow.size(), 2u) << rec->Dump().toStdString();
    // (8000 - 11920) Wh: no allowance to the warning; (12000 - 11920) Wh over 3 slots x 4 = 106.67 W
    EXPECT_EQ(allow[0].toStdString(), "Allowed=--");
    EXPECT_EQ(allow[1].toStdString(), "Allowed=106.67 W") << "not rounded to the axis's kW: " << G.YYNorm().TextUntAt(80.0 / 3 * 4);
    const TPaintRecord* mvi = rec->FindText("[Mvi]=");
    const TPaintRecord* lin = rec->FindText("[LIN]=");
    ASSERT_NE(mvi, nullptr) << rec->Dump().toStdString();
    ASSERT_NE(lin, nullptr);
    EXPECT_FALSE(mvi->Box.intersects(lin->Box)) << "equal trends: labels one above the other";
    EXPECT_LE(lin->Box.bottom(), mvi->Box.top() + 1);
}

TEST_F(StatsLoadPredict, ScaleButtonsAndPicture)
{
    G.SetEnergyWarning(8000);
    G.SetEnergyAlert(12000);
    G.NewInterval(true);
    for (int j = 0; j <= 150; ++j) Value(j, 60.0 * j, 60.0 * 300);
    G.SetLegendDesig(desWarn, "Warnung");
    G.SetLegendDesig(desAlert, "Alarm");
    G.SetLegendDesig(desPwr, "Leistung");
    G.SetInterPoints(900);
    H.Win->show();
    G.BildToMonitor();
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_load_predict"));
    const auto rec = PaintStats(G);
    EXPECT_NE(rec->FindText("Warnung="), nullptr);
    EXPECT_NE(rec->FindText("RELAY=OFF"), nullptr);
    EXPECT_NE(rec->FindText(" Lock=60sec "), nullptr);
    EXPECT_EQ(G.ThreshViola(), exValExStage1);
    G.SetYMax(50000);
    G.MouseUpPnt(nullptr, TPoint{G.UpRegi().center().x(), G.UpRegi().center().y()});
    EXPECT_DOUBLE_EQ(G.YMax(), 55000);
    G.SetYMax(50000);
    G.MouseUpPnt(nullptr, TPoint{G.DownRegi().center().x(), G.DownRegi().center().y()});
    EXPECT_DOUBLE_EQ(G.YMax(), 45000);
    G.MouseUpPnt(nullptr, TPoint{5, 5});
    EXPECT_DOUBLE_EQ(G.YMax(), 45000);
}

// Thresholds go into device programs: "." decimals whatever the user's locale.
TEST_F(StatsLoadPredict, DeviceThresholdTextsKeepDotDecimalsInACommaLocale)
{
    const TFormatSettings old = UserFormatSettings();
    SetUserFormatSettings(TFormatSettings::German());
    const std::string power = G.GetCorrPwr(1.25f);  // 1.25 / 4 of the 15-minute interval, in W
    G.SetDispPwrEng(diEnergy);
    const std::string energy = G.GetCorrPwr(2.5f);
    SetUserFormatSettings(old);
    EXPECT_EQ(power, "312.5");
    EXPECT_EQ(energy, "2.5");
    EXPECT_FLOAT_EQ(G.ConvertToEnergy(energy), 2.5f);
}
