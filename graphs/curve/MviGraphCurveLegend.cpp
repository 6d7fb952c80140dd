// The legend strip of the curve graph on paper and in pictures: either one line per shown curve
// in a grid (simple), or one block per axis with line samples and scales, and, by the chosen
// sections, the limit values, the values at the trigger or at the markers and the extremes.
#include "MviGraphCurve.h"

#include "MvDisplayText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphcurvelegend_detail {
QString QL(const std::string& s) { return QString::fromStdString(s); }
// The enum value is the bit number: a section of value 2 is tested with mask 4.
bool HasSect(TLegSectSet s, TLegSect l) { return (s >> int(l)) & 1u; }
} // namespace mv_graphcurvelegend_detail

// Appends axis by axis, in curve order, and leaves out hidden curves. It doesn't clear SL, so the
// caller empties the list first.
void TMviGraphCurve::FillSimpleLegendLst(std::vector<std::pair<std::string, TColor>>& SL) const
{
    const bool showStat = GetAxiCount() > 1;
    for (int i = 0; i < GetAxiCount(); ++i) {
        const TXAxis* a = GetXAxis(i);
        for (int c = 0; c < a->GetCurveCnt(); ++c) {
            const TCrvItm* it = a->Curve(c);
            if (!it->FNorm.Scale.Show) continue;
            SL.emplace_back(it->FNorm.GetSymScl(showStat) + it->GetExtStr(), it->FNorm.GetColor());
        }
    }
}

// For the simple legend this also prepares the drawing: it fills FSimpleLegLst and FSimplePerLn,
// which LegendeToCanvas reads and doesn't work out itself. It must therefore run again before
// drawing when curves, colours or the width change.
int32_t TMviGraphCurve::GetLegRows(TMvCanvas& Can, int32_t Wid)
{
    if (FLegExt == legSimple) {
        FSimpleLegLst.clear();
        FillSimpleLegendLst(FSimpleLegLst);
        if (FSimpleLegLst.empty()) return 0;
        int32_t maxWid = 0;
        for (const auto& e : FSimpleLegLst) maxWid = std::max(maxWid, Can.TextWidth(mv_graphcurvelegend_detail::QL(e.first)));
        // Entries of no width or wider than the strip still get one a line.
        FSimplePerLn = std::max(Wid / std::max(int32_t(std::trunc(maxWid * 1.05)), 1), 1);
        const int32_t n = int32_t(FSimpleLegLst.size());
        // Rounded up. With Wid 500 and a widest text of 100, a column takes 105, so 4 entries fit
        // a line, and 10 entries need 2 full rows plus one for the remaining 2.
        return n / FSimplePerLn + (n % FSimplePerLn > 0 ? 1 : 0);
    }
    int32_t rows = 0;
    // The extra row is the axis title. Axes with 2 and 3 shown curves need 3 + 4 = 7 rows, the
    // same count that rowCnt reaches while drawing.
    for (int i = 0; i < GetAxiCount(); ++i) rows += GetXAxis(i)->GetShownCrvCnt() + 1;
    return rows;
}

