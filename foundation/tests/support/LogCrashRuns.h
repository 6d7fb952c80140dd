// Crashes of a busy process and the program log they leave: a child process whose eight threads log
// at full speed crashes in one of several ways (a fault with a second signal meanwhile, an escaped
// exception, a signal sent to the log's own writer thread), and its log is checked for every line
// written before the crash, whole, in order and once, and for the crash's own line last. The log's
// tests run each case a few times beside a busy processor; the crash-log soak
// (bench/foundation/BenchLogCrash.cpp) runs them hundreds of times on a loaded machine.
#pragma once

#include "MvDateTime.h"
#include "MvProgramLogForTest.h"
#include "MvGlobalInfo.h"
#include "UnitLog.h"
#include "../../../testsupport/MvSignalsAsDefault.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv::test::logcrash {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAsan = true;
#else
inline constexpr bool kAsan = false;
#endif
#else
inline constexpr bool kAsan = false;
#endif

// What the busy child tells its parent through shared memory: how many lines each thread had
// written whole before the crash began.
inline constexpr int kBusyThreads = 8;
struct TBusyShared {
    std::atomic<int> Written[kBusyThreads];
    std::atomic<bool> Crashing;
    std::atomic<pid_t> CrashTid;
};

enum class TFirst {
    Abort,
    Trap,             // an illegal instruction (a signal the sanitizer leaves to the program)
    Terminate,        // an escaped exception, with a standard error that takes nothing for a while
    SignalTheWriter,  // the case's signal sent from another process to the log's writer thread
};

enum class TSecond { None, AbortTheCrashingThread, EndTheProcess, AbortTheProcess };

struct TBusyCase {
    const char* Name;
    TFirst First;
    TSecond Second;               // sent again and again while the crash is written
    int Signal;                   // SignalTheWriter: the signal sent
    std::vector<int> EndSignals;  // the signals the process may end by
    std::vector<std::string> Lines;  // one of them in the last line
    bool AsanTakesIt = false;     // the sanitizer's handler follows ours and ends with status 1
};

inline const std::vector<TBusyCase>& BusyCases()
{
    static const std::vector<TBusyCase> cases = {
        {"an abort on the crashing thread", TFirst::Trap, TSecond::AbortTheCrashingThread, 0, {SIGILL, SIGABRT},
         {"***FATAL: signal SIGILL (illegal instruction) at address 0x", "***FATAL: signal SIGABRT (abort)"}},
        {"SIGTERM meanwhile", TFirst::Abort, TSecond::EndTheProcess, 0, {SIGABRT, SIGTERM},
         {"***FATAL: signal SIGABRT (abort)", "END: signal SIGTERM (end requested)"}},
        {"SIGABRT to the process meanwhile", TFirst::Trap, TSecond::AbortTheProcess, 0, {SIGILL, SIGABRT},
         {"***FATAL: signal SIGILL (illegal instruction) at address 0x", "FATAL: signal SIGABRT (abort)"}},
        {"std::terminate with a slow standard error", TFirst::Terminate, TSecond::None, 0, {SIGABRT},
         {"***FATAL: std::terminate: kaputt unter Last"}},
        {"SIGABRT to the log's writer thread", TFirst::SignalTheWriter, TSecond::None, SIGABRT, {SIGABRT},
         {"FATAL: signal SIGABRT (abort)"}},
        {"SIGSEGV to the log's writer thread", TFirst::SignalTheWriter, TSecond::None, SIGSEGV, {SIGSEGV},
         {"FATAL: signal SIGSEGV (invalid memory access)"}, true},
        {"SIGTERM to the log's writer thread", TFirst::SignalTheWriter, TSecond::None, SIGTERM, {SIGTERM},
         {"END: signal SIGTERM (end requested)"}},
        {"SIGHUP to the log's writer thread", TFirst::SignalTheWriter, TSecond::None, SIGHUP, {SIGHUP},
         {"END: signal SIGHUP (hang-up)"}},
    };
    return cases;
}

// The kernel id of the thread named `name` in this process, 0 when there is none.
inline pid_t ThreadNamed(const char* name)
{
    pid_t found = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string comm;
            std::getline(in, comm);
            if (comm == name) found = static_cast<pid_t>(std::atoi(e->d_name));
        }
        ::closedir(d);
    }
    return found;
}

// `sig` sent to thread `tid` of this process by another process, as from outside.
inline void SendFromOutside(pid_t tid, int sig)
{
    const pid_t self = ::getpid();
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::syscall(SYS_tgkill, self, tid, sig);
        ::_exit(0);
    }
    if (helper > 0) ::waitpid(helper, nullptr, 0);
}

