// The one application object of a benchmark that draws widgets, offscreen.
#pragma once

#include "MvBenchQt.h"

#include <QApplication>

// Made once and never destroyed: destroyed as a static at exit, after Qt's own statics, it
// crashed the program in its offscreen GL context's clean-up.
inline QApplication& MvBenchApp()
{
    mv::bench::OffscreenApp();
    return *static_cast<QApplication*>(QCoreApplication::instance());
}
