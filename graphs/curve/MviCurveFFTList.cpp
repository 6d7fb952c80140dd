#include "MviCurveFFTList.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvValueFormat.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_curvefft_detail {
constexpr double CPi = 3.14159265358979323846;
double FracPart(double v) { return std::fabs(v - std::trunc(v)); }
// Both ends of the fraction are tested because rounding can land on either side: 10.000001 and
// 9.999999 both count as 10.
bool WholeWithin(double v) { const double f = FracPart(v); return f < 1e-5 || f > 1 - 1e-5; }
TComplex Add(TComplex a, TComplex b) { return {a.Real + b.Real, a.Imag + b.Imag}; }
TComplex Mul(TComplex a, TComplex b) { return {a.Real * b.Real - a.Imag * b.Imag, a.Real * b.Imag + a.Imag * b.Real}; }
TComplex Div3(TComplex a) { return {a.Real / 3, a.Imag / 3}; }
// Magnitude(SpecNormalize(c)) for a transform of 2 x SpecNum samples, the same operations in the
// same order, inline for the thousands of lines of a spectrum.
inline double NormalizedMagnitude(TComplex c, double SpecNum)
{
    // Without a transform size the result is 0, matching the zero value SpecNormalize returns, and
    // the division is avoided.
    if (SpecNum <= 0) return 0;
    const double f = SpecNum * std::sqrt(2.0);
    const double re = c.Real / f, im = c.Imag / f;
    return std::sqrt(re * re + im * im);
}
} // namespace mv_curvefft_detail

TFFTList::TFFTList()
{
    FFFTCls.SetSampleNum(2048);
    FfftSclRec = TFFTSclRec{10, 1, 0, 0, true, true};
    SetDefCursor();
}

TFFTList::~TFFTList() = default;

// Looks for a power-of-two size whose window holds whole periods of FFrqBO, so that the
// fundamental falls on a line. At 10240 samples/s and 50 Hz a period has 204.8 samples, so 2048
// gives exactly 10 periods and 5 Hz per line. At 10000 samples/s no size fits, and doubling ends
// at 8192, the last size not above the rate, with about 1.22 Hz per line.
void TFFTList::CalcDownSample(double Rate, int32_t)
{
    using namespace mv_curvefft_detail;
    FFFTSampleFac = 1;
    FFFTSamplePerPeri = FFrqBO > 0 ? Rate / FFrqBO : 0;
    int32_t n = 2048;
    auto whole = [&](int32_t v) { return FFFTSamplePerPeri > 0 && WholeWithin(v / FFFTSamplePerPeri); };
    while (!(2.0 * n > Rate) && !whole(n) && n < TFFTClass::CMaxSampleNum) n *= 2;
    // Decided before the multiplier is applied, so the flag describes the base size and not the
    // enlarged one.
    const bool downSample = !whole(n);
    // A multiplier that would pass the transform's largest size stops at that size.
    for (int32_t m = 1; m < FfftSclRec.Multiplier && n < TFFTClass::CMaxSampleNum; ++m) n *= 2;
    // The size and the line spacing belong together: line frequencies, cursor and harmonic test
    // are derived from both. A Multiplier of 3 doubles twice, which makes the spacing four times
    // finer.
    FFFTCls.SetSampleNum(n);
    FFFTCls.SetFrqDiff(Rate > 0 ? Rate / n : 0);
    FDoDownSample = downSample;
}

void TFFTList::SetDefCursor()
{
    const double res = Resolution();
    FfftFrqIdx = res > 0 ? RoundHalfEven(FFrqBO / res) : SampleNum() / 1024;
}

