// The desktop's idle time for the idle time-out: which source is taken (an X11 server of the
// test under Xvfb, GNOME's and KDE's idle monitors played by the test on a private session bus),
// what each tells, and this program's input when none answers.
#include "LiteIdle.h"
#include "LiteTestApp.h"
#include "MvPeerProcess.h"
#include "MvTestSupport.h"

#include <QDBusConnection>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <fstream>
#include <thread>

using namespace mv;
using namespace mv::test;
namespace fs = std::filesystem;

namespace mv_testliteidle_detail {

class TFakeMutter : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public slots:
    quint64 GetIdletime() { return 4242; }
};

class TFakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint GetSessionIdleTime() { return 7; }
};

// An X server of the test's own (Xvfb has the screen-saver extension).
struct TXvfb {
    std::unique_ptr<TPeerProcess> Proc;
    std::string Display;
    bool Start(const TempDir& tmp)
    {
        for (int n = 140 + getpid() % 40; n < 260; ++n) {
            const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(sock) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            Proc = std::make_unique<TPeerProcess>(
                std::vector<std::string>{"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp", "-screen", "0", "64x64x24"},
                tmp / "xvfb.log");
            if (!WaitListening(sock)) return false;
            Display = ":" + std::to_string(n);
            return true;
        }
        return false;
    }
};

// A session bus of the test's own; the fake desktop services answer on their own thread.
struct TPrivateBus {
    std::unique_ptr<TPeerProcess> Proc;
    std::string Address;
    QThread Thread;
    TFakeMutter Mutter;
    TFakeScreenSaver Saver;
    ~TPrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        Thread.quit();
        Thread.wait();
    }
    bool Start(const TempDir& tmp)
    {
        const std::string sock = tmp / "bus";
        Address = "unix:path=" + sock;
        Proc = std::make_unique<TPeerProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + Address},
            tmp / "dbus.log");
        if (!WaitListening(sock)) return false;
        Thread.start();
        Mutter.moveToThread(&Thread);
        Saver.moveToThread(&Thread);
        return Service().isConnected();
    }
    QDBusConnection Service() const
    {
        return QDBusConnection::connectToBus(QString::fromStdString(Address), QStringLiteral("fake-desktop"));
    }
    bool OfferGnome()
    {
        return Service().registerService(QStringLiteral("org.gnome.Mutter.IdleMonitor")) &&
               Service().registerObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), &Mutter,
                                        QDBusConnection::ExportAllSlots);
    }
    void WithdrawGnome()
    {
        Service().unregisterObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"));
        Service().unregisterService(QStringLiteral("org.gnome.Mutter.IdleMonitor"));
    }
    bool OfferKde()
    {
        return Service().registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
               Service().registerObject(QStringLiteral("/ScreenSaver"), &Saver, QDBusConnection::ExportAllSlots);
    }
};

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

} // namespace mv_testliteidle_detail

using namespace mv_testliteidle_detail;

TEST(LiteIdle, WithoutADesktopToAskOnlyTheProgramsInputCounts)
{
    LiteTestApp();
    TIdleProbeEnv env;
    env.UseBus = false;
    TDesktopIdle idle(env);
    EXPECT_EQ(idle.Source(), isProgram);
    EXPECT_EQ(idle.IdleMs(), -1);
    EXPECT_EQ(idle.LogText(), "Idle time-out measures: input to MorvaneLite only");

    // A display that is not there is no source either.
    env.Display = ":4711";
    EXPECT_EQ(TDesktopIdle(env).Source(), isProgram);
}

