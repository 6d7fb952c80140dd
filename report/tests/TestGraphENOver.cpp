// The EN overview graph as painted: bar heights against the limit line, the phase labels of the
// wire systems, the sections of the overview and the slots of the spectra, the event counts,
// the maximum-only mode and a second paint during a paint.
#include "MviGraphHarmonic.h"

#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace mv;
using namespace mv::rep;

namespace {

// Opens the paint flag to the tests, so that they can act as if a paint were running.
class TENOverProbe : public TMviGraphENOver {
public:
    using TMviGraphENOver::TMviGraphENOver;
    void SetPainting(bool v) { FInZeichnen = v; }
    bool Painting() const { return FInZeichnen; }
};

// What one paint recorded, with the frame edges and the limit line read back from the drawing
// itself. The tests measure bars against these and so do not depend on the font's size.
struct TENPainted {
    TMvPaintRecorder rec{QSize(900, 400)};
    int top = 0, bottom = 0, limitY = 0;
    // Picks filled rectangles by brush colour, in the order they were painted.
    std::vector<TPaintRecord> Rects(TColor c) const
    {
        std::vector<TPaintRecord> out;
        for (const auto& r : rec.Of(TPaintRecord::prRect))
            if (r.Brush.isValid() && r.Brush == ToQColor(c)) out.push_back(r);
        return out;
    }
    // The frame is a polyline and the limit line has a solid pen, so what is counted here are the
    // section borders.
    int DottedLines() const
    {
        int n = 0;
        for (const auto& r : rec.Of(TPaintRecord::prLine))
            if (r.PenStyle != Qt::SolidLine) ++n;
        return n;
    }
};

// Paints at a fixed size and finds the limit line by its red pen. The inner block ends the canvas
// before the records are read.
std::unique_ptr<TENPainted> PaintEN(TENOverProbe& g)
{
    auto p = std::make_unique<TENPainted>();
    {
        TMvCanvas can(&p->rec);
        EXPECT_TRUE(g.ZeichneBild(can, QRect(0, 0, 900, 400), false));
    }
    const auto frames = p->rec.Of(TPaintRecord::prPolyline);
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; the if below protects the access to frames[0].
    EXPECT_FALSE(frames.empty());
    if (!frames.empty()) {
        p->top = static_cast<int>(frames[0].Box.top());
        p->bottom = static_cast<int>(frames[0].Box.bottom());
    }
    for (const auto& l : p->rec.Of(TPaintRecord::prLine))
        if (l.Pen == ToQColor(FGlobal.GetColorRed())) p->limitY = static_cast<int>(l.Points[0].y());
    return p;
}

std::vector<QString> Labels(const TMviGraphENOver& g)
{
    std::vector<QString> out;
    for (const auto& l : g.TxtDispList()) out.push_back(l.ss);
    return out;
}

// Compares whole texts, so "L1" is not found in "L12"; the checks for absent labels rely on this.
bool HasLabel(const TMviGraphENOver& g, const QString& s)
{
    const auto l = Labels(g);
    return std::find(l.begin(), l.end(), s) != l.end();
}

} // namespace

