#include "MvFMPaintBoxCrv.h"

#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace mv_paintboxcrv_detail {

// The value with `digits` significant digits, rounded as a number: the label shows it in the
// user's format, which is never read back.
double RoundToDigits(double v, int digits)
{
    if (!std::isfinite(v) || v == 0) return v;
    const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(v)))));
    const double r = std::round(v * scale) / scale;
    return std::isfinite(r) ? r : v;
}

} // namespace mv_paintboxcrv_detail

namespace mv::MvFMPaintBox {

using mv_paintboxcrv_detail::RoundToDigits;

const std::array<TAlphaColor, 12> CCrvDefColor = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF800000,
                                                  0xFF800080, 0xFFFF6347, 0xFFFF8C00, 0x008000C0,
                                                  0x00004080, 0x00004040, 0x00008040, 0xFF808000};

// ---------------------------------------------------------------------------------------------
// TCrvSamples

void TCrvSamples::Clear()
{
    FTS.clear();
    FXX.clear();
    for (auto& v : FVal) v.clear();
    FFirst = 0;
}

void TCrvSamples::SetChannels(size_t N)
{
    FVal.assign(N, {});
    Clear();
}

void TCrvSamples::Append(int64_t TS, const float* Values, size_t N)
{
    FTS.push_back(TS);
    FXX.push_back(0);
    for (size_t c = 0; c < FVal.size(); ++c)
        FVal[c].push_back(c < N ? Values[c] : std::numeric_limits<float>::quiet_NaN());
}

void TCrvSamples::DropFront(size_t N)
{
    FFirst += std::min(N, Count());
    // Dropped samples are given back once they are the larger part, so appending stays cheap.
    if (FFirst > 1024 && FFirst * 2 > FTS.size()) {
        FTS.erase(FTS.begin(), FTS.begin() + std::ptrdiff_t(FFirst));
        FXX.erase(FXX.begin(), FXX.begin() + std::ptrdiff_t(FFirst));
        for (auto& v : FVal) v.erase(v.begin(), v.begin() + std::ptrdiff_t(FFirst));
        FFirst = 0;
    }
}

TMessRec TCrvSamples::Row(size_t i) const
{
    TMessRec r;
    r.tsl = TS(i);
    r.XX = XX(i);
    r.mv.reserve(FVal.size());
    for (size_t c = 0; c < FVal.size(); ++c) r.mv.push_back(Value(c, i));
    return r;
}

// ---------------------------------------------------------------------------------------------
// TMvPaintBoxCrvFFT

TMvPaintBoxCrvFFT::TMvPaintBoxCrvFFT(QWidget* AOwner) : TMvPaintBox(AOwner)
{
    FStack = stNorm;
    SetNovaDisp(sdOsziFFT);
    FFFTCls.SetOnGetFFTRealSamples([this](int32_t First, int32_t Num, double* Out) { GetFFTSamples(First, Num, Out); });
    FFFTCls.SetSampleNum(CFFTSamples);
    FFFTCls.SetFrqDiff(10.0);
    FXNorm.FBaseRec = TYBaseRec::BaseRect("f", "", "", ba_);
}

void TMvPaintBoxCrvFFT::ClearData()
{
    FMess.Clear();
    FHasSpectrum = false;
    Changed();
}

void TMvPaintBoxCrvFFT::SetCrvCnt(int32_t Count)
{
    FYRecLst.clear();
    for (int32_t i = 0; i < std::max(Count, 0); ++i) {
        TYRec r;
        r.FSclMin = -50.0;
        r.FSclMax = 100.0;
        r.FColor = CCrvDefColor[size_t(i) % CCrvDefColor.size()];
        FYRecLst.push_back(r);
    }
    FMess.SetChannels(FYRecLst.size());
    FHasSpectrum = false;
    Changed();
}

void TMvPaintBoxCrvFFT::SetBaseRec(int32_t Idx, const TYBaseRec& Val)
{
    if (Idx < 0 || Idx >= CrvNum()) return;
    if (Idx == 0) FGrpLst.clear();
    TYRec& r = FYRecLst[size_t(Idx)];
    r.FSym = Val.FSym;
    r.FGrpSym = Val.FGrpSym;
    r.FUnt = Val.FUnt;
    r.FBaseUnt = Val.FBaseUnt;
    const std::string line = Val.FGrpSym + "=" + Val.FUnt;
    if (std::none_of(FGrpLst.begin(), FGrpLst.end(), [&](const std::string& g) { return SameTextAZ(g, line); }))
        FGrpLst.push_back(line);
    Changed();
}

TYBaseRec TMvPaintBoxCrvFFT::GetBaseRec(int32_t Idx) const
{
    if (Idx < 0 || Idx >= CrvNum()) return {};
    const TYRec& r = FYRecLst[size_t(Idx)];
    return TYBaseRec::BaseRect(r.FSym, r.FGrpSym, r.FUnt, r.FBaseUnt);
}

void TMvPaintBoxCrvFFT::SetLnColor(int32_t Idx, TAlphaColor Col)
{
    if (Idx < 0 || Idx >= CrvNum()) return;
    FYRecLst[size_t(Idx)].FColor = Col;
    Changed();
}

TAlphaColor TMvPaintBoxCrvFFT::GetLnColor(int32_t Idx) const
{
    return Idx < 0 || Idx >= CrvNum() ? 0 : FYRecLst[size_t(Idx)].FColor;
}

