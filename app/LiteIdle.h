// The idle time of the user's desktop session for the idle time-out: from the X11 screen-saver
// extension, or the idle monitors of GNOME (Mutter) and KDE on the session bus, where the
// desktop tells it; otherwise only input to this program counts (the caller's own measure).
//
// Threads: user-interface thread (the D-Bus questions block it for at most `CBusTimeoutMs`).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mv {

enum TIdleSource : uint8_t { isX11, isGnome, isKde, isProgram };

// Where to look. `FromEnvironment` reads DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE and where the
// session bus is (DBUS_SESSION_BUS_ADDRESS, or the socket "bus" in XDG_RUNTIME_DIR).
struct TIdleProbeEnv {
    std::string Display;     // X11 display name; empty: no X11
    bool Wayland = false;    // X11 there is only XWayland, which sees no native input: asked last
    bool UseBus = true;
    std::string BusAddress;  // empty: the session bus
    static TIdleProbeEnv FromEnvironment();
};

class TDesktopIdle {
public:
    // Picks the first source that answers now (Wayland: GNOME, KDE, X11; else X11, GNOME, KDE).
    explicit TDesktopIdle(const TIdleProbeEnv& env);
    ~TDesktopIdle();
    TDesktopIdle(const TDesktopIdle&) = delete;
    TDesktopIdle& operator=(const TDesktopIdle&) = delete;

    TIdleSource Source() const { return FSource; }
    // Milliseconds since the last input anywhere in the session; -1 when the source does not
    // answer now (or is `isProgram`).
    int64_t IdleMs();
    // The run log's line at start.
    std::string LogText() const;

    static constexpr int CBusTimeoutMs = 500;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TIdleSource FSource = isProgram;
};

} // namespace mv
