/*
 * Shows parameter rows in a five-column Qt table and turns clicks and typed text into checked
 * value changes. The grid owns the rows and the model reads them through it, holding only a row
 * count of its own, so a load runs as ClearList, AddRowVal per row, then SetRowCnt. Typed text
 * travels from the delegate's editor through setData, and clicks travel from mousePressEvent
 * through ClickCell; both end in SetValue, which checks a copy of the row, stores it if accepted
 * and tells the owner through callbacks. CellText supplies the shown text, while the delegate adds
 * the pictures for lists and flip rows.
 */
#include "FMXNovaGrids.h"

#include "MvQtText.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <fmt/format.h>
#include <fmt/printf.h>

namespace mv {

namespace mv_novagrid_detail {

// A colour at opacity 0.2 over the white cell.
QColor Tint(int r, int g, int b)
{
    // Each channel keeps a fifth of its distance from white, in whole numbers: red (255, 0, 0)
    // becomes (255, 204, 204) and grey 128 becomes 230.
    return QColor(255 - (255 - r) / 5, 255 - (255 - g) / 5, 255 - (255 - b) / 5);
}

// Draws one 11 by 11 picture on a transparent ground, so that the cell's tint shows through. Any
// kind other than 0 and 1 gives the chevron.
QPixmap CellImage(int kind)
{
    QPixmap p(11, 11);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QPen(Qt::black, 1));
    if (kind == 0) {  // true: a check mark
        g.drawLine(1, 6, 3, 9);
        g.drawLine(3, 9, 9, 1);
    } else if (kind == 1) {  // false: a square
        g.drawRect(1, 1, 8, 8);
    } else {  // list: a chevron
        g.drawLine(1, 5, 5, 9);
        g.drawLine(5, 9, 9, 5);
    }
    return p;
}

// A Boolean row that carries a choice list counts as a list, not as a flip row: its click opens
// the menu and its cell shows text.
bool IsFlipRow(const TGridRow& r) { return !r.IsList && (r.RowTyp == grtBoolean || r.RowTyp == grtDatapoint); }

// A row whose typed characters outside the blank to "z" are dropped as they are typed: a text (a
// name, the GPS position, whose pattern then judges what is left) or a secret, the dropped
// character said at once. In a number or an address a dropped character would leave another value
// ("−0,5" as 0,5, "5°" as 5): there the whole text goes to the row's check, which takes
// it as the window's reader reads it or refuses it whole, naming the value that stays.
constexpr const char* CNovaGridDropsKeys = "mvDropsKeys";
bool NovaGridDropsKeys(const TGridRow& r) { return r.RowTyp == grtText || r.RowTyp == grtsecret; }

} // namespace mv_novagrid_detail

using namespace mv_novagrid_detail;