void TMvPaintBoxCrvFFT::SetStack(TStackTyp Value)
{
    FStack = Value;
    Changed();
}

void TMvPaintBoxCrvFFT::SetScale(int32_t Idx, double Min, double Max)
{
    if (Idx < 0 || Idx >= CrvNum()) return;
    FYRecLst[size_t(Idx)].FSclMin = Min;
    FYRecLst[size_t(Idx)].FSclMax = Max;
    Changed();
}

void TMvPaintBoxCrvFFT::NewValues(int64_t TS, const TSingleArray& Values) { NewValues(TS, Values.data(), Values.size()); }

void TMvPaintBoxCrvFFT::NewValues(int64_t TS, const float* Values, size_t N)
{
    if (FMess.Count() >= size_t(std::max(FMaxRecs, 0)) && FMess.Count() > 0)
        FMess.DropFront(FMess.Count() - size_t(std::max(FMaxRecs - 1, 0)));
    FMess.Append(TS, Values, N);
    FHasSpectrum = false;
}

void TMvPaintBoxCrvFFT::GetFFTData(int32_t Idx, TComplex& Value) const
{
    Value = {};
    GetFFTSamples(Idx, 1, &Value.Real);
}

void TMvPaintBoxCrvFFT::GetFFTSamples(int32_t First, int32_t Num, double* Out) const
{
    std::fill(Out, Out + std::max(Num, 0), 0.0);
    if (FCrvFFTIdx < 0 || FCrvFFTIdx >= CrvNum() || Num <= 0) return;
    const float* v = FMess.Channel(size_t(FCrvFFTIdx));
    const int64_t lo = std::max<int64_t>(First, 0);
    const int64_t hi = std::min<int64_t>(int64_t(First) + Num, int64_t(FMess.Count()));
    // A gap in the samples counts as 0, so that one bad sample does not spoil the whole spectrum
    // (a NaN fails the comparison as well).
    for (int64_t i = lo; i < hi; ++i) Out[i - First] = std::fabs(v[i]) <= FLT_MAX ? v[i] : 0.0;
}

void TMvPaintBoxCrvFFT::DoFFT()
{
    FHasSpectrum = false;
    if (FMess.Count() < size_t(FFFTCls.GetSampleNum())) {
        Changed();
        return;
    }
    const int32_t lines = FFFTCls.GetSpecNum();
    const double norm = double(lines) * std::sqrt(2.0);
    for (int32_t c = 0; c < CrvNum(); ++c) {
        FCrvFFTIdx = c;
        FFFTCls.DoFFT();
        FFFTCls.LineAmplitudes(FMess.ChannelData(size_t(c)), norm);
    }
    FHasSpectrum = true;
    Changed();
}

void TMvPaintBoxCrvFFT::AutoScale(int32_t Idx)
{
    if (FMess.Count() == 0 || Idx < 0 || Idx >= CrvNum() || !FHasSpectrum) return;
    const int32_t lines = FFFTCls.GetSpecNum();
    const double frq = FFFTCls.FrqDiff();
    float mx = -FLT_MAX;
    for (int32_t k = 0; k < lines && size_t(k) < FMess.Count(); ++k) {
        if (k * frq == 50.0) continue;
        const float v = FMess.Value(size_t(Idx), size_t(k));
        if (std::isfinite(v)) mx = std::max(mx, v);
    }
    if (mx == -FLT_MAX) return;
    if (FRoundAftScl) mx = RoundMaxValue(mx, mx);
    FYRecLst[size_t(Idx)].FSclMin = 0;
    FYRecLst[size_t(Idx)].FSclMax = mx;
    FXNorm.SetSclMin(0);
    FXNorm.SetSclMax(lines * frq);
    Changed();
}

void TMvPaintBoxCrvFFT::AutoScaleAll()
{
    for (int32_t i = 0; i < CrvNum(); ++i) AutoScale(i);
    Changed();
}

bool TMvPaintBoxCrvFFT::ZoomFFT(int8_t NewVal)
{
    const int8_t step = std::clamp<int8_t>(NewVal, 1, 20);
    if (step == FScaleVal) return false;
    const double f = std::pow(2.0, FScaleVal - step);
    for (TYRec& r : FYRecLst) r.FSclMax *= f;
    FScaleVal = step;
    Changed();
    return true;
}

std::string TMvPaintBoxCrvFFT::ZoomText(int Step)
{
    // The scale maximum is divided by 2^(step - 10) (ZoomFFT), so that is the magnification.
    const double change = (std::pow(2.0, Step - 10) - 1) * 100;
    if (change == std::round(change)) return change == 0 ? "0%" : fmt::format("{:+.0f}%", change);
    std::string s = fmt::format("{:+.1f}%", change);
    std::replace(s.begin(), s.end(), '.', UserFormatSettings().DecimalSeparator);
    return s;
}

void TMvPaintBoxCrvFFT::wheelEvent(QWheelEvent* Event)
{
    if (IsTimeBox()) return;
    const int delta = Event->angleDelta().y();
    if (delta == 0) return;
    ZoomFFT(int8_t(delta >= 1 ? FScaleVal + 1 : FScaleVal - 1));
    if (FUpdateTrackBar) FUpdateTrackBar(FScaleVal);
    Event->accept();
}

int32_t TMvPaintBoxCrvFFT::SubRegionNumber() const
{
    switch (FStack) {
    case stNot: return 1;
    case stNorm: return int32_t(FGrpLst.size());
    default: return CrvNum();
    }
}

