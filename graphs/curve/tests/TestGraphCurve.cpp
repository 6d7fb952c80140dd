/*
 * Drives the whole curve graph control: axes, settings, mouse, views, band, legend and export. A
 * test fills an axis with rows, paints the control into a recorder and searches the recorded
 * drawing calls for texts, shapes and colours. Painting also leaves results in the axis, such as
 * the curve rectangle, the bars and the button areas, so tests paint before they click on them.
 * Pictures saved along the way are for looking at and are not compared. Callbacks set on the
 * control collect what it reports to its host, and some tests change colours in the shared
 * FGlobal.
 */
#include "MvComtradeCfg.h"

#include "MvGermanUser.h"
#include "MvDisplayText.h"
#include "MvPaintRecorder.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvTestSupport.h"
#include "MvUiMisc.h"
#include "MvGlobalInfo.h"
#include "MviGraphCurve.h"

#include <gtest/gtest.h>

#include <QSvgRenderer>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace mv;

namespace {
// Row times are in nanoseconds, so kGcMs is one millisecond and a ten-minute step is 600 *
// 1000000000.
constexpr int64_t kGcT0 = 1700000000000000000;
constexpr int64_t kGcMs = 1000000;
const double kGcPi = std::acos(-1.0);

// A control of its own in a parent window, deleted with it.
struct CurveGraph {
    std::unique_ptr<QWidget> top;
    TMviGraphCurve* g;
    CurveGraph(int w = 1200, int h = 800)
    {
        mv::test::TestApp();
        top = std::make_unique<QWidget>();
        top->resize(w, h);
        g = new TMviGraphCurve(top.get());
        g->setGeometry(0, 0, w, h);
        // A fixed font name and size, because several tests depend on how wide texts come out.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(8);
        g->setFont(f);
        g->SetColPen(clBlack);
        g->SetColBG(clWhite);
        g->SetColFont(clBlack);
        g->SetColStop(clWhite);
    }
};

// Three phase voltages (and optionally three currents) of a 50 Hz oscillogram.
void FillOsci(TXAxis& a, int rows, bool currents, double phaseShift = 0, const std::string& station = "ST")
{
    // Columns 0 to 2 hold the voltages and 3 to 5 the currents. The curve count is set before the
    // columns are described.
    const int n = currents ? 6 : 3;
    a.SetRecTyp(reRECA);
    a.SetCurveCnt(n);
    for (int k = 0; k < 3; ++k) {
        a.SetStaSymUntGrp(k, station, "u" + std::to_string(k + 1), "u" + std::to_string(k + 1), "V", valule,
                          TGridPhase(phL1 + k), 0, stLinDir, scLin);
        // Links the phase to its column, next to the phase already named in the column's
        // description.
        a.SetPhaseVolt(TGridPhase(phL1 + k), k, "u");
        if (currents) {
            a.SetStaSymUntGrp(3 + k, station, "i" + std::to_string(k + 1), "i" + std::to_string(k + 1), "A", valil,
                              TGridPhase(phL1 + k), 0, stLinDir, scLin);
            a.SetPhaseCurr(TGridPhase(phL1 + k), 3 + k, "i");
        }
    }
    a.SetMaxLstCnt(0);
    a.FSampleRate = 10240;
    for (int i = 0; i < rows; ++i) {
        const double t = i / 10240.0;
        std::vector<float> v;
        // Each phase lags the one before by a third of a period. phaseShift turns all three
        // voltages together and leaves the currents alone.
        for (int k = 0; k < 3; ++k) v.push_back(float(325 * std::sin(2 * kGcPi * 50 * t - k * 2 * kGcPi / 3 + phaseShift)));
        if (currents)
            for (int k = 0; k < 3; ++k)
                v.push_back(float((i > rows / 2 ? 90 : 20) * std::sin(2 * kGcPi * 50 * t - k * 2 * kGcPi / 3 - 0.5)));
        // One sample at 10240 Hz lasts 97656.25 ns. The row times use the whole number, while the
        // sine is computed from the exact rate.
        a.AddItem(kGcT0 + int64_t(i) * 97656, v, 0, 0);
    }
    // The trigger sits on the middle row. The currents rise from an amplitude of 20 to 90 just
    // after it.
    a.SetTrigger(kGcT0 + int64_t(rows / 2) * 97656);
}

// Paints the control into a picture of its own size, with the same font as Record, so that a saved
// picture shows what the recorded calls describe.
QImage Render(TMviGraphCurve& g)
{
    QImage img(g.size(), QImage::Format_RGB32);
    // A new QImage has undefined content, so it is filled before anything is drawn.
    img.fill(Qt::white);
    TMvCanvas can(&img);
    can.Font.Name = QStringLiteral("DejaVu Sans");
    can.Font.Size = 8;
    g.ZeichneBild(can, QRect(0, 0, img.width(), img.height()), false);
    return img;
}

// Returns the drawing calls in the order they were made. Tests also call it just for its side
// effect, the rectangles and lists that painting leaves in the axes.
std::vector<TPaintRecord> Record(TMviGraphCurve& g)
{
    TMvPaintRecorder rec(g.size());
    {
        // The canvas ends with this block, before the records are read.
        TMvCanvas can(&rec);
        can.Font.Name = QStringLiteral("DejaVu Sans");
        can.Font.Size = 8;
        g.ZeichneBild(can, QRect(0, 0, g.width(), g.height()), false);
    }
    return rec.Records();
}

// Two oscillogram axes painted once in a shown window, the first one active; returns the second.
TXAxis& TwoShownOscillograms(CurveGraph& cg)
{
    TMviGraphCurve& g = *cg.g;
    FillOsci(*g.GetXAxis(0), 2048, false);
    FillOsci(*g.AddXAxis(), 2048, true);
    // Adding an axis makes the new one active, so the first is chosen again.
    g.SetActAxis(0);
    cg.top->show();
    // Fills FCrvRec of both axes; the callers work out their mouse positions from it.
    Record(g);
    return *g.GetXAxis(1);
}

void SaveArtifact(const QImage& img, const char* name)
{
    // MV_BUILD_DIR is a string literal set by the build and is joined with the folder name at
    // compile time.
    const QString dir = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(dir);
    img.save(dir + "/" + name + ".png");
}
} // namespace

TEST(CurveGraphControl, AxesStartWithOneAndStopAtSix)
{
    CurveGraph cg;
    TMviGraphCurve& g = *cg.g;
    EXPECT_EQ(g.GetAxiCount(), 1);
    EXPECT_EQ(g.ActXAxis(), 0);
    EXPECT_EQ(g.FLegExt, legDefault);
    EXPECT_EQ(g.FLegSet[0], 31);
    g.GetXAxis(0)->SetCurveCnt(3);
    std::vector<int> changed;
    g.FOnAxisChanged = [&](TSender, int32_t i) { changed.push_back(i); };
    for (int i = 1; i < 6; ++i) ASSERT_NE(g.AddXAxis(), nullptr);
    EXPECT_EQ(g.ActXAxis(), 5);
    // The offset counts the curves of the axes before it: three of the first axis, and one for
    // each of the four added axes although they have no curves yet.
    EXPECT_EQ(g.GetXAxis(5)->FMultiOffs, 3 + 4);
    // A seventh axis is refused with a null pointer, and the count stays at six.
    EXPECT_EQ(g.AddXAxis(), nullptr);
    EXPECT_EQ(g.GetAxiCount(), 6);
    EXPECT_EQ(changed.back(), 5);
    g.DeleteAddedAxis();
    EXPECT_EQ(g.GetAxiCount(), 1);
    // Neither freeing axis 0 nor deleting the active axis may remove the last one.
    g.FreeXAxisAt(0);
    g.DeleteActAxis();
    EXPECT_EQ(g.GetAxiCount(), 1);
}

TEST(CurveGraphControl, PanelDurations)
{
    // Durations go to the next 10 ms: 499 becomes 500 and 12345 becomes 12350. With the ten-minute
    // class one interval is added, so 3600 s become 4200 s.
    EXPECT_EQ(TMviGraphCurve::PanelDuration(499, mv_Dum), MilliSecToDuration(500));
    EXPECT_EQ(TMviGraphCurve::PanelDuration(12345, mv_Dum), MilliSecToDuration(12350));
    EXPECT_EQ(TMviGraphCurve::PanelDuration(3600000, mv_10m_1), MilliSecToDuration(4200000));
}

TEST(CurveGraphControl, BaseSettingRoundTripsAndLegendKindIsClamped)
{
    CurveGraph cg;
    TMviGraphCurve& g = *cg.g;
    g.SetColPen(clBlack);
    g.SetColBG(clWhite);
    g.SetColStop(clWhite);
    const std::string s = g.GetBaseSetting();
    EXPECT_EQ(s.rfind("0;1;1;0;clBlack;clWhite;31;31;clWhite;", 0), 0u) << s;
    g.SetLimLine(true);
    // The limit line adds 4 to the second field, which turns 1 into 5.
    EXPECT_EQ(g.GetBaseSetting().rfind("0;5;", 0), 0u);
    g.SetBaseSetting("1;6;2;1");
    EXPECT_TRUE(g.GetActiveXAxis()->FFixYScale);
    EXPECT_TRUE(g.FLimLine);
    EXPECT_EQ(g.GetActiveXAxis()->FStack, stForce);
    EXPECT_EQ(g.FLegExt, legSimple);
    EXPECT_TRUE(g.FAutoScale);
    EXPECT_EQ(g.FLegSet[1], 1);
    const std::string again = g.GetBaseSetting();
    // Reading a written text and writing it again must give the same text.
    g.SetBaseSetting(again);
    EXPECT_EQ(g.GetBaseSetting(), again);
    // The legend kind is limited at both ends: 7 becomes legSimple and -1 becomes legOff.
    g.SetBaseSetting("0;1;7");
    EXPECT_EQ(g.FLegExt, legSimple);
    g.SetBaseSetting("0;1;-1");
    EXPECT_EQ(g.FLegExt, legOff);
    EXPECT_FALSE(g.Legend());
    // The second field is not limited like the legend kind; 70000 is rejected with an exception.
    EXPECT_THROW(g.SetBaseSetting("0;70000"), std::out_of_range);
    // Switched off first, so that the default restored by the empty text can be seen.
    g.FAutoScale = false;
    g.SetBaseSetting("");
    EXPECT_TRUE(g.FAutoScale);

    // Analysis settings are read under the name they are written with.
    FillOsci(*g.GetXAxis(0), 100, false);
    TNormRec n = g.GetXAxis(0)->GetNorm(1);
    n.Scale.MinMax = {-500, 500, ba_};
    g.GetXAxis(0)->SetNorm(1, n);
    std::vector<std::string> sl;
    g.GetAnaSettings(sl);
    ASSERT_EQ(sl.size(), 4u);
    // A different range is set in between, so that the 500 found afterwards must come from the
    // saved lines.
    g.GetXAxis(0)->SetMinMax(1, {0, 1, ba_});
    g.SetAnaSettings(sl);
    EXPECT_EQ(g.GetXAxis(0)->GetMinMax(1).MaxVV, 500);
}

