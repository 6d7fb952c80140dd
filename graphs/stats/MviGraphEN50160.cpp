/*
 * Paints counts of voltage events per group for a day, a week and a year against their limits,
 * with a bar below that marks the days of one year on which the selected groups had events. A
 * panel on the right can add coloured reserve percentages. Setters only store values and icons;
 * painting turns them into pixels and, on the way, records the column positions, the year boxes
 * and the bar rectangle. The mouse handlers test against those recorded places, so they follow the
 * last paint. The set of selected groups links both sides: a yearly update or a click changes it,
 * and painting reads it for box style and day marks.
 */
#include "MviGraphEN50160.h"

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MviGraphENMoni.h"
#include "MviGraphStatistics.h"

#include <QLabel>
#include <QMouseEvent>

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphen50160_detail {
// The date n months later, the day kept within the month (31 January + 1 month = 28/29 February).
TDateTime ENAddMonths(TDateTime dt, int n)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    // Months are counted from year 0 so that a year change needs no special case: 31 January 2023
    // plus 1 gives 2023 * 12 + 0 + 1 = 24277, which splits into year 2023 and month 1 + 1 = 2, and
    // the day is cut from 31 to 28.
    const int total = y * 12 + (m - 1) + n;
    y = total / 12;
    m = total % 12 + 1;
    // EncodeDate yields midnight, so the time of day is added back from the fraction of dt.
    return EncodeDate(y, m, std::min(d, DaysInMonth(y, m))) + (dt - std::floor(dt));
}
// Whole days of a year window from its start.
double ENYearDays(TDateTime start) { return std::trunc(ENAddMonths(start, 12) - start); }
// Red, yellow, green of the reserve cells (the graph base's scheme of that name ends in lime).
constexpr std::array<TColor, 3> CENReserveCols = {0x0000FF, 0x00FFFF, 0x008000};
// Edges count as inside, since QRect's right and bottom are its last pixels. An empty rectangle
// contains nothing, which is how a group without yearly events becomes unclickable.
bool ENCellContains(const QRect& r, int x, int y)
{
    return !r.isEmpty() && x >= r.left() && y >= r.top() && x <= r.right() && y <= r.bottom();
}
} // namespace mv_graphen50160_detail

TMviGraphEN50160::TMviGraphEN50160(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    setCursor(Qt::ArrowCursor);
    // Without tracking, Qt sends move events only while a button is held, and the hints would not
    // follow the bare pointer.
    setMouseTracking(true);
    for (TEN50160Grp g : CENStatiAll) {
        TENIcon& e = FENEvents[g];
        // Limits are computed once here for 1, 7 and 365 days; later value updates leave them
        // alone.
        e.Limit[enDay] = CalcENAdmissible(g, 1);
        e.Limit[enWeek] = CalcENAdmissible(g, 7);
        e.Limit[enYear] = CalcENAdmissible(g, 365);
    }
}

TMviGraphEN50160::~TMviGraphEN50160() = default;

// Replaces the counts of one period for the groups in CENStatiAll. Only the yearly counts touch
// the selection: it is rebuilt from the groups with a count above 0, so what the user had clicked
// on or off is lost with each yearly update.
void TMviGraphEN50160::SetENValue(TEN50160Time tm, const TEN50160GrpArr& Val)
{
    for (TEN50160Grp g : CENStatiAll) FENEvents[g].Value[tm] = Val[g];
    if (tm != enYear) return;
    FENNumbSet.Clear();
    for (TEN50160Grp g : CENStatiAll)
        if (FENEvents[g].Value[enYear] > 0) FENNumbSet.Include(g);
}

void TMviGraphEN50160::SetReserveCoef(TMvCoef Coef, TEN50160Time tm, int32_t Val)
{
    // Coefficients past mvHrm have no cell and are ignored. A negative value is stored but leaves
    // its cell unpainted.
    if (Coef <= mvHrm) FMvReserve[Coef].Val[tm] = Val;
}

