// The pieces the monitoring detail graphs share: the text legend, the heat-map legend with its
// scheme menu, and the detail graph base (bands, class-count buttons, heat legend in the header).
#include "MviGraphMoni.h"

#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace mv;

namespace {

// Checks the parts shared by the monitoring graphs by painting them into a recorder and reading
// back texts and rectangles, and by triggering menu actions and clicks directly. The probe makes
// the detail base concrete: it counts copies and logs each mode it is set to, so a test can tell
// that the base called it. The tests build their graphs on the fixture's host widget.
class TMoniDetailProbe : public TMviGraphDetail {
public:
    using TMviGraphDetail::TMviGraphDetail;
    int Copies = 0;
    std::vector<TDisplayMode> Modes;
    void CopyData() override { ++Copies; }
    void SetDispMode(TDisplayMode Mode) override
    {
        FDispMode = Mode;
        Modes.push_back(Mode);
    }
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override
    {
        // A paint that starts while another is running is refused and leaves the flag alone.
        // Otherwise the flag is cleared at the end, also when GraphBasics fails, or the next paint
        // would be refused.
        if (FInZeichnen) return false;
        const bool ok = GraphBasics(Can, Print);
        if (ok) {
            Can.FillRect(RR);
            const QSize sz = Can.TextExtent(QStringLiteral("#"));
            PaintHeatLegend(Can, QRect(0, 0, RR.width(), 3 * sz.height()), sz, Can.Font.Size, "0 %", "100 %");
        }
        FInZeichnen = false;
        return ok;
    }
};

class GraphMoni : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::TestApp();
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = clBlack;
        FGlobal.StyleFontCol = clBlack;
        host = std::make_unique<QWidget>();
        host->resize(800, 300);
    }
    std::unique_ptr<QWidget> host;
};

TEST_F(GraphMoni, TextLegendBoxesAndTexts)
{
    auto* leg = new TMviGraphTxtLegend(host.get());
    leg->setGeometry(0, 0, 600, 120);
    {
        TMvPaintRecorder rec(QSize(600, 120));
        TMvCanvas can(&rec);
        EXPECT_TRUE(leg->ZeichneBild(can, QRect(0, 0, 600, 120), false));
        EXPECT_EQ(rec.Of(TPaintRecord::prText).size(), 0u);  // empty list: the background only
    }
    leg->FInfoLst = {{"U L1", clRed}, {"U L2", clLime}, {"U L3", clBlue}};
    TMvPaintRecorder rec(QSize(600, 120));
    {
        TMvCanvas can(&rec);
        EXPECT_TRUE(leg->ZeichneBild(can, QRect(0, 0, 600, 120), false));
    }
    const TPaintRecord* t1 = rec.FindText("U L1");
    const TPaintRecord* t2 = rec.FindText("U L2");
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_LT(t1->Box.right(), t2->Box.left());
    int boxes = 0;
    // Pure fill colours single out the colour boxes. Qt::green is full green, the same as clLime,
    // so all three entries match.
    for (const TPaintRecord& r : rec.Of(TPaintRecord::prRect))
        if (r.Brush == QColor(Qt::red) || r.Brush == QColor(Qt::green) || r.Brush == QColor(Qt::blue)) ++boxes;
    EXPECT_EQ(boxes, 3);
}

