#include "LiteApplication.h"

#include "MvFailureCause.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"

#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTranslator>

#include <fmt/format.h>

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mv {

QTranslator* InstallQtGerman(QCoreApplication& app)
{
    auto* t = new QTranslator(&app);
    if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(t)) {
        delete t;
        return nullptr;
    }
    return t;
}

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
        FGlobal.OnExcept();  // the program log's lines on the disk before anything else happens
        if (Handler()) Handler()(receiver, e.what());
    } catch (...) {
        FGlobal.OnExcept();
        if (Handler()) Handler()(receiver, "unknown exception");
    }
    return false;
}

namespace lite_application_detail {

int QuitPipe[2] = {-1, -1};

void OnQuitSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(QuitPipe[1], &b, 1);
    errno = saved;
}

std::string ProcessName(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Whether a local X server answers on display number `n` (its socket, abstract or in /tmp).
bool LocalXServerAnswers(const std::string& number)
{
    for (bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return true;  // can't tell: let the toolkit try
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + number;
        socklen_t len;
        if (abstract) {
            std::memcpy(a.sun_path + 1, path.data(), path.size());
            len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        } else {
            std::memcpy(a.sun_path, path.data(), path.size());
            len = static_cast<socklen_t>(sizeof a);
        }
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
        ::close(fd);
        if (ok) return true;
    }
    return false;
}

} // namespace lite_application_detail

void InstallQuitSignals(std::function<void(int)> onSignal)
{
    using namespace lite_application_detail;
    static bool notifying = false;
    if (QuitPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, QuitPipe) != 0) return;
        struct sigaction sa{};
        sa.sa_handler = OnQuitSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGTERM, &sa, nullptr);
        // The terminal or session gone: the program closes as asked to end, not half-way.
        ::sigaction(SIGHUP, &sa, nullptr);
    }
    // Signals that came before the application existed wait in the pipe for the notifier.
    if (!qApp || notifying) return;
    notifying = true;
    auto* n = new QSocketNotifier(QuitPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(n, &QSocketNotifier::activated, qApp, [onSignal = std::move(onSignal)] {
        unsigned char b = 0;
        while (::read(QuitPipe[0], &b, 1) == 1)
            if (onSignal) onSignal(b);
    });
}

TLiteInstanceLock::~TLiteInstanceLock()
{
    if (FFd < 0) return;
    // Removed while still locked: a start that opened it meanwhile finds it gone (Acquire checks).
    ::unlink(FPath.c_str());
    ::close(FFd);
}

namespace lite_application_detail {

// Why the lock file cannot be opened, in words for the user.
std::string LockOpenReason(int err, const std::string& folder)
{
    switch (err) {
    case EACCES:
    case EPERM: return "keine Schreibberechtigung im Einstellungsordner";
    case EROFS: return "der Einstellungsordner liegt auf einem schreibgeschützten Datenträger";
    case ENOENT:
    case ENOTDIR: return "der Einstellungsordner fehlt";
    case ELOOP: return "die Sperrdatei ist ein Verweis";
    default: return WriteFailureCauseAt(err, folder);
    }
}

} // namespace lite_application_detail

bool TLiteInstanceLock::Acquire(const std::string& folder, std::string& message)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += CFileName;
    // A file removed by a program that just ended is taken anew (a few times at most).
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Never through a link a stranger planted, never hanging on a FIFO.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) {
            message = fmt::format("MorvaneLite kann mit dem Einstellungsordner {} nicht starten: {} (Sperrdatei {}).",
                                  folder, lite_application_detail::LockOpenReason(errno, folder), path);
            return false;
        }
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            message = fmt::format("MorvaneLite kann nicht starten: die Sperrdatei {} ist keine gewöhnliche Datei.", path);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            char buf[32] = {};
            const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            ::close(fd);
            if (err != EWOULDBLOCK) {
                message = fmt::format("MorvaneLite kann nicht starten: die Sperrdatei {} lässt sich nicht sperren: {}.",
                                      path, WriteFailureCauseAt(err, path));
                return false;
            }
            const long pid = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
            const std::string name = pid > 0 ? lite_application_detail::ProcessName(pid) : std::string();
            const std::string who = pid > 0 ? fmt::format("Prozess {}{}", pid, name.empty() ? "" : " (" + name + ")")
                                            : std::string("ein anderer Prozess");
            message = fmt::format("MorvaneLite läuft bereits mit dem Einstellungsordner {} ({}); dieser Start endet. "
                                  "Schließen Sie es zuerst oder starten Sie mit einem anderen Ordner (-settings).",
                                  folder, who);
            return false;
        }
        // The holder before may have removed the file between open and lock: then this lock
        // guards nothing, and the file is made anew.
        struct stat now{};
        if (::stat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            // The lock holds without the number; a second start names no process then.
        }
        FFd = fd;
        FPath = path;
        return true;
    }
    message = fmt::format("MorvaneLite kann nicht starten: die Sperrdatei {} wird ständig ersetzt.", path);
    return false;
}

std::string DisplayProblem()
{
    const char* env = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = env ? env : "";
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool xcb = platform.empty() || platform.rfind("xcb", 0) == 0;
    const bool wl = platform.rfind("wayland", 0) == 0;
    if (!xcb && !wl) return {};  // offscreen, vnc, ...: no display needed
    if (wl) return (wayland && *wayland) ? std::string() : "MorvaneLite: no display: WAYLAND_DISPLAY is not set";
    if (!display || !*display) {
        if (platform.empty() && wayland && *wayland) return {};
        return "MorvaneLite: no display: DISPLAY is not set (start it on a desktop or under xvfb-run)";
    }
    // ":N" or ":N.S" is a local server: ask it; a remote one is left to the toolkit.
    const std::string d = display;
    if (d.size() > 1 && d[0] == ':') {
        const std::string number = d.substr(1, d.find('.') == std::string::npos ? std::string::npos : d.find('.') - 1);
        if (!lite_application_detail::LocalXServerAnswers(number))
            return "MorvaneLite: no display: the X server of DISPLAY=" + d + " does not answer";
    }
    return {};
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
