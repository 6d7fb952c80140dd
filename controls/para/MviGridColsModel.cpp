/*
 * Runs a parameter grid in which each data column is one device parameter and each data row one
 * instance of it. SetSpaltenFormat completes the column styles and fills the cells; GetReadCmd
 * asks for the columns, and SetValueByHdl puts each answer into the column's Val and, scaled if
 * need be, into the cells. GetWriteCmd compares the cells with Val, so Val is the last known
 * device state and the cells are what the user sees. List columns hold an item index in the cell,
 * while commands and answers carry the item's key.
 */
#include "MviGridColsModel.h"

#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvStrLists.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace mv {

namespace mv_gridcols_detail {

// Fifteen significant digits hide the binary remainder of a scaling: 0.1 + 0.2 comes out as 0.3,
// not 0.30000000000000004.
std::string GridNumberText(double v, char decimalSeparator)
{
    std::string s = fmt::sprintf("%.15g", v);
    std::replace(s.begin(), s.end(), '.', decimalSeparator);
    return s;
}

// The key of a "key=text" item.
std::string GridIniKey(const std::string& item) { return Trim(item.substr(0, item.find(CEqual))); }

} // namespace mv_gridcols_detail

using namespace mv_gridcols_detail;

// The position of an entry is the tag that PopupClick switches on: the separator takes 4, so
// "Spalte kopieren" is 5. Inserting or moving an entry means renumbering the cases there.
std::vector<TImgCap> TMviGridColsModel::PopupEntries()
{
    return {{imgFillCol, "Spalte füllen"},       {imgMarkRow, "Zeile markieren"},
            {imgCopyLine, "Zeilen-Inhalt kopieren"}, {imgPasteLine, "Zeilen-Inhalt einfügen"},
            {imgEmpty, "-"},                       {imgCopyCol, "Spalte kopieren"},
            {imgPasteCol, "Spalte einfügen"},      {imgCopyTable, "Tabelle kopieren"},
            {imgPrintTable, "Tabelle drucken"},    {imgResetTable, "Tabelle rücksetzen"},
            {imgResizeTable, "Tabelle ausrichten"}, {imgEmpty, "Als Standard"}};
}

void TMviGridColsModel::PopupClick(int32_t tag)
{
    const TGridCell cur = Current();
    // A locked type in the current column blocks all the entries, copying and printing included.
    // Row 1 can stand for the whole column because GetGridCellParam ignores the row.
    if (ValidCell(cur.X, 1) && CCellLock.Contains(CellStyle(cur.X, 1)->Typ)) return;
    switch (tag) {
    case 0: FillColumn(); break;
    case 1: HighlightRow(cur.Y); break;
    case 2: LineToLocalClip(); break;
    case 3: LocalClipToLine(); break;
    case 5: ColumnToClip(); break;
    case 6: ColumnFromClip(); break;
    case 7: CopyToClipBoard(); break;
    case 8: PrintToHost(); break;
    case 9: ClearTable(true); break;
    case 10: ResizeTable(); break;
    case 11: SetDefaultTbl(); break;
    default: break;
    }
}

