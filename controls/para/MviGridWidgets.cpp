/*
 * Draws the grids with Qt and turns mouse positions inside a cell into calls on their models,
 * which hold the cell texts. The check-button, relay, row and selection grids build on TMviGrids
 * and hand it the cells they do not draw themselves. TGridMana is a table view of its own, with a
 * thin Qt table over its model and a delegate that calls back into its PaintCell. Button areas are
 * either measured by one shared method or recorded while painting, so that the drawn and the
 * clickable areas agree.
 */
#include "MviGridWidgets.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvUiMisc.h"
#include "MvStrLists.h"

#include <fmt/format.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_gridwidgets_detail {

// The width of "#" in the widget's font is the character unit for column and button widths, so
// they follow a font change.
int GridHashW(const QWidget& w) { return w.fontMetrics().horizontalAdvance(QStringLiteral("#")); }

// Column 0 as wide as 1.2 times its widest text, at least 10 characters; the result in characters.
double GridFixColChars(TMviGrids& g)
{
    // At least 1, because the result is divided by it. The factor 1.2 applies to the minimum as
    // well: with w = 8 a widest text of 120 pixels gives 18 characters, and short texts give 12.
    const int w = std::max(1, GridHashW(g));
    int widest = 10 * w;
    for (int32_t r = 0; r < g.Grid().RowCount(); ++r)
        widest = std::max(widest, g.fontMetrics().horizontalAdvance(ToQ(g.Grid().Cells(0, r))));
    return 1.2 * widest / w;
}

void GridRaisedBox(QPainter& p, const QRect& r, TColor fill)
{
    p.fillRect(r, ToQColor(fill));
    mv_grids_detail::Frame3D(p, r, true);
}

// Platform colour values of the AND groups (blue in the high byte).
inline constexpr std::array<TColor, 4> CRelayAndColour = {0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};

} // namespace mv_gridwidgets_detail

using namespace mv_gridwidgets_detail;

void PaintCheckButton(QPainter& p, const QRect& cell, int32_t btnWidth, bool on, bool changed, bool pressed)
{
    // The button is never wider than its cell; a caller that wants the whole cell as a button
    // passes a larger btnWidth.
    QRect box(cell.left(), cell.top(), std::min(btnWidth, cell.width()), cell.height());
    box.adjust(2, 2, -2, -2);
    p.fillRect(box, ToQColor(FGlobal.StyleBtnCol));
    mv_grids_detail::Frame3D(p, box, !pressed);
    box.adjust(1, 1, -1, -1);
    p.setPen(QPen(ToQColor(FGlobal.GetColorChange(changed)), 2));
    // With H = 16, my is 8 and the tick runs from T + 8 down to T + 12 and up to T + 4. The off
    // state is a dash at half height.
    const int L = box.left(), T = box.top(), W = box.width(), H = box.height();
    const int my = H / 2, mx = L + W / 2;
    if (on) {
        const QPoint pts[3] = {{mx - 2, T + my}, {mx, T + my + my / 2}, {mx + 2, T + my / 2}};
        p.drawPolyline(pts, 3);
    } else {
        p.drawLine(mx - 2, T + my, mx + 2, T + my);
    }
}

// --- check-button grids ---

TMviGridChn::TMviGridChn(QWidget* parent, std::unique_ptr<TMviGridChnModel> model) : TMviGrids(parent, std::move(model))
{
    Grid().Handle = NewParaHandle();
}

// Shared by PaintCell and CellMouseUp, so the clickable strip is as wide as the drawn one. A "#"
// of 8 pixels gives 20.
int32_t TMviGridChn::BtnWidth() const { return static_cast<int32_t>(std::lround(GridHashW(*this) * 2.5)); }

int32_t TMviGridChn::PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r)
{
    TMviGridChnModel& m = ChnModel();
    if (!m.ValidCell(c, r)) return TMviGrids::PaintCell(p, rect, c, r);
    p.fillRect(rect, ToQColor(FGlobal.StyleBackCol));
    if (!m.HasButton(c, r)) return 0;
    // Text that is not a number counts as 0. Just the value 1 is drawn as on, while the changed
    // colour compares the number itself, so 2 against a reference of 1 shows as off and changed.
    const int32_t v = StrToIntDef(Trim(m.Cells(c, r)), 0);
    PaintCheckButton(p, rect, BtnWidth(), v == 1, v != m.ReferenceState(c, r));
    return BtnWidth();
}

bool TMviGridChn::CellMouseDown(int32_t c, int32_t r, const QRect& cell, const QPoint& pt)
{
    // Pressing selects the cell and takes the focus; the button itself acts on release, in
    // CellMouseUp.
    ChnModel().SelectCell(c, r);
    ChnModel().SetCurrent(c, r);
    setFocus();
    return true;
}

