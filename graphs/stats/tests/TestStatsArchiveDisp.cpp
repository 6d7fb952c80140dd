// The archive display: which field each curve reads, the sum and average sl, the gap rule,
// short windows and a 0 s interval, group legends, the footer, the station list, zoom and the
// clipboard text.
#include <gtest/gtest.h>

#include "MviGraphArchiveDisp.h"
#include "StatsTestStyle.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <tuple>

using namespace mv;
using namespace mv::stats_test;

namespace {

constexpr int64_t CArchSec = 1000000000LL;
constexpr int64_t CArchT0 = 1710496800LL * CArchSec;  // 2024-03-15 10:00:00

class StatsArchiveDisp : public ::testing::Test {
protected:
    int FStyle = (PlainStatsStyle(), 0);
    TStatsHost<TMviGraphArchiveDisp> H{QSize(900, 500)};
    TMviGraphArchiveDisp& G = *H.Graph;
    std::vector<std::unique_ptr<TValSetupCls>> FSetups;

    TValSetupCls* ValSetup(const std::string& disp, const std::string& grp, float lo = 0, float hi = 100, int col = 1)
    {
        auto s = std::make_unique<TValSetupCls>();
        s->Symb = disp;
        s->Disp = disp;
        s->Grp = grp;
        s->Unt = "V";
        s->LowLim = lo;
        s->UppLim = hi;
        s->ColNum = col;
        FSetups.push_back(std::move(s));
        return FSetups.back().get();
    }
    // Base rows of that many fields, one every `step` seconds from T0.
    void BaseRows(int fields, int rows, int step, std::function<float(int f, int r)> val)
    {
        G.ValItmLst().SetFieldCnt(fields);
        for (int r = 0; r < rows; ++r) {
            std::vector<float> v;
            for (int f = 0; f < fields; ++f) v.push_back(val(f, r));
            G.ValItmLst().AddItem(CArchT0 + int64_t(r) * step * CArchSec, v, false);
        }
    }
    void Window(int64_t from, int64_t to)
    {
        G.FTSStart = from;
        G.FTSStop = to;
    }
};

}  // namespace

TEST_F(StatsArchiveDisp, CurvesReadTheFieldsTheirSymbolsName)
{
    // symbols 0 and 2 from one additional list (fields 0 and 1), 1 and 3 from the base rows
    G.SetAddAxisNum(1);
    std::bitset<256> add, base;
    add.set(0).set(2);
    base.set(1).set(3);
    G.AddCrvSet(0, add);
    G.SetCrvSet(base);
    G.SetInterval(60);
    for (int r = 0; r < 5; ++r) G.AddValues(0, CArchT0 + r * 60 * CArchSec, {10, 30});
    BaseRows(4, 5, 60, [](int f, int) { return float(f * 10 + 5); });  // field 1: 15, field 3: 35
    // distinct limits: a shared unit with equal limits would join the groups
    for (auto [d, g, hi] : {std::tuple{"S0", "a", 100}, {"S1", "b", 101}, {"S2", "c", 102}, {"S3", "d", 103}}) {
        G.SymLst().push_back(ValSetup(d, g, 0, float(hi)));
        G.GrpLst().push_back(ValSetup(d, g, 0, float(hi)));
    }
    Window(CArchT0, CArchT0 + 240 * CArchSec);
    const std::vector<float> want = {10, 15, 30, 35};
    for (bool stacked : {true, false}) {
        G.SetShowStack(stacked);
        PaintStats(G);
        for (size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(G.DrawnValues()[k].size(), 5u) << "stacked " << stacked << " symbol " << k;
            for (float v : G.DrawnValues()[k]) EXPECT_FLOAT_EQ(v, want[k]) << "stacked " << stacked << " symbol " << k;
        }
    }
    // the ranges of the group view come from the same fields
    EXPECT_LE(G.GetSclMin(2), 30);
    EXPECT_GE(G.GetSclMax(2), 30);
    EXPECT_LT(G.GetSclMax(0), 30);
}

