// The additional band of a time axis above its curves: power-quality events and recorder entries
// as marks, the flag word of every row as symbols per phase, the binary input tracks, and the
// event-word view that replaces the curves of an axis whose rows carry event groups.
#include "MviCurveAxis.h"

#include "MvDevFlags.h"
#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MviClassRecEvt.h"
#include "MviGraphStatistics.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_curveaxisband_detail {
QString QB(const std::string& s) { return QString::fromStdString(s); }
const std::string CBandNoData = "Es sind keine Daten verfügbar!";
// Title of the band for events and for recorder entries.
constexpr std::array<const char*, 2> CCapText = {"Ereignis(se)", "Schrieb(e)"};
} // namespace mv_curveaxisband_detail

void TXAxis::UnderLnTxt(const std::string& Txt)
{
    FCan->Font.Color = FGlobal.GetColorList(0);
    FCan->Font.Style.Include(fsUnderline);
    FCan->Brush.Style = bsClear;
    FCan->TextOut(FYSclRec.left(), FFFTLst.FBinFFTRect.top() - FSz.height(), mv_curveaxisband_detail::QB(Txt));
    FCan->Font.Style.Exclude(fsUnderline);
}

void TXAxis::RecorderPixel(TBinRec& E, int32_t Y, TColor Col, int32_t P)
{
    FCan->Brush = TMvBrush{Col, bsSolid};
    E.RRR = QRect(QPoint(E.XXX - P, Y - P + 1), QPoint(E.XXX + P - 1, Y + P));
    FCan->FillRect(E.RRR);
}

// One pass over FBinRecLst places the marks and counts them, then the legend is written from the
// counts. Entries outside the visible time are skipped and keep their old XXX and RRR. An empty
// list gives the message alone, without title or frame.
void TXAxis::ShowDaZudezs(bool Rec, bool First)
{
    using namespace mv_curveaxisband_detail;
    const QRect B = FFFTLst.FBinFFTRect;
    FCan->Brush = TMvBrush{FColBK, bsSolid};
    FCan->Pen = CrvPen(FColPen, FLnWid, psSolid);
    const int32_t p = int32_t(0.4 * FSz.width());
    if (FBinRecLst.empty()) {
        CenterMsg(B, FFontF, QB("EVENT:" + CBandNoData));
        return;
    }
    // Groups are stacked downwards by code in steps of an eighteenth of the height: in a band 360
    // pixels high the step is 20, so group 5 is centred 100 pixels below the top.
    const double a = B.height() / 18.0;
    std::array<int32_t, EnumCount<TEN50160Grp>> evtCnt{};
    int32_t cntA = 0, cntB = 0;
    const auto& scheme = CSchemeColor[scRedGreBlu];
    auto grpCol = [&](size_t g) { return ColFromSteps(scheme[0], scheme[1], scheme[2], 13, int32_t(g)); };
    for (TBinRec& e : FBinRecLst) {
        if (!FTmNorm.InScale(e.TS)) continue;
        e.XXX = FTmNorm.TmNorm(e.TS);
        const size_t g = size_t(e.Bin & 0xFF);
        if (Rec) {
            if (g == evtRA) {
                RecorderPixel(e, B.top() + B.height() / 3, CMvRecSpeci[reRECA].Col, p);
                ++cntA;
            } else if (g == evtRB) {
                RecorderPixel(e, B.top() + (B.height() / 3) * 2, CMvRecSpeci[reRECB].Col, p);
                ++cntB;
            }
        } else if (g < evtCnt.size()) {  // codes outside the group table draw nothing
            ++evtCnt[g];
            RecorderPixel(e, B.top() + int32_t(a * double(g)), grpCol(g), p);
        }
    }
    if (Rec) {
        AxiTxtOutput(B.left() - FSz.width(), B.top(), fmt::format("{}={}", CMvRecSpeci[reRECA].Short, cntA), FFontF,
                     CMvRecSpeci[reRECA].Col, alRight, false);
        AxiTxtOutput(B.left() - FSz.width(), B.top() + FSz.height(),
                     fmt::format("{}={}", CMvRecSpeci[reRECB].Short, cntB), FFontF, CMvRecSpeci[reRECB].Col, alRight,
                     false);
    } else {
        int j = 0;
        for (size_t g = 0; g < evtCnt.size(); ++g)
            if (evtCnt[g] > 0)
                AxiTxtOutput(B.left() - FSz.width(), B.top() + j++ * FSz.height(),
                             fmt::format("{}={}", GetEN50160GrpNam(TEN50160Grp(g)), evtCnt[g]), FFontF, grpCol(g),
                             alRight, true);
    }
    // The title counts the whole list, so it can exceed the sum of the legend, which leaves out
    // entries beyond the visible time.
    if (First) UnderLnTxt(fmt::format("{}={}", CCapText[Rec ? 1 : 0], FBinRecLst.size()));
    FrameRegion(B);
}

