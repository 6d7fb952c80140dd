// The power quadrant diagram: quadrants of the points (P = Q = 0 in the first, without a power
// factor term), labels with and without the mean power factor, target lines along the axes,
// time colours, the real violation counts, the empty list, and the pictures.
#include "MviGraphCosPhi.h"

#include "MvGermanUser.h"

#include "DiagTestSupport.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace mv;

namespace {

class DiagPwrDiag : public ::testing::Test {
protected:
    test::TDiagHost<TMviGraphPwrDiag> h{760, 600};
    TMviGraphPwrDiag& g = *h.g;
    void SetUp() override
    {
        test::DiagCosPhiSetup(g, "Q1", "P1");
        g.SetCosPhi("");
    }
    void Add(float p, float q, int32_t sec = 0, float u = 230, float i = 20)
    {
        g.AddItem(test::DiagCosPhiSample(u, q, p, 0.9f, i, sec));
    }
};

TEST(DiagPwrDiagParts, QuadrantsAndTimeColours)
{
    struct Q {
        double p, q;
        int idx;
    };
    for (const Q c : {Q{0, 0, 0}, Q{1, 0, 0}, Q{0, 1, 0}, Q{-1, 0, 1}, Q{-1, -1, 2}, Q{0, -1, 3}, Q{5, -0.1, 3}}) {
        SCOPED_TRACE(testing::Message() << c.p << "," << c.q);
        EXPECT_EQ(TMviGraphPwrDiag::QuadrantIdx(c.p, c.q), c.idx);
    }
    struct T {
        int32_t sec;
        TColor col;
    };
    for (const T c : {T{0, RGB(0, 255, 255)}, T{21599, RGB(0, 255, 255)}, T{21600, RGB(0, 255, 0)},
                      T{43200, RGB(0, 128, 0)}, T{86399, RGB(0, 0, 255)}, T{86400, RGB(0, 0, 255)},
                      T{400000, RGB(0, 0, 255)}, T{-5, RGB(0, 255, 255)}}) {
        SCOPED_TRACE(c.sec);
        EXPECT_EQ(TMviGraphPwrDiag::TimeColor(c.sec), c.col);
    }
}

TEST_F(DiagPwrDiag, NoDataShowsTheRefusedSamples)
{
    Add(1000, 100, 0, 300);
    Add(10, 100, 0, 230, 0.1f);
    const auto rec = h.Record();
    EXPECT_NE(rec->FindText("NO DATA: RangeErr=2"), nullptr) << rec->Dump().toStdString();
}

TEST_F(DiagPwrDiag, QuadrantLabelsTargetLinesAndLegend)
{
    // quadrant I: five points at 45 degrees and one at the origin; II: five; III: one
    for (int i = 1; i <= 5; ++i) Add(1000.0f * i, 1000.0f * i, i * 3600);
    Add(0, 0, 30000);
    for (int i = 1; i <= 5; ++i) Add(-800.0f * i, 300.0f * i, 50000 + i * 3600);
    Add(-2000, -1500, 80000);
    Add(1000, 100, 0, 300);            // voltage outside the band
    Add(1000, 100, 0, 100);            // and another
    Add(10, 100, 0, 230, 0.1f);        // low current without power
    EXPECT_EQ(g.GetLstNum(), 12);
    auto rec = h.Record();
    for (int pass = 0; pass < 2; ++pass) {  // a second painting shows the same numbers
        SCOPED_TRACE(pass);
        // the origin counts as a point of quadrant I, but its 0/0 term is left out of the sum
        EXPECT_EQ(g.FCosPhiQuad[0].CosPhiNum, 6);
        EXPECT_NEAR(g.FCosPhiQuad[0].CosPhiSum, 5 * std::sqrt(0.5), 1e-9);
        EXPECT_FALSE(std::isnan(g.FCosPhiQuad[0].CosPhiSum));
        EXPECT_EQ(g.FCosPhiQuad[1].CosPhiNum, 5);
        EXPECT_NE(rec->FindText(QString::fromStdString(test::Shown("(I)=6 CosPhi=0.59"))), nullptr) << rec->Dump().toStdString();
        const TPaintRecord* q2 = rec->FindText("(II)=5");
        ASSERT_NE(q2, nullptr);
        EXPECT_EQ(q2->Text, "(II)=5");  // five points: no power factor
        EXPECT_NE(rec->FindText("(III)=1"), nullptr);
        EXPECT_NE(rec->FindText("(IV)=0"), nullptr);
        EXPECT_NE(rec->FindText("UC=230 V (2 violated)"), nullptr) << rec->Dump().toStdString();
        EXPECT_NE(rec->FindText("INom=100 A (1 violated)"), nullptr);
        EXPECT_NE(rec->FindText("Elemente=12"), nullptr);
        EXPECT_NE(rec->FindText("00:00-06:00"), nullptr);
        EXPECT_NE(rec->FindText("18:00-00:00"), nullptr);
        rec = h.Record();
    }
    // time colours of the points
    int lime = 0;
    for (const auto& r : rec->Of(TPaintRecord::prRect)) lime += r.Brush == QColor(0, 255, 0) && r.Box.width() == 3;
    EXPECT_EQ(lime, 1);  // only the origin was measured between 06:00 and 12:00
    h.Shot("diagram_pwrdiag");
    const QString pdf = h.PrintedText("diagram_pwrdiag");
    EXPECT_TRUE(pdf.contains("Wirkleistung P1")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("Pixelfarbe:")) << pdf.toStdString();
}

TEST_F(DiagPwrDiag, TargetLinesAlongTheAxes)
{
    for (int i = 1; i <= 12; ++i) Add(1000.0f * i * (i % 2 ? 1 : -1), 700.0f * i * (i % 3 ? 1 : -1), i * 7000);
    g.SetCosPhi(test::Shown("1;1;20;clRed;2;0;20;clFuchsia;0;0.9;20;clYellow;4;0.8;20;clTeal"));
    const auto rec = h.Record();
    const QPoint cp = QPoint(g.FXXNorm.YNorm(0), g.FYYNorm.YNorm(0));
    const auto lineOf = [&](QColor col) -> std::optional<TPaintRecord> {
        for (const auto& r : rec->Of(TPaintRecord::prLine))
            if (r.Pen == col && r.Points[0] == QPointF(cp)) return r;
        return std::nullopt;
    };
    const auto l1 = lineOf(ToQColor(clRed));
    ASSERT_TRUE(l1) << rec->Dump().toStdString();
    EXPECT_EQ(l1->Points[1], QPointF(g.FXXNorm.YNorm(g.FXXNorm.SclMax()), cp.y()));  // cos 1 along P to +Pmax
    const auto l2 = lineOf(ToQColor(clFuchsia));
    ASSERT_TRUE(l2);
    EXPECT_EQ(l2->Points[1], QPointF(cp.x(), g.FYYNorm.YNorm(g.FYYNorm.SclMax())));  // cos 0 up Q to +Qmax
    EXPECT_FALSE(lineOf(ToQColor(clYellow)));  // quadrant 0: none
    const auto l4 = lineOf(ToQColor(clTeal));
    ASSERT_TRUE(l4);
    EXPECT_GT(l4->Points[1].x(), cp.x());
    EXPECT_GT(l4->Points[1].y(), cp.y());
    EXPECT_NE(rec->FindText(QString::fromStdString(test::Shown("CosPhi=0.8"))), nullptr);
    h.Shot("diagram_pwrdiag_lines");
}

} // namespace
