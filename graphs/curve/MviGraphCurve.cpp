/*
 * Draws a stack of time axes with their curves on one canvas and turns mouse actions into cursors,
 * zooms and value read-outs. The graph owns the list of axes and tracks one as active; many
 * settings are copied to all axes, while single-axis commands and several getters go to the active
 * one. ZeichneBild gives each axis its strip and the common time span, and the mouse handlers
 * later test their points against the rectangles held by the axes. Cursor moves set the active
 * axis first and then carry its time to the others, collecting all texts in FTxtValLst.
 * CalculateSumme fills a last axis from the rows of the ones before it.
 */
#include "MviGraphCurve.h"

#include "MvDevFlags.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MviClassConvert.h"
#include "MyItemList.h"

#include <fmt/format.h>

#include <QDateTime>
#include <QInputDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

namespace mv {

namespace mv_graphcurve_detail {
bool SameTextGC(std::string_view a, std::string_view b)
{
    // The comparison goes through QString, so that letters beyond ASCII are also folded, which a
    // bytewise comparison of UTF-8 text would not do.
    return QString::fromStdString(std::string(a)).compare(QString::fromStdString(std::string(b)), Qt::CaseInsensitive) == 0;
}
} // namespace mv_graphcurve_detail

TMviGraphCurve::TMviGraphCurve(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);  // moves without a button drive the following cursor and the pointer shape
    // The three hooks translate the base control's points and rectangles to Qt types and pass them
    // to the click, zoom and reset handlers below.
    OnMouseUpPnt = [this](TSender, const TPoint& p) { MouseUpPnt(QPoint(p.X, p.Y)); };
    OnMouseUpRect = [this](TSender, const TRect& r) { MouseUpRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom))); };
    OnMouseReset = [this](TSender, const TPoint& p) { MouseReset(QPoint(p.X, p.Y)); };
    FLegShow = true;
    FHeader = true;
    FQuaNum = 100;
    FFrqNum = 40;
    // One axis exists from the start, and the deleting methods below leave at least one, so code
    // that asks for axis 0 can count on it.
    FXAxiLst.AddXAxis(this);
}

TMviGraphCurve::~TMviGraphCurve() = default;

// --- axes ---

TXAxis* TMviGraphCurve::AddXAxis()
{
    // Six axes are the limit; the caller gets nullptr for a seventh and has to test for it.
    if (GetAxiCount() > 5) return nullptr;
    TXAxis* a = FXAxiLst.AddXAxis(this);
    // XAxisOffs leaves out the last axis, which is the new one by now. With 3 and 2 curves on the
    // axes before it, the new axis starts at offset 5 in the numbering across axes.
    a->FMultiOffs = XAxisOffs();
    a->SetCurveCnt(1);
    SetActAxis(GetAxiCount() - 1);
    a->FAutoCrvPnt = QPoint(-1, -1);
    a->FClickCrvPnt = -1;
    a->FClickFFTPnt = -1;
    a->SetFixDateFrm(fixDmyHns);
    return a;
}

int32_t TMviGraphCurve::XAxisOffs() const
{
    int32_t n = 0;
    for (int i = 0; i + 1 < GetAxiCount(); ++i) n += GetXAxis(i)->GetCurveCnt();
    return n;
}

void TMviGraphCurve::FreeXAxisAt(int Idx)
{
    // The last remaining axis and an index out of range are left alone, but axis 0 becomes the
    // active one in either case.
    if (GetAxiCount() > 1 && Idx >= 0 && Idx < GetAxiCount()) FXAxiLst.AtFree(Idx);
    SetActAxis(0);
}

void TMviGraphCurve::DeleteActAxis()
{
    // The active index is checked as well as the count, because SetActAxis stores whatever it is
    // given.
    if (GetAxiCount() < 2 || FActXAxis < 0 || FActXAxis >= GetAxiCount()) return;
    FXAxiLst.AtFree(FActXAxis);
    SetActAxis(0);
    BildToMonitor();
}

TXAxis* TMviGraphCurve::DeleteAddedAxis()
{
    FClsSet.Clear();
    // Taken before the loop, since afterwards the count is down to one and could no longer tell
    // whether a redraw is due. The loop frees from the end, so axis 0 is the one that survives.
    const bool any = GetAxiCount() > 1;
    while (GetAxiCount() > 1) FXAxiLst.AtFree(GetAxiCount() - 1);
    SetActAxis(0);
    if (any) BildToMonitor();
    return GetXAxis(0);
}

int TMviGraphCurve::GetAxiVisiNum() const
{
    // The result may be 0 when no axis shows a curve; ZeichneBild raises it to 1 before dividing
    // by it.
    int n = 0;
    for (int i = 0; i < GetAxiCount(); ++i) n += GetXAxis(i)->GetShownCrvCnt() > 0 ? 1 : 0;
    return n;
}

int TMviGraphCurve::GetSerCount() const
{
    int n = 0;
    for (int i = 0; i < GetAxiCount(); ++i) n += GetXAxis(i)->GetCurveCnt();
    return n;
}

std::string TMviGraphCurve::GetAxiTitles() const
{
    std::string s;
    for (int i = 0; i < GetAxiCount(); ++i) s += (i ? "+" : "") + GetXAxis(i)->GetAxiShort();
    return s;
}

void TMviGraphCurve::SetActAxis(int Val)
{
    // The changed event fires only for a real change. There is no range check here, unlike in
    // SetActiveAxi, so callers must pass a valid index.
    if (Val == FActXAxis) return;
    FActXAxis = Val;
    if (FOnAxisChanged) FOnAxisChanged(this, Val);
}

bool TMviGraphCurve::SetActiveAxi(int Idx)
{
    // False means that nothing changed, either because the index is out of range or because the
    // axis was active already.
    if (Idx < 0 || Idx >= GetAxiCount() || Idx == FActXAxis) return false;
    FActXAxis = Idx;
    if (FOnAxisChanged) FOnAxisChanged(this, Idx);
    return true;
}

bool TMviGraphCurve::CheckTblNam(const std::string& TblNam) const
{
    using namespace mv_graphcurve_detail;
    for (int i = 0; i < GetAxiCount(); ++i)
        if (SameTextGC(GetXAxis(i)->FTblNam, TblNam)) return true;
    return false;
}

TXAxis* TMviGraphCurve::GetXAxisByTblNam(const std::string& TblNam) const
{
    using namespace mv_graphcurve_detail;
    // The search starts at axis 1 because axis 0 is the answer when nothing matches. Axes with an
    // empty name are skipped, so an empty search text also ends at axis 0.
    for (int i = 1; i < GetAxiCount(); ++i)
        if (!GetXAxis(i)->FTblNam.empty() && SameTextGC(GetXAxis(i)->FTblNam, TblNam)) return GetXAxis(i);
    return GetXAxis(0);
}

void TMviGraphCurve::ClearData()
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->ClearData();
}

// --- painting ---

