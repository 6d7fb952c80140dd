/*
 * Turns a device's settings into grid rows and grid rows back into command lines. A format call
 * sets the row styles and fills the cells. Read commands then carry the handle and the zero-based
 * row index, and the answers return through SetValueByHdl, which fills the row, stores the
 * reference in the style's Val and sets FromStat. The unforced write calls compare the cells with
 * that reference, so a format has to be set before values arrive, and before the first answer each
 * row that can be written counts as changed. Style index j belongs to grid row j + 1 throughout,
 * because row 0 holds the headings.
 */
#include "MviGridRows.h"

#include "MvDisplayText.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_gridrows_detail {

// Gives an empty string both for a missing key and for a text with no permitted character; both
// ReadFromIni methods take that as "leave the row as it is".
std::string GridRowsIniText(const TMvIniFile& MI, const std::string& sec, const std::string& key)
{
    std::string v = MI.ReadString(sec, key, "");
    v.erase(std::remove_if(v.begin(), v.end(), [](char ch) { return !CDefTxtFilter.Contains(uint8_t(ch)); }), v.end());
    return v;
}

// Without the separators at its end: "5;" and "5" are the same reference.
std::string GridRowsNoTrailingSepa(std::string s)
{
    // Trimming comes first, since a blank after the last separator would otherwise stop the loop
    // at once.
    s = Trim(s);
    while (!s.empty() && s.back() == CSepa) s.pop_back();
    return s;
}

} // namespace mv_gridrows_detail

using namespace mv_gridrows_detail;

// --- the row parameter grid ---

TMviGridRowsModel::TMviGridRowsModel() : TMviGridsModel("TMviGridRows")
{
    FTabZeile.resize(static_cast<size_t>(RowCount() - FixedRows));
    TMviGridsModel::ClearTable(false);
}

// A blank caption keeps the old one. The headings themselves change at the next SetZeilenFormat,
// which splits FCaption over the columns.
void TMviGridRowsModel::SetCaption(const std::string& v)
{
    const std::string t = Trim(v);
    if (!t.empty()) FCaption = t;
}

// ARow is the zero-based style index here, not the grid row. The pointer leads into FTabZeile, so
// it must not be kept across a SetZeilenFormat, which replaces the vector.
PMviGridStyle TMviGridRowsModel::GetGridCellParam(int32_t, int32_t ARow)
{
    if (ARow >= 0 && ARow < static_cast<int32_t>(FTabZeile.size())) return &FTabZeile[static_cast<size_t>(ARow)].Basic;
    return &FDefault.Basic;
}

// The order matters: the row count must fit before cells are addressed, and the table is cleared
// before headings, row labels and start values go in.
void TMviGridRowsModel::SetZeilenFormat(const std::vector<TMviGridRowStyle>& Tab)
{
    SetRowCount(static_cast<int32_t>(Tab.size()) + 1);
    FTabZeile = Tab;
    ClearTable(true);
    // The split eats its text from the front, so it works on a copy and FCaption stays whole.
    std::string caps = FCaption;
    for (int32_t c = FixedCols; c < ColCount(); ++c) SetCells(c, 0, ExtractToChar(caps, CSepa));
    for (size_t j = 0; j < FTabZeile.size(); ++j) {
        TMviGridRowStyle& st = FTabZeile[j];
        TMviGridStyle& b = st.Basic;
        // A mask derived from the cell type wins over the style's own; the style keeps its mask
        // when the type yields none.
        if (const std::string m = GridTypeMask(b.Typ, b.Len); !m.empty()) b.Msk = m;
        const int32_t r = static_cast<int32_t>(j) + 1;
        // The label carries flags: a row 3 with SysReset and SpcCmd and the caption "Limit" shows
        // "3*> Limit", without both flags "3: Limit".
        SetCells(0, r, fmt::format("{}{}{} {}", r, b.SysReset ? "*" : "", st.SpcCmd ? ">" : ":", st.CMD.CapHin.Cap));
        for (int32_t c = FixedCols; c < ColCount(); ++c) SetCells(c, r, b.Val);
        st.CMD.Ident = UpperCaseAZ(Trim(st.CMD.Ident));
        // Ident is the row's INI key. A nameless row gets one from its index, "ROW0$" for the
        // first, so that two nameless rows do not overwrite each other in the section.
        if (st.CMD.Ident.empty()) st.CMD.Ident = fmt::format("ROW{}$", j);
    }
    Hint = GeneHint(-1, -1);
    Shown();
}