std::bitset<256> TMvPaintBoxCrvFFT::SubRegionSet(int32_t k) const
{
    std::bitset<256> set;
    for (int32_t c = 0; c < CrvNum() && c < 256; ++c) {
        const TYRec& r = FYRecLst[size_t(c)];
        if (FStack == stNot || (FStack == stForce && c == k) ||
            (FStack == stNorm && k >= 0 && size_t(k) < FGrpLst.size() &&
             SameTextAZ(r.FGrpSym + "=" + r.FUnt, FGrpLst[size_t(k)])))
            set.set(size_t(c));
    }
    return set;
}

std::string TMvPaintBoxCrvFFT::SubRegionSym(int32_t k) const
{
    if (FStack == stNot) return "ALL";
    if (FStack == stNorm) {
        if (k < 0 || size_t(k) >= FGrpLst.size()) return {};
        const std::string& g = FGrpLst[size_t(k)];
        return g.substr(0, g.find('='));
    }
    return k >= 0 && k < CrvNum() ? FYRecLst[size_t(k)].FSym : std::string();
}

std::string TMvPaintBoxCrvFFT::SubRegionUnt(int32_t k) const
{
    if (FStack == stNot) return "%";
    if (FStack == stNorm) {
        if (k < 0 || size_t(k) >= FGrpLst.size()) return {};
        const std::string& g = FGrpLst[size_t(k)];
        const size_t eq = g.find('=');
        return eq == std::string::npos ? std::string() : g.substr(eq + 1);
    }
    return k >= 0 && k < CrvNum() ? FYRecLst[size_t(k)].FUnt : std::string();
}

bool TMvPaintBoxCrvFFT::CopyToClip(std::vector<std::string>& SL)
{
    // Without a spectrum there is nothing that could be copied as one.
    if (!FHasSpectrum) return !SL.empty();
    std::string head = "FFT";
    for (const TYRec& r : FYRecLst) head += fmt::format("{}{} [{}]", CTab, r.FSym, r.FUnt);
    SL.push_back(head);
    const int32_t lines = FFFTCls.GetSpecNum();
    for (int32_t k = 0; k < lines && size_t(k) < FMess.Count(); ++k) {
        std::string line = FltToStrShrt(k * FFFTCls.FrqDiff(), ap3, ba_, CHertz);
        for (int32_t c = 0; c < CrvNum(); ++c) line += fmt::format("{}{}", CTab, FMess.Value(size_t(c), size_t(k)));
        SL.push_back(line);
    }
    return !SL.empty();
}

void TMvPaintBoxCrvFFT::PaintCurves(QPainter& Canvas)
{
    if (FInPaint || FMess.Count() <= 3) return;
    FInPaint = true;
    Canvas.save();
    const float font = FontSize();
    try {
        SetFontSize(Canvas, font - 1.5f);
        SetStroke(Canvas, 0.3f, FFontCol);
        Canvas.fillRect(QRectF(0, 0, Width(), Height()), ToQColor(0xFFF5F5F5));
        PaintCaption(Canvas);
        FCrvRect = FGraphRect;
        FCrvRect.setLeft(10 * FTxtW);
        FCrvRect.setRight(FGraphRect.right() - FTxtW);
        FCrvRect.setTop(FCrvRect.top() + HeadRoom(Canvas));
        DrawRect(Canvas, FCrvRect, 1);
        PaintBody(Canvas);
        TextFromLst(Canvas);
    } catch (const std::exception&) {
        // The picture stays as far as it got.
    }
    Canvas.restore();
    SetFontSize(Canvas, font);
    if (FPaintNotify) FPaintNotify(this, uint32_t(FPaintCnt));
    FInPaint = false;
}

TPropertyRect TMvPaintBoxCrvFFT::NewBand(int32_t k, double H) const
{
    TPropertyRect band;
    band.RR = QRectF(FCrvRect.left(), FCrvRect.top() + k * H, FCrvRect.width(), H);
    band.Min = 0;
    band.Max = 100;
    band.Sym = SubRegionSym(k);
    band.Title = FStack == stNorm && FGroupText ? FGroupText(band.Sym) : std::string();
    if (band.Title.empty()) band.Title = band.Sym;
    band.Unt = SubRegionUnt(k);
    band.CrvSet = SubRegionSet(k);
    return band;
}

void TMvPaintBoxCrvFFT::BandScale(TPropertyRect& Band) const
{
    bool first = true;
    for (int32_t c = 0; c < CrvNum(); ++c) {
        if (!Band.CrvSet.test(size_t(c))) continue;
        const TYRec& r = FYRecLst[size_t(c)];
        Band.Min = first ? r.FSclMin : std::min(Band.Min, r.FSclMin);
        Band.Max = first ? r.FSclMax : std::max(Band.Max, r.FSclMax);
        first = false;
    }
}