TEST(CurveGraphControl, ClicksActivateThenMoveTheCursorAndDragsZoomAllAxes)
{
    CurveGraph cg;
    TMviGraphCurve& g = *cg.g;
    TXAxis& a1 = TwoShownOscillograms(cg);
    ASSERT_GT(a1.FCrvRec.height(), 20);
    std::vector<int> vals;
    g.FOnShowCurVal = [&](TSender, int32_t, const std::vector<TColLine>& l) { vals.push_back(int(l.size())); };
    g.FOnShowCurInfo = [](TSender, const std::string&, const std::string&, bool) {};
    // The point lies in the second axis while the first one is active.
    const QPoint p(a1.FCrvRec.center());
    // A known row, to show that the click which activates an axis leaves its cursor where it was.
    a1.FCursorIdx = 5;
    g.MouseUpPnt(p);
    EXPECT_EQ(g.ActXAxis(), 1);
    EXPECT_EQ(a1.FCursorIdx, 5);
    g.MouseUpPnt(p);
    // The column is turned into a time and the time into a row, and the cursor may be one row off
    // through rounding.
    EXPECT_NEAR(a1.FCursorIdx, a1.IndexByTime(a1.FTmNorm.InversVal(p.x())), 1);
    EXPECT_GE(a1.FClickCrvPnt, 0);
    // Both axes report: the second read-out carries the lines of both.
    ASSERT_EQ(vals.size(), 2u);
    EXPECT_GT(vals[1], vals[0]);

    // A drag of 21 px or more to the right zooms every axis, a drag to the left resets them.
    const QPoint s(a1.FCrvRec.left() + 100, a1.FCrvRec.top() + 10);
    QTest::mousePress(g.windowHandle() ? static_cast<QWidget*>(&g) : &g, Qt::LeftButton, {}, s);
    // The move is built by hand so that it carries the pressed left button, as a drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(s + QPoint(200, 40)), QPointF(g.mapToGlobal(s + QPoint(200, 40))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&g, &move);
    QTest::mouseRelease(&g, Qt::LeftButton, {}, s + QPoint(200, 40));
    bool z0 = false, z1 = false;
    int fi = 0, li = 0;
    g.GetXAxis(0)->GetZoomAndIdx(z0, fi, li);
    g.GetXAxis(1)->GetZoomAndIdx(z1, fi, li);
    EXPECT_TRUE(z0);
    EXPECT_TRUE(z1);
    // The point lies in the second axis, yet the zoom of the first is gone as well.
    g.MouseReset(p);
    g.GetXAxis(0)->GetZoomAndIdx(z0, fi, li);
    EXPECT_FALSE(z0);

    // The class buttons step by 5 within 20..100.
    a1.FMinusPlus = {QRect(0, 0, 10, 10), QRect(20, 0, 10, 10)};
    g.FFrqNum = 100;
    g.MouseUpPnt(QPoint(25, 5));
    EXPECT_EQ(g.FFrqNum, 100);
    g.FFrqNum = 20;
    g.MouseUpPnt(QPoint(5, 5));
    EXPECT_EQ(g.FFrqNum, 20);
    g.MouseUpPnt(QPoint(25, 5));
    EXPECT_EQ(g.FFrqNum, 25);
}

TEST(CurveGraphControl, RenderCases)
{
    CurveGraph cg(900, 500);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    a.SetCurveCnt(1);
    a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, stLinDir, scLin);
    // Three rows are one too few for a curve: the message appears, and the fourth row added below
    // makes it go away.
    for (int i = 0; i < 3; ++i) a.AddItem(kGcT0 + i * 1000 * kGcMs, {230.0f}, 0, 0);
    auto recs = Record(g);
    // Reads recs by reference, so it looks at the latest recording at each call.
    auto hasText = [&](const char* part) {
        return std::any_of(recs.begin(), recs.end(), [&](const TPaintRecord& r) { return r.Text.contains(QString::fromUtf8(part)); });
    };
    EXPECT_TRUE(hasText("gibt es jeweils nur 3 Auszeichnungspunkte"));
    a.AddItem(kGcT0 + 3000 * kGcMs, {231.0f}, 0, 0);
    recs = Record(g);
    EXPECT_FALSE(hasText("Auszeichnungspunkte"));

    // Night bands on a 2-day scale, none on 1 or 93 days.
    auto nightBands = [&](int days) {
        a.ClearData();
        // 41 rows spread evenly over the span; for two days they are 4320 s apart.
        for (int i = 0; i <= 40; ++i) a.AddItem(kGcT0 + int64_t(i) * days * 86400 / 40 * 1000000000, {230.0f + i % 3}, 0, 0);
        a.FNightMode = true;
        // A colour chosen so that the bands can be counted by their brush. The low byte of the
        // number is red, so 0x102030 is compared with QColor(0x30, 0x20, 0x10).
        FGlobal.StyleBtnCol = 0x102030;
        recs = Record(g);
        return std::count_if(recs.begin(), recs.end(), [](const TPaintRecord& r) {
            return r.Kind == TPaintRecord::prRect && r.Brush == QColor(0x30, 0x20, 0x10);
        });
    };
    EXPECT_GE(nightBands(2), 2);
    EXPECT_EQ(nightBands(1), 0);
    EXPECT_EQ(nightBands(93), 0);
    a.FNightMode = false;

    // The trigger label is red, also where it overlaps.
    a.ClearData();
    for (int i = 0; i < 100; ++i) a.AddItem(kGcT0 + i * 10 * kGcMs, {230.0f + i % 5}, 0, 0);
    a.FTSTrg = 0;
    // 500 ms is row 50 of the 100 rows, so the trigger lies well inside the picture.
    a.SetTrigger(kGcT0 + 500 * kGcMs);
    recs = Record(g);
    EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        return r.Kind == TPaintRecord::prText && r.Pen == QColor(0xFF, 0, 0) && r.Text.contains(QStringLiteral("0"));
    })) << "no red trigger label";

    // No data at all: the message of the active axis.
    CurveGraph empty(600, 300);
    recs = Record(*empty.g);
    EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [](const TPaintRecord& r) {
        return r.Text.contains(QStringLiteral("Es sind keine Daten verfügbar!"));
    }));
}

// The time panel above the curves: start, duration and end never overlap, at every width down to
// the graph's smallest and with a larger font too; a narrower graph shortens the dates first,
// leaves out the duration only where even those leave no room, then the end, then the start, and
// never shows more than a wider one.
TEST(CurveGraphControl, TheTimePanelsTextsNeverOverlap)
{
    for (const int points : {8, 12}) {
        SCOPED_TRACE(points);
        // These flags are kept over all widths of one font size. They record whether each stage
        // was reached at all.
        bool shortened = false, withoutDuration = false, startOnly = false;
        // Three texts at most: start, duration and end.
        size_t keptBefore = 3;
        // Large steps down to 300 pixels and finer ones below, where the texts start to give way.
        for (int width = 1200; width >= 100; width -= width > 300 ? 60 : 20) {
            SCOPED_TRACE(width);
            // Each width gets a new control, so nothing laid out for a wider one is carried over.
            CurveGraph cg(width, 400);
            TMviGraphCurve& g = *cg.g;
            QFont f = g.font();
            f.setPointSize(points);
            g.setFont(f);
            TXAxis& a = *g.GetXAxis(0);
            a.SetCurveCnt(1);
            a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, stLinDir, scLin);
            // 145 rows ten minutes apart span exactly 24 hours.
            for (int i = 0; i <= 144; ++i) a.AddItem(kGcT0 + int64_t(i) * 600 * 1000 * kGcMs, {230.0f + i % 3}, 0, 0);
            const auto recs = Record(g);
            std::vector<TPaintRecord> panel;
            // The panel's texts are picked out by their form: a date of three pairs of digits, or
            // the arrow that starts the duration.
            const QRegularExpression date(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d"));
            for (const TPaintRecord& r : recs)
                if (r.Kind == TPaintRecord::prText && (r.Text.startsWith(QStringLiteral("<- ")) || date.match(r.Text).hasMatch()))
                    panel.push_back(r);
            const auto dur = std::count_if(panel.begin(), panel.end(), [](const TPaintRecord& r) { return r.Text.startsWith(QStringLiteral("<- ")); });
            const size_t dates = panel.size() - size_t(dur);
            // The long form of a date begins with letters, the shortened one with a digit. An
            // empty panel counts as shortened.
            const bool weekday = !panel.empty() && panel.front().Text.contains(QRegularExpression(QStringLiteral("^[A-Za-z]")));
            if (width == 1200) {
                EXPECT_TRUE(weekday && dur == 1 && dates == 2);
            }
            // Shortened dates come before a missing duration, the duration before the end.
            if (weekday) {
                EXPECT_EQ(dur, 1);
            }
            if (dates < 2) {
                EXPECT_EQ(dur, 0);
            }
            EXPECT_LE(panel.size(), keptBefore) << "a narrower graph keeps no more than a wider one";
            // Once the duration has been left out it must not come back at a smaller width.
            if (withoutDuration) {
                EXPECT_EQ(dur, 0) << "a narrower graph keeps no more than a wider one";
            }
            keptBefore = panel.size();
            shortened = shortened || !weekday;
            withoutDuration = withoutDuration || dur == 0;
            startOnly = startOnly || dates == 1;
            for (const TPaintRecord& r : panel) {
                EXPECT_GE(r.Box.left(), 0);
                EXPECT_LE(r.Box.right(), width);
            }
            for (size_t i = 0; i < panel.size(); ++i)
                for (size_t j = i + 1; j < panel.size(); ++j)
                    EXPECT_FALSE(panel[i].Box.intersects(panel[j].Box)) << FromQ(panel[i].Text) << " / " << FromQ(panel[j].Text);
            if (width == 460 && points == 8) SaveArtifact(Render(g), "CurveTimePanelNarrow");
            if (width == 200) SaveArtifact(Render(g), points == 8 ? "CurveTimePanel200" : "CurveTimePanel200Large");
        }
        // Without these the loop could pass although no width ever forced a text to give way.
        EXPECT_TRUE(shortened);
        EXPECT_TRUE(withoutDuration);
        EXPECT_TRUE(startOnly);
    }
}

