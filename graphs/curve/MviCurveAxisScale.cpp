// Stacking and layout, automatic scaling and limit lines, zoom and cursors of a time axis.
#include "MviCurveAxis.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>

namespace mv {

namespace mv_curveaxisscale_detail {
// Lengths are compared first, so the three-iterator std::equal cannot run past the end of b. The
// casts matter because std::tolower is undefined for negative char values.
bool SameTextCI(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
// The larger magnitude of the two ends picks the prefix for the whole range: -400 to 12000 gives m
// = 12000 and so baKilo. A range of plain zeros ends up in baMilli, and a percent unit keeps ba_
// whatever its size.
TBaseUnit OptimizeBaseFac(float Min, float Max, const std::string& Unt)
{
    if (SameTextCI(Unt, "%")) return ba_;
    const double m = std::max(std::fabs(Min), std::fabs(Max));
    if (m < 1) return baMilli;
    if (m < 1000) return ba_;
    if (m < 1e6) return baKilo;
    if (m < 1e9) return baMega;
    return baGiga;
}
// Samples beyond this magnitude are left out of automatic scaling, and the span used for rounding
// a group range is clamped to it.
constexpr float CValLimit = 1e12f;
} // namespace mv_curveaxisscale_detail

// --- stacks ---

TStackCount* TStackCountList::AddKey(const TScaleRec& Scl, int32_t Num)
{
    TStackCount s{Scl.Unt, Scl, {}};
    // Num goes in unchecked, so the caller must pass a valid curve index; BuildStacks passes 0 to
    // 255 only.
    s.ss.Set(size_t(Num), true);
    FItems.push_back(std::move(s));
    return &FItems.back();
}

// Besides searching, this joins curve Idx to the first matching stack, so a call changes the list.
// An Idx outside 0 to 255 only asks whether a match exists.
bool TStackCountList::FindKey(const TScaleRec& Scl, int32_t Idx)
{
    using namespace mv_curveaxisscale_detail;
    // Linear and FFT curves may share a stack; any other scale type has to match exactly.
    auto linOrFFT = [](TYAxiScl s) { return s == scLin || s == scFFT; };
    for (auto& s : FItems) {
        const bool kind = s.Scl.YScl == Scl.YScl || (linOrFFT(s.Scl.YScl) && linOrFFT(Scl.YScl));
        // The tolerance is absolute. From 16 upward neighbouring floats lie further apart than
        // 0.000001, so for such limits the test amounts to equality.
        if (kind && SameTextCI(s.Unt, Scl.Unt) && s.Scl.ValGrp == Scl.ValGrp &&
            s.Scl.MinMax.BasUnt == Scl.MinMax.BasUnt &&
            std::fabs(double(s.Scl.MinMax.MinVV) - Scl.MinMax.MinVV) <= 0.000001 &&
            std::fabs(double(s.Scl.MinMax.MaxVV) - Scl.MinMax.MaxVV) <= 0.000001) {
            if (Idx >= 0 && Idx < 256) s.ss.Set(size_t(Idx), true);
            return true;
        }
    }
    return false;
}

bool TStackCountList::ContainCrv(int32_t Num, int32_t& Idx) const
{
    // Idx doubles as loop counter and result: the position of the stack on success, Count() when
    // no stack holds the curve.
    for (Idx = 0; Idx < Count(); ++Idx)
        if (Num >= 0 && FItems[size_t(Idx)].ss.Test(size_t(Num))) return true;
    return false;
}

void TStackCountList::ResetSS()
{
    // The stacks themselves stay in the list; just their curve membership is emptied.
    for (auto& s : FItems) s.ss.Clear();
}

// Groups the visible curves by compatible scale and returns the number of stacks. The position in
// the list later decides the vertical place, so curve order determines stack order.
int TXAxis::BuildStacks()
{
    FStackLst.FreeItems();
    int bin = -1;
    for (int c = 0; c < GetCurveCnt(); ++c) {
        const TScaleRec& s = Curve(c)->FNorm.Scale;
        if (!s.Show) continue;
        // The short circuit is intended to matter: with FStackForce set, FindKey is not called, so
        // no curve joins an existing stack and each gets its own.
        if (FStackForce || FStackLst.Count() == 0 || !FStackLst.FindKey(s, c)) {
            // A valbin curve is held back and added after the loop, which gives it the highest
            // stack index. SetCurveRec relies on this when it reserves the bottom of the area for
            // the binary curve. With several such curves the last one is kept.
            if (s.ValGrp == valbin)
                bin = c;
            else if (c < 256)
                FStackLst.AddKey(s, c);
        }
    }
    if (bin >= 0 && bin < 256) FStackLst.AddKey(Curve(bin)->FNorm.Scale, bin);
    return FStackLst.Count();
}

// Splits RR from the outside in: first the strip at the top for FFT or binary data, then the
// binary curve at the bottom, then equal shares for the remaining stacks. FCrvRec must have its
// final top before the stack height is worked out.
void TXAxis::SetCurveRec(const QRect& RR, int32_t TextHeight)
{
    // At least 1, so that row counts multiplied by the text height never give a strip without
    // height.
    FTextHeight = std::max(TextHeight, 1);
    FCrvRec = RR;
    FFFTLst.FreeItems();
    int binCrv = -1;
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TCrvItm* it = Curve(c);
        if (!it->FNorm.Scale.Show) continue;
        if (it->FPaintCrv->IsBinary()) binCrv = c;
        if (it->FNorm.Scale.YScl == scFFT)
            FFFTLst.AddCurve(c, it->FNorm.SymSyno, it->FNorm.Scale.Unt, it->FNorm.GetColor(), it->FNorm.LinSty,
                             it->FNorm.Scale.MinMax.MaxVV, it->FNorm.Phase, it->FNorm.Scale.GetVoltCurr());
    }
    const int32_t H = RR.height();
    // -1 means that no strip is wanted, and FCrvRec then keeps the full height of RR.
    int32_t h = -1;
    if (FFFTLst.Count() > 0) {
        h = int32_t(std::trunc(0.4 * H));
    } else if (FAddShow == addOff) {
        // The empty rectangle has height 0, so the cursor code can subtract the strip height
        // without a special case.
        FFFTLst.FBinFFTRect = QRect();
    } else {
        const int n = (FAddShow == addFlg || !FBinRecLst.empty()) ? GetBinVisiCount() : 0;
        // One text row per visible entry, at least one row and normally no more than a third of
        // the height. With H = 300 and rows of 15, four entries take 60, while ten would take 150
        // and are cut to 100.
        h = std::min(std::max(n * FTextHeight, FTextHeight), H / 3);
    }
    if (h >= 0) {
        // QRect includes its bottom row, hence the -1. With top 0 and h = 200 the strip covers
        // rows 0 to 199, row 200 stays free and the curves begin at 201.
        FFFTLst.FBinFFTRect = QRect(QPoint(RR.left(), RR.top()), QPoint(RR.right(), RR.top() + h - 1));
        FCrvRec.setTop(RR.top() + h + 1);
    }
    const int32_t HH = FCrvRec.height();
    // At least 1, because S is the divisor below and no curve may be visible.
    const int S = std::max(BuildStacks(), 1);
    double D;
    if (binCrv < 0) {
        D = double(HH) / S;
    } else {
        const int n = int(std::popcount(FMsgSetupLst.GetSelItems()));
        const int32_t binHei = std::min(std::max(n * FTextHeight, FTextHeight), HH / 3);
        QRect b = FCrvRec;
        // The bottom row is inclusive, so the + 1 makes the rectangle exactly binHei rows high.
        b.setTop(FCrvRec.bottom() + 1 - binHei);
        Curve(binCrv)->SetCrvRec(b);
        // The binary stack is counted in S but already has its place, so the others share the
        // rest: HH = 300, binHei = 60 and S = 3 leave 120 for each of two stacks.
        D = S > 1 ? double(HH - binHei) / (S - 1) : HH - binHei;
    }
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TCrvItm* it = Curve(c);
        if (!it->FNorm.Scale.Show) continue;
        int32_t k = 0;
        if (FStack == stNot) {
            // Without stacking this applies to the binary curve too and replaces the bottom
            // rectangle set above.
            it->SetCrvRec(FCrvRec);
        } else if (FStackLst.ContainCrv(c, k)) {
            if (c == binCrv) continue;
            QRect r = FCrvRec;
            // Edges are rounded from the running product, not from a rounded height, so stacks
            // meet without gap or overlap. With HH = 100 and S = 3 they cover rows 0 to 32, 33 to
            // 66 and 67 to 99.
            r.setTop(FCrvRec.top() + RoundHalfEven(D * k));
            r.setBottom(FCrvRec.top() + RoundHalfEven(D * (k + 1)) - 1);
            it->SetCrvRec(r);
        }
    }
}

