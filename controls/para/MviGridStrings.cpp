/*
 * Moves text records into and out of grids whose cells are typed by item styles. In the first
 * model an item is a column and a record is a row; the row model turns this round, with one item
 * per row and a single value column. SetTabItmCnt must run first, because it sizes the grid and
 * resets the styles that SetTabItem then fills. Setting a record splits it at the separators and
 * stores list entries as numbers, and reading it back turns those numbers into texts again. Both
 * directions have to agree on which item takes how many fields.
 */
#include "MviGridStrings.h"

#include "MvColorsFonts.h"
#include "MvGlobalInfo.h"
#include "MvStrLists.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_gridstrings_detail {

// Types whose cells are read as a number into Itms when a column or table is turned into text.
inline constexpr TMviCellTypeSet CStrListTypes = {ceLst, ceLstIni, ceLstNum, ceLstChk, ceLstBtn};

// Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 shows as 0.3. printf writes
// a point, which is then replaced by the user's separator.
std::string StrGridNumber(double v)
{
    if (std::isnan(v)) return "NaN";
    std::string s = fmt::sprintf("%.15g", v);
    std::replace(s.begin(), s.end(), '.', UserFormatSettings().DecimalSeparator);
    return s;
}

// The inverse of StrGridNumber; text that is no number counts as 0.
double StrGridRead(const std::string& t)
{
    double v = 0;
    return TryStrToFloat(WinFltToPasFlt(t), v, '.') ? v : 0;
}

} // namespace mv_gridstrings_detail

using namespace mv_gridstrings_detail;

TStrItmStyle CStrItmStyle() { return {}; }

// One column is added for the row labels, and the limits leave 1 to 54 items. All styles are
// reset, so SetTabItem has to be called again afterwards.
void TMviGridStrColsModel::SetTabItmCnt(int32_t Val)
{
    SetColCount(std::clamp(Val + 1, 2, 55));
    FTblItems.assign(static_cast<size_t>(ColCount() - 1), CStrItmStyle());
}

// Item Idx fills grid column Idx + 1. The work is done on a copy, so the caller's style keeps its
// empty mask and length.
void TMviGridStrColsModel::SetTabItem(int32_t Idx, const TStrItmStyle& Tab)
{
    if (Idx < 0 || Idx >= TabItmCnt()) return;
    TStrItmStyle t = Tab;
    TMviGridStyle& b = t.Basic;
    if (b.Msk.empty()) {
        // The replaced length is stored with the style, and SetRowValue later cuts texts to it.
        if (b.Len == 0) b.Len = 10;
        const size_t len = static_cast<size_t>(b.Len);
        switch (b.Typ) {
        // A length of 4 gives "####;0;_".
        case ceInte: b.Msk = fmt::format("{};0;_", std::string(len, '#')); break;
        case ceFloat: b.Msk = fmt::format("{};0; ", std::string(len, 'c')); break;
        case ceHexa: b.Msk = fmt::format("{};0;_", std::string(len, 'a')); break;
        case ceZeit: b.Msk = "!90:00;1;_"; break;
        case ceDefCol:
        case ceStatCol: FColorCol = Idx; break;
        case ceLstChk: MultiColIdx = Idx; break;
        default: break;
        }
    }
    FTblItems[static_cast<size_t>(Idx)] = t;
    SetCells(Idx + 1, 0, t.ResID);
    Shown();
}

// Clearing comes first so that the new labels survive it. With "Row " the rows are labelled "Row
// 1", "Row 2" and so on.
void TMviGridStrColsModel::SetFixColCap(const std::string& Val)
{
    FixColCap = Val;
    ClearTable(true);
    for (int32_t r = 1; r < RowCount(); ++r) SetCells(0, r, Val + std::to_string(r));
    Shown();
}