TEST(CurveGraphControl, SumAxisOnTheTenMinuteGrid)
{
    CurveGraph cg;
    TMviGraphCurve& g = *cg.g;
    for (int j = 0; j < 2; ++j) {
        TXAxis& a = j == 0 ? *g.GetXAxis(0) : *g.AddXAxis();
        // The table name marks the axis as ten-minute data, the grid the sum is built on.
        a.SetTblName("mvi_10m_1_001_01");
        a.SetCurveCnt(1);
        a.SetStaSymUntGrp(0, "ST" + std::to_string(j), "p", "p", "W", valpwrp, ph123, 0, stLinDir, scLin);
        for (int i = 0; i < 12; ++i) {
            if (j == 1 && i == 5) continue;  // a gap in the second source
            a.AddItem(kGcT0 + int64_t(i) * 600 * 1000000000, {float(10 * (j + 1))}, 0, 0);
        }
    }
    TXAxis& sum = *g.AddXAxis();
    // The third axis holds no data of its own; CalculateSumme fills it from the other two for the
    // symbol p.
    sum.FIsSumAxi = true;
    g.SetGlobalSym(joSum, "p");
    g.CalculateSumme();
    // A sum needs a value from both sources. The second lacks row 5, so 11 of the 12 times remain,
    // each with 10 + 20 = 30.
    ASSERT_EQ(sum.Count(), 11);
    EXPECT_EQ(sum.RowTS(1) - sum.RowTS(0), int64_t(600) * 1000000000);
    EXPECT_EQ(sum.Val(0, 0), 30);
    // The missing time is left out rather than filled, so rows 4 and 5 of the sum are two
    // intervals apart.
    EXPECT_EQ(sum.RowTS(5) - sum.RowTS(4), int64_t(1200) * 1000000000);
}

TEST(CurveGraphControl, Screenshots)
{
    CurveGraph cg(1920, 1080);
    TMviGraphCurve& g = *cg.g;
    FillOsci(*g.GetXAxis(0), 2048, true);
    // Each axis gets its own phase shift and station name, and the even ones get currents too, so
    // the six can be told apart in the picture.
    for (int i = 1; i < 6; ++i) FillOsci(*g.AddXAxis(), 2048, i % 2 == 0, 0.3 * i, "ST" + std::to_string(i));
    g.SetActAxis(0);
    cg.top->show();
    for (int i = 0; i < 6; ++i) {
        TXAxis& a = *g.GetXAxis(i);
        // The markers move to the right from axis to axis, from row 200 to row 1700, all within
        // the 2048 rows.
        a.FCursorIdx = 200 + 300 * i;
        a.SetMarker();
    }
    g.AutoScaleAllCurves(true);
    QImage img = Render(g);
    for (int i = 0; i < 6; ++i) g.GetXAxis(i)->FCursorIdx = 1200, g.GetXAxis(i)->NextCursValue(diNot);
    {
        QPainter p(&img);
        p.setPen(Qt::magenta);
        // Entries with a negative left edge have no place in the picture and are skipped.
        for (const auto& c : g.FCursorLst)
            if (c.RR.left() >= 0) p.drawLine(c.RR.left(), c.RR.top(), c.RR.left(), c.RR.bottom());
    }
    SaveArtifact(img, "curve_graph_six_axes");

    // A spectrum with its phasors on the first axis alone.
    g.DeleteAddedAxis();
    TXAxis& a = *g.GetXAxis(0);
    ASSERT_TRUE(a.SetFFTBasics(true));
    a.FCursorIdx = 0;
    QImage spectrum = Render(g);
    SaveArtifact(spectrum, "curve_graph_spectrum");
    // One spectrum for each of the three voltages and three currents.
    EXPECT_EQ(a.FFFTLst.Count(), 6);
    EXPECT_GT(a.FFFTLst.FDrawFFT, 0);
}

TEST(CurveGraphControl, ExportFormats)
{
    CurveGraph cg(800, 500);
    TMviGraphCurve& g = *cg.g;
    FillOsci(*g.GetXAxis(0), 512, true);
    TXAxis& a = *g.GetXAxis(0);
    // The process number keeps test runs at the same time from sharing a folder.
    const auto dir = std::filesystem::temp_directory_path() / ("curve45_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Starts at a value other than 0, so that the 0 below shows that the export wrote it.
    uint32_t code = 7;
    ASSERT_TRUE(g.ExportToFile((dir / "a.csv").string(), fiCSV, code));
    EXPECT_EQ(code, 0u);
    // The file was asked for as a.csv but is read as a.CSV: this export writes the extension in
    // capitals, which matters where file names are case-sensitive. The configuration file below
    // behaves the same, while the SVG and PDF names stay as given.
    const std::string csv = mv::test::Slurp((dir / "a.CSV").string());
    EXPECT_NE(csv.find(';'), std::string::npos);
    ASSERT_TRUE(g.ExportToFile((dir / "b.cfg").string(), fiCFG, code)) << a.FLastErr;
    TCTAnalogList ana;
    TCTDigitalList dig;
    TLogLines log;
    TCTInfo info;
    // The written file is read back with the program's own reader. A row step of 97656 ns gives a
    // rate of about 10240.03, hence the tolerance of 1.
    ASSERT_TRUE(AnalyseComtradeCFG((dir / "b.CFG").string(), ana, dig, log, info));
    EXPECT_EQ(ana.size(), 6u);
    EXPECT_NEAR(info.samp, 10240, 1);
    // The metafile format writes an SVG here.
    ASSERT_TRUE(g.ExportToFile((dir / "c.svg").string(), fiWmf, code));
    EXPECT_TRUE(QSvgRenderer(QString::fromStdString((dir / "c.svg").string())).isValid());
    ASSERT_TRUE(g.ExportToFile((dir / "d.pdf").string(), fiPDF, code));
    // A PDF file starts with these four characters.
    EXPECT_EQ(mv::test::Slurp((dir / "d.pdf").string()).rfind("%PDF", 0), 0u);
    std::filesystem::remove_all(dir);
}

namespace {
// A reduced-rate recording of three phase-to-earth voltages of 230 V with a dip to Dip V on phase 1.
void FillDip(TXAxis& a, float Dip)
{
    a.SetRecTyp(reRECB);
    a.SetCurveCnt(3);
    for (int k = 0; k < 3; ++k)
        a.SetStaSymUntGrp(k, "ST", "u" + std::to_string(k + 1), "u" + std::to_string(k + 1), "V", valule,
                          TGridPhase(phL1 + k), 0, stLinDir, scLin);
    a.SetMaxLstCnt(0);
    for (int i = 0; i < 200; ++i) {
        // Ten rows of 10 ms, a dip of 100 ms that starts at the trigger set below (800 ms, row
        // 80).
        const bool dip = i >= 80 && i < 90;
        a.AddItem(kGcT0 + int64_t(i) * 10 * kGcMs, {dip ? Dip : 230.0f, 231.0f, 229.0f}, 0, 0);
    }
    a.SetTrigger(kGcT0 + 800 * kGcMs);
    // The declared voltage of 230 V is the 100 % that the limit curves refer to.
    a.SetUC(230, 100, ls4Ltr);
    for (int k = 0; k < 3; ++k) a.SetMinMax(k, {0, 300, ba_});
    a.FITICShow = true;
}

bool HasText(const std::vector<TPaintRecord>& recs, const QString& part)
{
    return std::any_of(recs.begin(), recs.end(), [&](const TPaintRecord& r) { return r.Text.contains(part); });
}
} // namespace

TEST(CurveGraphViews, IticJudgesTheLowestVoltageOverTheDisturbance)
{
    CurveGraph cg(1200, 700);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    // 115 V of the declared 230 V.
    FillDip(a, 115);  // 50 %
    struct Case {
        int64_t duraMs;
        bool violated;
        const char* durText;  // carried by the MIN text only when violated
    };
    // The lower limit is 0 % up to 20 ms and 70 % after that. A dip to 50 % therefore violates it
    // at 30 ms, but not at 10 ms.
    for (const Case& c : {Case{30, true, "30ms"}, Case{10, false, nullptr}, Case{0, false, nullptr}}) {
        // The first duration belongs to the phase-to-earth group, the second to the phase-to-phase
        // group.
        a.FDura = {c.duraMs * kGcMs, 0};
        const auto recs = Record(g);
        EXPECT_EQ(a.FITICViola[0], c.violated) << c.duraMs;
        EXPECT_FALSE(a.FITICViola[1]);
        EXPECT_EQ(a.FMinVal[0].VV, 115.0f);
        EXPECT_EQ(a.FMinVal[0].Ph, phL1);
        // The maximum is taken over all three curves; phase 2 stays at 231 V throughout.
        EXPECT_EQ(a.FMaxVal[0].VV, 231.0f);
        EXPECT_TRUE(HasText(recs, QStringLiteral("MIN_U1=115 V - 50 %"))) << c.duraMs;
        if (c.durText) { EXPECT_TRUE(HasText(recs, QStringLiteral("50 %, "))); }
        if (!c.durText) { EXPECT_FALSE(HasText(recs, QStringLiteral("50 %, "))); }
        // The depth labels in steps of 30 % up to 210 %, the title with the declared voltage.
        for (const char* l : {"0 %", "30 %", "120 %", "210 %"}) EXPECT_TRUE(HasText(recs, QString::fromLatin1(l))) << l;
        EXPECT_TRUE(HasText(recs, QStringLiteral("UCLE=230 V")));
        // The limit points inside the 0..300 V band are drawn over the time after the trigger.
        EXPECT_TRUE(HasText(recs, QStringLiteral("1:[20ms,70%]")));
        EXPECT_TRUE(HasText(recs, QStringLiteral("3:[100ms,120%]")));
        EXPECT_FALSE(HasText(recs, QStringLiteral("0:[1ms,200%]")));  // 460 V lies above the band
        // The judgement is also shown as a filled shape, red when the limit is violated and green
        // when not.
        const QColor want = c.violated ? QColor(255, 0, 0) : QColor(0, 128, 0);
        EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
            return r.Kind == TPaintRecord::prPolygon && r.Brush == want;
        })) << c.duraMs;
    }
    // A three-wire system judges the phase-to-phase group, where no curve was painted.
    a.FLtrSys = ls3Ltr;
    // The 30 ms now stand in the second place, the one a three-wire system looks at. With no curve
    // in that group neither flag may be set.
    a.FDura = {0, 30 * kGcMs};
    Record(g);
    EXPECT_FALSE(a.FITICViola[0]);
    EXPECT_FALSE(a.FITICViola[1]);

    // Back to the four-wire case, so that the saved picture shows a violation.
    a.FLtrSys = ls4Ltr;
    a.FDura = {30 * kGcMs, 0};
    SaveArtifact(Render(g), "curve_graph_itic");
}