TEST_F(StatsArchiveDisp, SumAndAverageShareTheirSlots)
{
    std::bitset<256> base;
    base.set(0).set(1).set(2);
    G.SetCrvSet(base);
    G.SetInterval(60);
    // fields 0 and 1 in group "P" (rows 20 s apart, two per slot), field 2 alone
    BaseRows(3, 6, 20, [](int f, int r) { return f == 2 ? 1.0f : float(10 * (f + 1) + r); });
    G.SymLst().assign({ValSetup("P1", "P"), ValSetup("P2", "P"), ValSetup("Q", "Q", 0, 10)});
    G.GrpLst().assign({ValSetup("P", "P"), ValSetup("Q", "Q", 0, 10)});
    Window(CArchT0, CArchT0 + 120 * CArchSec);
    G.SetShowSumAvg(shSum);
    PaintStats(G);
    const TArchSlots& sl = G.SumAvgLst();
    ASSERT_EQ(sl.Count(), 3);  // 10:01, 10:02, 10:03 (the first after the window's end)
    // slot 10:01 takes the rows at 10:00:00, :20, :40, 10:01:00: both members
    EXPECT_FLOAT_EQ(sl.GetOrgVal(0, 0), (10 + 11 + 12 + 13) + (20 + 21 + 22 + 23));
    EXPECT_EQ(sl.Num(0, 0), 8);
    EXPECT_FLOAT_EQ(sl.GetOrgVal(0, 1), (14 + 15) + (24 + 25));
    EXPECT_FLOAT_EQ(sl.GetOrgVal(1, 0), 4);
    EXPECT_EQ(sl.Num(0, 2), 0);
    ASSERT_EQ(G.DrawnValues()[3].size(), 2u);  // the empty slot is skipped
    G.SetShowSumAvg(shAvg);
    PaintStats(G);
    EXPECT_FLOAT_EQ(G.SumAvgLst().GetAvgVal(0, 0), 132.0f / 8);
    EXPECT_FLOAT_EQ(G.DrawnValues()[3][1], 78.0f / 4);
    const std::string clip = G.ClipText();
    EXPECT_EQ(clip.substr(0, clip.find("\r\n")), "Zeit\tP\tQ");
    EXPECT_NE(clip.find("Zeit\tMittel\r\n2024-03-15 10:01:00\t16.5\t1\r\n"), std::string::npos) << clip;

    // the footer names the mode; without it the footer starts with a blank
    G.setWindowTitle("Archiv");
    auto rec = PaintStats(G);
    EXPECT_NE(rec->FindText("Mittelwert Archiv ["), nullptr);
    G.SetShowDefault(true);
    rec = PaintStats(G);
    const TPaintRecord* foot = rec->FindText("Archiv [");
    ASSERT_NE(foot, nullptr);
    EXPECT_TRUE(foot->Text.startsWith(" Archiv [")) << foot->Text.toStdString();
    EXPECT_TRUE(foot->Text.endsWith("[CNT=6/INT=60]")) << foot->Text.toStdString();
}

// Two hours at 1 s on a display some 800 pixels wide: many points to a pixel column, repeated
// points among them. Each curve looks as if every one of its segments were drawn, in one call,
// by a plain painter in the curve's pen: drawing them again over the picture changes no pixel.
TEST_F(StatsArchiveDisp, DenseCurvesLookAsEverySegmentDrawn)
{
    std::bitset<256> base;
    base.set(0).set(1);
    G.SetCrvSet(base);
    G.SetInterval(1);
    constexpr int rows = 7200;
    BaseRows(2, rows, 1, [](int f, int r) {
        const uint32_t jitter = uint32_t(r) * 2654435761u + uint32_t(f) * 40503u;
        return 230.0f + 6.0f * std::sin(float(r) / 400.0f + float(f)) + float(jitter >> 30);
    });
    TValSetupCls* l1 = ValSetup("L1", "U", 200, 260, 1);
    TValSetupCls* l2 = ValSetup("L2", "U", 200, 260, 2);
    G.SymLst().assign({l1, l2});
    G.GrpLst().assign({ValSetup("U", "U", 200, 260)});
    Window(CArchT0, CArchT0 + rows * CArchSec);
    // the view, and each curve's place among the drawn ones with its pen's colour
    const auto check = [&](const char* view, const std::vector<std::pair<size_t, QColor>>& curves) {
        SCOPED_TRACE(view);
        QImage shown(G.size(), QImage::Format_RGB32);
        {
            TMvCanvas can(&shown);
            G.ResetSumme();
            ASSERT_TRUE(G.ZeichneBild(can, shown.rect(), false));
        }
        QImage plain = shown;
        {
            QPainter p(&plain);
            for (const auto& [k, colour] : curves) {
                const std::vector<QPoint>& pts = G.DrawnPoints()[k];
                ASSERT_GT(pts.size(), size_t(rows) / 2);
                std::vector<QLine> segs;
                for (size_t i = 1; i < pts.size(); ++i) segs.emplace_back(pts[i - 1], pts[i]);
                QPen pen(colour, 1);
                pen.setCapStyle(Qt::FlatCap);
                pen.setJoinStyle(Qt::MiterJoin);
                p.setPen(pen);
                p.drawLines(segs.data(), int(segs.size()));
            }
        }
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) differ += shown.pixel(x, y) != plain.pixel(x, y);
        EXPECT_EQ(differ, 0);
        // the time labels, the last one at the window's end too, are whole
        for (const TLabDisp& l : G.TxtDispList())
            EXPECT_TRUE(shown.rect().contains(l.RR)) << l.ss.toStdString();
        ASSERT_TRUE(shown.save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/stats_archive_dense_") + view + ".png"));
    };
    G.SetShowSumAvg(shSum);
    check("sum", {{2, ToQColor(FGlobal.StylePenCol)}});  // after the two symbols' places
    G.SetShowStack(true);
    check("stacked", {{0, ToQColor(l1->GetColor())}, {1, ToQColor(l2->GetColor())}});
}