std::string TMviGraphCurve::PanelDuration(int64_t Ms, TDataClass Cls)
{
    // The span from first to last row lacks the length of the last row, so a step is added that
    // suits its size: 499 ms becomes 500, 1234 ms becomes 1240 and 1240 ms becomes 1250. Above 30
    // s the interval of the data class is added, its table being in seconds.
    int64_t d;
    if (Ms < 500)
        d = Ms + 1;
    else if (Ms <= 30000)
        d = Ms / 10 * 10 + 10;
    else
        d = Ms + int64_t(std::trunc(CMvTmBase[Cls] * 1000));
    return MilliSecToDuration(uint64_t(std::max<int64_t>(d, 0)));
}

void TMviGraphCurve::CenterMsg(TMvCanvas& Can, const QRect& R, const QString& Txt)
{
    Can.Font.Size = font().pointSize() + 4;
    Can.Font.Color = FColFont;
    Can.Brush.Style = bsClear;
    const int32_t lh = Can.TextHeight(QStringLiteral("#"));
    // The first line starts at the middle of the rectangle and further lines go below it, each
    // centred by its own width.
    int32_t y = R.center().y();
    for (const QString& l : Txt.split(QStringLiteral("\r\n"))) {
        Can.TextOut(R.center().x() - Can.TextWidth(l) / 2, y, l);
        y += lh;
    }
}

bool TMviGraphCurve::ZeichneBild(TMvCanvas& Can, const QRect& BaseRect, bool Print)
{
    // A second call while a drawing is still running is refused, as both would work on the same
    // axes and canvas pointers.
    if (FInZeichnen) return false;
    GraphBasics(Can, Print);
    const int keepSize = Can.Font.Size;
    // The destructor gives back the font size and clears the drawing flag on every way out, an
    // exception included. Were the flag left set, no later call would draw anything.
    struct TDone {
        TMviGraphCurve* g;
        TMvCanvas& c;
        int s;
        ~TDone() { c.Font.Size = s, g->FInZeichnen = false; }
    } done{this, Can, keepSize};
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(BaseRect);
    // The width and height of one character are the measure for all margins, so the layout follows
    // the font.
    const int32_t w = Can.TextWidth(QStringLiteral("#")), h = Can.TextHeight(QStringLiteral("#"));
    const int n = std::max(GetAxiVisiNum(), 1);
    const double pf = GetPrintFac(Print);
    // The margin holds the scales: 12 characters for one axis, 15 for several, times the print
    // factor.
    const int32_t leftMarg = BaseRect.left() + int32_t(std::trunc(12 * w * (n == 1 ? 1.0 : 1.25) * pf));
    const int32_t barHei = int32_t(std::trunc(h * 0.33));
    // The panel needs one text line and a thin bar for each shown axis. With h = 15 a bar is 4
    // high, so three axes take 27 pixels.
    const int32_t tmHei = n == 1 ? h + barHei : barHei * n + h;
    const QRect crvR(QPoint(leftMarg, BaseRect.top() + w + tmHei), QPoint(BaseRect.right() - w / 2, BaseRect.bottom() - h));
    // The span and the data class follow every axis with shown curves, not only the last.
    TTSPoint ext{INT64_MAX, 0};
    TDataClass clsBy = mv_Dum;
    std::string idText = GetActiveXAxis() ? GetActiveXAxis()->GetIDStr() : std::string();
    for (int i = 0; i < GetAxiCount(); ++i) {
        // This first pass has to finish before anything is drawn, because each strip needs the
        // common span and not just that of its own axis.
        TXAxis* a = GetXAxis(i);
        if (a->GetShownCrvCnt() == 0) continue;
        a->FAxiTxtLst.clear();
        a->FTxtToDesk = !FTxtToLst;
        a->FExtTimeEna = FExtTimeEna;
        if (a->FTblInf.Valid) clsBy = std::max(clsBy, a->FTblInf.Cls);
        if (a->Count() > 0) {
            const TTSPoint e = a->GetExtTime();
            ext.TS1 = std::min(ext.TS1, e.TS1);
            ext.TS2 = std::max(ext.TS2, e.TS2);
        }
    }
    // If no axis had rows, ext still holds its starting values with TS1 above TS2, and the test
    // leads to the message below. A span of zero length ends there too, since it could not be
    // mapped to pixels.
    if (ext.TS1 > 0 && ext.TS1 < ext.TS2) {
        // Saved cursors belong to axis indexes. When the number of axes has changed they may point
        // to the wrong axis, so all are reset.
        if (int(FCursorLst.size()) != GetAxiCount()) FCursorLst.assign(size_t(GetAxiCount()), CSaveCursor);
        const float rh = float(crvR.height()) / n;
        int jj = 0;
        for (int i = 0; i < GetAxiCount(); ++i) {
            TXAxis* a = GetXAxis(i);
            if (a->GetShownCrvCnt() == 0) continue;
            // The strip number jj counts shown axes only and differs from i as soon as an axis
            // before this one is hidden.
            a->FLstIdx = jj;
            // The index is captured by value since the callback outlives this loop. Each drawing
            // sets it anew, which keeps it right after axes were deleted.
            a->FOnSetCursor = [this, i](TXAxis*, int32_t, const TSaveCursor& RR) { SetCursor(i, RR); };
            a->FExtTime = ext;
            a->FColFont = FColFont;
            a->FPrint = Print;
            a->FCan = &Can;
            // The scale has to be settled before PaintOneAxis turns values into pixels.
            a->CheckAutoScale(!FRoundAftScl, false);
            Can.Brush.Color = FColBG;
            Can.Pen = CrvPen(FColPen, FLnWidFac, psSolid);
            // Each strip starts 3 pixels below the end of the one above: with a height of 300 and
            // three axes, the second runs from 103 to 200. Multiplying rh by jj, instead of adding
            // rounded heights, keeps rounding errors from piling up.
            a->FYSclRec = QRect(QPoint(BaseRect.left(), crvR.top() + int32_t(std::trunc(rh * jj)) + 3),
                                QPoint(crvR.right(), crvR.top() + int32_t(std::trunc(rh * (jj + 1)))));
            QRect cr = a->FYSclRec;
            // The strip spans the full width with the scales; the curve area is the same strip
            // without the left margin.
            cr.setLeft(crvR.left());
            a->SetCurveRec(cr, h);
            // A strip no higher than two text lines has no room for a readable curve and is left
            // empty.
            if (cr.height() > 2 * h) {
                // The mark of the active axis helps on the screen when there is a choice; a print
                // goes without it.
                const bool active = !Print && n > 1 && i == FActXAxis;
                a->PaintOneAxis(Can, this, FLnWidFac, n > 1, active, jj != n - 1, jj == 0, QSize(w, h));
                FTxtDispList.insert(FTxtDispList.end(), a->FAxiTxtLst.begin(), a->FAxiTxtLst.end());
                FTxtDispList.insert(FTxtDispList.end(), a->FAxiExtrLst.begin(), a->FAxiExtrLst.end());
            }
            // The canvas belongs to the caller and may be gone after this call, so the axis must
            // not keep the pointer.
            a->FCan = nullptr;
            ++jj;
        }
        TimePanel(Can, QRect(QPoint(crvR.left(), BaseRect.top() + w), QPoint(crvR.right(), BaseRect.top() + w + tmHei)),
                  barHei, clsBy, ext, w, h);
    } else {
        CenterMsg(Can, BaseRect, QString::fromStdString(idText + "\r\n" + "Es sind keine Daten verfügbar!"));
    }
    return true;
}

