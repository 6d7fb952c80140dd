// The cos phi diagram: the error text below 11 samples, the cloud with its target
// characteristic, sections and regression, the power factor display with its limits, the real
// count of refused samples in the legend, and the pictures.
#include "MviGraphCosPhi.h"

#include "MvGermanUser.h"

#include "DiagTestSupport.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

class DiagCosPhiPaint : public ::testing::Test {
protected:
    test::TDiagHost<TMviGraphCosPhi> h{820, 520};
    TMviGraphCosPhi& g = *h.g;
    void SetUp() override
    {
        test::DiagCosPhiSetup(g, "Q", "CosPhi");
        g.SetSollKL(test::Shown("225;0;235;0.2;0.95;1"));
    }
    void Add(float u, float q, float p = 5000, float cosPhi = 0.98f, float i = 20)
    {
        g.AddItem(test::DiagCosPhiSample(u, q, p, cosPhi, i, 0));
    }
    // 3 samples below the characteristic, 5 on it, 3 above it
    void AddSections()
    {
        for (int i = 0; i < 3; ++i) Add(220, 0.05f);
        for (float u : {225.0f, 227.5f, 230.0f, 232.5f, 235.0f}) Add(u, (u - 225) / 50);
        for (int i = 0; i < 3; ++i) Add(240, 0.3f);
    }
    static int Points(const TMvPaintRecorder& rec, QColor col)
    {
        int n = 0;
        for (const auto& r : rec.Of(TPaintRecord::prRect)) n += r.Brush == col && r.Box.width() == 3;
        return n;
    }
};

TEST_F(DiagCosPhiPaint, TenSamplesShowTheErrorTextElevenTheCloud)
{
    for (int i = 0; i < 10; ++i) Add(228 + i * 0.2f, 0.1f);
    Add(300, 0.1f);  // refused: outside the voltage band
    auto rec = h.Record();
    EXPECT_NE(rec->FindText("ERROR Intervals=10"), nullptr) << rec->Dump().toStdString();
    EXPECT_EQ(Points(*rec, QColor(0, 128, 0)), 0);
    h.Shot("diagram_cosphi_error");
    Add(229, 0.12f);
    rec = h.Record();
    EXPECT_EQ(rec->FindText("ERROR"), nullptr);
    EXPECT_EQ(Points(*rec, QColor(0, 128, 0)), 11 + 3);  // and three in the legend
    EXPECT_NE(rec->FindText("Messwerte=11 [ungültig=1]"), nullptr) << rec->Dump().toStdString();
}

TEST_F(DiagCosPhiPaint, CharacteristicSectionsAndRegression)
{
    AddSections();
    Add(150, 0.1f);
    Add(229, 0.1f, 10, 0.9f, 0.1f);  // low current without power: refused
    auto rec = h.Record();
    EXPECT_EQ(g.FSection[0].Num, 3);
    EXPECT_EQ(g.FSection[1].Num, 5);
    EXPECT_EQ(g.FSection[2].Num, 3);
    EXPECT_NE(rec->FindText("Messwerte=11 [ungültig=2]"), nullptr) << rec->Dump().toStdString();
    EXPECT_NE(rec->FindText(QString::fromStdString(test::Shown("Abschnitt 1: Anzahl=3 Abw.=0.05"))), nullptr) << rec->Dump().toStdString();
    EXPECT_NE(rec->FindText("Abschnitt 2: Anzahl=5 Abw.=0"), nullptr);
    EXPECT_NE(rec->FindText(QString::fromStdString(test::Shown("Abschnitt 3: Anzahl=3 Abw.=0.1"))), nullptr);
    EXPECT_NE(rec->FindText("UG=225 V"), nullptr);
    EXPECT_NE(rec->FindText(QString::fromStdString(test::Shown("OG=0.2 -"))), nullptr);
    EXPECT_NE(rec->FindText("UC=230 V"), nullptr);
    // the characteristic: one line from the left edge over both corners to the right edge
    std::vector<TPaintRecord> kl;
    for (const auto& r : rec->Of(TPaintRecord::prPolyline))
        if (r.Pen == QColor(255, 0, 0)) kl.push_back(r);
    ASSERT_EQ(kl.size(), 1u);
    ASSERT_EQ(kl[0].Points.size(), 4);
    EXPECT_EQ(kl[0].Points[1].x(), g.FXXNorm.YNorm(225));
    EXPECT_EQ(kl[0].Points[2].y(), g.FYYNorm.YNorm(0.2));
    // the regression line of the cloud, besides its legend sample
    int blueLines = 0;
    for (const auto& r : rec->Of(TPaintRecord::prLine)) blueLines += r.Pen == QColor(0, 0, 255);
    EXPECT_EQ(blueLines, 2);
    h.Shot("diagram_cosphi_qsmax");
    const QString pdf = h.PrintedText("diagram_cosphi_qsmax");
    EXPECT_TRUE(pdf.contains("Mittlere Sollwert-Abweichung:")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("Spannung [V]")) << pdf.toStdString();

    // a corner outside the axis ranges: no characteristic, Uc line or section numbers, but the
    // deviations are still listed
    g.SetSollKL(test::Shown("200;0;235;0.2"));
    rec = h.Record();
    for (const auto& r : rec->Of(TPaintRecord::prPolyline)) EXPECT_NE(r.Pen, QColor(255, 0, 0));
    EXPECT_EQ(rec->FindText("UC="), nullptr);
    EXPECT_NE(rec->FindText("Abschnitt 1:"), nullptr);
    EXPECT_EQ(rec->FindText("Abschnitt 1: Anzahl"), nullptr);
    EXPECT_NE(rec->FindText("Abschnitt 2: Anzahl=8"), nullptr);
}

TEST_F(DiagCosPhiPaint, PowerFactorDisplayWithItsLimits)
{
    for (int i = 0; i < 40; ++i) Add(230, 0.1f, 2000 + 400 * i, 0.95f + 0.0012f * i);
    g.SetCosPhiPDisp(true);
    g.FCosPhiLowLim = 0.96;
    g.FCosPhiUppLim = 0.99;
    auto rec = h.Record();
    EXPECT_EQ(Points(*rec, QColor(0, 0, 255)), 40 + 3);
    std::vector<int> ys;
    for (const auto& r : rec->Of(TPaintRecord::prLine))
        if (r.Pen == QColor(255, 0, 0) && r.Points[0].y() == r.Points[1].y() && r.Box.width() > 400)
            ys.push_back(static_cast<int>(r.Points[0].y()));
    EXPECT_EQ(ys, (std::vector<int>{g.FYYNorm.YNorm(0.96), g.FYYNorm.YNorm(0.99)}));
    EXPECT_NE(rec->FindText(QString::fromStdString(test::Shown("CosPhi untere Grenze=0.96"))), nullptr) << rec->Dump().toStdString();
    EXPECT_NE(rec->FindText(QString::fromStdString(test::Shown("CosPhi obere Grenze=0.99"))), nullptr);
    EXPECT_NE(rec->FindText("Leistung [kW]"), nullptr) << rec->Dump().toStdString();
    EXPECT_EQ(rec->FindText("Abschnitt"), nullptr);
    h.Shot("diagram_cosphi_pf");
}

} // namespace
