#include "LiteApplication.h"

#include <fstream>
#include <sstream>

namespace mv {

namespace {
TLiteApplication::TExceptionHandler& Handler()
{
    static TLiteApplication::TExceptionHandler h;
    return h;
}
} // namespace

TLiteApplication::TLiteApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TLiteApplication::SetExceptionHandler(TExceptionHandler handler) { Handler() = std::move(handler); }

bool TLiteApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (Handler()) Handler()(receiver, e.what());
    } catch (...) {
        if (Handler()) Handler()(receiver, "unknown exception");
    }
    return false;
}

bool IsSlowSystem(unsigned cpus, uint64_t freeMiB) { return cpus <= 2 || freeMiB < 500; }

uint64_t AvailableMemoryMiB()
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        std::istringstream s(line.substr(13));
        uint64_t kib = 0;
        s >> kib;
        return kib >> 10;
    }
    return 0;
}

} // namespace mv
