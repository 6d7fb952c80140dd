/*
 * Holds a table of texts with an optional number behind each cell and runs its sorting, clicks and
 * a special matrix of depth and duration limits. The number has three uses: in the header it is
 * the column type set by SetHeader, in column 0 of a data row the row's index, and in the matrix
 * the label's colour. SetColRowNum clears all of them, so headers and rows must be filled after
 * it. FixColClick reads types and indices to reorder the rows, while SelDepthDura corrects and
 * marks the matrix whenever a cell is selected there.
 */
#include "MviGridMana.h"

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

namespace mv {

namespace mv_gridmana_detail {

// Cells returns a reference, so a position outside the table needs a string that outlives the
// call.
const std::string CManaEmptyText;

} // namespace mv_gridmana_detail

using namespace mv_gridmana_detail;

bool GridSortLess(const TGridSort& a, const TGridSort& b, TColumnType t, bool byIdx)
{
    return GridSortLessOf(a, b, t, byIdx);
}

namespace mv_gridmana_detail {

// Writes only the output that belongs to the type and leaves the others untouched; for text it
// writes none. Unreadable cells count as 0 and are sorted among the real zeros.
void GridSortKeysOf(std::string_view text, TColumnType t, const TFormatSettings& fs, double& dt, int64_t& i, float& f)
{
    switch (t) {
    case ctDT:
        if (!TryStrToDateTime(text, fs, dt)) dt = 0;
        break;
    case ctInt: {
        // The common cell, digits with thousands dots, read directly (nine digits fit the type).
        {
            size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
            const bool neg = at == 1;
            int64_t acc = 0;
            int digits = 0;
            for (; at < text.size() && digits <= 9; ++at) {
                const char ch = text[at];
                if (ch >= '0' && ch <= '9') {
                    acc = acc * 10 + (ch - '0');
                    ++digits;
                } else if (ch != '.') {
                    break;
                }
            }
            if (at == text.size() && digits >= 1 && digits <= 9) {
                i = neg ? -acc : acc;
                break;
            }
        }
        // Thousands dots out; a short cell (any number) without a heap copy.
        char buf[64];
        // Declared outside the branch because d may point into it until the conversion is done.
        std::string big;
        std::string_view d;
        // Removing dots can only shorten the text, so whatever passes this test fits into the
        // buffer.
        if (text.size() <= sizeof(buf)) {
            char* e = std::remove_copy(text.begin(), text.end(), buf, '.');
            d = std::string_view(buf, size_t(e - buf));
        } else {
            big.assign(text);
            big.erase(std::remove(big.begin(), big.end(), '.'), big.end());
            d = big;
        }
        // The result always fits into 32 bits, which FixColClick relies on when it packs key and
        // index into one word.
        int32_t v = 0;
        i = TryStrToInt(d, v) ? v : 0;
        break;
    }
    case ctFlt: {
        double v = 0;
        f = TryStrToFloat(text, v, fs) ? static_cast<float>(v) : 0.0f;
        break;
    }
    default: break;
    }
}

// A row while sorting: the one key of the column's type and where the row came from; small, so
// that the sort moves little, and compared without asking the type each time.
template <class TKey>
struct TManaSortKey {
    TKey Key{};
    uint32_t Idx = 0;
    uint32_t Row = 0;
};

// Idx is the number kept behind column 0, Row the position before sorting; FixColClick needs Row
// to fetch the cells and Idx to rebuild a row.
struct TManaSortedRow {
    uint32_t Idx = 0;
    uint32_t Row = 0;
};

// Rows 1 .. rows in the order of GridSortLessOf: `key` reads a row's key, `before` orders two
// different keys, equal ones go by index.
template <class TKey, class TRead, class TBefore>
std::vector<TManaSortedRow> ManaSortedRows(int32_t rows, TRead key, TBefore before)
{
    std::vector<TManaSortKey<TKey>> keys(static_cast<size_t>(std::max(rows, 0)));
    for (size_t j = 0; j < keys.size(); ++j) {
        keys[j].Row = static_cast<uint32_t>(j + 1);
        key(static_cast<int32_t>(j + 1), keys[j]);
    }
    // The stable sort keeps rows with equal key and equal index in their present order, for
    // instance rows without an index, which all count as 0.
    std::stable_sort(keys.begin(), keys.end(), [before](const TManaSortKey<TKey>& a, const TManaSortKey<TKey>& b) {
        if (a.Key != b.Key) return before(a.Key, b.Key);
        return a.Idx < b.Idx;
    });
    std::vector<TManaSortedRow> out(keys.size());
    for (size_t j = 0; j < keys.size(); ++j) out[j] = {keys[j].Idx, keys[j].Row};
    return out;
}

} // namespace mv_gridmana_detail

void GridSortKeys(TGridSort& s, TColumnType t)
{
    GridSortKeysOf(s.ctTxt, t, UserFormatSettings(), s.ctDT, s.ctInt, s.ctFlt);
}

TGridManaModel::TGridManaModel() { Resize(); }

// Cells that remain keep their content, new ones are empty, and whatever lies beyond the new size
// is lost. New columns start with width 0, so callers that add some set the width themselves.
void TGridManaModel::Resize()
{
    FCells.resize(static_cast<size_t>(FRowCount));
    for (auto& row : FCells) row.resize(static_cast<size_t>(FColCount));
    ColWid.resize(static_cast<size_t>(FColCount));
}

void TGridManaModel::SetColCount(int32_t n)
{
    // At least one column and one row remain, so the header row and column 0 can be accessed
    // without a test, as FixColClick does.
    FColCount = std::max(1, n);
    Resize();
}

void TGridManaModel::SetRowCount(int32_t n)
{
    FRowCount = std::max(1, n);
    Resize();
}

const std::string& TGridManaModel::Cells(int32_t c, int32_t r) const
{
    if (c < 0 || r < 0 || c >= FColCount || r >= FRowCount) return CManaEmptyText;
    return FCells[static_cast<size_t>(r)][static_cast<size_t>(c)].Text;
}

void TGridManaModel::SetCells(int32_t c, int32_t r, std::string text)
{
    if (c < 0 || r < 0 || c >= FColCount || r >= FRowCount) return;
    // The flag spares FixColClick the search for tabs as long as no cell has received one.
    if (text.find(CTab) != std::string::npos) FTabInCells = true;
    FCells[static_cast<size_t>(r)][static_cast<size_t>(c)].Text = std::move(text);
}

// An empty result means either a cell without a number or a position outside the table; callers
// cannot tell them apart.
std::optional<uint32_t> TGridManaModel::Object(int32_t c, int32_t r) const
{
    if (c < 0 || r < 0 || c >= FColCount || r >= FRowCount) return std::nullopt;
    return FCells[static_cast<size_t>(r)][static_cast<size_t>(c)].Obj;
}

void TGridManaModel::SetObject(int32_t c, int32_t r, std::optional<uint32_t> v)
{
    if (c < 0 || r < 0 || c >= FColCount || r >= FRowCount) return;
    FCells[static_cast<size_t>(r)][static_cast<size_t>(c)].Obj = v;
}

bool TGridManaModel::ValidCell(int32_t ACol, int32_t ARow) const
{
    return ACol >= 1 && ACol <= FColCount - 1 && ARow >= 1 && ARow <= FRowCount - 1;
}

bool TGridManaModel::SelectCell(int32_t ACol, int32_t ARow)
{
    // In the matrix only the input cells in row 1 and column 1 can be selected. The call also
    // corrects the entries, so even a refused selection refreshes the labels.
    if (FManaMode == dmDepthDura && !SelDepthDura(ACol, ARow)) return false;
    FCurrent = {ACol, ARow};
    Shown();
    return true;
}

void TGridManaModel::SetManaMode(TManaMode mm)
{
    FManaMode = mm;
    if (mm == mmDefault || mm == mmColor) ColSizing = true;
    if (mm == mmColorBtn) ColSizing = false;
    // The size comes before the widths, since SetColCount creates the width entries.
    if (mm != dmDepthDura) return;
    SetRowCount(6);
    SetColCount(6);
    for (int32_t& w : ColWid) w = 12;
    FCurrent = {1, 2};
    // Called for its effect only. Where the cells hold no numbers it fills in depths 50, 25, 12, 6
    // and durations 20, 40, 80, 160.
    SelDepthDura(2, 2);
}

void TGridManaModel::SetCompareCol(int32_t Idx)
{
    FCompareCol = Idx >= 1 && Idx <= FColCount - 1 ? Idx : -1;
    Shown();
}

void TGridManaModel::SetColRowNum(const std::string& Tit, int32_t ColNum, int32_t RowNum, TManaMode mm)
{
    Title = Tit;
    // The mode comes first because the matrix mode sets a size of its own, which the requested one
    // then replaces.
    SetManaMode(mm);
    SetColCount(std::max(2, ColNum));
    SetRowCount(std::max(2, RowNum));
    // ClearTable starts at row 1, so the header has to be cleared separately; this also removes
    // the column types.
    ClearRow(0);
    ClearTable();
    LinkCol = 0;
    Shown();
}

void TGridManaModel::SetHeader(const std::vector<TVisuGridCols>& Itms)
{
    // Entry 0 of the list is passed over, since column 0 is always sorted by index. The star marks
    // the columns that FixColClick will sort.
    for (size_t i = 1; i < Itms.size() && static_cast<int32_t>(i) < FColCount; ++i) {
        const int32_t c = static_cast<int32_t>(i);
        SetCells(c, 0, Itms[i].Cap + (Itms[i].ct != ctDum ? "*" : ""));
        SetObject(c, 0, static_cast<uint32_t>(Itms[i].ct));
        ColWid[i] = Itms[i].Wid;
    }
    Shown();
}

// Splits the text at tabs into the columns; surplus fields are dropped. The index goes behind
// column 0, where it travels with the row through any sorting.
void TGridManaModel::RowFromString(int32_t ARow, uint32_t Idx, const std::string& Val)
{
    if (ARow < 0 || ARow >= FRowCount) return;
    std::string s = Val;
    for (int32_t c = 0; c < FColCount; ++c) {
        SetCells(c, ARow, ExtractToChar(s, CTab));
        SetObject(c, ARow, std::nullopt);
    }
    SetObject(0, ARow, Idx);
}

std::string TGridManaModel::RowAsString(int32_t ARow) const
{
    std::string out;
    for (int32_t c = 0; c < FColCount; ++c) out += (c ? "\t" : "") + Cells(c, ARow);
    return out;
}

void TGridManaModel::ClearRow(int32_t ARow)
{
    for (int32_t c = 0; c < FColCount; ++c) {
        SetCells(c, ARow, "-");
        SetObject(c, ARow, std::nullopt);
    }
}

void TGridManaModel::ClearTable()
{
    for (int32_t r = 1; r < FRowCount; ++r) ClearRow(r);
    Shown();
}

void TGridManaModel::DelRow(int32_t ARow)
{
    if (ARow < 1 || ARow >= FRowCount) return;
    ClearRow(ARow);
    // The last data row is only cleared, so a header and one data row remain.
    if (FRowCount > 2) {
        FCells.erase(FCells.begin() + ARow);
        --FRowCount;
    }
    Shown();
}

// Sorts by the clicked header. Integers and floats come largest first, dates and texts smallest
// first, and column 0 orders by index; ties go by index as well. Columns without a type only beep.
void TGridManaModel::FixColClick(int32_t ACol, int32_t ARow)
{
    if (!SortByCol || ARow != 0 || ACol < 0 || ACol >= FColCount) return;
    const TColumnType t = static_cast<TColumnType>(Object(ACol, 0).value_or(0) & 0xFF);
    if (t == ctDum && ACol != 0) {
        if (OnBeep) OnBeep();
        return;
    }
    // The keys are sorted, the rows then moved whole: a row comes out as its text's round trip
    // would give it, objects cleared and column 0 holding the row's index.
    const TFormatSettings& fs = UserFormatSettings();
    const int32_t rows = FRowCount - 1;
    // The row's index, its objects cleared on the way while the row is at hand.
    const auto idx = [this](int32_t j) {
        std::vector<TCell>& row = FCells[static_cast<size_t>(j)];
        // The index is read before the row's numbers are cleared, then put back. A row without one
        // gets 0.
        const uint32_t v = row[0].Obj.value_or(0);
        for (TCell& c : row) c.Obj.reset();
        row[0].Obj = v;
        return v;
    };
    const auto cell = [this, ACol](int32_t j) -> const std::string& {
        return FCells[static_cast<size_t>(j)][static_cast<size_t>(ACol)].Text;
    };
    // A row's index and the key of a number or date column, `pick` taking the one of the type.
    const auto numKey = [&](auto pick) {
        return [&, pick](int32_t j, auto& k) {
            double dt = 0;
            int64_t i = 0;
            float f = 0;
            // The index has to be set before pick is called, because the integer key contains it.
            k.Idx = idx(j);
            GridSortKeysOf(cell(j), t, fs, dt, i, f);
            k.Key = pick(dt, i, f, k.Idx);
        };
    };
    std::vector<TManaSortedRow> order;
    // Column 0 takes the last branch, where the keys are all 0 and the index alone decides.
    const TColumnType by = ACol == 0 ? ctDum : t;
    if (by == ctInt) {
        // Key (falling) and index (rising) in one word: one comparison per step.
        order = ManaSortedRows<uint64_t>(rows, numKey([](double, int64_t i, float, uint32_t ix) {
                                             // Flipping the sign bit makes signed order unsigned
                                             // order: -1 becomes 0x7FFFFFFF, 0 becomes 0x80000000
                                             // and 5 becomes 0x80000005. The complement then
                                             // reverses it, so 5 gets 0x7FFFFFFA and comes before
                                             // 0 with 0x7FFFFFFF.
                                             const uint32_t rising = static_cast<uint32_t>(static_cast<int32_t>(i)) ^ 0x80000000u;
                                             return (static_cast<uint64_t>(~rising) << 32) | ix;
                                         }),
                                         std::less<>());
    } else if (by == ctFlt) {
        order = ManaSortedRows<float>(rows, numKey([](double, int64_t, float f, uint32_t) { return f; }), std::greater<>());
    } else if (by == ctDT) {
        order = ManaSortedRows<double>(rows, numKey([](double dt, int64_t, float, uint32_t) { return dt; }), std::less<>());
    } else if (by == ctTxt) {
        // by character codes
        order = ManaSortedRows<std::string_view>(
            rows,
            [&](int32_t j, auto& k) {
                k.Idx = idx(j);
                // The key only points into the cell's text, so no cell may be moved before the
                // sort is finished. The resulting order holds nothing but numbers.
                k.Key = cell(j);
            },
            std::less<>());
    } else {
        order = ManaSortedRows<uint8_t>(rows, [&](int32_t j, auto& k) { k.Idx = idx(j); }, std::less<>());
    }
    std::vector<std::vector<TCell>> cells;
    cells.reserve(FCells.size());
    // The header stays on top. Each data row occurs once in the order, so moving instead of
    // copying loses nothing.
    cells.push_back(std::move(FCells[0]));
    for (const TManaSortedRow& k : order) cells.push_back(std::move(FCells[k.Row]));
    FCells = std::move(cells);
    const auto hasTab = [](const std::vector<TCell>& row) {
        return std::any_of(row.begin(), row.end(), [](const TCell& c) { return c.Text.find(CTab) != std::string::npos; });
    };
    // A tab inside a cell splits it on the way through the text.
    for (size_t j = 0; FTabInCells && j < order.size(); ++j) {
        const int32_t r = static_cast<int32_t>(j) + 1;
        // In three columns, a first cell holding "a", a tab and "b", followed by "c" and "d",
        // comes back as "a", "b", "c"; "d" falls off the end.
        if (hasTab(FCells[static_cast<size_t>(r)])) RowFromString(r, order[j].Idx, RowAsString(r));
    }
    Shown();
}

std::string TGridManaModel::CopyText(int32_t& lines) const
{
    std::string out = Title + "\r\n";
    for (int32_t r = 0; r < FRowCount; ++r) out += RowAsString(r) + "\r\n";
    // The title counts as a line besides the rows.
    lines = FRowCount + 1;
    return out;
}

// The row is the current one, but the column is the one HighlightRow remembered, so marking a row
// afterwards does not change which column is copied.
std::string TGridManaModel::CopyCellText() const { return Cells(SelCol, FCurrent.Y); }

void TGridManaModel::HighlightRow(int32_t ARow)
{
    if (ARow < 1 || ARow > FRowCount - 1) return;
    SelCol = FCurrent.X;
    if (OnHighlightRow) OnHighlightRow(ARow);
}

std::vector<TImgCap> TGridManaModel::PopupEntries() const
{
    return {{imgCopyTable, "Tabelle kopieren"},
            {imgCopyLine, "Zelle kopieren"},
            {imgResizeTable, "Tabelle ausrichten"},
            {imgMarkRow, "Zeile markieren"}};
}

int32_t TGridManaModel::CheckValue(const std::string& text)
{
    // Unreadable text gives 255, which is neither 0 nor 1, so ReleaseOnCell does not take such a
    // cell for a switch.
    return std::clamp(StrToIntDef(Trim(text), 255), 0, 255);
}

void TGridManaModel::ReleaseOnCell(int32_t ACol, int32_t ARow, bool onButton, bool ctrl)
{
    if (!ValidCell(ACol, ARow)) return;
    auto follow = [&](bool force) {
        // A LinkCol of 0 makes all data columns react; otherwise only the link column does, unless
        // the mode forces the call.
        if (OnGridCallback && (force || ACol == LinkCol || LinkCol == 0))
            OnGridCallback(Sender ? Sender : this, ACol, ARow, Cells(ACol, ARow), ctrl);
    };
    switch (FManaMode) {
    case mmColor: {
        const int32_t v = CheckValue(Cells(ACol, ARow));
        // A 0 or 1 in the link column is a switch: a click on its button flips it, a click beside
        // it does nothing, and the callback is not called in either case.
        if (ACol == LinkCol && (v == 0 || v == 1) && !SameTextAZ(Cells(ACol, ARow), "-")) {
            if (onButton) {
                SetCells(ACol, ARow, v == 0 ? "1" : "0");
                Shown();
            }
            break;
        }
        follow(false);
        break;
    }
    case mmColorBtn: follow(true); break;
    default: break;
    }
}

// --- the dip matrix ---

bool TGridManaModel::LabelOk(int32_t c, int32_t r) const
{
    // A label without a colour counts as valid; only the red set by SelDepthDura marks an error.
    return Object(c, r).value_or(FGlobal.StyleFontCol) != static_cast<uint32_t>(FGlobal.GetColorRed());
}

// Reads the inputs in column 1 and row 1, writes them back corrected and derives the labels from
// them. The result says whether the given cell is an input cell, not whether the limits are valid;
// that is in ITICOk.
bool TGridManaModel::SelDepthDura(int32_t ACol, int32_t ARow)
{
    const bool can = (ACol == 1 && ARow >= 1 && ARow <= FRowCount - 1) || (ARow == 1 && ACol >= 1 && ACol <= FColCount - 1);
    ITICOk = true;
    auto colour = [](bool ok) { return static_cast<uint32_t>(ok ? FGlobal.StyleFontCol : FGlobal.GetColorRed()); };
    int32_t last = 100;
    for (int32_t r = 2; r < FRowCount; ++r) {
        // Depths must fall from row to row. An unreadable entry takes half the one above, within 5
        // to 90. With 90, 70, 80 the 80 is kept but marked red, and the next row is measured
        // against 80.
        const int32_t v = std::clamp(StrToIntDef(Trim(Cells(1, r)), last / 2), 5, 90);
        const bool ok = v < last;
        SetCells(0, r, fmt::format("<={}%", v));
        SetObject(0, r, colour(ok));
        SetCells(1, r, std::to_string(v));
        last = v;
        ITICOk = ITICOk && ok;
    }
    last = 10;
    for (int32_t c = 2; c < FColCount; ++c) {
        const int64_t read = StrToIntDef(Trim(Cells(c, 1)), -1);
        // Durations must rise from left to right. An unreadable or negative entry takes twice its
        // left neighbour, within 10 to 60000. The first one must exceed 10: an entry of 5 is
        // raised to 10 and still marked red.
        const int32_t v = static_cast<int32_t>(std::clamp<int64_t>(read < 0 ? int64_t(last) * 2 : read, 10, 60000));
        const bool ok = v > last;
        SetCells(c, 0, fmt::format("<={}{}", v, "ms"));
        SetObject(c, 0, colour(ok));
        SetCells(c, 1, std::to_string(v));
        last = v;
        ITICOk = ITICOk && ok;
    }
    Shown();
    return can;
}

void TGridManaModel::SetDepthDura(const std::vector<uint32_t>& Depth, const std::vector<uint32_t>& Dura)
{
    SetRowCount(static_cast<int32_t>(Depth.size()) + 2);
    // Depths arrive in rising order but must fall down the rows, so they are filled from the
    // bottom: 5, 40, 70 go to rows 4, 3 and 2. The row count is set first, as SetCells ignores
    // cells outside the table.
    for (size_t i = 0; i < Depth.size(); ++i) SetCells(1, FRowCount - 1 - static_cast<int32_t>(i), std::to_string(Depth[i]));
    SetColCount(static_cast<int32_t>(Dura.size()) + 2);
    for (size_t i = 0; i < Dura.size(); ++i) {
        SetCells(2 + static_cast<int32_t>(i), 1, std::to_string(Dura[i]));
        ColWid[2 + i] = 12;
    }
    SelDepthDura(2, 2);
}

void TGridManaModel::SetDefUniPede()
{
    SetDepthDura(std::vector<uint32_t>(CUniPedeDepth.begin(), CUniPedeDepth.end()),
                 std::vector<uint32_t>(CUniPedeDura.begin(), CUniPedeDura.end()));
}

std::string TGridManaModel::GetDepthStr() const
{
    std::string out;
    // Reads from the bottom up, giving the order that SetDepthDura accepts.
    for (int32_t r = FRowCount - 1; r >= 2; --r)
        out += (r < FRowCount - 1 ? ";" : "") + std::to_string(std::clamp(StrToIntDef(Trim(Cells(1, r)), 5), 5, 90));
    return out;
}

std::string TGridManaModel::GetDuraStr() const
{
    std::string out;
    for (int32_t c = 2; c < FColCount; ++c)
        out += (c > 2 ? ";" : "") + std::to_string(std::clamp(StrToIntDef(Trim(Cells(c, 1)), 200), 10, 60000));
    return out;
}

void TGridManaModel::ExtendClass(TDepthDura dd, bool plus)
{
    if (dd == ddDepth) {
        const int32_t old = FRowCount;
        // The limits include the label row and the input row, so 5 to 10 rows mean 3 to 8 depth
        // classes; the same holds for the columns.
        SetRowCount(std::clamp(old + (plus ? 1 : -1), 5, 10));
        // The new row is still empty, and this call gives it half the depth above it: after 12
        // comes 6.
        if (FRowCount > old) SelDepthDura(old, 1);
    } else {
        const int32_t old = FColCount;
        SetColCount(std::clamp(old + (plus ? 1 : -1), 5, 10));
        if (FColCount > old) {
            ColWid[static_cast<size_t>(old)] = 12;
            SelDepthDura(1, old);
        }
    }
    Shown();
}

} // namespace mv
