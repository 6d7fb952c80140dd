// The harmonic graph: setting and scale texts, bar selection and numbering, the frame, the
// correlation and day-time grids, the time displays, the guards of the painting, and a picture
// of every view with three days of realistic spectra.
#include "MviGraphHarmonic.h"

#include "MvGermanUser.h"

#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace mv;

namespace {

constexpr int64_t CHarmGraphSec = 1000000000;

} // namespace

class GraphHarmonic : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::TestApp();
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = FGlobal.StyleFontCol = clBlack;
        FGlobal.StyleBtnCol = 0xE8E8E8;
        FGlobal.BeepOff = true;
        host = std::make_unique<QWidget>();
        host->resize(1100, 760);
        g = new TMviGraphHarmonic(host.get());
        g->setGeometry(0, 0, 1100, 760);
        g->setWindowTitle("Oberschwingungen");
    }
    // Orders: 0 voltage, 1..3 voltage harmonics H3 H5 H7, 4 current, 5 current harmonic H5; three
    // conductors each (18 bars); rows every 10 minutes from Monday 2 March 2026.
    void Layout(int orders = 6, int ltr = 3)
    {
        g->SetMaxHrm(orders - 1);
        const char* sym[] = {"U", "H3", "H5", "H7", "I", "IH5"};
        const TMvValGrp grp[] = {valule, valhrmuo, valhrmuo, valhrmuo, valil, valhrmio};
        const char* unt[] = {"V", "%", "%", "%", "A", "%"};
        g->SetLtrSymbs(ltr == 3 ? "U1;U2;U3" : "U1");
        int b = 0;
        for (int h = 0; h < orders; ++h) {
            g->SetLtrCnt(h, ltr);
            g->SetSymb(h, sym[h]);
            TScaleRec s = g->GetScale(h);
            s.ValGrp = grp[h];
            s.Unt = unt[h];
            s.AftPnt = ap1;
            g->SetScale(h, s);
            b += ltr;
        }
        g->SetBarCount(b);
        b = 0;
        for (int h = 0; h < orders; ++h)
            for (int l = 0; l < ltr; ++l) g->SetValSymb(b++, std::string(sym[h]) + "L" + std::to_string(l + 1) + ";" + unt[h]);
    }
    static int64_t Start() { return GraphDateTimeToTS(EncodeDate(2026, 3, 2)); }
    void Fill(int rows, int stepSec = 600, int orders = 6, int ltr = 3)
    {
        g->SetMaxLstCnt(rows + 10);
        for (int j = 0; j < rows; ++j) {
            const double hd = std::fmod(j * stepSec / 3600.0, 24.0);
            const double load = std::exp(-std::pow((hd - 19) / 3.0, 2)) + 0.6 * std::exp(-std::pow((hd - 12) / 3.5, 2));
            std::vector<float> vv;
            for (int h = 0; h < orders; ++h)
                for (int l = 0; l < ltr; ++l) {
                    const double n = std::sin(j * 0.37 + l * 1.3 + h) * 0.5 + std::sin(j * 0.051 + l) * 0.5;
                    double v = 0;
                    switch (h) {
                    case 0: v = 231 - 4 * load + 1.2 * n + l * 0.4; break;
                    case 1: v = 0.6 + 1.1 * load + 0.15 * n; break;
                    case 2: v = 1.4 + 2.6 * load + 0.3 * n + 0.1 * l; break;
                    case 3: v = 0.5 + 0.9 * load + 0.1 * n; break;
                    case 4: v = 40 + 160 * load + 12 * n + 5 * l; break;
                    default: v = 2.5 + 5 * load + 0.4 * n + 0.2 * l; break;
                    }
                    vv.push_back(float(v));
                }
            g->AddNewHarm(Start() + int64_t(j) * stepSec * CHarmGraphSec, "", vv);
        }
        g->RechneStatistik();
        g->AutoScaleAll();
        // The host keeps the levels of the voltage harmonics (the automatic scaling leaves them).
        for (int h = 1; h <= std::min(3, orders - 1); ++h) {
            TScaleRec s = g->GetScale(h);
            s.LevMax = h == 2 ? 6 : 5;
            g->SetScale(h, s);
        }
        if (orders > 5) {  // and the band of the current harmonic, which the common maximum would cut
            TScaleRec s = g->GetScale(5);
            s.LevMax = 8;
            s.MinMax.MaxVV = 10;
            g->SetScale(5, s);
        }
    }
    std::unique_ptr<TMvPaintRecorder> Paint()
    {
        auto rec = std::make_unique<TMvPaintRecorder>(g->size());
        TMvCanvas can(rec.get());
        EXPECT_TRUE(g->ZeichneBild(can, QRect(QPoint(0, 0), g->size()), false));
        return rec;
    }
    void Shot(const char* name)
    {
        g->FForceGene = true;
        EXPECT_TRUE(mv::test::SaveScreenshot(*g, name));
    }
    void ShowOnly(std::initializer_list<int> orders)
    {
        for (int h = 0; h <= g->MaxHrm(); ++h) {
            TScaleRec s = g->GetScale(h);
            s.Show = std::find(orders.begin(), orders.end(), h) != orders.end();
            g->SetScale(h, s);
        }
    }
    std::unique_ptr<QWidget> host;
    TMviGraphHarmonic* g = nullptr;
};