QRect TXAxis::GetFlagRect(int32_t X, int32_t Y) const
{
    const int32_t h = int32_t(0.4 * FSz.width());
    return QRect(QPoint(X - h, Y - h), QPoint(X + h, Y + h));
}

// Folds line-to-line phases onto the first conductor of the pair, so three rows and three colours
// are enough; any other value falls back to phL1.
TGridPhase TXAxis::Convert3Phase(TGridPhase Ph)
{
    switch (Ph) {
    case phL1:
    case phL2:
    case phL3: return Ph;
    case ph12: return phL1;
    case ph23: return phL2;
    case ph31: return phL3;
    default: return phL1;
    }
}

// The shape stands for the flag type and the colour for the phase; the default ellipse is red
// whatever the phase. Pen and brush stay changed afterwards, so callers set their own again.
void TXAxis::ShowFlagSymbol(const QRect& R, TFlagType T, TGridPhase Ph)
{
    const TColor col = CPhaseCol[size_t(Ph)];
    FCan->Brush = TMvBrush{col, bsSolid};
    FCan->Pen = CrvPen(col, 1, psSolid);
    const int32_t cx = CenterOf(R.left(), R.right()), cy = CenterOf(R.top(), R.bottom());
    switch (T) {
    case ftInt: {
        const int32_t m = int32_t(0.2 * R.width());
        FCan->Brush.Style = bsClear;
        FCan->Pen.Width = 2;
        const QPoint cup[] = {{R.left() + m, R.top()}, {R.left() + m, R.bottom()}, {R.right() - m, R.bottom()},
                              {R.right() - m, R.top()}};
        FCan->Polyline(cup);
        break;
    }
    case ftDip: {
        const QPoint tri[] = {{R.left(), R.top()}, {R.right(), R.top()}, {cx, R.bottom()}};
        FCan->Polygon(tri);
        break;
    }
    case ftSwell: {
        const QPoint tri[] = {{R.right(), R.bottom()}, {R.left(), R.bottom()}, {cx, R.top()}};
        FCan->Polygon(tri);
        break;
    }
    case ftRvc: {
        const QPoint dia[] = {{cx, R.top()}, {R.right(), cy}, {cx, R.bottom()}, {R.left(), cy}};
        FCan->Polygon(dia);
        break;
    }
    case ftOV: FCan->Rectangle(R); break;
    default:
        FCan->Brush = TMvBrush{FGlobal.GetColorRed(), bsSolid};
        FCan->Pen = CrvPen(FGlobal.GetColorRed(), 1, psSolid);
        FCan->Ellipse(R);
        break;
    }
}

// The masked status word is split by flag type, and every set bit of a type gives a symbol at its
// phase's height and one entry in FBinRecLst. Seen and Cnt add up over the rows for the legend in
// ShowFlagging.
void TXAxis::MvNovaFlagging(int64_t TS, int32_t X, uint32_t W, uint32_t Mask, TFlagTypeSet& Seen, TFlagTypeArr& Cnt)
{
    if (W == 0) return;
    const QRect& B = FFFTLst.FBinFFTRect;
    const uint32_t V = W & Mask;
    for (size_t t = 0; t < EnumCount<TFlagType>; ++t) {
        const uint32_t bits = V & uint32_t(CNovaFlagType[t].ToUInt64());
        // Cnt counts rows, not bits: a dip on all three phases draws three symbols but raises the
        // count by one.
        bool counted = false;
        for (size_t b = 0; b < 32; ++b) {
            if (!((bits >> b) & 1u)) continue;
            const TGridPhase ph = Convert3Phase(CNovaPhase[b]);
            const int n = ph == phL1 ? 1 : ph == phL2 ? 2 : 3;
            // The phases lie on the quarter lines of the band: at a height of 80 they are 20, 40
            // and 60 pixels below the top.
            const QRect r = GetFlagRect(X, B.top() + int32_t(B.height() / 4.0 * n));
            ShowFlagSymbol(r, TFlagType(t), ph);
            if (!counted) {
                ++Cnt[t];
                Seen.Include(TFlagType(t));
                counted = true;
            }
            FBinRecLst.push_back(TBinRec{TS, W, {}, 0, QRect(QPoint(r.left(), B.top()), QPoint(r.right(), B.bottom())), X});
        }
    }
}