bool TMviGridChn::CellMouseUp(int32_t c, int32_t r, const QRect& cell, const QPoint& pt)
{
    ChnModel().SetCurrent(c, r);
    // A release to the right of the button strip makes the cell current without switching it.
    if (pt.x() - cell.left() < BtnWidth()) ChnModel().ClickButton(c, r);
    return true;
}

TMviGridMGID::TMviGridMGID(QWidget* parent) : TMviGridChn(parent, std::make_unique<TMviGridMGIDModel>()) {}

void TMviGridMGID::ResizeTable()
{
    const double c0 = GridFixColChars(*this);
    const int w = std::max(1, GridHashW(*this));
    const int A = viewport()->width() - 1;
    // Column 0 wants c0 characters and column 1 wants 20. If both fit, the spare width is shared
    // in that proportion; otherwise both keep their wanted width and the grid scrolls sideways.
    if ((c0 + 20) * w < A) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The clamp keeps either column from squeezing out the other. With A = 1200 and c0 = 100
        // the share would be 1000 pixels, cut to 960, which leaves 240 for the values.
        const int col0 = std::clamp(static_cast<int>(A * c0 / (c0 + 20)), static_cast<int>(A * 0.2), static_cast<int>(A * 0.8));
        setColumnWidth(0, col0);
        setColumnWidth(1, A - col0);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setColumnWidth(0, static_cast<int>(c0 * w));
        setColumnWidth(1, 20 * w);
    }
}

TMviGridSpec::TMviGridSpec(QWidget* parent) : TMviGridChn(parent, std::make_unique<TMviGridSpecModel>()) {}

void TMviGridSpec::ResizeTable()
{
    const int w = std::max(1, fontMetrics().horizontalAdvance(QStringLiteral("H")));
    const int n = Grid().ColCount();
    // GridFixColChars counts in "#" widths, this grid in "H" widths, so the number is converted:
    // 12 characters of 8 pixels are 9.6 characters of 10 pixels.
    const double c0 = GridFixColChars(*this) * GridHashW(*this) / w;
    const int A = viewport()->width() - 1;
    // The wanted total is c0 characters plus 6 for each of the n - 1 value columns. Requiring n >
    // 1 also protects the division by n - 1 below. With c0 = 12, n = 4, w = 8 and A = 400 the need
    // is 240, so column 0 gets 160 and the others 79 each.
    if (w * (c0 + 6.0 * n - 6) < A && n > 1) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int col0 = static_cast<int>(A * c0 / (6.0 * n + c0 - 6));
        setColumnWidth(0, col0);
        for (int c = 1; c < n; ++c) setColumnWidth(c, (A - col0) / (n - 1) - 1);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setColumnWidth(0, static_cast<int>(c0 * w));
        for (int c = 1; c < n; ++c) setColumnWidth(c, 6 * w);
    }
}

// --- the relay grid ---

