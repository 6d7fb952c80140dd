/*
 * Prepares what a file dialog needs before it opens: the list of types with their masks, the type
 * selected first, and the starting title, extension, folder and name. MakeFileDialogSetup walks
 * the set of kinds once, and GetFilterIndex counts through the same set, so a position it finds is
 * also the position in the list. Nothing is kept between calls; the names come from the constant
 * table and the default folder from FSubDir.
 */
#include "MvFileFilter.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"

namespace mv {

// Read by enumeration value, so a new kind needs its name at the same position here; a list that
// is too short still compiles and leaves the last names empty.
const std::array<std::string_view, EnumCount<TFileExt>> CFileFilter = {
    "All Files (*.*)", "Mv-Parameter (*.Mvi)", "EXCEL-CSV (*.CSV)", "COMTRADE (*.CFG)", "K-RING Sructure (*.LAN)",
    "MVI-K Memory (*.MEM)", "QCL Commands (*.QCL)", "Desktop Description (*.DDF)", "Device Description (*.DEV)",
    "Log-Files (*.LOG)", "Log-Files (*.ERR)", "Log-Files (*.IP)", "WINDOWS-BAT-File (*.BAT)",
    "MySQL-Format-File (*.FRM)", "INI Files (*.INI)", "Rich text (*.RTF)", "Text Files (*.TXT)",
    "Data Files (*.DAT)", "Adobe reader (*.PDF)", "Browser (*.HTML)", "Temporary (*.TMP)", "Graphic Files (*.BMP)",
    "Graphic Files (*.JPG)", "Graphic Files (*.PNG)", "Windows Metafile (*.WMF)", "Report-HTML Files (*.HTM)",
    "Media Files (*.WAV)", "Help Files (*.HLP)", "PQ Data Interchange Format (*.PQD)", "SQL Commands (*.SQL)",
    "XML Export-Files (*.XML)", "XSD Schema (*.XSD)", "Tornet-Files (*.MvF)", "MySQL-Backup (zipped) (*.MvZ)",
    "Zip Files (*.ZIP)", "Gnu Zipped Archive (*.GZ)", "TAR-Archivdatei (*.TGZ)", "SQL-Table-Backup (*.UNI)",
    "SQL-Table-Structure (*.TBL)", "SQL-Lite-Database (*.DB)", "Meter-Data (*.ABL)", "Morvane-Daten-Export (*.MRV)",
    "Cascading Style Sheets (*.CSS)", "Help Files (*.CHM)", "Binary-Data (*.BIN)", "Public Key (*.PUB)",
    "Privat Key (*.PK)", "dravell Ident (*.KDX)"};

int32_t GetFilterIndex(const TFileExtSet& filtSet, TFileExt def)
{
    int32_t pos = 0;
    for (TFileExt fe : filtSet) {
        ++pos;
        if (fe == def) return pos;
    }
    // With three members and `def` not among them this gives 4, the place of "ALL" in an open
    // dialog.
    return pos + 1;
}

TFileDialogSetup MakeFileDialogSetup(bool openDialog, const std::string& title, const std::string& folder,
                                     const std::string& fileName, const TFileExtSet& feSet, TFileExt def)
{
    TFileDialogSetup d;
    std::string all;
    for (TFileExt fe : feSet) {
        const std::string mask = "*" + GetFileExt(fe);
        d.Types.push_back({std::string(CFileFilter[static_cast<size_t>(fe)]), mask});
        all += "; " + mask;
    }
    if (openDialog) {
        // Each mask was added with "; " before it, so the first two characters go: "; *.CSV;
        // *.LOG" becomes "*.CSV; *.LOG". An empty set gives an empty mask.
        d.Types.push_back({"ALL", all.size() >= 2 ? all.substr(2) : std::string()});
        d.FilterIndex = def != fiAll ? GetFilterIndex(feSet, def) : static_cast<int32_t>(d.Types.size());
    } else {
        d.FilterIndex = GetFilterIndex(feSet, def);
    }
    d.Title = Trim(title).empty() ? std::string("Morvane") : title;
    d.DefaultExt = GetFileExt(def);
    d.Folder = Trim(folder).empty() ? FSubDir[static_cast<size_t>(sdDataUsr)] : folder;
    const size_t slash = fileName.find_last_of('/');
    d.FileName = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    return d;
}

} // namespace mv