void TXAxis::ShowFlagging(bool First)
{
    FCan->Brush = TMvBrush{FColBK, bsSolid};
    FCan->Pen = CrvPen(FColPen, FLnWid, psSolid);
    FCan->Font.Style = {};
    FCan->Font.Color = FColFont;
    TFlagTypeSet seen;
    TFlagTypeArr cnt{};
    const uint32_t mask = GetFlagMask();
    // MvNovaFlagging appends, so without this the entries of the previous paint would pile up. The
    // loop also relies on the time scale and on FXX, which ShowAsCurves sets before the band is
    // drawn.
    FBinRecLst.clear();
    for (int r = 0; r < Count(); ++r)
        if (FTmNorm.InScale(RowTS(r))) MvNovaFlagging(RowTS(r), FXX[size_t(r)], FStatus[size_t(r)], mask, seen, cnt);
    FrameRegion(FFFTLst.FBinFFTRect);
    if (First) UnderLnTxt("Flagging:");
    // Legend of the flag types seen, with their row counts.
    const QRect& B = FFFTLst.FBinFFTRect;
    FCan->Font.Color = FColFont;
    int j = 0;
    for (size_t t = 0; t < EnumCount<TFlagType>; ++t) {
        if (!seen.Contains(TFlagType(t))) continue;
        const int32_t y = B.top() + int32_t(j++ * FSz.height() * 0.9);
        const QString txt = mv_curveaxisband_detail::QB(fmt::format("{}={}", CFlagMsg[0][t], cnt[t]));
        FCan->Brush.Style = bsClear;
        FCan->TextOut(B.left() - 2 * FSz.width() - FCan->TextWidth(txt), y, txt);
        ShowFlagSymbol(GetFlagRect(B.left() - FSz.width(), y + FSz.height() / 3), TFlagType(t), phL1);
    }
}

// A high state is a bar standing on the line Y, a low state the bare line. std::max gives a bar at
// least two pixels, so a pulse with X1 = X2 = 100 still covers 100 and 101.
void TXAxis::PrintBinay(bool On, int32_t X1, int32_t X2, int32_t Y, int32_t H)
{
    if (On)
        FCan->FillRect(QRect(QPoint(X1, Y - RoundHalfEven(0.8 * H)), QPoint(std::max(X1 + 2, X2) - 1, Y)));
    else
        FCan->Line(X1, Y, X2, Y);
}

