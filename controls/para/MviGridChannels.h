// The grids that choose measured quantities: one check-button cell per quantity (the measurand
// grid) or per order of a spectral quantity (the spectrum grid). Every toggle is mirrored into the
// host's channel list; the rows come from the keys of one INI section and the dictionary.
#pragma once

#include "MviGridModel.h"
#include "MvTblName.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mv {

struct TGridAdd {
    int32_t Multi = 0;
    float Start = 0;
    float Delta = 0;
};

// The common part of both grids: a channel per selected cell, kept in step with the cells.
class TMviGridChnModel : public TMviGridOtherModel {
public:
    using TMviGridOtherModel::TMviGridOtherModel;

    std::string IniNam;
    TChnList* ChnList = nullptr;  // the host's
    TDataClass MvClass = mv_Dum;
    TMvHardware MvHardware = hwDum;

    // Loads the rows from the keys of the section (an empty name keeps the stored one).
    virtual void SetSection(const std::string& Val) = 0;
    // The channel of a data cell: false for cells without one (filtered rows, outside).
    virtual bool CellChannel(int32_t c, int32_t r, int32_t& ID, std::string& text) const = 0;
    virtual int32_t ReferenceState(int32_t c, int32_t r) const = 0;
    // Header of the corner cell: "[section] rows".
    std::string Header() const;
    // Whether a data cell shows a check button.
    virtual bool HasButton(int32_t c, int32_t r) const = 0;

    // Toggles a cell (space, any key but tab, a click on its button) with notification.
    void KeyPress(char Key) override;
    bool CellEditable(int32_t, int32_t) override { return false; }
    bool TakesKeys(int32_t c, int32_t r) override { return ValidCell(c, r); }
    void ClickButton(int32_t c, int32_t r);
    // Pastes the row clipboard; the channels follow the cells, one event at the end.
    void LocalClipToLine() override;
    void FillColumn() override;
    void ClearTable(bool Force) override;
    // Every cell back to its reference state; the channel list follows the cells.
    void ReSetDefault();
    // Adds the channel of every selected cell (no notification, nothing removed).
    void SetBasicVals();
    void FillTblFromLst();
    int32_t GetSelCount() const;
    int32_t ChangedCount() const;
    std::string GeneHint(int32_t ACol, int32_t ARow) override;

protected:
    // Sets a cell and its channel; a full channel list leaves the cell unselected and says so.
    void SetCellState(int32_t c, int32_t r, int32_t v, bool noty);
    void ListChanged();
    // The key names of the section, in file order; empty when there are none.
    std::vector<std::string> SectionKeys(const std::string& sec) const;
    bool StoreSection(const std::string& Val);
    static int32_t CellInt(const std::string& s);
};

struct TMviGridMGIDStyle {
    int32_t ID = 0;
    std::string Syno;
    std::string Unt;
    std::string Term;
    uint8_t HrmNum = 0;
    TMvValTyp Typ = vtUnknown;
    int32_t Val = 0;  // reference state: 0 or 1
};

class TMviGridMGIDModel : public TMviGridChnModel {
public:
    TMviGridMGIDModel();

    void SetSection(const std::string& Val) override;
    bool CellChannel(int32_t c, int32_t r, int32_t& ID, std::string& text) const override;
    int32_t ReferenceState(int32_t c, int32_t r) const override;
    bool HasButton(int32_t c, int32_t r) const override;

    std::string GetIDIdent(int32_t ARow) const;
    std::string GetIDText(int32_t ID);
    void SetDefaultTbl() override;
    void SetCaption(const std::string& v);
    const std::string& Caption() const { return FCaption; }
    // Symbols with the ID of their first row; the result lists each duplicate behind a ";".
    using TSymbolList = std::vector<std::pair<std::string, int32_t>>;
    std::string SymbolsToLst(TSymbolList& SL) const;
    std::string DataAsText() override;
    void ClearTable(bool Force) override;
    std::vector<TImgCap> PopupEntries() override;
    void PopupClick(int32_t tag) override;
    // The column-1 cells of all data rows joined by ";" (the menu's column copy).
    std::string ColumnValues() const;

    void SetMinChn(int32_t v);
    void SetMaxChn(int32_t v);
    int32_t MinChn() const { return FMinChn; }
    int32_t MaxChn() const { return FMaxChn; }
    TGridAdd GridAdd;
    TByteSet FFilter;  // rows with a check button; empty: all
    const std::vector<TMviGridMGIDStyle>& TabRow() const { return FTabRow; }

private:
    std::string FCaption;
    int32_t FMinChn = 0, FMaxChn = 256;
    std::vector<TMviGridMGIDStyle> FTabRow;
    std::string RowCaption(const TMviGridMGIDStyle& s) const;
};

MV_ENUM(TSpecType, uint8_t, spHarm, spIHarm);

struct TMviGridSpecStyle {
    int32_t ID = 0;
    int32_t Anz = 50;
    std::string Unt = "%";
    std::string Term;
    std::string Ident;
    std::string Cap;
    uint8_t HrmNum = 0;
    std::array<uint8_t, 51> VV{};  // reference state per order column
};

class TMviGridSpecModel : public TMviGridChnModel {
public:
    TMviGridSpecModel();

    void SetSection(const std::string& Val) override;
    bool CellChannel(int32_t c, int32_t r, int32_t& ID, std::string& text) const override;
    int32_t ReferenceState(int32_t c, int32_t r) const override;
    bool HasButton(int32_t c, int32_t r) const override;

    void SetSpMin(uint16_t V);
    void SetSpMax(uint16_t V);
    uint16_t SpeMin() const { return FSpMin; }
    uint16_t SpeMax() const { return FSpMax; }
    int32_t SpCount() const { return FSpCount; }
    TSpecType SpecType() const { return FSpecType; }

    std::string GetIDIdent(int32_t ID, int32_t Off, const std::string& Ident, const std::string& Design, bool Num) const;
    std::string GetIDText(int32_t ID);
    void SetDefaultTbl() override;
    void ClearTable(bool Force) override;
    std::vector<TImgCap> PopupEntries() override;
    void PopupClick(int32_t tag) override;
    const std::vector<TMviGridSpecStyle>& TabRow() const { return FTabRow; }

private:
    uint16_t FSpMin = 0, FSpMax = 0;
    int32_t FSpCount = 0;
    TSpecType FSpecType = spIHarm;
    std::vector<TMviGridSpecStyle> FTabRow;
    std::string OrderCaption(int32_t order) const;
};

} // namespace mv
