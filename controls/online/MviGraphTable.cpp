/*
 * Implements an editable grid in which row 0 holds the headings and row r describes series r - 1.
 * The texts in FCells are the single store: the Qt model and the delegate read them through the
 * table, and FLegColumn decides by column whether a cell is typed text or is drawn and stepped by
 * key or mouse. Mouse and keyboard input ends in KeyPress for the stepped kinds, while typed text
 * is checked in SelectCell when the cursor leaves the cell. Both report through RowChanged to the
 * host's OnChange. FInSelect and FInResize keep the view's own callbacks from running these paths
 * a second time.
 */
#include "MviGraphTable.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"
#include "MviGrids.h"
#include "MyItemList.h"

#include <fmt/printf.h>

#include <QAbstractTableModel>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace mv {

// The view's model: the table's own cells, row 0 and column 0 included.
class TMviGraphTableModel : public QAbstractTableModel {
public:
    explicit TMviGraphTableModel(TMviGraphTable& t) : FTable(t) {}
    // A table model has no child items, so Qt expects a count of 0 for a valid parent.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FTable.RowCount(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FTable.ColCount(); }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQ(FTable.Cells(i.column(), i.row()));
        return {};
    }
    // Stores the typed text without checking or reporting it. That happens later, when SelectCell
    // leaves the cell or KeyPress receives Return.
    bool setData(const QModelIndex& i, const QVariant& v, int role) override
    {
        if (role != Qt::EditRole) return false;
        FTable.SetCells(i.column(), i.row(), v.toString().toStdString());
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TLegendeInhalt k = FTable.ColKind(i.column());
        // Editing needs both the table's editor switch and a text or number column; the heading
        // row and column 0 stay closed in any case.
        if (FTable.EditorOn() && i.row() > 0 && i.column() > 0 && (k == leChar || k == leZahl)) f |= Qt::ItemIsEditable;
        return f;
    }
    // Makes the view read sizes and texts again after the table has resized FCells.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // The table addresses cells by column first, Qt's index by row first, hence the swapped
    // arguments.
    void Changed(int c, int r) { emit dataChanged(index(r, c), index(r, c)); }

private:
    // The table owns the model through FModel, so the reference stays valid for the model's whole
    // life.
    TMviGraphTable& FTable;
};

namespace mv_graphtable_detail {
class TLegDelegate : public QStyledItemDelegate {
public:
    TLegDelegate(TMviGraphTable& t) : QStyledItemDelegate(&t), FTable(t) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        FTable.DrawCell(*p, i.column(), i.row(), o.rect, o.state & QStyle::State_HasFocus);
    }

private:
    TMviGraphTable& FTable;
};

QColor LegCol(TColor c) { return ToQColor(c); }

// Brings negative values into 0..m-1 as well, which the plain % does not: LegMod(-1, 21) is 20.
// The 64-bit argument lets callers add a step to a cell value near the int32_t limits without
// overflow.
int32_t LegMod(int64_t v, int32_t m) { return static_cast<int32_t>(((v % m) + m) % m); }

// The caption of the leAP, leBU and leScle cells.
constexpr const char* CLegAftText = "1.12345";
constexpr std::array<const char*, 5> CLegBasUntTxt = {"Milli", "_", "Kilo", "Mega", "Giga"};
constexpr std::array<const char*, 5> CLegYAxiScale = {"LIN", "FFT", "pUNT", "LOG", "BIN"};
} // namespace mv_graphtable_detail
using namespace mv_graphtable_detail;

std::string TMviGraphTable::LegNumText(double v, int32_t decimals)
{
    // NaN and infinity have no readable cell text, so they are written as "0".
    if (!std::isfinite(v)) return "0";
    return FloatToStr(RoundHalfAway(v, decimals));
}

double TMviGraphTable::LegNumRead(const std::string& s)
{
    double v = 0;
    // Text that is no number, or one that is not finite, reads as 0; the decimal separator is the
    // user's.
    return TryStrToFloat(Trim(s), v, UserFormatSettings()) && std::isfinite(v) ? v : 0;
}