// The list owns the entry. The returned pointer survives later additions, since the vector moves
// just the unique_ptr, but it dies with FreeItems or AtFree. Pos becomes the entry's Idx, the
// curve number that the phase tables are compared with, which can differ from its place in FItems.
TFFTListVals* TFFTList::AddCurve(int32_t Pos, const std::string& Sym, const std::string& Unt, TColor Col,
                                 TLineStyle Sty, double SclMax, TGridPhase Phs, TVoltCurr VC)
{
    auto v = std::make_unique<TFFTListVals>();
    v->Idx = Pos;
    v->FfftSym = Sym;
    v->FfftUnt = Unt;
    v->FfftScl = fmt::format("{}: x={}", Sym, FltToStrShrt(SclMax, std::string_view(Unt)));
    v->FfftCol = Col;
    v->FfftStyle = Sty;
    v->FfftSclMax = SclMax;
    v->FfftPhs = Phs;
    v->FfftVC = VC;
    FfftAxiCrv = Pos;
    FItems.push_back(std::move(v));
    return FItems.back().get();
}

// Divides by the line count for the amplitude and by the square root of 2 for the RMS value. With
// 1024 lines, a raw magnitude of 1024 x 325.27 becomes 230.
TComplex TFFTList::SpecNormalize(TComplex c) const
{
    const double s = FFFTCls.GetSpecNum();
    if (s <= 0) return {};
    const double f = s * std::sqrt(2.0);
    return {c.Real / f, c.Imag / f};
}

double TFFTList::Magnitude(TComplex c) { return std::sqrt(c.Real * c.Real + c.Imag * c.Imag); }

double TFFTList::Angle(TComplex c)
{
    using namespace mv_curvefft_detail;
    // Near the imaginary axis the angle snaps to plus or minus 90 degrees. A zero phasor takes
    // this path too and reports -90.
    if (std::fabs(c.Real) < 1e-5) return c.Imag > 0 ? CPi / 2 : -CPi / 2;
    return std::atan2(c.Imag, c.Real);
}

std::string TFFTList::PolarAsStr(const std::string& Prefix, const std::string& Unt, TPolar p)
{
    using namespace mv_curvefft_detail;
    // Callers also pass the difference of two angles, which can go beyond 180 degrees, hence the
    // correction before formatting.
    const float deg = Correct180(float(p.Angle * 180 / CPi));
    return fmt::format("{}{} [{}; {}]", Prefix, "Polar", FltToStrShrt(p.Magni, std::string_view(Unt)),
                       FltToStrShrt(deg, std::string_view("°")));
}

std::string TFFTList::ComplexAsStr(int32_t Crv, TAftPoint Aft, const std::string& Unt) const
{
    const TComplex v = SpecNormalize(GetComplex(Crv, GetOutputIdx()));
    // The sign is printed apart from the number, so the imaginary part goes in as its absolute
    // value.
    return fmt::format("[{} {} j {}]; {} ", FltToStrShrt(v.Real, Aft, std::string_view(Unt)), v.Imag >= 0 ? "+" : "-",
                       FltToStrShrt(std::fabs(v.Imag), Aft, std::string_view(Unt)),
                       PolarAsStr("", Unt, TPolar{Magnitude(v), Angle(v)}));
}