TEST_F(GraphHarmonic, SettingAndScaleTexts)
{
    const std::string s0 = g->GetSetting();
    std::vector<std::string> f;
    {
        std::string t = s0;
        while (!t.empty()) f.push_back(ExtractToChar(t, ';'));
    }
    ASSERT_EQ(f.size(), 11u) << s0;
    EXPECT_EQ(f[7], "0");
    EXPECT_EQ(f[8], "15");

    TMviGraphHarmonic o(host.get());
    o.SetFreqClass(40);
    o.SetStatCol(2, 0x123456);
    o.SetSetting(s0);  // 0 classes is outside 5..100: kept
    EXPECT_EQ(o.FreqClass(), 40);
    EXPECT_EQ(o.GetStatCol(2), 0x4763FFu);
    EXPECT_EQ(o.GetSetting().substr(0, 40), s0.substr(0, 40));

    // Five fields: the curve and statistics colours; classes 30; a missing fingerprint class
    // count keeps 15 instead of 0, which would leave the fingerprint without cells.
    o.SetSetting("clRed;clBlue;clLime;clYellow;clAqua");
    EXPECT_EQ(o.GetStatCol(0), clBlue);
    EXPECT_EQ(o.GetStatCol(3), TColor(0xFFFF00));
    EXPECT_EQ(o.FreqClass(), 30);
    EXPECT_EQ(o.MaxFinger(), 15);
    o.SetSetting("   ");  // changes nothing
    EXPECT_EQ(o.FreqClass(), 30);
    for (int bad : {4, 101, 0, -5}) {
        o.SetFreqClass(bad);
        EXPECT_EQ(o.FreqClass(), 30) << bad;
    }
    o.SetMaxFinger(0);
    EXPECT_EQ(o.MaxFinger(), 1);

    // Round trip of a full setting string.
    o.SetSetting("clRed;clBlue;clLime;clYellow;clAqua;clFuchsia;$00E0E0E0;55;9;clNavy;clWhite");
    EXPECT_EQ(o.GetSetting(), "clRed;clBlue;clLime;clYellow;clAqua;clFuchsia;$00E0E0E0;55;9;clNavy;clWhite");

    // Scale texts: empty only marks the order for automatic scaling; eight fields replace it.
    TScaleRec s = o.GetScale(3);
    s.AutoScl = false;
    s.Unt = "V";
    o.SetScale(3, s);
    o.SetParStr(3, "  ");
    EXPECT_TRUE(o.GetScale(3).AutoScl);
    EXPECT_EQ(o.GetScale(3).Unt, "V");
    o.SetParStr(3, "1;0;0;0;8;10;1;2");
    const TScaleRec r = o.GetScale(3);
    EXPECT_TRUE(r.Show);
    EXPECT_EQ(r.MinMax.MinVV, 0);
    EXPECT_EQ(r.MinMax.MaxVV, 10);
    EXPECT_EQ(r.LevMin, 0);
    EXPECT_EQ(r.LevMax, 8);
    EXPECT_EQ(r.Rated, 0);
    EXPECT_EQ(r.MinMax.BasUnt, ba_);
    EXPECT_EQ(r.AftPnt, ap2);
    EXPECT_EQ(r.Unt, "");
    EXPECT_FALSE(r.AutoScl);
    EXPECT_EQ(o.GetParStr(3), "1;0;0;0;8;10;1;2");
    // numbers in the user's format, as the setting texts keep them
    o.SetParStr(4, test::Shown("0;-1.5;2.25;3;4;12.5;3;9"));
    EXPECT_EQ(o.GetParStr(4), test::Shown("0;-1.5;2.25;3;4;12.5;3;5"));
    o.SetParStr(5, "x");  // defaults of the unreadable and missing fields
    EXPECT_EQ(o.GetParStr(5), "1;0;4;5;6;10;0;0");

    // Analysis settings carry both.
    TStringList sl;
    o.GetAnaSettings(sl);
    ASSERT_EQ(sl.Count(), 1 + 11);
    EXPECT_EQ(sl[0].rfind("SETTING=clRed;", 0), 0u);
    EXPECT_EQ(sl[5], test::Shown("H4=0;-1.5;2.25;3;4;12.5;3;5"));
    TMviGraphHarmonic p(host.get());
    p.SetAnaSettings(sl);
    EXPECT_EQ(p.GetParStr(4), o.GetParStr(4));
    EXPECT_EQ(p.GetSetting(), o.GetSetting());
}