bool TMviGraphTable::LegBoolRead(const std::string& s)
{
    const std::string t = Trim(s);
    if (SameTextAZ(t, "true")) return true;
    double v = 0;
    // Accepts numbers as well as "true", so the "-1" that KeyPress writes for a set hook reads as
    // true and "0" as false.
    return TryStrToFloat(t, v, '.') && v != 0;
}

TMviGraphTable::TMviGraphTable(QWidget* AOwner) : QTableView(AOwner), FModel(std::make_unique<TMviGraphTableModel>(*this))
{
    setModel(FModel.get());
    // A view does not take ownership of its delegate; the delegate is deleted because its
    // constructor makes the table its parent.
    setItemDelegate(new TLegDelegate(*this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setDefaultSectionSize(30);
    horizontalHeader()->setMinimumSectionSize(4);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setToolTip(ToQ(ClassNameOf(*this)));
    SetSerCount(2);
    // Starts at row 1, since the headings in row 0 are written by SetSpaltenFormat.
    for (int32_t r = 1; r < RowCount(); ++r)
        for (int32_t c = 0; c < FColCount; ++c) SetCells(c, r, "0");
    // Makes the first SelectCell choose the editor mode even if the column does not change. The
    // FLast values below must describe a real cell, because SelectCell compares the cell being
    // left with them.
    FFirst = true;
    FLastCol = FCurCol;
    FLastRow = FCurRow;
    FLastCell = Cells(FCurCol, FCurRow);

    FPopColMen = std::make_unique<QMenu>();
    auto* grp = new QActionGroup(FPopColMen.get());
    const auto caps = GridColourMenuCaptions();
    for (int i = 0; i < 20; ++i) {
        QPixmap pm(16, 16);
        pm.fill(LegCol(FGlobal.GetColorList(i)));
        {
            QPainter pp(&pm);
            pp.setPen(Qt::black);
            pp.drawRect(0, 0, 15, 15);
        }
        QAction* a = FPopColMen->addAction(QIcon(pm), ToQ(size_t(i) < caps.size() ? caps[size_t(i)] : std::string()));
        a->setCheckable(true);
        a->setData(i);
        // The group makes the checkable colours exclude each other, so at most one is ticked.
        grp->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { MenuColorClick(i); });
    }
}

// Defined here because FModel's deleter needs the complete model class, which is declared in this
// source.
TMviGraphTable::~TMviGraphTable() = default;

// --- cells -----------------------------------------------------------------------------------

TMviGraphTable::TLegCell* TMviGraphTable::CellAt(int32_t c, int32_t r)
{
    // All cell access passes through this check: outside the table reads give empty text or 0 and
    // writes do nothing, so callers need not test their indexes.
    if (r < 0 || r >= RowCount() || c < 0 || c >= FColCount) return nullptr;
    return &FCells[size_t(r)][size_t(c)];
}

const TMviGraphTable::TLegCell* TMviGraphTable::CellAt(int32_t c, int32_t r) const
{
    if (r < 0 || r >= RowCount() || c < 0 || c >= FColCount) return nullptr;
    return &FCells[size_t(r)][size_t(c)];
}

std::string TMviGraphTable::Cells(int32_t c, int32_t r) const
{
    const TLegCell* p = CellAt(c, r);
    return p ? p->Text : std::string();
}

void TMviGraphTable::SetCells(int32_t c, int32_t r, const std::string& Text)
{
    if (TLegCell* p = CellAt(c, r)) {
        p->Text = Text;
        FModel->Changed(c, r);
    }
}

int64_t TMviGraphTable::Objects(int32_t c, int32_t r) const
{
    const TLegCell* p = CellAt(c, r);
    return p ? p->Obj : 0;
}

void TMviGraphTable::SetObjects(int32_t c, int32_t r, int64_t Obj)
{
    if (TLegCell* p = CellAt(c, r)) p->Obj = Obj;
}

int32_t TMviGraphTable::CellInt(int32_t c, int32_t r) const { return StrToIntDef(Trim(Cells(c, r)), 0); }

void TMviGraphTable::SetColCount(int32_t n)
{
    n = std::clamp(n, 1, 64);
    FColCount = n;
    for (auto& row : FCells) row.resize(size_t(n));
    RefreshView();
}

void TMviGraphTable::SetRowCount(int32_t n)
{
    // At least the heading row and one series row remain. New rows get the current column count,
    // and the current row is pulled back if it was cut off.
    n = std::max(2, n);
    FCells.resize(size_t(n), std::vector<TLegCell>(size_t(FColCount)));
    FCurRow = std::min(FCurRow, n - 1);
    RefreshView();
}

void TMviGraphTable::RefreshView()
{
    FModel->Reset();
    if (FCurRow < RowCount() && FCurCol < FColCount) {
        // A model reset drops the view's current index, so it is set again here. FInSelect keeps
        // currentChanged from treating this as a cursor move, which would check and report the
        // last cell.
        FInSelect = true;
        setCurrentIndex(FModel->index(FCurRow, FCurCol));
        FInSelect = false;
    }
}

TLegendeInhalt TMviGraphTable::ColKind(int32_t c) const
{
    // Columns without a style entry count as text columns.
    if (c < 0 || size_t(c) >= FLegColumn.size()) return leChar;
    return FLegColumn[size_t(c)].LegCon;
}

bool TMviGraphTable::SetEditor(bool TypShow)
{
    FEditor = TypShow;
    return TypShow;
}

// --- series ----------------------------------------------------------------------------------

void TMviGraphTable::SetSerCount(int32_t n)
{
    const int32_t maxCurve = FGlobal.MaxCurve > 0 ? FGlobal.MaxCurve : 200;
    n = std::clamp(n, 1, maxCurve);
    if (n == GetSerCount()) return;
    // A change of the count gives all series, the existing ones too, the set scLin and scLog
    // again; differing sets must be assigned afterwards.
    FYAxiSclSet.assign(size_t(n), TYAxiSclSet{scLin, scLog});
    const int32_t old = RowCount();
    SetRowCount(n + 1);
    // Rows that existed before keep their contents. Going from 2 to 4 series, the old row count is
    // 3, so rows 3 and 4 are filled and named CHN3 and CHN4.
    for (int32_t r = std::max(1, old); r < RowCount(); ++r) {
        for (int32_t c = 0; c < FColCount; ++c) SetCells(c, r, "0");
        SetCells(0, r, "CHN" + std::to_string(r));
    }
}

void TMviGraphTable::SetSpaltenFormat()
{
    // Setting column widths can show or hide a scroll bar and so cause another resizeEvent, which
    // calls this method again; the flag ends that recursion.
    if (FInResize) return;
    FInResize = true;
    const int32_t width = std::max(300, viewport()->width());
    const int32_t len = std::min<int32_t>(FColCount, static_cast<int32_t>(FLegColumn.size()));
    int32_t sum = 0;
    for (int32_t j = 0; j < len; ++j) sum += FLegColumn[size_t(j)].Width;
    if (sum > 0) {
        // The Width entries are weights that share the viewport, less one pixel per column. With
        // 10 columns, a width of 400 and a weight sum of 130 the factor is 3, so a weight of 13
        // gives 39 pixels.
        const double factor = double(width - len) / sum;
        for (int32_t j = 0; j < len; ++j) {
            const TLegStyle& st = FLegColumn[size_t(j)];
            setColumnWidth(j, static_cast<int32_t>(factor * st.Width));
            SetCells(j, 0, std::string(st.ResID) + (st.LegCon == leScle ? FFFTExt : std::string()));
        }
    }
    const QFontMetrics fm(font());
    int32_t w0 = 0;
    for (int32_t r = 0; r < RowCount(); ++r) w0 = std::max<int32_t>(w0, fm.horizontalAdvance(ToQ(Cells(0, r))));
    // Column 0 then gets a width of its own, from its longest text plus one character, in place of
    // its weighted share.
    setColumnWidth(0, std::max(10, fm.horizontalAdvance(QStringLiteral("#")) + w0));
    FInResize = false;
}

void TMviGraphTable::RowChanged(int32_t ASer, bool New)
{
    // Callers pass row - 1, so the heading row arrives as -1 and is not reported.
    if (ASer >= 0 && OnChange) OnChange(this, ASer, New);
}

void TMviGraphTable::RowAutoScaling(int32_t ASer)
{
    if (OnScaling) OnScaling(this, ASer, true);
}

void TMviGraphTable::Error(const std::string& AErr)
{
    if (OnError) OnError(this, AErr);
}

// --- keys, selection, menu -------------------------------------------------------------------

void TMviGraphTable::KeyPress(char& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
    else if (Key == '\r' && FLastRow >= 1)
        RowChanged(FLastRow - 1, true);
    const int32_t c = FCurCol, r = FCurRow;
    const TLegendeInhalt k = ColKind(c);
    // Relies on the order of the enum, where the text and number kinds come first. For these, for
    // read-only cells and for the heading row, Key stays as it is, so keyPressEvent hands it on to
    // the view.
    if (r < 1 || r >= RowCount() || k <= leZahl || k == leROnly) return;
    const int32_t v = CellInt(c, r);
    const bool fwd = Key == ' ';
    const auto step = [&](const std::array<int32_t, 2>& pair, int32_t mod) {
        // A space adds the second number of the pair, another key the first; LegMod wraps the
        // result at both ends of the range.
        SetCells(c, r, std::to_string(LegMod(int64_t(v) + (fwd ? pair[1] : pair[0]), mod)));
    };
    switch (k) {
    case leCol: step(CCol, 21); break;
    case leWid: step(CLin, 9); break;
    case leCrv: step(CSty, 4); break;
    case leAP: step(CAft, 6); break;
    case leBU: step(CUntStep, 5); break;
    case leHook: SetCells(c, r, LegBoolRead(Cells(c, r)) ? "0" : "-1"); break;
    case leScle: {
        const TYAxiSclSet allowed = GetScaleRec(r - 1).YSclSet;
        int32_t nv = LegMod(v, 5);
        // Looks for the next scaling the series allows and goes no further than the wrap to 0. If
        // only 0 and 3 are allowed, 0 moves to 3, and 3 passes 4 and returns to 0. If nothing
        // suitable is found, the value stays.
        for (int32_t n = v + 1; n <= std::max(v + 1, 5); ++n) {
            const int32_t cand = LegMod(n, 5);
            if (allowed.Contains(TYAxiScl(cand))) {
                nv = cand;
                break;
            }
            if (cand == 0) break;
        }
        SetCells(c, r, std::to_string(nv));
        break;
    }
    case leAuto:
        RowAutoScaling(r - 1);
        MyBeepCond(100, 10, true);
        break;
    default: break;
    }
    // An leAuto cell holds no value to report; it has already called OnScaling.
    if (k != leAuto) RowChanged(r - 1, true);
    // Tells the caller that the key has been used up.
    Key = 0;
}

bool TMviGraphTable::SelectCell(int32_t ACol, int32_t ARow)
{
    bool result = true;
    // The editor mode depends on the column alone, so it is set only on a change of column or on
    // the first call.
    if (FFirst || ACol != FLastCol) {
        const TLegendeInhalt k = ColKind(ACol);
        SetEditor(k == leChar || k == leZahl);
    }
    FFirst = false;
    if (ColKind(FLastCol) == leZahl && FLastRow >= 1) {
        const std::string raw = Cells(FLastCol, FLastRow);
        const std::string t = Trim(raw);
        // The text "NC" is refused in a number column: the host gets it through OnError and the
        // text from before the edit returns. Other entries are stored trimmed, without a check
        // that they are numbers.
        if (t == "NC") {
            Error(raw);
            SetCells(FLastCol, FLastRow, FLastCell);
            result = false;
        } else {
            SetCells(FLastCol, FLastRow, t);
        }
    }
    // FLastCell is the text the cell had when it was entered, so the row is reported only if its
    // text has changed since. After a refusal both are equal again and nothing is reported.
    if (Cells(FLastCol, FLastRow) != FLastCell && FLastRow >= 1) RowChanged(FLastRow - 1, true);
    // A refused entry keeps its cell current, so the cell left stays the last one.
    if (!result) return false;
    FLastCell = Cells(ACol, ARow);
    FLastCol = ACol;
    FLastRow = ARow;
    return result;
}

// Moves the cursor from code or mouse; false means that the cell lies outside the table or that
// SelectCell refused the entry being left. The flag around setCurrentIndex prevents a second
// SelectCell from currentChanged.
bool TMviGraphTable::SetCurrent(int32_t c, int32_t r)
{
    if (c < 0 || c >= FColCount || r < 0 || r >= RowCount()) return false;
    if (!SelectCell(c, r)) return false;
    FCurCol = c;
    FCurRow = r;
    FInSelect = true;
    setCurrentIndex(FModel->index(r, c));
    FInSelect = false;
    return true;
}

void TMviGraphTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!FInSelect && current.isValid()) {
        // Qt has already moved the cursor when this is called, so a refusal has to set it back to
        // the previous cell. The flag lets that backward move pass without another check.
        if (!SelectCell(current.column(), current.row())) {
            FInSelect = true;
            setCurrentIndex(previous);
            FInSelect = false;
            return;
        }
        FCurCol = current.column();
        FCurRow = current.row();
    }
    QTableView::currentChanged(current, previous);
}