TMviGridRelay::TMviGridRelay(QWidget* parent) : TMviGrids(parent, std::make_unique<TMviGridRelayModel>())
{
    Grid().Handle = NewParaHandle();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Painting and both mouse handlers take the rocker width from here; a different width in one of
// them would shift the clickable zones against the picture.
int32_t TMviGridRelay::WippWidth() const { return static_cast<int32_t>(std::lround(GridHashW(*this) * 1.9)); }

void TMviGridRelay::ResizeTable()
{
    const int w = std::max(1, GridHashW(*this));
    setColumnWidth(0, static_cast<int>(std::max(20.0 * w, GridFixColChars(*this) * w)));
    for (int c = 1; c < Grid().ColCount(); ++c) setColumnWidth(c, 150);
}

int32_t TMviGridRelay::PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r)
{
    TMviGridRelayModel& m = Model();
    if (!m.IsRelayCell(c, r)) return TMviGrids::PaintCell(p, rect, c, r);
    p.fillRect(rect, ToQColor(FGlobal.StyleBackCol));
    const int wipp = WippWidth();
    // Data rows and columns start at 1, whereas the row list and the reference fields are
    // addressed from 0.
    const std::string ref = ExtractSubStr(m.RelayRows()[static_cast<size_t>(r - 1)].Val, c - 1, CSepa);
    const auto& items = m.Items();
    // An index outside the item list is shown as text, for example "ERROR_7", instead of being
    // read from the vector.
    auto lineOf = [&](int32_t idx) {
        if (idx < 0 || idx >= static_cast<int32_t>(items.size())) return fmt::format("{}_{}", "ERROR", idx);
        return items[static_cast<size_t>(idx)].Line;
    };
    // In the simple mode the cell text is the index of an item. In the extended mode it is one
    // packed number holding the invert flag, the AND group and the condition ID.
    if (!m.Extended()) {
        mv_grids_detail::ShowWippe(p, QRect(rect.left(), rect.top(), wipp, rect.height()));
        const int32_t idx = StrToIntDef(Trim(m.Cells(c, r)), 0);
        p.setPen(ToQColor(FGlobal.GetColorChange(m.CellChangedFromRef(c, r))));
        p.drawText(QRect(rect.left() + wipp + 1, rect.top(), rect.width() - wipp - 1, rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, ToQ(lineOf(idx)));
        return wipp;
    }
    uint32_t now = static_cast<uint32_t>(StrToIntDef(Trim(m.Cells(c, r)), 0)), old = 0;
    if (!TryStrToUInt(Trim(ref), old)) old = 0;
    // Both values are unpacked so that each part gets its own change colour: a different AND group
    // leaves the invert box and the condition in the unchanged colour.
    const TRelayCell n = TRelayCell::Unpack(now), o = TRelayCell::Unpack(old);
    const int W = rect.width(), top = rect.top(), bottom = rect.bottom();
    // (a) the invert box
    const QRect q = QRect(rect.left(), top, W / 4, rect.height()).adjusted(2, 2, -2, -2);
    GridRaisedBox(p, q, FGlobal.StyleBtnCol);
    // A cell of 160 by 24 pixels gives hh = 6, ww = 10 and mm = 5, so top + 2 * hh is the middle
    // line on which the symbol sits. Inverted is a box followed by a small circle, not inverted a
    // plain line.
    const int hh = rect.height() / 4, ww = (W / 4) / 4, mm = ww / 2;
    p.setPen(QPen(ToQColor(FGlobal.GetColorChange(n.Invert != o.Invert)), 1));
    p.setBrush(Qt::NoBrush);
    if (n.Invert) {
        p.drawRect(QRect(QPoint(q.left() + ww, top + hh), QPoint(q.right() - 2 * ww, bottom - hh)));
        p.drawLine(q.left() + ww / 2, top + 2 * hh, q.left() + ww, top + 2 * hh);
        p.drawEllipse(QRect(QPoint(q.right() - 2 * ww, top + 2 * hh - mm), QPoint(q.right() - ww - mm, top + 2 * hh + mm)));
        p.drawLine(q.right() - ww - mm, top + 2 * hh, q.right() - ww + mm, top + 2 * hh);
    } else {
        p.drawLine(q.left() + ww, top + 2 * hh, q.right() - ww, top + 2 * hh);
    }
    // (b) the AND rocker, (c) the AND box
    const int x1 = rect.left() + W / 4;
    mv_grids_detail::ShowWippe(p, QRect(x1, top, wipp, rect.height()));
    const QRect andBox = QRect(QPoint(x1 + wipp, top), QPoint(rect.left() + W / 2 - 1, bottom)).adjusted(2, 2, -2, -2);
    // In a narrow cell the rocker uses up the room before the middle: at 60 pixels with a 15 pixel
    // rocker nothing is left, so the box is skipped.
    if (andBox.width() > 0) {
        // There are four colours, so they repeat: group 5 is drawn like group 1. The number in the
        // box tells them apart.
        GridRaisedBox(p, andBox, CRelayAndColour[n.AndGrp % 4]);
        p.setPen(ToQColor(FGlobal.GetColorChange(n.AndGrp != o.AndGrp)));
        p.drawText(andBox, Qt::AlignCenter, QStringLiteral("&%1").arg(n.AndGrp));
    }
    // (d) the condition rocker, (e) the condition line
    const int x2 = rect.left() + W / 2;
    mv_grids_detail::ShowWippe(p, QRect(x2, top, wipp, rect.height()));
    p.setPen(ToQColor(FGlobal.GetColorChange(n.ID != o.ID)));
    // The packed value holds the ID of the condition, not its position, so it has to be looked up
    // in the item list first.
    p.drawText(QRect(x2 + wipp, top, rect.right() - x2 - wipp, rect.height()), Qt::AlignCenter,
               ToQ(lineOf(m.IndexOfID(n.ID))));
    return wipp;
}

bool TMviGridRelay::CellMouseDown(int32_t c, int32_t r, const QRect& cell, const QPoint& pt)
{
    TMviGridRelayModel& m = Model();
    if (!m.IsRelayCell(c, r)) return false;
    setFocus();
    // MenuChosen gets the tag but no cell, so the cell is made current before the menu opens.
    m.SetCurrent(c, r);
    const int x = pt.x() - cell.left();
    // The condition menu opens beside the rocker, so that the rocker steps on mouse-up.
    const bool menuArea = m.Extended() ? x >= cell.width() / 2 + WippWidth() : x >= WippWidth();
    if (!menuArea || m.Menu().empty()) return true;
    QMenu menu(this);
    for (const auto& it : m.Menu()) menu.addAction(ToQ(it.Cap))->setData(it.Tag);
    // exec returns null when the menu is dismissed, and the cell then stays as it is.
    if (QAction* a = menu.exec(mapToGlobal(pt))) m.MenuChosen(a->data().toInt());
    return true;
}

bool TMviGridRelay::CellMouseUp(int32_t c, int32_t r, const QRect& cell, const QPoint& pt)
{
    TMviGridRelayModel& m = Model();
    if (!m.IsRelayCell(c, r)) return false;
    const int x = pt.x() - cell.left(), W = cell.width(), wipp = WippWidth();
    const bool upper = pt.y() - cell.top() < cell.height() / 2;
    m.SetCurrent(c, r);
    if (!m.Extended()) {
        // A rocker click is passed on as a key press, so mouse and keyboard share one path through
        // the model.
        if (x < wipp) m.KeyPress(upper ? ' ' : '1');
        return true;
    }
    // Zones from left to right, tested in that order. For a cell of 160 pixels and a rocker of 15:
    // up to 39 inverts, 40 to 54 steps the AND group up or down, 55 to 79 steps it up, 80 to 94
    // steps the condition. Anything further right belongs to the menu, which CellMouseDown has
    // already handled.
    if (x < W / 4) m.FlipInvert(c, r);
    else if (x < W / 4 + wipp) m.StepAndGroup(c, r, upper ? 1 : -1);
    else if (x < W / 2) m.StepAndGroup(c, r, 1);
    else if (x < W / 2 + wipp) m.StepCondition(c, r, upper);
    return true;
}

// --- the row grid ---

TMviGridRows::TMviGridRows(QWidget* parent) : TMviGrids(parent, std::make_unique<TMviGridRowsModel>())
{
    Grid().Handle = NewParaHandle();
}

void TMviGridRows::ResizeTable()
{
    const double c0 = GridFixColChars(*this);
    const int w = std::max(1, GridHashW(*this));
    const int A = viewport()->width() - 1;
    const int n = Grid().ColCount();
    const double need = (c0 + 20.0 * (n - 1)) * w;
    double f = 1;
    if (need > 0 && need < A) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // One pixel per column is held back so that rounding does not overrun the viewport. With
        // c0 = 12, n = 3 and w = 8 the need is 416; A = 835 then gives f = 2 and widths of 192,
        // 320 and 320.
        f = (A - n) / need;
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // std::clamp requires its upper bound not to lie below the lower one, which the inner std::max
    // guarantees even when A is negative. The limits of 20 and 80 percent also apply while the
    // grid scrolls.
    setColumnWidth(0, std::clamp(static_cast<int>(f * c0 * w), static_cast<int>(A * 0.2), std::max(static_cast<int>(A * 0.2), static_cast<int>(A * 0.8))));
    for (int c = 1; c < n; ++c) setColumnWidth(c, static_cast<int>(f * 20 * w));
}

// --- the selection grid ---

TMviGridSele::TMviGridSele(QWidget* parent) : TMviGrids(parent, std::make_unique<TMviGridSeleModel>())
{
    Grid().Handle = NewParaHandle();
}

int32_t TMviGridSele::PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r)
{
    TMviGridSeleModel& m = Model();
    // TabZeile has one entry per data row; rows past its end are left to the base class, since
    // there is no item to look up for them.
    if (!m.ValidCell(c, r) || r > static_cast<int32_t>(m.TabZeile().size())) return TMviGrids::PaintCell(p, rect, c, r);
    p.fillRect(rect, ToQColor(FGlobal.StyleBackCol));
    p.setPen(ToQColor(FGlobal.StylePenCol));
    const QRect text(rect.left() + 5, rect.top() + 5, rect.width() - 5, rect.height() - 5);
    // A position without an item shows dashes and returns before the tick, so a "1" left in its
    // text is not displayed.
    if (!m.ItemUsed(c, r)) {
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("---"));
        return 0;
    }
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, ToQ(m.ItemName(c, r)));
    if (m.Cells(c, r) == "1") {
        // The tick has fixed offsets from the right edge and the top, not scaled to the cell: a
        // short thick stroke down, then a thinner one up.
        const int x = rect.right() - 20, top = rect.top();
        p.setPen(QPen(ToQColor(FGlobal.StylePenCol), 3));
        p.drawLine(x - 2, top + 10, x, top + 18);
        p.setPen(QPen(ToQColor(FGlobal.StylePenCol), 2));
        const QPoint pts[3] = {{x, top + 18}, {x + 5, top + 5}, {x + 8, top + 3}};
        p.drawPolyline(pts, 3);
    }
    return 0;
}