// Stores the raw styles first, so a style lookup during ClearTable already meets the new columns,
// then completes them one by one. Style j belongs to grid column j + 1, since column 0 holds the
// row labels.
void TMviGridColsModel::SetSpaltenFormat(const std::vector<TMviGridColStyle>& Tab, int32_t SecPar)
{
    SetColCount(static_cast<int32_t>(Tab.size()) + 1);
    FTabSpalte = Tab;
    ClearTable(true);
    for (size_t j = 0; j < Tab.size(); ++j) {
        TMviGridColStyle st = Tab[j];
        TMviGridStyle& b = st.Basic;
        // Masks and item lists are derived only for a column without a mask of its own; one that
        // brings a mask keeps its Itms as given.
        if (b.Msk.empty()) {
            if (b.Len == 0) b.Len = 10;
            switch (b.Typ) {
            case ceChar:
            case ceFloat:
            case ceInte:
            case ceHexa:
            case ceZeit: b.Msk = GridTypeMask(b.Typ, b.Len); break;
            // Item 0 is a fixed "Off", followed by the part before the first ";" of each line from
            // the listed sections. Lines "1=A;x" and "2=B" give "0=Off;1=A;2=B;", and a cell
            // holding 2 then means "2=B".
            case ceLstIni: {
                b.Itms = "0=Off;";
                TMvIniFile ini(st.IniNam);
                std::string secs = st.IniSec;
                while (!secs.empty()) {
                    const std::string sec = ExtractToChar(secs, CSepa);
                    for (const std::string& line : ini.ReadSectionValues(sec)) {
                        std::string l = line;
                        b.Itms += Trim(ExtractToChar(l, CSepa)) + CSepa;
                    }
                }
                break;
            }
            // Each row gets the label of its own quantity, counted up from the first ID: with 100,
            // rows 1 to 3 take 100, 101 and 102. Rows outside the filter get "-", the mark by
            // which GetWriteCmd and PrintTable skip them.
            case ceHakTxt: {
                std::string q = st.Quantity;
                int32_t id = -1;
                if (TryStrToInt(Trim(ExtractToChar(q, CSepa)), id) && id >= 0) {
                    b.Itms.clear();
                    for (int32_t r = 1; r < RowCount(); ++r) {
                        std::string label = "-";
                        if (st.Filter.Empty() || (r < 256 && st.Filter.Test(static_cast<size_t>(r)))) {
                            std::string d = GetMGDesign(id + r - 1);
                            label = CheckItem(ExtractToChar(d, CSepa), "-");
                        }
                        b.Itms += label + CSepa;
                    }
                }
                break;
            }
            default: break;
            }
        }
        // Fills the section number into both commands; with 2, "A%d:B%d" becomes "A2:B2". The
        // search resumes behind the inserted digits. A negative SecPar leaves the commands as they
        // are.
        if (SecPar >= 0) {
            const std::string n = std::to_string(SecPar);
            for (std::string* s : {&st.CMD.RC, &st.CMD.WC})
                for (size_t p = s->find("%d"); p != std::string::npos; p = s->find("%d", p + n.size()))
                    s->replace(p, 2, n);
        }
        SetCells(static_cast<int32_t>(j) + 1, 0, st.CMD.CapHin.Cap);
        // A single default is repeated for the data rows, so "5" with three of them becomes
        // "5;5;5". GetWriteCmd needs this form, as it takes one reference field per row.
        if (b.Val.find(CSepa) == std::string::npos) {
            std::string v;
            for (int32_t r = 1; r < RowCount(); ++r) v += (r > 1 ? ";" : "") + b.Val;
            b.Val = v;
        }
        // From here on Ident is the key under which WriteToIni and ReadFromIni find the column.
        st.CMD.Ident = ParaIniName(st.CMD.Ident);
        // The finished style must be in place before the cells are filled, since lookups go
        // through FTabSpalte and not through the local copy.
        FTabSpalte[j] = st;
        SetColWithValue(static_cast<int32_t>(j) + 1, b.Val);
    }
    Hint = GeneHint(-1, -1);
    Shown();
}