TEST_F(GraphHarmonic, SymbolsTextsAndEmptyGuards)
{
    struct {
        const char* in;
        int cnt;
        const char* s1;
    } const cases[] = {{"L1;L2;;N", 1, "L2"}, {"L1", 0, ""}, {" U1 ; U2 ; U3", 2, "U2"}};
    for (const auto& c : cases) {
        TMviGraphHarmonic o(host.get());
        o.SetLtrSymbs(c.in);
        EXPECT_EQ(o.GetLtrSym(1), c.s1) << c.in;
        EXPECT_EQ(o.GetLtrSym(0), std::string(c.in).find("U1") != std::string::npos ? "U1" : "L1");
    }

    // Without rows: the base's times, no voltage maximum instead of an index error, an empty picture.
    g->FTSStart = 11;
    g->FTSStop = 22;
    EXPECT_EQ(g->GetTSStart(), 11);
    EXPECT_EQ(g->GetTSStop(), 22);
    EXPECT_EQ(g->GetVoltMax(0), 0);
    Layout();
    g->SetDispKind(diStatist);
    g->HrmLst().SetSelIdx(3);
    EXPECT_EQ(g->GetDispText(), "Statistik: Überblick H3L1/0");
    Fill(20);
    EXPECT_EQ(g->GetTSStart(), Start());
    EXPECT_GT(g->GetVoltMax(0), 226);
    EXPECT_LT(g->GetVoltMax(1), 3);
    EXPECT_GT(g->GetVoltMax(1), 0.5);
    const std::string clip = g->ClipboardText();
    EXPECT_NE(clip.find("Symbol\tMinimum\t1%-Wert"), std::string::npos);
    EXPECT_NE(clip.find("\r\nH5/U2\t"), std::string::npos);
    EXPECT_EQ(g->GetReportLnCount(), 18);
}

