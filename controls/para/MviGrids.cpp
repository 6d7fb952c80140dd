/*
 * Draws grid cells by their cell type and joins a grid model to a Qt table view. Painting runs
 * from the delegate through the view's virtual PaintCell to PaintGridCell, which leaves the width
 * of a cell's active area in the Len of its style. The mouse handlers read that Len to tell a
 * click on the button part from one beside it, so they depend on the cell having been painted
 * before. Input goes back to the model as clicks, keys or edited text, and the model answers
 * through callbacks set in the view's constructor, chiefly OnShow, which leads to Refresh.
 */
#include "MviGrids.h"

#include "MviEditMask.h"
#include "MviGraphStatistics.h"
#include "MvClipboard.h"
#include "MvColorsFonts.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvQtText.h"
#include "MvStrLists.h"
#include "MvUiMisc.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>
#include <QStyledItemDelegate>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mv {

namespace mv_grids_detail {

// Indexed by the cell's value after it has been clamped to 0..2; the numbers hold blue in the high
// byte and red in the low one.
inline constexpr std::array<TColor, 3> CGridLampColor = {0x00D7FF, 0x0000FF, 0x00FF00};  // yellow, red, green
// Indexed by the row's Color parameter. Entry 0 is a filler, as the painter looks up a tint for 1
// to 3 alone.
inline constexpr std::array<TColor, 4> CGridRowTint = {0, clSkyBlue, clCream, clMoneyGreen};

QColor GridCol(TColor c) { return ToQColor(c); }

// Light falls from the upper left: a raised frame has light top and left edges and dark bottom and
// right ones, a sunken frame the reverse. The lines lie on the outermost pixels inside r. The
// painter's pen is left changed, so callers set their own afterwards.
void Frame3D(QPainter& p, const QRect& r, bool raised)
{
    const QColor hi = QApplication::palette().color(QPalette::Light);
    const QColor sh = QApplication::palette().color(QPalette::Dark);
    p.setPen(QPen(raised ? hi : sh, 1));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QPen(raised ? sh : hi, 1));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

int TextW(const QPainter& p, const char* t) { return p.fontMetrics().horizontalAdvance(QString::fromLatin1(t)); }

// What the cells measure and the texts they draw, kept per font and resolution: measuring and
// laying out shape the text, which costs more than drawing it, and a grid of a thousand rows asks
// again for the same few widths and texts.
struct TGridTextWidths {
    // Font and Dpi are the key for everything below; a Hash of 0 means that nothing has been
    // measured yet.
    QFont Font;
    int Dpi = 0;
    int Hash = 0, I = 0, Dots = 0;
    qreal LineH = 0;
    struct TText {
        QStaticText Text;
        qreal Advance = 0;
        bool Kept = false;  // false: drawn afresh (a control character, or a layout that differs)
    };
    // Keyed by the text alone, which is enough because the map is emptied whenever the font or the
    // resolution changes.
    std::unordered_map<std::string, TText> Texts;
};

// Returns the measurements for the painter's present font. One font is held at a time, so a call
// under another font overwrites the numbers and drops the kept texts; a caller that needs a width
// across a font change has to copy it first, as PaintGridCell does with hash.
TGridTextWidths& GridTextWidths(const QPainter& p)
{
    // Never destroyed: its fonts must not outlive the application's font engines at exit.
    static TGridTextWidths& w = *new TGridTextWidths;
    const int dpi = p.device() ? p.device()->logicalDpiY() : 0;
    // Fonts can compare equal and still differ in which attributes were set explicitly, so the
    // resolve mask is compared as well.
    if (w.Dpi != dpi || w.Hash == 0 || !(w.Font == p.font()) || w.Font.resolveMask() != p.font().resolveMask()) {
        w.Font = p.font();
        w.Dpi = dpi;
        w.Hash = TextW(p, "#");
        w.I = TextW(p, "I");
        w.Dots = TextW(p, "...");
        w.LineH = QFontMetricsF(p.font(), p.device()).height();
        w.Texts.clear();
    }
    return w;
}

// One line of text as drawText(r, flags, text) draws it (left or centred, centred vertically),
// from its kept layout where the text fits the rectangle; else, or under a scaling painter,
// drawn afresh.
void GridText(QPainter& p, const QRect& r, int flags, const std::string& text)
{
    if (text.empty()) return;
    TGridTextWidths& w = GridTextWidths(p);
    auto it = w.Texts.find(text);
    if (it == w.Texts.end()) {
        // Bounds the memory: at 4096 texts the whole map is emptied and fills again from what is
        // on screen. No entry is in use at this point, since the iterator is replaced by the one
        // emplace returns.
        if (w.Texts.size() >= 4096) w.Texts.clear();
        TGridTextWidths::TText t;
        const QString q = ToQ(text);
        // Characters below 0x20, such as tab and line feed, have a meaning of their own in
        // drawText, so texts with them are marked for the slow way. The entry is still stored,
        // which saves testing them again.
        t.Kept = std::none_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
        if (t.Kept) {
            QTextLayout lay(q, w.Font, p.device());
            lay.beginLayout();
            const QTextLine line = lay.createLine();
            lay.endLayout();
            t.Advance = line.horizontalAdvance();
            t.Text.setText(q);
            t.Text.setTextFormat(Qt::PlainText);
            // Lays the text out now, without a transform, so that its size can be compared with
            // the line measured for the painter's own device.
            t.Text.prepare(QTransform(), w.Font);
            // A device of another resolution than the one the kept layout assumes: drawn afresh.
            t.Kept = line.isValid() && std::abs(t.Text.size().width() - line.naturalTextWidth()) < 0.01;
        }
        it = w.Texts.emplace(text, std::move(t)).first;
    }
    const TGridTextWidths::TText& t = it->second;
    // The kept layout is one unclipped line at scale 1. A text wider or higher than the rectangle,
    // a painter that does more than shift, or alignment flags other than left or centred with
    // vertical centring go to drawText instead.
    if (!t.Kept || t.Advance > r.width() || w.LineH > r.height() || p.transform().type() > QTransform::TxTranslate ||
        !(flags & Qt::AlignVCenter) || (flags & ~(Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter)) != 0) {
        p.drawText(r, flags, ToQ(text));
        return;
    }
    // With r at x 10 and 100 wide, a text of 40 starts at 10 + (100 - 40) / 2 = 40 when centred
    // and at 10 when left aligned.
    const qreal x = (flags & Qt::AlignHCenter) ? r.x() + (r.width() - t.Advance) / 2 : r.x();
    // drawStaticText takes the top left corner of the text, not its baseline, so half the spare
    // height is added to the top of the rectangle.
    p.drawStaticText(QPointF(x, r.y() + (r.height() - w.LineH) / 2), t.Text);
}

// The rocker at the left of a list cell.
void ShowWippe(QPainter& p, const QRect& R)
{
    const QRect r = R.adjusted(1, 1, -1, -1);
    p.fillRect(r, GridCol(FGlobal.StyleBackCol));
    Frame3D(p, r, true);
    p.setPen(QPen(QApplication::palette().color(QPalette::Dark), 1));
    const int cy = r.center().y();
    // A flat V, as y grows downwards: in a cell 20 high with its top at 0, r runs from 1 to 18,
    // the ends lie at y 8 and the point at y 14.
    const QPoint pts[3] = {{r.left() + 1, cy - 1}, {r.center().x(), r.bottom() - 4}, {r.right() - 1, cy - 1}};
    p.drawPolyline(pts, 3);
}

// Box B: a raised box with a caption, a tick or a dash; its width is the result.
int Box(QPainter& p, const QRect& cell, TColor fill, const QString& caption, const std::string& text, bool changed)
{
    // The box keeps two pixels clear of the cell and is at most six # wide. With a # of 7 pixels,
    // a cell of 100 gives min(42, 96) = 42, and this is the width callers store as the clickable
    // part.
    QRect r = cell.adjusted(2, 2, -2, -2);
    r.setWidth(std::min(6 * GridTextWidths(p).Hash, r.width()));
    p.fillRect(r, GridCol(fill));
    Frame3D(p, r, true);
    // A caption takes precedence over the text, so a caller that passes both gets no tick or dash.
    if (!caption.isEmpty()) {
        p.setPen(GridCol(FGlobal.StylePenCol));
        p.drawText(r, Qt::AlignCenter, caption);
    } else {
        p.setPen(QPen(GridCol(FGlobal.GetColorChange(changed)), 2));
        const int d = GridTextWidths(p).I - 1;
        const QPoint c = r.center();
        // A text other than "1" or "0" leaves the box empty; the colour swatch uses this by
        // passing an empty text.
        if (text == "1") {
            const QPoint pts[3] = {{c.x() - d, c.y()}, {c.x(), r.bottom() - d}, {c.x() + d, c.y() - d}};
            p.drawPolyline(pts, 3);
        } else if (text == "0") {
            p.drawLine(c.x() - d, c.y(), c.x() + d, c.y());
        }
    }
    return r.width();
}

// Draws the two-dot button at the right end, at most a third of the inner cell width. The mouse
// handlers do not use this rectangle: they take the last two # widths of the cell as the button,
// so a change of size here concerns them too.
void Ellipsis(QPainter& p, const QRect& cell)
{
    QRect r = cell.adjusted(3, 3, -3, -3);
    const int w = std::min(GridTextWidths(p).Dots, r.width() / 3);
    r.setLeft(r.right() - w);
    p.setPen(QPen(GridCol(FGlobal.StylePenCol), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    GridText(p, r, Qt::AlignCenter, "..");
}

// Shows the list entry whose position is stored in the cell. The number is clamped to 0..n, so
// with n = 3 a stored 7 shows entry 3, and a text that is no number shows entry 0. With a rocker,
// the text starts len pixels further right.
void ListText(QPainter& p, const QRect& cell, TMviGridsModel& m, const TMviGridStyle& pp, int32_t c, int32_t r,
              bool rocker, int32_t len)
{
    const std::string vv = Trim(m.Cells(c, r));
    const int32_t n = GridItemCount(pp.Itms);
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    const int32_t idx = std::clamp(StrToIntDef(vv, 0), 0, std::max(0, n));
    int left = cell.left();
    if (rocker) {
        ShowWippe(p, QRect(cell.left(), cell.top(), len, cell.height()));
        left += len;
    }
    // The comparison uses the stored text, not the clamped position, and a disabled grid shows no
    // change colour.
    p.setPen(GridCol(m.Enabled ? FGlobal.GetColorChange(!SameTextAZ(vv, m.ReferenceValue(c, r))) : FGlobal.StyleFontCol));
    GridText(p, QRect(left + 2, cell.top(), cell.right() - left - 2, cell.height()), Qt::AlignLeft | Qt::AlignVCenter,
             ExtractSubStr(pp.Itms, idx, CSepa));
}

} // namespace mv_grids_detail

using namespace mv_grids_detail;

// Paints one cell and returns how many pixels from its left edge react to a click, or 0 for cells
// outside the valid area and for plain text cells. Where a type has such an area, the same number
// goes into pp.Len for the mouse handlers. The painter's state is saved first and restored on both
// ways out, so clip, font and pens do not reach the next cell.
int32_t PaintGridCell(QPainter& p, const QRect& rect, TMviGridsModel& m, int32_t c, int32_t r)
{
    p.save();
    p.setClipRect(rect);
    const QFont baseFont = p.font();
    int32_t active = 0;
    if (!m.ValidCell(c, r)) {
        QColor bg = GridCol(FGlobal.StyleEndCol);
        QColor fg = GridCol(FGlobal.StylePenCol);
        // Locking is tested before the tint, so a row below the locked limit shows the button
        // colour even when it has a tint of its own.
        if (m.LockedRows >= TMviGridsModel::FixedRows && m.LockedRows <= r - 1) {
            bg = GridCol(FGlobal.StyleBtnCol);
        } else if (c == 0 && r >= 1) {
            // The style of column 1 is tested for null before the row's parameter is read. Grid
            // rows count from 1 here and parameters from 0, hence r - 1.
            const int32_t tint = m.CellStyle(1, r) ? m.GetGridCellParam(0, r - 1)->Color : 0;
            if (tint >= 1 && tint <= 3) {
                bg = GridCol(CGridRowTint[static_cast<size_t>(tint)]);
                fg = Qt::black;
            }
        }
        p.fillRect(rect, bg);
        p.setPen(fg);
        GridText(p, rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, m.Cells(c, r));
        p.restore();
        return 0;
    }
    TMviGridStyle& pp = *m.CellStyle(c, r);
    const std::string vv = Trim(m.Cells(c, r));
    const QColor back = GridCol(FGlobal.StyleBackCol);
    const QColor font = GridCol(m.Enabled ? FGlobal.StylePenCol : FGlobal.StyleFontCol);
    // Copied rather than referenced, because the bold font of the ceEdit branch makes
    // GridTextWidths measure anew.
    const int hash = GridTextWidths(p).Hash;
    // An InvalRow above 0 gives the check types the change colour even where value and reference
    // agree.
    const bool changed = !SameTextAZ(vv, m.ReferenceValue(c, r)) || m.InvalRow > 0;
    auto clear = [&] { p.fillRect(rect, back); };
    switch (pp.Typ) {
    case ceChar:
    case ceInte:
    case ceFloat:
    case ceHexa:
    case ceZeit: {
        std::string cmp = vv;
        // A column with a valid RefCol shows a converted value, so it is divided by the factor
        // before it meets the reference: 5 with a factor of 2 is compared as "2.5". Text that is
        // no number counts as 0, and a factor of 0 compares as an empty text.
        if (pp.RefCol >= 1 && pp.RefCol < m.ColCount()) {
            double v = 0;
            if (!TryStrToFloat(WinFltToPasFlt(vv), v, '.')) v = 0;
            const float fac = m.GetConvertFac(r, pp.RefCol);
            cmp = fac != 0 ? fmt::format("{}", v / fac) : std::string();
        }
        QColor fc = font;
        if (!EqualCellValue(cmp, m.ReferenceValue(c, r), pp.Typ)) fc = GridCol(FGlobal.GetColorRed());
        // Comes after the red test and so overrides it. With LockedRows at 3, grid rows 4 and
        // below take this colour.
        if (m.LockedRows >= 1 && m.LockedRows <= r - 1) fc = GridCol(clHotLight);
        p.fillRect(rect, QApplication::palette().color(QPalette::Base));
        p.setPen(fc);
        GridText(p, rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, m.Cells(c, r));
        break;
    }
    case ceLst:
    case ceLstIni:
    case ceLstNum:
        // The rocker is two # wide; a click to the right of it opens the item menu in
        // mousePressEvent, one on it is handled at release.
        active = pp.Len = 2 * hash;
        clear();
        ListText(p, rect, m, pp, c, r, true, pp.Len);
        break;
    case ceLstBtn:
        active = pp.Len = 2 * hash;
        clear();
        ListText(p, rect, m, pp, c, r, true, pp.Len);
        Ellipsis(p, rect);
        break;
    case ceFlank: {
        clear();
        const int mm = hash;
        p.setPen(QPen(font, 1));
        const QRect& q = rect;
        // A "0" draws a falling edge, high on the left and low on the right; other values draw a
        // rising one. The step stands one # width from the left of the cell.
        if (vv == "0") {
            const QPoint pts[4] = {{q.left() + 3, q.top() + 3}, {q.left() + mm, q.top() + 3},
                                   {q.left() + mm, q.bottom() - 3}, {q.right() - 3, q.bottom() - 3}};
            p.drawPolyline(pts, 4);
        } else {
            const QPoint pts[4] = {{q.left() + 3, q.bottom() - 3}, {q.left() + mm, q.bottom() - 3},
                                   {q.left() + mm, q.top() + 3}, {q.right() - 3, q.top() + 3}};
            p.drawPolyline(pts, 4);
        }
        active = pp.Len = rect.width();
        break;
    }
    case ceHake: active = pp.Len = Box(p, rect, FGlobal.StyleBackCol, {}, vv, changed); break;
    case ceHakTxt: {
        clear();
        const std::string label = m.GetCompareVal(c - 1, r - 1, pp.Itms);
        // A label that begins with a minus leaves the cell blank, with neither box nor text.
        if (StartsTextAZ(label, "-")) break;
        // The box gets 2.7 # widths and the label starts at 3, which leaves a gap. With a # of 10,
        // the box area is 27, the box itself 23 after its margins, and the label begins at 30.
        active = pp.Len = Box(p, QRect(rect.left(), rect.top(), static_cast<int>(hash * 2.7), rect.height()),
                              FGlobal.StyleBackCol, {}, vv, changed);
        p.setPen(GridCol(FGlobal.GetColorChange(changed)));
        GridText(p, QRect(rect.left() + 3 * hash, rect.top(), rect.width() - 3 * hash, rect.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, label);
        break;
    }
    case ceDefCol: {
        const int32_t n = StrToIntDef(vv, 0);
        // The box serves as a swatch filled with the numbered colour; a click to the right of it
        // opens the colour menu.
        active = pp.Len = Box(p, rect, FGlobal.GetColorCurve(n, m.OwnColour(c, r)), {}, std::string(), false);
        break;
    }
    case ceRdOnly:
    case ceLink: {
        clear();
        active = pp.Len = rect.width();
        // With an item list, the value is a position in it and its text is shown without a rocker;
        // otherwise the value itself is shown.
        if (!pp.Itms.empty()) {
            ListText(p, rect, m, pp, c, r, false, 0);
            break;
        }
        p.fillRect(rect.adjusted(5, 2, -5, -2), back);
        if (pp.Typ == ceRdOnly) {
            p.setPen(GridCol(FGlobal.StyleFontCol));
            GridText(p, rect.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter, vv);
        } else {
            QFont f = baseFont;
            f.setUnderline(true);
            p.setFont(f);
            p.setPen(GridCol(FGlobal.GetColorList(0)));
            // Drawn directly, since GridText would replace the kept widths and texts by those of
            // the underlined font.
            p.drawText(rect, Qt::AlignCenter, ToQ(vv.empty() ? std::string("Link") : vv));
        }
        break;
    }
    case ceStatCol: {
        const QRect q = rect.adjusted(2, 2, -2, -2);
        const int32_t n = StrToIntDef(vv, 0);
        if (n >= 0 && n < static_cast<int32_t>(CSchemeColor.size())) {
            const auto& sc = CSchemeColor[static_cast<size_t>(n)];
            for (int j = 0; j < 10; ++j) {
                // Both borders come from the same formula, so neighbouring stripes meet without
                // gap or overlap whatever the width. At 96 pixels, the borders are 0, 9, 19 and so
                // on up to 96.
                const int x0 = q.left() + q.width() * j / 10, x1 = q.left() + q.width() * (j + 1) / 10;
                p.fillRect(QRect(x0, q.top(), x1 - x0, q.height()), GridCol(ColFromSteps(sc[0], sc[1], sc[2], 9, j)));
            }
        } else {
            p.fillRect(q, back);
        }
        Frame3D(p, q, true);
        active = pp.Len = q.width();
        break;
    }
    case ceLstChk: {
        active = pp.Len = 2 * hash;
        clear();
        ShowWippe(p, QRect(rect.left(), rect.top(), pp.Len, rect.height()));
        p.setPen(font);
        // The text joins the items chosen for the row, taken from GetMultiStr, instead of looking
        // up one entry by the cell's value.
        GridText(p, QRect(rect.left() + pp.Len + 2, rect.top(), rect.width() - pp.Len - 2, rect.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, m.GetMultiStr(r - 1, pp.Itms));
        break;
    }
    // The caption ">" hides the "0" that is passed along with it.
    case ceCallback: active = pp.Len = Box(p, rect, FGlobal.StyleBackCol, QStringLiteral(">"), "0", false); break;
    case ceActBtn: {
        active = pp.Len = rect.width();
        // Out-of-range values take the nearest lamp: 5 shows green, while a negative number or no
        // number shows yellow.
        const int32_t s = std::clamp(StrToIntDef(vv, 0), 0, 2);
        QRect q = rect.adjusted(2, 2, -2, -2);
        q.setWidth(std::min(6 * hash, q.width()));
        p.fillRect(q, back);
        Frame3D(p, q, true);
        // For a cell 22 high, q is 18 high and the radius is 0.4 * 16 = 6.4, rounded to 6.
        const int rad = static_cast<int>(std::nearbyint(0.4 * (q.height() - 2)));
        p.setPen(Qt::NoPen);
        p.setBrush(GridCol(CGridLampColor[static_cast<size_t>(s)]));
        p.drawEllipse(q.center(), rad, rad);
        break;
    }
    case ceSelBtn:
        active = pp.Len = 2 * hash;
        clear();
        p.setPen(font);
        GridText(p, rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m.Cells(c, r));
        Ellipsis(p, rect);
        break;
    case ceEdit: {
        active = pp.Len = rect.width();
        QFont f = baseFont;
        f.setBold(true);
        p.setFont(f);
        // The cell is split into four equal slots, one per TEditBtn value. mouseReleaseEvent
        // divides by the same quarter to find the button, so the two have to change together.
        const int slot = rect.width() / 4;
        // Measured after the bold font is set, so the size of the signs follows that font.
        const int w = static_cast<int>(0.4 * GridTextWidths(p).Hash), h = static_cast<int>(0.3 * p.fontMetrics().height());
        clear();
        for (int i = 0; i < 4; ++i) {
            // A button that is not in the set leaves its slot empty; the others keep their places,
            // and so their click areas.
            if (!m.EditBtnSet.Contains(static_cast<TEditBtn>(i))) continue;
            const QRect s(rect.left() + i * slot + 2, rect.top() + 2, slot - 4, rect.height() - 4);
            p.fillRect(s, back);
            Frame3D(p, s, true);
            const QPoint o = s.center();
            switch (i) {
            case edAdd:
                p.setPen(QPen(GridCol(clGreen), 3));
                p.drawLine(o.x() - w, o.y(), o.x() + w, o.y());
                p.drawLine(o.x(), o.y() - h, o.x(), o.y() + h);
                break;
            case edDel:
                p.setPen(QPen(GridCol(FGlobal.GetColorRed()), 3));
                p.drawLine(o.x() - w, o.y() - h, o.x() + w, o.y() + h);
                p.drawLine(o.x() + w, o.y() - h, o.x() - w, o.y() + h);
                break;
            case edUp: {
                p.setPen(QPen(QApplication::palette().color(QPalette::Dark), 2));
                const QPoint pts[3] = {{o.x() - w, o.y() + 2}, {o.x(), o.y() - h + 2}, {o.x() + w, o.y() + 2}};
                p.drawPolyline(pts, 3);
                break;
            }
            // The last of the four slots: the arrow of edUp mirrored to point down.
            default: {
                p.setPen(QPen(QApplication::palette().color(QPalette::Dark), 2));
                const QPoint pts[3] = {{o.x() - w, o.y() - 2}, {o.x(), o.y() + h - 2}, {o.x() + w, o.y() - 2}};
                p.drawPolyline(pts, 3);
                break;
            }
            }
        }
        break;
    }
    }
    p.restore();
    return active;
}

// --- the table model and the delegate ---

class TMviGridTableModel : public QAbstractTableModel {
public:
    // Keeps a reference to the grid, so the grid has to outlive this model. Qt addresses cells by
    // row and column, the grid by column and row, hence the swapped order in the calls below.
    explicit TMviGridTableModel(TMviGridsModel& g) : FGrid(g) {}
    int rowCount(const QModelIndex& = {}) const override { return FGrid.RowCount(); }
    int columnCount(const QModelIndex& = {}) const override { return FGrid.ColCount(); }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQ(FGrid.Cells(i.column(), i.row()));
        if (role == Qt::ToolTipRole) return ToQ(FGrid.Hint);
        return {};
    }
    // Receives the text of a closing editor. dataChanged makes attached views repaint the cell.
    bool setData(const QModelIndex& i, const QVariant& v, int role) override
    {
        if (role != Qt::EditRole) return false;
        FGrid.SetCells(i.column(), i.row(), FromQ(v.toString()));
        emit dataChanged(i, i);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Without this flag Qt opens no editor, so the grid's CellEditable also governs the
        // explicit edit calls in the mouse handlers.
        if (FGrid.CellEditable(i.column(), i.row())) f |= Qt::ItemIsEditable;
        return f;
    }
    // Qt views drop their selection, current cell and open editors on a reset, so Refresh calls
    // this just when the grid's size has changed and sets the current cell again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TMviGridsModel& FGrid;
};

// Sends painting back to the view, whose PaintCell is virtual, so derived grids draw their own
// cells while the focus frame stays the same for them.
class TMviGridDelegate : public QStyledItemDelegate {
public:
    TMviGridDelegate(TMviGridsModel& g, TMviGrids* view) : QStyledItemDelegate(view), FGrid(g), FView(view) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        // PaintCell measures with the painter's font, which therefore has to be the view's before
        // the call.
        p->setFont(o.font);
        FView->PaintCell(*p, o.rect, i.column(), i.row());
        if (o.state & QStyle::State_HasFocus) {
            p->setPen(QPen(o.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            // One pixel is taken off because drawRect with a thin pen reaches one pixel past the
            // width and height it is given.
            p->drawRect(o.rect.adjusted(0, 0, -1, -1));
        }
    }
    // Called for editable cells, which need a style, as its mask is read without a null test. The
    // base class fills the line edit from the model and writes it back through setData.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& i) const override
    {
        auto* ed = new QLineEdit(parent);
        const TMviGridStyle* st = FGrid.CellStyle(i.column(), i.row());
        ed->setInputMask(ConvertEditMask(st->Msk).InputMask);
        return ed;
    }

private:
    TMviGridsModel& FGrid;
    TMviGrids* FView;
};

// The position of a caption is the number stored in the cell, so the order has to follow the
// palette.
std::vector<std::string> GridColourMenuCaptions()
{
    std::vector<std::string> out;
    const auto& pal = CColorSelect[FGlobal.StyleDark ? 1 : 0];
    for (size_t n = 0; n < 20; ++n) out.push_back(ColorToString(pal[n]));
    return out;
}

// One caption per scheme, in the order of CSchemeColor, because the position chosen is the index
// by which ceStatCol paints.
std::vector<std::string> GridSchemeMenuCaptions()
{
    std::vector<std::string> out;
    for (const auto& sc : CSchemeColor)
        out.push_back(fmt::format("{} - {} - {}", ColorToString(sc[0]), ColorToString(sc[1]), ColorToString(sc[2])));
    return out;
}

// --- the view ---

TMviGrids::TMviGrids(QWidget* parent, std::unique_ptr<TMviGridsModel> model)
    : QTableView(parent), FGridOwned(std::move(model)), FGrid(*FGridOwned),
      FTable(std::make_unique<TMviGridTableModel>(FGrid))
{
    setModel(FTable.get());
    // The view does not take over a delegate by setItemDelegate; passing this as its parent is
    // what gets it deleted.
    setItemDelegate(new TMviGridDelegate(FGrid, this));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Row 0 and column 0 of the grid carry the headings themselves, so Qt's own headers stay
    // hidden.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    FGrid.Sender = this;
    // This and the callbacks that follow capture the view, so they must not be called once it is
    // being destroyed.
    FGrid.OnShow = [this] { Refresh(); };
    FGrid.OnBeep = [] { MyBeepCond(800, 100, true); };
    FGrid.OnConfirm = [this](const std::string& q) {
        return MessageDlgSync(q, mtConfirmation, mbYes | mbNo, mbNo, this) == mrYes;
    };
    FGrid.OnCopyText = [](const std::string& t) { QApplication::clipboard()->setText(ToQ(t)); };
    FGrid.OnPasteText = [] { return FromQ(QApplication::clipboard()->text()); };
    FGrid.OnResizeTable = [this] { ResizeTable(); };
    FGrid.OnHighlightRow = [this](int32_t row) {
        const int last = FGrid.ColCount() - 1;
        // Selects from column 1, which leaves the row's heading cell out.
        selectionModel()->select(QItemSelection(FTable->index(row, 1), FTable->index(row, last)),
                                 QItemSelectionModel::ClearAndSelect);
        setFocus();
    };
}

// The owned grid and table are still alive here. The callbacks that lead back into the view are
// cut first, then the table is detached, before the members are destroyed.
TMviGrids::~TMviGrids()
{
    FGrid.OnShow = nullptr;
    FGrid.OnResizeTable = nullptr;
    setModel(nullptr);
}

void TMviGrids::Refresh()
{
    // A reset or a change of the current cell can bring the grid to call OnShow again; such a
    // nested call returns at once, and the outer one still repaints at its end.
    if (FRefreshing) return;
    FRefreshing = true;
    // New contents at the same size need just the repaint below, which leaves the selection and an
    // open editor alone.
    if (FShownRows != FGrid.RowCount() || FShownCols != FGrid.ColCount()) {
        FShownRows = FGrid.RowCount();
        FShownCols = FGrid.ColCount();
        const TGridCell cur = FGrid.Current();
        // Keeps currentChanged from asking the grid about a cell that the grid itself has named.
        FMoving = true;
        FTable->Reset();
        setCurrentIndex(FTable->index(cur.Y, cur.X));
        FMoving = false;
    }
    setEnabled(FGrid.Enabled);
    viewport()->update();
    FRefreshing = false;
}

void TMviGrids::ResizeAutomatic()
{
    const int u = fontMetrics().horizontalAdvance(QStringLiteral("##"));
    for (int c = 0; c < FGrid.ColCount(); ++c) {
        // The style in row 1 stands for the whole column; column 0 has headings and no style.
        const TMviGridStyle* st = c == 0 ? nullptr : FGrid.CellStyle(c, 1);
        if (st && st->Typ == ceEdit) {
            setColumnWidth(c, 5 * u);
            continue;
        }
        int w = fontMetrics().horizontalAdvance(ToQ(FGrid.Cells(c, 0)));
        for (int r = 1; r < FGrid.RowCount(); ++r) {
            std::string t = FGrid.Cells(c, r);
            // A list cell stores a position, so the width is taken from the entry it stands for.
            if (st && CLstBtn.Contains(st->Typ)) t = ExtractSubStr(st->Itms, StrToIntDef(Trim(t), 0), CSepa);
            const int extra = st && (st->Typ == ceSelBtn || st->Typ == ceLstBtn) ? static_cast<int>(u * 1.8) : 0;
            w = std::max(w, fontMetrics().horizontalAdvance(ToQ(t)) + extra);
        }
        // With ## at 14 pixels and a widest text of 50, a plain column gets 64 and a list column
        // 92, the extra 28 leaving room for the rocker.
        setColumnWidth(c, u + w + (st && CLstBtn.Contains(st->Typ) ? 2 * u : 0));
    }
}

int32_t TMviGrids::PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r)
{
    return PaintGridCell(p, rect, FGrid, c, r);
}

std::unique_ptr<QMenu> TMviGrids::CreatePopUpMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const std::vector<TImgCap> entries = FGrid.PopupEntries();
    for (size_t k = 0; k < entries.size(); ++k) {
        if (!FGrid.PopupVisible(static_cast<int32_t>(k))) continue;
        if (entries[k].Cap == "-") {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(ToQ(entries[k].Cap));
        // Stores the index in the full entry list. With entry 1 hidden, the second line of the
        // menu still carries 2, which is the number PopupClick expects.
        a->setData(static_cast<int>(k));
    }
    return menu;
}

void TMviGrids::contextMenuEvent(QContextMenuEvent* e)
{
    std::unique_ptr<QMenu> menu = CreatePopUpMenu();
    if (menu->isEmpty()) return;
    // exec waits for the choice and returns null when the menu is dismissed, in which case nothing
    // happens.
    if (QAction* a = menu->exec(e->globalPos())) FGrid.PopupClick(a->data().toInt());
}

void TMviGrids::CopyToClipBoard() { QApplication::clipboard()->setText(ToQ(FGrid.DataAsText())); }
void TMviGrids::PasteFromClipBoard() { FGrid.PasteText(FromQ(QApplication::clipboard()->text())); }

void TMviGrids::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!FMoving && current.isValid() && FGrid.ValidCell(current.column(), current.row())) {
        // The grid may refuse to let the current cell move. The view then returns to the previous
        // cell, with FMoving set so that the nested call does not ask again. Without a valid
        // previous cell there is nowhere to return to, and the move stands.
        if (!FGrid.SelectCell(current.column(), current.row()) && previous.isValid()) {
            FMoving = true;
            setCurrentIndex(previous);
            FMoving = false;
            return;
        }
    }
    QTableView::currentChanged(current, previous);
}

void TMviGrids::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid() || !FGrid.ValidCell(i.column(), i.row())) {
        FGrid.ClickOutside();
        QTableView::mousePressEvent(e);
        return;
    }
    // The base class moves the current cell first, so SelectCell has run through currentChanged
    // before ClickCell is told of the click.
    QTableView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QRect r = visualRect(i);
    // A derived grid may take the click for itself; true ends the handling here.
    if (CellMouseDown(i.column(), i.row(), r, e->position().toPoint())) return;
    FGrid.ClickCell(i.column(), i.row());
    TMviGridStyle* pp = FGrid.CellStyle(i.column(), i.row());
    const int x = e->position().toPoint().x() - r.left();
    // x counts from the cell's left edge. With a swatch 42 wide, a click at 50 opens the menu, and
    // one at 20 is left to mouseReleaseEvent.
    if ((pp->Typ == ceDefCol || pp->Typ == ceStatCol) && x >= pp->Len) {
        // Beside the swatch: the colour or scheme menu.
        QMenu menu(this);
        const std::vector<std::string> caps =
            pp->Typ == ceDefCol ? GridColourMenuCaptions() : GridSchemeMenuCaptions();
        // The default of -1 matches no entry, so a cell without a number shows no tick.
        const int32_t now = StrToIntDef(Trim(FGrid.Cells(i.column(), i.row())), -1);
        for (size_t k = 0; k < caps.size(); ++k) {
            QAction* a = menu.addAction(ToQ(caps[k]));
            a->setCheckable(true);
            a->setChecked(static_cast<int32_t>(k) == now);
            a->setData(static_cast<int>(k));
        }
        // Set before the menu runs, because ColourChosen gets just the number of the choice and no
        // cell.
        FGrid.PopCell = {i.column(), i.row()};
        if (QAction* a = menu.exec(e->globalPosition().toPoint())) FGrid.ColourChosen(a->data().toInt());
        return;
    }
    // text, number, hex and time cells open their editor at the first click
    if (pp->Typ <= ceZeit) {
        // The test counts on the text types standing first in the enumeration, with ceZeit as the
        // last of them.
        edit(i);
        return;
    }
    const bool listType = CListTypes.Contains(pp->Typ) || pp->Typ == ceLstBtn;
    // The ellipsis area is kept out of the item menu; mouseReleaseEvent answers it with
    // ClickEllipsis.
    const bool inEllipsis = pp->Typ == ceLstBtn && e->position().toPoint().x() > r.right() - fontMetrics().horizontalAdvance("##");
    if (listType && x >= pp->Len && !inEllipsis) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("PopLeftSel"));
        TStringList items;
        SepaStrToLst(pp->Itms, items);
        // a multi-selection list ticks its items 1..n, in its own column from the row's set
        const bool multiCol = i.column() == FGrid.MultiColIdx + 1 && i.row() >= 1 &&
                              i.row() - 1 < static_cast<int>(FGrid.MultiColLst.size());
        std::vector<QAction*> acts;
        for (int32_t k = 0; k < items.Count(); ++k) {
            QAction* a = menu.addAction(ToQ(items[k]));
            a->setData(k);
            // Entry 0 of a multi-selection list cannot be ticked, so its state is always false in
            // the vector passed on.
            if (pp->Typ == ceLstChk && k > 0) {
                a->setCheckable(true);
                if (multiCol) a->setChecked(FGrid.MultiColLst[static_cast<size_t>(i.row() - 1)].Test(static_cast<uint8_t>(k)));
            }
            acts.push_back(a);
        }
        FGrid.PopCell = {i.column(), i.row()};
        if (QAction* a = menu.exec(e->globalPosition().toPoint())) {
            std::vector<bool> checked;
            // Qt toggles the clicked entry before exec returns, so the states already include the
            // new choice. Their order is that of the items, with index k for item k.
            for (QAction* b : acts) checked.push_back(b->isChecked());
            FGrid.PopItemChosen(a->data().toInt(), checked);
        }
    }
}