void TMviGraphTable::MenuColorClick(int32_t Tag)
{
    if (FCurRow < 1 || FCurRow >= RowCount()) return;
    TNormRec n = GetNormRec(FCurRow - 1);
    n.ColNum = Tag;
    SetNormRec(FCurRow - 1, n);
    RowChanged(FCurRow - 1, true);
    viewport()->update();
}

// --- fills, clipboard, last values -----------------------------------------------------------

void TMviGraphTable::FillColFromPos()
{
    const int32_t c = FCurCol, r0 = FCurRow;
    if (r0 < 1) return;
    const std::string t = Trim(Cells(c, r0));
    int32_t prev = StrToIntDef(t, 0);
    for (int32_t r = r0 + 1; r < RowCount(); ++r) {
        if (ColKind(c) == leCol) {
            // Colour columns count up from the start cell and wrap after 19: a start value of 18
            // gives 19, 0, 1 in the rows below. Other columns repeat the start text.
            prev = LegMod(int64_t(prev) + 1, 20);
            SetCells(c, r, std::to_string(prev));
        } else {
            SetCells(c, r, t);
        }
        // Only the last row is reported with New set, so the host can tell the end of the fill
        // from the rows before it.
        RowChanged(r - 1, r == RowCount() - 1);
    }
}

