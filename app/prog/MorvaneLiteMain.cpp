// MorvaneLite: the entry point. Answers "--help" and "--version" without a window, ends with one
// line when there is no display, creates the application, the user-interface loop and the main
// window, refuses a second start on the same settings folder, and runs the event loop until the
// main window has closed (also after SIGINT, SIGTERM or SIGHUP).
#include "FrmMain.h"
#include "LiteApplication.h"
#include "LiteCmdLine.h"
#include "LiteVeltParaLib.h"
#include "MvFatalMessageLog.h"
#include "MvQtEventLoop.h"
#include "MvOpenFile.h"
#include "MvQtText.h"
#include "MvStartUp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    mv::KeepFreedMemory();
    mv::ShortTurnsForTheWindowThread();
    mv::InstallFatalMessageLog();
    std::vector<std::string> args(argv, argv + argc);
    switch (mv::LiteInfoRequest(args)) {
    case mv::TLiteInfoRequest::Help: std::fputs(mv::LiteUsageText().c_str(), stdout); return 0;
    case mv::TLiteInfoRequest::Version:
        std::printf("MorvaneLite%s\n", mv::TFrmMain::GetVersionText().c_str());
        return 0;
    case mv::TLiteInfoRequest::None: break;
    }
    // The toolkit aborts with a page of its own text when it finds no display.
    if (const std::string why = mv::DisplayProblem(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    mv::InstallQuitSignals(nullptr);  // from here on a signal waits for the window
    // "SW": draw without any hardware help. Widgets are drawn by the raster engine anyway; this
    // also keeps OpenGL surfaces (none today) in software. Before the application exists.
    const bool software = mv::ParseCommandLine(args).SoftwareMode;
    if (software) QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // The web page library, opened later, brings the browser engine, which shares its drawing
    // contexts and wants this before the application (it cannot set it itself then).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    mv::TLiteApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MorvaneLite"));
    mv::InstallQtGerman(app);
    mv::TMvQtEventLoop loop;
    mv::MvSetMainLoop(&loop);
    int rc = 0;
    {
        // Before the window is built: a signal that comes while it starts is handled once the
        // event loop runs, by the window then.
        QPointer<mv::TFrmMain> w;
        mv::InstallQuitSignals([&w](int sig) {
            if (w) w->QuitOnSignal(sig);
            else QCoreApplication::quit();
        });
        mv::TFrmMain::TStartOptions opts;
        opts.Args = args;
        opts.Loop = &loop;
        w = new mv::TFrmMain(opts);
        if (!w->StartRefusal().empty()) {
            const std::string why = w->StartRefusal();
            delete w;
            std::fprintf(stderr, "%s\n", why.c_str());
            // Offscreen there is nobody to read a box.
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                QMessageBox::critical(nullptr, QStringLiteral("MorvaneLite"), mv::ToQ(why));
            mv::MvSetMainLoop(nullptr);
            return 1;
        }
        // A file handed to the desktop that no program opens is said on the screen, with its place.
        mv::TDesktopFileOpener::Install();
        // The browser engine is loaded only when a user opens a device's web page.
        w->FVeltPara = mv::TFrmMain::VeltParaLibHooks(mv::TVeltParaLib::DefaultPath());
        w->setAttribute(Qt::WA_DeleteOnClose);
        if (w->FSettings.ScreenState.value_or(2) == 2) w->showMaximized();
        else w->show();
        rc = app.exec();
        mv::TDesktopFileOpener::Uninstall();
        if (mv::TFrmMain::ProcessExitCode() >= 0) rc = mv::TFrmMain::ProcessExitCode();
    }
    mv::MvSetMainLoop(nullptr);
    return rc;
}