// Divides an integer device value by Fact and rounds to a whole number; other types, a zero or
// non-finite Fact and unknown rows pass through unchanged. Rounding can lose digits: with Fact 10
// the device value 123 shows as 12, and FromCell turns that into 120. Comparisons therefore use
// the shown text, not the device value.
std::string TMviGridRowsModel::ToCell(int32_t row, const std::string& device) const
{
    if (!HasRow(row)) return device;
    const TMviGridStyle& b = FTabZeile[static_cast<size_t>(row - 1)].Basic;
    if (b.Typ == ceInte && b.Fact != 0 && std::isfinite(b.Fact)) {
        // Under a factor just the first field counts, and text that is no number becomes 0.
        std::string d = device;
        const double v = StrToIntDef(Trim(ExtractToChar(d, CSepa)), 0) / static_cast<double>(b.Fact);
        return std::to_string(static_cast<int64_t>(std::llround(v)));
    }
    return device;
}

// The inverse of ToCell: with Fact 10 a shown 12 gives 120. It does not add the OffSet of a list
// row; DeviceText does that on the way to the device.
std::string TMviGridRowsModel::FromCell(int32_t row, int32_t col) const
{
    const std::string cell = Trim(Cells(col, row));
    if (!HasRow(row)) return cell;
    const TMviGridStyle& b = FTabZeile[static_cast<size_t>(row - 1)].Basic;
    if (b.Typ == ceInte && b.Fact != 0 && std::isfinite(b.Fact))
        return std::to_string(static_cast<int64_t>(std::llround(StrToIntDef(cell, 0) * static_cast<double>(b.Fact))));
    return cell;
}

// The index is not checked here, so callers keep j inside FTabZeile. Handle 7, row index 2 and RC
// "R" give the line "7;2;R".
std::string TMviGridRowsModel::ReadLine(int32_t j) const
{
    return fmt::format("{};{};{}\r\n", Handle, j, FTabZeile[static_cast<size_t>(j)].CMD.RC);
}

// Asks for the special rows too, although GetWriteCmd leaves them out.
std::string TMviGridRowsModel::GetReadCmd()
{
    std::string out;
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()); ++j) out += ReadLine(j);
    return out;
}

// A list cell holds the zero-based choice while the device counts from OffSet: with OffSet 1 the
// cell 2 is sent as 3. SetValueByHdl subtracts the same offset.
std::string TMviGridRowsModel::DeviceText(const TMviGridRowStyle& st, const std::string& v) const
{
    switch (st.Basic.Typ) {
    case ceFloat: return WinFltToPasFlt(Trim(v));
    case ceLst: return std::to_string(StrToIntDef(Trim(v), 0) + st.Basic.OffSet);
    default: return v;
    }
}

// Yields one line per changed cell. Unless forced, each row with at least one such line is
// followed by its read command, so the answer renews the reference.
std::string TMviGridRowsModel::GetWriteCmd(bool Force)
{
    std::string out;
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && HasRow(j + 1); ++j) {
        const TMviGridRowStyle& st = FTabZeile[static_cast<size_t>(j)];
        // Special rows go out through GetSpcWriteCmd, and a row without a write command has
        // nothing to send.
        if (st.SpcCmd || st.CMD.WC.empty()) continue;
        std::string lines;
        for (int32_t k = 1; k < ColCount(); ++k) {
            // The reference holds shown values: it is compared with the shown cell, so a scaled
            // row that nobody edited is not written again.
            const std::string old = ExtractSubStr(st.Basic.Val, k - 1, CSepa);
            // Without an answer from the device there is no reference to trust, so until FromStat
            // is set each cell counts as changed.
            if (!Force && FromStat && EqualCellValue(Trim(old), Trim(Cells(k, j + 1)), st.Basic.Typ)) continue;
            lines += fmt::format("{};{};{}{}\r\n", Handle, j, MyFormat(st.CMD.WC, k), DeviceText(st, FromCell(j + 1, k)));
            // The callback runs while the text is still being built, before the caller has a line
            // to send, and once per written cell rather than once per row.
            if (st.Basic.SysReset && OnSysReset) OnSysReset();
        }
        if (lines.empty()) continue;
        out += lines;
        if (!Force) out += ReadLine(j);
    }
    return out;
}