// Works on the phasors CalcVectors saved and the phase sets PaintFFTCurves stored, so both must
// have run for the current cursor. Without all three voltage phases nothing is appended; without
// all three currents the list ends after the unbalance lines.
void TFFTList::AddSymmComponents(std::vector<TColLine>& SL) const
{
    using namespace mv_curvefft_detail;
    const TGridPhaseSet three{phL1, phL2, phL3};
    auto holds = [&](const TGridPhaseSet& s) {
        return s.Contains(phL1) && s.Contains(phL2) && s.Contains(phL3);
    };
    if (!holds(FPHVoltSet)) return;
    (void)three;
    // Fop120 turns a phasor by 120 degrees, its square by 240. For a balanced set 1, a2, a the
    // positive sequence is (1 + a*a2 + a2*a) / 3 = 1, while the zero and negative sums cancel to
    // 0.
    const TComplex a = Fop120, a2 = Mul(Fop120, Fop120);
    auto seq = [&](const TComplex3p& x, int kind) -> TComplex {
        if (kind == 0) return Div3(Add(Add(x[0], x[1]), x[2]));
        if (kind == 1) return Div3(Add(Add(x[0], Mul(a, x[1])), Mul(a2, x[2])));
        return Div3(Add(Add(x[0], Mul(a2, x[1])), Mul(a, x[2])));
    };
    auto polar = [](TComplex c) { return TPolar{Magnitude(c), Angle(c)}; };
    const TComplex u0 = seq(FUCpxNorm, 0), up = seq(FUCpxNorm, 1), un = seq(FUCpxNorm, 2);
    const TComplex i0 = seq(FICpxNorm, 0), ip = seq(FICpxNorm, 1), in = seq(FICpxNorm, 2);
    SL.push_back({"Symmetrische Komponenten:", clBlack, false});
    SL.push_back({fmt::format("{}: {} / {}", "Mitsystem:", PolarAsStr(" U(+)=", "V", polar(up)),
                              PolarAsStr(" I(+)=", "A", polar(ip))),
                  FGlobal.GetColorList(2), true});
    SL.push_back({fmt::format("{}: {} / {}", "Gegensystem:", PolarAsStr(" U(-)=", "V", polar(un)),
                              PolarAsStr(" I(-)=", "A", polar(in))),
                  FGlobal.GetColorList(4), true});
    SL.push_back({fmt::format("{}: {} / {}", "Nullsystem:", PolarAsStr(" U(0)=", "V", polar(u0)),
                              PolarAsStr(" I(0)=", "A", polar(i0))),
                  FGlobal.GetColorList(0), true});
    auto unbal = [](TComplex neg, TComplex pos) {
        const double p = Magnitude(pos);
        // The ratio means nothing without a positive sequence, so NaN is handed to the formatter
        // instead of dividing by almost zero. A negative sequence of 4.6 V against 230 V gives 2
        // %.
        return p < 1e-5 ? std::nan("") : 100 * Magnitude(neg) / p;
    };
    SL.push_back({fmt::format("{} {}", "Spannungs-Unsymmetrie:", FltToStrShrt(unbal(un, up), ap1, ba_, "%")),
                  FGlobal.GetColorList(1), true});
    SL.push_back({fmt::format("{} {}", "Strom-Unsymmetrie:", FltToStrShrt(unbal(in, ip), ap1, ba_, "%")),
                  FGlobal.GetColorList(1), true});
    if (!holds(FPHCurrSet)) return;
    SL.push_back({"Harmonische Leistung:", clBlack, false});
    for (int k = 1; k <= 3; ++k) {
        const TComplex& u = FUCpxNorm[size_t(k - 1)];
        const TComplex& i = FICpxNorm[size_t(k - 1)];
        // The phasors are RMS values, so their product is the apparent power without a factor of
        // one half. With 230 V, 10 A and the current lagging by 60 degrees, P is 1150 W and Q
        // about 1992 var; a lagging current makes Q positive.
        const double phi = Angle(u) - Angle(i);
        const double s = Magnitude(u) * Magnitude(i);
        SL.push_back({fmt::format("P{}={}, Q{}={}, Phi={}", k, FltToStrShrt(s * std::cos(phi), ap1, "W"), k,
                                  FltToStrShrt(s * std::sin(phi), ap1, "Var"),
                                  FltToStrShrt(Correct180(float(phi * 180 / CPi)), ap1, ba_, "°")),
                      CPhaseCol[size_t(k)], true});
    }
    SL.push_back({"Harmonische Impedanz:", clBlack, false});
    for (int k = 1; k <= 3; ++k) {
        const TComplex& u = FUCpxNorm[size_t(k - 1)];
        const TComplex& i = FICpxNorm[size_t(k - 1)];
        // A phase without current has no impedance.
        const double mi = Magnitude(i);
        const double z = mi < 1e-9 ? std::nan("") : Magnitude(u) / mi;
        SL.push_back({PolarAsStr(fmt::format("Z{}=", k), "Ohm", TPolar{z, Angle(u) - Angle(i)}), CPhaseCol[size_t(k)],
                      true});
    }
}

void TFFTList::SetFFTCursPos(int32_t Idx)
{
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined. SetIdxFromFreq can produce such a range.
    FfftFrqIdx = std::clamp(Idx, FfftSclRec.IdxFirst, std::max(FfftSclRec.IdxFirst, FfftSclRec.IdxLast));
}