// In a host that set no style, the paint time and the class step buttons stay readable: the
// palette's colours stand in for the style's, which are still black.
TEST(CurveGraphViews, ReadableWithoutAStyle)
{
    // FGlobal is shared by the tests of this program, so the copy is written back at the end.
    const TGlobalInfo keep = FGlobal;
    FGlobal.StyleName.clear();
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = FGlobal.StyleBtnCol = FGlobal.StyleBtnDisabled = 0;
    FGlobal.StylePenCol = FGlobal.StyleFontCol = 0;
    CurveGraph cg(1000, 700);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    a.SetCurveCnt(1);
    a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, stLinDir, scLin);
    for (int i = 0; i < 11; ++i) a.AddItem(kGcT0 + int64_t(i) * 600 * 1000000000, {float(i + 1)}, 0, 0);
    a.SetMinMax(0, {0, 22, ba_});
    // The paint time is different on each run, so its text is found by its form.
    const QRegularExpression msText(QStringLiteral("^\\d+ms$"));
    // The face a text stands on: the last rectangle under its middle drawn before it.
    auto face = [](const std::vector<TPaintRecord>& rs, const std::function<bool(const TPaintRecord&)>& isText,
                   QColor& back, QColor& ink) {
        const auto t = std::find_if(rs.begin(), rs.end(), [&](const TPaintRecord& r) { return r.Kind == TPaintRecord::prText && isText(r); });
        if (t == rs.end()) return false;
        ink = t->Pen;
        // The reverse iterator starts with the record just before the text, so rectangles painted
        // later are not considered, and the first hit is the topmost face.
        for (auto r = std::make_reverse_iterator(t); r != rs.rend(); ++r)
            if (r->Kind == TPaintRecord::prRect && r->Box.contains(t->Box.center())) {
                back = r->Brush;
                return true;
            }
        return false;
    };
    QColor back, ink;
    ASSERT_TRUE(face(Record(g), [&](const TPaintRecord& r) { return msText.match(r.Text).hasMatch(); }, back, ink));
    EXPECT_EQ(back.rgb(), QGuiApplication::palette().color(QPalette::Base).rgb()) << "the paint time's box";
    // Text and background must differ, else the text would be there but could not be read.
    EXPECT_NE(back.rgb(), ink.rgb());

    a.SetDispCurve(dmFrequency);
    // The histogram view has the step buttons; the text +5 belongs to the second of them.
    ASSERT_TRUE(face(Record(g), [](const TPaintRecord& r) { return r.Text == QStringLiteral("+5"); }, back, ink));
    ASSERT_FALSE(a.FMinusPlus[1].isEmpty());
    EXPECT_EQ(back.rgb(), QGuiApplication::palette().color(QPalette::Button).rgb()) << "the step button's face";
    EXPECT_NE(back.rgb(), ink.rgb()) << "the step button's text on its face";
    SaveArtifact(Render(g), "curve_graph_frequency_without_style");
    FGlobal = keep;
}

TEST(CurveGraphViews, StatisticalViews)
{
    CurveGraph cg(1000, 700);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    a.SetTblName("pa_u2c10m1_0001f");
    a.SetCurveCnt(3);
    for (int k = 0; k < 3; ++k)
        a.SetStaSymUntGrp(k, "ST", "u" + std::to_string(k + 1), "u" + std::to_string(k + 1), "V", valule,
                          TGridPhase(phL1 + k), 0, stLinDir, scLin);
    // The first curve rises from 1 to 11, the second falls from 20 to 10, and the third repeats 0,
    // 1, 2. Mean, order and classes can thus be worked out by hand.
    for (int i = 0; i < 11; ++i)
        a.AddItem(kGcT0 + int64_t(i) * 600 * 1000000000, {float(i + 1), float(20 - i), float(i % 3)}, 0, 0);
    for (int k = 0; k < 3; ++k) a.SetMinMax(k, {0, 22, ba_});

    // Frequencies: 11 values, the squared deviations divided by 10.
    double avg = 0, dev = 0;
    // Rows 0 to 10 of curve 0 in 20 classes. The mean is 66 / 11 = 6 and the squared deviations
    // add up to 110, so the deviation is the root of 11.
    const TFrequency f = a.FrequencyOf(0, 0, 10, 20, avg, dev);
    EXPECT_DOUBLE_EQ(avg, 6.0);
    EXPECT_NEAR(dev, std::sqrt(11.0), 1e-9);
    int total = 0;
    for (int32_t n : f.FrqRec) total += n;
    EXPECT_EQ(total, 11);
    EXPECT_EQ(f.FrqLen, 20);

    a.SetDispCurve(dmQuantile);
    Record(g);
    // The quantile lists are filled by painting this view, one entry for each shown curve.
    ASSERT_EQ(g.FQuantLst.size(), 3u);
    EXPECT_EQ(g.FQuantLst[0].QuaRec[0], 1.0f);
    // The values are sorted upwards, and QuaLen is the index of the last one. The falling curve
    // therefore starts with its smallest value, 10.
    EXPECT_EQ(g.FQuantLst[0].QuaRec[size_t(g.FQuantLst[0].QuaLen)], 11.0f);
    EXPECT_EQ(g.FQuantLst[1].QuaRec[0], 10.0f);

    a.SetDispCurve(dmFrequency);
    g.FFrqNum = 40;
    Record(g);
    ASSERT_EQ(g.FFrequencyLst.size(), 3u);
    EXPECT_EQ(g.FFrequencyLst[2].FrqLen, 40);
    // The step buttons drawn beside the histogram change the class count.
    ASSERT_FALSE(a.FMinusPlus[1].isEmpty());
    g.MouseUpPnt(a.FMinusPlus[1].center());
    EXPECT_EQ(g.FFrqNum, 45);
    g.MouseUpPnt(a.FMinusPlus[0].center());
    EXPECT_EQ(g.FFrqNum, 40);
    SaveArtifact(Render(g), "curve_graph_frequency");

    a.SetDispCurve(dmHeatmap);
    Record(g);
    EXPECT_FALSE(a.FHeatPolSet.Empty());

    // Correlation: three curves give three cells; one curve gives the message with 2 and 10.
    a.SetDispCurve(dmCorreFingerPrint);
    auto recs = Record(g);
    EXPECT_TRUE(HasText(recs, QStringLiteral("in [%] vom Maxwert:")));
    // One entry for each of the 11 rows.
    EXPECT_EQ(a.FCorreLst.size(), 11u);
    SaveArtifact(Render(g), "curve_graph_fingerprint");
    a.SetDispCurve(dmCorrePunktWolke);
    // Hiding two of the three curves leaves one, below the two that a correlation needs.
    for (int k = 1; k < 3; ++k) {
        TScaleRec s = a.GetScale(k);
        s.Show = false;
        a.SetScale(k, s);
    }
    recs = Record(g);
    EXPECT_TRUE(HasText(recs, QStringLiteral("Die Anzahl der Parameter muss zwischen 2 und 10 liegen!")));
}

TEST(CurveGraphViews, MissingValuesLeftOutOfTheStatistics)
{
    CurveGraph cg(1000, 700);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    a.SetTblName("pa_u2c10m1_0001f");
    a.SetCurveCnt(1);
    a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, stLinDir, scLin);
    // 1..10, each followed by a missing value (NaN)
    for (int i = 0; i < 20; ++i)
        a.AddItem(kGcT0 + int64_t(i) * 600 * 1000000000, {i % 2 ? NAN : float(i / 2 + 1)}, 0, 0);
    a.SetMinMax(0, {0, 22, ba_});
    double avg = 0, dev = 0;
    // Rows 0 to 19 are asked for, but the ten numbers alone count: the mean is 55 / 10 = 5.5, and
    // the squared deviations of 82.5 are divided by 9, not by 19.
    const TFrequency f = a.FrequencyOf(0, 0, 19, 20, avg, dev);
    EXPECT_DOUBLE_EQ(avg, 5.5);
    EXPECT_NEAR(dev, std::sqrt(82.5 / 9), 1e-9);
    int total = 0;
    for (int32_t n : f.FrqRec) total += n;
    EXPECT_EQ(total, 10) << "a missing value is in no class";
    const TStatisticRec st = a.GetStatistik(0);
    EXPECT_EQ(st.Cnt, 10);
    EXPECT_EQ(st.Statist[stMax], 10.0f);
    // With just ten values the 95th percentile falls on the largest one.
    EXPECT_EQ(st.Statist[st95p], 10.0f);
    a.SetDispCurve(dmQuantile);
    Record(g);
    ASSERT_EQ(g.FQuantLst.size(), 1u);
    EXPECT_EQ(g.FQuantLst[0].QuaRec[0], 1.0f);
    EXPECT_EQ(g.FQuantLst[0].QuaRec[size_t(g.FQuantLst[0].QuaLen)], 10.0f) << "the largest value, not a NaN";
}