// --- scaling ---

bool TXAxis::AutoScaleOne(int Crv, bool NoRound, bool Force)
{
    using namespace mv_curveaxisscale_detail;
    TCrvItm* it = Curve(Crv);
    if (!it || !(Force || it->FNorm.Scale.AutoScl) || it->FNorm.Scale.YScl == scBin) return false;
    bool zoom = false;
    int fi = 0, li = -1;
    GetZoomAndIdx(zoom, fi, li);
    // The range starts inverted, so mn > mx after the loop shows that no sample was accepted.
    float mn = CMaxSingle, mx = -CMaxSingle;
    const TRowColumn<float>* col = Column(Crv);
    if (col)
        for (int i = std::max(fi, 0); i <= li && i < Count(); ++i) {
            const float v = (*col)[size_t(i)];
            // Written as a negated range test so that NaN, which fails every comparison, is
            // skipped as well.
            if (!(v >= -CValLimit && v <= CValLimit)) continue;
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
    // Without a usable value the range stays as it is.
    if (mn > mx) return false;
    // A flat curve needs some height to be drawn. mn is set first, from the old mx: a constant 5
    // becomes 4.9 to 5.1.
    if (mx - mn <= 0.00001f) mn = mx - 0.1f, mx = mx + 0.1f;
    if (!NoRound) {
        // Taken before rounding, so both ends are rounded by the same span.
        const float dif = mx - mn;
        mn = RoundMinValue(mn, dif);
        mx = RoundMaxValue(mx, dif);
    }
    TBaseUnit bu;
    static const TMvValGrpSet noPrefix{valthdu, valpst, valplt, valuu, valhrmuo, valhrmue, valthdi, valfac, valhrmio,
                                       valhrmie};
    if (noPrefix.Contains(it->FNorm.Scale.ValGrp))
        bu = ba_;
    else
        bu = AutoBaseUnit(std::fabs(mn) > std::fabs(mx) ? std::fabs(mn) : std::fabs(mx));
    it->FNorm.Scale.MinMax = {mn, mx, bu};
    // Clearing the flag makes this a one-time step: later calls leave the range alone unless Force
    // is set.
    it->FNorm.Scale.AutoScl = false;
    it->FSave = it->FNorm.Scale.MinMax;
    RaiseScale(Crv);
    return true;
}

// Scales each curve on its own first, then gives visible curves of the same value group one common
// range. Hidden curves take part in the first step only.
bool TXAxis::CheckAutoScale(bool NoRound, bool Force)
{
    using namespace mv_curveaxisscale_detail;
    if (FFixScaling) return false;
    // Unforced, this runs just while FScaled is 0 and once FAutoSclPos lies within the recorded
    // samples, from index 1 on.
    if (!Force && !(FScaled == 0 && FAutoSclPos >= 1 && FAutoSclPos <= Count() - 1)) return false;
    struct TGrpRange {
        float Min = CMaxSingle, Max = -CMaxSingle;
        std::string Unt;
        bool Seen = false, Disagree = false;
    };
    std::array<TGrpRange, EnumCount<TMvValGrp>> grp{};
    bool any = false;
    for (int c = 0; c < GetCurveCnt(); ++c) {
        // The call stands left of || so that every curve is processed even after any has become
        // true. For stNorm rounding is put off, since the merged group range is rounded below.
        any = AutoScaleOne(c, NoRound || FStack == stNorm, Force) || any;
        const TScaleRec& s = Curve(c)->FNorm.Scale;
        if (!s.Show) continue;
        TGrpRange& g = grp[s.ValGrp];
        // Curves of one group with different units have no common range; such a group keeps its
        // individual scales.
        if (g.Seen && !SameTextCI(g.Unt, s.Unt)) g.Disagree = true;
        g.Unt = s.Unt;
        g.Seen = true;
        const float mn = s.MinMax.MinVV, mx = s.MinMax.MaxVV;
        if (FRecTyp == reRECA) {
            // Makes the range symmetric about zero: -3 to 5 becomes -5 to 5.
            g.Min = std::min({g.Min, mn, -mx});
            g.Max = std::max({g.Max, mx, -mn});
        } else {
            g.Min = std::min(g.Min, mn);
            g.Max = std::max(g.Max, mx);
        }
    }
    if (any && FStack != stForce) {
        if (!NoRound && FStack == stNorm)
            for (auto& g : grp) {
                if (!g.Seen || g.Disagree) continue;
                const float dif = std::clamp(g.Max - g.Min, -CValLimit, CValLimit);
                g.Min = RoundMinValue(g.Min, dif);
                g.Max = RoundMaxValue(g.Max, dif);
            }
        for (int c = 0; c < GetCurveCnt(); ++c) {
            TScaleRec& s = Curve(c)->FNorm.Scale;
            const TGrpRange& g = grp[s.ValGrp];
            if (!s.Show || g.Disagree || !g.Seen) continue;
            s.MinMax = {g.Min, g.Max, OptimizeBaseFac(g.Min, g.Max, s.Unt)};
            Curve(c)->FSave = s.MinMax;
            RaiseScale(c);
        }
    }
    // Counts every pass that gets this far, even one that scaled nothing, and thereby blocks
    // further unforced passes.
    ++FScaled;
    return any;
}

void TXAxis::SetLimLine(bool Val)
{
    FLimLine = Val;
    // Limits only ever widen a range so that the limit lines fit in; switching them off does not
    // narrow it again.
    if (!Val || (FRecTyp != reNone && FRecTyp != reRECB)) return;
    const TBasicSetup& b = FDS.Basic;
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TScaleRec& s = Curve(c)->FNorm.Scale;
        if (!s.Show) continue;
        // Fixed before any change, so the upper end is rounded by the original span even if the
        // lower end has just moved.
        const float range = s.MinMax.MaxVV - s.MinMax.MinVV;
        auto lower = [&](double L, float dif) {
            if (s.MinMax.MinVV > L) s.MinMax.MinVV = RoundMinValue(float(L), dif);
        };
        auto upper = [&](double L, float dif) {
            if (L > s.MinMax.MaxVV) s.MinMax.MaxVV = RoundMaxValue(float(L), dif);
        };
        switch (s.ValGrp) {
        case valfrq:
        case valfext: lower(b.FTFCL, range), upper(b.FTFCU, range); break;
        case valule:
        case valuext_le: lower(FLowLE, range), upper(FUppLE, range); break;
        case valull:
        case valuext_ll: lower(FLowLL, range), upper(FUppLL, range); break;
        case valthdu: upper(b.tthd, 1); break;
        case valpst:
        case valplt: upper(b.tplt, 1); break;
        case valuu: upper(b.tuu, 1); break;
        case valhrmuo:
        case valhrmue:
            if (s.HrmNum <= 50) upper(FDS.GetHrmNum(vcVolt, s.HrmNum), 1);
            break;
        case valfbandu:
            if (s.HrmNum >= 1 && s.HrmNum < FDS.TFB.size()) upper(FDS.TFB[s.HrmNum], 1);
            break;
        default: break;
        }
    }
}

