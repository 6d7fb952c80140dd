// Two grids with one device setting per row: the row parameter grid (each row typed by its own
// style, its values in columns 1..) and the selection grid (each row a set of named items that
// are switched on or off).
#pragma once

#include "MviGridModel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

struct TMviGridRowStyle {
    TMviGridStyle Basic;
    bool SpcCmd = false;  // written and counted only by the special operations
    TCMDRec CMD;
};

class TMviGridRowsModel : public TMviGridsModel {
public:
    TMviGridRowsModel();

    void SetZeilenFormat(const std::vector<TMviGridRowStyle>& Tab);
    void SetCaption(const std::string& v);
    const std::string& Caption() const { return FCaption; }
    const std::vector<TMviGridRowStyle>& TabZeile() const { return FTabZeile; }

    PMviGridStyle GetGridCellParam(int32_t ACol, int32_t ARow) override;
    std::string GetReadCmd() override;
    std::string GetWriteCmd(bool Force) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetSpcReadCmd();
    std::string GetSpcWriteCmd(bool Force);
    int32_t GetSpcChangedCnt();
    const std::string& SpcRead() const { return FSpcRead; }
    int32_t GetIntValue(int32_t Idx);
    std::string GetRowValues(int32_t Num);
    void WriteToIni(TMvIniFile& MI) override;
    void ReadFromIni(const TMvIniFile& MI) override;
    void SetDefaultTbl() override;
    std::string GetValueByID(int32_t I) override { return I == 99999 ? FCaption : std::string(); }
    std::string GeneHint(int32_t ACol, int32_t ARow) override;
    std::vector<TImgCap> PopupEntries() override;
    void PopupClick(int32_t tag) override;

    // Fired for each written value of a row whose style has SysReset.
    std::function<void()> OnSysReset;

    // The shown text of a device value and the device value of a cell (grid row and column).
    std::string ToCell(int32_t row, const std::string& device) const;
    std::string FromCell(int32_t row, int32_t col) const;

private:
    std::vector<TMviGridRowStyle> FTabZeile;
    TMviGridColStyle FDefault = CMviGridColStyle();
    std::string FCaption;
    std::string FSpcRead;
    bool HasRow(int32_t gridRow) const { return gridRow >= 1 && gridRow <= static_cast<int32_t>(FTabZeile.size()) && gridRow < RowCount(); }
    std::string ReadLine(int32_t j) const;
    std::string DeviceText(const TMviGridRowStyle& st, const std::string& v) const;
    bool SpcChanged(int32_t j) const;
};

struct TMviGridSelStyle {
    int32_t ColCount = 2;
    std::string Ident = "Default";
    std::string Itm = "I";
    std::string Val = "0";
    std::string RC = "R";
    std::string WC = "W";
    TImgCapHint CapHin{-1, "C", "H"};
};

class TMviGridSeleModel : public TMviGridOtherModel {
public:
    TMviGridSeleModel();

    void SetZeilenFormat(const std::vector<TMviGridSelStyle>& Tab);
    void SetTabZeile(int32_t Nr, const TMviGridSelStyle& Tab);
    void SetCaption(const std::string& v);
    std::string Caption() const;
    const std::vector<TMviGridSelStyle>& TabZeile() const { return FTabZeile; }
    int32_t FixedColWidth = 50;

    std::string GetReadCmd() override;
    std::string GetWriteCmd(bool Force) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetRowValues(int32_t Nr, int32_t Max) const;
    void SetRowWithValue(int32_t R, const std::string& S);
    void WriteToIni(TMvIniFile& MI) override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string GetValueByID(int32_t I) override { return I == 99999 ? Caption() : std::string(); }
    std::string PrintTable() override;
    std::string GeneHint(int32_t ACol, int32_t ARow) override;
    void KeyPress(char Key) override;
    bool CellEditable(int32_t, int32_t) override { return false; }
    bool TakesKeys(int32_t c, int32_t r) override { return ValidCell(c, r); }
    // Whether an item cell is used by its row's style (else it shows "---").
    bool ItemUsed(int32_t c, int32_t r) const;
    std::string ItemName(int32_t c, int32_t r) const;

private:
    std::vector<TMviGridSelStyle> FTabZeile;
    // The row's used cells as the device value, ";"-separated.
    std::string RowValue(int32_t j) const;
};

} // namespace mv