void TMviGridSele::ResizeTable()
{
    const int n = Grid().ColCount();
    const int A = viewport()->width() - 1;
    setColumnWidth(0, static_cast<int>(GridFixColChars(*this) * GridHashW(*this)));
    // With more than 40 pixels per column the width is shared evenly, which also replaces the
    // width just set for column 0. For n = 5 and A = 505 each column gets 100. Otherwise the value
    // columns keep the width they have.
    if (A > 40 * n)
        for (int c = 0; c < n; ++c) setColumnWidth(c, (A - n) / n);
}

} // namespace mv

// --- the management grid ---

namespace mv {

// Lets Qt read and write the model's cells without a copy of them. Qt addresses a cell by row and
// column, the model by column and row, so each call swaps the two. The model is held by reference
// and must outlive this object.
class TGridManaTable : public QAbstractTableModel {
public:
    explicit TGridManaTable(TGridManaModel& g) : FGrid(g) {}
    int rowCount(const QModelIndex& = {}) const override { return FGrid.RowCount(); }
    int columnCount(const QModelIndex& = {}) const override { return FGrid.ColCount(); }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQ(FGrid.Cells(i.column(), i.row()));
        return {};
    }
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
        // In the dip matrix the limit column and row are edited in place.
        if (FGrid.ManaMode() == dmDepthDura && ((i.column() == 1 && i.row() >= 2) || (i.row() == 1 && i.column() >= 2)))
            f |= Qt::ItemIsEditable;
        return f;
    }
    void Reset()
    {
        // The counts come straight from the model, so Qt learns of a new size through a reset
        // alone. The reset also drops the current index, which Refresh sets again afterwards.
        beginResetModel();
        endResetModel();
    }