// Values not set here stay 0 and draw no bar, which leaves one red bar, the unbalance at 1.0, and
// two blue ones.
TEST(ENOverGraph, BarsAreRatiosOfTheLimitAndEndAtOnePointTwoFive)
{
    test::TestApp();
    TENOverProbe g;
    g.FUU = {1.0, 2.0};       // 95 % at the limit, maximum beyond the top
    g.FFrq = {-0.5, 0.5};     // a negative ratio draws nothing
    auto p = PaintEN(g);
    const int I100 = p->bottom - p->limitY;
    EXPECT_EQ(I100, RoundHalfEven((p->bottom - p->top) / 1.25));
    const auto red = p->Rects(CBarCol[0]);
    const auto blue = p->Rects(CBarCol[1]);
    ASSERT_EQ(red.size(), 1u) << p->rec.Dump().toStdString();
    EXPECT_EQ(static_cast<int>(red[0].Box.top()), p->limitY) << "ratio 1.0 ends at the limit line";
    EXPECT_EQ(static_cast<int>(red[0].Box.bottom()), p->bottom);
    ASSERT_EQ(blue.size(), 2u);  // frequency maximum 0.5 and unbalance maximum 2.0
    // Frequency has the first slot and unbalance the last, so the bar further right is the
    // unbalance, whatever the paint order.
    const auto& uuMax = blue[0].Box.left() > blue[1].Box.left() ? blue[0] : blue[1];
    EXPECT_EQ(static_cast<int>(uuMax.Box.top()), p->bottom - RoundHalfEven(1.25 * I100)) << "2.0 draws as 1.25";
    // Rounding I100 can cost a pixel: a frame 343 high gives 274, and 1.25 * 274 = 342.5 rounds to
    // 342.
    EXPECT_LE(std::abs(static_cast<int>(uuMax.Box.top()) - p->top), 1) << "the graph's full height within a pixel";
    EXPECT_EQ(static_cast<int>(uuMax.Box.bottom()), p->limitY) << "the maximum stands on the 95 % bar";
    EXPECT_TRUE(HasLabel(g, QStringLiteral("Grenzwert")));
    EXPECT_FALSE(g.Painting()) << "the paint flag is cleared after a paint";
}

// Each case names labels that must appear and labels that must not. With the second voltage
// section both label sets are on the picture, so those cases have none to rule out.
TEST(ENOverGraph, PhaseLabelsFollowTheWireSystem)
{
    test::TestApp();
    struct Case {
        TLeiterSys ls;
        bool ene;
        std::vector<QString> want, absent;
    };
    const Case cases[] = {
        {ls3Ltr, false, {"L12", "L23", "L31"}, {"L1", "L2", "L3"}},
        {ls4Ltr, false, {"L1", "L2", "L3"}, {"L12"}},
        {ls4L3x1p, false, {"L1", "L2", "L3"}, {"L31"}},
        // the second voltage group carries the other set of labels
        {ls3Ltr, true, {"L12", "L1", "L2", "L3", "eng", "weit"}, {}},
        {ls4Ltr, true, {"L1", "L12", "L23", "L31"}, {}},
    };
    for (const auto& c : cases) {
        TENOverProbe g;
        g.FLtrSys = c.ls;
        g.FENE = c.ene;
        g.FTxtToLst = true;  // wide labels would be dropped as overlaps otherwise at this size
        auto p = PaintEN(g);
        for (const auto& w : c.want) EXPECT_TRUE(HasLabel(g, w)) << int(c.ls) << c.ene << " " << w.toStdString();
        for (const auto& a : c.absent) EXPECT_FALSE(HasLabel(g, a)) << int(c.ls) << " " << a.toStdString();
        // Seven sections have six inner borders, six sections have five.
        EXPECT_EQ(p->DottedLines(), c.ene ? 6 : 5);
    }
}

// 2.5 and 3.5 tell the rounding apart: half to even prints 2 and 4, while rounding half up would
// print 3 and 4. That is why "3" must be missing.
TEST(ENOverGraph, SkippedEventsLeaveTheSectionEmptyAndCountsRoundToEven)
{
    test::TestApp();
    {
        TENOverProbe g;
        g.FEvt[0] = {0, 2.5, 3.5, 7};
        g.FEvt[1] = {0, 0.4, 0, 1.0};
        auto p = PaintEN(g);
        EXPECT_TRUE(HasLabel(g, "2"));
        EXPECT_TRUE(HasLabel(g, "4"));
        EXPECT_FALSE(HasLabel(g, "3"));
        // the bar height is row 1, not the count; a zero ratio draws no bar
        const auto red = p->Rects(CBarCol[0]);
        // Phase 2 has ratio 0 and gives no bar, so red[0] is phase 1 with 0.4 and red[1] is phase
        // 3 with 1.0.
        ASSERT_EQ(red.size(), 2u);
        const int I100 = p->bottom - p->limitY;
        EXPECT_EQ(static_cast<int>(red[0].Box.height()), RoundHalfEven(0.4 * I100));
        EXPECT_EQ(static_cast<int>(red[1].Box.height()), I100);
    }
    {
        TENOverProbe g;
        g.FSkipEvt = true;
        g.FEvt[0] = {0, 5, 5, 5};
        g.FEvt[1] = {0, 1, 1, 1};
        // Counts and ratios are set on purpose: without the skip they would give labels "5" and
        // three red bars.
        auto p = PaintEN(g);
        EXPECT_EQ(p->DottedLines(), 5) << "still six sections";
        EXPECT_FALSE(HasLabel(g, "Ereignisse"));
        EXPECT_FALSE(HasLabel(g, "5"));
        EXPECT_TRUE(p->Rects(CBarCol[0]).empty());
    }
}

