#include "LiteIdle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <cstdlib>
#include <filesystem>

// The X11 headers come last: their macros (None, Bool, Status, ...) must reach nothing else.
// The build keeps this file out of unity batches for the same reason.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace mv {

namespace mv_liteidle_detail {

const char* SourceName(TIdleSource s)
{
    switch (s) {
    case isX11: return "X11 screen-saver extension";
    case isGnome: return "GNOME idle monitor (D-Bus)";
    case isKde: return "KDE idle time (D-Bus, org.freedesktop.ScreenSaver)";
    case isProgram: break;
    }
    return "input to MorvaneLite only";
}

} // namespace mv_liteidle_detail

struct TDesktopIdle::TImpl {
    Display* Dpy = nullptr;
    XScreenSaverInfo* Info = nullptr;
    bool BusOk = false;
    QString BusName;  // our own connection when an address was given

    ~TImpl()
    {
        if (Info) XFree(Info);
        if (Dpy) XCloseDisplay(Dpy);
        if (!BusName.isEmpty()) QDBusConnection::disconnectFromBus(BusName);
    }

    QDBusConnection Bus() const
    {
        return BusName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(BusName);
    }

    bool OpenX11(const std::string& display)
    {
        if (display.empty()) return false;
        Dpy = XOpenDisplay(display.c_str());
        if (!Dpy) return false;
        int event = 0, error = 0;
        if (!XScreenSaverQueryExtension(Dpy, &event, &error)) return false;
        Info = XScreenSaverAllocInfo();
        return Info != nullptr;
    }

    int64_t X11IdleMs()
    {
        if (!Dpy || !Info) return -1;
        if (!XScreenSaverQueryInfo(Dpy, DefaultRootWindow(Dpy), Info)) return -1;
        return static_cast<int64_t>(Info->idle);
    }

    int64_t BusIdleMs(TIdleSource s)
    {
        if (!BusOk) return -1;
        const bool gnome = s == isGnome;
        QDBusMessage m = gnome ? QDBusMessage::createMethodCall(
                                     QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                     QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                     QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"))
                               : QDBusMessage::createMethodCall(
                                     QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("GetSessionIdleTime"));
        const QDBusMessage r = Bus().call(m, QDBus::Block, CBusTimeoutMs);
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return -1;
        bool ok = false;
        const qulonglong v = r.arguments().at(0).toULongLong(&ok);
        if (!ok) return -1;
        // Mutter answers in milliseconds, the freedesktop interface in seconds.
        return gnome ? static_cast<int64_t>(v) : static_cast<int64_t>(v) * 1000;
    }
};

TIdleProbeEnv TIdleProbeEnv::FromEnvironment()
{
    TIdleProbeEnv e;
    if (const char* d = std::getenv("DISPLAY")) e.Display = d;
    const char* type = std::getenv("XDG_SESSION_TYPE");
    e.Wayland = std::getenv("WAYLAND_DISPLAY") != nullptr || (type && std::string(type) == "wayland");
    // The session bus is asked only where a session has one: its address in the environment, or
    // the socket a session puts in the user's runtime folder. Without either no desktop answers
    // there, and asking would only leave Qt's bus thread running until the program's end.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    e.UseBus = (bus && *bus) || (runtime && *runtime && std::filesystem::exists(std::string(runtime) + "/bus", ec));
    return e;
}

TDesktopIdle::TDesktopIdle(const TIdleProbeEnv& env) : FImpl(std::make_unique<TImpl>())
{
    if (env.UseBus) {
        if (env.BusAddress.empty()) {
            FImpl->BusOk = QDBusConnection::sessionBus().isConnected();
        } else {
            FImpl->BusName = QStringLiteral("mv-idle-%1").arg(reinterpret_cast<quintptr>(this));
            FImpl->BusOk =
                QDBusConnection::connectToBus(QString::fromStdString(env.BusAddress), FImpl->BusName).isConnected();
        }
    }
    auto tryX11 = [&] { return FImpl->OpenX11(env.Display) && FImpl->X11IdleMs() >= 0; };
    auto tryBus = [&](TIdleSource s) { return FImpl->BusIdleMs(s) >= 0; };
    if (!env.Wayland && tryX11())
        FSource = isX11;
    else if (tryBus(isGnome))
        FSource = isGnome;
    else if (tryBus(isKde))
        FSource = isKde;
    else if (env.Wayland && tryX11())
        FSource = isX11;
}

TDesktopIdle::~TDesktopIdle() = default;

int64_t TDesktopIdle::IdleMs()
{
    switch (FSource) {
    case isX11: return FImpl->X11IdleMs();
    case isGnome:
    case isKde: return FImpl->BusIdleMs(FSource);
    case isProgram: break;
    }
    return -1;
}

std::string TDesktopIdle::LogText() const
{
    return std::string("Idle time-out measures: ") + mv_liteidle_detail::SourceName(FSource);
}

} // namespace mv
