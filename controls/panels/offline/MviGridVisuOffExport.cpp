/*
 * Stores the grid's texts in one vector, row after row, and builds from them the clipboard text,
 * the text export and the SQL load file. The builders read the table through const references and
 * return strings, so they write no file; only VisuOffWriteCfg updates a file, the INI companion
 * named by VisuOffCfgName. The text export goes in two steps, lines first and then their bytes.
 * Both file formats are assembled completely before one call converts them to 8-bit text.
 */
#include "MviGridVisuOffExport.h"

#include "MvCodec.h"
#include "MvFileNames.h"
#include "MvIniFile.h"
#include "MvNewFile.h"
#include "MyItemList.h"

#include <sys/stat.h>

#include <algorithm>

namespace mv {

void TVisuOffTable::SetSize(int32_t cols, int32_t rows)
{
    cols = std::max(0, cols);
    rows = std::max(0, rows);
    if (cols == FCols && rows == FRows) return;
    // The cell at column 2, row 3 of 5 columns lies at 3 * 5 + 2 = 17; with 4 columns it belongs
    // at 14. So the texts move into a new vector, and FCols changes only afterwards, because the
    // old positions need the old count.
    std::vector<std::string> cells(size_t(cols) * size_t(rows));
    for (int32_t r = 0; r < std::min(rows, FRows); ++r)
        for (int32_t c = 0; c < std::min(cols, FCols); ++c)
            cells[size_t(r) * size_t(cols) + size_t(c)] = std::move(FCells[size_t(r) * size_t(FCols) + size_t(c)]);
    FCells = std::move(cells);
    FCols = cols;
    FRows = rows;
}

const std::string& TVisuOffTable::Cell(int32_t c, int32_t r) const
{
    // Static, because the caller gets a reference that must outlive the call.
    static const std::string none;
    if (c < 0 || r < 0 || c >= FCols || r >= FRows) return none;
    return FCells[size_t(r) * size_t(FCols) + size_t(c)];
}

void TVisuOffTable::SetCell(int32_t c, int32_t r, std::string v)
{
    if (c < 0 || r < 0 || c >= FCols || r >= FRows) return;
    FCells[size_t(r) * size_t(FCols) + size_t(c)] = std::move(v);
}

void TVisuOffTable::ClearRows(int32_t first)
{
    for (int32_t r = std::max(0, first); r < FRows; ++r)
        for (int32_t c = 0; c < FCols; ++c) FCells[size_t(r) * size_t(FCols) + size_t(c)].clear();
}

std::string VisuOffClipText(const TVisuOffTable& T)
{
    TClipLst lst;
    for (int32_t r = 0; r < T.RowCount(); ++r) {
        std::string line;
        for (int32_t c = 0; c < T.ColCount(); ++c) {
            line += '\t';
            line += T.Cell(c, r);
        }
        lst.Add(std::move(line));
    }
    return lst.CopyToStr();
}

std::vector<std::string> VisuOffTextLines(const TVisuOffTable& T, const std::string& Date, uint32_t Handle,
                                          const std::string& Id)
{
    std::vector<std::string> lines;
    lines.reserve(size_t(T.RowCount()) + 3);
    lines.push_back("DATE=" + Date);
    lines.push_back("HANDLE=" + std::to_string(Handle));
    lines.push_back("ID=" + Id);
    for (int32_t r = 0; r < T.RowCount(); ++r) {
        const std::string& first = T.Cell(0, r);
        const size_t blank = first.find(' ');
        // "No=2/32 2023-11-15 04:33:20.000" loses its row label and keeps date and time.
        // "ITEMS=21" has no blank and gives an empty first field.
        std::string line = blank == std::string::npos ? std::string() : first.substr(blank + 1);
        for (int32_t c = 1; c < T.ColCount(); ++c) {
            line += ';';
            line += T.Cell(c, r);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string VisuOffTextBytes(const std::vector<std::string>& Lines)
{
    std::string text;
    for (const auto& l : Lines) {
        text += l;
        text += "\r\n";
    }
    return Utf8ToAnsi(text);
}

std::string VisuOffSqlBytes(const TVisuOffTable& T)
{
    std::string text;
    // Row 0 holds the symbols, which are no data to load.
    for (int32_t r = 1; r < T.RowCount(); ++r) {
        std::string stamp;
        for (char ch : T.Cell(0, r))
            if ((ch >= '0' && ch <= '9') || ch == ' ' || ch == '-' || ch == ':') stamp += ch;
        // Without a blank the whole stamp goes before the tab and the field behind it stays empty.
        const size_t blank = stamp.find(' ');
        text += stamp.substr(0, blank);
        text += '\t';
        if (blank != std::string::npos) text += stamp.substr(blank + 1);
        text += "\t0\t0";
        for (int32_t c = 1; c < T.ColCount(); ++c) {
            text += '\t';
            // An extreme value's cell "2023-11-15 04:33:19.500;322" becomes two fields, time and
            // value.
            for (char ch : T.Cell(c, r)) text += ch == ',' ? '.' : ch == ';' ? '\t' : ch;
        }
        text += '\n';
    }
    return Utf8ToAnsi(text);
}

std::string VisuOffCfgName(const std::string& FileName) { return ChangeFileExt(FileName, ".CFG"); }

static bool VisuOffAsciiOnly(std::string_view text)
{
    // Where char is signed, bytes from 0x80 on are negative and would pass the comparison without
    // the cast. Empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool VisuOffWriteCfg(const std::string& CfgName, const std::string& Date, const std::string& Id,
                     const std::string& Insert, const std::string& Create, std::string& Err)
{
    TMvIniFile ini(CfgName);
    // A new or plain ASCII file says nothing of its encoding: 8-bit text as the system's own INI
    // files, unless a new key holds a character outside it (a path with "Ł" would name another
    // file); then UTF-16 with its mark, which the profile functions read as well. Any other file
    // keeps its encoding and its other lines byte for byte; an 8-bit file that cannot hold a new
    // key is written in UTF-16, its other keys' text unchanged.
    const bool ansiFits = IsAnsiText(Date) && IsAnsiText(Id) && IsAnsiText(Insert) && IsAnsiText(Create);
    struct stat st {};
    if (stat(CfgName.c_str(), &st) != 0) {
        ini.SetText("[MAIN]\r\n");
        ini.SetEncoding(ansiFits ? TIniEncoding::Ansi : TIniEncoding::Utf16LE);
    } else if (!S_ISREG(st.st_mode)) {
        Err = CfgName + ": no regular file";
        return false;
    } else if (ini.Encoding() == TIniEncoding::Utf8 && VisuOffAsciiOnly(ini.GetText())) {
        ini.SetEncoding(ansiFits ? TIniEncoding::Ansi : TIniEncoding::Utf16LE);
    } else if (ini.Encoding() == TIniEncoding::Ansi && !ansiFits) {
        ini.SetEncoding(TIniEncoding::Utf16LE);
    }
    // The chain stops at the first key that fails, and UpdateFile is then not called.
    const bool ok = ini.WriteString("MAIN", "DATE", Date) && ini.WriteString("MAIN", "ID", Id) &&
                    ini.WriteString("MAIN", "INSERT", Insert) && ini.WriteString("MAIN", "Create", Create);
    if (!ok || !ini.UpdateFile()) {
        Err = CfgName + ": cannot be written";
        return false;
    }
    return true;
}

} // namespace mv