TEST_F(GraphHarmonic, PaintFlagReleasedOnEveryExit)
{
    // No rows, no classes, a fingerprint with no class count: each painting ends and the next one runs.
    Layout();
    for (TDispKind k : {diValuePattern, diStatist, diHaufenColor, diFingerCorr, diScatterPlot, diDayTimePlot}) {
        g->SetDispKind(k);
        Paint();
        Paint();
    }
    Fill(30);
    g->SetAddDisp(addRelFrq);  // the class count is still 0
    g->SetDispKind(diHaufenColor);
    Paint();
    g->SetAddDisp(addSumFrq);
    Paint();
    g->SetDispKind(diFingerCorr);
    ShowOnly({1});
    g->SetSetting("clRed;clBlue;clLime;clYellow;clAqua;clFuchsia;clSilver;20;0");
    Paint();
    // A view too low for its content: only the frame, and still no flag left behind.
    g->setGeometry(0, 0, 400, 60);
    Paint();
    Paint();
}

TEST_F(GraphHarmonic, FrameShares)
{
    Layout();
    Fill(50);
    g->SetDispKind(diStatist);
    Paint();
    const int full = g->StaRec().height();
    g->SetAddDisp(addProgress);
    Paint();
    EXPECT_EQ(g->StaRec().top() - g->CrvRec().top(), full / 3 - 1);
    EXPECT_EQ(g->StaRec().height(), full - full / 3);
    g->SetRelation(true);
    Paint();
    EXPECT_EQ(g->StaRec().height(), full - full / 2);
    EXPECT_TRUE(g->ShowCursorLine());
}