void TMviGraphCurve::TimePanel(TMvCanvas& Can, const QRect& R, int32_t BarHei, TDataClass ClsBy, TTSPoint Ext,
                               int32_t w, int32_t h)
{
    Can.Font.Color = FColFont;
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Pen = CrvPen(FColPen, 1, psSolid);
    // From here FXCrvNorm maps the common span to the width of the panel; all bar edges below are
    // read from it.
    FXCrvNorm.SetSclMinMax(Ext.TS1, Ext.TS2, R.left(), R.width());
    Can.FrameRect(R);
    for (int j = 0; j < GetAxiCount(); ++j) {
        TXAxis* a = GetXAxis(j);
        int32_t x1 = FXCrvNorm.TmNorm(a->GetTimeMin()), x2 = FXCrvNorm.TmNorm(a->GetTimeMax());
        // A very short recording at either end would vanish. In a panel from 100 to 500, an axis
        // lying wholly at 100 gets a bar up to 110, and one at 498 starts at 490.
        x2 = std::max(x2, R.left() + 10);
        x1 = std::min(x1, R.right() - 10);
        const int32_t y1 = R.top() + h + j * BarHei;
        Can.Brush = TMvBrush{RGB(250, 128, 114), bsSolid};
        if (x2 > x1) Can.FillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y1 + BarHei - 1)));
        // The visible part is painted over the bar of the whole recording, so the zoom shows as a
        // section of it. The order of the two fills matters.
        const int32_t v1 = FXCrvNorm.TmNorm(a->FTSVisMin), v2 = FXCrvNorm.TmNorm(a->FTSVisMax);
        Can.Brush = TMvBrush{RGB(192, 220, 192), bsSolid};
        if (v2 > v1) Can.FillRect(QRect(QPoint(v1, y1), QPoint(v2 - 1, y1 + BarHei - 1)));
    }
    const int32_t fs = font().pointSize() - 1;
    // The time stamps count nanoseconds; dividing by 1000000 gives the milliseconds that
    // PanelDuration and QDateTime expect.
    const QString dur = QString::fromStdString(fmt::format("<- {} ->", PanelDuration((Ext.TS2 - Ext.TS1) / 1000000, ClsBy)));
    Can.Font.Size = fs;
    // A narrow graph drops the weekday, then the year's century, then the duration, then the end
    // and last the start: the texts never run into each other nor past the panel.
    const std::array<QString, 3> formats = {QStringLiteral("ddd dd.MM.yyyy hh:mm:ss"), QStringLiteral("dd.MM.yyyy hh:mm:ss"),
                                            QStringLiteral("dd.MM.yy hh:mm:ss")};
    QString from, to;
    // Besides answering, fits leaves from and to in the tried format, and the texts drawn later
    // are those of the last try. any_of stops at the first success, so that is the longest format
    // that fits.
    const auto fits = [&](const QString& f, bool withDur) {
        from = QDateTime::fromMSecsSinceEpoch(Ext.TS1 / 1000000, QTimeZone::utc()).toString(f);
        to = QDateTime::fromMSecsSinceEpoch(Ext.TS2 / 1000000, QTimeZone::utc()).toString(f);
        const int32_t side = std::max(Can.TextWidth(from), Can.TextWidth(to));
        // The duration stands in the middle, so each date must fit beside half of it. With a width
        // of 400, w = 8, dates of 130 and a duration of 80, 130 + 8 + 40 = 178 stays within 196.
        return withDur ? side + w + (Can.TextWidth(dur) + 1) / 2 <= (R.width() - w) / 2 : 2 * side + w <= R.width() - w;
    };
    const bool withDur = std::any_of(formats.begin(), formats.end(), [&](const QString& f) { return fits(f, true); });
    // The short circuit is needed: trying the formats again after a success with the duration
    // would overwrite from and to.
    const bool withTo = withDur || std::any_of(formats.begin(), formats.end(), [&](const QString& f) { return fits(f, false); });
    // (fits leaves the shortest dates behind when none fit)
    if (!withTo && Can.TextWidth(from) > R.width() - w) from.clear();
    if (!from.isEmpty()) TextOutput(Can, R.left() + w / 2, R.top() + 1, from, fs, FColFont, alLeft, false, false);
    if (withDur)
        TextOutput(Can, CenterOfTwo(R.left(), R.right(), Can.TextWidth(dur)), R.top() + 1, dur, fs, FColFont, alLeft,
                   false, false);
    if (withTo) TextOutput(Can, R.right() - w / 2, R.top() + 1, to, fs, FColFont, alRight, false, false);
}

// --- mouse, cursors and zoom ---

void TMviGraphCurve::SetCursor(int32_t Idx, const TSaveCursor& RR)
{
    // The list grows when an axis reports an index beyond its end; entries in between get the
    // empty cursor.
    if (Idx < 0) return;
    if (int(FCursorLst.size()) <= Idx) FCursorLst.resize(size_t(Idx) + 1, CSaveCursor);
    FCursorLst[size_t(Idx)] = RR;
    update();
}