void TMvPaintBoxCrvFFT::PaintBandHead(QPainter& Canvas, const TPropertyRect& Band, int32_t k, TAlphaColor Col)
{
    const QRectF& rr = Band.RR;
    if (k < SubRegionNumber() - 1) {
        SetStroke(Canvas, CCrvLineW, FFontCol);
        DrawLine(Canvas, rr.bottomLeft(), rr.bottomRight(), 0.8f * CCrvLineW);
    }
    std::string label = (Band.Title.empty() ? Band.Sym : Band.Title) + (Band.Unt.empty() ? "" : " [" + Band.Unt + "]");
    // Turned upright the title runs along the band: longer than the band, it would run into its
    // neighbours' titles, so it is shortened to the symbol and then cut with an ellipsis.
    const float room = float(rr.height()) - 2;
    if (TextWidth(Canvas, label) > room)
        label = Band.Sym + (Band.Unt.empty() ? "" : " [" + Band.Unt + "]");
    if (TextWidth(Canvas, label) > room)
        label = Canvas.fontMetrics()
                    .elidedText(QString::fromStdString(label), Qt::ElideRight, std::max(0, int(room) - 2))
                    .toStdString();
    const float tw = std::min(TextWidth(Canvas, label), std::max(room, 0.0f));
    Canvas.save();
    Canvas.translate(FGraphRect.left() + FTxtH, rr.center().y());
    Canvas.rotate(-90);
    FillText(Canvas, QRectF(-tw / 2, -FTxtH / 2, tw, FTxtH), label, Qt::AlignHCenter, Col);
    Canvas.restore();
}