// ACol is the zero-based item, not the grid column, and the row plays no part. For an unknown item
// the default is rebuilt on each call, so changes made through an earlier pointer are lost.
PMviGridStyle TMviGridStrColsModel::GetGridCellParam(int32_t ACol, int32_t ARow)
{
    if (ACol >= 0 && ACol < TabItmCnt()) return &FTblItems[static_cast<size_t>(ACol)].Basic;
    FDefault = CMviGridColStyle();
    return &FDefault.Basic;
}

std::string TMviGridStrColsModel::GetCompareVal(int32_t ACol, int32_t ARow, const std::string& Txt)
{
    return StrFromPos(Txt, ARow);
}

// Unknown text selects entry 0, because the -1 for "not found" is raised to it.
int32_t TMviGridStrColsModel::ChoiceOf(const TMviGridStyle& st, const std::string& text) const
{
    TStringList items;
    SepaStrToLst(st.Itms, items);
    return std::max(0, items.IndexOf(text));
}

// Colours are kept per cell, by column and row; a cell without an entry gives 0.
TColor TMviGridStrColsModel::OwnColour(int32_t c, int32_t r) const
{
    const auto it = FOwnCol.find({c, r});
    return it == FOwnCol.end() ? 0 : it->second;
}

// ARow counts from 0 without the heading row. Each field ends with a separator, the last one too.
std::string TMviGridStrColsModel::GetRowValue(int32_t ARow)
{
    const int32_t r = ARow + 1;
    // Stays 1 until the loop has passed the BaseIdx column, so the unit column must stand left of
    // the columns it scales.
    double fac = 1;
    std::string out;
    for (size_t k = 0; k < FTblItems.size(); ++k) {
        const TMviGridStyle& b = FTblItems[k].Basic;
        const int32_t c = static_cast<int32_t>(k) + 1;
        const std::string cell = Cells(c, r);
        switch (b.Typ) {
        // Adds no field and no separator. SetRowValue skips such columns in the same way, which
        // keeps the remaining fields aligned.
        case ceEdit: continue;
        case ceLst:
        case ceLstIni:
        case ceLstBtn: {
            const int32_t n = StrToIntDef(Trim(cell), 0);
            out += ExtractSubStr(b.Itms, n, CSepa);
            // The choice number picks the factor; numbers beyond 4 use entry 4.
            if (k == BaseIdx) fac = CBasUntFac[static_cast<size_t>(std::clamp(n, 0, 4))];
            break;
        }
        // This type takes two fields, the colour number and the cell's own colour, and SetRowValue
        // extracts two again.
        case ceDefCol: out += cell + CSepa + std::to_string(OwnColour(c, r)); break;
        case ceLstNum: out += cell; break;
        case ceLstChk: out += GetMultiStr(ARow, b.Itms); break;
        // A scaled cell is divided by the factor: with 1000 a shown 2500 goes out as 2.5, written
        // with the user's separator.
        default: out += Scaled(k) ? StrGridNumber(StrGridRead(cell) / fac) : Trim(cell); break;
        }
        out += CSepa;
    }
    return out;
}