void TMviGraphCurve::SetAutoCursor(bool Val)
{
    FAutoCursor = Val;
    // The listener is told on every call, even if the value stays the same.
    if (FOnSetAutoCursor) FOnSetAutoCursor(this, Val);
    setCursor(Val ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (!Val) {
        // (-1, -1) stands for no position. Without this reset, switching the mode on again would
        // start from the old places.
        for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FAutoCrvPnt = QPoint(-1, -1);
        update();
    }
}

void TMviGraphCurve::ShowAutoCursorVal(TXAxis& Axi, QPoint Poi)
{
    if (Axi.FAequi) return;
    // The pixel is turned back into a time and the time into a row, so the read-out belongs to a
    // row of data and not to the bare pointer position.
    Axi.FCursorIdx = Axi.IndexByTime(Axi.FTmNorm.InversVal(Poi.x()));
    FTxtValLst.clear();
    Axi.ShowItmsAtPos(Axi.FCursorIdx, FTxtValLst);
    // Without a text there is nothing to report, and front() below needs at least one entry.
    if (FTxtValLst.empty()) return;
    if (FOnShowCurInfo)
        FOnShowCurInfo(this, fmt::format("{} / {}", FTxtValLst.front().Txt, Axi.FCursorIdx), Axi.GetBinaryStr(), false);
    if (FOnShowCurVal) FOnShowCurVal(this, Axi.FMultiOffs, FTxtValLst);
}

void TMviGraphCurve::paintEvent(QPaintEvent* e)
{
    TMviGraphControl::paintEvent(e);
    if (!FAutoCursor) return;
    // The following cursors are drawn over the finished picture. A mouse move therefore needs just
    // an update() and no new drawing of the curves.
    QPainter p(this);
    TMvCanvas can(p);
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->DrawAutoCursor(&can);
}

void TMviGraphCurve::mouseMoveEvent(QMouseEvent* e)
{
    // Moves with a button or a modifier key are left to the base control.
    if (e->buttons() != Qt::NoButton || e->modifiers() != Qt::NoModifier) {
        TMviGraphControl::mouseMoveEvent(e);
        return;
    }
    const QPoint pt = e->position().toPoint();
    // The axis whose plus and minus fields are tested at the end: the last one, or in cursor mode
    // the one under the pointer.
    TXAxis* last = GetAxiCount() > 0 ? GetXAxis(GetAxiCount() - 1) : nullptr;
    if (FAutoCursor) {
        for (int i = 0; i < GetAxiCount(); ++i) {
            TXAxis* a = GetXAxis(i);
            if (!a->FCrvRec.contains(pt)) continue;
            last = a;
            a->FAutoCrvPnt = pt;
            update();
            ShowAutoCursorVal(*a, pt);
            break;
        }
    } else {
        bool onBar = false;
        for (int i = 0; i < GetAxiCount() && !onBar; ++i)
            for (const TBinRec& b : GetXAxis(i)->FBinRecLst)
                if (b.RRR.contains(pt)) {
                    onBar = true;
                    break;
                }
        setCursor(onBar ? Qt::PointingHandCursor : Qt::CrossCursor);
    }
    // This test comes last because it must win over the pointer shape set above.
    if (last && (last->FMinusPlus[0].contains(pt) || last->FMinusPlus[1].contains(pt))) setCursor(Qt::PointingHandCursor);
}

void TMviGraphCurve::MouseUpPnt(QPoint Pnt)
{
    // For each axis the areas are tried in a fixed order: per-unit field, curves, spectrum line,
    // bars, plus and minus. The first hit ends the search, apart from the bars, which go on to the
    // next axis.
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        if (a->FpUnitRec.contains(Pnt)) {
            std::string txt = fmt::format("{} .. {}", FltToStrShrt(a->FpUntVal.Min, ap1), FltToStrShrt(a->FpUntVal.Max, ap1));
            // The text goes in with the present limits and comes back edited, from the callback if
            // one is set and otherwise from the dialog. A cancelled input changes no limits.
            const bool ok = FAskPUnit ? FAskPUnit(txt) : [&] {
                bool accepted = false;
                const QString r = QInputDialog::getText(this, QStringLiteral("PER-UNIT-LIMITS"),
                                                        QStringLiteral("INPUT: MIN .. MAX"), QLineEdit::Normal,
                                                        QString::fromStdString(txt), &accepted);
                txt = r.toStdString();
                return accepted;
            }();
            if (ok) a->SetPUnitText(txt);
            BildToMonitor();
            return;
        }
        if (a->FCrvRec.contains(Pnt)) {
            a->FFFTLst.FfftCursor = false;
            if (FAutoCursor) {
                a->FAutoCrvPnt = QPoint(-1, -1);
                SetAutoCursor(false);
                // NextCursorValue works on the active axis, so the clicked one has to become
                // active first.
                SetActiveAxi(i);
                // The index is set one short because the step with diNext that follows moves on to
                // the clicked row.
                a->FCursorIdx = a->IndexByTime(a->FTmNorm.InversVal(Pnt.x())) - 1;
                NextCursorValue(diNext);
                return;
            }
            // The first click into another axis only makes it active; a second one is needed to
            // set the cursor there.
            if (i != FActXAxis) {
                SetActiveAxi(i);
                BildToMonitor();
                return;
            }
            a->FAutoCrvPnt = QPoint(-1, -1);
            const int64_t t = a->FTmNorm.InversVal(Pnt.x());
            const int idx = a->IndexByTime(t);
            if (idx > 0) {
                // The nearer of the two rows around the time; the earlier one on a tie.
                const bool later = a->RowTS(idx) - t < t - a->RowTS(idx - 1);
                a->FCursorIdx = later ? idx - 1 : idx;
                NextCursorValue(later ? diNext : diPrev);
            } else {
                a->FCursorIdx = idx;
                NextCursorValue(diNext);
            }
            return;
        }
        if (a->FFFTLst.Count() > 0 && a->FAddShow == addOff && a->FFFTLst.FSpeLinRect.contains(Pnt)) {
            FTxtValLst.clear();
            a->FFFTLst.FfftCursor = true;
            // The marked pixel is computed from the frequency the cursor reports after being set,
            // not from the pointer, so line and read-out agree.
            a->FFFTLst.SetFFTCursFreq(float(a->FFFTLst.FfftXNrm.InversVal(Pnt.x())));
            a->FClickFFTPnt = a->FFFTLst.FfftXNrm.YNorm(a->FFFTLst.FreqOfCursPos());
            FForceGene = true;
            a->DrawFFTCursor();
            ShowClickCurValue(*a);
            BildToMonitor();
            return;
        }
        if (a->FFFTLst.FBinFFTRect.contains(Pnt)) {
            // A bar of events, flags or recorder entries; the other axes are still tested.
            const auto hit = std::find_if(a->FBinRecLst.begin(), a->FBinRecLst.end(), [&](const TBinRec& b) {
                // Under addRec only bars with the codes 18 and 19 react to a click; with events
                // and flags each bar does.
                return b.RRR.contains(Pnt) && (a->FAddShow != addRec || int32_t(b.Bin) == 18 || int32_t(b.Bin) == 19);
            });
            if (hit != a->FBinRecLst.end()) {
                if (a->FAddShow == addEvt && FOnShowCurInfo && FOnShowEvent)
                    FOnShowEvent(this, hit->TS, TEN50160Grp(hit->Bin & 0xFF),
                                 fmt::format("{} {}", TMvTimeProgs::NovaTS_to_Str(hit->TS), hit->Info));
                if (a->FAddShow == addFlg && FOnShowCurInfo)
                    FOnShowCurInfo(this, FlagStatusText(hit->TS, uint32_t(hit->Bin)), "", true);
                if (a->FAddShow == addRec && FOnShowRecorder)
                    FOnShowRecorder(this, hit->TS, int32_t(hit->Bin), hit->Info, hit->RecID);
            }
            continue;
        }
        for (int k = 0; k < 2; ++k)
            if (a->FMinusPlus[size_t(k)].contains(Pnt)) {
                // Each click moves the number by 5 and stops at 20 and 100: from 40 the first
                // field leads to 35, the second to 45.
                FFrqNum = std::clamp(FFrqNum + (k == 0 ? -5 : 5), 20, 100);
                BildToMonitor();
                return;
            }
    }
}

