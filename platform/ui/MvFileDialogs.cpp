/*
 * Turns the core's file types into Qt name filters and loads a finished dialog set-up into a
 * QFileDialog. The caller sets the accept mode first, since it decides whether the set-up is made
 * for opening or saving.
 */
#include "MvFileDialogs.h"

#include "MvQtText.h"

namespace mv {

QString QtNameFilter(const TFileType& type)
{
    QString name = ToQ(type.DisplayName);
    // the display names carry their mask in parentheses; the pattern list replaces it
    if (name.endsWith(')')) {
        const qsizetype open = name.lastIndexOf('(');
        if (open > 0) name = name.left(open).trimmed();
    }
    QStringList patterns;
    for (const QString& m : ToQ(type.Mask).split(';', Qt::SkipEmptyParts)) {
        const QString p = m.trimmed();
        if (p.isEmpty()) continue;
        // In Qt "*.*" matches only names with a dot, so both forms become "*".
        if (p == "*.*" || p == "*") {
            if (!patterns.contains("*")) patterns << "*";
            continue;
        }
        // The mask "*.Csv" yields "*.Csv", "*.csv" and "*.CSV"; the check drops repeats.
        for (const QString& v : {p, p.toLower(), p.toUpper()})
            if (!patterns.contains(v)) patterns << v;
    }
    return QStringLiteral("%1 (%2)").arg(name, patterns.join(' '));
}

void InitFileDialog(QFileDialog& fd, const std::string& title, const std::string& folder,
                    const std::string& fileName, const TFileExtSet& feSet, TFileExt def)
{
    const bool openDialog = fd.acceptMode() == QFileDialog::AcceptOpen;
    const TFileDialogSetup s = MakeFileDialogSetup(openDialog, title, folder, fileName, feSet, def);
    QStringList filters;
    for (const auto& t : s.Types) filters << QtNameFilter(t);
    fd.setNameFilters(filters);
    // FilterIndex counts from 1, the list from 0; an index outside it leaves the dialog's own
    // choice.
    if (s.FilterIndex >= 1 && s.FilterIndex <= filters.size()) fd.selectNameFilter(filters[s.FilterIndex - 1]);
    fd.setWindowTitle(ToQ(s.Title));
    QString suffix = ToQ(s.DefaultExt);
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    // Qt would append "*" literally to a typed name.
    fd.setDefaultSuffix(suffix == "*" ? QString() : suffix);
    fd.setDirectory(ToQ(s.Folder));
    if (openDialog) fd.setFileMode(QFileDialog::ExistingFile);
    fd.selectFile(ToQ(s.FileName));
}

} // namespace mv