// The inverse of GetRowValue: it walks the items in the same order and takes one field each, or
// two for a ceDefCol. A row beyond the table is ignored.
void TMviGridStrColsModel::SetRowValue(int32_t ARow, const std::string& Val)
{
    const int32_t r = ARow + 1;
    if (r >= RowCount()) return;
    SetCells(0, r, FixColCap + std::to_string(r));
    std::string v = Val;
    double fac = 1;
    for (size_t k = 0; k < FTblItems.size(); ++k) {
        const TMviGridStyle& b = FTblItems[k].Basic;
        const int32_t c = static_cast<int32_t>(k) + 1;
        if (b.Typ == ceEdit) continue;
        const std::string t = Trim(ExtractToChar(v, CSepa));
        switch (b.Typ) {
        case ceLst:
        case ceLstIni:
        case ceLstBtn: {
            const int32_t n = ChoiceOf(b, t);
            SetCells(c, r, std::to_string(n));
            if (k == BaseIdx) fac = CBasUntFac[static_cast<size_t>(std::clamp(n, 0, 4))];
            break;
        }
        case ceDefCol:
            SetCells(c, r, t);
            // The second field of the pair; text that gives no colour falls back to 0xFF0000.
            SetOwnColour(c, r, StrToColDef(Trim(ExtractToChar(v, CSepa)), 0xFF0000));
            break;
        case ceLstNum: SetCells(c, r, t); break;
        case ceLstChk: SetMultiStr(ARow, b.Itms, t); break;
        default:
            // Scaled both ways for every kind of column, so a row reads back as it was set.
            if (Scaled(k)) {
                // The shown value keeps two decimals: with a factor of 1000 the field 0.0012345
                // becomes 1.2345 and shows as 1.23.
                SetCells(c, r, StrGridNumber(std::round(StrGridRead(t) * fac * 100) / 100));
            } else if (b.Typ <= ceHexa || b.Typ == ceRdOnly) {
                // The test above relies on the order of the enum: types up to ceHexa are cut to
                // Len, so a type inserted before it would be cut as well. A negative Len counts as
                // 0.
                SetCells(c, r, t.substr(0, static_cast<size_t>(std::max(0, b.Len))));
            } else {
                SetCells(c, r, t);
            }
            break;
        }
    }
    Shown();
}

// Joins the column from top to bottom with commas. An index outside the items is moved to the
// nearest one, and in columns that are not lists an empty cell reads as "0".
std::string TMviGridStrColsModel::GetColValue(int32_t ACol)
{
    if (FTblItems.empty()) return {};
    const int32_t k = std::clamp(ACol, 0, TabItmCnt() - 1);
    const TMviGridStyle& b = FTblItems[static_cast<size_t>(k)].Basic;
    std::string out;
    for (int32_t r = 1; r < RowCount(); ++r) {
        const std::string cell = Cells(k + 1, r);
        std::string f;
        // A decimal comma must be converted here, since it would look like the separator between
        // two rows.
        if (b.Typ == ceFloat) f = Trim(cell).empty() ? "0" : WinFltToPasFlt(cell);
        else if (CStrListTypes.Contains(b.Typ)) f = LstNumMode ? cell : ExtractSubStr(b.Itms, StrToIntDef(Trim(cell), 0), CSepa);
        else f = Trim(cell).empty() ? "0" : cell;
        out += (r > 1 ? "," : "") + f;
    }
    return out;
}

// Takes one comma-separated field per data row, so a field may not contain a comma itself.
void TMviGridStrColsModel::SetColValue(int32_t ACol, const std::string& Val)
{
    if (FTblItems.empty()) return;
    const int32_t k = std::clamp(ACol, 0, TabItmCnt() - 1);
    TMviGridStyle& b = FTblItems[static_cast<size_t>(k)].Basic;
    std::string v = Val, refs;
    for (int32_t r = 1; r < RowCount(); ++r) {
        const std::string f = ExtractToChar(v, CComma);
        SetCells(k + 1, r, CStrListTypes.Contains(b.Typ) && !LstNumMode ? std::to_string(ChoiceOf(b, f)) : f);
        refs += f + CSepa;
    }
    // The reference keeps the fields as received, not the list numbers in the cells: "1,2,3" on
    // three rows becomes "1;2;3;".
    b.Val = refs;
    Shown();
}

std::string TMviGridStrColsModel::GetTabItmLst(int32_t Idx) const
{
    if (Idx < 0 || Idx >= TabItmCnt() || !CLstBtn.Contains(FTblItems[static_cast<size_t>(Idx)].Basic.Typ)) return {};
    return FTblItems[static_cast<size_t>(Idx)].Basic.Itms;
}

// The cells keep their numbers, so a new list with another order makes them stand for other texts.
void TMviGridStrColsModel::SetTabItmLst(int32_t Idx, const std::string& Itms)
{
    if (Idx < 0 || Idx >= TabItmCnt() || !CLstBtn.Contains(FTblItems[static_cast<size_t>(Idx)].Basic.Typ)) return;
    FTblItems[static_cast<size_t>(Idx)].Basic.Itms = CheckItem(Itms, CEmpty);
}

