// The paint boxes as a user sees them: what each picture holds (texts, lines, bars and colours,
// read from a recording paint device), their clipboard texts, clicks, zoom drags and markers,
// the cached picture, printing to PDF, and screenshots with data read from record files.
#include "MvFMPaintBoxCrv.h"
#include "MvFMPaintBoxHarm.h"
#include "MvFMPaintBoxPanel.h"
#include "MvFMPaintBoxVecDiag.h"

#include "FileReadOutRecData.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvGermanUser.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "support/RecFileWriter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <tuple>

using namespace mv;
using namespace mv::MvFMPaintBox;

namespace paintboxtest {

// Time stamps in these tests are nanoseconds in int64_t. Because this constant is 64 bits wide,
// products such as j * CPbSecNs and the one below are computed in 64 bits; with a plain int factor
// they would overflow.
constexpr int64_t CPbSecNs = 1000000000;
// 1700000000 s times 10^9 gives 1.7 x 10^18 ns, well below the int64_t limit of about 9.2 x 10^18,
// so adding seconds or minutes to it cannot overflow.
constexpr int64_t CPbT0 = 1700000000 * CPbSecNs;
// Also the default picture size of TPbRec. A test that resizes its box to something else must hand
// that size to TPbRec as well, because the recorder paints for the size it is given and not for
// the widget's own.
const QSize CBoxSize(900, 480);
// NaN compares unequal to itself, so the tests look for it through std::isfinite or through the
// text "NaN" and never with ==.
const float CPbNaN = std::numeric_limits<float>::quiet_NaN();

// Paints a box once into a recording device and answers questions about the result. It is a
// snapshot taken in the constructor: after a change to the box a new TPbRec is needed, and values
// that a box works out while painting, such as its text height or scales, are fresh after one has
// been built.
struct TPbRec {
    explicit TPbRec(TMvPaintBox& box, QSize size = CBoxSize) : Dev(size)
    {
        box.PaintOn(Dev, QSizeF(size));
    }
    TMvPaintRecorder Dev;
    // The tests pass fragments, for example "Phi=+30 °" out of a whole legend line, so a hit
    // proves that the fragment was painted somewhere but not that it is a text of its own.
    bool Has(const QString& s) const { return Dev.FindText(s) != nullptr; }
    std::vector<QString> Texts() const
    {
        std::vector<QString> t;
        for (const auto& r : Dev.Of(TPaintRecord::prText)) t.push_back(r.Text);
        return t;
    }
    // Counts by exact brush colour. QColor equality takes in the alpha value and the colour spec
    // too, so the callers turn their 32-bit colours into a QColor with ArgbColor before they
    // compare.
    int Count(TPaintRecord::TKind k, QColor brush) const
    {
        int n = 0;
        for (const auto& r : Dev.Of(k))
            if (r.Brush == brush) ++n;
        return n;
    }
    // No coordinate of anything drawn is NaN or infinite.
    bool AllFinite() const
    {
        for (const auto& r : Dev.Records()) {
            const QRectF b = r.Box;
            if (!std::isfinite(b.x()) || !std::isfinite(b.y()) || !std::isfinite(b.width()) || !std::isfinite(b.height()))
                return false;
            for (const QPointF& p : r.Points)
                if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
            // The letters are searched anywhere in a text and in either case, so a picture that
            // rightly shows "NaN", as a legend does for an unmeasured value, fails this check.
            // Such a test loops over the points of the records itself.
            if (r.Text.contains(QLatin1String("nan"), Qt::CaseInsensitive) ||
                r.Text.contains(QLatin1String("inf"), Qt::CaseInsensitive))
                return false;
        }
        return true;
    }
};

// A box that shows what the text output family does with deferred labels.
class TLabelBox : public TMvPaintBox {
public:
    // Text and position of each label. The order counts: labels are handed out from front to back,
    // and where two overlap the earlier one wins.
    std::vector<std::pair<std::string, QPointF>> Labels;
    bool CopyToClip(std::vector<std::string>&) override { return false; }
    void PaintCurves(QPainter& c) override
    {
        PaintFrame(c, [&] {
            // The last argument, true, defers the label. TextFromLst has to follow the loop, since
            // only with all labels collected can overlapping ones be sorted out and the rest be
            // drawn.
            for (const auto& [t, p] : Labels) TextOutC(c, t, p, 0, 0xFF000000, true);
            TextFromLst(c);
        });
    }
    // Opens the protected text height to the tests. It is measured during painting, so a box has
    // to be painted once before this value is used.
    float TxtH() const { return FTxtH; }
};

// A box whose lines are drawn through the boxes' own line helper.
class TLineBox : public TMvPaintBox {
public:
    bool CopyToClip(std::vector<std::string>&) override { return false; }
    // Empty on purpose of this box: Line is called straight on a painter, so the normal paint
    // cycle has nothing to add.
    void PaintCurves(QPainter&) override {}
    // The stroke is set first because DrawLine takes width and colour from the painter's state.
    // The opacity goes in as an argument, and the test expects the painter's own opacity to be
    // back at 1 afterwards.
    void Line(QPainter& c, float Width, TAlphaColor Col, QPointF A, QPointF B, float Opacity)
    {
        SetStroke(c, Width, Col);
        DrawLine(c, A, B, Opacity);
    }
};

// btn is the button that caused the event and held the buttons down while it happens. So a move
// has no btn but a held button, and a release has a btn but nothing held; mixing them up makes a
// drag look like a hover.
void SendMouse(QWidget& w, QEvent::Type type, QPointF p, Qt::MouseButton btn, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent ev(type, p, w.mapToGlobal(p), btn, held, mods);
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack
    // and the caller can check the box's state on the next line.
    QApplication::sendEvent(&w, &ev);
}

// A single move straight to the end point is enough for the zoom: the boxes go by the start and
// end positions. The release comes at the same point as the move, so both agree on the end.
void Drag(QWidget& w, QPointF from, QPointF to)
{
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// ---------------------------------------------------------------------------------------------
// Data read from record files made by the fixture writer

struct TChannels {
    std::vector<std::string> Names;
    std::vector<std::string> Units;
    std::vector<int64_t> TS;
    std::vector<std::vector<float>> Val;  // per channel
    // Samples per second as the file's analysis reports it. Phasor divides by it, so it must not
    // be 0 there.
    uint32_t Rate = 0;
};

// Runs the bytes of a record file through the real reader: AnalyseRecData yields the record stream
// and the description of its columns, then each record is cut out and its values are read. The
// checks are EXPECT and not ASSERT, because ASSERT returns without a value and works only in void
// functions.
TChannels ReadBack(const TBytes& file, TDataClass cls, const std::vector<rectest::TDp>& dps)
{
    TChannels out;
    TBytes stream;
    std::vector<TTblStrc> data;
    std::vector<TVecIdxStruct> vec;
    std::vector<std::string> dbl;
    int32_t recSize = 0;
    mv_context_t ctx{};
    time_tz_t tz{};
    int64_t mn = 0, mx = 0;
    envMan_usrDat_t usr{};
    const bool ok = AnalyseRecData(TRecSource(TByteSpan(file)), cls, stream, data, vec, dbl, TGetNovaPtr{}, recSize,
                                   out.Rate, ctx, tz, mn, mx, usr);
    EXPECT_TRUE(ok);
    // Points into data, which therefore must not grow or shrink until the last record has been
    // read.
    std::vector<const TTblStrc*> chans;
    // The outer loop runs over the file's columns, so the channels come out in column order. Only
    // 4-byte data points are taken, because they are read as single floats below, and the status
    // column is left out by its ID.
    for (const auto& d : data)
        for (const auto& dp : dps)
            if (d.SrcID == dp.ID && dp.Size == 4 && dp.ID != rectest::CIdStatus) {
                chans.push_back(&d);
                out.Names.push_back(dp.Desc);
                // The unit follows from the first letter: I1 gives A, U12 gives V, F gives Hz and
                // whatever is left counts as W. FillCurves derives the curve groups from these
                // units, so a new kind of data point needs a case in both places.
                out.Units.push_back(dp.Desc[0] == 'I' ? "A" : dp.Desc[0] == 'U' ? "V" : dp.Desc == "F" ? "Hz" : "W");
            }
    out.Val.resize(chans.size());
    // The loop has no end condition of its own; it stops when GetRecBytes finds no record j. That
    // j is also the sample number from which an oscillogram's time is worked out.
    for (size_t j = 0;; ++j) {
        TByteSpan rec;
        if (!GetRecBytes(stream, recSize, j, rec)) break;
        int64_t ts = 0;
        // Oscillograms get their time from the start time, the sample number and the rate: at
        // 40960 samples per second, sample 2048 lies 50 ms after the start. Records of other
        // classes carry a time stamp of their own, which is converted with the file's time zone.
        if (rectest::IsOscClass(cls)) {
            EXPECT_TRUE(GetSampleTS(mn, j, out.Rate, ts));
        } else {
            TMvTimeStamp t;
            EXPECT_TRUE(GetRecTS(rec, tz, t));
            ts = t.TSUTC;
        }
        out.TS.push_back(ts);
        for (size_t c = 0; c < chans.size(); ++c) {
            float v = 0;
            EXPECT_TRUE(GetRecSingle(rec, *chans[c], v));
            out.Val[c].push_back(v);
        }
    }
    return out;
}

// An oscillogram of a loaded three-phase network: 4096 samples in 100 ms, currents lagging by
// 30 degrees with a 5th and 7th harmonic.
TChannels Oscillogram()
{
    rectest::TRecFileLayout s;
    s.UsrTag = "osc";
    s.Typ = 3;
    s.SampleRate = 40960;
    s.TrgTime = s.Start;
    const auto dps = rectest::NovaDataPoints(mv_RecA_1, 2);
    const double w = 2 * std::numbers::pi * 50;
    // Called for data point k and sample j. The value is chosen by the data point's name, so the
    // order of the data points may change without mixing up the curves.
    auto wave = [&](size_t k, size_t j) -> float {
        const double t = double(j) / s.SampleRate;
        const std::string& d = dps[k].Desc;
        // A peak of 325 V is 229.8 V RMS; the fifth harmonic adds 2 %. The phase is multiplied
        // along with the order, which gives each conductor the same wave shape, merely shifted in
        // time.
        auto u = [&](double ph) { return 325.0 * std::sin(w * t + ph) + 6.5 * std::sin(5 * (w * t + ph)); };
        auto i = [&](double ph) {
            const double a = w * t + ph - std::numbers::pi / 6;
            return 80.0 * std::sin(a) + 16.0 * std::sin(5 * a) + 8.0 * std::sin(7 * a);
        };
        // Minus and plus 120 degrees, the conductors' shift against U1.
        const double p2 = -2 * std::numbers::pi / 3, p3 = 2 * std::numbers::pi / 3;
        if (d == "U1") return float(u(0));
        if (d == "U2") return float(u(p2));
        if (d == "U3") return float(u(p3));
        if (d == "U12") return float(u(0) - u(p2));
        if (d == "I1") return float(i(0));
        // The load is made unequal through 0.9 and 1.1. With equal factors the three currents
        // would cancel and I0 would be a flat zero; this way its fundamental keeps 0.2 x sin(120°)
        // x 80 A, a peak of about 13.9 A.
        if (d == "I2") return float(0.9 * i(p2));
        if (d == "I3") return float(1.1 * i(p3));
        if (d == "I0") return float(i(0) + 0.9 * i(p2) + 1.1 * i(p3));
        // Data points not named above get a small 50 Hz signal, so that their channels are filled
        // as well.
        return float(0.03 * std::sin(w * t));
    };
    // All stamps are equal, which does no harm: ReadBack takes the times of an oscillogram from
    // the rate and the sample number.
    std::vector<tmStamp_t> stamps(4096, s.Start);
    return ReadBack(rectest::WriteIntervalFile(s, dps, stamps, wave), mv_RecA_1, dps);
}

// A day of 10-minute records: voltage with its daily swing, a load curve, one hour not measured.
TChannels TenMinuteDay()
{
    rectest::TRecFileLayout s;
    const auto dps = rectest::NovaDataPoints(mv_10m_1, 2);
    std::vector<tmStamp_t> stamps;
    // 1700006400 is midnight UTC, a whole multiple of 86400 s. With 144 steps of 600 s the last
    // record starts at 23:50 of the same day.
    for (uint32_t j = 0; j < 144; ++j) stamps.push_back(tmStamp_t{1700006400 + j * 600, 0});
    auto value = [&](size_t k, size_t j) -> float {
        const double h = j / 6.0;
        // The slow sine passes zero at 9:00 and peaks at 15:00, which moves the load between 0.2
        // and 0.9. The last term adds a ripple of 0.05, so the load stays between 0.15 and 0.95
        // and never turns negative.
        const double load = 0.55 + 0.35 * std::sin((h - 9) / 24 * 2 * std::numbers::pi) + 0.05 * std::sin(j * 1.7);
        // Record 84 is 84 / 6 = 14.0 hours. The check stands before the choice by name, so these
        // six records are empty in all channels at once, as in a real pause of the measurement.
        if (j >= 84 && j < 90) return CPbNaN;  // 14:00 to 15:00 missing
        const std::string& d = dps[k].Desc;
        if (d == "F") return float(50 + 0.02 * std::sin(j * 0.9));
        // The voltage sinks by up to 6 V under load, so its curve mirrors the current's.
        // Three-letter names such as U12 start from 400 V, the others from 231 V; 0.4 x k keeps
        // the curves from lying on top of each other.
        if (d[0] == 'U') return float((d.size() == 3 ? 400 : 231) - 6 * load + 0.4 * k);
        if (d[0] == 'I') return float(d == "I0" ? 12 * load : 140 * load * (1 + 0.05 * k));
        if (d == "P") return float(3 * 230 * 140 * load * 0.93);
        return float(k + j * 0.01);
    };
    return ReadBack(rectest::WriteIntervalFile(s, dps, stamps, value), mv_10m_1, dps);
}

// RMS and the 50 Hz phasor (magnitude as RMS, angle in degrees) of one channel.
TMagniAngle Phasor(const std::vector<float>& v, uint32_t rate)
{
    double re = 0, im = 0;
    for (size_t j = 0; j < v.size(); ++j) {
        const double a = 2 * std::numbers::pi * 50 * double(j) / rate;
        re += v[j] * std::sin(a);
        im += v[j] * std::cos(a);
    }
    const double n = double(v.size());
    return TMagniAngle{float(std::hypot(re, im) * 2 / n / std::sqrt(2.0)), float(std::atan2(im, re) * 180 / std::numbers::pi)};
}

// Unlike Phasor this takes in the harmonics: U1 of the oscillogram gives sqrt((325² + 6.5²) / 2),
// about 229.9 V, against 229.8 V for the fundamental alone. An empty series ends in 0 / 0 and thus
// NaN.
float Rms(const std::vector<float>& v)
{
    double s = 0;
    for (float x : v) s += double(x) * x;
    return float(std::sqrt(s / double(v.size())));
}

// Sets up a curve box from channels and feeds it sample by sample. time may be true only for a box
// that really is a TMvPaintBoxCrvTime, because the static_cast below is not checked at run time.
void FillCurves(TMvPaintBoxCrvFFT& box, const TChannels& d, bool time)
{
    // The curve count comes first, as it makes the curves exist whose names and colours are set in
    // the loop. It also clears markers that were set in the box before.
    box.SetCrvCnt(int32_t(d.Names.size()));
    for (size_t c = 0; c < d.Names.size(); ++c) {
        // The group decides which curves share a band and a scale. Currents go to IL, watts to P,
        // three-letter names such as U12 to ULL. The remaining names fall to ULE; for F it is the
        // unit Hz that tells it from the voltages.
        const std::string grp = d.Units[c] == "A"   ? "IL"
                                : d.Units[c] == "W" ? "P"
                                : d.Names[c].size() == 3 ? "ULL"
                                                         : "ULE";
        box.SetBaseRec(int32_t(c), TYBaseRec::BaseRect(d.Names[c], grp, d.Units[c], ba_));
        // Four colours are used in turn, so channel 4 has the colour of channel 0 again.
        box.SetLnColor(int32_t(c), C4LeiterColor[c % 4]);
    }
    box.ClearData();
    // Makes room for the whole series before it is fed in. A box that is full drops its oldest
    // sample for each new one, so with a smaller limit the start of the series would be lost.
    box.SetMaxRecs(int32_t(d.TS.size()));
    std::vector<float> row(d.Names.size());
    for (size_t j = 0; j < d.TS.size(); ++j) {
        for (size_t c = 0; c < row.size(); ++c) row[c] = d.Val[c][j];
        if (time)
            static_cast<TMvPaintBoxCrvTime&>(box).NewValues(d.TS[j], row);
        else
            box.NewValues(d.TS[j], row);
    }
}

THrm Spectrum(TMvPaintBoxCrvFFT& fft, int32_t c, bool percent)
{
    THrm h{};
    const float base = fft.Samples().Value(size_t(c), 5);
    for (size_t k = 0; k <= 50; ++k) {
        const float v = fft.Samples().Value(size_t(c), 5 * k);
        // The fundamental keeps its own unit even among percentages, as the bar chart shows order
        // 1 in volts and the rest in percent of it. With 230 V at order 1 and 4.6 V at order 5,
        // h[1] is 230 and h[5] is 2.
        h[k] = percent && k != 1 ? v / base * 100 : v;
    }
    return h;
}

} // namespace paintboxtest

using namespace paintboxtest;

// Qt needs its application object before the first widget is made. SetUpTestSuite runs ahead of
// the first test of a suite, and TimeCurves inherits it, so either suite can also be run alone.
class PaintBoxes : public testing::Test {
protected:
    static void SetUpTestSuite() { test::TestApp(); }
};

// ---------------------------------------------------------------------------------------------
// Base

TEST_F(PaintBoxes, OverlappingDeferredLabelsKeepTheFirst)
{
    TLabelBox box;
    box.resize(CBoxSize);
    {
        TPbRec probe(box);  // measures the text height
    }
    // Read after the probe has painted and gone. The label positions are built from this height,
    // which keeps the test independent of the font that the machine offers.
    const float h = box.TxtH();
    // The distances are chosen around the limit: half a text height must collide, a whole one must
    // not. Touching edges therefore do not count as overlap, and a label that was dropped does not
    // block later ones.
    box.Labels = {{"first", {100, 100}},
                  {"second", {110, 100 + h / 2}},     // overlaps the first: dropped
                  {"touching", {100, 100 + h}},       // shares the first one's bottom edge: kept
                  {"far", {500, 300}}};
    TPbRec rec(box);
    EXPECT_TRUE(rec.Has("first"));
    EXPECT_FALSE(rec.Has("second")) << rec.Dev.Dump().toStdString();
    EXPECT_TRUE(rec.Has("touching"));
    EXPECT_TRUE(rec.Has("far"));
    EXPECT_TRUE(rec.Has("Messwert-Panel [")) << "the caption of the kind";
}

// Grid lines are drawn by the boxes' helper: an upright translucent line must come out pixel for
// pixel as the painter draws it in one stroke, over curves and other lines as well.
TEST_F(PaintBoxes, LinesOfTheHelperEqualTheLinesDrawnWhole)
{
    struct TCase {
        const char* what;
        QPointF A, B;
        float Width;
        TAlphaColor Col;
        float Opacity;
        bool Antialias;
    };
    // Each case varies one property of a line: position between pixels, direction, width, colour,
    // opacity, smoothing, slant or length. The lengths matter because the helper may draw a line
    // in pieces, and a seam between pieces would show as a pixel that was blended twice or not at
    // all.
    const std::vector<TCase> cases = {
        {"grid line on a pixel edge", {300, 20}, {300, 650}, 0.3f, 0xFF000000, 0.25f, true},
        {"grid line between edges", {300.37, 20.3}, {300.37, 650.8}, 0.3f, 0xFF000000, 0.25f, true},
        {"on a pixel centre, ends at centres", {301.5, 20.5}, {301.5, 650.5}, 0.3f, 0xFF000000, 0.25f, true},
        {"drawn upwards", {120.8, 640.2}, {120.8, 33.6}, 0.3f, 0xFF000000, 0.25f, true},
        {"wider, coloured", {455.1, 5.7}, {455.1, 690.2}, 0.7f, 0xFF0000FF, 0.56f, true},
        {"translucent colour at full opacity", {610.6, 40}, {610.6, 600.4}, 0.3f, 0x80008000, 1, true},
        {"shorter than a piece", {700.2, 100.4}, {700.2, 125.9}, 0.3f, 0xFF000000, 0.25f, true},
        {"without antialiasing", {800.3, 20.2}, {800.3, 650.7}, 1, 0xFF000000, 0.25f, false},
        {"opaque", {880.6, 20.2}, {880.6, 650.7}, 0.3f, 0xFF000000, 1, true},
        {"slanted", {50.2, 20.2}, {60.7, 650.7}, 0.3f, 0xFF000000, 0.25f, true},
        {"reaching beyond the picture", {200.3, -50.2}, {200.3, 800.7}, 0.3f, 0xFF000000, 0.25f, true},
        {"a scale gone far off", {5.5, -1e9}, {5.5, 1e9}, 0.3f, 0xFF000000, 0.25f, true},
    };
    // A background with curves and lines across it, so that the blend meets many colours.
    QImage ground(CBoxSize.width(), 700, QImage::Format_ARGB32_Premultiplied);
    // Filled with an opaque colour first, so that the blending is always done against known
    // pixels; a new QImage has undefined content.
    ground.fill(0xFFF5F5F5);
    {
        QPainter p(&ground);
        p.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 40; ++k) {
            p.setPen(QPen(QColor::fromHsv(k * 9, 220, 200), 0.7));
            p.drawLine(QPointF(0, k * 17.3), QPointF(ground.width(), 700 - k * 13.1));
        }
    }
    TLineBox box;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both start from the same untouched ground. Drawing a case onto the result of the one
        // before would mix its difference into the cases that follow.
        QImage whole = ground.copy(), helper = ground.copy();
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing, c.Antialias);
            // The reference pen spells out its cap and join: a QPen built from a colour and a
            // width alone has square caps, which would reach beyond the end points and alter the
            // pixels there.
            p.setPen(QPen(QColor::fromRgba(c.Col), c.Width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.setOpacity(c.Opacity);
            p.drawLine(c.A, c.B);
        }
        {
            QPainter p(&helper);
            p.setRenderHint(QPainter::Antialiasing, c.Antialias);
            box.Line(p, c.Width, c.Col, c.A, c.B, c.Opacity);
            EXPECT_EQ(p.opacity(), 1) << "the opacity is put back";
        }
        // Guards the comparison below: if neither call had drawn a line, the two images would be
        // equal as well and the test would pass for nothing.
        EXPECT_FALSE(whole == ground) << "the line was drawn";
        EXPECT_TRUE(helper == whole) << "differs from the line drawn whole";
    }
}

