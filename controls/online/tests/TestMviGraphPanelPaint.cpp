// Pictures of the online display panel: value table (plain and meter layout), vector diagram
// with its scales, harmonic and interharmonic bars and the load flow, checked through the
// recorded drawing and saved as screenshots of each kind.
#include "MviGraphPanel.h"

#include "MvGermanUser.h"

#include "MvCanvas.h"
#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <memory>

using namespace mv;

namespace {

class OnlinePanelPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::TestApp();
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = FGlobal.StyleFontCol = clBlack;
        FGlobal.StyleBtnCol = 0xD0D0D0;
        host = std::make_unique<QWidget>();
        host->resize(700, 600);
        p = new TMviGraphPanel(host.get());
        p->setGeometry(0, 0, 700, 600);
        p->SetMvVirtuVer(mviI3);
    }
    std::unique_ptr<TMvPaintRecorder> Paint()
    {
        auto rec = std::make_unique<TMvPaintRecorder>(p->size());
        TMvCanvas can(rec.get());
        EXPECT_TRUE(p->ZeichneBild(can, QRect(QPoint(0, 0), p->size()), false));
        return rec;
    }
    void Shot(const char* name)
    {
        p->FForceGene = true;
        EXPECT_TRUE(mv::test::SaveScreenshot(*p, QString::fromLatin1(name)));
    }
    // Lines that start at `from` drawn in `col`, with their angle (degrees, counter-clockwise)
    // and length.
    static std::vector<std::pair<double, double>> RaysFrom(const TMvPaintRecorder& rec, QPointF from, TColor col)
    {
        std::vector<std::pair<double, double>> out;
        for (const auto& r : rec.Of(TPaintRecord::prLine)) {
            if (r.Pen != ToQColorForTest(col) || (r.Points[0] - from).manhattanLength() > 1) continue;
            const QPointF d = r.Points[1] - r.Points[0];
            out.emplace_back(std::atan2(-d.y(), d.x()) * 180 / M_PI, std::hypot(d.x(), d.y()));
        }
        return out;
    }
    static QColor ToQColorForTest(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
    std::unique_ptr<QWidget> host;
    TMviGraphPanel* p = nullptr;
};

TEST(OnlinePanelScale, VectorScales)
{
    EXPECT_DOUBLE_EQ(TMviGraphPanel::VecScale(693, 690, true), 690);  // 770 lies within 25 % of 690
    EXPECT_DOUBLE_EQ(TMviGraphPanel::VecScale(380, 690, true), 420);
    EXPECT_DOUBLE_EQ(TMviGraphPanel::VecScale(0, 690, true), 690);
    EXPECT_NEAR(TMviGraphPanel::VecScale(5, 10, false), 5.5, 1e-6);  // 5.5 is 25 % below 10
    EXPECT_DOUBLE_EQ(TMviGraphPanel::VecScale(9, 10, false), 10);
}