void TXAxis::ScaleFromCursor(int Crv, int32_t Y1, int32_t Y2)
{
    TCrvItm* it = Curve(Crv);
    if (!it || !it->FNorm.Scale.Show) return;
    // The pixel rows are made relative to the curve area before conversion. The min and max below
    // allow the two cursors to be given in either order.
    const double v1 = it->FYNorm->InversVal(Y1 - FCrvRec.top()), v2 = it->FYNorm->InversVal(Y2 - FCrvRec.top());
    it->FNorm.Scale.MinMax.MinVV = float(std::min(v1, v2));
    it->FNorm.Scale.MinMax.MaxVV = float(std::max(v1, v2));
    RaiseScale(Crv);
}

bool TXAxis::SetFFTBasics(bool Val)
{
    if (FOnSetCursor) FOnSetCursor(this, FLstIdx, CSaveCursor);
    FFFTLst.CalcDownSample(FSampleRate, Count());
    FFFTLst.FfftSclRec.ResetIndex(FFFTLst.SampleNum());
    FFFTLst.SetDefCursor();
    // The curves keep their scale type in this case; only the cursor and the sample index have
    // been reset.
    if (FFFTLst.FDoDownSample) return false;
    for (int c = 0; c < GetCurveCnt(); ++c) {
        TScaleRec& s = Curve(c)->FNorm.Scale;
        if (!s.YSclSet.Contains(scFFT)) continue;
        s.YScl = Val ? scFFT : scLin;
        RaiseScale(c);
    }
    return true;
}