// In a child process: eight threads log at full speed; once each wrote kBefore lines the first
// crashes (or sends the case's signal to the log's writer thread) while the others go on. A child
// that has not ended after a minute ends by SIGALRM.
[[noreturn]] inline void BusyCrashingChild(const TBusyCase& c, TBusyShared& sh)
{
    constexpr int kBefore = 1000;
    ::alarm(60);
    WriteLogFile("child starts");
    if (c.First == TFirst::Terminate) {
        // The terminate handler that was there before ours prints to a standard error that is
        // full for 300 ms: the process lives on meanwhile.
        int p[2];
        if (::pipe(p) != 0) std::_Exit(4);
        ::fcntl(p[1], F_SETFL, O_NONBLOCK);
        char fill[4096] = {};
        while (::write(p[1], fill, sizeof fill) > 0) {
        }
        ::fcntl(p[1], F_SETFL, 0);
        ::dup2(p[1], 2);
        std::thread([&sh, r = p[0]] {
            while (!sh.Crashing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            char buf[4096];
            while (::read(r, buf, sizeof buf) > 0) {
            }
        }).detach();
    }
    if (c.Second != TSecond::None)
        std::thread([&sh, c] {
            while (!sh.Crashing.load()) std::this_thread::yield();
            // (mostly after the crash has begun; one that comes first is the crash then)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (;;) {
                if (c.Second == TSecond::AbortTheCrashingThread) ::tgkill(::getpid(), sh.CrashTid.load(), SIGABRT);
                else ::kill(::getpid(), c.Second == TSecond::AbortTheProcess ? SIGABRT : SIGTERM);
                std::this_thread::yield();
            }
        }).detach();
    std::vector<std::thread> threads;
    std::atomic<int> started{0};
    for (int t = 0; t < kBusyThreads; ++t)
        threads.emplace_back([&sh, &started, &c, t] {
            started.fetch_add(1);
            while (started.load() < kBusyThreads) std::this_thread::yield();
            for (int i = 0;; ++i) {
                // (a process that does not end stops filling the disk)
                while (i >= 50 * kBefore && (t != 0 || sh.Crashing.load()))
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                WriteLogFile("T" + std::to_string(t) + " " + std::to_string(i));
                if (!sh.Crashing.load()) sh.Written[t].store(i + 1);
                if (t != 0 || i < kBefore || sh.Crashing.load()) continue;
                bool all = true;
                for (int k = 0; k < kBusyThreads; ++k) all = all && sh.Written[k].load() >= kBefore;
                if (!all) continue;
                if (c.First == TFirst::SignalTheWriter) {
                    pid_t writer = 0;
                    for (int k = 0; k < 500 && !(writer = ThreadNamed("MvLogWriter")); ++k)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (writer == 0) std::_Exit(5);
                    sh.CrashTid.store(writer);
                    sh.Crashing.store(true);
                    SendFromOutside(writer, c.Signal);
                    continue;  // logging on while the signal is taken
                }
                sh.CrashTid.store(static_cast<pid_t>(::gettid()));
                sh.Crashing.store(true);
                if (c.First == TFirst::Terminate) throw std::runtime_error("kaputt unter Last");
                if (c.First == TFirst::Trap) __builtin_trap();
                std::abort();
            }
        });
    for (auto& t : threads) t.join();
    std::_Exit(3);  // not reached
}

inline std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string DescribeStatus(int status)
{
    if (WIFSIGNALED(status)) return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended oddly";
}