// The 95 % values are set to 0.5 to show that they are ignored; in the normal mode the blue bars
// would begin at half the limit height instead of at the bottom.
TEST(ENOverGraph, MaximumOnlyModeDrawsFromTheBottom)
{
    test::TestApp();
    TENOverProbe g;
    g.FIEC6100 = true;
    g.FU[0] = {0, 0.5, 0.5, 0.5};
    g.FU[1] = {0, 0.8, 0.9, 1.0};
    auto p = PaintEN(g);
    EXPECT_TRUE(p->Rects(CBarCol[0]).empty()) << "no 95 % bars";
    const auto blue = p->Rects(CBarCol[1]);
    ASSERT_EQ(blue.size(), 3u);
    for (const auto& b : blue) EXPECT_EQ(static_cast<int>(b.Box.bottom()), p->bottom);
}

// Runs the harmonic spectrum without and with the THD bar, then the interharmonic one. FTxtToLst
// is set because the narrow slots would otherwise lose labels to the overlap check.
TEST(ENOverGraph, HarmonicSlotsAndLabels)
{
    test::TestApp();
    for (bool thd : {false, true}) {
        TENOverProbe g;
        g.FDisp = ENHrm;
        g.FTHDDisp = thd;
        g.FTHDSym = QStringLiteral("THD");
        g.FTHD = {{{0, 0.4, 0, 0}, {0, 0.6, 0, 0}}};
        for (int h = 2; h <= 50; ++h) g.FHrm[0][h] = 0.2, g.FHrm[1][h] = 0.3;
        g.FTxtToLst = true;
        auto p = PaintEN(g);
        // Orders 2..50 make 49 maximum bars; the THD maximum has another colour and is counted on
        // its own.
        EXPECT_EQ(p->Rects(CBarCol[1]).size(), 49u);
        EXPECT_EQ(p->Rects(0xFFFF00).size(), thd ? 1u : 0u);
        EXPECT_EQ(HasLabel(g, "THD"), thd);
        EXPECT_TRUE(HasLabel(g, "3"));
        EXPECT_TRUE(HasLabel(g, "49"));
        // Even orders get a bar but no label.
        EXPECT_FALSE(HasLabel(g, "2"));
        EXPECT_FALSE(HasLabel(g, "50"));
        // The grid does not follow the slots: five parts have four inner lines, with or without
        // THD.
        EXPECT_EQ(p->DottedLines(), 4) << "a grid of fifths";
        // slot width follows the number of bars
        const auto blue = p->Rects(CBarCol[1]);
        const double slot = (p->rec.Of(TPaintRecord::prPolyline)[0].Box.width()) / (thd ? 50.0 : 49.0);
        // The distance between two neighbouring bars is one slot; the tolerance takes up the
        // truncated slot edges and the rounded bar centres.
        EXPECT_NEAR(blue[1].Box.center().x() - blue[0].Box.center().x(), slot, 1.5);
    }
    TENOverProbe ih;
    ih.FDisp = ENIHrm;
    ih.FTxtToLst = true;
    PaintEN(ih);
    EXPECT_TRUE(HasLabel(ih, "0.5"));
    EXPECT_TRUE(HasLabel(ih, "49.5"));
    // The 50 slot labels are turned, while the limit's label is level and so not counted.
    const auto rot = std::count_if(ih.TxtDispList().begin(), ih.TxtDispList().end(), [](const TLabDisp& l) { return l.rot90; });
    EXPECT_EQ(rot, 50);
}