// The result says whose answer it was, not whether it was used: false means another handle, while
// an empty text or an unknown row still returns true. An empty text also leaves FromStat as it
// was.
bool TMviGridRowsModel::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    if (V.empty()) return true;
    FromStat = true;
    // The limit comes before the cast. Without it an S of 4294967296 would wrap to 0 and overwrite
    // the first row.
    const int32_t row = static_cast<int32_t>(std::min<uint64_t>(S, 1u << 30)) + 1;
    if (!HasRow(row)) return true;
    TMviGridRowStyle& st = FTabZeile[static_cast<size_t>(row - 1)];
    std::string ref;
    switch (st.Basic.Typ) {
    case ceFloat: {
        // The answer may carry a name: "P=1.5" and "1.5" both give "1.5".
        const size_t eq = V.find('=');
        ref = Trim(eq == std::string::npos ? V : V.substr(eq + 1));
        break;
    }
    case ceLst: {
        std::string v = V;
        // Back to the zero-based choice: with OffSet 1 the device value 3 selects entry 2. Fields
        // after the first are ignored for list rows.
        ref = std::to_string(StrToIntDef(Trim(ExtractToChar(v, CSepa)), 0) - st.Basic.OffSet);
        break;
    }
    // The text is cut to Len characters, separators included, before it is split into columns. The
    // lower limit of 0 keeps a negative Len from becoming a huge length.
    default: ref = Trim(V.substr(0, static_cast<size_t>(std::max(0, st.Basic.Len)))); break;
    }
    std::string val;
    for (int32_t k = 1; k < ColCount(); ++k) {
        SetCells(k, row, ToCell(row, ExtractToChar(ref, CSepa)));
        // The reference is put together from the filled cells, after scaling: with Fact 10 an
        // answer "120;50" leaves "12;5" in Val.
        val += (k > 1 ? ";" : "") + Cells(k, row);
    }
    st.Basic.Val = val;
    Shown();
    return true;
}

// Looks at column 1 alone, the one column a special row sends. Before the first device answer each
// row counts as changed.
bool TMviGridRowsModel::SpcChanged(int32_t j) const
{
    // Like with like: the shown cell against the first field of the shown reference.
    const TMviGridRowStyle& st = FTabZeile[static_cast<size_t>(j)];
    return !FromStat || !SameTextAZ(Trim(Cells(1, j + 1)), Trim(ExtractSubStr(st.Basic.Val, 0, CSepa)));
}

// Counts the rows that GetSpcWriteCmd(false) would write at this moment.
int32_t TMviGridRowsModel::GetSpcChangedCnt()
{
    int32_t n = 0;
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && HasRow(j + 1); ++j)
        if (FTabZeile[static_cast<size_t>(j)].SpcCmd && SpcChanged(j)) ++n;
    return n;
}

// Picks its rows by the current cells, so a row whose answer has already renewed the reference
// drops out.
std::string TMviGridRowsModel::GetSpcReadCmd()
{
    std::string out;
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && HasRow(j + 1); ++j)
        if (FTabZeile[static_cast<size_t>(j)].SpcCmd && SpcChanged(j)) out += ReadLine(j);
    return out;
}

// Returns the write lines and leaves the matching read lines in FSpcRead, to be fetched through
// SpcRead. Each call empties that list first, and a forced call leaves it empty.
std::string TMviGridRowsModel::GetSpcWriteCmd(bool Force)
{
    FSpcRead.clear();
    std::string out;
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && HasRow(j + 1); ++j) {
        const TMviGridRowStyle& st = FTabZeile[static_cast<size_t>(j)];
        if (!st.SpcCmd || !(Force || SpcChanged(j))) continue;
        // Unlike in GetWriteCmd, WC goes out as it stands, with no column number put in.
        out += fmt::format("{};{};{}{}\r\n", Handle, j, st.CMD.WC, DeviceText(st, FromCell(j + 1, 1)));
        if (!Force) FSpcRead += ReadLine(j);
    }
    return out;
}

