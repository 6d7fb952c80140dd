// The table of the offline visualisation grid (cells by column and row, row 0 the quantity
// symbols) and what its export makes of it: the clipboard text, the text file with its short
// header and ";"-separated lines, and the SQL load file (tab-separated, LF) with its ".CFG"
// companion. Files are Windows-1252 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TVisuOffTable {
public:
    int32_t ColCount() const { return FCols; }
    int32_t RowCount() const { return FRows; }
    // Cells inside both the old and the new shape keep their texts.
    void SetSize(int32_t cols, int32_t rows);
    void SetColCount(int32_t cols) { SetSize(cols, FRows); }
    void SetRowCount(int32_t rows) { SetSize(FCols, rows); }
    // Empty outside the table.
    const std::string& Cell(int32_t c, int32_t r) const;
    // Ignored outside the table.
    void SetCell(int32_t c, int32_t r, std::string v);
    // Empties every cell of the rows from `first` on.
    void ClearRows(int32_t first);

private:
    int32_t FCols = 5, FRows = 5;
    std::vector<std::string> FCells = std::vector<std::string>(25);
};

// One line per row, every cell preceded by a tab; each line ended by CR LF.
std::string VisuOffClipText(const TVisuOffTable& T);
// The lines of the text export: "DATE=", "HANDLE=", "ID=", then every row: the first cell from
// behind its first blank (empty without a blank) and ";" before each further cell.
std::vector<std::string> VisuOffTextLines(const TVisuOffTable& T, const std::string& Date, uint32_t Handle,
                                          const std::string& Id);
// The text file's bytes: each line ended by CR LF, Windows-1252.
std::string VisuOffTextBytes(const std::vector<std::string>& Lines);
// The SQL load file's bytes (rows from 1): time part A, tab, part B, tab, "0", tab, "0", then a tab
// and each further cell ("," -> ".", ";" -> tab), LF; Windows-1252.
std::string VisuOffSqlBytes(const TVisuOffTable& T);
// "name.ext" -> "name.CFG" (a name without extension gets one).
std::string VisuOffCfgName(const std::string& FileName);
// Writes the keys DATE, ID, INSERT and Create of section MAIN into the INI file `CfgName`; the
// file's other sections and keys stay. False with the reason in Err.
bool VisuOffWriteCfg(const std::string& CfgName, const std::string& Date, const std::string& Id,
                     const std::string& Insert, const std::string& Create, std::string& Err);

} // namespace mv
