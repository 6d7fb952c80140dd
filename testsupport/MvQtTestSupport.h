// Shared pieces of the interface tests: one application object per test program, and
// screenshots of the windows a test drives, saved where people look at them.
#pragma once

#include <QApplication>
#include <QDir>
#include <QInputDevice>
#include <QString>
#include <QWidget>

namespace mv::test {

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Input devices (the keyboard of a key event) are registered in a list that must outlive the
    // static application object: made first, it is destroyed last, not before the devices.
    static const bool devicesFirst = (QInputDevice::devices(), true);
    (void)devicesFirst;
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