TEST_F(OnlinePanelPaint, ValueTablePlainAndMeter)
{
    p->SetShowKind(shDefault, "Werte");
    p->SetMeterMode(false);
    p->SetColCount(3);
    p->SetRecLen(7);
    for (int i = 0; i < 7; ++i) {
        p->SetSymAt(i, "U" + std::to_string(i + 1));
        p->SetUntAt(i, "V");
        p->SetValAt(i, std::to_string(230 + i));
    }
    auto rec = Paint();
    EXPECT_EQ(p->FRowCnt, 3);
    EXPECT_EQ(p->FAlign, alNone);
    const TPaintRecord* r0 = rec->FindText("U1=230 V");
    const TPaintRecord* r3 = rec->FindText("U4=233 V");
    const TPaintRecord* r6 = rec->FindText("U7=236 V");
    ASSERT_TRUE(r0 && r3 && r6) << rec->Dump().toStdString();
    EXPECT_EQ(int(r3->Box.left() - r0->Box.left()), p->FColWid);
    EXPECT_EQ(int(r6->Box.left() - r0->Box.left()), 2 * p->FColWid);
    EXPECT_NEAR(r6->Box.top(), r0->Box.top(), 1);
    // selection mode: a box per record, crossed when selected
    p->SetSelItm("1,0");
    p->SetSelMode(true);
    rec = Paint();
    size_t boxes = 0;
    for (const auto& r : rec->Of(TPaintRecord::prRect)) boxes += r.Brush.isValid() ? 0 : 1;
    EXPECT_EQ(boxes, 7U);
    EXPECT_EQ(rec->Of(TPaintRecord::prLine).size(), 8U + 2U);  // the frame and one crossed box
    Shot("online_panel_table_select");
    // the mouse finds the records where the table put them
    p->SetSelMode(false);
    p->SetSelItm("");
    Paint();
    p->MouseUpPnt(p, QPoint(p->FColWid + 3, p->FRowHei + 3));
    EXPECT_EQ(p->GetSelItm(), "0,0,0,0,1,0,0,");

    // a short panel leaves out what would start below its bottom
    p->setGeometry(0, 0, 700, 40);
    p->SetSelItm("");
    rec = Paint();
    EXPECT_TRUE(rec->FindText("U1=230 V"));
    EXPECT_FALSE(rec->FindText("U3=232 V"));
    // the next columns keep their places: their top rows are drawn
    const TPaintRecord* top2 = rec->FindText("U4=233 V");
    ASSERT_TRUE(top2) << rec->Dump().toStdString();
    EXPECT_EQ(int(top2->Box.left() - rec->FindText("U1=230 V")->Box.left()), p->FColWid);
    EXPECT_TRUE(rec->FindText("U7=236 V"));
    EXPECT_FALSE(rec->FindText("U6=235 V"));
    p->setGeometry(0, 0, 700, 600);

    // meter layout: frequency under "Netz:", voltage under an empty heading, unknown not drawn
    p->SetShowKind(shDefault, "Werte");
    p->SetMeterMode(true);
    p->SetRecLen(3);
    p->SetSymAt(0, "F");
    p->SetUntAt(0, "Hz");
    p->SetValAt(0, "50.01");
    p->SetGroup(0, valfrq);
    p->SetSymAt(1, "U1");
    p->SetUntAt(1, "V");
    p->SetValAt(1, "231");
    p->SetGroup(1, valule);
    p->SetSymAt(2, "X");
    p->SetValAt(2, "1");
    p->SetGroup(2, valunknown);
    rec = Paint();
    EXPECT_EQ(p->FColCnt, 3);
    const TPaintRecord* netz = rec->FindText("Netz:");
    const TPaintRecord* f = rec->FindText("F=50.01 Hz");
    const TPaintRecord* u = rec->FindText("U1=231 V");
    ASSERT_TRUE(netz && f && u) << rec->Dump().toStdString();
    EXPECT_NEAR(f->Box.left(), netz->Box.left(), 1);
    EXPECT_EQ(int(u->Box.left() - f->Box.left()), p->FColWid);
    EXPECT_FALSE(rec->FindText("X="));
    Shot("online_panel_table_meter");
}