void TMviGrids::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid() || !FGrid.ValidCell(i.column(), i.row())) return;
    const QRect r = visualRect(i);
    const QPoint pt = e->position().toPoint();
    if (CellMouseUp(i.column(), i.row(), r, pt)) return;
    TMviGridStyle* pp = FGrid.CellStyle(i.column(), i.row());
    const int x = pt.x() - r.left();
    // The half of the cell that was hit is passed to ClickActive: in a row 20 high, y 0 to 9 is
    // the upper half and 10 to 19 the lower.
    const bool upper = pt.y() - r.top() < r.height() / 2;
    const bool ctrl = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (pp->Typ) {
    case ceSelBtn:
    case ceLstBtn:
        if (pt.x() > r.right() - fontMetrics().horizontalAdvance("##")) FGrid.ClickEllipsis(i.column(), i.row());
        else if (x < pp->Len && pp->Typ == ceLstBtn) FGrid.ClickActive(i.column(), i.row(), upper, ctrl);
        break;
    case ceEdit: {
        // The lower limit of 1 prevents a division by zero in very narrow cells. Rounding can
        // leave pixels over: at a width of 103 the slot is 25, x = 102 gives 4, and the clamp
        // makes it 3.
        const int slot = std::max(1, r.width() / 4);
        FGrid.ClickEditBtn(i.row(), static_cast<TEditBtn>(std::clamp(x / slot, 0, 3)));
        break;
    }
    default:
        // Read-only cells are left out by type, since their Len spans the whole cell and would
        // otherwise let a click through.
        if (pp->Typ > ceZeit && pp->Typ != ceRdOnly && x < pp->Len) FGrid.ClickActive(i.column(), i.row(), upper, ctrl);
        break;
    }
}