void TMviGraphCurve::MouseUpRect(QRect Zoom)
{
    int32_t l = Zoom.left(), r = Zoom.right();
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        // The dragged edges are limited to the curve area, so a rectangle pulled past it zooms to
        // the edge and not to times outside the picture.
        l = std::clamp(l, a->FCrvRec.left(), a->FCrvRec.right() - 1);
        r = std::clamp(r, a->FCrvRec.left(), a->FCrvRec.right() - 1);
        const QPoint tl(Zoom.left(), Zoom.top());
        // The start corner picks the axis. Its x is first lifted to the left edge of the curves,
        // so a drag begun over the scales at x = 40 still counts for an axis whose curves start at
        // 100.
        if (a->FCrvRec.contains(QPoint(std::max(tl.x(), a->FCrvRec.left()), tl.y())) && a->Count() > 0) {
            const int64_t t1 = a->FTmNorm.InversVal(l), t2 = a->FTmNorm.InversVal(r);
            a->SetZoomTimeRgn(t1, t2);
            // With a common time span the other axes take the same region, or the strips would no
            // longer line up.
            if (FExtTimeEna)
                for (int j = 0; j < GetAxiCount(); ++j)
                    if (j != i) GetXAxis(j)->SetZoomTimeRgn(t1, t2);
            SetActiveAxi(i);
            BildToMonitor();
            return;
        }
        // The spectrum takes its limits from the unclamped edges and needs the start corner inside
        // its own area.
        if (a->FFFTLst.FBinFFTRect.contains(tl)) {
            a->FFFTLst.SetIdxFromFreq(float(a->FFFTLst.FfftXNrm.InversVal(Zoom.left())),
                                      float(a->FFFTLst.FfftXNrm.InversVal(Zoom.right())));
            BildToMonitor();
            return;
        }
    }
}

void TMviGraphCurve::MouseReset(QPoint Pnt)
{
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        if (a->FCrvRec.contains(Pnt)) {
            SetActiveAxi(i);
            // As in MouseUpRect, a common time span means that the other axes leave the zoom
            // together with this one.
            if (FExtTimeEna)
                for (int j = 0; j < GetAxiCount(); ++j)
                    if (j != i) GetXAxis(j)->ResetTimeZoom(true), GetXAxis(j)->ReSetMarker();
            a->ResetTimeZoom(true);
            a->ReSetMarker();
            BildToMonitor();
            return;
        }
        if (a->FFFTLst.FBinFFTRect.contains(Pnt)) {
            // ResetIndex shows the whole spectrum again, index 0 to half the samples: 1024 samples
            // give 0 to 512.
            a->FFFTLst.FfftSclRec.ResetIndex(a->FFFTLst.SampleNum());
            BildToMonitor();
            return;
        }
    }
}

void TMviGraphCurve::ShowClickCurValue(TXAxis& Axi)
{
    // Both listeners are required, since the text list and the info line belong together.
    if (!FOnShowCurVal || !FOnShowCurInfo) return;
    const bool keep = FLockDraw;
    // Drawing stays locked while the listeners run. The destructor puts back the former state on
    // each return, so a lock held by the caller survives.
    FLockDraw = true;
    struct TUnlock {
        TMviGraphCurve* g;
        bool k;
        ~TUnlock() { g->SetLockDraw(k); }
    } unlock{this, keep};
    if (Axi.FFFTLst.Count() > 0 && Axi.FAddShow == addOff) {
        const TFFTList& f = Axi.FFFTLst;
        // Entries are appended; the callers clear the list, which lets NextCursorValue gather
        // several axes in it. The sign tells whether the click lies before or after the trigger,
        // and min and max keep the difference itself positive.
        FTxtValLst.push_back({fmt::format("{}: {} {}{}", Axi.FTblInf.IDFull, "Zeitpunkt der Störung",
                                          Axi.FClickTS >= Axi.FTSTrg ? "+" : "-",
                                          Axi.FTmNorm.TDDifAsMicSecStr(std::min(Axi.FTSTrg, Axi.FClickTS),
                                                                       std::max(Axi.FTSTrg, Axi.FClickTS))),
                              clBlack, false});
        FTxtValLst.push_back({fmt::format("FFT: F={} / SPEC={} Max-Scale={}", FltToStrShrt(f.FreqOfCursPos(), ap1, "Hz"),
                                          f.FfftFrqIdx, f.FSclInfo),
                              clBlack, false});
        // n counts only the shown curves with an FFT scale, as that is the index ComplexAsStr is
        // given. If curves 0 and 2 qualify, they ask for spectra 0 and 1.
        int n = 0;
        for (int c = 0; c < Axi.GetCurveCnt(); ++c)
            if (Axi.GetShowCurve(c) && Axi.GetYAxiScale(c) == scFFT) {
                const TScaleRec s = Axi.GetScale(c);
                FTxtValLst.push_back({fmt::format("{} -> {}", Axi.GetSym(c), f.ComplexAsStr(n++, s.AftPnt, s.Unt)),
                                      Axi.GetColor(c), true});
            }
        f.AddSymmComponents(FTxtValLst);
        FOnShowCurVal(this, Axi.FMultiOffs, FTxtValLst);
        FOnShowCurInfo(this, FTxtValLst.front().Txt, "", false);
        return;
    }
    // A negative index means that no cursor is set.
    if (Axi.FAequi || Axi.FCursorIdx < 0) return;
    Axi.ShowItmsAtPos(Axi.FCursorIdx, FTxtValLst);
    if (FTxtValLst.empty()) return;
    FOnShowCurVal(this, Axi.FMultiOffs, FTxtValLst);
    FOnShowCurInfo(this, FTxtValLst.front().Txt, Axi.GetBinaryStr(), false);
}

void TMviGraphCurve::NextCursorValue(TCursDirect Dir)
{
    TXAxis* act = GetActiveXAxis();
    if (!act) return;
    // The step comes first because it settles FClickTS, the time that the other axes look up
    // below.
    act->NextCursValue(Dir);
    // Cleared once for all axes: every call of ShowClickCurValue then adds its lines and reports
    // the list gathered so far.
    FTxtValLst.clear();
    ShowClickCurValue(*act);
    if (GetAxiCount() < 2) return;
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        if (a == act || a->Count() == 0) continue;
        a->FCursorIdx = a->IndexByTime(act->FClickTS);
        // The row has just been chosen by time, so the other axes take it with diNot and make no
        // step of their own.
        a->NextCursValue(diNot);
        ShowClickCurValue(*a);
    }
}

void TMviGraphCurve::SetMarker()
{
    GetActiveXAxis()->SetMarker();
    BildToMonitor();
}

// --- settings ---

std::string TMviGraphCurve::GetBaseSetting() const
{
    const TXAxis* a = GetActiveXAxis();
    // One field carries two settings: the stack type in the low bits and the limit line as 4. Type
    // 2 with the line on is written as 6, and a graph without an active axis writes type 1.
    const int stack = (a ? int(a->FStack) : 1) + (FLimLine ? 4 : 0);
    const TFontRec fr = FontRecFromQFont(font(), ToQColor(FColFont));
    return fmt::format("{};{};{};{};{};{};{};{};{};{}", a && a->FFixYScale ? 1 : 0, stack, int(FLegExt),
                       FAutoScale ? 1 : 0, ColorToString(FColPen), ColorToString(FColBG), int(FLegSet[0]),
                       int(FLegSet[1]), ColorToString(FColStop), FontToStr(fr));
}