TEST_F(GraphMoni, HeatLegendSchemeMenuAndRows)
{
    auto* main = new TMoniDetailProbe(host.get());
    main->setGeometry(0, 0, 800, 200);
    auto* leg = new TMviGraphHeatMapLegend(host.get());
    leg->setGeometry(0, 200, 500, 60);
    leg->SetMinHei(10);  // a legend strip is lower than the default minimum
    host->show();
    QApplication::processEvents();
    ASSERT_EQ(leg->SchemeMenu()->actions().size(), 14);
    EXPECT_EQ(leg->SchemeImages().size(), 14u);
    leg->SchemeMenu()->actions()[6]->trigger();  // without a main control: the legend only
    EXPECT_EQ(leg->FHeatCol, scGreRedGre);
    EXPECT_EQ(main->FHeatCol, scGreYelRed);
    leg->FMainCtrl = main;
    // Read right before the trigger, so the growth checked below can't come from showing or
    // resizing the widgets.
    const int before = main->DrawGenerate();
    // The legend already has this scheme from the first trigger; choosing the current scheme again
    // must still reach the main graph.
    leg->SchemeMenu()->actions()[6]->trigger();
    EXPECT_EQ(main->FHeatCol, scGreRedGre);
    EXPECT_GT(main->DrawGenerate(), before);
    EXPECT_TRUE(leg->SchemeMenu()->actions()[6]->isChecked());

    const auto barRows = [&](THeatPolariSet set) {
        leg->FHeatPolSet = set;
        leg->FHeatInfo[hpBiPol] = {"-100 %", "+100 %"};
        TMvPaintRecorder rec(QSize(500, 60));
        TMvCanvas can(&rec);
        EXPECT_TRUE(leg->ZeichneBild(can, QRect(0, 0, 500, 60), false));
        std::set<int> tops;
        // Narrow, tall rectangles are the strips of the bars; the 500 pixels wide background drops
        // out. The set folds all strips of a bar into one top edge, so two bars of half the height
        // of 60 give 1 and 31.
        for (const TPaintRecord& r : rec.Of(TPaintRecord::prRect))
            if (r.Box.width() < 20 && r.Box.height() > 10) tops.insert(int(r.Box.top()));
        return tops;
    };
    EXPECT_EQ(barRows(THeatPolariSet{hpUniPol, hpBiPol}), (std::set<int>{1, 31}));  // upper and lower half
    EXPECT_EQ(barRows(THeatPolariSet{hpBiPol}), (std::set<int>{1}));               // the full height
    EXPECT_GT(leg->GetWidth(), 0);
    EXPECT_TRUE(mv::test::SaveScreenshot(*leg, "graph_heat_legend"));
}

TEST_F(GraphMoni, DetailBandsButtonsAndMenu)
{
    // Corner points are inclusive in QRect, so this is 100 rows high and each of four bands gets
    // 25: band 1 runs from 25 to 49.
    const QRect r(QPoint(0, 0), QPoint(50, 99));
    for (int kk = 0; kk < 4; ++kk) {
        const QRect b = TMviGraphDetail::CalcPaintRect(r, kk, 4);
        EXPECT_EQ(b.top(), 25 * kk);
        EXPECT_EQ(b.bottom(), 25 * kk + 24);
    }
    auto* g = new TMoniDetailProbe(host.get());
    g->setGeometry(0, 0, 800, 200);
    EXPECT_EQ(g->FFrqNum, 40);
    EXPECT_EQ(g->FQuaNum, 100);
    EXPECT_EQ(g->DispMode(), dmCurve);
    // The test places the minus and plus buttons itself, so the clicks need no paint before them.
    g->FMinusPlus[0] = QRect(10, 10, 10, 10);
    g->FMinusPlus[1] = QRect(30, 10, 10, 10);
    std::vector<int> counts;
    for (int i = 0; i < 5; ++i) {
        g->MouseUpAt(QPoint(15, 15));
        counts.push_back(g->FFrqNum);
    }
    // Steps of 5 down from 40; the fifth click stays at the lower bound of 20.
    EXPECT_EQ(counts, (std::vector<int>{35, 30, 25, 20, 20}));
    g->FFrqNum = 95;
    g->MouseUpAt(QPoint(35, 15));
    g->MouseUpAt(QPoint(35, 15));
    EXPECT_EQ(g->FFrqNum, 100);
    // Five clicks on minus and two on plus: those at the bounds 20 and 100 set the mode too,
    // though the count stays.
    EXPECT_EQ(g->Modes.size(), 7u);
    EXPECT_EQ(g->DispMode(), dmFrequency);
    g->MouseUpAt(QPoint(100, 100));  // elsewhere: nothing
    EXPECT_EQ(g->Modes.size(), 7u);
    ASSERT_EQ(g->DetailMenu()->actions().size(), 3);
    EXPECT_EQ(g->DetailMenu()->actions()[0]->text(), "Daten kopieren");
    g->DetailMenu()->actions()[0]->trigger();
    EXPECT_EQ(g->Copies, 1);

    g->FHeatPolSet = THeatPolariSet{hpUniPol, hpBiPol};
    TMvPaintRecorder rec(QSize(800, 200));
    {
        TMvCanvas can(&rec);
        EXPECT_TRUE(g->ZeichneBild(can, QRect(0, 0, 800, 200), false));
    }
    EXPECT_NE(rec.FindText("100 %"), nullptr);
    int strips = 0;
    // Only the right half of the header counts, and only narrow boxes, which leaves out the
    // background fill that starts at 0.
    for (const TPaintRecord& s : rec.Of(TPaintRecord::prRect))
        if (s.Box.left() >= 400 && s.Box.width() < 10) ++strips;
    EXPECT_EQ(strips, 101 + 2 * 101);
}

} // namespace