// Each input in use gets a track: a bar while its bit is set, a line while it is clear. An entry's
// word holds until the next entry, so FBinRecLst must be in ascending time order; the scan stops
// at the first entry past the visible end.
void TXAxis::ShowBinaries(bool First)
{
    using namespace mv_curveaxisband_detail;
    const QRect B = FFFTLst.FBinFFTRect;
    FCan->Brush = TMvBrush{FColBK, bsSolid};
    FCan->Pen = CrvPen(FColPen, FLnWid, psSolid);
    const uint32_t mask = FAddShow == addBinChange ? GetBinChanges() : 0xFFFFu;
    if (FMsgSetupLst.Count() == 0 || FBinRecLst.empty() || mask == 0) {
        CenterMsg(B, FFontF, QB("BINARY:" + CBandNoData));
        return;
    }
    // The height is shared among the visible tracks, with std::max guarding the division when
    // there are none. 160 pixels for 8 tracks give a pitch of 20, hh = 10 and bars about 8 pixels
    // high.
    const float s = float(B.height()) / float(std::max(GetBinVisiCount(), 1));
    const int32_t hh = RoundHalfEven(s / 2);
    int k = 0;
    for (int i = 0; i < FMsgSetupLst.Count() && i <= 15; ++i) {
        const TMsgSetup* m = FMsgSetupLst.Items(i);
        if (!m || !m->InUse || !((mask >> i) & 1u)) continue;
        // The position follows k, which counts drawn tracks, so skipped inputs leave no gap.
        const int32_t y = B.top() + RoundHalfEven(k * s + FSz.height() / 2.0);
        const TColor col = FGlobal.GetColorCurve(int32_t(m->ColNum), 0);
        AxiTxtOutput(FCrvRec.left() - FSz.width(), y - int32_t(0.8 * s), fmt::format("{}:{}", i + 1, m->sym),
                     FFontF - 1, col, alRight, true);
        FCan->Brush = TMvBrush{col, bsSolid};
        FCan->Pen = CrvPen(col, FLnWid, psSolid);
        FCan->Line(B.left() - FSz.width() / 2, y, B.left(), y);
        const auto bit = [&](const TBinRec& e) { return ((e.Bin >> m->BitNum) & 1u) != 0; };
        bool state = bit(FBinRecLst.front());
        int32_t x0 = FTmNorm.TmNorm(FBinRecLst.front().TS);
        for (const TBinRec& e : FBinRecLst) {
            const int32_t x = FTmNorm.TmNorm(e.TS);
            // Entries before the visible start draw nothing but carry their state on, so that the
            // track opens with the right level.
            if (e.TS < FTSVisMin) {
                x0 = x, state = bit(e);
                continue;
            }
            if (e.TS > FTSVisMax) break;
            PrintBinay(state, x0, x, y, hh);
            x0 = x, state = bit(e);
        }
        PrintBinay(state, x0, B.right(), y, hh);
        ++k;
    }
    if (First) UnderLnTxt("BINARY");
    FrameRegion(B);
}

// Counts the rows of each event group first, then gives every group that occurs one unit of curve
// 0's value scale, 0 to n. Its line lies in the middle of that unit, at 0.5, 1.5 and so on, with a
// tick at the pixel of each matching row.
void TXAxis::ShowEventGraph(int FI, int LI)
{
    FCan->Pen = CrvPen(FColPen, FLnWid, psDot);
    FCan->Brush.Style = bsClear;
    TCrvItm* c0 = Curve(0);
    if (!c0) return;
    const int32_t e = int32_t(0.6 * FCan->TextWidth(QStringLiteral("#")));
    std::array<int32_t, EnumCount<TMvEvtGrp>> cnt{};
    for (int r = FI; r <= LI; ++r) {
        const uint32_t g = RowU32(r) & 0xFF;
        if (g < cnt.size()) ++cnt[g];  // a low byte of no event group is not counted
    }
    const int n = int(std::count_if(cnt.begin(), cnt.end(), [](int32_t v) { return v > 0; }));
    if (n == 0) return;
    c0->FYNorm->SetSclMinMax(0, n, c0->FCrvRec.bottom(), c0->FCrvRec.height());
    int k = 0;
    for (size_t g = 0; g < cnt.size(); ++g) {
        if (cnt[g] == 0) continue;
        FCan->Pen = CrvPen(FGlobal.GetColorList(0), 1, psDot);
        FCan->Brush.Style = bsClear;
        const int32_t y = c0->FYNorm->YNorm(k + 0.5);
        FCan->Line(FCrvRec.left(), y, FCrvRec.right(), y);
        AxiTxtOutput(FCrvRec.left() + FSz.width(), y - FSz.height(), fmt::format("{} x {}", cnt[g], CMvEvtGrpTxt[g]),
                     FFontF - 1, FGlobal.GetColorList(0), alLeft, false);
        FCan->Pen = CrvPen(FGlobal.GetColorRed(), 2, psSolid);
        for (int r = FI; r <= LI; ++r)
            if ((RowU32(r) & 0xFF) == g) FCan->Line(FXX[size_t(r)], y - e, FXX[size_t(r)], y + e);
        ++k;
    }
}

} // namespace mv
