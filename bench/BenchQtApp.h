// The one application object of a benchmark that paints, on the offscreen platform.
#pragma once

#include <QApplication>

namespace mv::bench {

inline QApplication& BenchApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static const bool env = (qputenv("QT_QPA_PLATFORM", "offscreen"), true);
    (void)env;
    static QApplication app(argc, argv);
    return app;
}

} // namespace mv::bench
