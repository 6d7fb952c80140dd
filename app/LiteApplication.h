// The application object of MorvaneLite: an exception that leaves an event handler is caught at
// the event loop's boundary and handed to the installed handler; the loop goes on.
#pragma once

#include <QApplication>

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

// Whether a machine counts as slow: 2 processors or fewer, or under 500 MiB available.
bool IsSlowSystem(unsigned cpus, uint64_t freeMiB);
// Available physical memory in MiB (MemAvailable of /proc/meminfo; 0 when unknown).
uint64_t AvailableMemoryMiB();

} // namespace mv