// The session bus is asked only where the environment names one or the runtime folder holds its
// socket: without a bus nothing answers there, and Qt's bus thread would run until the end.
TEST(LiteIdle, TheSessionBusIsAskedOnlyWhereTheSessionHasOne)
{
    TempDir tmp;
    fs::create_directories(tmp.dir / "with");
    fs::create_directories(tmp.dir / "without");
    { std::ofstream(tmp.dir / "with" / "bus") << ""; }
    const std::string with = (tmp.dir / "with").string(), without = (tmp.dir / "without").string();
    const struct {
        const char* Address;  // nullptr: not set
        const std::string* Runtime;
        bool UseBus;
    } cases[] = {
        {nullptr, nullptr, false},
        {"", nullptr, false},
        {nullptr, &without, false},
        {nullptr, &with, true},
        {"unix:path=/nowhere", nullptr, true},
        {"unix:path=/nowhere", &without, true},
    };
    const auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto put = [](const char* name, const std::optional<std::string>& v) {
        if (v) ::setenv(name, v->c_str(), 1);
        else ::unsetenv(name);
    };
    const auto address = keep("DBUS_SESSION_BUS_ADDRESS"), runtime = keep("XDG_RUNTIME_DIR");
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("address {} runtime {}", c.Address ? c.Address : "(unset)",
                                 c.Runtime ? *c.Runtime : "(unset)"));
        put("DBUS_SESSION_BUS_ADDRESS", c.Address ? std::optional<std::string>(c.Address) : std::nullopt);
        put("XDG_RUNTIME_DIR", c.Runtime ? std::optional<std::string>(*c.Runtime) : std::nullopt);
        EXPECT_EQ(TIdleProbeEnv::FromEnvironment().UseBus, c.UseBus);
    }
    put("DBUS_SESSION_BUS_ADDRESS", address);
    put("XDG_RUNTIME_DIR", runtime);
}

TEST(LiteIdle, X11ServerTellsTheSessionsIdleTime)
{
    if (!Have("Xvfb")) GTEST_SKIP() << "no Xvfb";
    LiteTestApp();
    TempDir tmp;
    TXvfb x;
    ASSERT_TRUE(x.Start(tmp)) << Slurp(tmp.dir / "xvfb.log");
    TIdleProbeEnv env;
    env.UseBus = false;
    env.Display = x.Display;
    TDesktopIdle idle(env);
    ASSERT_EQ(idle.Source(), isX11);
    EXPECT_EQ(idle.LogText(), "Idle time-out measures: X11 screen-saver extension");
    const int64_t first = idle.IdleMs();
    EXPECT_GE(first, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_GE(idle.IdleMs(), first + 1000);  // nobody types on the test's server
    // Under Wayland, X11 is asked last but still answers when nothing else does.
    env.Wayland = true;
    EXPECT_EQ(TDesktopIdle(env).Source(), isX11);
}

TEST(LiteIdle, GnomeAndKdeIdleMonitorsOnTheSessionBus)
{
    if (!Have("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    LiteTestApp();
    TempDir tmp;
    TPrivateBus bus;
    ASSERT_TRUE(bus.Start(tmp)) << Slurp(tmp.dir / "dbus.log");
    TIdleProbeEnv env;
    env.BusAddress = bus.Address;
    EXPECT_EQ(TDesktopIdle(env).Source(), isProgram);  // nobody offers anything yet

    ASSERT_TRUE(bus.OfferKde());
    {
        TDesktopIdle idle(env);
        ASSERT_EQ(idle.Source(), isKde);
        EXPECT_EQ(idle.IdleMs(), 7000);  // seconds on this interface
    }
    ASSERT_TRUE(bus.OfferGnome());
    {
        TDesktopIdle idle(env);
        ASSERT_EQ(idle.Source(), isGnome);  // GNOME before KDE
        EXPECT_EQ(idle.IdleMs(), 4242);
        EXPECT_EQ(idle.LogText(), "Idle time-out measures: GNOME idle monitor (D-Bus)");
        // The monitor goes away: no answer, and the caller keeps its own measure.
        bus.WithdrawGnome();
        EXPECT_EQ(idle.IdleMs(), -1);
    }

    if (!Have("Xvfb")) return;
    TXvfb x;
    ASSERT_TRUE(x.Start(tmp));
    ASSERT_TRUE(bus.OfferGnome());
    env.Display = x.Display;
    EXPECT_EQ(TDesktopIdle(env).Source(), isX11);  // an X11 session asks its server first
    env.Wayland = true;
    EXPECT_EQ(TDesktopIdle(env).Source(), isGnome);  // XWayland sees no native input
}

#include "TestLiteIdle.moc"
