// The string-item table apart from its widget: each data column is one configured item, each
// data row one record read and written as one ";"-separated row value; a unit column's choice
// scales chosen columns, and a colour column keeps a colour of its own per row.
#pragma once

#include "MviGridModel.h"

#include <map>
#include <vector>

namespace mv {

struct TStrItmStyle {
    TMviGridStyle Basic;
    std::string ResID;  // caption
};
TStrItmStyle CStrItmStyle();

using TGetColorDialog = std::function<TColor(TSender sender, TColor colour)>;

class TMviGridStrColsModel : public TMviGridsModel {
public:
    TMviGridStrColsModel() : TMviGridsModel("TMviGridStrCols") { SetTabItmCnt(1); }

    int32_t TabItmCnt() const { return static_cast<int32_t>(FTblItems.size()); }
    virtual void SetTabItmCnt(int32_t Val);
    virtual void SetTabItem(int32_t Idx, const TStrItmStyle& Tab);
    const TStrItmStyle& TabItem(int32_t Idx) const { return FTblItems.at(static_cast<size_t>(Idx)); }
    virtual void SetFixColCap(const std::string& Val);

    bool LstNumMode = false;
    bool PwrPredict = false;
    uint8_t BaseIdx = 0;
    TByteSet BaseFact;
    TGetColorDialog OnGetColorDialog;
    int32_t ColorCol() const { return FColorCol; }

    virtual std::string GetRowValue(int32_t ARow);
    virtual void SetRowValue(int32_t ARow, const std::string& Val);
    std::string GetColValue(int32_t ACol);
    void SetColValue(int32_t ACol, const std::string& Val);
    std::string GetTabItmLst(int32_t Idx) const;
    void SetTabItmLst(int32_t Idx, const std::string& Itms);
    void ChangeLnCount(int32_t Cnt);
    std::string CopyDataAsText();
    void PasteDataFromText(const std::string& text);
    // The colour a cell of the colour column keeps for the number 20.
    TColor OwnColour(int32_t c, int32_t r) const override;
    void SetOwnColour(int32_t c, int32_t r, TColor col) { FOwnCol[{c, r}] = col; }
    // A choice from the colour or scheme menu for the menu cell's row.
    void ColourChosen(int32_t tag) override;
    void ChangeColor(int32_t ACol, int32_t ARow);

    PMviGridStyle GetGridCellParam(int32_t ACol, int32_t ARow) override;
    std::string GetCompareVal(int32_t ACol, int32_t ARow, const std::string& Txt) override;
    void LineToLocalClip() override;
    void LocalClipToLine() override;
    void FillColumn() override;
    std::vector<TImgCap> PopupEntries() override;
    void PopupClick(int32_t tag) override;

protected:
    TMviGridStrColsModel(std::string className) : TMviGridsModel(std::move(className)) {}
    std::vector<TStrItmStyle> FTblItems;
    TMviGridColStyle FDefault = CMviGridColStyle();
    int32_t FColorCol = -1;
    std::map<std::pair<int32_t, int32_t>, TColor> FOwnCol;
    bool Scaled(size_t k) const { return k < 256 && BaseFact.Test(k); }
    int32_t ChoiceOf(const TMviGridStyle& st, const std::string& text) const;
};

// The string-item table turned by 90 degrees: one item per data row, one value column.
class TMviGridStrRowsModel : public TMviGridStrColsModel {
public:
    TMviGridStrRowsModel();

    void SetTabItmCnt(int32_t Val) override;
    void SetTabItem(int32_t Idx, const TStrItmStyle& Tab) override;
    void SetFixColCap(const std::string& Val) override;
    void SetCaption(const std::string& Val);
    std::string GetRowValue(int32_t ARow) override;
    void SetRowValue(int32_t ARow, const std::string& Val) override;
    PMviGridStyle GetGridCellParam(int32_t ACol, int32_t ARow) override;
    std::string GetCompareVal(int32_t ACol, int32_t ARow, const std::string& Txt) override { return Txt; }
    void SetDefaultTbl() override;
};

} // namespace mv
