// Shared pieces of the interface tests: one application object per test program, and
// screenshots of the windows a test drives, saved where people look at them.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace mv::test {

// The application's end waits for its thread pool's work, not for the pool's threads to be gone:
// a thread still ending holds the last reference to its thread data in thread-local storage,
// where the leak check at exit may not see it, and the check reports a leak of Qt's now and then.
// Waits until the number of threads stays the same for 20 ms (at most half a second).
inline void AwaitEndingThreads()
{
    const auto threads = [] {
        int n = 0;
        if (DIR* d = opendir("/proc/self/task")) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.') ++n;
            closedir(d);
        }
        return n;
    };
    int last = threads();
    for (int i = 0, same = 0; i < 500 && last > 1 && same < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int n = threads();
        same = n == last ? same + 1 : 0;
        last = n;
    }
}

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Input devices (the keyboard of a key event) are registered in a list that must outlive the
    // static application object: made first, it is destroyed last, not before the devices.
    static const bool devicesFirst = (QInputDevice::devices(), true);
    (void)devicesFirst;
    // Registered before the application is made, so it runs after the application is destroyed.
    static const bool awaitThreads = (std::atexit(AwaitEndingThreads), true);
    (void)awaitThreads;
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

// One character typed into `w` as a keyboard gives it: QTest types ASCII only, so any other
// character comes as the key event an input method sends.
inline void TypeChar(QWidget* w, QChar c)
{
    if (c.unicode() < 0x80) {
        QTest::keyClick(w, c.toLatin1());
        return;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
}

inline void TypeKeys(QWidget* w, const QString& text)
{
    for (const QChar c : text) TypeChar(w, c);
}

// Closes every message box as soon as it shows (also the modal ones, from inside their own loop)
// and keeps their texts.
struct TMessageBoxWatch {
    std::vector<std::string> Texts;
    QTimer Timer;
    TMessageBoxWatch()
    {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    Texts.push_back(b->text().toUtf8().toStdString());
                    b->done(QMessageBox::Ok);
                }
        });
        Timer.start();
    }
    bool Said(const std::string& part) const
    {
        for (const auto& t : Texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

// Runs the event loop until everything posted before this call has run, and what that posted in
// turn: a sign that the program is done with what it was handed, in place of a fixed wait.
inline bool TurnEventLoop(int rounds = 3, int timeoutMs = 10000)
{
    for (int i = 0; i < rounds; ++i) {
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        if (!QTest::qWaitFor([&] { return turned; }, timeoutMs)) return false;
    }
    return true;
}

// Where every shown widget of the open windows stands and whether it shows: a layout still on its
// way changes it.
inline size_t WindowGeometryPrint()
{
    size_t h = 0;
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        mix(reinterpret_cast<quintptr>(top));
        const auto add = [&mix](const QWidget* w) {
            const QRect r = w->geometry();
            mix(size_t(r.x()) << 32 ^ size_t(unsigned(r.y())));
            mix(size_t(r.width()) << 32 ^ size_t(unsigned(r.height())) ^ (w->isVisible() ? 1u << 31 : 0u));
        };
        add(top);
        for (const QWidget* c : top->findChildren<QWidget*>()) add(c);
    }
    return h;
}

// Counts the layout requests the loop hands out while it stands (each a layout still to be done).
struct TLayoutRequestCount : QObject {
    int Seen = 0;
    TLayoutRequestCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~TLayoutRequestCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest) ++Seen;
        return false;
    }
};

// Lets the windows settle before a check of what they show: waits `ms` first (for a timer that
// must run out), then turns the event loop until the layouts are through. A fixed wait alone may be
// a single round of the loop on a loaded machine, where the thread gets the processor once in it,
// and layouts come in steps: a box's layout done asks the layout of the box around it on the next
// round, and only the outermost one moves the widgets. Done once two rounds in a row (after at
// least three) handed out no layout request and moved no widget; a busy machine makes it slower,
// never a failure. False only when the windows still move after `timeoutMs` (a window that keeps
// changing).
inline bool SettleWindows(int ms = 0, int timeoutMs = 10000)
{
    if (ms > 0) QTest::qWait(ms);
    TLayoutRequestCount requests;
    QDeadlineTimer patience(timeoutMs);
    size_t last = WindowGeometryPrint();
    for (int round = 1, still = 0;; ++round) {
        const int before = requests.Seen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!TurnEventLoop(1, timeoutMs)) return false;
        const size_t now = WindowGeometryPrint();
        still = now == last && requests.Seen == before ? still + 1 : 0;
        last = now;
        if (round >= 3 && still >= 2) return true;
        if (patience.hasExpired()) {
            // no failure of its own, but a window that never stands still is worth knowing of
            std::fprintf(stderr, "SettleWindows: the windows still move after %d rounds\n", round);
            return false;
        }
    }
}