// Idx is the grid row. The result is the device value, not the shown one; 0 can also mean an index
// outside the rows or a text that is no number.
int32_t TMviGridRowsModel::GetIntValue(int32_t Idx)
{
    if (Idx < 1 || Idx >= RowCount()) return 0;
    return StrToIntDef(FromCell(Idx, 1), 0);
}

// Joins device values, so a row showing 12 and 5 with Fact 10 gives "120;50". Num is the grid row.
std::string TMviGridRowsModel::GetRowValues(int32_t Num)
{
    std::string out;
    for (int32_t k = 1; k < ColCount(); ++k) out += (k > 1 ? ";" : "") + FromCell(Num, k);
    return out;
}

// Stores unscaled values, which ReadFromIni scales again; a list row is stored as its zero-based
// choice, without OffSet.
void TMviGridRowsModel::WriteToIni(TMvIniFile& MI)
{
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && HasRow(j + 1); ++j)
        MI.WriteString(Section, FTabZeile[static_cast<size_t>(j)].CMD.Ident, GetRowValues(j + 1));
}

// Fills the cells but not the reference, so loaded values that differ from the device are picked
// up by the next write call.
void TMviGridRowsModel::ReadFromIni(const TMvIniFile& MI)
{
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && HasRow(j + 1); ++j) {
        std::string v = GridRowsIniText(MI, Section, FTabZeile[static_cast<size_t>(j)].CMD.Ident);
        if (v.empty()) continue;
        // Runs over all value columns even when the text has fewer fields, so old contents do not
        // remain on the right.
        for (int32_t k = 1; k < ColCount(); ++k) SetCells(k, j + 1, ToCell(j + 1, Trim(ExtractToChar(v, CSepa))));
    }
    Shown();
}

// Makes the shown cells the new reference; after that an unforced write skips them until they are
// edited. The separator at the end does no harm, as fields are fetched by index.
void TMviGridRowsModel::SetDefaultTbl()
{
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && HasRow(j + 1); ++j) {
        std::string v;
        for (int32_t k = 1; k < ColCount(); ++k) v += Cells(k, j + 1) + CSepa;
        FTabZeile[static_cast<size_t>(j)].Basic.Val = v;
    }
    Shown();
}



std::string TMviGridRowsModel::GeneHint(int32_t, int32_t ARow)
{
    if (Develop && ARow >= 0 && ARow < static_cast<int32_t>(FTabZeile.size())) {
        const TMviGridRowStyle& st = FTabZeile[static_cast<size_t>(ARow)];
        return fmt::format("{};{};Ze:{} {};{}", ClassName(), Section, RowCount(), st.Basic.GetCellTypStr(), st.CMD.Ident);
    }
    return Section;
}

// An entry's position is the tag PopupClick switches on, separator included, so entries and cases
// must be changed together.
std::vector<TImgCap> TMviGridRowsModel::PopupEntries()
{
    return {{imgCopyLine, "Zeilen-Inhalt kopieren"}, {imgMarkRow, "Zeile markieren"},
            {imgPasteLine, "Zeilen-Inhalt einfügen"}, {imgCopyCol, "Spalte kopieren"},
            {imgFillCol, "Spalte füllen"},         {imgEmpty, "-"},
            {imgCopyTable, "Tabelle kopieren"},    {imgPrintTable, "Tabelle drucken"},
            {imgResizeTable, "Tabelle ausrichten"}, {imgEmpty, "Als Standard"}};
}

void TMviGridRowsModel::PopupClick(int32_t tag)
{
    switch (tag) {
    case 0: LineToLocalClip(); break;
    case 1: HighlightRow(Current().Y); break;
    case 2: LocalClipToLine(); break;
    case 3: ColumnToClip(); break;
    case 4: FillColumn(); break;
    case 6: CopyToClipBoard(); break;
    case 7: PrintToHost(); break;
    case 8: ResizeTable(); break;
    case 9: SetDefaultTbl(); break;
    default: break;
    }
}

// --- the selection grid ---

