// The EN overview bars: bar heights relative to the limit line, the pair of colours, the
// columns of each display with their labels, and the pictures of all four displays.
#include "MviGraphENOver.h"

#include "DiagTestSupport.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

// Filled rectangles of one colour, left to right.
std::vector<QRectF> ENBars(const TMvPaintRecorder& rec, QColor col)
{
    std::vector<QRectF> out;
    for (const auto& r : rec.Of(TPaintRecord::prRect))
        if (r.Brush == col) out.push_back(r.Box);
    std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    return out;
}

bool ENHasText(const TMvPaintRecorder& rec, const QString& t)
{
    for (const auto& r : rec.Of(TPaintRecord::prText))
        if (r.Text == t) return true;
    return false;
}

const QColor CENTestRed(255, 0, 0), CENTestBlue(0, 0, 255);

TEST(DiagENOver, BarHeightsAgainstTheLimit)
{
    struct Case {
        double v;
        int h;
    };
    for (const Case c : {Case{1, 200}, Case{1.25, 250}, Case{3, 250}, Case{-0.5, 0}, Case{0, 0}, Case{NAN, 0},
                         Case{0.5, 100}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(TMviGraphENOver::BarHeight(c.v, 200), c.h);
    }
    EXPECT_EQ(TMviGraphENOver::BarHeight(0.125, 4), 0);  // half a pixel: to the even neighbour
    EXPECT_EQ(TMviGraphENOver::BarHeight(0.375, 4), 2);
    test::TDiagHost<TMviGraphENOver> h(700, 400);
    TMviGraphENOver& g = *h.g;
    EXPECT_EQ(g.FThreshold, "Grenzwert");
    EXPECT_EQ(g.FHrmMax, 50);
    EXPECT_EQ(g.FDisp, enDef);
    // frequency column: 1 ends on the limit line; first above second shows both colours
    g.FFrq = {1.0, 0.5};  // first above second: red to 1, blue between 0.5 and 1
    g.FUU = {0.4, 0.8};
    auto rec = h.Record();
    const auto limit = rec->FindText("Grenzwert");
    ASSERT_NE(limit, nullptr);
    QLineF limLine;
    for (const auto& r : rec->Of(TPaintRecord::prLine))
        if (r.Pen == ToQColor(FGlobal.GetColorRed()) && r.Points[0].y() == r.Points[1].y()) limLine = {r.Points[0], r.Points[1]};
    ASSERT_FALSE(limLine.isNull());
    const auto red = ENBars(*rec, CENTestRed), blue = ENBars(*rec, CENTestBlue);
    ASSERT_EQ(red.size(), 2u);
    ASSERT_EQ(blue.size(), 2u);
    EXPECT_EQ(red[0].top(), limLine.y1());  // frequency: red reaches the limit line
    EXPECT_EQ(blue[0].top(), limLine.y1()); // and the blue part lies below it, above half
    const int hLim = static_cast<int>(red[0].bottom() - limLine.y1());
    EXPECT_EQ(blue[0].bottom(), red[0].bottom() - TMviGraphENOver::BarHeight(0.5, hLim));
    EXPECT_LT(red[1].top(), red[1].bottom());  // unbalance: red 0.4 from the bottom, blue 0.4 to 0.8 above
    EXPECT_EQ(blue[1].bottom(), red[1].top());

    // IEC 61000: only the second value, from the bottom; the events column unchanged
    g.FIEC6100 = true;
    g.FEvt = {{{3, 0, 12}, {0.5, 0, 1}}};
    rec = h.Record();
    const auto red2 = ENBars(*rec, CENTestRed), blue2 = ENBars(*rec, CENTestBlue);
    EXPECT_EQ(red2.size(), 2u);   // the two event bars
    ASSERT_EQ(blue2.size(), 2u);  // frequency 0.5 and unbalance 0.8 from the bottom
    EXPECT_EQ(blue2[0].bottom(), red2[0].bottom());
    EXPECT_TRUE(ENHasText(*rec, "12"));  // the event counts
    EXPECT_TRUE(ENHasText(*rec, "3"));
    h.Shot("diagram_enover_iec");
}

TEST(DiagENOver, ColumnsAndLabelsOfEachDisplay)
{
    test::TDiagHost<TMviGraphENOver> h(900, 420);
    TMviGraphENOver& g = *h.g;
    for (int p = 0; p < 3; ++p) {
        g.FU[0][p] = 0.3 + 0.2 * p;
        g.FU[1][p] = 0.6 + 0.2 * p;
        g.FEne_U[0][p] = 0.2;
        g.FEne_U[1][p] = 0.5;
        g.FTHD[0][p] = 0.1 * (p + 1);
        g.FTHD[1][p] = 0.2 * (p + 1);
        g.FPLT[0][p] = 0.9;
        g.FPLT[1][p] = 1.4;
        g.FEvt[0][p] = p * 2;
        g.FEvt[1][p] = p * 0.3;
    }
    g.FFrq = {0.2, 0.4};
    g.FEne_Frq = {0.1, 0.3};
    g.FUU = {0.35, 0.6};
    g.FENE = true;
    g.FLtrSys = ls3Ltr;
    auto rec = h.Record();
    // seven columns: the second voltage column of a three-wire system shows L1, L2, L3
    int l12 = 0, l1 = 0;
    for (const auto& r : rec->Of(TPaintRecord::prText)) {
        l12 += r.Text == "L12";
        l1 += r.Text == "L1";
    }
    EXPECT_EQ(l12, 4);  // events, voltage, THD, flicker
    EXPECT_EQ(l1, 1);
    EXPECT_NE(rec->FindText("eng"), nullptr);
    EXPECT_NE(rec->FindText("weit"), nullptr);
    EXPECT_NE(rec->FindText("Unsymmetrie"), nullptr);
    h.Shot("diagram_enover_criteria");
    g.FLtrSys = ls4Ltr;
    rec = h.Record();
    l12 = 0;
    for (const auto& r : rec->Of(TPaintRecord::prText)) l12 += r.Text == "L12";
    EXPECT_EQ(l12, 1);
    g.FSkipEvt = true;
    rec = h.Record();
    EXPECT_EQ(rec->FindText("Ereignisse"), nullptr);

    // harmonics: 49 columns of width/49, numbers on odd orders only
    g.FDisp = ENHrm;
    for (int i = 2; i <= 50; ++i) {
        g.FHrm[0][i] = 0.5 / (i - 1);
        g.FHrm[1][i] = 1.2 / (i - 1);
    }
    rec = h.Record();
    const auto red = ENBars(*rec, CENTestRed);
    ASSERT_EQ(red.size(), 49u);
    EXPECT_TRUE(ENHasText(*rec, "49"));
    EXPECT_FALSE(ENHasText(*rec, "50"));
    h.Shot("diagram_enover_harmonics");
    g.FTHDDisp = true;
    g.FTHDSym = "THD-U";
    g.FHrmMax = 99;  // held to 50
    rec = h.Record();
    EXPECT_EQ(ENBars(*rec, QColor(250, 128, 114)).size(), 1u);
    EXPECT_NE(rec->FindText("THD-U"), nullptr);
    EXPECT_EQ(ENBars(*rec, CENTestRed).size(), 49u);

    g.FDisp = ENIHrm;
    for (int i = 0; i < 50; ++i) g.FIHrm[1][i] = 0.02 * i;
    rec = h.Record();
    const TPaintRecord* ih = rec->FindText("12.5");
    ASSERT_NE(ih, nullptr);
    EXPECT_NE(ih->Rotation, 0);
    h.Shot("diagram_enover_interharmonics");

    g.FDisp = ENFB;
    for (int b = 1; b <= 35; ++b) g.FFB[1][b] = b / 30.0;
    rec = h.Record();
    EXPECT_NE(rec->FindText("2100"), nullptr);  // band 1
    EXPECT_NE(rec->FindText("8900"), nullptr);  // band 35
    h.Shot("diagram_enover_bands");
    const QString pdf = h.PrintedText("diagram_enover_bands");
    EXPECT_TRUE(pdf.contains("Grenzwert")) << pdf.toStdString();

    // ResetVals clears the spectra and keeps the criteria
    g.ResetVals();
    EXPECT_EQ(g.FHrm[1][3], 0);
    EXPECT_EQ(g.FFB[1][35], 0);
    EXPECT_EQ(g.FIHrm[1][49], 0);
    EXPECT_EQ(g.FFrq[1], 0.4);
    EXPECT_DOUBLE_EQ(g.FU[1][2], 1.0);
}

} // namespace