void TMvPaintBoxCrvFFT::PaintBody(QPainter& Canvas)
{
    if (!FHasSpectrum) {
        PaintNoValues(Canvas, FCrvRect);
        return;
    }
    const int32_t n = std::min<int32_t>(FFFTCls.GetSpecNum(), int32_t(FMess.Count()));
    const double frq = FFFTCls.FrqDiff();
    FXNorm.SetSclMin(0);
    FXNorm.SetSclMax(FFFTCls.GetSpecNum() * frq);
    FXNorm.SetSclMinMax(FCrvRect.left(), FCrvRect.width());
    for (int32_t k = 0; k < n; ++k) FMess.SetXX(size_t(k), float(FXNorm.YNorm(k * frq)));
    SetStroke(Canvas, 0.3f, FFontCol);
    static const std::string caption = "Frequenz [Hz]";
    // the labels end a space before the caption at the axis' end (which stands FTxtW off the end)
    const double labelsEnd = FCrvRect.right() - FTxtW - TextWidth(Canvas, caption + " ");
    // a label that would run into the one before it is left out
    double labelsDone = -1e9;
    for (int32_t i = 0; i + 1 < FXNorm.SclCnt(); ++i) {
        const double x = FXNorm.YNorm(FXNorm.ScaleAt(i));
        DrawLine(Canvas, QPointF(x, FCrvRect.top()), QPointF(x, FCrvRect.bottom()), 0.25f);
        const std::string t = FXNorm.TextAt(FXNorm.ScaleAt(i));
        const float tw = TextWidth(Canvas, t);
        if (x - tw / 2 >= std::max(FCrvRect.left(), labelsDone + FTxtW / 2) && x + tw / 2 <= labelsEnd) {
            TextOutC(Canvas, t, QPointF(x, FCrvRect.bottom() + 2), 0, FFontCol, false);
            labelsDone = x + tw / 2;
        }
    }
    TextOutR(Canvas, caption, QPointF(FCrvRect.right(), FCrvRect.bottom() + 2), 0, FFontCol, true);

    FPropLst.clear();
    const int32_t bands = SubRegionNumber();
    if (bands <= 0) return;
    const double h = FCrvRect.height() / bands;
    for (int32_t k = 0; k < bands; ++k) {
        TPropertyRect band = NewBand(k, h);
        if (band.CrvSet.none()) {
            FPropLst.push_back(band);
            continue;
        }
        BandScale(band);
        FPropLst.push_back(band);
        bool first = true;
        for (int32_t c = 0; c < CrvNum(); ++c) {
            if (!band.CrvSet.test(size_t(c))) continue;
            const TYRec& r = FYRecLst[size_t(c)];
            FYNorm.FBaseRec = TYBaseRec::BaseRect(r.FSym, r.FGrpSym, r.FUnt, r.FBaseUnt);
            FYNorm.SetSclMin(band.Min);
            FYNorm.SetSclMax(band.Max);
            FYNorm.SetSclMinMax(band.RR.bottom(), band.RR.height());
            const bool scaled = band.Max > band.Min && std::isfinite(band.Max - band.Min);
            if (first) {
                first = false;
                PaintBandHead(Canvas, band, k, r.FColor);
                TextOutR(Canvas, FYNorm.TextAt(band.Max), QPointF(band.RR.left() - FTxtW, band.RR.top()), 0, 0xFF0000FF,
                         true);
                TextOutR(Canvas, FYNorm.TextAt(band.Min),
                         QPointF(band.RR.left() - FTxtW, band.RR.bottom() - FTxtH), 0, 0xFF0000FF, true);
                SetStroke(Canvas, CCrvLineW, FFontCol);
                for (int32_t i = 0; i < FYNorm.SclCnt(); ++i) {
                    const double y = FYNorm.YNorm(FYNorm.ScaleAt(i));
                    DrawLine(Canvas, QPointF(band.RR.left(), y), QPointF(band.RR.right(), y), 0.25f);
                    TextOutR(Canvas, FYNorm.TextAt(FYNorm.ScaleAt(i)), QPointF(band.RR.left() - FTxtW, y - FTxtH / 2),
                             0, FFontCol, true);
                }
                // A band without a range has nothing to draw against.
                if (!scaled) PaintNoValues(Canvas, band.RR);
            }
            if (!scaled) continue;
            // The automatic scale leaves the 50 Hz line out, so lines can stand above the band: they end
            // at its top, and the highest of them is labelled with its value there.
            QPolygonF path;
            path.reserve(n);
            int32_t over = -1;
            float overV = 0;
            for (int32_t k2 = 0; k2 < n; ++k2) {
                const float v = FMess.Value(size_t(c), size_t(k2));
                if (std::isfinite(v) && v > band.Max && (over < 0 || v > overV)) over = k2, overV = v;
                path << QPointF(FMess.XX(size_t(k2)), FYNorm.YNorm(std::isfinite(v) ? v : 0.0));
            }
            QPen pen(ToQColor(r.FColor), CCrvLineW, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            Canvas.setPen(pen);
            Canvas.setOpacity(0.8);
            Canvas.drawPolyline(path);
            Canvas.setOpacity(1);
            if (over >= 0)
                TextOutL(Canvas, "\u2191 " + FYNorm.TextAt(RoundToDigits(overV, 4)), QPointF(FMess.XX(size_t(over)) + 2, band.RR.top()), 0,
                         r.FColor, false);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TMvPaintBoxCrvTime

TMvPaintBoxCrvTime::TMvPaintBoxCrvTime(QWidget* AOwner) : TMvPaintBoxCrvFFT(AOwner)
{
    SetNovaDisp(sdOsziTime);
    setMouseTracking(false);
}

std::string TMvPaintBoxCrvTime::GetCaption()
{
    const int64_t d = FZoomTS2 - FZoomTS1;
    return MilliSecToDuration(d > 0 ? uint64_t(d) / 1000000 : 0);
}

void TMvPaintBoxCrvTime::SetCrvCnt(int32_t Count)
{
    FMarkTS1 = 0;
    FMarkTS2 = 0;
    TMvPaintBoxCrvFFT::SetCrvCnt(Count);
}

void TMvPaintBoxCrvTime::NewValues(int64_t TS, const TSingleArray& Values) { NewValues(TS, Values.data(), Values.size()); }

void TMvPaintBoxCrvTime::NewValues(int64_t TS, const float* Values, size_t N)
{
    FForceRepaint = true;
    TMvPaintBoxCrvFFT::NewValues(TS, Values, N);
}

void TMvPaintBoxCrvTime::AutoScale(int32_t Idx)
{
    if (FMess.Count() == 0 || Idx < 0 || Idx >= CrvNum()) return;
    float mn = FLT_MAX, mx = -FLT_MAX;
    const float* v = FMess.Channel(size_t(Idx));
    for (size_t i = 0; i < FMess.Count(); ++i)
        if (std::isfinite(v[i])) {
            mn = std::min(mn, v[i]);
            mx = std::max(mx, v[i]);
        }
    if (mn > mx) return;  // no value that is a number
    if (FRoundAftScl) {
        const float d = mx - mn;
        mx = RoundMaxValue(mx, d);
        mn = RoundMinValue(mn, d);
    }
    FYRecLst[size_t(Idx)].FSclMin = mn;
    FYRecLst[size_t(Idx)].FSclMax = mx;
    Changed();
}

void TMvPaintBoxCrvTime::KeepZoomForNewFrame()
{
    const int32_t n = int32_t(FMess.Count());
    if (!FUserZoomed || FZoomIdx1 < 0 || FZoomIdx2 >= n || FZoomIdx1 >= FZoomIdx2) {
        ResetZoom();
        return;
    }
    FZoomTS1 = FMess.TS(size_t(FZoomIdx1));
    FZoomTS2 = FMess.TS(size_t(FZoomIdx2));
    Changed();
}

void TMvPaintBoxCrvTime::ResetZoom()
{
    FUserZoomed = false;
    if (FMess.Count() == 0) {
        FZoomIdx1 = FZoomIdx2 = 0;
        FZoomTS1 = FZoomTS2 = 0;
    } else {
        FZoomIdx1 = 0;
        FZoomTS1 = FMess.TS(0);
        FZoomIdx2 = int32_t(FMess.Count()) - 1;
        FZoomTS2 = FMess.TS(FMess.Count() - 1);
    }
    Changed();
}

void TMvPaintBoxCrvTime::SetTrigger(const tmStamp_t& TS)
{
    FTrigger = TMvTimeProgs::TStoLinear(TS);
    Changed();
}

bool TMvPaintBoxCrvTime::CopyToClip(std::vector<std::string>& SL)
{
    std::string head = "TIME";
    for (const TYRec& r : FYRecLst) head += fmt::format("{}{} [{}]", CTab, r.FSym, r.FUnt);
    SL.push_back(head);
    for (size_t i = 0; i < FMess.Count(); ++i) SL.push_back(FMess.Row(i).ClipString());
    return !SL.empty();
}

bool TMvPaintBoxCrvTime::GetSclRegion(TPropertyRect& PropRect)
{
    for (size_t k = 0; k < FPropLst.size(); ++k)
        if (FPropLst[k].RR.contains(FMouseDown)) {
            FRgnIdx = int32_t(k);
            PropRect = FPropLst[k];
            return true;
        }
    FRgnIdx = -1;
    return false;
}

bool TMvPaintBoxCrvTime::GetSclRegionZero(TPropertyRect& PropRect)
{
    if (FPropLst.empty()) {
        FRgnIdx = -1;
        return false;
    }
    FRgnIdx = 0;
    PropRect = FPropLst[0];
    return true;
}

void TMvPaintBoxCrvTime::SetSclRegion(double VMin, double VMax)
{
    if (FStack == stNot || FRgnIdx < 0 || size_t(FRgnIdx) >= FPropLst.size()) return;
    const auto& set = FPropLst[size_t(FRgnIdx)].CrvSet;
    for (int32_t c = 0; c < CrvNum(); ++c)
        if (set.test(size_t(c))) {
            FYRecLst[size_t(c)].FSclMin = VMin;
            FYRecLst[size_t(c)].FSclMax = VMax;
        }
    Changed();
}

// --- mouse ---

void TMvPaintBoxCrvTime::mousePressEvent(QMouseEvent* Event)
{
    if (!FMouseNotify) return;
    FMouseStart = FMouseDown = Event->position();
    if (Event->button() == Qt::LeftButton) {
        FLeftMouse = true;
        FZoomRect = QRectF(FMouseStart, QSizeF(5, 5));
        FZoomVisible = true;
        update();
    } else if (Event->button() == Qt::RightButton) {
        FRightMouse = true;
        FMouseNotify(this, FMouseStart, QPointF(0, 0), Event->button(), Event->modifiers());
    }
}

void TMvPaintBoxCrvTime::mouseMoveEvent(QMouseEvent* Event)
{
    if (FRightMouse || !FLeftMouse || !FMouseNotify || !(Event->buttons() & Qt::LeftButton)) return;
    FMouseCurrent = Event->position();
    FZoomRect = QRectF(QPointF(std::min(FMouseStart.x(), FMouseCurrent.x()), std::min(FMouseStart.y(), FMouseCurrent.y())),
                       QPointF(std::max(FMouseStart.x(), FMouseCurrent.x()), std::max(FMouseStart.y(), FMouseCurrent.y())));
    setCursor(FZoomRect.width() > 20 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    update();  // the rubber band only; the picture stays cached
}

void TMvPaintBoxCrvTime::mouseReleaseEvent(QMouseEvent* Event) { MyMouseUp(Event->button(), Event->modifiers()); }

void TMvPaintBoxCrvTime::MakeMouseUp(Qt::MouseButton Btn, Qt::KeyboardModifiers Shift, float X, float Y)
{
    // A menu action comes after the release that ended the press: the point the caller kept
    // stands in for the cleared press point.
    if (FMouseStart == QPointF(0, 0)) FMouseStart = QPointF(X, Y);
    MyMouseUp(Btn, Shift);
}

void TMvPaintBoxCrvTime::SetMarker(int32_t Mark, int32_t Idx)
{
    const int32_t n = int32_t(FMess.Count());
    if (n == 0) return;
    Idx = std::clamp(Idx, 0, n - 1);
    const int64_t ts = FMess.TS(size_t(Idx));
    (Mark == 0 ? FMarkIdx1 : FMarkIdx2) = Idx;
    (Mark == 0 ? FMarkTS1 : FMarkTS2) = ts;
    if (!FOnMarkerNotify) return;
    FMarkLst.clear();
    for (const TYRec& r : FYRecLst) FMarkLst.push_back(CrvLabel(r));
    FOnMarkerNotify(this, Mark, ts, FMarkLst, FMess.Row(size_t(Idx)).mv);
}

void TMvPaintBoxCrvTime::MyMouseUp(Qt::MouseButton Btn, Qt::KeyboardModifiers Shift)
{
    const int32_t n = int32_t(FMess.Count());
    const int32_t z1 = std::clamp(FZoomIdx1, 0, std::max(n - 1, 0));
    const int32_t z2 = std::clamp(FZoomIdx2, 0, std::max(n - 1, 0));
    if (Shift & Qt::ShiftModifier) {
        int32_t idx = 0;
        for (int32_t i = z1; i <= z2 && i < n; ++i)
            if (FMess.XX(size_t(i)) > FMouseStart.x()) {
                idx = i;
                break;
            }
        SetMarker(0, idx);
    } else if (Shift & Qt::ControlModifier) {
        int32_t idx = z2;
        for (int32_t i = z2; i >= z1 && n > 0; --i)
            if (FMess.XX(size_t(i)) < FMouseStart.x()) {
                idx = i;
                break;
            }
        SetMarker(1, idx);
    } else if (Btn == Qt::LeftButton && n >= 3 && FZoomRect.width() >= 20 && FMouseStart != QPointF(0, 0)) {
        if (FMouseCurrent.x() - FMouseStart.x() > 20) {
            int32_t first = -1, last = -1;
            for (int32_t i = z1; i <= z2; ++i)
                if (FMess.XX(size_t(i)) > FMouseStart.x()) {
                    first = i;
                    break;
                }
            for (int32_t i = z2; i >= z1; --i)
                if (FMess.XX(size_t(i)) < FMouseCurrent.x()) {
                    last = i;
                    break;
                }
            // A span of fewer than 5 samples (or none at all) keeps the zoom as it is.
            if (first >= 0 && last >= 0 && last - first >= 5) {
                FZoomIdx1 = first;
                FZoomIdx2 = last;
                FZoomTS1 = FMess.TS(size_t(first));
                FZoomTS2 = FMess.TS(size_t(last));
                FUserZoomed = true;
            }
        } else if (FMouseStart.x() - FMouseCurrent.x() > 20) {
            ResetZoom();
        }
    } else if (FMouseNotify && FStack != stNot) {
        FMouseNotify(this, FMouseStart, QPointF(0, 0), Btn, Shift);
    }
    FMouseStart = QPointF(0, 0);
    FZoomVisible = false;
    FZoomRect = QRectF();
    setCursor(Qt::ArrowCursor);
    FRightMouse = FLeftMouse = false;
    Changed();
    repaint();
}

void TMvPaintBoxCrvTime::PaintOverlay(QPainter& Canvas)
{
    if (!FZoomVisible) return;
    Canvas.save();
    Canvas.setOpacity(0.3);
    Canvas.setPen(QPen(Qt::black, 1));
    Canvas.setBrush(QColor(0x1E, 0x90, 0xFF));
    Canvas.drawRect(FZoomRect);
    Canvas.restore();
}

// --- painting ---

void TMvPaintBoxCrvTime::PaintBody(QPainter& Canvas)
{
    const int32_t n = int32_t(FMess.Count());
    FZoomIdx1 = std::clamp(FZoomIdx1, 0, std::max(n - 1, 0));
    FZoomIdx2 = std::clamp(FZoomIdx2, 0, std::max(n - 1, 0));
    FPropLst.clear();
    if (!(FZoomIdx1 < FZoomIdx2)) return;
    // Samples of one instant (a sample rate of 0) have no time axis to draw on.
    if (FZoomTS2 <= FZoomTS1) {
        PaintNoValues(Canvas, FCrvRect);
        return;
    }
    FTmNorm.SetSclMinMax(FZoomTS1, FZoomTS2, float(FCrvRect.left()), float(FCrvRect.width()));
    for (int32_t i = FZoomIdx1; i <= FZoomIdx2; ++i) FMess.SetXX(size_t(i), FTmNorm.TmNorm(FMess.TS(size_t(i))));
    SetStroke(Canvas, 0.3f, FFontCol);
    // a label that would run into the one before it is left out
    double labelsDone = -1e9;
    for (int32_t i = 0; i < FTmNorm.SclCnt(); ++i) {
        const int64_t ts = FTmNorm.ScaleAt(i);
        const double x = FTmNorm.TmNorm(ts);
        DrawLine(Canvas, QPointF(x, FCrvRect.top()), QPointF(x, FCrvRect.bottom()), 0.25f);
        const std::string t = FTmNorm.TextAt(ts);
        const float tw = TextWidth(Canvas, t);
        if (x - tw / 2 >= std::max(FCrvRect.left(), labelsDone + FTxtW / 2) && x + tw / 2 <= FCrvRect.right()) {
            TextOutC(Canvas, t, QPointF(x, FCrvRect.bottom() + 2), 0, FFontCol, false);
            labelsDone = x + tw / 2;
        }
    }
    const double headY = FCrvRect.top() - FTxtH;
    if (!FHeadFrom.empty()) TextOutL(Canvas, FHeadFrom, QPointF(FCrvRect.left(), headY), 0, FFontCol, false);
    if (!FHeadTo.empty()) TextOutR(Canvas, FHeadTo, QPointF(FCrvRect.right(), headY), 0, FFontCol, false);

    const int32_t bands = SubRegionNumber();
    if (bands > 0) {
        const double h = FCrvRect.height() / bands;
        for (int32_t k = 0; k < bands; ++k) {
            TPropertyRect band = NewBand(k, h);
            PaintTimeBand(Canvas, band, k);
        }
    }

    auto line = [&](int64_t ts, TAlphaColor col, const std::string& label) {
        if (ts < FZoomTS1 || ts > FZoomTS2) return;
        const double x = FTmNorm.TmNorm(ts);
        SetStroke(Canvas, CCrvLineW, col);
        DrawLine(Canvas, QPointF(x, FCrvRect.top()), QPointF(x, FCrvRect.bottom()), 1);
        TextOutInvers(Canvas, label, QPointF(x, FCrvRect.bottom() - FTxtH), col);
    };
    line(FTrigger, 0xFFFF0000, FTmNorm.TextAt(FTrigger));
    if (FMarkTS1 != 0) line(FMarkTS1, 0xFF0000FF, "M1");
    if (FMarkTS2 != 0) line(FMarkTS2, 0xFF0000FF, "M2");
}

double TMvPaintBoxCrvTime::HeadRoom(QPainter& Canvas)
{
    FHeadFrom.clear();
    FHeadTo.clear();
    const int32_t n = int32_t(FMess.Count());
    const int32_t i1 = std::clamp(FZoomIdx1, 0, std::max(n - 1, 0)), i2 = std::clamp(FZoomIdx2, 0, std::max(n - 1, 0));
    if (!(i1 < i2) || FZoomTS2 <= FZoomTS1) return 0;
    const int64_t ts1 = FMess.TS(size_t(i1)), ts2 = FMess.TS(size_t(i2));
    // The caption (the duration) is centred over the whole box, in its own larger font.
    SetFontSize(Canvas, FontSize() + 2);
    const float capW = TextWidth(Canvas, ShownCaption());
    SetFontSize(Canvas, FontSize() - 2);
    const double capL = FCapRect.center().x() - capW / 2, capR = FCapRect.center().x() + capW / 2;
    // Where the start's text ends and the end's text begins (both stand FTxtW off the edges).
    const auto fromEnd = [&](const std::string& t) { return FCrvRect.left() + FTxtW + TextWidth(Canvas, t); };
    const auto toStart = [&](const std::string& t) { return FCrvRect.right() - FTxtW - TextWidth(Canvas, t); };
    // Beside the caption while they leave it room (whole seconds for a fraction of zeros), else in
    // a row of their own; a box too narrow for both keeps the start.
    std::vector<std::pair<std::string, std::string>> texts = {
        {TMvTimeProgs::NovaTS_to_StrMicSec(ts1), TMvTimeProgs::NovaTS_to_StrMicSec(ts2)}};
    if (ts1 % CNanoPerSec == 0 && ts2 % CNanoPerSec == 0)
        texts.emplace_back(TMvTimeProgs::NovaTS_to_Str(ts1), TMvTimeProgs::NovaTS_to_Str(ts2));
    for (const auto& [from, to] : texts)
        if (fromEnd(from) + FTxtW <= capL && capR + FTxtW <= toStart(to)) {
            FHeadFrom = from;
            FHeadTo = to;
            return 0;
        }
    for (const auto& [from, to] : texts)
        if (fromEnd(from) + FTxtW <= toStart(to)) {
            FHeadFrom = from;
            FHeadTo = to;
            return FTxtH;
        }
    for (const auto& [from, to] : texts)
        if (fromEnd(from) <= FCrvRect.right()) {
            FHeadFrom = from;
            return FTxtH;
        }
    return 0;
}

void TMvPaintBoxCrvTime::PaintTimeBand(QPainter& Canvas, TPropertyRect& Band, int32_t k)
{
    if (FStack != stNot) BandScale(Band);
    FPropLst.push_back(Band);
    if (Band.CrvSet.none()) return;
    const QRectF rr = Band.RR;
    bool first = true;
    for (int32_t c = 0; c < CrvNum(); ++c) {
        if (!Band.CrvSet.test(size_t(c))) continue;
        const TYRec& r = FYRecLst[size_t(c)];
        const double mn = FStack == stNorm ? Band.Min : r.FSclMin;
        const double mx = FStack == stNorm ? Band.Max : r.FSclMax;
        const TBaseUnit bu = r.FUnt == "%" || r.FUnt == "°" ? ba_ : AutoBaseUnit(mx);
        FYNorm.FBaseRec = TYBaseRec::BaseRect(r.FSym, r.FGrpSym, r.FUnt, bu);
        FYNorm.FColor = r.FColor;
        FYNorm.SetSclMin(mn);
        FYNorm.SetSclMax(mx);
        FYNorm.SetSclMinMax(rr.bottom(), rr.height());
        const bool scaled = mx > mn && std::isfinite(mx - mn);
        if (first) {
            first = false;
            PaintBandHead(Canvas, Band, k, r.FColor);
            SetStroke(Canvas, CCrvLineW, FFontCol);
            std::string minText, maxText;
            if (FStack != stNot) {
                minText = FYNorm.TextAt(Band.Min);
                maxText = FYNorm.TextAt(Band.Max);
                TextOutR(Canvas, minText, QPointF(rr.left() - FTxtW, rr.bottom() - FTxtH), 0, 0xFF0000FF, true);
                TextOutR(Canvas, maxText, QPointF(rr.left() - FTxtW, rr.top()), 0, 0xFF0000FF, true);
                for (int32_t i = 0; i < FYNorm.SclCnt(); ++i) {
                    const double y = FYNorm.YNorm(FYNorm.ScaleAt(i));
                    DrawLine(Canvas, QPointF(rr.left(), y), QPointF(rr.right(), y), 0.25f);
                    TextOutR(Canvas, FYNorm.TextAt(FYNorm.ScaleAt(i)), QPointF(rr.left() - FTxtW, y - FTxtH / 2), 0,
                             FFontCol, true);
                }
                if (!(Band.Max > Band.Min)) PaintNoValues(Canvas, rr);
            } else {
                TextOutR(Canvas, fmt::format("{} {}", 0, Band.Unt), QPointF(rr.left() - FTxtW, rr.bottom() - FTxtH), 0,
                         0xFF0000FF, true);
                TextOutR(Canvas, fmt::format("{} {}", 100, Band.Unt), QPointF(rr.left() - FTxtW, rr.top()), 0,
                         0xFF0000FF, true);
                for (int j = 1; j <= 3; ++j) {
                    const double y = rr.top() + j * rr.height() / 4;
                    DrawLine(Canvas, QPointF(rr.left(), y), QPointF(rr.right(), y), 0.25f);
                    TextOutR(Canvas, fmt::format("{} {}", 100 - 25 * j, "%"), QPointF(rr.left() - FTxtW, y - FTxtH / 2),
                             0, FFontCol, true);
                }
            }
        }
        if (!scaled) continue;
        // The curve: a value that is not a number ends a stretch; points that would land on the
        // last drawn pixel are left out.
        QPen pen(ToQColor(r.FColor), CCrvLineW, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        Canvas.setPen(pen);
        const float* v = FMess.Channel(size_t(c));
        QPolygonF stretch;
        QPointF last;
        auto flush = [&] {
            if (stretch.size() >= 2) Canvas.drawPolyline(stretch);
            else if (stretch.size() == 1) Canvas.drawPoint(stretch[0]);
            stretch.clear();
        };
        for (int32_t i = FZoomIdx1; i <= FZoomIdx2; ++i) {
            if (!std::isfinite(v[i])) {
                flush();
                continue;
            }
            const QPointF p(FMess.XX(size_t(i)), FYNorm.YNorm(v[i]));
            if (!stretch.isEmpty() && std::fabs(p.y() - last.y()) < 2 && std::fabs(p.x() - last.x()) < 1) continue;
            stretch << p;
            last = p;
        }
        flush();
    }
}

} // namespace mv::MvFMPaintBox
