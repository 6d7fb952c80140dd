/*
 * Holds the texts of an editable grid and applies clicks, keys, popup choices, row edits and
 * pasted text to them. Input reaches the cells through SetCells; Shown then tells the display.
 * VglCell and VglStr carry the cell being edited and its text on entry: leaving it first checks
 * and normalises that text, then reports a difference through OnChange, and only then takes the
 * next cell as the new basis. Row 0 and column 0 hold captions, and data row r has its ticked
 * items in MultiColLst[r - 1], so row operations must keep both lists in step.
 */
#include "MviGridModel.h"

#include "MaskInputBox.h"
#include "MvColorsFonts.h"
#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvStrLists.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

namespace mv {

namespace mv_gridmodel_detail {

// Cells returns a reference, so an index outside the grid needs a string that outlives the call.
const std::string CEmptyGridText;

// Empty fields are kept: "a\t\tb" gives "a", "" and "b", and an empty line gives one empty field.
// PasteText relies on this, as the position of a field decides its column.
std::vector<std::string> GridTabFields(const std::string& line)
{
    std::vector<std::string> out;
    size_t p = 0;
    for (;;) {
        const size_t e = line.find('\t', p);
        out.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    return out;
}

} // namespace mv_gridmodel_detail

using namespace mv_gridmodel_detail;

TMviGridsModel::TMviGridsModel(std::string className) : FClassName(std::move(className))
{
    Resize();
    MultiColLst.resize(static_cast<size_t>(FRowCount - 1));
}

TMviGridsModel::~TMviGridsModel() = default;

// Texts inside the new size stay, added cells are empty, and those beyond it are lost.
void TMviGridsModel::Resize()
{
    FCells.resize(static_cast<size_t>(FRowCount));
    for (auto& row : FCells) row.resize(static_cast<size_t>(FColCount));
}

void TMviGridsModel::SetColCount(int32_t n)
{
    // At least one data column remains, whatever n is, so loops starting at FixedCols find a cell.
    FColCount = std::max(n, FixedCols + 1);
    Resize();
    Shown();
}

// MultiColLst is not resized here; SetRowNum and AddRow do that themselves afterwards.
// PopItemChosen, DelRow and MoveRow therefore test their index against its size.
void TMviGridsModel::SetRowCount(int32_t n)
{
    FRowCount = std::max(n, FixedRows + 1);
    Resize();
    Shown();
}

const std::string& TMviGridsModel::Cells(int32_t c, int32_t r) const
{
    if (r < 0 || r >= FRowCount || c < 0 || c >= FColCount) return CEmptyGridText;
    return FCells[static_cast<size_t>(r)][static_cast<size_t>(c)];
}

void TMviGridsModel::SetCells(int32_t c, int32_t r, std::string text)
{
    if (r < 0 || r >= FRowCount || c < 0 || c >= FColCount) return;
    FCells[static_cast<size_t>(r)][static_cast<size_t>(c)] = std::move(text);
}

bool TMviGridsModel::ValidCell(int32_t ACol, int32_t ARow) const
{
    return ACol >= FixedCols && ACol < FColCount && ARow >= FixedRows && ARow < FRowCount;
}

void TMviGridsModel::Error(std::string_view AErr, const std::vector<std::string>& Args) const
{
    if (OnError) OnError(Sender ? Sender : this, FClassName, std::string(AErr), Args, FGlobal.StylePenCol);
}

// Keeps the split positions of recently used texts, so that asking for one field after another
// does not search the same text again. The result points into the cache's own copy and not into
// `text`; it must be copied before another call can refill the entry.
std::string_view TGridFieldCache::Field(const std::string& text, int32_t pos)
{
    // Found by where the text lives; its contents decide whether the kept starts still hold.
    TEntry* e = nullptr;
    for (TEntry& x : FEntries)
        if (x.Where == &text) e = &x;
    if (!e) {
        constexpr size_t CKept = 32;
        if (FEntries.size() < CKept) {
            e = &FEntries.emplace_back();
        } else {
            // With all 32 entries in use they are replaced in turn, the oldest first, regardless
            // of how recently they were read.
            e = &FEntries[FNext];
            FNext = (FNext + 1) % CKept;
        }
        e->Where = &text;
        e->Starts.clear();
    }
    // The address alone proves nothing, since the string there may have been changed or replaced
    // by another; the kept copy is compared as well.
    if (e->Starts.empty() || e->Text != text) {
        e->Text = text;
        e->Starts.assign(1, 0);
        for (size_t at = text.find(CSepa); at != std::string::npos; at = text.find(CSepa, at + 1))
            e->Starts.push_back(static_cast<uint32_t>(at + 1));
        // A closing start, as if one more separator followed the text, spares the last field a
        // special case. "7;12;3" gives the starts 0, 2, 5, 7, and field 1 runs from 2 up to 5 - 1
        // = 4: "12".
        e->Starts.push_back(static_cast<uint32_t>(text.size() + 1));
    }
    // Past the last field the last one stands, as StrFromPos gives it.
    const size_t fields = e->Starts.size() - 1;
    // There is at least one field even for an empty text, so fields - 1 cannot wrap. A negative
    // position reads the first field.
    const size_t f = std::min(static_cast<size_t>(std::max(pos, 0)), fields - 1);
    const uint32_t from = e->Starts[f], to = e->Starts[f + 1] - 1;
    return std::string_view(e->Text).substr(from, to - from);
}

std::string TMviGridsModel::GetCompareVal(int32_t ACol, int32_t ARow, const std::string& Txt)
{
    return std::string(FRefFields.Field(Txt, ACol));
}

std::string TMviGridsModel::ReferenceValue(int32_t c, int32_t r)
{
    return GetCompareVal(c - 1, r - 1, CellStyle(c, r)->Val);
}

// --- selecting ---

bool TMviGridsModel::CheckLeftCell()
{
    // After a click outside there is no cell being left, hence nothing that could refuse the move.
    if (!ValidCell(VglCell.X, VglCell.Y)) return true;
    PMviGridStyle pp = CellStyle(VglCell.X, VglCell.Y);
    const std::string& text = Cells(VglCell.X, VglCell.Y);
    // Types after ceZeit are changed by keys or clicks and not by typing, so there is no entry to
    // normalise.
    if (pp->Typ > ceZeit) return true;
    std::string out;
    if (!NormaliseGridEntry(pp->Typ, text, pp->Min, pp->Max, out)) {
        // The error must be raised before the old text is put back, because `text` refers to the
        // cell itself and would then show the restored value.
        Error("Ungültige Eingabe \"%s\" in %s: der vorige Wert bleibt", {text, Cells(0, VglCell.Y)});
        SetCells(VglCell.X, VglCell.Y, VglStr);
        Shown();
        return false;
    }
    // The normalised form replaces what was typed, so the callers compare and report this form.
    SetCells(VglCell.X, VglCell.Y, out);
    return true;
}

// Returns false only if the cell being left holds an invalid entry; the current cell then stays
// where it is. OnSelectCell has been called by that time, so its handler cannot take the call as
// proof that the selection moved.
bool TMviGridsModel::SelectCell(int32_t ACol, int32_t ARow)
{
    if (OnSelectCell) OnSelectCell(ACol, ARow);
    if (!ValidCell(ACol, ARow)) return true;
    if (!ValidCell(VglCell.X, VglCell.Y)) {
        // After a header click: the cell entered now is the one checked when it is left.
        VglCell = {ACol, ARow};
        VglStr = Cells(ACol, ARow);
        FCurrent = {ACol, ARow};
        return true;
    }
    if (!CheckLeftCell()) return false;
    const std::string& now = Cells(VglCell.X, VglCell.Y);
    // Reports the cell being left, not the one entered, and must come before VglStr and VglCell
    // are overwritten below.
    if (OnChange && !SameTextAZ(now, VglStr)) OnChange(Sender ? Sender : this, VglCell.X, VglCell.Y, now);
    Hint = GeneHint(ACol - 1, ARow - 1);
    // Read after CheckLeftCell has written back: when the same cell is selected again, the basis
    // is its normalised text and the change is not reported twice.
    VglStr = Cells(ACol, ARow);
    VglCell = {ACol, ARow};
    FCurrent = {ACol, ARow};
    Shown();
    return true;
}

void TMviGridsModel::ClickCell(int32_t ACol, int32_t ARow)
{
    if (!ValidCell(ACol, ARow)) {
        ClickOutside();
        return;
    }
    if (!SelectCell(ACol, ARow)) return;
    // The corner cell shows the position, for example "3;2" for column 3, row 2.
    SetCells(0, 0, fmt::format("{};{}", ACol, ARow));
    Shown();
}

// Ends the editing as SelectCell does, but without a next cell. VglCell becomes invalid even after
// a refused entry, whose old text CheckLeftCell has restored by then; the next SelectCell just
// takes its cell as a new start.
void TMviGridsModel::ClickOutside()
{
    if (CheckLeftCell() && ValidCell(VglCell.X, VglCell.Y)) {
        const std::string& now = Cells(VglCell.X, VglCell.Y);
        if (OnChange && !SameTextAZ(now, VglStr)) OnChange(Sender ? Sender : this, VglCell.X, VglCell.Y, now);
    }
    VglCell = {-1, -1};
}

// Compares with the text the cell had on entry and leaves that basis alone. Entered with "0" and
// stepped to "1" and then "2", a cell is reported both times.
void TMviGridsModel::CellChanged(int32_t ACol, int32_t ARow)
{
    const std::string& now = Cells(ACol, ARow);
    if (OnChange && !SameTextAZ(now, VglStr)) OnChange(Sender ? Sender : this, VglCell.X, VglCell.Y, now);
}

// One click both selects the cell and acts on it; if the cell being left refuses, nothing happens.
// Types without an action of their own return before the change report.
void TMviGridsModel::ClickActive(int32_t ACol, int32_t ARow, bool upperHalf, bool ctrl)
{
    if (!ValidCell(ACol, ARow)) return;
    if (FCurrent.X != ACol || FCurrent.Y != ARow)
        if (!SelectCell(ACol, ARow)) return;
    PMviGridStyle pp = CellStyle(ACol, ARow);
    switch (pp->Typ) {
    case ceLst:
    case ceLstIni:
    case ceDefCol:
    case ceStatCol:
    case ceLstNum:
    // The upper half steps forward and the lower half back: KeyPress takes a blank as forward and
    // another key as backward.
    case ceLstChk: KeyPress(upperHalf ? ' ' : '1'); break;
    case ceFlank:
    case ceHake:
    case ceHakTxt: KeyPress(' '); break;
    case ceLink:
    case ceCallback:
        if (OnCallback) {
            HighlightRow(ARow);
            // The handler receives the text of the cell to the right, which is empty if the link
            // stands in the last column.
            OnCallback(Sender ? Sender : this, ACol, ARow, Trim(Cells(ACol + 1, ARow)), ctrl);
        }
        break;
    case ceActBtn:
        if (OnActBtn) {
            // Shows "0" until the handler reports a state.
            SetCells(ACol, ARow, "0");
            Shown();
            // The handler may call this function later and more than once. It holds `this` and the
            // cell's position, so the model must outlive it, and it writes to that position even
            // if rows have moved since.
            OnActBtn(Sender ? Sender : this, FCurrent.Y - 1, [this, ACol, ARow](TYellowRedGreen state) {
                SetCells(ACol, ARow, std::to_string(static_cast<int>(state)));
                Shown();
            });
        }
        break;
    default: return;
    }
    CellChanged(ACol, ARow);
}

void TMviGridsModel::ClickEllipsis(int32_t ACol, int32_t ARow)
{
    if (!ValidCell(ACol, ARow)) return;
    if (FCurrent.X != ACol || FCurrent.Y != ARow)
        if (!SelectCell(ACol, ARow)) return;
    if (ExtentList(CellStyle(ACol, ARow), ACol, ARow)) CellChanged(ACol, ARow);
}

// Changes the current cell by one key for types that are not typed into. A text that is not a
// number counts as 0.
void TMviGridsModel::KeyPress(char Key)
{
    const int32_t c = FCurrent.X, r = FCurrent.Y;
    if (r < FixedRows || !ValidCell(c, r)) return;
    PMviGridStyle pp = CellStyle(c, r);
    const int32_t ii = StrToIntDef(Trim(Cells(c, r)), 0);
    const bool blank = Key == ' ';
    auto set = [&](int32_t v) {
        SetCells(c, r, std::to_string(v));
        Shown();
    };
    switch (pp->Typ) {
    case ceLst:
    case ceLstIni:
    case ceLstNum:
    case ceLstChk: {
        // At least 1, as an empty list would otherwise divide by zero. Stepping back reduces the
        // index first: with 5 items, 0 goes to (0 + 4) % 5 = 4, and an index of 12 left from a
        // longer list counts as 2 and goes to 1.
        const int32_t n = std::clamp(GridItemCount(pp->Itms), 1, 256);
        set(blank ? (ii + 1) % n : ((ii % n) + n - 1) % n);
        break;
    }
    case ceFlank:
    case ceHake: set((ii + 1) % 2); break;
    case ceHakTxt:
        // An item beginning with "-" locks the check box of its row; the items are counted by data
        // row, from 0.
        if (!StartsTextAZ(ExtractSubStr(pp->Itms, r - 1, CSepa), "-")) set((ii + 1) % 2);
        break;
    // Cycles through 0 to 20: a blank leads from 20 to 0, another key from 0 to 20. The next case
    // does the same with 0 to 13.
    case ceDefCol: set(blank ? (ii + 1) % 21 : ((ii % 21) + 20) % 21); break;
    case ceStatCol: set(blank ? (ii + 1) % 14 : ((ii % 14) + 13) % 14); break;
    case ceSelBtn:
    case ceLstBtn:
        if (Key == CCr && ExtentList(pp, c, r)) CellChanged(c, r);
        break;
    default: break;
    }
}

void TMviGridsModel::ColourChosen(int32_t tag)
{
    if (!ValidCell(PopCell.X, PopCell.Y)) return;
    SetCells(PopCell.X, PopCell.Y, std::to_string(tag));
    CellChanged(PopCell.X, PopCell.Y);
    Shown();
}

// For a valid cell exactly one of CellEditable and TakesKeys is true; for a caption or a cell
// outside the grid both are false.
bool TMviGridsModel::CellEditable(int32_t c, int32_t r) { return ValidCell(c, r) && CellStyle(c, r)->Typ <= ceZeit; }

bool TMviGridsModel::TakesKeys(int32_t c, int32_t r) { return ValidCell(c, r) && CellStyle(c, r)->Typ > ceZeit; }

void TMviGridsModel::PopItemChosen(int32_t index, const std::vector<bool>& checked)
{
    if (!ValidCell(PopCell.X, PopCell.Y)) return;
    SetCells(PopCell.X, PopCell.Y, std::to_string(index));
    // MultiColIdx counts data columns from 0, grid columns start with the caption column, hence
    // the + 1.
    if (PopCell.X == MultiColIdx + 1 && PopCell.Y - 1 < static_cast<int32_t>(MultiColLst.size())) {
        TByteSet& set = MultiColLst[static_cast<size_t>(PopCell.Y - 1)];
        // The set is rebuilt from the ticks, never added to. Item 0 stands for no choice: it
        // leaves the set empty, which GetMultiStr reads as item 0 again.
        set = TByteSet();
        if (index != 0)
            for (size_t i = 1; i < checked.size() && i < 256; ++i)
                if (checked[i]) set.Include(static_cast<uint8_t>(i));
        CellChanged(PopCell.X, PopCell.Y);
    }
    Shown();
}

// A handler in OnCallback replaces the input box altogether, and its result decides whether the
// callers go on to report a change.
bool TMviGridsModel::ExtentList(PMviGridStyle pp, int32_t ACol, int32_t ARow)
{
    if (OnCallback) {
        HighlightRow(ARow);
        return OnCallback(Sender ? Sender : this, ACol, ARow, std::string(), false);
    }
    std::string entry;
    if (!MaskedInputBox("Erweiterung der Liste", Cells(0, ARow), entry, CDefAsciiSet, pp->Len, "AAAAaaaaaaaaaa"))
        return false;
    // An entry with a separator or a line break would fall apart in the joined list. Entries of
    // three characters or fewer are dropped silently, and the function still returns true.
    if (entry.size() > 3 && ParaTextIsLineSafe(entry) && entry.find(CSepa) == std::string::npos) {
        TStringList items;
        SepaStrToLst(pp->Itms, items);
        if (items.IndexOf(entry) < 0) {
            items.Add(entry);
            // Every item keeps its closing ";", so the key stepping counts the new one too.
            std::string joined;
            for (const std::string& s : items) joined += s + CSepa;
            pp->Itms = joined;
            // The cell stores the index and not the text; the new item was added last.
            SetCells(ACol, ARow, std::to_string(items.Count() - 1));
            Shown();
        }
    }
    return true;
}

// --- rows ---

void TMviGridsModel::InitRow(int32_t Num, const std::string& Val)
{
    for (int32_t c = FixedCols; c < FColCount; ++c) SetCells(c, Num, Val);
}

// Column 0 is left out, so the target row keeps its own caption.
void TMviGridsModel::CopyRow(int32_t ADest, int32_t ASource)
{
    for (int32_t c = FixedCols; c < FColCount; ++c) SetCells(c, ADest, Cells(c, ASource));
}

void TMviGridsModel::ClearTable(bool Force)
{
    if (!Section.empty()) SetCells(0, 0, fmt::format("[{}]", Section));
    for (int32_t r = FixedRows; r < FRowCount; ++r) InitRow(r, "0");
    Shown();
}

// Val includes the caption row. Below 2 there would be no data row, so one remains, filled with
// "-" to mark the table as empty; DelRow leaves the same picture.
void TMviGridsModel::SetRowNum(int32_t Val)
{
    SetRowCount(std::max(2, Val));
    if (Val < 2) InitRow(1, "-");
    MultiColLst.resize(static_cast<size_t>(FRowCount - 1));
    Shown();
}

// Inserts a copy of ARow. With 5 rows and ARow 2, row 5 is new, rows 4, 3 and 2 move to 5, 4 and
// 3, and row 2 keeps its content.
void TMviGridsModel::AddRow(int32_t ARow)
{
    if (FRowCount >= MaxRowCnt || ARow < FixedRows || ARow >= FRowCount) {
        Beep();
        return;
    }
    SetRowCount(FRowCount + 1);
    MultiColLst.resize(static_cast<size_t>(FRowCount - 1));
    const int32_t last = FRowCount - 1;
    if (ARow < last - 1) {
        // Runs from the bottom up, since going down would overwrite each row before it had been
        // moved. Whole rows are copied, caption included, so the caption is numbered anew.
        for (int32_t r = last; r > ARow; --r) {
            FCells[static_cast<size_t>(r)] = FCells[static_cast<size_t>(r - 1)];
            MultiColLst[static_cast<size_t>(r - 1)] = MultiColLst[static_cast<size_t>(r - 2)];
            SetCells(0, r, FixColCap + std::to_string(r));
        }
        CopyRow(ARow, ARow + 1);
        SetCells(0, ARow, FixColCap + std::to_string(ARow));
    } else {
        // ARow was the last row here, so nothing has to move and the copy goes below it.
        CopyRow(last, last - 1);
        SetCells(0, last, FixColCap + std::to_string(last));
    }
    InvalRow = ARow;
    Shown();
}

void TMviGridsModel::DelRow(int32_t ARow)
{
    if (ARow < FixedRows || ARow >= FRowCount) {
        Beep();
        return;
    }
    HighlightRow(ARow);
    const std::string q = fmt::format("Soll die Zeile '{}' wirklich entfernt werden?", Cells(0, ARow)) + AreYouSureText();
    // Without a handler the row is deleted unasked; with one, a refusal leaves the table as it is.
    if (OnConfirm && !OnConfirm(q)) return;
    // The last data row is blanked instead of removed, because the grid always keeps one.
    if (FRowCount - FixedRows == 1) {
        InitRow(ARow, "-");
        for (auto& s : MultiColLst) s = TByteSet();
    } else {
        // The row's texts, its ticks and FRowCount must shrink together. Resize is not needed, as
        // FCells already has the new size.
        FCells.erase(FCells.begin() + ARow);
        if (ARow - 1 < static_cast<int32_t>(MultiColLst.size())) MultiColLst.erase(MultiColLst.begin() + (ARow - 1));
        --FRowCount;
        for (int32_t r = ARow; r < FRowCount; ++r) SetCells(0, r, FixColCap + std::to_string(r));
        MultiColLst.resize(static_cast<size_t>(FRowCount - 1));
        // The current row may have been the last one, which no longer exists.
        FCurrent.Y = std::clamp(FCurrent.Y, FixedRows, FRowCount - 1);
        InvalRow = ARow;
    }
    Shown();
}

void TMviGridsModel::MoveRow(int32_t ARow, bool up)
{
    const int32_t other = up ? ARow - 1 : ARow + 1;
    if (ARow < FixedRows || other < FixedRows || other >= FRowCount) {
        Beep();
        return;
    }
    // Only the data cells change places; the numbered captions stay. The ticks follow below, or
    // they would belong to the wrong row.
    for (int32_t c = FixedCols; c < FColCount; ++c)
        std::swap(FCells[static_cast<size_t>(ARow)][static_cast<size_t>(c)],
                  FCells[static_cast<size_t>(other)][static_cast<size_t>(c)]);
    if (std::max(ARow, other) - 1 < static_cast<int32_t>(MultiColLst.size()))
        std::swap(MultiColLst[static_cast<size_t>(ARow - 1)], MultiColLst[static_cast<size_t>(other - 1)]);
    Shown();
}

void TMviGridsModel::ClickEditBtn(int32_t ARow, TEditBtn btn)
{
    if (!EditBtnSet.Contains(btn)) return;
    switch (btn) {
    case edAdd: AddRow(ARow); break;
    case edDel: DelRow(ARow); break;
    case edUp: MoveRow(ARow, true); break;
    case edDown: MoveRow(ARow, false); break;
    }
}

void TMviGridsModel::HighlightRow(int32_t ARow)
{
    if (ARow >= FixedRows && ARow < FRowCount && OnHighlightRow) OnHighlightRow(ARow);
}

// --- columns ---

std::string TMviGridsModel::GetColValues(int32_t ACol) const
{
    // Each value is closed by a separator, the last one too: rows "1" and "2" give "1;2;", which
    // SetColWithValue reads back.
    std::string s;
    for (int32_t r = FixedRows; r < FRowCount; ++r) s += Cells(ACol, r) + CSepa;
    return s;
}

void TMviGridsModel::SetColWithValue(int32_t ACol, const std::string& Val)
{
    std::string s = Val;
    // The type in the first data row decides for the whole column whether an empty field stays
    // empty.
    const TMviCellType typ = CellStyle(ACol, 1)->Typ;
    for (int32_t r = FixedRows; r < FRowCount; ++r) {
        std::string f = ExtractToChar(s, CSepa);
        // Also fills rows for which Val has no field left: "5;;7" over four rows gives 5, 0, 7, 0
        // unless the type is ceChar.
        if (f.empty() && typ != ceChar) f = "0";
        SetCells(ACol, r, std::move(f));
    }
    Shown();
}

std::string TMviGridsModel::GetMultiStr(int32_t AIdx, const std::string& Itms) const
{
    if (AIdx < 0 || AIdx >= static_cast<int32_t>(MultiColLst.size()) || MultiColLst[static_cast<size_t>(AIdx)].Empty())
        return ExtractSubStr(Itms, 0, CSepa);
    std::string out;
    TStringList items;
    SepaStrToLst(Itms, items);
    for (int32_t i = 0; i < items.Count(); ++i)
        if (MultiColLst[static_cast<size_t>(AIdx)].Test(static_cast<size_t>(i))) out += (out.empty() ? "" : ",") + items[i];
    return out;
}

// The counterpart of GetMultiStr: names are looked up in Itms and unknown ones dropped. With items
// "none;A;B" the value "A,B" gives the set {1, 2}.
void TMviGridsModel::SetMultiStr(int32_t AIdx, const std::string& Itms, const std::string& Val)
{
    if (AIdx < 0 || AIdx >= static_cast<int32_t>(MultiColLst.size())) return;
    TStringList items, vals;
    SepaStrToLst(Itms, items);
    SepaStrToLst(Val, vals, CComma);
    TByteSet set;
    // The set takes 8-bit indices, so item 256 would wrap round to 0.
    for (int32_t i = 0; i < items.Count() && i < 256; ++i)
        if (vals.IndexOf(items[i]) >= 0) set.Include(static_cast<uint8_t>(i));
    MultiColLst[static_cast<size_t>(AIdx)] = set;
}

std::string TMviGridsModel::GetMGDesign(int32_t ID) const
{
    TMessRec rec;
    if (OnGetMessPtr && ID >= 0 && OnGetMessPtr(const_cast<TMviGridsModel*>(this), static_cast<uint32_t>(ID), MvVirtuVer, rec))
        return CheckItem(rec.Design, rec.Syno);
    // A missing handler, a negative ID and a failed lookup all end here, with a text such as
    // "ERROR_12".
    return fmt::format("{}_{}", "ERROR", ID);
}

// --- change tracking ---

bool TMviGridsModel::IsCellChanged(int32_t ACol, int32_t ARow)
{
    return !SameTextAZ(Trim(Cells(ACol, ARow)), ReferenceValue(ACol, ARow));
}

bool TMviGridsModel::IsColChanged(int32_t ACol)
{
    for (int32_t r = FixedRows; r < FRowCount; ++r)
        if (IsCellChanged(ACol, r)) return true;
    return false;
}

bool TMviGridsModel::IsRowChanged(int32_t ARow)
{
    for (int32_t c = FixedCols; c < FColCount; ++c)
        if (IsCellChanged(c, ARow)) return true;
    return false;
}

bool TMviGridsModel::IsTblChanged()
{
    // The size has to be compared as well: after a row is deleted, the remaining cells could all
    // match their references.
    if (FRowCount != FDefRowCnt || FColCount != FDefColCnt) return true;
    for (int32_t c = FixedCols; c < FColCount; ++c)
        if (IsColChanged(c)) return true;
    return false;
}

void TMviGridsModel::SetDefaultTbl()
{
    for (int32_t c = FixedCols; c < FColCount; ++c) {
        std::string v;
        // Separators stand only between the values, "1;2;3" for three rows, so splitting yields no
        // extra empty field. The values are trimmed because IsCellChanged trims the cell too.
        for (int32_t r = FixedRows; r < FRowCount; ++r) v += (r > FixedRows ? ";" : "") + Trim(Cells(c, r));
        GetGridCellParam(c - 1, 0)->Val = v;
    }
    FDefRowCnt = FRowCount;
    FDefColCnt = FColCount;
    Shown();
}

// --- texts ---

std::string TMviGridsModel::GetPrintStr(const std::string& Val, int32_t Len, bool Algn) const
{
    // The width is a minimum: longer texts are not cut and push the rest of the line to the right.
    // Right-aligned "7" with a width of 5 takes 6 characters, the leading blank included.
    const int32_t len = std::clamp(Len, 5, 100);
    // The tab goes before the value, and the caption column, printed with Algn true, has none; so
    // tabs stand only between columns.
    if (ExcelSepa) return Algn ? Trim(Val) : std::string(1, CTab) + Trim(Val);
    return Algn ? fmt::format(" {:<{}}", Val, len) : fmt::format(" {:>{}}", Val, len);
}

std::string TMviGridsModel::PrintTable()
{
    std::string out;
    for (int32_t r = 0; r < FRowCount; ++r) {
        out += GetPrintStr(Cells(0, r), FixColPrintLen, true);
        // The header row takes its widths from the styles of the first data row, since captions
        // have no style of their own here.
        for (int32_t c = FixedCols; c < FColCount; ++c)
            out += GetPrintStr(Cells(c, r), r == 0 ? CellStyle(c, 1)->Len : CellStyle(c, r)->Len, false);
        out += "\r\n";
    }
    return out;
}

std::string TMviGridsModel::DataAsText()
{
    std::string out;
    for (int32_t r = 0; r < FRowCount; ++r) {
        for (int32_t c = 0; c < FColCount; ++c) out += (c ? "\t" : "") + Cells(c, r);
        out += "\r\n";
    }
    return out;
}

void TMviGridsModel::PasteText(const std::string& text)
{
    const std::vector<std::string> lines = TextLines(text);
    int32_t r = FixedRows;
    // The first line and the first field of each line are skipped as captions, which matches what
    // DataAsText writes. Surplus lines and fields are ignored, and cells without a field keep
    // their text.
    for (size_t i = 1; i < lines.size() && r < FRowCount; ++i, ++r) {
        const std::vector<std::string> f = GridTabFields(lines[i]);
        for (size_t k = 1; k < f.size() && static_cast<int32_t>(k) < FColCount; ++k)
            SetCells(static_cast<int32_t>(k), r, f[k]);
    }
    Shown();
}

std::string TMviGridsModel::ColumnText() const
{
    std::string out;
    for (int32_t r = 0; r < FRowCount; ++r) out += Cells(VglCell.X, r) + "\r\n";
    return out;
}

void TMviGridsModel::ColumnFromText(const std::string& text)
{
    if (VglCell.X < FixedCols || VglCell.X >= FColCount) return;
    // One length, that of the selected cell's style, applies to all pasted lines. Row 1 stands in
    // if VglCell has no valid row.
    const int32_t len = std::max(0, CellStyle(VglCell.X, std::max(VglCell.Y, 1))->Len);
    int32_t r = std::max(VglCell.Y, FixedRows);
    for (const std::string& line : TextLines(text)) {
        if (r >= FRowCount) break;
        std::string t = DeleteChar(line, CTab);
        if (static_cast<int32_t>(t.size()) > len) t.resize(static_cast<size_t>(len));
        SetCells(VglCell.X, r++, t);
    }
    Shown();
}

void TMviGridsModel::FillColumn()
{
    // Cell types in CCellLock cannot be spread over the column.
    if (!ValidCell(VglCell.X, VglCell.Y) || CCellLock.Contains(CellStyle(VglCell.X, VglCell.Y)->Typ)) {
        Beep();
        return;
    }
    const std::string t = Cells(VglCell.X, VglCell.Y);
    // Only the rows below the selected cell are filled; those above keep their values.
    for (int32_t r = VglCell.Y + 1; r < FRowCount; ++r) SetCells(VglCell.X, r, t);
    FCurrent.Y = VglCell.Y;
    Shown();
}

void TMviGridsModel::LineToLocalClip()
{
    if (FCurrent.Y < FixedRows || FCurrent.Y >= FRowCount) return;
    RowClip.clear();
    // A separator closes each value, so empty cells keep their place when the row is pasted.
    for (int32_t c = FixedCols; c < FColCount; ++c) RowClip += Cells(c, FCurrent.Y) + CSepa;
}

void TMviGridsModel::LocalClipToLine()
{
    if (FCurrent.Y < FixedRows || FCurrent.Y >= FRowCount) return;
    // Works on a copy, as taking fields off consumes the string; RowClip can be pasted again into
    // other rows. If it has fewer fields than the grid has columns, the remaining cells stay
    // unchanged.
    std::string s = RowClip;
    for (int32_t c = FixedCols; c < FColCount && !s.empty(); ++c) SetCells(c, FCurrent.Y, Trim(ExtractToChar(s, CSepa)));
    Shown();
}

// --- grids without cell styles ---

std::string TMviGridOtherModel::GeneHint(int32_t, int32_t)
{
    return fmt::format("{} SECT={} ColCnt={} RowCnt={} ", ClassName(), Section, ColCount(), RowCount());
}

// Never refuses: without cell styles there is no type or range to check the left text against. The
// change text joins the old and the new value, "3/5" for a 3 that became 5.
bool TMviGridOtherModel::SelectCell(int32_t ACol, int32_t ARow)
{
    if (OnSelectCell) OnSelectCell(ACol, ARow);
    if (!ValidCell(ACol, ARow) || !ValidCell(VglCell.X, VglCell.Y)) return true;
    const std::string& now = Cells(VglCell.X, VglCell.Y);
    if (OnChange && !SameTextAZ(now, VglStr)) OnChange(Sender ? Sender : this, ACol, ARow, VglStr + "/" + now);
    Hint = GeneHint(ACol - 1, ARow - 1);
    VglStr = Cells(ACol, ARow);
    VglCell = {ACol, ARow};
    SetCurrent(ACol, ARow);
    return true;
}

} // namespace mv