// Labels, Numbered, OffSet and Rest have to be set before the call: column 0 is rewritten only
// when the caption differs from the stored one. Labels win over numbering, and rows beyond the
// last label keep their text.
void TMviGridColsModel::SetCaption(const std::string& Cap)
{
    if (Cap == FCaption) return;
    FCaption = Cap;
    if (!Labels.empty()) {
        std::string l = Labels;
        for (int32_t r = 1; r < RowCount() && !l.empty(); ++r) SetCells(0, r, ExtractToChar(l, CSepa));
    } else {
        for (int32_t r = 1; r < RowCount(); ++r) {
            if (!Numbered) {
                SetCells(0, r, Cap);
            } else if (Rest <= 0) {
                SetCells(0, r, fmt::format("{} [{}]", Cap, OffSet + r));
            } else {
                // Rest is the size of a group, and the caption receives the place in the group and
                // the group number. With Rest 3 and OffSet 0, row 1 gives 1 and 1, row 4 gives 1
                // and 2, row 5 gives 2 and 2.
                const int32_t i = OffSet + r - 1;
                SetCells(0, r, MyFormat(Cap, (i % Rest) + 1, (i / Rest) + 1));
            }
        }
    }
    Shown();
}

// ACol counts styles from 0, not grid columns. The pointer refers to the model's own storage and
// is void once SetSpaltenFormat replaces the styles. Outside the table the default is rebuilt on
// each call, so a change made through the pointer does not last.
PMviGridStyle TMviGridColsModel::GetGridCellParam(int32_t ACol, int32_t ARow)
{
    if (ACol >= 0 && ACol < static_cast<int32_t>(FTabSpalte.size())) return &FTabSpalte[static_cast<size_t>(ACol)].Basic;
    FDefault = CMviGridColStyle();
    return &FDefault.Basic;
}

std::string TMviGridColsModel::GetCompareVal(int32_t ACol, int32_t ARow, const std::string& Txt)
{
    return std::string(FRefFields.Field(Txt, ARow));
}

std::string TMviGridColsModel::GetColItems(int32_t c)
{
    const TMviGridStyle* st = CellStyle(c, 1);
    return CListTypes.Contains(st->Typ) ? st->Itms : std::string();
}

float TMviGridColsModel::GetConvertFac(int32_t ARow, int32_t RefCol)
{
    if (RefCol < 1 || RefCol >= ColCount()) return 0;
    const TMviGridStyle* ref = CellStyle(RefCol, 1);
    // The cell of a list column holds an index, so the factor is taken from the digits of the
    // item's text: "1,5 A" gives 1.5. In other columns the cell itself is the factor, and an
    // unreadable one gives 0, which SendText refuses.
    if (CListTypes.Contains(ref->Typ)) {
        const int32_t idx = StrToIntDef(Trim(Cells(RefCol, ARow)), 1);
        std::string item = ExtractSubStr(ref->Itms, idx, CSepa);
        std::string digits;
        for (char ch : item)
            if ((ch >= '0' && ch <= '9') || ch == ',' || ch == '.') digits += ch;
        return static_cast<float>(PasStrToFlt(ReplaceChar(digits, ',', '.'), 1));
    }
    double v = 0;
    if (!TryStrToFloat(WinFltToPasFlt(Cells(RefCol, ARow)), v, '.')) return 0;
    return static_cast<float>(v);
}

// Turns the displayed text back into what the device expects. The result is also what GetWriteCmd
// compares with the reference and groups by, so equal values must come out as equal texts.
bool TMviGridColsModel::SendText(int32_t c, int32_t r, std::string& out)
{
    const TMviGridStyle& st = *CellStyle(c, r);
    const std::string& text = Cells(c, r);
    if (!ParaTextIsLineSafe(text)) return false;
    if (HasRefCol(st)) {
        const float fac = GetConvertFac(r, st.RefCol);
        if (fac == 0 || !std::isfinite(fac)) return false;  // nothing can be sent through a factor of 0
        double v = 0;
        if (!TryStrToFloat(WinFltToPasFlt(text), v, '.')) v = 0;
        // Undoes the multiplication done in SetValueByHdl: with a factor of 10, a cell showing 25
        // sends 2.5.
        out = GridNumberText(v / fac, FGlobal.FS.DecimalSeparator);
        return true;
    }
    switch (st.Typ) {
    case ceInte:
    case ceFlank:
    case ceHake:
    // Going through a number unifies the spelling, so "07" and "7" fall into one group; unreadable
    // text is sent as 0.
    case ceHakTxt: out = std::to_string(StrToIntDef(Trim(text), 0)); return true;
    case ceFloat: out = WinFltToPasFlt(text); return true;
    default: out = Trim(text); return true;
    }
}