// A missing value breaks the line: no segment runs to it, in every line style, and nothing is drawn
// above the highest value there is (a missing value once made a spike to the top row).
TEST(CurveGraphViews, AMissingValueBreaksTheCurve)
{
    for (TCrvStyle sty : {stLinDir, stLinEck, stPoly, stPoint}) {
        SCOPED_TRACE(int(sty));
        CurveGraph cg(1000, 700);
        TMviGraphCurve& g = *cg.g;
        TXAxis& a = *g.GetXAxis(0);
        a.SetTblName("pa_u2c10m1_0001f");
        a.SetCurveCnt(1);
        a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, sty, scLin);
        // 10 V all along, missing at the start, once in the middle and at the end
        for (int i = 0; i < 40; ++i) {
            // The gaps leave two runs, rows 1 to 16 and rows 18 to 38.
            const bool missing = i == 0 || i == 17 || i == 39;
            a.AddItem(kGcT0 + int64_t(i) * 600 * 1000000000, {missing ? NAN : 10.0f}, 0, 0);
        }
        a.SetMinMax(0, {0, 20, ba_});
        const auto recs = Record(g);
        int shapes = 0, highest = INT_MAX, lowest = INT_MIN;
        for (const TPaintRecord& r : recs) {
            if (r.Kind != TPaintRecord::prPolyline && r.Kind != TPaintRecord::prPolygon && r.Kind != TPaintRecord::prEllipse)
                continue;
            // The curve's own colour separates its shapes from the frame and the grid.
            if (r.Pen != ToQColor(a.GetColor(0))) continue;
            ++shapes;
            // A dot has no corner list, so its bounding box stands in for one.
            const QPolygon pts = r.Kind == TPaintRecord::prEllipse ? QPolygon(r.Box.toRect()) : r.Points.toPolygon();
            for (const QPoint& q : pts) {
                highest = std::min(highest, q.y());
                lowest = std::max(lowest, q.y());
            }
        }
        ASSERT_GT(shapes, 0);
        // The other styles divide a run into shapes in their own way, so their number is not fixed
        // here.
        if (sty == stLinDir || sty == stLinEck) {
            EXPECT_EQ(shapes, 2) << "one line each side of the gap";
        }
        // every point of the curve lies on the 10 V row (a dot or an area reaches one pixel or the axis)
        EXPECT_GT(highest, 100) << "nothing drawn towards the top";
        if (sty == stLinDir) {
            // All values are 10 V, so the directly joined line must stay on one pixel row.
            EXPECT_EQ(highest, lowest);
        }
        SaveArtifact(Render(g), sty == stLinDir ? "curve_graph_missing_value" : "curve_graph_missing_value_style");
    }
}

namespace {
// One curve of 100 rows, one every 10 ms, with a band of the given kind above it.
TXAxis& BandAxis(TMviGraphCurve& g, TAddShow Show)
{
    TXAxis& a = *g.GetXAxis(0);
    a.SetCurveCnt(1);
    a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, stLinDir, scLin);
    for (int i = 0; i < 100; ++i) a.AddItem(kGcT0 + int64_t(i) * 10 * kGcMs, {230.0f + i % 3}, 0, 0);
    // A fixed range keeps the curve's scale from depending on the data.
    a.SetMinMax(0, {220, 240, ba_});
    g.SetAddShow(Show);
    return a;
}

bool FilledAt(const std::vector<TPaintRecord>& recs, TPaintRecord::TKind Kind, const QColor& Col, double Y)
{
    return std::any_of(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        // Looks at the height alone: any shape of that kind and fill which covers the row Y
        // counts, wherever it stands in time.
        return r.Kind == Kind && r.Brush == Col && r.Box.top() <= Y && Y <= r.Box.bottom();
    });
}
} // namespace

TEST(CurveGraphBand, FlagsBySystemAndPhase)
{
    CurveGraph cg(1000, 600);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = BandAxis(g, addFlg);
    a.SetUC(230, 100, ls4Ltr);
    // Row 20: a dip and an interruption on phase 2; row 40: the same on the line-to-line group 12,
    // which a four-wire system ignores; row 60: bit 30, a measurement error without phase.
    a.ClearData();
    for (int i = 0; i < 100; ++i) {
        const uint32_t st = i == 20 ? (1u << 6) | (1u << 8) : i == 40 ? (1u << 16) | (1u << 18) : i == 60 ? 1u << 30 : 0;
        a.AddItem(kGcT0 + int64_t(i) * 10 * kGcMs, {230.0f + i % 3}, st, 0);
    }
    auto recs = Record(g);
    const QRect B = a.FFFTLst.FBinFFTRect;
    ASSERT_GT(B.height(), 8);
    // Row 20 gives two entries, one for the dip and one for the interruption, and row 60 gives
    // one. Row 40 gives none in a four-wire system.
    ASSERT_EQ(a.FBinRecLst.size(), 3u);  // one entry per drawn symbol
    EXPECT_EQ(a.FBinRecLst[0].Bin, (1u << 6) | (1u << 8));
    // The area that reacts to clicks takes the full height of the band, although the symbol itself
    // is smaller.
    EXPECT_EQ(a.FBinRecLst[0].RRR.top(), B.top());
    EXPECT_EQ(a.FBinRecLst[0].RRR.bottom(), B.bottom());
    EXPECT_EQ(a.FBinRecLst[2].TS, a.RowTS(60));
    // Symbols of phase 2 stand at half the height of the band, and the error without a phase at a
    // quarter.
    const double row2 = B.top() + B.height() / 2.0, row1 = B.top() + B.height() / 4.0;
    EXPECT_TRUE(FilledAt(recs, TPaintRecord::prPolygon, ToQColor(CPhaseCol[phL2]), row2)) << "dip on phase 2";
    EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        return r.Kind == TPaintRecord::prPolyline && r.Pen == ToQColor(CPhaseCol[phL2]) && r.Box.top() <= row2 &&
               row2 <= r.Box.bottom();
    })) << "interruption cup on phase 2";
    EXPECT_TRUE(FilledAt(recs, TPaintRecord::prEllipse, ToQColor(FGlobal.GetColorRed()), row1)) << "error circle";
    for (const char* t : {"Dip=1", "Unterbrechnung=1", "Messfehler=1", "Flagging:"})
        EXPECT_TRUE(HasText(recs, QString::fromUtf8(t))) << t;

    // A three-wire system shows the line-to-line group instead.
    a.SetUC(400, 100, ls3Ltr);
    Record(g);
    // Again three: the two of row 40 and the error of row 60, which is shown in both systems. Row
    // 20 is now the one left out.
    ASSERT_EQ(a.FBinRecLst.size(), 3u);
    EXPECT_EQ(a.FBinRecLst[0].TS, a.RowTS(40));

    // A click on a flag bar reports its status; the events to the clipboard list the bars.
    std::string info;
    bool msg = false;
    g.FOnShowCurInfo = [&](TSender, const std::string& s, const std::string&, bool m) { info = s, msg = m; };
    g.MouseUpPnt(a.FBinRecLst[0].RRR.center());
    EXPECT_TRUE(msg);
    // The status is written in hexadecimal: bits 16 and 18 are 10000H + 40000H = 50000H.
    EXPECT_NE(info.find("STATUS: 50000H"), std::string::npos) << info;
    const auto lines = g.EventLines();
    ASSERT_EQ(lines.size(), 3u);
    // The bits are written from 31 down to 0 in groups of four. The fourth group covers 19 to 16,
    // so 0101 stands for bits 18 and 16.
    EXPECT_NE(lines[0].find("\t0000 0000 0000 0101 0000 0000 0000 0000\tBit 16 = Dip"), std::string::npos) << lines[0];
    // 18 is 12H, bits 4 and 1.
    const std::string st = TMviGraphCurve::FlagStatusText(kGcT0, 18);
    EXPECT_NE(st.find("STATUS: 12H \r\nBINARY: 0000 0000 0000 0000 0000 0000 0001 0010\r\n\r\n"), std::string::npos) << st;
    SaveArtifact(Render(g), "curve_graph_flags");
}