void TMviGraphEN50160::SetENIcon(TEN50160Grp Grp, const QImage& BM)
{
    if (!CENStatiAll.Contains(Grp)) return;  // the group of other events has no icon
    // The deep copy makes the icon independent of the caller's pixel buffer. The largest height
    // and width seen so far feed the minimum size and never shrink, even if a smaller icon
    // replaces a larger one.
    FENEvents[Grp].Icon = BM.copy();
    FBMHei = std::max(FBMHei, BM.height());
    FBMWid = std::max(FBMWid, BM.width());
}

void TMviGraphEN50160::SetMvIcon(TMvCoef Coef, const QImage& BM)
{
    if (Coef > mvHrm) return;
    FMvReserve[Coef].Icon = BM.copy();
    FBMHei = std::max(FBMHei, BM.height());
    FBMWid = std::max(FBMWid, BM.width());
}

std::string TMviGraphEN50160::DTAsStr() const { return DateToStr(FDTStatist, UserFormatSettings()); }

// Five icon widths are added to those of the icons: 10 icons of 20 pixels ask for (10 + 5) * 20 =
// 300. Before an icon is set, the floor of 150 may decide.
int32_t TMviGraphEN50160::GetMinWidth() { return std::max(150, (FNumIcons + 5) * FBMWid); }
int32_t TMviGraphEN50160::GetMinHeight() { return std::max(80, 4 * FBMHei); }

TColor TMviGraphEN50160::GrpColor(TEN50160Grp Grp)
{
    const auto& c = CSchemeColor[scRedGreBlu];
    return ColFromSteps(c[0], c[1], c[2], 13, int32_t(Grp));
}

// A count equal to the limit still passes: with 10 admissible, 10 takes the first list colour and
// 11 turns red. Zero stays in the pen colour, so empty cells do not stand out.
TColor TMviGraphEN50160::CountColor(int32_t Val, int32_t Admissible) const
{
    if (Val <= 0) return FColPen;
    return Val <= Admissible ? FGlobal.GetColorList(0) : FGlobal.GetColorRed();
}

void TMviGraphEN50160::DrawHeadIcon(TMvCanvas& Can, const QImage& Icon, int32_t x, int32_t y, int32_t ColWid,
                                    int32_t cw)
{
    // The icon is a square of two character widths, centred half a character left of the column's
    // middle. For x = 100, ColWid = 40 and cw = 8, x0 is 116 and the icon covers 108 to 123. The
    // coloured stroke under an event icon uses the same x0.
    const int x0 = ColWid / 2 + x - cw / 2;
    Can.StretchDraw(QRect(QPoint(x0 - cw, y), QPoint(x0 + cw - 1, y + 2 * cw - 1)), Icon);
}

// Text larger than the cell gives a negative offset and spills over on both sides instead of being
// cut.
void TMviGraphEN50160::CentredText(TMvCanvas& Can, const QRect& Cell, const QString& Txt, TColor Col)
{
    const QSize te = Can.TextExtent(Txt);
    TextOutput(Can, Cell.left() + (Cell.width() - te.width()) / 2, Cell.top() + (Cell.height() - te.height()) / 2, Txt,
               Can.Font.Size, Col, alLeft, false, true);
}

