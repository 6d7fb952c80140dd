#include "MvOpenFile.h"

#include "MvMessageDlg.h"
#include "MvQtText.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <fmt/printf.h>

#include <memory>

namespace mv {

namespace {
constexpr int COpenFileBusyMs = 8000;
// The application object's property naming a file just saved ({file, what}) for the handler.
constexpr const char* CSavedFileProperty = "mvSavedFile";

// "Er", "Sie", "Es" for a name with its article ("Der Bericht", "Die Datei", "Das Protokoll").
const char* OpenFilePronoun(const std::string& what)
{
    if (what.rfind("Der ", 0) == 0) return "Er";
    if (what.rfind("Das ", 0) == 0) return "Es";
    return "Sie";
}

// Climbs out of dialogs (a report's preview closes once its file is saved): a box belongs to a
// window that stays.
QWidget* OpenFileBoxOwner(QWidget* w)
{
    w = w ? w->window() : nullptr;
    while (w && qobject_cast<QDialog*>(w)) w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    return w;
}
} // namespace

std::string& DesktopOpener()
{
    static std::string opener = "xdg-open";
    return opener;
}

void OpenFileOrShowWhere(const std::string& file, const std::string& what, QWidget* parent, const std::string& opener)
{
    // The opener's answer comes later: without a program for the file it ends with an error.
    auto* p = new QProcess(QCoreApplication::instance());
    QPointer<QWidget> owner(parent);
    auto reported = std::make_shared<bool>(false);
    // The opener may take seconds to say it found no program: meanwhile the pointer shows that
    // something is under way (at most a few seconds: an opener may also wait for the viewer).
    auto busy = std::make_shared<bool>(true);
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    auto endBusy = [busy] {
        if (!*busy) return;
        *busy = false;
        QGuiApplication::restoreOverrideCursor();
    };
    QTimer::singleShot(COpenFileBusyMs, QCoreApplication::instance(), endBusy);
    auto failed = [p, owner, file, what, opener, reported, endBusy](const std::string& why) {
        endBusy();
        p->deleteLater();
        if (*reported) return;
        *reported = true;
        const bool folder = QFileInfo(ToQ(file)).isDir();
        const std::string where = FromQ(QFileInfo(ToQ(file)).absolutePath());
        std::string text = fmt::sprintf("%s konnte nicht geöffnet werden (%s).\r\n%s liegt hier:\r\n%s", what, why,
                                        folder ? "Er" : "Sie", file);
        if (folder) {
            MessageDlgAsync(text, mtInformation, mbOK, mbOK, nullptr, owner.data());
            return;
        }
        MessageDlgAsync(text + "\r\n\r\nDen Ordner öffnen?", mtInformation, mbYes | mbNo, mbYes,
                        [where, opener, owner](TModalResult r) {
                            if (r == mrYes) OpenFileOrShowWhere(where, "Der Ordner", owner.data(), opener);
                        },
                        owner.data());
    };
    QObject::connect(p, &QProcess::errorOccurred, p, [p, failed](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) failed(FromQ(p->program()) + " fehlt");
    });
    QObject::connect(p, &QProcess::finished, p, [p, failed, endBusy](int code, QProcess::ExitStatus st) {
        endBusy();
        if (st == QProcess::NormalExit && code == 0) p->deleteLater();
        else failed(fmt::sprintf("kein Programm dafür, %s endete mit %d", FromQ(p->program()), code));
    });
    p->start(ToQ(opener), {ToQ(file)});
}

void OpenSavedFile(const std::string& file, const std::string& what, QWidget* parent, const std::string& opener)
{
    // Started apart from the program: its end (a viewer closed, or no viewer found after a search
    // of many seconds) is no news about the file any more.
    const bool started = QProcess::startDetached(ToQ(opener), {ToQ(file)});
    const std::string where = FromQ(QFileInfo(ToQ(file)).absolutePath());
    std::string text = fmt::sprintf("%s ist gespeichert.\r\n%s liegt hier:\r\n%s", what, OpenFilePronoun(what), file);
    if (!started) text += fmt::sprintf("\r\n(nicht geöffnet: %s fehlt)", opener);
    QPointer<QWidget> owner(OpenFileBoxOwner(parent));
    MessageDlgAsync(text + "\r\n\r\nDen Ordner öffnen?", mtInformation, mbYes | mbNo, mbNo,
                    [where, opener, owner](TModalResult r) {
                        if (r == mrYes) OpenFileOrShowWhere(where, "Der Ordner", owner.data(), opener);
                    },
                    owner.data());
}

void OpenSavedWithDesktop(const std::string& file, const std::string& what)
{
    if (auto* app = QCoreApplication::instance())
        app->setProperty(CSavedFileProperty, QStringList{ToQ(file), ToQ(what)});
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(file)));
    if (auto* app = QCoreApplication::instance()) app->setProperty(CSavedFileProperty, QVariant());
}

namespace {
QPointer<TDesktopFileOpener>& InstalledOpener()
{
    static QPointer<TDesktopFileOpener> installed;
    return installed;
}
} // namespace

void TDesktopFileOpener::Install()
{
    QPointer<TDesktopFileOpener>& installed = InstalledOpener();
    if (installed) return;
    installed = new TDesktopFileOpener(QCoreApplication::instance());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), installed.data(), "Open");
}

void TDesktopFileOpener::Uninstall()
{
    QPointer<TDesktopFileOpener>& installed = InstalledOpener();
    if (!installed) return;
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete installed.data();
}

void TDesktopFileOpener::Open(const QUrl& url)
{
    const std::string file = FromQ(url.toLocalFile());
    const QStringList saved = QCoreApplication::instance()->property(CSavedFileProperty).toStringList();
    if (saved.size() == 2 && saved[0] == url.toLocalFile()) {
        QCoreApplication::instance()->setProperty(CSavedFileProperty, QVariant());
        OpenSavedFile(file, FromQ(saved[1]), QApplication::activeWindow());
        return;
    }
    OpenFileOrShowWhere(file, QFileInfo(url.toLocalFile()).isDir() ? "Der Ordner" : "Die Datei",
                        QApplication::activeWindow());
}

} // namespace mv

#include "moc_MvOpenFile.cpp"