TEST(CurveGraphBand, EventsRecorderEntriesAndBinaryTracks)
{
    CurveGraph cg(1000, 600);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = BandAxis(g, addRec);
    // Recorder entries: A and B get marks, another group is only counted in the title.
    a.AddBinEvt(a.RowTS(10), "", 7, evtRA);
    a.AddBinEvt(a.RowTS(50), "", 8, evtRB);
    a.AddBinEvt(a.RowTS(70), "", 9, evtINT);
    auto recs = Record(g);
    EXPECT_TRUE(HasText(recs, QStringLiteral("Schrieb(e)=3")));
    EXPECT_TRUE(HasText(recs, QStringLiteral("OSCI=1")));
    EXPECT_TRUE(HasText(recs, QStringLiteral("TRMS=1")));
    EXPECT_FALSE(a.FBinRecLst[0].RRR.isEmpty());
    EXPECT_FALSE(a.FBinRecLst[1].RRR.isEmpty());
    // The entry stays in the list but has an empty rectangle, so no click can reach it.
    EXPECT_TRUE(a.FBinRecLst[2].RRR.isEmpty());
    // A click opens only recorder entries of code 18 or 19.
    std::vector<int32_t> opened;
    g.FOnShowRecorder = [&](TSender, int64_t, int32_t Typ, const std::string&, int32_t Id) { opened.push_back(Id); };
    g.MouseUpPnt(a.FBinRecLst[0].RRR.center());
    g.MouseUpPnt(a.FBinRecLst[1].RRR.center());
    // The host gets the identifiers given to AddBinEvt, in the order of the clicks.
    EXPECT_EQ(opened, (std::vector<int32_t>{7, 8}));

    // Events: an empty list gives the message; codes outside the group table draw nothing.
    g.SetAddShow(addEvt);
    // Recorder entries, events and binary states share this list, so it is emptied when the kind
    // of band changes.
    a.FBinRecLst.clear();
    recs = Record(g);
    EXPECT_TRUE(HasText(recs, QStringLiteral("EVENT:Es sind keine Daten verfügbar!")));
    // AddBinEvt returns the new entry, so further fields can be set on it.
    a.AddBinEvt(a.RowTS(30), "", 0, evVD).Info = "Dip 80 %";
    a.AddBinEvt(a.RowTS(60), "", 0, 200);
    recs = Record(g);
    EXPECT_FALSE(a.FBinRecLst[0].RRR.isEmpty());
    EXPECT_TRUE(a.FBinRecLst[1].RRR.isEmpty());
    // Code 200 draws nothing, but it still counts in the title and gives a line in EventLines.
    EXPECT_TRUE(HasText(recs, QStringLiteral("Ereignis(se)=2")));
    const auto lines = g.EventLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\tDip 80 %"), std::string::npos);

    // Binary tracks: no changing channel with addBinChange gives the message; a track on over one
    // pixel is drawn two pixels wide.
    for (int b = 0; b < 2; ++b) {
        TMsgSetup m;
        m.StatID = "ST";
        m.BitNum = uint8_t(b);
        m.InUse = true;
        m.ColNum = uint32_t(b + 1);
        m.sym = "B" + std::to_string(b);
        a.FMsgSetupLst.AddBinMsg(m);
    }
    a.FBinRecLst.clear();
    // The value 2 sets bit 1 at both ends. Both channels thus keep their state over the whole
    // time.
    a.AddBinEvt(a.RowTS(0), "", 0, 2);
    a.AddBinEvt(a.RowTS(99), "", 0, 2);
    g.SetAddShow(addBinChange);
    recs = Record(g);
    EXPECT_TRUE(HasText(recs, QStringLiteral("BINARY:Es sind keine Daten verfügbar!")));
    a.FBinRecLst.clear();
    // The time one pixel stands for. Half of it is shorter than a pixel, so without the minimum
    // width the bar could vanish.
    const int64_t px = (a.RowTS(99) - a.RowTS(0)) / a.FCrvRec.width();
    a.AddBinEvt(a.RowTS(0), "", 0, 0);
    // Bit 0 goes on at row 40 and off half a pixel later, while bit 1 is never set.
    a.AddBinEvt(a.RowTS(40), "", 0, 1);
    a.AddBinEvt(a.RowTS(40) + px / 2, "", 0, 0);
    recs = Record(g);
    const QColor c1 = ToQColor(FGlobal.GetColorCurve(1, 0));
    const auto bar = std::find_if(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        return r.Kind == TPaintRecord::prRect && r.Brush == c1;
    });
    // Checked before the iterator is used, since the end of the list cannot be read.
    ASSERT_NE(bar, recs.end());
    EXPECT_EQ(bar->Box.width(), 2);
    EXPECT_TRUE(HasText(recs, QStringLiteral("1:B0")));
    EXPECT_FALSE(HasText(recs, QStringLiteral("2:B1")));  // does not change
    SaveArtifact(Render(g), "curve_graph_binary");
}

TEST(CurveGraphBand, EventWordViewOneLinePerGroup)
{
    CurveGraph cg(1000, 600);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    a.SetCurveCnt(1);
    a.SetStaSymUntGrp(0, "ST", "evt", "evt", "-", valunknown, phNone, 0, stLinDir, scLin);
    a.FShowWord = true;
    // The first row alone of group evtINT, three rows of evtVD, two of evtSys, one of no group.
    const std::vector<uint32_t> grp = {evtINT, evtVD, evtSys, evtVD, 77, evtSys, evtVD};
    for (size_t i = 0; i < grp.size(); ++i) a.AddItem(kGcT0 + int64_t(i) * 1000 * kGcMs, {0.0f}, 0, grp[i]);
    const auto recs = Record(g);
    for (const char* t : {"2 x Meldungen des Gerätes", "3 x Unterspannung (dip)", "1 x Unterbrechung"})
        EXPECT_TRUE(HasText(recs, QString::fromUtf8(t))) << t;
    const QColor red = ToQColor(FGlobal.GetColorRed());
    // A tick is a red upright line, at most one pixel wide and more than two high. Seven rows less
    // the one without a group leave six.
    const auto ticks = std::count_if(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        return r.Kind == TPaintRecord::prLine && r.Pen == red && r.Box.width() <= 1 && r.Box.height() > 2;
    });
    EXPECT_EQ(ticks, 6);
}
TEST(CurveGraphViews, FrequencyBandLimitsAreReadByBandNumber)
{
    // The limit table is indexed by band number (slot 0 unused); each band gets a limit of its own.
    CurveGraph cg(1200, 600);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    // The limits are 100 apart, so reading a neighbouring slot gives a clearly wrong value: band
    // 35 has 3500, band 34 has 3400.
    for (size_t b = 0; b < a.FDS.TFB.size(); ++b) a.FDS.TFB[b] = 100.0f * float(b);
    for (int band : {1, 2, 35}) {
        SCOPED_TRACE(band);
        // The limit line is switched off while the band is exchanged. Switching it on after the
        // range of 0 to 1 is set must widen that range to take in the limit.
        a.SetLimLine(false);
        a.ClearData();
        a.SetCurveCnt(1);
        const std::string sym = "u1fb" + std::to_string(band);
        a.SetStaSymUntGrp(0, "ST", sym, sym, "%", valfbandu, phL1, uint8_t(band), stLinDir, scLin);
        for (int i = 0; i < 20; ++i) a.AddItem(kGcT0 + int64_t(i) * 600000 * kGcMs, {0.5f}, 0, 0);
        a.SetMinMax(0, {0, 1, ba_});
        a.SetLimLine(true);
        const double lim = a.FDS.TFB[size_t(band)];
        // At least the limit and less than 100 above it, so the limit of the next band would fall
        // outside.
        EXPECT_GE(a.GetMinMax(0).MaxVV, lim);
        EXPECT_LT(a.GetMinMax(0).MaxVV, lim + 100);
        const auto recs = Record(g);
        EXPECT_TRUE(HasText(recs, QString::fromStdString("Upper=" + FltToStrShrt(lim, ap2, ba_, "%"))));
    }
}

TEST(CurveGraphViews, VectorDiagramCaption)
{
    CurveGraph cg(1200, 800);
    TMviGraphCurve& g = *cg.g;
    FillOsci(*g.GetXAxis(0), 2048, true);
    TXAxis& a = *g.GetXAxis(0);
    ASSERT_TRUE(a.SetFFTBasics(true));
    a.FCursorIdx = 0;
    // Painted once so that FDrawVD has a value. The caption of the second painting is compared
    // with the number read in between.
    Record(g);
    const TFFTList& f = a.FFFTLst;
    const int drawn = f.FDrawVD;
    const auto recs = Record(g);
    const QString cap = QString::fromStdString(fmt::format("Skalierung in [%] vom Maximalwert [Time={} FI={}/{}]",
                                                           f.FfftFrqIdx, f.FfftAxiFI, drawn));
    const auto it = std::find_if(recs.begin(), recs.end(), [&](const TPaintRecord& r) { return r.Text == cap; });
    // Checked before the record is used, as the search may reach the end of the list.
    ASSERT_NE(it, recs.end()) << cap.toStdString();
    EXPECT_TRUE(it->Bold);
    // One point larger than the ring labels beside it.
    const auto ring = std::find_if(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        // Other parts of the picture may show the same percentage, so the label must also lie
        // inside the diagram.
        return r.Text == QStringLiteral("20 %") && f.FVecDiaRect.contains(r.Box.center().toPoint());
    });
    ASSERT_NE(ring, recs.end());
    EXPECT_EQ(it->FontSize, ring->FontSize + 1);
    // The frequency stands bold and centred in its box at the diagram's top left corner.
    const QString frq = QString::fromStdString(FltToStrShrt(f.FreqOfCursPos(), ap1, "Hz"));
    const auto tag = std::find_if(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        return r.Kind == TPaintRecord::prText && r.Text == frq && r.Box.left() > f.FVecDiaRect.left();
    });
    ASSERT_NE(tag, recs.end());
    EXPECT_TRUE(tag->Bold);
    const auto box = std::find_if(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        // The box is found by its corner, one pixel inside the diagram's frame.
        return r.Kind == TPaintRecord::prRect && r.Box.left() == f.FVecDiaRect.left() + 1 &&
               r.Box.top() == f.FVecDiaRect.top() + 1;
    });
    ASSERT_NE(box, recs.end());
    EXPECT_NEAR(tag->Box.center().x(), box->Box.center().x(), 3);
    // The caption starts to the right of the frequency box, so the two do not cover each other.
    EXPECT_GT(it->Box.left(), box->Box.right());
}

