// The parameter grid base apart from its widget: a string grid (cells by column and row, one
// fixed row and column) whose cells are typed by styles; entries, keys, toggles, lists, rows,
// change tracking, print and clipboard texts. Descendants give the style of a cell and build the
// device commands.
#pragma once

#include "MviGridStyle.h"
#include "MvMessClass.h"
#include "SysFktsTypes.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TMvIniFile;

// The kinds of popup entries; the host's image list gives each kind its picture.
MV_ENUM(TTblImgIndex, uint8_t, imgEmpty, imgColor, imgFillCol, imgMarkRow, imgInsLine, imgDelLine, imgCopyLine,
        imgPasteLine, imgCopyCol, imgPasteCol, imgCopyTable, imgPasteTable, imgPrintTable, imgResetTable,
        imgResizeTable, imgChangeColor);
using TTblImgArray = std::array<int32_t, 16>;

// One popup entry; the caption "-" makes a separator.
struct TImgCap {
    TTblImgIndex Img = imgEmpty;
    std::string Cap;
};

struct TGridCell {
    int32_t X = -1;  // column
    int32_t Y = -1;  // row
    friend bool operator==(const TGridCell&, const TGridCell&) = default;
};

// StrFromPos over texts read field by field again and again (the reference values, one field
// per row, read at each paint of each cell): each text's field starts are found once and kept
// while the text stays the same.
class TGridFieldCache {
public:
    // Valid until the next call.
    std::string_view Field(const std::string& text, int32_t pos);

private:
    struct TEntry {
        const std::string* Where = nullptr;
        std::string Text;
        std::vector<uint32_t> Starts;  // of every field, and one past the end
    };
    std::vector<TEntry> FEntries;
    size_t FNext = 0;
};

class TMviGridsModel {
public:
    explicit TMviGridsModel(std::string className);
    virtual ~TMviGridsModel();
    TMviGridsModel(const TMviGridsModel&) = delete;
    TMviGridsModel& operator=(const TMviGridsModel&) = delete;

    // --- the string grid ---
    int32_t ColCount() const { return FColCount; }
    int32_t RowCount() const { return FRowCount; }
    void SetColCount(int32_t n);
    void SetRowCount(int32_t n);
    static constexpr int32_t FixedCols = 1;
    static constexpr int32_t FixedRows = 1;
    const std::string& Cells(int32_t c, int32_t r) const;
    void SetCells(int32_t c, int32_t r, std::string text);
    TGridCell Current() const { return FCurrent; }
    bool ValidCell(int32_t ACol, int32_t ARow) const;
    bool Enabled = true;
    std::string Hint;
    const std::string& ClassName() const { return FClassName; }