void TFFTList::SetIdxFromFreq(float F1, float F2)
{
    FfftSclRec.IdxFirst = IndexByFreq(F1);
    FfftSclRec.IdxLast = IndexByFreq(F2);
    // The range has just moved, so the cursor is pulled back inside it.
    SetFFTCursPos(FfftFrqIdx);
}

int32_t TFFTList::IndexByFreq(float F) const
{
    for (int32_t k = 0; k <= SampleNum() / 2; ++k)
        if (LineFreq(k) >= F) return k;
    return 0;
}

// Searches the visible lines alone. If none reaches F, the cursor goes to the left edge.
void TFFTList::SetFFTCursFreq(float F)
{
    for (int32_t k = FfftSclRec.IdxFirst; k <= FfftSclRec.IdxLast; ++k)
        if (LineFreq(k) >= F) {
            FfftFrqIdx = k;
            return;
        }
    FfftFrqIdx = FfftSclRec.IdxFirst;
}

// Crv is the place in FItems and Line counts from IdxFirst, as GetOutputIdx delivers it. The value
// is the raw transform output and still needs SpecNormalize. Indexes outside the lists yield zero,
// so a cursor outside the visible range reads as no signal.
TComplex TFFTList::GetComplex(int32_t Crv, int32_t Line) const
{
    const TFFTListVals* v = Items(Crv);
    if (!v || Line < 0 || Line >= int32_t(v->FfftOutLst.size())) return {};
    return v->FfftOutLst[size_t(Line)].Cmp;
}

void TFFTList::SetFFTSclRec(const TFFTSclRec& R)
{
    FfftSclRec.OnlyHarms = R.OnlyHarms;
    FfftSclRec.ShowMagni = R.ShowMagni;
    FfftSclRec.MaxPerc = std::clamp(R.MaxPerc, 1, 100);
    FfftSclRec.Multiplier = R.Multiplier;
    // Keeps at least 10 line steps visible. With 2048 samples s is 1024, so the first line may
    // reach 512 and the last lies between first + 10 and 1024. The outer max keeps the bounds
    // ordered for very small sizes.
    const int32_t s = SampleNum() / 2;
    FfftSclRec.IdxFirst = std::clamp(R.IdxFirst, 0, s - s / 2);
    FfftSclRec.IdxLast = std::clamp(R.IdxLast, FfftSclRec.IdxFirst + 10, std::max(s, FfftSclRec.IdxFirst + 10));
    // Applying a record moves the cursor back to the fundamental. A changed Multiplier takes
    // effect with the next CalcDownSample, which sets the size.
    SetDefCursor();
}

bool TFFTList::IsHarmonicLine(int32_t k) const
{
    if (FFrqBO <= 0) return false;
    const int64_t f = int64_t(std::llround(LineFreq(k)));
    return f % FFrqBO == 0;
}

void TFFTList::LayoutBand()
{
    const QRect& b = FBinFFTRect;
    const int32_t h = std::max(b.height(), 0);
    // The diagram gets a square as high as the band and the spectrum the rest: 800 x 200 splits
    // into 600 and 200. A band narrower than it is high leaves the spectrum no width.
    FSpeLinRect = QRect(b.left(), b.top(), std::max(b.width() - h, 0), h);
    FVecDiaRect = QRect(FSpeLinRect.right() + 1, b.top(), h, h);
}