// A slot sums its group's members one after the other, each member's rows in time order: with
// single floats the order decides the sum (1e8 + 1 is 1e8 again).
TEST_F(StatsArchiveDisp, SlotsSumMemberAfterMember)
{
    std::bitset<256> base;
    base.set(0).set(1).set(2);
    G.SetCrvSet(base);
    G.SetInterval(60);
    // two rows per slot: member P1 brings 1e8 and 1, member P2 -1e8 and 1, Q only 0.5
    const float vals[3][2] = {{1e8f, 1}, {-1e8f, 1}, {0.5f, 0.5f}};
    G.ValItmLst().SetFieldCnt(3);
    for (int r = 0; r < 4; ++r)
        G.ValItmLst().AddItem(CArchT0 + (15 + 30 * r) * CArchSec, {vals[0][r % 2], vals[1][r % 2], vals[2][r % 2]}, false);
    G.SymLst().assign({ValSetup("P1", "P"), ValSetup("P2", "P"), ValSetup("Q", "Q", 0, 10)});
    G.GrpLst().assign({ValSetup("P", "P"), ValSetup("Q", "Q", 0, 10)});
    Window(CArchT0, CArchT0 + 90 * CArchSec);
    G.SetShowSumAvg(shSum);
    PaintStats(G);
    const TArchSlots& sl = G.SumAvgLst();
    ASSERT_EQ(sl.Count(), 2);
    // slot 10:01 takes the rows at 10:00:15 and 10:00:45, slot 10:02 those at 10:01:15 and 10:01:45
    for (int32_t r = 0; r < 2; ++r) {
        EXPECT_EQ(sl.GetOrgVal(0, r), 1.0f) << "((1e8 + 1) - 1e8) + 1, not (1e8 - 1e8) + 1 + 1";
        EXPECT_EQ(sl.Num(0, r), 4);
        EXPECT_EQ(sl.GetOrgVal(1, r), 1.0f);
    }
}

TEST_F(StatsArchiveDisp, IntervalGapsShortWindowsAndNoInterval)
{
    G.SetInterval(600);
    G.SetInterval(300);
    EXPECT_EQ(G.InterSec(), 600);
    EXPECT_EQ(G.AdmInter(), 900);
    std::bitset<256> base;
    base.set(0);
    G.SetCrvSet(base);
    // rows at 0, 300, 600, then a gap of 1200 s, 2100, 2400
    G.ValItmLst().SetFieldCnt(1);
    for (int s : {0, 300, 600, 1800, 2100, 2400}) G.ValItmLst().AddItem(CArchT0 + s * CArchSec, {float(s)}, false);
    G.SymLst().assign({ValSetup("U", "U", 0, 3000, 4)});
    G.GrpLst().assign({ValSetup("U", "U", 0, 3000)});
    Window(CArchT0, CArchT0 + 2400 * CArchSec);
    auto lines = [&] {
        const auto rec = PaintStats(G);
        int n = 0;
        for (const TPaintRecord& r : rec->Of(TPaintRecord::prLine)) n += SameRgb(r.Pen, G.SymLst()[0]->GetColor());
        return n;
    };
    EXPECT_EQ(lines(), 4);  // 0-300-600 and 1800-2100-2400
    // a row outside the window is not drawn to: 300-600 goes, 1800 stays unjoined
    Window(CArchT0 + 1, CArchT0 + 2400 * CArchSec);
    G.ValItmLst().Items(2)->TS = CArchT0 - CArchSec;
    EXPECT_EQ(lines(), 3);

    // a window under one second draws without dividing by 0; a window of 0 draws no curve
    Window(CArchT0, CArchT0 + CArchSec / 2);
    lines();
    Window(CArchT0, CArchT0);
    EXPECT_EQ(lines(), 0);

    // a 0 s interval builds no sl, draws no sum and stops
    TMviGraphArchiveDisp fresh;
    fresh.resize(600, 300);
    fresh.SetCrvSet(base);
    fresh.ValItmLst().SetFieldCnt(1);
    fresh.ValItmLst().AddItem(CArchT0, {1}, false);
    fresh.SymLst().assign({G.SymLst()[0]});
    fresh.GrpLst().assign({G.GrpLst()[0]});
    fresh.FTSStart = CArchT0;
    fresh.FTSStop = CArchT0 + 3600 * CArchSec;
    fresh.SetShowSumAvg(shSum);
    PaintStats(fresh);
    EXPECT_EQ(fresh.SumAvgLst().Count(), 0);
    EXPECT_NE(fresh.ClipText().find("Zeit\tSumme"), std::string::npos);
    fresh.SetShowDefault(true);
    EXPECT_NE(fresh.ClipText().find("2024-03-15 10:00:00\t1"), std::string::npos);
}