bool TMviGraphEN50160::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    using namespace mv_graphen50160_detail;
    // A call that arrives while a paint is running draws nothing and reports false.
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    GraphBasics(Can, Print);
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cw = ext.width(), ch = ext.height();
    // rr and rb lie one past the last pixel, because QRect's right and bottom are inclusive;
    // widths below are plain differences.
    const int rl = RR.left(), rt = RR.top(), rr = RR.right() + 1, rb = RR.bottom() + 1;
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(RR);
    // With the reserve panel shown, the events keep 80 percent of the width: of 1000 pixels, 800
    // go to them and 200 to the panel.
    const double f = FShowMv ? 0.8 : 1.0;
    const int er = rl + int(std::trunc((rr - rl) * f));  // E: R up to er
    FENWid = int(std::trunc(double(er - rl) / (FNumIcons + 1)));

    Can.Font.Style.Include(fsUnderline);
    TextOutput(Can, rl + cw / 2, rt + ch / 3, ToQ(DateToStr(FStartENTime, UserFormatSettings())), Can.Font.Size, FColFont,
               alLeft, false, true);
    // The font belongs to the canvas, so the underline must be taken off before the other texts
    // are drawn.
    Can.Font.Style.Exclude(fsUnderline);

    int n = 1;
    for (TEN50160Grp g : CENStatiAll) {
        TENIcon& e = FENEvents[g];
        // The first column starts 1.8 column widths from the left, which leaves room for the row
        // labels. Only x stays fixed; y is moved on row by row below.
        e.Posi = QPoint(rl + int(std::trunc(FENWid * (n + 0.8))), rt + 2);
        if (e.Enab && !e.Icon.isNull()) {
            DrawHeadIcon(Can, e.Icon, e.Posi.x(), e.Posi.y(), FENWid, cw);
            // The stroke in the group's colour serves as the key to the day marks in the time bar,
            // which use the same colour.
            if (e.Value[enDay] + e.Value[enWeek] + e.Value[enYear] > 0) {
                const int x0 = FENWid / 2 + e.Posi.x() - cw / 2, y = e.Posi.y() + int(std::trunc(2.3 * cw));
                Can.Pen = TMvPen{GrpColor(g), 3, psSolid};
                Can.Line(x0 - cw, y, x0 + cw, y);
            }
        }
        Can.Pen = TMvPen{FColPen, 1, psDot};
        Can.Brush.Style = bsClear;
        for (int tm = enDay; tm <= enYear; ++tm) {
            e.Posi.setY(rt + (tm + 1) * int(std::trunc(ch * 1.01)) + cw);
            // Row labels are needed once per row, so they are drawn along with this one group.
            if (g == evFC)
                TextOutput(Can, rl + cw, e.Posi.y(), QString::fromUtf8(CEN50160Time[size_t(tm)]), Can.Font.Size, FColFont,
                           alLeft, false, true);
            const int v = e.Value[size_t(tm)];
            const QRect cell(e.Posi.x(), e.Posi.y(), FENWid, ch);
            CentredText(Can, cell, QString::number(v), CountColor(v, e.Limit[size_t(tm)]));
            // Only the yearly cell gets a box, and the box doubles as the click target. It is
            // solid while the group is selected and dotted otherwise; with no events the target is
            // emptied so that an old one does not stay clickable.
            if (tm != enYear) continue;
            if (v > 0) {
                const QRect box(QPoint(e.Posi.x() + 2, e.Posi.y() - 2), QPoint(e.Posi.x() + FENWid - 3, e.Posi.y() + ch + 1));
                Can.Pen = TMvPen{FColPen, 1, FENNumbSet.Contains(g) ? psSolid : psDot};
                Can.Brush.Style = bsClear;
                Can.Rectangle(box);
                FENNumbRec[g] = box;
            } else {
                FENNumbRec[g] = QRect();
            }
        }
        if (g == evVS || g == evUS || g == evSVC || g == evPLT) {
            Can.Pen = TMvPen{FColPen, 1, psDot};
            Can.Line(e.Posi.x() - cw, rt + ch, e.Posi.x() - cw, rb - ch);
        }
        ++n;
    }

    // the one-year time bar with its month ticks
    FTmRect = QRect(QPoint(rl + 2, rb - int(std::trunc(ch * 1.5))), QPoint(er - 3, rb - int(std::trunc(ch * 0.9)) - 1));
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Rectangle(FTmRect);
    const TDateTime end = ENAddMonths(FStartENTime, 12);
    const double days = ENYearDays(FStartENTime);
    const int barL = FTmRect.left(), barW = FTmRect.width();
    int dd = 0, mm = 0, yy = 0;
    DecodeDate(FStartENTime, yy, mm, dd);
    // Ticks stand on the first of each month, starting after the start month. A start on 15 March
    // gives 1 April to 1 March, 12 ticks; a start on the 1st gives 11, as the tick at the very end
    // is left out.
    TDateTime m = ENAddMonths(EncodeDate(yy, mm, 1), 1);
    Can.Pen = TMvPen{FGlobal.GetColorRed(), 1, psSolid};
    for (int guard = 0; end > m && guard < 13 && days > 0; ++guard) {
        const int x = barL + int(std::trunc((m - FStartENTime) / days * barW));
        Can.Line(x, FTmRect.bottom() + 1 + 2, x, FTmRect.top() - 2);
        // A tick within 12 days of the end gets no label, which would run past the bar.
        if (end - m > 12)
            TextOutput(Can, x, FTmRect.bottom() + 1 + 1, ToQ(FormatDateTime("mmm/yy", m, UserFormatSettings())),
                       Can.Font.Size, FGlobal.GetColorRed(), alLeft, false, false);
        m = ENAddMonths(m, 1);
    }
    // Shrunk only after frame and ticks are drawn: the day marks stay inside the frame, and the
    // mouse tests use this inner rectangle.
    FTmRect.adjust(2, 2, -2, -2);
    for (TEN50160Grp g : CENStatiAll) {
        if (!FENNumbSet.Contains(g)) continue;
        Can.Pen = TMvPen{GrpColor(g), 1, psSolid};
        // Index 0 is the start day, and 366 entries cover a leap year. The scale is fixed at 365,
        // so day 73 lies at one fifth of the width.
        for (int d = 0; d <= 365; ++d) {
            if (FENTime[size_t(d)][g] <= 0) continue;
            const int x = FTmRect.left() + int(std::trunc(d / 365.0 * (FTmRect.width())));
            Can.Line(x, FTmRect.top(), x, FTmRect.bottom() + 1);
        }
    }

    if (FShowMv) {
        Can.Pen = TMvPen{FColPen, 1, psSolid};
        Can.Line(er, rt, er, rb - 2 * ch);
        const double w = (rr - er) / 4.0;
        const int wi = int(std::trunc(w));
        FMvWid = wi;
        const auto& ryg = CENReserveCols;
        for (int c = mvEvt; c <= mvHrm; ++c) {
            TMvIcon& r = FMvReserve[size_t(c)];
            // Each coefficient takes a quarter of the panel, shifted by half a quarter: in 200
            // pixels the first cell starts at 25 and the second at 75.
            r.Posi = QPoint(er + int(std::trunc((c + 0.5) * w)), rt);
            if (r.Enab && !r.Icon.isNull()) DrawHeadIcon(Can, r.Icon, r.Posi.x(), r.Posi.y(), wi, cw);
            // The panel starts with the week; a daily reserve is not shown even if one was set.
            for (int tm = enWeek; tm <= enYear; ++tm) {
                r.Posi.setY(rt + (tm + 1) * int(std::trunc(ch * 1.1)) + cw);
                const int v = r.Val[size_t(tm)];
                if (!r.Enab || v < 0) continue;
                const QRect cell(r.Posi.x(), r.Posi.y(), wi, ch);
                Can.Brush = TMvBrush{ColFromSteps(ryg[0], ryg[1], ryg[2], 100, v), bsSolid};
                Can.FillRect(cell);
                const QString t = ToQ(fmt::sprintf("%d%s", v, "%"));
                const QSize te = Can.TextExtent(t);
                // on the cell's own colour, not on the background
                Can.Font.Color = v >= 30 && v <= 70 ? clBlack : clWhite;
                Can.Brush.Style = bsClear;
                Can.TextOut(cell.left() + (cell.width() - te.width()) / 2, cell.top() + (cell.height() - te.height()) / 2, t);
            }
        }
        // The overall reserve is shown by colour alone, in a band at the height of the time bar.
        Can.Brush = TMvBrush{ColFromSteps(ryg[0], ryg[1], ryg[2], 100, FMvReserveSum), bsSolid};
        Can.FillRect(QRect(QPoint(er + 2 * ch, rb - int(std::trunc(ch * 1.5))),
                           QPoint(rr - 2 * ch - 1, rb - int(std::trunc(ch * 0.9)) - 1)));
    }
    return true;
}