TEST_F(PaintBoxes, PictureIsRedrawnOnlyWhenSomethingChanged)
{
    TMvPaintBoxPanel box;
    box.resize(400, 300);
    box.SetPanDispType(pdtMains);
    box.Picture();
    // The count so far is the baseline, since setting up the box may already have painted. Only
    // the increases against it are checked.
    const int32_t n = box.PaintCnt();
    box.Picture();
    box.Picture();
    EXPECT_EQ(box.PaintCnt(), n) << "copied from the cache";
    // A setter must make the cached picture invalid. Without that the box would go on showing the
    // values it had before.
    box.SetMains(50, 1, 2, 3, 4);
    box.Picture();
    EXPECT_EQ(box.PaintCnt(), n + 1);
    box.resize(500, 300);
    box.Picture();
    EXPECT_EQ(box.PaintCnt(), n + 2) << "a new size redraws";
}

TEST_F(PaintBoxes, PrintedPageHoldsThePictureAsText)
{
    TMvPaintBoxVecDiag box;
    box.resize(CBoxSize);
    box.SetMagAngle(vpU1E, {230, 0});
    const QString pdf = QStringLiteral(MV_BUILD_DIR "/test-artifacts/PaintBoxVecDiag.pdf");
    // QPdfWriter does not create directories, so the folder has to exist before the writer opens
    // its file.
    QDir().mkpath(QStringLiteral(MV_BUILD_DIR "/test-artifacts"));
    {
        // The inner block ends the writer's life, so the file is complete and closed when
        // pdftotext opens it.
        QPdfWriter w(pdf);
        w.setResolution(300);
        ASSERT_TRUE(box.PrintTo(w));
    }
    QProcess p;
    // pdftotext has to be installed on the machine; otherwise waitForFinished returns false and
    // the ASSERT ends the test. The "-" sends the text to standard output. Only real text is
    // extracted, so a page printed as an image would yield no words and fail the checks below.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QLatin1String("Zeiger-Diagramm"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("U1E=230 V"))) << text.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Value panel

TEST_F(PaintBoxes, PanelTilesAndTheirValues)
{
    TMvPaintBoxPanel box;
    // 1709288100 s is 2024-03-01 10:15:00 UTC, the time expected in the caption below.
    box.SetTSStart({1709288100, 0});
    // The arguments start with the frequency, followed by the active power in watts; the last one
    // is the apparent power. The panel picks the prefix by itself: 12340 becomes 12.34 kW and 0.05
    // becomes 50 mVar.
    box.SetMains(50.01f, 12340, 0.05f, 0, 15000);
    box.SetVoltage(230.4f, 229, 231, 0.5f, 400, 401, 399);
    box.SetCurrent(100, 101, 99, 2);
    // The total comes first, then the conductors 1 to 3. The NaN stands for a conductor without a
    // value and must appear as "NaN" in the tile, not as a number.
    box.SetCosPhi(0.95f, CPbNaN, 0.05f, 1);

    {
        TPbRec rec(box);
        EXPECT_TRUE(rec.Has("Messwert-Panel [2024-03-01 10:15:00]"));
        EXPECT_FALSE(rec.Has("Netz")) << "no column before a display type is set";
        EXPECT_EQ(rec.Count(TPaintRecord::prRect, QColor(Qt::black)), 0);
    }
    box.SetPanDispType(pdtMains);
    TPbRec rec(box);
    for (const char* t : {"Netz", "P=12.34 kW", "Q=50 mVar", "S=15 kVA", "F=50.01 Hz", "Spannung", "UNE=0.5 V",
                          "U12=400 V", "Strom", "IN=2 A", "Faktoren", "CosPhi1=NaN", "CosPhi2=0.05 ", "CosPhi=0.95 "})
        EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown(t)))) << t << "\n" << rec.Dev.Dump().toStdString();
    EXPECT_EQ(rec.Count(TPaintRecord::prRect, QColor(Qt::black)), 4) << "four black tiles";
    EXPECT_EQ(rec.Dev.FindText("Netz")->Pen, QColor(0x90, 0xEE, 0x90));
    EXPECT_TRUE(rec.Dev.FindText("Netz")->Bold);

    // Filled beforehand, so that the check sees whether CopyToClip empties the list even when it
    // has nothing to offer. Otherwise the caller could put old lines on the clipboard.
    std::vector<std::string> sl{"kept?"};
    EXPECT_FALSE(box.CopyToClip(sl));
    EXPECT_TRUE(sl.empty());

    // The number of black tiles depends on the display type: four for the mains, two for
    // harmonics, one for the frequency bands. A fresh TPbRec in each pass shows that the tiles of
    // the type before are gone.
    for (auto [type, tiles] : {std::pair{pdtHarms, 2}, {pdtFrqBand, 1}}) {
        box.SetPanDispType(type);
        TPbRec r(box);
        EXPECT_EQ(r.Count(TPaintRecord::prRect, QColor(Qt::black)), tiles);
        EXPECT_FALSE(r.Has("Netz"));
    }
}

