// Each diagram as a shown widget: the control's own painting (off-screen picture copied to the
// screen) grabbed like a window, with something drawn in it.
#include "MviGraphENOver.h"
#include "MviGraphFrequency.h"
#include "MviGraphSpider.h"

#include "DiagTestSupport.h"
#include "MvPQReserve.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Pixels that are neither white nor black: curves, bars, points and coloured texts.
int DiagColouredPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y) & 0xFFFFFF;
            n += p != 0xFFFFFF && p != 0;
        }
    return n;
}

template <class G, class Fill>
void DiagGrabShown(const QString& name, Fill fill)
{
    test::TDiagHost<G> h(640, 420);
    fill(*h.g);
    h.host->show();
    const QImage img = h.g->grab().toImage();
    EXPECT_TRUE(test::SaveScreenshot(*h.g, name));
    EXPECT_GT(h.g->DrawGenerate(), 0);
    EXPECT_GT(DiagColouredPixels(img), 100) << name.toStdString();
}

TEST(DiagWidgets, EveryDiagramPaintsItselfWhenShown)
{
    DiagGrabShown<TMviGraphFrequency>("diagram_widget_frequency", [](TMviGraphFrequency& g) {
        for (int i = 0; i < 600; ++i)
            g.FFrqLst.push_back({1767225600LL * 1000000000LL + i * 10000000000LL, 50.0f + 0.01f * (i % 37) / 37});
        g.FTimeWindow = 30;
        g.FAdmisRange = 0.005f;
        g.DoScaling();
    });
    DiagGrabShown<TMviGraphENOver>("diagram_widget_enover", [](TMviGraphENOver& g) {
        g.FFrq = {0.3, 0.6};
        g.FUU = {0.5, 0.9};
    });
    DiagGrabShown<TMviGraphSpider>("diagram_widget_spider", [](TMviGraphSpider& g) {
        g.SetStatNum(5);
        TSimpleStatArr rows(5);
        for (int j = 0; j < 5; ++j) {
            rows[j].fill(0);
            rows[j][ssAvg] = 225 + j;
            rows[j][ss95p] = 232 + j;
            rows[j][ssMax] = 240 + j;
            rows[j][ssTLow] = 207;
            rows[j][ssTUpp] = 253;
            rows[j][ssNom] = 230;
        }
        g.SetStatVal(rows);
    });
    DiagGrabShown<TMviGraphPwrDiag>("diagram_widget_pwrdiag", [](TMviGraphPwrDiag& g) {
        test::DiagCosPhiSetup(g, "Q", "P");
        g.SetCosPhi("");
        for (int i = 0; i < 48; ++i)
            g.AddItem(test::DiagCosPhiSample(230, 300.0f * ((i % 5) - 2), 1000.0f * ((i % 7) - 3), 0.9f, 20, i * 1800));
    });
    DiagGrabShown<TMviGraphCosPhi>("diagram_widget_cosphi", [](TMviGraphCosPhi& g) {
        test::DiagCosPhiSetup(g, "Q", "P");
        g.SetSollKL("");
        for (int i = 0; i < 30; ++i)
            g.AddItem(test::DiagCosPhiSample(222 + i * 0.6f, 0.05f + 0.004f * i, 5000, 0.98f, 20, 0));
    });
}

} // namespace