TMviGridSeleModel::TMviGridSeleModel() : TMviGridOtherModel("TMviGridSele")
{
    Section = "Default";
    SetColCount(2);
    FTabZeile.assign(static_cast<size_t>(RowCount() - FixedRows), TMviGridSelStyle{});
    // The last row starts with ColCount 0, so ItemUsed denies its value columns until a format is
    // set.
    if (!FTabZeile.empty()) FTabZeile.back() = TMviGridSelStyle{0, "", "", "", "", "", {}};
    SetCurrent(1, 1);
    TMviGridsModel::ClearTable(false);
}

void TMviGridSeleModel::SetCaption(const std::string& v)
{
    std::string s = v;
    for (int32_t c = FixedCols; c < ColCount(); ++c) SetCells(c, 0, ExtractToChar(s, CSepa));
}

// The headings are kept nowhere but in the header cells. Each field ends with a separator, so
// "A;B" set on two columns comes back as "A;B;".
std::string TMviGridSeleModel::Caption() const
{
    std::string out;
    for (int32_t c = FixedCols; c < ColCount(); ++c) out += Cells(c, 0) + CSepa;
    return out;
}

void TMviGridSeleModel::SetZeilenFormat(const std::vector<TMviGridSelStyle>& Tab)
{
    SetRowCount(static_cast<int32_t>(Tab.size()) + 1);
    FTabZeile.assign(Tab.size(), TMviGridSelStyle{});
    // Section has to be set before this call, as the corner cell is not refreshed when it changes
    // later.
    SetCells(0, 0, Section);
    for (size_t j = 0; j < Tab.size(); ++j) SetTabZeile(static_cast<int32_t>(j), Tab[j]);
    Hint = GeneHint(-1, -1);
    Shown();
}

void TMviGridSeleModel::SetTabZeile(int32_t Nr, const TMviGridSelStyle& Tab)
{
    if (Nr < 0 || Nr >= static_cast<int32_t>(FTabZeile.size())) return;
    TMviGridSelStyle& st = FTabZeile[static_cast<size_t>(Nr)];
    st = Tab;
    // The label is built before a blank Ident is replaced below, so it shows the name as it was
    // given.
    SetCells(0, Nr + 1, st.CapHin.Cap + "/" + st.Ident);
    SetRowWithValue(Nr + 1, st.Val);
    if (Trim(st.Ident).empty()) st.Ident = std::string(CParaDefault);
}

std::string TMviGridSeleModel::GetReadCmd()
{
    std::string out;
    for (size_t j = 0; j < FTabZeile.size(); ++j) out += fmt::format("{};{};{}\r\n", Handle, j, FTabZeile[j].RC);
    return out;
}

// Stops at the number of items the row uses: ColCount 3 in a wider grid gives "1;0;1". The limits
// keep at least the first item and stay inside the grid, which needs two columns or more.
std::string TMviGridSeleModel::RowValue(int32_t j) const
{
    const int32_t used = std::clamp(FTabZeile[static_cast<size_t>(j)].ColCount, 1, ColCount() - 1);
    std::string out;
    for (int32_t k = 1; k <= used; ++k) out += (k > 1 ? ";" : "") + Trim(Cells(k, j + 1));
    return out;
}

std::string TMviGridSeleModel::GetWriteCmd(bool Force)
{
    std::string out;
    for (int32_t j = 0; j < static_cast<int32_t>(FTabZeile.size()) && j + 1 < RowCount(); ++j) {
        const TMviGridSelStyle& st = FTabZeile[static_cast<size_t>(j)];
        // The whole row is the device value: every used item is written and compared.
        const std::string now = RowValue(j);
        // RowValue has no separator at its end, while a device answer may: "1;0;" must equal "1;0"
        // or the row would be sent again each time.
        if (!Force && FromStat && now == GridRowsNoTrailingSepa(st.Val)) continue;
        out += fmt::format("{};{};{}{}\r\n", Handle, j, st.WC, now);
    }
    return out;
}

bool TMviGridSeleModel::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    FromStat = true;
    // S is compared at its full width before it is narrowed, so an oversized index cannot land on
    // a valid row.
    if (S < FTabZeile.size()) {
        FTabZeile[S].Val = Trim(V);
        SetRowWithValue(static_cast<int32_t>(S) + 1, FTabZeile[S].Val);
    }
    Shown();
    return true;
}

