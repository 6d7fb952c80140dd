// The file types a file dialog offers for a set of file kinds: display names, masks, the
// selected entry and the other settings, prepared here so that the interface layer only hands
// them to its dialog.
#pragma once

#include "MvEnumNames.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Display names of the file kinds, in the order of the enumeration.
extern const std::array<std::string_view, EnumCount<TFileExt>> CFileFilter;

// 1-based position of `def` among the members of `filtSet` in enumeration order; the member
// count plus 1 when `def` is no member.
int32_t GetFilterIndex(const TFileExtSet& filtSet, TFileExt def);

struct TFileType {
    std::string DisplayName;
    std::string Mask; // "*.CSV", or several joined by "; "
};

struct TFileDialogSetup {
    std::vector<TFileType> Types;
    int32_t FilterIndex = 1; // 1-based
    std::string Title;
    std::string DefaultExt; // with its point
    std::string Folder;
    std::string FileName; // without folder
};

// The set-up of an open (`openDialog`) or save dialog; a blank title gives "Morvane", a blank
// folder FSubDir[sdDataUsr]. An open dialog gets a last type "ALL" with every mask.
TFileDialogSetup MakeFileDialogSetup(bool openDialog, const std::string& title, const std::string& folder,
                                     const std::string& fileName, const TFileExtSet& feSet, TFileExt def);

} // namespace mv