TEST_F(GraphHarmonic, ClickSelectsBarAndHiddenOrdersKeepIndices)
{
    Layout();
    Fill(60);
    ShowOnly({0, 2, 3});  // H3 (bars 3..5) hidden between U and H5
    std::vector<std::tuple<int, int, std::string>> sel;
    g->OnSelChange = [&](TSender, uint8_t h, TLeiter l, const std::string& info) { sel.emplace_back(h, l, info); };
    for (TDispKind k : {diValuePattern, diStatist}) {
        g->SetDispKind(k);
        Paint();
        const auto& bars = g->HrmLst().FBarVals;
        for (int b = 3; b < 6; ++b) EXPECT_EQ(bars[size_t(b)].RBar.Right, 0) << b;
        EXPECT_GT(bars[6].RBar.Left, bars[2].RBar.Right);
        struct {
            int bar, h, l;
        } const cases[] = {{7, 2, 1}, {0, 0, 0}, {11, 3, 2}};
        for (const auto& c : cases) {
            const TMvRect& r = bars[size_t(c.bar)].RBar;
            EXPECT_EQ(bars[size_t(c.bar)].Hrm, c.h);
            EXPECT_EQ(bars[size_t(c.bar)].Ltr, c.l);
            g->MouseUpPnt(nullptr, TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            EXPECT_EQ(g->HrmLst().SelIdx(), c.bar);
            ASSERT_FALSE(sel.empty());
            EXPECT_EQ(std::get<0>(sel.back()), c.h);
            EXPECT_EQ(std::get<1>(sel.back()), c.l);
            EXPECT_NE(std::get<2>(sel.back()).find(" -> " + bars[size_t(c.bar)].Symb + "="), std::string::npos)
                << std::get<2>(sel.back());
        }
    }
    // One conductor of three filtered in: one bar per order, 90 % of the slot.
    g->SetDispKind(diValuePattern);
    g->SetLeiterSet(0b010);
    Paint();
    const auto& bars = g->HrmLst().FBarVals;
    const int slot = int(std::lround(double(g->StaRec().width()) / 3));
    EXPECT_EQ(bars[1].RBar.Right - bars[1].RBar.Left, int(slot * 0.9));
}

TEST_F(GraphHarmonic, CorrelationTilesAndCoefficient)
{
    Layout(2, 2);
    Fill(200, 600, 2, 2);  // 4 quantities
    g->SetDispKind(diScatterPlot);
    auto rec = Paint();
    const TCorList& t = g->CorLst();
    ASSERT_EQ(t.Count(), 6);
    const int x0 = t[0]->RR.Left, x1 = t[1]->RR.Left;
    EXPECT_LT(x0, x1);
    EXPECT_EQ(t[2]->RR.Left, x0);  // two columns, three rows
    EXPECT_GT(t[4]->RR.Top, t[2]->RR.Top);
    EXPECT_EQ(t[5]->Fhy, 1);  // the sixth compares quantities 3 and 4: (1,0) and (1,1)
    EXPECT_EQ(t[5]->Fly, 0);
    EXPECT_EQ(t[5]->Fhx, 1);
    EXPECT_EQ(t[5]->Flx, 1);
    EXPECT_EQ(t[5]->FSelIdx, 2);
    ASSERT_NE(rec->FindText("Coefficient="), nullptr) << rec->Dump().toStdString();
    // A click on a tile selects its Y quantity.
    g->MouseUpPnt(nullptr, TPoint{(t[5]->RR.Left + t[5]->RR.Right) / 2, (t[5]->RR.Top + t[5]->RR.Bottom) / 2});
    EXPECT_EQ(g->HrmLst().SelIdx(), 2);

    // Eleven quantities are too many for the correlation; fifty too many for the day-time view.
    g->ClearData();
    Layout(6, 3);
    Fill(30);
    ShowOnly({0, 1, 2, 3});  // 12
    g->SetDispKind(diFingerCorr);
    rec = Paint();
    EXPECT_NE(rec->FindText("zwischen 2 und 10"), nullptr);
    EXPECT_EQ(g->CorLst().Count(), 0);
}

TEST_F(GraphHarmonic, ScatterCoefficientOfALineIsOne)
{
    Layout(2, 1);
    g->SetMaxLstCnt(100);
    for (int j = 0; j < 40; ++j) g->AddNewHarm(Start() + j * CHarmGraphSec, "", {float(220 + j), float(2 * j + 1)});
    g->RechneStatistik();
    g->AutoScaleAll();
    g->SetDispKind(diScatterPlot);
    const auto rec = Paint();
    const TPaintRecord* txt = rec->FindText("Coefficient=");
    ASSERT_NE(txt, nullptr);
    EXPECT_TRUE(txt->Text.endsWith("Coefficient=1")) << txt->Text.toStdString();
    // Fewer than 11 rows: no line and no formula.
    g->ClearData();
    for (int j = 0; j < 10; ++j) g->AddNewHarm(Start() + j * CHarmGraphSec, "", {float(220 + j), float(2 * j + 1)});
    EXPECT_EQ(Paint()->FindText("Coefficient="), nullptr);
}

TEST_F(GraphHarmonic, RowsPerHourAndDay)
{
    Layout();
    struct {
        int rows, step;
        size_t lo, hi;
    } const cases[] = {
        {157, 600, 27, 28},     // 26 hours: hourly classes
        {25, 3600 * 4, 5, 5},   // four days: daily classes
        {1, 600, 1, 1},
    };
    for (const auto& c : cases) {
        g->ClearData();
        Fill(c.rows, c.step);
        g->SetAddDisp(addTimeFreq);
        Paint();
        EXPECT_GE(g->CntArr().size(), c.lo) << c.rows;
        EXPECT_LE(g->CntArr().size(), c.hi) << c.rows;
        int total = 0;
        for (int n : g->CntArr()) total += n;
        EXPECT_EQ(total, c.rows);
    }
    // A zoom into the display counts only the tagged rows.
    g->ClearData();
    Fill(144 * 3);
    Paint();
    const QRect cr = g->CrvRec();
    g->MouseUpRect(nullptr, TRect{cr.left() + 10, cr.top() + 5, cr.left() + cr.width() / 3, cr.bottom() - 5});
    EXPECT_GT(g->TagRec().TagCnt, 10);
    EXPECT_LT(g->TagRec().TagCnt, 200);
    Paint();
    int total = 0;
    for (int n : g->CntArr()) total += n;
    EXPECT_EQ(total, g->TagRec().TagCnt);
    g->MouseReset(nullptr, TPoint{});
    EXPECT_EQ(g->TagRec().TagCnt, 0);
}

TEST_F(GraphHarmonic, HeatMapCellsByTimeOfDay)
{
    Layout();
    g->SetMaxLstCnt(10);
    const std::vector<float> vv(18, 1.0f);
    g->AddNewHarm(Start(), "", vv);                                    // not drawn
    g->AddNewHarm(Start() + int64_t(86100) * CHarmGraphSec, "", vv);  // 23:55
    g->HrmLst().SetSelIdx(0);
    g->SetAddDisp(addHeatmap);
    const auto rec = Paint();
    const QRect tt = g->CrvRec().adjusted(1, 1, -1, -1);
    const double dy = tt.height() / 144.0;
    int cells = 0;
    for (const auto& r : rec->Of(TPaintRecord::prRect)) {
        if (!r.Brush.isValid() || r.Box.left() != tt.left() || r.Box.width() > tt.width()) continue;
        if (r.Box.height() > 2 * dy + 1) continue;
        ++cells;
        EXPECT_NEAR(r.Box.bottom(), tt.top() + tt.height() - std::trunc(143 * dy), 1.5);
    }
    EXPECT_EQ(cells, 1);
}

TEST_F(GraphHarmonic, PicturesOfEveryView)
{
    Layout();
    Fill(144 * 3);
    g->SetLegend(true);
    g->SetFreqClass(20);
    g->HrmLst().SetSelIdx(7);
    g->HrmLst().FCursPtr = 120;
    const struct {
        TDispKind k;
        TAddDisp a;
        const char* name;
        std::initializer_list<int> shown;
    } views[] = {
        {diValuePattern, addProgress, "harmonic_level_progress", {0, 1, 2, 3, 4, 5}},
        {diStatist, addRelFrq, "harmonic_statistics_relfrq", {0, 1, 2, 3, 4, 5}},
        {diHaufenColor, addSumFrq, "harmonic_clusters_sumfrq", {0, 1, 2, 3, 4, 5}},
        {diFingerCorr, addTimeFreq, "harmonic_fingerprint_timefreq", {0, 2, 4}},
        {diScatterPlot, addHeatmap, "harmonic_scatter_heatmap", {0, 2, 4}},
        {diDayTimePlot, addProgress, "harmonic_daytime_progress", {0, 1, 2, 3, 4, 5}},
    };
    host->show();
    QApplication::processEvents();
    for (const auto& v : views) {
        ShowOnly(v.shown);
        g->SetDispKind(v.k);
        g->SetAddDisp(v.a);
        Shot(v.name);
    }
}

TEST_F(GraphHarmonic, DayTimeRowsOnTheQuarterLines)
{
    Layout(1, 1);
    g->SetMaxLstCnt(10);
    for (int hh : {6, 18}) g->AddNewHarm(Start() + int64_t(hh) * 3600 * CHarmGraphSec, "", {230});
    g->SetDispKind(diDayTimePlot);
    const auto rec = Paint();
    std::vector<double> dotted, red;
    for (const auto& r : rec->Records()) {
        if (r.Kind == TPaintRecord::prLine && r.PenStyle == Qt::DotLine && r.Points.size() == 2 &&
            r.Points[0].y() == r.Points[1].y())
            dotted.push_back(r.Points[0].y());
        if (r.Kind == TPaintRecord::prRect && r.Box.width() == 1 && r.Brush == QColor(255, 0, 0))
            red.push_back(r.Box.top());  // a pixel
    }
    ASSERT_EQ(dotted.size(), 3u) << rec->Dump().toStdString();
    ASSERT_EQ(red.size(), 2u) << rec->Dump().toStdString();
    EXPECT_NEAR(red[0], dotted[0], 1.0);  // 06:00 on the lower line
    EXPECT_NEAR(red[1], dotted[2], 1.0);  // 18:00 on the upper one
    EXPECT_NE(rec->FindText("06:00"), nullptr);
}

TEST_F(GraphHarmonic, DayTimeColumnsAndOrderLabels)
{
    // Columns of the day-time grid by the number of quantities: one "06:00" label per tile.
    struct {
        int orders, cols;
    } const cases[] = {{1, 1}, {3, 1}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {37, 7}};
    for (const auto& c : cases) {
        g->ClearData();
        g->SetMaxHrm(c.orders - 1);
        for (int h = 0; h < c.orders; ++h) {
            g->SetLtrCnt(h, 1);
            TScaleRec s = g->GetScale(h);
            s.Show = true;
            g->SetScale(h, s);
        }
        g->SetBarCount(c.orders);
        g->AddNewHarm(Start(), "", std::vector<float>(size_t(c.orders), 50.0f));
        g->SetDispKind(diDayTimePlot);
        const auto rec = Paint();
        std::set<int> xs;
        int tiles = 0;
        for (const auto& r : rec->Of(TPaintRecord::prText))
            if (r.Text == "06:00") ++tiles, xs.insert(int(r.Box.right()));
        EXPECT_EQ(tiles, c.orders) << c.orders;
        EXPECT_EQ(int(xs.size()), c.cols) << c.orders;
    }
    // With 10 or more shown orders only the odd ones are labelled below the bars.
    g->ClearData();
    g->SetMaxHrm(10);
    for (int h = 0; h <= 10; ++h) g->SetSymb(h, "Q" + std::to_string(h));
    g->SetBarCount(11);
    g->AddNewHarm(Start(), "", std::vector<float>(11, 50.0f));
    g->SetDispKind(diStatist);
    g->RechneStatistik();
    const auto rec = Paint();
    std::set<std::string> labels;
    for (const auto& r : rec->Of(TPaintRecord::prText)) labels.insert(r.Text.toStdString());
    for (int h = 0; h <= 10; ++h) EXPECT_EQ(labels.count("Q" + std::to_string(h)), h % 2 ? 1u : 0u) << h;
}

TEST_F(GraphHarmonic, ValueBoxZoomAndTaggedFingerprint)
{
    Layout(2, 1);
    Fill(300, 600, 2, 1);
    g->SetSetting("clRed;clBlue;clLime;clYellow;clAqua;clFuchsia;clSilver;20;10");
    g->SetDispKind(diFingerCorr);
    Paint();
    ASSERT_EQ(g->CorLst().Count(), 1);
    const TMvRect t = g->CorLst()[0]->RR;
    const int w = t.Right - t.Left, h = t.Bottom - t.Top;
    // A rectangle with one corner outside every tile and outside the display changes nothing.
    g->MouseUpRect(nullptr, TRect{t.Left + 5, t.Top + 5, t.Right + 50, g->height() + 10});
    EXPECT_EQ(g->TagRec().TagCnt, 0);
    g->MouseUpRect(nullptr, TRect{t.Left + 2, t.Top + 2, t.Left + w / 4, t.Top + h / 2});  // X is H3 (0..10 %), Y the voltage
    const int tagged = g->TagRec().TagCnt;
    EXPECT_GT(tagged, 5);
    EXPECT_LT(tagged, 300);
    const auto rec = Paint();
    // The fingerprint counts only the tagged rows now.
    int cellMax = -1;
    for (const auto& r : rec->Of(TPaintRecord::prText))
        if (r.Text.startsWith("MAX=")) cellMax = r.Text.mid(4).toInt();
    EXPECT_GT(cellMax, 0);
    EXPECT_LE(cellMax, tagged);
    // The scatter plot shows all rows, the tagged ones in red.
    g->SetDispKind(diScatterPlot);
    int redPix = 0, allPix = 0;
    for (const auto& r : Paint()->Of(TPaintRecord::prRect))
        if (r.Box.width() == 1 && r.Box.height() == 1) ++allPix, redPix += r.Brush == QColor(255, 0, 0);
    EXPECT_EQ(allPix, 300);
    EXPECT_EQ(redPix, tagged);
}

TEST_F(GraphHarmonic, ClusterRowClickBrowsingAndMovingCursor)
{
    Layout();
    Fill(100);
    ShowOnly({0, 2});  // H3 hidden before H5
    g->SetFreqClass(10);
    g->SetDispKind(diHaufenColor);
    Paint();
    std::vector<std::string> infos;
    g->OnSelChange = [&](TSender, uint8_t, TLeiter, const std::string& i) { infos.push_back(i); };
    const TRectLst& rl = g->RectLst();
    ASSERT_EQ(rl.Count(), 6);
    const TRectIdx& row = *rl[4];
    EXPECT_EQ(row.XXX, 7);  // the second H5 bar keeps its index
    g->MouseUpPnt(nullptr, TPoint{(row.RR.Left + row.RR.Right) / 2, row.RR.Top + 2});
    EXPECT_EQ(g->HrmLst().SelIdx(), 7);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "");

    // Browsing moves the row cursor and reports the position.
    g->SetDispKind(diStatist);
    g->SetAddDisp(addProgress);
    g->HrmLst().FCursPtr = 10;
    Paint();
    std::string posi;
    g->OnPosiChange = [&](TSender, const std::string& p, const TStringList&) { posi = p; };
    g->BrowseRight();
    EXPECT_EQ(g->HrmLst().FCursPtr, 11);
    EXPECT_NE(posi.find("[12/100]"), std::string::npos) << posi;
    g->BrowseLeft();
    EXPECT_EQ(g->HrmLst().FCursPtr, 10);
    // A click in the time course puts the cursor on the row at that time.
    const QRect cr = g->CrvRec();
    g->MouseUpPnt(nullptr, TPoint{cr.left() + cr.width() / 2, cr.top() + cr.height() / 2});
    EXPECT_NEAR(g->HrmLst().FCursPtr, 50, 2);
    // The moving cursor follows the mouse over the time course.
    g->SetAutoCursor(true);
    EXPECT_TRUE(g->AutoCursor());
    Paint();
    g->AutoCursorMove(cr.left() + cr.width() / 4, cr.top() + 10);
    EXPECT_NEAR(g->HrmLst().FCursPtr, 25, 2);
    g->AutoCursorMove(cr.left() + 5, cr.top() + cr.height() + 300);  // leaving the display
    g->SetDispKind(diDayTimePlot);  // the moving cursor is only for the bar views
    EXPECT_FALSE(g->AutoCursor());
}

