// The phasor diagram: angles from the six magnitudes, symmetrical components, the ring of past
// moments with the ten-second hold on an injected clock, click areas, and pictures.
#include "MviGraphPointer.h"

#include "MvCanvas.h"
#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <memory>
#include <numbers>

using namespace mv;

namespace {

// Checks the phasor diagram by feeding it six magnitudes and comparing the complex phasors, the
// symmetrical components and the recorded picture with worked values. A measurement either only
// updates the diagram or is also stored in the ring of past moments, from which a click on the
// strip recalls one. Painting places the strip and the other click areas, so a test has to paint
// before it clicks. The hold on a recalled moment runs on a clock that the tests move by hand.
double PtrTestDeg(std::complex<double> z) { return std::arg(z) * 180 / std::numbers::pi; }

void ExpectPhasor(std::complex<double> z, double mag, double deg, const char* what)
{
    EXPECT_NEAR(std::abs(z), mag, 0.01) << what;
    if (mag > 0.01) {
        double d = PtrTestDeg(z) - deg;
        while (d > 180) d -= 360;
        while (d < -180) d += 360;
        // Degrees to 0.01, or the phasor itself to 0.01 where the magnitude is small.
        const double off = std::abs(z - std::polar(mag, deg * std::numbers::pi / 180));
        EXPECT_TRUE(std::abs(d) <= 0.01 || off <= 0.01) << what << " angle " << PtrTestDeg(z) << " off " << off;
    }
}

class PhasorView : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::TestApp();
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = FGlobal.StyleFontCol = clBlack;
        host = std::make_unique<QWidget>();
        host->resize(500, 500);
        p = new TMviGraphPointer(host.get());
        p->setGeometry(0, 0, 500, 500);
        // The lambda reads the member at each call, so a test moves the time in milliseconds
        // simply by changing tick.
        p->FTickFunc = [this] { return tick; };
    }
    std::unique_ptr<TMvPaintRecorder> Paint()
    {
        auto rec = std::make_unique<TMvPaintRecorder>(p->size());
        TMvCanvas can(rec.get());
        EXPECT_TRUE(p->ZeichneBild(can, QRect(QPoint(0, 0), p->size()), false));
        return rec;
    }
    void Click(QPoint at) { p->MouseUpPoint(p, TPoint{at.x(), at.y()}); }
    // Gives the middle of the j-th field, counted from the left. With a strip 200 wide and 20
    // entries a field is 10 wide, and j = 18 lies 185 from the left edge. The division is done in
    // double, so that a width that does not divide evenly does not shift the later fields.
    QPoint StripPoint(int j) const
    {
        const TPtrRgn& r = p->RgnHist();
        const double dx = (r.R - r.L) / double(p->GetHistLen());
        return QPoint(r.L + int(dx * j + dx / 2), (r.T + r.B) / 2);
    }
    void Shot(const char* name)
    {
        p->FForceGene = true;
        EXPECT_TRUE(mv::test::SaveScreenshot(*p, QString::fromLatin1(name)));
    }
    uint32_t tick = 500000;
    std::unique_ptr<QWidget> host;
    TMviGraphPointer* p = nullptr;
};

const TLeiter CSymLN = {230, 230, 230};
const TLeiter CSymLL = {float(230 * std::sqrt(3.0)), float(230 * std::sqrt(3.0)), float(230 * std::sqrt(3.0))};
const TLeiter CAsymLN = {230, 230, 200};
// Line voltages that fit the star 230, 230, 200 at 120 degrees: the square root of 230² + 200² +
// 230·200 is 372.69 for the two sides that touch phase 3.
const TLeiter CAsymLL = {398.37f, 372.69f, 372.69f};