    // --- what the descendants give ---
    virtual PMviGridStyle GetGridCellParam(int32_t ACol, int32_t ARow) = 0;  // data coordinates
    virtual std::string GetCompareVal(int32_t ACol, int32_t ARow, const std::string& Txt);
    virtual std::string GeneHint(int32_t ACol, int32_t ARow) { return "HINT"; }
    virtual float GetConvertFac(int32_t ARow, int32_t RefCol) { return 1; }
    virtual void SetDefaultTbl();
    virtual std::string GetWriteCmd(bool Force) { return {}; }
    virtual std::string GetReadCmd() { return {}; }
    virtual void WriteToIni(TMvIniFile& MI) {}
    virtual void ReadFromIni(const TMvIniFile& MI) {}
    virtual std::string GetValueByID(int32_t ID) { return {}; }
    virtual bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) { return false; }
    // The data cells of the current row into the row clipboard, each followed by ";"; and back,
    // field by field (trimmed) until the clipboard is used up.
    virtual void LineToLocalClip();
    virtual void LocalClipToLine();
    virtual void ClearTable(bool Force);
    virtual std::string DataAsText();
    virtual std::string PrintTable();
    virtual void FillColumn();
    virtual bool SelectCell(int32_t ACol, int32_t ARow);
    // The colour a colour cell shows for the number 20 (the row's own colour).
    virtual TColor OwnColour(int32_t c, int32_t r) const { return COwnColourDefault; }
    static constexpr TColor COwnColourDefault = 0xFF0000;

    // The style of a grid cell (grid coordinates).
    PMviGridStyle CellStyle(int32_t c, int32_t r) { return GetGridCellParam(c - 1, r - 1); }
    std::string ReferenceValue(int32_t c, int32_t r);

    // --- user actions (the widget maps mouse and keys onto them) ---
    // A left click on a data cell: selects it and writes "col;row" into the corner cell.
    void ClickCell(int32_t ACol, int32_t ARow);
    // A click on a header or outside: the cell being left is checked first.
    void ClickOutside();
    // A click in the active area at a cell's left (rocker, toggle, button, lamp, link).
    void ClickActive(int32_t ACol, int32_t ARow, bool upperHalf, bool ctrl);
    // The "..." button of ceSelBtn and ceLstBtn cells.
    void ClickEllipsis(int32_t ACol, int32_t ARow);
    void ClickEditBtn(int32_t ARow, TEditBtn btn);
    virtual void KeyPress(char Key);
    // Whether the inline editor may open on a cell, and whether the widget hands its keys here.
    virtual bool CellEditable(int32_t c, int32_t r);
    virtual bool TakesKeys(int32_t c, int32_t r);
    // A list item was chosen from the list menu opened for the current cell.
    void PopItemChosen(int32_t index, const std::vector<bool>& checked = {});
    // A choice from the colour or scheme menu for the menu cell.
    virtual void ColourChosen(int32_t tag);
    void CellChanged(int32_t ACol, int32_t ARow);

    // --- the grid popup (entry tag = position) ---
    virtual std::vector<TImgCap> PopupEntries() { return {}; }
    virtual void PopupClick(int32_t tag) {}
    // Entries shown (SetPopUpItems); empty: all. The image of each entry kind (SetTblImgIndex).
    TByteSet PopUpItems;
    TTblImgArray TblImgIndex{};
    bool PopupVisible(int32_t tag) const { return PopUpItems.Empty() || (tag >= 0 && tag < 256 && PopUpItems.Test(static_cast<size_t>(tag))); }
    // The clipboard and the column sizing belong to the widget.
    std::function<void(const std::string&)> OnCopyText;
    std::function<std::string()> OnPasteText;
    std::function<void()> OnResizeTable;
    std::function<void()> OnReduceColWid;
    // "Tabelle drucken": the print text goes to the host, when it takes it.
    std::function<void(const std::string&)> OnPrintText;
    void PrintToHost()
    {
        const std::string t = PrintTable();
        if (OnPrintText) OnPrintText(t);
    }
    void CopyToClipBoard()
    {
        if (OnCopyText) OnCopyText(DataAsText());
    }
    void ColumnToClip()
    {
        if (OnCopyText) OnCopyText(ColumnText());
    }
    void ColumnFromClip()
    {
        if (OnPasteText) ColumnFromText(OnPasteText());
    }
    void ResizeTable()
    {
        if (OnResizeTable) OnResizeTable();
    }

    // --- rows and columns ---
    void InitRow(int32_t Num, const std::string& Val);
    void CopyRow(int32_t ADest, int32_t ASource);
    void SetRowNum(int32_t Val);
    void AddRow(int32_t ARow);
    void DelRow(int32_t ARow);
    void MoveRow(int32_t ARow, bool up);
    std::string GetColValues(int32_t ACol) const;
    void SetColWithValue(int32_t ACol, const std::string& Val);
    std::string GetMultiStr(int32_t AIdx, const std::string& Itms) const;
    void SetMultiStr(int32_t AIdx, const std::string& Itms, const std::string& Val);
    std::string GetMGDesign(int32_t ID) const;
    bool ExtentList(PMviGridStyle pp, int32_t ACol, int32_t ARow);

    // --- change tracking ---
    bool IsCellChanged(int32_t ACol, int32_t ARow);
    bool IsColChanged(int32_t ACol);
    bool IsRowChanged(int32_t ARow);
    bool IsTblChanged();

    // --- texts ---
    std::string GetPrintStr(const std::string& Val, int32_t Len, bool Algn) const;
    // The widget gives the pixel width of column 0 for the print text.
    int32_t FixColPrintLen = 12;
    void PasteText(const std::string& text);
    std::string ColumnText() const;
    void ColumnFromText(const std::string& text);

    // --- state ---
    std::string Section;
    bool Numbered = false;
    bool ExcelSepa = false;
    int32_t MaxRowCnt = 1000;
    TEditBtnSet EditBtnSet = {edAdd, edDel, edUp, edDown};
    int32_t InvalRow = 0;
    std::string FixColCap;
    std::string RowClip;
    bool Develop = false;
    bool FromStat = false;
    int32_t MultiColIdx = -1;
    std::vector<TByteSet> MultiColLst;
    int32_t LockedRows = 0;
    TGridCell VglCell{1, 1};
    std::string VglStr;
    TGridCell PopCell;
    TVirtuVer MvVirtuVer{};
    uint64_t Handle = 0;
    TSender Sender = nullptr;

    TCellChangeEvent OnChange;
    TDataErrEvt OnError;
    std::function<void(int32_t ACol, int32_t ARow)> OnSelectCell;
    TGridCallback OnCallback;
    TGridActBtn OnActBtn;
    TGetMvMessPtr OnGetMessPtr;
    // Asked before a row is deleted (the widget shows the question); none: yes.
    std::function<bool(const std::string& question)> OnConfirm;
    std::function<void()> OnBeep;
    // The shown texts changed (the widget repaints).
    std::function<void()> OnShow;
    // A row was selected as a whole (HighlightRow).
    std::function<void(int32_t ARow)> OnHighlightRow;

    void Error(std::string_view AErr, const std::vector<std::string>& Args) const;
    void HighlightRow(int32_t ARow);
    void SetCurrent(int32_t ACol, int32_t ARow) { FCurrent = {ACol, ARow}; }