// FRows changes only in Reset and may differ from the grid's own count between ClearList,
// AddRowVal and SetRowCnt. data therefore checks against the grid before it calls Row, whose at()
// throws for a bad index.
class TNovaGridModel : public QAbstractTableModel {
public:
    explicit TNovaGridModel(TNovaGrid* g) : QAbstractTableModel(g), FGrid(g) {}
    // The table is flat: a valid parent is a cell, and cells have no children, so it gets 0 here
    // and in columnCount.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 5; }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        static const char* kHeads[] = {"Parametername", "Wert", "Werkseinstellung", "Minimum", "Maximum"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < 5) return QString::fromUtf8(kHeads[s]);
        return {};
    }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!i.isValid() || i.row() >= FGrid->RowCount()) return {};
        const TGridRow& r = FGrid->Row(i.row());
        switch (role) {
        case Qt::DisplayRole: return ToQ(FGrid->CellText(i.column(), i.row()));
        case Qt::EditRole:
            // A secret is never put into an editor in clear.
            return r.RowTyp == grtsecret ? QString() : ToQ(FGrid->CellText(i.column(), i.row()));
        case Qt::BackgroundRole:
            if (i.column() == TNovaGrid::FColVal) {
                // The first match wins: a changed row stays red even when it is not editable, and
                // a property row is blue only when it is both unchanged and editable.
                if (!r.Equal) return Tint(255, 0, 0);
                if (!r.Editable) return Tint(128, 128, 128);
                if (r.RowTyp == grtProperty) return Tint(0, 0, 255);
            }
            if (i.column() >= TNovaGrid::FColMin) return Tint(255, 0, 0);
            return {};
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (!i.isValid()) return f;
        // Selectable and editable are decided apart: a grtProperty row may be selectable and still
        // never opens an editor.
        if (FGrid->SelectCellNew(i.column(), i.row())) f |= Qt::ItemIsSelectable;
        if (i.column() == TNovaGrid::FColVal && i.row() < FGrid->RowCount() && !FGrid->ReadOnly) {
            const TGridRow& r = FGrid->Row(i.row());
            // Only rows that take typed text get an editor. Lists, flip rows and grtmeasId rows
            // change through ClickCell, and mousePressEvent reads this same flag to tell the two
            // ways apart.
            if (r.Editable && !r.IsList && !IsFlipRow(r) && r.RowTyp != grtmeasId && r.RowTyp != grtProperty)
                f |= Qt::ItemIsEditable;
        }
        return f;
    }
    // A true result says that the text went to SetValue, not that it was kept; a refusal is
    // reported by SetValue through the grid's callbacks.
    bool setData(const QModelIndex& i, const QVariant& v, int role) override
    {
        if (role != Qt::EditRole || !i.isValid()) return false;
        // An untouched secret editor is empty: that is no new value.
        if (FGrid->Row(i.row()).RowTyp == grtsecret && v.toString().isEmpty()) return false;
        FGrid->SetValue(i.column(), i.row(), FromQ(v.toString()));
        return true;
    }
    void Reset(int rows)
    {
        // The count changes only between these two calls, so that the view discards its old
        // indexes and asks for the rows anew.
        beginResetModel();
        FRows = rows;
        endResetModel();
    }
    // Repaints the whole row, since a new value can change text, tint and picture at once.
    // SetValue also calls it after a refusal, which brings the held value back into view.
    void Changed(int row) { emit dataChanged(index(row, 0), index(row, 4)); }

private:
    TNovaGrid* FGrid;
    int FRows = 0;
};

// Draws the cell pictures and filters the keys of the value editor.
class TNovaGridDelegate : public QStyledItemDelegate {
public:
    explicit TNovaGridDelegate(TNovaGrid* g) : QStyledItemDelegate(g), FGrid(g)
    {
        FImgBoolTrue = CellImage(0);
        FImgBoolFalse = CellImage(1);
        FImgList = CellImage(2);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QStyleOptionViewItem opt = o;
        // The tint goes down before the base class draws the text and the pictures follow last; in
        // another order the fill would cover them.
        if (const QVariant bg = i.data(Qt::BackgroundRole); bg.isValid()) p->fillRect(o.rect, bg.value<QColor>());
        QStyledItemDelegate::paint(p, opt, i);
        if (i.row() >= FGrid->RowCount()) return;
        const TGridRow& r = FGrid->Row(i.row());
        // Centres the 11 pixel picture: in a cell 23 pixels high it starts (23 - 11) / 2 = 6
        // pixels below the top.
        const int y = o.rect.top() + (o.rect.height() - 11) / 2;
        if (i.column() == TNovaGrid::FColVal) {
            // A list's chevron sits at the right edge because its text fills the left; a flip row
            // has no text, so its picture takes the left edge.
            if (r.IsList)
                p->drawPixmap(o.rect.right() - 2 - 11, y, FImgList);
            else if (r.RowTyp == grtBoolean || r.RowTyp == grtDatapoint)
                p->drawPixmap(o.rect.left() + 2, y, TagInt(r.RowVal) == 1 ? FImgBoolTrue : FImgBoolFalse);
        } else if (i.column() == TNovaGrid::FColDef && IsFlipRow(r)) {
            p->drawPixmap(o.rect.left() + 2, y, TagInt(r.RowDef) == 1 ? FImgBoolTrue : FImgBoolFalse);
        }
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        auto* e = new QLineEdit(parent);
        if (i.row() < FGrid->RowCount() && FGrid->Row(i.row()).RowTyp == grtsecret) e->setEchoMode(QLineEdit::Password);
        // (The view puts this delegate before each of its editors as their filter.)
        e->setProperty(CNovaGridDropsKeys, i.row() < FGrid->RowCount() && NovaGridDropsKeys(FGrid->Row(i.row())));
        // createEditor is const but installEventFilter needs a mutable object, hence the cast. Qt
        // holds a given filter once per object, so installing it again does not run it twice.
        e->installEventFilter(const_cast<TNovaGridDelegate*>(this));
        return e;
    }
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::KeyPress && obj->property(CNovaGridDropsKeys).toBool()) {
            const QString t = static_cast<QKeyEvent*>(ev)->text();
            // Typed characters outside the blank to "z" are dropped from a name, and said: a
            // dropped letter would otherwise change a name unseen.
            // A key that types nothing (Delete sends DEL) is no character and is not dropped.
            if (!t.isEmpty() && t[0].isPrint() && t[0].unicode() > 122) {
                if (FGrid->RefusedCharCB) FGrid->RefusedCharCB(FromQ(t));
                return true;
            }
        }
        // Other keys must reach the base filter, which commits or closes the editor on Enter, Tab
        // and Escape.
        return QStyledItemDelegate::eventFilter(obj, ev);
    }

