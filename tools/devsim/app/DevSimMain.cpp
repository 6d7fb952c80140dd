// devsim: the device simulator as a program. Prints "PORT <n>" once it listens and serves
// until SIGINT or SIGTERM.
#include "DevSim.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

using namespace mv::devsim;

namespace {

#ifndef MV_VERSION
// Fallback for builds that set no version, so that --version still has something to print.
#define MV_VERSION "unknown"
#endif

// Prints the defaults from the configuration it is given. Callers pass the copy made before the
// options are parsed, so the text does not show values the user has just set.
std::string Usage(const TDevSimConfig& d)
{
    const uint32_t r = d.Revision;
    char rev[64];
    // The revision holds four bytes, the highest first: 84148994 is 0x05040302 and prints as
    // 5.4.3.2.
    std::snprintf(rev, sizeof rev, "%u (firmware %u.%u.%u.%u)", r, r >> 24, (r >> 16) & 0xFF, (r >> 8) & 0xFF, r & 0xFF);
    return std::string("usage: devsim [options]\n"
                       "Plays a Nova device's side of CCCI on a TCP port, prints \"PORT <n>\" once it listens\n"
                       "and serves until interrupted (Ctrl-C, SIGTERM).\n"
                       "\n"
                       "  --bind ADDR       numeric address to listen on (default ") + d.BindAddress + "; ::1 for IPv6)\n"
           "  --port N          TCP port (default " + std::to_string(d.Port) + ": the system picks a free one)\n"
           "  --folder DIR      device files: setup.xml, Recorder/, Event/, scratchpad/ (default: none)\n"
           "  --demo-files      put a set of record and event files into the folder's Recorder/ and Event/\n"
           "                    (files already there stay)\n"
           "  --mappingdb FILE  measurement dictionary for live values (default: "
           + (d.MappingDB.empty() ? std::string("none") : d.MappingDB) + ")\n"
           "  --serial N        serial number (default " + std::to_string(d.SerialNr) + ")\n"
           "  --article N       article number (default " + std::to_string(d.ArticleNr) + ")\n"
           "  --revision N      firmware revision word (default " + rev + ")\n"
           "  --plant TEXT      plant name (default \"" + d.Plant + "\", with --demo-files \"" + CDemoPlantName + "\")\n"
           "  --field TEXT      feeder name (default \"" + d.Field + "\", with --demo-files \"" + CDemoFieldName + "\")\n"
           "  --device TEXT     device name (default \"" + d.Device + "\", with --demo-files \"" + CDemoDeviceName + "\")\n"
           "  --user NAME       user of the start frame (default \"" + d.User + "\")\n"
           "  --password TEXT   password of the start frame (default \"" + d.Password + "\")\n"
           "  --ticket TEXT     ticket of the start frame and of user.ticketGet() (default \"" + d.Ticket + "\")\n"
           "  --refuse-v5       refuse the start frame with NAK 134 (the program falls back to protocol 4)\n"
           "  --file-rate N     send record and event files at N bytes a second (default 0: at once)\n"
           "  --silent-after-setup  take a written parameter set, then answer nothing more\n"
           "  --verbose         log connections and the commands answered to standard error\n"
           "  --version         print the version and exit\n"
           "  --help            this text\n"
           "\n"
           "Login: protocol 5 (start frame) accepts user \"" + d.User + "\" with password \"" + d.Password +
           "\" or ticket \"" + d.Ticket + "\"\n"
           "(as set by --user, --password, --ticket); protocol 4 (session command) needs no login.\n"
           "Numbers are decimal.\n";
}

// Decimal only: a leading zero is no octal prefix ("05040" is 5040).
bool ParseU32(const std::string& s, uint32_t& out)
{
    // Refuses empty text, signs, spaces and hex prefixes before any conversion.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    // Catches overflow: 4294967296 consists of digits only but does not fit, so it is refused.
    return ec == std::errc{} && end == s.data() + s.size();
}

// Ends the program with status 2 for wrong options or unusable input, while main returns 1 when
// the simulator cannot start. It never returns, so callers need no branch after it. It is called
// only before the simulator exists, so nothing has to be stopped.
[[noreturn]] void Fail(const std::string& text, const TDevSimConfig& d, bool usage = false)
{
    std::cerr << "devsim: " << text << "\n";
    if (usage) std::cerr << Usage(d);
    std::exit(2);
}

} // namespace