// ---------------------------------------------------------------------------------------------
// Harmonics and load flow

TEST_F(PaintBoxes, HarmonicsLiveClipboardInfoAndRescale)
{
    TMvPaintBoxHarm box;
    box.resize(880, 480);  // slots with a gap between them
    THrm h{};
    // The 230 V of the fundamental must not shape the scale: the start index is 2, so order 7 with
    // 12.3 is the largest value that counts.
    h[1] = 230;
    h[5] = 4.2f;
    h[7] = 12.3f;
    for (T4Leiter l : {lt1, lt2, lt3, lt0}) box.SetHrmVal(l, h);
    box.HrmRescale();
    EXPECT_FLOAT_EQ(box.HrmMaxScl(), 13) << "12.3 up to two digits";
    EXPECT_EQ(box.HrmStartIdx(), 2);

    std::vector<std::string> sl;
    ASSERT_TRUE(box.CopyToClip(sl));
    // One line with the indices, one with the limits and four with the conductors. Each has a
    // title and 51 values, for the orders 0 to 50, hence 51 tabs.
    ASSERT_EQ(sl.size(), 6u);
    for (const auto& l : sl) EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 51) << l;
    EXPECT_EQ(sl[0].substr(0, 9), "Info\t0\t1\t");
    EXPECT_EQ(sl[1].substr(0, 13), "Limit\t1\t0\t2\t5") << "the fundamental's limit is never set";
    EXPECT_EQ(sl[2].substr(0, 20), "L1 (Val)\t0\t230\t0\t0\t0");
    EXPECT_EQ(sl[5].substr(0, 8), "L0 (Val)");

    // A click on the bar of order 5 selects it; between slots or above the plot nothing changes.
    box.Picture();
    // The slot rectangles are worked out while painting, so the picture has to be made before they
    // are read, as in the line above.
    const QRectF r5 = box.HrmRectF()[5];
    // A release alone is enough to select a bar.
    SendMouse(box, QEvent::MouseButtonRelease, r5.center(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box.HrmActIdx(), 5);
    const double gap = (r5.right() + box.HrmRectF()[6].left()) / 2;
    // The click in the middle of the gap proves something only if there is a gap; this is why the
    // box is given its own width at the top.
    ASSERT_LT(r5.right(), box.HrmRectF()[6].left());
    SendMouse(box, QEvent::MouseButtonRelease, QPointF(gap, r5.center().y()), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box.HrmActIdx(), 5) << "between two slots";
    SendMouse(box, QEvent::MouseButtonRelease, QPointF(box.HrmRectF()[9].center().x(), r5.top() - 3), Qt::RightButton,
              Qt::NoButton);
    EXPECT_EQ(box.HrmActIdx(), 5) << "above the plot";
    EXPECT_EQ(box.InfoText(), test::Shown("Index: 5\r\nLIMIT=6 %\r\nU1E=4.2 %\r\nU2E=4.2 %\r\nU3E=4.2 %\r\nUNE=4.2 %"));
    SendMouse(box, QEvent::MouseButtonRelease, box.HrmRectF()[1].center(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box.InfoText().substr(0, 30), "Index: 1\r\nLIMIT=0 V\r\nU1E=230 V") << "the fundamental in volts";

    TPbRec rec(box);
    EXPECT_TRUE(rec.Has("Harmonische der Leiter-Erd-Spannungen ["));
    for (const char* t : {"10.4 %", "7.8 %", "5.2 %", "2.6 %", "49", "U1E=230 V"})
        EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown(t)))) << t;
    EXPECT_FALSE(rec.Has("Grenzwert"));
    // Order 7 has bars in all four colours; orders 0 and 1 lie below the start index.
    for (TAlphaColor c : C4LeiterColor) EXPECT_EQ(rec.Count(TPaintRecord::prRect, ArgbColor(c)), 2) << std::hex << c;
    EXPECT_GT(rec.Count(TPaintRecord::prRect, ArgbColor(0xFFADFF2F)), 40) << "limit rectangles";

    // Three line-to-line conductors keep the fourth's values out of the picture and the rescale.
    box.SetNovaDisp(sdHrmULL);
    h[7] = 2;
    for (T4Leiter l : {lt1, lt2, lt3}) box.SetHrmVal(l, h);
    box.HrmRescale();
    // The three conductors' largest value is now 4.2 at order 5, and the minimum of 10 takes over.
    // Had the fourth conductor's 12.3 still counted, the scale would be 13 again.
    EXPECT_FLOAT_EQ(box.HrmMaxScl(), 10) << "never below 10 for voltage harmonics";
    sl.clear();
    box.CopyToClip(sl);
    EXPECT_EQ(sl.size(), 5u);
}

TEST_F(PaintBoxes, HarmonicsStatisticNormalisationAndBands)
{
    TMvPaintBoxHarm box;
    box.resize(CBoxSize);
    box.SetStatistic(true);
    box.SetTSStart({1709251200, 0});
    // 604800 s after the start, which is the full week that the caption names.
    box.SetTSStop({1709856000, 0});
    THrm mx{}, p95{};
    // Order 3 has a 95 % value of 3 below its maximum of 4, so its bar has to be drawn in two
    // parts: red up to 3 and blue from there to 4.
    mx[3] = 4, p95[3] = 3;
    for (T4Leiter l : {lt1, lt2, lt3, lt0}) box.SetHrmVal(l, mx), box.SetHrmVal95p(l, p95);
    box.SetNormalization(true);
    TPbRec rec(box);
    EXPECT_TRUE(rec.Has("Harmonische der Leiter-Erd-Spannungen [2024-03-01 00:00:00 - 2024-03-08 00:00:00]"));
    // Each bar stands on its own limit's scale: the grid reads in percent of the limit.
    for (const char* t : {"120 %", "90 %", "60 %", "30 %"}) EXPECT_TRUE(rec.Has(t)) << t;
    EXPECT_FALSE(rec.Has("4 %")) << "no common scale of the values";
    const TPaintRecord* g = rec.Dev.FindText("Grenzwert");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Pen, QColor(Qt::red));
    EXPECT_EQ(rec.Count(TPaintRecord::prRect, QColor(Qt::red)), 4) << "95 % bars of order 3";
    EXPECT_EQ(rec.Count(TPaintRecord::prRect, QColor(Qt::blue)), 4) << "from 95 % up to the maximum";
    std::vector<std::string> sl;
    box.CopyToClip(sl);
    // The lines for indices and limits, then two for each of the four conductors: first the 95 %
    // values, then the maxima. That makes 2 + 4 x 2 = 10.
    ASSERT_EQ(sl.size(), 10u);
    EXPECT_EQ(sl[2].substr(0, 18), "L1 (95%)\t0\t0\t0\t3\t0");
    EXPECT_EQ(sl[3].substr(0, 18), "L1 (Max)\t0\t0\t0\t4\t0");
    box.SetStatistic(false);
    box.SetNormalization(false);

    box.ClearData();
    box.SetNovaDisp(sdFrqBandIL);
    EXPECT_EQ(box.HrmTxt()[0], test::Shown("2.1 kHz"));
    // The bands are 0.2 kHz apart: entry 34 is 2.1 + 34 x 0.2 = 8.9 kHz, the last of 35.
    EXPECT_EQ(box.HrmTxt()[34], test::Shown("8.9 kHz"));
    {
        // the interharmonics' names, a German user's "1,5" as the bands' "2,1 kHz"
        test::TGermanUser german;
        box.SetNovaDisp(sdIHrmIL);
        EXPECT_EQ(box.HrmTxt()[1], "1,5");
        EXPECT_EQ(box.HrmTxt()[49], "49,5");
    }
    // Set again after the German user's block has ended, so that the band names are made anew with
    // the decimal point that the checks below expect.
    box.SetNovaDisp(sdFrqBandIL);
    EXPECT_EQ(box.YUnit(), "A");
    TFrqBand fb{};
    fb[2] = 0.7f;
    box.SetFrqBVal(lt1, fb);
    box.HrmRescale();
    // For currents the scale follows the values down to 0.7 A; the minimum of 10 holds for voltage
    // harmonics only.
    EXPECT_FLOAT_EQ(box.HrmMaxScl(), 0.7f);
    TPbRec bands(box);
    EXPECT_TRUE(bands.Has(QString::fromStdString(test::Shown("2.3 kHz"))));
    EXPECT_FALSE(bands.Has("2.1 kHz")) << "only odd bands are labelled";
    sl.clear();
    box.CopyToClip(sl);
    EXPECT_EQ(sl.size(), 5u) << "Info and four conductors, no limits";
    // The picture leaves out the label of 2.1 kHz for want of room, but the clipboard must still
    // name each band, as its columns have no other heading.
    EXPECT_NE(sl[0].find(test::Shown("\t2.1 kHz\t2.3 kHz\t")), std::string::npos);
}

// The four scale labels of the bar chart tell their steps apart, small currents included.
TEST_F(PaintBoxes, HarmonicScaleLabelsDiffer)
{
    // The labels stand at four, three, two and one fifths of the scale top. With a top of 0.002
    // these are 0.0016 down to 0.0004, so the number of decimals has to grow as the scale shrinks,
    // or neighbouring labels would read the same.
    struct Case {
        TNovaDisp kind;
        float top;  // largest value
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {sdHrmIL, 0.01f, {"0.008 A", "0.006 A", "0.004 A", "0.002 A"}},
        {sdHrmIL, 0.0012f, {"0.0016 A", "0.0012 A", "0.0008 A", "0.0004 A"}},  // scale top 0.002
        {sdFrqBandULE, 0.07f, {"0.064 V", "0.048 V", "0.032 V", "0.016 V"}},   // scale top 0.08
        {sdHrmIL, 12.3f, {"10.4 A", "7.8 A", "5.2 A", "2.6 A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top);
        TMvPaintBoxHarm box;
        box.resize(CBoxSize);
        box.SetNovaDisp(c.kind);
        THrm h{};
        h[3] = c.top;
        box.SetHrmVal(lt1, h);
        if (c.kind == sdFrqBandULE) box.SetNovaDisp(c.kind);  // the bands' 35 entries
        box.HrmRescale();
        TPbRec rec(box);
        for (const std::string& l : c.labels) EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown(l)))) << l;
    }
}