void TFFTList::CalcFFTCurves(int32_t FI)
{
    FfftAxiFI = FI;
    const double res = Resolution();
    // The stored range may exceed the current transform after a size change, so the end is capped
    // at the last line.
    const int32_t first = FfftSclRec.IdxFirst, last = std::min(FfftSclRec.IdxLast, SampleNum() / 2);
    FfftXNrm.SetSclMinMax(first * res, last * res, FSpeLinRect.left(), FSpeLinRect.width());
    const size_t lines = size_t(std::max(last - first + 1, 0));
    // The lines' places along the band are the same for every curve.
    std::vector<int32_t> xs(lines);
    for (int32_t k = first; k <= last; ++k) xs[size_t(k - first)] = FfftXNrm.YNorm(LineFreq(k));
    const double specNum = FFFTCls.GetSpecNum();
    for (auto& e : FItems) {
        e->FfftOutLst.clear();
        // The start row and the curve number are set before DoFFT, so they identify the transform
        // being run. All entries share FFFTCls, so the lines must be copied out before the next
        // entry overwrites them.
        FfftAxiCrv = e->Idx;
        FFFTCls.DoFFT();
        // The band's top is MaxPerc % of the curve's scale maximum, as its percentage labels say.
        FfftYNrm.SetSclMinMax(0, e->FfftSclMax * std::clamp(FfftSclRec.MaxPerc, 1, 100) / 100.0, FSpeLinRect.bottom(),
                              FSpeLinRect.height());
        double sum = 0;
        e->FfftOutLst.resize(lines);
        TFFTValRec* out = e->FfftOutLst.data();
        for (int32_t k = first; k <= last; ++k) {
            const TComplex c = FFFTCls.GetTransformedData(k);
            const double m = mv_curvefft_detail::NormalizedMagnitude(c, specNum);
            sum += m * m;
            *out++ = {c, QPoint(xs[size_t(k - first)], FfftYNrm.YNorm(m))};
        }
        // Root of the summed squares over the visible lines: RMS lines of 3 and 4 give 5. Each
        // entry replaces the value, leaving that of the last one.
        FfftRMSSum = std::sqrt(sum);
    }
}

void TFFTList::CalcVectors()
{
    // Cleared first so that a phase no longer assigned to a curve does not keep its old phasor.
    FUCpxNorm = {};
    FICpxNorm = {};
    FUntMaxLst.clear();
    const int32_t fi = GetOutputIdx();
    for (auto& e : FItems) {
        // First pass: finds the largest phasor per unit, so that volts and amperes each get their
        // own scale. Beside 230 V and 115 V, a lone 10 A vector is drawn as long as the 230 V one.
        const double m = Magnitude(SpecNormalize(GetComplex(int32_t(&e - FItems.data()), fi)));
        auto it = std::find_if(FUntMaxLst.begin(), FUntMaxLst.end(), [&](auto& p) { return p.first == e->FfftUnt; });
        if (it == FUntMaxLst.end())
            FUntMaxLst.emplace_back(e->FfftUnt, m);
        else
            it->second = std::max(it->second, m);
    }
    FSclInfo.clear();
    for (auto& [unt, m] : FUntMaxLst) {
        if (!FSclInfo.empty()) FSclInfo += "/";
        FSclInfo += FltToStrShrt(m, std::string_view(unt));
    }
    const int32_t h2 = FVecDiaRect.height() / 2;
    const QPoint cp = FVecDiaRect.center();
    for (size_t n = 0; n < FItems.size(); ++n) {
        TFFTListVals& e = *FItems[n];
        const TComplex v = SpecNormalize(GetComplex(int32_t(n), fi));
        double mx = 0;
        for (auto& [unt, m] : FUntMaxLst)
            if (unt == e.FfftUnt) mx = m;
        FVectXNrm.SetSclMinMax(0, mx, 0, h2);
        const int32_t dx = FVectXNrm.YNorm(std::fabs(v.Real)), dy = FVectXNrm.YNorm(std::fabs(v.Imag));
        // Lengths are scaled from absolute values and the sign is put back here. Screen Y grows
        // downwards, so a positive imaginary part is subtracted.
        e.FfftVect = QPoint(cp.x() + (v.Real >= 0 ? dx : -dx), cp.y() + (v.Imag > 0 ? -dy : dy));
        for (int ph = 0; ph < 3; ++ph) {
            // The voltage table is indexed by the phase value itself, the current table from 0.
            // Both hold curve numbers, hence the comparison with Idx and not with n.
            if (FPHVoltSet.Contains(TGridPhase(phL1 + ph)) && FPHVoltPtr[size_t(phL1 + ph)] == e.Idx)
                FUCpxNorm[size_t(ph)] = v;
            if (FPHCurrSet.Contains(TGridPhase(phL1 + ph)) && FPHCurrPtr[size_t(ph)] == e.Idx)
                FICpxNorm[size_t(ph)] = v;
        }
    }
}

