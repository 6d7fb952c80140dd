// MorvaneLite: the entry point. Creates the application, the user-interface loop and the main
// window, and runs the event loop until the main window has closed.
#include "FrmMain.h"
#include "LiteApplication.h"
#include "LiteCmdLine.h"
#include "MvQtEventLoop.h"

#include <QCoreApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    // "SW": draw without any hardware help. Widgets are drawn by the raster engine anyway; this
    // also keeps OpenGL surfaces (none today) in software. Before the application exists.
    const bool software = mv::ParseCommandLine(args).SoftwareMode;
    if (software) QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    mv::TLiteApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MorvaneLite"));
    mv::TMvQtEventLoop loop;
    mv::MvSetMainLoop(&loop);
    int rc = 0;
    {
        mv::TFrmMain::TStartOptions opts;
        opts.Args = args;
        opts.Loop = &loop;
        auto* w = new mv::TFrmMain(opts);
        w->setAttribute(Qt::WA_DeleteOnClose);
        if (w->FSettings.ScreenState.value_or(2) == 2) w->showMaximized();
        else w->show();
        rc = app.exec();
    }
    mv::MvSetMainLoop(nullptr);
    return rc;
}