// Builds the write lines column by column, one per distinct value, with the set of rows it applies
// to. With Force, unchanged rows are written as well.
std::string TMviGridColsModel::GetWriteCmd(bool Force)
{
    std::string result;
    for (size_t j = 0; j < FTabSpalte.size(); ++j) {
        const int32_t c = static_cast<int32_t>(j) + 1;
        TMviGridColStyle& col = FTabSpalte[j];
        const TMviGridStyle& b = col.Basic;
        // A column's own offset replaces the grid's and is not added to it; 0 means the grid's
        // applies.
        const int32_t off = b.OffSet != 0 ? b.OffSet : OffSet;
        // Groups of rows with the same value, in the order of their first row; found through a
        // map so that the work grows with the number of rows, not its square.
        std::vector<std::pair<std::string, TByteSet>> groups;
        std::unordered_map<std::string, size_t> groupOf;
        std::string refs = b.Val;
        for (int32_t r = 1; r < RowCount(); ++r) {
            // The reference field is taken before any row can be skipped; otherwise the later rows
            // would be compared with the wrong fields.
            const std::string ref = ExtractToChar(refs, CSepa);
            if (b.Typ == ceHakTxt && StartsTextAZ(ExtractSubStr(b.Itms, r - 1, CSepa), "-")) continue;
            std::string v;
            if (!SendText(c, r, v)) {
                Error("Der Wert \"%s\" in %s/%s kann nicht gesendet werden", {Cells(c, r), Cells(0, r), Cells(c, 0)});
                continue;
            }
            // Unchanged rows are left out only after an answer has arrived. Until then Val holds
            // mere defaults, so a match says nothing about the device.
            if (!Force && FromStat && EqualCellValue(v, ref, b.Typ)) continue;
            // The row set holds bytes, and the cast below would turn 256 into 0. With an offset of
            // 250, row 5 is the last one written.
            if (r + off > 255) {
                Error("Zeile %s liegt jenseits von 255 und wird nicht geschrieben", {std::to_string(r + off)});
                continue;
            }
            // The map leads from a value to its place in groups. Values 5, 7, 5, 5 in rows 1 to 4
            // give two groups: 5 with rows 1, 3 and 4, and 7 with row 2.
            auto [it, fresh] = groupOf.try_emplace(v, groups.size());
            if (fresh) groups.emplace_back(v, TByteSet());
            groups[it->second].second.Include(static_cast<uint8_t>(r + off));
        }
        std::string lines;
        for (const auto& [value, rows] : groups) {
            const std::string set = SetToStr(rows);
            std::string v = value;
            // The group value is an item index, while the device wants the key: for the item
            // "3=On", "3" is sent.
            if (b.Typ == ceLstIni) v = GridIniKey(ExtractSubStr(b.Itms, StrToIntDef(value, 0), CSepa));
            std::string cmd;
            if (col.BinL) {
                // The value travels as two bits, low one first, each with the same row set: 2 is
                // sent as 0 and 1, 3 as 1 and 1. SetValueByHdl joins them again.
                const int32_t n = StrToIntDef(v, 0);
                cmd = MyFormat(col.CMD.WC, set, n % 2, set, n / 2);
            } else {
                cmd = MyFormat(col.CMD.WC, set, v);
            }
            lines += fmt::format("{};{};{}{}", Handle, j, cmd, CParaCrLf);
        }
        // The read request follows the column's writes, so the answer reflects them. A read-only
        // column asks for its value although it has nothing to write.
        if (b.Typ == ceRdOnly || !lines.empty())
            result += lines + CheckReadCmd(std::string(CParaCrLf) + fmt::format("{};{};{}{}", Handle, j, col.CMD.RC, CParaCrLf), Force);
    }
    return result;
}