// --- zoom and cursors ---

void TXAxis::GetZoomAndIdx(bool& Zoom, int& FI, int& LI) const
{
    // Both indexes are inclusive. With no samples and no zoom LI is -1, so a loop from FI to LI
    // does not run.
    Zoom = FZoomDT.ChkValid();
    if (Zoom) {
        FI = IndexByTime(FZoomDT.TS1);
        LI = IndexByTime(FZoomDT.TS2);
    } else {
        FI = 0;
        LI = Count() - 1;
    }
}

void TXAxis::SetZoomTimeRgn(int64_t TS1, int64_t TS2)
{
    const int fi = IndexByTime(TS1), li = IndexByTime(TS2);
    // A zoom must span at least two different samples; otherwise it is dropped, the cursor returns
    // to the start and a beep sounds.
    if (fi < li) {
        FZoomDT = {TS1, TS2};
        FCursorIdx = std::clamp(FCursorIdx, fi, li);
    } else {
        FZoomDT = {};
        FCursorIdx = 0;
        MyBeepCond(20, 10, true);
    }
    if (FClickTS >= TS1 && FClickTS <= TS2) {
        // The time scale has to be set before TmNorm converts the click time, or the pixel would
        // belong to the old section.
        FTmNorm.SetSclMinMax(TS1, TS2, FCrvRec.left(), FCrvRec.width());
        FClickCrvPnt = FTmNorm.TmNorm(FClickTS);
        // With an FFT plot the cursor line stays within the curves; otherwise it is extended
        // upward through the strip.
        const int32_t t = FFFTLst.Count() > 0 ? FCrvRec.top() : FCrvRec.top() - FFFTLst.FBinFFTRect.height();
        if (FOnSetCursor)
            FOnSetCursor(this, FLstIdx,
                         TSaveCursor::Make(FClickCrvPnt, t, FClickCrvPnt, FCrvRec.bottom(), -1, 0, 0, 0));
    } else {
        FClickCrvPnt = -1;
    }
    if (FMainCrv) FMainCrv->AutoScaleAllCurves(false);
}

