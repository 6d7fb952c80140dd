// A communication unit on the manual loop, talking to the simulator over loopback: the test
// pumps the loop (virtual time runs about as fast as real time while it waits for the link)
// and counts what the unit reports to its window.
#pragma once

#include "DevSim.h"
#include "TcpComUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mv::test {

struct TWindowLog {
    int ConnDone = 0;
    bool ConnDoneOk = false;
    int NewSN = 0;
    uint32_t SN = 0;
    TDevType DevType = devtypNone;
    std::string Plant, Field, Device;
    std::vector<std::string> ConTexts;
    std::vector<std::string> Messages;
    int ClearWork = 0;
    int RequestClose = 0;
    std::vector<std::string> Log;

    bool Logged(const std::string& needle) const
    {
        for (const auto& l : Log)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    int MessageCount(const std::string& text) const
    {
        int n = 0;
        for (const auto& m : Messages) n += m == text;
        return n;
    }
};

inline void BindWindow(TComUnit& u, TWindowLog& w)
{
    u.OnLogCallBack = [&w](TSender, const std::string& s, bool) { w.Log.push_back(s); };
    u.OnConnDone = [&w](TSender, bool ok) {
        ++w.ConnDone;
        w.ConnDoneOk = ok;
    };
    u.OnComNewSNCallBack = [&w](TSender, uint32_t sn, TDevType t, const std::string& a, const std::string& f,
                                const std::string& g) {
        ++w.NewSN;
        w.SN = sn;
        w.DevType = t;
        w.Plant = a;
        w.Field = f;
        w.Device = g;
    };
    u.OnConCallack = [&w](TSender, const std::string& s) { w.ConTexts.push_back(s); };
    u.DisplayConnMessage = [&w](const std::string& text, TMsgDlgType, TThreadedMessageCallBack,
                                TMsgDlgButtons, TMsgDlgBtn) { w.Messages.push_back(text); };
    u.ClearWork = [&w] { ++w.ClearWork; };
    u.RequestClose = [&w](TSender) { ++w.RequestClose; };
}

// Runs the loop until `done` holds: each turn runs what is due, then moves the virtual clock by
// `stepMs` after a real millisecond. False after `realLimitMs` of real time.
inline bool Pump(TMvManualLoop& loop, const std::function<bool()>& done, uint32_t stepMs = 1,
                 int realLimitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
    while (std::chrono::steady_clock::now() < end) {
        loop.RunPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop.Advance(stepMs);
    }
    loop.RunPending();
    return done();
}

// Runs the loop for `virtualMs` of virtual time, letting the link work in between.
inline void PumpFor(TMvManualLoop& loop, uint32_t virtualMs, uint32_t stepMs = 10)
{
    for (uint32_t t = 0; t < virtualMs; t += stepMs) {
        loop.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loop.Advance(stepMs);
    }
    loop.RunPending();
}

inline devsim::TDevSimConfig SimConfig()
{
    devsim::TDevSimConfig c;
#ifdef MV_MAPPINGDB_FILE
    c.MappingDB = MV_MAPPINGDB_FILE;
#endif
    return c;
}

// The simulator as a separate program on an ephemeral port; killed by the test or at the end.
class TDevSimProcess {
public:
    explicit TDevSimProcess(const std::vector<std::string>& args)
    {
        // Everything the child needs is made before fork: it only execs.
        std::string exe = MV_DEVSIM_EXE;
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        argv.push_back(exe.data());
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[64] = {};
        unsigned port = 0;
        if (f && std::fgets(line, sizeof(line), f) && std::sscanf(line, "PORT %u", &port) == 1)
            FPort = static_cast<uint16_t>(port);
        if (f) std::fclose(f);
    }
    ~TDevSimProcess() { Kill(); }
    uint16_t Port() const { return FPort; }
    void Kill()
    {
        if (FPid <= 0) return;
        kill(FPid, SIGKILL);
        int st = 0;
        waitpid(FPid, &st, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    uint16_t FPort = 0;
};

} // namespace mv::test