// Run by the test main after the cases (MvTestMain.cpp): the global pool's threads, which Qt's image
// scaling starts and leaves idle for 30 s, end now rather than on their own during the leak check at
// the program's end (the application's end, where a fixture ends it, has ended them: there is no
// pool then).
extern "C" __attribute__((weak)) void MvTestEndThreads()
{
    if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone(30000);
}

// Waits until `done`, for as long as `progress` (a figure that changes while the work goes on: bytes
// written, lines read) keeps changing: false once it stood still for `stillMs` with the work not
// done. A busy machine makes the wait longer, never a failure; work that stopped fails in stillMs.
template <class TDone, class TProgress>
bool WaitWhileProgressing(TDone done, TProgress progress, int stillMs = 20000)
{
    auto last = progress();
    QDeadlineTimer still(stillMs);
    while (!QTest::qWaitFor(done, 50)) {
        auto now = progress();
        if (now != last) {
            last = now;
            still.setRemainingTime(stillMs);
        } else if (still.hasExpired()) {
            return done();
        }
    }
    return true;
}

// How long a test waits for a process it started (a shell script, an opener) to have done a step:
// no measure of speed, a bound that holds beside a machine loaded far beyond its processors, where
// starting a process took several seconds.
inline constexpr int CProcessStepMs = 60000;

// A stand-in for the desktop's opener whose end the test decides: it notes its process and the
// file it was asked for, then waits for the test's word and ends with 3, as an opener that finds
// no program for the file.
struct TTestOpener {
    std::string Dir;
    explicit TTestOpener(const std::string& dir) : Dir(dir + "/opener")
    {
        QDir().mkpath(QString::fromStdString(Dir));
        const std::string script = Dir + "/opener.sh";
        FILE* f = std::fopen(script.c_str(), "w");
        if (!f) return;
        std::fprintf(f,
                     "#!/bin/sh\ncd '%s' || exit 9\nprintf '%%s' \"$$\" > pid.tmp && mv pid.tmp pid\n"
                     "printf '%%s' \"$1\" > asked.tmp && mv asked.tmp asked\n"
                     "while [ ! -e go ]; do sleep 0.02; done\nexit 3\n",
                     Dir.c_str());
        std::fclose(f);
        QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::string Program() const { return Dir + "/opener.sh"; }
    // For the next start.
    void Reset() const
    {
        for (const char* name : {"asked", "go", "pid"}) QFile::remove(QString::fromStdString(Dir + "/" + name));
    }
    bool Asked(int timeoutMs = CProcessStepMs) const
    {
        return QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(Dir + "/asked")); }, timeoutMs);
    }
    std::string AskedFor() const { return Read("asked"); }
    // Lets it end, waits until it has ended (gone, or a zombie its parent has not taken yet) and
    // the program's event loop has turned after it: what the program does at the opener's end is
    // done then.
    bool EndAndSettle(int timeoutMs = CProcessStepMs) const
    {
        FILE* f = std::fopen((Dir + "/go").c_str(), "w");
        if (f) std::fclose(f);
        const std::string stat = "/proc/" + Read("pid") + "/stat";
        // its state and its parent, after the name in parentheses
        const auto fields = [&](char& state, long& parent) {
            const std::string st = ReadAbs(stat);
            const size_t close = st.rfind(')');
            if (st.empty() || close == std::string::npos) return false;
            return std::sscanf(st.c_str() + close + 1, " %c %ld", &state, &parent) == 2;
        };
        char state = 0;
        long parent = 0;
        const bool ended = QTest::qWaitFor([&] { return !fields(state, parent) || state == 'Z'; }, timeoutMs);
        // Started by this program and watched, it is taken in the program's loop, which then
        // hears of its end: until then it stays a zombie.
        const bool taken = QTest::qWaitFor([&] { return !fields(state, parent) || parent != long(::getpid()); },
                                           timeoutMs);
        return ended && taken && TurnEventLoop();
    }

private:
    std::string Read(const char* name) const { return ReadAbs(Dir + "/" + name); }
    static std::string ReadAbs(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }
};

// Clicks the export button of the report preview each time one shows; counts the previews.
struct TReportPreviewExporter {
    int Shown = 0;
    QTimer Timer;
    TReportPreviewExporter()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("DMRepNova") && w->isVisible())
                    if (auto* b = w->findChild<QToolButton*>("SpeedButton1")) {
                        ++Shown;
                        b->click();
                    }
        });
        Timer.start(50);
    }
};

} // namespace mv::test

