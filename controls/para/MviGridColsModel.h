// The column parameter grid apart from its widget: each data column is one device parameter,
// each data row one instance of it. It reads every column with one line, writes the changed rows
// grouped by equal values, scales columns by a reference column and keeps its columns in an INI
// section.
#pragma once

#include "MviGridModel.h"

#include <string>
#include <vector>

namespace mv {

class TMviGridColsModel : public TMviGridsModel {
public:
    TMviGridColsModel() : TMviGridsModel("TMviGridCols") { SetSpaltenFormat({CMviGridColStyle()}, -1); }

    void SetSpaltenFormat(const std::vector<TMviGridColStyle>& Tab, int32_t SecPar);
    void SetCaption(const std::string& Cap);
    const std::string& Caption() const { return FCaption; }
    const std::vector<TMviGridColStyle>& TabSpalte() const { return FTabSpalte; }

    int32_t Rest = 0;
    int32_t OffSet = 0;
    std::string ReadRows;
    std::string Labels;

    PMviGridStyle GetGridCellParam(int32_t ACol, int32_t ARow) override;
    std::string GetCompareVal(int32_t ACol, int32_t ARow, const std::string& Txt) override;
    std::string GeneHint(int32_t ACol, int32_t ARow) override;
    // The factor of a reference column (grid coordinates); 0 for none.
    float GetConvertFac(int32_t ARow, int32_t RefCol) override;
    std::string GetColItems(int32_t c);
    std::string GetReadCmd() override;
    std::string GetWriteCmd(bool Force) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t I) override { return I == 99999 ? FCaption : std::string(); }
    void WriteToIni(TMvIniFile& MI) override;
    void ReadFromIni(const TMvIniFile& MI) override;
    std::string PrintTable() override;
    std::string DataAsText() override;
    void LineToLocalClip() override;
    void LocalClipToLine() override;
    bool TestValues() const { return true; }
    std::vector<TImgCap> PopupEntries() override;
    void PopupClick(int32_t tag) override;

    // The text a cell sends (scaled back, typed); false when it cannot be sent.
    bool SendText(int32_t c, int32_t r, std::string& out);

private:
    std::vector<TMviGridColStyle> FTabSpalte;
    TMviGridColStyle FDefault = CMviGridColStyle();
    std::string FCaption;
    bool HasRefCol(const TMviGridStyle& st) const { return st.RefCol >= 1 && st.RefCol < ColCount(); }
};

} // namespace mv