void TMviGraphCurve::SetBaseSetting(const std::string& Val)
{
    // An empty text stands for no stored setting: automatic scaling is switched on and the rest
    // stays as it is.
    if (Val.empty()) {
        FAutoScale = true;
        return;
    }
    // A working copy, because each read below takes one field off its front. The order has to
    // match GetBaseSetting.
    std::string s = Val;
    SetFixYScale(IntFromStr(s, 0) > 0);
    // Read here to keep the field order, but applied only at the end. A number outside 0 to 65535
    // throws.
    const int32_t stack = IntFromStr(s, 1);
    if (stack < 0 || stack > 65535) throw std::out_of_range("SetBaseSetting: stack field out of range");
    FLegExt = TExtLegend(std::clamp(IntFromStr(s, 1), 0, 2));
    FLegShow = FLegExt > legOff;
    FAutoScale = IntFromStr(s, 0) > 0;
    SetColPen(ColorFromStr(s, clBlack));
    SetColBG(ColorFromStr(s, clWhite));
    FLegSet[0] = uint8_t(IntFromStr(s, 1) & 0xFF);
    FLegSet[1] = uint8_t(IntFromStr(s, 1) & 0xFF);
    SetColStop(ColorFromStr(s, clWhite));
    // The font is the last field and optional; when nothing is left, the present font stays.
    if (!Trim(s).empty()) {
        QFont f = font();
        QColor c = ToQColor(FColFont);
        AssignFontRec(f, c, StrToFontRec(s));
        setFont(f);
    }
    SetLimLine((stack & 4) != 0);
    // The low two bits could hold 3, which is brought down to 2. A stored 6 thus gives the limit
    // line and type 2.
    if (GetActiveXAxis()) GetActiveXAxis()->SetStack(TStackTyp(std::min(stack & 3, 2)));
}

void TMviGraphCurve::GetAnaSettings(std::vector<std::string>& SL) const
{
    // The result is a list of name=value lines: one for the graph under SETTING, then one for each
    // curve under its symbol.
    SL.push_back("SETTING=" + GetBaseSetting());
    for (int i = 0; i < GetAxiCount(); ++i) {
        const TXAxis* a = GetXAxis(i);
        for (int c = 0; c < a->GetCurveCnt(); ++c)
            SL.push_back(fmt::format("{}={}", a->GetNorm(c).SymSQL, a->GetNormStr(c)));
    }
}

void TMviGraphCurve::SetAnaSettings(const std::vector<std::string>& SL)
{
    using namespace mv_graphcurve_detail;
    auto find = [&](const std::string& name, std::string& val) {
        for (const auto& l : SL) {
            // Only the first equals sign separates, so a value may contain more of them. The first
            // line with a matching name wins, upper and lower case being the same.
            const size_t p = l.find('=');
            if (p != std::string::npos && SameTextGC(l.substr(0, p), name)) {
                val = l.substr(p + 1);
                return true;
            }
        }
        return false;
    };
    std::string v;
    // Names that are not in the list leave their settings untouched, here as well as for the
    // curves below.
    if (find("SETTING", v)) SetBaseSetting(v);
    // Read under the name they are written with: the symbol of the database.
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        for (int c = 0; c < a->GetCurveCnt(); ++c)
            if (find(a->GetNorm(c).SymSQL, v)) a->SetNormStr(c, v);
    }
    BildToMonitor();
}

void TMviGraphCurve::SetFixYScale(bool Val)
{
    // The flag lives in each axis, not in the graph. The getter asks the active axis, which is
    // enough as long as all are set together.
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FFixYScale = Val;
    BildToMonitor();
}

void TMviGraphCurve::SetLimLine(bool Val)
{
    // Kept in the graph as well, because GetBaseSetting writes it from there.
    FLimLine = Val;
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->SetLimLine(Val);
    BildToMonitor();
}

void TMviGraphCurve::SetNightMode(bool Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FNightMode = Val;
    BildToMonitor();
}

void TMviGraphCurve::SetAddShow(TAddShow Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->SetAddShow(Val);
    BildToMonitor();
}

void TMviGraphCurve::SetMaxLstCnt(int Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->SetMaxLstCnt(Val);
}

int TMviGraphCurve::GetMaxLstCnt() const
{
    // The axes may differ in their limit; the greatest one is reported.
    int m = 0;
    for (int i = 0; i < GetAxiCount(); ++i) m = std::max(m, GetXAxis(i)->MaxLstCnt());
    return m;
}

TAddShow TMviGraphCurve::GetAddShow() const
{
    TAddShow r = addOff;
    // If axes differ, the last one with a mode other than addOff decides.
    for (int i = 0; i < GetAxiCount(); ++i)
        if (GetXAxis(i)->FAddShow != addOff) r = GetXAxis(i)->FAddShow;
    return r;
}

void TMviGraphCurve::SetExtLabel(bool Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FExtLabel = Val;
    BildToMonitor();
}

void TMviGraphCurve::SetAvgLine(bool Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FAvgLine = Val;
    BildToMonitor();
}

void TMviGraphCurve::SetRegLine(bool Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FRegLine = Val;
    BildToMonitor();
}

void TMviGraphCurve::SetITICThresh(const std::string& Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->SetITICThreshold(Val);
    BildToMonitor();
}

bool TMviGraphCurve::GetFixYScale() const { return GetActiveXAxis() && GetActiveXAxis()->FFixYScale; }

bool TMviGraphCurve::GetFixedScale() const { return GetActiveXAxis() && GetActiveXAxis()->FFixScaling; }

void TMviGraphCurve::SetFixedScale(bool Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FFixScaling = Val;
    BildToMonitor();
}

bool TMviGraphCurve::GetNightMode() const { return GetActiveXAxis() && GetActiveXAxis()->FNightMode; }

void TMviGraphCurve::SetStackForce(bool Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FStackForce = Val;
    BildToMonitor();
}

void TMviGraphCurve::SetITICShow(bool Val)
{
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->FITICShow = Val;
    BildToMonitor();
}

bool TMviGraphCurve::GetAequi() const { return GetActiveXAxis() && GetActiveXAxis()->FAequi; }

void TMviGraphCurve::SetAequi(bool Val)
{
    // Unlike the setters above, this one changes the active axis alone; SetRMS and SetFixDateFrm
    // below do the same.
    if (GetActiveXAxis()) GetActiveXAxis()->FAequi = Val;
    BildToMonitor();
}

bool TMviGraphCurve::GetRMS() const { return GetActiveXAxis() && GetActiveXAxis()->FRecARMS; }

void TMviGraphCurve::SetRMS(bool Val)
{
    if (GetActiveXAxis()) GetActiveXAxis()->FRecARMS = Val;
    BildToMonitor();
}

void TMviGraphCurve::SetFixDateFrm(TFixDateFrm Val)
{
    if (GetActiveXAxis()) GetActiveXAxis()->SetFixDateFrm(Val);
    BildToMonitor();
}