TEST_F(StatsArchiveDisp, GroupLegendStationListAndZoom)
{
    std::bitset<256> base;
    for (int i = 0; i < 6; ++i) base.set(size_t(i));
    G.SetCrvSet(base);
    BaseRows(6, 10, 60, [](int f, int r) { return float(f + r); });
    for (const char* d : {"A:U1", "B:U1", "A:I1", "C:U2", "D:U3"}) G.SymLst().push_back(ValSetup(d, "U"));
    G.SymLst().push_back(ValSetup("E:P", "P", 0, 10));
    G.GrpLst().assign({ValSetup("U", "u"), ValSetup("P", "P", 0, 10)});  // groups found without regard to case
    Window(CArchT0, CArchT0 + 540 * CArchSec);
    const auto rec = PaintStats(G);
    EXPECT_NE(rec->FindText(".. 5 Items"), nullptr) << rec->Dump().toStdString();
    EXPECT_EQ(rec->FindText("D:U3"), nullptr);
    EXPECT_EQ(G.FClpLst.Count(), 6);
    TStringList SL;
    EXPECT_FALSE(G.GetStatLst(SL));
    ASSERT_EQ(SL.Count(), 2);
    EXPECT_EQ(SL[0], "A");
    EXPECT_EQ(SL[1], "B");

    // with two groups a zoom changes only the time window
    const int x1 = G.TmNorm().TmNorm(CArchT0 + 120 * CArchSec), x2 = G.TmNorm().TmNorm(CArchT0 + 300 * CArchSec);
    G.MouseUpRect(nullptr, TRect{x1, 100, x2, 200});
    EXPECT_NEAR(double(G.ZoomDT().TS1 - CArchT0) / CArchSec, 120, 5);
    EXPECT_NEAR(double(G.ZoomDT().TS2 - CArchT0) / CArchSec, 300, 5);
    EXPECT_EQ(G.ZoomYY().x, 0);
    // with one group the value range follows too
    G.GrpLst().pop_back();
    PaintStats(G);
    G.MouseUpRect(nullptr, TRect{x1, 100, x2, 200});
    EXPECT_GT(G.ZoomYY().x, G.ZoomYY().y);
    PaintStats(G);
    EXPECT_NEAR(G.GetSclMax(0), G.ZoomYY().x, 1e-9);
    G.MouseReset(nullptr, {});
    EXPECT_EQ(G.ZoomDT().TS1, 0);
    EXPECT_EQ(G.ZoomYY().x, 0);
}

TEST_F(StatsArchiveDisp, NoGroupsShowTheNoDataText)
{
    const auto rec = PaintStats(G);
    EXPECT_NE(rec->FindText("Es sind keine Daten verfügbar!"), nullptr);
}

TEST_F(StatsArchiveDisp, Screenshots)
{
    G.SetAddAxisNum(1);
    std::bitset<256> add, base;
    add.set(2);
    base.set(0).set(1);
    G.AddCrvSet(0, add);
    G.SetCrvSet(base);
    G.SetInterval(300);
    BaseRows(2, 100, 60, [](int f, int r) { return float(220 + 5 * std::sin(r / (8.0 + f)) + f * 3); });
    for (int r = 0; r < 34; ++r) G.AddValues(0, CArchT0 + r * 180 * CArchSec, {float(40 + 20 * std::cos(r / 5.0))});
    G.SymLst().assign({ValSetup("St1:U1", "U", 200, 250, 0), ValSetup("St1:U2", "U", 200, 250, 1), ValSetup("St1:I1", "I", 0, 100, 2)});
    G.SymLst()[2]->Unt = "A";
    G.GrpLst().assign({ValSetup("U", "U", 200, 250), ValSetup("I", "I")});
    G.setWindowTitle("Archiv");
    Window(CArchT0, CArchT0 + 99 * 60 * CArchSec);
    H.Win->show();
    G.SetShowDefault(true);
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_archive_groups"));
    G.SetShowStack(true);
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_archive_stacked"));
    G.SetShowSumAvg(shAvg);
    ASSERT_TRUE(mv::test::SaveScreenshot(*H.Win, "stats_archive_average"));
}