TEST(CurveGraphViews, SpectrumLinesStandAtTheirLabelledPercentage)
{
    // A 5th harmonic of 5 % of the scale maximum x must stand at the band's "5 %" label.
    CurveGraph cg(1600, 900);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    a.SetRecTyp(reRECA);
    a.SetCurveCnt(1);
    a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, stLinDir, scLin);
    a.SetPhaseVolt(phL1, 0, "u");
    a.SetMaxLstCnt(0);
    a.FSampleRate = 10240;
    for (int i = 0; i < 4096; ++i) {
        const double t = i / 10240.0;
        // The root of 2 turns 80 and 5 into RMS values. With a scale maximum of 100 the fifth
        // harmonic is then exactly 5 %.
        const double v = std::sqrt(2.0) * (80 * std::sin(2 * kGcPi * 50 * t) + 5 * std::sin(2 * kGcPi * 250 * t));
        a.AddItem(kGcT0 + int64_t(i) * 97656, {float(v)}, 0, 0);
    }
    ASSERT_TRUE(a.SetFFTBasics(true));
    TScaleRec s = a.GetScale(0);
    // Automatic scaling is switched off, so that the limits of -100 and 100 remain the reference.
    s.AutoScl = false;
    s.MinMax = {-100, 100, ba_};
    a.SetScale(0, s);
    a.FCursorIdx = 0;
    const auto recs = Record(g);
    ASSERT_EQ(a.FFFTLst.Count(), 1);
    const TFFTList& f = a.FFFTLst;
    // The band ends at 10 %, so a line of 5 % must reach half its height.
    ASSERT_EQ(f.FfftSclRec.MaxPerc, 10);
    const auto& out = f.Items(0)->FfftOutLst;
    // The list starts with the first visible line, so the line number of 250 Hz is reduced by
    // IdxFirst. At 5 Hz a line that number is 50.
    const int k5 = int(std::lround(250 / f.Resolution())) - f.FfftSclRec.IdxFirst;
    ASSERT_GT(int(out.size()), k5);
    const QRect sp = f.FSpeLinRect;
    EXPECT_NEAR(out[size_t(k5)].Pnt.y(), sp.bottom() - sp.height() / 2.0, 2);
    const auto lab = std::find_if(recs.begin(), recs.end(), [](const TPaintRecord& r) { return r.Text == QStringLiteral("5 %"); });
    ASSERT_NE(lab, recs.end());
    EXPECT_NEAR(lab->Box.center().y(), out[size_t(k5)].Pnt.y(), 3);
    // Neighbouring frequency steps keep labels of their own once prefixed.
    for (const char* t : {"800 Hz", "1.6 kHz", "2.4 kHz"}) EXPECT_TRUE(HasText(recs, QString::fromStdString(test::Shown(t)))) << t;
}

TEST(CurveGraphControl, FollowingCursorAndPointerShapes)
{
    CurveGraph cg;
    TMviGraphCurve& g = *cg.g;
    TXAxis& a1 = TwoShownOscillograms(cg);
    std::string inf;
    int vals = 0;
    std::vector<bool> switched;
    g.FOnShowCurInfo = [&](TSender, const std::string& s, const std::string&, bool) { inf = s; };
    g.FOnShowCurVal = [&](TSender, int32_t, const std::vector<TColLine>& l) { vals = int(l.size()); };
    g.FOnSetAutoCursor = [&](TSender, bool v) { switched.push_back(v); };
    // Sends a pointer move without any button pressed, so it cannot be taken for a drag.
    auto move = [&](QPoint p) {
        QMouseEvent ev(QEvent::MouseMove, QPointF(p), QPointF(g.mapToGlobal(p)), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&g, &ev);
    };

    g.SetAutoCursor(true);
    EXPECT_EQ(g.cursor().shape(), Qt::SizeAllCursor);
    const QPoint p = a1.FCrvRec.center();
    // The second axis is meant although the first is active: the following cursor works in the
    // axis under the pointer.
    move(p);
    EXPECT_EQ(a1.FAutoCrvPnt, p);
    // The expected row is worked out from the pointer's column, through the time that belongs to
    // it.
    const int row = a1.IndexByTime(a1.FTmNorm.InversVal(p.x()));
    EXPECT_EQ(a1.FCursorIdx, row);
    EXPECT_NE(inf.find(fmt::format(" / {}", row)), std::string::npos) << inf;
    EXPECT_GT(vals, 1);
    // The cross-hair is drawn over the picture on the screen.
    const QImage shot = g.grab().toImage();
    const QColor cur = ToQColor(FGlobal.GetColorCursor());
    // Both samples lie three pixels inside the frame, away from the crossing point: one on the
    // upright line and one on the level line.
    EXPECT_EQ(shot.pixelColor(p.x(), a1.FCrvRec.top() + 3), cur);
    EXPECT_EQ(shot.pixelColor(a1.FCrvRec.left() + 3, p.y()), cur);

    // A click puts the click cursor there and switches the following cursor off.
    g.MouseUpPnt(p + QPoint(10, 0));
    // One report for switching on at the start and one for the click that switched it off.
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));
    // The position (-1, -1) stands for no following cursor.
    EXPECT_EQ(a1.FAutoCrvPnt, QPoint(-1, -1));
    EXPECT_NEAR(a1.FCursorIdx, a1.IndexByTime(a1.FTmNorm.InversVal(p.x() + 10)), 1);
    EXPECT_EQ(g.cursor().shape(), Qt::ArrowCursor);

    // Without the following cursor the pointer shows what lies under it.
    a1.FBinRecLst.push_back(TBinRec{a1.RowTS(0), 0, {}, 0, QRect(p.x() - 3, p.y() - 3, 7, 7), p.x()});
    move(p);
    EXPECT_EQ(g.cursor().shape(), Qt::PointingHandCursor);
    move(p + QPoint(40, 0));
    EXPECT_EQ(g.cursor().shape(), Qt::CrossCursor);
    a1.FMinusPlus[1] = QRect(5, 5, 10, 10);
    move(QPoint(8, 8));
    EXPECT_EQ(g.cursor().shape(), Qt::PointingHandCursor);
}

TEST(CurveGraphControl, HalfPeriodRmsTraceOfAnOscillogram)
{
    CurveGraph cg(1200, 600);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    FillOsci(a, 2048, false);
    // Stacked, so that each of the three voltages gets a band of its own; the trace depends on it.
    a.SetStack(stForce);
    // A wish rather than a fixed state: painting takes it back where the trace does not apply, as
    // the last check shows.
    a.FRecARMS = true;
    const auto recs = Record(g);
    EXPECT_TRUE(a.FRecARMS);
    // 50 Hz at 10240 samples/s: a crossing every 102.4 rows, the RMS of 325 V peak 229.8 V.
    ASSERT_GE(a.FRecARMSLst.size(), 15u);
    // The first crossing has no complete half period before it, so its RMS is 0 and the loop
    // starts with the second.
    EXPECT_EQ(a.FRecARMSLst[0].RMS, 0);
    for (size_t e = 1; e < a.FRecARMSLst.size(); ++e) {
        EXPECT_NEAR(a.FRecARMSLst[e].Idx - a.FRecARMSLst[e - 1].Idx, 102.4, 1.5) << e;
        EXPECT_NEAR(a.FRecARMSLst[e].RMS, 325 / std::sqrt(2.0), 4) << e;
    }
    EXPECT_TRUE(HasText(recs, QStringLiteral("MAX: ")));
    EXPECT_TRUE(HasText(recs, QStringLiteral("MIN: ")));
    g.AutoScaleAllCurves(true);
    SaveArtifact(Render(g), "curve_graph_half_period_rms");

    // Only sampled recordings with one curve per band get the trace.
    a.SetRecTyp(reRECB);
    Record(g);
    EXPECT_FALSE(a.FRecARMS);
}

namespace {
std::vector<TPaintRecord> RecordLegend(TMviGraphCurve& g, QRect R)
{
    // Ten pixels larger than the legend on each far side, so that drawing beyond the rectangle is
    // recorded too.
    TMvPaintRecorder rec(QSize(R.right() + 10, R.bottom() + 10));
    {
        TMvCanvas can(&rec);
        can.Font.Name = QStringLiteral("DejaVu Sans");
        can.Font.Size = 10;
        // The rows are counted first and with the same width, because GetLegRows also fills
        // FSimpleLegLst and FSimplePerLn.
        g.GetLegRows(can, R.width());
        g.LegendeToCanvas(can, R);
    }
    return rec.Records();
}
} // namespace

TEST(CurveGraphLegend, RowsAndSimpleEntries)
{
    CurveGraph cg;
    TMviGraphCurve& g = *cg.g;
    FillOsci(*g.GetXAxis(0), 100, true);
    // The picture is never looked at; the canvas just measures text widths.
    QImage img(10, 10, QImage::Format_RGB32);
    TMvCanvas can(&img);
    can.Font.Size = 10;
    // Default legend: a title row per axis, also for an axis without shown curves.
    g.FLegExt = legDefault;
    // One title row and six curves.
    EXPECT_EQ(g.GetLegRows(can, 800), 7);
    TXAxis& b = *g.AddXAxis();
    b.SetCurveCnt(1);
    TScaleRec s = b.GetScale(0);
    // The axis keeps its curve but hides it, which leaves its title row: 7 + 1.
    s.Show = false;
    b.SetScale(0, s);
    EXPECT_EQ(g.GetLegRows(can, 800), 8);

    // Simple legend: station prefixed only with several axes; rows by entries a line.
    g.FLegExt = legSimple;
    // A width this large keeps the line length out of the result. Just the list of entries matters
    // here, and the hidden curve is not in it.
    g.GetLegRows(can, 100000);
    ASSERT_EQ(g.FSimpleLegLst.size(), 6u);
    EXPECT_EQ(g.FSimpleLegLst[0].first.rfind("ST:u1 - ", 0), 0u) << g.FSimpleLegLst[0].first;
    EXPECT_NE(g.FSimpleLegLst[0].first.find("[MIN="), std::string::npos);
    EXPECT_EQ(g.FSimpleLegLst[3].second, g.GetXAxis(0)->GetColor(3));
    TXAxis& c = *g.AddXAxis();
    c.SetCurveCnt(1);
    c.SetStaSymUntGrp(0, "S2", "p", "p", "W", valpwrp, ph123, 0, stLinDir, scLin);
    g.GetLegRows(can, 100000);
    ASSERT_EQ(g.FSimpleLegLst.size(), 7u);
    int32_t maxWid = 0;
    for (const auto& e : g.FSimpleLegLst) maxWid = std::max(maxWid, can.TextWidth(QString::fromStdString(e.first)));
    // An entry takes the widest text plus 5 %. The extra pixel keeps three entries from failing on
    // an exact fit.
    const int32_t threeALine = 3 * int32_t(std::trunc(maxWid * 1.05)) + 1;
    // 7 entries at three a line need 3 rows; hiding one below leaves 6, which fit into 2.
    EXPECT_EQ(g.GetLegRows(can, threeALine), 3);  // 7 entries
    EXPECT_EQ(g.FSimplePerLn, 3);
    s.Show = false;
    c.SetScale(0, s);
    EXPECT_EQ(g.GetLegRows(can, threeALine), 2);  // 6 entries
    // With a single axis left the station name is no longer needed, and the entries begin with the
    // symbol.
    g.DeleteAddedAxis();
    g.GetLegRows(can, 100000);
    EXPECT_EQ(g.FSimpleLegLst[0].first.rfind("u1 - ", 0), 0u) << g.FSimpleLegLst[0].first;
    EXPECT_GE(g.GetLegRows(can, 1), 6);  // an entry wider than the strip still gets a line
}