private:
    TNovaGrid* FGrid;
    QPixmap FImgBoolTrue, FImgBoolFalse, FImgList;
};

TNovaGrid::TNovaGrid(QWidget* owner) : QTableView(owner)
{
    setObjectName(QStringLiteral("FGrd"));
    FModel = new TNovaGridModel(this);
    // The model has to be set before the widths and hidden columns below: the header has no
    // sections without it and would ignore both.
    setModel(FModel);
    setItemDelegate(new TNovaGridDelegate(this));
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // These triggers open an editor only in cells that the model flags as editable.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    setWordWrap(false);
    horizontalHeader()->setStretchLastSection(false);
    // A column wider than its room keeps its heading in sight at its left edge (centred, the
    // value column's "Wert" lay past the window's edge at 800x600).
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int widths[] = {100, 100, 200, 150, 150};
    for (int c = 0; c < 5; ++c) setColumnWidth(c, widths[c]);
    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("FPopup"));
    HideColumns(0);
}

TNovaGrid::~TNovaGrid() = default;

// Growing the vector can move its rows, so a reference taken from Row must not be held across this
// call.
void TNovaGrid::AddRowVal(const TGridRow& row) { FRowLst.push_back(row); }

void TNovaGrid::SetRowCnt() { FModel->Reset(RowCount()); }

void TNovaGrid::ClearList()
{
    FRowLst.clear();
    FModel->Reset(0);
}

void TNovaGrid::HideColumns(int level)
{
    // Levels 0 and 1 hide both limit columns, 2 and above show them. SelectCellNew uses the same
    // threshold on Visibility, which is a separate field and is not set here.
    setColumnHidden(FColMin, level <= 1);
    setColumnHidden(FColMax, level <= 1);
}

// Serves both the display and the messages of SetValue, which quote the held value in the form the
// user sees. A row outside the list gives an empty text.
std::string TNovaGrid::CellText(int col, int row) const
{
    if (row < 0 || row >= RowCount()) return {};
    const TGridRow& r = Row(row);
    switch (col) {
    case FColCap: return r.RowCap;
    case FColVal: case FColDef: {
        const TTagVal& v = col == FColVal ? r.RowVal : r.RowDef;
        // The list test precedes the type tests, so a list of any type shows the text of its
        // choice instead of the stored value.
        if (r.IsList) return r.ChoiceText(TagText(v));
        // Empty on purpose: the delegate draws the state as a picture.
        if (r.RowTyp == grtBoolean || r.RowTyp == grtDatapoint) return {};
        // One star stands for each byte of the stored text, and the default column stays blank.
        if (r.RowTyp == grtsecret) return col == FColVal ? std::string(TagText(v).size(), '*') : std::string();
        if (r.RowTyp == grtmeasId && col == FColVal) {
            const std::string id = TagText(v);
            // The ID "0" is shown bare without asking the callback. Otherwise "17" with the
            // looked-up name "abc" gives "abc (17)".
            if (id == "0" || !GetStringFromIDCB) return id;
            return fmt::format("{} ({})", GetStringFromIDCB(id), id);
        }
        if (r.RowTyp == grtFloat) return FormatFloat5(TagFloat(v), DecimalSep);
        return TagText(v);
    }
    case FColMin: case FColMax: {
        const TTagVal& v = col == FColMin ? r.RowMin : r.RowMax;
        if (r.RowTyp == grtFloat && !r.IsList) return FormatFloat5(TagFloat(v), DecimalSep);
        return TagText(v);
    }
    default: return "NaN";
    }
}