protected:
    int32_t FDefRowCnt = 0, FDefColCnt = 0;
    TGridFieldCache FRefFields;
    void Beep() const
    {
        if (OnBeep) OnBeep();
    }
    void Shown() const
    {
        if (OnShow) OnShow();
    }
    // Normalises the cell being left; false (and the old text restored, reported) for a bad entry.
    bool CheckLeftCell();

private:
    std::string FClassName;
    int32_t FColCount = 2, FRowCount = 2;
    std::vector<std::vector<std::string>> FCells;  // [row][col]
    TGridCell FCurrent{1, 1};
    void Resize();
};

} // namespace mv

namespace mv {

// The base of the grids that do not describe their cells by styles: every cell has the same
// default style (a copy per grid, so reference texts of one grid never reach another), the hint is
// a technical line, and leaving a cell reports "old/new" without normalising.
class TMviGridOtherModel : public TMviGridsModel {
public:
    explicit TMviGridOtherModel(std::string className) : TMviGridsModel(std::move(className)) {}

    PMviGridStyle GetGridCellParam(int32_t ACol, int32_t ARow) override { return &FDefStyle.Basic; }
    std::string GeneHint(int32_t ACol, int32_t ARow) override;
    bool SelectCell(int32_t ACol, int32_t ARow) override;
    void SetDefVal(std::string v) { FDefVal = std::move(v); }

protected:
    std::string FDefVal;
    int32_t FBtnWidth = 0;

private:
    TMviGridColStyle FDefStyle = CMviGridColStyle();
};

} // namespace mv
