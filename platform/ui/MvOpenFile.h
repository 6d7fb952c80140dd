// Opening a file the program has written with the desktop's program for it. The desktop's opener
// is started as a program with the file as its one argument (never through a shell); where it is
// missing, or finds no program for the file, a message says where the file lies and offers to
// open its folder, so that a written file never vanishes without a word; a folder that no program
// opens is named with its place in the same way. User-interface thread.
#pragma once

#include <QObject>
#include <QUrl>

#include <string>

class QWidget;

namespace mv {

// The opener program ("xdg-open"; tests give their own).
std::string& DesktopOpener();

// Opens `file` with `opener`; `what` names the file in the message ("Die Logdatei").
void OpenFileOrShowWhere(const std::string& file, const std::string& what, QWidget* parent,
                         const std::string& opener = DesktopOpener());

// A file the program has just saved: where it lies is said at once (offering its folder), and the
// opener starts beside the message, its end not awaited, so that nothing is told late.
void OpenSavedFile(const std::string& file, const std::string& what, QWidget* parent,
                   const std::string& opener = DesktopOpener());

// The same through QDesktopServices::openUrl, for code without the program's own opener (the report
// library keeps its own copy of this layer): the application object carries the saved file's name
// and `what` to the program's handler, which then takes OpenSavedFile's way. Without the handler the
// desktop's default opens it.
void OpenSavedWithDesktop(const std::string& file, const std::string& what);

// The program's handler of local files for QDesktopServices::openUrl: every file the program
// hands to the desktop goes through OpenFileOrShowWhere (a just-saved one through OpenSavedFile).
// Other schemes are not touched.
class TDesktopFileOpener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Registers one handler for the application's life (again: nothing more happens);
    // Uninstall takes it away before the application ends.
    static void Install();
    static void Uninstall();
public slots:
    void Open(const QUrl& url);
};

} // namespace mv