std::string TMviGridColsModel::GetReadCmd()
{
    std::string s;
    // The row count is requested ahead of the columns, as their answers are spread over the rows
    // present. 999 is the number by which SetValueByHdl recognises this answer.
    if (!ReadRows.empty()) s += fmt::format("{};{};{}{}", Handle, 999, ReadRows, CParaCrLf);
    for (size_t j = 0; j < FTabSpalte.size(); ++j)
        s += fmt::format("{};{};{}{}", Handle, j, FTabSpalte[j].CMD.RC, CParaCrLf);
    return s;
}

// Takes an answer if the handle is this grid's; S is the style index that the command lines carry,
// or 999 for the row count. An unknown column still returns true, because the answer was meant for
// this grid.
bool TMviGridColsModel::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    FromStat = true;
    if (S == 999) {
        int32_t cnt = -1;
        if (!TryStrToInt(Trim(V), cnt)) cnt = -1;
        // A count that is unreadable or out of range disables the grid and leaves its rows alone;
        // a later valid one enables it again.
        if (cnt >= 1 && cnt <= RowCount()) {
            LockedRows = cnt + 1;
            SetRowCount(cnt + 1);
            MultiColLst.resize(static_cast<size_t>(RowCount() - 1));
            Enabled = true;
        } else {
            Enabled = false;
        }
        Shown();
        return true;
    }
    if (S >= FTabSpalte.size()) return true;
    const int32_t c = static_cast<int32_t>(S) + 1;
    TMviGridColStyle& col = FTabSpalte[S];
    TMviGridStyle& b = col.Basic;
    // Line breaks are taken out before the test because the answer of a two-bit column
    // legitimately consists of two lines.
    if (!ParaTextIsLineSafe(DeleteChar(DeleteChar(V, CCr), CLf)))
        Error("Ungültige Antwort des Geräts für %s: %s", {col.CMD.Ident, V});
    // Turns keys back into item indices: with items "0=Off;1=A;4=B", the answer "4;1" becomes
    // "2;1;". An unknown key ends up as index 0.
    if (b.Typ == ceLstIni) {
        TStringList items;
        SepaStrToLst(b.Itms, items);
        std::string v = Trim(V), out;
        while (!v.empty()) {
            const std::string key = Trim(ExtractToChar(v, CSepa));
            int32_t idx = 0;
            for (int32_t i = 0; i < items.Count(); ++i)
                if (SameTextAZ(GridIniKey(items[i]), key)) {
                    idx = i;
                    break;
                }
            out += std::to_string(idx) + CSepa;
        }
        b.Val = out;
    } else if (col.BinL) {
        std::string v = V;
        // The first line carries the low bits of the rows, the second the high bits: "1;0" and
        // "1;1" give "3;2".
        std::string bit0 = ExtractToCrLf(v), bit1 = v;
        std::string out;
        for (int32_t r = 1; r < RowCount(); ++r) {
            const int32_t v0 = StrToIntDef(Trim(ExtractToChar(bit0, CSepa)), 0) & 1;
            const int32_t v1 = StrToIntDef(Trim(ExtractToChar(bit1, CSepa)), 0) & 1;
            out += (r > 1 ? ";" : "") + std::to_string(2 * v1 + v0);
        }
        b.Val = out;
    } else {
        b.Val = Trim(V);
    }
    // Val stays in device units and only the cells are scaled, which is why SendText divides
    // before the comparison. The factor is read from the reference column's cell at this moment,
    // so that column should be filled first.
    if (HasRefCol(b)) {
        std::string vals = b.Val;
        const TFormatSettings& fs = UserFormatSettings();
        for (int32_t r = 1; r < RowCount(); ++r) {
            const double x = PasStrToFlt(Trim(ExtractToChar(vals, CSepa)), 0);
            SetCells(c, r, GridNumberText(x * GetConvertFac(r, b.RefCol), fs.DecimalSeparator));
        }
        Shown();
    } else {
        SetColWithValue(c, b.Val);
    }
    return true;
}

