// The frequency deviation diagram: window spreads and violations (against a plain double loop on
// random data), the limit cases of the window, and its pictures.
#include "MviGraphFrequency.h"

#include "MvGermanUser.h"

#include "DiagTestSupport.h"
#include "MvDisplayText.h"
#include "MvUiMisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace mv;

namespace {

constexpr int64_t CFrqTestStep = 10LL * 1000000000LL;  // 10 s between samples
constexpr int64_t CFrqTestT0 = 1767225600LL * 1000000000LL;

// Spreads of every window by looking at all its samples.
std::vector<float> FrqNaiveSpreads(const std::vector<TFrqRec>& lst, int w)
{
    std::vector<float> out;
    for (size_t j = 0; j + w < lst.size(); ++j) {
        float mx = std::numeric_limits<float>::lowest(), mn = std::numeric_limits<float>::max();
        bool any = false;
        for (size_t k = j; k <= j + w; ++k) {
            if (std::isnan(lst[k].Frq)) continue;
            mx = std::max(mx, lst[k].Frq);
            mn = std::min(mn, lst[k].Frq);
            any = true;
        }
        out.push_back(any ? mx - mn : 0.0f);
    }
    return out;
}

std::vector<TFrqRec> FrqSeries(std::initializer_list<float> f)
{
    std::vector<TFrqRec> lst;
    int64_t ts = CFrqTestT0;
    for (float v : f) {
        lst.push_back({ts, v});
        ts += CFrqTestStep;
    }
    return lst;
}

TEST(DiagFrequency, WindowsSpreadsAndViolations)
{
    test::TDiagHost<TMviGraphFrequency> h(300, 200);
    TMviGraphFrequency& g = *h.g;
    struct Case {
        std::vector<TFrqRec> lst;
        int w;
        float range;
        size_t windows;
        int viol;
        float deviMax;
        int64_t deviTS;  // index of the sample, -1 for 0
    };
    // spreads with W = 1: 0.125, 0.25, 0.125, 0.0625 (all exact in binary)
    const auto five = FrqSeries({50.0f, 50.125f, 49.875f, 50.0f, 50.0625f});
    const float s01 = 0.125f, s02 = 0.25f;
    const Case cases[] = {
        {five, 1, 0.15f, 4, 1, s02, 2},
        {five, 1, s01, 4, 1, s02, 2},              // a spread equal to the limit is no violation
        {five, 1, std::nextafter(s01, 0.0f), 4, 3, s02, 2},
        {five, 1, 1.0f, 4, 0, 1.0f, -1},          // none above: the limit is the largest, no time
        {five, 0, 0.0f, 5, 0, 0.0f, -1},          // windows of one sample spread nothing
        {five, 4, 0.1f, 1, 1, s02, 4},
        {five, 5, 0.1f, 0, 0, 0.1f, -1},          // N <= W: no window
        {five, -3, 0.0f, 5, 0, 0.0f, -1},         // a negative window counts as one sample
        {{}, 2, 0.2f, 0, 0, 0.2f, -1},
        {FrqSeries({50.0f, NAN, 50.3f}), 1, 0.1f, 2, 0, 0.1f, -1},  // a missing value spreads nothing
        {FrqSeries({50.0f, NAN, 50.3f}), 2, 0.1f, 1, 1, 50.3f - 50.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w=" << c.w << " range=" << c.range << " n=" << c.lst.size());
        g.FFrqLst = c.lst;
        g.FTimeWindow = c.w;
        g.FAdmisRange = c.range;
        for (int pass = 0; pass < 2; ++pass) {  // a second run gives the same, rebuilt from scratch
            g.DoScaling();
            ASSERT_EQ(g.FDeviLst.size(), c.windows);
            EXPECT_EQ(g.FViolNum, c.viol);
            EXPECT_FLOAT_EQ(g.FDeviMax, c.deviMax);
            EXPECT_EQ(g.FDeviTS, c.deviTS < 0 ? 0 : c.lst[c.deviTS].TS);
        }
        const int w = std::max(c.w, 0);
        if (c.windows) {
            EXPECT_EQ(g.FDeviLst.front().TS, c.lst[w].TS);  // stamped with the window's last sample
        }
    }
    g.FFrqLst = five;
    g.DoScaling();
    EXPECT_EQ(g.FFrqMax, 50.125f);
    EXPECT_EQ(g.FFrqMin, 49.875f);
    g.FFrqLst.clear();
    g.DoScaling();
    EXPECT_EQ(g.FFrqMax, std::numeric_limits<float>::lowest());
    EXPECT_EQ(g.FFrqMin, std::numeric_limits<float>::max());
}

TEST(DiagFrequency, SlidingExtremesMatchEveryWindow)
{
    test::TDiagHost<TMviGraphFrequency> h(300, 200);
    TMviGraphFrequency& g = *h.g;
    std::mt19937 rnd(61);
    std::normal_distribution<float> noise(50.0f, 0.03f);
    std::uniform_int_distribution<int> gap(0, 40);
    for (const int w : {0, 1, 2, 7, 60, 499, 1999}) {
        SCOPED_TRACE(w);
        g.FFrqLst.clear();
        float drift = 0;
        for (int i = 0; i < 2000; ++i) {
            drift += 0.001f * ((i / 97) % 2 ? 1 : -1);  // long monotonic runs fill the queues
            g.FFrqLst.push_back({CFrqTestT0 + i * CFrqTestStep, gap(rnd) == 0 ? NAN : noise(rnd) + drift});
        }
        g.FTimeWindow = w;
        g.FAdmisRange = 0.1f;
        g.DoScaling();
        const auto naive = FrqNaiveSpreads(g.FFrqLst, w);
        ASSERT_EQ(g.FDeviLst.size(), naive.size());
        int viol = 0;
        for (size_t j = 0; j < naive.size(); ++j) {
            ASSERT_EQ(g.FDeviLst[j].Frq, naive[j]) << j;
            viol += naive[j] > 0.1f;
        }
        EXPECT_EQ(g.FViolNum, viol);
    }
}

// Red lines of the picture (the limit line and nothing else is red).
std::vector<TPaintRecord> FrqRedLines(const TMvPaintRecorder& rec)
{
    std::vector<TPaintRecord> out;
    for (const auto& r : rec.Of(TPaintRecord::prLine))
        if (r.Pen == QColor(255, 0, 0)) out.push_back(r);
    return out;
}

TEST(DiagFrequency, PanelsLimitLineAndPictures)
{
    test::TDiagHost<TMviGraphFrequency> h(900, 520);
    TMviGraphFrequency& g = *h.g;
    FGlobal.StyleDark = false;  // colour 4 of the light style is pure red
    // a day of 30 s samples around 50 Hz with one excursion
    for (int i = 0; i < 2880; ++i) {
        const float f = 50.0f + 0.02f * std::sin(i / 100.0f) + (i >= 1333 && i < 1343 ? 0.12f : 0.0f);
        g.FFrqLst.push_back({CFrqTestT0 + i * 3 * CFrqTestStep, f});
    }
    g.FTimeWindow = 20;
    g.FAdmisRange = 0.1f;
    g.DoScaling();
    ASSERT_GT(g.FViolNum, 0);
    auto rec = h.Record();
    ASSERT_NE(rec->FindText("Verlauf der Frequenz in Hz"), nullptr) << rec->Dump().toStdString();
    ASSERT_NE(rec->FindText("Min-/Max-Differenz im Zeitfenster [Hz]"), nullptr);
    const TPaintRecord* lim = rec->FindText(QString::fromStdString(test::Shown("Grenzwert=0.1 Hz")));
    ASSERT_NE(lim, nullptr) << rec->Dump().toStdString();
    EXPECT_EQ(lim->Pen, QColor(255, 0, 0));
    // the limit line spans the panel at the height of the limit on the lower panel's scale
    const auto red = FrqRedLines(*rec);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].Points[0].y(), g.FYYNorm.YNorm(0.1));
    EXPECT_EQ(red[0].Points[0].y(), red[0].Points[1].y());
    EXPECT_DOUBLE_EQ(g.FYYNorm.SclMin(), 0);
    EXPECT_DOUBLE_EQ(g.FYYNorm.SclMax(), RoundUp(g.FDeviMax, -2));  // the largest spread rounded up to 0.01 Hz
    EXPECT_GT(g.FYYNorm.SclMax(), g.FDeviMax);
    // time labels below the lower panel
    EXPECT_NE(rec->FindText("12:00"), nullptr) << rec->Dump().toStdString();
    h.Shot("diagram_frequency");
    const QString pdf = h.PrintedText("diagram_frequency");
    EXPECT_TRUE(pdf.contains("Verlauf der Frequenz in Hz")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QString::fromStdString(test::Shown("Grenzwert=0.1 Hz")))) << pdf.toStdString();

    // no spread above the limit: the lower scale still reaches the limit line
    g.FAdmisRange = 0.5f;
    g.DoScaling();
    EXPECT_EQ(g.FDeviTS, 0);
    rec = h.Record();
    EXPECT_GE(g.FYYNorm.SclMax(), 0.5);
    EXPECT_EQ(FrqRedLines(*rec).at(0).Points[0].y(), g.FYYNorm.YNorm(0.5));
}