// Empty when the child ended as the case says and its log `text` holds every line each thread had
// written before the crash, whole, in order and once, and then the crash's line as the last;
// otherwise what is wrong (lines lost are counted).
inline std::string CheckBusyRun(const TBusyCase& c, const TBusyShared& sh, int status, const std::string& text)
{
    const bool asan = kAsan && c.AsanTakesIt;
    const bool endedAsItWould =
        asan ? WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 3
             : WIFSIGNALED(status) && std::find(c.EndSignals.begin(), c.EndSignals.end(), WTERMSIG(status)) !=
                                          c.EndSignals.end();
    std::string why;
    if (!endedAsItWould) why = DescribeStatus(status) + "; ";
    const bool cutAtEnd = text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0;
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t e = text.find("\r\n", pos);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(pos, e - pos));
        pos = e + 2;
    }
    if (lines.size() < 3) return why + "only " + std::to_string(lines.size()) + " lines";
    const auto body = [](const std::string& l) {
        return l.size() >= 14 && l.compare(12, 2, ": ") == 0 ? l.substr(14) : "(no stamp) " + l.substr(0, 60);
    };
    if (body(lines[1]) != "child starts") why += "second line \"" + lines[1].substr(0, 60) + "\"; ";
    std::vector<int> next(kBusyThreads, 0);
    size_t k = 2;
    for (; k < lines.size(); ++k) {
        const std::string b = body(lines[k]);
        if (b.rfind("***T", 0) != 0) break;
        const int t = b.size() > 4 ? b[4] - '0' : -1;
        if (t < 0 || t >= kBusyThreads || b != "***T" + std::to_string(t) + " " + std::to_string(next[size_t(t)]))
            return why + "line " + std::to_string(k) + " of " + std::to_string(lines.size()) + " out of turn, torn or twice: \"" +
                   lines[k].substr(0, 80) + "\"";
        ++next[size_t(t)];
    }
    long lost = 0;
    for (int t = 0; t < kBusyThreads; ++t) lost += std::max(0, sh.Written[t].load() - next[size_t(t)]);
    if (lost > 0) why += std::to_string(lost) + " finished lines lost; ";
    if (k >= lines.size()) return why + "no line names the crash";
    const std::string& crash = lines[k];
    if (!std::any_of(c.Lines.begin(), c.Lines.end(), [&](const std::string& l) { return crash.find(l) != std::string::npos; }))
        why += "the crash's line is \"" + crash.substr(0, 100) + "\"; ";
    // (the sanitizer's handler lets the log go on after the crash line until it ends the process,
    // which may come in the middle of a later line: only the crash's line and those before it
    // must be whole then)
    if (!asan && k + 1 != lines.size())
        why += std::to_string(lines.size() - k - 1) + " lines after the crash's line; ";
    if (cutAtEnd && !(asan && k + 1 < lines.size())) why += "the last line is cut; ";
    return why;
}

// Many processes that only spin beside the runs, for as long as the object lives.
class TBusyProcessors {
public:
    explicit TBusyProcessors(int count)
    {
        const pid_t self = ::getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t p = ::fork();
            if (p == 0) {
                EndsWithItsParent(self);
                ::alarm(3600);
                for (unsigned long n = 0;; ++n) asm volatile("" : "+r"(n));
            }
            if (p > 0) FPids.push_back(p);
        }
    }
    ~TBusyProcessors()
    {
        for (pid_t p : FPids) ::kill(p, SIGKILL);
        for (pid_t p : FPids) ::waitpid(p, nullptr, 0);
    }
    TBusyProcessors(const TBusyProcessors&) = delete;
    TBusyProcessors& operator=(const TBusyProcessors&) = delete;

private:
    std::vector<pid_t> FPids;
};

// One run of case `c` with the program log in `dir` (emptied first): the check's answer, empty
// when the run kept everything. `nice`: how much less the child's threads weigh than the busy
// processors (a machine far more loaded than it has processors).
inline std::string RunBusyCase(const TBusyCase& c, const std::filesystem::path& dir, int nice = 0)
{
    namespace fs = std::filesystem;
    auto* sh = static_cast<TBusyShared*>(
        ::mmap(nullptr, sizeof(TBusyShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (sh == MAP_FAILED) return "no shared memory";
    new (sh) TBusyShared{};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    test::EndProgramLogForTest();
    FGlobal.LogFile = true;
    FGlobal.Destroyed = false;
    FGlobal.AppNam = "DiVorived";
    FGlobal.IniNam.clear();
    FSubDir[sdLog] = dir.string() + "/";
    SetLogLimits(TLogLimits{int64_t(1) << 40, 75000, 0xA00000});  // one file, however long the threads run
    FlogInfo = TLogInfoRec{};
    NameLogFilesForDay(EncodeDate(2026, 2, 5));
    std::fflush(nullptr);
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        EndsWithItsParent(self);
        // the sanitizer's report (a case it takes) stays out of the caller's output
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        if (nice > 0 && ::nice(nice) < 0) std::_Exit(6);
        BusyCrashingChild(c, *sh);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ::munmap(sh, sizeof(TBusyShared));
        return "no child process";
    }
    std::string text;
    for (int n = 1; fs::exists(dir / ("DiVorived_36_" + std::to_string(n) + ".Log")); ++n)
        text += ReadAll(dir / ("DiVorived_36_" + std::to_string(n) + ".Log"));
    std::string why = CheckBusyRun(c, *sh, status, text);
    ::munmap(sh, sizeof(TBusyShared));
    return why;
}

} // namespace mv::test::logcrash