void TMviGraphTable::FillRowWithVal(int32_t ARow, const std::string& ss)
{
    for (int32_t c = 0; c < FColCount; ++c) SetCells(c, ARow, ss);
}

void TMviGraphTable::FillColWithVal(int32_t ACol, const std::string& ss)
{
    for (int32_t r = 1; r < RowCount(); ++r) SetCells(ACol, r, ss);
}

void TMviGraphTable::AdaptScaling()
{
    if (FCurRow < 1) return;
    // This copy stays unchanged while the loop writes the scalings, the current row's own
    // included.
    const TScaleRec ref = GetScaleRec(FCurRow - 1);
    const int32_t n = GetSerCount();
    for (int32_t s = 0; s < n; ++s) {
        const TScaleRec sc = GetScaleRec(s);
        // A scaling is passed on only to series with the same value group and, ignoring case, the
        // same unit.
        if (sc.ValGrp != ref.ValGrp || !SameTextAZ(sc.Unt, ref.Unt)) continue;
        SetScaleRec(s, ref);
        RowChanged(s, s == n - 1);
    }
}

void TMviGraphTable::SetLastValue(TDateTime Tim, const std::vector<float>& Val)
{
    SetCells(1, 0, TimeToStr(Tim, UserFormatSettings()));
    // Value i belongs to row i + 1; surplus values are dropped, and rows without a value keep
    // their old text.
    for (size_t i = 0; i < Val.size() && int32_t(i) + 1 < RowCount(); ++i) {
        const double v = Val[i];
        // The number of decimals depends on whether the magnitude is below 1. The format writes a
        // point, which the next line replaces by the user's separator.
        std::string t = fmt::sprintf("%.*f", CAftPnt[std::fabs(v) < 1 ? 1 : 0], v);
        std::replace(t.begin(), t.end(), '.', UserFormatSettings().DecimalSeparator);
        SetCells(1, int32_t(i) + 1, t);
    }
}