void TMviGrids::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid() || !FGrid.ValidCell(i.column(), i.row())) return;
    // For cells without a text editor, a double click counts as a press of the space bar.
    if (FGrid.CellStyle(i.column(), i.row())->Typ <= ceZeit) edit(i);
    else FGrid.KeyPress(' ');
}

void TMviGrids::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter ends the entry: the change is reported now, not only when the cell is left
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        const TGridCell cur = FGrid.Current();
        if (FGrid.CellEditable(cur.X, cur.Y)) FGrid.CellChanged(cur.X, cur.Y);
    }
}

void TMviGrids::keyPressEvent(QKeyEvent* e)
{
    const TGridCell cur = FGrid.Current();
    // KeyPress takes a single char, so just printable ASCII and Return go to the grid. Arrow and
    // function keys bring no text and stay with the base class, which moves the current cell.
    if (FGrid.TakesKeys(cur.X, cur.Y) && !e->text().isEmpty() &&
        e->text().at(0).unicode() < 128 && (e->text().at(0).isPrint() || e->key() == Qt::Key_Return)) {
        FGrid.KeyPress(e->key() == Qt::Key_Return ? CCr : static_cast<char>(e->text().at(0).unicode()));
        return;
    }
    QTableView::keyPressEvent(e);
}

TMviGridCols::TMviGridCols(QWidget* parent) : TMviGrids(parent, std::make_unique<TMviGridColsModel>())
{
    // The base constructor has taken over the new model by now, so its handle can be set through
    // Model().
    Model().Handle = NewParaHandle();
}

TMviGridStrCols::TMviGridStrCols(QWidget* parent) : TMviGrids(parent, std::make_unique<TMviGridStrColsModel>())
{
    Model().Handle = NewParaHandle();
}

} // namespace mv

#include "moc_MviGrids.cpp"