private:
    TGridManaModel& FGrid;
};

namespace mv_gridwidgets_detail {

// Hands the drawing of each cell back to the view, where the model and the button rectangles are
// at hand. The view is its QObject parent and deletes it.
class TGridManaDelegate : public QStyledItemDelegate {
public:
    explicit TGridManaDelegate(TGridMana* view) : QStyledItemDelegate(view), FView(view) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        // PaintCell changes pen, brush and font as it likes; saving and restoring keeps them from
        // reaching the next cell.
        p->save();
        p->setFont(o.font);
        FView->PaintCell(*p, o.rect, i.column(), i.row());
        p->restore();
    }

private:
    TGridMana* FView;
};

void ManaText(QPainter& p, const QRect& r, const std::string& t, const QColor& c, int align = Qt::AlignLeft)
{
    p.setPen(c);
    p.drawText(r.adjusted(2, 0, -2, 0), align | Qt::AlignVCenter | Qt::TextSingleLine, ToQ(t));
}

void ManaLink(QPainter& p, const QRect& r, const std::string& t)
{
    QFont f = p.font();
    f.setUnderline(true);
    p.setFont(f);
    ManaText(p, r.adjusted(4, 2, -4, -2), CheckItem(Trim(t), "Link"), ToQColor(FGlobal.GetColorList(0)));
    // Text drawn later with the same painter must not inherit the underline.
    f.setUnderline(false);
    p.setFont(f);
}

} // namespace mv_gridwidgets_detail

TGridMana::TGridMana(QWidget* parent)
    : QTableView(parent), FModel(std::make_unique<TGridManaModel>()), FTable(std::make_unique<TGridManaTable>(*FModel))
{
    setModel(FTable.get());
    setItemDelegate(new TGridManaDelegate(this));
    viewport()->setMouseTracking(true);  // the sizing cursor over a column border
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    FModel->Sender = this;
    // The model announces changes through this callback, which captures the view; the destructor
    // therefore has to remove it.
    FModel->OnShow = [this] { Refresh(); };
    FModel->OnBeep = [] { MyBeepCond(800, 100, true); };
    FModel->OnHighlightRow = [this](int32_t row) {
        selectionModel()->select(QItemSelection(FTable->index(row, 1), FTable->index(row, FModel->ColCount() - 1)),
                                 QItemSelectionModel::ClearAndSelect);
    };
    Refresh();
}

TGridMana::~TGridMana()
{
    // Cut both ways before the members are destroyed: the model can no longer call Refresh, and
    // the view no longer points at the table.
    FModel->OnShow = nullptr;
    setModel(nullptr);
}

void TGridMana::Refresh()
{
    // Just a changed size needs the reset. Changed texts need no more than a repaint, because
    // PaintCell reads them from the model each time. Column widths set by hand thus last until the
    // number of rows or columns changes.
    if (FShownRows != FModel->RowCount() || FShownCols != FModel->ColCount()) {
        FShownRows = FModel->RowCount();
        FShownCols = FModel->ColCount();
        // Restoring the current cell is not a move by the user, so FMoving keeps currentChanged
        // from asking the model about it.
        FMoving = true;
        FTable->Reset();
        const TGridCell cur = FModel->Current();
        setCurrentIndex(FTable->index(cur.Y, cur.X));
        FMoving = false;
        // ColWid counts characters: 10 with a "#" of 8 pixels is 80 pixels. An entry of 0 leaves
        // the column as it is.
        const int w = GridHashW(*this);
        for (int c = 0; c < FModel->ColCount(); ++c)
            if (FModel->ColWid[static_cast<size_t>(c)] > 0) setColumnWidth(c, FModel->ColWid[static_cast<size_t>(c)] * w);
    }
    viewport()->update();
}

