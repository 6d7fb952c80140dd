// Ordinary code in a process that has loaded the program's libraries as the program loads them,
// beside the same code in a process without them. Two workloads: the CCCI frame parser cutting
// and copying 10,000 small frames out of one buffer (baseline code alternating with the C
// library's vector copies) and a window path, repainting a desk of 200 station tiles. Each runs
// in a worker process of this program: "plain" as linked (what the code needs), "program" with
// every library that MorvaneLite's start loads (its `ldd` list, preloaded), and "engine" with the
// browser engine and Qt Qml preloaded besides (what the program loaded at start before its web
// page became a library of its own). The workers take turns on each iteration; the time shown is
// the "program" worker's, the counters give each worker's median (µs), the ratios of the medians,
// whether the upper halves of the vector registers were in use when each worker's main began
// (XINUSE bit 2, from xgetbv with ECX=1; -1 where the processor does not tell) and the load
// average of the last minute.
#include "CcciFrame.h"
#include "MviDeskTile.h"

#include "MvBenchDesk.h"
#include "MvBenchQt.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "SQLunit.h"

#include "MvBenchRun.h"

#include <benchmark/benchmark.h>

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cpuid.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace mv;

namespace {

// XINUSE bit 2 (upper halves of ymm0-15), read before anything else of the worker runs.
int YmmUpperInUse()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & (1u << 2))) return -1;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo >> 2) & 1;
}
int GYmmAtMain = -1;

// --- the workloads (in the worker) ---

constexpr int CParseFrames = 10000;
constexpr int CDeskTiles = 200;
constexpr int CDeskW = 110, CDeskH = 120;

TBytes SmallFrames()
{
    TBytes all;
    TCcciHeadCtx c;
    for (int i = 0; i < CParseFrames; ++i) {
        c.SeqCnt = static_cast<uint32_t>(i);
        TBytes f;
        switch (i % 3) {
        case 0: f = BuildHeadFrame(c, 2, 0, 0); break;
        case 1: f = BuildObjFrame(c, 4, 0, 1, 0x1234); break;
        default: f = BuildTextFrame(c, 6, 1, 1, "print(uti.ver())", false); break;
        }
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

size_t ParseOnce(const TBytes& all)
{
    TCcciFrameParser p;
    p.Feed(all);
    TBytes f;
    size_t n = 0;
    while (p.Next(f) == TCcciFrameParser::fpFrame) ++n;
    benchmark::DoNotOptimize(f.data());
    return n;
}

struct TDesk {
    std::unique_ptr<QWidget> host;
    std::vector<TMvGraphStation*> tiles;
    TDesk()
    {
        bench::OffscreenApp();
        SetUserFormatSettings(TFormatSettings::Invariant());
        CreateSQLSyntax("MySQL");
        bench::MakeDeskTiles(host, tiles, CDeskTiles, CDeskW, CDeskH);
    }
    void Repaint()
    {
        for (auto* t : tiles) t->BildToMonitor();
        benchmark::DoNotOptimize(tiles.front()->DrawGenerate());
    }
};

// Answers one line per command line on stdin: "parse" and "window" run once and give the
// nanoseconds they took, "ymm" the state read at main, "ping" 0.
int WorkerMain()
{
    const TBytes frames = SmallFrames();
    std::unique_ptr<TDesk> desk;
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const std::string cmd(line, std::strcspn(line, "\r\n"));
        long long ns = -1;
        if (cmd == "parse" || cmd == "window") {
            if (cmd == "window" && !desk) desk = std::make_unique<TDesk>();
            const auto t0 = std::chrono::steady_clock::now();
            if (cmd == "parse") ParseOnce(frames);
            else desk->Repaint();
            ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        } else if (cmd == "ymm") {
            ns = GYmmAtMain;
        } else if (cmd == "ping") {
            ns = 0;
        }
        std::printf("%lld\n", ns);
        std::fflush(stdout);
    }
    std::_Exit(0);  // the preloaded libraries' clean-up is none of the measurement's business
}

// --- the workers (in the measuring process) ---

const std::string CProgram = std::string(MV_BUILD_ROOT) + "/MorvaneLite";

// The libraries the dynamic loader loads with `file`, in its order (ldd); empty on failure.
std::vector<std::string> LoadedLibraries(const std::string& file, std::string& why)
{
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string prog = "ldd", arg = file;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "ldd", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "ldd " + file + " failed";
        return {};
    }
    std::vector<std::string> libs;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string l = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t arrow = l.find("=> /");
        if (arrow == std::string::npos) continue;
        const size_t start = arrow + 3;
        libs.push_back(l.substr(start, l.find(" (", start) - start));
    }
    if (libs.empty()) why = "ldd " + file + " listed no library";
    return libs;
}