void TMviGraphCurve::SetSampleRate(double Val)
{
    if (GetActiveXAxis()) GetActiveXAxis()->SetSampleRate(Val);
}

TFFTSclRec TMviGraphCurve::GetFFTSclRec() const
{
    // Without an active axis the caller gets a record with default values, not an error.
    return GetActiveXAxis() ? GetActiveXAxis()->FFFTLst.FfftSclRec : TFFTSclRec{};
}

void TMviGraphCurve::SetFFTSclRec(const TFFTSclRec& Val)
{
    if (GetActiveXAxis()) GetActiveXAxis()->FFFTLst.SetFFTSclRec(Val);
}

void TMviGraphCurve::SetFileFlag(bool Val)
{
    FFileFlag = Val;
    BildToMonitor();
}

int32_t TMviGraphCurve::TimeAdjustByMaker()
{
    TXAxis* act = GetActiveXAxis();
    if (!act) return 0;
    // The time comes from the first marker of the active axis. An unset marker, or one past the
    // last row, changes nothing; the return value is 0 in every case.
    const int m = act->GetMarker(0);
    if (m < 0 || m >= act->Count()) return 0;
    for (int i = 0; i < GetAxiCount(); ++i)
        if (GetXAxis(i) != act) GetXAxis(i)->AdjustTime(act->RowTS(m));
    return 0;
}

void TMviGraphCurve::AutoScaleAllCurves(bool Force)
{
    // Force scales even when automatic scaling is off. ZeichneBild passes false at this place, so
    // a redraw does not force it.
    for (int i = 0; i < GetAxiCount(); ++i) GetXAxis(i)->CheckAutoScale(!FRoundAftScl, Force || FAutoScale);
    BildToMonitor();
}

void TMviGraphCurve::ResetAll()
{
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        a->ResetTimeZoom(false);
        a->ReSetMarker();
        a->FScaled = 0;
        a->SetDispCurve(dmCurve);
    }
    if (const QWidget* p = parentWidget())
        setGeometry(0, 0, std::max(GetMinWidth(), p->width()), std::max(GetMinHeight(), p->height()));
    BildToMonitor();
}

std::pair<TXAxis*, int> TMviGraphCurve::FirstCurveById(int32_t Id) const
{
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        // Axes and their curves are searched in order and the first match is returned. Callers
        // must test the pointer before they use the index, which is -1 when nothing was found.
        for (int c = 0; c < a->GetCurveCnt(); ++c)
            if (a->Curve(c)->FIndex == Id) return {a, c};
    }
    return {nullptr, -1};
}

void TMviGraphCurve::SetNorm(int32_t Id, const TNormRec& Nrm)
{
    const auto [a, c] = FirstCurveById(Id);
    if (!a) return;
    // The range is also stored as the saved one, so that it agrees with the new norm.
    a->SetSave(c, Nrm.Scale.MinMax);
    a->SetNorm(c, Nrm);
}

void TMviGraphCurve::SetMinMaxRec(int32_t Id, const TMinMaxRec& MM)
{
    for (int i = 0; i < GetAxiCount(); ++i) {
        TXAxis* a = GetXAxis(i);
        // All curves with this Id are changed here, on every axis, whereas SetNorm and SetScaleRec
        // stop at the first.
        for (int c = 0; c < a->GetCurveCnt(); ++c)
            if (a->Curve(c)->FIndex == Id) a->SetMinMax(c, MM), a->SetSave(c, MM);
    }
}

void TMviGraphCurve::SetScaleRec(int32_t Id, const TScaleRec& Scl)
{
    if (const auto [a, c] = FirstCurveById(Id); a) a->SetScale(c, Scl);
}

void TMviGraphCurve::AutoScaleOneCurve(int32_t Id)
{
    if (const auto [a, c] = FirstCurveById(Id); a) a->AutoScaleOne(c, !FRoundAftScl, true);
}

bool TMviGraphCurve::EqualScaled(int32_t Id, const std::string& Sta, const TScaleRec& Scl) const
{
    using namespace mv_graphcurve_detail;
    const auto [a, c] = FirstCurveById(Id);
    if (!a) return false;
    const TNormRec& n = a->Curve(c)->FNorm;
    // A hidden curve never counts as equal; otherwise value group, unit and station must agree,
    // the two texts regardless of case.
    return n.Scale.Show && n.Scale.ValGrp == Scl.ValGrp && SameTextGC(n.Scale.Unt, Scl.Unt) && SameTextGC(n.Stat, Sta);
}

// --- summation ---

bool TMviGraphCurve::EqualDataCls() const
{
    return FClsSet.Count() == 1;
}

void TMviGraphCurve::CalculateSumme()
{
    using namespace mv_graphcurve_detail;
    const int N = GetAxiCount();
    if (FJoinDisp == joOff || N < 2) return;
    // The result goes to the last axis, which must be marked as the sum axis. Without that mark
    // the method would wipe measured data.
    TXAxis* sum = GetXAxis(N - 1);
    if (!sum->FIsSumAxi) return;
    // A sum needs a single curve; a join needs one for each source axis, so four axes give three
    // curves.
    const int C = FJoinDisp == joSum ? 1 : N - 1;
    auto symIdx = [&](const TXAxis* a) {
        for (int c = 0; c < a->GetCurveCnt(); ++c)
            if (SameTextGC(a->GetNorm(c).SymSQL, FSumSym)) return c;
        // An axis without the wanted symbol takes part with its first curve.
        return 0;
    };
    sum->ClearData();
    sum->SetMaxLstCnt(GetXAxis(0)->MaxLstCnt());
    sum->FTblInf = GetXAxis(0)->FTblInf;
    sum->SetCurveCnt(C);
    for (int j = 0; j < C; ++j) {
        const TXAxis* src = GetXAxis(j);
        // In a sum the loop runs once, so name, unit and scale come from axis 0. In a join the
        // station is put before the symbol and the colour shifted by j, so that like curves can be
        // told apart.
        TNormRec n = src->GetNorm(symIdx(src));
        n.Scale.Show = true;
        if (FJoinDisp == joJoin) {
            n.SymSyno = n.Stat + ":" + n.SymSyno;
            n.ColNum = (n.ColNum + j) % 20;
        }
        sum->SetNorm(j, n);
    }
    int64_t intSec = 10, tsMin = INT64_MAX, tsMax = INT64_MIN;
    for (int j = 0; j + 1 < N; ++j) {
        const TXAxis* src = GetXAxis(j);
        if (src->Count() == 0) continue;
        // The coarsest source sets the step of the grid, with 10 s as the least; a finer grid
        // would have rows that this source could never fill.
        if (src->FTblInf.Valid) intSec = std::max<int64_t>(intSec, int64_t(CMvTmBase[src->FTblInf.Cls]));
        tsMin = std::min(tsMin, src->GetTimeMin());
        tsMax = std::max(tsMax, src->GetTimeMax());
    }
    // Without a single source row the limits keep their starting values, and no grid can be laid.
    if (tsMin > tsMax) return;
    const std::vector<float> zeros(size_t(C), 0.0f);
    // The grid runs to the first step at or past tsMax: 25 s in steps of 10 s give rows at 0, 10,
    // 20 and 30. The cap of a million rows ends the loop for very long spans.
    for (int64_t t = tsMin;; t += intSec * 1000000000) {
        sum->AddItem(t, zeros, 0, 0);
        if (t >= tsMax || sum->Count() >= 1000000) break;
    }
    const int L = sum->Count() - 1;
    const double totalSecs = double((tsMax - tsMin) / 1000000000);
    std::vector<int> contrib(size_t(sum->Count()), 0);
    for (int j = 0; j + 1 < N; ++j) {
        const TXAxis* src = GetXAxis(j);
        const int s = symIdx(src);
        int last = -1;
        for (int r = 0; r < src->Count(); ++r) {
            // All rows within one second: every row belongs to the single grid row.
            const int slot = totalSecs > 0
                                 ? RoundHalfEven(double((src->RowTS(r) - tsMin) / 1000000000) / totalSecs * L)
                                 : 0;
            // Only the first row of an axis that falls into a slot is used. An axis thus adds to a
            // slot at most once, and contrib can serve as a count of axes.
            if (slot <= last || slot < 0 || slot > L) continue;
            last = slot;
            if (FJoinDisp == joSum)
                sum->SetVal(slot, 0, sum->Val(slot, 0) + src->Val(r, s));
            else
                sum->SetVal(slot, j, src->Val(r, s));
            ++contrib[size_t(slot)];
        }
    }
    // Rows to which not every source axis contributed would show too low a sum or a false zero, so
    // they go. Running backwards keeps the indexes of the rows still to be tested valid.
    for (int r = L; r >= 0; --r)
        if (contrib[size_t(r)] != N - 1) sum->AtFree(r);
    // The scaling waits until the incomplete rows are gone, or their values would still widen the
    // range.
    sum->CheckAutoScale(false, true);
    sum->FPlant = sum->FAddTitle;
    sum->FField = std::to_string(sum->Count());
}