int32_t TGridMana::CopyToClipBoard()
{
    int32_t lines = 0;
    QApplication::clipboard()->setText(ToQ(FModel->CopyText(lines)));
    return lines;
}

void TGridMana::CopyCellToClipBoard() { QApplication::clipboard()->setText(ToQ(FModel->CopyCellText())); }

void TGridMana::ResizeAutomatic()
{
    const int p = 2 * GridHashW(*this);
    // The texts in row 0 of this mode are drawn upright, so their length must not widen the
    // columns.
    const int first = FModel->ManaMode() == mmColorBtn ? 1 : 0;
    for (int c = 0; c < FModel->ColCount(); ++c) {
        if (FModel->ManaMode() == dmDepthDura) {
            // Fixed widths for the dip matrix: 16 characters for the first two columns, 12 for the
            // rest.
            setColumnWidth(c, p * (c < 2 ? 8 : 6));
            continue;
        }
        int w = p;
        for (int r = first; r < FModel->RowCount(); ++r)
            w = std::max(w, fontMetrics().horizontalAdvance(ToQ(FModel->Cells(c, r))));
        setColumnWidth(c, w + p);
    }
}

void TGridMana::PaintCell(QPainter& p, const QRect& rect, int32_t c, int32_t r)
{
    TGridManaModel& m = *FModel;
    const QColor font = ToQColor(FGlobal.StylePenCol);
    const std::string& text = m.Cells(c, r);
    const TManaMode mode = m.ManaMode();
    if (!m.ValidCell(c, r)) {
        p.fillRect(rect, ToQColor(mode == dmDepthDura ? FGlobal.StyleBtnCol : FGlobal.StyleEndCol));
        if (mode == mmColorBtn && r == 0 && !text.empty()) {
            // Counts the edges up to this column, and the background alternates with the count.
            // With edges at 1 and 4, columns 1 to 3 count 1 and get the button colour; column 4
            // onwards counts 2 and gets the back colour.
            int32_t edges = 0;
            for (int32_t e : m.EdgeLst)
                if (e >= 1 && e <= c) ++edges;
            p.fillRect(rect, ToQColor(edges % 2 ? FGlobal.StyleBtnCol : FGlobal.StyleBackCol));
            p.save();
            // The origin moves to the bottom left corner, shifted right by the ascent, so that
            // after the turn the text runs upwards with its letters inside the cell.
            p.translate(rect.left() + 2 + fontMetrics().ascent(), rect.bottom() - 2);
            p.rotate(-90);
            p.setPen(font);
            p.drawText(0, 0, ToQ(text));
            p.restore();
            return;
        }
        if (mode == dmDepthDura && ((c == 1 && r == 0) || (c == 0 && r == 1))) {
            const int dd = c == 1 ? ddDura : ddDepth;
            const QRect q = rect.adjusted(2, 2, -2, -2);
            const int h = static_cast<int>(0.5 * q.height());
            ManaText(p, QRect(q.left(), q.top(), q.width(), q.height()), dd == ddDura ? "Dauer" : "Tiefe [%]", font);
            // Kept for mouseReleaseEvent, which tests clicks against these rectangles; index 1 is
            // plus, index 0 minus. With h = 10 and the right edge at 100, plus spans 70 to 90 and
            // minus 40 to 60.
            FDepDurBtn[dd][1] = QRect(QPoint(q.right() - 3 * h, q.top() + 2), QPoint(q.right() - h, q.bottom() - 2));
            FDepDurBtn[dd][0] = QRect(QPoint(q.right() - 6 * h, q.top() + 2), QPoint(q.right() - 4 * h, q.bottom() - 2));
            for (int b = 0; b < 2; ++b) {
                const QRect br = FDepDurBtn[dd][b];
                p.setPen(QPen(ToQColor(FGlobal.StyleFontCol), 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(br);
                const QPoint ce = br.center();
                p.setPen(QPen(b ? QColor(0, 255, 0) : ToQColor(FGlobal.GetColorRed()), 3));
                p.drawLine(ce.x() - 5, ce.y(), ce.x() + 5, ce.y());
                if (b) p.drawLine(ce.x(), ce.y() - 5, ce.x(), ce.y() + 5);
            }
            return;
        }
        if (mode == dmDepthDura && c == 0 && r == 0) {
            const QRect q = rect.adjusted(2, 2, -2, -2);
            p.setPen(font);
            p.drawLine(q.topLeft(), q.bottomRight());
            return;
        }
        // Headings take a colour from their object in the dip matrix alone; in the other modes
        // they keep the normal text colour.
        const auto obj = mode == dmDepthDura ? m.Object(c, r) : std::nullopt;
        ManaText(p, rect, text, obj ? ToQColor(static_cast<TColor>(*obj)) : font);
        return;
    }
    p.fillRect(rect, QApplication::palette().color(QPalette::Base));
    const auto obj = m.Object(c, r);
    // Comparison goes before the modes, so links and buttons appear as plain text while a column
    // is compared. Cells that differ from that column, ignoring the case of A to Z, turn red.
    if (m.CompareCol() >= 1) {
        QColor fc = obj ? ToQColor(static_cast<TColor>(*obj)) : font;
        if (c == m.CompareCol()) fc = ToQColor(FGlobal.GetColorList(0));
        else if (!SameTextAZ(text, m.Cells(m.CompareCol(), r))) fc = ToQColor(FGlobal.GetColorRed());
        ManaText(p, rect, text, fc);
        return;
    }
    switch (mode) {
    case mmColor: {
        const int32_t v = TGridManaModel::CheckValue(text);
        // A "-" in the link column is not clickable in appearance: it falls through to the plain
        // text below. 0 and 1 become a check button, other texts a link.
        if (c == m.LinkCol && !SameTextAZ(text, "-")) {
            if (v == 0 || v == 1) {
                const QRect q = rect.adjusted(2, 2, -2, -2);
                // Half the width of the button, which mouseReleaseEvent compares with the distance
                // from the cell centre. An inner area of 90 by 20 gives 20, so a button 40 pixels
                // wide.
                FChkBtnWid = std::min(q.height(), q.width() / 3);
                const QRect b(q.center().x() - FChkBtnWid, q.top(), 2 * FChkBtnWid, q.height());
                PaintCheckButton(p, b, b.width() + 4, v == 1, v == 1);
            } else {
                ManaLink(p, rect, text);
            }
            return;
        }
        ManaText(p, rect, text, obj ? ToQColor(static_cast<TColor>(*obj)) : font);
        return;
    }
    case mmColorBtn:
        if (obj) {
            const QRect q = rect.adjusted(2, 2, -2, -2);
            p.fillRect(q, ToQColor(static_cast<TColor>(*obj & 0xFFFFFF)));
            p.setPen(QPen(font, 2));
            const int a = static_cast<int>(0.4 * q.height()), b = a / 2;
            // The object packs two things: the low 24 bits are the fill colour, the high byte
            // picks a diagonal. 0x010000FF has the colour 0x0000FF and kind 1, a falling line;
            // kind 2 rises, other kinds draw none.
            const uint32_t kind = *obj >> 24;
            if (kind == 1) p.drawLine(q.left() + b, q.top() + a, q.right() - b, q.bottom() - a);
            if (kind == 2) p.drawLine(q.left() + b, q.bottom() - a, q.right() - b, q.top() + a);
            // sunken while the left button holds it, raised again when released
            mv_grids_detail::Frame3D(p, q, FPressed != QPoint(c, r));
            if (!text.empty()) ManaText(p, q, text, ToQColor(FGlobal.GetColorList(0)), Qt::AlignHCenter);
            return;
        }
        if (c == m.LinkCol) {
            ManaLink(p, rect, text);
            return;
        }
        break;
    case dmDepthDura:
        // Cell (1, 1) and the inner cells look like buttons. The limits in column 1 and row 1
        // leave the switch and are drawn as plain text, as they are edited in place.
        if ((c == 1 && r == 1) || (c > 1 && r > 1)) {
            const QRect q = rect.adjusted(2, 2, -2, -2);
            p.fillRect(q, ToQColor(FGlobal.StyleBtnCol));
            ManaText(p, q, c == 1 ? "Edit" : "x", font, Qt::AlignHCenter);
            return;
        }
        break;
    default: break;
    }
    ManaText(p, rect, text, font);
}

void TGridMana::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The model may refuse a cell, and the view then goes back to the previous one. That step
    // calls this method again, so FMoving is set to keep the model from being asked a second time.
    if (!FMoving && current.isValid() && !FModel->SelectCell(current.column(), current.row()) && previous.isValid()) {
        FMoving = true;
        setCurrentIndex(previous);
        FMoving = false;
        return;
    }
    QTableView::currentChanged(current, previous);
}

int TGridMana::SizingColumn(const QPoint& pt) const
{
    // The headers are hidden, so row 0 stands in for them as the place to drag column borders. The
    // result is the column left of the border, or -1.
    if (!FModel->ColSizing || FModel->RowCount() < 1) return -1;
    const int top = rowViewportPosition(0);
    if (pt.y() < top || pt.y() >= top + rowHeight(0)) return -1;
    constexpr int CManaSizeGrip = 3;  // pixels either side of a border
    for (int c = 0; c < FModel->ColCount(); ++c) {
        const int right = columnViewportPosition(c) + columnWidth(c);
        // A border at x = 100 is caught from 97 to 103.
        if (std::abs(pt.x() - right) <= CManaSizeGrip) return c;
    }
    return -1;
}

void TGridMana::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        if (const int c = SizingColumn(pt); c >= 0) {
            FSizeCol = c;
            FSizeStartX = pt.x();
            FSizeStartW = columnWidth(c);
            // The press is not passed on, so starting to size a column neither selects a cell nor
            // starts an edit.
            return;
        }
        const QModelIndex i = indexAt(pt);
        if (i.isValid() && FModel->ManaMode() == mmColorBtn && FModel->ValidCell(i.column(), i.row()) &&
            FModel->Object(i.column(), i.row())) {
            // Holds the column in x and the row in y; PaintCell draws the matching cell sunken.
            FPressed = QPoint(i.column(), i.row());
            viewport()->update(visualRect(i));
        }
    }
    QTableView::mousePressEvent(e);
}

