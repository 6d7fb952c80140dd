// Shared pieces of the interface tests: one application object per test program, and
// screenshots of the windows a test drives, saved where people look at them.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QInputDevice>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdlib>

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

// Pixels where the window as it stands on the screen (its backing store as last flushed) differs
// from the same window painted afresh: what earlier paintings left behind (a hidden overlay,
// moved rows, a closed menu, a page that was replaced). Both pictures go to the test artifacts
// as <name>_screen and <name>_fresh when they differ. Top-level windows only.
inline int StalePixels(QWidget& w, const QString& name)
{
    // Pending updates are painted and flushed first, however long a loaded machine takes; what
    // still differs after that was left behind (nothing would paint it).
    QImage screen, fresh;
    int n = 0;
    QDeadlineTimer patience(5000);
    do {
        QTest::qWait(30);
        screen = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        fresh = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (screen.size() != fresh.size()) {
            n = screen.width() * screen.height() + 1;
            continue;
        }
        n = 0;
        for (int y = 0; y < screen.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x)
                if (std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                        std::abs(qBlue(a[x]) - qBlue(b[x])) > 24)
                    ++n;
        }
    } while (n && !patience.hasExpired());
    if (n && screen.size() == fresh.size()) {
        const QString dir = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
        QDir().mkpath(dir);
        screen.save(dir + "/" + name + "_screen.png");
        fresh.save(dir + "/" + name + "_fresh.png");
    }
    return n;
}

// What a command-line tool (pdftotext, pdfinfo, pdffonts ...) writes to its standard output;
// empty when it cannot start or fails.
inline QString ToolOutput(const QString& program, const QStringList& args, int timeoutMs = 20000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace mv::test