void TXAxis::AdjustTime(int64_t TS)
{
    if (FMarker.empty() || FMarker[0] < 0 || FMarker[0] >= Count()) return;
    // Computed before the loop, which also shifts the marker's own entry. A marker at 1000 and TS
    // = 1500 move every time by 500, so the spacing is kept.
    const int64_t d = TS - FTS[size_t(FMarker[0])];
    for (int i = 0; i < Count(); ++i) FTS[size_t(i)] += d;
}

void TXAxis::DrawClickCursor()
{
    if (FClickCrvPnt < 0) return;
    // A new click position discards the FFT cursor. DrawFFTCursor leaves RR untouched, so to show
    // both it has to come after this method.
    FClickFFTPnt = -1;
    FSaveCorsor.FFT.setLeft(-1);
    const bool fft = FFFTLst.Count() > 0;
    const int32_t t = fft ? FCrvRec.top() : FCrvRec.top() - FFFTLst.FBinFFTRect.height();
    FSaveCorsor.RR = TSaveCursor::Make(FClickCrvPnt, t, fft ? FClick2ndPnt : -1, FCrvRec.bottom()).RR;
    if (FOnSetCursor) FOnSetCursor(this, FLstIdx, FSaveCorsor);
}

void TXAxis::DrawFFTCursor()
{
    if (FClickFFTPnt < 0) return;
    const QRect& b = FFFTLst.FBinFFTRect;
    FSaveCorsor.FFT = QRect(QPoint(FClickFFTPnt, b.top() + 16), QPoint(-1, b.bottom()));
    if (FOnSetCursor) FOnSetCursor(this, FLstIdx, FSaveCorsor);
}