// Sets the flag by hand to stand for a paint in progress. The refused call must leave the recorder
// empty, and once the flag is cleared the same object must paint again.
TEST(ENOverGraph, ASecondPaintDuringAPaintDrawsNothing)
{
    test::TestApp();
    TENOverProbe g;
    g.SetPainting(true);
    TMvPaintRecorder rec(QSize(300, 200));
    {
        TMvCanvas can(&rec);
        EXPECT_FALSE(g.ZeichneBild(can, QRect(0, 0, 300, 200), false));
    }
    EXPECT_TRUE(rec.Records().empty());
    g.SetPainting(false);
    TMvCanvas can(&rec);
    EXPECT_TRUE(g.ZeichneBild(can, QRect(0, 0, 300, 200), false));
    EXPECT_FALSE(g.Painting());
}

// Writes a picture of each kind for viewing; the test itself checks only that painting and saving
// succeed.
TEST(ENOverGraph, PicturesOfTheFourKinds)
{
    test::TestApp();
    // Saving an image does not create its folder, so the path is made first.
    QDir().mkpath(QStringLiteral(MV_BUILD_DIR "/test-artifacts"));
    const TENDisp kinds[] = {enDef, ENHrm, ENIHrm, ENFB};
    for (TENDisp k : kinds) {
        TENOverProbe g;
        g.FDisp = k;
        g.FENE = k == enDef;
        g.SetColBG(clWhite);
        g.SetColPen(clBlack);
        g.SetColFont(clBlack);
        g.FLtrSys = ls4Ltr;
        g.FFrq = {0.3, 0.6};
        g.FEne_Frq = {0.2, 0.4};
        g.FEvt = {{{0, 3, 0, 12}, {0, 0.3, 0, 1.1}}};
        g.FU = {{{0, 0.7, 0.75, 0.8}, {0, 0.9, 1.1, 0.95}}};
        g.FEne_U = g.FU;
        g.FTHD = {{{0, 0.3, 0.35, 0.4}, {0, 0.5, 0.55, 0.6}}};
        // The 1.3 lies above the range and is cut at the top of the frame.
        g.FPLT = {{{0, 0.5, 0.6, 0.7}, {0, 1.3, 0.8, 0.9}}};
        g.FUU = {0.4, 0.7};
        // The bars fall with the order: order 2 gets 0.9 and 1.5, the latter cut at 1.25, and
        // order 3 gets 0.6 and 1.0, just at the limit.
        for (int h = 2; h <= 50; ++h) g.FHrm[0][h] = 0.6 / h * 3, g.FHrm[1][h] = 1.0 / h * 3;
        // The remainders only vary the heights, so that neighbouring slots can be told apart in
        // the picture.
        for (int j = 0; j < 50; ++j) g.FIHrm[0][j] = 0.1 + j % 5 * 0.1, g.FIHrm[1][j] = 0.3 + j % 7 * 0.12;
        for (int j = 1; j <= 35; ++j) g.FFB[0][j] = 0.2 + j % 4 * 0.1, g.FFB[1][j] = 0.4 + j % 6 * 0.15;
        QImage img(1000, 420, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The canvas lives in its own block, so painting on the image has ended before it is
            // saved.
            TMvCanvas can(&img);
            can.Font.Size = 8;
            ASSERT_TRUE(g.ZeichneBild(can, img.rect(), false));
        }
        EXPECT_TRUE(img.save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/ENOver_%1.png").arg(int(k))));
    }
}