TEST_F(PaintBoxes, ScaleOfZeroShowsNothingToShow)
{
    // Current harmonics all 0: the rescale gives a scale top of 0; nothing may be divided by it.
    TMvPaintBoxHarm box;
    // A new box holds only zeros, and current harmonics have no minimum scale as voltage harmonics
    // do. This is how the scale top of 0 comes about.
    box.SetNovaDisp(sdHrmIL);
    box.HrmRescale();
    EXPECT_EQ(box.HrmMaxScl(), 0);
    TPbRec rec(box);
    EXPECT_TRUE(rec.Has(QString::fromUtf8(SNoValues.data())));
    // A division by the scale top of 0 would give NaN or infinite coordinates. The recorder keeps
    // such values as they are, whereas on the screen the bars would simply vanish unnoticed.
    EXPECT_TRUE(rec.AllFinite()) << rec.Dev.Dump().toStdString();
    for (TAlphaColor c : C4LeiterColor) EXPECT_EQ(rec.Count(TPaintRecord::prRect, ArgbColor(c)), 0);

    TMvPaintBoxLoadFlow lf;
    lf.SetNovaDisp(sdHrmULE);
    lf.HrmRescale();
    EXPECT_EQ(lf.HrmMaxU(), 0);
    TPbRec r2(lf);
    EXPECT_TRUE(r2.AllFinite());
}

TEST_F(PaintBoxes, LoadFlowStoresMagnitudesAndDrawsQuarters)
{
    TMvPaintBoxLoadFlow box;
    box.SetNovaDisp(sdHrmULE);
    THrm u{}, i{};
    // 231 V is taken up to two digits and gives the scale of 240; the 140 A below is already a
    // two-digit number and stays.
    u[1] = 231, u[5] = 7;
    i[1] = 140;
    for (T3Leiter l : {lt1, lt2, lt3}) box.SetHarmUMag(l, u), box.SetHarmIMag(l, i);
    box.SetBasicAngle(0, -120, 120);
    THrm h{};
    h[3] = 3;
    // A single value of 3 at order 3 leaves the bar scale at its minimum of 10. Its quarters are
    // the labels 7.5 %, 5 % and 2.5 % checked below, where the plain bar chart divides its scale
    // into fifths.
    box.SetHrmVal(lt1, h);
    box.HrmRescale();
    EXPECT_FLOAT_EQ(box.HrmMaxU(), 240);
    EXPECT_FLOAT_EQ(box.HrmMaxI(), 140);
    TPbRec rec(box);
    for (const char* t : {"7.5 %", "5 %", "2.5 %", "Index: 1="}) EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown(t)))) << t << rec.Dev.Dump().toStdString();
    EXPECT_EQ(rec.Count(TPaintRecord::prRect, ArgbColor(C4LeiterColor[0])), 1) << "the value bar of order 3";
}

// The visualisation fills a load-flow box with magnitudes only: its bars are the conductors'
// harmonic currents on the current scale, the info box names them in amperes.
TEST_F(PaintBoxes, LoadFlowDrawsTheHarmonicCurrents)
{
    TMvPaintBoxLoadFlow box;
    box.SetNovaDisp(sdLoadFlow);
    std::array<THrm, 3> cur{};
    THrm u{};
    u[1] = 231;
    for (size_t l = 0; l < 3; ++l) {
        // The fundamentals are 40, 50 and 60 A. Different values show whether the conductors are
        // kept apart, and the largest one sets the scale of 60, whose third quarter is the label
        // "45 A".
        cur[l][1] = 40.0F + 10.0F * float(l);
        cur[l][5] = 8;
        box.SetHarmUMag(T3Leiter(l), u);
        box.SetHarmIMag(T3Leiter(l), cur[l]);
    }
    box.SetBasicAngle(10, 12, 14);
    box.HrmRescale();
    EXPECT_FLOAT_EQ(box.HrmMaxI(), 60);
    EXPECT_FLOAT_EQ(box.HrmMaxScl(), 60) << "the bars' scale is the current scale";
    TPbRec rec(box);
    for (size_t l = 0; l < 3; ++l) {
        std::vector<QRectF> bars;
        for (const auto& r : rec.Dev.Of(TPaintRecord::prRect))
            if (r.Brush == ArgbColor(C4LeiterColor[l])) bars.push_back(r.Box);
        ASSERT_EQ(bars.size(), 2u) << "orders 1 and 5 of conductor " << l << rec.Dev.Dump().toStdString();
        // heights in proportion to the currents
        const double h1 = std::max(bars[0].height(), bars[1].height()), h5 = std::min(bars[0].height(), bars[1].height());
        // Comparing the ratio of the two bars spares the test from knowing the plot height.
        // Expected are 8/40 = 0.2, 8/50 = 0.16 and 8/60 = 0.13; the tolerance allows for bars that
        // end on whole pixels.
        EXPECT_NEAR(h5 / h1, 8.0 / cur[l][1], 0.05) << l;
    }
    EXPECT_EQ(rec.Count(TPaintRecord::prRect, ArgbColor(C4LeiterColor[3])), 0) << "three conductors";
    EXPECT_TRUE(rec.Has(QStringLiteral("45 A"))) << "scale labels in amperes";
    EXPECT_TRUE(rec.Has(QStringLiteral("L2=50 A")));
    EXPECT_FALSE(rec.Has(QString::fromUtf8(SNoValues.data())));
}

// The bar chart's own picture starts from a kept layer of its frame, grid, texts and limits: after
// every change it holds the same pixels as the chart drawn whole.
TEST_F(PaintBoxes, HarmonicPictureFromItsKeptLayerEqualsTheWholeChart)
{
    // PaintOn goes past the cached picture and its kept layer, so this image is built up from
    // nothing. It is filled with the same background colour first, since the two images are
    // compared pixel by pixel.
    const auto whole = [](TMvPaintBox& box) {
        QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(0xFFF5F5F5);
        box.PaintOn(img, QSizeF(box.size()));
        return img;
    };
    THrm h{};
    h[1] = 230;
    h[3] = 2.5f;
    h[5] = 4.2f;
    h[13] = 0.7f;
    TMvPaintBoxHarm box;
    box.resize(CBoxSize);
    box.SetTSStart({1700000000, 0});
    TMvPaintBoxLoadFlow lf;
    lf.resize(CBoxSize);
    lf.SetNovaDisp(sdLoadFlow);
    // One change and the box whose picture it affects. The steps build on each other: the same
    // boxes and the same h are used throughout, so reordering them or taking one out changes what
    // the later steps test.
    struct Step {
        const char* what;
        std::function<void()> change;
        TMvPaintBox* shown;
    };
    const std::vector<Step> steps = {
        {"first values", [&] { for (T4Leiter l : {lt1, lt2, lt3, lt0}) box.SetHrmVal(l, h); box.HrmRescale(); }, &box},
        {"next values, same scale", [&] { h[5] = 3.9f; box.SetHrmVal(lt2, h); box.HrmRescale(); box.SetTSStart({1700000001, 0}); }, &box},
        {"a value beyond the scale", [&] { h[7] = 14.6f; box.SetHrmVal(lt1, h); box.HrmRescale(); }, &box},
        {"a limit changed", [&] { box.SetHarmLim(9, 3.5f); }, &box},
        {"an index text changed", [&] { box.SetHarmTxt(11, "H11"); }, &box},
        {"another bar selected", [&] { box.Picture(); SendMouse(box, QEvent::MouseButtonRelease, box.HrmRectF()[7].center(), Qt::LeftButton, Qt::NoButton); }, &box},
        {"old values", [&] { box.SetStale(true); }, &box},
        {"resized", [&] { box.resize(700, 400); }, &box},
        {"line-to-line", [&] { box.SetNovaDisp(sdHrmULL); box.HrmRescale(); }, &box},
        {"interharmonics", [&] { box.SetNovaDisp(sdIHrmULE); TIHrm ih{}; ih[4] = 0.3f; box.SetIHrmVal(lt1, ih); box.HrmRescale(); }, &box},
        {"currents", [&] { box.SetNovaDisp(sdHrmIL); box.SetHrmVal(lt1, h); box.HrmRescale(); }, &box},
        {"all currents 0", [&] { box.SetHrmVal(lt1, THrm{}); box.SetHrmVal(lt2, THrm{}); box.SetHrmVal(lt3, THrm{}); box.SetHrmVal(lt0, THrm{}); box.HrmRescale(); }, &box},
        {"statistics", [&] { box.SetNovaDisp(sdHrmULE); box.SetStatistic(true); box.SetHrmVal95p(lt1, h); box.SetHrmVal(lt1, h); box.HrmRescale(); }, &box},
        {"normalised", [&] { box.SetNormalization(true); }, &box},
        {"no data", [&] { box.SetNoData(true); }, &box},
        {"bands", [&] { box.SetNoData(false); box.SetStatistic(false); box.SetNormalization(false); box.SetNovaDisp(sdFrqBandULE); TFrqBand fb{}; fb[3] = 0.4f; box.SetFrqBVal(lt1, fb); box.HrmRescale(); }, &box},
        {"load flow", [&] { for (T3Leiter l : {lt1, lt2, lt3}) lf.SetHarmUMag(l, h), lf.SetHarmIMag(l, h); lf.HrmRescale(); }, &lf},
        {"load flow, larger currents", [&] { THrm i = h; i[5] = 40; lf.SetHarmIMag(lt2, i); lf.HrmRescale(); }, &lf},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        // Taken before the reference is painted, and as a deep copy, so that nothing the second
        // painting does to the box can reach the image under test.
        const QImage shown = s.shown->Picture().copy();
        EXPECT_TRUE(shown == whole(*s.shown)) << "differs from the chart drawn whole";
    }
}

// Bars, limits, frames and grid go straight into the picture's pixels: the picture holds the
// pixels the engine gives the chart drawn into an image of plain 32-bit pixels, which it paints
// all by itself.
TEST_F(PaintBoxes, HarmonicPictureHoldsThePixelsTheEngineGivesIt)
{
    const auto byEngine = [](TMvPaintBox& box) {
        QImage img(box.size(), QImage::Format_RGB32);
        img.fill(0xFFF5F5F5);
        box.PaintOn(img, QSizeF(box.size()));
        return img;
    };
    THrm h{};
    // Spreads the values 0 to 3 over the orders in a pattern that jumps from one to the next:
    // order 1 would give 7/3, order 2 gives 4/3, order 3 gives 1/3. Neighbouring bars thus end at
    // different heights and also between pixels.
    for (size_t k = 0; k < h.size(); ++k) h[k] = float((k * 7) % 10) / 3.0f;
    h[1] = 230;
    TMvPaintBoxHarm box;
    box.resize(1180, 640);
    box.SetTSStart({1700000000, 0});
    TMvPaintBoxLoadFlow lf;
    lf.resize(CBoxSize);
    lf.SetNovaDisp(sdLoadFlow);
    struct Step {
        const char* what;
        std::function<void()> change;
        TMvPaintBox* shown;
    };
    const std::vector<Step> steps = {
        {"live values", [&] { for (T4Leiter l : {lt1, lt2, lt3}) box.SetHrmVal(l, h); box.HrmRescale(); }, &box},
        {"statistics", [&] { box.SetStatistic(true); THrm p = h; p[5] = 1.1f; box.SetHrmVal95p(lt1, p); box.HrmRescale(); }, &box},
        {"normalised", [&] { box.SetNormalization(true); }, &box},
        {"interharmonics", [&] { box.SetStatistic(false); box.SetNormalization(false); box.SetNovaDisp(sdIHrmULE); TIHrm ih{}; ih[4] = 0.3f; box.SetIHrmVal(lt1, ih); box.HrmRescale(); }, &box},
        {"load flow", [&] { for (T3Leiter l : {lt1, lt2, lt3}) lf.SetHarmUMag(l, h), lf.SetHarmIMag(l, h); lf.HrmRescale(); }, &lf},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        // QImage counts images of different formats as unequal whatever they show, so the picture
        // is brought to the format of the reference before the comparison.
        const QImage shown = s.shown->Picture().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown == byEngine(*s.shown)) << "differs from the engine's picture";
    }
}

// ---------------------------------------------------------------------------------------------
// Phasors