void TNovaGrid::SetValue(int col, int row, const std::string& v)
{
    if (row < 0 || row >= RowCount()) return;
    if (col != FColVal || ReadOnly) {
        QApplication::beep();
        return;
    }
    // The check works on a copy, so each early return below leaves the held row as it was.
    TGridRow copy = Row(row);
    // Two sorts of number stop here, before the check: one with two readings and one too small for
    // the device's float. Neither reaches OnGridRowChange.
    if (IsNumberRow(copy)) {
        const TTypedNumber r = ReadTypedNumber(v, DecimalSep, TypedKindOf(copy));
        if (r.State == TTypedNumber::TwoReadings) {
            if (TwoReadingsCB) TwoReadingsCB(v, copy.ID, r, CellText(FColVal, row));
            FModel->Changed(row);
            return;
        }
        if (r.IsNumber() && copy.RowTyp == grtFloat && BelowDeviceFloat(r.Value)) {
            if (BelowFloatCB) BelowFloatCB(v, copy.ID, CellText(FColVal, row));
            FModel->Changed(row);
            return;
        }
    }
    bool invalid = false;
    // A number as a reader of this window reads it ("1.000" is one thousand in a German window).
    TypedText = v;
    const std::string read = TypedValueText(copy, v, DecimalSep);
    // invalid does not stop the write: the row is stored as CheckValue left the copy, and the flag
    // only holds back the KeptOtherwiseCB message.
    const std::string kept = copy.CheckValue(read, CheckErrorCallBack, invalid, DecimalSep);
    TypedText.clear();
    bool accept = true;
    // These two IDs have a further test on the text as typed. A refused GPS text ends in
    // InvalidMaskCB; a refused IED name returns at once without it.
    if (copy.ID == CGpsPosID)
        accept = IsGpsPosText(v);
    else if (copy.ID == CIedNameID && ICDCallBack && !ICDCallBack(v)) {
        // the ICD file kept its name (the user was told): so does the set
        FModel->Changed(row);
        return;
    }
    if (accept) {
        // The row is stored before any callback runs, so an owner that reads the grid, and
        // CellText below, see the new value.
        FRowLst[static_cast<size_t>(row)] = copy;
        if (OnGridRowChange) OnGridRowChange(this, copy.Node, kept, copy.Equal, copy.RowTyp);
        // Within the limits yet not as typed (seven decimals held as five): said, never silent.
        if (!invalid && IsNumberRow(copy) && !SameNumberText(read, kept) && KeptOtherwiseCB)
            KeptOtherwiseCB(v, copy.ID, CellText(FColVal, row));
    } else if (InvalidMaskCB) {
        InvalidMaskCB(v, copy.ID);
    }
    FModel->Changed(row);
}

// Value cells that take typed text can be selected at any Visibility; all other cells only from 2
// up. ReadOnly plays no part here, as flags handles it for editing.
bool TNovaGrid::SelectCellNew(int col, int row) const
{
    if (col == FColVal && row >= 0 && row < RowCount()) {
        const TGridRow& r = Row(row);
        if (r.Editable && !r.IsList && r.RowTyp != grtBoolean && r.RowTyp != grtDatapoint && r.RowTyp != grtmeasId)
            return true;
    }
    return Visibility > 1;
}