void TFFTList::PaintFFTCurves(TMvCanvas& Can, int32_t FI, TColor ColPen, TColor ColBG, TColor,
                              const TGridPhaseSet& PSU, const TGridPhaseSet& PSI, const TGridPhsInt& UPtr,
                              const T3PhaseInt& IPtr)
{
    LayoutBand();
    // Kept for CalcVectors and AddSymmComponents, which run later without these arguments.
    FPHVoltSet = PSU, FPHCurrSet = PSI, FPHVoltPtr = UPtr, FPHCurrPtr = IPtr;
    Can.Brush = TMvBrush{ColBG, bsSolid};
    Can.FillRect(FSpeLinRect);
    if (FItems.empty()) return;
    FfftFirstMax = FItems.front()->FfftSclMax;
    try {
        // Needs the layout from above, because the points are computed inside FSpeLinRect. If a
        // transform throws, the message is kept and just the cleared background remains.
        CalcFFTCurves(FI);
    } catch (const std::exception& e) {
        FLastErr = e.what();
        return;
    }
    Can.Pen = CrvPen(ColPen, 1, psSolid);
    Can.Brush.Style = bsClear;
    Can.FrameRect(FSpeLinRect);
    const int32_t th = Can.TextHeight(QStringLiteral("#"));
    Can.Pen.Style = psDot;
    for (int32_t i = 0; i < FfftXNrm.SclCnt(); ++i) {
        const double f = FfftXNrm.ScaleAt(i);
        const int32_t x = FfftXNrm.YNorm(f);
        Can.Line(x, FSpeLinRect.top() + th, x, FSpeLinRect.bottom());
        // Two decimals so that steps such as 1.6 kHz and 2.4 kHz keep apart once prefixed.
        const QString t = QString::fromStdString(FltToStrShrt(f, ap2, "Hz"));
        Can.TextOut(x - Can.TextWidth(t) / 2, FSpeLinRect.top() + 1, t);
    }
    const int32_t count = std::max(FfftSclRec.IdxLast - FfftSclRec.IdxFirst + 1, 1);
    // Half the pixel width of one line: 600 pixels for 100 lines give 3. Two points at x - d and x
    // + d then draw each line as a flat step; with crowded lines d is 0 and the outline runs from
    // point to point.
    const int32_t d = std::max(FSpeLinRect.width() / count / 2, 0);
    for (size_t j = 0; j < FItems.size(); ++j) {
        const TFFTListVals& e = *FItems[j];
        const TLnStylRec ls = CLineStyle[e.FfftStyle];
        Can.Pen = CrvPen(e.FfftCol, ls.Wid, TPenStyle(ls.Sty));
        if (FfftSclRec.OnlyHarms) {
            for (size_t k = 0; k < e.FfftOutLst.size(); ++k) {
                if (!IsHarmonicLine(FfftSclRec.IdxFirst + int32_t(k))) continue;
                const QPoint p = e.FfftOutLst[k].Pnt;
                // Each curve's bars shift right by its position, so bars of the same frequency
                // stay visible side by side.
                Can.Line(p.x() + int32_t(j), FSpeLinRect.bottom() - 1, p.x() + int32_t(j), p.y());
            }
        } else {
            std::vector<QPoint> pts;
            pts.reserve(e.FfftOutLst.size() * 2 + 1);
            pts.emplace_back(FSpeLinRect.left(), FSpeLinRect.bottom());
            for (const auto& r : e.FfftOutLst) {
                pts.emplace_back(r.Pnt.x() - d, r.Pnt.y());
                pts.emplace_back(r.Pnt.x() + d, r.Pnt.y());
            }
            Can.Polyline(pts);
        }
    }
    // Drawn last so the tag lies above the curves. Its place comes from FfftXNrm, which
    // CalcFFTCurves has scaled.
    DrawFrqTag(Can);
    ++FDrawFFT;
}

