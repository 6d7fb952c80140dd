/*
 * Keeps a list of stations with violation counts per event group and draws the active ones as
 * columns of bars. AddStatObj and IncGrpItem fill the list, and ResetAllStatVals parks its
 * stations without removing them. FENPeriod determines the admissible counts behind the legend
 * texts, the bar heights and the click message; it is 0 until SetENPeriode runs, so that call
 * belongs before the first drawing. ZeichneBild stores each bar's rectangle in Posi, and
 * MouseUpPnt searches these, so clicks refer to the picture last drawn.
 */
#include "MviGraphENMoni.h"

#include "MvGlobalInfo.h"
#include "MvPQReserve.h"
#include "MvQtText.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

TMviGraphENMoni::TMviGraphENMoni(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    // Routes clicks from the base class to this object's handler.
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    // No period is known yet, so these entries carry the plain group names; RebuildGroups replaces
    // them with texts that include the admissible count.
    for (TEN50160Grp g : CENStatiAll) FENGrpLst.emplace_back(tr(CEN50160GrpTxt[g]), GrpColor(g));
}

TMviGraphENMoni::~TMviGraphENMoni() { ClearStatListObjects(); }

TColor TMviGraphENMoni::GrpColor(TEN50160Grp Grp) { return CColorSelect[FGlobal.StyleDark ? 1 : 0][Grp]; }

// The texts contain counts that depend on FENPeriod, so this has to run after every change of the
// period.
void TMviGraphENMoni::RebuildGroups()
{
    FENGrpLst.clear();
    for (TEN50160Grp g : CENStatiAll)
        FENGrpLst.emplace_back(
            ToQ(fmt::sprintf("%s [%d]", tr(CEN50160GrpTxt[g]).toStdString(), CalcENAdmissible(g, FENPeriod))),
            GrpColor(g));
}

void TMviGraphENMoni::SetENPeriode(int32_t Days)
{
    // Out-of-range periods are pulled to the nearest bound: 0 becomes 1 and 400 becomes 365. The
    // clamped value must be stored before RebuildGroups reads it.
    FENPeriod = std::clamp(Days, 1, 365);
    RebuildGroups();
}

// Returns nullptr for an unknown key. The list keeps ownership; because the stations are held by
// pointer, the result stays valid while others are added and ends with ClearStatListObjects.
TEN50160Cls* TMviGraphENMoni::FindStat(const std::string& Key) const
{
    for (const auto& [k, st] : FStatLst)
        if (SameTextAZ(k, Key)) return st.get();
    return nullptr;
}

// A key already in the list is reused: its name and counts are replaced, not summed, and it keeps
// its place in the drawing order.
void TMviGraphENMoni::AddStatObj(const std::string& Key, const std::string& LongNam, const TEN50160GrpArr& Counts)
{
    TEN50160Cls* st = FindStat(Key);
    if (!st) st = FStatLst.emplace_back(Key, std::make_unique<TEN50160Cls>()).second.get();
    st->Active = true;
    st->LongNam = LongNam;
    st->ENData = Counts;
}

void TMviGraphENMoni::IncGrpItem(const std::string& Key, TEN50160Grp Grp)
{
    TEN50160Cls* st = FindStat(Key);
    // Unknown stations are ignored rather than created, since no long name is at hand.
    if (!st) return;
    st->Active = true;
    ++st->ENData[Grp];
}

// Stations, names and order survive. A parked station takes no column until AddStatObj or
// IncGrpItem sets it active again.
void TMviGraphENMoni::ResetAllStatVals()
{
    for (auto& [k, st] : FStatLst) {
        st->Active = false;
        for (TEN50160Grp g : CENStatiAll) {
            st->ENData[g] = 0;
            st->Posi[g] = QRect();
        }
    }
}

// Pos counts parked stations too, so it can differ from the column number in the picture.
std::string TMviGraphENMoni::GetStatName(int32_t Pos) const
{
    if (Pos < 0 || Pos >= static_cast<int32_t>(FStatLst.size())) return "EMPTY";
    return FStatLst[static_cast<size_t>(Pos)].second->LongNam;
}

int32_t TMviGraphENMoni::ActStatCount() const
{
    return static_cast<int32_t>(
        std::count_if(FStatLst.begin(), FStatLst.end(), [](const auto& e) { return e.second->Active; }));
}

void TMviGraphENMoni::ClearStatListObjects() { FStatLst.clear(); }

// The title row, a row for every five stations begun, and the half row the rows stand lower.
int32_t TMviGraphENMoni::GetLegRows(TMvCanvas&, int32_t) { return 1 + (ActStatCount() + 4) / 5 + 1; }

void TMviGraphENMoni::LegendeToCanvas(TMvCanvas& Can, const QRect& ARect)
{
    TMviGraphControl::LegendeToCanvas(Can, ARect);
    // the strip was sized at the legend font size (two below the picture's)
    const int keep = Can.Font.Size;
    Can.Font.Size = keep - 2;
    const int h = Can.TextHeight(QStringLiteral("#"));
    Can.Font.Color = FColFont;
    Can.Font.Style.Include(fsBold);
    Can.TextOut(ARect.left(), ARect.top() + RoundHalfEven(h / 2.0), tr("Legende"));
    Can.Font.Style.Exclude(fsBold);
    const int colW = ARect.width() / 5;
    int k = 0;
    for (const auto& [key, st] : FStatLst) {
        if (!st->Active) continue;
        // Row 0 is the title. Station k = 7 lands in row 2, column 2. The five per row must agree
        // with GetLegCols and GetLegRows, which size the strip.
        const int row = k / 5 + 1;
        Can.TextOut(ARect.left() + (k % 5) * colW, ARect.top() + RoundHalfEven(row * h + h / 2.0), ToQ(st->LongNam));
        ++k;
    }
    // Gives the caller back the font size it had before the legend.
    Can.Font.Size = keep;
}