TEST(CurveGraphLegend, BlocksByRecordTypeAndMarkers)
{
    CurveGraph cg(1400, 800);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    FillDip(a, 115);
    // FillDip switches the limit view on, but the ordinary curve view is wanted here.
    a.FITICShow = false;
    g.FLegExt = legDefault;
    g.FLegSet = {31, 31};
    Record(g);
    const QRect R(0, 0, 1400, 200);
    auto recs = RecordLegend(g, R);
    for (const char* t : {"Nominal", "Untere Grenze", "Obere Grenze", "TRIGGER [", "MIN", "MAX"})
        EXPECT_TRUE(HasText(recs, QString::fromStdString(test::Shown(t)))) << t;
    // With a marker the marker block replaces threshold, trigger and extremes.
    a.FCursorIdx = 85;
    a.SetMarker();
    recs = RecordLegend(g, R);
    EXPECT_TRUE(HasText(recs, QStringLiteral("m1 [")));
    EXPECT_FALSE(HasText(recs, QStringLiteral("TRIGGER")));
    EXPECT_FALSE(HasText(recs, QStringLiteral("Nominal")));
    a.ReSetMarker();
    // A record axis without a declared voltage counts as one without record type: extremes only.
    a.SetRecTyp(reNone);
    recs = RecordLegend(g, R);
    EXPECT_TRUE(HasText(recs, QStringLiteral("MIN")));
    EXPECT_FALSE(HasText(recs, QStringLiteral("Nominal")));
    EXPECT_FALSE(HasText(recs, QStringLiteral("TRIGGER")));
    // Rows below the rectangle are left out without error.
    recs = RecordLegend(g, QRect(0, 0, 1400, 20));
    EXPECT_FALSE(HasText(recs, QStringLiteral("u3")));

    a.SetRecTyp(reRECB);
    g.SetLegend(true);
    SaveArtifact(g.GraphicToImage(false), "curve_graph_legend");
}

TEST(CurveGraphControl, PerCurveCallsTablesAndPerUnitLimits)
{
    CurveGraph cg;
    TMviGraphCurve& g = *cg.g;
    FillOsci(*g.GetXAxis(0), 100, false);
    FillOsci(*g.AddXAxis(), 100, false, 0, "S2");
    // The same identifiers on both axes, so that calls by identifier have two curves to choose
    // from.
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c) g.GetXAxis(i)->Curve(c)->FIndex = 10 + c;
    TXAxis& a0 = *g.GetXAxis(0);
    TXAxis& a1 = *g.GetXAxis(1);

    // By identifier: the range goes to every such curve, norm and scale to the first only.
    g.SetMinMaxRec(11, {-7, 7, ba_});
    EXPECT_EQ(a0.GetMinMax(1).MaxVV, 7);
    EXPECT_EQ(a1.GetMinMax(1).MaxVV, 7);
    // The range also goes into the saved one.
    EXPECT_EQ(a1.GetSave(1).MinVV, -7);
    TScaleRec s = a0.GetScale(2);
    s.Unt = "kV";
    g.SetScaleRec(12, s);
    EXPECT_EQ(a0.GetScale(2).Unt, "kV");
    EXPECT_EQ(a1.GetScale(2).Unt, "V");
    g.AutoScaleOneCurve(12);
    // The voltage peaks at 325 V, so a range fitted to the data must reach beyond 300.
    EXPECT_GE(a0.GetMinMax(2).MaxVV, 300);
    TScaleRec q = a0.GetScale(0);
    // The station is compared without regard to case. S2 gives no match, although the second axis
    // has a curve 10 there.
    EXPECT_TRUE(g.EqualScaled(10, "st", q));
    EXPECT_FALSE(g.EqualScaled(10, "S2", q));
    q.Unt = "A";
    EXPECT_FALSE(g.EqualScaled(10, "ST", q));
    EXPECT_FALSE(g.EqualScaled(99, "ST", a0.GetScale(0)));

    // Data classes and table names.
    EXPECT_FALSE(g.EqualDataCls());
    g.FClsSet.Include(mv_10m_1);
    EXPECT_TRUE(g.EqualDataCls());
    g.FClsSet.Include(mv_2h_1);
    EXPECT_FALSE(g.EqualDataCls());
    a0.SetTblName("pa_u2c10m1_0001f");
    a1.SetTblName("pb_u2c10m1_0001f");
    EXPECT_TRUE(g.CheckTblNam("PB_U2C10M1_0001F"));
    EXPECT_FALSE(g.CheckTblNam("pc_u2c10m1_0001f"));
    EXPECT_EQ(g.GetXAxisByTblNam("PB_u2c10m1_0001f"), &a1);
    EXPECT_EQ(g.GetXAxisByTblNam("pa_u2c10m1_0001f"), &a0);  // axis 0 is never searched, it is the fallback
    // A name that no axis has gives the first axis and not a null pointer.
    EXPECT_EQ(g.GetXAxisByTblNam("none"), &a0);

    // Switches: some act on every axis, some on the active one.
    g.SetActAxis(1);
    g.SetITICShow(true);
    g.SetAequi(true);
    // SetITICShow reaches both axes, while SetAequi changes the active one and GetAequi reads it
    // from there.
    EXPECT_TRUE(a0.FITICShow && a1.FITICShow);
    EXPECT_FALSE(a0.FAequi);
    EXPECT_TRUE(g.GetAequi());

    // The per-unit box asks for "min .. max"; values are kept within 0..99 and 100..200.
    struct Case {
        const char* answer;
        bool ok;
        float mn, mx;
    };
    // The area is placed by hand, so the box can be opened without painting.
    a1.FpUnitRec = QRect(2, 2, 20, 10);
    std::string shown;
    // Each end is limited on its own: 120 becomes 99 and 50 becomes 100. A declined answer changes
    // nothing, so 99 and 100 are still expected. An answer with one number sets the minimum and
    // leaves the maximum at 100.
    for (const Case& c : {Case{"5 .. 150", true, 5, 150}, Case{"120 .. 50", true, 99, 100}, Case{"1 .. 2", false, 99, 100},
                          Case{"7", true, 7, 100}}) {
        // The text arrives with the current values and leaves with the answer; the result tells
        // whether it was accepted.
        g.FAskPUnit = [&](std::string& t) {
            shown = t;
            t = c.answer;
            return c.ok;
        };
        g.MouseUpPnt(QPoint(5, 5));
        EXPECT_EQ(a1.FpUntVal.Min, c.mn) << c.answer;
        EXPECT_EQ(a1.FpUntVal.Max, c.mx) << c.answer;
    }
    // The last question came before the 7 was taken over, so it still showed the old pair.
    EXPECT_EQ(shown, "99 .. 100");
    g.DeleteAddedAxis();
    EXPECT_TRUE(g.FClsSet.Empty());
}

TEST(CurveGraphControl, EquidistantColumnsAndThePerUnitButton)
{
    CurveGraph cg(900, 500);
    TMviGraphCurve& g = *cg.g;
    TXAxis& a = *g.GetXAxis(0);
    a.SetCurveCnt(1);
    a.SetStaSymUntGrp(0, "ST", "u1", "u1", "V", valule, phL1, 0, stLinDir, scPUnt);
    // Irregular times: equidistant columns ignore them.
    for (int i = 0; i < 10; ++i) a.AddItem(kGcT0 + int64_t(i * i) * 1000 * kGcMs, {230.0f + i}, 0, 0);
    a.SetMinMax(0, {200, 250, ba_});
    a.FAequi = true;
    // Rows 2 to 4 stay visible, at 4, 9 and 16 s.
    a.SetZoomTimeRgn(a.RowTS(2), a.RowTS(4));
    const auto recs = Record(g);
    const QRect R = a.FCrvRec;
    // Three visible rows share the width equally, and each is placed at the left edge of its
    // column: 0, 1/3 and 2/3 of the width. By time, row 3 would stand at 5/12.
    for (int k = 2; k <= 4; ++k)
        EXPECT_EQ(a.GetValsAt(k)->XX, R.left() + std::lround((k - 2) * R.width() / 3.0)) << k;

    // The per-unit scale gets its raised button, which a click opens.
    ASSERT_FALSE(a.FpUnitRec.isEmpty());
    const QColor shadow = ToQColor(ColorToRGB(clBtnShadow));
    EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [&](const TPaintRecord& r) {
        // The shadow lines may lie one pixel outside the button, so the area is widened by one on
        // each side.
        return r.Kind == TPaintRecord::prLine && r.Pen == shadow && a.FpUnitRec.adjusted(-1, -1, 1, 1).contains(r.Box.toRect());
    }));
    bool asked = false;
    // Notes the call and declines, so the limits stay as they are.
    g.FAskPUnit = [&](std::string&) { return asked = true, false; };
    g.MouseUpPnt(a.FpUnitRec.center());
    EXPECT_TRUE(asked);
}