TEST_F(PhasorView, SymmetricAndAsymmetricCases)
{
    p->RechneZeiger(46000.5, CSymLN, CSymLL, false);
    // These are references into the view, so they show the new phasors after each later call
    // without being fetched again.
    const auto& ln = p->GetULN();
    const auto& ll = p->GetULL();
    const auto& sy = p->GetSym();
    ExpectPhasor(ln[0].Cmpl, 230, 0, "U1N");
    ExpectPhasor(ln[1].Cmpl, 230, -120, "U2N");
    ExpectPhasor(ln[2].Cmpl, 230, 120, "U3N");
    // U12 is U2N minus U1N, which gives -150 degrees; with the opposite sign it would be 30. The
    // loop further down checks this rule for the three sides.
    ExpectPhasor(ll[0].Cmpl, 398.37, -150, "U12");
    ExpectPhasor(ll[1].Cmpl, 398.37, 90, "U23");
    ExpectPhasor(ll[2].Cmpl, 398.37, -30, "U31");
    ExpectPhasor(sy[koNull].Cmpl, 0, 0, "zero");
    ExpectPhasor(sy[koMit].Cmpl, 230, 0, "positive");
    ExpectPhasor(sy[koGegen].Cmpl, 0, 0, "negative");

    p->RechneZeiger(46000.6, CAsymLN, CAsymLL, false);
    ExpectPhasor(ln[0].Cmpl, 230, 0, "U1N");
    ExpectPhasor(ln[1].Cmpl, 230, -120, "U2N");
    ExpectPhasor(ln[2].Cmpl, 200, 120, "U3N");
    ExpectPhasor(ll[0].Cmpl, 398.37, -150, "U12");
    ExpectPhasor(ll[1].Cmpl, 372.69, 87.69, "U23");
    ExpectPhasor(ll[2].Cmpl, 372.69, -27.69, "U31");
    // Phase 3 lacks 30 at 120 degrees. A third of that, turned round, is the zero component: 10 at
    // -60. The positive component is (230 + 230 + 200) / 3 = 220.
    ExpectPhasor(sy[koNull].Cmpl, 10, -60, "zero");
    ExpectPhasor(sy[koMit].Cmpl, 220, 0, "positive");
    ExpectPhasor(sy[koGegen].Cmpl, 10, 60, "negative");
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::abs(ll[k].Cmpl - (ln[(k + 1) % 3].Cmpl - ln[k].Cmpl)), 0.02) << k;
    EXPECT_DOUBLE_EQ(p->Zeit(), 46000.6);

    p->SetNominal(230);
    p->SetShowNull(true);
    p->SetShowMit(true);
    p->SetShowGegen(true);
    // Odd steps are the asymmetric ones, so the last of the eight moments is asymmetric and the
    // picture shows that case.
    for (int i = 0; i < 8; ++i) p->RechneZeiger(46000.6 + i, i % 2 ? CAsymLN : CSymLN, i % 2 ? CAsymLL : CSymLL, true);
    Shot("PhasorAsymmetric");
}

// Zero magnitudes and magnitudes that form no triangle give finite phasors and a usable picture.
TEST_F(PhasorView, DegenerateMagnitudesDivideNothing)
{
    // In the third case 10 + 10 is less than 100, so no triangle closes. In the fourth each
    // triangle closes, but with angles of about 0.25 degrees, far from a full turn together.
    const std::vector<std::pair<TLeiter, TLeiter>> cases = {
        {{0, 0, 0}, {0, 0, 0}},
        {{230, 0, 230}, {230, 230, 400}},
        {{10, 10, 10}, {100, 100, 100}},
        {{230, 230, 230}, {1, 1, 1}},
        {{NAN, -5, INFINITY}, {398, NAN, 398}},
    };
    p->SetShowNull(true);
    p->SetShowMit(true);
    p->SetShowGegen(true);
    for (const auto& [un, uu] : cases) {
        p->RechneZeiger(46000.5, un, uu, true);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(p->GetULN()[k].Cmpl.real()) && std::isfinite(p->GetULN()[k].Cmpl.imag()));
            EXPECT_TRUE(std::isfinite(p->GetULL()[k].Cmpl.real()) && std::isfinite(p->GetULL()[k].Cmpl.imag()));
            EXPECT_TRUE(std::isfinite(std::abs(p->GetSym()[k].Cmpl)));
            // The entry just written lies one before the write position; adding 19 modulo 20 steps
            // back without going below zero.
            EXPECT_TRUE(std::isfinite(p->History()[size_t((p->HistPtr() + 19) % 20)].BSym[k]));
        }
        Paint();
    }
    // A flat triangle: U31 = U1N + U3N puts phase 3 opposite phase 1.
    p->RechneZeiger(46000.5, {230, 230, 230}, {398.37f, 398.37f, 460}, false);
    ExpectPhasor(p->GetULN()[2].Cmpl, 230, 180, "flat U3N");
    p->SetNominal(0);
    p->SetNominal(-3);
    // After 0 and -3 the nominal value reads 100, so it remains usable as a divisor.
    EXPECT_DOUBLE_EQ(p->GetNominal(), 100);
}