void TMviGraphEN50160::SetInfoPan(QLabel* Pan) { FInfoPan = Pan; }

void TMviGraphEN50160::SetHint(const std::string& Txt)
{
    // Hints are dropped while no label is set.
    if (FInfoPan) FInfoPan->setText(ToQ(Txt));
}

void TMviGraphEN50160::MouseMove(int32_t X, int32_t Y)
{
    using namespace mv_graphen50160_detail;
    if (ENCellContains(FTmRect, X, Y)) {
        const double w = FTmRect.width() > 0 ? FTmRect.width() : 1;
        const TDateTime dt = FStartENTime + X / w * ENYearDays(FStartENTime);
        SetHint("Zeit-Leiste (1 Jahr):" + DateToStr(dt, UserFormatSettings()));
        return;
    }
    // Neighbouring columns share their border pixel, and the first match wins.
    for (TEN50160Grp g : CENStatiAll) {
        const TENIcon& e = FENEvents[g];
        if (X < e.Posi.x() || X > e.Posi.x() + FENWid) continue;
        // The last paint left Posi at the top of the yearly row, so a pointer below that line gets
        // the yearly limit and one above it the weekly limit.
        if (Y > e.Posi.y())
            SetHint(fmt::sprintf("%s %s [%d/Year]", "Anzahl", CEN50160GrpTxt[g], e.Limit[enYear]));
        else
            SetHint(fmt::sprintf("%s %s [%d/Week]", "Anzahl", CEN50160GrpTxt[g], e.Limit[enWeek]));
        return;
    }
    if (!FShowMv) return;
    for (int c = mvEvt; c <= mvHrm; ++c) {
        const TMvIcon& r = FMvReserve[size_t(c)];
        // its own column: a group column is wider and would reach into the next coefficient
        if (X < r.Posi.x() || X > r.Posi.x() + FMvWid) continue;
        SetHint(fmt::sprintf("%s [%%]", CMvCoefTxt[size_t(c)]));
        return;
    }
}