// --- output ---

void TMviGraphCurve::DataToClip()
{
    if (GetActiveXAxis()) GetActiveXAxis()->DataToClip();
}

void TMviGraphCurve::FFTDataToClip()
{
    if (GetActiveXAxis() && GetActiveXAxis()->FFFTLst.Count() > 0) GetActiveXAxis()->FFTDataToClip();
}

bool TMviGraphCurve::DataToFile(const std::string& FN, uint32_t& ExiCode)
{
    TXAxis* a = GetActiveXAxis();
    if (!a) return false;
    return a->DataToFile(FN, FExportFrm, Trim(CheckItem(a->FTblInf.IDFullBB, FStatID)), Trim(CheckItem(a->FPlant, FPlant)),
                         ExiCode);
}

bool TMviGraphCurve::ExportToFile(const std::string& FN, TFileExt Ext, uint32_t& ExiCode)
{
    // The picture formats leave the code at 0 and return true; the data formats pass on the result
    // of DataToFile. The chosen FExportFrm stays set afterwards.
    ExiCode = 0;
    switch (Ext) {
    case fiCSV: FExportFrm = expExcel; return DataToFile(FN, ExiCode);
    case fiCFG: FExportFrm = expComtrade; return DataToFile(FN, ExiCode);
    case fiPQD: FExportFrm = expPQDif; return DataToFile(FN, ExiCode);
    case fiJPG: {
        const auto [w, h] = GetPageSize(true, 1.5);
        GraphicToJPGFile(FN, QSize(w, h));
        return true;
    }
    case fiWmf: GraphicToMetaFile(FN, true); return true;
    case fiPDF: {
        GraphicToPDFFile(FN);
        return true;
    }
    default: FExportFrm = expCSV; return DataToFile(FN, ExiCode);
    }
}

std::string TMviGraphCurve::DefaultFileName() const
{
    return GetActiveXAxis() ? GetActiveXAxis()->DefaultFileName() : std::string();
}

std::string TMviGraphCurve::FlagStatusText(int64_t TS, uint32_t F)
{
    // Shows the flags three ways: in hexadecimal, as bits from high to low, and as the text of the
    // flags that are set.
    return fmt::format("{}\r\n{}: {:X}H \r\n{}: {}\r\n\r\n{}", TMvTimeProgs::NovaTS_to_Str(TS), "STATUS", F, "BINARY",
                       UInt32ToBinH2L(F, TUInt32BitSet::All(), {'0', '1'}, ' '),
                       GetFlaggingInfo(TMvNovaFlagSet::FromUInt64(F)));
}

std::vector<std::string> TMviGraphCurve::EventLines() const
{
    std::vector<std::string> L;
    const TXAxis* a = GetActiveXAxis();
    // Only events and flags have lines to offer. Other modes give an empty list, which EventToClip
    // takes as a reason to leave the clipboard alone.
    if (!a || (a->FAddShow != addEvt && a->FAddShow != addFlg)) return L;
    for (const TBinRec& b : a->FBinRecLst) {
        if (a->FAddShow == addEvt) {
            L.push_back(fmt::format("{}\t{}", TMvTimeProgs::NovaTS_to_StrMilSec(b.TS), b.Info));
        } else {
            const uint32_t F = uint32_t(b.Bin);
            L.push_back(fmt::format("{}\t{}\t{}", TMvTimeProgs::NovaTS_to_Str(b.TS),
                                    UInt32ToBinH2L(F, TUInt32BitSet::All(), {'0', '1'}, ' '),
                                    GetFlaggingInfo(TMvNovaFlagSet::FromUInt64(F))));
        }
    }
    return L;
}

void TMviGraphCurve::EventToClip()
{
    const std::vector<std::string> L = EventLines();
    if (L.empty()) return;
    TClipLst cl;
    for (const auto& s : L) cl.Add(s);
    cl.CopyToClip();
}

int64_t TMviGraphCurve::GetTSStart()
{
    const TXAxis* a0 = GetXAxis(0);
    // For a recorder record both GetTSStart and GetTSStop return the trigger time and not the
    // limits of the rows.
    if (a0 && a0->FRecTyp != reNone) return a0->FTSTrg;
    int64_t t = 1893369600000000000;
    for (int i = 0; i < GetAxiCount(); ++i)
        if (GetXAxis(i)->Count() > 0) t = std::min(t, GetXAxis(i)->GetTimeMin());
    return t;
}

int64_t TMviGraphCurve::GetTSStop()
{
    const TXAxis* a0 = GetXAxis(0);
    if (a0 && a0->FRecTyp != reNone) return a0->FTSTrg;
    // 0 is the starting value of the maximum and the result when no axis reports a later time.
    int64_t t = 0;
    for (int i = 0; i < GetAxiCount(); ++i) t = std::max(t, GetXAxis(i)->GetTimeMax());
    return t;
}

} // namespace mv

#include "moc_MviGraphCurve.cpp"