void TXAxis::DrawAutoCursor(TMvCanvas* Can) const
{
    // A coordinate of 0 or less means that there is no automatic cursor to draw.
    if (!Can || FAutoCrvPnt.x() <= 0 || FAutoCrvPnt.y() <= 0) return;
    Can->Pen = CrvPen(FGlobal.GetColorCursor(), 1, psSolid);
    Can->Line(FAutoCrvPnt.x(), FCrvRec.top(), FAutoCrvPnt.x(), FCrvRec.bottom());
    Can->Line(FCrvRec.left(), FAutoCrvPnt.y(), FCrvRec.right(), FAutoCrvPnt.y());
}

void TXAxis::NextCursValue(TCursDirect Dir)
{
    if (FFFTLst.FfftCursor && FAddShow == addOff) {
        // Any direction other than next or previous gives step 0, which redraws the cursor where
        // it is.
        const int step = Dir == diNext ? 1 : (Dir == diPrev ? -1 : 0);
        FFFTLst.SetFFTCursPos(FFFTLst.FfftFrqIdx + step);
        FClickFFTPnt = FFFTLst.FfftXNrm.YNorm(FFFTLst.FreqOfCursPos());
        DrawFFTCursor();
        if (FMainCrv) FMainCrv->FForceGene = true;
        return;
    }
    // Needed before the clamp below, whose upper bound would otherwise be -1 and lie under the
    // lower one.
    if (Count() == 0) return;
    const int step = Dir == diNext ? 1 : (Dir == diPrev ? -1 : 0);
    FCursorIdx = std::clamp(FCursorIdx + step, 0, Count() - 1);
    FClickTS = FTS[size_t(FCursorIdx)];
    FClickCrvPnt = FTmNorm.TmNorm(FClickTS);
    if (FFFTLst.Count() > 0) {
        // The second line marks the end of the FFT window, held at the last sample: cursor 900
        // plus 200 samples in a record of 1000 gives 999.
        const int last = std::min(FCursorIdx + FFFTLst.SampleNum(), Count() - 1);
        FClick2ndPnt = FTmNorm.TmNorm(FTS[size_t(last)]);
        if (FMainCrv) FMainCrv->FForceGene = true;
    }
    DrawClickCursor();
}