void TMviGraphEN50160::MouseUp(Qt::MouseButton Button, int32_t X, int32_t Y)
{
    using namespace mv_graphen50160_detail;
    if (Button != Qt::LeftButton) return;
    if (ENCellContains(FTmRect, X, Y)) {
        // A click on the bar switches all groups together: any selection is cleared, and from an
        // empty one the groups with yearly events are selected.
        if (!FENNumbSet.Empty()) {
            FENNumbSet.Clear();
        } else {
            for (TEN50160Grp g : CENStatiAll)
                if (FENEvents[g].Value[enYear] > 0) FENNumbSet.Include(g);
        }
        BildToMonitor();
        return;
    }
    for (TEN50160Grp g : CENStatiAll) {
        if (!ENCellContains(FENNumbRec[g], X, Y)) continue;
        if (FENNumbSet.Contains(g)) FENNumbSet.Exclude(g);
        else FENNumbSet.Include(g);
        // The selection affects only drawing, so a repaint is needed to show it in the boxes and
        // the bar.
        BildToMonitor();
        return;
    }
}

void TMviGraphEN50160::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseMove(p.x(), p.y());
    // the time bar and empty places keep the base's handling (the zoom band)
    bool onColumn = false;
    if (!mv_graphen50160_detail::ENCellContains(FTmRect, p.x(), p.y())) {
        for (TEN50160Grp g : CENStatiAll)
            onColumn = onColumn || (p.x() >= FENEvents[g].Posi.x() && p.x() <= FENEvents[g].Posi.x() + FENWid);
        for (int c = mvEvt; FShowMv && c <= mvHrm; ++c)
            onColumn = onColumn || (p.x() >= FMvReserve[size_t(c)].Posi.x() &&
                                    p.x() <= FMvReserve[size_t(c)].Posi.x() + FMvWid);
    }
    // Over a column the move ends here with its hint; the columns are tested by x alone, at any
    // height outside the time bar.
    if (!onColumn) TMviGraphControl::mouseMoveEvent(e);
}

void TMviGraphEN50160::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseUp(e->button(), p.x(), p.y());
}

} // namespace mv

#include "moc_MviGraphEN50160.cpp"
