// Interface-layer helpers shared by the device windows and the main program: moving a window's
// content under another parent with its tab order kept, the masked input box, pictures from the
// program's resources and the user's standard folders.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace mv {

// Position of every widget in the tab chain of a subtree.
using TTabOrderDict = QHash<QWidget*, int>;

// Records the tab position of every widget below `obj` (not `obj` itself), in child order.
void GetTaborder(QWidget* obj, TTabOrderDict& dict);
// Puts the recorded widgets back into the recorded order.
void SetTaborder(const TTabOrderDict& dict);
// Moves `control` under `newParent`; the tab order inside it is kept. Updates of the new
// parent are held back meanwhile, also when re-parenting throws.
void SetNewParent(QWidget* newParent, QWidget* control);

// Input box with one masked entry. Sync: waits and returns true only when the user confirmed
// and the entry equals `expected` without regard to the case of A-Z. Async: shows the box and
// hands the user's answer (empty when cancelled) to `closeProc`; nothing is shown without one.
bool showPasswortBox(bool sync, const QString& caption, const QString& prompt, const QString& expected,
                     std::function<void(bool accepted, const QString& entry)> closeProc = nullptr,
                     QWidget* parent = nullptr);

class EResNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Picture `name` of the program's resources (":/images/<name>.png" or ":/<name>"); raises
// EResNotFound when there is none.
void GetImageFromRessource(const QString& name, QImage& image);

// The user's folder for a shell-folder number (26 application data, 28 local application data,
// 5 documents, 16 desktop, 40 home); without a trailing separator, empty for other numbers.
QString GetSpecialFolder(int csidl);

} // namespace mv
