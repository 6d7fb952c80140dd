// The management grid apart from its widget: rows filled from tab-separated texts, sorted by a
// header click, copied as text, cells acting as links, check buttons or trend buttons; and its
// fourth mode, the editor of the depth and duration limits of a voltage-dip table.
#pragma once

#include "MviGridModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TManaMode, uint8_t, mmDefault, mmColor, mmColorBtn, dmDepthDura);
MV_ENUM(TColumnType, uint8_t, ctDum, ctTxt, ctDT, ctInt, ctFlt);
MV_ENUM(TDepthDura, uint8_t, ddDepth, ddDura);

struct TVisuGridCols {
    std::string Cap;
    int32_t Wid = 10;  // in widths of "#"
    TColumnType ct = ctDum;
};

// The UNIPEDE classes of voltage dips: depths in percent, durations in milliseconds.
inline constexpr std::array<uint32_t, 5> CUniPedeDepth = {5, 40, 70, 80, 90};
inline constexpr std::array<uint32_t, 5> CUniPedeDura = {200, 500, 1000, 5000, 60000};

// One row while sorting.
struct TGridSort {
    std::string RowStr;
    uint32_t Idx = 0;
    std::string ctTxt;
    double ctDT = 0;
    int64_t ctInt = 0;
    float ctFlt = 0;
};

// The order of a sort by a column of type `t` (column 0: by Idx); ties by Idx.
bool GridSortLess(const TGridSort& a, const TGridSort& b, TColumnType t, bool byIdx);
// The same order of any record with TGridSort's key fields.
template <class TRec>
bool GridSortLessOf(const TRec& a, const TRec& b, TColumnType t, bool byIdx)
{
    if (!byIdx) {
        switch (t) {
        case ctDT:
            if (a.ctDT != b.ctDT) return a.ctDT < b.ctDT;
            break;
        case ctInt:
            if (a.ctInt != b.ctInt) return a.ctInt > b.ctInt;
            break;
        case ctFlt:
            if (a.ctFlt != b.ctFlt) return a.ctFlt > b.ctFlt;
            break;
        case ctTxt:
            if (a.ctTxt != b.ctTxt) return a.ctTxt < b.ctTxt;  // by character codes
            break;
        default: break;
        }
    }
    return a.Idx < b.Idx;
}
// The keys of a cell text for a column type (unreadable: 0).
void GridSortKeys(TGridSort& s, TColumnType t);

class TGridManaModel {
public:
    TGridManaModel();

    int32_t ColCount() const { return FColCount; }
    int32_t RowCount() const { return FRowCount; }
    void SetColCount(int32_t n);
    void SetRowCount(int32_t n);
    const std::string& Cells(int32_t c, int32_t r) const;
    void SetCells(int32_t c, int32_t r, std::string text);
    // The value stored with a cell (column type, row index, colour or button descriptor).
    std::optional<uint32_t> Object(int32_t c, int32_t r) const;
    void SetObject(int32_t c, int32_t r, std::optional<uint32_t> v);
    bool ValidCell(int32_t ACol, int32_t ARow) const;
    TGridCell Current() const { return FCurrent; }
    // Moves the current cell; in the matrix mode only where the check allows it.
    bool SelectCell(int32_t ACol, int32_t ARow);

    std::string Title;
    int32_t LinkCol = 0;
    int32_t SelCol = 0;
    bool SortByCol = false;
    std::vector<int32_t> EdgeLst;
    bool ITICOk = false;
    std::vector<int32_t> ColWid;  // in widths of "#"; 0: not set
    // The user may widen a column by dragging its border in the header row.
    bool ColSizing = true;
    TManaMode ManaMode() const { return FManaMode; }
    void SetManaMode(TManaMode mm);
    int32_t CompareCol() const { return FCompareCol; }
    void SetCompareCol(int32_t Idx);

    TGridCallback OnGridCallback;
    TSender Sender = nullptr;
    std::function<void()> OnBeep;
    std::function<void()> OnShow;
    std::function<void(int32_t ARow)> OnHighlightRow;

    void SetColRowNum(const std::string& Tit, int32_t ColNum, int32_t RowNum, TManaMode mm);
    void SetHeader(const std::vector<TVisuGridCols>& Itms);
    void RowFromString(int32_t ARow, uint32_t Idx, const std::string& Val);
    std::string RowAsString(int32_t ARow) const;
    void ClearRow(int32_t ARow);
    void ClearTable();
    void DelRow(int32_t ARow);
    // A click on a fixed cell: a header click sorts by that column while SortByCol is on.
    void FixColClick(int32_t ACol, int32_t ARow);
    // The clipboard text (title, then every row); its line count.
    std::string CopyText(int32_t& lines) const;
    std::string CopyCellText() const;
    void HighlightRow(int32_t ARow);
    // The popup: "Tabelle kopieren", "Zelle kopieren", "Tabelle ausrichten", "Zeile markieren".
    std::vector<TImgCap> PopupEntries() const;

    // A left release on a data cell; `onButton`: inside a check button's span.
    void ReleaseOnCell(int32_t ACol, int32_t ARow, bool onButton, bool ctrl);
    // The value a check-button cell shows (0..255; 255 for what does not read).
    static int32_t CheckValue(const std::string& text);

    // --- the dip matrix ---
    bool SelDepthDura(int32_t ACol, int32_t ARow);
    void SetDepthDura(const std::vector<uint32_t>& Depth, const std::vector<uint32_t>& Dura);
    void SetDefUniPede();
    std::string GetDepthStr() const;
    std::string GetDuraStr() const;
    // The minus (plus false) or plus button of the depth or duration classes.
    void ExtendClass(TDepthDura dd, bool plus);
    // Whether a label cell shows its value in order (false: in the change colour).
    bool LabelOk(int32_t c, int32_t r) const;

private:
    int32_t FColCount = 2, FRowCount = 2;
    struct TCell {
        std::string Text;
        std::optional<uint32_t> Obj;
    };
    std::vector<std::vector<TCell>> FCells;  // [row][col]
    // Whether a cell was ever given a tab: only then does a sort look for one.
    bool FTabInCells = false;
    TGridCell FCurrent{1, 1};
    TManaMode FManaMode = mmDefault;
    int32_t FCompareCol = -1;
    void Resize();
    void Shown() const
    {
        if (OnShow) OnShow();
    }
};

} // namespace mv