// Cnt counts data rows without the heading. Zero, a negative count and the present count change
// nothing.
void TMviGridStrColsModel::ChangeLnCount(int32_t Cnt)
{
    if (Cnt <= 0 || Cnt == RowCount() - 1) return;
    const int32_t old = RowCount();
    SetRowCount(Cnt + 1);
    // One entry per data row has to exist, so this list follows the row count.
    MultiColLst.resize(static_cast<size_t>(Cnt));
    // Just the added rows are filled, with the first field of each column's Val: going from 3 to 5
    // data rows fills rows 4 and 5.
    for (int32_t r = old; r <= Cnt; ++r) {
        SetCells(0, r, FixColCap + std::to_string(r));
        for (size_t k = 0; k < FTblItems.size(); ++k)
            SetCells(static_cast<int32_t>(k) + 1, r, ExtractSubStr(FTblItems[k].Basic.Val, 0, CSepa));
    }
    Shown();
}

// Data cells of a list go out as text, not as number, and PasteDataFromText looks that text up
// again.
std::string TMviGridStrColsModel::CopyDataAsText()
{
    std::string out;
    for (int32_t r = 0; r < RowCount(); ++r) {
        out += Cells(0, r);
        for (int32_t c = 1; c < ColCount(); ++c) {
            // The heading row borrows the style of row 1.
            const TMviGridStyle& b = *CellStyle(c, std::max(r, 1));
            const std::string cell = Cells(c, r);
            out += CTab;
            out += CStrListTypes.Contains(b.Typ) ? ExtractSubStr(b.Itms, StrToIntDef(Trim(cell), 0), CSepa) : cell;
        }
        out += "\r\n";
    }
    return out;
}

void TMviGridStrColsModel::PasteDataFromText(const std::string& text)
{
    std::string s = text;
    // The first line and, below, the first field of each line are dropped, because CopyDataAsText
    // puts the headings and row labels there. Text pasted from elsewhere needs the same frame.
    ExtractToCrLf(s);
    for (int32_t r = 1; r < RowCount() && !s.empty(); ++r) {
        std::string line = ExtractToCrLf(s);
        ExtractToChar(line, CTab);
        // A short line leaves the cells to its right as they were.
        for (int32_t c = 1; c < ColCount() && !line.empty(); ++c) {
            const std::string f = ExtractToChar(line, CTab);
            const TMviGridStyle& b = *CellStyle(c, r);
            // A text that is not in the column's list selects entry 0.
            SetCells(c, r, CStrListTypes.Contains(b.Typ) ? std::to_string(ChoiceOf(b, f)) : f);
        }
    }
    Shown();
}

// Keeps the raw cells, so a list cell is copied as its number and fits another row of the same
// table.
void TMviGridStrColsModel::LineToLocalClip()
{
    RowClip.clear();
    for (int32_t c = 1; c < ColCount(); ++c) RowClip += Cells(c, Current().Y) + CSepa;
}

void TMviGridStrColsModel::LocalClipToLine()
{
    std::string s = RowClip;
    for (int32_t c = 1; c < ColCount(); ++c) SetCells(c, Current().Y, Trim(ExtractToChar(s, CSepa)));
    Shown();
}

// In the colour column the rows below the start cell count on instead of repeating it: after 18
// come 19, 0 and 1. The number 20 is left out because ChangeColor uses it for a cell's own colour.
// Other columns use the base version.
void TMviGridStrColsModel::FillColumn()
{
    if (FColorCol >= 0 && VglCell.X - 1 == FColorCol && ValidCell(VglCell.X, VglCell.Y)) {
        const int32_t n = StrToIntDef(Trim(Cells(VglCell.X, VglCell.Y)), 0);
        for (int32_t r = VglCell.Y + 1, k = 1; r < RowCount(); ++r, ++k) SetCells(VglCell.X, r, std::to_string((n + k) % 20));
        Shown();
        return;
    }
    TMviGridsModel::FillColumn();
}

