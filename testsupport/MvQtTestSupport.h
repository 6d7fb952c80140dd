// Shared pieces of the interface tests: one application object per test program, and
// screenshots of the windows a test drives, saved where people look at them.
#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace mv::test {

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// <build>/test-artifacts/<name>.png
inline bool SaveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
    QDir().mkpath(dir);
    return w.grab().save(dir + "/" + name + ".png");
}

} // namespace mv::test