TEST_F(PhasorView, ConstructionPictureAndArrowheads)
{
    // Nothing has been measured yet: the view starts with a symmetrical star of 100, whose sides
    // are 100·√3 = 173.21.
    const auto& ln = p->GetULN();
    ExpectPhasor(ln[1].Cmpl, 100, -120, "U2N");
    ExpectPhasor(p->GetULL()[0].Cmpl, 173.21, -150, "U12");
    auto rec = Paint();
    EXPECT_TRUE(rec->FindText("Zeiger"));
    for (const char* n : {"Null", "Mit", "Gegen"}) EXPECT_TRUE(rec->FindText(n));
    // The triangle runs through the tips of the star.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(p->GetULL()[k].P1, ln[k].P2);
        EXPECT_EQ(p->GetULL()[k].P2, ln[(k + 1) % 3].P2);
    }
    // Three heads at the star point, three at the tips of the triangle.
    EXPECT_EQ(rec->Of(TPaintRecord::prPolygon).size(), 6u) << rec->Dump().toStdString();
    Shot("PhasorConstruction");

    // Phasors of 15 or less have no head: here the star's (10), not the triangle's (17.3).
    p->RechneZeiger(46000.5, {10, 10, 10}, {17.32f, 17.32f, 17.32f}, false);
    EXPECT_EQ(Paint()->Of(TPaintRecord::prPolygon).size(), 3u);

    // Too small a control draws nothing and still succeeds.
    p->setGeometry(0, 0, 30, 200);
    auto small = Paint();
    EXPECT_TRUE(small->Records().empty());
}

TEST_F(PhasorView, ComponentTextsStableOverTwoPaints)
{
    p->RechneZeiger(46000.5, CAsymLN, CAsymLL, false);
    p->SetShowMit(true);
    p->SetShowGegen(true);
    auto first = Paint();
    // Painting must leave the phasors as they are. If it scaled them in place, the second picture
    // would show other numbers than the first.
    auto second = Paint();
    for (const char* part : {"Mit -> ", "Gegen -> "}) {
        ASSERT_TRUE(first->FindText(part) && second->FindText(part)) << part;
        EXPECT_EQ(first->FindText(part)->Text, second->FindText(part)->Text);
    }
    EXPECT_TRUE(first->FindText("Mit -> 220"));
    EXPECT_TRUE(first->FindText("Gegen -> 10"));
    ExpectPhasor(p->GetSym()[koMit].Cmpl, 220, 0, "positive kept");
}