std::vector<TImgCap> TMviGridStrColsModel::PopupEntries()
{
    std::vector<TImgCap> e = {{imgFillCol, "Spalte füllen"},         {imgMarkRow, "Zeile markieren"},
                              {imgCopyLine, "Zeilen-Inhalt kopieren"}, {imgPasteLine, "Zeilen-Inhalt einfügen"},
                              {imgCopyCol, "Spalte kopieren"},         {imgPasteCol, "Spalte einfügen"},
                              {imgCopyTable, "Tabelle kopieren"},      {imgResizeTable, "Tabelle ausrichten"},
                              {imgEmpty, "Spaltenbreite reduzieren"},  {imgEmpty, "-"}};
    // This entry stands last, so the positions of the others, which PopupClick takes as tags, are
    // the same with and without it.
    if (OnGetColorDialog) e.push_back({imgChangeColor, "Farb-Dialog"});
    return e;
}

void TMviGridStrColsModel::PopupClick(int32_t tag)
{
    const TGridCell cur = Current();
    switch (tag) {
    case 0:
        // A column of a locked type is not filled. The cell is checked first, so no style is asked
        // for a column that does not exist.
        if (!ValidCell(cur.X, 1) || !CCellLock.Contains(CellStyle(cur.X, 1)->Typ)) FillColumn();
        break;
    case 1: HighlightRow(cur.Y); break;
    case 2: LineToLocalClip(); break;
    case 3: LocalClipToLine(); break;
    case 4: ColumnToClip(); break;
    case 5: ColumnFromClip(); break;
    case 6: CopyToClipBoard(); break;
    case 7: ResizeTable(); break;
    case 8:
        if (OnReduceColWid) OnReduceColWid();
        break;
    case 10: ChangeColor(cur.X, cur.Y); break;
    default: break;
    }
}

// The number goes into the colour column of the row where the menu was opened, whichever column
// that was.
void TMviGridStrColsModel::ColourChosen(int32_t tag)
{
    if (FColorCol < 0 || !ValidCell(PopCell.X, PopCell.Y)) return;
    SetCells(FColorCol + 1, PopCell.Y, std::to_string(tag));
    // The corner cell records the choice as column, row and number, for example "3;2;7".
    SetCells(0, 0, fmt::format("{};{};{}", PopCell.X, PopCell.Y, tag));
    Shown();
}

void TMviGridStrColsModel::ChangeColor(int32_t ACol, int32_t ARow)
{
    if (!ValidCell(ACol, ARow) || CellStyle(ACol, ARow)->Typ != ceDefCol || !OnGetColorDialog) return;
    // The dialog starts with the colour the cell has now, so its number is first brought into the
    // range 0 to 20.
    const int32_t n = std::clamp(StrToIntDef(Trim(Cells(ACol, ARow)), 0), 0, 20);
    const TColor now = FGlobal.GetColorCurve(n, OwnColour(ACol, ARow));
    const TColor picked = OnGetColorDialog(Sender ? Sender : this, now);
    // Number and colour belong together: 20 says that the cell uses its own colour, and the next
    // call stores it.
    SetCells(ACol, ARow, "20");
    SetOwnColour(ACol, ARow, picked);
    Shown();
}

// --- by rows ---

TMviGridStrRowsModel::TMviGridStrRowsModel() : TMviGridStrColsModel("TMviGridStrRows")
{
    // Starts with one item, so the grid has its heading row and one value row before a format
    // arrives.
    SetTabItmCnt(1);
}

// Here the items are rows: the column count is fixed at a label and a value column, and the limits
// leave 1 to 99 items.
void TMviGridStrRowsModel::SetTabItmCnt(int32_t Val)
{
    SetColCount(2);
    SetRowCount(std::clamp(Val + 1, 2, 100));
    FTblItems.assign(static_cast<size_t>(RowCount() - 1), CStrItmStyle());
    MultiColLst.resize(static_cast<size_t>(RowCount() - 1));
}

