// The application object of the benchmarks that paint or drive windows: offscreen, made once.
#pragma once

#include "MvQtEventLoop.h"

#include <QApplication>

namespace mv::bench {

inline void OffscreenApp()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The application object and the program's loop on it, for windows that post to their loop.
inline void OffscreenAppWithLoop()
{
    OffscreenApp();
    static TMvQtEventLoop* loop = new TMvQtEventLoop;
    MvSetMainLoop(loop);
}

} // namespace mv::bench
