// The application object of MorvaneLite: an exception that leaves an event handler is caught at
// the event loop's boundary, the program log's waiting lines are forced to disk (OnExcept) and
// the exception is handed to the installed handler; the loop goes on.
#pragma once

#include <QApplication>

class QTranslator;

#include <sys/types.h>

#include <exception>
#include <functional>
#include <string>

namespace mv {

class TLiteApplication : public QApplication {
public:
    TLiteApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Receives the receiver (may be null) and the exception's message.
    using TExceptionHandler = std::function<void(QObject* receiver, const std::string& message)>;
    static void SetExceptionHandler(TExceptionHandler handler);
};

// Qt's own texts (standard buttons, file and colour dialogs, the context menu of an edit) in
// German, as the program's own, from Qt's German translations where they are installed
// (qtbase_de.qm); returns the installed translator (owned by `app`), null when there is none.
QTranslator* InstallQtGerman(QCoreApplication& app);

// SIGINT, SIGTERM and SIGHUP end the program as closing its window does: `onSignal` runs on the
// user-interface thread with the signal's number (once per signal). Called before the
// application exists it only catches the signals (they wait); called once more after, with the
// handler, it hands them on from the event loop.
void InstallQuitSignals(std::function<void(int)> onSignal);

// One running program per settings folder: an exclusive lock on "MorvaneLite.lock" in it,
// held while the object lives. The file holds the holder's process number.
class TLiteInstanceLock {
public:
    TLiteInstanceLock() = default;
    ~TLiteInstanceLock();
    TLiteInstanceLock(const TLiteInstanceLock&) = delete;
    TLiteInstanceLock& operator=(const TLiteInstanceLock&) = delete;
    // False when another process holds the folder or the lock file can't be used; `message`
    // then says why (in German, as the program's other texts), naming the other process. The
    // file goes when the lock is given up.
    bool Acquire(const std::string& folder, std::string& message);
    bool Held() const { return FFd >= 0; }
    static constexpr const char* CFileName = "MorvaneLite.lock";

private:
    int FFd = -1;
    std::string FPath;
};

// Why no window can be shown (no display to connect to), empty when one can. Looks only at
// the platform the toolkit will choose: QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
std::string DisplayProblem();

// Whether a machine counts as slow: 2 processors or fewer, or under 500 MiB available.
bool IsSlowSystem(unsigned cpus, uint64_t freeMiB);
// Available physical memory in MiB (MemAvailable of /proc/meminfo; 0 when unknown).
uint64_t AvailableMemoryMiB();

} // namespace mv