void TGridMana::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (FSizeCol >= 0) {
        // Measured from the start of the drag rather than from the last move, so the border stays
        // under the pointer. From 80 pixels, a drag 50 to the left gives 30; the minimum of 4
        // keeps the column from vanishing.
        setColumnWidth(FSizeCol, std::max(4, FSizeStartW + pt.x() - FSizeStartX));
        return;
    }
    if (e->buttons() == Qt::NoButton) {
        if (SizingColumn(pt) >= 0) viewport()->setCursor(Qt::SplitHCursor);
        else viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(e);
}

void TGridMana::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    const QModelIndex i = indexAt(pt);
    if (e->button() != Qt::LeftButton) {
        QTableView::mouseReleaseEvent(e);
        return;
    }
    // The end of a drag is not a click, so neither the model nor the base class hears of it.
    if (FSizeCol >= 0) {
        FSizeCol = -1;
        return;
    }
    if (FPressed.x() >= 0) {
        // update merely schedules the repaint, so the cell is drawn after FPressed is cleared and
        // appears raised.
        viewport()->update(visualRect(FTable->index(FPressed.y(), FPressed.x())));
        FPressed = QPoint(-1, -1);
    }
    if (i.isValid() && FModel->ValidCell(i.column(), i.row())) {
        // The base class goes first so that its own handling of the release is finished before the
        // model reacts to the click.
        QTableView::mouseReleaseEvent(e);
        const QRect r = visualRect(i);
        const bool ctrl = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        // FChkBtnWid is left from the last check button painted; the flag says whether the click
        // hit the button or the cell beside it. Shift counts the same as Ctrl.
        FModel->ReleaseOnCell(i.column(), i.row(), std::abs(pt.x() - r.center().x()) <= FChkBtnWid, ctrl);
        return;
    }
    if (FModel->ManaMode() == dmDepthDura) {
        for (int dd = 0; dd < 2; ++dd)
            for (int b = 0; b < 2; ++b)
                if (FDepDurBtn[dd][b].contains(pt)) FModel->ExtendClass(static_cast<TDepthDura>(dd), b == 1);
        return;
    }
    QTableView::mouseReleaseEvent(e);
    if (i.isValid() && i.row() == 0) FModel->FixColClick(i.column(), i.row());
}

void TGridMana::contextMenuEvent(QContextMenuEvent* e)
{
    const QModelIndex i = indexAt(e->pos());
    // Copying a cell and highlighting a row work on the model's current cell, so the clicked one
    // is made current first.
    if (i.isValid() && FModel->ValidCell(i.column(), i.row())) setCurrentIndex(i);
    QMenu menu(this);
    const std::vector<TImgCap> entries = FModel->PopupEntries();
    // The position of an entry is its command number, so the order in PopupEntries must match the
    // cases below; an entry after the fourth does nothing here.
    for (size_t k = 0; k < entries.size(); ++k) menu.addAction(ToQ(entries[k].Cap))->setData(static_cast<int>(k));
    QAction* a = menu.exec(e->globalPos());
    if (!a) return;
    switch (a->data().toInt()) {
    case 0: CopyToClipBoard(); break;
    case 1: CopyCellToClipBoard(); break;
    case 2: ResizeAutomatic(); break;
    case 3: FModel->HighlightRow(FModel->Current().Y); break;
    default: break;
    }
}

} // namespace mv

#include "moc_MviGridWidgets.cpp"
