// The program itself, started as a process: "--help" and "--version" print and end without a
// display, no display gives one line and exit code 1, SIGINT, SIGTERM and SIGHUP close it as its
// close box does (settings saved, log ended), and a second start on the same settings folder is refused
// naming the first, also when the lock file is a planted link.
#include "LiteApplication.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace mv::test;
using mv::TLiteInstanceLock;
namespace fs = std::filesystem;

namespace {

const std::string CProgram = std::string(MV_BUILD_ROOT) + "/MorvaneLite";

// A started MorvaneLite; `env` holds "NAME=value" to set and "-NAME" to remove.
struct TLiteProcess {
    pid_t Pid = -1;
    int Status = -1;
    fs::path Out, Err;

    TLiteProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir,
                 const std::string& tag)
        : Out(dir / (tag + ".out")), Err(dir / (tag + ".err"))
    {
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            bool drop = false;
            for (const std::string& c : env) {
                const std::string name = c[0] == '-' ? c.substr(1) : c.substr(0, c.find('='));
                if (kv.rfind(name + "=", 0) == 0) drop = true;
            }
            if (!drop) envs.push_back(kv);
        }
        for (const std::string& c : env)
            if (c[0] != '-') envs.push_back(c);
        std::vector<std::string> argv = {CProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : envs) e.push_back(s.data());
        e.push_back(nullptr);
        const int out = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Pid = ::fork();
        if (Pid == 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execve(a[0], a.data(), e.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
    }
    ~TLiteProcess()
    {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    // The exit code once it has ended within `ms`; -1 when it still runs, 1000 + signal when a
    // signal ended it.
    int Wait(int ms)
    {
        for (int i = 0; i < ms / 10 && Pid > 0; ++i) {
            int st = 0;
            if (::waitpid(Pid, &st, WNOHANG) == Pid) {
                Pid = -1;
                Status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Status;
    }
};

const std::vector<std::string> CNoDisplay = {"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM"};
const std::vector<std::string> COffscreen = {"QT_QPA_PLATFORM=offscreen"};

// The run log of a settings folder once its start lines are written; empty after `ms`.
std::string StartedLog(const fs::path& settings, int ms)
{
    for (int i = 0; i < ms / 20; ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(settings / "Log", ec)) {
            const std::string text = Slurp(e.path());
            if (text.find("CPUs: ") != std::string::npos) return e.path().string();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

} // namespace

TEST(LiteProcess, HelpAndVersionPrintAndEndWithoutADisplay)
{
    TempDir tmp;
    for (const char* sw : {"--help", "-h", "--version"}) {
        TLiteProcess p({sw}, CNoDisplay, tmp.dir, "info");
        ASSERT_EQ(p.Wait(60000), 0) << sw << Slurp(p.Err);
        const std::string out = Slurp(p.Out);
        if (std::string(sw) == "--version") {
            EXPECT_EQ(out.rfind("MorvaneLite ", 0), 0u) << out;
            EXPECT_NE(out.find('.'), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.rfind("Usage: MorvaneLite", 0), 0u) << out;
            for (const char* s : {"-settings", "-direct", "--version"}) EXPECT_NE(out.find(s), std::string::npos) << s;
            // The mass update is started only from here: its file's sections and keys are named.
            for (const char* s : {"-MassFW <ini>", "[DEVICE]", "[PROGRAM]", "FWFile=", "BackUpDir=", "BACKUP=0"})
                EXPECT_NE(out.find(s), std::string::npos) << s;
        }
        EXPECT_EQ(Slurp(p.Err), "") << sw;
    }
}

TEST(LiteProcess, WithoutADisplayOneLineAndExitCode1)
{
    TempDir tmp;
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X937"));
    const std::vector<std::vector<std::string>> cases = {
        CNoDisplay,
        {"DISPLAY=:937", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM"},
        {"-DISPLAY", "-WAYLAND_DISPLAY", "QT_QPA_PLATFORM=wayland"},
    };
    for (const auto& env : cases) {
        TLiteProcess p({"-settings", tmp / "s"}, env, tmp.dir, "nodisplay");
        ASSERT_EQ(p.Wait(10000), 1) << env[0] << Slurp(p.Err);
        const std::string err = Slurp(p.Err);
        EXPECT_EQ(err.rfind("MorvaneLite: no display", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(fs::exists(tmp / "s")) << "nothing written before the display is known";
    }
}

// A hang-up (its terminal or session gone) closes it as a request to end does: its close lines in
// the run log, its settings written, its lock file gone. So do requests to end back to back, of
// any mix (a logout sends a request to end and a hang-up at once).
TEST(LiteProcess, SigintSigtermAndSighupCloseItAsItsCloseBoxDoes)
{
    const std::vector<std::vector<int>> cases = {
        {SIGINT}, {SIGTERM}, {SIGHUP}, {SIGTERM, SIGHUP}, {SIGHUP, SIGTERM}, {SIGINT, SIGTERM, SIGHUP},
    };
    for (const std::vector<int>& sigs : cases) {
        std::string name;
        for (int sig : sigs) name += std::string(::strsignal(sig)) + " ";
        SCOPED_TRACE(name);
        TempDir tmp;
        const fs::path settings = tmp / "settings";
        TLiteProcess p({"-settings", settings.string()}, COffscreen, tmp.dir, "sig");
        const std::string log = StartedLog(settings, 20000);
        ASSERT_FALSE(log.empty()) << Slurp(p.Err);
        for (int sig : sigs) ASSERT_EQ(::kill(p.Pid, sig), 0);
        ASSERT_EQ(p.Wait(20000), 0) << Slurp(p.Err);
        const std::string text = Slurp(log);
        for (const std::string& line : {"Main: Signal " + std::to_string(sigs[0]) + ", closing", std::string("Main: FormClose"),
                                        std::string("Main: FormDestroy End")})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_NE(Slurp(settings / "MorvaneLite.xml").find("<ScreenState>"), std::string::npos);
        // A clean end leaves no lock file behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(settings / "MorvaneLite.lock")));
    }
}

TEST(LiteProcess, ASecondStartOnTheSameSettingsFolderIsRefusedNamingTheFirst)
{
    TempDir tmp;
    const fs::path settings = tmp / "settings";
    TLiteProcess first({"-settings", settings.string()}, COffscreen, tmp.dir, "first");
    ASSERT_FALSE(StartedLog(settings, 20000).empty()) << Slurp(first.Err);

    TLiteProcess second({"-settings", settings.string()}, COffscreen, tmp.dir, "second");
    ASSERT_EQ(second.Wait(20000), 1) << Slurp(second.Err);
    const std::string err = Slurp(second.Err);
    EXPECT_NE(err.find("MorvaneLite läuft bereits"), std::string::npos) << err;
    EXPECT_NE(err.find("Prozess " + std::to_string(first.Pid)), std::string::npos) << err;
    EXPECT_NE(err.find(settings.string()), std::string::npos) << err;
    int logs = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(settings / "Log")) ++logs;
    EXPECT_EQ(logs, 1) << "the second start wrote no log";

    // The folder is free again once the first has ended.
    ::kill(first.Pid, SIGTERM);
    ASSERT_EQ(first.Wait(20000), 0);
    fs::remove_all(settings / "Log");
    TLiteProcess third({"-settings", settings.string()}, COffscreen, tmp.dir, "third");
    ASSERT_FALSE(StartedLog(settings, 20000).empty());
    ::kill(third.Pid, SIGTERM);
    EXPECT_EQ(third.Wait(20000), 0);
}

TEST(LiteProcess, ALinkPlantedAsTheLockFileIsNotFollowed)
{
    TempDir tmp;
    const fs::path settings = tmp / "settings";
    fs::create_directories(settings);
    WriteFile(tmp / "victim.txt", "keep me");
    fs::create_symlink(tmp / "victim.txt", settings / "MorvaneLite.lock");
    TLiteProcess p({"-settings", settings.string()}, COffscreen, tmp.dir, "link");
    ASSERT_EQ(p.Wait(20000), 1) << Slurp(p.Err);
    EXPECT_NE(Slurp(p.Err).find("MorvaneLite.lock"), std::string::npos) << Slurp(p.Err);
    EXPECT_EQ(Slurp(tmp / "victim.txt"), "keep me");
}

// The lock's refusals are German, as the program's other texts; the file goes with its holder.
TEST(LiteProcess, TheLockRefusesInGermanAndGoesWithItsHolder)
{
    TempDir tmp;
    const fs::path settings = tmp.dir / "settings";
    fs::create_directories(settings);
    std::string why;
    {
        TLiteInstanceLock held;
        ASSERT_TRUE(held.Acquire(settings.string(), why)) << why;
        ASSERT_TRUE(fs::exists(settings / "MorvaneLite.lock"));
        TLiteInstanceLock second;
        EXPECT_FALSE(second.Acquire(settings.string(), why));
        EXPECT_EQ(why.rfind("MorvaneLite läuft bereits mit dem Einstellungsordner " + settings.string(), 0), 0u) << why;
        EXPECT_NE(why.find("Prozess " + std::to_string(::getpid())), std::string::npos) << why;
    }
    EXPECT_FALSE(fs::exists(settings / "MorvaneLite.lock"));
    TLiteInstanceLock again;
    EXPECT_TRUE(again.Acquire(settings.string(), why)) << why;

    // A folder that is a file.
    WriteFile(tmp.dir / "plain", "x");
    TLiteInstanceLock none;
    EXPECT_FALSE(none.Acquire((tmp.dir / "plain").string(), why));
    EXPECT_EQ(why, "MorvaneLite kann mit dem Einstellungsordner " + (tmp.dir / "plain").string() +
                       " nicht starten: der Einstellungsordner fehlt (Sperrdatei " + (tmp.dir / "plain").string() +
                       "/MorvaneLite.lock).");
}

// A read-only settings folder (for a user the permissions bind) is refused in German.
TEST(LiteProcess, AReadOnlySettingsFolderIsRefusedInGerman)
{
    MV_AS_PLAIN_USER();
    TempDir tmp;
    std::string why;
    const fs::path ro = tmp.dir / "readonly";
    fs::create_directories(ro);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    TLiteInstanceLock denied;
    EXPECT_FALSE(denied.Acquire(ro.string(), why));
    EXPECT_NE(why.find("keine Schreibberechtigung im Einstellungsordner"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(ro / "MorvaneLite.lock"));
    fs::permissions(ro, fs::perms::owner_all);
}

// Anything at the settings file's name that is no regular file (a FIFO, which blocked the start
// for good, a folder, a socket, a link to nothing or to a FIFO) ends the start within seconds with
// a German line naming it; nothing is moved aside or called damaged, and the lock goes.
TEST(LiteProcess, AnythingButARegularFileAtTheSettingsNameEndsTheStartInSeconds)
{
    struct TCase {
        const char* Name;
        std::function<void(const fs::path& file, const fs::path& dir)> Make;
        const char* Told;
    };
    const std::vector<TCase> cases = {
        {"a FIFO", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "sondern eine benannte Pipe (FIFO)"},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directories(f / "inside"); },
         "sondern ein Ordner"},
        {"a socket",
         [](const fs::path& f, const fs::path&) {
             // (bound through the folder's descriptor: the folder's own name is too long for it)
             const int dir = ::open(f.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             const std::string at = "/proc/self/fd/" + std::to_string(dir) + "/" + f.filename().string();
             ASSERT_LT(at.size(), sizeof a.sun_path);
             std::strcpy(a.sun_path, at.c_str());
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
             ::close(s);
             ::close(dir);
         },
         "sondern ein Socket"},
        {"a link to nothing", [](const fs::path& f, const fs::path& d) { fs::create_symlink(d / "gone.xml", f); },
         "das es nicht gibt"},
        {"a link to a FIFO",
         [](const fs::path& f, const fs::path& d) {
             ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
             fs::create_symlink(d / "pipe", f);
         },
         "sondern eine benannte Pipe (FIFO)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir tmp;
        const fs::path settings = tmp / "s";
        fs::create_directories(settings);
        const fs::path file = settings / "MorvaneLite.xml";
        c.Make(file, tmp.dir);
        const auto before = fs::symlink_status(file).type();
        TLiteProcess p({"-settings", settings.string()}, COffscreen, tmp.dir, "refused");
        ASSERT_EQ(p.Wait(20000), 1) << "the start did not end by itself: " << Slurp(p.Err);
        const std::string err = Slurp(p.Err);
        EXPECT_NE(err.find("Die Einstellungsdatei " + file.string() + " "), std::string::npos) << err;
        EXPECT_NE(err.find(c.Told), std::string::npos) << err;
        EXPECT_NE(err.find("MorvaneLite startet nicht"), std::string::npos) << err;
        EXPECT_EQ(err.find("beschädigt"), std::string::npos) << err;
        EXPECT_EQ(fs::symlink_status(file).type(), before) << "what stands at the name was changed";
        EXPECT_FALSE(fs::exists(fs::symlink_status(settings / "MorvaneLite.~xml")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(settings / "MorvaneLite.lock"))) << "the lock stays";
    }
}