TEST_F(PaintBoxes, PhasorRotationLegendAndScales)
{
    TMvPaintBoxVecDiag box;
    box.SetMagAngle(vpU1E, {230, 40});
    box.SetMagAngle(vpU2E, {231, -80});
    box.SetMagAngle(vpU3E, {229, 160});
    box.SetMagAngle(vpU12, {20000, 70});
    box.SetMagAngle(vpI1, {104, 10});
    box.SetMagAngle(vpI2, {0.15f, -110});
    TPbRec rec(box);
    // The diagram is turned until U1E points straight up: it lies at 40 degrees, so 90 - 40 = 50
    // degrees are added to all phasors. The legend gives the voltages' angles against U1E, hence
    // -80 - 40 = -120 for U2E.
    EXPECT_FLOAT_EQ(box.RotAngle(), 50);
    EXPECT_TRUE(rec.Has(QString::fromUtf8("U1E=230 V  <+0 °")));
    EXPECT_TRUE(rec.Has(QString::fromUtf8("U2E=231 V  <-120 °")));
    // Phi is the angle of the conductor's voltage minus that of its current: 40 - 10 = +30 for
    // conductor 1 and -80 - (-110) = +30 for conductor 2. A current that lags gives a positive
    // Phi.
    EXPECT_TRUE(rec.Has(QString::fromUtf8("I1=104 A Phi=+30 °")));
    EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown("I2=0.2 A Phi=+30 °")))) << "a legend line also for a current not drawn\n"
                                                       << rec.Dev.Dump().toStdString();
    EXPECT_DOUBLE_EQ(box.CurrentScale(), 100) << "104 A lies within 25 % of the reference";
    EXPECT_DOUBLE_EQ(box.VoltageScale(), 20000);
    // The voltage shown is the scale against earth: 20000 / sqrt(3) = 11547 V, or 11.5 kV.
    EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown("11.5 kV/100 A"))));
    EXPECT_EQ(rec.Dev.FindText("U2E=")->Pen, QColor(0, 0x80, 0));
    // Phasor lines: three voltages, their line-to-line sides, one current, the neutral line.
    int thick = 0;
    for (const auto& l : rec.Dev.Of(TPaintRecord::prLine))
        if (l.PenWidth >= 1.2) ++thick;
    // The 0.15 A of conductor 2 are too small for a line, so one current is left of the two that
    // were set.
    EXPECT_EQ(thick, 3 + 3 + 1 + 1);
    // U1E points straight up from the neutral point.
    for (const auto& l : rec.Dev.Of(TPaintRecord::prLine))
        if (l.PenWidth == 1.5 && l.Pen == ArgbColor(0xFFFFA500)) {
            EXPECT_NEAR(l.Points[0].x(), l.Points[1].x(), 0.01);
            // The y axis of the picture points downward, so a line that rises has the larger y at
            // its start.
            EXPECT_GT(l.Points[0].y(), l.Points[1].y());
            break;
        }

    box.SetMagAngle(vpI1, {140, 10});
    TPbRec r2(box);
    EXPECT_DOUBLE_EQ(box.CurrentScale(), 160) << "1.1 x 140 = 154, up to two digits";
    struct Case {
        double max, ref, scale;
    };
    // Up to a certain excess the reference itself is the scale, as for 104 and 70 against 100.
    // Beyond that it is 1.1 times the largest value, taken up to two digits: 120 gives 132 and so
    // 140. Without a reference the second way applies at once. For 50 the product can land a hair
    // above 55 in floating point and must still give 55, not the next step.
    for (const Case& c : {Case{104, 100, 100}, Case{140, 100, 160}, Case{0, 100, 100}, Case{50, 0, 55} /* 1.1 x 50 lies on a step */,
                          Case{70, 100, 100}, Case{100, 100, 100}, Case{120, 100, 140}})
        EXPECT_DOUBLE_EQ(TMvPaintBoxVecDiag::PhasorScale(c.max, c.ref), c.scale) << c.max << " " << c.ref;

    std::vector<std::string> sl{"x"};
    EXPECT_FALSE(box.CopyToClip(sl));
    EXPECT_TRUE(sl.empty());
}

// The legend at the right edge shows its lines whole, also with long magnitudes and angles.
TEST_F(PaintBoxes, PhasorLegendStaysInsideTheBox)
{
    TMvPaintBoxVecDiag box;
    const float ule[] = {231.8f, 230.4f, 232.8f}, ull[] = {400.9f, 401.3f, 401.5f}, il[] = {10.8f, 10.4f, 11.5f};
    const float ang[] = {0, -120.3f, 119.6f};
    for (int k = 0; k < 3; ++k) {
        // The sums rely on the three conductors following each other in the enumeration, for the
        // voltages to earth, the line-to-line voltages and the currents alike.
        box.SetMagAngle(TVecPointer(vpU1E + k), {ule[k], ang[k]});
        box.SetMagAngle(TVecPointer(vpU12 + k), {ull[k], ang[k] + 29.8f});
        box.SetMagAngle(TVecPointer(vpI1 + k), {il[k], ang[k] - 14.1f});
    }
    box.SetMagAngle(vpUNE, {0.5f, 35});
    for (int width : {900, 600}) {
        SCOPED_TRACE(width);
        const QSize size(width, 600);
        TPbRec rec(box, size);
        int lines = 0;
        for (const auto& r : rec.Dev.Of(TPaintRecord::prText)) {
            if (!r.Text.contains(QLatin1Char('='))) continue;
            ++lines;
            EXPECT_LE(r.Box.right(), width) << r.Text.toStdString();
        }
        // Nine phasors and UNE, one legend line each. The count makes sure that a line was not
        // kept inside the box by leaving it out.
        EXPECT_EQ(lines, 10);
        EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown("U2E=230.4 V  <-120.3 °"))));
    }
}

TEST_F(PaintBoxes, PhasorsWithoutVoltagesOrReferences)
{
    TMvPaintBoxVecDiag box;
    box.SetMagAngle(vpU1E, {0.1f, 0});
    box.SetMagAngle(vpI1, {50, 0});
    {
        TPbRec rec(box);
        int thick = 0;
        for (const auto& l : rec.Dev.Of(TPaintRecord::prLine))
            if (l.PenWidth >= 1.2) ++thick;
        // 0.1 V is too small for a phasor, and without voltages there is nothing to relate the 50
        // A to. The legend still names what was measured.
        EXPECT_EQ(thick, 1) << "only the neutral line";
        EXPECT_TRUE(rec.Has("U1E=") && rec.Has("N"));
    }
    // No reference voltage and nothing measured: the voltage scale is 0.
    box.SetRefVol(0);
    box.SetMagAngle(vpUNE, {3, 20});
    box.SetMagAngle(vpU1E, {CPbNaN, CPbNaN});
    TPbRec rec(box);
    // With neither a reference nor a measured voltage the scale is 0 and the diagram cannot be
    // drawn. The legend stays and names the value as NaN, which is why only points are checked
    // below and not the texts.
    EXPECT_TRUE(rec.Has(QString::fromUtf8(SNoValues.data())));
    EXPECT_TRUE(rec.Dev.FindText("U1E=NaN") != nullptr);
    // Legend texts aside, nothing drawn is NaN.
    for (const auto& r : rec.Dev.Records())
        for (const QPointF& p : r.Points) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
}

// ---------------------------------------------------------------------------------------------
// Spectrum

TEST_F(PaintBoxes, SpectrumOfASineShowsItsRmsValue)
{
    for (float amp : {1.0f, 325.0f}) {
        TMvPaintBoxCrvFFT box;
        box.SetCrvCnt(2);
        box.SetBaseRec(0, TYBaseRec::BaseRect("u1", "ULE", "V", ba_));
        box.SetBaseRec(1, TYBaseRec::BaseRect("u2", "ULE", "V", ba_));
        box.SetMaxRecs(4096);
        for (int j = 0; j < 4096; ++j) {
            const double t = j * 0.1 / 4096;
            box.NewValues(CPbT0 + int64_t(t * 1e9),
                          {float(amp * std::sin(2 * std::numbers::pi * 1000 * t)),
                           float(230 * std::sin(2 * std::numbers::pi * 50 * t) + 10 * std::sin(2 * std::numbers::pi * 250 * t))});
        }
        box.DoFFT();
        ASSERT_TRUE(box.HasSpectrum());
        EXPECT_NEAR(box.Samples().Value(0, 100), amp / std::sqrt(2.0f), amp * 1e-4) << "the line at 1000 Hz";
        EXPECT_NEAR(box.Samples().Value(0, 99), 0, amp * 1e-4);
        box.AutoScaleAll();
        EXPECT_NEAR(box.YRec(1).FSclMax, RoundMaxValue(10 / std::sqrt(2.0f), 10 / std::sqrt(2.0f)), 1e-3)
            << "the 50 Hz line is left out of the scale";
        // The axis ends at half the sample rate: 4096 samples in 0.1 s are 40960 per second, half
        // of that is 20480 Hz.
        EXPECT_EQ(box.XNorm().SclMax(), 20480);
        std::vector<std::string> sl;
        ASSERT_TRUE(box.CopyToClip(sl));
        // A heading and 2048 lines from 0 Hz on. Entry n + 1 therefore belongs to line n: entry
        // 101 is 1000 Hz and entry 2 is 10 Hz.
        ASSERT_EQ(sl.size(), 2049u);
        EXPECT_EQ(sl[0], "FFT\tu1 [V]\tu2 [V]");
        EXPECT_EQ(sl[101].substr(0, 11), "1000 Hz\t" + std::string(amp == 1 ? "0.7" : "229"));
        EXPECT_EQ(sl[2].substr(0, 6), "10 Hz\t");
    }
}

TEST_F(PaintBoxes, SpectrumLinesAboveTheScaleEndAtTheBandsTopWithTheirValue)
{
    // 230 V at 50 Hz beside 10 V at 250 Hz: the scale follows the 250 Hz line, the fundamental stands above it.
    TMvPaintBoxCrvFFT box;
    box.resize(CBoxSize);
    box.SetCrvCnt(1);
    box.SetBaseRec(0, TYBaseRec::BaseRect("u1", "ULE", "V", ba_));
    box.SetMaxRecs(4096);
    for (int j = 0; j < 4096; ++j) {
        const double t = j * 0.1 / 4096;
        box.NewValues(CPbT0 + int64_t(t * 1e9), {float(230 * std::sin(2 * std::numbers::pi * 50 * t) +
                                                       10 * std::sin(2 * std::numbers::pi * 250 * t))});
    }
    box.DoFFT();
    box.AutoScaleAll();
    // The rest of the test needs a line that is taller than the scale. At 50 Hz it stands at 162.6
    // V, so a scale below 100 makes sure of it.
    ASSERT_LT(box.YRec(0).FSclMax, 100);
    TPbRec rec(box);
    ASSERT_EQ(box.PropLst().size(), 1u);
    const QRectF band = box.PropLst()[0].RR;
    const auto lines = rec.Dev.Of(TPaintRecord::prPolyline);
    ASSERT_FALSE(lines.empty());
    // The y axis points downward, so no point may have a y smaller than the band's top. An uncut
    // line would run up into the band or the header above.
    for (const auto& l : lines)
        for (const QPointF& p : l.Points) EXPECT_GE(p.y(), band.top() - 1e-9) << p.x();
    // The value with four digits, in the user's format: a German user reads "162,6".
    const auto labelValue = [](const TPbRec& r, char decimal) {
        const TPaintRecord* label = r.Dev.FindText(QStringLiteral("\u2191"));
        EXPECT_NE(label, nullptr) << r.Dev.Dump().toStdString();
        if (!label) return 0.0;
        QString shown = label->Text.mid(label->Text.indexOf(QChar(0x2191)) + 1).trimmed().section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(shown.contains(QLatin1Char(decimal))) << label->Text.toStdString();
        shown.replace(QLatin1Char(','), QLatin1Char('.'));
        return shown.toDouble();
    };
    EXPECT_NEAR(labelValue(rec, UserFormatSettings().DecimalSeparator), 230 / std::sqrt(2.0), 0.05);
    EXPECT_TRUE(test::SaveScreenshot(box, "SpectrumLineAboveTheScale"));
    {
        test::TGermanUser german;
        ASSERT_TRUE(german.Ok);
        TPbRec de(box);
        EXPECT_NEAR(labelValue(de, ','), 230 / std::sqrt(2.0), 0.05);
    }
    // At every width the frequency labels keep clear of the axis caption beside them.
    for (const int width : {600, 700, 790, 800, 900, 1200}) {
        // Only the recorder is given the width here; the box itself need not be resized.
        TPbRec sized(box, QSize(width, 480));
        const TPaintRecord* caption = sized.Dev.FindText(QStringLiteral("Frequenz [Hz]"));
        ASSERT_NE(caption, nullptr) << width;
        for (const auto& t : sized.Dev.Of(TPaintRecord::prText))
            EXPECT_TRUE(t.Text == caption->Text || !t.Box.intersects(caption->Box)) << width << ": " << t.Text.toStdString();
    }
}

