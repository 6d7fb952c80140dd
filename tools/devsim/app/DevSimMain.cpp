// devsim: the device simulator as a program. Prints "PORT <n>" once it listens and serves
// until SIGINT or SIGTERM.
#include "DevSim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

using namespace mv::devsim;

namespace {

const char* CUsage =
    "usage: devsim [--bind ADDR] [--port N] [--serial N] [--article N] [--revision N] [--plant TEXT]\n"
    "              [--field TEXT] [--device TEXT] [--refuse-v5] [--folder DIR] [--mappingdb FILE]\n"
    "              [--user NAME] [--password TEXT] [--ticket TEXT]\n"
    "Serves the device side of CCCI on ADDR (default 127.0.0.1), port N (default 0: any free port).\n";

bool ParseU32(const std::string& s, uint32_t& out)
{
    try {
        size_t used = 0;
        const unsigned long long v = std::stoull(s, &used, 0);
        if (used != s.size() || v > 0xFFFFFFFFull) return false;
        out = static_cast<uint32_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    TDevSimConfig cfg;
#ifdef MV_MAPPINGDB_FILE
    if (std::error_code ec; std::filesystem::exists(MV_MAPPINGDB_FILE, ec)) cfg.MappingDB = MV_MAPPINGDB_FILE;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "devsim: " << a << " needs a value\n" << CUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](uint32_t& out) {
            const std::string v = value();
            if (!ParseU32(v, out)) {
                std::cerr << "devsim: not a number for " << a << ": " << v << "\n";
                std::exit(2);
            }
        };
        uint32_t n = 0;
        if (a == "--bind") cfg.BindAddress = value();
        else if (a == "--port") {
            number(n);
            if (n > 65535) {
                std::cerr << "devsim: port out of range\n";
                return 2;
            }
            cfg.Port = static_cast<uint16_t>(n);
        } else if (a == "--serial") number(cfg.SerialNr);
        else if (a == "--article") number(cfg.ArticleNr);
        else if (a == "--revision") number(cfg.Revision);
        else if (a == "--plant") cfg.Plant = value();
        else if (a == "--field") cfg.Field = value();
        else if (a == "--device") cfg.Device = value();
        else if (a == "--refuse-v5") cfg.AcceptV5 = false;
        else if (a == "--folder") cfg.Folder = value();
        else if (a == "--mappingdb") cfg.MappingDB = value();
        else if (a == "--user") cfg.User = value();
        else if (a == "--password") cfg.Password = value();
        else if (a == "--ticket") cfg.Ticket = value();
        else if (a == "--help" || a == "-h") {
            std::cout << CUsage;
            return 0;
        } else {
            std::cerr << "devsim: unknown option " << a << "\n" << CUsage;
            return 2;
        }
    }

    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before any thread starts

    TDevSim sim(cfg);
    std::string error;
    if (!sim.Start(error)) {
        std::cerr << "devsim: " << error << "\n";
        return 1;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(sim.Port()));
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    sim.Stop();
    return 0;
}