TEST_F(GraphHarmonic, ClipboardRowsAndPrintedLegend)
{
    Layout(2, 3);
    Fill(3, 600, 2, 3);
    g->FSubTitle = "Station 1";
    g->SetDispKind(diValuePattern);
    const std::string clip = g->ClipboardText();
    EXPECT_EQ(clip.rfind("Oberschwingungen\r\nStation 1\r\n2026-03-02 00:00:00\r\n\tU1\tU2\tU3\r\nU\t", 0), 0u) << clip;
    EXPECT_NE(clip.find("2026-03-02 00:20:00\r\n"), std::string::npos);
    g->SetDispKind(diHaufenColor);  // the other views: the two title lines
    EXPECT_EQ(g->ClipboardText(), "Oberschwingungen\r\nStation 1\r\n");

    // The printed picture carries the legend of the orders with their scales.
    g->SetLegend(true);
    g->SetDispKind(diStatist);
    const QImage img = g->GraphicToImage(true);
    ASSERT_FALSE(img.isNull());
    img.save(QStringLiteral(MV_BUILD_DIR "/test-artifacts/harmonic_printed_legend.png"));
    bool legend = false, orders = false;
    for (const TLabDisp& l : g->TxtDispList()) {
        legend |= l.ss == "Legende";
        orders |= l.ss.startsWith("H3=");
    }
    EXPECT_TRUE(legend);
    EXPECT_TRUE(orders);
}
