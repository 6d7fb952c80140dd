// The one application object of a benchmark that draws widgets, offscreen.
#pragma once

#include <QApplication>

inline QApplication& MvBenchApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static const bool env = (qputenv("QT_QPA_PLATFORM", "offscreen"), true);
    (void)env;
    static QApplication app(argc, argv);
    return app;
}