void TMviGraphTable::ColumnToClip()
{
    TClipLst lst;
    for (int32_t r = 0; r < RowCount(); ++r) lst.Add(Cells(FCurCol, r));
    lst.CopyToClip();
}

std::string TMviGraphTable::StrFromRow(int32_t Nr) const
{
    // Column 7 is left out. StrToRow must read the same columns in the same order, since the text
    // carries no column names.
    return fmt::sprintf("%s;%s;%s;%s;%s;%s;%s", Cells(3, Nr), Cells(4, Nr), Cells(5, Nr), Cells(6, Nr), Cells(8, Nr),
                        Cells(9, Nr), Cells(10, Nr));
}

void TMviGraphTable::StrToRow(int32_t Nr, const std::string& ss)
{
    // Works on a copy that the field readers share, so the order of the calls below decides which
    // field goes to which column.
    std::string s = ss;
    const auto intField = [&s] { return std::to_string(IntFromStr(s, 0)); };
    const auto numField = [&s](double def) { return FloatToStr(WinFltFromStr(s, def)); };
    SetCells(3, Nr, intField());
    SetCells(4, Nr, numField(0));
    SetCells(5, Nr, numField(100));
    SetCells(6, Nr, numField(0));
    SetCells(8, Nr, intField());
    SetCells(9, Nr, intField());
    SetCells(10, Nr, intField());
}