class TWorker {
public:
    explicit TWorker(const std::vector<std::string>& preload)
    {
        int in[2], out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        std::string pre;
        for (const std::string& l : preload) pre += (pre.empty() ? "" : ":") + l;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env.emplace_back(*e);
        if (!pre.empty()) env.push_back("LD_PRELOAD=" + pre);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", flag = "--mv-worker";
        char* argv[] = {self.data(), flag.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        const int rc = posix_spawn(&FPid, self.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        if (rc != 0) {
            FPid = -1;
            close(in[1]);
            close(out[0]);
            return;
        }
        FIn = fdopen(in[1], "w");
        FOut = fdopen(out[0], "r");
    }
    ~TWorker()
    {
        if (FIn) std::fclose(FIn);  // end of input ends the worker
        if (FOut) std::fclose(FOut);
        if (FPid > 0) waitpid(FPid, nullptr, 0);
    }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // The worker's answer to one command; -1 when it gave none.
    long long Ask(const char* cmd)
    {
        if (!FIn || !FOut) return -1;
        std::fprintf(FIn, "%s\n", cmd);
        std::fflush(FIn);
        char line[64];
        if (!std::fgets(line, sizeof line, FOut)) return -1;
        return std::atoll(line);
    }

private:
    pid_t FPid = -1;
    FILE* FIn = nullptr;
    FILE* FOut = nullptr;
};

struct TWorkers {
    std::string Why;
    std::unique_ptr<TWorker> Plain, Program, Engine;
    TWorkers()
    {
        std::signal(SIGPIPE, SIG_IGN);
        std::error_code ec;
        if (!std::filesystem::exists(CProgram, ec)) {
            Why = CProgram + " is not built: nothing to compare with";
            return;
        }
        const std::vector<std::string> prog = LoadedLibraries(CProgram, Why);
        if (prog.empty()) return;
        // The browser engine as the program's start loaded it before: beside the program's own.
        std::vector<std::string> engine = prog;
        for (const char* l : {"libQt6WebEngineWidgets.so.6", "libQt6Qml.so.6"}) engine.emplace_back(l);
        Plain = std::make_unique<TWorker>(std::vector<std::string>{});
        Program = std::make_unique<TWorker>(prog);
        Engine = std::make_unique<TWorker>(engine);
        if (Plain->Ask("ping") != 0 || Program->Ask("ping") != 0) Why = "a worker did not start";
    }
};
TWorkers* GWorkers = nullptr;

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_ProgramLibs(benchmark::State& st, const char* cmd)
{
    if (!GWorkers) GWorkers = new TWorkers;
    TWorkers& w = *GWorkers;
    if (!w.Why.empty()) {
        st.SkipWithError(w.Why.c_str());
        return;
    }
    // one untimed run each: the window's desk is made at its first run
    for (TWorker* k : {w.Plain.get(), w.Program.get(), w.Engine.get()}) k->Ask(cmd);
    const bool engine = w.Engine->Ask("ping") == 0;
    std::vector<double> plain, program, withEngine;
    size_t i = 0;
    for (auto _ : st) {
        // the order changes every iteration, so a drift of the machine falls on all alike
        long long p = -1, q = -1, e = -1;
        if (i++ % 2 == 0) {
            p = w.Plain->Ask(cmd);
            q = w.Program->Ask(cmd);
            if (engine) e = w.Engine->Ask(cmd);
        } else {
            if (engine) e = w.Engine->Ask(cmd);
            q = w.Program->Ask(cmd);
            p = w.Plain->Ask(cmd);
        }
        if (p < 0 || q < 0) {
            st.SkipWithError("a worker stopped answering");
            return;
        }
        plain.push_back(double(p) / 1000);
        program.push_back(double(q) / 1000);
        if (e >= 0) withEngine.push_back(double(e) / 1000);
        st.SetIterationTime(double(q) / 1e9);
    }
    const double mp = Median(plain), mq = Median(program);
    st.counters["plain_us"] = mp;
    st.counters["program_us"] = mq;
    st.counters["program/plain"] = mp > 0 ? mq / mp : 0;
    if (!withEngine.empty()) {
        st.counters["engine_us"] = Median(withEngine);
        st.counters["engine/plain"] = mp > 0 ? Median(withEngine) / mp : 0;
        st.counters["ymm_engine"] = double(w.Engine->Ask("ymm"));
    }
    st.counters["ymm_plain"] = double(w.Plain->Ask("ymm"));
    st.counters["ymm_program"] = double(w.Program->Ask("ymm"));
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) st.counters["loadavg1"] = load[0];
}
BENCHMARK_CAPTURE(BM_ProgramLibs, parse, "parse")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ProgramLibs, window, "window")->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    GYmmAtMain = YmmUpperInUse();
    if (argc == 2 && std::strcmp(argv[1], "--mv-worker") == 0) return WorkerMain();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int rc = mv::bench::RunAll();
    benchmark::Shutdown();
    delete GWorkers;
    return rc;
}