TEST_F(OnlinePanelPaint, VectorDiagramScalesAndCurrents)
{
    p->setGeometry(0, 0, 600, 600);
    p->SetShowKind(shVecUI, "Vektoren");
    p->SetReferenceVal("690\r\n10");
    p->SetLegend(true);
    p->SetVectorDiag("D\r\n2000;399;400;5;693;690;692\r\n0;-120;120;30;30;-90;150\r\n8;9;20\r\n30;0;0");
    auto rec = Paint();
    EXPECT_EQ(p->FAlign, alClient);
    EXPECT_TRUE(rec->FindText(QString::fromStdString(test::Shown("398.4 V/")))) << rec->Dump().toStdString();  // 690 / sqrt 3
    EXPECT_TRUE(rec->FindText("Vektor-Diagramm"));
    EXPECT_TRUE(rec->FindText("UC=690 V IN=10 A"));
    const QPointF c(QRect(0, 0, 600, 600).center());
    const auto i1 = RaysFrom(*rec, c, CVectCol[0]);
    // U1E points up; I1 at 30 degrees behind it is drawn 30 degrees clockwise of it
    bool found60 = false;
    for (auto [a, len] : i1) found60 = found60 || std::abs(a - 60) < 1;
    EXPECT_TRUE(found60) << rec->Dump().toStdString();
    // U1E of 2000 V on a scale of 690 V: held to twice the unit radius
    const int32_t R = static_cast<int32_t>(std::nearbyint(601 / 3.0));
    double longest = 0;
    for (const auto& r : rec->Of(TPaintRecord::prLine))
        if (r.Pen == ToQColorForTest(CVectCol[0])) longest = std::max(longest, std::hypot(r.Box.width(), r.Box.height()));
    EXPECT_NEAR(longest, 2 * R, 1.5);
    Shot("online_panel_vectors");

    p->SetVectorDiag("D\r\n220;219;221;0;380;381;379\r\n0;-120;120;0;30;-90;150\r\n0;0;0\r\n0;0;0");
    rec = Paint();
    EXPECT_TRUE(rec->FindText(QString::fromStdString(test::Shown("242.5 V")))) << rec->Dump().toStdString();  // 420 / sqrt 3
    EXPECT_FALSE(rec->FindText("V/"));
    Shot("online_panel_vectors_380");

    // without positive references only the background
    p->SetReferenceVal("0\r\n0");
    rec = Paint();
    EXPECT_TRUE(rec->Of(TPaintRecord::prLine).empty());
}

TEST_F(OnlinePanelPaint, HarmonicBars)
{
    p->SetShowKind(shHrmULE, "U-Harmonische");
    std::string l = "0;0;0;0;0;3;0;9";  // order 5: half the scale, order 7: beyond it
    p->SetHrmLimits("1;1;1;1;1;1");
    p->SetHarmonic("D\r\n" + l + "\r\n0;0;2;0;0;1\r\n0;0;1");
    p->FMaxHrm = 6;
    auto rec = Paint();
    std::vector<double> heights;
    for (const auto& r : rec->Of(TPaintRecord::prRect))
        if (r.Brush == ToQColorForTest(CVectCol[0])) heights.push_back(r.Box.height());
    ASSERT_EQ(heights.size(), 2U) << rec->Dump().toStdString();
    EXPECT_NEAR(heights[0], std::trunc(heights[1] / 2), 1);  // 3 % of 6 % is half the area
    EXPECT_TRUE(rec->FindText(QString::fromStdString(test::Shown("4.5 %"))));
    EXPECT_TRUE(rec->FindText(QString::fromStdString(test::Shown("1.5 %"))));
    Shot("online_panel_harmonics");

    p->SetShowKind(shIHrmIL, "I-Zwischenharmonische");
    p->SetHarmonic("D\r\n0;2;0;1\r\n1;0;0;0.5\r\n0.5");
    p->FMaxHrm = 6;
    rec = Paint();
    EXPECT_TRUE(rec->FindText("0.5"));
    EXPECT_TRUE(rec->FindText("2.5"));
    EXPECT_FALSE(rec->FindText(QString::fromStdString(test::Shown("1.5 A"))) == nullptr);  // a scale line label in A
    for (const auto& r : rec->Of(TPaintRecord::prText)) EXPECT_NE(r.Text, QStringLiteral("1.5"));
    Shot("online_panel_interharmonics_current");
}