TEST(DiagFrequency, FewOrNoSamplesPaintFramesAndTitles)
{
    test::TDiagHost<TMviGraphFrequency> h(600, 400);
    TMviGraphFrequency& g = *h.g;
    g.FTimeWindow = 10;
    g.FAdmisRange = 0.1f;
    struct Case {
        const char* what;
        std::vector<TFrqRec> lst;
        bool curve;
    };
    const Case cases[] = {
        {"none", {}, false},
        {"one", FrqSeries({50.01f}), true},
        {"fewer than a window", FrqSeries({50.0f, 50.02f, 49.98f}), true},
        {"all missing", FrqSeries({NAN, NAN}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.FFrqLst = c.lst;
        g.DoScaling();
        EXPECT_TRUE(g.FDeviLst.empty());
        const auto rec = h.Record();
        EXPECT_NE(rec->FindText("Verlauf der Frequenz in Hz"), nullptr);
        EXPECT_NE(rec->FindText("Min-/Max-Differenz im Zeitfenster [Hz]"), nullptr);
        EXPECT_EQ(FrqRedLines(*rec).size(), c.lst.empty() ? 0u : 1u);
        const QColor curve = ToQColor(FGlobal.GetColorList(0));
        int curveLines = 0;
        for (const auto& r : rec->Of(TPaintRecord::prLine)) curveLines += r.Pen == curve;
        EXPECT_EQ(curveLines > 0, c.curve && c.lst.size() > 1);
    }
    h.Shot("diagram_frequency_empty");
}

} // namespace