void TMviGridStrRowsModel::SetTabItem(int32_t Idx, const TStrItmStyle& Tab)
{
    if (Idx < 0 || Idx >= TabItmCnt()) return;
    static constexpr TMviCellTypeSet zeroTypes = {ceInte, ceFloat, ceHexa, ceZeit, ceLst, ceLstIni, ceFlank,
                                                  ceHake, ceHakTxt, ceDefCol, ceStatCol};
    TStrItmStyle t = Tab;
    // These types hold a number, so an empty start value becomes "0".
    if (t.Basic.Val.empty() && zeroTypes.Contains(t.Basic.Typ)) t.Basic.Val = "0";
    // The list is closed with a separator if it has none: "Off;On" becomes "Off;On;".
    if (CStrListTypes.Contains(t.Basic.Typ) && !t.Basic.Itms.empty() && t.Basic.Itms.back() != CSepa) t.Basic.Itms += CSepa;
    FTblItems[static_cast<size_t>(Idx)] = t;
    SetCells(0, Idx + 1, t.ResID);
    SetCells(1, Idx + 1, t.Basic.Val);
    Shown();
}

// Sets just the corner cell; the row labels come from each item's ResID and are not numbered as in
// the column form.
void TMviGridStrRowsModel::SetFixColCap(const std::string& Val)
{
    FixColCap = Val;
    SetCells(0, 0, Val);
    Shown();
}

void TMviGridStrRowsModel::SetCaption(const std::string& Val)
{
    SetCells(1, 0, Val);
    Shown();
}

// The row alone selects the style here, counted from 0 without the heading; ACol is ignored.
PMviGridStyle TMviGridStrRowsModel::GetGridCellParam(int32_t ACol, int32_t ARow)
{
    if (ARow >= 0 && ARow < TabItmCnt()) return &FTblItems[static_cast<size_t>(ARow)].Basic;
    FDefault = CMviGridColStyle();
    return &FDefault.Basic;
}

// Returns a single value without a closing separator. A list row gives its text, and a ceDefCol
// row adds its own colour as a second field.
std::string TMviGridStrRowsModel::GetRowValue(int32_t ARow)
{
    if (ARow < 0 || ARow >= TabItmCnt()) return {};
    const TMviGridStyle& b = FTblItems[static_cast<size_t>(ARow)].Basic;
    const std::string cell = Trim(Cells(1, ARow + 1));
    if (CStrListTypes.Contains(b.Typ)) return ExtractSubStr(b.Itms, StrToIntDef(cell, 0), CSepa);
    if (b.Typ == ceDefCol) return cell + CSepa + std::to_string(OwnColour(1, ARow + 1));
    return cell;
}

// Accepts what GetRowValue returns; an index outside the items is ignored, and an unknown list
// text selects entry 0.
void TMviGridStrRowsModel::SetRowValue(int32_t ARow, const std::string& Val)
{
    if (ARow < 0 || ARow >= TabItmCnt()) return;
    const TMviGridStyle& b = FTblItems[static_cast<size_t>(ARow)].Basic;
    std::string t = Trim(Val);
    if (CStrListTypes.Contains(b.Typ)) {
        SetCells(1, ARow + 1, std::to_string(ChoiceOf(b, t)));
    } else if (b.Typ == ceDefCol) {
        // Taking the number removes it from t, so the rest is the colour and the two steps cannot
        // be swapped: "20;255" sets the cell to 20 and reads the colour from "255".
        SetCells(1, ARow + 1, ExtractToChar(t, CSepa));
        SetOwnColour(1, ARow + 1, StrToColDef(Trim(t), 0xFF0000));
    } else {
        SetCells(1, ARow + 1, t);
    }
    Shown();
}

// Stores the raw cells, so a list item keeps its number, the form in which SetTabItem puts Val
// back into the cell.
void TMviGridStrRowsModel::SetDefaultTbl()
{
    for (int32_t k = 0; k < TabItmCnt(); ++k) FTblItems[static_cast<size_t>(k)].Basic.Val = Cells(1, k + 1);
    Shown();
}

} // namespace mv