// Parses the options, checks the paths, then blocks the signals, starts the simulator and waits.
// The checks come first so that a wrong call ends before a port is opened.
int main(int argc, char** argv)
{
    TDevSimConfig cfg;
#ifdef MV_MAPPINGDB_FILE
    // A dictionary path set by the build is used only if it exists; otherwise the simulator has no
    // default dictionary instead of failing.
    if (std::error_code ec; std::filesystem::exists(MV_MAPPINGDB_FILE, ec)) cfg.MappingDB = MV_MAPPINGDB_FILE;
#endif
    // Taken after the build's dictionary path is applied and before any option, so the help text
    // shows the real defaults.
    const TDevSimConfig defaults = cfg;
    bool verbose = false;
    bool demo = false;
    // Remember which names the user gave, so that --demo-files replaces only the others, whatever
    // the order of the options.
    bool deviceGiven = false, plantGiven = false, fieldGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances the loop index, so the value is not read as an option in the next turn. Text
        // starting with dashes is accepted as a value.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(a + " needs a value", defaults, true);
            return argv[++i];
        };
        auto number = [&](uint32_t& out) {
            const std::string v = value();
            if (!ParseU32(v, out)) Fail("not a decimal number for " + a + ": " + v, defaults);
        };
        uint32_t n = 0;
        if (a == "--bind") cfg.BindAddress = value();
        else if (a == "--port") {
            number(n);
            // Checked before narrowing to 16 bits, where 70000 would silently become 4464.
            if (n > 65535) Fail("port out of range (0 to 65535): " + std::to_string(n), defaults);
            cfg.Port = static_cast<uint16_t>(n);
        } else if (a == "--serial") number(cfg.SerialNr);
        else if (a == "--article") number(cfg.ArticleNr);
        else if (a == "--revision") number(cfg.Revision);
        else if (a == "--plant") {
            cfg.Plant = value();
            plantGiven = true;
        } else if (a == "--field") {
            cfg.Field = value();
            fieldGiven = true;
        }
        else if (a == "--device") {
            cfg.Device = value();
            deviceGiven = true;
        }
        else if (a == "--refuse-v5") cfg.AcceptV5 = false;
        else if (a == "--file-rate") {
            number(n);
            cfg.FileBytesPerSecond = n;
        } else if (a == "--silent-after-setup") cfg.SilentAfterSetupWrite = true;
        else if (a == "--folder") cfg.Folder = value();
        else if (a == "--mappingdb") cfg.MappingDB = value();
        else if (a == "--user") cfg.User = value();
        else if (a == "--password") cfg.Password = value();
        else if (a == "--ticket") cfg.Ticket = value();
        else if (a == "--demo-files") demo = true;
        else if (a == "--verbose" || a == "-v") verbose = true;
        else if (a == "--version") {
            std::cout << "devsim " << MV_VERSION << "\n";
            return 0;
        } else if (a == "--help" || a == "-h") {
            // Requested help goes to standard output with status 0, whereas Fail writes it to
            // standard error. Options after this one are not looked at.
            std::cout << Usage(defaults);
            return 0;
        } else {
            Fail("unknown option " + a, defaults, true);
        }
    }
    if (!cfg.Folder.empty()) {
        // The overloads with an error code do not throw, so an unreadable path ends in Fail with a
        // message.
        std::error_code ec;
        if (!std::filesystem::exists(cfg.Folder, ec)) Fail("folder does not exist: " + cfg.Folder, defaults);
        if (!std::filesystem::is_directory(cfg.Folder, ec)) Fail("not a folder: " + cfg.Folder, defaults);
    }
    if (demo) {
        if (cfg.Folder.empty()) Fail("--demo-files needs --folder", defaults);
        // the demo device answers with the names its files and parameters carry
        if (!deviceGiven) cfg.Device = CDemoDeviceName;
        if (!plantGiven) cfg.Plant = CDemoPlantName;
        if (!fieldGiven) cfg.Field = CDemoFieldName;
        std::string why;
        // Runs only after the folder has been checked above.
        if (!WriteDemoFiles(cfg.Folder, why)) Fail(why, defaults);
    }
    if (!cfg.MappingDB.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(cfg.MappingDB, ec)) Fail("no dictionary file: " + cfg.MappingDB, defaults);
    }
    if (verbose) {
        // Static, so it outlives this block and the lambda can use it without a capture. It keeps
        // lines whole when several threads log.
        static std::mutex logLock;
        cfg.Log = [](const std::string& line) {
            std::lock_guard<std::mutex> g(logLock);
            std::cerr << "devsim: " << line << std::endl;
        };
    }

    // New threads inherit the blocked mask, so neither signal can end the process through its
    // default action. One that arrives during startup stays pending until sigwait takes it.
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
    // Asks the simulator for the port, since the configured one may be 0 and the system then picks
    // it.
    std::printf("PORT %u\n", static_cast<unsigned>(sim.Port()));
    // Output to a pipe is buffered, so without the flush a program waiting for this line would not
    // see it while the simulator runs.
    std::fflush(stdout);
    if (verbose) std::cerr << "devsim: listening on " << DevSimEndpoint(cfg.BindAddress, sim.Port()) << std::endl;
    int sig = 0;
    // The main thread sleeps here until one of the two signals comes; both lead to the same
    // orderly stop.
    sigwait(&set, &sig);
    sim.Stop();
    return 0;
}