TEST_F(OnlinePanelPaint, LoadFlowDirectionsAndAngles)
{
    p->SetMvVirtuVer(mviI4);
    p->SetShowKind(shLoadFlow, "Lastfluss");
    p->SetLegend(true);
    std::string s = "LF\r\n";
    for (int ph = 0; ph < 3; ++ph) {
        std::string v, c;
        for (int o = 1; o <= 30; ++o) {
            v += std::to_string(o == 1 ? 100 : (o == 5 ? 4 : (o % 3 == 0 ? 2 : 1))) + ";";
            c += std::to_string(o == 1 ? 50 : (o == 5 ? 10 : 3)) + ";";
        }
        s += v + "\r\n" + c + "\r\n";
    }
    s += "16;0;0\r\n";  // bit 4 of phase 1: order 5 flows the other way
    for (int ph = 0; ph < 3; ++ph) {
        for (int o = 2; o <= 30; ++o) s += std::to_string(o * 10 + ph) + ";";
        s += "\r\n";
    }
    p->SetLoadFlow(s);
    auto rec = Paint();
    EXPECT_TRUE(rec->FindText("Fluss-Richtung"));
    EXPECT_TRUE(rec->FindText("U1EH1 - I1Hn"));
    EXPECT_TRUE(rec->FindText("20 °") || rec->FindText("20°")) << rec->Dump().toStdString();
    // order 1 shows no angles: no text "0 °"
    for (const auto& r : rec->Of(TPaintRecord::prText)) EXPECT_FALSE(r.Text.startsWith(QStringLiteral("0 °")));
    // the voltage bars of phase 1: order 1 (above the scale) half the area upwards, order 5 downwards
    std::vector<QRectF> bars;
    for (const auto& r : rec->Of(TPaintRecord::prRect))
        if (r.Brush == ToQColorForTest(CVectCol[0])) bars.push_back(r.Box);
    ASSERT_GE(bars.size(), 5U);
    const QRectF first = bars[0], fifth = bars[4];
    EXPECT_NEAR(first.bottom(), fifth.top(), 1.5);  // both meet at the axis
    EXPECT_NEAR(fifth.height(), 4 / 4.2 * first.height(), 1.5);  // 4 of a scale of 4 + 5 %
    Shot("online_panel_loadflow");
}

TEST_F(OnlinePanelPaint, EveryKindPaintsItsPicture)
{
    p->SetMvVirtuVer(mviU3);  // two voltage systems: the second vector kind has its own reference
    std::string harm = "D\r\n";
    for (int ph = 0; ph < 3; ++ph) {
        for (int o = 0; o <= 50; ++o) harm += std::to_string(o == 1 ? 100.0 : 3.0 / (o + ph + 1)) + ";";
        harm += "\r\n";
    }
    for (size_t k = 0; k < EnumCount<TShowKind>; ++k) {
        const TShowKind kind = TShowKind(k);
        const std::string nm(EnumName(kind));
        p->SetShowKind(kind, nm);
        p->SetReferenceVal("400\r\n400");
        p->SetHrmLimits("2;5;1;6;0.5;5;0.5;1.5;0.5;3.5;0.5;3;0.5;0.5;0.5;2;0.5;1.5;0.5;0.5;0.5;1.5;0.5;1.5");
        p->SetRecLen(2);
        p->SetSymAt(0, "U1");
        p->SetUntAt(0, "V");
        p->SetValAt(0, "231");
        p->SetGroup(0, valule);
        p->SetSymAt(1, "F");
        p->SetUntAt(1, "Hz");
        p->SetValAt(1, "49.98");
        p->SetGroup(1, valfrq);
        p->SetVectorDiag("D\r\n231;230;232;2;400;399;401\r\n0;-120;120;10;30;-90;150");
        p->SetHarmonic(harm);
        auto rec = Paint();
        EXPECT_FALSE(rec->Records().empty()) << nm;
        if (TMviGraphPanel::IsCurrentBars(kind)) {
            EXPECT_TRUE(rec->FindText(QStringLiteral(" A"))) << nm;
        } else if (kind >= shHrmULE) {
            EXPECT_TRUE(rec->FindText(QStringLiteral(" %"))) << nm;
        }
        Shot(("online_panel_kind_" + nm).c_str());
    }
}

} // namespace