bool TMviGraphENMoni::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    if (!BeginPicture(Can, RR, Print)) return false;
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cx = ext.width(), cy = ext.height();
    const int fs = Can.Font.Size;
    // edges: left, top, right, bottom (right and bottom outside)
    const int oL = RR.left() + 6 * cx, oT = RR.top() + RoundHalfEven(0.6 * cy);
    const int oR = RR.left() + RR.width() - cx, oB = RR.top() + RR.height() - RoundHalfEven(1.5 * cy);
    // oR and oB lie outside the frame while QRect's corner form includes its corners, hence the -
    // 1.
    FOutRect = QRect(QPoint(oL, oT), QPoint(oR - 1, oB - 1));
    const int oH = oB - oT;
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Brush.Style = bsClear;
    Can.Rectangle(oL, oT, oR, oB);

    const int n = ActStatCount();
    if (n > 0) {
        // Kept as a fraction so that rounding does not add up across columns. A frame 700 wide
        // with two stations gives W = 350 and centres at 175 and 525; each column fills about 95 %
        // of its share.
        const double W = static_cast<double>(oR - oL) / n;
        int b = 0;
        for (auto& [key, st] : FStatLst) {
            if (!st->Active) continue;
            const int c = RoundHalfEven((b + 0.5) * W);
            const int x1 = oL + c - RoundHalfEven(0.475 * W), x2 = oL + c + RoundHalfEven(0.475 * W);
            Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
            Can.Brush = TMvBrush{FGlobal.StyleBtnCol, bsSolid};
            Can.Rectangle(x1, oT + cy, x2, oB);
            const QString name = ToQ(st->LongNam);
            // A long name wider than its column share gives way to the station's key.
            const QString label = W > Can.TextWidth(name) ? name : ToQ(key);
            TextOutput(Can, x1 + (x2 - x1 - Can.TextWidth(label)) / 2, oB, label, fs, FColPen, alLeft, false, true);
            // One slot per event group, placed by enum value, so a group has the same place in
            // every column and an empty one leaves a gap. The 14 must follow the number of groups.
            const double k = (x2 - x1) / 14.0;
            for (TEN50160Grp g : CENStatiAll) {
                // Cleared first, so that a group without a bar cannot be hit by a click.
                st->Posi[g] = QRect();
                const double ratio = static_cast<double>(st->ENData[g]) / CalcENAdmissible(g, FENPeriod);
                if (ratio <= 0) continue;
                const int mid = x1 + RoundHalfEven((static_cast<int>(g) + 0.5) * k);
                const int l = mid - RoundHalfEven(0.35 * k), r = mid + RoundHalfEven(0.35 * k);
                // 100 % stands at half the frame height. With oH = 400, three violations where two
                // are admissible give 1.5 * 400 / 2 = 300 pixels. The cap of 1.95 keeps larger
                // ratios below the upper edge.
                const int bot = oB - 1, top = bot - RoundHalfEven(std::min(ratio, 1.95) * oH / 2);
                const TColor col = GrpColor(g);
                Can.Pen = TMvPen{col, 1, psSolid};
                Can.Brush = TMvBrush{col, bsSolid};
                // Rectangle takes outside edges, hence + 1; the QRect stored next includes its
                // corners and so covers the same pixels.
                Can.Rectangle(l, top, r + 1, bot + 1);
                st->Posi[g] = QRect(QPoint(l, top), QPoint(r, bot));
            }
            ++b;
        }
    }
    Can.Brush.Style = bsClear;
    // Drawn after the columns so that the lines stay visible across the bars. Line i = 2 is the
    // admissible count itself and therefore solid and in a different colour.
    for (int i = 1; i <= 3; ++i) {
        const int y = oB - RoundHalfEven(oH / 4.0 * i);
        Can.Pen = i == 2 ? TMvPen{FGlobal.GetColorChange(true), FLnWidFac, psSolid}
                         : TMvPen{FGlobal.GetColorChange(false), FLnWidFac, psDot};
        Can.Line(oL, y, oR, y);
        TextOutput(Can, oL - cx, y - cy / 2, ToQ(fmt::sprintf("%d%%", i * 50)), fs, FColPen, alRight, false, true);
    }
    if (FLegShow)
        ShowColLegend(Can, Print, QPoint(0, 0), QPoint(oR - cx, oT + cx), tr("Legende"), QString(), FENGrpLst, nullptr,
                      nullptr);
    return true;
}

void TMviGraphENMoni::MouseUpPnt(TSender, const TPoint& Pnt)
{
    if (!FOnInfoEvent) return;
    const QPoint pt(Pnt.X, Pnt.Y);
    for (const auto& [key, st] : FStatLst) {
        if (!st->Active) continue;
        for (TEN50160Grp g : CENStatiAll) {
            if (st->Posi[g].isEmpty() || !st->Posi[g].contains(pt)) continue;
            // The values fill the placeholders by position, so a translation must keep their order
            // and types.
            FOnInfoEvent(this, fmt::sprintf(tr("%s: Verletzungen %s=%d zulässig=%d").toStdString(), st->LongNam,
                                            tr(CEN50160GrpTxt[g]).toStdString(), st->ENData[g],
                                            CalcENAdmissible(g, FENPeriod)));
            return;
        }
    }
}

} // namespace mv

#include "moc_MviGraphENMoni.cpp"
