// Layout, painting and mouse of the bus topology view.
#include "MviGraphLan.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MviTopologyDraw.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"

#include <QMouseEvent>

#include <cmath>

namespace mv {

namespace mv_graphlanpaint_detail {

// Lays out the stations of a bus as a tree on a grid, paints them with their connections and turns
// mouse positions back into stations. ZeichneBild walks the tree twice through StationenZeichnen:
// the first walk only stores grid positions, the second starts at a row derived after it, stores
// them again and paints. The walks leave pitch and box size in shared fields that PaintBox,
// ConnLine, PaintLegend and StationAt work with, so a hit test fits the picture painted last.
constexpr TColor CLanTermGreen = 0x008000;  // red 0, green 128, blue 0
constexpr TColor CLanNavy = 0x800000;       // red 0, green 0, blue 128

// In the default rounding mode halves go to the even neighbour: 7.5 gives 8, and 8.5 gives 8 too.
int32_t LanRound(double v) { return static_cast<int32_t>(std::nearbyint(v)); }


} // namespace mv_graphlanpaint_detail

using namespace mv_graphlanpaint_detail;

// C is the centre and FBoxWid and FBoxHei are half sizes, so the box is twice as wide and high. A
// null Stat or a station number not above 0 gives the "PC" box.
void TMviGraphLan::PaintBox(TMvCanvas& Can, QPoint C, const TLANRec* Stat)
{
    Can.Pen = TopoPen(FColPen, 1, psSolid);
    Can.Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
    const int l = C.x() - FBoxWid, t = C.y() - FBoxHei, r = C.x() + FBoxWid, b = C.y() + FBoxHei;
    Can.Rectangle(l, t, r, b);
    const int h = Can.TextHeight(QStringLiteral("W4200"));
    if (Stat && Stat->StKen > 0) {
        Can.TextOut(l + 3, C.y() - h, ToQ(Stat->DevTyp));
        QString txt = FVersAnz ? ToQ(NrToKennEmpty(Stat->StKen, '\0') + ":" + Stat->VeNum) : ToQ(Stat->StNam);
        txt.remove(QLatin1Char(' '));
        Can.TextOut(l + 3, C.y(), txt);
        const int w = static_cast<int>(0.75 * Can.TextWidth(QStringLiteral("I")));
        Can.Brush = TMvBrush{CLanTermGreen, bsSolid};
        Can.Pen = TopoPen(CLanTermGreen, 1, psSolid);
        // The terminator bars sit where ConnLine has the ports: left at the top edge, right at the
        // bottom edge.
        if (Stat->LftTrm) Can.Rectangle(C.x() - w, t + 1, C.x() + w, t + 1 + w);
        if (Stat->RigTrm) Can.Rectangle(C.x() - w, b - 1 - w, C.x() + w, b - 1);
        Can.Brush = TMvBrush{clWhite, bsSolid};
    } else {
        Can.TextOut(C.x() - h, C.y() - h / 2, QStringLiteral("PC"));
    }
}

// Draws right-angled parts: out of the predecessor's port, across to a lane between the columns,
// along it, then across and into the station's port. The pen is chosen once per end, because the
// two ends can use different ports.
void TMviGraphLan::ConnLine(TMvCanvas& Can, QPoint Prev, QPoint Cur, TConnect Hang, TConnect Side, T2or4Wire Wire,
                            int32_t PenWidth)
{
    const int h = FStAbstX / 2;
    // A quarter of the row pitch: 32 gives 16, then 8 pixels.
    const int d = LanRound((FStAbstY / 2) / 2.0);
    const int wid = Wire == wi4Wire ? 3 : 1;
    auto portPen = [&](TConnect p) {
        return p == BusL ? TopoPen(FGlobal.GetColorRed(), wid, psSolid) : TopoPen(CLanNavy, wid, psDash);
    };
    // The part at the predecessor's port.
    Can.Pen = portPen(Hang);
    const int y0 = Hang == BusL ? Prev.y() - FBoxHei : Prev.y() + FBoxHei;
    const int y1 = Hang == BusL ? y0 - d : y0 + d;
    // The lane is shifted by PenWidth, left for BusL and right for BusR, so the two branches of
    // one predecessor don't run on top of each other. With Prev.x() 100, pitch 100 and PenWidth 2
    // the lanes are at 148 and 152.
    const int xm = Hang == BusL ? Prev.x() + h - PenWidth : Prev.x() + h + PenWidth;
    Can.Line(Prev.x(), y0, Prev.x(), y1);
    Can.Line(Prev.x(), y1, xm, y1);
    // The part at the station's port.
    Can.Pen = portPen(Side);
    const int yb = Side == BusL ? Cur.y() - FBoxHei : Cur.y() + FBoxHei;
    const int y2 = Side == BusL ? yb - d : yb + d;
    Can.Line(xm, y1, xm, y2);
    Can.Line(xm, y2, Cur.x(), y2);
    Can.Line(Cur.x(), y2, Cur.x(), yb);
}

void TMviGraphLan::PaintLegend(TMvCanvas& Can)
{
    const int L = FRandX - FBoxWid, T = FRandY;
    const int c = Can.TextHeight(QStringLiteral("#"));
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.Font.Color = FColFont;
    const TDateTime now = FNowFunc ? FNowFunc() : TMvTimeProgs().Now();
    Can.TextOut(L, T - c, FText + QLatin1Char(' ') + ToQ(DateTimeToStr(now, UserFormatSettings())));
    Can.Pen = TopoPen(FGlobal.GetColorRed(), 1, psSolid);
    // c is both row height and horizontal unit, so the legend grows with the font; 0.5 * c is the
    // middle of the first row.
    Can.Line(L, T + LanRound(0.5 * c), L + 2 * c, T + LanRound(0.5 * c));
    Can.TextOut(L + 3 * c, T, QStringLiteral("Links"));
    Can.Pen = TopoPen(CLanNavy, 1, psDot);
    Can.Line(L, T + LanRound(1.5 * c), L + 2 * c, T + LanRound(1.5 * c));
    Can.TextOut(L + 3 * c, T + c, QStringLiteral("Rechts"));
    Can.Pen = TopoPen(CLanTermGreen, 1, psSolid);
    Can.Brush = TMvBrush{CLanTermGreen, bsSolid};
    Can.Rectangle(L, T + LanRound(2.4 * c), L + c / 2, T + LanRound(2.6 * c) + 1);
    Can.Brush = TMvBrush{FColBG, bsClear};
    Can.TextOut(L + c, T + 2 * c, QStringLiteral("Bus-Abschluss"));
    if (!FLimitMsg.empty()) {
        Can.Font.Color = FGlobal.GetColorRed();
        Can.TextOut(L, T + 3 * c, ToQ(FLimitMsg));
        Can.Font.Color = FColFont;
    }
}

void TMviGraphLan::StationenZeichnen(TMvCanvas& Can, bool Paint, int32_t PenWidth, int32_t Height, int32_t Width,
                                     int32_t YStart)
{
    Can.Pen = TopoPen(FColPen, PenWidth, psSolid);
    // The margins are taken from the box size the preceding walk left, so the layout walk has to
    // come before the painting one.
    FRandY = 2 * FBoxHei;
    FRandX = 2 * FBoxWid;
    FMitte = Height / 2;
    FStAbstX = static_cast<int32_t>(Width / static_cast<double>(std::max(FMaxX, 1)) / 1.8);
    // Equal row limits leave the pitch to the box size below instead of dividing by zero.
    FStAbstY = FPosY != FNegY ? static_cast<int32_t>(Height / static_cast<double>(FPosY - FNegY) / 3) : 0;
    const QSize ext = Can.TextExtent(QStringLiteral("W4200"));
    FBoxWid = static_cast<int32_t>(0.85 * ext.width());
    FBoxHei = static_cast<int32_t>(1.2 * ext.height());
    // The pitch is kept between 2.3 and 3.0 half widths: with FBoxWid 40, anything outside 92 to
    // 120 becomes 100, which leaves 20 pixels between two boxes for the connections.
    if (FStAbstX < static_cast<int32_t>(2.3 * FBoxWid) || FStAbstX > static_cast<int32_t>(3.0 * FBoxWid))
        FStAbstX = static_cast<int32_t>(2.5 * FBoxWid);
    // A row pitch below a full box height is enough, since stations of one column are an even
    // number of rows apart: with FBoxHei 20 the pitch is 32, two rows are 64 and a box is 40 high.
    if (FStAbstY < static_cast<int32_t>(1.5 * FBoxHei) || FStAbstY > static_cast<int32_t>(2.0 * FBoxHei))
        FStAbstY = static_cast<int32_t>(1.6 * FBoxHei);

    int32_t x = 0, y = YStart;
    if (Paint) {
        const QPoint c = GridCentre(0, YStart);
        PaintBox(Can, c, nullptr);
        Can.Pen = TopoPen(FColPen, LanRound(1.5 * PenWidth), psSolid);
        Can.Line(c.x() + FBoxWid, c.y(), c.x() + FStAbstX - FBoxWid, c.y());
        Can.Pen.Width = PenWidth;
    }
    x = 1;
    TLANRec* Cur = FRS232;
    TConnect port = BusL;
    TStatKenn from = 0;
    int32_t steps = 0;
    // The predecessor may be linked at either port; null at the root.
    auto pred = [](const TLANRec* r) { return r->Netz[riPrev][BusL] ? r->Netz[riPrev][BusL] : r->Netz[riPrev][BusR]; };
    // Depth-first walk, left branch before right. All three loops count into steps, so links that
    // form a ring end at CMaxSteps instead of running forever.
    while (Cur && steps < CMaxSteps) {
        ++steps;
        if (Cur == FRS232) {
            Cur->xa = x;
            Cur->ya = y;
            if (Paint) PaintBox(Can, GridCentre(x, y), Cur);
        } else {
            // Here y is still the predecessor's row, so this has to be taken before y moves.
            const QPoint prev = GridCentre(x - 1, y);
            TLANRec* P = Cur->Netz[riPrev][BusL];
            TConnect side = BusL;
            if (!P) {
                P = Cur->Netz[riPrev][BusR];
                side = BusR;
            }
            TConnect hang = BusR;
            if (P && P->Netz[riNext][BusL] == Cur) {
                hang = BusL;
                --y;
            } else ++y;
            auto taken = [&]() {
                for (int i = 0; i < FLanLst.Count(); ++i) {
                    const TLANRec* o = FLanLst[i];
                    if (o->StKen != Cur->StKen && o->xa == x && o->ya == y) return true;
                }
                return false;
            };
            // Moving by two rows keeps the even distance within the column that the row pitch
            // relies on.
            while (taken() && steps < CMaxSteps) {
                ++steps;
                y += 2;
            }
            Cur->xa = x;
            Cur->ya = y;
            if (Paint) {
                PaintBox(Can, GridCentre(x, y), Cur);
                ConnLine(Can, prev, GridCentre(x, y), hang, side, hang == BusL ? Cur->LftCon : Cur->RigCon, PenWidth);
            }
        }
        ++x;
        TLANRec* Next = Cur->Netz[riNext][port];
        TLANRec* T = Cur;
        // Without a left successor the walk tries the right one, then climbs. from holds the
        // station just left, so a right branch already finished isn't entered again. Station 1
        // with left 2 and right 3: after 2 it climbs to 1 and takes 3; after 3 it climbs to 1,
        // finds 3 equal to from and goes on up.
        while (!Next && T && steps < CMaxSteps) {
            ++steps;
            port = BusR;
            TLANRec* right = T->Netz[riNext][BusR];
            if (right && right->StKen != from) {
                Next = right;
                port = BusL;
            } else {
                from = T->StKen;
                // The local station's subtree only, also when it is not the tree's root.
                T = T == FRS232 ? nullptr : pred(T);
                // Row and column go back together, so the next branch starts from the position of
                // T.
                if (T) y = T->ya;
                --x;
                port = BusL;
            }
        }
        Cur = Next;
    }
    if (steps >= CMaxSteps && FLimitMsg.empty()) NoteLimit("Anordnung");
    if (Paint) PaintLegend(Can);
}

bool TMviGraphLan::ZeichneBild(TMvCanvas& Can, const QRect& R, bool Print)
{
    if (FInZeichnen) return false;
    GraphBasics(Can, Print);
    TZeichneEnd end{FInZeichnen};
    FLimitMsg.clear();
    ErstelleTopologieList();
    const int32_t Width = R.width();
    const int32_t Height = R.height() - R.top();
    // Provisional row limits for the layout walk, which stores grid units only and so doesn't
    // depend on the pitch they give.
    FPosY = Height / 2;
    FNegY = Height / 4;
    if (!Print) {
        Can.Brush = TMvBrush{FColBG, bsSolid};
        Can.FillRect(R);
    }
    StationenZeichnen(Can, false, 2, Height, Width, 0);
    SucheMaxWerte();
    // Shifts the start row by the negated middle of the limits, which centres the tree around row
    // 0: limits 1 and -3 give 1.
    FLastYStart = LanRound(-0.5 * (FPosY + FNegY));
    StationenZeichnen(Can, true, 2, Height, Width, FLastYStart);
    return true;
}

TLANRec* TMviGraphLan::StationAt(QPoint Pnt) const
{
    for (int i = 0; i < FLanLst.Count(); ++i) {
        TLANRec* r = FLanLst[i];
        // Column 0 is the PC's; a station the last pass did not reach keeps (0, 0).
        if (r->xa <= 0) continue;
        const QPoint c = GridCentre(r->xa, r->ya);
        if (std::abs(Pnt.x() - c.x()) <= FBoxWid && std::abs(Pnt.y() - c.y()) <= FBoxHei) return r;
    }
    return nullptr;
}

void TMviGraphLan::MouseUpPoint(TSender, const TPoint& Pnt)
{
    TLANRec* r = StationAt(QPoint(Pnt.X, Pnt.Y));
    if (r && OnGetStatus) OnGetStatus(this, r->StKen);
}

void TMviGraphLan::HandleMouseMove(QPoint Pnt)
{
    const TDateTime now = FNowFunc ? FNowFunc() : TMvTimeProgs().Now();
    // TDateTime counts days, so this is whole seconds, cut off: 0.9 s gives 0 and the move is
    // ignored. A clock set back is ignored likewise until it has passed FHintLast.
    if (static_cast<int64_t>((now - FHintLast) * 86400.0) <= 0) return;
    FHintLast = now;
    TLANRec* r = StationAt(Pnt);
    // FHintStat stays when the mouse leaves a box, so coming back to the same station reports
    // nothing new.
    if (r && r->StKen != FHintStat) {
        FHintStat = r->StKen;
        if (OnShowInfo) OnShowInfo(this, r->InfoStr());
    }
}

void TMviGraphLan::mouseMoveEvent(QMouseEvent* e)
{
    const TStatKenn before = FHintStat;
    HandleMouseMove(e->position().toPoint());
    // The base class sees the move only when the station under the mouse has changed.
    if (FHintStat != before) TMviGraphControl::mouseMoveEvent(e);
}

} // namespace mv