void TMviGraphTable::CopyToClip()
{
    // The row is kept in a member of this table, apart from the list that ColumnToClip fills.
    if (FCurRow >= 1) FLocalClip = StrFromRow(FCurRow);
}

void TMviGraphTable::PasteFromClip()
{
    if (FCurRow < 1) return;
    StrToRow(FCurRow, FLocalClip);
    RowChanged(FCurRow - 1, true);
}

// --- drawing and mouse -----------------------------------------------------------------------

std::string TMviGraphTable::CellCaption(int32_t c, int32_t r) const
{
    const int32_t n = CellInt(c, r);
    switch (ColKind(c)) {
    // Shows the number format by cutting the sample text: a value of 2 keeps 4 characters, "1.12".
    // The clamps here and below keep the lookups in range, because a cell can hold any text.
    case leAP: return std::string(CLegAftText).substr(0, size_t(std::clamp(n, 0, 5) + 2));
    case leBU: {
        const size_t i = size_t(std::clamp(n, 0, 4));
        // Cell object 1 selects the prefix texts of CKiloPreTxt, other values the words of
        // CLegBasUntTxt.
        return Objects(c, r) == 1 ? std::string(CKiloPreTxt[i]) : std::string(CLegBasUntTxt[i]);
    }
    case leScle: return CLegYAxiScale[size_t(std::clamp(n, 0, 4))];
    default: return {};
    }
}