// Applies the mouse rules for presses that Qt does not handle itself. A column and row of -1 mean
// no cell and clear the selection.
void TNovaGrid::ClickCell(int col, int row, Qt::MouseButton button, const QPoint& globalPos)
{
    const bool valueCell = col == FColVal && row >= 0 && row < RowCount();
    if (!valueCell) {
        if (button == Qt::RightButton && col == FColCap && row >= 0 && row < RowCount()) {
            if (CopyClip) CopyClip(Row(row).RowCap);
        } else {
            clearSelection();
        }
        return;
    }
    const TGridRow& r = Row(row);
    // Tested only after the caption branch, so a right click still copies a caption while values
    // are locked.
    if (ReadOnly) return;
    if (button == Qt::RightButton) {
        if (r.RowTyp == grtDatapoint && RMBDataPointCB) RMBDataPointCB(row);
        return;
    }
    if (button != Qt::LeftButton) return;
    if (r.IsList && r.Editable) {
        setCurrentIndex(FModel->index(row, col));
        // The one menu is reused; clearing it removes the actions of the previous list together
        // with their connections.
        FPopup->clear();
        FChoiceRow = row;
        for (const TChoice& c : r.List) {
            QAction* a = FPopup->addAction(ToQ(c.Text));
            // popup returns before the user chooses, so the action keeps its own copy of the name.
            // The name is what gets stored, while the menu shows the text.
            const std::string name = c.Name;
            connect(a, &QAction::triggered, this, [this, name] {
                setUpdatesEnabled(false);
                SetValue(FColVal, FChoiceRow, name);
                setUpdatesEnabled(true);
            });
        }
        FPopup->popup(globalPos);
    } else if (IsFlipRow(r) && r.Editable) {
        // Only 1 turns into "0"; any other value turns into "1", so the result is one of the two.
        SetValue(FColVal, row, TagInt(r.RowVal) == 1 ? "0" : "1");
    } else if (r.RowTyp == grtmeasId && MessWatchCB) {
        // A result of 0 means that nothing was chosen, and the row keeps its ID.
        const uint32_t id = MessWatchCB(static_cast<uint32_t>(TagInt(r.RowVal)));
        if (id != 0) SetValue(FColVal, row, std::to_string(id));
    }
}

// Each press goes either to Qt or to ClickCell, never to both. Qt gets left presses on editable
// value cells and on selectable cells of the other columns.
void TNovaGrid::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    const bool plainEdit = i.isValid() && e->button() == Qt::LeftButton && i.column() == FColVal &&
                           (FModel->flags(i) & Qt::ItemIsEditable);
    if (plainEdit || (e->button() == Qt::LeftButton && i.isValid() && SelectCellNew(i.column(), i.row()) &&
                      i.column() != FColVal)) {
        QTableView::mousePressEvent(e);
        return;
    }
    ClickCell(i.isValid() ? i.column() : -1, i.isValid() ? i.row() : -1, e->button(),
              e->globalPosition().toPoint());
}

// Writes the row's value into each row below it through SetValue, so every target applies its own
// checks. The source row is not written, and for the last row nothing happens.
void TNovaGrid::FillColumn(int row)
{
    if (row < 0 || row >= RowCount()) return;
    setUpdatesEnabled(false);
    // Taken as a whole number, and once before the loop, so all rows receive the same text.
    const std::string v = std::to_string(TagInt(Row(row).RowVal));
    for (int i = row + 1; i < RowCount(); ++i) SetValue(FColVal, i, v);
    setUpdatesEnabled(true);
    viewport()->update();
}

void TNovaGrid::CopyToClip()
{
    std::string out;
    for (const TGridRow& r : FRowLst) {
        switch (r.RowTyp) {
        case grtText:
            out += fmt::format("{}\t{}\t{}\t{}\t{}", r.RowCap, TagText(r.RowVal), TagText(r.RowDef), TagText(r.RowMin),
                               TagText(r.RowMax));
            break;
        case grtFloat:
            // %g writes up to six significant digits and does not use DecimalSep: 1234567 is
            // copied as 1.23457e+06.
            out += fmt::sprintf("%s\t%g\t%g\t%g\t%g", r.RowCap, TagFloat(r.RowVal), TagFloat(r.RowDef),
                                TagFloat(r.RowMin), TagFloat(r.RowMax));
            break;
        case grtInteger: case grtUint32:
            out += fmt::format("{}\t{}\t{}\t{}\t{}", r.RowCap, TagInt(r.RowVal), TagInt(r.RowDef), TagInt(r.RowMin),
                               TagInt(r.RowMax));
            break;
        default: break;  // secrets and the other kinds: an empty line
        }
        // Added for every row, also those without text, so line n of the copy matches row n of the
        // grid.
        out += "\r\n";
    }
    if (QClipboard* c = QApplication::clipboard()) c->setText(ToQ(out));
}

} // namespace mv

#include "moc_FMXNovaGrids.cpp"