void TMviGraphCurve::LegendeToCanvas(TMvCanvas& Can, const QRect& ARect)
{
    using namespace mv_graphcurvelegend_detail;
    TMviGraphControl::LegendeToCanvas(Can, ARect);
    const int keep = Can.Font.Size;
    // Puts the font size back on every way out, including the early return of the simple legend
    // and an exception.
    struct TRestore {
        TMvCanvas& c;
        int s;
        ~TRestore() { c.Font.Size = s; }
    } restore{Can, keep};
    const int32_t FS = keep - 2;
    Can.Font.Size = FS;
    // Measured after the font was reduced, since w and h are the units for all column gaps and row
    // positions below.
    const int32_t w = Can.TextWidth(QStringLiteral("#")), h = Can.TextHeight(QStringLiteral("#"));
    // Looks at the top of the row only: with h 12 and a height of 40, row 3 at 36 is still drawn
    // and row 4 at 48 is dropped.
    auto inside = [&](int32_t row) { return row * h <= ARect.height(); };
    auto rowY = [&](int32_t row) { return ARect.top() + row * h; };
    auto out = [&](int32_t x, int32_t row, const std::string& t, TColor col, bool force) {
        if (inside(row)) TextOutput(Can, x, rowY(row), QL(t), FS, col, alLeft, false, force);
    };
    if (FLegExt == legSimple) {
        // Keeps the division and the modulo below from a zero divisor.
        const int32_t per = std::max(FSimplePerLn, 1);
        // Entries fill the grid line by line: with a width of 500 and 4 a line, a column is 125
        // wide and entry 5 lands in column 1 of row 1.
        const int32_t off = ARect.width() / per;
        for (size_t j = 0; j < FSimpleLegLst.size(); ++j)
            out(ARect.left() + int32_t(j % size_t(per)) * off, int32_t(j / size_t(per)), FSimpleLegLst[j].first,
                FSimpleLegLst[j].second, true);
        return;
    }
    const TLegSectSet sectAll = FLegSet[FLandscape ? 1 : 0];
    int32_t rowCnt = 0;
    for (int i = 0; i < GetAxiCount(); ++i) {
        const TXAxis& a = *GetXAxis(i);
        // Title row of this axis. The blocks to the right put their heads here and their values in
        // the rows below, beside the matching curve.
        const int32_t rowMrk = rowCnt;
        const double uc = float(a.FUC[1]);
        const int mrkCnt = a.GetMarkerCnt();
        const std::string title = a.GetAxiShort();
        out(ARect.left(), rowCnt++, title, clBlack, true);
        // Maps legend rows to curve numbers: with curves 0 and 2 shown, position 1 stands for
        // curve 2. Values must be fetched with shown[k], rows placed with k.
        std::vector<int> shown;
        for (int c = 0; c < a.GetCurveCnt(); ++c)
            if (a.Curve(c)->FNorm.Scale.Show) shown.push_back(c);
        auto rowText = [&](int c) {
            const std::string syn = a.GetSynonym(c);
            // A synonym of blanks only counts as missing; any other is returned untrimmed.
            return Trim(syn).empty() ? a.Curve(c)->FNorm.GetSymUnt() : syn;
        };
        const int32_t crvWid = 4 * w;
        int32_t widest = 0;
        for (int c : shown) widest = std::max(widest, Can.TextWidth(QL(rowText(c))) + w);
        const int32_t symWid = int32_t(std::trunc(1.6 * widest));
        // Without a record type or with a NaN from GetUC there is nothing to compare with, so the
        // sections that need it are switched off further down.
        const bool addRecInf = a.FRecTyp != reNone && !std::isnan(a.GetUC());
        int32_t rngWid = 0;
        for (int c : shown) {
            const TNormRec& nr = a.Curve(c)->FNorm;
            const std::string scl = nr.Scale.GetSclStr();
            // Widths are gathered for rows below the strip too, so the blocks to the right don't
            // shift when rows are cut off.
            rngWid = std::max(rngWid, Can.TextWidth(QL(scl)) + w);
            if (inside(rowCnt)) {
                const int32_t y = rowY(rowCnt);
                out(ARect.left() + w, rowCnt, rowText(c), clBlack, false);
                out(ARect.left() + symWid + crvWid, rowCnt, scl, clBlack, true);
                const TLnStylRec ls = CLineStyle[nr.LinSty];
                // The sample takes four half steps: with w 8, s is 4 and it runs from x0 + 4 to x0
                // + 16, well inside the 32 reserved by crvWid.
                const int32_t x0 = ARect.left() + symWid, s = w / 2, yc = y + RoundHalfEven(h / 2.0);
                Can.Pen = CrvPen(nr.GetColor(), ls.Wid, TPenStyle(ls.Sty));
                if (nr.CrvSty == stLinDir) {
                    const QPoint p[] = {{x0 + s, yc}, {x0 + 2 * s, yc - 2}, {x0 + 3 * s, yc + 2}, {x0 + 4 * s, yc}};
                    Can.Polyline(p);
                } else if (nr.CrvSty == stLinEck) {
                    const QPoint p[] = {{x0 + s, yc},         {x0 + 2 * s, yc},     {x0 + 2 * s, yc - 2},
                                        {x0 + 3 * s, yc - 2}, {x0 + 3 * s, yc + 2}, {x0 + 4 * s, yc + 2}};
                    Can.Polyline(p);
                } else {
                    // Here the line width serves as the radius of the circles, so the pen itself
                    // goes down to 1 and the clear brush leaves them hollow.
                    Can.Pen.Width = 1;
                    Can.Brush.Style = bsClear;
                    for (int k = 1; k <= 4; ++k)
                        Can.Ellipse(QRect(QPoint(x0 + k * s - ls.Wid, yc - ls.Wid), QPoint(x0 + k * s + ls.Wid, yc + ls.Wid)));
                }
            }
            // Advances even for a row that wasn't drawn; otherwise the next axis would slide up
            // into this one.
            ++rowCnt;
        }
        // Running left edge for the next block. Each block that draws starts from it and moves it
        // on, so the order of the calls is the order on paper.
        int32_t lastX = ARect.left() + std::max(Can.TextWidth(QL(title)), symWid + crvWid + rngWid) + 2 * w;
        Can.Pen = CrvPen(FColPen, 1, psSolid);
        TLegSectSet sect = sectAll;
        if (!addRecInf) sect &= TLegSectSet(~((1u << lsNominal) | (1u << lsThreshold) | (1u << lsTrigger)));
        const int32_t lastRow = rowMrk + int32_t(shown.size());
        auto vline = [&](int32_t x) {
            Can.Pen = CrvPen(FColPen, 1, psSolid);
            Can.Line(x, rowY(rowMrk), x, std::min(rowY(lastRow) + h, ARect.bottom()));
        };
        auto valText = [&](int c, float v) { return a.Curve(c)->FNorm.Scale.ValAsStr(v); };

        auto thresholdBlock = [&] {
            const std::array<std::string, 3> heads = {"Nominal", "Untere Grenze", "Obere Grenze"};
            for (size_t col = 0; col < heads.size(); ++col) {
                int32_t colWid = Can.TextWidth(QL(heads[col]));
                if (inside(rowMrk))
                    TextOutput(Can, lastX, ARect.top() + rowMrk * RoundHalfEven(1.1 * h), QL(heads[col]), FS, clBlack,
                               alLeft, false, true);
                for (size_t k = 0; k < shown.size(); ++k) {
                    const TScaleRec& s = a.Curve(shown[k])->FNorm.Scale;
                    double v = NAN;
                    // Line-to-earth curves take the first nominal value and the LE limits,
                    // line-to-line curves the second and the LL limits. Other groups stay NaN and
                    // get an empty cell.
                    if (s.ValGrp == valule) v = col == 0 ? a.FUC[0] : col == 1 ? a.FLowLE : a.FUppLE;
                    if (s.ValGrp == valull) v = col == 0 ? a.FUC[1] : col == 1 ? a.FLowLL : a.FUppLL;
                    const std::string t = std::isnan(v) ? std::string() : s.ValAsStr(v);
                    colWid = std::max(colWid, Can.TextWidth(QL(t)));
                    out(lastX, rowMrk + 1 + int32_t(k), t, clBlack, false);
                }
                vline(lastX - w);
                lastX += int32_t(std::trunc(1.6 * colWid));
            }
        };
        // Draws one row of the data as a column. An index outside the rows, such as -1, draws
        // nothing and leaves lastX alone, so no gap remains. Marker columns depend on the
        // lsTrigger section as well.
        auto rowBlock = [&](int idx, const std::string& head) {
            if (!HasSect(sect, lsTrigger) || idx < 0 || idx >= a.Count()) return;
            const int32_t xx = lastX + w;
            const std::string hd = fmt::format("{} [{}]", head, FXCrvNorm.TSasTimeStr(a.RowTS(idx), true));
            int32_t widest2 = Can.TextWidth(QL(hd));
            out(xx, rowMrk, hd, clBlack, true);
            for (size_t k = 0; k < shown.size(); ++k) {
                const int c = shown[k];
                const float v = a.Val(idx, c);
                std::string t = valText(c, v);
                if (a.FRecTyp == reRECB) t = fmt::format("{} / {}", t, a.Curve(c)->GetDisturb(v, uc));
                widest2 = std::max(widest2, Can.TextWidth(QL(t)));
                out(xx, rowMrk + 1 + int32_t(k), t, clBlack, false);
            }
            vline(xx - w);
            lastX = xx + widest2 + w;
        };
        auto extremeBlock = [&] {
            // Only a sample text to measure: noon today in UTC, turned from milliseconds into
            // nanoseconds. Its width sets the columns before any real time is known.
            const QDateTime noon(QDate::currentDate(), QTime(12, 0), QTimeZone::utc());
            const int32_t colW = int32_t(std::trunc(
                1.2 * Can.TextWidth(QL(FXCrvNorm.TSasTimeStr(noon.toMSecsSinceEpoch() * 1000000, true)))));
            // MIN and MAX each span two columns, since a cell holds two parts, such as time and
            // value.
            const int32_t x1 = lastX + w, x2 = x1 + colW + w, x3 = x2 + colW + w, x4 = x3 + colW + w;
            out(x1, rowMrk, "MIN", clBlack, true);
            out(x3, rowMrk, "MAX", clBlack, true);
            auto lineText = [&](int c, int r) {
                const float v = a.Val(r, c);
                if (a.FRecTyp == reRECA || a.FRecTyp == reRECT)
                    return fmt::format("{} {}", TMvTimeProgs::NovaTS_to_StrMilSec(a.RowTS(r)), valText(c, v));
                if (a.FRecTyp == reRECB) return fmt::format("{} {}", valText(c, v), a.Curve(c)->GetDisturb(v, uc));
                return fmt::format("{} {}", TMvTimeProgs::NovaTS_to_Str(a.RowTS(r)), valText(c, v));
            };
            for (size_t k = 0; k < shown.size(); ++k) {
                const int c = shown[k];
                const TExtremeRec& e = a.Curve(c)->FExtRec;
                // An index outside the rows leaves the cell empty instead of reading past them.
                if (e.MinVV.Idx >= 0 && e.MinVV.Idx < a.Count())
                    out(x1, rowMrk + 1 + int32_t(k), lineText(c, e.MinVV.Idx), clBlack, false);
                if (e.MaxVV.Idx >= 0 && e.MaxVV.Idx < a.Count())
                    out(x3, rowMrk + 1 + int32_t(k), lineText(c, e.MaxVV.Idx), clBlack, false);
            }
            vline(x1 - w);
            vline(x3 - w);
            lastX = x4 + colW + w;
        };

        // Markers displace the other blocks: as soon as one is set, limits, trigger and extremes
        // are left out. The last branch also catches an axis with nothing to show, where its loop
        // runs zero times.
        if (addRecInf && mrkCnt == 0) {
            if (HasSect(sect, lsThreshold)) thresholdBlock();
            rowBlock(a.GetTriggerIndex(), "TRIGGER");
            if (HasSect(sect, lsExtreme)) extremeBlock();
        } else if (HasSect(sect, lsExtreme) && mrkCnt == 0) {
            extremeBlock();
        } else {
            for (int l = 0; l < mrkCnt; ++l) rowBlock(a.GetMarker(l), "m" + std::to_string(l + 1));
        }
        // The rule under the title is drawn last because its right end is the final lastX. It sits
        // 2 px above the first curve row: with h 14 in the first axis, 12 below the top.
        const int32_t y = ARect.top() + (rowMrk + 1) * h - 2;
        if (y <= ARect.bottom()) {
            Can.Pen = CrvPen(FColPen, 1, psSolid);
            Can.Line(ARect.left(), y, lastX, y);
        }
    }
}

} // namespace mv
