/*
 * Keeps grids whose cells switch device channels on and off as "1" and "0", and carries those
 * choices into an optional channel list. The common part walks the cells and changes them through
 * SetCellState, asking the derived grid which cells can be switched, which channel a cell stands
 * for and what its reference state is. The two derived grids build their rows from the keys of an
 * ini section: one has a single switch per key, the other a column per spectral order. Grid row r
 * belongs to entry r - 1 of FTabRow, so the row table must be sized and filled before cells are
 * cleared or reset. Bulk operations change cells without notification and then tell the list's
 * listener once.
 */
#include "MviGridChannels.h"

#include "MvDisplayText.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

namespace mv {

namespace mv_gridchannels_detail {

// Every occurrence of `what` (ignoring the case of A to Z) replaced by `by`.
std::string ReplaceAllAZ(const std::string& s, std::string_view what, const std::string& by)
{
    // An empty search text would match at every position without moving i on, and the loop would
    // never end.
    if (what.empty()) return s;
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (i + what.size() <= s.size() && SameTextAZ(std::string_view(s).substr(i, what.size()), what)) {
            out += by;
            // The search goes on behind the match in `s` and never looks at the inserted text, so
            // replacing "h0" by "h0" or by something containing it still ends.
            i += what.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Pastes the row clipboard into the current row through `set` (cell, row, value).
void PasteChannelRow(TMviGridChnModel& g, const std::function<void(int32_t, int32_t, int32_t)>& set)
{
    const int32_t r = g.Current().Y;
    if (r < TMviGridsModel::FixedRows || r >= g.RowCount()) return;
    // Works on a copy, because ExtractToChar takes each entry off the front; RowClip stays whole
    // for another paste.
    std::string s = g.RowClip;
    for (int32_t c = TMviGridsModel::FixedCols; c < g.ColCount(); ++c) {
        // An entry is taken for each column, even one without a button, so that the values stay in
        // step with the columns.
        const int32_t v = StrToIntDef(Trim(ExtractToChar(s, CSepa)), 0);
        if (g.HasButton(c, r) && StrToIntDef(Trim(g.Cells(c, r)), 0) != v) set(c, r, v);
    }
}

} // namespace mv_gridchannels_detail

using namespace mv_gridchannels_detail;

// --- the common part ---

int32_t TMviGridChnModel::CellInt(const std::string& s) { return StrToIntDef(Trim(s), 0); }

std::string TMviGridChnModel::Header() const
{
    return fmt::format("[{}] {}", Section, std::max(0, RowCount() - FixedRows));
}

bool TMviGridChnModel::StoreSection(const std::string& Val)
{
    // A blank value keeps the section already set, so the caller then reloads that one; the result
    // is false only when there is no section at all.
    const std::string t = Trim(Val);
    if (!t.empty()) Section = t;
    return !Section.empty();
}

std::vector<std::string> TMviGridChnModel::SectionKeys(const std::string& sec) const
{
    const TMvIniFile ini(IniNam);
    return ini.ReadSection(sec);
}

void TMviGridChnModel::ListChanged()
{
    if (ChnList && ChnList->OnListChange) ChnList->OnListChange(*ChnList);
}

// The list is asked before the cell is written, so a refused channel ends as "0" in the cell. Any
// nonzero `v` is stored as "1". `noty` is handed to the list: single key presses pass true, bulk
// callers pass false and call ListChanged themselves. Without a list only the cell changes, and a
// cell without a channel is left as it is.
void TMviGridChnModel::SetCellState(int32_t c, int32_t r, int32_t v, bool noty)
{
    int32_t id = 0;
    std::string text;
    if (!CellChannel(c, r, id, text)) return;
    if (v != 0 && ChnList && !ChnList->NewTblItem(id, noty, text)) {
        // The list is full: the cell must not claim a channel that the list does not hold.
        SetCells(c, r, "0");
        Error("Die Kanalliste ist voll: Kanal %s wird nicht gewählt", {std::to_string(id)});
        return;
    }
    SetCells(c, r, v != 0 ? "1" : "0");
    // The removal is requested even if the cell was already off, as happens for many cells in
    // ClearTable.
    if (v == 0 && ChnList) ChnList->DelTblItem(id, noty);
}

// Any key but Tab toggles the current cell: (0 + 1) % 2 gives 1, (1 + 1) % 2 gives 0.
void TMviGridChnModel::KeyPress(char Key)
{
    const TGridCell cur = Current();
    if (Key == CTab || !HasButton(cur.X, cur.Y)) return;
    SetCellState(cur.X, cur.Y, (CellInt(Cells(cur.X, cur.Y)) + 1) % 2, true);
    Shown();
}

void TMviGridChnModel::ClickButton(int32_t c, int32_t r)
{
    if (!HasButton(c, r)) return;
    SelectCell(c, r);
    // KeyPress acts on the current cell, so the clicked one has to become current first.
    SetCurrent(c, r);
    KeyPress(' ');
}

// Copies the current cell's state to the rows below it; rows above stay as they are. Cells already
// in that state are skipped, which spares the list needless calls.
void TMviGridChnModel::FillColumn()
{
    const TGridCell cur = Current();
    if (!HasButton(cur.X, cur.Y)) return;
    const int32_t v = CellInt(Cells(cur.X, cur.Y));
    for (int32_t r = cur.Y; r < RowCount(); ++r)
        if (HasButton(cur.X, r) && CellInt(Cells(cur.X, r)) != v) SetCellState(cur.X, r, v, false);
    ListChanged();
    Shown();
}

// Cells with a button go through SetCellState so that their channels leave the list too; the
// others are only written. `Force` decides just whether the listener is told, the clearing happens
// either way.
void TMviGridChnModel::ClearTable(bool Force)
{
    SetCells(0, 0, Header());
    for (int32_t r = FixedRows; r < RowCount(); ++r)
        for (int32_t c = FixedCols; c < ColCount(); ++c)
            if (HasButton(c, r)) SetCellState(c, r, 0, false);
            else SetCells(c, r, "0");
    if (Force) ListChanged();
    Shown();
}

// Each cell is set, even one already in its reference state, so the list is brought into line with
// the references along with the grid.
void TMviGridChnModel::ReSetDefault()
{
    for (int32_t r = FixedRows; r < RowCount(); ++r)
        for (int32_t c = FixedCols; c < ColCount(); ++c)
            if (HasButton(c, r)) SetCellState(c, r, ReferenceState(c, r), false);
    ListChanged();
    Shown();
}

// Enters the channels of cells already switched on into the list and evens out any positive number
// to "1". Cells at zero are passed over, so nothing is removed from the list, and the listener is
// not told.
void TMviGridChnModel::SetBasicVals()
{
    for (int32_t r = FixedRows; r < RowCount(); ++r)
        for (int32_t c = FixedCols; c < ColCount(); ++c)
            if (HasButton(c, r) && CellInt(Cells(c, r)) > 0) SetCellState(c, r, 1, false);
    Shown();
}

void TMviGridChnModel::FillTblFromLst()
{
    SetCells(0, 0, Header());
    SetBasicVals();
}

int32_t TMviGridChnModel::GetSelCount() const
{
    int32_t n = 0;
    for (int32_t r = FixedRows; r < RowCount(); ++r)
        for (int32_t c = FixedCols; c < ColCount(); ++c)
            if (HasButton(c, r) && CellInt(Cells(c, r)) == 1) ++n;
    return n;
}

int32_t TMviGridChnModel::ChangedCount() const
{
    int32_t n = 0;
    for (int32_t r = FixedRows; r < RowCount(); ++r)
        for (int32_t c = FixedCols; c < ColCount(); ++c)
            if (HasButton(c, r) && CellInt(Cells(c, r)) != ReferenceState(c, r)) ++n;
    return n;
}

// The hint is the same for the whole grid; the cell passed in plays no part.
std::string TMviGridChnModel::GeneHint(int32_t, int32_t)
{
    const std::string h = fmt::format("{};{}", GeneClsShortName(MvClass, MvHardware), Section);
    return Develop ? ClassName() + ": " + h : h;
}


void TMviGridChnModel::LocalClipToLine()
{
    PasteChannelRow(*this, [this](int32_t c, int32_t r, int32_t v) { SetCellState(c, r, v, false); });
    ListChanged();
    Shown();
}

// --- the measurand grid ---

TMviGridMGIDModel::TMviGridMGIDModel() : TMviGridChnModel("TMviGridMGID")
{
    SetColCount(2);
    // ClearTable below reaches CellChannel, which reads FTabRow, so the table has to match the
    // grid's rows first.
    FTabRow.resize(static_cast<size_t>(RowCount() - FixedRows));
    TMviGridMGIDModel::ClearTable(false);
}

std::string TMviGridMGIDModel::RowCaption(const TMviGridMGIDStyle& s) const
{
    return fmt::format("{}: {} - {} [{}]", s.ID, s.Syno, s.Term, s.Unt);
}

void TMviGridMGIDModel::SetSection(const std::string& Val)
{
    if (!StoreSection(Val)) return;
    const std::vector<std::string> keys = SectionKeys(Section);
    // With no keys only the corner cell changes, to the message; the rows and their table stay as
    // they were.
    if (keys.empty()) {
        SetCells(0, 0, fmt::format("Section '{}' in '{}' not found", Section, IniNam));
    } else {
        SetColCount(2);
        SetRowCount(static_cast<int32_t>(keys.size()) + 1);
        // Fresh entries also drop the reference states of the previous section, so the
        // ReSetDefault below starts from the initial ones.
        FTabRow.assign(keys.size(), TMviGridMGIDStyle{});
        GridAdd.Multi = std::clamp(GridAdd.Multi, 1, 12);
        for (size_t j = 0; j < keys.size(); ++j) {
            TMviGridMGIDStyle& row = FTabRow[j];
            row.ID = StrToIntDef(Trim(keys[j]), 0);
            TMessRec rec;
            if (OnGetMessPtr) OnGetMessPtr(this, static_cast<uint32_t>(row.ID), MvVirtuVer, rec);
            // The filter goes by the key's position in the section, not by its channel ID. A row
            // filtered out keeps its ID alone, and its caption reads like "5:  -  []".
            if (FFilter.Empty() || (j < 256 && FFilter.Test(j))) {
                row.Syno = rec.Syno;
                row.Unt = rec.Unt;
                row.Typ = rec.ValTyp;
                row.HrmNum = rec.HrmNum;
                row.Term = rec.Design;
            }
            SetCells(0, static_cast<int32_t>(j) + 1, RowCaption(row));
        }
        ReSetDefault();
        SetCells(0, 0, Header());
        SetCells(1, 0, FCaption);
        Hint = GeneHint(-1, -1);
    }
    ListChanged();
    Shown();
}

bool TMviGridMGIDModel::HasButton(int32_t c, int32_t r) const
{
    // The row is checked against both the table and the grid, since their sizes are set separately
    // and CellChannel indexes the table on the strength of this answer.
    if (c != 1 || r < FixedRows || r > static_cast<int32_t>(FTabRow.size()) || r >= RowCount()) return false;
    // Under a filter, row 256 tests bit 255, the last one; rows from 257 on have no button.
    return FFilter.Empty() || (r - 1 < 256 && FFilter.Test(static_cast<size_t>(r - 1)));
}

bool TMviGridMGIDModel::CellChannel(int32_t c, int32_t r, int32_t& ID, std::string& text) const
{
    if (!HasButton(c, r)) return false;
    ID = FTabRow[static_cast<size_t>(r - 1)].ID;
    text = GetIDIdent(r - 1);
    return true;
}

int32_t TMviGridMGIDModel::ReferenceState(int32_t c, int32_t r) const
{
    return r >= 1 && r <= static_cast<int32_t>(FTabRow.size()) ? FTabRow[static_cast<size_t>(r - 1)].Val : 0;
}

// `ARow` counts from 0 in the row table, so a grid row has to be passed as r - 1.
std::string TMviGridMGIDModel::GetIDIdent(int32_t ARow) const
{
    if (ARow < 0 || ARow >= static_cast<int32_t>(FTabRow.size())) return {};
    const TMviGridMGIDStyle& s = FTabRow[static_cast<size_t>(ARow)];
    return fmt::format("{};{};{}", s.Syno, s.Term, GetMvValTypNam(s.Typ));
}

// Looking up an ID also switches its cell on. The cell is written directly, so the channel list is
// not touched; the first row with the ID wins.
std::string TMviGridMGIDModel::GetIDText(int32_t ID)
{
    for (size_t j = 0; j < FTabRow.size(); ++j)
        if (FTabRow[j].ID == ID) {
            SetCells(1, static_cast<int32_t>(j) + 1, "1");
            Shown();
            return GetIDIdent(static_cast<int32_t>(j));
        }
    return {};
}

// Takes the present switches as the new reference: ChangedCount then starts again from zero and
// ReSetDefault comes back to this state.
void TMviGridMGIDModel::SetDefaultTbl()
{
    for (size_t j = 0; j < FTabRow.size() && static_cast<int32_t>(j) + 1 < RowCount(); ++j)
        FTabRow[j].Val = CellInt(Cells(1, static_cast<int32_t>(j) + 1));
    Shown();
}

void TMviGridMGIDModel::SetCaption(const std::string& v)
{
    if (v == FCaption) return;
    FCaption = v;
}

// A value out of range is ignored and the old limit stays.
void TMviGridMGIDModel::SetMinChn(int32_t v)
{
    if (v >= 1 && v <= 256) FMinChn = v;
}

void TMviGridMGIDModel::SetMaxChn(int32_t v)
{
    if (v >= 0 && v <= 256) FMaxChn = v;
}

// `SL` is both input and output, so clashes with symbols gathered earlier are found too. The first
// row with a symbol enters it, later ones are reported: "U1" with IDs 5 and 9 puts (U1, 5) into
// `SL` and returns ";U1 - 5/9". A repeated empty symbol is reported by its ID, as ";ID_9".
std::string TMviGridMGIDModel::SymbolsToLst(TSymbolList& SL) const
{
    std::string out;
    auto find = [&SL](const std::string& s) {
        return std::find_if(SL.begin(), SL.end(), [&s](const auto& e) { return SameTextAZ(e.first, s); });
    };
    for (const TMviGridMGIDStyle& row : FTabRow) {
        const auto it = find(row.Syno);
        if (it == SL.end()) SL.emplace_back(row.Syno, row.ID);
        else if (!row.Syno.empty()) out += fmt::format(";{} - {}/{}", row.Syno, it->second, row.ID);
        else out += fmt::format(";ID_{}", row.ID);
    }
    return out;
}

std::string TMviGridMGIDModel::DataAsText()
{
    // Two tabs, because the data lines have three fields: caption, symbol and state.
    std::string out = Cells(0, 0) + "\t\t" + Cells(1, 0);
    for (size_t j = 0; j < FTabRow.size() && static_cast<int32_t>(j) + 1 < RowCount(); ++j) {
        const int32_t r = static_cast<int32_t>(j) + 1;
        out += fmt::format("\r\n{}\t{}\t{}", Cells(0, r), FTabRow[j].Syno, CellInt(Cells(1, r)));
    }
    return out;
}

void TMviGridMGIDModel::ClearTable(bool Force)
{
    // Empties the list as a whole, not just of this grid's channels.
    if (ChnList) ChnList->Clear();
    TMviGridChnModel::ClearTable(Force);
}


std::string TMviGridMGIDModel::ColumnValues() const
{
    std::string out;
    for (int32_t r = FixedRows; r < RowCount() && r <= static_cast<int32_t>(FTabRow.size()); ++r)
        out += (r > FixedRows ? ";" : "") + Cells(1, r);
    return out;
}

std::vector<TImgCap> TMviGridMGIDModel::PopupEntries()
{
    // PopupClick goes by the position in this list, separator included, so a new or moved entry
    // needs its case numbers changed as well.
    return {{imgFillCol, "Spalte füllen"},         {imgEmpty, "-"},
            {imgCopyTable, "Tabelle kopieren"},    {imgCopyCol, "Spalte kopieren"},
            {imgResetTable, "Tabelle rücksetzen"}, {imgResizeTable, "Tabelle ausrichten"},
            {imgEmpty, "Als Standard"}};
}

void TMviGridMGIDModel::PopupClick(int32_t tag)
{
    switch (tag) {
    case 0: FillColumn(); break;
    case 2: CopyToClipBoard(); break;
    case 3:
        if (OnCopyText) OnCopyText(ColumnValues());
        break;
    case 4: ReSetDefault(); break;
    case 5: ResizeTable(); break;
    case 6: SetDefaultTbl(); break;
    default: break;
    }
}

// --- the spectrum grid ---

TMviGridSpecModel::TMviGridSpecModel() : TMviGridChnModel("TMviGridSpec")
{
    SetSpMax(10);
    FTabRow.assign(static_cast<size_t>(RowCount() - FixedRows), TMviGridSpecStyle{});
    TMviGridSpecModel::ClearTable(false);
}

void TMviGridSpecModel::SetSpMin(uint16_t V)
{
    // Only stores the value; the number of columns is worked out in SetSpMax, when the maximum
    // changes.
    if (V != FSpMin && V <= 50) FSpMin = V;
}

// The maximum also decides the kind of spectrum: 50 means harmonics, anything lower
// interharmonics. With a minimum of 0, a maximum of 50 gives 51 orders and 52 columns with the
// caption column, headed H0 to H50; a maximum of 10 gives IH0.5 to IH10.5.
void TMviGridSpecModel::SetSpMax(uint16_t V)
{
    if (V == FSpMax) return;
    FSpMax = std::clamp<uint16_t>(V, 10, 50);
    // A minimum above the maximum would leave no order column.
    FSpCount = std::max(1, FSpMax - FSpMin + 1);
    SetColCount(FSpCount + 1);
    // Has to be set before the headings are written, as OrderCaption chooses its form by it.
    FSpecType = FSpMax < 50 ? spIHarm : spHarm;
    for (int32_t c = FixedCols; c < ColCount(); ++c) SetCells(c, 0, OrderCaption(c - 1));
}

std::string TMviGridSpecModel::OrderCaption(int32_t order) const
{
    return FSpecType == spIHarm ? fmt::format("IH{}.5", order) : fmt::format("H{}", order);
}

void TMviGridSpecModel::SetSection(const std::string& Val)
{
    if (!StoreSection(Val)) return;
    const std::vector<std::string> keys = SectionKeys(Section);
    if (keys.empty()) {
        SetCells(0, 0, fmt::format("Section '{}' in '{}' not found", Section, IniNam));
    } else {
        SetRowCount(static_cast<int32_t>(keys.size()) + 1);
        FTabRow.assign(keys.size(), TMviGridSpecStyle{});
        for (size_t j = 0; j < keys.size(); ++j) {
            TMviGridSpecStyle& row = FTabRow[j];
            row.ID = StrToIntDef(Trim(keys[j]), 0);
            TMessRec rec;
            if (OnGetMessPtr) OnGetMessPtr(this, static_cast<uint32_t>(row.ID), MvVirtuVer, rec);
            row.Ident = rec.Short;
            row.Unt = rec.Unt;
            row.Term = rec.Design;
            row.HrmNum = rec.HrmNum;
            SetCells(0, static_cast<int32_t>(j) + 1,
                     FSpecType == spHarm ? fmt::format("{}:{} [V/%]", row.ID, row.Ident)
                                         : fmt::format("{}:{} [{}]", row.ID, row.Ident, row.Unt));
        }
        // Clearing comes first and puts every cell at "0", then the reference states are applied.
        // Both need the filled FTabRow for the channel IDs and names.
        ClearTable(true);
        ReSetDefault();
        SetCells(0, 0, Header());
        Hint = GeneHint(-1, -1);
    }
    ListChanged();
    Shown();
}

bool TMviGridSpecModel::HasButton(int32_t c, int32_t r) const
{
    return c >= FixedCols && c < ColCount() && c <= FSpCount && r >= FixedRows &&
           r <= static_cast<int32_t>(FTabRow.size()) && r < RowCount();
}

bool TMviGridSpecModel::CellChannel(int32_t c, int32_t r, int32_t& ID, std::string& text) const
{
    if (!HasButton(c, r)) return false;
    const TMviGridSpecStyle& s = FTabRow[static_cast<size_t>(r - 1)];
    // A key names the first of a run of consecutive channels, one per order: with ID 100, column 1
    // is channel 100 and column 4 is channel 103, order 3.
    ID = s.ID + c - 1;
    text = GetIDIdent(s.ID, c - 1, s.Ident, s.Term, true);
    return true;
}

int32_t TMviGridSpecModel::ReferenceState(int32_t c, int32_t r) const
{
    // A row holds reference states for at most 51 orders, 0 to 50; outside them the state counts
    // as off.
    if (r < 1 || r > static_cast<int32_t>(FTabRow.size()) || c < 1 || c > 51) return 0;
    return FTabRow[static_cast<size_t>(r - 1)].VV[static_cast<size_t>(c - 1)];
}

// With `Num` the order is written into the row's texts, which are kept for order 0: "U1h0" and "0.
// Harmonic" become "U1h3" and "3. Harmonic" for `Off` 3. The match ignores case, but the inserted
// "h" is lower case. Without `Num` the result is just the short form, such as "H3".
std::string TMviGridSpecModel::GetIDIdent(int32_t, int32_t Off, const std::string& Ident, const std::string& Design,
                                          bool Num) const
{
    if (!Num) return fmt::format("{}{}", FSpecType == spHarm ? "H" : "IH", Off);
    const std::string sym = ReplaceAllAZ(Ident, "h0", fmt::format("h{}", Off));
    const std::string des = ReplaceAllAZ(Design, "0.", fmt::format("{}.", Off));
    return fmt::format("{};{};{}", sym, des, GetMvValTypNam(vtFloat32));
}

std::string TMviGridSpecModel::GetIDText(int32_t ID)
{
    for (size_t j = 0; j < FTabRow.size(); ++j) {
        const TMviGridSpecStyle& s = FTabRow[j];
        // Each row covers FSpCount consecutive IDs: with ID 100 and 51 orders, 100 to 150. As in
        // the other grid, finding the channel switches its cell on without going through the list.
        if (ID >= s.ID && ID <= s.ID + FSpCount - 1) {
            const int32_t c = ID - s.ID + 1, r = static_cast<int32_t>(j) + 1;
            if (c >= ColCount() || r >= RowCount()) return {};
            SetCells(c, r, "1");
            Shown();
            return GetIDIdent(s.ID, ID - s.ID, s.Ident, s.Term, true);
        }
    }
    return {};
}

void TMviGridSpecModel::SetDefaultTbl()
{
    for (size_t j = 0; j < FTabRow.size() && static_cast<int32_t>(j) + 1 < RowCount(); ++j)
        for (int32_t c = FixedCols; c < ColCount() && c <= 51; ++c)
            FTabRow[j].VV[static_cast<size_t>(c - 1)] =
                static_cast<uint8_t>(CellInt(Cells(c, static_cast<int32_t>(j) + 1)));
    Shown();
}

void TMviGridSpecModel::ClearTable(bool Force)
{
    for (int32_t c = FixedCols; c < ColCount(); ++c) SetCells(c, 0, OrderCaption(c - 1));
    // Unlike the measurand grid, this one does not empty the list; the common part takes out only
    // the channels of its own cells.
    TMviGridChnModel::ClearTable(Force);
}

std::vector<TImgCap> TMviGridSpecModel::PopupEntries()
{
    return {{imgFillCol, "Spalte füllen"},         {imgCopyLine, "Zeilen-Inhalt kopieren"},
            {imgPasteLine, "Zeilen-Inhalt einfügen"}, {imgEmpty, "-"},
            {imgCopyCol, "Spalte kopieren"},       {imgPrintTable, "Tabelle drucken"},
            {imgResetTable, "Tabelle rücksetzen"}, {imgResizeTable, "Tabelle ausrichten"},
            {imgEmpty, "Als Standard"}};
}

void TMviGridSpecModel::PopupClick(int32_t tag)
{
    // The numbers are positions in PopupEntries; 3 is the separator and has no case.
    switch (tag) {
    case 0: FillColumn(); break;
    case 1: LineToLocalClip(); break;
    case 2: LocalClipToLine(); break;
    case 4: CopyToClipBoard(); break;  // the entry copies the whole table
    case 5: PrintToHost(); break;
    case 6: ReSetDefault(); break;
    case 7: ResizeTable(); break;
    case 8: SetDefaultTbl(); break;
    default: break;
    }
}


} // namespace mv