void TMviGraphTable::DrawCell(QPainter& p, int32_t ACol, int32_t ARow, const QRect& Rect, bool Selected)
{
    // The painter is shared with the other cells, so each way out of this method must restore it.
    p.save();
    const TLegendeInhalt k = ColKind(ACol);
    const QColor pen = LegCol(FGlobal.StylePenCol);
    if (ARow == 0 || ACol == 0 || k == leChar || k == leZahl || k == leROnly) {
        const bool fixed = ARow == 0 || ACol == 0;
        p.fillRect(Rect, fixed ? LegCol(FGlobal.StyleEndCol) : LegCol(FGlobal.StyleBackCol));
        if (fixed) mv_grids_detail::Frame3D(p, Rect.adjusted(0, 0, -1, -1), true);
        if (Selected && !fixed) p.fillRect(Rect.adjusted(1, 1, -1, -1), QApplication::palette().color(QPalette::Highlight).lighter(170));
        p.setPen(pen);
        p.drawText(Rect.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, ToQ(Cells(ACol, ARow)));
        p.restore();
        return;
    }
    const int32_t n = CellInt(ACol, ARow);
    QRect r = Rect.adjusted(2, 2, -2, -2);
    // Colour cells pass their object along as a colour, so the object has to be set together with
    // the number.
    const TColor back = k == leCol ? FGlobal.GetColorCurve(std::clamp(n, 0, 20), TColor(Objects(ACol, ARow)))
                                   : FGlobal.StyleBackCol;
    p.fillRect(r, LegCol(back));
    // mouseReleaseEvent uses this width to recognise clicks on the stepper, so it is kept in a
    // member.
    FWipp = static_cast<int32_t>(p.fontMetrics().horizontalAdvance(QStringLiteral("#")) * 1.75);
    const bool stepper = k == leWid || k == leCrv || k == leAP || k == leBU || k == leScle;
    QRect area = r;
    if (stepper) {
        mv_grids_detail::ShowWippe(p, QRect(r.left(), r.top(), FWipp, r.height()));
        area.setLeft(r.left() + FWipp);
    }
    if (FDownCell == QPoint(ACol, ARow)) mv_grids_detail::Frame3D(p, r, false);
    const std::string cap = CellCaption(ACol, ARow);
    if (!cap.empty()) {
        QFont f = p.font();
        f.setPointSizeF(std::max(1.0, f.pointSizeF() - 1));
        p.setFont(f);
        p.setPen(pen);
        p.drawText(area.adjusted(1, 0, 0, 0), Qt::AlignCenter, ToQ(cap));
    }
    // The samples are laid out in fifths of the free width, which leaves a margin on both sides:
    // their points lie at X to 4 * X.
    const int X = area.width() / 5, H = area.height() / 2, V = area.height() / 5;
    const QPoint o = area.topLeft();
    switch (k) {
    case leWid: {
        const TLnStylRec ls = CLineStyle[size_t(std::clamp(n, 0, 8))];
        static constexpr Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                  Qt::DashDotDotLine};
        p.setPen(QPen(LegCol(FGlobal.GetColorList(0)), ls.Wid, styles[std::min<int>(ls.Sty, 4)]));
        const int y = area.center().y();
        p.drawLine(area.left() + area.width() / 4, y, area.left() + area.width() * 3 / 4, y);
        break;
    }
    case leCrv: {
        const QColor cc = LegCol(FGlobal.GetColorList(0));
        p.setPen(QPen(cc, 1));
        // The four samples are single dots, a line, a stair and a filled area.
        const int s = std::clamp(n, 0, 3);
        if (s == 0) {
            p.setBrush(cc);
            for (int i = 1; i <= 4; ++i) p.drawEllipse(o + QPoint(i * X, H), 1, 1);
        } else if (s == 1) {
            const QPoint pts[4] = {o + QPoint(X, H), o + QPoint(2 * X, H - V), o + QPoint(3 * X, H + V), o + QPoint(4 * X, H)};
            p.drawPolyline(pts, 4);
        } else if (s == 2) {
            const QPoint pts[6] = {o + QPoint(X, H),         o + QPoint(2 * X, H),     o + QPoint(2 * X, H - V),
                                   o + QPoint(3 * X, H - V), o + QPoint(3 * X, H + V), o + QPoint(4 * X, H + V)};
            p.drawPolyline(pts, 6);
        } else {
            p.setBrush(cc);
            const QPoint pts[6] = {o + QPoint(X, int(std::lround(1.5 * H))), o + QPoint(X, H),
                                   o + QPoint(2 * X, int(std::lround(0.6 * H))), o + QPoint(3 * X, H),
                                   o + QPoint(4 * X, int(std::lround(0.4 * H))), o + QPoint(4 * X, int(std::lround(1.5 * H)))};
            p.drawPolygon(pts, 6);
        }
        break;
    }
    case leHook:
        if (LegBoolRead(Cells(ACol, ARow))) {
            const int w = r.width() / 2, h = r.height() / 2;
            p.setPen(QPen(pen, 2));
            const QPoint pts[3] = {{r.left() + w - 2, r.top() + h}, {r.left() + w, r.top() + h + h / 2},
                                   {r.left() + w + 5, r.top() + h / 2}};
            p.drawPolyline(pts, 3);
        }
        break;
    case leAuto: {
        const int h = static_cast<int>(std::lround(r.height() * 0.25));
        const int w = static_cast<int>(std::lround(p.fontMetrics().horizontalAdvance(QStringLiteral("I")) * 0.65));
        const QPoint c = r.center();
        p.setPen(QPen(LegCol(FGlobal.GetColorList(0)), 1));
        p.drawLine(c.x(), c.y() - h, c.x(), c.y() + h);
        p.drawLine(c.x() - w, c.y() - h, c.x() + w, c.y() - h);
        p.drawLine(c.x() - w, c.y() + h, c.x() + w, c.y() + h);
        p.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
        break;
    }
    default: break;
    }
    p.restore();
}

