/*
 * Starts programs from argument lists, reads the process table from /proc, and ends or restarts
 * programs by process ID. Both ProgramStart forms split their parameter text and go through
 * ProgramStartArgs. The two restart routines build the new command line first and hand it, with
 * the IDs to end, to SpawnRestartHelper, whose detached process outlives this one. Searches by
 * name go through RunningProcessesList, and OwnerOf narrows the hits to the calling user before a
 * process is ended.
 */
#include "MvProcesses.h"

#include "MvEnumWords.h"
#include "MvFiles.h"
#include "MvGlobalProgInfo.h"
#include "MvSettingStr.h"
#include "UnitLog.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace mv {

namespace {

// A /proc file may vanish or fail mid-read when its process ends; that is an empty or short
// answer, never an error (the stream library throws on a failed read).
std::string ReadSmallFile(const std::string& fn)
{
    std::string s;
    const int fd = ::open(fn.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal may interrupt the read before any byte arrived; that is not the end of the
        // file.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return s;
}

std::string BaseName(std::string_view path)
{
    const auto p = path.find_last_of('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string UserNameOf(uid_t uid)
{
    struct passwd pw {};
    struct passwd* res = nullptr;
    char buf[4096];
    // getpwuid_r also answers 0 when the user ID has no entry; only a null res tells that case.
    // The name is copied into the result before buf goes out of scope.
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &res) == 0 && res) return res->pw_name;
    return {};
}

// Takes the owner of the process's /proc folder as its user. It fails when the process has ended,
// so callers drop such an entry.
bool OwnerOf(uint32_t pid, uid_t& uid)
{
    struct stat st {};
    if (stat(fmt::format("/proc/{}", pid).c_str(), &st) != 0) return false;
    uid = st.st_uid;
    return true;
}

std::string HostName()
{
    // The zeroed buffer and the byte held back keep the text terminated even when a long name is
    // cut.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

// Waits for the child; the exit code, or -1 when a signal ended it.
int32_t WaitChild(pid_t pid)
{
    int status = 0;
    // Only an interrupted wait is repeated. Any other failure, such as a child already reaped,
    // gives the same -1 as an end by signal.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A detached helper process: waits `first` seconds, ends `pids` (all owned by this user, checked
// before the fork), waits `second` seconds and, when `argv` is not empty, starts it. Everything it
// needs is prepared before the fork, so the child only calls async-signal-safe functions.
int32_t SpawnRestartHelper(const std::vector<pid_t>& pids, unsigned first, unsigned second,
                           const std::vector<std::string>& argv)
{
    // The pointers refer to the strings in argv, which must stay unchanged until the fork; the
    // child then has its own copy of both.
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Second fork so that the helper is nobody's zombie and outlives its parent.
        if (fork() != 0) _exit(0);
        // A session of its own detaches the helper from the terminal and from signals sent to the
        // old process group.
        setsid();
        // Inherited sockets and files would otherwise stay open through the wait and pass on to
        // the started program.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        sleep(first);
        for (pid_t p : pids) kill(p, SIGKILL);
        sleep(second);
        if (!argv.empty()) execv(cargv[0], cargv.data());
        // Reached when there is nothing to start or execv failed. _exit skips the exit handlers
        // and stream buffers copied from the parent.
        _exit(0);
    }
    // This waits only for the first child, which exits at once, so the caller has its answer
    // before any delay has run.
    WaitChild(child);
    return CStartAccepted;
}

std::vector<pid_t> OwnProcessesNamed(const std::string& prgNam, bool spareSelf)
{
    std::vector<pid_t> res;
    TProcessList pl;
    RunningProcessesList(pl);
    const uid_t me = geteuid();
    for (const auto& p : pl) {
        uid_t uid;
        // RestartProgram lets the caller be listed too, because the helper starts it again;
        // KillProgram spares it.
        if (spareSelf && p.PID == static_cast<uint32_t>(getpid())) continue;
        if (!SameTextAZ(GetOnlyFileName(p.Name), prgNam) && !SameTextAZ(p.Name, prgNam)) continue;
        // A process that ended since the listing has no readable owner and drops out here.
        if (OwnerOf(p.PID, uid) && uid == me) res.push_back(static_cast<pid_t>(p.PID));
    }
    return res;
}

std::string OwnExe()
{
    char buf[4096];
    // readlink adds no terminating zero, so the text is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace

// Quotes only toggle grouping and are dropped, so x"y z" becomes the one argument xy z. An
// unclosed quote groups to the end of the text.
std::vector<std::string> SplitParams(std::string_view params)
{
    std::vector<std::string> out;
    std::string cur;
    bool inQuote = false, have = false;
    for (char c : params) {
        if (c == '"') {
            inQuote = !inQuote;
            // Marks an argument even if nothing stands between the quotes: a "" b gives three
            // arguments, the middle one empty.
            have = true;
        } else if ((c == ' ' || c == '\t') && !inQuote) {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) out.push_back(cur);
    return out;
}

std::string ProgramStartArgs(const std::vector<std::string>& argv, const std::string& workDir, bool wait,
                             int32_t* exitCode, pid_t* pidOut)
{
    if (argv.empty() || argv[0].empty()) return std::strerror(ENOENT);
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The folder change takes place in the child only; the caller's working folder stays as it is.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
    pid_t pid = 0;
    // A program name without folder is looked up in PATH, as the shell's start would.
    const bool hasFolder = argv[0].find('/') != std::string::npos;
    const int rc = hasFolder ? posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ)
                             : posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns the error number itself, so rc and not errno is turned into text.
    if (rc != 0) return std::strerror(rc);
    // A caller that does not wait has to reap this process itself.
    if (pidOut) *pidOut = pid;
    if (wait) {
        const int32_t code = WaitChild(pid);
        if (exitCode) *exitCode = code;
    }
    return {};
}

std::string ProgramStart(const std::string& filNam, const std::string& params, uint32_t& exitCode, uint32_t)
{
    exitCode = 0;
    std::vector<std::string> argv{filNam};
    for (auto& a : SplitParams(params)) argv.push_back(std::move(a));
    int32_t code = 0;
    // A child ended by a signal gives -1 and leaves exitCode at 0, so 0 does not prove a
    // successful run.
    if (ProgramStartArgs(argv, {}, true, &code).empty() && code >= 0) exitCode = static_cast<uint32_t>(code);
    return {};
}

std::string ProgramStart(const std::string& filNam, const std::string& params, uint32_t, bool wait, bool dos)
{
    std::vector<std::string> argv{filNam};
    for (auto& a : SplitParams(Trim(params))) argv.push_back(std::move(a));
    std::string workDir;
    if (dos) {
        const auto p = filNam.find_last_of('/');
        // The slash is kept: /opt/x/prog gives the folder /opt/x/, and /prog gives / instead of an
        // empty text.
        if (p != std::string::npos) workDir = filNam.substr(0, p + 1);
    }
    if (!wait) {
        // Reap the child in the background so that it leaves no zombie behind.
        pid_t pid = 0;
        std::string err = ProgramStartArgs(argv, workDir, false, nullptr, &pid);
        // The thread holds its own copy of pid because this function returns before the child
        // ends.
        if (err.empty()) std::thread([pid] { WaitChild(pid); }).detach();
        return err;
    }
    return ProgramStartArgs(argv, workDir, true);
}

bool ProgramStartenAsAdmin(const std::string& filNam, const std::string& params, TMvWinVer winVer, int32_t,
                           uintptr_t)
{
    if (winVer == winXP) return ProgramStart(filNam, params, 0, false, false).empty();
    WriteLogFile(fmt::format("RUNAS: not available ({})", filNam));
    return false;
}

bool ProgramStartenAsAdminAndWait(const std::string& filNam, const std::string& params, int32_t, bool admin)
{
    if (admin) {
        WriteLogFile(fmt::format("RUNAS: not available ({})", filNam));
        return false;
    }
    // An empty text means the program was started and has ended; its exit code plays no part.
    return ProgramStart(filNam, params, 0, true, false).empty();
}

// Turns prog -x -ExceptionRestart 3 into prog -x -ExceptionRestart 4 with count 4. A value of 9
// gives count 10 and false, with the switch left out of newArgs. This stops a program that fails
// at every start from restarting forever.
bool RestartCommandLine(const std::vector<std::string>& args, std::vector<std::string>& newArgs, int32_t& count)
{
    newArgs.clear();
    count = 0;
    bool found = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The program name at index 0 is exempt, since a full path also begins with a slash.
        if (i > 0 && a.size() > 1 && (a[0] == '-' || a[0] == '/') && SameTextAZ(a.substr(1), CExceptionRestart)) {
            found = true;
            int32_t v = 0;
            // The next argument is skipped only when it is a number; otherwise it stays an
            // ordinary argument and the count becomes 1.
            if (i + 1 < args.size() && TryStrToInt(args[i + 1], v)) ++i;
            else v = 0;
            count = v + 1;
            continue;
        }
        newArgs.push_back(a);
    }
    if (!found) count = 0;
    if (count >= 10) return false;
    newArgs.push_back(fmt::format("-{}", CExceptionRestart));
    newArgs.push_back(std::to_string(count));
    return true;
}

std::vector<std::string> OwnCommandLine()
{
    std::vector<std::string> out;
    const std::string raw = ReadSmallFile("/proc/self/cmdline");
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Each argument ends with a zero byte, so empty arguments are kept as empty texts.
        if (raw[i] == '\0') {
            out.push_back(raw.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

int32_t RestartProcess(int8_t tOut)
{
    if (FGlobal.Destroyed) return -1;
    std::vector<std::string> args = OwnCommandLine(), newArgs;
    int32_t count = 0;
    if (!RestartCommandLine(args, newArgs, count)) return -1;
    // execv does not search PATH, so the name typed at the start is replaced by the executable's
    // real path.
    if (!newArgs.empty()) newArgs[0] = OwnExe();
    const std::string shown = MaskedCommandLine(newArgs);
    WriteLogFile(fmt::sprintf("%s_Process: %s", "Restart",
                              fmt::format("after {} s pid {} then {} s: {}", tOut + 10, getpid(), tOut, shown)));
    const unsigned t = tOut < 0 ? 0u : static_cast<unsigned>(tOut);
    // With tOut 5 the process is ended after 15 s and started again 5 s later. A negative tOut
    // counts as 0.
    return SpawnRestartHelper({getpid()}, t + 10, t, newArgs);
}

int32_t RestartProgram(const std::string& prgNam, int8_t tOut)
{
    if (FGlobal.Destroyed) return -1;
    std::vector<std::string> args = OwnCommandLine();
    if (!args.empty()) args[0] = OwnExe();
    const std::string shown = MaskedCommandLine(args);
    WriteLogFile(fmt::sprintf("%s_%s: %s %s", "Restart", "PROGRAM", prgNam, shown));
    const unsigned t = tOut < 0 ? 0u : static_cast<unsigned>(tOut);
    // The IDs are collected now, before the delay, so processes started during it are not ended.
    // The restart switch is neither added nor counted up here.
    return SpawnRestartHelper(OwnProcessesNamed(prgNam, false), t + 10, t, args);
}

int32_t KillProgram(const std::string& prgNam, int8_t tOut)
{
    const unsigned t = tOut < 0 ? 0u : static_cast<unsigned>(tOut);
    std::thread([prgNam, t] {
        std::this_thread::sleep_for(std::chrono::seconds(t));
        // The search runs after the delay, unlike in RestartProgram, and so finds what is running
        // then. The thread ends with this process, in which case nothing is ended.
        for (pid_t p : OwnProcessesNamed(prgNam, true)) KillProcessOfUser(static_cast<uint32_t>(p));
    }).detach();
    return CStartAccepted;
}

bool KillProcessOfUser(uint32_t pid)
{
    uid_t uid;
    // kill with ID 0 would signal the caller's whole process group.
    if (pid == 0 || !OwnerOf(pid, uid) || uid != geteuid()) return false;
    return kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

bool RunningProcessesList(TProcessList& pl)
{
    pl.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir("/proc"), closedir);
    if (!d) return false;
    while (dirent* e = readdir(d.get())) {
        uint32_t pid = 0;
        // /proc also holds entries that are no processes, such as self or meminfo.
        if (!TryStrToUInt(e->d_name, pid) || pid == 0) continue;
        std::string comm = ReadSmallFile(fmt::format("/proc/{}/comm", pid));
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
        if (comm.empty()) continue;  // ended meanwhile
        // comm is cut to 15 characters: the start argument's file name gives the full one.
        const std::string cmd = ReadSmallFile(fmt::format("/proc/{}/cmdline", pid));
        // c_str() ends the view at the first zero byte, which leaves just the start argument.
        const std::string arg0 = BaseName(std::string_view(cmd.c_str()));
        // The longer name is taken only when comm is its beginning: long-program-na becomes
        // long-program-name. For a script, where the start argument names the interpreter, comm
        // stays.
        pl.push_back({arg0.size() > comm.size() && arg0.compare(0, comm.size(), comm) == 0 ? arg0 : comm, pid});
    }
    return true;
}

bool GetUserAndDomainFromPID(uint32_t processId, std::string& user, std::string& domain)
{
    // Cleared first, so both texts are empty whenever the answer is false.
    user.clear();
    domain.clear();
    uid_t uid;
    if (!OwnerOf(processId, uid)) return false;
    user = UserNameOf(uid);
    if (user.empty()) return false;
    domain = HostName();
    return true;
}

bool IsProgRunning(const std::vector<std::string>& aPar, const std::string& aUsr)
{
    TProcessList pl;
    RunningProcessesList(pl);
    for (const auto& p : pl) {
        bool match = false;
        // An empty entry is passed over, and an empty aPar matches nothing.
        for (const auto& a : aPar) match = match || (!a.empty() && StartsTextAZ(p.Name, a));
        if (!match) continue;
        if (aUsr.empty()) return true;
        std::string u, d;
        if (GetUserAndDomainFromPID(p.PID, u, d) && SameTextAZ(u, aUsr)) return true;
    }
    return false;
}

int32_t GetInstanceCount(const std::string& aPrg, const std::string& aUsr)
{
    TProcessList pl;
    RunningProcessesList(pl);
    int32_t n = 0;
    for (const auto& p : pl) {
        if (!StartsTextAZ(p.Name, aPrg)) continue;
        if (!aUsr.empty()) {
            std::string u, d;
            // With a user given, a process whose owner cannot be read is not counted.
            if (!GetUserAndDomainFromPID(p.PID, u, d) || !SameTextAZ(u, aUsr)) continue;
        }
        ++n;
    }
    return n;
}

bool RunningMorvanePrograms(std::vector<std::string>& pl)
{
    TProcessList all;
    RunningProcessesList(all);
    bool any = false;
    for (const auto& p : all) {
        bool ours = false;
        for (std::string_view h : {"Mv", "CP", "Quenby", "MYSQL"}) ours = ours || StartsTextAZ(p.Name, h);
        if (!ours) continue;
        std::string u, d;
        GetUserAndDomainFromPID(p.PID, u, d);
        // Lines are appended to what pl already holds. A process whose owner cannot be read is
        // still listed, with USER and DOMAIN blank.
        pl.push_back(fmt::sprintf("%-20s USER=%-16s DOMAIN=%s", p.Name, u, d));
        any = true;
    }
    return any;
}

} // namespace mv