void TMviGridColsModel::WriteToIni(TMvIniFile& MI)
{
    const int32_t n = std::min(static_cast<int32_t>(FTabSpalte.size()), ColCount() - 1);
    for (int32_t j = 0; j < n; ++j) MI.WriteString(Section, FTabSpalte[static_cast<size_t>(j)].CMD.Ident, GetColValues(j + 1));
}

void TMviGridColsModel::ReadFromIni(const TMvIniFile& MI)
{
    const int32_t n = std::min(static_cast<int32_t>(FTabSpalte.size()), ColCount() - 1);
    for (int32_t j = 0; j < n; ++j) {
        const std::string s = MI.ReadString(Section, FTabSpalte[static_cast<size_t>(j)].CMD.Ident, "");
        // A missing or empty key leaves the column as it is, so sections that lack some columns
        // can be loaded.
        if (!s.empty()) SetColWithValue(j + 1, KeepCharSet(s, CDefTxtFilter));
    }
}

std::string TMviGridColsModel::GeneHint(int32_t ACol, int32_t ARow)
{
    if (!Develop || ACol < 0 || ACol >= static_cast<int32_t>(FTabSpalte.size())) return Section;
    const TMviGridColStyle& st = FTabSpalte[static_cast<size_t>(ACol)];
    return fmt::format("{};{};Row={};Col={} -> {}/{} [{}]", ClassName(), Section, RowCount(), ColCount(),
                       st.Basic.GetCellTypStr(), st.Basic.Len, st.CMD.Ident);
}

std::string TMviGridColsModel::PrintTable()
{
    std::string out;
    for (int32_t r = 0; r < RowCount(); ++r) {
        out += GetPrintStr(Cells(0, r), FixColPrintLen, true);
        for (int32_t c = 1; c < ColCount(); ++c) {
            // The heading has no style of its own and borrows that of row 1, so it is printed with
            // the column's width.
            const TMviGridStyle& st = *CellStyle(c, std::max(r, 1));
            if (r > 0 && st.Typ == ceHakTxt) {
                const std::string label = ExtractSubStr(st.Itms, r - 1, CSepa);
                if (StartsTextAZ(label, "-")) continue;
                out += GetPrintStr(label + "=" + Cells(c, r), st.Len, true);
                continue;
            }
            out += GetPrintStr(Cells(c, r), st.Len, false);
        }
        out += "\r\n";
    }
    return out;
}

std::string TMviGridColsModel::DataAsText()
{
    std::string out;
    for (int32_t r = 0; r < RowCount(); ++r) {
        for (int32_t c = 0; c < ColCount(); ++c) {
            std::string t = Cells(c, r);
            // The heading and column 0 are plain text; in the data cells of list columns the index
            // is replaced by the item it points to.
            if (r > 0 && c > 0 && CListTypes.Contains(CellStyle(c, r)->Typ))
                t = ExtractSubStr(CellStyle(c, r)->Itms, StrToIntDef(Trim(t), 0), CSepa);
            out += (c ? "\t" : "") + t;
        }
        out += "\r\n";
    }
    return out;
}

// Keeps the raw cell texts, indices instead of item texts for list columns, so that
// LocalClipToLine can put them back unchanged.
void TMviGridColsModel::LineToLocalClip()
{
    RowClip.clear();
    for (int32_t c = 1; c < ColCount(); ++c) RowClip += Cells(c, Current().Y) + CSepa;
}

void TMviGridColsModel::LocalClipToLine()
{
    std::string s = RowClip;
    for (int32_t c = 1; c < ColCount(); ++c) SetCells(c, Current().Y, ExtractToChar(s, CSepa));
    Shown();
}

} // namespace mv