TEST_F(PaintBoxes, SpectrumZoomSteps)
{
    TMvPaintBoxCrvFFT box;
    box.SetCrvCnt(2);
    box.SetScale(1, 0, 64);
    // Step 10 is the neutral one and each step up halves the scale. Three steps divide by 8: 100
    // becomes 12.5 for curve 0 and 64 becomes 8 for curve 1.
    for (int s = 11; s <= 13; ++s) EXPECT_TRUE(box.ZoomFFT(int8_t(s)));
    EXPECT_EQ(box.ScaleVal(), 13);
    EXPECT_DOUBLE_EQ(box.YRec(0).FSclMax, 100.0 / 8);
    EXPECT_DOUBLE_EQ(box.YRec(1).FSclMax, 8);
    EXPECT_FALSE(box.ZoomFFT(13)) << "the same step changes nothing";
    // Steps outside 1 to 20 are brought to the nearer end, so a track bar or wheel cannot push the
    // scale out of its range.
    EXPECT_TRUE(box.ZoomFFT(60));
    EXPECT_EQ(box.ScaleVal(), 20);
    EXPECT_TRUE(box.ZoomFFT(-3));
    EXPECT_EQ(box.ScaleVal(), 1);
    // The zoom text states the magnification each step applies to the curves.
    const char sep = UserFormatSettings().DecimalSeparator;
    // Step s magnifies by 2^(s - 10), and the text states the change against 100 %. Step 15 is 32
    // times, so +3100 %; step 8 is a quarter, so -75 %; step 1 is 1/512, rounded to -99.8 %.
    const std::pair<int, std::string> texts[] = {
        {15, "+3100%"}, {10, "0%"}, {11, "+100%"}, {9, "-50%"}, {8, "-75%"}, {20, "+102300%"},
        {7, std::string("-87") + sep + "5%"}, {1, std::string("-99") + sep + "8%"}, {2, std::string("-99") + sep + "6%"}};
    for (const auto& [step, text] : texts) EXPECT_EQ(TMvPaintBoxCrvFFT::ZoomText(step), text) << step;
    for (int step = 1; step <= 20; ++step) {
        // A new box for each step, because a zoom changes the scale relative to the step before
        // it.
        TMvPaintBoxCrvFFT z;
        z.SetCrvCnt(1);
        z.SetScale(0, 0, 64);
        z.ZoomFFT(int8_t(step));
        const std::string t = TMvPaintBoxCrvFFT::ZoomText(step);
        const double shown = 1 + test::ShownNumber(t) / 100, applied = 64 / z.YRec(0).FSclMax;
        // The fixed part of the tolerance is half a unit of the text's last decimal, 0.05 %. The
        // part in proportion covers the large steps.
        EXPECT_NEAR(shown, applied, 0.0005 + applied * 0.0005) << step << " " << t;
    }
    // The wheel steps and tells the track bar.
    int8_t told = 0;
    box.FUpdateTrackBar = [&](int8_t v) { told = v; };
    // An angle delta of 120 is one notch of a usual mouse wheel. The box was left at step 1 above,
    // so one notch up must report 2.
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &up);
    EXPECT_EQ(told, 2);
}

TEST_F(PaintBoxes, SpectrumBandsByStacking)
{
    TMvPaintBoxCrvFFT box;
    box.SetCrvCnt(5);
    const char* grp[] = {"ULE", "ULE", "ULL", "IL", "il"};
    const char* unt[] = {"V", "V", "V", "A", "A"};
    for (int c = 0; c < 5; ++c) box.SetBaseRec(c, TYBaseRec::BaseRect("c" + std::to_string(c), grp[c], unt[c], ba_));
    EXPECT_EQ(box.SubRegionNumber(), 3) << "IL=A and il=A are one group";
    // One bit per curve, with curve 0 on the right: 0b11000 are the curves 3 and 4. Their groups
    // differ only in upper and lower case and so share a band.
    EXPECT_EQ(box.SubRegionSet(2).to_ulong(), 0b11000u);
    EXPECT_EQ(box.SubRegionSym(1) + "|" + box.SubRegionUnt(1), "ULL|V");
    box.SetStack(MvFMPaintBox::stForce);
    EXPECT_EQ(box.SubRegionNumber(), 5);
    EXPECT_EQ(box.SubRegionSym(4), "c4");
    // Curves of different units in a single band have no common scale. Each is drawn on its own,
    // so the band is labelled in percent.
    box.SetStack(MvFMPaintBox::stNot);
    EXPECT_EQ(box.SubRegionNumber(), 1);
    EXPECT_EQ(box.SubRegionSym(0) + "|" + box.SubRegionUnt(0), "ALL|%");
    EXPECT_EQ(box.SubRegionSet(0).count(), 5u);
}

TEST_F(PaintBoxes, ShortBlocksGiveNoSpectrum)
{
    TMvPaintBoxCrvFFT box;
    box.resize(CBoxSize);
    box.SetCrvCnt(1);
    box.SetBaseRec(0, TYBaseRec::BaseRect("u1", "ULE", "V", ba_));
    // 1000 samples are too few for a transform. DoFFT must then leave them untouched, and the box
    // has to remember that its samples are still values over time.
    box.SetMaxRecs(1000);
    for (int j = 0; j < 1000; ++j) box.NewValues(CPbT0 + j, {float(j % 7)});
    box.DoFFT();  // under the address sanitizer: nothing read past the 1000 samples
    EXPECT_FALSE(box.HasSpectrum());
    EXPECT_FLOAT_EQ(box.Samples().Value(0, 6), 6) << "the samples stay as they are";
    box.AutoScaleAll();
    EXPECT_EQ(box.YRec(0).FSclMax, 100) << "no scale from samples that are no spectrum";
    std::vector<std::string> sl;
    EXPECT_FALSE(box.CopyToClip(sl));
    EXPECT_TRUE(sl.empty());
    // Starts at 1 so that the check can tell whether GetFFTData writes a 0 for an index behind the
    // last sample or leaves the argument alone.
    TComplex beyond{1, 1};
    box.GetFFTData(1000, beyond);
    EXPECT_EQ(beyond.Real, 0);
    TPbRec rec(box);
    EXPECT_TRUE(rec.Has(QString::fromUtf8(SNoValues.data())));
    EXPECT_TRUE(rec.AllFinite());

    TMvPaintBoxCrvFFT three;
    three.SetCrvCnt(1);
    for (int j = 0; j < 3; ++j) three.NewValues(CPbT0 + j, {1});
    TPbRec none(three);
    EXPECT_TRUE(none.Dev.Records().empty()) << "three samples or fewer paint nothing";
}

// ---------------------------------------------------------------------------------------------
// Time curves

class TimeCurves : public PaintBoxes {
protected:
    void SetUp() override
    {
        box.resize(CBoxSize);
        box.SetCrvCnt(2);
        box.SetBaseRec(0, TYBaseRec::BaseRect("u1", "ULE", "V", ba_));
        box.SetBaseRec(1, TYBaseRec::BaseRect("i1", "IL", "A", ba_));
        // Records the position and button of each mouse notification, so the tests can tell a
        // click from a drag that was taken as a zoom.
        box.SetMouseNotify([this](TMvPaintBox*, QPointF p1, QPointF, Qt::MouseButton b, Qt::KeyboardModifiers) {
            notified.push_back({p1, b});
        });
    }
    // Fills both curves with sawteeth, 230 to 239 and 0 to 49, step nanoseconds apart. The order
    // matters: scales and zoom are set once the data is there, and Picture comes last because the
    // pixel positions Samples().XX gives are worked out while painting. Tests that aim the mouse
    // at a sample need these.
    void Fill(int n, int64_t step)
    {
        box.ClearData();
        box.SetMaxRecs(n);
        for (int j = 0; j < n; ++j) box.NewValues(CPbT0 + j * step, {float(230 + j % 10), float(j % 50)});
        box.AutoScaleAll();
        box.ResetZoom();
        box.Picture();
    }
    // Mirrors the choice the box makes at the left edge of a drag. It looks only at the shown
    // samples and relies on their x rising with the index; -1 means that none lies further right.
    int FirstRightOf(double x) const
    {
        for (int i = box.ZoomIdx1(); i <= box.ZoomIdx2(); ++i)
            if (box.Samples().XX(size_t(i)) > x) return i;
        return -1;
    }
    int LastLeftOf(double x) const
    {
        for (int i = box.ZoomIdx2(); i >= box.ZoomIdx1(); --i)
            if (box.Samples().XX(size_t(i)) < x) return i;
        return -1;
    }
    TMvPaintBoxCrvTime box;
    std::vector<std::pair<QPointF, Qt::MouseButton>> notified;
};

TEST_F(TimeCurves, DragZoomsResetsAndRefuses)
{
    Fill(1000, 1000000);  // 1 ms steps
    EXPECT_EQ(box.GetCaption(), "999 ms");
    // Worked out before the drag, since zooming changes both the shown range and the pixel
    // positions that the two helpers search.
    const int first = FirstRightOf(300), last = LastLeftOf(500);
    Drag(box, {300, 200}, {500, 250});
    EXPECT_EQ(box.ZoomIdx1(), first);
    EXPECT_EQ(box.ZoomIdx2(), last);
    EXPECT_EQ(box.ZoomTS2() - box.ZoomTS1(), int64_t(last - first) * 1000000);
    EXPECT_EQ(box.GetCaption(), MilliSecToDuration(uint64_t(last - first)));
    EXPECT_FALSE(box.ZoomRectVisible());
    box.Picture();
    // Every shown sample lies inside the curve area.
    for (int i = box.ZoomIdx1(); i <= box.ZoomIdx2(); ++i) {
        EXPECT_GE(box.Samples().XX(size_t(i)), box.CrvRect().left() - 0.01);
        EXPECT_LE(box.Samples().XX(size_t(i)), box.CrvRect().right() + 0.01);
    }

    struct Case {
        QPointF from, to;
        const char* what;
    };
    // A zoom needs more than 20 px, so exactly 20 is still refused. The cases use the range left
    // by the zoom above and compare it with what was there just before, so any change would show.
    for (const Case& c : {Case{{300, 200}, {315, 250}, "15 px to the right"}, Case{{300, 200}, {320, 250}, "exactly 20 px"},
                          Case{{300, 200}, {300, 260}, "straight down"}}) {
        const int z1 = box.ZoomIdx1(), z2 = box.ZoomIdx2();
        Drag(box, c.from, c.to);
        EXPECT_EQ(box.ZoomIdx1(), z1) << c.what;
        EXPECT_EQ(box.ZoomIdx2(), z2) << c.what;
    }
    Drag(box, {500, 200}, {470, 200});
    EXPECT_EQ(box.ZoomIdx1(), 0) << "a drag to the left shows all";
    EXPECT_EQ(box.ZoomIdx2(), 999);
    // The drag over exactly 20 px gives neither a zoom nor a click, and neither do the two that
    // changed the range.
    EXPECT_EQ(notified.size(), 2u) << "the drags too narrow for a zoom are clicks: 15 px and straight down";
}

TEST_F(TimeCurves, ZoomOverFewerThanFiveSamplesIsRefused)
{
    Fill(30, 1000000);
    box.Picture();
    const double spacing = box.Samples().XX(1) - box.Samples().XX(0);
    // Makes sure that the drags below are wide enough for a zoom, so that the refusal can only
    // come from the number of samples.
    ASSERT_GT(spacing, 20);
    // A drag that holds four samples between its first and last.
    const double x0 = box.Samples().XX(3) + 1, x1 = box.Samples().XX(9) - 1;
    // One pixel inside the samples 3 and 9 leaves 4 as the first and 8 as the last, a difference
    // of 4, which is refused. Drawing the drag on to sample 10 makes the last one 9, and with a
    // difference of 5 the zoom is accepted.
    ASSERT_EQ(LastLeftOf(x1) - FirstRightOf(x0), 4);
    Drag(box, {x0, 200}, {x1, 220});
    EXPECT_EQ(box.ZoomIdx1(), 0);
    EXPECT_EQ(box.ZoomIdx2(), 29);
    const double x2 = box.Samples().XX(10) - 1;
    Drag(box, {x0, 200}, {x2, 220});
    EXPECT_EQ(box.ZoomIdx1(), 4);
    EXPECT_EQ(box.ZoomIdx2(), 9);
}