void TMviGraphTable::paintEvent(QPaintEvent* e)
{
    // The host is called before the cells are drawn, so texts it sets here already appear in this
    // painting.
    if (OnPaint) OnPaint(this);
    QTableView::paintEvent(e);
}

void TMviGraphTable::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    SetSpaltenFormat();
}

void TMviGraphTable::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    const bool onCell = i.isValid() && i.row() > 0 && i.column() > 0;
    if (onCell && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
        setFocus();
        // Comes before the editor mode is set below, because SelectCell may set that mode itself
        // on a change of column.
        SetCurrent(i.column(), i.row());
        if (e->button() == Qt::LeftButton) {
            const TLegendeInhalt k = ColKind(i.column());
            // Relies on the enum order again: the drawn kinds lie between leCol and leAuto.
            // FDownCell makes DrawCell frame the pressed cell until the button is released.
            if (k >= leCol && k <= leAuto) {
                SetEditor(false);
                FDownCell = QPoint(i.column(), i.row());
                viewport()->update(visualRect(i));
                if (k == leCol) FPopColMen->popup(e->globalPosition().toPoint());
            } else if (k == leChar || k == leZahl) {
                SetEditor(true);
            }
            e->accept();
            return;
        }
    }
    QTableView::mousePressEvent(e);
}

void TMviGraphTable::mouseReleaseEvent(QMouseEvent* e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    // Cleared first, so that a release outside the cells also ends the pressed look.
    FDownCell = QPoint(-1, -1);
    if (e->button() == Qt::LeftButton && i.isValid() && i.row() > 0 && i.column() > 0) {
        SetCurrent(i.column(), i.row());
        const TLegendeInhalt k = ColKind(i.column());
        const QRect cell = visualRect(i);
        const QPoint pt = e->position().toPoint();
        char key = 0;
        if (k == leCrv || k == leHook || k == leAuto)
            key = ' ';
        else if (k == leCol || k == leWid || k == leAP || k == leBU || k == leScle)
            key = (pt.x() - cell.left() < FWipp && pt.y() - cell.top() < cell.height() / 2) ? '1' : ' ';
        // Clicks are turned into keys so that mouse and keyboard share the stepping in KeyPress.
        // The upper half of the stepper sends '1', the rest of the cell a space.
        if (key) {
            KeyPress(key);
            viewport()->update(cell);
            e->accept();
            return;
        }
        if (k == leChar || k == leZahl) {
            if (FEditor) edit(i);
            e->accept();
            return;
        }
    }
    QTableView::mouseReleaseEvent(e);
}

void TMviGraphTable::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    // In text and number columns characters must reach the view, which starts its editor with
    // them; Return still goes to KeyPress, so that the row is reported. An empty text, as function
    // keys give, also goes to the view.
    if (t.size() == 1 && t[0].unicode() < 128 && (ColKind(FCurCol) > leZahl || t[0] == QLatin1Char('\r'))) {
        char key = static_cast<char>(t[0].unicode());
        KeyPress(key);
        if (key == 0) {
            viewport()->update();
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

} // namespace mv

#include "moc_MviGraphTable.cpp"