TEST_F(PhasorView, HoldOfPickedMomentWithInjectedClock)
{
    Paint();  // places the strip
    p->RechneZeiger(46000.1, CAsymLN, CAsymLL, true);  // entry 0
    p->RechneZeiger(46000.2, CSymLN, CSymLL, true);    // entry 1
    EXPECT_EQ(p->HistPtr(), 2);

    // An empty position picks its index but shows nothing and holds nothing.
    Click(StripPoint(10));
    // The field is counted from the write position: (2 + 10) mod 20 = 12.
    EXPECT_EQ(p->HistUser(), 12);
    EXPECT_FALSE(p->Holding());

    // Oldest at the left: position 18 of the ring starting at 2 is entry 0.
    Click(StripPoint(18));
    EXPECT_EQ(p->HistUser(), 0);
    EXPECT_TRUE(p->Holding());
    ExpectPhasor(p->GetULN()[2].Cmpl, 200, 120, "held U3N");
    EXPECT_DOUBLE_EQ(p->Zeit(), 46000.1);

    // Live moments during the hold go into the ring with their own components, not the held ones.
    tick += 9000;
    p->RechneZeiger(46000.3, CSymLN, CSymLL, true);
    ExpectPhasor(p->GetULN()[2].Cmpl, 200, 120, "still held");
    const THistory& h = p->History()[2];
    EXPECT_DOUBLE_EQ(h.DT, 46000.3);
    EXPECT_NEAR(h.BSym[koMit], 230, 0.01);
    EXPECT_NEAR(h.BSym[koGegen], 0, 0.01);
    EXPECT_TRUE(Paint()->FindText("(0/3/0)"));

    tick += 1001;
    EXPECT_FALSE(p->Holding());
    // The last argument is false, so this moment is shown but not stored, and the write position
    // stays at 3.
    p->RechneZeiger(46000.4, CSymLN, CSymLL, false);
    ExpectPhasor(p->GetULN()[2].Cmpl, 230, 120, "live again");

    // The clock wrapping around 2^32 neither ends a hold early nor starts one.
    tick = 0xFFFFF000u;
    // The ring now starts at 3, so field 17 is (3 + 17) mod 20 = 0, the same stored moment as
    // before.
    Click(StripPoint(17));
    EXPECT_TRUE(p->Holding());
    // The counter wraps to 0x1000, but the unsigned difference is still 0x2000, or 8192 ms.
    // Comparing with a precomputed end time would go wrong here.
    tick += 0x2000u;
    EXPECT_TRUE(p->Holding());
    tick += TMviGraphPointer::CHoldMs;
    EXPECT_FALSE(p->Holding());
}

TEST_F(PhasorView, ClickAreasSettersAndRing)
{
    Paint();
    const QSize c = p->CharSize();
    const TPtrRgn& mit = p->RgnKompo(koMit);
    // Only the small square at the left of the area switches the component; three characters
    // further right a click changes nothing.
    Click(QPoint(mit.L + c.width() / 2, mit.T + 2));
    EXPECT_TRUE(p->ShowKompo(koMit));
    Paint();
    Click(QPoint(p->RgnKompo(koMit).L + 3 * c.width(), p->RgnKompo(koMit).T + 2));  // beside the square
    EXPECT_TRUE(p->ShowKompo(koMit));

    std::vector<int> widths;
    for (int i = 0; i < 3; ++i) {
        Click(QPoint(p->RgnPen().L + 2, p->RgnPen().T + 2));
        widths.push_back(p->PenWidth());
    }
    // The width starts at 2 and runs round 1, 2, 3.
    EXPECT_EQ(widths, (std::vector<int>{3, 1, 2}));

    // Values outside the range read back as 0 and not as the nearest limit.
    for (double v : {7.0, -0.1}) {
        p->SetPBA(v);
        EXPECT_DOUBLE_EQ(p->PBA(), 0) << v;
    }
    p->SetPBA(1);
    EXPECT_DOUBLE_EQ(p->PBA(), 1);
    p->SetNominal(230);
    EXPECT_NEAR(p->GetNominal(), 230, 1e-9);

    // Seven stored moments move the write position to 7, so the 0 found below comes from
    // SetHistLen.
    for (int i = 0; i < 7; ++i) p->RechneZeiger(46000 + i, CSymLN, CSymLL, true);
    p->SetHistLen(5);
    EXPECT_EQ(p->GetHistLen(), 5);
    EXPECT_EQ(p->HistPtr(), 0);
    for (const THistory& h : p->History()) {
        EXPECT_EQ(h.BULN, TLeiter{});
        EXPECT_EQ(h.BULL, TLeiter{});
    }
    // A cleared entry has zero magnitudes but still carries a time.
    EXPECT_GT(p->History()[0].DT, 0);
    p->SetHistLen(0);
    EXPECT_EQ(p->GetHistLen(), 1);
    p->RechneZeiger(46010, CSymLN, CSymLL, true);
    // In a ring of one entry the write position wraps to 0 after each moment.
    EXPECT_EQ(p->HistPtr(), 0);
}

} // namespace