void TXAxis::ShowItmsAtPos(int Idx, std::vector<TColLine>& L) const
{
    if (Idx < 0 || Idx >= Count()) return;
    const int64_t ts = FTS[size_t(Idx)];
    std::string s;
    // A valid reference mark turns the times and curve values into differences from it. Failing
    // that, the time is given relative to a trigger in the visible range, or else as an absolute
    // time.
    const bool ref = FMarkRefer >= 0 && FMarkRefer < Count();
    if (ref) {
        const int64_t r = FTS[size_t(FMarkRefer)];
        s = fmt::format("{}{}", ts >= r ? "+" : "-", FTmNorm.TDDifAsMicSecStr(std::min(r, ts), std::max(r, ts)));
    } else if (FTSTrg >= FTSVisMin && FTSTrg <= FTSVisMax && FTSTrg != 0) {
        s = fmt::format("{}{}", ts >= FTSTrg ? "+" : "-",
                        FTmNorm.TDDifAsMicSecStr(std::min(FTSTrg, ts), std::max(FTSTrg, ts)));
    } else {
        s = FTmNorm.TSasWeekDayStr(ts);
    }
    s += fmt::format("/{}", Idx);
    L.push_back({fmt::format("{}: {}", GetAxiTitle(), s), clBlack, false});
    const uint32_t u = FU32[size_t(Idx)];
    if (FShowWord) {
        const uint8_t g = uint8_t(u & 0xFF);
        L.push_back({g < EnumCount<TMvEvtGrp> ? GetMvEvtGrpNam(TMvEvtGrp(g)) : std::string(), clBlack, false});
        return;
    }
    // Several curves may have a binary scale, but the signal list is the same for all of them, so
    // it is written once.
    bool binDone = false;
    auto binLines = [&]() {
        if (binDone) return;
        binDone = true;
        const uint32_t sel = FMsgSetupLst.GetSelItems();
        if (sel == 0) return;
        L.push_back({"Binärspuren", clBlack, false});
        for (int k = 0; k < FMsgSetupLst.Count() && k < 32; ++k) {
            const TMsgSetup* m = FMsgSetupLst.Items(k);
            if (!m->InUse) continue;
            const bool on = (u >> k) & 1u;
            L.push_back({fmt::format("{}: {} {}", m->sym, m->Design, m->MsgState[on ? 1 : 0]),
                         FGlobal.GetColorCurve(int32_t(m->ColNum), 0), true});
        }
    };
    for (int c = 0; c < GetCurveCnt(); ++c) {
        const TCrvItm* it = Curve(c);
        const TScaleRec& sc = it->FNorm.Scale;
        const TColor col = it->FNorm.GetColor();
        // This branch does not test Show, so hidden curves are listed as well while a reference
        // mark is set.
        if (ref) {
            if (sc.YScl == scBin)
                binLines();
            else
                L.push_back({fmt::format("{} = {}", GetSym(c), sc.AutoValAsStr(double(Val(Idx, c)) - Val(FMarkRefer, c))),
                             col, true});
        } else if (sc.Show) {
            // Shown as a percentage of the upper scale end, 60 of 240 giving 25; an upper end of 0
            // yields 0 instead of a division by zero.
            if (sc.YScl == scPUnt)
                L.push_back({fmt::format("{} = {}", GetSym(c),
                                         sc.ValAsStr(sc.MinMax.MaxVV != 0 ? Val(Idx, c) / sc.MinMax.MaxVV * 100 : 0)),
                             col, true});
            else if (sc.YScl == scBin)
                binLines();
            else
                L.push_back({fmt::format("{} = {}", GetSym(c), sc.ValAsStr(Val(Idx, c))), col, true});
        }
    }
    if (FAddShow == addFlg)
        for (const TBinRec& b : FBinRecLst)
            if (b.TS == ts && b.Bin != 0) {
                L.push_back({"Flagging:", clBlack, false});
                for (int bit = 0; bit < 32; ++bit)
                    if ((b.Bin >> bit) & 1u) L.push_back({fmt::format("Flag {}", bit), clBlack, true});
                break;
            }
}

std::string TXAxis::GetBinaryStr() const
{
    uint32_t word = 0;
    if (FAddShow == addBin || FAddShow == addBinChange) {
        if (FBinRecLst.empty()) return {};
        const int64_t ts = FCursorIdx >= 0 && FCursorIdx < Count() ? FTS[size_t(FCursorIdx)] : 0;
        // The first record serves as fallback when the cursor lies before all of them. The search
        // runs backward, so with records in time order it finds the state last valid at the
        // cursor.
        const TBinRec* pick = &FBinRecLst.front();
        for (auto it = FBinRecLst.rbegin(); it != FBinRecLst.rend(); ++it)
            if (it->TS <= ts) {
                pick = &*it;
                break;
            }
        word = uint32_t(pick->Bin);
    } else if (FBinIdx > 0 && FCursorIdx >= 0 && FCursorIdx < Count()) {
        word = FU32[size_t(FCursorIdx)];
    } else {
        return {};
    }
    std::string s;
    // Bit 0 comes first and entries not in use take no place. With word 5 and four entries, of
    // which entry 1 is unused, the result is "110".
    for (int k = 0; k < FMsgSetupLst.Count() && k < 32; ++k)
        if (FMsgSetupLst.Items(k)->InUse) s += ((word >> k) & 1u) ? '1' : '0';
    return s;
}

} // namespace mv
