// File dialogs prepared for a set of file kinds (types, selected type, title, default
// extension, folder and file name); the core set-up comes from MvFileFilter.h.
#pragma once

#include "MvFileFilter.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace mv {

// The Qt name filter of a file type: its display name with the masks in the cases a
// case-sensitive file system needs ("EXCEL-CSV (*.CSV *.csv)").
QString QtNameFilter(const TFileType& type);

// Prepares an open or save dialog (by its accept mode): file types of `feSet` (an open dialog
// also "ALL"), the selected type for `def`, title, default suffix, folder and file name; an
// open dialog only accepts existing files.
void InitFileDialog(QFileDialog& fd, const std::string& title, const std::string& folder,
                    const std::string& fileName, const TFileExtSet& feSet, TFileExt def);

} // namespace mv