// Nr is the grid row and Max limits the columns. A style with ColCount 0 gives an empty text,
// which ReadFromIni later skips.
std::string TMviGridSeleModel::GetRowValues(int32_t Nr, int32_t Max) const
{
    if (Nr < 1 || Nr >= RowCount()) return {};
    std::string out;
    for (int32_t c = 1; c <= std::min(ColCount() - 1, Max); ++c) out += Cells(c, Nr) + CSepa;
    return out;
}

// Stops when the text is used up, so "1;0" sets columns 1 and 2 and leaves further ones as they
// were.
void TMviGridSeleModel::SetRowWithValue(int32_t R, const std::string& S)
{
    if (R < 1 || R >= RowCount()) return;
    std::string s = S;
    for (int32_t c = 1; c < ColCount() && !s.empty(); ++c) SetCells(c, R, ExtractToChar(s, CSepa));
}

void TMviGridSeleModel::WriteToIni(TMvIniFile& MI)
{
    for (size_t j = 0; j < FTabZeile.size(); ++j)
        MI.WriteString(Section, FTabZeile[j].Ident, GetRowValues(static_cast<int32_t>(j) + 1, FTabZeile[j].ColCount));
}

void TMviGridSeleModel::ReadFromIni(const TMvIniFile& MI)
{
    for (size_t j = 0; j < FTabZeile.size(); ++j) {
        const std::string v = GridRowsIniText(MI, Section, FTabZeile[j].Ident);
        if (!v.empty()) SetRowWithValue(static_cast<int32_t>(j) + 1, v);
    }
    Shown();
}

std::string TMviGridSeleModel::PrintTable()
{
    // Caption and items of each row (with the headers in the first line); rows without a style
    // print their cells.
    std::string out;
    for (int32_t r = 0; r < RowCount(); ++r) {
        // The heading line takes its item names from the first row's style.
        const int32_t j = r == 0 ? 0 : r - 1;
        if (j >= static_cast<int32_t>(FTabZeile.size())) {
            out += Cells(0, r);
            for (int32_t c = FixedCols; c < ColCount(); ++c) out += "\t" + Cells(c, r);
        } else {
            const TMviGridSelStyle& st = FTabZeile[static_cast<size_t>(j)];
            out += r == 0 ? Cells(0, 0) : st.CapHin.Cap;
            for (int32_t c = FixedCols; c < ColCount(); ++c) {
                out += "\t" + ExtractSubStr(st.Itm, c, CSepa);
                out += r == 0 ? "=" + Cells(c, 0) : "=" + Cells(c, r);
            }
        }
        out += "\r\n";
    }
    return out;
}



std::string TMviGridSeleModel::GeneHint(int32_t, int32_t ARow)
{
    if (Develop && ARow >= 0 && ARow < static_cast<int32_t>(FTabZeile.size())) {
        const TMviGridSelStyle& st = FTabZeile[static_cast<size_t>(ARow)];
        return fmt::format("{};{}; {} {};{} {}", ClassName(), Section, st.ColCount, st.Ident, st.CapHin.Cap, st.Itm);
    }
    return Section;
}

// Whichever key arrives, the cell flips between 0 and 1: an even number becomes 1, an odd one 0,
// and text that is no number counts as 0.
void TMviGridSeleModel::KeyPress(char)
{
    const TGridCell cur = Current();
    if (!ValidCell(cur.X, cur.Y)) return;
    SetCells(cur.X, cur.Y, std::to_string((StrToIntDef(Trim(Cells(cur.X, cur.Y)), 0) + 1) % 2 == 0 ? 0 : 1));
    CellChanged(cur.X, cur.Y);
    Shown();
}

// Column 0 counts as used in each styled row; there is no lower limit on c.
bool TMviGridSeleModel::ItemUsed(int32_t c, int32_t r) const
{
    return r >= 1 && r <= static_cast<int32_t>(FTabZeile.size()) && c <= FTabZeile[static_cast<size_t>(r - 1)].ColCount;
}

// Fields count from 0 but columns of items from 1, so the first field of Itm names no item: with
// "X;A;B" column 1 is "A".
std::string TMviGridSeleModel::ItemName(int32_t c, int32_t r) const
{
    if (r < 1 || r > static_cast<int32_t>(FTabZeile.size())) return {};
    return ExtractSubStr(FTabZeile[static_cast<size_t>(r - 1)].Itm, c, CSepa);
}

} // namespace mv
