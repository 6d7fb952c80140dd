// A peer that misbehaves in time (tools/hostile-peer.py): silent, dripping, a proxy that freezes,
// a small FTP server with a slow or short data connection. Started for one test on 127.0.0.1 and
// stopped with the object.
#pragma once

#include "MvPeerProcess.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace mv::test {

class THostilePeer {
public:
    // args: the kind and its options, as the script takes them.
    explicit THostilePeer(const std::vector<std::string>& args)
        : FOut(std::filesystem::temp_directory_path() /
               ("mv-hostile-" + std::to_string(getpid()) + "-" + std::to_string(++Counter()) + ".out"))
    {
        std::vector<std::string> cmd = {"/usr/bin/python3", Script()};
        cmd.insert(cmd.end(), args.begin(), args.end());
        FProc = std::make_unique<TPeerProcess>(cmd, FOut.string());
        for (int i = 0; i < 500 && FPort == 0; ++i) {
            std::ifstream in(FOut);
            std::string word;
            unsigned port = 0;
            if (in >> word >> port && word == "PORT") FPort = static_cast<uint16_t>(port);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~THostilePeer()
    {
        FProc.reset();
        std::error_code ec;
        std::filesystem::remove(FOut, ec);
    }
    THostilePeer(const THostilePeer&) = delete;
    THostilePeer& operator=(const THostilePeer&) = delete;

    uint16_t Port() const { return FPort; }
    // A proxy stops passing anything on; false when it did not say so within 60 s.
    bool Freeze() { return SignalAndWait(SIGUSR1, "FROZEN"); }
    // A proxy freezes and closes its side towards the clients (a server that ended the connection
    // and reads nothing more); false when it did not say so within 60 s.
    bool HalfClose() { return SignalAndWait(SIGUSR2, "HALF-CLOSED"); }
    void Stop() { FProc->Stop(); }

private:
    bool SignalAndWait(int sig, const std::string& said)
    {
        FProc->Signal(sig);
        for (int i = 0; i < 6000; ++i) {
            std::ifstream in(FOut);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.find(said) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static int& Counter()
    {
        static int n = 0;
        return n;
    }
    static std::string Script()
    {
        std::filesystem::path here(__FILE__);
#ifdef MV_BUILD_DIR
        if (here.is_relative()) here = std::filesystem::path(MV_BUILD_DIR) / here;
#endif
        return (here.parent_path().parent_path() / "tools" / "hostile-peer.py").lexically_normal().string();
    }
    std::filesystem::path FOut;
    std::unique_ptr<TPeerProcess> FProc;
    uint16_t FPort = 0;
};

} // namespace mv::test
