// The simulator program as a user starts it: decimal numbers, refused folders, errors that
// name the address, the help text, the version and the verbose log.
#include "CcciFrame.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace mv;
using namespace mv::test;

namespace {

struct TRun {
    int Exit = -1;
    std::string Out, Err;
};

// The program with its output in files; stopped with SIGTERM once `whileRunning` is done
// (a program that ends by itself is awaited for up to 20 s).
class TDevSimRun {
public:
    explicit TDevSimRun(std::vector<std::string> args) : FDir("devsim_cli")
    {
        std::string exe = MV_DEVSIM_EXE;
        const std::string out = FDir / "out", err = FDir / "err";
        std::vector<char*> argv{exe.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child only makes system calls before it execs.
        FPid = fork();
        if (FPid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0) _exit(126);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~TDevSimRun() { Stop(); }

    // Whether the error output holds `text` within ten seconds (the program logs as it goes).
    bool WaitErr(const std::string& text)
    {
        return PollWhileRunning(200, [&] { return Slurp(FDir / "err").find(text) != std::string::npos; });
    }

    // The port of the "PORT <n>" line, 0 when the program ended without one.
    uint16_t WaitPort()
    {
        unsigned port = 0;
        PollWhileRunning(400, [&] { return std::sscanf(Slurp(FDir / "out").c_str(), "PORT %u", &port) == 1; });
        return static_cast<uint16_t>(port);
    }
    TRun Stop()
    {
        if (FPid > 0) {
            if (!Ended()) {
                for (int i = 0; i < 400 && !Ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!Ended()) kill(FPid, SIGTERM);
            }
            int st = 0;
            if (FStatus < 0) waitpid(FPid, &st, 0);
            else st = FStatus;
            FRun.Exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            FPid = -1;
        }
        FRun.Out = Slurp(FDir / "out");
        FRun.Err = Slurp(FDir / "err");
        return FRun;
    }
    void Interrupt()
    {
        if (FPid > 0 && !Ended()) kill(FPid, SIGINT);
    }

private:
    // `found` every 50 ms, `tries` times at most; false once the program ended without it.
    template <typename F>
    bool PollWhileRunning(int tries, F found)
    {
        for (int i = 0; i < tries; ++i) {
            if (found()) return true;
            if (Ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool Ended()
    {
        if (FStatus >= 0) return true;
        int st = 0;
        if (waitpid(FPid, &st, WNOHANG) == FPid) FStatus = st;
        return FStatus >= 0;
    }
    TempDir FDir;
    pid_t FPid = -1;
    int FStatus = -1;
    TRun FRun;
};

TRun RunDevSim(std::vector<std::string> args)
{
    TDevSimRun r(std::move(args));
    return r.Stop();
}

// A port that was free a moment ago, and a socket that holds it when `keep`.
uint16_t FreePort(int* keep = nullptr)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) return 0;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (keep) *keep = fd;
    else close(fd);
    return ntohs(a.sin_port);
}

} // namespace

TEST(DevSimCommandLine, HelpVersionAndRefusedInput)
{
    TRun help = RunDevSim({"--help"});
    EXPECT_EQ(help.Exit, 0);
    for (const char* part : {"serves until interrupted", "(default 127.0.0.1", "(default 0:", "(default 21001234)",
                             "(default 50100)", "33686272 (firmware 2.2.3.0)", "user \"admin\" with password \"devsim\"",
                             "ticket \"T-0001\"", "--file-rate N", "--silent-after-setup", "--verbose", "--version"})
        EXPECT_NE(help.Out.find(part), std::string::npos) << part << "\n" << help.Out;

    TRun version = RunDevSim({"--version"});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out.rfind("devsim 2.", 0), 0u) << version.Out;

    TempDir dir("devsim_folder");
    WriteFile(dir / "plain", "x");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"--folder", dir / "missing"}, "folder does not exist: "},
        {{"--folder", dir / "plain"}, "not a folder: "},
        {{"--port", "0x13B0"}, "not a decimal number for --port: 0x13B0"},
        {{"--port", "65536"}, "port out of range"},
        {{"--serial", "-1"}, "not a decimal number for --serial"},
        {{"--port"}, "--port needs a value"},
        {{"--file-rate", "fast"}, "not a decimal number for --file-rate: fast"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--bind", "localhost", "--port", "0"}, "not a numeric address: localhost"},
        {{"--demo-files"}, "--demo-files needs --folder"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        TRun r = RunDevSim(c.args);
        EXPECT_NE(r.Exit, 0);
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out.find("PORT"), std::string::npos);
    }
}

TEST(DevSimCommandLine, DemoFilesFillTheFolderAndKeepWhatIsThere)
{
    TempDir dir("devsim_demo");
    std::filesystem::create_directories(dir.dir / "Event");
    WriteFile(dir / "Event/ev-1700090000-0.evt", "mine");
    TDevSimRun sim({"--folder", dir.dir.string(), "--demo-files"});
    EXPECT_NE(sim.WaitPort(), 0);
    sim.Interrupt();
    EXPECT_EQ(sim.Stop().Exit, 0);
    EXPECT_EQ(Slurp(dir / "Event/ev-1700090000-0.evt"), "mine");
    int records = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.dir / "Recorder"))
        records += e.is_regular_file();
    EXPECT_GE(records, 10);
    // A record file in the device's format: its system-environment header and records behind it.
    EXPECT_GT(std::filesystem::file_size(dir / "Recorder/sync/10min-21001234-1700086400-001.log"), 1652u + 72u * 100);
}

TEST(DevSimCommandLine, PortsAreDecimalAndABusyPortIsNamed)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    {
        // with a leading zero, as a user may write it: still decimal, never octal
        TDevSimRun sim({"--port", "0" + std::to_string(port)});
        EXPECT_EQ(sim.WaitPort(), port);
        sim.Interrupt();
        EXPECT_EQ(sim.Stop().Exit, 0);
    }
    int holder = -1;
    const uint16_t busy = FreePort(&holder);
    ASSERT_NE(busy, 0);
    TRun r = RunDevSim({"--port", std::to_string(busy)});
    close(holder);
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("127.0.0.1:" + std::to_string(busy) + ": address already in use"), std::string::npos) << r.Err;
}

TEST(DevSimCommandLine, VerboseLogsConnectionsAndCommands)
{
    TDevSimRun sim({"--verbose"});
    const uint16_t port = sim.WaitPort();
    ASSERT_NE(port, 0);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    TCcciHeadCtx ctx;
    ctx.Ver = 4;
    for (const auto& [cmd, priv, ext] : {std::tuple{1, 1, 2}, std::tuple{2, 0, 0}}) {
        const TBytes frame = RecBytes(MakeCcciHead(ctx, uint8_t(cmd), uint8_t(priv), uint16_t(ext), 20));
        ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
        // each answer before the next command, so the log order is fixed
        uint8_t buf[4096];
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        ASSERT_GT(recv(fd, buf, sizeof buf, 0), 0);
    }
    close(fd);
    EXPECT_TRUE(sim.WaitErr(": connection closed"));
    sim.Interrupt();
    const TRun r = sim.Stop();
    EXPECT_EQ(r.Exit, 0);
    for (const char* part : {"listening on 127.0.0.1:", "connection from 127.0.0.1:", ": CCC_SESSION_STR_ADV (1/1/2)",
                             ": CCC_IDENTIFY_BASIC (2/0/0)", ": connection closed"})
        EXPECT_NE(r.Err.find(part), std::string::npos) << part << "\n" << r.Err;
}