void TFFTList::DrawFrqTag(TMvCanvas& Can)
{
    const double f = FreqOfCursPos();
    const QString t = QString::fromStdString(FltToStrShrt(f, ap1, "Hz"));
    Can.Font.Color = clWhite;
    const QSize ext = Can.TextExtent(t);
    const int32_t x = FfftXNrm.YNorm(f);
    FTagRect = QRect(QPoint(x - ext.width() / 2 - 2, FSpeLinRect.top() + 1),
                     QPoint(x + ext.width() / 2 + 2, FSpeLinRect.top() + 1 + ext.height()));
    Can.Brush = TMvBrush{FTagCol, bsSolid};
    Can.FillRect(FTagRect);
    Can.TextOut(FTagRect.left() + 2, FTagRect.top(), t);
}

void TFFTList::PaintVectorDiagram(TMvCanvas& Can, TColor ColPen, TColor ColBG, TColor)
{
    LayoutBand();
    // Runs before the size check, so the phasors for the text lines are updated even when there is
    // no room to draw.
    CalcVectors();
    const QRect& r = FVecDiaRect;
    if (r.width() <= 2) return;
    Can.Brush = TMvBrush{ColBG, bsSolid};
    Can.FillRect(r);
    Can.Pen = CrvPen(ColPen, 1, psSolid);
    Can.Line(r.left(), r.top(), r.left(), r.bottom());
    const QPoint cp = r.center();
    const int32_t h = r.height();
    Can.Pen.Style = psDot;
    Can.Line(r.left(), cp.y(), r.right(), cp.y());
    Can.Line(cp.x(), r.top(), cp.x(), r.bottom());
    Can.Pen.Style = psSolid;
    Can.Brush.Style = bsClear;
    Can.Ellipse(r);
    for (int j = 1; j <= 4; ++j) {
        // The outer circle has radius h / 2 and stands for 100 %, so steps of h / 10 are 20 %
        // each: with h = 200 the rings are at 20, 40, 60 and 80 pixels.
        const int32_t rad = RoundHalfEven(h / 10.0 * j);
        Can.Ellipse(QRect(cp.x() - rad, cp.y() - rad, 2 * rad, 2 * rad));
        Can.Font.Color = ColPen;
        Can.TextOut(cp.x() + 2, cp.y() + rad - Can.TextHeight(QStringLiteral("#")),
                    QString::fromStdString(FltToStrShrt(j * 20, ap0, ba_, "%")));
    }
    for (const auto& e : FItems) {
        const TLnStylRec ls = CLineStyle[e->FfftStyle];
        Can.Pen = CrvPen(e->FfftCol, ls.Wid, TPenStyle(ls.Sty));
        Can.Line(cp.x(), cp.y(), e->FfftVect.x(), e->FfftVect.y());
    }
    const TMvFont keep = Can.Font;
    Can.Font.Size += 1;
    Can.Font.Style.Include(fsBold);
    Can.Font.Color = clWhite;
    // Measured after the font has grown, so the box fits the bold text.
    const int32_t w = Can.TextWidth(QStringLiteral("#")), th = Can.TextHeight(QStringLiteral("#"));
    const QRect box(QPoint(r.left() + 1, r.top() + 1), QPoint(r.left() + 6 * w, r.top() + int32_t(1.2 * th)));
    Can.Brush = TMvBrush{FTagCol, bsSolid};
    Can.FillRect(box);
    const QString frq = QString::fromStdString(FltToStrShrt(FreqOfCursPos(), ap1, "Hz"));
    const QSize fe = Can.TextExtent(frq);
    Can.TextOut(box.left() + (box.width() - fe.width()) / 2, box.top() + (box.height() - fe.height()) / 2, frq);
    Can.Brush.Style = bsClear;
    Can.Font.Color = FGlobal.StyleFontCol;
    Can.TextOut(box.right() + 1 + w, box.top(),
                QString::fromStdString(fmt::format("Skalierung in [%] vom Maximalwert [Time={} FI={}/{}]", FfftFrqIdx,
                                                   FfftAxiFI, FDrawVD)));
    Can.Font = keep;
    ++FDrawVD;
}

} // namespace mv