TEST_F(TimeCurves, MarkersAndTheirNotification)
{
    Fill(100, 10000000);
    std::vector<std::tuple<int32_t, int64_t, std::vector<std::string>, TSingleArray>> marks;
    box.SetOnMarkerNotify([&](TMvPaintBox*, int32_t m, int64_t ts, const std::vector<std::string>& sl,
                              const TSingleArray& v) { marks.emplace_back(m, ts, sl, v); });
    // Half a pixel left of sample 40. Shift takes the next sample to the right for marker 1, which
    // is 40, and Ctrl the last one to the left for marker 2, which is 39. The same press thus
    // tells the two searches apart.
    const double x = box.Samples().XX(40) - 0.5;
    SendMouse(box, QEvent::MouseButtonPress, {x, 200}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(box, QEvent::MouseButtonRelease, {x, 200}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(std::get<0>(marks[0]), 0);
    EXPECT_EQ(std::get<1>(marks[0]), CPbT0 + 40 * 10000000);
    EXPECT_EQ(std::get<2>(marks[0]), (std::vector<std::string>{"u1 [V]", "i1 [A]"}));
    // The values of sample 40: 230 + 40 % 10 = 230 and 40 % 50 = 40.
    EXPECT_EQ(std::get<3>(marks[0]), (TSingleArray{230, 40}));
    EXPECT_EQ(box.MarkTS1(), CPbT0 + 40 * 10000000);

    SendMouse(box, QEvent::MouseButtonPress, {x, 200}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    SendMouse(box, QEvent::MouseButtonRelease, {x, 200}, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(std::get<0>(marks[1]), 1);
    EXPECT_EQ(box.MarkIdx2(), 39) << "the last sample left of the press";

    // Half a second after the start, in the middle of the 0.99 s shown, so that its label is
    // painted.
    box.SetTrigger(TMvTimeProgs::LinearToTS(CPbT0 + 500000000));
    TPbRec rec(box);
    ASSERT_NE(rec.Dev.FindText("M1"), nullptr);
    ASSERT_NE(rec.Dev.FindText("M2"), nullptr);
    EXPECT_EQ(rec.Count(TPaintRecord::prRect, QColor(Qt::blue)), 2) << "the marker labels' backgrounds";
    EXPECT_EQ(rec.Count(TPaintRecord::prRect, QColor(Qt::red)), 1) << "the trigger label's background";

    // A right click goes to the mouse notification at once; a plain click after the release too.
    SendMouse(box, QEvent::MouseButtonPress, {400, 100}, Qt::RightButton, Qt::RightButton);
    SendMouse(box, QEvent::MouseButtonRelease, {400, 100}, Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(notified.size(), 2u);
    // As the first entry lies at (400, 100), the two marker clicks before it at y = 200 did not
    // reach the mouse notification.
    EXPECT_EQ(notified[0].first, QPointF(400, 100));

    // The count is the same as before, and still the markers go: they belong to data that a new
    // setup makes void.
    box.SetCrvCnt(2);
    EXPECT_EQ(box.MarkTS1(), 0) << "a new curve count clears the markers";
}

TEST_F(TimeCurves, GapsLabelsBandsAndClipboard)
{
    box.SetMaxRecs(100);
    for (int j = 0; j < 100; ++j)
        box.NewValues(CPbT0 + j * CPbSecNs, {(j >= 40 && j < 45) || j == 70 ? CPbNaN : float(230 + j % 3), float(j)});
    box.AutoScaleAll();
    EXPECT_FLOAT_EQ(box.YRec(0).FSclMin, RoundMinValue(230, 2)) << "values that are not numbers are left out";
    EXPECT_FLOAT_EQ(box.YRec(0).FSclMax, RoundMaxValue(232, 2));
    box.ResetZoom();
    TPbRec rec(box);
    int stretches = 0;
    for (const auto& p : rec.Dev.Of(TPaintRecord::prPolyline))
        if (p.Pen == ArgbColor(CCrvDefColor[0])) ++stretches;
    // The samples 0 to 39, 45 to 69 and 71 to 99. Without the split, straight lines would bridge
    // the gaps and pretend values that were never measured.
    EXPECT_EQ(stretches, 3) << "two gaps split the curve";
    EXPECT_TRUE(rec.AllFinite());
    EXPECT_TRUE(rec.Has("ULE [V]") && rec.Has("IL [A]"));
    // 100 samples a second apart span 99 s, which is 1:39.
    EXPECT_TRUE(rec.Has("1:39 Min.") || rec.Has("01:39 Min.")) << rec.Dev.Dump().toStdString();
    const TPaintRecord* label = rec.Dev.FindText("ULE [V]");
    EXPECT_DOUBLE_EQ(label->Rotation, 90) << "written upward";
    EXPECT_EQ(box.PropLst().size(), 2u);

    box.SetStack(MvFMPaintBox::stNot);
    TPbRec all(box);
    for (const char* t : {"75 %", "50 %", "25 %", "100 %", "0 %", "ALL [%]"}) EXPECT_TRUE(all.Has(t)) << t;

    std::vector<std::string> sl;
    ASSERT_TRUE(box.CopyToClip(sl));
    ASSERT_EQ(sl.size(), 101u);
    EXPECT_EQ(sl[0], "TIME\tu1 [V]\ti1 [A]");
    // Compared with what the record itself makes of its time and values, so the test does not
    // depend on the user's number and date format.
    const MvFMPaintBox::TMessRec row{CPbT0, 0, {230, 0}};
    EXPECT_EQ(sl[1], row.ClipString());
}

// Upright band titles stay within their band, however low the box: a long title gives way to the
// group's symbol, and that to an ellipsis, instead of running into the next band's title.
TEST_F(TimeCurves, UprightBandTitlesStayWithinTheirBand)
{
    const std::vector<std::tuple<const char*, const char*, const char*>> groups = {
        {"f", "F", "Hz"}, {"uu", "UU", "%"}, {"u1", "ULE", "V"}, {"i1", "IL", "A"}};
    box.SetCrvCnt(int32_t(groups.size()));
    for (size_t c = 0; c < groups.size(); ++c)
        box.SetBaseRec(int32_t(c), TYBaseRec::BaseRect(std::get<0>(groups[c]), std::get<1>(groups[c]), std::get<2>(groups[c]), ba_));
    // Supplies the long title of a group. The second one is the longest and is the first to lack
    // room when the bands get low.
    box.FGroupText = [](const std::string& g) {
        return g == "F" ? "Frequenz" : g == "UU" ? "Spannungsunsymmetrie" : g == "ULE" ? "Spannung Leiter-Erde" : "Strom";
    };
    box.SetMaxRecs(100);
    for (int j = 0; j < 100; ++j) box.NewValues(CPbT0 + j * CPbSecNs, {50.0f + j % 2 * 0.01f, 0.5f + j % 3 * 0.1f, float(230 + j % 3), float(j)});
    box.AutoScaleAll();
    box.ResetZoom();
    for (const int height : {900, 480, 300, 200}) {
        SCOPED_TRACE(height);
        // The box is resized as well as the recorder, because the screenshot further down is taken
        // from the widget.
        box.resize(QSize(700, height));
        TPbRec rec(box, QSize(700, height));
        std::vector<TPaintRecord> titles;
        for (const auto& r : rec.Dev.Of(TPaintRecord::prText))
            if (r.Rotation == 90) titles.push_back(r);
        ASSERT_EQ(titles.size(), groups.size()) << rec.Dev.Dump().toStdString();
        const double band = box.PropLst().at(0).RR.height();
        for (size_t i = 0; i < titles.size(); ++i) {
            // The recorded box is that of the turned text, so its height is the length of the
            // title.
            EXPECT_LE(titles[i].Box.height(), band) << FromQ(titles[i].Text);
            for (size_t j = i + 1; j < titles.size(); ++j)
                EXPECT_FALSE(titles[i].Box.intersects(titles[j].Box)) << FromQ(titles[i].Text) << " / " << FromQ(titles[j].Text);
        }
        // Only the highest picture has to show the long title whole. This keeps a box that always
        // falls back to the symbols from passing.
        if (height == 900) {
            EXPECT_TRUE(rec.Has("Spannungsunsymmetrie [%]"));
        }
        if (height == 300) {
            EXPECT_TRUE(test::SaveScreenshot(box, "PaintBoxCrvTimeLowBands"));
        }
    }
}

TEST_F(TimeCurves, ScaleRegionUnderThePress)
{
    Fill(100, 1000000);
    ASSERT_EQ(box.PropLst().size(), 2u);
    const QRectF lower = box.PropLst()[1].RR;
    // The press makes the box remember the band under the mouse. GetSclRegion then returns it, and
    // SetSclRegion changes the scale of that same band.
    SendMouse(box, QEvent::MouseButtonPress, lower.center(), Qt::RightButton, Qt::RightButton);
    SendMouse(box, QEvent::MouseButtonRelease, lower.center(), Qt::RightButton, Qt::NoButton);
    TPropertyRect band;
    ASSERT_TRUE(box.GetSclRegion(band));
    EXPECT_EQ(band.Sym + " " + band.Unt, "IL A");
    box.SetSclRegion(-10, 10);
    EXPECT_EQ(box.YRec(1).FSclMin, -10);
    EXPECT_EQ(box.YRec(1).FSclMax, 10);
    EXPECT_NE(box.YRec(0).FSclMax, 10) << "the other band keeps its scale";
    // Takes the first band without any press and so changes which band a following SetSclRegion
    // would apply to.
    ASSERT_TRUE(box.GetSclRegionZero(band));
    EXPECT_EQ(band.Sym, "ULE");
    // In one band of curves on their own scales there is no common scale to set.
    box.SetStack(MvFMPaintBox::stNot);
    box.Picture();
    box.GetSclRegionZero(band);
    box.SetSclRegion(0, 1);
    EXPECT_NE(box.YRec(0).FSclMax, 1);
}

TEST_F(TimeCurves, SamplesOfOneInstantShowNothingToShow)
{
    // A sample rate of 0 gives every sample the same time.
    box.SetMaxRecs(10);
    // All ten samples lie at the same instant, so the time axis has a length of 0, and placing a
    // sample on it would divide by zero.
    for (int j = 0; j < 10; ++j) box.NewValues(CPbT0, {float(j), 1});
    box.ResetZoom();
    TPbRec rec(box);
    EXPECT_TRUE(rec.Has(QString::fromUtf8(SNoValues.data())));
    EXPECT_TRUE(rec.AllFinite());
    // A constant curve has no range to draw in.
    box.SetScale(0, 5, 5);
    // The box holds ten samples at most, so these ten push out those of one instant. The time axis
    // is sound again and only the value range from 5 to 5 is left as the reason to draw nothing.
    for (int j = 0; j < 10; ++j) box.NewValues(CPbT0 + j * CPbSecNs, {5, 1});
    box.ResetZoom();
    TPbRec flat(box);
    EXPECT_TRUE(flat.Has(QString::fromUtf8(SNoValues.data())));
    EXPECT_TRUE(flat.AllFinite());
}

TEST_F(TimeCurves, RollingSamplesKeepTheNewest)
{
    box.SetMaxRecs(1000);
    for (int j = 0; j < 5000; ++j) box.NewValues(CPbT0 + j, {float(j), float(-j)});
    EXPECT_EQ(box.MessCnt(), 1000);
    // Of the samples 0 to 4999 the last 1000 are kept: the oldest is number 4000, the newest 4999
    // at index 999.
    EXPECT_EQ(box.Samples().TS(0), CPbT0 + 4000);
    EXPECT_EQ(box.Samples().Value(1, 999), -4999);
}

// ---------------------------------------------------------------------------------------------
// Screenshots with data of record files

// The header of the time curves at every width a window gives the box: the duration (the caption)
// and the times of the first and last shown sample never cover each other and stay inside the box.
// Wide, the times stand beside the duration with their microseconds; narrower, whole seconds stand
// for a fraction of zeros, then the times take a row of their own below the duration, then the end
// time is left out, then the start, and a caption wider than the box is cut at its end; a narrower
// box never shows more than a wider one.
TEST_F(PaintBoxes, TheTimeCurvesHeaderNeverCoversATextAtAnyWidth)
{
    const TChannels day = TenMinuteDay(), osc = Oscillogram();
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    struct TCase {
        const char* Name;
        const TChannels* Data;
        bool Stale, German;
    } cases[] = {{"day", &day, false, false}, {"day, German", &day, false, true}, {"oscillogram", &osc, false, false},
                 {"oscillogram, old values", &osc, true, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Made before the box and therefore destroyed after it, so the German format holds for
        // every text made in this pass and ends with it.
        std::optional<test::TGermanUser> german;
        if (c.German) german.emplace();
        TMvPaintBoxCrvTime box;
        FillCurves(box, *c.Data, true);
        box.AutoScaleAll();
        box.ResetZoom();
        box.SetStale(c.Stale);
        const QString caption = QString::fromStdString(box.ShownCaption());
        const QString from = QString::fromStdString(TMvTimeProgs::NovaTS_to_Str(box.ZoomTS1()));
        const QString to = QString::fromStdString(TMvTimeProgs::NovaTS_to_Str(box.ZoomTS2()));
        // The state carried from width to width: how many texts the wider box showed, and whether
        // the two stages in between were seen. Three is the most there can be, the duration and
        // two times.
        int keptBefore = 3;
        bool ownRow = false, startOnly = false;
        for (int width = 900; width >= 60; width -= 10) {
            SCOPED_TRACE(width);
            box.resize(width, 480);
            const TPbRec rec(box, QSize(width, 480));
            std::vector<TPaintRecord> head;
            // What ends above the curve area belongs to the header. A text with a full date below
            // that line would be a header time that slid into the curves.
            for (const TPaintRecord& r : rec.Dev.Of(TPaintRecord::prText))
                if (r.Box.bottom() <= box.CrvRect().top() + 0.5)
                    head.push_back(r);
                else
                    EXPECT_FALSE(stamp.match(r.Text).hasMatch()) << "a header time below the header: " << FromQ(r.Text);
            // Compares only the beginning, because the same time may be painted with or without
            // its microseconds.
            const auto has = [&](const QString& t) {
                return std::any_of(head.begin(), head.end(), [&](const TPaintRecord& r) { return r.Text.startsWith(t); });
            };
            // The caption, whole or, wider than the box, cut at its end.
            ASSERT_TRUE(std::any_of(head.begin(), head.end(), [&](const TPaintRecord& r) {
                // A cut caption ends in an ellipsis, U+2026. Without that one character the rest
                // has to be the beginning of the whole caption.
                return r.Text == caption || (r.Text.endsWith(QChar(0x2026)) && caption.startsWith(r.Text.chopped(1)));
            })) << rec.Dev.Dump().toStdString();
            for (size_t i = 0; i < head.size(); ++i) {
                EXPECT_GE(head[i].Box.left(), 0) << FromQ(head[i].Text);
                EXPECT_LE(head[i].Box.right(), width) << FromQ(head[i].Text);
                for (size_t j = i + 1; j < head.size(); ++j)
                    EXPECT_FALSE(head[i].Box.intersects(head[j].Box)) << FromQ(head[i].Text) << " over " << FromQ(head[j].Text);
            }
            const int kept = int(head.size());
            EXPECT_LE(kept, keptBefore) << "a narrower box shows more than a wider one";
            EXPECT_TRUE(kept == 1 || has(from)) << "the end time is left out before the start";
            if (width == 900) {
                EXPECT_EQ(kept, 3);
                EXPECT_TRUE(has(QString::fromStdString(TMvTimeProgs::NovaTS_to_StrMicSec(box.ZoomTS1()))));
                EXPECT_DOUBLE_EQ(box.CrvRect().top(), box.GraphRect().top()) << "the times stand beside the duration";
            }
            if (kept == 3) {
                EXPECT_TRUE(has(to)) << "the end time is missing";
            }
            // If the times take a row of their own, the curve area has to move down by it. That is
            // how the test recognises this stage.
            const bool below = box.CrvRect().top() > box.GraphRect().top() + 0.5;
            EXPECT_TRUE(!below || kept < 3 || head[0].Box.bottom() <= head[1].Box.top() || head[1].Box.bottom() <= head[0].Box.top())
                << "a row of their own";
            // Remembers that the stage occurred at some width. The checks inside the loop also
            // hold if it is skipped, so it is asked for after the loop.
            ownRow = ownRow || (below && kept == 3);
            startOnly = startOnly || kept == 2;
            keptBefore = kept;
            if (width == 460) {
                EXPECT_TRUE(test::SaveScreenshot(box, QStringLiteral("PaintBoxCrvTimeHeader460_%1").arg(&c - cases)));
            }
        }
        EXPECT_TRUE(ownRow);
        EXPECT_TRUE(startOnly);
        EXPECT_EQ(keptBefore, 1) << "at 60 px only the duration is left";
    }
}

// Below the curves of the time box and of the spectrum, at every width: the labels of the axis
// never run into each other (a label without room is left out) and at least one stays.
TEST_F(PaintBoxes, TheAxisLabelsOfTheCurveBoxesNeverRunIntoEachOther)
{
    const TChannels day = TenMinuteDay(), osc = Oscillogram();
    TMvPaintBoxCrvTime dayBox, oscBox;
    FillCurves(dayBox, day, true);
    FillCurves(oscBox, osc, true);
    TMvPaintBoxCrvFFT fft;
    FillCurves(fft, osc, false);
    fft.DoFFT();
    ASSERT_TRUE(fft.HasSpectrum());
    // Pointers to the common base class, so that one loop serves the time boxes and the spectrum.
    for (TMvPaintBoxCrvFFT* box : std::initializer_list<TMvPaintBoxCrvFFT*>{&dayBox, &oscBox, &fft}) {
        SCOPED_TRACE(box == &fft ? "spectrum" : box == &dayBox ? "day" : "oscillogram");
        box->AutoScaleAll();
        // Only the time boxes have a zoom range to reset; the comparison with &fft is what makes
        // the cast valid.
        if (box != &fft) static_cast<TMvPaintBoxCrvTime*>(box)->ResetZoom();
        for (int width = 900; width >= 200; width -= 20) {
            SCOPED_TRACE(width);
            box->resize(width, 480);
            const TPbRec rec(*box, QSize(width, 480));
            std::vector<TPaintRecord> axis;
            // Texts that start at or below the curve area's lower edge are the axis labels; the
            // half pixel allows for rounding.
            for (const TPaintRecord& r : rec.Dev.Of(TPaintRecord::prText))
                if (r.Box.top() >= box->CrvRect().bottom() - 0.5) axis.push_back(r);
            EXPECT_GE(axis.size(), 1u);
            for (size_t i = 0; i < axis.size(); ++i)
                for (size_t j = i + 1; j < axis.size(); ++j)
                    EXPECT_FALSE(axis[i].Box.intersects(axis[j].Box)) << FromQ(axis[i].Text) << " / " << FromQ(axis[j].Text);
        }
    }
}

TEST_F(PaintBoxes, ScreenshotsOfEveryBox)
{
    const TChannels osc = Oscillogram();
    ASSERT_EQ(osc.TS.size(), 4096u);
    ASSERT_EQ(osc.Names.size(), 9u);
    const TChannels day = TenMinuteDay();
    ASSERT_EQ(day.TS.size(), 144u);

    TMvPaintBoxCrvTime time;
    time.resize(CBoxSize);
    FillCurves(time, osc, true);
    // Sample 2048 is the middle of the 4096, so the trigger line stands 50 ms into the picture.
    time.SetTrigger(TMvTimeProgs::LinearToTS(osc.TS[2048]));
    time.AutoScaleAll();
    time.ResetZoom();
    EXPECT_TRUE(test::SaveScreenshot(time, "PaintBoxCrvTimeOsc"));

    // Voltages, currents and the power of the day.
    TChannels some;
    some.Rate = day.Rate;
    some.TS = day.TS;
    // Keeps names, units and values in step while it picks eight channels. The frequency and the
    // line-to-line voltages are left out to keep the bands high enough.
    for (size_t c = 0; c < day.Names.size(); ++c)
        if (std::set<std::string>{"U1", "U2", "U3", "I1", "I2", "I3", "I0", "P"}.count(day.Names[c])) {
            some.Names.push_back(day.Names[c]);
            some.Units.push_back(day.Units[c]);
            some.Val.push_back(day.Val[c]);
        }
    ASSERT_EQ(some.Names.size(), 8u);
    TMvPaintBoxCrvTime trend;
    trend.resize(CBoxSize);
    FillCurves(trend, some, true);
    trend.AutoScaleAll();
    trend.ResetZoom();
    EXPECT_TRUE(test::SaveScreenshot(trend, "PaintBoxCrvTimeDay"));

    TMvPaintBoxCrvFFT fft;
    fft.resize(CBoxSize);
    FillCurves(fft, osc, false);
    fft.SetTSStart({1700000000, 0});
    fft.DoFFT();
    ASSERT_TRUE(fft.HasSpectrum());
    fft.AutoScaleAll();
    EXPECT_NEAR(fft.Samples().Value(0, 5), 325 / std::sqrt(2.0f), 0.1);
    EXPECT_TRUE(test::SaveScreenshot(fft, "PaintBoxCrvFFT"));

    // The current's harmonics from that spectrum, in amperes.
    TMvPaintBoxHarm harm;
    harm.resize(CBoxSize);
    harm.SetNovaDisp(sdHrmIL);
    harm.SetTSStart({1700000000, 0});
    // The oscillogram's channels 0 to 2 are U1 to U3, 3 is U12 and 4 to 7 are I1, I2, I3 and I0.
    // The same order is used for the load flow, the phasors and the panel below.
    for (int c = 0; c < 4; ++c) harm.SetHrmVal(T4Leiter(c), Spectrum(fft, 4 + c, false));
    harm.HrmRescale();
    EXPECT_FLOAT_EQ(harm.HrmMaxScl(), 63) << "I3: 1.1 x 80 A / sqrt(2), up to two digits";
    EXPECT_TRUE(test::SaveScreenshot(harm, "PaintBoxHarmIL"));
    harm.SetNovaDisp(sdHrmULE);
    for (int c = 0; c < 3; ++c) harm.SetHrmVal(T4Leiter(c), Spectrum(fft, c, true));
    // The neutral conductor still holds the I0 amperes of the picture before; zeros keep them from
    // appearing as percent of a voltage.
    harm.SetHrmVal(lt0, THrm{});
    harm.HrmRescale();
    EXPECT_TRUE(test::SaveScreenshot(harm, "PaintBoxHarmULE"));

    TMvPaintBoxLoadFlow lf;
    lf.resize(CBoxSize);
    lf.SetNovaDisp(sdHrmULE);
    lf.SetTSStart({1700000000, 0});
    for (int c = 0; c < 3; ++c) {
        lf.SetHarmUMag(T3Leiter(c), Spectrum(fft, c, false));
        lf.SetHarmIMag(T3Leiter(c), Spectrum(fft, 4 + c, false));
        lf.SetHrmVal(T4Leiter(c), Spectrum(fft, c, true));
    }
    lf.HrmRescale();
    EXPECT_TRUE(test::SaveScreenshot(lf, "PaintBoxLoadFlow"));

    TMvPaintBoxVecDiag vec;
    vec.resize(CBoxSize);
    vec.SetRefVol(400);
    vec.SetRefCur(100);
    // The same calculation as osc, so the same samples. Phasor needs them as values over time, not
    // as the spectrum that fft has made of its own copy.
    const TChannels fresh = Oscillogram();
    const TMagniAngle u1 = Phasor(fresh.Val[0], fresh.Rate), u2 = Phasor(fresh.Val[1], fresh.Rate),
                      u3 = Phasor(fresh.Val[2], fresh.Rate);
    vec.SetMagAngle(vpU1E, u1);
    vec.SetMagAngle(vpU2E, u2);
    vec.SetMagAngle(vpU3E, u3);
    vec.SetMagAngle(vpU12, Phasor(fresh.Val[3], fresh.Rate));
    // Subtracts two phasors by way of their real and imaginary parts, as magnitudes and angles
    // cannot be subtracted directly. U2 at -120 and U3 at +120 degrees, both 229.8 V, give U23
    // with 398 V at -90 degrees.
    auto diff = [&](TMagniAngle a, TMagniAngle b) {
        const double re = a.Magn * std::cos(a.Angle * std::numbers::pi / 180) - b.Magn * std::cos(b.Angle * std::numbers::pi / 180);
        const double im = a.Magn * std::sin(a.Angle * std::numbers::pi / 180) - b.Magn * std::sin(b.Angle * std::numbers::pi / 180);
        return TMagniAngle{float(std::hypot(re, im)), float(std::atan2(im, re) * 180 / std::numbers::pi)};
    };
    vec.SetMagAngle(vpU23, diff(u2, u3));
    vec.SetMagAngle(vpU31, diff(u3, u1));
    vec.SetMagAngle(vpUNE, {4, 75});
    for (int k = 0; k < 3; ++k) vec.SetMagAngle(TVecPointer(vpI1 + k), Phasor(fresh.Val[size_t(4 + k)], fresh.Rate));
    vec.SetTSStart({1700000000, 0});
    TPbRec rec(vec);
    EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown("U1E=229.8 V  <+0 °")))) << rec.Dev.Dump().toStdString();
    EXPECT_TRUE(rec.Has(QString::fromStdString(test::Shown("U2E=229.8 V  <-120 °"))));
    EXPECT_TRUE(rec.Has(QString::fromUtf8("Phi=+30 °")));
    EXPECT_TRUE(test::SaveScreenshot(vec, "PaintBoxVecDiag"));

    TMvPaintBoxPanel panel;
    panel.resize(CBoxSize);
    panel.SetPanDispType(pdtMains);
    // Channel 0 of the day is the frequency, and record 10 is the one of 01:40. The powers follow
    // from 3 x 230 V x 80 A = 55200 VA with the factors 0.87 and 0.5.
    panel.SetMains(day.Val[0][10], 3 * 230 * 80 * 0.87f, 3 * 230 * 80 * 0.5f, 1200, 3 * 230 * 80);
    panel.SetVoltage(Rms(osc.Val[0]), Rms(osc.Val[1]), Rms(osc.Val[2]), 0.8f, Rms(osc.Val[3]), 398.6f, 399.1f);
    panel.SetCurrent(Rms(osc.Val[4]), Rms(osc.Val[5]), Rms(osc.Val[6]), Rms(osc.Val[7]));
    panel.SetCosPhi(0.87f, 0.866f, 0.87f, 0.86f);
    panel.SetTSStart({1700000000, 0});
    EXPECT_TRUE(test::SaveScreenshot(panel, "PaintBoxPanel"));
}
